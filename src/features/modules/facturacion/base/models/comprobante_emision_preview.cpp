/*
 * Builds the preview of a voucher about to be issued, from the service's summary or from the
 * invoice's own figures. fromFactura hands over to fromResumen when there is a summary and
 * otherwise fills a simple one-line service sale. The small readers at the top turn missing or
 * mistyped JSON into defaults, so the builders can read key after key without checks. The last
 * methods answer display questions from the finished data.
 */
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/factura_preensamblada.h"

#include <QJsonArray>

namespace {

QString siNoPreview(bool condicion)
{
    return condicion ? QStringLiteral("Sí") : QStringLiteral("No");
}

// A missing key or a value that is no object gives an empty object, so reads made on the result
// simply find nothing and take their defaults.
QJsonObject mapaPreview(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    return v.isObject() ? v.toObject() : QJsonObject();
}

// The default applies only when optText yields no text; callers that must also reject blanks use
// textoNoVacioPreview or trim the result themselves.
QString textoPreview(const QJsonObject &o, const char *clave, const QString &porDefecto = QString())
{
    return json::optText(o.value(QLatin1String(clave))).value_or(porDefecto);
}

// The text when it is not blank once trimmed, kept as sent.
std::optional<QString> textoNoVacioPreview(const QJsonObject &o, const char *clave)
{
    const QString t = textoPreview(o, clave);
    return t.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(t);
}

Decimal montoPreview(const QJsonObject &o, const char *clave)
{
    return parseApiDecimal(o.value(QLatin1String(clave)));
}

double realPreview(const QJsonObject &o, const char *clave)
{
    return parseApiDouble(o.value(QLatin1String(clave)));
}

// Entries are trimmed and blank ones dropped; anything but an array gives an empty list.
QStringList textosPreview(const QJsonObject &o, const char *clave)
{
    QStringList out;
    const QJsonValue v = o.value(QLatin1String(clave));
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray()) {
        const QString t = json::optText(e).value_or(QString()).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

QString etiquetaOperacionPreview(const QString &codigo)
{
    if (codigo == QLatin1String("0101"))
        return QStringLiteral("0101 — Venta interna");
    if (codigo == QLatin1String("1001"))
        return QStringLiteral("Sujeto a detracción");
    // A code without a label here is shown as it came, so an unfamiliar operation type stays
    // visible.
    return codigo;
}

// Route lines the service puts among the observations are not observations.
bool esLineaRutaPreview(const QString &linea)
{
    const QString t = linea.trimmed();
    return t.startsWith(QLatin1String("Origen:")) && t.contains(QLatin1String("| Destino:"));
}

QList<ComprobanteCuotaPreview> cuotasPreview(const QJsonValue &v)
{
    QList<ComprobanteCuotaPreview> out;
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        ComprobanteCuotaPreview c;
        c.monto = montoPreview(o, "monto");
        c.fecha = textoPreview(o, "fecha_pago");
        // An instalment of zero or less is left out, so amounts 150, 0 and 200 give two entries.
        // Only amount and date are filled; the other fields stay unset.
        if (c.monto > Decimal())
            out << c;
    }
    return out;
}

} // namespace

ComprobanteEmisionPreviewData ComprobanteEmisionPreviewData::fromFactura(const FacturaPreensamblada &factura)
{
    // The summary replaces the invoice's figures entirely; the two sources are not mixed, apart
    // from the voucher type, which comes from the invoice.
    if (const std::optional<QJsonObject> resumen = factura.resumenEmision())
        return fromResumen(*resumen, factura.tipoComprobanteCodigo());

    // Without a summary the customer fields, guides, instalments and route keep their empty
    // defaults, and the yes/no texts below are set to fixed answers.
    ComprobanteEmisionPreviewData d;
    d.tipoComprobante = factura.tipoComprobanteCodigo();
    const Decimal detraccion = montoPreview(factura.json(), "detraccion");
    d.conDetraccion = siNoPreview(detraccion > Decimal());
    d.direccionEntrega = QStringLiteral("No");
    d.conObservaciones = QStringLiteral("No");
    d.conCredito = QStringLiteral("No");
    d.conDocumentos = QStringLiteral("No");
    d.tipoItem = QStringLiteral("Servicio");
    d.cantidad = 1;
    d.unidad = QStringLiteral("ZZ");
    d.descripcion = factura.descripcionLinea();
    // With a quantity of 1 the unit figures equal the line's: a base of 100 and a total of 118
    // give a unit value of 100 and a unit price of 118.
    d.valorUnitario = factura.baseImponible();
    d.precioUnitario = factura.total();
    d.total = factura.total();
    d.observaciones = factura.observacionesTextos();
    d.detraccionAplica = factura.detraccion() > Decimal();
    d.detraccionMonto = detraccion;
    d.formaPago = QStringLiteral("Contado");
    return d;
}

ComprobanteEmisionPreviewData ComprobanteEmisionPreviewData::fromResumen(const QJsonObject &r, const QString &tipo)
{
    const QJsonObject cliente = mapaPreview(r, "cliente");
    const QJsonObject detalle = mapaPreview(r, "detalle");
    const QJsonObject documentos = mapaPreview(r, "documentos");
    const QJsonObject det = mapaPreview(r, "detraccion");
    const QJsonObject adelantoSaldo = mapaPreview(r, "adelanto_saldo");
    const QJsonObject pago = mapaPreview(r, "pago");
    // Nested inside "detraccion", so it must be read after det and is empty whenever det is.
    const QJsonObject vr = mapaPreview(det, "valor_referencial_mtc");

    ComprobanteEmisionPreviewData d;
    d.tipoComprobante = tipo;
    d.ruc = textoPreview(cliente, "ruc");
    d.razonSocial = textoPreview(cliente, "razon_social");
    d.conDetraccion = textoPreview(cliente, "con_detraccion", QStringLiteral("No"));
    d.direccionEntrega = textoPreview(cliente, "direccion_entrega", QStringLiteral("No"));
    d.observaciones = textosPreview(r, "observaciones");
    // Starting from true makes an empty list count as "only routes", giving "No". A single line
    // "Origen: Lima | Destino: Ica" also gives "No", while one other line beside it gives "Sí".
    // The route lines themselves stay in observaciones.
    bool soloRutas = true;
    for (const QString &linea : std::as_const(d.observaciones))
        soloRutas = soloRutas && esLineaRutaPreview(linea);
    d.conObservaciones = siNoPreview(!soloRutas);
    d.formaPago = textoPreview(pago, "forma_pago_tipo", QStringLiteral("Contado"));
    // Exact comparison with the unaccented "Credito"; any other text, including the "Contado"
    // default, gives "No".
    d.conCredito = siNoPreview(d.formaPago == QLatin1String("Credito"));
    d.guiaRemitente = textoPreview(documentos, "guia_remitente");
    d.guiaTransportista = textoPreview(documentos, "guia_transportista");
    // Both flags must be set before conDocumentos dereferences them two lines down. A guide counts
    // as included when its text is not blank.
    d.incluirGuiaRemitente = !d.guiaRemitente.trimmed().isEmpty();
    d.incluirGuiaTransportista = !d.guiaTransportista.trimmed().isEmpty();
    d.conDocumentos = siNoPreview(*d.incluirGuiaRemitente || *d.incluirGuiaTransportista);
    d.tipoItem = textoPreview(detalle, "tipo", QStringLiteral("Servicio"));
    d.codigoItem = textoNoVacioPreview(detalle, "codigo_item");
    d.cantidad = realPreview(detalle, "cantidad");
    d.unidad = textoPreview(detalle, "unidad", QStringLiteral("ZZ"));
    d.descripcion = textoPreview(detalle, "descripcion");
    d.valorUnitario = montoPreview(detalle, "precio_unitario_sin_igv");
    d.precioUnitario = montoPreview(detalle, "precio_unitario_con_igv");
    d.total = montoPreview(detalle, "total");
    // Only a JSON true counts; the number 1, the text "true" or a missing key all give false.
    d.detraccionAplica = det.value(QLatin1String("aplica")) == QJsonValue(true);
    d.detraccionCodigo = textoNoVacioPreview(det, "codigo");
    // tipoOperacion stays unset when the code is missing or blank, rather than holding an empty
    // label.
    if (const std::optional<QString> op = textoNoVacioPreview(r, "tipo_operacion"))
        d.tipoOperacion = etiquetaOperacionPreview(*op);
    d.detraccionCuenta = textoNoVacioPreview(det, "cuenta_bn");
    d.detraccionPorcentaje = montoPreview(det, "porcentaje");
    d.detraccionMonto = montoPreview(det, "monto");
    d.referencialMtcMonto = montoPreview(vr, "monto");
    d.referencialMtcTm = realPreview(vr, "tm_efectiva");
    const QString origenDireccion = textoPreview(det, "origen_direccion").trimmed();
    const QString destinoDireccion = textoPreview(det, "destino_direccion").trimmed();
    // The street address is preferred; the ubigeo text stands in when the address is blank. The
    // destination follows the same rule.
    d.origen = origenDireccion.isEmpty() ? textoPreview(det, "ubigeo_origen") : origenDireccion;
    d.destino = destinoDireccion.isEmpty() ? textoPreview(det, "ubigeo_destino") : destinoDireccion;
    d.cuotas = cuotasPreview(pago.value(QLatin1String("cuotas")));
    d.adelanto = montoPreview(adelantoSaldo, "adelanto");
    d.saldoPorPagar = montoPreview(adelantoSaldo, "saldo_por_pagar");
    d.fechaAdelanto = textoPreview(adelantoSaldo, "fecha_adelanto");
    d.fechaSaldo = textoPreview(adelantoSaldo, "fecha_saldo");
    // Any one of these is enough to show the route: a ubigeo code of exactly six characters at
    // either end, an address, or a ubigeo text. A code such as "1501" alone does not do it.
    d.mostrarRuta = textoPreview(det, "origen_ubigeo_codigo").trimmed().size() == 6
                    || textoPreview(det, "destino_ubigeo_codigo").trimmed().size() == 6
                    || !origenDireccion.isEmpty() || !destinoDireccion.isEmpty()
                    || !textoPreview(det, "ubigeo_origen").trimmed().isEmpty()
                    || !textoPreview(det, "ubigeo_destino").trimmed().isEmpty();
    const QString direccion = textoPreview(cliente, "direccion").trimmed();
    // The customer's address is kept only when the summary says "Sí" to a delivery address, accent
    // included; otherwise the field stays unset.
    if (d.direccionEntrega == QStringLiteral("Sí") && !direccion.isEmpty())
        d.direccionCliente = direccion;
    return d;
}

QString ComprobanteEmisionPreviewData::vistaPreviaSubtitulo() const
{
    // A source label that is not blank wins over esEjemplo, so an example with a label shows the
    // label.
    const QString fuente = etiquetaFuente.value_or(QString()).trimmed();
    if (!fuente.isEmpty())
        return QStringLiteral("Vista previa · ") + fuente;
    return esEjemplo ? QStringLiteral("Vista previa · servicio de ejemplo") : QStringLiteral("Listo para emitir");
}

bool ComprobanteEmisionPreviewData::incluyeGuiaRemitenteEnPreview() const
{
    // An explicit flag wins, even a false one beside a filled guide number; the number decides
    // only when the flag is unset, as after fromFactura.
    return incluirGuiaRemitente.value_or(!guiaRemitente.trimmed().isEmpty());
}

bool ComprobanteEmisionPreviewData::incluyeGuiaTransportistaEnPreview() const
{
    return incluirGuiaTransportista.value_or(!guiaTransportista.trimmed().isEmpty());
}
