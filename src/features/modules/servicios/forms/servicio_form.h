#pragma once

#include "features/modules/servicios/forms/servicio_text_controller.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/general/form_state.h"
#include "features/modules/servicios/models/servicio_etapa.h"
#include "features/modules/servicios/models/servicio_inputs.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The labels of what the operation form lacks for a virtual guide, in the
// order the form is checked; empty when nothing is missing.
QStringList servicioMissingLabelsForVirtualGuia(std::optional<qint64> idCliente, std::optional<qint64> idEjecutora,
                                                std::optional<qint64> idFlete, std::optional<qint64> idConductor,
                                                std::optional<qint64> idVehiculo);

// The writes that create a service from the form, in their order: the
// service, the shipper's stage, then the carrier's when it has anything.
struct ServicioAltaGeneral
{
    ServicioGeneralInput servicio;
    ServicioRemitentePatch remitente;
    std::optional<ServicioTransportistaPatch> transportista;
};

// The writes that save a stored service, in their order: the whole update,
// the route with the shipper's stage (when the service has a shipper's
// guide), the awaited shipper's guide, what changed of each guide.
struct ServicioCambiosGeneral
{
    ServicioGeneralInput servicio;
    std::optional<ServicioRemitentePatch> ruta;
    std::optional<ServicioRemitentePatch> espera;
    std::optional<ServicioRemitentePatch> remitente;
    std::optional<ServicioTransportistaPatch> transportista;

    // The shipper's stage patches there are, in their order.
    QList<ServicioRemitentePatch> patchesRemitente() const;
};

// The stage modes a save writes: "virtual", anything else is "automatico".
struct ServicioModosEtapas
{
    QString remitente;
    QString transportista;
};

// The operation form of one service, apart from its views: the service's own
// data (code, route, cargo, observations, the two guide numbers and their
// dates, the date and the links to customer, rate, executing unit, driver
// and vehicles), what is missing for a virtual document, a dirty mark and the
// saving mark. The views bind to its texts and write through its setters;
// the save's bodies come from it as typed inputs.
class ServicioForm : public QObject
{
    Q_OBJECT
public:
    explicit ServicioForm(QObject *parent = nullptr);

    ServicioTextController &codigo() { return m_codigo; }
    ServicioTextController &origen() { return m_origen; }
    ServicioTextController &destino() { return m_destino; }
    ServicioTextController &observaciones() { return m_observaciones; }
    ServicioTextController &descripcionCarga() { return m_descripcionCarga; }
    ServicioTextController &numeroGuiaRemision() { return m_numeroGuiaRemision; }
    ServicioTextController &numeroGuiaTransportista() { return m_numeroGuiaTransportista; }
    const ServicioTextController &codigo() const { return m_codigo; }
    const ServicioTextController &origen() const { return m_origen; }
    const ServicioTextController &destino() const { return m_destino; }
    const ServicioTextController &observaciones() const { return m_observaciones; }
    const ServicioTextController &descripcionCarga() const { return m_descripcionCarga; }
    const ServicioTextController &numeroGuiaRemision() const { return m_numeroGuiaRemision; }
    const ServicioTextController &numeroGuiaTransportista() const { return m_numeroGuiaTransportista; }

    // The weight ticket: its number, the net weight and the bag count in the
    // ticket's unit, gross and tare in that unit too, and its date with the
    // date's text ("yyyy-MM-dd", empty without one) kept in step.
    ServicioTextController &numeroTicket() { return m_numeroTicket; }
    ServicioTextController &pesoTicket() { return m_pesoTicket; }
    ServicioTextController &cantidadBolsas() { return m_cantidadBolsas; }
    ServicioTextController &pesoBruto() { return m_pesoBruto; }
    ServicioTextController &pesoTara() { return m_pesoTara; }
    ServicioTextController &fechaTicketTexto() { return m_fechaTicketTexto; }
    const ServicioTextController &numeroTicket() const { return m_numeroTicket; }
    const ServicioTextController &pesoTicket() const { return m_pesoTicket; }
    const ServicioTextController &cantidadBolsas() const { return m_cantidadBolsas; }
    const ServicioTextController &pesoBruto() const { return m_pesoBruto; }
    const ServicioTextController &pesoTara() const { return m_pesoTara; }
    const ServicioTextController &fechaTicketTexto() const { return m_fechaTicketTexto; }
    // "TN" or "KG" as the callers set it.
    const QString &unidadTicket() const { return m_unidadTicket; }
    void setUnidadTicket(QString unidad);
    const std::optional<QDate> &fechaTicket() const { return m_fechaTicket; }
    void setFechaTicket(std::optional<QDate> fecha);

    // The stored service's id; none until the first write creates it. Not an
    // edit: it leaves the dirty mark as it is.
    const std::optional<qint64> &idServicio() const { return m_idServicio; }
    void setIdServicio(std::optional<qint64> id) { m_idServicio = id; }

    // None for a stored service read without a date: a save leaves it out.
    const std::optional<QDate> &fechaServicio() const { return m_fechaServicio; }
    const std::optional<QDate> &fechaGuiaRemision() const { return m_fechaGuiaRemision; }
    const std::optional<QDate> &fechaGuiaTransportista() const { return m_fechaGuiaTransportista; }
    const std::optional<qint64> &idCliente() const { return m_idCliente; }
    const std::optional<qint64> &idConductor() const { return m_idConductor; }
    const std::optional<qint64> &idVehiculo() const { return m_idVehiculo; }
    const std::optional<qint64> &idVehiculoSecundario() const { return m_idVehiculoSecundario; }
    const std::optional<qint64> &idFlete() const { return m_idFlete; }
    const std::optional<qint64> &idEjecutora() const { return m_idEjecutora; }
    void setFechaServicio(std::optional<QDate> fecha);
    void setFechaGuiaRemision(std::optional<QDate> fecha);
    void setFechaGuiaTransportista(std::optional<QDate> fecha);
    void setIdCliente(std::optional<qint64> id);
    void setIdConductor(std::optional<qint64> id);
    void setIdVehiculo(std::optional<qint64> id);
    void setIdVehiculoSecundario(std::optional<qint64> id);
    void setIdFlete(std::optional<qint64> id);
    void setIdEjecutora(std::optional<qint64> id);

    // The stages' states: `tomarEstado` takes what the service stores, any
    // text; `pasarEstado` is a move of this client's own, refused (false,
    // nothing changed) when it is none of the moves it makes.
    const ServicioEtapaEstado &estado(ServicioEtapa etapa) const { return m_estados[int(etapa)]; }
    void tomarEstado(ServicioEtapa etapa, const QString &texto);
    bool pasarEstado(ServicioEtapa etapa, ServicioEtapaEstado hacia);

    // What a virtual document still lacks; empty when the form is complete for one.
    QStringList faltantesParaVirtual() const;

    // Any field changed since the last markClean().
    bool dirty() const { return m_dirty; }
    void markClean() { m_dirty = false; }

    // A save or another operation of the form is under way (the busy mark of its operation).
    bool guardando() const { return m_busy.saving(); }
    const FormBusy &busy() const { return m_busy; }
    void setGuardando(bool guardando);

    // The service's data for a creation (`nuevo`) or a whole update. A new
    // service without a shipper's guide number takes `codigoPendiente` as its
    // code, and the shipper's guide date when it has one; otherwise the code
    // typed (none when blank) and the service's date.
    ServicioGeneralInput generalInput(bool nuevo, bool omiteDescripcionCarga, const QString &codigoPendiente) const;
    // The service a ticket confirmation creates: the date and the customer, rate and unit links alone.
    ServicioGeneralInput altaDesdeTicket() const;
    ServicioAltaGeneral alta(const ServicioModosEtapas &modos, bool omiteDescripcionCarga,
                             const QString &codigoPendiente) const;
    // `guardado` is the service as last read (none: not read, the form's
    // own shipper's stage state then counts).
    ServicioCambiosGeneral cambios(const std::optional<Servicio> &guardado, const ServicioModosEtapas &modos,
                                   bool omiteDescripcionCarga) const;

signals:
    void changed();
    void guardandoChanged(bool guardando);

private:
    template<typename T>
    void assign(T &field, T value);
    void touch();

    ServicioTextController m_codigo;
    ServicioTextController m_origen;
    ServicioTextController m_destino;
    ServicioTextController m_observaciones;
    ServicioTextController m_descripcionCarga;
    ServicioTextController m_numeroGuiaRemision;
    ServicioTextController m_numeroGuiaTransportista;
    ServicioTextController m_numeroTicket;
    ServicioTextController m_pesoTicket;
    ServicioTextController m_cantidadBolsas;
    ServicioTextController m_pesoBruto;
    ServicioTextController m_pesoTara;
    ServicioTextController m_fechaTicketTexto;
    QString m_unidadTicket = QStringLiteral("TN");
    std::optional<QDate> m_fechaTicket;
    std::optional<qint64> m_idServicio;
    ServicioEtapaEstado m_estados[3];
    std::optional<QDate> m_fechaServicio;
    std::optional<QDate> m_fechaGuiaRemision;
    std::optional<QDate> m_fechaGuiaTransportista;
    std::optional<qint64> m_idCliente, m_idConductor, m_idVehiculo, m_idVehiculoSecundario, m_idFlete, m_idEjecutora;
    bool m_dirty = false;
    FormBusy m_busy;
};
