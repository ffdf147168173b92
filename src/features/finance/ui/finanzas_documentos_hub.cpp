/*
 * Shows a modal list of finance documents, each with a thumbnail, a preview, a download and, from
 * two items up, a merge into one PDF. A tile gets its picture through a cache shared by the whole
 * process, where the first request for a key runs the loader and later ones wait on the same
 * result. Preview, download and merge run as detached coroutines that end in one common save
 * routine. Since widgets can die during an await, these coroutines hold guarded pointers or an
 * alive guard and check them again after resuming. While a merge runs, a flag and a veil block the
 * other actions.
 */
#include "features/finance/ui/finanzas_documentos_hub.h"

#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/io/local_document.h"
#include "core/io/save_file.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/finance/ui/finanzas_pdf_merge.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "services/storage/storage_service.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <algorithm>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

using ThumbResult = AsyncResult<std::optional<QByteArray>>;

// Entries go in while still pending, so the hash holds loads in progress as well as finished
// thumbnails. Nothing evicts by age or size; an entry leaves on a failed load or a full clear.
// There is no lock, so callers must stay on one thread.
QHash<QString, ThumbResult> &thumbCache()
{
    static QHash<QString, ThumbResult> cache;
    return cache;
}

// Prefixes the organization, so equal ids in two organizations get separate thumbnails. The U+001F
// separator keeps the two parts apart: "a1" with "2" and "a" with "12" would otherwise both give
// "a12". With no organization the key starts with the separator.
QString thumbKey(const QString &id)
{
    return StorageService::getOrganizationId().value_or(QString()) + QChar(0x1f) + id;
}

// Loads and converts one thumbnail, then completes the shared result. The parameters are taken by
// value because the caller does not await this task, so the coroutine frame must own what it uses.
// Exceptions stop here: whoever waits sees an empty result, not an error.
QCoro::Task<void> fillThumb(FinanzasDocumentoLoader loader, QString key, ThumbResult result)
{
    std::optional<QByteArray> thumb;
    try {
        std::optional<QByteArray> bytes;
        if (loader)
            bytes = co_await loader();
        if (bytes && !bytes->isEmpty())
            thumb = co_await finanzasArchivoBytesToThumbPng(*bytes);
    } catch (...) {
        // The section after the separator is the document id, so the log line leaves out the
        // organization.
        qDebug().noquote() << QStringLiteral("[FinanzasDocumentosHub] miniatura ") + key.section(QChar(0x1f), 1) + QStringLiteral(": ")
                                  + describeException(std::current_exception());
        thumb.reset();
    }
    // A failure is not kept: the next build of the tile tries again.
    if (!thumb || thumb->isEmpty()) {
        // The lookup is done afresh because the cache may have been cleared or rehashed during the
        // awaits. The erase has to come before setValue: once the result is done, the isDone test
        // would no longer match and the failed entry would stay cached.
        const auto it = thumbCache().find(key);
        if (it != thumbCache().end() && it->isDone() == false)
            thumbCache().erase(it);
    }
    // Reached on success and on failure alike; without it, tiles waiting on this key would keep
    // their spinner for good.
    result.setValue(thumb);
}

// Strips one leading prefix so that toasts show just the message: "Exception: sin red" becomes
// "sin red". The same words further inside the text stay.
QString sinPrefijoException(QString text)
{
    const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

// False once the widget is destroyed, because the QPointer turns null, and also while it or an
// ancestor is hidden. Called after an await, before showing anything over the screen.
bool contextShown(const QPointer<QWidget> &context)
{
    return context && context->isVisible();
}

// With 0 skipped documents the text is just the path, with 1 it uses the singular, and with 3 it
// ends in "(se omitieron 3 documentos que no se pudieron leer)". The path is joined with + and not
// through arg(), so a "%1" inside a file name stays as it is.
QString mensajeGuardado(const QString &path, int omitidos)
{
    if (omitidos <= 0)
        return QStringLiteral("Archivo guardado: ") + path;
    const QString omitidosText = omitidos == 1 ? QStringLiteral("se omitió 1 documento que no se pudo leer")
                                               : QStringLiteral("se omitieron %1 documentos que no se pudieron leer").arg(omitidos);
    return QStringLiteral("Archivo guardado: ") + path + QStringLiteral(" (") + omitidosText + QLatin1Char(')');
}

// Common last step of preview, download and merge: asks for a path, writes the bytes and reports
// the outcome. The arguments are values or guarded pointers because the hub or the preview may
// close while the picker is open. cerrarAlExito names a route to accept after a successful save;
// null means that nothing gets closed.
QCoro::Task<void> persistirBytes(QPointer<QWidget> context, QByteArray bytes, QString suggested, QString extension,
                                 QString dialogTitle, QPointer<ModalPanelRoute> cerrarAlExito, int omitidos)
{
    QStringList extensions;
    if (!extension.isEmpty())
        extensions << extension;
    const std::optional<QString> path = co_await pickSaveFilePath(context, dialogTitle, suggested, extensions);
    // Checked before looking at the path, so a screen that went away gets neither a write nor a
    // warning about a missing location.
    if (!contextShown(context))
        co_return;
    if (!path || path->isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No se eligió ubicación para guardar"));
        co_return;
    }
    std::optional<QString> saved;
    QString error;
    try {
        saved = co_await persistSaveFileBytes(bytes, suggested, *path);
    } catch (...) {
        // The text is taken inside the handler because std::current_exception() refers to the
        // failure just while it is being handled. From here on, a non-empty string marks the write
        // as failed.
        error = sinPrefijoException(describeException(std::current_exception()));
    }
    // The write may already have succeeded at this point; leaving here drops the message, not the
    // file.
    if (!contextShown(context))
        co_return;
    if (!error.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Error al guardar: ") + error);
        co_return;
    }
    // No path and no error text ends without a toast, and the preview stays open.
    if (!saved)
        co_return;
    if (omitidos > 0)
        MirethFeedback::warning(mensajeGuardado(*saved, omitidos));
    else
        MirethFeedback::success(mensajeGuardado(*saved, 0));
    // A warning, a failed write or a cancelled picker returns earlier, so the preview stays open
    // for another try. The QPointer is null if the user closed it meanwhile.
    if (cerrarAlExito)
        cerrarAlExito->accept();
}

// Turns a missing loader or a thrown exception into "no bytes", so callers have one failure case
// to test. They treat an empty array the same way.
QCoro::Task<std::optional<QByteArray>> loadSafely(FinanzasDocumentoLoader loader)
{
    std::optional<QByteArray> bytes;
    try {
        if (loader)
            bytes = co_await loader();
    } catch (...) {
        bytes.reset();
    }
    co_return bytes;
}

// Fills the box without distortion by scaling until both sides are covered and cutting the excess
// equally from the two ends. For a 90x120 box at ratio 2 the target is 180x240; a 400x400 picture
// scales to 240x240 and loses 30 pixels on the left and on the right.
QPixmap coverPixmap(const QImage &image, QSize box, qreal dpr)
{
    const QSize target = box * dpr;
    QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2, target.width(),
                     target.height());
    QPixmap pixmap = QPixmap::fromImage(scaled.copy(crop));
    // Marks the pixels as device pixels, so the 180x240 result is drawn at 90x120. Without it the
    // picture would be drawn twice as large and cropped by the clip.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> finanzasPdfBytesToFirstPageThumbPng(QByteArray bytes)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    std::optional<QByteArray> png = co_await renderPdfFirstPageThumbnail(bytesParaPdfEngine(bytes), 120, 160);
    co_return png;
}

// Picks the thumbnail source from the content, not from a name or MIME type. PDF is tested first
// and goes through the page renderer. A picture is returned in its own encoding, so the result is
// not necessarily PNG; the tile scales it down when decoding. Other content gives none, which the
// tile shows as an icon.
QCoro::Task<std::optional<QByteArray>> finanzasArchivoBytesToThumbPng(QByteArray bytes)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    if (pdfMagicOffset(bytes) >= 0) {
        std::optional<QByteArray> png = co_await finanzasPdfBytesToFirstPageThumbPng(bytes);
        co_return png;
    }
    if (isImageBytes(bytes))
        co_return bytes;
    co_return std::nullopt;
}

// Returns the cached thumbnail or waits for the one being made. When several tiles ask for the
// same key, the first item's loader is the one that runs and the rest share its outcome, including
// a failure.
QCoro::Task<std::optional<QByteArray>> finanzasDocumentoThumb(FinanzasDocumentoItem item)
{
    const QString key = thumbKey(item.id);
    auto it = thumbCache().find(key);
    if (it == thumbCache().end()) {
        ThumbResult result;
        // Inserted before the load starts, because a QCoro task runs at once up to its first
        // suspension and may even finish here. Inserting afterwards could put back a failed entry
        // that fillThumb had already tried to remove.
        thumbCache().insert(key, result);
        // Not awaited: the load goes on by itself and reports through the result, so it does not
        // depend on the tile that asked for it.
        fillThumb(item.cargarBytes, key, result);
        std::optional<QByteArray> thumb = co_await result;
        co_return thumb;
    }
    // Copied out of the hash because the await may let other code insert, erase or clear, which
    // would leave the iterator dangling.
    const ThumbResult shared = *it;
    std::optional<QByteArray> thumb = co_await shared;
    co_return thumb;
}

// Loads in progress keep their own handle on the result, so their waiters still get an answer, but
// that answer is not put back into the cache.
void clearFinanzasDocumentosThumbCache()
{
    thumbCache().clear();
}

// Counts pending entries too, not just finished thumbnails.
int finanzasDocumentosThumbCacheSize()
{
    return int(thumbCache().size());
}

// Makes the file name agree with the real content and returns it with the extension for the save
// dialog. A JPEG called "foto.pdf" becomes "foto.jpg", and a PNG with a blank name becomes
// "documento.png". A PDF called "recibo" becomes "recibo.pdf".
FinanzasNombreGuardado nombreGuardadoFinanzasDocumento(const QString &nombreArchivo, const QByteArray &bytes)
{
    QString nombre = nombreArchivo.trimmed();
    if (nombre.isEmpty())
        nombre = QStringLiteral("documento.pdf");
    const bool pdf = pdfMagicOffset(bytes) >= 0;
    if (!pdf && isImageBytes(bytes)) {
        // The cast matters where char is signed: there the byte 0xFF reads as -1 and would not
        // equal 0xFF. A picture that is neither JPEG nor PNG by these tests is named webp.
        const bool jpeg = static_cast<unsigned char>(bytes.at(0)) == 0xFF;
        const bool png = bytes.startsWith("\x89PNG");
        const QString ext = jpeg ? QStringLiteral("jpg") : png ? QStringLiteral("png") : QStringLiteral("webp");
        const QString lower = nombre.toLower();
        if (lower.endsWith(QStringLiteral(".pdf")))
            nombre.chop(4);
        // Accepts ".jpeg" as well, so "foto.jpeg" is kept instead of growing to "foto.jpeg.jpg". A
        // different extension stays and the right one is added: a JPEG called "foto.png" becomes
        // "foto.png.jpg".
        const bool hasOwn = lower.endsWith(QLatin1Char('.') + ext) || (jpeg && lower.endsWith(QStringLiteral(".jpeg")));
        if (!hasOwn)
            nombre += QLatin1Char('.') + ext;
        // Read back from the final name, so "foto.jpeg" gives "jpeg" and not "jpg", and "foto.JPG"
        // gives "jpg".
        const QString own = nombre.section(QLatin1Char('.'), -1).toLower();
        return {nombre, own};
    }
    // Empty content is named like a PDF, though preview and download stop on empty bytes before
    // asking for a name.
    if (pdf || bytes.isEmpty()) {
        if (!nombre.toLower().endsWith(QStringLiteral(".pdf")))
            nombre += QStringLiteral(".pdf");
        return {nombre, QStringLiteral("pdf")};
    }
    // Unrecognized content keeps its name. The test for a dot is needed because section() with -1
    // returns the whole text when there is no separator, and "recibo" would then be its own
    // extension.
    const QString suffix = nombre.contains(QLatin1Char('.')) ? nombre.section(QLatin1Char('.'), -1) : QString();
    return {nombre, suffix};
}

// Lays out the thumbnail area, the texts and the download button, then starts the thumbnail load.
// The thumbnail area just reserves space and holds the spinner; paintEvent draws the picture on
// the tile itself, underneath it.
FinanzasDocumentoTile::FinanzasDocumentoTile(const FinanzasDocumentoItem &item, QWidget *parent)
    : QWidget(parent), m_item(item)
{
    setObjectName(QStringLiteral("finanzasDocumentoTile"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(item.titulo);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 6, 10);
    row->setSpacing(12);
    m_thumbBox = new QWidget(this);
    m_thumbBox->setFixedSize(90, 120);
    auto *thumbLayout = new QVBoxLayout(m_thumbBox);
    m_spinner = new CircularProgressIndicator(26, 3, m_thumbBox);
    thumbLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    row->addWidget(m_thumbBox);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(item.titulo, this);
    m_title->setObjectName(QStringLiteral("finanzasDocumentoTitulo"));
    m_title->setWordWrap(true);
    // Limits the title to two wrapped lines plus 4 pixels; with a line spacing of 17 that is 38.
    // Longer titles are cut off.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 4);
    m_subtitle = new QLabel(item.subtitulo.value_or(QString()).trimmed(), this);
    m_subtitle->setObjectName(QStringLiteral("finanzasDocumentoSubtitulo"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(4);
    m_openIcon = new QLabel(this);
    m_openIcon->setFixedSize(14, 14);
    m_openHint = new QLabel(QStringLiteral("Toca para abrir"), this);
    m_openHint->setObjectName(QStringLiteral("finanzasDocumentoAbrir"));
    hintRow->addWidget(m_openIcon);
    hintRow->addWidget(m_openHint);
    hintRow->addStretch();
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addLayout(hintRow);
    texts->addStretch();
    row->addLayout(texts, 1);

    m_download = new QToolButton(this);
    m_download->setToolTip(QStringLiteral("Descargar"));
    m_download->setAccessibleName(QStringLiteral("Descargar"));
    m_download->setAutoRaise(true);
    m_download->setIconSize(QSize(26, 26));
    m_download->setMinimumSize(44, 44);
    row->addWidget(m_download, 0, Qt::AlignVCenter);
    connect(m_download, &QToolButton::clicked, this, &FinanzasDocumentoTile::downloadRequested);
    followKorvanTheme(this, [this] { applyTheme(); });
    // Comes last because the task runs at once and, with a thumbnail already cached, may reach the
    // spinner and the repaint before the constructor returns.
    startDetached(loadThumb(), QStringLiteral("[FinanzasDocumentoTile]"));
}

// Waits for the shared thumbnail and swaps the spinner for a picture or the fallback icon. After
// the await no member may be touched until the guard confirms that the tile still exists.
QCoro::Task<void> FinanzasDocumentoTile::loadThumb()
{
    const AliveGuard alive(this);
    const std::optional<QByteArray> bytes = co_await finanzasDocumentoThumb(m_item);
    if (!alive)
        co_return;
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        // Decodes for twice the 90x120 box, which keeps the picture sharp up to a device ratio of
        // 2 without holding it at full size. Bytes that do not decode leave the image null.
        const std::optional<QImage> decoded = decodeCoverThumbnail(*bytes, QSize(180, 240));
        if (decoded)
            image = *decoded;
    }
    m_thumb = image;
    m_pending = false;
    m_spinner->hide();
    update();
}

// Draws the card, then the thumbnail area in one of three states: picture, plain fill while
// loading, or icon when loading ended without a picture. The half-pixel insets centre the 1-pixel
// outlines on whole pixels so they stay crisp.
void FinanzasDocumentoTile::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(s.outlineVariant, 0.9), 1));
    painter.setBrush(s.surfaceContainerLow);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF box = QRectF(m_thumbBox->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(box, s.surfaceContainerHighest);
    if (!m_thumb.isNull()) {
        painter.drawPixmap(box.topLeft(), coverPixmap(m_thumb, m_thumbBox->size(), devicePixelRatioF()));
    } else if (!m_pending) {
        const QRectF icon(box.center() - QPointF(20, 20), QSizeF(40, 40));
        MaterialIcons::paint(&painter, icon, QStringLiteral("picture_as_pdf"), QColor::fromRgba(0xFF22C55E));
    }
    // Drops the clip before the outline is drawn; the line runs along the clip's edge and would
    // otherwise lose its outer half.
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(s.outlineVariant, 0.9), 1));
    painter.drawPath(clip);
}

// Opens on release, and just when the pointer is still inside, so dragging off the tile cancels
// the click. The download button handles its own clicks, so pressing it does not open the document
// as well.
void FinanzasDocumentoTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit opened();
}

void FinanzasDocumentoTile::applyTheme()
{
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    setStyleSheet(QStringLiteral("QLabel#finanzasDocumentoTitulo { color: %1; font-weight: 600; }"
                                 "QLabel#finanzasDocumentoSubtitulo { color: %2; }"
                                 "QLabel#finanzasDocumentoAbrir { color: %3; font-size: 12px; }")
                      .arg(cssColor(s.onSurface), cssColor(s.onSurfaceVariant), cssColor(s.primary)));
    m_openIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("open_in_new"), 14, s.primary, devicePixelRatioF()));
    m_download->setIcon(MaterialIcons::icon(QStringLiteral("download"), KorvanTheme::brandIconColor(this)));
    m_spinner->setColor(s.primary);
}

// Builds the header, the scrolling list of tiles, the merge button and the veil. The context is
// the screen behind the hub; saves and previews hang on it rather than on the hub, so they can
// outlive the hub.
FinanzasDocumentosHubDialog::FinanzasDocumentosHubDialog(QWidget *context, QList<FinanzasDocumentoItem> items,
                                                         QString titulo, std::optional<QString> subtituloSheet,
                                                         QWidget *parent)
    : QWidget(parent), m_context(context), m_items(std::move(items)), m_titulo(std::move(titulo))
{
    setObjectName(QStringLiteral("finanzasDocumentosHub"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(m_titulo, this);
    title->setObjectName(QStringLiteral("finanzasHubTitulo"));
    title->setWordWrap(true);
    titles->addWidget(title);
    const QString sub = subtituloSheet.value_or(QString()).trimmed();
    if (!sub.isEmpty()) {
        auto *subtitle = new QLabel(sub, this);
        subtitle->setObjectName(QStringLiteral("finanzasHubSubtitulo"));
        titles->addWidget(subtitle);
    }
    header->addLayout(titles, 1);
    m_close = new QToolButton(this);
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(22, 22));
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("finanzasHubDivider"));
    line->setFixedHeight(1);
    column->addWidget(line);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("finanzasHubList"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    for (int i = 0; i < m_items.size(); ++i) {
        auto *tile = new FinanzasDocumentoTile(m_items.at(i), list);
        // The lambdas keep an index, not the item, so m_items must keep its order for as long as
        // the tiles exist.
        connect(tile, &FinanzasDocumentoTile::opened, this, [this, i] { openItem(i); });
        connect(tile, &FinanzasDocumentoTile::downloadRequested, this, [this, i] { downloadItem(i); });
        m_tiles << tile;
        listLayout->addWidget(tile);
    }
    listLayout->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // With a single document there is nothing to join, so no button is made; other methods test
    // m_merge before using it.
    if (m_items.size() >= 2) {
        m_merge = new QPushButton(QStringLiteral("Descargar todos en un PDF"), this);
        m_merge->setObjectName(QStringLiteral("finanzasHubMerge"));
        m_merge->setMinimumHeight(56);
        m_merge->setIconSize(QSize(22, 22));
        m_merge->setCursor(Qt::PointingHandCursor);
        connect(m_merge, &QPushButton::clicked, this, &FinanzasDocumentosHubDialog::mergeAll);
        column->addWidget(m_merge);
    }

    // Kept out of the column layout so that it can cover the whole dialog. Its size is therefore
    // set by hand in resizeEvent and setMerging.
    m_veil = new QWidget(this);
    m_veil->setObjectName(QStringLiteral("finanzasHubVeil"));
    m_veil->setAttribute(Qt::WA_StyledBackground);
    auto *veilLayout = new QVBoxLayout(m_veil);
    auto *card = new QWidget(m_veil);
    card->setObjectName(QStringLiteral("finanzasHubVeilCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(18, 14, 18, 14);
    cardRow->setSpacing(12);
    auto *spinner = new CircularProgressIndicator(28, 3, card);
    cardRow->addWidget(spinner);
    cardRow->addWidget(new QLabel(QStringLiteral("Uniendo PDF…"), card));
    veilLayout->addWidget(card, 0, Qt::AlignCenter);
    m_veil->hide();

    connect(m_close, &QToolButton::clicked, this, [this] {
        if (!m_merging)
            emit closeRequested();
    });
    followKorvanTheme(this, [this] { applyTheme(); });
}

// Takes 86% of the window height within 280 to 720, and the width less 40 within 280 to 480: a
// 1000x800 window gives 480x688. A 300x300 window gives 280x280, more than its margins allow, so
// showFinanzasDocumentosHub limits the result again.
QSize FinanzasDocumentosHubDialog::resolveSize(QSize window)
{
    const int height = std::clamp(int(window.height() * 0.86), 280, 720);
    const int width = std::clamp(window.width() - 40, 280, 480);
    return {width, height};
}

void FinanzasDocumentosHubDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_veil->setGeometry(rect());
}

// Ignored during a merge or for an index out of range. The coroutine receives a copy of the item,
// so it does not depend on the hub's list while it loads.
void FinanzasDocumentosHubDialog::openItem(int index)
{
    if (!m_merging && index >= 0 && index < m_items.size())
        startDetached(preview(m_items.at(index)), QStringLiteral("[FinanzasDocumentosHub]"));
}

void FinanzasDocumentosHubDialog::downloadItem(int index)
{
    if (!m_merging && index >= 0 && index < m_items.size())
        startDetached(download(m_items.at(index)), QStringLiteral("[FinanzasDocumentosHub]"));
}

void FinanzasDocumentosHubDialog::mergeAll()
{
    if (!m_merging)
        startDetached(merge(), QStringLiteral("[FinanzasDocumentosHub]"));
}

// Loads the bytes and opens the preview with a download button. What decides whether to go on is
// the screen behind, not the hub: closing the hub while loading still brings up the preview. The
// hub's own signal is sent just if it is alive.
QCoro::Task<void> FinanzasDocumentosHubDialog::preview(FinanzasDocumentoItem item)
{
    const AliveGuard alive(this);
    const QPointer<QWidget> context = m_context;
    MirethFeedback::info(QStringLiteral("Cargando documento…"));
    const std::optional<QByteArray> bytes = co_await loadSafely(item.cargarBytes);
    if (!contextShown(context))
        co_return;
    if (!bytes || bytes->isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudo cargar el archivo"));
    } else {
        const FinanzasNombreGuardado nombre = nombreGuardadoFinanzasDocumento(item.nombreArchivo, *bytes);
        auto *descargar = new QPushButton(QStringLiteral("Descargar"));
        descargar->setObjectName(QStringLiteral("pdfPreviewDescargar"));
        descargar->setIcon(MaterialIcons::icon(QStringLiteral("download"), KorvanTheme::of(context).scheme.onSecondaryContainer));
        descargar->setIconSize(QSize(18, 18));
        PdfPreviewConfig config;
        config.bytes = *bytes;
        config.title = item.titulo.trimmed();
        config.headerActions = {descargar};
        ModalPanelRoute *route = PdfPreviewDialog::open(context, config);
        const QPointer<ModalPanelRoute> guarded(route);
        const QByteArray data = *bytes;
        const QString saveTitle = item.dialogGuardarTitulo;
        // Captures copies because the click comes after this coroutine has ended. Using the route
        // as the connection's context drops the lambda with the preview, and the guarded pointer
        // lets a successful save close it.
        QObject::connect(descargar, &QPushButton::clicked, route, [context, data, nombre, saveTitle, guarded] {
            startDetached(persistirBytes(context, data, nombre.nombre, nombre.extension, saveTitle, guarded, 0),
                          QStringLiteral("[FinanzasDocumentosHub]"));
        });
    }
    // Sent once the preview has been opened or the load has failed, without waiting for the
    // preview to close.
    if (alive)
        emit actionSettled();
}

// Like preview, but goes straight to the save dialog and awaits it, so actionSettled follows the
// end of the save. The null route leaves the hub open afterwards.
QCoro::Task<void> FinanzasDocumentosHubDialog::download(FinanzasDocumentoItem item)
{
    const AliveGuard alive(this);
    const QPointer<QWidget> context = m_context;
    MirethFeedback::info(QStringLiteral("Preparando descarga…"));
    const std::optional<QByteArray> bytes = co_await loadSafely(item.cargarBytes);
    if (!contextShown(context))
        co_return;
    if (!bytes || bytes->isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudo descargar el archivo"));
    } else {
        const FinanzasNombreGuardado nombre = nombreGuardadoFinanzasDocumento(item.nombreArchivo, *bytes);
        co_await persistirBytes(context, *bytes, nombre.nombre, nombre.extension, item.dialogGuardarTitulo, nullptr, 0);
    }
    if (alive)
        emit actionSettled();
}

// Joins the documents into one PDF and saves it while the hub is blocked. Items, file name and
// context are copied into the coroutine first, since the hub may be destroyed during the merge.
// The count of documents left out travels to the save routine, which turns the success toast into
// a warning.
QCoro::Task<void> FinanzasDocumentosHubDialog::merge()
{
    const AliveGuard alive(this);
    const QPointer<QWidget> context = m_context;
    const QList<FinanzasDocumentoItem> items = m_items;
    const QString nombre = nombrePdfFinanzasUnidos(m_titulo);
    setMerging(true);
    MirethFeedback::info(QStringLiteral("Generando PDF unificado…"));
    try {
        const std::optional<FinanzasPdfUnido> unido = co_await mergeFinanzasDocumentos(items);
        // A dialog closed meanwhile drops the result: no toast, no save dialog.
        if (!alive)
            co_return;
        if (!unido || unido->pdf.isEmpty())
            MirethFeedback::error(QStringLiteral("No se pudo generar el PDF unido."));
        else
            co_await persistirBytes(context, unido->pdf, nombre, QStringLiteral("pdf"),
                                    QStringLiteral("Guardar PDF unificado"), nullptr, unido->omitidos);
    } catch (...) {
        if (alive)
            MirethFeedback::error(QStringLiteral("Error al generar o guardar: ")
                                  + sinPrefijoException(describeException(std::current_exception())));
    }
    // Errors are caught above, so a living hub gets here after success, failure or a cancelled
    // save and is unblocked. Without this the veil would stay up.
    if (!alive)
        co_return;
    setMerging(false);
    emit actionSettled();
}

// Single switch for the busy state: flag, buttons and veil change together. The veil is resized
// before it is shown and raised so that it lies over the tiles and takes their clicks.
void FinanzasDocumentosHubDialog::setMerging(bool merging)
{
    m_merging = merging;
    m_close->setEnabled(!merging);
    if (m_merge)
        m_merge->setEnabled(!merging);
    m_veil->setGeometry(rect());
    m_veil->setVisible(merging);
    m_veil->raise();
}

void FinanzasDocumentosHubDialog::applyTheme()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    // The five colours go in through one arg() call, and the repeated markers share a value. The
    // list and scroll area are transparent so that the panel's surface and rounded border show
    // through.
    setStyleSheet(QStringLiteral("QWidget#finanzasDocumentosHub { background: %1; border: 1px solid %2; border-radius: 16px; }"
                                 "QWidget#finanzasHubList, QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                 "QWidget#finanzasHubDivider { background: %2; }"
                                 "QLabel#finanzasHubTitulo { color: %3; font-size: 20px; font-weight: 700; }"
                                 "QLabel#finanzasHubSubtitulo { color: %4; }"
                                 "QPushButton#finanzasHubMerge { background: transparent; color: %3; border: 1px solid %2;"
                                 " border-radius: 12px; font-weight: 600; padding: 0 16px; min-height: 54px; }"
                                 "QPushButton#finanzasHubMerge:disabled { color: %5; }"
                                 "QWidget#finanzasHubVeil { background: rgba(0, 0, 0, 0.26); border-radius: 16px; }"
                                 "QWidget#finanzasHubVeilCard { background: %1; border-radius: 14px; }"
                                 "QWidget#finanzasHubVeilCard QLabel { color: %3; font-weight: 600; }")
                      .arg(cssColor(s.surface), cssColor(withAlpha(s.outlineVariant, 0.8)), cssColor(s.onSurface),
                           cssColor(s.onSurfaceVariant), cssColor(withAlpha(s.onSurface, 0.38))));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), s.onSurfaceVariant));
    if (m_merge)
        m_merge->setIcon(MaterialIcons::icon(QStringLiteral("picture_as_pdf"), KorvanTheme::brandIconColor(this)));
}

// Opens the hub over the context and completes when its route is destroyed, so a caller can await
// the whole visit. With no items or no context it returns at once and shows nothing.
QCoro::Task<void> showFinanzasDocumentosHub(QWidget *context, QList<FinanzasDocumentoItem> items, QString titulo,
                                            std::optional<QString> subtituloSheet)
{
    if (items.isEmpty() || !context)
        co_return;
    auto *hub = new FinanzasDocumentosHubDialog(context, std::move(items), std::move(titulo), std::move(subtituloSheet));
    auto *route = new ModalPanelRoute(context, hub, [](const QSize &window) {
        const QSize size = FinanzasDocumentosHubDialog::resolveSize(window);
        // Keeps a margin of 20 pixels at each side and 24 above and below when the window is
        // small: in a 300x300 window the 280x280 panel shrinks to 260x252. The max with 0 avoids a
        // negative size.
        const int w = std::min(size.width(), std::max(0, window.width() - 40));
        const int h = std::min(size.height(), std::max(0, window.height() - 48));
        return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    });
    route->setObjectName(QStringLiteral("finanzasDocumentosHubRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(hub, &FinanzasDocumentosHubDialog::closeRequested, route, &QDialog::reject);
    // The route deletes itself on close; it also goes with the window it
    // covers, which emits no finished().
    route->open();
    co_await untilDestroyed(route);
}

// Shows a single attachment in the same hub, where one item means no merge button. The file name
// labels the tile, while titulo becomes the heading of the dialog. A blank name turns into
// "documento.pdf" here already, so the tile has a label too.
QCoro::Task<void> abrirFinanzasAdjuntoUnico(QWidget *context, FinanzasDocumentoLoader loader, QString id,
                                            QString nombreArchivo, QString titulo, QString dialogGuardarTitulo,
                                            std::optional<QString> subtitulo)
{
    QString nombre = nombreArchivo.trimmed();
    if (nombre.isEmpty())
        nombre = QStringLiteral("documento.pdf");
    FinanzasDocumentoItem item;
    item.id = id;
    item.titulo = nombre;
    item.nombreArchivo = nombre;
    item.subtitulo = subtitulo;
    item.cargarBytes = loader;
    item.dialogGuardarTitulo = dialogGuardarTitulo;
    QList<FinanzasDocumentoItem> items{item};
    co_await showFinanzasDocumentosHub(context, items, titulo);
}
