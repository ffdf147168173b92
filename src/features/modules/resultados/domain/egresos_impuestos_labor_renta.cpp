/*
 * Builds the income tax breakdown of a month and merges the breakdowns of several. The parser
 * looks for the month in the annual data and, failing that, makes a smaller breakdown with a
 * single segment from the monthly summary. Amounts missing from the month are taken from the year
 * or derived from other amounts, and segments the service did not send are rebuilt from the
 * regime. Labels are normalised before the merge, which groups segments by label and rate. The
 * merge expects its input in chronological order, because the year's figures come from the last
 * breakdown present.
 */
#include "core/api/json_readers.h"
#include "core/formatting/decimal_short_text.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"

#include <QJsonArray>

#include <vector>

namespace {

// Half a cent. Below, a figure that does not exceed it is treated as missing, which is what
// triggers most of the fallbacks.
const Decimal kUmbralRenta = Decimal::fromUnits(50); // 0.005

QString textoRenta(const QJsonObject &m, const char *clave)
{
    return json::text(m.value(QLatin1String(clave))).trimmed();
}

// The first key that is present and not null, read leniently; 0 when none is.
Decimal primerMonto(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    for (const char *c : claves) {
        if (renta::presente(m, c))
            return montoSinComas(m, c);
    }
    return Decimal();
}

QString codigoRegimen(const std::optional<QString> &regimen)
{
    // A missing regime becomes an empty code, which matches neither MYPE nor RER, and " rer "
    // becomes "RER". Regime comparisons go through here so that case and spaces do not matter.
    return regimen.value_or(QString()).trimmed().toUpper();
}

// A percentage as a whole number when it is one, else with two decimals.
QString pctEnteroODosDecimales(double pct)
{
    // The test runs on the decimal's integer units, not on the double, so binary noise does not
    // matter: 10 gives "10", while 1.5 is not a whole number of units per one and gives "1.50".
    const Decimal d = Decimal::fromDouble(pct);
    return d.units() % Decimal::kUnitsPerOne == 0 ? d.toString(0) : d.toString(2);
}

// The first map of a list whose `periodo`, trimmed, is the period; a copy.
std::optional<QJsonObject> mapaConPeriodo(const QJsonValue &lista, const QString &periodo)
{
    if (!lista.isArray())
        return std::nullopt;
    const QJsonArray items = lista.toArray();
    for (const QJsonValue &v : items) {
        // Only the entry's period is trimmed here, so callers have to pass theirs already trimmed.
        // With duplicates the first entry wins.
        if (v.isObject() && json::text(v.toObject().value(QStringLiteral("periodo"))).trimmed() == periodo)
            return v.toObject();
    }
    return std::nullopt;
}

QJsonObject detalleGastosMesEjercicio(const QJsonObject &anual, const QString &periodo)
{
    // Without this guard an empty period would match an entry whose own period is blank.
    if (periodo.isEmpty())
        return {};
    return mapaConPeriodo(renta::mapa(anual, "gastos_deducibles").value(QStringLiteral("detalle_meses")), periodo)
        .value_or(QJsonObject());
}

QList<RentaImpuestoMesSegmento> parseSegmentosImpuestoMes(const QJsonObject &desglose)
{
    QList<RentaImpuestoMesSegmento> out;
    const QJsonValue lista = desglose.value(QStringLiteral("segmentos"));
    if (!lista.isArray())
        return out;
    const QJsonArray items = lista.toArray();
    for (const QJsonValue &v : items) {
        if (!v.isObject())
            continue;
        const QJsonObject s = v.toObject();
        const double tasaPct = montoSinComas(s, "tasa_pct").toDouble();
        QString etiqueta = textoRenta(s, "etiqueta");
        if (etiqueta.isEmpty())
            etiqueta = doubleShortText(tasaPct) + QLatin1Char('%');
        const Decimal base = montoSinComas(s, "base");
        const Decimal impuesto = montoSinComas(s, "impuesto");
        // A segment stays if either its base or its tax is significant. When none stays, the empty
        // list makes desgloseDesdeMesRenta rebuild the segments itself.
        if (base > kUmbralRenta || impuesto > kUmbralRenta)
            out.append(RentaImpuestoMesSegmento{etiqueta, base, impuesto, tasaPct});
    }
    return out;
}

// Fills the breakdown from the month `m`, turning to the annual map `y` where the month has no
// usable figure. The regime, the cap and the net income are settled first because the segment
// fallback and the labels depend on them.
RentaRentabilidadDesglose desgloseDesdeMesRenta(const QJsonObject &m, const QJsonObject &y,
                                                const std::optional<QString> &regimenEmpresa, Decimal coeficiente)
{
    RentaRentabilidadDesglose d;
    d.impuestoMes = std::max(Decimal(), montoSinComas(m, "impuesto_renta_mes"));
    d.rentaNetaMes = montoSinComas(m, "renta_neta_mes");
    d.baseImponible = montoSinComas(m, "base_imponible");

    QString regimen;
    // The month's regime goes before the company's, and that before the year's. Presence decides,
    // so a month with a blank regime ends with none instead of falling through.
    if (renta::presente(m, "impuesto_mes_regimen"))
        regimen = textoRenta(m, "impuesto_mes_regimen");
    else if (regimenEmpresa)
        regimen = regimenEmpresa->trimmed();
    else
        regimen = textoRenta(y, "regimen_tributario");
    const std::optional<QString> regimenOpt = regimen.isEmpty() ? std::nullopt : std::optional<QString>(regimen);
    const QString codigo = codigoRegimen(regimenOpt);

    const Decimal limiteMes = montoSinComas(m, "limite_quince_uit_mes");
    // The month's own cap is preferred; otherwise it is fifteen times the year's reference, so
    // 5000 gives 75000.
    const Decimal tope = limiteMes > kUmbralRenta ? limiteMes : montoSinComas(y, "uit_referencia") * 15;

    const QJsonObject desgloseMes = renta::mapa(m, "desglose_impuesto_mes");
    QList<RentaImpuestoMesSegmento> segmentos = parseSegmentosImpuestoMes(desgloseMes);
    if (segmentos.isEmpty())
        segmentos = segmentosImpuestoMesFallback(regimenOpt, d.baseImponible, d.impuestoMes, tope, d.rentaNetaMes,
                                                 montoSinComas(m, "renta_neta_ytd_anterior"), coeficiente);
    // Received and rebuilt segments both go through the same labelling, so that
    // fusionarRentaDesgloses can later group them across months by equal text.
    for (RentaImpuestoMesSegmento &s : segmentos)
        s.etiqueta = etiquetaSegmentoRenta(s, regimenOpt);
    d.segmentos = segmentos;

    const Decimal rentaBase = montoSinComas(desgloseMes, "renta_base_mes");
    if (rentaBase > kUmbralRenta)
        d.rentaBaseMes = rentaBase;
    else
        d.rentaBaseMes = codigo == QLatin1String("RER") ? d.baseImponible : d.rentaNetaMes;

    QString descripcion = textoRenta(m, "descripcion_tasa");
    // A description present in the month but blank still blocks the year's, and the field then
    // keeps its default.
    if (!renta::presente(m, "descripcion_tasa"))
        descripcion = textoRenta(y, "descripcion_tasa");
    if (!descripcion.isEmpty())
        d.descripcionTasa = descripcion;

    d.tasaCoeficiente = coeficiente > Decimal() ? coeficiente : montoSinComas(y, "tasa_coeficiente");

    const QJsonObject detalle = detalleGastosMesEjercicio(y, textoRenta(m, "periodo"));
    d.gastosDeducibles = montoSinComas(m, "gastos_deducibles_mes");
    // Second source for the expenses: what separates the base from the net income. A base of 10000
    // and a net of 7000 give 3000. If the net is higher the result is 0, and the sum of the detail
    // below takes over.
    if (d.gastosDeducibles <= kUmbralRenta && d.baseImponible > kUmbralRenta)
        d.gastosDeducibles = std::max(Decimal(), d.baseImponible - d.rentaNetaMes);
    if (d.gastosDeducibles <= kUmbralRenta)
        d.gastosDeducibles = montoSinComas(detalle, "costo_ventas") + montoSinComas(detalle, "gastos_operativos")
            + montoSinComas(detalle, "gastos_administrativos") + montoSinComas(detalle, "pagos_administrativos")
            + montoSinComas(detalle, "planilla");
    // These parts come from the annual detail even when the total came from elsewhere, so they
    // need not add up to it. `planilla` enters only the total of the detail and has no part of its
    // own here.
    d.costoVentas = montoSinComas(detalle, "costo_ventas");
    d.gastosOperativos = montoSinComas(detalle, "gastos_operativos");
    d.gastosAdministracion = montoSinComas(detalle, "gastos_administrativos")
        + montoSinComas(detalle, "pagos_administrativos");

    if (renta::presente(m, "impuesto_mes_metodo"))
        d.metodo = textoRenta(m, "impuesto_mes_metodo");

    const Decimal pagoMes = montoSinComas(m, "pago_cuenta");
    // Here and in the year-to-date fields below, the annual figure steps in only when the
    // preferred one does not exceed the threshold.
    d.pagoCuenta = pagoMes > kUmbralRenta ? pagoMes : montoSinComas(y, "adelanto_mes");
    d.pagoCuentaPagado = montoSinComas(m, "impuesto_renta_pagado");
    d.regimen = regimenOpt;

    const Decimal uitMes = montoSinComas(m, "uit_referencia_mes");
    d.uitReferencia = uitMes > kUmbralRenta ? uitMes : montoSinComas(y, "uit_referencia");
    d.topeQuinceUit = tope;

    d.rentaNetaYtd = montoSinComas(m, "renta_neta_ytd");
    d.rentaNetaYtdAnterior = montoSinComas(m, "renta_neta_ytd_anterior");
    const Decimal impuestoYtd = montoSinComas(m, "impuesto_renta_ytd");
    d.impuestoRentaYtd = impuestoYtd > kUmbralRenta ? impuestoYtd : montoSinComas(y, "impuesto_anual_ytd");
    const Decimal acumulados = montoSinComas(y, "adelantos_acumulados_ytd");
    d.adelantosAcumuladosYtd = acumulados > kUmbralRenta ? acumulados : montoSinComas(y, "adelantos_pagados_ytd");
    d.saldoRegularizar = montoSinComas(y, "saldo_regularizar");
    return d;
}

} // namespace

std::optional<QJsonObject> mesRentaEjercicioPorPeriodo(const QJsonObject &rentaEjercicio, const QString &periodo)
{
    return mapaConPeriodo(rentaEjercicio.value(QStringLiteral("meses")), periodo.trimmed());
}

// A month found in the annual data decides the tax, even when it is 0. Otherwise a positive
// `pago_cuenta` is used, and failing that the base times the rate, which is a fraction: 20000 at
// 0.015 gives 300. A negative result becomes 0.
Decimal resolverImpuestoRentaMesRentabilidad(const QString &periodo, const QJsonObject &rentaEjercicio,
                                             const QJsonObject &resumenRenta)
{
    Decimal impuesto;
    if (const std::optional<QJsonObject> mes = mesRentaEjercicioPorPeriodo(rentaEjercicio, periodo)) {
        impuesto = montoSinComas(*mes, "impuesto_renta_mes");
    } else {
        const Decimal pago = montoSinComas(resumenRenta, "pago_cuenta");
        impuesto = pago > Decimal()
            ? pago
            : montoSinComas(resumenRenta, "base_imponible") * montoSinComas(resumenRenta, "tasa_aplicada");
    }
    return std::max(Decimal(), impuesto);
}

std::optional<RentaRentabilidadDesglose> parseRentaRentabilidadDesglose(const QJsonObject &rentaEjercicio,
                                                                        const QString &periodo,
                                                                        const QJsonObject &resumenRenta)
{
    const std::optional<QJsonObject> mes =
        rentaEjercicio.isEmpty() ? std::nullopt : mesRentaEjercicioPorPeriodo(rentaEjercicio, periodo);
    const QJsonObject empresa = renta::mapa(rentaEjercicio, "empresa");
    std::optional<QString> regimen;
    // The company's regime takes precedence over the one at the root of the annual data.
    if (renta::presente(empresa, "regimen_tributario"))
        regimen = textoRenta(empresa, "regimen_tributario");
    else if (renta::presente(rentaEjercicio, "regimen_tributario"))
        regimen = textoRenta(rentaEjercicio, "regimen_tributario");
    Decimal coeficiente;
    // Presence, not amount, selects the company's coefficient, so a 0 there hides the annual one.
    // Between the two keys, `coeficiente_renta` comes first.
    if (renta::presente(empresa, "coeficiente_renta") || renta::presente(empresa, "tasa_renta"))
        coeficiente = primerMonto(empresa, {"coeficiente_renta", "tasa_renta"});
    else
        coeficiente = montoSinComas(rentaEjercicio, "tasa_coeficiente");

    // Once the month exists its breakdown is returned even if every amount is 0, and the monthly
    // summary is not consulted.
    if (mes)
        return desgloseDesdeMesRenta(*mes, rentaEjercicio, regimen, coeficiente);
    if (resumenRenta.isEmpty())
        return std::nullopt;

    const Decimal t = resolverImpuestoRentaMesRentabilidad(periodo, rentaEjercicio, resumenRenta);
    const Decimal a = montoSinComas(resumenRenta, "pago_cuenta");
    const Decimal b = montoSinComas(resumenRenta, "base_imponible");
    // A summary with no significant tax, payment or base gives no breakdown, so the merge skips
    // that month.
    if (t <= kUmbralRenta && a <= kUmbralRenta && b <= kUmbralRenta)
        return std::nullopt;
    const Decimal aplicada = montoSinComas(resumenRenta, "tasa_aplicada");
    const Decimal tasaLeida = aplicada > Decimal() ? aplicada : (coeficiente > Decimal() ? coeficiente : Decimal());
    // The default of 0.015 (1.5%) only serves the segment and the description. `tasaCoeficiente`
    // below stores the rate actually read, which is 0 when there was none.
    const Decimal tasa = tasaLeida > Decimal() ? tasaLeida : Decimal::fromUnits(150);
    const double pct = (tasa * 100).toDouble();
    const QString codigo = codigoRegimen(regimen);

    RentaImpuestoMesSegmento segmento;
    segmento.base = b;
    segmento.impuesto = t > kUmbralRenta ? t : a;
    segmento.tasaPct = pct;
    // Outside RER the label keeps two decimals, so 10 gives "10.00%", while the description
    // further down shortens it to "10%".
    segmento.etiqueta = codigo == QLatin1String("RER")
        ? QStringLiteral("Coef. RER ") + pctEnteroODosDecimales(pct) + QLatin1Char('%')
        : Decimal::fromDouble(pct).toString(2) + QLatin1Char('%');

    RentaRentabilidadDesglose d;
    d.impuestoMes = segmento.impuesto;
    // On this path one base stands for the net income, the segment's base and the taxable base
    // alike.
    d.rentaNetaMes = b;
    d.rentaBaseMes = b;
    d.baseImponible = b;
    d.segmentos = {segmento};
    d.descripcionTasa = pctEnteroODosDecimales(pct) + QLatin1Char('%');
    d.pagoCuenta = a;
    if (!codigo.isEmpty())
        d.regimen = codigo;
    d.tasaCoeficiente = tasaLeida;
    return d;
}

// Rebuilds the segments from the month's totals. MYPE splits net income between two rates, RER
// applies its coefficient to the taxable base, and any other regime, or none, gets a single 29.5%
// segment on net income.
QList<RentaImpuestoMesSegmento> segmentosImpuestoMesFallback(const std::optional<QString> &regimen,
                                                             Decimal baseImponible, Decimal impuestoMes,
                                                             Decimal topeQuinceUit, Decimal rentaNetaMes,
                                                             Decimal rentaNetaYtdAnterior, Decimal coeficiente)
{
    const QString codigo = codigoRegimen(regimen);
    if (codigo == QLatin1String("MYPE")) {
        const Decimal ingreso = std::max(Decimal(), rentaNetaMes);
        Decimal primerTramo;
        // The 10% tranche is what earlier months left of the annual cap. With a cap of 75000,
        // 70000 already earned and 8000 this month, 5000 goes at 10% (500) and 3000 at 29.5%
        // (885). With no cap the tranche stays at 0 and all the income goes at 29.5%.
        if (topeQuinceUit > Decimal())
            primerTramo = std::max(Decimal(), topeQuinceUit - rentaNetaYtdAnterior);
        primerTramo = std::min(primerTramo, ingreso);
        const Decimal resto = std::max(Decimal(), ingreso - primerTramo);
        QList<RentaImpuestoMesSegmento> out;
        if (primerTramo > kUmbralRenta)
            out.append({QStringLiteral("10%"), primerTramo, redondeoDinero(primerTramo, 0.10), 10.0});
        if (resto > kUmbralRenta)
            out.append({QStringLiteral("29.5%"), resto, redondeoDinero(resto, 0.295), 29.5});
        // The adjustment below uses out.last(), which needs at least one element.
        if (out.isEmpty())
            return out;
        Decimal suma;
        for (const RentaImpuestoMesSegmento &s : out)
            suma += s.impuesto;
        // What the service charged stands; the cents it rounded differently go to the last tranche.
        if ((impuestoMes - suma).abs() > kUmbralRenta)
            out.last().impuesto += impuestoMes - suma;
        return out;
    }
    if (codigo == QLatin1String("RER")) {
        // The coefficient is a fraction and the segment stores a percentage, so the default 0.015
        // is kept as 1.5.
        const Decimal tasa = coeficiente > Decimal() ? coeficiente : Decimal::fromUnits(150);
        const double pct = (tasa * 100).toDouble();
        return {{QStringLiteral("Coef. RER ") + pctEnteroODosDecimales(pct) + QLatin1Char('%'), baseImponible,
                 impuestoMes, pct}};
    }
    return {{QStringLiteral("29,5%"), rentaNetaMes, impuestoMes, 29.5}};
}

QString etiquetaSegmentoRenta(const RentaImpuestoMesSegmento &segmento, const std::optional<QString> &regimen)
{
    const QString codigo = codigoRegimen(regimen);
    const QString diezMype = QStringLiteral("10%  MYPE");
    const QString excedente = QStringLiteral("29.5%  excedente");
    if (codigo == QLatin1String("MYPE")) {
        // The rate decides when there is one: up to 10.5 is the first tranche, anything higher the
        // excess. Only without a rate is the text searched, "10" before "29", and if neither
        // appears the label is returned trimmed at the end.
        if (segmento.tasaPct > 0.005)
            return segmento.tasaPct <= 10.5 ? diezMype : excedente;
        const QString etiqueta = segmento.etiqueta.toLower();
        if (etiqueta.contains(QLatin1String("10")))
            return diezMype;
        if (etiqueta.contains(QLatin1String("29")))
            return excedente;
    } else if (codigo == QLatin1String("RER")) {
        // A segment without a positive rate is labelled with 1.5, the same default the coefficient
        // has elsewhere.
        const double pct = segmento.tasaPct <= 0 ? 1.5 : segmento.tasaPct;
        return QStringLiteral("Coef. RER ") + pctEnteroODosDecimales(pct) + QLatin1Char('%');
    }
    return segmento.etiqueta.trimmed();
}

// Adds the month's amounts and groups the segments, skipping empty entries; with no breakdown at
// all it returns nothing. The last entry present supplies the regime and the annual figures, so
// the order of the list matters.
std::optional<RentaRentabilidadDesglose>
fusionarRentaDesgloses(const QList<std::optional<RentaRentabilidadDesglose>> &desgloses)
{
    std::optional<RentaRentabilidadDesglose> out;
    std::vector<RentaImpuestoMesSegmento> segmentos;
    // Maps label and rate to a position in the vector. The vector keeps the segments in order of
    // first appearance, which the hash would not, and a position stays valid when push_back
    // reallocates.
    QHash<QString, qsizetype> segmentoPorClave;
    for (const std::optional<RentaRentabilidadDesglose> &d : desgloses) {
        if (!d)
            continue;
        for (const RentaImpuestoMesSegmento &s : d->segmentos) {
            const QString clave = s.etiqueta.trimmed() + QLatin1Char('|') + doubleShortText(s.tasaPct);
            const auto it = segmentoPorClave.constFind(clave);
            if (it == segmentoPorClave.constEnd()) {
                segmentoPorClave.insert(clave, qsizetype(segmentos.size()));
                segmentos.push_back(s);
                continue;
            }
            RentaImpuestoMesSegmento &grupo = segmentos[std::size_t(*it)];
            grupo.etiqueta = s.etiqueta;
            // Two months with the same label and rate, with bases of 5000 and 4000, end as one
            // segment of 9000.
            grupo.base += s.base;
            grupo.impuesto += s.impuesto;
        }
        // The first breakdown is copied whole, and the `continue` keeps its amounts from being
        // added a second time.
        if (!out) {
            out = *d;
            continue;
        }
        RentaRentabilidadDesglose &m = *out;
        // From here on only the month's own amounts are added. Year-to-date figures already
        // accumulate, and adding them would count earlier months again.
        m.impuestoMes += d->impuestoMes;
        m.rentaNetaMes += d->rentaNetaMes;
        m.rentaBaseMes += d->rentaBaseMes;
        m.baseImponible += d->baseImponible;
        m.gastosDeducibles += d->gastosDeducibles;
        m.costoVentas += d->costoVentas;
        m.gastosOperativos += d->gastosOperativos;
        m.gastosAdministracion += d->gastosAdministracion;
        m.pagoCuenta += d->pagoCuenta;
        m.pagoCuentaPagado += d->pagoCuentaPagado;
        // The regime and the year's figures are the latest month's.
        m.descripcionTasa = d->descripcionTasa;
        m.regimen = d->regimen;
        m.tasaCoeficiente = d->tasaCoeficiente;
        m.uitReferencia = d->uitReferencia;
        m.topeQuinceUit = d->topeQuinceUit;
        m.rentaNetaYtd = d->rentaNetaYtd;
        m.rentaNetaYtdAnterior = d->rentaNetaYtdAnterior;
        m.impuestoRentaYtd = d->impuestoRentaYtd;
        m.adelantosAcumuladosYtd = d->adelantosAcumuladosYtd;
        m.saldoRegularizar = d->saldoRegularizar;
    }
    if (!out)
        return std::nullopt;
    // Replaces the method of the months, even when only one breakdown was present.
    out->metodo = QStringLiteral("periodo_seleccionado");
    // Required because `out` still holds just the first month's segments from the copy.
    out->segmentos = QList<RentaImpuestoMesSegmento>(segmentos.begin(), segmentos.end());
    return out;
}
