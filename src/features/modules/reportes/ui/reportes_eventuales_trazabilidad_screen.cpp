/*
 * Shows eventual expenses as a hierarchy under KPI cards that also act as filters. pedirReporte
 * fetches the stored levels and the report, and returns a function that installs the report.
 * actualizarDatos then narrows it in stages into m_trasBusqueda, m_filtrados and m_paraVista,
 * which the cards, the empty state, the view and the exports read. Type and category choices only
 * redraw, while a scope choice also starts a load because the service applies it.
 */
#include "features/modules/reportes/ui/reportes_eventuales_trazabilidad_screen.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format_in.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/domain/reportes_eventuales_config.h"
#include "features/modules/reportes/ui/eventuales_jerarquia_view.h"
#include "features/modules/reportes/ui/reportes_config_niveles_dialog.h"
#include "features/modules/reportes/ui/reportes_kpi_cards.h"
#include "features/modules/reportes/ui/reportes_kpi_textos.h"
#include "features/modules/reportes/ui/reportes_pdf_informes.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/financial_kpi_theme.h"

#include <QLabel>

namespace rer = reportes_eventuales_reporte;

ReportesEventualesTrazabilidadScreen::ReportesEventualesTrazabilidadScreen(ReportesApi &api, FinanzasPeriodoStore *store,
                                                                           const ShellVariantNotifier *shellVariant,
                                                                           QWidget *parent)
    : ReportesScreenFrame(api, store,
                          {.scope = kModuleId,
                           .icono = QStringLiteral("assignment_outlined"),
                           .titulo = QStringLiteral("Trazabilidad de eventuales"),
                           .hint = QStringLiteral("Buscar concepto…"),
                           .hintLargo = QStringLiteral("Buscar concepto, ejecutora o ámbito..."),
                           .gapAcciones = 10,
                           .tituloGuardar = QStringLiteral("Guardar reporte de eventuales"),
                           .basePdf = QStringLiteral("informe_eventuales_trazabilidad"),
                           .basePlano = QStringLiteral("reporte_eventuales_trazabilidad"),
                           .vacio = QStringLiteral("Sin eventuales en ")},
                          shellVariant, parent)
    , m_indice(rer::reglasBusqueda())
{
    // Gives the screen a usable level selection before pedirReporte has read the stored one.
    setSeleccion(ReportesEventualesConfig::seleccionPorDefecto());
    auto *sinTipo = new QLabel(QStringLiteral("No hay eventos con el filtro de tipo actual."));
    sinTipo->setObjectName(QStringLiteral("reportesEventualesSinTipo"));
    sinTipo->setAlignment(Qt::AlignCenter);
    sinTipo->setWordWrap(true);
    // The colour is looked up inside the callback, not captured once, so running it again picks up
    // the current theme.
    followKorvanTheme(sinTipo, [sinTipo] {
        const KorvanThemeData t = KorvanTheme::of(sinTipo);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(sinTipo);
    });
    // Kept as a member because emptyState hands this same page back when the type filter is what
    // hides the rows.
    m_sinTipo = sinTipo;
    addStatePage(m_sinTipo);
    m_vista = new EventualesJerarquiaView;
    m_vista->setObjectName(QStringLiteral("reportesEventualesVista"));
    montarVista(m_vista);
    // Comes after m_vista is set, because actualizarDatos passes its result straight to the view.
    redibujar();
}

ReportesEventualesTrazabilidadScreen::~ReportesEventualesTrazabilidadScreen() = default;

void ReportesEventualesTrazabilidadScreen::setFiltros(rer::FiltrosKpi filtros)
{
    // Compared before the assignment below, which overwrites the old scope and leaves the
    // parameter moved from.
    const bool otroAmbito = filtros.ambito != m_filtros.ambito;
    m_filtros = std::move(filtros);
    // Redraws at once from the report already held, so the chosen filters show before a new scope
    // has been loaded.
    redibujar();
    if (otroAmbito)
        arrancarCarga();
}

void ReportesEventualesTrazabilidadScreen::elegirAmbito(const std::optional<QString> &ambito)
{
    // The scope is asked from the service: a new one reloads, the same one does nothing.
    if (ambito == m_filtros.ambito)
        return;
    // Starts from a copy of the current filters, so the type and category choices survive a change
    // of scope.
    rer::FiltrosKpi f = m_filtros;
    f.ambito = ambito;
    setFiltros(std::move(f));
}

void ReportesEventualesTrazabilidadScreen::resetKpiFilters()
{
    // Must be noted before the filters are emptied: kpiFiltersCleared runs on the cleared filters
    // and can no longer tell whether a scope was set.
    m_recargarTrasLimpiar = m_filtros.ambito.has_value();
    m_filtros = {};
}

void ReportesEventualesTrazabilidadScreen::kpiFiltersCleared()
{
    redibujar();
    // Only a cleared scope needs the service again (both scopes).
    if (m_recargarTrasLimpiar)
        arrancarCarga();
    // Lowered after use, so that one clearing causes at most one reload.
    m_recargarTrasLimpiar = false;
}

// Returns a function instead of storing the report itself. Until the caller runs it, m_reporte and
// m_indice keep the previous data, and a failed request leaves both untouched. The level selection
// is the exception: it is set directly, before the report is requested.
QCoro::Task<std::function<void()>> ReportesEventualesTrazabilidadScreen::pedirReporte()
{
    // The screen can be destroyed while a request is suspended, so the guard is checked after each
    // wait and before any member is touched.
    const AliveGuard alive(this);
    // The stored levels before every load; an unreadable or empty one is the default.
    QStringList sel;
    try {
        QCoro::Task<QStringList> leyendo = api().getBloquesEventualesPrefs();
        sel = ReportesEventualesConfig::normalizarSeleccion(co_await std::move(leyendo));
    } catch (const CancelledException &) {
        // Cancellation has to leave the coroutine; the catch-all below would otherwise treat it as
        // unreadable preferences and go on to request the report.
        throw;
    } catch (...) {
        sel.clear();
    }
    // Reached after a failed read as well as a good one, so both paths are checked before
    // setSeleccion and api() use the screen.
    if (!alive)
        throw CancelledException();
    setSeleccion(sel.isEmpty() ? ReportesEventualesConfig::seleccionPorDefecto() : sel);
    // No month filter is sent to the service as an empty list.
    const QStringList meses = mesesFiltro().value_or(QStringList());
    TrazabilidadEventualesResponse r = co_await api().getTrazabilidadEventuales(m_filtros.ambito, meses);
    if (!alive)
        throw CancelledException();
    co_return [this, r = std::move(r)]() mutable {
        // The index is filled before r is moved into m_reporte; in the other order it would read a
        // moved-from report. The move is also why the lambda is mutable and meant to run once.
        m_indice.setItems(r.eventuales);
        m_reporte = std::move(r);
    };
}

// Each stage is kept because it has its own reader: m_trasBusqueda feeds the category donuts,
// m_filtrados the event counts and the empty state, and m_paraVista the view and the exports.
// m_trasBusqueda holds pointers to expenses, not copies, so it must be rebuilt after the index
// receives new items.
void ReportesEventualesTrazabilidadScreen::actualizarDatos()
{
    if (m_reporte)
        m_trasBusqueda = rer::gastosTrasBusqueda(m_indice, busqueda());
    else
        m_trasBusqueda.clear();
    m_filtrados = rer::Facetas(m_trasBusqueda, m_filtros).filtrados();
    // The type is applied here, after the other filters, so this list can be empty while
    // m_filtrados is not.
    m_paraVista = rer::gastosParaVista(m_filtrados, m_filtros.tipo);

    const QStringList sel = seleccion();
    EventualesJerarquiaEntrada e;
    e.tokens = QSet<QString>(sel.cbegin(), sel.cend());
    e.verComprobantes = sel.contains(QStringLiteral("comprobantes_compra"));
    // Vouchers bring payments with them: a selection of only comprobantes_compra sets both flags,
    // while only pagos sets verPagos alone.
    e.verPagos = sel.contains(QStringLiteral("pagos")) || e.verComprobantes;
    e.tipo = m_filtros.tipo;
    e.vistaTabla = vistaTablaActiva();
    m_vista->setDatos(m_paraVista, e);
}

void ReportesEventualesTrazabilidadScreen::vistaReiniciada()
{
    m_vista->reiniciar();
}

RecordListScreen::EmptyState ReportesEventualesTrazabilidadScreen::emptyState(bool searching) const
{
    // Expenses that passed the earlier filters mean that the type removed the rest. With 8 in
    // m_filtrados and none of the chosen type, the type message appears in place of the general
    // one for an empty report.
    if (!m_filtrados.isEmpty())
        return {QString(), std::nullopt, m_sinTipo};
    return ReportesScreenFrame::emptyState(searching);
}

QList<QWidget *> ReportesEventualesTrazabilidadScreen::tarjetasKpi(QWidget *parent, const FinancialKpiCardSizes &sizes)
{
    // Without a report the cards are still built, from an empty map. Paid and gap figures come
    // from this map, so they stay those of the loaded report while on-screen filters change.
    const QVariantMap kpis = m_reporte ? m_reporte->kpis : QVariantMap();
    const bool compact = sizes.compact;
    const double w = sizes.cardWidth;
    const double h = sizes.cardHeight;
    const rer::ConteoTipos n = rer::countsTipo(m_filtrados);
    QList<QWidget *> cards;
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("assignment_outlined"),
                                            QColor::fromRgba(0xFFE65100), QStringLiteral("Eventuales"),
                                            reportes_kpi_textos::numero(kpis, QStringLiteral("eventuales"),
                                                                        QString::number(m_filtrados.size())),
                                            w, h, true);
    // Counted from m_filtrados, so this figure follows the search and the category filters.
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("timeline_outlined"),
                                            QColor::fromRgba(0xFF6366F1), QStringLiteral("Eventos"),
                                            QString::number(n.total()), w, h);
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("payments_outlined"),
                                            QColor::fromRgba(0xFF00B050), QStringLiteral("Pagado"),
                                            reportes_kpi_textos::monto(kpis, QStringLiteral("pagado")), w, h);
    cards << FinancialKpiTheme::glassMetric(parent, compact, QStringLiteral("warning_amber_rounded"),
                                            QColor::fromRgba(0xFFEF4444), QStringLiteral("Brechas"),
                                            reportes_kpi_textos::numero(kpis, QStringLiteral("brechas"), QStringLiteral("0")),
                                            w, h);
    const KorvanThemeData t = KorvanTheme::of(this);
    QColor pistaColor = t.scheme.outlineVariant;
    pistaColor.setAlphaF(0.14f);
    const facets::Argb pista = pistaColor.rgba();
    const ReportesKpiDonutView ambito = rer::ambitoDonut(reportes_kpi_textos::entero(kpis, QStringLiteral("operativos")),
                                                         reportes_kpi_textos::entero(kpis, QStringLiteral("administrativos")),
                                                         m_filtros.ambito, pista);
    // A choice here goes through elegirAmbito because it needs a new load; the type donut below
    // sets its filter directly and only redraws.
    cards << reportes_kpi_cards::donutCard(
        parent, compact, [this](const std::optional<QString> &k) { elegirAmbito(k); }, QStringLiteral("Ámbito"), ambito,
        w, h);
    const ReportesKpiDonutView tipo = rer::tipoDonut(n, m_filtros.tipo, t.scheme.primary.rgba(), pista, etiquetaTipoEvento);
    cards << reportes_kpi_cards::donutCard(
        parent, compact,
        [this](const std::optional<QString> &k) {
            m_filtros.tipo = k;
            redibujar();
        },
        QStringLiteral("Tipo"), tipo, w, h);

    // Each category donut counts the expenses that pass every other filter.
    const rer::Facetas facetas(m_trasBusqueda, m_filtros);
    // One builder serves the four categories: campo is a pointer to the filter member, used both
    // to read the selected key and to write the new one.
    const auto categoria = [&](rer::Categoria c, std::optional<QString> rer::FiltrosKpi::*campo) {
        reportes_kpi_cards::Categoria out;
        out.selectedKey = m_filtros.*campo;
        for (const GastoTrazabilidad *g : facetas.parcial(c))
            out.keys.append(ReportesKpiCategoria::keyOf(rer::valorCategoria(*g, c)));
        // The samples come from the whole search result, whatever the filters, whereas the keys
        // above come from the filtered part.
        for (const GastoTrazabilidad *g : m_trasBusqueda)
            out.samples.append(rer::valorCategoria(*g, c));
        // Captures campo by value because the callback is called after this method has returned,
        // when its locals are gone.
        out.onSelected = [this, campo](const std::optional<QString> &k) {
            m_filtros.*campo = k;
            redibujar();
        };
        return out;
    };
    reportes_kpi_cards::Identificacion in;
    in.compact = compact;
    in.width = w;
    in.height = h;
    in.neutral = pista;
    in.ejecutora = categoria(rer::Categoria::ejecutora, &rer::FiltrosKpi::ejecutora);
    in.grupo = categoria(rer::Categoria::grupo, &rer::FiltrosKpi::grupo);
    in.generica = categoria(rer::Categoria::generica, &rer::FiltrosKpi::generica);
    in.especifica = categoria(rer::Categoria::especifica, &rer::FiltrosKpi::especifica);
    cards << reportes_kpi_textos::identificacion(parent, in);
    return cards;
}

// Exports m_paraVista, so the file holds the rows left by the search and all filters. PDF builds a
// report with levels and figures; Excel and CSV share one flat table, and any format other than
// pdf and excel comes out as CSV.
QCoro::Task<QByteArray> ReportesEventualesTrazabilidadScreen::contenidoExport(ExportFormatoReporte formato)
{
    if (formato == ExportFormatoReporte::pdf) {
        // The entry holds its own values, so a redraw while the PDF is being built does not alter
        // its content.
        InformeEventualesEntrada e;
        e.ambito = m_filtros.ambito.value_or(QStringLiteral("todos"));
        e.bloques = ReportesEventualesConfig::bloquesParaApi(seleccion());
        e.gastos = m_paraVista;
        // The region format is captured by value, which gives the whole document one money format
        // and keeps the lambda independent of the screen.
        e.formatearMonto = [region = currentRegionFormat()](Decimal monto, const QString &moneda) {
            return formatAppCurrencyIn(region, monto, moneda);
        };
        e.generadoEn = generadoAhora();
        e.kpis = m_reporte ? m_reporte->kpis : QVariantMap();
        e.periodoLabel = periodoFiltroLabel(mesesFiltro());
        co_return co_await reporteEventualesToPdfInforme(std::move(e));
    }
    const QList<QStringList> filas = rer::rowsExportPlano(m_paraVista);
    if (formato == ExportFormatoReporte::excel)
        co_return reporteToExcelXml(rer::headersExportPlano(), filas);
    co_return reporteToCsv(rer::headersExportPlano(), filas, true);
}

QCoro::Task<std::optional<QStringList>> ReportesEventualesTrazabilidadScreen::dialogoConfiguracion(QStringList sel)
{
    co_return co_await showReportesEventualesConfigDialog(this, std::move(sel));
}

QCoro::Task<QStringList> ReportesEventualesTrazabilidadScreen::guardarSeleccion(QStringList sel)
{
    // Returns the list the service answers with, not the one sent, so the caller can adopt what
    // was stored.
    co_return co_await api().saveBloquesEventualesPrefs(std::move(sel));
}
