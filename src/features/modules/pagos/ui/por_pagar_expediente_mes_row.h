#pragma once

#include <QWidget>

#include <optional>

class CircularProgressIndicator;
class PagosController;
class PagosScreen;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

// The row beside the payables search: the dossier filter (the field, its
// clear button and the grouped-view toggle) and the period button. The
// dossier filter takes half of the row beside the period button. While the
// controller loads the period button shows a spinner and does nothing.
class PorPagarNarrowExpedienteMesRow : public QWidget
{
    Q_OBJECT
public:
    PorPagarNarrowExpedienteMesRow(PagosScreen &screen, PagosController &controller, QWidget *parent = nullptr);

    // Bar height and gap: 52 and 10 when narrow, 48 and 8 otherwise.
    void setNarrow(bool narrow);
    bool isNarrow() const { return m_narrow; }
    int barHeight() const { return m_narrow ? 52 : 48; }
    int gap() const { return m_narrow ? 10 : 8; }
    // Follows the screen's dossier filter, the months and the loading mark.
    void sync();

    QLineEdit *expedienteField() const { return m_expediente; }
    QToolButton *quitarExpedienteButton() const { return m_quitar; }
    QToolButton *vistaAgrupadaButton() const { return m_agrupada; }
    QPushButton *periodoButton() const { return m_periodo; }
    CircularProgressIndicator *periodoSpinner() const { return m_spinner; }

    void openPeriodoPicker();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void updatePeriodoText();

    PagosScreen &m_screen;
    PagosController &m_controller;
    bool m_narrow = false;
    QHBoxLayout *m_row;
    QWidget *m_expedienteBox;
    QLineEdit *m_expediente;
    QToolButton *m_quitar;
    QToolButton *m_agrupada;
    QPushButton *m_periodo;
    CircularProgressIndicator *m_spinner;
};
