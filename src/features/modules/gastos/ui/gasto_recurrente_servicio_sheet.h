#pragma once

#include "features/modules/gastos/forms/gasto_recurrente_form.h"
#include "features/modules/gastos/ui/concepto_monto_fila.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ConceptoMontoFoco;
class EconomicosController;
class EjecutorasController;
class FinanzasBusyIconButton;
class GastosEventualesApi;
class KorvanMoneyField;
class ModuleMasterSheetSaveButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ServiciosApi;

// The recurring expenses of one service: a new assignment (a group first,
// then concepts and amounts), a registered one to edit or confirm, or a
// confirmed one to look at, over a GastoRecurrenteForm. The tree is made
// again only when what it lists changes; typing, switching and totals
// update it in place.
class GastoRecurrenteServicioSheet : public QWidget
{
    Q_OBJECT
public:
    GastoRecurrenteServicioSheet(EconomicosController &economicos, EjecutorasController &ejecutoras,
                                 GastosEventualesApi &api, ServiciosApi &servicios, Servicio servicio,
                                 QWidget *parent = nullptr);
    ~GastoRecurrenteServicioSheet() override;

    const GastoRecurrenteForm &form() const { return m_form; }
    bool guardando() const { return m_form.guardando(); }
    bool confirmando() const { return m_form.confirmando(); }
    // Busy as the footer reads it: an action or a load running.
    bool ocupado() const;

    QLabel *titulo() const { return m_titulo; }
    // The confirmed banner's line; empty without one.
    QString bannerTexto() const { return m_bannerTexto; }
    QLabel *errorTexto() const { return m_errorTexto; }
    QPushButton *reintentarButton() const { return m_reintentar; }
    QComboBox *grupoBox() const { return m_grupoBox; }
    QCheckBox *grupoSwitch() const { return m_grupoSwitch; }
    QCheckBox *conceptoSwitch(qint64 id) const;
    KorvanMoneyField *montoField(qint64 id) const;
    QLabel *totalTexto() const { return m_totalTexto; }
    QWidget *footer() const { return m_footer; }
    ModuleMasterSheetSaveButton *guardarButton() const { return m_guardar; }
    FinanzasBusyIconButton *confirmarButton() const { return m_confirmar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *cerrarButton() const { return m_cerrarPie; }

    // The actions as their buttons run them.
    QCoro::Task<void> guardar();
    QCoro::Task<void> confirmar();
    void reintentar();

    // The width an amount field takes for its text: text plus 8, within 48–140.
    static int anchoCampoMonto(const QFontMetrics &metrics, const QString &text);

signals:
    // Closes the sheet: true after a save or a confirmation.
    void cerrar(bool guardado);
    void savingChanged(bool saving);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Fila : ConceptoMontoFila
    {
        QWidget *row = nullptr;
        QLabel *linea1 = nullptr;
        QLabel *linea2 = nullptr;
        QLabel *prefijo = nullptr;
    };

    QCoro::Task<void> cargar();
    QCoro::Task<void> enviarAsignacion(qint64 idServicio, QList<GastoRecurrenteItem> items);
    QCoro::Task<void> enviarConfirmacion(qint64 idServicio);
    void syncCatalogo();
    // Rebuilds when the structure changed, else updates in place.
    void refresh();
    QString estructura() const;
    void rebuild();
    void updateInPlace();
    void scheduleDeferredSteps();
    void setGuardando(bool on);
    void setConfirmando(bool on);

    QWidget *buildHeader();
    QWidget *buildServicioPanel();
    QWidget *buildConceptosPanel();
    QWidget *buildFila(const Economico &concepto, bool editable, bool mostrarClasificador);
    QWidget *buildTotalCard(const QList<std::pair<QString, Decimal>> &sumas);
    QWidget *buildDetraccionPanel();
    QWidget *buildFooter();
    QString ejecutoraLabel() const;
    bool narrow() const;

    EconomicosController &m_economicos;
    EjecutorasController &m_ejecutoras;
    GastosEventualesApi &m_api;
    ServiciosApi &m_servicios;
    GastoRecurrenteForm m_form;
    ConceptoMontoFoco *m_foco = nullptr;

    bool m_cargaIniciada = false;
    bool m_diferidoPendiente = false;
    QString m_estructura;

    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_outer = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_footer;
    QList<Fila> m_filas;
    QLabel *m_titulo = nullptr;
    QString m_bannerTexto;
    QLabel *m_errorTexto = nullptr;
    QPushButton *m_reintentar = nullptr;
    QComboBox *m_grupoBox = nullptr;
    QCheckBox *m_grupoSwitch = nullptr;
    QLabel *m_totalTexto = nullptr;
    ModuleMasterSheetSaveButton *m_guardar = nullptr;
    FinanzasBusyIconButton *m_confirmar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_cerrarPie = nullptr;
};

// Opens the sheet through the sheet flow over `context` and completes when
// it closes: true after a save or a confirmation, none otherwise.
QCoro::Task<std::optional<bool>> abrirGastoRecurrenteServicioSheet(QWidget *context, EconomicosController &economicos,
                                                                   EjecutorasController &ejecutoras,
                                                                   GastosEventualesApi &api, ServiciosApi &servicios,
                                                                   Servicio servicio);
