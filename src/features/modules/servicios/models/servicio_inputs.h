#pragma once

#include "features/modules/servicios/models/servicio_etapa.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// Typed inputs of the service's writes: the form fills them, the data layer
// writes their bodies (the keys and the rules of each body live here only).

// A business date in a body: "yyyy-MM-dd".
QString servicioFechaPayload(const QDate &date);

// The body of a new service; absent values are left out.
struct ServicioNuevo
{
    std::optional<QString> codigo;
    std::optional<QString> fechaServicio;
    std::optional<qint64> idCliente;
    std::optional<qint64> idConductor;
    std::optional<qint64> idVehiculo;
    std::optional<qint64> idVehiculoSecundario;
    std::optional<qint64> idFlete;
    std::optional<qint64> idEjecutora;
    std::optional<QString> origen;
    std::optional<QString> destino;
    std::optional<QString> descripcionCarga;
    std::optional<QString> observaciones;
};

// The service's own data as the operation form gives it, for a creation or a
// whole update. Texts are trimmed by the writers.
struct ServicioGeneralInput
{
    // None: left out of either body.
    std::optional<QString> codigo;
    std::optional<QDate> fechaServicio;
    std::optional<qint64> idCliente;
    std::optional<qint64> idConductor;
    std::optional<qint64> idVehiculo;
    std::optional<qint64> idVehiculoSecundario;
    std::optional<qint64> idFlete;
    std::optional<qint64> idEjecutora;
    QString origen;
    QString destino;
    QString descripcionCarga;
    QString observaciones;
    // False: origin, destination and cargo are left out (they travel with the shipper's stage).
    bool conRuta = true;
    // False: the cargo is left out.
    bool conDescripcionCarga = true;
};

// A creation: ids without a value and blank texts are left out.
ServicioNuevo servicioNuevoDe(const ServicioGeneralInput &input);
// A whole update: ids without a value and blank texts are sent as null.
QJsonObject servicioActualizacionJson(const ServicioGeneralInput &input);

// What a guide's inline confirmation saves on the service: the date and the
// links chosen in the panel, the cargo of an attach-only shipper's guide.
struct ServicioSeleccionGuia
{
    std::optional<QDate> fechaServicio;
    std::optional<qint64> idCliente;
    std::optional<qint64> idFlete;
    std::optional<qint64> idEjecutora;
    // Trimmed; blank is left out.
    QString descripcionCarga;
};

// A creation: what has no value is left out.
ServicioNuevo servicioNuevoDe(const ServicioSeleccionGuia &input);
// An update of what has a value only: nothing is cleared.
QJsonObject servicioSeleccionGuiaJson(const ServicioSeleccionGuia &input);

// The stage patches: a field without a value is left out, a blank text is sent as null.
struct ServicioRemitentePatch
{
    std::optional<QString> modoRemitente;
    std::optional<QString> numeroGuiaRemision;
    std::optional<QDate> fechaGuiaRemision;
    std::optional<QString> origen;
    std::optional<QString> destino;
    std::optional<QString> descripcionCarga;
};
QJsonObject servicioRemitentePatchJson(const ServicioRemitentePatch &patch);

struct ServicioTransportistaPatch
{
    std::optional<ServicioEtapaEstado> estadoTransportista;
    std::optional<QString> numeroGuiaTransportista;
    std::optional<QString> modoTransportista;
    std::optional<QDate> fechaGuiaTransportista;
};
QJsonObject servicioTransportistaPatchJson(const ServicioTransportistaPatch &patch);

// The ticket's weights: the net in the ticket's unit (`pesoTicket`), the
// `_kg` ones in kilograms.
struct ServicioTicketPesoPatch
{
    std::optional<double> cantidadBolsasTicket;
    std::optional<QString> numeroTicketPeso;
    std::optional<double> pesoTicket;
    std::optional<double> pesoNetoKg;
    std::optional<double> pesoBrutoKg;
    std::optional<double> pesoTaraKg;
    std::optional<QDate> fechaTicketPeso;
    std::optional<QString> unidadTicket;

    bool isEmpty() const;
    bool operator==(const ServicioTicketPesoPatch &) const = default;
};
QJsonObject servicioTicketPesoPatchJson(const ServicioTicketPesoPatch &patch);

// The stage whose virtual guide is asked for.
enum class ServicioGuia { remitente, transportista };

// What a virtual guide is generated from; the date goes under the stage's key.
struct ServicioGuiaVirtualInput
{
    std::optional<QDate> fechaGuia;
    // 0 or less names nothing (a unit without a secondary vehicle): left out like none.
    std::optional<qint64> idCliente;
    std::optional<qint64> idConductor;
    std::optional<qint64> idVehiculo;
    std::optional<qint64> idVehiculoSecundario;
    std::optional<qint64> idFlete;
    std::optional<qint64> idEjecutora;
    // Sent as given.
    std::optional<QString> origen;
    std::optional<QString> destino;
    // Trimmed; blank is left out.
    QString descripcionCarga;
};
QJsonObject servicioGuiaVirtualJson(const ServicioGuiaVirtualInput &input, ServicioGuia guia);

// A virtual ticket: the weight and the bags in the ticket's unit, gross and
// tare already in kilograms; none is left out.
struct ServicioTicketVirtualInput
{
    QDate fechaTicketPeso;
    QString unidadTicket;
    std::optional<double> pesoTicket;
    std::optional<double> cantidadBolsasTicket;
    std::optional<double> pesoBrutoKg;
    std::optional<double> pesoTaraKg;
};
QJsonObject servicioTicketVirtualJson(const ServicioTicketVirtualInput &input);
