/*
 * Turns guide rows, whose data may be nested, flat or JSON text, into rows with flat keys that a
 * list can show. normalizeGuiaListRow() copies the raw row and then overwrites or adds keys block
 * by block. Its blocks read from the raw row and write to the copy, so none sees another's output.
 * The helpers settle which of several alternative keys wins, and estadoSunatRegistroEfectivo()
 * does the same for the SUNAT state, by progress instead of by position.
 */
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

std::optional<QString> filaTexto(const QJsonValue &v)
{
    return json::optText(v);
}

// A text made of blanks comes out empty, not as none, so a caller that tests for presence takes it
// as found.
std::optional<QString> filaTextoRecortado(const QJsonValue &v)
{
    if (std::optional<QString> t = json::optText(v))
        return t->trimmed();
    return std::nullopt;
}

// Lets a caller write the key in either case: a missing text becomes an explicit null.
QJsonValue filaTextoONulo(const std::optional<QString> &t)
{
    return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
}

// "12.5" gives 12.5; "12,5" and an empty text give none. "inf" and "nan" do parse, hence the
// finite test.
std::optional<double> filaNumeroDeTexto(const QJsonValue &v)
{
    const std::optional<QString> t = json::optText(v);
    if (!t)
        return std::nullopt;
    bool ok = false;
    const double d = t->trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// The first of the keys whose trimmed text is not empty.
QString filaPrimerNoVacio(const QJsonObject &o, std::initializer_list<const char *> claves)
{
    for (const char *clave : claves) {
        const QString t = json::text(o.value(QLatin1String(clave))).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return QString();
}

// The document number stands in for a missing business name, and a dash for both.
QString filaNombreDestinatario(const QJsonObject &o)
{
    if (std::optional<QString> t = filaTexto(o.value(QLatin1String("razon_social"))))
        return *t;
    if (std::optional<QString> t = filaTexto(o.value(QLatin1String("num_doc"))))
        return *t;
    return QStringLiteral("—");
}

// Keeps the order of first appearance. The comparison comes after trimming and respects case, so
// "ABC-123 " repeats "ABC-123" but "abc-123" does not.
void filaAgregarUnico(QStringList &lista, const QString &candidato)
{
    const QString t = candidato.trimmed();
    if (!t.isEmpty() && !lista.contains(t))
        lista.append(t);
}

// Looks in the row's own key, then in "direcciones" under `subclave`, then in the flat address
// key. The search stops at the first text present, even an empty one.
std::optional<QString> filaPunto(const QJsonObject &row, const char *clave, const char *subclave, const char *claveDireccion)
{
    std::optional<QString> punto = filaTextoRecortado(row.value(QLatin1String(clave)));
    if (!punto) {
        const QJsonValue direcciones = row.value(QLatin1String("direcciones"));
        if (direcciones.isObject()) {
            const QJsonValue sub = direcciones.toObject().value(QLatin1String(subclave));
            if (sub.isObject())
                punto = filaTextoRecortado(sub.toObject().value(QLatin1String("direccion")));
        }
    }
    if (!punto)
        punto = filaTextoRecortado(row.value(QLatin1String(claveDireccion)));
    return punto;
}

QString filaNombreConductor(const QJsonObject &c)
{
    const QString nombres = json::text(c.value(QLatin1String("nombres"))).trimmed();
    const QString apellidos = json::text(c.value(QLatin1String("apellidos"))).trimmed();
    // Both parts are needed to join them. Otherwise a full-name key is preferred and "nombres"
    // comes last; a driver with surnames alone gives an empty name, which filaAgregarUnico() then
    // drops.
    if (!nombres.isEmpty() && !apellidos.isEmpty())
        return nombres + QLatin1Char(' ') + apellidos;
    return filaPrimerNoVacio(c, {"nombre", "nombre_completo", "conductor_nombre", "nombres"});
}

bool filaTieneArchivo(const QJsonObject &row, const char *claveArchivo, const char *claveRuta)
{
    const QJsonValue archivos = row.value(QLatin1String("archivos"));
    if (archivos.isObject()) {
        // An entry under "archivos" needs a text that is not blank. The path key below is judged
        // by presence alone, so any value but null counts.
        const QJsonValue v = archivos.toObject().value(QLatin1String(claveArchivo));
        if (!v.isUndefined() && !json::text(v).trimmed().isEmpty())
            return true;
    }
    const QJsonValue ruta = row.value(QLatin1String(claveRuta));
    return !ruta.isUndefined() && !ruta.isNull();
}

} // namespace

QString estadoSunatRegistroEfectivo(const QJsonObject &row)
{
    QStringList candidatos;
    // Blank states are left out here, so they never compete and a row with nothing else falls to
    // "no_enviado".
    const auto agregar = [&candidatos](const QJsonValue &v) {
        if (std::optional<QString> t = json::optText(v); t && !t->trimmed().isEmpty())
            candidatos.append(t->trimmed());
    };
    agregar(row.value(QLatin1String("estado_sunat")));
    agregar(row.value(QLatin1String("sunat_status")));
    if (const QJsonValue sunat = row.value(QLatin1String("sunat")); sunat.isObject())
        agregar(sunat.toObject().value(QLatin1String("estado")));
    if (candidatos.isEmpty())
        return QStringLiteral("no_enviado");
    QString mejor = candidatos.first();
    int faseMejor = faseProcesoSunat(mejor);
    for (qsizetype i = 1; i < candidatos.size(); ++i) {
        const int fase = faseProcesoSunat(candidatos.at(i));
        // Strictly greater, so on a tie the earlier source wins: phases 2, 3 and 3 pick the second
        // candidate. The order of the three calls above is therefore the order of preference.
        if (fase > faseMejor) {
            mejor = candidatos.at(i);
            faseMejor = fase;
        }
    }
    return mejor;
}

QJsonObject normalizeGuiaListRow(const QJsonObject &raw)
{
    // Starting from a copy keeps the keys this function does not touch, and a key written only
    // under a condition keeps its raw value when the condition fails.
    QJsonObject out = raw;
    const auto val = [&raw](const char *clave) { return raw.value(QLatin1String(clave)); };
    const auto put = [&out](const char *clave, const QJsonValue &v) { out.insert(QLatin1String(clave), v); };

    // Type and SUNAT description.
    std::optional<QString> tipo = filaTexto(val("tipo"));
    if (!tipo)
        tipo = filaTexto(val("tipo_documento"));
    // "09" is the code of guiaRemision in FactDocumentType.
    put("tipo", tipo.value_or(QStringLiteral("09")));
    QJsonValue descripcion = val("sunat_description");
    if (descripcion.isUndefined() || descripcion.isNull()) {
        const QJsonValue sunat = val("sunat");
        descripcion = sunat.isObject() ? sunat.toObject().value(QLatin1String("descripcion")) : QJsonValue();
        // Inserting an undefined value into a QJsonObject removes the key, so it is turned into
        // null to keep the key in the row.
        if (descripcion.isUndefined())
            descripcion = QJsonValue(QJsonValue::Null);
    }
    put("sunat_description", descripcion);

    // Recipient.
    const QJsonValue destinatario = val("destinatario");
    const QJsonValue detalle = val("destinatario_detalle");
    // A text that is not blank wins; otherwise the name comes from the recipient object, then from
    // the detail object.
    QString nombreDestinatario = destinatario.isString() ? destinatario.toString().trimmed() : QString();
    if (nombreDestinatario.isEmpty()) {
        if (destinatario.isObject())
            nombreDestinatario = filaNombreDestinatario(destinatario.toObject());
        else if (detalle.isObject())
            nombreDestinatario = filaNombreDestinatario(detalle.toObject());
        else
            nombreDestinatario = QStringLiteral("—");
    }
    // Replaces a recipient object with its name in the copy. The number below still comes from the
    // object, since `destinatario` was taken from the raw row.
    put("destinatario", nombreDestinatario);
    std::optional<QString> docDestinatario;
    // The detail object goes first here, the reverse of the name. Once it is an object its answer
    // is final: without a "num_doc" the result is null, and the recipient object is not tried.
    if (detalle.isObject())
        docDestinatario = filaTextoRecortado(detalle.toObject().value(QLatin1String("num_doc")));
    else if (destinatario.isObject())
        docDestinatario = filaTextoRecortado(destinatario.toObject().value(QLatin1String("num_doc")));
    put("destinatario_doc", filaTextoONulo(docDestinatario));

    // Route points.
    put("punto_partida", filaTextoONulo(filaPunto(raw, "punto_partida", "partida", "partida_direccion")));
    put("punto_llegada", filaTextoONulo(filaPunto(raw, "punto_llegada", "llegada", "llegada_direccion")));

    // Transfer data: the "envio" object first, then the row itself.
    std::optional<QString> fechaTraslado, fechaEntrega, modTraslado, codTraslado, undPeso;
    std::optional<double> peso;
    // Each datum falls back by itself: an "envio" that holds only the date still takes its weight
    // and codes from the row.
    if (const QJsonValue envio = val("envio"); envio.isObject()) {
        const QJsonObject e = envio.toObject();
        fechaTraslado = filaTexto(e.value(QLatin1String("fecha_traslado")));
        fechaEntrega = filaTexto(e.value(QLatin1String("fecha_entrega_bienes")));
        modTraslado = filaTexto(e.value(QLatin1String("mod_traslado")));
        codTraslado = filaTexto(e.value(QLatin1String("cod_traslado")));
        undPeso = filaTexto(e.value(QLatin1String("und_peso_total")));
        const QJsonValue p = e.value(QLatin1String("peso_total"));
        peso = p.isDouble() ? std::optional<double>(p.toDouble()) : filaNumeroDeTexto(p);
    }
    if (!fechaTraslado)
        fechaTraslado = filaTexto(val("fecha_traslado"));
    if (!fechaEntrega)
        fechaEntrega = filaTexto(val("fecha_entrega_bienes"));
    if (!modTraslado)
        modTraslado = filaTexto(val("mod_traslado"));
    if (!codTraslado)
        codTraslado = filaTexto(val("cod_traslado"));
    if (!undPeso)
        undPeso = filaTexto(val("und_peso_total"));
    if (!peso)
        peso = filaNumeroDeTexto(val("peso_total"));
    put("fecha_traslado", filaTextoONulo(fechaTraslado));
    // Written only when there is a text, unlike the transfer date above, which becomes null when
    // missing.
    if (fechaEntrega && !fechaEntrega->isEmpty())
        put("fecha_entrega_bienes", *fechaEntrega);
    put("mod_traslado", filaTextoONulo(modTraslado));
    put("cod_traslado", filaTextoONulo(codTraslado));
    // Without a readable weight nothing is written, so no 0 is made up.
    if (peso)
        put("peso_total", *peso);
    // KGM is the standard unit code for kilograms.
    put("und_peso_total", undPeso.value_or(QStringLiteral("KGM")));

    // Plates: the vehicle object's, then the row's own.
    QStringList placas;
    if (const QJsonValue vehiculo = val("vehiculo"); vehiculo.isObject()) {
        const QJsonObject v = vehiculo.toObject();
        // The three keys are alternatives for one main plate, so only the first that is present is
        // used.
        std::optional<QString> principal = filaTexto(v.value(QLatin1String("placa")));
        if (!principal)
            principal = filaTexto(v.value(QLatin1String("placa_principal")));
        if (!principal)
            principal = filaTexto(v.value(QLatin1String("num_placa")));
        if (principal)
            filaAgregarUnico(placas, *principal);
        // toArray() gives an empty array for any other kind, so a missing list needs no test of
        // its own.
        for (const QJsonValue &s : v.value(QLatin1String("secundarios")).toArray())
            if (s.isObject())
                filaAgregarUnico(placas, json::text(s.toObject().value(QLatin1String("placa"))));
        // This key may hold a list of plates or a single one; empty texts add nothing.
        const QJsonValue secundaria = v.value(QLatin1String("placa_secundaria"));
        if (secundaria.isArray()) {
            for (const QJsonValue &p : secundaria.toArray())
                filaAgregarUnico(placas, json::text(p));
        } else {
            filaAgregarUnico(placas, json::text(secundaria));
        }
        // Must run before the row's own plates are added, so that "placa" is replaced only by a
        // plate of the vehicle object. With the vehicle's ABC-123 and XYZ-987 and a row plate
        // ABC-123, "placa" is ABC-123 and "placas_texto" is "ABC-123, XYZ-987".
        if (!placas.isEmpty())
            put("placa", placas.first());
    }
    for (const char *clave : {"vehiculo_placa", "placa", "placa_principal"})
        filaAgregarUnico(placas, json::text(val(clave)));
    if (!placas.isEmpty())
        put("placas_texto", placas.join(QStringLiteral(", ")));

    // Drivers.
    QStringList conductores;
    const auto agregarConductor = [&conductores](const QJsonValue &c) {
        if (c.isObject())
            filaAgregarUnico(conductores, filaNombreConductor(c.toObject()));
    };
    // The single driver goes first and heads the joined text; if the list repeats the same name,
    // it is shown once.
    agregarConductor(val("conductor"));
    for (const QJsonValue &c : val("conductores").toArray())
        agregarConductor(c);
    if (!conductores.isEmpty())
        put("conductor_nombre", conductores.join(QStringLiteral(", ")));

    // Carrier and issuer.
    if (const std::optional<QJsonObject> transportista = parseApiJsonMap(val("transportista"))) {
        const QString nombre = filaPrimerNoVacio(*transportista, {"razon_social", "nombre"});
        if (!nombre.isEmpty())
            put("transportista_nombre", nombre);
        // Stores the decoded object, so a carrier that came as JSON text is an object from here
        // on. A value that does not decode stays as received.
        put("transportista", *transportista);
    }
    if (const std::optional<QJsonObject> emisor = parseApiJsonMap(val("emisor"))) {
        put("emisor", *emisor);
        const QString razon = json::text(emisor->value(QLatin1String("razon_social"))).trimmed();
        const QString ruc = json::text(emisor->value(QLatin1String("ruc"))).trimmed();
        // A blank name or number does not overwrite a flat key the row already had.
        if (!razon.isEmpty())
            put("emisor_razon_social", razon);
        if (!ruc.isEmpty())
            put("emisor_ruc", ruc);
    }

    // Related documents.
    QJsonArray relacionados;
    // A single object is wrapped in an array so that one loop serves both shapes; any other kind
    // leaves the list empty.
    if (const QJsonValue rel = val("doc_relacionado"); rel.isArray())
        relacionados = rel.toArray();
    else if (rel.isObject())
        relacionados.append(rel);
    QStringList docs;
    for (const QJsonValue &d : relacionados) {
        if (!d.isObject())
            continue;
        const QJsonObject o = d.toObject();
        const QString numero = json::text(o.value(QLatin1String("numero"))).trimmed();
        // Without a number there is nothing to refer to, so the entry is skipped even if it has a
        // type description.
        if (numero.isEmpty())
            continue;
        const QString tipoDesc = json::text(o.value(QLatin1String("tipo_descripcion"))).trimmed();
        // "Factura" and "F001-5" give "Factura F001-5". Duplicates are judged on this whole text,
        // so the same number under two types appears twice.
        filaAgregarUnico(docs, tipoDesc.isEmpty() ? numero : tipoDesc + QLatin1Char(' ') + numero);
    }
    if (!docs.isEmpty())
        put("doc_relacionado_texto", docs.join(QStringLiteral(" · ")));

    // Both flags are worked out from the raw file data and replace any flag of the same name that
    // the row brought.
    put("tiene_pdf", filaTieneArchivo(raw, "pdf", "pdf_path"));
    put("tiene_xml", filaTieneArchivo(raw, "xml", "xml_path"));

    // Nothing above writes the three state keys, so the raw row gives the same answer.
    put("sunat_status", estadoSunatRegistroEfectivo(raw));
    return out;
}
