#pragma once

#include <QAbstractButton>
#include <QEasingCurve>
#include <QString>

#include <functional>

class QVariantAnimation;

// A tappable entry of the office shells' menus, rails and bars. Tab reaches
// it, the arrow keys move to the previous or next entry and Enter or Space
// presses it. Entries that open a module carry its id (`moduleId`), which is
// also how focus is found again after a menu is rebuilt.
class ShellNavButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ShellNavButton(QWidget *parent = nullptr);

    void setModuleId(const QString &id);
    QString moduleId() const;

    bool selected() const { return m_selected; }
    // Animated by the subclasses' painting through `progress()` (0 … 1).
    void setSelected(bool selected);
    double progress() const { return m_progress; }
    void setSelectionAnimation(int durationMs, QEasingCurve curve);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Whether focus came from the keyboard, so a focus ring is drawn.
    bool keyboardFocus() const { return hasFocus() && m_keyboardFocus; }
    void paintFocusRing(QPainter &painter, const QRectF &rect, double radius) const;
    // Hover and press overlay amount for the painting (0 … 1).
    bool hovered() const { return underMouse() && isEnabled(); }

private:
    bool m_selected = false;
    double m_progress = 0;
    bool m_keyboardFocus = false;
    int m_durationMs = 0;
    QEasingCurve m_curve;
    QVariantAnimation *m_animation = nullptr;
};

// A value that eases towards its target over a fixed duration.
class ShellTween : public QObject
{
    Q_OBJECT
public:
    ShellTween(double value, int durationMs, QEasingCurve curve, QObject *parent);
    double value() const { return m_value; }
    double target() const { return m_target; }
    void animateTo(double target);
    void jumpTo(double target);

signals:
    void valueChanged(double value);

private:
    double m_value;
    double m_target;
    QVariantAnimation *m_animation;
};
