#pragma once

#include <QList>

struct Cliente;
struct Conductor;
struct Ejecutora;
struct Flete;
struct Vehiculo;
class ClientesController;
class ConductoresController;
class EjecutorasController;
class FletesController;
class ModulesProviders;
class ServiciosController;
class VehiculosController;

// What the service sheet works with, handed to it once when it opens: the
// services controller, and the registers it reads (none when the login has
// no such register). Each outlives the sheet.
struct ServicioSheetDeps
{
    ServiciosController &servicios;
    ClientesController *clientes = nullptr;
    ConductoresController *conductores = nullptr;
    VehiculosController *vehiculos = nullptr;
    FletesController *fletes = nullptr;
    EjecutorasController *ejecutoras = nullptr;

    // Every active record of a register (empty without it), whatever a
    // register screen's search narrows.
    QList<Cliente> clientesActivos() const;
    QList<Conductor> conductoresActivos() const;
    QList<Vehiculo> vehiculosActivos() const;
    QList<Flete> fletesActivos() const;
    QList<Ejecutora> ejecutorasActivas() const;
    // Every loaded client, inactive ones too.
    QList<Cliente> clientesCargados() const;
};

// The login's objects for a sheet; the one place they are looked up.
ServicioSheetDeps servicioSheetDepsOf(ModulesProviders &providers);
