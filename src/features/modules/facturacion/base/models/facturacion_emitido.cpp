/*
 * Builds a registered voucher from a service row and derives its display texts and its
 * pending-table row. fromApiRow() settles alternative keys and defaults once, and the other
 * methods of the voucher work from the stored fields alone. numeroDisplay() decides both the
 * number shown and whether toPendienteTabla() reports the voucher as detected, so a change to it
 * affects both.
 */
#include "features/modules/facturacion/base/models/facturacion_emitido.h"

#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

using sunat_lectura::numero;
using sunat_lectura::texto;

FacturacionEmitido FacturacionEmitido::fromApiRow(const QJsonObject &row)
{
    const auto v = [&row](const char *key) { return row.value(QLatin1String(key)); };
    FacturacionEmitido e;
    // The ids are read first, so an ill-typed one throws before the rest of the row is converted.
    e.idComprobante = idEnteroApi(row, QStringLiteral("id_comprobante"));
    e.idServicio = idEnteroApi(row, QStringLiteral("id_servicio"));
    e.serie = texto(v("serie")).value_or(QString());
    // "numero" is read only when "correlativo" gives no text at all.
    e.correlativo = texto(v("correlativo")).value_or(texto(v("numero")).value_or(QString()));
    e.numeroCompleto = texto(v("numero_completo"));
    e.estadoSunat = texto(v("estado_sunat"));
    // A YYYY-MM-DD date fills the ten characters, so a time that follows it is cut off.
    e.fechaEmision = texto(v("fecha_emision")).value_or(QString()).left(10);
    e.subtotal = numero(v("subtotal"));
    e.igv = numero(v("igv"));
    e.total = numero(v("total"));
    e.moneda = texto(v("moneda")).value_or(QStringLiteral("PEN"));
    e.terceroDocSnapshot = texto(v("tercero_doc_snapshot"));
    e.terceroNombreSnapshot = texto(v("tercero_nombre_snapshot"));
    e.servicioCodigo = parseServicioCodigoApi(row);
    const QJsonValue archivo = v("id_archivo");
    // A file id that is present and not null proves the PDF even when "tiene_pdf" is false or
    // missing.
    e.tienePdf = parseApiBool(v("tiene_pdf")) || !(archivo.isUndefined() || archivo.isNull());
    // Stricter than the flags around it: 1 and "true" do not count.
    e.pdfOmitido = v("pdf_omitido") == QJsonValue(true);
    e.tieneXml = parseApiBool(v("tiene_xml_subido")) || parseApiBool(v("tiene_xml"));
    e.formaPago = parseFormaPagoApi(row);
    e.fechaVencimiento = texto(v("fecha_vencimiento"));
    // Must follow the reading of the total, which the percentage is worked out from when the row
    // sends only an amount.
    const DetraccionRegistrada detraccion =
        parseDetraccionRegistrado(v("detraccion"), v("servicio_detraccion_monto"), e.total);
    e.detraccionMonto = detraccion.monto;
    e.detraccionPorcentaje = detraccion.porcentaje;
    e.tipoDoc = texto(v("tipo_doc"));
    return e;
}

QString FacturacionEmitido::numeroDisplay() const
{
    if (const QString completo = numeroCompleto.value_or(QString()).trimmed(); !completo.isEmpty())
        return completo;
    const QString s = serie.trimmed();
    const QString c = correlativo.trimmed();
    // "F001" and "123" give "F001-123". With one part blank the other stands alone without a
    // hyphen, and with both blank the result is empty.
    if (!s.isEmpty() && !c.isEmpty())
        return s + QLatin1Char('-') + c;
    return s.isEmpty() ? c : s;
}

std::optional<QString> FacturacionEmitido::expedienteCodigo() const
{
    const QString codigo = servicioCodigo.value_or(QString()).trimmed();
    return codigo.isEmpty() ? std::nullopt : std::optional<QString>(codigo);
}

QString FacturacionEmitido::expedienteDisplay() const
{
    if (const std::optional<QString> codigo = expedienteCodigo())
        return *codigo;
    // An id of 0 or below counts as no service, so no "SRV-0" is shown; id 15 gives "SRV-15".
    if (!idServicio || *idServicio < 1)
        return QStringLiteral("Sin expediente");
    return QStringLiteral("SRV-") + QString::number(*idServicio);
}

std::optional<FactDocumentType> FacturacionEmitido::tipoComprobanteVentaKpi() const
{
    return FactDocumentType::desdeCodigo(tipoDoc);
}

QString FacturacionEmitido::estadoSunatKpi() const
{
    // Trimming serves the blank test only; the state goes out with any blanks it came with.
    if (estadoSunat && !estadoSunat->trimmed().isEmpty())
        return *estadoSunat;
    return QStringLiteral("no_enviado");
}

FacturacionPendiente FacturacionEmitido::toPendienteTabla() const
{
    const QString numero = numeroDisplay();
    RegistroExternoDeteccion d;
    // With no number at all the row is still linked, but not detected, and its full number is none
    // instead of an empty text.
    d.detectado = !numero.isEmpty();
    d.numeroCompleto = numero.isEmpty() ? std::nullopt : std::optional<QString>(numero);
    d.serie = serie;
    d.numero = correlativo;
    d.tipoComprobante = tipoDoc;
    d.fechaEmision = fechaEmision;
    d.vinculado = true;
    d.completo = tienePdf || pdfOmitido;
    d.idComprobante = idComprobante;

    FacturacionPendiente p;
    // The pending row has a plain id, so 0 stands for a voucher without a service.
    p.idServicio = idServicio.value_or(0);
    // The dash replaces a missing value only; a text that is present but empty would be passed on
    // as it is.
    p.codigo = servicioCodigo.value_or(QStringLiteral("—"));
    p.clienteNombre = terceroNombreSnapshot.value_or(QStringLiteral("—"));
    p.clienteDocumento = terceroDocSnapshot.value_or(QString());
    p.total = total;
    p.moneda = moneda;
    // The voucher holds no guide date, so its issue date fills this field.
    p.fechaGuiaRemision = fechaEmision;
    p.registroExterno = d;
    return p;
}

EstadoFiscalServicio EstadoFiscalServicio::fromJson(const QJsonObject &o)
{
    return {parseApiBool(o.value(QLatin1String("tiene_pdf"))), parseApiBool(o.value(QLatin1String("tiene_xml")))};
}
