/*
 * Decodes a service awaiting collection, builds its display texts and decides whether its
 * detraction still needs a decision. Parsing fails only on a bad service id; other unreadable
 * fields become zero, none or a default. debeElegirDetraccion combines the service's flag, its
 * resolution id and its mode, and copyWith returns a copy in which that question is settled. The
 * original object is left unchanged.
 */
#include "features/modules/cobros/models/servicio_pendiente.h"

#include "features/finance/models/pagos_json.h"
#include "features/modules/cobros/models/cobros_json.h"

#include <QStringList>

using namespace cobros_json;

namespace {

// SUNAT's threshold for code 027 (road freight), the one a service without
// its own detraction amount falls under; compared strictly.
const Decimal kUmbralSpotTransporte = Decimal::fromInteger(400);
// One unit is 0.0001. The comparison is strict, so a detraction of exactly 0.01 does not count as
// an amount.
const Decimal kMinimoDetraccion = Decimal::fromUnits(100); // 0.01

} // namespace

ServicioPendiente ServicioPendiente::fromJson(const QJsonObject &json)
{
    ServicioPendiente s;
    const auto v = [&json](const char *key) { return json.value(QLatin1String(key)); };
    s.idServicio = strictInteger(json, "id_servicio");
    s.idCliente = lenientInteger(v("id_cliente"));
    s.fechaServicio = cobros_json::dateTime(v("fecha_servicio"));
    s.codigo = text(v("codigo"));
    s.numeroGuiaRemision = text(v("numero_guia_remision"));
    s.origen = text(v("origen"));
    s.destino = text(v("destino"));
    s.descripcionCarga = text(v("descripcion_carga"));
    s.montoTotal = numberOrZero(v("monto_total"));
    // An absent currency keeps the member's default, "PEN", which operacionSujetaDetraccionSpot
    // depends on.
    s.moneda = text(v("moneda")).value_or(s.moneda);
    s.cobrado = numberOrZero(v("cobrado"));
    s.pendiente = numberOrZero(v("pendiente"));
    s.montoDetraccion = numberOrZero(v("monto_detraccion"));
    s.modoDetraccion = text(v("modo_detraccion"));
    s.idGastoDetraccion = lenientInteger(v("id_gasto_detraccion"));
    s.idResolucionDetraccion = lenientInteger(v("id_resolucion_detraccion"));
    s.pendienteDetraccion = numberOrZero(v("pendiente_detraccion"));
    s.cobradoNeto = numberOrZero(v("cobrado_neto"));
    s.cobradoDetraccion = numberOrZero(v("cobrado_detraccion"));
    // Only a JSON true counts; the number 1 or the text "true", which flag() would accept, leaves
    // this false.
    s.requiereGestionDetraccion = v("requiere_gestion_detraccion").isBool() && v("requiere_gestion_detraccion").toBool();
    s.clienteNombre = text(v("cliente_nombre"));
    s.clienteNroDoc = text(v("cliente_nro_doc"));
    s.idEjecutora = lenientInteger(v("id_ejecutora"));
    s.ejecutoraNombre = text(v("ejecutora_nombre"));
    s.economicoGenerica = trimmed(v("economico_generica"));
    s.economicoEspecifica = trimmed(v("economico_especifica"));
    s.economicoAmbito = trimmed(v("economico_ambito"));
    return s;
}

QString ServicioPendiente::clienteLabel() const
{
    if (!pagos_json::blank(clienteNombre))
        return *clienteNombre;
    if (!pagos_json::blank(clienteNroDoc))
        return *clienteNroDoc;
    // Last resort when name and document number are both blank: "Cliente #15", or "Cliente #?"
    // without an id.
    return QStringLiteral("Cliente #") + (idCliente ? QString::number(*idCliente) : QStringLiteral("?"));
}

QString ServicioPendiente::descripcionCorta() const
{
    // Blank parts are skipped, so no stray separators appear: guide T001-5 from Lima to Cusco
    // gives "Guía T001-5 · Lima · → Cusco". The cargo is used only when all three are blank.
    QStringList partes;
    if (!pagos_json::blank(numeroGuiaRemision))
        partes << QStringLiteral("Guía ") + *numeroGuiaRemision;
    if (!pagos_json::blank(origen))
        partes << *origen;
    if (!pagos_json::blank(destino))
        partes << QStringLiteral("→ ") + *destino;
    if (!partes.isEmpty())
        return partes.join(QStringLiteral(" · "));
    if (!pagos_json::blank(descripcionCarga))
        return *descripcionCarga;
    return QStringLiteral("Servicio #") + QString::number(idServicio);
}

bool ServicioPendiente::operacionSujetaDetraccionSpot() const
{
    if (montoDetraccion > kMinimoDetraccion)
        return true;
    // PEN 400.00 is not subject and PEN 400.01 is. Another currency is never subject by this test,
    // whatever its total, because the threshold is in soles.
    return moneda.trimmed().toUpper() == QLatin1String("PEN") && montoTotal > kUmbralSpotTransporte;
}

bool ServicioPendiente::modoDetraccionAsignado() const
{
    const QString m = modoDetraccion.value_or(QString()).trimmed().toLower();
    return m == QLatin1String("cliente") || m == QLatin1String("empresa") || m == QLatin1String("exonerada");
}

bool ServicioPendiente::debeElegirDetraccion() const
{
    // An id of 0 or below counts as no resolution, just like an absent one.
    const bool sinResolucion = !idResolucionDetraccion || *idResolucionDetraccion < 1;
    return requiereGestionDetraccion && sinResolucion && !modoDetraccionAsignado();
}

ServicioPendiente ServicioPendiente::copyWith(std::optional<qint64> idGasto, qint64 idResolucion,
                                              std::optional<QString> modo) const
{
    ServicioPendiente s = *this;
    // An absent mode clears the stored one, whereas an absent expense below leaves the stored
    // expense in place.
    s.modoDetraccion = std::move(modo);
    s.idResolucionDetraccion = idResolucion;
    if (idGasto)
        s.idGastoDetraccion = idGasto;
    // Clearing the flag is enough to make debeElegirDetraccion false, even if the given mode is
    // not a recognised one.
    s.requiereGestionDetraccion = false;
    return s;
}
