/*
 * Builds the widgets that explain the month's income tax: a card with the tax in its header and,
 * once opened, the path from the taxable amount to that tax. impuestoMesCalculoPanel gets its
 * figures from renta::calculoImpuestoMes and forks on c.mype: a single base with a tranche bar, or
 * the year's cumulative bar followed by tranche cards and a nested monthly breakdown. Both forks
 * meet again in the same closing line. The two expandable classes hand setCuerpo a function that
 * owns copies of its data, because the body is built anew each time it opens.
 */
#include "features/modules/contabilidad/ui/renta_impuesto_mes.h"

#include "core/ui/mireth_feedback.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace renta_ui;

namespace {

// Takes a widget it ignores so that it has the shape of a colour function and can be handed to
// RentaIcono as it is. The amber is therefore the same under every theme.
QColor amberDe(const QWidget *)
{
    return color(renta::kAmbarRenta);
}

// The small muted caption that stands above an amount; the colour is looked up on the label itself
// through apagado, so it comes from the theme.
QLabel *rotulo(QWidget *parent, const QString &t)
{
    return texto(parent, QStringLiteral("ImpuestoMesRotulo"), [](const QWidget *w) { return estilo(w, 11.5, 600, apagado(w)); }, t);
}

QLabel *montoGrande(QWidget *parent, const QString &t)
{
    return texto(parent, QStringLiteral("ImpuestoMesMonto"), [](const QWidget *w) { return cifras(w, 18, 900); }, t);
}

// One tranche's card: its badge, its base and its tax.
QWidget *tramoBox(QWidget *parent, const QString &badge, quint32 argb, Decimal base, Decimal impuesto)
{
    // Fill, border and badge all derive from the one argb, at 6 %, 30 % and 15 % opacity, so a
    // caller picks a tranche's whole look with a single colour.
    auto *caja = new RentaCaja(fija(argb, 0.06), fija(argb, 0.30), 10, parent);
    caja->setObjectName(QStringLiteral("RentaTramoBox"));
    auto *col = new QVBoxLayout(caja);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(3);
    auto *chip = new RentaCaja(fija(argb, 0.15), {}, 4, caja);
    auto *cl = new QHBoxLayout(chip);
    cl->setContentsMargins(6, 2, 6, 2);
    cl->addWidget(texto(chip, QStringLiteral("RentaTramoBadge"), [argb](const QWidget *w) { return estilo(w, 10, 800, color(argb)); }, badge));
    // The left alignment keeps the badge as wide as its text; without it the column would stretch
    // it across the card.
    col->addWidget(chip, 0, Qt::AlignLeft);
    col->addSpacing(4);
    col->addWidget(texto(caja, QStringLiteral("RentaTramoRotulo"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                         QStringLiteral("Base")));
    col->addWidget(texto(caja, QStringLiteral("RentaTramoBase"), [](const QWidget *w) { return cifras(w, 13, 700); }, monto(base)));
    col->addWidget(texto(caja, QStringLiteral("RentaTramoRotulo"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                         QStringLiteral("Impuesto")));
    col->addWidget(texto(caja, QStringLiteral("RentaTramoImpuesto"), [argb](const QWidget *w) { return cifras(w, 13, 800, color(argb)); },
                         monto(impuesto)));
    return caja;
}

// The MYPE cumulative bar: the 10 % tranche used, the room left, the excess.
QWidget *barraMype(QWidget *parent, const renta::ImpuestoMesCalculo &c)
{
    // The parts are appended in the order they are drawn, left to right: used, free, excess. Empty
    // ones are skipped. Widths are relative to the sum of the units, so 60 used and 40 free fill
    // 60 % and 40 % of the bar.
    const renta::BarraMype b = renta::barraMype(c);
    auto *barra = new RentaBarra(20, 8, parent);
    barra->setObjectName(QStringLiteral("RentaBarraMype"));
    QList<RentaBarra::Parte> partes;
    if (b.verde > 0)
        partes.append({b.verde, color(renta::kVerdeRenta, 0.85), b.verdeConTexto ? b.usado : QString()});
    if (b.libre > 0)
        // The room left is the track itself, so it follows the theme.
        partes.append({b.libre, QColor(Qt::transparent), {}});
    // An amber part means the 10 % tranche is exhausted, and the same test picks the caption
    // below, so the bar and its text cannot disagree.
    if (b.ambar > 0)
        partes.append({b.ambar, color(renta::kAmbarRenta, 0.85), QStringLiteral("29,5%")});
    barra->setPartes(partes);
    barra->setPista([](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.surfaceContainerHighest, 0.55); });
    // The caption travels as a dynamic property because the function returns just the bar;
    // impuestoMesCalculoPanel reads it back under the same name and puts it in a wrapping label.
    // Renaming the property on one side would leave that label blank.
    barra->setProperty("leyenda", b.ambar > 0 ? QStringLiteral("Tramo 10% completo · tope %1").arg(monto(c.limite))
                                              : QStringLiteral("%1 del tramo 10% · tope %2").arg(b.usado, monto(c.limite)));
    return barra;
}

// Lays out the calculation from top to bottom. The breakdown by tranches comes from c, while the
// closing amount is e.impuesto as it was given, so the panel displays that tax and does not add up
// the tranches to get it. Amounts here go through fmt, except those inside tramoBox and the bar's
// caption, which use monto.
QWidget *impuestoMesCalculoPanel(QWidget *parent, const renta::ImpuestoMesEntrada &e, const QList<QJsonObject> &meses,
                                 const RentaFormatoMonto &fmt)
{
    QVBoxLayout *col = nullptr;
    QWidget *panel = columna(parent, QStringLiteral("ImpuestoMesCalculoPanel"), 6, &col);
    const renta::ImpuestoMesCalculo c = renta::calculoImpuestoMes(e);
    // Outside the MYPE regime there is one base and no yearly accumulation, so meses is not used;
    // the regime only changes the caption, "Ingresos" for rer and "Renta neta" for the others.
    if (!c.mype) {
        col->addWidget(rotulo(panel, e.regimen == renta::RentaRegimen::rer ? QStringLiteral("Ingresos") : QStringLiteral("Renta neta")));
        col->addWidget(montoGrande(panel, fmt(c.baseMes)));
        col->addWidget(new ImpuestoMesBarraTramos(c.segmentos, c.baseMes, panel));
    } else {
        col->addWidget(rotulo(panel, QStringLiteral("Acumulado del año")));
        col->addWidget(montoGrande(panel, fmt(c.acumulado)));
        QWidget *barra = barraMype(panel, c);
        col->addWidget(barra);
        QLabel *leyenda = texto(panel, QStringLiteral("RentaMypeLeyenda"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                                barra->property("leyenda").toString());
        leyenda->setWordWrap(true);
        col->addWidget(leyenda);
        col->addSpacing(6);
        col->addWidget(rotulo(panel, QStringLiteral("Renta neta del mes")));
        col->addWidget(montoGrande(panel, fmt(c.baseMes)));
        // The null test must come first, since a tranche may be absent. A tranche whose base does
        // not exceed the threshold gets no card, which keeps rounding crumbs from showing up as a
        // tranche. These flags also guard the dereferences of c.bajo and c.alto below.
        const bool bajo = c.bajo && c.bajo->base > Decimal::fromUnits(50);
        const bool alto = c.alto && c.alto->base > Decimal::fromUnits(50);
        // The row is created only when it will hold a card. Both cards have stretch 1, so two
        // share the width equally and a lone one takes all of it.
        if (bajo || alto) {
            auto *tramos = new QHBoxLayout;
            tramos->setSpacing(8);
            if (bajo)
                tramos->addWidget(tramoBox(panel, QStringLiteral("10%  MYPE"), renta::kVerdeRenta, c.bajo->base, c.bajo->impuesto), 1);
            if (alto)
                tramos->addWidget(tramoBox(panel, QStringLiteral("29,5%"), renta::kAmbarRenta, c.alto->base, c.alto->impuesto), 1);
            col->addLayout(tramos);
        }
        // An empty list adds no widget at all; a list whose months yield no rows still adds one,
        // which then hides itself in its constructor.
        if (!meses.isEmpty())
            col->addWidget(new RentaNetaAcumuladaDesgloseSandwich(meses, c.acumulado, fmt, panel));
    }
    col->addSpacing(6);
    col->addWidget(divisor(panel, fija(renta::kAmbarRenta, 0.30)));
    auto *cierre = new QHBoxLayout;
    cierre->addWidget(texto(panel, QStringLiteral("ImpuestoMesCierre"), [](const QWidget *w) { return estilo(w, 13, 700, amberDe(w)); },
                            QStringLiteral("= Impuesto del mes")),
                      1);
    QLabel *m = texto(panel, QStringLiteral("ImpuestoMesCierreMonto"), [](const QWidget *w) { return cifras(w, 15, 900, amberDe(w)); },
                      fmt(e.impuesto));
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cierre->addWidget(m, 0);
    col->addLayout(cierre);
    return panel;
}

// One line of the breakdown's table: three columns, amounts at the right.
QWidget *filaDesglose(QWidget *parent, QWidget *mes, QLabel *delMes, QLabel *acumulado, RentaCaja::ColorOf fondo)
{
    // The month cell and both labels arrive with another parent; adding them to this layout makes
    // them children of the row, so they live and die with it. The header and the data rows share
    // these margins and equal stretches, which is what lines up the columns from one row to the
    // next.
    auto *fila = new RentaCaja(std::move(fondo), {}, 6, parent);
    auto *l = new QHBoxLayout(fila);
    l->setContentsMargins(8, 4, 8, 4);
    l->setSpacing(8);
    l->addWidget(mes, 1);
    delMes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    acumulado->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(delMes, 1);
    l->addWidget(acumulado, 1);
    return fila;
}

} // namespace

// The parts are worked out once, in the initialiser, and kept so that partes() can report just
// what was drawn. The bar is a child widget that gets its own copy of the widths and colours, at
// 85 % opacity.
ImpuestoMesBarraTramos::ImpuestoMesBarraTramos(const QList<renta::SegmentoImpuesto> &segmentos, Decimal totalBase, QWidget *parent)
    : QWidget(parent)
    , m_partes(renta::partesBarraTramos(segmentos, totalBase))
{
    setObjectName(QStringLiteral("ImpuestoMesBarraTramos"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 0);
    auto *barra = new RentaBarra(14, 8, this);
    QList<RentaBarra::Parte> partes;
    for (const renta::ParteTramo &p : m_partes)
        partes.append({p.unidades, color(p.color, 0.85), {}});
    barra->setPartes(partes);
    col->addWidget(barra);
    // With no parts the whole widget hides, not only the bar, so its 4 pixel top margin does not
    // leave a gap in the panel's column.
    setVisible(!m_partes.isEmpty());
}

// The breakdown is computed in the initialiser because the header needs its total at once, while
// the table waits until the panel is opened.
RentaNetaAcumuladaDesgloseSandwich::RentaNetaAcumuladaDesgloseSandwich(const QList<QJsonObject> &meses, Decimal acumulado,
                                                                       const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable([](const QWidget *w) { return KorvanTheme::of(w).scheme.surfaceContainer; }, {}, 12, parent)
    , m_desglose(renta::desgloseAcumulado(meses, acumulado))
{
    setObjectName(QStringLiteral("RentaNetaAcumuladaDesgloseSandwich"));
    setMargenes(QMargins(12, 10, 12, 10));
    // An explicit hide survives the parent being shown later. Returning before setCuerpo also
    // leaves the panel without chevron or click handler, so an empty breakdown can never open.
    if (m_desglose.filas.isEmpty()) {
        hide();
        return;
    }
    QHBoxLayout *fila = filaCabecera();
    QLabel *titulo = texto(cabecera(), QStringLiteral("DesgloseTitulo"), [](const QWidget *w) { return estilo(w, 12.5, 700); },
                           QStringLiteral("Desglose del acumulado"));
    titulo->setWordWrap(true);
    fila->addWidget(titulo, 1);
    QLabel *m = texto(cabecera(), QStringLiteral("DesgloseEncabezado"), [](const QWidget *w) { return cifras(w, 13, 700, color(renta::kVerdeRenta)); },
                      fmt(m_desglose.encabezado));
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m, 0);
    // The body function works on this copy, not on the member, and so does not need to capture the
    // widget.
    const renta::DesgloseAcumulado d = m_desglose;
    setCuerpo([d, fmt](QWidget *cuerpo, QVBoxLayout *c) {
        c->setSpacing(2);
        c->addWidget(divisor(cuerpo, [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.2); }));
        const auto cabeza = [cuerpo](const QString &t) {
            return texto(cuerpo, QStringLiteral("DesgloseCabeza"), [](const QWidget *w) { return estilo(w, 10, 700, apagado(w)); }, t);
        };
        c->addWidget(filaDesglose(cuerpo, cabeza(QStringLiteral("Mes")), cabeza(QStringLiteral("Del mes")), cabeza(QStringLiteral("Acumulado")),
                                  [](const QWidget *) { return QColor(Qt::transparent); }));
        // Rows keep the order of d.filas. The last one carries the final cumulative figure, so it
        // gets the green amount and a faint green background: with three rows that is i == 2, and
        // with a single row that row is the highlighted one.
        for (qsizetype i = 0; i < d.filas.size(); ++i) {
            const renta::DesgloseAcumuladoFila &f = d.filas.at(i);
            const bool ultima = i == d.filas.size() - 1;
            auto *mes = new QWidget(cuerpo);
            auto *ml = new QHBoxLayout(mes);
            ml->setContentsMargins(0, 0, 0, 0);
            ml->setSpacing(4);
            ml->addWidget(texto(mes, QStringLiteral("DesgloseMes"), [](const QWidget *w) { return estilo(w, 12, 600); }, f.mes));
            // The warning is reachable by hovering and by clicking or pressing a key on the icon.
            // Its text is copied for the click handler, which runs long after the loop's reference
            // f is gone.
            if (f.aviso) {
                auto *icono = new RentaIcono(QStringLiteral("warning_amber"), 14, amberDe, mes);
                icono->setObjectName(QStringLiteral("DesgloseAviso"));
                icono->setToolTip(*f.aviso);
                const QString aviso = *f.aviso;
                alPulsar(icono, [aviso] { MirethFeedback::warning(aviso, 4000); });
                ml->addWidget(icono);
            }
            ml->addStretch(1);
            // Only an amount below the negative threshold turns to the error colour, so a tiny
            // negative residue still reads as ordinary muted text.
            const bool negativo = f.delMes < -Decimal::fromUnits(50);
            QLabel *delMes = texto(cuerpo, QStringLiteral("DesgloseDelMes"), [negativo](const QWidget *w) {
                return cifras(w, 12, 500, negativo ? KorvanTheme::of(w).scheme.error : apagado(w));
            }, fmt(f.delMes));
            QLabel *acum = texto(cuerpo, QStringLiteral("DesgloseAcumulado"), [ultima](const QWidget *w) {
                return cifras(w, 12, 800, ultima ? color(renta::kVerdeRenta) : KorvanTheme::of(w).scheme.onSurface);
            }, fmt(f.acumulado));
            c->addWidget(filaDesglose(cuerpo, mes, delMes, acum, [ultima](const QWidget *) {
                return ultima ? color(renta::kVerdeRenta, 0.07) : QColor(Qt::transparent);
            }));
        }
        QLabel *pie = texto(cuerpo, QStringLiteral("DesglosePie"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                            QStringLiteral("Ingresos ") + fmt(d.ingresos) + QStringLiteral(" − Gastos ") + fmt(d.gastos));
        pie->setWordWrap(true);
        c->addSpacing(4);
        c->addWidget(pie);
    });
}

// The header receives the formatted tax once, at construction. The entry, the months and the
// formatter are copied into the body function, since the caller's references may be gone by the
// time someone opens the card.
FlujoImpuestoMesExpandible::FlujoImpuestoMesExpandible(const renta::ImpuestoMesEntrada &e, const QList<QJsonObject> &meses,
                                                       const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable(fondoPaso, bordePaso, 16, parent)
{
    setObjectName(QStringLiteral("FlujoImpuestoMesExpandible"));
    llenarCabeceraPaso(cabecera(), filaCabecera(),
                       {QStringLiteral("Impuesto a la Renta"), {}, QStringLiteral("113"), fmt(e.impuesto),
                        [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurface; }, QStringLiteral("account_balance"),
                        [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.primaryContainer, 0.5); },
                        [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }});
    setCuerpo([e, meses, fmt](QWidget *cuerpo, QVBoxLayout *c) { c->addWidget(impuestoMesCalculoPanel(cuerpo, e, meses, fmt)); });
}
