/*
 * Holds the arithmetic and text rules for labour charges and income tax that the group builders
 * and views share. The breakdown methods keep no state beyond their struct's fields: each derived
 * figure is recomputed on call, and totals and presence tests build on the smaller methods. The
 * concept rules classify an expense or catalogue entry from its trimmed, lower-cased texts and its
 * detractions flag, with tax rubros tested before the payroll and ESSALUD names. The readers at
 * the end turn a JSON value into an amount and fall back to 0.
 */
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"

#include "features/modules/contabilidad/utils/sire_declaracion_reglas.h"

#include <algorithm>

namespace {

// Half a cent. Tests use a strict comparison, so an amount of exactly 0.005 still counts as
// nothing.
const Decimal kUmbralLabor = Decimal::fromUnits(50); // 0.005

QString textoRegla(const std::optional<QString> &texto)
{
    return texto.value_or(QString()).trimmed().toLower();
}

bool esPlanillaViaPagos(const std::optional<QString> &especifica)
{
    const QString e = textoRegla(especifica);
    return e == QLatin1String("pago de planilla") || e == QLatin1String("afp/onp");
}

// The rate × 100 as a whole number when it is one, else with two decimals.
QString porcentajeCoeficiente(Decimal tasa)
{
    // A rate of 0.01 gives 1, whose units divide evenly, so it prints "1"; 0.015 gives 1.5 and
    // prints "1.50".
    const Decimal pct = tasa * 100;
    return pct.units() % Decimal::kUnitsPerOne == 0 ? pct.toString(0) : pct.toString(2);
}

} // namespace

// ---- Labour ----

Decimal LaborRentabilidadDesglose::costoPlanilla() const
{
    return std::max(Decimal(), essalud);
}

Decimal LaborRentabilidadDesglose::compensacionTotal() const
{
    Decimal suma;
    for (const LaborCompensacionConcepto &c : conceptos)
        suma += c.monto;
    return suma;
}

Decimal LaborRentabilidadDesglose::total() const
{
    // The floor is applied again because compensation and other charges are not floored on their
    // own and can pull the sum below 0.
    return std::max(Decimal(), costoPlanilla() + compensacionTotal() + otrasCargas);
}

bool LaborRentabilidadDesglose::tienePlanilla() const
{
    return costoPlanilla() > kUmbralLabor;
}

bool LaborRentabilidadDesglose::tieneCompensacion() const
{
    return compensacionTotal() > kUmbralLabor;
}

bool LaborRentabilidadDesglose::tieneDatos() const
{
    // Each part must pass the threshold by itself: three parts of 0.004 sum to 0.012 and still
    // count as no data.
    return tienePlanilla() || tieneCompensacion() || otrasCargas > kUmbralLabor;
}

// ---- Income tax ----

QString RentaRentabilidadDesglose::regimenCodigo() const
{
    return regimen.value_or(QString()).trimmed().toUpper();
}

bool RentaRentabilidadDesglose::esMype() const
{
    return regimenCodigo() == QLatin1String("MYPE");
}

bool RentaRentabilidadDesglose::esRer() const
{
    return regimenCodigo() == QLatin1String("RER");
}

bool RentaRentabilidadDesglose::esGeneral() const
{
    const QString c = regimenCodigo();
    // An empty code belongs to no regime, so esMype, esRer and esGeneral can all be false.
    return !c.isEmpty() && c != QLatin1String("MYPE") && c != QLatin1String("RER");
}

Decimal RentaRentabilidadDesglose::saldoPagoCuentaMes() const
{
    return std::max(Decimal(), pagoCuenta - pagoCuentaPagado);
}

Decimal RentaRentabilidadDesglose::tasaCoeficienteEfectiva() const
{
    // A value of 1 or more is read as percent: 1.5 becomes 0.015 and exactly 1 becomes 0.01, while
    // 0.015 stays as it is.
    if (tasaCoeficiente > Decimal())
        return tasaCoeficiente >= Decimal::fromInteger(1) ? tasaCoeficiente.dividedBy(Decimal::fromInteger(100))
                                                          : tasaCoeficiente;
    // With no positive coefficient the default is 1 % for MYPE and 1.5 % otherwise, RER and an
    // empty regime included.
    return esMype() ? Decimal::fromUnits(100) : Decimal::fromUnits(150);
}

QString RentaRentabilidadDesglose::coefPagoCuentaLabel() const
{
    const QString prefijo = esMype() ? QStringLiteral("Coef. MYPE ")
                                     : (esRer() ? QStringLiteral("Coef. RER ") : QStringLiteral("Coef. "));
    return prefijo + porcentajeCoeficiente(tasaCoeficienteEfectiva()) + QLatin1Char('%');
}

Decimal RentaRentabilidadDesglose::faltaParaTopeUit() const
{
    // Without a usable cap there is no distance to measure, so 0 here can mean "no cap" as well as
    // "cap reached".
    if (topeQuinceUit <= kUmbralLabor)
        return Decimal();
    return std::max(Decimal(), topeQuinceUit - rentaNetaYtd);
}

bool RentaRentabilidadDesglose::dentroTope15Uit() const
{
    // Income up to half a cent over the cap still counts as inside, which absorbs rounding.
    return esMype() && topeQuinceUit > kUmbralLabor && rentaNetaYtd <= topeQuinceUit + kUmbralLabor;
}

// ---- Concept rules ----

bool rubroPermiteCuentaDetracciones(bool permite, const std::optional<QString> &generica,
                                    const std::optional<QString> &grupo)
{
    return permite || esRubroImpuestoODetraccionLabels(generica, grupo);
}

bool economicoEnImpuestosYCargas(const Economico *economico)
{
    return economico
        && rubroPermiteCuentaDetracciones(economico->permitePagoCuentaDetracciones, economico->generica,
                                          economico->grupo);
}

bool gastoEnImpuestosYCargas(const GastoPendiente &gasto)
{
    return rubroPermiteCuentaDetracciones(gasto.permitePagoCuentaDetraccionesRubro, gasto.economicoGenerica,
                                          gasto.economicoGrupo);
}

bool esConceptoCargaEmpleador(const QString &concepto)
{
    return concepto.trimmed().toLower() == QLatin1String("aporte_empleador");
}

bool especificaEsEssalud(const std::optional<QString> &especifica)
{
    return textoRegla(especifica) == QLatin1String("essalud");
}

Decimal gastoEssaludDesdeMovimiento(const MovimientoPlanilla &movimiento)
{
    return std::max(Decimal(), movimiento.aporteEmpleador);
}

bool gastoEnCargasEmpleadorImpuestos(const GastoPendiente &gasto)
{
    // The tax and detraction exclusion must come first, since gastoEnImpuestosYCargas also accepts
    // rubros by those labels.
    if (gasto.esRubroImpuestoODetraccion())
        return false;
    if (!especificaEsEssalud(gasto.economicoEspecifica) && !gastoEnImpuestosYCargas(gasto))
        return false;
    return gasto.montoTotal > kUmbralLabor || gasto.pagado > kUmbralLabor;
}

bool economicoEnCargasEmpleador(const Economico *economico)
{
    if (!economico || esRubroImpuestoODetraccionLabels(economico->generica, economico->grupo))
        return false;
    // Tax labels were ruled out above, so the second test can now pass only through the entry's
    // detractions flag.
    return especificaEsEssalud(economico->especifica) || economicoEnImpuestosYCargas(economico);
}

bool esRubroPlanillaViaPagosEconomico(const Economico *economico)
{
    if (!economico || economicoEnImpuestosYCargas(economico))
        return false;
    return esPlanillaViaPagos(economico->especifica);
}

bool gastoEsPlanillaViaPagos(const GastoPendiente &gasto, const CatalogoEconomicos &economicos)
{
    if (gastoEnImpuestosYCargas(gasto))
        return false;
    // The catalogue entry is tried first. A missing entry, or one that does not match, still
    // leaves the decision to the text held on the expense.
    if (gasto.idEconomico) {
        const auto it = economicos.constFind(*gasto.idEconomico);
        if (it != economicos.constEnd() && esRubroPlanillaViaPagosEconomico(&*it))
            return true;
    }
    return esPlanillaViaPagos(gasto.economicoEspecifica);
}

// ---- Readers ----

Decimal montoSinComas(const QJsonValue &valor)
{
    // A value that does not read becomes 0, so callers cannot tell it from a real zero; test
    // presence first where that matters.
    return montoSireDesdeValor(valor).value_or(Decimal());
}

Decimal montoSinComas(const QJsonObject &mapa, const char *clave)
{
    return montoSinComas(mapa.value(QLatin1String(clave)));
}
