/*
 * Reads a customer from JSON, writes it back and picks the name to show. Optional fields keep the
 * difference between absent and empty from reading through to writing.
 */
#include "features/modules/facturacion/base/models/cliente_datos.h"

#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

using sunat_lectura::texto;

ClienteDatos ClienteDatos::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *clave) { return o.value(QLatin1String(clave)); };
    ClienteDatos c;
    // These three fall back to an empty string, and toJson writes them even when empty; the four
    // below stay unset when texto finds nothing.
    c.tipoDoc = texto(v("tipo_doc")).value_or(QString());
    c.numDoc = texto(v("num_doc")).value_or(QString());
    c.razonSocial = texto(v("razon_social")).value_or(QString());
    c.nombreComercial = texto(v("nombre_comercial"));
    c.direccion = texto(v("direccion"));
    c.email = texto(v("email"));
    c.telefono = texto(v("telefono"));
    return c;
}

OrderedJsonObject ClienteDatos::toJson() const
{
    OrderedJsonObject o{
        {QStringLiteral("tipo_doc"), tipoDoc},
        {QStringLiteral("num_doc"), numDoc},
        {QStringLiteral("razon_social"), razonSocial},
    };
    // Presence decides, not content: an optional field holding an empty string is still written.
    if (nombreComercial)
        o.insert(QStringLiteral("nombre_comercial"), *nombreComercial);
    if (direccion)
        o.insert(QStringLiteral("direccion"), *direccion);
    if (email)
        o.insert(QStringLiteral("email"), *email);
    if (telefono)
        o.insert(QStringLiteral("telefono"), *telefono);
    return o;
}

ClienteDatos ClienteDatos::copyWith(const std::optional<QString> &nuevoNombreComercial) const
{
    ClienteDatos c = *this;
    // No value means "keep the current name", so this call cannot unset it; an empty string does
    // replace it.
    if (nuevoNombreComercial)
        c.nombreComercial = nuevoNombreComercial;
    return c;
}

QString ClienteDatos::displayName() const
{
    return razonSocial.isEmpty() ? numDoc : razonSocial;
}

QString ClienteDatos::displayNameTabla() const
{
    // A trade name of only spaces is skipped, and a usable one is returned trimmed.
    if (const QString nombre = nombreComercial.value_or(QString()).trimmed(); !nombre.isEmpty())
        return nombre;
    if (!razonSocial.isEmpty())
        return razonSocial;
    if (!numDoc.isEmpty())
        return numDoc;
    return QStringLiteral("—");
}
