#include "widgets/module_sheet_fields.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QFrame>
#include <QLineEdit>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

void applyModuleMasterSheetInputStyle(QLineEdit *field, const QString &hintText)
{
    if (!hintText.isEmpty())
        field->setPlaceholderText(hintText);
    field->setEnabled(true);
    followKorvanTheme(field, [field] {
        const KorvanColorScheme s = KorvanTheme::of(field).scheme;
        field->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: 12px; }"
                                            "QLineEdit:focus { border: 2px solid %3; }")
                                 .arg(css(withAlpha(s.surfaceContainerLowest, 0.5)), css(s.outlineVariant),
                                      css(s.accent())));
    });
}

void applySearchFieldStyle(QLineEdit *field, const QString &hintText)
{
    field->setPlaceholderText(hintText);
    auto *searchIcon = field->addAction(QIcon(), QLineEdit::LeadingPosition);
    followKorvanTheme(field, [field, searchIcon] {
        const bool dark = KorvanTheme::isDark(field);
        const KorvanColorScheme s = KorvanTheme::of(field).scheme;
        searchIcon->setIcon(MaterialIcons::icon(QStringLiteral("search"), s.onSurfaceVariant));
        // Qt borders are whole pixels: 1.4 and 1.2 both draw as 1.
        const QColor border = dark ? QColor(s.outline.red(), s.outline.green(), s.outline.blue(), 230) : s.outline;
        const QString fill = dark ? css(compositeOver(withAlpha(s.onSurface, 0.06), s.surfaceContainerHigh))
                                  : QStringLiteral("transparent");
        field->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                                            " padding: 12px 14px; min-height: 20px; }"
                                            "QLineEdit:focus { border: 2px solid %3; }")
                                 .arg(fill, css(border), css(s.accent())));
    });
}

void applyModuleDataListFilterBarStyle(QFrame *bar)
{
    // Keyed on the name so the labels inside (frames too) keep their own look.
    if (bar->objectName().isEmpty())
        bar->setObjectName(QStringLiteral("moduleDataListFilterBar"));
    followKorvanTheme(bar, [bar] {
        const KorvanColorScheme s = KorvanTheme::of(bar).scheme;
        bar->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }")
                               .arg(bar->objectName(), css(s.surfaceContainerLow), css(withAlpha(s.outlineVariant, 0.5))));
    });
}
