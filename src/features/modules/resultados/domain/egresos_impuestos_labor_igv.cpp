/*
 * Derives IGV figures from JSON summary blocks: the amount to pay, the sales and credit-note
 * amounts, and the period a summary belongs to. One formula, debit minus credit minus
 * detracciones, feeds the expense, the parsed breakdown and the aligned net. Alignment scales a
 * block first and derives its net afterwards, while the multi-month merge adds several summaries
 * key by key. Several readers pick their source by which keys exist, so the merge leaves out an
 * amount that no month holds.
 */
#include "core/api/json_readers.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"

#include <array>
#include <cmath>

namespace {

// Half a cent: an amount has to exceed this to count as something, so exactly 0.005 is still
// treated as zero.
const Decimal kUmbralIgv = Decimal::fromUnits(50);          // 0.005
const Decimal kUmbralSumaMensual = Decimal::fromUnits(200); // 0.02

bool tieneClave(const QJsonObject &m, const char *clave)
{
    return m.contains(QLatin1String(clave));
}

Decimal detraccionesDelBloque(const QJsonObject &b)
{
    // `detracciones` wins whenever it is present, even at 0; `detraccion_mes` is read only in its
    // absence.
    return montoSinComas(b, renta::presente(b, "detracciones") ? "detracciones" : "detraccion_mes");
}

// The keys the alignment scales.
constexpr std::array<const char *, 16> kClavesIgvEscaladas{
    "ventas_gravadas",     "ventas_netas",     "ventas_facturas",        "igv_facturas",
    "notas_credito_base",  "notas_credito_igv", "igv_debito",            "ventas_gravadas_sunat",
    "igv_debito_sunat",    "igv_debito_gravado_sunat", "compras_gravadas", "igv_credito",
    "detracciones",        "igv_por_pagar",    "igv_neto_operativo",     "impuesto_resultante"};

// The keys the multi-month merge sums.
constexpr std::array<const char *, 17> kClavesIgvFusion{
    "ventas_gravadas",   "ventas_netas",          "ventas_facturas",  "igv_facturas",
    "notas_credito_base", "notas_credito_igv",    "igv_debito",       "ventas_gravadas_sunat",
    "igv_debito_sunat",  "igv_debito_gravado_sunat", "compras_gravadas", "compras_gravadas_sunat",
    "igv_credito",       "igv_credito_sunat",     "detracciones",     "igv_por_pagar",
    "igv_neto_operativo"};

// merged[key] += month[key] for each key either map holds.
void sumarClaves(QJsonObject &fusion, const QJsonObject &mes, const char *const *claves, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const QLatin1String clave(claves[i]);
        // A key absent on both sides stays absent instead of becoming 0, because parVentasIgv and
        // igvEgresoDesdeResumen branch on the presence of a key, not on its amount.
        if (!mes.contains(clave) && !fusion.contains(clave))
            continue;
        const Decimal suma = montoSinComas(fusion.value(clave)) + montoSinComas(mes.value(clave));
        fusion.insert(clave, suma.toDouble());
    }
}

std::optional<int> enteroIgv(const QString &texto)
{
    bool ok = false;
    const int n = texto.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

Decimal IgvRentabilidadDesglose::igvPorPagarVista() const
{
    // A balance in the taxpayer's favour is negative; it is shown as 0 here while the field keeps
    // its sign.
    return std::max(Decimal(), igvPorPagar);
}

bool IgvRentabilidadDesglose::tieneLiquidacion() const
{
    // Only the balance is compared by absolute value, since it is the one that goes negative when
    // credit and detracciones exceed the debit.
    return igvDebito > kUmbralIgv || igvCredito > kUmbralIgv || detracciones > kUmbralIgv
        || igvPorPagar.abs() > kUmbralIgv;
}

bool IgvRentabilidadDesglose::egresoEsSumaMensual() const
{
    // True when the stored balance does not follow from its own parts. With debit 180, credit 100
    // and detracciones 20 the parts give 60, so a stored 75 is 15 away and counts as a sum of
    // months, while 60.02 is still within tolerance.
    return (igvDebito - igvCredito - detracciones - igvPorPagar).abs() > kUmbralSumaMensual;
}

Decimal igvPorPagarComoModuloImpuestos(const QJsonObject &b)
{
    // The result is not clamped: 1000 - 1200 - 50 gives -250, and callers have to accept a
    // negative balance.
    return montoSinComas(b, "igv_debito") - montoSinComas(b, "igv_credito") - detraccionesDelBloque(b);
}

Decimal igvEgresoDesdeResumen(const QJsonObject &b)
{
    // Either key is enough to recompute, even with a value of 0. The stored nets serve only blocks
    // that carry neither debit nor credit.
    if (tieneClave(b, "igv_debito") || tieneClave(b, "igv_credito"))
        return igvPorPagarComoModuloImpuestos(b);
    return montoSinComas(b, renta::presente(b, "igv_neto_operativo") ? "igv_neto_operativo" : "igv_por_pagar");
}

ParVentasIgv parVentasIgv(const QJsonObject &b)
{
    ParVentasIgv par;
    par.ventasNetas = montoSinComas(b, tieneClave(b, "ventas_netas") ? "ventas_netas" : "ventas_gravadas");
    par.igvDebito = montoSinComas(b, "igv_debito");
    par.notasCreditoBase = montoSinComas(b, "notas_credito_base");
    par.notasCreditoIgv = montoSinComas(b, "notas_credito_igv");
    // Any of these keys means the block separates invoices from credit notes, so the invoice side
    // is read on its own. Without them the invoice figures equal the net ones.
    if (tieneClave(b, "ventas_facturas") || tieneClave(b, "notas_credito_base") || tieneClave(b, "notas_credito_igv")) {
        par.ventasFacturas = montoSinComas(b, "ventas_facturas");
        par.igvFacturas = tieneClave(b, "igv_facturas") ? montoSinComas(b, "igv_facturas") : par.igvDebito;
    } else {
        par.ventasFacturas = par.ventasNetas;
        par.igvFacturas = par.igvDebito;
    }
    return par;
}

std::optional<IgvRentabilidadDesglose> parseIgvRentabilidadDesglose(const QJsonObject &b)
{
    if (b.isEmpty())
        return std::nullopt;
    const ParVentasIgv par = parVentasIgv(b);
    const Decimal compras = montoSinComas(b, "compras_gravadas");
    const Decimal credito = montoSinComas(b, "igv_credito");
    const Decimal detracciones = montoSinComas(b, "detracciones");
    const Decimal pagar = igvPorPagarComoModuloImpuestos(b);
    // A block with nothing above the threshold yields no breakdown at all. The balance is tested
    // by absolute value so that a credit balance alone keeps the breakdown.
    if (par.ventasFacturas <= kUmbralIgv && par.ventasNetas <= kUmbralIgv && par.igvDebito <= kUmbralIgv
        && compras <= kUmbralIgv && credito <= kUmbralIgv && detracciones <= kUmbralIgv
        && pagar.abs() <= kUmbralIgv)
        return std::nullopt;
    // Base and IGV of the notes are kept or zeroed together: one of them above the threshold is
    // enough to keep both.
    const bool conNotas = par.notasCreditoBase > kUmbralIgv || par.notasCreditoIgv > kUmbralIgv;
    // The values are matched by position, so this order has to follow the field order of the
    // struct.
    return IgvRentabilidadDesglose{par.ventasNetas,
                                   par.igvDebito,
                                   par.ventasFacturas,
                                   par.igvFacturas,
                                   conNotas ? par.notasCreditoBase : Decimal(),
                                   conNotas ? par.notasCreditoIgv : Decimal(),
                                   compras,
                                   credito,
                                   detracciones,
                                   pagar};
}

QJsonObject alinearFv621IgvConModuloImpuestos(const QJsonObject &resumen, double factor)
{
    const QJsonValue bloque = resumen.value(QStringLiteral("resumen_igv"));
    if (resumen.isEmpty() || !bloque.isObject() || bloque.toObject().isEmpty())
        return resumen;
    QJsonObject igv = bloque.toObject();
    // A factor within 0.0005 of 1 leaves the amounts as they came, which avoids rounding them
    // again for nothing.
    if (std::abs(factor - 1.0) > 0.0005) {
        for (const char *c : kClavesIgvEscaladas) {
            const QLatin1String clave(c);
            if (igv.contains(clave))
                igv.insert(clave, redondeoDinero(montoSinComas(igv.value(clave)), factor).toDouble());
        }
    }
    // Comes after the scaling so that the net matches the scaled parts. At factor 0.5, debit 1000,
    // credit 600 and detracciones 100 become 500, 300 and 50, and the net is 150. It overwrites
    // the scaled net and is written even when the factor is 1.
    igv.insert(QStringLiteral("igv_neto_operativo"), igvPorPagarComoModuloImpuestos(igv).toDouble());
    QJsonObject out = resumen;
    out.insert(QStringLiteral("resumen_igv"), igv);
    return out;
}

QJsonObject fusionarFv621ParaMultiMes(const QList<QJsonObject> &resumenes)
{
    QList<QJsonObject> meses;
    for (const QJsonObject &r : resumenes) {
        if (!r.isEmpty())
            meses.append(r);
    }
    if (meses.isEmpty())
        return {};
    // A single month passes through whole, with the keys that the merge below would drop.
    if (meses.size() == 1)
        return meses.front();
    static constexpr std::array<const char *, 3> kClavesRenta{"pago_cuenta", "base_imponible", "impuesto_renta"};
    static constexpr std::array<const char *, 1> kClavesCierre{"impuesto_renta_pagado"};
    QJsonObject igv;
    QJsonObject renta;
    QJsonObject cierre;
    for (const QJsonObject &mes : meses) {
        sumarClaves(igv, renta::mapa(mes, "resumen_igv"), kClavesIgvFusion.data(), kClavesIgvFusion.size());
        const QJsonObject rentaMes = renta::mapa(mes, "resumen_renta");
        sumarClaves(renta, rentaMes, kClavesRenta.data(), kClavesRenta.size());
        // A rate cannot be added up, so the last month that carries one decides it.
        if (rentaMes.contains(QStringLiteral("tasa_aplicada")))
            renta.insert(QStringLiteral("tasa_aplicada"), rentaMes.value(QStringLiteral("tasa_aplicada")));
        sumarClaves(cierre, renta::mapa(mes, "cierre"), kClavesCierre.data(), kClavesCierre.size());
    }
    QJsonObject out{{QStringLiteral("resumen_igv"), igv}, {QStringLiteral("resumen_renta"), renta}};
    if (!cierre.isEmpty())
        out.insert(QStringLiteral("cierre"), cierre);
    return out;
}

QString periodoDesdeFv621(const QJsonObject &resumen)
{
    const char *clave = renta::presente(resumen, "periodo") ? "periodo" : "periodo_yyyymm";
    const QString texto = json::text(resumen.value(QLatin1String(clave))).trimmed();
    // Six characters that parse as an integer are taken as already being year and month, and
    // returned unchanged.
    if (texto.size() == 6 && enteroIgv(texto))
        return texto;
    if (!texto.contains(QLatin1Char('-')))
        return {};
    const QStringList partes = texto.split(QLatin1Char('-'));
    if (partes.size() < 2)
        return {};
    const std::optional<int> anio = enteroIgv(partes[0]);
    const std::optional<int> mes = enteroIgv(partes[1]);
    if (!anio || !mes || *mes < 1 || *mes > 12)
        return {};
    // The month is padded to two digits: "2024-3" gives "202403". Parts after the second are
    // ignored, so "2024-03-15" gives the same.
    return QString::number(*anio) + QStringLiteral("%1").arg(*mes, 2, 10, QLatin1Char('0'));
}
