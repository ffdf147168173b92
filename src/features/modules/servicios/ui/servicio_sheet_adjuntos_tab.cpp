/*
 * Shows a service's attachments as a tab of cards with thumbnails, and turns clicks and drags into
 * calls on the sheet. The sheet owns the data: when it signals a rebuild, the tab reads its state
 * again, chooses the page to show, reuses the cards that did not change and sets the buttons.
 * Operator, closed and open services each get their own card variant and buttons. Small helpers
 * name, filter and prepare attachments, and thumbnails load in coroutines that check their widget
 * still exists. A listener around the tab asks for a fresh list each time the user arrives at it.
 */
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_tab.h"

#include "core/io/local_document.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/file_worker.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"
#include "widgets/fixed_height_keeper.h"
#include "widgets/module_sheet_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

const QString kAdjuntosTabTag = QStringLiteral("[ServicioSheetAdjuntos]");

QString sinUltimaExtension(const QString &name)
{
    // Cuts at the last dot only: "guia.v2.pdf" gives "guia.v2". A name without a dot comes back
    // whole, and ".pdf" gives an empty text, which callers that need a name must handle.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

QCoro::Task<void> adjuntosSubirDesdeBoton(ServicioSheet *sheet)
{
    // The flow guards itself; nothing here is touched after the wait.
    co_await sheet->pickAndUpload();
}

bool tieneConstanciaPesosMedidas(const QList<ServicioAdjunto> &adjuntos)
{
    // Blanks and case are ignored in the type, so a padded or upper-case code still counts as a
    // certificate.
    return std::any_of(adjuntos.cbegin(), adjuntos.cend(), [](const ServicioAdjunto &a) {
        return a.tipoDoc.trimmed().toLower() == QLatin1String("constancia_pesos_medidas");
    });
}

} // namespace

namespace servicio_adjuntos {

QString tipoDocLabel(const QString &tipoDoc)
{
    const QString t = tipoDoc.toLower();
    if (t == QLatin1String("guia_remitente"))
        return QStringLiteral("Guía remitente");
    if (t == QLatin1String("guia_transportista"))
        return QStringLiteral("Guía transportista");
    if (t == QLatin1String("ticket_peso"))
        return QStringLiteral("Ticket");
    if (t == QLatin1String("constancia_pesos_medidas"))
        return QStringLiteral("Constancia pesos y medidas");
    if (t == QLatin1String("otro"))
        return QStringLiteral("Otro");
    // A type without a wording is shown as it came, with its own case and blanks, so a new code
    // from the server is still visible on the card.
    return tipoDoc;
}

QString nombreCorto(const std::optional<QString> &nombreOriginal, qint64 idArchivo)
{
    // A missing name and a blank one differ: the first reads "Documento", the second also carries
    // the file id, as in "Documento 17".
    const QString nombre = nombreOriginal ? nombreOriginal->trimmed() : QStringLiteral("Documento");
    if (nombre.isEmpty())
        return QStringLiteral("Documento ") + QString::number(idArchivo);
    const QString base = sinUltimaExtension(nombre);
    // The limit applies after the extension was cut. Up to 28 characters stay whole; a base of 40
    // keeps its first 25 plus three dots, which is again 28.
    if (base.size() > 28)
        return base.left(25) + QStringLiteral("...");
    return base;
}

// Decides what operators must not see. Either the type or the file name is enough to hide an
// attachment, so a document filed under a general type is still caught when its name gives it
// away.
bool adjuntoFinancieroOperador(const ServicioAdjunto &adjunto)
{
    const QString tipo = adjunto.tipoDoc.trimmed().toLower();
    static const QStringList financieros{QStringLiteral("constancia_deposito"), QStringLiteral("comprobante_pdf"),
                                         QStringLiteral("cpe_venta"),           QStringLiteral("factura"),
                                         QStringLiteral("xml"),                 QStringLiteral("cdr")};
    // The list matches whole codes, while the two contains() tests catch variants built around the
    // same word, such as a type "factura_venta".
    if (financieros.contains(tipo) || tipo.contains(QLatin1String("detracc")) || tipo.contains(QLatin1String("factura")))
        return true;
    const QString nombre = adjunto.nombreOriginal.value_or(QString()).toLower();
    for (const char *marca : {"detracc", "factura", "constancia_deposito", "constancia de dep"})
        if (nombre.contains(QLatin1String(marca)))
            return true;
    return false;
}

// The one filter both the tab and the merged PDF go through. Outside operator mode the list is
// returned untouched; in operator mode the order of the remaining attachments is kept.
QList<ServicioAdjunto> visibles(const QList<ServicioAdjunto> &adjuntos, bool modoOperador)
{
    if (!modoOperador)
        return adjuntos;
    QList<ServicioAdjunto> out;
    for (const ServicioAdjunto &a : adjuntos)
        if (!adjuntoFinancieroOperador(a))
            out.append(a);
    return out;
}

QString tamanoKb(qint64 sizeBytes)
{
    // Always in units of 1024 bytes with one decimal: 1536 bytes read "1.5 KB", and a file of
    // several megabytes still reads in KB.
    return QString::number(double(sizeBytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

bool bytesSonPdf(const QByteArray &bytes, const std::optional<QString> &mimeType)
{
    return bytesLookLikePdf(bytes, mimeType.value_or(QString()));
}

bool nombrePareceImagen(const QString &filename)
{
    const QString n = filename.trimmed().toLower();
    for (const char *ext : {".png", ".jpg", ".jpeg", ".webp"})
        if (n.endsWith(QLatin1String(ext)))
            return true;
    return false;
}

std::optional<QString> mimeTypeForFilename(const QString &filename)
{
    return documentMimeTypeOf(filename);
}

// Settles the bytes, name and type to upload. PDFs keep their bytes, pictures become an A4 PDF,
// and anything else passes through unchanged. The PDF test comes first, so a PDF wrongly named
// "scan.jpg" is not sent to the picture converter.
QCoro::Task<AdjuntoSubida> prepararBytesSubidaAdjunto(QByteArray bytes, QString filename)
{
    const QString nombre = filename.trimmed();
    AdjuntoSubida subida;
    if (bytesParecenPdf(bytes, filename)) {
        QString n = nombre.isEmpty() ? QStringLiteral("adjunto.pdf") : nombre;
        // The name is made to agree with the content: "scan.jpg" holding a PDF is sent as
        // "scan.pdf". A name that already ends in ".PDF" is left as it is.
        if (!n.toLower().endsWith(QLatin1String(".pdf")))
            n = sinUltimaExtension(n) + QStringLiteral(".pdf");
        subida.bytes = std::move(bytes);
        subida.filename = n;
        subida.mimeType = QStringLiteral("application/pdf");
        co_return subida;
    }
    if (nombrePareceImagen(filename)) {
        QString base = sinUltimaExtension(nombre);
        // A name that is only an extension, such as ".png", leaves nothing once it is cut, so a
        // general base is put in its place.
        if (base.isEmpty())
            base = QStringLiteral("adjunto");
        QByteArray pdf = co_await imageToA4Pdf(std::move(bytes));
        subida.bytes = std::move(pdf);
        subida.filename = base + QStringLiteral(".pdf");
        subida.mimeType = QStringLiteral("application/pdf");
        co_return subida;
    }
    // The type is looked up before the name is moved into the result; after the move filename may
    // no longer be read. It stays empty when the name gives no type.
    subida.mimeType = mimeTypeForFilename(filename);
    subida.bytes = std::move(bytes);
    subida.filename = std::move(filename);
    co_return subida;
}

int anchoDecodificacionThumbnail(qreal devicePixelRatio)
{
    // Twice the thumbnail's width in device pixels, kept between 64 and 512. The lower bound
    // covers tiny ratios, and the upper one limits the memory taken by each picture on dense
    // screens.
    const int ancho = int(std::lround(devicePixelRatio * AdjuntoThumbnail::kWidth * 2));
    return std::clamp(ancho, 64, 512);
}

} // namespace servicio_adjuntos

// ---- thumbnail ----

AdjuntoThumbnail::AdjuntoThumbnail(ServiciosController &servicios, qint64 idServicio, qint64 idArchivo,
                                   std::optional<QString> mimeType, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new CircularProgressIndicator(24, 3, this);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    startDetached(load(servicios, idServicio, idArchivo, std::move(mimeType)), kAdjuntosTabTag);
}

// Fetches the bytes, decodes them on a worker and hands the picture to paintEvent(). The two
// failure points end the same way, with an empty picture, so a broken attachment shows a file icon
// and never an error message.
QCoro::Task<void> AdjuntoThumbnail::load(ServiciosController &servicios, qint64 idServicio, qint64 idArchivo,
                                         std::optional<QString> mimeType)
{
    const AliveGuard alive(this);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await obtenerThumbnailBytes(servicios, idServicio, idArchivo, std::move(mimeType));
    } catch (...) {
        bytes.reset();
    }
    // The card may have been removed while the download ran. From here on members are used, so the
    // guard has to be tested after each wait.
    if (!alive)
        co_return;
    QImage picture;
    if (bytes && !bytes->isEmpty()) {
        const int ancho = servicio_adjuntos::anchoDecodificacionThumbnail(devicePixelRatioF());
        // The box has the thumbnail's own proportions, so paintEvent() can stretch the picture
        // over the whole area without distorting it.
        const QSize box(ancho, int(std::lround(ancho * double(kHeight) / kWidth)));
        const QByteArray encoded = *bytes;
        // The worker gets copies of the bytes and the size and never touches the widget, which may
        // be deleted while decoding goes on.
        std::function<std::optional<QImage>()> decode = [encoded, box] { return decodeCoverThumbnail(encoded, box); };
        std::optional<QImage> decoded;
        try {
            decoded = co_await runFileWork<std::optional<QImage>>(std::move(decode));
        } catch (...) {
            decoded.reset();
        }
        if (!alive)
            co_return;
        if (decoded)
            picture = *decoded;
    }
    m_picture = picture;
    // Cleared for failures too: it separates still loading from nothing to show, and paintEvent()
    // draws the file icon only in the second case.
    m_pending = false;
    m_spinner->hide();
    update();
    emit settled();
}

void AdjuntoThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    // Moved in by half a pixel so that the 1 px outline falls on whole pixels and is not cut off
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, withAlpha(s.surfaceContainerHighest, 0.6));
    if (!m_picture.isNull()) {
        // The rounded clip holds for the picture only. It is undone before the outline is drawn,
        // which would otherwise lose its outer half.
        p.save();
        p.setClipPath(path);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, m_picture);
        p.restore();
    } else if (!m_pending) {
        MaterialIcons::paint(&p, QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)),
                             QStringLiteral("insert_drive_file_outlined"), s.onSurfaceVariant);
    }
    p.setPen(QPen(withAlpha(s.outlineVariant, 0.8), 1));
    p.drawPath(path);
}

void AdjuntoThumbnail::mousePressEvent(QMouseEvent *event)
{
    // An ignored press travels on to the card behind. That is how a click on the thumbnail opens
    // the document where the whole card is clickable; when the thumbnail is clickable itself, it
    // keeps the press.
    if (m_clickable && event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void AdjuntoThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_clickable) {
        event->ignore();
        return;
    }
    // The pointer must still be inside when the button is released, so the user can drag off the
    // thumbnail to change their mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void AdjuntoThumbnail::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- drag handle ----

AdjuntoDragHandle::AdjuntoDragHandle(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("adjuntoDragHandle"));
    setFixedSize(24, 24);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Arrastra para ordenar"));
    followKorvanTheme(this, [this] {
        setPixmap(MaterialIcons::pixmap(QStringLiteral("drag_handle"), 24, KorvanTheme::of(this).scheme.onSurfaceVariant,
                                        devicePixelRatioF()));
    });
}

void AdjuntoDragHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set on a left press and read by the move and release handlers, so movement without a started
    // drag emits nothing. The positions sent are global, since the receiver measures in another
    // widget's coordinates.
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    emit dragStarted(event->globalPosition().toPoint());
}

void AdjuntoDragHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        emit dragMoved(event->globalPosition().toPoint());
}

void AdjuntoDragHandle::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go of another button during a drag does not end it; only the left button does.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    emit dragEnded(event->globalPosition().toPoint());
}

// ---- row ----

AdjuntoTile::AdjuntoTile(ServiciosController &servicios, qint64 idServicio, const ServicioAdjunto &adjunto,
                         Variante variante, QWidget *parent)
    : QFrame(parent)
    , m_adjunto(adjunto)
    , m_variante(variante)
{
    // The name doubles as the selector in applyTheme(), so it has to stay a valid style sheet id.
    // It is built from the link id, not the file id.
    setObjectName(QStringLiteral("adj_") + QString::number(adjunto.idVinculo));
    setAttribute(Qt::WA_StyledBackground);
    const bool operador = variante == Variante::operador;
    if (!operador)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    // Only reorderable cards get a handle, and later a delete button. In the other variants both
    // are left out, which the code that uses them has to allow for.
    if (variante == Variante::reordenable) {
        m_handle = new AdjuntoDragHandle(this);
        row->addWidget(m_handle, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    m_thumbnail = new AdjuntoThumbnail(servicios, idServicio, adjunto.idArchivo, adjunto.mimeType, this);
    m_thumbnail->setObjectName(QStringLiteral("thumb_%1_%2_%3")
                                   .arg(idServicio)
                                   .arg(adjunto.idVinculo)
                                   .arg(adjunto.idArchivo));
    // Operators get a clickable thumbnail, while the card itself does not react. In the other
    // variants the thumbnail lets clicks through to the card, so one click gives one open request.
    if (operador) {
        m_thumbnail->setToolTip(QStringLiteral("Abrir"));
        m_thumbnail->setClickable(true);
        connect(m_thumbnail, &AdjuntoThumbnail::clicked, this, &AdjuntoTile::openRequested);
    }
    row->addWidget(m_thumbnail, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    m_tipo = new ElidedTextLabel(servicio_adjuntos::tipoDocLabel(adjunto.tipoDoc),
                                 [](const QWidget *w) { return KorvanTheme::cardTitleStyle(w); }, this);
    m_tipo->setObjectName(QStringLiteral("adjuntoTipo"));
    texts->addWidget(m_tipo);
    // Operator cards show the type alone. The name, the size and the hint to tap are created only
    // for the other variants, and the size only when it is known.
    if (!operador) {
        m_nombre = new ElidedTextLabel(servicio_adjuntos::nombreCorto(adjunto.nombreOriginal, adjunto.idArchivo),
                                       [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, this);
        m_nombre->setObjectName(QStringLiteral("adjuntoNombre"));
        m_nombre->setToolTip(adjunto.nombreOriginal.value_or(QString()));
        texts->addWidget(m_nombre);
        if (adjunto.sizeBytes) {
            m_tamano = new QLabel(servicio_adjuntos::tamanoKb(*adjunto.sizeBytes), this);
            m_tamano->setObjectName(QStringLiteral("adjuntoTamano"));
            texts->addWidget(m_tamano);
        }
        m_hint = new QWidget(this);
        auto *hint = new QHBoxLayout(m_hint);
        hint->setContentsMargins(0, 2, 0, 0);
        hint->setSpacing(4);
        m_hintIcon = new QLabel(m_hint);
        m_hintIcon->setFixedSize(14, 14);
        m_hintText = new QLabel(QStringLiteral("Toca para abrir"), m_hint);
        hint->addWidget(m_hintIcon);
        hint->addWidget(m_hintText);
        hint->addStretch(1);
        texts->addWidget(m_hint);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);

    if (variante == Variante::reordenable) {
        m_delete = new QToolButton(this);
        m_delete->setObjectName(QStringLiteral("adjuntoEliminar"));
        m_delete->setToolTip(QStringLiteral("Eliminar"));
        m_delete->setAccessibleName(QStringLiteral("Eliminar"));
        m_delete->setAutoRaise(true);
        m_delete->setIconSize(QSize(22, 22));
        m_delete->setMinimumSize(40, 40);
        connect(m_delete, &QToolButton::clicked, this, &AdjuntoTile::deleteRequested);
        row->addSpacing(8);
        row->addWidget(m_delete, 0, Qt::AlignVCenter);
    }
    followKorvanTheme(this, [this] { applyTheme(); });
}

void AdjuntoTile::applyTheme()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    const QColor border = m_dragged ? s.primary : withAlpha(s.outlineVariant, 0.6);
    // The rule names this card by its id. A plain QFrame rule would also reach the labels inside
    // it, because QLabel derives from QFrame, and draw the border around each of them.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: 14px; }")
                      .arg(objectName(), cssColor(m_dragged ? withAlpha(s.primary, 0.08) : s.surfaceContainerLow),
                           QString::number(m_dragged ? 2 : 1), cssColor(border)));
    // This label, the hint and the delete button depend on the variant or the data, so each is
    // checked before it is styled.
    if (m_tamano)
        KorvanTheme::cardMetaStyle(this).applyTo(m_tamano);
    if (m_hintIcon) {
        const QColor accent = KorvanTheme::brandIconColor(this);
        m_hintIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("open_in_new"), 14, accent, devicePixelRatioF()));
        KorvanTheme::cardMetaStyle(this).withColor(accent).applyTo(m_hintText);
    }
    if (m_delete)
        m_delete->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), s.error));
}

void AdjuntoTile::setBusy(bool guardando)
{
    if (m_delete)
        m_delete->setEnabled(!guardando);
}

void AdjuntoTile::setDragged(bool dragged)
{
    // Leaves early when nothing changes, which saves building and parsing the style sheet again.
    if (m_dragged == dragged)
        return;
    m_dragged = dragged;
    applyTheme();
}

void AdjuntoTile::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from the widgets behind the card. Operator cards ignore it, as
    // they do nothing when clicked.
    if (m_variante != Variante::operador && event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void AdjuntoTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Drivers open a document from its thumbnail only.
    if (m_variante == Variante::operador || event->button() != Qt::LeftButton)
        return;
    if (rect().contains(event->position().toPoint()))
        emit openRequested();
}

// ---- tab ----

ServicioSheetAdjuntosTab::ServicioSheetAdjuntosTab(ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("servicioTabAdjuntosContent"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 8);
    outer->setSpacing(0);

    // Stands in for the whole body while the service has no id, since an attachment needs a saved
    // service to belong to. refresh() swaps the two.
    m_saveFirst = new QLabel(QStringLiteral("Guarda el servicio primero para adjuntar archivos."), this);
    m_saveFirst->setObjectName(QStringLiteral("adjuntosGuardaPrimero"));
    m_saveFirst->setAlignment(Qt::AlignCenter);
    m_saveFirst->setWordWrap(true);
    outer->addWidget(m_saveFirst, 1);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    outer->addWidget(m_body, 1);

    // Holds the four states of the list: loading, empty, failed and the cards. refresh() picks
    // one, so two of them are never visible together.
    m_upper = new QStackedWidget(m_body);
    m_spinnerPage = new QWidget(m_upper);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    m_spinner = new CircularProgressIndicator(32, 3.5, m_spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_upper->addWidget(m_spinnerPage);
    m_empty = new QLabel(m_upper);
    m_empty->setObjectName(QStringLiteral("adjuntosVacio"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_upper->addWidget(m_empty);
    m_errorPage = new QWidget(m_upper);
    m_errorPage->setObjectName(QStringLiteral("adjuntosError"));
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setSpacing(12);
    errorLayout->addStretch(1);
    m_errorText = new QLabel(QStringLiteral("No se pudieron cargar los adjuntos."), m_errorPage);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("Reintentar"), m_errorPage);
    m_retry->setObjectName(QStringLiteral("adjuntosReintentar"));
    setKorvanStyleVariant(m_retry, KorvanStyleVariant::outlinedButton);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(m_sheet.refrescarListaAdjuntosDesdeApi(), kAdjuntosTabTag); });
    m_upper->addWidget(m_errorPage);
    m_scroll = new QScrollArea(m_upper);
    m_scroll->setObjectName(QStringLiteral("adjuntosLista"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    // Each card keeps 6 px above and below.
    m_rows->setContentsMargins(0, 6, 4, 6);
    m_rows->setSpacing(12);
    // The stretch stays last and pushes the cards to the top. rebuildRows() inserts cards at their
    // own index, which is always ahead of it.
    m_rows->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    m_upper->addWidget(m_scroll);
    // The drop line is a child of the rows' host but not part of its layout, so moveDrag() can
    // place it freely and it scrolls along with the cards.
    m_indicator = new QWidget(m_rowsHost);
    m_indicator->setObjectName(QStringLiteral("adjuntosDropIndicator"));
    m_indicator->setAttribute(Qt::WA_StyledBackground);
    m_indicator->hide();
    body->addWidget(m_upper, 1);

    m_lower = new QWidget(m_body);
    auto *lower = new QHBoxLayout(m_lower);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(12);
    m_anadir = new QPushButton(QStringLiteral("Añadir archivos"), m_lower);
    m_anadir->setObjectName(QStringLiteral("adjuntosAnadir"));
    m_pesos = new QPushButton(QStringLiteral("Pesos y medidas"), m_lower);
    m_pesos->setObjectName(QStringLiteral("adjuntosPesosMedidas"));
    m_pesos->setToolTip(QStringLiteral("Pesos y medidas"));
    m_descargar = new QPushButton(QStringLiteral("Descargar todos en un PDF"), m_lower);
    m_descargar->setObjectName(QStringLiteral("adjuntosDescargarPdf"));
    const bool operador = m_sheet.modoOperador();
    for (QPushButton *b : {m_anadir, m_pesos, m_descargar}) {
        if (operador && b != m_descargar)
            applyUploaderCompactButtonStyle(b);
        else
            applyUploaderButtonStyle(b);
        b->setMinimumWidth(0);
        // With the horizontal hint ignored, the stretch factors 2, 1 and 1 alone share out the
        // width, and a long label cannot force the tab wider.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // One line, cut with an ellipsis on narrow windows.
        new ButtonLabelElider(b, b->text(), operador ? 36 : 56);
    }
    if (operador) {
        keepFixedHeight(m_anadir, 40);
        keepFixedHeight(m_pesos, 40);
    }
    lower->addWidget(m_anadir, 2);
    lower->addWidget(m_pesos, 1);
    lower->addWidget(m_descargar, 1);
    body->addWidget(m_lower);

    connect(m_anadir, &QPushButton::clicked, this,
            [this] { startDetached(adjuntosSubirDesdeBoton(&m_sheet), kAdjuntosTabTag); });
    connect(m_pesos, &QPushButton::clicked, this,
            [this] { startDetached(m_sheet.generarConstanciaPesosMedidas(), kAdjuntosTabTag); });
    connect(m_descargar, &QPushButton::clicked, this,
            [this] { startDetached(m_sheet.descargarTodosAdjuntosPdf(), kAdjuntosTabTag); });
    // This is the tab's link to the sheet's data: each rebuild signal leads to a full refresh().
    // The last call below fills the tab once at the start, without waiting for a signal.
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioSheetAdjuntosTab::refresh);
    followKorvanTheme(this, [this] { applyTheme(); });
    refresh();
}

// Colours and icons of the tab itself; the cards follow the theme on their own. It dereferences
// the widgets without checks, so it must not be registered before all of them exist.
void ServicioSheetAdjuntosTab::applyTheme()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    for (QLabel *label : {m_saveFirst, m_empty})
        t.text.bodyMedium.withColor(s.onSurfaceVariant).applyTo(label);
    t.text.bodyMedium.withColor(s.error).applyTo(m_errorText);
    m_retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), s.primary));
    m_spinner->setColor(s.primary);
    m_indicator->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(cssColor(s.primary)));
    const QColor accent = KorvanTheme::brandIconColor(this);
    m_anadir->setIcon(MaterialIcons::icon(QStringLiteral("add"), accent));
    m_pesos->setIcon(MaterialIcons::icon(QStringLiteral("balance_outlined"), accent));
    m_descargar->setIcon(MaterialIcons::icon(QStringLiteral("picture_as_pdf_outlined"), accent));
}

QList<AdjuntoTile *> ServicioSheetAdjuntosTab::tiles() const
{
    return m_order;
}

void ServicioSheetAdjuntosTab::onAdjuntosTabActivated()
{
    // The fetch is not waited for. The refresh() after it draws what the sheet holds at that
    // moment, and the next rebuild signal brings the result.
    startDetached(m_sheet.refrescarListaAdjuntosDesdeApi(), kAdjuntosTabTag);
    refresh();
}

// Redraws the tab from the sheet's current state and keeps no copy of it, so it can be called at
// any time and any number of times. Page first, then cards, then buttons.
void ServicioSheetAdjuntosTab::refresh()
{
    const ServicioSheet &s = m_sheet;
    if (!s.idServicio()) {
        m_saveFirst->show();
        m_body->hide();
        return;
    }
    m_saveFirst->hide();
    m_body->show();
    const bool operador = s.modoOperador();
    const QList<ServicioAdjunto> todos = s.adjuntos().value_or(QList<ServicioAdjunto>());
    const QList<ServicioAdjunto> visibles = servicio_adjuntos::visibles(todos, operador);
    const bool cerrado = s.servicio() && s.servicio()->cerradoOperativo();
    const bool guardando = s.form().guardando();

    // Loading and failure take the page only when there is nothing to list. With cards already
    // shown, a new fetch or a failed one leaves them in place. Loading is tested first, so a retry
    // replaces the error with the spinner.
    if (s.adjuntosCargando() && visibles.isEmpty()) {
        m_upper->setCurrentWidget(m_spinnerPage);
    } else if (s.adjuntosCargaFallida() && visibles.isEmpty()) {
        m_upper->setCurrentWidget(m_errorPage);
        m_retry->setEnabled(!guardando);
    } else if (visibles.isEmpty()) {
        m_empty->setText(cerrado ? QStringLiteral("Sin adjuntos.") : QStringLiteral("Sin adjuntos aún."));
        m_upper->setCurrentWidget(m_empty);
    } else {
        m_upper->setCurrentWidget(m_scroll);
    }
    rebuildRows();
    // Runs after the rows were rebuilt so that new cards get the state as well, not just the ones
    // that were kept.
    for (AdjuntoTile *tile : std::as_const(m_order))
        tile->setBusy(guardando);

    if (operador) {
        m_anadir->show();
        m_pesos->show();
        m_descargar->hide();
        m_anadir->setEnabled(!guardando);
        // Operators cannot ask for a second certificate. The unfiltered list is searched, so the
        // answer does not depend on what operators are allowed to see.
        m_pesos->setEnabled(!guardando && !tieneConstanciaPesosMedidas(todos));
        // The operator branch comes before the closed one, so operators keep their two buttons
        // even on a closed service.
        m_lower->show();
    } else if (cerrado) {
        m_anadir->hide();
        m_pesos->hide();
        // A closed service offers nothing but the merged download, and with no attachments to
        // merge the whole button row goes away.
        m_descargar->setVisible(!visibles.isEmpty());
        m_descargar->setEnabled(!guardando);
        m_lower->setVisible(!visibles.isEmpty());
    } else {
        m_anadir->show();
        m_pesos->show();
        m_descargar->hide();
        m_anadir->setEnabled(!guardando);
        m_pesos->setEnabled(!guardando);
        m_lower->show();
    }
}

// Brings the cards in line with the sheet's list while keeping as many as possible, because a new
// card loads its thumbnail again. It matches old cards, makes the missing ones, removes the
// leftovers and puts the rest in order.
void ServicioSheetAdjuntosTab::rebuildRows()
{
    const ServicioSheet &s = m_sheet;
    const bool operador = s.modoOperador();
    const bool cerrado = s.servicio() && s.servicio()->cerradoOperativo();
    // Drivers' rows are never ordered nor deleted, closed or not.
    const AdjuntoTile::Variante variante = operador ? AdjuntoTile::Variante::operador
                                           : cerrado ? AdjuntoTile::Variante::soloLectura
                                                     : AdjuntoTile::Variante::reordenable;
    const QList<ServicioAdjunto> visibles =
        servicio_adjuntos::visibles(s.adjuntos().value_or(QList<ServicioAdjunto>()), operador);
    const qint64 idServicio = s.idServicio().value_or(0);

    // Rows that did not change stay, with their thumbnails.
    QList<AdjuntoTile *> old = m_order;
    QList<AdjuntoTile *> order;
    for (const ServicioAdjunto &a : visibles) {
        AdjuntoTile *reused = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i) {
            // A card is kept only if its attachment is equal and its variant is the same. The
            // variant is fixed in the constructor, so closing a service replaces all its cards.
            if (old[i]->adjunto() == a && old[i]->variante() == variante) {
                // Taken out of the old list, so two equal attachments cannot share one card; what
                // remains in that list afterwards is exactly what has to go.
                reused = old.takeAt(i);
                break;
            }
        }
        if (!reused) {
            reused = new AdjuntoTile(m_sheet.servicios(), idServicio, a, variante, m_rowsHost);
            AdjuntoTile *tile = reused;
            // The attachment is read from the card when the signal fires, and each connection is
            // made once, when the card is created. Reused cards must not be connected again, or a
            // click would open twice.
            connect(tile, &AdjuntoTile::openRequested, this,
                    [this, tile] { startDetached(m_sheet.abrirAdjuntoPreview(tile->adjunto()), kAdjuntosTabTag); });
            connect(tile, &AdjuntoTile::deleteRequested, this,
                    [this, tile] { startDetached(m_sheet.eliminarAdjunto(tile->adjunto()), kAdjuntosTabTag); });
            if (AdjuntoDragHandle *handle = tile->handle()) {
                connect(handle, &AdjuntoDragHandle::dragStarted, this, [this, tile](QPoint) { beginDrag(tile); });
                connect(handle, &AdjuntoDragHandle::dragMoved, this, &ServicioSheetAdjuntosTab::moveDrag);
                connect(handle, &AdjuntoDragHandle::dragEnded, this, &ServicioSheetAdjuntosTab::endDrag);
            }
        }
        order.append(reused);
    }
    // Same cards in the same order: the layout is left alone, so refreshing during a save or a
    // fetch does not make the list flicker.
    if (order == m_order && old.isEmpty())
        return;
    for (AdjuntoTile *gone : std::as_const(old)) {
        m_rows->removeWidget(gone);
        gone->hide();
        // The row may be the sender of the click that led here.
        gone->deleteLater();
    }
    // removeWidget() only takes a card out of the layout; it neither hides nor deletes it. Taking
    // all out first makes the insert positions below plain indexes, whatever the order was before.
    for (AdjuntoTile *tile : std::as_const(order))
        m_rows->removeWidget(tile);
    for (qsizetype i = 0; i < order.size(); ++i) {
        m_rows->insertWidget(int(i), order[i]);
        order[i]->show();
    }
    m_order = order;
}

void ServicioSheetAdjuntosTab::beginDrag(AdjuntoTile *tile)
{
    // Marks the row being dragged until the handle reports the end. Moves are ignored while it is
    // unset, or once the row has been deleted.
    m_dragTile = tile;
    tile->setDragged(true);
}

int ServicioSheetAdjuntosTab::dropIndexAt(QPoint global) const
{
    const int from = int(m_order.indexOf(m_dragTile.data()));
    const int y = m_rowsHost->mapFromGlobal(global).y();
    int gap = 0;
    for (AdjuntoTile *tile : m_order)
        if (tile->geometry().center().y() < y)
            ++gap;
    const int final = gap > from ? gap - 1 : gap;
    return std::clamp(final, 0, std::max(0, int(m_order.size()) - 1));
}

void ServicioSheetAdjuntosTab::moveDrag(QPoint global)
{
    if (!m_dragTile || m_order.isEmpty())
        return;
    const int y = m_rowsHost->mapFromGlobal(global).y();
    // Counts the cards whose middle lies above the pointer, which is the gap the line belongs in:
    // 0 is before the first card, and the number of cards is after the last.
    int gap = 0;
    for (AdjuntoTile *tile : std::as_const(m_order))
        if (tile->geometry().center().y() < y)
            ++gap;
    // The line sits in the middle of the 12 px between cards. If one card ends at 105 and the next
    // starts at 118, it is drawn from 111 to 113. Ahead of the first card, whose top is 6, the sum
    // is -1 and is raised to 0 below.
    const int at = gap < m_order.size() ? m_order[gap]->geometry().top() - 7 : m_order.last()->geometry().bottom() + 5;
    const QRect first = m_order.first()->geometry();
    m_indicator->setGeometry(first.left(), std::max(0, at), first.width(), 3);
    m_indicator->show();
    // Cards added later are stacked above the line, so it is brought to the front each time it is
    // shown.
    m_indicator->raise();
    // Scrolls the list when the line comes within 40 px of the visible edge, so a card can be
    // dragged to places outside the view.
    m_scroll->ensureVisible(0, std::max(0, at), 0, 40);
}

void ServicioSheetAdjuntosTab::endDrag(QPoint global)
{
    // Hidden before the check below, so the line does not remain on screen when the dragged row
    // was deleted in the meantime.
    m_indicator->hide();
    if (!m_dragTile)
        return;
    AdjuntoTile *tile = m_dragTile;
    m_dragTile = nullptr;
    tile->setDragged(false);
    const int from = int(m_order.indexOf(tile));
    const int to = dropIndexAt(global);
    if (from >= 0 && to != from)
        startDetached(m_sheet.reordenarAdjunto(from, to), kAdjuntosTabTag);
}

// ---- refetch on activation ----

AdjuntosTabRefetchListener::AdjuntosTabRefetchListener(int tabIndex, ServicioSheetAdjuntosTab *child, QWidget *parent)
    : QWidget(parent)
    , m_tabIndex(tabIndex)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    // A parent given to the constructor is set by the QWidget base, before this class's event()
    // can be reached, so the change has to be picked up here by hand.
    if (auto *stack = qobject_cast<QStackedWidget *>(parentWidget()))
        attach(stack);
}

bool AdjuntosTabRefetchListener::event(QEvent *event)
{
    // Covers the other way in, a listener built without a stack and added later. Leaving a stack
    // gives a null here, and attach() then drops the old connection.
    if (event->type() == QEvent::ParentChange)
        attach(qobject_cast<QStackedWidget *>(parentWidget()));
    return QWidget::event(event);
}

void AdjuntosTabRefetchListener::attach(QStackedWidget *stack)
{
    // Being added to the stack that was already the parent must not connect twice or reset what
    // was seen last.
    if (stack == m_stack)
        return;
    disconnect(m_connection);
    m_stack = stack;
    if (!stack)
        return;
    const int current = stack->currentIndex();
    // When the stack already stands on this tab, -1 is stored to mean not activated yet. Storing
    // the index itself would make the scheduled activation believe it had run.
    m_lastSeen = current == m_tabIndex ? -1 : current;
    m_connection = connect(stack, &QStackedWidget::currentChanged, this,
                           &AdjuntosTabRefetchListener::maybeActivateAdjuntosTab);
    scheduleLazyMountActivationIfNeeded();
}

void AdjuntosTabRefetchListener::scheduleLazyMountActivationIfNeeded()
{
    // Needed because no currentChanged signal comes for a page that is already current when the
    // listener attaches. The flag is never cleared, so this start is scheduled at most once per
    // listener.
    if (!m_stack || m_stack->currentIndex() != m_tabIndex || m_lazyScheduled)
        return;
    m_lazyScheduled = true;
    // Waits for the event loop, because on attaching the page may have the stack as its parent
    // without being listed in it yet. If a signal activated the tab in between, m_lastSeen shows
    // it and nothing is fetched twice.
    QTimer::singleShot(0, this, [this] {
        if (m_lastSeen == m_tabIndex || !m_stack || m_stack->indexOf(this) < 0)
            return;
        m_lastSeen = m_tabIndex;
        onAdjuntosTabActivated();
    });
}

void AdjuntosTabRefetchListener::maybeActivateAdjuntosTab(int current)
{
    // A page taken out of the stack (the tab set made anew) waits for its deletion.
    if (!m_stack || m_stack->indexOf(this) < 0)
        return;
    // Only arriving from another tab counts. With this tab at index 2, going 0 to 2 activates it,
    // 2 to 1 just stores 1, and coming back to 2 activates it again.
    if (current != m_tabIndex || m_lastSeen == m_tabIndex) {
        m_lastSeen = current;
        return;
    }
    // Stored before the call, so a repeated signal for the same index finds the tab already seen.
    m_lastSeen = m_tabIndex;
    onAdjuntosTabActivated();
}

void AdjuntosTabRefetchListener::onAdjuntosTabActivated()
{
    ++m_activations;
    m_child->onAdjuntosTabActivated();
}
