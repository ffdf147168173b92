#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QFrame;
class QScrollArea;
class QVBoxLayout;

struct ModuleSheetOptions
{
    bool enableDrag = true;
    bool expandSheetToMaxHeight = false;
    std::optional<double> heightFactor;
    int minHeight = 360;
    // A bottom sheet on every window width (no side sheet on wide windows).
    bool alwaysBottomSheet = false;
    // The bottom sheet takes its full factor of the height, whatever its content asks.
    bool fixedHeight = false;
    // Both set: a bottom sheet that a drag resizes between these fractions of
    // the safe height (no snapping) and that closes when dragged down to the
    // smaller one, instead of following the drag and closing past a quarter.
    std::optional<double> dragMinFactor;
    std::optional<double> dragMaxFactor;
};

// The height a bottom sheet takes in a window: `height` is the sheet's, `available`
// what its content may fill once the on-screen keyboard has taken its share.
struct ModuleSheetHeight
{
    int height = 0;
    int available = 0;
};

// `safeHeight` is the window's safe layout height. In a window too short for the
// clamping ranges the sheet takes the whole safe height.
ModuleSheetHeight moduleSheetHeight(double safeHeight, bool phoneLayout, int topInset, int keyboardInset,
                                    const ModuleSheetOptions &options = {});

// Width of the side sheet shown on wide windows.
inline constexpr int moduleSideSheetWidth = 420;

// The drag handle bar above a sheet's body.
QFrame *moduleMasterSheetDragHandle(QWidget *parent = nullptr);

// A column of the drag handle above a vertically scrolling body with insets 24.
QWidget *moduleMasterSheetScrollableFrame(QWidget *body, QWidget *parent = nullptr);

// The most the scrolling body may take: S − 24 clamped to 120 … S, where S is the
// safe layout height of the frame's limit (`frameMaxHeight` when finite and above 0,
// else the window's height).
int moduleSheetBodyMaxHeight(const QWidget *context, int frameMaxHeight, int windowHeight);

// Share of a bottom sheet's height it must be dragged down to close.
inline constexpr double moduleSheetDragCloseFraction = 0.25;

// A modal sheet over the window of its parent: a bottom sheet in the phone layout,
// a side sheet at the window's trailing edge otherwise. Escape dismisses it.
class ModuleSheetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ModuleSheetDialog(QWidget *parent, ModuleSheetOptions options = {});

    // The sheet takes ownership of its content.
    void setContent(QWidget *content);

    bool isSideSheet() const { return m_sideSheet; }
    QFrame *surface() const { return m_surface; }
    // Top safe-area and keyboard insets; both 0 on the desktop.
    void setInsets(int topInset, int keyboardInset);
    // Places and sizes the sheet for the window it covers now.
    void relayout();
    // The bottom sheet's share of the window height, changed while it is open
    // (a sheet that fits its content); the sheet is placed again at once.
    void setHeightFactor(double factor);
    std::optional<double> heightFactor() const { return m_options.heightFactor; }

    // While not dismissible (a save is running), Escape, a drag, the barrier
    // and the window's close leave the sheet open; accept() still closes it.
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool dismissible() const { return m_dismissible; }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    // A bottom sheet follows a downward drag and closes past a quarter of its height.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ModuleSheetOptions m_options;
    bool resizesByDrag() const;
    double safeHeight() const;

    std::optional<QPoint> m_dragStart;
    QPoint m_restingPos;
    int m_restingHeight = 0;
    // The fraction a drag left a resizable sheet at.
    std::optional<double> m_dragFactor;
    QFrame *m_surface;
    QWidget *m_content = nullptr;
    bool m_sideSheet = false;
    int m_topInset = 0;
    int m_keyboardInset = 0;
    bool m_dismissible = true;
};

// A sheet that closes with a value of type T. The save action returns the value,
// or none when saving failed: the sheet then stays open with what the user typed.
template <typename T>
class ModuleSheet : public ModuleSheetDialog
{
public:
    using SaveAction = std::function<std::optional<T>()>;

    explicit ModuleSheet(QWidget *parent, ModuleSheetOptions options = {})
        : ModuleSheetDialog(parent, options)
    {
    }

    void setSaveAction(SaveAction save) { m_save = std::move(save); }

    void save()
    {
        if (!m_save)
            return;
        std::optional<T> value = m_save();
        if (!value)
            return;
        *m_result = std::move(value);
        accept();
    }

    // Closes with a value found without the save action (an asynchronous save).
    void closeWith(T value)
    {
        *m_result = std::move(value);
        accept();
    }

    // Closes with the value, or as dismissed without one.
    void finish(std::optional<T> value)
    {
        if (value)
            closeWith(std::move(*value));
        else
            reject();
    }

    void reject() override
    {
        if (!dismissible())
            return;
        m_result->reset();
        ModuleSheetDialog::reject();
    }

    const std::optional<T> &result() const { return *m_result; }
    // The result, readable after the sheet has gone: QDialog's destructor still
    // emits finished() once this class's part is destroyed.
    std::shared_ptr<const std::optional<T>> sharedResult() const { return m_result; }

private:
    SaveAction m_save;
    std::shared_ptr<std::optional<T>> m_result = std::make_shared<std::optional<T>>();
};

// Opens the sheet modally and returns its value, none when dismissed. The
// builder gives the sheet its save action and returns its content.
template <typename T>
std::optional<T> showModuleMasterBottomSheet(QWidget *context, const std::function<QWidget *(ModuleSheet<T> &)> &builder,
                                             ModuleSheetOptions options = {})
{
    ModuleSheet<T> sheet(context, options);
    sheet.setContent(builder(sheet));
    sheet.exec();
    return sheet.result();
}
