/*
 * Draws the billing screen from data held by shared controllers and keeps three views over it:
 * services still to bill, issued documents and externally registered ones. Every relevant change
 * signal leads to reconstruir, which copies the controllers' lists into m_bandejas, derives counts
 * and filtered rows, and then picks the page to show. Loads are coroutines started detached, and
 * an AliveGuard is tested after a wait before members are touched again. Filters for the issued
 * view live in the emitidos controller, while the other two views filter locally through
 * m_filtros. Sheets are opened through the replaceable functions in m_aperturas, and their results
 * trigger reloads.
 */
#include "features/modules/facturacion/ui/facturar/facturar_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/comprobantes/services/facturar_contexto_control.h"
#include "features/modules/facturacion/ui/emision/previsualizar_emision_sheet.h"
#include "features/modules/facturacion/ui/emision/vincular_comprobante_servicio_sheet.h"
#include "features/modules/facturacion/ui/emitidos/emitido_detalle_sheet.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_section.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_sheet.h"
#include "features/modules/facturacion/ui/facturar/facturacion_pendientes_list.h"
#include "features/modules/facturacion/ui/facturar/registrado_externo_detalle_sheet.h"
#include "features/modules/facturacion/ui/facturar/registrados_externos_list_section.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagFacturar = QStringLiteral("[FacturarScreen]");
const QString kBotonPeriodoFacturar = QStringLiteral("FacturarPeriodo");

// Each sheet opener captures its own copy of the scope bag, so it does not depend on the reference
// passed in here. The screen tests an opener before calling it, so an empty function simply opens
// nothing.
FacturarAperturas aperturasReales(const FacturacionSheetScopeBag &bag)
{
    FacturarAperturas a;
    a.emision = [bag](QWidget *context, const FacturacionPendiente &p, std::function<void(std::optional<bool>)> done) {
        showPrevisualizarEmisionSheet(context, bag, p, std::move(done));
    };
    a.emisionDirecta = [bag](QWidget *context, qint64 sucursal, qint64 empresa,
                             std::function<void(std::optional<bool>)> done) {
        showEmitirComprobanteSheet(context, bag, sucursal, empresa, std::move(done));
    };
    a.vincular = [bag](QWidget *context, const FacturacionPendiente &p,
                       std::function<void(std::optional<VincularComprobanteResult>)> done) {
        VincularComprobanteServicioSheet::show(context, p, bag, std::move(done));
    };
    a.detalleRegistrado = [bag](QWidget *context, const FacturacionEmitido &e,
                                std::function<void(std::optional<bool>)> done) {
        showRegistradoExternoDetalleSheet(context, e, bag, std::move(done));
    };
    a.detalleEmitido = [bag](QWidget *context, const SunatDocumento &d) { showEmitidoDetalleSheet(context, d, bag); };
    a.periodo = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    return a;
}

// Returns the notifier it is given, or creates one in propio and returns that. The reference is
// then only as durable as propio, which stays null when the caller supplied a notifier.
ShellVariantNotifier &variantDe(ShellVariantNotifier *dado, std::unique_ptr<ShellVariantNotifier> &propio)
{
    if (dado)
        return *dado;
    propio = std::make_unique<ShellVariantNotifier>();
    return *propio;
}

} // namespace

// Member order matters: variantDe may write m_variantPropio while m_bag is being initialised, and
// aperturasReales copies m_bag. So m_variantPropio has to be declared before m_bag, and m_bag
// before m_aperturas, or a later member's initialisation would work on or overwrite something not
// yet constructed.
FacturarScreen::FacturarScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, bool enEmitidos,
                               QWidget *parent)
    : MonthListPage(&providers.get<FinanzasPeriodoStore>(), moduleId, parent)
    , m_providers(providers)
    , m_bag(captureFacturacionSheetScope(providers, variantDe(shellVariant, m_variantPropio)))
    , m_aperturas(aperturasReales(m_bag))
{
    setObjectName(QStringLiteral("fact_facturar_screen"));
    // The bus's flag is lowered whoever opened the screen.
    const bool pedidoEmitidos = ModuleNavigationBus::takePendingFacturarEmitidos();
    // The flag was read into its own constant because the || would skip that call whenever
    // enEmitidos is true, leaving the request pending for the next screen that opens.
    m_vista = enEmitidos || pedidoEmitidos ? FacturarVista::emitidos : FacturarVista::porFacturar;
    build(m_bag.shellVariant);
    syncKorvanExpertSubpantalla();

    // The controllers, the period store and the theme all feed the same full rebuild. That is
    // affordable because the bar, the KPI strip and the message panels each compare a signature or
    // message first and keep their widgets when nothing they show has changed.
    connect(&m_bag.facturacionController, &FacturacionController::changed, this, &FacturarScreen::reconstruir);
    connect(&m_bag.emitidosController, &EmitidosController::changed, this, &FacturarScreen::reconstruir);
    connect(&m_bag.clientesController, &ClientesController::changed, this, &FacturarScreen::reconstruir);
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> chosen) {
        if (m_aperturas.periodo)
            m_aperturas.periodo(anchor, meses, std::move(chosen));
    });
    connect(periodoStore(), &FinanzasPeriodoStore::changed, this, &FacturarScreen::reconstruir);
    followKorvanTheme(this, [this] { reconstruir(); });

    auto *refrescar = new QAction(QStringLiteral("Actualizar"), this);
    refrescar->setShortcut(QKeySequence::Refresh);
    refrescar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refrescar, &QAction::triggered, this, [this] { startDetached(refresh(), kTagFacturar); });
    addAction(refrescar);

    // Draws at once from whatever the shared controllers already hold; the loads that may change
    // it start from the timer below.
    reconstruir();
    // After the first frame, and only while the screen still exists.
    QTimer::singleShot(0, this, [this] { startDetached(inicializar(), kTagFacturar); });
}

// Hands back the value that the last updateSubpantalla returned, so the shared context stops
// describing this screen once it is gone.
FacturarScreen::~FacturarScreen()
{
    KorvanExpertContext::instance().clearSubpantalla(m_subpantalla);
}

// Creates the widgets that live as long as the screen, and runs once from the constructor. The
// toolbar contents, KPI strip, message panels and banner are not made here: the reconstruir
// methods create them in the layouts prepared below and replace them when needed.
void FacturarScreen::build(ShellVariantNotifier &shellVariant)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ModuleScreenTitle *title = KorvanModuleViews::moduleScreenTitleSection(
        this, QStringLiteral("receipt_long_outlined"), QStringLiteral("Facturar"), shellVariant.showModuleScreenTitle());
    column->addWidget(title);
    followModuleScreenTitle(&shellVariant, title);

    // The search bar and the KPI strip share one container so that reconstruir can hide both with
    // a single call while the set-up message is shown.
    m_cabecera = new QWidget(this);
    auto *cabecera = new QVBoxLayout(m_cabecera);
    cabecera->setContentsMargins(0, 0, 0, 0);
    cabecera->setSpacing(0);
    m_barraLayout = new QVBoxLayout;
    m_barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    cabecera->addLayout(m_barraLayout);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    cabecera->addLayout(m_kpiLayout);
    column->addWidget(m_cabecera);
    // One search field serves all the bars that follow. reconstruirBarra passes it to each new
    // bar, so the typed text outlives a change of view or period, and reconstruir reads the text
    // straight from it.
    m_buscar = new QLineEdit(this);
    m_buscar->setObjectName(QStringLiteral("FacturarBuscar"));

    m_cuerpo = new QStackedWidget(this);
    m_paginaConfig = new QWidget(m_cuerpo);
    auto *config = new QVBoxLayout(m_paginaConfig);
    config->setContentsMargins(0, 0, 0, 0);
    m_cuerpo->addWidget(m_paginaConfig);

    // The pending view: spinner, error, rows or banner, and the line that says the list may be cut.
    m_paginaPendientes = new QWidget(m_cuerpo);
    auto *pendientes = new QVBoxLayout(m_paginaPendientes);
    pendientes->setContentsMargins(0, 0, 0, 0);
    pendientes->setSpacing(0);
    m_pendientesPaginas = new QStackedWidget(m_paginaPendientes);
    m_cargandoPendientes = new QWidget(m_pendientesPaginas);
    auto *cargando = new QVBoxLayout(m_cargandoPendientes);
    cargando->addStretch(1);
    cargando->addWidget(new CircularProgressIndicator(36, 4.0, m_cargandoPendientes), 0, Qt::AlignHCenter);
    cargando->addStretch(1);
    m_errorPendientesHolder = new QWidget(m_pendientesPaginas);
    auto *error = new QVBoxLayout(m_errorPendientesHolder);
    error->setContentsMargins(0, 0, 0, 0);
    FacturacionPendientesPruebas pruebas;
    // This test reads m_descartados at the moment it is called. After that set changes, the rows
    // must be handed to the list again for their action to follow, which is why the callers that
    // change it also call reconstruir.
    pruebas.puedeEmitir = [this](const FacturacionPendiente &p) { return puedeEmitirFiscora(p); };
    pruebas.muestraRegistroExterno = [](const FacturacionPendiente &p) { return p.muestraOpcionVincularLibroSire(); };
    FacturacionPendientesList::Acciones acciones;
    acciones.onEmitir = [this](const FacturacionPendiente &p) { abrirEmision(p); };
    acciones.onRegistroExterno = [this](const FacturacionPendiente &p) { abrirRegistroExterno(p); };
    m_listaPendientes = new FacturacionPendientesList(std::move(pruebas), std::move(acciones), m_pendientesPaginas);
    m_vacioPendientes = new QWidget(m_pendientesPaginas);
    auto *vacio = new QVBoxLayout(m_vacioPendientes);
    vacio->setContentsMargins(16, 16, 16, 16);
    // The stretch stays last in this layout. The banner is later inserted at index 0, above it,
    // and so sits at the top of the page instead of being centred.
    vacio->addStretch(1);
    m_pendientesPaginas->addWidget(m_cargandoPendientes);
    m_pendientesPaginas->addWidget(m_errorPendientesHolder);
    m_pendientesPaginas->addWidget(m_listaPendientes);
    m_pendientesPaginas->addWidget(m_vacioPendientes);
    pendientes->addWidget(m_pendientesPaginas, 1);
    m_limitePendientes = facturacionListadoAvisoLimite(QStringLiteral("FacturarLimitePendientes"), m_paginaPendientes);
    pendientes->addWidget(m_limitePendientes);
    m_cuerpo->addWidget(m_paginaPendientes);

    // The issued section is given the controller and repositories directly, so reconstruir only
    // has to bring it to the front. The registered section below is different: it is fed its rows
    // through setDatos on each rebuild.
    m_seccionEmitidos = new EmitidosListSection(
        {.emitidos = m_bag.emitidosController,
         .repositorio = m_bag.emitidosRepository,
         .facturacion = m_bag.facturacionRepository,
         .abrirDetalle =
             [this](const SunatDocumento &d) {
                 if (m_aperturas.detalleEmitido)
                     m_aperturas.detalleEmitido(this, d);
             }},
        m_cuerpo);
    m_cuerpo->addWidget(m_seccionEmitidos);
    m_seccionRegistrados = new RegistradosExternosListSection(
        {.facturacion = m_bag.facturacionRepository,
         .abrir = [this](const FacturacionEmitido &e) { abrirRegistradoExterno(e); },
         .reintentar =
             [this] { startDetached(m_bag.facturacionController.refreshRegistradosExternos(true), kTagFacturar); }},
        m_cuerpo);
    m_cuerpo->addWidget(m_seccionRegistrados);
    column->addWidget(m_cuerpo, 1);

    m_fab = KorvanModuleViews::moduleCreateFab(this, QStringLiteral("Emitir comprobante"),
                                               [this] { mostrarSelectorEmisionDirecta(); },
                                               QStringLiteral("receipt_long_outlined"));
    m_fab->setObjectName(QStringLiteral("FacturarEmitirComprobante"));
    // The button floats over the page instead of sitting in the column layout, so it must be
    // raised above the stacked pages; reconstruir places it again at the end of each pass.
    m_fab->raise();
    setFabs({m_fab});
}

// ---- State

QHash<QString, QString> FacturarScreen::nombresComerciales() const
{
    return mapaNombreComercialPorRuc(m_bag.clientesController.items());
}

// Combines the service's own rule with this screen's memory of discarded links. Both the row test
// given to the list and abrirEmision go through here, so what a row offers and what a tap permits
// cannot disagree.
bool FacturarScreen::puedeEmitirFiscora(const FacturacionPendiente &p) const
{
    return p.puedeEmitirNuevoComprobante(m_descartados.contains(p.idServicio));
}

// Answers null unless the set-up page is the one on display, because the panel object is kept
// after the page is left and its mere existence does not mean the user sees it. The next two
// accessors follow the same rule and also check the inner stack.
FacturacionListadoEstadoPanel *FacturarScreen::panelConfiguracion() const
{
    return m_cuerpo->currentWidget() == m_paginaConfig ? m_panelConfig : nullptr;
}

FacturacionListadoEstadoPanel *FacturarScreen::panelErrorPendientes() const
{
    return m_cuerpo->currentWidget() == m_paginaPendientes && m_pendientesPaginas->currentWidget() == m_errorPendientesHolder
               ? m_errorPendientes
               : nullptr;
}

ModuloAlDiaBanner *FacturarScreen::bannerPendientes() const
{
    return m_cuerpo->currentWidget() == m_paginaPendientes && m_pendientesPaginas->currentWidget() == m_vacioPendientes
               ? m_banner
               : nullptr;
}

// Must run after m_vista changes, since the name published is that of the current view. The
// returned value is kept for the destructor.
void FacturarScreen::syncKorvanExpertSubpantalla()
{
    m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(facturarVistaNombre(m_vista));
}

// Pushes the client names to the issued documents immediately. The fingerprint is stored before
// the push, so a reconstruir that runs because of it finds no difference and does not schedule the
// same update again.
void FacturarScreen::syncNombresComercialesTabla()
{
    const QHash<QString, QString> nombres = nombresComerciales();
    m_huellaNombres = huellaNombresComerciales(nombres);
    m_bag.emitidosController.actualizarNombresComerciales(nombres);
}

// The single place where state becomes display. It may run many times in a row, so it must not
// start work directly: anything that would change a controller is posted with a zero timer, after
// its new key has been stored so that the next pass does not post it twice.
void FacturarScreen::reconstruir()
{
    const MesesSeleccion meses = mesesFiltro();
    const QSet<QString> mesesSet = facturarMesesFiltro(meses);
    FacturacionController &facturacion = m_bag.facturacionController;
    // All three lists and the months have to be set before the counts and the filtered rows are
    // requested below, or these would mix new data with the previous period.
    m_bandejas.setPendientes(facturacion.pendientes());
    m_bandejas.setRegistrados(facturacion.registradosExternos());
    m_bandejas.setEmitidos(m_bag.emitidosController.documentos());
    m_bandejas.setMeses(mesesSet);
    const QHash<QString, QString> nombres = nombresComerciales();

    // What changed is acted on after this frame, never while rebuilding.
    const quint64 huella = huellaNombresComerciales(nombres);
    // Example: when the clients finish loading, the fingerprint changes once, one update is
    // posted, and later rebuilds with the same names skip this block.
    if (huella != m_huellaNombres) {
        m_huellaNombres = huella;
        QTimer::singleShot(0, this, [this, nombres] { m_bag.emitidosController.actualizarNombresComerciales(nombres); });
    }
    // Catches a period changed from outside this screen, through the shared store. A change made
    // here is not seen as new, because periodoPorGuardar has already recorded its key. The posted
    // step calls reconstruir itself, and this does not loop since m_periodoAplicado already
    // matches by then.
    if (const QString clave = periodoFiltroStoreKey(meses); clave != m_periodoAplicado) {
        m_periodoAplicado = clave;
        QTimer::singleShot(0, this, [this, meses] {
            aplicarPeriodoEmitidos(meses);
            startDetached(precargarDatosKpi(), kTagFacturar);
            reconstruir();
        });
    }

    m_kpi = m_bandejas.kpi(m_vista, nombres, huella);
    const QString busqueda = m_buscar->text();
    // Only the visible view's rows are filtered; the other list is emptied so that no rows from an
    // earlier view linger in it.
    m_pendientesMostrados = m_vista == FacturarVista::porFacturar
                                ? m_bandejas.pendientesFiltrados(busqueda, m_filtros, nombres)
                                : QList<FacturacionPendiente>();
    m_registradosMostrados = m_vista == FacturarVista::registrados ? m_bandejas.registradosFiltrados(busqueda, m_filtros)
                                                                    : QList<FacturacionEmitido>();

    // The set-up message takes over only in the pending view, and only once the check has finished
    // and left a message. Issued and registered documents remain readable with an incomplete
    // set-up.
    const bool config = m_vista == FacturarVista::porFacturar && !m_verificando && m_contexto.mensaje;
    m_cabecera->setVisible(!config);
    if (config) {
        mostrarConfiguracion();
    } else {
        reconstruirBarra(meses);
        reconstruirKpi();
        switch (m_vista) {
        case FacturarVista::porFacturar:
            reconstruirPendientes();
            m_cuerpo->setCurrentWidget(m_paginaPendientes);
            break;
        case FacturarVista::emitidos:
            m_cuerpo->setCurrentWidget(m_seccionEmitidos);
            break;
        case FacturarVista::registrados: {
            // The first load shows the spinner; a failed one its error, never the empty panel.
            const bool cargados = facturacion.registradosExternosCargados();
            m_seccionRegistrados->setDatos({.filas = m_registradosMostrados,
                                            .nombres = nombres,
                                            .error = facturacion.registradosExternosError(),
                                            .cargando = !cargados && !facturacion.registradosExternosError(),
                                            .enLimite = facturacion.registradosExternosEnLimite()});
            m_cuerpo->setCurrentWidget(m_seccionRegistrados);
            break;
        }
        }
    }
    // Busy means loading with nothing to show yet. If 12 services are already listed, a refresh
    // leaves them on screen and the button enabled; with none, the button is disabled until the
    // load ends.
    const bool ocupado = (facturacion.loading() || m_verificando) && facturacion.pendientes().isEmpty();
    m_fab->setVisible(m_vista == FacturarVista::porFacturar && !config);
    m_fab->setEnabled(!ocupado);
    placeFab();
}

// Chooses one of four inner pages, and the order of the tests is the priority: spinner, error,
// rows, banner. The error page needs an empty controller list, so a failed refresh keeps the
// earlier rows visible instead of replacing them.
void FacturarScreen::reconstruirPendientes()
{
    FacturacionController &facturacion = m_bag.facturacionController;
    const bool ocupado = (facturacion.loading() || m_verificando) && facturacion.pendientes().isEmpty();
    // The notice needs rows on display, yet its number counts everything received, not what the
    // filters leave. With 500 services received and 3 matching the search, it still says 500.
    const bool limite = facturacion.pendientesEnLimite() && !m_pendientesMostrados.isEmpty();
    m_limitePendientes->setVisible(limite);
    if (limite)
        m_limitePendientes->setText(QStringLiteral("Se muestran los primeros %1 servicios pendientes que envió el servicio.")
                                        .arg(facturacion.pendientes().size()));
    if (ocupado) {
        m_pendientesPaginas->setCurrentWidget(m_cargandoPendientes);
        return;
    }
    if (facturacion.error() && facturacion.pendientes().isEmpty()) {
        // The panel is built again only when the error differs from the one shown last; the same
        // failure after a retry reuses the existing panel.
        if (m_errorPendientesMostrado != facturacion.error()) {
            m_errorPendientesMostrado = facturacion.error();
            // Deleted later: its own "Reintentar" may be what is running.
            if (m_errorPendientes) {
                m_errorPendientes->hide();
                m_errorPendientes->deleteLater();
            }
            FacturacionListadoEstadoPanel::Campos c;
            c.tipo = FacturacionListadoEstadoPanel::tipoDeError(facturacion.error());
            c.errorDetalle = facturacion.error();
            c.onReintentar = [this] { startDetached(refresh(), kTagFacturar); };
            m_errorPendientes = new FacturacionListadoEstadoPanel(std::move(c), m_errorPendientesHolder);
            m_errorPendientesHolder->layout()->addWidget(m_errorPendientes);
        }
        m_pendientesPaginas->setCurrentWidget(m_errorPendientesHolder);
        return;
    }
    if (!m_pendientesMostrados.isEmpty()) {
        m_listaPendientes->setPendientes(m_pendientesMostrados);
        m_pendientesPaginas->setCurrentWidget(m_listaPendientes);
        return;
    }
    const MesesSeleccion meses = mesesFiltro();
    // The wording depends on why nothing is left: the search text, the chosen client, whether
    // there are pending services at all, whether months are selected, and whether that period
    // holds some before filtering.
    const FacturarAvisoSinPendientes aviso = facturarAvisoSinPendientes(
        m_buscar->text(), m_filtros.cliente, m_bandejas.hayPendientes(), meses && !meses->isEmpty(),
        !m_bandejas.pendientesEnPeriodo().isEmpty());
    // The banner takes its texts when made: another message makes another one.
    if (!m_banner || aviso.mensaje != m_avisoMostrado.mensaje || aviso.alDia != m_avisoMostrado.alDia) {
        m_avisoMostrado = aviso;
        if (m_banner) {
            m_banner->hide();
            m_banner->deleteLater();
        }
        m_banner = new ModuloAlDiaBanner(aviso.alDia,
                                         aviso.alDia ? std::optional<QString>(QStringLiteral("Todo al día")) : std::nullopt,
                                         aviso.mensaje, std::nullopt, m_vacioPendientes);
        static_cast<QVBoxLayout *>(m_vacioPendientes->layout())->insertWidget(0, m_banner);
    }
    // Empties the hidden list too, so it does not hold on to rows that no longer match.
    m_listaPendientes->setPendientes({});
    m_pendientesPaginas->setCurrentWidget(m_vacioPendientes);
}

// Shows the message left by the last set-up check. The panel is rebuilt only when that message
// changes, so a retry that ends with the same message brings the same panel back.
void FacturarScreen::mostrarConfiguracion()
{
    if (m_configMostrada != m_contexto.mensaje) {
        m_configMostrada = m_contexto.mensaje;
        // Deleted later: its own "Reintentar" may be what is running.
        if (m_panelConfig) {
            m_panelConfig->hide();
            m_panelConfig->deleteLater();
        }
        FacturacionListadoEstadoPanel::Campos c;
        c.tipo = FacturacionListadoEstadoTipo::errorGenerico;
        // A failed read says nothing about the set-up: the panel's own failure title.
        if (!m_contexto.lecturaFallida)
            c.titulo = QStringLiteral("Configuración pendiente");
        c.mensaje = m_contexto.mensaje;
        c.onReintentar = [this] { startDetached(cargarContextoEmision(), kTagFacturar); };
        m_panelConfig = new FacturacionListadoEstadoPanel(std::move(c), m_paginaConfig);
        m_paginaConfig->layout()->addWidget(m_panelConfig);
    }
    m_cuerpo->setCurrentWidget(m_paginaConfig);
}

// The bar depends only on the view, which decides the hints, and on the period. While that pair
// stays the same the bar is left alone, so rebuilds caused by typing do not replace the field's
// surroundings under the user.
void FacturarScreen::reconstruirBarra(const MesesSeleccion &meses)
{
    const QString firma = QString::number(int(m_vista)) + u'|' + periodoFiltroStoreKey(meses);
    if (m_barra && firma == m_firmaBarra)
        return;
    m_firmaBarra = firma;
    const FacturarHints hints = facturarHints(m_vista);
    renovarFacturacionSearchPeriodFilterBar(this, m_barraLayout, m_barra, m_buscar,
                                            {.hintCorto = hints.corto,
                                             .hintLargo = hints.largo,
                                             .mes = mesApiUnicoDesdeMeses(meses),
                                             .meses = meses,
                                             .onPeriodo = [this] { abrirPeriodo(); },
                                             .onBuscar = [](const QString &) {},
                                             .botonObjectName = kBotonPeriodoFacturar},
                                            [this](const QString &texto) { onSearchLocalChanged(texto); });
}

// Builds the metric cards and filter cards, then swaps the whole strip in one go. It first
// collects every displayed value into a text signature and returns early when the strip on screen
// already matches it.
void FacturarScreen::reconstruirKpi()
{
    m_medidas = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    const FacturacionKpiMedidas &m = m_medidas;
    const bool enEmitidos = m_vista == FacturarVista::emitidos;
    const DocumentoFiltros &fe = m_bag.emitidosController.filtros();
    // The issued view reads its selection from the controller, the other two from m_filtros.
    // onKpiTipoChanged and onKpiSunatStatusChanged write to the same places, and the two sides
    // have to stay in step.
    const std::optional<FactDocumentType> tipoSel = enEmitidos ? fe.tipoDocumento : m_filtros.tipo;
    const std::optional<QString> estadoSel = enEmitidos ? fe.sunatStatus : m_filtros.estadoSunat;
    // A status does not count as an active filter in the registered view, because that view has no
    // status card. The client filter is read from m_filtros in all three views.
    const bool activos = tipoSel.has_value() || (m_vista != FacturarVista::registrados && estadoSel.has_value())
                         || !m_filtros.cliente.value_or(QString()).trimmed().isEmpty();

    // While the issued list is incomplete, the cards counted from it say how much of it is here.
    const PaginacionMeta &pag = m_bag.emitidosController.paginacion();
    const int cargados = int(m_bag.emitidosController.documentos().size());
    // With 200 documents loaded out of 350 the cards carry "200 de 350 emitidos"; once everything
    // is loaded the text is empty.
    const QString detalleEmitidos =
        pag.total > cargados ? QStringLiteral("%1 de %2 emitidos").arg(cargados).arg(pag.total) : QString();

    // Whatever the cards display or are coloured by must be part of this signature, or a change to
    // it will not reach the screen. The theme letter is included because the colours are resolved
    // while the cards are built.
    QStringList firma{QString::number(int(m_vista)), QString::number(m.cardWidth), QString::number(m.cardHeight),
                      QString::number(m_kpi.pendientes), QString::number(m_kpi.registrados),
                      QString::number(m_kpi.emitidos), QString::number(m_kpi.aceptadas),
                      QString::number(m_kpi.rechazadas), detalleEmitidos,
                      tipoSel ? tipoSel->codigoSunat() : QStringLiteral("-"), estadoSel.value_or(QStringLiteral("-")),
                      m_filtros.cliente.value_or(QStringLiteral("-")),
                      KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l"), m_kpi.estados.join(u',')};
    for (const std::optional<FactDocumentType> &t : m_kpi.tipos)
        firma << (t ? t->codigoSunat() : QStringLiteral("-"));
    // Names are included beside the counts, so a client whose trade name arrives late refreshes
    // the card even though no number moved.
    for (const auto &[clave, n] : m_kpi.clientes.conteos)
        firma << clave + u'=' + QString::number(n) + u'=' + m_kpi.clientes.nombres.value(clave);
    const QString clave = firma.join(u'\n');
    if (m_kpiToolbar && clave == m_firmaKpi)
        return;
    m_firmaKpi = clave;

    const QColor rechazado = colorEstadoSunat(this, QStringLiteral("rechazado"));
    QList<QWidget *> metricas;
    metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("receipt_long_outlined"),
                                          QColor::fromRgba(0xFF1565C0), QStringLiteral("Comprobantes"),
                                          facturarKpiConteo(m_kpi.comprobantes()), m.cardWidth, m.cardHeight, true,
                                          detalleEmitidos);
    metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("check_circle_outline"),
                                          QColor::fromRgba(0xFF2E7D32), QStringLiteral("Aceptadas"),
                                          facturarKpiConteo(m_kpi.aceptadas), m.cardWidth, m.cardHeight, true,
                                          detalleEmitidos);
    metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("cancel_outlined"), rechazado,
                                          QStringLiteral("Rechazadas"), facturarKpiConteo(m_kpi.rechazadas), m.cardWidth,
                                          m.cardHeight, true, detalleEmitidos);

    FacturacionKpiVistaEntrada vista;
    vista.titulo = QStringLiteral("Vista");
    vista.labelB = QStringLiteral("Emitidos");
    vista.labelA = QStringLiteral("Por facturar");
    vista.nB = m_kpi.emitidos;
    vista.nA = m_kpi.pendientes;
    vista.vistaB = int(FacturarVista::emitidos);
    vista.tintB = 0xFF2E7D32;
    vista.tintA = 0xFF1565C0;
    vista.labelIntermedia = QStringLiteral("Registrados");
    vista.nIntermedia = m_kpi.registrados;
    vista.vistaIntermedia = int(FacturarVista::registrados);
    vista.tintIntermedia = 0xFF0D9488;
    vista.vistaActual = int(m_vista);
    // Choices reach the screen after the card's menu has closed.
    const QPointer<FacturarScreen> self(this);
    // The number is checked against 0 to 2 before the cast because only those values are views.
    // The pointer is tested as well, since the choice may arrive after the screen has been
    // destroyed.
    QList<QWidget *> filtros{facturacionKpiVistaListadoCard(m.compact, this, vista, m.cardWidth, m.cardHeight,
                                                            [self](int v) {
                                                                if (self && v >= 0 && v <= 2)
                                                                    self->cambiarVista(FacturarVista(v));
                                                            })};
    const QList<FinancialKpiDonutFilterCard *> donuts = buildSunatTipoEstadoFiltroKpiChildren(
        m.compact, this, m_kpi.estados, estadoSel, tipoSel,
        [self](const std::optional<QString> &e) {
            if (self)
                self->onKpiSunatStatusChanged(e);
        },
        m.cardWidth, m.cardHeight,
        [self](const std::optional<FactDocumentType> &t) {
            if (self)
                self->onKpiTipoChanged(t);
        },
        m_kpi.tipos);
    // The builder makes both filter cards at once. The registered view leaves out the first, and
    // as that card never enters the strip, it is deleted here instead of remaining as an unused
    // child.
    if (m_vista != FacturarVista::registrados)
        filtros << donuts.at(0);
    else
        delete donuts.at(0);
    filtros << donuts.at(1);
    m_kpiToolbar = reemplazarFacturacionKpiTira(
        m_kpiToolbar, m_kpiLayout, m,
        {metricas, filtros, m_kpi.clientes, m_filtros.cliente,
         [this](const std::optional<QString> &c) { onClienteKpiChanged(c); }, activos, [this] { limpiarFiltrosKpi(); },
         QStringLiteral("FacturarKpi")},
        this);
}

// Reads the detail text from the strip currently on display, located by the metric's title.
QString FacturarScreen::detalleMetrica(const QString &titulo) const
{
    return facturacionKpiMetricaTexto(m_kpiToolbar, titulo, "kpiDetalle");
}

// ---- Loads

QCoro::Task<void> FacturarScreen::inicializar()
{
    // First load, started by the constructor's timer. The set-up check and the KPI data start
    // without being waited for; only the clients are awaited, because the trade names pushed below
    // are derived from them.
    const AliveGuard alive(this);
    startDetached(cargarContextoEmision(), kTagFacturar);
    startDetached(precargarDatosKpi(), kTagFacturar);
    ClientesController &clientes = m_bag.clientesController;
    // Clients already loaded by another part of the application are reused as they are.
    if (clientes.items().isEmpty()) {
        QCoro::Task<void> cargando = clientes.refresh(false);
        co_await std::move(cargando);
        if (!alive)
            co_return;
    }
    syncNombresComercialesTabla();
    const MesesSeleccion meses = mesesFiltro();
    // The key is recorded before the period is applied, so a rebuild caused by the filter change
    // does not treat the same period as new and apply it again.
    m_periodoAplicado = periodoFiltroStoreKey(meses);
    aplicarPeriodoEmitidos(meses);
}

// Checks whether vouchers can be issued at all. reconstruir runs twice: once to show the check in
// progress and once with its outcome.
QCoro::Task<void> FacturarScreen::cargarContextoEmision()
{
    const AliveGuard alive(this);
    m_verificando = true;
    // Dropping the old result also removes its message, so the set-up page gives way to the normal
    // page while a retry is running.
    m_contexto = FacturarContextoEmision();
    reconstruir();
    QCoro::Task<FacturarContextoEmision> verificando = verificarContextoEmision(m_bag.empresaRepository);
    // The result waits in a local until the guard has been tested, since m_contexto no longer
    // exists if the screen was closed meanwhile.
    const FacturarContextoEmision contexto = co_await std::move(verificando);
    if (!alive)
        co_return;
    m_contexto = contexto;
    m_verificando = false;
    reconstruir();
}

// Fills the lists that the counts need in every view, including those not on display. Each load is
// added only when its data is absent or stale, so calling this often costs little; the chosen
// loads are then awaited together.
QCoro::Task<void> FacturarScreen::precargarDatosKpi()
{
    const AliveGuard alive(this);
    FacturacionController &facturacion = m_bag.facturacionController;
    EmitidosController &emitidos = m_bag.emitidosController;
    std::vector<QCoro::Task<void>> cargas;
    // The take call consumes the notice that the sales book changed, so it is acted on once. It
    // forces a reload of the trays even when they already hold rows, while without it pending
    // services are requested only if none are held and no load is running.
    if (ModuleNavigationBus::takeLibroVentasActualizado())
        cargas.push_back(facturacion.refreshFacturarBandejas());
    else if (!facturacion.loading() && facturacion.pendientes().isEmpty())
        cargas.push_back(facturacion.refreshPendientes());
    if (!facturacion.registradosExternosCargados())
        cargas.push_back(facturacion.refreshRegistradosExternos(false));
    if (!emitidos.loading() && (emitidos.documentos().isEmpty() || emitidos.paginacion().total == 0))
        cargas.push_back(cargarEmitidos());
    co_await whenAll(std::move(cargas));
    if (!alive)
        co_return;
    syncNombresComercialesTabla();
    reconstruir();
}

// Loads the issued documents only if none are held and no load is under way, so several callers
// can ask for it freely.
QCoro::Task<void> FacturarScreen::cargarEmitidos()
{
    EmitidosController &emitidos = m_bag.emitidosController;
    if (emitidos.loading() || !emitidos.documentos().isEmpty())
        co_return;
    try {
        QCoro::Task<void> cargando = emitidos.cargar();
        co_await std::move(cargando);
    } catch (const CancelledException &) {
        // Cancellation must pass through to whoever awaits this; only ordinary failures are
        // absorbed.
        throw;
    } catch (...) {
        // The issued list shows its own error.
    }
}

// Reloads what the current view shows, not all three lists. The pending view also repeats the
// set-up check, since that decides whether its rows or the set-up message appear.
QCoro::Task<void> FacturarScreen::refresh()
{
    const AliveGuard alive(this);
    syncNombresComercialesTabla();
    switch (m_vista) {
    case FacturarVista::emitidos: {
        QCoro::Task<void> cargando = m_bag.emitidosController.refresh();
        co_await std::move(cargando);
        break;
    }
    case FacturarVista::registrados: {
        QCoro::Task<void> cargando = m_bag.facturacionController.refreshRegistradosExternos(true);
        co_await std::move(cargando);
        break;
    }
    case FacturarVista::porFacturar: {
        std::vector<QCoro::Task<void>> cargas;
        cargas.push_back(cargarContextoEmision());
        cargas.push_back(m_bag.facturacionController.refreshPendientes());
        co_await whenAll(std::move(cargas));
        break;
    }
    }
}

// A new voucher moves a service from one list to the other, so both are reloaded. The pending list
// is not waited for, and a failure in the issued list stays out of the emission flow.
QCoro::Task<void> FacturarScreen::trasEmisionExitosa()
{
    startDetached(m_bag.facturacionController.refreshPendientes(), kTagFacturar);
    try {
        QCoro::Task<void> cargando = m_bag.emitidosController.refresh();
        co_await std::move(cargando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // The issued list shows its own error.
    }
}

// Reloads the trays before anything else, so the rebuild below already works with the service's
// new state.
QCoro::Task<void> FacturarScreen::trasVincular(qint64 idServicio, VincularComprobanteResult resultado)
{
    const AliveGuard alive(this);
    QCoro::Task<void> cargando = m_bag.facturacionController.refreshFacturarBandejas();
    co_await std::move(cargando);
    if (!alive)
        co_return;
    // A complete registration cancels an earlier discard of the same service. Any other state
    // leaves the discard in place, and puedeEmitirFiscora goes on taking it into account.
    if (resultado.estado == RegistroComprobanteExternoEstado::completo) {
        m_descartados.remove(idServicio);
        reconstruir();
    }
}

// ---- Filters and views

void FacturarScreen::actualizarFiltrosEmitidos(const DocumentoFiltros::Cambios &cambios)
{
    // Starts from the filters in force and alters only what the changes name. A field left empty
    // means no change, which is why removing a filter needs its own clear flag.
    const DocumentoFiltros filtros = m_bag.emitidosController.filtros().copyWith(cambios);
    startDetached(m_bag.emitidosController.actualizarFiltros(filtros), kTagFacturar);
}

void FacturarScreen::onSearchLocalChanged(const QString &texto)
{
    // Set by cambiarVista while it empties the field, so that the clearing is not taken for a
    // search typed in the view being left.
    if (m_silenciarBusqueda)
        return;
    if (m_vista == FacturarVista::emitidos) {
        // In the issued view the trimmed text goes to the controller, and text made only of blanks
        // removes the search. The other views need no request: a rebuild filters the rows already
        // held.
        DocumentoFiltros::Cambios c;
        if (texto.trimmed().isEmpty())
            c.clearSearch = true;
        else
            c.search = texto.trimmed();
        actualizarFiltrosEmitidos(c);
        return;
    }
    reconstruir();
}

// Translates the selected months into the date range of the issued list. If no range results, for
// instance because no months are given, the date limits are removed instead of being left at the
// previous period.
void FacturarScreen::aplicarPeriodoEmitidos(const MesesSeleccion &meses)
{
    DocumentoFiltros::Cambios c;
    const std::optional<QSet<QString>> conjunto =
        meses ? std::optional<QSet<QString>>(facturarMesesFiltro(meses)) : std::nullopt;
    if (const std::optional<RangoFechasMes> rango = rangoFechasDesdeMeses(conjunto)) {
        c.fechaDesde = rango->desde;
        c.fechaHasta = rango->hasta;
        c.porPagina = 200;
        // A new range starts at its first page; keeping page 4 of the old period could point past
        // the end of the new one.
        c.pagina = 1;
    } else {
        c.clearFechas = true;
    }
    actualizarFiltrosEmitidos(c);
}

// Looked up by name on each call because the bar, and its button with it, is replaced when the
// view or period changes. Null until the first bar exists.
QWidget *FacturarScreen::periodoAnchor() const
{
    return m_barra ? m_barra->findChild<QPushButton *>(kBotonPeriodoFacturar) : nullptr;
}

// Records the period's key ahead of the change, so that the rebuild triggered by the store sees it
// as already applied. Applying it is left to periodoElegido; without this step the same period
// would be applied twice.
void FacturarScreen::periodoPorGuardar(const MesesSeleccion &meses)
{
    m_periodoAplicado = periodoFiltroStoreKey(meses);
}

// Does directly what reconstruir posts for a period changed elsewhere: new dates for the issued
// list, any missing KPI data, and a rebuild.
void FacturarScreen::periodoElegido(const MesesSeleccion &meses)
{
    aplicarPeriodoEmitidos(meses);
    startDetached(precargarDatosKpi(), kTagFacturar);
    reconstruir();
}

// In the issued view the choice becomes a controller filter and no rebuild is requested here; the
// controller's change signal brings one. An empty choice must raise the clear flag, as an empty
// field alone would keep the old type.
void FacturarScreen::onKpiTipoChanged(const std::optional<FactDocumentType> &tipo)
{
    if (m_vista == FacturarVista::emitidos) {
        DocumentoFiltros::Cambios c;
        c.tipoDocumento = tipo;
        c.clearTipoDocumento = !tipo;
        actualizarFiltrosEmitidos(c);
        return;
    }
    m_filtros.tipo = tipo;
    reconstruir();
}

void FacturarScreen::onKpiSunatStatusChanged(const std::optional<QString> &estado)
{
    if (m_vista == FacturarVista::emitidos) {
        DocumentoFiltros::Cambios c;
        c.sunatStatus = estado;
        c.clearSunatStatus = !estado;
        actualizarFiltrosEmitidos(c);
        return;
    }
    m_filtros.estadoSunat = estado;
    reconstruir();
}

// Unlike type and status, the client is kept in m_filtros in the issued view too, because the KPI
// strip reads its selection from there. The controller receives the same value as a document
// number.
void FacturarScreen::onClienteKpiChanged(const std::optional<QString> &cliente)
{
    m_filtros.cliente = cliente;
    if (m_vista == FacturarVista::emitidos) {
        DocumentoFiltros::Cambios c;
        c.clienteNumDoc = cliente;
        c.clearClienteNumDoc = !cliente;
        actualizarFiltrosEmitidos(c);
    }
    reconstruir();
}

// Clears type, status and client in both places where they can be held, asking the controller for
// a change only if it has something to clear. It does not rebuild, so in the locally filtered
// views the effect appears with the next reconstruir.
void FacturarScreen::resetKpiFilters()
{
    const DocumentoFiltros &fe = m_bag.emitidosController.filtros();
    if (fe.tipoDocumento || fe.sunatStatus) {
        DocumentoFiltros::Cambios c;
        c.clearTipoDocumento = true;
        c.clearSunatStatus = true;
        actualizarFiltrosEmitidos(c);
    }
    if (m_filtros.tipo || m_filtros.estadoSunat || m_filtros.cliente)
        m_filtros = {};
    if (m_vista == FacturarVista::emitidos && m_bag.emitidosController.filtros().clienteNumDoc) {
        DocumentoFiltros::Cambios c;
        c.clearClienteNumDoc = true;
        actualizarFiltrosEmitidos(c);
    }
}

// Filters belong to a view, so changing view drops the search and the selections before the new
// view loads. Choosing the current view again does nothing and keeps them.
void FacturarScreen::cambiarVista(FacturarVista vista)
{
    if (vista == m_vista)
        return;
    // This happens while m_vista still names the old view; without the silencing flag, emptying
    // the field would send a filter change or a rebuild on its behalf.
    if (!m_buscar->text().isEmpty()) {
        m_silenciarBusqueda = true;
        m_buscar->clear();
        m_silenciarBusqueda = false;
    }
    if (!m_bag.emitidosController.filtros().search.value_or(QString()).isEmpty()) {
        DocumentoFiltros::Cambios c;
        c.clearSearch = true;
        actualizarFiltrosEmitidos(c);
    }
    // Remembered because m_vista is overwritten next, and the controller's type, status and client
    // filters need clearing only when the issued view is the one being left.
    const FacturarVista anterior = m_vista;
    m_vista = vista;
    m_filtros = {};
    reconstruir();
    syncKorvanExpertSubpantalla();
    const DocumentoFiltros &fe = m_bag.emitidosController.filtros();
    if (anterior == FacturarVista::emitidos && (fe.tipoDocumento || fe.sunatStatus || fe.clienteNumDoc)) {
        DocumentoFiltros::Cambios c;
        c.clearTipoDocumento = true;
        c.clearSunatStatus = true;
        c.clearClienteNumDoc = true;
        actualizarFiltrosEmitidos(c);
    }
    // The pending and registered lists are fetched again on each visit, whereas issued documents
    // are loaded only if none are held.
    switch (vista) {
    case FacturarVista::emitidos: startDetached(cargarEmitidos(), kTagFacturar); break;
    case FacturarVista::porFacturar:
        startDetached(m_bag.facturacionController.refreshPendientes(), kTagFacturar);
        break;
    case FacturarVista::registrados:
        startDetached(m_bag.facturacionController.refreshRegistradosExternos(true), kTagFacturar);
        break;
    }
    startDetached(precargarDatosKpi(), kTagFacturar);
}

// ---- Sheets

void FacturarScreen::abrirEmision(const FacturacionPendiente &p)
{
    // Checked again at the tap, because the service or the discarded set may have changed since
    // the row was drawn. The user is told the reason instead of seeing nothing happen.
    if (!puedeEmitirFiscora(p)) {
        MirethFeedback::info(facturarMensajeEmisionNoPermitida(p));
        return;
    }
    if (!m_aperturas.emision)
        return;
    const AliveGuard alive(this);
    // The sheet can outlast the screen, hence the guard. Closing it without a result counts as
    // nothing issued, so no reload follows.
    m_aperturas.emision(this, p, [this, alive](std::optional<bool> emitido) {
        if (alive && emitido.value_or(false))
            startDetached(trasEmisionExitosa(), kTagFacturar);
    });
}

// Issues a voucher that does not start from a pending service. The button can be enabled during a
// set-up check when rows are already listed, so the state is tested here as well and the reason is
// shown.
void FacturarScreen::mostrarSelectorEmisionDirecta()
{
    if (m_verificando || !m_contexto.completo()) {
        MirethFeedback::error(facturarMensajeEmisionBloqueada(m_contexto, m_verificando));
        return;
    }
    if (!m_aperturas.emisionDirecta)
        return;
    const AliveGuard alive(this);
    // Both ids are dereferenced without a further test, which relies on completo() being true only
    // when the branch and the company are known.
    m_aperturas.emisionDirecta(this, *m_contexto.idSucursal, *m_contexto.idEmpresa,
                               [this, alive](std::optional<bool> emitido) {
                                   if (alive && emitido.value_or(false))
                                       startDetached(trasEmisionExitosa(), kTagFacturar);
                               });
}

void FacturarScreen::abrirRegistroExterno(const FacturacionPendiente &p)
{
    if (!m_aperturas.vincular)
        return;
    const AliveGuard alive(this);
    // The id is copied because p is a reference that may no longer be valid when the sheet
    // answers.
    const qint64 id = p.idServicio;
    m_aperturas.vincular(this, p, [this, alive, id](std::optional<VincularComprobanteResult> resultado) {
        if (!alive || !resultado)
            return;
        // There are three outcomes: no answer changes nothing, a discard is remembered by this
        // screen and needs only a rebuild, and anything else reloads the trays through
        // trasVincular.
        if (resultado->descartado) {
            m_descartados.insert(id);
            reconstruir();
            return;
        }
        startDetached(trasVincular(id, *resultado), kTagFacturar);
    });
}

void FacturarScreen::abrirRegistradoExterno(const FacturacionEmitido &e)
{
    // With no PDF, no XML and no mark that the PDF was left out, there is nothing to show in a
    // detail sheet, so the row opens the linking sheet again, converted to a pending service. Any
    // one of the three is enough for the detail.
    if (!(e.tienePdf || e.tieneXml || e.pdfOmitido)) {
        abrirRegistroExterno(e.toPendienteTabla());
        return;
    }
    if (!m_aperturas.detalleRegistrado)
        return;
    const AliveGuard alive(this);
    m_aperturas.detalleRegistrado(this, e, [this, alive](std::optional<bool> cambiado) {
        if (alive && cambiado.value_or(false))
            startDetached(m_bag.facturacionController.refreshRegistradosExternos(true), kTagFacturar);
    });
}

// ---- Layout

void FacturarScreen::widthChanged()
{
    // Resizing fires often, so a rebuild happens only when the new width leads to different card
    // measures from those stored by reconstruirKpi. Before the first strip exists there is nothing
    // to adjust.
    if (m_kpiToolbar && !(facturacionKpiMedidas(KorvanTheme::windowSize(this).width()) == m_medidas))
        reconstruir();
}
