/*
 * Paints a fuel spending card into a cached pixmap and answers tooltips over its columns. New data
 * or a failure is stored and a paint requested; the paint hashes the inputs and renders again only
 * if the hash differs from that of the cached picture. A failure takes precedence over any months
 * still held, in the picture, the height and the tooltips. Months are expected oldest first, since
 * the last one supplies the header, the highlight and the comparison. Heights and column widths
 * are worked out in more than one method, so these must change together.
 */
#include "features/modules/inicio/ui/inicio_combustible_card.h"

#include "features/general/bento/resultados_bento.h"
#include "features/modules/inicio/domain/combustible_chart.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

using namespace combustible_chart;

namespace {

const QColor kAmbar = QColor::fromRgba(0xFFF59E0B);

QColor alpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// Blends each channel linearly: t = 0 gives `a`, t = 1 gives `b`. The result is opaque whatever
// the alpha of the inputs.
QColor mezcla(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, 1.0);
}

QFont fuente(const QWidget *w, double size, int weight)
{
    KorvanTextStyle s = KorvanTheme::of(w).text.bodyMedium.withSize(size).withWeight(weight);
    return s.font(w);
}

// The padding and title strip place the body in render(), and the height calculation counts both.
// The tooltip also subtracts the padding to find a column, so a change here moves all of them.
constexpr int kPad = 16;
constexpr int kHeader = 40;

} // namespace

// The button is connected once and looks up the stored callback at each click, so a later failure
// can replace the callback without connecting again. The check matters because calling an empty
// std::function throws.
InicioCombustibleCard::InicioCombustibleCard(QWidget *parent) : QWidget(parent), m_retry(new QPushButton(QStringLiteral("Reintentar"), this))
{
    setObjectName(QStringLiteral("inicioCombustibleCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_retry->setObjectName(QStringLiteral("combustibleReintentar"));
    setKorvanStyleVariant(m_retry, KorvanStyleVariant::filledButton);
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
}

// Clears an earlier failure and hides its button, so the months show again. The layout is told as
// well as the painter, because the preferred height depends on whether there are months or a
// failure.
void InicioCombustibleCard::setData(QList<CombustibleMesPunto> puntos, QList<int> serviciosPorMes,
                                    std::function<QString(const QString &)> formatMes)
{
    m_puntos = std::move(puntos);
    m_servicios = std::move(serviciosPorMes);
    m_formatMes = std::move(formatMes);
    m_failure.reset();
    m_retry->hide();
    updateGeometry();
    update();
}

// The months already held are kept but not shown; the next setData() replaces them and ends the
// failure state.
void InicioCombustibleCard::setFailure(const QString &text, std::function<void()> retry)
{
    m_failure = text;
    m_onRetry = std::move(retry);
    m_retry->show();
    // Showing the button does not resize the card, so its position is worked out here directly.
    // The handler accepts a null event for this call.
    resizeEvent(nullptr);
    update();
}

// Measures the top-level window rather than the card, so a narrow card in a wide window keeps the
// wide layout.
bool InicioCombustibleCard::compactLayout() const
{
    return compact(window()->width());
}

// Without a formatter the header falls back to the month's stored text.
QString InicioCombustibleCard::headerMonth() const
{
    if (m_puntos.isEmpty())
        return {};
    const QString mes = m_puntos.last().mes;
    return m_formatMes ? m_formatMes(mes) : mes;
}

// Uses the same calculation as the painted pill, so both give the same text. Fewer than two months
// leave nothing to compare, and the result is empty.
QString InicioCombustibleCard::variationText() const
{
    if (m_puntos.size() < 2)
        return {};
    return variacion(m_puntos.last().monto, m_puntos.at(m_puntos.size() - 2).monto, compactLayout()).texto;
}

QSize InicioCombustibleCard::sizeHint() const
{
    return {360, heightForWidth(360)};
}

// The width is ignored because no section grows with it. The terms follow the vertical steps of
// paintChart(): 56 for the header, 16 for the legend, the gaps after each, then the chart block. A
// wide card with data comes to 32 + 40 + 56 + 10 + 16 + 12 + 184 = 350, a compact one to 296, and
// a failed or empty one to 162.
int InicioCombustibleCard::heightForWidth(int) const
{
    const bool c = compactLayout();
    if (m_failure || m_puntos.isEmpty())
        return kPad * 2 + kHeader + 90;
    return kPad * 2 + kHeader + 56 + (c ? 8 : 10) + 16 + (c ? 8 : 12) + (c ? 136 : 184);
}

// Centres the retry button 8 px above the bottom padding, within the space render() leaves free
// under the failure text.
void InicioCombustibleCard::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QSize s = m_retry->sizeHint();
    m_retry->setGeometry((width() - s.width()) / 2, height() - kPad - s.height() - 8, s.width(), s.height());
}

// Theme and style changes only request a paint; the input hash then decides whether the picture is
// drawn again. Tooltips are answered here because the columns are painted, not child widgets, and
// returning true keeps the default tooltip handling from running.
bool InicioCombustibleCard::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    if (event->type() == QEvent::ToolTip && !m_failure && !m_puntos.isEmpty()) {
        // The column under the pointer: its month, amount and services.
        auto *help = static_cast<QHelpEvent *>(event);
        const int n = int(m_puntos.size());
        const double gap = compactLayout() ? 4 : 8;
        const double colW = (width() - 2.0 * kPad - gap * (n - 1)) / n;
        // Only the horizontal position counts, and the gap after a column belongs to that column.
        // With a card 332 wide and four months in the wide layout, a column is 69 and a step 77,
        // so x = 180 gives 164 / 77 and column 2. The gap must match the one in paintChart().
        const int i = int((help->pos().x() - kPad) / (colW + gap));
        if (i >= 0 && i < n && colW > 0) {
            const CombustibleMesPunto &pt = m_puntos.at(i);
            QToolTip::showText(help->globalPos(), pt.mes + QStringLiteral(": ") + resultadosBentoMoney(this, pt.monto)
                                                      + QStringLiteral(" · ") + serviciosTexto(conteos(m_servicios, n).at(i)),
                               this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

// Whatever newly affects the picture must be added here, or the card keeps showing the old one.
// Size and pixel ratio are included because they set the pixmap's dimensions.
size_t InicioCombustibleCard::inputHash() const
{
    size_t h = qHash(size()) ^ (qHash(devicePixelRatioF()) << 1);
    // The "\x01" stands for having no failure, which keeps that state distinct from a failure with
    // an empty text.
    h = qHashMulti(h, KorvanTheme::isDark(this), compactLayout(), m_failure.value_or(QStringLiteral("\x01")));
    for (const CombustibleMesPunto &p : m_puntos)
        h = qHashMulti(h, p.mes, qint64(p.monto.units()));
    for (int c : m_servicios)
        h = qHashMulti(h, c);
    // A std::function cannot be hashed, so the text it produces is hashed instead.
    if (m_formatMes && !m_puntos.isEmpty())
        h = qHashMulti(h, m_formatMes(m_puntos.last().mes));
    return h;
}

void InicioCombustibleCard::paintEvent(QPaintEvent *)
{
    const size_t h = inputHash();
    // The null check covers the first paint, when no picture exists whatever the hash says.
    if (m_cache.isNull() || h != m_cacheHash) {
        m_cacheHash = h;
        render();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_cache);
}

void InicioCombustibleCard::render()
{
    ++m_renders;
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and then given the ratio, so drawing stays in widget
    // coordinates and is sharp on scaled screens: 400 x 350 at 1.5 becomes 600 x 525.
    m_cache = QPixmap(size() * dpr);
    m_cache.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, and the area outside the rounded corners is not painted
    // over.
    m_cache.fill(Qt::transparent);
    QPainter p(&m_cache);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    const bool c = compactLayout();

    // The section card: a rounded panel with its icon and title.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The half-pixel inset of the panel keeps its 1 px outline, which is centred on the edge,
    // wholly inside the widget.
    p.setPen(QPen(alpha(s.outlineVariant, 0.5), 1));
    p.setBrush(s.surfaceContainerLow);
    p.drawRoundedRect(panel, 18, 18);
    MaterialIcons::paint(&p, QRectF(kPad, kPad, 22, 22), QStringLiteral("local_gas_station_outlined"), kAmbar);
    p.setFont(fuente(this, 15, 700));
    p.setPen(s.onSurface);
    p.drawText(QRectF(kPad + 30, kPad, width() - 2 * kPad - 30, 22), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Combustible"));

    const QRectF body(kPad, kPad + kHeader, width() - 2 * kPad, height() - 2 * kPad - kHeader);
    if (m_failure) {
        p.setFont(fuente(this, 13, 500));
        p.setPen(s.error);
        // The bottom 48 px are left for the retry button, which is a real child widget and not
        // part of this picture.
        p.drawText(body.adjusted(0, 0, 0, -48), Qt::AlignCenter | Qt::TextWordWrap, *m_failure);
        return;
    }
    if (m_puntos.isEmpty()) {
        p.setFont(fuente(this, 13, 400));
        p.setPen(s.onSurfaceVariant);
        p.drawText(body, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("Sin datos de combustible en el periodo."));
        return;
    }
    paintChart(p, body);
}

// Works downwards from the top of the area, with `y` moving past each section. Needs at least one
// month, since it reads the last one and divides by their number; render() returns earlier when
// there are none.
void InicioCombustibleCard::paintChart(QPainter &p, const QRectF &area) const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    const bool c = compactLayout();
    const bool dark = t.dark;
    const QColor lineColor = dark ? s.primary : mezcla(s.primary, QColor::fromRgba(0xFF0F172A), 0.35);
    const QColor labelColor = dark ? alpha(s.onSurfaceVariant, 0.78) : alpha(s.onSurface, 0.72);
    const QColor highlight = dark ? alpha(s.onSurface, 0.92) : s.onSurface;
    const CombustibleMesPunto &ultimo = m_puntos.last();
    const int n = int(m_puntos.size());
    // Padded or cut to the number of months, so indexing by column below stays in range.
    const QList<int> counts = conteos(m_servicios, n);
    Decimal maximo;
    for (const CombustibleMesPunto &pt : m_puntos)
        maximo = std::max(maximo, pt.monto);

    // Header: month and total on the left, the change pill on the right.
    double y = area.top();
    QString pill;
    QColor pillColor = s.onSurfaceVariant;
    QString pillIcon = QStringLiteral("trending_flat_rounded");
    // With a single month the pill text stays empty, its width stays 0 and the header texts get
    // that space.
    if (n >= 2) {
        const Variacion v = variacion(ultimo.monto, m_puntos.at(n - 2).monto, c);
        pill = v.texto;
        // More spending is shown in amber and less in green, the reverse of a chart where growth
        // is good.
        if (v.tendencia == Tendencia::sube) {
            pillColor = QColor::fromRgba(0xFFB45309);
            pillIcon = QStringLiteral("trending_up_rounded");
        } else if (v.tendencia == Tendencia::baja) {
            pillColor = QColor::fromRgba(0xFF10B981);
            pillIcon = QStringLiteral("trending_down_rounded");
        }
    }
    double pillW = 0;
    const QFont pillFont = fuente(this, c ? 11 : 12, 700);
    if (!pill.isEmpty()) {
        const double icon = c ? 14 : 16;
        // Adds 10 px of padding at each side and 6 between icon and text. A text 90 wide with a 16
        // px icon gives 132, and the inset used for the text below leaves exactly those 90.
        pillW = QFontMetricsF(pillFont).horizontalAdvance(pill) + icon + 6 + 20;
        const QRectF r(area.right() - pillW, y + 20, pillW, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(pillColor, 0.10));
        p.drawRoundedRect(r, 14, 14);
        MaterialIcons::paint(&p, QRectF(r.left() + 10, r.center().y() - icon / 2, icon, icon), pillIcon, pillColor);
        p.setFont(pillFont);
        p.setPen(pillColor);
        p.drawText(r.adjusted(10 + icon + 6, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, pill);
    }
    // The month and total are cut with an ellipsis at this width, so a long amount does not run
    // under the pill.
    const double textW = area.width() - pillW - 8;
    const QFont mesFont = fuente(this, 12, 600);
    p.setFont(mesFont);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(area.left(), y, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(mesFont).elidedText(headerMonth(), Qt::ElideRight, textW));
    QFont total = fuente(this, c ? 22 : 24, 800);
    total.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    p.setFont(total);
    p.setPen(s.onSurface);
    p.drawText(QRectF(area.left(), y + 22, textW, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(total).elidedText(resultadosBentoMoney(this, ultimo.monto), Qt::ElideRight, textW));
    // The total's row starts at 22 and is 34 high, which makes the 56.
    y += 56 + (c ? 8 : 10);

    // Legend.
    const QFont legend = fuente(this, c ? 10 : 11, 600);
    p.setFont(legend);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(kAmbar, 0.75));
    p.drawRect(QRectF(area.left(), y + 4, 10, 8));
    p.setPen(labelColor);
    const double w1 = QFontMetricsF(legend).horizontalAdvance(QStringLiteral("Combustible"));
    p.drawText(QRectF(area.left() + 14, y, w1 + 2, 16), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Combustible"));
    const double x2 = area.left() + 14 + w1 + 12;
    p.fillRect(QRectF(x2, y + 7, 14, 2), alpha(lineColor, 0.9));
    p.drawText(QRectF(x2 + 18, y, 100, 16), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Servicios"));
    y += 16 + (c ? 8 : 12);

    // Chart block: amounts, plot, month labels, all on the same columns.
    const double chartH = c ? 136 : 184;
    const double gap = c ? 4 : 8;
    const double montoH = c ? 16 : 18;
    const double inner = c ? 4 : 6;
    const double mesH = c ? 14 : 32;
    const double plotTop = y + montoH + inner;
    // What remains after the amounts, month labels and two inner gaps: 184 - 18 - 6 - 6 - 32 = 122
    // in the wide layout, 98 in the compact one.
    const double plotH = std::max(0.0, chartH - montoH - inner - inner - mesH);
    const double colW = (area.width() - gap * (n - 1)) / n;
    QFont montoFont = fuente(this, c ? 9 : 10.5, 500);
    if (c)
        montoFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const double x = area.left() + i * (colW + gap);
        QFont f = montoFont;
        f.setWeight(last ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        p.setPen(last ? kAmbar : QColor::fromRgba(dark ? 0xFFCBD5E1 : 0xFF334155));
        p.drawText(QRectF(x, y, colW, montoH), Qt::AlignCenter,
                   QFontMetricsF(f).elidedText(montoCorto(m_puntos.at(i).monto), Qt::ElideRight, colW));
        // Bars share the baseline at plotTop + plotH and grow upwards, so the height is subtracted
        // from it to find the top.
        const double barH = alturaBarra(m_puntos.at(i).monto, maximo, plotH, c);
        const QRectF bar(x, plotTop + plotH - barH, colW, barH);
        const QColor color = last ? kAmbar : s.outline;
        QLinearGradient g(bar.bottomLeft(), bar.topLeft());
        g.setColorAt(0, alpha(color, last ? 0.95 : 0.35));
        g.setColorAt(1, alpha(color, last ? 0.55 : 0.18));
        QPainterPath path;
        // The radius is limited by half the width and the full height, so the two rounded top
        // corners cannot overlap on a thin bar: one 10 px wide gets 5 instead of 8.
        const double r = std::min(8.0, std::min(bar.width() / 2, bar.height()));
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
        path.lineTo(bar.right() - r, bar.top());
        path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        if (last && !dark) {
            // The shadow is drawn before the bar, which then covers all but the part showing
            // through or 3 px below it.
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(color, 0.28));
            p.drawPath(path.translated(0, 3));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(path);

        // Month label.
        const QRectF mesRect(x, plotTop + plotH + inner, colW, mesH);
        const int weight = last ? 800 : 700;
        if (c) {
            // Name and count share one line in two colours, so they are drawn as two texts from
            // one baseline. When both are wider than the column they start at its left edge and
            // the clip cuts the rest; saving and restoring the painter keeps that clip from
            // affecting later columns.
            const QFont mf = fuente(this, 9, weight);
            p.setFont(mf);
            const QString nombre = mesCorto(m_puntos.at(i).mes);
            const QString cuenta = QStringLiteral(" ·") + QString::number(counts.at(i));
            const QFontMetricsF fm(mf);
            const double total = fm.horizontalAdvance(nombre + cuenta);
            const double left = mesRect.left() + std::max(0.0, (colW - total) / 2);
            p.save();
            p.setClipRect(mesRect);
            p.setPen(last ? highlight : labelColor);
            p.drawText(QPointF(left, mesRect.top() + fm.ascent()), nombre);
            p.setPen(lineColor);
            p.drawText(QPointF(left + fm.horizontalAdvance(nombre), mesRect.top() + fm.ascent()), cuenta);
            p.restore();
        } else {
            // The wide layout stacks two rows of 16 px, which fill the 32 px reserved for the
            // labels.
            const QFont mf = fuente(this, 11, weight);
            p.setFont(mf);
            p.setPen(last ? highlight : labelColor);
            p.drawText(QRectF(mesRect.left(), mesRect.top(), colW, 16), Qt::AlignCenter,
                       QFontMetricsF(mf).elidedText(mesLargo(m_puntos.at(i).mes), Qt::ElideRight, colW));
            const QFont sf = fuente(this, 10.5, 800);
            p.setFont(sf);
            p.setPen(lineColor);
            p.drawText(QRectF(mesRect.left(), mesRect.top() + 16, colW, 16), Qt::AlignCenter,
                       QFontMetricsF(sf).elidedText(serviciosTexto(counts.at(i)), Qt::ElideRight, colW));
        }
    }

    // Services line over the bars.
    if (colW <= 0 || plotH <= 0)
        return;
    p.save();
    // pointAt() returns positions relative to the plot, so the origin moves there. It derives the
    // same column width from the same total width and gap, which puts each point over the centre
    // of its bar.
    p.translate(area.left(), plotTop);
    QPainterPath line;
    for (int i = 0; i < n; ++i) {
        const QPointF q = pointAt(i, counts, area.width(), plotH, gap, c);
        if (i == 0) {
            line.moveTo(q);
        } else {
            const QPointF prev = pointAt(i - 1, counts, area.width(), plotH, gap, c);
            // Both control points sit halfway across, each at the height of its nearer end. The
            // curve is therefore level at every point and never rises above or dips below the two
            // counts it joins.
            const double mx = (prev.x() + q.x()) / 2;
            line.cubicTo(QPointF(mx, prev.y()), QPointF(mx, q.y()), q);
        }
    }
    p.setBrush(Qt::NoBrush);
    if (!dark) {
        p.setPen(QPen(alpha(lineColor, 0.14), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
    }
    p.setPen(QPen(alpha(lineColor, dark ? 0.78 : 0.72), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    QFont countFont = fuente(this, c ? 9 : 10, 600);
    countFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    const QFontMetricsF cm(countFont);
    p.setFont(countFont);
    // A second pass, so that dots and figures lie on top of the finished line.
    for (int i = 0; i < n; ++i) {
        const QPointF q = pointAt(i, counts, area.width(), plotH, gap, c);
        p.setPen(QPen(alpha(dark ? Qt::black : Qt::white, 0.65), 1.1));
        p.setBrush(alpha(lineColor, dark ? 0.90 : 0.82));
        const double r = c ? 2.4 : 2.8;
        p.drawEllipse(q, r, r);
        const QString text = QString::number(counts.at(i));
        // The label may exceed its column by 8 px at most, which limits how far it reaches into
        // its neighbours.
        const QSizeF ts(std::min(cm.horizontalAdvance(text), colW + 8), cm.height());
        const QRectF label = etiquetaConteo(q, ts, area.width());
        // A halo first, then the figure.
        p.setPen(alpha(dark ? Qt::black : Qt::white, dark ? 0.65 : 0.9));
        // Four copies shifted by one pixel form an outline that keeps the figure legible over bars
        // and line; drawn afterwards, they would cover it.
        for (const QPointF &d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            p.drawText(label.translated(d), Qt::AlignCenter, text);
        p.setPen(QColor::fromRgba(dark ? 0xFFE2E8F0 : 0xFF1E293B));
        p.drawText(label, Qt::AlignCenter, text);
    }
    p.restore();
}
