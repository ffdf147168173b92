/*
 * Turns the annual flow's figures into what its steps show: rows, labels, tax tranches, bar widths
 * and month tables. Each function builds its result from its arguments alone, so there is no
 * shared state. The tax panel is a chain: calculoImpuestoMes takes the service's tranches from
 * parseSegmentos or derives them with segmentosFallback, and barraMype then reads that result.
 * Amounts up to half a cent mostly count as nothing, which keeps rounding residue from producing
 * tranches, parts or alerts.
 */
#include "features/modules/contabilidad/domain/renta_flujo.h"

#include "core/api/json_readers.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace renta {

namespace {

// Decimal units are ten-thousandths, so 50 units is 0.005. The same scale applies to each
// fromUnits below: 15000 is 1.5 and 295000 is 29.5.
const Decimal kCentavoMedio = Decimal::fromUnits(50);
const Decimal kCienPorCiento = Decimal::fromInteger(100);

Decimal alMenosCero(Decimal d)
{
    return std::max(d, Decimal());
}

// Negative amounts become 0 as well as tiny ones, so a result of this function is 0 or more and
// can serve as an upper bound for a clamp from 0.
Decimal siPresente(Decimal d)
{
    return d > kCentavoMedio ? d : Decimal();
}

// The nearest integer of fraction × 1000, clamped to 1…100000.
int unidades(double fraccion)
{
    // The lower bound of 1 means a part that exists never rounds away: 0.0002 gives 1, not 0.
    // Callers that want a part hidden must choose 0 themselves.
    return static_cast<int>(std::clamp<long>(std::lround(fraccion * 1000), 1, 100000));
}

// A total of 0 or less gives 0 instead of dividing by it.
double fraccion(Decimal parte, Decimal total)
{
    return total > Decimal() ? std::clamp(parte.toDouble() / total.toDouble(), 0.0, 1.0) : 0.0;
}

QString pct(Decimal valor, int decimales)
{
    return valor.toString(decimales) + QLatin1Char('%');
}

} // namespace

// Blank or unknown text falls to the general regime, so callers have no error case to handle.
RentaRegimen regimenRenta(const QString &texto)
{
    const QString r = texto.trimmed().toUpper();
    if (r == QLatin1String("MYPE"))
        return RentaRegimen::mype;
    if (r == QLatin1String("RER"))
        return RentaRegimen::rer;
    return RentaRegimen::general;
}

// The order of the appends is the order on screen, and each connector states the operation leading
// to the step below it. The regime changes one text alone, the tax connector in month mode.
QList<FlujoFila> filasFlujo(bool modoMes, RentaRegimen regimen)
{
    // fromUtf8 is needed because the labels hold signs such as "−" and "×", which a Latin-1
    // reading would garble.
    const auto conector = [](const char *texto) { return FlujoFila{FlujoFilaTipo::conector, QString::fromUtf8(texto), {}, {}}; };
    QList<FlujoFila> filas;
    if (modoMes)
        filas.append({FlujoFilaTipo::ingresos, QStringLiteral("Ingresos"), {}, QStringLiteral("301")});
    else
        filas.append({FlujoFilaTipo::ingresos, QStringLiteral("Ingresos acumulados del año"), QStringLiteral("Ventas netas sin IGV"),
                      QStringLiteral("301")});
    filas.append(conector("− Costos y gastos"));
    filas.append({FlujoFilaTipo::costos, modoMes ? QStringLiteral("Costos y gastos") : QStringLiteral("Costos y gastos del ejercicio"),
                  {}, {}});
    filas.append(conector("= Renta neta imponible"));
    filas.append({FlujoFilaTipo::rentaNeta, QStringLiteral("Renta neta imponible"),
                  modoMes ? QString() : QStringLiteral("Ingresos − gastos · la base real del impuesto"), QStringLiteral("110")});
    if (!modoMes)
        filas.append(conector("× tasa del régimen = impuesto anual"));
    else if (regimen == RentaRegimen::mype)
        filas.append(conector("× tramos MYPE (10% y 29.5%) = impuesto"));
    else
        filas.append(conector("× tasa del régimen = impuesto"));
    if (modoMes)
        filas.append({FlujoFilaTipo::impuesto, QStringLiteral("Impuesto a la Renta"), {}, QStringLiteral("113")});
    else
        filas.append({FlujoFilaTipo::impuesto, QStringLiteral("Impuesto a la Renta del año"),
                      QStringLiteral("Lo que le corresponde pagar al fisco sobre tu renta neta acumulada"), QStringLiteral("113")});
    filas.append(conector(modoMes ? "− Pago a cuenta" : "− Pagos a cuenta (adelantos)"));
    if (modoMes)
        filas.append({FlujoFilaTipo::pagoCuenta, QStringLiteral("Pago a cuenta"), {}, QStringLiteral("312")});
    else
        filas.append({FlujoFilaTipo::pagoCuenta, QStringLiteral("Adelantos pagados en el año"),
                      QStringLiteral("Suma de pagos a cuenta (FV 621) realizados a la fecha"), {}});
    // The balance row carries no texts because its wording depends on the balance's state, which
    // is not known here; saldoTitular words that state.
    filas.append({FlujoFilaTipo::saldo, {}, {}, {}});
    return filas;
}

// Payments of 500 against a tax of 400 give a ratio of 1.25, "125%", covered, and a full progress
// of 1. Payments of 900 would be 225% but stop at the cap, 1.5 and "150%".
std::optional<CoberturaAdelantos> coberturaAdelantos(Decimal pagos, Decimal impuesto)
{
    if (!(impuesto > Decimal()))
        return std::nullopt;
    CoberturaAdelantos c;
    const Decimal tope = Decimal::fromUnits(15000);
    c.ratio = std::clamp(pagos.dividedBy(impuesto), Decimal(), tope);
    // The percentage from the exact quotient, rounded once (a half goes up).
    const Decimal porcentaje = std::clamp((pagos * 100).dividedBy(impuesto, 0), Decimal(), tope * 100);
    c.porcentaje = pct(porcentaje, 0);
    // Coverage compares the amounts themselves, so neither the cap nor the rounding of the
    // percentage can change it.
    c.cubre = pagos >= impuesto;
    c.nota = c.cubre ? QStringLiteral("Cubren el %1 del impuesto ✓").arg(c.porcentaje)
                     : QStringLiteral("Solo cubren el %1 — falta por regularizar").arg(c.porcentaje);
    c.progreso = std::min(c.ratio, Decimal::fromInteger(1)).toDouble();
    return c;
}

// The values fill SaldoTitular by position: state, title, icon, chip, result label, band label.
// Reordering that struct's fields would silently swap texts here, since they are nearly all
// strings.
SaldoTitular saldoTitular(bool pendiente, bool aFavor, bool modoMes)
{
    if (pendiente)
        return {SaldoEstado::pendiente, modoMes ? QStringLiteral("Pendiente a la fecha") : QStringLiteral("Pendiente por regularizar"),
                QStringLiteral("arrow_upward"), QStringLiteral("POR REGULARIZAR"), QStringLiteral("Por regularizar"),
                QStringLiteral("Por regularizar")};
    if (aFavor)
        return {SaldoEstado::aFavor, modoMes ? QStringLiteral("Saldo a tu favor a la fecha") : QStringLiteral("Saldo a tu favor"),
                QStringLiteral("arrow_downward"), QStringLiteral("A TU FAVOR"), QStringLiteral("A tu favor"), QStringLiteral("A tu favor")};
    return {SaldoEstado::alDia, modoMes ? QStringLiteral("Sin saldo pendiente a la fecha") : QStringLiteral("Sin saldo pendiente"),
            QStringLiteral("check"), QStringLiteral("AL DÍA"), QStringLiteral("Saldo"), QStringLiteral("Sin saldo")};
}

Decimal coeficientePagoCuenta(Decimal coeficiente, RentaRegimen regimen)
{
    if (coeficiente > Decimal())
        return coeficiente;
    return regimen == RentaRegimen::mype ? Decimal::fromUnits(100) : Decimal::fromUnits(150);
}

// The label shows the coefficient after its fallback, so a RER without one reads 0.015 × 100 =
// 1.5, not whole, hence "1.50%"; MYPE's 0.01 gives a plain "1%".
QString coefLabel(Decimal coeficiente, RentaRegimen regimen)
{
    const Decimal p = coeficientePagoCuenta(coeficiente, regimen) * 100;
    const QString numero = p == p.rounded(0) ? p.toString(0) : p.toString(2);
    const QString prefijo = regimen == RentaRegimen::mype ? QStringLiteral("Coeficiente MYPE ")
        : regimen == RentaRegimen::rer                    ? QStringLiteral("Coeficiente RER ")
                                                          : QStringLiteral("Coeficiente ");
    return prefijo + numero + QLatin1Char('%');
}

QList<DeduccionRenta> deduccionesRentaNeta(Decimal costoVentas, Decimal gastosOperativos, Decimal gastosAdministrativos)
{
    QList<DeduccionRenta> d{{QStringLiteral("Costo de ventas"), costoVentas, QStringLiteral("462")}};
    if (gastosOperativos > kCentavoMedio)
        d.append({QStringLiteral("Gastos oper."), gastosOperativos, QStringLiteral("468")});
    d.append({QStringLiteral("Gastos de adm."), gastosAdministrativos, QStringLiteral("473")});
    return d;
}

// The absolute value keeps a month whose base is negative; a signed test would drop it from the
// list.
QList<QJsonObject> mesesConBase(const QList<QJsonObject> &meses)
{
    QList<QJsonObject> con;
    for (const QJsonObject &m : meses) {
        if (num(m, "base_imponible").abs() > kCentavoMedio)
            con.append(m);
    }
    return con;
}

QString comprobantesTexto(int n)
{
    if (n <= 0)
        return QStringLiteral("Sin detalle de comprobantes");
    return n == 1 ? QStringLiteral("1 comprobante") : QStringLiteral("%1 comprobantes").arg(n);
}

// A missing list, or one with nothing worth keeping, comes back empty, which is what makes
// calculoImpuestoMes fall back to derived tranches. Entries that are not objects are skipped
// without losing the others.
QList<SegmentoImpuesto> parseSegmentos(const QJsonObject &desglose)
{
    QList<SegmentoImpuesto> segmentos;
    const QJsonValue lista = desglose.value(QStringLiteral("segmentos"));
    if (!lista.isArray())
        return segmentos;
    for (const QJsonValue &v : lista.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject s = v.toObject();
        SegmentoImpuesto seg{json::text(s.value(QStringLiteral("id"))), num(s, "tasa_pct"), num(s, "base"), num(s, "impuesto")};
        if (seg.base > kCentavoMedio || seg.impuesto > kCentavoMedio)
            segmentos.append(seg);
    }
    return segmentos;
}

// MYPE splits the month at the room left under the limit. With a limit of 80000, 78000 before and
// 5000 this month, the room is 2000: 2000 at 10% gives 200 and 3000 at 29.5% gives 885. The other
// regimes return a single tranche with the tax as received, even when it is 0.
QList<SegmentoImpuesto> segmentosFallback(const ImpuestoMesEntrada &e)
{
    switch (e.regimen) {
    case RentaRegimen::mype: {
        // Without a limit this is 0, so there is no room and the whole month goes to the 29.5%
        // tranche.
        const Decimal limite = siPresente(e.limiteQuinceUit);
        // A negative earlier total counts as 0 here, so it does not widen the room beyond the
        // limit.
        const Decimal antes = siPresente(e.rentaNetaYtdAnterior);
        const Decimal mes = alMenosCero(e.rentaNeta);
        const Decimal holgura = alMenosCero(limite - antes);
        const Decimal dentro = std::min(mes, holgura);
        const Decimal exceso = alMenosCero(mes - dentro);
        QList<SegmentoImpuesto> s;
        // Rates are kept as percentages (10, 29.5) while the tax is multiplied by the fraction
        // (0.1, 0.295). A month with no positive net income adds neither tranche and the list
        // stays empty.
        if (dentro > kCentavoMedio)
            s.append({QStringLiteral("mype_10"), Decimal::fromInteger(10), dentro, dentro * Decimal::fromUnits(1000)});
        if (exceso > kCentavoMedio)
            s.append({QStringLiteral("mype_295"), Decimal::fromUnits(295000), exceso, exceso * Decimal::fromUnits(2950)});
        return s;
    }
    case RentaRegimen::rer:
        return {{QStringLiteral("rer_coef"), e.coeficiente > Decimal() ? e.coeficiente * 100 : Decimal::fromUnits(15000), e.ingresos,
                 e.impuesto}};
    case RentaRegimen::general:
        break;
    }
    return {{QStringLiteral("general_295"), Decimal::fromUnits(295000), e.rentaNeta, e.impuesto}};
}

// Gathers the tranches and places the accumulated net income against the limit. An accumulated
// 84000 with a limit of 80000 gives 80000 inside, 4000 of excess and no room left; 20000 gives
// 20000 inside and 60000 of room.
ImpuestoMesCalculo calculoImpuestoMes(const ImpuestoMesEntrada &e)
{
    ImpuestoMesCalculo c;
    c.segmentos = parseSegmentos(e.desglose);
    if (c.segmentos.isEmpty())
        c.segmentos = segmentosFallback(e);
    const Decimal baseServicio = num(e.desglose, "renta_base_mes");
    // Without a base from the service, RER takes the income and the other regimes the net income,
    // the same bases segmentosFallback uses.
    c.baseMes = baseServicio > kCentavoMedio ? baseServicio : e.regimen == RentaRegimen::rer ? e.ingresos : e.rentaNeta;
    c.limite = siPresente(e.limiteQuinceUit);
    // 10.5 separates the low rate from the high one: 10 and RER's 1.5 fall below, 29.5 above. The
    // first tranche on each side is kept and later ones are ignored.
    const Decimal corte = Decimal::fromUnits(105000);
    for (const SegmentoImpuesto &s : std::as_const(c.segmentos)) {
        if (!c.bajo && s.tasa <= corte)
            c.bajo = s;
        if (!c.alto && s.tasa > corte)
            c.alto = s;
    }
    // When the service's running total is not above half a cent, it is rebuilt: 12000 before and a
    // month of −3000 give 9000. A negative sum becomes 0.
    c.acumulado = e.rentaNetaYtd > kCentavoMedio ? e.rentaNetaYtd : alMenosCero(e.rentaNetaYtdAnterior + e.rentaNeta);
    // std::clamp needs its lower bound not above its upper one; siPresente guarantees that by
    // never returning a negative limit.
    c.dentro = std::clamp(c.acumulado, Decimal(), c.limite);
    c.exceso = alMenosCero(c.acumulado - c.limite);
    c.holgura = alMenosCero(c.limite - c.dentro);
    c.mype = e.regimen == RentaRegimen::mype && c.limite > kCentavoMedio;
    return c;
}

QString porcentajeUsadoTexto(Decimal dentro, Decimal limite)
{
    const Decimal usado = std::clamp((dentro * 100).dividedBy(limite), Decimal(), kCienPorCiento);
    if (usado >= Decimal::fromUnits(995000))
        return QStringLiteral("100%");
    return pct(usado.rounded(0), 0);
}

// The three parts share one scale, the larger of the accumulated figure and the limit. At 20000 of
// 80000 the green part gets 250 units and the free part 750; past the limit there is no free part
// and the excess appears in amber.
BarraMype barraMype(const ImpuestoMesCalculo &c)
{
    BarraMype b;
    const Decimal escala = c.acumulado > c.limite + kCentavoMedio ? c.acumulado : c.limite;
    const double verde = fraccion(c.dentro, escala);
    const double libre = fraccion(c.holgura, escala);
    const double ambar = fraccion(c.exceso, escala);
    // A part of 0.2% of the bar or less gets 0 units, since unidades alone would give it at least
    // 1.
    const auto flex = [](double f) { return f > 0.002 ? unidades(f) : 0; };
    int uVerde = flex(verde);
    int uLibre = flex(libre);
    int uAmbar = flex(ambar);
    // A small excess keeps a readable width; the rest shrinks in proportion.
    if (ambar > 0.002 && uAmbar < 180) {
        // With 84000 against 80000 the excess is about 48 units, under 180. It is raised to 180
        // and the remaining 820 go to the green part, so the bar still totals 1000.
        const int f = static_cast<int>(std::clamp<long>(std::lround((verde + libre + ambar) * 1000 - 180), 1, 100000));
        if (verde + libre > 0.002) {
            uVerde = static_cast<int>(std::clamp<long>(std::lround(f * verde / (verde + libre)), 1, 100000));
            uLibre = std::clamp(f - uVerde, 0, 100000);
        }
        uAmbar = 180;
    }
    // The threshold is applied again because the redistribution above can hand at least 1 unit to
    // a part too small to show.
    b.verde = verde > 0.002 ? uVerde : 0;
    b.libre = libre > 0.002 ? uLibre : 0;
    b.ambar = ambar > 0.002 ? uAmbar : 0;
    b.verdeConTexto = b.verde > 0 && verde > 0.12;
    b.usado = porcentajeUsadoTexto(c.dentro, c.limite);
    return b;
}

quint32 colorTramo(const QString &id)
{
    if (id == QLatin1String("mype_10"))
        return kVerdeRenta;
    if (id == QLatin1String("rer_coef"))
        return kAzulRenta;
    return kAmbarRenta;
}

// Bases of 3000 and 1000 over a total of 4000 give 750 and 250 units. Without a usable total, the
// sum of the bases takes its place; if that is no more than half a cent either, the list is empty,
// which also avoids dividing by 0.
QList<ParteTramo> partesBarraTramos(const QList<SegmentoImpuesto> &segmentos, Decimal totalBase)
{
    Decimal total = totalBase;
    if (!(total > kCentavoMedio)) {
        total = Decimal();
        for (const SegmentoImpuesto &s : segmentos)
            total += s.base;
    }
    QList<ParteTramo> partes;
    if (!(total > kCentavoMedio))
        return partes;
    for (const SegmentoImpuesto &s : segmentos) {
        if (s.base > kCentavoMedio)
            partes.append({s.id, unidades(s.base.toDouble() / total.toDouble()), colorTramo(s.id)});
    }
    return partes;
}

QString mesCorto(const QString &periodo)
{
    static const char *const kMeses[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    if (periodo.size() <= 5)
        return periodo;
    // The month is the fifth and sixth characters: "202403" gives 3 and "Mar". A month that cannot
    // be read becomes 0 and, like 13, returns the text unchanged.
    const int n = entero(QStringView(periodo).mid(4, 2)).value_or(0);
    return n >= 1 && n <= 12 ? QString::fromLatin1(kMeses[n - 1]) : periodo;
}

DesgloseAcumulado desgloseAcumulado(const QList<QJsonObject> &meses, Decimal acumulado)
{
    DesgloseAcumulado d;
    for (const QJsonObject &m : meses) {
        const QString periodo = textoRecortado(m, "periodo");
        // A record without a period is left out of the totals too, so the sums match the rows
        // listed.
        if (periodo.isEmpty())
            continue;
        d.filas.append({mesCorto(periodo), textoAvisoCuadreMes(m), num(m, "renta_neta_mes"), num(m, "renta_neta_ytd")});
        d.ingresos += num(m, "base_imponible");
        d.gastos += num(m, "gastos_deducibles_mes");
    }
    d.ingresos = d.ingresos.roundedToCents();
    d.gastos = d.gastos.roundedToCents();
    // The given figure wins even when negative; income minus expenses replaces it when it is
    // within half a cent of 0.
    d.encabezado = acumulado.abs() > kCentavoMedio ? acumulado : (d.ingresos - d.gastos).roundedToCents();
    return d;
}

QList<GrupoGenericaGasto> genericasPorMonto(const QList<QJsonObject> &meses, CasillaGastoRenta casilla)
{
    QList<std::pair<Decimal, GrupoGenericaGasto>> conMonto;
    // The amount is read before the group is moved, as braces evaluate from left to right. The
    // reference is not const so that the group can be moved instead of copied.
    for (GrupoGenericaEntrada &g : agruparGastosPorGenerica(meses, casilla))
        conMonto.append({g.grupo.monto(), std::move(g.grupo)});
    // Amounts are computed once beforehand, not at each comparison. The comparison must stay
    // strict: with >= equal amounts would break the ordering the sort requires.
    std::stable_sort(conMonto.begin(), conMonto.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<GrupoGenericaGasto> grupos;
    for (auto &g : conMonto)
        grupos.append(std::move(g.second));
    return grupos;
}

QList<QJsonObject> documentosPorMonto(const GrupoGenericaGasto &grupo)
{
    QList<std::pair<Decimal, QJsonObject>> conMonto;
    for (const QJsonObject &item : grupo.items)
        conMonto.append({montoItemGasto(item), item});
    std::stable_sort(conMonto.begin(), conMonto.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QJsonObject> items;
    for (const auto &i : conMonto)
        items.append(i.second);
    return items;
}

QString porcentajeCorto(Decimal porcentaje)
{
    return porcentaje == porcentaje.rounded(0) ? porcentaje.toString(0) : porcentaje.toString(1);
}

BarraPagado barraPagadoVsCostos(Decimal pagado, Decimal porcentaje, bool exceso)
{
    BarraPagado b;
    b.alerta = exceso || !(porcentaje <= Decimal::fromUnits(1000050));
    if (b.alerta)
        b.relleno = 1;
    else if (pagado > kCentavoMedio)
        b.relleno = std::clamp(porcentaje.toDouble() / 100, 0.0, 1.0);
    b.porcentaje = porcentajeCorto(porcentaje);
    return b;
}

// Records must arrive in month order, since each row adds to the totals of the one before. Taxes
// of 100 and payments of 30 leave 70; if the next month brings a running tax of 250 and pays 50,
// the balance is 250 − 80 = 170.
QList<SaldoMesFila> filasSaldoMes(const QList<QJsonObject> &meses)
{
    QList<SaldoMesFila> filas;
    Decimal impAcum;
    Decimal pagoAcum;
    for (const QJsonObject &m : meses) {
        SaldoMesFila f;
        f.mes = mesCorto(json::text(m.value(QStringLiteral("periodo"))));
        f.pagoMes = num(m, "pago_cuenta");
        f.impMes = num(m, "impuesto_renta_mes");
        pagoAcum = (pagoAcum + f.pagoMes).roundedToCents();
        const Decimal ytd = num(m, "impuesto_renta_ytd");
        // The service's running figure replaces ours, and the next row continues from it.
        impAcum = ytd.abs() > kCentavoMedio ? ytd : (impAcum + f.impMes).roundedToCents();
        f.pagoAcum = pagoAcum;
        f.impAcum = impAcum;
        f.saldo = (impAcum - pagoAcum).roundedToCents();
        filas.append(f);
    }
    return filas;
}

bool tablaSaldoDesplaza(double anchoDisponible)
{
    // The half point absorbs fractional layout widths: 551.5 still fits, 551.4 scrolls.
    return anchoDisponible + 0.5 < kAnchoTablaSaldo;
}

bool filasSaldoDesplazan(int registros)
{
    return registros >= 8;
}

} // namespace renta
