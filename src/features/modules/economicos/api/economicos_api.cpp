/*
 * Turns catalogue operations into requests and the JSON that comes back into values. apiTable()
 * hands the RegisterApi base its paths, paging and failure texts, so full listing, create and
 * update run in the base, the last two with the body from economicoBody(). getByContexto() and
 * setActive() fall outside that table's shapes and go through callForBody() themselves. The
 * functions that build a query or a body, or read a reply, are static and touch no network.
 */
#include "features/modules/economicos/api/economicos_api.h"

#include "core/api/ordered_json.h"

#include <QJsonArray>

namespace {

const QString kListPath = QStringLiteral("/economicos/");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

RegisterApiTable EconomicosApi::apiTable()
{
    RegisterApiTable t;
    // The table is built before the base class exists, so it uses constants and static members and
    // nothing of the object.
    t.pathRule = RegisterPathRule::underApiAuth;
    t.listPath = kListPath;
    t.recordPath = QStringLiteral("/economicos/%1");
    // Fixed for the full listing; the paged list() sends whichever value its caller passes.
    t.listQuery = {{QStringLiteral("include_inactive"), boolText(true)}};
    // Every page is read: a catalogue past a fixed number of pages must not lose concepts.
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    // In this pair and the ones below, the first text is for a failed request and the second for a
    // timeout.
    t.list = {QStringLiteral("Error listando económicos"),
              QStringLiteral("La carga de económicos se demoró demasiado (timeout).")};
    t.detail = {QStringLiteral("Error obteniendo económico"),
                QStringLiteral("La carga del económico se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando económico"),
                QStringLiteral("El guardado del económico se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando económico"),
                QStringLiteral("La actualización del económico se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error cambiando estado de económico"),
                    QStringLiteral("Cambiar estado se demoró demasiado (timeout).")};
    return t;
}

EconomicosApi::EconomicosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId), apiTable())
{
}

// The search term goes first when there is one. pageQuery(false, 2, 100, "luz") gives search=luz,
// include_inactive=false, page=2, page_size=100; a null or empty search drops just its own item.
url_rules::QueryItems EconomicosApi::pageQuery(bool includeInactive, int page, int pageSize,
                                                const std::optional<QString> &search)
{
    url_rules::QueryItems query;
    if (search && !search->isEmpty())
        query.append({QStringLiteral("search"), *search});
    query.append({QStringLiteral("include_inactive"), boolText(includeInactive)});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("page_size"), QString::number(pageSize)});
    return query;
}

// Not a coroutine: the query is built at once from the arguments, and the task returned is the one
// of listPage().
QCoro::Task<QList<Economico>> EconomicosApi::list(bool includeInactive, int page, int pageSize,
                                                  std::optional<QString> search)
{
    return listPage(pageQuery(includeInactive, page, pageSize, search));
}

// A reply that is no object, or whose list is of another type, throws; a missing or null list is a
// valid empty answer. One row that is not an object fails the whole reading, so no partial list
// comes back.
QList<EconomicoItem> EconomicosApi::readContexto(const QByteArray &body)
{
    const QJsonValue reply = decodeJson(body);
    if (!reply.isObject())
        throw DecodeException(QStringLiteral("La respuesta no trae la lista de económicos."));
    const QJsonValue rows = reply.toObject().value(QStringLiteral("economicos"));
    QList<EconomicoItem> items;
    if (rows.isNull() || rows.isUndefined())
        return items;
    if (!rows.isArray())
        throw DecodeException(QStringLiteral("La respuesta no trae la lista de económicos."));
    // Works on the raw body, before the first item is built from it; the empty answer above
    // returns without this check.
    Economico::checkReplyText(body);
    const QJsonArray list = rows.toArray();
    items.reserve(list.size());
    for (const QJsonValue &row : list) {
        if (!row.isObject())
            throw DecodeException(QStringLiteral("La respuesta trae un registro que no es un objeto."));
        items.append(EconomicoItem::fromJson(row.toObject()));
    }
    return items;
}

QCoro::Task<QList<EconomicoItem>> EconomicosApi::getByContexto(QString origen, std::optional<QString> subtipo)
{
    url_rules::QueryItems query;
    // The origin is sent even if trimming leaves it empty, while a blank subtype is left out of
    // the query.
    query.append({QStringLiteral("origen"), origen.trimmed()});
    if (subtipo && !subtipo->trimmed().isEmpty())
        query.append({QStringLiteral("subtipo"), subtipo->trimmed()});
    QCoro::Task<QByteArray> sending = callForBody("GET", QStringLiteral("/economicos/por-contexto"), std::nullopt,
                                                  QStringLiteral("Error listando económicos por contexto"),
                                                  std::move(query));
    const QByteArray body = co_await std::move(sending);
    co_return readContexto(body);
}

// Sends {"es_activo":false} to the record's path with /status added. The reply's body is dropped;
// the wait lets a failure reach the caller.
QCoro::Task<void> EconomicosApi::setActive(qint64 id)
{
    QByteArray body = OrderedJsonObject{{QStringLiteral("es_activo"), false}}.toJson();
    QCoro::Task<QByteArray> sending = callForBody("PATCH", table().pathOf(id) + QStringLiteral("/status"),
                                                  std::move(body), table().deactivate.failure);
    co_await std::move(sending);
}

QByteArray EconomicosApi::economicoBody(const EconomicoInput &input)
{
    OrderedJsonObject body;
    // A null or blank text is left out, in updates too.
    const auto putText = [&body](const QString &key, const std::optional<QString> &text) {
        // The trimmed text is what is tested and sent: " Luz " goes out as "Luz".
        if (text && !text->trimmed().isEmpty())
            body.insert(key, text->trimmed());
    };
    putText(QStringLiteral("transaccion"), input.transaccion);
    putText(QStringLiteral("frecuencia"), input.frecuencia);
    putText(QStringLiteral("grupo"), input.grupo);
    putText(QStringLiteral("generica"), input.generica);
    putText(QStringLiteral("especifica"), input.especifica);
    // Tested for presence and not for value, so an amount of zero is sent.
    if (input.montoProgramado)
        body.insert(QStringLiteral("monto_programado"), *input.montoProgramado);
    // Unlike the texts, this key is in the body whatever the input holds: the exact word
    // "administrativo" is kept, and anything else, an empty text included, goes out as
    // "operativo".
    body.insert(QStringLiteral("ambito"), input.ambito == QLatin1String("administrativo")
                                              ? QStringLiteral("administrativo")
                                              : QStringLiteral("operativo"));
    putText(QStringLiteral("detalle_auxiliar"), input.detalleAuxiliar);
    return body.toJson();
}
