/*
 * Shows the detail of the selected payroll line in a card: a painted header, a two-way section
 * toggle, a support-document bar and a scrolling content area. The state belongs to
 * PlanillaDetalleLinea; its changed signal leads to reflejar(), which refreshes the header and bar
 * and then lets reconstruirContenido() decide whether the section must be built anew. That
 * decision rests on a text key, so ordinary notifications don't wipe what the user is typing. The
 * card also watches its window's height to limit its own. Attaching and removing a document run as
 * detached coroutines that report errors while the card is alive.
 */
#include "features/modules/planillas/ui/panel_detalle_tecnico_card.h"

#include "core/async/async.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/ui/planilla_detalle_secciones.h"
#include "features/modules/planillas/ui/planillas_ui_parts.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sets both the height of the header widget and that of the band painted behind it; two separate
// values could drift apart and leave the title partly off the band.
constexpr int kAltoCabecera = 64;

// The tone of the document bar once a document is attached; reflejar() uses the theme's error
// colour until then.
QColor verde()
{
    return QColor(0x1B7A4E);
}

} // namespace

// Makes the lasting widgets once and leaves their texts, colours and visibility to reflejar().
// That call comes last because it touches nearly all the widgets created here.
PanelDetalleTecnicoCard::PanelDetalleTecnicoCard(PlanillaDetalleLinea &detalle, PlanillasController &controller,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_detalle(detalle)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("PanelDetalleTecnicoCard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(10);

    // Header band.
    auto *cab = new QWidget(this);
    cab->setFixedHeight(kAltoCabecera);
    auto *ch = new QHBoxLayout(cab);
    ch->setContentsMargins(18, 8, 10, 8);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    m_titulo = textoPlanilla(cab, QStringLiteral("DetalleTitulo"), 16, 700);
    m_subtitulo = textoPlanilla(cab, QStringLiteral("DetalleSubtitulo"), 12, 600);
    textos->addWidget(m_titulo);
    textos->addWidget(m_subtitulo);
    ch->addLayout(textos, 1);
    m_cerrar = new QToolButton(cab);
    m_cerrar->setObjectName(QStringLiteral("DetalleCerrar"));
    m_cerrar->setToolTip(QStringLiteral("Cerrar detalle"));
    m_cerrar->setAutoRaise(true);
    m_cerrar->setMinimumSize(36, 36);
    m_cerrar->setIconSize(QSize(22, 22));
    // Goes straight to the detail object; the card doesn't hide itself.
    connect(m_cerrar, &QToolButton::clicked, &m_detalle, &PlanillaDetalleLinea::cerrar);
    ch->addWidget(m_cerrar, 0, Qt::AlignTop);
    col->addWidget(cab);

    // The two sections.
    m_delMes = new DualPillToggleButton(QColor(0xFF0000), QStringLiteral("tune_rounded"), QStringLiteral("Del mes"),
                                        [this] { setSeccion(0); }, true, {true, QMargins(14, 10, 14, 10)}, this);
    m_resumen = new DualPillToggleButton(QColor(0x0EA5E9), QStringLiteral("receipt_long_rounded"), QStringLiteral("Resumen"),
                                         [this] { setSeccion(1); }, false, {true, QMargins(14, 10, 14, 10)}, this);
    m_delMes->setObjectName(QStringLiteral("DetalleDelMes"));
    m_resumen->setObjectName(QStringLiteral("DetalleResumen"));
    m_delMes->setMaximumWidth(168);
    m_resumen->setMaximumWidth(168);
    auto *switcher = new DualPillToggleShell(m_delMes, m_resumen, this);
    auto *sw = new QHBoxLayout;
    sw->setContentsMargins(16, 0, 16, 0);
    sw->addWidget(switcher);
    sw->addStretch(1);
    col->addLayout(sw);

    // The support-document bar.
    m_barra = new QWidget(this);
    m_barra->setObjectName(QStringLiteral("SustentoBarra"));
    auto *bh = new QHBoxLayout(m_barra);
    bh->setContentsMargins(12, 8, 8, 8);
    m_iconoSustento = new QLabel(m_barra);
    bh->addWidget(m_iconoSustento);
    m_textoSustento = textoPlanilla(m_barra, QStringLiteral("SustentoTexto"), 12, 600);
    m_textoSustento->setWordWrap(true);
    bh->addWidget(m_textoSustento, 1);
    m_adjuntar = new QPushButton(QStringLiteral("Adjuntar"), m_barra);
    m_adjuntar->setObjectName(QStringLiteral("SustentoAdjuntar"));
    setKorvanStyleVariant(m_adjuntar, KorvanStyleVariant::textButton);
    connect(m_adjuntar, &QPushButton::clicked, this, &PanelDetalleTecnicoCard::adjuntarSustento);
    m_anilloAdjuntar = new CircularProgressIndicator(16, 2.0, m_adjuntar);
    // The ring lies on top of its button as a child, so without this it would take the mouse
    // events meant for the button.
    m_anilloAdjuntar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anilloAdjuntar->hide();
    bh->addWidget(m_adjuntar);
    m_quitar = new QToolButton(m_barra);
    m_quitar->setObjectName(QStringLiteral("SustentoQuitar"));
    m_quitar->setToolTip(QStringLiteral("Quitar documento"));
    m_quitar->setAutoRaise(true);
    m_quitar->setIconSize(QSize(18, 18));
    connect(m_quitar, &QToolButton::clicked, this, &PanelDetalleTecnicoCard::quitarSustento);
    m_anilloQuitar = new CircularProgressIndicator(18, 2.0, m_quitar);
    m_anilloQuitar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anilloQuitar->hide();
    bh->addWidget(m_quitar);
    auto *bw = new QHBoxLayout;
    bw->setContentsMargins(16, 0, 16, 0);
    bw->addWidget(m_barra);
    col->addLayout(bw);

    // The section scrolls inside the card once the card reaches its height limit.
    m_scroll = transparentVerticalScrollArea(this, QStringLiteral("DetalleContenidoScroll"), ScrollAreaHeight::content);
    auto *area = new QWidget(m_scroll);
    // Holds one section widget at a time, swapped by reconstruirContenido().
    m_area = new QVBoxLayout(area);
    m_area->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(area);
    col->addWidget(m_scroll, 1);

    connect(&m_detalle, &PlanillaDetalleLinea::changed, this, &PanelDetalleTecnicoCard::reflejar);
    // The update() is needed besides reflejar() because the card's background, border and band are
    // painted by hand from the theme.
    followKorvanTheme(this, [this] { reflejar(); update(); });
    reflejar();
}

// Seven tenths of the window's height, rounded and kept between 280 and 620. A height of 800 gives
// 560, 300 gives 210 and is raised to 280, and 1000 gives 700 and is cut to 620.
int PanelDetalleTecnicoCard::altoMaximoPara(double altoVentana)
{
    return std::clamp(int(std::lround(0.7 * altoVentana)), 280, 620);
}

// The limit set here also feeds minimumSizeHint(), which reads maximumHeight().
void PanelDetalleTecnicoCard::ajustarAlto()
{
    setMaximumHeight(altoMaximoPara(KorvanTheme::safeLayoutHeight(this, KorvanTheme::windowSize(this).height())));
}

QSize PanelDetalleTecnicoCard::minimumSizeHint() const
{
    // A page gives its rows their minimum height: the card asks for its whole
    // content up to its limit, and the section scrolls inside past it.
    QSize s = QWidget::minimumSizeHint();
    // With a limit of 560, content of 300 asks for 300 and content of 900 asks for 560, the rest
    // being reached by scrolling.
    s.setHeight(std::min(sizeHint().height(), maximumHeight()));
    return s;
}

// The window is known for certain only once the card is shown, so the filter is installed here and
// not in the constructor.
void PanelDetalleTecnicoCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The limit follows the window's height, which the card's own size does not tell.
    QWidget *ventana = window();
    // Showing the card again in the same window installs nothing new. If it has moved to another
    // window, the old one is released first, so that its resizes no longer set the limit. A card
    // that is its own window is not watched.
    if (ventana != this && ventana != m_ventana) {
        if (m_ventana)
            m_ventana->removeEventFilter(this);
        m_ventana = ventana;
        m_ventana->installEventFilter(this);
    }
    ajustarAlto();
}

// Looks at the window's resizes and passes the event on to the base class, so the window still
// handles it.
bool PanelDetalleTecnicoCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ventana && event->type() == QEvent::Resize)
        ajustarAlto();
    return QWidget::eventFilter(watched, event);
}

// Moves the toggle and asks for the other section. During a load or after an error the content key
// doesn't include the section, so only the toggle moves; the chosen section appears when the load
// has ended well.
void PanelDetalleTecnicoCard::setSeccion(int seccion)
{
    if (seccion == m_seccion)
        return;
    m_seccion = seccion;
    m_delMes->setSelected(seccion == 0);
    m_resumen->setSelected(seccion == 1);
    reconstruirContenido();
}

// Copies the state of the detail object into the header and the document bar, then hands over to
// reconstruirContenido(). With no line selected it returns at once and the card keeps its last
// look. It may run often, so it sets properties on existing widgets and creates none itself.
void PanelDetalleTecnicoCard::reflejar()
{
    const std::optional<MovimientoPlanilla> &linea = m_detalle.seleccionada();
    if (!linea)
        return;
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 700);
    QFont tf = m_titulo->font();
    tf.setPixelSize(compacto ? 14 : 16);
    m_titulo->setFont(tf);
    m_titulo->setText(linea->displayName());
    // A document number that is absent or just blanks becomes empty after the trim and is shown as
    // a dash.
    const QString doc = linea->numeroDocumento.value_or(QString()).trimmed();
    m_subtitulo->setText(QStringLiteral("DNI: ") + (doc.isEmpty() ? QStringLiteral("—") : doc) + QStringLiteral(" · ")
                         + planilla_reglas::etiquetaPeriodo(m_detalle.periodo()));
    // One colour serves twice: at full strength for the title, then at 0.8 alpha for the subtitle.
    // The title's style must be written before the alpha changes.
    QColor sobre = t.scheme.onPrimary;
    m_titulo->setStyleSheet(QStringLiteral("color: %1;").arg(korvan_color::cssColor(sobre)));
    sobre.setAlphaF(0.8);
    m_subtitulo->setStyleSheet(QStringLiteral("color: %1;").arg(korvan_color::cssColor(sobre)));
    m_cerrar->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onPrimary));

    // The bar, only for lines that need a document.
    m_barra->setVisible(linea->requiereSustento);
    const bool tiene = linea->tieneSustento;
    const QColor color = tiene ? verde() : t.scheme.error;
    const QString nombre = linea->nombreArchivoSustento.value_or(QString()).trimmed();
    // With a document the bar shows its file name, or a general text if the name is blank; without
    // one it says what is lacking. A notice from the detail object goes on a line of its own
    // below.
    QString textoBarra = tiene ? (nombre.isEmpty() ? QStringLiteral("Documento adjunto") : nombre)
                               : QStringLiteral("Falta adjuntar RH / comprobante para pasar a Pagos");
    if (m_detalle.avisoSustento())
        textoBarra += QStringLiteral("\n") + *m_detalle.avisoSustento();
    m_textoSustento->setText(textoBarra);
    m_iconoSustento->setPixmap(MaterialIcons::icon(tiene ? QStringLiteral("description_outlined") : QStringLiteral("attach_file"), color)
                                   .pixmap(20, 20));
    QColor fondo = color;
    fondo.setAlphaF(0.08);
    QColor borde = color;
    borde.setAlphaF(0.35);
    // The selector names the bar, so the labels and buttons inside it don't get the border and
    // background as well.
    m_barra->setStyleSheet(QStringLiteral("QWidget#SustentoBarra { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(korvan_color::cssColor(fondo), korvan_color::cssColor(borde)));
    // The two buttons exclude each other: attach appears when there is no document, remove when
    // there is one, and neither when cerrado() holds. Both are disabled while an operation on the
    // document is running.
    const bool abierto = !m_detalle.cerrado();
    const bool enCurso = m_detalle.sustentoEnCurso();
    m_adjuntar->setVisible(abierto && !tiene);
    m_adjuntar->setEnabled(!enCurso);
    showBusyRingOverIcon(m_adjuntar, m_anilloAdjuntar, enCurso, MaterialIcons::icon(QStringLiteral("upload_file"), QPalette::ButtonText),
                         18, t.scheme.primary);
    m_quitar->setVisible(abierto && tiene);
    m_quitar->setEnabled(!enCurso);
    // Busy, the ring stands alone where the icon was.
    if (enCurso) {
        // An empty pixmap of the icon's size replaces the cross, which would otherwise show
        // through the ring.
        QPixmap vacio(18, 18);
        vacio.fill(Qt::transparent);
        m_quitar->setIcon(QIcon(vacio));
        m_anilloQuitar->setColor(t.scheme.onSurfaceVariant);
        // Centres the 18 px ring by hand, as it is in no layout: in a button 30 px wide it starts
        // at (30 - 18) / 2 = 6.
        m_anilloQuitar->move((m_quitar->width() - 18) / 2, (m_quitar->height() - 18) / 2);
    } else {
        m_quitar->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
    }
    m_anilloQuitar->setVisible(enCurso);
    reconstruirContenido();
}

// Describes the wanted content as a key and does nothing if that content is already there. Section
// 0 for worker 15 after two finished loads gives "0:15:2"; another section, another worker or a
// third load changes the key and so forces a new widget. Loading and error have keys of their own,
// the latter including its text.
void PanelDetalleTecnicoCard::reconstruirContenido()
{
    const std::optional<MovimientoPlanilla> &linea = m_detalle.seleccionada();
    QString clave;
    if (m_detalle.cargando())
        clave = QStringLiteral("cargando");
    else if (m_detalle.error())
        clave = QStringLiteral("error:") + *m_detalle.error();
    else
        clave = QStringLiteral("%1:%2:%3").arg(m_seccion).arg(linea ? linea->idTrabajador : 0).arg(m_detalle.cargasTerminadas());
    // A load ends, the section or the line changes: the section anew. Any
    // other notification (the allowance mark, a bar state) keeps what is typed.
    if (clave == m_claveContenido && m_contenido)
        return;
    m_claveContenido = clave;
    // Deleted later and not at once, because this can be reached from a click on a button inside
    // the old content, such as the retry button, whose handler is then still running.
    if (m_contenido) {
        m_contenido->hide();
        m_contenido->deleteLater();
        m_contenido = nullptr;
    }
    QWidget *nuevo = nullptr;
    if (m_detalle.cargando()) {
        nuevo = new QWidget(this);
        auto *l = new QVBoxLayout(nuevo);
        l->setContentsMargins(0, 20, 0, 20);
        l->addWidget(new CircularProgressIndicator(24, 2.0, nuevo), 0, Qt::AlignHCenter);
    } else if (m_detalle.error()) {
        nuevo = new QWidget(this);
        auto *l = new QVBoxLayout(nuevo);
        auto *icono = new QLabel(nuevo);
        icono->setPixmap(MaterialIcons::icon(QStringLiteral("error_outline"), KorvanTheme::of(this).scheme.error).pixmap(34, 34));
        l->addWidget(icono, 0, Qt::AlignHCenter);
        QLabel *t = textoPlanilla(nuevo, QStringLiteral("DetalleError"), 15, 400);
        t->setText(*m_detalle.error());
        t->setWordWrap(true);
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
        auto *reintentar = new QPushButton(MaterialIcons::icon(QStringLiteral("refresh"), QPalette::ButtonText),
                                           QStringLiteral("Reintentar"), nuevo);
        reintentar->setObjectName(QStringLiteral("DetalleReintentar"));
        setKorvanStyleVariant(reintentar, KorvanStyleVariant::filledButton);
        // The lambda needs just the detail object. With the card as context, the connection ends
        // when the card does.
        PlanillaDetalleLinea *d = &m_detalle;
        connect(reintentar, &QPushButton::clicked, this, [d] { startDetached(d->cargar(), QStringLiteral("[Planillas] detalle")); });
        l->addWidget(reintentar, 0, Qt::AlignHCenter);
    } else if (m_seccion == 1) {
        nuevo = new TabResumenBoleta(m_detalle, m_controller, this);
    } else {
        nuevo = new TabNovedadesSimplificada(m_detalle, this);
    }
    m_contenido = nuevo;
    m_area->addWidget(nuevo);
    // Made after the card was shown: it shows only when told.
    nuevo->show();
}

// Lets the user pick a file, uploads it and shows what went wrong, if anything. The running and
// closed states are tested here as well as on the button, so a direct call can't start a second
// upload.
void PanelDetalleTecnicoCard::adjuntarSustento()
{
    if (m_detalle.sustentoEnCurso() || m_detalle.cerrado())
        return;
    const AliveGuard alive(this);
    PlanillaDetalleLinea *d = &m_detalle;
    // The lambda is itself a coroutine and a temporary, gone at the end of this statement while
    // its body may still be suspended. It therefore captures nothing and takes everything as
    // parameters, which the coroutine's frame keeps.
    startDetached(
        [](AliveGuard vivo, PlanillaDetalleLinea *detalle, QWidget *parent) -> QCoro::Task<void> {
            // The picker may report a problem late, so the message is shown only if the card still
            // exists.
            const auto avisar = [vivo](const QString &t) {
                if (vivo)
                    MirethFeedback::error(t);
            };
            QCoro::Task<std::optional<LocalPickedFile>> eligiendo = pickLocalDocument(true, true, avisar, parent);
            const std::optional<LocalPickedFile> archivo = co_await std::move(eligiendo);
            // Ends here if the user picked nothing or the card was destroyed while the picker was
            // open; nothing has been uploaded by then.
            if (!archivo || !vivo)
                co_return;
            // Uploaded as read: the service checks it.
            QCoro::Task<OperationOutcome<IssueResult<QJsonObject>>> subiendo = detalle->adjuntar(archivo->bytes, archivo->name);
            const OperationOutcome<IssueResult<QJsonObject>> r = co_await std::move(subiendo);
            if (!vivo || r.stopped())
                co_return;
            // Two kinds of bad ending: the operation itself failed, or it completed with a refusal
            // that carries its own message. Success shows no message here.
            if (r.failed())
                MirethFeedback::error(r.error);
            else if (r.value && r.value->end == IssueEnd::refused)
                MirethFeedback::error(r.value->message);
        }(alive, d, this),
        QStringLiteral("[Planillas] sustento"));
}

// Same pattern as adjuntarSustento(), with a result that carries no value: a failure is shown if
// the card still exists, and any other ending is silent.
void PanelDetalleTecnicoCard::quitarSustento()
{
    const AliveGuard alive(this);
    PlanillaDetalleLinea *d = &m_detalle;
    startDetached(
        [](AliveGuard vivo, PlanillaDetalleLinea *detalle) -> QCoro::Task<void> {
            QCoro::Task<OperationOutcome<void>> quitando = detalle->quitar();
            const OperationOutcome<void> r = co_await std::move(quitando);
            if (vivo && r.failed())
                MirethFeedback::error(r.error);
        }(alive, d),
        QStringLiteral("[Planillas] sustento"));
}

// Paints the body and border first and the band over them, so the band covers the top of the card.
// The header's labels are child widgets and appear above it.
void PanelDetalleTecnicoCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(r, 24, 24);
    QColor fondo = t.scheme.surfaceContainerLow;
    p.fillPath(card, fondo);
    QColor borde = t.scheme.primary;
    borde.setAlphaF(0.35);
    p.setPen(QPen(borde, 1));
    p.drawPath(card);
    // The header band: primary to primary at 0.7, top corners 24.
    p.save();
    // Clipping to the card's outline rounds the band's top corners, while its lower edge stays
    // straight because the plain rectangle ends there. The save and restore around it confine the
    // clip to the band.
    p.setClipPath(card);
    QLinearGradient g(r.topLeft(), r.topRight());
    QColor a = t.scheme.primary;
    QColor b = a;
    b.setAlphaF(0.7);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), kAltoCabecera), g);
    p.restore();
}
