/*
 * Turns the service's JSON for one expense into a GastoPendiente and derives its treasury, voucher
 * and SPOT states and labels from the stored fields. Decoding goes through GastoJson, which copes
 * with keys in two spellings. The derived states are computed afresh on each call, so a copy made
 * by copyWith or conOperacionDePago answers with its new amounts at once. The treasury getters
 * build on each other: the applied amount feeds the net balance, both feed "paid", and "partial"
 * and "to pay" first rule out the states before them. Amounts held here take precedence over the
 * status text sent by the service.
 */
#include "features/finance/models/gasto_pendiente.h"

#include "core/api/json_money.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pagos_json.h"

#include <algorithm>

namespace {

// Amounts above this count as present.
constexpr Decimal kGastoCentavo = Decimal::fromUnits(100);

// An absent key gives undefined and an explicit null gives null; both count as no value. False, 0
// and a blank text count as given.
bool missing(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// "pago_voucher_file_id" → "pagoVoucherFileId".
QString camelCase(const QString &snake)
{
    // split gives at least one part even for an empty text, so first() is valid. A key without
    // underscores comes back unchanged, as "moneda" does, and the second lookup then repeats the
    // first.
    const QStringList parts = snake.split(QLatin1Char('_'));
    QString out = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        if (!p.isEmpty())
            out += p.first(1).toUpper() + p.mid(1);
    }
    return out;
}

// A flag as the service writes it: a boolean, a number other than 0, or the
// texts "true", "1", "si" and "sí"; anything else is false.
bool gastoFlag(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        // "sí" needs a UTF-16 literal: its accented letter takes two bytes in UTF-8, which
        // QLatin1String would read as two characters, so the comparison would fail.
        return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("si") ||
               t == QStringLiteral("sí");
    }
    return false;
}

// The service writes some keys in camel case: each reader tries the snake-case
// key first and the camel-case one when that gives nothing.
class GastoJson
{
public:
    // Keeps a reference, not a copy: the object passed in must outlive the reader, so do not build
    // one from a temporary.
    explicit GastoJson(const QJsonObject &json) : m_json(json) {}

    // raw, and id which uses it, look up the snake-case key alone; a field that may arrive in
    // camel case needs one of the other readers.
    QJsonValue raw(const char *key) const { return m_json.value(QLatin1String(key)); }
    QJsonValue conCamel(const char *key) const
    {
        const QString snake = QLatin1String(key);
        const QJsonValue v = m_json.value(snake);
        // The camel-case key is used only when the snake-case one is absent or null. A false or
        // blank value under the snake-case key is therefore kept, even if the other spelling holds
        // something else.
        return missing(v) ? m_json.value(camelCase(snake)) : v;
    }
    std::optional<QString> texto(const char *key) const
    {
        const QString snake = QLatin1String(key);
        // The fallback here depends on the conversion, not on the key being present: a value that
        // trimmedText rejects also leads to the camel-case key. real works the same way.
        if (auto t = json::trimmedText(m_json.value(snake)))
            return t;
        return json::trimmedText(m_json.value(camelCase(snake)));
    }
    bool flag(const char *key) const { return gastoFlag(conCamel(key)); }
    std::optional<Decimal> real(const char *key) const
    {
        const QString snake = QLatin1String(key);
        if (auto d = json::decimal(m_json.value(snake)))
            return d;
        return json::decimal(m_json.value(camelCase(snake)));
    }
    std::optional<qint64> id(const char *key) const { return json::integer(raw(key)); }
    // Trimmed and lower-cased; a blank value stays blank.
    QString clave(const char *key, const QString &fallback) const
    {
        // The fallback replaces an absent or null value only. Lower-casing here lets
        // economicoAmbitoLabel compare the stored scope directly.
        const QJsonValue v = conCamel(key);
        return (missing(v) ? fallback : json::text(v)).trimmed().toLower();
    }

private:
    const QJsonObject &m_json;
};

// The paid amount is split into what needed a voucher and what did not.
bool pagoSplitDefinido(const GastoPendiente &g)
{
    // True when the two parts can be relied on to classify the payment: the requirement is
    // decided, something was paid, at least one part is present and together they cover the paid
    // amount within 0.01. With 100.00 paid, parts of 60.00 and 39.99 qualify; 60.00 and 39.98 do
    // not, and callers then fall back to requiereComprobante.
    const Decimal sujeto = g.montoPagadoSujetoComprobante;
    const Decimal noSujeto = g.montoPagadoNoSujetoComprobante;
    return g.requiereComprobanteDefinido && g.pagado > kGastoCentavo &&
           (sujeto > kGastoCentavo || noSujeto > kGastoCentavo) && sujeto + noSujeto >= g.pagado - kGastoCentavo;
}

QString normalizado(const std::optional<QString> &text)
{
    // An absent text becomes an empty one, which matches none of the state names it is compared
    // with.
    return text.value_or(QString()).trimmed().toLower();
}

QString metaTexto(const std::optional<QJsonObject> &meta, const char *key)
{
    // Absent metadata reads as an empty text, so callers can compare the result without checking
    // for the object first.
    return meta ? json::text(meta->value(QLatin1String(key))) : QString();
}

} // namespace

GastoPendiente GastoPendiente::fromJson(const QJsonObject &json)
{
    const GastoJson r(json);
    GastoPendiente g;
    // The id is read first, so a record without a usable one is refused before any other field is
    // decoded.
    g.idGasto = pagos_json::requiredId(json, QStringLiteral("id_gasto"));
    g.fechaGasto = json::plainDate(r.raw("fecha_gasto"));
    g.descripcion = json::optText(r.raw("descripcion"));
    g.montoTotal = json::decimalOr0(r.raw("monto_total"));
    g.moneda = pagos_json::textOr(r.raw("moneda"), QStringLiteral("PEN"));
    g.tipoGasto = pagos_json::textOr(r.raw("tipo_gasto"), QStringLiteral("recurrente"));
    g.idServicio = r.id("id_servicio");
    g.idEjecutora = r.id("id_ejecutora");
    g.idEconomico = r.id("id_economico");
    g.economicoGenerica = r.texto("economico_generica");
    g.economicoEspecifica = r.texto("economico_especifica");
    g.economicoGrupo = r.texto("economico_grupo");
    g.servicioCodigo = r.texto("servicio_codigo");
    g.economicoAmbito = r.clave("economico_ambito", QStringLiteral("operativo"));
    g.permitePagoCuentaDetraccionesRubro = r.flag("permite_pago_cuenta_detracciones");
    g.estadoComprobante = r.clave("estado_comprobante", QStringLiteral("pendiente"));
    g.requiereComprobante = r.flag("requiere_comprobante");
    g.requiereComprobanteDefinido = r.flag("requiere_comprobante_definido");
    g.ejecutoraNombre = r.texto("ejecutora_nombre");
    g.pagado = json::decimalOr0(r.raw("pagado"));
    g.pendiente = json::decimalOr0(r.raw("pendiente"));
    g.montoEnBorrador = r.real("monto_en_borrador").value_or(Decimal());
    // Stays optional, unlike the draft amount above: montoAplicadoTesoreria takes it into account
    // only when the service sent it.
    g.tesoreriaAplicadoTotal = r.real("tesoreria_aplicado_total");
    g.montoPagadoSujetoComprobante = r.real("monto_pagado_sujeto_comprobante").value_or(Decimal());
    g.montoPagadoNoSujetoComprobante = r.real("monto_pagado_no_sujeto_comprobante").value_or(Decimal());
    g.pagoVoucherFileId = r.texto("pago_voucher_file_id");
    g.pagoVoucherNombre = r.texto("pago_voucher_nombre");
    g.montoAplicadoEnPago = r.real("monto_aplicado_en_pago");
    g.idAplicacionPago = r.id("id_aplicacion");
    g.idTercero = r.id("id_tercero");
    g.terceroNombre = r.texto("tercero_nombre");
    g.terceroRuc = r.texto("tercero_ruc");
    g.cierreExcepcionRendicion = r.flag("cierre_excepcion_rendicion");
    g.cierreExcepcionTesoreria = r.flag("cierre_excepcion_tesoreria");
    // Metadata of another type, such as a text or an array, is dropped, so metaJson holds an
    // object or nothing.
    if (const QJsonValue meta = r.raw("meta_json"); meta.isObject())
        g.metaJson = meta.toObject();
    g.idPagoReferenciaComprobantes = r.id("id_pago_referencia_comprobantes");
    g.pagoComprobanteModo = r.texto("pago_comprobante_modo");
    g.idPagoBorrador = r.id("id_pago_borrador");
    // Kept optional because 0 and absent differ: a 0 from the service means nothing is owed, while
    // an absent value makes saldoPorPagarNeto calculate the balance.
    g.saldoPorPagarNetoApi = r.real("saldo_por_pagar_neto");
    g.estadoPagoTesoreriaApi = r.texto("estado_pago_tesoreria");
    g.spotEstado = r.texto("spot_estado");
    g.spotNroConstancia = r.texto("spot_nro_constancia");
    g.spotFechaDeposito = r.texto("spot_fecha_deposito");
    g.spotArchivoConstanciaFileId = r.texto("spot_archivo_constancia_file_id");
    return g;
}

GastoPendiente GastoPendiente::copyWith(const Cambios &c) const
{
    // Starts from a full copy, so only the members given in the changes differ. An optional member
    // without a clear flag, such as montoAplicadoEnPago, can be replaced here but not emptied.
    GastoPendiente g = *this;
    if (c.tipoGasto)
        g.tipoGasto = *c.tipoGasto;
    if (c.pagado)
        g.pagado = *c.pagado;
    if (c.montoEnBorrador)
        g.montoEnBorrador = *c.montoEnBorrador;
    if (c.montoAplicadoEnPago)
        g.montoAplicadoEnPago = c.montoAplicadoEnPago;
    if (c.idAplicacionPago)
        g.idAplicacionPago = c.idAplicacionPago;
    if (c.cierreExcepcionRendicion)
        g.cierreExcepcionRendicion = *c.cierreExcepcionRendicion;
    if (c.cierreExcepcionTesoreria)
        g.cierreExcepcionTesoreria = *c.cierreExcepcionTesoreria;
    // Replaces the whole object; keys of the old metadata are not merged in.
    if (c.metaJson)
        g.metaJson = c.metaJson;
    if (c.pagoComprobanteModo)
        g.pagoComprobanteModo = c.pagoComprobanteModo;
    if (c.idPagoBorrador)
        g.idPagoBorrador = c.idPagoBorrador;
    if (c.idPagoReferenciaComprobantes)
        g.idPagoReferenciaComprobantes = c.idPagoReferenciaComprobantes;
    // The clear flags come after the assignments, which is what makes them win when an id is given
    // as well.
    if (c.clearIdPagoBorrador)
        g.idPagoBorrador.reset();
    if (c.clearIdPagoReferencia)
        g.idPagoReferenciaComprobantes.reset();
    return g;
}

GastoPendiente GastoPendiente::conOperacionDePago(const Pago &pago) const
{
    const QString estado = pago.estado.trimmed().toLower();
    // The amount comes from the share of the payment stored on this expense, not from pago.monto,
    // which is the amount of the payment as a whole.
    const Decimal aplicado = montoAplicadoEnPago.value_or(Decimal());
    if (estado == QLatin1String("borrador")) {
        // A draft takes over the expense, so the reference to a confirmed payment is dropped.
        // Designated initialisers must follow the order in which Cambios declares its members.
        Cambios c{.idPagoBorrador = pago.idPago, .clearIdPagoReferencia = true};
        // Without a share above 0.01 the draft amount already on the expense is kept, not set to
        // 0.
        if (aplicado > kGastoCentavo)
            c.montoEnBorrador = aplicado;
        return copyWith(c);
    }
    // Payments in other states leave the expense as it is.
    if (estado != QLatin1String("confirmado"))
        return *this;
    const QString modo = metaTexto(pago.metaJson, "comprobante_modo").trimmed();
    Decimal monto;
    // The share on the expense comes first and the amount held by the draft is the substitute;
    // they are not added. With 20.00 already paid, a share of 30.00 and 50.00 in draft, the result
    // has 50.00 paid and 0 in draft. With no share it would have 70.00 paid.
    if (aplicado > kGastoCentavo)
        monto = aplicado;
    else if (montoEnBorrador > kGastoCentavo)
        monto = montoEnBorrador;
    // The draft amount is reset in the same step that raises the paid amount; otherwise
    // montoAplicadoTesoreria would count it twice. Pass a confirmed payment once per expense:
    // montoAplicadoEnPago stays on the result, so a second call would add it again.
    Cambios c{.montoEnBorrador = Decimal(), .idPagoReferenciaComprobantes = pago.idPago, .clearIdPagoBorrador = true};
    if (monto > kGastoCentavo)
        c.pagado = pagado + monto;
    // An empty mode is not passed on, so the mode already on the expense survives.
    if (!modo.isEmpty())
        c.pagoComprobanteModo = modo;
    return copyWith(c);
}

// Takes the largest of several views of the same money instead of their sum, since they overlap.
// With 60.00 paid, 40.00 in draft, a voucher split of 70.00 and 0, and a service total of 90.00,
// the candidates are 100.00, 110.00 and 90.00, and the result is 110.00. It is never below 0, and
// money held by a draft counts as applied.
Decimal GastoPendiente::montoAplicadoTesoreria() const
{
    const Decimal cero;
    Decimal mayor = std::max(cero, pagado + montoEnBorrador);
    mayor = std::max(mayor, montoPagadoSujetoComprobante + montoPagadoNoSujetoComprobante + montoEnBorrador);
    if (tesoreriaAplicadoTotal)
        mayor = std::max(mayor, *tesoreriaAplicadoTotal);
    if (montoAplicadoEnPago && *montoAplicadoEnPago > cero)
        mayor = std::max(mayor, *montoAplicadoEnPago);
    return mayor;
}

Decimal GastoPendiente::saldoPorPagarNeto() const
{
    // Full coverage outranks the balance sent by the service, which may still show a debt. For a
    // total of 100.00, 99.99 applied gives 0, while 99.98 goes on to the next rules. A total of
    // 0.01 or less proves no coverage.
    if (montoTotal > kGastoCentavo && montoAplicadoTesoreria() >= montoTotal - kGastoCentavo)
        return Decimal();
    if (saldoPorPagarNetoApi)
        return *saldoPorPagarNetoApi;
    // The draft amount is taken off because it is already committed: 60.00 open with 40.00 in
    // draft leaves 20.00. More in draft than is open gives 0, not a negative balance.
    return std::max(Decimal(), pendiente - montoEnBorrador);
}

bool GastoPendiente::estadoPagoTesoreriaPagado() const
{
    // A treasury exception closes the expense whatever the amounts say, so it is checked first.
    if (cierreExcepcionTesoreria)
        return true;
    const Decimal aplicado = montoAplicadoTesoreria();
    if (montoTotal > kGastoCentavo && aplicado >= montoTotal - kGastoCentavo)
        return true;
    // Covers expenses without a usable total: no balance left counts as paid only if something was
    // applied. With a total, a balance and an applied amount of 0, only the service's text can
    // make it paid.
    if (saldoPorPagarNeto() <= kGastoCentavo && aplicado > kGastoCentavo)
        return true;
    return normalizado(estadoPagoTesoreriaApi) == QLatin1String("pagado");
}

bool GastoPendiente::estadoPagoTesoreriaParcial() const
{
    // Ruling out "paid" first keeps the states exclusive. A total of 100.00 with 40.00 paid and
    // 60.00 open is partial; a treasury exception on the same expense makes it paid instead.
    if (estadoPagoTesoreriaPagado())
        return false;
    if (montoAplicadoTesoreria() > kGastoCentavo && saldoPorPagarNeto() > kGastoCentavo)
        return true;
    return normalizado(estadoPagoTesoreriaApi) == QLatin1String("parcial");
}

bool GastoPendiente::estadoPagoTesoreriaPorPagar() const
{
    // Both other states must fail first, including by the service's text: with nothing applied,
    // 100.00 open and the text "parcial", the expense is partial and not to pay.
    if (estadoPagoTesoreriaPagado() || estadoPagoTesoreriaParcial())
        return false;
    if (montoAplicadoTesoreria() <= kGastoCentavo && saldoPorPagarNeto() > kGastoCentavo)
        return true;
    return normalizado(estadoPagoTesoreriaApi) == QLatin1String("por_pagar");
}

bool GastoPendiente::comprobanteNoAplica() const
{
    return estadoComprobante.trimmed().toLower() == QLatin1String("no_aplica");
}

bool GastoPendiente::comprobanteResueltoSinRendicion() const
{
    const QString estado = estadoComprobante.trimmed().toLower();
    // "exento" is not among these states; estadoComprobanteTablaResumido treats it separately.
    return estado == QLatin1String("no_aplica") || estado == QLatin1String("adjunto");
}

bool GastoPendiente::tieneVoucherAdjunto() const
{
    return estadoComprobante.trimmed().toLower() == QLatin1String("adjunto");
}

bool GastoPendiente::tieneVoucherEnPago() const
{
    // Looks at the file attached to the payment, independently of estadoComprobante, so it can
    // differ from tieneVoucherAdjunto.
    return !pagos_json::blank(pagoVoucherFileId);
}

bool GastoPendiente::cierreExcepcionRendicionRegistrado() const
{
    if (cierreExcepcionRendicion)
        return true;
    if (!metaJson)
        return false;
    // The flag alone is enough; without it the metadata record decides. An empty object or null
    // does not count as a record, while a value of another type counts by being there.
    const QJsonValue registro = metaJson->value(QLatin1String("cierre_excepcion_rendicion"));
    if (registro.isObject())
        return !registro.toObject().isEmpty();
    return !missing(registro);
}

bool GastoPendiente::cierreFiscalFinalizado() const
{
    return comprobanteNoAplica() || cierreExcepcionRendicionRegistrado();
}

QString GastoPendiente::sustentoComprobanteSegunPagoLabel() const
{
    const QString con = QStringLiteral("Con comprobante");
    const QString sin = QStringLiteral("Sin comprobante");
    if (!requiereComprobanteDefinido)
        return QStringLiteral("Por definir");
    if (comprobanteNoAplica())
        return sin;
    // A usable split describes what was actually paid and so overrides the general flag. If a
    // voucher is required but all 100.00 went to the part that needs none, the label is "Sin
    // comprobante"; any part above 0.01 that needs one gives "Con comprobante".
    if (pagoSplitDefinido(*this))
        return montoPagadoSujetoComprobante > kGastoCentavo ? con : sin;
    return requiereComprobante ? con : sin;
}

bool GastoPendiente::sustentoSegunPagoFiltroSinComprobante() const
{
    // This filter and the next compare the label's text, so a change of wording there must be made
    // here too, or the filters would match nothing.
    return sustentoComprobanteSegunPagoLabel() == QLatin1String("Sin comprobante");
}

bool GastoPendiente::sustentoSegunPagoFiltroConComprobante() const
{
    return sustentoComprobanteSegunPagoLabel() == QLatin1String("Con comprobante");
}

QString GastoPendiente::estadoComprobanteTablaResumido() const
{
    if (!requiereComprobanteDefinido)
        return QStringLiteral("Por definir");
    // Exemption is settled before the voucher state is read, so an expense that needs no voucher
    // shows "Exento" even with one attached.
    const bool pagadoSinComprobante = pagoSplitDefinido(*this) && montoPagadoSujetoComprobante <= kGastoCentavo;
    if (comprobanteNoAplica() || !requiereComprobante || pagadoSinComprobante)
        return QStringLiteral("Exento");
    const QString estado = estadoComprobante.trimmed().toLower();
    // States such as "adjunto" end here as complete. Only "pendiente" and "exento" go on, and
    // "exento" is complete only with a registered rendering exception.
    if (estado != QLatin1String("pendiente") && estado != QLatin1String("exento"))
        return QStringLiteral("Completo");
    if (estado == QLatin1String("exento") && cierreExcepcionRendicionRegistrado())
        return QStringLiteral("Completo");
    // The same lack of a voucher has two names: "Falta comprobante" once more than 0.01 is paid,
    // "Por rendir" before that.
    return pagado > kGastoCentavo ? QStringLiteral("Falta comprobante") : QStringLiteral("Por rendir");
}

bool GastoPendiente::esDetraccionSpot() const
{
    // One of the three signs is enough. The origin is compared exactly, with no trimming or change
    // of case, unlike most states here.
    return metaTexto(metaJson, "origen") == QLatin1String("detraccion_spot") || !pagos_json::blank(spotEstado) ||
           !pagos_json::blank(spotNroConstancia);
}

bool GastoPendiente::esDetraccionSpotEmpresa() const
{
    if (!esDetraccionSpot())
        return false;
    const QString modo = metaTexto(metaJson, "modo_detraccion").trimmed().toLower();
    // Without a mode in the metadata, the detraction counts as the company's own.
    return modo.isEmpty() || modo == QLatin1String("empresa");
}

bool GastoPendiente::spotConstanciaPagada() const
{
    const QString estado = normalizado(spotEstado);
    return estado == QLatin1String("constancia") || estado == QLatin1String("pagado");
}

QString GastoPendiente::spotChipLabel() const
{
    const QString estado = normalizado(spotEstado);
    // With a certificate the chip shows its number, as in "Det. 123", or a general text while the
    // number is blank. Unknown and absent states fall through to plain "Detracción".
    if (estado == QLatin1String("constancia") || estado == QLatin1String("pagado")) {
        const QString numero = spotNroConstancia.value_or(QString()).trimmed();
        return numero.isEmpty() ? QStringLiteral("Detracción · Constancia") : QStringLiteral("Det. ") + numero;
    }
    if (estado == QLatin1String("pendiente") || estado == QLatin1String("pendiente_cliente") ||
        estado == QLatin1String("en_lote") || estado == QLatin1String("lote"))
        return QStringLiteral("Detracción · Pendiente");
    return QStringLiteral("Detracción");
}

QString GastoPendiente::tipoGastoLabel() const
{
    return tipoGasto == QLatin1String("eventual") ? QStringLiteral("Eventual") : QStringLiteral("Recurrente");
}

QString GastoPendiente::descripcionCorta() const
{
    if (!pagos_json::blank(descripcion))
        return *descripcion;
    return QStringLiteral("Gasto #") + QString::number(idGasto);
}

QString GastoPendiente::etiquetaFinanzas() const
{
    return pagos_json::nivelesEconomicosLabel(economicoGenerica, economicoEspecifica).value_or(descripcionCorta());
}

QString GastoPendiente::economicoAmbitoLabel() const
{
    return economicoAmbito == QLatin1String("administrativo") ? QStringLiteral("Administración")
                                                               : QStringLiteral("Operaciones");
}

std::optional<QString> GastoPendiente::terceroLabel() const
{
    // The name is preferred and the RUC stands in when it is blank. Looping over pointers avoids
    // copying the optionals.
    for (const std::optional<QString> *t : {&terceroNombre, &terceroRuc})
        if (!pagos_json::blank(*t))
            return (*t)->trimmed();
    return std::nullopt;
}

bool esRubroImpuestoODetraccionLabels(const std::optional<QString> &generica, const std::optional<QString> &grupo)
{
    const QString g = normalizado(generica);
    return g == QLatin1String("impuestos") || g == QLatin1String("detracciones") || normalizado(grupo) == QLatin1String("impuestos");
}

bool GastoPendiente::esRubroImpuestoODetraccion() const
{
    return esRubroImpuestoODetraccionLabels(economicoGenerica, economicoGrupo);
}

bool GastoPendiente::permitePagoDesdeCuentaDetracciones() const
{
    // Either the service's flag or the concept's texts can grant the permission, but a SPOT
    // detraction is refused in both cases.
    return (permitePagoCuentaDetraccionesRubro || esRubroImpuestoODetraccion()) && !esDetraccionSpot();
}

Decimal GastoPendiente::calcPorRendir(Decimal total, Decimal justificado)
{
    // Each side is rounded before subtracting, so the result is in whole cents: 100.00 less 33.336
    // becomes 100.00 less 33.34, which is 66.66. Justifying 120.00 of 100.00 gives 0.
    return std::max(Decimal(), total.roundedToCents() - justificado.roundedToCents());
}

bool GastoPendiente::todosPermitenCuentaDetracciones(const QList<GastoPendiente> &gastos)
{
    // all_of is true for an empty range, so without the first test an empty selection would be
    // allowed to use the detractions account.
    return !gastos.isEmpty() && std::all_of(gastos.cbegin(), gastos.cend(), [](const GastoPendiente &g) {
        return g.permitePagoDesdeCuentaDetracciones();
    });
}
