/*
 * Reads suppliers from the service's JSON, builds those known by other means, and derives their
 * ids and display names. A supplier known only by RUC gets a negative id computed from that RUC,
 * which keeps it apart from register records.
 */
#include "features/modules/proveedores/models/proveedor.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

#include <QHash>

namespace {

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

std::optional<QString> trimmedOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

Proveedor Proveedor::fromJson(const QJsonObject &json)
{
    // The enumerators are positions in `names` below, so both lists must keep the same order; a
    // new field goes at the same place in each.
    enum Field {
        idField, rucField, razonField, comercialField, direccionField, telefonoField, emailField, activoField
    };
    static const json::FieldNames names{"id_proveedor", "ruc_proveedor", "razon_social", "nombre_comercial",
                                        "direccion", "telefono", "email", "es_activo"};
    const json::Fields fields(json, names);
    Proveedor p;
    p.idProveedor = register_json::requiredInteger(fields[idField], u"id_proveedor");
    p.rucProveedor = fields.text(rucField);
    p.razonSocial = fields.optText(razonField);
    p.nombreComercial = fields.optText(comercialField);
    p.direccion = fields.optText(direccionField);
    p.telefono = fields.optText(telefonoField);
    p.email = fields.optText(emailField);
    p.esActivo = fields.isTrue(activoField);
    return p;
}

Proveedor Proveedor::desdeCandidatoResuelto(qint64 idProveedor, const QString &ruc, const QString &nombre)
{
    Proveedor p;
    p.idProveedor = idProveedor;
    p.rucProveedor = ruc.trimmed();
    p.razonSocial = trimmedOrNull(nombre);
    p.esActivo = true;
    return p;
}

Proveedor Proveedor::desdeLibroSoloRuc(const QString &ruc, const QString &nombre)
{
    Proveedor p;
    p.rucProveedor = ruc.trimmed();
    // Computed from the trimmed RUC, so " 123 " and "123" give the same id.
    p.idProveedor = idSinteticoLibro(p.rucProveedor);
    p.razonSocial = trimmedOrNull(nombre);
    p.esActivo = true;
    p.esSinteticoLibro = true;
    return p;
}

qint64 Proveedor::idSinteticoLibro(const QString &trimmedRuc)
{
    // A fixed seed: the same RUC gives the same id in every run, not only in this one.
    const qint64 h = qint32(quint32(qHash(trimmedRuc, 0)));
    // Zero would not be negative, so it gets a fixed value of its own.
    if (h == 0)
        return -999999999;
    // A hash of 5 gives -5 and a hash of -5 gives -6. The smallest 32-bit value gives -2147483649,
    // which is why the arithmetic is done in qint64. Hashes 5 and -4 both give -5, so two RUCs can
    // share an id.
    return h < 0 ? h - 1 : -h;
}

QString Proveedor::displayName() const
{
    // Only an empty text is passed over; a name made of blanks counts as a name.
    if (nonEmpty(razonSocial))
        return *razonSocial;
    if (nonEmpty(nombreComercial))
        return *nombreComercial;
    if (esSinteticoLibro)
        return QStringLiteral("Proveedor del libro");
    return QStringLiteral("Proveedor %1").arg(idProveedor);
}

bool Proveedor::denotesSameAs(const Proveedor &other) const
{
    // The RUC is compared as well because synthetic ids of different RUCs can coincide.
    return idProveedor == other.idProveedor && rucProveedor == other.rucProveedor
           && esSinteticoLibro == other.esSinteticoLibro;
}
