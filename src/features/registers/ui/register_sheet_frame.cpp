/*
 * Lays out a sheet as a vertical column under a title row. The add methods append to the end, so
 * the order of the calls is the order on screen. The footer and bin methods also keep their
 * buttons, which setSaving() later locks and unlocks together.
 */
#include "features/registers/ui/register_sheet_frame.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kShadowRoom = 16;
}

RegisterSheetFrame::RegisterSheetFrame(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    KorvanTheme::setScope(this, KorvanThemeScope::compactSheet);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("registerSheetTitle"));
    followKorvanTheme(titleLabel, [titleLabel] { KorvanTheme::moduleSheetTitleStyle(titleLabel).applyTo(titleLabel); });
    auto *titleRow = new QWidget(this);
    m_titleRow = new QHBoxLayout(titleRow);
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->setSpacing(12);
    m_titleRow->addWidget(titleLabel, 1);
    m_column->addWidget(titleRow);
}

// The frame owns the trailing widget: a new one deletes the old, and null just removes it.
void RegisterSheetFrame::setTitleTrailing(QWidget *trailing)
{
    // Without this test, setting the same widget again would delete it and then add the dangling
    // pointer.
    if (m_titleTrailing == trailing)
        return;
    delete m_titleTrailing;
    m_titleTrailing = trailing;
    if (trailing)
        m_titleRow->addWidget(trailing, 0, Qt::AlignVCenter);
}

// The first section gets a gap of 12. Later ones add 24 - 16 = 8, which with the 16 kept at the
// bottom of the box above shows as 24. The returned box holds header and panel, so hiding it hides
// both, but the gap before it is a separate layout item and stays.
QWidget *RegisterSheetFrame::addSection(const QString &icon, const QString &title, QWidget *content)
{
    // The panel's shadow reaches 16 below it and is drawn inside this box, so
    // the box keeps that room and the next gap is shorter by as much.
    m_column->addSpacing(m_firstSection ? 12 : 24 - kShadowRoom);
    m_firstSection = false;
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, kShadowRoom);
    column->setSpacing(8);
    column->addWidget(KorvanPanels::serviciosSectionHeader(box, icon, title));
    column->addWidget(KorvanPanels::serviciosPanelShell(box, content));
    m_column->addWidget(box);
    return box;
}

void RegisterSheetFrame::addBlock(QWidget *content, int spaceBefore)
{
    m_column->addSpacing(spaceBefore);
    m_column->addWidget(content);
}

QWidget *RegisterSheetFrame::addFooter(std::function<void()> cancel, std::function<void()> save)
{
    // Also 8 + 16 = 24, counting on a section box directly above; addBlock() keeps no shadow room.
    m_column->addSpacing(24 - kShadowRoom);
    // Kept as a member because setSaving() takes the action off the button and later has to put it
    // back. It must be set before the button is created from it.
    m_saveAction = std::move(save);
    m_save = moduleMasterSheetSaveButton(nullptr, false, m_saveAction);
    QWidget *footer = sheetFooterCancelPrimaryRow(std::move(cancel), m_save, QStringLiteral("Cancelar"), std::nullopt, this);
    // Found by object name, so it may be null; the loop below and setSaving() test for that.
    m_cancel = footer->findChild<QPushButton *>(QStringLiteral("sheetFooterCancel"));
    // No default button: the dialog would make the first one ("Cancelar") its
    // default, and Enter in any field would close the sheet with the typing lost.
    for (QPushButton *button : {static_cast<QPushButton *>(m_save), m_cancel})
        if (button)
            button->setAutoDefault(false);
    m_column->addWidget(footer);
    return footer;
}

QPushButton *RegisterSheetFrame::addTrashButton(std::function<void()> trash)
{
    m_column->addSpacing(12);
    m_trash = new QPushButton(QStringLiteral("Enviar a papelera"), this);
    m_trash->setObjectName(QStringLiteral("registerTrashButton"));
    // Enter in a field must not trigger the bin either.
    m_trash->setAutoDefault(false);
    applyTertiaryTrashFootnoteButtonStyle(m_trash);
    // Calling an empty std::function throws, hence the test inside.
    connect(m_trash, &QPushButton::clicked, this, [trash = std::move(trash)] {
        if (trash)
            trash();
    });
    m_column->addWidget(m_trash, 0, Qt::AlignLeft);
    return m_trash;
}

void RegisterSheetFrame::setSaving(bool saving)
{
    // Updated before the buttons and the signal, so whoever handles savingChanged already finds
    // the new state. The signal is sent on every call, even when the value stays the same.
    m_saving = saving;
    if (m_save) {
        m_save->setBusy(saving);
        // No action while saving: the button shows the spinner and takes no click.
        m_save->setAction(saving ? std::function<void()>() : m_saveAction);
    }
    if (m_cancel)
        m_cancel->setEnabled(!saving);
    if (m_trash)
        m_trash->setEnabled(!saving);
    emit savingChanged(saving);
}
