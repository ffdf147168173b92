#pragma once

#include "theme/korvan_theme_data.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAbstractItemModel;
class QListView;
class QPainter;

// Where the parts of a master-data list row go inside the row's rectangle.
// Both the row widget and the list delegate place and paint from this, so
// the two look the same.
struct ModuleListCardLayout
{
    static constexpr int radius = 18;
    static constexpr int insetHorizontal = 16;
    static constexpr int insetVertical = 14;
    static constexpr int leadingSize = 44;
    static constexpr int leadingRadius = 12;
    static constexpr int leadingIconSize = 24;
    static constexpr int gap = 14;
    static constexpr int belowTitleGap = 6;
    static constexpr int chevronSize = 24;
    static QMargins defaultMargin() { return {16, 4, 16, 4}; }

    QRectF card;
    QRectF leading;
    QRectF content; // title and the views below it
    QRectF trailing;

    // `contentHeight`: height of the title column; `trailingSize`: size of the trailing view.
    static ModuleListCardLayout compute(const QRect &row, const QMargins &margin, const QSize &trailingSize,
                                        int contentHeight);
    // Height of a row whose title column is `contentHeight` high.
    static int rowHeight(const QMargins &margin, int contentHeight, int trailingHeight);
};

// The painting shared by the row widget and the list delegate.
namespace ModuleListCardPaint {
QColor borderColor(const KorvanThemeData &theme);
QColor fillColor(const KorvanThemeData &theme);
void paintCardFill(QPainter *painter, const QRectF &card, const KorvanThemeData &theme);
void paintCardBorder(QPainter *painter, const QRectF &card, const KorvanThemeData &theme);
// Hover and press overlay of the ink area.
void paintInk(QPainter *painter, const QRectF &card, const KorvanThemeData &theme, bool hovered, bool pressed);
void paintLeadingTile(QPainter *painter, const QRectF &tile, const KorvanThemeData &theme, const QString &moduleId);
// The same tile with an icon of its own in place of the module's.
void paintLeadingTileIcon(QPainter *painter, const QRectF &tile, const KorvanThemeData &theme, const QString &icon);
void paintChevron(QPainter *painter, const QRectF &rect, const KorvanThemeData &theme);
} // namespace ModuleListCardPaint

// The card that frames one list row: radius 18, 1 px border drawn over the child.
class ModuleListCard : public QWidget
{
    Q_OBJECT
public:
    explicit ModuleListCard(QWidget *child, const QMargins &margin = ModuleListCardLayout::defaultMargin(),
                            QWidget *parent = nullptr);
    QMargins cardMargin() const { return m_margin; }
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QMargins m_margin;
    QWidget *m_child;
    QWidget *m_border;
};

// A whole master-data list row: the module's leading tile, the title view with
// the views below it, and the trailing view (a chevron unless one is given).
class ModuleDataMasterListCard : public QWidget
{
    Q_OBJECT
public:
    ModuleDataMasterListCard(const QString &moduleId, std::function<void()> onTap, QWidget *title,
                             const QList<QWidget *> &belowTitle = {},
                             const QMargins &margin = ModuleListCardLayout::defaultMargin(),
                             QWidget *trailing = nullptr, QWidget *parent = nullptr);

    ModuleListCardLayout currentLayout() const;
    QWidget *titleColumn() const { return m_column; }
    QWidget *trailingView() const { return m_trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_moduleId;
    std::function<void()> m_onTap;
    QMargins m_margin;
    QWidget *m_column;
    QWidget *m_trailing;
    QWidget *m_border;
    bool m_pressed = false;
    bool m_hovered = false;
};

// Paints master-data list rows of a model/view list with the look of
// ModuleDataMasterListCard, one row per model row: the display text is the
// title, BelowTitleRole (QStringList) the lines under it, ModuleIdRole the module;
// a TitleMetaRole text, when there is one, stands at the end of the title row
// in the meta style, and the title gives way to it.
class ModuleDataMasterListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Optional: BelowTitleTrailingRole, a text in bold at the end of the
    // lines under the title (they give way to it); ChipsRole, a QVariantList
    // of QVariantMaps {"label", "icon", "color" (QColor)} drawn as small
    // chips in one row under those lines; BelowTitleLineTrailingRole, a
    // QVariantList with one entry per line under the title: none, or a
    // QVariantMap {"text", "strong" (bool), "color" (QColor, optional)} drawn
    // at the end of that line alone (strong: bold in the title's size);
    // LeadingIconRole, an icon name painted in the leading tile in place of
    // the module's; NoteRole, a warning under everything in the theme's error
    // colour, at most 2 lines. A line end or a chip may carry a "tooltip"
    // of its own, shown over that part alone. TrailingCheckRole, a
    // Qt::CheckState, draws a tick box in the chevron's place, dimmed when
    // TrailingCheckEnabledRole is false. NoTrailingRole true: a row that
    // opens nothing, with nothing in the chevron's place. TitleKeptEndRole,
    // the end of the title that is cut last (a number): the text before it
    // gives way first.
    enum Role {
        ModuleIdRole = Qt::UserRole + 1,
        BelowTitleRole,
        TitleMetaRole,
        BelowTitleTrailingRole,
        ChipsRole,
        BelowTitleLineTrailingRole,
        LeadingIconRole,
        NoteRole,
        TrailingCheckRole,
        TrailingCheckEnabledRole,
        NoTrailingRole,
        TitleKeptEndRole,
    };
    static constexpr int noteGap = 6;
    static constexpr int noteMaxLines = 2;
    static constexpr int chipHeight = 22;
    static constexpr int chipsGap = 6;
    // Between the title and its meta text.
    static constexpr int titleMetaGap = 12;

    explicit ModuleDataMasterListDelegate(QWidget *context, const QMargins &margin = ModuleListCardLayout::defaultMargin(),
                                          QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The "tooltip" of the line end or chip under `pos` in a row drawn in
    // `row`; empty elsewhere (the row's own tooltip then shows).
    QString partTooltipAt(const QRect &row, const QModelIndex &index, const QPoint &pos) const;
    // The chip (ChipsRole) painted under `pos` in a row drawn in `row`, by its
    // place in the list; none off the chips.
    std::optional<int> chipAt(const QRect &row, const QModelIndex &index, const QPointF &pos) const;
    // Whether `pos` falls on the trailing chevron or tick box of a row drawn in `row`.
    bool trailingAt(const QRect &row, const QModelIndex &index, const QPointF &pos) const;
    // What a row drawn in `row` shows: its title as painted, and where its
    // chips stand with their labels as painted.
    QString shownTitle(const QRect &row, const QModelIndex &index) const;
    QList<std::pair<QRectF, QString>> shownChips(const QRect &row, const QModelIndex &index) const;

private:
    // Where the parts of a row go: painting and tooltips read the same.
    struct LineEnd
    {
        QRectF rect; // empty: the line has no end text
        int lineWidth = 0;
    };
    struct Geometry
    {
        ModuleListCardLayout layout;
        int titleHeight = 0;
        double belowTop = 0;
        int belowLine = 0;
        int belowWidth = 0;
        QRectF belowTrailing;
        QList<LineEnd> lineEnds;
        QRectF chipsClip;
        QList<QRectF> chips;
        QStringList chipLabels;
        int titleWidth = 0;
        QString title;
        QRectF metaRect;
        QString meta;
    };
    Geometry geometry(const QRect &row, const QModelIndex &index) const;
    KorvanTextStyle lineEndStyle(const QVariantMap &end) const;
    KorvanTextStyle chipLabelStyle() const;
    int contentHeight(const QModelIndex &index) const;

    QPointer<QWidget> m_context;
    QMargins m_margin;
};

// A 40 × 40 round avatar for list rows; with an outline colour the inner
// avatar shrinks to leave a 1.25 px ring; with a tap action it is pressable.
class ModuleLeadingAvatar : public QWidget
{
    Q_OBJECT
public:
    ModuleLeadingAvatar(const QString &icon, std::function<void()> onTap = {},
                        std::optional<QColor> outlineColor = std::nullopt, const QString &tooltip = {},
                        QWidget *parent = nullptr);
    bool isTappable() const { return bool(m_onTap); }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_icon;
    std::function<void()> m_onTap;
    std::optional<QColor> m_outline;
    bool m_pressed = false;
};

// Builders for list rows.
class KorvanListViews
{
public:
    KorvanListViews() = delete;

    static ModuleListCard *moduleListCard(QWidget *parent, QWidget *child,
                                          const QMargins &margin = ModuleListCardLayout::defaultMargin());
    static ModuleDataMasterListCard *moduleDataMasterListCard(QWidget *parent, const QString &moduleId,
                                                              std::function<void()> onTap, QWidget *title,
                                                              const QList<QWidget *> &belowTitle = {},
                                                              const QMargins &margin = ModuleListCardLayout::defaultMargin(),
                                                              QWidget *trailing = nullptr);
    static QWidget *moduleListItemLeadingForModule(QWidget *parent, const QString &moduleId);
    static ModuleLeadingAvatar *moduleLeadingAvatar(QWidget *parent, const QString &icon, std::function<void()> onTap = {},
                                                    std::optional<QColor> outlineColor = std::nullopt,
                                                    const QString &tooltip = {});
    static ModuleLeadingAvatar *moduleLeadingAvatarForModule(QWidget *parent, const QString &moduleId);
    static QWidget *moduleTrailingChevron(QWidget *parent);
    // The cards of a record list model: its `cardColumn` painted by
    // ModuleDataMasterListDelegate, rows of one height, no frame, on the
    // page's background, with room at the bottom for a floating button.
    static QListView *moduleRecordCards(const QString &objectName, QAbstractItemModel *model, int cardColumn);
};
