/*
 * Checks how baja and resumen records are read from JSON, merged, copied and turned into display
 * text, action flags and queue messages. In the reading tests, a data row holds an input and the
 * expected fields as JSON text; objetoDe parses both, a campos helper flattens the resulting
 * record into a QJsonObject, and compararCampos checks it against the expected keys. Qt Test pairs
 * a slot with its _data slot by name, and QFETCH finds columns by name and type, so these must
 * change together. The slots share no state and build their own records.
 */
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_operaciones_ra_rc {

namespace {

// Swaps quotes on the UTF-8 bytes, which leaves accented letters intact. A value therefore can't
// contain an apostrophe or a double quote. Text that fails to parse gives an empty object:
// compararCampos rejects that on the expected side, but a broken input would be read as if it were
// {}.
QJsonObject objetoDe(const QString &jsonConComillasSimples)
{
    return QJsonDocument::fromJson(jsonConComillasSimples.toUtf8().replace('\'', '"')).object();
}

// An empty optional becomes JSON null instead of a missing key, so a row can tell 'ticket':null
// (not set) from 'ticket':'' (set but empty).
QJsonValue opt(const std::optional<QString> &t)
{
    return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
}

// Kept as a JSON number, so a row must write 'id':15; 'id':'15' would not match.
QJsonValue opt(const std::optional<qint64> &n)
{
    return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

// Compared as text, so the two decimals count as well: an amount read from 236 has to be written
// '236.00' in the row.
QJsonValue opt(const std::optional<Decimal> &d)
{
    return d ? QJsonValue(d->toString()) : QJsonValue(QJsonValue::Null);
}

// Lines are reduced to their number here; their contents are checked through camposLinea.
QJsonObject camposBaja(const OperacionBaja &b)
{
    return {
        {"id", opt(b.id)},
        {"descripcion", b.descripcion},
        {"fecha", b.fecha},
        {"cantidadDocumentos", b.cantidadDocumentos},
        {"estado", b.estado},
        {"ticket", opt(b.ticket)},
        {"identifier", opt(b.identifier)},
        {"fechaGeneracion", opt(b.fechaGeneracion)},
        {"fechaComunicacion", opt(b.fechaComunicacion)},
        {"sunatCodigo", opt(b.sunatCodigo)},
        {"sunatDescripcion", opt(b.sunatDescripcion)},
        {"detalles", b.detalles.size()},
    };
}

// Holds the stored numeroCompleto next to the text numeroDisplay() derives, so a row can show that
// the first is null while the second falls back to series and correlative.
QJsonObject camposLinea(const OperacionBajaDetalleLinea &l)
{
    return {
        {"tipoDocumento", l.tipoDocumento},
        {"serie", l.serie},
        {"correlativo", l.correlativo},
        {"motivo", l.motivo},
        {"numeroCompleto", opt(l.numeroCompleto)},
        {"numeroDisplay", l.numeroDisplay()},
        {"cliente", opt(l.cliente)},
        {"clienteDocumento", opt(l.clienteDocumento)},
        {"total", opt(l.total)},
        {"moneda", l.moneda},
        {"fechaEmision", opt(l.fechaEmision)},
        {"estadoSunat", opt(l.estadoSunat)},
    };
}

// No kind is written as "none", not null, in the rows. Whatever is set and isn't anulacion reads
// as "envio", so a further enum value would need its own branch here.
QString tipoTexto(const std::optional<ResumenRcTipo> &t)
{
    if (!t)
        return QStringLiteral("none");
    return *t == ResumenRcTipo::anulacion ? QStringLiteral("anulacion") : QStringLiteral("envio");
}

// The title and the label come from method calls, so one row can check both the parsed fields and
// the text built from them.
QJsonObject camposResumen(const OperacionResumen &r)
{
    return {
        {"id", opt(r.id)},
        {"fechaReferencia", r.fechaReferencia},
        {"cantidadDocumentos", r.cantidadDocumentos},
        {"estado", r.estado},
        {"ticket", opt(r.ticket)},
        {"identifier", opt(r.identifier)},
        {"tipo", tipoTexto(r.tipo)},
        {"fechaEnvio", opt(r.fechaEnvio)},
        {"sunatDescripcion", opt(r.sunatDescripcion)},
        {"sunatCodigo", opt(r.sunatCodigo)},
        {"tituloListado", r.tituloListado()},
        {"tipoLabel", r.tipoLabel()},
    };
}

// Here id and total are plain values, not optionals, so input that can't be read shows up as 0 and
// '0.00' where other records give null.
QJsonObject camposDocumento(const ResumenRcDocumento &d)
{
    return {
        {"id", d.id},
        {"numero", d.numero},
        {"total", d.total.toString()},
        {"estadoSunat", d.estadoSunat},
        {"cliente", opt(d.cliente)},
        {"clienteDocumento", opt(d.clienteDocumento)},
        {"fechaEmision", opt(d.fechaEmision)},
        {"moneda", d.moneda},
    };
}

// Only the fields the row names are compared.
void compararCampos(const QJsonObject &obtenido, const QString &esperado)
{
    const QJsonObject esperadas = objetoDe(esperado);
    // Without this guard, an expected text with a typo would parse to an empty object, the loop
    // would not run and the row would pass.
    QVERIFY2(!esperadas.isEmpty(), qPrintable(esperado));
    for (auto it = esperadas.begin(); it != esperadas.end(); ++it) {
        // A missing key would give an undefined value, which turns into null inside the array
        // below and would match an expected null. This check makes a misspelled key fail.
        QVERIFY2(obtenido.contains(it.key()), qPrintable(it.key()));
        // A QJsonDocument needs an array or object at the top, hence the one-element arrays.
        // Compact text compares type as well as value and prints both sides on failure. The macros
        // return from this helper alone: the failure is recorded, but the calling slot goes on.
        QCOMPARE(QJsonDocument(QJsonArray{obtenido.value(it.key())}).toJson(QJsonDocument::Compact),
                 QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact));
    }
}

// Must run before the first newRow. The values streamed into a row follow this column order: input
// first, expected fields second.
void tablaDeLectura()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("esperado");
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared here to run.
// Q_OBJECT in a .cpp file is why the generated .moc is included at the end, after the class is
// defined.
class TstOperacionesRaRc : public QObject
{
    Q_OBJECT
private slots:
    void bajaFromJson_data();
    void bajaFromJson();
    void lineaFromJson_data();
    void lineaFromJson();
    void mergeYCopiasDeBaja();
    void resumenFromJson_data();
    void resumenFromJson();
    void resumenListadoConSoloAccion_data();
    void resumenListadoConSoloAccion();
    void accionesDeResumen_data();
    void accionesDeResumen();
    void mergeDeResumen();
    void documentoDeResumen_data();
    void documentoDeResumen();
    void detalleDeResumen();
    void anulacionDeBoletaEnOrden();
    void colaRc_data();
    void colaRc();
};

// Covers the order in which alternative keys are tried and what counts as unusable. The
// description is expected from a non-blank identifier, then a reason or description key, then the
// first line's reason, then a fixed text.
void TstOperacionesRaRc::bajaFromJson_data()
{
    tablaDeLectura();
    QTest::newRow("only an id")
        << "{'id':4}"
        << "{'id':4,'descripcion':'Comunicación de baja','fecha':'','cantidadDocumentos':0,'estado':'pendiente',"
           "'detalles':0,'ticket':null,'identifier':null}";
    // The empty identifier is stored as '' and not null, yet it is passed over as a description.
    // motivo_baja goes before motivo.
    QTest::newRow("blank identifier, reason of the void")
        << "{'identifier':'','motivo_baja':'Error en RUC','motivo':'otro'}"
        << "{'descripcion':'Error en RUC','identifier':''}";
    QTest::newRow("identifier first")
        << "{'identifier':'RA-20250310-1','descripcion':'x'}" << "{'descripcion':'RA-20250310-1'}";
    QTest::newRow("first line's reason")
        << "{'descripcion':null,'detalles':[{'motivo':'Duplicado'},{'motivo':'x'}]}"
        << "{'descripcion':'Duplicado','cantidadDocumentos':2,'detalles':2}";
    QTest::newRow("lines without a reason")
        << "{'detalles':[{'motivo':'  '}]}" << "{'descripcion':'Comunicación de baja'}";
    // The 5 is not an object and is dropped, leaving three lines. A stated count of 0 gives way to
    // that number.
    QTest::newRow("count 0 with three lines")
        << "{'total_documentos':0,'detalles':[{},{},5,{}]}" << "{'cantidadDocumentos':3,'detalles':3}";
    // 'x' and null are skipped, and the text '2' is readable, so the search ends before
    // detalles_count and its 9.
    QTest::newRow("unreadable count tries the next key")
        << "{'total_documentos':'x','cantidad_documentos':null,'documentos_count':'2','detalles_count':9}"
        << "{'cantidadDocumentos':2}";
    QTest::newRow("id as digits") << "{'id':'15','id_anulacion':9}" << "{'id':15}";
    // The fraction is cut, not rounded: 9.7 gives 9, not 10.
    QTest::newRow("no id, void id") << "{'id_anulacion':9.7}" << "{'id':9}";
    // An unreadable id moves on to id_anulacion here. The resumen reader is expected to do the
    // opposite with 'abc'.
    QTest::newRow("unreadable id, void id") << "{'id':'abc','id_anulacion':'9'}" << "{'id':9}";
    QTest::newRow("dates")
        << "{'fecha_baja':'2025-03-10','fecha_generacion':'2025-03-08'}"
        << "{'fecha':'2025-03-10','fechaComunicacion':'2025-03-10','fechaGeneracion':'2025-03-08'}";
    QTest::newRow("generation date as the date")
        << "{'fecha_comunicacion':null,'fecha_generacion':'2025-03-08'}"
        << "{'fecha':'2025-03-08','fechaComunicacion':null}";
    // sunat_status wins over estado_sunat, and both win over estado. The numeric code 0 is a real
    // value and is kept as the text '0'.
    QTest::newRow("state and SUNAT keys in order")
        << "{'estado':'x','estado_sunat':'ENVIADO','sunat_status':'ACEPTADO','sunat_ticket':'T2',"
           "'sunat_code':0,'descripcion_sunat':'La comunicación fue aceptada','sunat_description':'y'}"
        << "{'estado':'ACEPTADO','ticket':'T2','sunatCodigo':'0','sunatDescripcion':'La comunicación fue aceptada'}";
    // Wrong types count as absent: true is no id, an object is no list of lines, an array is no
    // count. A number is accepted as text, though, so identifier 7 becomes '7' and then serves as
    // the description.
    QTest::newRow("ill-typed keys")
        << "{'id':true,'detalles':{'a':1},'total_documentos':[3],'estado':null,'identifier':7}"
        << "{'id':null,'detalles':0,'cantidadDocumentos':0,'estado':'pendiente','identifier':'7','descripcion':'7'}";
}

void TstOperacionesRaRc::bajaFromJson()
{
    QFETCH(QString, json);
    QFETCH(QString, esperado);
    compararCampos(camposBaja(OperacionBaja::fromJson(objetoDe(json))), esperado);
}

void TstOperacionesRaRc::lineaFromJson_data()
{
    tablaDeLectura();
    // The total stays null when no key gives one, and the display number falls back to a dash.
    QTest::newRow("empty line")
        << "{}"
        << "{'tipoDocumento':'','serie':'','correlativo':'','motivo':'','numeroCompleto':null,'numeroDisplay':'—',"
           "'cliente':null,'clienteDocumento':null,'total':null,'moneda':'PEN','estadoSunat':null}";
    // In a baja line, numero feeds the correlative. It is joined to the series without zero
    // padding: F001 and 45 give 'F001-45'.
    QTest::newRow("numeric number as the correlative")
        << "{'serie':'F001','numero':45,'tipo_documento':'01'}"
        << "{'correlativo':'45','numeroDisplay':'F001-45','tipoDocumento':'01'}";
    QTest::newRow("only a series") << "{'serie':'F001'}" << "{'numeroDisplay':'F001'}";
    QTest::newRow("only a correlative") << "{'correlativo':7}" << "{'numeroDisplay':'7'}";
    QTest::newRow("full number wins")
        << "{'numero_completo':' F001-00000045 ','serie':'F001','correlativo':'45'}"
        << "{'numeroCompleto':'F001-00000045','numeroDisplay':'F001-00000045'}";
    QTest::newRow("blank full number is none")
        << "{'numero_completo':'  ','serie':'F001','correlativo':'45'}"
        << "{'numeroCompleto':null,'numeroDisplay':'F001-45'}";
    QTest::newRow("total from totales as text") << "{'totales':{'total':'118.50'},'total':1}" << "{'total':'118.50'}";
    // Text that is present but not numeric gives 0.00, unlike an absent total, which stays null.
    QTest::newRow("total text that is no number") << "{'total':'abc'}" << "{'total':'0.00'}";
    // An object without a usable total doesn't end the search: totales has only igv, total is
    // null, so mto_imp_venta supplies 236.
    QTest::newRow("totales without a total")
        << "{'totales':{'igv':18},'total':null,'mto_imp_venta':236}" << "{'total':'236.00'}";
    QTest::newRow("client object: legal name")
        << "{'cliente':{'razon_social':' ACME SAC ','nombre_comercial':'Acme','num_doc':' 20100 '}}"
        << "{'cliente':'ACME SAC','clienteDocumento':'20100'}";
    QTest::newRow("client object: trade name, then document")
        << "{'cliente':{'razon_social':'','nombre_comercial':' Acme '}}" << "{'cliente':'Acme','clienteDocumento':null}";
    // With no names in the object, its num_doc becomes the client even though it is empty, hence
    // '' and not null. The document itself skips the empty value and takes the trimmed snapshot.
    QTest::newRow("client object: document only, snapshot document")
        << "{'cliente':{'num_doc':''},'tercero_doc_snapshot':' 10400 '}"
        << "{'cliente':'','clienteDocumento':'10400'}";
    QTest::newRow("client text, then snapshots")
        << "{'cliente':'  ','tercero_nombre_snapshot':' Juan ','tercero_doc_snapshot':'104'}"
        << "{'cliente':'Juan','clienteDocumento':'104'}";
    QTest::newRow("state keys, currency, date")
        << "{'sunat_status':'ACEPTADO','estado_sunat':null,'moneda':'USD','fecha_emision':'2025-03-01'}"
        << "{'estadoSunat':'ACEPTADO','moneda':'USD','fechaEmision':'2025-03-01'}";
}

void TstOperacionesRaRc::lineaFromJson()
{
    QFETCH(QString, json);
    QFETCH(QString, esperado);
    compararCampos(camposLinea(OperacionBajaDetalleLinea::fromJson(objetoDe(json))), esperado);
}

// Follows a listed record through the merge with its detail, then checks the rejection states and
// the copy methods of both the baja and its line.
void TstOperacionesRaRc::mergeYCopiasDeBaja()
{
    const OperacionBaja listado = OperacionBaja::fromJson(objetoDe(
        "{'id':5,'sunat_status':'pendiente','total_documentos':2,'identifier':'RA-1','detalles':[{'serie':'F001'}]}"));
    // A sparse detail: blank texts must not overwrite the listing, while the ticket, which the
    // listing lacks, must come through. Id 5, count 2 and the listing's single line are expected
    // to survive.
    OperacionBaja detalle;
    detalle.descripcion.clear();
    detalle.estado.clear();
    detalle.ticket = QStringLiteral("T-9");
    const OperacionBaja unido = OperacionBaja::mergeListadoConDetalle(listado, detalle);
    compararCampos(camposBaja(unido), "{'id':5,'estado':'pendiente','cantidadDocumentos':2,'ticket':'T-9',"
                                      "'identifier':'RA-1','descripcion':'RA-1','detalles':1}");

    // A full detail wins field by field. It has no identifier, so its description was already read
    // as the fixed text; being non-blank, that text replaces the listing's 'RA-1', while the
    // identifier itself still comes from the listing.
    const OperacionBaja completo = OperacionBaja::fromJson(objetoDe(
        "{'id':6,'estado':'ACEPTADO','fecha_comunicacion':'2025-03-10','cantidad_documentos':3,"
        "'detalles':[{'serie':'F002'},{},{}]}"));
    const OperacionBaja otro = OperacionBaja::mergeListadoConDetalle(listado, completo);
    compararCampos(camposBaja(otro), "{'id':6,'estado':'ACEPTADO','fecha':'2025-03-10','cantidadDocumentos':3,"
                                     "'identifier':'RA-1','descripcion':'Comunicación de baja','detalles':3}");
    // camposBaja carries just the number of lines, so the series shows that they are the detail's
    // and not the listing's F001.
    QCOMPARE(otro.detalles.first().serie, QStringLiteral("F002"));

    // The state is matched whole, after trimming and ignoring case. 'rejected' and 'error' count
    // as rejected; the feminine 'rechazada' does not.
    QVERIFY(OperacionBaja::fromJson(objetoDe("{'estado':' Rejected '}")).esRechazado());
    QVERIFY(OperacionBaja::fromJson(objetoDe("{'estado':'error'}")).esRechazado());
    QVERIFY(!OperacionBaja::fromJson(objetoDe("{'estado':'rechazada'}")).esRechazado());

    OperacionBaja::Cambios cambios;
    cambios.estado = QStringLiteral("ACEPTADO");
    const OperacionBaja copia = listado.copyWith(cambios);
    QCOMPARE(copia.estado, QStringLiteral("ACEPTADO"));
    // An empty set of changes must give an equal record, so unset members of Cambios mean "keep",
    // not "clear".
    QCOMPARE(copia.copyWith({}), copia);
    QCOMPARE(copia.identifier, listado.identifier);

    const OperacionBajaDetalleLinea linea = OperacionBajaDetalleLinea::fromJson(
        objetoDe("{'tipo_documento':'01','serie':'F001','correlativo':'7','motivo':'m','cliente':'A','moneda':'USD'}"));
    OperacionBajaDetalleLinea::Cambios datos;
    datos.total = Decimal::fromInteger(10);
    datos.numeroCompleto = QStringLiteral("F001-7");
    // The currency is a separate argument and replaces the line's own: USD becomes PEN. Series,
    // correlative, reason and client are not in the changes and stay as they were.
    const OperacionBajaDetalleLinea completa = linea.copyWith(datos, QStringLiteral("PEN"));
    compararCampos(camposLinea(completa), "{'tipoDocumento':'01','serie':'F001','correlativo':'7','motivo':'m',"
                                          "'cliente':'A','total':'10.00','numeroCompleto':'F001-7','moneda':'PEN'}");
}

// Near relatives of the baja rows, but the key order and the fallbacks differ in places, so the
// rules of one reader can't be carried over to the other.
void TstOperacionesRaRc::resumenFromJson_data()
{
    tablaDeLectura();
    // With neither identifier nor date the title is a generic text. A record without a kind still
    // gets the label 'Envío', so the label alone doesn't show whether a kind was set.
    QTest::newRow("no date keys")
        << "{'id':3}"
        << "{'id':3,'fechaReferencia':'','tituloListado':'Resumen RC','estado':'pendiente','cantidadDocumentos':0,"
           "'tipo':'none','tipoLabel':'Envío'}";
    QTest::newRow("only fecha_resumen") << "{'fecha_resumen':'2025-03-09'}" << "{'tituloListado':'RC 2025-03-09'}";
    QTest::newRow("date keys in order")
        << "{'fecha_envio':'e','fecha':'f','fecha_documentos':'2025-03-08'}"
        << "{'fechaReferencia':'2025-03-08','fechaEnvio':'e'}";
    QTest::newRow("identifier as the title")
        << "{'identifier':' RC-20250309-1 ','fecha_resumen':'2025-03-09'}" << "{'tituloListado':'RC-20250309-1'}";
    QTest::newRow("null id takes the summary id") << "{'id':null,'id_resumen':'8'}" << "{'id':8}";
    // Just a null id gives way to id_resumen, as in the row above. An id that is present but
    // unreadable ends the search with no id.
    QTest::newRow("unreadable id does not fall back") << "{'id':'abc','id_resumen':8}" << "{'id':null}";
    QTest::newRow("count keys")
        << "{'total_documentos':'n','total_boletas':null,'cantidad_boletas':4}" << "{'cantidadDocumentos':4}";
    // estado_sunat goes before sunat_status here, the reverse of the order for a baja.
    QTest::newRow("state keys in order")
        << "{'estado':'x','sunat_status':'ENVIADO','estado_sunat':'ACEPTADO'}" << "{'estado':'ACEPTADO'}";
    QTest::newRow("kind with capital and blank") << "{'tipo':'Anulacion '}" << "{'tipo':'anulacion','tipoLabel':'Anulación'}";
    // Case and outer blanks are forgiven, the accent is not.
    QTest::newRow("accented kind is none") << "{'tipo':'anulación'}" << "{'tipo':'none','tipoLabel':'Envío'}";
    QTest::newRow("kind from accion in a reply") << "{'accion':'ANULACION'}" << "{'tipo':'anulacion'}";
    // '09' is not a known kind, but its presence alone stops accion from being consulted.
    QTest::newRow("tipo present hides accion") << "{'tipo':'09','accion':'anulacion'}" << "{'tipo':'none'}";
    QTest::newRow("envio") << "{'tipo':'envio'}" << "{'tipo':'envio','tipoLabel':'Envío'}";
    QTest::newRow("SUNAT keys")
        << "{'ticket':123,'sunat_descripcion':'d3','sunat_code':'0','descripcion_sunat':null}"
        << "{'ticket':'123','sunatDescripcion':'d3','sunatCodigo':'0'}";
}

void TstOperacionesRaRc::resumenFromJson()
{
    QFETCH(QString, json);
    QFETCH(QString, esperado);
    compararCampos(camposResumen(OperacionResumen::fromJson(objetoDe(json))), esperado);
}

// The input is a raw listing row that is normalised before it is read, so the expected kind
// depends on both steps together.
void TstOperacionesRaRc::resumenListadoConSoloAccion_data()
{
    QTest::addColumn<QString>("crudo");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("kind only in accion") << "{'id':1,'accion':'anulacion'}" << "anulacion";
    // A null tipo counts as missing and lets accion decide.
    QTest::newRow("null tipo, accion") << "{'id':1,'tipo':null,'accion':'Anulacion'}" << "anulacion";
    QTest::newRow("own tipo") << "{'id':1,'tipo':'envio','accion':'anulacion'}" << "envio";
    // Once the raw row has a tipo_documento, accion no longer sets the kind, although no tipo is
    // given.
    QTest::newRow("document type, accion ignored") << "{'id':1,'tipo_documento':'RC','accion':'anulacion'}" << "none";
    QTest::newRow("neither kind") << "{'id':1}" << "none";
}

void TstOperacionesRaRc::resumenListadoConSoloAccion()
{
    QFETCH(QString, crudo);
    QFETCH(QString, tipo);
    // Listed rows reach the record through the list-row normalisation.
    const QJsonObject fila = normalizeGuiaListRow(objetoDe(crudo));
    QCOMPARE(tipoTexto(OperacionResumen::fromListRow(fila).tipo), tipo);
}

// The four flags in a row are, in order: already dispatched, can be sent, status can be queried,
// rejected.
void TstOperacionesRaRc::accionesDeResumen_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("despachado");
    QTest::addColumn<bool>("puedeEnviar");
    QTest::addColumn<bool>("puedeConsultar");
    QTest::addColumn<bool>("rechazado");
    QTest::newRow("pending without ticket") << "{'id':1,'estado':'pendiente'}" << false << true << false << false;
    // The ticket alone marks the record as dispatched, although the state is still pending, and
    // swaps sending for querying. The blank ticket in the next row has no such effect.
    QTest::newRow("pending with ticket") << "{'id':1,'estado':'pendiente','ticket':'T1'}" << true << false << true << false;
    QTest::newRow("blank ticket") << "{'id':1,'estado':'pendiente','ticket':'  '}" << false << true << false << false;
    QTest::newRow("en proceso without ticket") << "{'id':1,'estado':'en proceso'}" << true << false << true << false;
    // Dispatched, but with a final answer, so there is nothing left to query.
    QTest::newRow("accepted") << "{'id':1,'estado':'ACEPTADO','ticket':'T'}" << true << false << false << false;
    // A rejected record doesn't count as dispatched, yet it can't be sent again either.
    QTest::newRow("rejected") << "{'id':1,'estado':'rechazado'}" << false << false << false << true;
    // Both actions need an id. The dispatched flag rests on the state and is set without one.
    QTest::newRow("no id") << "{'estado':'enviado'}" << true << false << false << false;
    QTest::newRow("no id, pending") << "{'estado':'pendiente'}" << false << false << false << false;
}

void TstOperacionesRaRc::accionesDeResumen()
{
    QFETCH(QString, json);
    QFETCH(bool, despachado);
    QFETCH(bool, puedeEnviar);
    QFETCH(bool, puedeConsultar);
    QFETCH(bool, rechazado);
    const OperacionResumen r = OperacionResumen::fromJson(objetoDe(json));
    QCOMPARE(r.yaDespachadoSunat(), despachado);
    QCOMPARE(r.puedeEnviar(), puedeEnviar);
    QCOMPARE(r.puedeConsultarEstado(), puedeConsultar);
    QCOMPARE(r.esRechazado(), rechazado);
}

void TstOperacionesRaRc::mergeDeResumen()
{
    const OperacionResumen listado = OperacionResumen::fromJson(
        objetoDe("{'id':2,'fecha_resumen':'2025-03-09','total_documentos':5,'estado':'pendiente','tipo':'anulacion',"
                 "'identifier':'RC-1'}"));
    OperacionResumen detalle;
    // Text made of blanks counts as missing in a merge, so date and identifier stay with the
    // listing, while the state and the ticket come from the detail.
    detalle.fechaReferencia = QStringLiteral("  ");
    detalle.estado = QStringLiteral("ACEPTADO");
    detalle.identifier = QStringLiteral(" ");
    detalle.ticket = QStringLiteral("T5");
    compararCampos(camposResumen(OperacionResumen::mergeListadoConDetalle(listado, detalle)),
                   "{'id':2,'fechaReferencia':'2025-03-09','cantidadDocumentos':5,'estado':'ACEPTADO','tipo':'anulacion',"
                   "'identifier':'RC-1','ticket':'T5'}");

    OperacionResumen sinIdentificador = listado;
    // Without an identifier on either side the merged one is expected as empty text, not null.
    sinIdentificador.identifier.reset();
    OperacionResumen conCuenta;
    // A non-zero count in the detail wins even when it is smaller: 1 replaces 5. The explicit kind
    // replaces the listing's anulacion too.
    conCuenta.cantidadDocumentos = 1;
    conCuenta.tipo = ResumenRcTipo::envio;
    compararCampos(camposResumen(OperacionResumen::mergeListadoConDetalle(sinIdentificador, conCuenta)),
                   "{'identifier':'','cantidadDocumentos':1,'tipo':'envio','estado':'pendiente'}");
    QCOMPARE(listado.copyWith(9).cantidadDocumentos, 9);
}

void TstOperacionesRaRc::documentoDeResumen_data()
{
    tablaDeLectura();
    QTest::newRow("number from series and correlative")
        << "{'serie':'B001','correlativo':15}" << "{'numero':'B001-15','id':0,'estadoSunat':'pendiente','moneda':'PEN'}";
    // Series and correlative are both needed here: B001 alone gives a dash, whereas a baja line
    // shows a lone series.
    QTest::newRow("nothing to number") << "{'serie':'B001'}" << "{'numero':'—','total':'0.00'}";
    // For these documents numero is the whole number, used after the blank numero_completo and
    // before the series. In a baja line the same key feeds the correlative.
    QTest::newRow("plain number")
        << "{'numero_completo':' ','numero':' B001-00000015 ','serie':'B001'}" << "{'numero':'B001-00000015'}";
    QTest::newRow("full number, values")
        << "{'numero_completo':'B001-9','id':'12','total':'35.40','sunat_status':'ACEPTADO','moneda':'USD',"
           "'fecha_emision':'2025-03-09','cliente':{'razon_social':'Ana','num_doc':'4455'}}"
        << "{'numero':'B001-9','id':12,'total':'35.40','estadoSunat':'ACEPTADO','moneda':'USD',"
           "'fechaEmision':'2025-03-09','cliente':'Ana','clienteDocumento':'4455'}";
    QTest::newRow("ill-typed values")
        << "{'id':'x','total':{'a':1},'estado_sunat':null}" << "{'id':0,'total':'0.00','estadoSunat':'pendiente'}";
}

void TstOperacionesRaRc::documentoDeResumen()
{
    QFETCH(QString, json);
    QFETCH(QString, esperado);
    compararCampos(camposDocumento(ResumenRcDocumento::fromJson(objetoDe(json))), esperado);
}

void TstOperacionesRaRc::detalleDeResumen()
{
    // The payload lies two wrappers deep, under data and then datos. The 3 among the documents is
    // dropped and the order of the others is kept.
    const ResumenRcDetalle envuelto = ResumenRcDetalle::fromJson(objetoDe(
        "{'ok':true,'data':{'datos':{'id':7,'accion':'anulacion','estado':'ACEPTADO',"
        "'documentos':[{'numero':'B001-1'},3,{'numero':'B001-2'}]}}}"));
    QCOMPARE(envuelto.resumen.id, std::optional<qint64>(7));
    QCOMPARE(envuelto.resumen.tipo, std::optional<ResumenRcTipo>(ResumenRcTipo::anulacion));
    // Also guards the next check: QCOMPARE leaves the slot on a wrong size, before at(1) could go
    // out of range.
    QCOMPARE(envuelto.documentos.size(), 2);
    QCOMPARE(envuelto.documentos.at(1).numero, QStringLiteral("B001-2"));

    // "data" is the payload only under "ok" true.
    const ResumenRcDetalle sinOk =
        ResumenRcDetalle::fromJson(objetoDe("{'ok':'true','id':1,'data':{'id':2,'documentos':[{}]}}"));
    // 'ok' is the text "true", not a boolean, so the outer object is read: id 1, not 2, and the
    // document inside data is not picked up.
    QCOMPARE(sinOk.resumen.id, std::optional<qint64>(1));
    QVERIFY(sinOk.documentos.isEmpty());

    // No wrapper at all, and documentos is an object where a list is needed, which gives an empty
    // list and no failure.
    const ResumenRcDetalle plano = ResumenRcDetalle::fromJson(objetoDe("{'id':4,'documentos':{'a':{}}}"));
    QCOMPARE(plano.resumen.id, std::optional<qint64>(4));
    QVERIFY(plano.documentos.isEmpty());
}

void TstOperacionesRaRc::anulacionDeBoletaEnOrden()
{
    const ResumenAnulacionBoleta boleta{12, QStringLiteral("Error en el monto")};
    // Compares bytes because the key order matters: a QJsonObject sorts its keys and would hide a
    // change of order. The type '03' isn't passed in; toJson() adds it to the id and reason.
    QCOMPARE(boleta.toJson().toJson(), QByteArray("{\"id\":12,\"motivo\":\"Error en el monto\",\"tipo_documento\":\"03\"}"));
    const BajaDetalle linea{QStringLiteral("01"), QStringLiteral("F001"), QStringLiteral("7"), QStringLiteral("m")};
    QCOMPARE(linea.toJson().toJson(),
             QByteArray("{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"7\",\"motivo\":\"m\"}"));
}

void TstOperacionesRaRc::colaRc_data()
{
    QTest::addColumn<qint64>("boletas");
    QTest::addColumn<QStringList>("estados"); // one summary per state, all with an id and no ticket
    QTest::addColumn<qint64>("porEnviar");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("cuerpo");
    // Of five summaries, the two pending ones are counted for sending. The rejected one sets the
    // message, and that message also takes the place of the body, ahead of the three waiting
    // boletas.
    QTest::newRow("one rejected, two to send")
        << qint64(3) << QStringList{"rechazado", "pendiente", "pendiente", "aceptado", "enviado"} << qint64(2)
        << "1 resumen(es) rechazado(s) por SUNAT — revisá el detalle."
        << "1 resumen(es) rechazado(s) por SUNAT — revisá el detalle.";
    // Without a rejection, waiting boletas decide the body, even though two summaries are also
    // left to send. The empty text in the message column stands for no message.
    QTest::newRow("pending boletas first")
        << qint64(3) << QStringList{"pendiente", "pendiente"} << qint64(2) << ""
        << "Hay 3 boleta(s) pendiente(s) de resumen diario en los últimos 7 días.";
    QTest::newRow("summaries to send")
        << qint64(0) << QStringList{"pendiente"} << qint64(1) << ""
        << "Tenés 1 resumen(es) creado(s) que aún no fueron aceptados por SUNAT.";
    QTest::newRow("nothing waits")
        << qint64(0) << QStringList{"aceptado"} << qint64(0) << ""
        << "Los resúmenes agrupan boletas del día para enviarlas a SUNAT en lote.";
}

void TstOperacionesRaRc::colaRc()
{
    QFETCH(qint64, boletas);
    QFETCH(QStringList, estados);
    QFETCH(qint64, porEnviar);
    QFETCH(QString, mensaje);
    QFETCH(QString, cuerpo);
    QList<OperacionResumen> resumenes;
    qint64 id = 0;
    for (const QString &estado : estados) {
        OperacionResumen r;
        // Ids run from 1 because a pending summary without an id can't be sent, as the action rows
        // show, and these have to be sendable.
        r.id = ++id;
        r.estado = estado;
        resumenes.append(r);
    }
    const ResumenRcColaResumen cola = construirResumenRcCola(boletas, resumenes);
    QCOMPARE(cola.boletasPendientes, boletas);
    QCOMPARE(cola.resumenesPorEnviar, porEnviar);
    QCOMPARE(cola.mensaje.value_or(QString()), mensaje);
    // value_or above makes a missing message and an empty one look alike; this line requires that
    // no message means an unset optional.
    QCOMPARE(cola.mensaje.has_value(), !mensaje.isEmpty());
    QCOMPARE(cola.cuerpoVacio(), cuerpo);
    // A queue that was never filled must show the same text as one where nothing waits.
    QCOMPARE(ResumenRcColaResumen().cuerpoVacio(),
             QStringLiteral("Los resúmenes agrupan boletas del día para enviarlas a SUNAT en lote."));
}

KORVAN_TEST_MAIN(TstOperacionesRaRc)

} // namespace tst_operaciones_ra_rc

#include "tst_operaciones_ra_rc.moc"
