/*
 * Builds modal sheets over their parent's window and works out how tall they and their scrolling
 * bodies may be. relayout() derives a sheet's geometry from its options, insets, content and drag
 * fraction, and runs again after a change to one of these and on show. A drag either changes the
 * fraction or moves the window directly, and m_dragStart is set only while one is under way.
 * Closing by drag goes through reject(), which can refuse, so the resting geometry is restored
 * first.
 */
#include "widgets/module_sheets.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"

#include <QFrame>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Floor in pixels for a sheet's content, shared by the body limit, the keyboard calculation and
// the drag.
constexpr int minContentHeight = 120;

// Asks for the height of its whole body, so a short form makes a short sheet;
// the sheet's height limit then decides whether it scrolls.
class SheetBodyScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Under a limit of 676, a body hinting 300 asks for 300, while one hinting 900 asks for 676
    // and scrolls.
    QSize sizeHint() const override
    {
        QSize hint = QScrollArea::sizeHint();
        if (widget())
            hint.setHeight(std::min(widget()->sizeHint().height() + 2 * frameWidth(), limit()));
        return hint;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // Worked out on each show, since the window may have changed size in between.
        setMaximumHeight(limit());
        QScrollArea::showEvent(event);
    }

private:
    int limit() const
    {
        const QWidget *frame = parentWidget();
        // Inside a sheet the window that counts is the one the sheet covers,
        // not the sheet's own (as high as it opened).
        const QWidget *context = this;
        // Stops at the nearest sheet. Without a sheet, or with one that has no parent, this widget
        // stays the context.
        for (const QWidget *w = this; w; w = w->parentWidget())
            if (auto *sheet = qobject_cast<const ModuleSheetDialog *>(w)) {
                if (sheet->parentWidget())
                    context = sheet->parentWidget();
                break;
            }
        return moduleSheetBodyMaxHeight(context, frame ? frame->maximumHeight() : 0,
                                        KorvanTheme::windowSize(context).height());
    }
};

// Clamps to lo … hi, taking hi when the range is empty.
double clampOrTop(double value, double lo, double hi)
{
    // std::clamp is undefined when lo exceeds hi. A short window can give the range 360 … 300,
    // which yields 300 here.
    return lo > hi ? hi : std::clamp(value, lo, hi);
}

} // namespace

ModuleSheetHeight moduleSheetHeight(double safeHeight, bool phoneLayout, int topInset, int keyboardInset,
                                    const ModuleSheetOptions &options)
{
    // relayout() passes true for phoneLayout, so its bottom sheets default to 0.92 on wide windows
    // too.
    const double factor = options.heightFactor.value_or(phoneLayout ? 0.92 : 0.8);
    const double wanted = options.expandSheetToMaxHeight ? safeHeight - topInset : factor * safeHeight;
    // With a safe height of 800, the factor 0.92 gives 736, and a keyboard of 300 leaves 436
    // available. A keyboard of 700 would leave 36, which is raised to 120.
    const double height = clampOrTop(wanted, options.minHeight, safeHeight);
    const double available = clampOrTop(height - keyboardInset, minContentHeight, height);
    return {int(std::lround(height)), int(std::lround(available))};
}

int moduleSheetBodyMaxHeight(const QWidget *context, int frameMaxHeight, int windowHeight)
{
    const int h = frameMaxHeight > 0 && frameMaxHeight < QWIDGETSIZE_MAX ? frameMaxHeight : windowHeight;
    const double safe = KorvanTheme::safeLayoutHeight(context, h);
    // Safe heights of 700, 130 and 100 give 676, 120 and 100.
    return int(std::lround(clampOrTop(safe - 24, minContentHeight, safe)));
}

QFrame *moduleMasterSheetDragHandle(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    setKorvanStyleVariant(bar, KorvanStyleVariant::dragHandle);
    bar->setFixedHeight(4);
    return bar;
}

QWidget *moduleMasterSheetScrollableFrame(QWidget *body, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    column->addWidget(moduleMasterSheetDragHandle(frame), 0, Qt::AlignHCenter);

    auto *scroll = new SheetBodyScrollArea(frame);
    scroll->setObjectName(QStringLiteral("moduleSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The sheet's surface shows through the body.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#moduleSheetScroll, QWidget#moduleSheetBody { background: transparent; }"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inset = new QWidget;
    // QScrollArea::setWidget() turns on the widget's autoFillBackground; the name lets the
    // transparent rule above reach it.
    inset->setObjectName(QStringLiteral("moduleSheetBody"));
    auto *insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(24, 24, 24, 24);
    insetLayout->addWidget(body);
    // Takes up spare height, so a short body stays at the top.
    insetLayout->addStretch(1);
    scroll->setWidget(inset);
    column->addWidget(scroll, 1);
    return frame;
}

ModuleSheetDialog::ModuleSheetDialog(QWidget *parent, ModuleSheetOptions options)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_options(options)
    , m_surface(new QFrame(this))
{
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_surface);
    auto *surfaceLayout = new QVBoxLayout(m_surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->setSpacing(0);
    // Comes last because it needs the surface and the layout in place.
    relayout();
}

void ModuleSheetDialog::setContent(QWidget *content)
{
    // The old content is deleted first, so `content` must not be the widget already set. Null
    // leaves the sheet empty.
    delete m_content;
    m_content = content;
    if (content)
        m_surface->layout()->addWidget(content);
    relayout();
}

void ModuleSheetDialog::setInsets(int topInset, int keyboardInset)
{
    m_topInset = topInset;
    m_keyboardInset = keyboardInset;
    relayout();
}

void ModuleSheetDialog::relayout()
{
    QWidget *context = parentWidget();
    m_sideSheet = !m_options.alwaysBottomSheet && !KorvanTheme::moduleMasterSheetIsPhoneLayout(context);
    setKorvanStyleVariant(m_surface, m_sideSheet ? KorvanStyleVariant::sideSheet : KorvanStyleVariant::sheet);

    QWidget *window = context ? context->window() : nullptr;
    const QSize windowSize = KorvanTheme::windowSize(context);
    const QPoint origin = window ? window->mapToGlobal(QPoint(0, 0)) : QPoint();
    const double safe = KorvanTheme::safeLayoutHeight(context, windowSize.height());
    // Holds because the constructor installs a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());

    if (m_sideSheet) {
        // In a window 1280 wide the sheet takes 420 and starts at x = 860. Insets and the drag
        // fraction play no part here.
        const int width = std::min(moduleSideSheetWidth, windowSize.width());
        layout->setContentsMargins(0, 0, 0, 0);
        m_surface->setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedSize(width, int(safe));
        move(origin + QPoint(windowSize.width() - width, 0));
        return;
    }

    const ModuleSheetHeight h =
        moduleSheetHeight(safe, true, m_topInset, m_keyboardInset, m_options);
    // The gap under the surface keeps the sheet above the keyboard; an expanded
    // sheet is pushed below the top inset.
    const int top = m_options.expandSheetToMaxHeight ? m_topInset : 0;
    layout->setContentsMargins(0, top, 0, m_keyboardInset);
    int surfaceHeight = h.available;
    // Content hinting 300 gets 300 even where 736 is available, as minHeight does not raise it. A
    // hint of 50 gets 120.
    if (!m_options.expandSheetToMaxHeight && !m_options.fixedHeight && m_content)
        surfaceHeight = std::min(h.available, std::max(m_surface->sizeHint().height(), minContentHeight));
    // The fraction includes the keyboard's share, which is taken off here: 0.75 of 800 with a
    // keyboard of 300 leaves 300.
    if (m_dragFactor)
        surfaceHeight = std::max(minContentHeight, int(std::lround(*m_dragFactor * safe)) - m_keyboardInset);
    m_surface->setFixedHeight(surfaceHeight);
    // The sheet's bottom edge lies on the window's. Expanded in a safe height of 800 with a top
    // inset of 40 and a keyboard of 300, this is 40 + 460 + 300 = 800.
    const int total = top + surfaceHeight + m_keyboardInset;
    setFixedSize(windowSize.width(), total);
    move(origin + QPoint(0, windowSize.height() - total));
}

void ModuleSheetDialog::setHeightFactor(double factor)
{
    // For a sheet that fits its content this is a ceiling, with fixedHeight the height itself.
    // Expanded sheets and side sheets ignore it.
    m_options.heightFactor = factor;
    // The new height replaces the one a drag left.
    m_dragFactor.reset();
    relayout();
}

void ModuleSheetDialog::showEvent(QShowEvent *event)
{
    relayout();
    QDialog::showEvent(event);
}

bool ModuleSheetDialog::resizesByDrag() const
{
    return m_options.dragMinFactor && m_options.dragMaxFactor && !m_sideSheet;
}

// Has to match the safe height in relayout(): a drag divides by this one and relayout() multiplies
// by its own.
double ModuleSheetDialog::safeHeight() const
{
    QWidget *context = parentWidget();
    return KorvanTheme::safeLayoutHeight(context, KorvanTheme::windowSize(context).height());
}

void ModuleSheetDialog::mousePressEvent(QMouseEvent *event)
{
    if (m_options.enableDrag && !m_sideSheet && event->button() == Qt::LeftButton) {
        // Global coordinates, because the dialog itself moves under the pointer.
        m_dragStart = event->globalPosition().toPoint();
        m_restingPos = pos();
        // Counts the keyboard inset because relayout() subtracts it again.
        m_restingHeight = m_surface->height() + m_keyboardInset;
    }
    QDialog::mousePressEvent(event);
}

void ModuleSheetDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragStart && resizesByDrag()) {
        const int dy = event->globalPosition().toPoint().y() - m_dragStart->y();
        const double safe = safeHeight();
        if (safe > 0) {
            // Resting at 480 in a safe height of 800, a pull of 80 down gives 400 / 800 = 0.5. The
            // minimum must not exceed the maximum, as std::clamp requires.
            m_dragFactor = std::clamp((m_restingHeight - dy) / safe, *m_options.dragMinFactor, *m_options.dragMaxFactor);
            relayout();
        }
    } else if (m_dragStart) {
        // Upward movement counts as 0, so the sheet does not rise above its resting place.
        const int dy = std::max(0, event->globalPosition().toPoint().y() - m_dragStart->y());
        move(m_restingPos + QPoint(0, dy));
    }
    QDialog::mouseMoveEvent(event);
}

void ModuleSheetDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragStart && resizesByDrag()) {
        m_dragStart.reset();
        if (m_dragFactor && *m_dragFactor <= *m_options.dragMinFactor + 1e-9) {
            // Dragged down to its minimum: the sheet closes (unless a save holds it).
            m_dragFactor.reset();
            // If reject() refuses, the sheet is already back at the height its options give.
            relayout();
            reject();
            return;
        }
    } else if (m_dragStart) {
        const int dy = event->globalPosition().toPoint().y() - m_dragStart->y();
        m_dragStart.reset();
        // Put back first, in case reject() refuses. A sheet 736 high closes only past 184 px.
        move(m_restingPos);
        if (dy > moduleSheetDragCloseFraction * height()) {
            reject();
            return;
        }
    }
    QDialog::mouseReleaseEvent(event);
}

void ModuleSheetDialog::reject()
{
    // QDialog sends Escape and the window's close through here too, so one check covers them;
    // accept() takes another path.
    if (!m_dismissible)
        return;
    QDialog::reject();
}
