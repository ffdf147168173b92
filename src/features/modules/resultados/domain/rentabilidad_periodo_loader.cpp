/*
 * Builds the profitability snapshot of each month from remote sources and keeps the good ones in a
 * cache shared by loaders. A request goes from the cache to a running load with the same key and
 * then to a new load, which reads the shared data first and the months after, all at once. Within
 * a month, the per-unit summary is combined with either the fiscal context (a month asked by name)
 * or two expense listings (the months of an all-months load). A failed source is named in the
 * snapshot rather than failing the load. After waiting, the cache's lifetime is checked before the
 * cache is touched.
 */
#include "features/modules/resultados/domain/rentabilidad_periodo_loader.h"

#include "core/api/paged_list.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"
#include "features/modules/resultados/domain/rentabilidad_atribucion_servicio.h"
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/servicios/repositories/servicios_repository.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>

namespace {

// Amounts up to 0.005 count as zero when choosing between sources.
const Decimal kUmbral = Decimal::fromUnits(50); // 0.005

// How the snapshot names a source that did not load.
const QString kFuenteResumen = QStringLiteral("resumen por ejecutora");
const QString kFuenteContexto = QStringLiteral("contexto fiscal del mes");
const QString kFuenteEventuales = QStringLiteral("gastos eventuales");
const QString kFuenteAdministrativos = QStringLiteral("gastos administrativos");
const QString kFuenteEmpresa = QStringLiteral("datos de la empresa");
const QString kFuenteCatalogo = QStringLiteral("catálogo de económicos");

// Zero-padded, so 5 March 2024 gives "2024-03-05". Serves both the listing requests and the dates
// written into rows.
QString yyyyMmDd(const QDate &fecha)
{
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.year(), 4, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.day(), 2, 10, QLatin1Char('0'));
}

// JSON numbers are doubles, so ids stay exact up to 2^53. A missing id is written as an explicit
// null, which the readers of the rows treat as no id.
QJsonValue idONulo(const std::optional<qint64> &id)
{
    return id ? QJsonValue(double(*id)) : QJsonValue(QJsonValue::Null);
}

QJsonValue fechaONula(const std::optional<QDate> &fecha)
{
    return fecha && fecha->isValid() ? QJsonValue(yyyyMmDd(*fecha)) : QJsonValue(QJsonValue::Null);
}

// A text of blanks counts as missing.
QString textoONulo(const std::optional<QString> &texto, const QString &siVacio)
{
    const QString t = texto.value_or(QString()).trimmed();
    return t.isEmpty() ? siVacio : t;
}

void anotarFaltante(QStringList &faltantes, const QString &fuente)
{
    if (!faltantes.contains(fuente))
        faltantes.append(fuente);
}

// Runs a source whose failure leaves its empty value; the login ending is not a failure.
template<typename T>
QCoro::Task<std::optional<T>> intentar(QCoro::Task<T> pedido)
{
    try {
        T valor = co_await std::move(pedido);
        co_return std::optional<T>(std::move(valor));
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The catalogue of the login, every page read by the register list.
QCoro::Task<CatalogoEconomicos> leerCatalogo(EconomicosRepository &economicos)
{
    QCoro::Task<QList<Economico>> lista = economicos.list();
    const QList<Economico> items = co_await std::move(lista);
    CatalogoEconomicos out;
    for (const Economico &e : items)
        out.insert(e.idEconomico, e);
    co_return out;
}

using PaginaListado = std::function<QCoro::Task<ServiciosMapPage>(int)>;

// Every page of an expense listing (100 rows a page) through the shared
// reader: the next page while the last came full, a page of rows already
// read ends it, a listing past `techo` rows fails (and is named, never cut).
QCoro::Task<QList<QJsonObject>> leerListado(PaginaListado pagina, qsizetype techo, QString nombre, QString fallo)
{
    PagedListPlan<QJsonObject> plan;
    plan.pageSize = RentabilidadPeriodoLoader::kFilasPorPagina;
    plan.ceiling = techo;
    plan.logName = nombre;
    // One page after the other: the next only once the last came full.
    plan.inFlight = 1;
    plan.failureText = fallo;
    // The row's id lets the reader recognise rows it has already read.
    plan.key = [](const QJsonObject &fila) { return resumen_ejecutora::entero(fila.value(QLatin1String("id_gasto"))); };
    const std::function<QCoro::Task<ListPage<QJsonObject>>(int)> leer =
        [pagina](int numero) -> QCoro::Task<ListPage<QJsonObject>> {
        QCoro::Task<ServiciosMapPage> pedido = pagina(numero);
        const ServiciosMapPage p = co_await std::move(pedido);
        // The page's `total` defaults to its own length: the listing ends by page size only.
        ListPage<QJsonObject> out;
        // An item that is not an object is counted as unreadable instead of vanishing unnoticed.
        for (const QJsonValue &item : p.items) {
            if (item.isObject())
                out.items.append(item.toObject());
            else
                ++out.unreadable;
        }
        co_return out;
    };
    QCoro::Task<ListPage<QJsonObject>> lectura = readEveryPage<QJsonObject>(leer, plan);
    ListPage<QJsonObject> todo = co_await std::move(lectura);
    co_return std::move(todo.items);
}

// Null when the catalogue lacks the concept. The pointer goes into the catalogue itself, so it is
// valid only while the catalogue lives unchanged.
const Economico *conceptoDeFila(const QJsonObject &fila, const CatalogoEconomicos &catalogo)
{
    const qint64 id = resumen_ejecutora::entero(fila.value(QLatin1String("id_economico")));
    const auto it = catalogo.constFind(id);
    return it == catalogo.constEnd() ? nullptr : &*it;
}

// A listing row with its amount read; none when the amount is not above 0.
std::optional<QJsonObject> filaConMonto(QJsonObject fila)
{
    const Decimal monto = montoListado(fila.value(QLatin1String("monto")));
    if (monto <= Decimal())
        return std::nullopt;
    // The totals count JSON numbers only, so an amount listed as "1,250.50" is rewritten as
    // 1250.5. The service is set to null so that the exclusion rule does not take the row as
    // charged to one.
    fila.insert(QLatin1String("monto"), monto.toDouble());
    fila.insert(QLatin1String("id_servicio"), QJsonValue::Null);
    return fila;
}

// Both labels come from the catalogue and overwrite what the row had. The row's `economico_ambito`
// is left alone; when missing, the classification reads it as operating.
QList<QJsonObject> filasEventuales(const QList<QJsonObject> &items, const CatalogoEconomicos &catalogo)
{
    QList<QJsonObject> out;
    for (const QJsonObject &item : items) {
        std::optional<QJsonObject> fila = filaConMonto(item);
        if (!fila)
            continue;
        fila->insert(QLatin1String("tipo_gasto"), QStringLiteral("eventual"));
        const Economico *e = conceptoDeFila(*fila, catalogo);
        fila->insert(QLatin1String("economico_generica"),
                     textoONulo(e ? e->generica : std::nullopt, QStringLiteral("Sin genérica")));
        fila->insert(QLatin1String("economico_especifica"),
                     textoONulo(e ? e->especifica : std::nullopt, QStringLiteral("Sin específica")));
        out.append(*fila);
    }
    return out;
}

// A value of another JSON type gives none instead of being converted.
std::optional<QString> textoDe(const QJsonObject &fila, const char *clave)
{
    const QJsonValue v = fila.value(QLatin1String(clave));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Unlike the eventual rows, these keep their own labels when not blank; the catalogue comes second
// and the "Sin ..." text last.
QList<QJsonObject> filasAdministrativas(const QList<QJsonObject> &items, const CatalogoEconomicos &catalogo)
{
    QList<QJsonObject> out;
    for (const QJsonObject &item : items) {
        std::optional<QJsonObject> fila = filaConMonto(item);
        if (!fila)
            continue;
        fila->insert(QLatin1String("tipo_gasto"), QStringLiteral("recurrente"));
        const Economico *e = conceptoDeFila(*fila, catalogo);
        const QString generica =
            textoONulo(textoDe(*fila, "economico_generica"), textoONulo(e ? e->generica : std::nullopt, {}));
        const QString especifica =
            textoONulo(textoDe(*fila, "economico_especifica"), textoONulo(e ? e->especifica : std::nullopt, {}));
        fila->insert(QLatin1String("economico_generica"), generica.isEmpty() ? QStringLiteral("Sin genérica") : generica);
        fila->insert(QLatin1String("economico_especifica"),
                     especifica.isEmpty() ? QStringLiteral("Sin específica") : especifica);
        const std::optional<QString> ambito = textoDe(*fila, "economico_ambito");
        // Set before the exclusion test below: a recurring row without a scope would otherwise
        // read as operating and be dropped.
        fila->insert(QLatin1String("economico_ambito"), ambito ? ambito->toLower() : QStringLiteral("administrativo"));
        if (!debeExcluirDeEgresosEventualesRentabilidad(*fila))
            out.append(*fila);
    }
    return out;
}

// The month's payables expenses as rows: eventual ones, and recurring ones
// charged to no service that the exclusion rule keeps.
QList<QJsonObject> eventualesDesdeGastosMes(const QList<GastoPendiente> &gastos)
{
    QList<QJsonObject> out;
    for (const GastoPendiente &g : gastos) {
        // The total wins when it is above 0.005, otherwise what was paid counts: total 0 and paid
        // 80 give 80. With neither, the expense is skipped.
        const Decimal monto = g.montoTotal > kUmbral ? g.montoTotal : g.pagado;
        if (monto <= kUmbral)
            continue;
        const QString tipo = g.tipoGasto.trimmed().toLower();
        QJsonObject fila{{QStringLiteral("id_gasto"), double(g.idGasto)},
                         {QStringLiteral("monto"), monto.toDouble()},
                         {QStringLiteral("tipo_gasto"), tipo},
                         {QStringLiteral("id_servicio"), idONulo(g.idServicio)},
                         {QStringLiteral("id_ejecutora"), idONulo(g.idEjecutora)},
                         {QStringLiteral("fecha_gasto"), fechaONula(g.fechaGasto)},
                         {QStringLiteral("economico_ambito"), g.economicoAmbito},
                         {QStringLiteral("economico_generica"), textoONulo(g.economicoGenerica, QStringLiteral("Sin genérica"))},
                         {QStringLiteral("economico_especifica"),
                          textoONulo(g.economicoEspecifica, QStringLiteral("Sin específica"))}};
        // A type other than these two adds no row. A recurring expense charged to a service is
        // left out here because it belongs to that service's cost, not to the period's eventual
        // expenses.
        if (tipo == QLatin1String("eventual"))
            out.append(fila);
        else if (tipo == QLatin1String("recurrente") && (!g.idServicio || *g.idServicio < 1)
                 && !debeExcluirDeEgresosEventualesRentabilidad(fila))
            out.append(fila);
    }
    return out;
}

// What the months of one load have in common. cargarInterno fills it before starting the months,
// which then share it read-only.
struct DatosCarga
{
    CatalogoEconomicos catalogo;
    // Stays 0 when the company data could not be read.
    double tasa = 0;
    std::optional<QString> regimen;
    std::optional<double> coeficiente;
    // None means the whole organisation; an empty set means no unit at all.
    std::optional<QSet<qint64>> unidades;
    bool force = false;
    // Shared sources that failed. Each month starts its own list with a copy of these.
    QStringList faltantes;
};

// Rows of both listings, with the names of those that failed.
struct DetalleListados
{
    QList<QJsonObject> filas;
    QStringList faltantes;
};

// Both listings are started before either is awaited, so they run side by side. Each has its own
// failure handling: if one fails, the other's rows are still returned and the failed one is named.
QCoro::Task<DetalleListados> cargarEventualesDetalle(RentabilidadPeriodoFuentes f, CatalogoEconomicos catalogo,
                                                     QDate desde, QDate hasta)
{
    const QString d = yyyyMmDd(desde);
    const QString h = yyyyMmDd(hasta);
    GastosEventualesApi &eventuales = f.eventuales;
    ServiciosApi &servicios = f.servicios.api();
    const PaginaListado paginaEventuales = [&eventuales, d, h](int n) {
        return eventuales.listGastosEventuales(d, h, n);
    };
    const PaginaListado paginaAdmin = [&servicios, d, h](int n) { return servicios.listGastosRecurrentesAdmin(d, h, n); };
    // The row ceiling is raised to at least 1, even if the API reports none.
    QCoro::Task<std::optional<QList<QJsonObject>>> pedidoEventuales =
        intentar(leerListado(paginaEventuales, std::max<qsizetype>(eventuales.maxRows(), 1),
                             QStringLiteral("/servicios/gastos-eventuales"), QStringLiteral("Listar gastos eventuales")));
    QCoro::Task<std::optional<QList<QJsonObject>>> pedidoAdmin = intentar(
        leerListado(paginaAdmin, qsizetype(RentabilidadPeriodoLoader::kPaginasListado) * RentabilidadPeriodoLoader::kFilasPorPagina,
                    QStringLiteral("/servicios/gastos-recurrentes-admin"),
                    QStringLiteral("Listar gastos recurrentes administrativos")));
    const std::optional<QList<QJsonObject>> ev = co_await std::move(pedidoEventuales);
    const std::optional<QList<QJsonObject>> adm = co_await std::move(pedidoAdmin);
    DetalleListados out;
    if (ev)
        out.filas += filasEventuales(*ev, catalogo);
    else
        out.faltantes.append(kFuenteEventuales);
    if (adm)
        out.filas += filasAdministrativas(*adm, catalogo);
    else
        out.faltantes.append(kFuenteAdministrativos);
    co_return out;
}

qint64 idDeFila(const QJsonObject &fila)
{
    return resumen_ejecutora::entero(fila.value(QLatin1String("id_gasto")));
}

// An expense counts as tax or charge by its own data or by its catalogue concept; either is
// enough.
bool esImpuestoOCarga(const GastoPendiente &g, const CatalogoEconomicos &catalogo)
{
    return gastoEnImpuestosYCargas(g) || economicoEnImpuestosYCargas(economicoDeGasto(g, catalogo));
}

// Builds one month. With `mesPedido` the expenses, compensations and tax figures come from the
// fiscal context; otherwise just the expense rows are read, through the listings, and the context
// stays empty. Its fields are then read as usual with their defaults. The per-unit summary is
// asked for in both cases.
QCoro::Task<RentabilidadPeriodoSnapshot> cargarPeriodo(RentabilidadPeriodoFuentes f, bool mesPedido,
                                                       std::shared_ptr<const DatosCarga> datos, QString periodo,
                                                       QList<Servicio> servicios)
{
    const auto fecha = fechaDesdePeriodo(periodo);
    // A period that cannot be read gives the empty snapshot without any request.
    if (!fecha)
        co_return RentabilidadPeriodoSnapshot::vacio(periodo);
    // Taken before the first wait, so that it can tell afterwards whether the cache's lifetime
    // ended meanwhile.
    const AliveGuard alive(f.cache.lifetime());
    const int anio = fecha->year();
    const int mes = fecha->month();
    const int viajes = contarViajesEnMes(servicios, periodo);
    const QDate primero(anio, mes, 1);
    // The first of the next month minus one day handles any month length: 2024-02-01 goes to
    // 2024-03-01 and back to 2024-02-29.
    const QDate ultimo = primero.addMonths(1).addDays(-1);
    const std::optional<QSet<qint64>> &U = datos->unidades;
    QStringList faltantes = datos->faltantes;

    // The three sources at once.
    std::optional<QCoro::Task<DetalleListados>> pedidoDetalle;
    if (!mesPedido)
        pedidoDetalle.emplace(cargarEventualesDetalle(f, datos->catalogo, primero, ultimo));
    std::optional<QCoro::Task<std::optional<EgresosPeriodoContext>>> pedidoContexto;
    if (mesPedido) {
        EgresosPeriodoCargaOpciones opciones;
        opciones.forceRefresh = datos->force;
        pedidoContexto.emplace(intentar(EgresosPeriodoContext::cargar(f.egresos, f.contabilidad, datos->catalogo, true,
                                                                      f.pagos, periodo, f.personal, f.planillas,
                                                                      servicios, opciones)));
    }
    std::optional<QList<qint64>> listaUnidades;
    // A set has no fixed order; sorting makes the same scope always send the same request.
    if (U) {
        listaUnidades = QList<qint64>(U->cbegin(), U->cend());
        std::sort(listaUnidades->begin(), listaUnidades->end());
    }
    QCoro::Task<std::optional<ResumenEjecutorasResponse>> pedidoResumen =
        intentar(f.resultados.getResumenEjecutoras(listaUnidades, periodo));

    DetalleListados detalle;
    if (pedidoDetalle) {
        detalle = co_await std::move(*pedidoDetalle);
        faltantes += detalle.faltantes;
    }
    // Left with just its period when the context was not asked for or failed, so the steps below
    // need no separate case.
    EgresosPeriodoContext ctx;
    ctx.periodo = periodo;
    if (pedidoContexto) {
        std::optional<EgresosPeriodoContext> leido = co_await std::move(*pedidoContexto);
        if (leido) {
            // A context can arrive with some of its own sources failed; those are named one by
            // one, while a context that failed entirely is named once.
            ctx = std::move(*leido);
            for (FuenteEgresosPeriodo fuente : ctx.fuentesFallidas)
                anotarFaltante(faltantes, nombreFuenteEgresosPeriodo(fuente));
        } else {
            anotarFaltante(faltantes, kFuenteContexto);
        }
    }
    std::optional<ResumenEjecutorasResponse> leidoResumen = co_await std::move(pedidoResumen);
    // The last wait is over: from here to the end the method runs without suspending, so one check
    // is enough.
    if (!alive)
        throw CancelledException();
    if (!leidoResumen)
        anotarFaltante(faltantes, kFuenteResumen);
    // A failed summary becomes one without units, which leaves `alineado` empty further down and
    // makes the context's figures take over.
    const ResumenEjecutorasResponse resumen = leidoResumen.value_or(ResumenEjecutorasResponse());

    const QList<QJsonObject> filas = mesPedido ? eventualesDesdeGastosMes(ctx.gastos) : detalle.filas;

    // Taxes and charges have figures of their own in the snapshot, so their expenses are kept out
    // of the eventual rows to avoid counting them twice. The set is empty when no context was
    // loaded.
    QSet<qint64> impuestos;
    for (const GastoPendiente &g : ctx.gastos) {
        if (esImpuestoOCarga(g, datos->catalogo))
            impuestos.insert(g.idGasto);
    }

    QList<QJsonObject> periodoFilas;
    QSet<qint64> vistos;
    for (const QJsonObject &fila : filtrarEventualesPorAlcanceEjecutoras(filas, U)) {
        // The scope filter lets administrative rows without a unit through, but they stop here.
        // Administration enters below as one row with the share taken from the per-unit summary.
        const QJsonValue unidad = fila.value(QLatin1String("id_ejecutora"));
        if (unidad.isUndefined() || unidad.isNull())
            continue;
        const qint64 id = idDeFila(fila);
        if (impuestos.contains(id))
            continue;
        periodoFilas.append(fila);
        // Id 0 stands for no id: remembering it would make unrelated rows look like duplicates.
        if (id != 0)
            vistos.insert(id);
    }

    // For the whole organisation, payroll expenses settled through payments are added as well.
    // They must not be taxes or charges, must have a total or paid amount above 0.005, and must
    // not be among the rows already taken. Noting each id also stops a repeated expense.
    if (!U) {
        for (const GastoPendiente &g : ctx.gastos) {
            if (!gastoEsPlanillaViaPagos(g, datos->catalogo) || impuestos.contains(g.idGasto)
                || (g.montoTotal <= kUmbral && g.pagado <= kUmbral) || vistos.contains(g.idGasto))
                continue;
            vistos.insert(g.idGasto);
            // A blank scope becomes administrative here, where the classification would not
            // recognise it as such.
            const QString ambito = g.economicoAmbito.trimmed();
            periodoFilas.append(QJsonObject{
                {QStringLiteral("tipo_gasto"), g.tipoGasto},
                {QStringLiteral("economico_ambito"), ambito.isEmpty() ? QStringLiteral("administrativo") : g.economicoAmbito},
                {QStringLiteral("economico_generica"), g.economicoGenerica.value_or(QStringLiteral("Gastos laborales"))},
                {QStringLiteral("economico_especifica"), g.economicoEspecifica.value_or(QString())},
                {QStringLiteral("monto"), (g.montoTotal > Decimal() ? g.montoTotal : g.pagado).toDouble()},
                {QStringLiteral("id_gasto"), double(g.idGasto)},
                {QStringLiteral("id_servicio"), idONulo(g.idServicio)},
                {QStringLiteral("id_ejecutora"), idONulo(g.idEjecutora)},
                {QStringLiteral("fecha_gasto"), fechaONula(g.fechaGasto)},
                {QStringLiteral("origen_planilla_pagos"), true}});
        }
    }

    // Sums over the units of the summary. They give the month's sales and cost, and the freight
    // share that later scales the tax summary.
    Decimal adminProrrateado;
    Decimal ventas;
    Decimal costo;
    double participacion = 0;
    QSet<qint64> unidadesResumen;
    RentabilidadPeriodoSnapshot s;
    for (const EjecutoraResumenAnalitico &e : resumen.ejecutoras) {
        adminProrrateado += e.administrativoProrrateado;
        ventas += e.fleteTotal;
        costo += e.costoOperativo;
        participacion += e.participacionFlete;
        unidadesResumen.insert(e.idEjecutora);
        // Kept by service id so that a single service can later be given its own share. The income
        // tax shares also serve as the second choice for the month's tax.
        for (const ServicioResumenEjecutora &sr : e.servicios) {
            s.adminProrrateadoPorServicio.insert(sr.idServicio, sr.administrativoProrrateado);
            s.rentaPorServicio.insert(sr.idServicio, sr.rentaPagoCuenta);
        }
    }
    // The units' shares become one row: 120 and 80 give a row of 200. Being recurring,
    // administrative and without a service, it passes the exclusion rule and lands in the
    // administrative total.
    if (adminProrrateado > Decimal()) {
        periodoFilas.append(QJsonObject{{QStringLiteral("tipo_gasto"), QStringLiteral("recurrente")},
                                        {QStringLiteral("economico_ambito"), QStringLiteral("administrativo")},
                                        {QStringLiteral("economico_generica"), QStringLiteral("Administración prorrateada")},
                                        {QStringLiteral("economico_especifica"), QStringLiteral("Participación en flete")},
                                        {QStringLiteral("monto"), adminProrrateado.toDouble()},
                                        {QStringLiteral("id_servicio"), QJsonValue::Null},
                                        {QStringLiteral("id_ejecutora"), QJsonValue::Null},
                                        {QStringLiteral("origen_prorrateo"), QStringLiteral("flete_total")},
                                        {QStringLiteral("pool_administrativo"), resumen.poolAdministrativo.toDouble()}});
    }
    // Must come after the last row is appended, so that the payroll rows and the administration
    // row are counted.
    const TotalesEventualesRentabilidad totales = totalesEventualesRentabilidad(periodoFilas);

    // The given services may span several months, so those of this month are picked out here. One
    // without a date belongs to no month.
    QList<Servicio> serviciosMes;
    QSet<qint64> idsMes;
    for (const Servicio &sv : servicios) {
        if (sv.fechaServicio && sv.fechaServicio->year() == anio && sv.fechaServicio->month() == mes) {
            serviciosMes.append(sv);
            idsMes.insert(sv.idServicio);
        }
    }

    // Exists only when the summary brought units. Where present, its figures are preferred to the
    // context's, which is asked for without any unit scope.
    std::optional<FiscalAlcanceEjecutora> alineado;
    if (!resumen.ejecutoras.isEmpty()) {
        AlineacionAnaliticoOpciones opciones;
        opciones.coeficienteRenta = datos->coeficiente;
        opciones.regimen = datos->regimen;
        opciones.tasaRenta = datos->tasa;
        // For the whole organisation the scope is the set of units found in the summary.
        alineado = alinearEgresosConAnalitico(resumen, ctx.compensaciones, {}, U ? *U : unidadesResumen, idsMes,
                                              periodo, opciones);
    }

    // The compensations come with the context, so a month not asked by name gets no labour per
    // service.
    if (mesPedido)
        s.laborPorServicio = laborAtribuidoPorServicio(alineado ? alineado->compensaciones : ctx.compensaciones);

    // The aligned amount wins when it is above 0.005. Failing that, the organisation takes the
    // context's amount, while a chosen set of units keeps its own small amount or 0, since the
    // context was not limited to those units.
    if (alineado && alineado->cargasLaborales > kUmbral)
        s.cargasLaborales = alineado->cargasLaborales;
    else if (!U)
        s.cargasLaborales = ctx.cargasLaborales;
    else
        s.cargasLaborales = alineado ? alineado->cargasLaborales : Decimal();

    Decimal sumaRentaServicios;
    for (const Decimal &r : std::as_const(s.rentaPorServicio))
        sumaRentaServicios += r;
    // Absolute values are compared because the tax can be negative. The aligned tax comes first,
    // then the sum over services: aligned 0 with services of 12 and 8 gives 20. If both are
    // negligible, the aligned figure is used, or the context's when there is none.
    if (alineado && alineado->rentaMes.abs() > kUmbral)
        s.rentaMes = alineado->rentaMes;
    else if (sumaRentaServicios.abs() > kUmbral)
        s.rentaMes = sumaRentaServicios;
    else
        s.rentaMes = alineado ? alineado->rentaMes : ctx.rentaMes;
    // The context's payment on account is not split by unit, so a scoped month uses its own income
    // tax in its place.
    s.pagoCuentaMes = U ? s.rentaMes : ctx.pagoCuentaMes;
    s.adelantoMes = s.pagoCuentaMes;
    s.ventasPeriodo = ventas;
    s.costoOperativoPeriodo = costo;
    // The scope's share of the whole, used to scale the organisation's tax summary. Units with 0.3
    // and 0.25 give 0.55, and a sum that rounds above 1 is held at 1.
    const double factor = U ? std::clamp(participacion, 0.0, 1.0) : 1.0;

    // Reads the three VAT figures from the adjusted summary, so that they agree with the summary
    // stored in the snapshot.
    const auto leerIgv = [&s](const QJsonObject &alineadoFv) {
        const QJsonObject igv = renta::mapa(alineadoFv, "resumen_igv");
        s.igvCredito = montoSinComas(igv, "igv_credito");
        s.comprasGravadas = montoSinComas(igv, "compras_gravadas");
        s.igvPorPagar = igvEgresoDesdeResumen(igv);
    };
    // Three cases for the tax summary. The context's is preferred and scaled to the scope; with
    // neither summary nor alignment, the context's values are copied as they are; otherwise the
    // aligned summary is used without passing the factor, since it was built for the chosen units.
    if (!ctx.resumenFv621.isEmpty()) {
        s.resumenFv621 = alinearFv621IgvConModuloImpuestos(ctx.resumenFv621, factor);
        leerIgv(s.resumenFv621);
        s.gruposImpuestos = buildImpuestosGrupos(s.resumenFv621, periodo);
    } else if (!alineado) {
        s.resumenFv621 = ctx.resumenFv621;
        s.gruposImpuestos = ctx.gruposImpuestos;
        s.igvPorPagar = ctx.igvPorPagar;
    } else {
        s.resumenFv621 = alinearFv621IgvConModuloImpuestos(alineado->resumenFv621);
        leerIgv(s.resumenFv621);
        s.gruposImpuestos = alineado->gruposImpuestos;
    }
    s.laborDesglose = alineado ? alineado->laborDesglose : ctx.laborDesglose;
    s.gruposLabor = alineado ? alineado->gruposLabor : ctx.gruposLabor;
    s.rentaEjercicio = alineado ? alineado->rentaEjercicio : ctx.rentaEjercicio;
    // Must follow the block above, which settles the VAT. A negative VAT payable is shared out as
    // 0, while the credit is shared as it stands.
    s.igvPorPagarPorServicio = repartirMontoPorFleteServicios(serviciosMes, std::max(Decimal(), s.igvPorPagar));
    s.igvCreditoPorServicio = repartirMontoPorFleteServicios(serviciosMes, s.igvCredito);
    // Year-to-date figures belong to the whole organisation, so a scoped snapshot does not receive
    // them.
    if (!U) {
        s.impuestoAnualYtd = ctx.impuestoAnualYtd;
        s.adelantosAcumuladosYtd = ctx.adelantosAcumuladosYtd;
        s.saldoRegularizar = ctx.saldoRegularizar;
    }
    // A month asked by name whose context brought no expenses is not kept, so the next request
    // reads it again.
    s.esCacheable = !(mesPedido && ctx.gastos.isEmpty());
    s.periodo = periodo;
    // Kept at 1 or more even when the month has no trips.
    s.viajesEnMes = viajes > 0 ? viajes : 1;
    s.tasaRenta = datos->tasa;
    s.regimenTributario = datos->regimen;
    s.coeficienteRenta = datos->coeficiente;
    s.egresosEventuales = periodoFilas;
    s.eventualesAdministrativos = totales.administrativos;
    s.eventualesOperativos = totales.operativos;
    s.fuentesFaltantes = faltantes;
    s.gastosPosiblementeCortados = ctx.gastosPosiblementeCortados;
    co_return s;
}

// Runs one load: shared data first, then the months, then the cache. `serviciosMeses` serves to
// find the months when none was named, while `serviciosCalculo` is what each month is computed
// from.
QCoro::Task<SnapshotsPorPeriodo> cargarInterno(RentabilidadPeriodoFuentes f, std::optional<CatalogoEconomicos> catalogo,
                                               std::optional<QSet<qint64>> unidades, bool force,
                                               std::optional<QString> periodo, QList<Servicio> serviciosMeses,
                                               QList<Servicio> serviciosCalculo)
{
    const AliveGuard alive(f.cache.lifetime());
    QStringList meses;
    if (periodo) {
        meses.append(*periodo);
    } else {
        // Without a named month, the months are those of the services, each taken once in order of
        // appearance. A service whose period comes out empty adds none.
        for (const Servicio &s : serviciosMeses) {
            const QString p = periodoYyyymmDesdeServicio(s);
            if (!p.isEmpty() && !meses.contains(p))
                meses.append(p);
        }
    }

    auto datos = std::make_shared<DatosCarga>();
    datos->unidades = unidades;
    datos->force = force;

    // The catalogue and the company data at once.
    std::optional<QCoro::Task<std::optional<CatalogoEconomicos>>> pedidoCatalogo;
    // An empty catalogue is treated like a missing one and read again.
    if (!catalogo || catalogo->isEmpty())
        pedidoCatalogo.emplace(intentar(leerCatalogo(f.economicos)));
    else
        datos->catalogo = *catalogo;
    std::optional<QCoro::Task<std::optional<EmpresaDatos>>> pedidoEmpresa;
    if (force || !f.cache.empresaDatos())
        pedidoEmpresa.emplace(intentar(f.empresa.getDatos()));
    // Read before any wait, so the cached company data is already in hand when no request is
    // needed.
    std::optional<EmpresaDatos> empresa = f.cache.empresaDatos();
    if (pedidoCatalogo) {
        std::optional<CatalogoEconomicos> leido = co_await std::move(*pedidoCatalogo);
        if (leido)
            datos->catalogo = std::move(*leido);
        else
            datos->faltantes.append(kFuenteCatalogo);
    }
    if (pedidoEmpresa) {
        std::optional<EmpresaDatos> leida = co_await std::move(*pedidoEmpresa);
        if (!alive)
            throw CancelledException();
        if (leida) {
            f.cache.guardarEmpresaDatos(*leida);
            empresa = leida;
        } else {
            // Only a success is kept: a later load asks again.
            empresa.reset();
            // With `force`, a failed request also drops the cached data for this load: the rate
            // stays 0 and the source is named as missing.
            datos->faltantes.append(kFuenteEmpresa);
        }
    }
    // Also covers the wait for the catalogue when no company data was asked for.
    if (!alive)
        throw CancelledException();
    if (empresa) {
        datos->tasa = resolverTasaRentaEmpresa(*empresa);
        datos->regimen = empresa->regimenTributario;
        datos->coeficiente = empresa->coeficienteRenta;
    }

    std::vector<QCoro::Task<RentabilidadPeriodoSnapshot>> pedidos;
    // Only the month asked by name gets its full context. The tasks are all created before any is
    // awaited, so the months load side by side.
    for (const QString &p : std::as_const(meses))
        pedidos.push_back(cargarPeriodo(f, periodo && *periodo == p, datos, p, serviciosCalculo));
    QCoro::Task<std::vector<RentabilidadPeriodoSnapshot>> todos = whenAll(std::move(pedidos));
    const std::vector<RentabilidadPeriodoSnapshot> snapshots = co_await std::move(todos);
    if (!alive)
        throw CancelledException();

    SnapshotsPorPeriodo out;
    const QString alcance = RentabilidadPeriodoLoader::claveAlcance(unidades);
    for (const RentabilidadPeriodoSnapshot &s : snapshots) {
        out.insert(s.periodo, s);
        // A scoped month without sales, or one built while a source failed, is asked again next time.
        // The months of an all-months load lack their expense context: a month asked by name must not get them.
        if (!periodo || (unidades && s.ventasPeriodo <= kUmbral))
            continue;
        // The key has the shape claveCache builds, such as "202403|org", since that is where the
        // next request looks. A snapshot with a failed source is still returned to the caller.
        if (s.esCacheable && s.completo())
            f.cache.guardar(s.periodo + QLatin1Char('|') + alcance, s);
    }
    co_return out;
}

// Wraps a value already at hand as a task, so that a cache hit has the same return type as a load.
QCoro::Task<SnapshotsPorPeriodo> listo(SnapshotsPorPeriodo valor)
{
    co_return valor;
}

} // namespace

// ---- Cache ----

void RentabilidadPeriodoCache::invalidarCache(const QString &periodoYyyymm)
{
    // "202403" removes its bare entry and each scope of it, such as "202403|org" and
    // "202403|ej:3,7". The bar in the prefix keeps a shorter text like "2024" from clearing a
    // whole year.
    const QString prefijo = periodoYyyymm + QLatin1Char('|');
    for (auto it = m_snapshots.begin(); it != m_snapshots.end();) {
        // Erasing returns the next entry, so the iterator is advanced by hand only when nothing
        // was removed.
        if (it.key() == periodoYyyymm || it.key().startsWith(prefijo))
            it = m_snapshots.erase(it);
        else
            ++it;
    }
}

// Expects the full key with its scope, as claveCache builds it, and returns a copy that later
// cache changes do not touch.
std::optional<RentabilidadPeriodoSnapshot> RentabilidadPeriodoCache::cached(const QString &clave) const
{
    const auto it = m_snapshots.constFind(clave);
    if (it == m_snapshots.constEnd())
        return std::nullopt;
    return *it;
}

// Takes the key of claveSolicitud, not the one the snapshots are cached under.
bool RentabilidadPeriodoCache::cargando(const QString &claveSolicitud) const
{
    return m_cargaEnCurso.running(claveSolicitud);
}

// ---- Loader ----

QString RentabilidadPeriodoLoader::claveAlcance(const std::optional<QSet<qint64>> &ejecutoras)
{
    // None gives "org" and the units 7 and 3 give "ej:3,7". An empty set gives "ej:", which keeps
    // "no unit" apart from the whole organisation. Sorting makes equal sets share one key.
    if (!ejecutoras)
        return QStringLiteral("org");
    QList<qint64> ids(ejecutoras->cbegin(), ejecutoras->cend());
    std::sort(ids.begin(), ids.end());
    QStringList partes;
    for (qint64 id : ids)
        partes.append(QString::number(id));
    return QStringLiteral("ej:") + partes.join(QLatin1Char(','));
}

QString RentabilidadPeriodoLoader::claveCache(const QString &periodo, const std::optional<QSet<qint64>> &ejecutoras)
{
    return periodo + QLatin1Char('|') + claveAlcance(ejecutoras);
}

// For March 2024 and the organisation this is "2024-03|202403|org"; a filter that names no month
// has "multi" in the middle. The service lists are not part of the key, so requests for the same
// month and scope share one run whichever lists they bring.
QString RentabilidadPeriodoLoader::claveSolicitud(const QString &mes, const std::optional<QSet<qint64>> &ejecutoras)
{
    return mes + QLatin1Char('|') + periodoYyyymmDesdeMesFiltro(mes).value_or(QStringLiteral("multi"))
        + QLatin1Char('|') + claveAlcance(ejecutoras);
}

// Tries the cache, then a running load with the same key, then starts one. `force` skips the first
// two. A filter without a single month is not looked up in the cache, as its result covers several
// snapshots, but it can still join a running load.
QCoro::Task<SnapshotsPorPeriodo> RentabilidadPeriodoLoader::cargar(std::optional<CatalogoEconomicos> catalogo, bool force,
                                                                   QString mes, QList<Servicio> serviciosMeses,
                                                                   QList<Servicio> serviciosCalculo,
                                                                   std::optional<QSet<qint64>> ejecutorasPermitidas)
{
    RentabilidadPeriodoCache &cache = m_f.cache;
    const std::optional<QString> periodo = periodoYyyymmDesdeMesFiltro(mes);
    if (!force && periodo) {
        const auto guardado = cache.m_snapshots.constFind(claveCache(*periodo, ejecutorasPermitidas));
        if (guardado != cache.m_snapshots.constEnd())
            return listo(SnapshotsPorPeriodo{{*periodo, *guardado}});
    }
    const QString clave = claveSolicitud(mes, ejecutorasPermitidas);
    if (!force) {
        if (auto compartida = cache.m_cargaEnCurso.join(clave))
            return std::move(*compartida);
    }
    // Caching is the load's own (it knows each month's sources); the entry only tracks the run.
    return cache.m_cargaEnCurso.start(
        clave, cache.m_lifetime,
        [&] {
            return cargarInterno(m_f, std::move(catalogo), ejecutorasPermitidas, force, periodo,
                                 std::move(serviciosMeses), std::move(serviciosCalculo));
        },
        {});
}

// Loads the months one after another, each by name through cargar, so each has its full context
// and uses the cache. The results are gathered by period, so a month listed twice gives one entry.
QCoro::Task<SnapshotsPorPeriodo> RentabilidadPeriodoLoader::cargarMeses(std::optional<CatalogoEconomicos> catalogo,
                                                                        std::optional<QSet<qint64>> ejecutorasPermitidas,
                                                                        bool force, QStringList meses,
                                                                        QList<Servicio> serviciosMeses,
                                                                        QList<Servicio> serviciosCalculo)
{
    // Blank entries are dropped; if nothing remains, the result is empty and no request is made.
    QStringList limpios;
    for (const QString &m : std::as_const(meses)) {
        const QString t = m.trimmed();
        if (!t.isEmpty())
            limpios.append(t);
    }
    std::sort(limpios.begin(), limpios.end());
    SnapshotsPorPeriodo out;
    if (limpios.isEmpty())
        co_return out;
    // Copied: the loader may go while the months load.
    const RentabilidadPeriodoFuentes f = m_f;
    const AliveGuard alive(f.cache.lifetime());
    CatalogoEconomicos cat = catalogo.value_or(CatalogoEconomicos());
    // Read once here, since otherwise each month that is not cached would read the catalogue for
    // itself.
    if (cat.isEmpty()) {
        QCoro::Task<std::optional<CatalogoEconomicos>> lectura = intentar(leerCatalogo(f.economicos));
        std::optional<CatalogoEconomicos> leido = co_await std::move(lectura);
        if (!alive)
            throw CancelledException();
        cat = leido.value_or(CatalogoEconomicos());
    }
    for (const QString &m : std::as_const(limpios)) {
        RentabilidadPeriodoLoader loader(f);
        // If the catalogue is still empty, none is passed: each month then tries to read it again
        // and names it as missing if that fails.
        QCoro::Task<SnapshotsPorPeriodo> carga =
            loader.cargar(cat.isEmpty() ? std::nullopt : std::optional<CatalogoEconomicos>(cat), force, m,
                          serviciosMeses, serviciosCalculo, ejecutorasPermitidas);
        const SnapshotsPorPeriodo mes = co_await std::move(carga);
        // Checked after each month, so that no further one is started once the cache's lifetime
        // has ended.
        if (!alive)
            throw CancelledException();
        for (auto it = mes.cbegin(); it != mes.cend(); ++it)
            out.insert(it.key(), it.value());
    }
    co_return out;
}

// Adds the annual income tax data to a snapshot that lacks it, and updates the cache. The snapshot
// comes back unchanged if it already has the data, its period cannot be read or the answer is
// empty. A failed request is not caught here and reaches the caller.
QCoro::Task<RentabilidadPeriodoSnapshot>
RentabilidadPeriodoLoader::enriquecerConRentaEjercicio(RentabilidadPeriodoSnapshot snapshot)
{
    const auto fecha = fechaDesdePeriodo(snapshot.periodo);
    if (!snapshot.rentaEjercicio.isEmpty() || !fecha)
        co_return snapshot;
    RentabilidadPeriodoCache &cache = m_f.cache;
    // The cache is used again after the wait, so the guard has to be taken before it.
    const AliveGuard alive(cache.m_lifetime);
    QCoro::Task<QJsonObject> pedido = m_f.contabilidad.getRentaEjercicio(fecha->year(), fecha->month());
    const QJsonObject renta = co_await std::move(pedido);
    if (!alive)
        throw CancelledException();
    if (renta.isEmpty())
        co_return snapshot;
    RentabilidadPeriodoSnapshot s = snapshot;
    s.rentaEjercicio = renta;
    // The tax groups are rebuilt with the annual data, as those in the snapshot were made without
    // it.
    s.gruposImpuestos = buildImpuestosGrupos(s.resumenFv621, s.periodo, renta);
    // The annual tax and the month's payment are floored at 0; the balance to settle keeps its
    // sign.
    s.impuestoAnualYtd = std::max(Decimal(), montoSinComas(renta, "impuesto_anual_ytd"));
    s.rentaMes = resolverImpuestoRentaMesRentabilidad(s.periodo, renta, renta::mapa(s.resumenFv621, "resumen_renta"));
    s.pagoCuentaMes = std::max(Decimal(), montoSinComas(renta, "adelanto_mes"));
    s.adelantoMes = s.pagoCuentaMes;
    s.adelantosAcumuladosYtd = montoSinComas(renta, "adelantos_acumulados_ytd");
    s.saldoRegularizar = montoSinComas(renta, "saldo_regularizar");
    // The old breakdown no longer matches the new annual data. Once it is cleared,
    // agregarSnapshotsRentabilidad parses it again from `rentaEjercicio`.
    s.rentaDesglose.reset();
    s.esCacheable = true;

    // The bare period's entry and the organisation's take it; other scopes keep theirs.
    const QString org = s.periodo + QStringLiteral("|org");
    QStringList claves;
    // The keys are collected first and written afterwards, so the map is not changed while it is
    // being walked.
    for (auto it = cache.m_snapshots.cbegin(); it != cache.m_snapshots.cend(); ++it) {
        if (it.key() == s.periodo || it.key() == org)
            claves.append(it.key());
    }
    // With neither entry cached, one is created for the organisation.
    if (claves.isEmpty())
        claves.append(org);
    for (const QString &k : std::as_const(claves))
        cache.m_snapshots.insert(k, s);
    co_return s;
}

// ---- Helpers ----

std::optional<QString> periodoYyyymmDesdeMesFiltro(const std::optional<QString> &mes)
{
    // Turns the empty text into none, which the loader reads as a filter without a single month.
    const QString p = periodoYyyymmDesdeMesYyyyMm(mes);
    if (p.isEmpty())
        return std::nullopt;
    return p;
}

// Empty when nothing is missing or cut short. Otherwise it holds one sentence per problem, with
// the failed sources joined by commas in the first.
QString notaDatosFaltantes(const RentabilidadPeriodoSnapshot &snapshot)
{
    if (snapshot.fuentesFaltantes.isEmpty() && !snapshot.gastosPosiblementeCortados)
        return {};
    QStringList partes;
    if (!snapshot.fuentesFaltantes.isEmpty())
        partes.append(QStringLiteral("No se pudo cargar: %1; las cifras están incompletas.")
                          .arg(snapshot.fuentesFaltantes.join(QStringLiteral(", "))));
    if (snapshot.gastosPosiblementeCortados)
        partes.append(QStringLiteral("Se leyeron solo los primeros 1000 gastos del mes."));
    return partes.join(QLatin1Char(' '));
}

Decimal montoListado(const QJsonValue &valor)
{
    if (valor.isDouble())
        return Decimal::fromDouble(valor.toDouble());
    QString texto = valor.isString() ? valor.toString() : valor.toVariant().toString();
    // A comma is taken as a thousands mark: "1,250.50" gives 1250.50. A text that cannot be read
    // gives 0, and filaConMonto then drops the row.
    texto.remove(QLatin1Char(','));
    return Decimal::fromString(texto.trimmed()).value_or(Decimal());
}
