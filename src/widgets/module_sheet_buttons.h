#pragma once

#include <QColor>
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
// Footer text button with a rounded outline: insets 22 × 14, radius 12, outline at 0.28.
void applySheetFooterPlainOutlinedTextButtonStyle(QPushButton *button);

// Attachment upload buttons: full width, 56 high, transparent, a border that
// turns to the accent and widens while hovered, focused or pressed.
void applyUploaderButtonStyle(QPushButton *button);
// The same look without a minimum size and with 12 px inside on either side,
// for rows of compact buttons whose height the caller sets.
void applyUploaderCompactButtonStyle(QPushButton *button);
// The bin icon of small bin actions: delete_outline, 18 px, in the accent.
QIcon tertiaryTrashStandardIcon(const QWidget *context);
// The small bin action under forms ("Enviar a papelera"), with its icon.
void applyTertiaryTrashFootnoteButtonStyle(QPushButton *button);
// Outlined secondary actions of the company screen: minimum 64 × 54, insets 18 × 15, radius 14.
void applyEmpresaSectionSecondaryActionStyle(QPushButton *button);
// Segments that choose a flow: the theme's segment colours, insets 16, minimum 64 × 56, icons 20.
void applyServiciosFlowChoiceSegmentStyle(QPushButton *segment);
// Full-width primary pill: primary fill in every state, radius 16; `compact` is 40 high instead of 48.
void applyServiciosPrimaryPill(QPushButton *button, bool compact = false);

// While busy, `ring` stands where `button`'s icon was, beside the text (a
// blank icon of the ring's size keeps the text in its place), in `ringColor`;
// otherwise the button shows `icon` at `iconSize`.
void showBusyRingOverIcon(QPushButton *button, CircularProgressIndicator *ring, bool busy, const QIcon &icon,
                          int iconSize, const QColor &ringColor);

// A button whose icon, in the primary colour (on a button the style fills in
// primary, the colour on the fill), gives way to a 20 px progress ring while
// busy; busy, it is disabled.
class BusyIconButton : public QPushButton
{
    Q_OBJECT
public:
    BusyIconButton(const QString &iconName, const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setIconName(const QString &iconName);
    CircularProgressIndicator *spinner() const { return m_spinner; }
    QColor iconColor() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_iconName;
    bool m_busy = false;
    CircularProgressIndicator *m_spinner;
};

// Keeps a push button's label on one line, cut with an ellipsis when the
// button is narrower than it; the whole label stays its accessible name.
// `padding` is the room the style keeps around the icon and the text.
class ButtonLabelElider : public QObject
{
public:
    ButtonLabelElider(QPushButton *button, QString label, int padding = 56);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPushButton *m_button;
    QString m_label;
    int m_padding;
};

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
