/*
 * Builds the JSON body of a carrier's guide from flat guide data and checks such a body. build()
 * first settles the values several blocks share (parties, guide number, weight, payer), then
 * collects the entries in the order the body writes them and inserts them at the end. The block
 * helpers return none when their data are missing, so the key is left out. The checks run on a
 * plain QJsonObject, which leer() makes from an ordered body, and return the first message for the
 * user, or none when all is in order.
 */
#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"

#include "core/api/json_readers.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

std::optional<QString> strGrtp(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    return GrtMapHelpers::str(m, claves);
}

// Empty text stands for a missing value from here on, so the callers only test isEmpty().
QString strGrtpO(const QJsonObject &m, std::initializer_list<const char *> claves)
{
    return strGrtp(m, claves).value_or(QString());
}

bool presenteGrtp(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

// A number as it is; a text through the amount reader ("12,5" is 12.5); anything else none.
std::optional<Decimal> toNumGrtp(const QJsonValue &v)
{
    if (!presenteGrtp(v))
        return std::nullopt;
    // JSON numbers skip the amount reader. A value that cannot be read gives none, which the
    // callers turn into 1.
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    return parseMonto(json::text(v).trimmed());
}

// The digits of a RUC when there are exactly eleven, else the empty text.
QString ruc11Grtp(const QString &texto)
{
    QString digitos;
    for (const QChar c : texto)
        if (c.isDigit())
            digitos.append(c);
    // Separators are dropped before counting: "20-12345678-9" has eleven digits and gives
    // "20123456789", while a ten-digit text gives the empty text.
    return digitos.size() == 11 ? digitos : QString();
}

QString tipoDocDeNumero(const QString &numero)
{
    // Only the length decides: eleven characters is a RUC ("6"), any other length is taken as a
    // DNI ("1"). The number itself is not checked here.
    return numero.size() == 11 ? QStringLiteral("6") : QStringLiteral("1");
}

// The blocks' keys in the order the guide bodies write them; others follow
// in the map's order.
const QStringList &ordenClavesGuia()
{
    // One list serves every kind of block, nested ones too; keys a block lacks are passed over. A
    // new key of a copied block belongs here if its place matters.
    static const QStringList orden{
        QStringLiteral("tipo_doc"),      QStringLiteral("num_doc"),         QStringLiteral("tipo"),
        QStringLiteral("nombres"),       QStringLiteral("apellidos"),       QStringLiteral("licencia"),
        QStringLiteral("placa"),         QStringLiteral("nro_circulacion"), QStringLiteral("cod_emisor"),
        QStringLiteral("secundarios"),   QStringLiteral("descripcion"),     QStringLiteral("cantidad"),
        QStringLiteral("unidad"),        QStringLiteral("tipo_codigo"),     QStringLiteral("numero"),
        QStringLiteral("tipo_descripcion"), QStringLiteral("ruc_emisor"),   QStringLiteral("razon_social"),
    };
    return orden;
}

// A value copied from the flat data as it is. Flat data are QJsonObjects,
// which forget the order of their keys: the blocks get the guide's order back.
OrderedJsonValue copiaGrtp(const QJsonValue &v)
{
    // Recurses into arrays and objects, so a block inside a block, such as a vehicle's
    // `secundarios`, gets its order back as well.
    if (v.isArray()) {
        OrderedJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(copiaGrtp(e));
        return out;
    }
    if (!v.isObject())
        return v;
    const QJsonObject o = v.toObject();
    OrderedJsonObject out;
    for (const QString &clave : ordenClavesGuia())
        if (o.contains(clave))
            out.insert(clave, copiaGrtp(o.value(clave)));
    // The second pass keeps keys the list does not know, in alphabetical order. An object with
    // `cantidad`, `descripcion` and `zona` comes out as `descripcion`, `cantidad`, `zona`.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!ordenClavesGuia().contains(it.key()))
            out.insert(it.key(), copiaGrtp(it.value()));
    return out;
}

// Writes all three keys without testing them; build() calls it only with both texts filled.
OrderedJsonObject bloqueParteGrtp(const QString &numero, const QString &nombre)
{
    OrderedJsonObject parte;
    parte.insert(QStringLiteral("tipo_doc"), tipoDocDeNumero(numero));
    parte.insert(QStringLiteral("num_doc"), numero);
    parte.insert(QStringLiteral("razon_social"), nombre);
    return parte;
}

// A related document after normalising. An empty `descripcion` or `ruc` means that its key is not
// written.
struct DocRelacionadoEntradaGrtp
{
    QString tipo;
    QString numero;
    QString descripcion;
    QString ruc;
};

// The steps depend on each other: the raw type guides the reading of the number, the number helps
// settle the effective type, and that type decides whether an issuer's RUC is needed. Using the
// raw type further down could ask for a RUC by the wrong rule.
DocRelacionadoEntradaGrtp normalizarDocRelacionadoEntry(const QJsonObject &entrada, const QString &rucFallback)
{
    const QString tipoCrudo = json::text(entrada.value(QStringLiteral("tipo_codigo")));
    const QString numeroCrudo = json::text(entrada.value(QStringLiteral("numero"))).trimmed();
    // A number the catalogue cannot normalise is kept in upper case, so that the later format
    // check can report it.
    const QString numero =
        GuiaGrtCatalogo::normNumeroDocRelacionado(tipoCrudo, numeroCrudo).value_or(numeroCrudo.toUpper());
    const QString tipo = GuiaGrtCatalogo::tipoDocRelacionadoEfectivo(tipoCrudo, numero);
    const bool requiereRuc = GuiaGrtCatalogo::docRelTipoRequiereRucEmisor(tipo);
    QString ruc = ruc11Grtp(json::text(entrada.value(QStringLiteral("ruc_emisor"))));
    // The entry's own RUC wins when it has eleven digits; otherwise the shipper's takes its place,
    // but only for a type that needs one.
    if (ruc.isEmpty() && requiereRuc)
        ruc = rucFallback;
    // Tests whether the key exists, not whether it has text: a blank description stays blank and
    // is then not written, and only a missing key gets the catalogue's text.
    const QString descripcion = entrada.contains(QStringLiteral("tipo_descripcion"))
                                    ? json::text(entrada.value(QStringLiteral("tipo_descripcion"))).trimmed()
                                    : GuiaGrtCatalogo::descripcionDocRelacionado(tipo);
    // A RUC given for a type that does not need one is dropped.
    return {tipo, numero, descripcion, requiereRuc ? ruc : QString()};
}

OrderedJsonObject escribirDocRelacionado(const DocRelacionadoEntradaGrtp &e)
{
    OrderedJsonObject out;
    out.insert(QStringLiteral("tipo_codigo"), e.tipo);
    out.insert(QStringLiteral("numero"), e.numero);
    if (!e.descripcion.isEmpty())
        out.insert(QStringLiteral("tipo_descripcion"), e.descripcion);
    if (!e.ruc.isEmpty())
        out.insert(QStringLiteral("ruc_emisor"), e.ruc);
    return out;
}

// Tries three sources in turn: the `doc_relacionado` list, the single `doc_relacionado_*` fields,
// and the shipper's guide number. Gives none when all three fail, and validarDocRelacionado() then
// refuses the body.
std::optional<OrderedJsonArray> docRelacionadoBlock(const QJsonObject &d, const QString &grr, const QString &remitente)
{
    const QString rucFallback = ruc11Grtp(remitente);
    const QJsonValue lista = d.value(QStringLiteral("doc_relacionado"));
    if (lista.isArray() && !lista.toArray().isEmpty()) {
        OrderedJsonArray out;
        for (const QJsonValue &v : lista.toArray()) {
            // Elements that are no objects, and entries left without a number, are skipped one by
            // one; the rest of the list still counts.
            if (!v.isObject())
                continue;
            const DocRelacionadoEntradaGrtp e = normalizarDocRelacionadoEntry(v.toObject(), rucFallback);
            if (!e.numero.trimmed().isEmpty())
                out.append(escribirDocRelacionado(e));
        }
        // When no entry survives, the single fields below get their turn instead of an empty list
        // being written.
        if (out.size() > 0)
            return out;
    }
    const std::optional<QString> tipo = strGrtp(d, {"doc_relacionado_tipo", "docRelacionadoTipo"});
    const std::optional<QString> numero = strGrtp(d, {"doc_relacionado_numero", "docRelacionadoNumero"});
    const std::optional<QString> ruc = strGrtp(d, {"doc_relacionado_ruc_emisor", "docRelacionadoRucEmisor"});
    QJsonObject entrada;
    // Type and number only count together; with one of them alone both are ignored. The guide
    // number then needs the shipper's eleven-digit RUC too, since the shipper is the issuer of
    // that guide.
    if (!tipo || !numero) {
        if (grr.trimmed().isEmpty() || rucFallback.isEmpty())
            return std::nullopt;
        entrada.insert(QStringLiteral("tipo_codigo"), QStringLiteral("09"));
        entrada.insert(QStringLiteral("numero"), grr.trimmed());
        entrada.insert(QStringLiteral("tipo_descripcion"), QStringLiteral("GUIA DE REMISION REMITENTE"));
        entrada.insert(QStringLiteral("ruc_emisor"), rucFallback);
    } else {
        entrada.insert(QStringLiteral("tipo_codigo"), *tipo);
        entrada.insert(QStringLiteral("numero"), *numero);
        if (ruc)
            entrada.insert(QStringLiteral("ruc_emisor"), *ruc);
        const QJsonValue descripcion = d.value(QStringLiteral("doc_relacionado_descripcion"));
        // Inserted only when present, because the mere existence of the key keeps the normaliser
        // from using the catalogue's description.
        if (presenteGrtp(descripcion))
            entrada.insert(QStringLiteral("tipo_descripcion"), descripcion);
    }
    OrderedJsonArray out;
    // The single entry passes through the same normaliser as the listed ones, so number, type and
    // RUC follow the same rules whatever the source.
    out.append(escribirDocRelacionado(normalizarDocRelacionadoEntry(entrada, rucFallback)));
    return out;
}

// The main plate carries the block: without it there is no vehicle, even if a secondary plate is
// known.
std::optional<OrderedJsonObject> vehiculoDesdePlacas(const QJsonObject &d)
{
    const QString principal = strGrtpO(d, {"placa_principal", "placaPrincipal"});
    if (principal.isEmpty())
        return std::nullopt;
    const QString secundaria = strGrtpO(d, {"placa_secundaria", "placaSecundaria"});
    const QString tuce = strGrtpO(d, {"vehiculo_tuce", "vehiculo_constancia", "nro_circulacion_principal"});
    const QString tuceSecundaria =
        strGrtpO(d, {"vehiculo_secundario_tuce", "vehiculo_secundario_constancia", "nro_circulacion_secundario"});
    const auto bloque = [](const QString &placa, const QString &constancia) {
        OrderedJsonObject b;
        b.insert(QStringLiteral("placa"), placa);
        // The issuer code only makes sense beside a certificate number, so the two are written
        // together or not at all.
        if (!constancia.isEmpty()) {
            b.insert(QStringLiteral("nro_circulacion"), constancia);
            b.insert(QStringLiteral("cod_emisor"), QStringLiteral("01"));
        }
        return b;
    };
    OrderedJsonObject vehiculo = bloque(principal, tuce);
    // The flat data hold one secondary plate, so this list has a single element; several need a
    // ready-made `vehiculo` object.
    if (!secundaria.isEmpty()) {
        OrderedJsonArray secundarios;
        secundarios.append(bloque(secundaria, tuceSecundaria));
        vehiculo.insert(QStringLiteral("secundarios"), secundarios);
    }
    return vehiculo;
}

// `tipo` picks which party's data describe the payer. A type outside the four known ones gives a
// block with `tipo` alone.
OrderedJsonObject pagadorFlete(const QJsonObject &d, const QString &tipo, const QString &remNum,
                               const QString &remNombre, const QString &destNum, const QString &destNombre)
{
    OrderedJsonObject out;
    out.insert(QStringLiteral("tipo"), tipo);
    // Number and name are written independently, so a half-known payer keeps the half there is.
    // `siempreRuc` fixes the document type for the subcontractor instead of judging it by length.
    const auto parte = [&out](const QString &numero, const QString &nombre, bool siempreRuc) {
        if (!numero.isEmpty()) {
            out.insert(QStringLiteral("tipo_doc"), siempreRuc ? QStringLiteral("6") : tipoDocDeNumero(numero));
            out.insert(QStringLiteral("num_doc"), numero);
        }
        if (!nombre.isEmpty())
            out.insert(QStringLiteral("razon_social"), nombre);
    };
    if (tipo == QLatin1String("tercero"))
        parte(strGrtpO(d, {"pagador_tercero_ruc"}), strGrtpO(d, {"pagador_tercero_razon_social"}), false);
    else if (tipo == QLatin1String("remitente"))
        parte(remNum, remNombre, false);
    else if (tipo == QLatin1String("subcontratador"))
        parte(strGrtpO(d, {"subcontratador_ruc"}), strGrtpO(d, {"subcontratador_razon_social"}), true);
    else if (tipo == QLatin1String("destinatario"))
        parte(destNum, destNombre, false);
    return out;
}

// `subcontratadoEnCuerpo` says whether the body carries the subcontractor block; without that
// block the subcontracting indicator is never returned, so the two cannot contradict each other.
QStringList indicadoresGrtp(const QJsonObject &d, bool subcontratadoEnCuerpo)
{
    const QJsonValue lista = d.value(QStringLiteral("indicadores"));
    // A list with elements decides alone: the two boolean fields are not read, even when filtering
    // leaves nothing of it.
    if (lista.isArray() && !lista.toArray().isEmpty()) {
        QStringList nombres;
        for (const QJsonValue &v : lista.toArray()) {
            const QString nombre = json::text(v);
            if (nombre.isEmpty())
                continue;
            if (GuiaTransportistaIndicadores::esIndicadorSubcontratado(nombre) && !subcontratadoEnCuerpo)
                continue;
            nombres << nombre;
        }
        return GuiaTransportistaIndicadores::filtrarParaGrt(nombres);
    }
    // Only a JSON true counts; the text "true" or the number 1 does not switch an indicator on.
    const bool subIndicado = d.value(QStringLiteral("indicador_subcontratado")) == QJsonValue(true);
    return GuiaTransportistaIndicadores::build(subcontratadoEnCuerpo && subIndicado,
                                               d.value(QStringLiteral("indicador_transbordo")) == QJsonValue(true));
}

// The ubigeo as text must be exactly six characters long.
bool ubigeoSeisGrtp(const QJsonValue &v)
{
    return json::text(v).size() == 6;
}

bool blancoGrtp(const QJsonValue &v)
{
    return json::text(v).trimmed().isEmpty();
}

bool mapaNoVacio(const QJsonValue &v)
{
    return v.isObject() && !v.toObject().isEmpty();
}

// Checks document, names, surnames and licence in that order and returns the first failure,
// prefixed with `etiqueta` so that the user knows which driver is meant.
std::optional<QString> checkConductor(const QJsonObject &c, const QString &etiqueta)
{
    if (json::text(c.value(QStringLiteral("num_doc"))).trimmed().size() != 8)
        return etiqueta + QStringLiteral(": DNI inválido.");
    if (blancoGrtp(c.value(QStringLiteral("nombres"))))
        return etiqueta + QStringLiteral(": falta el nombre.");
    if (blancoGrtp(c.value(QStringLiteral("apellidos"))))
        return etiqueta + QStringLiteral(": faltan los apellidos.");
    if (blancoGrtp(c.value(QStringLiteral("licencia"))))
        return etiqueta + QStringLiteral(": falta la licencia.");
    return std::nullopt;
}

} // namespace

// ---- indicators ----

QStringList GuiaTransportistaIndicadores::build(bool conSubcontratado, bool conTransbordo)
{
    QStringList out;
    if (conSubcontratado)
        out << subcontratado;
    if (conTransbordo)
        out << transbordo;
    return out;
}

QStringList GuiaTransportistaIndicadores::filtrarParaGrt(const QStringList &nombres)
{
    // Names outside these five are dropped; the others keep their incoming order, repeats
    // included.
    const QStringList permitidos{subcontratado, transbordo, pagadorRemitente, pagadorSubcontratador, pagadorTercero};
    QStringList out;
    for (const QString &n : nombres)
        if (permitidos.contains(n))
            out << n;
    return out;
}

bool GuiaTransportistaIndicadores::esIndicadorSubcontratado(const QString &nombre)
{
    // Accepts both names of the indicator, so that an entry under either one is held back when
    // there is no subcontractor.
    return nombre == subcontratado || nombre == subcontratadoAntiguo;
}

GrtUbigeoTexto grtParseUbigeoTexto(const std::optional<QString> &texto)
{
    if (!texto || texto->trimmed().isEmpty())
        return {};
    QStringList piezas;
    // The separator includes its spaces, so a hyphen inside a name does not split it. Empty pieces
    // are dropped before counting.
    for (const QString &p : texto->split(QStringLiteral(" - "))) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            piezas << t;
    }
    if (piezas.size() < 3)
        return {};
    const qsizetype n = piezas.size();
    // Counted from the end, so an address in front does no harm: "Av. Sol 12 - Cusco - Urubamba -
    // Maras" gives Maras, Urubamba and Cusco. With fewer than three pieces nothing is returned.
    return {piezas.at(n - 1), piezas.at(n - 2), piezas.at(n - 3)};
}

// ---- body ----

OrderedJsonObject GrtSunatPayload::build(const QJsonObject &d)
{
    using guia_datos::valorBajo;
    // 1. parties, the shipper's guide and the driver's name
    const QString remNum = strGrtpO(d, {"remitente_ruc", "remitenteRuc"});
    const QString remNombre = strGrtpO(d, {"remitente_razon_social", "remitenteRazonSocial"});
    const QString destNum = strGrtpO(d, {"destinatario_ruc", "destinatarioRuc"});
    const QString destNombre = strGrtpO(d, {"destinatario_razon_social", "destinatarioRazonSocial"});
    const QString grr = strGrtpO(d, {"numero_guia_remision", "numeroGuiaRemision", "numero_guia_remitente"});
    const NombreConductorPartes nombreConductor =
        splitNombreConductor(strGrtpO(d, {"conductor_nombre", "conductorNombre"}));

    // 2. weight, its unit read by the one weight-unit reader (none: kilograms)
    const Decimal peso = toNumGrtp(valorBajo(d, {"peso_total", "peso_ticket", "peso_bruto_total"}))
                             .value_or(Decimal::fromInteger(1));
    // The unit is looked up apart from the weight, so the data must keep the two in step, as
    // grtPendienteFromServicio() does for the trip's gross weight. A weight that is missing or
    // unreadable has already become 1.
    const QJsonValue unidadValor = valorBajo(d, {"und_peso_total", "peso_bruto_unidad"});
    const bool toneladas = presenteGrtp(unidadValor) && servicios_unidad_peso::leer(json::text(unidadValor))
                                                            == servicios_unidad_peso::UnidadPeso::toneladas;

    // 3. goods
    OrderedJsonArray items;
    const QJsonValue itemsValor = d.value(QStringLiteral("items"));
    // Ready-made goods are copied as they are. Otherwise the flat material fields make a single
    // line, so the body has goods even when the data name none.
    if (itemsValor.isArray() && !itemsValor.toArray().isEmpty()) {
        for (const QJsonValue &v : itemsValor.toArray())
            if (v.isObject())
                items.append(copiaGrtp(v));
    } else {
        QString descripcion = strGrtpO(d, {"material_descripcion", "descripcion_carga"});
        // The last resort for the description: guide "T001-45" gives "Carga según GRR T001-45",
        // and without a guide number a general text is used.
        if (descripcion.isEmpty())
            descripcion = grr.isEmpty() ? QStringLiteral("Carga transportada") : QStringLiteral("Carga según GRR ") + grr;
        OrderedJsonObject linea;
        linea.insert(QStringLiteral("descripcion"), descripcion);
        linea.insert(QStringLiteral("cantidad"),
                     toNumGrtp(d.value(QStringLiteral("material_cantidad"))).value_or(Decimal::fromInteger(1)));
        linea.insert(QStringLiteral("unidad"), strGrtp(d, {"material_unidad"}).value_or(QStringLiteral("NIU")));
        items.append(linea);
    }

    // 5. who pays the freight
    const QJsonValue pagadorValor = d.value(QStringLiteral("pagador_flete_tipo"));
    // A missing or null payer means that the shipper pays, the same default
    // grtPendienteFromServicio() sets.
    const QString pagador = presenteGrtp(pagadorValor) ? json::text(pagadorValor).trimmed() : QStringLiteral("remitente");

    // 6. the fixed entries
    std::vector<std::pair<QString, OrderedJsonValue>> entradas;
    // Writes whatever it is given, empty text included, so the series and both addresses are in
    // every body. Values that may be null go through `ponerCopia` instead.
    const auto poner = [&entradas](const QString &clave, const OrderedJsonValue &v) { entradas.emplace_back(clave, v); };
    const auto ponerCopia = [&entradas](const QString &clave, const QJsonValue &v) {
        // Nulls are left out of the body.
        if (presenteGrtp(v))
            entradas.emplace_back(clave, copiaGrtp(v));
    };
    // Read once, so that the default issue date and the default transfer date cannot fall on
    // different days around midnight.
    const QString hoy = fechaIsoDia(fechaHoyLima());
    const auto oPorDefecto = [&d](const char *clave, const QJsonValue &porDefecto) {
        const QJsonValue v = d.value(QLatin1String(clave));
        // Only a missing or null value gets the default, so an explicit false under
        // `enviar_automatico` stands.
        return presenteGrtp(v) ? v : porDefecto;
    };
    poner(QStringLiteral("tipo_documento"), QStringLiteral("31"));
    poner(QStringLiteral("serie"), json::text(d.value(QStringLiteral("serie"))).trimmed());
    ponerCopia(QStringLiteral("fecha_emision"), oPorDefecto("fecha_emision", hoy));
    ponerCopia(QStringLiteral("enviar_automatico"), oPorDefecto("enviar_automatico", true));
    // The transfer date falls back to the shipper's guide date and only then to today.
    const QJsonValue traslado = valorBajo(d, {"fecha_traslado", "fecha_guia_remision"});
    ponerCopia(QStringLiteral("fecha_traslado"), presenteGrtp(traslado) ? traslado : QJsonValue(hoy));
    ponerCopia(QStringLiteral("mod_traslado"), oPorDefecto("mod_traslado", QStringLiteral("02")));
    poner(QStringLiteral("peso_total"), peso);
    poner(QStringLiteral("und_peso_total"), toneladas ? QStringLiteral("TNE") : QStringLiteral("KGM"));
    // A missing ubigeo goes out as empty text, which validarPayloadFiscora() refuses with its own
    // message.
    ponerCopia(QStringLiteral("partida_ubigeo"), oPorDefecto("partida_ubigeo", QString()));
    poner(QStringLiteral("partida_direccion"),
          strGrtpO(d, {"partida_direccion", "punto_partida", "puntoPartida", "origen"}));
    ponerCopia(QStringLiteral("llegada_ubigeo"), oPorDefecto("llegada_ubigeo", QString()));
    poner(QStringLiteral("llegada_direccion"),
          strGrtpO(d, {"llegada_direccion", "punto_llegada", "puntoLlegada", "destino"}));

    // 7. parties
    if (!remNum.isEmpty() && !remNombre.isEmpty())
        poner(QStringLiteral("remitente"), bloqueParteGrtp(remNum, remNombre));
    // As with the shipper, one missing half leaves the whole block out, although pagadorFlete()
    // may still write the half that is known.
    if (!destNum.isEmpty() && !destNombre.isEmpty())
        poner(QStringLiteral("destinatario"), bloqueParteGrtp(destNum, destNombre));

    // 8. related documents
    if (const std::optional<OrderedJsonArray> docs = docRelacionadoBlock(d, grr, remNum))
        poner(QStringLiteral("doc_relacionado"), *docs);

    // 9. vehicle
    const QJsonValue vehiculo = d.value(QStringLiteral("vehiculo"));
    // A `vehiculo` object takes precedence over the plates. When it is empty no vehicle is
    // written, and the plates are not tried.
    if (vehiculo.isObject()) {
        if (!vehiculo.toObject().isEmpty())
            poner(QStringLiteral("vehiculo"), copiaGrtp(vehiculo));
    } else if (const std::optional<OrderedJsonObject> desdePlacas = vehiculoDesdePlacas(d)) {
        poner(QStringLiteral("vehiculo"), *desdePlacas);
    }

    // 10. drivers
    const QJsonValue conductores = d.value(QStringLiteral("conductores"));
    const QJsonValue conductor = d.value(QStringLiteral("conductor"));
    // A filled list wins over a single driver object, and that over the flat fields, so the body
    // carries `conductores` or `conductor` but never both.
    if (conductores.isArray() && !conductores.toArray().isEmpty()) {
        poner(QStringLiteral("conductores"), copiaGrtp(conductores));
    } else if (conductor.isObject()) {
        poner(QStringLiteral("conductor"), copiaGrtp(conductor));
    } else if (!nombreConductor.nombres.isEmpty()) {
        OrderedJsonObject bloque;
        bloque.insert(QStringLiteral("tipo_doc"), QStringLiteral("1"));
        // The document and the licence may still be empty here; checkConductor() reports them
        // later.
        bloque.insert(QStringLiteral("num_doc"), strGrtpO(d, {"dni_conductor", "dniConductor"}));
        bloque.insert(QStringLiteral("tipo"), QStringLiteral("Principal"));
        bloque.insert(QStringLiteral("nombres"), nombreConductor.nombres);
        bloque.insert(QStringLiteral("apellidos"), nombreConductor.apellidos);
        bloque.insert(QStringLiteral("licencia"), strGrtpO(d, {"licencia_conductor", "licenciaConductor"}));
        poner(QStringLiteral("conductor"), bloque);
    }

    // 11. goods and payer
    poner(QStringLiteral("items"), items);
    // Takes the same party values as the blocks above, so a paying shipper or consignee cannot
    // differ from the one the body names.
    poner(QStringLiteral("datos_pagador_flete"), pagadorFlete(d, pagador, remNum, remNombre, destNum, destNombre));

    // 12. remarks
    const QJsonValue observacion = valorBajo(d, {"observacion", "observaciones"});
    if (presenteGrtp(observacion) && !json::text(observacion).trimmed().isEmpty())
        poner(QStringLiteral("observacion"), json::text(observacion).trimmed());

    // 13. subcontractor
    const QString subRuc = strGrtpO(d, {"subcontratador_ruc"});
    const QString subNombre = strGrtpO(d, {"subcontratador_razon_social"});
    // The flag alone is not enough: without an eleven-character RUC and a name the block is left
    // out, and the indicators below follow this result and not the flag.
    const bool subcontratado =
        d.value(QStringLiteral("subcontratado")) == QJsonValue(true) && subRuc.size() == 11 && !subNombre.isEmpty();
    if (subcontratado) {
        OrderedJsonObject sub;
        sub.insert(QStringLiteral("num_doc"), subRuc);
        sub.insert(QStringLiteral("razon_social"), subNombre);
        poner(QStringLiteral("datos_subcontratador"), sub);
    }

    // 14. indicators
    const QStringList indicadores = indicadoresGrtp(d, subcontratado);
    if (!indicadores.isEmpty()) {
        OrderedJsonArray lista;
        for (const QString &n : indicadores)
            lista.append(n);
        poner(QStringLiteral("indicadores"), lista);
    }

    // 15. nulls were never written
    OrderedJsonObject body;
    // The order in which the entries were collected becomes the key order of the body, so a new
    // key must be added above at the place where it should appear.
    for (const auto &[clave, valor] : entradas)
        body.insert(clave, valor);
    return body;
}

QJsonObject GrtSunatPayload::leer(const OrderedJsonObject &body)
{
    // Goes through the JSON text to get a plain QJsonObject. The key order is lost on the way,
    // which the checks do not need.
    return QJsonDocument::fromJson(body.toJson()).object();
}

// ---- checks ----

std::optional<QString> GrtSunatPayload::validarPayloadFiscora(const OrderedJsonObject &body)
{
    return validarPayloadFiscora(leer(body));
}

std::optional<QString> GrtSunatPayload::validarDocRelacionado(const OrderedJsonObject &body)
{
    return validarDocRelacionado(leer(body));
}

std::optional<QString> GrtSunatPayload::validarPayloadFiscora(const QJsonObject &b)
{
    // The checks stop at the first problem, so their order is the order in which a user meets the
    // messages: route, vehicle, driver, subcontractor, related document.
    if (!ubigeoSeisGrtp(b.value(QStringLiteral("partida_ubigeo"))))
        return QStringLiteral("El ubigeo de partida debe tener 6 dígitos.");
    if (!ubigeoSeisGrtp(b.value(QStringLiteral("llegada_ubigeo"))))
        return QStringLiteral("El ubigeo de llegada debe tener 6 dígitos.");
    if (blancoGrtp(b.value(QStringLiteral("partida_direccion"))))
        return QStringLiteral("Indica la dirección de partida.");
    if (blancoGrtp(b.value(QStringLiteral("llegada_direccion"))))
        return QStringLiteral("Indica la dirección de llegada.");
    if (!mapaNoVacio(b.value(QStringLiteral("vehiculo"))))
        return QStringLiteral("Indica el vehículo del transporte.");
    const QJsonValue conductor = b.value(QStringLiteral("conductor"));
    const QJsonValue conductores = b.value(QStringLiteral("conductores"));
    // A `conductor` object is checked first, and the list is then not looked at; build() never
    // writes both.
    if (conductor.isObject()) {
        if (auto e = checkConductor(conductor.toObject(), QStringLiteral("Conductor principal")))
            return e;
    } else if (conductores.isArray() && !conductores.toArray().isEmpty()) {
        int posicion = 0;
        for (const QJsonValue &c : conductores.toArray()) {
            // Counts every element, also those skipped for not being objects, so the number in the
            // message is the place in the list: a bad third element reads "Conductor 3".
            ++posicion;
            if (!c.isObject())
                continue;
            if (auto e = checkConductor(c.toObject(), QStringLiteral("Conductor %1").arg(posicion)))
                return e;
        }
    } else {
        return QStringLiteral("Indica al menos un conductor.");
    }
    const QJsonValue sub = b.value(QStringLiteral("datos_subcontratador"));
    // This group applies only when the body names a subcontractor; an empty block counts as none.
    if (mapaNoVacio(sub)) {
        const QJsonValue pagadorValor = b.value(QStringLiteral("datos_pagador_flete"));
        if (!mapaNoVacio(pagadorValor))
            return QStringLiteral("Con transporte subcontratado, indica quién paga el flete.");
        const QJsonObject s = sub.toObject();
        if (json::text(s.value(QStringLiteral("num_doc"))).trimmed().size() != 11)
            return QStringLiteral("El RUC del subcontratador debe tener 11 dígitos.");
        if (blancoGrtp(s.value(QStringLiteral("razon_social"))))
            return QStringLiteral("Indica la razón social del subcontratador.");
        const QJsonObject pagador = pagadorValor.toObject();
        // The other payer types need no check of their own here, as their data come from parties
        // already in the guide. A third party must bring its own document and name.
        if (json::text(pagador.value(QStringLiteral("tipo"))) == QLatin1String("tercero")) {
            const qsizetype n = json::text(pagador.value(QStringLiteral("num_doc"))).trimmed().size();
            // Eight characters for a DNI or eleven for a RUC, the two lengths tipoDocDeNumero()
            // tells apart.
            if (n != 8 && n != 11)
                return QStringLiteral("Indica el RUC o DNI del pagador del flete (tercero).");
            if (blancoGrtp(pagador.value(QStringLiteral("razon_social"))))
                return QStringLiteral("Indica la razón social del pagador del flete (tercero).");
        }
    }
    return validarDocRelacionado(b);
}

std::optional<QString> GrtSunatPayload::validarDocRelacionado(const QJsonObject &b)
{
    const QJsonValue lista = b.value(QStringLiteral("doc_relacionado"));
    // A related document is mandatory, so a missing key, another kind of value and an empty list
    // all give the same message.
    if (!lista.isArray() || lista.toArray().isEmpty())
        return QStringLiteral("Indica el documento relacionado (factura, boleta, guía remitente, etc.).");
    // The first entry alone is examined, so the main document has to be at the head of the list.
    const QJsonValue primero = lista.toArray().first();
    if (!primero.isObject())
        return QStringLiteral("El documento relacionado no es válido.");
    const QJsonObject doc = primero.toObject();
    const QString numero = json::text(doc.value(QStringLiteral("numero"))).trimmed();
    const QString tipoCrudo = json::text(doc.value(QStringLiteral("tipo_codigo"))).trimmed();
    // Permission is judged on the type as written, while the RUC rule and the number format use
    // the effective type, which also depends on the number.
    const QString tipo = GuiaGrtCatalogo::tipoDocRelacionadoEfectivo(tipoCrudo, numero);
    if (!GuiaGrtCatalogo::esCodigoDocRelacionadoPermitido(tipoCrudo))
        return QStringLiteral("El tipo de documento relacionado no es válido para GRT (solo factura, boleta, guía "
                              "remitente, ticket o DAM).");
    if (numero.isEmpty())
        return QStringLiteral("Indica el número del documento relacionado.");
    if (GuiaGrtCatalogo::docRelTipoRequiereRucEmisor(tipo)
        && json::text(doc.value(QStringLiteral("ruc_emisor"))).trimmed().size() != 11) {
        // The RUC rule is the same for each type; only the message changes, to name whose RUC is
        // wanted.
        if (tipo == QLatin1String("09"))
            return QStringLiteral("Indica el RUC del remitente (emisor de la guía remitente, 11 dígitos).");
        if (tipo == QLatin1String("03"))
            return QStringLiteral("Indica el RUC del emisor de la boleta (11 dígitos).");
        return QStringLiteral("Indica el RUC del emisor del documento relacionado (11 dígitos).");
    }
    // Runs last, when type and number are known to be present; its message, or none, is the result
    // of the whole check.
    return GuiaGrtCatalogo::validarFormatoNumeroDocRelacionado(tipo, numero);
}
