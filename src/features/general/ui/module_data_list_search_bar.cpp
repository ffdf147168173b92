/*
 * Keeps one search text editable in two places, a plain inline field for wide windows and an
 * expandable toolbar for narrow ones. The controller QLineEdit holds the text: the toolbar
 * receives it directly, while the inline field is tied to it by two textChanged handlers. User
 * edits leave through onChanged, and a window resize only switches which of the two is visible, so
 * the text survives the switch.
 */
#include "features/general/ui/module_data_list_search_bar.h"

#include "features/general/ui/expandable_search_toolbar.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/window_resize_watcher.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

ModuleDataListSearchBar::ModuleDataListSearchBar(ModuleDataListSearchBarFields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    // Must come first: the lines below read the controller's text and connect to it without a null
    // check.
    if (!m_fields.controller)
        m_fields.controller = new QLineEdit(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_inlineRow = new QWidget;
    auto *row = new QHBoxLayout(m_inlineRow);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    m_inline = new QLineEdit;
    m_inline->setText(m_fields.controller->text());
    m_clear = new QToolButton;
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(20, 20));
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setAccessibleName(QStringLiteral("Limpiar búsqueda"));
    searchDecoration(m_inline, m_fields.expandedHintText, m_clear);
    row->addWidget(m_inline, 1);
    column->addWidget(m_inlineRow);

    m_toolbar = new ExpandableSearchToolbar({.controller = m_fields.controller,
                                             .onSearchSubmit = m_fields.onCommit,
                                             .onChanged = m_fields.onChanged,
                                             .hintText = m_fields.hintText,
                                             .expandedHintText = m_fields.expandedHintText,
                                             .actions = {},
                                             .compactBreakpoint = wideBreakpoint,
                                             .barHeight = 48,
                                             .actionsGap = 10,
                                             .padding = QMargins(),
                                             .framed = false,
                                             .hideActionsWhileFocused = false});
    column->addWidget(m_toolbar);

    // Both editors show the same text; each reports only what the user typed in it.
    connect(m_inline, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The inequality tests here and in the next handler end the round trip between the
        // editors. They also protect the cursor: typing in the middle of the inline field updates
        // the controller, whose signal comes back with equal text, so setText, which would move
        // the cursor to the end, is not called.
        if (m_fields.controller->text() != text)
            m_fields.controller->setText(text);
        syncClearButton();
    });
    connect(m_fields.controller, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_inline->text() != text)
            m_inline->setText(text);
    });
    // textEdited fires for typing but not for setText, so text copied over from the controller is
    // not reported a second time here.
    connect(m_inline, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_fields.onChanged)
            m_fields.onChanged(text);
    });
    // clear() emits textChanged, which empties the controller too, but not textEdited, so
    // onChanged has to be called by hand.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_inline->clear();
        if (m_fields.onChanged)
            m_fields.onChanged(QString());
    });

    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
        m_inline->setFont(t.text.bodyMedium.font(m_inline));
        QPalette p = m_inline->palette();
        p.setColor(QPalette::Text, t.scheme.onSurface);
        m_inline->setPalette(p);
    });
    new WindowResizeWatcher(this, [this] { relayout(); });
    relayout();
    // The initial text was set before the handlers were connected, so the button needs this one
    // explicit call.
    syncClearButton();
}

void ModuleDataListSearchBar::relayout()
{
    const bool wide = KorvanTheme::windowWidthAtLeast(this, wideBreakpoint);
    m_inlineRow->setVisible(wide);
    m_toolbar->setVisible(!wide);
}

void ModuleDataListSearchBar::syncClearButton()
{
    // Nothing to clear: no button and no room kept for it.
    const bool show = !m_inline->text().isEmpty();
    m_clear->setVisible(show);
    // Only the right margin follows the button; the left one is read back and kept. A button hint
    // 28 wide, for example, reserves 32.
    const QMargins margins = m_inline->textMargins();
    m_inline->setTextMargins(margins.left(), 0, show ? m_clear->sizeHint().width() + 4 : 0, 0);
}
