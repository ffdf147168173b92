/*
 * Shows the documents of one service record as thumbnail tiles grouped by block, and lets the user
 * preview, save or bulk-download them. A queued call to cargar fetches the document list; reflejar
 * then redraws the header and picks the waiting, message or list page, and construirCuerpo builds
 * the tiles. Each tile fetches its own picture later, so the list appears before the thumbnails
 * do. A tile click goes through abrirDoc to the preview, and from there guardarDesdeVista writes
 * the file. Much of this is coroutines on widgets that may be destroyed while waiting, so state is
 * touched after an await only once the guards have been checked.
 */
#include "features/modules/documentos_servicios/ui/documentos_expediente_detail_view.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/io/save_file.h"
#include "core/time/timers.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/finance/ui/finanzas_pdf_merge.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_filename_template.h"
#include "features/modules/documentos_servicios/ui/documentos_descarga_masiva_dialog.h"
#include "features/modules/documentos_servicios/ui/documentos_ui_comun.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Height in pixels of the white page drawn inside a tile. It starts 5 px from the top, so it ends
// at 111 and leaves the rest of the 148 px tile for the title.
constexpr int kPaginaAlto = 106;
// The width follows the height at a ratio of 70 to 99, about 74.95 px. With 5 px on each side that
// gives the 84.95 of kAncho, so these constants have to change together.
constexpr double kPaginaAncho = 106 * 70.0 / 99.0;

using documentos_ui::colorear;

QToolButton *botonTonal(const QString &icono, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icono, QPalette::ButtonText));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(36, 36);
    b->setToolTip(tooltip);
    b->setAutoRaise(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// ---------------------------------------------------------------- tile

DocumentosDocPreviewCard::DocumentosDocPreviewCard(DocumentosServiciosController *controller,
                                                   DocumentoExpediente documento, QColor acento, qint64 idServicio,
                                                   int retrasoMs, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_documento(std::move(documento))
    , m_acento(acento)
    , m_idServicio(idServicio)
    , m_retrasoMs(retrasoMs)
    , m_timer(appTimers().oneShot())
{
    // Nothing resizes a tile afterwards, so the ring position and the paint geometry can rely on
    // these dimensions.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_documento.titulo.trimmed());
    m_anillo = new CircularProgressIndicator(18, 2.0, this);
    m_anillo->hide();
    programar();
}

// Defaulted here and not in the header because the unique_ptr member needs the complete
// OneShotTimer type to delete it, and the header only forward-declares that type.
DocumentosDocPreviewCard::~DocumentosDocPreviewCard() = default;

// Rounds 84.95 up to 85 so that the page and both margins fit in whole pixels.
QSize DocumentosDocPreviewCard::sizeHint() const
{
    return {int(std::ceil(kAncho)), kAlto};
}

// Takes a new generation number and carries it through both delays and the load. A step that finds
// a different number in m_generacion stops, so a newer schedule makes the older one harmless.
void DocumentosDocPreviewCard::programar()
{
    const quint64 g = ++m_generacion;
    // After the frame that shows the tile, then the tile's place in its row.
    QPointer<DocumentosDocPreviewCard> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, g] {
            if (!self || self->m_generacion != g)
                return;
            // The tile's own delay comes on top of a fixed 40 ms: the third tile of a row gets 2 *
            // 48 = 96 and so starts after 136 ms.
            self->m_timer->start(std::chrono::milliseconds(self->m_retrasoMs + 40), [self, g] {
                if (self && self->m_generacion == g)
                    self->cargar(g);
            });
        },
        Qt::QueuedConnection);
}

// Fetches and decodes the thumbnail, moving the tile from sinPedir through cargando to imagen or
// sinImagen. No failure is reported to the user; the tile falls back to its icon.
QCoro::Task<void> DocumentosDocPreviewCard::cargar(quint64 generacion)
{
    const AliveGuard alive(this);
    if (!m_controller)
        co_return;
    m_estado = Estado::cargando;
    // Centres the 18 px ring on the page, not on the whole tile, whose lower part holds the title.
    // For an 85 px tile this is x = 33, y = 49.
    m_anillo->move((width() - 18) / 2, 5 + (kPaginaAlto - 18) / 2);
    m_anillo->show();
    update();
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await m_controller->thumbnailDocumento(m_documento, m_idServicio);
    } catch (...) {
        // A failed request is treated like a document without a thumbnail, so both end in
        // sinImagen below.
        bytes.reset();
    }
    // The tile may have been deleted by a rebuild of the list during the wait, so the guard is
    // tested before any member is read; the order of the two conditions matters.
    if (!alive || m_generacion != generacion)
        co_return;
    m_anillo->hide();
    std::optional<DecodedPicture> foto;
    if (bytes && !bytes->isEmpty()) {
        try {
            // Decoding may throw on data it can't read. Catching it here keeps the ring from being
            // the last thing shown, since the state is still set afterwards.
            foto = MediaImageReader(*bytes).read();
        } catch (...) {
            foto.reset();
        }
    }
    if (foto && !foto->image.isNull()) {
        m_imagen = foto->image;
        m_estado = Estado::imagen;
    } else {
        m_estado = Estado::sinImagen;
    }
    update();
}

// Paints from back to front: tile background, white page, picture or icon, gloss, page outline and
// title. While loading, the page stays blank under the ring.
void DocumentosDocPreviewCard::paintEvent(QPaintEvent *)
{
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on pixel centres, so it stays sharp and is not
    // cut off at the widget's edge.
    const QRectF fondo = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerHighest);
    p.drawRoundedRect(fondo, 10, 10);

    const QRectF pagina(5, 5, kPaginaAncho, kPaginaAlto);
    QPainterPath forma;
    forma.addRoundedRect(pagina, 6, 6);
    p.fillPath(forma, Qt::white);
    p.save();
    // Keeps the picture and the gloss inside the rounded corners. The matching restore must come
    // before the outline and the title, because the title lies outside this clip.
    p.setClipPath(forma);
    if (m_estado == Estado::imagen && !m_imagen.isNull()) {
        // Covering, anchored at the top centre.
        const QSizeF img = m_imagen.size();
        // Taking the larger factor fills the page and lets the excess be clipped. A 200 x 400
        // picture gets max(0.375, 0.265) = 0.375, is drawn about 75 x 150, and loses its bottom 44
        // px.
        const double escala = std::max(pagina.width() / img.width(), pagina.height() / img.height());
        const QSizeF dib = img * escala;
        const QRectF destino(pagina.center().x() - dib.width() / 2, pagina.top(), dib.width(), dib.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(destino, m_imagen);
    } else if (m_estado != Estado::cargando) {
        QColor c = m_acento;
        // The icon is fainter before the request than after one that gave no picture, so the two
        // states can be told apart.
        c.setAlphaF(m_estado == Estado::sinPedir ? 0.45 : 0.7);
        const QIcon icono = MaterialIcons::icon(QStringLiteral("picture_as_pdf"), c);
        icono.paint(&p, QRect(int(pagina.center().x()) - 14, int(pagina.center().y()) - 14, 28, 28));
    }
    // A diagonal white sheen, from alpha 89 at the top left to transparent at the bottom right,
    // laid over the picture or icon alike.
    QLinearGradient brillo(pagina.topLeft(), pagina.bottomRight());
    brillo.setColorAt(0, QColor(255, 255, 255, int(0.35 * 255)));
    brillo.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pagina, brillo);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 30), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(forma);

    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(s.onSurface);
    const QRectF texto(4, pagina.bottom() + 6, width() - 8, height() - pagina.bottom() - 8);
    const QFontMetricsF fm(f);
    // Two lines at most, the second cut with an ellipsis.
    QString t = m_documento.titulo.trimmed();
    QString primera = t;
    QString segunda;
    if (fm.horizontalAdvance(t) > texto.width()) {
        int corte = t.size();
        // Drops one character at a time until the rest fits. It stops at one character, so even a
        // very narrow tile gets a first line and the loop ends.
        while (corte > 1 && fm.horizontalAdvance(t.left(corte)) > texto.width())
            --corte;
        // Prefers to break at the last space in the part that fits. If "Factura electr" fits out
        // of "Factura electronica 001", the cut moves back to 7 and the second line starts with
        // "electronica". A single long word has no space and is split where it stops fitting.
        const int espacio = t.left(corte).lastIndexOf(QLatin1Char(' '));
        if (espacio > 0)
            corte = espacio;
        primera = t.left(corte).trimmed();
        segunda = fm.elidedText(t.mid(corte).trimmed(), Qt::ElideRight, texto.width());
    }
    const double linea = fm.height() * 1.15;
    p.drawText(QRectF(texto.left(), texto.top(), texto.width(), linea), Qt::AlignHCenter | Qt::AlignTop, primera);
    if (!segunda.isEmpty())
        p.drawText(QRectF(texto.left(), texto.top() + linea, texto.width(), linea), Qt::AlignHCenter | Qt::AlignTop,
                   segunda);
}

// Counts as a click only if the left button is released inside the tile, so sliding off before
// letting go cancels it.
void DocumentosDocPreviewCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit pulsado();
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- view

DocumentosBloquePresentacion DocumentosExpedienteDetailView::presentacion(const QString &bloque)
{
    // Built on the first call and shared by all views after that. The keys are the same block
    // names that documents carry in their bloque field.
    static const QHash<QString, DocumentosBloquePresentacion> tabla{
        {QStringLiteral("adjuntos"), {QStringLiteral("Operativos"), QStringLiteral("attach_file"), QColor(0x0EA5E9)}},
        {QStringLiteral("cpe_venta"), {QStringLiteral("Factura / CPE"), QStringLiteral("receipt_long"), QColor(0x8B5CF6)}},
        {QStringLiteral("detracciones"),
         {QStringLiteral("Detracción"), QStringLiteral("account_balance"), QColor(0x0D9488)}},
        {QStringLiteral("cobros"), {QStringLiteral("Cobros"), QStringLiteral("payments"), QColor(0x10B981)}},
        {QStringLiteral("pagos"), {QStringLiteral("Pagos"), QStringLiteral("request_quote"), QColor(0xF59E0B)}},
        {QStringLiteral("comprobantes_compra"),
         {QStringLiteral("Compras"), QStringLiteral("shopping_bag"), QColor(0xEF4444)}},
    };
    // An unlisted block still gets a heading: its raw key as the label, a generic icon and a grey
    // accent.
    return tabla.value(bloque, {bloque, QStringLiteral("description"), QColor(0x64748B)});
}

// Uses the trimmed code, or the service id when the code is missing or blank, so that id 42
// without a code reads "Servicio #42".
QString DocumentosExpedienteDetailView::titulo(const ExpedienteServicioResumen &resumen)
{
    const QString codigo = resumen.codigo.value_or(QString()).trimmed();
    return codigo.isEmpty() ? QStringLiteral("Servicio #%1").arg(resumen.idServicio) : codigo;
}

// Builds the fixed frame of header and three stacked pages. Tiles are not created here, since
// m_cargando starts as true and the first reflejar stops at the waiting page.
DocumentosExpedienteDetailView::DocumentosExpedienteDetailView(DocumentosServiciosController *controller,
                                                               EmpresaRepository *empresa,
                                                               ExpedienteServicioResumen resumen,
                                                               std::optional<QString> ecoGrupoKey,
                                                               std::optional<QString> ecoGenericaKey,
                                                               std::optional<QString> ecoEspecificaKey, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_empresa(empresa)
    , m_resumen(std::move(resumen))
    , m_ecoGrupoKey(std::move(ecoGrupoKey))
    , m_ecoGenericaKey(std::move(ecoGenericaKey))
    , m_ecoEspecificaKey(std::move(ecoEspecificaKey))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(8);
    m_volver = botonTonal(QStringLiteral("arrow_back"), QStringLiteral("Volver"), this);
    connect(m_volver, &QToolButton::clicked, this, &DocumentosExpedienteDetailView::volver);
    m_titulo = new QLabel(this);
    m_titulo->setTextFormat(Qt::PlainText);
    QFont ft = m_titulo->font();
    ft.setBold(true);
    ft.setPixelSize(15);
    m_titulo->setFont(ft);
    m_titulo->setMinimumWidth(20);
    // Ignoring the label's size hint lets a long title be squeezed instead of widening the whole
    // view; the stretch of 1 then gives it the space the buttons leave.
    m_titulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_insignia = new QLabel(this);
    m_insignia->setAlignment(Qt::AlignCenter);
    m_insignia->setFixedSize(26, 26);
    m_descargar = botonTonal(QStringLiteral("download"), QStringLiteral("Descargar expediente PDF"), this);
    m_anilloDescarga = new CircularProgressIndicator(16, 2.0, m_descargar);
    // Centres the 16 px ring in the 36 px button: (36 - 16) / 2 = 10.
    m_anilloDescarga->move(10, 10);
    m_anilloDescarga->hide();
    connect(m_descargar, &QToolButton::clicked, this, [this] { descargarTodo(); });
    cabecera->addWidget(m_volver);
    cabecera->addWidget(m_titulo, 1);
    cabecera->addWidget(m_insignia);
    cabecera->addWidget(m_descargar);
    col->addLayout(cabecera);

    m_cuerpo = new QStackedWidget(this);
    auto *espera = new QWidget(m_cuerpo);
    auto *esperaCol = new QVBoxLayout(espera);
    m_anillo = new CircularProgressIndicator(32, 3.0, espera);
    esperaCol->addWidget(m_anillo, 0, Qt::AlignCenter);
    m_mensaje = new QLabel(m_cuerpo);
    m_mensaje->setTextFormat(Qt::PlainText);
    m_mensaje->setAlignment(Qt::AlignCenter);
    m_mensaje->setWordWrap(true);
    m_lista = new QScrollArea(m_cuerpo);
    m_lista->setWidgetResizable(true);
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The order of these three calls fixes the page numbers that reflejar and construirCuerpo use:
    // 0 waiting, 1 message, 2 list.
    m_cuerpo->addWidget(espera);
    m_cuerpo->addWidget(m_mensaje);
    m_cuerpo->addWidget(m_lista);
    col->addWidget(m_cuerpo, 1);

    // A theme swap restyles every widget: the view follows once it is over,
    // never while the application walks them; the tiles keep their pictures.
    followKorvanTheme(this, [this] {
        const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
        // The list has no content until the first build, hence the null test.
        if (QWidget *w = m_lista->widget())
            for (QLabel *l : w->findChildren<QLabel *>(QStringLiteral("etiquetaBloque")))
                colorear(l, s.onSurface);
        m_insignia->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 13px; }")
                                      .arg(s.primary.name(), s.onPrimary.name()));
        QMetaObject::invokeMethod(this, [this] { reflejar(); }, Qt::QueuedConnection);
    });
    if (m_controller)
        connect(m_controller, &DocumentosServiciosController::changed, this, [this] { reflejar(); });
    reflejar();
    // The first load starts once the view has been shown.
    QMetaObject::invokeMethod(this, [this] { cargar(); }, Qt::QueuedConnection);
}

DocumentosExpedienteDetailView::~DocumentosExpedienteDetailView() = default;

// Keeps the order given by gruposOrdenados and drops groups that are not switched on. The adjuntos
// group also counts as on when only a sub-key is present, so "adjuntos.x" alone is enough; other
// groups need their exact key.
QStringList DocumentosExpedienteDetailView::bloquesActivos() const
{
    const QStringList claves = m_controller ? m_controller->bloquesActivos() : QStringList();
    QStringList out;
    for (const QString &g : DocumentosServiciosConfig::gruposOrdenados(claves)) {
        const bool adjuntos = g == QLatin1String("adjuntos");
        const bool tiene = adjuntos ? std::any_of(claves.cbegin(), claves.cend(),
                                                  [](const QString &k) {
                                                      return k == QLatin1String("adjuntos")
                                                          || k.startsWith(QLatin1String("adjuntos."));
                                                  })
                                    : claves.contains(g);
        if (tiene)
            out.append(g);
    }
    return out;
}

// Computed afresh on each call from m_documentos and the controller's current blocks, so the
// badge, the body and the download button follow the same filter. Empty once the controller is
// gone.
QList<DocumentoExpediente> DocumentosExpedienteDetailView::docsFiltrados() const
{
    if (!m_controller)
        return {};
    return DocumentosServiciosConfig::docsVisiblesEnPantalla(m_documentos, m_controller->bloquesActivos(),
                                                             m_ecoEspecificaKey, m_ecoGenericaKey, m_ecoGrupoKey);
}

// Searches the whole tree under the list, since tiles sit inside a strip inside a block. While the
// message page is showing, tiles from an earlier build may still be found.
QList<DocumentosDocPreviewCard *> DocumentosExpedienteDetailView::tarjetas() const
{
    return m_lista->findChildren<DocumentosDocPreviewCard *>();
}

// Loads the document list and leaves either m_documentos or m_error set. On failure the previous
// list is kept, but reflejar shows the error in its place.
QCoro::Task<void> DocumentosExpedienteDetailView::cargar()
{
    const AliveGuard alive(this);
    if (!m_controller)
        co_return;
    m_cargando = true;
    m_error.reset();
    reflejar();
    try {
        const ExpedienteServicioDetalle d = co_await m_controller->detalle(m_resumen.idServicio);
        if (!alive)
            co_return;
        m_documentos = d.documentos;
    } catch (...) {
        if (!alive)
            co_return;
        // The text has to be made inside the handler, because current_exception returns nothing
        // once the handler has ended.
        m_error = operationFriendlyText(std::current_exception());
    }
    m_cargando = false;
    reflejar();
}

// Brings all widgets in line with the current state and can be called at any time. Loading takes
// priority over an error, and an error over the documents.
void DocumentosExpedienteDetailView::reflejar()
{
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    m_titulo->setText(titulo(m_resumen));
    const QList<DocumentoExpediente> visibles = docsFiltrados();
    const int n = int(visibles.size());
    m_insignia->setText(m_cargando ? QStringLiteral("…") : QString::number(n));
    QFont fi = m_insignia->font();
    fi.setBold(true);
    // Counts from 10 upwards use a smaller font so that two digits fit in the 26 px circle.
    fi.setPixelSize(!m_cargando && n >= 10 ? 10 : 12);
    m_insignia->setFont(fi);
    m_insignia->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 13px; }")
                                  .arg(s.primary.name(), s.onPrimary.name()));
    m_descargar->setEnabled(!m_descargando && n > 0);
    // The icon is removed during a download because the ring is drawn on the same spot of the
    // button.
    m_descargar->setIcon(m_descargando ? QIcon() : MaterialIcons::icon(QStringLiteral("download"), QPalette::ButtonText));
    m_anilloDescarga->setVisible(m_descargando);

    if (m_cargando) {
        m_cuerpo->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_mensaje->setText(*m_error);
        colorear(m_mensaje, s.error);
        m_cuerpo->setCurrentIndex(1);
        return;
    }
    construirCuerpo();
}

// Groups the visible documents by block and shows one horizontal strip for each block that has
// some. A document whose block is not in bloquesActivos gets no tile.
void DocumentosExpedienteDetailView::construirCuerpo()
{
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    const QList<DocumentoExpediente> visibles = docsFiltrados();
    // The hash has no useful order. Block order comes from bloquesActivos below, and documents
    // keep their filtered order within each block.
    QHash<QString, QList<DocumentoExpediente>> porBloque;
    for (const DocumentoExpediente &d : visibles)
        porBloque[d.bloque].append(d);
    QStringList bloques;
    for (const QString &b : bloquesActivos())
        if (!porBloque.value(b).isEmpty())
            bloques.append(b);
    if (bloques.isEmpty()) {
        // With the signature cleared, the next non-empty result builds new tiles even if the same
        // documents come back.
        m_firmaCuerpo.clear();
        m_mensaje->setText(QStringLiteral("Sin documentos con los filtros actuales"));
        colorear(m_mensaje, s.onSurfaceVariant);
        m_cuerpo->setCurrentIndex(1);
        return;
    }
    // Rebuild the tiles only when what they show changed, so their pictures stay.
    QStringList firma;
    for (const QString &b : bloques)
        for (const DocumentoExpediente &d : porBloque.value(b))
            firma.append(DocumentosServiciosConfig::docKey(d));
    m_cuerpo->setCurrentIndex(2);
    // Compares document keys and their order, nothing else. If they match, only the label colours
    // are refreshed, which is what a theme change needs.
    if (firma == m_firmaCuerpo && m_lista->widget()) {
        for (QLabel *l : m_lista->widget()->findChildren<QLabel *>(QStringLiteral("etiquetaBloque")))
            colorear(l, s.onSurface);
        return;
    }
    m_firmaCuerpo = firma;

    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    for (const QString &b : bloques) {
        const DocumentosBloquePresentacion pres = presentacion(b);
        const QList<DocumentoExpediente> docs = porBloque.value(b);
        auto *bloque = new QWidget(contenido);
        bloque->setObjectName(QStringLiteral("bloque_") + b);
        auto *bc = new QVBoxLayout(bloque);
        bc->setContentsMargins(0, 0, 0, 0);
        bc->setSpacing(6);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(8);
        auto *icono = new ThemedIconView(pres.icono, 16, [c = pres.color](const QWidget *) { return c; }, bloque);
        icono->setFixedSize(26, 26);
        QColor tinte = pres.color;
        tinte.setAlphaF(0.16);
        // HexArgb keeps the 0.16 opacity in the colour string; the plain name() form would drop it
        // and paint a solid circle.
        icono->setStyleSheet(QStringLiteral("background: %1; border-radius: 13px;").arg(tinte.name(QColor::HexArgb)));
        auto *etiqueta = new QLabel(pres.etiqueta, bloque);
        // The theme handler and the early return above find the labels by this exact name, so it
        // must be changed in all three places.
        etiqueta->setObjectName(QStringLiteral("etiquetaBloque"));
        etiqueta->setTextFormat(Qt::PlainText);
        QFont fe = etiqueta->font();
        fe.setBold(true);
        etiqueta->setFont(fe);
        colorear(etiqueta, s.onSurface);
        auto *cuenta = new QLabel(QString::number(docs.size()), bloque);
        cuenta->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 8px; "
                                             "font-weight: 700; }")
                                  .arg(tinte.name(QColor::HexArgb), pres.color.name()));
        fila->addWidget(icono);
        fila->addWidget(etiqueta);
        fila->addWidget(cuenta);
        fila->addStretch(1);
        bc->addLayout(fila);

        auto *tira = new QScrollArea(bloque);
        tira->setFrameShape(QFrame::NoFrame);
        tira->setFixedHeight(DocumentosDocPreviewCard::kAlto + 14);
        tira->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tira->setWidgetResizable(true);
        auto *tiles = new QWidget(tira);
        auto *tl = new QHBoxLayout(tiles);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(8);
        for (int i = 0; i < docs.size(); ++i) {
            // The delay restarts at 0 in each block, so the blocks load side by side while the
            // tiles within one follow each other 48 ms apart.
            auto *card = new DocumentosDocPreviewCard(m_controller, docs.at(i), pres.color, m_resumen.idServicio, i * 48,
                                                      tiles);
            connect(card, &DocumentosDocPreviewCard::pulsado, this,
                    [this, d = docs.at(i)] { abrirDoc(d); });
            tl->addWidget(card);
        }
        tl->addStretch(1);
        tira->setWidget(tiles);
        bc->addWidget(tira);
        col->addWidget(bloque);
    }
    col->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the old one with its tiles.
    // Loads still running in those tiles end at their guards.
    m_lista->setWidget(contenido);
}

// Downloads the document, then opens it in the preview. The document is taken by value so that the
// coroutine owns it across the wait.
QCoro::Task<void> DocumentosExpedienteDetailView::abrirDoc(DocumentoExpediente documento)
{
    const AliveGuard alive(this);
    const QPointer<DocumentosServiciosController> controller = m_controller;
    if (!controller)
        co_return;
    MirethFeedback::info(QStringLiteral("Cargando…"));
    OperationOptions opciones;
    opciones.words = operationFriendlyText;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const qint64 id = m_resumen.idServicio;
    // Captures only copies and a QPointer, not the view, so the download doesn't depend on the
    // view's members.
    std::function<QCoro::Task<std::optional<QByteArray>>()> trabajo = [controller, documento, id] {
        return controller->downloadDocumento(documento, id);
    };
    const OperationOutcome<std::optional<QByteArray>> fin =
        co_await runOperation<std::optional<QByteArray>>(alive, opciones, trabajo);
    if (!alive || !fin.done())
        co_return;
    // Two levels of optional: the outer one says whether the operation delivered a result, the
    // inner one whether there was a document. Either being empty, or zero bytes, ends in the error
    // toast below.
    const std::optional<QByteArray> bytes = fin.value ? *fin.value : std::optional<QByteArray>();
    if (!bytes || bytes->isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudo cargar el documento"));
        co_return;
    }
    // Takes the document's own file name unless it is missing or blank, else its title: "Guia 7"
    // becomes "Guia 7.pdf".
    const QString sugerido =
        (documento.nombre && !documento.nombre->trimmed().isEmpty() ? *documento.nombre
                                                                     : documento.titulo + QStringLiteral(".pdf"))
            .trimmed();

    auto *descargar = new QPushButton(MaterialIcons::icon(QStringLiteral("download"), QPalette::ButtonText),
                                      QStringLiteral("Descargar"));
    descargar->setObjectName(QStringLiteral("DocumentosDetalleDescargar"));
    PdfPreviewConfig config;
    config.bytes = *bytes;
    config.renderPages = true;
    config.title = documento.titulo;
    config.headerActions = {descargar};
    ModalPanelRoute *route = PdfPreviewDialog::open(this, std::move(config));
    route->setObjectName(QStringLiteral("DocumentosDetallePreview"));
    const QPointer<ModalPanelRoute> ruta(route);
    // The click handler holds the downloaded bytes, so saving doesn't fetch them again. The route
    // is passed as a QPointer because the preview can be closed while a save is running.
    connect(descargar, &QPushButton::clicked, this,
            [this, ruta, documento, datos = *bytes, sugerido] { guardarDesdeVista(ruta, documento, datos, sugerido); });
    emit vistaPreviaAbierta(route);
}

// Saves the previewed document after passing it through the merge as a list of one, which is how
// it gets the configured banner. Closing the preview stops the remaining steps.
QCoro::Task<void> DocumentosExpedienteDetailView::guardarDesdeVista(QPointer<ModalPanelRoute> route,
                                                                    DocumentoExpediente documento, QByteArray bytes,
                                                                    QString sugerido)
{
    const AliveGuard alive(this);
    const QPointer<DocumentosServiciosController> controller = m_controller;
    if (!controller || !route)
        co_return;
    FinanzasDocumentoItem item;
    item.id = DocumentosServiciosConfig::docKey(documento);
    item.titulo = documento.titulo;
    // The captured bytes live in this function object and not in the coroutine's frame, so the
    // item must outlive the call; trabajo keeps it in its items list while the merge is awaited.
    item.cargarBytes = [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    item.nombreArchivo = sugerido;
    item.dialogGuardarTitulo = QStringLiteral("Guardar PDF");
    FinanzasMergeOptions merge;
    merge.includeBanner = controller->pdfConCabecera();
    merge.includeDocumentTitleInBanner = controller->pdfConNombreDocumento();

    OperationOptions opciones;
    opciones.words = operationFriendlyText;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const ExpedienteServicioResumen resumen = m_resumen;
    // The merge, the name and the write: a failure of any of them is one
    // friendly toast and nothing written.
    std::function<QCoro::Task<void>()> trabajo = [this, alive, route, controller, item, merge, documento, sugerido,
                                                  resumen]() -> QCoro::Task<void> {
        QList<FinanzasDocumentoItem> items;
        items.append(item);
        const std::optional<QByteArray> unido = co_await mergeFinanzasDocumentosTodoPdf(items, merge);
        // Repeated after each wait, since the view, the preview or the controller may have gone in
        // the meantime, and each is still needed by the steps that follow.
        if (!alive || !route || !controller)
            co_return;
        if (!unido) {
            MirethFeedback::error(QStringLiteral("No se pudo guardar"));
            co_return;
        }
        const QString empresa = co_await nombreEmpresaEmisora();
        if (!alive || !route || !controller)
            co_return;
        const QString nombre = safeFileBaseName(
            DocumentosServiciosFilenameTemplate::buildFilename(documento, empresa, sugerido, resumen,
                                                               controller->plantillaNombre()),
            QStringLiteral("documento.pdf"));
        const QStringList extensiones{QStringLiteral("pdf")};
        const std::optional<QString> ruta =
            co_await pickSaveFilePath(window(), QStringLiteral("Guardar PDF"), nombre, extensiones);
        // A cancelled dialog or a blank path ends the save quietly, with no toast. The controller
        // is no longer checked because nothing below uses it.
        if (!alive || !route || !ruta || ruta->trimmed().isEmpty())
            co_return;
        const std::optional<QString> guardado = co_await persistSaveFileBytes(*unido, nombre, *ruta);
        if (alive && route && guardado)
            MirethFeedback::success(QStringLiteral("Guardado: ") + *guardado);
    };
    // trabajo has to stay alive as a local until this finishes, because its coroutine reads its
    // captures from it.
    co_await runOperation<void>(alive, opciones, trabajo);
}

// Looks up the issuing company's name for the file name template. A missing repository, a blank
// name or an error falls back to the name the controller remembers, so a failed lookup doesn't
// stop the save; the result may be empty.
QCoro::Task<QString> DocumentosExpedienteDetailView::nombreEmpresaEmisora()
{
    const AliveGuard alive(this);
    const QPointer<DocumentosServiciosController> controller = m_controller;
    // Read before the wait so that there is still a value to return if the controller is destroyed
    // meanwhile.
    const QString recordado = controller ? controller->nombreEmpresa() : QString();
    if (!m_empresa)
        co_return recordado;
    try {
        const EmpresaDatos datos = co_await m_empresa->getDatos();
        const QString nombre = datos.nombreOrganizacion().trimmed();
        if (nombre.isEmpty())
            co_return controller ? controller->nombreEmpresa() : recordado;
        if (controller)
            controller->actualizarNombreEmpresa(nombre);
        co_return nombre;
    } catch (...) {
        co_return controller ? controller->nombreEmpresa() : recordado;
    }
}

// Opens the bulk download dialog for this one record, with the same filter keys and blocks as the
// tiles on screen. Does nothing when no document is visible.
QCoro::Task<void> DocumentosExpedienteDetailView::descargarTodo()
{
    const AliveGuard alive(this);
    if (m_descargando || !m_controller || docsFiltrados().isEmpty())
        co_return;
    // Set before the wait, so a second click during the download returns at the test above;
    // reflejar also disables the button.
    m_descargando = true;
    reflejar();
    const QList<ExpedienteServicioResumen> uno{m_resumen};
    try {
        co_await showDocumentosDescargaMasivaDialog(this, *m_controller, uno, m_ecoEspecificaKey,
                                                    m_ecoGenericaKey, m_ecoGrupoKey, m_controller->bloquesActivos(),
                                                    m_empresa);
    } catch (...) {
        if (alive)
            MirethFeedback::error(QStringLiteral("Error: ") + operationFriendlyText(std::current_exception()));
    }
    if (!alive)
        co_return;
    // Reached after success and failure alike, so an error can't leave the button disabled.
    m_descargando = false;
    reflejar();
}
