#include "features/finance/ui/tesoreria_tabla_theme.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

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

TesoreriaTablaTheme::JerarquiaColores TesoreriaTablaTheme::jerarquiaHijo(const QWidget *context)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    const KorvanColorScheme &s = theme.scheme;
    const bool dark = theme.dark;
    const QColor sobre = compositeOver(withAlpha(s.primary, dark ? 0.08 : 0.055),
                                       dark ? s.surfaceContainerHigh : s.surfaceContainer);
    const double t = dark ? 0.07 : 0.09;
    const QColor &hacia = s.surfaceContainer;
    const QColor fondo = QColor::fromRgbF(sobre.redF() + (hacia.redF() - sobre.redF()) * t,
                                          sobre.greenF() + (hacia.greenF() - sobre.greenF()) * t,
                                          sobre.blueF() + (hacia.blueF() - sobre.blueF()) * t, 1.0);
    return {fondo, withAlpha(s.primary, dark ? 0.52 : 0.40)};
}

QFont TesoreriaTablaTheme::fuenteContador(const QFont &cuerpo)
{
    QFont f = cuerpo;
    f.setPointSizeF(11 * 0.75);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

double TesoreriaTablaTheme::pintarContador(QPainter *p, const QFont &f, const QColor &primary,
                                           const QPointF &izquierdaCentro, int n)
{
    const QFontMetricsF fm(f);
    const QString t = QString::number(n);
    const QRectF pill(izquierdaCentro.x(), izquierdaCentro.y() - (fm.height() + 4) / 2, fm.horizontalAdvance(t) + 14,
                      fm.height() + 4);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(withAlpha(primary, 0.22), 0.8));
    p->setBrush(withAlpha(primary, 0.10));
    p->drawRoundedRect(pill, 20, 20);
    p->setFont(f);
    p->setPen(withAlpha(primary, 0.80));
    p->drawText(pill, Qt::AlignCenter, t);
    p->restore();
    return pill.width();
}

bool TesoreriaTablaTheme::seguirFilaActiva(const QTableView *table, const QEvent *event, int &fila)
{
    int nueva = fila;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        nueva = table->rowAt(static_cast<const QMouseEvent *>(event)->position().toPoint().y());
        break;
    case QEvent::Leave:
        nueva = -1;
        break;
    default:
        break;
    }
    if (nueva == fila)
        return false;
    fila = nueva;
    return true;
}
