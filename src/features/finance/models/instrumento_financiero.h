#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One financial instrument of the company: a bank account's ledger, a credit
// card or line, a loan or a capital contribution (`tipo`); the terms of each
// kind travel in `metaJson`.
struct InstrumentoFinanciero
{
    qint64 idInstrumento = 0;
    qint64 idOrganizacion = 0;
    std::optional<qint64> idEmpresa;
    QString tipo;
    QString alias;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> banco;
    bool esActivo = true;
    bool puedeSerLibro = true;
    std::optional<double> umbralAlertaSaldo;
    QJsonObject metaJson;
    std::optional<QString> frecuenciaCuotas;
    std::optional<QDateTime> createdAt;

    // Reads the object itself (no "data" envelope). Throws DecodeException
    // when an id is missing or a number key holds another type.
    static InstrumentoFinanciero fromJson(const QJsonObject &json);
};

// An instrument as the detail endpoint gives it, with its instalments.
struct InstrumentoDetalle : InstrumentoFinanciero
{
    std::optional<qint64> cuotasTotal;
    std::optional<qint64> cuotasPagadas;
    std::optional<QDate> proximoVencimiento;

    static InstrumentoDetalle fromJson(const QJsonObject &json);
};
