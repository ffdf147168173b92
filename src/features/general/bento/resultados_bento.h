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

// An amount of the results cards: formatAppCurrency in "PEN".
QString resultadosBentoMoney(const QWidget *context, Decimal amount);

// The results card kit: section cards, KPI tiles, accordions, detail rows and
// an empty state, shared by the dashboards of several modules. Views only:
// they hold no data of a module and link no module library.

// A card with an icon in a small tinted circle and a title above a body.
class ResultadosBentoSectionCard : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoSectionCard(const QString &icon, const QString &title, QWidget *body, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QWidget *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QWidget *m_body;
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

// A tile of the grid; tappable only with an action.
class ResultadosBentoKpiTileView : public QWidget
{
    Q_OBJECT
public:
    explicit ResultadosBentoKpiTileView(ResultadosBentoKpiTile tile, QWidget *parent = nullptr);

    const ResultadosBentoKpiTile &tile() const { return m_tile; }
    bool tappable() const { return bool(m_tile.onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ResultadosBentoKpiTile m_tile;
};

// Below 900 px of its own width a two-column grid (cells 1.68 as wide as
// high, 8 px gaps); from 900 px one row of equal tiles 132 px high, 12 px apart.
class ResultadosBentoKpiGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;

    explicit ResultadosBentoKpiGrid(const QList<ResultadosBentoKpiTile> &tiles, QWidget *parent = nullptr);

    QList<ResultadosBentoKpiTileView *> tiles() const { return m_tiles; }
    bool wide() const { return m_wide; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);

    QList<ResultadosBentoKpiTileView *> m_tiles;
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
// toggles one and opening it calls `onExpand` with its index. A closing line
// carries the total label, the total text and the caption. Without sections
// it draws nothing.
class ResultadosBentoAccordionPanel : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoAccordionPanel(QList<ResultadosBentoAccordionSection> sections, const QString &totalText,
                                  const QString &totalLabel, const QString &caption,
                                  std::function<void(int)> onExpand, QSet<int> open = {}, QWidget *parent = nullptr);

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
    std::function<void(int)> m_onExpand;
    QSet<int> m_open;
    QList<QWidget *> m_headers;
    QList<QWidget *> m_bodies;
    QList<QVBoxLayout *> m_bodyHosts;
    QList<QLabel *> m_chevrons;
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
