/*
 * Shows the monthly declaration as a summary, a row of steps and a pager, all drawn from
 * DeclaracionesWizard. The wizard holds the state: user actions go to it, its changed signal comes
 * back, and reflejar() redraws everything from it. construir() makes the fixed frame once, while
 * the pager and its pages are made later, once a period has loaded, and again when the period
 * changes. Loading, opening the portal and confirming run as coroutines; the last two check that
 * the screen still exists before they touch it again.
 */
#include "features/modules/declaraciones/ui/declaraciones_screen.h"

#include "config/build_config.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/contabilidad/utils/sunat_redondeo.h"
#include "features/modules/declaraciones/ui/declaraciones_ui_partes.h"
#include "features/modules/declaraciones/ui/guia_llenado_sunat.h"
#include "features/modules/declaraciones/ui/sire_presentacion_panel.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/sire/ui/stepper_declaracion_fv621.h"
#include "features/modules/sire/ui/wizard_swipe_pager.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"
#include "widgets/transparent_scroll_area.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace declaraciones_ui;

namespace {

// The blocked state is not produced here: it depends on how far the user may go, which reflejar()
// knows and applies itself. A pending step leaves the switch and shares the final return with any
// unexpected value.
StepEstado estadoDePaso(Fv621PasoEstado e)
{
    switch (e) {
    case Fv621PasoEstado::ok: return StepEstado::ok;
    case Fv621PasoEstado::atencion: return StepEstado::atencion;
    case Fv621PasoEstado::pendiente: break;
    }
    return StepEstado::pendiente;
}

// The icon is a picture already painted in the theme's primary colour, so it has to be made again
// when the theme changes; a stylesheet would not recolour it.
QToolButton *botonRedondo(QWidget *parent, const QString &nombre, const QString &icono)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(nombre);
    b->setFixedSize(36, 36);
    b->setAutoRaise(true);
    followKorvanTheme(b, [b, icono] { b->setIcon(MaterialIcons::icon(icono, KorvanTheme::of(b).scheme.primary)); });
    return b;
}

} // namespace

QString DeclaracionesScreen::solUrl()
{
    // The build setting has to be a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(KORVAN_SUNAT_SOL_URL_SETTING);
}

// The order matters: the wizard is started before its changed signal is connected, and the widgets
// exist before reflejar() can run. Connecting earlier would let a change reach widgets not yet
// made. The explicit reflejar() then draws the state that iniciar() left. The base page and the
// wizard share the same period store.
DeclaracionesScreen::DeclaracionesScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                                         ShellVariantNotifier *shellVariant, QWidget *parent, SirePresentacionPlazos plazos)
    : MonthListPage(periodos, DeclaracionesWizard::kScope, parent)
    , m_wizard(std::make_unique<DeclaracionesWizard>(repo, periodos, plazos))
{
    setObjectName(QStringLiteral("stag_declaraciones_screen"));
    // The one-month picker, without "Todos".
    setPeriodoPickerUnMes();
    m_wizard->iniciar();
    construir(shellVariant);
    connect(m_wizard.get(), &DeclaracionesWizard::changed, this, &DeclaracionesScreen::reflejar);
    connect(&m_wizard->sire(), &SirePresentacionController::aviso, this, [](SirePresentacionAviso tipo, const QString &t) {
        switch (tipo) {
        case SirePresentacionAviso::exito: MirethFeedback::success(t); break;
        case SirePresentacionAviso::advertencia: MirethFeedback::warning(t); break;
        case SirePresentacionAviso::error: MirethFeedback::error(t); break;
        }
    });
    // The metric cards take their colours when they are built, and the fingerprint does not
    // include the theme. Clearing it forces a rebuild; otherwise the cards would keep the colours
    // of the previous theme.
    followKorvanTheme(this, [this] {
        m_huellaMetricas.clear();
        reflejar();
    });
    reflejar();
    // After the first frame, while the screen still exists.
    QTimer::singleShot(0, this, [this] { startDetached(m_wizard->cargar(), QStringLiteral("declaraciones.cargar")); });
}

DeclaracionesScreen::~DeclaracionesScreen() = default;

// Runs once, from the constructor, and makes the parts that outlive a change of period. Nothing
// here reads the declaration's figures; reflejar() fills them in.
void DeclaracionesScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto *scroll = transparentVerticalScrollArea(this, QStringLiteral("DeclaracionesScroll"));
    raiz->addWidget(scroll);
    auto *exterior = new QWidget;
    auto *centro = new QHBoxLayout(exterior);
    centro->setContentsMargins(0, 0, 0, 0);
    auto *contenido = new QWidget(exterior);
    // The page stops growing at this width, and a wider window leaves the rest as margin on both
    // sides.
    contenido->setMaximumWidth(700);
    centro->addWidget(contenido);
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(14);

    auto *cabecera = new QHBoxLayout;
    // Without a shell notifier the title starts hidden.
    const bool titulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *t = KorvanModuleViews::moduleDataScreenTitle(contenido, QStringLiteral("description"),
                                                                    QStringLiteral("Declaraciones"), titulo);
    followModuleScreenTitle(shellVariant, t);
    cabecera->addWidget(t, 1);
    m_periodoBoton = createPeriodoButton(QStringLiteral("DeclaracionesPeriodo"),
                                         PeriodoFiltroButton::Look{QStringLiteral("calendar_month"),
                                                                   PeriodoFiltroButton::IconTone::primary, 600},
                                         contenido);
    cabecera->addWidget(m_periodoBoton, 0, Qt::AlignTop);
    col->addLayout(cabecera);

    // The order in which the three pages are added is a contract: 0 is loading, 1 is the error and
    // 2 is the body. reflejar(), widthChanged() and nuevoPager() use these numbers directly, so a
    // page inserted before the body would break them.
    m_estados = new QStackedWidget(contenido);
    auto *cargando = new QWidget;
    auto *ccol = new QVBoxLayout(cargando);
    ccol->addWidget(new CircularProgressIndicator(36, 4.0, cargando), 0, Qt::AlignCenter);
    m_estados->addWidget(cargando);

    auto *error = new QWidget;
    auto *ecol = new QVBoxLayout(error);
    ecol->setAlignment(Qt::AlignCenter);
    auto *icono = new QLabel(error);
    followKorvanTheme(icono, [icono] {
        icono->setPixmap(MaterialIcons::icon(QStringLiteral("error_outline"), KorvanTheme::of(icono).scheme.error).pixmap(40, 40));
    });
    ecol->addWidget(icono, 0, Qt::AlignHCenter);
    m_errorTexto = etiqueta(error, QStringLiteral("DeclaracionesError"), estiloCuerpo());
    m_errorTexto->setAlignment(Qt::AlignCenter);
    ecol->addWidget(m_errorTexto);
    QPushButton *reintentar = botonLleno(error, QStringLiteral("DeclaracionesReintentar"), QStringLiteral("Reintentar"),
                                         QStringLiteral("refresh"));
    connect(reintentar, &QPushButton::clicked, this,
            [this] { startDetached(m_wizard->cargar(), QStringLiteral("declaraciones.cargar")); });
    ecol->addWidget(reintentar, 0, Qt::AlignHCenter);
    m_estados->addWidget(error);

    auto *cuerpo = new QWidget;
    auto *bcol = new QVBoxLayout(cuerpo);
    bcol->setContentsMargins(0, 0, 0, 0);
    bcol->setSpacing(14);
    bcol->addWidget(etiqueta(cuerpo, QStringLiteral("DeclaracionesResumenTitulo"), estiloTitulo(),
                             QStringLiteral("Resumen del período")));
    m_metricas = new QWidget(cuerpo);
    m_metricasCol = new QVBoxLayout(m_metricas);
    m_metricasCol->setContentsMargins(0, 0, 0, 0);
    bcol->addWidget(m_metricas);

    auto *flujo = new QWidget;
    auto *fcol = new QVBoxLayout(flujo);
    fcol->setContentsMargins(0, 0, 0, 0);
    fcol->addWidget(etiqueta(flujo, QStringLiteral("DeclaracionesFlujoTitulo"), estiloTitulo(),
                             QStringLiteral("Flujo de presentación")));
    m_stepper = new StepperDeclaracionFv621(flujo);
    // A tap can land on a step that is still blocked, so the index is checked against the furthest
    // step allowed: with a maximum of 2, a tap on step 3 does nothing.
    connect(m_stepper, &StepperDeclaracionFv621::pasoTocado, this, [this](int i) {
        if (i >= 0 && i <= m_wizard->pasoMaximo())
            m_wizard->irAPaso(i);
    });
    fcol->addWidget(m_stepper);
    bcol->addWidget(tarjeta(cuerpo, flujo));

    auto *nav = new QHBoxLayout;
    m_atras = botonRedondo(cuerpo, QStringLiteral("DeclaracionesAtras"), QStringLiteral("chevron_left"));
    m_atras->setToolTip(QStringLiteral("Atrás"));
    // This button and the next one do not check the range themselves; they rely on reflejar() to
    // disable them at the first step and when the current step may not be left.
    connect(m_atras, &QToolButton::clicked, this, [this] { m_wizard->irAPaso(m_wizard->pasoActual() - 1); });
    m_adelante = botonRedondo(cuerpo, QStringLiteral("DeclaracionesAdelante"), QStringLiteral("chevron_right"));
    connect(m_adelante, &QToolButton::clicked, this, [this] { m_wizard->irAPaso(m_wizard->pasoActual() + 1); });
    nav->addWidget(m_atras);
    nav->addStretch(1);
    m_puntos = new QHBoxLayout;
    m_puntos->setSpacing(6);
    // One dot is made for each step of the flow and reflejar() sets its size and colour. The
    // shared object name is the selector of the stylesheet applied there, so the two must change
    // together.
    for (int i = 0; i < Fv621Flujo::kPasos; ++i) {
        auto *p = new QFrame(cuerpo);
        p->setObjectName(QStringLiteral("DeclaracionesPunto"));
        m_puntos->addWidget(p);
    }
    nav->addLayout(m_puntos);
    nav->addStretch(1);
    nav->addWidget(m_adelante);
    bcol->addLayout(nav);

    // Stays empty until reflejar() first reaches the body with a loaded period and calls
    // nuevoPager().
    m_pagerCol = new QVBoxLayout;
    m_pagerCol->setContentsMargins(0, 0, 0, 0);
    bcol->addLayout(m_pagerCol);
    bcol->addStretch(1);
    m_estados->addWidget(cuerpo);
    col->addWidget(m_estados);
    col->addStretch(1);
    scroll->setWidget(exterior);
}

// The pages are built for one period and some texts, such as the subtitle of the portal page, are
// written once. Replacing the whole pager is what brings them up to date.
void DeclaracionesScreen::nuevoPager()
{
    // A new period starts a fresh pager: the heights of the last one are forgotten.
    if (m_pager) {
        m_pagerCol->removeWidget(m_pager);
        // Deletion waits for the event loop, so this may be reached from a signal of the old pager
        // itself. Until then the old one would still be visible next to the new one, hence the
        // hide.
        m_pager->hide();
        m_pager->deleteLater();
    }
    // Remembered so that reflejar() can tell a refresh of the same period from a change to another
    // one.
    m_pagerPeriodo = m_wizard->periodo();
    m_pager = new WizardSwipePager(m_wizard->pasoActual(), m_wizard->paginasDeslizables(),
                                   [this](int i) { return pagina(i); }, m_estados->widget(2));
    connect(m_pager, &WizardSwipePager::paginaCambiada, this, [this](int p) { m_wizard->alCambiarPagina(p); });
    m_pagerCol->addWidget(m_pager);
    m_pager->show();
}

// Builds the page for a step when the pager asks for it. The two SIRE panels share the wizard's
// single controller and differ by mode, and their pointers are kept so that reflejar() can hand
// them new data. The switch has no default: a new kind of content ends in the null return until it
// gets a case.
QWidget *DeclaracionesScreen::pagina(int i)
{
    SirePresentacionController &sire = m_wizard->sire();
    switch (contenidoDePagina(i)) {
    case ContenidoPasoPresentacion::conciliar: return paginaConciliar();
    case ContenidoPasoPresentacion::completarSire: {
        auto *p = new SirePresentacionPanel(sire, SirePanelModo::completar);
        p->setDatos(m_wizard->datosPanel());
        m_panelCompletar = p;
        return p;
    }
    case ContenidoPasoPresentacion::generar: {
        auto *p = new SirePresentacionPanel(sire, SirePanelModo::generar);
        p->setDatos(m_wizard->datosPanel());
        p->setOnAbrirPortal([this] { startDetached(abrirPortalSunat(), QStringLiteral("declaraciones.sol")); });
        m_panelGenerar = p;
        return p;
    }
    case ContenidoPasoPresentacion::casillas: return paginaCasillas();
    case ContenidoPasoPresentacion::portal: return paginaPortal();
    }
    return nullptr;
}

// Builds one row for each book and leaves icons, colours and texts to reflejarConciliar(), so the
// rules for a row's state are in one place.
QWidget *DeclaracionesScreen::paginaConciliar()
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(etiqueta(w, QStringLiteral("ConciliarTitulo"), estiloTitulo(), QStringLiteral("Conciliar libro vs SIRE")));
    // The page is built again for each new pager, so rows of an earlier one must go first;
    // otherwise indexes 0 and 1 would still point at the old labels.
    m_filasMarca.clear();
    m_filasEstado.clear();
    // Sales come first and purchases second, because reflejarConciliar() takes row 1 as the
    // purchases book.
    for (const QString &libro : {QStringLiteral("Ventas"), QStringLiteral("Compras")}) {
        auto *fila = new QHBoxLayout;
        auto *marca = new QLabel(w);
        fila->addWidget(marca);
        // The black is a placeholder that reflejarConciliar() replaces with the colour of the
        // row's state.
        QLabel *nombre = etiqueta(w, QStringLiteral("ConciliarLibro"), estiloColor(Qt::black, true), libro);
        fila->addWidget(nombre, 1);
        QLabel *estado = etiqueta(w, QStringLiteral("ConciliarEstado"), estiloCuerpo());
        estado->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fila->addWidget(estado);
        col->addLayout(fila);
        // Two entries per book: the mark at 2 * i and the name at 2 * i + 1, so the purchases name
        // is at index 3. The state labels have their own list with one entry per book.
        m_filasMarca << marca << nombre;
        m_filasEstado << estado;
    }
    m_errorSire = etiqueta(w, QStringLiteral("ConciliarError"), [](const QWidget *x) {
        const KorvanThemeData t = KorvanTheme::of(x);
        return t.text.bodySmall.withColor(t.scheme.error);
    });
    col->addWidget(m_errorSire);
    auto *omitir = new QHBoxLayout;
    omitir->addStretch(1);
    omitir->addWidget(etiqueta(w, QStringLiteral("ConciliarOmitirTexto"), estiloCuerpo(), QStringLiteral("Omitir")));
    m_omitir = new QCheckBox(w);
    m_omitir->setObjectName(QStringLiteral("ConciliarOmitir"));
    setKorvanStyleVariant(m_omitir, KorvanStyleVariant::switchToggle);
    // clicked is emitted for user actions and not for setChecked(), so the refresh in
    // reflejarConciliar() can set the switch without writing back to the wizard and starting
    // another round.
    connect(m_omitir, &QCheckBox::clicked, this, [this](bool on) { m_wizard->setOmitirConciliacion(on); });
    omitir->addWidget(m_omitir);
    col->addLayout(omitir);
    // m_conciliar must be set before the refresh that follows, because reflejarConciliar() returns
    // at once while it is null and the page would open with empty rows.
    m_conciliar = tarjeta(nullptr, w);
    reflejarConciliar();
    return m_conciliar;
}

QWidget *DeclaracionesScreen::paginaCasillas()
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    auto *sol = new QWidget;
    auto *scol = new QVBoxLayout(sol);
    scol->setContentsMargins(0, 0, 0, 0);
    scol->addWidget(etiqueta(sol, QStringLiteral("SolTitulo"), estiloTitulo(), QStringLiteral("Formulario Virtual N° 621")));
    scol->addWidget(etiqueta(sol, QStringLiteral("SolTexto"), estiloSecundario(),
                             QStringLiteral("Ingrese a SUNAT Operaciones en Línea y registre el Formulario Virtual N.° 621.")));
    m_sol = botonLleno(sol, QStringLiteral("SolAbrir"), QStringLiteral("Abrir portal SUNAT SOL"), QStringLiteral("launch"));
    connect(m_sol, &QPushButton::clicked, this, [this] { startDetached(abrirPortalSunat(), QStringLiteral("declaraciones.sol")); });
    scol->addWidget(m_sol);
    col->addWidget(tarjeta(w, sol));
    m_guia = new GuiaLlenadoSunat(w);
    // The guide gets its data as soon as it is made, since the page may be built between two
    // refreshes; later changes reach it through reflejar().
    m_guia->setDatos(m_wizard->datosGuia());
    col->addWidget(m_guia);
    return w;
}

// Builds the last page with empty amounts, title and icon, which reflejarPresentacion() fills in.
// That call comes after m_portal is set, as it does nothing without it.
QWidget *DeclaracionesScreen::paginaPortal()
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *cab = new QHBoxLayout;
    m_portalIcono = new QLabel(w);
    cab->addWidget(m_portalIcono);
    auto *titulos = new QVBoxLayout;
    m_portalTitulo = etiqueta(w, QStringLiteral("PortalTitulo"), estiloTitulo());
    titulos->addWidget(m_portalTitulo);
    titulos->addWidget(etiqueta(w, QStringLiteral("PortalSubtitulo"), estiloSecundario(),
                                QStringLiteral("Formulario Virtual N.° 621 · ") + m_wizard->periodoLabel()));
    cab->addLayout(titulos, 1);
    col->addLayout(cab);
    auto *montos = new QHBoxLayout;
    // The labels are added in the order IGV, Renta, Total, and reflejarPresentacion() writes them
    // by that position. Adding or moving a tile means changing both places.
    m_montos.clear();
    const QList<std::pair<QString, QString>> tiles{{QStringLiteral("IGV"), QStringLiteral("Casilla 188")},
                                                   {QStringLiteral("Renta"), QStringLiteral("Casilla 312")},
                                                   {QStringLiteral("Total"), QStringLiteral("A pagar")}};
    for (int i = 0; i < tiles.size(); ++i) {
        auto *tile = new QWidget;
        auto *tcol = new QVBoxLayout(tile);
        tcol->setContentsMargins(0, 0, 0, 0);
        tcol->addWidget(etiqueta(tile, QStringLiteral("MontoEtiqueta"), estiloTitulo(), tiles[i].first));
        tcol->addWidget(etiqueta(tile, QStringLiteral("MontoCaption"), estiloSecundario(), tiles[i].second));
        // Two lambdas have two unrelated types, so each is wrapped in Estilo to give the
        // conditional a common one. The total, at index 2, takes the primary colour and the others
        // the normal text colour.
        QLabel *monto = etiqueta(tile, QStringLiteral("MontoValor"),
                                 i == 2 ? Estilo([](const QWidget *x) {
                                     const KorvanThemeData t = KorvanTheme::of(x);
                                     return t.text.titleMedium.withColor(t.scheme.primary).withWeight(700);
                                 })
                                        : Estilo([](const QWidget *x) {
                                              const KorvanThemeData t = KorvanTheme::of(x);
                                              return t.text.titleMedium.withColor(t.scheme.onSurface).withWeight(700);
                                          }));
        // An amount split over two lines could be read as two figures.
        monto->setWordWrap(false);
        tcol->addWidget(monto);
        m_montos << monto;
        montos->addWidget(tarjeta(w, tile), 1);
    }
    col->addLayout(montos);
    m_portalNota = etiqueta(w, QStringLiteral("PortalNota"), estiloSecundario());
    col->addWidget(m_portalNota);
    m_confirmar = botonLleno(w, QStringLiteral("PortalConfirmar"), QStringLiteral("Confirmar presentación"));
    connect(m_confirmar, &QPushButton::clicked, this,
            [this] { startDetached(confirmarPresentacion(), QStringLiteral("declaraciones.confirmar")); });
    col->addWidget(m_confirmar);
    m_portal = tarjeta(nullptr, w);
    reflejarPresentacion();
    return m_portal;
}

QWidget *DeclaracionesScreen::tarjetaMetrica(int i) const
{
    const QList<KorvanSurface *> cards = m_metricas->findChildren<KorvanSurface *>(QStringLiteral("DeclaracionesMetrica"));
    // value() gives a null pointer for an index outside the list, so callers need to check the
    // result.
    return cards.value(i);
}

// Rebuilds the cards instead of updating them, because their size, colour and text are all fixed
// at creation. It runs on each change of the wizard and each change of width, so the fingerprint
// below skips the work when nothing visible has changed.
void DeclaracionesScreen::reflejarMetricas()
{
    const int ancho = window() ? window()->width() : width();
    const CifrasDeclaracion c = m_wizard->cifras();
    const std::optional<QDate> limite = m_wizard->fechaLimite();
    const TonoVencimiento tono = m_wizard->tonoFechaLimite();
    const QString fecha = limite ? formatFechaLimite(*limite) : QStringLiteral("—");
    // Both widths are packed into one number: a window of 1280 and an area of 668 give 12800668.
    // The page's maximum width keeps the second part well below 10000, so the two cannot mix. Any
    // new value shown on a card must be added here, or a change in it would not be drawn.
    const QString huella = QStringLiteral("%1|%2|%3|%4|%5|%6").arg(ancho * 10000 + m_metricas->width()).arg(c.igv).arg(c.renta).arg(c.total).arg(fecha).arg(int(tono));
    if (huella == m_huellaMetricas)
        return;
    m_huellaMetricas = huella;
    // takeAt() hands over the layout item but not the widget, so both need releasing: the widget
    // later, through the event loop, and the item right here.
    while (QLayoutItem *it = m_metricasCol->takeAt(0)) {
        if (it->widget()) {
            it->widget()->hide();
            it->widget()->deleteLater();
        }
        delete it;
    }
    const KorvanThemeData t = KorvanTheme::of(this);
    // An unknown due date is neither kept nor missed: the neutral tone.
    const QColor colorFecha = tono == TonoVencimiento::aTiempo ? QColor::fromRgba(kVerde)
                              : tono == TonoVencimiento::vencido ? QColor::fromRgba(kRojo)
                                                                 : t.scheme.onSurfaceVariant;
    const bool compacto = ancho < 720;
    // The page stops at 700 px: the four cards keep to it, so the total is never cut.
    const int disponible = m_metricas->width() > 0 ? m_metricas->width() : ancho;
    // Four cards have three gaps of 8 between them. In a window of 1280 with an area of 668, the
    // preferred width is 184 but the room is (668 - 24) / 4 = 161, so 161 is used. With an area of
    // 400 the room is 94, and the floor of 108 applies instead.
    const double w = std::max(108, std::min(anchoTarjetaDeclaracion(ancho), (disponible - 3 * 8) / 4));
    const double h = altoTarjetaDeclaracion(ancho);
    QList<QWidget *> cards;
    auto card = [&](const QString &icono, const QColor &color, const QString &titulo, const QString &valor, const QString &nombre) {
        KorvanSurface *s = FinancialKpiTheme::glassMetric(m_metricas, compacto, icono, color, titulo, valor, w, h, true);
        s->setObjectName(QStringLiteral("DeclaracionesMetrica"));
        s->setProperty("metrica", nombre);
        s->setProperty("valor", valor);
        s->setProperty("color", color);
        cards << s;
    };
    card(QStringLiteral("calendar_month"), colorFecha, QStringLiteral("Fecha límite"), fecha, QStringLiteral("fecha"));
    card(QStringLiteral("receipt"), t.scheme.primary, QStringLiteral("IGV"), formatSunatEntero(double(c.igv)), QStringLiteral("igv"));
    card(QStringLiteral("account_balance_wallet"), t.scheme.secondary, QStringLiteral("Renta"),
         formatSunatEntero(double(c.renta)), QStringLiteral("renta"));
    // A theme may leave the tertiary colour unset, and an invalid QColor would not give a usable
    // tint.
    card(QStringLiteral("functions"), t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary,
         QStringLiteral("Total"), formatSunatEntero(double(c.total)), QStringLiteral("total"));
    FinancialKpiRow *fila = FinancialKpiTheme::rowHScroll(cards, m_metricas);
    m_metricasCol->addWidget(fila);
    fila->show();
}

// Does nothing until the page has been built, so reflejar() may call it at any time. The row's
// state is decided in a fixed order: loading, reconciled, skipped, and what remains is pending,
// with the controller's own reason when it gives one.
void DeclaracionesScreen::reflejarConciliar()
{
    if (!m_conciliar)
        return;
    const SirePresentacionController &s = m_wizard->sire();
    const KorvanThemeData t = KorvanTheme::of(this);
    for (int i = 0; i < 2; ++i) {
        const bool compras = i == 1;
        const bool listo = s.estadoLibroListoEn(compras);
        const bool conciliado = listo && s.libroConciliadoEn(compras);
        // Skipping shows only on a book that does not reconcile: with the switch on, a matching
        // sales book still reads "Cuadrado" while an unmatched purchases book reads "Omitida".
        const bool omitida = listo && m_wizard->omitirConciliacion() && !conciliado;
        QString icono = QStringLiteral("cancel");
        QColor color = t.scheme.error;
        QString texto = s.motivoPendienteEn(compras).value_or(QStringLiteral("Pendiente"));
        if (!listo) {
            icono = QStringLiteral("hourglass_top");
            color = t.scheme.onSurfaceVariant;
            texto = QStringLiteral("Cargando…");
        } else if (conciliado) {
            icono = QStringLiteral("check_circle");
            // A factor of 100 leaves the colour as it is, so the dark theme keeps the bright
            // green; the light theme darkens it for contrast. The amber below follows the same
            // idea.
            color = QColor::fromRgba(kVerdeClaro).darker(t.dark ? 100 : 130);
            texto = QStringLiteral("Cuadrado");
        } else if (omitida) {
            icono = QStringLiteral("warning_amber");
            color = QColor::fromRgba(kAmbar).darker(t.dark ? 100 : 140);
            texto = QStringLiteral("Omitida");
        }
        m_filasMarca[i * 2]->setPixmap(MaterialIcons::icon(icono, color).pixmap(20, 20));
        estiloColor(color, true)(m_filasMarca[i * 2 + 1]).applyTo(m_filasMarca[i * 2 + 1]);
        m_filasEstado[i]->setText(texto);
        estiloColor(color)(m_filasEstado[i]).applyTo(m_filasEstado[i]);
    }
    m_errorSire->setText(s.error().value_or(QString()));
    m_errorSire->setVisible(s.error().has_value());
    m_omitir->setChecked(m_wizard->omitirConciliacion());
    // A closed period still shows the choice but no longer lets the user change it.
    m_omitir->setEnabled(!s.periodoCerrado());
}

// Like reflejarConciliar(), it waits until its page exists. Once the declaration is registered,
// the title, icon and note change and the confirm button is hidden, so the same page serves as
// form and as receipt.
void DeclaracionesScreen::reflejarPresentacion()
{
    if (!m_portal)
        return;
    const bool presentado = m_wizard->presentado();
    const CifrasDeclaracion c = m_wizard->cifras();
    m_portalTitulo->setText(presentado ? QStringLiteral("Declaración presentada") : QStringLiteral("Confirmar presentación"));
    m_portalIcono->setPixmap(MaterialIcons::icon(presentado ? QStringLiteral("check_circle") : QStringLiteral("assignment_turned_in"),
                                                 presentado ? QColor::fromRgba(kVerde) : KorvanTheme::of(this).scheme.primary)
                                 .pixmap(28, 28));
    m_montos[0]->setText(formatSunatEntero(double(c.igv)));
    m_montos[1]->setText(formatSunatEntero(double(c.renta)));
    m_montos[2]->setText(formatSunatEntero(double(c.total)));
    m_portalNota->setText(presentado ? QStringLiteral("Quedó registrada la presentación del período en SUNAT.")
                                     : QStringLiteral("Confirme solo si SUNAT ya aceptó la declaración del período."));
    m_confirmar->setVisible(!presentado);
    marcarHecho(m_portal, presentado);
}

// The single redraw path: the constructor, the wizard's changed signal and a change of theme all
// end here. A load in progress takes precedence over an error, so a retry shows the spinner and
// not the old message. Both cases return early, which leaves the pager and its pages as they were,
// out of sight behind the other page of the stack.
void DeclaracionesScreen::reflejar()
{
    const DeclaracionesWizard &w = *m_wizard;
    m_periodoBoton->setCargando(w.cargando());
    m_periodoBoton->refresh();
    if (w.cargando() && !w.fv621()) {
        m_estados->setCurrentIndex(0);
        return;
    }
    if (w.cargando()) {
        m_estados->setCurrentIndex(0);
        return;
    }
    if (w.error()) {
        m_errorTexto->setText(*w.error());
        m_estados->setCurrentIndex(1);
        return;
    }
    m_estados->setCurrentIndex(2);
    reflejarMetricas();
    const Fv621Flujo f = w.flujo();
    QList<StepDeclaracion> pasos;
    const QList<Fv621Paso> flujo = f.pasos();
    const int maximo = f.pasoMaximo();
    // The furthest step allowed overrides the step's own state: with a maximum of 2, step 3 is
    // drawn as blocked even if its own state is ok.
    for (int i = 0; i < flujo.size(); ++i)
        pasos.append({flujo[i].titulo, flujo[i].detalle, i > maximo ? StepEstado::bloqueado : estadoDePaso(flujo[i].estado)});
    m_stepper->setPasos(pasos);
    m_stepper->setPasoActual(w.pasoActual());
    m_atras->setEnabled(w.pasoActual() >= 1);
    m_adelante->setEnabled(f.puedeContinuarPaso());
    // Leaving the step at index 3 stands for having reviewed the boxes, so the button's hint says
    // so instead of the general text.
    m_adelante->setToolTip(f.puedeContinuarPaso() && w.pasoActual() == 3 ? QStringLiteral("Casillas revisadas")
                                                                        : QStringLiteral("Continuar"));
    const KorvanThemeData t = KorvanTheme::of(this);
    for (int i = 0; i < m_puntos->count(); ++i) {
        QWidget *p = m_puntos->itemAt(i)->widget();
        const bool actual = i == w.pasoActual();
        // The current step is drawn as a wider bar, and the others as round dots: a side of 8 with
        // a radius of 4.
        p->setFixedSize(actual ? 18 : 8, 8);
        p->setStyleSheet(QStringLiteral("QFrame#DeclaracionesPunto { background: %1; border-radius: 4px; }")
                             .arg(korvan_color::cssColor(actual ? t.scheme.primary : t.scheme.outlineVariant)));
    }
    // The pager is made on the first successful load and again when the period differs. A reload
    // of the same period keeps it, and with it the pages already built.
    if (!m_pager || m_pagerPeriodo != w.periodo())
        nuevoPager();
    // The number of pages goes first, so that the index set next refers to the new count; a step
    // that has just been unlocked may be on a page the old count did not include.
    m_pager->setCantidad(w.paginasDeslizables());
    m_pager->setIndice(w.pasoActual());
    // A page's widget may not exist yet, because pages are made on request, so each one is checked
    // before it is given data.
    if (m_panelCompletar)
        m_panelCompletar->setDatos(w.datosPanel());
    if (m_panelGenerar)
        m_panelGenerar->setDatos(w.datosPanel());
    if (m_guia)
        m_guia->setDatos(w.datosGuia());
    reflejarConciliar();
    reflejarPresentacion();
}

// Only the cards depend on the window's width. The other two states need nothing here, since
// reflejar() lays the cards out when the body comes back; the null check covers a resize before
// construir() has made the stack.
void DeclaracionesScreen::widthChanged()
{
    if (m_estados && m_estados->currentIndex() == 2)
        reflejarMetricas();
}

// An absent or empty selection leaves the current period alone. The picker works with one month,
// so the first entry is the one applied, and loading starts only if the wizard accepts it.
void DeclaracionesScreen::periodoElegido(const MesesSeleccion &meses)
{
    if (!meses || meses->isEmpty())
        return;
    // The chrome kept the month for the module; the same month again reloads too.
    if (m_wizard->aplicarPeriodo(meses->first()))
        startDetached(m_wizard->cargar(), QStringLiteral("declaraciones.cargar"));
}

QCoro::Task<void> DeclaracionesScreen::abrirPortalSunat()
{
    // The screen can be destroyed while the coroutine waits for the browser, so nothing of it may
    // be used after the wait until this guard has been checked.
    const AliveGuard alive(this);
    QString motivo;
    // Capturing by reference works across the wait because motivo lives in the coroutine's frame,
    // which lasts until the function ends.
    auto alFallar = [&motivo](const QString &m) { motivo = m; };
    QCoro::Task<bool> abriendo = openExternalUrl(solUrl(), alFallar, m_opener);
    const bool abierto = co_await std::move(abriendo);
    if (!alive)
        co_return;
    if (!abierto)
        MirethFeedback::error(motivo.isEmpty() ? QStringLiteral("No se pudo abrir el portal de SUNAT.")
                                               : QStringLiteral("No se pudo abrir el navegador."));
}

// Asks before registering the filing, because the screen cannot tell by itself whether SUNAT
// accepted the form. Declining changes nothing.
QCoro::Task<void> DeclaracionesScreen::confirmarPresentacion()
{
    const AliveGuard alive(this);
    GlassPanelPregunta p;
    p.objectName = QStringLiteral("DeclaracionesConfirmar");
    p.icon = QStringLiteral("check_circle");
    p.iconColor = QColor::fromRgba(kVerde);
    p.title = QStringLiteral("Confirmar presentación");
    p.text = QStringLiteral("¿Confirma que el Formulario Virtual N.° 621 de ") + m_wizard->periodoLabel()
             + QStringLiteral(" ya fue aceptado por SUNAT?");
    p.confirmLabel = QStringLiteral("Confirmar");
    QCoro::Task<bool> preguntando = glassPanelPreguntar(this, p);
    const bool si = co_await std::move(preguntando);
    // The guard is tested first: if the screen was closed while the question was open, m_wizard
    // went with it. The wizard's change then redraws the page through reflejar().
    if (alive && si)
        m_wizard->confirmarPresentacion();
}
