/*
 * Turns the period's tax and labour figures into expandable cards, one for each kind of charge,
 * above a closing sum. The functions in impuestos_desglose are free of widgets: they take a
 * breakdown and return blocks of labelled rows, the summary block or the short chip text of a
 * card. The widget keeps the data and the keys of the open cards and rows, and construir()
 * rebuilds the whole body from them. A card shows the detailed blocks when its breakdown exists,
 * and otherwise a list of expense groups. The open keys outlive a rebuild, while the widget
 * pointers are renewed by it.
 */
#include "features/modules/resultados/ui/resultados_impuestos_desglose.h"

#include <QVBoxLayout>

using resultados_desglose::BloqueDato;
using resultados_desglose::FilaDato;
using resultados_desglose::bajoCero;
using resultados_desglose::presente;

namespace impuestos_desglose {

namespace {

const QColor kColorVentas = QColor::fromRgba(resultados_colores::kVerde);
const QColor kColorImpuesto = QColor::fromRgba(resultados_colores::kAmbar);
const QColor kColorVerde = QColor::fromRgba(resultados_colores::kVerde);

// The default colour is an invalid QColor, which stands for "no colour given". The values are
// passed in the member order of FilaDato, so a reordering there has to be followed here.
FilaDato fila(const QString &label, Decimal monto, bool deduccion = false, QColor color = {})
{
    return FilaDato{color, deduccion, label, monto};
}

// Without labelTotal and total the block has no total line. igvDetalle relies on this and fills
// both in later, only when the sum is worth showing.
BloqueDato bloque(QColor color, const QString &titulo, QList<FilaDato> filas, std::optional<QString> labelTotal = {},
                  std::optional<Decimal> total = {})
{
    BloqueDato b;
    b.color = color;
    b.titulo = titulo;
    b.filas = std::move(filas);
    b.labelTotal = std::move(labelTotal);
    b.total = total;
    return b;
}

// Keeps empty amounts out of a block. Callers use it for optional rows and call fila() directly
// for rows that must appear even at zero.
void siPresente(QList<FilaDato> &filas, const QString &label, Decimal monto, bool deduccion = false, QColor color = {})
{
    if (presente(monto))
        filas.append(fila(label, monto, deduccion, color));
}

} // namespace

// Builds up to three blocks: sales, purchases and settlement. The first two add base and tax, so
// net sales of 1000 with a tax of 180 give a total of 1180; the settlement takes credit and
// detractions as deductions from the debit.
Detalle igvDetalle(const IgvRentabilidadDesglose &d)
{
    Detalle out;
    // Credit notes are not asked about here: on their own they do not make a breakdown count as
    // having records.
    if (!presente(d.ventasNetas) && !presente(d.igvDebito) && !presente(d.comprasGravadas) && !presente(d.igvCredito)
        && !d.tieneLiquidacion()) {
        out.sinRegistros = true;
        return out;
    }
    // With credit notes the sales block shows the invoiced amounts, then the notes as deductions,
    // then the net figures under their "Cas." labels. Without them the same net figures are the
    // only rows and carry the plain labels. One of the two note amounts is enough to switch.
    const bool notas = presente(d.notasCreditoBase) || presente(d.notasCreditoIgv);
    if (presente(d.ventasNetas) || presente(d.igvDebito)) {
        QList<FilaDato> filas;
        if (notas) {
            siPresente(filas, QStringLiteral("Ventas gravadas"), d.ventasFacturas);
            siPresente(filas, QStringLiteral("IGV débito"), d.igvFacturas);
        }
        // No test of notas is needed: when it is false both amounts are absent and siPresente
        // skips them.
        siPresente(filas, QStringLiteral("Notas de crédito"), d.notasCreditoBase, true);
        siPresente(filas, QStringLiteral("IGV notas de crédito"), d.notasCreditoIgv, true);
        siPresente(filas, notas ? QStringLiteral("Cas. 100") : QStringLiteral("Base imponible"), d.ventasNetas);
        siPresente(filas, notas ? QStringLiteral("Cas. 101") : QStringLiteral("IGV débito"), d.igvDebito);
        // Adds the net figures, which already stand after the notes; adding the rows above them as
        // well would count the sales twice.
        const Decimal total = d.ventasNetas + d.igvDebito;
        BloqueDato b = bloque(kColorVentas, QStringLiteral("Ventas"), filas);
        if (presente(total)) {
            b.labelTotal = QStringLiteral("Total ventas");
            b.total = total;
        }
        out.bloques.append(b);
    }
    if (presente(d.comprasGravadas) || presente(d.igvCredito)) {
        QList<FilaDato> filas;
        siPresente(filas, QStringLiteral("Base imponible"), d.comprasGravadas);
        siPresente(filas, QStringLiteral("IGV crédito"), d.igvCredito);
        const Decimal total = d.comprasGravadas + d.igvCredito;
        BloqueDato b = bloque(kColorImpuesto, QStringLiteral("Compras"), filas);
        if (presente(total)) {
            b.labelTotal = QStringLiteral("Total compras");
            b.total = total;
        }
        out.bloques.append(b);
    }
    if (d.tieneLiquidacion()) {
        QList<FilaDato> filas;
        siPresente(filas, QStringLiteral("IGV débito"), d.igvDebito);
        siPresente(filas, QStringLiteral("IGV crédito"), d.igvCredito, true);
        siPresente(filas, QStringLiteral("Detracciones"), d.detracciones, true);
        BloqueDato b = bloque(kColorImpuesto, QStringLiteral("Liquidación"), filas);
        // A result down to -50 units still reads as payable, so a rounding remainder is not
        // announced as a credit. At -51 units the label turns to "A favor" and the amount is shown
        // as a positive 51 units.
        if (d.igvPorPagar >= Decimal::fromUnits(-50)) {
            b.labelTotal = d.egresoEsSumaMensual() ? QStringLiteral("IGV por pagar (suma de meses)")
                                                   : QStringLiteral("IGV por pagar");
            b.total = d.igvPorPagarVista();
        } else {
            b.labelTotal = QStringLiteral("A favor");
            b.total = d.igvPorPagar.abs();
        }
        out.bloques.append(b);
    }
    return out;
}

// Builds up to three blocks: the tax, the payment on account and the balance between them. The
// balance needs the other two, and there are no records when neither the tax nor the payment has
// anything to show.
Detalle rentaDetalle(const RentaRentabilidadDesglose &d)
{
    Detalle out;
    // A missing method falls to the monthly wording, as does any value other than this one.
    const QString palabra = d.metodo && d.metodo->trimmed() == QStringLiteral("periodo_seleccionado")
                                ? QStringLiteral("del período")
                                : QStringLiteral("del mes");
    // A net income within 50 units of zero, on either side, counts as not given and the base
    // income takes its place. So 50 or -50 units use rentaBaseMes, while 51 or -51 units keep
    // rentaNetaMes.
    const Decimal u = d.rentaNetaMes.abs() <= Decimal::fromUnits(50) ? d.rentaBaseMes : d.rentaNetaMes;
    QList<RentaImpuestoMesSegmento> segmentos;
    // Segments with neither base nor tax are dropped before the test below, so that empty ones
    // cannot open a tax block by themselves.
    for (const RentaImpuestoMesSegmento &s : d.segmentos)
        if (presente(s.base) || presente(s.impuesto))
            segmentos.append(s);
    const Decimal ingreso = d.baseImponible;
    // The profit is tested by its absolute value, so that a loss also counts as something to show.
    const bool conImpuesto = presente(ingreso) || presente(u.abs()) || !segmentos.isEmpty() || presente(d.impuestoMes);
    const bool conPago = presente(d.pagoCuenta) || presente(d.pagoCuentaPagado);
    if (!conImpuesto && !conPago) {
        out.sinRegistros = true;
        return out;
    }
    if (conImpuesto) {
        QList<FilaDato> filas;
        // The full path from income through costs to profit is shown only outside RER. Under RER
        // the income stands alone, and with no income the profit is the only figure left to show.
        if (!d.esRer() && presente(ingreso)) {
            filas.append(fila(QStringLiteral("Ingresos ") + palabra, ingreso));
            siPresente(filas, QStringLiteral("Costo de ventas"), d.costoVentas, true);
            siPresente(filas, QStringLiteral("Gastos operativos"), d.gastosOperativos, true);
            siPresente(filas, QStringLiteral("Gastos administración"), d.gastosAdministracion, true);
            // Reconciles the itemised costs with the deductible total. With no itemised cost the
            // total becomes a single row. Otherwise only an excess above 50 units gets its own
            // row: if the items make 6000 units, a total of 6050 adds nothing and 6051 adds "Otros
            // gastos" with 51 units. A total below the items adds no row.
            const Decimal s = d.costoVentas + d.gastosOperativos + d.gastosAdministracion;
            if (presente(d.gastosDeducibles) && !presente(s))
                filas.append(fila(QStringLiteral("Costos y gastos"), d.gastosDeducibles, true));
            else if (d.gastosDeducibles > s + Decimal::fromUnits(50))
                filas.append(fila(QStringLiteral("Otros gastos"), d.gastosDeducibles - s, true));
            if (presente(u.abs()))
                filas.append(fila(QStringLiteral("Utilidad ") + palabra, u));
        } else if (presente(ingreso)) {
            filas.append(fila(QStringLiteral("Ingresos ") + palabra, ingreso));
        } else if (presente(u.abs())) {
            filas.append(fila(QStringLiteral("Utilidad del mes"), u));
        }
        // The cap row is added whenever a cap is given, but the remaining distance only while the
        // profit is within it.
        if (d.esMype() && presente(d.topeQuinceUit)) {
            siPresente(filas, QStringLiteral("Utilidad del año"), d.rentaNetaYtd);
            filas.append(fila(QStringLiteral("Tope 15 UIT"), d.topeQuinceUit));
            if (d.dentroTope15Uit())
                siPresente(filas, QStringLiteral("Falta para el tope"), d.faltaParaTopeUit(), false, kColorVerde);
        }
        for (const RentaImpuestoMesSegmento &s : std::as_const(segmentos)) {
            // A segment without tax shows its base instead, so its row is not left at zero.
            filas.append(fila(s.etiqueta, presente(s.impuesto) ? s.impuesto : s.base));
            // The base gets its own row only when it tells something new. With a profit of 1000, a
            // single segment with base 1000 needs none, but two taxed segments of 600 and 400 each
            // show theirs.
            if (presente(s.base) && presente(s.impuesto) && presente((u - s.base).abs()))
                filas.append(fila(QStringLiteral("  Base"), s.base));
        }
        out.bloques.append(bloque(kColorImpuesto, QStringLiteral("Impuesto ") + palabra, filas, QStringLiteral("Impuesto"),
                                  d.impuestoMes));
    }
    if (conPago) {
        QList<FilaDato> filas;
        siPresente(filas, QStringLiteral("Ingresos ") + palabra, ingreso, false, kColorVerde);
        // When no payment on account is recorded, the row is worked out from the income: 10000 at
        // a rate of 0.015 gives 150. The condition guarantees that at least one of the two figures
        // is there.
        if (presente(d.pagoCuenta) || presente(ingreso))
            filas.append(fila(d.coefPagoCuentaLabel(),
                              presente(d.pagoCuenta) ? d.pagoCuenta : ingreso * d.tasaCoeficienteEfectiva()));
        siPresente(filas, QStringLiteral("Pagado"), d.pagoCuentaPagado, true, kColorVerde);
        // The remaining balance becomes the total only after something has been paid and while
        // something is still owed. In the other cases the block ends with the full payment on
        // account.
        const bool pendiente = presente(d.pagoCuentaPagado) && presente(d.saldoPagoCuentaMes());
        out.bloques.append(bloque(kColorImpuesto, QStringLiteral("Pago a cuenta ") + palabra, filas,
                                  pendiente ? QStringLiteral("Pendiente") : QStringLiteral("Pago a cuenta"),
                                  pendiente ? d.saldoPagoCuentaMes() : d.pagoCuenta));
    }
    // The payment due takes precedence over the amount paid, which serves only when no due amount
    // is recorded.
    const Decimal adelantado = presente(d.pagoCuenta) ? d.pagoCuenta : d.pagoCuentaPagado;
    if (conImpuesto && conPago && (presente(d.impuestoMes) || presente(adelantado))) {
        // A tax of 500 less an advance of 200 leaves 300 as "Pendiente"; a tax of 200 less 500
        // gives -300, shown as 300 "A favor". What passes neither test stays "Al día". The label
        // and colour carry the sign, which is why the block receives the absolute value.
        const Decimal w = d.impuestoMes - adelantado;
        QColor color = QColor::fromRgba(resultados_colores::kAmbarClaro);
        QString label = QStringLiteral("Al día");
        if (presente(w)) {
            color = QColor::fromRgba(resultados_colores::kAmbar);
            label = QStringLiteral("Pendiente");
        } else if (bajoCero(w)) {
            color = kColorVerde;
            label = QStringLiteral("A favor");
        }
        const QList<FilaDato> filas{fila(QStringLiteral("Impuesto"), d.impuestoMes),
                                    fila(QStringLiteral("Adelantado"), adelantado, true, kColorVerde)};
        out.bloques.append(bloque(color, QStringLiteral("Saldo ") + palabra, filas, label, w.abs()));
    }
    return out;
}

// Makes one block for each kind of labour charge that is present, then a joint total if there is
// more than one.
Detalle laborDetalle(const LaborRentabilidadDesglose &d)
{
    Detalle out;
    if (!d.tieneDatos()) {
        out.sinRegistros = true;
        return out;
    }
    const Decimal planilla = d.costoPlanilla();
    const Decimal compensacion = d.compensacionTotal();
    if (presente(planilla)) {
        QList<FilaDato> filas;
        siPresente(filas, QStringLiteral("EsSalud"), d.essalud);
        // The total is costoPlanilla(), while the row above shows the essalud field; the two come
        // from different members of the breakdown.
        out.bloques.append(bloque(kColorImpuesto, QStringLiteral("EsSalud"), filas, QStringLiteral("EsSalud"), planilla));
    }
    if (presente(compensacion)) {
        QList<FilaDato> filas;
        for (const LaborCompensacionConcepto &c : d.conceptos)
            siPresente(filas, c.concepto, c.monto);
        out.bloques.append(bloque(kColorImpuesto, QStringLiteral("Compensación"), filas, QStringLiteral("Compensación"),
                                  compensacion));
    }
    if (presente(d.otrasCargas)) {
        const QList<FilaDato> filas{fila(QStringLiteral("Otras cargas (cuenta detracciones)"), d.otrasCargas)};
        out.bloques.append(bloque(kColorImpuesto, QStringLiteral("Otros"), filas, QStringLiteral("Otros"), d.otrasCargas));
    }
    // Counts the groups present, since a joint total under a single block would only repeat it.
    // EsSalud with other charges counts 2 and gets the block; compensation alone counts 1 and does
    // not.
    if (int(presente(planilla)) + int(presente(compensacion)) + int(presente(d.otrasCargas)) >= 2) {
        QList<FilaDato> filas;
        siPresente(filas, QStringLiteral("EsSalud"), planilla);
        siPresente(filas, QStringLiteral("Compensación"), compensacion);
        siPresente(filas, QStringLiteral("Otros"), d.otrasCargas);
        out.bloques.append(bloque(kColorImpuesto, QStringLiteral("Total"), filas, QStringLiteral("Cargas laborales"),
                                  d.total()));
    }
    out.nota = QStringLiteral("EsSalud proviene de Personal. Planilla y AFP van a eventuales/administrativos (cuenta "
                              "convencional).");
    return out;
}

// Sums exactly the rows it shows, so a hidden tax does not enter the total. With IGV hidden, a
// Renta of 300 and labour charges of 200 give 500. Labour has no switch and is always included, as
// its card is.
BloqueDato bloqueResultado(const ResultadosImpuestosDesgloseDatos &datos)
{
    QList<FilaDato> filas;
    Decimal total;
    if (datos.mostrarIgv) {
        filas.append(fila(QStringLiteral("IGV"), datos.montoIgv));
        total += datos.montoIgv;
    }
    if (datos.mostrarRenta) {
        filas.append(fila(QStringLiteral("Renta"), datos.montoRenta));
        total += datos.montoRenta;
    }
    filas.append(fila(QStringLiteral("Cargas laborales"), datos.montoLabor));
    total += datos.montoLabor;
    BloqueDato b = bloque(kColorImpuesto, QStringLiteral("Resultado"), filas, QStringLiteral("Total"), total);
    // The total can be of either sign here, so its colour is left to the sign and not fixed by the
    // block.
    b.colorPorSigno = true;
    return b;
}

// The credit is looked up in the breakdown, but the payable case looks at the card's amount, so it
// also works when there is no breakdown.
std::optional<QString> chipIgv(const ResultadosImpuestosDesgloseDatos &datos)
{
    if (datos.igvDesglose && bajoCero(datos.igvDesglose->igvPorPagar))
        return QStringLiteral("A favor");
    if (presente(datos.montoIgv))
        return QStringLiteral("Por pagar");
    return std::nullopt;
}

// The chip names the tax regime, which only the breakdown knows. A regime that none of the three
// tests accepts gives no chip.
std::optional<QString> chipRenta(const ResultadosImpuestosDesgloseDatos &datos)
{
    if (!datos.rentaDesglose)
        return std::nullopt;
    if (datos.rentaDesglose->esMype())
        return QStringLiteral("MYPE");
    if (datos.rentaDesglose->esRer())
        return QStringLiteral("RER");
    if (datos.rentaDesglose->esGeneral())
        return QStringLiteral("General");
    return std::nullopt;
}

// Picks the most telling fact available, in order: the headcount (5 workers give "5 trab."), then
// the first kind of charge present. The order matters because several can hold at once.
std::optional<QString> chipLabor(const ResultadosImpuestosDesgloseDatos &datos)
{
    if (!datos.laborDesglose)
        return std::nullopt;
    const LaborRentabilidadDesglose &d = *datos.laborDesglose;
    if (d.trabajadores > 0)
        return QString::number(d.trabajadores) + QStringLiteral(" trab.");
    if (presente(d.costoPlanilla()))
        return QStringLiteral("EsSalud");
    if (presente(d.compensacionTotal()))
        return QStringLiteral("Compensación");
    if (presente(d.otrasCargas))
        return QStringLiteral("Cargas");
    return std::nullopt;
}

} // namespace impuestos_desglose

using namespace resultados_desglose;

// The column layout must exist before construir(), which adds the body to it.
ResultadosImpuestosDesglose::ResultadosImpuestosDesglose(ResultadosImpuestosDesgloseDatos datos, QWidget *parent)
    : QWidget(parent), m_datos(std::move(datos))
{
    setObjectName(QStringLiteral("ResultadosImpuestosDesglose"));
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    construir();
}

// Replaces the data and rebuilds every widget. The sets of open keys are left alone, so cards that
// were open come back open.
void ResultadosImpuestosDesglose::setDatos(ResultadosImpuestosDesgloseDatos datos)
{
    m_datos = std::move(datos);
    construir();
}

// remove() returns false when the key was not in the set, and then it is inserted: one call tests
// and flips. The set changes first and the card is set from it, so the set remains the source that
// construir() reads. A key with no card in the current build changes only the set.
void ResultadosImpuestosDesglose::toggle2(const QString &clave)
{
    if (!m_abiertosNivel2.remove(clave))
        m_abiertosNivel2.insert(clave);
    if (Nivel2Card *c = m_cards.value(clave))
        c->setAbierto(m_abiertosNivel2.contains(clave));
}

// Same scheme as toggle2, for the rows made by listaGenericas. Their keys carry the prefix of
// their card, so the lists can share one set and one map.
void ResultadosImpuestosDesglose::toggle3(const QString &clave)
{
    if (!m_abiertosNivel3.remove(clave))
        m_abiertosNivel3.insert(clave);
    if (GenericaNivel3 *f = m_filas.value(clave))
        f->setAbierto(m_abiertosNivel3.contains(clave));
}

// The fallback content of a card without a breakdown: one expandable row per group, with its items
// and their metrics inside. The prefix must differ between the cards, or rows at the same position
// would share their open state.
QWidget *ResultadosImpuestosDesglose::listaGenericas(const QList<GenericaEgresoTotales> &grupos, QColor color,
                                                      const QString &prefijo, QWidget *parent)
{
    if (grupos.isEmpty())
        return textoAtenuado(QStringLiteral("Sin registros"), parent);
    auto *panel = new PanelBarra(color, parent);
    for (int i = 0; i < int(grupos.size()); ++i) {
        const GenericaEgresoTotales g = grupos[i];
        // Items without a committed amount are left out, and a group with none remaining passes
        // false to its row below.
        QList<EspecificaEgresoTotales> visibles;
        for (const EspecificaEgresoTotales &e : g.especificas)
            if (presente(e.comprometido))
                visibles.append(e);
        // Captures copies, since it can run after this call has returned and after setDatos has
        // replaced the groups.
        const auto cuerpo = [visibles, color](QWidget *host) -> QWidget * {
            auto *col = new QWidget(host);
            auto *lay = new QVBoxLayout(col);
            lay->setContentsMargins(24, 0, 0, 6);
            lay->setSpacing(2);
            for (const EspecificaEgresoTotales &e : visibles) {
                Fila::Estilo estilo;
                lay->addWidget(new Fila(e.especifica, textoMonto(col, e.comprometido), TonoMonto::de(color), estilo, col));
                for (const EgresoDetalleMetrica &m : e.detalles) {
                    Fila::Estilo sub;
                    sub.subfila = true;
                    sub.sangria = 24;
                    lay->addWidget(new Fila(m.etiqueta, textoMonto(col, m.valor), TonoMonto::atenuado(), sub, col));
                }
            }
            return col;
        };
        // The key is the position in the list, for example "igv-0". The open state therefore
        // belongs to the position: after new data it applies to whichever group stands there.
        const QString clave = prefijo + QLatin1Char('-') + QString::number(i);
        auto *fila = new GenericaNivel3(g.generica, g.comprometido, color, !visibles.isEmpty(), {}, panel);
        fila->setObjectName(clave);
        panel->columna()->addWidget(fila);
        m_filas.insert(clave, fila);
        fila->onToggle = [this, clave] { toggle3(clave); };
        fila->setCuerpo([cuerpo, fila] { return cuerpo(fila); });
        // Comes after the body callback is set, so that a row remembered as open has its content
        // maker in place.
        fila->setAbierto(m_abiertosNivel3.contains(clave));
    }
    return panel;
}

// Lays out the blocks in the order the builder gave them, with the note last. The flag for no
// records wins over anything else in the detail.
QWidget *ResultadosImpuestosDesglose::detalle(const impuestos_desglose::Detalle &d, QWidget *parent)
{
    if (d.sinRegistros)
        return textoAtenuado(QStringLiteral("Sin registros"), parent);
    auto *col = new QWidget(parent);
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    for (const BloqueDato &b : d.bloques)
        lay->addWidget(bloqueFilas(b, col));
    if (d.nota)
        lay->addWidget(textoAtenuado(*d.nota, col));
    return col;
}

// Discards the body and builds it anew from m_datos and the sets of open keys. It can be repeated
// freely; the outer column is the part that stays.
void ResultadosImpuestosDesglose::construir()
{
    // Both maps point to widgets of the old body, so they are emptied before it goes; otherwise a
    // toggle could reach a deleted card.
    m_cards.clear();
    m_filas.clear();
    // Deletion waits for the event loop, so an old widget is not destroyed in the middle of its
    // own event handling. On the first build there is nothing to discard.
    if (m_cuerpo)
        m_cuerpo->deleteLater();
    m_cuerpo = new QWidget(this);
    auto *lay = new QVBoxLayout(m_cuerpo);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    m_columna->addWidget(m_cuerpo);

    // Captures by reference because it is only called inside this function. The callbacks it hands
    // to the card outlive the call, so they hold copies of the card pointer, the key and the
    // content maker.
    const auto card = [&](const QString &clave, const QString &titulo, Decimal total, std::optional<QString> chip,
                          std::function<QWidget *(QWidget *)> contenido) {
        auto *c = new Nivel2Card(titulo, total, std::move(chip), {}, m_cuerpo);
        c->setObjectName(clave);
        c->setContenido([c, contenido] { return contenido(c); });
        c->onToggle = [this, clave] { toggle2(clave); };
        m_cards.insert(clave, c);
        lay->addWidget(c);
        // Last, once the content and the handler are set, so that a card open before the rebuild
        // can show its content again.
        c->setAbierto(m_abiertosNivel2.contains(clave));
    };
    const ResultadosImpuestosDesgloseDatos &d = m_datos;
    if (d.mostrarIgv)
        card(QStringLiteral("igv"), QStringLiteral("IGV"), d.montoIgv, impuestos_desglose::chipIgv(d), [this](QWidget *p) {
            // Reads m_datos through this at the moment the content is made. The breakdown is
            // preferred and the groups are used only in its absence; the other two cards choose in
            // the same way.
            return m_datos.igvDesglose ? detalle(impuestos_desglose::igvDetalle(*m_datos.igvDesglose), p)
                                       : listaGenericas(m_datos.gruposIgv, QColor::fromRgba(resultados_colores::kAmbar),
                                                        QStringLiteral("igv"), p);
        });
    if (d.mostrarRenta)
        card(QStringLiteral("renta"), QStringLiteral("Renta"), d.montoRenta, impuestos_desglose::chipRenta(d),
             [this](QWidget *p) {
                 return m_datos.rentaDesglose
                            ? detalle(impuestos_desglose::rentaDetalle(*m_datos.rentaDesglose), p)
                            : listaGenericas(m_datos.gruposRenta, QColor::fromRgba(resultados_colores::kAmbar),
                                             QStringLiteral("ren"), p);
             });
    // Built without a condition, so the widget shows at least this card and the result.
    card(QStringLiteral("labor"), QStringLiteral("Cargas laborales"), d.montoLabor, impuestos_desglose::chipLabor(d),
         [this](QWidget *p) {
             return m_datos.laborDesglose
                        ? detalle(impuestos_desglose::laborDetalle(*m_datos.laborDesglose), p)
                        : listaGenericas(m_datos.gruposLabor, QColor::fromRgba(resultados_colores::kAmbar),
                                         QStringLiteral("lab"), p);
         });
    // A child of the body, so it is replaced with each build and the pointer is valid only until
    // the next one.
    m_resultado = bloqueFilas(impuestos_desglose::bloqueResultado(d), m_cuerpo);
    m_resultado->setObjectName(QStringLiteral("resultado"));
    lay->addWidget(m_resultado);
    // Takes up the spare height so that the cards stay together at the top.
    lay->addStretch(1);
}
