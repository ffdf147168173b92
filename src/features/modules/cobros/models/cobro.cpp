/*
 * Turns the service's JSON into collections and their closing exceptions, then derives from the
 * stored fields the texts that lists and the cash ledger show. Reading is strict about a few
 * identifiers, which throw, and lenient about the rest, which fall back to another key, a default
 * or none. The label methods are const, read only the fields and build on one another: each tries
 * its sources from the most to the least specific and ends in a dash or a fixed text. Whether a
 * collection is an administrative income, decided from its origin alone, selects which sources the
 * ledger texts use.
 */
#include "features/modules/cobros/models/cobro.h"

#include "core/api/json_money.h"
#include "features/finance/models/pagos_json.h"
#include "features/modules/cobros/models/cobros_json.h"
#include "features/modules/cobros/models/ingreso_administrativo.h"

using namespace cobros_json;

namespace {

// Doubles as the "nothing to show" signal: methods below compare another label with it to decide
// whether to try their next source. Changing it in one label alone would stop those fallbacks.
const QString kGuion = QStringLiteral("—");

// Folds absent and blank text into none, so callers can chain fallbacks with a plain `if`. The
// dereference relies on `blank` being true for an absent value.
std::optional<QString> noVacio(const std::optional<QString> &t)
{
    if (pagos_json::blank(t))
        return std::nullopt;
    return t->trimmed();
}

// The first present of the record's two keys, then the economic object's.
std::optional<QString> textoEconomico(const QJsonObject &record, const QJsonObject &economico, const char *key,
                                      const char *key2, bool conAmbito = false)
{
    // Both spellings are tried on the record before the nested object is looked at, so a camelCase
    // key on the record wins over a snake_case one inside `economico`.
    for (const QJsonObject *o : {&record, &economico}) {
        const QJsonValue v = firstPresent(*o, {key, key2});
        // The first present value ends the search, even if `text` makes nothing of it.
        if (present(v))
            return text(v);
    }
    // The bare `ambito` key is a last resort, reached only when neither object has the longer
    // keys.
    if (conAmbito)
        for (const QJsonObject *o : {&record, &economico})
            if (const QJsonValue v = o->value(QStringLiteral("ambito")); present(v))
                return text(v);
    return std::nullopt;
}

} // namespace

ExcepcionCobro ExcepcionCobro::fromJson(const QJsonObject &json)
{
    // The result is dropped; the call is here for its check, which throws before any field is
    // filled.
    strictInteger(json, "id_cobro");
    ExcepcionCobro e;
    const QString tipo = text(json.value(QStringLiteral("tipo"))).value_or(QString()).trimmed().toLower();
    // Anything but "exceso", a missing type included, reads as defecto; case and outer spaces
    // don't matter, so " Exceso " is still exceso.
    e.tipo = tipo == QLatin1String("exceso") ? ExcepcionCobroTipo::exceso : ExcepcionCobroTipo::defecto;
    // The two totals fall back to a default Decimal, so a missing one can't be told from that
    // value afterwards; the discount and custody amounts below stay none instead.
    e.montoTotalReferencia = optionalNumber(json.value(QStringLiteral("monto_total_referencia"))).value_or(Decimal());
    e.montoCobroPagoTotal = optionalNumber(json.value(QStringLiteral("monto_cobro_pago_total"))).value_or(Decimal());
    e.montoDescuento = optionalNumber(json.value(QStringLiteral("monto_descuento")));
    e.montoCustodia = optionalNumber(json.value(QStringLiteral("monto_custodia")));
    e.moneda = text(json.value(QStringLiteral("moneda"))).value_or(e.moneda);
    e.motivo = text(json.value(QStringLiteral("motivo")));
    e.cerradoEnUtc = cobros_json::dateTime(firstPresent(json, {"cerrado_en_utc", "cerradoEnUtc"}));
    return e;
}

Cobro Cobro::fromJson(const QJsonObject &json)
{
    Cobro c;
    c.idCobro = strictInteger(json, "id_cobro");
    // Checked but not stored: a record without a whole organization number is refused.
    strictInteger(json, "id_organizacion");
    const auto v = [&json](const char *key) { return json.value(QLatin1String(key)); };
    // A business date: an unreadable one is no date, so no save writes today back.
    c.fechaCobro = json::plainDate(v("fecha_cobro"));
    // A numeric text reads too: "150.00" must not become a zero collection.
    c.monto = json::decimalOr0(v("monto"));
    // Passing the field itself to `value_or` keeps the default set in the struct, here "PEN", when
    // the service sends no text.
    c.moneda = text(v("moneda")).value_or(c.moneda);
    c.metodo = text(v("metodo")).value_or(c.metodo);
    c.referencia = text(v("referencia"));
    c.idInstrumentoLibro = lenientInteger(firstPresent(json, {"id_instrumento_libro", "id_cuenta_empresa"}));
    c.idTercero = lenientInteger(v("id_tercero"));
    c.idServicio = lenientInteger(v("id_servicio"));
    c.estado = text(v("estado")).value_or(c.estado);
    c.fechaCreacion = cobros_json::dateTime(v("fecha_creacion"));
    c.terceroNombre = text(v("tercero_nombre"));
    c.terceroNroDoc = text(v("tercero_nro_doc"));
    c.servicioGuia = text(v("servicio_guia"));
    c.servicioCodigo = text(v("servicio_codigo"));
    c.servicioFechaServicio = cobros_json::dateTime(v("servicio_fecha_servicio"));
    c.servicioOrigen = trimmed(firstPresent(json, {"servicio_origen", "servicioOrigen"}));
    c.servicioDestino = trimmed(firstPresent(json, {"servicio_destino", "servicioDestino"}));
    c.clienteServicioNombre = text(v("cliente_servicio_nombre"));
    c.clienteServicioNroDoc = text(v("cliente_servicio_nro_doc"));
    c.idEjecutora = lenientInteger(v("id_ejecutora"));
    c.ejecutoraNombre = text(v("ejecutora_nombre"));
    c.servicioMontoTotal = optionalNumber(v("servicio_monto_total"));
    c.servicioMontoCobradoAcumulado = optionalNumber(v("servicio_monto_cobrado_acumulado"));
    c.servicioMontoPendiente = optionalNumber(v("servicio_monto_pendiente"));
    c.servicioMontoDetraccion = optionalNumber(firstPresent(json, {"servicio_monto_detraccion", "servicioMontoDetraccion"}));
    c.servicioModoDetraccion = text(firstPresent(json, {"servicio_modo_detraccion", "servicioModoDetraccion"}));
    // Only a real JSON boolean is taken. A text or a number leaves the field none, which keeps
    // "not told" apart from false.
    if (const QJsonValue g = firstPresent(json, {"servicio_requiere_gestion_detraccion", "servicioRequiereGestionDetraccion"});
        g.isBool())
        c.servicioRequiereGestionDetraccion = g.toBool();
    c.tipoCobro = text(v("tipo_cobro"));
    // The metadata may come as an object or as JSON text. It is consulted only for the voucher's
    // name and file id, and only when the record's own keys give nothing.
    const std::optional<QJsonObject> meta = objectOrJsonText(v("meta_json"));
    c.nombrePdfVoucher = firstNonEmpty(json, {"nombre_pdf_voucher", "nombrePdfVoucher"});
    if (!c.nombrePdfVoucher && meta)
        c.nombrePdfVoucher = firstNonEmpty(*meta, {"nombre_pdf_voucher"});
    c.cobroFileId = firstNonEmpty(json, {"cobro_file_id", "cobroFileId", "file_id", "voucher_file_id"});
    if (!c.cobroFileId && meta)
        c.cobroFileId = firstNonEmpty(*meta, {"cobro_file_id", "file_id"});
    c.origenCobro = text(firstPresent(json, {"origen_cobro", "origen"}));
    c.conceptoFinanciero = text(firstPresent(json, {"concepto_financiero", "concepto"}));
    c.medioPago = text(v("medio_pago"));
    c.idBilletera = lenientInteger(v("id_billetera"));
    c.idEconomico = lenientInteger(v("id_economico"));
    // A missing or non-object value becomes an empty object here, so the lookups below need no
    // check of their own.
    const QJsonObject economico = v("economico").toObject();
    c.economicoGenerica = textoEconomico(json, economico, "economico_generica", "economicoGenerica");
    c.economicoEspecifica = textoEconomico(json, economico, "economico_especifica", "economicoEspecifica");
    c.economicoAmbito = textoEconomico(json, economico, "economico_ambito", "economicoAmbito", true);
    c.itf = optionalNumber(v("itf"));
    // The nested record goes through its own strict check, so an exception object with a bad
    // `id_cobro` makes the whole collection fail to read. Null or another type just leaves none.
    if (const QJsonValue e = firstPresent(json, {"excepcion_cobro", "excepcionCobro"}); e.isObject())
        c.excepcionCobro = ExcepcionCobro::fromJson(e.toObject());
    return c;
}

// Falls from name to document number to id: with neither text and id 7 the label is "Tercero #7".
QString Cobro::terceroLabel() const
{
    if (!pagos_json::blank(terceroNombre))
        return *terceroNombre;
    if (!pagos_json::blank(terceroNroDoc))
        return *terceroNroDoc;
    if (idTercero)
        return QStringLiteral("Tercero #") + QString::number(*idTercero);
    return kGuion;
}

// Prefers the service's client, then borrows the third party's label, and names the service only
// when both are unknown: service 12 gives "Cliente (servicio #12)".
QString Cobro::clienteServicioLabel() const
{
    if (const std::optional<QString> n = noVacio(clienteServicioNombre))
        return *n;
    if (const std::optional<QString> d = noVacio(clienteServicioNroDoc))
        return *d;
    if (const QString t = terceroLabel(); t != kGuion)
        return t;
    if (idServicio)
        return QStringLiteral("Cliente (servicio #") + QString::number(*idServicio) + QLatin1Char(')');
    return kGuion;
}

// Known types match in any case; an unknown one is shown exactly as received rather than hidden.
QString Cobro::tipoCobroLabel() const
{
    if (!tipoCobro)
        return kGuion;
    const QString t = tipoCobro->toLower();
    if (t == QLatin1String("pago_total"))
        return QStringLiteral("Pago total");
    if (t == QLatin1String("adelanto"))
        return QStringLiteral("Adelanto");
    if (t == QLatin1String("otros"))
        return QStringLiteral("Otros");
    return *tipoCobro;
}

// A missing origin counts as not administrative, so such a collection takes the service branch in
// the ledger texts.
bool Cobro::esIngresoAdministrativoLedger() const
{
    const QString o = origenCobro.value_or(QString()).trimmed().toLower();
    return o == QLatin1String("financiero") || o == QLatin1String("administrativo");
}

QString Cobro::conceptoFinancieroLabel() const
{
    if (!esIngresoAdministrativoLedger())
        return kGuion;
    const QString label = ConceptoFinancieroAdministrativo::labelForDisplay(conceptoFinanciero, tipoCobro);
    // An administrative income always gets a readable text: a dash from the concept lookup is
    // replaced by the general name.
    return label == kGuion ? QStringLiteral("Ingreso administrativo") : label;
}

std::optional<QString> Cobro::economicoChipLabel() const
{
    return pagos_json::nivelesEconomicosLabel(economicoGenerica, economicoEspecifica);
}

// An administrative income shows its reference, then its economic levels; the other collections
// show the service's guide first and the reference second. None means there is no detail to show.
std::optional<QString> Cobro::detalleLedgerCaja() const
{
    if (esIngresoAdministrativoLedger()) {
        if (const std::optional<QString> r = noVacio(referencia))
            return r;
        return noVacio(economicoChipLabel());
    }
    if (const std::optional<QString> g = noVacio(servicioGuia))
        return g;
    return noVacio(referencia);
}

QString Cobro::descripcionLedgerCaja() const
{
    if (esIngresoAdministrativoLedger())
        return conceptoFinancieroLabel();
    if (const QString t = terceroLabel(); t != kGuion)
        return t;
    // The third party's label is already known to be a dash here, so this step can only add the
    // client's name, the client's document or the service number. With both a third party and a
    // service client named, the ledger shows the third party, while `clienteServicioLabel` shows
    // the client.
    if (const QString c = clienteServicioLabel(); c != kGuion)
        return c;
    return QStringLiteral("Cobro");
}
