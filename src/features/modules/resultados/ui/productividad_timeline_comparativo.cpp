/*
 * Draws worked windows and stoppages as bars on one shared day axis, with a label column at the
 * left and a colour legend below. setDatos expands the items into rows, derives their days and the
 * legend, then calls recalcular, which measures the labels and computes m_layout. Painting,
 * barraDe and the hover test all read that layout, so it has to be renewed whenever the data or
 * the width changes. The canvas and the legend hold no rows: they are friends that call back into
 * the owner. One row number indexes both m_filas and m_dias.
 */
#include "features/modules/resultados/ui/productividad_timeline_comparativo.h"

#include "core/time/fecha_lima.h"
#include "core/time/timers.h"
#include "features/modules/resultados/domain/productividad_tarjeta.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tl = productividad_timeline;
namespace tj = productividad_tarjeta;

namespace {

// Takes the colour by value, so the theme's own colour stays as it is. The alpha is replaced, not
// multiplied with the one already there.
QColor conAlfa(QColor c, double alfa)
{
    c.setAlphaF(float(alfa));
    return c;
}

// Sizes are rounded to whole pixels, halves upwards: 9.5 gives a 10 px font and 9.0 a 9 px one.
// The floor of 1 is there because Qt rejects a pixel size of 0 or less.
QFont fuenteTimeline(const QWidget *w, double px, QFont::Weight peso, double espaciado = 0)
{
    QFont f = w->font();
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(peso);
    // With 0 the widget font's own letter spacing is kept.
    if (espaciado != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, espaciado);
    return f;
}

// medirEtiquetas measures with these three fonts and pintarLienzo draws with them. Both must keep
// using the same ones, or the label column no longer fits its text.
QFont fuentePrefijo(const QWidget *w) { return fuenteTimeline(w, 9.0, QFont::Medium, 0.12); }
QFont fuenteFuerte(const QWidget *w) { return fuenteTimeline(w, 9.5, QFont::DemiBold, 0.04); }
QFont fuenteCabecera(const QWidget *w) { return fuenteTimeline(w, 9.0, QFont::DemiBold, 0.22); }

} // namespace

// The chart itself: axis and rows, as wide as the track asks; dragged sideways.
class ProductividadTimelineLienzo : public QWidget
{
public:
    // The owner is kept as a pointer because QScrollArea::setWidget later moves the canvas under
    // its viewport, so parentWidget() is no longer the owner.
    explicit ProductividadTimelineLienzo(ProductividadTimelineComparativo *owner)
        : QWidget(owner), m_owner(owner)
    {
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // not reach hoverEn.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_owner->pintarLienzo(p);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_arrastre = e->position();
        m_inicioScroll = m_owner->m_scroll->horizontalScrollBar()->value();
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_arrastre.reset(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // A press of any button stores the point, but only a held left button counts as a drag.
        // That branch returns before hoverEn, so the hovered row is left alone meanwhile.
        if (m_arrastre && (e->buttons() & Qt::LeftButton)) {
            QScrollBar *bar = m_owner->m_scroll->horizontalScrollBar();
            const QPointF global = mapTo(m_owner->m_scroll->viewport(), e->position());
            const QPointF inicio = mapTo(m_owner->m_scroll->viewport(), *m_arrastre);
            bar->setValue(m_inicioScroll - int(global.x() - inicio.x()));
            return;
        }
        m_owner->hoverEn(e->position());
    }
    void leaveEvent(QEvent *) override { m_owner->salir(); }

private:
    ProductividadTimelineComparativo *m_owner;
    std::optional<QPointF> m_arrastre;
    int m_inicioScroll = 0;
};

// Only the wheel's horizontal part moves the chart; the vertical part goes on to the page.
class ProductividadTimelineScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        // Touchpads report pixels, which are taken as they come. A plain wheel reports angles,
        // which are halved: a notch of 120 moves 60 px.
        const int dx = e->pixelDelta().x() != 0 ? e->pixelDelta().x() : e->angleDelta().x() / 2;
        if (dx == 0) {
            // An ignored wheel event is offered to the parent widget, which lets the page scroll
            // vertically while the pointer is over the chart.
            e->ignore();
            return;
        }
        QScrollBar *bar = horizontalScrollBar();
        // A positive dx moves towards the start: from 40 with dx 60 the result is -20, clamped to
        // 0.
        bar->setValue(std::clamp(bar->value() - dx, 0, bar->maximum()));
        e->accept();
    }
};

// The legend under the chart: the units of every row and the stoppage swatch, flowing and wrapping.
class ProductividadTimelineLeyenda : public QWidget
{
public:
    explicit ProductividadTimelineLeyenda(ProductividadTimelineComparativo *owner) : QWidget(owner), m_owner(owner)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // One unbreakable part of the legend: a word, a swatch with its text, or a swatch alone.
    // colocar measures it and paintEvent draws it, so both must agree on its gaps.
    struct Pieza
    {
        QString texto;
        // Empty for a piece of text without a square.
        std::optional<QColor> muestra;
        bool palabra = false;
        bool paralizacion = false;
        // Extra space at the left, counted in the width by colocar and skipped again by
        // paintEvent.
        double antes = 0;
    };

    // Built afresh on each call from the owner's legend and theme, so it can't go stale. The order
    // is fixed: the word, the units, then the stoppage swatch.
    QList<Pieza> piezas() const
    {
        QList<Pieza> out;
        const tl::Leyenda &l = m_owner->m_leyenda;
        if (l.mostrarUnidades()) {
            out.append({QStringLiteral("Ejecutora"), std::nullopt, true, false, 0});
            for (qint64 id : l.unidades) {
                // The legend marks rows without a unit as -1. laneColor accepts that value, but
                // ejecutoraLabel passes the id on unchanged, so it is turned into an empty
                // optional first.
                const std::optional<qint64> unidad = id == -1 ? std::nullopt : std::optional<qint64>(id);
                out.append({m_owner->ejecutoraLabel(unidad), m_owner->laneColor(unidad), false, false, 0});
            }
        }
        if (l.paralizacion)
            out.append({QString(), conAlfa(QColor::fromRgba(tj::kPizarra), 0.55), false, true,
                        l.mostrarUnidades() ? 4.0 : 0.0});
        return out;
    }

    // Lays the pieces out for a width; returns the height.
    int colocar(int ancho, QList<QRectF> *rects) const
    {
        // With `rects` null this only measures; otherwise it appends one rectangle per piece, in
        // the order of piezas(). Two swatches with 40 px of text are 10 + 5 + 42 = 57 px wide
        // each. In a width of 100 the second would start at 69 and end at 126, so it wraps to y =
        // 22 and the height is 38.
        const QFontMetricsF fm(fuenteTimeline(this, 11, QFont::Medium));
        const QFontMetricsF fmPalabra(fuenteTimeline(this, 11, QFont::DemiBold));
        const double alto = 16;
        double x = 0, y = 0;
        for (const Pieza &p : piezas()) {
            const double texto = p.texto.isEmpty() ? 0 : (p.palabra ? fmPalabra : fm).horizontalAdvance(p.texto) + 2;
            const double w = p.antes + (p.muestra ? 10 : 0) + (p.muestra && !p.texto.isEmpty() ? 5 : 0) + texto;
            // The x > 0 test keeps a piece wider than the whole legend on its line instead of
            // leaving an empty line before it.
            if (x > 0 && x + w > ancho) {
                x = 0;
                y += alto + 6;
            }
            if (rects)
                rects->append(QRectF(x, y, w, alto));
            x += w + 12;
        }
        return int(std::ceil(y + alto));
    }

    bool hasHeightForWidth() const override { return true; }
    // colocar returns one line, 16 px, even with no pieces, so a hidden legend has to be answered
    // with 0 here.
    int heightForWidth(int w) const override { return m_owner->m_leyenda.visible() ? colocar(w, nullptr) : 0; }
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
        QList<QRectF> rects;
        // Same width and same pieces as when the height was measured, so rects and ps match index
        // by index.
        colocar(width(), &rects);
        const QList<Pieza> ps = piezas();
        for (qsizetype i = 0; i < ps.size(); ++i) {
            const Pieza &pz = ps.at(i);
            QRectF r = rects.at(i).adjusted(pz.antes, 0, 0, 0);
            if (pz.muestra) {
                const QRectF sq(r.left(), r.center().y() - 5, 10, 10);
                if (pz.paralizacion) {
                    p.setPen(QPen(conAlfa(QColor::fromRgba(tj::kPizarra), 0.85), 1));
                    p.setBrush(*pz.muestra);
                    p.drawRoundedRect(sq, 2, 2);
                } else {
                    p.fillRect(sq, *pz.muestra);
                }
                // 10 px of square and 5 px of gap, the same sum that colocar allows for.
                r.setLeft(r.left() + 15);
            }
            if (!pz.texto.isEmpty()) {
                p.setFont(fuenteTimeline(this, 11, pz.palabra ? QFont::DemiBold : QFont::Medium));
                p.setPen(pz.palabra ? s.onSurfaceVariant : s.onSurface);
                p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, pz.texto);
            }
        }
    }

private:
    ProductividadTimelineComparativo *m_owner;
};

ProductividadTimelineComparativo::ProductividadTimelineComparativo(QWidget *parent)
    : QWidget(parent), m_espera(appTimers().oneShot())
{
    setObjectName(QStringLiteral("ProductividadTimelineComparativo"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
    col->setSpacing(8);
    m_scroll = new ProductividadTimelineScroll(this);
    m_scroll->setObjectName(QStringLiteral("ProductividadTimelineScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The canvas gets its size from recalcular. A resizable scroll area would stretch or shrink it
    // to the viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_lienzo = new ProductividadTimelineLienzo(this);
    m_lienzo->setObjectName(QStringLiteral("ProductividadTimelineLienzo"));
    m_scroll->setWidget(m_lienzo);
    col->addWidget(m_scroll);
    m_leyendaWidget = new ProductividadTimelineLeyenda(this);
    m_leyendaWidget->setObjectName(QStringLiteral("ProductividadTimelineLeyenda"));
    col->addWidget(m_leyendaWidget);
    // Hidden until setDatos brings items.
    setVisible(false);
}

// Defined here because the header only declares OneShotTimer, and unique_ptr needs the complete
// type to delete it.
ProductividadTimelineComparativo::~ProductividadTimelineComparativo() = default;

void ProductividadTimelineComparativo::setDatos(QList<ProductividadSecuenciaItem> items,
                                                QHash<qint64, QString> ejecutoraNombres, const QDateTime &rangoDesde,
                                                const QDateTime &rangoHasta)
{
    // Comes first: the hovered row number and a waiting tooltip belong to the old rows, which are
    // about to be replaced.
    salir();
    m_items = std::move(items);
    m_nombres = std::move(ejecutoraNombres);
    m_desde = rangoDesde;
    m_hasta = rangoHasta;
    // The rows point into m_items, which stays put until the next call.
    m_filas = expandFilasGantt(m_items);
    // One entry per row in the same order; barraDe relies on that.
    m_dias = tl::diasDeFilas(m_filas);
    m_leyenda = tl::leyenda(m_filas);
    // No items: nothing drawn, no space taken.
    setVisible(!m_items.isEmpty());
    // Runs last because it needs the rows, days and legend set above.
    recalcular();
}

QColor ProductividadTimelineComparativo::laneColor(std::optional<qint64> id) const
{
    // Both an empty id and -1 mean no unit. Where colorEjecutora gives no colour, the theme's
    // muted text colour is used.
    if (const std::optional<quint32> c = tj::colorEjecutora(id == -1 ? std::nullopt : id))
        return QColor::fromRgba(*c);
    return KorvanTheme::of(this).scheme.onSurfaceVariant;
}

QString ProductividadTimelineComparativo::ejecutoraLabel(std::optional<qint64> id) const
{
    return tj::etiquetaEjecutora(id, m_nombres);
}

// Finds the widest label, starting from the header text plus 16 px. Only rows that will be drawn
// are measured, so a long label further down doesn't widen the column. anchoColumnaExpediente
// decides the final width, and pintarLienzo shortens texts that don't fit it.
double ProductividadTimelineComparativo::medirEtiquetas(bool compacto) const
{
    double mayor = QFontMetricsF(fuenteCabecera(this)).horizontalAdvance(QStringLiteral("Expediente")) + 16;
    const QFontMetricsF prefijo(fuentePrefijo(this));
    const QFontMetricsF fuerte(fuenteFuerte(this));
    const qsizetype n = std::min<qsizetype>(m_filas.size(), tl::kFilasDibujadas);
    for (qsizetype i = 0; i < n; ++i) {
        const ProductividadGanttFila &f = m_filas.at(i);
        double w = 0;
        if (f.esParalizacion()) {
            // The 12 px make room for the pause icon beside the text.
            w = fuerte.horizontalAdvance(QStringLiteral("Paralización")) + 12;
        } else {
            const tl::PartesExpediente partes = tl::partesExpediente(f.rowLabel());
            if (!partes.prefijo.isEmpty())
                w += prefijo.horizontalAdvance(partes.prefijo) + 2;
            w += fuerte.horizontalAdvance(partes.resto);
        }
        // The cells lose 12 px to side margins when painted; the other 6 are slack.
        mayor = std::max(mayor, w + 18);
    }
    return tl::anchoColumnaExpediente(mayor, compacto);
}

// Recomputes everything that depends on the width. It reads no height of its own, so the further
// resize caused by the fixed heights set here arrives at the same numbers and settles. With no
// items it leaves the last layout in place, as the widget is hidden.
void ProductividadTimelineComparativo::recalcular()
{
    if (m_items.isEmpty())
        return;
    const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 600);
    // Must precede calcular, since the label column takes its share of the available width.
    m_anchoEtiquetas = medirEtiquetas(compacto);
    tl::Entrada e;
    e.rangoDesde = fechaLima(m_desde);
    e.rangoHasta = fechaLima(m_hasta);
    // The layout margins are taken off both sides: a widget 800 px wide leaves 776. The floor of 0
    // covers a widget narrower than its margins.
    e.anchoDisponible = double(std::max(0, width() - 2 * kMargen));
    e.compacto = compacto;
    e.anchoEtiquetas = m_anchoEtiquetas;
    e.filas = int(m_filas.size());
    m_layout = tl::calcular(e, m_dias);
    const int alto = kEjeAlto + m_layout.bodyHeight;
    // Rounded up so that a fractional width doesn't cut the last pixel of the track.
    m_lienzo->setFixedSize(int(std::ceil(m_layout.contentWidth)), alto);
    // As tall as the canvas, so there is nothing to scroll vertically.
    m_scroll->setFixedHeight(alto);
    m_leyendaWidget->setVisible(m_leyenda.visible());
    m_leyendaWidget->setFixedHeight(m_leyenda.visible() ? m_leyendaWidget->heightForWidth(std::max(1, width() - 2 * kMargen)) : 0);
    m_lienzo->update();
    m_leyendaWidget->update();
}

void ProductividadTimelineComparativo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    recalcular();
}

void ProductividadTimelineComparativo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    p.setPen(QPen(conAlfa(s.outline, 0.10), 1));
    p.setBrush(s.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// Returns an empty rectangle for a row outside the drawn range, which lets hoverEn pass any
// number. Otherwise the bar is centred in its row, with row 0 starting at y = 56, and x begins
// after the label column and its 1 px divider.
QRectF ProductividadTimelineComparativo::barraDe(int i) const
{
    if (i < 0 || i >= std::min<int>(int(m_filas.size()), tl::kFilasDibujadas))
        return {};
    const tl::FilaDias &d = m_dias.at(i);
    const tl::Segmento seg = tl::segmentRect(m_layout, d.inicio, d.fin);
    const double x0 = m_anchoEtiquetas + 1;
    return QRectF(x0 + seg.left, kEjeAlto + i * tl::kFilaAlto + (tl::kFilaAlto - tl::kBarraAlto) / 2.0, seg.width,
                  tl::kBarraAlto);
}

void ProductividadTimelineComparativo::hoverEn(const QPointF &punto)
{
    int fila = -1;
    // floor, not a cast, so that points above the body give negative rows instead of being rounded
    // into row 0.
    const int i = int(std::floor((punto.y() - kEjeAlto) / tl::kFilaAlto));
    // The bar is 2 px more generous above and below. An empty rectangle still has no width after
    // that, so it contains no point.
    if (punto.y() >= kEjeAlto && barraDe(i).adjusted(0, -2, 0, 2).contains(punto))
        fila = i;
    // Moving along the same bar neither restarts the wait nor hides a tooltip on show.
    if (fila == m_filaHover)
        return;
    m_filaHover = fila;
    m_tooltip.clear();
    QToolTip::hideText();
    if (fila < 0) {
        m_espera->cancel();
        return;
    }
    // Fixed on entering the bar, so the tooltip appears there even if the pointer has since moved
    // along it.
    const QPoint global = m_lienzo->mapToGlobal(punto.toPoint());
    m_espera->start(kEsperaTooltip, [this, fila, global] {
        // The pointer may have gone to another bar or left during the wait; the text is then not
        // for this row.
        if (fila != m_filaHover)
            return;
        const ProductividadGanttFila &f = m_filas.at(fila);
        const QString unidad = ejecutoraLabel(f.idEjecutora());
        m_tooltip = (f.esParalizacion() ? tj::tooltipParalizacion(f, unidad) : tj::tooltipServicio(f, unidad))
                        .join(QLatin1Char('\n'));
        QToolTip::showText(global, m_tooltip, m_lienzo);
    });
}

void ProductividadTimelineComparativo::salir()
{
    m_espera->cancel();
    m_filaHover = -1;
    // QToolTip is shared by the whole application, so it is hidden only if the text on show came
    // from this chart.
    if (!m_tooltip.isEmpty())
        QToolTip::hideText();
    m_tooltip.clear();
}

void ProductividadTimelineComparativo::pintarLienzo(QPainter &p) const
{
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    const tl::Layout &l = m_layout;
    const double lw = m_anchoEtiquetas;
    const double x0 = lw + 1;
    const double track = l.trackWidth;
    const double ancho = x0 + track;
    // 56 px of axis split into 33 for the months, a 1 px line and 22 for the days.
    const double tiraMes = kEjeAlto - 22 - 1;
    const QColor borde = conAlfa(s.outline, 0.16);

    // Axis panel: top corners rounded.
    QPainterPath panel;
    // The panel is 8 px taller than the axis and the clip below cuts it at the axis height, which
    // removes the lower rounded corners.
    panel.addRoundedRect(QRectF(0.5, 0.5, ancho - 1, kEjeAlto + 8), 8, 8);
    p.save();
    p.setClipRect(QRectF(0, 0, ancho, kEjeAlto));
    p.setPen(QPen(conAlfa(s.outlineVariant, 0.6), 1));
    p.setBrush(s.surfaceContainerLow);
    p.drawPath(panel);
    p.restore();

    p.setFont(fuenteCabecera(this));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(4, 0, lw - 12, kEjeAlto), Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("Expediente"));
    p.fillRect(QRectF(lw, 0, 1, kEjeAlto), borde);

    p.save();
    // Keeps bands, grid and bars off the label column. It is undone before the labels are drawn,
    // since they lie outside this area.
    p.setClipRect(QRectF(x0, 0, track, kEjeAlto + l.bodyHeight));
    // Month strip.
    const QFont fuenteMes = fuenteTimeline(this, 10, QFont::ExtraBold, 0.15);
    for (qsizetype i = 0; i < l.bandas.size(); ++i) {
        const MonthBandLabel &b = l.bandas.at(i);
        const QDate ini = fechaLima(b.start);
        const QDate fin = fechaLima(b.end);
        const QRectF r(x0 + l.segmentLeft(ini), 0, l.segmentWidth(ini, fin), tiraMes);
        // Neighbouring months alternate between two tints so that their limits show.
        p.fillRect(r, conAlfa(i % 2 == 0 ? s.primary : s.tertiary, 0.07));
        p.setFont(fuenteMes);
        p.setPen(s.onSurface);
        p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(fuenteMes).elidedText(b.label, Qt::ElideRight, std::max(0.0, r.width() - 4)));
        // The first month needs no divider: the line beside the label column already marks its
        // start.
        if (i > 0)
            p.fillRect(QRectF(r.left(), 0, 1, tiraMes), conAlfa(s.outline, 0.22));
    }
    p.fillRect(QRectF(x0, tiraMes, track, 1), conAlfa(s.outline, 0.22));
    // Day strip.
    const QFont enfasis = fuenteTimeline(this, 10, QFont::ExtraBold);
    const QFont normal = fuenteTimeline(this, 9, QFont::Medium);
    for (const QDate &t : l.ticks) {
        p.fillRect(QRectF(x0 + l.dayToX(t), tiraMes + 1, 1, 22), conAlfa(s.outline, 0.14));
        const tl::Segmento caja = tl::cajaDia(l, t);
        const bool inicioMes = l.iniciosMes.contains(t);
        p.setFont(inicioMes ? enfasis : normal);
        p.setPen(inicioMes ? s.onSurface : s.onSurfaceVariant);
        p.drawText(QRectF(x0 + caja.left, tiraMes + 1, caja.width, 22 - 3), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::number(t.day()));
    }

    // Body: the tick grid in one pass, then the bars of the newest 60 rows.
    const QRectF cuerpo(x0, kEjeAlto, track, l.bodyHeight);
    for (const QDate &t : l.iniciosMes)
        p.fillRect(QRectF(x0 + l.dayToX(t) - 0.75, cuerpo.top(), 1.5, cuerpo.height()), conAlfa(s.outline, 0.22));
    // Month starts are skipped because they have their own thicker line, and two translucent lines
    // would add up to a darker one.
    for (const QDate &t : l.ticks)
        if (!l.iniciosMes.contains(t))
            p.fillRect(QRectF(x0 + l.dayToX(t), cuerpo.top(), 1, cuerpo.height()), conAlfa(s.outline, 0.10));
    const int n = std::min<int>(int(m_filas.size()), tl::kFilasDibujadas);
    for (int i = 0; i < n; ++i) {
        const ProductividadGanttFila &f = m_filas.at(i);
        QColor color;
        // A stoppage is told apart first, then a window without completoOk, which is red whatever
        // its unit. The unit's colour therefore appears on completed windows only.
        if (f.esParalizacion())
            color = conAlfa(QColor::fromRgba(tj::kPizarra), 0.55);
        else if (f.item()->ventana.completoOk)
            color = laneColor(f.idEjecutora());
        else
            color = QColor::fromRgba(tj::kRojoAbierta);
        p.fillRect(barraDe(i), color);
    }
    p.restore();

    // Label column.
    const QRectF columna(0, kEjeAlto, lw, l.bodyHeight);
    p.fillRect(columna, conAlfa(s.surfaceContainerLow, 0.55));
    p.fillRect(QRectF(lw, kEjeAlto, 1, l.bodyHeight), borde);
    const QFont prefijo = fuentePrefijo(this);
    const QFont fuerte = fuenteFuerte(this);
    const QColor texto = s.onSurface;
    for (int i = 0; i < n; ++i) {
        const ProductividadGanttFila &f = m_filas.at(i);
        const QRectF celda(6, kEjeAlto + i * tl::kFilaAlto, lw - 12, tl::kFilaAlto);
        if (f.esParalizacion()) {
            const QColor pizarra = QColor::fromRgba(tj::kPizarra);
            p.setFont(fuerte);
            const double w = QFontMetricsF(fuerte).horizontalAdvance(QStringLiteral("Paralización"));
            // Leaves 14 px for the icon: in a cell 70 px wide the text gets at most 56 and is
            // shortened beyond that. The icon is 11 px wide and starts 13 px before the text, so a
            // gap of 2 remains.
            const double txtW = std::min(w, celda.width() - 14);
            p.setPen(pizarra);
            p.drawText(QRectF(celda.right() - txtW, celda.top(), txtW, celda.height()),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QFontMetricsF(fuerte).elidedText(QStringLiteral("Paralización"), Qt::ElideRight, txtW));
            MaterialIcons::paint(&p, QRectF(celda.right() - txtW - 13, celda.top() + 3, 11, 12), QStringLiteral("pause"),
                                 conAlfa(pizarra, 0.70));
            continue;
        }
        const tl::PartesExpediente partes = tl::partesExpediente(f.rowLabel());
        const QFontMetricsF fmFuerte(fuerte);
        // The prefix keeps its full width and the rest is shortened to what remains, so the prefix
        // is not the part that gets cut.
        const double wPrefijo = partes.prefijo.isEmpty() ? 0 : QFontMetricsF(prefijo).horizontalAdvance(partes.prefijo) + 2;
        const QString resto = fmFuerte.elidedText(partes.resto, Qt::ElideRight, std::max(0.0, celda.width() - wPrefijo));
        const double wResto = fmFuerte.horizontalAdvance(resto);
        p.setFont(fuerte);
        p.setPen(conAlfa(texto, 0.82));
        // Drawn from the right edge inwards. With the edge at 100, a rest of 50 px and a prefix of
        // 20 px, the rest starts at 50 and the prefix at 30.
        p.drawText(QRectF(celda.right() - wResto, celda.top(), wResto + 1, celda.height()), Qt::AlignRight | Qt::AlignVCenter,
                   resto);
        if (!partes.prefijo.isEmpty()) {
            p.setFont(prefijo);
            p.setPen(conAlfa(texto, 0.42));
            p.drawText(QRectF(celda.right() - wResto - wPrefijo, celda.top(), wPrefijo, celda.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, partes.prefijo);
        }
    }

    // Thin borders around the body.
    p.setPen(QPen(conAlfa(s.outlineVariant, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixels centre each 1 px line on a pixel row or column; on whole coordinates
    // antialiasing would spread it over two.
    p.drawLine(QPointF(0.5, kEjeAlto), QPointF(0.5, kEjeAlto + l.bodyHeight - 0.5));
    p.drawLine(QPointF(ancho - 0.5, kEjeAlto), QPointF(ancho - 0.5, kEjeAlto + l.bodyHeight - 0.5));
    p.drawLine(QPointF(0.5, kEjeAlto + l.bodyHeight - 0.5), QPointF(ancho - 0.5, kEjeAlto + l.bodyHeight - 0.5));
}
