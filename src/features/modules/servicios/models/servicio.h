#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/servicios/models/servicio_etapa.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One transport service: a trip for a client on a freight route, filed as a
// dossier and proven by three stages (shipper's guide, carrier's guide, weight
// ticket). Read-only once decoded; other modules name its fields by their JSON
// keys. Money is `Decimal`; weights and counts are doubles.
struct Servicio
{
    qint64 idServicio = 0;
    std::optional<QString> codigo;
    // Business dates are plain days, as written. None when absent or
    // unreadable, so nothing ever writes "today" back.
    std::optional<QDate> fechaServicio;
    std::optional<qint64> idCliente;
    std::optional<qint64> idConductor;
    std::optional<qint64> idVehiculo;
    std::optional<qint64> idVehiculoSecundario;
    std::optional<qint64> idFlete;
    std::optional<qint64> idEjecutora;
    std::optional<QString> clienteNombre;
    std::optional<QString> clienteNroDoc;
    std::optional<QString> conductorNombre;
    std::optional<QString> conductorDni;
    std::optional<QString> licenciaConductor;
    std::optional<QString> vehiculoPlaca;
    std::optional<QString> vehiculoConstancia;
    std::optional<QString> vehiculoSecundarioPlaca;
    std::optional<QString> vehiculoSecundarioConstancia;
    std::optional<QString> fleteUbigeoOrigen;
    std::optional<QString> fleteUbigeoDestino;
    std::optional<QString> fleteDescripcion;
    std::optional<QString> fleteLugarOrigen;
    std::optional<QString> fleteLugarDestino;
    std::optional<Decimal> fleteMontoBase;
    std::optional<QString> fleteMoneda;
    std::optional<QString> fleteTipoTarifa;
    std::optional<QString> origen;
    std::optional<QString> destino;
    std::optional<QString> descripcionCarga;
    std::optional<QString> observaciones;
    std::optional<QJsonObject> docsJson;
    std::optional<QList<QJsonObject>> docEvidencias;
    std::optional<QString> numeroGuiaRemision;
    std::optional<QDate> fechaGuiaRemision;
    QString estadoRemitente = QStringLiteral("pendiente");
    QString modoRemitente = QStringLiteral("manual");
    std::optional<QString> numeroGuiaTransportista;
    std::optional<QDate> fechaGuiaTransportista;
    QString estadoTransportista = QStringLiteral("pendiente");
    QString modoTransportista = QStringLiteral("manual");
    // In `unidadTicket`.
    std::optional<double> pesoTicket;
    std::optional<double> cantidadBolsasTicket;
    std::optional<double> pesoBrutoKg;
    std::optional<double> pesoTaraKg;
    std::optional<double> pesoNetoKg;
    std::optional<QString> numeroTicketPeso;
    std::optional<QString> unidadTicket;
    std::optional<QDate> fechaTicketPeso;
    std::optional<Decimal> baseImponible;
    std::optional<Decimal> igv;
    std::optional<Decimal> totalFactura;
    std::optional<Decimal> detraccion;
    std::optional<QString> modoDetraccion;
    std::optional<qint64> idGastoDetraccion;
    std::optional<qint64> idEconomicoDetraccion;
    bool requiereResolucionDetraccion = false;
    std::optional<Decimal> montoGastoDetraccionEmpresa;
    QString estadoTicketPeso = QStringLiteral("pendiente");
    QString modoTicket = QStringLiteral("manual");
    QString estadoServicioOperativo = QStringLiteral("pendiente");
    QString estado = QStringLiteral("borrador");
    QString estadoGastosRecurrentes = QStringLiteral("pendiente");
    bool esActivo = true;
    std::optional<Decimal> montoRecurrenteProgramado;

    // Throws DecodeException when `id_servicio` or `id_organizacion` is missing
    // or no number, an optional id holds something other than a number (a text
    // of digits included), or `es_activo` is neither absent, null nor a boolean.
    // Amounts, texts, dates, the map and the list never fail: what cannot be
    // read is none or the default.
    static Servicio fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idServicio; }
    // Every field alike: a list shows no change for an equal record.
    bool operator==(const Servicio &) const = default;

    // Confirmed complete: `estado` lower-cased (not trimmed) is "confirmado".
    bool cerradoOperativo() const;
    // The detraction the company itself bears: the amount (else the company's
    // expense amount) when above 0.01 and `modo_detraccion` is "empresa".
    Decimal montoDetraccionEmpresaEfectivo() const;
    bool gastosRecurrentesConfirmado() const;
    bool gastosRecurrentesMostrarVerde() const;
    // A stage's state field read as a state; the fields keep the text as stored.
    ServicioEtapaEstado estadoEtapa(ServicioEtapa etapa) const;
    // Whether a carrier's-guide stage counts as fulfilled: "completo" or
    // "no_aplica", or a mode that says the shipper's guide replaced it.
    static bool esTransportistaEtapaCumple(const ServicioEtapaEstado &estado, const QString &modo);
    static bool esTransportistaEtapaCumple(const QString &estado, const QString &modo);
    // The ticket holds a number, a date, a weight or a bag count, or else a
    // state that is neither blank nor "pendiente".
    bool ticketRegistrado() const;
    // "completo" when the carrier's stage is fulfilled, else its state as stored.
    QString estadoTransportistaEtiquetaUi() const;
    // The carrier stage's chip wherever the service is shown: the stored
    // service's label when there is one; without it (a new service) the
    // form's state alone, for a mode only chosen on the sheet ("Usar GRR")
    // replaces nothing until it is stored.
    static QString etiquetaTransportistaUi(const Servicio *guardado, const QString &estadoFormulario);
};
