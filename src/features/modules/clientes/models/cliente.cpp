#include "features/modules/clientes/models/cliente.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

namespace {

std::optional<qint64> optionalInteger(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    bool ok = false;
    const qint64 n = json::text(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

ClienteFiscalLaravelAvanzado ClienteFiscalLaravelAvanzado::fromJson(const QJsonObject &json)
{
    ClienteFiscalLaravelAvanzado f;
    f.fiscoraClientId = optionalInteger(json.value(QStringLiteral("fiscora_client_id")));
    f.codigoUbigeo = json::optText(json.value(QStringLiteral("codigo_ubigeo")));
    f.distrito = json::optText(json.value(QStringLiteral("distrito")));
    f.provincia = json::optText(json.value(QStringLiteral("provincia")));
    f.departamento = json::optText(json.value(QStringLiteral("departamento")));
    return f;
}

bool ClienteFiscalLaravelAvanzado::hasAnyData() const
{
    return (fiscoraClientId && *fiscoraClientId >= 1) || nonEmpty(codigoUbigeo) || nonEmpty(distrito)
           || nonEmpty(provincia) || nonEmpty(departamento);
}

Cliente Cliente::fromJson(const QJsonObject &json)
{
    Cliente c;
    c.idCliente = register_json::requiredInteger(json, QStringLiteral("id_cliente"));
    c.rucCliente = json::text(json.value(QStringLiteral("ruc_cliente")));
    c.razonSocial = json::optText(json.value(QStringLiteral("razon_social")));
    c.nombreComercial = json::optText(json.value(QStringLiteral("nombre_comercial")));
    c.direccion = json::optText(json.value(QStringLiteral("direccion")));
    c.telefono = json::optText(json.value(QStringLiteral("telefono")));
    c.email = json::optText(json.value(QStringLiteral("email")));
    c.esActivo = json::isTrue(json.value(QStringLiteral("es_activo")));
    const QJsonValue fiscal = json.value(QStringLiteral("fiscal_laravel_avanzado"));
    if (fiscal.isObject()) {
        const ClienteFiscalLaravelAvanzado data = ClienteFiscalLaravelAvanzado::fromJson(fiscal.toObject());
        if (data.hasAnyData())
            c.fiscalLaravelAvanzado = data;
    }
    return c;
}

QString Cliente::displayName() const
{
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
