/*
 * Turns the JSON rows of services that await a voucher into values, and answers from them whether
 * a new voucher may be issued, whether linking to a sales-book entry is offered, and which name,
 * number and voucher type to show. The row reader passes the nested "registro_externo" object to
 * the detection's own reader, and the queries then use nothing but the stored fields. They build
 * on one another: a detected voucher with a number counts as a candidate, and a candidate blocks a
 * new voucher unless the caller permits it.
 */
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"

#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

using sunat_lectura::numero;
using sunat_lectura::oAlterno;
using sunat_lectura::texto;

namespace {

bool pendienteEsBlanco(const std::optional<QString> &t)
{
    return !t || t->trimmed().isEmpty();
}

} // namespace

const RegistroExternoDeteccion &RegistroExternoDeteccion::vacia()
{
    // Built once, on the first call; later calls return a reference to the same object.
    static const RegistroExternoDeteccion empty;
    return empty;
}

RegistroExternoDeteccion RegistroExternoDeteccion::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *key) { return o.value(QLatin1String(key)); };
    RegistroExternoDeteccion d;
    // A JSON true is required: a 1, the text "true" or a missing key all read as false. The same
    // holds for "vinculado" and "completo".
    d.detectado = v("detectado") == QJsonValue(true);
    d.candidatos = idEnteroApi(o, QStringLiteral("candidatos")).value_or(0);
    d.motivo = texto(v("motivo"));
    d.numeroCompleto = texto(v("numero_completo"));
    d.serie = texto(v("serie"));
    d.numero = texto(v("numero"));
    d.tipoComprobante = texto(v("tipo_comprobante"));
    d.fechaEmision = texto(v("fecha_emision"));
    d.periodoSire = texto(v("periodo_sire"));
    d.vinculado = v("vinculado") == QJsonValue(true);
    d.completo = v("completo") == QJsonValue(true);
    d.idComprobante = idEnteroApi(o, QStringLiteral("id_comprobante"));
    return d;
}

bool RegistroExternoDeteccion::tieneNumeroComprobante() const
{
    // A series without its number, or the reverse, does not identify a voucher.
    return !pendienteEsBlanco(numeroCompleto) || (!pendienteEsBlanco(serie) && !pendienteEsBlanco(numero));
}

FacturacionPendiente FacturacionPendiente::fromJson(const QJsonObject &row)
{
    const auto v = [&row](const char *key) { return row.value(QLatin1String(key)); };
    FacturacionPendiente p;
    p.idServicio = idEnteroApi(row, QStringLiteral("id_servicio")).value_or(0);
    // Nested so that "total_factura" is preferred, then "monto_total", then "total".
    p.total = numero(oAlterno(v("total_factura"), oAlterno(v("monto_total"), v("total"))));
    // Needs idServicio read first: without a code, service 42 becomes "SRV-42".
    p.codigo = texto(v("codigo")).value_or(QStringLiteral("SRV-") + QString::number(p.idServicio));
    p.clienteNombre = texto(v("cliente_razon_social"))
                          .value_or(texto(v("cliente_nombre")).value_or(QStringLiteral("Cliente sin nombre")));
    p.clienteNombreComercial = texto(v("cliente_nombre_comercial"));
    p.clienteDocumento = texto(v("cliente_nro_doc")).value_or(texto(v("cliente_documento")).value_or(QString()));
    p.moneda = texto(v("moneda")).value_or(QStringLiteral("PEN"));
    p.baseImponible = numero(v("base_imponible"));
    p.igv = numero(v("igv"));
    p.detraccion = numero(v("detraccion"));
    p.fechaGuiaRemision = texto(v("fecha_guia_remision"));
    const QJsonValue registro = v("registro_externo");
    // A parsed row gets a detection even when the key is missing or not an object; the optional is
    // empty only in a value built another way, so the queries still test it.
    p.registroExterno = registro.isObject() ? RegistroExternoDeteccion::fromJson(registro.toObject())
                                            : RegistroExternoDeteccion::vacia();
    return p;
}

bool FacturacionPendiente::comprobanteExternoDetectado() const
{
    return registroExterno && registroExterno->detectado && registroExterno->tieneNumeroComprobante();
}

bool FacturacionPendiente::tieneCandidatosLibroSire() const
{
    // One candidate is enough, even when nothing was detected.
    return comprobanteExternoDetectado() || (registroExterno && registroExterno->candidatos >= 1);
}

bool FacturacionPendiente::puedeEmitirNuevoComprobante(bool permitirConCandidatos) const
{
    // Tested before the permission, which therefore cannot override it. With 2 candidates and
    // nothing linked, the answer is false by default and true with permission.
    if (registroExterno && (registroExterno->vinculado || registroExterno->completo))
        return false;
    return !tieneCandidatosLibroSire() || permitirConCandidatos;
}

bool FacturacionPendiente::muestraOpcionVincularLibroSire() const
{
    if (tieneCandidatosLibroSire())
        return true;
    // Without candidates, a linked record keeps the option until it is complete.
    return registroExterno && registroExterno->vinculado && !registroExterno->completo;
}

std::optional<QString> FacturacionPendiente::numeroComprobanteExternoDetectado() const
{
    // Being linked is enough here, while comprobanteExternoDetectado() insists on a detection.
    if (!registroExterno || !(registroExterno->detectado || registroExterno->vinculado))
        return std::nullopt;
    const QString completo = registroExterno->numeroCompleto.value_or(QString()).trimmed();
    if (!completo.isEmpty())
        return completo;
    const QString serie = registroExterno->serie.value_or(QString()).trimmed();
    const QString numero = registroExterno->numero.value_or(QString()).trimmed();
    // Series "F001" and number "123" give "F001-123"; with one of them blank there is no number to
    // show.
    if (!serie.isEmpty() && !numero.isEmpty())
        return serie + QLatin1Char('-') + numero;
    return std::nullopt;
}

QString FacturacionPendiente::clienteDisplayTabla() const
{
    if (const QString comercial = clienteNombreComercial.value_or(QString()).trimmed(); !comercial.isEmpty())
        return comercial;
    if (const QString nombre = clienteNombre.trimmed(); !nombre.isEmpty())
        return nombre;
    return QStringLiteral("—");
}

FactDocumentType FacturacionPendiente::tipoComprobanteVentaKpi() const
{
    if (registroExterno) {
        if (const std::optional<FactDocumentType> tipo = FactDocumentType::desdeCodigo(registroExterno->tipoComprobante)) {
            // Other known types do not count as a sales voucher and fall through to the guess by
            // customer document.
            switch (*tipo) {
            case FactDocumentType::factura:
            case FactDocumentType::boleta:
            case FactDocumentType::notaCredito:
            case FactDocumentType::notaDebito:
                return *tipo;
            default:
                break;
            }
        }
    }
    // A RUC has 11 digits and gets a factura; an 8-digit DNI, or no document, gets a boleta. Only
    // the length is checked.
    return clienteDocumento.trimmed().size() == 11 ? FactDocumentType::factura : FactDocumentType::boleta;
}
