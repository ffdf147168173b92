/*
 * Builds the sign-in widgets and paints several of them by hand, taking colours from the theme
 * through authColor and authIcon. Pages nest these parts: a scrolling background holds a column, a
 * card wraps its child, and fields, buttons and the error box go inside. State changes go through
 * setters that restyle or repaint, so callers need not refresh anything. The tab bar derives its
 * hit areas, elided labels and painting from the same geometry functions, which keeps what is
 * drawn and what is clicked in step.
 */
#include "features/auth/presentation/auth_kit.h"

#include "features/auth/presentation/auth_style.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QAction>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The small "Volver" chip of the recovery pages.
class BackChip : public QPushButton
{
public:
    // The chip sits in no layout: it takes its own size at the end here, and AuthBg places it by
    // hand. The object name limits the style sheet to this button.
    explicit BackChip(QWidget *parent) : QPushButton(QStringLiteral("Volver"), parent)
    {
        setObjectName(QStringLiteral("AuthBackChip"));
        setCursor(Qt::PointingHandCursor);
        setIcon(authIcon(this, QStringLiteral("arrow_back"), authColor(this, AuthRole::onSurface)));
        setIconSize(QSize(18, 18));
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        setFont(f);
        const QColor bg = withAlpha(authColor(this, AuthRole::surface), 0.85);
        setStyleSheet(QStringLiteral("QPushButton#AuthBackChip { background: %1; color: %2; border: none;"
                                     " border-radius: 18px; padding: 10px 12px; }")
                          .arg(bg.name(QColor::HexArgb), authColor(this, AuthRole::onSurface).name()));
        adjustSize();
    }
};

} // namespace

// Both layouts take over the widgets given to them, so the page ends up owning the content. From
// outside in, the nesting is scroll area, canvas, column, content.
AuthBg::AuthBg(QWidget *content, bool showBack, int maxWidth, int padding, QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made in place: a scroll area polishes its bars, and a polished widget
    // is polished again each time it or a parent moves to another parent.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(canvas);
    row->setContentsMargins(padding, padding, padding, padding);
    auto *column = new QWidget;
    column->setMaximumWidth(maxWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below centre content that is shorter than the view; taller content
    // uses them up and scrolls.
    columnLayout->addStretch();
    columnLayout->addWidget(content);
    columnLayout->addStretch();
    // Only the column has a stretch factor, so it grows first and the side spacers share what is
    // left once it reaches its maximum. With 800 px, a padding of 24 and a maximum of 420, the row
    // has 752 px: the column takes 420 and each side 166.
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();
    scroll->setWidget(canvas);
    outer->addWidget(scroll);

    if (showBack) {
        // A child of the page rather than of the canvas, so it stays in the corner while the
        // content scrolls beneath it.
        auto *chip = new BackChip(this);
        connect(chip, &QPushButton::clicked, this, &AuthBg::backRequested);
        m_backChip = chip;
        m_backChip->move(8, 8);
        m_backChip->raise();
    }
}

void AuthBg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_backChip)
        m_backChip->raise();
}

namespace {
// Room around the card for its painted shadow. The shadow is painted rather
// than a graphics effect, because effects do not nest: the faded tab content
// inside the card would be drawn out of place.
constexpr int kShadowMargin = 6;
}

// The child keeps the full padding from the painted card edge, not from the widget edge: a padding
// of 24 gives margins of 30.
AuthCard::AuthCard(QWidget *child, int padding, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("AuthCard"));
    auto *layout = new QVBoxLayout(this);
    const int m = padding + kShadowMargin;
    layout->setContentsMargins(m, m, m, m);
    layout->addWidget(child);
}

void AuthCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    // Elevation 2: a soft shadow a little below the card, at most 18 % opaque.
    const QColor shadow = authColor(this, AuthRole::shadow);
    // Six translucent layers, widest and faintest first, build up towards the card. The alpha is
    // about 0.010 at i = 6 and 0.062 at i = 1. The radius grows with i so that the corners stay
    // concentric, and the + 2 shifts each layer down.
    for (int i = kShadowMargin; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(0.18 * (1.0 - qreal(i) / (kShadowMargin + 1)) / 2.5);
        p.setBrush(c);
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 24 + i, 24 + i);
    }
    p.setBrush(authColor(this, AuthRole::card));
    p.drawRoundedRect(card, 24, 24);
}

// The spinner is a hidden child drawn over the button. The animation drives the labelOpacity
// property, so every step goes through setLabelOpacity.
AuthPrimaryButton::AuthPrimaryButton(const QString &label, QWidget *parent)
    : QPushButton(label, parent), m_label(label), m_spinner(new CircularProgressIndicator(24, 2.5, this))
{
    setObjectName(QStringLiteral("AuthPrimaryButton"));
    // Painted here; the application style sheet must not resize it.
    setStyleSheet(QStringLiteral("QPushButton#AuthPrimaryButton { min-height: 56px; max-height: 56px; padding: 0; }"));
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    m_spinner->setColor(authColor(this, AuthRole::onPrimary));
    m_spinner->hide();
    m_fade = new QPropertyAnimation(this, "labelOpacity", this);
    m_fade->setDuration(200);
}

void AuthPrimaryButton::setLoading(bool loading)
{
    // A repeated call must not restart a fade that is already running.
    if (loading == m_loading)
        return;
    m_loading = loading;
    setEnabled(!loading);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->setVisible(true);
    // Label and indicator cross-fade.
    m_fade->stop();
    // Starting from the present opacity avoids a jump when loading ends in mid-fade: stopped at
    // 0.4, the label goes from 0.4 back to 1.
    m_fade->setStartValue(m_labelOpacity);
    m_fade->setEndValue(loading ? 0.0 : 1.0);
    m_fade->start();
}

// Keeps label and spinner complementary: 0.25 for the label means 0.75 for the spinner. The
// spinner is hidden only when the label is fully opaque again, which ends the cross-fade.
void AuthPrimaryButton::setLabelOpacity(qreal opacity)
{
    m_labelOpacity = opacity;
    m_spinner->setOpacity(1.0 - opacity);
    m_spinner->setVisible(opacity < 1.0);
    update();
}

void AuthPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = authColor(this, AuthRole::primary);
    QColor fg = authColor(this, AuthRole::onPrimary);
    // Loading also disables the button, but it then keeps the primary colour; the grey look is for
    // a button disabled for another reason.
    if (!isEnabled() && !m_loading) {
        bg = withAlpha(authColor(this, AuthRole::onSurface), 0.12);
        fg = withAlpha(authColor(this, AuthRole::onSurface), 0.38);
    } else if (isDown()) {
        bg = bg.darker(112);
    } else if (underMouse()) {
        bg = bg.lighter(108);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    if (hasFocus() && !m_loading) {
        // The ring lies 3 px inside the edge, hence a radius of 13 against the button's 16.
        p.setPen(QPen(withAlpha(fg, 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 13, 13);
    }
    if (m_labelOpacity > 0.0) {
        // The opacity stays set on the painter, so anything painted after the label would fade
        // too.
        p.setOpacity(m_labelOpacity);
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Bold);
        p.setPen(fg);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // Centred again on each paint, because the width can change after setLoading placed the
    // spinner.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

// Only a password field gets the eye action; in other fields m_eye stays null, and the methods
// below test for that.
AuthTextField::AuthTextField(const QString &label, const QString &iconName, const QString &hint, bool password,
                             QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label)), m_edit(new QLineEdit)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QFont lf = m_label->font();
    lf.setPixelSize(12);
    lf.setWeight(QFont::Medium);
    m_label->setFont(lf);
    m_label->setBuddy(m_edit);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    m_edit->setObjectName(QStringLiteral("AuthFieldEdit"));
    m_edit->setPlaceholderText(hint);
    m_edit->setMinimumHeight(52);
    m_edit->setAccessibleName(label);
    m_edit->addAction(authIcon(this, iconName, authColor(this, AuthRole::onSurfaceVariant)), QLineEdit::LeadingPosition);
    if (password) {
        m_edit->setEchoMode(QLineEdit::Password);
        m_eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
        connect(m_eye, &QAction::triggered, this, [this] { setTextVisible(!m_textVisible); });
    }
    // Must come last: it gives the eye, created without an icon, its first one.
    refreshStyle();
}

void AuthTextField::setTextVisible(bool visible)
{
    m_textVisible = visible;
    // The echo mode is left alone without an eye, so a plain field can never be masked by this
    // call.
    if (m_eye)
        m_edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    refreshStyle();
}

void AuthTextField::setFieldEnabled(bool enabled)
{
    m_edit->setEnabled(enabled);
    // The border depends on the enabled state, so the style is rebuilt after the change, not
    // before.
    refreshStyle();
}

void AuthTextField::setEyeEnabled(bool enabled)
{
    if (m_eye)
        m_eye->setEnabled(enabled);
}

// Rebuilds all that depends on state or theme: the eye icon, the field's style sheet and the label
// colour. It reads the current state, so setters must store their value before calling it.
void AuthTextField::refreshStyle()
{
    if (m_eye)
        m_eye->setIcon(authIcon(this, m_textVisible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                authColor(this, AuthRole::onSurfaceVariant)));
    // Fill and border are translucent, so they are written as HexArgb below; the default form of
    // name() would drop the alpha.
    const QColor fill = withAlpha(authColor(this, AuthRole::surfaceContainerHighest), 0.35);
    const QColor border = withAlpha(authColor(this, AuthRole::outlineVariant), m_edit->isEnabled() ? 0.60 : 0.35);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit#AuthFieldEdit { background: %1; border: 1px solid %2;"
                                         " border-radius: 16px; padding: 0 12px; font-size: 15px; }"
                                         "QLineEdit#AuthFieldEdit:focus { border: 2px solid %3; }")
                              .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                   authColor(this, AuthRole::primary).name()));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, authColor(this, AuthRole::onSurfaceVariant));
    m_label->setPalette(pal);
}

// Starts hidden, so an empty box takes no room in the form until setError gets a text. The text
// can be selected with the mouse for copying.
AuthErrorBox::AuthErrorBox(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("AuthErrorBox"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setStyleSheet(QStringLiteral("QLabel#AuthErrorBox { background: %1; color: %2; border-radius: 12px; padding: 12px; }")
                      .arg(authColor(this, AuthRole::errorContainer).name(),
                           authColor(this, AuthRole::onErrorContainer).name()));
    hide();
}

void AuthErrorBox::setError(const QString &text)
{
    setText(text);
    // Visibility follows the text, which is how clearError hides the box by passing an empty
    // string.
    setVisible(!text.isEmpty());
}

// The first failed check decides the message, so completeness comes before length and length
// before equality: "abc" with "abd" reports the length, not the mismatch. The length is counted in
// UTF-16 units, so exactly 8 passes and a character outside the basic plane counts as two.
std::optional<QString> newPasswordProblem(const QStringList &requiredTexts, const QString &password,
                                          const QString &confirmation)
{
    for (const QString &text : requiredTexts)
        if (text.isEmpty())
            return QStringLiteral("Completa todos los campos.");
    if (password.isEmpty() || confirmation.isEmpty())
        return QStringLiteral("Completa todos los campos.");
    if (password.size() < 8)
        return QStringLiteral("La contraseña debe tener al menos 8 caracteres.");
    if (password != confirmation)
        return QStringLiteral("Las contraseñas no coinciden.");
    return std::nullopt;
}

// The colour is read once, when the button is made, and fixed in the style sheet; the disabled
// text is the same colour at 38 %.
QPushButton *makeAuthTextButton(const QString &text, QWidget *parent, bool secondaryColour)
{
    auto *b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    const QColor c = secondaryColour ? authColor(b, AuthRole::onSurfaceVariant) : authColor(b, AuthRole::primary);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; font-weight: 600; }"
                                    "QPushButton:disabled { color: %2; }"
                                    "QPushButton:hover { text-decoration: underline; }")
                         .arg(c.name(), withAlpha(c, 0.38).name(QColor::HexArgb)));
    return b;
}

// The label has no parent; the caller must put it in a layout or otherwise own it.
QLabel *makeAuthTitle(const QString &text)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(24);
    f.setWeight(QFont::ExtraBold);
    l->setFont(f);
    return l;
}

QLabel *makeAuthSubtitle(const QString &text)
{
    auto *l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(14);
    l->setFont(f);
    // Coloured through the palette, so the label needs no style sheet. Like the title, it is
    // returned without a parent.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, authColor(l, AuthRole::onSurfaceVariant));
    l->setPalette(pal);
    return l;
}

QLabel *makeAuthIcon(const QString &iconName, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setAlignment(Qt::AlignCenter);
    // The glyph becomes a pixmap here, so size and colour stay fixed for this label.
    l->setPixmap(authIcon(l, iconName, authColor(l, AuthRole::primary)).pixmap(size, size));
    return l;
}

namespace {

// Pixel measures shared by the size hints and layoutTab. The roomy values cost 44 px beside the
// label (2 * 8 + 20 + 8), the tight ones 30 (2 * 2 + 20 + 6).
constexpr int kTabPadTop = 10;
constexpr int kTabPadBottom = 9;
constexpr int kTabPadSide = 8;
// A phone window leaves each tab about 143 px: the padding and the gap give
// way before a label is shortened.
constexpr int kTabPadSideTight = 2;
constexpr int kTabIcon = 20;
constexpr int kTabIconGap = 8;
constexpr int kTabIconGapTight = 6;

} // namespace

AuthTabBar::AuthTabBar(QWidget *parent) : QWidget(parent)
{
    // The keyboard can focus the bar but a click does not. Mouse tracking is needed for hover, as
    // moves would otherwise arrive only with a button held.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AuthTabBar::addTab(const QString &iconName, const QString &text)
{
    m_tabs.append({iconName, text});
    // The first tab becomes current without a currentChanged signal, so listeners must read the
    // initial index themselves.
    if (m_current < 0)
        m_current = 0;
    updateGeometry();
    update();
}

QString AuthTabBar::tabText(int index) const
{
    return index >= 0 && index < count() ? m_tabs.at(index).text : QString();
}

void AuthTabBar::setCurrentIndex(int index)
{
    // Selecting the current tab again emits nothing, and an index out of range is ignored.
    if (index < 0 || index >= count() || index == m_current)
        return;
    // Stored before the signal, so a slot that calls currentIndex() sees the new tab.
    m_current = index;
    update();
    emit currentChanged(index);
}

// Size and weight fall back separately: a theme size of 0 keeps the widget's own font, and a
// weight of 0 leaves the weight as it is.
QFont AuthTabBar::labelFont(bool selected) const
{
    const KorvanTabTheme &tabs = KorvanTheme::of(this).tabs;
    const KorvanTextStyle &style = selected ? tabs.labelStyle : tabs.unselectedLabelStyle;
    QFont f = style.size > 0 ? style.font(this) : font();
    if (style.weight > 0)
        f.setWeight(QFont::Weight(style.weight));
    return f;
}

// Tabs share the width equally, so the widest label sets the size of each. With two tabs and a
// widest label of 90 px, each needs 134 and the bar 268. An empty bar is measured as one tab.
QSize AuthTabBar::sizeHint() const
{
    const QFontMetrics fm(labelFont(true));
    const int thickness = qMax(1, qRound(KorvanTheme::of(this).tabs.indicatorThickness));
    int widest = 0;
    for (const Tab &tab : m_tabs)
        widest = qMax(widest, fm.horizontalAdvance(tab.text));
    const int perTab = 2 * kTabPadSide + kTabIcon + kTabIconGap + widest;
    return {perTab * qMax(1, count()), kTabPadTop + qMax(kTabIcon, fm.height()) + kTabPadBottom + thickness};
}

QSize AuthTabBar::minimumSizeHint() const
{
    // Labels elide rather than push the card wider than a phone window.
    return {count() * (2 * kTabPadSideTight + kTabIcon), sizeHint().height()};
}

QRect AuthTabBar::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // Each tab's right edge is computed like the next one's left edge, so rounding leaves no gap
    // or overlap: 287 px over two tabs gives 143 and 144.
    const int left = width() * index / count();
    const int right = width() * (index + 1) / count();
    return {left, 0, right - left, height()};
}

// Gives -1 outside the tabs, the same value that m_hovered uses for none.
int AuthTabBar::tabAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(pos))
            return i;
    }
    return -1;
}

// Places icon and label for one tab, for both painting and shownTabText. The index must be valid,
// as m_tabs.at() is called without a check.
AuthTabBar::TabLayout AuthTabBar::layoutTab(int index) const
{
    const QRect r = tabRect(index);
    const int thickness = qMax(1, qRound(KorvanTheme::of(this).tabs.indicatorThickness));
    const QFontMetrics fm(labelFont(index == m_current));
    const QString &full = m_tabs.at(index).text;
    // In a 143 px tab a label of 90 px needs 134 and stays roomy; one of 120 would need 164, so it
    // gets the tight spacing and is cut to the 113 px left.
    const bool roomy = 2 * kTabPadSide + kTabIcon + kTabIconGap + fm.horizontalAdvance(full) <= r.width();
    const int pad = roomy ? kTabPadSide : kTabPadSideTight;
    const int gap = roomy ? kTabIconGap : kTabIconGapTight;
    TabLayout at;
    at.text = fm.elidedText(full, Qt::ElideRight, qMax(0, r.width() - 2 * pad - kTabIcon - gap));
    const int contentWidth = kTabIcon + gap + fm.horizontalAdvance(at.text);
    // Centres icon and label as a group, but never closer to the left edge than the padding. The
    // 90 px label makes a group of 118, which starts 12 px into the tab.
    const int x = r.left() + qMax(pad, (r.width() - contentWidth) / 2);
    // Centres on the area above the indicator, plus 1 px because the top padding exceeds the
    // bottom one by 1. The 2 px added to the label's height move its centre down by the same
    // amount.
    const int midY = (height() - thickness) / 2 + 1;
    at.icon = QRectF(x, midY - kTabIcon / 2.0, kTabIcon, kTabIcon);
    // QRect::right() is one less than the true edge, hence the + 1.
    at.label = QRect(x + kTabIcon + gap, 0, r.right() + 1 - x - kTabIcon - gap, height() - thickness + 2);
    return at;
}

QString AuthTabBar::shownTabText(int index) const
{
    return index >= 0 && index < count() ? layoutTab(index).text : QString();
}

void AuthTabBar::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanTabTheme &tabs = theme.tabs;
    const int thickness = qMax(1, qRound(tabs.indicatorThickness));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count(); ++i) {
        const Tab &tab = m_tabs.at(i);
        const bool selected = i == m_current;
        const QRect r = tabRect(i);
        // The selected tab gets no hover tint, nor does a disabled bar.
        if (!selected && i == m_hovered && isEnabled())
            p.fillRect(r, korvan_color::withAlpha(theme.scheme.onSurface, 0.08));
        if (selected) {
            // QRect::bottom() is the last row inside the tab, so + 1 keeps the full thickness
            // visible: with a height of 41 and a thickness of 2, rows 39 and 40 are filled.
            p.fillRect(QRect(r.left(), r.bottom() - thickness + 1, r.width(), thickness),
                       tabs.indicatorColor.isValid() ? tabs.indicatorColor : theme.scheme.primary);
        }
        const TabLayout at = layoutTab(i);
        const QFont f = labelFont(selected);
        QColor labelColor = selected ? tabs.labelColor : tabs.unselectedLabelColor;
        if (!labelColor.isValid())
            labelColor = theme.scheme.onSurface;
        // Replaces the theme's label colours, so all tabs look alike when disabled; the icon then
        // uses this colour too.
        if (!isEnabled())
            labelColor = korvan_color::withAlpha(theme.scheme.onSurface, 0.38);
        MaterialIcons::paint(&p, at.icon, tab.iconName, isEnabled() ? theme.scheme.primary : labelColor);
        p.setFont(f);
        p.setPen(labelColor);
        p.drawText(at.label, Qt::AlignVCenter | Qt::AlignLeft, at.text);
        if (selected && hasFocus()) {
            p.setPen(QPen(korvan_color::withAlpha(theme.scheme.onSurface, 0.38), 1));
            p.setBrush(Qt::NoBrush);
            // The half pixel puts the 1 px line on whole pixels, and the bottom inset keeps the
            // frame above the indicator.
            p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -thickness - 1.5), 6, 6);
        }
    }
}

// The tab changes on press, not on release, and only for the left button.
void AuthTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0)
            setCurrentIndex(index);
    }
    QWidget::mousePressEvent(event);
}

void AuthTabBar::mouseMoveEvent(QMouseEvent *event)
{
    const int index = tabAt(event->position().toPoint());
    // Repaints only when the pointer enters another tab, not on each move.
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

// No further moves arrive once the pointer has left, so the hover must be cleared here.
void AuthTabBar::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void AuthTabBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        // Stops at the ends instead of wrapping: Right on the last of two tabs yields index 1
        // again, which setCurrentIndex ignores. The key is still accepted, so it does not reach
        // the parent.
        setCurrentIndex(qBound(0, m_current + step, count() - 1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

