/*
 * Declares a form step that keeps no voucher data: its widgets show what the shared sheet state
 * holds and send edits back to it, while the getters give callers access to the widgets
 * themselves.
 */
#pragma once

#include <QWidget>

class KorvanLabeledField;
class KorvanMoneyField;
class NuevoComprobanteSheetState;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The second step of the voucher sheet, "Datos comerciales": type, the fee
// receipt's withholding, issue date and currency, serie and número, the
// supplier, and the total card with the amounts derived from it.
class NuevoComprobantePasoDatos : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobantePasoDatos(NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    KorvanMoneyField *total() const { return m_total; }
    QLineEdit *serie() const { return m_serie; }
    QLineEdit *numero() const { return m_numero; }
    QLineEdit *ruc() const { return m_ruc; }
    QLineEdit *razonSocial() const { return m_razonSocial; }
    QComboBox *tipo() const { return m_tipo; }
    QCheckBox *retencion() const { return m_retencion; }
    QLabel *subtotal() const { return m_subtotal; }
    QLabel *igv() const { return m_igv; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes state to widgets, never the other way.
    void refrescar();
    void ajustarAncho();
    QWidget *tarjetaTotal();

    // Held by reference and not owned, so the state has to outlive this widget.
    NuevoComprobanteSheetState &m_state;
    QComboBox *m_tipo;
    QCheckBox *m_retencion;
    // Read-only; eventFilter() opens the picker for it.
    QLineEdit *m_fecha;
    QComboBox *m_moneda;
    QLineEdit *m_serie;
    QLineEdit *m_numero;
    QLineEdit *m_ruc;
    QLineEdit *m_razonSocial;
    KorvanLabeledField *m_serieCampo;
    KorvanLabeledField *m_numeroCampo;
    // Kept as a member because ajustarAncho() changes its width.
    KorvanLabeledField *m_rucCampo;
    KorvanMoneyField *m_total;
    QProgressBar *m_parteSubtotal;
    QLabel *m_subtotal;
    QLabel *m_igv;
    // Holds the withheld and net amounts, hidden unless withholding applies.
    QWidget *m_filaRetencion;
    QLabel *m_montoRetencion;
    QLabel *m_neto;
    QBoxLayout *m_filaFechaMoneda;
    QBoxLayout *m_filaProveedor;
};
