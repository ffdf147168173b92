/*
 * Reads trips, windows, names, expenses and economic concepts over HTTP and reduces them to the
 * figures of the operator's home, fuel summary and trip list. The free functions decode loosely
 * typed JSON; the coroutines fetch and combine. Paged registers go through todasLasFilas, which
 * decodes each answer with leerPagina, while expenses go through getAny and filas. Months are
 * matched as "YYYY-MM" text. A failed read reaches the caller as an exception, except in nombres.
 */
#include "features/operador/api/operador_viajes_api.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "core/async/async.h"
#include "core/time/clock.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace operador_viajes {

ListPage<QJsonObject> leerPagina(const QJsonObject &answer)
{
    ListPage<QJsonObject> page;
    const QJsonValue items = answer.value(QStringLiteral("items"));
    // A missing or null list passes this check and becomes zero rows below, since toArray gives an
    // empty array for it.
    if (!items.isUndefined() && !items.isNull() && !items.isArray())
        throw DecodeException(QStringLiteral("La lista del servidor no es válida (\"items\")."));
    const QJsonValue total = answer.value(QStringLiteral("total"));
    if (!total.isUndefined() && !total.isNull()) {
        if (!total.isDouble())
            throw DecodeException(QStringLiteral("La lista del servidor no es válida (\"total\")."));
        page.total = qint64(total.toDouble());
    }
    for (const QJsonValue &item : items.toArray()) {
        // One bad row fails the whole page here, unlike filas, which skips such rows.
        if (!item.isObject())
            throw DecodeException(QStringLiteral("La lista del servidor no es válida (una fila no es un objeto)."));
        page.items.append(item.toObject());
    }
    return page;
}

QList<QJsonObject> filas(const QJsonValue &answer)
{
    QJsonArray rows;
    if (answer.isArray())
        rows = answer.toArray();
    else if (answer.isObject() && answer.toObject().value(QStringLiteral("items")).isArray())
        rows = answer.toObject().value(QStringLiteral("items")).toArray();
    QList<QJsonObject> out;
    for (const QJsonValue &row : rows) {
        if (row.isObject())
            out.append(row.toObject());
    }
    return out;
}

QStringList seisMesesHasta(const QString &ancla, const QDate &hoy)
{
    const QStringList partes = ancla.split(QLatin1Char('-'));
    bool okAnio = false;
    bool okMes = false;
    int anio = partes.value(0).trimmed().toInt(&okAnio);
    int mes = partes.size() > 1 ? partes.at(1).trimmed().toInt(&okMes) : 0;
    // An unreadable year and an unreadable month are replaced separately: "2024" alone keeps 2024
    // and takes the month of `hoy`.
    if (!okAnio)
        anio = hoy.year();
    if (!okMes)
        mes = hoy.month();
    // A month that is a number but out of range discards the year as well: "2024-13" starts from
    // both the year and the month of `hoy`.
    if (mes < 1 || mes > 12) {
        anio = hoy.year();
        mes = hoy.month();
    }
    QStringList meses;
    for (int i = 0; i < 6; ++i) {
        // Walks backwards and prepends, so the list ends up oldest first. From "2024-02" it adds
        // 2024-02 and 2024-01, then month 0 wraps to December of the year before, and the result
        // runs from 2023-09 to 2024-02. The zero padding keeps the text comparable with
        // mesDeFecha.
        meses.prepend(QStringLiteral("%1-%2").arg(anio, 4, 10, QLatin1Char('0')).arg(mes, 2, 10, QLatin1Char('0')));
        if (--mes == 0) {
            mes = 12;
            --anio;
        }
    }
    return meses;
}

std::optional<qint64> entero(const QJsonValue &v)
{
    // A JSON number loses its fraction, so 12.9 gives 12. Text is stricter: " 12 " gives 12, but
    // "12.5" is not a whole number and gives none.
    if (v.isDouble())
        return qint64(v.toDouble());
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<Decimal> num(const QJsonValue &v)
{
    return json::decimal(v);
}

bool esCombustible(const QJsonObject &row, const QHash<qint64, QString> &genericas)
{
    QString generica = json::text(row.value(QStringLiteral("economico_generica"))).trimmed();
    // The row's own generic name wins; the concept map is asked just when that is blank. An id
    // absent from the map yields an empty string, so the row does not count as fuel.
    if (generica.isEmpty()) {
        if (const std::optional<qint64> id = entero(row.value(QStringLiteral("id_economico"))))
            generica = genericas.value(*id);
    }
    return generica.toLower().contains(QStringLiteral("combustible"));
}

std::optional<QString> mesDeFecha(const QJsonValue &fecha)
{
    const QString texto = json::text(fecha);
    // Checks the length but not the shape: "2024-03-15" gives "2024-03", and a text of seven other
    // characters would come back unchanged. Callers that compare with known months filter those
    // out.
    if (texto.size() < 7)
        return std::nullopt;
    return texto.left(7);
}

} // namespace operador_viajes

using namespace operador_viajes;

OperadorViajesApi::OperadorViajesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                     std::chrono::milliseconds deadline)
    : ApiClient(baseUrl.trimmed(), std::move(getToken), std::move(getOrgId)), m_deadline(deadline)
{
}

QString OperadorViajesApi::statusMessage(int status, const QByteArray &) const
{
    return QStringLiteral("Error %1").arg(status);
}

CallOptions OperadorViajesApi::options() const
{
    CallOptions o;
    o.deadline = m_deadline;
    return o;
}

QCoro::Task<QJsonObject> OperadorViajesApi::get(QString path, url_rules::QueryItems query)
{
    // Path and query are taken by value, so they live in this coroutine's frame while the request
    // is in flight.
    QCoro::Task<QJsonValue> reading = getJson(urlUnderApiAuth(path, query), options());
    const QJsonValue answer = co_await std::move(reading);
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servidor no es válida."));
    co_return answer.toObject();
}

// Leaves the shape of the answer unchecked, because expenses may come as a bare list or as an
// object; filas sorts that out.
QCoro::Task<QJsonValue> OperadorViajesApi::getAny(url_rules::QueryItems query)
{
    QCoro::Task<QJsonValue> reading = getJson(urlUnderApiAuth(QStringLiteral("/pagos/gastos"), query), options());
    co_return co_await std::move(reading);
}

QCoro::Task<QList<QJsonObject>> OperadorViajesApi::todasLasFilas(QString path, bool includeInactive, QString idKey,
                                                                 QString failureText)
{
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame. The copy
    // kept in `pages` stays in this function's frame until the reading has ended, so the captures
    // outlast the page requests.
    const auto readPage = [this, path, includeInactive](int page) -> QCoro::Task<ListPage<QJsonObject>> {
        const url_rules::QueryItems query{{QStringLiteral("page"), QString::number(page)},
                                          {QStringLiteral("page_size"), QString::number(kPageSize)},
                                          {QStringLiteral("include_inactive"),
                                           includeInactive ? QStringLiteral("true") : QStringLiteral("false")}};
        QCoro::Task<QJsonObject> reading = get(path, query);
        const QJsonObject answer = co_await std::move(reading);
        co_return leerPagina(answer);
    };
    PagedListPlan<QJsonObject> plan;
    plan.pageSize = kPageSize;
    plan.logName = path;
    plan.failureText = failureText;
    plan.inFlight = 1;
    plan.repeatedPageCuts = true;
    // Rows are identified by their id; those whose id cannot be read share the key 0.
    plan.key = [idKey](const QJsonObject &row) { return entero(row.value(idKey)).value_or(0); };
    const std::function<QCoro::Task<ListPage<QJsonObject>>(int)> pages = readPage;
    QCoro::Task<ListPage<QJsonObject>> reading = readEveryPage<QJsonObject>(pages, plan, AliveGuard(lifetime()));
    ListPage<QJsonObject> whole = co_await std::move(reading);
    co_return std::move(whole.items);
}

QCoro::Task<QList<QJsonObject>> OperadorViajesApi::filasServicios()
{
    return todasLasFilas(QStringLiteral("/servicios/"), false, QStringLiteral("id_servicio"),
                         QStringLiteral("Error listando servicios"));
}

QCoro::Task<OperadorViajesApi::ResumenServicios> OperadorViajesApi::resumenServicios()
{
    QCoro::Task<QList<QJsonObject>> reading = filasServicios();
    const QList<QJsonObject> rows = co_await std::move(reading);
    ResumenServicios resumen;
    for (const QJsonObject &row : rows) {
        const std::optional<qint64> id = entero(row.value(QStringLiteral("id_servicio")));
        std::optional<Decimal> peso = num(row.value(QStringLiteral("peso_neto_kg")));
        // The ticket weight stands in when the net weight is missing or unreadable. A net weight
        // of 0 is a value, so it does not fall back and the test below leaves the trip without a
        // weight.
        if (!peso)
            peso = num(row.value(QStringLiteral("peso_ticket")));
        if (id && peso && *peso > Decimal())
            resumen.pesos.insert(*id, *peso);
        // The month is recorded even for a trip without id or weight, because cargarInicio uses
        // these months as its default range.
        if (const std::optional<QString> mes = mesDeFecha(row.value(QStringLiteral("fecha_servicio"))))
            resumen.meses.insert(*mes);
    }
    co_return resumen;
}

QCoro::Task<InicioOperador> OperadorViajesApi::cargarInicio(MesesOperador meses)
{
    // Comes first because its months decide which windows to ask for when the caller gives none or
    // an empty list.
    QCoro::Task<ResumenServicios> leyendo = resumenServicios();
    const ResumenServicios resumen = co_await std::move(leyendo);
    QStringList lista = meses && !meses->isEmpty() ? *meses : QStringList(resumen.meses.begin(), resumen.meses.end());
    // Removing duplicates avoids asking twice for a month. The ascending order matters to
    // ventanas, where a later answer replaces an earlier one; as the text is "YYYY-MM", sorting it
    // sorts by date.
    lista.removeDuplicates();
    std::sort(lista.begin(), lista.end());
    QCoro::Task<QList<ProductividadVentana>> leyendoVentanas = ventanas(lista);
    InicioOperador inicio;
    inicio.ventanas = co_await std::move(leyendoVentanas);
    QCoro::Task<QHash<qint64, QString>> leyendoNombres = nombres();
    inicio.nombres = co_await std::move(leyendoNombres);
    inicio.pesos = resumen.pesos;
    inicio.meses = lista;
    co_return inicio;
}

QCoro::Task<QList<ProductividadVentana>> OperadorViajesApi::ventanas(QStringList meses)
{
    // Without months there is nothing to ask, so no request is sent.
    if (meses.isEmpty())
        co_return {};
    std::vector<QCoro::Task<QJsonObject>> pedidos;
    pedidos.reserve(meses.size());
    for (const QString &mes : meses)
        pedidos.push_back(get(QStringLiteral("/resultados/productividad/ventanas"), {{QStringLiteral("mes"), mes}}));
    // The loop below depends on the answers standing in the order of `meses`, whichever arrives
    // first.
    QCoro::Task<std::vector<QJsonObject>> todas = whenAll(std::move(pedidos));
    const std::vector<QJsonObject> respuestas = co_await std::move(todas);
    QList<ProductividadVentana> orden;
    // Maps a trip id to its index in `orden`. If trip 7 is first met in 2024-01 at index 0 and
    // again in 2024-02, it stays at index 0 but holds the February window.
    QHash<qint64, qsizetype> posicion;
    for (const QJsonObject &respuesta : respuestas) {
        for (const QJsonObject &item : leerPagina(respuesta).items) {
            ProductividadVentana v = ProductividadVentana::fromJson(item);
            // A later month's window of the same trip replaces it in place.
            if (const auto it = posicion.constFind(v.idServicio); it != posicion.constEnd()) {
                orden[*it] = std::move(v);
            } else {
                posicion.insert(v.idServicio, orden.size());
                orden.append(std::move(v));
            }
        }
    }
    co_return orden;
}

QCoro::Task<QHash<qint64, QString>> OperadorViajesApi::nombres()
{
    QHash<qint64, QString> out;
    try {
        QCoro::Task<QList<QJsonObject>> reading =
            todasLasFilas(QStringLiteral("/ejecutoras/"), false, QStringLiteral("id_ejecutora"),
                          QStringLiteral("Error listando ejecutoras"));
        const QList<QJsonObject> rows = co_await std::move(reading);
        for (const QJsonObject &row : rows) {
            const QJsonValue id = row.value(QStringLiteral("id_ejecutora"));
            const QString nombre = json::text(row.value(QStringLiteral("nombre"))).trimmed();
            // Accepts just a JSON number without fraction: 3 and 3.0 pass, while 3.5 and the text
            // "3" are skipped. This is stricter than entero, which would cut 3.5 to 3.
            if (id.isDouble() && id.toDouble() == double(qint64(id.toDouble())) && !nombre.isEmpty())
                out.insert(qint64(id.toDouble()), nombre);
        }
    } catch (const CancelledException &) {
        // A cancellation must go on to the caller; swallowed by the handler below, it would look
        // like a load that merely found no names.
        throw;
    } catch (...) {
        // Names only label the timeline's lanes: without them it still shows.
        co_return {};
    }
    co_return out;
}

QCoro::Task<QHash<qint64, QString>> OperadorViajesApi::genericasEconomico()
{
    // Inactive concepts are requested too, so an expense that refers to one can still be
    // recognised as fuel.
    QCoro::Task<QList<QJsonObject>> reading =
        todasLasFilas(QStringLiteral("/economicos/"), true, QStringLiteral("id_economico"),
                      QStringLiteral("Error listando conceptos económicos"));
    const QList<QJsonObject> rows = co_await std::move(reading);
    QHash<qint64, QString> out;
    for (const QJsonObject &row : rows) {
        const std::optional<qint64> id = entero(row.value(QStringLiteral("id_economico")));
        const QString generica = json::text(row.value(QStringLiteral("generica"))).trimmed();
        if (id && !generica.isEmpty())
            out.insert(*id, generica);
    }
    co_return out;
}

QCoro::Task<QHash<QString, QSet<qint64>>> OperadorViajesApi::idsServicioPorMes(QStringList meses)
{
    QCoro::Task<QList<QJsonObject>> reading = filasServicios();
    const QList<QJsonObject> rows = co_await std::move(reading);
    QHash<QString, QSet<qint64>> out;
    // Each requested month gets an entry up front. The entries serve as the filter below, and a
    // month without trips still has an empty set.
    for (const QString &mes : meses)
        out.insert(mes, {});
    for (const QJsonObject &row : rows) {
        const std::optional<qint64> id = entero(row.value(QStringLiteral("id_servicio")));
        const std::optional<QString> mes = mesDeFecha(row.value(QStringLiteral("fecha_servicio")));
        if (id && mes && out.contains(*mes))
            out[*mes].insert(*id);
    }
    co_return out;
}

QCoro::Task<CombustibleInicio> OperadorViajesApi::cargarCombustible(QString mesAncla)
{
    // Today's local date just fills in for an unusable anchor; a valid anchor decides the six
    // months by itself.
    const QStringList meses = seisMesesHasta(mesAncla, appClock().nowUtc().toLocalTime().date());
    // Started together; a failure of any of them fails the load (no zeros that look real).
    QCoro::Task<QHash<qint64, QString>> leyendoGenericas = genericasEconomico();
    QCoro::Task<QHash<QString, QSet<qint64>>> leyendoIds = idsServicioPorMes(meses);
    std::vector<QCoro::Task<QJsonValue>> pedidos;
    for (const QString &mes : meses)
        pedidos.push_back(getAny({{QStringLiteral("mes"), mes}, {QStringLiteral("limit"), QString::number(kGastosLimite)}}));
    QCoro::Task<std::vector<QJsonValue>> todos = whenAll(std::move(pedidos));
    // The awaits follow one another, but the requests were all created above. The answers are read
    // by month index further down, so `pedidos` must keep the order of `meses`.
    const QHash<qint64, QString> genericas = co_await std::move(leyendoGenericas);
    QHash<QString, QSet<qint64>> ids = co_await std::move(leyendoIds);
    const std::vector<QJsonValue> respuestas = co_await std::move(todos);

    CombustibleInicio out;
    out.meses = meses;
    for (qsizetype i = 0; i < meses.size(); ++i) {
        const QString &mes = meses.at(i);
        // Starts from the trips dated in the month and adds those named by its expenses, fuel or
        // not. With dated trips 1 and 2 and expenses for 2 and 5, the set is {1, 2, 5} and the
        // month counts 3.
        QSet<qint64> viajes = ids.value(mes);
        Decimal total;
        const QList<QJsonObject> rows = filas(respuestas.at(size_t(i)));
        // A full answer cannot be told from one that was cut, so a month with exactly 1000 rows is
        // marked as well.
        if (rows.size() >= kGastosLimite)
            out.mesesCortados.append(mes);
        for (const QJsonObject &row : rows) {
            const std::optional<qint64> id = entero(row.value(QStringLiteral("id_servicio")));
            if (id && *id > 0)
                viajes.insert(*id);
            // A fuel expense with an unreadable amount adds 0 and does not fail the month.
            if (esCombustible(row, genericas))
                total = total + num(row.value(QStringLiteral("monto_total"))).value_or(Decimal());
        }
        // Both lists grow once per month, even when the figures are 0, which keeps them parallel
        // to `meses`.
        out.montos.append(total);
        out.servicios.append(int(viajes.size()));
    }
    co_return out;
}

QCoro::Task<QList<Servicio>> OperadorViajesApi::serviciosDeMeses(MesesOperador meses)
{
    QCoro::Task<QList<QJsonObject>> reading = filasServicios();
    const QList<QJsonObject> rows = co_await std::move(reading);
    // No months and an empty list mean the same: no filter.
    const bool filtrar = meses && !meses->isEmpty();
    QList<Servicio> out;
    for (const QJsonObject &row : rows) {
        Servicio s;
        try {
            s = Servicio::fromJson(row);
        } catch (const AppException &) {
            // A row that cannot be decoded is left out so that the other trips still show;
            // exceptions outside AppException go on to the caller.
            continue;
        }
        if (s.idServicio < 1)
            continue;
        // With a filter, a trip without a date is dropped since it belongs to no month; without
        // one it stays and sorts last.
        if (filtrar && (!s.fechaServicio || !meses->contains(s.fechaServicio->toString(QStringLiteral("yyyy-MM")))))
            continue;
        out.append(std::move(s));
    }
    // Newest first; trips without a date last.
    std::stable_sort(out.begin(), out.end(), [](const Servicio &a, const Servicio &b) {
        // Settles the pairs where one trip has a date. Past this point both have one or neither
        // has, so reading b's date after testing a's is valid, and two undated trips compare equal
        // and keep their order.
        if (a.fechaServicio.has_value() != b.fechaServicio.has_value())
            return a.fechaServicio.has_value();
        return a.fechaServicio && *a.fechaServicio > *b.fechaServicio;
    });
    co_return out;
}
