/*
 * Turns the service's JSON answers into dossier records. The list and the detail share one reader
 * for the summary fields, and the detail then adds its documents. Keys that are not stored are
 * still read for their kind, so a malformed answer fails as a whole instead of yielding a partial
 * record. The economic lists are more lenient: a value that is not an array counts as empty.
 */
#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include "core/api/json_readers.h"
#include "features/modules/reportes/models/reportes_lectura.h"

#include <QJsonArray>
#include <QSet>

namespace lectura = reportes_lectura;

namespace {

// An absent text stays nullopt, but a blank one becomes an empty string that still has a value, so
// callers must test for both.
std::optional<QString> textoRecortado(const QJsonObject &o, const QString &key)
{
    std::optional<QString> t = lectura::texto(o, key);
    if (t)
        *t = t->trimmed();
    return t;
}

// Keys the client does not keep still must hold their kind.
void comprobarNumero(const QJsonObject &o, const QString &key)
{
    lectura::entero(o, key);
}

// The result is dropped; the call matters for the exception it raises on a wrong kind.
void comprobarTexto(const QJsonObject &o, const QString &key)
{
    lectura::texto(o, key);
}

// Fills a reference instead of returning a record, so that the detail, which derives from the
// summary, can pass itself.
void leerResumen(const QJsonObject &o, ExpedienteServicioResumen &r)
{
    r.idServicio = lectura::id(o, QStringLiteral("id_servicio"));
    r.codigo = textoRecortado(o, QStringLiteral("codigo"));
    r.fechaServicio = textoRecortado(o, QStringLiteral("fecha_servicio"));
    r.ejecutoraNombre = textoRecortado(o, QStringLiteral("ejecutora_nombre"));
    r.clienteNombre = textoRecortado(o, QStringLiteral("cliente_nombre"));
    r.economicoGrupos = expediente_lectura::listaDeTextos(o.value(QStringLiteral("economico_grupos")));
    r.economicoGenericas = expediente_lectura::listaDeTextos(o.value(QStringLiteral("economico_genericas")));
    r.economicoEspecificas = expediente_lectura::listaDeTextos(o.value(QStringLiteral("economico_especificas")));
    r.economicoRutas = expediente_lectura::listaDeRutas(o.value(QStringLiteral("economico_rutas")));
    const QJsonValue conteos = o.value(QStringLiteral("conteos"));
    // value() gives undefined for a missing key and null for an explicit one. Both leave the
    // counts at zero, so "no counts" and "all zero" look the same afterwards.
    if (!conteos.isNull() && !conteos.isUndefined())
        r.conteos = ConteoBloquesExpediente::fromJson(lectura::objeto(o, QStringLiteral("conteos")));
    // These four keys have no field in the record and are checked for their kind alone.
    comprobarNumero(o, QStringLiteral("id_ejecutora"));
    comprobarNumero(o, QStringLiteral("total_documentos"));
    comprobarTexto(o, QStringLiteral("estado"));
    comprobarTexto(o, QStringLiteral("estado_servicio_operativo"));
}

} // namespace

namespace expediente_lectura {

// The lower-cased form serves just to spot repeats; the output keeps the first spelling and the
// order of arrival. [" Pago ", "PAGO", null, "Flete"] gives "Pago", "Flete".
QStringList listaDeTextos(const QJsonValue &v)
{
    QStringList out;
    if (!v.isArray())
        return out;
    QSet<QString> vistos;
    for (const QJsonValue &e : v.toArray()) {
        // Null is handled before json::text() and ends up skipped as blank.
        const QString t = e.isNull() ? QString() : json::text(e).trimmed();
        if (t.isEmpty())
            continue;
        const QString clave = t.toLower();
        if (vistos.contains(clave))
            continue;
        vistos.insert(clave);
        out.append(t);
    }
    return out;
}

// Elements that are not objects are skipped, yet a wrong kind inside an object still fails the
// answer. Repeated routes are kept, unlike repeated texts in listaDeTextos().
QList<EconomicoRutaExpediente> listaDeRutas(const QJsonValue &v)
{
    QList<EconomicoRutaExpediente> out;
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray())
        if (e.isObject())
            out.append(EconomicoRutaExpediente::fromJson(e.toObject()));
    return out;
}

} // namespace expediente_lectura

// A level missing from the route stays nullopt, which keeps it distinct from a level sent as blank
// text.
EconomicoRutaExpediente EconomicoRutaExpediente::fromJson(const QJsonObject &o)
{
    EconomicoRutaExpediente r;
    r.grupo = textoRecortado(o, QStringLiteral("grupo"));
    r.generica = textoRecortado(o, QStringLiteral("generica"));
    r.especifica = textoRecortado(o, QStringLiteral("especifica"));
    return r;
}

ConteoBloquesExpediente ConteoBloquesExpediente::fromJson(const QJsonObject &o)
{
    ConteoBloquesExpediente c;
    c.adjuntos = lectura::enteroO(o, QStringLiteral("adjuntos"));
    c.cpeVenta = lectura::enteroO(o, QStringLiteral("cpe_venta"));
    c.cobros = lectura::enteroO(o, QStringLiteral("cobros"));
    c.pagos = lectura::enteroO(o, QStringLiteral("pagos"));
    c.comprobantesCompra = lectura::enteroO(o, QStringLiteral("comprobantes_compra"));
    c.detracciones = lectura::enteroO(o, QStringLiteral("detracciones"));
    return c;
}

// The optional texts are trimmed; bloque, tipo_doc, titulo and origen are stored with their
// spaces, so comparisons on them must allow for that.
DocumentoExpediente DocumentoExpediente::fromJson(const QJsonObject &o)
{
    DocumentoExpediente d;
    d.bloque = lectura::textoO(o, QStringLiteral("bloque"));
    d.tipoDoc = lectura::textoO(o, QStringLiteral("tipo_doc"));
    d.titulo = lectura::textoO(o, QStringLiteral("titulo"));
    d.nombre = textoRecortado(o, QStringLiteral("nombre"));
    d.idArchivo = lectura::entero(o, QStringLiteral("id_archivo"));
    d.fileId = textoRecortado(o, QStringLiteral("file_id"));
    d.origen = lectura::textoO(o, QStringLiteral("origen"));
    d.idRef = lectura::entero(o, QStringLiteral("id_ref"));
    // The fallback repeats the default of the field in the struct; change both together so that a
    // parsed document and a default-built one agree.
    d.downloadKind = lectura::textoO(o, QStringLiteral("download_kind"), QStringLiteral("archivo"));
    d.economicoGrupo = textoRecortado(o, QStringLiteral("economico_grupo"));
    d.economicoGenerica = textoRecortado(o, QStringLiteral("economico_generica"));
    d.economicoEspecifica = textoRecortado(o, QStringLiteral("economico_especifica"));
    comprobarTexto(o, QStringLiteral("fecha"));
    return d;
}

ExpedienteServicioResumen ExpedienteServicioResumen::fromJson(const QJsonObject &o)
{
    ExpedienteServicioResumen r;
    leerResumen(o, r);
    return r;
}

ExpedienteServicioDetalle ExpedienteServicioDetalle::fromJson(const QJsonObject &o)
{
    ExpedienteServicioDetalle d;
    // Binds to the summary part of the detail, so a field added to leerResumen() reaches both
    // records.
    leerResumen(o, d);
    d.documentos = lectura::listaDe<DocumentoExpediente>(o, QStringLiteral("documentos"));
    return d;
}

ExpedientesListResponse ExpedientesListResponse::fromJson(const QJsonObject &o)
{
    ExpedientesListResponse r;
    r.items = lectura::listaDe<ExpedienteServicioResumen>(o, QStringLiteral("items"));
    // The range and total are checked but not kept, and the total is not compared with the number
    // of items.
    comprobarTexto(o, QStringLiteral("desde"));
    comprobarTexto(o, QStringLiteral("hasta"));
    comprobarNumero(o, QStringLiteral("total"));
    return r;
}

// The keys are passed on without normalising; DocumentosServiciosConfigForm does that for the list
// it is built with.
DocumentosServiciosPrefs DocumentosServiciosPrefs::fromJson(const QJsonObject &o)
{
    DocumentosServiciosPrefs p;
    p.bloquesActivos = lectura::textos(o, QStringLiteral("bloques_activos"));
    return p;
}
