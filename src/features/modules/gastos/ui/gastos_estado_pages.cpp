/*
 * Builds the pages shown in place of a list when loading failed or nothing is there to list, plus
 * the button that clears filters. Both page functions stack an icon, a title and a text through
 * the record list's own page builder, so they share its layout. Colours are read from the theme
 * inside callbacks instead of being fixed at construction. The functions keep no state: callers
 * supply the wording and wire up the actions.
 */
#include "features/modules/gastos/ui/gastos_estado_pages.h"

#include "features/general/ui/record_list_screen.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_screen_parts.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The record list base keeps its page builders to its screens; these pages are theirs too.
struct PageBuilder : RecordListScreen
{
    using RecordListScreen::stateIcon;
    using RecordListScreen::statePage;
};

} // namespace

// Returns the page together with its text label and retry button, because both are left for the
// caller to finish: the text starts empty and the button has no click handler here. `name`
// prefixes their object names, so "gastos" gives "gastosErrorText" and "gastosRetry".
GastosErrorPage gastosErrorPage(const QString &title, const QString &name)
{
    GastosErrorPage e;
    e.text = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    e.text->setObjectName(name + QStringLiteral("ErrorText"));
    e.text->setWordWrap(true);
    // Lets the user select the error message to copy it.
    e.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    e.retry = new QPushButton(QStringLiteral("Reintentar"));
    e.retry->setObjectName(name + QStringLiteral("Retry"));
    followKorvanTheme(e.retry, [b = e.retry] {
        b->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(b).scheme.onPrimary));
    });
    e.page = PageBuilder::statePage({PageBuilder::stateIcon(QStringLiteral("error_outline"),
                                                            [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                                     centredThemedLabel(title,
                                                        [](const QWidget *w) {
                                                            return KorvanModuleViews::moduleEmptyStateTitleStyle(
                                                                w, KorvanTheme::of(w).scheme.error);
                                                        }),
                                     e.text, e.retry},
                                    {16, 8, 16});
    return e;
}

QWidget *gastosEmptyPage(const QString &icon, const QString &title, const QString &body, QPushButton *button)
{
    QLabel *text = centredThemedLabel(body, &KorvanModuleViews::moduleEmptyStateBodyStyle);
    text->setWordWrap(true);
    QList<QWidget *> items{PageBuilder::stateIcon(icon, [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateIconColor(w); }),
                           centredThemedLabel(title, [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateTitleStyle(w); }),
                           text};
    // One gap fewer than the items: 16 between icon and title, 8 between title and text.
    QList<int> gaps{16, 8};
    // A null button means no action; otherwise item and gap are added together, giving four items
    // and three gaps.
    if (button) {
        items.append(button);
        gaps.append(16);
    }
    return PageBuilder::statePage(items, gaps);
}

QPushButton *gastosLimpiarFiltrosButton(const QString &icon, bool outlined, std::function<void()> onClear,
                                        const QString &objectName)
{
    auto *clear = new QPushButton(QStringLiteral("Limpiar filtros"));
    clear->setObjectName(objectName);
    setKorvanStyleVariant(clear, outlined ? KorvanStyleVariant::outlinedButton : KorvanStyleVariant::textButton);
    clear->setIconSize(QSize(18, 18));
    followKorvanTheme(clear, [clear, icon] {
        clear->setIcon(MaterialIcons::icon(icon, KorvanTheme::of(clear).scheme.primary));
    });
    // With the button as context, the connection ends when it is destroyed. An empty `onClear` is
    // skipped, since calling an empty std::function throws.
    QObject::connect(clear, &QPushButton::clicked, clear, [onClear = std::move(onClear)] {
        if (onClear)
            onClear();
    });
    return clear;
}
