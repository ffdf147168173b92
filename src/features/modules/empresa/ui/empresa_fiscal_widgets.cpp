/*
 * Supplies the themed pieces of the company screen: labels, spinner boxes, section cards, an
 * uploader-style toggle, a secret input and a wrapping text. Colours and fonts are asked for again
 * through followKorvanTheme, and choices that depend on the window's width are made again by a
 * WindowResizeWatcher. In the toggle, setters store a flag or value and restyle() derives icon,
 * badge and fill from the stored state, while placeOverlays() positions the two children that no
 * layout manages. The secret field decides nothing itself: it emits signals and its owner answers
 * with showEditable() or showMask(). The wrapping text measures and paints through one layout
 * routine, so both break lines alike.
 */
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"

#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/window_resize_watcher.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace empresa_ui {

QLabel *themedLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The style function is moved into the callback and called again later, so it must not capture
    // references to the caller's locals.
    followKorvanTheme(label, [label, style = std::move(style)] { style(label).applyTo(label); });
    return label;
}

QWidget *spinnerBox(QWidget *parent, int margin, int diameter)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, margin, 0, margin);
    // Created without a parent; the layout hands it to the box. The alignment keeps the spinner at
    // its own size instead of stretching it over the cell.
    column->addWidget(new CircularProgressIndicator(diameter, 3), 0, Qt::AlignCenter);
    return box;
}

QWidget *sectionCard(const QString &icon, const QString &title, QWidget *content)
{
    // Has no parent here, so the caller must place the card in a layout or otherwise take
    // ownership.
    auto *card = new QWidget;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(KorvanPanels::serviciosSectionHeader(card, icon, title));
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(card, content);
    followWindowPadding(panel, 12, 20);
    layout->addWidget(panel);
    // Room for the panel's shadow.
    layout->addSpacing(16);
    return card;
}

void followWindowPadding(QWidget *surface, int narrow, int wide)
{
    const auto apply = [surface, narrow, wide] {
        const int p = KorvanTheme::windowWidthAtLeast(surface, KorvanBreakpoint::periodWidth) ? wide : narrow;
        // A surface that has no layout yet is left as it is, so the layout should be in place
        // before followWindowPadding() is called.
        if (surface->layout())
            surface->layout()->setContentsMargins(p, p, p, p);
    };
    new WindowResizeWatcher(surface, apply);
    // Sets the first insets at once, without waiting for a resize.
    apply();
}

QColor badgeGreen(const QWidget *context)
{
    return KorvanTheme::isDark(context) ? QColor(0x5E, 0xEA, 0xD4) : QColor(0x38, 0x8E, 0x3C);
}

} // namespace empresa_ui

EmpresaUploaderToggle::EmpresaUploaderToggle(const QString &icon, const QString &label, QWidget *parent)
    : QPushButton(label, parent)
    , m_icon(icon)
    , m_label(label)
    , m_iconColor([](const QWidget *w) { return KorvanTheme::brandIconColor(w); })
    , m_badge(new QLabel(this))
    , m_spinner(new CircularProgressIndicator(22, 2, this))
{
    // The base look has to be set before restyle() first runs, because restyle() appends its own
    // part to whatever sheet the button already has.
    applyUploaderButtonStyle(this);
    setMinimumHeight(56);
    m_badge->setObjectName(QStringLiteral("empresaCheckBadge"));
    m_badge->setFixedSize(20, 20);
    // The badge and the spinner lie on top of the button; without this attribute a click on them
    // would not reach it.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->hide();
    m_spinner->hide();
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    followKorvanTheme(this, [this] { restyle(); });
    // The button can keep its own size while the window crosses the breakpoint, and then
    // resizeEvent() does not run. Icon and badge sizes are renewed first because placeOverlays()
    // reads the badge's width.
    new WindowResizeWatcher(this, [this] {
        restyle();
        placeOverlays();
    });
}

void EmpresaUploaderToggle::setMetrics(Metrics wide, Metrics narrow)
{
    m_wide = wide;
    m_narrow = narrow;
    restyle();
    placeOverlays();
}

// Goes by the width of the window, not of the button, and is worked out on each call, so nothing
// has to be kept in step when the window changes.
EmpresaUploaderToggle::Metrics EmpresaUploaderToggle::metrics() const
{
    return KorvanTheme::windowWidthAtLeast(this, KorvanBreakpoint::periodWidth) ? m_wide : m_narrow;
}

void EmpresaUploaderToggle::placeOverlays()
{
    const Metrics m = metrics();
    // With the default metrics a 300 px wide button puts the 20 px badge at x = 300 - 20 - 8 =
    // 272, y = 6. A 22 px spinner in a 56 px high button gets y = (56 - 22) / 2 = 17.
    m_badge->move(width() - m_badge->width() - m.right, m.top);
    m_spinner->move(18, (height() - m_spinner->height()) / 2);
}

void EmpresaUploaderToggle::setIconName(const QString &icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    restyle();
}

void EmpresaUploaderToggle::setLabel(const QString &label)
{
    m_label = label;
    setText(label);
}

void EmpresaUploaderToggle::setBadge(bool shown)
{
    // The request is remembered even while busy hides the badge, so setBusy(false) can bring it
    // back.
    m_badgeShown = shown;
    m_badge->setVisible(shown && !m_busy);
}

void EmpresaUploaderToggle::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_badge->setVisible(m_badgeShown && !busy);
    // Needed after the flag changes: restyle() clears the icon while busy, leaving its place to
    // the spinner, and renders it again afterwards.
    restyle();
}

void EmpresaUploaderToggle::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    restyle();
}

void EmpresaUploaderToggle::setIconColor(std::function<QColor(const QWidget *)> color)
{
    // The function must be callable, since restyle() invokes it whenever the toggle is not busy.
    // Two functions cannot be compared, so there is no early return as in setIconName().
    m_iconColor = std::move(color);
    restyle();
}

void EmpresaUploaderToggle::restyle()
{
    setIcon(m_busy ? QIcon() : MaterialIcons::icon(m_icon, m_iconColor(this)));
    const Metrics m = metrics();
    setIconSize(QSize(m.icon, m.icon));
    m_badge->setFixedSize(m.badge, m.badge);
    m_badge->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), m.badge, empresa_ui::badgeGreen(this),
                                             devicePixelRatioF()));
    // The open section is filled with the primary container on top of the
    // uploader look; the theme's own rules come first and are written anew on
    // every theme change, so only the part after the marker is ours.
    static const QString marker = QStringLiteral("\n/* empresa-open */\n");
    // The sheet is cut back to the base look and the fill added again only while open, so repeated
    // calls never stack several fills. Closing therefore leaves just the text before the marker.
    QString sheet = styleSheet();
    const qsizetype at = sheet.indexOf(marker);
    if (at >= 0)
        sheet.truncate(at);
    if (m_open) {
        const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
        // Falls back to the primary colour when the scheme defines no container colour.
        const QColor fill = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
        // Each state is named because a plain QPushButton rule would lose to a more specific
        // hover, focus or pressed rule in the base look.
        sheet += marker + QStringLiteral("QPushButton, QPushButton:hover, QPushButton:focus, QPushButton:pressed "
                                         "{ background-color: %1; }")
                              .arg(fill.name(QColor::HexArgb));
    }
    // Setting a sheet raises another StyleChange, so an unchanged one is not set again.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

void EmpresaUploaderToggle::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The uploader look is written anew on a theme change, without the fill.
    if (event->type() == QEvent::StyleChange && m_open && !styleSheet().contains(QStringLiteral("/* empresa-open */")))
        restyle();
}

void EmpresaUploaderToggle::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The badge hangs from the right edge and the spinner is centred vertically, so both move with
    // the button's size.
    placeOverlays();
}

EmpresaSecretField::EmpresaSecretField(const QString &label, bool withTooltips, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
    , m_tooltips(withTooltips)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both actions sit at the trailing edge, and the two show methods keep exactly one visible:
    // the eye while editable, "Editar" while masked.
    m_eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("empresaSecretEye"));
    m_editar = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_editar->setObjectName(QStringLiteral("empresaSecretEditar"));
    m_editar->setToolTip(QStringLiteral("Editar"));
    m_editar->setVisible(false);
    // A click on the eye does not change the masking here. The owner gets the signal and calls
    // showEditable() with the new `hidden` value.
    connect(m_eye, &QAction::triggered, this, &EmpresaSecretField::visibilityToggled);
    connect(m_editar, &QAction::triggered, this, &EmpresaSecretField::editRequested);
    // textEdited fires for typing only, so the setText() calls below are not reported back to the
    // owner.
    connect(m_edit, &QLineEdit::textEdited, this, &EmpresaSecretField::textEdited);
    m_field = moduleMasterSheetInputDecoration(m_edit, label);
    layout->addWidget(m_field);
    followKorvanTheme(this, [this] {
        const QColor muted = KorvanTheme::of(this).scheme.onSurfaceVariant;
        m_editar->setIcon(MaterialIcons::icon(QStringLiteral("edit"), muted));
        // Reads the current echo mode, so a theme change recolours the eye without changing what
        // it shows.
        m_eye->setIcon(MaterialIcons::icon(
            m_edit->echoMode() == QLineEdit::Password ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
            muted));
    });
}

void EmpresaSecretField::setLabel(const QString &label)
{
    m_field->setLabelText(label);
}

void EmpresaSecretField::showEditable(const QString &text, bool hidden)
{
    m_readOnly = false;
    m_edit->setReadOnly(false);
    // Undoes the NoFocus left by showMask(); otherwise the field could not be entered again.
    m_edit->setFocusPolicy(Qt::StrongFocus);
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // setText() moves the cursor to the end, so equal text is not set again; typing in the middle
    // would otherwise lose its place on every update from the owner.
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_eye->setVisible(true);
    m_editar->setVisible(false);
    const QColor muted = KorvanTheme::of(this).scheme.onSurfaceVariant;
    // The icon shows the present state, while the tooltip names what a click will do.
    m_eye->setIcon(MaterialIcons::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), muted));
    if (m_tooltips)
        m_eye->setToolTip(hidden ? QStringLiteral("Ver clave") : QStringLiteral("Ocultar clave"));
}

void EmpresaSecretField::showMask(const QString &mask)
{
    m_readOnly = true;
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::NoFocus);
    // Password echo draws one masking character for each character of `mask`, so only its length
    // is visible.
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setText(mask);
    m_eye->setVisible(false);
    m_editar->setVisible(true);
}

namespace {

// Lays `text` out at `width`, breaking at words or, for an over-long word, anywhere.
qreal layoutWrapped(QTextLayout &layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is kept at 1 or more, and must be set before the line's height is read. Three
        // lines of 16 px land at 0, 16 and 32, and 48 is returned.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

EmpresaWrappedText::EmpresaWrappedText(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style,
                                       QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followKorvanTheme(this, [this] {
        // A theme may bring another font as well as another colour, so the layout is asked to
        // measure again and the text is repainted.
        updateGeometry();
        update();
    });
}

int EmpresaWrappedText::heightForWidth(int width) const
{
    QTextLayout layout(m_text, m_style(this).font(this));
    // Rounded up so that a fractional height, such as 47.2, does not cut the last line.
    return int(std::ceil(layoutWrapped(layout, width)));
}

QSize EmpresaWrappedText::sizeHint() const
{
    // Asks for the whole text on one line; the extra pixel leaves room for rounding, which could
    // otherwise wrap the last word.
    const int width = QFontMetrics(m_style(this).font(this)).horizontalAdvance(m_text) + 1;
    return {width, heightForWidth(width)};
}

QSize EmpresaWrappedText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout shrink the text freely; the height it then needs comes
    // from heightForWidth().
    return {0, heightForWidth(sizeHint().width())};
}

void EmpresaWrappedText::paintEvent(QPaintEvent *)
{
    const KorvanTextStyle style = m_style(this);
    QTextLayout layout(m_text, style.font(this));
    layoutWrapped(layout, width());
    QPainter painter(this);
    // Uses the palette's text colour when the style leaves its own unset.
    painter.setPen(style.color.isValid() ? style.color : palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
}
