/*
 * Builds the modal dialog in which the user picks the active fields of a report, shown as one list
 * of free fields and one of chosen fields. The selection lives in ReportesConfigNivelesForm:
 * clicks on tiles and section buttons call the form, its changed signal runs reflejar(), and
 * reflejar() builds both lists again from the form. Panel and dialog size depend on the window's
 * width, with one shared threshold. The three public functions pick a family and hand over to
 * mostrarConfigNiveles(), a coroutine that shows the panel, waits for it to close and returns the
 * saved selection or none.
 */
#include "features/modules/reportes/ui/reportes_config_niveles_dialog.h"

#include "core/ui/dialog_wait.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/korvan_panels.h"
#include "widgets/painting_helpers.h"
#include "widgets/transparent_scroll_area.h"
#include "widgets/window_resize_watcher.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Window width under which the two lists stack. tamanoPara() and ajustarDisposicion() both compare
// against it, so the narrower dialog and the vertical arrangement switch together: 719 is stacked,
// 720 is side by side.
constexpr int kAnchoApilado = 720;

QLabel *etiquetaSimple(const QString &texto, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    // Plain text keeps a label that contains markup characters from being rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The colour comes as a function, not a value, because the pixmap has to be drawn again with the
// new colour when the theme changes. The function receives the label so that it can look up the
// theme that applies there.
QLabel *iconoFijo(const QString &icono, int lado, std::function<QColor(const QWidget *)> color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(lado, lado);
    followKorvanTheme(l, [l, icono, lado, color] {
        // The device pixel ratio goes along so that the icon is rendered at the screen's density
        // and is not scaled up.
        l->setPixmap(MaterialIcons::pixmap(icono, lado, color(l), l->devicePixelRatioF()));
    });
    return l;
}

QPushButton *botonTexto(const QString &texto, const QString &nombre, bool error, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // trigger one of these.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    setKorvanStyleVariant(b, KorvanStyleVariant::textButton);
    // The error colour is written into the style sheet as text, so that sheet must be composed
    // again on a theme change. The other variant names no colour and can be set once.
    if (error)
        followKorvanTheme(b, [b] {
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 2px 8px; min-height: 24px; }")
                                 .arg(KorvanTheme::of(b).scheme.error.name()));
        });
    else
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 8px; min-height: 24px; }"));
    return b;
}

} // namespace

// The label is kept as the button's own text, which sizeHint() and paintEvent() read back through
// text(). It is also the tooltip, since a long label is elided when painted.
ReportesCampoTile::ReportesCampoTile(const QString &etiqueta, const QString &icono, QColor colorIcono,
                                     bool emphasized, QWidget *parent)
    : QAbstractButton(parent)
    , m_icono(icono)
    , m_colorIcono(std::move(colorIcono))
    , m_emphasized(emphasized)
{
    setText(etiqueta);
    setToolTip(etiqueta);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The fixed vertical policy holds the tile at the 34 pixels of sizeHint().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The width adds up the left margin, the text, 2 spare pixels, a gap of 6, the 18 pixel icon and
// the right margin of 10. A text 100.4 wide rounds up to 101 and gives 149. The cap of 320 leaves
// 274 for the text, and what does not fit is elided by paintEvent(). These numbers must match the
// ones used there.
QSize ReportesCampoTile::sizeHint() const
{
    // The style sheet's font, not the one before polishing.
    ensurePolished();
    // The weight must be the one paintEvent() uses; measuring the normal weight would give
    // emphasised labels too little room.
    QFont f = font();
    if (m_emphasized)
        f.setWeight(QFont::DemiBold);
    return {std::min(12 + int(std::ceil(QFontMetricsF(f).horizontalAdvance(text()))) + 2 + 6 + 18 + 10, 320), 34};
}

void ReportesCampoTile::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps a one pixel outline, which is centred on its path, inside the
    // widget and sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fondo = m_emphasized ? korvan_color::withAlpha(t.scheme.primary, 0.10) : t.scheme.surfaceContainerHigh;
    // Hover and press replace the base fill instead of tinting it. An emphasised tile goes from
    // 10% to 18% of the primary colour, a plain one from the surface colour to 8% of it.
    if (m_hover || isDown())
        fondo = korvan_color::withAlpha(t.scheme.primary, m_emphasized ? 0.18 : 0.08);
    p.setPen(hasFocus() ? QPen(t.scheme.primary, 1.5) : QPen(korvan_color::withAlpha(t.scheme.outline, 0.25), 1));
    p.setBrush(fondo);
    p.drawRoundedRect(r, 10, 10);
    QFont f = font();
    if (m_emphasized)
        f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    // Mirrors the sums in sizeHint(): in a tile 149 wide the text gets 103 pixels from x 12,
    // ending at 115, and the icon starts 6 further on at 121.
    const QRect texto(12, 0, width() - 12 - 6 - 18 - 10, height());
    p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, texto.width()));
    MaterialIcons::paint(&p, QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18), m_icono, m_colorIcono);
}

void ReportesCampoTile::enterEvent(QEnterEvent *event)
{
    // paintEvent() draws the hover state from this flag, so the change needs a repaint request of
    // its own.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ReportesCampoTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ReportesConfigNivelesPanel::ReportesConfigNivelesPanel(const ReportesConfigFamilia &familia,
                                                       const QStringList &seleccionInicial, QWidget *parent)
    : QWidget(parent)
    , m_form(new ReportesConfigNivelesForm(familia, seleccionInicial, this))
{
    // The lists are filled by reflejar(), which needs both scroll areas, so the shells are created
    // before it is connected to the form or to the theme. The constructor has no direct call to
    // reflejar(): the first fill comes from the last theme binding, which therefore has to stay at
    // the end.
    setObjectName(QStringLiteral("ReportesConfigNivelesPanel"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(10);
    cabecera->addWidget(iconoFijo(QStringLiteral("tune"), 22, [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; },
                                  this));
    auto *titulo = etiquetaSimple(familia.titulo, this);
    titulo->setObjectName(QStringLiteral("ReportesConfigNivelesTitulo"));
    cabecera->addWidget(titulo, 1);
    m_cerrar = new QPushButton(this);
    m_cerrar->setObjectName(QStringLiteral("ReportesConfigNivelesCerrar"));
    m_cerrar->setToolTip(QStringLiteral("Cerrar"));
    m_cerrar->setAccessibleName(QStringLiteral("Cerrar"));
    m_cerrar->setFlat(true);
    m_cerrar->setAutoDefault(false);
    m_cerrar->setFixedSize(36, 36);
    followKorvanTheme(m_cerrar, [this] {
        m_cerrar->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(m_cerrar).scheme.onSurfaceVariant));
    });
    // The panel does not close anything itself. It emits cerrado or guardado, and
    // mostrarConfigNiveles() turns these into the dialog's result.
    connect(m_cerrar, &QPushButton::clicked, this, &ReportesConfigNivelesPanel::cerrado);
    cabecera->addWidget(m_cerrar);
    columna->addLayout(cabecera);

    m_cuerpo = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cuerpo->setSpacing(10);
    m_cuerpo->addWidget(panelShell(QStringLiteral("Disponibles"), QStringLiteral("Toca para activar →"), false,
                                   &m_scrollDisponibles),
                        1);
    // Both arrows sit in one widget so that ajustarDisposicion() can hide them with a single call.
    // It is added without stretch, so the two lists share the remaining width equally.
    m_flechas = new QWidget(this);
    auto *flechas = new QVBoxLayout(m_flechas);
    flechas->setContentsMargins(0, 0, 0, 0);
    flechas->setSpacing(6);
    flechas->addStretch(1);
    const auto apagado = [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; };
    flechas->addWidget(iconoFijo(QStringLiteral("arrow_forward"), 20, apagado, m_flechas));
    flechas->addWidget(iconoFijo(QStringLiteral("arrow_back"), 20, apagado, m_flechas));
    flechas->addStretch(1);
    m_cuerpo->addWidget(m_flechas);
    m_cuerpo->addWidget(panelShell(QStringLiteral("Activos"), familia.subtituloActivos, true, &m_scrollActivos), 1);
    columna->addLayout(m_cuerpo, 1);

    auto *pie = new QHBoxLayout;
    pie->addStretch(1);
    m_guardar = new QPushButton(QStringLiteral("Guardar"), this);
    m_guardar->setObjectName(QStringLiteral("ReportesConfigNivelesGuardar"));
    m_guardar->setAutoDefault(false);
    setKorvanStyleVariant(m_guardar, KorvanStyleVariant::filledButton);
    connect(m_guardar, &QPushButton::clicked, this, &ReportesConfigNivelesPanel::guardado);
    pie->addWidget(m_guardar);
    columna->addLayout(pie);

    followKorvanTheme(this, [this, titulo] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(titulo);
    });
    // This is the way back from the form to the screen: the click handlers change the form and
    // never touch the lists directly.
    connect(m_form, &ReportesConfigNivelesForm::changed, this, &ReportesConfigNivelesPanel::reflejar);
    // The watcher is a child of the panel and goes away with it, so the captured pointer stays
    // valid for as long as the callback can run.
    new WindowResizeWatcher(this, [this] { ajustarDisposicion(); });
    ajustarDisposicion();
    // The tiles take their colours from the theme: a swap builds them again.
    followKorvanTheme(this, [this] { reflejar(); });
}

// The width is capped at 520 in stacked windows and 820 otherwise, leaving at least 24 pixels of
// the window free; the height is 85% of the window. A 1000 by 800 window gives 820 by 680, and one
// 400 wide gives 376. The lower bound of 0 avoids a negative width in windows narrower than 24.
QSize ReportesConfigNivelesPanel::tamanoPara(const QSize &ventana)
{
    const int maximo = ventana.width() < kAnchoApilado ? 520 : 820;
    const int ancho = std::max(0, std::min(maximo, ventana.width() - 24));
    const int alto = std::max(0, int(ventana.height() * 0.85));
    return {ancho, alto};
}

// Measures the window, not the panel: the panel is at most 820 wide and its width already depends
// on this same threshold. The arrows point sideways, so they are hidden while the lists are on top
// of each other.
void ReportesConfigNivelesPanel::ajustarDisposicion()
{
    m_apilado = KorvanTheme::windowSize(this).width() < kAnchoApilado;
    m_cuerpo->setDirection(m_apilado ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_flechas->setVisible(!m_apilado);
}

// Builds the frame around one list and hands its still empty scroll area back through scroll, for
// reflejar() to fill. The activos flag picks the object name and the accent colour.
QWidget *ReportesConfigNivelesPanel::panelShell(const QString &titulo, const QString &subtitulo, bool activos,
                                                QScrollArea **scroll)
{
    auto *marco = new QFrame(this);
    // This name is also the selector in the frame's style sheet and the prefix of the scroll
    // area's name, so it must be set before either is built.
    marco->setObjectName(activos ? QStringLiteral("ReportesConfigActivos") : QStringLiteral("ReportesConfigDisponibles"));
    auto *columna = new QVBoxLayout(marco);
    columna->setContentsMargins(12, 10, 12, 8);
    columna->setSpacing(2);
    auto *t = etiquetaSimple(titulo, marco);
    auto *s = etiquetaSimple(subtitulo, marco);
    columna->addWidget(t);
    columna->addWidget(s);
    auto *divisor = new QFrame(marco);
    divisor->setFixedHeight(1);
    columna->addSpacing(6);
    columna->addWidget(divisor);
    columna->addSpacing(4);
    *scroll = transparentVerticalScrollArea(marco, marco->objectName() + QStringLiteral("Scroll"));
    columna->addWidget(*scroll, 1);
    followKorvanTheme(marco, [marco, t, s, divisor, activos] {
        const KorvanThemeData th = KorvanTheme::of(marco);
        const QColor acento = activos ? th.scheme.primary : th.scheme.onSurfaceVariant;
        // The selector includes the object name because QLabel derives from QFrame: a bare QFrame
        // rule would also put the border around the labels inside.
        marco->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                                 .arg(marco->objectName(), korvan_color::withAlpha(acento, 0.05).name(QColor::HexArgb),
                                      korvan_color::withAlpha(acento, 0.30).name(QColor::HexArgb)));
        th.text.titleSmall.withWeight(800).withColor(acento).applyTo(t);
        th.text.bodySmall.withColor(th.scheme.onSurfaceVariant).applyTo(s);
        divisor->setStyleSheet(QStringLiteral("background: %1;")
                                   .arg(korvan_color::withAlpha(th.scheme.outline, 0.25).name(QColor::HexArgb)));
    });
    return marco;
}

namespace {

// A level's section: its icon and title in the panel's colour, and a column for its header actions and tiles.
struct SeccionNivel
{
    // The widget owns both layouts through Qt's parenting, so the struct can be copied or dropped
    // freely; it just carries pointers for the caller to add to.
    QWidget *seccion;
    QVBoxLayout *columna;
    QHBoxLayout *cabecera;
};

// The title's colour is read from the theme once, without a binding. That is enough because
// reflejar() creates the sections anew on a theme change.
SeccionNivel seccionNivel(const ReportesNivelConfig &nivel, const QString &nombre, bool activos, QWidget *parent)
{
    const KorvanThemeData t = KorvanTheme::of(parent);
    // The column starts as null because it needs the section widget as its parent. The header has
    // no owner until it is added to the column below.
    SeccionNivel s{new QWidget(parent), nullptr, new QHBoxLayout};
    s.seccion->setObjectName(nombre + nivel.clave);
    s.columna = new QVBoxLayout(s.seccion);
    s.columna->setContentsMargins(0, 6, 0, 8);
    s.columna->setSpacing(6);
    s.cabecera->setSpacing(8);
    s.cabecera->addWidget(iconoFijo(nivel.icono, 18,
                                    [activos](const QWidget *w) {
                                        const KorvanThemeData th = KorvanTheme::of(w);
                                        return activos ? th.scheme.primary : th.scheme.onSurfaceVariant;
                                    },
                                    s.seccion));
    auto *titulo = etiquetaSimple(nivel.titulo, s.seccion);
    t.text.titleSmall.withWeight(700).withColor(activos ? t.scheme.primary : t.scheme.onSurface).applyTo(titulo);
    // The stretch goes to the title, so the buttons and the lock that callers append later end up
    // at the right edge.
    s.cabecera->addWidget(titulo, 1);
    s.columna->addLayout(s.cabecera);
    return s;
}

} // namespace

// The activos flag sets the icon, the colour, the name prefix and the direction of the click: an
// active tile removes its field from the level, a free one adds it.
void ReportesConfigNivelesPanel::agregarTiles(QVBoxLayout *columna, const ReportesNivelConfig &nivel,
                                              const ReportesCampos &campos, bool activos)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *tiles = new QWidget(columna->parentWidget());
    auto *flujo = new KorvanFlowLayout(tiles, 6, 6);
    flujo->setContentsMargins(0, 0, 0, 0);
    for (const auto &[campo, etiqueta] : campos) {
        auto *tile = new ReportesCampoTile(etiqueta,
                                           activos ? QStringLiteral("remove_circle_outline") : QStringLiteral("add_circle_outline"),
                                           activos ? t.scheme.error : t.scheme.primary, activos, tiles);
        tile->setObjectName((activos ? QStringLiteral("Activo_") : QStringLiteral("Campo_")) + campo);
        // Copies for the click handler, which outlives this call and its reference arguments.
        const QString c = campo;
        const QString n = nivel.clave;
        // The click changes the form, and its changed signal leads to the rebuild that replaces
        // this very tile. That is why reflejar() must not delete the old widgets on the spot.
        connect(tile, &QAbstractButton::clicked, this, [this, c, n, activos] {
            if (activos)
                m_form->desactivarCampo(c, n);
            else
                m_form->activarCampo(c, n);
        });
        flujo->addWidget(tile);
    }
    columna->addWidget(tiles);
}

QWidget *ReportesConfigNivelesPanel::seccionDisponible(const ReportesNivelConfig &nivel, QWidget *parent)
{
    const SeccionNivel s = seccionNivel(nivel, QStringLiteral("Disponible_"), false, parent);
    const ReportesCampos libres = m_form->camposDisponibles(nivel);
    // With nothing left to activate, the section keeps its title and shows a note instead, and
    // returns before the button that activates the whole level is created.
    if (libres.isEmpty()) {
        const KorvanThemeData t = KorvanTheme::of(this);
        auto *todos = etiquetaSimple(QStringLiteral("Todos activos"), s.seccion);
        t.text.bodySmall.withItalic().withColor(t.scheme.onSurfaceVariant).applyTo(todos);
        s.columna->addWidget(todos);
        return s.seccion;
    }
    auto *todo = botonTexto(QStringLiteral("Todo"), QStringLiteral("Todo_") + nivel.clave, false, s.seccion);
    const QString clave = nivel.clave;
    connect(todo, &QPushButton::clicked, this, [this, clave] { m_form->activarTodoNivel(clave); });
    s.cabecera->addWidget(todo);
    agregarTiles(s.columna, nivel, libres, false);
    return s.seccion;
}

QWidget *ReportesConfigNivelesPanel::seccionActiva(const ReportesNivelConfig &nivel, QWidget *parent)
{
    const SeccionNivel s = seccionNivel(nivel, QStringLiteral("Activo_"), true, parent);
    const ReportesCampos elegidos = m_form->camposSeleccionados(nivel);
    if (!elegidos.isEmpty()) {
        // Root and other levels differ in the wording of the button; both call
        // desactivarTodoNivel(), so any special treatment of the root belongs in the form.
        auto *quitar = botonTexto(nivel.raiz ? QStringLiteral("Limpiar") : QStringLiteral("Quitar"),
                                  QStringLiteral("Quitar_") + nivel.clave, true, s.seccion);
        const QString clave = nivel.clave;
        connect(quitar, &QPushButton::clicked, this, [this, clave] { m_form->desactivarTodoNivel(clave); });
        s.cabecera->addWidget(quitar);
    }
    if (nivel.raiz) {
        auto *candado = iconoFijo(QStringLiteral("lock_outline"), 16,
                                  [](const QWidget *w) { return KorvanTheme::of(w).scheme.outline; }, s.seccion);
        candado->setObjectName(QStringLiteral("CandadoRaiz"));
        s.cabecera->addWidget(candado);
    }
    // This also runs for an empty selection and then adds a row without tiles, so a level that the
    // form lists here still shows its title.
    agregarTiles(s.columna, nivel, elegidos, true);
    return s.seccion;
}

void ReportesConfigNivelesPanel::reflejar()
{
    // The lists are small (at most 47 tiles): each change rebuilds both lists
    // inside their scroll areas, which keep their positions.
    const auto rehacer = [](QScrollArea *scroll, const std::function<void(QVBoxLayout *, QWidget *)> &llenar) {
        // The position is read before the old content is taken out, because the scroll bar's range
        // follows the content.
        const int y = scroll->verticalScrollBar()->value();
        auto *contenido = new QWidget;
        contenido->setAttribute(Qt::WA_TranslucentBackground);
        auto *lista = new QVBoxLayout(contenido);
        lista->setContentsMargins(0, 0, 4, 0);
        lista->setSpacing(0);
        llenar(lista, contenido);
        // The stretch at the end keeps the sections at the top when they are shorter than the
        // visible area.
        lista->addStretch(1);
        // setWidget() would delete the previous widget at once, and that may hold the tile whose
        // click is still being handled. Taking it out first and using deleteLater() lets the click
        // finish.
        if (QWidget *viejo = scroll->takeWidget())
            viejo->deleteLater();
        scroll->setWidget(contenido);
        scroll->verticalScrollBar()->setValue(y);
    };
    // The free side walks through all levels of the family, while the active side shows the levels
    // the form names, so a level can be missing there.
    rehacer(m_scrollDisponibles, [this](QVBoxLayout *lista, QWidget *contenido) {
        for (const ReportesNivelConfig &n : m_form->familia().niveles)
            lista->addWidget(seccionDisponible(n, contenido));
    });
    rehacer(m_scrollActivos, [this](QVBoxLayout *lista, QWidget *contenido) {
        for (const ReportesNivelConfig *n : m_form->nivelesConSeccionActiva())
            lista->addWidget(seccionActiva(*n, contenido));
    });
}

namespace {

// The family arrives by reference and may be a temporary of the caller, so it must be read before
// the first co_await. A QCoro task runs eagerly up to that point, which is where the panel is
// built from it.
QCoro::Task<std::optional<QStringList>> mostrarConfigNiveles(QWidget *context, const ReportesConfigFamilia &familia,
                                                             QStringList seleccion)
{
    auto *contenido = new ReportesConfigNivelesPanel(familia, seleccion);
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, contenido, QMargins(20, 16, 20, 14));
    // Given the window's size, this returns the centred rectangle: for 1000 by 800 the 820 by 680
    // dialog is placed at 90, 60.
    auto *route = new ModalPanelRoute(context, panel, [](const QSize &ventana) {
        const QSize s = ReportesConfigNivelesPanel::tamanoPara(ventana);
        return QRect((ventana.width() - s.width()) / 2, (ventana.height() - s.height()) / 2, s.width(), s.height());
    });
    route->setObjectName(QStringLiteral("ReportesConfigNivelesDialog"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    // The route deletes itself on closing and the panel goes with it, so the selection travels in
    // a holder shared between the save handler and this coroutine.
    auto resultado = std::make_shared<std::optional<QStringList>>();
    QObject::connect(contenido, &ReportesConfigNivelesPanel::cerrado, route, [route] { route->reject(); });
    // The result is taken from the form before accept(), while the panel certainly still exists.
    QObject::connect(contenido, &ReportesConfigNivelesPanel::guardado, route, [route, contenido, resultado] {
        *resultado = contenido->form().resultado();
        route->accept();
    });
    // Any code other than Accepted ends in no value, which tells the caller to keep its present
    // selection apart from a saved one.
    const int code = co_await askDialog(route, QDialog::Rejected);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<QStringList> r = *resultado;
    co_return r;
}

} // namespace

// Not a coroutine itself: it returns the task of mostrarConfigNiveles(), so its own locals and
// temporaries are gone before the user answers. The selection is moved into the coroutine's
// parameter and lives on there.
QCoro::Task<std::optional<QStringList>> showReportesServiciosConfigDialog(QWidget *context, QStringList seleccion)
{
    return mostrarConfigNiveles(context, ReportesConfigFamilia::servicios(), std::move(seleccion));
}

QCoro::Task<std::optional<QStringList>> showReportesEventualesConfigDialog(QWidget *context, QStringList seleccion)
{
    return mostrarConfigNiveles(context, ReportesConfigFamilia::eventuales(), std::move(seleccion));
}

QCoro::Task<std::optional<QStringList>> showReportesCuentasConfigDialog(QWidget *context, QStringList seleccion)
{
    return mostrarConfigNiveles(context, ReportesConfigFamilia::cuentas(), std::move(seleccion));
}
