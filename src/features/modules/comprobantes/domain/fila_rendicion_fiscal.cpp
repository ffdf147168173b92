/*
 * Turns an expense and the payment and mode resolved for it into the unit that vouchers justify,
 * and derives the keys that identify that unit. fromResolved settles the kind of row; claves then
 * picks one set of keys from the mode and the ids present. The public key methods read that one
 * set, so they agree on the kind of row.
 */
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"

#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

ComprobanteFiscalFlowMode comprobanteFiscalFlowModeFromRaw(const std::optional<QString> &raw)
{
    // An absent text becomes an empty one, matches no branch and ends as desconocido.
    const QString modo = raw.value_or(QString()).trimmed().toLower();
    if (modo == QLatin1String("por_gasto") || modo == QLatin1String("cada_gasto"))
        return ComprobanteFiscalFlowMode::porGasto;
    if (modo == QLatin1String("para_todos"))
        return ComprobanteFiscalFlowMode::paraTodos;
    if (modo == QLatin1String("agrupacion_libre"))
        return ComprobanteFiscalFlowMode::agrupacionLibre;
    return ComprobanteFiscalFlowMode::desconocido;
}

namespace {

// An id of zero or below counts as missing, here and in the choice of keys.
bool positivoFila(const std::optional<qint64> &n)
{
    return n && *n > 0;
}

} // namespace

FilaRendicionFiscal::FilaRendicionFiscal(ComprobanteFiscalFlowMode modo, qint64 idGasto, QList<qint64> idsGasto,
                                         std::optional<qint64> idPago, std::optional<qint64> idAplicacion,
                                         std::optional<qint64> grupo)
    : m_modo(modo),
      m_idGasto(idGasto),
      m_idsGasto(std::move(idsGasto)),
      m_idPago(idPago),
      m_idAplicacion(idAplicacion),
      m_grupo(grupo)
{
}

FilaRendicionFiscal FilaRendicionFiscal::fromResolved(const GastoPendiente &gasto, std::optional<qint64> idPago,
                                                      ComprobanteFiscalFlowMode modo)
{
    const std::optional<qint64> pagoPlan = ComprobanteGrupoAgrupacion::idPagoDesdeMeta(gasto.metaJson);
    const QList<qint64> idsPlan = ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(gasto.metaJson);
    const std::optional<qint64> grupo =
        gasto.metaJson ? comprobante_json::entero(gasto.metaJson->value(QStringLiteral("comprobante_grupo"))) : std::nullopt;
    // All three markers are needed: payment, group number and at least one expense. With one
    // missing, the row is a single expense under the caller's mode.
    if (positivoFila(pagoPlan) && positivoFila(grupo) && !idsPlan.isEmpty())
        return FilaRendicionFiscal(ComprobanteFiscalFlowMode::agrupacionLibre, gasto.idGasto, idsPlan, pagoPlan,
                                   gasto.idAplicacionPago, grupo);
    return FilaRendicionFiscal(modo, gasto.idGasto, {gasto.idGasto}, positivoFila(idPago) ? idPago : std::nullopt,
                               gasto.idAplicacionPago, std::nullopt);
}

bool FilaRendicionFiscal::agrupada() const
{
    return m_modo == ComprobanteFiscalFlowMode::agrupacionLibre || positivoFila(m_grupo);
}

FilaRendicionFiscal::Claves FilaRendicionFiscal::claves() const
{
    // The order of these tests is the precedence. A row grouped by mode alone, without a group
    // number, falls through to the later cases.
    if (agrupada() && positivoFila(m_idPago) && positivoFila(m_grupo)) {
        const QString k = QStringLiteral("gr:%1:%2").arg(*m_idPago).arg(*m_grupo);
        // Payment 12 with group 4 gives "gr:12:4" and -(12 * 10000 + 4) = -120004.
        return {k, k, -(*m_idPago * 10000 + *m_grupo)};
    }
    if (m_modo == ComprobanteFiscalFlowMode::paraTodos && positivoFila(m_idPago)) {
        const QString k = QStringLiteral("pago:%1").arg(*m_idPago);
        // Payment 7 gives "pago:7" and -900000007.
        return {k, k, -(*m_idPago + 900000000)};
    }
    if (positivoFila(m_idAplicacion)) {
        const QString k = QStringLiteral("ap:%1").arg(*m_idAplicacion);
        return {k, k, -*m_idAplicacion};
    }
    // No assignment key here. Expense 8 under payment 5 gives "gasto:8:pago:5" and -(8 * 100000 +
    // 5) = -800005.
    if (positivoFila(m_idPago))
        return {std::nullopt, QStringLiteral("gasto:%1:pago:%2").arg(m_idGasto).arg(*m_idPago),
                -(m_idGasto * 100000 + *m_idPago)};
    // With no usable payment or application, the integer key is the expense id itself, not
    // negated.
    return {std::nullopt, QStringLiteral("g:%1").arg(m_idGasto), m_idGasto};
}

std::optional<QString> FilaRendicionFiscal::assignmentKey() const
{
    return claves().asignacion;
}

QString FilaRendicionFiscal::groupingKey() const
{
    return claves().agrupacion;
}

QString FilaRendicionFiscal::selectionDedupeKey() const
{
    const Claves c = claves();
    // Where claves sets an assignment key it equals the grouping key, so this gives the same text
    // as groupingKey.
    return c.asignacion.value_or(c.agrupacion);
}

qint64 FilaRendicionFiscal::defaultCheckboxKey() const
{
    return claves().casilla;
}

bool FilaRendicionFiscal::usaRelacionPorPago() const
{
    return m_modo == ComprobanteFiscalFlowMode::paraTodos || agrupada();
}
