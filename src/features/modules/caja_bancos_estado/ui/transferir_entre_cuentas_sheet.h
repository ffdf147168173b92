#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class CajaBancosController;
class CircularProgressIndicator;
class KorvanMoneyField;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TransferenciaEntreCuentasForm;
template<typename T>
class ModuleSheet;

// "Transferir entre cuentas": origin and destination of the same currency,
// date, amount and note; the save is the form's, sent once. While it saves
// the sheet cannot be dismissed; after an unknown end it stays locked with
// "Comprobar de nuevo" and may still be closed.
class TransferirEntreCuentasSheet : public QWidget
{
    Q_OBJECT
public:
    TransferirEntreCuentasSheet(CajaBancosController &controller, ModuleSheet<bool> &sheet, QWidget *parent = nullptr);

    // Warns and opens nothing with fewer than two accounts.
    static ModuleSheet<bool> *abrir(QWidget *context, CajaBancosController &controller);

    TransferenciaEntreCuentasForm *form() const { return m_form; }
    QComboBox *desde() const { return m_desde; }
    QComboBox *hacia() const { return m_hacia; }
    QLabel *sinDestino() const { return m_sinDestino; }
    KorvanMoneyField *monto() const { return m_monto; }
    QPushButton *registrar() const { return m_registrar; }
    QPushButton *cancelar() const { return m_cancelar; }
    QPushButton *comprobar() const { return m_comprobar; }
    CircularProgressIndicator *girando() const { return m_girando; }
    QPushButton *fecha() const { return m_fecha; }
    QLabel *estado() const { return m_estado; }

signals:
    void savingChanged(bool saving);

private:
    void refrescar();
    void guardar(bool deNuevo);
    QCoro::Task<void> elegirFecha();

    ModuleSheet<bool> &m_sheet;
    TransferenciaEntreCuentasForm *m_form;
    QComboBox *m_desde;
    QComboBox *m_hacia;
    QLabel *m_sinDestino;
    QPushButton *m_fecha;
    KorvanMoneyField *m_monto;
    QPlainTextEdit *m_nota;
    QLabel *m_estado;
    QPushButton *m_cancelar;
    QPushButton *m_registrar;
    QPushButton *m_comprobar;
    CircularProgressIndicator *m_girando;
};
