/*
 * Text fields that open a floating list of matching options while they have the focus. Focus,
 * typing and new options lead to schedulePlacement(), whose zero timer runs place(): it asks the
 * subclass for matches(), refills the one model and opens the list. A chosen row returns to
 * pick(), which writes the text without reopening the list; lost focus, a press outside or a
 * disabled field end in removeList(). The subclasses supply the options, their filter and
 * signature, the row painting and what being disabled means.
 */
#include "features/modules/economicos/catalogo/ui/overlay_autocomplete_fields.h"

#include "features/modules/economicos/catalogo/economico_logic.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/anchored_option_list.h"
#include "widgets/module_sheet_fields.h"

#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Carries the kind of an option from place() to the delegate that paints its row.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kCreatableRowHeight = 68;
constexpr int kCreatableMinHeight = 120;
constexpr int kStringRowHeight = 52;
constexpr int kStringMinHeight = 100;
// Stands between the keys of a signature, so that the options "a" and "b" do not read like the
// single option "ab".
const QChar kSignatureSeparator(0x1E);

// A thin tint of the text colour over the whole row; it has to be painted before the row's
// content, or it would lie on top of it.
void paintOptionHover(QPainter *painter, const QStyleOptionViewItem &option, const KorvanColorScheme &s)
{
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, korvan_color::withAlpha(s.onSurface, 0.08));
}

// A row of the creatable list: a tinted circle with the kind's icon, then the
// value over a caption that says where the value comes from.
class CreatableOptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The painting takes its width from the row's rectangle, so just the height counts. It is
        // the same constant the constructor gives the list as row height, and the two must stay
        // equal.
        return QSize(0, kCreatableRowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The scheme below is a reference into this object, so it is held as a local for the whole
        // painting.
        const KorvanThemeData t = KorvanTheme::of(option.widget);
        const KorvanColorScheme &s = t.scheme;
        const int kind = index.data(kKindRole).toInt();
        QString icon;
        QString caption;
        QColor circle;
        QColor iconColor;
        QColor captionColor;
        int weight = 600;
        switch (kind) {
        case OverlayCreatableAutocomplete::savedKind:
            icon = QStringLiteral("bookmark");
            caption = QStringLiteral("Guardado en tus datos");
            circle = s.secondaryContainer;
            iconColor = s.onSecondaryContainer;
            captionColor = s.secondary;
            break;
        case OverlayCreatableAutocomplete::catalogueKind:
            icon = QStringLiteral("auto_awesome");
            caption = QStringLiteral("Sugerencia del catálogo");
            circle = s.primaryContainer;
            iconColor = s.onPrimaryContainer;
            captionColor = s.primary;
            weight = 500;
            break;
        // Takes newKind and any kind without a case of its own.
        default:
            icon = QStringLiteral("add_circle_outline");
            caption = QStringLiteral("Nuevo valor a registrar");
            circle = s.surfaceContainerLow;
            iconColor = s.onSurface;
            captionColor = s.onSurfaceVariant;
            break;
        }

        // The light scheme's secondary is the list's own fill: a caption in it
        // could not be read, so it takes the variant text colour instead.
        if (korvan_color::contrastRatio(captionColor, s.surfaceContainerHighest) < 3.0)
            captionColor = s.onSurfaceVariant;

        // Restored at the end, so the pen, brush, font and antialiasing set here do not carry over
        // to the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintOptionHover(painter, option, s);
        const QRect inner = option.rect.adjusted(12, 10, -12, -10);
        // The 1 makes up for the centre being rounded down. In a row of 68 at y 0, the inner area
        // covers 10 to 57 and its centre is 33, so the disc goes from 18 to 50 and leaves 18
        // pixels above and below.
        const QRectF disc(inner.left(), inner.center().y() - 16 + 1, 32, 32);
        painter->setPen(Qt::NoPen);
        painter->setBrush(circle);
        painter->drawEllipse(disc);
        // Eight pixels off each side of the 32-pixel disc leave a 16-pixel icon.
        MaterialIcons::paint(painter, disc.adjusted(8, 8, -8, -8), icon, iconColor);

        const KorvanTextStyle valueStyle = KorvanTheme::moduleSheetInputTextStyle(option.widget).withWeight(weight);
        const KorvanTextStyle captionStyle = t.text.bodySmall;
        const QFont valueFont = valueStyle.font(option.widget);
        const QFont captionFont = captionStyle.font(option.widget);
        const QFontMetrics vm(valueFont);
        const QFontMetrics cm(captionFont);
        const int textLeft = int(disc.right()) + 12;
        // A row too narrow for the disc and its gap would give a negative width; zero keeps the
        // rectangles and the eliding valid.
        const int textWidth = std::max(0, inner.right() - textLeft);
        const int blockHeight = vm.height() + 2 + cm.height();
        // Value, a gap of 2 and caption are centred as one block. With text heights of 20 and 16
        // the block is 38 high, and in a 68-pixel row at y 0 it starts at 33 - 19 + 1 = 15, with
        // 15 pixels left below.
        const int top = inner.center().y() - blockHeight / 2 + 1;
        painter->setFont(valueFont);
        painter->setPen(s.onSurface);
        painter->drawText(QRect(textLeft, top, textWidth, vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          vm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        painter->setFont(captionFont);
        painter->setPen(captionColor);
        painter->drawText(QRect(textLeft, top + vm.height() + 2, textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          cm.elidedText(caption, Qt::ElideRight, textWidth));
        painter->restore();
    }
};

// A dense one-line row of the string list.
class StringOptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(0, kStringRowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const KorvanColorScheme s = KorvanTheme::of(option.widget).scheme;
        painter->save();
        paintOptionHover(painter, option, s);
        const QFont font = KorvanTheme::moduleSheetInputTextStyle(option.widget).font(option.widget);
        const QFontMetrics fm(font);
        const QRect text = option.rect.adjusted(16, 0, -16, 0);
        painter->setFont(font);
        painter->setPen(s.onSurface);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

// ---------------------------------------------------------------------------

OverlayAutocompleteField::OverlayAutocompleteField(const QString &labelText, const QString &icon, int rowHeight,
                                                   int minHeight, double shadowOpacity, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit), m_model(new QStandardItemModel(this)), m_rowHeight(rowHeight),
      m_minHeight(minHeight), m_shadowOpacity(shadowOpacity)
{
    ModuleMasterSheetInputOptions decoration;
    decoration.prefixIcon = icon;
    m_decorated = moduleMasterSheetInputDecoration(m_edit, labelText, decoration);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_decorated);
    QLineEdit *edit = m_edit;
    followKorvanTheme(m_edit, [edit] { KorvanTheme::moduleSheetInputTextStyle(edit).applyTo(edit); });

    // Placed once the current round of layout and events is done, so the
    // field's size and position are final; several requests make one placement.
    m_placeTimer.setSingleShot(true);
    // A zero interval fires when control is back in the event loop; starting the timer again while
    // it waits replaces the earlier request.
    m_placeTimer.setInterval(0);
    connect(&m_placeTimer, &QTimer::timeout, this, &OverlayAutocompleteField::place);

    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_picking)
            return;
        schedulePlacement();
    });
    // The subclass may refuse Enter through enterLeavesField(); the list and the focus then stay
    // as they are.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (!enterLeavesField())
            return;
        removeList();
        m_edit->clearFocus();
    });
    // The edit has no signal for gaining focus or for being enabled or disabled, so eventFilter()
    // watches for those events.
    m_edit->installEventFilter(this);
}

OverlayAutocompleteField::~OverlayAutocompleteField()
{
    // Deleted here, while the model and the delegate it was given are still alive; as children of
    // this widget they go later. The pointer may be null if no list was ever opened.
    delete m_list.data();
}

AnchoredOptionList *OverlayAutocompleteField::openList() const
{
    // A list object can exist while it is closed, so being open is tested as well.
    return m_list && m_list->isOpen() ? m_list.data() : nullptr;
}

// Worked out afresh from the current text and focus, whether or not a list is open.
QStringList OverlayAutocompleteField::shownValues() const
{
    QStringList values;
    for (const Shown &s : matches())
        values.append(s.value);
    return values;
}

// Called after the options are replaced, with the signature taken before. Equal signatures leave
// an open list alone, and without focus nothing is needed, since the next focus reads the new
// options anyway.
void OverlayAutocompleteField::optionsReplaced(const QString &previousSignature)
{
    if (m_edit->hasFocus() && optionsSignature() != previousSignature)
        schedulePlacement();
}

void OverlayAutocompleteField::setEnabledState(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Set before anything else: focus or enabled events raised by the steps below then find the
    // field disabled and cannot schedule a new list.
    m_enabled = enabled;
    if (!enabled)
        removeList();
    applyEnabled(enabled);
}

void OverlayAutocompleteField::removeList()
{
    // A placement still waiting would reopen the list right after it was closed.
    m_placeTimer.stop();
    if (m_list)
        m_list->dismiss();
}

// Without focus, or while disabled, a request to place the list closes it instead.
void OverlayAutocompleteField::schedulePlacement()
{
    if (m_enabled && m_edit->hasFocus())
        m_placeTimer.start();
    else
        removeList();
}

void OverlayAutocompleteField::ensureList()
{
    if (m_list)
        return;
    // Made at first use and not in the constructor, because makeDelegate() is virtual and the
    // subclass part does not exist yet while the base is being built. Later lists reuse it.
    if (!m_delegate)
        m_delegate = makeDelegate();
    AnchoredOptionListSizes sizes;
    sizes.rowHeight = m_rowHeight;
    sizes.minHeight = m_minHeight;
    sizes.shadowOpacity = m_shadowOpacity;
    m_list = new AnchoredOptionList(m_edit, this, sizes, m_model, m_delegate);
    connect(m_list, &AnchoredOptionList::picked, this, &OverlayAutocompleteField::pick);
    // A press outside counts as leaving the field, so the focus goes along with the list.
    connect(m_list, &AnchoredOptionList::pressedOutside, this, [this] {
        removeList();
        m_edit->clearFocus();
    });
}

void OverlayAutocompleteField::place()
{
    // The old list is closed first, so the model is refilled while nothing shows it, and a text
    // without matches leaves no list behind.
    removeList();
    // Tested again because the timer runs later: the focus or the enabled state may have changed
    // since the request.
    if (!m_enabled || !m_edit->hasFocus() || !m_edit->isEnabled())
        return;
    const QList<Shown> shown = matches();
    // A field with no width has not been laid out yet and gives the list nothing to align with.
    if (shown.isEmpty() || m_edit->width() <= 0)
        return;
    m_model->clear();
    for (const Shown &s : shown) {
        auto *item = new QStandardItem(s.value);
        item->setData(s.kind, kKindRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    ensureList();
    m_list->open();
}

void OverlayAutocompleteField::pick(int row)
{
    // The row counts in the model as the last place() filled it; a row outside it is ignored.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString value = m_model->item(row)->text();
    // Scoped rather than a flag for "the next change": a pick of the text
    // already there changes nothing, and a flag would swallow the next keystroke.
    m_picking = true;
    m_edit->setText(value);
    m_edit->deselect();
    m_edit->setCursorPosition(int(value.size()));
    m_picking = false;
    // The change of text above scheduled nothing, so the list stays closed until the next
    // keystroke or focus.
    removeList();
}

// Only watches: the event still reaches the edit, since the base class's answer is returned in
// each case.
bool OverlayAutocompleteField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            schedulePlacement();
            break;
        case QEvent::FocusOut:
            removeList();
            break;
        // Also arrives when a parent widget is disabled, which setEnabledState() would not hear
        // of.
        case QEvent::EnabledChange:
            if (!m_edit->isEnabled())
                removeList();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

OverlayStringAutocomplete::OverlayStringAutocomplete(const QString &labelText, const QString &icon, QWidget *parent)
    : OverlayAutocompleteField(labelText, icon, kStringRowHeight, kStringMinHeight, 0.2, parent)
{
}

void OverlayStringAutocomplete::setOptions(const QStringList &options)
{
    // Has to be taken before the assignment below; afterwards the old options are gone and no
    // change could be seen.
    const QString previous = optionsSignature();
    m_options = options;
    optionsReplaced(previous);
}

// Keeps the given order and matches anywhere in the option, so "ite" finds "Aceite". The
// comparison is by foldKey(), where accents count: "bateria" does not find "Batería".
QList<OverlayAutocompleteField::Shown> OverlayStringAutocomplete::matches() const
{
    const QString t = lineEdit()->text().trimmed();
    QList<Shown> shown;
    // An empty field lists all its options while focused and none otherwise.
    if (t.isEmpty() && !lineEdit()->hasFocus())
        return shown;
    const QString q = TextNormalizers::foldKey(t);
    for (const QString &option : m_options) {
        // The kind is a plain 0, as StringOptionDelegate does not read it.
        if (t.isEmpty() || TextNormalizers::foldKey(option).contains(q))
            shown.append({option, 0});
    }
    return shown;
}

// Built from folded keys in order: a new order counts as a change, while a difference that folding
// removes does not refresh an open list.
QString OverlayStringAutocomplete::optionsSignature() const
{
    QStringList keys;
    for (const QString &option : m_options)
        keys.append(TextNormalizers::foldKey(option));
    return keys.join(kSignatureSeparator);
}

QAbstractItemDelegate *OverlayStringAutocomplete::makeDelegate()
{
    return new StringOptionDelegate(this);
}

void OverlayStringAutocomplete::applyEnabled(bool enabled)
{
    // Read-only rather than disabled, so the edit can still take the focus; that is why place()
    // and schedulePlacement() test m_enabled and not just the edit.
    lineEdit()->setReadOnly(!enabled);
}

// ---------------------------------------------------------------------------

OverlayCreatableAutocomplete::OverlayCreatableAutocomplete(const QString &labelText, const QString &icon, QWidget *parent)
    : OverlayAutocompleteField(labelText, icon, kCreatableRowHeight, kCreatableMinHeight, 0.35, parent)
{
}

void OverlayCreatableAutocomplete::setOptions(const QList<EcoAutocompleteOption> &options)
{
    // Same order as in the string field: old signature, new options, then the comparison.
    const QString previous = optionsSignature();
    m_options = options;
    optionsReplaced(previous);
}

// Matches by foldForSearch(), so here "bateria" does find "Batería", unlike in the string field.
QList<OverlayAutocompleteField::Shown> OverlayCreatableAutocomplete::matches() const
{
    const QString t = lineEdit()->text().trimmed();
    QList<EcoAutocompleteOption> kept;
    if (!t.isEmpty()) {
        const QString q = EconomicoLogic::foldForSearch(t);
        for (const EcoAutocompleteOption &o : m_options) {
            if (EconomicoLogic::foldForSearch(o.value).contains(q))
                kept.append(o);
        }
    } else if (lineEdit()->hasFocus()) {
        // Without text or focus nothing is kept, and place() then opens no list.
        kept = m_options;
    }
    // Saved values first; each part by code unit, so "Zeta" comes before "alfa".
    std::stable_sort(kept.begin(), kept.end(), [](const EcoAutocompleteOption &a, const EcoAutocompleteOption &b) {
        if (a.saved != b.saved)
            return a.saved;
        return a.value < b.value;
    });
    QList<Shown> shown;
    // Saved wins over the catalogue: an option that is both shows as saved, and one that is
    // neither shows as new.
    for (const EcoAutocompleteOption &o : kept)
        shown.append({o.value, o.saved ? savedKind : (o.inCatalogue ? catalogueKind : newKind)});
    return shown;
}

// Both flags are part of it, so a value that becomes saved refreshes an open list even if its text
// is unchanged. The three texts are filled in by one arg() call, so a "%2" inside a value is left
// as it is.
QString OverlayCreatableAutocomplete::optionsSignature() const
{
    QStringList parts;
    for (const EcoAutocompleteOption &o : m_options) {
        parts.append(QStringLiteral("%1:%2:%3")
                         .arg(TextNormalizers::foldKey(o.value), o.inCatalogue ? QStringLiteral("true") : QStringLiteral("false"),
                              o.saved ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return parts.join(kSignatureSeparator);
}

QAbstractItemDelegate *OverlayCreatableAutocomplete::makeDelegate()
{
    return new CreatableOptionDelegate(this);
}

// Enter on a blank field does nothing; with text in it, the value is taken as typed and the field
// is left, even if no option matches.
bool OverlayCreatableAutocomplete::enterLeavesField() const
{
    return !lineEdit()->text().trimmed().isEmpty();
}

// The edit is disabled outright here, where the string field turns read-only. Enabling it again
// does not give the focus back, so the list waits for the next time the user enters the field.
void OverlayCreatableAutocomplete::applyEnabled(bool enabled)
{
    if (!enabled)
        lineEdit()->clearFocus(); // drops the focus rather than passing it on
    lineEdit()->setEnabled(enabled);
}
