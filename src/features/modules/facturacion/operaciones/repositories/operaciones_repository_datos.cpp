// The dashboard, voids and daily-summary data of the operations repository.
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"

#include "core/api/paged_list.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <qcoro/qcorotimer.h>

#include <QDate>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using PaginaOperaciones = std::function<QCoro::Task<QList<QJsonObject>>(int pagina)>;

// Pages one after the other; the ceiling of rows or a page equal to the one
// before (the service ignores the page key) ends the list cut, never failed.
template<typename Fila>
PagedListPlan<Fila> planOperaciones(int porPagina, int tope)
{
    PagedListPlan<Fila> plan;
    plan.pageSize = porPagina;
    // The shared ceiling is raised to at least tope, so it never sits below the cut point: with
    // tope above pagedListCeiling both limits equal tope, otherwise the shared one stays higher.
    plan.ceiling = std::max<qsizetype>(pagedListCeiling, tope);
    plan.inFlight = 1;
    plan.cutAt = tope;
    plan.repeatedPageCuts = true;
    return plan;
}

// Pages 1, 2, … until a short page, a page equal to the one before or the ceiling of rows.
QCoro::Task<OperacionesLista<QJsonObject>> leerPaginasOperaciones(PaginaOperaciones pedir, int porPagina, int tope)
{
    // The callback copies pedir, and each page coroutine reads it through the closure, so the
    // closure has to outlive the page being read; moving the function into readEveryPage hands
    // over that ownership.
    std::function<QCoro::Task<ListPage<QJsonObject>>(int)> leerPagina =
        [pedir](int pagina) -> QCoro::Task<ListPage<QJsonObject>> {
        QCoro::Task<QList<QJsonObject>> pidiendo = pedir(pagina);
        // Only the rows are filled in. The page total stays unset because the request returns a
        // bare list, which leaves the length and content of the pages to tell where the list ends.
        ListPage<QJsonObject> leida;
        leida.items = co_await std::move(pidiendo);
        co_return leida;
    };
    QCoro::Task<ListPage<QJsonObject>> leyendo =
        readEveryPage<QJsonObject>(std::move(leerPagina), planOperaciones<QJsonObject>(porPagina, tope));
    ListPage<QJsonObject> todas = co_await std::move(leyendo);
    OperacionesLista<QJsonObject> out;
    out.items = std::move(todas.items);
    // The cut flag travels with the rows so that callers can tell a complete list from one that
    // stopped early.
    out.cortada = todas.cut;
    co_return out;
}

// Turns an absent text into an empty one, so none and an empty string count as the same value in
// cache keys and period checks.
QString textoOpcional(const std::optional<QString> &t)
{
    return t.value_or(QString());
}

// One list the dashboard has to load. Either tipo is set and the row comes from the document
// service, or tipo is none and codigoGuia selects the guide list; cargarDocumentosPeriodoDashboard
// branches on that alone.
struct CargaTipoDashboard
{
    // Serves both to look up the count in the KPIs and to name the list in filas, cortados and
    // fallidos, so the spelling must match on both sides.
    QString clave;
    std::optional<FactDocumentType> tipo; // none: a guide list
    QString codigoGuia;
    qint64 filas = 0;                    // 0: as many as the pages give
};

// Turns the KPI counts into the lists worth asking for. A type with a count of zero gets no entry
// and so costs no request, and the order here is the order in which the lists are loaded.
QList<CargaTipoDashboard> planDashboard(const OperacionesKpis &kpis)
{
    // A count above the row ceiling is lowered to it, so filas is the number of rows wanted, which
    // can be less than the number of documents the KPIs report.
    const auto filasDe = [](qint64 count) { return std::clamp<qint64>(count, 1, OperacionesRepository::kTopeFilasOperaciones); };
    QList<CargaTipoDashboard> plan;
    const QList<std::pair<QString, FactDocumentType>> comprobantes{
        {QStringLiteral("facturas"), FactDocumentType::factura},
        {QStringLiteral("boletas"), FactDocumentType::boleta},
        {QStringLiteral("notas_credito"), FactDocumentType::notaCredito},
        {QStringLiteral("notas_debito"), FactDocumentType::notaDebito},
        {QStringLiteral("notas_venta"), FactDocumentType::notaVenta}};
    for (const auto &[clave, tipo] : comprobantes) {
        const qint64 count = kpis.resumenTipo(clave).count;
        if (count > 0)
            plan.append(CargaTipoDashboard{clave, tipo, QString(), filasDe(count)});
    }
    const QList<std::pair<QString, QString>> guias{{QStringLiteral("guias_remitente"), QStringLiteral("09")},
                                                   {QStringLiteral("guias_transportista"), QStringLiteral("31")}};
    for (const auto &[clave, codigo] : guias) {
        const qint64 count = kpis.resumenTipo(clave).count;
        if (count > 0)
            plan.append(CargaTipoDashboard{clave, std::nullopt, codigo, filasDe(count)});
    }
    // The KPIs can report documents without a count for any type. Facturas and boletas are then
    // read with filas 0, meaning no expected count: paging runs up to the general ceiling and a
    // short result is not taken as cut.
    if (plan.isEmpty() && kpis.documentosActuales > 0) {
        plan.append(CargaTipoDashboard{QStringLiteral("facturas"), FactDocumentType::factura, QString(), 0});
        plan.append(CargaTipoDashboard{QStringLiteral("boletas"), FactDocumentType::boleta, QString(), 0});
    }
    return plan;
}

// A map that holds keys with only empty lists counts as having no documents, so the caller goes on
// to request them.
bool hayDocumentosPeriodo(const OperacionesKpis &kpis)
{
    for (const QList<OperacionesComprobanteFila> &filas : kpis.documentosPeriodo)
        if (!filas.isEmpty())
            return true;
    return false;
}

// Plural label under which a failed type is reported to the user of the list. The default branch
// answers for notas de débito, so a new type passed to leerComprobantesBajas needs its own case or
// it will carry that label.
QString etiquetaTipoBajas(FactDocumentType tipo)
{
    switch (tipo) {
    case FactDocumentType::factura:
        return QStringLiteral("facturas");
    case FactDocumentType::boleta:
        return QStringLiteral("boletas");
    case FactDocumentType::notaCredito:
        return QStringLiteral("notas de crédito");
    default:
        return QStringLiteral("notas de débito");
    }
}

// Reads the filtered list page by page and keeps the boletas at the end. The filters and the
// pointer are taken by value because the coroutine goes on after its caller's statement has
// finished.
QCoro::Task<OperacionesLista<SunatDocumento>> leerBoletasPendientesRc(ComprobantesFacturacionApi *apiPtr, DocumentoFiltros filtros,
                                                                       int tope)
{
    std::function<QCoro::Task<ListPage<SunatDocumento>>(int)> leerPagina =
        [apiPtr, filtros](int pagina) -> QCoro::Task<ListPage<SunatDocumento>> {
        // Only the page number changes between requests; the other filters are copied from
        // filtros, so all pages belong to the same query.
        const DocumentoFiltros f = filtros.copyWith(DocumentoFiltros::Cambios{.pagina = pagina});
        QCoro::Task<PaginatedResult<SunatDocumento>> pidiendo = apiPtr->listarEmitidosPaginados(f);
        PaginatedResult<SunatDocumento> page = co_await std::move(pidiendo);
        ListPage<SunatDocumento> leida;
        leida.items = std::move(page.items);
        co_return leida;
    };
    QCoro::Task<ListPage<SunatDocumento>> leyendo = readEveryPage<SunatDocumento>(
        std::move(leerPagina), planOperaciones<SunatDocumento>(filtros.porPagina, tope));
    const ListPage<SunatDocumento> todas = co_await std::move(leyendo);
    OperacionesLista<SunatDocumento> out;
    out.cortada = todas.cut;
    // Other types are dropped after paging, not inside the page callback. Removing rows there
    // would make a full page look short and end the reading too soon. As a result the ceiling
    // counts rows before this filter.
    for (const SunatDocumento &d : todas.items)
        if (d.tipoDocumento == FactDocumentType::boleta)
            out.items << d;
    co_return out;
}

// Reads one list per type and joins them into a single list, newest first. A type that fails is
// named in tiposFallidos while the others still deliver their rows, so a partial result is a
// normal outcome.
QCoro::Task<OperacionesComprobantesPeriodo> leerComprobantesBajas(OperacionesFacturacionApi *apiPtr, QString desde, QString hasta,
                                                                  QList<FactDocumentType> tipos, int tope)
{
    OperacionesFacturacionApi &api = *apiPtr;
    // All four at once; each awaited, so none outlives the read.
    std::vector<QCoro::Task<OperacionesLista<QJsonObject>>> lecturas;
    // QCoro tasks start running when they are called, so this loop already launches the first
    // request of each type; the loop below only collects the results.
    for (const FactDocumentType tipo : tipos) {
        // tipo and the dates are captured by value because later pages are requested after this
        // iteration has ended.
        PaginaOperaciones pagina = [&api, desde, hasta, tipo](int n) {
            return api.listarDocumentosTipoPeriodo(desde, hasta, OperacionesRepository::kPorPaginaComprobantesBajas, tipo, n,
                                                   OperacionesRepository::kTimeoutComprobantesBajas);
        };
        lecturas.push_back(leerPaginasOperaciones(pagina, OperacionesRepository::kPorPaginaComprobantesBajas, tope));
    }
    OperacionesComprobantesPeriodo leido;
    // lecturas was filled in the order of tipos, so index i means the same type in both; that is
    // what lets a failure be given the right label.
    for (int i = 0; i < tipos.size(); ++i) {
        try {
            const OperacionesLista<QJsonObject> filas = co_await std::move(lecturas[size_t(i)]);
            // One cut list marks the whole result as cut, since the merged rows no longer show
            // which type is incomplete.
            leido.cortada = leido.cortada || filas.cortada;
            // Rows of a type other than the requested one are discarded. Without this check, a
            // service that ignored the type filter would put the same document in the merged list
            // several times.
            for (const SunatDocumento &d : SunatDocumento::listFromJson(filas.items))
                if (d.tipoDocumento == tipos.at(i))
                    leido.documentos << d;
        } catch (const CancelledException &) {
            // Cancellation has to leave before the catch-all below, which would otherwise record
            // it as a failed type and carry on with the next one.
            throw;
        } catch (...) {
            leido.tiposFallidos << etiquetaTipoBajas(tipos.at(i));
        }
    }
    // The sort is stable, so documents with the same fechaEmision keep the order of tipos and,
    // within a type, the order of the service. A factura and a boleta of the same day stay in that
    // order when factura is listed first.
    std::stable_sort(leido.documentos.begin(), leido.documentos.end(),
                     [](const SunatDocumento &a, const SunatDocumento &b) { return a.fechaEmision > b.fechaEmision; });
    co_return leido;
}

// Every page of a month's list under one limit, each row read by `leerFila`.
template<typename Registro, typename LeerFila>
QCoro::Task<OperacionesLista<Registro>> listaDelMesOperaciones(PaginaOperaciones pagina, std::chrono::milliseconds limite,
                                                               int tope, LeerFila leerFila)
{
    // The limit wraps the reading of all pages together, so a month with many pages has to fit in
    // the same time as one with a single page.
    const auto leer = [pagina, tope] { return leerPaginasOperaciones(pagina, OperacionesFacturacionApi::kPorPaginaOperaciones, tope); };
    QCoro::Task<OperacionesLista<QJsonObject>> leyendo = withTimeout(leer, limite, QString());
    const OperacionesLista<QJsonObject> leidas = co_await std::move(leyendo);
    OperacionesLista<Registro> out;
    out.cortada = leidas.cortada;
    // Rows are converted only once the whole list is in, so an error on a later page reaches the
    // caller with no half-built list.
    for (const QJsonObject &row : leidas.items)
        out.items << leerFila(row);
    co_return out;
}

} // namespace

// ---- dashboard ----

QString OperacionesRepository::panelCacheKey(const std::optional<QString> &mesReferencia,
                                             const std::optional<QString> &mes)
{
    // The bar keeps the two values apart: mes 2024-05 without a reference gives "2024-05|", while
    // the same text as reference gives "|2024-05". Readers and writers must both build the key
    // here.
    return textoOpcional(mes) + QLatin1Char('|') + textoOpcional(mesReferencia);
}

// Returns copies of the KPIs and the raw panel, or none when the period was not stored or is too
// old. An expired entry is left in place until a later load overwrites it or the cache is cleared.
std::optional<std::pair<OperacionesKpis, QJsonObject>>
OperacionesRepository::tryPanelCache(const std::optional<QString> &mesReferencia, const std::optional<QString> &mes) const
{
    const auto it = m_panelCache->constFind(panelCacheKey(mesReferencia, mes));
    if (it == m_panelCache->constEnd())
        return std::nullopt;
    // The comparison is strict, so an entry whose age equals the lifetime exactly is still served.
    if (appClock().nowMsSinceEpoch() - it->guardadoMs > kPanelCacheTtl.count())
        return std::nullopt;
    return std::make_pair(it->kpis, it->panelRaw);
}

// Stores the pair under the period's key with the current time, which starts its lifetime anew.
// The KPIs and the panel must come from the same period, as tryPanelCache hands them back
// together.
void OperacionesRepository::storePanelCache(const OperacionesKpis &kpis, const std::optional<QString> &mesReferencia,
                                            const std::optional<QString> &mes, const QJsonObject &panelRaw)
{
    m_panelCache->insert(panelCacheKey(mesReferencia, mes),
                         PanelCacheEntry{panelRaw, kpis, appClock().nowMsSinceEpoch()});
}

// Empties the shared cache in place. A load already under way holds the same object, so it can
// still add its entry when it finishes.
void OperacionesRepository::clearPanelCache()
{
    m_panelCache->clear();
}

// First step of the dashboard: KPIs built from the panel alone, plus the raw panel that
// combinarEstadoSunat needs later. With usarCache false the cache is not read, but the fresh
// answer still replaces what was stored.
QCoro::Task<OperacionesPanelKpis> OperacionesRepository::obtenerKpisConPanel(bool usarCache,
                                                                             std::optional<QString> mesReferencia,
                                                                             std::optional<QString> mes)
{
    if (usarCache) {
        if (auto hit = tryPanelCache(mesReferencia, mes)) {
            // The leading flag tells the caller that the data came from the cache; the path
            // through the network sets it to false.
            OperacionesPanelKpis cached{true, hit->first, hit->second};
            co_return cached;
        }
    }
    // The cache pointer, the API reference and the limit are copied out before the await. After it
    // no member is touched, so the answer can be stored even if the repository is gone by then;
    // the API object must still live.
    std::shared_ptr<PanelCache> cache = m_panelCache;
    OperacionesFacturacionApi &api = m_api;
    const std::chrono::milliseconds limite = m_timeoutPanel;
    const auto pedir = [&api, mesReferencia, mes, limite] { return api.obtenerPanelLiteRaw(mesReferencia, mes, limite); };
    QCoro::Task<QJsonObject> pidiendo = withTimeout(pedir, limite, QString());
    const QJsonObject panel = co_await std::move(pidiendo);
    // No SUNAT state is known at this point, so merge receives none and works from the panel only.
    OperacionesPanelKpis out{false, OperacionesKpis::merge(std::nullopt, panel), panel};
    cache->insert(panelCacheKey(mesReferencia, mes), PanelCacheEntry{panel, out.kpis, appClock().nowMsSinceEpoch()});
    co_return out;
}

// Second step of the dashboard: asks for the SUNAT state of the period and merges it with the
// panel already loaded. panelRaw has to belong to the same mesReferencia and mes, because the
// result is cached under them.
QCoro::Task<OperacionesKpis> OperacionesRepository::combinarEstadoSunat(std::optional<QString> mesReferencia,
                                                                        std::optional<QString> mes, QJsonObject panelRaw)
{
    std::shared_ptr<PanelCache> cache = m_panelCache;
    OperacionesFacturacionApi &api = m_api;
    const std::chrono::milliseconds limite = m_timeoutPanel;
    const auto pedir = [&api, mesReferencia, mes, limite] {
        return api.obtenerEstadoSunatPeriodo(mesReferencia, mes, limite);
    };
    QCoro::Task<std::optional<QJsonObject>> pidiendo = withTimeout(pedir, limite, QString());
    const std::optional<QJsonObject> resumen = co_await std::move(pidiendo);
    OperacionesKpis kpis = OperacionesKpis::merge(resumen, panelRaw);
    // Only an answer with SUNAT data replaces the entry, so later cache hits return the fuller
    // KPIs. With none, the caller still gets KPIs from the panel, and the stored entry keeps its
    // content and age.
    if (resumen)
        cache->insert(panelCacheKey(mesReferencia, mes), PanelCacheEntry{panelRaw, kpis, appClock().nowMsSinceEpoch()});
    co_return kpis;
}

// Finds the dates to list, in order of preference: the period stated by the KPIs, the month of the
// panel query, then that query's own from and to dates.
std::pair<QString, QString> OperacionesRepository::rangoPeriodo(const OperacionesKpis &kpis,
                                                                const std::optional<QString> &mesReferencia,
                                                                const std::optional<QString> &mes)
{
    const QString desde = textoOpcional(kpis.periodoDesde).trimmed();
    const QString hasta = textoOpcional(kpis.periodoHasta).trimmed();
    // Both ends are required; a period with only one of them is ignored as a whole, so dates from
    // two sources are never mixed.
    if (!desde.isEmpty() && !hasta.isEmpty())
        return {desde, hasta};
    QString qMes, qDesde, qHasta;
    // Going through the same query builder as the panel keeps the document lists on the period the
    // panel was asked for.
    for (const auto &[clave, valor] : OperacionesFacturacionApi::queryPanelPeriodo(mesReferencia, mes)) {
        if (clave == QLatin1String("mes"))
            qMes = valor;
        else if (clave == QLatin1String("desde"))
            qDesde = valor;
        else if (clave == QLatin1String("hasta"))
            qHasta = valor;
    }
    // A month wins over desde and hasta and is widened to its first and last day. For 2024-02,
    // adding two months to 1 January gives 1 March, and one day less gives 29 February: 2024-02-01
    // to 2024-02-29. For month 12 the addition crosses into the next year and yields day 31.
    if (!qMes.isEmpty()) {
        const QStringList partes = qMes.split(QLatin1Char('-'));
        bool okA = false, okM = false;
        const int anio = partes.size() >= 2 ? partes.at(0).toInt(&okA) : 0;
        const int m = partes.size() >= 2 ? partes.at(1).toInt(&okM) : 0;
        if (okA && okM) {
            // Day 0 of the next month: the month's last day.
            const QDate ultimo = QDate(anio, 1, 1).addMonths(m).addDays(-1);
            return {qMes + QStringLiteral("-01"),
                    qMes + QLatin1Char('-') + QStringLiteral("%1").arg(ultimo.day(), 2, 10, QLatin1Char('0'))};
        }
    }
    // Reached without a month or with one that is not two numbers joined by a dash. Either end may
    // be empty here, and the caller has to check.
    return {qDesde, qHasta};
}

// Gets the rows behind the dashboard counts, type by type and one list at a time. Each list has
// its own time limit, and its failure is noted without stopping the rest.
QCoro::Task<OperacionesDocumentosPeriodo> OperacionesRepository::cargarDocumentosPeriodoDashboard(
    OperacionesKpis kpis, std::optional<QString> mesReferencia, std::optional<QString> mes)
{
    OperacionesDocumentosPeriodo out;
    // Documents that already came with the KPIs are used as they are, with no requests and no cut
    // or failed marks.
    if (hayDocumentosPeriodo(kpis)) {
        out.filas = kpis.documentosPeriodo;
        co_return out;
    }
    const auto [desde, hasta] = rangoPeriodo(kpis, mesReferencia, mes);
    // Without both dates there is no period to ask for, so the result is empty instead of an
    // error.
    if (desde.isEmpty() || hasta.isEmpty())
        co_return out;
    OperacionesFacturacionApi &api = m_api;
    const std::chrono::milliseconds limite = m_timeoutPanel;
    for (const CargaTipoDashboard &carga : planDashboard(kpis)) {
        QList<OperacionesComprobanteFila> filas;
        try {
            if (carga.tipo) {
                const FactDocumentType tipo = *carga.tipo;
                // A small expected count becomes the page size, so 12 facturas are asked for as
                // one page of 12 as long as the maximum allows it; larger counts are split into
                // pages of that maximum.
                const int porPagina = carga.filas > 0 ? int(std::min<qint64>(carga.filas, kFilasMaxTipoDashboard))
                                                      : kFilasMaxTipoDashboard;
                const int tope = carga.filas > 0 ? int(carga.filas) : kTopeFilasOperaciones;
                PaginaOperaciones pagina = [&api, desde, hasta, porPagina, tipo, limite](int n) {
                    return api.listarDocumentosTipoPeriodo(desde, hasta, porPagina, tipo, n, limite);
                };
                const auto leer = [pagina, porPagina, tope] { return leerPaginasOperaciones(pagina, porPagina, tope); };
                QCoro::Task<OperacionesLista<QJsonObject>> leyendo = withTimeout(leer, limite, QString());
                const OperacionesLista<QJsonObject> leidas = co_await std::move(leyendo);
                // Pages arrive whole, so the last one may pass the wanted number of rows; mid
                // keeps at most tope of them.
                for (const QJsonObject &row : leidas.items.mid(0, tope))
                    filas << OperacionesComprobanteFila::fromListRow(row);
                // The list is also marked as cut when it is shorter than the KPI count: 38 rows
                // for a count of 40 means the screen does not show everything. With filas 0 only
                // the paging result decides.
                if (leidas.cortada || (carga.filas > 0 && filas.size() < carga.filas))
                    out.cortados << carga.clave;
            } else {
                // The guide list has no page key: one ask for the count.
                const QString codigo = carga.codigoGuia;
                // Guide entries come from planDashboard with a count of at least 1, so the 0 that
                // stands for an open list never arrives here as a limit.
                const int limit = int(carga.filas);
                GuiasFacturacionApi &guias = m_guias;
                const auto pedir = [&guias, desde, hasta, codigo, limit, limite] {
                    return guias.listarGuias(desde, hasta, codigo, limit, std::nullopt, limite);
                };
                QCoro::Task<QList<QJsonObject>> pidiendo = withTimeout(pedir, limite, QString());
                const QList<QJsonObject> rows = co_await std::move(pidiendo);
                for (const QJsonObject &row : rows)
                    filas << OperacionesComprobanteFila::fromGuiaRow(row);
                if (filas.size() < carga.filas)
                    out.cortados << carga.clave;
            }
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            // The key is recorded and the loop goes on. A time limit that expires on one list
            // therefore does not cost the user the others.
            out.fallidos << carga.clave;
        }
        // Runs after a failure too, so a planned type has its key even with no rows. An empty list
        // alone does not mean there were no documents: fallidos has to be looked at as well.
        out.filas.insert(carga.clave, filas);
        // Let the screen breathe between two lists.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return out;
}

// ---- voiding communications (RA) ----

QCoro::Task<OperacionesLista<OperacionBaja>> OperacionesRepository::listarBajas(QString mes)
{
    // api is a reference to the API object, and capturing it by reference binds to that object,
    // not to this local name. The callback therefore stays valid after this method returns its
    // task, provided the API outlives the reading.
    OperacionesFacturacionApi &api = m_api;
    PaginaOperaciones pagina = [&api, mes](int n) { return api.listarBajas(mes, n); };
    const auto leerFila = [](const QJsonObject &row) { return OperacionBaja::fromJson(row); };
    return listaDelMesOperaciones<OperacionBaja>(std::move(pagina), m_timeout, m_topeFilas, leerFila);
}

// Awaits the record and converts it, so callers get an OperacionBaja instead of the raw JSON that
// enviarBaja and crearBaja return.
QCoro::Task<OperacionBaja> OperacionesRepository::obtenerBaja(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    const auto pedir = [&api, id] { return api.obtenerBaja(id); };
    QCoro::Task<QJsonObject> pidiendo = withTimeout(pedir, m_timeout, QString());
    const QJsonObject map = co_await std::move(pidiendo);
    co_return OperacionBaja::fromJson(map);
}

// Same path as obtenerBaja but through the status request; the answer is read with the same
// fromJson, so both calls give interchangeable records.
QCoro::Task<OperacionBaja> OperacionesRepository::obtenerEstadoBaja(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    const auto pedir = [&api, id] { return api.obtenerEstadoBaja(id); };
    QCoro::Task<QJsonObject> pidiendo = withTimeout(pedir, m_timeout, QString());
    const QJsonObject map = co_await std::move(pidiendo);
    co_return OperacionBaja::fromJson(map);
}

// Returns the task without awaiting it and without a retry. An expired limit tells only that no
// answer came in time, not that the service did nothing, so the state should be read again before
// sending a second time.
QCoro::Task<QJsonObject> OperacionesRepository::enviarBaja(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, id] { return api.enviarBaja(id); }, m_timeout, QString());
}

// The details and the date are copied into the callback, because this method returns before the
// request has finished.
QCoro::Task<QJsonObject> OperacionesRepository::crearBaja(QList<BajaDetalle> detalles, QString fechaGeneracion)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, detalles, fechaGeneracion] { return api.crearBaja(detalles, fechaGeneracion); },
                       m_timeout, QString());
}

// ---- daily summaries (RC) ----

QCoro::Task<OperacionesLista<OperacionResumen>> OperacionesRepository::listarResumenes(QString mes)
{
    // Follows the same paging as listarBajas, but the rows are read with fromListRow; the detail
    // of a single summary comes from obtenerEstadoResumen as another type.
    OperacionesFacturacionApi &api = m_api;
    PaginaOperaciones pagina = [&api, mes](int n) { return api.listarResumenes(mes, n); };
    const auto leerFila = [](const QJsonObject &row) { return OperacionResumen::fromListRow(row); };
    return listaDelMesOperaciones<OperacionResumen>(std::move(pagina), m_timeout, m_topeFilas, leerFila);
}

QCoro::Task<ResumenRcDetalle> OperacionesRepository::obtenerEstadoResumen(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    const auto pedir = [&api, id] { return api.obtenerEstadoResumen(id); };
    QCoro::Task<QJsonObject> pidiendo = withTimeout(pedir, m_timeout, QString());
    const QJsonObject map = co_await std::move(pidiendo);
    co_return ResumenRcDetalle::fromJson(map);
}

QCoro::Task<QJsonObject> OperacionesRepository::enviarResumen(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, id] { return api.enviarResumenDiario(id); }, m_timeout, QString());
}

// enviarAutomatico is only passed on to the service; no separate call to enviarResumen is made
// here.
QCoro::Task<QJsonObject> OperacionesRepository::crearResumen(QString fechaResumen, bool enviarAutomatico)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, fechaResumen, enviarAutomatico] { return api.crearResumenDiario(fechaResumen, enviarAutomatico); },
                       m_timeout, QString());
}

// Voids boletas through a summary, not through crearBaja. The list is passed on unchecked, even
// when empty, and the raw answer goes back to the caller.
QCoro::Task<QJsonObject> OperacionesRepository::crearResumenAnulacionBoletas(QList<ResumenAnulacionBoleta> boletas,
                                                                             QString fechaResumen)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, boletas, fechaResumen] { return api.crearResumenAnulacionBoletas(boletas, fechaResumen); },
                       m_timeout, QString());
}

QCoro::Task<OperacionesLista<SunatDocumento>> OperacionesRepository::listarBoletasPendientesRc()
{
    // Both ends of the window come from this single reading of the date, so it cannot shift if
    // midnight passes in between. For 2024-03-05 the range runs from 2024-02-27 to 2024-03-05.
    const QDate hoy = fechaHoyLima();
    DocumentoFiltros filtros;
    filtros.tipoDocumento = FactDocumentType::boleta;
    filtros.sunatStatus = QStringLiteral("pendiente");
    filtros.fechaDesde = hoy.addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    filtros.fechaHasta = hoy.toString(QStringLiteral("yyyy-MM-dd"));
    filtros.porPagina = kPorPaginaComprobantesBajas;
    ComprobantesFacturacionApi *api = &m_comprobantes;
    // The row ceiling is copied into the closure and the API taken by pointer, so the reading
    // itself does not go through the repository.
    const auto leer = [api, filtros, tope = m_topeFilas] { return leerBoletasPendientesRc(api, filtros, tope); };
    QCoro::Task<OperacionesLista<SunatDocumento>> leyendo = withTimeout(leer, m_timeout, QString());
    OperacionesLista<SunatDocumento> out = co_await std::move(leyendo);
    co_return out;
}

// Same reading as listarBoletasPendientesRc, narrowed to one day by giving both ends the same
// date. dia must be valid, since an invalid QDate formats as an empty text.
QCoro::Task<OperacionesLista<SunatDocumento>> OperacionesRepository::listarBoletasPendientesDia(QDate dia)
{
    DocumentoFiltros filtros;
    filtros.tipoDocumento = FactDocumentType::boleta;
    filtros.sunatStatus = QStringLiteral("pendiente");
    filtros.fechaDesde = dia.toString(QStringLiteral("yyyy-MM-dd"));
    filtros.fechaHasta = filtros.fechaDesde;
    filtros.porPagina = kPorPaginaBoletasDia;
    ComprobantesFacturacionApi *api = &m_comprobantes;
    const auto leer = [api, filtros, tope = m_topeFilas] { return leerBoletasPendientesRc(api, filtros, tope); };
    QCoro::Task<OperacionesLista<SunatDocumento>> leyendo = withTimeout(leer, m_timeout, QString());
    OperacionesLista<SunatDocumento> out = co_await std::move(leyendo);
    co_return out;
}

// ---- voids tab ----

QCoro::Task<OperacionesComprobantesPeriodo> OperacionesRepository::listarComprobantesBajasPeriodo(QString mes)
{
    OperacionesComprobantesPeriodo out;
    const std::optional<RangoFechasMes> rango = rangoFechasMesApi(mes);
    // A month that cannot be turned into a range gives an empty result with no failed types and no
    // request, which looks the same as a month without documents.
    if (!rango)
        co_return out;
    OperacionesFacturacionApi &api = m_api;
    const QString desde = rango->desde;
    const QString hasta = rango->hasta;
    // This order also settles the order of documents issued on the same date in the merged list.
    const QList<FactDocumentType> tipos{FactDocumentType::factura, FactDocumentType::boleta,
                                        FactDocumentType::notaCredito, FactDocumentType::notaDebito};
    OperacionesFacturacionApi *apiPtr = &api;
    const int tope = m_topeFilas;
    const auto leerTodos = [apiPtr, desde, hasta, tipos, tope] {
        return leerComprobantesBajas(apiPtr, desde, hasta, tipos, tope);
    };
    // The same limit applies to each page request and to the four readings as a whole. A single
    // failed type ends up in tiposFallidos, while an error raised by this outer wait goes to the
    // caller and no partial list is returned.
    QCoro::Task<OperacionesComprobantesPeriodo> leyendo = withTimeout(leerTodos, kTimeoutComprobantesBajas, QString());
    out = co_await std::move(leyendo);
    co_return out;
}
