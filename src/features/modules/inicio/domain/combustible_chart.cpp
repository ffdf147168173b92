/*
 * Turns monthly fuel totals and service counts into bar heights, line points, label boxes and
 * short Spanish texts. Odd input is absorbed here so that results can go straight to painting:
 * short count lists are padded with zeros, fractions are clamped to 0..1 and a maximum near zero
 * is not divided by.
 */
#include "features/modules/inicio/domain/combustible_chart.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace combustible_chart {

namespace {

const Decimal kUmbral = Decimal::fromUnits(100); // 0.01

// Reads the part after the dash, so "2024-03" gives 3; the first part is not checked. 0 means no
// valid month, and the name functions then return their text unchanged.
int numeroDeMes(const QString &mes)
{
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() != 2)
        return 0;
    bool ok = false;
    const int m = partes.at(1).toInt(&ok);
    return ok && m >= 1 && m <= 12 ? m : 0;
}

} // namespace

bool compact(int windowWidth)
{
    return windowWidth < 720;
}

QString montoCorto(Decimal monto)
{
    const double v = monto.toDouble();
    if (v >= 10000)
        return QString::number(std::round(v / 1000), 'f', 0) + QLatin1Char('k');
    if (v >= 1000)
        return QString::number(v / 1000, 'f', 1) + QLatin1Char('k');
    return QString::number(std::round(v), 'f', 0);
}

// A difference of up to 0.01 either way counts as no change. From 200 to 250 gives "+25%"; with a
// previous month of 0.01 or less there is nothing to divide by, so a real rise reads 100.
Variacion variacion(Decimal ultimo, Decimal anterior, bool compact)
{
    Variacion out;
    const Decimal diff = ultimo - anterior;
    double pct = 0;
    if (anterior > kUmbral)
        pct = diff.toDouble() / anterior.toDouble() * 100;
    else if (ultimo > kUmbral)
        pct = 100;
    out.pct = int(std::round(std::abs(pct)));
    const QString sufijo = compact ? QStringLiteral("%") : QStringLiteral("% vs mes ant.");
    if (diff > kUmbral) {
        out.tendencia = Tendencia::sube;
        out.texto = QStringLiteral("+") + QString::number(out.pct) + sufijo;
    } else if (diff < Decimal() - kUmbral) {
        out.tendencia = Tendencia::baja;
        out.texto = QString(QChar(0x2212)) + QString::number(out.pct) + sufijo;
    } else {
        out.texto = QStringLiteral("Sin variación");
    }
    return out;
}

QList<int> conteos(const QList<int> &servicios, int meses)
{
    QList<int> out = servicios.mid(0, meses);
    while (out.size() < meses)
        out.append(0);
    return out;
}

// A month without spending still gets the minimum height. With a plot of 110 and the wide minimum
// of 10, a quarter of the maximum gives 10 + 0.25 * 100 = 35.
double alturaBarra(Decimal monto, Decimal maximo, double plotH, bool compact)
{
    const double minimo = compact ? 8 : 10;
    const double fraccion = maximo > kUmbral ? std::clamp(monto.toDouble() / maximo.toDouble(), 0.0, 1.0) : 0.0;
    return minimo + fraccion * std::max(0.0, plotH - minimo);
}

// In a wide plot 110 high, the largest count lands at y = 16 and a zero at y = 106. A maximum of
// at least 1 avoids dividing by zero when no month has services.
QPointF pointAt(int i, const QList<int> &counts, double width, double height, double gap, bool compact)
{
    const int n = int(counts.size());
    const double colW = n > 0 ? (width - gap * (n - 1)) / n : 0;
    const int maxCount = counts.isEmpty() ? 0 : std::max(0, *std::max_element(counts.begin(), counts.end()));
    const double top = std::max(maxCount, 1);
    const double reserve = compact ? 14 : 16;
    const double plotH = std::max(1.0, height - reserve - 4);
    const double frac = std::clamp(counts.value(i) / top, 0.0, 1.0);
    return {i * (gap + colW) + colW / 2, height - 4 - frac * plotH};
}

QRectF etiquetaConteo(QPointF point, QSizeF text, double width)
{
    double top = point.y() - text.height() - 5;
    if (top < 1)
        top = point.y() + 5;
    // The upper bound is kept from going below 0, which std::clamp needs when the text is wider
    // than the plot.
    const double left = std::clamp(point.x() - text.width() / 2, 0.0, std::max(0.0, width - text.width()));
    return {left, top, text.width(), text.height()};
}

QString mesCorto(const QString &mes)
{
    static const QStringList nombres{"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    const int m = numeroDeMes(mes);
    return m ? nombres.at(m - 1) : mes;
}

QString mesLargo(const QString &mes)
{
    static const QStringList nombres{"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                     "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    const int m = numeroDeMes(mes);
    return m ? nombres.at(m - 1) : mes;
}

QString serviciosTexto(int n)
{
    return n == 1 ? QStringLiteral("1 servicio") : QString::number(n) + QStringLiteral(" servicios");
}

} // namespace combustible_chart
