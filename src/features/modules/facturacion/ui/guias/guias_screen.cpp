/*
 * Shows the guides in three views (issued, registered outside the app, still to issue) under one
 * search bar, month filter and strip of KPI cards. Data flows one way: the controllers, the month
 * store and the pending trips read here feed m_bandejas, and reconstruir() derives from it the
 * counters, the filtered lists and the visible page. Events change a little state (view, client,
 * months, search text) and then rebuild, while loads run detached and rebuild again when their
 * answer comes. The bar, the KPI strip and the empty panel each keep a text signature of what they
 * show, so a rebuild replaces them just when it differs. The view must be set before a rebuild or
 * a filter change, since both read it.
 */
#include "features/modules/facturacion/ui/guias/guias_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_correccion_flow.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_detalle_sheet.h"
#include "features/modules/facturacion/ui/guias/guias_emitidas_list_section.h"
#include "features/modules/facturacion/ui/guias/guias_registradas_externas_list_section.h"
#include "features/modules/facturacion/ui/guias/nueva_guia_flow.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_screen_parts.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagGuias = QStringLiteral("[GuiasScreen]");
// Names the month button when the bar is made and finds it again in periodoAnchor(), so both uses
// must share this constant.
const QString kBotonPeriodoGuias = QStringLiteral("GuiasPeriodo");

// Builds the openings that show the real dialogs. Each lambda that needs the bag holds its own
// copy, so it does not depend on the argument outliving the call. emisionPendiente is not set
// here; reconstruirPendientes() then falls back to guiaTransportistaAbrirEmision().
GuiasAperturas guiasAperturasReales(const FacturacionSheetScopeBag &bag)
{
    GuiasAperturas a;
    a.detalle = [bag](QWidget *context, const QJsonObject &guia, std::function<void()> cerrado) {
        showGuiaEmitidaDetalleSheet(context, bag, guia, std::move(cerrado));
    };
    a.correccion = [bag](QWidget *context, const QJsonObject &guia, std::function<void(std::optional<bool>)> hecho) {
        startGuiaEmitidaCorreccionFlow(context, bag, guia, std::move(hecho));
    };
    a.nuevaGuia = [bag](QWidget *context, std::function<void(std::optional<bool>)> done) {
        showNuevaGuiaFlow(context, bag, std::move(done));
    };
    a.periodo = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    return a;
}

// Gives back the notifier received or, when it is null, makes one and leaves it in propio. The
// reference lives as long as its owner, so m_variantPropio must be declared before m_bag: it has
// to be built before it is filled here and destroyed after the bag that uses it.
ShellVariantNotifier &guiasVariantDe(ShellVariantNotifier *dado, std::unique_ptr<ShellVariantNotifier> &propio)
{
    if (dado)
        return *dado;
    propio = std::make_unique<ShellVariantNotifier>();
    return *propio;
}

// Trims the months and drops blanks and repeats: " x ", "x" and "" give just {"x"}. No selection
// and a selection of blanks both give an empty set, which callers read as no month filter.
QSet<QString> guiasMesesSet(const MesesSeleccion &meses)
{
    QSet<QString> out;
    if (meses)
        for (const QString &m : *meses)
            if (!m.trimmed().isEmpty())
                out.insert(m.trimmed());
    return out;
}

} // namespace

// The member initialisers run in a needed order: the bag is captured first, and the openings are
// then made from it. build() comes before the connections because reconstruir() uses its widgets
// without checking them for null.
GuiasScreen::GuiasScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(&providers.get<FinanzasPeriodoStore>(), moduleId, parent)
    , m_providers(providers)
    , m_bag(captureFacturacionSheetScope(providers, guiasVariantDe(shellVariant, m_variantPropio)))
    , m_aperturas(guiasAperturasReales(m_bag))
{
    setObjectName(QStringLiteral("fact_guias_screen"));
    build(m_bag.shellVariant);

    connect(&m_bag.guiasController, &GuiasController::changed, this, &GuiasScreen::onGuiasControllerChanged);
    connect(&m_bag.clientesController, &ClientesController::changed, this, &GuiasScreen::reconstruir);
    // The opening is looked up when the picker is asked for, not now, so a replaced m_aperturas
    // takes effect, and an empty one makes the button do nothing.
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> chosen) {
        if (m_aperturas.periodo)
            m_aperturas.periodo(anchor, meses, std::move(chosen));
    });
    connect(periodoStore(), &FinanzasPeriodoStore::changed, this, &GuiasScreen::reconstruir);
    followKorvanTheme(this, [this] { reconstruir(); });

    auto *refrescar = new QAction(QStringLiteral("Actualizar"), this);
    refrescar->setShortcut(QKeySequence::Refresh);
    // The shortcut acts while the focus is in this screen or a child of it, so it does not fire
    // from other parts of the window.
    refrescar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refrescar, &QAction::triggered, this, [this] { startDetached(refresh(), kTagGuias); });
    addAction(refrescar);

    // Stored before the first rebuild. Otherwise reconstruir() would take the starting months for
    // a change and queue a second aplicarPeriodo() beside the one below.
    m_periodoKey = periodoFiltroStoreKey(mesesFiltro());
    reconstruir();
    // After the first frame, and only while the screen still exists.
    QTimer::singleShot(0, this, [this] {
        syncKorvanExpertSubpantalla();
        // Starts the first loads; until then the screen shows what the controllers already hold.
        aplicarPeriodo(mesesFiltro());
    });
}

GuiasScreen::~GuiasScreen()
{
    // Passes the value kept from the last updateSubpantalla(), so m_subpantalla must be refreshed
    // at each update.
    KorvanExpertContext::instance().clearSubpantalla(m_subpantalla);
}

// Makes the fixed skeleton once. The bar and the KPI strip get empty layouts that the rebuilds
// fill, and the body is a stack with pages for loading, panel, issued, registered and pending. The
// pending page stays empty until that view is first shown.
void GuiasScreen::build(ShellVariantNotifier &shellVariant)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ModuleScreenTitle *title = KorvanModuleViews::moduleScreenTitleSection(
        this, QStringLiteral("local_shipping_outlined"), QStringLiteral("Guías"), shellVariant.showModuleScreenTitle());
    column->addWidget(title);
    followModuleScreenTitle(&shellVariant, title);
    m_barraLayout = new QVBoxLayout;
    m_barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    column->addLayout(m_barraLayout);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_kpiLayout);
    // Made here rather than with the bar, because reconstruir() reads its text before the first
    // bar exists. It is handed to each new bar, so the typed text does not depend on the bar's
    // life.
    m_buscar = new QLineEdit(this);
    m_buscar->setObjectName(QStringLiteral("GuiasBuscar"));

    m_cuerpo = new QStackedWidget(this);
    m_cargando = new QWidget(m_cuerpo);
    auto *cargando = new QVBoxLayout(m_cargando);
    cargando->addStretch(1);
    cargando->addWidget(new CircularProgressIndicator(36, 4.0, m_cargando), 0, Qt::AlignHCenter);
    cargando->addStretch(1);
    m_cuerpo->addWidget(m_cargando);
    m_panelHolder = new QWidget(m_cuerpo);
    auto *panel = new QVBoxLayout(m_panelHolder);
    panel->setContentsMargins(0, 0, 0, 0);
    m_cuerpo->addWidget(m_panelHolder);
    m_seccionEmitidas = new GuiasEmitidasListSection(
        {.controller = m_bag.guiasController,
         .abrir = [this](const QJsonObject &g) { mostrarDetalle(g); },
         .refrescar = [this] { startDetached(m_bag.guiasController.refresh(), kTagGuias); }},
        m_cuerpo);
    m_cuerpo->addWidget(m_seccionEmitidas);
    m_seccionRegistradas = new GuiasRegistradasExternasListSection(m_bag.serviciosRepository, m_cuerpo);
    m_cuerpo->addWidget(m_seccionRegistradas);
    m_paginaPendientes = new QWidget(m_cuerpo);
    auto *pendientes = new QVBoxLayout(m_paginaPendientes);
    pendientes->setContentsMargins(0, 0, 0, 0);
    m_cuerpo->addWidget(m_paginaPendientes);
    column->addWidget(m_cuerpo, 1);

    m_fab = KorvanModuleViews::moduleCreateFab(this, QStringLiteral("Nueva guía"), [this] { nuevaGuia(); },
                                               QStringLiteral("add"));
    m_fab->setObjectName(QStringLiteral("GuiasNuevaGuia"));
    // The button is in no layout and floats over the column, so it must be above its siblings;
    // placeFab() positions it on each rebuild.
    m_fab->raise();
    setFabs({m_fab});
}

// ---- State

void GuiasScreen::syncKorvanExpertSubpantalla()
{
    // To be called after each change of m_vista, since the name sent is taken from it.
    m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(guiasVistaNombre(m_vista));
}

FacturacionListadoEstadoPanel *GuiasScreen::panelEmitidas() const
{
    // m_panel may still exist from an earlier state while another page is in front, so the current
    // page decides, not the pointer.
    return m_cuerpo->currentWidget() == m_panelHolder ? m_panel : nullptr;
}

// Recomputes everything from the present state, without waiting for any load, so it may be called
// from any signal. The trays must be fed first: the counters and the filtered lists below are read
// from them.
void GuiasScreen::reconstruir()
{
    const MesesSeleccion meses = mesesFiltro();
    GuiasController &guias = m_bag.guiasController;
    m_bandejas.setEmitidas(guias.guias());
    m_bandejas.setRegistradas(guias.registradasExternas());
    m_bandejas.setPendientes(m_pendientesGrt);
    m_bandejas.setMeses(guiasMesesSet(meses));

    // A month set changed anywhere: applied after this frame, never while rebuilding.
    if (const QString clave = periodoFiltroStoreKey(meses); clave != m_periodoKey) {
        // The key is stored at once, so more rebuilds before the timer fires find no change and
        // queue nothing. The timer reads the months again when it runs and so applies the latest
        // ones.
        m_periodoKey = clave;
        m_conteoSincronizado = false;
        QTimer::singleShot(0, this, [this] { aplicarPeriodo(mesesFiltro()); });
    }

    const QHash<QString, QString> nombres = mapaNombreComercialPorRuc(m_bag.clientesController.items());
    m_kpi = m_bandejas.kpi(m_vista, nombres);
    const QString busqueda = m_buscar->text();
    // Just the list of the visible view is filtered; the other is left empty. In the pending view
    // both are empty, and its own screen filters from the inputs it is given.
    m_emitidasMostradas =
        m_vista == GuiasVista::emitidas ? m_bandejas.emitidasFiltradas(busqueda, m_clienteKpiDoc) : QList<QJsonObject>();
    m_registradasMostradas = m_vista == GuiasVista::registradas
                                 ? m_bandejas.registradasFiltradas(busqueda, m_clienteKpiDoc)
                                 : QList<GuiaRegistradaExterna>();

    reconstruirBarra(meses);
    reconstruirKpi();
    switch (m_vista) {
    case GuiasVista::emitidas: reconstruirEmitidas(meses); break;
    case GuiasVista::registradas: {
        // Rows already shown stay in place during a reload. The test is on the filtered list, so a
        // search without matches also gives way to the spinner while a load runs. The section is
        // told it is not loading, because the stack's own page shows that state.
        const bool cargando = guias.loadingRegistradas() && m_registradasMostradas.isEmpty();
        m_seccionRegistradas->setDatos(
            {.guias = m_registradasMostradas,
             .mensajeVacio = guiasMensajeVacioRegistradas(busqueda, m_clienteKpiDoc, m_bandejas.hayRegistradas(),
                                                          !guiasMesesSet(meses).isEmpty(),
                                                          !m_registradasMostradas.isEmpty()),
             .cargando = false,
             .enLimite = guias.registradasEnLimite()});
        m_cuerpo->setCurrentWidget(cargando ? m_cargando : static_cast<QWidget *>(m_seccionRegistradas));
        break;
    }
    case GuiasVista::porEmitir: reconstruirPendientes(meses); break;
    }
    // New guides are started from the issued view, so the button is hidden in the other two.
    m_fab->setVisible(m_vista == GuiasVista::emitidas);
    placeFab();
}

// Makes the pending screen on the first visit and keeps it afterwards, passing it the search,
// months and client. Its dependencies are read at that first visit, so an emisionPendiente opening
// set later has no effect on it.
void GuiasScreen::reconstruirPendientes(const MesesSeleccion &meses)
{
    GuiaTransportistaScreen::Entradas entradas;
    entradas.busqueda = m_buscar->text();
    if (meses)
        entradas.mesesFiltro = guiasMesesSet(meses);
    entradas.clienteDocumentoFiltro = m_clienteKpiDoc;
    if (!m_pendientes) {
        // The callback is stored in another object, so it holds a guarded pointer that turns null
        // if this screen goes first.
        const QPointer<GuiasScreen> self(this);
        GuiaTransportistaScreen::Deps deps{
            .servicios = m_bag.serviciosRepository,
            .abrirEmision = m_aperturas.emisionPendiente ? m_aperturas.emisionPendiente
                                                         : guiaTransportistaAbrirEmision(this, m_bag),
            .onBandejaServiciosChanged =
                [self] {
                    if (self)
                        self->onBandejaServiciosChanged();
                },
        };
        m_pendientes = new GuiaTransportistaScreen(std::move(deps), std::move(entradas), m_paginaPendientes);
        m_paginaPendientes->layout()->addWidget(m_pendientes);
    } else {
        // Rebuilds also come from controller and theme changes that leave these three inputs as
        // they were. Comparing them first keeps such a rebuild from handing the pending screen the
        // same inputs again.
        const GuiaTransportistaScreen::Entradas &antes = m_pendientes->entradas();
        if (antes.busqueda != entradas.busqueda || antes.mesesFiltro != entradas.mesesFiltro
            || antes.clienteDocumentoFiltro != entradas.clienteDocumentoFiltro)
            m_pendientes->setEntradas(std::move(entradas));
    }
    m_cuerpo->setCurrentWidget(m_paginaPendientes);
}

// Picks one of four states, in this order: loading, error, rows, empty. sinFilas looks at the
// controller's unfiltered list, so a failed reload over existing rows keeps showing them and does
// not raise the error panel.
void GuiasScreen::reconstruirEmitidas(const MesesSeleccion &meses)
{
    GuiasController &guias = m_bag.guiasController;
    const bool sinFilas = guias.guias().isEmpty();
    // With no rows, a list not yet loaded counts as loading, so "no guides" is not shown before
    // the first answer. It also means the error panel below is reached once loaded() is true and
    // loading() is false.
    if (sinFilas && (!guias.loaded() || guias.loading())) {
        m_cuerpo->setCurrentWidget(m_cargando);
        return;
    }
    if (guias.error() && sinFilas) {
        FacturacionListadoEstadoPanel::Campos c;
        c.tipo = FacturacionListadoEstadoPanel::tipoDeError(guias.error());
        c.titulo = QStringLiteral("No se pudieron cargar las guías emitidas");
        c.errorDetalle = guias.error();
        c.onReintentar = [this] { startDetached(refresh(), kTagGuias); };
        c.moduloId = moduleId;
        // The prefix keeps an error apart from an empty state with the same text, whose signature
        // starts with "vacio|".
        mostrarPanelEmitidas(std::move(c), QStringLiteral("error|") + *guias.error());
        return;
    }
    if (!m_emitidasMostradas.isEmpty()) {
        m_seccionEmitidas->setFilas(m_emitidasMostradas, guias.guiasEnLimite());
        m_cuerpo->setCurrentWidget(m_seccionEmitidas);
        return;
    }
    // Reached with no row to show. The wording depends on what hides them: search text, the
    // controller's type or status filter, the client, or the months; !sinFilas tells that guides
    // exist but none passed.
    const GuiasVacioEmitidas v =
        guiasVacioEmitidas(m_buscar->text(), guias.tipo().has_value() || guias.sunatStatus().has_value(),
                           m_clienteKpiDoc, !sinFilas, !guiasMesesSet(meses).isEmpty());
    FacturacionListadoEstadoPanel::Campos c;
    c.tipo = v.sinResultados ? FacturacionListadoEstadoTipo::sinResultadosBusqueda : FacturacionListadoEstadoTipo::sinDatos;
    c.titulo = v.titulo;
    c.mensaje = v.mensaje;
    c.moduloId = moduleId;
    mostrarPanelEmitidas(std::move(c), QStringLiteral("vacio|") + v.mensaje);
}

// Shows the panel page, making a new panel when firma differs from the last. With the same firma,
// campos is dropped and the old panel stays, so firma must change whenever the new texts have to
// be seen.
void GuiasScreen::mostrarPanelEmitidas(FacturacionListadoEstadoPanel::Campos campos, const QString &firma)
{
    // The panel takes its texts when made: another text makes another one.
    if (!m_panel || firma != m_firmaPanel) {
        m_firmaPanel = firma;
        // Deleted later: its own "Reintentar" may be what is running.
        if (m_panel) {
            // Deletion waits for the event loop; hiding now takes the old panel out of the layout
            // at once, so the two are not seen together.
            m_panel->hide();
            m_panel->deleteLater();
        }
        m_panel = new FacturacionListadoEstadoPanel(std::move(campos), m_panelHolder);
        m_panelHolder->layout()->addWidget(m_panel);
    }
    m_cuerpo->setCurrentWidget(m_panelHolder);
}

// Renews the bar when the view or the months change. The search text is left out of the signature
// on purpose: each key typed causes a rebuild, and renewing the bar then would disturb the field
// in use.
void GuiasScreen::reconstruirBarra(const MesesSeleccion &meses)
{
    const QString firma = QString::number(int(m_vista)) + u'|' + periodoFiltroStoreKey(meses);
    if (m_barra && firma == m_firmaBarra)
        return;
    m_firmaBarra = firma;
    const GuiasHints hints = guiasHints(m_vista);
    // onBuscar does nothing here; typing goes through the last callback, which filters what is
    // already held instead of asking the service.
    renovarFacturacionSearchPeriodFilterBar(this, m_barraLayout, m_barra, m_buscar,
                                            {.hintCorto = hints.corto,
                                             .hintLargo = hints.largo,
                                             .mes = mesApiUnicoDesdeMeses(meses),
                                             .meses = meses,
                                             .onPeriodo = [this] { abrirPeriodo(); },
                                             .onBuscar = [](const QString &) {},
                                             .botonObjectName = kBotonPeriodoGuias},
                                            [this](const QString &) { onSearchLocalChanged(); });
}

// Redraws the KPI strip when something it shows has changed. The measures are stored before the
// early return, so widthChanged() compares with the latest ones.
void GuiasScreen::reconstruirKpi()
{
    m_medidas = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    const FacturacionKpiMedidas &m = m_medidas;
    GuiasController &guias = m_bag.guiasController;
    const bool activos = guias.tipo() || guias.sunatStatus() || !m_clienteKpiDoc.value_or(QString()).trimmed().isEmpty();
    const bool enLimite = guias.guiasEnLimite();
    // While the issued list may be cut, the cards counted from it say so.
    const QString detalle = enLimite ? QStringLiteral("primeras %1 emitidas").arg(GuiasFacturacionApi::kLimiteGuias) : QString();

    // Holds the values the cards are drawn from: view, sizes, counts, filters, theme and the facet
    // lists. A value newly shown on a card must be added here, or the strip keeps the old one. An
    // unset filter is written "-", which keeps it apart from an empty text.
    QStringList firma{QString::number(int(m_vista)), QString::number(m.cardWidth), QString::number(m.cardHeight),
                      QString::number(m_kpi.pendientes), QString::number(m_kpi.registradas),
                      QString::number(m_kpi.emitidas), QString::number(m_kpi.aceptadas),
                      QString::number(m_kpi.noAceptadas), detalle, guias.tipo().value_or(QStringLiteral("-")),
                      guias.sunatStatus().value_or(QStringLiteral("-")), m_clienteKpiDoc.value_or(QStringLiteral("-")),
                      KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l"), m_kpi.estados.join(u','),
                      m_kpi.tipos.join(u',')};
    // The client's name is part of the key besides the count, so the strip is also redrawn when
    // the clients arrive later and just a name changes.
    for (const auto &[clave, n] : m_kpi.clientes.conteos)
        firma << clave + u'=' + QString::number(n) + u'=' + m_kpi.clientes.nombres.value(clave);
    const QString clave = firma.join(u'\n');
    if (m_kpiToolbar && clave == m_firmaKpi)
        return;
    m_firmaKpi = clave;

    const QPointer<GuiasScreen> self(this);
    QList<QWidget *> metricas;
    const struct
    {
        const char *icono;
        quint32 color;
        QString titulo;
        int valor;
    } tiles[] = {{"receipt_long_outlined", 0xFF1565C0, QStringLiteral("Comprobantes"), m_kpi.comprobantes()},
                 {"check_circle_outline", 0xFF2E7D32, QStringLiteral("Aceptadas"), m_kpi.aceptadas},
                 {"app_registration_outlined", 0xFF0D9488, QStringLiteral("Pendientes"), m_kpi.pendientesMetrica()}};
    for (const auto &t : tiles) {
        // The colours carry their alpha in the top byte (0xFF is opaque), which is why they are
        // read with fromRgba().
        metricas << facturacionKpiGlassMetric(this, m.compact, QLatin1String(t.icono), QColor::fromRgba(t.color),
                                              t.titulo, guiasKpiConteo(t.valor), m.cardWidth, m.cardHeight, true,
                                              detalle);
    }

    FacturacionKpiVistaEntrada vista;
    vista.titulo = QStringLiteral("Estado");
    vista.labelB = QStringLiteral("Emitidas");
    vista.labelA = QStringLiteral("Por emitir");
    vista.nB = m_kpi.emitidas;
    vista.nA = m_kpi.pendientes;
    vista.vistaB = int(GuiasVista::emitidas);
    vista.tintB = 0xFF2E7D32;
    vista.tintA = 0xFF1565C0;
    vista.labelIntermedia = QStringLiteral("Registradas");
    vista.nIntermedia = m_kpi.registradas;
    vista.vistaIntermedia = int(GuiasVista::registradas);
    vista.tintIntermedia = 0xFF0D9488;
    vista.vistaActual = int(m_vista);
    QList<QWidget *> filtros{facturacionKpiVistaListadoCard(m.compact, this, vista, m.cardWidth, m.cardHeight,
                                                            [self](int v) {
                                                                // The card sends a plain int; anything outside 0 to
                                                                // 2 is dropped before the cast, so cambiarVista()
                                                                // gets no value without a view.
                                                                if (self && v >= 0 && v <= 2)
                                                                    self->cambiarVista(GuiasVista(v));
                                                            })};
    const facets::Argb gris = facturacionKpiDonutGray(this).rgba();
    const auto colorDe = [self](const QString &k) { return colorEstadoSunat(self.data(), k).rgba(); };
    const facets::FacetCard tipo = guiasTipoKpiCard(m_kpi.tipos, guias.tipo(), gris);
    const facets::FacetCard estado = guiasEstadoSunatKpiCard(m_kpi.estados, guias.sunatStatus(), colorDe, gris);
    filtros << facturacionKpiDonutFilter(this, facturacionKpiDonutFields(tipo, m.compact, m.cardWidth, m.cardHeight, false,
                                                                        [self](const QVariant &v) {
                                                                            if (self)
                                                                                self->onKpiTipoChanged(
                                                                                    guiasKpiFiltroDesdeMenu(v.toString()));
                                                                        }));
    filtros << facturacionKpiDonutFilter(this, facturacionKpiDonutFields(estado, m.compact, m.cardWidth, m.cardHeight,
                                                                        false, [self](const QVariant &v) {
                                                                            if (self)
                                                                                self->onKpiEstadoChanged(
                                                                                    guiasKpiFiltroDesdeMenu(v.toString()));
                                                                        }));
    // Takes the old strip and gives back the one now in the layout; m_kpiToolbar must be updated
    // with it, as the early return above and valorMetrica() rely on it.
    m_kpiToolbar = reemplazarFacturacionKpiTira(
        m_kpiToolbar, m_kpiLayout, m,
        {metricas, filtros, m_kpi.clientes, m_clienteKpiDoc,
         [this](const std::optional<QString> &c) { onClienteKpiChanged(c); }, activos, [this] { limpiarFiltrosKpi(); },
         QStringLiteral("GuiasKpi")},
        this);
}

// Reads the figure from the strip on screen, not from m_kpi, so it tells what was last drawn.
QString GuiasScreen::valorMetrica(const QString &titulo) const
{
    return facturacionKpiMetricaTexto(m_kpiToolbar, titulo, "kpiValor");
}

// ---- Loads

void GuiasScreen::aplicarPeriodo(const MesesSeleccion &meses)
{
    m_bag.guiasController.setPeriodoMeses(guiasMesesSet(meses));
    startDetached(precargarDatosKpi(), kTagGuias);
}

// Reads the pending trips for the counters and rebuilds. Each call takes a number: if calls 1 and
// 2 overlap and the answer to 1 comes last, 1 no longer equals 2 and it is dropped, so older data
// does not replace newer.
QCoro::Task<void> GuiasScreen::cargarConteoPendientes()
{
    const AliveGuard alive(this);
    const quint64 generacion = ++m_generacionPendientes;
    try {
        QCoro::Task<ServiciosPage> leyendo = m_bag.serviciosRepository.listPendientesGrt();
        const ServiciosPage page = co_await std::move(leyendo);
        // A newer count started meanwhile: this answer is dropped.
        if (!alive || generacion != m_generacionPendientes)
            co_return;
        m_pendientesGrt = page.items;
        reconstruir();
    } catch (const CancelledException &) {
        // Passed on so that the catch-all below does not turn a cancellation into a normal end.
        throw;
    } catch (...) {
        // The counters keep the trips they had.
    }
}

// Fills in what the counters lack: the pending trips are read on each call, the other two lists
// just when empty and not already loading. With issued guides held but no registered ones, two
// loads run. An empty list is asked for again each time, as it looks the same as one not loaded.
QCoro::Task<void> GuiasScreen::precargarDatosKpi()
{
    const AliveGuard alive(this);
    GuiasController &guias = m_bag.guiasController;
    // A QCoro task starts when it is called, so these loads run side by side and are then awaited
    // together.
    std::vector<QCoro::Task<void>> cargas;
    cargas.push_back(cargarConteoPendientes());
    if (!guias.loading() && guias.guias().isEmpty())
        cargas.push_back(guias.cargar());
    if (!guias.loadingRegistradas() && guias.registradasExternas().isEmpty())
        cargas.push_back(guias.refreshRegistradasExternas());
    co_await whenAll(std::move(cargas));
    if (!alive)
        co_return;
    reconstruir();
}

// Rebuilds on each controller change, then re-reads the pending count at most once until
// m_conteoSincronizado is cleared. A month change, a new guide, a change in the pending tray or
// entering the issued or pending view clears it; changing a filter does not.
void GuiasScreen::onGuiasControllerChanged()
{
    reconstruir();
    // The pending count is read again once after each load of issued guides.
    GuiasController &guias = m_bag.guiasController;
    if (m_vista != GuiasVista::emitidas || m_conteoSincronizado || guias.loading())
        return;
    // Set before the load starts, so further changes signalled while it runs do not start another.
    m_conteoSincronizado = true;
    startDetached(cargarConteoPendientes(), kTagGuias);
}

// The pending tray changed, so both the pending count and the registered guides may be out of date
// and are read again, whatever the view.
void GuiasScreen::onBandejaServiciosChanged()
{
    m_conteoSincronizado = false;
    startDetached(cargarConteoPendientes(), kTagGuias);
    startDetached(m_bag.guiasController.refreshRegistradasExternas(), kTagGuias);
}

// Reloads the data of the visible view and ends when that load ends. Nothing touches the screen
// after the awaits, so no AliveGuard is taken; code added after them would need one.
QCoro::Task<void> GuiasScreen::refresh()
{
    switch (m_vista) {
    case GuiasVista::emitidas: {
        QCoro::Task<void> cargando = m_bag.guiasController.cargar();
        co_await std::move(cargando);
        break;
    }
    case GuiasVista::registradas: {
        QCoro::Task<void> cargando = m_bag.guiasController.refreshRegistradasExternas();
        co_await std::move(cargando);
        break;
    }
    case GuiasVista::porEmitir: {
        QCoro::Task<void> cargando = cargarConteoPendientes();
        co_await std::move(cargando);
        break;
    }
    }
}

// ---- Filters and views

void GuiasScreen::onSearchLocalChanged()
{
    // cambiarVista() clears the field itself; without this check the clearing would rebuild the
    // view being left.
    if (m_silenciarBusqueda)
        return;
    reconstruir();
}

// Null before the first bar exists, so callers must allow for that. The button is searched for
// each time because the bar can be replaced.
QWidget *GuiasScreen::periodoAnchor() const
{
    return m_barra ? m_barra->findChild<QPushButton *>(kBotonPeriodoGuias) : nullptr;
}

// With the key already stored, a later rebuild for these months sees no change and queues no extra
// aplicarPeriodo(); periodoElegido() applies them itself.
void GuiasScreen::periodoPorGuardar(const MesesSeleccion &meses)
{
    m_periodoKey = periodoFiltroStoreKey(meses);
    m_conteoSincronizado = false;
}

// The months are read from mesesFiltro(), not from the argument, so the load and the rebuild use
// the same source.
void GuiasScreen::periodoElegido(const MesesSeleccion &)
{
    aplicarPeriodo(mesesFiltro());
    reconstruir();
}

// Type and status filter the issued guides, so choosing one from another view goes there first.
// The view changes before accion() runs, so a rebuild set off by the filter already draws the
// issued list. Unlike cambiarVista(), it keeps the search text and the client.
void GuiasScreen::irAEmitidasParaFiltro(const std::function<void()> &accion)
{
    if (m_vista != GuiasVista::emitidas) {
        m_vista = GuiasVista::emitidas;
        syncKorvanExpertSubpantalla();
        GuiasController &guias = m_bag.guiasController;
        if (guias.guias().isEmpty() && !guias.loading())
            startDetached(guias.cargar(), kTagGuias);
    }
    accion();
    reconstruir();
}

void GuiasScreen::onKpiTipoChanged(const std::optional<QString> &tipo)
{
    GuiasController &guias = m_bag.guiasController;
    // Taking the filter off does not change the view; choosing a value does.
    if (!tipo) {
        guias.filtrarPorTipo(std::nullopt);
        return;
    }
    irAEmitidasParaFiltro([&guias, tipo] { guias.filtrarPorTipo(tipo); });
}

void GuiasScreen::onKpiEstadoChanged(const std::optional<QString> &estado)
{
    GuiasController &guias = m_bag.guiasController;
    if (!estado) {
        guias.filtrarPorStatus(std::nullopt);
        return;
    }
    irAEmitidasParaFiltro([&guias, estado] { guias.filtrarPorStatus(estado); });
}

void GuiasScreen::onClienteKpiChanged(const std::optional<QString> &cliente)
{
    m_clienteKpiDoc = cliente;
    reconstruir();
}

// Clears the filters without rebuilding, so the caller must redraw afterwards. The controller is
// called just when it has a filter, which avoids a needless change there.
void GuiasScreen::resetKpiFilters()
{
    GuiasController &guias = m_bag.guiasController;
    if (guias.tipo() || guias.sunatStatus())
        guias.limpiarFiltros();
    m_clienteKpiDoc.reset();
}

// Starts the new view clean: search text and client are dropped before the rebuild, so its first
// drawing is unfiltered. Choosing the current view does nothing and keeps both.
void GuiasScreen::cambiarVista(GuiasVista vista)
{
    if (vista == m_vista)
        return;
    if (!m_buscar->text().isEmpty()) {
        m_silenciarBusqueda = true;
        m_buscar->clear();
        m_silenciarBusqueda = false;
    }
    // Kept because m_vista is overwritten before the check below needs to know which view was
    // left.
    const GuiasVista anterior = m_vista;
    m_vista = vista;
    m_clienteKpiDoc.reset();
    reconstruir();
    syncKorvanExpertSubpantalla();
    GuiasController &guias = m_bag.guiasController;
    // The type and status live in the controller and would otherwise remain after leaving the
    // issued view. They are cleared once m_vista is the new view, so a rebuild caused by it draws
    // the right page.
    if (anterior == GuiasVista::emitidas && (guias.tipo() || guias.sunatStatus()))
        guias.limpiarFiltros();
    if (vista == GuiasVista::porEmitir)
        m_conteoSincronizado = false;
    startDetached(precargarDatosKpi(), kTagGuias);
    if (vista == GuiasVista::registradas) {
        // Entering this view reads its list again even when rows are held, while the issued list
        // below is loaded just when empty and idle.
        startDetached(guias.refreshRegistradasExternas(), kTagGuias);
    } else if (vista == GuiasVista::emitidas) {
        m_conteoSincronizado = false;
        if (guias.guias().isEmpty() && !guias.loading())
            startDetached(guias.cargar(), kTagGuias);
    }
}

// ---- Sheets

void GuiasScreen::nuevaGuia()
{
    if (!m_aperturas.nuevaGuia)
        return;
    const AliveGuard alive(this);
    // The flow can end after the screen is gone, so alive is tested before any member is used. A
    // closed flow without a result and a false both leave the screen as it was.
    m_aperturas.nuevaGuia(this, [this, alive](std::optional<bool> emitida) {
        if (alive && emitida.value_or(false))
            startDetached(trasNuevaGuia(), kTagGuias);
    });
}

// Moves to the issued view so the new guide can be seen, and reads the pending count again.
QCoro::Task<void> GuiasScreen::trasNuevaGuia()
{
    const AliveGuard alive(this);
    if (m_vista != GuiasVista::emitidas) {
        m_vista = GuiasVista::emitidas;
        syncKorvanExpertSubpantalla();
        reconstruir();
    }
    m_conteoSincronizado = false;
    startDetached(cargarConteoPendientes(), kTagGuias);
    // Loads even when rows are held, unlike the other paths, because the list held was read before
    // the new guide existed.
    QCoro::Task<void> cargando = m_bag.guiasController.cargar();
    co_await std::move(cargando);
}

// A rejected guide goes straight to the correction flow; if that opening is empty it falls through
// to the detail, like any other guide. Neither result is used here.
void GuiasScreen::mostrarDetalle(const QJsonObject &guia)
{
    const AliveGuard alive(this);
    if (guiaEmitidaEstaRechazada(guia) && m_aperturas.correccion) {
        m_aperturas.correccion(this, guia, [](std::optional<bool>) {});
        return;
    }
    if (m_aperturas.detalle)
        m_aperturas.detalle(this, guia, [] {});
}

// ---- Layout

void GuiasScreen::widthChanged()
{
    if (m_kpiToolbar && !(facturacionKpiMedidas(KorvanTheme::windowSize(this).width()) == m_medidas))
        reconstruir();
}
