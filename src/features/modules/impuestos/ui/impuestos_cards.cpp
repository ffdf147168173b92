/*
 * Builds and paints the summary cards for an IgvResumen: a hero card with the net amount, and two
 * tappable cards for invoiced and pending services. The constructors lay out the widgets once and
 * keep pointers to the parts that change; setResumen and setDatos then push in new figures. Many
 * styles are functions that read shared state when they run, such as m_acento or the "igvNinguno"
 * property, so that state has to be written before reestilar or lookChanged is called. The bar and
 * the sparkline are drawn by hand from one stored value, and a tap on either lower card leaves as
 * abrirProyeccion.
 */
#include "features/modules/impuestos/ui/impuestos_cards.h"

#include "features/modules/impuestos/ui/impuestos_ui_parts.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace igv_ui;

namespace {

// A thin rule in a colour that may change with the status.
class IgvRegla : public QWidget
{
public:
    // One side is fixed at a single pixel and the other is left to the layout or the caller. The
    // colour has no value until setColor runs.
    IgvRegla(bool vertical, QWidget *parent) : QWidget(parent)
    {
        if (vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }
    // update() queues the repaint instead of painting at once, so several changes in a row cost
    // one paint.
    void setColor(QColor c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

} // namespace

// ---- bar and sparkline ----

IgvCoberturaBar::IgvCoberturaBar(QWidget *parent) : QWidget(parent)
{
    // A height of 10 gives the corners a radius of 5 in paintEvent, which makes the ends full half
    // circles.
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// qFuzzyCompare is relative and breaks down near zero, so 1.0 is added to both sides: going from 0
// to 0.25 compares 1.0 with 1.25. The share is stored as given, so fraccion() may return 1.3 even
// though the bar is painted as full.
void IgvCoberturaBar::setFraccion(double fraccion)
{
    // Painted again only when the share moves.
    if (qFuzzyCompare(1.0 + fraccion, 1.0 + m_fraccion))
        return;
    m_fraccion = fraccion;
    update();
}

void IgvCoberturaBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    const double radio = r.height() / 2;
    // The track is translucent, so the surface behind it shows through and the opaque green stands
    // out on top.
    QColor pista = color(kAmbar);
    pista.setAlphaF(0.45f);
    p.setBrush(pista);
    p.drawRoundedRect(r, radio, radio);
    // On a bar 200 wide, a share of 0.25 gives 50, 1.3 gives 200 and a negative one gives 0. At 0
    // the method returns with just the track drawn.
    const double ancho = qBound(0.0, qBound(0.0, m_fraccion, 1.0) * r.width(), r.width());
    if (ancho <= 0)
        return;
    p.setBrush(color(kVerdeCubierto));
    // Qt limits a corner radius to half the side, so a fill narrower than 10 pixels becomes a thin
    // oval instead of spilling past its width.
    p.drawRoundedRect(QRectF(r.left(), r.top(), ancho, r.height()), radio, radio);
}

IgvSparkline::IgvSparkline(QWidget *parent) : QWidget(parent)
{
    setFixedSize(64, 28);
}

void IgvSparkline::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// The points are fractions of the size, so the shape scales with it. At 60 by 24 the line starts
// at (0, 19.2) and ends at (60, 2.4); as y grows downwards, that is a rise to the top right.
QList<QPointF> IgvSparkline::puntos(const QSizeF &s)
{
    const double w = s.width();
    const double h = s.height();
    return {{0, 0.8 * h}, {0.2 * w, 0.6 * h}, {0.4 * w, 0.9 * h}, {0.6 * w, 0.4 * h}, {0.8 * w, 0.5 * h}, {w, 0.1 * h}};
}

void IgvSparkline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 2.2 stroke, 1.1 pixels, falls outside the path; the inset of 2 below leaves room
    // for it. The 64 by 28 widget thus draws in 60 by 24.
    QPen pen(m_color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by the stroke so the round ends are not cut.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath linea;
    const QList<QPointF> pts = puntos(area.size());
    // The first point is set with moveTo and the loop starts at 1; otherwise the path would begin
    // with a stroke from the widget's corner.
    linea.moveTo(area.topLeft() + pts.first());
    for (int i = 1; i < pts.size(); ++i)
        linea.lineTo(area.topLeft() + pts.at(i));
    p.drawPath(linea);
}

// ---- hero card ----

ExecutiveHeroCard::ExecutiveHeroCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IgvHeroCard"));
    // The badge, the pill and the frame read m_acento from their style functions, so it gets a
    // valid colour before they are built and before setResumen is first called.
    m_acento = color(kVerdeFavor);
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(12);
    auto *izq = new QVBoxLayout;
    izq->setSpacing(8);
    // The function captures `this` and reads the accent when it runs, so a new status colour shows
    // after reestilar without replacing the function. The label has no parent here because the
    // pill below receives it.
    m_badge = etiqueta(nullptr, QStringLiteral("IgvHeroBadge"),
                       [this](const QWidget *w) { return estilo(w, 10.5, 800, m_acento); });
    m_badge->setAlignment(Qt::AlignCenter);
    // A transparent pill outlined in the status colour.
    m_pildora = new KorvanSurface(m_badge, QMargins(10, 3, 10, 3), [this](const QWidget *) {
        // The look is built from the current accent on each call, so the outline changes through
        // lookChanged alone.
        KorvanSurfaceLook look;
        look.fill = Qt::transparent;
        look.border = m_acento;
        look.borderWidth = 1.5;
        look.radius = 11;
        return look;
    }, contenido);
    izq->addWidget(m_pildora, 0, Qt::AlignLeft);
    m_neto = etiqueta(contenido, QStringLiteral("IgvHeroNeto"), [](const QWidget *w) { return estilo(w, 28, 800); });
    izq->addWidget(m_neto);
    // The stretch gives the left column the spare width and pushes the trend mark to the right
    // edge.
    arriba->addLayout(izq, 1);

    // The trend mark: a thin rule, then the line over its caption.
    m_reglaVertical = new IgvRegla(true, contenido);
    // The constructor fixed just the width of a vertical rule; its length is set here.
    m_reglaVertical->setFixedHeight(44);
    arriba->addWidget(m_reglaVertical, 0, Qt::AlignVCenter);
    auto *tendencia = new QVBoxLayout;
    tendencia->setSpacing(4);
    m_sparkline = new IgvSparkline(contenido);
    tendencia->addWidget(m_sparkline, 0, Qt::AlignRight);
    tendencia->addWidget(etiqueta(contenido, QStringLiteral("IgvHeroTendencia"),
                                  [](const QWidget *w) { return estilo(w, 10, 600, apagado(w)); },
                                  QStringLiteral("Tendencia 6m")),
                         0, Qt::AlignRight);
    arriba->addLayout(tendencia);
    col->addLayout(arriba);

    // Both rules are held as plain QWidget pointers because IgvRegla is local to this file;
    // setResumen casts them back.
    m_regla = new IgvRegla(false, contenido);
    col->addWidget(m_regla);

    auto *fila = new QHBoxLayout;
    fila->addWidget(etiqueta(contenido, QStringLiteral("IgvHeroCubierto"),
                             [](const QWidget *w) { return estilo(w, 11, 700, color(kVerdeCubierto)); },
                             QStringLiteral("Cubierto")));
    // This stretch and the one after the percentage share the free space equally, which keeps the
    // figure between the two captions.
    fila->addStretch(1);
    m_porcentaje = etiqueta(contenido, QStringLiteral("IgvHeroCobertura"), [](const QWidget *w) { return estilo(w, 12, 800); });
    fila->addWidget(m_porcentaje);
    fila->addStretch(1);
    fila->addWidget(etiqueta(contenido, QStringLiteral("IgvHeroPorPagar"),
                             [](const QWidget *w) { return estilo(w, 11, 700, color(kAmbar)); },
                             QStringLiteral("Por pagar")));
    col->addLayout(fila);
    m_barra = new IgvCoberturaBar(contenido);
    m_barra->setObjectName(QStringLiteral("IgvHeroBarra"));
    col->addWidget(m_barra);

    // The frame takes the finished content and reads the accent through its own function, so it
    // too needs lookChanged when the status changes.
    m_marco = new KorvanSurface(contenido, QMargins(22, 20, 22, 20),
                                [this](const QWidget *w) { return tarjetaVidrio(w, m_acento, true); }, this);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(m_marco);
}

QLabel *ExecutiveHeroCard::badge() const { return m_badge; }
QLabel *ExecutiveHeroCard::neto() const { return m_neto; }
QLabel *ExecutiveHeroCard::cobertura() const { return m_porcentaje; }

// The accent is updated first: the restyling calls below read it, and called earlier they would
// pick up the colour of the previous status.
void ExecutiveHeroCard::setResumen(const IgvResumen &r)
{
    const bool porPagar = r.porPagar();
    m_acento = color(porPagar ? kAmbar : kVerdeFavor);
    m_badge->setText(porPagar ? QStringLiteral("POR PAGAR") : QStringLiteral("A FAVOR"));
    m_badge->reestilar();
    m_pildora->lookChanged();
    // The badge already says which way the balance goes, so the amount is shown without a sign.
    m_neto->setText(monto(r.igvPorPagarFinal().abs()));
    // The percentage text and the bar come from the same IgvParte, so they cannot disagree about
    // the share.
    const IgvParte c = igvCobertura(r);
    m_porcentaje->setText(QString::number(c.porcentaje) + QLatin1Char('%'));
    m_barra->setFraccion(c.fraccion);
    m_sparkline->setColor(m_acento);
    // A copy is faded for the rules, which leaves m_acento opaque for the badge and the frame.
    QColor regla = m_acento;
    regla.setAlphaF(0.35f);
    // The cast holds because the constructor stores nothing but IgvRegla objects in these two
    // members. IgvRegla has no Q_OBJECT, so qobject_cast is not available for it.
    static_cast<IgvRegla *>(m_regla)->setColor(regla);
    static_cast<IgvRegla *>(m_reglaVertical)->setColor(regla);
    m_marco->lookChanged();
}

// ---- fiscal-health cards ----

FiscalHealthCards::FiscalHealthCards(QWidget *parent) : QWidget(parent)
{
    // The contents `f` and `c` are built first and wrapped in their tappable cards near the end,
    // once their layouts are complete.
    setObjectName(QStringLiteral("IgvFiscalHealth"));
    // Invoiced against still to invoice.
    auto *f = new QWidget;
    auto *fcol = new QVBoxLayout(f);
    fcol->setContentsMargins(0, 0, 0, 0);
    fcol->setSpacing(10);
    auto *ffila = new QHBoxLayout;
    ffila->setSpacing(6);
    auto *izq = new QVBoxLayout;
    izq->setSpacing(2);
    izq->addWidget(etiqueta(f, QStringLiteral("IgvFacturadoTitulo"),
                            [](const QWidget *w) { return estilo(w, 11, 700, color(kVerdeCubierto)); },
                            QStringLiteral("Facturado")));
    m_ventas = etiqueta(f, QStringLiteral("IgvFacturadoMonto"), [](const QWidget *w) { return estilo(w, 13, 800); });
    izq->addWidget(m_ventas);
    ffila->addLayout(izq);
    ffila->addStretch(1);
    m_porcentaje = etiqueta(f, QStringLiteral("IgvFacturadoPorcentaje"), [](const QWidget *w) { return estilo(w, 12, 800); });
    ffila->addWidget(m_porcentaje, 0, Qt::AlignVCenter);
    ffila->addStretch(1);
    auto *der = new QVBoxLayout;
    der->setSpacing(2);
    der->addWidget(etiqueta(f, QStringLiteral("IgvPorFacturarTitulo"),
                            [](const QWidget *w) { return estilo(w, 11, 700, color(kAmbar)); },
                            QStringLiteral("Por facturar")),
                   0, Qt::AlignRight);
    m_porFacturar = etiqueta(f, QStringLiteral("IgvPorFacturarMonto"), [](const QWidget *w) { return estilo(w, 13, 800); });
    m_porFacturar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    der->addWidget(m_porFacturar, 0, Qt::AlignRight);
    ffila->addLayout(der);
    fcol->addLayout(ffila);
    // The stretch keeps the bar at the bottom when the neighbouring card is taller.
    fcol->addStretch(1);
    m_barra = new IgvCoberturaBar(f);
    m_barra->setObjectName(QStringLiteral("IgvFacturadoBarra"));
    fcol->addWidget(m_barra);

    // The services counted.
    auto *c = new QWidget;
    auto *ccol = new QVBoxLayout(c);
    ccol->setContentsMargins(0, 0, 0, 0);
    ccol->setSpacing(8);
    auto *cab = new QHBoxLayout;
    cab->setSpacing(8);
    auto *icono = new ThemedIconView(QStringLiteral("format_quote"), 18, [](const QWidget *) { return color(kAmbar); }, c);
    icono->setFixedSize(28, 28);
    icono->setObjectName(QStringLiteral("IgvConteoIcono"));
    // The rule selects by id, so it must match the object name set above. A plain widget does not
    // draw a style sheet background by itself, hence WA_StyledBackground below.
    icono->setStyleSheet(QStringLiteral("#IgvConteoIcono { background: rgba(217,119,6,0.14); border-radius: 8px; }"));
    icono->setAttribute(Qt::WA_StyledBackground);
    cab->addWidget(icono);
    cab->addWidget(etiqueta(c, QStringLiteral("IgvConteoTitulo"), [](const QWidget *w) { return estilo(w, 12, 700); },
                            QStringLiteral("Por facturar")),
                   1);
    cab->addWidget(new ThemedIconView(QStringLiteral("chevron_right"), 20, [](const QWidget *w) { return apagado(w); }, c));
    ccol->addLayout(cab);
    ccol->addStretch(1);
    auto *num = new QHBoxLayout;
    // No spacing is needed, since the total's text brings its own gap as " / ". Both labels are
    // aligned at the bottom because their font sizes differ widely.
    num->setSpacing(0);
    // An unset property converts to false, so the large style applies until setDatos marks the
    // count as "Ninguno".
    m_conteo = etiqueta(c, QStringLiteral("IgvConteo"), [](const QWidget *w) {
        return w->property("igvNinguno").toBool() ? estilo(w, 14, 600, apagado(w)) : estilo(w, 26, 900);
    });
    m_total = etiqueta(c, QStringLiteral("IgvConteoTotal"), [](const QWidget *w) { return estilo(w, 14, 600, apagado(w)); });
    num->addWidget(m_conteo, 0, Qt::AlignBottom);
    num->addWidget(m_total, 0, Qt::AlignBottom);
    num->addStretch(1);
    ccol->addLayout(num);
    m_nota = etiqueta(c, QStringLiteral("IgvConteoNota"), [](const QWidget *w) { return estilo(w, 11, 600, apagado(w)); });
    // The note may hold the text of an error of unknown length, so it wraps instead of widening
    // the card.
    m_nota->setWordWrap(true);
    ccol->addWidget(m_nota);

    m_facturado = new TarjetaTocable(f, QMargins(16, 16, 16, 16), [](const QWidget *w) { return tarjetaSimple(w); }, this);
    m_facturado->setObjectName(QStringLiteral("IgvFacturadoCard"));
    m_conteoCard = new TarjetaTocable(c, QMargins(16, 16, 16, 16), [](const QWidget *w) { return tarjetaSimple(w); }, this);
    m_conteoCard->setObjectName(QStringLiteral("IgvConteoCard"));
    connect(m_facturado, &TarjetaTocable::tocada, this, &FiscalHealthCards::abrirProyeccion);
    connect(m_conteoCard, &TarjetaTocable::tocada, this, &FiscalHealthCards::abrirProyeccion);
    // The direction is just a starting value; resizeEvent switches it. Equal stretches give both
    // cards the same share.
    m_fila = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_fila->setContentsMargins(0, 0, 0, 0);
    m_fila->setSpacing(12);
    m_fila->addWidget(m_facturado, 1);
    m_fila->addWidget(m_conteoCard, 1);
}

void FiscalHealthCards::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Side by side; one above the other where two would cut their amounts.
    const QBoxLayout::Direction d = width() < kApiladasBajo ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Setting the direction invalidates the layout, so it is done only on a real change: 480
    // pixels stay side by side, 479 stack.
    if (m_fila->direction() != d)
        m_fila->setDirection(d);
}

// The width asked for is that of one card. With the row's own minimum, two cards of 260 and the
// gap of 12 would demand 532, and the widget could not shrink below 480 to stack them. The height
// still follows the current direction.
QSize FiscalHealthCards::minimumSizeHint() const
{
    return {m_facturado->minimumSizeHint().width(), QWidget::minimumSizeHint().height()};
}

QLabel *FiscalHealthCards::participacion() const { return m_porcentaje; }
QLabel *FiscalHealthCards::porFacturarMonto() const { return m_porFacturar; }
QLabel *FiscalHealthCards::conteo() const { return m_conteo; }
QLabel *FiscalHealthCards::conteoTotal() const { return m_total; }
QLabel *FiscalHealthCards::conteoNota() const { return m_nota; }

// The invoiced amount, its share and the bar come from the summary and are shown even when the
// pending list failed. For the rest an error comes first, then a loaded list, then none.
void FiscalHealthCards::setDatos(const IgvResumen &r, const IgvPendientesEstado &pendientes)
{
    m_ventas->setText(monto(r.totalVentas));
    const IgvParte s = igvParticipacionFacturado(r);
    m_porcentaje->setText(QString::number(s.porcentaje) + QLatin1Char('%'));
    m_barra->setFraccion(s.fraccion);
    // A list that failed is not zero services.
    m_porFacturar->setText(pendientes.error ? QStringLiteral("—") : monto(r.totalPorFacturar));
    QString nota;
    if (pendientes.error) {
        m_conteo->setText(QStringLiteral("—"));
        m_total->clear();
        // The reason goes to the note, while the count and the amount show a dash.
        nota = *pendientes.error;
    } else if (pendientes.cargados > 0) {
        m_conteo->setText(QString::number(r.countPorFacturar));
        m_total->setText(QStringLiteral(" / ") + QString::number(pendientes.cargados));
        // The note tells the reader that the total is a limit: with 200 rows loaded and the list
        // full, it says "primeros 200".
        if (pendientes.enLimite)
            nota = QStringLiteral("primeros ") + QString::number(pendientes.cargados);
    } else {
        m_conteo->setText(QStringLiteral("Ninguno"));
        m_total->clear();
    }
    // "Ninguno" is muted; a count is large and heavy.
    m_conteo->setProperty("igvNinguno", pendientes.cargados == 0 && !pendientes.error);
    // The style function reads the property, so restyling has to follow setProperty. After an
    // error the property is false and the dash keeps the large style.
    m_conteo->reestilar();
    m_nota->setText(nota);
    // Visibility is worked out again on each call, so an old note or total disappears with new
    // data; a hidden label takes no room in the layout.
    m_nota->setVisible(!nota.isEmpty());
    m_total->setVisible(!m_total->text().isEmpty());
}
