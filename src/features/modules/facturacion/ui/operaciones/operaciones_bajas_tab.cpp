/*
 * Shows one operations period as two switchable lists, vouchers and void communications, and opens
 * the sheets that void a voucher or show a communication. The controller holds the loaded data;
 * its changed() signal, the search field and view or filter changes lead to reconstruir(), which
 * brings the search indexes up to date, then the bar, the current page and last the KPI strip. Bar
 * and strip are made again when a text signature of their content differs from the stored one.
 * Loads and taps run as detached coroutines, so code after a wait must check that the tab still
 * exists before it touches a member.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_tab.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_kpi.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_detalle_sheets.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_kpi_ui.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tab_partes.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "theme/korvan_theme.h"
#include "widgets/korvan_panels.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaBajasTab = QStringLiteral("[OperacionesBajas]");
// Object name given to the bar's period button and looked up again by periodoAnchor(). Both must
// use this constant, or the picker finds no anchor.
const QString kBotonPeriodo = QStringLiteral("OperacionesBajasPeriodo");

// Makes search rules with a single text per record. The text function is a plain function pointer,
// so a lambda with captures cannot be passed for it; the id accepts any callable.
template<typename R>
RecordSearchRules<R> reglasBusqueda(std::function<qint64(const R &)> id, QString (*texto)(const R &))
{
    RecordSearchRules<R> r;
    r.id = std::move(id);
    r.order = RecordOrder::asServed;
    r.texts = [texto](const R &registro, const NoRelatedRecords &) { return QStringList{texto(registro)}; };
    return r;
}

// Binds the openers to the real sheets. The controller is captured by reference and the company as
// a raw pointer, so both must outlive the tab that keeps these functions.
OperacionesBajasTabAperturas aperturasReales(OperacionesController &ctrl, EmpresaRepository *empresa)
{
    OperacionesBajasTabAperturas a;
    a.darDeBaja = [&ctrl, empresa](QWidget *context, OperacionesBajaComprobante fila)
        -> QCoro::Task<std::optional<OperacionesDarBajaResultado>> {
        // Without a company the caller still gets a task it can await; it ends at once with
        // nullopt, which onTapComprobante() reads as nothing voided. The outer lambda is no
        // coroutine itself: it reads its captures during the call and hands back the task.
        if (!empresa)
            return []() -> QCoro::Task<std::optional<OperacionesDarBajaResultado>> { co_return std::nullopt; }();
        return showDarDeBajaComprobanteSheet(context, std::move(fila), ctrl, *empresa);
    };
    a.detalleRa = [&ctrl, empresa](QWidget *context, OperacionBaja baja) -> QCoro::Task<void> {
        if (!empresa)
            return []() -> QCoro::Task<void> { co_return; }();
        return abrirDetalleBajaRa(context, std::move(baja), ctrl, *empresa);
    };
    a.detalleRc = [&ctrl, empresa](QWidget *context, OperacionResumen resumen) -> QCoro::Task<void> {
        if (!empresa)
            return []() -> QCoro::Task<void> { co_return; }();
        return abrirDetalleResumenRc(context, std::move(resumen), ctrl, *empresa);
    };
    // The dialog is shown over the anchor's window, so the anchor is dereferenced here and must
    // not be null.
    a.periodo = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    return a;
}

} // namespace

OperacionesBajasTab::OperacionesBajasTab(OperacionesController &controller, EmpresaRepository *empresa, QWidget *parent)
    : QWidget(parent)
    , MonthListChrome(this, nullptr, QString())
    , m_ctrl(controller)
    , m_empresa(empresa)
    , m_aperturas(aperturasReales(controller, empresa))
    , m_buscar(new QLineEdit(this))
    , m_indiceComunicaciones(reglasBusqueda<OperacionAnulacionItem>(
          [](const OperacionAnulacionItem &i) { return operacionesBajasClaveFila(i); }, &textoBusquedaAnulacion))
{
    // Called on a copy, as the openers may be replaced while it runs.
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        const OperacionesAperturaPeriodo periodo = m_aperturas.periodo;
        // An empty opener turns the request into a no-op; calling an empty std::function would
        // throw.
        if (periodo)
            periodo(anchor, meses, std::move(elegido));
    });
    setObjectName(QStringLiteral("OperacionesBajasTab"));
    m_buscar->setObjectName(QStringLiteral("OperacionesBajasBuscar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barraLayout = new QVBoxLayout;
    m_barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    layout->addLayout(m_barraLayout);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_kpiLayout);

    m_paginas = new QStackedWidget(this);
    // The sections get callbacks instead of the controller. The third one reads the controller's
    // RA index when it is called, so its answer follows later loads without the section being made
    // again.
    m_seccionComprobantes = new OperacionesBajasComprobantesSection(
        {[this](const OperacionesBajaComprobante &f) { startDetached(onTapComprobante(f), kEtiquetaBajasTab); },
         [this](bool force, bool silent) { startDetached(m_ctrl.refreshBajas(force, silent), kEtiquetaBajasTab); },
         [this](const OperacionesBajaComprobante &f) {
             return OperacionesBajaReglas::puedeContinuarAnulacion(f, m_ctrl.indiceBajasRa());
         },
         [this] { startDetached(m_ctrl.refreshComprobantesBajas(true), kEtiquetaBajasTab); }},
        m_paginas);
    m_seccionComunicaciones = new OperacionesBajasListSection(
        {[this](bool force, bool silent) { startDetached(m_ctrl.refreshBajas(force, silent), kEtiquetaBajasTab); },
         [this](const OperacionAnulacionItem &i) { startDetached(onTapComunicacion(i), kEtiquetaBajasTab); }},
        m_paginas);
    m_paginaError = new OperacionesPaginaError(m_paginas);
    m_paginas->addWidget(m_seccionComprobantes);
    m_paginas->addWidget(m_seccionComunicaciones);
    m_paginas->addWidget(m_paginaError);
    layout->addWidget(m_paginas, 1);

    // No debounce: every change of the text filters at once (each bar's field).
    connect(&m_ctrl, &OperacionesController::changed, this, [this] { reconstruir(); });
    // First build from whatever the controller already holds. Without it the tab would have no
    // bar, page data or strip until the next changed() signal.
    reconstruir();
}

// Tests the page in front, not the stored error, so the panel is reported just while it is the
// current page.
FacturacionListadoEstadoPanel *OperacionesBajasTab::panelError() const
{
    return m_paginas->currentWidget() == m_paginaError ? m_paginaError->panel() : nullptr;
}

// An unset selection and an empty one count the same: both fall back to the controller's month.
// With a controller month of 2025-03 and nothing picked, the result is the one-item list
// {2025-03}.
MesesSeleccion OperacionesBajasTab::mesesEnVigor() const
{
    if (m_meses && !m_meses->isEmpty())
        return m_meses;
    return QStringList{m_ctrl.bajasMesYyyyMm()};
}

void OperacionesBajasTab::sincronizarIndices()
{
    // Folded once per load: a list the controller still shares was indexed already.
    if (!m_indexado || !m_bajasIndexadas.isSharedWith(m_ctrl.bajas()) || !m_rcIndexados.isSharedWith(m_ctrl.rcAnulaciones())) {
        m_bajasIndexadas = m_ctrl.bajas();
        m_rcIndexados = m_ctrl.rcAnulaciones();
        m_indiceComunicaciones.setItems(OperacionAnulacionItem::combinar(m_bajasIndexadas, m_rcIndexados));
    }
    // Handed over on each rebuild, outside the check above, which covers just the two
    // communication lists.
    m_busquedaComprobantes.cargar(m_ctrl.comprobantesBajas());
    m_indexado = true;
}

// The order matters: the indexes must match the controller before anything is filtered, and the
// strip comes last because it counts the results of the search.
void OperacionesBajasTab::reconstruir()
{
    sincronizarIndices();
    reconstruirBarra();

    const QString consulta = m_buscar->text();
    // These rows have passed the search but not the state and type filters. The strip counts this
    // list, so its cards keep showing the states and types a filter hides from the page.
    const QList<OperacionAnulacionItem> baseComunicaciones = m_indiceComunicaciones.filtered(consulta);
    const OperacionesBajasBusquedaComprobantes::Resultado comprobantesBuscados =
        m_vista == comprobantes ? m_busquedaComprobantes.filtrar(consulta, m_filtroElegibilidad)
                                : OperacionesBajasBusquedaComprobantes::Resultado{};
    const bool buscando = !consulta.trimmed().isEmpty();

    // The error page is for a period that has nothing loaded. When a refresh fails after a good
    // load, bajasLoaded() holds and the lists stay in front.
    const bool primeraCargaFallida = m_ctrl.errorBajas().has_value() && !m_ctrl.bajasLoaded();
    if (primeraCargaFallida) {
        mostrarError(*m_ctrl.errorBajas());
        return;
    }
    m_paginaError->olvidar();
    // A refresh over loaded communications does not count as loading, so a background refresh does
    // not put the section in its loading state.
    const bool cargandoComunicaciones = m_ctrl.loadingBajas() && !m_ctrl.bajasLoaded();
    if (m_vista == comunicaciones) {
        m_comunicacionesVisibles = filtrarAnulaciones(baseComunicaciones, m_filtroEstado, m_filtroTipo);
        // Empties the other view's list, so the public getters report rows for the current view
        // alone.
        m_comprobantesVisibles.clear();
        m_seccionComunicaciones->setDatos({.items = m_comunicacionesVisibles,
                                           .filtrosActivos = m_filtroEstado || m_filtroTipo || buscando,
                                           .cargando = cargandoComunicaciones});
        // Counts the rows received, before search and filters. With 60 RA and 40 RC in a cut-off
        // answer the notice says 100, however few rows the search leaves. An empty text stands for
        // no notice.
        const qsizetype leidas = m_ctrl.bajas().size() + m_ctrl.rcAnulaciones().size();
        m_seccionComunicaciones->setAvisoCorte(
            m_ctrl.comunicacionesBajasCortadas() && leidas > 0
                ? QStringLiteral("Se muestran las primeras %1 comunicaciones que envió el servicio.").arg(leidas)
                : QString());
        m_paginas->setCurrentWidget(m_seccionComunicaciones);
    } else {
        m_comprobantesVisibles = comprobantesBuscados.visibles;
        m_comunicacionesVisibles.clear();
        // Vouchers also wait for the first communications load, whose RA index decides whether a
        // row can continue its void. Their own load counts just while no voucher is held, so a
        // reload with rows present does not.
        const bool cargando = cargandoComunicaciones
                              || (m_ctrl.loadingComprobantesBajas() && m_ctrl.comprobantesBajas().isEmpty());
        // A voucher failure goes to the section itself and leaves the KPI strip alone, unlike a
        // failed first load of the communications, which takes the whole page.
        m_seccionComprobantes->setDatos({.filas = m_comprobantesVisibles,
                                         .filtrosActivos = m_filtroElegibilidad || buscando,
                                         .cargando = cargando,
                                         .error = m_ctrl.errorComprobantesBajas()});
        const qsizetype leidos = m_ctrl.comprobantesBajas().size();
        m_seccionComprobantes->setAvisoCorte(
            m_ctrl.comprobantesBajasCortados() && leidos > 0
                ? QStringLiteral("Se muestran los primeros %1 comprobantes que envió el servicio.").arg(leidos)
                : QString());
        m_paginas->setCurrentWidget(m_seccionComprobantes);
    }
    reconstruirKpi(baseComunicaciones, comprobantesBuscados);
}

void OperacionesBajasTab::mostrarError(const QString &error)
{
    // Hidden, not deleted: if the next good build has the same signature, reconstruirKpi() shows
    // this same strip again.
    if (m_kpi)
        m_kpi->hide();
    // The retry forces the load. Its outcome reaches the page through the controller's changed()
    // signal, not through this callback.
    m_paginaError->mostrar(QStringLiteral("No se pudieron cargar las bajas"), error,
                           [this] { startDetached(m_ctrl.refreshBajas(true), kEtiquetaBajasTab); });
    m_paginas->setCurrentWidget(m_paginaError);
}

void OperacionesBajasTab::reconstruirBarra()
{
    const MesesSeleccion meses = mesesEnVigor();
    // The bar depends on the view, the controller's month and the months in force. The vouchers
    // view with month 2025-03 and months 2025-02 and 2025-03 gives 0|2025-03|2025-02,2025-03. The
    // search text is left out on purpose of this key, so typing does not replace the bar around
    // the field being typed in.
    const QString firma = QString::number(m_vista) + u'|' + m_ctrl.bajasMesYyyyMm() + u'|'
                          + meses.value_or(QStringList()).join(u',');
    if (m_barra && firma == m_firmaBarra)
        return;
    m_firmaBarra = firma;
    const bool vistaComprobantes = m_vista == comprobantes;
    // The same m_buscar is handed to each new bar, so the text survives a change of view or
    // period. Typing reaches the tab through the last callback, which is why onBuscar does
    // nothing.
    renovarFacturacionSearchPeriodFilterBar(
        this, m_barraLayout, m_barra, m_buscar,
        {.hintCorto = vistaComprobantes ? QStringLiteral("Buscar comprobante...") : QStringLiteral("Buscar comunicación..."),
         .hintLargo = vistaComprobantes ? QStringLiteral("Buscar por número, cliente o estado SUNAT...")
                                        : QStringLiteral("Buscar por identificador RA/RC, fecha o estado..."),
         .mes = m_ctrl.bajasMesYyyyMm(),
         .meses = meses,
         .onPeriodo = [this] { abrirPeriodo(); },
         .onBuscar = [](const QString &) {},
         .botonObjectName = kBotonPeriodo},
        [this](const QString &) { reconstruir(); });
}

void OperacionesBajasTab::reconstruirKpi(const QList<OperacionAnulacionItem> &baseComunicaciones,
                                         const OperacionesBajasBusquedaComprobantes::Resultado &buscados)
{
    const FacturacionKpiMedidas m = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    const bool vistaComunicaciones = m_vista == comunicaciones;
    // For communications the figures come from the searched rows before the state and type
    // filters; for vouchers they come ready from the search result.
    const BajasKpiMetricas met =
        vistaComunicaciones ? bajasKpiMetricas(baseComunicaciones) : buscados.metricas;
    // These totals ignore the search. They label the two choices of the view card, so the user
    // sees what the other view holds while searching in this one.
    const qsizetype totalComunicaciones = m_ctrl.bajas().size() + m_ctrl.rcAnulaciones().size();
    const qsizetype totalComprobantes = m_ctrl.comprobantesBajas().size();

    // The strip is made again only when what it shows changed.
    QStringList firma{QString::number(m_vista), QString::number(m.cardWidth), QString::number(met.total),
                      QString::number(met.aceptados), QString::number(met.rechazados),
                      QString::number(totalComunicaciones), QString::number(totalComprobantes),
                      m_filtroEstado.value_or(QStringLiteral("-")), m_filtroTipo.value_or(QStringLiteral("-")),
                      m_filtroElegibilidad.value_or(QStringLiteral("-")), KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l")};
    if (vistaComunicaciones) {
        // The totals alone would miss a change of mix. An accepted RA with a rejected RC gives the
        // same counts as a rejected RA with an accepted RC, yet the filter cards are built from
        // these rows. Adding state and type per row tells the two apart.
        for (const OperacionAnulacionItem &i : baseComunicaciones)
            firma << operacionAnulacionEstado(i) + (i.tipo == OperacionAnulacionTipo::ra ? QStringLiteral("a") : QStringLiteral("c"));
    } else {
        firma << QString::number(buscados.elegibles);
    }
    // The separator keeps neighbouring fields apart: 1 and 12 would otherwise read the same as 11
    // and 2.
    const QString clave = firma.join(u'\n');
    // The strip may have been hidden by mostrarError(), so a matching signature must still show
    // it.
    if (m_kpi && clave == m_firmaKpi) {
        m_kpi->show();
        return;
    }
    m_firmaKpi = clave;

    const KorvanThemeData t = KorvanTheme::of(this);
    QList<QWidget *> metricas;
    if (vistaComunicaciones) {
        metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("mail_outlined"),
                                              QColor::fromRgba(kBajasColorComunicaciones), QStringLiteral("Comunicaciones"),
                                              bajasKpiConteo(met.total), m.cardWidth, m.cardHeight, true);
    } else {
        metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("receipt_long_outlined"),
                                              QColor::fromRgba(kBajasColorComprobantes), QStringLiteral("Comprobantes"),
                                              bajasKpiConteo(met.total), m.cardWidth, m.cardHeight, true);
    }
    metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("verified_outlined"), QColor::fromRgba(0xFF22C55E),
                                          QStringLiteral("Aceptado"), bajasKpiConteo(met.aceptados), m.cardWidth,
                                          m.cardHeight, met.aceptados > 0);
    metricas << facturacionKpiGlassMetric(this, m.compact, QStringLiteral("cancel_outlined"), t.scheme.error,
                                          QStringLiteral("Rechazado"), bajasKpiConteo(met.rechazados), m.cardWidth,
                                          m.cardHeight, met.rechazados > 0);

    // Side A is the vouchers and side B the communications. vistaB tells the card which number
    // means B; the number it hands back goes to cambiarVista(), which ignores unknown values.
    FacturacionKpiVistaEntrada vista;
    vista.titulo = QStringLiteral("Vista");
    vista.labelB = QStringLiteral("Comunicaciones");
    vista.labelA = QStringLiteral("Comprobantes");
    vista.nB = int(totalComunicaciones);
    vista.nA = int(totalComprobantes);
    vista.vistaActual = m_vista;
    vista.vistaB = comunicaciones;
    vista.tintB = kBajasColorComunicaciones;
    vista.tintA = kBajasColorComprobantes;
    // Choices reach the tab after the card's menu has closed.
    const QPointer<OperacionesBajasTab> self(this);
    QList<QWidget *> filtros{facturacionKpiVistaListadoCard(m.compact, this, vista, m.cardWidth, m.cardHeight, [self](int v) {
        if (self)
            self->cambiarVista(v);
    })};
    if (vistaComunicaciones) {
        for (QWidget *card : buildBajasFiltroKpiChildren(
                 m.compact, this, m_filtroEstado, m_filtroTipo, baseComunicaciones,
                 [self](const std::optional<QString> &f) {
                     if (self)
                         self->setFiltroEstado(f);
                 },
                 m.cardWidth, m.cardHeight,
                 [self](const std::optional<QString> &f) {
                     if (self)
                         self->setFiltroTipo(f);
                 }))
            filtros << card;
    } else {
        filtros << buildComprobantesBajasFiltroKpiChildren(
            m.compact, this, m_filtroElegibilidad, buscados.elegibles, buscados.metricas.total,
            [self](const std::optional<QString> &f) {
                if (self)
                    self->setFiltroElegibilidad(f);
            },
            m.cardWidth, m.cardHeight);
    }
    // The search text does not count here, though it does count as an active filter for the
    // sections: the toolbar's clear action concerns the card filters.
    const bool activos = vistaComunicaciones ? (m_filtroEstado || m_filtroTipo) : m_filtroElegibilidad.has_value();
    // The returned pointer must be stored, since the next rebuild passes it in as the strip to
    // replace and mostrarError() hides it.
    m_kpi = reemplazarFacturacionKpiToolbar(m_kpi, m_kpiLayout, facturacionKpiRowChildren(filtros, metricas, m.gap),
                                            activos,
                                            [self] {
                                                if (self)
                                                    self->limpiarFiltrosKpi();
                                            },
                                            QStringLiteral("OperacionesBajasKpi"), this);
}

// Drops all three filters, because a state or type means nothing for vouchers, nor eligibility for
// communications. The members are reset directly so that one rebuild covers the whole change. The
// search text stays and applies to the new view.
void OperacionesBajasTab::cambiarVista(int vista)
{
    if (vista == m_vista || (vista != comprobantes && vista != comunicaciones))
        return;
    m_vista = vista;
    m_filtroElegibilidad.reset();
    m_filtroEstado.reset();
    m_filtroTipo.reset();
    reconstruir();
}

// Clears the current view's filters without a rebuild; kpiFiltersCleared() does that as a separate
// step.
void OperacionesBajasTab::resetKpiFilters()
{
    if (m_vista == comunicaciones) {
        m_filtroEstado.reset();
        m_filtroTipo.reset();
    } else {
        m_filtroElegibilidad.reset();
    }
}

void OperacionesBajasTab::setFiltroElegibilidad(const std::optional<QString> &filtro)
{
    m_filtroElegibilidad = filtro;
    reconstruir();
}

MesesSeleccion OperacionesBajasTab::mesesFiltro() const
{
    return mesesEnVigor();
}

bool OperacionesBajasTab::guardarPeriodo(const MesesSeleccion &meses)
{
    aplicarPeriodo(meses);
    return true;
}

// Searches the current bar at each call instead of keeping the button, which goes away when the
// bar is replaced. Gives null before the first bar exists.
QWidget *OperacionesBajasTab::periodoAnchor() const
{
    return m_barra ? m_barra->findChild<QPushButton *>(kBotonPeriodo) : nullptr;
}

// Takes a choice of months, derives the reference month the controller works with, and loads the
// whole choice. An empty choice becomes the controller's current month.
void OperacionesBajasTab::aplicarPeriodo(const MesesSeleccion &elegidos)
{
    const MesesSeleccion meses =
        elegidos && !elegidos->isEmpty() ? elegidos : MesesSeleccion(QStringList{m_ctrl.bajasMesYyyyMm()});
    const std::optional<QString> referencia = mesReferenciaParaCarga(meses);
    if (!referencia)
        return;
    // A reference of 2025-03 splits into 2025 and 03 and gives year 2025, month 3. value() yields
    // an empty string for a missing part, so a malformed text fails the conversion instead of
    // reading out of range.
    const QStringList partes = referencia->split(QLatin1Char('-'));
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.value(0).toInt(&okAnio);
    const int mes = partes.value(1).toInt(&okMes);
    // Checked before any state is changed, so a bad reference leaves both the tab and the
    // controller on the old period.
    if (partes.size() != 2 || !okAnio || !okMes)
        return;
    // Stored before the controller is told, so a rebuild set off by that call already finds the
    // new months.
    m_meses = meses;
    m_ctrl.setBajasPeriodo(anio, mes);
    // Sorts a copy; m_meses keeps the order of the choice. With year first and two-digit months,
    // text order is date order: 2024-12 comes before 2025-01.
    QStringList ordenados = *meses;
    ordenados.sort();
    startDetached(m_ctrl.refreshBajasMeses(ordenados), kEtiquetaBajasTab);
    // Shows the new months in the bar at once instead of waiting for the load to end.
    reconstruir();
}

// Takes the item by value, because the coroutine outlives the tap and a reload may replace the row
// meanwhile. While one detail is open, further taps return at once.
QCoro::Task<void> OperacionesBajasTab::onTapComunicacion(OperacionAnulacionItem item)
{
    if (m_abriendo)
        co_return;
    const AliveGuard alive(this);
    m_abriendo = true;
    // The exception is kept and not left to escape, so that m_abriendo is reset on failure too;
    // otherwise one failed opening would block later taps.
    std::exception_ptr fallo;
    try {
        // An RA needs its own record and an RC its summary. An item with neither opens nothing and
        // simply frees the flag.
        if (item.tipo == OperacionAnulacionTipo::ra && item.baja) {
            QCoro::Task<void> abriendo = m_aperturas.detalleRa(this, *item.baja);
            co_await std::move(abriendo);
        } else if (item.resumen) {
            QCoro::Task<void> abriendo = m_aperturas.detalleRc(this, *item.resumen);
            co_await std::move(abriendo);
        }
    } catch (...) {
        fallo = std::current_exception();
    }
    // The tab may have been destroyed while the sheet was open. This must come before the flag is
    // written; a failure kept from the sheet is dropped in that case.
    if (!alive)
        co_return;
    m_abriendo = false;
    if (fallo)
        std::rethrow_exception(fallo);
}

// Three outcomes: a row that is not eligible but has a void under way opens that RA, another
// ineligible row does nothing, and an eligible one opens the sheet that voids it.
QCoro::Task<void> OperacionesBajasTab::onTapComprobante(OperacionesBajaComprobante fila)
{
    const AliveGuard alive(this);
    if (!fila.elegible && OperacionesBajaReglas::puedeContinuarAnulacion(fila, m_ctrl.indiceBajasRa())) {
        const OperacionBaja *pendiente = m_ctrl.indiceBajasRa().pendientePara(fila.documento);
        if (!pendiente)
            co_return;
        // The opener takes the record by value, so the sheet does not depend on the pointer into
        // the index, which a reload could invalidate.
        QCoro::Task<void> abriendo = m_aperturas.detalleRa(this, *pendiente);
        co_await std::move(abriendo);
        co_return;
    }
    if (!fila.elegible)
        co_return;
    QCoro::Task<std::optional<OperacionesDarBajaResultado>> abriendo = m_aperturas.darDeBaja(this, fila);
    const std::optional<OperacionesDarBajaResultado> resultado = co_await std::move(abriendo);
    // The tab is checked first, as the lines below use its members. No result means nothing was
    // voided, so the view stays where it is.
    if (!alive || !resultado)
        co_return;
    // The new communication shows among the others; the filters stay.
    m_vista = comunicaciones;
    // Switches the page with the data already held; the forced, silent refresh that follows asks
    // for the new communication.
    reconstruir();
    startDetached(m_ctrl.refreshBajas(true, true), kEtiquetaBajasTab);
}

void registrarOperacionesBajasTab()
{
    // Stores a builder and creates no widget yet. The company is looked up from the parent when
    // the tab is built, and the parent owns the tab.
    OperacionesTabFactory::setBuilder(3, [](OperacionesController &controller, QWidget *parent) -> QWidget * {
        return new OperacionesBajasTab(controller, operacionesEmpresa(parent), parent);
    });
}
