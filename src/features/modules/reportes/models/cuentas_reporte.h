/*
 * Holds the report as plain values: a response owns two lists of accounts, and each account owns
 * its movements. The fromJson functions fill them from the outside in, and nothing here points
 * back to the JSON. Optional fields tell a missing value from an empty one, whereas the Decimal
 * fields cannot tell missing from zero.
 */
#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The read-only records of the receivables and payables report. fromJson
// throws DecodeException on a value of a kind its rules refuse.

struct MovimientoCuenta
{
    QString tipo;
    std::optional<QString> fecha;
    Decimal monto;
    QString moneda;
    std::optional<QString> estado;
    std::optional<QString> medioPago;
    std::optional<qint64> idRef;
    bool tieneVoucher = false;
    std::optional<QString> nombreVoucher;
    std::optional<QString> fileId;

    static MovimientoCuenta fromJson(const QJsonObject &o);
};

struct CuentaReporte
{
    QString lado;
    qint64 idRef = 0;
    QString codigo;
    QString contraparte;
    std::optional<QString> documento;
    std::optional<QString> fechaFactura;
    std::optional<QString> fechaOrigen;
    QString moneda;
    Decimal montoTotal;
    Decimal movido;
    Decimal pendiente;
    // Lower case, and possibly corrected by fromJson, so it can differ from the state received.
    QString estado;
    std::optional<qint64> diasAntiguedad;
    std::optional<QString> ejecutoraNombre;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> detalle;
    QList<MovimientoCuenta> movimientos;

    // Exact comparison that relies on fromJson having lower-cased the side; any other text, an
    // empty one included, counts as not receivable.
    bool esCobrar() const { return lado == QLatin1String("cxc"); }

    static CuentaReporte fromJson(const QJsonObject &o);
};

struct ReporteCuentasResponse
{
    QVariantMap kpis;
    QList<CuentaReporte> cuentasCobrar;
    QList<CuentaReporte> cuentasPagar;

    static ReporteCuentasResponse fromJson(const QJsonObject &o);
};
