#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The customer's data at the upstream e-invoicing service, as the service reports it.
struct ClienteFiscalLaravelAvanzado
{
    std::optional<qint64> fiscoraClientId;
    std::optional<QString> codigoUbigeo;
    std::optional<QString> distrito;
    std::optional<QString> provincia;
    std::optional<QString> departamento;

    static ClienteFiscalLaravelAvanzado fromJson(const QJsonObject &json);
    bool hasAnyData() const;

    bool operator==(const ClienteFiscalLaravelAvanzado &) const = default;
};

// One customer. Texts are kept as the service sent them (never trimmed).
struct Cliente
{
    qint64 idCliente = 0;
    QString rucCliente;
    std::optional<QString> razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> direccion;
    std::optional<QString> telefono;
    std::optional<QString> email;
    bool esActivo = false;
    std::optional<ClienteFiscalLaravelAvanzado> fiscalLaravelAvanzado;

    // Throws DecodeException when `id_cliente` is a text that is not an integer.
    static Cliente fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idCliente; }

    // Lists, searches and sorting: razón social, else nombre comercial, else "Cliente <id>".
    QString displayName() const;
    // Chips, cards and pickers: the trimmed commercial name first.
    QString displayShortName() const;

    bool operator==(const Cliente &) const = default;
};

// The location sent with a create or update.
struct ClienteUbicacionInput
{
    std::optional<QString> codigoUbigeo;
    std::optional<QString> departamento;
    std::optional<QString> provincia;
    std::optional<QString> distrito;
};

// The values a create or update sends; `ubicacion` only when given.
struct ClienteInput
{
    QString ruc;
    std::optional<QString> razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> direccion;
    std::optional<QString> telefono;
    std::optional<QString> email;
    std::optional<ClienteUbicacionInput> ubicacion;
};
