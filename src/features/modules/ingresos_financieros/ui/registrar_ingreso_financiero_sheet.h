#pragma once

#include "features/modules/economicos/models/economico_item.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_state.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CuentasEmpresaSource;
class EconomicosRepository;
class FinanzasAdjuntoField;
class FinanzasChoiceChip;
class FinanzasRegistroSheetFooter;
class IngresosFinancierosController;
class KorvanMoneyField;
class PermissionsNotifier;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RegistrarIngresoFinancieroControl;
struct RegistrarIngresoFin;
class SelectorEconomicoWidget;

// What the income sheet works with, from its opener's scope.
struct RegistrarIngresoFinancieroDependencias
{
    IngresosFinancierosController &controller;
    EconomicosRepository &economicos;
    // The company's wallets; none: only the base methods.
    CuentasEmpresaSource *empresa = nullptr;
    // The confirm right; none: no confirmation.
    const PermissionsNotifier *permisos = nullptr;
};

// The form of one administrative or financial income: a new one saved as a
// draft, a draft saved or confirmed, or an income no longer a draft shown
// without letting it change. Its data and writes live in
// RegistrarIngresoFinancieroControl; the view shows them.
class RegistrarIngresoFinancieroSheet : public QWidget
{
    Q_OBJECT
public:
    RegistrarIngresoFinancieroSheet(RegistrarIngresoFinancieroDependencias deps, RegistrarIngresoFinancieroInputs inputs,
                                    QWidget *parent = nullptr);

    RegistrarIngresoFinancieroControl &control() const { return *m_control; }

    QLabel *tituloView() const { return m_titulo; }
    QLabel *naturalezaView() const { return m_naturaleza; }
    QLabel *naturalezaNota() const { return m_nota; }
    const QList<FinanzasChoiceChip *> &naturalezaChips() const { return m_naturalezas; }
    const QList<FinanzasChoiceChip *> &metodoChips() const { return m_metodos; }
    const QList<FinanzasChoiceChip *> &billeteraChips() const { return m_billeterasChips; }
    QLabel *billeterasNota() const { return m_billeterasNota; }
    QComboBox *cuentaBox() const { return m_cuenta; }
    QLineEdit *cuentaBloqueada() const { return m_cuentaBloqueada; }
    QLabel *cuentaAviso() const { return m_cuentaAviso; }
    KorvanMoneyField *montoField() const { return m_montoField; }
    QLineEdit *montoEdit() const;
    QLabel *monedaView() const { return m_moneda; }
    QLineEdit *fechaEdit() const { return m_fechaEdit; }
    QLineEdit *referenciaEdit() const { return m_referencia; }
    SelectorEconomicoWidget *economicoField() const { return m_economicoField; }
    FinanzasAdjuntoField *voucherField() const { return m_voucher; }
    FinanzasRegistroSheetFooter *footer() const { return m_footer; }
    // The save of the current stage: "Guardar borrador" (new) or "Guardar" (draft).
    QPushButton *guardarButton() const;
    QPushButton *confirmarButton() const;
    QPushButton *confirmadoButton() const;
    QPushButton *cancelarButton() const;
    QPushButton *comprobarButton() const { return m_comprobar; }
    // The checking text, or the text of an outcome nobody knows yet.
    QLabel *avisoView() const { return m_aviso; }
    bool saving() const;

    QCoro::Task<void> guardarBorrador();
    QCoro::Task<void> confirmarIngreso();
    QCoro::Task<void> comprobarDeNuevo();
    QCoro::Task<void> pickAndUploadVoucherPdf();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The income was saved; the sheet closes.
    void guardado();
    void cancelado();
    void savingChanged(bool saving);

private:
    QWidget *buildOperacion();
    QWidget *buildConcepto(EconomicosRepository &economicos);
    QWidget *buildFechaYComprobantes();
    void sync();
    void syncNaturaleza();
    void syncMetodo();
    void syncCuenta();
    void syncVoucher();
    void syncFooter();
    QCoro::Task<void> persistir(bool confirmar);
    void mostrar(const RegistrarIngresoFin &fin);
    QCoro::Task<void> elegirFecha();
    QCoro::Task<void> mostrarSelectorBilleteras();
    QCoro::Task<void> abrirVoucher();

    RegistrarIngresoFinancieroControl *m_control;
    bool m_savingSignal = false;
    bool m_guardado = false;

    QLabel *m_titulo;
    QLabel *m_naturaleza;
    QLabel *m_nota;
    QWidget *m_naturalezaGrid;
    QList<FinanzasChoiceChip *> m_naturalezas;
    QList<FinanzasChoiceChip *> m_metodos;
    QWidget *m_billeterasBox;
    QVBoxLayout *m_billeterasLayout;
    QList<FinanzasChoiceChip *> m_billeterasChips;
    QLabel *m_billeterasNota = nullptr;
    QString m_billeterasClave;
    QLabel *m_cuentaLabel;
    QComboBox *m_cuenta;
    QWidget *m_cuentaField;
    QLineEdit *m_cuentaBloqueada;
    QWidget *m_cuentaBloqueadaField;
    QLabel *m_cuentaAviso;
    KorvanMoneyField *m_montoField;
    QLabel *m_moneda;
    QLineEdit *m_fechaEdit;
    QLineEdit *m_referencia;
    SelectorEconomicoWidget *m_economicoField;
    FinanzasAdjuntoField *m_voucher;
    QLabel *m_aviso;
    QPushButton *m_comprobar;
    FinanzasRegistroSheetFooter *m_footer;
};

// Opens the sheet as a modal bottom sheet over `context` and completes when
// it is closed, saved or not (not dismissible while saving).
QCoro::Task<void> abrirRegistrarIngresoFinancieroSheet(QWidget *context, RegistrarIngresoFinancieroDependencias deps,
                                                       RegistrarIngresoFinancieroInputs inputs);
