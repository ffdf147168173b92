/*
 * Supplies the service traceability report to the shared report frame: what a load asks, the lists
 * derived from the answer, the KPI cards and the export contents. A load ends in a step that
 * stores the report and feeds the search index. From there the lists narrow in sequence, from
 * search to KPI filters to the services shown and their event rows, and the view, cards and
 * exports read from that chain. A donut choice or a call to setFiltros changes m_filtros and asks
 * for a redraw, which runs the chain again without a new request.
 */
#include "features/modules/reportes/ui/reportes_servicios_trazabilidad_screen.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/formatting/app_format_in.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/domain/reportes_servicios_config.h"
#include "features/modules/reportes/ui/reportes_config_niveles_dialog.h"
#include "features/modules/reportes/ui/reportes_kpi_cards.h"
#include "features/modules/reportes/ui/reportes_kpi_textos.h"
#include "features/modules/reportes/ui/reportes_pdf_informes.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"
#include "features/modules/reportes/ui/servicios_jerarquia_view.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_theme.h"

#include <QHBoxLayout>

namespace rsr = reportes_servicios_reporte;

ReportesServiciosTrazabilidadScreen::ReportesServiciosTrazabilidadScreen(ReportesApi &api, FinanzasPeriodoStore *store,
                                                                         const ShellVariantNotifier *shellVariant,
                                                                         QWidget *parent)
    : ReportesScreenFrame(api, store,
                          {.scope = kModuleId,
                           .icono = QStringLiteral("summarize_outlined"),
                           .titulo = QStringLiteral("Trazabilidad de servicios"),
                           .hint = QStringLiteral("Buscar código o cliente..."),
                           .hintLargo = QStringLiteral("Buscar código o cliente..."),
                           .gapAcciones = 10,
                           .tituloGuardar = QStringLiteral("Guardar reporte de trazabilidad"),
                           .basePdf = QStringLiteral("informe_servicios_trazabilidad"),
                           .basePlano = QStringLiteral("reporte_servicios_trazabilidad"),
                           .vacio = QStringLiteral("Sin servicios en ")},
                          shellVariant, parent)
    , m_indice(rsr::reglasBusqueda())
{
    // The default selection stands in until the stored one is read by the first load, so the first
    // drawing already has levels to work with.
    setSeleccion(ReportesServiciosConfig::seleccionPorDefecto());
    m_vista = new ServiciosJerarquiaView;
    m_vista->setObjectName(QStringLiteral("reportesServiciosVista"));
    montarVista(m_vista);
    // Drawing has to wait until m_vista is set, because actualizarDatos dereferences it. It also
    // has to happen in this constructor and not in the base one, where the virtual calls would not
    // yet reach this class.
    redibujar();
}

ReportesServiciosTrazabilidadScreen::~ReportesServiciosTrazabilidadScreen() = default;

void ReportesServiciosTrazabilidadScreen::setFiltros(rsr::FiltrosKpi filtros)
{
    m_filtros = std::move(filtros);
    redibujar();
}

// Works in two stages: the awaits gather the answer without touching the stored report, and the
// returned step swaps it in. If either request throws, the previous report and the lists derived
// from it stay as they were.
QCoro::Task<std::function<void()>> ReportesServiciosTrazabilidadScreen::pedirReporte()
{
    const AliveGuard alive(this);
    // The stored levels count only until the first report; a failed read asks no report.
    if (!m_reporte) {
        const QStringList guardada = co_await api().getBloquesServiciosPrefs();
        // The screen may have been destroyed while the request was pending, so the guard is
        // checked after each await and before any member is used again. Throwing ends the
        // coroutine without reaching api() or setSeleccion on a dead object.
        if (!alive)
            throw CancelledException();
        // A stored selection that normalizes to nothing is replaced by the default, so the request
        // below is not built from an empty list for that reason.
        QStringList sel = ReportesServiciosConfig::normalizarSeleccion(guardada);
        setSeleccion(sel.isEmpty() ? ReportesServiciosConfig::seleccionPorDefecto() : sel);
    }
    // With no month filter the request carries an empty list of months.
    const QStringList meses = mesesFiltro().value_or(QStringList());
    TrazabilidadServiciosResponse r =
        co_await api().getTrazabilidadServicios(meses, ReportesServiciosConfig::bloquesParaApi(seleccion()));
    if (!alive)
        throw CancelledException();
    // The step owns the response, and it is mutable because it moves that response into m_reporte.
    // The index must be filled first: after the move, r.servicios could no longer be relied on to
    // hold the services.
    co_return [this, r = std::move(r)]() mutable {
        m_indice.setItems(r.servicios);
        m_reporte = std::move(r);
    };
}

// Each list is built from the one before it, so the order of the assignments matters.
// m_trasBusqueda and m_filtrados hold pointers to services, not copies, which is why both are
// rebuilt here whenever the report may have changed.
void ReportesServiciosTrazabilidadScreen::actualizarDatos()
{
    if (m_reporte)
        m_trasBusqueda = rsr::serviciosTrasBusqueda(m_indice, busqueda());
    else
        m_trasBusqueda.clear();
    m_filtrados = rsr::serviciosKpiParcial(m_trasBusqueda, m_filtros);
    m_paraVista = rsr::serviciosParaVista(m_filtrados, m_filtros);
    // m_filasBase keeps the event rows from before the event type filter and m_filas those after
    // it. The type donut needs the first list and the event count needs the second.
    m_filasBase = rsr::filasBase(m_paraVista);
    m_filas = rsr::filas(m_filasBase, m_filtros.tipoEvento);

    const QStringList sel = seleccion();
    ServiciosJerarquiaEntrada e;
    e.tokens = QSet<QString>(sel.cbegin(), sel.cend());
    // A deeper level switches on the ones above it, so the order runs from the deepest up. A
    // selection holding only "comprobantes_compra" sets verComprobantes, then verPagos, then
    // verGastos; one holding only "pagos" leaves verComprobantes false.
    e.verComprobantes = sel.contains(QStringLiteral("comprobantes_compra"));
    e.verPagos = sel.contains(QStringLiteral("pagos")) || e.verComprobantes;
    e.verGastos = sel.contains(QStringLiteral("gastos_recurrentes")) || e.verPagos;
    e.vistaTabla = vistaTablaActiva();
    m_vista->setDatos(m_paraVista, e);
}

void ReportesServiciosTrazabilidadScreen::vistaReiniciada()
{
    m_vista->reiniciar();
}

QList<QWidget *> ReportesServiciosTrazabilidadScreen::tarjetasKpi(QWidget *parent, const FinancialKpiCardSizes &sizes)
{
    // Before the first report the map is empty, and the cards are still built from it.
    const QVariantMap kpis = m_reporte ? m_reporte->kpis : QVariantMap();
    const bool compact = sizes.compact;
    const double w = sizes.cardWidth;
    const double h = sizes.cardHeight;
    QList<QWidget *> cards;
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("local_shipping_outlined"),
                                            QColor::fromRgba(0xFF0EA5E9), QStringLiteral("Servicios"),
                                            reportes_kpi_textos::numero(kpis, QStringLiteral("servicios"),
                                                                        QString::number(m_filtrados.size())),
                                            w, h, true);
    // The event count comes from m_filas and so follows the search and the filters. Cobrado and
    // Pagado below read the report's own kpis map, which changes only when a new report is stored.
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("timeline_outlined"),
                                            QColor::fromRgba(0xFF6366F1), QStringLiteral("Eventos"),
                                            QString::number(m_filas.size()), w, h);
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("payments_outlined"),
                                            QColor::fromRgba(0xFF00B050), QStringLiteral("Cobrado"),
                                            reportes_kpi_textos::monto(kpis, QStringLiteral("cobrado")), w, h);
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("request_quote_outlined"),
                                            QColor::fromRgba(0xFFE65100), QStringLiteral("Pagado"),
                                            reportes_kpi_textos::monto(kpis, QStringLiteral("pagado_recurrentes")), w, h);
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("warning_amber_rounded"),
                                            QColor::fromRgba(0xFFEF4444), QStringLiteral("Brechas"),
                                            reportes_kpi_textos::numero(kpis, QStringLiteral("brechas"), QStringLiteral("0")),
                                            w, h);

    const KorvanThemeData t = KorvanTheme::of(this);
    const facets::Argb primario = t.scheme.primary.rgba();
    const facets::Argb neutro = reportes_kpi_textos::neutro(this);
    // The slices are counted over m_filasBase, so choosing one event type does not empty the
    // others and the user can move straight from one type to another.
    const ReportesKpiDonutView tipo = rsr::tipoDonut(m_filasBase, m_filtros.tipoEvento, primario, neutro, etiquetaTipoEvento);
    cards << reportes_kpi_cards::donutCard(
        parent, compact,
        [this](const std::optional<QString> &k) {
            m_filtros.tipoEvento = k;
            redibujar();
        },
        QStringLiteral("Tipo"), tipo, w, h);

    // Each donut counts the services that pass every filter but its own.
    const auto parcial = [this](rsr::Omitir o) { return rsr::serviciosKpiParcial(m_trasBusqueda, m_filtros, o); };
    // Gives one key per service, so a service weighs one in the client and executing unit donuts
    // however many expenses it has.
    const auto porServicio = [](const rsr::Servicios &ss, auto valor) {
        QStringList keys;
        keys.reserve(ss.size());
        for (const ServicioTrazabilidad *s : ss)
            keys.append(ReportesKpiCategoria::keyOf(valor(*s)));
        return keys;
    };
    // The candidate values come from the services left by the search, before any KPI filter.
    // Missing values are appended too, as empty optionals, and values repeat once per service or
    // expense.
    QList<std::optional<QString>> clientes, ejecutoras, grupos, genericas, especificas;
    for (const ServicioTrazabilidad *s : m_trasBusqueda) {
        clientes.append(s->clienteNombre);
        ejecutoras.append(s->ejecutoraNombre);
        for (const GastoTrazabilidad &g : s->gastosRecurrentes) {
            grupos.append(g.economicoGrupo);
            genericas.append(g.economicoGenerica);
            especificas.append(rsr::especificaDe(g));
        }
    }
    // Takes a pointer to the filter's member, so one helper serves the five identification donuts.
    // The returned handler copies that pointer and does not refer to the helper's locals, which
    // are gone by the time a slice is chosen. An empty optional clears the filter.
    const auto elegir = [this](std::optional<QString> rsr::FiltrosKpi::*campo) {
        return [this, campo](const std::optional<QString> &k) {
            m_filtros.*campo = k;
            redibujar();
        };
    };
    reportes_kpi_cards::Identificacion in;
    in.compact = compact;
    in.width = w;
    in.height = h;
    in.neutral = neutro;
    in.cliente = reportes_kpi_cards::Categoria{
        m_filtros.cliente,
        porServicio(parcial({.cliente = true}), [](const ServicioTrazabilidad &s) { return s.clienteNombre; }), clientes,
        elegir(&rsr::FiltrosKpi::cliente)};
    in.ejecutora = {m_filtros.ejecutora,
                    porServicio(parcial({.ejecutora = true}), [](const ServicioTrazabilidad &s) { return s.ejecutoraNombre; }),
                    ejecutoras, elegir(&rsr::FiltrosKpi::ejecutora)};
    in.grupo = reportes_kpi_cards::Categoria{
        m_filtros.grupo,
        rsr::ecoKeysDeServicios(parcial({.grupo = true}), [](const GastoTrazabilidad &g) { return g.economicoGrupo; }),
        grupos, elegir(&rsr::FiltrosKpi::grupo)};
    in.generica = {m_filtros.generica,
                   rsr::ecoKeysDeServicios(parcial({.generica = true}),
                                           [](const GastoTrazabilidad &g) { return g.economicoGenerica; }),
                   genericas, elegir(&rsr::FiltrosKpi::generica)};
    in.especifica = {m_filtros.especifica,
                     rsr::ecoKeysDeServicios(parcial({.especifica = true}),
                                             [](const GastoTrazabilidad &g) { return rsr::especificaDe(g); }),
                     especificas, elegir(&rsr::FiltrosKpi::especifica)};
    cards << reportes_kpi_textos::identificacion(parent, in);
    return cards;
}

QCoro::Task<QByteArray> ReportesServiciosTrazabilidadScreen::contenidoExport(ExportFormatoReporte formato)
{
    if (formato == ExportFormatoReporte::pdf) {
        InformeServiciosEntrada e;
        e.bloques = ReportesServiciosConfig::bloquesParaApi(seleccion());
        // The region format is read once, when the export starts, and travels inside the function,
        // so all amounts in one document are formatted alike.
        e.formatearMonto = [region = currentRegionFormat()](Decimal monto, const QString &moneda) {
            return formatAppCurrencyIn(region, monto, moneda);
        };
        e.generadoEn = generadoAhora();
        e.kpis = m_reporte ? m_reporte->kpis : QVariantMap();
        e.periodoLabel = periodoFiltroLabel(mesesFiltro());
        // The export takes the services currently on the screen, after search and filters. The
        // entry holds its own list, so a redraw during the await does not alter the document.
        e.servicios = m_paraVista;
        co_return co_await reporteServiciosToPdfInforme(std::move(e));
    }
    // Excel and CSV share the same headers and rows and differ only in the writer, so a column
    // change must be made in both headersExportPlano and rowsExportPlano.
    const QList<QStringList> filas = rsr::rowsExportPlano(m_paraVista);
    if (formato == ExportFormatoReporte::excel)
        co_return reporteToExcelXml(rsr::headersExportPlano(), filas);
    co_return reporteToCsv(rsr::headersExportPlano(), filas, true);
}

QCoro::Task<std::optional<QStringList>> ReportesServiciosTrazabilidadScreen::dialogoConfiguracion(QStringList sel)
{
    co_return co_await showReportesServiciosConfigDialog(this, std::move(sel));
}

QCoro::Task<QStringList> ReportesServiciosTrazabilidadScreen::guardarSeleccion(QStringList sel)
{
    co_return co_await api().saveBloquesServiciosPrefs(std::move(sel));
}
