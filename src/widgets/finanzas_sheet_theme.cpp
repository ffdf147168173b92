/*
 * Builds the widgets of the finance sheets and takes their colours, text styles and decorations
 * from FinanzasSheetStyle. Looks are handed on as functions rather than finished values: text
 * blocks call theirs when painting, and decorated fields run theirs again on a theme swap or a
 * change of window width. What such a function captures must therefore outlive the builder, which
 * is why the closures copy or move their values in. Widgets passed in are placed in layouts and
 * change parent on the way, so a builder that needs the old parent reads it first. State such as a
 * selection, a count or the presence of a callback is read once, at building time.
 */
#include "widgets/finanzas_sheet_theme.h"

#include "widgets/themed_icon_view.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/painting_helpers.h"
#include "widgets/style_sheet_helpers.h"
#include "widgets/window_resize_watcher.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using korvan_color::argb;
using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

// Runs `apply` now, on a light/dark swap and whenever the window is resized or
// the widget moves, for looks that depend on the theme and the window width.
void followLookAndWidth(QWidget *widget, std::function<void()> apply)
{
    // The theme follower must come first, because the next line moves `apply` away and would leave
    // it an empty function to run.
    followKorvanTheme(widget, apply);
    new WindowResizeWatcher(widget, std::move(apply));
}

// A text block whose style is computed from the theme at each paint.
FinanzasClampedText *styledText(QWidget *parent, const QString &text, FinanzasClampedText::StyleOf style, int maxLines = 0,
                                Qt::Alignment alignment = Qt::AlignLeft)
{
    return new FinanzasClampedText(text, std::move(style), maxLines, alignment, parent);
}


// The transparent surface inside the sheet shell, clipped to its rounded top
// corners. Widget masks have no anti-aliasing; the shell's own edge is painted smooth.
class TopRoundedClip final : public QWidget
{
public:
    explicit TopRoundedClip(QWidget *child, QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // A null child is allowed and leaves an empty clipped surface. Adding the child to the
        // layout makes it a child of this widget.
        if (child)
            layout->addWidget(child);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Must be the radius the shell is painted with, or the content would show beyond the
        // painted corners or leave a gap inside them.
        const double radius = FinanzasSheetStyle::kSheetShellRadius;
        const QPainterPath path = roundedRectPath(QRectF(rect()), radius, radius, 0, 0);
        // A mask does not grow with its widget, so it is rebuilt at each resize; with the old one
        // the newly gained area would stay cut off. The cut corners also stop taking mouse events.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// Shared by the placing of the prefix and by the text margin in applyFieldDecoration; with two
// different values the typing would run into the prefix or stand too far from it.
constexpr int kPrefixLeft = 12;

// Keeps a field's prefix at the box's leading edge, vertically centred. A layout
// inside the line edit would sit within its style-sheet padding instead.
class PrefixPlacer final : public QObject
{
public:
    PrefixPlacer(QLineEdit *field, QLabel *prefix)
        : QObject(field)
        , m_field(field)
        , m_prefix(prefix)
    {
        // The filter is a child of the field it watches, so the two are destroyed together and no
        // caller has to keep it.
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A resize changes the height to centre in, and a style change follows each style sheet
        // that applyFieldDecoration sets after giving the prefix new content. Without that event a
        // changed icon or text would keep its old place and size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::StyleChange) {
            const QSize size = m_prefix->sizeHint();
            // A prefix 22 high in a field of 48 starts at (48 − 22) / 2 = 13.
            m_prefix->setGeometry(kPrefixLeft, (m_field->height() - size.height()) / 2, size.width(), size.height());
        }
        // The event is only observed; returning true would keep the field from handling its own
        // resize or style change.
        return false;
    }

private:
    QLineEdit *m_field;
    QLabel *m_prefix;
};

} // namespace

QString toString(FinanzasModuloRegistro kind)
{
    // The last case leaves the switch for the return below, so each path yields a string. There is
    // no default, which lets a compiler point out an enumerator that is added later and not
    // handled here.
    switch (kind) {
    case FinanzasModuloRegistro::pago:
        return QStringLiteral("FinanzasModuloRegistro.pago");
    case FinanzasModuloRegistro::cobro:
        return QStringLiteral("FinanzasModuloRegistro.cobro");
    case FinanzasModuloRegistro::ingresoAdministrativo:
        break;
    }
    return QStringLiteral("FinanzasModuloRegistro.ingresoAdministrativo");
}

// ---- Sheet frame

FinanzasDecoratedBox *FinanzasSheetTheme::sheetShell(QWidget *context, QWidget *child)
{
    // The box starts without content or padding because the clip needs the box as its parent and
    // can only be added to its layout afterwards.
    auto *box = new FinanzasDecoratedBox(nullptr, QMargins(), &FinanzasSheetStyle::sheetShellDecoration, context);
    auto *surface = new TopRoundedClip(child, box);
    surface->setAutoFillBackground(false);
    box->layout()->addWidget(surface);
    // The child sits inside the border line, as a decorated box insets it.
    followKorvanTheme(box, [box] {
        // The shell has a border in the dark theme only, so the inset is worked out again on each
        // swap: a width of 1 gives an inset of 1, no border gives 0. Rounding up keeps the child
        // off a border of fractional width.
        const FinanzasBoxDecoration d = FinanzasSheetStyle::sheetShellDecoration(box);
        const int inset = d.border.isValid() ? int(std::ceil(d.borderWidth)) : 0;
        box->layout()->setContentsMargins(inset, inset, inset, inset);
    });
    return box;
}

QWidget *FinanzasSheetTheme::wrapFormScope(QWidget *, QWidget *child)
{
    // No wrapper is created: the child itself is marked and returned, so the caller goes on
    // placing the same widget. Decorations computed for fields inside it then take the compact
    // theme's values.
    KorvanTheme::setScope(child, KorvanThemeScope::compactSheet);
    return child;
}

QWidget *FinanzasSheetTheme::groupedSection(QWidget *context, QWidget *child, const QString &icon, const QString &title,
                                            QWidget *headerTrailing)
{
    auto *section = new QWidget(context);
    section->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    KorvanSectionHeader *header = KorvanPanels::serviciosSectionHeader(section, icon, title);
    // The extra row exists only when there is something to put at its end; otherwise the header
    // goes straight into the column.
    if (headerTrailing) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Only a vertical alignment is given, so the header still fills the spare width and pushes
        // the trailing widget to the far end. A horizontal flag would shrink it to its own size.
        row->addWidget(header, 1, Qt::AlignVCenter);
        row->addWidget(headerTrailing, 0, Qt::AlignVCenter);
        column->addLayout(row);
    } else {
        column->addWidget(header);
    }
    column->addWidget(KorvanPanels::serviciosPanelShell(section, child));
    return section;
}

QWidget *FinanzasSheetTheme::sectionLabel(QWidget *context, const QString &text)
{
    // The style is a function and not a value, so the label takes the colours of a new theme at
    // its next paint.
    auto *label = styledText(context, text, [](const QWidget *w) {
        KorvanTextStyle s = KorvanTheme::of(w).text.titleSmall.withWeight(700);
        s.letterSpacing = 0.15;
        return s;
    });
    label->setContentsMargins(4, 0, 0, 12);
    return label;
}

// ---- Field decorations

KorvanLabeledField *FinanzasSheetTheme::applyFieldDecoration(QWidget *editor, FinanzasFieldDecorationOf decoration)
{
    // Wraps an existing editor in a labelled field and keeps its look up to date. The editor must
    // not be null and must already stand under its intended parent, since the labelled field is
    // created under that same parent. Line edits and combo boxes get their own treatment below,
    // while another kind of editor gets the label, the box and the accessible name only.
    auto *field = new KorvanLabeledField(editor, editor->parentWidget());
    auto *line = qobject_cast<QLineEdit *>(editor);
    auto *combo = qobject_cast<QComboBox *>(editor);
    // Stays null unless the editor is a line edit, so a prefix in the decoration has no effect on
    // a combo box.
    QLabel *prefix = nullptr;
    if (line) {
        // The prefix (icon or text) lies inside the box at its leading edge; a text
        // margin keeps the typing clear of it.
        prefix = new QLabel(line);
        prefix->setObjectName(QStringLiteral("fieldPrefix"));
        new PrefixPlacer(line, prefix);
    }
    // The closure below is kept for later theme and size changes; the guarded pointer turns null
    // if the label is deleted, and the prefix steps are then skipped.
    QPointer<QLabel> prefixView(prefix);
    const auto apply = [field, editor, line, combo, prefixView, decoration] {
        // Asked for anew at each run with the editor as context, so that the breakpoints and the
        // theme scope around the editor count as they are now.
        const FinanzasFieldDecoration d = decoration(editor);
        const KorvanThemeData t = KorvanTheme::of(editor);
        field->setLabelText(d.labelText);
        field->labelView()->setAlignment(d.floatingLabelAlignment.value_or(Qt::AlignLeft) | Qt::AlignVCenter);
        // A field without a visible label is announced by its hint instead of having no name.
        editor->setAccessibleName(d.labelText.isEmpty() ? d.hintText : d.labelText);
        if (line)
            line->setPlaceholderText(d.hintText);
        if (combo)
            combo->setPlaceholderText(d.hintText);
        // The placeholder has its own palette colour. Without a valid one from the decoration the
        // palette is left alone, as an invalid colour must not replace a usable one.
        if (d.hintStyle && d.hintStyle->color.isValid()) {
            QPalette p = editor->palette();
            p.setColor(QPalette::PlaceholderText, d.hintStyle->color);
            editor->setPalette(p);
        }
        // Stays 0 when there is no visible prefix, which later removes the text margin a former
        // prefix may have needed.
        int prefixWidth = 0;
        if (prefixView) {
            const bool hasPrefix = !d.prefixIcon.isEmpty() || !d.prefixText.isEmpty();
            prefixView->setVisible(hasPrefix);
            // An icon wins when both an icon and a text are set. The other branch also runs with
            // neither, and then empties the label that was just hidden.
            if (!d.prefixIcon.isEmpty()) {
                prefixView->setPixmap(MaterialIcons::icon(d.prefixIcon, d.iconColor).pixmap(22, 22));
                prefixView->setFixedSize(22 + 8, 22);
            } else {
                prefixView->setText(d.prefixText);
                t.text.bodyLarge.withColor(t.scheme.onSurfaceVariant).applyTo(prefixView);
                // An earlier run may have fixed the size for an icon; lifting both limits lets a
                // text prefix take its natural width instead of being cut to 30.
                prefixView->setMinimumSize(0, 0);
                prefixView->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            }
            // Measured only now, after the new pixmap or text is in, because the hint depends on
            // that content.
            if (hasPrefix)
                prefixWidth = prefixView->sizeHint().width();
        }
        const QMargins boxPad = d.contentPadding.value_or(QMargins(16, 14, 16, 14));
        if (line) {
            // The padding already moves the text in by its left part, so only the rest is added. A
            // text prefix 20 wide with a left padding of 14 needs 12 + 20 + 4 − 14 = 22. A padding
            // wider than the prefix would make this negative, hence the lower bound of 0.
            const int clear = prefixWidth > 0 ? std::max(0, kPrefixLeft + prefixWidth + 4 - boxPad.left()) : 0;
            line->setTextMargins(clear, 0, 0, 0);
        }
        // Properties without a selector would reach child widgets too. Naming the line edit's type
        // keeps its border and background off the prefix label inside it.
        const QString type = combo ? QStringLiteral("QComboBox") : line ? QStringLiteral("QLineEdit") : QStringLiteral("QWidget");
        // The error look is part of the same style sheet and chosen by a property on the editor,
        // so this function need not know whether the field is in error.
        const QString error = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(KorvanStyleVariant::errorProperty));
        // Border widths become whole pixels and at least 1: 1.5 rounds to 2, while 0.4 and even 0
        // give 1, so a box keeps its outline.
        const auto px = [](std::optional<double> w, double fallback) { return std::max(1, int(std::lround(w.value_or(fallback)))); };
        const int rest = px(d.enabledBorderWidth, 1);
        const int focused = px(d.focusedBorderWidth, 2);
        const int inError = px(d.errorBorderWidth, 1);
        // A thicker border takes its width from the padding, so neither the box
        // nor its text moves when the field takes focus or shows an error.
        const auto padding = [&boxPad, rest](int border) {
            // With a resting border of 1 and a padding of 14, a focus border of 2 leaves 13, and
            // both add up to 15 on each side. A padding smaller than the extra width stops at 0,
            // and then the text does move.
            const int extra = border - rest;
            return cssPadding(QMargins(std::max(0, boxPad.left() - extra), std::max(0, boxPad.top() - extra),
                                       std::max(0, boxPad.right() - extra), std::max(0, boxPad.bottom() - extra)));
        };
        // Each arg call fills the lowest numbered markers still open, so the calls must keep the
        // order of the numbers; a repeated marker such as %9 is filled everywhere at once. The
        // last rule combines the two states: a focused field in error has the focus width in the
        // error colour.
        editor->setStyleSheet(QStringLiteral("%1 { background-color: %2; border: %3px solid %4; border-radius: %5px; %6 }"
                                             "%1:focus { border: %7px solid %8; %9 }"
                                             "%1%10 { border: %11px solid %12; %13 }"
                                             "%1%10:focus { border: %7px solid %12; %9 }")
                                  .arg(type, cssColor(d.filled.value_or(true) ? d.fillColor : QColor()))
                                  .arg(rest)
                                  .arg(cssColor(d.enabledBorderColor))
                                  .arg(int(std::lround(d.radius.value_or(12))))
                                  .arg(padding(rest))
                                  .arg(focused)
                                  .arg(cssColor(d.focusedBorderColor), padding(focused), error)
                                  .arg(inError)
                                  .arg(cssColor(d.errorBorderColor), padding(inError)));
    };
    followLookAndWidth(editor, apply);
    // The label keeps the palette it is styled with, and a new style sheet
    // restores the one it had when last polished: it follows the theme itself,
    // after its own restyling.
    QLabel *label = field->labelView();
    followKorvanTheme(label, [field, editor, decoration] {
        const FinanzasFieldDecoration d = decoration(editor);
        const KorvanThemeData t = KorvanTheme::of(editor);
        // The decoration's label style is laid over this base, so a theme that sets only some
        // properties keeps the others from here.
        field->setLabelStyle(t.text.bodySmall.withWeight(500).withColor(t.scheme.onSurfaceVariant)
                                 .merged(d.labelStyle.value_or(KorvanTextStyle{})));
    });
    return field;
}

// ---- Choice chips and option tiles

FinanzasChoiceChip *FinanzasSheetTheme::compactChoiceChip(QWidget *context, const QString &icon, const QString &label,
                                                          std::function<void()> onTap, bool selected,
                                                          const FinanzasCompactChipOptions &options)
{
    FinanzasChoiceChipLook look;
    look.centred = options.alignToInputHeight;
    look.expand = options.expand;
    look.keepEnabledLook = options.preserveEnabledLook;
    look.stacked = options.stacked;
    // Stacking is tested first and so decides the sizes even when the input height is asked for
    // too. The centring set above still follows alignToInputHeight in that case, and a minimum
    // height is set in the second branch only.
    if (options.stacked) {
        look.fontSize = 11;
        look.iconSize = 18;
        look.insetHorizontal = 6;
        look.insetVertical = 6;
    } else if (options.alignToInputHeight) {
        look.minHeight = 44; // the height of the sheet's inputs
        look.fontSize = 13;
        look.iconSize = 17;
        look.insetHorizontal = 12;
        look.insetVertical = 0;
    } else {
        look.fontSize = 12;
        look.iconSize = 15;
        look.insetHorizontal = 8;
        look.insetVertical = 5;
    }
    return new FinanzasChoiceChip(icon, label, std::move(onTap), selected, look, context);
}

FinanzasChoiceChip *FinanzasSheetTheme::secondaryChoiceChip(QWidget *context, const QString &icon, const QString &label,
                                                            std::function<void()> onTap, bool selected,
                                                            std::optional<int> width)
{
    FinanzasChoiceChipLook look;
    // A given width makes the chip larger or smaller than its content, so the content is centred
    // and the chip expands; without one both stay off.
    look.centred = width.has_value();
    look.expand = width.has_value();
    look.fontSize = 13;
    look.iconSize = 16;
    look.insetHorizontal = 10;
    look.insetVertical = 9;
    auto *chip = new FinanzasChoiceChip(icon, label, std::move(onTap), selected, look, context);
    // Only a given width is fixed. A value of 0 would count as given, since the test asks whether
    // the optional holds a value.
    if (width)
        chip->setFixedWidth(*width);
    return chip;
}

QWidget *FinanzasSheetTheme::billeterasFavoritasFila(bool hasWallets, std::function<void()> onChoose,
                                                     QWidget *segmentedButton)
{
    // The row takes the place of the segmented button, so its parent is read before the layout
    // below moves the button into the row. Without a segmented button the row has no parent, and
    // the caller must place it or own it.
    auto *row = new QWidget(segmentedButton ? segmentedButton->parentWidget() : nullptr);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (segmentedButton)
        layout->addWidget(segmentedButton, 1);
    auto *choose = new QToolButton(row);
    choose->setObjectName(QStringLiteral("billeterasElegir"));
    choose->setIconSize(QSize(18, 18));
    choose->setFixedSize(40, 40);
    // The state is read once, here and for the tooltip and the click below, so the row has to be
    // built again when wallets come or go.
    choose->setEnabled(hasWallets);
    choose->setToolTip(hasWallets ? QStringLiteral("Elegir billeteras visibles") : QStringLiteral("Sin billeteras en Mi Empresa"));
    // The button shows only an icon, so the tooltip also serves as its name for assistive tools.
    choose->setAccessibleName(choose->toolTip());
    // A disabled button shows no tooltip; the row carries it too so the reason stays readable.
    if (!hasWallets)
        row->setToolTip(choose->toolTip());
    if (hasWallets) {
        // With the row as context, the connection and the callback stored in it end when the row
        // is destroyed.
        QObject::connect(choose, &QToolButton::clicked, row, [onChoose = std::move(onChoose)] {
            if (onChoose)
                onChoose();
        });
    }
    // The icon is drawn in a fixed colour and the style sheet holds literal colours, so both are
    // made again for each theme.
    followKorvanTheme(choose, [choose] {
        const KorvanColorScheme s = KorvanTheme::of(choose).scheme;
        choose->setIcon(MaterialIcons::icon(QStringLiteral("tune"), s.onSurfaceVariant));
        // The radius of 20 is half the fixed side of 40, which makes the button round; the two
        // have to change together.
        choose->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; border-radius: 20px; padding: 0px; }"
                                             "QToolButton:hover { background: %2; }"
                                             "QToolButton:pressed { background: %3; }"
                                             "QToolButton:disabled { border: 1px solid %4; }")
                                  .arg(cssColor(s.outline), cssColor(withAlpha(s.onSurfaceVariant, 0.08)),
                                       cssColor(withAlpha(s.onSurfaceVariant, 0.10)), cssColor(withAlpha(s.onSurface, 0.12))));
    });
    layout->addWidget(choose, 0, Qt::AlignVCenter);
    return row;
}

// ---- Rows and buttons

QWidget *FinanzasSheetTheme::detalleConsultaFila(QWidget *context, const QString &label, const QString &value,
                                                 bool emphasized, bool multiline)
{
    const QString trimmed = value.trimmed();
    // A value of blanks only counts as missing and shows a dash, so that the row does not look
    // unfinished.
    const QString shown = trimmed.isEmpty() ? QStringLiteral("—") : trimmed;
    auto *row = new QWidget(context);
    const auto labelStyle = [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
    };
    // Chosen by a captured copy of the flag, as the function runs at later paints, when the
    // parameter is long gone. Both layouts below start from it and only set the weight.
    const auto base = [emphasized](const QWidget *w) {
        return emphasized ? KorvanTheme::cardTitleStyle(w) : KorvanTheme::cardSubtitleStyle(w);
    };
    auto *labelView = styledText(row, label, labelStyle);
    labelView->setObjectName(QStringLiteral("detalleLabel"));
    // The stacked form gives the value the full width and passes no line limit, while the form
    // side by side allows it two lines.
    if (multiline) {
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *valueView = styledText(row, shown, [base](const QWidget *w) { return base(w).withWeight(600); });
        valueView->setObjectName(QStringLiteral("detalleValor"));
        column->addWidget(labelView);
        column->addWidget(valueView);
        return row;
    }
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *valueView = styledText(
        row, shown, [base, emphasized](const QWidget *w) { return base(w).withWeight(emphasized ? 700 : 600); }, 2,
        Qt::AlignRight);
    valueView->setObjectName(QStringLiteral("detalleValor"));
    for (QWidget *w : {static_cast<QWidget *>(labelView), static_cast<QWidget *>(valueView)}) {
        // An ignored width hint takes the text length out of the sharing, so the columns follow
        // the stretch factors alone: a row of 228 less the gap of 8 gives the label 100 and the
        // value 120. Rows under each other therefore line up whatever they say.
        QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The new policy replaces the view's own, so height for width has to be switched on again;
        // without it the layout would not reserve room for wrapped lines.
        p.setHeightForWidth(true);
        w->setSizePolicy(p);
    }
    layout->addWidget(labelView, 5, Qt::AlignTop);
    layout->addWidget(valueView, 6, Qt::AlignTop);
    return row;
}

QWidget *FinanzasSheetTheme::confirmarYGuardarPie(QWidget *context, QWidget *primary, QWidget *secondary)
{
    return new FinanzasConfirmarYGuardarPie(primary, secondary, context);
}

FinanzasRegistroSheetFooter *FinanzasSheetTheme::registroSheetActionFooter(QWidget *context, bool confirming, bool saving,
                                                                           bool editingDraft, std::function<void()> onCancel,
                                                                           std::function<void()> onConfirm,
                                                                           std::function<void()> onSave, bool confirmed,
                                                                           const FinanzasRegistroFooterOptions &options)
{
    FinanzasRegistroFooterState state;
    state.confirming = confirming;
    state.saving = saving;
    state.editingDraft = editingDraft;
    state.confirmed = confirmed;
    state.busyExcepcion = options.busyExcepcion;
    return new FinanzasRegistroSheetFooter(state, std::move(onCancel), std::move(onConfirm), std::move(onSave),
                                           options.columnaConfirmarOverride, context);
}

FinanzasBusyIconButton *FinanzasSheetTheme::registroSheetExcepcionColumn(QWidget *context, bool locked, bool busy,
                                                                         std::function<void()> onPressed)
{
    auto *button = new FinanzasBusyIconButton(QStringLiteral("flag_outlined"), &KorvanTheme::statusPendingBase,
                                              QStringLiteral("Aplicar excepción"), QStringLiteral("Aplicando excepción…"),
                                              context);
    button->setBusy(busy);
    // Also closed while busy, so one exception is never applied twice.
    button->setEnabled(!locked && !busy && bool(onPressed));
    // This must come after the enabling above, because moving the callback leaves it empty and the
    // button would then be disabled for good. The busy state is asked again at the click, since it
    // can change after the button was built.
    QObject::connect(button, &QPushButton::clicked, button, [button, onPressed = std::move(onPressed)] {
        if (!button->isBusy() && onPressed)
            onPressed();
    });
    return button;
}

// ---- Floating action buttons and labels

FinanzasModalSheetFab *FinanzasSheetTheme::modalSheetFab(QWidget *context, const QString &icon, const QString &label,
                                                         std::function<void()> onPressed, const FinanzasFabOptions &options)
{
    return new FinanzasModalSheetFab(icon, label, std::move(onPressed), options, context);
}

QString FinanzasSheetTheme::fabRegistrarLabel(FinanzasModuloRegistro kind, int n)
{
    // The count matters for payments only: 3 gives "Registrar pago (3)", while 0 and 1 give the
    // plain text. The other two kinds ignore it.
    switch (kind) {
    case FinanzasModuloRegistro::ingresoAdministrativo:
        return QStringLiteral("Registrar ingreso");
    case FinanzasModuloRegistro::cobro:
        return QStringLiteral("Registrar cobro");
    case FinanzasModuloRegistro::pago:
        break;
    }
    return n > 1 ? QStringLiteral("Registrar pago (%1)").arg(n) : QStringLiteral("Registrar pago");
}

QString FinanzasSheetTheme::fabConfirmarLabel(FinanzasModuloRegistro kind, int n)
{
    // Only exactly 1 takes the singular; 2 gives "Confirmar cobros (2)", and 0 would also give a
    // plural with its count. listScreenRegistroFab asks for this label only when something is
    // selected.
    switch (kind) {
    case FinanzasModuloRegistro::ingresoAdministrativo:
        return n == 1 ? QStringLiteral("Editar ingreso") : QStringLiteral("Editar ingresos (%1)").arg(n);
    case FinanzasModuloRegistro::cobro:
        return n == 1 ? QStringLiteral("Confirmar cobro") : QStringLiteral("Confirmar cobros (%1)").arg(n);
    case FinanzasModuloRegistro::pago:
        break;
    }
    return n == 1 ? QStringLiteral("Confirmar pago") : QStringLiteral("Confirmar pagos (%1)").arg(n);
}

QWidget *FinanzasSheetTheme::listScreenRegistroFab(int n, QWidget *context, bool shown,
                                                   const std::optional<QString> &amountText, FinanzasModuloRegistro kind,
                                                   std::function<void()> onClearSelection,
                                                   std::function<void()> onConfirmSelection,
                                                   std::function<void()> onContinueDraft, std::function<void()> onRegister,
                                                   const QString &continuarIcon)
{
    // Offers one action at most, in a fixed order: the selection first, then an open draft, then a
    // new entry. The result is null when the button is hidden or no action applies, so the caller
    // must check it before placing it.
    if (!shown)
        return nullptr;
    // All four parts are needed, as the band shows the amount and can both clear and confirm. If
    // one is missing, a selection does not block the button: the choice goes on to the draft and
    // the new entry.
    if (n > 0 && amountText && onClearSelection && onConfirmSelection) {
        // The button is made first and then handed to the band, which carries the amount and the
        // clearing action next to it.
        auto *fab = modalSheetFab(context, QStringLiteral("check_circle_outline"), fabConfirmarLabel(kind, n),
                                  std::move(onConfirmSelection));
        return selectionGlassFabRow(context, *amountText, fab, std::move(onClearSelection), n);
    }
    // An open draft goes before a new entry, so while there is one the register button is not
    // offered. The shorter text is passed along for narrow windows.
    if (onContinueDraft)
        return modalSheetFab(context, continuarIcon, QStringLiteral("Continuar borrador"), std::move(onContinueDraft),
                             {.labelNarrow = QStringLiteral("Continuar")});
    if (onRegister)
        return modalSheetFab(context, QStringLiteral("add_rounded"), fabRegistrarLabel(kind, 0), std::move(onRegister));
    return nullptr;
}

// ---- Selection band

FinanzasSelectionGlassFabRow *FinanzasSheetTheme::selectionGlassFabRow(QWidget *context, const QString &amountText,
                                                                       QWidget *actionButton, std::function<void()> onClear,
                                                                       int n, const FinanzasSelectionBandOptions &options)
{
    return new FinanzasSelectionGlassFabRow(amountText, actionButton, std::move(onClear), n, options, context);
}

// ---- Confirmed expense

FinanzasDecoratedBox *FinanzasSheetTheme::gastoConfirmadoBanner(QWidget *context, const QString &subtitle,
                                                                const QString &title, const QColor &accent)
{
    // Created without a parent, since the decorated box that is to hold it is made last, after the
    // content is complete.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new ThemedIconView(QStringLiteral("check_circle_rounded"), 22, [accent](const QWidget *) { return accent; },
                                 content),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *titleView = styledText(content, title, &FinanzasSheetStyle::gastoConfirmadoTituloBannerStyle);
    titleView->setObjectName(QStringLiteral("bannerTitulo"));
    auto *subtitleView = styledText(content, subtitle, &FinanzasSheetStyle::gastoConfirmadoSubtituloBannerStyle);
    subtitleView->setObjectName(QStringLiteral("bannerSubtitulo"));
    texts->addWidget(titleView);
    texts->addWidget(subtitleView);
    row->addLayout(texts, 1);
    return new FinanzasDecoratedBox(
        content, QMargins(14, 12, 14, 12),
        [accent](const QWidget *w) {
            // Asked at each call, so the tint follows a theme swap: the same accent is laid on
            // more strongly in the dark, with 0.16 instead of 0.10 for the fill and 0.35 instead
            // of 0.22 for the border. The icon keeps the plain accent in both themes.
            const bool dark = KorvanTheme::isDark(w);
            FinanzasBoxDecoration d;
            d.fill = withAlpha(accent, dark ? 0.16 : 0.10);
            d.border = withAlpha(accent, dark ? 0.35 : 0.22);
            d.borderWidth = 1;
            d.topLeftRadius = d.topRightRadius = d.bottomRightRadius = d.bottomLeftRadius = 12;
            return d;
        },
        context);
}

QWidget *FinanzasSheetTheme::gastoConfirmadoConceptoFila(QWidget *context, QWidget *content, const QString &amountText,
                                                         const std::optional<KorvanTextStyle> &montoStyle)
{
    auto *row = new QWidget(context);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(new ThemedIconView(QStringLiteral("check_circle_rounded"), 20,
                                    [](const QWidget *) { return FinanzasSheetStyle::confirmedGreen(); }, row),
                      0, Qt::AlignVCenter);
    layout->addSpacing(10);
    // Without content a stretch takes its place, so the amount still stands at the far end of the
    // row.
    if (content)
        layout->addWidget(content, 1, Qt::AlignVCenter);
    else
        layout->addStretch(1);
    layout->addSpacing(12);
    // A style passed in is kept as it is, through theme swaps too, whereas without one the style
    // is computed from the theme of the moment.
    auto *amount = styledText(
        row, amountText,
        [montoStyle](const QWidget *w) { return montoStyle.value_or(FinanzasSheetStyle::gastoConfirmadoMontoStyle(w)); }, 1,
        Qt::AlignRight | Qt::AlignVCenter);
    amount->setObjectName(QStringLiteral("conceptoMonto"));
    // The amount takes the width of its single line and the content gives way, so a long concept
    // wraps or shrinks before the figure does.
    amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    return row;
}

QWidget *FinanzasSheetTheme::gastoConfirmadoEtiquetasEconomico(QWidget *context, const QString &especifica,
                                                               const QString &nombreFallback, const QString &generica,
                                                               const std::optional<QString> &subtitulo)
{
    const QString g = generica.trimmed();
    const QString e = especifica.trimmed();
    auto *column = new QWidget(context);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Captures by reference, which holds only because it is called within this function and never
    // stored.
    const auto add = [&](const QString &text, FinanzasClampedText::StyleOf style, const char *name) {
        auto *view = styledText(column, text, std::move(style));
        view->setObjectName(QLatin1String(name));
        layout->addWidget(view);
    };
    // Blank texts were trimmed to empty and get no line of their own. The fallback name appears
    // only when both are empty: a blank `generica` with an `especifica` of "Luz" shows just "Luz".
    if (!g.isEmpty() || !e.isEmpty()) {
        if (!g.isEmpty())
            add(g, &FinanzasSheetStyle::gastoConfirmadoGenericaStyle, "etiquetaGenerica");
        if (!e.isEmpty())
            add(e, &FinanzasSheetStyle::gastoConfirmadoEspecificaStyle, "etiquetaEspecifica");
    } else {
        // The name stands in for the main line and takes its style. It is shown untrimmed, unlike
        // the two texts above.
        add(nombreFallback, &FinanzasSheetStyle::gastoConfirmadoGenericaStyle, "etiquetaNombre");
    }
    // Tested for presence only, so an empty string still adds a line; pass no value to leave it
    // out.
    if (subtitulo)
        add(*subtitulo, &FinanzasSheetStyle::gastoConfirmadoEspecificaStyle, "etiquetaSubtitulo");
    return column;
}

QWidget *FinanzasSheetTheme::gastoConfirmadoCampoLectura(QWidget *context, const QString &label, const QString &value,
                                                         int maxLines)
{
    auto *column = new QWidget(context);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *labelView = styledText(column, label, &FinanzasSheetStyle::gastoConfirmadoCampoLabelStyle);
    labelView->setObjectName(QStringLiteral("campoLabel"));
    // A limit of 0 or less is raised to one line. The value is cut at the limit, while the label
    // above is given none.
    auto *valueView = styledText(column, value, &FinanzasSheetStyle::gastoConfirmadoCampoValorStyle, std::max(1, maxLines));
    valueView->setObjectName(QStringLiteral("campoValor"));
    layout->addWidget(labelView);
    layout->addWidget(valueView);
    return column;
}

