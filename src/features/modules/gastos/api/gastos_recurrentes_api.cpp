/*
 * Reads, assigns and confirms the recurring expenses of one service. The two writes go through
 * voidCall, while the read calls send itself because it needs the reply's text as well as its
 * parsed form. All three build their address in gastosRecurrentesPathOf and use the `recurrentes`
 * limit.
 */
#include "features/modules/gastos/api/gastos_eventuales_api.h"

#include "core/api/json_readers.h"
#include "core/api/json_text_list.h"
#include "core/api/ordered_json.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

using namespace servicios_api_internal;

namespace {

// `rest` is empty for the assignment itself or starts with a slash, as "/confirmar" does.
QString gastosRecurrentesPathOf(qint64 idServicio, const QString &rest)
{
    return servicioPath(idServicio, QStringLiteral("/gastos-recurrentes") + rest);
}

OrderedJsonObject asignarGastosRecurrentesBody(const QList<GastoRecurrenteItem> &items)
{
    OrderedJsonArray lista;
    for (const GastoRecurrenteItem &item : items) {
        // Amounts of 120, 0 and -5 send one item. When no amount is above 0 the body equals that
        // of an empty list, which removes the assignment.
        if (item.monto <= Decimal())
            continue;
        OrderedJsonObject o;
        o.insert(QStringLiteral("id_economico"), item.idEconomico);
        o.insert(QStringLiteral("monto"), item.monto);
        // Presence decides here, not content: an empty description is still sent.
        if (item.descripcion)
            o.insert(QStringLiteral("descripcion"), *item.descripcion);
        if (item.conceptoCompensacion)
            o.insert(QStringLiteral("concepto_compensacion"), *item.conceptoCompensacion);
        lista.append(o);
    }
    OrderedJsonObject body;
    body.insert(QStringLiteral("items"), lista);
    return body;
}

} // namespace

QCoro::Task<QList<GastoRecurrenteAsignado>> GastosEventualesApi::listGastosRecurrentes(qint64 idServicio)
{
    QCoro::Task<HttpResponse> sending = send("GET", urlPlain(gastosRecurrentesPathOf(idServicio, QString())),
                                             std::nullopt, CallOptions{m_times.recurrentes});
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw ServiciosApi::httpException(QStringLiteral("Listar gastos recurrentes"), r);
    // Kept in a variable because it is read twice, once as JSON and once as text.
    const QByteArray body = utf8BodyOf(r, false);
    const QJsonArray items = itemsOf(objectOfBody(body));
    // Qt reads 12.0 as 12; only the text tells, element by element.
    const QList<bool> fraccion = json_text::nonIntegerMemberPerElement(body, u"items", u"id_economico");
    QList<GastoRecurrenteAsignado> out;
    out.reserve(items.size());
    // Ids written 12 and 12.0 give false and true. The size check counts an element without a flag
    // as false, and the raw value is kept, so positions match the reply's.
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append(GastoRecurrenteAsignado{items.at(i), i < fraccion.size() && fraccion.at(i)});
    co_return out;
}

QCoro::Task<void> GastosEventualesApi::asignarGastosRecurrentes(qint64 idServicio, QList<GastoRecurrenteItem> items)
{
    return voidCall("POST", urlPlain(gastosRecurrentesPathOf(idServicio, QString())),
                    orderedBodyOf(asignarGastosRecurrentesBody(items)), QStringLiteral("Asignar gastos recurrentes"),
                    m_times.recurrentes);
}

QCoro::Task<void> GastosEventualesApi::confirmarGastosRecurrentes(qint64 idServicio)
{
    // Sends no body; the service's id in the path says what is confirmed.
    return voidCall("POST", urlPlain(gastosRecurrentesPathOf(idServicio, QStringLiteral("/confirmar"))), std::nullopt,
                    QStringLiteral("Confirmar gastos recurrentes"), m_times.recurrentes);
}
