#pragma once

#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago_con_gastos_grupo.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class PermissionsNotifier;
class QObject;

// The executing units a user may see: none means no restriction, an empty
// set means no executing unit at all.
using EjecutorasPermitidas = std::optional<QSet<qint64>>;

// Narrows treasury and voucher rows to the executing units of the signed-in
// user. Rows without a unit are visible only when they are administrative.
class EjecutoraScope
{
public:
    EjecutoraScope() = delete;

    // The notifier's allowed set as it is now. Rights stay closed until the
    // profile is read, so callers filter again on watch() below; without a
    // notifier nothing is allowed.
    static EjecutorasPermitidas ejecutorasPermitidasDesde(const PermissionsNotifier *notifier);
    // Calls `refiltrar` each time the user's rights change (the profile
    // arriving after a list was filtered), while `receiver` lives.
    static QMetaObject::Connection watch(const PermissionsNotifier &notifier, QObject *receiver,
                                         std::function<void()> refiltrar);

    static bool gastoEnAlcance(std::optional<qint64> idEjecutora, const QSet<qint64> &permitidas,
                               const QString &ambito);
    static QList<GastoPendiente> filtrarGastos(const QList<GastoPendiente> &gastos, const EjecutorasPermitidas &permitidas);
    // Voucher rows: the unit from `id_ejecutora` (a text that is no whole
    // number counts as none), the scope word from `economico_ambito`, else `ambito`.
    static QList<QJsonObject> filtrarComprobantes(const QList<QJsonObject> &filas, const EjecutorasPermitidas &permitidas);
    // Keeps the visible expenses of each group; the payment's amount becomes
    // the sum of what it applied to them. Groups left empty are dropped.
    static QList<PagoConGastosGrupo> filtrarPagosAgrupados(const QList<PagoConGastosGrupo> &grupos,
                                                           const EjecutorasPermitidas &permitidas);
    // Distinct ids, ascending, limited to the allowed set when there is one.
    static QList<qint64> ejecutorasParaKpi(const QList<qint64> &ids, const EjecutorasPermitidas &permitidas);
};
