#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct Cliente;
struct Conductor;
struct Ejecutora;
struct Flete;
struct GuiaExtracted;
struct Servicio;
struct Vehiculo;
class ClientesController;
class ConductoresController;
class EjecutorasController;
class FletesController;
class ModulesProviders;
class ServicioForm;
class ServiciosController;
class VehiculosController;
class QWidget;

// The carrier's-guide pieces of the billing module the sheet shows. Billing's
// UI sits above this library, so whoever opens the sheet hands them in; each
// may be empty (the sheet then offers nothing of it).
struct ServicioSheetGuias
{
    // Opens the carrier's-guide issuing sheet over `context` on the trip's
    // flat data and completes when it closes: true when a guide was issued
    // and recorded on the trip, false or none otherwise.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, QJsonObject datos, bool emisionRapida,
                                                   bool forzarEmisionGrt)>
        abrirEmisionGrt;
    // The trip's flat carrier-guide data: the service as last read (none for
    // a new one) else the form's fields, the gaps filled from the held
    // shipper's-guide extraction or the trip's evidence.
    std::function<QJsonObject(const ServicioForm &form, const std::optional<Servicio> &servicio,
                              const std::optional<GuiaExtracted> &remitenteExtraido)>
        datosGrt;
    // The flat carrier-guide data of a service as the service reads it.
    std::function<QJsonObject(const Servicio &servicio)> datosGrtDeServicio;
    // What the carrier's guide chosen explicitly still lacks on `datos`.
    std::function<QStringList(const QJsonObject &datos)> faltantesGrt;
    // Whether the shipper's guide on `datos` may stand in for the carrier's.
    std::function<bool(const QJsonObject &datos)> puedeConfirmarGrrSustituta;
    // What the shipper's guide holds to stand in for the carrier's, with the
    // action that confirms it (enabled only when allowed and not busy).
    std::function<QWidget *(const QJsonObject &datos, bool ocupado, std::function<void()> onConfirmar,
                            QWidget *parent)>
        panelGrrSustituta;
    // A notice with a bold title, a message and an icon in an accent colour.
    std::function<QWidget *(const QString &titulo, const QString &mensaje, const QString &icono, const QColor &color,
                            bool compacto, QWidget *parent)>
        aviso;
};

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
    ServicioSheetGuias guias = {};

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
