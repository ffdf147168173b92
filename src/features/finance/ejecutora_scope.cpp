/*
 * Turns the user's rights into an optional set of unit ids and narrows expenses, voucher rows,
 * grouped payments and KPI ids with it. The row filters share gastoEnAlcance, so typed and JSON
 * rows follow one rule. Results are copies made with the rights of that moment: after watch
 * reports a change, filter the full list again, since a narrowed one cannot regain rows.
 */
#include "features/finance/ejecutora_scope.h"

#include "core/api/json_readers.h"
#include "services/session/permissions_notifier.h"

#include <algorithm>

EjecutorasPermitidas EjecutoraScope::ejecutorasPermitidasDesde(const PermissionsNotifier *notifier)
{
    // An empty set, not nullopt: nullopt would lift the restriction.
    if (!notifier)
        return QSet<qint64>{};
    const std::optional<QList<qint64>> &ids = notifier->permissions().ejecutorasPermitidas;
    if (!ids)
        return std::nullopt;
    return QSet<qint64>(ids->begin(), ids->end());
}

QMetaObject::Connection EjecutoraScope::watch(const PermissionsNotifier &notifier, QObject *receiver,
                                              std::function<void()> refiltrar)
{
    return QObject::connect(&notifier, &PermissionsNotifier::changed, receiver, std::move(refiltrar));
}

bool EjecutoraScope::gastoEnAlcance(std::optional<qint64> idEjecutora, const QSet<qint64> &permitidas,
                                    const QString &ambito)
{
    // Comes before the administrative rule, so a user with no units does not see administrative
    // rows either.
    if (permitidas.isEmpty())
        return false;
    if (!idEjecutora)
        return ambito.trimmed().toLower() == QLatin1String("administrativo");
    return permitidas.contains(*idEjecutora);
}

QList<GastoPendiente> EjecutoraScope::filtrarGastos(const QList<GastoPendiente> &gastos,
                                                    const EjecutorasPermitidas &permitidas)
{
    if (!permitidas)
        return gastos;
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : gastos)
        if (gastoEnAlcance(g.idEjecutora, *permitidas, g.economicoAmbito))
            out.append(g);
    return out;
}

QList<QJsonObject> EjecutoraScope::filtrarComprobantes(const QList<QJsonObject> &filas,
                                                       const EjecutorasPermitidas &permitidas)
{
    if (!permitidas)
        return filas;
    QList<QJsonObject> out;
    for (const QJsonObject &fila : filas) {
        bool ok = false;
        // Going through text accepts both 7 and "7" as unit 7.
        const qint64 id = json::text(fila.value(QStringLiteral("id_ejecutora"))).toLongLong(&ok);
        // Presence decides, not content: a null `economico_ambito` still hides `ambito`.
        const QJsonValue ambitoValue = fila.contains(QStringLiteral("economico_ambito"))
                                           ? fila.value(QStringLiteral("economico_ambito"))
                                           : fila.value(QStringLiteral("ambito"));
        if (gastoEnAlcance(ok ? std::optional<qint64>(id) : std::nullopt, *permitidas, json::text(ambitoValue)))
            out.append(fila);
    }
    return out;
}

QList<PagoConGastosGrupo> EjecutoraScope::filtrarPagosAgrupados(const QList<PagoConGastosGrupo> &grupos,
                                                                const EjecutorasPermitidas &permitidas)
{
    if (!permitidas)
        return grupos;
    QList<PagoConGastosGrupo> out;
    for (const PagoConGastosGrupo &grupo : grupos) {
        PagoConGastosGrupo kept;
        kept.pago = grupo.pago;
        // A payment of 300 that applied 100 to unit 1 and 200 to unit 2 shows 100 when only unit 1
        // is allowed. An expense without an applied amount stays listed and adds 0.
        Decimal aplicado;
        for (const GastoPendiente &g : grupo.gastos) {
            if (!gastoEnAlcance(g.idEjecutora, *permitidas, g.economicoAmbito))
                continue;
            kept.gastos.append(g);
            aplicado += g.montoAplicadoEnPago.value_or(Decimal());
        }
        if (kept.gastos.isEmpty())
            continue;
        kept.pago.monto = aplicado;
        out.append(kept);
    }
    return out;
}

QList<qint64> EjecutoraScope::ejecutorasParaKpi(const QList<qint64> &ids, const EjecutorasPermitidas &permitidas)
{
    QList<qint64> out;
    // Ids 5, 2, 5, 9 with 2 and 5 allowed give 2, 5; an empty allowed set gives an empty list.
    for (const qint64 id : ids)
        if ((!permitidas || permitidas->contains(id)) && !out.contains(id))
            out.append(id);
    std::sort(out.begin(), out.end());
    return out;
}
