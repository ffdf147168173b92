/*
 * Fetches, previews and saves the PDF and XML files of vouchers, and builds the tiles, table cells
 * and status chips that offer them. Bytes come from a loader passed in by the caller; both the
 * direct download and the preview's button end in guardarComprobanteEnDisco, which asks for a path
 * and writes. The flows are coroutines, so they take an AliveGuard on their widget first and test
 * it after waiting, before touching that widget again. The widgets paint from values fixed at
 * construction and report clicks through callbacks. The thumbnail load keeps its state in
 * FacturacionPdfMiniatura, whose generation number tells a current load from a stale one.
 */
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/save_file.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/domain/comprobante_archivos.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_list_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

using korvan_color::withAlpha;

namespace {

// A free coroutine with parameters by value: they are copied into its frame, so the save keeps its
// own bytes and name even if the button and its click lambda are destroyed meanwhile.
QCoro::Task<void> guardarDesdePreview(QPointer<ModalPanelRoute> dialogo, QByteArray bytes, QString nombre)
{
    if (dialogo)
        co_await guardarComprobanteEnDisco(dialogo, std::move(bytes), std::move(nombre), QStringLiteral("pdf"));
}

// These three colours are fixed and stay the same in light and dark themes, unlike the scheme
// colours used beside them.
constexpr QColor kArchivoVerde = QColor(0x22, 0xC5, 0x5E);
constexpr QColor kArchivoCeleste = QColor(0x0E, 0xA5, 0xE9);
constexpr QColor kArchivoGris = QColor(0x94, 0xA3, 0xB8);

// Whatever esFormatoXml does not accept becomes "pdf", so callers get one of two extensions and
// can compare against "xml" alone.
QString extensionArchivo(const QString &formato)
{
    return esFormatoXml(formato) ? QStringLiteral("xml") : QStringLiteral("pdf");
}

CircularProgressIndicator *spinnerArchivo(QWidget *parent, int diametro)
{
    auto *s = new CircularProgressIndicator(diametro, 2, parent);
    s->setFixedSize(diametro, diametro);
    s->setColor(KorvanTheme::of(parent).scheme.primary);
    return s;
}

} // namespace

// ---- flows

QCoro::Task<bool> guardarComprobanteEnDisco(QWidget *context, QByteArray bytes, QString nombre, QString formato)
{
    // Taken before the first co_await, because context can be destroyed while the save dialog is
    // open or the file is being written.
    const AliveGuard alive(context);
    const QString ext = extensionArchivo(formato);
    if (bytes.isEmpty()) {
        // An empty answer is a failed download, never an empty file on disk.
        MirethFeedback::error(QStringLiteral("No se pudo descargar el ") + ext.toUpper() + QStringLiteral(": archivo vacío."));
        co_return false;
    }
    // The extension is added only when missing: "F001-7" becomes "F001-7.pdf", while "F001-7.pdf"
    // stays as it is.
    const QString sugerido = nombre.endsWith(QLatin1Char('.') + ext) ? nombre : nombre + QLatin1Char('.') + ext;
    const QString titulo = ext == QLatin1String("xml") ? QStringLiteral("Guardar XML del comprobante")
                                                       : QStringLiteral("Guardar PDF del comprobante");
    QStringList extensiones;
    extensiones.append(ext);
    const std::optional<QString> ruta = co_await pickSaveFilePath(context, titulo, sugerido, extensiones);
    if (!alive)
        co_return false;
    // No path and an empty path are both treated as a cancelled choice: the user gets a warning
    // rather than an error, and nothing is written.
    if (!ruta || ruta->isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No se eligió ubicación para guardar"));
        co_return false;
    }
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return QStringLiteral("Error al guardar: ") + textoFalloFacturacion(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const QString elegida = *ruta;
    // The lambda holds copies of the bytes and both names, and work itself is a local of this
    // coroutine, so all of it lasts until the co_await below has finished.
    std::function<QCoro::Task<std::optional<QString>>()> work = [bytes, sugerido, elegida] {
        return persistSaveFileBytes(bytes, sugerido, elegida);
    };
    const OperationOutcome<std::optional<QString>> escrito =
        co_await runOperation<std::optional<QString>>(alive, options, work);
    // Three levels are tested in order: the operation completed, it carries a result, and that
    // result holds a path. The double dereference in the success message relies on all three.
    if (!escrito.done() || !escrito.value || !*escrito.value)
        co_return false;
    MirethFeedback::success(QStringLiteral("Archivo guardado: ") + **escrito.value);
    co_return true;
}

// Loads the bytes first and asks for a location afterwards, so a failed download never opens the
// save dialog. An empty download is passed on as it is, since guardarComprobanteEnDisco rejects it
// before asking for a path.
QCoro::Task<void> descargarComprobanteSunatEnDisco(QWidget *context, QString formato, QString baseNombre,
                                                   FacturacionArchivoLoader loader, std::optional<QString> numero,
                                                   std::optional<QString> serie)
{
    const AliveGuard alive(context);
    const QString mayus = extensionArchivo(formato).toUpper();
    OperationOptions options;
    // mayus is captured by value, so the wording does not depend on this function's locals when a
    // failure is turned into text.
    options.words = [mayus](const std::exception_ptr &e) {
        return QStringLiteral("No se pudo descargar el ") + mayus + QStringLiteral(": ") + textoFalloFacturacion(e);
    };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    std::function<QCoro::Task<QByteArray>()> work = loader;
    const OperationOutcome<QByteArray> cargado = co_await runOperation<QByteArray>(alive, options, work);
    if (!cargado.done() || !alive)
        co_return;
    const QString nombre = nombreArchivoComprobante(formato, numero, baseNombre, serie);
    co_await guardarComprobanteEnDisco(context, *cargado.value, nombre, formato);
}

// Bytes that are already loaded skip the loader and the "Documento listo" notice; otherwise the
// PDF is downloaded first. Both routes then meet at the same empty check and open the same dialog,
// whose button saves the bytes on display without a second download.
QCoro::Task<void> abrirPreviewPdfComprobanteSunat(QWidget *context, QString baseNombre, FacturacionArchivoLoader loader,
                                                  QString titulo, std::optional<QByteArray> bytesPrecargados,
                                                  std::optional<QString> numero, std::optional<QString> serie)
{
    const AliveGuard alive(context);
    QByteArray bytes;
    if (bytesPrecargados) {
        bytes = *bytesPrecargados;
    } else {
        OperationOptions options;
        options.words = [](const std::exception_ptr &e) {
            return QStringLiteral("No se pudo abrir el PDF: ") + textoFalloFacturacion(e);
        };
        options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
        std::function<QCoro::Task<QByteArray>()> work = loader;
        const OperationOutcome<QByteArray> cargado = co_await runOperation<QByteArray>(alive, options, work);
        if (!cargado.done() || !alive)
            co_return;
        bytes = *cargado.value;
    }
    if (!alive)
        co_return;
    // This also covers preloaded bytes, which have not passed through any earlier check.
    if (bytes.isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudo cargar el PDF"));
        co_return;
    }
    if (!bytesPrecargados)
        MirethFeedback::info(QStringLiteral("Documento listo"));
    // The name serves twice: as the suggested file name when saving, and as the dialog title when
    // titulo is blank.
    QString nombre = nombreArchivoComprobante(QStringLiteral("pdf"), numero, baseNombre, serie);
    if (!nombre.toLower().endsWith(QLatin1String(".pdf")))
        nombre += QStringLiteral(".pdf");

    // The theme is read from context only here, after the last alive test, because context may
    // have gone during the download.
    const KorvanThemeData t = KorvanTheme::of(context);
    auto *descargar = new QPushButton(MaterialIcons::icon(QStringLiteral("download_rounded"), t.scheme.onSecondaryContainer),
                                      QStringLiteral("Descargar"));
    descargar->setObjectName(QStringLiteral("comprobantePreviewDescargar"));
    descargar->setIconSize(QSize(18, 18));
    setKorvanStyleVariant(descargar, KorvanStyleVariant::filledButton);
    PdfPreviewConfig config;
    config.bytes = bytes;
    config.renderPages = true;
    config.sizeFactor = 1;
    config.title = titulo.trimmed().isEmpty() ? nombre : titulo.trimmed();
    config.footerActions = {descargar};
    ModalPanelRoute *route = PdfPreviewDialog::open(context, std::move(config));
    route->setObjectName(QStringLiteral("comprobantePreviewRoute"));
    // A QPointer turns null when the route is destroyed, which guardarDesdePreview tests before it
    // uses the dialog as the parent of the save.
    const QPointer<ModalPanelRoute> dialogo(route);
    // With route as the connection's context object, the connection ends when the dialog is
    // destroyed. Capturing bytes is cheap, as QByteArray shares its data between copies.
    QObject::connect(descargar, &QPushButton::clicked, route, [dialogo, bytes, nombre] {
        // The dialog stays open while saving.
        startDetached(guardarDesdePreview(dialogo, bytes, nombre), QStringLiteral("[Facturacion] guardar PDF"));
    });
    co_await awaitDialogFinished(route);
}

// ---- avatar and cells

QWidget *facturacionComprobantePdfLeadingAvatar(QWidget *parent, bool pdfDisponible, bool busy,
                                                std::function<void()> onAbrir, const QString &icono)
{
    // Busy is tested before availability, so a row that is loading shows the spinner even when
    // pdfDisponible is false. The fixed 40 by 40 box centres a spinner of 22.
    if (busy) {
        auto *box = new QWidget(parent);
        box->setFixedSize(40, 40);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(spinnerArchivo(box, 22), 0, Qt::AlignCenter);
        return box;
    }
    // Without a PDF the avatar is built without onAbrir, the green colour or the tooltip, so the
    // callback is dropped here.
    if (!pdfDisponible)
        return KorvanListViews::moduleLeadingAvatar(parent, icono);
    return KorvanListViews::moduleLeadingAvatar(parent, icono, std::move(onAbrir), kArchivoVerde,
                                                facturacionArchivoTooltipDisponible(QStringLiteral("pdf")));
}

// The spinner needs both flags: a cell that is busy but not available still shows its greyed icon
// and the "not available" tooltip. Availability and busy state are read once here for the spinner,
// tooltip and cursor, so a changed state calls for a new cell.
FacturacionArchivoTablaCelda::FacturacionArchivoTablaCelda(const QString &formato, bool disponible, bool busy,
                                                           std::function<void()> onAbrir, QWidget *parent)
    : QWidget(parent)
    , m_formato(formato)
    , m_disponible(disponible)
    , m_busy(busy)
    , m_onAbrir(std::move(onAbrir))
{
    if (m_disponible && m_busy) {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        m_spinner = spinnerArchivo(this, 22);
        l->addWidget(m_spinner, 0, Qt::AlignCenter);
    } else {
        setToolTip(m_disponible ? facturacionArchivoTooltipDisponible(m_formato)
                                : facturacionArchivoTooltipNoDisponible(m_formato));
    }
    if (tappable())
        setCursor(Qt::PointingHandCursor);
    // A repaint is enough on a theme change, because paintEvent reads the scheme colour each time.
    followKorvanTheme(this, [this] { update(); });
}

void FacturacionArchivoTablaCelda::paintEvent(QPaintEvent *)
{
    // The spinner is a child widget that draws itself, so painting the icon as well would leave it
    // showing behind.
    if (m_spinner)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color =
        m_disponible ? kArchivoVerde : withAlpha(KorvanTheme::of(this).scheme.onSurfaceVariant, 0.72);
    // Half of 24 is taken off the centre on each axis: in a cell of 40 by 40 the icon runs from 8
    // to 32.
    const QRectF icono(QPointF(width() / 2.0 - 12, height() / 2.0 - 12), QSizeF(24, 24));
    MaterialIcons::paint(&p, icono, facturacionArchivoIcono(m_formato), color);
}

void FacturacionArchivoTablaCelda::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed, even if the pointer has left it. The
    // rect test lets the user cancel a click by dragging away before letting go.
    if (tappable() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The callback is copied before it is called because it may destroy this cell, and
        // m_onAbrir with it. The return afterwards touches no member for the same reason.
        const std::function<void()> abrir = m_onAbrir;
        abrir();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- thumbnail tile

FacturacionComprobanteArchivoMiniatura::FacturacionComprobanteArchivoMiniatura(Campos campos, QWidget *parent)
    : QWidget(parent)
    , m_campos(std::move(campos))
{
    // setParent gives the tile ownership of the label. Its geometry is the tile less 1 px on each
    // side, which leaves the painted outline visible: a tile at (0, 22) of 100 by 200 puts the
    // label at (1, 23) with 98 by 198.
    if (m_campos.miniatura) {
        m_campos.miniatura->setParent(this);
        m_campos.miniatura->setGeometry(tile().toAlignedRect().adjusted(1, 1, -1, -1));
        m_campos.miniatura->setVisible(m_campos.disponible);
        // Clicks on the label pass through to the tile, whose mouseReleaseEvent handles them.
        m_campos.miniatura->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Created after the thumbnail, so it is stacked above it. Subtracting 9, half its diameter of
    // 18, centres it on the tile rather than on the whole widget, which may include the caption.
    if (m_campos.disponible && m_campos.busy) {
        m_spinner = spinnerArchivo(this, 18);
        const QRectF r = tile();
        m_spinner->move(int(r.center().x() - 9), int(r.center().y() - 9));
    }
    setFixedSize(sizeHint());
    followKorvanTheme(this, [this] { update(); });
}

// Gives the box below the caption, shared by layout, painting and hit testing so that they agree.
// aspecto is width over height and must not be zero: ancho 90 with aspecto 0.75 gives a height of
// 120. A caption reserves 22 px above it, 16 for the text and 6 of gap; a blank one reserves none.
QRectF FacturacionComprobanteArchivoMiniatura::tile() const
{
    const double top = m_campos.caption.trimmed().isEmpty() ? 0 : 22;
    return {0, top, m_campos.ancho, m_campos.ancho / m_campos.aspecto};
}

// An available file has no text. A missing one reads "Adjuntar" only if there is a callback to
// attach it, and "N/D" otherwise.
QString FacturacionComprobanteArchivoMiniatura::textoTile() const
{
    if (m_campos.disponible)
        return {};
    return m_campos.onAdjuntar ? QStringLiteral("Adjuntar") : QStringLiteral("N/D");
}

// Rounded up so that a fractional height is not clipped: a bottom edge at 149.3 asks for 150.
QSize FacturacionComprobanteArchivoMiniatura::sizeHint() const
{
    const QRectF r = tile();
    return {int(std::ceil(r.width())), int(std::ceil(r.bottom()))};
}

void FacturacionComprobanteArchivoMiniatura::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(this);
    if (!m_campos.caption.trimmed().isEmpty()) {
        QFont f = t.text.labelMedium.font(this);
        f.setBold(true);
        p.setFont(f);
        p.setPen(t.scheme.onSurface);
        p.drawText(QRectF(0, 0, width(), 16), Qt::AlignLeft | Qt::AlignVCenter, m_campos.caption);
    }
    // A 1 px pen is centred on its path, so moving in by half a pixel keeps the whole outline
    // inside the tile.
    const QRectF r = tile().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    p.fillPath(path, t.scheme.surfaceContainerHighest);
    const double fuerza = m_campos.disponible ? (t.dark ? 0.48 : 0.55) : (t.dark ? 0.28 : 0.32);
    p.setPen(QPen(withAlpha(t.scheme.outlineVariant, fuerza), 1));
    p.drawPath(path);
    QFont chico = font();
    chico.setPixelSize(9);
    const QPointF c = r.center();
    // The icon is only the fallback for an available file without a thumbnail. While busy, the
    // veil takes the place of any message.
    if (m_campos.disponible) {
        if (!m_campos.miniatura)
            MaterialIcons::paint(&p, QRectF(c.x() - 18, c.y() - 18, 36, 36), m_campos.icono, kArchivoVerde);
        if (m_campos.busy) {
            p.fillPath(path, withAlpha(t.scheme.onSurface, t.dark ? 0.22 : 0.08));
        } else if (m_campos.mensaje && !m_campos.mensaje->isEmpty()) {
            p.setFont(chico);
            p.setPen(t.scheme.error);
            const QRectF caja = r.adjusted(6, 6, -6, -6);
            const QFontMetricsF fm(chico);
            // Eliding to three times the box width holds the wrapped message to about three lines.
            // With ancho 92 the tile is 91 wide after the half-pixel inset, the box 79, and the
            // text is cut at 237.
            const QString texto = fm.elidedText(*m_campos.mensaje, Qt::ElideRight, caja.width() * 3);
            p.drawText(caja, Qt::AlignCenter | Qt::TextWordWrap, texto);
        }
        return;
    }
    // The presence of the attach callback alone decides the icon, the colours and the bold text of
    // a missing file.
    const bool adjuntar = bool(m_campos.onAdjuntar);
    const QString icono = adjuntar ? QStringLiteral("upload_file_outlined") : m_campos.icono;
    const QColor colorIcono = adjuntar ? withAlpha(t.scheme.primary, 0.85) : withAlpha(t.scheme.onSurfaceVariant, 0.45);
    MaterialIcons::paint(&p, QRectF(c.x() - 10, c.y() - 18, 20, 20), icono, colorIcono);
    chico.setBold(adjuntar);
    p.setFont(chico);
    p.setPen(adjuntar ? t.scheme.primary : withAlpha(t.scheme.onSurfaceVariant, 0.72));
    p.drawText(QRectF(r.left(), c.y() + 4, r.width(), 14), Qt::AlignHCenter | Qt::AlignTop, textoTile());
}

void FacturacionComprobanteArchivoMiniatura::mouseReleaseEvent(QMouseEvent *event)
{
    // The test uses tile() and not the whole widget, so a click on the caption does nothing. A
    // busy tile ignores clicks in both states, which prevents a second open or attach while one is
    // running.
    if (event->button() != Qt::LeftButton || !tile().contains(event->position()) || m_campos.busy) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Availability picks the action: open if the file is there, attach if not. It is copied
    // because the call may rebuild the row and destroy this tile; an empty callback is skipped.
    const std::function<void()> accion = m_campos.disponible ? m_campos.onAbrir : m_campos.onAdjuntar;
    if (accion)
        accion();
}

// ---- file chips

FacturacionArchivosTiles colocarFacturacionArchivosTiles(QHBoxLayout *row, QWidget *owner,
                                                         FacturacionComprobanteArchivoMiniatura::Campos pdf,
                                                         FacturacionComprobanteArchivoMiniatura::Campos xml,
                                                         const QPixmap &primeraPagina, bool hayPdf)
{
    // takeAt hands over the layout item, which is deleted here, but not its widget. Widgets go
    // through deleteLater because the rebuild may be running inside the click handler of one of
    // these tiles.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The captions and icons are set here and replace whatever the caller put in those fields.
    pdf.caption = QStringLiteral("PDF");
    pdf.icono = QStringLiteral("picture_as_pdf");
    // The rendered first page wins. Failing that, hayPdf gives a large icon in the theme's error
    // colour; with neither, pdf.miniatura keeps the caller's value. The labels have no parent yet:
    // the tile's constructor adopts them.
    if (!primeraPagina.isNull()) {
        auto *thumb = new QLabel;
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setPixmap(primeraPagina);
        pdf.miniatura = thumb;
    } else if (hayPdf) {
        auto *icon = new QLabel;
        icon->setAlignment(Qt::AlignCenter);
        QColor c = KorvanTheme::of(owner).scheme.error;
        c.setAlphaF(0.85);
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("picture_as_pdf"), 36, c, owner->devicePixelRatioF()));
        pdf.miniatura = icon;
    }
    xml.caption = QStringLiteral("XML");
    xml.icono = QStringLiteral("code");
    FacturacionArchivosTiles tiles;
    tiles.pdf = new FacturacionComprobanteArchivoMiniatura(std::move(pdf), owner);
    tiles.xml = new FacturacionComprobanteArchivoMiniatura(std::move(xml), owner);
    // Equal stretches at both ends keep the pair centred in the row.
    row->addStretch(1);
    row->addWidget(tiles.pdf);
    row->addWidget(tiles.xml);
    row->addStretch(1);
    return tiles;
}

// The order of the tests sets the precedence: a PDF that exists is shown as "Con PDF" even if
// pdfOmitido is also true. The four keys must match those read in chipDeDatos, since a misspelt
// one would yield an empty text or an invalid colour without an error.
QVariantMap facturacionPdfEstadoChipDatos(const QWidget *context, bool tienePdf, bool pdfOmitido)
{
    if (tienePdf)
        return {{QStringLiteral("label"), QStringLiteral("Con PDF")},
                {QStringLiteral("icon"), QStringLiteral("picture_as_pdf_rounded")},
                {QStringLiteral("color"), kArchivoCeleste},
                {QStringLiteral("tooltip"), QStringLiteral("Abrir comprobante (PDF)")}};
    if (pdfOmitido)
        return {{QStringLiteral("label"), QStringLiteral("PDF omitido")},
                {QStringLiteral("icon"), QStringLiteral("picture_as_pdf_outlined")},
                {QStringLiteral("color"), kArchivoGris},
                {QStringLiteral("tooltip"), QStringLiteral("Registro cerrado sin adjuntar PDF.")}};
    return {{QStringLiteral("label"), QStringLiteral("Sin PDF")},
            {QStringLiteral("icon"), QStringLiteral("picture_as_pdf_outlined")},
            {QStringLiteral("color"), KorvanTheme::statusPendingBase(context)},
            {QStringLiteral("tooltip"), QStringLiteral("PDF no disponible")}};
}

QVariantMap facturacionXmlEstadoChipDatos(const QWidget *context, bool tieneXml)
{
    if (tieneXml)
        return {{QStringLiteral("label"), QStringLiteral("Con XML")},
                {QStringLiteral("icon"), QStringLiteral("code_rounded")},
                {QStringLiteral("color"), kArchivoCeleste},
                {QStringLiteral("tooltip"), QStringLiteral("Descargar XML")}};
    return {{QStringLiteral("label"), QStringLiteral("Sin XML")},
            {QStringLiteral("icon"), QStringLiteral("code_outlined")},
            {QStringLiteral("color"), KorvanTheme::statusPendingBase(context)},
            {QStringLiteral("tooltip"), QStringLiteral("XML no generado (envío a SUNAT pendiente o fallido)")}};
}

namespace {

// A chip that is not interactive gets an empty callback as well as the flag, so the caller's
// action is not even stored in it.
FacturacionTablaAccionChip *chipDeDatos(QWidget *parent, const QVariantMap &d, std::function<void()> onAbrir,
                                        bool interactivo)
{
    return new FacturacionTablaAccionChip(d.value(QStringLiteral("label")).toString(),
                                          d.value(QStringLiteral("icon")).toString(),
                                          d.value(QStringLiteral("color")).value<QColor>(),
                                          interactivo ? std::move(onAbrir) : std::function<void()>(),
                                          d.value(QStringLiteral("tooltip")).toString(), interactivo, parent);
}

} // namespace

FacturacionTablaAccionChip *facturacionPdfEstadoChip(QWidget *parent, bool tienePdf, bool pdfOmitido,
                                                     std::function<void()> onAbrir)
{
    return chipDeDatos(parent, facturacionPdfEstadoChipDatos(parent, tienePdf, pdfOmitido), std::move(onAbrir),
                       tienePdf);
}

FacturacionTablaAccionChip *facturacionXmlEstadoChip(QWidget *parent, bool tieneXml, std::function<void()> onAbrir)
{
    return chipDeDatos(parent, facturacionXmlEstadoChipDatos(parent, tieneXml), std::move(onAbrir), tieneXml);
}

namespace {
// The writer and the reader of the chip list share this key, so the two cannot drift apart.
constexpr char kChipsRegistroPropiedad[] = "facturacionChipsRegistro";
} // namespace

// The chips follow a fixed order: record, PDF, XML, status, then the caller's extras. estadoSunat
// decides the status chip: with a value it shows that state, without one it shows whether the
// record is complete, judged from the PDF flags.
QWidget *facturacionRegistroExternoEstadoChips(QWidget *parent, FacturacionRegistroExternoEstadoChipsCampos campos)
{
    QList<QWidget *> chips;
    if (campos.onRegistro && campos.mostrarRegistro)
        chips << FacturacionRegistroExternoChip::crear(parent, RegistroComprobanteExternoEstado::completo,
                                                       campos.onRegistro, std::nullopt, 0);
    if (campos.mostrarPdf)
        chips << facturacionPdfEstadoChip(parent, campos.tienePdf, campos.pdfOmitido, campos.onPdf);
    if (campos.mostrarXml)
        chips << facturacionXmlEstadoChip(parent, campos.tieneXml, campos.onXml);
    if (!campos.estadoSunat)
        chips << facturacionRegistroCompletoEstadoChip(parent, campos.tienePdf, campos.pdfOmitido, campos.onRegistro);
    else
        chips << new FacturacionSunatEstadoActual(*campos.estadoSunat, true, true, false, parent);
    chips << campos.extras;
    // Null entries, which the caller's extras may contain, are removed before both the row and the
    // stored list are built.
    chips.removeAll(nullptr);
    ModuleHorizontalChipRow *row = KorvanPanels::moduleHorizontalChipRow(chips, parent);
    // This row keeps its chips 8 apart.
    if (QLayout *strip = row->widget() ? row->widget()->layout() : nullptr)
        strip->setSpacing(8);
    // The pointers are stored as QObject pointers in chip order, for
    // facturacionRegistroExternoEstadoChipsDe to read back. The property does not own the chips.
    row->setProperty(kChipsRegistroPropiedad, QVariant::fromValue(QList<QObject *>(chips.begin(), chips.end())));
    return row;
}

// Returns an empty list for a null row and for a widget that lacks the property, because an absent
// property converts to an empty list.
QList<QWidget *> facturacionRegistroExternoEstadoChipsDe(QWidget *row)
{
    QList<QWidget *> out;
    if (!row)
        return out;
    for (QObject *o : row->property(kChipsRegistroPropiedad).value<QList<QObject *>>())
        if (auto *w = qobject_cast<QWidget *>(o))
            out << w;
    return out;
}

// Raising the generation makes a running load stale: one that began at 3 finds 4 when it resumes
// and leaves without writing. Such a load no longer clears cargando, so it has to be cleared here.
void FacturacionPdfMiniatura::reiniciar()
{
    ++generacion;
    cargando = false;
    error.reset();
    pdfBytes.reset();
    miniatura.reset();
}

// Downloads the PDF, then renders its first page, calling mostrar at the start and at the end.
// estado is held by reference across the waits, so it must live at least as long as panel. A new
// call does not raise the generation itself; calling reiniciar first is what discards an earlier
// load.
QCoro::Task<void> cargarFacturacionPdfMiniatura(
    QObject *panel, FacturacionPdfMiniatura &estado, FacturacionArchivoLoader loader, double ancho, double alto,
    std::function<void()> mostrar, std::function<std::optional<QString>(const std::exception_ptr &)> textoFallo)
{
    const quint64 generacion = estado.generacion;
    const AliveGuard alive(panel);
    // alive is tested first, so estado is not read once the panel has gone. This check has to
    // follow each co_await before estado or mostrar is used.
    const auto vigente = [&alive, &estado, generacion] { return alive && estado.generacion == generacion; };
    estado.cargando = true;
    estado.error.reset();
    mostrar();
    std::exception_ptr fallo;
    try {
        // The loader is called inside the try, so a failure before its first wait is handled like
        // one during the download.
        QCoro::Task<QByteArray> descarga = loader();
        QByteArray bytes = co_await std::move(descarga);
        if (!vigente())
            co_return;
        if (bytes.isEmpty()) {
            estado.cargando = false;
            estado.error = QStringLiteral("PDF no disponible");
            mostrar();
            co_return;
        }
        // The bytes are stored before rendering, so if the thumbnail fails the downloaded PDF is
        // still there beside the error.
        estado.pdfBytes = bytes;
        QCoro::Task<std::optional<QByteArray>> render = renderPdfFirstPageThumbnail(bytes, ancho, alto);
        std::optional<QByteArray> png = co_await std::move(render);
        if (!vigente())
            co_return;
        // A render that returns no image is not an error: the miniature stays empty, the bytes
        // remain and loading ends.
        estado.miniatura = std::move(png);
        estado.cargando = false;
        mostrar();
        co_return;
    } catch (...) {
        // The handler only keeps the exception. A load that is stale by then drops it below, so an
        // old failure does not appear over a newer load.
        fallo = std::current_exception();
    }
    if (!vigente())
        co_return;
    estado.cargando = false;
    // textoFallo may return no text, in which case loading ends with no error set.
    estado.error = textoFallo(fallo);
    mostrar();
}
