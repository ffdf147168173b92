/*
 * Wraps Qt inputs in a labelled column and styles them, with separate looks for sheet fields,
 * search boxes and filters. The decoration functions set texts, child layouts and margins once,
 * then hand followKorvanTheme() a callback that reads the theme and rebuilds whatever depends on
 * it. Error state goes through KorvanLabeledField::setErrorText(), which marks the editor; the
 * sheet looks select their error border on KorvanStyleVariant::errorProperty. A box with an icon
 * or suffix gets a layout of its own, so decorate a box once: a widget holds a single layout.
 */
#include "widgets/module_sheet_fields.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/fixed_height_keeper.h"
#include "widgets/style_sheet_helpers.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

using korvan_color::cssColor;

// The border of search and filter boxes: wider and slightly see-through in the dark theme.
// Style sheets draw whole pixels, so 1.4 and 1.2 both come out as 1.
QColor outlineBorder(const KorvanThemeData &t, bool dark)
{
    const QColor o = t.scheme.outline;
    // An alpha of 230 out of 255 is about 0.9. The width is set in the callers' style sheets, 1 px
    // at rest.
    return dark ? QColor(o.red(), o.green(), o.blue(), 230) : o;
}

// Lays prefix and suffix views inside a line edit and keeps its text clear of them.
void placeAdornments(QLineEdit *field, QWidget *prefix, QWidget *suffix)
{
    // With nothing to place, the field gets no layout and its text margins stay as they are.
    if (!prefix && !suffix)
        return;
    // The layout makes both views children of the field, so they are deleted with it.
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(0);
    if (prefix)
        row->addWidget(prefix, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (suffix)
        row->addWidget(suffix, 0, Qt::AlignVCenter);
    // These margins come on top of the style sheet's padding. A suffix 24 px wide reserves 28. The
    // suffix is measured only here, so it needs its final size by now; an icon prefix has no
    // picture yet and is measured again in the theme callback.
    const int left = prefix ? prefix->sizeHint().width() + 4 : 0;
    const int right = suffix ? suffix->sizeHint().width() + 4 : 0;
    field->setTextMargins(left, 0, right, 0);
}

} // namespace

KorvanLabeledField::KorvanLabeledField(QWidget *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_label(new QLabel(this))
    , m_error(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    // Both lines take no room in the column until they are given a text.
    m_label->hide();
    m_error->hide();
    column->addWidget(m_label);
    // Adding the editor to the layout makes this widget its parent, so it is deleted with the
    // field.
    column->addWidget(editor);
    column->addWidget(m_error);
    // The label's mnemonic and any focus given to the wrapper both end up at the editor.
    m_label->setBuddy(editor);
    setFocusProxy(editor);
    // Each label keeps the palette it is styled with, and a new style sheet
    // restores the one it had when last polished: each follows the theme itself.
    followKorvanTheme(m_error, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.bodySmall.withColor(t.scheme.error).applyTo(m_error);
    });
    followKorvanTheme(m_label, [this] {
        // Set by setLabelStyle(). Returning here keeps a later theme pass from putting the default
        // style over the caller's.
        if (m_label->property("korvanOwnStyle").toBool())
            return;
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.bodySmall.withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(m_label);
    });
}

void KorvanLabeledField::setLabelText(const QString &text)
{
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

// The error label is the only store of the error: errorText() reads it back, and an empty text
// hides the line and clears the editor's mark together.
void KorvanLabeledField::setErrorText(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    setKorvanFieldError(m_editor, !text.isEmpty());
}

QString KorvanLabeledField::errorText() const
{
    return m_error->text();
}

void KorvanLabeledField::setLabelStyle(const KorvanTextStyle &style)
{
    // The flag is not taken back, so from here on the caller has to restyle the label when the
    // theme changes, as filterLabeledDropdownDecoration() does from its box's callback.
    m_label->setProperty("korvanOwnStyle", true);
    style.applyTo(m_label);
}

// The wrapper is made without a parent, so the caller has to place it in a layout or delete it.
KorvanLabeledField *moduleMasterSheetInputDecoration(QLineEdit *field, const QString &label,
                                                     const ModuleMasterSheetInputOptions &options)
{
    auto *wrapper = new KorvanLabeledField(field);
    applyModuleMasterSheetInputLook(wrapper, field, label, options);
    return wrapper;
}

// `field` must be the wrapper's editor, since setErrorText() marks that editor while the style
// sheet goes on `field`. An empty hint or error in the options leaves the present one standing
// instead of clearing it.
void applyModuleMasterSheetInputLook(KorvanLabeledField *wrapper, QLineEdit *field, const QString &label,
                                     const ModuleMasterSheetInputOptions &options)
{
    wrapper->setLabelText(label);
    if (!options.hintText.isEmpty())
        field->setPlaceholderText(options.hintText);
    // A caller that wants the field disabled must do so after this call.
    field->setEnabled(true);
    field->setAccessibleName(label);

    QLabel *prefix = nullptr;
    // One label serves both icon and text. If both are given the icon wins, because setPixmap() in
    // the theme callback replaces the text.
    if (!options.prefixIcon.isEmpty() || !options.prefixText.isEmpty()) {
        prefix = new QLabel;
        prefix->setObjectName(QStringLiteral("fieldPrefix"));
        prefix->setText(options.prefixText);
    }
    placeAdornments(field, prefix, options.suffixIcon);

    // Explicit padding wins over isDense, which only picks 8 or 14 px above and below.
    const QMargins insets = options.contentPadding.value_or(options.isDense ? QMargins(12, 8, 12, 8) : QMargins(12, 14, 12, 14));
    // Copied because `options` is a reference, possibly to the default temporary, and the callback
    // can run after this function has returned.
    const QString iconName = options.prefixIcon;
    const std::optional<KorvanTextStyle> prefixStyle = options.prefixStyle;
    // Becomes null if the label is deleted; the callback then skips the prefix.
    QPointer<QLabel> prefixView(prefix);
    followKorvanTheme(field, [field, insets, iconName, prefixStyle, prefixView] {
        const KorvanThemeData t = KorvanTheme::of(field);
        const KorvanColorScheme &s = t.scheme;
        if (prefixView) {
            if (!iconName.isEmpty()) {
                prefixView->setPixmap(MaterialIcons::icon(iconName, s.onSurfaceVariant).pixmap(22, 22));
                // The slot is 8 px wider than the picture, but sizeHint() reports the picture: 22
                // px gives a left margin of 22 + 4 = 26 below.
                prefixView->setFixedSize(22 + 8, 22);
            } else {
                prefixStyle.value_or(t.text.bodyLarge.withColor(s.onSurfaceVariant)).applyTo(prefixView);
            }
            // Measured again because the icon or font has only now been set. The right margin is
            // read back so that the suffix keeps its room.
            field->setTextMargins(prefixView->sizeHint().width() + 4, 0, field->textMargins().right(), 0);
        }
        const QString error = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(KorvanStyleVariant::errorProperty));
        // The focus rule and the plain error rule are equally specific, so the later one would win
        // and thin the border to 1 px. The last rule, more specific than both, gives a focused
        // field in error its 2 px.
        field->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: 12px; %4 }"
                                            "QLineEdit:focus { border: 2px solid %3; }"
                                            "QLineEdit%5 { border: 1px solid %6; }"
                                            "QLineEdit%5:focus { border: 2px solid %6; }")
                                 .arg(cssColor(withAlpha(s.surfaceContainerLowest, 0.5)), cssColor(s.outlineVariant), cssColor(s.accent()),
                                      cssPadding(insets), error, cssColor(s.error)));
    });
    if (!options.errorText.isEmpty())
        wrapper->setErrorText(options.errorText);
}

// Styles the bare field in place: there is no wrapper, so no label or error line comes with it.
void searchDecoration(QLineEdit *field, const QString &hintText, QWidget *suffixIcon)
{
    field->setPlaceholderText(hintText);
    // The icon sits in a slot of at least 44 × 44 at the box's leading edge.
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("searchIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(44, 44);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, suffixIcon ? 4 : 0, 0);
    row->setSpacing(0);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (suffixIcon)
        row->addWidget(suffixIcon, 0, Qt::AlignVCenter);
    // The style sheet's left padding of 14 adds to this margin: 30 + 14 = 44, so the text starts
    // where the icon slot ends.
    field->setTextMargins(44 - 14, 0, suffixIcon ? suffixIcon->sizeHint().width() + 4 : 0, 0);
    field->setMinimumHeight(44);
    followKorvanTheme(field, [field, icon] {
        const bool dark = KorvanTheme::isDark(field);
        const KorvanThemeData t = KorvanTheme::of(field);
        const KorvanColorScheme &s = t.scheme;
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("search"), s.onSurfaceVariant).pixmap(24, 24));
        // The dark fill is mixed down to one colour, onSurface at 6 % over surfaceContainerHigh.
        // In the light theme the background behind the field shows through.
        const QString fill = dark ? cssColor(compositeOver(withAlpha(s.onSurface, 0.06), s.surfaceContainerHigh))
                                  : QStringLiteral("transparent");
        const QString error = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(KorvanStyleVariant::errorProperty));
        field->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                                            " padding: 12px 14px; min-height: 20px; }"
                                            "QLineEdit:focus { border: 2px solid %3; }"
                                            "QLineEdit%4 { border: 1px solid %5; }"
                                            "QLineEdit%4:focus { border: 2px solid %5; }")
                                 .arg(fill, cssColor(outlineBorder(t, dark)), cssColor(s.accent()), error, cssColor(s.error)));
    });
}

KorvanLabeledField *moduleMasterSheetDropdownDecoration(QComboBox *box, const QString &label, const QString &prefixIcon,
                                                        const QString &hintText)
{
    auto *wrapper = new KorvanLabeledField(box);
    wrapper->setLabelText(label);
    box->setAccessibleName(label);
    box->setPlaceholderText(hintText);
    // The width hint comes from 8 characters plus an icon instead of the longest item, so long
    // entries do not widen the sheet.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setMaxVisibleItems(12);
    // Without an icon name the box has no leading icon and its text starts at
    // the plain inset.
    QLabel *iconView = nullptr;
    if (!prefixIcon.isEmpty()) {
        iconView = new QLabel(box);
        iconView->setFixedSize(22, 22);
        // Clicks on the icon fall through to the box and open its list.
        iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 0, 40, 0); // the chevron keeps the last 36 px
        row->addWidget(iconView, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    // The icon ends at 12 + 22 = 34, so 42 leaves 8 px before the text.
    const int textInset = iconView ? 42 : 16;
    followKorvanTheme(box, [box, iconView, prefixIcon, textInset] {
        const KorvanThemeData t = KorvanTheme::of(box);
        const KorvanColorScheme &s = t.scheme;
        if (iconView)
            iconView->setPixmap(MaterialIcons::pixmap(prefixIcon, 22, s.onSurfaceVariant, box->devicePixelRatioF()));
        // Starts from the box's own palette so that only the placeholder role changes.
        QPalette p = box->palette();
        p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
        box->setPalette(p);
        const QString error = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(KorvanStyleVariant::errorProperty));
        // The focus padding gives back the pixel the thicker border takes: 1 + 13 and 2 + 12 both
        // make 14, so the text stays put. The first arg() fills %1 to %7; each later call fills
        // the lowest marker left, so textInset must come before textInset - 1. With an icon, %8 is
        // 42 and %9 is 41.
        box->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                                          " padding: 13px 44px 13px %8px; }"
                                          "QComboBox:focus { border: 2px solid %3; padding: 12px 43px 12px %9px; }"
                                          "QComboBox%4 { border: 1px solid %5; }"
                                          "QComboBox%4:focus { border: 2px solid %5; }"
                                          "QComboBox:disabled { color: %6; border: 1px solid %7; }")
                               .arg(cssColor(withAlpha(s.surfaceContainerLowest, 0.5)), cssColor(s.outlineVariant),
                                    cssColor(s.accent()), error, cssColor(s.error),
                                    cssColor(withAlpha(s.onSurface, 0.38)), cssColor(withAlpha(s.onSurface, 0.12)))
                                   .arg(textInset)
                                   .arg(textInset - 1));
    });
    return wrapper;
}

KorvanLabeledField *filterLabeledDropdownDecoration(QComboBox *box, bool withLabel, const QString &label)
{
    auto *wrapper = new KorvanLabeledField(box);
    // Set in both cases, so a box without a visible label still has a name for screen readers.
    box->setAccessibleName(label);
    if (withLabel) {
        wrapper->setLabelText(label);
    } else {
        // Shown while nothing is chosen (index −1).
        box->setPlaceholderText(label);
    }
    followKorvanTheme(box, [box, wrapper, withLabel] {
        const bool dark = KorvanTheme::isDark(box);
        const KorvanThemeData t = KorvanTheme::of(box);
        const KorvanColorScheme &s = t.scheme;
        if (withLabel) {
            // Calling setLabelStyle() turns off the label's default styling, so this callback has
            // to renew the style on each theme pass.
            wrapper->setLabelStyle(t.text.labelSmall.withWeight(500).withColor(s.onSurfaceVariant));
        } else {
            // The hint is drawn in the placeholder colour of the palette.
            QPalette p = box->palette();
            p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
            box->setPalette(p);
            box->setFont(t.text.bodyMedium.withWeight(400).font(box));
        }
        // There is no vertical padding because the height is fixed separately below.
        box->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: 12px;"
                                          " padding: 0px 12px; }"
                                          "QComboBox:focus { border: 2px solid %3; }")
                               .arg(cssColor(s.surfaceContainerHigh), cssColor(outlineBorder(t, dark)), cssColor(s.accent())));
        keepFixedHeight(box, KorvanTheme::filterLabeledControlHeight(box));
    });
    return wrapper;
}

void moduleDataListFilterBarDecoration(QFrame *bar)
{
    // Keyed on the name so the labels inside (frames too) keep their own look.
    if (bar->objectName().isEmpty())
        bar->setObjectName(QStringLiteral("moduleDataListFilterBar"));
    // The selector is built from the name when the callback runs, so a bar renamed afterwards
    // drops out of the rule until the next run.
    followKorvanTheme(bar, [bar] {
        const KorvanColorScheme s = KorvanTheme::of(bar).scheme;
        bar->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }")
                               .arg(bar->objectName(), cssColor(s.surfaceContainerLow), cssColor(withAlpha(s.outlineVariant, 0.5))));
    });
}

namespace {

// Rejects nothing: it rewrites the input and accepts it, empty text included. Typing ab-12 leaves
// AB-12 in the field.
class MayusculasValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // The change reaches the field because QLineEdit takes the text back from validate().
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// The parent deletes the validator, as QLineEdit::setValidator() takes no ownership. With a null
// parent that falls to the caller.
QValidator *mayusculasValidator(QObject *parent)
{
    return new MayusculasValidator(parent);
}
