#pragma once

#include <QWidget>

class ModuleMasterSheetSaveButton;
class QLabel;
class QPushButton;

// The footer of a sheet that walks through steps: "Paso n de m" above the row
// of the sheet footers, "Atrás" (one share) and the primary button (two
// shares), which reads "Siguiente" and, on the last step, "Finalizar". The
// saving mark disables both and turns the primary button busy.
class SheetStepFooter : public QWidget
{
    Q_OBJECT
public:
    explicit SheetStepFooter(int stepCount, QWidget *parent = nullptr);

    // From 0.
    int step() const { return m_step; }
    int stepCount() const { return m_stepCount; }
    bool isLastStep() const { return m_step == m_stepCount - 1; }
    // Clamped to the steps there are.
    void setStep(int step);

    bool saving() const { return m_saving; }
    void setSaving(bool saving);

    // The back button's label on the first step ("Cancelar"): there it is
    // enabled and asks backRequested() of the owner. Empty (the default):
    // "Atrás", closed on the first step.
    void setFirstStepBackLabel(const QString &label);
    // A view shown in place of the primary button on the last step (an
    // issuing button with a busy look of its own); the footer owns it and
    // leaves it as it is while saving.
    void setFinalAction(QWidget *view);
    QWidget *finalAction() const { return m_finalAction; }
    // The owner moves the steps itself: "Atrás" and "Siguiente" only ask,
    // through backRequested() and nextRequested(), and setStep() follows.
    void setOwnerMovesSteps(bool ownerMoves);
    void setStepLabelVisible(bool visible);

    QLabel *stepLabel() const { return m_label; }
    QPushButton *backButton() const { return m_back; }
    ModuleMasterSheetSaveButton *primaryButton() const { return m_primary; }

signals:
    void stepChanged(int step);
    // The primary button on the last step.
    void finishRequested();
    void backRequested();
    void nextRequested();

private:
    void refresh();
    void goBack();
    void goNext();

    int m_stepCount;
    int m_step = 0;
    bool m_saving = false;
    QLabel *m_label;
    QPushButton *m_back = nullptr;
    ModuleMasterSheetSaveButton *m_primary;
    QWidget *m_finalAction = nullptr;
    QString m_firstStepBackLabel;
    bool m_ownerMovesSteps = false;
};
