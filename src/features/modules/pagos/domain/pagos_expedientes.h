#pragma once

#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The key of the expenses without a service dossier.
inline const QString kPagosSinExpediente = QStringLiteral("__sin_exp__");

// "EVE-00000123": how an eventual expense without service code is named.
QString codigoGastoEventual(qint64 idGasto);

// "exp:" and the lower-case dossier code, or "__sin_exp__".
QString pagarExpedienteKey(const GastoPendiente &gasto);
// The service code, the eventual code, or "—".
QString textoExpedienteGasto(const GastoPendiente &gasto);
// "Sin expediente", the dossier text of the first expense with the key
// (looked for in `itemsGrupo` first), else what the key itself says.
QString pagarExpedienteLabel(const QString &key, const QList<GastoPendiente> &gastos,
                             const QList<GastoPendiente> *itemsGrupo = nullptr);
// A group's label from its first expense (every expense of a group has its key).
QString pagarExpedienteLabelDeGrupo(const QString &key, const GastoPendiente &primera);
// The smallest service id above 0 of a dossier's expenses, or 0.
qint64 ordenCreacionServicioExpediente(const QList<GastoPendiente> &gastos);

using PagosGrupoExpediente = QPair<QString, QList<GastoPendiente>>;
// Negative when dossier `a` is listed before `b`: no dossier first, then the
// newest service first, then by label.
int compareExpedienteKeysPorCreacion(const QString &a, const QString &b,
                                     const QHash<QString, QList<GastoPendiente>> &porKey,
                                     const QList<GastoPendiente> &todos);
// The expenses grouped by dossier, in dossier order; each group keeps the input order.
QList<PagosGrupoExpediente> orderedExpedienteGroups(const QList<GastoPendiente> &gastos);
// The same groups as positions in `gastos`, so a caller that only reorders copies no expense.
struct PagosGrupoExpedienteIndices
{
    QString key;
    QList<qsizetype> indices;
};
QList<PagosGrupoExpedienteIndices> gruposExpedienteOrdenados(const QList<GastoPendiente> &gastos);

// "<dossier key>::pago::<id>".
QString pagoSubgrupoKey(const QString &expedienteKey, qint64 idPago);

// A line of a payment block as an expense in that operation.
GastoPendiente lineaDesdeBloquePago(const PagosCtrlLookup &ctrl, const GastoPendiente &linea, const Pago &pago);

// One group of the paid listing: a payment operation, or one line without payment.
struct PagosGrupoPagoListado
{
    QString clave;
    std::optional<qint64> idPago;
    QList<GastoPendiente> gastos;
    bool esGrupoPago = false;
};

// The payment a paid line is grouped under, if any.
std::optional<qint64> idPagoGrupoDeLineaPagada(const PagosCtrlLookup &ctrl, const GastoPendiente &linea);
// The paid lines grouped by payment: dated groups first (later first), then
// by payment id (higher first); lines inside a group by expense id.
QList<PagosGrupoPagoListado> gruposPagadoListadoPlano(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &lineas);
std::optional<QDate> fechaGrupoPagadoListado(const PagosCtrlLookup &ctrl, const PagosGrupoPagoListado &grupo);
