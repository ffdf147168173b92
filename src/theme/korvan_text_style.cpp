#include "theme/korvan_text_style.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QVariant>
#include <QWidget>

KorvanTextStyle KorvanTextStyle::withSize(double value) const
{
    KorvanTextStyle s = *this;
    s.size = value;
    return s;
}

KorvanTextStyle KorvanTextStyle::withWeight(int value) const
{
    KorvanTextStyle s = *this;
    s.weight = value;
    return s;
}

KorvanTextStyle KorvanTextStyle::withHeight(double value) const
{
    KorvanTextStyle s = *this;
    s.height = value;
    return s;
}

KorvanTextStyle KorvanTextStyle::withColor(const QColor &value) const
{
    KorvanTextStyle s = *this;
    s.color = value;
    return s;
}

KorvanTextStyle KorvanTextStyle::withItalic(bool value) const
{
    KorvanTextStyle s = *this;
    s.italic = value;
    return s;
}

KorvanTextStyle KorvanTextStyle::merged(const KorvanTextStyle &over) const
{
    KorvanTextStyle s = *this;
    if (!over.family.isEmpty())
        s.family = over.family;
    if (over.size > 0)
        s.size = over.size;
    if (over.weight > 0)
        s.weight = over.weight;
    if (over.height > 0)
        s.height = over.height;
    if (over.letterSpacing != 0)
        s.letterSpacing = over.letterSpacing;
    if (over.color.isValid())
        s.color = over.color;
    if (over.italic)
        s.italic = true;
    return s;
}

QFont KorvanTextStyle::font(const QWidget *context) const
{
    QFont f = QApplication::font();
    if (!family.isEmpty())
        f.setFamilies({family});
    if (size > 0) {
        double dpi = 96.0;
        if (context)
            dpi = context->logicalDpiY();
        else if (const QScreen *screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
        f.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 96.0));
    }
    if (weight > 0)
        f.setWeight(static_cast<QFont::Weight>(weight));
    if (italic)
        f.setItalic(true);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

namespace {

// The last style set on a widget. Views that set a style once, from the theme
// in effect, would keep the old theme's colour after a change of theme: on
// that change the colour becomes the same role of the new scheme.
class AppliedTextStyle final : public QObject
{
public:
    explicit AppliedTextStyle(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    static AppliedTextStyle *of(QWidget *widget)
    {
        const QVariant v = widget->property(propertyName);
        if (v.isValid())
            return static_cast<AppliedTextStyle *>(v.value<QObject *>());
        auto *memory = new AppliedTextStyle(widget);
        widget->setProperty(propertyName, QVariant::fromValue<QObject *>(memory));
        return memory;
    }

    void remember(const KorvanTextStyle &style)
    {
        m_style = style;
        m_dark = KorvanTheme::isDark(m_widget);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_style.color.isValid() && korvanThemeTurned(m_widget, event, m_dark)) {
            const KorvanColorScheme from = m_dark ? korvanLightColorScheme() : korvanDarkColorScheme();
            const KorvanColorScheme to = m_dark ? korvanDarkColorScheme() : korvanLightColorScheme();
            m_style.withColor(korvan_color::sameTextRole(m_style.color, from, to)).applyTo(m_widget);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr char propertyName[] = "_korvanAppliedTextStyle";
    QWidget *m_widget;
    KorvanTextStyle m_style;
    bool m_dark = false;
};

} // namespace

void KorvanTextStyle::applyTo(QWidget *widget) const
{
    if (!widget)
        return;
    AppliedTextStyle::of(widget)->remember(*this);
    const QFont f = font(widget);
    QPalette p = widget->palette();
    if (color.isValid()) {
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(role, color);
    }
    const bool samePalette = !color.isValid() || p == widget->palette();
    if (widget->font() == f && samePalette)
        return;
    // The style sheet keeps the font and palette a widget had when it was
    // polished and puts them back on every repolish (a change of theme, a new
    // variant): what is set here would fall back to an older look. Set between
    // an unpolish and a polish, this look is the one kept.
    const bool polished = widget->testAttribute(Qt::WA_WState_Polished);
    if (polished) {
        widget->style()->unpolish(widget);
        // The style sheet's own record of the widget's font (Qt's property).
        widget->setProperty("_q_styleSheetWidgetFont", QVariant());
    }
    widget->setFont(f);
    if (color.isValid())
        widget->setPalette(p);
    if (polished)
        widget->style()->polish(widget);
}

KorvanTextTheme materialTypeScale2021(const QColor &color)
{
    // size, line height in px, weight, letter spacing
    const auto role = [&color](double size, double lineHeight, int weight, double spacing) {
        KorvanTextStyle s;
        s.size = size;
        s.height = lineHeight / size;
        s.weight = weight;
        s.letterSpacing = spacing;
        s.color = color;
        return s;
    };
    KorvanTextTheme t;
    t.displayLarge = role(57, 64, 400, -0.25);
    t.displayMedium = role(45, 52, 400, 0);
    t.displaySmall = role(36, 44, 400, 0);
    t.headlineLarge = role(32, 40, 400, 0);
    t.headlineMedium = role(28, 36, 400, 0);
    t.headlineSmall = role(24, 32, 400, 0);
    t.titleLarge = role(22, 28, 400, 0);
    t.titleMedium = role(16, 24, 500, 0.15);
    t.titleSmall = role(14, 20, 500, 0.1);
    t.bodyLarge = role(16, 24, 400, 0.5);
    t.bodyMedium = role(14, 20, 400, 0.25);
    t.bodySmall = role(12, 16, 400, 0.4);
    t.labelLarge = role(14, 20, 500, 0.1);
    t.labelMedium = role(12, 16, 500, 0.5);
    t.labelSmall = role(11, 16, 500, 0.5);
    return t;
}
