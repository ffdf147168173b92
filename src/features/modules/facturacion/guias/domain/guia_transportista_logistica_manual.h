#pragma once

#include "core/api/ordered_json.h"
#include "core/time/timers.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>


// The look-up state of one typed plate.
struct PlacaConstanciaAutofill
{
    bool constanciaEditada = false;
    bool buscando = false;
    // The plate whose certificate was last written.
    std::optional<QString> ultimaPlaca;
    std::unique_ptr<OneShotTimer> debounce;

    void reset();
    void cancelar();
};

// The look-up state of one typed DNI; a field the user typed in is never overwritten.
struct ConductorAutofill
{
    bool nombresEditados = false;
    bool apellidosEditados = false;
    bool licenciaEditada = false;
    bool buscando = false;
    std::unique_ptr<OneShotTimer> debounce;

    void reset();
    void cancelar();
};

struct ManualVehiculoSlot
{
    QString placa;
    QString constancia;
    PlacaConstanciaAutofill autofill;

    bool tieneDatos() const;
};

struct ManualConductorSlot
{
    QString dni;
    QString nombres;
    QString apellidos;
    QString licencia;
    ConductorAutofill autofill;

    bool tieneDatos() const;
};

// What the user types of a hired carrier's vehicles and drivers. All of it
// is optional: until something is typed it adds nothing and refuses nothing.
class GuiaTransportistaLogisticaManualState
{
public:
    static constexpr int maxSecundarios = 2;

    QString placa;
    QString constancia;
    PlacaConstanciaAutofill placaAutofill;
    // One issuer (catalogue D-37) for every vehicle.
    QString codEmisor = QStringLiteral("01");
    QString dni;
    QString nombres;
    QString apellidos;
    QString licencia;
    ConductorAutofill conductorAutofill;
    std::vector<std::unique_ptr<ManualVehiculoSlot>> vehiculosSecundarios;
    std::vector<std::unique_ptr<ManualConductorSlot>> conductoresSecundarios;

    GuiaTransportistaLogisticaManualState() = default;
    GuiaTransportistaLogisticaManualState(const GuiaTransportistaLogisticaManualState &) = delete;
    GuiaTransportistaLogisticaManualState &operator=(const GuiaTransportistaLogisticaManualState &) = delete;
    ~GuiaTransportistaLogisticaManualState();

    // Something typed (the issuer alone does not count).
    bool iniciada() const;
    // None when not started or complete; else the first message.
    std::optional<QString> validate() const;
    // Empty when not started; `vehiculo`, then `conductor` (one driver) or
    // `conductores`. Only for a state that validate() accepted.
    OrderedJsonObject buildPayload() const;
    void clear();
    // Refills the vehicles from an issued guide's vehicle map; drivers stay.
    void hydrateVehiculoFromGuia(const QJsonObject &vehiculo);

    // None when two already exist.
    ManualVehiculoSlot *agregarVehiculoSecundario();
    ManualConductorSlot *agregarConductorSecundario();
    void quitarVehiculoSecundario(int index);
    void quitarConductorSecundario(int index);

private:
    void agregarVehiculoDeGuia(const QString &placa, const QString &constancia);
};
