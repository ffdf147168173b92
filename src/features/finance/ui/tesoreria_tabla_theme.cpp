#include "features/finance/ui/tesoreria_tabla_theme.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QPainter>
#include <QPainterPath>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

QColor TesoreriaTablaTheme::filaActiva(const QWidget *context)
{
    return withAlpha(KorvanTheme::of(context).scheme.onSurface, 0.06);
}

QColor TesoreriaTablaTheme::sobreFondo(const QWidget *context, const QColor &fondo)
{
    return compositeOver(filaActiva(context), fondo);
}

TesoreriaTablaTheme::CasillaColores TesoreriaTablaTheme::casilla(const QWidget *context, bool marcada, bool habilitada)
{
    const KorvanColorScheme &s = KorvanTheme::of(context).scheme;
    if (habilitada)
        return {marcada ? s.tertiary : QColor(Qt::transparent), s.outline, s.onTertiary};
    return {marcada ? withAlpha(s.tertiary, 0.22) : withAlpha(s.outline, 0.18),
            marcada ? withAlpha(s.tertiary, 0.35) : withAlpha(s.outline, 0.32), withAlpha(s.onTertiary, 0.35)};
}

void TesoreriaTablaTheme::pintarCasilla(QPainter *painter, const QRectF &rect, const QWidget *context, bool marcada,
                                        bool habilitada)
{
    const CasillaColores c = casilla(context, marcada, habilitada);
    const QRectF box(rect.center().x() - 9, rect.center().y() - 9, 18, 18);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(c.borde, 1));
    painter->setBrush(c.relleno);
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (marcada) {
        QPainterPath check;
        check.moveTo(box.left() + 4, box.center().y());
        check.lineTo(box.left() + 7.5, box.bottom() - 5);
        check.lineTo(box.right() - 4, box.top() + 5);
        painter->setPen(QPen(c.marca, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(check);
    }
    painter->restore();
}
