#pragma once

#include "features/modules/economicos/models/economico.h"
#include "features/modules/economicos/ui/economico_clasificacion.h"

#include <QList>
#include <QMargins>
#include <QSet>
#include <QWidget>

#include <functional>

class EconomicoCard;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The tree's insets by window width (the window's, not the tree's).
class EconomicoTreeLayout
{
public:
    EconomicoTreeLayout() = delete;

    // 8 below 480 px, 10 below 720 px, else 12.
    static int stepPerLevel(const QWidget *context);
    static int stepPerLevelForWidth(int windowWidth);
    // depth × step + 16 for a depth above 0, else 0.
    static int indentDepth(const QWidget *context, int depth);
    static int indentDepthForWidth(int windowWidth, int depth);
};

// A card inset by its depth; depths below 1 have no inset.
class EconomicoTreeIndentRow : public QWidget
{
    Q_OBJECT
public:
    EconomicoTreeIndentRow(int depth, QWidget *child, QWidget *parent = nullptr);

    int depth() const { return m_depth; }
    QWidget *child() const { return m_child; }
    int inset() const;

protected:
    bool event(QEvent *event) override;

private:
    void applyInset();

    int m_depth;
    QWidget *m_child;
};

// The concepts as the six-level classification tree. It keeps no state of its
// own: the caller holds the open keys, hands them in with the items and gets
// the whole new set back after a tap; only the rows of open nodes are built.
class EconomicoTreeView : public QWidget
{
    Q_OBJECT
public:
    using LeafBuilder = std::function<QWidget *(const Economico &, std::function<void()> onTap, const QMargins &)>;

    struct Callbacks
    {
        std::function<void(const QSet<QString> &)> onExpandedKeysChanged;
        std::function<void(const Economico &)> onOpenEconomico;
        LeafBuilder leafBuilder;
    };

    explicit EconomicoTreeView(Callbacks callbacks, QWidget *parent = nullptr);

    // Rebuilds the rows for these concepts and open keys.
    void setItems(const QList<Economico> &items, const QSet<QString> &expandedKeys);

    const QList<EconomicoTreeRow> &rows() const { return m_rows; }
    // The widget of each row, in order (an indent row, or the área card itself).
    const QList<QWidget *> &rowWidgets() const { return m_rowWidgets; }
    // The header card of a node, or none when it is not built.
    EconomicoCard *headerFor(const QString &key) const;
    QScrollArea *scrollArea() const { return m_scroll; }

    static inline const QMargins areaMargin{16, 4, 16, 4};
    static inline const QMargins nodeMargin{0, 4, 16, 4};

private:
    void toggle(const QString &key);
    void rebuild();

    Callbacks m_callbacks;
    QList<Economico> m_items;
    QSet<QString> m_expanded;
    QList<EconomicoTreeRow> m_rows;
    QList<QWidget *> m_rowWidgets;
    QString m_lastToggled;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QLabel *m_emptyText;
};
