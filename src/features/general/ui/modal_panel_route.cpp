/*
 * Shows a panel in a frameless modal dialog that covers the whole window and paints the barrier
 * around it. Showing the dialog first takes a still of the window for the optional blur, then lays
 * out the panel and starts the entrance. relayout() is the single place that sets the geometry:
 * window resizes, content changes, anchor movements and animation steps all lead to it, and it
 * asks the placement function again each time. Blur and entrance settings are read on showing, so
 * they must be set before that.
 */
#include "features/general/ui/modal_panel_route.h"

#include "widgets/window_resize_watcher.h"

#include <QEasingCurve>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {

QImage blurred(const QImage &source, double radius)
{
    // A null result makes paintEvent() leave out the blurred layer.
    if (source.isNull())
        return {};
    QGraphicsScene scene;
    auto *item = scene.addPixmap(QPixmap::fromImage(source));
    auto *effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(radius);
    effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
    // The item takes ownership of the effect and the scene owns the item, so both are freed when
    // the scene goes out of scope.
    item->setGraphicsEffect(effect);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(source.devicePixelRatio());
    // A new QImage holds uninitialised pixels, which would show through wherever the scene draws
    // nothing.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(source.size()) / source.devicePixelRatio()),
                 QRectF(QPointF(0, 0), QSizeF(source.size())));
    return out;
}

} // namespace

ModalPanelRoute::ModalPanelRoute(QWidget *context, QWidget *panel, PanelPlacement placement)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_context(context)
    , m_panel(panel)
    , m_placement(std::move(placement))
{
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Descartar"));
    m_panel->setParent(this);
    // The panel's height follows its content.
    m_panel->installEventFilter(this);
    if (context)
        new WindowResizeWatcher(context, this, [this] { relayout(); });
}

QColor ModalPanelRoute::barrierColor()
{
    return QColor::fromRgba(0x8A000000); // black at 54 %
}

// A radius above zero turns the blurred backdrop on and rounds its corners; the strength of the
// blur is set apart, by setBlurSigma().
void ModalPanelRoute::setBackdropBlur(double radius)
{
    m_blurRadius = radius;
}

void ModalPanelRoute::setEntranceDurationMs(int durationMs)
{
    m_entranceMs = std::max(0, durationMs);
}

void ModalPanelRoute::setEntranceSlide(EntranceSlide slide)
{
    m_slide = slide;
}

void ModalPanelRoute::setBarrierTint(const QColor &color)
{
    m_barrier = color;
    update();
}

void ModalPanelRoute::setBlurSigma(double sigma)
{
    m_blurSigma = std::max(0.0, sigma);
}

void ModalPanelRoute::followAnchor(QWidget *anchor)
{
    for (const QPointer<QWidget> &w : std::as_const(m_anchorChain))
        if (w)
            w->removeEventFilter(this);
    m_anchorChain.clear();
    m_anchor = anchor;
    // Watches the anchor and every parent up to its window, because moving or hiding a container
    // shifts the anchor without a move event of its own. A null anchor leaves the chain empty and
    // ends the following.
    for (QWidget *w = anchor; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        m_anchorChain.append(w);
    }
}

void ModalPanelRoute::relayout()
{
    QWidget *window = m_context ? m_context->window() : nullptr;
    const QSize size = window ? window->size() : QSize(800, 600);
    if (window)
        move(window->mapToGlobal(QPoint(0, 0)));
    setFixedSize(size);
    m_panelRect = m_placement ? m_placement(size) : QRect(QPoint(0, 0), m_panel->sizeHint());
    // The slide only offsets the widget; m_panelRect keeps the final place. At progress 0.6 a 400
    // px wide panel from the right is 0.4 * 0.25 * 400 = 40 px off, and at progress 0 a 400 px
    // high one from above is 20 px up.
    const double rest = 1.0 - m_entranceProgress;
    if (m_slide == EntranceSlide::fromRight)
        m_panel->setGeometry(m_panelRect.translated(int(std::lround(rest * 0.25 * m_panelRect.width())), 0));
    else
        m_panel->setGeometry(m_panelRect.translated(0, -int(std::lround(rest * 0.05 * m_panelRect.height()))));
    // A followed anchor that is hidden or destroyed hides the panel too. Without a chain the
    // visibility is left alone.
    if (!m_anchorChain.isEmpty())
        m_panel->setVisible(m_anchor && m_anchor->isVisible());
    update();
}

void ModalPanelRoute::captureBackdrop()
{
    m_backdrop = QImage();
    QWidget *window = m_context ? m_context->window() : nullptr;
    if (m_blurRadius <= 0 || !window)
        return;
    // What lies behind the panel is the screen under the barrier.
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is read for blurring.
        QPainter painter(&shot);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(shot.size()) / shot.devicePixelRatio()), m_barrier);
    }
    m_backdrop = blurred(shot, m_blurSigma);
}

void ModalPanelRoute::showEvent(QShowEvent *event)
{
    // The backdrop is a still taken at this moment, so later changes in the window do not appear
    // in it.
    captureBackdrop();
    relayout();
    QDialog::showEvent(event);
    startEntrance();
}

void ModalPanelRoute::startEntrance()
{
    if (m_entranceMs <= 0) {
        m_entranceProgress = 1;
        return;
    }
    m_entranceProgress = 0;
    // The offscreen plugin (tests, headless runs) has no window opacity: only the slide shows there.
    const bool fades = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (fades)
        setWindowOpacity(0);
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(m_entranceMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, fades](const QVariant &value) {
        m_entranceProgress = value.toDouble();
        if (fades)
            setWindowOpacity(m_entranceProgress);
        relayout();
    });
    // The animation frees itself at the end, so each showing creates a new one.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalPanelRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_barrier);
    // With the panel hidden, a blurred patch would mark an empty place.
    if (m_backdrop.isNull() || !m_panel->isVisible())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The current geometry is used, so the blurred patch moves with the sliding panel. At a pixel
    // ratio of 2, a panel at (300, 120) reads the image from (600, 240).
    const QRectF area = m_panel->geometry();
    QPainterPath clip;
    clip.addRoundedRect(area, m_blurRadius, m_blurRadius);
    painter.setClipPath(clip);
    // The layer covers the window from its origin, so window and layer coordinates agree.
    painter.drawImage(area, m_backdrop, QRectF(area.topLeft() * m_backdrop.devicePixelRatio(),
                                               area.size() * m_backdrop.devicePixelRatio()));
}

bool ModalPanelRoute::eventFilter(QObject *watched, QEvent *event)
{
    // The request arrives before the panel has handled it, so the relayout waits for the next turn
    // of the event loop, when the size hints are up to date.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest && isVisible())
        QTimer::singleShot(0, this, [this] { relayout(); });
    if (watched != m_panel && isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            relayout();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// After this call a press outside no longer closes the dialog. Escape is swallowed only while
// `holds` returns true; with an empty function it closes the dialog as usual.
void ModalPanelRoute::setDismissOnlyByPanel(std::function<bool()> holds)
{
    m_soloPanel = true;
    m_retiene = std::move(holds);
}

void ModalPanelRoute::keyPressEvent(QKeyEvent *event)
{
    if (m_soloPanel && event->matches(QKeySequence::Cancel) && m_retiene && m_retiene()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModalPanelRoute::mousePressEvent(QMouseEvent *event)
{
    if (m_soloPanel) {
        QDialog::mousePressEvent(event);
        return;
    }
    // With the panel hidden, a press anywhere counts as outside and rejects the dialog.
    if (!m_panel->isVisible() || !m_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}
