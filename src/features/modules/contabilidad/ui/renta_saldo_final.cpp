/*
 * Shows the closing tax balance as a card that opens in two steps: headline amount, then the
 * formula behind it, then a month-by-month table. SaldoFinalCard keeps its own data and a level
 * from 0 to 2; a tap changes the level, construirNivel discards the old body and builds the new
 * one from that data, and animarAltura eases from the height taken beforehand. The month panel
 * turns the raw month objects into rows once, in its constructor, and afterwards only adapts its
 * sideways scrolling to the width. Colour comes mostly from the balance's state, while amber marks
 * the accumulated tax and green the accumulated payments throughout.
 */
#include "features/modules/contabilidad/ui/renta_saldo_final.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace renta_ui;

namespace {

// A row needs 42 + 5 × 94 for its cells, five gaps of 4 and two side margins of 10, which is 552
// in all. The table itself is fixed at renta::kAnchoTablaSaldo, a separate constant, so a change
// to these widths has to be checked against it.
constexpr int kAnchoMes = 42;
constexpr int kAnchoMonto = 94;
constexpr int kEspacio = 4;
constexpr int kMargenTabla = 10;

// Pending and in-favour balances have fixed colours that ignore the theme. A settled one leaves
// the switch and takes the theme's primary, which is why a widget is needed to look the theme up.
QColor acentoDe(renta::SaldoEstado estado, const QWidget *w)
{
    switch (estado) {
    case renta::SaldoEstado::pendiente:
        return color(renta::kAmbarRenta);
    case renta::SaldoEstado::aFavor:
        return color(renta::kVerdeRenta);
    case renta::SaldoEstado::alDia:
        break;
    }
    return KorvanTheme::of(w).scheme.primary;
}

// The viewport does not fill its background, so what the card paints shows through. Callers must
// also turn the fill off on the content widget, after setWidget.
QScrollArea *areaTransparente(QWidget *parent)
{
    auto *a = new QScrollArea(parent);
    a->setFrameShape(QFrame::NoFrame);
    a->setWidgetResizable(true);
    a->viewport()->setAutoFillBackground(false);
    a->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return a;
}

// A cell of the month table, its background tinted where the column is.
QLabel *celda(QWidget *parent, const QString &t, int ancho, std::function<KorvanTextStyle(const QWidget *)> estiloDe, QColor fondo,
              bool derecha)
{
    // The object name given here is the one the style sheet below selects by, so the two must
    // change together.
    QLabel *l = texto(parent, QStringLiteral("SaldoCelda"), std::move(estiloDe), t);
    l->setFixedWidth(ancho);
    l->setAlignment((derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (fondo.alpha() > 0)
        l->setStyleSheet(QStringLiteral("QLabel#SaldoCelda { background: %1; border-radius: 4px; padding: 0 2px; }").arg(korvan_color::cssColor(fondo)));
    else
        l->setStyleSheet(QStringLiteral("QLabel#SaldoCelda { padding: 0 2px; }"));
    return l;
}

// A row of the table: its stripe or the last row's accent, painted under the cells.
class FilaSaldo : public QWidget
{
public:
    // The background is a function, asked again at each paint, so the repaint on a theme change is
    // enough to recolour the row. The regla colour is a plain value and stays as given.
    FilaSaldo(std::function<QColor(const QWidget *)> fondo, std::optional<QColor> regla, QWidget *parent)
        : QWidget(parent)
        , m_fondo(std::move(fondo))
        , m_regla(regla)
    {
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(kMargenTabla, 5, kMargenTabla, 5);
        l->setSpacing(kEspacio);
        followKorvanTheme(this, [this] { update(); });
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving the row another kind
    // of layout would break it.
    QHBoxLayout *fila() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fondo(this));
        // Drawn after the fill so that it lies on top, as a strip 2.5 wide at the left edge,
        // inside the margin of 10 that the cells leave free.
        if (m_regla)
            p.fillRect(QRectF(0, 0, 2.5, height()), *m_regla);
    }

private:
    std::function<QColor(const QWidget *)> m_fondo;
    std::optional<QColor> m_regla;
};

// The accent band: a bar, the label, the balance.
QWidget *bandaResultado(QWidget *parent, const QString &label, const QString &montoTexto, QColor acento, bool degradado)
{
    // The captures are by value because the box keeps this function and calls it after
    // bandaResultado has returned. Here degradado only chooses the opacity, 0.10 or 0.08, of a
    // single colour.
    auto *banda = new RentaCaja([acento, degradado](const QWidget *) {
        return korvan_color::withAlpha(acento, degradado ? 0.10 : 0.08);
    }, {}, 10, parent);
    banda->setObjectName(QStringLiteral("SaldoBanda"));
    auto *l = new QHBoxLayout(banda);
    l->setContentsMargins(10, 8, 12, 8);
    l->setSpacing(8);
    auto *barra = new RentaCaja([acento](const QWidget *) { return acento; }, {}, 1.5, banda);
    barra->setFixedSize(3, 18);
    l->addWidget(barra);
    l->addWidget(texto(banda, QStringLiteral("SaldoBandaLabel"), [acento](const QWidget *w) { return estilo(w, 12.5, 700, acento); }, label), 1);
    QLabel *m = texto(banda, QStringLiteral("SaldoBandaMonto"), [acento](const QWidget *w) { return cifras(w, 15, 900, acento); }, montoTexto);
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(m);
    return banda;
}

} // namespace

// The prefix goes in front of the label, not the amount: a minus sign passed as prefijo reads as
// part of the formula while montoTexto is shown exactly as received. The stretch after the box
// label pushes the amount to the right edge.
SaldoFormulaLine::SaldoFormulaLine(const QString &label, const QString &casilla, const QString &montoTexto, QColor c, const QString &prefijo,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SaldoFormulaLine"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(8);
    auto *barra = new RentaCaja([c](const QWidget *) { return c; }, {}, 1, this);
    barra->setFixedSize(3, 16);
    l->addWidget(barra);
    l->addWidget(texto(this, QStringLiteral("SaldoFormulaLabel"), [](const QWidget *w) { return estilo(w, 11, 600, apagado(w)); },
                       prefijo + label));
    l->addWidget(new RentaCasillaLabel({casilla}, renta::RentaCasillaNivel::fila, this));
    l->addStretch(1);
    QLabel *m = texto(this, QStringLiteral("SaldoFormulaMonto"), [c](const QWidget *w) { return cifras(w, 13.5, 800, c); }, montoTexto);
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(m);
}

// Two scroll areas are nested. The outer one moves header and rows sideways together, so columns
// stay aligned; the inner one holds only the rows, so the header stays in place while they scroll
// down. The accent band is added outside both and does not move with either.
SaldoResultadoCalculoPanel::SaldoResultadoCalculoPanel(Decimal saldo, const renta::SaldoTitular &titular, const QList<QJsonObject> &meses,
                                                       QColor acento, QWidget *parent)
    : QWidget(parent)
    , m_filas(renta::filasSaldoMes(meses))
{
    setObjectName(QStringLiteral("SaldoResultadoCalculoPanel"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_tabla = areaTransparente(this);
    m_tabla->setObjectName(QStringLiteral("SaldoTabla"));
    m_tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the starting state: resizeEvent turns the bar on once the real width is known.
    m_tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget, near the end of the constructor, hands it to the
    // scroll area.
    auto *tabla = new QWidget;
    tabla->setFixedWidth(static_cast<int>(renta::kAnchoTablaSaldo));
    auto *tc = new QVBoxLayout(tabla);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(0);
    const QColor ambar = color(renta::kAmbarRenta);
    const QColor verde = color(renta::kVerdeRenta);
    // Builds a header style from a colour. An invalid colour, which is what {} gives, selects the
    // theme's muted colour, looked up when the style is computed rather than here.
    const auto cabeza = [](QColor c) {
        return [c](const QWidget *w) { return estilo(w, 10, 700, c.isValid() ? c : apagado(w)); };
    };
    // Headers wrap rather than cut within their fixed columns.
    const auto envolver = [](QLabel *l) {
        l->setWordWrap(true);
        return l;
    };
    auto *encabezado = new FilaSaldo([](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.onSurface, 0.03); },
                                     std::nullopt, tabla);
    encabezado->fila()->addWidget(celda(encabezado, QStringLiteral("Mes"), kAnchoMes, cabeza({}), {}, false));
    encabezado->fila()->addWidget(celda(encabezado, QStringLiteral("Imp. mes"), kAnchoMonto, cabeza({}), {}, true));
    encabezado->fila()->addWidget(envolver(celda(encabezado, QStringLiteral("Imp. acum. · 113"), kAnchoMonto, cabeza(ambar), korvan_color::withAlpha(ambar, 0.13), true)));
    encabezado->fila()->addWidget(celda(encabezado, QStringLiteral("Pago mes"), kAnchoMonto, cabeza({}), {}, true));
    encabezado->fila()->addWidget(envolver(celda(encabezado, QStringLiteral("Pagos acum. · 312"), kAnchoMonto, cabeza(verde), korvan_color::withAlpha(verde, 0.13), true)));
    encabezado->fila()->addWidget(celda(encabezado, QStringLiteral("Saldo"), kAnchoMonto, cabeza({}), korvan_color::withAlpha(acento, 0.14), true));
    tc->addWidget(encabezado);
    tc->addWidget(divisor(tabla, [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.25); }));
    if (m_filas.isEmpty()) {
        QLabel *vacio = texto(tabla, QStringLiteral("SaldoSinMovimientos"), [](const QWidget *w) { return estilo(w, 12, 500, apagado(w)); },
                              QStringLiteral("Sin movimientos en el período."));
        vacio->setContentsMargins(kMargenTabla, 10, kMargenTabla, 10);
        tc->addWidget(vacio);
    } else {
        auto *filas = new QWidget;
        auto *fc = new QVBoxLayout(filas);
        fc->setContentsMargins(0, 0, 0, 0);
        fc->setSpacing(0);
        // Joins a colour function and a weight into the style function celda expects, so a colour
        // that depends on the theme is looked up each time the style is computed.
        const auto cifra = [](std::function<QColor(const QWidget *)> c, int peso) {
            return [c, peso](const QWidget *w) { return cifras(w, 12, peso, c(w)); };
        };
        for (qsizetype i = 0; i < m_filas.size(); ++i) {
            const renta::SaldoMesFila &f = m_filas.at(i);
            // The last row's accent wins over its stripe. With three rows, index 0 is transparent,
            // index 1 is striped and index 2 takes the accent fill and the bar at its left.
            const bool ultima = i == m_filas.size() - 1;
            const bool impar = i % 2 == 1;
            auto *fila = new FilaSaldo([ultima, impar, acento](const QWidget *w) {
                if (ultima)
                    return korvan_color::withAlpha(acento, 0.06);
                return impar ? korvan_color::withAlpha(KorvanTheme::of(w).scheme.onSurface, 0.025) : QColor(Qt::transparent);
            }, ultima ? std::optional<QColor>(korvan_color::withAlpha(acento, 0.7)) : std::nullopt, filas);
            fila->setObjectName(QStringLiteral("SaldoFila"));
            QHBoxLayout *l = fila->fila();
            l->addWidget(celda(fila, f.mes, kAnchoMes, [ultima, acento](const QWidget *w) {
                return ultima ? estilo(w, 12, 800, acento) : estilo(w, 12, 500);
            }, {}, false));
            // Single-month figures are paler and lighter in weight than the running totals beside
            // them: 0.55 opacity and weight 500 against full colour and 800.
            l->addWidget(celda(fila, monto(f.impMes), kAnchoMonto, cifra([ambar](const QWidget *) { return korvan_color::withAlpha(ambar, 0.55); }, 500), {}, true));
            l->addWidget(celda(fila, monto(f.impAcum), kAnchoMonto, cifra([ambar](const QWidget *) { return ambar; }, 800),
                               korvan_color::withAlpha(ambar, 0.07), true));
            l->addWidget(celda(fila, monto(f.pagoMes), kAnchoMonto, cifra([verde](const QWidget *) { return korvan_color::withAlpha(verde, 0.55); }, 500), {}, true));
            l->addWidget(celda(fila, monto(f.pagoAcum), kAnchoMonto, cifra([verde](const QWidget *) { return verde; }, 800),
                               korvan_color::withAlpha(verde, 0.07), true));
            // Copied because the style function outlives this pass of the loop. Both comparisons
            // are strict, so a balance of exactly fromUnits(50), or its negative, stays muted;
            // above the band it is amber and below it green. This is judged per month, apart from
            // the card's accent.
            const Decimal s = f.saldo;
            l->addWidget(celda(fila, monto(s), kAnchoMonto, cifra([s, ambar, verde](const QWidget *w) {
                return s > Decimal::fromUnits(50) ? ambar : s < -Decimal::fromUnits(50) ? verde : apagado(w);
            }, 800), korvan_color::withAlpha(acento, 0.08), true));
            fc->addWidget(fila);
        }
        m_filasArea = areaTransparente(tabla);
        m_filasArea->setObjectName(QStringLiteral("SaldoFilasArea"));
        m_filasArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_filasArea->setWidget(filas);
        // Must come after setWidget, which switches the content's background fill on; set earlier,
        // it would be undone.
        filas->setAutoFillBackground(false);
        // Up to 7 records the rows take their height; from 8 they scroll within 300.
        const bool desplazan = renta::filasSaldoDesplazan(static_cast<int>(m_filas.size()));
        m_filasArea->setVerticalScrollBarPolicy(desplazan ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // 999 is in effect no limit for the short case: seven rows would have to be over 142 high
        // each to reach it.
        m_topeFilas = desplazan ? 300 : 999;
        // The smaller of content and limit. Eight rows asking for 320 get 300 and scroll; three
        // rows asking for 90 get 90, with no empty space below.
        m_filasArea->setFixedHeight(std::min(filas->sizeHint().height(), m_topeFilas));
        tc->addWidget(m_filasArea);
    }
    m_tabla->setWidget(tabla);
    // Again after setWidget, for the same reason as with the rows.
    tabla->setAutoFillBackground(false);
    // The outer area has no vertical bar, so it must be as tall as its content or the bottom of
    // the table would be out of reach.
    m_tabla->setFixedHeight(tabla->sizeHint().height());
    col->addWidget(m_tabla);
    col->addWidget(bandaResultado(this, titular.banda, monto(saldo), acento, true));
}

// Decides from the new width whether the table must scroll sideways. Changing the fixed height
// here can cause another resize, and the early return ends that round because nothing differs the
// second time. The policy is compared along with the flag, so a flag that already matches does not
// hide a bar still in the wrong state.
void SaldoResultadoCalculoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool desplaza = renta::tablaSaldoDesplaza(width());
    if (desplaza == m_desplaza && m_tabla->horizontalScrollBarPolicy() == (desplaza ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff))
        return;
    m_desplaza = desplaza;
    m_tabla->setHorizontalScrollBarPolicy(desplaza ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar takes its height from inside the area, so the area grows by the same amount. With a
    // table of 240 and a bar of 12 it becomes 252, and the last row stays uncovered.
    const int barra = desplaza ? m_tabla->horizontalScrollBar()->sizeHint().height() : 0;
    m_tabla->setFixedHeight(m_tabla->widget()->sizeHint().height() + barra);
}

// Builds the header alone. The body comes later from the copy kept in m_datos, so the caller's
// Datos need not outlive this call.
SaldoFinalCard::SaldoFinalCard(const Datos &d, QWidget *parent) : QWidget(parent), m_datos(d)
{
    setObjectName(QStringLiteral("SaldoFinalCard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);
    m_cabecera = new QWidget(this);
    m_cabecera->setObjectName(QStringLiteral("SaldoCabecera"));
    auto *cc = new QVBoxLayout(m_cabecera);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(6);
    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(8);
    const renta::SaldoEstado estado = d.titular.estado;
    // Captures the state rather than a colour, so each use asks for the accent again and a settled
    // balance follows the theme's primary.
    const auto acentoF = [estado](const QWidget *w) { return acentoDe(estado, w); };
    auto *chip = new RentaCaja([acentoF](const QWidget *w) { return korvan_color::withAlpha(acentoF(w), 0.14); }, {}, 10, m_cabecera);
    auto *chl = new QHBoxLayout(chip);
    chl->setContentsMargins(8, 3, 10, 3);
    chl->setSpacing(4);
    chl->addWidget(new RentaIcono(d.titular.icono, 14, acentoF, chip));
    m_chip = texto(chip, QStringLiteral("SaldoChip"), [acentoF](const QWidget *w) { return estilo(w, 10.5, 800, acentoF(w)); }, d.titular.chip);
    chl->addWidget(m_chip);
    arriba->addWidget(chip, 0, Qt::AlignLeft);
    arriba->addStretch(1);
    arriba->addWidget(texto(m_cabecera, QStringLiteral("SaldoResultadoPalabra"), [](const QWidget *w) { return estilo(w, 11.5, 600, apagado(w)); },
                            QStringLiteral("Resultado")));
    m_flecha = new RentaIcono(QStringLiteral("expand_more"), 20, [](const QWidget *w) { return apagado(w); }, m_cabecera);
    arriba->addWidget(m_flecha);
    cc->addLayout(arriba);
    m_saldo = texto(m_cabecera, QStringLiteral("SaldoMonto"), [acentoF](const QWidget *w) { return cifras(w, 40, 900, acentoF(w)); },
                    monto(d.saldo));
    cc->addWidget(m_saldo);
    cc->addWidget(texto(m_cabecera, QStringLiteral("SaldoTitulo"), [](const QWidget *w) { return estilo(w, 13, 600, apagado(w)); }, d.titular.titulo));
    col->addWidget(m_cabecera);
    // Only the header closes and opens the card; taps in the body do not, and the detail row there
    // has its own action.
    alPulsar(m_cabecera, [this] { toggleNivel1(); });
    followKorvanTheme(this, [this] { update(); });
}

QColor SaldoFinalCard::acento() const
{
    return acentoDe(m_datos.titular.estado, this);
}

// Goes from 0 to 1, and from 1 or 2 back to 0. Closing the card with the table open therefore
// forgets the table, and the next opening shows the formula only.
void SaldoFinalCard::toggleNivel1()
{
    // Read before the rebuild, since it is the height the animation starts from.
    const int antes = height();
    m_nivel = m_nivel == 0 ? 1 : 0;
    construirNivel();
    animarAltura(this, antes);
}

// Switches between 1 and 2. The whole body is rebuilt, formula included, and the tapped row is
// itself replaced by a new one with its arrow turned.
void SaldoFinalCard::toggleNivel2()
{
    const int antes = height();
    m_nivel = m_nivel < 2 ? 2 : 1;
    construirNivel();
    animarAltura(this, antes);
}

// Brings the body in line with m_nivel, which the caller must set first. Level 0 leaves just the
// header, 1 adds the formula and the detail row, and 2 adds the month panel below them.
void SaldoFinalCard::construirNivel()
{
    m_flecha->setIcono(m_nivel > 0 ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    if (m_cuerpo) {
        // A hidden widget no longer counts in the layout, so the old body stops taking space at
        // once, before the new height is measured.
        m_cuerpo->hide();
        // Deletion waits for the event loop because this can run from a tap on m_filaDetalle, a
        // child of this body; deleting it directly would destroy the row while it is still
        // handling the event.
        m_cuerpo->deleteLater();
        m_cuerpo = nullptr;
        // The row and the panel are children of the old body and go with it, so their pointers are
        // cleared too. At level 1 m_panel stays null.
        m_filaDetalle = nullptr;
        m_panel = nullptr;
    }
    if (m_nivel == 0)
        return;
    const QColor acento = this->acento();
    m_cuerpo = new QWidget(this);
    auto *col = new QVBoxLayout(m_cuerpo);
    col->setContentsMargins(0, 16, 0, 0);
    col->setSpacing(8);
    col->addWidget(new SaldoFormulaLine(QStringLiteral("Impuesto acum."), QStringLiteral("113"), monto(m_datos.impuestoAcumulado),
                                        color(renta::kAmbarRenta), QString(), m_cuerpo));
    col->addWidget(divisor(m_cuerpo, [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.2); }));
    // The minus sign only makes the lines read as a subtraction. Nothing is computed here: the
    // result below is m_datos.saldo as it was supplied.
    col->addWidget(new SaldoFormulaLine(QStringLiteral("Pagos acum."), QStringLiteral("312"), monto(m_datos.pagosAcumulados),
                                        color(renta::kVerdeRenta), QStringLiteral("− "), m_cuerpo));
    col->addWidget(divisor(m_cuerpo, [acento](const QWidget *) { return acento; }));
    col->addWidget(bandaResultado(m_cuerpo, m_datos.titular.resultado, monto(m_datos.saldo), acento, false));
    m_filaDetalle = new QWidget(m_cuerpo);
    m_filaDetalle->setObjectName(QStringLiteral("SaldoFilaDetalle"));
    auto *fd = new QHBoxLayout(m_filaDetalle);
    fd->setContentsMargins(0, 6, 0, 6);
    fd->setSpacing(8);
    fd->addWidget(new RentaIcono(QStringLiteral("calendar_month"), 18, [](const QWidget *w) { return apagado(w); }, m_filaDetalle));
    fd->addWidget(texto(m_filaDetalle, QStringLiteral("SaldoDetalleTexto"), [](const QWidget *w) { return estilo(w, 12.5, 600); },
                        QStringLiteral("Detalle mes a mes")),
                  1);
    fd->addWidget(new RentaIcono(m_nivel == 2 ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                                 [](const QWidget *w) { return apagado(w); }, m_filaDetalle));
    alPulsar(m_filaDetalle, [this] { toggleNivel2(); });
    col->addWidget(m_filaDetalle);
    if (m_nivel == 2) {
        m_panel = new SaldoResultadoCalculoPanel(m_datos.saldo, m_datos.titular, m_datos.meses, acento, m_cuerpo);
        col->addWidget(m_panel);
    }
    layout()->addWidget(m_cuerpo);
    // A child added to a parent already on screen stays hidden until shown, and the layout's own
    // show is queued for later. Showing it now lets the body count in the height that animarAltura
    // reads next.
    m_cuerpo->show();
}

void SaldoFinalCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor a = acento();
    // Half a pixel in on each side, because a pen of width 1 is centred on its path. On a card 200
    // wide the path runs from 0.5 to 199.5 and the stroke covers 0 to 200 without being clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Dark themes get a flat tint of 0.10; light ones fade from 0.12 at the top left to 0.03 at
    // the bottom right. The accent is read at each paint, so the repaint on a theme change updates
    // both fill and border.
    if (KorvanTheme::isDark(this)) {
        p.setBrush(korvan_color::withAlpha(a, 0.10));
    } else {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, korvan_color::withAlpha(a, 0.12));
        g.setColorAt(1, korvan_color::withAlpha(a, 0.03));
        p.setBrush(g);
    }
    p.setPen(QPen(korvan_color::withAlpha(a, 0.35), 1));
    p.drawRoundedRect(r, 18, 18);
}
