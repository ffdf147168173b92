#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/fletes/models/flete.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/ui/servicio_sheet_validaciones.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The texts of the summary tab, without widgets: what each card shows, taken
// from the service snapshot when it has a value and from the open form otherwise.
namespace servicio_resumen_tab {

// A "state · mode" text (or a bare state) read for its chip.
struct EstadoYAutomatico
{
    QString estado;
    bool automatico = false;
    bool operator==(const EstadoYAutomatico &) const = default;
};
EstadoYAutomatico parseEstadoYAutomatico(const QString &text);
// "en_proceso" → "En Proceso"; "_" and "-" read as blanks.
QString capitalizeEstado(const QString &text);
// "EXP-<part>-<rest>" shows as "EXP-<rest>"; anything else as it is (trimmed).
QString expedienteDisplay(const QString &codigo);

// The client's "RUC - name" label: the register's client, else the service's
// own document and name, else "ID <id>"; none without anything to show.
std::optional<QString> clienteLabel(std::optional<qint64> idCliente, const QList<Cliente> &clientes,
                                    const Servicio *servicio);
// The "RUC" and "Cliente" values of a label.
std::pair<QString, QString> splitCliente(const QString &label);
std::optional<QString> ejecutoraLabel(std::optional<qint64> id, const QList<Ejecutora> &ejecutoras);
std::optional<QString> conductorDesdeEjecutora(std::optional<qint64> id, const QList<Conductor> &conductores);
// "plate - name"; "ID <id>" for a vehicle the list lacks.
std::optional<QString> vehiculoLabel(std::optional<qint64> id, const QList<Vehiculo> &vehiculos);
// (plate, rest), cut at the first " - "; the rest is empty without one.
std::pair<QString, QString> splitCompuestoPlaca(const QString &text);

// The text after the last " / ", trimmed.
QString soloLugar(const QString &text);
// (origin, destination) of a route description cut at "→", "->" or " - ".
std::optional<std::pair<QString, QString>> trySplitRutaRaw(const QString &text);
// The detail when not blank, else the place, else "—".
QString rutaLinea(const std::optional<QString> &lugar, const std::optional<QString> &lugarDetalle);
// The rate of that id in the list.
std::optional<Flete> fleteSel(std::optional<qint64> idFlete, const QList<Flete> &fletes);
// The "Origen" and "Destino" values; none when the service names no route at all.
std::optional<std::pair<QString, QString>> rutaFilas(const std::optional<Flete> &flete, const Servicio *servicio,
                                                     bool hayIdFlete);
// The rate's currency, else the service's, else "PEN".
QString monedaResumen(const std::optional<Flete> &flete, const Servicio *servicio);

// What the ticket card's first row reads.
struct TicketPesoDatos
{
    bool requiereBolsas = false;
    bool requierePesaje = false;
    QString tarifaLabel;
    std::optional<double> cantidadBolsasServicio;
    QString cantidadBolsasCampo;
    std::optional<double> pesoServicio;
    QString pesoCampo;
    QString unidad;
};
QString ticketPesoResumen(const TicketPesoDatos &datos);

// The open form's values the cards fall back on.
struct ResumenFormulario
{
    QString codigo;
    std::optional<QDate> fechaServicio;
    std::optional<qint64> idCliente, idEjecutora, idConductor, idVehiculo, idVehiculoSecundario, idFlete;
    QString numeroGuiaRemision;
    std::optional<QDate> fechaGuiaRemision;
    QString estadoRemitente, modoRemitente;
    QString numeroGuiaTransportista;
    std::optional<QDate> fechaGuiaTransportista;
    QString estadoTransportista, modoTransportista;
    std::optional<QDate> fechaTicket;
    QString estadoTicket, modoTicket, unidadTicket;
    QString pesoTicket;
    QString cantidadBolsas;
};

// Everything the five cards are made of. The register lists are whole lists
// (every loaded client; every active unit, driver, vehicle and rate), never
// what a register screen's search narrows.
struct ResumenFuentes
{
    std::optional<Servicio> servicio;
    ResumenFormulario form;
    QList<Cliente> clientes;
    QList<Ejecutora> ejecutoras;
    QList<Conductor> conductores;
    QList<Vehiculo> vehiculos;
    QList<Flete> fletes;
    ServicioObservacionesPorEtapa observaciones;
    bool requiereBolsas = false;
    bool requierePesaje = false;
    QString tarifaLabel;
};

enum class ResumenValor
{
    texto,
    // `value` is a "state · mode" text (or a bare state) shown as a chip.
    chips,
    // `value` is "plate - name": the plate bold, the name muted below.
    vehiculo,
};

struct ResumenFila
{
    QString label;
    QString value;
    ResumenValor tipo = ResumenValor::texto;
    int maxLines = 2;
    bool operator==(const ResumenFila &) const = default;
};

// The observations a card's button opens.
struct ResumenObservacion
{
    QString titulo;
    QStringList textos;
    bool accionesTransportista = false;
    bool operator==(const ResumenObservacion &) const = default;
};

struct ResumenCard
{
    // "servicio", "remitente", "transportista", "ticket" or "total".
    QString key;
    QString title;
    QString icon;
    // 0xAARRGGBB; none: the theme's primary colour.
    std::optional<quint32> tint;
    bool observado = false;
    std::optional<QString> trailing;
    QList<ResumenFila> filas;
    std::optional<ResumenObservacion> observacion;
    bool operator==(const ResumenCard &) const = default;
};

// The five cards in order: "Servicio", "Remitente", "Transportista", "Ticket", "Total Servicio".
QList<ResumenCard> resumenCards(const ResumenFuentes &fuentes);

} // namespace servicio_resumen_tab
