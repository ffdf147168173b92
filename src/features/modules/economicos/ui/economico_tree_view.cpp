/*
 * Builds the classification tree as a flat column of cards, one per row that economicoTreeRows
 * returns for the items and the open keys. Nesting is shown just by a left inset that depends on
 * depth and window width. A tap on a header does not change the tree: it hands a new key set to
 * the caller, and the rows change when the caller passes that set back through setItems. Each
 * rebuild replaces all row widgets, so pointers to cards must not be kept across one.
 */
#include "features/modules/economicos/ui/economico_tree_view.h"

#include "features/modules/economicos/ui/economico_card.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/module_screen_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

int EconomicoTreeLayout::stepPerLevelForWidth(int windowWidth)
{
    // The limits belong to the wider band: 479 gives 8, 480 gives 10, 719 gives 10 and 720 gives
    // 12.
    if (windowWidth < 480)
        return 8;
    if (windowWidth < 720)
        return 10;
    return 12;
}

int EconomicoTreeLayout::stepPerLevel(const QWidget *context)
{
    return stepPerLevelForWidth(KorvanTheme::windowSize(context).width());
}

int EconomicoTreeLayout::indentDepthForWidth(int windowWidth, int depth)
{
    // At a width of 500 a depth of 2 gives 2 × 10 + 16 = 36. The fixed 16 makes up for nodeMargin
    // having no left margin, where areaMargin has 16.
    return depth > 0 ? depth * stepPerLevelForWidth(windowWidth) + 16 : 0;
}

int EconomicoTreeLayout::indentDepth(const QWidget *context, int depth)
{
    return indentDepthForWidth(KorvanTheme::windowSize(context).width(), depth);
}

// ---- EconomicoTreeIndentRow

EconomicoTreeIndentRow::EconomicoTreeIndentRow(int depth, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_depth(depth)
    , m_child(child)
{
    // The layout takes the child over as this row's child widget, so deleting the row deletes the
    // card too.
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->addWidget(child);
    applyInset();
}

int EconomicoTreeIndentRow::inset() const
{
    return EconomicoTreeLayout::indentDepth(this, m_depth);
}

void EconomicoTreeIndentRow::applyInset()
{
    layout()->setContentsMargins(inset(), 0, 0, 0);
}

bool EconomicoTreeIndentRow::event(QEvent *event)
{
    // The inset follows the window, which may change width after the row was built.
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        applyInset();
    return QWidget::event(event);
}

// ---- EconomicoTreeView

EconomicoTreeView::EconomicoTreeView(Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
    , m_emptyText(new QLabel(QStringLiteral("Sin clasificadores activos"), this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll, 1);
    // Both widgets have the same stretch, but rebuild shows just one of them at a time, so that
    // one gets the whole area.
    outer->addWidget(m_emptyText, 1, Qt::AlignCenter);
    m_emptyText->setObjectName(QStringLiteral("economicoTreeEmpty"));
    followKorvanTheme(m_emptyText, [this] { KorvanModuleViews::moduleEmptyStateBodyStyle(m_emptyText).applyTo(m_emptyText); });
    m_scroll->setObjectName(QStringLiteral("economicoTreeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("economicoTreeContent"));
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#economicoTreeScroll, QWidget#economicoTreeContent { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_column->setContentsMargins(0, 8, 0, 80);
    m_column->setSpacing(0);
    // The stretch stays last for the life of the view and takes the spare height, which keeps a
    // short tree at the top. Rows are inserted before it.
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    // With no items yet, this first run puts up the empty text in place of the scroll area.
    rebuild();
}

void EconomicoTreeView::setItems(const QList<Economico> &items, const QSet<QString> &expandedKeys)
{
    m_items = items;
    m_expanded = expandedKeys;
    rebuild();
}

EconomicoCard *EconomicoTreeView::headerFor(const QString &key) const
{
    // m_rows and m_rowWidgets run in parallel, so an index in one is valid in the other. An
    // indented card sits inside its row widget and has to be unwrapped.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key != key)
            continue;
        QWidget *w = m_rowWidgets.at(i);
        if (auto *card = qobject_cast<EconomicoCard *>(w))
            return card;
        if (auto *indent = qobject_cast<EconomicoTreeIndentRow *>(w))
            return qobject_cast<EconomicoCard *>(indent->child());
    }
    return nullptr;
}

void EconomicoTreeView::toggle(const QString &key)
{
    // Works on a copy, so m_expanded keeps what the caller last gave. With {a, b} open, a tap on a
    // reports {b}; a tap on c reports {a, b, c}.
    QSet<QString> next = m_expanded;
    if (!next.remove(key))
        next.insert(key);
    // Must be set before the callback, which may call setItems at once and so run the rebuild that
    // reads this key.
    m_lastToggled = key;
    if (m_callbacks.onExpandedKeysChanged)
        m_callbacks.onExpandedKeysChanged(next);
}

void EconomicoTreeView::rebuild()
{
    const bool empty = m_items.isEmpty();
    m_scroll->setVisible(!empty);
    m_emptyText->setVisible(empty);

    m_content->setUpdatesEnabled(false);
    // Later: the tap that asked for this rebuild may still be running in a card.
    for (QWidget *w : std::as_const(m_rowWidgets)) {
        // deleteLater leaves the old widget alive until control is back in the event loop, so it
        // is taken out of the layout and hidden now; otherwise it would show together with the new
        // rows.
        m_column->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    m_rowWidgets.clear();
    m_rows = economicoTreeRows(m_items, m_expanded);
    // Read and cleared in one step, so a later rebuild with new data does not animate the same
    // header again.
    const QString animateKey = std::exchange(m_lastToggled, QString());
    int at = 0;
    for (const EconomicoTreeRow &row : std::as_const(m_rows)) {
        QWidget *card = nullptr;
        if (row.level == EconomicoTreeRow::Level::leaf) {
            // A copy for the closure: the next setItems replaces m_items, and a reference into the
            // list would dangle.
            const Economico economico = m_items.at(row.item);
            std::function<void()> open = [this, economico] {
                if (m_callbacks.onOpenEconomico)
                    m_callbacks.onOpenEconomico(economico);
            };
            card = m_callbacks.leafBuilder ? m_callbacks.leafBuilder(economico, open, nodeMargin)
                                           : new EconomicoCard(EconomicoCardContent::of(economico), open, nodeMargin);
        } else {
            EconomicoCardContent content{row.title, {}, row.secondLine};
            for (int i = 0; i < row.labels.size(); ++i) {
                EconomicoCardChip::Tone tone = EconomicoCardChip::Tone::neutral;
                // Just the first label of a transacción row is coloured. The choice goes by the
                // exact title "Ingreso"; any other title gets the gasto tone.
                if (i == 0 && row.level == EconomicoTreeRow::Level::transaccion)
                    tone = row.title == QLatin1String("Ingreso") ? EconomicoCardChip::Tone::ingreso
                                                                 : EconomicoCardChip::Tone::gasto;
                content.chips.append({row.labels.at(i), tone});
            }
            const QString key = row.key;
            auto *header = new EconomicoCard(std::move(content), [this, key] { toggle(key); },
                                             row.level == EconomicoTreeRow::Level::area ? areaMargin : nodeMargin);
            header->setObjectName(QStringLiteral("economicoTreeHeader"));
            // The second argument is true just for the header tapped last, so the others appear in
            // their state without being marked for animation.
            header->setOpen(row.open, key == animateKey);
            card = header;
        }
        // A row of depth 0 goes into the column as the bare card; headerFor depends on this same
        // split.
        QWidget *rowWidget = row.depth < 1 ? card : new EconomicoTreeIndentRow(row.depth, card);
        m_column->insertWidget(at++, rowWidget);
        m_rowWidgets.append(rowWidget);
    }
    m_content->setUpdatesEnabled(true);
}
