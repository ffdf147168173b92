#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

// The icon of a list toolbar's view-mode button. It breathes while enabled
// and swings the new icon in when the mode changes. Callers put it in a small
// icon button and give it that button's enabled state.
class ToolbarVistaModoIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr int boxSize = 20;
    static constexpr int pulseDurationMs = 1900;
    static constexpr int changeDurationMs = 280;

    // With `modoCiclo` the icon cycles through three modes; otherwise it shows
    // the grouped or the plain view.
    explicit ToolbarVistaModoIcon(bool enabled, std::optional<int> modoCiclo = std::nullopt, bool vistaAgrupada = false,
                                  QWidget *parent = nullptr);

    // The caller's rebuild: new flag and mode, animating what changed.
    void setState(bool enabled, std::optional<int> modoCiclo = std::nullopt, bool vistaAgrupada = false);

    int mode() const { return m_mode; }
    bool isCycling() const { return m_cycling; }
    bool iconEnabled() const { return m_enabled; }
    // The icon name drawn for the current mode.
    QString iconName() const;
    QColor iconColor() const;
    // The alpha the icon is drawn at now.
    double iconOpacity() const;
    QVariantAnimation *pulse() const { return m_pulse; }
    QVariantAnimation *changeAnimation() const { return m_change; }

    static QString iconNameFor(int mode, bool cycling);

    QSize sizeHint() const override { return {boxSize, boxSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setPulseRunning(bool running);
    QColor colorFor(int mode) const;
    void paintIcon(QPainter *painter, const QString &name, const QColor &color, double opacity, double turns) const;

    int m_mode;
    bool m_cycling;
    bool m_enabled;
    int m_previousMode = -1;
    bool m_previousCycling = false;
    QVariantAnimation *m_pulse;
    QVariantAnimation *m_change;
};
