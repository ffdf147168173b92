/*
 * Paints a blurred rounded rectangle in a sibling widget kept directly beneath its target. Events
 * of the target and changes to the shadow's look lead to follow(), which copies parent,
 * visibility, position and stacking. Painting reuses a cached image, rebuilt when the look, the
 * sampled size or the device pixel ratio changes. Large targets share one small sample, cut into
 * nine slices and stretched, so resizing them seldom needs a new blur.
 */
#include "widgets/korvan_drop_shadow.h"

#include "widgets/companion_events.h"

#include <QPainter>

#include <cmath>

QT_BEGIN_NAMESPACE
// Qt's blur, exported by QtWidgets: the one QGraphicsDropShadowEffect uses.
void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);
QT_END_NAMESPACE

KorvanDropShadow::KorvanDropShadow(QWidget *target)
    : QWidget(target->parentWidget())
    , m_target(target)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // The shadow is the target's sibling, not its child, so deleting the target would otherwise
    // leave it on screen.
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
}

void KorvanDropShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    lookChanged();
}

void KorvanDropShadow::setOffset(const QPointF &offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The offset only moves the widget and is not part of the cached image, so no new blur is
    // needed.
    follow();
}

void KorvanDropShadow::setBlurRadius(double radius)
{
    if (radius == m_blur)
        return;
    m_blur = radius;
    lookChanged();
}

void KorvanDropShadow::setCornerRadius(double radius)
{
    if (radius == m_corner)
        return;
    m_corner = radius;
    lookChanged();
}

void KorvanDropShadow::setShapeOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    lookChanged();
}

void KorvanDropShadow::lookChanged()
{
    // Colour, blur, corner radius and opacity are all baked into the cached image.
    m_cache = QImage();
    follow();
    update();
}

int KorvanDropShadow::padding() const
{
    return int(std::ceil(m_blur));
}

bool KorvanDropShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && movesCompanions(event))
        follow();
    return QWidget::eventFilter(watched, event);
}

void KorvanDropShadow::follow()
{
    if (!m_target)
        return;
    QWidget *parent = m_target->parentWidget();
    // stackUnder() works only between siblings, so the parent is matched first. setParent() also
    // hides the widget, which show() below undoes.
    if (parentWidget() != parent)
        setParent(parent);
    // Visibility is asked relative to the parent, so the shadow is ready even while an ancestor is
    // still hidden. With neither blur nor offset it would lie wholly under the target.
    const bool shown = parent && m_target->isVisibleTo(parent) && m_color.isValid() && m_color.alpha() > 0
                       && (m_blur > 0 || !m_offset.isNull());
    if (!shown) {
        hide();
        return;
    }
    const int pad = padding();
    // A 200x100 target at (20, 20) with blur 12 and offset (0, 4) gives a 224x124 shadow at (8,
    // 12).
    setGeometry(m_target->geometry().adjusted(-pad, -pad, pad, pad).translated(m_offset.toPoint()));
    stackUnder(m_target);
    show();
}

int KorvanDropShadow::sliceMargin() const
{
    // Past this far from each side a blurred straight edge no longer changes along its length.
    return int(std::ceil(m_corner)) + 3 * padding() + 1;
}

QImage KorvanDropShadow::blurredShape(const QSize &size, double dpr) const
{
    const int pad = padding();
    const QSizeF padded(size.width() + 2 * pad, size.height() + 2 * pad);
    QImage shape((padded * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(dpr);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Only the alpha of this black matters: the blur runs on alpha alone and the colour comes
        // afterwards.
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(m_opacity)));
        p.drawRoundedRect(QRectF(QPointF(pad, pad), QSizeF(size)), m_corner, m_corner);
    }
    QImage blurred(shape.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(dpr);
    blurred.fill(Qt::transparent);
    {
        QPainter p(&blurred);
        qt_blurImage(&p, shape, m_blur, false, true);
    }
    {
        QPainter p(&blurred);
        // SourceIn keeps the blurred alpha and replaces the black with the shadow colour, whose
        // own alpha scales the result.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), padded), m_color);
    }
    return blurred;
}

void KorvanDropShadow::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    const QSize size = m_target->size();
    const double dpr = devicePixelRatioF();
    const int m = sliceMargin();
    // A target larger than the sample in both directions is drawn from the
    // shadow of a small rectangle: corners as they are, each edge stretched
    // from the sample's middle row or column. So one blur serves every size.
    // The blur works on pairs of pixels: the sample keeps the target's parity
    // so its far corners fall on the same pairs.
    const QSize sample(2 * m + 2 - size.width() % 2, 2 * m + 2 - size.height() % 2);
    const bool sliced = size.width() > sample.width() && size.height() > sample.height();
    const QSize shapeSize = sliced ? sample : size;
    if (m_cache.isNull() || m_cacheSize != shapeSize || m_cacheDpr != dpr) {
        m_cache = blurredShape(shapeSize, dpr);
        m_cacheSize = shapeSize;
        m_cacheDpr = dpr;
    }
    QPainter painter(this);
    if (!sliced) {
        painter.drawImage(QPointF(0, 0), m_cache);
        return;
    }
    // Per direction: the leading slice, the one middle line, the trailing slice.
    const int lead = padding() + m;
    // Continuing with m = 53 and padding 12, lead is 65. A width of 300 with a sample of 108 gives
    // whole 324 and trail 66, so the one-pixel line at 65 is stretched over 193.
    const auto slices = [&](int targetLength, int sampleLength, int *dest, int *destLength, int *from, int *fromLength) {
        const int whole = targetLength + 2 * padding();
        const int trail = sampleLength + 2 * padding() - lead - 1;
        dest[0] = 0, destLength[0] = lead, from[0] = 0, fromLength[0] = lead;
        dest[1] = lead, destLength[1] = whole - lead - trail, from[1] = lead, fromLength[1] = 1;
        dest[2] = whole - trail, destLength[2] = trail, from[2] = lead + 1, fromLength[2] = trail;
    };
    int dx[3], dw[3], sx[3], sw[3], dy[3], dh[3], sy[3], sh[3];
    slices(size.width(), sample.width(), dx, dw, sx, sw);
    slices(size.height(), sample.height(), dy, dh, sy, sh);
    // Target rectangles are in logical units, but source rectangles address the image's real
    // pixels, hence the factor dpr.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            painter.drawImage(QRectF(dx[i], dy[j], dw[i], dh[j]), m_cache,
                              QRectF(sx[i] * dpr, sy[j] * dpr, sw[i] * dpr, sh[j] * dpr));
}
