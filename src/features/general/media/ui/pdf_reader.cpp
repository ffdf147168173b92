/*
 * Reads PDFs in a child process, so that a damaged file can stall or stop the child but not the
 * caller. The constructor starts it and sends the PDF, waitOpen() takes the opening answer, and
 * each later request is a command byte with its numbers, answered by a fixed header and sometimes
 * a payload. Answers carry no tag, so they must be read completely and in the order of the
 * requests. send() and receive() wait in short slices, with checkTime() looking at the cancel flag
 * and the deadline between them.
 */
#include "features/general/media/ui/pdf_reader.h"

#include "core/errors/app_exception.h"
#include "features/general/media/pdf_reader_location.h"
#include "features/general/media/pdf_reader_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QProcess>

#include <algorithm>

using namespace pdf_reader_protocol;

namespace {

// How often a wait looks at the deadline and the cancel flag.
constexpr int kPollMs = 50;
// Rows a page may have at most (the merge's cap is 8192 a side).
constexpr int kLargestSide = 20000;
// A JPEG of a page is far below its raw pixels; more than this is no page.
constexpr quint32 kLargestJpeg = 512u * 1024 * 1024;

const QString kReaderStopped =
    QStringLiteral("El PDF no se pudo leer: el lector de PDF se detuvo (el archivo puede estar dañado o ser demasiado grande).");

// The path is worked out once, at the first call, which must come after the QCoreApplication
// exists because its directory is asked for.
QString readerProgram()
{
    // Next to the program when installed or run from the build; the build's
    // own copy for tests and benches, which live elsewhere.
    static const QString program = [] {
        QString name = QString::fromLatin1(kPdfReaderProgram);
#if defined(Q_OS_WIN)
        name += QStringLiteral(".exe");
#endif
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo(beside).isExecutable())
            return beside;
        return QString::fromUtf8(kPdfReaderBuildPath);
    }();
    return program;
}

QString pdfErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None:
        return QStringLiteral("sin error");
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("archivo no encontrado");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("formato de PDF inválido");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("el PDF está protegido con contraseña");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("esquema de seguridad no soportado");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("datos aún no disponibles");
    case QPdfDocument::Error::Unknown:
        break;
    }
    // Also reached by numbers outside the enum, since callers cast plain integers to it.
    return QStringLiteral("error desconocido");
}

} // namespace

QString pdfTooSlowText(std::chrono::milliseconds limit)
{
    // Rounds up to whole seconds and shows at least 1: 1500 ms reads as 2 s, 200 ms as 1 s.
    const qint64 seconds = std::max<qint64>(1, (limit.count() + 999) / 1000);
    return QStringLiteral("El PDF tardó más de %1 s en leerse y se dejó de lado; el archivo puede estar dañado.").arg(seconds);
}

QString pdfDocumentErrorText(int engineError)
{
    return pdfErrorText(QPdfDocument::Error(engineError));
}

PdfReader::PdfReader(const QByteArray &pdf, std::chrono::milliseconds limit, const std::atomic_bool *cancel,
                     int memoryMb)
    : PdfReader(pdf, limit, cancel, memoryMb, Deferred{})
{
    // The delegated constructor has finished by now, so if this throws the destructor still runs
    // and ends the child.
    waitOpen();
}

PdfReader::PdfReader(const QByteArray &pdf, std::chrono::milliseconds limit, const std::atomic_bool *cancel,
                     int memoryMb, Deferred)
    : m_process(std::make_unique<QProcess>()), m_limit(limit), m_deadline(limit), m_cancel(cancel)
{
    // The child's error output goes to this process's own, which leaves its standard output to the
    // answers alone.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(readerProgram(), {QStringLiteral("--memory-mb"), QString::number(memoryMb)});
    while (m_process->state() == QProcess::Starting) {
        checkTime();
        m_process->waitForStarted(kPollMs);
    }
    if (m_process->state() != QProcess::Running)
        throw AppException(QStringLiteral("No se pudo iniciar el lector de PDF: ") + m_process->errorString());
    // The size goes ahead because the pipe stays open for requests, so its end cannot mark the end
    // of the PDF.
    send(u32(kPdfReaderMagic) + u64(quint64(pdf.size())));
    send(pdf);
}

// Returns without waiting for the PDF to open, so several readers can open theirs at once.
// waitOpen() must come before the first request, or the opening answer would be read as that
// request's.
std::unique_ptr<PdfReader> PdfReader::start(const QByteArray &pdf, std::chrono::milliseconds limit,
                                            const std::atomic_bool *cancel, int memoryMb)
{
    return std::unique_ptr<PdfReader>(new PdfReader(pdf, limit, cancel, memoryMb, Deferred{}));
}

void PdfReader::waitOpen()
{
    if (m_waited)
        return;
    // Set before reading, as the opening answer comes only once: a second read would wait for
    // bytes that never arrive.
    m_waited = true;
    char opened[12];
    // The 12 bytes are status, error and page count, four each, and are read in full even when
    // opening failed.
    receive(opened, sizeof opened);
    m_open = QPdfDocument::Status(readI32(opened)) == QPdfDocument::Status::Ready;
    if (!m_open)
        m_openError = pdfErrorText(QPdfDocument::Error(readI32(opened + 4)));
    m_pageCount = std::max(0, readI32(opened + 8));
}

PdfReader::~PdfReader()
{
    // Whatever it was doing, nobody waits for it any more.
    if (m_process->state() != QProcess::NotRunning) {
        // QProcess would also kill a running child when destroyed, but with a warning.
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void PdfReader::setDeadline(std::chrono::milliseconds limit)
{
    // The time starts again from now; the limit is kept beside the timer because the timeout
    // message names it.
    m_limit = limit;
    m_deadline = QDeadlineTimer(limit);
}

QSizeF PdfReader::pagePointSize(int index)
{
    send(QByteArray(1, kPageSize) + i32(index));
    char answer[16];
    receive(answer, sizeof answer);
    const QSizeF points(readF64(answer), readF64(answer + 8));
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes;
    // QSizeF::isEmpty() would let NaN through.
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    return points;
}

QImage PdfReader::renderPage(int index, QSize size)
{
    send(QByteArray(1, kRenderPage) + i32(index) + i32(size.width()) + i32(size.height()));
    char header[8];
    receive(header, sizeof header);
    const int width = readI32(header);
    const int height = readI32(header + 4);
    if (width <= 0 || height <= 0)
        return {};
    // Checked before the image is allocated, so a wrong header cannot ask for a huge block.
    if (width > kLargestSide || height > kLargestSide)
        fail(kReaderStopped);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw AppException(QStringLiteral("La página del PDF es demasiado grande para dibujarla."));
    for (int y = 0; y < height; ++y)
        receive(reinterpret_cast<char *>(image.scanLine(y)), qint64(width) * 4);
    return image;
}

PdfJpegPage PdfReader::renderPageJpeg(int index, QSize size, int quality)
{
    requestJpeg(index, size, quality);
    return receiveJpeg();
}

// Split from receiveJpeg() so the caller can work while the child draws; each request needs one
// receiveJpeg(), in the same order.
void PdfReader::requestJpeg(int index, QSize size, int quality)
{
    send(QByteArray(1, kRenderJpeg) + i32(index) + i32(size.width()) + i32(size.height()) + i32(quality));
}

PdfJpegPage PdfReader::receiveJpeg()
{
    char header[12];
    receive(header, sizeof header);
    const int width = readI32(header);
    const int height = readI32(header + 4);
    const quint32 length = readU32(header + 8);
    if (width > kLargestSide || height > kLargestSide || length > kLargestJpeg)
        fail(kReaderStopped);
    QByteArray jpeg(qsizetype(length), Qt::Uninitialized);
    // The payload is taken even when the size says there is no page, which leaves the pipe at the
    // start of the next answer.
    receive(jpeg.data(), length);
    if (width <= 0 || height <= 0 || jpeg.isEmpty())
        return {};
    return {QSize(width, height), jpeg};
}

void PdfReader::send(const QByteArray &bytes)
{
    if (m_process->write(bytes) != bytes.size())
        fail(kReaderStopped);
    // write() only queues the bytes; this loop returns once they have all been passed on to the
    // child.
    while (m_process->bytesToWrite() > 0) {
        checkTime();
        if (m_process->state() != QProcess::Running)
            fail(kReaderStopped);
        m_process->waitForBytesWritten(kPollMs);
    }
}

void PdfReader::receive(char *to, qint64 n)
{
    while (n > 0) {
        // Bytes already here are taken before the state is looked at, so an answer completed just
        // before the child ended is still read. A read may bring only part, say 5 bytes of a
        // 12-byte header, and the loop goes on for the other 7.
        if (m_process->bytesAvailable() > 0) {
            const qint64 got = m_process->read(to, n);
            if (got < 0)
                fail(kReaderStopped);
            to += got;
            n -= got;
            continue;
        }
        checkTime();
        if (m_process->state() != QProcess::Running)
            fail(kReaderStopped);
        m_process->waitForReadyRead(kPollMs);
    }
}

void PdfReader::checkTime()
{
    // Cancelling is looked at first, so a cancelled job reports that even when its time has run
    // out too. The flag may be null and is not owned: it must outlive the reader.
    if (m_cancel && m_cancel->load()) {
        m_process->kill();
        m_process->waitForFinished(1000);
        throw CancelledException();
    }
    if (m_deadline.hasExpired())
        fail(pdfTooSlowText(m_limit), true);
}

void PdfReader::fail(const QString &message, bool timeout)
{
    // The child is ended before throwing because an exchange broken off midway leaves the pipe at
    // an unknown point, where no later answer could be told apart.
    m_process->kill();
    m_process->waitForFinished(1000);
    if (timeout)
        throw TimeoutException(message);
    throw AppException(message);
}
