/*
 * Shows a picture with a draggable four-corner frame, turns it by quarter turns and hands its
 * corrected version to the host. The canvas paints and forwards mouse drags, while the cropper
 * holds the corners, the decoded picture and the busy flags. Decoding, turning and rectifying are
 * coroutines whose heavy work runs on a worker; each checks that the widget is alive before
 * touching it again. A generation counter, raised by a new picture or a finished turn, makes late
 * decodes and turns drop their results. Corners are kept as fractions of the picture, so resizing
 * the widget leaves them valid.
 */
#include "features/general/media/ui/ticket_image_cropper.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/io/file_worker.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/ticket_image_transforms.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Fractions of the picture's width and height, in the order top left, top right, bottom right,
// bottom left. The frame's outline and the rectify parameters both rely on this order.
const QList<QPointF> kDefaultCorners = {QPointF(0.05, 0.05), QPointF(0.95, 0.05), QPointF(0.95, 0.95),
                                        QPointF(0.05, 0.95)};
// Applied twice: as the margins around the canvas and again inside it by pictureRectFor(), so the
// picture keeps 32 px from the edge of the work panel.
constexpr double kSpaceInset = 16;
constexpr double kHandleRadius = 8;
// Wider than the drawn handle, so a press near a corner takes it too.
constexpr double kHitRadius = 22;
constexpr double kMagnifierSize = 80;
constexpr double kMagnifierZoom = 3;
// Longest side of the copy used for painting; the magnifier reads the full picture instead.
constexpr int kPreviewLongerSide = 2048;
const QString kCropperTag = QStringLiteral("[TicketImageCropper] ");

struct CropColors
{
    QColor primary;
    QColor handleFill;
    QColor muted;
    QColor surface;
};

// Read from the theme at every paint, so a theme change needs no more than a repaint. The handle
// fill falls back to the primary colour when the scheme has no valid container colour.
CropColors cropColors(const QWidget *context)
{
    const KorvanColorScheme scheme = KorvanTheme::of(context).scheme;
    return {scheme.primary, scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary,
            scheme.onSurfaceVariant, scheme.surface};
}

} // namespace

// The work area: the picture, the frame over it and, while a corner is
// dragged, the magnifier. Its whole surface takes the drags.
class TicketCropCanvas : public QWidget
{
public:
    explicit TicketCropCanvas(TicketImageCropper *cropper)
        : QWidget(cropper)
        , m_cropper(cropper)
    {
        setMouseTracking(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Lets the layout squeeze the canvas to almost nothing; paintEvent() then shows a text
        // instead of a picture.
        setMinimumSize(1, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_cropper->dragStart(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_cropper->dragUpdate(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_cropper->dragEnd();
    }

private:
    void paintPicture(QPainter &painter, const QRectF &rect);
    void paintFrame(QPainter &painter, const CropColors &colors);
    void paintMagnifier(QPainter &painter, const QRectF &rect, const CropColors &colors);

    // Kept apart from the parent widget, because adding the canvas to the layout makes the work
    // panel its parent.
    TicketImageCropper *m_cropper;
};

// The state sits behind a shared pointer, so what the cropper writes through its own copy of the
// controller is seen by the host's copy.
TicketCropController::TicketCropController()
    : m_state(std::make_shared<State>())
{
}

std::optional<QByteArray> TicketCropController::currentBytes() const
{
    return m_state->bytes;
}

// Members are initialised in the order the class declares them, so m_hostBytes has to be declared
// before m_currentImageBytes, whose initialiser moves the argument away.
TicketImageCropper::TicketImageCropper(QByteArray imageBytes, TicketCropController controller,
                                       std::function<void(const QByteArray &)> onRectified, QWidget *parent)
    : QWidget(parent)
    , m_hostBytes(imageBytes)
    , m_currentImageBytes(std::move(imageBytes))
    , m_controller(std::move(controller))
    , m_onRectified(std::move(onRectified))
    , m_corners(kDefaultCorners)
{
    m_controller.m_state->bytes = m_currentImageBytes;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *work = new QWidget(this);
    auto *workLayout = new QVBoxLayout(work);
    workLayout->setContentsMargins(int(kSpaceInset), int(kSpaceInset), int(kSpaceInset), int(kSpaceInset));
    m_canvas = new TicketCropCanvas(this);
    workLayout->addWidget(m_canvas);
    column->addWidget(work, 1);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ticketCropActionBar"));
    m_actionBar = bar;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addStretch(1);
    m_processButton = new QPushButton(QStringLiteral("Procesar"), bar);
    setKorvanStyleVariant(m_processButton, KorvanStyleVariant::filledButton);
    m_processButton->setIconSize(QSize(20, 20));
    m_processButton->setMinimumHeight(40);
    m_spinner = new CircularProgressIndicator(18, 2.0, m_processButton);
    m_spinner->hide();
    // The spinner is placed by hand inside the button, outside any layout, so it must follow the
    // button's resizes through eventFilter().
    m_processButton->installEventFilter(this);
    m_rotateButton = new QPushButton(QStringLiteral("Girar 90°"), bar);
    setKorvanStyleVariant(m_rotateButton, KorvanStyleVariant::outlinedButton);
    m_rotateButton->setIconSize(QSize(18, 18));
    m_rotateButton->setMinimumHeight(40);
    row->addWidget(m_processButton);
    row->addWidget(m_rotateButton);
    row->addStretch(1);
    column->addWidget(bar, 0);

    connect(m_processButton, &QPushButton::clicked, this,
            [this] { startDetached(processRectify(), QStringLiteral("TicketImageCropper")); });
    connect(m_rotateButton, &QPushButton::clicked, this,
            [this] { startDetached(rotateImage90(), QStringLiteral("TicketImageCropper")); });

    // The callback uses the bar, the spinner, both buttons and the canvas, so it is bound after
    // all of them exist.
    followKorvanTheme(this, [this] { applyTheme(); });
    refreshButtons();
    startDecode();
}

TicketImageCropper::~TicketImageCropper() = default;

void TicketImageCropper::applyTheme()
{
    const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;
    m_actionBar->setStyleSheet(QStringLiteral("QFrame#ticketCropActionBar { background-color: %1; border-top: 1px solid %2; }")
                                   .arg(korvan_color::cssColor(scheme.surfaceContainerLow),
                                        korvan_color::cssColor(scheme.outlineVariant)));
    m_spinner->setColor(scheme.onPrimary);
    refreshButtons();
    m_canvas->update();
}

// Derives the look of both buttons from m_processing and m_turning, so it must be called after
// either flag changes. Both actions block the buttons, but only processing changes the label and
// shows the spinner.
void TicketImageCropper::refreshButtons()
{
    const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;
    const bool busy = m_processing || m_turning;
    m_processButton->setEnabled(!busy);
    m_rotateButton->setEnabled(!busy);
    if (m_processing) {
        m_processButton->setText(QStringLiteral("Procesando…"));
        // An empty icon of the spinner's size keeps the label clear of it.
        QPixmap room(18, 18);
        room.fill(Qt::transparent);
        m_processButton->setIconSize(QSize(18, 18));
        m_processButton->setIcon(QIcon(room));
    } else {
        m_processButton->setText(QStringLiteral("Procesar"));
        m_processButton->setIconSize(QSize(20, 20));
        m_processButton->setIcon(MaterialIcons::icon(QStringLiteral("crop_free"), scheme.onPrimary));
    }
    const QColor outlinedText = KorvanTheme::of(this).outlinedButton.foreground;
    m_rotateButton->setIcon(MaterialIcons::icon(QStringLiteral("rotate_right"),
                                                outlinedText.isValid() ? outlinedText : scheme.primary));
    m_spinner->setVisible(m_processing);
    m_actionBar->layout()->activate(); // the new label gets its width before the next paint
    // Comes after the layout pass because it reads the button's new width.
    placeSpinner();
}

void TicketImageCropper::placeSpinner()
{
    if (!m_processing)
        return;
    // Where the icon would be: before the label, the pair centred.
    const int textWidth = m_processButton->fontMetrics().horizontalAdvance(m_processButton->text());
    // Spinner, gap and label. In a button 160 wide and 40 high with a label of 84, the content is
    // 110, so the spinner goes to x 25, y 11.
    const int content = 18 + 8 + textWidth;
    m_spinner->move((m_processButton->width() - content) / 2, (m_processButton->height() - 18) / 2);
    m_spinner->raise();
}

// Only watches: the base class result is passed on, so the button still handles its own resize.
bool TicketImageCropper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_processButton && event->type() == QEvent::Resize)
        placeSpinner();
    return QWidget::eventFilter(watched, event);
}

QWidget *TicketImageCropper::workArea() const
{
    return m_canvas;
}

// The largest rectangle of the picture's proportions that fits inside the inset, centred. A 432 ×
// 332 canvas leaves 400 × 300; a 1000 × 500 picture has ratio 2, above 1.33, so it takes the full
// width: 400 × 200 at (16, 66). The result is empty when there is no room or the picture has a
// zero side.
QRectF TicketImageCropper::pictureRectFor(const QSizeF &space, std::optional<QSize> picture)
{
    const double availW = space.width() - 2 * kSpaceInset;
    const double availH = space.height() - 2 * kSpaceInset;
    if (availW <= 0 || availH <= 0)
        return {};
    // Until a first picture has been decoded the size is unknown and a square stands in for it.
    const double a = picture ? double(picture->width()) / double(picture->height()) : 1.0;
    double width = 0;
    double height = 0;
    if (a > availW / availH) {
        width = availW;
        height = availW / a;
    } else {
        height = availH;
        width = a * availH;
    }
    // Written as a negation so that NaN, which a 0 × 0 picture gives as its ratio, is rejected as
    // well as zero.
    if (!(width > 0) || !(height > 0))
        return {};
    return {(availW - width) / 2 + kSpaceInset, (availH - height) / 2 + kSpaceInset, width, height};
}

QRectF TicketImageCropper::imageRect() const
{
    return pictureRectFor(QSizeF(m_canvas->size()), m_imageSize);
}

// Gives the index of the corner under a canvas point. With the default corners and the 400 × 200
// rectangle at (16, 66), the first handle is at (36, 76): a press at (50, 90) is 19.8 away and
// takes it.
std::optional<int> TicketImageCropper::hitTest(const QPointF &local) const
{
    const QRectF rect = imageRect();
    if (rect.isEmpty())
        return std::nullopt;
    // Comes before the distance test, so a press just outside the picture takes no corner even
    // when it is within reach of a handle.
    if (local.x() < rect.left() || local.x() >= rect.right() || local.y() < rect.top() || local.y() >= rect.bottom())
        return std::nullopt;
    // The first corner within reach wins, not the nearest, which matters when handles overlap.
    for (int i = 0; i < m_corners.size(); ++i) {
        const QPointF handle = normalizedToLocal(m_corners.at(i));
        if (std::hypot(handle.x() - local.x(), handle.y() - local.y()) <= kHitRadius)
            return i;
    }
    return std::nullopt;
}

// Clamped to 0–1, so a corner dragged past the edge stays on the border of the picture. With the
// rectangle starting at x 16 and 400 wide, x 216 gives 0.5 and x 500 gives 1.
QPointF TicketImageCropper::localToNormalized(const QPointF &local) const
{
    const QRectF rect = imageRect();
    if (rect.isEmpty())
        return {};
    return {std::clamp((local.x() - rect.left()) / rect.width(), 0.0, 1.0),
            std::clamp((local.y() - rect.top()) / rect.height(), 0.0, 1.0)};
}

// The inverse of localToNormalized() for points on the picture; it does not clamp.
QPointF TicketImageCropper::normalizedToLocal(const QPointF &normalized) const
{
    const QRectF rect = imageRect();
    return {rect.left() + normalized.x() * rect.width(), rect.top() + normalized.y() * rect.height()};
}

// The corner does not move on the press itself; it jumps to the pointer at the first move. A press
// that misses every handle leaves no active corner, and the moves after it are ignored.
void TicketImageCropper::dragStart(const QPointF &local)
{
    m_activeCorner = hitTest(local);
    m_dragPosition = local;
    m_canvas->update();
}

void TicketImageCropper::dragUpdate(const QPointF &local)
{
    if (!m_activeCorner)
        return;
    // Kept unclamped, unlike the corner, so the magnifier stays with the pointer beyond the
    // picture's edge.
    m_dragPosition = local;
    m_corners[*m_activeCorner] = localToNormalized(local);
    m_canvas->update();
}

void TicketImageCropper::dragEnd()
{
    m_activeCorner.reset();
    m_dragPosition.reset();
    m_canvas->update();
}

// Also ends a drag in progress, which would otherwise go on moving a corner of the new picture. It
// does not repaint; the callers see to that.
void TicketImageCropper::resetCorners()
{
    m_corners = kDefaultCorners;
    m_activeCorner.reset();
    m_dragPosition.reset();
}

void TicketImageCropper::setImageBytes(const QByteArray &imageBytes)
{
    // Compares the buffer, not its content: the same array handed in again changes nothing, while
    // equal bytes in another buffer count as a new picture. The comparison is with the host's last
    // bytes rather than the current ones, so repeating them does not undo a turn.
    if (imageBytes.isSharedWith(m_hostBytes) && imageBytes.size() == m_hostBytes.size())
        return;
    m_hostBytes = imageBytes;
    m_currentImageBytes = imageBytes;
    ++m_generation; // a decode or turn of the old picture no longer counts
    // A turn still running returns early once the generation differs and never clears this flag
    // itself, so it is cleared here.
    m_turning = false;
    resetCorners();
    refreshButtons();
    startDecode();
    m_canvas->update();
}

// Pairs the full picture with a copy for painting: 4000 × 3000 gets a preview of 2048 × 1536,
// while a smaller picture shares its pixels with the preview. It runs on the worker, so it stays
// with QImage; QPixmap belongs to the GUI thread.
TicketImageCropper::ViewPicture TicketImageCropper::viewPicture(QImage upright)
{
    ViewPicture out;
    const QSize size = upright.size();
    if (std::max(size.width(), size.height()) > kPreviewLongerSide)
        out.preview = upright.scaled(kPreviewLongerSide, kPreviewLongerSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        out.preview = upright;
    out.full = std::move(upright);
    return out;
}

void TicketImageCropper::startDecode()
{
    startDetached(decodeForView(m_currentImageBytes, m_generation), QStringLiteral("TicketImageCropper"));
}

// The bytes are taken by value because the coroutine outlives the call that starts it. The
// generation is the one current at the start and is compared again once the worker is done.
QCoro::Task<void> TicketImageCropper::decodeForView(QByteArray bytes, quint64 generation)
{
    const AliveGuard alive(this);
    // Captures the bytes and not the widget, which may be destroyed while the worker runs.
    std::function<std::optional<ViewPicture>()> work = [bytes]() -> std::optional<ViewPicture> {
        std::optional<DecodedPicture> picture = decodeUprightPicture(bytes);
        if (!picture)
            return std::nullopt;
        return viewPicture(std::move(picture->image));
    };
    std::optional<ViewPicture> picture;
    QString failure;
    try {
        picture = co_await runFileWork<std::optional<ViewPicture>>(std::move(work));
        if (!picture)
            failure = QStringLiteral("formato de imagen no reconocido");
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The alive test must come first, since m_generation is a member of a widget that may be gone.
    if (!alive || generation != m_generation)
        co_return;
    if (!failure.isEmpty())
        qDebug().noquote() << kCropperTag + QStringLiteral("decodeUiImage: ") + failure;
    adoptPicture(std::move(picture));
}

// Takes over a decoded or turned picture, or records the failure when there is none. The corners
// are left alone; callers reset them when the picture is a different one.
void TicketImageCropper::adoptPicture(std::optional<ViewPicture> picture)
{
    // paintPicture() checks its cached copy by size alone, so another picture of the same
    // proportions would still show the old one without this.
    m_scaledPreview = QPixmap();
    if (!picture) {
        // The size stays as it was; the picture area shows the broken-image mark.
        m_uiImage = {};
        m_pictureFailed = true;
    } else {
        m_imageSize = picture->full.size();
        m_uiImage = std::move(*picture);
        m_pictureFailed = false;
    }
    m_canvas->update();
}

// The worker returns both the turned JPEG and its decoded picture, so no further decode is needed.
// If the turn fails, the current picture and corners stay and the buttons are enabled again.
QCoro::Task<void> TicketImageCropper::rotateImage90()
{
    if (m_processing || m_turning)
        co_return;
    const AliveGuard alive(this);
    const quint64 generation = m_generation;
    m_turning = true;
    refreshButtons();
    struct Turned
    {
        QuarterTurn turn;
        ViewPicture picture;
    };
    std::function<std::optional<Turned>()> work = [bytes = m_currentImageBytes]() -> std::optional<Turned> {
        std::optional<QuarterTurn> turn = rotateImageQuarterTurn(bytes);
        if (!turn)
            return std::nullopt;
        ViewPicture picture = viewPicture(turn->image);
        // The view picture now holds the pixels; this drops the second reference to them.
        turn->image = QImage();
        return Turned{std::move(*turn), std::move(picture)};
    };
    std::optional<Turned> turned;
    try {
        turned = co_await runFileWork<std::optional<Turned>>(std::move(work));
    } catch (...) {
        qDebug().noquote() << kCropperTag + QStringLiteral("rotateImage90: ") + describeException(std::current_exception());
    }
    // If the host set another picture meanwhile, setImageBytes() has already cleared m_turning and
    // refreshed the buttons, so nothing is left to do.
    if (!alive || generation != m_generation)
        co_return;
    m_turning = false;
    if (turned) {
        // A decode of the picture before the turn may still be running; the new number stops it
        // from replacing the turned one.
        ++m_generation;
        m_currentImageBytes = turned->turn.jpeg;
        // Gives the host's controller the turned bytes. m_hostBytes keeps the host's own array for
        // the comparison in setImageBytes().
        m_controller.m_state->bytes = m_currentImageBytes;
        resetCorners();
        adoptPicture(std::move(turned->picture));
    }
    refreshButtons();
}

// Sends the current bytes and the four corners to the background and passes a non-empty result to
// the host. The cropper's own picture is not replaced here; an empty result only enables the
// buttons again.
QCoro::Task<void> TicketImageCropper::processRectify()
{
    // Without a known size no picture has been decoded yet, so the corners refer to nothing.
    if (!m_imageSize || m_processing || m_turning)
        co_return;
    const AliveGuard alive(this);
    m_processing = true;
    refreshButtons();
    // Copies, so dragging a corner while the work runs does not affect it.
    RectifyParams params{m_currentImageBytes, m_corners.at(0), m_corners.at(1), m_corners.at(2), m_corners.at(3)};
    QByteArray result;
    std::exception_ptr error;
    try {
        result = co_await rectifyOnBackground(std::move(params));
    } catch (...) {
        // Held until after the alive check, so no message is shown for a cropper that has been
        // closed.
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << kCropperTag + QStringLiteral("Error al rectificar: ") + describeException(error);
    if (!alive)
        co_return;
    if (error)
        MirethFeedback::error(QStringLiteral("Error al procesar: ") + mensajeErrorAmigable(error));
    else if (!result.isEmpty() && m_onRectified)
        m_onRectified(result);
    if (!alive) // the host may close its dialog from the callback
        co_return;
    // Cleared only after the callback, so a setImageBytes() made from within it still shows the
    // buttons as busy until here.
    m_processing = false;
    refreshButtons();
}

// Paints from back to front: picture, frame, magnifier. The early return for an empty rectangle
// also protects the magnifier, which divides by its width and height.
void TicketCropCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CropColors colors = cropColors(this);
    const QRectF rect = m_cropper->imageRect();
    if (rect.isEmpty()) {
        const bool noSpace = width() - 2 * kSpaceInset <= 0 || height() - 2 * kSpaceInset <= 0;
        painter.setPen(colors.muted);
        painter.drawText(QRectF(this->rect()), Qt::AlignCenter,
                         noSpace ? QStringLiteral("Esperando espacio…") : QStringLiteral("Imagen sin dimensiones"));
        return;
    }
    paintPicture(painter, rect);
    paintFrame(painter, colors);
    if (m_cropper->m_activeCorner && m_cropper->m_dragPosition)
        paintMagnifier(painter, rect, colors);
}

void TicketCropCanvas::paintPicture(QPainter &painter, const QRectF &rect)
{
    const QImage &preview = m_cropper->m_uiImage.preview;
    if (preview.isNull()) {
        if (m_cropper->m_pictureFailed) {
            const QRectF icon(rect.center() - QPointF(24, 24), QSizeF(48, 48));
            MaterialIcons::paint(&painter, icon, QStringLiteral("broken_image"), cropColors(this).muted);
        }
        // With no preview and no failure the decode is still running; the area stays blank under
        // the frame.
        return;
    }
    // The picture is stretched to the rectangle; the scaled copy is kept for
    // the drags, which repaint on every move.
    const qreal dpr = devicePixelRatioF();
    // In device pixels, for a sharp result on dense screens: a 400 × 200 rectangle at ratio 2
    // gives a copy of 800 × 400.
    const QSize target = (rect.size() * dpr).toSize();
    QPixmap &scaled = m_cropper->m_scaledPreview;
    if (scaled.isNull() || scaled.size() != target) {
        scaled = QPixmap::fromImage(preview.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(dpr);
    }
    // The source rectangle is in the pixmap's own pixels, so it uses the full size and not the
    // size divided by the ratio.
    painter.drawPixmap(rect, scaled, QRectF(QPointF(0, 0), QSizeF(scaled.size())));
}

void TicketCropCanvas::paintFrame(QPainter &painter, const CropColors &colors)
{
    const QList<QPointF> &corners = m_cropper->m_corners;
    if (corners.size() != 4)
        return;
    QPainterPath outline;
    outline.moveTo(m_cropper->normalizedToLocal(corners.at(0)));
    for (int i = 1; i < 4; ++i)
        outline.lineTo(m_cropper->normalizedToLocal(corners.at(i)));
    outline.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(korvan_color::withAlpha(colors.primary, 0.4), 2));
    painter.drawPath(outline);
    for (const QPointF &corner : corners) {
        const QPointF at = m_cropper->normalizedToLocal(corner);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.handleFill);
        painter.drawEllipse(at, kHandleRadius, kHandleRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors.primary, 2));
        painter.drawEllipse(at, kHandleRadius, kHandleRadius);
    }
}

// Draws a round lens above the pointer with the full picture enlarged inside it and a cross at the
// exact point.
void TicketCropCanvas::paintMagnifier(QPainter &painter, const QRectF &rect, const CropColors &colors)
{
    const QPointF drag = *m_cropper->m_dragPosition;
    const double half = kMagnifierSize / 2;
    // The lens is 80 high and starts 90 above the pointer, so its lower edge stays 10 clear of it.
    // A drag at (200, 150) puts the centre at (200, 100).
    const QPointF origin(drag.x() - half, drag.y() - 90);
    const QPointF center = origin + QPointF(half, half);
    painter.save();
    // Elevation: a soft shadow below the lens; then the primary rim shadow.
    for (int i = 3; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 18));
        // Three translucent discs, the largest first, add up where they overlap, so the shadow
        // fades outwards.
        painter.drawEllipse(center + QPointF(0, 2 + i), half + i, half + i);
    }
    painter.setBrush(korvan_color::withAlpha(colors.primary, 0.5));
    painter.drawEllipse(center, half + 0.5, half + 0.5);

    QPainterPath lens;
    lens.addEllipse(center, half, half);
    painter.setClipPath(lens);
    painter.fillPath(lens, colors.surface);
    const QImage &full = m_cropper->m_uiImage.full;
    if (!full.isNull()) {
        // The picture point under the pointer sits at the lens centre, three
        // screen pixels to a picture pixel; beyond the picture's edge the
        // lens shows its own background.
        const double nx = (drag.x() - rect.left()) / rect.width();
        const double ny = (drag.y() - rect.top()) / rect.height();
        const QPointF picturePoint(nx * full.width(), ny * full.height());
        // Half the lens in picture pixels plus one spare: 40 / 3 + 1 is about 14.3, which enlarges
        // to 43 and so covers the radius of 40 right to its rim.
        const double reach = half / kMagnifierZoom + 1;
        const QRectF source = QRectF(picturePoint - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
                                  .intersected(QRectF(QPointF(0, 0), QSizeF(full.size())));
        if (!source.isEmpty()) {
            // Placed from the clipped source, so the scale stays 3 at the borders. For a point 5
            // pixels from the left edge, the source starts at 0 and the target 15 left of the
            // centre.
            const QRectF target(center + (source.topLeft() - picturePoint) * kMagnifierZoom,
                                source.size() * kMagnifierZoom);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, full, source);
        }
    }
    // The white rim is centred on the lens edge, so the clip would cut off its outer half.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(center, half, half);

    const QColor red(0xF4, 0x43, 0x36);
    painter.setPen(QPen(red, 1));
    painter.drawLine(center - QPointF(8, 0), center + QPointF(8, 0));
    painter.drawLine(center - QPointF(0, 8), center + QPointF(0, 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(center, 1, 1);
    painter.restore();
}
