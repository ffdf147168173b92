#pragma once

#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"

#include <QFrame>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class EmpresaRepository;
class FacturacionEmitFilledButton;
class OperacionesController;
class QPushButton;
class QVBoxLayout;

// One voided voucher of an RA communication.
class OperacionesRaComprobanteAnuladoCard : public QFrame
{
    Q_OBJECT
public:
    OperacionesRaComprobanteAnuladoCard(const OperacionBajaDetalleLinea &linea, bool comunicacionAceptada,
                                        const std::optional<QString> &estadoComunicacion, QWidget *context);
    QString estadoMostrado() const { return m_estado; }

private:
    QString m_estado;
};

// One boleta of a daily summary.
class OperacionesRcBoletaAnuladaCard : public QFrame
{
    Q_OBJECT
public:
    OperacionesRcBoletaAnuladaCard(const ResumenRcDocumento &documento, bool anulada,
                                   const std::optional<QString> &estadoResumen, QWidget *context);
    QString estadoMostrado() const { return m_estado; }

private:
    QString m_estado;
};

// What the RA and RC detail sheets share: the detail load after the first
// frame, the busy mark of "Enviar a SUNAT" and "Consultar estado SUNAT", and
// the footer the controller offers for the send (OperacionesController::pieComunicacion).
class OperacionesComunicacionDetalleSheet : public QWidget
{
    Q_OBJECT
public:
    bool cargando() const { return m_cargando; }
    bool ocupado() const { return m_ocupado; }
    const std::optional<QString> &errorCarga() const { return m_error; }
    // The footer's actions now; none while hidden.
    QPushButton *botonConsultar() const { return m_consultar; }
    FacturacionEmitFilledButton *botonEnviar() const { return m_enviar; }
    QWidget *contenido() const { return m_contenido; }

    // What the footer offers as the communication's state allows, never while busy.
    bool puedeEnviar() const { return !m_ocupado && estadoPermite(false); }
    bool puedeConsultar() const { return !m_ocupado && estadoPermite(true); }

    QCoro::Task<void> cargarDetalle();
    QCoro::Task<void> enviar();
    QCoro::Task<void> consultarEstado();

protected:
    OperacionesComunicacionDetalleSheet(OperacionesController &controller, EmpresaRepository &empresa, QWidget *parent);

    virtual std::optional<qint64> id() const = 0;
    // Whether the state allows asking SUNAT where it stands (`consulta`), else sending it.
    virtual bool estadoPermite(bool consulta) const = 0;
    // Fetches the detail, or asks the state (`consulta`), and keeps the answer as the detail.
    virtual QCoro::Task<void> pedirDetalle(qint64 id, bool consulta) = 0;
    virtual OperacionesController::Comunicacion comunicacion() const = 0;
    // The state of the communication as the sheet holds it.
    virtual QString estadoActual() const = 0;
    virtual std::optional<QString> descripcionSunat() const = 0;
    virtual QList<QWidget *> construirHijos() = 0;
    // The error panel of a failed detail load, for the subclass to place.
    QWidget *panelError();
    // What closes every detail: SUNAT's answer, the load error and the data rows.
    void agregarCierre(QList<QWidget *> &hijos, const QString &estado, const std::optional<QString> &descripcion,
                       bool rechazado, const QList<std::pair<QString, QString>> &meta);
    // Awaits a fetched detail and keeps it in `destino` while the sheet lives.
    template <typename Detalle>
    QCoro::Task<void> guardarDetalle(QCoro::Task<Detalle> pidiendo, std::optional<Detalle> &destino);

    void reconstruir();
    void iniciar();

    OperacionesController &m_ctrl;

private:
    // Asks the state; returns it once kept.
    QCoro::Task<QString> pedirEstado(qint64 id);

    EmpresaRepository &m_empresa;
    bool m_cargando = false;
    bool m_ocupado = false;
    std::optional<QString> m_error;
    QVBoxLayout *m_layout;
    QWidget *m_contenido = nullptr;
    QPushButton *m_consultar = nullptr;
    FacturacionEmitFilledButton *m_enviar = nullptr;
};

// The detail of one RA communication of the voids tab.
class OperacionesBajaDetalleSheet : public OperacionesComunicacionDetalleSheet
{
    Q_OBJECT
public:
    OperacionesBajaDetalleSheet(OperacionBaja listada, OperacionesController &controller, EmpresaRepository &empresa,
                                QWidget *parent = nullptr);

    // The listed communication with the fetched detail merged in.
    OperacionBaja baja() const;
    QString titulo() const;
    QList<OperacionBajaDetalleLinea> detallesEnriquecidos() const;

protected:
    std::optional<qint64> id() const override { return baja().id; }
    bool estadoPermite(bool consulta) const override;
    QCoro::Task<void> pedirDetalle(qint64 id, bool consulta) override;
    OperacionesController::Comunicacion comunicacion() const override;
    QString estadoActual() const override { return baja().estado; }
    std::optional<QString> descripcionSunat() const override { return baja().sunatDescripcion; }
    QList<QWidget *> construirHijos() override;

private:
    OperacionBaja m_listada;
    std::optional<OperacionBaja> m_detalle;
};

// The detail of one daily summary (RC), sending or voiding.
class ResumenRcDetalleSheet : public OperacionesComunicacionDetalleSheet
{
    Q_OBJECT
public:
    ResumenRcDetalleSheet(OperacionResumen listado, OperacionesController &controller, EmpresaRepository &empresa,
                          QWidget *parent = nullptr);

    OperacionResumen resumen() const;
    QList<ResumenRcDocumento> documentosEnriquecidos() const;

protected:
    std::optional<qint64> id() const override { return resumen().id; }
    bool estadoPermite(bool consulta) const override;
    QCoro::Task<void> pedirDetalle(qint64 id, bool consulta) override;
    OperacionesController::Comunicacion comunicacion() const override;
    QString estadoActual() const override { return resumen().estado; }
    std::optional<QString> descripcionSunat() const override { return resumen().sunatDescripcion; }
    QList<QWidget *> construirHijos() override;

private:
    bool esAnulacion() const;

    OperacionResumen m_listado;
    std::optional<ResumenRcDetalle> m_detalle;
};

// Open the detail over `context` and complete when it closes; the voids tab
// is then reloaded with force.
QCoro::Task<void> abrirDetalleBajaRa(QWidget *context, OperacionBaja baja, OperacionesController &controller,
                                     EmpresaRepository &empresa);
QCoro::Task<void> abrirDetalleResumenRc(QWidget *context, OperacionResumen resumen, OperacionesController &controller,
                                        EmpresaRepository &empresa);
