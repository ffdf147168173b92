#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// The classic shell's title: the module title, or the section title, "  ›  "
// and the module title on one line. The section part is tappable when the
// owner gives an action. A new text fades in while sliding up.
class AnimatedShellTitle : public QWidget
{
    Q_OBJECT
public:
    explicit AnimatedShellTitle(QWidget *parent = nullptr);

    void setTitle(const QString &section, const QString &title, bool showSection, std::function<void()> onSectionTap);

    const QString &section() const { return m_section; }
    const QString &title() const { return m_title; }
    bool showSection() const { return m_showSection; }
    bool sectionTappable() const { return bool(m_onSectionTap); }
    // The line as read: "Finanzas  ›  Cobros" or "Cobros".
    QString text() const;
    // Where the section part is drawn (empty without it).
    QRect sectionRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static inline const QString separator = QStringLiteral("  \u203A  ");

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont sectionFont() const;
    QFont titleFont() const;
    QString key() const;

    QString m_section;
    QString m_title;
    bool m_showSection = false;
    std::function<void()> m_onSectionTap;
    bool m_hoverSection = false;
    bool m_pressedSection = false;
    double m_appear = 1;
    QVariantAnimation *m_animation;
};
