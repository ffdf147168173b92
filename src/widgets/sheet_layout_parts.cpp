/*
 * Builds small layout pieces for sheets: a scrolling column, gaps, divider lines, empty hosts and
 * notices. Each function returns a new widget, or for the scrolling column the layout to fill. The
 * pieces with theme colours set them inside a `followKorvanTheme` callback, which reads the theme
 * anew on each run.
 */
#include "widgets/sheet_layout_parts.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout *scrollingColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    // The name is read once, so `page` needs its object name before this call.
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which matters because there is no horizontal bar
    // to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scrollingColumnContent"));
    // The content is matched by its object name, so the transparent background does not spread to
    // the views placed inside.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QWidget#scrollingColumnContent { background: transparent; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 16);
    column->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

QWidget *fixedGap(int height, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

QFrame *dividerLine(QWidget *parent, std::optional<double> alpha)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    followKorvanTheme(line, [line, alpha] {
        QColor color = KorvanTheme::of(line).scheme.outlineVariant;
        // The given alpha replaces the colour's own and does not multiply it.
        if (alpha)
            color.setAlphaF(float(*alpha));
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(korvan_color::cssColor(color)));
    });
    return line;
}

QWidget *viewHost(const QString &objectName, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    // The layout belongs to the widget, so callers reach it through `layout()`.
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return w;
}

QWidget *infoNotice(const QString &icon, const QString &text, QWidget *parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *iconLabel = new QLabel(content);
    iconLabel->setFixedSize(20, 20);
    auto *textLabel = new QLabel(text, content);
    textLabel->setObjectName(QStringLiteral("infoNoticeText"));
    textLabel->setWordWrap(true);
    // Plain text shows any markup in `text` literally.
    textLabel->setTextFormat(Qt::PlainText);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(textLabel, 1);
    followKorvanTheme(content, [content, iconLabel, textLabel, icon] {
        const KorvanThemeData t = KorvanTheme::of(content);
        // Rendering at the device's pixel ratio keeps the 20-pixel icon sharp on high-density
        // screens.
        iconLabel->setPixmap(MaterialIcons::pixmap(icon, 20, t.scheme.primary, content->devicePixelRatioF()));
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(textLabel);
    });
    return KorvanPanels::serviciosGlassCard(parent, content, QMargins(14, 12, 14, 12), 14, false,
                                            KorvanTheme::of(parent).scheme.primary);
}
