#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One choice of a datum the service asks for before issuing.
struct CampoEmisionOpcion
{
    QString value;
    QString label;

    static CampoEmisionOpcion fromJson(const QJsonObject &o);
    friend bool operator==(const CampoEmisionOpcion &, const CampoEmisionOpcion &) = default;
};

// A datum the service asks for, or offers to change, before issuing (the
// mineral type, the advance, the credit instalments).
struct CampoEmisionRequerido
{
    // The parameter key the datum feeds ("tipo_mineral", "adelanto", …).
    QString campo;
    QString label;
    bool requerido = false;
    // The value the service used in this preparation, as received.
    std::optional<QJsonValue> valorActual;
    std::optional<QString> moneda;
    std::optional<QString> motivo;
    QList<CampoEmisionOpcion> opciones;

    static CampoEmisionRequerido fromJson(const QJsonObject &o);
    friend bool operator==(const CampoEmisionRequerido &, const CampoEmisionRequerido &) = default;
};

// The invoice the service pre-assembled for a transport service, kept as
// received; every getter reads it with a default and never fails.
class FacturaPreensamblada
{
public:
    FacturaPreensamblada() = default;
    static FacturaPreensamblada fromJson(QJsonObject json);

    const QJsonObject &json() const { return m_json; }

    // The text of "tipo_comprobante"; "01" when absent or null.
    QString tipoComprobanteCodigo() const;
    // "total", or "monto_total" when "total" is absent or null.
    Decimal total() const;
    Decimal baseImponible() const;
    Decimal detraccion() const;
    QString descripcionLinea() const;
    // The texts of an "observaciones" list, trimmed, blanks dropped.
    QStringList observacionesTextos() const;
    std::optional<QJsonObject> resumenEmision() const;
    QList<CampoEmisionRequerido> camposRequeridosEmision() const;
    Decimal adelantoMonto() const;
    std::optional<qint64> idModeloUsado() const;
    // The templates offered, each with a numeric "id_modelo".
    QList<QJsonObject> modelosDisponibles() const;

private:
    QJsonObject m_json;
};
