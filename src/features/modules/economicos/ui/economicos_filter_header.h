#pragma once

#include "features/modules/economicos/controllers/economicos_controller.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class ExpandableSearchToolbar;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The catalogue's search and six cascading filters. It holds no filter of its
// own: every choice goes to the controller, and the drop-downs are made anew
// whenever the value the controller holds for them (or their options)
// changes. Compact below a window width of 760 px, wide from there on.
class EconomicosFilterHeader : public QWidget
{
    Q_OBJECT
public:
    enum Level { ambito, transaccion, frecuencia, grupo, generica, especifica };

    static constexpr int wideFrom = 760;
    static inline const QString todosSentinel = QStringLiteral("__economicos_filter_todos__");
    static inline const QString searchHint = QStringLiteral("Buscar por transacción, grupo, genérica, específica…");

    explicit EconomicosFilterHeader(EconomicosController &controller, QWidget *parent = nullptr);

    // The search text, shared by both layouts.
    QString searchText() const;
    bool isCompact() const { return m_compact; }
    bool searchExpanded() const { return m_searchExpanded; }
    // Any search text (non-blank) or filter is set.
    bool hasAnyFilterActive(const QString &searchText) const;

    QComboBox *dropdown(Level level) const;
    // The control around a drop-down (sized, dimmed when it has no options).
    QWidget *dropdownShell(Level level) const;
    // The floating name shown over a drop-down that holds a value.
    bool showsFloatingName(Level level) const;
    QToolButton *clearAllButton() const { return m_clearAll; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *searchCloseButton() const { return m_searchClose; }
    QLineEdit *compactSearchField() const { return m_compactSearch; }
    QWidget *compactSearchPanel() const { return m_searchPanel; }
    ExpandableSearchToolbar *wideToolbar() const { return m_toolbar; }
    QLineEdit *wideSearchField() const;

    void clearAll();
    void setSearchExpanded(bool expanded);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Slot
    {
        QPointer<QWidget> shell;
        QString signature;
    };

    void syncSearch(const QString &text, QLineEdit *from);
    void sync();
    void relayout();
    void placeOverlays();
    QWidget *makeDropdown(Level level, bool compact, int height);
    QString signatureOf(Level level) const;
    QWidget *hostFor(Level level) const;

    EconomicosController &m_controller;
    bool m_compact = false;
    bool m_searchExpanded = false;
    bool m_laidOut = false;
    int m_controlHeight = 0;
    QFrame *m_box;
    QVBoxLayout *m_boxLayout;
    // Row 1, compact: the search button and three hosts; wide: the toolbar whose actions are three hosts.
    QWidget *m_compactRow;
    QHBoxLayout *m_compactRowLayout;
    QToolButton *m_searchButton;
    std::array<QWidget *, 3> m_compactHosts{};
    QWidget *m_wideRow;
    ExpandableSearchToolbar *m_toolbar;
    std::array<QWidget *, 3> m_wideHosts{};
    QWidget *m_secondRow;
    QHBoxLayout *m_secondRowLayout;
    std::array<QWidget *, 3> m_secondHosts{};
    QWidget *m_searchPanel;
    QLineEdit *m_compactSearch;
    QToolButton *m_searchClose;
    QToolButton *m_clearAll;
    std::array<Slot, 6> m_slots;
};
