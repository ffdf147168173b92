/*
 * Turns a period's trip results, summary and one-off expenses into a chart of two running totals
 * by day, operating and net profit. Data flows one way: construirBuckets groups the money by day,
 * construirSeries accumulates it into points, labels and tooltips, rangoVertical fits the vertical
 * range, and UtilidadChartArea::mostrar moves the plot from what is on screen to the new series.
 * ResultadosUtilidadChart::recalcular runs that chain for new data and again when the window
 * crosses the compact width. The legend, summary and plot paint by hand and read the layout mode
 * back from the chart. Mouse events change just the touched index, which paintEvent turns into a
 * guide, dots and a tooltip box.
 */
#include "features/modules/resultados/ui/resultados_utilidad_chart.h"

#include "core/formatting/app_format.h"
#include "core/time/fecha_lima.h"
#include "features/general/bento/resultados_bento.h"
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"
#include "features/modules/resultados/ui/resultados_desglose_partes.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonValue>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using resultados_desglose::presente;

// The order of the list is the priority: the first date that is both present and valid wins. With
// none, construirBuckets places the trip at the start of the range.
std::optional<QDate> fechaFinServicioParaUtilidad(const Servicio &s)
{
    for (const std::optional<QDate> &f : {s.fechaTicketPeso, s.fechaGuiaTransportista, s.fechaGuiaRemision, s.fechaServicio})
        if (f && f->isValid())
            return *f;
    return std::nullopt;
}

bool resultadosUtilidadShowSeriesDots(const QWidget *context)
{
    return KorvanTheme::windowSize(context).width() >= 1200;
}

namespace utilidad_chart {

namespace {

constexpr double kMedioCentimo = 0.005;

// Missing and null both become an empty string, and a non-string value such as a number goes
// through QVariant, so the date parser is handed text whatever the JSON type.
QString textoDeValor(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return {};
    return v.toVariant().toString();
}

// The day with movement latest in time, else day 1 of the first month, else the start.
QDate diaDeReserva(const Buckets &buckets, const QStringList &meses, const Rango &rango)
{
    // The buckets iterate in date order, so walking back from the end meets the latest day first.
    // The decrement comes before the read because constEnd points at no entry. Buckets that exist
    // just to mark a month's start have no movement and are passed over.
    for (auto it = buckets.constEnd(); it != buckets.constBegin();) {
        --it;
        if (presente(it->eventuales.abs()) || !it->contribuciones.isEmpty())
            return it.key();
    }
    if (!meses.isEmpty())
        if (const std::optional<QDate> d = dia1DeMes(meses.first()))
            return *d;
    return rango.inicio;
}

QString fijo(double v, int decimales)
{
    return QString::number(v, 'f', decimales);
}

} // namespace

// Accepts a year and a month joined by one hyphen: "2024-03" gives 1 March 2024, while "2024",
// "2024-13" and "2024-03-05" give nullopt.
std::optional<QDate> dia1DeMes(const QString &mes)
{
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() != 2)
        return std::nullopt;
    bool okA = false;
    bool okM = false;
    const int anio = partes[0].toInt(&okA);
    const int m = partes[1].toInt(&okM);
    if (!okA || !okM || m < 1 || m > 12)
        return std::nullopt;
    const QDate d(anio, m, 1);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<QDate> finDeMes(const QString &mes)
{
    const std::optional<QDate> d = dia1DeMes(mes);
    if (!d)
        return std::nullopt;
    // Stepping to the next month and back one day leaves month lengths and leap years to QDate:
    // "2024-02" goes to 1 March, then to 29 February.
    return d->addMonths(1).addDays(-1);
}

// The list is taken by value so that sorting leaves the caller's copy alone. Sorting as text
// matches time order as long as months are zero-padded, as in "2024-02" before "2024-10". With no
// months the range is today alone, and an unreadable last month ends the range on its first day.
Rango rangoPeriodo(QStringList meses, QDate hoy)
{
    std::sort(meses.begin(), meses.end());
    Rango r;
    r.inicio = meses.isEmpty() ? hoy : dia1DeMes(meses.first()).value_or(hoy);
    r.fin = meses.isEmpty() ? r.inicio : finDeMes(meses.last()).value_or(r.inicio);
    return r;
}

// Keeps the expense rows that count for profitability, each with its day and amount, oldest first.
// construirBuckets later compares their sum with the summary's figure, so a row dropped here still
// reaches the chart if the summary counts it.
QList<std::pair<QDate, Decimal>> eventualesCronologicos(const std::optional<RentabilidadPeriodoSnapshot> &snapshot,
                                                        const QStringList &meses)
{
    QList<std::pair<QDate, Decimal>> out;
    if (!snapshot)
        return out;
    QStringList ordenados = meses;
    std::sort(ordenados.begin(), ordenados.end());
    // Rows without a readable date get the first day of the first month, or 1970-01-01 when there
    // is none. construirBuckets passes every date through rango.acotar before choosing a bucket.
    const QDate reserva = ordenados.isEmpty() ? QDate(1970, 1, 1) : dia1DeMes(ordenados.first()).value_or(QDate(1970, 1, 1));
    for (const QJsonObject &row : snapshot->egresosEventuales) {
        if (debeExcluirDeEgresosEventualesRentabilidad(row))
            continue;
        // Zero and negative amounts are skipped, so this list can lower net profit but never raise
        // it.
        const Decimal monto = montoSoloNumero(row.value(QStringLiteral("monto")));
        if (monto <= Decimal())
            continue;
        if (!esEgresoOperativoEventualRentabilidad(row) && !esEgresoAdministrativoRentabilidad(row))
            continue;
        QJsonValue valor = row.value(QStringLiteral("fecha_gasto"));
        // The second date field is read just when the first is absent or null.
        if (valor.isUndefined() || valor.isNull())
            valor = row.value(QStringLiteral("fecha"));
        const std::optional<QDateTime> t = parseBackendDateTime(textoDeValor(valor));
        out.append({t && t->isValid() ? t->date() : reserva, monto});
    }
    // A stable sort keeps rows of the same day in the order the snapshot gave them.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

// A trip that is not yet complete counts its whole income, with no direct cost taken off. With an
// income of 1000 and a cost of 700, a complete trip adds 300 and an incomplete one 1000.
Decimal contribucionOperativa(const RentabilidadViajeResult &r)
{
    return servicioCompletoParaRentabilidad(r.servicio) ? r.ingreso - r.costoDirecto : r.ingreso;
}

// Spreads the period's money over days in a fixed order: dated expenses, trips, the expenses left
// over, then the charges between gross and net profit. The last two steps depend on the earlier
// ones, because they look for days that already have movement.
Buckets construirBuckets(const QList<RentabilidadViajeResult> &resultados, const RentabilidadViajeResult &resumen,
                         Decimal utilidadNeta, const std::optional<RentabilidadPeriodoSnapshot> &snapshot,
                         const QStringList &mesesDados, QDate hoy)
{
    QStringList meses = mesesDados;
    std::sort(meses.begin(), meses.end());
    const Rango rango = rangoPeriodo(meses, hoy);
    Buckets b;
    // Creates a bucket on day 1 of each readable month even if nothing happened then, so each
    // month gets a point on the curve and a label on the axis.
    for (const QString &m : std::as_const(meses))
        if (const std::optional<QDate> d = dia1DeMes(m))
            b[*d].inicioMes = true;
    Decimal colocados;
    for (const auto &[fecha, monto] : eventualesCronologicos(snapshot, meses)) {
        const QDate dia = rango.acotar(fecha);
        // The range runs from the first month to the last, so it also covers months that were not
        // picked in between. With January and March selected, a February expense fails this test,
        // stays out of colocados and comes back through resto below.
        if (meses.isEmpty() || meses.contains(dia.toString(QStringLiteral("yyyy-MM")))) {
            b[dia].eventuales += monto;
            colocados += monto;
        }
    }
    for (const RentabilidadViajeResult &r : resultados) {
        const QDate dia = rango.acotar(fechaFinServicioParaUtilidad(r.servicio).value_or(rango.inicio));
        b[dia].contribuciones.append(contribucionOperativa(r));
    }
    // Whatever the summary counts but no dated row placed goes to the reserve day in one amount,
    // so the daily expenses add up to the summary's total. If the summary says 500 and the rows
    // placed 420, that day takes 80. The difference may also be negative, which lowers that day's
    // expenses.
    const Decimal resto = resumen.gastosEventuales - colocados;
    if (presente(resto.abs()))
        b[diaDeReserva(b, meses, rango)].eventuales += resto;

    // The distance between gross and net profit has no date of its own, so it is shared among the
    // days in proportion to their contributions.
    const Decimal k = resumen.utilidadBruta - utilidadNeta;
    if (!presente(k.abs()))
        return b;
    Decimal total;
    QList<std::pair<QDate, Decimal>> conAporte;
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
        Decimal dia;
        for (const Decimal c : it->contribuciones)
            dia += c;
        total += dia;
        // Days whose contributions cancel out get no share, and total stays the sum over all days.
        if (presente(dia.abs()))
            conAporte.append({it.key(), dia});
    }
    // Gains and losses of different days can cancel out, so the total is tested as well as the
    // list: it is the divisor below. When there is nothing to divide by, the reserve day takes the
    // whole of k.
    if (!conAporte.isEmpty() && presente(total.abs())) {
        Decimal repartido;
        for (qsizetype i = 0; i < conAporte.size(); ++i) {
            // The last day takes what is left instead of its own quotient, so rounding in the
            // division cannot make the shares miss k. With k = 90 and contributions of 100 and
            // 200, the first day gets 100 * 90 / 300 = 30 and the last 90 - 30 = 60. A day with a
            // negative contribution gets a share of the opposite sign to the others.
            const Decimal parte = i + 1 == conAporte.size() ? k - repartido : (conAporte[i].second * k).dividedBy(total);
            b[conAporte[i].first].cargas = parte;
            repartido += parte;
        }
    } else {
        b[diaDeReserva(b, meses, rango)].cargas = k;
    }
    return b;
}

// Picks the point indices that carry a date label: both ends, the month starts, the middle and,
// with room, the quarters. For n = 30 with months starting at 0 and 15 the result is 0, 7, 15, 22,
// 29, or 0, 15, 29 in compact mode.
QList<int> posicionesEtiqueta(int n, const QList<int> &iniciosMes, bool compacto)
{
    QList<int> p;
    if (n <= 0)
        return p;
    p << 0 << n - 1 << iniciosMes;
    if (n >= 3)
        p << n / 2;
    if (!compacto && n >= 5)
        p << n / 4 << 3 * n / 4;
    std::sort(p.begin(), p.end());
    // std::unique removes just neighbouring duplicates, so the sort has to come first. With n = 1
    // both ends are index 0 and one label remains.
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
}

// Each point holds the running total up to and including its day, and its x is the bucket's
// position, not the date. Buckets for 1, 5 and 20 March stand at 0, 1 and 2, evenly spaced, and
// days without a bucket take no room.
Series construirSeries(const Buckets &buckets, const RentabilidadViajeResult &resumen, Decimal utilidadNeta,
                       const Rango &rango, bool compacto)
{
    Series s;
    const auto etiqueta = [](QDate d) { return QString::number(d.day()) + QLatin1Char('/') + QString::number(d.month()); };
    // Without buckets there is nothing to accumulate, so one point shows the summary's own
    // figures. The series therefore always has at least one point.
    if (buckets.isEmpty()) {
        s.operativa << QPointF(0, resumen.utilidadOperativa.toDouble());
        s.neta << QPointF(0, utilidadNeta.toDouble());
        s.etiquetas << etiqueta(rango.inicio);
        s.tooltips << TooltipDia{formatAppDate(rango.inicio), resumen.utilidadOperativa, utilidadNeta};
        s.posicionesEtiqueta = posicionesEtiqueta(1, {}, compacto);
        return s;
    }
    Decimal operativa;
    Decimal neta;
    QList<int> inicios;
    int i = 0;
    for (auto it = buckets.constBegin(); it != buckets.constEnd(); ++it, ++i) {
        if (it->inicioMes)
            inicios << i;
        if (presente(it->eventuales.abs()))
            neta -= it->eventuales;
        for (const Decimal c : it->contribuciones)
            if (presente(c.abs())) {
                operativa += c;
                neta += c;
            }
        if (presente(it->cargas.abs()))
            neta -= it->cargas;
        s.operativa << QPointF(i, operativa.toDouble());
        s.neta << QPointF(i, neta.toDouble());
        s.etiquetas << etiqueta(it.key());
        s.tooltips << TooltipDia{formatAppDate(it.key()), operativa, neta};
    }
    // After the loop i equals the number of buckets, which is the n that posicionesEtiqueta
    // expects.
    s.posicionesEtiqueta = posicionesEtiqueta(i, inicios, compacto);
    return s;
}

// Finds the lowest and highest value of both series together and adds padding, so the two curves
// share one scale and do not touch the plot's edges.
RangoVertical rangoVertical(const Series &series)
{
    double lo = 0;
    double hi = 0;
    bool primero = true;
    for (const QList<QPointF> *l : {&series.operativa, &series.neta})
        for (const QPointF &p : *l) {
            lo = primero ? p.y() : std::min(lo, p.y());
            hi = primero ? p.y() : std::max(hi, p.y());
            primero = false;
        }
    // A flat or nearly flat series has no useful spread, so its own size, or at least 1, stands in
    // for it. That keeps pad above 1 and the range open, which yDe needs for its division.
    const double r = hi - lo >= 1 ? hi - lo : std::max({std::abs(hi), std::abs(lo), 1.0});
    const double pad = std::max(0.05 * r, 0.02 * r + 1);
    RangoVertical v{lo - pad, hi + pad};
    // Brings zero into view when the data crosses it or comes within a quarter of the spread. For
    // values from 200 to 1000, r is 800 and pad 40, giving 160 to 1040; since 200 <= 800 / 4, the
    // lower end drops to -0.35 * 40 = -14.
    if ((lo <= 0 && hi >= 0) || std::abs(lo) <= r / 4 || std::abs(hi) <= r / 4) {
        v.minimo = std::min(v.minimo, -0.35 * pad);
        v.maximo = std::max(v.maximo, 0.35 * pad);
    }
    if (v.maximo - v.minimo < 1) {
        v.minimo -= 1;
        v.maximo += 1;
    }
    return v;
}

// Rounds a quarter of the range up to 1, 2, 2.5, 5 or 10 times a power of ten. For -14 to 1040 the
// quarter is 263.5, the magnitude 100, and the first step that covers it is 500.
double intervaloEje(double minimo, double maximo)
{
    const double bruto = (maximo - minimo) / 4;
    // Written as a negated comparison so that NaN also ends here, along with empty and inverted
    // ranges; the logarithm below needs a positive number.
    if (!(bruto > 0) || !std::isfinite(bruto))
        return 1;
    const double magnitud = std::pow(10.0, std::floor(std::log10(bruto)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (bruto <= m * magnitud * 1.0000001)
            return m * magnitud;
    return 10 * magnitud;
}

// Works on the absolute value and puts the sign back at the end: 1500 gives "1.5k", -2300000 gives
// "-2.3M" and -0.4 gives "0".
QString compactMoney(double valor)
{
    const double a = std::abs(valor);
    QString cifras;
    if (a >= 1000000)
        cifras = fijo(a / 1000000, 1) + QLatin1Char('M');
    else if (a >= 1000)
        cifras = fijo(a / 1000, 1) + QLatin1Char('k');
    else
        cifras = fijo(a, 0);
    // A value that rounds to nothing carries no sign.
    const bool cero = cifras == QStringLiteral("0");
    return valor < 0 && !cero ? QLatin1Char('-') + cifras : cifras;
}

// Returns the amount first and the currency sign second, so tooltipLineas can align the amounts by
// themselves: "S/ 1,200.00" becomes "1,200.00" and "S/". The no-break space is replaced first so
// that trimming and measuring see plain spaces.
std::pair<QString, QString> tooltipMoneyParts(const QWidget *context, Decimal monto)
{
    const QString texto = resultadosBentoMoney(context, monto).replace(QChar(0x00A0), QLatin1Char(' ')).trimmed();
    static const QRegularExpression patron(QStringLiteral("^(S\\/)\\s*(.*)$"));
    const QRegularExpressionMatch m = patron.match(texto);
    if (m.hasMatch())
        return {m.captured(2).trimmed(), QStringLiteral("S/")};
    return {texto, QStringLiteral("S/")};
}

// Returns exactly three lines, date, operating and net, which paintEvent relies on for the box
// height and its colours. The columns line up through padding with spaces, so the text needs the
// fixed-pitch font of baseTooltipMono.
QStringList tooltipLineas(const QWidget *context, const TooltipDia &dia)
{
    const auto [op, simboloOp] = tooltipMoneyParts(context, dia.operativa);
    const auto [ne, simboloNe] = tooltipMoneyParts(context, dia.neta);
    const int w = int(std::max(op.size(), ne.size()));
    return {dia.fecha, QStringLiteral("Operativa").leftJustified(10) + simboloOp + QLatin1Char(' ') + op.rightJustified(w),
            QStringLiteral("Neta").leftJustified(10) + simboloNe + QLatin1Char(' ') + ne.rightJustified(w)};
}

QFont baseTooltipMono(const QWidget *context, bool compacto)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    QFont f = t.text.labelMedium.withWeight(700).font(context);
    if (compacto)
        f.setPointSizeF(f.pointSizeF() * 0.92);
    f.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    // QFontInfo reports the font the system really resolved, not the one asked for. If none of the
    // families yields fixed pitch, the system's fixed font takes over with the same size and
    // weight.
    if (!QFontInfo(f).fixedPitch()) {
        QFont sistema = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        sistema.setPointSizeF(f.pointSizeF());
        sistema.setWeight(f.weight());
        return sistema;
    }
    return f;
}

// Builds a cubic path through all points in pixel space. No points give an empty path, one gives a
// bare move and two a straight line; from three on, each point gets a tangent that both
// neighbouring segments share, so the joins are smooth.
QPainterPath curvaMonotona(const QList<QPointF> &p)
{
    QPainterPath path;
    const qsizetype n = p.size();
    if (n == 0)
        return path;
    path.moveTo(p[0]);
    if (n == 1)
        return path;
    if (n == 2) {
        path.lineTo(p[1]);
        return path;
    }
    // Fritsch–Carlson: tangents limited so no segment leaves its two points' band.
    QList<double> d(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double dx = p[i + 1].x() - p[i].x();
        // Two points with the same x count as flat, which avoids dividing by zero.
        d[i] = dx != 0 ? (p[i + 1].y() - p[i].y()) / dx : 0;
    }
    QList<double> m(n);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i)
        m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // A flat segment needs flat tangents at both ends to stay straight, and skipping the rest
        // avoids dividing by its zero slope.
        if (d[i] == 0) {
            m[i] = 0;
            m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i];
        const double b = m[i + 1] / d[i];
        const double h = a * a + b * b;
        // Tangents are measured in units of the segment's slope and scaled back when their
        // combined length exceeds 3. With slopes 1 and then 10, the first segment has a = 1 and b
        // = 5.5, so h = 31.25, t is about 0.54 and the tangents become about 0.54 and 2.95.
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // A cubic Bézier reproduces a curve given by end tangents when its control points lie a
        // third of the way in from each end, along those tangents.
        const double dx = (p[i + 1].x() - p[i].x()) / 3;
        path.cubicTo(QPointF(p[i].x() + dx, p[i].y() + m[i] * dx), QPointF(p[i + 1].x() - dx, p[i + 1].y() - m[i + 1] * dx),
                     p[i + 1]);
    }
    return path;
}

} // namespace utilidad_chart

using namespace utilidad_chart;

namespace {

const QColor kOperativa = QColor::fromRgba(resultados_colores::kVerde);
const QColor kNeta = QColor::fromRgba(resultados_colores::kCielo);
// Marks losses: the fill below zero for either series and negative amounts in the tooltip.
const QColor kPerdida = QColor::fromRgba(resultados_colores::kAmbar);

// The legend: a dot and a label per series.
class UtilidadLegend : public QWidget
{
public:
    UtilidadLegend(const ResultadosUtilidadChart *chart, QWidget *parent) : QWidget(parent), m_chart(chart)
    {
        setFixedHeight(20);
        followKorvanTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = t.text.labelMedium.withWeight(600).font(this);
        p.setFont(f);
        const QFontMetrics fm(f);
        const bool c = m_chart->compacto();
        int x = 0;
        for (const auto &[color, label] : {std::pair{kOperativa, c ? QStringLiteral("Operativa") : QStringLiteral("Utilidad operativa")},
                                           std::pair{kNeta, c ? QStringLiteral("Neta") : QStringLiteral("Utilidad neta")}}) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(x, height() / 2.0 - 4, 8, 8));
            x += 14;
            p.setPen(t.scheme.onSurfaceVariant);
            p.drawText(QRect(x, 0, fm.horizontalAdvance(label) + 2, height()), Qt::AlignVCenter, label);
            x += fm.horizontalAdvance(label) + 18;
        }
    }

private:
    const ResultadosUtilidadChart *m_chart;
};

// The header summary: the two headline amounts, the margin chip and the cost/profit bar.
class UtilidadResumen : public QWidget
{
public:
    UtilidadResumen(const ResultadosUtilidadChart *chart, QWidget *parent) : QWidget(parent), m_chart(chart)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        followKorvanTheme(this, [this] { update(); });
    }
    // Compact mode is taller because the margin chip moves below the amounts instead of standing
    // at their right.
    QSize sizeHint() const override { return {300, m_chart->compacto() ? 96 : 72}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const ResultadosUtilidadChartDatos &d = m_chart->datos();
        const bool c = m_chart->compacto();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont fl = t.text.labelSmall.withWeight(600).font(this);
        const QFont fv = (c ? t.text.titleMedium : t.text.titleLarge).withWeight(800).font(this);
        const QFontMetrics ml(fl);
        const QFontMetrics mv(fv);
        const int col = c ? width() / 2 : std::min(width() / 3, 220);
        const auto columna = [&](int x, const QString &label, const QString &valor, QColor color) {
            p.setFont(fl);
            p.setPen(t.scheme.onSurfaceVariant);
            p.drawText(QRect(x, 0, col - 8, ml.height()), Qt::AlignLeft, label);
            p.setFont(fv);
            p.setPen(color);
            p.drawText(QRect(x, ml.height(), col - 8, mv.height()), Qt::AlignLeft,
                       mv.elidedText(valor, Qt::ElideRight, col - 8));
        };
        columna(0, c ? QStringLiteral("Operativa") : QStringLiteral("Utilidad operativa"),
                resultadosBentoMoney(this, d.resumen.utilidadOperativa), kOperativa);
        columna(col, c ? QStringLiteral("Neta") : QStringLiteral("Utilidad neta"), resultadosBentoMoney(this, d.utilidadNeta),
                kNeta);
        // Margin is operating profit over income, so 250 on 1000 shows "Margen 25.0%". Without
        // positive income it shows 0 instead of dividing.
        const double margen =
            d.resumen.ingreso > Decimal() ? d.resumen.utilidadOperativa.toDouble() / d.resumen.ingreso.toDouble() * 100 : 0;
        const QString chip = QStringLiteral("Margen ") + QString::number(margen, 'f', 1) + QLatin1Char('%');
        const QFontMetrics mc(fl);
        const int anchoChip = mc.horizontalAdvance(chip) + 16;
        const int filaAlto = ml.height() + mv.height();
        const QRectF caja = c ? QRectF(0, filaAlto + 4, anchoChip, mc.height() + 6)
                              : QRectF(width() - anchoChip, (filaAlto - mc.height() - 6) / 2.0, anchoChip, mc.height() + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(korvan_color::withAlpha(kOperativa, t.dark ? 0.22 : 0.12));
        p.drawRoundedRect(caja, 8, 8);
        p.setFont(fl);
        p.setPen(kOperativa);
        p.drawText(caja, Qt::AlignCenter, chip);
        // Cost against profit, in thousandths of the freight.
        const double f = d.resumen.ingreso.toDouble();
        const double pr = d.resumen.utilidadOperativa.toDouble();
        // Each part that is drawn weighs at least 1, so a tiny one does not round away and a + b
        // is never zero. With an income of 1000, a cost of 700 and a profit of 250, the weights
        // are 700 and 250 and the cost takes 700 / 950 of the width. Without a profit, a is 0 and
        // the cost fills the bar.
        const double b = f > 0 ? std::max(1.0, std::round(d.resumen.costoDirecto.toDouble() / f * 1000)) : 1;
        const double a = f > 0 && pr > 0 ? std::max(1.0, std::round(pr / f * 1000)) : (pr > 0 ? 1 : 0);
        const double yBar = height() - 8;
        const double ancho = width();
        const double wb = ancho * b / (a + b);
        p.setBrush(QColor::fromRgba(resultados_colores::kAmbarClaro));
        p.drawRoundedRect(QRectF(0, yBar, wb, 6), 3, 3);
        if (a > 0) {
            p.setBrush(kOperativa);
            p.drawRoundedRect(QRectF(wb, yBar, ancho - wb, 6), 3, 3);
        }
    }

private:
    const ResultadosUtilidadChart *m_chart;
};

constexpr int kEjeIzquierdo = 46;
constexpr int kEjeInferior = 22;
constexpr int kMargenSuperior = 10;
constexpr int kMargenDerecho = 10;
// How far, in pixels, the pointer may be from a point's x and still pick it.
constexpr double kToque = 10;

} // namespace

// ---- ResultadosUtilidadChart

ResultadosUtilidadChart::ResultadosUtilidadChart(ResultadosUtilidadChartDatos datos, QWidget *parent)
    : QWidget(parent), m_datos(std::move(datos))
{
    setObjectName(QStringLiteral("ResultadosUtilidadChart"));
    auto *body = new QWidget;
    m_cuerpo = new QVBoxLayout(body);
    m_cuerpo->setContentsMargins(0, 0, 0, 0);
    m_cuerpo->setSpacing(10);
    m_resumen = new UtilidadResumen(this, body);
    m_cuerpo->addWidget(m_resumen);
    m_cuerpo->addWidget(new UtilidadLegend(this, body));
    m_area = new UtilidadChartArea(this, body);
    m_cuerpo->addWidget(m_area);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ResultadosBentoSectionCard(QStringLiteral("show_chart_rounded"), m_datos.titulo, body, this));
    // Comes last because recalcular uses both m_resumen and m_area.
    recalcular();
}

ResultadosUtilidadChart::~ResultadosUtilidadChart() = default;

// Measures the window, not this widget, so the legend, the summary and the plot all switch layout
// at the same width.
bool ResultadosUtilidadChart::compacto() const
{
    return KorvanTheme::windowSize(this).width() < 720;
}

void ResultadosUtilidadChart::setDatos(ResultadosUtilidadChartDatos datos)
{
    m_datos = std::move(datos);
    recalcular();
}

void ResultadosUtilidadChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bottom labels and the plot's height follow the compact layout.
    if (compacto() != m_compacto)
        recalcular(false);
}

void ResultadosUtilidadChart::recalcular(bool animar)
{
    // Stored before the plot changes its height, so a resize caused by that change finds the mode
    // up to date and does not start another rebuild.
    m_compacto = compacto();
    // Today is read once and passed to both steps, so the buckets and the range agree even if
    // midnight passes in between.
    const QDate hoy = fechaHoyLima();
    const Buckets buckets =
        construirBuckets(m_datos.resultados, m_datos.resumen, m_datos.utilidadNeta, m_datos.snapshot, m_datos.meses, hoy);
    m_series = construirSeries(buckets, m_datos.resumen, m_datos.utilidadNeta, rangoPeriodo(m_datos.meses, hoy), compacto());
    m_rango = rangoVertical(m_series);
    m_resumen->setVisible(m_datos.mostrarResumen);
    m_area->mostrar(m_series, m_rango, animar);
}

// ---- UtilidadChartArea

UtilidadChartArea::UtilidadChartArea(const ResultadosUtilidadChart *chart, QWidget *parent)
    : QWidget(parent), m_chart(chart)
{
    // Without tracking, move events arrive just while a button is held, and hovering would not
    // show the tooltip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animacion = new QVariantAnimation(this);
    m_animacion->setDuration(ResultadosUtilidadChart::kAnimacionMs);
    m_animacion->setStartValue(0.0);
    m_animacion->setEndValue(1.0);
    m_animacion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animacion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progreso = v.toDouble();
        update();
    });
    followKorvanTheme(this, [this] { update(); });
}

QSize UtilidadChartArea::sizeHint() const
{
    return {400, m_chart->compacto() ? 188 : 210};
}

// Dots need both a wide window and at most 18 points; paintEvent still draws the dot of a
// single-point series.
bool UtilidadChartArea::conPuntos() const
{
    return resultadosUtilidadShowSeriesDots(this) && m_series.operativa.size() <= 18;
}

// Starts the move to a new series from whatever is on screen now, even halfway through an earlier
// animation.
void UtilidadChartArea::mostrar(const Series &series, const RangoVertical &rango, bool animar)
{
    const bool primera = m_series.operativa.isEmpty();
    // The old positions and range must be worked out before m_series, m_rango and m_progreso are
    // replaced, since they come from those values. A point halfway from 100 to 200 is drawn at
    // 150, and the next animation starts it at 150.
    m_viejosOperativa = animados(m_series.operativa, m_viejosOperativa);
    m_viejosNeta = animados(m_series.neta, m_viejosNeta);
    // The first series takes its final range at once, so the points rise from zero against an axis
    // that stands still.
    m_rangoViejo = primera ? rango
                           : RangoVertical{m_rangoViejo.minimo + (m_rango.minimo - m_rangoViejo.minimo) * m_progreso,
                                           m_rangoViejo.maximo + (m_rango.maximo - m_rangoViejo.maximo) * m_progreso};
    m_series = series;
    m_rango = rango;
    // The touched index belongs to the old series and could point at another day, or past the end,
    // in the new one.
    m_tocado.reset();
    setFixedHeight(sizeHint().height());
    m_animacion->stop();
    m_progreso = animar ? 0 : 1;
    if (animar)
        m_animacion->start();
    update();
}

// Points are paired by index, not by date, and take the new x, so just their height moves.
QList<QPointF> UtilidadChartArea::animados(const QList<QPointF> &nuevos, const QList<QPointF> &viejos) const
{
    // Points that had a place before move from it; new ones rise from zero.
    QList<QPointF> out;
    out.reserve(nuevos.size());
    for (qsizetype i = 0; i < nuevos.size(); ++i) {
        const double desde = i < viejos.size() ? viejos[i].y() : 0;
        out << QPointF(nuevos[i].x(), desde + (nuevos[i].y() - desde) * m_progreso);
    }
    return out;
}

// Width and height stay at least 1 even in a very small widget, so the clamps in paintEvent keep
// their lower bound below the upper one.
QRectF UtilidadChartArea::areaTrazado() const
{
    return QRectF(kEjeIzquierdo, kMargenSuperior, std::max(1, width() - kEjeIzquierdo - kMargenDerecho),
                  std::max(1, height() - kMargenSuperior - kEjeInferior));
}

double UtilidadChartArea::xDe(double indice) const
{
    const QRectF a = areaTrazado();
    // A single point stands in the middle.
    if (m_series.operativa.size() <= 1)
        return a.center().x();
    return a.left() + indice / double(m_series.operativa.size() - 1) * a.width();
}

// Pixels grow downwards, so the value is measured up from the bottom edge. The range is
// interpolated with the same progress as the points, which keeps the axis, grid and curves
// together during the animation.
double UtilidadChartArea::yDe(double valor) const
{
    const QRectF a = areaTrazado();
    const double lo = m_rangoViejo.minimo + (m_rango.minimo - m_rangoViejo.minimo) * m_progreso;
    const double hi = m_rangoViejo.maximo + (m_rango.maximo - m_rangoViejo.maximo) * m_progreso;
    return a.bottom() - (valor - lo) / (hi - lo) * a.height();
}

// Returns the closest point within kToque pixels, or nothing. The limit shrinks to each match
// found, and on an exact tie the later point wins.
std::optional<int> UtilidadChartArea::indiceEn(double x) const
{
    std::optional<int> mejor;
    double distancia = kToque;
    for (int i = 0; i < int(m_series.operativa.size()); ++i) {
        const double dx = std::abs(xDe(i) - x);
        if (dx <= distancia) {
            distancia = dx;
            mejor = i;
        }
    }
    return mejor;
}

void UtilidadChartArea::tocar(std::optional<int> indice)
{
    // Most mouse moves stay on the same point, and this check spares a repaint for them.
    if (indice == m_tocado)
        return;
    m_tocado = indice;
    update();
}

void UtilidadChartArea::mouseMoveEvent(QMouseEvent *event)
{
    tocar(indiceEn(event->position().x()));
}

void UtilidadChartArea::mousePressEvent(QMouseEvent *event)
{
    tocar(indiceEn(event->position().x()));
}

void UtilidadChartArea::leaveEvent(QEvent *)
{
    tocar(std::nullopt);
}

void UtilidadChartArea::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF a = areaTrazado();
    const bool compacto = m_chart->compacto();
    const double lo = m_rangoViejo.minimo + (m_rango.minimo - m_rangoViejo.minimo) * m_progreso;
    const double hi = m_rangoViejo.maximo + (m_rango.maximo - m_rangoViejo.maximo) * m_progreso;
    const int n = int(m_series.operativa.size());

    // Grid: horizontal lines only.
    const double grid = std::max(1.0, (hi - lo) / 4);
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.outlineVariant, 0.45), 1));
    // Starting at a multiple of the spacing puts a line on zero whenever zero is inside the range.
    for (double v = std::ceil(lo / grid) * grid; v < hi; v += grid)
        if (v > lo)
            p.drawLine(QPointF(a.left(), yDe(v)), QPointF(a.right(), yDe(v)));

    // Left axis, none at the ends.
    const QFont fEje = t.text.labelSmall.font(this);
    p.setFont(fEje);
    p.setPen(t.scheme.onSurfaceVariant);
    const double paso = intervaloEje(lo, hi);
    // The small tolerance keeps labels off both ends despite rounding in the repeated sum. For -14
    // to 1040 the step is 500 and the labels read "0", "500" and "1.0k".
    for (double v = std::ceil(lo / paso) * paso; v < hi - paso * 1e-6; v += paso) {
        if (v <= lo + paso * 1e-6)
            continue;
        p.drawText(QRectF(0, yDe(v) - 8, kEjeIzquierdo - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   compactMoney(std::abs(v) < paso * 1e-6 ? 0 : v));
    }
    // Bottom axis.
    for (const int i : m_series.posicionesEtiqueta) {
        if (i < 0 || i >= n)
            continue;
        const QString texto = m_series.etiquetas.value(i);
        const double x = xDe(i);
        const double ancho = QFontMetrics(fEje).horizontalAdvance(texto) + 4;
        // The first and last labels would stick out past the widget when centred on their points,
        // so they are pushed back inside.
        const double izquierda = std::clamp(x - ancho / 2, 0.0, double(width()) - ancho);
        p.drawText(QRectF(izquierda, a.bottom() + 4, ancho, kEjeInferior - 4), Qt::AlignHCenter | Qt::AlignTop, texto);
    }

    // Series with fills above and below zero.
    const double y0 = std::clamp(yDe(0), a.top(), a.bottom());
    const auto enPixeles = [&](const QList<QPointF> &valores, const QList<QPointF> &viejos) {
        QList<QPointF> out;
        out.reserve(valores.size());
        for (qsizetype i = 0; i < valores.size(); ++i) {
            const double desde = i < viejos.size() ? viejos[i].y() : 0;
            out << QPointF(xDe(valores[i].x()), yDe(desde + (valores[i].y() - desde) * m_progreso));
        }
        return out;
    };
    const bool puntos = conPuntos();
    struct Linea
    {
        QList<QPointF> px;
        QColor color;
        double grosor;
    };
    const QList<Linea> lineas{{enPixeles(m_series.operativa, m_viejosOperativa), kOperativa, compacto ? 2.4 : 2.8},
                              {enPixeles(m_series.neta, m_viejosNeta), kNeta, compacto ? 1.9 : 2.2}};
    for (const Linea &l : lineas) {
        if (l.px.isEmpty())
            continue;
        const QPainterPath curva = curvaMonotona(l.px);
        // The curve is closed down to the zero line and filled twice through different clips: the
        // part above zero in the series' colour, the part below in the loss colour. Both gradients
        // fade towards zero.
        QPainterPath relleno = curva;
        relleno.lineTo(l.px.last().x(), y0);
        relleno.lineTo(l.px.first().x(), y0);
        relleno.closeSubpath();
        p.save();
        p.setClipRect(QRectF(a.left(), a.top(), a.width(), y0 - a.top()));
        QLinearGradient arriba(0, a.top(), 0, y0);
        arriba.setColorAt(0, korvan_color::withAlpha(l.color, t.dark ? 0.30 : 0.22));
        arriba.setColorAt(1, korvan_color::withAlpha(l.color, 0.02));
        p.fillPath(relleno, arriba);
        p.setClipRect(QRectF(a.left(), y0, a.width(), a.bottom() - y0));
        QLinearGradient abajo(0, y0, 0, a.bottom());
        abajo.setColorAt(0, korvan_color::withAlpha(kPerdida, 0.02));
        abajo.setColorAt(1, korvan_color::withAlpha(kPerdida, t.dark ? 0.30 : 0.22));
        p.fillPath(relleno, abajo);
        // Drops the clip before the line is drawn, or strokes would be cut at the zero line.
        p.restore();
        p.setPen(QPen(l.color, l.grosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (l.px.size() == 1)
            p.drawPoint(l.px.first());
        else
            p.drawPath(curva);
        if (puntos || l.px.size() == 1)
            for (qsizetype i = 0; i < l.px.size(); ++i) {
                // The last dot is larger, which marks the period's closing figure.
                const double r = i + 1 == l.px.size() ? 4.5 : 3;
                p.setPen(QPen(t.scheme.surface, 1.5));
                p.setBrush(l.color);
                p.drawEllipse(l.px[i], r, r);
            }
    }
    // The zero line, over the series.
    if (yDe(0) >= a.top() && yDe(0) <= a.bottom()) {
        p.setPen(QPen(korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.7), 1, Qt::DashLine));
        p.drawLine(QPointF(a.left(), y0), QPointF(a.right(), y0));
    }

    // The touched day: dashed guide, a dot per series and one box with both.
    if (!m_tocado || *m_tocado >= n || m_series.tooltips.isEmpty())
        return;
    const int i = *m_tocado;
    const double x = lineas[0].px.value(i).x();
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.6), 1, Qt::DashLine));
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    for (const Linea &l : lineas) {
        p.setPen(QPen(t.scheme.surface, 2));
        p.setBrush(l.color);
        p.drawEllipse(l.px.value(i), 5, 5);
    }
    const TooltipDia &dia = m_series.tooltips[std::clamp(i, 0, int(m_series.tooltips.size()) - 1)];
    const QStringList texto = tooltipLineas(this, dia);
    const QFont mono = baseTooltipMono(this, compacto);
    const QFontMetrics fm(mono);
    const int maxAncho = compacto ? 220 : 260;
    int ancho = 0;
    for (const QString &l : texto)
        ancho = std::max(ancho, fm.horizontalAdvance(l));
    ancho = std::min(ancho, maxAncho);
    const double alto = 3 * fm.height() + 16;
    // The smaller y is the higher point on screen, so the box is placed above both dots.
    const double y = std::min(lineas[0].px.value(i).y(), lineas[1].px.value(i).y());
    QRectF caja(x - (ancho + 20) / 2.0, y - alto - 10, ancho + 20, alto);
    // The inner max keeps the upper bound from going negative when the box is wider than the
    // widget; the box then starts at the left edge.
    caja.moveLeft(std::clamp(caja.left(), 0.0, std::max(0.0, width() - caja.width())));
    caja.moveTop(std::clamp(caja.top(), 0.0, std::max(0.0, height() - caja.height())));
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.outlineVariant, 0.8), 1));
    p.setBrush(t.dark ? t.scheme.surfaceContainerHighest : t.scheme.surfaceContainerLowest);
    p.drawRoundedRect(caja, 10, 10);
    p.setFont(mono);
    // The colours follow the order of the lines from tooltipLineas: date, operating, net.
    const QList<QColor> colores{t.scheme.onSurface, dia.operativa >= Decimal() ? kOperativa : kPerdida,
                                dia.neta >= Decimal() ? kNeta : kPerdida};
    for (int k = 0; k < 3; ++k) {
        p.setPen(colores[k]);
        p.drawText(QRectF(caja.left() + 10, caja.top() + 8 + k * fm.height(), ancho, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(texto[k], Qt::ElideRight, ancho));
    }
}
