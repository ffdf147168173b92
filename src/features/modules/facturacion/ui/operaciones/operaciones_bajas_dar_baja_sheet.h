#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class EmpresaRepository;
class FacturacionEmisionSheetShell;
class FacturacionEmitFilledButton;
class OperacionesController;
class QLabel;
class QPushButton;
class QLineEdit;

// What the void sheet hands back after a creation: exactly one is set.
struct OperacionesDarBajaResultado
{
    std::optional<OperacionBaja> baja;
    std::optional<OperacionResumen> resumen;
};

// The void of one voucher: the motive, the preflight checked again, the RA
// (or voiding RC) created with automatic sending, its SUNAT state followed,
// the outcome shown and the sheet closed 2.2 s later with the record. While
// it sends the sheet cannot be closed. The create is sent once: after a lost
// answer the service's lists are looked up; while that cannot tell, the
// send stays off and "Comprobar de nuevo" looks again.
class OperacionesBajasDarBajaSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCierre{2200};

    OperacionesBajasDarBajaSheet(OperacionesBajaComprobante fila, OperacionesController &controller,
                                 EmpresaRepository &empresa, QWidget *parent = nullptr);

    FacturacionEmisionSheetShell *shell() const { return m_shell; }
    QLineEdit *motivo() const { return m_motivo; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *cancelar() const { return m_cancelar; }
    FacturacionEmitFilledButton *enviar() const { return m_enviar; }
    bool ocupado() const { return m_ocupado; }
    bool enResultado() const { return m_resultadoTitulo.has_value(); }
    // The outcome of a creation whose answer was lost is not known yet.
    bool resultadoIncierto() const { return m_incierto; }
    QString progreso() const { return m_progreso; }
    const std::optional<QString> &resultadoTitulo() const { return m_resultadoTitulo; }
    QString resultadoEstado() const { return m_resultadoEstado; }
    QWidget *resultadoView() const { return m_resultadoView; }

    QCoro::Task<void> crearYContinuar();
    // After an unknown end: looks once more whether the communication was made.
    QCoro::Task<void> comprobarDeNuevo();
    QPushButton *comprobar() const { return m_comprobar; }
    // Raises the busy mark with a progress text (the sending steps).
    void setOcupado(bool ocupado, const QString &progreso = QString());

signals:
    void busyChanged(bool busy);
    // The sheet is done: the record, to close with.
    void terminado(const OperacionesDarBajaResultado &resultado);
    void cancelado();

private:
    bool esRa() const;
    void refrescar();
    QWidget *buildFormulario();
    void buildResultado();
    // The send, or (`comprobar`) one more look for a lost one.
    QCoro::Task<void> enviarOComprobar(bool comprobar);

    OperacionesBajaComprobante m_fila;
    OperacionesController &m_ctrl;
    FacturacionEmisionSheetShell *m_shell;
    QWidget *m_formulario;
    QLineEdit *m_motivo;
    QLabel *m_error;
    QLabel *m_aviso;
    QWidget *m_footer;
    QPushButton *m_cancelar = nullptr;
    FacturacionEmitFilledButton *m_enviar;
    QPushButton *m_comprobar = nullptr;
    std::optional<IssueResult<OperacionBaja>> m_pendienteRa;
    std::optional<IssueResult<OperacionResumen>> m_pendienteRc;
    QWidget *m_resultadoView = nullptr;
    bool m_ocupado = false;
    bool m_incierto = false;
    QString m_progreso;
    std::optional<QString> m_errorTexto;
    std::optional<QString> m_resultadoTitulo;
    QString m_resultadoEstado;
    QString m_resultadoDetalle;
    OperacionesDarBajaResultado m_resultado;
};

// Opens the void sheet over `context`; completes with the record when a void
// was created, none when the sheet was closed otherwise or `context` is gone.
QCoro::Task<std::optional<OperacionesDarBajaResultado>> showDarDeBajaComprobanteSheet(
    QWidget *context, OperacionesBajaComprobante fila, OperacionesController &controller, EmpresaRepository &empresa);
