#pragma once

#include "features/modules/economicos/models/economico.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPainter;

// A small label under a card's title: its text alone, 11 px semi-bold, in its tone's colour.
struct EconomicoCardChip
{
    enum class Tone { gasto, ingreso, neutral };
    QString text;
    Tone tone = Tone::neutral;

    bool operator==(const EconomicoCardChip &) const = default;
};

// What one catalogue card shows: the title (at most two lines), the labels in
// a wrapping row and an optional line under them.
struct EconomicoCardContent
{
    QString title;
    QList<EconomicoCardChip> chips;
    QString secondLine;

    // A concept's card: Gasto or Ingreso, Eventual or Recurrente, Admin or
    // Operación, and its path when it differs from its name.
    static EconomicoCardContent of(const Economico &economico);
};

// The painting shared by the list's delegate and the tree's cards.
namespace EconomicoCardPaint {
int rowHeight(const QWidget *context, const EconomicoCardContent &content, int rowWidth, const QMargins &margin);
// `chevronTurn`: 0 points to the end side, 1 a quarter turn (down, open);
// `chevronOpenTint` colours it with the accent rather than on-surface-variant.
void paint(QPainter *painter, const QWidget *context, const QRect &row, const QMargins &margin,
           const EconomicoCardContent &content, bool hovered, bool pressed, qreal chevronTurn = 0,
           bool chevronOpenTint = false);
QColor chipColor(const QWidget *context, EconomicoCardChip::Tone tone);
} // namespace EconomicoCardPaint

// One card as a widget (tree headers and leaves). A tap runs the action.
class EconomicoCard : public QWidget
{
    Q_OBJECT
public:
    EconomicoCard(EconomicoCardContent content, std::function<void()> onTap, const QMargins &margin,
                  QWidget *parent = nullptr);

    const EconomicoCardContent &content() const { return m_content; }
    QMargins cardMargin() const { return m_margin; }
    // A header's chevron: open turns it down, animated over 220 ms when `animate`.
    void setOpen(bool open, bool animate);
    bool isOpen() const { return m_open; }
    qreal chevronTurn() const { return m_turn; }
    void tap();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    EconomicoCardContent m_content;
    std::function<void()> m_onTap;
    QMargins m_margin;
    bool m_open = false;
    qreal m_turn = 0;
    QVariantAnimation m_turning;
    bool m_pressed = false;
    bool m_hovered = false;
};

// Paints the list's concept cards; `economicoOf` gives the concept of a row.
class EconomicoListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using EconomicoOf = std::function<const Economico *(const QModelIndex &)>;

    EconomicoListDelegate(QWidget *context, EconomicoOf economicoOf, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    EconomicoCardContent contentOf(const QModelIndex &index) const;

    QPointer<QWidget> m_context;
    EconomicoOf m_economicoOf;
};
