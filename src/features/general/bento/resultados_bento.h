#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QVBoxLayout;

class Decimal;

struct KorvanTextStyle;

// An amount of the results cards: formatAppCurrency in "PEN".
QString resultadosBentoMoney(const QWidget *context, Decimal amount);
// A plain-text label of the cards whose style follows the theme.
QLabel *resultadosBentoLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style,
                             QWidget *parent, bool wrap = true);

// The results card kit: section cards, KPI tiles, accordions, detail rows and
// an empty state, shared by the dashboards of several modules. Views only:
// they hold no data of a module and link no module library.

struct ResultadosBentoSectionCardOptions
{
    // A collapsible card opens and closes its body from its header.
    bool collapsible = false;
    bool initiallyExpanded = true;
    // Shown at the end of the header (the card takes it).
    QWidget *trailing = nullptr;
};

// A card with an icon in a small tinted circle and a title above a body.
class ResultadosBentoSectionCard : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoSectionCard(const QString &icon, const QString &title, QWidget *body, QWidget *parent = nullptr);
    ResultadosBentoSectionCard(const QString &icon, const QString &title, QWidget *body,
                               ResultadosBentoSectionCardOptions options, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QWidget *body() const { return m_body; }
    QWidget *trailing() const { return m_options.trailing; }
    bool expanded() const { return m_expanded; }
    // Opens or closes the body; only a collapsible card does.
    void toggle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QWidget *m_body;
    ResultadosBentoSectionCardOptions m_options;
    bool m_expanded = true;
    int m_headerHeight = 0;
};

// One KPI: its label, value text, icon, colour and an optional tap.
struct ResultadosBentoKpiTile
{
    QString label;
    QString value;
    QString icon;
    QColor color;
    std::function<void()> onTap;
};

// A card of the grid; tappable only with an action. Pressed, with or
// without an action, it shrinks to 0.97 (120 ms) until released.
class ResultadosBentoKpiCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kPressedScale = 0.97;

    explicit ResultadosBentoKpiCard(ResultadosBentoKpiTile tile, QWidget *parent = nullptr);

    const ResultadosBentoKpiTile &tile() const { return m_tile; }
    bool tappable() const { return bool(m_tile.onTap); }
    void tap();
    bool pressed() const { return m_pressed; }
    double scale() const { return m_scale; }
    // Smaller text and more label lines, as the narrow grid lays it.
    bool compact() const { return m_compact; }
    void setCompact(bool compact);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setPressed(bool pressed);

    ResultadosBentoKpiTile m_tile;
    bool m_pressed = false;
    bool m_compact = false;
    double m_scale = 1.0;
    class QVariantAnimation *m_scaleAnimation = nullptr;
};

// Below 900 px of its own width a two-column grid (cells 1.68 as wide as
// high, 8 px gaps); from 900 px one row of equal tiles 132 px high, 12 px apart.
class ResultadosBentoKpiGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;

    explicit ResultadosBentoKpiGrid(const QList<ResultadosBentoKpiTile> &tiles, QWidget *parent = nullptr);

    QList<ResultadosBentoKpiCard *> tiles() const { return m_tiles; }
    bool wide() const { return m_wide; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);

    QList<ResultadosBentoKpiCard *> m_tiles;
    bool m_wide = false;
};

// One section of an accordion: icon, title, subtitle, amount text, body and accent.
struct ResultadosBentoAccordionSection
{
    QString icon;
    QString title;
    QString subtitle;
    QString amountText;
    // Made when the section opens (and again when the panel is made anew).
    std::function<QWidget *()> body;
    QColor accent;
};

// One tile per section, 10 px apart, collapsed unless named in `open`; a tap
// toggles one and opening it calls `onSectionOpened` with its index. A closing line
// carries the total label, the total text and the caption. Without sections
// it draws nothing.
class ResultadosBentoAccordionPanel : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoAccordionPanel(QList<ResultadosBentoAccordionSection> sections, const QString &totalText,
                                  const QString &totalLabel, const QString &caption,
                                  std::function<void(int)> onSectionOpened, QSet<int> open = {}, QWidget *parent = nullptr);

    int count() const { return int(m_sections.size()); }
    bool isOpen(int index) const { return m_open.contains(index); }
    const QSet<int> &openSections() const { return m_open; }
    void toggle(int index);
    // The header of a section, for taps.
    QWidget *header(int index) const { return m_headers.value(index); }
    QWidget *bodyOf(int index) const { return m_bodies.value(index); }

signals:
    void openChanged(const QSet<int> &open);

private:
    void showBody(int index, bool open);

    QList<ResultadosBentoAccordionSection> m_sections;
    std::function<void(int)> m_onSectionOpened;
    QSet<int> m_open;
    QList<QWidget *> m_headers;
    QList<QWidget *> m_bodies;
    QList<QVBoxLayout *> m_bodyHosts;
    QList<QLabel *> m_chevrons;
};

// The profitability hero's metric: an accent strip on top, a badge with the
// icon and the label, the value and a caption in the accent.
class HeroMetricCard : public QWidget
{
    Q_OBJECT
public:
    HeroMetricCard(const QString &label, const QString &value, const QString &caption, const QColor &color,
                   const QString &icon, bool compact = false, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_value;
    QString m_caption;
    QColor m_color;
    QString m_icon;
    bool m_compact;
};

// A label and value line; the value in its own colour (the text's when invalid).
class ResultadosBentoDetailRow : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoDetailRow(const QString &label, const QString &value, const QColor &valueColor = {},
                             QWidget *parent = nullptr);

    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_value;
};

// A centred empty-state block: icon, title and message.
class ResultadosBentoEmptyState : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoEmptyState(const QString &title, const QString &message, const QString &icon,
                              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }

private:
    QString m_title;
    QString m_message;
};
