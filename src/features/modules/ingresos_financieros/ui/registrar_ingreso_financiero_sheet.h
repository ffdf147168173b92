#pragma once

#include "features/modules/economicos/models/economico_item.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_state.h"
#include "features/finance/models/cuenta_bancaria.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EconomicosRepository;
struct IngresoFinancieroNuevo;
class IngresosFinancierosController;
class KorvanMoneyField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SelectorEconomicoWidget;

// The form of one new administrative or financial income: type, receiving
// account, amount, date, method, reference and economic classification. A new
// income is always saved as a draft through the income controller.
class RegistrarIngresoFinancieroSheet : public QWidget
{
    Q_OBJECT
public:
    RegistrarIngresoFinancieroSheet(IngresosFinancierosController &controller, EconomicosRepository &economicos,
                                    RegistrarIngresoFinancieroInputs inputs, QWidget *parent = nullptr);

    // The type of an income from its concept and subtype ("" when unknown).
    static QString naturalezaLabel(const QString &concepto, const QString &subtipo);

    QLabel *naturalezaView() const { return m_naturaleza; }
    QLabel *naturalezaNota() const { return m_nota; }
    QComboBox *cuentaBox() const { return m_cuenta; }
    QLineEdit *montoEdit() const { return m_monto; }
    QLabel *monedaView() const { return m_moneda; }
    QLineEdit *referenciaEdit() const { return m_referencia; }
    SelectorEconomicoWidget *economicoField() const { return m_economicoField; }
    QPushButton *guardarButton() const { return m_guardar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    bool saving() const { return m_saving; }

    QCoro::Task<void> guardarBorrador();

signals:
    // The income was saved; the sheet closes.
    void guardado();
    void cancelado();
    void savingChanged(bool saving);

private:
    std::optional<CuentaBancaria> cuentaElegida() const;
    void syncMoneda();
    // The save's work: the draft written, then the sheet told.
    QCoro::Task<void> registrar(IngresoFinancieroNuevo ingreso);
    void setSaving(bool saving);

    IngresosFinancierosController &m_controller;
    RegistrarIngresoFinancieroInputs m_in;
    QString m_concepto;
    QString m_subtipo;
    std::optional<EconomicoItem> m_economico;
    QDate m_fecha;
    bool m_saving = false;
    // The draft was written: the sheet closes.
    bool m_guardado = false;

    QLabel *m_naturaleza;
    QLabel *m_nota;
    QComboBox *m_cuenta;
    QLabel *m_moneda;
    KorvanMoneyField *m_montoField;
    QLineEdit *m_monto;
    QLineEdit *m_fechaEdit;
    QComboBox *m_metodo;
    QLineEdit *m_referencia;
    SelectorEconomicoWidget *m_economicoField;
    QLabel *m_error;
    QPushButton *m_guardar;
    QPushButton *m_cancelar;
};

// Opens the sheet as a modal bottom sheet over `context` and completes when
// it is closed, saved or not.
QCoro::Task<void> abrirRegistrarIngresoFinancieroSheet(QWidget *context, IngresosFinancierosController &controller,
                                                       EconomicosRepository &economicos,
                                                       RegistrarIngresoFinancieroInputs inputs);
