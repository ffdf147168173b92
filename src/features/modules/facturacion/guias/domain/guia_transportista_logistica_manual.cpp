/*
 * Keeps, checks and serialises the optional vehicles and drivers a user types for a hired carrier.
 * iniciada() is the gate that validate() and buildPayload() share: while every field is blank, the
 * first accepts and the second gives an empty object. hydrateVehiculoFromGuia() goes the other way
 * and reads a guide's vehicle map back into the main fields and the secondary slots. Blank slots
 * are skipped both when checking and when writing, and each slot is owned by its vector together
 * with its look-up timer.
 */
#include "features/modules/facturacion/guias/domain/guia_transportista_logistica_manual.h"

#include "core/api/json_readers.h"
#include "core/time/timers.h"
#include "features/general/text_normalizers.h"

#include <QJsonArray>

namespace {

// Text made only of spaces counts as blank, so it neither starts the section nor satisfies a
// required field.
bool manualLleno(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// None means the text does not form a plate. validate() turns that into a message, and
// buildPayload() writes this normalised form, not the typed one.
std::optional<QString> manualPlacaNorm(const QString &text)
{
    return TextNormalizers::normPlaca(text);
}

// The first of the keys present with a value, as text.
std::optional<QString> manualPrimerTexto(const QJsonObject &map, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority: with {"placa", "placa_principal"} the second is
    // read only when the first gives none.
    for (const char *key : keys) {
        if (const std::optional<QString> value = json::optText(map.value(QLatin1String(key))))
            return value;
    }
    return std::nullopt;
}

// A plate that placaDisplay() cannot format is shown as it came instead of being lost.
QString manualPlacaMostrada(const QString &text)
{
    return TextNormalizers::placaDisplay(text).value_or(text);
}

// The document type is fixed at "1" (DNI), so a driver's number goes out as a DNI whatever was
// typed.
OrderedJsonObject manualConductorJson(const QString &dni, const QString &tipo, const QString &nombres,
                                      const QString &apellidos, const QString &licencia)
{
    OrderedJsonObject driver;
    driver.insert(QStringLiteral("tipo_doc"), QStringLiteral("1"));
    driver.insert(QStringLiteral("num_doc"), dni.trimmed());
    driver.insert(QStringLiteral("tipo"), tipo);
    driver.insert(QStringLiteral("nombres"), nombres.trimmed());
    driver.insert(QStringLiteral("apellidos"), apellidos.trimmed());
    driver.insert(QStringLiteral("licencia"), licencia.trimmed());
    return driver;
}

} // namespace

void PlacaConstanciaAutofill::cancelar()
{
    // debounce is null until a timer is assigned to it, and then there is nothing to cancel.
    if (debounce)
        debounce->cancel();
}

// The timer object itself is kept; only its pending run is cancelled. ultimaPlaca must go too, or
// a plate of the cleared form would still count as the one whose certificate was written.
void PlacaConstanciaAutofill::reset()
{
    cancelar();
    constanciaEditada = false;
    buscando = false;
    ultimaPlaca.reset();
}

void ConductorAutofill::cancelar()
{
    if (debounce)
        debounce->cancel();
}

// Dropping the three edited flags hands the fields back to the look-up, which leaves alone a field
// marked as typed.
void ConductorAutofill::reset()
{
    cancelar();
    nombresEditados = false;
    apellidosEditados = false;
    licenciaEditada = false;
    buscando = false;
}

// A certificate alone counts as data, so validate() then asks for the missing plate rather than
// ignoring the slot.
bool ManualVehiculoSlot::tieneDatos() const
{
    return manualLleno(placa) || manualLleno(constancia);
}

// One filled field is enough to make the other three compulsory in validate().
bool ManualConductorSlot::tieneDatos() const
{
    return manualLleno(dni) || manualLleno(nombres) || manualLleno(apellidos) || manualLleno(licencia);
}

// A pending pause must not fire into a state that is going away, so both main timers are stopped
// before the members are destroyed.
GuiaTransportistaLogisticaManualState::~GuiaTransportistaLogisticaManualState()
{
    placaAutofill.cancelar();
    conductorAutofill.cancelar();
}

// One filled secondary slot is enough to start the section, and validate() then also demands the
// main plate and the main driver.
bool GuiaTransportistaLogisticaManualState::iniciada() const
{
    if (manualLleno(placa) || manualLleno(constancia) || manualLleno(dni) || manualLleno(nombres)
        || manualLleno(apellidos) || manualLleno(licencia))
        return true;
    for (const auto &slot : vehiculosSecundarios)
        if (slot->tieneDatos())
            return true;
    for (const auto &slot : conductoresSecundarios)
        if (slot->tieneDatos())
            return true;
    return false;
}

// Checks stop at the first failure and run in this order: main vehicle, main driver, secondary
// vehicles, secondary drivers. Plates are also checked for their form; the other required texts
// only have to be filled. A certificate is not required.
std::optional<QString> GuiaTransportistaLogisticaManualState::validate() const
{
    if (!iniciada())
        return std::nullopt;
    if (!manualLleno(placa))
        return QStringLiteral("Indicá la placa del vehículo del transportista.");
    // A blank plate was refused just above, so none here means a plate of the wrong form.
    if (!manualPlacaNorm(placa))
        return QStringLiteral("La placa debe tener 6 caracteres alfanuméricos (ej. X5I-812).");
    if (!manualLleno(dni))
        return QStringLiteral("Indicá el DNI del conductor del transportista.");
    if (!manualLleno(nombres))
        return QStringLiteral("Indicá los nombres del conductor del transportista.");
    if (!manualLleno(apellidos))
        return QStringLiteral("Indicá los apellidos del conductor del transportista.");
    if (!manualLleno(licencia))
        return QStringLiteral("Indicá la licencia del conductor del transportista.");
    for (size_t i = 0; i < vehiculosSecundarios.size(); ++i) {
        const ManualVehiculoSlot &slot = *vehiculosSecundarios[i];
        // A slot that was added and left blank is no error, but it keeps its place in the
        // numbering.
        if (!slot.tieneDatos())
            continue;
        // Messages count slots from 1, blank ones included: with slot 0 blank and slot 1 lacking
        // its plate, the text names the secondary vehicle 2.
        const int n = int(i) + 1;
        if (!manualLleno(slot.placa))
            return QStringLiteral("Completa la placa del vehículo secundario %1.").arg(n);
        if (!manualPlacaNorm(slot.placa))
            return QStringLiteral("La placa del vehículo secundario %1 debe tener 6 caracteres (ej. ABC-123).").arg(n);
    }
    // A secondary driver with any data needs the same four fields as the main one.
    for (size_t i = 0; i < conductoresSecundarios.size(); ++i) {
        const ManualConductorSlot &slot = *conductoresSecundarios[i];
        if (!slot.tieneDatos())
            continue;
        const int n = int(i) + 1;
        if (!manualLleno(slot.dni))
            return QStringLiteral("Completa el DNI del conductor secundario %1.").arg(n);
        if (!manualLleno(slot.nombres))
            return QStringLiteral("Completa los nombres del conductor secundario %1.").arg(n);
        if (!manualLleno(slot.apellidos))
            return QStringLiteral("Completa los apellidos del conductor secundario %1.").arg(n);
        if (!manualLleno(slot.licencia))
            return QStringLiteral("Completa la licencia del conductor secundario %1.").arg(n);
    }
    return std::nullopt;
}

OrderedJsonObject GuiaTransportistaLogisticaManualState::buildPayload() const
{
    OrderedJsonObject body;
    if (!iniciada())
        return body;
    OrderedJsonObject vehiculo;
    // validate() has already accepted this plate, so the empty text is reached only when it was
    // not called first.
    vehiculo.insert(QStringLiteral("placa"), manualPlacaNorm(placa).value_or(QString()));
    // The issuer code goes out only beside a certificate number; a vehicle without a certificate
    // carries neither key.
    if (manualLleno(constancia)) {
        vehiculo.insert(QStringLiteral("nro_circulacion"), constancia.trimmed());
        vehiculo.insert(QStringLiteral("cod_emisor"), codEmisor);
    }
    OrderedJsonArray secundarios;
    bool haySecundarios = false;
    for (const auto &slot : vehiculosSecundarios) {
        const std::optional<QString> norm = manualPlacaNorm(slot->placa);
        if (!slot->tieneDatos() || !norm)
            continue;
        OrderedJsonObject sec;
        sec.insert(QStringLiteral("placa"), *norm);
        if (manualLleno(slot->constancia)) {
            sec.insert(QStringLiteral("nro_circulacion"), slot->constancia.trimmed());
            sec.insert(QStringLiteral("cod_emisor"), codEmisor);
        }
        secundarios.append(sec);
        haySecundarios = true;
    }
    // When no slot was written the key is absent, not an empty array.
    if (haySecundarios)
        vehiculo.insert(QStringLiteral("secundarios"), secundarios);
    body.insert(QStringLiteral("vehiculo"), vehiculo);

    std::vector<OrderedJsonObject> conductores;
    // The main driver goes in first, so front() is the principal when no secondary follows.
    conductores.push_back(manualConductorJson(dni, QStringLiteral("Principal"), nombres, apellidos, licencia));
    for (const auto &slot : conductoresSecundarios) {
        if (slot->tieneDatos())
            conductores.push_back(manualConductorJson(slot->dni, QStringLiteral("Secundario"), slot->nombres,
                                                      slot->apellidos, slot->licencia));
    }
    // Exactly one of the two keys is written. A main driver with one blank and one filled slot
    // makes 2 entries, so they go out as the array.
    if (conductores.size() == 1) {
        body.insert(QStringLiteral("conductor"), conductores.front());
    } else {
        OrderedJsonArray list;
        for (const OrderedJsonObject &c : conductores)
            list.append(c);
        body.insert(QStringLiteral("conductores"), list);
    }
    return body;
}

void GuiaTransportistaLogisticaManualState::clear()
{
    placa.clear();
    constancia.clear();
    placaAutofill.reset();
    // Back to the member's initial value, because a hydrated guide may have replaced it.
    codEmisor = QStringLiteral("01");
    dni.clear();
    nombres.clear();
    apellidos.clear();
    licencia.clear();
    conductorAutofill.reset();
    // Destroying a slot destroys its pending timer, which cancels it.
    vehiculosSecundarios.clear();
    conductoresSecundarios.clear();
}

// The vector keeps ownership. The pointer survives adding or removing other slots, since only the
// unique_ptrs move, but it dangles once its own slot is removed, the state is cleared or a guide
// is hydrated.
ManualVehiculoSlot *GuiaTransportistaLogisticaManualState::agregarVehiculoSecundario()
{
    if (int(vehiculosSecundarios.size()) >= maxSecundarios)
        return nullptr;
    vehiculosSecundarios.push_back(std::make_unique<ManualVehiculoSlot>());
    return vehiculosSecundarios.back().get();
}

// Drivers have their own count against maxSecundarios, so two of them may stand beside two
// secondary vehicles. The vector owns the slot here too.
ManualConductorSlot *GuiaTransportistaLogisticaManualState::agregarConductorSecundario()
{
    if (int(conductoresSecundarios.size()) >= maxSecundarios)
        return nullptr;
    conductoresSecundarios.push_back(std::make_unique<ManualConductorSlot>());
    return conductoresSecundarios.back().get();
}

// An index out of range is ignored. Removing slot 0 of two moves the other to index 0, and
// validate() then calls it number 1.
void GuiaTransportistaLogisticaManualState::quitarVehiculoSecundario(int index)
{
    if (index >= 0 && index < int(vehiculosSecundarios.size()))
        vehiculosSecundarios.erase(vehiculosSecundarios.begin() + index);
}

// The slot is destroyed with its autofill timer, so no pointer to it may be used afterwards.
void GuiaTransportistaLogisticaManualState::quitarConductorSecundario(int index)
{
    if (index >= 0 && index < int(conductoresSecundarios.size()))
        conductoresSecundarios.erase(conductoresSecundarios.begin() + index);
}

void GuiaTransportistaLogisticaManualState::agregarVehiculoDeGuia(const QString &placaTexto, const QString &constanciaTexto)
{
    // Once maxSecundarios slots are filled, further vehicles of the guide are left out.
    if (int(vehiculosSecundarios.size()) >= maxSecundarios)
        return;
    // The slot is built first and kept only if it holds data, so an entry with neither plate nor
    // certificate uses up no place.
    auto slot = std::make_unique<ManualVehiculoSlot>();
    slot->placa = placaTexto.trimmed().isEmpty() ? QString() : manualPlacaMostrada(placaTexto);
    slot->constancia = constanciaTexto;
    if (slot->tieneDatos())
        vehiculosSecundarios.push_back(std::move(slot));
}

// The secondary slots are replaced as a whole, but the main plate, certificate and issuer change
// only when the map brings a value; otherwise they keep what they had.
void GuiaTransportistaLogisticaManualState::hydrateVehiculoFromGuia(const QJsonObject &vehiculo)
{
    // Slots left from before would count against maxSecundarios and shut out those of the guide.
    vehiculosSecundarios.clear();
    const QString emisor = json::text(vehiculo.value(QStringLiteral("cod_emisor"))).trimmed();
    if (!emisor.isEmpty())
        codEmisor = emisor;
    const QString placaGuia = manualPrimerTexto(vehiculo, {"placa", "placa_principal"}).value_or(QString());
    if (!placaGuia.isEmpty())
        placa = manualPlacaMostrada(placaGuia);
    // The certificate may come under three keys; the first one is the key buildPayload() writes.
    const QString constanciaGuia =
        manualPrimerTexto(vehiculo, {"nro_circulacion", "tuc", "constancia"}).value_or(QString());
    if (!constanciaGuia.isEmpty())
        constancia = constanciaGuia;

    // toArray() gives an empty array when the key is missing or holds another type, so the loop
    // then does nothing.
    for (const QJsonValue &item : vehiculo.value(QStringLiteral("secundarios")).toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject sec = item.toObject();
        agregarVehiculoDeGuia(manualPrimerTexto(sec, {"placa", "placa_principal"}).value_or(QString()),
                              manualPrimerTexto(sec, {"nro_circulacion", "tuc", "constancia"}).value_or(QString()));
    }
    // This key is read in addition to `secundarios` and shares its limit, so two filled entries
    // there leave no room here. An array brings plates only, while a single text takes its
    // certificate from a key beside it in the vehicle map.
    const QJsonValue placaSecundaria = vehiculo.value(QStringLiteral("placa_secundaria"));
    if (placaSecundaria.isArray()) {
        for (const QJsonValue &item : placaSecundaria.toArray())
            if (!item.isNull())
                agregarVehiculoDeGuia(json::text(item), QString());
    } else if (const QString texto = json::text(placaSecundaria); !texto.trimmed().isEmpty()) {
        agregarVehiculoDeGuia(
            texto, manualPrimerTexto(vehiculo, {"nro_circulacion_secundario", "vehiculo_secundario_constancia"})
                       .value_or(QString()));
    }
}
