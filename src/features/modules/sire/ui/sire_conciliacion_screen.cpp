/*
 * Builds the screen that reconciles one month's purchase and sales books with SUNAT and checks
 * purchases against payments. The widgets are built once; after that every change goes through
 * `SireConciliacionState`: a click calls the state, the state emits `changed`, and `reflejar`
 * repaints the tabs, the header and the visible half from it. Only a few flags, such as open
 * panels and the closing switch, live in the screen. Operations sent to SUNAT run as detached
 * coroutines that wait for a confirmation first, except closing, which sits behind its own switch.
 * The state must exist before the widgets are built, and the widgets before the first repaint.
 */
#include "features/modules/sire/ui/sire_conciliacion_screen.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/contabilidad/utils/conciliacion_items.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/sire/ui/sire_conciliacion_tabla.h"
#include "features/modules/sire/ui/sire_ui_comun.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/transparent_scroll_area.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

using sire_conciliacion::texto;

// These tones are fixed and do not follow the theme. `pintarMarco` and the cards make them fit
// light and dark by changing the opacity they are laid on with.
constexpr QRgb kVerde = 0xFF2E7D32;
constexpr QRgb kNaranja = 0xFFE65100;
constexpr QRgb kRojo = 0xFFC62828;
constexpr QRgb kGris = 0xFF616161;
constexpr QRgb kAzulGris = 0xFF455A64;
constexpr QRgb kAmbar = 0xFFD97706;
constexpr QRgb kEsmeralda = 0xFF10B981;
// Window widths in pixels at which the layout changes: full tab labels, the long text of the
// compare button, and roomy summary cards. They are tested again on each repaint, so
// `widthChanged` only has to repaint.
constexpr int kTabsEtiquetaDesde = 500;
constexpr int kCabeceraAnchaDesde = 560;
constexpr int kTarjetasAnchasDesde = 500;

QString css(const QColor &c)
{
    return korvan_color::cssColor(c);
}

QLabel *etiqueta(QWidget *parent, const QString &nombre, std::function<KorvanTextStyle(const QWidget *)> estilo)
{
    return sireLabel(parent, nombre, std::move(estilo));
}

KorvanTextStyle apagado(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
}

KorvanTextStyle cuerpo(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return t.text.bodyMedium.withColor(t.scheme.onSurface);
}

// A framed box; with a tone, bordered and tinted in it.
QFrame *marco(QWidget *parent, const QString &nombre)
{
    auto *m = new QFrame(parent);
    m->setObjectName(nombre);
    return m;
}

// A style sheet set again, even the same one, polishes the widget's whole subtree once
// more: the screen repaints its parts on every change of the state, so only a new one is set.
void fijarHoja(QWidget *w, const QString &hoja)
{
    if (w->styleSheet() != hoja)
        w->setStyleSheet(hoja);
}

// The selector names the object, so the border and background stay on this frame and do not reach
// the frames and labels inside it. The frame needs its object name before this runs. A tone
// replaces both neutral colours: 7% opacity behind the content in a light theme, 16% in a dark
// one, and 55% on the border in both.
void pintarMarco(QFrame *m, const std::optional<QColor> &tono = std::nullopt, int radio = 14)
{
    const KorvanThemeData t = KorvanTheme::of(m);
    QColor fondo = t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLow;
    QColor borde = korvan_color::withAlpha(t.scheme.outlineVariant, 0.7);
    if (tono) {
        fondo = korvan_color::withAlpha(*tono, t.dark ? 0.16 : 0.07);
        borde = korvan_color::withAlpha(*tono, 0.55);
    }
    fijarHoja(m, QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                     .arg(m->objectName(), css(fondo), css(borde))
                     .arg(radio));
}

void ponerIcono(QLabel *l, const QString &icono, const QColor &color, int tamano)
{
    // The label is fixed to the size of the icon, so changing from one icon to another does not
    // shift the text beside it.
    l->setPixmap(MaterialIcons::icon(icono, color).pixmap(tamano, tamano));
    l->setFixedSize(tamano, tamano);
}

// A filled action button whose icon turns into a spinner while busy.
BusyIconButton *botonAccion(QWidget *parent, const QString &nombre, const QString &icono, const QString &textoBoton,
                            bool relleno = true)
{
    auto *b = new BusyIconButton(icono, textoBoton, parent);
    b->setObjectName(nombre);
    b->setMinimumHeight(44);
    // `relleno` false gives the outlined look, used for secondary actions such as checking again
    // or updating the phase.
    setKorvanStyleVariant(b, relleno ? KorvanStyleVariant::filledButton : KorvanStyleVariant::outlinedButton);
    return b;
}

// The button starts with an icon and no text. Its label, tooltip and width come later from
// `reflejarFiltros` or `reflejarBancarizacion`, which know the current filter and the room there
// is. The icon is drawn again on a theme change because its colour is baked into the picture.
QPushButton *botonFiltro(QWidget *parent, const QString &nombre, const QString &icono)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(nombre);
    b->setFixedHeight(48);
    setKorvanStyleVariant(b, KorvanStyleVariant::outlinedButton);
    followKorvanTheme(b, [b, icono] { b->setIcon(MaterialIcons::icon(icono, KorvanTheme::brandIconColor(b))); });
    return b;
}

// The card shown before a result: a large icon over a centred text.
QFrame *tarjetaVacia(QWidget *parent, const QString &nombre, QLabel *&icono, QLabel *&textoVacio)
{
    QFrame *c = marco(parent, nombre);
    followKorvanTheme(c, [c] { pintarMarco(c); });
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(14, 24, 14, 24);
    col->setSpacing(12);
    // Both labels go back to the caller through the reference arguments and are still blank here.
    // The frame owns them, so the caller only keeps the pointers to fill them.
    icono = new QLabel(c);
    col->addWidget(icono, 0, Qt::AlignHCenter);
    textoVacio = etiqueta(c, nombre + QStringLiteral("Texto"), cuerpo);
    textoVacio->setAlignment(Qt::AlignCenter);
    col->addWidget(textoVacio);
    return c;
}

void iconoVacio(QLabel *l, const QString &icono)
{
    const KorvanThemeData t = KorvanTheme::of(l);
    ponerIcono(l, icono, korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.6), 48);
}

std::optional<QString> textoOpcional(const QJsonValue &v)
{
    // Blank text counts as missing, so a caller can give a default with `value_or` for a field
    // that is absent, empty or only spaces.
    const QString s = texto(v).trimmed();
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

QString etiquetaFilas(int limite)
{
    return limite < 1 ? QStringLiteral("Todos") : QString::number(limite) + QStringLiteral(" filas");
}

} // namespace

// ---- summary card ----

SireTarjetaResumen::SireTarjetaResumen(QRgb tono, const QString &icono, const QString &etiquetaLarga,
                                       const QString &etiquetaCorta, const QString &tooltip, QWidget *parent)
    : QFrame(parent)
    , m_tono(QColor::fromRgba(tono))
    , m_icono(icono)
{
    // `pintar` uses this name as its style selector, so the two must stay the same.
    setObjectName(QStringLiteral("SireTarjetaResumen"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 10, 8, 10);
    col->setSpacing(4);
    m_icon = new QLabel(this);
    col->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_etiqueta = new QLabel(this);
    m_etiqueta->setAlignment(Qt::AlignCenter);
    m_etiqueta->setTextFormat(Qt::PlainText);
    m_etiqueta->setMinimumWidth(0);
    // The label's own width is ignored, so a long text cannot widen its card and break the equal
    // share that the row gives to each one. `pintar` shortens the text to fit.
    m_etiqueta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m_etiqueta);
    m_conteo = new QLabel(QStringLiteral("0"), this);
    m_conteo->setAlignment(Qt::AlignCenter);
    col->addWidget(m_conteo);
    // Comes after the three labels exist, because `setTextos` paints at once and `pintar` writes
    // to all of them.
    setTextos(etiquetaLarga, etiquetaCorta, tooltip);
    followKorvanTheme(this, [this] { pintar(); });
}

void SireTarjetaResumen::setTextos(const QString &etiquetaLarga, const QString &etiquetaCorta, const QString &tooltip)
{
    // Both wordings are kept, so a later switch between narrow and wide needs no new texts from
    // the caller.
    m_larga = etiquetaLarga;
    m_corta = etiquetaCorta;
    setToolTip(tooltip);
    pintar();
}

void SireTarjetaResumen::setConteo(int n)
{
    m_conteo->setText(QString::number(n));
}

void SireTarjetaResumen::setEstrecha(bool estrecha)
{
    // The screen calls this on every repaint. Leaving early when nothing changed saves a full
    // repaint of the card.
    if (estrecha == m_estrecha)
        return;
    m_estrecha = estrecha;
    pintar();
}

// Repaints the card from its stored tone, texts and narrow flag, so any setter can change its
// field and call this. The count is styled here but its number is left alone; `setConteo` writes
// that.
void SireTarjetaResumen::pintar()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    fijarHoja(this, QStringLiteral("QFrame#SireTarjetaResumen { background: %1; border: 1px solid %2; border-radius: 12px; }")
                        .arg(css(korvan_color::withAlpha(m_tono, t.dark ? 0.22 : 0.08)),
                             css(korvan_color::withAlpha(m_tono, 0.35))));
    const int icono = m_estrecha ? 18 : 24;
    ponerIcono(m_icon, m_icono, m_tono, icono);
    const QString textoEtiqueta = m_estrecha ? m_corta : m_larga;
    // The 16 pixels are the left and right margins of 8. A card 120 wide leaves 104 for the text;
    // the floor of 40 keeps some letters when the card is very narrow.
    m_etiqueta->setText(m_etiqueta->fontMetrics().elidedText(textoEtiqueta, Qt::ElideRight, std::max(40, width() - 16)));
    // A screen reader gets the whole wording even when the visible text is cut with an ellipsis.
    m_etiqueta->setAccessibleName(textoEtiqueta);
    (m_estrecha ? t.text.labelSmall : t.text.labelLarge).withColor(t.scheme.onSurface).applyTo(m_etiqueta);
    (m_estrecha ? t.text.titleLarge : t.text.headlineSmall).withWeight(800).withColor(m_tono).applyTo(m_conteo);
}

// ---- screen ----

SireConciliacionDependencias SireConciliacionScreen::dependenciasReales(QWidget *owner)
{
    SireConciliacionDependencias d;
    // The function stored below may be called after the owner is gone. The guarded pointer then
    // reads as null instead of pointing at a deleted widget.
    QPointer<QWidget> dueno(owner);
    d.elegirDestino = [dueno](QString titulo, QString nombre) {
        return pickSaveFilePath(dueno, std::move(titulo), std::move(nombre), QStringList{QStringLiteral("txt")});
    };
    return d;
}

QString SireConciliacionScreen::textoConfirmacion(const QString &mensaje)
{
    // The warning is joined here, after a blank line, so every operation that asks for
    // confirmation carries the same one and callers pass only their own sentence.
    return mensaje + QStringLiteral("\n\nEn SUNAT esta acción no se deshace fácilmente. Después solo quedan ajustes posteriores.");
}

SireConciliacionScreen::SireConciliacionScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                                               ShellVariantNotifier *shellVariant, SireConciliacionDependencias deps,
                                               QWidget *parent)
    : MonthListPage(periodos, kModulo, parent)
{
    setObjectName(QStringLiteral("stag_conciliacion_screen"));
    // Fills in the file picker only when the caller gave none. It has to happen before `deps` is
    // moved into the state on the next step.
    if (!deps.elegirDestino)
        deps.elegirDestino = dependenciasReales(this).elegirDestino;
    m_state = std::make_unique<SireConciliacionState>(repo, std::move(deps));
    // Kept as a function that returns an awaitable answer, so `confirmarYEjecutar` does not depend
    // on the dialog itself. It captures the raw `this`, as the function is a member and lives no
    // longer than the screen.
    m_confirmador = [this](QString titulo, QString textoPregunta) {
        GlassPanelPregunta p;
        p.objectName = QStringLiteral("SireConfirmarOperacion");
        p.icon = QStringLiteral("warning_amber");
        p.iconColor = QColor::fromRgba(kNaranja);
        p.title = std::move(titulo);
        p.text = std::move(textoPregunta);
        p.confirmLabel = QStringLiteral("Continuar");
        p.maxWidth = 440;
        return glassPanelPreguntar(this, std::move(p));
    };
    // The stored month when it is a valid "YYYY-MM"; else the state's own (today).
    if (periodos) {
        // The text must split into exactly two parts. Otherwise both flags stay false, and the
        // period that the state began with is kept.
        const QStringList partes = periodos->mesYyyyMmRequeridoPara(kModulo).split(QLatin1Char('-'));
        bool okA = false;
        bool okM = false;
        const int anio = partes.size() == 2 ? partes.at(0).toInt(&okA) : 0;
        const int mes = partes.size() == 2 ? partes.at(1).toInt(&okM) : 0;
        if (okA && okM && mes >= 1 && mes <= 12)
            m_state->setPeriodo(anio, mes);
    }
    // The picker answers with an optional month. When it is closed without a choice the value is
    // empty and `elegido` is not called, so the period stays as it was and no load begins.
    setPeriodoPicker([](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerDialog(anchor->window(), anchor, meses ? meses->value(0) : QString(),
                                      [elegido = std::move(elegido)](const std::optional<QString> &valor) {
                                          if (valor)
                                              elegido(MesesSeleccion(QStringList{*valor}));
                                      },
                                      false);
    });
    // Needs `m_state`, which the tabs, filters and buttons use in their handlers, and must come
    // before the connections and the first repaint, which write to the widgets made here.
    construir(shellVariant);
    // The one path from data to widgets: handlers change the state and do not repaint on their
    // own, apart from those that flip a flag kept in the screen.
    connect(m_state.get(), &SireConciliacionState::changed, this, &SireConciliacionScreen::reflejar);
    connect(m_state.get(), &SireConciliacionState::aviso, this, [](SireAvisoTipo tipo, const QString &t) { sireAvisar(tipo, t); });
    followKorvanTheme(this, [this] { reflejar(); });
    reflejar();
    // After the first frame, and only while the screen still exists: the purchases tab.
    QTimer::singleShot(0, this, [this] {
        // The section name is announced before the load starts. The timer has the screen as its
        // context, so Qt drops the call if the screen is deleted first.
        syncSubpantalla();
        cargar();
    });
}

SireConciliacionScreen::~SireConciliacionScreen()
{
    // Hands back the value that the last `syncSubpantalla` received, so the shared context, which
    // outlives this screen, is told which entry to clear.
    if (m_subpantalla)
        KorvanExpertContext::instance().clearSubpantalla(m_subpantalla);
}

SireConciliacionTabla *SireConciliacionScreen::tablaActual() const
{
    return m_state->esCompras() ? m_tablaCompras : m_tablaVentas;
}

void SireConciliacionScreen::cargar()
{
    // Set when a load is started, not when it ends.
    m_cargaInicialHecha = true;
    // The task runs on its own and this returns at once. The results reach the widgets through the
    // state's `changed` signal, not through a return value.
    startDetached(m_state->cargarDatosPeriodo(), QStringLiteral("sire.conciliacion.carga"));
}

void SireConciliacionScreen::syncSubpantalla()
{
    // The position in this list is the tab index, so the order must match the buttons made in
    // `construirTabs`. An index outside the list announces no section.
    static const QStringList nombres{QStringLiteral("compras"), QStringLiteral("ventas"), QStringLiteral("bancarizacion")};
    const int tab = m_state->tabIndex();
    m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(
        tab >= 0 && tab < nombres.size() ? std::optional<QString>(nombres.at(tab)) : std::nullopt);
}

void SireConciliacionScreen::seleccionarTab(int tab)
{
    // A click on the tab already shown does nothing, which avoids a needless repaint and a second
    // load.
    if (tab == m_state->tabIndex())
        return;
    m_state->setTabIndex(tab);
    syncSubpantalla();
    // The new tab may still lack its data. A load is asked for only if the first step is not done
    // and nothing is loading already.
    if (!m_state->paso1Completado() && !m_state->cargando()) {
        QTimer::singleShot(0, this, [this, tab] {
            // Everything is checked again when the timer fires, because another click may have
            // changed the tab, or a load may have begun, since it was set. Without this, quick
            // clicks through the tabs could start several loads.
            if (m_state->tabIndex() == tab && !m_state->paso1Completado() && !m_state->cargando())
                cargar();
        });
    }
}

MesesSeleccion SireConciliacionScreen::mesesFiltro() const
{
    // Uses the form with a hyphen and a padded month: year 2025 and month 3 give "2025-03".
    // `guardarPeriodo` reads this same form.
    return MesesSeleccion(QStringList{QStringLiteral("%1-%2").arg(m_state->anio()).arg(m_state->mes(), 2, 10, QLatin1Char('0'))});
}

bool SireConciliacionScreen::guardarPeriodo(const MesesSeleccion &meses)
{
    const QString s = meses ? meses->value(0) : QString();
    // Seven characters is the length of "2025-03". A missing selection gives an empty text and is
    // refused here, before anything is split or stored.
    if (s.size() < 7 || !s.contains(QLatin1Char('-')))
        return false;
    const QStringList partes = s.split(QLatin1Char('-'));
    bool okA = false;
    bool okM = false;
    const int anio = partes.at(0).toInt(&okA);
    const int mes = partes.value(1).toInt(&okM);
    if (!okA || !okM || mes < 1 || mes > 12)
        return false;
    // Reached only with a month from 1 to 12, so a refused text leaves both the state and the
    // shared store as they were. The store is optional, so the screen also works without one.
    m_state->setPeriodo(anio, mes);
    if (periodoStore())
        periodoStore()->setMesPara(kModulo, s);
    return true;
}

// The argument is not used: `cargar` loads the state's own period, so `guardarPeriodo` must have
// put the new month there before this runs.
void SireConciliacionScreen::periodoElegido(const MesesSeleccion &)
{
    refreshPeriodoButton();
    cargar();
}

void SireConciliacionScreen::widthChanged()
{
    // Labels are cut and layouts chosen from the window's width at the time of painting, so a new
    // width needs the whole screen painted again.
    reflejar();
}

void SireConciliacionScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    // Without a shell variant the title starts hidden. With one, the first value is read here and
    // the title is then tied to later changes.
    const bool conTitulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *titulo =
        KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("balance"), QStringLiteral("Conciliación"), conTitulo);
    auto *tituloMarco = new QWidget(this);
    auto *tl = new QVBoxLayout(tituloMarco);
    tl->setContentsMargins(16, 8, 16, 0);
    tl->addWidget(titulo);
    raiz->addWidget(tituloMarco);
    followModuleScreenTitle(shellVariant, titulo);
    raiz->addWidget(construirTabs());

    m_scroll = transparentVerticalScrollArea(this, QStringLiteral("SireConciliacionScroll"));
    raiz->addWidget(m_scroll, 1);
    // Made without a parent because `setWidget` below hands it to the scroll area, which then owns
    // it. Its layout is complete by then, as Qt requires for the content to be shown.
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(20);
    col->addWidget(construirCabecera());
    // The book half and the payments half sit in the same column. `reflejar` shows one and hides
    // the other, so changing tabs builds nothing.
    m_libro = construirLibro();
    col->addWidget(m_libro);
    m_banc = construirBancarizacion();
    col->addWidget(m_banc);
    // Takes up the spare height, so short content stays at the top instead of being spread over
    // the page.
    col->addStretch(1);
    m_scroll->setWidget(contenido);
}

QWidget *SireConciliacionScreen::construirTabs()
{
    auto *host = new QWidget(this);
    auto *fila = new QHBoxLayout(host);
    fila->setContentsMargins(16, 8, 16, 0);
    auto *barra = marco(host, QStringLiteral("SireTabsBarra"));
    followKorvanTheme(barra, [barra] {
        const KorvanThemeData t = KorvanTheme::of(barra);
        barra->setStyleSheet(QStringLiteral("QFrame#SireTabsBarra { background: %1; border-radius: 14px; }")
                                 .arg(css(t.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainer)));
    });
    auto *tl = new QHBoxLayout(barra);
    tl->setContentsMargins(4, 4, 4, 4);
    tl->setSpacing(4);
    const QList<std::pair<QString, QString>> tabs{{QStringLiteral("shopping_cart"), QStringLiteral("Compras")},
                                                  {QStringLiteral("point_of_sale"), QStringLiteral("Ventas")},
                                                  {QStringLiteral("account_balance"), QStringLiteral("Bancarización")}};
    // The loop position is the tab index handed to `seleccionarTab`. The order here, the names in
    // `syncSubpantalla` and the state's tab numbers have to agree.
    for (int i = 0; i < tabs.size(); ++i) {
        auto *b = new QPushButton(barra);
        b->setObjectName(QStringLiteral("SireTab%1").arg(i));
        // Icon and label are kept as properties because a narrow tab has its visible text emptied.
        // `reflejarTabs` reads them from here each time.
        b->setProperty("icono", tabs.at(i).first);
        b->setAccessibleName(tabs.at(i).second);
        b->setProperty("etiqueta", tabs.at(i).second);
        b->setIconSize(QSize(18, 18));
        // The text's width is ignored, so the stretch factors alone decide how the bar is shared
        // out.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(b, &QPushButton::clicked, this, [this, i] { seleccionarTab(i); });
        tl->addWidget(b, 1);
        m_tabs << b;
    }
    fila->addWidget(barra);
    return host;
}

void SireConciliacionScreen::reflejarTabs()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool etiquetas = KorvanTheme::windowWidthAtLeast(this, kTabsEtiquetaDesde);
    // Narrow, the chosen tab takes half the bar so that its label fits whole; the others show
    // only their icons. The widths follow the window, as the layout will give them.
    const int n = int(m_tabs.size());
    // The cast relies on the bar having the horizontal box layout given to it in `construirTabs`.
    // Another kind of layout there would make this invalid.
    auto *fila = static_cast<QBoxLayout *>(m_tabs.at(0)->parentWidget()->layout());
    // Takes off the two outer margins of 16, the bar's two margins of 4 and the gaps of 4. A
    // window of 400 with three tabs leaves 400 - 32 - 8 - 8 = 352.
    const int libre = std::max(0, window()->width() - 2 * 16 - 2 * 4 - 4 * (n - 1));
    for (int i = 0; i < m_tabs.size(); ++i) {
        QPushButton *b = m_tabs.at(i);
        const bool sel = i == m_state->tabIndex();
        const bool ancha = sel && !etiquetas;
        // With three tabs the chosen one gets a stretch of 2 against 1 and 1, which is half of the
        // bar. When labels fit everywhere, each tab gets 1.
        fila->setStretch(i, ancha ? n - 1 : 1);
        // Works out the same shares in pixels. From 352 the chosen tab gets 176 and the others 88
        // each; in a wide window every tab gets a third.
        const int ancho = etiquetas ? libre / n : ancha ? libre / 2 : libre / (2 * (n - 1));
        const QColor color = sel ? t.scheme.onPrimary : t.scheme.onSurfaceVariant;
        b->setIcon(MaterialIcons::icon(b->property("icono").toString(), color));
        const QString e = b->property("etiqueta").toString();
        // The 44 pixels are set aside for the icon, the gap and the padding: a tab of 176 leaves
        // 132 for its label, and never less than 30 is assumed.
        b->setText(sel || etiquetas ? b->fontMetrics().elidedText(e, Qt::ElideRight, std::max(30, ancho - 44)) : QString());
        // A tab that shows only its icon carries its name in the tooltip instead. The accessible
        // name was set once and stays whole.
        b->setToolTip(sel || etiquetas ? QString() : e);
        b->setFixedHeight(etiquetas ? 44 : 38);
        fijarHoja(b, QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 11px;"
                                    " font-weight: %3; padding: 0 8px; }")
                         .arg(sel ? css(t.scheme.primary) : QStringLiteral("transparent"), css(color))
                         .arg(sel ? 600 : 500));
    }
}

QFrame *SireConciliacionScreen::construirCabecera()
{
    m_cabecera = marco(this, QStringLiteral("SireCabecera"));
    followKorvanTheme(m_cabecera, [this] { pintarMarco(m_cabecera); });
    auto *col = new QVBoxLayout(m_cabecera);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(10);
    QLabel *l = etiqueta(m_cabecera, QStringLiteral("SireCabeceraEtiqueta"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall;
    });
    l->setText(QStringLiteral("Período a validar"));
    col->addWidget(l);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(10);
    // The button asks `mesesFiltro` for its month through the function given here, so refreshing
    // it picks up the state's current period without passing a value along.
    m_periodoBoton = createPeriodoButton(
        QStringLiteral("SirePeriodoConciliacion"),
        PeriodoFiltroButton::Look{QStringLiteral("calendar_month"), PeriodoFiltroButton::IconTone::primary, 600,
                                  [this] { return mesesFiltro(); }},
        m_cabecera);
    // With the preferred width ignored here and on the compare button, and a stretch of 1 each,
    // the two share the row equally. `reflejarComparar` counts on that when it works out its
    // width.
    m_periodoBoton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fila->addWidget(m_periodoBoton, 1);
    // Starts without text: `reflejarComparar` chooses the long or the short wording, or none, once
    // the width is known.
    m_comparar = new BusyIconButton(QStringLiteral("compare_arrows"), QString(), m_cabecera);
    m_comparar->setObjectName(QStringLiteral("SireBotonComparar"));
    m_comparar->setMinimumHeight(48);
    m_comparar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(m_comparar, &QPushButton::clicked, this, &SireConciliacionScreen::pulsarComparar);
    fila->addWidget(m_comparar, 1);
    col->addLayout(fila);
    return m_cabecera;
}

// Acts on a click according to the tab. The book tabs start a comparison; the payments tab only
// reveals what the load already brought. A click that cannot be served gets a warning that says
// why, which is the reason the button stays enabled while it is idle and not ready.
void SireConciliacionScreen::pulsarComparar()
{
    SireConciliacionState &s = *m_state;
    if (s.tabIndex() == SireConciliacionState::kTabBancarizacion) {
        // Being loaded is not enough, since a new load may be running over the old data. In that
        // case the loading message is given instead of the result.
        if (s.bancarizacionCargada() && !s.cargando())
            s.mostrarResultadoBancarizacion();
        else if (s.cargando())
            MirethFeedback::warning(QStringLiteral("Se están cargando los datos del período."));
        else
            MirethFeedback::warning(QStringLiteral("Los datos del período aún no están listos."));
        return;
    }
    // The state decides whether a comparison may start, and `reflejarComparar` paints the button
    // from the same test, so the look and the click agree.
    if (s.puedeComparar()) {
        startDetached(s.comparar(), QStringLiteral("sire.conciliacion.comparar"));
        return;
    }
    // A reason is shown when the state gives one; with none, the click passes in silence.
    if (const std::optional<QString> motivo = s.motivoBloqueoComparar())
        MirethFeedback::warning(*motivo);
}

void SireConciliacionScreen::reflejarComparar()
{
    const SireConciliacionState &s = *m_state;
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool banc = s.tabIndex() == SireConciliacionState::kTabBancarizacion;
    // On the payments tab, ready means that its data is loaded and nothing is loading. On the book
    // tabs it is the state's own test.
    const bool listo = banc ? s.bancarizacionCargada() && !s.cargando() : s.puedeComparar();
    const bool ocupado = banc ? s.cargando() : s.comparando() || s.cargando();
    const bool estrecho = !KorvanTheme::windowWidthAtLeast(this, kCabeceraAnchaDesde);
    const QString e = estrecho ? QStringLiteral("Comparar") : QStringLiteral("Comparar y ver resultado");
    // Half of the header's row: the button's width once laid out.
    const int ancho = (window()->width() - 2 * 16 - 2 * 14 - 10) / 2;
    // Below 64 pixels there is no room left for text beside the icon, so the button shows the icon
    // alone and moves its wording to the tooltip. At 165 the label has 101 to use.
    const bool soloIcono = ancho < 64;
    m_comparar->setAccessibleName(e);
    m_comparar->setText(soloIcono ? QString() : m_comparar->fontMetrics().elidedText(e, Qt::ElideRight, std::max(24, ancho - 64)));
    m_comparar->setToolTip(soloIcono ? e : QString());
    // Work in progress shows a spinner only while the button is not ready, so a ready button keeps
    // its check mark.
    const bool spinner = !listo && ocupado;
    m_comparar->setBusy(spinner);
    // Disabled only while busy and not ready. Idle and not ready still takes clicks, and
    // `pulsarComparar` answers them with the reason.
    m_comparar->setEnabled(listo || !ocupado);
    const char *variante = listo ? KorvanStyleVariant::filledButton : KorvanStyleVariant::outlinedButton;
    // The variant is compared first because the screen repaints often, and setting the same look
    // again would be needless styling work.
    if (m_comparar->property(KorvanStyleVariant::property).toString() != QLatin1String(variante))
        setKorvanStyleVariant(m_comparar, variante);
    // While the button is busy its icon is left to the spinner and not set here.
    if (!spinner)
        m_comparar->setIcon(listo ? MaterialIcons::icon(QStringLiteral("check_circle"), QColor::fromRgba(kVerde))
                                  : MaterialIcons::icon(QStringLiteral("compare_arrows"),
                                                        korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.7)));
    m_comparar->setProperty("listo", listo);
}

QWidget *SireConciliacionScreen::construirLibro()
{
    auto *w = new QWidget(this);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    // This card and `m_resultado` take turns: `reflejarLibro` shows the card while there is no
    // summary and the result once there is one.
    m_vacio = tarjetaVacia(w, QStringLiteral("SireConciliacionVacia"), m_vacioIcono, m_vacioTexto);
    col->addWidget(m_vacio);

    m_resultado = new QWidget(w);
    auto *rcol = new QVBoxLayout(m_resultado);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(16);
    m_tituloResultado = etiqueta(m_resultado, QStringLiteral("SireTituloResultado"), [](const QWidget *x) {
        return KorvanTheme::of(x).text.titleMedium.withWeight(700);
    });
    rcol->addWidget(m_tituloResultado);

    m_filaTarjetas = new QWidget(m_resultado);
    auto *tf = new QHBoxLayout(m_filaTarjetas);
    tf->setContentsMargins(0, 0, 0, 0);
    tf->setSpacing(8);
    // The cards must keep this order: matched, to add, to correct, to review. `reflejarLibro`
    // fills them by position. The first one starts without texts because its wording depends on
    // whether purchases or sales are shown.
    m_tarjetas << new SireTarjetaResumen(kVerde, QStringLiteral("check_circle_outline"), QString(), QString(), QString(), m_filaTarjetas)
               << new SireTarjetaResumen(kNaranja, QStringLiteral("add_circle_outline"), QStringLiteral("Por Agregar"),
                                         QStringLiteral("Agregar"),
                                         QStringLiteral("Faltan en la propuesta SUNAT. En esta fase debes usar Reemplazar propuesta."),
                                         m_filaTarjetas)
               << new SireTarjetaResumen(kRojo, QStringLiteral("warning_amber"), QStringLiteral("Por Corregir"),
                                         QStringLiteral("Corregir"),
                                         QStringLiteral("Diferencias en datos o montos. Reemplazar en SUNAT."), m_filaTarjetas)
               << new SireTarjetaResumen(kGris, QStringLiteral("visibility"), QStringLiteral("Por Revisar / Excluir"),
                                         QStringLiteral("Revisar"),
                                         QStringLiteral("En propuesta SUNAT pero no en tus libros. Revisar o excluir."),
                                         m_filaTarjetas);
    for (SireTarjetaResumen *c : m_tarjetas)
        tf->addWidget(c, 1);
    rcol->addWidget(m_filaTarjetas);
    m_filtros = construirFiltros();
    rcol->addWidget(m_filtros);
    rcol->addWidget(construirFranja());
    rcol->addWidget(construirPanel());
    col->addWidget(m_resultado);
    return w;
}

QWidget *SireConciliacionScreen::construirFiltros()
{
    auto *w = new QWidget(this);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_filtroEstado = botonFiltro(w, QStringLiteral("SireFiltroEstado"), QStringLiteral("filter_list"));
    m_filtroDia = botonFiltro(w, QStringLiteral("SireFiltroDia"), QStringLiteral("calendar_today"));
    m_filtroFilas = botonFiltro(w, QStringLiteral("SireFiltroFilas"), QStringLiteral("layers"));
    // The same three handlers serve the payments tab. The false argument sends the choice to the
    // book's filters, and `construirBancarizacion` passes true.
    connect(m_filtroEstado, &QPushButton::clicked, this, [this] { abrirMenuEstado(m_filtroEstado, false); });
    connect(m_filtroDia, &QPushButton::clicked, this, [this] { abrirDia(false); });
    connect(m_filtroFilas, &QPushButton::clicked, this, [this] { abrirMenuFilas(m_filtroFilas, false); });
    ExpandableSearchToolbarSettings ajustes;
    ajustes.hintText = QStringLiteral("Buscar RUC, número o razón...");
    // The query goes straight to the state, which holds the filtered rows that `reflejarFiltros`
    // reads. The toolbar itself filters nothing.
    ajustes.onChanged = [this](const QString &t) { m_state->setBusqueda(t); };
    ajustes.actions = {m_filtroEstado, m_filtroDia, m_filtroFilas};
    ajustes.actionsGap = 12;
    ajustes.padding = QMargins(10, 8, 10, 8);
    m_toolbar = new ExpandableSearchToolbar(ajustes, w);
    m_toolbar->setObjectName(QStringLiteral("SireToolbarConciliacion"));
    col->addWidget(m_toolbar);
    m_sinItems = etiqueta(w, QStringLiteral("SireSinItems"), cuerpo);
    m_sinItems->setAlignment(Qt::AlignCenter);
    m_sinItems->setText(QStringLiteral("No hay ítems que coincidan con el filtro."));
    col->addWidget(m_sinItems);
    m_avisoCortados = etiqueta(w, QStringLiteral("SireAvisoCortados"), [](const QWidget *x) {
        const KorvanThemeData t = KorvanTheme::of(x);
        // Uses a lighter orange on a dark theme, where the fixed one would be hard to read.
        return t.text.bodyMedium.withWeight(600).withColor(QColor::fromRgba(t.dark ? 0xFFFFB74D : kNaranja));
    });
    col->addWidget(m_avisoCortados);
    m_conteo = etiqueta(w, QStringLiteral("SireConteoFilas"), apagado);
    col->addWidget(m_conteo);
    // The false argument makes a table for the books; the payments table passes true. Purchases
    // and sales have a table each, and `reflejarFiltros` shows the one that belongs to the current
    // tab.
    m_tablaCompras = new SireConciliacionTabla(false, w);
    m_tablaVentas = new SireConciliacionTabla(false, w);
    col->addWidget(m_tablaCompras);
    col->addWidget(m_tablaVentas);
    return w;
}

QString SireConciliacionScreen::etiquetaDia(std::optional<int> dia) const
{
    if (!dia)
        return QStringLiteral("Todos");
    if (!KorvanTheme::windowWidthAtLeast(this, 500))
        return QStringLiteral("%1/%2").arg(*dia).arg(m_state->mes(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 %2 %3").arg(*dia).arg(sire_conciliacion::mesLabelFull(m_state->mes())).arg(m_state->anio());
}

void SireConciliacionScreen::abrirMenuEstado(QPushButton *boton, bool bancarizacion)
{
    // The menu is made anew on every click, so its check marks come from the filter in force at
    // that moment. It deletes itself on closing, which keeps old menus from piling up under the
    // button.
    auto *menu = new QMenu(boton);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<QString> actual = bancarizacion ? m_state->estadoBancarizacionFiltro() : m_state->estadoMatchFiltro();
    // These texts are both the labels and the values stored as the filter. Rewording one here
    // changes what the state is asked to match.
    const QStringList opciones = bancarizacion
                                     ? QStringList{sire_bancarizacion::kBancarizado, sire_bancarizacion::kSinSustento}
                                     : QStringList{QStringLiteral("Todo Ok"), QStringLiteral("Creditado"),
                                                   QStringLiteral("Agregar a SIRE"), QStringLiteral("Falta registrar"),
                                                   QStringLiteral("Corregir en SIRE")};
    QAction *todas = menu->addAction(bancarizacion ? QStringLiteral("Todos") : QStringLiteral("Todas"));
    todas->setCheckable(true);
    // An empty text counts as no filter, the same as an absent one, and `reflejarFiltros` treats
    // it alike.
    todas->setChecked(!actual || actual->isEmpty());
    connect(todas, &QAction::triggered, this, [this, bancarizacion] {
        bancarizacion ? m_state->setEstadoBancarizacionFiltro(std::nullopt) : m_state->setEstadoMatchFiltro(std::nullopt);
    });
    for (const QString &o : opciones) {
        QAction *a = menu->addAction(o);
        a->setCheckable(true);
        a->setChecked(actual == o);
        // The option's text is captured by value because the loop variable is gone by the time the
        // user picks an entry.
        connect(a, &QAction::triggered, this, [this, bancarizacion, o] {
            bancarizacion ? m_state->setEstadoBancarizacionFiltro(o) : m_state->setEstadoMatchFiltro(o);
        });
    }
    // Opens under the lower left corner of the button and returns at once. The choice arrives
    // later through the actions' signals.
    menu->popup(boton->mapToGlobal(QPoint(0, boton->height())));
}

void SireConciliacionScreen::abrirMenuFilas(QPushButton *boton, bool bancarizacion)
{
    auto *menu = new QMenu(boton);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int actual = bancarizacion ? m_state->limitFilasBancarizacion() : m_state->limitFilas();
    // 0 stands for no limit and comes last. The number itself is what the state receives.
    for (int limite : {10, 25, 50, 100, 0}) {
        QAction *a = menu->addAction(limite == 0 ? QStringLiteral("Mostrar todos")
                                                 : QStringLiteral("Mostrar ") + QString::number(limite));
        a->setCheckable(true);
        a->setChecked(limite == actual || (limite == 0 && actual < 1));
        connect(a, &QAction::triggered, this, [this, bancarizacion, limite] {
            bancarizacion ? m_state->setLimitFilasBancarizacion(limite) : m_state->setLimitFilas(limite);
        });
    }
    menu->popup(boton->mapToGlobal(QPoint(0, boton->height())));
}

void SireConciliacionScreen::abrirDia(bool bancarizacion)
{
    // The coroutine gets a guarded pointer instead of `this`, because the dialog may stay open
    // longer than the screen lives.
    startDetached(elegirDia(QPointer<SireConciliacionScreen>(this), bancarizacion), QStringLiteral("sire.conciliacion.dia"));
}

// Asks for a day of the current month and stores it as the filter of the book or of the payments.
// It builds a calendar, waits for the dialog, and then tells three endings apart: a day was
// clicked, all days were asked for, or the dialog was closed without a choice.
QCoro::Task<void> SireConciliacionScreen::elegirDia(QPointer<SireConciliacionScreen> self, bool bancarizacion)
{
    {
        // Year, month and current filter are read before the wait, so the dialog works on one
        // fixed month from start to end.
        const int anio = self->m_state->anio();
        const int mes = self->m_state->mes();
        const QDate primero(anio, mes, 1);
        const QDate ultimo(anio, mes, primero.daysInMonth());
        const std::optional<int> actual =
            bancarizacion ? self->m_state->diaMesBancarizacionFiltro() : self->m_state->diaMesFiltro();
        auto *cuerpo = new QWidget;
        cuerpo->setFixedWidth(340);
        auto *col = new QVBoxLayout(cuerpo);
        col->setContentsMargins(0, 0, 0, 0);
        QLabel *titulo = etiqueta(cuerpo, QStringLiteral("SireDiaEncabezado"), [](const QWidget *w) {
            return KorvanTheme::of(w).text.titleSmall;
        });
        titulo->setText(sire_conciliacion::mesLabelFull(mes) + QLatin1Char(' ') + QString::number(anio));
        col->addWidget(titulo);
        auto *cal = new QCalendarWidget(cuerpo);
        cal->setObjectName(QStringLiteral("SireDiaCalendario"));
        // The range covers this month only, from day 1 to its last day, and the navigation bar is
        // hidden, so no day of another month can be picked.
        cal->setDateRange(primero, ultimo);
        cal->setNavigationBarVisible(false);
        cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The stored day may not exist in this month: day 31 in February 2025 is pulled back to
        // 28. Without a filter the calendar starts on day 1.
        cal->setSelectedDate(actual ? QDate(anio, mes, std::clamp(*actual, 1, ultimo.day())) : primero);
        col->addWidget(cal);
        // Shared between the click handler and this coroutine, so either can end first without
        // leaving the other a dangling reference. It stays empty until a day is clicked.
        auto elegido = std::make_shared<std::optional<int>>();
        QObject::connect(cal, &QCalendarWidget::clicked, cuerpo, [cuerpo, elegido](const QDate &d) {
            *elegido = d.day();
            // A day closes the dialog at once.
            for (QWidget *p = cuerpo->parentWidget(); p; p = p->parentWidget())
                if (auto *dlg = qobject_cast<QDialog *>(p)) {
                    // Walks up from the body to the nearest dialog and closes that one. Closing by
                    // rejection does no harm to the choice, since the day was stored first and is
                    // looked at before the dialog's result.
                    dlg->reject();
                    break;
                }
        });
        QList<GlassPanelDialogButton> botones;
        botones.append(GlassPanelDialogButton{QStringLiteral("Todos los días"), QStringLiteral("SireDiaTodos")});
        botones.append(GlassPanelDialogButton{QStringLiteral("Cerrar"), QStringLiteral("SireDiaCerrar"), true});
        const int r = co_await glassPanelDialog(self, QStringLiteral("SireDialogoDia"), QStringLiteral("Filtrar por día"), cuerpo,
                                                std::move(botones));
        // The screen may have been destroyed while the dialog was open. Nothing of it may be
        // touched before this test.
        if (!self)
            co_return;
        // A clicked day wins. Otherwise result 0, the first button, clears the filter, and any
        // other result leaves without changing anything.
        std::optional<int> nuevo = actual;
        if (*elegido)
            nuevo = *elegido;
        else if (r == 0)
            nuevo = std::nullopt;
        else
            co_return;
        bancarizacion ? self->m_state->setDiaMesBancarizacionFiltro(nuevo) : self->m_state->setDiaMesFiltro(nuevo);
    }
}

QFrame *SireConciliacionScreen::construirFranja()
{
    m_franja = marco(this, QStringLiteral("SireFranjaTotales"));
    auto *col = new QVBoxLayout(m_franja);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(8);
    m_franjaIcono = new QLabel(m_franja);
    fila->addWidget(m_franjaIcono);
    m_franjaTitulo = new QLabel(m_franja);
    fila->addWidget(m_franjaTitulo);
    fila->addStretch(1);
    m_franjaOrigen = etiqueta(m_franja, QStringLiteral("SireFranjaOrigen"), apagado);
    m_franjaOrigen->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m_franjaOrigen, 2);
    col->addLayout(fila);
    m_franjaBase = etiqueta(m_franja, QStringLiteral("SireFranjaBase"), cuerpo);
    m_franjaIgv = etiqueta(m_franja, QStringLiteral("SireFranjaIgv"), cuerpo);
    // Both lines are marked as rich text because `reflejarFranja` fills them with bold and
    // coloured spans.
    m_franjaBase->setTextFormat(Qt::RichText);
    m_franjaIgv->setTextFormat(Qt::RichText);
    col->addWidget(m_franjaBase);
    col->addWidget(m_franjaIgv);
    return m_franja;
}

// Paints the strip with the book's totals against those of SUNAT, used when the internal mode is
// off. The figures come from `contraste_totales` inside the summary's `resumen_json`. Each level
// may be missing, and every gap ends in the same "no SUNAT data" look.
void SireConciliacionScreen::reflejarFranja()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const std::optional<QJsonObject> &resumen = m_state->resumenActual();
    // An absent summary gives an empty value, which the checks below turn into an empty object, so
    // the reading goes on without a special case.
    const QJsonValue rj = resumen ? resumen->value(QLatin1String("resumen_json")) : QJsonValue();
    const QJsonObject json = rj.isObject() ? rj.toObject() : QJsonObject();
    const QJsonValue cv = json.value(QLatin1String("contraste_totales"));
    const std::optional<QJsonObject> contraste = cv.isObject() ? std::optional<QJsonObject>(cv.toObject()) : std::nullopt;
    const QString origen = contraste ? textoOpcional(contraste->value(QLatin1String("origen_sunat"))).value_or(QStringLiteral("sin_datos_sunat"))
                                     : QStringLiteral("sin_datos_sunat");
    // The totals match only when the field is a real boolean true. A number or a text in its place
    // counts as not matching.
    const bool cuadra = contraste && contraste->value(QLatin1String("cuadra")).toBool(false) && contraste->value(QLatin1String("cuadra")).isBool();
    // Having no comparison at all and having one whose origin says there is no SUNAT data are
    // treated as the same case.
    const bool sinDatos = !contraste || origen == QLatin1String("sin_datos_sunat");
    // Green needs both data and a match. Missing data is shown in orange like a mismatch; the icon
    // and the title tell the two apart.
    const QColor tono = QColor::fromRgba(!sinDatos && cuadra ? kVerde : kNaranja);
    pintarMarco(m_franja, tono);
    ponerIcono(m_franjaIcono, sinDatos ? QStringLiteral("help_outline") : cuadra ? QStringLiteral("check_circle") : QStringLiteral("warning_amber"), tono, 22);
    m_franjaTitulo->setText(sinDatos ? QStringLiteral("Sin dato SUNAT") : cuadra ? QStringLiteral("Cuadrado") : QStringLiteral("No cuadra"));
    t.text.titleSmall.withWeight(700).withColor(tono).applyTo(m_franjaTitulo);
    m_franjaOrigen->setText(origen == QLatin1String("sunat_resumen_535")    ? QStringLiteral("Resumen SUNAT 5.35")
                            : origen == QLatin1String("propuesta_export")   ? QStringLiteral("Propuesta ya guardada")
                            : origen == QLatin1String("conciliacion_sunat") ? QStringLiteral("Totales SUNAT de la conciliación")
                                                                             : QStringLiteral("Aún no hay resumen SUNAT guardado en este período"));
    const QJsonObject c = contraste.value_or(QJsonObject());
    // Builds one line of the strip from the names of three fields, so the tax base and the IGV
    // share one format.
    const auto linea = [&](const QString &e, const char *libro, const char *sunat, const char *dif) {
        const auto monto = [&](const char *k) {
            // A missing field is passed on as an empty value, and the formatter decides how to
            // show it.
            return sire_conciliacion::formatoMontoAtajo(c.contains(QLatin1String(k)) ? c.value(QLatin1String(k)) : QJsonValue());
        };
        QString s = QStringLiteral("<b>%1</b> &nbsp; Libro %2 &nbsp; SUNAT %3").arg(e.toHtmlEscaped(), monto(libro), monto(sunat));
        // The difference is added only when there is data and it does not match. On matching
        // totals it would be noise, and without data it would have no meaning.
        if (!sinDatos && !cuadra)
            s += QStringLiteral(" &nbsp; <span style=\"color:%1\">Dif. %2</span>").arg(css(tono), monto(dif));
        return s;
    };
    m_franjaBase->setText(linea(QStringLiteral("Base imponible"), "libro_base", "sunat_base", "diff_base"));
    m_franjaIgv->setText(linea(QStringLiteral("IGV"), "libro_igv", "sunat_igv", "diff_igv"));
}

// Builds the decision panel from top to bottom: mode switch, verdict, uncertain operation,
// register notice, actions, closing and last operation. Every part is created here once, and
// `reflejarPanel` decides which ones show and which accept clicks.
QFrame *SireConciliacionScreen::construirPanel()
{
    m_panel = marco(this, QStringLiteral("SirePanelDecision"));
    auto *col = new QVBoxLayout(m_panel);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(14);

    // Mode row.
    auto *modo = new QHBoxLayout;
    modo->setSpacing(10);
    auto *mcol = new QVBoxLayout;
    mcol->setSpacing(2);
    QLabel *mt = etiqueta(m_panel, QStringLiteral("SireModoTitulo"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall.withWeight(700);
    });
    mt->setText(QStringLiteral("Conciliación interna"));
    mcol->addWidget(mt);
    m_modoSub = etiqueta(m_panel, QStringLiteral("SireModoSub"), apagado);
    mcol->addWidget(m_modoSub);
    modo->addLayout(mcol, 1);
    m_modo = new QCheckBox(m_panel);
    m_modo->setObjectName(QStringLiteral("SireSwitchModo"));
    m_modo->setAccessibleName(QStringLiteral("Conciliación interna"));
    setKorvanStyleVariant(m_modo, KorvanStyleVariant::switchToggle);
    // Listens to `clicked` and not to `toggled`: Qt emits `clicked` for the user's action only, so
    // the `setChecked` in `reflejarPanel` does not start another change of mode.
    connect(m_modo, &QCheckBox::clicked, this, [this](bool v) {
        startDetached(m_state->setConciliacionInterna(v), QStringLiteral("sire.conciliacion.modo"));
    });
    modo->addWidget(m_modo, 0, Qt::AlignTop);
    m_chipEstado = new QLabel(m_panel);
    m_chipEstado->setObjectName(QStringLiteral("SireChipEstado"));
    m_chipEstado->setTextFormat(Qt::PlainText);
    m_chipEstado->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    modo->addWidget(m_chipEstado, 0, Qt::AlignTop);
    col->addLayout(modo);

    // Verdict row.
    auto *ver = new QHBoxLayout;
    ver->setSpacing(12);
    m_veredictoIcono = new QLabel(m_panel);
    ver->addWidget(m_veredictoIcono, 0, Qt::AlignTop);
    auto *vcol = new QVBoxLayout;
    vcol->setSpacing(4);
    m_tituloDecision = new QLabel(m_panel);
    m_tituloDecision->setObjectName(QStringLiteral("SireTituloDecision"));
    m_tituloDecision->setWordWrap(true);
    m_tituloDecision->setTextFormat(Qt::PlainText);
    vcol->addWidget(m_tituloDecision);
    m_mensajeDecision = etiqueta(m_panel, QStringLiteral("SireMensajeDecision"), cuerpo);
    vcol->addWidget(m_mensajeDecision);
    m_faseTexto = etiqueta(m_panel, QStringLiteral("SireFaseTexto"), cuerpo);
    // The phase name is shown in bold, so the label reads markup. `reflejarPanel` escapes the name
    // before putting it in.
    m_faseTexto->setTextFormat(Qt::RichText);
    vcol->addWidget(m_faseTexto);
    m_soloLectura = etiqueta(m_panel, QStringLiteral("SireSoloLectura"), apagado);
    m_soloLectura->setText(QStringLiteral("Conciliación completa en solo lectura. No se puede aceptar ni reemplazar. Sirve para ver "
                                          "comprobantes que faltan en administración o en SUNAT."));
    vcol->addWidget(m_soloLectura);
    m_enProceso = etiqueta(m_panel, QStringLiteral("SireEnProceso"), apagado);
    vcol->addWidget(m_enProceso);
    ver->addLayout(vcol, 1);
    col->addLayout(ver);

    // An operation whose answer was lost and that nobody could confirm.
    m_incierta = marco(m_panel, QStringLiteral("SireOperacionIncierta"));
    // The frame is painted on theme changes only, as its tone is fixed. Whether it shows at all is
    // decided in `reflejarPanel`.
    followKorvanTheme(m_incierta, [this] { pintarMarco(m_incierta, QColor::fromRgba(kNaranja), 12); });
    auto *icol = new QVBoxLayout(m_incierta);
    icol->setContentsMargins(12, 10, 12, 10);
    icol->setSpacing(8);
    m_inciertaTexto = etiqueta(m_incierta, QStringLiteral("SireIncertidumbreTexto"), cuerpo);
    icol->addWidget(m_inciertaTexto);
    m_comprobar = botonAccion(m_incierta, QStringLiteral("SireComprobarDeNuevo"), QStringLiteral("refresh"),
                              QStringLiteral("Comprobar de nuevo"), false);
    // Asks the state to look up the outcome again. This sends no new operation from here and so
    // needs no confirmation.
    connect(m_comprobar, &QPushButton::clicked, this, [this] {
        startDetached(m_state->comprobarDeNuevo(), QStringLiteral("sire.conciliacion.comprobar"));
    });
    icol->addWidget(m_comprobar, 0, Qt::AlignLeft);
    col->addWidget(m_incierta);

    // The register notice.
    m_avisoRegistro = marco(m_panel, QStringLiteral("SireAvisoRegistro"));
    // The primary colour is read inside the callback, so a new theme gives the notice its new tone
    // and not the one it was built with.
    followKorvanTheme(m_avisoRegistro, [this] { pintarMarco(m_avisoRegistro, KorvanTheme::of(m_avisoRegistro).scheme.primary, 12); });
    auto *acol = new QVBoxLayout(m_avisoRegistro);
    acol->setContentsMargins(12, 10, 12, 10);
    acol->setSpacing(8);
    QLabel *at = etiqueta(m_avisoRegistro, QStringLiteral("SireAvisoRegistroTexto"), cuerpo);
    at->setText(QStringLiteral("Último paso en SUNAT: Operaciones en Línea → SIRE → Generación de Registro. Selecciona ambos "
                               "preliminares y pulsa Generar registro. Después, vuelve aquí y actualiza la fase."));
    acol->addWidget(at);
    m_actualizarFase = botonAccion(m_avisoRegistro, QStringLiteral("SireActualizarFase"), QStringLiteral("refresh"),
                                   QStringLiteral("Actualizar fase"), false);
    connect(m_actualizarFase, &QPushButton::clicked, this, [this] {
        startDetached(m_state->actualizarFases(), QStringLiteral("sire.conciliacion.fases"));
    });
    acol->addWidget(m_actualizarFase, 0, Qt::AlignLeft);
    col->addWidget(m_avisoRegistro);

    // The actions.
    m_filaAcciones = new QWidget(m_panel);
    // A flow layout moves the buttons that do not fit to a next line, so the panel needs no
    // separate narrow version.
    auto *flujo = new KorvanFlowLayout(m_filaAcciones, 10, 10);
    // Each entry holds object name, icon and label. The order is a contract: the connections below
    // use positions 0 to 3, and `reflejarPanel` has its list of visible actions in the same order,
    // with the export last.
    const QList<std::array<QString, 3>> acciones{
        {QStringLiteral("SireAccionAceptar"), QStringLiteral("check_circle_outline"), QStringLiteral("Aceptar propuesta")},
        {QStringLiteral("SireAccionReemplazar"), QStringLiteral("upload_file"), QStringLiteral("Reemplazar")},
        {QStringLiteral("SireAccionPreliminar"), QStringLiteral("fact_check"), QStringLiteral("Preliminar")},
        {QStringLiteral("SireAccionExportar"), QStringLiteral("file_download"), QStringLiteral("Exportar TXT")}};
    for (const auto &a : acciones) {
        BusyIconButton *b = botonAccion(m_filaAcciones, a[0], a[1], a[2]);
        flujo->addWidget(b);
        m_acciones << b;
    }
    // This and the next two change the period at SUNAT, so they pass through `confirmarYEjecutar`,
    // which asks first.
    connect(m_acciones.at(0), &QPushButton::clicked, this, [this] {
        confirmarYEjecutar(QStringLiteral("Aceptar propuesta"), QStringLiteral("Se aceptará la propuesta SUNAT de este período."),
                           SireOperacion::aceptar);
    });
    connect(m_acciones.at(1), &QPushButton::clicked, this, [this] {
        confirmarYEjecutar(QStringLiteral("Reemplazar propuesta"),
                           QStringLiteral("Se enviará a SUNAT un reemplazo completo basado en el TXT generado desde el libro local."),
                           SireOperacion::reemplazar);
    });
    connect(m_acciones.at(2), &QPushButton::clicked, this, [this] {
        confirmarYEjecutar(QStringLiteral("Registrar preliminar"),
                           QStringLiteral("Se registrará el preliminar del período actual en SUNAT."), SireOperacion::preliminar);
    });
    // Exporting only writes a text file, so it starts without a question.
    connect(m_acciones.at(3), &QPushButton::clicked, this, [this] {
        startDetached(m_state->exportarTxt(), QStringLiteral("sire.conciliacion.txt"));
    });
    col->addWidget(m_filaAcciones);

    // The closing row.
    m_filaCierre = marco(m_panel, QStringLiteral("SireFilaCierre"));
    auto *ccol = new QVBoxLayout(m_filaCierre);
    ccol->setContentsMargins(0, 0, 0, 0);
    ccol->setSpacing(10);
    auto *cf = new QHBoxLayout;
    QLabel *ct = etiqueta(m_filaCierre, QStringLiteral("SireCierreTitulo"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall.withWeight(700);
    });
    ct->setText(QStringLiteral("Cierre del período"));
    cf->addWidget(ct, 1);
    QLabel *activar = etiqueta(m_filaCierre, QStringLiteral("SireCierreActivar"), apagado);
    activar->setText(QStringLiteral("Activar"));
    activar->setWordWrap(false);
    cf->addWidget(activar);
    m_cierre = new QCheckBox(m_filaCierre);
    m_cierre->setObjectName(QStringLiteral("SireSwitchCierre"));
    m_cierre->setAccessibleName(QStringLiteral("Activar cierre del período"));
    setKorvanStyleVariant(m_cierre, KorvanStyleVariant::switchToggle);
    connect(m_cierre, &QCheckBox::clicked, this, [this](bool v) {
        // Purchases use slot 0 and sales slot 1, so opening the closing step in one book does not
        // open it in the other. The flag belongs to the screen, hence the direct call to
        // `reflejarPanel`, as no `changed` signal will come from it.
        m_cierreActivo[m_state->esCompras() ? 0 : 1] = v;
        reflejarPanel();
        // Switching on makes the close button appear and the panel grow. The scroll waits for the
        // next turn of the event loop, so that it works with the new size.
        if (v)
            QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_panel, 0, 16); });
    });
    cf->addWidget(m_cierre);
    ccol->addLayout(cf);
    m_cerrar = botonAccion(m_filaCierre, QStringLiteral("SireCerrarPeriodo"), QStringLiteral("lock"), QStringLiteral("Cerrar período"));
    // Runs straight from the click, without the confirmation dialog. The switch above is the step
    // that comes first, since this button stays hidden until it is on.
    connect(m_cerrar, &QPushButton::clicked, this, [this] {
        startDetached(m_state->ejecutarCerrarPeriodo(), QStringLiteral("sire.conciliacion.cierre"));
    });
    ccol->addWidget(m_cerrar, 0, Qt::AlignLeft);
    col->addWidget(m_filaCierre);

    // The last operation.
    m_ultimaOp = marco(m_panel, QStringLiteral("SireUltimaOperacion"));
    followKorvanTheme(m_ultimaOp, [this] { pintarMarco(m_ultimaOp, std::nullopt, 12); });
    auto *ucol = new QVBoxLayout(m_ultimaOp);
    ucol->setContentsMargins(10, 6, 10, 10);
    ucol->setSpacing(8);
    m_ultimaOpCabecera = new QPushButton(m_ultimaOp);
    m_ultimaOpCabecera->setObjectName(QStringLiteral("SireUltimaOpCabecera"));
    m_ultimaOpCabecera->setFlat(true);
    m_ultimaOpCabecera->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 6px 2px; }"));
    connect(m_ultimaOpCabecera, &QPushButton::clicked, this, [this] {
        // Takes a reference so that the flip is kept for this book. Only the last operation block
        // depends on it, so only that part is painted again.
        bool &f = m_ultimaOpExpandida[m_state->esCompras() ? 0 : 1];
        f = !f;
        reflejarUltimaOp();
    });
    ucol->addWidget(m_ultimaOpCabecera);
    m_ultimaOpDetalle = new QWidget(m_ultimaOp);
    auto *dcol = new QVBoxLayout(m_ultimaOpDetalle);
    dcol->setContentsMargins(4, 0, 4, 0);
    dcol->setSpacing(8);
    // Makes a small caption with its value under it and hands the value label back through the
    // reference. The value is left without a font: `reflejarUltimaOp` sets text and style
    // together.
    const auto celda = [this](QHBoxLayout *fila, const QString &e, QLabel *&valor, const QString &nombre) {
        auto *c = new QVBoxLayout;
        c->setSpacing(2);
        QLabel *l = etiqueta(m_ultimaOpDetalle, nombre + QStringLiteral("Etiqueta"), apagado);
        l->setText(e);
        c->addWidget(l);
        valor = new QLabel(m_ultimaOpDetalle);
        valor->setObjectName(nombre);
        valor->setTextFormat(Qt::PlainText);
        c->addWidget(valor);
        fila->addLayout(c, 1);
    };
    auto *f1 = new QHBoxLayout;
    celda(f1, QStringLiteral("Ticket"), m_uoTicket, QStringLiteral("SireUoTicket"));
    celda(f1, QStringLiteral("Op."), m_uoOp, QStringLiteral("SireUoOp"));
    dcol->addLayout(f1);
    auto *f2 = new QHBoxLayout;
    celda(f2, QStringLiteral("Estado"), m_uoEstado, QStringLiteral("SireUoEstado"));
    celda(f2, QStringLiteral("Fecha"), m_uoFecha, QStringLiteral("SireUoFecha"));
    dcol->addLayout(f2);
    m_uoMensaje = etiqueta(m_ultimaOpDetalle, QStringLiteral("SireUoMensaje"), [](const QWidget *w) {
        return apagado(w).withItalic();
    });
    dcol->addWidget(m_uoMensaje);
    auto *f3 = new QHBoxLayout;
    m_uoSinTicket = etiqueta(m_ultimaOpDetalle, QStringLiteral("SireUoSinTicket"), [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodySmall.withColor(t.scheme.error);
    });
    m_uoSinTicket->setText(QStringLiteral("Genera ticket primero"));
    f3->addWidget(m_uoSinTicket, 1);
    m_consultar = botonAccion(m_ultimaOpDetalle, QStringLiteral("SireConsultarTicket"), QStringLiteral("sync"),
                              QStringLiteral("Consultar"), false);
    // Replaces the outlined look that `botonAccion` gave it, so that the query reads as a minor
    // action beside the text.
    setKorvanStyleVariant(m_consultar, KorvanStyleVariant::textButton);
    connect(m_consultar, &QPushButton::clicked, this, [this] {
        startDetached(m_state->consultarTicket(), QStringLiteral("sire.conciliacion.ticket"));
    });
    f3->addWidget(m_consultar);
    dcol->addLayout(f3);
    ucol->addWidget(m_ultimaOpDetalle);
    col->addWidget(m_ultimaOp);
    return m_panel;
}

void SireConciliacionScreen::confirmarYEjecutar(const QString &titulo, const QString &mensaje, SireOperacion op)
{
    // Calls the other overload, which is the coroutine, with a guarded pointer. The buttons use
    // this short form and do not wait for the outcome.
    startDetached(confirmarYEjecutar(QPointer<SireConciliacionScreen>(this), titulo, mensaje, op),
                  QStringLiteral("sire.conciliacion.operacion"));
}

// Asks for confirmation and then runs the chosen operation. The texts are taken by value because
// the coroutine goes on after its caller has returned, when references to the caller's strings
// would be dead.
QCoro::Task<void> SireConciliacionScreen::confirmarYEjecutar(QPointer<SireConciliacionScreen> self, QString titulo,
                                                             QString mensaje, SireOperacion op)
{
    {
        const bool si = co_await self->m_confirmador(titulo, textoConfirmacion(mensaje));
        // The guard is tested first, since the screen may have closed along with the question.
        // Declining leaves here with nothing sent.
        if (!self || !si)
            co_return;
        SireConciliacionState &s = *self->m_state;
        // Each branch waits for its operation, so the coroutine ends when the operation does.
        // Progress and errors reach the user through the state's signals, not from here.
        switch (op) {
        case SireOperacion::aceptar: co_await s.ejecutarAceptar(); break;
        case SireOperacion::reemplazar: co_await s.ejecutarReemplazar(); break;
        case SireOperacion::preliminar: co_await s.ejecutarRegistrarPreliminar(); break;
        case SireOperacion::cerrar: co_await s.ejecutarCerrarPeriodo(); break;
        }
    }
}

// Paints the decision panel from the state: tone and verdict, notices, actions, closing row and
// last operation. What is offered depends on the state's own answers about what is allowed; this
// adds the limits that come from work in progress or from an uncertain outcome.
void SireConciliacionScreen::reflejarPanel()
{
    const SireConciliacionState &s = *m_state;
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool cerrado = s.periodoCerrado();
    // The mode picks the test: the internal one asks for a match with the administrative side, the
    // other compares totals with SUNAT. A closed period counts as neither, and it gets its own
    // tone below.
    const bool ok = !cerrado && (s.conciliacionInterna() ? s.cuadraAdministrativo() : s.montosCoincidenConSire());
    const QColor tono = QColor::fromRgba(cerrado ? kAzulGris : ok ? kVerde : kNaranja);
    // On a dark theme the text tone is made 65% brighter to stay readable, while the frame keeps
    // the plain one because it is mixed in at low opacity.
    const QColor tonoTexto = t.dark ? tono.lighter(165) : tono;
    pintarMarco(m_panel, tono, 16);
    m_modoSub->setText(s.conciliacionInterna()
                           ? QStringLiteral("Exige que el comprobante cuadre con lo administrativo y haya seguido su registro.")
                           : QStringLiteral("Apagada: compara los totales del libro ya cargado con SUNAT, sin volver a descargar."));
    m_modo->setChecked(s.conciliacionInterna());
    // The mode cannot be changed on a closed period, nor during a comparison, whose result belongs
    // to the mode it was started in.
    m_modo->setEnabled(!cerrado && !s.comparando());
    m_chipEstado->setText(s.estadoPeriodoLabel());
    fijarHoja(m_chipEstado, QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                           " padding: 3px 10px; font-weight: 600; }")
                                .arg(css(tonoTexto), css(korvan_color::withAlpha(tono, 0.12)), css(korvan_color::withAlpha(tono, 0.5))));
    // The padlock stands for a closed period and for one that does not match; only a match shows
    // the check mark. The tone and the title tell the first two apart.
    ponerIcono(m_veredictoIcono, ok ? QStringLiteral("check_circle") : QStringLiteral("lock"), tonoTexto, 28);
    m_tituloDecision->setText(s.tituloDecisionPeriodo());
    t.text.titleMedium.withWeight(700).withColor(tonoTexto).applyTo(m_tituloDecision);
    m_mensajeDecision->setText(s.mensajeEstadoPeriodo());
    // The phase name is escaped because the label reads markup, where a "<" in the name would be
    // taken for a tag.
    m_faseTexto->setText(QStringLiteral("Fase %1: <b>%2</b>")
                             .arg(s.esCompras() ? QStringLiteral("compras") : QStringLiteral("ventas"), s.etiquetaFaseSire().toHtmlEscaped()));
    m_soloLectura->setVisible(s.soloLecturaCompleta());
    const bool enProceso = s.faseSire() == QLatin1String("aceptada_en_proceso");
    m_enProceso->setVisible(enProceso);
    // The text is built only when the notice shows. The ticket is read from the current phase and
    // stays empty if there is none.
    if (enProceso)
        m_enProceso->setText(QStringLiteral("SUNAT aún procesa el ticket ") +
                             (s.faseActual() ? texto(s.faseActual()->value(QLatin1String("ticket"))) : QString()) +
                             QStringLiteral(". Intenta en unos minutos."));

    const bool incierta = s.operacionIncierta();
    m_incierta->setVisible(incierta);
    m_inciertaTexto->setText(s.textoOperacionIncierta());
    // The new check shares the busy flag of the SUNAT operations, so it cannot be started on top
    // of one of them.
    m_comprobar->setBusy(s.operando());
    m_comprobar->setEnabled(!s.operando());

    // Shown when both books have reached the preliminary, not just the current one, because the
    // step it describes asks for both together.
    m_avisoRegistro->setVisible(s.ambosLibrosEnPreliminar());
    m_actualizarFase->setBusy(s.actualizandoFases());
    m_actualizarFase->setEnabled(!s.actualizandoFases());

    // While an outcome is unknown nothing of SIRE is offered again.
    const bool visibles[] = {s.puedeAceptar(), s.puedeReemplazar(), s.puedeRegistrarPreliminar(), s.puedeExportarTxt()};
    bool alguna = false;
    for (int i = 0; i < m_acciones.size(); ++i) {
        BusyIconButton *b = m_acciones.at(i);
        const bool exportar = i == 3;
        // The export has a busy flag of its own, so writing a file does not block the other
        // actions and they do not block it.
        const bool ocupado = exportar ? s.exportando() : s.operando();
        b->setVisible(visibles[i]);
        b->setBusy(ocupado);
        // An uncertain outcome disables the three SUNAT actions, which could otherwise be sent
        // twice. The export stays available.
        b->setEnabled(!ocupado && (exportar || !incierta));
        alguna = alguna || visibles[i];
    }
    // With no action to offer the whole row is hidden, so that it leaves no empty gap in the
    // panel.
    m_filaAcciones->setVisible(alguna);

    const int libro = s.esCompras() ? 0 : 1;
    // For purchases the row shows on any open period, even when closing is not possible yet. For
    // sales it appears only once the state allows closing.
    m_filaCierre->setVisible(!cerrado && (s.esCompras() || s.puedeCerrarPeriodo()));
    m_cierre->setChecked(m_cierreActivo[libro]);
    m_cerrar->setVisible(m_cierreActivo[libro]);
    m_cerrar->setBusy(s.operando());
    // Being visible and being usable are separate: the switch reveals the button, and it can be
    // pressed only if the period may be closed, nothing is running and no outcome is uncertain.
    m_cerrar->setEnabled(s.puedeCerrarPeriodo() && !s.operando() && !incierta);
    reflejarUltimaOp();
}

// Paints the block with the last operation sent for the current book. It is called by
// `reflejarPanel` and also alone when the header is clicked, so it reads everything that it needs
// from the state again.
void SireConciliacionScreen::reflejarUltimaOp()
{
    const SireConciliacionState &s = *m_state;
    const KorvanThemeData t = KorvanTheme::of(this);
    const std::optional<QJsonObject> &op = s.ultimaOperacionActual();
    const QString ticket = s.ticketActual();
    // A ticket is enough to show the block, even without a stored operation, because the ticket
    // can still be queried.
    m_ultimaOp->setVisible(op || !ticket.isEmpty());
    const bool expandida = m_ultimaOpExpandida[s.esCompras() ? 0 : 1];
    m_ultimaOpCabecera->setIcon(MaterialIcons::icon(expandida ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                                    t.scheme.onSurfaceVariant));
    m_ultimaOpCabecera->setText(QStringLiteral("Última operación   ·   Ticket: ") + (ticket.isEmpty() ? QStringLiteral("—") : ticket));
    m_ultimaOpDetalle->setVisible(expandida);
    // With no operation an empty object takes its place. Its fields then read as empty, and
    // `valor` shows a dash for each.
    const QJsonObject r = op.value_or(QJsonObject());
    // Writes text and style in one go. The primary colour is kept for a value that really exists,
    // so a dash is never highlighted.
    const auto valor = [&](QLabel *l, const QString &v, bool resaltar) {
        l->setText(v.isEmpty() ? QStringLiteral("—") : v);
        t.text.bodyMedium.withWeight(700).withColor(resaltar && !v.isEmpty() ? t.scheme.primary : t.scheme.onSurface).applyTo(l);
    };
    valor(m_uoTicket, ticket, false);
    // The ticket can be selected with the mouse for copying, but the dash that stands for a
    // missing one cannot.
    m_uoTicket->setTextInteractionFlags(ticket.isEmpty() ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    valor(m_uoOp, texto(r.value(QLatin1String("operacion"))), false);
    valor(m_uoEstado, texto(r.value(QLatin1String("estado_ticket"))).trimmed(), true);
    valor(m_uoFecha, fechaOperacionParaUi(op), false);
    const QString mensaje = texto(r.value(QLatin1String("mensaje"))).trimmed();
    m_uoMensaje->setVisible(!mensaje.isEmpty());
    m_uoMensaje->setText(mensaje);
    m_uoSinTicket->setVisible(ticket.isEmpty());
    m_consultar->setBusy(s.operando());
    m_consultar->setText(s.operando() ? QStringLiteral("…") : QStringLiteral("Consultar"));
    // A query needs the state's consent as well as an idle moment. When the ticket is missing, the
    // label beside the button says that one has to be generated first.
    m_consultar->setEnabled(!s.operando() && s.puedeConsultarTicket());
}

void SireConciliacionScreen::reflejarFiltros()
{
    const SireConciliacionState &s = *m_state;
    // The toolbar decides when it is compact, and the filter buttons follow that and not the
    // window's width, so both change at the same moment.
    const bool estrecho = m_toolbar->isCompactLayout();
    const QString estado = s.estadoMatchFiltro() && !s.estadoMatchFiltro()->isEmpty() ? *s.estadoMatchFiltro() : QStringLiteral("Todas");
    const QString dia = etiquetaDia(s.diaMesFiltro());
    const QString filas = etiquetaFilas(s.limitFilas());
    // Treats the three buttons alike through tuples of button, label and tooltip. In a compact bar
    // the button is a square of 48 with its value in the tooltip; otherwise it is 152 wide with
    // the value as text.
    for (auto [b, e, tip] : {std::tuple{m_filtroEstado, estado, QStringLiteral("Estado: ") + estado},
                             std::tuple{m_filtroDia, dia, s.diaMesFiltro() ? QStringLiteral("Día: ") + dia : QStringLiteral("Filtrar por día del período")},
                             std::tuple{m_filtroFilas, filas, s.limitFilas() < 1 ? QStringLiteral("Filas: todos") : QStringLiteral("Filas: ") + QString::number(s.limitFilas())}}) {
        b->setText(estrecho ? QString() : e);
        b->setToolTip(estrecho ? tip : QString());
        b->setFixedWidth(estrecho ? 48 : 152);
    }
    const bool hayItems = !s.itemsActuales().isEmpty();
    // The message needs a summary to exist: an empty list before any comparison is not the result
    // of a filter.
    m_sinItems->setVisible(!hayItems && s.resumenActual());
    m_conteo->setVisible(hayItems);
    const QString cortados = s.avisoItemsCortados();
    m_avisoCortados->setVisible(hayItems && !cortados.isEmpty());
    m_avisoCortados->setText(cortados);
    const QList<SireConciliacionFila> &filtradas = s.filasFiltradas();
    m_conteo->setText(QString::number(filtradas.size()) + QStringLiteral(" filas"));
    SireConciliacionTabla *actual = tablaActual();
    SireConciliacionTabla *otra = actual == m_tablaCompras ? m_tablaVentas : m_tablaCompras;
    // The other book's table is hidden on every pass, so going from purchases to sales never
    // leaves both on the page.
    otra->hide();
    actual->setVisible(hayItems);
    // Rows are handed over only when there are some to show. A hidden table is not refilled, which
    // saves the work.
    if (hayItems)
        actual->setFilas(filtradas, s.esCompras(), s.conciliacionInterna());
}

// Paints the purchases or sales half. Without a summary it explains which step comes next and
// stops. With one it shows the cards, filters and table of the internal mode, or the totals strip,
// and then the decision panel in both cases.
void SireConciliacionScreen::reflejarLibro()
{
    const SireConciliacionState &s = *m_state;
    const bool compras = s.esCompras();
    // The presence of a summary alone decides between the empty card and the result, so the two
    // are never visible together.
    const bool resumen = s.resumenActual().has_value();
    m_vacio->setVisible(!resumen);
    m_resultado->setVisible(resumen);
    // The messages follow the user's steps: nothing loaded yet, loaded but with no rows to
    // compare, and ready to compare. The order matters because each test assumes that the earlier
    // one has failed.
    if (!s.paso1Completado()) {
        iconoVacio(m_vacioIcono, compras ? QStringLiteral("shopping_cart") : QStringLiteral("point_of_sale"));
        m_vacioTexto->setText(QStringLiteral("Carga los datos del período para ver la conciliación con el libro SIRE."));
    } else if (!resumen && !s.tieneDataParaComparar()) {
        iconoVacio(m_vacioIcono, QStringLiteral("inbox"));
        m_vacioTexto->setText(QStringLiteral("No hay datos en el libro SIRE para este período. Carga comprobantes desde el módulo Compras/Ventas."));
    } else if (!resumen) {
        iconoVacio(m_vacioIcono, QStringLiteral("compare_arrows"));
        m_vacioTexto->setText(QStringLiteral("Datos listos. Presiona \"Comparar y ver resultado\" para ver el resultado de la validación."));
    }
    // Nothing below is worth painting while the result is hidden, and it will be painted once a
    // summary arrives.
    if (!resumen)
        return;
    const bool ancho = KorvanTheme::windowWidthAtLeast(this, kTarjetasAnchasDesde);
    m_tituloResultado->setText(ancho ? QStringLiteral("Resultado del Motor de Validación") : QStringLiteral("Resultado"));
    const bool interna = s.conciliacionInterna();
    // Cards and filters belong to the internal mode and the totals strip to the other, so exactly
    // one of the two groups shows.
    m_filaTarjetas->setVisible(interna);
    m_filtros->setVisible(interna);
    m_franja->setVisible(!interna);
    if (interna) {
        // The first card means something else in each book: purchases that match can be accepted
        // at SUNAT, while sales merely agree with the administrative side. It is worded again on
        // each pass because both tabs share the card.
        m_tarjetas.at(0)->setTextos(compras ? QStringLiteral("Listos para Aceptar") : QStringLiteral("Cuadrados"),
                                    compras ? QStringLiteral("Aceptar") : QStringLiteral("Cuadrados"),
                                    compras ? QStringLiteral("Coinciden con tus libros. Puedes aceptar en SUNAT.")
                                            : QStringLiteral("Cuadran con la parte administrativa."));
        const ConciliacionBuckets b = s.bucketsFiltrados();
        // In the same order as the cards in `construirLibro`. A card added there needs its count
        // here, as the loop below runs over the cards.
        const int conteos[] = {b.ok, b.porAgregar, b.porCorregir, b.porRevisar};
        for (int i = 0; i < m_tarjetas.size(); ++i) {
            m_tarjetas.at(i)->setEstrecha(!ancho);
            m_tarjetas.at(i)->setConteo(conteos[i]);
        }
        m_filaTarjetas->layout()->setSpacing(ancho ? 8 : 4);
        reflejarFiltros();
    } else {
        reflejarFranja();
    }
    reflejarPanel();
}

// Builds the half that checks purchases against payments, with its own filters, cards and table,
// so its choices stay apart from those of the books. It starts nothing by itself:
// `reflejarBancarizacion` fills it from the state.
QWidget *SireConciliacionScreen::construirBancarizacion()
{
    auto *w = new QWidget(this);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    m_bancVacio = tarjetaVacia(w, QStringLiteral("SireBancarizacionVacia"), m_bancVacioIcono, m_bancVacioTexto);
    col->addWidget(m_bancVacio);

    m_bancResultado = new QWidget(w);
    auto *rcol = new QVBoxLayout(m_bancResultado);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(10);
    auto *tf = new QHBoxLayout;
    m_bancTitulo = etiqueta(m_bancResultado, QStringLiteral("SireBancTitulo"), [](const QWidget *x) {
        return KorvanTheme::of(x).text.titleMedium.withWeight(700);
    });
    m_bancTitulo->setWordWrap(false);
    tf->addWidget(m_bancTitulo);
    m_verRiesgo = new QToolButton(m_bancResultado);
    m_verRiesgo->setObjectName(QStringLiteral("SireVerRiesgo"));
    m_verRiesgo->setAutoRaise(true);
    followKorvanTheme(m_verRiesgo, [this] {
        m_verRiesgo->setIcon(MaterialIcons::icon(QStringLiteral("info_outline"), KorvanTheme::of(m_verRiesgo).scheme.primary));
    });
    connect(m_verRiesgo, &QToolButton::clicked, this, [this] {
        // Whether the risk box is open is a matter of this screen and not of the data, so the flag
        // is flipped here and the half is painted directly.
        m_riesgoVisible = !m_riesgoVisible;
        reflejarBancarizacion();
    });
    tf->addWidget(m_verRiesgo);
    tf->addStretch(1);
    rcol->addLayout(tf);

    m_riesgo = marco(m_bancResultado, QStringLiteral("SireRiesgo"));
    auto *kcol = new QVBoxLayout(m_riesgo);
    kcol->setContentsMargins(14, 12, 14, 12);
    kcol->setSpacing(8);
    auto *kf = new QHBoxLayout;
    kf->setSpacing(10);
    m_riesgoIcono = new QLabel(m_riesgo);
    kf->addWidget(m_riesgoIcono);
    auto *kt = new QVBoxLayout;
    m_riesgoTitulo = new QLabel(QStringLiteral("Crédito fiscal en riesgo"), m_riesgo);
    kt->addWidget(m_riesgoTitulo);
    m_riesgoSub = etiqueta(m_riesgo, QStringLiteral("SireRiesgoSub"), cuerpo);
    kt->addWidget(m_riesgoSub);
    kf->addLayout(kt, 1);
    m_riesgoMonto = new QLabel(m_riesgo);
    m_riesgoMonto->setObjectName(QStringLiteral("SireRiesgoMonto"));
    // The amount may take several lines, one for each currency, and is shown as plain text.
    m_riesgoMonto->setTextFormat(Qt::PlainText);
    m_riesgoMonto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    kf->addWidget(m_riesgoMonto);
    kcol->addLayout(kf);
    QLabel *nota = etiqueta(m_riesgo, QStringLiteral("SireRiesgoNota"), apagado);
    nota->setText(QStringLiteral("D.L. 1529: gastos ≥ S/ 2,000 o $ 500 requieren medio de pago. Sin sustento se pierde crédito "
                                 "fiscal y deducción."));
    kcol->addWidget(nota);
    rcol->addWidget(m_riesgo);
    rcol->addSpacing(6);

    m_filaTarjetasBanc = new QWidget(m_bancResultado);
    auto *cf = new QHBoxLayout(m_filaTarjetasBanc);
    cf->setContentsMargins(0, 0, 0, 0);
    cf->setSpacing(8);
    // In the order with payment, without payment, total. `reflejarBancarizacion` gives the counts
    // by position.
    m_tarjetasBanc << new SireTarjetaResumen(kVerde, QStringLiteral("check_circle_outline"), QStringLiteral("Bancarizados"),
                                             QStringLiteral("Bancar."), QStringLiteral("Comprobantes con medio de pago registrado."),
                                             m_filaTarjetasBanc)
                   << new SireTarjetaResumen(kRojo, QStringLiteral("warning_amber"), QStringLiteral("Sin sustento"),
                                             QStringLiteral("Sin sust."),
                                             QStringLiteral("Sin medio de pago. Crédito fiscal y gasto en riesgo."), m_filaTarjetasBanc)
                   << new SireTarjetaResumen(kGris, QStringLiteral("receipt_long"), QStringLiteral("Total sobre umbral"),
                                             QStringLiteral("Total"),
                                             QStringLiteral("Total de comprobantes sobre umbral en el período."), m_filaTarjetasBanc);
    for (SireTarjetaResumen *c : m_tarjetasBanc)
        cf->addWidget(c, 1);
    rcol->addWidget(m_filaTarjetasBanc);
    rcol->addSpacing(6);

    m_filtroEstadoBanc = botonFiltro(m_bancResultado, QStringLiteral("SireFiltroEstadoBanc"), QStringLiteral("filter_list"));
    m_filtroDiaBanc = botonFiltro(m_bancResultado, QStringLiteral("SireFiltroDiaBanc"), QStringLiteral("calendar_today"));
    m_filtroFilasBanc = botonFiltro(m_bancResultado, QStringLiteral("SireFiltroFilasBanc"), QStringLiteral("layers"));
    connect(m_filtroEstadoBanc, &QPushButton::clicked, this, [this] { abrirMenuEstado(m_filtroEstadoBanc, true); });
    connect(m_filtroDiaBanc, &QPushButton::clicked, this, [this] { abrirDia(true); });
    connect(m_filtroFilasBanc, &QPushButton::clicked, this, [this] { abrirMenuFilas(m_filtroFilasBanc, true); });
    ExpandableSearchToolbarSettings ajustes;
    ajustes.hintText = QStringLiteral("Buscar proveedor, numero o banco...");
    // Goes to the payments query and not to the one of the books, so each half keeps its own
    // search when the tab changes.
    ajustes.onChanged = [this](const QString &t) { m_state->setBusquedaBancarizacion(t); };
    ajustes.actions = {m_filtroEstadoBanc, m_filtroDiaBanc, m_filtroFilasBanc};
    ajustes.actionsGap = 12;
    ajustes.padding = QMargins(10, 8, 10, 8);
    m_toolbarBanc = new ExpandableSearchToolbar(ajustes, m_bancResultado);
    m_toolbarBanc->setObjectName(QStringLiteral("SireToolbarBancarizacion"));
    rcol->addWidget(m_toolbarBanc);
    rcol->addSpacing(2);
    // Local pointers are enough: this card has one icon and one text that do not change. Only the
    // icon's colour follows the theme, through the callback below.
    QLabel *sinUmbralIcono = nullptr;
    QLabel *sinUmbralTexto = nullptr;
    m_bancSinUmbral = tarjetaVacia(m_bancResultado, QStringLiteral("SireBancSinUmbral"), sinUmbralIcono, sinUmbralTexto);
    followKorvanTheme(sinUmbralIcono, [sinUmbralIcono] { iconoVacio(sinUmbralIcono, QStringLiteral("receipt_long")); });
    sinUmbralTexto->setText(QStringLiteral("No hay comprobantes sobre el umbral en este período."));
    rcol->addWidget(m_bancSinUmbral);
    m_bancSinCoincidencia = etiqueta(m_bancResultado, QStringLiteral("SireBancSinCoincidencia"), cuerpo);
    m_bancSinCoincidencia->setAlignment(Qt::AlignCenter);
    m_bancSinCoincidencia->setText(QStringLiteral("No hay comprobantes que coincidan con el filtro."));
    rcol->addWidget(m_bancSinCoincidencia);
    m_conteoBanc = etiqueta(m_bancResultado, QStringLiteral("SireConteoBanc"), apagado);
    rcol->addWidget(m_conteoBanc);
    // The true argument makes the payments form of the table, which is later filled from two lists
    // instead of one.
    m_tablaBanc = new SireConciliacionTabla(true, m_bancResultado);
    rcol->addWidget(m_tablaBanc);
    col->addWidget(m_bancResultado);
    return w;
}

// Paints the payments half. It needs two steps: the data loaded, and the result asked for with the
// compare button. Until both are done it shows the empty card with the next thing to do;
// afterwards come the risk box, the counts, the filters and the table.
void SireConciliacionScreen::reflejarBancarizacion()
{
    const SireConciliacionState &s = *m_state;
    const KorvanThemeData t = KorvanTheme::of(this);
    // Loaded data alone does not show the result. `pulsarComparar` has to ask for it first, as on
    // the book tabs.
    const bool paso2 = s.paso1Completado() && s.resultadoBancarizacionVisible();
    m_bancVacio->setVisible(!paso2);
    m_bancResultado->setVisible(paso2);
    if (!s.paso1Completado()) {
        iconoVacio(m_bancVacioIcono, QStringLiteral("account_balance"));
        m_bancVacioTexto->setText(QStringLiteral("Carga los datos del período para ver comprobantes sobre umbral y validar contra pagos."));
    } else if (!paso2 && s.comprasBancarizacion().isEmpty()) {
        iconoVacio(m_bancVacioIcono, QStringLiteral("inbox"));
        m_bancVacioTexto->setText(QStringLiteral("No hay compras en el período. Carga comprobantes desde el módulo Compras."));
    } else if (!paso2) {
        iconoVacio(m_bancVacioIcono, QStringLiteral("compare_arrows"));
        m_bancVacioTexto->setText(
            QStringLiteral("Datos cargados. Presiona \"Comparar y ver resultado\" para mostrar la validación contra pagos."));
    }
    if (!paso2)
        return;
    const bool ancho = KorvanTheme::windowWidthAtLeast(this, kTarjetasAnchasDesde);
    m_bancTitulo->setText(ancho ? QStringLiteral("Resultado: validación contra pagos") : QStringLiteral("Resultado"));
    m_verRiesgo->setToolTip(m_riesgoVisible ? QStringLiteral("Ocultar crédito fiscal en riesgo")
                                            : QStringLiteral("Ver crédito fiscal en riesgo y requisitos de medio de pago"));
    m_riesgo->setVisible(m_riesgoVisible);
    // The risk figures are worked out only while the box is open, and the click that opens it
    // comes back through here.
    if (m_riesgoVisible) {
        // Each currency on its own, never added into one.
        const QList<sire_bancarizacion::MontoMoneda> riesgo = s.creditoFiscalEnRiesgoBancarizacion();
        bool enRiesgo = false;
        QStringList montos;
        for (const sire_bancarizacion::MontoMoneda &m : riesgo) {
            // One currency above zero is enough to raise the warning for the whole box, even if
            // the others are at zero.
            enRiesgo = enRiesgo || m.monto > Decimal();
            montos << formatAppCurrency(m.monto, m.moneda);
        }
        // With no currency to list, a zero in soles is shown, so the box does not stay without a
        // figure.
        if (montos.isEmpty())
            montos << formatAppCurrency(Decimal(), QStringLiteral("PEN"));
        const QColor tono = QColor::fromRgba(enRiesgo ? kAmbar : kEsmeralda);
        pintarMarco(m_riesgo, tono);
        ponerIcono(m_riesgoIcono, enRiesgo ? QStringLiteral("warning_amber") : QStringLiteral("check_circle_outline"), tono, 26);
        t.text.titleSmall.withWeight(700).withColor(tono).applyTo(m_riesgoTitulo);
        m_riesgoSub->setText(enRiesgo ? QStringLiteral("IGV de comprobantes sin medio de pago.") : QStringLiteral("Sin comprobantes sin sustento."));
        // One line for each currency, such as soles above dollars.
        m_riesgoMonto->setText(montos.join(QLatin1Char('\n')));
        t.text.titleMedium.withWeight(700).withColor(tono).applyTo(m_riesgoMonto);
    }
    const SireConciliacionState::ConteoBancarizacion c = s.conteoBancarizacion();
    const int conteos[] = {c.bancarizados, c.sinSustento, c.total};
    for (int i = 0; i < m_tarjetasBanc.size(); ++i) {
        m_tarjetasBanc.at(i)->setEstrecha(!ancho);
        m_tarjetasBanc.at(i)->setConteo(conteos[i]);
    }
    // Narrow cards are set closer together, 2 pixels against 8, to leave more of the width to
    // their texts.
    m_filaTarjetasBanc->layout()->setSpacing(ancho ? 8 : 2);

    const bool estrecho = m_toolbarBanc->isCompactLayout();
    const QString estado = s.estadoBancarizacionFiltro() && !s.estadoBancarizacionFiltro()->isEmpty()
                               ? *s.estadoBancarizacionFiltro()
                               : QStringLiteral("Todos");
    const QString dia = etiquetaDia(s.diaMesBancarizacionFiltro());
    const int limite = s.limitFilasBancarizacion();
    const QString filas = etiquetaFilas(limite);
    // Same pattern as in `reflejarFiltros`, fed with the payments filters: text and 152 pixels in
    // a wide bar, a 48 pixel square with a tooltip in a compact one.
    for (auto [b, e, tip] : {std::tuple{m_filtroEstadoBanc, estado, QStringLiteral("Estado: ") + estado},
                             std::tuple{m_filtroDiaBanc, dia, s.diaMesBancarizacionFiltro() ? QStringLiteral("Día: ") + dia : QStringLiteral("Filtrar por día del período")},
                             std::tuple{m_filtroFilasBanc, filas, limite < 1 ? QStringLiteral("Filas: todos") : QStringLiteral("Filas: ") + QString::number(limite)}}) {
        b->setText(estrecho ? QString() : e);
        b->setToolTip(estrecho ? tip : QString());
        b->setFixedWidth(estrecho ? 48 : 152);
    }
    const QList<QJsonObject> &sobre = s.comprasSobreUmbralBancarizacion();
    const QList<QJsonObject> &filtradas = s.comprasBancarizacionFiltradas();
    // Two kinds of empty are kept apart: no purchase over the threshold in the month, and some
    // that the filters leave out. The second message asks for a non-empty full list, so the two
    // never show together.
    m_bancSinUmbral->setVisible(sobre.isEmpty());
    m_bancSinCoincidencia->setVisible(!sobre.isEmpty() && filtradas.isEmpty());
    const bool tabla = !filtradas.isEmpty();
    m_conteoBanc->setVisible(tabla);
    m_conteoBanc->setText(QString::number(filtradas.size()) + QStringLiteral(" filas"));
    m_tablaBanc->setVisible(tabla);
    // The table gets the full list as well as the filtered one. It is left alone when nothing
    // passes the filter, as it is hidden then.
    if (tabla)
        m_tablaBanc->setFilas(sobre, filtradas);
}

// The single entry for repainting, used for a change of state, of theme or of width. It takes
// everything from the state and the window each time, so calling it again with nothing changed
// gives the same screen.
void SireConciliacionScreen::reflejar()
{
    // A repaint may be asked for before the state and the tabs exist; there is nothing to paint
    // then.
    if (!m_state || !m_tabs.size())
        return;
    reflejarTabs();
    // Comes before the width limits are lifted, because refreshing may set the button's width
    // again.
    refreshPeriodoButton();
    // Two equal halves of the header, whatever width the base gives the button.
    m_periodoBoton->setMinimumWidth(0);
    m_periodoBoton->setMaximumWidth(QWIDGETSIZE_MAX);
    reflejarComparar();
    const bool banc = m_state->tabIndex() == SireConciliacionState::kTabBancarizacion;
    // Exactly one half is visible and only that one is painted. The hidden half catches up when
    // its tab is chosen, since that passes through here as well.
    m_libro->setVisible(!banc);
    m_banc->setVisible(banc);
    if (banc)
        reflejarBancarizacion();
    else
        reflejarLibro();
}
