#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One expense of a payment whose voucher does not match it.
struct CuadrePagoExcepcionLinea
{
    qint64 idGasto = 0;
    QString descripcion = QStringLiteral("Gasto");
    Decimal montoPago;
    Decimal montoComprobante;
    Decimal montoSugerido;

    // A line of the confirmation preview: unreadable ids and amounts are 0, a
    // missing or null description is "Gasto", a missing or null
    // `monto_sugerido` takes `monto_comprobante`.
    static CuadrePagoExcepcionLinea fromMap(const QJsonObject &map);
};

// The payment's redistribution as the user types it: one text per expense id
// (lines that repeat an id share the last one's text), each read with
// parseMonto, and the verdict whether they add up to the payment total.
class CuadrePagoExcepcionCuadre
{
public:
    // The sum may differ from the payment total by this much.
    static constexpr Decimal kTolerancia = Decimal::fromUnits(200);

    CuadrePagoExcepcionCuadre(const QList<CuadrePagoExcepcionLinea> &lineas, Decimal pagoTotal);

    // Each id starts with its suggestion written with two decimals.
    QString texto(qint64 idGasto) const { return m_textos.value(idGasto); }
    void setTexto(qint64 idGasto, const QString &texto);
    bool contiene(qint64 idGasto) const { return m_textos.contains(idGasto); }

    // The amount of each id: blank or unreadable text counts as 0.
    QMap<qint64, Decimal> montos() const;
    Decimal suma() const;
    Decimal pagoTotal() const { return m_pagoTotal; }
    bool cuadra() const;

    // A typed amount as the balancing reads it.
    static Decimal montoTipeado(const QString &texto);

private:
    QMap<qint64, QString> m_textos;
    Decimal m_pagoTotal;
};
