#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A payment made from one of the company's accounts, wallets or credit
// instruments, applied to one or more expenses. Text members hold the
// service's value as received (not trimmed).
struct Pago
{
    qint64 idPago = 0;
    qint64 idOrganizacion = 0;
    // A business date; none when the service gave none it could read, so
    // no date is ever made up for a payment.
    std::optional<QDate> fechaPago;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString metodo = QStringLiteral("transferencia");
    std::optional<QString> medioPago;
    std::optional<QString> referencia;
    std::optional<qint64> idInstrumentoLibro;
    std::optional<qint64> idInstrumentoOperativo;
    std::optional<qint64> idBilletera;
    std::optional<QString> origen;
    std::optional<QString> subtipo;
    std::optional<QString> concepto;
    // "borrador" or "confirmado".
    QString estado = QStringLiteral("confirmado");
    // The service's stamp; orders payments of one day.
    std::optional<QDateTime> fechaCreacion;
    std::optional<QString> cuentaEmpresaBanco;
    std::optional<QString> cuentaEmpresaMoneda;
    // The payment's own (first) voucher file.
    std::optional<QString> nombrePdfVoucher;
    std::optional<QString> pagoFileId;
    std::optional<QString> ejecutoraNombre;
    std::optional<QString> descripcionPago;
    std::optional<QString> modalidad;
    std::optional<qint64> idEconomico;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoAmbito;
    std::optional<Decimal> itf;
    std::optional<Decimal> comisionBancaria;
    // The voucher plan and the extra vouchers live here.
    std::optional<QJsonObject> metaJson;

    // Throws DecodeException when `id_pago` is missing or `id_pago` or
    // `id_organizacion` is not a whole number; other fields fall back to
    // their defaults.
    static Pago fromJson(const QJsonObject &json);

    // The same payment in another state (a draft marked "confirmado").
    Pago copyWith(const QString &nuevoEstado) const;

    // "BCP - soles", "BCP" without currency, "Instrumento #12" without bank, or "—".
    QString cuentaLabel() const;
    // The description, or "Pago PEN 150.00".
    QString descripcionCorta() const;
    // "Generica · Especifica", one of them, or none.
    std::optional<QString> economicoChipLabel() const;

    bool operator==(const Pago &) const = default;
};
