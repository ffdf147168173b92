/*
 * Builds the two ways of offering an update: a banner that can be dismissed and a barrier that
 * dims its area and swallows mouse input. The owner passes each new state to setState(), which
 * fills the texts, shows or hides the progress block and locks the buttons during a download.
 * Clicks leave only as signals; nothing here downloads, installs or closes anything. Both share a
 * progress bar that shows a known fraction or, without one, a sliding segment, and both take their
 * colours again when the theme changes.
 */
#include "app/update_dialogs.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_text_label.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/themed_icon_view.h"
#include "widgets/korvan_panels.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Compared with the width of the window, not of the banner: 419 is compact, 420 is not.
constexpr int kCompactBelowWidth = 420;

QColor accent()
{
    return QColor::fromRgba(kUpdateAccent);
}

using korvan_color::cssColor;
using korvan_color::withAlpha;

// The accent-coloured icons of the banner and the barrier.
ThemedIconView *accentIcon(const QString &name, int size, QWidget *parent)
{
    auto *icon = new ThemedIconView(name, size, [](const QWidget *) { return accent(); }, parent);
    // Clicks on the icon reach the widget under it, as if it were part of the background.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// The rounded tile behind the barrier's icon.
class IconTile : public QWidget
{
public:
    // The 44 px tile leaves 10 px on each side of its 24 px icon.
    explicit IconTile(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(44, 44);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = accentIcon(QStringLiteral("system_update_rounded"), 24, this);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent(), 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// A colour in the label's own style sheet: an application style sheet swap
// restores stale palettes, but never overrides a widget's own sheet.
void styleLabel(QLabel *label, const KorvanTextStyle &style, const QColor &color)
{
    label->setFont(style.font(label));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(color)));
}

QString progressPercentLabel(double progress)
{
    // Clamped before rounding half up: 0.456 gives 45.6 and then "46", while 1.2 gives "100".
    const double clamped = std::clamp(progress * 100.0, 0.0, 100.0);
    return QString::number(int(std::floor(clamped + 0.5)));
}

// The filled accent button with white bold text.
void styleAccentButton(QPushButton *button, int verticalPadding, int radius, const KorvanTextStyle &style)
{
    button->setFont(style.font(button));
    button->setCursor(Qt::PointingHandCursor);
    // The arguments fill the lowest free placeholder in turn, so their order must follow the
    // numbers: the radius is %2 and the padding %3, the reverse of the parameter order.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: %2px;"
                       " padding: %3px 16px; font-weight: 700; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:disabled { background: %5; color: %6; }")
            .arg(cssColor(accent()))
            .arg(radius)
            .arg(verticalPadding)
            .arg(cssColor(accent().darker(110)))
            .arg(cssColor(withAlpha(accent(), 0.55)))
            .arg(cssColor(withAlpha(Qt::white, 0.9))));
}

} // namespace

// Blurs by shrinking and enlarging with smooth scaling, which discards the detail. A 1200 × 600
// source goes to 100 × 50, then 50 × 25, and back to 1200 × 600. A null image gives a null image.
QImage frostedBackdrop(const QImage &source)
{
    if (source.isNull())
        return {};
    // Integer division would turn a side under 12 px into 0, and scaling to an empty size gives a
    // null image; hence the minimum of 1.
    const QSize small(std::max(1, source.width() / 12), std::max(1, source.height() / 12));
    QImage img = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    img = img.scaled(std::max(1, small.width() / 2), std::max(1, small.height() / 2), Qt::IgnoreAspectRatio,
                     Qt::SmoothTransformation);
    return img.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

// No value means the sliding segment. That covers a download still at 0 as well as a status
// message shown without a download; a progress above 1 counts as full.
std::optional<double> barValue(const UpdateOfferState &state)
{
    if (state.downloading && state.progress > 0)
        return std::clamp(state.progress, 0.0, 1.0);
    return std::nullopt;
}

} // namespace

// ---- UpdateProgressBar

UpdateProgressBar::UpdateProgressBar(int height, QColor track, QWidget *parent)
    : QWidget(parent), m_track(std::move(track)), m_animation(new QVariantAnimation(this))
{
    // The animation is only prepared here: it loops without end from 0 to 1 every 1.4 s, and
    // syncAnimation() decides when it runs.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
}

void UpdateProgressBar::setValue(std::optional<double> value)
{
    m_value = value;
    // Gaining a value stops the sliding segment, and losing it starts the segment again if the bar
    // is visible.
    syncAnimation();
    update();
}

void UpdateProgressBar::setTrackColor(const QColor &track)
{
    m_track = track;
    update();
}

void UpdateProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt has already updated isVisible() when the show and hide events arrive, so both handlers
    // can leave the decision to syncAnimation().
    syncAnimation();
}

void UpdateProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncAnimation();
}

void UpdateProgressBar::syncAnimation()
{
    // Runs only while the bar is visible and has no value, so a hidden or determinate bar causes
    // no repaints.
    const bool run = isVisible() && !m_value;
    if (run && m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
    else if (!run)
        m_animation->stop();
}

void UpdateProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box(rect());
    // At most half the height: a 5 px bar gets 2.5, and bars of 8 px or more get 4.
    const qreal radius = std::min<qreal>(4, box.height() / 2);
    QPainterPath track;
    track.addRoundedRect(box, radius, radius);
    p.fillPath(track, m_track);
    // The clip keeps the fill inside the rounded track and cuts off the part of the segment that
    // lies beyond either end.
    p.setClipPath(track);
    QRectF bar;
    if (m_value) {
        bar = QRectF(0, 0, box.width() * *m_value, box.height());
    } else {
        // A segment of 40 % that slides across and wraps.
        const qreal segment = box.width() * 0.4;
        // With a width of 200 the segment is 80 wide and x runs from -80 through 60 at half phase
        // to 200. It is fully outside at both ends, so the jump back to the start is not seen.
        const qreal x = -segment + (box.width() + segment) * m_phase;
        bar = QRectF(x, 0, segment, box.height());
    }
    p.setBrush(accent());
    p.drawRoundedRect(bar, radius, radius);
}

// ---- SoftUpdateBanner

SoftUpdateBanner::SoftUpdateBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SoftUpdateBanner"));
    // Leaves the area outside the rounded shape see-through, as paintEvent() does not fill the
    // corners.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_icon = accentIcon(QStringLiteral("system_update_alt_rounded"), 36, this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The style is worked out from the parent widget, so the title must stay a direct child of the
    // banner. Under another parent the cast gives null and the larger style is used.
    m_title = new ElidedTextLabel(
        QStringLiteral("Nueva versión disponible"),
        [](const QWidget *w) {
            const auto *banner = qobject_cast<const SoftUpdateBanner *>(w->parentWidget());
            const bool compact = banner && banner->isCompact();
            const KorvanThemeData theme = KorvanTheme::of(w);
            const KorvanTextStyle base = compact ? theme.text.titleSmall : theme.text.titleMedium;
            return base.withWeight(700).withColor(theme.dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1A1A1A));
        },
        this);
    texts->addWidget(m_title);
    // This callback reads `m_compact` and `m_bodyColor`, so whoever changes either must also ask
    // the label to update.
    m_body = new FinanzasClampedText(
        {},
        [this](const QWidget *context) {
            const KorvanThemeData theme = KorvanTheme::of(context);
            KorvanTextStyle style = m_compact ? theme.text.bodySmall : theme.text.bodyMedium;
            style.height = 1.35;
            return style.withColor(m_bodyColor);
        },
        2, Qt::AlignLeft, this);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("SoftUpdateBannerClose"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(20, 20));
    m_close->setMinimumSize(36, 36);
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setCursor(Qt::PointingHandCursor);
    // The banner only reports the click and stays visible until its owner removes it.
    connect(m_close, &QToolButton::clicked, this, &SoftUpdateBanner::dismissRequested);
    row->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(row);

    // The bar, the status and their top margin share one widget, so hiding it leaves no gap in the
    // column.
    m_progressBlock = new QWidget(this);
    auto *progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 10, 0, 0);
    progress->setSpacing(6);
    m_bar = new UpdateProgressBar(5, withAlpha(Qt::white, 0.12), m_progressBlock);
    progress->addWidget(m_bar);
    m_status = new QLabel(m_progressBlock);
    m_status->setWordWrap(true);
    progress->addWidget(m_status);
    column->addWidget(m_progressBlock);

    column->addSpacing(10);
    m_button = new QPushButton(QStringLiteral("Actualizar"), this);
    m_button->setObjectName(QStringLiteral("SoftUpdateBannerButton"));
    connect(m_button, &QPushButton::clicked, this, &SoftUpdateBanner::updateRequested);
    column->addWidget(m_button);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(withAlpha(Qt::black, 0.18));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);

    // Stays hidden until setState() brings a download or a status message.
    m_progressBlock->hide();
    followKorvanTheme(this, [this] {
        applyLayoutClass();
        applyColors();
    });
}

QString SoftUpdateBanner::bodyText(const AppVersionManifest &manifest)
{
    // Notes of spaces alone count as missing. For version name 2.1 the text is then "Versión 2.1
    // disponible. Descárgala e instálala ahora."
    const QString notes = manifest.releaseNotes().value_or(QString()).trimmed();
    if (!notes.isEmpty())
        return notes;
    return QStringLiteral("Versión ") + manifest.versionName() + QStringLiteral(" disponible. Descárgala e instálala ahora.");
}

QString SoftUpdateBanner::buttonLabel(bool downloading, double progress)
{
    // `progress` matters only during a download: 0.456 gives "Descargando… 46%".
    if (!downloading)
        return QStringLiteral("Actualizar");
    return QStringLiteral("Descargando… ") + progressPercentLabel(progress) + QLatin1Char('%');
}

void SoftUpdateBanner::setState(const UpdateOfferState &state)
{
    m_body->setText(bodyText(state.manifest));
    // A message alone is enough to show the block. The bar then has no value and slides.
    const bool showProgress = state.downloading || state.statusMessage.has_value();
    m_progressBlock->setVisible(showProgress);
    m_bar->setValue(barValue(state));
    m_status->setVisible(state.statusMessage.has_value());
    m_status->setText(state.statusMessage.value_or(QString()));
    m_button->setText(buttonLabel(state.downloading, state.progress));
    // Both buttons are locked during a download, so it can be neither requested twice nor
    // dismissed from here.
    m_button->setEnabled(!state.downloading);
    m_close->setEnabled(!state.downloading);
    // The texts and the progress block change the height needed, so the parent layout has to ask
    // for it again.
    updateGeometry();
}

// Expects an image that is already blurred; paintEvent() only stretches it over the banner.
void SoftUpdateBanner::setBackdrop(const QImage &blurred)
{
    m_backdrop = blurred;
    update();
}

void SoftUpdateBanner::applyLayoutClass()
{
    // Must come first, because the margins, the icon size and both text callbacks depend on it.
    m_compact = KorvanTheme::windowSize(this).width() < kCompactBelowWidth;
    const KorvanThemeData theme = KorvanTheme::of(this);
    layout()->setContentsMargins(m_compact ? QMargins(12, 12, 8, 12) : QMargins(18, 16, 12, 16));
    m_icon->setFixedSize(m_compact ? 28 : 36, m_compact ? 28 : 36);
    // The text styles are computed on demand, so changing `m_compact` does not reach the labels by
    // itself: each must be measured and painted again.
    m_body->updateGeometry();
    m_body->update();
    styleAccentButton(m_button, 12, 10, theme.text.labelLarge.withWeight(700));
    m_title->updateGeometry();
    m_title->update();
    updateGeometry();
}

void SoftUpdateBanner::applyColors()
{
    const bool dark = KorvanTheme::isDark(this);
    // The same pair of colours is written in the title's own style callback. Here it serves only
    // the close button, so a change has to be made in both places.
    const QColor title = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1A1A1A);
    const QColor body = dark ? withAlpha(Qt::white, 0.85) : withAlpha(QColor::fromRgba(0xFF2D2D2D), 0.90);
    // Stored before the update below, because the body's style callback reads the field.
    m_bodyColor = body;
    m_body->update();
    styleLabel(m_status, KorvanTheme::of(this).text.bodySmall, body);
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close_rounded"), withAlpha(title, 0.80)));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 18px; background: transparent; }"
                                          "QToolButton:hover { background: %1; }")
                               .arg(cssColor(withAlpha(title, 0.08))));
    m_bar->setTrackColor(withAlpha(Qt::white, 0.12));
    update();
}

// Leaves the answer to the layout, which counts wrapped text at this width and skips the progress
// block while it is hidden.
int SoftUpdateBanner::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void SoftUpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_compact ? 14 : 20;
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.save();
    p.setClipPath(shape);
    // Without a backdrop only the glass gradient is painted, over whatever lies behind the banner.
    if (!m_backdrop.isNull())
        p.drawImage(box, m_backdrop);
    const bool dark = KorvanTheme::isDark(this);
    QLinearGradient glass(box.topLeft(), box.bottomRight());
    // The white fades from the top left to the bottom right: 12 % to 4 % in the dark theme, 72 %
    // to 48 % in the light one.
    glass.setColorAt(0, withAlpha(Qt::white, dark ? 0.12 : 0.72));
    glass.setColorAt(1, withAlpha(Qt::white, dark ? 0.04 : 0.48));
    p.fillPath(shape, glass);
    p.restore();
    QPainterPath edge;
    // Half a pixel inwards centres the 1 px line within the outermost pixels. The radius shrinks
    // by the same amount, so the line runs parallel to the shape's edge.
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.setPen(QPen(QColor::fromRgba(0x40FFFFFF), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

// ---- ForceUpdateBarrier

ForceUpdateBarrier::ForceUpdateBarrier(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForceUpdateBarrier"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    // Created without a parent, because it is handed to the card below.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(content));
    m_title = new QLabel(QStringLiteral("Actualización obligatoria"), content);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    column->addSpacing(14);
    m_message = new QLabel(content);
    m_message->setWordWrap(true);
    // The message is wrapped in a `div` to set its line height, so it has to be read as rich text.
    m_message->setTextFormat(Qt::RichText);
    column->addWidget(m_message);

    m_notes = new QLabel(content);
    m_notes->setWordWrap(true);
    m_notes->setContentsMargins(0, 10, 0, 0);
    column->addWidget(m_notes);

    m_progressBlock = new QWidget(content);
    auto *progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 16, 0, 0);
    progress->setSpacing(8);
    // The track colour is left invalid here, as it depends on the theme; applyColors() sets it.
    m_bar = new UpdateProgressBar(6, QColor(), m_progressBlock);
    progress->addWidget(m_bar);
    m_status = new QLabel(m_progressBlock);
    m_status->setWordWrap(true);
    progress->addWidget(m_status);
    column->addWidget(m_progressBlock);

    column->addSpacing(18);
    m_button = new QPushButton(QStringLiteral("Descargar e instalar"), content);
    m_button->setObjectName(QStringLiteral("ForceUpdateBarrierButton"));
    connect(m_button, &QPushButton::clicked, this, &ForceUpdateBarrier::updateRequested);
    column->addWidget(m_button);

    // The look is a callback that reads the theme of the widget it is given, so the fill is not
    // fixed at construction.
    m_card = new KorvanSurface(content, QMargins(22, 22, 22, 18), [](const QWidget *w) {
        KorvanSurfaceLook look;
        look.fill = KorvanTheme::of(w).scheme.surface;
        look.radius = 20;
        look.border = withAlpha(accent(), 0.35);
        look.borderWidth = 1;
        look.shadow = withAlpha(Qt::black, 0.25);
        look.shadowOffset = QPointF(0, 10);
        look.shadowBlur = 24;
        return look;
    }, this);

    m_progressBlock->hide();
    m_notes->hide();
    // Focus given to the barrier goes to its button, so the keyboard can press it directly.
    setFocusProxy(m_button);
    // The card is placed by hand: follow its content when that grows or shrinks.
    m_card->installEventFilter(this);
    followKorvanTheme(this, [this] { applyColors(); });
}

QString ForceUpdateBarrier::messageText(const AppVersionManifest &manifest, const QString &localVersionName,
                                        std::optional<qint64> localVersionCode)
{
    // An unknown local code is shown as a question mark: version 2.0 without a code reads "(2.0
    // +?)", and with code 15 "(2.0 +15)".
    const QString code = localVersionCode ? QString::number(*localVersionCode) : QStringLiteral("?");
    return QStringLiteral("Tu versión (") + localVersionName + QStringLiteral(" +") + code
        + QStringLiteral(") ya no es compatible. Instala ") + manifest.versionName() + QStringLiteral(" (+")
        + QString::number(manifest.versionCode()) + QStringLiteral(") para continuar.");
}

void ForceUpdateBarrier::setState(const UpdateOfferState &state, const QString &localVersionName,
                                  std::optional<qint64> localVersionCode)
{
    // The version names are inserted into rich text, so the whole sentence is escaped first;
    // otherwise a "<" in a name would be read as markup. The `div` is added after escaping, so
    // that it still works as markup.
    m_message->setText(QStringLiteral("<div style=\"line-height:135%;\">")
                       + messageText(state.manifest, localVersionName, localVersionCode).toHtmlEscaped()
                       + QStringLiteral("</div>"));
    const QString notes = state.manifest.releaseNotes().value_or(QString()).trimmed();
    m_notes->setText(notes);
    // Empty or blank notes hide the label, and its 10 px top margin goes with it.
    m_notes->setVisible(!notes.isEmpty());
    m_progressBlock->setVisible(state.downloading || state.statusMessage.has_value());
    m_bar->setValue(barValue(state));
    m_status->setVisible(state.statusMessage.has_value());
    m_status->setText(state.statusMessage.value_or(QString()));
    m_button->setText(state.downloading ? QStringLiteral("Descargando…") : QStringLiteral("Descargar e instalar"));
    // The barrier has no close button, so during a download it offers no action at all.
    m_button->setEnabled(!state.downloading);
    // The new texts may need another height, and no layout manages the card.
    placeCard();
}

void ForceUpdateBarrier::applyColors()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const QColor onSurface = theme.scheme.onSurface;
    styleLabel(m_title, theme.text.titleMedium.withWeight(800), onSurface);
    styleLabel(m_message, theme.text.bodyMedium, withAlpha(onSurface, 0.85));
    styleLabel(m_notes, theme.text.bodySmall, withAlpha(onSurface, 0.70));
    styleLabel(m_status, theme.text.bodySmall, withAlpha(onSurface, 0.85));
    m_bar->setTrackColor(withAlpha(onSurface, 0.12));
    styleAccentButton(m_button, 14, 12, theme.text.labelLarge.withWeight(700));
    // The fonts set above change the height of the content, so the card is measured again.
    placeCard();
    update();
}

void ForceUpdateBarrier::placeCard()
{
    // Keeps 24 px free on each side up to a width of 420: a 1000 px barrier gives 420, a 400 px
    // one gives 352, and one under 48 px gives 0 instead of a negative width.
    const int width = std::max(0, std::min(420, this->width() - 48));
    // If the card reports no height for this width, its size hint is used. In both cases the card
    // is never taller than the barrier.
    const int height = std::min(this->height(), m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width)
                                                                                  : m_card->sizeHint().height());
    m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool ForceUpdateBarrier::eventFilter(QObject *watched, QEvent *event)
{
    // Deferred to the next pass of the event loop, because the filter runs before the card has
    // handled the request itself. With `this` as context, the call is dropped if the barrier is
    // destroyed first. The event is not consumed, so the card still receives it.
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &ForceUpdateBarrier::placeCard);
    return QWidget::eventFilter(watched, event);
}

void ForceUpdateBarrier::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeCard();
}

void ForceUpdateBarrier::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void ForceUpdateBarrier::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Dims the whole area with 55 % black; the card is a child and is painted on top.
    p.fillRect(rect(), withAlpha(Qt::black, 0.55));
}

// An ignored mouse event would pass on to the parent widget. Accepting it here stops presses
// beside the card, and those its widgets leave unhandled; the handlers below do the same for
// releases, double clicks and the wheel.
void ForceUpdateBarrier::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ForceUpdateBarrier::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ForceUpdateBarrier::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

// Without this the wheel could scroll a parent view while the barrier is shown.
void ForceUpdateBarrier::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
