/*
 * Provides the frame of an issuing sheet and the parts of its step by step footer. The shell
 * stacks title, loading bar, scrolling body and bottom bar in a layout, and keeps an overlay
 * outside that layout to cover them while busy. Busy and held are separate flags that feed one
 * busyChanged signal, which the sheet flow listens to. The bottom nav holds no current step of its
 * own: its buttons call the owner, and the owner answers with setInputs, which passes the step to
 * the animated indicator and the footer.
 */
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_step_footer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Takes every press and key while the sheet is busy; Escape goes on to the
// sheet, which refuses it.
class FacturacionProcesandoOverlay : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The surface colour at 78 percent opacity leaves the sheet faintly visible behind the
    // spinner.
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        QPainter p(this);
        p.fillRect(rect(), korvan_color::withAlpha(theme.scheme.surface, 0.78));
    }
    // An accepted event stops here; an ignored one would be passed on to the parent widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            event->ignore();
        else
            event->accept();
    }
};

} // namespace

// Only the initial height is used; the maximum and minimum have no effect on the flow.
SheetFlowOptions FacturacionEmisionSheetShell::flowOptions(const Heights &heights)
{
    SheetFlowOptions flow;
    flow.frame = SheetFrame::fill;
    flow.sheet.alwaysBottomSheet = true;
    flow.sheet.fixedHeight = true;
    flow.sheet.heightFactor = heights.initial;
    return flow;
}

FacturacionEmisionSheetShell::FacturacionEmisionSheetShell(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_headerBlock(new QVBoxLayout)
    , m_loadingBar(new QProgressBar(this))
    , m_scroll(new QScrollArea(this))
    , m_bottom(new QVBoxLayout)
    , m_overlay(new FacturacionProcesandoOverlay(this))
    , m_busyText(new QLabel(m_overlay))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    // An empty range makes QProgressBar show its moving, indeterminate form, as there is no
    // measured progress to report.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    column->addWidget(m_loadingBar);
    m_headerBlock->setContentsMargins(20, 8, 20, 8);
    m_headerBlock->setSpacing(4);
    m_headerBlock->addWidget(m_title);
    column->addLayout(m_headerBlock);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    column->addLayout(m_bottom);
    followKorvanTheme(m_title, [this] { KorvanTheme::moduleSheetTitleStyle(m_title).applyTo(m_title); });

    // The overlay is a plain child and is not added to the column, so its size has to be set by
    // hand in refresh and resizeEvent.
    auto *overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->addStretch(1);
    auto *spinner = new CircularProgressIndicator(36, 4.0, m_overlay);
    overlayColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    overlayColumn->addSpacing(12);
    m_busyText->setAlignment(Qt::AlignCenter);
    m_busyText->setWordWrap(true);
    overlayColumn->addWidget(m_busyText);
    overlayColumn->addStretch(1);
    // The overlay must accept focus for the setFocus call in refresh to bring the keyboard to it.
    m_overlay->setFocusPolicy(Qt::StrongFocus);
    followKorvanTheme(m_busyText, [this] {
        const KorvanThemeData theme = KorvanTheme::of(m_busyText);
        theme.text.titleSmall.withWeight(600).withColor(theme.scheme.onSurface).applyTo(m_busyText);
    });
    refresh();
}

// takeWidget hands the old body back to the caller, so it is deleted here. Pointers into the
// previous body are dead after this call; on the first call there is none and the delete does
// nothing.
void FacturacionEmisionSheetShell::setBody(QWidget *body)
{
    delete m_scroll->takeWidget();
    m_scroll->setWidget(body);
}

// Taking an item out of the layout leaves its widget a child of the shell, so widget and item are
// deleted separately. A null bar just empties the area.
void FacturacionEmisionSheetShell::setBottomBar(QWidget *bar)
{
    while (QLayoutItem *item = m_bottom->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (bar)
        m_bottom->addWidget(bar);
}

void FacturacionEmisionSheetShell::addHeaderExtra(QWidget *extra)
{
    m_headerBlock->addWidget(extra);
}

// The title leaves the vertical block and returns inside a row placed at index 0, so it stays
// above the extras already added. The stretch pushes the trailing view to the far end.
void FacturacionEmisionSheetShell::setTitleTrailing(QWidget *trailing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_headerBlock->removeWidget(m_title);
    row->addWidget(m_title, 1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    m_headerBlock->insertLayout(0, row);
}

void FacturacionEmisionSheetShell::setLoading(bool loading)
{
    m_loading = loading;
    refresh();
}

// The signal reports busy or held as one state and is sent only when that changes. If the sheet is
// already held, setBusy(true) shows the overlay but emits nothing, and setBusy(false) emits
// nothing either until the hold is released.
void FacturacionEmisionSheetShell::setBusy(bool busy, const QString &text)
{
    m_busyText->setText(text.trimmed().isEmpty() ? QStringLiteral("Procesando…") : text);
    const bool before = m_busy || m_held;
    m_busy = busy;
    refresh();
    if (before != (m_busy || m_held))
        emit busyChanged(m_busy || m_held);
}

// Holding has no look of its own, so no refresh is needed.
void FacturacionEmisionSheetShell::setDismissHeld(bool held)
{
    const bool before = m_busy || m_held;
    m_held = held;
    if (before != (m_busy || m_held))
        emit busyChanged(m_busy || m_held);
}

void FacturacionEmisionSheetShell::refresh()
{
    // The overlay has its own spinner, so the thin bar gives way to it while busy and returns
    // afterwards if loading is still set.
    m_loadingBar->setVisible(m_loading && !m_busy);
    // The body takes no pointer while a document is on its way.
    m_scroll->setAttribute(Qt::WA_TransparentForMouseEvents, m_busy);
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(m_busy);
    if (m_busy) {
        // Views given to the shell after construction are stacked above older children, so the
        // overlay is raised each time it is shown.
        m_overlay->raise();
        // Blocking the pointer is not enough: a field in the body could still hold the focus and
        // take keys.
        m_overlay->setFocus();
    }
}

// No layout manages the overlay, so it follows the shell's size here.
void FacturacionEmisionSheetShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

// The animation only moves m_progress from 0 to 1; barWidths turns that into widths at each
// repaint.
FacturacionEmisionWizardStepIndicator::FacturacionEmisionWizardStepIndicator(QWidget *parent, int durationMs)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] { update(); });
}

void FacturacionEmisionWizardStepIndicator::setStep(int current, int count)
{
    m_from.assign(std::size_t(std::max(count, 0)), 0.0);
    const QList<double> shown = barWidths();
    for (std::size_t i = 0; i < m_from.size(); ++i)
        m_from[i] = i < std::size_t(shown.size()) && count == m_count ? shown.at(qsizetype(i)) : 0.0;
    const bool sameCount = count == m_count;
    m_current = current;
    m_count = count;
    setVisible(count > 1);
    updateGeometry();
    // Bars of a different number have no matching start widths, and a duration of zero has nothing
    // to play, so the final look is shown at once.
    if (!sameCount || m_animation->duration() <= 0) {
        m_progress = 1;
        update();
        return;
    }
    m_animation->stop();
    m_progress = 0;
    m_animation->start();
}

QList<double> FacturacionEmisionWizardStepIndicator::barWidths() const
{
    QList<double> out;
    if (m_count <= 1)
        return out;
    constexpr double kBar = 10;
    for (int i = 0; i < m_count; ++i) {
        const double target = i == m_current ? 3 * kBar : kBar;
        // A stored start of zero means there is none, and the bar stands at its target. Going from
        // step 0 to step 1 of 3, the bars start at 30, 10, 10 and aim for 10, 30, 10; halfway they
        // are 20, 20, 10. The sum stays 50, so the centred group does not shift.
        const double from = std::size_t(i) < m_from.size() && m_from[std::size_t(i)] > 0 ? m_from[std::size_t(i)] : target;
        out << from + (target - from) * m_progress;
    }
    return out;
}

QSize FacturacionEmisionWizardStepIndicator::sizeHint() const
{
    // Each step takes a bar of 10 and a gap of 6, and the rest covers the wider current bar with
    // some room. Three steps ask for 72, while the bars and gaps painted take 62.
    return m_count > 1 ? QSize(m_count * 16 + 24, 14) : QSize(0, 0);
}

void FacturacionEmisionWizardStepIndicator::paintEvent(QPaintEvent *)
{
    const QList<double> widths = barWidths();
    if (widths.isEmpty())
        return;
    const KorvanThemeData theme = KorvanTheme::of(this);
    double total = 0;
    for (double w : widths)
        total += w;
    total += 6.0 * (widths.size() - 1);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // When the widget is wider than the bars, half of the spare width goes before the first one.
    double x = (width() - total) / 2;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const bool current = i == m_current;
        p.setBrush(current ? theme.scheme.primary : korvan_color::withAlpha(theme.scheme.onSurfaceVariant, 0.22));
        p.drawRoundedRect(QRectF(x, height() / 2.0 - 3, widths.at(i), 6), 3, 3);
        x += widths.at(i) + 6;
    }
}

FacturacionEmisionWizardStepHeader::FacturacionEmisionWizardStepHeader(const QString &title, QWidget *parent)
    : QLabel(title, parent)
{
    followKorvanTheme(this, [this] {
        const KorvanThemeData theme = KorvanTheme::of(this);
        theme.text.titleSmall.withWeight(800).withColor(theme.scheme.onSurface).applyTo(this);
    });
}

// A count below one is raised to one, and the footer is built from the corrected value, which is
// why m_stepCount is declared before it.
FacturacionEmisionWizardBottomNav::FacturacionEmisionWizardBottomNav(int stepCount, QWidget *finalAction,
                                                                     std::function<void()> back,
                                                                     std::function<void()> next, QWidget *parent,
                                                                     int indicatorDurationMs)
    : QWidget(parent)
    , m_stepCount(std::max(stepCount, 1))
    , m_back(std::move(back))
    , m_next(std::move(next))
    , m_indicator(new FacturacionEmisionWizardStepIndicator(this, indicatorDurationMs))
    , m_footer(new SheetStepFooter(m_stepCount, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(10);
    column->addWidget(m_indicator);
    column->addWidget(m_footer);
    m_footer->setStepLabelVisible(false);
    m_footer->setOwnerMovesSteps(true);
    m_footer->setFirstStepBackLabel(QStringLiteral("Cancelar"));
    m_footer->setFinalAction(finalAction);
    // Neither button moves the step here. The owner decides and then calls setInputs; an empty
    // callback leaves the button without effect.
    connect(m_footer, &SheetStepFooter::backRequested, this, [this] {
        if (m_back)
            m_back();
    });
    connect(m_footer, &SheetStepFooter::nextRequested, this, [this] {
        if (m_next)
            m_next();
    });
    setInputs({});
}

void FacturacionEmisionWizardBottomNav::setInputs(const Inputs &inputs)
{
    // A count of zero makes the indicator hide itself, which is how showStepIndicator turns it off
    // without touching the footer's steps.
    m_indicator->setStep(inputs.current, inputs.showStepIndicator ? m_stepCount : 0);
    m_footer->setStep(inputs.current);
    m_footer->setSaving(inputs.busy);
}

// The nav paints its own surface, with a faint line along the top to part it from the scrolling
// body.
void FacturacionEmisionWizardBottomNav::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.scheme.surface);
    p.setPen(korvan_color::withAlpha(theme.scheme.outlineVariant, 0.5));
    p.drawLine(0, 0, width(), 0);
}
