#pragma once

#include "features/modules/gastos/forms/gasto_admin_presupuesto_form.h"
#include "features/modules/gastos/ui/concepto_monto_fila.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ConceptoMontoFoco;
class EconomicosController;
class GastosEventualesApi;
class KorvanMoneyField;
class ModuleMasterSheetSaveButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The yearly administrative budget: every active administrative recurring
// concept of the catalogue by classifier, each switched in with an amount
// and its months, over a GastoAdminPresupuestoForm. Saving replaces the
// whole year on the service. The tree is made again only when what it lists
// changes; typing, months and the footer update in place.
class GastoAdminPresupuestoSheet : public QWidget
{
    Q_OBJECT
public:
    GastoAdminPresupuestoSheet(EconomicosController &economicos, GastosEventualesApi &api,
                               const QList<GastoAdminPresupuestoLinea> &lineasIniciales, int anioInicial,
                               QWidget *parent = nullptr);
    ~GastoAdminPresupuestoSheet() override;

    const GastoAdminPresupuestoForm &form() const { return m_form; }
    bool guardando() const { return m_form.guardando(); }

    QComboBox *grupoBox() const { return m_grupoBox; }
    QComboBox *anioBox() const { return m_anioBox; }
    QCheckBox *conceptoSwitch(qint64 id) const;
    KorvanMoneyField *montoField(qint64 id) const;
    QPushButton *mesChip(qint64 id, int mes) const;
    // "Elige al menos un mes." under an active row, or null.
    QLabel *sinMesLabel(qint64 id) const;
    QLabel *vacioLabel() const { return m_vacio; }
    QWidget *cargandoView() const { return m_cargandoView; }
    QWidget *footer() const { return m_footer; }
    ModuleMasterSheetSaveButton *guardarButton() const { return m_guardar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *cerrarButton() const { return m_cerrar; }

    // The actions as their controls run them.
    QCoro::Task<void> guardar();
    void cambiarAnio(int anio);
    void elegirClasificador(const QString &clasificador);

signals:
    // Closes the sheet: the saved year, or none.
    void cerrar(std::optional<int> anio);
    void savingChanged(bool saving);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Fila : ConceptoMontoFila
    {
        QList<QPushButton *> meses;
        QLabel *sinMes = nullptr;
    };

    QCoro::Task<void> bootstrap();
    QCoro::Task<void> enviar(int anio, QList<GastoAdminPresupuestoItem> items);
    void syncCatalogo();
    void refresh();
    QString estructura() const;
    void rebuild();
    void updateInPlace();
    void setGuardando(bool on);
    QDate hoy() const;
    QWidget *buildFila(const Economico &concepto, bool primeraActiva);

    EconomicosController &m_economicos;
    GastosEventualesApi &m_api;
    GastoAdminPresupuestoForm m_form;
    bool m_bootstrapped = false;
    int m_ultimaCarga = 0;
    QString m_estructura;

    ConceptoMontoFoco *m_foco = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_footer;
    QVBoxLayout *m_outer = nullptr;
    QList<Fila> m_filas;
    QComboBox *m_grupoBox = nullptr;
    QComboBox *m_anioBox = nullptr;
    QLabel *m_vacio = nullptr;
    QWidget *m_cargandoView = nullptr;
    ModuleMasterSheetSaveButton *m_guardar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_cerrar = nullptr;
};

// Opens the sheet through the sheet flow over `context` and completes when it
// closes: the saved year, or none.
QCoro::Task<std::optional<int>> abrirGastoAdminPresupuestoSheet(QWidget *context, EconomicosController &economicos,
                                                                GastosEventualesApi &api,
                                                                QList<GastoAdminPresupuestoLinea> lineasIniciales,
                                                                int anioInicial);
