/*
 * Reads customers from the service's JSON and picks the name each one is shown by.
 * `Cliente::fromJson` hands the nested fiscal object to its own reader and keeps the result only
 * when it holds something, so a set `fiscalLaravelAvanzado` means there is data to use. Both
 * display names end in "Cliente <id>" when no usable text is left.
 */
#include "features/modules/clientes/models/cliente.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

namespace {

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

ClienteFiscalLaravelAvanzado ClienteFiscalLaravelAvanzado::fromJson(const QJsonObject &json)
{
    // The enum values index `names`, so the two lists must keep the same order and length; a field
    // added to one alone would shift the values read.
    enum Field { fiscoraClientIdField, codigoUbigeoField, distritoField, provinciaField, departamentoField };
    static const json::FieldNames names{"fiscora_client_id", "codigo_ubigeo", "distrito", "provincia", "departamento"};
    const json::Fields fields(json, names);
    ClienteFiscalLaravelAvanzado f;
    f.fiscoraClientId = register_json::optionalInteger(fields[fiscoraClientIdField]);
    f.codigoUbigeo = fields.optText(codigoUbigeoField);
    f.distrito = fields.optText(distritoField);
    f.provincia = fields.optText(provinciaField);
    f.departamento = fields.optText(departamentoField);
    return f;
}

bool ClienteFiscalLaravelAvanzado::hasAnyData() const
{
    // A client id below 1 counts as no id: an object holding only `fiscora_client_id` 0 has no
    // data.
    return (fiscoraClientId && *fiscoraClientId >= 1) || nonEmpty(codigoUbigeo) || nonEmpty(distrito)
           || nonEmpty(provincia) || nonEmpty(departamento);
}

Cliente Cliente::fromJson(const QJsonObject &json)
{
    enum Field {
        idField, rucField, razonField, comercialField, direccionField, telefonoField, emailField, activoField, fiscalField
    };
    static const json::FieldNames names{"id_cliente", "ruc_cliente", "razon_social", "nombre_comercial", "direccion",
                                        "telefono", "email", "es_activo", "fiscal_laravel_avanzado"};
    const json::Fields fields(json, names);
    Cliente c;
    c.idCliente = register_json::requiredInteger(fields[idField], u"id_cliente");
    c.rucCliente = fields.text(rucField);
    c.razonSocial = fields.optText(razonField);
    c.nombreComercial = fields.optText(comercialField);
    c.direccion = fields.optText(direccionField);
    c.telefono = fields.optText(telefonoField);
    c.email = fields.optText(emailField);
    c.esActivo = fields.isTrue(activoField);
    const QJsonValue fiscal = fields[fiscalField];
    // A missing, null or non-object value leaves the optional unset.
    if (fiscal.isObject()) {
        ClienteFiscalLaravelAvanzado data = ClienteFiscalLaravelAvanzado::fromJson(fiscal.toObject());
        if (data.hasAnyData())
            c.fiscalLaravelAvanzado = std::move(data);
    }
    return c;
}

QString Cliente::displayName() const
{
    // Tested untrimmed: a razón social of one space is returned here, while `displayShortName()`
    // skips it and, with no commercial name, gives "Cliente 7" for id 7.
    if (nonEmpty(razonSocial))
        return *razonSocial;
    if (nonEmpty(nombreComercial))
        return *nombreComercial;
    return QStringLiteral("Cliente %1").arg(idCliente);
}

QString Cliente::displayShortName() const
{
    const QString comercial = nombreComercial.value_or(QString()).trimmed();
    if (!comercial.isEmpty())
        return comercial;
    const QString razon = razonSocial.value_or(QString()).trimmed();
    if (!razon.isEmpty())
        return razon;
    return QStringLiteral("Cliente %1").arg(idCliente);
}
