/*
 * Turns timeline rows into pixel geometry. Rows become Lima calendar days in diasDeFilas; calcular
 * picks the day domain from them and the requested range, then the scale from the available width;
 * segmentRect and cajaDia place bars and day boxes by reading the finished Layout. Positions are a
 * day's offset from domainMin as a share of dayCount times trackWidth, so those three fields must
 * come from the same calcular call.
 */
#include "features/modules/resultados/domain/productividad_timeline_geometria.h"

#include "core/time/fecha_lima.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace productividad_timeline {

namespace {

qint64 diasTimeline(const QDate &desde, const QDate &hasta)
{
    return desde.daysTo(hasta);
}

// The lower limit wins when the limits cross, a case that std::clamp leaves undefined.
double acotarTimeline(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

// Wide days for short spans, narrow ones for long spans: 31 days at 32 px take 992 px, while 32
// days at 20 px take 640.
double anchoDiaPreferido(qint64 n, bool compacto)
{
    if (n <= 31)
        return compacto ? 22 : 32;
    if (n <= 62)
        return compacto ? 14 : 20;
    return compacto ? 8 : 10;
}

int pasoTicks(qint64 n, bool compacto)
{
    if (n <= 31)
        return 1;
    if (n <= 62)
        return compacto ? 2 : 1;
    if (n <= 124)
        return compacto ? 5 : 2;
    return 5;
}

double anchoColumnaExpediente(double medido, bool compacto)
{
    return compacto ? acotarTimeline(medido, 88, 150) : acotarTimeline(medido, 92, 170);
}

// The prefix matches in any case and needs text after it: " exp-12 " gives "EXP-" and "12", but a
// bare "EXP-" stays whole in the second part.
PartesExpediente partesExpediente(const QString &label)
{
    static const QRegularExpression exp(QStringLiteral("^(EXP-)(.+)$"), QRegularExpression::CaseInsensitiveOption);
    const QString t = label.trimmed();
    const QRegularExpressionMatch m = exp.match(t);
    if (m.hasMatch())
        return {m.captured(1).toUpper(), m.captured(2).trimmed()};
    return {QString(), t};
}

QList<FilaDias> diasDeFilas(const QList<ProductividadGanttFila> &filas)
{
    QList<FilaDias> out;
    out.reserve(filas.size());
    for (const ProductividadGanttFila &f : filas)
        out.append({fechaLima(f.inicioGantt()), fechaLima(f.finGantt())});
    return out;
}

double Layout::dayToX(const QDate &d) const
{
    return double(diasTimeline(domainMin, d)) / double(dayCount) * trackWidth;
}

double Layout::segmentWidth(const QDate &a, const QDate &b) const
{
    return double(diasTimeline(domainMin, b) - diasTimeline(domainMin, a) + 1) * dayWidthPx();
}

Layout calcular(const Entrada &e, const QList<FilaDias> &filas)
{
    Layout l;
    const QDate lo = e.rangoDesde;
    const QDate hi = e.rangoHasta;
    // Without rows the requested range is the domain, and a reversed range shrinks to its first
    // day.
    if (filas.isEmpty()) {
        l.domainMin = lo;
        l.domainMax = hi < lo ? lo : hi;
    } else {
        QDate minStart = filas.first().inicio;
        QDate maxEnd = filas.first().fin;
        for (const FilaDias &f : filas) {
            minStart = std::min(minStart, f.inicio);
            maxEnd = std::max(maxEnd, f.fin);
        }
        // A reversed range is ignored in favour of the rows' extent; otherwise the domain is the
        // overlap of the two.
        if (hi < lo) {
            l.domainMin = minStart;
            l.domainMax = maxEnd;
        } else {
            const QDate a = std::max(lo, minStart);
            const QDate b = std::min(hi, maxEnd);
            // Nothing of the rows inside the range: their own extent.
            l.domainMin = a > b ? minStart : a;
            l.domainMax = a > b ? maxEnd : b;
        }
    }

    // The preferred width is fixed from the count before the domain grows below; taking it
    // afterwards could cross a threshold and change the scale that the growth was computed with.
    const qint64 n = diasTimeline(l.domainMin, l.domainMax) + 1;
    l.diaPreferido = anchoDiaPreferido(n, e.compacto);
    const double g = e.anchoDisponible ? *e.anchoDisponible - e.anchoEtiquetas - 1 : 0.0;
    // Spare width is filled with later days, never past rangoHasta. With 10 days at 32 px, 700 px
    // available and 92 px of labels, g is 607, 18 days fit, and up to 8 are added.
    if (g > 0) {
        const qint64 cabe = qint64(std::floor(g / l.diaPreferido));
        const qint64 espacio = hi > l.domainMax ? diasTimeline(l.domainMax, hi) : 0;
        const qint64 extra = std::min(espacio, std::max<qint64>(0, cabe - n));
        if (extra > 0)
            l.domainMax = l.domainMax.addDays(extra);
    }

    const qint64 d = diasTimeline(l.domainMin, l.domainMax);
    l.dayCount = d + 1 > 0 ? d + 1 : 1;
    l.llena = g > 0 && g >= double(d + 1) * l.diaPreferido;
    // A filled track stretches its days over all of g; otherwise they keep the preferred width and
    // the content scrolls. Beyond kTrackMax the days shrink instead, at 10 px from 1400 days on.
    l.trackWidth = acotarTimeline(l.llena ? g : double(d + 1) * l.diaPreferido, 1, kTrackMax);
    l.contentWidth = e.anchoEtiquetas + 1 + l.trackWidth + (l.llena ? 0 : kHolguraScroll);
    l.bodyHeight = std::clamp(std::min(e.filas, kFilasDibujadas) * kFilaAlto, kCuerpoMin, kCuerpoMax);
    l.paso = pasoTicks(d + 1, e.compacto);

    for (QDate t = l.domainMin; !(t > l.domainMax); t = t.addDays(l.paso))
        l.ticks.append(t);
    if (l.ticks.isEmpty() || l.ticks.first() != l.domainMin)
        l.ticks.prepend(l.domainMin);
    // The last day gets a tick even when the step misses it: 70 days in steps of 2 end on offsets
    // 68 and 69.
    if (l.ticks.last() != l.domainMax)
        l.ticks.append(l.domainMax);

    l.bandas = monthsBand(productividad_dias::diaCalendario(l.domainMin), productividad_dias::diaCalendario(l.domainMax));
    // The first band starts at domainMin, so that day is in the set even when it falls mid-month.
    for (const MonthBandLabel &b : std::as_const(l.bandas))
        l.iniciosMes.insert(fechaLima(b.start));
    return l;
}

Segmento segmentRect(const Layout &l, const QDate &inicio, const QDate &fin)
{
    const double left = double(diasTimeline(l.domainMin, inicio)) / double(l.dayCount) * l.trackWidth;
    // The extra day takes in the end day's column, so a one-day bar is one column wide; an end
    // before the start gives a 2 px sliver.
    double right = double(diasTimeline(l.domainMin, fin) + 1) / double(l.dayCount) * l.trackWidth;
    if (!(right > left))
        right = left + 2;
    return {left, acotarTimeline(right - left, 2, std::max(2.0, l.trackWidth))};
}

Segmento cajaDia(const Layout &l, const QDate &d)
{
    const double w = acotarTimeline(l.tickSpanWidthPx(), 18, 28);
    // With 10 px days and a step of 5 the box is 28 px wide; the first day's box would start at
    // -9, so it is moved to 0.
    const double left = acotarTimeline(l.dayColumnCenter(d) - w / 2, 0, std::max(0.0, l.trackWidth - w));
    return {left, w};
}

Leyenda leyenda(const QList<ProductividadGanttFila> &filas)
{
    std::set<qint64> claves;
    Leyenda out;
    // Stoppage rows contribute their unit as well, and the set both removes duplicates and sorts.
    for (const ProductividadGanttFila &f : filas) {
        claves.insert(f.idEjecutora().value_or(-1));
        out.paralizacion = out.paralizacion || f.esParalizacion();
    }
    out.unidades = QList<qint64>(claves.begin(), claves.end());
    return out;
}

} // namespace productividad_timeline
