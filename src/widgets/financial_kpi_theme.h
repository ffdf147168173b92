#pragma once

#include "theme/korvan_text_style.h"
#include "widgets/financial_kpi_donut_painter.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class KorvanSurface;
class QMenu;

// Sizes of a metric card by its two flags.
struct FinancialKpiMetricSizes
{
    int icon = 0;
    double titleSize = 0;
    double valueSize = 0;
    double detailSize = 0;
    int gap = 0;     // below the icon and below the title
    QMargins padding; // inside the glass card
};

// The painted column of a metric card: icon, title, value and optional detail,
// centred both ways, each text centred and cut after two lines.
class FinancialKpiMetricContent : public QWidget
{
    Q_OBJECT
public:
    FinancialKpiMetricContent(bool compact, bool destacado, const QString &icon, const QColor &color,
                              const QString &title, const QString &value, const QString &detail,
                              QWidget *parent = nullptr);

    FinancialKpiMetricSizes sizes() const { return m_sizes; }
    QString titleText() const { return m_title; }
    QString valueText() const { return m_value; }
    // The detail as shown (trimmed); empty when there is no detail line.
    QString detailText() const { return m_detail; }
    bool hasDetail() const { return !m_detail.isEmpty(); }
    // New figures for the same card; it repaints only when they differ.
    void setValue(const QString &value);
    void setDetail(const QString &detail);

    KorvanTextStyle titleStyle() const;
    KorvanTextStyle valueStyle() const;
    KorvanTextStyle detailStyle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_destacado;
    FinancialKpiMetricSizes m_sizes;
    QString m_icon;
    QColor m_color;
    QString m_title;
    QString m_value;
    QString m_detail;
};

// What a donut filter card shows and whom it tells. The filter menu's entries
// are the actions `menuItemsBuilder` adds to the menu; an action's data() is
// its value, and actions without data are not choices.
struct FinancialKpiDonutFilterCardFields
{
    double width = 0;
    double height = 0;
    bool compact = false;
    QString title;
    QColor tint;
    bool filterActive = false;
    QList<FinancialKpiDonutSegment> segments;
    QString valueLabel;
    int sharePercent = 0;
    std::optional<QString> subtitulo;
    // The centred "Sin datos" instead of the donut column; the menu still opens.
    bool sinDatos = false;
    std::function<void(QMenu *menu, QWidget *context)> menuItemsBuilder;
    std::function<void(const QVariant &value)> onSelected;
};

// A glass card with a donut of how the listed rows split into categories; a tap
// opens the category menu and the chosen value goes to `onSelected`.
class FinancialKpiDonutFilterCard : public QWidget
{
    Q_OBJECT
public:
    explicit FinancialKpiDonutFilterCard(FinancialKpiDonutFilterCardFields fields, QWidget *parent = nullptr);

    const FinancialKpiDonutFilterCardFields &fields() const { return m_fields; }
    // Replaces the fields, as a screen does when its figures or filters change.
    void setFields(FinancialKpiDonutFilterCardFields fields);

    int donutSide() const { return m_fields.compact ? 46 : 54; }
    int verticalGap() const { return m_fields.compact ? 2 : 4; }
    // The slices drawn: the card's, or one grey slice when it has none.
    QList<FinancialKpiDonutSegment> displayedSegments() const;
    // The line under the value: the trimmed subtitle, or the share "% del total".
    QString secondaryLine() const;
    QColor filterIconColor() const;
    KorvanSurface *surface() const { return m_surface; }
    // The content's scale: 1, or less when the column does not fit the card.
    double contentScale() const;

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    QSize sizeHint() const override;

signals:
    // After the menu was built and opened.
    void menuOpened(QMenu *menu);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleMenu();
    void openMenu();
    void rebuildSurface();

    FinancialKpiDonutFilterCardFields m_fields;
    KorvanSurface *m_surface = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_ink = nullptr;
    bool m_hovered = false;
    bool m_pressed = false;
};

// A horizontally scrolling strip of KPI cards without scroll bars: dragging
// scrolls with overshoot, and a vertical mouse wheel scrolls it sideways.
class FinancialKpiRow : public QScrollArea
{
    Q_OBJECT
public:
    // `spacing` is the gap between two cards (the KPI strips' cards carry their own).
    explicit FinancialKpiRow(const QList<QWidget *> &cards, QWidget *parent = nullptr, int spacing = 0);

    // The least width of the centred strip: the offered width when above 0,
    // otherwise the window width less the toolbar insets, within 200 … window width.
    static int minimumStripWidth(const QWidget *context, int offeredWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The fades over the edges behind which more cards lie (shown only then).
    QWidget *startFade() const { return m_startFade; }
    QWidget *endFade() const { return m_endFade; }
    static constexpr int fadeWidth = 32;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFades();

    QWidget *m_strip;
    QWidget *m_startFade = nullptr;
    QWidget *m_endFade = nullptr;
};

// The round button that clears the KPI filters.
class FinancialKpiClearFiltersButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int diameter = 32;
    // Room around the circle for its painted shadow.
    static constexpr int shadowMargin = 3;

    explicit FinancialKpiClearFiltersButton(QWidget *parent = nullptr);

    // The circle inside the widget.
    QRect circleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

// A KPI row with the clear-filters button over its top end corner while active.
// The button stands partly outside the row, so it is a child of the row's
// parent and follows the row's geometry.
class FinancialKpiRowWithClearOverlay : public QWidget
{
    Q_OBJECT
public:
    FinancialKpiRowWithClearOverlay(QWidget *row, std::function<void()> onClear, bool active, int endInset,
                                    QWidget *parent = nullptr);
    ~FinancialKpiRowWithClearOverlay() override;

    QWidget *row() const { return m_row; }
    int endInset() const { return m_endInset; }
    void setEndInset(int inset);
    bool isActive() const { return m_button != nullptr; }
    // Puts up or takes away the clear button, as the filters come and go.
    void setActive(bool active);
    // Null while the overlay is not active.
    FinancialKpiClearFiltersButton *clearButton() const { return m_button; }
    // The circle's rectangle in the coordinates of this widget.
    QRect clearButtonCircle() const;

protected:
    bool event(QEvent *event) override;

private:
    void follow();

    QWidget *m_row;
    std::function<void()> m_onClear;
    QPointer<FinancialKpiClearFiltersButton> m_button;
    int m_endInset;
};

// The card sizes of KPI strips for a window width: cards 200 wide from 1600
// down to 168 from 720, 130 from 420, then the width less 44 within
// 108..124; 136, 120 or 116 high; compact (gaps of 6, else 8) below 720.
struct FinancialKpiCardSizes
{
    bool compact = false;
    int cardWidth = 0;
    int cardHeight = 0;
    int gap = 8;
    friend bool operator==(const FinancialKpiCardSizes &, const FinancialKpiCardSizes &) = default;
};

// Builders of the KPI strip of list screens. Views are created as children of
// `parent`, which is also the context whose theme they are drawn in.
class FinancialKpiTheme
{
public:
    FinancialKpiTheme() = delete;

    static FinancialKpiMetricSizes glassMetricSizes(bool compact, bool destacado);
    // A metric card of exactly `width` × `height`.
    static KorvanSurface *glassMetric(QWidget *parent, bool compact, const QString &icon, const QColor &color,
                                      const QString &title, const QString &value, double width, double height,
                                      bool destacado = false, const QString &detail = {});

    static FinancialKpiDonutFilterCard *donutFilterCard(QWidget *parent, FinancialKpiDonutFilterCardFields fields);
    // The same card for a screen whose filter values are of type T.
    template<typename T>
    static FinancialKpiDonutFilterCard *donutFilterCard(QWidget *parent, FinancialKpiDonutFilterCardFields fields,
                                                        std::function<void(const T &)> onSelected)
    {
        fields.onSelected = [onSelected = std::move(onSelected)](const QVariant &value) {
            if (onSelected)
                onSelected(value.value<T>());
        };
        return donutFilterCard(parent, std::move(fields));
    }

    // The row scrolls with its own horizontal scroll bar, apart from the screen's scroller.
    static FinancialKpiRow *rowHScroll(const QList<QWidget *> &cards, QWidget *parent = nullptr, int spacing = 0);

    static FinancialKpiRowWithClearOverlay *kpiRowWithClearOverlay(QWidget *parent, QWidget *row,
                                                                   std::function<void()> onClear, bool active,
                                                                   int endInset = 0);
    static FinancialKpiClearFiltersButton *clearFiltersFloatingBtn(QWidget *parent, std::function<void()> onClear);

    static int cardHeight(double width);
    // Every KPI strip takes its card sizes from here.
    static FinancialKpiCardSizes cardSizes(int windowWidth);
};
