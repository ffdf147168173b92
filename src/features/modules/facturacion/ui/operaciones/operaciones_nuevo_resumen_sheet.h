#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ModuleMasterSheetSaveButton;
class OperacionesController;
class OperacionesResumenesBoletasModel;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// Creates the sending summary of one issue day: the day (today or up to 7
// days back, Lima), the day's pending boletas as a preview read to their
// last page, and whether the service sends it at once. Nothing is created
// twice: the button is off from the tap until the answer (and the sheet
// cannot be dismissed meanwhile), and after a lost answer the month's
// summaries decide whether it was created. "Crear resumen" is offered only
// for a preview of the day picked that answered.
class NuevoResumenRcSheet : public QWidget
{
    Q_OBJECT
public:
    NuevoResumenRcSheet(OperacionesController &controller, const std::optional<QString> &fechaInicial,
                        QWidget *parent = nullptr);

    QDate fecha() const { return m_fecha; }
    QDate fechaMin() const;
    QDate fechaMax() const;
    bool cargando() const { return m_cargando; }
    bool creando() const { return m_creando; }
    bool enviarAutomatico() const { return m_enviarAutomatico; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<SunatDocumento> &boletas() const { return m_boletas; }
    // After a lost answer that the service's list could not settle.
    bool resultadoIncierto() const { return m_incierto; }

    QPushButton *botonFecha() const { return m_botonFecha; }
    QCheckBox *interruptorEnvio() const { return m_envio; }
    ModuleMasterSheetSaveButton *botonCrear() const { return m_crear; }
    QLabel *mensajeVacio() const { return m_vacio; }
    QLabel *aviso() const { return m_aviso; }
    // Under the preview when its read stopped before the day's end.
    QLabel *avisoCorte() const { return m_corte; }
    QListView *lista() const { return m_lista; }

    // The day picked: the preview of that day is read.
    void elegirFecha(const QDate &fecha);
    QCoro::Task<void> cargarPreview();
    QCoro::Task<void> crear();
    // After an unknown end: looks once more whether the summary was made.
    QCoro::Task<void> comprobarDeNuevo();
    // The preview answered for the day picked, with boletas to summarise.
    bool previewVigente() const;

signals:
    void creado();
    void creandoChanged(bool creando);

private:
    QCoro::Task<void> abrirSelectorFecha();
    QCoro::Task<void> enviarOComprobar(bool comprobar);
    void mostrarAviso(const QString &texto);
    void setCreando(bool creando);
    void refrescar();

    OperacionesController &m_ctrl;
    QDate m_fecha;
    bool m_cargando = true;
    bool m_creando = false;
    bool m_enviarAutomatico = false;
    bool m_incierto = false;
    std::optional<QString> m_error;
    QList<SunatDocumento> m_boletas;
    bool m_boletasCortadas = false;
    // The day m_boletas were read for.
    std::optional<QDate> m_boletasFecha;
    std::optional<IssueResult<OperacionResumen>> m_pendiente;
    quint64 m_generacion = 0;

    QPushButton *m_botonFecha;
    QLabel *m_fechaTexto;
    QCheckBox *m_envio;
    QStackedWidget *m_preview;
    QWidget *m_spinner;
    QLabel *m_errorLabel;
    QListView *m_lista;
    OperacionesResumenesBoletasModel *m_modelo;
    QLabel *m_vacio;
    QLabel *m_corte;
    QLabel *m_aviso;
    ModuleMasterSheetSaveButton *m_crear;
};

// The sheet over the window of `context`; completes when it closes.
QCoro::Task<void> showNuevoResumenRcSheet(QWidget *context, OperacionesController &controller,
                                          std::optional<QString> fechaInicial = std::nullopt);
