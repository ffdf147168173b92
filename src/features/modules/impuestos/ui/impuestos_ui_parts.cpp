/*
 * Supplies the look that the tax cards share: colour blending, type sizes that shrink in narrow
 * windows, self-styling labels, card backgrounds and a clickable card. The look functions read the
 * theme of the widget they are given and return plain values, so they must be called again after a
 * theme or width change. Etiqueta does so by keeping its style as a function and running it on
 * each restyle.
 */
#include "features/modules/impuestos/ui/impuestos_ui_parts.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace igv_ui {

namespace {

// Lays `arriba` over `abajo` with its own alpha scaled by `alfa`. White at 0.14 over opaque black
// gives channels of 0.14 and alpha 1; an opaque colour at 0.12 over one of alpha 0.35 gives alpha
// 0.35 + 0.12 * 0.65 = 0.428.
QColor sobre(const QColor &arriba, double alfa, const QColor &abajo)
{
    const double a = alfa * arriba.alphaF();
    auto mezcla = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    QColor c;
    c.setRgbF(float(mezcla(arriba.redF(), abajo.redF())), float(mezcla(arriba.greenF(), abajo.greenF())),
              float(mezcla(arriba.blueF(), abajo.blueF())), float(abajo.alphaF() + a * (1 - abajo.alphaF())));
    return c;
}

// Replaces the alpha instead of multiplying it, so a colour that was already translucent loses its
// former opacity.
QColor conAlfa(QColor c, double alfa)
{
    c.setAlphaF(float(alfa));
    return c;
}

} // namespace

// `alfa` overwrites the alpha byte of `argb`, so the default of 1 makes any constant opaque.
QColor color(QRgb argb, double alfa)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(alfa));
    return c;
}

double fontScale(const QWidget *context)
{
    return KorvanTheme::windowWidthAtLeast(context, 600) ? 1.0 : 0.88;
}

// A base of 14 stays 14 in a wide window and becomes 12.32 in a narrow one.
double pt(const QWidget *context, double base)
{
    return base * fontScale(context);
}

Etiqueta::Etiqueta(QWidget *parent, std::function<KorvanTextStyle(const QWidget *)> style)
    : QLabel(parent)
    , m_style(std::move(style))
{
    // Texts from the service are never rich text.
    setTextFormat(Qt::PlainText);
    followKorvanTheme(this, [this] { reestilar(); });
}

// The label passes itself as context, so the function sees the theme and window it is in now.
void Etiqueta::reestilar()
{
    m_style(this).applyTo(this);
}

// Searches all depths, hidden widgets included, but not `root` itself.
void Etiqueta::reestilarBajo(QWidget *root)
{
    for (Etiqueta *e : root->findChildren<Etiqueta *>())
        e->reestilar();
}

Etiqueta *etiqueta(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> style,
                   const QString &text)
{
    auto *l = new Etiqueta(parent, std::move(style));
    l->setObjectName(objectName);
    l->setText(text);
    return l;
}

// The size and the fallback colour are fixed at the call. Call it inside a label's style function,
// not beforehand, or the result will not follow the theme.
KorvanTextStyle estilo(const QWidget *context, double size, int weight, std::optional<QColor> color)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return t.text.bodyMedium.withSize(pt(context, size)).withWeight(weight).withColor(color.value_or(t.scheme.onSurface));
}

QColor apagado(const QWidget *context)
{
    return KorvanTheme::of(context).scheme.onSurfaceVariant;
}

QString monto(Decimal amount)
{
    return formatAppCurrency(amount, QStringLiteral("PEN"));
}

KorvanSurfaceLook lightTintedCardDecoration(const QWidget *context, const QColor &accent,
                                            std::optional<QColor> borderColorOverride)
{
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    float h = 0, sat = 0, l = 0, a = 0;
    accent.getHslF(&h, &sat, &l, &a);
    // Qt reports a hue of -1 for greys, hence the 0. The clamps keep any accent a soft mid tone:
    // white, with saturation 0 and lightness 1, becomes 0.14 and 0.82. The accent's own alpha is
    // dropped.
    const QColor tono = QColor::fromHslF(h < 0 ? 0 : h, qBound(0.14f, sat, 0.45f), qBound(0.34f, l, 0.82f));
    const QColor fondo = s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
    const QColor base = sobre(tono, 0.12, fondo);
    KorvanSurfaceLook look;
    look.fill = base;
    // Slightly lit at the start and shaded at the end, with the untouched base at 62 % of the way.
    look.gradient = {{0.0, sobre(Qt::white, 0.14, base)}, {0.62, base}, {1.0, sobre(Qt::black, 0.08, base)}};
    look.border = borderColorOverride.value_or(sobre(tono, 0.12, conAlfa(s.outlineVariant, 0.35)));
    look.borderWidth = 1.5;
    look.radius = 32;
    look.shadow = conAlfa(tono, 0.16);
    look.shadowOffset = QPointF(0, 6);
    look.shadowBlur = 18;
    return look;
}

KorvanSurfaceLook tarjetaVidrio(const QWidget *context, const QColor &accent, bool bordeAcento)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    // The light theme ignores `bordeAcento`; only the dark card can take its border from the
    // accent.
    if (!t.dark)
        return lightTintedCardDecoration(context, accent);
    KorvanSurfaceLook look;
    look.fill = sobre(accent, 0.06, conAlfa(t.scheme.surfaceContainer, 0.92));
    look.border = bordeAcento ? conAlfa(accent, 0.55) : conAlfa(t.scheme.outlineVariant, 0.45);
    look.borderWidth = 1.2;
    look.radius = 32;
    return look;
}

KorvanSurfaceLook tarjetaSimple(const QWidget *context, double radius)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    KorvanSurfaceLook look;
    look.fill = t.dark ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest;
    look.border = conAlfa(t.scheme.outlineVariant, t.dark ? 0.5 : 0.6);
    look.borderWidth = 1;
    look.radius = radius;
    look.shadow = QColor(0, 0, 0, t.dark ? 60 : 18);
    look.shadowOffset = QPointF(0, 2);
    look.shadowBlur = 8;
    return look;
}

TarjetaTocable::TarjetaTocable(QWidget *child, const QMargins &padding, LookOf look, QWidget *parent)
    : KorvanSurface(child, padding, std::move(look), parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// The overlay goes over the surface but under the child, which Qt paints after its parent. A press
// (0.10) wins over hover (0.05).
void TarjetaTocable::paintEvent(QPaintEvent *event)
{
    KorvanSurface::paintEvent(event);
    if (!m_hover && !m_pressed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    const double r = look().radius;
    forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    QColor tinta = KorvanTheme::of(this).scheme.onSurface;
    tinta.setAlphaF(m_pressed ? 0.10f : 0.05f);
    p.fillPath(forma, tinta);
}

void TarjetaTocable::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    KorvanSurface::enterEvent(event);
}

void TarjetaTocable::leaveEvent(QEvent *event)
{
    m_hover = false;
    // Leaving also cancels the press, so a later release does not count as a tap.
    m_pressed = false;
    update();
    KorvanSurface::leaveEvent(event);
}

void TarjetaTocable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    // Accepted for every button, so the click does not also reach a parent widget.
    event->accept();
}

void TarjetaTocable::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken before m_pressed is cleared. The press must have begun here and the release must fall
    // inside; a left press followed by a right release clears the press without a tap.
    const bool dentro = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    event->accept();
    // Emitted last, since a slot may close or replace the card and no member is touched
    // afterwards.
    if (dentro && event->button() == Qt::LeftButton)
        emit tocada();
}

} // namespace igv_ui
