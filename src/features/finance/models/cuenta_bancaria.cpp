/*
 * Builds a bank account from a wrapped or bare record, with defaults for missing values.
 */
#include "features/finance/models/cuenta_bancaria.h"

#include "features/finance/models/empresa_json_readers.h"

CuentaBancaria CuentaBancaria::fromJson(const QJsonObject &json)
{
    using namespace empresa_json;
    const QJsonObject o = envelope(json, QStringLiteral("CuentaBancaria"));
    CuentaBancaria c;
    c.idCuenta = whole(o, QStringLiteral("id_cuenta")).value_or(0);
    c.banco = textOr(o, QStringLiteral("banco"), QString());
    c.tipoCuenta = textOr(o, QStringLiteral("tipo_cuenta"), QStringLiteral("corriente"));
    c.moneda = textOr(o, QStringLiteral("moneda"), QStringLiteral("PEN"));
    c.numeroCuenta = text(o, QStringLiteral("numero_cuenta"));
    c.cci = text(o, QStringLiteral("cci"));
    c.titular = text(o, QStringLiteral("titular"));
    // A missing flag means active here, the opposite of BilleteraDigital.
    c.esActivo = trueUnlessFalse(o, QStringLiteral("es_activo"));
    c.saldoInicial = lenientAmount(o.value(QStringLiteral("saldo_inicial")));
    c.idInstrumento = whole(o, QStringLiteral("id_instrumento"));
    // Needs both ids read first. Account 7 without an instrument gets 7; a missing account id,
    // read as 0, leaves it unset.
    if (!c.idInstrumento && c.idCuenta >= 1)
        c.idInstrumento = c.idCuenta;
    return c;
}
