#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The company profile, one per organisation.
struct EmpresaDatos
{
    std::optional<QString> alias;
    std::optional<QString> ruc;
    std::optional<QString> razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> domicilioFiscal;
    std::optional<qint64> idUbigeo;
    std::optional<QString> codigoUbigeo;
    std::optional<QString> departamento;
    std::optional<QString> provincia;
    std::optional<QString> distrito;
    std::optional<QString> emailContacto;
    std::optional<QString> telefonoContacto;
    std::optional<QString> regimenTributario;
    std::optional<double> coeficienteRenta;
    // The monthly income-tax instalment: its rate, method and the period the rate is for.
    std::optional<double> tasaPagoCuenta;
    std::optional<QString> metodoPagoCuenta;
    std::optional<QString> periodoTasaPagoCuenta;
    // The voucher-PDF settings and other e-invoicing data the service keeps with the company.
    QJsonObject fiscalLaravelAvanzado;

    // Reads the object under "data" when there is one. Throws DecodeException
    // for a "data" that is not an object or a number key of another type.
    static EmpresaDatos fromJson(const QJsonObject &json);

    // The first non-blank of razón social, nombre comercial, the names kept in
    // the e-invoicing data, and the alias; trimmed, empty when all are.
    QString nombreOrganizacion() const;
};
