/*
 * Sends the calls for eventual expenses and turns the replies into values or exceptions. The
 * public methods build an address and, for writes, an ordered JSON body, then go through
 * objectCall when the reply matters or voidCall when only its status does; creating calls send
 * itself to tell a refusal from a reply without an id. The full list reads pages in sequence and
 * cuts the result to the client's row limit. Each request carries a time limit from m_times, and
 * the token provider is wrapped in a wait before the base client gets it.
 */
#include "features/modules/gastos/api/gastos_eventuales_api.h"

#include "core/api/ordered_json.h"
#include "core/api/paged_list.h"
#include "core/api/url_rules.h"
#include "core/async/alive_guard.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

#include <algorithm>

using namespace servicios_api_internal;

namespace {

const QString kGastosEventualesPath = QStringLiteral("/api/auth/servicios/gastos-eventuales");

// The unit's key is always written, as null when there is none. The description is trimmed or left
// out: "  taxi " goes as "taxi", and "   " adds no key.
OrderedJsonObject crearGastoEventualBody(const GastoEventualEntrada &e)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_ejecutora"), e.idEjecutora ? OrderedJsonValue(*e.idEjecutora) : OrderedJsonValue(nullptr));
    body.insert(QStringLiteral("id_economico"), e.idEconomico);
    body.insert(QStringLiteral("fecha_gasto"), e.fechaGasto);
    body.insert(QStringLiteral("monto"), e.monto);
    if (e.descripcion && !e.descripcion->trimmed().isEmpty())
        body.insert(QStringLiteral("descripcion"), e.descripcion->trimmed());
    return body;
}

// The unit has three outcomes: null when clearEjecutora is set, even if the entry holds a unit;
// its number when one is given; otherwise no key at all.
OrderedJsonObject actualizarGastoEventualBody(const GastoEventualEntrada &e, bool clearEjecutora)
{
    OrderedJsonObject body;
    if (clearEjecutora)
        body.insert(QStringLiteral("id_ejecutora"), nullptr);
    else if (e.idEjecutora)
        body.insert(QStringLiteral("id_ejecutora"), *e.idEjecutora);
    if (!e.fechaGasto.trimmed().isEmpty())
        body.insert(QStringLiteral("fecha_gasto"), e.fechaGasto.trimmed());
    body.insert(QStringLiteral("monto"), e.monto);
    body.insert(QStringLiteral("id_economico"), e.idEconomico);
    // Unlike on creation, the text goes as typed, so an empty description is sent as "" and not
    // left out.
    if (e.descripcion)
        body.insert(QStringLiteral("descripcion"), *e.descripcion);
    return body;
}

} // namespace

// Builds the TokenWait as an argument of the private constructor, because the base client needs
// the wrapped provider before any member exists.
GastosEventualesApi::GastosEventualesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times,
                                         qsizetype maxRows)
    : GastosEventualesApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId), times, maxRows,
                          TokenWait(ServiciosApi::tokenAttempts, times.tokenRetryWait, ServiciosApi::noTokenMessage))
{
}

// The base is initialised first and wraps the provider while `wait` is still whole; only
// afterwards is `wait` moved into the member. A row limit below 1 becomes 1, so 0 or -5 still
// allows one row.
GastosEventualesApi::GastosEventualesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times,
                                         qsizetype maxRows, TokenWait wait)
    : ApiClient(std::move(baseUrl), wait.wrap(std::move(getToken)), std::move(getOrgId))
    , m_times(times)
    , m_maxRows(std::max<qsizetype>(1, maxRows))
    , m_tokenWait(std::move(wait))
{
    // Has to wait for the constructor's body, where the base that supplies lifetime() and
    // m_tokenWait both exist.
    m_tokenWait.bindClient(lifetime());
}

// `rest` is appended as it is, so it must bring its own slash: "/7/confirmar" gives
// ".../gastos-eventuales/7/confirmar".
QUrl GastosEventualesApi::gastosUrl(const QString &rest, const url_rules::QueryItems &query) const
{
    return url_rules::withEncodedQuery(urlPlain(kGastosEventualesPath + rest), url_rules::encodeQueryForm(query));
}

// Parameters are taken by value because the coroutine outlives the caller's expression; references
// to its temporaries would dangle after the first suspension. `label` opens the error text when
// the status is not a success.
QCoro::Task<QJsonObject> GastosEventualesApi::objectCall(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                         QString label, std::chrono::milliseconds limit)
{
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(body), CallOptions{limit});
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw ServiciosApi::httpException(label, r);
    co_return objectOfBody(utf8BodyOf(r, false));
}

// Looks at the status alone and ignores the reply's body. Without a limit, the one for writes
// applies.
QCoro::Task<void> GastosEventualesApi::voidCall(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                QString label, std::optional<std::chrono::milliseconds> limit)
{
    QCoro::Task<HttpResponse> sending =
        send(std::move(method), std::move(url), std::move(body), CallOptions{limit.value_or(m_times.writes)});
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw ServiciosApi::httpException(label, r);
}

QCoro::Task<ServiciosMapPage> GastosEventualesApi::listGastosEventuales(std::optional<QString> fechaDesde,
                                                                        std::optional<QString> fechaHasta, int page)
{
    url_rules::QueryItems query = pagedQuery(page);
    addNonEmpty(query, "fecha_desde", fechaDesde);
    addNonEmpty(query, "fecha_hasta", fechaHasta);
    return mapPageAfter(objectCall("GET", gastosUrl(QString(), query), std::nullopt,
                                   QStringLiteral("Listar gastos eventuales"), m_times.lists));
}

QCoro::Task<GastosEventualesLista> GastosEventualesApi::listGastosEventualesTodos(std::optional<QString> fechaDesde,
                                                                                  std::optional<QString> fechaHasta)
{
    GastosEventualesLista lista;
    // The lambda is itself a coroutine and adds to `lista` by reference. Both live in this
    // method's frame, which must last until the whole read has been awaited.
    const auto readPage = [this, fechaDesde, fechaHasta, &lista](int page) -> QCoro::Task<ListPage<GastoEventual>> {
        url_rules::QueryItems query = pagedQuery(page);
        addNonEmpty(query, "fecha_desde", fechaDesde);
        addNonEmpty(query, "fecha_hasta", fechaHasta);
        QCoro::Task<QJsonObject> reading = objectCall("GET", gastosUrl(QString(), query), std::nullopt,
                                                      QStringLiteral("Listar gastos eventuales"), m_times.lists);
        const QJsonObject answer = co_await std::move(reading);
        ++lista.pages;
        ListPage<GastoEventual> out;
        const QJsonArray items = itemsOf(answer);
        // A page of 100 rows without a total leaves out.total empty, so the page's own size is not
        // taken for the size of the whole list.
        bool totalGiven = false;
        const qint64 pageTotal = totalOf(answer, items.size(), &totalGiven);
        if (totalGiven)
            out.total = pageTotal;
        for (const QJsonValue &item : items) {
            // Skipping the element would make the page look short, and a short page ends the read.
            if (!item.isObject())
                throw DecodeException(QStringLiteral("FormatException: un elemento de \"items\" no es un objeto."));
            out.items.append(GastoEventual::fromJson(item.toObject()));
        }
        co_return out;
    };
    // One page after the other, every row kept as sent, up to the service's
    // count, a short page or the row ceiling.
    PagedListPlan<GastoEventual> plan;
    plan.pageSize = pageSize;
    // The ceiling is never lower than the client's own row limit, so a larger m_maxRows is not
    // held back by the shared default; cutAt carries the exact limit.
    plan.ceiling = std::max<qsizetype>(m_maxRows, pagedListCeiling);
    plan.inFlight = 1;
    plan.cutAt = m_maxRows;
    plan.key = [](const GastoEventual &) { return qint64(0); };
    const std::function<QCoro::Task<ListPage<GastoEventual>>(int)> pages = readPage;
    // readPage uses this client through `this`, so the guard is tied to the client's lifetime.
    QCoro::Task<ListPage<GastoEventual>> reading = readEveryPage<GastoEventual>(pages, plan, AliveGuard(lifetime()));
    ListPage<GastoEventual> whole = co_await std::move(reading);
    const std::optional<qint64> total = whole.total;
    lista.items = std::move(whole.items);
    // The ceiling ends the read; it is cut when the service holds more.
    if (lista.items.size() >= m_maxRows) {
        // With a limit of 50000, a total of 50000 is complete and 50001 is cut. Without a total,
        // the reader's own flag or surplus rows decide, which is why this comes before the resize.
        // The resize can only shorten, as the list holds at least m_maxRows rows here.
        lista.cortada = total ? *total > m_maxRows : (whole.cut || lista.items.size() > m_maxRows);
        lista.items.resize(m_maxRows);
    }
    // The service's count stands even above the rows kept: 60000 held and 50000 kept gives total
    // 60000 with `cortada` set.
    lista.total = total.value_or(lista.items.size());
    co_return lista;
}

QCoro::Task<qint64> GastosEventualesApi::crearGastoEventual(GastoEventualEntrada entrada)
{
    QCoro::Task<HttpResponse> sending = send("POST", gastosUrl(QString()),
                                             orderedBodyOf(crearGastoEventualBody(entrada)), CallOptions{m_times.writes});
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw ServiciosApi::httpException(QStringLiteral("Registrar gasto eventual"), r);
    qint64 id = 0;
    // Only the reading of the id is wrapped. A refused request has already thrown its own
    // exception above, so callers can tell "not created" from "perhaps created".
    try {
        id = wholeIdOf(r, QStringLiteral("id_gasto"));
    } catch (const AppException &e) {
        throw GastoSinIdException(e.message());
    }
    co_return id;
}

QCoro::Task<void> GastosEventualesApi::actualizarGastoEventual(qint64 idGasto, GastoEventualEntrada entrada,
                                                               bool clearEjecutora)
{
    // The body is built before voidCall starts, so `entrada` need not outlive this method. The
    // limit for writes applies.
    return voidCall("PATCH", gastosUrl(QStringLiteral("/") + QString::number(idGasto)),
                    orderedBodyOf(actualizarGastoEventualBody(entrada, clearEjecutora)),
                    QStringLiteral("Actualizar gasto eventual"));
}

QCoro::Task<void> GastosEventualesApi::confirmarGastoEventual(qint64 idGasto)
{
    return voidCall("POST", gastosUrl(QStringLiteral("/") + QString::number(idGasto) + QStringLiteral("/confirmar")),
                    std::nullopt, QStringLiteral("Confirmar gasto eventual"));
}

QCoro::Task<QStringList> GastosEventualesApi::listDescripcionesGastosEventuales(qint64 idEconomico)
{
    // Asks for up to 200 texts in a single request; no further page is read.
    return textsAfter(objectCall("GET",
                                 gastosUrl(QStringLiteral("/descripciones"),
                                           {{QStringLiteral("id_economico"), QString::number(idEconomico)},
                                            {QStringLiteral("limit"), QStringLiteral("200")}}),
                                 std::nullopt, QStringLiteral("Catálogo descripciones de gasto"), m_times.lists),
                      true);
}
