#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ExpandableSearchToolbar;
class QLineEdit;
class QToolButton;

struct ModuleDataListSearchBarFields
{
    // The search text, owned by the screen.
    QLineEdit *controller = nullptr;
    // Every change of the text, and "" when the bar clears it.
    std::function<void(const QString &)> onChanged;
    // Given to the narrow toolbar: after Enter and after the search is closed.
    std::function<void()> onCommit;
    QString hintText;         // the narrow toolbar's short hint, such as "Buscar cliente…"
    QString expandedHintText; // the wide field's and the opened search's hint
};

// The search bar at the top of the master-data list screens: one inline field
// on windows at least 720 wide, the expandable search toolbar on narrower ones.
// The inline field mirrors the controller's text, so the screen reads only
// the controller.
class ModuleDataListSearchBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideBreakpoint = 720;

    explicit ModuleDataListSearchBar(ModuleDataListSearchBarFields fields, QWidget *parent = nullptr);

    QLineEdit *controller() const { return m_fields.controller; }
    bool isInline() const { return m_inlineRow->isVisibleTo(this); }
    QLineEdit *inlineField() const { return m_inline; }
    QToolButton *clearButton() const { return m_clear; }
    ExpandableSearchToolbar *toolbar() const { return m_toolbar; }

    void relayout();

private:
    void syncClearButton();

    ModuleDataListSearchBarFields m_fields;
    QWidget *m_inlineRow;
    QLineEdit *m_inline;
    QToolButton *m_clear;
    ExpandableSearchToolbar *m_toolbar;
};
