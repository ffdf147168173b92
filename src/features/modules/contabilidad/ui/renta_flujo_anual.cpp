/*
 * Draws the tax flow as a column of step cards joined by connectors. setFiguras is the entry
 * point: it clears the old rows, asks renta::filasFlujo which rows to show and in what order, and
 * makes the widget for each. The income step can open into months and then documents in both
 * modes, while net income and payment on account open into a calculation in month mode and are
 * plain cards otherwise. Cards share one header filler and take colours as functions of the
 * widget, which lets them follow the theme without a rebuild.
 */
#include "features/modules/contabilidad/ui/renta_flujo_anual.h"

#include "core/api/json_readers.h"
#include "features/modules/contabilidad/ui/renta_costos_gastos.h"
#include "features/modules/contabilidad/ui/renta_impuesto_mes.h"
#include "features/modules/contabilidad/ui/renta_saldo_final.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace renta_ui;

namespace renta_ui {

// Passed around as a function, not as a colour, so each card resolves it against its own theme.
// The plain cards, the document tiles and the expandable steps all use it and stay alike.
QColor fondoPaso(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return KorvanTheme::isDark(w) ? t.scheme.surfaceContainerLow : t.scheme.surfaceContainerLowest;
}

QColor bordePaso(const QWidget *w)
{
    return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.22);
}

QWidget *divisor(QWidget *parent, RentaCaja::ColorOf c)
{
    auto *d = new RentaCaja(std::move(c), {}, 0, parent);
    d->setFixedHeight(1);
    return d;
}

namespace {

// The step's icon on its tinted circle.
class IconoCirculo : public QWidget
{
public:
    // Keeps the colour functions and calls them while painting, so a theme change needs only a
    // repaint. A negative radio asks for a full circle.
    IconoCirculo(const QString &icono, int size, RentaCaja::ColorOf fondo, RentaCaja::ColorOf c, double radio, QWidget *parent)
        : QWidget(parent)
        , m_icono(icono)
        , m_fondo(std::move(fondo))
        , m_color(std::move(c))
        , m_radio(radio)
    {
        setFixedSize(size, size);
        followKorvanTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fondo(this));
        // A size of 40 with radio -1 gives a radius of 20, a circle; a size of 32 with radio 8
        // gives a rounded square.
        const double r = m_radio < 0 ? width() / 2.0 : m_radio;
        p.drawRoundedRect(QRectF(rect()), r, r);
        // A quarter of the width stays free on each side, so the glyph takes half: 20 px in a 40
        // px circle, 16 px in a 32 px box.
        const double m = width() * 0.25;
        MaterialIcons::paint(&p, QRectF(rect()).adjusted(m, m, -m, -m), m_icono, m_color(this));
    }

private:
    QString m_icono;
    RentaCaja::ColorOf m_fondo;
    RentaCaja::ColorOf m_color;
    double m_radio;
};

} // namespace

QWidget *iconoEnCaja(QWidget *parent, const QString &icono, int size, RentaCaja::ColorOf fondo, RentaCaja::ColorOf c, double radio)
{
    return new IconoCirculo(icono, size, std::move(fondo), std::move(c), radio, parent);
}

// Fills a header row that the caller supplies: icon, then the texts in the stretching middle, then
// the amount. owner becomes the parent of the labels and is, in this file, the widget that holds
// the row. The returned amount label lets a card read its text later; callers without that need
// drop it.
QLabel *llenarCabeceraPaso(QWidget *owner, QHBoxLayout *fila, const PasoCabecera &c)
{
    fila->addWidget(iconoEnCaja(owner, c.icono, 40, c.iconoFondo, c.iconoColor, -1), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel *titulo = texto(owner, QStringLiteral("RentaPasoTitulo"), [](const QWidget *w) { return estilo(w, 14, 700); }, c.titulo);
    titulo->setWordWrap(true);
    col->addWidget(titulo);
    if (!c.casilla.isEmpty()) {
        auto *casilla = new RentaCasillaLabel({c.casilla}, renta::RentaCasillaNivel::paso, owner);
        casilla->setWordWrap(true);
        col->addWidget(casilla);
    }
    // A subtitle made only of blanks counts as none and leaves no empty line; a real one is shown
    // untrimmed.
    if (!c.subtitulo.trimmed().isEmpty()) {
        QLabel *sub = texto(owner, QStringLiteral("RentaPasoSubtitulo"), [](const QWidget *w) { return estilo(w, 11.5, 500, apagado(w)); },
                            c.subtitulo);
        sub->setWordWrap(true);
        col->addWidget(sub);
    }
    fila->addLayout(col, 1);
    // Copied out of c because the label's closure lives on after the header description, often a
    // temporary, is gone. An empty function falls back to onSurface.
    RentaCaja::ColorOf valorColor = c.valorColor;
    QLabel *valor = texto(owner, QStringLiteral("RentaPasoValor"), [valorColor](const QWidget *w) {
        return cifras(w, 16, 900, valorColor ? valorColor(w) : KorvanTheme::of(w).scheme.onSurface);
    }, c.valor);
    valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(valor, 0, Qt::AlignRight | Qt::AlignTop);
    return valor;
}

} // namespace renta_ui

namespace renta_ui {

QWidget *columna(QWidget *parent, const QString &objectName, int espacio, QVBoxLayout **col)
{
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    *col = new QVBoxLayout(w);
    (*col)->setContentsMargins(0, 0, 0, 0);
    (*col)->setSpacing(espacio);
    return w;
}

// Adapts a fixed colour to the places that want a colour function. The widget is ignored, so these
// tones are the same in light and dark themes.
RentaCaja::ColorOf fija(quint32 argb, double alfa)
{
    return [argb, alfa](const QWidget *) { return color(argb, alfa); };
}

} // namespace renta_ui

namespace {

QColor errorDe(const QWidget *w)
{
    return KorvanTheme::of(w).scheme.error;
}

// The light inner box of a calculation panel.
RentaCaja *cajaCalculo(QWidget *parent, QVBoxLayout **col)
{
    auto *caja = new RentaCaja([](const QWidget *w) { return KorvanTheme::of(w).scheme.surfaceContainer; },
                               [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.18); }, 12,
                               parent);
    *col = new QVBoxLayout(caja);
    (*col)->setContentsMargins(12, 10, 12, 10);
    (*col)->setSpacing(8);
    return caja;
}

// The result box: the label at the left, the amount at the right, in the tone.
QWidget *cajaResultado(QWidget *parent, const QString &label, const QString &montoTexto, RentaCaja::ColorOf tono)
{
    // One tone colours the whole box: 0.07 opacity for the fill, 0.22 for the border and full
    // strength for both texts. Each closure holds its own copy of tono, since it outlives this
    // call.
    auto *caja = new RentaCaja([tono](const QWidget *w) { return korvan_color::withAlpha(tono(w), 0.07); },
                               [tono](const QWidget *w) { return korvan_color::withAlpha(tono(w), 0.22); }, 12, parent);
    caja->setObjectName(QStringLiteral("RentaCajaResultado"));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(12, 10, 12, 10);
    QLabel *l = texto(caja, QStringLiteral("RentaResultadoLabel"), [tono](const QWidget *w) { return estilo(w, 13, 700, tono(w)); }, label);
    l->setWordWrap(true);
    fila->addWidget(l, 1);
    QLabel *m = texto(caja, QStringLiteral("RentaResultadoMonto"), [tono](const QWidget *w) { return cifras(w, 15, 900, tono(w)); },
                      montoTexto);
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m, 0);
    return caja;
}

} // namespace

// A step that does not open. The header is always there; the note and the bar are made only when
// Datos carries them, so code that reads them has to allow for their absence.
FlujoPaso::FlujoPaso(const Datos &d, QWidget *parent) : RentaCaja(fondoPaso, bordePaso, 16, parent)
{
    setObjectName(QStringLiteral("FlujoPaso"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(8);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(12);
    m_valor = llenarCabeceraPaso(this, fila, d.cabecera);
    col->addLayout(fila);
    if (d.nota) {
        const std::optional<QColor> nc = d.notaColor;
        m_nota = texto(this, QStringLiteral("RentaPasoNota"), [nc](const QWidget *w) { return estilo(w, 12, 600, nc.value_or(apagado(w))); },
                       *d.nota);
        m_nota->setWordWrap(true);
        col->addWidget(m_nota);
    }
    if (d.progreso) {
        m_progreso = new RentaBarra(6, 3, this);
        m_progreso->setObjectName(QStringLiteral("RentaPasoProgreso"));
        m_progreso->setProgreso(*d.progreso, d.progresoColor.value_or(color(renta::kVerdeRenta)));
        col->addWidget(m_progreso);
    }
}

QString FlujoPaso::valor() const
{
    return m_valor->text();
}

FlechaConector::FlechaConector(const QString &label, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FlechaConector"));
    auto *fila = new QHBoxLayout(this);
    // Puts the line under the middle of the step icons: 14 px of card margin plus half of the 40
    // px icon is 34, less half of the 2 px line is 33. A change to the card margin or the icon
    // size needs a new value here.
    fila->setContentsMargins(33, 0, 0, 0);
    fila->setSpacing(12);
    auto *linea = new RentaCaja([](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.45); }, {}, 1,
                                this);
    linea->setFixedSize(2, 26);
    fila->addWidget(linea);
    m_label = texto(this, QStringLiteral("RentaConectorLabel"), [](const QWidget *w) {
        return estilo(w, 11.5, 500, apagado(w)).withItalic();
    }, label);
    m_label->setWordWrap(true);
    fila->addWidget(m_label, 1);
}

QString FlechaConector::label() const
{
    return m_label->text();
}

// Shows one sales document. The chip, the amount and m_tono all take their colour from the same
// tone function, so they cannot disagree; name and date are left out when empty.
FacturaBaseImponibleTile::FacturaBaseImponibleTile(const QJsonObject &doc, const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaCaja(fondoPaso, bordePaso, 10, parent)
{
    setObjectName(QStringLiteral("FacturaBaseImponibleTile"));
    const Decimal base = renta::num(doc, "base");
    // The limit is minus fromUnits(50), not zero, and the comparison is strict: a negative amount
    // down to and including the limit keeps the green tone, and only one beyond it turns to the
    // error colour.
    const bool negativo = base < -Decimal::fromUnits(50);
    m_tono = color(renta::kVerdeRenta);
    const std::function<QColor(const QWidget *)> tono = [negativo](const QWidget *w) {
        return negativo ? errorDe(w) : color(renta::kVerdeRenta);
    };
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(10, 8, 10, 8);
    fila->setSpacing(10);
    QLabel *chip = texto(this, QStringLiteral("RentaFacturaChip"), [](const QWidget *w) { return estilo(w, 10, 800); },
                         renta::tipoComprobanteCorto(doc));
    // The sheet carries literal colours and has to be written again when the theme changes. Its
    // selector relies on the name RentaFacturaChip passed to texto just above, so the two must be
    // renamed together.
    followKorvanTheme(chip, [chip, tono] {
        const QColor c = tono(chip);
        chip->setStyleSheet(QStringLiteral("QLabel#RentaFacturaChip { color: %1; background: %2; border-radius: 6px; padding: 2px 6px; }")
                                .arg(korvan_color::cssColor(c), korvan_color::cssColor(korvan_color::withAlpha(c, 0.12))));
    });
    fila->addWidget(chip, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    QLabel *titulo = texto(this, QStringLiteral("RentaFacturaTitulo"), [](const QWidget *w) { return estilo(w, 12.5, 700); },
                           renta::labelComprobanteVenta(doc));
    titulo->setWordWrap(true);
    col->addWidget(titulo);
    const QString razon = renta::textoRecortado(doc, "razon_social");
    if (!razon.isEmpty()) {
        col->addWidget(recortada(this, QStringLiteral("RentaFacturaRazon"), [](const QWidget *w) { return estilo(w, 11.5, 500, apagado(w)); },
                                 razon));
    }
    const QString fecha = renta::fechaComprobanteCorta(doc);
    if (!fecha.isEmpty())
        col->addWidget(texto(this, QStringLiteral("RentaFacturaFecha"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); }, fecha));
    fila->addLayout(col, 1);
    QLabel *m = texto(this, QStringLiteral("RentaFacturaMonto"), [tono](const QWidget *w) { return cifras(w, 13, 800, tono(w)); }, fmt(base));
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m, 0);
    // Keeps the stored tone in step with the shown one, since the error colour can differ between
    // themes.
    followKorvanTheme(this, [this, tono] { m_tono = tono(this); });
}

// A month's header, which opens to one tile for each document. The header amount is the month's
// own base_imponible, not a sum of the tiles, so the two can differ.
MesBaseImponibleAcordeon::MesBaseImponibleAcordeon(const QJsonObject &mes, const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable([](const QWidget *w) { return KorvanTheme::of(w).scheme.surfaceContainer; },
                       [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.15); }, 12, parent)
{
    setObjectName(QStringLiteral("MesBaseImponibleAcordeon"));
    setMargenes(QMargins(12, 10, 12, 10));
    const QList<QJsonObject> docs = renta::detalleVentasMes(mes);
    QHBoxLayout *fila = filaCabecera();
    fila->addWidget(iconoEnCaja(cabecera(), QStringLiteral("calendar_month"), 32, fija(renta::kVerdeRenta, 0.12), fija(renta::kVerdeRenta), 8),
                    0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    col->addWidget(texto(cabecera(), QStringLiteral("RentaMesTitulo"), [](const QWidget *w) { return estilo(w, 13, 700); },
                         renta::labelMesDesdePeriodo(json::text(mes.value(QStringLiteral("periodo"))))));
    const bool sinDocs = docs.isEmpty();
    m_conteo = texto(cabecera(), QStringLiteral("RentaMesConteo"), [sinDocs](const QWidget *w) {
        return estilo(w, 11.5, 500, apagado(w)).withItalic(sinDocs);
    }, renta::comprobantesTexto(docs.size()));
    col->addWidget(m_conteo);
    fila->addLayout(col, 1);
    auto *derecha = new QVBoxLayout;
    derecha->setSpacing(0);
    QLabel *m = texto(cabecera(), QStringLiteral("RentaMesMonto"), [](const QWidget *w) { return cifras(w, 14, 800); },
                      fmt(renta::num(mes, "base_imponible")));
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    derecha->addWidget(m, 0, Qt::AlignRight);
    fila->addLayout(derecha, 0);
    // A month without documents gets no body, so there is nothing to open; the italic count above
    // marks the same case.
    if (sinDocs)
        return;
    const QString origen = json::text(mes.value(QStringLiteral("origen_ventas")));
    // The builder captures by value because it is handed to setCuerpo and may run after this
    // constructor and its arguments are gone. The other expandable steps in this file do the same.
    setCuerpo([docs, fmt, origen](QWidget *cuerpo, QVBoxLayout *c) {
        c->setSpacing(6);
        c->addWidget(divisor(cuerpo, [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.2); }));
        for (const QJsonObject &d : docs)
            c->addWidget(new FacturaBaseImponibleTile(d, fmt, cuerpo));
        if (!origen.isEmpty())
            c->addWidget(texto(cuerpo, QStringLiteral("RentaMesOrigen"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                               renta::origenVentasLabel(origen)));
    }, derecha, 18);
}

FlujoBaseImponibleExpandible::FlujoBaseImponibleExpandible(const PasoCabecera &cab, const QList<QJsonObject> &meses,
                                                           const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable(fondoPaso, bordePaso, 16, parent)
{
    setObjectName(QStringLiteral("FlujoBaseImponibleExpandible"));
    llenarCabeceraPaso(cabecera(), filaCabecera(), cab);
    // Only the months that mesesConBase lets through are listed. With none left the step stays a
    // header without a body, though its amount still shows.
    const QList<QJsonObject> conBase = renta::mesesConBase(meses);
    if (conBase.isEmpty())
        return;
    setCuerpo([conBase, fmt](QWidget *cuerpo, QVBoxLayout *c) {
        c->addWidget(divisor(cuerpo, [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.2); }));
        for (const QJsonObject &m : conBase)
            c->addWidget(new MesBaseImponibleAcordeon(m, fmt, cuerpo));
    });
}

// One line of a calculation. The colour c is fixed and applies to the sign and the amount, while
// the label takes its colour from the theme.
CalcRow::CalcRow(const std::optional<QString> &signo, const QString &label, const QString &casilla, Decimal monto, QColor c,
                 bool reservarSigno, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CalcRow"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    // reservarSigno keeps the 24 px column even without a sign. The income row of the net income
    // panel asks for it and so starts its label after the same gap as a signed row; the payment
    // panel passes false, and its label starts at the left edge.
    if (reservarSigno || signo) {
        m_signo = new QWidget(this);
        m_signo->setObjectName(QStringLiteral("CalcRowSigno"));
        m_signo->setFixedWidth(24);
        auto *sl = new QHBoxLayout(m_signo);
        sl->setContentsMargins(0, 0, 0, 0);
        if (signo) {
            auto *chip = new RentaCaja([c](const QWidget *) { return korvan_color::withAlpha(c, 0.11); }, {}, 6, m_signo);
            chip->setFixedSize(22, 22);
            auto *cl = new QHBoxLayout(chip);
            cl->setContentsMargins(0, 0, 0, 0);
            QLabel *s = texto(chip, QStringLiteral("CalcRowSignoTexto"), [c](const QWidget *w) { return estilo(w, 13, 800, c); }, *signo);
            s->setAlignment(Qt::AlignCenter);
            cl->addWidget(s);
            sl->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
        }
        fila->addWidget(m_signo, 0);
    }
    // The label and its box share a line and wrap when narrow.
    auto *etiqueta = new QWidget(this);
    auto *el = new QHBoxLayout(etiqueta);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(6);
    QLabel *l = texto(etiqueta, QStringLiteral("CalcRowLabel"), [](const QWidget *w) {
        return estilo(w, 12.5, 600, korvan_color::withAlpha(KorvanTheme::of(w).scheme.onSurface, 0.92));
    }, label);
    l->setWordWrap(true);
    el->addWidget(l, 0);
    if (!casilla.isEmpty())
        el->addWidget(new RentaCasillaLabel({casilla}, renta::RentaCasillaNivel::fila, etiqueta), 0, Qt::AlignVCenter);
    el->addStretch(1);
    fila->addWidget(etiqueta, 1);
    // The parameter monto hides the formatting function of the same name, hence the qualified
    // call.
    m_monto = texto(this, QStringLiteral("CalcRowMonto"), [c](const QWidget *w) { return cifras(w, 13, 800, c); },
                    renta_ui::monto(monto));
    m_monto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m_monto, 0);
}

QString CalcRow::montoTexto() const
{
    return m_monto->text();
}

namespace {

// The net income laid out: the income, the deductions, the service's figure.
QWidget *rentaNetaMesCalculoPanel(QWidget *parent, const FlujoRentaNetaMesExpandible::Datos &d)
{
    // Puts the income and its deductions in one box and the result in another. The result is the
    // rentaNeta received, not a subtraction made here: the rows above explain it but do not define
    // it.
    QVBoxLayout *col = nullptr;
    QWidget *panel = columna(parent, QStringLiteral("RentaNetaMesCalculoPanel"), 10, &col);
    // Only a figure below zero is a loss; zero still reads as net income, in blue.
    const bool perdida = d.rentaNeta < Decimal();
    const RentaCaja::ColorOf tono = [perdida](const QWidget *w) { return perdida ? errorDe(w) : color(renta::kAzulRenta); };
    QVBoxLayout *cc = nullptr;
    RentaCaja *caja = cajaCalculo(panel, &cc);
    cc->addWidget(new CalcRow(std::nullopt, QStringLiteral("Ingresos"), QStringLiteral("301"), d.ingresos, color(renta::kVerdeRenta), true, caja));
    auto *deducciones = new QWidget(caja);
    auto *dl = new QHBoxLayout(deducciones);
    dl->setContentsMargins(6, 0, 0, 0);
    dl->setSpacing(8);
    auto *franja = new RentaCaja(fija(renta::kAmbarRenta, 0.35), {}, 1, deducciones);
    // Only the width is fixed, so the strip stretches to the height of the deduction rows, however
    // many there are.
    franja->setFixedWidth(2);
    dl->addWidget(franja);
    auto *dc = new QVBoxLayout;
    dc->setSpacing(6);
    // Each amount is drawn as received and the minus chip stands for the subtraction.
    for (const renta::DeduccionRenta &x : renta::deduccionesRentaNeta(d.costoVentas, d.gastosOperativos, d.gastosAdministrativos))
        dc->addWidget(new CalcRow(QStringLiteral("−"), x.label, x.casilla, x.monto, color(renta::kAmbarRenta), true, deducciones));
    dl->addLayout(dc, 1);
    cc->addWidget(deducciones);
    col->addWidget(caja);
    col->addWidget(divisor(panel, [tono](const QWidget *w) { return korvan_color::withAlpha(tono(w), 0.22); }));
    // The label already says loss or income, so the amount is shown without its sign: -1200 reads
    // as a loss of 1200. The step's header is given the signed figure instead.
    col->addWidget(cajaResultado(panel, perdida ? QStringLiteral("= Pérdida del período") : QStringLiteral("= Renta neta imponible"),
                                 renta_ui::monto(d.rentaNeta.abs()), tono));
    return panel;
}

// The payment on account laid out: the income, the coefficient's product,
// and the service's payment.
QWidget *pagoCuentaMesCalculoPanel(QWidget *parent, const FlujoPagoCuentaMesExpandible::Datos &d)
{
    QVBoxLayout *col = nullptr;
    QWidget *panel = columna(parent, QStringLiteral("PagoCuentaMesCalculoPanel"), 10, &col);
    const renta::RentaRegimen regimen = renta::regimenRenta(d.regimen);
    QVBoxLayout *cc = nullptr;
    RentaCaja *caja = cajaCalculo(panel, &cc);
    cc->addWidget(new CalcRow(std::nullopt, QStringLiteral("Ingresos netos"), QStringLiteral("301"), d.ingresos, color(renta::kVerdeRenta),
                              false, caja));
    auto *linea = new QWidget(caja);
    auto *ll = new QHBoxLayout(linea);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(8);
    auto *barra = new RentaCaja(fija(renta::kAmbarRenta, 0.5), {}, 1, linea);
    barra->setFixedSize(2, 16);
    ll->addWidget(barra);
    QLabel *coef = texto(linea, QStringLiteral("RentaCoefLabel"), [](const QWidget *w) { return estilo(w, 12.5, 600, color(renta::kAmbarRenta)); },
                         renta::coefLabel(d.coeficiente, regimen));
    coef->setWordWrap(true);
    ll->addWidget(coef, 1);
    // The product is worked out here for display: with an effective coefficient of 0.015 and an
    // income of 10000 it is 150. The result box below shows pagoCuenta as received, so the two
    // figures can differ, for instance through rounding.
    QLabel *producto = texto(linea, QStringLiteral("RentaCoefMonto"), [](const QWidget *w) { return cifras(w, 13, 800, color(renta::kAmbarRenta)); },
                             renta_ui::monto(renta::coeficientePagoCuenta(d.coeficiente, regimen) * d.ingresos));
    producto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ll->addWidget(producto, 0);
    cc->addWidget(linea);
    col->addWidget(caja);
    col->addWidget(divisor(panel, fija(renta::kVerdeRenta, 0.22)));
    col->addWidget(cajaResultado(panel, QStringLiteral("= Pago a cuenta"), renta_ui::monto(d.pagoCuenta), fija(renta::kVerdeRenta)));
    return panel;
}

} // namespace

FlujoRentaNetaMesExpandible::FlujoRentaNetaMesExpandible(const Datos &d, const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable(fondoPaso, bordePaso, 16, parent)
{
    setObjectName(QStringLiteral("FlujoRentaNetaMesExpandible"));
    const bool negativo = d.rentaNeta < Decimal();
    m_valor = llenarCabeceraPaso(cabecera(), filaCabecera(),
                                 {QStringLiteral("Renta neta imponible"), {}, QStringLiteral("110"), fmt(d.rentaNeta),
                                  [negativo](const QWidget *w) { return negativo ? errorDe(w) : color(renta::kAzulRenta); },
                                  QStringLiteral("calculate"), fija(renta::kAzulRenta, 0.10), fija(renta::kAzulRenta)});
    setCuerpo([d](QWidget *cuerpo, QVBoxLayout *c) { c->addWidget(rentaNetaMesCalculoPanel(cuerpo, d)); });
}

FlujoPagoCuentaMesExpandible::FlujoPagoCuentaMesExpandible(const Datos &d, const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable(fondoPaso, bordePaso, 16, parent)
{
    setObjectName(QStringLiteral("FlujoPagoCuentaMesExpandible"));
    llenarCabeceraPaso(cabecera(), filaCabecera(),
                       {QStringLiteral("Pago a cuenta"), {}, QStringLiteral("312"), fmt(d.pagoCuenta), fija(renta::kVerdeRenta),
                        QStringLiteral("payments"), fija(renta::kVerdeRenta, 0.10), fija(renta::kVerdeRenta)});
    setCuerpo([d](QWidget *cuerpo, QVBoxLayout *c) { c->addWidget(pagoCuentaMesCalculoPanel(cuerpo, d)); });
}

RentaFlujoAnual::RentaFlujoAnual(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RentaFlujoAnual"));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(0);
}

// Replaces every row, so whatever the user had opened closes again. A caller that wants to keep
// the open steps has to skip the call when nothing changed, as RentaEjercicioScreen::reflejar
// does.
void RentaFlujoAnual::setFiguras(const renta::RentaFlujoFiguras &f)
{
    // deleteLater waits for the event loop, so the old rows are hidden first; otherwise they would
    // stay on screen with the new ones until then.
    for (QWidget *w : std::as_const(m_filas)) {
        w->hide();
        w->deleteLater();
    }
    m_filas.clear();
    // takeAt hands over layout items, not widgets, so the rows themselves are left to deleteLater.
    // It also removes the spacing added before the balance card, which is not in m_filas and would
    // otherwise pile up by 16 px on each call.
    while (QLayoutItem *item = m_col->takeAt(0))
        delete item;
    const RentaFormatoMonto fmt = [](Decimal d) { return renta_ui::monto(d); };
    const renta::RentaRegimen regimen = renta::regimenRenta(f.regimen);
    const RentaCaja::ColorOf normal = [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurface; };
    // Every row has to go through here, because m_filas is how the next call finds it. show() is
    // needed since a child added to a parent that is already visible starts hidden.
    const auto agregar = [this](QWidget *w) {
        m_col->addWidget(w);
        m_filas.append(w);
        w->show();
    };
    // The list gives order and kind, and the switch only chooses the widget. A kind without a case
    // adds nothing.
    for (const renta::FlujoFila &fila : renta::filasFlujo(f.modoMes, regimen)) {
        switch (fila.tipo) {
        case renta::FlujoFilaTipo::conector:
            agregar(new FlechaConector(fila.titulo, this));
            break;
        case renta::FlujoFilaTipo::ingresos:
            agregar(new FlujoBaseImponibleExpandible({fila.titulo, fila.subtitulo, fila.casilla, fmt(f.ingresos), normal,
                                                      QStringLiteral("trending_up"), fija(renta::kVerdeRenta, 0.12), fija(renta::kVerdeRenta)},
                                                     f.mesesIngresos, fmt, this));
            break;
        case renta::FlujoFilaTipo::costos:
            agregar(new FlujoCostosGastosEjercicio(FlujoCostosGastosEjercicio::Datos::de(f), this));
            break;
        case renta::FlujoFilaTipo::rentaNeta:
            // The month card brings its own title and box number, so the texts of fila serve only
            // the year card. The values in braces follow the order of Datos: income, three
            // deductions, result.
            if (f.modoMes)
                agregar(new FlujoRentaNetaMesExpandible({f.ingresos, f.costoVentas, f.gastosOperativos, f.gastosAdministrativos, f.rentaNetaImponible},
                                                        fmt, this));
            else
                agregar(new FlujoPaso({{fila.titulo, fila.subtitulo, fila.casilla, fmt(f.rentaNetaImponible), normal, QStringLiteral("calculate"),
                                        fija(renta::kAzulRenta, 0.10), fija(renta::kAzulRenta)}},
                                      this));
            break;
        case renta::FlujoFilaTipo::impuesto:
            if (f.modoMes) {
                // Gathers the month's figures and the year-to-date ones for the tax card. regimen
                // is the value already parsed above, while the payment card below receives the raw
                // f.regimen and parses it itself.
                renta::ImpuestoMesEntrada e;
                e.regimen = regimen;
                e.impuesto = f.impuesto;
                e.rentaNeta = f.rentaNetaImponible;
                e.ingresos = f.ingresos;
                e.limiteQuinceUit = f.limiteQuinceUit;
                e.rentaNetaYtd = f.rentaNetaYtd;
                e.rentaNetaYtdAnterior = f.rentaNetaYtdAnterior;
                e.desglose = f.desgloseImpuestoMes;
                e.coeficiente = f.coeficiente;
                agregar(new FlujoImpuestoMesExpandible(e, f.todosLosMeses, fmt, this));
            } else {
                // The icon colours come from the theme here, unlike the fixed tones of the income,
                // net income and payment icons.
                agregar(new FlujoPaso({{fila.titulo, fila.subtitulo, fila.casilla, fmt(f.impuesto), normal, QStringLiteral("account_balance"),
                                        [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.primaryContainer, 0.5); },
                                        [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }}},
                                      this));
            }
            break;
        case renta::FlujoFilaTipo::pagoCuenta:
            if (f.modoMes) {
                agregar(new FlujoPagoCuentaMesExpandible({f.pagoCuenta, f.ingresos, f.coeficiente, f.regimen}, fmt, this));
            } else {
                FlujoPaso::Datos d{{fila.titulo, fila.subtitulo, fila.casilla, fmt(f.pagoCuenta), fija(renta::kVerdeRenta),
                                    QStringLiteral("payments"), fija(renta::kVerdeRenta, 0.10), fija(renta::kVerdeRenta)}};
                // With no tax for the year there is nothing to cover: no note, no bar.
                if (const std::optional<renta::CoberturaAdelantos> c = renta::coberturaAdelantos(f.pagoCuenta, f.impuesto)) {
                    // Note and bar share one tone, so they always agree: green when cubre is set,
                    // amber when it is not.
                    const QColor tono = color(c->cubre ? renta::kVerdeRenta : renta::kAmbarRenta);
                    d.nota = c->nota;
                    d.notaColor = tono;
                    d.progreso = c->progreso;
                    d.progresoColor = tono;
                }
                agregar(new FlujoPaso(d, this));
            }
            break;
        case renta::FlujoFilaTipo::saldo: {
            m_col->addSpacing(16);
            SaldoFinalCard::Datos s;
            // Only the size goes to the card, and pendiente and aFavor carry the direction: -350
            // in saldoRegularizar is passed as 350. Both flags come with the figures and are not
            // worked out from the sign here.
            s.saldo = f.saldoRegularizar.abs();
            s.titular = renta::saldoTitular(f.pendiente, f.aFavor, f.modoMes);
            s.aFavor = f.aFavor;
            s.pendiente = f.pendiente;
            s.impuestoAcumulado = f.impuestoAnioFecha;
            s.pagosAcumulados = f.adelantosFecha;
            s.meses = f.todosLosMeses;
            agregar(new SaldoFinalCard(s, this));
            break;
        }
        }
    }
}
