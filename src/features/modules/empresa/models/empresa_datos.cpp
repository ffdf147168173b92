/*
 * Decodes the service's company JSON into a record of optional fields and picks one display name
 * from it. fromJson unwraps the envelope, then reads key by key through the shared typed readers,
 * so a value of the wrong type stops the decoding before a record is returned. nombreOrganizacion
 * needs only the fields already stored.
 */
#include "features/modules/empresa/models/empresa_datos.h"

#include "core/api/json_readers.h"
#include "features/finance/models/empresa_json_readers.h"

EmpresaDatos EmpresaDatos::fromJson(const QJsonObject &json)
{
    using namespace empresa_json;
    const QJsonObject o = envelope(json, QStringLiteral("EmpresaDatos"));
    // Checked for their type only: the record does not keep them.
    whole(o, QStringLiteral("id_organizacion"));
    whole(o, QStringLiteral("id_empresa"));

    EmpresaDatos d;
    d.alias = text(o, QStringLiteral("alias"));
    d.ruc = text(o, QStringLiteral("ruc"));
    d.razonSocial = text(o, QStringLiteral("razon_social"));
    d.nombreComercial = text(o, QStringLiteral("nombre_comercial"));
    d.domicilioFiscal = text(o, QStringLiteral("domicilio_fiscal"));
    d.idUbigeo = whole(o, QStringLiteral("id_ubigeo"));
    d.codigoUbigeo = text(o, QStringLiteral("codigo_ubigeo"));
    d.departamento = text(o, QStringLiteral("departamento"));
    d.provincia = text(o, QStringLiteral("provincia"));
    d.distrito = text(o, QStringLiteral("distrito"));
    d.emailContacto = text(o, QStringLiteral("email_contacto"));
    d.telefonoContacto = text(o, QStringLiteral("telefono_contacto"));
    d.regimenTributario = text(o, QStringLiteral("regimen_tributario"));
    d.coeficienteRenta = real(o, QStringLiteral("coeficiente_renta"));
    d.tasaPagoCuenta = real(o, QStringLiteral("tasa_pago_cuenta"));
    d.metodoPagoCuenta = text(o, QStringLiteral("metodo_pago_cuenta"));
    d.periodoTasaPagoCuenta = text(o, QStringLiteral("periodo_tasa_pago_cuenta"));
    d.fiscalLaravelAvanzado = map(o, QStringLiteral("fiscal_laravel_avanzado"));
    return d;
}

QString EmpresaDatos::nombreOrganizacion() const
{
    // Order is priority here: the company's own names come before the copies in the e-invoicing
    // data. With a razón social of spaces and a nombre comercial of " Andina ", the result is
    // "Andina".
    QStringList candidates{razonSocial.value_or(QString()), nombreComercial.value_or(QString())};
    for (const char *key : {"razon_social", "business_name", "nombre_comercial", "trade_name"})
        candidates << json::text(fiscalLaravelAvanzado.value(QLatin1String(key)));
    // Appended after the loop so that the alias wins only when every other name is blank.
    candidates << alias.value_or(QString());
    for (const QString &c : candidates)
        if (!c.trimmed().isEmpty())
            return c.trimmed();
    return {};
}
