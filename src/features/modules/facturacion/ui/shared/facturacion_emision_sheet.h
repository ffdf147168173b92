#pragma once

#include "widgets/sheet_flow.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CircularProgressIndicator;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class SheetStepFooter;

inline constexpr int kFacturacionStepIndicatorMs = 300;

// Fractions of the window's height. The sheet stands at `initial` on every
// width; the other two are kept for a sheet that can be resized.
struct FacturacionEmisionSheetHeights
{
    double initial = 0.92;
    double maximum = 0.95;
    double minimum = 0.5;
};

// The frame of every issuing sheet, inside the sheet flow: title and header
// lines, a thin loading bar, the scrolling body, the bottom bar and, while a
// document is being sent, an overlay over all of it that takes every input.
// Its busy mark is the flow's saving mark: a busy sheet is not dismissed by
// Escape, a drag, the barrier or the window's close.
class FacturacionEmisionSheetShell : public QWidget
{
    Q_OBJECT
public:
    using Heights = FacturacionEmisionSheetHeights;
    static SheetFlowOptions flowOptions(const Heights &heights = {});

    explicit FacturacionEmisionSheetShell(const QString &title, QWidget *parent = nullptr);

    // The shell owns what it is given.
    void setBody(QWidget *body);
    void setBottomBar(QWidget *bar);
    void addHeaderExtra(QWidget *extra);
    // A view at the end of the title's row (a close button, say); owned.
    void setTitleTrailing(QWidget *trailing);

    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    // An empty text shows "Procesando…".
    void setBusy(bool busy, const QString &text = QString());
    bool busy() const { return m_busy; }
    // Keeps the sheet from being dismissed without covering it: work that
    // shows its own progress (an upload in its tile) while the rest stays usable.
    void setDismissHeld(bool held);
    bool dismissHeld() const { return m_held; }

    QLabel *titleView() const { return m_title; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QProgressBar *loadingBar() const { return m_loadingBar; }
    QWidget *overlay() const { return m_overlay; }
    QLabel *busyTextView() const { return m_busyText; }

signals:
    void busyChanged(bool busy);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QLabel *m_title;
    QVBoxLayout *m_headerBlock;
    QProgressBar *m_loadingBar;
    QScrollArea *m_scroll;
    QVBoxLayout *m_bottom;
    QWidget *m_overlay;
    QLabel *m_busyText;
    bool m_loading = false;
    bool m_busy = false;
    bool m_held = false;
};

// Opens an issuing sheet: a bottom sheet on every width, not dismissed while
// the shell `makeContent` returns is busy.
template <typename Result, typename MakeContent>
ModuleSheet<Result> *openFacturacionEmisionSheet(QWidget *context, MakeContent &&makeContent,
                                                 std::function<void(std::optional<Result>)> done,
                                                 const FacturacionEmisionSheetShell::Heights &heights = {})
{
    return openSheet<Result, &FacturacionEmisionSheetShell::busyChanged>(
        context, FacturacionEmisionSheetShell::flowOptions(heights), std::forward<MakeContent>(makeContent),
        std::move(done));
}

// One short bar per step, the current one three times as wide and in the
// primary colour; nothing at all for a single step.
class FacturacionEmisionWizardStepIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit FacturacionEmisionWizardStepIndicator(QWidget *parent = nullptr, int durationMs = kFacturacionStepIndicatorMs);
    void setStep(int current, int count);
    int current() const { return m_current; }
    int count() const { return m_count; }
    // The bars' widths as painted now.
    QList<double> barWidths() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_current = 0;
    int m_count = 0;
    std::vector<double> m_weights;
    std::vector<double> m_from;
    double m_progress = 1;
    QVariantAnimation *m_animation;
};

// A step's title, title-small and extra bold.
class FacturacionEmisionWizardStepHeader : public QLabel
{
    Q_OBJECT
public:
    explicit FacturacionEmisionWizardStepHeader(const QString &title, QWidget *parent = nullptr);
};

// The wizard footer on the flow's stepped footer: "Cancelar" on the first
// step and "Atrás" after it (both the owner's back action), "Siguiente"
// (its next action) and, on the last step, the final action view as it is.
// The owner keeps the step; busy closes both buttons.
class FacturacionEmisionWizardBottomNav : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        int current = 0;
        bool busy = false;
        bool showStepIndicator = true;
    };

    // The nav owns `finalAction`.
    FacturacionEmisionWizardBottomNav(int stepCount, QWidget *finalAction, std::function<void()> back,
                                      std::function<void()> next, QWidget *parent = nullptr,
                                      int indicatorDurationMs = kFacturacionStepIndicatorMs);
    void setInputs(const Inputs &inputs);

    SheetStepFooter *footer() const { return m_footer; }
    FacturacionEmisionWizardStepIndicator *indicator() const { return m_indicator; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_stepCount;
    std::function<void()> m_back;
    std::function<void()> m_next;
    FacturacionEmisionWizardStepIndicator *m_indicator;
    SheetStepFooter *m_footer;
};
