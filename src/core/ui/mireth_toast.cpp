/*
 * Draws two message cards: a floating toast that slides and fades in over a blurred copy of what
 * lies beneath it, and a plainer snack bar that shows itself on construction. The toast takes two
 * steps: its constructor lays it out, then start() captures the backdrop and runs the entry
 * animation and closing timer. dismiss() plays the exit and ends in the dismissed signal, on which
 * the creator removes the card. One progress value drives both the toast's position and the
 * opacity of its painted card. Both cards are children of their window and follow its size through
 * an event filter.
 */
#include "core/ui/mireth_toast.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 24;
constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 560;
constexpr qreal kRadius = 24;
constexpr qreal kBlurSigma = 32;

// The label renders rich text, so the message is escaped before the line-break tags are added;
// markup inside a message shows as plain text.
QString messageHtml(const QString &message)
{
    // Line breaks of the message are kept; nothing is cut.
    return QStringLiteral("<div style=\"line-height:135%;\">") + message.toHtmlEscaped().replace('\n', "<br>")
        + QStringLiteral("</div>");
}

QFont messageFont(const QWidget *w)
{
    QFont f = w->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.12);
    return f;
}

// One horizontal and one vertical box pass; three of them approximate a
// Gaussian blur.
void boxBlurPass(QImage &img, int radius)
{
    if (radius < 1)
        return;
    const int w = img.width();
    const int h = img.height();
    QImage tmp(img.size(), img.format());
    // Averages along each row or column with a running sum, so the cost per pixel does not grow
    // with the radius. It assumes four bytes per pixel, which the conversion in gaussianBlurred
    // guarantees.
    auto pass = [radius](const QImage &src, QImage &dst, bool horizontal) {
        const int w = src.width();
        const int h = src.height();
        const int lines = horizontal ? h : w;
        const int len = horizontal ? w : h;
        for (int line = 0; line < lines; ++line) {
            int sum[4] = {0, 0, 0, 0};
            auto px = [&](int i) -> const uchar * {
                // Positions past either end repeat the edge pixel, so the divisor stays the same
                // there and the borders do not darken.
                i = std::clamp(i, 0, len - 1);
                return horizontal ? src.constScanLine(line) + i * 4 : src.constScanLine(i) + line * 4;
            };
            for (int i = -radius; i <= radius; ++i)
                for (int c = 0; c < 4; ++c)
                    sum[c] += px(i)[c];
            const int span = 2 * radius + 1;
            for (int i = 0; i < len; ++i) {
                uchar *out = horizontal ? dst.scanLine(line) + i * 4 : dst.scanLine(i) + line * 4;
                for (int c = 0; c < 4; ++c)
                    out[c] = uchar(sum[c] / span);
                // Moves the window one pixel on. With radius 2 the sum for pixel 0 covers -2 to 2;
                // for pixel 1 it gains pixel 3 and loses -2, which clamps to pixel 0.
                const uchar *add = px(i + radius + 1);
                const uchar *sub = px(i - radius);
                for (int c = 0; c < 4; ++c)
                    sum[c] += add[c] - sub[c];
            }
        }
    };
    Q_UNUSED(w);
    Q_UNUSED(h);
    // Rows go into the temporary image and columns come back into the original, so neither pass
    // reads pixels it has already overwritten.
    pass(img, tmp, true);
    pass(tmp, img, false);
}

QImage gaussianBlurred(const QImage &source, qreal sigma)
{
    if (source.isNull())
        return {};
    // Blurring a quarter-size copy is indistinguishable at this sigma and far cheaper.
    const int scale = 4;
    // The floor of 1 keeps an image narrower or lower than four pixels from shrinking to nothing.
    QImage small = source.scaled(std::max(1, source.width() / scale), std::max(1, source.height() / scale),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal s = sigma / scale;
    // Picks the box radius whose three passes come close to the wanted sigma. For sigma 32 the
    // reduced value is 8: the root of 257 is about 16.03, less 1 and halved gives 7.5, which
    // rounds to radius 8, a box 17 pixels wide.
    const int radius = int(std::lround((std::sqrt(12.0 * s * s / 3.0 + 1.0) - 1.0) / 2.0));
    for (int i = 0; i < 3; ++i)
        boxBlurPass(small, radius);
    return small.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Errors and warnings have a close button and stay longer, 4 and 3 seconds; success and info have
// none and stay 2 and 2.5 seconds.
MirethToastKind MirethToastKind::error()
{
    return {QStringLiteral("error"), QColor::fromRgba(0xFFEF9A9A), 4000, true};
}

MirethToastKind MirethToastKind::warning()
{
    return {QStringLiteral("warning_rounded"), QColor::fromRgba(0xFFF59E0B), 3000, true};
}

MirethToastKind MirethToastKind::success()
{
    return {QStringLiteral("check_circle"), QColor::fromRgba(0xFF22C55E), 2000, false};
}

MirethToastKind MirethToastKind::info()
{
    return {QStringLiteral("info_outline"), QColor::fromRgba(0xFF22C55E), 2500, false};
}

// Keeps the card between the minimum and maximum width, but never wider than the window less its
// margins. A 1000-pixel window turns a preferred 700 into 560 and 100 into 280; a 200-pixel window
// leaves 168, below the minimum.
int MirethFloatingToast::cardWidth(int windowWidth, int preferredWidth)
{
    const int available = std::max(0, windowWidth - 2 * kSideMargin);
    // Never below kMinWidth, so the clamp on the next line always gets a valid range, even in a
    // tiny window.
    const int maxWidth = std::clamp(available, kMinWidth, kMaxWidth);
    return std::min(available, std::clamp(preferredWidth, kMinWidth, maxWidth));
}

MirethFloatingToast::MirethFloatingToast(QWidget *overlay, const MirethToastKind &kind, const QString &message)
    : QWidget(overlay), m_kind(kind), m_message(message), m_overlay(overlay), m_text(new QLabel),
      m_timer(new QTimer(this)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("MirethFloatingToast"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);

    const KorvanColorScheme scheme = KorvanTheme::of(overlay).scheme;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setFixedSize(18, 18);
    icon->setPixmap(MaterialIcons::pixmap(kind.iconName, 18, kind.color, overlay->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text->setTextFormat(Qt::RichText);
    m_text->setText(messageHtml(message));
    m_text->setWordWrap(true);
    m_text->setFont(messageFont(this));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, scheme.onSurface);
    m_text->setPalette(pal);
    m_text->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_text, 1, Qt::AlignTop);
    if (kind.dismissible) {
        m_close = new QToolButton;
        m_close->setObjectName(QStringLiteral("MirethToastClose"));
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->setAutoRaise(true);
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), scheme.onSurfaceVariant));
        m_close->setIconSize(QSize(16, 16));
        m_close->setFixedSize(32, 32);
        m_close->setToolTip(QStringLiteral("Cerrar"));
        m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; background: transparent; }"
                                              "QToolButton:hover { background: %1; }")
                                   .arg(korvan_color::withAlpha(scheme.onSurface, 0.08).name(QColor::HexArgb)));
        connect(m_close, &QToolButton::clicked, this, &MirethFloatingToast::dismiss);
        row->addWidget(m_close, 0, Qt::AlignTop);
    }

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_dismissing)
            dismiss();
    });
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        place();
        update();
    });
    overlay->installEventFilter(this);
    // Sets the geometry now, because start() captures the backdrop from the card's x, width and
    // height.
    place();
}

// Zero until start() has been called, since the interval is set there.
int MirethFloatingToast::autoCloseMs() const
{
    return m_timer->interval();
}

void MirethFloatingToast::start()
{
    // Taken while the card is still hidden, so it does not appear in its own backdrop.
    captureBackdrop();
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    show();
    raise();
    m_animation->start();
    m_timer->start(m_kind.durationMs);
}

void MirethFloatingToast::dismiss()
{
    if (m_dismissing)
        return;
    // The close button and the timer can both ask for dismissal; the flag lets only the first
    // request start the exit.
    m_dismissing = true;
    m_timer->stop();
    m_animation->stop();
    // Leaves from wherever the entry had got to: a card closed at progress 0.4 goes from 0.4 to 0,
    // without a jump to fully shown.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InCubic);
    // Connected only here, so the end of the entry animation does not count as a dismissal.
    connect(m_animation, &QVariantAnimation::finished, this, &MirethFloatingToast::dismissed, Qt::UniqueConnection);
    m_animation->start();
}

bool MirethFloatingToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_overlay && event->type() == QEvent::Resize) {
        // Placed first, because the capture reads the new x, width and height.
        place();
        captureBackdrop();
    }
    return false;
}

void MirethFloatingToast::place()
{
    if (!m_overlay)
        return;
    const int windowWidth = m_overlay->width();
    const QFontMetrics fm(messageFont(this));
    int preferredText = 0;
    // Lines are measured separately, so the longest one decides the preferred width and not the
    // whole message run together.
    for (const QString &line : m_message.split('\n'))
        preferredText = std::max(preferredText, fm.horizontalAdvance(line) + 2);
    // Repeats the constructor's row: left margin, icon, gap and right margin make 60, and the
    // close button with its gap brings it to 102. Changes to that layout must be made here too.
    const int chrome = 16 + 18 + 10 + 16 + (m_close ? 10 + 32 : 0);
    const int width = cardWidth(windowWidth, preferredText + chrome);
    // The text wraps, so the height depends on the width just chosen; the size hint serves when
    // the layout gives no such height.
    const int height = std::max(48, layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width)
                                                                        : layout()->sizeHint().height());
    const int x = (windowWidth - width) / 2;
    // In a window 800 high, a 48-high card rests at 728 and starts its entry at 742.
    const int restY = m_overlay->height() - kBottomMargin - height;
    // Slides up from 30 % of its own height below its place.
    const int y = restY + int((1.0 - m_progress) * 0.3 * height);
    setGeometry(x, y, width, height);
}

void MirethFloatingToast::captureBackdrop()
{
    // Grabbing a window that was never shown first delivers its pending
    // resize, which lands back here through the event filter: one capture at
    // a time (there is one GUI thread).
    static bool capturing = false;
    if (!m_overlay || capturing)
        return;
    const QScopedValueRollback<bool> once(capturing, true);
    // Grabbing the window also paints its children, so a visible card is hidden for the capture
    // and shown again afterwards.
    const bool wasVisible = isVisible();
    if (wasVisible)
        setVisible(false);
    // Uses the resting place, not the current y, so a capture made during the slide still shows
    // what lies behind the card's final position.
    const QRect restRect(x(), m_overlay->height() - kBottomMargin - height(), width(), height());
    m_backdrop = gaussianBlurred(m_overlay->grab(restRect).toImage(), kBlurSigma);
    if (wasVisible)
        setVisible(true);
}

void MirethFloatingToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    // Inset by half a pixel so that the one-pixel outline falls on whole pixels and stays sharp.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);

    // Soft shadow: black at 6 %, two pixels down.
    p.save();
    p.translate(0, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 15));
    p.drawPath(shape);
    p.restore();

    p.save();
    // The clip keeps backdrop, tint and highlight inside the rounded corners. It is undone before
    // the outline is drawn, as it would cut off the outer half of that line.
    p.setClipPath(shape);
    if (!m_backdrop.isNull())
        p.drawImage(QRectF(rect()), m_backdrop);
    // A thin white veil over the backdrop, about 8 % on dark themes and 12 % on light ones.
    const bool dark = KorvanTheme::isDark(this);
    p.fillPath(shape, QColor::fromRgba(dark ? 0x14FFFFFF : 0x1FFFFFFF));
    // The top highlight strip.
    QLinearGradient highlight(0, 0, 0, 3);
    highlight.setColorAt(0, QColor::fromRgba(0x4DFFFFFF));
    highlight.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    p.fillRect(QRectF(0, 0, width(), 3), highlight);
    p.restore();

    p.setPen(QPen(QColor::fromRgba(0x40FFFFFF), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

MirethSnackBar::MirethSnackBar(QWidget *window, const MirethToastKind &kind, const QString &message)
    : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("MirethSnackBar"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    const KorvanColorScheme scheme = KorvanTheme::of(window).scheme;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedSize(22, 22);
    icon->setPixmap(MaterialIcons::pixmap(kind.iconName, 22, kind.color, window->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new QLabel(message);
    text->setWordWrap(true);
    text->setFont(messageFont(this));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, scheme.onSurface);
    text->setPalette(pal);
    row->addWidget(text, 1, Qt::AlignTop);
    if (kind.dismissible) {
        // Stays until closed or replaced.
        m_close = new QToolButton;
        m_close->setText(QStringLiteral("Cerrar"));
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->setAutoRaise(true);
        m_close->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-weight: 600; padding: 4px 8px; }")
                                   .arg(scheme.onSurfaceVariant.name()));
        connect(m_close, &QToolButton::clicked, this, [this] {
            hide();
            deleteLater();
        });
        row->addWidget(m_close, 0, Qt::AlignTop);
    } else {
        // With the bar as context, the timer's call is dropped when the bar is replaced and
        // deleted earlier.
        QTimer::singleShot(kind.durationMs, this, [this] {
            hide();
            deleteLater();
        });
    }
    window->installEventFilter(this);
    place();
    show();
    raise();
}

bool MirethSnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return false;
}

void MirethSnackBar::place()
{
    if (!m_window)
        return;
    // Takes the full window width less its margins, with no upper limit as the toast has: a
    // 1000-pixel window gives 968. A window narrower than both margins gives 0, not a negative
    // width.
    const int width = std::max(0, m_window->width() - 2 * kSideMargin);
    const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry(kSideMargin, m_window->height() - kBottomMargin - height, width, height);
}

void MirethSnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KorvanTheme::of(this).scheme.surfaceContainerHighest);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}
