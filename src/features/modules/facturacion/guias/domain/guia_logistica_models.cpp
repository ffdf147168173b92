/*
 * Turns the vehicles and drivers picked in a guide form into the JSON blocks of its payload, and
 * fills those picks from flat guide data or from an executing unit. The state holds ids only: the
 * records come from the catalogues passed to each call, found by id when building or validating
 * and by plate, DNI or name when hydrating. buildPayload leaves out ids it cannot find instead of
 * failing, so a main driver absent from the catalogue is reported by validateConCatalogo. One
 * codEmisor serves all the vehicle blocks.
 */
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"

#include "core/api/json_readers.h"
#include "features/general/text_normalizers.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>

NombreConductorPartes splitNombreConductor(const QString &nombreCompleto)
{
    const QStringList palabras = nombreCompleto.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    NombreConductorPartes partes;
    switch (palabras.size()) {
    case 0:
        break;
    case 1:
        partes.nombres = palabras.first();
        break;
    case 2:
        partes.nombres = palabras.at(0);
        partes.apellidos = palabras.at(1);
        break;
    default:
        // Four words "A B C D" give the first names "A B" and the surnames "C D"; three words
        // leave a single first name.
        partes.nombres = palabras.mid(0, palabras.size() - 2).join(QLatin1Char(' '));
        partes.apellidos = palabras.mid(palabras.size() - 2).join(QLatin1Char(' '));
        break;
    }
    return partes;
}

namespace {
namespace logistica_guia {

// Linear search shared by drivers and vehicles; idDe takes the id out of a record. The pointer
// points into the caller's list, so it holds only while that list lives unchanged. No id and no
// match both give null, which callers must test.
template<typename T, typename Id>
const T *porId(const QList<T> &lista, const std::optional<qint64> &id, Id idDe)
{
    if (!id)
        return nullptr;
    for (const T &r : lista) {
        if (idDe(r) == *id)
            return &r;
    }
    return nullptr;
}

const Conductor *conductorPorId(const QList<Conductor> &lista, const std::optional<qint64> &id)
{
    return porId(lista, id, [](const Conductor &c) { return c.idConductor; });
}

const Vehiculo *vehiculoPorId(const QList<Vehiculo> &lista, const std::optional<qint64> &id)
{
    return porId(lista, id, [](const Vehiculo &v) { return v.idVehiculo; });
}

// Only a JSON number of 1 or more, truncated, is an id.
std::optional<qint64> idPositivo(const QJsonValue &v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    const double n = std::trunc(v.toDouble());
    // The upper bound stays below 2^53, where a double still holds whole numbers exactly, and
    // keeps the cast in range. 7.9 was truncated to 7 and passes; 0.5 became 0 and is refused.
    if (n < 1 || n > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(n);
}

// Trimmed and upper-cased on both sides, nothing else normalised.
std::optional<qint64> vehiculoPorPlaca(const QList<Vehiculo> &vehiculos, const QJsonValue &placa)
{
    const QString buscada = json::text(placa).trimmed().toUpper();
    // Without this, a blank plate would match the first vehicle registered without one.
    if (buscada.isEmpty())
        return std::nullopt;
    for (const Vehiculo &v : vehiculos) {
        if (v.placa.trimmed().toUpper() == buscada)
            return v.idVehiculo;
    }
    return std::nullopt;
}

// The DNI goes first; the name is tried only when the DNI is blank or belongs to no driver in the
// list. If several records match, the first in list order is taken.
std::optional<qint64> conductorPorDniONombre(const QList<Conductor> &conductores, const QJsonValue &dni,
                                              const QJsonValue &nombre)
{
    const QString d = json::text(dni).trimmed();
    if (!d.isEmpty()) {
        for (const Conductor &c : conductores) {
            if (c.dniConductor.trimmed() == d)
                return c.idConductor;
        }
    }
    const QString n = json::text(nombre).trimmed().toUpper();
    if (!n.isEmpty()) {
        for (const Conductor &c : conductores) {
            if (c.nombreConductor.trimmed().toUpper() == n)
                return c.idConductor;
        }
    }
    return std::nullopt;
}

QJsonValue placaDeElemento(const QJsonObject &o)
{
    return guia_datos::valorBajo(o, {"placa", "placa_principal"});
}

OrderedJsonObject bloqueConductor(const Conductor &c, bool principal)
{
    const QString dni = c.dniConductor.trimmed();
    const NombreConductorPartes partes = splitNombreConductor(c.nombreConductor);
    const QString nombres = partes.nombres.trimmed();
    const QString apellidos = partes.apellidos.trimmed();
    QString licencia = c.licenciaConductor.trimmed();
    // A driver without a licence on record gets "Z" and the DNI: 12345678 becomes Z12345678. With
    // neither, the licence stays empty.
    if (licencia.isEmpty() && !dni.isEmpty())
        licencia = QStringLiteral("Z") + dni;
    // A one-word name has no surname, so that word is sent both as nombres and as apellidos.
    return OrderedJsonObject{
        {QStringLiteral("tipo_doc"), QStringLiteral("1")},
        {QStringLiteral("num_doc"), dni},
        {QStringLiteral("tipo"), principal ? QStringLiteral("Principal") : QStringLiteral("Secundario")},
        {QStringLiteral("nombres"), nombres},
        {QStringLiteral("apellidos"), apellidos.isEmpty() ? nombres : apellidos},
        {QStringLiteral("licencia"), licencia},
    };
}

OrderedJsonObject bloqueVehiculo(const Vehiculo &v, const QString &codEmisor)
{
    OrderedJsonObject bloque;
    bloque.insert(QStringLiteral("placa"), TextNormalizers::normPlaca(v.placa).value_or(v.placa.trimmed()));
    const QString circulacion = v.constancia.value_or(QString()).trimmed();
    // The issuer qualifies the certificate number, so cod_emisor is sent only together with
    // nro_circulacion.
    if (!circulacion.isEmpty()) {
        bloque.insert(QStringLiteral("nro_circulacion"), circulacion);
        bloque.insert(QStringLiteral("cod_emisor"), codEmisor);
    }
    return bloque;
}

} // namespace logistica_guia
} // namespace

void GuiaLogisticaState::clear()
{
    idEjecutora.reset();
    idVehiculo.reset();
    idConductor.reset();
    idsVehiculosSecundarios.clear();
    idsConductoresSecundarios.clear();
    codEmisor = QStringLiteral("01");
}

void GuiaLogisticaState::applyEjecutora(const Ejecutora &e)
{
    // Ids below 1 mean none, so a unit without a driver or vehicle clears the one picked before
    // instead of keeping it.
    const auto positivo = [](qint64 id) { return id >= 1 ? std::optional<qint64>(id) : std::nullopt; };
    idEjecutora = e.idEjecutora;
    idConductor = positivo(e.idResponsable);
    idVehiculo = positivo(e.idVehiculoPrincipal);
    idsVehiculosSecundarios.clear();
    if (e.idVehiculoSecundario && *e.idVehiculoSecundario >= 1)
        idsVehiculosSecundarios.append(*e.idVehiculoSecundario);
    idsConductoresSecundarios.clear();
}

// An id in the data replaces the current pick, while a plate, DNI or name is tried only when there
// is still none. A state already filled therefore keeps the main picks the data does not settle.
// The secondary vehicles are rebuilt from nothing on each call, and the secondary drivers are not
// touched.
void GuiaLogisticaState::hydrateFromDatos(const QJsonObject &datos, const QList<Conductor> &conductores,
                                          const QList<Vehiculo> &vehiculos)
{
    using namespace logistica_guia;
    const auto valor = [&datos](const char *clave) { return datos.value(QLatin1String(clave)); };
    if (const auto id = idPositivo(valor("id_ejecutora")))
        idEjecutora = id;
    if (const auto id = idPositivo(valor("id_vehiculo")))
        idVehiculo = id;
    else if (!idVehiculo)
        idVehiculo = vehiculoPorPlaca(vehiculos, valor("placa_principal"));

    idsVehiculosSecundarios.clear();
    if (const auto id = idPositivo(valor("id_vehiculo_secundario")))
        idsVehiculosSecundarios.append(*id);
    else if (const auto id = vehiculoPorPlaca(vehiculos, valor("placa_secundaria")))
        idsVehiculosSecundarios.append(*id);

    const QJsonValue vehiculo = valor("vehiculo");
    if (vehiculo.isObject()) {
        const QJsonObject v = vehiculo.toObject();
        const QString cod = json::text(v.value(QLatin1String("cod_emisor"))).trimmed();
        if (!cod.isEmpty())
            codEmisor = cod;
        // The nested object fills the main vehicle only if the flat keys gave none. This has to
        // come before the secondary ones, which are compared with it.
        if (!idVehiculo)
            idVehiculo = vehiculoPorPlaca(vehiculos, placaDeElemento(v));
        if (idsVehiculosSecundarios.isEmpty()) {
            // Drops plates that are not registered and the main vehicle's own, so that it is not
            // listed as its own secondary.
            const auto agregar = [&](const QJsonValue &placa) {
                const auto id = vehiculoPorPlaca(vehiculos, placa);
                if (id && id != idVehiculo)
                    idsVehiculosSecundarios.append(*id);
            };
            const QJsonValue secundarios = v.value(QLatin1String("secundarios"));
            if (secundarios.isArray()) {
                for (const QJsonValue &e : secundarios.toArray()) {
                    // Only vehicles really added count towards the limit of two; an entry with an
                    // unknown plate takes no place.
                    if (idsVehiculosSecundarios.size() >= 2)
                        break;
                    if (e.isObject())
                        agregar(placaDeElemento(e.toObject()));
                }
            }
            // This key may hold a list or a single plate. A list adds to what `secundarios` gave,
            // up to the same limit; a single plate is used only when nothing was found yet.
            const QJsonValue secundaria = v.value(QLatin1String("placa_secundaria"));
            if (secundaria.isArray()) {
                for (const QJsonValue &e : secundaria.toArray()) {
                    if (idsVehiculosSecundarios.size() >= 2)
                        break;
                    agregar(e);
                }
            } else if (idsVehiculosSecundarios.isEmpty()) {
                agregar(secundaria);
            }
        }
    }

    if (const auto id = idPositivo(valor("id_conductor")))
        idConductor = id;
    else if (!idConductor)
        idConductor = conductorPorDniONombre(conductores, valor("dni_conductor"), valor("conductor_nombre"));
}

OrderedJsonObject GuiaLogisticaState::buildPayload(const QList<Conductor> &conductores,
                                                   const QList<Vehiculo> &vehiculos) const
{
    using namespace logistica_guia;
    OrderedJsonObject payload;
    // The secondary vehicles hang from the main one's block, so when the main one is not found
    // none of them is sent.
    if (const Vehiculo *principal = vehiculoPorId(vehiculos, idVehiculo)) {
        OrderedJsonObject bloque = bloqueVehiculo(*principal, codEmisor);
        OrderedJsonArray secundarios;
        for (const qint64 id : idsVehiculosSecundarios) {
            if (const Vehiculo *v = vehiculoPorId(vehiculos, id))
                secundarios.append(bloqueVehiculo(*v, codEmisor));
        }
        if (secundarios.size() > 0)
            bloque.insert(QStringLiteral("secundarios"), secundarios);
        payload.insert(QStringLiteral("vehiculo"), bloque);
    }
    QList<OrderedJsonObject> bloques;
    if (const Conductor *c = conductorPorId(conductores, idConductor))
        bloques.append(bloqueConductor(*c, true));
    for (const qint64 id : idsConductoresSecundarios) {
        if (const Conductor *c = conductorPorId(conductores, id))
            bloques.append(bloqueConductor(*c, false));
    }
    // The shape follows the drivers found, not those picked: one goes as an object under
    // `conductor`, several as an array under `conductores`, and none leaves both keys out. A main
    // driver with one secondary missing from the catalogue is thus sent as `conductor`.
    if (bloques.size() == 1) {
        payload.insert(QStringLiteral("conductor"), bloques.first());
    } else if (bloques.size() > 1) {
        OrderedJsonArray lista;
        for (const OrderedJsonObject &b : bloques)
            lista.append(b);
        payload.insert(QStringLiteral("conductores"), lista);
    }
    return payload;
}

std::optional<QString> GuiaLogisticaState::validateConCatalogo(const QList<Conductor> &conductores) const
{
    using namespace logistica_guia;
    // The checks go from the missing pick to the details of its record, because the later ones
    // read the record found by the earlier ones.
    if (!idVehiculo)
        return QStringLiteral("Seleccioná el vehículo principal.");
    if (!idConductor)
        return QStringLiteral("Seleccioná el conductor principal.");
    const Conductor *principal = conductorPorId(conductores, idConductor);
    if (!principal)
        return QStringLiteral("El conductor principal no está en el catálogo.");
    if (principal->dniConductor.trimmed().size() != 8)
        return QStringLiteral("El conductor principal debe tener DNI de 8 dígitos.");
    if (splitNombreConductor(principal->nombreConductor).nombres.trimmed().isEmpty())
        return QStringLiteral("Completa el nombre del conductor principal.");
    for (const qint64 id : idsConductoresSecundarios) {
        const Conductor *c = conductorPorId(conductores, id);
        // A DNI alone is enough, since bloqueConductor derives the licence from it. A secondary id
        // without a record passes, as buildPayload leaves it out.
        if (c && c->licenciaConductor.trimmed().isEmpty() && c->dniConductor.trimmed().isEmpty())
            return QStringLiteral("Completa la licencia del conductor secundario.");
    }
    return std::nullopt;
}

const QList<GuiaCatalogoOpcion> &emisoresConstancia()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const QList<GuiaCatalogoOpcion> emisores{
        {QStringLiteral("01"), QStringLiteral("MTC")},     {QStringLiteral("02"), QStringLiteral("OSINERGMIN")},
        {QStringLiteral("03"), QStringLiteral("SUTRAN")},  {QStringLiteral("04"), QStringLiteral("OEFA")},
        {QStringLiteral("05"), QStringLiteral("OSIPTEL")},
    };
    return emisores;
}
