/*
 * Keeps a step counter and redraws the whole footer from it: setters store their value and
 * refresh() derives labels, enabled states and the primary button's action from the stored fields.
 * A click enters goBack() or goNext(), which first emit the request and then move the step, unless
 * the owner has taken that over. setStep() is the single place that changes the step after
 * construction, so stepChanged() is emitted from there alone.
 */
#include "widgets/sheet_step_footer.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/module_sheet_buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

SheetStepFooter::SheetStepFooter(int stepCount, QWidget *parent)
    : QWidget(parent)
    , m_stepCount(std::max(stepCount, 1))
    , m_label(new QLabel(this))
    , m_primary(moduleMasterSheetSaveButton(nullptr, false, {}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_label->setObjectName(QStringLiteral("sheetStepLabel"));
    followKorvanTheme(m_label, [this] { KorvanTheme::moduleCompactFieldLabelStyle(m_label, 700).applyTo(m_label); });
    column->addWidget(m_label);
    // The primary button was created without a parent. From here on it is reached through the
    // parent this row gives it, which setFinalAction() relies on.
    QWidget *row = sheetFooterCancelPrimaryRow([this] { goBack(); }, m_primary, QStringLiteral("Atrás"),
                                               std::nullopt, this);
    // The button is looked up by the name the row builder gave it, so the lookup must come before
    // the rename on the next line.
    m_back = row->findChild<QPushButton *>(QStringLiteral("sheetFooterCancel"));
    m_back->setObjectName(QStringLiteral("sheetStepBack"));
    m_primary->setObjectName(QStringLiteral("sheetStepPrimary"));
    // No default button: Enter in a field of the step must not move the wizard.
    m_back->setAutoDefault(false);
    m_primary->setAutoDefault(false);
    column->addWidget(row);
    refresh();
}

void SheetStepFooter::setStep(int step)
{
    // With three steps, 7 becomes 2 and -1 becomes 0. A request beyond either end therefore lands
    // on the current step and emits nothing.
    step = std::clamp(step, 0, m_stepCount - 1);
    if (step == m_step)
        return;
    m_step = step;
    refresh();
    emit stepChanged(m_step);
}

void SheetStepFooter::setFirstStepBackLabel(const QString &label)
{
    m_firstStepBackLabel = label;
    refresh();
}

void SheetStepFooter::setFinalAction(QWidget *view)
{
    if (view == m_finalAction)
        return;
    // The footer owns the earlier view, so replacing it or passing null destroys it. The same
    // pointer returned above, before it could be deleted and then used.
    delete m_finalAction;
    m_finalAction = view;
    if (view) {
        auto *row = qobject_cast<QBoxLayout *>(m_primary->parentWidget()->layout());
        view->setParent(m_primary->parentWidget());
        view->setSizePolicy(QSizePolicy::Ignored, view->sizePolicy().verticalPolicy());
        row->insertWidget(row->indexOf(m_primary) + 1, view, 2);
    }
    refresh();
}

void SheetStepFooter::setOwnerMovesSteps(bool ownerMoves)
{
    m_ownerMovesSteps = ownerMoves;
}

void SheetStepFooter::setStepLabelVisible(bool visible)
{
    m_label->setVisible(visible);
}

void SheetStepFooter::goBack()
{
    if (m_saving)
        return;
    // Listeners run while step() still gives the old step. One that calls setStep() itself needs
    // setOwnerMovesSteps(true), or the footer moves a further step afterwards.
    emit backRequested();
    if (!m_ownerMovesSteps)
        setStep(m_step - 1);
}

void SheetStepFooter::goNext()
{
    if (m_saving)
        return;
    emit nextRequested();
    if (!m_ownerMovesSteps)
        setStep(m_step + 1);
}

void SheetStepFooter::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    refresh();
}

void SheetStepFooter::refresh()
{
    m_label->setText(QStringLiteral("Paso %1 de %2").arg(m_step + 1).arg(m_stepCount));
    const bool cancelsOnFirst = !m_firstStepBackLabel.isEmpty();
    m_back->setText(m_step == 0 && cancelsOnFirst ? m_firstStepBackLabel : QStringLiteral("Atrás"));
    m_back->setEnabled(!m_saving && (m_step > 0 || cancelsOnFirst));
    const bool last = isLastStep();
    // The final view and the primary button are never shown together: on the last step the view
    // replaces the button if there is one, and going back brings the button again.
    const bool finalView = last && m_finalAction;
    m_primary->setVisible(!finalView);
    if (m_finalAction)
        m_finalAction->setVisible(finalView);
    m_primary->setIconName(last ? QStringLiteral("check_rounded") : QStringLiteral("arrow_forward_rounded"));
    m_primary->setLabel(last ? QStringLiteral("Finalizar") : QStringLiteral("Siguiente"));
    m_primary->setBusy(m_saving);
    // No action while saving: the button shows the spinner and takes no click.
    if (m_saving)
        m_primary->setAction({});
    else if (last)
        m_primary->setAction([this] { emit finishRequested(); });
    else
        m_primary->setAction([this] { goNext(); });
}
