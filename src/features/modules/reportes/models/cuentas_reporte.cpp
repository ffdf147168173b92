/*
 * Turns the JSON of the receivables and payables report into records. The response reads two lists
 * of accounts and each account reads its list of movements, all through the readers of
 * reportes_lectura. Texts that are later compared are trimmed, and an account's side and state are
 * also lower-cased. The result is not a plain copy: some keys are read and dropped, and a
 * receivable's state is corrected when its amounts contradict it.
 */
#include "features/modules/reportes/models/cuentas_reporte.h"

#include "features/modules/reportes/models/reportes_lectura.h"

using namespace reportes_lectura;

namespace {

// A trimmed text; "PEN" when null or blank.
QString monedaCuenta(const QJsonObject &o)
{
    const QString m = texto(o, QStringLiteral("moneda")).value_or(QString()).trimmed();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

// True for the literal true, the number 1 and a text whose lower case is exactly "true".
bool tieneVoucherDe(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    // A JSON whole number also answers isDouble(), so 1 counts as true while 0 and 2 do not.
    if (v.isDouble())
        return v.toDouble() == 1.0;
    // The text is not trimmed: "TRUE" counts, " true " does not.
    if (v.isString())
        return v.toString().toLower() == QLatin1String("true");
    // Null, an absent key, a list or an object means no voucher and raises no error.
    return false;
}

// One Decimal unit is therefore 0.0001. The tests below use a strict greater-than, so an amount of
// exactly 0.01 still counts as nothing.
const Decimal kTolerancia = Decimal::fromUnits(100); // 0.01

} // namespace

MovimientoCuenta MovimientoCuenta::fromJson(const QJsonObject &o)
{
    // Both results are dropped because no field keeps them; the calls matter only for the kinds
    // they refuse.
    textoTolerante(o.value(QStringLiteral("concepto")));
    entero(o, QStringLiteral("id_aplicacion"));
    MovimientoCuenta r;
    r.tipo = texto(o, QStringLiteral("tipo")).value_or(QString()).trimmed();
    r.fecha = textoTolerante(o.value(QStringLiteral("fecha")));
    r.monto = numeroTolerante(o.value(QStringLiteral("monto")));
    r.moneda = monedaCuenta(o);
    r.estado = textoTolerante(o.value(QStringLiteral("estado")));
    r.medioPago = textoTolerante(o.value(QStringLiteral("medio_pago")));
    r.idRef = entero(o, QStringLiteral("id_ref"));
    r.tieneVoucher = tieneVoucherDe(o.value(QStringLiteral("tiene_voucher")));
    r.nombreVoucher = textoTolerante(o.value(QStringLiteral("nombre_voucher")));
    r.fileId = textoTolerante(o.value(QStringLiteral("file_id")));
    return r;
}

CuentaReporte CuentaReporte::fromJson(const QJsonObject &o)
{
    entero(o, QStringLiteral("id_servicio"));
    entero(o, QStringLiteral("id_gasto"));
    CuentaReporte r;
    // The default is applied before trimming, so it stands in only when the reader yields no text.
    // Lower case lets "CXC" match the test below and esCobrar().
    r.lado = texto(o, QStringLiteral("lado")).value_or(QStringLiteral("cxc")).trimmed().toLower();
    r.idRef = id(o, QStringLiteral("id_ref"));
    r.codigo = texto(o, QStringLiteral("codigo")).value_or(QString()).trimmed();
    r.contraparte = texto(o, QStringLiteral("contraparte")).value_or(QStringLiteral("—")).trimmed();
    r.documento = textoTolerante(o.value(QStringLiteral("documento")));
    r.fechaFactura = textoTolerante(o.value(QStringLiteral("fecha_factura")));
    r.fechaOrigen = textoTolerante(o.value(QStringLiteral("fecha_origen")));
    r.moneda = monedaCuenta(o);
    r.montoTotal = numeroTolerante(o.value(QStringLiteral("monto_total")));
    r.movido = numeroTolerante(o.value(QStringLiteral("movido")));
    r.pendiente = numeroTolerante(o.value(QStringLiteral("pendiente")));
    // Has to be read after lado, montoTotal and movido, which the correction below needs, and
    // normalised because that test compares exact words. With total 0.00, moved 50.00 and
    // "Pagado", the state becomes "parcial"; with total 100.00 it stays "pagado".
    r.estado = texto(o, QStringLiteral("estado")).value_or(QString()).trimmed().toLower();
    // A receivable without a total that has collections is not settled.
    if (r.lado == QLatin1String("cxc") && !(r.montoTotal > kTolerancia) && r.movido > kTolerancia
        && (r.estado == QLatin1String("liquidado") || r.estado == QLatin1String("pagado")))
        r.estado = QStringLiteral("parcial");
    r.diasAntiguedad = entero(o, QStringLiteral("dias_antiguedad"));
    r.ejecutoraNombre = textoTolerante(o.value(QStringLiteral("ejecutora_nombre")));
    r.economicoGenerica = textoTolerante(o.value(QStringLiteral("economico_generica")));
    r.economicoEspecifica = textoTolerante(o.value(QStringLiteral("economico_especifica")));
    r.detalle = textoTolerante(o.value(QStringLiteral("detalle")));
    r.movimientos = listaDe<MovimientoCuenta>(o, QStringLiteral("movimientos"));
    return r;
}

ReporteCuentasResponse ReporteCuentasResponse::fromJson(const QJsonObject &o)
{
    // These four keys have no field in the response and are read only so that a refused kind stops
    // the parse.
    booleanoONulo(o, QStringLiteral("ok"));
    textos(o, QStringLiteral("meses"));
    texto(o, QStringLiteral("lado"));
    entero(o, QStringLiteral("total"));
    ReporteCuentasResponse r;
    // The figures stay as a raw map: no single one is checked here, so whoever reads a key must
    // allow for its absence or another type.
    r.kpis = objeto(o, QStringLiteral("kpis")).toVariantMap();
    r.cuentasCobrar = listaDe<CuentaReporte>(o, QStringLiteral("cuentas_cobrar"));
    r.cuentasPagar = listaDe<CuentaReporte>(o, QStringLiteral("cuentas_pagar"));
    return r;
}
