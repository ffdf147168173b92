/*
 * Reads voiding communications and their vouchers from JSON, decides which SUNAT action each
 * communication allows, and merges or copies them with changes. The shared readers come first:
 * they try alternative keys in order, and fromJson builds each field on them, filling gaps from
 * the detail lines or fixed defaults. A communication without an id can be neither sent nor
 * queried; with one, its state and ticket decide. Merging and copying work on a copy, so their
 * inputs stay as they were.
 */
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <QJsonArray>

#include <cmath>

namespace operaciones_lectura {

namespace {

bool lecturaPresente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

std::optional<QString> textoRecortadoNoVacio(const QJsonValue &v)
{
    return json::trimmedText(v);
}

} // namespace

// The number 7.9 gives 7, but the text "7.9" gives none, since the text must be a whole integer
// once trimmed; " 42 " gives 42.
std::optional<qint64> jsonInt(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Keeps the cast below within the qint64 range, where converting a larger double would be
        // undefined.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (!lecturaPresente(v))
        return std::nullopt;
    bool ok = false;
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// An empty text counts as found and ends the search: with {"ticket": "", "sunat_ticket": "9"} the
// result is "", not "9". Callers that need content must check for blanks themselves.
std::optional<QString> primerTexto(const QJsonObject &o, std::initializer_list<const char *> claves)
{
    for (const char *clave : claves) {
        const QJsonValue v = o.value(QLatin1String(clave));
        if (lecturaPresente(v))
            return json::text(v);
    }
    return std::nullopt;
}

// Unlike primerTexto, a present value that does not read as an integer is passed over and the next
// key tried. Zero is a valid integer and stops the search.
std::optional<qint64> primerEntero(const QJsonObject &o, std::initializer_list<const char *> claves)
{
    for (const char *clave : claves)
        if (std::optional<qint64> n = jsonInt(o.value(QLatin1String(clave))))
            return n;
    return std::nullopt;
}

std::optional<QString> cliente(const QJsonObject &o)
{
    const QJsonValue c = o.value(QLatin1String("cliente"));
    if (c.isObject()) {
        const QJsonObject co = c.toObject();
        if (auto t = textoRecortadoNoVacio(co.value(QLatin1String("razon_social"))))
            return t;
        if (auto t = textoRecortadoNoVacio(co.value(QLatin1String("nombre_comercial"))))
            return t;
        if (auto t = json::optText(co.value(QLatin1String("num_doc"))))
            return t->trimmed();
        // A "cliente" object settles the matter: when it holds no usable name or number the result
        // is none, and the third party's snapshot is not consulted.
        return std::nullopt;
    }
    if (auto t = textoRecortadoNoVacio(c))
        return t;
    return textoRecortadoNoVacio(o.value(QLatin1String("tercero_nombre_snapshot")));
}

std::optional<QString> clienteDocumento(const QJsonObject &o)
{
    const QJsonValue c = o.value(QLatin1String("cliente"));
    // Here an object without a document number does fall through to the snapshot, unlike in
    // cliente().
    if (c.isObject())
        if (auto t = textoRecortadoNoVacio(c.toObject().value(QLatin1String("num_doc"))))
            return t;
    return textoRecortadoNoVacio(o.value(QLatin1String("tercero_doc_snapshot")));
}

// The source is chosen by presence alone. With "totales"."total" null and "total" 150 the result
// is 150, but a present 0 in "totales" wins over later keys. None means that no key was present.
std::optional<Decimal> total(const QJsonObject &o)
{
    QJsonValue v;
    const QJsonValue totales = o.value(QLatin1String("totales"));
    if (totales.isObject() && lecturaPresente(totales.toObject().value(QLatin1String("total"))))
        v = totales.toObject().value(QLatin1String("total"));
    else if (lecturaPresente(o.value(QLatin1String("total"))))
        v = o.value(QLatin1String("total"));
    else if (lecturaPresente(o.value(QLatin1String("mto_imp_venta"))))
        v = o.value(QLatin1String("mto_imp_venta"));
    else
        return std::nullopt;
    return parseApiDecimal(v);
}

} // namespace operaciones_lectura

namespace {

const QString &bajaDescripcionPorDefecto()
{
    // Built once on first use and kept for the program's life, so the returned reference stays
    // valid.
    static const QString texto = QStringLiteral("Comunicación de baja");
    return texto;
}

// A given value replaces the field; none keeps it.
template<typename Destino, typename T>
void bajaTomarSiHay(Destino &destino, const std::optional<T> &valor)
{
    // Because none means "keep", an optional field that already holds a value cannot be cleared
    // through this helper.
    if (valor)
        destino = *valor;
}

} // namespace

OperacionBajaDetalleLinea OperacionBajaDetalleLinea::fromJson(const QJsonObject &json)
{
    using namespace operaciones_lectura;
    OperacionBajaDetalleLinea l;
    l.serie = primerTexto(json, {"serie"}).value_or(QString());
    l.tipoDocumento = primerTexto(json, {"tipo_documento"}).value_or(QString());
    l.motivo = primerTexto(json, {"motivo"}).value_or(QString());
    l.correlativo = primerTexto(json, {"correlativo", "numero"}).value_or(QString());
    l.numeroCompleto = json::trimmedText(json.value(QLatin1String("numero_completo")));
    l.moneda = primerTexto(json, {"moneda"}).value_or(QStringLiteral("PEN"));
    l.fechaEmision = primerTexto(json, {"fecha_emision"});
    l.estadoSunat = primerTexto(json, {"estado_sunat", "sunat_status"});
    // The qualified name is needed here and in the next two calls: inside the struct, the members
    // of the same name hide the namespace's functions despite the using directive.
    l.total = operaciones_lectura::total(json);
    l.cliente = operaciones_lectura::cliente(json);
    l.clienteDocumento = operaciones_lectura::clienteDocumento(json);
    return l;
}

// Joins both parts without checking them; numeroDisplay calls it only when neither is empty.
QString OperacionBajaDetalleLinea::referencia() const
{
    return serie + u'-' + correlativo;
}

QString OperacionBajaDetalleLinea::numeroDisplay() const
{
    // A full number made only of spaces counts as missing, so serie "F001" with correlativo "25"
    // then shows "F001-25".
    if (const QString n = numeroCompleto.value_or(QString()).trimmed(); !n.isEmpty())
        return n;
    if (!serie.isEmpty() && !correlativo.isEmpty())
        return referencia();
    if (!serie.isEmpty())
        return serie;
    if (!correlativo.isEmpty())
        return correlativo;
    return QStringLiteral("—");
}

OperacionBajaDetalleLinea OperacionBajaDetalleLinea::copyWith(const Cambios &cambios, const QString &monedaNueva) const
{
    OperacionBajaDetalleLinea l = *this;
    bajaTomarSiHay(l.numeroCompleto, cambios.numeroCompleto);
    bajaTomarSiHay(l.cliente, cambios.cliente);
    bajaTomarSiHay(l.clienteDocumento, cambios.clienteDocumento);
    bajaTomarSiHay(l.total, cambios.total);
    bajaTomarSiHay(l.fechaEmision, cambios.fechaEmision);
    bajaTomarSiHay(l.estadoSunat, cambios.estadoSunat);
    // The currency has no "keep" option: it is replaced on each call, so a caller that wants no
    // change must pass the current one.
    l.moneda = monedaNueva;
    return l;
}

OperacionBaja OperacionBaja::fromJson(const QJsonObject &json)
{
    using namespace operaciones_lectura;
    OperacionBaja b;
    // Read before the rest because the count and the description below fall back on these lines.
    // Entries that are not objects are skipped.
    for (const QJsonValue &v : json::array(json.value(QLatin1String("detalles"))))
        if (v.isObject())
            b.detalles.append(OperacionBajaDetalleLinea::fromJson(v.toObject()));

    b.cantidadDocumentos =
        primerEntero(json, {"total_documentos", "cantidad_documentos", "documentos_count", "detalles_count"}).value_or(0);
    // A stated count of 0 is treated like a missing one: "total_documentos" 0 with two lines read
    // gives 2.
    if (b.cantidadDocumentos == 0 && !b.detalles.isEmpty())
        b.cantidadDocumentos = b.detalles.size();

    b.identifier = primerTexto(json, {"identifier"});
    // The identifier comes first, then the communication's own description or reason, then the
    // first line's reason. Blank texts are passed over at each stage, but the one chosen keeps its
    // outer spaces.
    QString descripcion;
    if (b.identifier && !b.identifier->trimmed().isEmpty())
        descripcion = *b.identifier;
    else if (const auto d = primerTexto(json, {"descripcion", "motivo_baja", "motivo"}); d && !d->trimmed().isEmpty())
        descripcion = *d;
    else if (!b.detalles.isEmpty())
        descripcion = b.detalles.first().motivo.trimmed().isEmpty() ? bajaDescripcionPorDefecto()
                                                                     : b.detalles.first().motivo;
    // Covers the case where no stage gave a text, such as a communication without lines, so the
    // description read is never blank.
    b.descripcion = descripcion.trimmed().isEmpty() ? bajaDescripcionPorDefecto() : descripcion;

    b.fechaComunicacion = primerTexto(json, {"fecha_comunicacion", "fecha_baja"});
    b.fechaGeneracion = primerTexto(json, {"fecha_generacion"});
    // The communication date takes precedence, then the generation date; with neither, the text is
    // empty.
    b.fecha = b.fechaComunicacion ? *b.fechaComunicacion : b.fechaGeneracion.value_or(QString());

    b.id = jsonInt(json.value(QLatin1String("id")));
    // The second key is tried when "id" is absent or unreadable. Without either, puedeEnviar and
    // puedeConsultarEstado both return false.
    if (!b.id)
        b.id = jsonInt(json.value(QLatin1String("id_anulacion")));

    b.estado = primerTexto(json, {"sunat_status", "estado_sunat", "estado"}).value_or(QStringLiteral("pendiente"));
    b.ticket = primerTexto(json, {"ticket", "sunat_ticket"});
    b.sunatCodigo = primerTexto(json, {"codigo_sunat", "sunat_code"});
    b.sunatDescripcion = primerTexto(json, {"descripcion_sunat", "sunat_description"});
    return b;
}

bool OperacionBaja::esRechazado() const
{
    return operacionSunatRechazada(estado);
}

bool OperacionBaja::yaDespachadoSunat() const
{
    // A ticket counts as proof of sending even if the state does not say so; a blank ticket does
    // not.
    return operacionSunatEnviada(estado) || (ticket && !ticket->trimmed().isEmpty());
}

// Shares its conditions with puedeConsultarEstado except the last, which is reversed, so the two
// are never true together.
bool OperacionBaja::puedeEnviar() const
{
    return id && !operacionSunatAceptada(estado) && !esRechazado() && !yaDespachadoSunat();
}

bool OperacionBaja::puedeConsultarEstado() const
{
    return id && !operacionSunatAceptada(estado) && !esRechazado() && yaDespachadoSunat();
}

// Starts from the listed row and overwrites only what the detail holds.
OperacionBaja OperacionBaja::mergeListadoConDetalle(const OperacionBaja &listado, const OperacionBaja &detalle)
{
    OperacionBaja r = listado;
    bajaTomarSiHay(r.id, detalle.id);
    bajaTomarSiHay(r.ticket, detalle.ticket);
    bajaTomarSiHay(r.identifier, detalle.identifier);
    bajaTomarSiHay(r.fechaGeneracion, detalle.fechaGeneracion);
    bajaTomarSiHay(r.fechaComunicacion, detalle.fechaComunicacion);
    bajaTomarSiHay(r.sunatCodigo, detalle.sunatCodigo);
    bajaTomarSiHay(r.sunatDescripcion, detalle.sunatDescripcion);
    // Plain texts have no "none", so an empty one stands for "not known" and leaves the row's
    // value.
    if (!detalle.descripcion.isEmpty())
        r.descripcion = detalle.descripcion;
    if (!detalle.fecha.isEmpty())
        r.fecha = detalle.fecha;
    if (!detalle.estado.isEmpty())
        r.estado = detalle.estado;
    // Zero also means "not known": a row with 3 documents and a detail with 0 keeps 3.
    if (detalle.cantidadDocumentos >= 1)
        r.cantidadDocumentos = detalle.cantidadDocumentos;
    if (!detalle.detalles.isEmpty())
        r.detalles = detalle.detalles;
    return r;
}

// Any value given replaces the field, even an empty text, a 0 or an empty list, which
// mergeListadoConDetalle would ignore. New lines do not update cantidadDocumentos, so pass both
// when both change.
OperacionBaja OperacionBaja::copyWith(const Cambios &c) const
{
    OperacionBaja b = *this;
    bajaTomarSiHay(b.id, c.id);
    bajaTomarSiHay(b.descripcion, c.descripcion);
    bajaTomarSiHay(b.fecha, c.fecha);
    bajaTomarSiHay(b.cantidadDocumentos, c.cantidadDocumentos);
    bajaTomarSiHay(b.estado, c.estado);
    bajaTomarSiHay(b.ticket, c.ticket);
    bajaTomarSiHay(b.identifier, c.identifier);
    bajaTomarSiHay(b.fechaGeneracion, c.fechaGeneracion);
    bajaTomarSiHay(b.fechaComunicacion, c.fechaComunicacion);
    bajaTomarSiHay(b.sunatCodigo, c.sunatCodigo);
    bajaTomarSiHay(b.sunatDescripcion, c.sunatDescripcion);
    bajaTomarSiHay(b.detalles, c.detalles);
    return b;
}

// Sends the four texts as held, without trimming or checking for blanks, so the caller must fill
// them properly first.
OrderedJsonObject BajaDetalle::toJson() const
{
    return OrderedJsonObject{
        {QStringLiteral("tipo_documento"), tipoDocumento},
        {QStringLiteral("serie"), serie},
        {QStringLiteral("correlativo"), correlativo},
        {QStringLiteral("motivo"), motivo},
    };
}
