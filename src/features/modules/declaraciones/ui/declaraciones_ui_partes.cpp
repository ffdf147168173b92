/*
 * Builds the labels, cards and buttons of the declaration screens, with colours taken from the
 * theme of the widget being drawn. A style here is a function and not a finished value: it is run
 * with the widget as argument, so the same style gives other colours under another theme. A card's
 * green frame travels through the dynamic property "hecho", which marcarHecho() writes and the
 * look function inside tarjeta() reads when it is evaluated.
 */
#include "features/modules/declaraciones/ui/declaraciones_ui_partes.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace declaraciones_ui {

QLabel *etiqueta(QWidget *parent, const QString &nombre, Estilo estilo, const QString &texto)
{
    auto *l = new QLabel(texto, parent);
    l->setObjectName(nombre);
    l->setWordWrap(true);
    // Texts from the service are never read as rich text.
    l->setTextFormat(Qt::PlainText);
    // The callback keeps its own copy of the style, since the parameter is gone when the callback
    // runs later.
    followKorvanTheme(l, [l, estilo] { estilo(l).applyTo(l); });
    return l;
}

Estilo estiloCuerpo()
{
    return [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodyMedium.withColor(t.scheme.onSurface);
    };
}

Estilo estiloSecundario()
{
    return [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
    };
}

Estilo estiloTitulo()
{
    return [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.titleSmall.withColor(t.scheme.onSurface).withWeight(700);
    };
}

// The colour is captured as given and the shade is chosen when the style runs. lighter(150)
// multiplies the HSV value by 1.5: a green with value 125 goes to about 187. A red with value 198
// would reach 297, past 255, so Qt takes the excess out of the saturation and the red turns paler.
Estilo estiloColor(QColor color, bool negrita)
{
    return [color, negrita](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        // Dark themes take the light shade of a fixed colour, so it reads on the dark glass.
        const QColor c = t.dark ? color.lighter(150) : color;
        const KorvanTextStyle s = t.text.bodyMedium.withColor(c);
        return negrita ? s.withWeight(700) : s;
    };
}

// Without a default case the compiler can warn when an enumerator is added and not handled. A
// value outside the enum falls through to an invalid QColor. The leading FF is the alpha byte that
// fromRgba() keeps, so these shades are opaque.
QColor colorClaro(GuiaColor c)
{
    switch (c) {
    case GuiaColor::azul: return QColor::fromRgba(0xFFE3F2FD);
    case GuiaColor::verde: return QColor::fromRgba(0xFFE8F5E9);
    case GuiaColor::rojo: return QColor::fromRgba(0xFFFFEBEE);
    case GuiaColor::morado: return QColor::fromRgba(0xFFF3E5F5);
    }
    return {};
}

QColor colorFuerte(GuiaColor c)
{
    switch (c) {
    case GuiaColor::azul: return QColor::fromRgba(0xFF1565C0);
    case GuiaColor::verde: return QColor::fromRgba(0xFF2E7D32);
    case GuiaColor::rojo: return QColor::fromRgba(0xFFC62828);
    case GuiaColor::morado: return QColor::fromRgba(0xFF6A1B9A);
    }
    return {};
}

KorvanSurface *tarjeta(QWidget *parent, QWidget *contenido, bool hecho)
{
    auto *s = new KorvanSurface(
        contenido, QMargins(14, 14, 14, 14),
        [](const QWidget *w) {
            // The glass card's look; a finished step carries a green frame.
            const KorvanGlassColors c = KorvanPanels::glassCardColors(w, std::nullopt, false);
            KorvanSurfaceLook look;
            look.fill = c.mid;
            look.gradient = {{0.0, c.start}, {0.48, c.mid}, {1.0, c.end}};
            look.gradientFromBottomRight = true;
            look.border = c.border;
            look.borderWidth = c.borderWidth;
            look.radius = 18;
            // Read from the widget on each evaluation and not captured from `hecho`, so the frame
            // can change after the card is built.
            if (w->property("hecho").toBool()) {
                look.border = QColor::fromRgba(kVerde);
                look.borderWidth = 1.5;
            }
            return look;
        },
        parent);
    s->setObjectName(QStringLiteral("DeclaracionTarjeta"));
    // For a new card with `hecho` false this returns early, because an unset property already
    // reads as false.
    marcarHecho(s, hecho);
    return s;
}

// Accepts null and does nothing when the state is unchanged, so it can be called on every refresh
// without causing a restyle.
void marcarHecho(QWidget *tarjeta, bool hecho)
{
    if (!tarjeta || tarjeta->property("hecho").toBool() == hecho)
        return;
    tarjeta->setProperty("hecho", hecho);
    // sendEvent() delivers before it returns and does not take ownership, so the event can live on
    // the stack. The property must be set first, because the handler may read it during delivery.
    QEvent cambio(QEvent::StyleChange);
    QCoreApplication::sendEvent(tarjeta, &cambio);
}

QPushButton *botonLleno(QWidget *parent, const QString &nombre, const QString &texto, const QString &icono)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    setKorvanStyleVariant(b, KorvanStyleVariant::filledButton);
    b->setMinimumHeight(40);
    // An icon is a picture already painted in one colour, so it is made again inside the theme
    // callback. A button without an icon registers no callback.
    if (!icono.isEmpty())
        followKorvanTheme(b, [b, icono] {
            b->setIcon(MaterialIcons::icon(icono, KorvanTheme::of(b).scheme.onPrimary));
        });
    return b;
}

} // namespace declaraciones_ui
