#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class QProcess;

// The deadline of a page count or a thumbnail, as a whole.
inline constexpr std::chrono::milliseconds kPdfQuickDeadline{5000};
// The deadline of one page drawn at a width or for a merge.
inline constexpr std::chrono::milliseconds kPdfPageDeadline{20000};
// Address space the reader process may take (Linux): a page of the merge's
// 8192 px needs about 270 MB; a content stream that inflates to gigabytes
// stops here.
inline constexpr int kPdfReaderMemoryMb = 1024;

// A page drawn on white and written as JPEG by the reader.
struct PdfJpegPage
{
    QSize size;
    QByteArray jpeg;
    bool isNull() const { return jpeg.isEmpty(); }
};

// What a PDF that passed its deadline says.
QString pdfTooSlowText(std::chrono::milliseconds limit);

// A PDF from outside opened in its own process (korvan-pdf-reader), never in
// this one: the engine behind Qt PDF serialises every document of a process
// behind one lock, so a file stuck inside it would hold back every other PDF
// and could never be abandoned. Each reader is its own process, ended at its
// deadline or when `cancel` turns true, so one stuck file holds back nothing
// else. Blocking: use it on a worker. Every call fails with AppException when
// the deadline passes (TimeoutException, pdfTooSlowText), when the reader
// cannot start or stops on its own (an engine that ran out of its memory),
// and with CancelledException on a cancel.
class PdfReader
{
public:
    // Starts the reader and waits until it has opened the PDF; `limit` is the
    // deadline of that and of every call until setDeadline().
    PdfReader(const QByteArray &pdf, std::chrono::milliseconds limit, const std::atomic_bool *cancel = nullptr,
              int memoryMb = kPdfReaderMemoryMb);
    // The same, without waiting for the PDF to open: several readers of one
    // file open side by side. waitOpen() must come before any other call.
    static std::unique_ptr<PdfReader> start(const QByteArray &pdf, std::chrono::milliseconds limit,
                                            const std::atomic_bool *cancel = nullptr, int memoryMb = kPdfReaderMemoryMb);
    ~PdfReader();
    PdfReader(const PdfReader &) = delete;
    PdfReader &operator=(const PdfReader &) = delete;

    void waitOpen();

    bool isOpen() const { return m_open; }
    // Why it did not open, in Spanish.
    const QString &openError() const { return m_openError; }
    int pageCount() const { return m_pageCount; }

    // A new deadline, from now, for the calls that follow.
    void setDeadline(std::chrono::milliseconds limit);
    // Zero when the page has no size or is out of range.
    QSizeF pagePointSize(int index);
    // The page at `size` pixels on white (RGB32); null when the engine draws nothing.
    QImage renderPage(int index, QSize size);
    // The page at `size` pixels on white as JPEG at `quality` (Qt's writer);
    // null when the engine draws nothing.
    PdfJpegPage renderPageJpeg(int index, QSize size, int quality);
    // renderPageJpeg in two halves, so the reader draws while the caller does
    // something else: one request at a time, each answered by receiveJpeg().
    void requestJpeg(int index, QSize size, int quality);
    PdfJpegPage receiveJpeg();

private:
    struct Deferred
    {
    };
    PdfReader(const QByteArray &pdf, std::chrono::milliseconds limit, const std::atomic_bool *cancel, int memoryMb,
              Deferred);
    void send(const QByteArray &bytes);
    void receive(char *to, qint64 n);
    void checkTime();
    [[noreturn]] void fail(const QString &message, bool timeout = false);

    std::unique_ptr<QProcess> m_process;
    std::chrono::milliseconds m_limit;
    QDeadlineTimer m_deadline;
    const std::atomic_bool *m_cancel;
    bool m_waited = false;
    bool m_open = false;
    QString m_openError;
    int m_pageCount = 0;
};

// The engine's error (a QPdfDocument::Error) as a Spanish text.
QString pdfDocumentErrorText(int engineError);
