#pragma once

#include "core/formatting/decimal.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <optional>

class KorvanMoneyField;
class ModeloFacturacionDraft;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// One instalment of the credit card: its days after issue and, for every
// instalment but the last, an optional fixed amount. What has focus is the
// user's: a rebuild never overwrites a field being typed in.
class CuotaCreditoEditor : public QFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString titulo;
        int indice = 0;
        int total = 1;
        std::optional<Decimal> montoFijo;
        int dias = 0;
        int diasMinimos = 0;
    };
    struct Callbacks
    {
        // Present only for the lines that take an amount.
        std::function<void(const QString &)> onMonto;
        std::function<void(int)> onDias;
        std::function<void()> onChanged;
    };

    CuotaCreditoEditor(const Inputs &inputs, Callbacks callbacks, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }

    QLabel *tituloView() const { return m_titulo; }
    QLineEdit *diasEdit() const { return m_dias; }
    QLineEdit *fechaPagoView() const { return m_fechaPago; }
    // Null on the lines whose amount is fixed by the others.
    KorvanMoneyField *montoField() const { return m_monto; }
    // "Total al emitir" or "Saldo restante"; null where the amount is typed.
    QLineEdit *montoFijoView() const { return m_montoTexto; }

    // Empty for no amount or one not above 0; 12 for 12.0, 12.5 for 12.5.
    static QString textoMonto(const std::optional<Decimal> &monto);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commitDias();
    void restyle();

    Inputs m_inputs;
    Callbacks m_callbacks;
    QLabel *m_titulo;
    QLineEdit *m_dias;
    QLineEdit *m_fechaPago;
    KorvanMoneyField *m_monto = nullptr;
    QLineEdit *m_montoTexto = nullptr;
    QLabel *m_nota = nullptr;
};

// The "Crédito" card: the number of instalments and one editor per line of
// the draft. The host is told of a count change at once, of a days change
// when the field loses focus, of an amount on every keystroke.
class ModeloFacturacionCreditoCard : public QFrame
{
    Q_OBJECT
public:
    ModeloFacturacionCreditoCard(ModeloFacturacionDraft &draft, std::function<void()> onChanged,
                                 QWidget *parent = nullptr);

    void rebuild();

    QComboBox *cuotasCombo() const { return m_cuotas; }
    const QList<CuotaCreditoEditor *> &editores() const { return m_editores; }

    static QString tituloCuota(int indice, int total, int dias);

private:
    CuotaCreditoEditor::Inputs inputsDe(int indice) const;

    ModeloFacturacionDraft &m_draft;
    std::function<void()> m_onChanged;
    QComboBox *m_cuotas = nullptr;
    QVBoxLayout *m_column;
    QList<CuotaCreditoEditor *> m_editores;
    int m_cuotasMostradas = -1;
};
