/*
 * Holds a user's redistribution of one payment over its expenses as typed text and parses that
 * text afresh for each total. The constructor fixes the set of ids and fills in the suggestions,
 * setTexto edits them, and montos, suma and cuadra read the same map through montoTipeado.
 */
#include "features/finance/domain/cuadre_pago_excepcion.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"

CuadrePagoExcepcionLinea CuadrePagoExcepcionLinea::fromMap(const QJsonObject &map)
{
    CuadrePagoExcepcionLinea linea;
    linea.idGasto = json::integer(map.value(QLatin1String("id_gasto"))).value_or(0);
    linea.descripcion = json::optText(map.value(QLatin1String("descripcion"))).value_or(QStringLiteral("Gasto"));
    linea.montoPago = json::decimalOr0(map.value(QLatin1String("monto_pago")));
    linea.montoComprobante = json::decimalOr0(map.value(QLatin1String("monto_comprobante")));
    const QJsonValue sugerido = map.value(QLatin1String("monto_sugerido"));
    // A sent 0 stays 0: with a voucher of 80.00 the line starts at 0.00, while a missing
    // suggestion starts it at 80.00.
    linea.montoSugerido = sugerido.isUndefined() || sugerido.isNull() ? linea.montoComprobante : json::decimalOr0(sugerido);
    return linea;
}

CuadrePagoExcepcionCuadre::CuadrePagoExcepcionCuadre(const QList<CuadrePagoExcepcionLinea> &lineas, Decimal pagoTotal)
    : m_pagoTotal(pagoTotal)
{
    // Inserting replaces, so a repeated id is counted once in suma.
    for (const CuadrePagoExcepcionLinea &linea : lineas)
        m_textos.insert(linea.idGasto, linea.montoSugerido.toString(2));
}

void CuadrePagoExcepcionCuadre::setTexto(qint64 idGasto, const QString &texto)
{
    // An unknown id is dropped; adding it would bring an amount outside the payment into suma.
    if (m_textos.contains(idGasto))
        m_textos.insert(idGasto, texto);
}

Decimal CuadrePagoExcepcionCuadre::montoTipeado(const QString &texto)
{
    return parseMonto(texto).value_or(Decimal());
}

QMap<qint64, Decimal> CuadrePagoExcepcionCuadre::montos() const
{
    QMap<qint64, Decimal> montos;
    for (auto it = m_textos.cbegin(); it != m_textos.cend(); ++it)
        montos.insert(it.key(), montoTipeado(it.value()));
    return montos;
}

Decimal CuadrePagoExcepcionCuadre::suma() const
{
    Decimal total;
    for (const QString &texto : m_textos)
        total += montoTipeado(texto);
    return total;
}

bool CuadrePagoExcepcionCuadre::cuadra() const
{
    // abs() treats excess and shortfall alike, and a difference equal to the tolerance still
    // balances.
    return (suma() - m_pagoTotal).abs() <= kTolerancia;
}
