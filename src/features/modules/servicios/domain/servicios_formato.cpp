/*
 * Builds the texts and marks that show a service in the table and on the cards. Missing or blank
 * fields mostly come out as kNada, so functions that build on others compare with kNada to learn
 * whether there was a value. Quantities start from the raw tariff key of servicios_kpi, which
 * picks between bags and weight; the table and the card then write the same figure differently.
 * Stage states are parsed from their stored text first, and the text and the mark are chosen by
 * separate functions whose rules differ in places. No state is kept between calls.
 */
#include "features/modules/servicios/domain/servicios_formato.h"

#include "core/formatting/app_format.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QLocale>

#include <cmath>

namespace servicios_formato {

namespace {

// Folds missing and blank into one empty string, so callers need a single isEmpty() test.
QString trimmedOr(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The table also reads this spelling as complete; to the stage rules it is no state they know.
bool completado(const ServicioEtapaEstado &e)
{
    return e == ServicioEtapaEstado::otro && e.normalizado() == QLatin1String("completado");
}

QString orNada(const QString &text)
{
    return text.isEmpty() ? kNada : text;
}

QString moneda(const Servicio &s)
{
    // The code is trimmed but keeps its case; a missing or blank one counts as PEN.
    const QString m = trimmedOr(s.fleteMoneda);
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

QString money(const std::optional<Decimal> &amount, const Servicio &s)
{
    // Only a missing amount gives "—"; an amount of 0 is still formatted as money.
    return amount ? formatAppCurrency(*amount, moneda(s)) : kNada;
}

bool isWhole(double v)
{
    return std::floor(v) == v;
}

QString fixed(double v, int decimals)
{
    return Decimal::fromDouble(v).toString(decimals);
}

// "1 bolsa", "3 bolsas", or the fraction written by `fraction`; "—" for none or 0.
template<typename Fraction>
QString bolsas(const Servicio &s, Fraction fraction)
{
    // Written as a negated ">" so that NaN is turned away together with 0 and negative counts.
    if (!s.cantidadBolsasTicket || !(*s.cantidadBolsasTicket > 0))
        return kNada;
    const double n = *s.cantidadBolsasTicket;
    // A whole count is written without decimals, so 3.0 gives "3 bolsas"; only something like 2.5
    // reaches `fraction`.
    if (isWhole(n))
        return n == 1 ? QStringLiteral("1 bolsa") : QString::number(qint64(n)) + QStringLiteral(" bolsas");
    return fraction(n) + QStringLiteral(" bolsas");
}

QString unidadOrTn(const Servicio &s)
{
    const QString u = trimmedOr(s.unidadTicket);
    return u.isEmpty() ? QStringLiteral("TN") : u;
}

} // namespace

QString fecha(const Servicio &s)
{
    return s.fechaServicio ? s.fechaServicio->toString(QStringLiteral("yyyy-MM-dd")) : kNada;
}

QString codigo(const Servicio &s)
{
    return orNada(trimmedOr(s.codigo));
}

QString cliente(const Servicio &s)
{
    return orNada(trimmedOr(s.clienteNombre));
}

QString ejecutora(const Servicio &s, const servicios_kpi::NombresEjecutora &nombres)
{
    // An id without a known name still gives a text, such as "Ejecutora #7"; "—" means there is no
    // id at all.
    return s.idEjecutora ? servicios_kpi::ejecutoraLabel(*s.idEjecutora, nombres) : kNada;
}

QString ruta(const Servicio &s)
{
    const QString origen = trimmedOr(s.fleteLugarOrigen);
    const QString destino = trimmedOr(s.fleteLugarDestino);
    // With one end missing the other stands alone, without an arrow. Both blank has to be tested
    // first, or the next test would return an empty destination.
    if (origen.isEmpty() && destino.isEmpty())
        return kNada;
    if (origen.isEmpty())
        return destino;
    if (destino.isEmpty())
        return origen;
    return origen + QStringLiteral(" → ") + destino;
}

QString montoFlete(const Servicio &s)
{
    return money(s.fleteMontoBase, s);
}

QString total(const Servicio &s)
{
    return money(s.totalFactura, s);
}

QString tarifaTabla(const Servicio &s)
{
    const QString raw = servicios_kpi::tarifaServicioRaw(s);
    // "sin" needs its own test because it is one of the known keys. Unknown keys are stopped here
    // too; otherwise etiquetaTipoTarifaMetrica would label them "Sin tipo".
    if (raw.isEmpty() || raw == QLatin1String("sin") || !servicios_kpi::tarifaKeysConocidas().contains(raw))
        return kNada;
    return servicios_kpi::etiquetaTipoTarifaMetrica(raw);
}

QString peso(const Servicio &s)
{
    // Only a missing weight gives "—". A weight of 0 is written, unlike a bag count of 0.
    if (!s.pesoTicket)
        return kNada;
    return fixed(*s.pesoTicket, 2) + QLatin1Char(' ') + unidadOrTn(s);
}

QString cantidadTabla(const Servicio &s)
{
    const QString raw = servicios_kpi::tarifaServicioRaw(s);
    // The table keeps a fraction at its shortest form, so 2.125 stays "2.125 bolsas", while
    // cantidadCard rounds it to two decimals. The C locale keeps the point as decimal sign.
    if (raw == QLatin1String("bolsa"))
        return bolsas(s, [](double n) { return QLocale::c().toString(n, 'g', QLocale::FloatingPointShortest); });
    return peso(s);
}

QString cantidadCard(const Servicio &s)
{
    const QString raw = servicios_kpi::tarifaServicioRaw(s);
    if (raw == QLatin1String("bolsa"))
        return bolsas(s, [](double n) { return fixed(n, 2); });
    // Trip, hour, blank and unknown tariffs show the plain weight, as the table does. Only
    // "tonelada" and "otro" go on to the worded form below.
    if (raw != QLatin1String("tonelada") && raw != QLatin1String("otro"))
        return peso(s);
    if (!s.pesoTicket)
        return kNada;
    const double v = *s.pesoTicket;
    const QString number = isWhole(v) ? QString::number(qint64(v)) : fixed(v, 2);
    const QString stored = trimmedOr(s.unidadTicket);
    // A missing unit is read as tonnes. 12 gives "12 toneladas" and 1 gives "1 tonelada"; with a
    // stored unit of "KG", 500 gives "500 KG".
    if (stored.isEmpty() || servicios_unidad_peso::leer(stored) == servicios_unidad_peso::UnidadPeso::toneladas)
        return number == QLatin1String("1") ? QStringLiteral("1 tonelada") : number + QStringLiteral(" toneladas");
    return (number + QLatin1Char(' ') + stored).trimmed();
}

QString prefijoCantidadOTipoCard(const Servicio &s)
{
    const QString cantidad = cantidadCard(s);
    if (cantidad != kNada)
        return cantidad;
    const QString tarifa = tarifaTabla(s);
    // Gives an empty string rather than "—", so that lineaCantidadFlete can leave out the prefix
    // and its separator.
    return tarifa != kNada ? tarifa : QString();
}

QString lineaCantidadFlete(const Servicio &s)
{
    const QString prefijo = prefijoCantidadOTipoCard(s);
    // The amount is tested before montoFlete is called, so its "—" never ends up beside a prefix.
    // "—" is returned only when both halves are empty.
    const QString monto = s.fleteMontoBase ? montoFlete(s) : QString();
    if (!prefijo.isEmpty() && !monto.isEmpty())
        return prefijo + QStringLiteral(" · ") + monto;
    if (!prefijo.isEmpty())
        return prefijo;
    return monto.isEmpty() ? kNada : monto;
}

QString lineaEjecutoraCodigo(const Servicio &s, const servicios_kpi::NombresEjecutora &nombres)
{
    const QString unidad = ejecutora(s, nombres);
    const QString code = trimmedOr(s.codigo);
    const QString sep = unidad != kNada && !code.isEmpty() ? QStringLiteral(" · ") : QString();
    return unidad + sep + orNada(code);
}

QString statusTooltip(const QString &estado)
{
    const ServicioEtapaEstado e = ServicioEtapaEstado::desdeWire(estado);
    if (e == ServicioEtapaEstado::observado)
        return QStringLiteral("Observado");
    // A stage that does not apply reads as "Completo" here, yet statusMarca gives it the waiting
    // mark.
    if (e == ServicioEtapaEstado::completo || e == ServicioEtapaEstado::noAplica || completado(e))
        return QStringLiteral("Completo");
    // Only the underscore spelling: the table reads "en proceso" with a blank as pending.
    if (e.normalizado() == QLatin1String("en_proceso"))
        return QStringLiteral("En proceso");
    return QStringLiteral("Pendiente");
}

Marca statusMarca(const QString &estado)
{
    const ServicioEtapaEstado e = ServicioEtapaEstado::desdeWire(estado);
    if (e == ServicioEtapaEstado::observado)
        return Marca::observado;
    if (e == ServicioEtapaEstado::completo || completado(e))
        return Marca::completo;
    return Marca::espera;
}

QString operativoLabel(const Servicio &s)
{
    // Operational closure outranks the stored state; the state text is read only while the service
    // is open.
    return s.cerradoOperativo() ? QStringLiteral("Confirmado") : statusTooltip(s.estadoServicioOperativo);
}

Marca operativoMarca(const Servicio &s)
{
    // Depends on closure alone: an open service gets the waiting mark even where operativoLabel
    // says "Observado".
    return s.cerradoOperativo() ? Marca::completo : Marca::espera;
}

QString transportistaTooltip(const Servicio &s)
{
    // The stage rule also looks at the transport mode, so a stage that meets it reads as
    // "Completo" whatever state text is stored.
    if (Servicio::esTransportistaEtapaCumple(s.estadoTransportista, s.modoTransportista))
        return statusTooltip(QStringLiteral("completo"));
    return statusTooltip(s.estadoTransportista);
}

QString gastosRecurrentesLabel(const Servicio &s)
{
    // Confirmed is tested before assigned, so it wins when both hold. gastosRecurrentesMarca tests
    // in the same order, and the two must stay in step for the text and the mark to agree.
    if (s.gastosRecurrentesConfirmado())
        return QStringLiteral("Confirmado");
    if (s.gastosRecurrentesMostrarVerde())
        return QStringLiteral("Asignado");
    return QStringLiteral("Pendiente");
}

Marca gastosRecurrentesMarca(const Servicio &s)
{
    if (s.gastosRecurrentesConfirmado())
        return Marca::completo;
    if (s.gastosRecurrentesMostrarVerde())
        return Marca::asignado;
    return Marca::espera;
}

} // namespace servicios_formato
