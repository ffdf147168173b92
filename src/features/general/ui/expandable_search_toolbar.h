#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QSpacerItem;
class ElidedTextLabel;

struct ExpandableSearchToolbarSettings
{
    // The search text, owned by the screen; the toolbar shows this one editor
    // in whichever layout is in force. When none is given the toolbar makes its own.
    QLineEdit *controller = nullptr;
    // After Enter in the field and after the search is closed.
    std::function<void()> onSearchSubmit;
    // On every change the user makes, and with "" when the search is closed.
    std::function<void(const QString &)> onChanged;
    QString hintText;
    // Hint of the opened search on narrow windows; `hintText` when none.
    std::optional<QString> expandedHintText;
    // Shown after the field.
    QList<QWidget *> actions;
    // Windows narrower than this use the narrow layout.
    double compactBreakpoint = 720;
    // Height of the field and gap before the actions on wide windows.
    double barHeight = 48;
    double actionsGap = 10;
    QMargins padding;
    // The whole row as a rounded, outlined, filled box.
    bool framed = true;
    // Wide windows: the actions are hidden while the field has the focus.
    bool hideActionsWhileFocused = false;
};

// The search row of list screens: a one-line search field followed by the
// screen's own actions. On narrow windows a compact field opens, on a tap, a
// search over the whole row with a longer hint and a "Cerrar" button that
// clears the search and folds the row back. It filters nothing itself.
class ExpandableSearchToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit ExpandableSearchToolbar(ExpandableSearchToolbarSettings settings, QWidget *parent = nullptr);

    const ExpandableSearchToolbarSettings &settings() const { return m_settings; }
    QLineEdit *controller() const { return m_field; }
    QString expandedHint() const;

    bool isCompactLayout() const { return m_compact; }
    bool isSearchOpened() const { return m_opened; }
    bool fieldHasFocus() const { return m_focused; }

    // The narrow layout's first cell and, while the search is opened, its preview line.
    QWidget *compactCell() const { return m_cell; }
    QWidget *preview() const { return m_preview; }
    QString previewText() const;
    bool previewShowsHint() const;
    // The layer with the opened field, over the whole row.
    QWidget *expandedLayer() const { return m_layer; }
    QAbstractButton *closeButton() const { return m_close; }

    // Chooses the layout for the window width as it is now.
    void relayout();
    // A screen whose list changes under the same toolbar (tabs) says what is searched.
    void setHints(const QString &hintText, const std::optional<QString> &expandedHintText);

    // The wide row stands only on windows at least the breakpoint wide, so
    // its sum is no floor for the window: the narrow row's least width is.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleExpandSearch();
    void closeExpanded();
    void onFocusTick();
    void placeLayer();
    void decorateField();
    void styleField();

    ExpandableSearchToolbarSettings m_settings;
    QLineEdit *m_field;
    QWidget *m_frame;
    QHBoxLayout *m_rowLayout;
    QWidget *m_cell;
    QHBoxLayout *m_cellLayout;
    QSpacerItem *m_gap;
    QWidget *m_preview;
    ElidedTextLabel *m_previewText;
    QWidget *m_layer;
    QHBoxLayout *m_layerLayout;
    QAbstractButton *m_close;
    QWidget *m_leadingIcon = nullptr; // framed look only
    bool m_compact = false;
    bool m_opened = false;
    bool m_focused = false;
    bool m_layerShown = false;
};
