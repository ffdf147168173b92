/*
 * Builds a document value from either of two JSON row shapes, merges a list row with its detail,
 * decides what can be downloaded and sorts documents by descending date and number. The keys
 * present choose the reader; both readers share docLeerComun and read the detraction last, because
 * it needs the total. The merge starts from the list row and applies the detail's usable fields
 * through copyWith, where an unset change leaves the field alone. Sorting computes one key per
 * document, orders the indices by those keys and then moves the documents out.
 */
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include "core/api/json_readers.h"
#include "core/async/worker.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

using sunat_lectura::entero;
using sunat_lectura::numero;
using sunat_lectura::oAlterno;
using sunat_lectura::texto;

namespace {

// Zero and negative ids become no value, so an id that is present can be taken as positive.
std::optional<qint64> docEnteroPositivo(const QJsonValue &v)
{
    const qint64 n = entero(v);
    return n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

// The first argument wins unless it is blank. The result is trimmed and is never an empty text, so
// callers need only test for presence.
std::optional<QString> docTextoPreferido(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (const QString t = a.value_or(QString()).trimmed(); !t.isEmpty())
        return t;
    if (const QString t = b.value_or(QString()).trimmed(); !t.isEmpty())
        return t;
    return std::nullopt;
}

bool docEsBlanco(const std::optional<QString> &t)
{
    return !t || t->trimmed().isEmpty();
}

// Ten characters are the length of yyyy-MM-dd: "2024-05-03T10:20:00" becomes "2024-05-03", and a
// shorter text is kept whole.
QString docPrimeros10(const QString &t)
{
    return t.size() > 10 ? t.left(10) : t;
}

// The total must already be known, since the parser receives it together with the raw value.
DetraccionRegistrada docLeerDetraccion(const QJsonObject &row, Decimal total)
{
    QJsonValue raw = oAlterno(row, "detraccion", "servicio_detraccion_monto");
    // Some endpoints send the detraction object as JSON text.
    if (raw.isString()) {
        // Text that does not parse as an object stays text and goes to the parser as it is.
        if (const std::optional<QJsonObject> objeto = parseApiJsonMap(raw))
            raw = *objeto;
    }
    return parseDetraccionRegistrado(raw, QJsonValue(), total);
}

void docLeerFlags(const QJsonObject &row, SunatDocumento &doc)
{
    // Three answers: a missing key is unknown, a JSON true is true, and anything else present,
    // null included, is false. puedeDescargarXml() depends on the difference, because false
    // refuses at once while unknown lets its later tests run.
    const auto flag = [&row](const char *clave) -> std::optional<bool> {
        const auto it = row.constFind(QLatin1String(clave));
        if (it == row.constEnd())
            return std::nullopt;
        const QJsonValue v = it.value();
        return v.isBool() && v.toBool();
    };
    doc.puedeDescargarPdfApi = flag("puede_descargar_pdf");
    doc.puedeDescargarXmlApi = flag("puede_descargar_xml");
    doc.puedeDescargarXmlServicio = flag("puede_descargar_xml_servicio");
    const QJsonValue local = row.value(QLatin1String("tiene_xml_local"));
    // A local XML turns unknown into true but does not override an explicit false. An empty
    // optional compares as different from false, so the unknown case passes this test.
    if (local.isBool() && local.toBool() && doc.puedeDescargarXmlApi != false)
        doc.puedeDescargarXmlApi = true;
}

// Sources in order: the type inside a "forma_pago" object, the row's "forma_pago_tipo", then
// "forma_pago" as a plain value. An object without a usable type that finds nothing in the second
// source ends as an empty text.
QString docFormaPago(const QJsonObject &row)
{
    const QJsonValue raw = row.value(QLatin1String("forma_pago"));
    if (raw.isObject()) {
        const QJsonObject o = raw.toObject();
        std::optional<QString> tipo = texto(o.value(QLatin1String("tipo")));
        if (!tipo)
            tipo = texto(o.value(QLatin1String("forma_pago_tipo")));
        if (std::optional<QString> t = sunat_lectura::formaPagoTextoApi(tipo))
            return *t;
    }
    if (std::optional<QString> t = sunat_lectura::formaPagoTextoApi(texto(row.value(QLatin1String("forma_pago_tipo")))))
        return *t;
    if (!raw.isUndefined() && !raw.isObject()) {
        const QString t = json::text(raw).trimmed();
        // The word "null" sent as text is treated as no value.
        if (t.isEmpty() || t == u"null")
            return QString();
        // A payment term that formaPagoTextoApi does not recognise is kept as sent, only trimmed.
        return sunat_lectura::formaPagoTextoApi(t).value_or(t);
    }
    return QString();
}

// Gathers the document that a note corrects from a nested object, from flat "doc_afectado_" keys
// or from both reason keys, and gives no value when none of them has text.
std::optional<QJsonObject> docDocumentoModificado(const QJsonObject &row)
{
    const auto v = [&row](const char *clave) { return row.value(QLatin1String(clave)); };
    std::optional<QJsonObject> mapa;
    const QJsonValue base = oAlterno(row, "documento_modificado", "doc_afectado");
    if (base.isObject()) {
        const QJsonObject o = base.toObject();
        // One non-blank value is enough to accept the object. If all are blank it counts as
        // absent, so the flat keys below can still supply the reference.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (!json::text(it.value()).trimmed().isEmpty()) {
                mapa = o;
                break;
            }
        }
    }
    const QString serie = json::text(v("doc_afectado_serie")).trimmed();
    const QString correlativo = json::text(v("doc_afectado_correlativo")).trimmed();
    const QString codMotivo = json::text(v("cod_motivo")).trimmed();
    const QString desMotivo = json::text(v("des_motivo")).trimmed();
    if (!mapa && (!serie.isEmpty() || !correlativo.isEmpty())) {
        const QJsonValue tipo = v("doc_afectado_tipo");
        // An undefined value would drop the key from a QJsonObject; null keeps "tipo" present.
        mapa = QJsonObject{{QStringLiteral("tipo"), tipo.isUndefined() ? QJsonValue(QJsonValue::Null) : tipo},
                           {QStringLiteral("serie"), serie},
                           {QStringLiteral("correlativo"), correlativo}};
    }
    // A reason alone is enough to create the map: "cod_motivo" of "01" with no reference gives
    // just "motivo_codigo". A reason already in the map is not overwritten.
    if (!codMotivo.isEmpty() || !desMotivo.isEmpty()) {
        QJsonObject m = mapa.value_or(QJsonObject());
        if (!codMotivo.isEmpty() && json::text(m.value(QLatin1String("motivo_codigo"))).trimmed().isEmpty())
            m.insert(QStringLiteral("motivo_codigo"), codMotivo);
        if (!desMotivo.isEmpty() && json::text(m.value(QLatin1String("motivo_descripcion"))).trimmed().isEmpty())
            m.insert(QStringLiteral("motivo_descripcion"), desMotivo);
        mapa = m;
    }
    return mapa;
}

std::optional<QString> docSunatDescripcion(const QJsonObject &row, const QJsonObject &sunat)
{
    // The row's own description comes before the one nested under "sunat", and a blank text moves
    // on to the next source.
    for (const char *clave : {"sunat_description", "sunat_descripcion"}) {
        if (const QString t = json::text(row.value(QLatin1String(clave))).trimmed(); !t.isEmpty())
            return t;
    }
    if (const QString t = json::text(sunat.value(QLatin1String("descripcion"))).trimmed(); !t.isEmpty())
        return t;
    return std::nullopt;
}

ClienteDatos docCliente(const QJsonObject &clienteJson, const QJsonObject &row)
{
    ClienteDatos c = ClienteDatos::fromJson(clienteJson);
    // The row's trade name only fills a gap; a name already in the customer object stays.
    if (docEsBlanco(c.nombreComercial)) {
        if (const QString t = json::text(row.value(QLatin1String("tercero_nombre_comercial"))).trimmed(); !t.isEmpty())
            c = c.copyWith(t);
    }
    return c;
}

QList<DocumentoItem> docItems(const QJsonValue &v)
{
    QList<DocumentoItem> items;
    if (!v.isArray())
        return items;
    const QJsonArray a = v.toArray();
    items.reserve(a.size());
    // Elements that are not objects are skipped, so the list can be shorter than the array. Those
    // kept stay in order.
    for (const QJsonValue &e : a)
        if (e.isObject())
            items.append(DocumentoItem::fromJson(e.toObject()));
    return items;
}

std::optional<QString> docSpotFecha(const QJsonObject &row)
{
    const QJsonValue v = oAlterno(row, "spot_fecha_deposito", "fecha_deposito");
    const QString t = json::text(v).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The time part, if there is one, is dropped; only the day is kept.
    return docPrimeros10(t);
}

// What both row shapes read alike.
void docLeerComun(const QJsonObject &row, const QJsonObject &sunat, SunatDocumento &d)
{
    const auto v = [&row](const char *clave) { return row.value(QLatin1String(clave)); };
    d.fechaVencimiento = texto(v("fecha_vencimiento"));
    d.formaPago = docFormaPago(row);
    d.sunatDescripcion = docSunatDescripcion(row, sunat);
    d.documentoModificado = docDocumentoModificado(row);
    d.items = docItems(v("items"));
    docLeerFlags(row, d);
    // These fields come under two names. The first is preferred, but a blank text in it does not
    // hide the second.
    d.spotEstado = docTextoPreferido(texto(v("spot_estado")), texto(v("estado_spot")));
    d.spotNroConstancia = docTextoPreferido(texto(v("spot_nro_constancia")), texto(v("nro_constancia")));
    d.spotFechaDeposito = docSpotFecha(row);
    d.servicioCodigo = texto(v("servicio_codigo"));
    d.idServicio = docEnteroPositivo(v("id_servicio"));
}

SunatDocumento docDesdeFilaActual(const QJsonObject &row)
{
    const auto v = [&row](const char *clave) { return row.value(QLatin1String(clave)); };
    // toObject() on a missing or wrongly typed value gives an empty object, so the lookups below
    // need no checks.
    const QJsonObject archivos = v("archivos").toObject();
    const QJsonObject totales = v("totales").toObject();
    const QJsonObject sunat = v("sunat").toObject();
    SunatDocumento d;
    d.id = entero(v("id"));
    std::optional<QString> codigo = texto(v("tipo_documento"));
    if (!codigo)
        codigo = texto(v("tipo_doc"));
    // Without a recognised type, the document's own PDF and XML are not offered for download.
    d.tipoDocumento = FactDocumentType::desdeCodigo(codigo);
    d.serie = texto(v("serie")).value_or(QString());
    d.correlativo = texto(v("correlativo")).value_or(QString());
    d.numeroCompleto = texto(v("numero_completo")).value_or(QString());
    d.fechaEmision = texto(v("fecha_emision")).value_or(QString());
    d.moneda = texto(v("tipo_moneda")).value_or(QStringLiteral("PEN"));
    d.cliente = docCliente(v("cliente").toObject(), row);
    d.totales = SunatTotales::fromJson(totales);
    // The nested state comes first here, then "sunat_status"; a row with neither is "PENDIENTE".
    std::optional<QString> estado = texto(sunat.value(QLatin1String("estado")));
    if (!estado)
        estado = texto(v("sunat_status"));
    d.sunatStatus = estado.value_or(QStringLiteral("PENDIENTE"));
    d.urlPdf = texto(archivos.value(QLatin1String("pdf")));
    d.urlXml = texto(archivos.value(QLatin1String("xml")));
    d.urlCdr = texto(archivos.value(QLatin1String("cdr")));
    d.estadoPago = texto(v("estado_pago"));
    d.montoPagado = numero(v("monto_pagado"));
    d.observacion = texto(v("observacion"));
    d.leyenda = texto(v("leyenda"));
    docLeerComun(row, sunat, d);
    const auto totalIt = totales.constFind(QLatin1String("total"));
    // The choice is by presence: a "total" key inside "totales" is used even when its value is
    // null, and the row's own "total" is read only when that key is absent.
    const Decimal total = numero(totalIt != totales.constEnd() ? totalIt.value() : v("total"));
    const DetraccionRegistrada det = docLeerDetraccion(row, total);
    d.detraccionMonto = det.monto;
    d.detraccionPorcentaje = det.porcentaje;
    return d;
}

// The older flat rows: ids, customer and amounts sit on the row itself.
SunatDocumento docDesdeFilaPuente(const QJsonObject &row)
{
    const auto v = [&row](const char *clave) { return row.value(QLatin1String(clave)); };
    const QJsonObject archivos = v("archivos").toObject();
    const QJsonObject totales = v("totales").toObject();
    const QJsonObject sunat = v("sunat").toObject();
    const auto tv = [&totales](const char *clave) { return totales.value(QLatin1String(clave)); };
    SunatDocumento d;
    const qint64 externo = entero(v("external_id"));
    // An "external_id" of at least 1 is the document's id; with 0 or none, the row's "id" is used.
    d.id = externo >= 1 ? externo : entero(v("id"));
    d.tipoDocumento = FactDocumentType::desdeCodigo(texto(v("tipo_doc")));
    d.serie = texto(v("serie")).value_or(QString());
    d.correlativo = texto(oAlterno(row, "correlativo", "numero")).value_or(QString());
    const QString numeroCompleto = texto(v("numero_completo")).value_or(QString());
    // Series "F001" and correlative "25" give "F001-25" when no full number was sent. If either is
    // missing, the full number stays empty.
    if (!numeroCompleto.isEmpty())
        d.numeroCompleto = numeroCompleto;
    else if (!d.serie.isEmpty() && !d.correlativo.isEmpty())
        d.numeroCompleto = d.serie + QLatin1Char('-') + d.correlativo;
    // Cut to the day here, while the other reader keeps the date as sent. Sorting cuts both again,
    // so the two shapes compare alike.
    d.fechaEmision = docPrimeros10(texto(v("fecha_emision")).value_or(QString()));
    d.moneda = texto(v("moneda")).value_or(QStringLiteral("PEN"));
    const QJsonValue nombreComercial = v("tercero_nombre_comercial");
    // The flat columns are reshaped into the keys of a nested customer object, so both shapes go
    // through the same customer reader.
    const QJsonObject clienteJson{
        {QStringLiteral("tipo_doc"), QString()},
        {QStringLiteral("num_doc"), texto(v("tercero_doc_snapshot")).value_or(QString())},
        {QStringLiteral("razon_social"), texto(v("tercero_nombre_snapshot")).value_or(QString())},
        {QStringLiteral("nombre_comercial"), nombreComercial.isUndefined() ? QJsonValue(QJsonValue::Null) : nombreComercial},
    };
    d.cliente = docCliente(clienteJson, row);

    SunatTotales t;
    t.gravadas = numero(tv("gravadas"));
    t.exoneradas = numero(tv("exoneradas"));
    t.inafectas = numero(tv("inafectas"));
    // Order of preference: "subtotal" and "sub_total" on the row, then "sub_total" and "subtotal"
    // inside "totales".
    const QJsonValue primeroValor =
        oAlterno(v("subtotal"), oAlterno(v("sub_total"), oAlterno(tv("sub_total"), tv("subtotal"))));
    const Decimal primero = numero(primeroValor);
    const Decimal venta = numero(tv("valor_venta"));
    const Decimal partes = t.gravadas + t.exoneradas + t.inafectas;
    // The first positive amount wins: the sent subtotal, "valor_venta", then the sum of the parts.
    // With the first two at 0, 100 taxed and 20 exempt give 120. If none is positive,
    // "valor_venta" is kept as it is.
    t.subtotal = primero > Decimal() ? primero : venta > Decimal() ? venta : partes > Decimal() ? partes : venta;
    const Decimal igv = numero(oAlterno(v("igv"), tv("igv")));
    // A tax that is not positive gives way to "total_impuestos".
    t.igv = igv > Decimal() ? igv : numero(tv("total_impuestos"));
    const QJsonValue totalValor = oAlterno(v("total"), tv("total"));
    t.total = numero(totalValor);
    d.totales = t;

    // The row's "estado_sunat" comes before the nested state, the reverse of the preference for
    // nested data in the other reader.
    if (const QString e = texto(v("estado_sunat")).value_or(QString()); !e.isEmpty())
        d.sunatStatus = e;
    else
        d.sunatStatus = texto(sunat.value(QLatin1String("estado"))).value_or(QStringLiteral("PENDIENTE"));
    d.urlPdf = texto(archivos.value(QLatin1String("pdf")));
    d.urlXml = texto(archivos.value(QLatin1String("xml")));
    docLeerComun(row, sunat, d);
    const DetraccionRegistrada det = docLeerDetraccion(row, t.total);
    d.detraccionMonto = det.monto;
    d.detraccionPorcentaje = det.porcentaje;
    return d;
}

// The phase used when merging: here an unknown text is phase 0, so an
// unrecognised detail state never replaces a known in-transit one.
int faseEstadoSunat(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    if (estadoSunatEsFinal(n))
        return 2;
    if (estadoSunatEsEnTransito(n))
        return 1;
    return 0;
}

// The further phase wins, so a detail still in transit does not undo a final state from the list.
// On a tie the detail wins if it has text, then the list, and "PENDIENTE" stands in when both are
// blank.
QString estadoSunatPreferido(const QString &listado, const QString &detalle)
{
    const int faseListado = faseEstadoSunat(listado);
    const int faseDetalle = faseEstadoSunat(detalle);
    if (faseDetalle > faseListado)
        return detalle.trimmed();
    if (faseListado > faseDetalle)
        return listado.trimmed();
    if (!detalle.trimmed().isEmpty())
        return detalle.trimmed();
    if (!listado.trimmed().isEmpty())
        return listado.trimmed();
    return QStringLiteral("PENDIENTE");
}

// Zero is treated as not informed: a detail of 0 against a list amount of 18 keeps 18.
Decimal docMayorQueCero(Decimal detalle, Decimal listado)
{
    return detalle > Decimal() ? detalle : listado;
}

// Each amount is chosen by itself and nothing is added up again, so the total may come from the
// detail and the tax from the list.
SunatTotales docMergeTotales(const SunatTotales &l, const SunatTotales &d)
{
    SunatTotales t;
    t.gravadas = docMayorQueCero(d.gravadas, l.gravadas);
    t.exoneradas = docMayorQueCero(d.exoneradas, l.exoneradas);
    t.inafectas = docMayorQueCero(d.inafectas, l.inafectas);
    t.igv = docMayorQueCero(d.igv, l.igv);
    t.subtotal = docMayorQueCero(d.subtotal, l.subtotal);
    t.total = docMayorQueCero(d.total, l.total);
    t.descuentoGlobal = docMayorQueCero(d.descuentoGlobal, l.descuentoGlobal);
    t.otrosImpuestos = docMayorQueCero(d.otrosImpuestos, l.otrosImpuestos);
    return t;
}

ClienteDatos docMergeCliente(const ClienteDatos &l, const ClienteDatos &d)
{
    // Starting from the list's customer keeps any field not assigned below.
    ClienteDatos c = l;
    c.razonSocial = !d.razonSocial.trimmed().isEmpty() ? d.razonSocial.trimmed() : l.razonSocial.trimmed();
    c.nombreComercial = docTextoPreferido(d.nombreComercial, l.nombreComercial);
    c.tipoDoc = !d.tipoDoc.isEmpty() ? d.tipoDoc : l.tipoDoc;
    c.numDoc = !d.numDoc.isEmpty() ? d.numDoc : l.numDoc;
    // For these three optionals presence decides, not content, so an empty text in the detail
    // still replaces the list's value.
    c.direccion = d.direccion ? d.direccion : l.direccion;
    c.email = d.email ? d.email : l.email;
    c.telefono = d.telefono ? d.telefono : l.telefono;
    return c;
}

QString docTextoDeMapa(const QJsonObject &m, const char *clave, const char *alterna)
{
    return json::text(oAlterno(m, clave, alterna)).trimmed();
}

// The series to sort by, in upper case so that case does not split a series.
QString docSerieOrden(const SunatDocumento &d)
{
    if (const QString s = d.serie.trimmed().toUpper(); !s.isEmpty())
        return s;
    const QString n = d.numeroCompleto.trimmed().toUpper();
    // The last dash separates the number: "F001-00025" gives "F001". With no dash, or only a
    // leading one, the whole text serves as the series.
    const qsizetype guion = n.lastIndexOf(QLatin1Char('-'));
    return guion > 0 ? n.left(guion).trimmed() : n;
}

// The number to sort by, compared as an integer so that 10 ranks above 9 whatever the zero
// padding.
qint64 docCorrelativoOrden(const SunatDocumento &d)
{
    QString t = d.correlativo.trimmed();
    if (t.isEmpty()) {
        t = d.numeroCompleto.trimmed();
        // Cutting after the last dash keeps the digits of the series out: "F001-00025" must give
        // 25, not 100025.
        const qsizetype guion = t.lastIndexOf(QLatin1Char('-'));
        if (guion >= 0 && guion < t.size() - 1)
            t = t.mid(guion + 1);
    }
    QString digitos;
    for (const QChar c : t)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos.append(c);
    bool ok = false;
    const qint64 n = digitos.toLongLong(&ok);
    // No digits, or more than 64 bits can hold, gives 0, which puts the document after the
    // positive numbers of its series and date.
    return ok ? n : 0;
}

// What two documents are compared by, in field order; each field matters only when those before it
// are equal.
struct DocClaveOrden
{
    QString fecha;
    QString serie;
    qint64 numero = 0;
    QString completo;
};

DocClaveOrden docClaveOrden(const SunatDocumento &d)
{
    return {fechaEmisionOrdenIso(d.fechaEmision), docSerieOrden(d), docCorrelativoOrden(d), d.numeroCompleto.toUpper()};
}

// Negative when a goes first. The operands are swapped to get descending order: "2024-05-03" comes
// before "2024-04-30". Comparing dates as text works because year, month and day run from most to
// least significant.
int docComparar(const DocClaveOrden &a, const DocClaveOrden &b)
{
    if (const int c = b.fecha.compare(a.fecha); c != 0)
        return c;
    if (const int c = b.serie.compare(a.serie); c != 0)
        return c;
    // Compared rather than subtracted, so no difference can overflow. With 10 in a and 9 in b the
    // result is -1, and 10 goes first.
    if (b.numero != a.numero)
        return b.numero < a.numero ? -1 : 1;
    return b.completo.compare(a.completo);
}

} // namespace

QList<SunatDocumento> SunatDocumento::listFromJson(const QList<QJsonObject> &rows)
{
    return worker::mapInOrder(rows, &SunatDocumento::fromJson);
}

SunatDocumento SunatDocumento::fromJson(const QJsonObject &json)
{
    // Presence of the key decides, not its value. A row with "tipo_documento" takes the current
    // reader even if it also has "tipo_doc", and so does a row with none of the three keys.
    const bool puente = !json.contains(QLatin1String("tipo_documento"))
        && (json.contains(QLatin1String("tipo_doc")) || json.contains(QLatin1String("estado_sunat")));
    return puente ? docDesdeFilaPuente(json) : docDesdeFilaActual(json);
}

// An unset change means keep, so this cannot clear an optional field. An empty text or an empty
// item list is a set change and does replace the old value.
SunatDocumento SunatDocumento::copyWith(const Cambios &c) const
{
    SunatDocumento d = *this;
    if (c.cliente)
        d.cliente = *c.cliente;
    if (c.totales)
        d.totales = *c.totales;
    if (c.sunatStatus)
        d.sunatStatus = *c.sunatStatus;
    if (c.items)
        d.items = *c.items;
    if (c.formaPago)
        d.formaPago = *c.formaPago;
    if (c.fechaVencimiento)
        d.fechaVencimiento = c.fechaVencimiento;
    if (c.urlPdf)
        d.urlPdf = c.urlPdf;
    if (c.urlXml)
        d.urlXml = c.urlXml;
    if (c.urlCdr)
        d.urlCdr = c.urlCdr;
    if (c.observacion)
        d.observacion = c.observacion;
    if (c.leyenda)
        d.leyenda = c.leyenda;
    if (c.sunatDescripcion)
        d.sunatDescripcion = c.sunatDescripcion;
    if (c.documentoModificado)
        d.documentoModificado = c.documentoModificado;
    if (c.detraccionMonto)
        d.detraccionMonto = c.detraccionMonto;
    if (c.detraccionPorcentaje)
        d.detraccionPorcentaje = c.detraccionPorcentaje;
    if (c.puedeDescargarPdfApi)
        d.puedeDescargarPdfApi = c.puedeDescargarPdfApi;
    if (c.puedeDescargarXmlApi)
        d.puedeDescargarXmlApi = c.puedeDescargarXmlApi;
    return d;
}

// The id, series, number, issue date, currency, payment and deposit data stay those of the list
// row, since no change is set for them.
SunatDocumento SunatDocumento::mergeListadoConDetalle(const SunatDocumento &l, const SunatDocumento &d)
{
    Cambios c;
    c.cliente = docMergeCliente(l.cliente, d.cliente);
    c.totales = docMergeTotales(l.totales, d.totales);
    c.sunatStatus = estadoSunatPreferido(l.sunatStatus, d.sunatStatus);
    c.items = d.items.isEmpty() ? l.items : d.items;
    c.formaPago = docTextoPreferido(d.formaPago, l.formaPago);
    c.fechaVencimiento = docTextoPreferido(d.fechaVencimiento, l.fechaVencimiento);
    c.urlPdf = docTextoPreferido(d.urlPdf, l.urlPdf);
    c.urlXml = docTextoPreferido(d.urlXml, l.urlXml);
    c.urlCdr = docTextoPreferido(d.urlCdr, l.urlCdr);
    c.observacion = docTextoPreferido(d.observacion, l.observacion);
    c.leyenda = docTextoPreferido(d.leyenda, l.leyenda);
    c.sunatDescripcion = docTextoPreferido(d.sunatDescripcion, l.sunatDescripcion);
    // Taken whole from one side; the keys of the two maps are not combined.
    c.documentoModificado = d.documentoModificado ? d.documentoModificado : l.documentoModificado;
    // Presence decides here, unlike in the totals: a detraction of 0 in the detail replaces the
    // list's.
    c.detraccionMonto = d.detraccionMonto ? d.detraccionMonto : l.detraccionMonto;
    c.detraccionPorcentaje = d.detraccionPorcentaje ? d.detraccionPorcentaje : l.detraccionPorcentaje;
    // A true on either side wins over a false or unknown on the other.
    c.puedeDescargarPdfApi = d.puedeDescargarPdfApi == true || l.puedeDescargarPdfApi == true;
    c.puedeDescargarXmlApi = d.puedeDescargarXmlApi == true || l.puedeDescargarXmlApi == true;
    return l.copyWith(c);
}

bool SunatDocumento::tienePdf() const
{
    return urlPdf && !urlPdf->isEmpty();
}

bool SunatDocumento::tieneXml() const
{
    return urlXml && !urlXml->isEmpty();
}

bool SunatDocumento::puedeDescargarPdf() const
{
    // A document without a recognised type or a positive id is refused, even if it has a PDF
    // address.
    if (!tipoDocumento || id <= 0)
        return false;
    return tienePdf() || puedeDescargarPdfApi == true;
}

bool SunatDocumento::puedeDescargarXml() const
{
    // Tested first because this XML depends on the service's id, not on the document's type or id.
    if (puedeDescargarXmlServicio == true && idServicio.value_or(0) > 0)
        return true;
    if (!tipoDocumento || id <= 0)
        return false;
    // An explicit false wins over an XML address and over an accepted state, so it must be tested
    // before both.
    if (puedeDescargarXmlApi == false)
        return false;
    if (tieneXml() || puedeDescargarXmlApi == true)
        return true;
    // With no address and the flag unknown, acceptance alone allows the download.
    return estaAceptado();
}

bool SunatDocumento::estaAceptado() const
{
    return sunatStatus.toLower() == u"aceptado";
}

bool SunatDocumento::estaRechazado() const
{
    return sunatStatus.toLower() == u"rechazado";
}

bool SunatDocumento::estaPendiente() const
{
    // Whatever is neither accepted nor rejected counts as pending, including an empty or unknown
    // state.
    return !estaAceptado() && !estaRechazado();
}

std::optional<QString> SunatDocumento::descripcionPrincipal() const
{
    // Items with a blank description are passed over; the first with text supplies it.
    for (const DocumentoItem &i : items)
        if (const QString t = i.descripcion.trimmed(); !t.isEmpty())
            return t;
    return std::nullopt;
}

QString SunatDocumento::motivoCodigo() const
{
    return documentoModificado ? docTextoDeMapa(*documentoModificado, "motivo_codigo", "cod_motivo") : QString();
}

QString SunatDocumento::motivoDescripcion() const
{
    return documentoModificado ? docTextoDeMapa(*documentoModificado, "motivo_descripcion", "des_motivo") : QString();
}

// The corrected document's number as series and correlative, or its "numero_completo" when either
// part is missing.
QString SunatDocumento::referenciaAfectada() const
{
    if (!documentoModificado || documentoModificado->isEmpty())
        return QString();
    const QJsonObject &m = *documentoModificado;
    const QString serieAfectada = json::text(m.value(QLatin1String("serie"))).trimmed();
    QString numero = docTextoDeMapa(m, "correlativo", "numero");
    if (!serieAfectada.isEmpty() && !numero.isEmpty()) {
        bool ok = false;
        const qint64 n = numero.toLongLong(&ok);
        // Going through an integer drops the zero padding: "F001" and "00025" give "F001-25". A
        // correlative that is not a plain integer is kept as written.
        if (ok)
            numero = QString::number(n);
        return serieAfectada + QLatin1Char('-') + numero;
    }
    return json::text(m.value(QLatin1String("numero_completo"))).trimmed();
}

// Expects text that begins with yyyy-MM-dd. Nothing is parsed, so another format would sort by its
// characters and not by date.
QString fechaEmisionOrdenIso(const QString &fechaEmision)
{
    return docPrimeros10(fechaEmision.trimmed());
}

// Builds both keys on each call; for a whole list, ordenarEmitidosPorFechaYNumero gives the same
// order from keys computed once.
int compararEmitidosPorFechaYNumero(const SunatDocumento &a, const SunatDocumento &b)
{
    return docComparar(docClaveOrden(a), docClaveOrden(b));
}

QList<SunatDocumento> ordenarEmitidosPorFechaYNumero(QList<SunatDocumento> documentos)
{
    // Each key computed once, not at every comparison.
    const QList<DocClaveOrden> claves = worker::mapInOrder(std::as_const(documentos), &docClaveOrden);
    // Indices are sorted instead of documents. This relies on claves having the key of document i
    // at position i, so documentos must not change before the sort ends.
    std::vector<qsizetype> orden(std::size_t(documentos.size()));
    std::iota(orden.begin(), orden.end(), 0);
    // Stable, so documents with equal keys keep the order they came in.
    std::stable_sort(orden.begin(), orden.end(),
                     [&claves](qsizetype x, qsizetype y) { return docComparar(claves.at(x), claves.at(y)) < 0; });
    QList<SunatDocumento> out;
    out.reserve(documentos.size());
    // The list is this function's own copy and each index occurs once in orden, so every document
    // can be moved out without being read again.
    for (const qsizetype i : orden)
        out.append(std::move(documentos[i]));
    return out;
}
