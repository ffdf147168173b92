/*
 * Builds and paints the expense widgets: a filter banner, a card that splits the total by
 * destination, a three-level accordion and a fiscal section. In the card and the accordion,
 * mostrar stores the data and rehacer discards the old child widgets and builds new ones; a click
 * in the accordion changes the sets of open rows and then rebuilds too. The fiscal section instead
 * keeps its widgets and changes their contents. Label styles are passed as functions of the
 * widget, to be evaluated against its theme, so these lambdas capture copies and not references to
 * the stored data.
 */
#include "features/modules/resultados/ui/egresos_secciones.h"

#include "core/formatting/app_format.h"
#include "features/general/bento/resultados_bento.h"
#include "features/modules/resultados/ui/resultados_impuestos_desglose.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/financial_kpi_donut_painter.h"
#include "widgets/korvan_panels.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Half a hundredth. Testing against this instead of zero makes a leftover of 0.004 count as
// nothing, while 0.01 still counts as an amount.
const Decimal kUmbral = Decimal::fromUnits(50); // 0.005
// Base colour for the borders of the outer surface and the scope cards and for the light-theme
// shadow; each use sets its own alpha.
const QColor kVerdeBorde = QColor::fromRgba(0xFF10B981);

// Works on a copy and replaces the alpha (0 to 1): an alpha the colour already had is overwritten,
// not multiplied.
QColor alfaEgresos(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

QString dineroEgresos(Decimal d)
{
    return formatAppCurrency(d, QStringLiteral("PEN"));
}

// A negative amount reads in the secondary colour.
QColor colorMonto(const QWidget *w, Decimal d)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    // Strictly below -0.005: -0.004 keeps the normal colour, -0.01 turns to the secondary one.
    return d < -kUmbral ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
}

QLabel *etiquetaEgresos(const QString &texto, std::function<KorvanTextStyle(const QWidget *)> estilo, QWidget *parent,
                 bool wrap = false)
{
    QLabel *l = resultadosBentoLabel(texto, std::move(estilo), parent, wrap);
    return l;
}

KorvanTextStyle estiloCuerpo(const QWidget *w, int peso, const QColor &color)
{
    return KorvanTheme::of(w).text.bodyMedium.withWeight(peso).withColor(color);
}

// The icon's colour is read again on every change of theme.
QLabel *iconoEgresos(const QString &nombre, int lado, std::function<QColor(const QWidget *)> color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(lado, lado);
    // The lambda outlives this call, so it holds its own copies of the name, the size and the
    // colour function. The pixmap is made for the label's device pixel ratio, which keeps it sharp
    // on high-density screens.
    followKorvanTheme(l, [l, nombre, lado, color] {
        l->setPixmap(MaterialIcons::pixmap(nombre, lado, color(l), l->devicePixelRatioF()));
    });
    return l;
}

// For a colour that does not depend on the theme: the constant is wrapped in a function, so both
// overloads share one drawing path.
QLabel *iconoEgresos(const QString &nombre, int lado, const QColor &fijo, QWidget *parent)
{
    return iconoEgresos(nombre, lado, [fijo](const QWidget *) { return fijo; }, parent);
}

QColor colorChevron(const QWidget *w)
{
    return KorvanTheme::of(w).scheme.onSurfaceVariant;
}

// A row that reacts to a click only when it has something to open.
class FilaClic : public QWidget
{
public:
    FilaClic(std::function<void()> onClic, QWidget *parent)
        : QWidget(parent), m_onClic(std::move(onClic))
    {
        if (m_onClic)
            setCursor(Qt::PointingHandCursor);
    }
    // Left invalid, it means no background. Set it before the row is first painted, since
    // assigning it does not ask for a repaint.
    QColor fondo;

protected:
    // Acts on release, not on press. Qt sends the release to the widget that took the press even
    // when the pointer has left it, so the rect test lets the user cancel by dragging off the row.
    // The callback may rebuild the list that holds this row, so nothing here touches the row after
    // calling it.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_onClic && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onClic();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!fondo.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    std::function<void()> m_onClic;
};

// A tinted panel with a coloured left edge.
class PanelBorde : public QWidget
{
public:
    PanelBorde(QColor acento, QWidget *parent) : QWidget(parent), m_acento(std::move(acento)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the antialiased edge inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(alfaEgresos(m_acento, KorvanTheme::isDark(this) ? 0.10 : 0.06));
        p.drawRoundedRect(r, 12, 12);
        p.setBrush(m_acento);
        // The strip starts 4 px below the top and ends 4 px above the bottom: in a panel 100 px
        // high, r is 99 high and the strip 91.
        p.drawRoundedRect(QRectF(r.left(), r.top() + 4, 3, r.height() - 8), 1.5, 1.5);
    }

private:
    QColor m_acento;
};

QWidget *divisorEgresos(QWidget *parent)
{
    auto *d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setAutoFillBackground(false);
    followKorvanTheme(d, [d] {
        // HexArgb keeps the alpha in the style sheet's colour; the default name format drops it
        // and would give an opaque line.
        d->setStyleSheet(QStringLiteral("background: %1;")
                             .arg(alfaEgresos(KorvanTheme::of(d).scheme.outline, 0.25).name(QColor::HexArgb)));
    });
    return d;
}

KorvanTextStyle estiloEncabezado(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    KorvanTextStyle s = t.text.labelMedium.withWeight(800).withColor(t.scheme.onSurfaceVariant);
    s.letterSpacing = 1.0;
    return s;
}

// ---- Destination card pieces ----

class DonutDestino : public QWidget
{
public:
    // The percentage and its label arrive as finished text; they are not worked out from the
    // segments, so the caller has to pass values that match.
    DonutDestino(QList<FinancialKpiDonutSegment> segmentos, QString porcentaje, QString etiqueta, QWidget *parent)
        : QWidget(parent), m_painter(std::move(segmentos)), m_porcentaje(std::move(porcentaje)),
          m_etiqueta(std::move(etiqueta))
    {
        setFixedSize(150, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_painter.paint(&p, QSizeF(size()));
        const KorvanThemeData t = KorvanTheme::of(this);
        QFont f = t.text.titleLarge.withWeight(800).font(this);
        p.setFont(f);
        p.setPen(t.scheme.onSurface);
        const QRectF r(rect());
        // Both texts are centred in shifted rectangles: taking 16 px off the bottom lifts the
        // percentage 8 px above the middle, and taking 22 px off the top drops the label 11 px
        // below it.
        p.drawText(r.adjusted(0, 0, 0, -16), Qt::AlignCenter, m_porcentaje);
        p.setFont(t.text.labelSmall.font(this));
        p.setPen(t.scheme.onSurfaceVariant);
        // The label may take 74% of the width, 111 of 150 px, before it is cut with an ellipsis.
        // It is measured after setFont because fontMetrics follows the painter's current font.
        const QString corta = p.fontMetrics().elidedText(m_etiqueta, Qt::ElideRight, int(r.width() * 0.74));
        p.drawText(r.adjusted(0, 22, 0, 0), Qt::AlignCenter, corta);
    }

private:
    FinancialKpiDonutPainter m_painter;
    QString m_porcentaje;
    QString m_etiqueta;
};

// One section per slice, each as wide as its flex.
class BarraApilada : public QWidget
{
public:
    BarraApilada(QList<QPair<QColor, int>> tramos, QWidget *parent) : QWidget(parent), m_tramos(std::move(tramos))
    {
        setObjectName(QStringLiteral("EgresosDestinoBarra"));
        setFixedHeight(10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The weights need not add up to a fixed number, as each is divided by their sum: 750 and
        // 250 in a bar 400 px wide give sections of 300 and 100 px.
        int suma = 0;
        for (const auto &t : m_tramos)
            suma += t.second;
        // Without sections there is nothing to draw, and leaving here keeps a zero sum out of the
        // division below.
        if (suma <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The sections are plain rectangles laid edge to edge; clipping to the rounded outline
        // rounds only the two outer ends of the bar.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 5, 5);
        p.setClipPath(clip);
        double x = 0;
        for (const auto &t : m_tramos) {
            const double w = width() * double(t.second) / suma;
            p.fillRect(QRectF(x, 0, w, height()), t.first);
            x += w;
        }
    }

private:
    QList<QPair<QColor, int>> m_tramos;
};

// The fill of an item's bar: its fraction of the width, 3 px at least.
class BarraRubro : public QWidget
{
public:
    BarraRubro(double fraccion, QColor color, QWidget *parent)
        : QWidget(parent), m_fraccion(fraccion), m_color(std::move(color))
    {
        setFixedHeight(6);
    }
    // In 200 px, a fraction of 0.25 gives 50 px, while 0.005 gives 1 px, raised to 3. The inner
    // min matters when the widget is narrower than 3 px: std::clamp requires a lower bound that
    // does not exceed the upper one.
    double anchoRelleno() const { return std::clamp(m_fraccion * width(), std::min(3.0, double(width())), double(width())); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The faint track covers the full width and is painted first, so that the fill lies on top
        // of it.
        p.setBrush(alfaEgresos(KorvanTheme::of(this).scheme.outline, 0.15));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(0, 0, anchoRelleno(), height()), 3, 3);
    }

private:
    double m_fraccion;
    QColor m_color;
};

// share is the finished percentage from the caller. It is not recomputed from s.monto, so the
// legend shows exactly the shares that the destination data carries.
QWidget *filaLeyenda(const EgresosDestinoSlice &s, int share, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("EgresosLeyenda_") + s.label);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    const QColor color = QColor::fromRgba(s.color);
    row->addWidget(iconoEgresos(QStringLiteral("circle"), 10, color, w));
    QLabel *l = etiquetaEgresos(s.label, [](const QWidget *x) {
        return estiloCuerpo(x, 600, KorvanTheme::of(x).scheme.onSurface);
    }, w);
    row->addWidget(l, 1);
    row->addWidget(etiquetaEgresos(dineroEgresos(s.monto), [](const QWidget *x) {
        return estiloCuerpo(x, 600, KorvanTheme::of(x).scheme.onSurfaceVariant);
    }, w));
    QLabel *pct = etiquetaEgresos(QString::number(share) + QLatin1Char('%'), [color](const QWidget *x) {
        return estiloCuerpo(x, 800, color);
    }, w);
    // The minimum width and the right alignment keep the percentages in one column from row to
    // row, whether they read 5% or 100%.
    pct->setMinimumWidth(44);
    pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(pct);
    return w;
}

// Puts a text line above a bar that measures monto against total: 30 of 120 fills a quarter. The
// printed percentage comes from shareDestino and not from the bar's fraction, so its rounding does
// not affect the bar.
QWidget *barraRubro(const QString &label, Decimal monto, const QColor &color, Decimal total, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("EgresosRubro"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 3, 0, 3);
    col->setSpacing(4);
    auto *linea = new QHBoxLayout;
    linea->setSpacing(8);
    linea->addWidget(iconoEgresos(QStringLiteral("circle"), 8, color, w));
    linea->addWidget(etiquetaEgresos(label, [](const QWidget *x) {
        return estiloCuerpo(x, 600, KorvanTheme::of(x).scheme.onSurface);
    }, w), 1);
    // Without a positive total there is no share to give: the row prints a dash and passes a
    // fraction of 0, which BarraRubro still paints at its minimum width.
    const bool conTotal = total > Decimal();
    double fraccion = 0;
    // The clamp keeps the bar within its track: a negative amount gives 0, and an amount above the
    // total gives 1.
    if (conTotal)
        fraccion = std::clamp(monto.toDouble() / total.toDouble(), 0.0, 1.0);
    const QString share = conTotal ? QString::number(shareDestino(monto, total)) + QLatin1Char('%') : QStringLiteral("—");
    linea->addWidget(etiquetaEgresos(share, [](const QWidget *x) {
        return estiloCuerpo(x, 700, KorvanTheme::of(x).scheme.onSurfaceVariant);
    }, w));
    linea->addWidget(etiquetaEgresos(dineroEgresos(monto), [](const QWidget *x) {
        return estiloCuerpo(x, 700, KorvanTheme::of(x).scheme.onSurface);
    }, w));
    col->addLayout(linea);
    col->addWidget(new BarraRubro(fraccion, color, w));
    return w;
}

} // namespace

// ---- Chrome ----

QWidget *egresosListChrome(QWidget *parent, QWidget *child)
{
    // The surface is created under parent and wraps child with a margin of 14 px. Its look is a
    // function of the widget, so the colours are read from the theme when the surface asks for
    // them, not fixed here.
    return new KorvanSurface(child, QMargins(14, 14, 14, 14), [](const QWidget *w) {
        KorvanSurfaceLook look;
        const KorvanThemeData t = KorvanTheme::of(w);
        look.radius = 18;
        look.border = alfaEgresos(kVerdeBorde, KorvanTheme::isDark(w) ? 0.22 : 0.16);
        // The dark theme gets a translucent fill and leaves the shadow fields at their defaults;
        // only the light theme sets a shadow.
        if (KorvanTheme::isDark(w)) {
            look.fill = alfaEgresos(t.scheme.surfaceBright, 0.55);
        } else {
            look.fill = Qt::white;
            look.shadow = alfaEgresos(kVerdeBorde, 0.10);
            look.shadowOffset = QPointF(0, 6);
            look.shadowBlur = 18;
        }
        return look;
    }, parent);
}

// ---- Banner ----

FiltroEjecutoraBanner::FiltroEjecutoraBanner(std::function<void()> onQuitar, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EgresosFiltroEjecutoraBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(iconoEgresos(QStringLiteral("filter_alt_rounded"), 18,
                                [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, this));
    // Empty until setLabel is called; the last argument lets the long sentence wrap.
    m_texto = etiquetaEgresos(QString(), [](const QWidget *w) {
        return estiloCuerpo(w, 500, KorvanTheme::of(w).scheme.onSurface);
    }, this, true);
    row->addWidget(m_texto, 1);
    m_quitar = new QPushButton(QStringLiteral("Quitar"), this);
    m_quitar->setObjectName(QStringLiteral("EgresosQuitarEjecutora"));
    m_quitar->setFlat(true);
    // The slot takes over the callback and keeps it as long as the connection lasts; naming the
    // banner as context ends the connection with it. With an empty callback the button does
    // nothing.
    connect(m_quitar, &QPushButton::clicked, this, [onQuitar = std::move(onQuitar)] {
        if (onQuitar)
            onQuitar();
    });
    row->addWidget(m_quitar);
}

void FiltroEjecutoraBanner::setLabel(const QString &label)
{
    // The label goes into a fixed sentence that supplies the full stop after it, so pass the bare
    // label.
    m_texto->setText(QStringLiteral("Vista operativa: ") + label
                     + QStringLiteral(". Personal admin y planilla de oficina no se incluyen."));
}

void FiltroEjecutoraBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(alfaEgresos(KorvanTheme::of(this).scheme.primary, 0.08));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- Destination card ----

EgresosDestinoDineroCard::EgresosDestinoDineroCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EgresosDestinoDineroCard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(this);
    // The body and its layout last as long as the card; rehacer only replaces what the layout
    // holds.
    m_body->setObjectName(QStringLiteral("EgresosDestinoCuerpo"));
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    m_total = etiquetaEgresos(QString(), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall.withWeight(800).withColor(KorvanTheme::of(w).scheme.onSurface);
    }, this);
    m_total->setObjectName(QStringLiteral("EgresosDestinoTotal"));
    ResultadosBentoSectionCardOptions o;
    // m_total has to exist before the card is built, because the card receives it through these
    // options.
    o.trailing = m_total;
    m_card = new ResultadosBentoSectionCard(QStringLiteral("donut_large_rounded"), QStringLiteral("Destino del egreso"),
                                            m_body, o, this);
    col->addWidget(m_card);
    // Starts hidden: there is nothing to show until mostrar gets a destination that is not empty.
    hide();
}

void EgresosDestinoDineroCard::mostrar(const EgresosDestino &destino)
{
    // Stored before setVisible on purpose: showing a widget can deliver a pending resize, and
    // resizeEvent may then rebuild from m_destino.
    m_destino = destino;
    setVisible(!destino.vacio());
    // Read here as well as in resizeEvent, because new data can arrive without a change of size
    // and the rebuild must know which layout to use.
    m_ancho = width() >= 640;
    rehacer();
}

void EgresosDestinoDineroCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool ancho = width() >= 640;
    // Rebuilds only when the width crosses 640 px: going from 700 to 650 keeps the widgets, going
    // from 650 to 630 turns the card to the narrow layout.
    if (ancho != m_ancho) {
        m_ancho = ancho;
        rehacer();
    }
}

// Builds the body from m_destino and m_ancho, so both must be up to date before the call. With an
// empty destination it clears the body and stops.
void EgresosDestinoDineroCard::rehacer()
{
    QLayout *raiz = m_body->layout();
    // takeAt hands over the layout item but does not free its widget, so each is released
    // separately. The widget is hidden at once and deleted only when control returns to the event
    // loop, since this method can run in the middle of a resize.
    while (QLayoutItem *item = raiz->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const EgresosDestino &d = m_destino;
    // A total of 0.005 or less counts as no total: the amount in the header is cleared and hidden,
    // and the narrow layout goes without its stacked bar.
    const bool conTotal = d.total > kUmbral;
    m_total->setText(conTotal ? dineroEgresos(d.total) : QString());
    m_total->setVisible(conTotal);
    if (d.vacio())
        return;

    auto *contenido = new QWidget(m_body);
    // The side-by-side layout never holds the window wide: narrower, the card turns to the bar.
    contenido->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    raiz->addWidget(contenido);
    QList<QPair<QColor, int>> tramos;
    for (const EgresosDestinoSlice &s : d.slices) {
        // The weight is the slice's share in thousandths: 250 of 1000 gives 250. The lower bound
        // keeps a tiny slice in the bar: 0.1 of 1000 gives 0.1, raised to 1. Only the narrow
        // layout uses these weights.
        const double flex = std::clamp(s.monto.toDouble() / d.total.toDouble() * 1000.0, 1.0, 100000.0);
        tramos.append({QColor::fromRgba(s.color), int(std::lround(flex))});
    }
    auto *leyenda = new QWidget(contenido);
    auto *ll = new QVBoxLayout(leyenda);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(2);
    // shares runs parallel to slices, by index; value(i) gives 0 instead of failing if it is the
    // shorter list.
    for (qsizetype i = 0; i < d.slices.size(); ++i)
        ll->addWidget(filaLeyenda(d.slices.at(i), d.shares.value(i), leyenda));

    // Stays null when there are no top items; both layouts below test it before they make room for
    // this block.
    QWidget *items = nullptr;
    if (!d.top.isEmpty()) {
        items = new QWidget(contenido);
        items->setObjectName(QStringLiteral("EgresosPrincipalesRubros"));
        auto *il = new QVBoxLayout(items);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(2);
        il->addWidget(etiquetaEgresos(QStringLiteral("Principales rubros"), estiloEncabezado, items));
        for (const EgresosDestinoSlice &s : d.top)
            il->addWidget(barraRubro(s.label, s.monto, QColor::fromRgba(s.color), d.total, items));
        // The remainder gets a row only when items were left out and their sum exceeds the
        // threshold. Its bar is measured against the same total as the rows above, so their
        // lengths can be compared.
        if (d.omitted > 0 && d.resto > kUmbral) {
            const QColor gris = alfaEgresos(KorvanTheme::of(this).scheme.onSurfaceVariant, 0.55);
            il->addWidget(barraRubro(textoRubrosMas(d.omitted), d.resto, gris, d.total, items));
        }
        // Takes up the spare height, so the rows stay at the top when the column beside them is
        // taller.
        il->addStretch(1);
    }

    if (m_ancho) {
        auto *row = new QHBoxLayout(contenido);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        // Created without a parent: row->addLayout below takes ownership of it.
        auto *izq = new QVBoxLayout;
        izq->setSpacing(10);
        if (!d.slices.isEmpty()) {
            // The donut takes the amounts themselves, not the bounded weights made for the stacked
            // bar.
            QList<FinancialKpiDonutSegment> segs;
            for (const EgresosDestinoSlice &s : d.slices)
                segs.append({QColor::fromRgba(s.color), s.monto.toDouble()});
            // The centre names the leading slice. lider may be unset, and the label is then empty.
            auto *donut = new DonutDestino(segs, QString::number(d.liderShare) + QLatin1Char('%'),
                                           d.lider ? d.lider->label : QString(), contenido);
            donut->setObjectName(QStringLiteral("EgresosDestinoDonut"));
            izq->addWidget(donut, 0, Qt::AlignHCenter);
        }
        izq->addWidget(leyenda);
        izq->addStretch(1);
        row->addLayout(izq, 1);
        // The dividing line exists only together with a right-hand column. That column has the
        // same stretch as the left one, so they share the width evenly.
        if (items) {
            auto *linea = new QWidget(contenido);
            linea->setFixedWidth(1);
            followKorvanTheme(linea, [linea] {
                linea->setStyleSheet(QStringLiteral("background: %1;")
                                         .arg(alfaEgresos(KorvanTheme::of(linea).scheme.outline, 0.25).name(QColor::HexArgb)));
            });
            row->addWidget(linea);
            row->addWidget(items, 1);
        }
    } else {
        auto *col = new QVBoxLayout(contenido);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        if (conTotal)
            col->addWidget(new BarraApilada(tramos, contenido));
        // An unused legend has to be hidden: it is already a child of contenido, and with no
        // layout to place it, it would appear in the top left corner.
        if (!d.slices.isEmpty())
            col->addWidget(leyenda);
        else
            leyenda->hide();
        if (items)
            col->addWidget(items);
    }
    // Shown now: a layout shows the children it takes only on the next turn.
    contenido->show();
}

// ---- Inline detail ----

InlineDetalleFiscal::InlineDetalleFiscal(const QList<EgresoDetalleMetrica> &detalles, const QColor &acento,
                                         QWidget *parent)
    : QWidget(parent), m_acento(acento)
{
    setObjectName(QStringLiteral("InlineDetalleFiscal"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 8, 10, 8);
    col->setSpacing(4);
    for (const EgresoDetalleMetrica &m : detalles) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Copied out of the loop's reference because the style functions keep these flags and may
        // run after detalles is gone.
        const bool destacado = m.destacado;
        const bool deduccion = m.esDeduccion;
        QLabel *l = etiquetaEgresos(m.etiqueta, [destacado, acento](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return destacado ? estiloCuerpo(w, 800, acento) : estiloCuerpo(w, 500, t.scheme.onSurfaceVariant);
        }, this);
        row->addWidget(l, 1);
        // Emphasis wins over deduction: a highlighted deduction takes the accent colour, and only
        // a plain one takes the error colour.
        QLabel *v = etiquetaEgresos(formatValueDetalleFiscal(m), [destacado, deduccion, acento](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            if (destacado)
                return estiloCuerpo(w, 800, acento);
            return estiloCuerpo(w, 700, deduccion ? t.scheme.error : t.scheme.onSurface);
        }, this);
        v->setObjectName(QStringLiteral("FiscalDetalleValor"));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(v);
        col->addLayout(row);
    }
}

void InlineDetalleFiscal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(alfaEgresos(m_acento, 0.06));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setBrush(m_acento);
    // The strip is 3 px wide; the layout's left margin of 14 px keeps the text clear of it.
    p.drawRoundedRect(QRectF(0, 2, 3, height() - 4), 1.5, 1.5);
}

// ---- Accordion ----

GastosTripleNivelSection::GastosTripleNivelSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GastosTripleNivelSection"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The body stays for the life of the section, and rehacer refills its layout. No rows exist
    // before the first call of mostrar.
    m_cuerpo = new QWidget(this);
    m_lista = new QVBoxLayout(m_cuerpo);
    m_lista->setContentsMargins(0, 0, 0, 0);
    m_lista->setSpacing(8);
    col->addWidget(egresosListChrome(this, m_cuerpo));
}

void GastosTripleNivelSection::mostrar(const QList<AmbitoEgresoTotales> &ambitos)
{
    // The sets of open rows are left as they are. They hold positions, not names, so what was open
    // at an index stays open with the new figures; an index beyond the new list is not asked for.
    m_datos = ambitos;
    rehacer();
}

void GastosTripleNivelSection::toggleAmbito(int ambito)
{
    // remove returns true only if the scope was open, so one call both tests the state and closes
    // the scope.
    if (m_ambitos.remove(ambito)) {
        // A closed scope forgets its open rows: reopened, all are closed.
        m_genericas.remove(ambito);
        // The keys are pairs of scope and generic, so the scope's entries are found by a scan. The
        // loop goes on from the iterator that erase returns, because the erased one is no longer
        // valid.
        for (auto it = m_especificas.begin(); it != m_especificas.end();)
            it = it.key().first == ambito ? m_especificas.erase(it) : std::next(it);
    } else {
        m_ambitos.insert(ambito);
    }
    rehacer();
}

void GastosTripleNivelSection::toggleGenerica(int ambito, int generica)
{
    // Creates an empty set the first time a row of this scope is opened. The reference stays
    // usable below because only the other container changes meanwhile. Closing a generic also
    // forgets which of its specifics were open.
    QSet<int> &abiertas = m_genericas[ambito];
    if (abiertas.remove(generica))
        m_especificas.remove({ambito, generica});
    else
        abiertas.insert(generica);
    rehacer();
}

void GastosTripleNivelSection::toggleEspecifica(int ambito, int generica, int especifica)
{
    // The fiscal detail below this level has nothing to open, so closing a specific leaves no
    // further state to clear.
    QSet<int> &abiertas = m_especificas[{ambito, generica}];
    if (!abiertas.remove(especifica))
        abiertas.insert(especifica);
    rehacer();
}

// Rebuilds the whole list from m_datos and the open sets. There is no partial update, so a toggle
// has to change its set first and call this last.
void GastosTripleNivelSection::rehacer()
{
    while (QLayoutItem *item = m_lista->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once: a row may be deleted from inside its own click.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_datos.isEmpty()) {
        QLabel *v = etiquetaEgresos(QStringLiteral("Sin datos para este período."), [](const QWidget *w) {
            return estiloCuerpo(w, 500, KorvanTheme::of(w).scheme.onSurfaceVariant);
        }, m_cuerpo);
        v->setObjectName(QStringLiteral("GastosSinDatos"));
        v->setAlignment(Qt::AlignCenter);
        m_lista->addWidget(v);
        return;
    }
    m_lista->addWidget(etiquetaEgresos(QStringLiteral("GASTOS"), estiloEncabezado, m_cuerpo));
    m_lista->addWidget(divisorEgresos(m_cuerpo));
    // The position in m_datos is the row's identity: the click callbacks, the open sets and the
    // object names are based on it.
    for (int a = 0; a < m_datos.size(); ++a)
        m_lista->addWidget(filaAmbito(a, m_cuerpo));
    m_lista->addWidget(resultado(m_cuerpo));
    // Shown now: a layout shows the children it takes only on the next turn.
    for (int i = 0; i < m_lista->count(); ++i)
        if (QWidget *w = m_lista->itemAt(i)->widget())
            w->show();
}

QWidget *GastosTripleNivelSection::filaAmbito(int a, QWidget *parent)
{
    const AmbitoEgresoTotales &amb = m_datos.at(a);
    // A scope without generics does not count as open, even if its index is still in the set from
    // earlier data.
    const bool abierto = m_ambitos.contains(a) && !amb.genericas.isEmpty();
    const QColor acento = QColor::fromRgba(colorAmbitoEgreso(amb.clave));
    auto *marco = new QWidget(parent);
    auto *col = new QVBoxLayout(marco);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    // Left empty when there is nothing to open, which makes FilaClic a plain row. The lambda keeps
    // the index and not a reference, because mostrar replaces the contents of m_datos.
    std::function<void()> clic;
    if (!amb.genericas.isEmpty())
        clic = [this, a] { toggleAmbito(a); };
    auto *fila = new FilaClic(clic, marco);
    fila->setObjectName(QStringLiteral("EgresosAmbitoFila_%1").arg(a));
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(etiquetaEgresos(etiquetaAmbitoEgreso(amb.clave), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall.withWeight(800).withColor(KorvanTheme::of(w).scheme.onSurface);
    }, fila), 1);
    const Decimal total = amb.total;
    row->addWidget(etiquetaEgresos(dineroEgresos(total), [total](const QWidget *w) { return estiloCuerpo(w, 800, colorMonto(w, total)); },
                            fila));
    if (!amb.genericas.isEmpty())
        row->addWidget(iconoEgresos(abierto ? QStringLiteral("keyboard_arrow_up_rounded")
                                     : QStringLiteral("keyboard_arrow_down_rounded"),
                             20, colorChevron, fila));
    // With a transparent fill the surface adds just the rounded border around the row, and the
    // background behind it shows through.
    auto *tarjeta = new KorvanSurface(fila, QMargins(), [](const QWidget *w) {
        KorvanSurfaceLook look;
        look.radius = 14;
        look.border = alfaEgresos(kVerdeBorde, KorvanTheme::isDark(w) ? 0.22 : 0.16);
        look.fill = Qt::transparent;
        return look;
    }, marco);
    col->addWidget(tarjeta);
    if (abierto) {
        auto *panel = new PanelBorde(acento, marco);
        panel->setObjectName(QStringLiteral("EgresosAmbitoPanel_%1").arg(a));
        auto *pl = new QVBoxLayout(panel);
        pl->setContentsMargins(12, 4, 6, 4);
        pl->setSpacing(0);
        // The last generic is told so, because it may have to leave out its closing divider.
        for (int g = 0; g < amb.genericas.size(); ++g)
            pl->addWidget(filaGenerica(a, g, acento, g == amb.genericas.size() - 1, panel));
        col->addWidget(panel);
    }
    return marco;
}

QWidget *GastosTripleNivelSection::filaGenerica(int a, int g, const QColor &acento, bool ultima, QWidget *parent)
{
    const GenericaEgresoTotales &gen = m_datos.at(a).genericas.at(g);
    const bool tiene = !gen.especificas.isEmpty();
    // Unlike operator[], value returns an empty set for a scope with no entry and does not insert
    // one while the list is being drawn.
    const bool abierto = tiene && m_genericas.value(a).contains(g);
    auto *marco = new QWidget(parent);
    auto *col = new QVBoxLayout(marco);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    std::function<void()> clic;
    if (tiene)
        clic = [this, a, g] { toggleGenerica(a, g); };
    auto *fila = new FilaClic(clic, marco);
    fila->setObjectName(QStringLiteral("EgresosGenericaFila_%1_%2").arg(a).arg(g));
    if (abierto)
        fila->fondo = alfaEgresos(acento, 0.08);
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    auto *texto = etiquetaEgresos(gen.generica, [abierto, acento](const QWidget *w) {
        return estiloCuerpo(w, 600, abierto ? acento : KorvanTheme::of(w).scheme.onSurface);
    }, fila);
    // The Ignored policy set next keeps a long name from asking for its full width and pushing the
    // amount out; the 40 px minimum keeps part of the name in view.
    texto->setMinimumWidth(40);
    texto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(texto, 1);
    row->addWidget(etiquetaEgresos(dineroEgresos(gen.comprometido), [abierto, acento](const QWidget *w) {
        return estiloCuerpo(w, 700, abierto ? acento : KorvanTheme::of(w).scheme.onSurface);
    }, fila));
    // A row without a chevron reserves 26 px, the icon's 18 plus the 8 px gap before it, so the
    // amounts line up in both kinds of row. A box layout adds no spacing of its own around a
    // spacer.
    if (tiene)
        row->addWidget(iconoEgresos(abierto ? QStringLiteral("keyboard_arrow_up_rounded")
                                     : QStringLiteral("keyboard_arrow_down_rounded"),
                             18, colorChevron, fila));
    else
        row->addSpacing(18 + row->spacing());
    col->addWidget(fila);
    if (abierto) {
        // A specific counts as last only when its generic is the last one too.
        for (int e = 0; e < gen.especificas.size(); ++e)
            col->addWidget(filaEspecifica(a, g, e, acento, ultima && e == gen.especificas.size() - 1, marco));
    }
    // Only a row that is both last and closed goes without a divider. If the last generic is open
    // over two closed specifics, the first draws a line, the second draws none, and this line then
    // ends the block.
    if (!(ultima && !abierto))
        col->addWidget(divisorEgresos(marco));
    return marco;
}

QWidget *GastosTripleNivelSection::filaEspecifica(int a, int g, int e, const QColor &acento, bool ultima,
                                                  QWidget *parent)
{
    const EspecificaEgresoTotales &esp = m_datos.at(a).genericas.at(g).especificas.at(e);
    const bool tiene = !esp.detalles.isEmpty();
    const bool abierto = tiene && m_especificas.value({a, g}).contains(e);
    auto *marco = new QWidget(parent);
    auto *col = new QVBoxLayout(marco);
    col->setContentsMargins(24, 0, 0, 0);
    col->setSpacing(0);
    std::function<void()> clic;
    if (tiene)
        clic = [this, a, g, e] { toggleEspecifica(a, g, e); };
    auto *fila = new FilaClic(clic, marco);
    fila->setObjectName(QStringLiteral("EgresosEspecificaFila_%1_%2_%3").arg(a).arg(g).arg(e));
    if (abierto)
        fila->fondo = alfaEgresos(acento, 0.08);
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto *texto = etiquetaEgresos(esp.especifica, [abierto, acento](const QWidget *w) {
        return estiloCuerpo(w, 500, abierto ? acento : KorvanTheme::of(w).scheme.onSurface);
    }, fila);
    texto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(texto, 1);
    row->addWidget(etiquetaEgresos(dineroEgresos(esp.comprometido), [abierto, acento](const QWidget *w) {
        return estiloCuerpo(w, 600, abierto ? acento : KorvanTheme::of(w).scheme.onSurface);
    }, fila));
    // The same reservation as in filaGenerica with a smaller icon: 16 plus 8 gives 24 px.
    if (tiene)
        row->addWidget(iconoEgresos(abierto ? QStringLiteral("keyboard_arrow_up_rounded")
                                     : QStringLiteral("keyboard_arrow_down_rounded"),
                             16, colorChevron, fila));
    else
        row->addSpacing(16 + row->spacing());
    col->addWidget(fila);
    if (abierto) {
        // Built only while the row is open, so a closed row costs no detail widgets; the next
        // toggle discards it with the rest of the list.
        auto *det = new InlineDetalleFiscal(esp.detalles, acento, marco);
        auto *sangria = new QHBoxLayout;
        // Adds 16 px to the 24 px left margin of marco, so the detail starts 40 px in.
        sangria->setContentsMargins(16, 4, 0, 6);
        sangria->addWidget(det);
        col->addLayout(sangria);
    }
    // The last row can leave its line out when closed, because the generic around it is open
    // whenever its specifics are built and draws the final line itself.
    if (!(ultima && !abierto))
        col->addWidget(divisorEgresos(marco));
    return marco;
}

QWidget *GastosTripleNivelSection::resultado(QWidget *parent)
{
    Decimal operativos;
    Decimal eventuales;
    Decimal administrativos;
    // Scopes are found by their key, not their position. Only the first scope of each key counts,
    // and a missing one leaves its amount at the default value. The flags are needed because a
    // scope that was found may itself have an amount of zero.
    bool vistoO = false, vistoE = false, vistoA = false;
    for (const AmbitoEgresoTotales &a : m_datos) {
        if (a.clave == EgresoAmbitoClave::operativo && !vistoO) {
            operativos = a.total;
            vistoO = true;
        } else if (a.clave == EgresoAmbitoClave::eventual && !vistoE) {
            eventuales = a.total;
            vistoE = true;
        } else if (a.clave == EgresoAmbitoClave::administrativo && !vistoA) {
            administrativos = a.total;
            vistoA = true;
        }
    }
    auto *panel = new PanelBorde(QColor::fromRgba(0xFFB45309), parent);
    panel->setObjectName(QStringLiteral("EgresosGastosResultado"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(16, 10, 12, 10);
    col->setSpacing(4);
    col->addWidget(etiquetaEgresos(QStringLiteral("Resultado"), [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleSmall.withWeight(800).withColor(KorvanTheme::of(w).scheme.onSurface);
    }, panel));
    // Called only while this method runs, so plain pointers to the panel and its layout are
    // enough. The style functions inside stay with the labels and therefore hold copies of monto
    // and destacado.
    const auto fila = [panel, col](const QString &label, Decimal monto, bool destacado) {
        auto *row = new QHBoxLayout;
        row->addWidget(etiquetaEgresos(label, [destacado](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return destacado ? estiloCuerpo(w, 800, t.scheme.onSurface) : estiloCuerpo(w, 500, t.scheme.onSurfaceVariant);
        }, panel), 1);
        QLabel *v = etiquetaEgresos(dineroEgresos(monto), [monto, destacado](const QWidget *w) {
            return estiloCuerpo(w, destacado ? 800 : 600, colorMonto(w, monto));
        }, panel);
        v->setObjectName(QStringLiteral("EgresosResultado_") + label);
        row->addWidget(v);
        col->addLayout(row);
    };
    fila(QStringLiteral("Operativos"), operativos, false);
    // This row appears only above the threshold, but the total adds the amount either way: 100, 0
    // and 40 give rows of 100 and 40 and a total of 140.
    if (eventuales > kUmbral)
        fila(QStringLiteral("Eventuales"), eventuales, false);
    fila(QStringLiteral("Administrativos"), administrativos, false);
    col->addWidget(divisorEgresos(panel));
    fila(QStringLiteral("Total"), operativos + eventuales + administrativos, true);
    return panel;
}

// ---- Fiscal section ----

EgresosFiscalSection::EgresosFiscalSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EgresosFiscalSection"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *cuerpo = new QWidget(this);
    // Here m_cuerpo is the layout, whereas in GastosTripleNivelSection it is the widget. Title,
    // divider and empty text are added once; the breakdown is appended after them when the first
    // figures arrive.
    m_cuerpo = new QVBoxLayout(cuerpo);
    m_cuerpo->setContentsMargins(0, 0, 0, 0);
    m_cuerpo->setSpacing(8);
    m_titulo = etiquetaEgresos(QString(), estiloEncabezado, cuerpo);
    m_titulo->setObjectName(QStringLiteral("EgresosFiscalTitulo"));
    m_cuerpo->addWidget(m_titulo);
    m_divisor = divisorEgresos(cuerpo);
    m_cuerpo->addWidget(m_divisor);
    m_vacio = etiquetaEgresos(QString(), [](const QWidget *w) {
        return estiloCuerpo(w, 500, KorvanTheme::of(w).scheme.onSurfaceVariant);
    }, cuerpo, true);
    m_vacio->setObjectName(QStringLiteral("EgresosFiscalVacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_cuerpo->addWidget(m_vacio);
    col->addWidget(egresosListChrome(this, cuerpo));
}

void EgresosFiscalSection::mostrar(const QString &titulo, const QString &textoVacio, const EgresosFiscalVista &vista,
                                   const GastosRawCache &raw, bool mostrarIgv, bool mostrarRenta,
                                   Decimal cargasLaborales)
{
    m_titulo->setText(titulo);
    m_vacio->setText(textoVacio);
    // Title and divider show only with data, the empty text only without it.
    m_titulo->setVisible(!vista.vacio);
    m_divisor->setVisible(!vista.vacio);
    m_vacio->setVisible(vista.vacio);
    // The breakdown is hidden, not deleted, so the same widget and its state return with the next
    // figures. It does not exist yet if no data has been shown.
    if (vista.vacio) {
        if (m_desglose)
            m_desglose->hide();
        return;
    }
    // Groups and breakdowns come from vista, the two tax amounts from raw and the labour amount
    // from the caller, so the arguments have to belong to the same set of figures.
    ResultadosImpuestosDesgloseDatos datos;
    datos.gruposIgv = vista.gruposIgv;
    datos.montoIgv = raw.igvPorPagar;
    datos.gruposLabor = vista.gruposLabor;
    datos.montoLabor = cargasLaborales;
    datos.montoRenta = raw.impuestoRenta;
    datos.igvDesglose = vista.igv;
    datos.rentaDesglose = vista.renta;
    datos.laborDesglose = vista.laborDesglose;
    datos.gruposRenta = vista.gruposRenta;
    datos.mostrarIgv = mostrarIgv;
    datos.mostrarRenta = mostrarRenta;
    // New figures keep the cards the user opened.
    if (auto *d = qobject_cast<ResultadosImpuestosDesglose *>(m_desglose)) {
        d->setDatos(std::move(datos));
    } else {
        // Reached on the first figures, when m_desglose is unset and the cast gives null. The body
        // widget is local to the constructor, so it is found again as the parent of the title.
        m_desglose = new ResultadosImpuestosDesglose(std::move(datos), m_titulo->parentWidget());
        m_desglose->setObjectName(QStringLiteral("EgresosImpuestosDesglose"));
        m_cuerpo->addWidget(m_desglose);
    }
    // Needed on both paths: a kept breakdown may have been hidden by an empty view, and a new
    // child added to a visible parent starts out hidden.
    m_desglose->show();
}
