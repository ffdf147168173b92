#pragma once

#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class QWidget;

// Size and shape of the full-width save button: minimum 64 × 54, insets 18 × 15, radius 14.
void applyModuleSaveFilledButtonStyle(QPushButton *button);
// Text button of sheet footers: insets 0 × 14, radius 12.
void applySheetFooterPlainTextButtonStyle(QPushButton *button);
// Filled primary button of sheet footers: insets 0 × 14, radius 12.
void applySheetFooterPrimaryFilledButtonStyle(QPushButton *button);

// The filled save button of module sheets. Busy, it shows a spinner and the
// loading label; it is enabled exactly while it has an action.
class ModuleMasterSheetSaveButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ModuleMasterSheetSaveButton(QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // No action disables the button (while saving or when saving is not allowed).
    void setAction(std::function<void()> action);
    void setIconName(const QString &iconName);
    void setLabel(const QString &label);
    void setLoadingLabel(const QString &loadingLabel);
    CircularProgressIndicator *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    bool m_busy = false;
    std::function<void()> m_action;
    QString m_iconName = QStringLiteral("save_rounded");
    QString m_label = QStringLiteral("Guardar");
    QString m_loadingLabel = QStringLiteral("Guardando…");
    CircularProgressIndicator *m_spinner;
};

ModuleMasterSheetSaveButton *moduleMasterSheetSaveButton(QWidget *context, bool busy, std::function<void()> action,
                                                         const QString &icon = QStringLiteral("save_rounded"),
                                                         const QString &label = QStringLiteral("Guardar"),
                                                         const QString &loadingLabel = QStringLiteral("Guardando…"));

// A row of a cancel text button (one share) and the primary view (two shares), 12 apart.
// With a height both are boxed to it and the cancel button loses its minimum size.
QWidget *sheetFooterCancelPrimaryRow(std::function<void()> cancel, QWidget *primary,
                                     const QString &cancelLabel = QStringLiteral("Cancelar"),
                                     std::optional<int> height = std::nullopt, QWidget *parent = nullptr);
