#include "widgets/module_data_table.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_text_label.h"

#include <QEvent>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kShellRadius = 18;
constexpr int kStatusIconSize = 18;
constexpr int kStatusGap = 6;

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
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal half = m_border.width / 2.0;
        painter.setPen(QPen(m_border.color, m_border.width));
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

private:
    ModuleDataTableBorder m_border;
};

} // namespace

// ---- ModuleWideDataTableShell

ModuleWideDataTableShell::ModuleWideDataTableShell(QAbstractScrollArea *table, QWidget *parent)
    : QFrame(parent)
    , m_table(table)
{
    auto *layout = new QVBoxLayout(this);
    // Inside the 1 px outline, and clear of the rounded corners' curve at top and bottom.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(table);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    table->viewport()->setAutoFillBackground(false);
}

void ModuleWideDataTableShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(outlineAt220(this), 1));
    painter.setBrush(KorvanTheme::of(this).scheme.surfaceContainer);
    painter.drawRoundedRect(box, kShellRadius - 0.5, kShellRadius - 0.5);
}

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
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kStatusIconSize + kStatusGap, 0, 0, 0);
    const QColor textColor = labelColor.isValid() ? labelColor : color;
    const int weight = labelColor.isValid() ? 400 : 600;
    m_label = new ElidedTextLabel(
        label,
        [textColor, weight](const QWidget *w) {
            return KorvanTheme::of(w).text.bodyMedium.withWeight(weight).withColor(textColor);
        },
        this);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    setToolTip(tooltip.isEmpty() ? label : tooltip);
    setMinimumHeight(kStatusIconSize);
}

void ModuleInlineStatusCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MaterialIcons::paint(&painter, QRectF(0, (height() - kStatusIconSize) / 2.0, kStatusIconSize, kStatusIconSize),
                         m_icon, m_color);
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

ModuleInlineStatusCell *KorvanTableViews::moduleInlineStatusCell(QWidget *parent, const QColor &color,
                                                                 const QString &icon, const QString &label,
                                                                 const QColor &labelColor, const QString &tooltip)
{
    return new ModuleInlineStatusCell(color, icon, label, labelColor, tooltip, parent);
}

QTableView *KorvanTableViews::moduleRecordTable(const QString &objectName, QAbstractItemModel *model, int cardColumn,
                                               const QList<int> &columnWidths, int rowHeight, int iconSize)
{
    auto *table = new QTableView;
    table->setObjectName(objectName);
    table->setModel(model);
    if (cardColumn >= 0)
        table->setColumnHidden(cardColumn, true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setIconSize(QSize(iconSize, iconSize));
    table->verticalHeader()->hide();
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
