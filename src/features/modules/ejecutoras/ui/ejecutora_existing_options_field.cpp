/*
 * Offers registered values beside a text field while leaving the user free to type others. An
 * event filter on the input opens the list on focus and closes it on Enter or loss of focus, and
 * text changes lead to rebuild(), which filters the options, refills the model and opens or closes
 * the list. The list widget is built on first need and reused. pick() writes through the input's
 * normal setText(), with a flag that keeps this one change from opening the list again.
 */
#include "features/modules/ejecutoras/ui/ejecutora_existing_options_field.h"

#include "features/general/text_normalizers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/anchored_option_list.h"
#include "widgets/module_sheet_fields.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kMinRoom = 100;
constexpr int kOpenAboveBelow = 120;
constexpr int kListPadding = 8;
constexpr double kListRadius = 12;

// With rows of 52 px and twelve of them, the greatest height comes to 8 + 52 * 12 = 632 px.
AnchoredOptionListSizes unitListSizes()
{
    AnchoredOptionListSizes sizes;
    sizes.rowHeight = EjecutoraExistingOptionsField::rowHeight;
    sizes.minHeight = kMinRoom;
    // Twelve rows at most: the list is never cut below its rows.
    sizes.maxHeight = kListPadding + EjecutoraExistingOptionsField::rowHeight * EjecutoraExistingOptionsField::maxShown;
    // Inside a 1 px border: 3 px of room above and below the rows, 1 px beside them.
    sizes.verticalPadding = kListPadding / 2;
    sizes.horizontalPadding = 2;
    sizes.upwardsWhenBelowUnder = kOpenAboveBelow;
    return sizes;
}

// Passed to the list as a function, so the colours are taken from the context widget's theme when
// it is called.
KorvanSurfaceLook unitListLook(const QWidget *context)
{
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    KorvanSurfaceLook look;
    look.fill = s.surfaceContainerHigh;
    look.border = s.outlineVariant;
    look.borderWidth = 1;
    look.radius = kListRadius;
    return look;
}

} // namespace

EjecutoraExistingOptionsField::EjecutoraExistingOptionsField(QLineEdit *input, const QString &label, const QString &icon,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_input(input)
    , m_field(moduleMasterSheetInputDecoration(input, label, {.prefixIcon = icon}))
    , m_model(new QStandardItemModel(this))
    , m_delegate(new QStyledItemDelegate(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::textChanged, this, [this] {
        // The text a pick wrote does not open the list again.
        if (m_justPicked) {
            // Spent on the first change after a pick, so the next keystroke filters as usual.
            m_justPicked = false;
            return;
        }
        rebuild();
    });
}

// When the window went first, the QPointer is already null and the delete does nothing.
EjecutoraExistingOptionsField::~EjecutoraExistingOptionsField()
{
    // The list is a child of the window, not of this field.
    delete m_list.data();
}

void EjecutoraExistingOptionsField::setOptions(QStringList options)
{
    // Compared before the move replaces m_options. A reload with the same number of options leaves
    // an open list as it is; the new texts come up at the next keystroke or focus.
    const bool countChanged = options.size() != m_options.size();
    m_options = std::move(options);
    if (countChanged && m_input->hasFocus())
        rebuild();
}

QStringList EjecutoraExistingOptionsField::matching(const QStringList &options, const QString &typed)
{
    const QString needle = TextNormalizers::foldKey(typed);
    QStringList out;
    for (const QString &option : options) {
        // Tested before the next option is looked at, so the scan ends at the twelfth match. With
        // 30 options and an empty field, the first twelve come back in their given order.
        if (out.size() == maxShown)
            break;
        if (needle.isEmpty() || TextNormalizers::foldKey(option).contains(needle))
            out << option;
    }
    return out;
}

bool EjecutoraExistingOptionsField::listOpen() const
{
    // The pointer is tested first, because the list does not exist until rebuild() first has
    // something to show.
    return m_list && m_list->isOpen() && m_list->isVisible();
}

QStringList EjecutoraExistingOptionsField::shownOptions() const
{
    QStringList out;
    // close() leaves the model's rows in place, so without this test a closed list would still
    // report its last options.
    if (!listOpen())
        return out;
    for (int row = 0; row < m_model->rowCount(); ++row)
        out << m_model->item(row)->text();
    return out;
}

QListView *EjecutoraExistingOptionsField::listView() const
{
    return listOpen() ? m_list->listView() : nullptr;
}

QRect EjecutoraExistingOptionsField::listGeometry() const
{
    return listOpen() ? m_list->geometry() : QRect();
}

void EjecutoraExistingOptionsField::pick(const QString &option)
{
    const QString value = TextNormalizers::normTextUpper(option).value_or(option.trimmed());
    close();
    // Has to be set before setText(), which emits textChanged at once. It is set just when the
    // text differs, because an equal text emits nothing and the flag would then swallow the user's
    // next keystroke. Picking "NORTE" over "nor" sets it; picking it over "NORTE" does not.
    m_justPicked = value != m_input->text();
    m_input->setText(value);
    m_input->setCursorPosition(int(value.size()));
}

void EjecutoraExistingOptionsField::rebuild()
{
    // Text set by code while the focus is elsewhere, as when a form is filled, must not open a
    // list.
    if (!m_input->hasFocus()) {
        close();
        return;
    }
    const QStringList shown = matching(m_options, m_input->text().trimmed());
    if (shown.isEmpty()) {
        close();
        return;
    }
    // Comes before the icon is made, because the icon's colour is read from the list's own theme.
    ensureList();
    m_model->clear();
    const QIcon icon = MaterialIcons::icon(QStringLiteral("list"), KorvanTheme::of(m_list).scheme.onSurfaceVariant);
    for (const QString &option : shown) {
        auto *item = new QStandardItem(icon, option);
        // Fixes the row height; the width of 0 is left for the view to stretch.
        item->setSizeHint(QSize(0, rowHeight));
        item->setToolTip(option);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    m_list->open();
}

void EjecutoraExistingOptionsField::ensureList()
{
    // The QPointer also turns null when the window deletes the list, and a new one is then built.
    if (m_list)
        return;
    m_list = new AnchoredOptionList(m_input, m_input, unitListSizes(), m_model, m_delegate, unitListLook);
    QListView *view = m_list->listView();
    // Twelve rows fit below or above in any usual window: no bar while they do.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setTextElideMode(Qt::ElideRight);
    // The row is checked against the model as it is now, since the rows are replaced at each
    // rebuild().
    connect(m_list, &AnchoredOptionList::picked, this, [this](int row) {
        if (row >= 0 && row < m_model->rowCount())
            pick(m_model->item(row)->text());
    });
    // A tap outside the field and its list closes the list and drops the focus.
    connect(m_list, &AnchoredOptionList::pressedOutside, this, [this] {
        close();
        m_input->clearFocus();
    });
    followKorvanTheme(m_list, [this] { applyRowStyle(); });
}

void EjecutoraExistingOptionsField::applyRowStyle()
{
    if (!m_list)
        return;
    const KorvanColorScheme s = KorvanTheme::of(m_list).scheme;
    // Set on the list's surface, so the view keeps its own transparent background.
    m_list->setStyleSheet(QStringLiteral("QListView { color: %1; }"
                                         "QListView::item { padding-left: 8px; }"
                                         "QListView::item:hover { background: %2; }")
                              .arg(korvan_color::cssColor(s.onSurface), korvan_color::cssColor(s.surfaceContainerHighest)));
}

void EjecutoraExistingOptionsField::close()
{
    if (m_list)
        m_list->dismiss();
}

bool EjecutoraExistingOptionsField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input) {
        // Submitting closes the list and drops the focus; the key goes no
        // further, so it never presses the sheet's default button.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                close();
                // Dropping the focus brings a FocusOut back into this filter.
                m_input->clearFocus();
                return true;
            }
        }
        if (event->type() == QEvent::FocusIn)
            rebuild();
        else if (event->type() == QEvent::FocusOut)
            close();
    }
    // Focus events and ordinary keys are passed on, so the line edit still handles them itself.
    return false;
}
