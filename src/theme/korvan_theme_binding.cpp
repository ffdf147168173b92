/*
 * Keeps widgets styled from code in step with light and dark themes. A follower object runs a
 * callback once at creation, then filters the widget's events and runs it again when the
 * brightness has flipped. The flip test keeps its last answer in a flag owned by the caller, so
 * repeated events from one switch count once.
 */
#include "theme/korvan_theme_binding.h"

#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {

// Lives as a child of the widget it watches.
class ThemeFollower final : public QObject
{
public:
    ThemeFollower(QWidget *widget, std::function<void()> apply)
        : QObject(widget)
        , m_widget(widget)
        , m_apply(std::move(apply))
    {
        m_dark = KorvanTheme::isDark(widget);
        widget->installEventFilter(this);
        run();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The callback may itself restyle the widget and send such events; the running flag stops
        // it re-entering.
        if (!m_running && korvanThemeTurned(m_widget, event, m_dark))
            run();
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        m_running = true;
        m_apply();
        m_running = false;
    }

    QWidget *m_widget;
    std::function<void()> m_apply;
    bool m_dark = false;
    bool m_running = false;
};

} // namespace

bool korvanThemeTurned(QWidget *widget, const QEvent *event, bool &dark)
{
    // A new theme reaches a widget as a palette change (running event loop),
    // a style change (the new style sheet) or a move to another window.
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::ParentChange:
        // With dark false, the first event under a dark theme flips it and returns true; the next
        // finds them equal.
        if (KorvanTheme::isDark(widget) == dark)
            return false;
        dark = !dark;
        return true;
    default:
        return false;
    }
}

void followKorvanTheme(QWidget *widget, std::function<void()> apply)
{
    if (widget && apply)
        new ThemeFollower(widget, std::move(apply));
}

QLabel *centredThemedLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The label has no parent yet, so placing it later sends ParentChange and rechecks the theme.
    followKorvanTheme(label, [label, style = std::move(style)] { style(label).applyTo(label); });
    return label;
}
