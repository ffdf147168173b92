#include "features/general/bento/resultados_bento.h"

#include "core/formatting/app_format.h"
#include "core/formatting/decimal.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QColor bentoAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A wrapping label whose style follows the theme.
QLabel *bentoLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style, QWidget *parent,
                   bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    followKorvanTheme(label, [label, style] { style(label).applyTo(label); });
    return label;
}

} // namespace

QLabel *resultadosBentoLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style,
                             QWidget *parent, bool wrap)
{
    return bentoLabel(text, std::move(style), parent, wrap);
}

namespace {

// The icon in a tinted circle.
class BentoIconBadge : public QWidget
{
public:
    BentoIconBadge(QString icon, int size, std::function<QColor(const QWidget *)> color, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_color(this);
        p.setPen(Qt::NoPen);
        p.setBrush(bentoAlpha(c, KorvanTheme::isDark(this) ? 0.22 : 0.14));
        p.drawEllipse(rect());
        const int inner = width() * 58 / 100;
        MaterialIcons::paint(&p, QRectF((width() - inner) / 2.0, (height() - inner) / 2.0, inner, inner), m_icon, c);
    }

private:
    QString m_icon;
    std::function<QColor(const QWidget *)> m_color;
};

void paintBentoCard(QWidget *w, const QColor &fill, const QColor &border, double radius)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

// ---- ResultadosBentoSectionCard

ResultadosBentoSectionCard::ResultadosBentoSectionCard(const QString &icon, const QString &title, QWidget *body,
                                                       QWidget *parent)
    : ResultadosBentoSectionCard(icon, title, body, ResultadosBentoSectionCardOptions(), parent)
{
}

ResultadosBentoSectionCard::ResultadosBentoSectionCard(const QString &icon, const QString &title, QWidget *body,
                                                       ResultadosBentoSectionCardOptions options, QWidget *parent)
    : QWidget(parent), m_title(title), m_body(body), m_options(options),
      m_expanded(!options.collapsible || options.initiallyExpanded)
{
    setObjectName(QStringLiteral("ResultadosBentoSectionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new BentoIconBadge(icon, 30, [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; },
                                         this));
    header->addWidget(bentoLabel(title, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleMedium.withWeight(800).withColor(t.scheme.onSurface);
    }, this), 1);
    if (m_options.trailing) {
        m_options.trailing->setParent(this);
        header->addWidget(m_options.trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    if (body) {
        body->setParent(this);
        column->addWidget(body);
        body->setVisible(m_expanded);
    }
    if (m_options.collapsible)
        setCursor(Qt::PointingHandCursor);
    m_headerHeight = 14 + 30 + 6;
    followKorvanTheme(this, [this] { update(); });
}

void ResultadosBentoSectionCard::toggle()
{
    if (!m_options.collapsible)
        return;
    m_expanded = !m_expanded;
    if (m_body)
        m_body->setVisible(m_expanded);
    updateGeometry();
}

void ResultadosBentoSectionCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() <= m_headerHeight)
        toggle();
    QWidget::mouseReleaseEvent(event);
}

void ResultadosBentoSectionCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor fill = t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest;
    paintBentoCard(this, fill, bentoAlpha(t.scheme.outlineVariant, 0.6), 20);
}

// ---- ResultadosBentoKpiCard

ResultadosBentoKpiCard::ResultadosBentoKpiCard(ResultadosBentoKpiTile tile, QWidget *parent)
    : QWidget(parent), m_tile(std::move(tile))
{
    setObjectName(QStringLiteral("ResultadosBentoKpiTile"));
    setAccessibleName(m_tile.label);
    setMinimumSize(120, 72);
    if (tappable()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    m_scaleAnimation = new QVariantAnimation(this);
    m_scaleAnimation->setDuration(120);
    connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] { update(); });
}

void ResultadosBentoKpiCard::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    update();
}

void ResultadosBentoKpiCard::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    m_scaleAnimation->stop();
    m_scaleAnimation->setStartValue(m_scale);
    m_scaleAnimation->setEndValue(pressed ? kPressedScale : 1.0);
    m_scaleAnimation->start();
}

void ResultadosBentoKpiCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setPressed(true);
    QWidget::mousePressEvent(event);
}

void ResultadosBentoKpiCard::tap()
{
    if (m_tile.onTap)
        m_tile.onTap();
}

void ResultadosBentoKpiCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor c = m_tile.color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_scale != 1.0) {
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    p.setPen(QPen(bentoAlpha(c, hasFocus() ? 0.7 : 0.28), 1));
    p.setBrush(bentoAlpha(c, t.dark ? 0.16 : 0.07));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const int pad = 14;
    const QRectF badge(pad, pad, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(bentoAlpha(c, t.dark ? 0.26 : 0.16));
    p.drawEllipse(badge);
    MaterialIcons::paint(&p, badge.adjusted(6, 6, -6, -6), m_tile.icon, c);
    if (tappable())
        MaterialIcons::paint(&p, QRectF(width() - pad - 20, pad + 5, 20, 20), QStringLiteral("chevron_right"),
                             bentoAlpha(t.scheme.onSurfaceVariant, 0.8));

    const KorvanTextStyle valueStyle =
        (m_compact ? t.text.titleLarge : t.text.headlineSmall).withWeight(800).withColor(t.scheme.onSurface);
    const KorvanTextStyle labelStyle = t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurfaceVariant);
    const QFont valueFont = valueStyle.font(this);
    const QFont labelFont = labelStyle.font(this);
    const QFontMetrics vm(valueFont);
    const QFontMetrics lm(labelFont);
    const int textWidth = width() - 2 * pad;
    const int labelTop = height() - pad - lm.height();
    const int valueTop = labelTop - 2 - vm.height();
    p.setFont(valueFont);
    p.setPen(valueStyle.color);
    p.drawText(QRect(pad, valueTop, textWidth, vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(m_tile.value, Qt::ElideRight, textWidth));
    p.setFont(labelFont);
    p.setPen(labelStyle.color);
    p.drawText(QRect(pad, labelTop, textWidth, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(m_tile.label, Qt::ElideRight, textWidth));
}

void ResultadosBentoKpiCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setPressed(false);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void ResultadosBentoKpiCard::keyPressEvent(QKeyEvent *event)
{
    if (tappable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- ResultadosBentoKpiGrid

namespace {
constexpr int kBentoWideHeight = 132;
constexpr int kBentoWideGap = 12;
constexpr int kBentoNarrowGap = 8;
constexpr double kBentoNarrowAspect = 1.68;
} // namespace

ResultadosBentoKpiGrid::ResultadosBentoKpiGrid(const QList<ResultadosBentoKpiTile> &tiles, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultadosBentoKpiGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const ResultadosBentoKpiTile &tile : tiles)
        m_tiles.append(new ResultadosBentoKpiCard(tile, this));
}

int ResultadosBentoKpiGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    if (width >= kWideFrom)
        return kBentoWideHeight;
    const int cell = (width - kBentoNarrowGap) / 2;
    const int rows = int((m_tiles.size() + 1) / 2);
    const int cellHeight = int(cell / kBentoNarrowAspect);
    return rows * cellHeight + (rows - 1) * kBentoNarrowGap;
}

QSize ResultadosBentoKpiGrid::sizeHint() const
{
    const int w = qMax(width(), 360);
    return {w, heightForWidth(w)};
}

void ResultadosBentoKpiGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width());
}

void ResultadosBentoKpiGrid::place(int width)
{
    m_wide = width >= kWideFrom;
    for (ResultadosBentoKpiCard *card : std::as_const(m_tiles))
        card->setCompact(!m_wide);
    const qsizetype n = m_tiles.size();
    if (n == 0)
        return;
    if (m_wide) {
        const int tileWidth = int((width - (n - 1) * kBentoWideGap) / n);
        for (qsizetype i = 0; i < n; ++i)
            m_tiles[i]->setGeometry(int(i) * (tileWidth + kBentoWideGap), 0, tileWidth, kBentoWideHeight);
    } else {
        const int cell = (width - kBentoNarrowGap) / 2;
        const int cellHeight = int(cell / kBentoNarrowAspect);
        for (qsizetype i = 0; i < n; ++i)
            m_tiles[i]->setGeometry(int(i % 2) * (cell + kBentoNarrowGap), int(i / 2) * (cellHeight + kBentoNarrowGap),
                                    cell, cellHeight);
    }
    if (height() != heightForWidth(width))
        updateGeometry();
}

// ---- ResultadosBentoAccordionPanel

namespace {

class BentoAccordionHeader : public QWidget
{
public:
    BentoAccordionHeader(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// The section's tile: tinted by its accent.
class BentoAccordionTile : public QWidget
{
public:
    BentoAccordionTile(QColor accent, QWidget *parent) : QWidget(parent), m_accent(accent)
    {
        followKorvanTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = KorvanTheme::isDark(this);
        paintBentoCard(this, bentoAlpha(m_accent, dark ? 0.12 : 0.05), bentoAlpha(m_accent, 0.26), 14);
    }

private:
    QColor m_accent;
};

} // namespace

ResultadosBentoAccordionPanel::ResultadosBentoAccordionPanel(QList<ResultadosBentoAccordionSection> sections,
                                                             const QString &totalText, const QString &totalLabel,
                                                             const QString &caption, std::function<void(int)> onSectionOpened,
                                                             QSet<int> open, QWidget *parent)
    : QWidget(parent), m_sections(std::move(sections)), m_onSectionOpened(std::move(onSectionOpened))
{
    setObjectName(QStringLiteral("ResultadosBentoAccordionPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (m_sections.isEmpty())
        return;
    for (int i = 0; i < int(m_sections.size()); ++i) {
        const ResultadosBentoAccordionSection &s = m_sections[i];
        auto *tile = new BentoAccordionTile(s.accent, this);
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 10, 12, 10);
        tileColumn->setSpacing(8);
        auto *header = new BentoAccordionHeader([this, i] { toggle(i); }, tile);
        header->setAccessibleName(s.title);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        const QColor accent = s.accent;
        row->addWidget(new BentoIconBadge(s.icon, 32, [accent](const QWidget *) { return accent; }, header));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(bentoLabel(s.title, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.titleSmall.withWeight(700).withColor(t.scheme.onSurface);
        }, header, false));
        if (!s.subtitle.isEmpty())
            texts->addWidget(bentoLabel(s.subtitle, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); },
                                        header));
        row->addLayout(texts, 1);
        row->addWidget(bentoLabel(s.amountText, [accent](const QWidget *w) {
            return KorvanTheme::of(w).text.titleMedium.withWeight(800).withColor(accent);
        }, header, false));
        auto *chevron = new QLabel(header);
        chevron->setFixedSize(22, 22);
        row->addWidget(chevron);
        tileColumn->addWidget(header);
        auto *bodyHost = new QVBoxLayout;
        bodyHost->setContentsMargins(0, 0, 0, 0);
        tileColumn->addLayout(bodyHost);
        column->addWidget(tile);
        m_headers.append(header);
        m_bodies.append(nullptr);
        m_bodyHosts.append(bodyHost);
        m_chevrons.append(chevron);
        followKorvanTheme(chevron, [this, i, chevron] {
            chevron->setPixmap(MaterialIcons::pixmap(isOpen(i) ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                                     22, KorvanTheme::of(chevron).scheme.onSurfaceVariant,
                                                     chevron->devicePixelRatioF()));
        });
    }
    auto *total = new QHBoxLayout;
    total->setContentsMargins(4, 4, 4, 0);
    total->setSpacing(8);
    total->addWidget(bentoLabel(totalLabel, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.labelLarge.withWeight(800).withColor(t.scheme.onSurfaceVariant);
    }, this, false));
    total->addWidget(bentoLabel(totalText, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleMedium.withWeight(800).withColor(t.scheme.onSurface);
    }, this, false));
    total->addStretch(1);
    total->addWidget(bentoLabel(caption, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, this, false));
    column->addLayout(total);
    for (int i : std::as_const(open))
        if (i >= 0 && i < count()) {
            m_open.insert(i);
            showBody(i, true);
        }
}

void ResultadosBentoAccordionPanel::toggle(int index)
{
    if (index < 0 || index >= count())
        return;
    const bool opening = !m_open.contains(index);
    if (opening)
        m_open.insert(index);
    else
        m_open.remove(index);
    showBody(index, opening);
    emit openChanged(m_open);
    if (opening && m_onSectionOpened)
        m_onSectionOpened(index);
}

void ResultadosBentoAccordionPanel::showBody(int index, bool open)
{
    QLabel *chevron = m_chevrons[index];
    chevron->setPixmap(MaterialIcons::pixmap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
                                             KorvanTheme::of(chevron).scheme.onSurfaceVariant,
                                             chevron->devicePixelRatioF()));
    if (open && !m_bodies[index] && m_sections[index].body) {
        QWidget *body = m_sections[index].body();
        if (body) {
            m_bodyHosts[index]->addWidget(body);
            m_bodies[index] = body;
        }
    }
    if (m_bodies[index])
        m_bodies[index]->setVisible(open);
}

// ---- ResultadosBentoDetailRow

ResultadosBentoDetailRow::ResultadosBentoDetailRow(const QString &label, const QString &value,
                                                   const QColor &valueColor, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(bentoLabel(label, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, this, false));
    row->addStretch(1);
    m_value = bentoLabel(value, [valueColor](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.labelLarge.withWeight(700).withColor(valueColor.isValid() ? valueColor : t.scheme.onSurface);
    }, this, false);
    row->addWidget(m_value);
}

// ---- ResultadosBentoEmptyState

ResultadosBentoEmptyState::ResultadosBentoEmptyState(const QString &title, const QString &message, const QString &icon,
                                                     QWidget *parent)
    : QWidget(parent), m_title(title), m_message(message)
{
    setObjectName(QStringLiteral("ResultadosBentoEmptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new BentoIconBadge(icon, 72, [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; },
                                         this),
                      0, Qt::AlignHCenter);
    auto *titleView = bentoLabel(title, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleLarge.withWeight(800).withColor(t.scheme.onSurface);
    }, this);
    titleView->setAlignment(Qt::AlignCenter);
    column->addWidget(titleView);
    auto *messageView = bentoLabel(message, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
    }, this);
    messageView->setAlignment(Qt::AlignCenter);
    column->addWidget(messageView);
    column->addStretch(1);
}

QString resultadosBentoMoney(const QWidget *, Decimal amount)
{
    return formatAppCurrency(amount, QStringLiteral("PEN"));
}

// ---- HeroMetricCard

HeroMetricCard::HeroMetricCard(const QString &label, const QString &value, const QString &caption, const QColor &color,
                               const QString &icon, bool compact, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_caption(caption), m_color(color), m_icon(icon),
      m_compact(compact)
{
    setObjectName(QStringLiteral("HeroMetricCard"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followKorvanTheme(this, [this] { update(); });
}

QSize HeroMetricCard::sizeHint() const
{
    return m_compact ? QSize(150, 104) : QSize(200, 128);
}

QSize HeroMetricCard::minimumSizeHint() const
{
    return {m_compact ? 120 : 150, sizeHint().height()};
}

void HeroMetricCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const double radius = m_compact ? 14 : 18;
    const QColor fill = t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest;
    paintBentoCard(this, fill, bentoAlpha(m_color, 0.28), radius);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The accent strip, clipped to the card's rounded top.
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setClipPath(card);
    p.fillRect(QRectF(0, 0, width(), m_compact ? 3 : 4), m_color);
    p.setClipping(false);

    const int pad = m_compact ? 10 : 16;
    const int badge = m_compact ? 24 : 32;
    const int top = pad + 2;
    const KorvanTextStyle labelStyle = t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurfaceVariant);
    const KorvanTextStyle valueStyle =
        (m_compact ? t.text.titleLarge : t.text.headlineSmall).withWeight(800).withColor(t.scheme.onSurface);
    const KorvanTextStyle captionStyle = t.text.labelMedium.withWeight(600).withColor(m_color);
    // Texts shrink before they are cut (the value to 70 %, 55 % on a compact
    // card), so an amount is read whole.
    const double minimoEtiqueta = m_compact ? 0.8 : 1.0;
    const auto ajustada = [&](const KorvanTextStyle &style, const QString &text, int w, double minimo) {
        QFont font = style.font(this);
        const qreal full = font.pointSizeF();
        while (font.pointSizeF() > full * minimo && QFontMetrics(font).horizontalAdvance(text) > w)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        return font;
    };
    const auto line = [&](const KorvanTextStyle &style, const QString &text, int y, int x, double minimo) {
        const int w = width() - x - pad;
        const QFont font = ajustada(style, text, w, minimo);
        const QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(style.color);
        p.drawText(QRect(x, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, w));
        return fm.height();
    };
    // A compact card too narrow for badge and label gives the label the badge's
    // room; cards of one row share one width, so they all decide alike.
    const int besideBadge = pad + badge + (m_compact ? 6 : 8);
    const bool conInsignia = !m_compact || width() >= 128;
    if (conInsignia) {
        p.setPen(Qt::NoPen);
        p.setBrush(bentoAlpha(m_color, t.dark ? 0.24 : 0.14));
        const QRectF badgeRect(pad, top, badge, badge);
        p.drawRoundedRect(badgeRect, 8, 8);
        MaterialIcons::paint(&p, badgeRect.adjusted(badge * 0.2, badge * 0.2, -badge * 0.2, -badge * 0.2), m_icon, m_color);
    }
    const QFontMetrics lm(labelStyle.font(this));
    line(labelStyle, m_label, top + (badge - lm.height()) / 2, conInsignia ? besideBadge : pad, minimoEtiqueta);
    const int valueTop = top + badge + (m_compact ? 6 : 10);
    const int valueHeight = line(valueStyle, m_value, valueTop, pad, m_compact ? 0.55 : 0.7);
    line(captionStyle, m_caption, valueTop + valueHeight + 2, pad, m_compact ? 0.7 : 1.0);
}
