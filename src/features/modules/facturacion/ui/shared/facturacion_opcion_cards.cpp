/*
 * Builds a folding option card and the parts of a template editor: section cards, a preview
 * button, a flip view and an arrow. The option card takes no decision of its own: a tap calls the
 * owner's callback with the opposite value, and setInputs then moves the switch, the fold and the
 * tint. Colours baked into pixmaps and style sheets are set again by the restyle methods, which
 * are hooked to followKorvanTheme, while painted parts read the theme as they paint.
 */
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"

#include "features/modules/facturacion/ui/shared/facturacion_fold.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

using korvan_color::withAlpha;

// Alpha for the icon and texts of a disabled card; its border and fill keep their strength.
constexpr double kDimmedOpcion = 0.45;

// Linear in each channel, alpha included: t 0 gives a and t 1 gives b, so alphas 0.6 and 0.8 meet
// at 0.7 when t is 0.5. Callers keep t within 0 to 1.
QColor mixOpcion(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

// The fold and the tint must exist before the closing setInputs, which uses both. That first call
// passes the default inputs, so the active value does not change and the card settles without an
// animation.
FacturacionOpcionAcordeonCard::FacturacionOpcionAcordeonCard(QWidget *content, QWidget *parent, int durationMs)
    : QFrame(parent)
    , m_header(new QWidget(this))
    , m_iconTile(new QLabel(m_header))
    , m_title(new QLabel(m_header))
    , m_subtitle(new QLabel(m_header))
    , m_switch(new QCheckBox(m_header))
    , m_block(new QWidget(this))
    , m_tint(new QVariantAnimation(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);

    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_iconTile->setFixedSize(36, 36);
    m_iconTile->setAlignment(Qt::AlignCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addWidget(m_iconTile, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    setKorvanStyleVariant(m_switch, KorvanStyleVariant::switchToggle);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_header->setCursor(Qt::PointingHandCursor);
    // The labels let mouse events through to the header, so a tap on the icon or the texts ends in
    // eventFilter. The enabled switch takes its own clicks, so one tap does not ask twice.
    m_header->installEventFilter(this);
    column->addWidget(m_header);

    auto *blockLayout = new QVBoxLayout(m_block);
    blockLayout->setContentsMargins(0, 12, 0, 0);
    blockLayout->setSpacing(12);
    // The divider sits inside the block, so it folds away with the content.
    blockLayout->addWidget(dividerLine());
    content->setParent(m_block);
    blockLayout->addWidget(content);
    column->addWidget(m_block);
    m_fold = new FacturacionFold(m_block, durationMs);

    m_tint->setDuration(durationMs);
    connect(m_tint, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_activeMix = v.toDouble();
        update();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so the setChecked calls here and in
    // setInputs do not call the owner back.
    connect(m_switch, &QCheckBox::clicked, this, [this] {
        // The owner decides: the switch shows its value until it is set again.
        m_switch->setChecked(m_inputs.active);
        if (m_inputs.enabled && m_onChanged)
            m_onChanged(!m_inputs.active);
    });
    followKorvanTheme(this, [this] { restyle(); });
    setInputs(m_inputs);
}

// Looked up at each call, so a card without an accent of its own follows the theme's primary
// colour.
QColor FacturacionOpcionAcordeonCard::accent() const
{
    return m_inputs.accent.value_or(KorvanTheme::of(this).scheme.primary);
}

// Replaces the whole state of the card. The old active value is read before m_inputs is
// overwritten, as it decides between animating the tint and jumping to its end.
void FacturacionOpcionAcordeonCard::setInputs(const Inputs &inputs)
{
    const bool wasActive = m_inputs.active;
    m_inputs = inputs;
    m_title->setText(inputs.title);
    m_subtitle->setText(inputs.subtitle);
    m_subtitle->setVisible(!inputs.subtitle.isEmpty());
    m_switch->setChecked(inputs.active);
    m_switch->setEnabled(inputs.enabled);
    m_header->setCursor(inputs.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_fold->setOpen(inputs.active);
    const double target = inputs.active ? 1.0 : 0.0;
    // With the active value unchanged the tint goes straight to its end, even if a run was under
    // way; a new subtitle alone starts no animation.
    if (m_tint->duration() <= 0 || wasActive == inputs.active) {
        m_tint->stop();
        m_activeMix = target;
    } else {
        m_tint->stop();
        // Starts from the mix on screen, so a change of mind midway does not jump: switched off at
        // 0.4, the tint runs from 0.4 down to 0.
        m_tint->setStartValue(m_activeMix);
        m_tint->setEndValue(target);
        m_tint->start();
    }
    restyle();
}

// The icon's pixmap and the style sheets hold fixed colours, so this must run after a change of
// inputs as well as of theme.
void FacturacionOpcionAcordeonCard::restyle()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const double dim = m_inputs.enabled ? 1.0 : kDimmedOpcion;
    const QColor iconColor = withAlpha(m_inputs.active ? accent() : theme.scheme.onSurfaceVariant, dim);
    // Until its inputs come the card has no icon to draw.
    if (m_inputs.icon.isEmpty())
        m_iconTile->clear();
    else
        m_iconTile->setPixmap(MaterialIcons::icon(m_inputs.icon, iconColor).pixmap(20, 20));
    // The tile takes the icon's colour at a low alpha: 0.12 when enabled, 0.12 * 0.45 = 0.054 when
    // disabled.
    m_iconTile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                                  .arg(korvan_color::cssColor(withAlpha(m_inputs.active ? accent() : theme.scheme.onSurfaceVariant,
                                                                        0.12 * dim))));
    theme.text.titleSmall.withWeight(700).withColor(withAlpha(theme.scheme.onSurface, dim)).applyTo(m_title);
    const QColor subtitle = m_inputs.subtitleColor.value_or(theme.scheme.onSurfaceVariant);
    theme.text.bodySmall.withColor(withAlpha(subtitle, dim)).applyTo(m_subtitle);
    update();
}

// Painted by hand rather than by style sheet, so that border and fill can follow m_activeMix frame
// by frame.
void FacturacionOpcionAcordeonCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const QColor idleBorder = withAlpha(theme.scheme.outlineVariant, 0.6);
    const QColor idleFill = withAlpha(theme.scheme.onSurface, theme.dark ? 0.03 : 0.02);
    const QColor border = mixOpcion(idleBorder, withAlpha(accent(), 0.8), m_activeMix);
    const QColor fill = mixOpcion(idleFill, withAlpha(accent(), theme.dark ? 0.14 : 0.08), m_activeMix);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that a 1 px border falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, m_activeMix > 0.5 ? 1.4 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(r, 16, 16);
}

// Turns a left release inside the header into a request for the opposite value; a press dragged
// out of the header asks for nothing. Other releases on the header, and those on a disabled card,
// are swallowed too.
bool FacturacionOpcionAcordeonCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())
            && m_inputs.enabled && m_onChanged) {
            // A copy: the owner may rebuild this card from its callback.
            const std::function<void(bool)> onChanged = m_onChanged;
            onChanged(!m_inputs.active);
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// A click does not change the button by itself: the label and icon follow setShowing, which the
// owner calls.
EditorSeccionPreviewTrigger::EditorSeccionPreviewTrigger(QWidget *parent)
    : QPushButton(parent)
{
    setKorvanStyleVariant(this, KorvanStyleVariant::textButton);
    // In a dialog a push button is auto-default, and Enter could then press this one.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    followKorvanTheme(this, [this] { restyle(); });
}

void EditorSeccionPreviewTrigger::setShowing(bool showing)
{
    m_showing = showing;
    restyle();
}

void EditorSeccionPreviewTrigger::restyle()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const QColor color = m_showing ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
    setText(m_showing ? QStringLiteral("Ocultar") : QStringLiteral("Vista previa"));
    setToolTip(m_showing ? QStringLiteral("Ocultar vista previa") : QStringLiteral("Ver vista previa"));
    setIcon(MaterialIcons::icon(m_showing ? QStringLiteral("visibility_off_rounded") : QStringLiteral("visibility_rounded"),
                                color));
    setIconSize(QSize(16, 16));
    const QFont f = theme.text.labelSmall.withWeight(700).font(this);
    // The size is written in points with two decimals, so 8.25 becomes "font-size: 8.25pt".
    setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; color: %1; font-size: %2pt; font-weight: 700; }")
                      .arg(korvan_color::cssColor(color))
                      .arg(f.pointSizeF(), 0, 'f', 2));
}

// `body` must not be null, while a null `trailing` just leaves the title the rest of the row. Both
// become children of the card.
EditorSeccionCard::EditorSeccionCard(const QString &index, const QString &title, QWidget *body, QWidget *trailing,
                                     EditorSeccionVariant, QWidget *parent)
    : QFrame(parent)
    , m_index(new QLabel(index, this))
    , m_title(new QLabel(title, this))
{
    // The style sheet in restyle selects by this name, which keeps the card's border and
    // background off the widgets inside it. The two must change together.
    setObjectName(QStringLiteral("editorSeccionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_index->setFixedSize(26, 26);
    m_index->setAlignment(Qt::AlignCenter);
    // A label guesses its format by default; a title with markup in it is to be shown as typed.
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_index);
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing);
    column->addLayout(row);
    body->setParent(this);
    column->addWidget(body);
    followKorvanTheme(this, [this] { restyle(); });
}

void EditorSeccionCard::restyle()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    setStyleSheet(QStringLiteral("#editorSeccionCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(korvan_color::cssColor(theme.scheme.surface),
                           korvan_color::cssColor(withAlpha(theme.scheme.primary, 0.18))));
    // The 13 px radius is half of the fixed 26 px side, which makes the square label a circle.
    m_index->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 13px; }")
                               .arg(korvan_color::cssColor(withAlpha(theme.scheme.primary, 0.12))));
    theme.text.labelSmall.withWeight(800).withColor(theme.scheme.primary).applyTo(m_index);
    theme.text.titleSmall.withWeight(700).withColor(theme.scheme.onSurface).applyTo(m_title);
}

// Starts on the form, in agreement with m_showPreview being false.
EditorSeccionFlipPreview::EditorSeccionFlipPreview(QWidget *form, QWidget *preview, QWidget *parent, int durationMs)
    : QFrame(parent)
    , m_form(form)
    , m_preview(preview)
    , m_stack(new QStackedLayout(this))
    , m_durationMs(durationMs)
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(form);
    m_stack->addWidget(preview);
    m_stack->setCurrentWidget(form);
}

QWidget *EditorSeccionFlipPreview::current() const
{
    return m_stack->currentWidget();
}

// Swaps the view at once and then animates only the incoming one; the outgoing view is already
// hidden. Asking for the view already chosen does nothing.
void EditorSeccionFlipPreview::setShowPreview(bool showPreview)
{
    if (showPreview == m_showPreview)
        return;
    m_showPreview = showPreview;
    QWidget *incoming = showPreview ? m_preview : m_form;
    // Read before the swap, which may change the layout. During a slide it is the height on
    // screen, so a reversal goes on from there.
    const int fromHeight = height();
    m_stack->setCurrentWidget(incoming);
    if (m_durationMs <= 0 || !isVisible())
        return;
    if (!m_slide) {
        m_slide = new QVariantAnimation(this);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_slide->stop();
    // Drops the handlers of the previous swap, which hold its view, effect and heights. They must
    // be gone before setGraphicsEffect, which deletes the effect a view had.
    m_slide->disconnect(this);
    auto *fade = new QGraphicsOpacityEffect(incoming);
    incoming->setGraphicsEffect(fade);
    // The view may be destroyed during the slide, and its effect goes with it, so this one check
    // covers both.
    const QPointer<QWidget> target(incoming);
    const int toHeight = incoming->sizeHint().height();
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this, target, fade, fromHeight, toHeight](const QVariant &v) {
        const double t = v.toDouble();
        if (!target)
            return;
        // Halfway, at t 0.5, the view is half opaque and 16 px to the right, and a change from 200
        // to 300 px stands at 250.
        fade->setOpacity(t);
        target->move(int((1.0 - t) * 32), 0);
        setFixedHeight(int(fromHeight + (toHeight - fromHeight) * t));
    });
    // Runs at the natural end, not on stop(). It takes the effect off and lifts the fixed height,
    // so that the layout sizes the view again.
    connect(m_slide, &QVariantAnimation::finished, this, [this, target] {
        if (target)
            target->setGraphicsEffect(nullptr);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        m_stack->invalidate();
    });
    m_slide->setDuration(m_durationMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->start();
}

EditorSeccionFlecha::EditorSeccionFlecha(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Nothing is cached here, so a repaint is enough to take up a new theme.
    followKorvanTheme(this, [this] { update(); });
}

void EditorSeccionFlecha::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred whatever the width: at 100 by 36 the circle starts at 36, 4 and leaves 4 px above
    // and below.
    const QRect circle(width() / 2 - 14, height() / 2 - 14, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme.scheme.primary, 0.12));
    p.drawEllipse(circle);
    MaterialIcons::icon(QStringLiteral("keyboard_arrow_down_rounded"), theme.scheme.primary)
        .paint(&p, circle.adjusted(4, 4, -4, -4));
}
