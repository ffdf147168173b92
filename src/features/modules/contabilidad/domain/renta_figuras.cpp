/*
 * Works out the income-tax figures and texts the screen shows from the service's JSON answer and a
 * period selection, without keeping state. RentaSeleccion turns the month filter into a year, a
 * last month and a "yyyymm" key; that key finds the month's rows, and their presence decides
 * whether figurasFlujo gives one month or the accumulated year. Figures the service sends are
 * preferred, with local sums and differences as fallbacks. A separate part shortens the service's
 * validation messages into a title and a detail through an ordered rule table.
 */
#include "features/modules/contabilidad/domain/renta_figuras.h"

#include "core/api/json_readers.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <functional>

namespace renta {

namespace {

// Fifty units are half a cent, 0.005, so one unit is 0.0001 and the 1000050 units used below are
// 100.005. Amounts within this margin of zero count as zero.
const Decimal kMedioCentavo = Decimal::fromUnits(50);

// The year before the first "-", when it reads.
std::optional<int> anioDe(const QString &mes)
{
    // "2025-03" gives 2025; a text without a dash is read whole.
    return entero(QStringView(mes).left(mes.indexOf(QLatin1Char('-')) < 0 ? mes.size() : mes.indexOf(QLatin1Char('-'))));
}

std::optional<QJsonObject> porPeriodo(const QList<QJsonObject> &registros, const QString &periodo)
{
    // The first match wins, so a repeated period later in the list is ignored. The comparison is
    // on exact text, such as "202503".
    for (const QJsonObject &r : registros) {
        if (json::text(r.value(QStringLiteral("periodo"))) == periodo)
            return r;
    }
    return std::nullopt;
}

// The labour map: `cargas_laborales`, else the one under `gastos_deducibles`
// when the first is absent or null.
QJsonObject cargasLaborales(const QJsonObject &renta)
{
    // Presence decides, not content: an empty map here still keeps the one under
    // "gastos_deducibles" from being read.
    if (presente(renta, "cargas_laborales"))
        return mapa(renta, "cargas_laborales");
    return mapa(mapa(renta, "gastos_deducibles"), "cargas_laborales");
}

QList<QJsonObject> meses(const QJsonObject &renta)
{
    return listaDetalleMes(renta.value(QStringLiteral("meses")));
}

// The first of the keys present and not null, read as a number; 0 without one.
Decimal primeroPresente(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    // A present 0 ends the search, so {"base_imponible_ytd": 0, "ventas_netas_ytd": 500} gives 0
    // and not 500.
    for (const char *k : keys) {
        if (presente(m, k))
            return num(m, k);
    }
    return Decimal();
}

QString textoPresente(const QJsonObject &m, const char *key)
{
    return json::text(m.value(QString::fromLatin1(key)));
}

// Fills the paid-versus-costs bar of a single month. totalCostosGastos must already be set in f,
// since it is both the dividend of the percentage and the fallback for the costs shown.
void barrasDelMes(RentaFlujoFiguras &f, const std::optional<QJsonObject> &detalle)
{
    const QJsonObject d = detalle.value_or(QJsonObject());
    const QJsonObject barra = mapa(d, "barra_sustento");
    const Decimal cien = Decimal::fromInteger(100);
    if (barra.isEmpty()) {
        f.montoPagado = num(d, "monto_pagado");
        // Costs of 1200 against 1000 paid give 120 %. With nothing paid the division is avoided:
        // any costs then show as 100 %, which is not above the limit and so does not count as
        // exceeding.
        if (f.montoPagado > kMedioCentavo)
            f.porcentajeCostosSobrePagado = (f.totalCostosGastos * 100).dividedBy(f.montoPagado);
        else
            f.porcentajeCostosSobrePagado = f.totalCostosGastos > kMedioCentavo ? cien : Decimal();
        f.costosVsPagado = f.totalCostosGastos;
        // The limit is 100.005 rather than 100, so a rounding remainder does not mark costs equal
        // to the payments as exceeding them.
        f.excedePagado = f.porcentajeCostosSobrePagado > Decimal::fromUnits(1000050);
        return;
    }
    // Each amount of the bar falls back on its own, so a bar holding just a percentage still shows
    // the month's paid amount and total costs.
    f.montoPagado = presente(barra, "monto_pagado") ? num(barra, "monto_pagado") : num(d, "monto_pagado");
    f.costosVsPagado = presente(barra, "costos_gastos") ? num(barra, "costos_gastos") : f.totalCostosGastos;
    f.porcentajeCostosSobrePagado = num(barra, "porcentaje_costos_sobre_pagado");
    // Either source is enough: the service's flag, or a percentage over the limit when the flag is
    // missing or false.
    f.excedePagado = json::isTrue(barra.value(QStringLiteral("excede_pagado")))
        || f.porcentajeCostosSobrePagado > Decimal::fromUnits(1000050);
}

// Sets the two balance flags from saldoRegularizar, which must be final by then. At most one is
// true, and a balance from -0.005 to 0.005 sets neither.
void saldo(RentaFlujoFiguras &f)
{
    f.aFavor = f.saldoRegularizar < -kMedioCentavo;
    f.pendiente = f.saldoRegularizar > kMedioCentavo;
}

} // namespace

// No filter, a blank one and "<year>-00" all mean the whole year. anio, mesHasta and the titles
// test this first, before they take the filter apart.
bool RentaSeleccion::esTodos() const
{
    if (!mesFiltro)
        return true;
    const QString t = mesFiltro->trimmed();
    return t.isEmpty() || mesFiltro->endsWith(QLatin1String("-00"));
}

int RentaSeleccion::anio() const
{
    if (!esTodos()) {
        if (const std::optional<int> a = anioDe(*mesFiltro))
            return *a;
    }
    // For a whole-year selection the year comes from the reference month, not from the filter;
    // today's year is the last resort.
    return anioDe(referencia).value_or(hoy.year());
}

int RentaSeleccion::mesHasta() const
{
    if (esTodos())
        return 12;
    const qsizetype guion = mesFiltro->indexOf(QLatin1Char('-'));
    const std::optional<int> m = guion < 0 ? std::nullopt : entero(QStringView(*mesFiltro).mid(guion + 1));
    // A month that is missing, unreadable or outside 1 to 12 becomes the current one: "2025-13"
    // read in June gives 6.
    return m && *m >= 1 && *m <= 12 ? *m : hoy.month();
}

std::optional<QString> RentaSeleccion::periodoYyyymm() const
{
    if (esTodos())
        return std::nullopt;
    // Builds the key the service's month rows carry: year 2025 and month 3 give "202503", the zero
    // padding being needed for the exact comparison in porPeriodo.
    return QString::number(anio()) + QStringLiteral("%1").arg(mesHasta(), 2, 10, QLatin1Char('0'));
}

QString RentaSeleccion::periodoLabel() const
{
    return esTodos() ? QStringLiteral("Todos los meses") : formatMonthLabel(*mesFiltro);
}

QString RentaSeleccion::acumuladoTitulo() const
{
    // Must come before the December test, because mesHasta() is 12 for a whole-year selection too.
    if (esTodos())
        return QStringLiteral("ACUMULADO DEL AÑO");
    if (mesHasta() == 12)
        return QStringLiteral("RENTA ANUAL COMPLETA");
    if (mesHasta() == 1)
        return QStringLiteral("INICIO DEL EJERCICIO");
    return QStringLiteral("ACUMULADO A LA FECHA");
}

QString RentaSeleccion::acumuladoSubtitulo() const
{
    if (esTodos() || mesHasta() == 12)
        return QStringLiteral("Enero – Diciembre ") + QString::number(anio());
    // January stands alone, since a range would start and end in the same month.
    if (mesHasta() == 1)
        return periodoLabel();
    return QStringLiteral("Enero – ") + periodoLabel();
}

std::optional<QJsonObject> mesSeleccionado(const QJsonObject &renta, const RentaSeleccion &sel)
{
    // None for a whole-year selection as well as for a month the answer does not list; callers
    // cannot tell the two apart from this result.
    const std::optional<QString> periodo = sel.periodoYyyymm();
    if (!periodo)
        return std::nullopt;
    return porPeriodo(meses(renta), *periodo);
}

std::optional<QJsonObject> laborMesSeleccionado(const QJsonObject &renta, const RentaSeleccion &sel)
{
    const std::optional<QString> periodo = sel.periodoYyyymm();
    if (!periodo)
        return std::nullopt;
    // The labour rows are a list of their own, so a month can have a tax row and no labour row, or
    // the reverse.
    return porPeriodo(listaDetalleMes(cargasLaborales(renta).value(QStringLiteral("detalle_meses"))), *periodo);
}

std::optional<QJsonObject> detalleGastosMes(const QList<QJsonObject> &detalles, const RentaSeleccion &sel)
{
    const std::optional<QString> periodo = sel.periodoYyyymm();
    if (!periodo)
        return std::nullopt;
    return porPeriodo(detalles, *periodo);
}

Decimal sumarBaseImponibleMeses(const QList<QJsonObject> &meses)
{
    Decimal suma;
    for (const QJsonObject &m : meses)
        suma += num(m, "base_imponible");
    return suma;
}

Decimal sumarPagoCuentaMeses(const QList<QJsonObject> &meses)
{
    Decimal suma;
    for (const QJsonObject &m : meses)
        suma += num(m, "pago_cuenta");
    return suma;
}

// Builds the flow's figures in one of two separate ways, the single month or the accumulated view.
// The month branch returns early, so a figure added to one branch has to be added to the other
// too.
RentaFlujoFiguras figurasFlujo(const QJsonObject &renta, const RentaSeleccion &sel, bool vistaAcumulada)
{
    RentaFlujoFiguras f;
    const QList<QJsonObject> todos = meses(renta);
    const QJsonObject gastos = mapa(renta, "gastos_deducibles");
    const QJsonObject desglose = mapa(gastos, "desglose");
    const QList<QJsonObject> detalles = listaDetalleMes(gastos.value(QStringLiteral("detalle_meses")));
    const std::optional<QJsonObject> mes = mesSeleccionado(renta, sel);
    // The limit used when the month brings none of its own: a reference value of 5000 gives 75000.
    const Decimal uit15 = num(renta, "uit_referencia") * 15;
    f.todosLosMeses = todos;
    f.coeficiente = num(renta, "tasa_coeficiente");
    // A chosen month without a row in the answer falls through to the accumulated figures, so
    // callers should go by modoMes and not by the selection alone.
    f.modoMes = !sel.esTodos() && !vistaAcumulada && mes.has_value();

    if (f.modoMes) {
        const QJsonObject &m = *mes;
        const std::optional<QJsonObject> detalle = detalleGastosMes(detalles, sel);
        // An empty map stands in when the month has a tax row but no expense detail, so the reads
        // below need no further checks.
        const QJsonObject d = detalle.value_or(QJsonObject());
        f.ingresos = num(m, "base_imponible");
        f.mesesIngresos = {m};
        f.totalCostosGastos = num(d, "total");
        // A present "costo_ventas" is taken as it is, even 0; otherwise the two partial costs are
        // added, 300 and 200 giving 500.
        f.costoVentas = presente(d, "costo_ventas") ? num(d, "costo_ventas")
                                                     : num(d, "costo_ventas_sire") + num(d, "costo_ventas_pagos");
        f.gastosOperativos = num(d, "gastos_operativos");
        f.gastosAdministrativos = num(d, "gastos_administrativos");
        if (detalle)
            f.mesesDetalleCostos = {*detalle};
        // Needs totalCostosGastos, so it cannot move above that assignment.
        barrasDelMes(f, detalle);
        // The fallback is income less costs with no floor at zero: 1000 less 1300 gives -300.
        f.rentaNetaImponible = presente(m, "renta_neta_mes") ? num(m, "renta_neta_mes") : f.ingresos - f.totalCostosGastos;
        f.impuesto = num(m, "impuesto_renta_mes");
        f.pagoCuenta = num(m, "pago_cuenta");
        f.limiteQuinceUit = presente(m, "limite_quince_uit_mes") ? num(m, "limite_quince_uit_mes") : uit15;
        f.rentaNetaYtd = num(m, "renta_neta_ytd");
        f.rentaNetaYtdAnterior = num(m, "renta_neta_ytd_anterior");
        f.desgloseImpuestoMes = mapa(m, "desglose_impuesto_mes");
        if (presente(m, "impuesto_mes_regimen"))
            f.regimen = textoPresente(m, "impuesto_mes_regimen");
        else
            f.regimen = textoPresente(renta, "regimen_tributario");
        const Decimal impuestoYtd = num(m, "impuesto_renta_ytd");
        // A month figure of half a cent or less, negative ones included, counts as not given, and
        // the answer's annual figure is used.
        f.impuestoAnioFecha = impuestoYtd > kMedioCentavo ? impuestoYtd : num(renta, "impuesto_anual_ytd");
        // Adds the payments of every month row in the answer, not just the selected month's.
        const Decimal adelantos = sumarPagoCuentaMeses(todos);
        f.adelantosFecha = adelantos > kMedioCentavo ? adelantos : num(renta, "adelantos_acumulados_ytd");
        // Rounded before the flags are set, so 1234.567 less 1000 becomes 234.57 and a difference
        // that rounds to zero is neither owed nor in favour.
        f.saldoRegularizar = (f.impuestoAnioFecha - f.adelantosFecha).roundedToCents();
        saldo(f);
        return f;
    }

    // The month rows are the first source, which keeps the total equal to the rows listed beside
    // it; the answer's own totals serve only when there are no rows.
    f.ingresos = todos.isEmpty() ? primeroPresente(renta, {"base_imponible_ytd", "ventas_netas_ytd"})
                                 : sumarBaseImponibleMeses(todos);
    f.mesesIngresos = todos;
    f.totalCostosGastos = num(gastos, "total");
    // Three sources in order: the breakdown's cost of sales, its purchase-book figure, then the
    // totals one level up. Each step depends on the key being present, so a 0 is kept.
    f.costoVentas = presente(desglose, "costo_ventas")         ? num(desglose, "costo_ventas")
        : presente(desglose, "compras_libro_sire")              ? num(desglose, "compras_libro_sire")
                                                                : primeroPresente(gastos, {"compras_libro_total", "compras_sustentadas"});
    f.gastosOperativos = num(desglose, "gastos_operativos");
    f.gastosAdministrativos = num(desglose, "gastos_administrativos");
    // Here a zero or negative value also triggers the fallback, unlike the presence tests above:
    // payroll of 4000 and administrative payments of 1500 give 5500.
    if (!(f.gastosAdministrativos > Decimal()))
        f.gastosAdministrativos = num(gastos, "planilla_ytd") + num(desglose, "pagos_administrativos_ytd");
    f.mesesDetalleCostos = detalles;
    f.montoPagado = num(desglose, "barra_monto_pagado");
    f.costosVsPagado = presente(desglose, "barra_costos_gastos") ? num(desglose, "barra_costos_gastos") : f.totalCostosGastos;
    // A bar amount of practically zero is treated as not sent, and the total costs take its place.
    if (!(f.costosVsPagado > kMedioCentavo))
        f.costosVsPagado = f.totalCostosGastos;
    f.porcentajeCostosSobrePagado = num(desglose, "barra_porcentaje_costos_sobre_pagado");
    f.excedePagado = json::isTrue(desglose.value(QStringLiteral("barra_excede_pagado")))
        || f.porcentajeCostosSobrePagado > Decimal::fromUnits(1000050);
    f.rentaNetaImponible = num(renta, "renta_neta_imponible_ytd");
    f.impuesto = num(renta, "impuesto_anual_ytd");
    f.pagoCuenta = num(renta, "adelantos_acumulados_ytd");
    f.limiteQuinceUit = uit15;
    f.regimen = textoPresente(renta, "regimen_tributario");
    // In this view the tax and the payments to date repeat impuesto and pagoCuenta; in the month
    // view they are separate figures.
    f.impuestoAnioFecha = num(renta, "impuesto_anual_ytd");
    f.adelantosFecha = num(renta, "adelantos_acumulados_ytd");
    // Taken from the service as sent, neither recomputed from the two figures above nor rounded.
    f.saldoRegularizar = num(renta, "saldo_regularizar");
    saldo(f);
    return f;
}

// Takes modoMes as an argument because the selection alone cannot tell whether the month had a
// row; passing the value from figurasFlujo keeps the heading in step with the figures.
RentaSeccion seccionFlujo(const RentaSeleccion &sel, bool modoMes)
{
    RentaSeccion s;
    s.titulo = modoMes ? QStringLiteral("SOLO EL MES") : sel.acumuladoTitulo();
    s.subtitulo = modoMes ? sel.periodoLabel() : sel.acumuladoSubtitulo();
    // The badge belongs to the accumulated view; December shown as a single month gets none.
    if (sel.esDiciembre() && !modoMes)
        s.badge = QStringLiteral("Año cerrado");
    return s;
}

RentaHeroDatos heroDatos(const QJsonObject &renta, const RentaSeleccion &sel)
{
    RentaHeroDatos h;
    h.periodoLabel = sel.periodoLabel();
    const std::optional<QJsonObject> mes = mesSeleccionado(renta, sel);
    // Also true for a whole-year selection, which has no single month to show. The figures below
    // are then read from an empty map.
    h.sinDatos = !mes.has_value();
    const QJsonObject m = mes.value_or(QJsonObject());
    h.impuestoMes = num(m, "impuesto_renta_mes");
    h.pagoCuenta = num(m, "pago_cuenta");
    h.impuestoPagado = num(m, "impuesto_renta_pagado");
    h.ingresos = num(m, "base_imponible");
    h.costoVentasMes = primeroPresente(m, {"compras_libro_total", "compras_sustentadas"});
    // Comes from the labour rows and not from the month row, so it can hold a figure even when
    // sinDatos is true.
    h.gastosAdministracion = num(laborMesSeleccionado(renta, sel).value_or(QJsonObject()), "total");
    return h;
}

namespace {

// The rules of the summary, tried in order; each gives its title and detail
// from the text and the figures read out of it.
struct Leido
{
    QString texto;
    // Amounts in order of appearance, kept as the text after "S/ ", so "1,250.00" is shown again
    // with its own separators and never converted.
    QStringList montos;
    std::optional<QString> porcentaje;
    // Digits at the very start of the message, used as a count of payments.
    std::optional<QString> numeroInicial;

    // The match is case-sensitive, and the literals are decoded as UTF-8 so that accented phrases
    // can match.
    bool tiene(const char *s) const { return texto.contains(QString::fromUtf8(s)); }
};

// One rule: resumen is called only after aplica has accepted the same text, so it may rely on what
// that test established, such as the position of a colon.
struct ReglaValidacion
{
    std::function<bool(const Leido &)> aplica;
    std::function<ValidacionResumen(const Leido &)> resumen;
};

ValidacionResumen fijo(const char *titulo, const char *detalle)
{
    return {QString::fromUtf8(titulo), QString::fromUtf8(detalle)};
}

std::function<bool(const Leido &)> contiene(const char *s)
{
    // The closure keeps the pointer and not the characters, so the argument must outlive the rule;
    // the string literals passed below do.
    return [s](const Leido &l) { return l.tiene(s); };
}

// The table is built once and its order is part of its meaning. Known phrases come first, then the
// general rules: a short heading before a colon, a text of up to 72 characters kept whole, and
// last a rule that accepts everything and cuts to 69 characters plus an ellipsis. A new phrase
// rule has to stand before those general ones, or they may take its messages.
const QList<ReglaValidacion> &reglasValidacion()
{
    static const QList<ReglaValidacion> reglas{
        {[](const Leido &l) { return l.texto.startsWith(QStringLiteral("Sustento fiscal de compras")); },
         [](const Leido &l) {
             // All three figures are needed for the sentence. "Sustento fiscal de compras: 80% (S/
             // 800 de S/ 1,000)" gives "Solo el 80% está documentado (S/ 800 de S/ 1,000)"; if one
             // is missing, the fixed advice is used.
             if (l.porcentaje && l.montos.size() >= 2)
                 return ValidacionResumen{QStringLiteral("Aún faltan facturas de compra"),
                                          QStringLiteral("Solo el %1% está documentado (S/ %2 de S/ %3)")
                                              .arg(*l.porcentaje, l.montos.at(0), l.montos.at(1))};
             return fijo("Aún faltan facturas de compra", "Revisa qué compras siguen sin sustento");
         }},
        {contiene("sin sustento fiscal local"),
         [](const Leido &l) {
             if (!l.montos.isEmpty())
                 return ValidacionResumen{QStringLiteral("Compras sin documentar"),
                                          QStringLiteral("Hay S/ %1 en SIRE sin factura vinculada").arg(l.montos.at(0))};
             return fijo("Compras sin documentar", "Hay compras en SIRE sin factura vinculada");
         }},
        {contiene("sin cierre fiscal"),
         [](const Leido &l) {
             if (!l.numeroInicial)
                 return fijo("Pagos sin comprobante", "Hay pagos que aún no tienen factura");
             // Separates the singular wording: "1" gives "1 pago", while "3" goes on to "3 pagos
             // todavía sin factura".
             if (*l.numeroInicial == QLatin1String("1"))
                 return fijo("Pagos sin comprobante", "1 pago todavía sin factura");
             return ValidacionResumen{QStringLiteral("Pagos sin comprobante"),
                                      QStringLiteral("%1 pagos todavía sin factura").arg(*l.numeroInicial)};
         }},
        {contiene("Anti-duplicación"),
         [](const Leido &l) {
             if (!l.montos.isEmpty())
                 return ValidacionResumen{QStringLiteral("Evitar contar dos veces"),
                                          QStringLiteral("S/ %1 ya estaba en SIRE, no se sumó otra vez").arg(l.montos.at(0))};
             return fijo("Evitar contar dos veces", "Algunos pagos ya estaban en SIRE");
         }},
        {[](const Leido &l) { return l.tiene("Cas. 462") || l.tiene("Casilla 462"); },
         [](const Leido &l) {
             if (!l.montos.isEmpty())
                 return ValidacionResumen{QStringLiteral("Gastos sin factura en conciliación"),
                                          QStringLiteral("S/ %1 no bajan la renta hasta asociarlos a un comprobante")
                                              .arg(l.montos.at(0))};
             return fijo("Gastos sin factura en conciliación", "Asócialos a un comprobante en SIRE o Pagos");
         }},
        {contiene("régimen tributario"),
         [](const Leido &) { return fijo("Falta el régimen tributario", "Configúralo en Empresa para calcular bien la renta"); }},
        {contiene("no hay conciliación de ventas"),
         [](const Leido &) { return fijo("Ventas aún sin conciliar", "Por ahora usamos tus comprobantes emitidos"); }},
        {contiene("tomada del libro de ventas"),
         [](const Leido &) { return fijo("Base tomada del libro de ventas", "Cuando concilies, el cálculo se afina solo"); }},
        {contiene("No hay propuesta SUNAT de ventas"),
         [](const Leido &) { return fijo("Descarga la propuesta de ventas", "Así puedes contrastar tus cifras con SUNAT"); }},
        {contiene("ventas del libro local difieren"),
         [](const Leido &) { return fijo("Tus ventas no cuadran con SUNAT", "Revisa la conciliación de ventas"); }},
        {[](const Leido &l) { return l.tiene("base de renta local") && l.tiene("difiere"); },
         [](const Leido &) { return fijo("La base de renta no cuadra", "Revisa la conciliación frente a SUNAT"); }},
        {[](const Leido &l) {
             // The looser second test accepts other wordings too, as long as both parts occur
             // somewhere in the text.
             return l.tiene("No hay resumen/propuesta SUNAT de compras") || (l.tiene("No hay resumen") && l.tiene("compras"));
         },
         [](const Leido &) { return fijo("Descarga la propuesta de compras", "Así contrastas tus compras con SUNAT"); }},
        {contiene("compras del libro local difieren"),
         [](const Leido &) { return fijo("Tus compras no cuadran con SUNAT", "Revisa la conciliación de compras"); }},
        {[](const Leido &l) {
             const qsizetype c = l.texto.indexOf(QLatin1Char(':'));
             // The colon must leave a title of 1 to 47 characters. In "Nota: revisar abril" it
             // sits at index 4, giving the title "Nota" and the detail "revisar abril"; a text
             // that starts with a colon is passed on to the length rules.
             return c >= 1 && c <= 47;
         },
         [](const Leido &l) {
             const qsizetype c = l.texto.indexOf(QLatin1Char(':'));
             return ValidacionResumen{l.texto.left(c).trimmed(), l.texto.mid(c + 1).trimmed()};
         }},
        {[](const Leido &l) { return l.texto.size() <= 72; },
         [](const Leido &l) { return ValidacionResumen{l.texto, std::nullopt}; }},
        {[](const Leido &) { return true; },
         [](const Leido &l) { return ValidacionResumen{l.texto.left(69).trimmed() + QStringLiteral("…"), std::nullopt}; }},
    };
    return reglas;
}

} // namespace

// Extracts the amounts, the first percentage and the leading number once, then lets the first rule
// that accepts the text word the result.
ValidacionResumen resumirValidacion(const QString &texto)
{
    // ASCII digits only: the service writes its figures so.
    static const QRegularExpression monto(QStringLiteral("S/ ([0-9,.]+)"));
    static const QRegularExpression porcentaje(QStringLiteral("([0-9]+)%"));
    static const QRegularExpression inicial(QStringLiteral("^([0-9]+)"));
    Leido l;
    // Trimmed first, so leading blanks do not hide the initial number or the opening phrase from
    // the tests tied to the start of the text.
    l.texto = texto.trimmed();
    for (QRegularExpressionMatchIterator it = monto.globalMatch(l.texto); it.hasNext();) {
        const QString m = it.next().captured(1);
        if (!m.isEmpty())
            l.montos.append(m);
    }
    if (const QRegularExpressionMatch m = porcentaje.match(l.texto); m.hasMatch())
        l.porcentaje = m.captured(1);
    if (const QRegularExpressionMatch m = inicial.match(l.texto); m.hasMatch())
        l.numeroInicial = m.captured(1);
    for (const ReglaValidacion &r : reglasValidacion()) {
        if (r.aplica(l))
            return r.resumen(l);
    }
    return {l.texto, std::nullopt};
}

// Summaries keep the service's order and blank entries are dropped, so positions need not match
// those in "validaciones". Repeated messages are kept, and anything but a list gives none.
QList<ValidacionResumen> validacionesResumidas(const QJsonObject &renta)
{
    QList<ValidacionResumen> out;
    const QJsonValue v = renta.value(QStringLiteral("validaciones"));
    if (!v.isArray())
        return out;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &e : a) {
        const QString t = json::text(e).trimmed();
        if (!t.isEmpty())
            out.append(resumirValidacion(t));
    }
    return out;
}

} // namespace renta
