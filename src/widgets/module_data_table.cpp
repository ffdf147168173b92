/*
 * Builds wide data tables and paints their surroundings: a rounded shell, a contour over the
 * view's edges, columns that share the available width, and status cells of icon and label. A
 * ColumnFitter watches the table, its viewport and its model, measures the cells, lets
 * ModuleTableColumnFit::widthsFor divide the width and writes the result to the columns. Status
 * cells exist as a widget and as a delegate, and both go through the same static style and paint
 * functions, so measured and drawn labels agree. The model must be set before a fitter is
 * attached, because the fitter connects to it only in its constructor.
 */
#include "widgets/module_data_table.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The outline and the table's mask derive their radii from this by their own inset: 17.5 for the
// line's centre and 17 for the table 1 px inside, so the curves stay concentric.
constexpr int kShellRadius = 18;
// The style sheet's horizontal padding of table items.
constexpr int kCellInset = 8;

QColor outlineAt220(const QWidget *context)
{
    QColor color = KorvanTheme::of(context).scheme.outline;
    color.setAlpha(220);
    return color;
}

// Paints the outer contour of a table over its edges and follows its size.
class TableContour final : public QWidget
{
public:
    // The contour is a child of the table, which therefore owns it, and no layout places it. It
    // takes the table's size here and follows later resizes through the event filter. Mouse events
    // pass through it, otherwise it would block the whole table.
    TableContour(const ModuleDataTableBorder &border, QWidget *table)
        : QWidget(table)
        , m_border(border)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        table->installEventFilter(this);
        setGeometry(table->rect());
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child added later would be stacked above the contour, so ChildAdded raises it again
        // just as a resize does.
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_drawn.draw(painter, size(), [this](QPainter &p) {
            // A pen is centred on its path, so the rectangle moves in by half the width to keep
            // the whole stroke inside the widget. A 1 px border is inset by 0.5 and a 2 px border
            // by 1.
            const qreal half = m_border.width / 2.0;
            p.setPen(QPen(m_border.color, m_border.width));
            p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
        });
    }

private:
    ModuleDataTableBorder m_border;
    // The translucent outline down the table's sides.
    KeptDrawing m_drawn;
};

// Keeps a table's columns to its fit: again at once when its view changes
// width, and once per event loop turn after its rows or fonts change.
class ColumnFitter final : public QObject
{
public:
    ColumnFitter(QTableView *table, ModuleTableColumnFit fit)
        : QObject(table)
        , m_table(table)
        , m_viewport(table->viewport())
        , m_fit(std::move(fit))
    {
        // The viewport reports the width that is really left for columns, for example after a
        // vertical scroll bar appears. The table itself is watched only for font, style and show
        // events.
        m_viewport->installEventFilter(this);
        table->installEventFilter(this);
        if (QAbstractItemModel *model = table->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::later);
            connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::later);
            connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::later);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &ColumnFitter::later);
            connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::later);
        }
        // A column shown or hidden changes what there is to share.
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int before, int now) {
            // Hiding a section resizes it to 0 and showing it resizes it from 0. Other resizes are
            // ignored, which also keeps the widths set by apply() from scheduling another round.
            if (before == 0 || now == 0)
                later();
        });
        apply();
    }

    // Measures, shares out and sets the widths in one pass. Only the columns covered by
    // `m_fit.widths` are touched, and hidden ones keep their stored width.
    void apply()
    {
        // Cleared first, so a call still waiting in the event queue finds nothing to do when a
        // resize has already brought the columns up to date.
        m_pending = false;
        const int count = int(m_fit.widths.size());
        QList<int> content(count, 0);
        QList<bool> hidden(count, false);
        for (int c = 0; c < count; ++c) {
            hidden[c] = m_table->isColumnHidden(c);
            // Measuring walks the rows, so it is limited to the columns whose fit depends on their
            // text. The others pass 0, which widthsFor takes as unknown. The heading counts as
            // well as the cells.
            if (!hidden[c] && (m_fit.whole.contains(c) || m_fit.snug.contains(c)))
                content[c] = std::max(m_table->horizontalHeader()->sectionSizeHint(c), cellsWidth(c));
        }
        const QList<int> widths = m_fit.widthsFor(content, hidden, m_table->viewport()->width());
        for (int c = 0; c < count; ++c) {
            // Setting a width makes the header signal and the view lay out again, so unchanged
            // columns are left out.
            if (!hidden[c] && m_table->columnWidth(c) != widths.at(c))
                m_table->setColumnWidth(c, widths.at(c));
        }
    }

protected:
    // The widest cell of `column` as drawn: what the column's own delegate
    // asks for, else the text on one line in the cell's font within its insets.
    int cellsWidth(int column) const
    {
        QAbstractItemModel *model = m_table->model();
        if (!model)
            return 0;
        // This is null for a column without a delegate of its own, and the loop then measures the
        // text itself.
        QAbstractItemDelegate *delegate = m_table->itemDelegateForColumn(column);
        QStyleOptionViewItem option;
        option.initFrom(m_table);
        option.widget = m_table;
        option.font = m_table->font();
        option.fontMetrics = QFontMetrics(option.font);
        int widest = 0;
        // Enough rows for any page the lists show.
        const int rows = std::min(model->rowCount(), 2000);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, column);
            if (delegate) {
                widest = std::max(widest, delegate->sizeHint(option, index).width());
                continue;
            }
            // A font from the model may set only some attributes, such as the weight; resolve()
            // takes the rest from the table's font.
            const QFont font = index.data(Qt::FontRole).value<QFont>().resolve(m_table->font());
            const int width =
                int(std::ceil(QFontMetricsF(font).horizontalAdvance(index.data().toString()))) + textChrome(index) + 1;
            widest = std::max(widest, width);
        }
        return widest;
    }

    // What a cell keeps around its text: the style sheet's padding, the
    // style's own text margin on each side, and the icon when it has one.
    int textChrome(const QModelIndex &index) const
    {
        // With a style margin of 3 this gives 4, so a plain cell needs 2 * 8 + 2 * 4 = 24 px
        // around its text. An 18 px icon adds 18 + 8 = 26, which makes 50.
        const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
        const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : m_table->iconSize().width() + 2 * margin;
        return 2 * kCellInset + 2 * margin + icon;
    }

    // Never calls into the table to tell what was watched: the viewport's
    // events still come while the table is being destroyed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Resize)
            apply();
        else if (watched == m_table && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
                                        event->type() == QEvent::Polish || event->type() == QEvent::Show))
            later();
        return QObject::eventFilter(watched, event);
    }

private:
    // Gathers a burst of changes into one pass: a model reset followed by three dataChanged
    // signals in the same turn queues a single apply().
    void later()
    {
        if (m_pending)
            return;
        m_pending = true;
        // The call is bound to this object, so Qt drops it if the fitter is destroyed first. The
        // flag is tested again because a viewport resize may have run apply() in the meantime.
        QMetaObject::invokeMethod(this, [this] { if (m_pending) apply(); }, Qt::QueuedConnection);
    }

    QTableView *m_table;
    QWidget *m_viewport;
    ModuleTableColumnFit m_fit;
    // True from the first later() until the next apply(), whichever route leads there.
    bool m_pending = false;
};

} // namespace

// ---- ModuleTableColumnFit

QList<int> ModuleTableColumnFit::widthsFor(const QList<int> &content, const QList<bool> &hidden, int available) const
{
    // Example with widths 120, 300, 200, column 0 whole, 1 yielding, 2 snug, and texts 150, 0,
    // 140. Column 0 grows to 150, so the total is 650. At 500 px the excess of 150 comes from
    // column 1, giving 150, 150, 200. At 400 px column 1 stops at its floor of 120, column 2 stops
    // at 140, and the remaining 10 px scroll.
    QList<int> out = widths;
    // Column numbers outside `widths` are ignored, and a column missing from a short `hidden` list
    // counts as shown.
    const auto shown = [&](int c) { return c >= 0 && c < out.size() && !(c < hidden.size() && hidden.at(c)); };
    const auto text = [&](int c) { return c < content.size() ? content.at(c) : 0; };
    int total = 0;
    for (int c = 0; c < out.size(); ++c) {
        if (!shown(c))
            continue;
        // Whole columns grow before the excess is known, so the others make room for them.
        if (whole.contains(c))
            out[c] = std::max(out.at(c), text(c));
        total += out.at(c);
    }
    // A negative excess means there is room to spare. Neither giveWay call then does anything, and
    // the columns are not stretched to fill the view.
    int excess = total - std::max(available, minTotal);
    // The widest column of `columns` above its floor gives a pixel at a time, so they end level.
    const auto giveWay = [&](const QList<int> &columns, const auto &floorOf) {
        // Equal widths go to the column listed first. From 300 and 290 the first gives 10 px
        // alone, and after that the two take turns.
        while (excess > 0) {
            int widest = -1;
            for (int c : columns) {
                if (shown(c) && out.at(c) > floorOf(c) && (widest < 0 || out.at(c) > out.at(widest)))
                    widest = c;
            }
            // All candidates stand at their floors, so the rest of the excess passes to the next
            // group or to the scroll bar.
            if (widest < 0)
                return;
            --out[widest];
            --excess;
        }
    };
    // A column configured narrower than `yieldingFloor` has its own width as the floor, so a 90 px
    // column stays at 90.
    giveWay(yielding, [&](int c) { return std::min(widths.at(c), yieldingFloor); });
    // A snug column with unknown text keeps its width, and one whose text is already wider than
    // the column does not shrink further.
    giveWay(snug, [&](int c) { return text(c) > 0 ? std::min(out.at(c), text(c)) : out.at(c); });
    return out;
}

// ---- ModuleWideDataTableShell

ModuleWideDataTableShell::ModuleWideDataTableShell(QAbstractScrollArea *table, QWidget *parent)
    : QFrame(parent)
    , m_table(table)
{
    auto *layout = new QVBoxLayout(this);
    // Inside the 1 px outline, and clear of the rounded corners' curve at top and bottom.
    layout->setContentsMargins(1, 1, 1, 1);
    // The layout makes the shell the table's parent, and with that its owner.
    layout->addWidget(table);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The table and its viewport must not paint a background, or they would cover the rounded fill
    // that the shell draws beneath them.
    table->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    table->viewport()->setAutoFillBackground(false);
}

void ModuleWideDataTableShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_frame.draw(painter, size(), [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, the 1 px line falls on whole pixels, and the smaller radius puts its
        // outer edge on the 18 px curve.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(outlineAt220(this), 1));
        p.setBrush(KorvanTheme::of(this).scheme.surfaceContainer);
        p.drawRoundedRect(box, kShellRadius - 0.5, kShellRadius - 0.5);
    });
}

void ModuleWideDataTableShell::changeEvent(QEvent *event)
{
    // The colours come from the theme: a palette or style change may turn it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ParentChange) {
        m_frame.clear();
        update();
    }
    QFrame::changeEvent(event);
}

// The mask is in the table's own coordinates, so the path starts at 0, 0 and only the size is
// taken from its geometry. It has to be rebuilt on each resize because it does not scale with the
// widget.
void ModuleWideDataTableShell::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Keeps the table's square corners inside the rounded outline.
    const QRect area = m_table->geometry();
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), area.size()), kShellRadius - 1, kShellRadius - 1);
    m_table->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// ---- ModuleInlineStatusCell

ModuleInlineStatusCell::ModuleInlineStatusCell(const QColor &color, const QString &icon, const QString &label,
                                               const QColor &labelColor, const QString &tooltip, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_icon(icon)
    , m_label(label)
    , m_labelColor(labelColor)
{
    // Without a tooltip of its own the cell offers the full label, which helps when the drawn one
    // is cut.
    setToolTip(tooltip.isEmpty() ? label : tooltip);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ModuleInlineStatusCell::setText(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The preferred width depends on the label, so the layout has to ask for it again; repainting
    // alone would leave the old size.
    updateGeometry();
    update();
}

QString ModuleInlineStatusCell::displayedText() const
{
    // The width left for text must be worked out as in paint(): a cell 100 px wide leaves 100 - 18
    // - 6 = 76.
    return elidedLabel(this, m_color, m_labelColor, m_label, width() - iconSize - gap);
}

QSize ModuleInlineStatusCell::sizeHint() const
{
    const KorvanTextStyle style = labelStyle();
    const QFont font = style.font(this);
    // Rounded up, so that a cell at its preferred width is never cut.
    const int text = int(std::ceil(QFontMetricsF(font).horizontalAdvance(m_label))) + 1;
    const int height = std::max({iconSize, QFontMetrics(font).height(), int(std::ceil(style.lineHeight()))});
    return {iconSize + gap + text, height};
}

QSize ModuleInlineStatusCell::minimumSizeHint() const
{
    // The cell may shrink to its icon; elidedLabel then receives a negative width and treats it as
    // 0.
    return {iconSize, sizeHint().height()};
}

KorvanTextStyle ModuleInlineStatusCell::labelStyleOf(const QWidget *context, const QColor &color,
                                                     const QColor &labelColor)
{
    // Weight changes the width of the text, so measuring, eliding and painting all take their font
    // from here.
    const bool own = labelColor.isValid();
    return KorvanTheme::of(context).text.bodyMedium.withWeight(own ? 400 : 600).withColor(own ? labelColor : color);
}

QString ModuleInlineStatusCell::elidedLabel(const QWidget *context, const QColor &color, const QColor &labelColor,
                                            const QString &label, int width)
{
    const QFontMetrics metrics(labelStyleOf(context, color, labelColor).font(context));
    return metrics.elidedText(label, Qt::ElideRight, std::max(0, width));
}

void ModuleInlineStatusCell::paint(QPainter *painter, const QRect &rect, const QWidget *context, const QColor &color,
                                   const QString &icon, const QString &label, const QColor &labelColor)
{
    // The delegate passes in the view's painter, so its font, pen and hints are put back for the
    // next cell.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    MaterialIcons::paint(painter, QRectF(rect.left(), rect.top() + (rect.height() - iconSize) / 2.0, iconSize, iconSize),
                         icon, color);
    const KorvanTextStyle style = labelStyleOf(context, color, labelColor);
    painter->setFont(style.font(context));
    painter->setPen(style.color);
    const QRect text = rect.adjusted(iconSize + gap, 0, 0, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      elidedLabel(context, color, labelColor, label, text.width()));
    painter->restore();
}

void ModuleInlineStatusCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(&painter, rect(), this, m_color, m_icon, m_label, m_labelColor);
}

// ---- ModuleInlineStatusCellDelegate

ModuleInlineStatusCellDelegate::ModuleInlineStatusCellDelegate(QWidget *context, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(context)
{
}

void ModuleInlineStatusCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const QString icon = index.data(StatusIconRole).toString();
    if (icon.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's background from the style; the content is the status cell's.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // With text and icon removed, the style draws only the item's background and state. Otherwise
    // the plain label would show under the status cell.
    base.text.clear();
    base.icon = QIcon();
    base.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    // The context is held weakly; once that widget is gone, the view being painted supplies the
    // theme.
    const QWidget *context = m_context ? m_context.data() : widget;
    ModuleInlineStatusCell::paint(painter, option.rect.adjusted(kCellInset, 0, -kCellInset, 0), context,
                                  index.data(StatusColorRole).value<QColor>(), icon,
                                  index.data(Qt::DisplayRole).toString(),
                                  index.data(StatusLabelColorRole).value<QColor>());
}

QSize ModuleInlineStatusCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString icon = index.data(StatusIconRole).toString();
    const QSize plain = QStyledItemDelegate::sizeHint(option, index);
    if (icon.isEmpty())
        return plain;
    const QWidget *context = m_context ? m_context.data() : option.widget;
    const KorvanTextStyle style = ModuleInlineStatusCell::labelStyleOf(
        context, index.data(StatusColorRole).value<QColor>(), index.data(StatusLabelColorRole).value<QColor>());
    const QFont font = style.font(context);
    const int text = int(std::ceil(QFontMetricsF(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()))) + 1;
    // The insets are those paint() takes off the row. A label measured at 52 px needs 18 + 6 + 52
    // + 16 = 92. ColumnFitter reads this width when the delegate is set on a column.
    const int width = ModuleInlineStatusCell::iconSize + ModuleInlineStatusCell::gap + text + 2 * kCellInset;
    return {std::max(plain.width(), width), std::max(plain.height(), ModuleInlineStatusCell::iconSize)};
}

// ---- KorvanTableViews

ModuleWideDataTableShell *KorvanTableViews::moduleWideDataTableShell(QWidget *parent, QAbstractScrollArea *table)
{
    return new ModuleWideDataTableShell(table, parent);
}

ModuleDataTableBorder KorvanTableViews::moduleDataTableBorderContorno(const QWidget *context)
{
    return {outlineAt220(context), 1, false, false};
}

void KorvanTableViews::applyModuleDataTableBorder(QTableView *table, const ModuleDataTableBorder &border)
{
    // Qt's grid draws both inner directions or none.
    table->setShowGrid(border.horizontalInside || border.verticalInside);
    new TableContour(border, table);
}

void KorvanTableViews::fitModuleTableColumns(QTableView *table, const ModuleTableColumnFit &fit)
{
    // The table owns the fitter, which copies `fit`, so the caller has nothing to keep alive.
    new ColumnFitter(table, fit);
}

ModuleInlineStatusCell *KorvanTableViews::moduleInlineStatusCell(QWidget *parent, const QColor &color,
                                                                 const QString &icon, const QString &label,
                                                                 const QColor &labelColor, const QString &tooltip)
{
    return new ModuleInlineStatusCell(color, icon, label, labelColor, tooltip, parent);
}

QTableView *KorvanTableViews::moduleRecordTable(const QString &objectName, QAbstractItemModel *model, int cardColumn,
                                               const QList<int> &columnWidths, int rowHeight, int iconSize)
{
    // The table has no parent yet, so the caller owns it until it is placed in a layout or given
    // one. The view does not take ownership of the model.
    auto *table = new QTableView;
    table->setObjectName(objectName);
    table->setModel(model);
    // The header has sections only once the model is set, so hiding a column and setting widths
    // must come after setModel. A negative `cardColumn` hides nothing.
    if (cardColumn >= 0)
        table->setColumnHidden(cardColumn, true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setIconSize(QSize(iconSize, iconSize));
    table->verticalHeader()->hide();
    // Fixed rows of one height let the view work out positions without asking each row for its
    // size.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int c = 0; c < columnWidths.size(); ++c)
        table->setColumnWidth(c, columnWidths.at(c));
    followKorvanTheme(table, [table] { applyModuleDataTableBorder(table, moduleDataTableBorderContorno(table)); });
    return table;
}
