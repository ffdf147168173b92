/*
 * Turns the JSON of a quote into typed values, then derives the texts, dates and amounts shown for
 * it. The helpers in cotizacion_lectura each read one value, and the fromJson methods combine
 * them, trying alternative keys in order through primero. CotizacionDocumento::fromJson runs the
 * row reader leer first and then adds contact, lines and notes, so a list row and a full document
 * read their common fields the same way. Unreadable input generally becomes an empty optional, a
 * blank text or a fallback amount, but an esta_vigente that is present and not boolean throws
 * DecodeException. The free functions at the end work on state codes, quote numbers and validity
 * days without needing a parsed object.
 */
#include "features/modules/facturacion/models/cotizacion_resumen.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace cotizacion_lectura {

std::optional<QString> texto(const QJsonValue &v)
{
    return json::optText(v);
}

// Key order is priority. Null counts as absent, so {"mto_igv": null, "igv": 5} read with mto_igv,
// igv gives 5, but an empty string or a 0 is a value and ends the search.
QJsonValue primero(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = m.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Numbers are cut toward zero (7.9 gives 7, -7.9 gives -7), while strings must be whole decimal
// integers: " 12 " gives 12, "12.5" gives nothing.
std::optional<qint64> entero(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        // The bound lies just under 2^53, so an accepted double is an exact whole number and the
        // cast to qint64 cannot overflow; converting an out-of-range double would be undefined
        // behaviour.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<double> dobleONulo(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = json::text(v).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// The fallback replaces only a missing or unreadable amount; a real 0 stays 0. Amounts sent as
// text pass through double before becoming Decimal.
Decimal montoO(const QJsonValue &v, Decimal fallback)
{
    const std::optional<double> d = dobleONulo(v);
    if (!d || !std::isfinite(*d))
        return fallback;
    return Decimal::fromDouble(*d);
}

// Cuts by length alone: "2024-03-05T10:00:00" gives "2024-03-05", and a shorter text comes back
// whole. Nothing here checks that the result is a date; fechaIso does that.
QString fechaCorta(const QJsonValue &v)
{
    return json::text(v).left(10);
}

// "2024-03-05" becomes "05/03/2024". The test is on length only, so the input has to be an ISO
// date; a text shorter than ten characters is returned as it is.
QString fmtIsoFechaLista(const QString &iso)
{
    const QString f = fechaCorta(QJsonValue(iso));
    if (f.size() != 10)
        return f;
    return f.mid(8, 2) + QLatin1Char('/') + f.mid(5, 2) + QLatin1Char('/') + f.left(4);
}

// Expects a bare date, so a timestamp must go through fechaCorta first. The pattern fixes the
// shape and QDate rejects impossible days such as 2024-02-30.
std::optional<QDate> fechaIso(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace cotizacion_lectura

namespace {

namespace cl = cotizacion_lectura;

std::optional<QString> cotTextoDe(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    return cl::texto(cl::primero(m, keys));
}

QString cotTextoOVacio(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    return cl::texto(cl::primero(m, keys)).value_or(QString());
}

// A missing key reads as undefined, which is not true, so the puede_ permissions are off unless
// the server grants them.
bool cotFlag(const QJsonObject &m, const char *key)
{
    return json::isTrue(m.value(QLatin1String(key)));
}

bool cotBlanco(const std::optional<QString> &s)
{
    return !s || s->trimmed().isEmpty();
}

QString cotCodigo(const QString &estado)
{
    return estado.trimmed().toLower();
}

// Targets are offered in this order, and must be lower case because they are compared with the
// output of cotCodigo.
const QStringList &cotDestinos()
{
    static const QStringList all{QStringLiteral("vigente"), QStringLiteral("aceptada"), QStringLiteral("rechazada"),
                                 QStringLiteral("vencida")};
    return all;
}

} // namespace

// ---- client ----

CotizacionCliente CotizacionCliente::fromJson(const QJsonObject &m)
{
    // The three identity fields fall back to blank text, while the others stay empty optionals so
    // that toRequestJson can leave them out.
    CotizacionCliente c;
    c.tipoDocumento = cotTextoOVacio(m, {"tipo_documento", "tipo_doc"});
    c.numeroDocumento = cotTextoOVacio(m, {"numero_documento", "num_doc"});
    c.razonSocial = cotTextoOVacio(m, {"razon_social"});
    c.nombreComercial = cotTextoDe(m, {"nombre_comercial"});
    c.direccion = cotTextoDe(m, {"direccion"});
    c.ubigeo = cotTextoDe(m, {"ubigeo"});
    c.distrito = cotTextoDe(m, {"distrito"});
    c.provincia = cotTextoDe(m, {"provincia"});
    c.departamento = cotTextoDe(m, {"departamento"});
    c.telefono = cotTextoDe(m, {"telefono"});
    c.email = cotTextoDe(m, {"email"});
    return c;
}

// Tries trade name, legal name and document number in that order; a name made only of spaces
// counts as missing, and a dash stands in when nothing is left.
QString CotizacionCliente::displayName() const
{
    if (!cotBlanco(nombreComercial))
        return nombreComercial->trimmed();
    if (!razonSocial.trimmed().isEmpty())
        return razonSocial.trimmed();
    if (!numeroDocumento.trimmed().isEmpty())
        return numeroDocumento;
    return QStringLiteral("—");
}

// The identity fields are written even when blank; an optional field appears only if it holds a
// value, which may itself be an empty text.
QJsonObject CotizacionCliente::toRequestJson() const
{
    QJsonObject m{{QStringLiteral("tipo_documento"), tipoDocumento},
                  {QStringLiteral("numero_documento"), numeroDocumento},
                  {QStringLiteral("razon_social"), razonSocial}};
    // The table points at the members instead of copying them, so below *value is the optional and
    // **value its text.
    const std::pair<const char *, const std::optional<QString> *> optional[] = {
        {"nombre_comercial", &nombreComercial}, {"direccion", &direccion}, {"ubigeo", &ubigeo},
        {"distrito", &distrito},                {"provincia", &provincia}, {"departamento", &departamento},
        {"telefono", &telefono},                {"email", &email}};
    for (const auto &[key, value] : optional) {
        if (*value)
            m.insert(QLatin1String(key), **value);
    }
    return m;
}

// ---- totals ----

CotizacionTotales CotizacionTotales::fromJson(const QJsonObject &m)
{
    CotizacionTotales t;
    // A 0 under the first key still beats a later key: total is read into mtoImpVenta only if
    // mto_imp_venta is absent or null.
    const auto d = [&m](std::initializer_list<const char *> keys) { return cl::montoO(cl::primero(m, keys)); };
    t.valorVenta = d({"valor_venta"});
    t.mtoOperGravadas = d({"mto_oper_gravadas", "gravada"});
    t.mtoOperExoneradas = d({"mto_oper_exoneradas"});
    t.mtoOperInafectas = d({"mto_oper_inafectas"});
    t.mtoOperExportacion = d({"mto_oper_exportacion"});
    t.mtoOperGratuitas = d({"mto_oper_gratuitas"});
    t.mtoIgvGratuitas = d({"mto_igv_gratuitas"});
    t.mtoIgv = d({"mto_igv", "igv"});
    t.mtoBaseIvap = d({"mto_base_ivap"});
    t.mtoIvap = d({"mto_ivap"});
    t.mtoIsc = d({"mto_isc"});
    t.mtoIcbper = d({"mto_icbper"});
    t.mtoOtrosTributos = d({"mto_otros_tributos"});
    t.totalImpuestos = d({"total_impuestos"});
    t.subTotal = d({"sub_total"});
    t.mtoDescuentos = d({"mto_descuentos"});
    t.descuentoGlobal = d({"descuento_global"});
    t.redondeo = d({"redondeo"});
    t.mtoAnticipos = d({"mto_anticipos"});
    t.mtoImpVenta = d({"mto_imp_venta", "total"});
    return t;
}

// Takes the first positive of final total, subtotal and sale value. The last one is returned
// unchecked, so the result may be zero or negative.
Decimal CotizacionTotales::totalEfectivo() const
{
    const Decimal cero;
    if (mtoImpVenta > cero)
        return mtoImpVenta;
    if (subTotal > cero)
        return subTotal;
    return valorVenta;
}

// Picks the amount before tax from whichever fields are filled. With mtoImpVenta 118, subTotal 118
// and mtoIgv 18, subTotal is not below the total and so is taken to include tax, and the result is
// 118 - 18 = 100.
Decimal CotizacionTotales::subtotalParaUi() const
{
    const Decimal cero;
    const Decimal total = totalEfectivo();
    const Decimal impuesto = mtoIgv > cero ? mtoIgv : totalImpuestos;
    // Without a positive total, subTotal and valorVenta are not positive either, since
    // totalEfectivo would have returned them; only the sum of the base amounts can then still give
    // a positive answer.
    const bool sinTotal = !(total > cero);
    if (valorVenta > cero && (sinTotal || valorVenta < total))
        return valorVenta;
    if (subTotal > cero && (sinTotal || subTotal < total))
        return subTotal;
    if (total > cero && impuesto > cero && total > impuesto)
        return total - impuesto;
    const Decimal gravadas = mtoOperGravadas + mtoOperExoneradas + mtoOperInafectas + mtoOperExportacion;
    // Equality is allowed here, unlike above, because an untaxed quote has a base equal to its
    // total: exonerated 100 with total 100 and no tax gives 100.
    if (gravadas > cero && (sinTotal || gravadas <= total))
        return gravadas;
    if (subTotal > cero)
        return subTotal;
    return valorVenta;
}

// Reported tax wins over a computed one. With none reported, total 118 and valorVenta 100 give 18;
// when total and base are equal the answer is zero.
Decimal CotizacionTotales::igvParaUi() const
{
    const Decimal cero;
    if (mtoIgv > cero)
        return mtoIgv;
    if (totalImpuestos > cero)
        return totalImpuestos;
    const Decimal total = totalEfectivo();
    const Decimal base = subtotalParaUi();
    if (total > base && base > cero)
        return total - base;
    return cero;
}

// ---- blocks ----

CotizacionArchivos CotizacionArchivos::fromJson(const QJsonValue &v)
{
    CotizacionArchivos a;
    // Anything but an object yields the default block, so callers may pass an absent value
    // directly.
    if (!v.isObject())
        return a;
    const QJsonObject m = v.toObject();
    a.pdf = cotTextoDe(m, {"pdf"});
    a.pdfExiste = cotFlag(m, "pdf_existe");
    return a;
}

CotizacionConversionInfo CotizacionConversionInfo::fromJson(const QJsonValue &v)
{
    CotizacionConversionInfo c;
    if (!v.isObject())
        return c;
    const QJsonObject m = v.toObject();
    c.documentoConvertidoTipo = cotTextoDe(m, {"documento_convertido_tipo", "tipo"});
    c.documentoConvertidoId = cl::entero(cl::primero(m, {"documento_convertido_id", "id"}));
    c.fechaConversion = cotTextoDe(m, {"fecha_conversion"});
    c.usuarioConversion = cotTextoDe(m, {"usuario_conversion"});
    c.numeroCompleto = cotTextoDe(m, {"numero_completo"});
    c.tipoDocumento = cotTextoDe(m, {"tipo_documento"});
    return c;
}

CotizacionContacto CotizacionContacto::fromJson(const QJsonObject &m)
{
    // Reads both a nested contact object and a whole document, since CotizacionDocumento::fromJson
    // passes either one. The short keys come first in both cases.
    CotizacionContacto c;
    c.nombre = cotTextoDe(m, {"nombre", "contacto_cliente"});
    c.telefono = cotTextoDe(m, {"telefono", "telefono_contacto"});
    c.email = cotTextoDe(m, {"email", "email_contacto"});
    return c;
}

bool CotizacionContacto::tieneDatos() const
{
    return !cotBlanco(nombre) || !cotBlanco(telefono) || !cotBlanco(email);
}

CotizacionDetalleLinea CotizacionDetalleLinea::fromJson(const QJsonObject &m)
{
    return {cotTextoOVacio(m, {"descripcion"})};
}

// ---- row ----

void CotizacionResumen::leer(const QJsonObject &row)
{
    // Expects a freshly built object: estaVigente, cliente and conversion are assigned only when
    // the row carries them, so reusing an instance would keep old values. An unreadable id becomes
    // 0, which codigoDisplay treats as having none.
    id = cl::entero(row.value(QStringLiteral("id"))).value_or(0);
    companyId = cl::entero(row.value(QStringLiteral("company_id")));
    branchId = cl::entero(row.value(QStringLiteral("branch_id")));
    numeroCompleto = cotTextoOVacio(row, {"numero_completo", "numero"});
    serie = cotTextoDe(row, {"serie"});
    correlativo = row.value(QStringLiteral("correlativo"));
    tipoDocumento = cotTextoDe(row, {"tipo_documento"});
    fechaEmision = cl::fechaCorta(cl::primero(row, {"fecha_emision", "fechaEmision"}));
    if (fechaEmision.isEmpty())
        fechaEmision = cl::fechaCorta(cl::primero(row, {"creado_en", "created_at"}));
    const QString validez = cl::fechaCorta(cl::primero(row, {"fecha_validez", "fecha_vencimiento", "fechaVencimiento"}));
    // A blank date is stored as empty, which lets fechaValidezLista compute one from the issue
    // date.
    fechaValidez = validez.isEmpty() ? std::nullopt : std::optional<QString>(validez);
    diasValidez = cl::entero(row.value(QStringLiteral("dias_validez")));
    diasRestantes = cl::entero(row.value(QStringLiteral("dias_restantes")));
    const QJsonValue vigente = row.value(QStringLiteral("esta_vigente"));
    // Absent or null leaves the field untouched, but a value such as 1 or "true" aborts the whole
    // row instead of being guessed at.
    if (vigente.isBool())
        estaVigente = vigente.toBool();
    else if (!vigente.isUndefined() && !vigente.isNull())
        throw DecodeException(QStringLiteral("Respuesta inválida del servidor: esta_vigente no es booleano."));
    moneda = cotTextoDe(row, {"moneda", "tipo_moneda"}).value_or(QStringLiteral("PEN"));
    estado = cotTextoOVacio(row, {"estado", "status"});
    estadoColor = cotTextoDe(row, {"estado_color"});
    const QJsonValue c = cl::primero(row, {"cliente", "client"});
    if (c.isObject())
        cliente = CotizacionCliente::fromJson(c.toObject());
    // Keeps a missing amount apart from a real 0, a difference totalDisplay depends on.
    monto = [&]() -> std::optional<Decimal> {
        const std::optional<double> d = cl::dobleONulo(row.value(QStringLiteral("monto")));
        return d ? std::optional<Decimal>(Decimal::fromDouble(*d)) : std::nullopt;
    }();
    const QJsonObject t = json::object(row.value(QStringLiteral("totales")));
    // An empty totales object counts as missing. The row's monto then stands in as the final
    // total, so a row with only monto 118 still gives totalEfectivo 118.
    if (!t.isEmpty()) {
        totales = CotizacionTotales::fromJson(t);
    } else {
        totales = CotizacionTotales();
        totales.mtoImpVenta = cl::montoO(row.value(QStringLiteral("monto")));
    }
    archivos = CotizacionArchivos::fromJson(row.value(QStringLiteral("archivos")));
    const QJsonValue conv = row.value(QStringLiteral("conversion"));
    // A non-object value such as [] passes this test and assigns a block with default fields, so
    // check the fields before treating the quote as converted.
    if (!conv.isUndefined() && !conv.isNull())
        conversion = CotizacionConversionInfo::fromJson(conv);
    puedeConvertirse = cotFlag(row, "puede_convertirse");
    puedeEnviarse = cotFlag(row, "puede_enviarse");
    puedeAceptarse = cotFlag(row, "puede_aceptarse");
    puedeEditarse = cotFlag(row, "puede_editarse");
    puedeRechazarse = cotFlag(row, "puede_rechazarse");
    creadoEn = cotTextoDe(row, {"creado_en", "created_at"});
}

CotizacionResumen CotizacionResumen::fromJson(const QJsonObject &row)
{
    CotizacionResumen r;
    r.leer(row);
    return r;
}

// Prefers the shortened quote number, then the id as "#42", then a dash for an id below 1.
QString CotizacionResumen::codigoDisplay() const
{
    if (!numeroCompleto.isEmpty())
        return cotizacionNumeroDisplay(numeroCompleto);
    if (id < 1)
        return QStringLiteral("—");
    return QLatin1Char('#') + QString::number(id);
}

QString CotizacionResumen::clienteDisplay() const
{
    return cliente ? cliente->displayName() : QStringLiteral("Cliente");
}

QString CotizacionResumen::clienteRucDisplay() const
{
    if (!cliente || cliente->numeroDocumento.trimmed().isEmpty())
        return QStringLiteral("—");
    return cliente->numeroDocumento.trimmed();
}

QString CotizacionResumen::clienteDocDisplay() const
{
    if (!cliente || cliente->numeroDocumento.trimmed().isEmpty())
        return QStringLiteral("—");
    // Only codes 1 and 6 have a name here; another code is shown as received, so type "4" with
    // number "001" reads "4 001".
    QString tipo = cliente->tipoDocumento.trimmed();
    if (tipo == QLatin1String("1"))
        tipo = QStringLiteral("DNI");
    else if (tipo == QLatin1String("6"))
        tipo = QStringLiteral("RUC");
    else if (tipo.isEmpty())
        tipo = QStringLiteral("Doc.");
    return tipo + QLatin1Char(' ') + cliente->numeroDocumento.trimmed();
}

QString CotizacionResumen::fechaEmisionLista() const
{
    const QString f = fechaEmision.trimmed();
    // leer already tries the creation date, so this fallback serves objects whose fechaEmision was
    // left blank or holds only spaces.
    return f.isEmpty() ? cl::fechaCorta(creadoEn ? QJsonValue(*creadoEn) : QJsonValue()) : f;
}

// An explicit date wins. Otherwise the days are added to the issue date, 15 if none are given:
// 2024-02-20 gives 2024-03-06. The result is empty when the issue date is not a valid ISO date.
QString CotizacionResumen::fechaValidezLista() const
{
    if (fechaValidez && !fechaValidez->trimmed().isEmpty())
        return fechaValidez->trimmed();
    const std::optional<QDate> emision = cl::fechaIso(fechaEmisionLista());
    if (!emision)
        return QString();
    return emision->addDays(diasValidez.value_or(15)).toString(Qt::ISODate).left(10);
}

// A monto sent by the server is returned as it is, even 0 or negative; the figure derived from the
// totals is held at zero or above.
Decimal CotizacionResumen::totalDisplay() const
{
    if (monto)
        return *monto;
    const Decimal total = totales.totalEfectivo();
    return total > Decimal() ? total : Decimal();
}

CotizacionDocumento CotizacionDocumento::fromJson(const QJsonObject &m)
{
    CotizacionDocumento d;
    d.leer(m);
    const QJsonValue contacto = m.value(QStringLiteral("contacto"));
    if (contacto.isObject()) {
        d.contacto = CotizacionContacto::fromJson(contacto.toObject());
    } else {
        // Without a contact object the same reader runs over the document's own keys, and its
        // result is kept only if some field is not blank.
        const CotizacionContacto propio = CotizacionContacto::fromJson(m);
        if (propio.tieneDatos())
            d.contacto = propio;
    }
    for (const QJsonValue &line : json::array(cl::primero(m, {"detalles", "items"}))) {
        // Entries that are not objects are dropped, so positions in detalles can differ from those
        // in the JSON.
        if (line.isObject())
            d.detalles << CotizacionDetalleLinea::fromJson(line.toObject());
    }
    d.condiciones = cotTextoDe(m, {"condiciones"});
    d.notas = cotTextoDe(m, {"notas"});
    d.observaciones = cotTextoDe(m, {"observaciones", "observacion"});
    return d;
}

// ---- states ----

QString cotizacionEstadoEtiqueta(const QString &estado)
{
    const QString c = cotCodigo(estado);
    if (c.isEmpty())
        return QStringLiteral("—");
    static const QHash<QString, QString> labels{
        {QStringLiteral("borrador"), QStringLiteral("Borrador")},   {QStringLiteral("vigente"), QStringLiteral("Vigente")},
        {QStringLiteral("enviada"), QStringLiteral("Enviada")},     {QStringLiteral("aceptada"), QStringLiteral("Aceptada")},
        {QStringLiteral("rechazada"), QStringLiteral("Rechazada")}, {QStringLiteral("vencida"), QStringLiteral("Vencida")},
        {QStringLiteral("convertida"), QStringLiteral("Facturada")}};
    // "convertida" is shown as "Facturada". An unknown state keeps its own spelling, trimmed: "
    // Anulada " gives "Anulada".
    return labels.value(c, estado.trimmed());
}

bool cotizacionEstadoPermiteEdicion(const QString &estado)
{
    const QString c = cotCodigo(estado);
    return c == QLatin1String("borrador") || c == QLatin1String("vigente") || c == QLatin1String("enviada");
}

// Not the plain opposite of cotizacionEstadoPermiteEdicion: a blank state gives false in both,
// while an unknown one counts as detail view.
bool cotizacionEstadoUsaVistaDetalle(const QString &estado)
{
    const QString c = cotCodigo(estado);
    return !c.isEmpty() && !cotizacionEstadoPermiteEdicion(c);
}

// A converted quote cannot change state. Otherwise the current state is left out: "vigente" offers
// aceptada, rechazada and vencida, while "borrador", not being a target itself, offers all four.
QStringList cotizacionEstadosDisponiblesParaCambio(const QString &estado)
{
    const QString c = cotCodigo(estado);
    if (c == QLatin1String("convertida"))
        return {};
    QStringList out;
    for (const QString &t : cotDestinos()) {
        if (t != c)
            out << t;
    }
    return out;
}

// Drops the middle group: "COT-000012-000345" becomes "COT-000345". A number of another shape is
// only trimmed.
QString cotizacionNumeroDisplay(const QString &numeroCompleto)
{
    static const QRegularExpression pattern(QStringLiteral("^(COT|NV)-(\\d{6})-(\\d{6})$"));
    const QString n = numeroCompleto.trimmed();
    const QRegularExpressionMatch m = pattern.match(n);
    if (!m.hasMatch())
        return n;
    return m.captured(1) + QLatin1Char('-') + m.captured(3);
}

// A positive dias_validez wins; zero, negative or unreadable values fall through to the two dates,
// where 2024-03-01 to 2024-03-16 gives 15. Unlike fechaValidezLista, no default is assumed, and a
// span of zero or less gives nothing.
std::optional<qint64> cotizacionDiasValidezDesdeMap(const QJsonObject &row)
{
    const std::optional<qint64> dias = cl::entero(row.value(QStringLiteral("dias_validez")));
    if (dias && *dias > 0)
        return dias;
    const std::optional<QDate> emision = cl::fechaIso(cl::fechaCorta(row.value(QStringLiteral("fecha_emision"))));
    const std::optional<QDate> validez = cl::fechaIso(cl::fechaCorta(cl::primero(row, {"fecha_validez", "fecha_vencimiento"})));
    if (emision && validez) {
        const qint64 d = emision->daysTo(*validez);
        if (d > 0)
            return d;
    }
    return std::nullopt;
}
