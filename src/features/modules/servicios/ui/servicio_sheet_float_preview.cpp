/*
 * Builds the floating ticket window and draws a picture, or else the first page of a PDF, in its
 * body. rebuildBody() picks what the body shows; showPicture() puts the pixmap in a graphics
 * scene, fitPicture() sizes it to the body, and applyTransform() lays the shared zoom on top. The
 * zoom buttons change only the TicketFloatTransform, whose changed() signal brings the new value
 * back to the view. Title bar drags are reported as steps to a callback, since the window does not
 * move itself. A PDF is rendered by a coroutine that stores its result or error and then calls
 * rebuildBody() again.
 */
#include "features/modules/servicios/ui/servicio_sheet_float_preview.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The value is stored before the signal, so a slot that reads value() gets the new zoom. Setting
// an equal transform emits nothing; reset() passes through here too.
void TicketFloatTransform::setValue(const QTransform &value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit changed();
}

// Each hypot is the length a unit step along one axis has after the transform, so rotation does
// not alter the result. With m11 = 3 and m12 = 4 the x axis has scale 5.
double TicketFloatTransform::scale() const
{
    return std::max(std::hypot(m_value.m11(), m_value.m12()), std::hypot(m_value.m21(), m_value.m22()));
}

namespace ticket_float {

namespace {
int clampAxis(int value, int screen, int extent)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. For a width of 340, a screen of 1000 gives 1000 - 340 - 8 = 652 as the largest x;
    // a screen of 300 gives -48, raised to 8, so the only position left is 8.
    const int largest = std::clamp(screen - extent - kEdgeMargin, kEdgeMargin, std::max(kEdgeMargin, screen));
    return std::clamp(value, kEdgeMargin, largest);
}
} // namespace

QPoint clampPosition(QPoint position, QSize screen)
{
    return {clampAxis(position.x(), screen.width(), kWidth), clampAxis(position.y(), screen.height(), kHeight)};
}

// Measured from the right edge: on a 1000 by 700 screen the corner is at x = 1000 - 340 - 16 =
// 644, y = 72. The clamp matters on screens too small for that.
QPoint defaultPosition(QSize screen)
{
    return clampPosition(QPoint(screen.width() - kWidth - kDefaultRight, kDefaultTop), screen);
}

// Steps add to the scale rather than multiply it: from 1 a delta of 0.5 gives 1.5, and the next
// gives 2. The matrix is multiplied by target / s, so its translation and any rotation stay. At
// 0.5 a further step down is clamped back to 0.5, a factor of 1.
QTransform zoomedBy(const QTransform &transform, double delta)
{
    const double s = std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
    // A collapsed matrix has no scale to divide by, so it is returned unchanged.
    if (s <= 0)
        return transform;
    const double target = std::clamp(s + delta, kMinScale, kMaxScale);
    return QTransform(transform).scale(target / s, target / s);
}

} // namespace ticket_float

namespace {

// Made without a parent; the layout of the title bar takes it over in addWidget(). The tooltip is
// also the key by which button() finds it. The radius of 16 is half the fixed side of 32, which
// makes the button round.
QToolButton *floatPreviewButton(const QString &icon, const QString &tooltip, int iconSize, const QColor &fg,
                                const QColor &bg)
{
    auto *b = new QToolButton;
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(32, 32);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setIcon(MaterialIcons::icon(icon, fg));
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }")
                         .arg(bg.name(QColor::HexArgb)));
    return b;
}

} // namespace

TicketInlineFloatPreview::TicketInlineFloatPreview(std::optional<QByteArray> imageBytes,
                                                   std::optional<QByteArray> pdfBytes,
                                                   TicketFloatTransform *transformationController,
                                                   std::function<void(QPoint)> onDrag, std::function<void()> onClose,
                                                   QWidget *parent)
    : QFrame(parent)
    , m_imageBytes(std::move(imageBytes))
    , m_pdfBytes(std::move(pdfBytes))
    , m_transform(transformationController)
    , m_onDrag(std::move(onDrag))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("ticketInlineFloatPreview"));
    setAccessibleName(QStringLiteral("Ticket de peso"));
    setFixedSize(ticket_float::kWidth, ticket_float::kHeight);
    const QPalette pal = palette();
    const QColor surface = pal.color(QPalette::Base);
    const QColor muted = pal.color(QPalette::PlaceholderText);
    QColor raised = pal.color(QPalette::Window);
    setStyleSheet(QStringLiteral("#ticketInlineFloatPreview { background: %1; border-radius: 12px; }")
                      .arg(surface.name()));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 71));
    setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("ticketFloatTitleBar"));
    m_titleBar->setCursor(Qt::SizeAllCursor);
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    QColor barColor = raised;
    barColor.setAlphaF(0.92);
    m_titleBar->setStyleSheet(
        QStringLiteral("#ticketFloatTitleBar { background: %1; border-top-left-radius: 12px; "
                       "border-top-right-radius: 12px; }")
            .arg(barColor.name(QColor::HexArgb)));
    // The bar is a plain widget, so its mouse events are handled in eventFilter().
    m_titleBar->installEventFilter(this);
    auto *bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(10, 4, 6, 4);
    bar->setSpacing(4);
    auto *grip = new QLabel(m_titleBar);
    grip->setPixmap(MaterialIcons::icon(QStringLiteral("drag_indicator"), muted).pixmap(18, 18));
    bar->addWidget(grip);
    auto *title = new QLabel(QStringLiteral("Ticket de peso"), m_titleBar);
    QFont f = title->font();
    f.setWeight(QFont::Bold);
    title->setFont(f);
    title->setMinimumWidth(0);
    // An ignored width lets the title be squeezed below its text width, leaving the buttons their
    // room.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(title, 1);
    QColor buttonBg = raised;
    buttonBg.setAlphaF(0.95);
    // The order counts: the connections below pick the buttons by index 0, 1 and 2.
    const std::pair<const char *, const char *> defs[] = {
        {"zoom_out", "Reducir"}, {"zoom_in", "Ampliar"}, {"fit_screen", "Ajustar"}};
    for (const auto &[icon, tip] : defs) {
        QToolButton *b = floatPreviewButton(QLatin1String(icon), QString::fromUtf8(tip), 18, muted, buttonBg);
        bar->addWidget(b);
        m_zoomButtons << b;
    }
    connect(m_zoomButtons.at(0), &QToolButton::clicked, this, &TicketInlineFloatPreview::zoomOut);
    connect(m_zoomButtons.at(1), &QToolButton::clicked, this, &TicketInlineFloatPreview::zoomIn);
    connect(m_zoomButtons.at(2), &QToolButton::clicked, this, &TicketInlineFloatPreview::resetZoom);
    m_closeButton = floatPreviewButton(QStringLiteral("close"), QStringLiteral("Cerrar"), 20, muted, buttonBg);
    bar->addWidget(m_closeButton);
    // The close may delete this window: run it after the click has been handled.
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    }, Qt::QueuedConnection);
    column->addWidget(m_titleBar);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("ticketFloatBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_bodyStack = new QStackedLayout(m_body);
    m_view = new QGraphicsView(m_body);
    m_view->setScene(new QGraphicsScene(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Dragging the picture pans through the scroll bars' values, which works although the bars are
    // hidden. That pan is held by the view, not by the shared transform.
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->setResizeAnchor(QGraphicsView::NoAnchor);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform);
    // The fit follows the body's real size, known only once it is laid out.
    m_view->viewport()->installEventFilter(this);
    m_bodyStack->addWidget(m_view);
    m_spinnerPage = new QWidget(m_body);
    auto *spinnerRow = new QVBoxLayout(m_spinnerPage);
    spinnerRow->addWidget(new CircularProgressIndicator(28, 2.0, m_spinnerPage), 0, Qt::AlignCenter);
    m_bodyStack->addWidget(m_spinnerPage);
    m_message = new QLabel(m_body);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(12, 12, 12, 12);
    m_bodyStack->addWidget(m_message);
    column->addWidget(m_body, 1);

    // The controller may be null, and the QPointer becomes null if its owner deletes it, so each
    // use checks it first.
    if (m_transform)
        connect(m_transform, &TicketFloatTransform::changed, this, &TicketInlineFloatPreview::applyTransform);

    if (m_pdfBytes && !m_imageBytes) {
        // Set before the coroutine starts, because the coroutine clears it at its end, and so that
        // the rebuildBody() below shows the spinner. With a picture present the PDF is not
        // rendered.
        m_loadingPdf = true;
        startDetached(initPdfRender(*m_pdfBytes), QStringLiteral("[TicketInlineFloatPreview]"));
    }
    rebuildBody();
}

// Equal bytes return early, which spares a new decode. The zoom is untouched, as it lives in the
// shared transform and is applied again after the new picture is fitted.
void TicketInlineFloatPreview::setImageBytes(std::optional<QByteArray> imageBytes)
{
    if (imageBytes == m_imageBytes)
        return;
    m_imageBytes = std::move(imageBytes);
    rebuildBody();
}

// Zoom buttons hidden by rebuildBody() are not returned, so without a picture or PDF only the
// close button can be found. isVisibleTo() asks about visibility relative to this window, so it
// also answers before the window is shown. Null when nothing matches.
QToolButton *TicketInlineFloatPreview::button(const QString &tooltip) const
{
    if (m_closeButton->toolTip() == tooltip)
        return m_closeButton;
    for (QToolButton *b : m_zoomButtons)
        if (b->toolTip() == tooltip && b->isVisibleTo(const_cast<TicketInlineFloatPreview *>(this)))
            return b;
    return nullptr;
}

QString TicketInlineFloatPreview::bodyState() const
{
    return m_bodyState;
}

// A picture takes precedence over a PDF, and what counts is that the optional is set: empty
// picture bytes still show "Sin imagen" and do not fall through to the PDF. Each path sets both
// the stack's current page and m_bodyState, which must stay in step.
void TicketInlineFloatPreview::rebuildBody()
{
    const bool hasImage = m_imageBytes.has_value();
    const bool hasPdf = m_pdfBytes.has_value();
    for (QToolButton *b : m_zoomButtons)
        b->setVisible(hasImage || hasPdf);
    const QColor bodyColor = (hasImage || hasPdf) ? QColor(0, 0, 0, 222) : palette().color(QPalette::AlternateBase);
    m_body->setStyleSheet(QStringLiteral("#ticketFloatBody { background: %1; border-bottom-left-radius: 12px; "
                                         "border-bottom-right-radius: 12px; }")
                              .arg(bodyColor.name(QColor::HexArgb)));
    // Clears the red style an earlier error may have left, since the same label serves all
    // messages.
    m_message->setStyleSheet(QString());
    auto message = [this](const QString &text, const QString &state) {
        m_message->setText(text);
        m_bodyStack->setCurrentWidget(m_message);
        m_bodyState = state;
    };
    if (hasImage) {
        if (m_imageBytes->isEmpty()) {
            message(QStringLiteral("Sin imagen"), QStringLiteral("Sin imagen"));
            return;
        }
        std::optional<DecodedPicture> picture;
        try {
            picture = decodeUprightPicture(*m_imageBytes);
        } catch (const AppException &e) {
            message(e.message(), QStringLiteral("error")); // a picture over the ceiling
            m_message->setStyleSheet(QStringLiteral("color: #EF5350; font-size: 12px;"));
            return;
        }
        if (!picture) {
            message(QStringLiteral("Sin imagen"), QStringLiteral("Sin imagen"));
            return;
        }
        showPicture(picture->image, false);
        m_bodyState = QStringLiteral("imagen");
        return;
    }
    if (hasPdf) {
        // Loading is tested first, then the error; only after both can a missing or undecodable
        // page mean "Sin PDF".
        if (m_loadingPdf) {
            m_bodyStack->setCurrentWidget(m_spinnerPage);
            m_bodyState = QStringLiteral("cargando");
            return;
        }
        if (m_pdfError) {
            message(*m_pdfError, QStringLiteral("error"));
            m_message->setStyleSheet(QStringLiteral("color: #EF5350; font-size: 12px;"));
            return;
        }
        QImage page;
        if (m_renderedPdf && !m_renderedPdf->isEmpty())
            page.loadFromData(*m_renderedPdf);
        if (page.isNull()) {
            message(QStringLiteral("Sin PDF"), QStringLiteral("Sin PDF"));
            return;
        }
        showPicture(page, true);
        m_bodyState = QStringLiteral("pdf");
        return;
    }
    m_message->clear();
    m_bodyStack->setCurrentWidget(m_message);
    m_bodyState = QStringLiteral("vacío");
}

void TicketInlineFloatPreview::showPicture(const QImage &image, bool whiteBackground)
{
    QGraphicsScene *scene = m_view->scene();
    scene->clear();
    // scene->clear() has just deleted the old item, so the pointer must not outlive it.
    m_item = nullptr;
    QPixmap pixmap = QPixmap::fromImage(image);
    // Transparent parts of a PDF page would otherwise let the dark body show through.
    if (whiteBackground) {
        QPixmap onWhite(pixmap.size());
        onWhite.fill(Qt::white);
        QPainter p(&onWhite);
        p.drawPixmap(0, 0, pixmap);
        p.end();
        pixmap = onWhite;
    }
    m_item = scene->addPixmap(pixmap);
    m_item->setTransformationMode(Qt::SmoothTransformation);
    m_bodyStack->setCurrentWidget(m_view);
    fitPicture();
}

// The fit is put on the item and the user's zoom on the view, so neither overwrites the other. A
// 1200 by 900 picture in a 300 by 360 viewport gets min(0.25, 0.4) = 0.25, is shown at 300 by 225
// and is placed at (0, 67.5). Smaller pictures are enlarged the same way. Without an item or with
// an empty size it does nothing; a later resize calls it again.
void TicketInlineFloatPreview::fitPicture()
{
    if (!m_item)
        return;
    // At identity the picture is fitted whole and centred in the body.
    const QSizeF picture = m_item->pixmap().size();
    const QSizeF room = m_view->viewport()->size();
    if (picture.isEmpty() || room.isEmpty())
        return;
    const double fit = std::min(room.width() / picture.width(), room.height() / picture.height());
    m_item->setScale(fit);
    const QSizeF shown = picture * fit;
    m_item->setPos((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2);
    m_view->scene()->setSceneRect(QRectF(QPointF(0, 0), room));
    applyTransform();
}

void TicketInlineFloatPreview::applyTransform()
{
    m_view->setTransform(m_transform ? m_transform->value() : QTransform());
}

void TicketInlineFloatPreview::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitPicture();
}

// The view is not touched here: setValue() emits changed(), and applyTransform() then updates it.
void TicketInlineFloatPreview::zoomIn()
{
    if (m_transform)
        m_transform->setValue(ticket_float::zoomedBy(m_transform->value(), ticket_float::kScaleStep));
}

void TicketInlineFloatPreview::zoomOut()
{
    if (m_transform)
        m_transform->setValue(ticket_float::zoomedBy(m_transform->value(), -ticket_float::kScaleStep));
}

void TicketInlineFloatPreview::resetZoom()
{
    if (m_transform)
        m_transform->reset();
}

bool TicketInlineFloatPreview::eventFilter(QObject *watched, QEvent *event)
{
    // m_view is checked because the title bar's filter is installed before the view is created.
    // The event is not consumed, so the view still handles its own resize.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitPicture();
    if (watched == m_titleBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton) {
                m_dragFrom = e->globalPosition().toPoint();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (m_dragFrom && (e->buttons() & Qt::LeftButton)) {
                // Global coordinates are needed because the bar travels with the window during the
                // drag. The start point moves along each time, so the callback gets steps, not a
                // total: from (100, 50) to (104, 53) and then (110, 53) it receives (4, 3) and (6,
                // 0).
                const QPoint now = e->globalPosition().toPoint();
                const QPoint delta = now - *m_dragFrom;
                m_dragFrom = now;
                if (m_onDrag && !delta.isNull())
                    m_onDrag(delta);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragFrom.reset();
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The bytes are taken by value so that the coroutine owns them while it is suspended. The window
// may be closed meanwhile, so the guard is tested after the wait, on success and on exception,
// before any member is used.
QCoro::Task<void> TicketInlineFloatPreview::initPdfRender(QByteArray pdf)
{
    const AliveGuard alive(this);
    try {
        const std::optional<QByteArray> page = co_await renderPdfFirstPageThumbnail(
            pdf, ticket_float::kPdfRenderBox, ticket_float::kPdfRenderBox);
        if (!alive)
            co_return;
        // No page and an empty page both count as a failed render.
        if (page && !page->isEmpty())
            m_renderedPdf = *page;
        else
            m_pdfError = QStringLiteral("No se pudo renderizar el PDF.");
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        m_pdfError = QStringLiteral("No se pudo cargar el PDF.");
        qDebug().noquote() << "[TicketInlineFloatPreview] PDF:" << e.what();
    }
    // The flag must fall before rebuildBody(), which would otherwise choose the spinner again. The
    // signal comes last, when bodyState() already tells the outcome.
    m_loadingPdf = false;
    rebuildBody();
    emit pdfRenderFinished();
}
