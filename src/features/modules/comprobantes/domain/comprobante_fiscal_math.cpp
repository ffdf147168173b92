/*
 * Works out the gross, base, IGV and withheld amounts of vouchers in decimal arithmetic, and finds
 * the gross of a detail line whose JSON may fill in only some fields. An amount up to 0.01 counts
 * as missing, so a reading falls through to its next source. brutoDesdeBaseSinIgv turns a base
 * into a gross and normalizarCentimoIgvFiscal absorbs one-cent drift; the line and voucher
 * functions build on both. alinearImportesPorGastoAlTotalCabecera works on a whole list, scaling
 * amounts per expense to the header's total. No function keeps state.
 */
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"

#include <QJsonArray>

#include <algorithm>

namespace {

Decimal cents(std::int64_t n)
{
    // A Decimal unit is a ten-thousandth, so a cent is 100 units and cents(118) is 1.18.
    return Decimal::fromUnits(n * 100);
}

const Decimal kUnCentimo = cents(1);
const Decimal kFactorIgv = cents(118);

QString normTipo(const QString &tipo)
{
    return tipo.trimmed().toLower();
}

bool esUnoDe(const QString &tipo, std::initializer_list<const char16_t *> tipos)
{
    const QString t = normTipo(tipo);
    return std::any_of(tipos.begin(), tipos.end(), [&](const char16_t *x) { return t == QStringView(x); });
}

Decimal m(const QJsonObject &o, const QString &key)
{
    return comprobante_json::monto(o.value(key));
}

// Subtotal, IGV and other charges of a line without a usable total.
Decimal resolverComponentesLinea(const QJsonObject &linea, bool tipoIgv)
{
    const Decimal subtotal = m(linea, QStringLiteral("subtotal"));
    const Decimal igv = m(linea, QStringLiteral("igv"));
    const Decimal otros = m(linea, QStringLiteral("otros_cargos"));
    // With IGV or other charges present the parts are simply added. A lone subtotal is grossed up
    // only for types with IGV: 100 gives 118 on a factura and 100 on a boleta.
    if (igv > kUnCentimo || otros > kUnCentimo)
        return (subtotal + igv + otros).roundedToCents();
    if (subtotal > kUnCentimo)
        return tipoIgv ? brutoDesdeBaseSinIgv(subtotal) : subtotal.roundedToCents();
    return {};
}

Decimal importeFiscalItemFila(const QJsonObject &item)
{
    const Decimal total = m(item, QStringLiteral("total"));
    if (total > kUnCentimo)
        return normalizarCentimoIgvFiscal(total);
    return normalizarCentimoIgvFiscal(
        (m(item, QStringLiteral("subtotal")) + m(item, QStringLiteral("igv")) + m(item, QStringLiteral("otros_cargos")))
            .roundedToCents());
}

Decimal fiscalTotalItemPorIdEconomico(const QJsonObject &comprobante, qint64 idEconomico)
{
    Decimal suma;
    for (const QJsonObject &item : comprobante_json::mapas(comprobante.value(QStringLiteral("items"))))
        if (comprobante_json::entero(item.value(QStringLiteral("id_economico"))) == idEconomico)
            suma += importeFiscalItemFila(item);
    return suma.roundedToCents();
}

Decimal sumaImportes(const ImportesPorGasto &importes)
{
    Decimal suma;
    for (const ImportePorGasto &i : importes)
        suma += i.importe;
    return suma;
}

} // namespace

Decimal roundMonedaFiscal(Decimal monto)
{
    return monto.roundedToCents();
}

Decimal normalizarCentimoIgvFiscal(Decimal monto)
{
    const Decimal v = monto.roundedToCents();
    if (v <= kUnCentimo)
        return {};
    // v is already in cents, so the margin of 0.011 takes in one cent on either side: 117.99 and
    // 118.01 become 118, while 118.02 stays.
    const Decimal entero = v.rounded(0);
    return (v - entero).abs() <= Decimal::fromUnits(110) ? entero : v;
}

Decimal brutoDesdeBaseSinIgv(Decimal base)
{
    // base × 118 is exact; one rounding to cents.
    return normalizarCentimoIgvFiscal((base * 118).dividedBy(Decimal::fromInteger(100), 2));
}

Decimal baseDesdeBrutoConIgv(Decimal bruto)
{
    return bruto.dividedBy(kFactorIgv, 2);
}

Decimal igvDesdeBruto(Decimal bruto)
{
    return (bruto - baseDesdeBrutoConIgv(bruto)).roundedToCents();
}

DesgloseFiscal desglosarBrutoFiscal(Decimal bruto)
{
    const Decimal total = normalizarCentimoIgvFiscal(bruto.roundedToCents());
    const Decimal base = total.dividedBy(kFactorIgv, 2);
    // The IGV is the difference, not a second division, so the parts add up: a gross of 100 gives
    // 84.75 and 15.25.
    return {base, (total - base).roundedToCents(), total};
}

Decimal retencionRhDesdeSubtotal(Decimal subtotal)
{
    if (subtotal <= kUnCentimo)
        return {};
    return (subtotal * 8).dividedBy(Decimal::fromInteger(100), 2);
}

Decimal netoPagadoDesdeMontos(Decimal retencion, Decimal total)
{
    // A withholding above the total gives 0 instead of a negative net.
    return std::max(total - retencion, Decimal()).roundedToCents();
}

Decimal importeRendicionFiscalComprobante(bool aplicaRetencion, const QString &tipo, Decimal retencion,
                                          Decimal subtotal, Decimal total)
{
    if (!(aplicaRetencion && comprobanteEsRh(tipo)))
        return normalizarCentimoIgvFiscal(total);
    // A withholding that was not declared is 8 % of the subtotal, or of the total when there is no
    // subtotal: a total of 100 gives 8 withheld and 92 net.
    if (retencion <= kUnCentimo)
        retencion = retencionRhDesdeSubtotal(subtotal > kUnCentimo ? subtotal : total);
    return netoPagadoDesdeMontos(retencion, total);
}

Decimal importeRendicionFiscalLinea(bool aplicaRetencion, const QString &tipo, Decimal linea, Decimal retencion,
                                    Decimal subtotal, Decimal total)
{
    if (linea <= kUnCentimo)
        return {};
    if (aplicaRetencion && comprobanteEsRh(tipo) && total > kUnCentimo) {
        const Decimal neto = importeRendicionFiscalComprobante(aplicaRetencion, tipo, retencion, subtotal, total);
        // The line takes its share of the net, multiplying first so that only one rounding occurs:
        // 50 out of a total of 100 with a net of 92 gives 46. The check on total also keeps the
        // divisor above zero.
        linea = (linea * neto).dividedBy(total, 2);
    }
    return normalizarCentimoIgvFiscal(linea);
}

bool comprobanteTipoLlevaIgv(const QString &tipo)
{
    return esUnoDe(tipo, {u"factura", u"01", u"nota de débito", u"nota de debito", u"08"});
}

bool comprobanteTipoSoloOperativo(const QString &tipo)
{
    return esUnoDe(tipo, {u"boleta", u"03", u"recibo por honorarios", u"recibo_honorarios", u"honorarios", u"02"});
}

bool comprobanteEsRh(const QString &tipo)
{
    return esUnoDe(tipo, {u"recibo por honorarios", u"recibo_honorarios", u"honorarios", u"02"});
}

QString tipoDesdeComprobante(const QJsonObject &comprobante)
{
    const QJsonValue tipo = comprobante.value(QStringLiteral("tipo"));
    if (!tipo.isUndefined() && !tipo.isNull())
        return comprobante_json::texto(tipo);
    return comprobante_json::texto(comprobante.value(QStringLiteral("tipo_comprobante_sunat")));
}

Decimal importeBrutoFiscalDesdeLinea(const QJsonObject &linea, const QJsonObject &comprobante)
{
    const bool tipoIgv = comprobanteTipoLlevaIgv(tipoDesdeComprobante(comprobante));
    const Decimal tolerancia2 = cents(2);
    const Decimal tolerancia5 = cents(5);

    const Decimal total = m(linea, QStringLiteral("total"));
    if (total > kUnCentimo) {
        const Decimal subtotal = m(linea, QStringLiteral("subtotal"));
        // A total that matches its own subtotal, with no IGV stated, is taken as a base: 100 and
        // 100 on a factura give 118.
        if (tipoIgv && m(linea, QStringLiteral("igv")) <= kUnCentimo && subtotal > kUnCentimo
            && (total - subtotal).abs() <= tolerancia2)
            return brutoDesdeBaseSinIgv(subtotal);
        const Decimal subtotalCabecera = m(comprobante, QStringLiteral("subtotal"));
        // The same reading against the header: a line total of 100 under a header subtotal of 100
        // and total of 118 is a base. Without the last condition, a line equal to a header that
        // shows no gap would be grossed up too.
        if (tipoIgv && subtotalCabecera > kUnCentimo && (total - subtotalCabecera).abs() <= tolerancia5
            && m(comprobante, QStringLiteral("total")) > total + tolerancia5)
            return brutoDesdeBaseSinIgv(total);
        return normalizarCentimoIgvFiscal(total);
    }

    const Decimal componentes = resolverComponentesLinea(linea, tipoIgv);
    if (componentes > kUnCentimo)
        return normalizarCentimoIgvFiscal(componentes);

    const std::optional<qint64> idEconomico = comprobante_json::entero(linea.value(QStringLiteral("id_economico")));
    if (idEconomico && *idEconomico > 0) {
        const Decimal porItems = fiscalTotalItemPorIdEconomico(comprobante, *idEconomico);
        if (porItems > kUnCentimo)
            return porItems;
    }

    for (const QString &key : {QStringLiteral("importe"), QStringLiteral("monto")}) {
        Decimal monto = m(linea, key);
        if (monto <= kUnCentimo)
            continue;
        // These two fields are read as bases when the type bears IGV, so an importe of 100 on a
        // factura gives 118.
        monto = tipoIgv ? brutoDesdeBaseSinIgv(monto) : monto.roundedToCents();
        if (monto > kUnCentimo)
            return normalizarCentimoIgvFiscal(monto);
    }
    return {};
}

ImportesPorGasto alinearImportesPorGastoAlTotalCabecera(const ImportesPorGasto &importes, Decimal subtotalCabecera,
                                                        Decimal totalCabecera)
{
    if (importes.isEmpty())
        return importes;
    const Decimal t = totalCabecera.roundedToCents();
    const Decimal s = sumaImportes(importes).roundedToCents();
    const Decimal b = subtotalCabecera.roundedToCents();

    ImportesPorGasto redondeados = importes;
    for (ImportePorGasto &i : redondeados)
        i.importe = i.importe.roundedToCents();
    // Already within 0.02 of the header, or nothing to compare. This exit also keeps s, the
    // divisor below, above zero.
    if (t <= kUnCentimo || s <= kUnCentimo || (s - t).abs() <= cents(2))
        return redondeados;

    // Three explanations allow scaling: the amounts add up to the header's base; grossed up, they
    // reach its total; or they miss the total by at most 1.00 on a voucher whose base and total
    // differ by IGV. Any other gap is left alone, so that a real difference is not spread over the
    // expenses.
    const bool sumanLaBase = b > kUnCentimo && (s - b).abs() <= cents(5) && t > b + cents(2);
    const bool sonBasesDelTotal = (brutoDesdeBaseSinIgv(s) - t).abs() <= cents(5);
    const Decimal brutoDeB = brutoDesdeBaseSinIgv(b);
    const bool redondeoConIgv = (s - t).abs() <= cents(100) && b > kUnCentimo && t > b + cents(2)
                                && ((brutoDeB - s).abs() <= cents(100) || (brutoDeB - t).abs() <= cents(100));
    if (!sumanLaBase && !sonBasesDelTotal && !redondeoConIgv)
        return redondeados;

    ImportesPorGasto escalados = importes;
    Decimal sumaEscalados;
    qsizetype mayor = 0;
    for (qsizetype i = 0; i < escalados.size(); ++i) {
        // Each share is rounded on its own, so the sum can miss t. Three amounts of 10.01 with a
        // total of 35.44 become 11.81 each, 35.43 in all, and the missing 0.01 makes the one with
        // the greatest id 11.82. If that id is repeated, its first entry takes the remainder.
        escalados[i].importe = (t * importes.at(i).importe).dividedBy(s, 2);
        sumaEscalados += escalados.at(i).importe;
        if (escalados.at(i).idGasto > escalados.at(mayor).idGasto)
            mayor = i;
    }
    const Decimal resto = (t - sumaEscalados).roundedToCents();
    if (resto != Decimal())
        escalados[mayor].importe = (escalados.at(mayor).importe + resto).roundedToCents();
    return escalados;
}
