#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

// The track of a two-option toggle: the two options in a row, insets 4,
// fill surfaceContainerHigh, radius 12.
class DualPillToggleShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int inset = 4;
    static constexpr int radius = 12;

    DualPillToggleShell(QWidget *first, QWidget *second, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One option of a two-option toggle, tinted with its colour when selected.
// The toggle keeps no selection of its own: the caller calls setSelected with
// the state it stores when the tap action runs.
class DualPillToggleButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int radius = 8;
    static constexpr int iconSize = 18;
    static constexpr int iconGap = 6;
    static constexpr int labelSize = 13;
    static QMargins defaultPadding() { return {8, 10, 8, 10}; }

    struct Options
    {
        bool disableTapWhenSelected = false;
        QMargins padding = defaultPadding();
    };

    DualPillToggleButton(const QColor &color, const QString &icon, const QString &label, std::function<void()> onTap,
                         bool selected, const Options &options, QWidget *parent = nullptr);
    DualPillToggleButton(const QColor &color, const QString &icon, const QString &label, std::function<void()> onTap,
                         bool selected, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // False when a selected option ignores taps (disableTapWhenSelected).
    bool hasAction() const;

    QColor surfaceColor() const;
    QColor borderColor() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void refreshAction();
    QFont labelFont() const;

    QColor m_color;
    QString m_icon;
    QString m_label;
    std::function<void()> m_onTap;
    bool m_selected;
    Options m_options;
    bool m_keyboardFocus = false;
};
