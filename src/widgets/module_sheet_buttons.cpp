#include "widgets/module_sheet_buttons.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QHBoxLayout>

namespace {

void shapeButton(QPushButton *button, int horizontal, int vertical, int radius)
{
    // Only the shape: colours stay with the application style sheet.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: %1px %2px; border-radius: %3px; }")
                              .arg(vertical)
                              .arg(horizontal)
                              .arg(radius));
}

} // namespace

void applyModuleSaveFilledButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::filledButton);
    shapeButton(button, 18, 15, 14);
    button->setMinimumSize(64, 54);
}

void applySheetFooterPlainTextButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::textButton);
    shapeButton(button, 0, 14, 12);
}

void applySheetFooterPrimaryFilledButtonStyle(QPushButton *button)
{
    setKorvanStyleVariant(button, KorvanStyleVariant::filledButton);
    shapeButton(button, 0, 14, 12);
}

ModuleMasterSheetSaveButton::ModuleMasterSheetSaveButton(QWidget *parent)
    : QPushButton(parent)
    , m_spinner(new CircularProgressIndicator(22, 2.0, this))
{
    applyModuleSaveFilledButtonStyle(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    followKorvanTheme(this, [this] { refresh(); });
}

void ModuleMasterSheetSaveButton::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void ModuleMasterSheetSaveButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    refresh();
}

void ModuleMasterSheetSaveButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    refresh();
}

void ModuleMasterSheetSaveButton::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

void ModuleMasterSheetSaveButton::setLoadingLabel(const QString &loadingLabel)
{
    m_loadingLabel = loadingLabel;
    refresh();
}

void ModuleMasterSheetSaveButton::refresh()
{
    const QColor onPrimary = KorvanTheme::of(this).scheme.onPrimary;
    setEnabled(bool(m_action));
    setText(m_busy ? m_loadingLabel : m_label);
    setIconSize(QSize(22, 22));
    if (m_busy) {
        // An empty icon of the spinner's size keeps the text where the icon leaves it.
        QPixmap blank(22, 22);
        blank.fill(Qt::transparent);
        setIcon(QIcon(blank));
        m_spinner->setColor(onPrimary);
    } else {
        setIcon(MaterialIcons::icon(m_iconName, onPrimary));
    }
    m_spinner->setVisible(m_busy);
    if (m_busy) {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int contentWidth = 22 + 8 + textWidth;
        m_spinner->move((width() - contentWidth) / 2, (height() - 22) / 2);
    }
}

void ModuleMasterSheetSaveButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    refresh();
}

ModuleMasterSheetSaveButton *moduleMasterSheetSaveButton(QWidget *context, bool busy, std::function<void()> action,
                                                         const QString &icon, const QString &label,
                                                         const QString &loadingLabel)
{
    auto *button = new ModuleMasterSheetSaveButton(context);
    button->setIconName(icon);
    button->setLabel(label);
    button->setLoadingLabel(loadingLabel);
    button->setAction(std::move(action));
    button->setBusy(busy);
    return button;
}

QWidget *sheetFooterCancelPrimaryRow(std::function<void()> cancel, QWidget *primary, const QString &cancelLabel,
                                     std::optional<int> height, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *cancelButton = new QPushButton(cancelLabel, row);
    cancelButton->setObjectName(QStringLiteral("sheetFooterCancel"));
    applySheetFooterPlainTextButtonStyle(cancelButton);
    QObject::connect(cancelButton, &QPushButton::clicked, row, [cancel] {
        if (cancel)
            cancel();
    });
    if (height) {
        setKorvanStyleVariant(cancelButton, KorvanStyleVariant::textButton);
        shapeButton(cancelButton, 12, 0, 12);
        cancelButton->setMinimumSize(0, 0);
        cancelButton->setFixedHeight(*height);
        if (primary)
            primary->setFixedHeight(*height);
    }
    cancelButton->setSizePolicy(QSizePolicy::Ignored, cancelButton->sizePolicy().verticalPolicy());
    layout->addWidget(cancelButton, 1);
    if (primary) {
        primary->setSizePolicy(QSizePolicy::Ignored, primary->sizePolicy().verticalPolicy());
        layout->addWidget(primary, 2);
    }
    return row;
}
