#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// The compliance figures of a range. Counts, rate and thresholds must be
// JSON numbers when present: anything else fails the reading (AppException).
struct BancarizacionEstadisticas
{
    qint64 totalSujetos = 0;
    qint64 conBancarizacion = 0;
    qint64 sinBancarizacion = 0;
    Decimal tasaCumplimiento = Decimal::fromInteger(100);
    Decimal umbralPen = Decimal::fromInteger(2000);
    Decimal umbralUsd = Decimal::fromInteger(500);

    static BancarizacionEstadisticas fromJson(const QJsonObject &json);
    friend bool operator==(const BancarizacionEstadisticas &, const BancarizacionEstadisticas &) = default;
};

// A voucher subject to the rule that has no means of payment recorded. A
// present "monto" that is no JSON number fails the reading.
struct DocumentoSinBancarizacion
{
    QString tipoDocumento;
    QString numeroCompleto;
    QString cliente;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> fechaEmision;

    static DocumentoSinBancarizacion fromJson(const QJsonObject &json);
    friend bool operator==(const DocumentoSinBancarizacion &, const DocumentoSinBancarizacion &) = default;
};

// A means of payment and what registering it asks for; a flag holds only for
// the literal true.
struct BancarizacionMedioPago
{
    QString codigo;
    QString descripcion;
    bool requiereNumeroOperacion = false;
    bool requiereBanco = false;
    bool requiereFecha = false;

    static BancarizacionMedioPago fromJson(const QJsonObject &json);
    friend bool operator==(const BancarizacionMedioPago &, const BancarizacionMedioPago &) = default;
};

// "YYYY-MM" of a month.
QString bancarizacionMesTexto(int anio, int mes);
// The range of a month's requests: its 1st, and today for the current month
// (`hoy`), else its last day.
QString bancarizacionDesde(int anio, int mes);
QString bancarizacionHasta(int anio, int mes, const QDate &hoy);
