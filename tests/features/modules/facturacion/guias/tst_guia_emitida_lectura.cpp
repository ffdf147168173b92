#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"

#include "facturacion_test_support.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_guia_emitida_lectura {

namespace {

using facturacion_test::obj;

using Lector = std::function<QString(const QJsonObject &)>;

// Keeps "absent" apart from "present but empty". QString compares a null string equal to an empty
// one, so without the marker those cases could not be told apart.
QString opcional(const std::optional<QString> &t)
{
    return t.value_or(QStringLiteral("<none>"));
}

// Lets yes/no readers share the text column of the table.
QString booleano(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

} // namespace tst_guia_emitida_lectura

// The macro has to stand at global scope, after Lector is defined and before addColumn and QFETCH
// use it. That is why the namespace is closed and opened again around it.
Q_DECLARE_METATYPE(tst_guia_emitida_lectura::Lector)

namespace tst_guia_emitida_lectura {

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per table
// row, so the two must be renamed together. The .moc include at the end of the file serves this
// class.
class TstGuiaEmitidaLectura : public QObject
{
    Q_OBJECT
private slots:
    void mapHelpers_data();
    void mapHelpers();
    void consigneeNormalised_data();
    void consigneeNormalised();
    void readers_data();
    void readers();
    void rowUntouchedAndBadInput();
};

void TstGuiaEmitidaLectura::mapHelpers_data()
{
    // Values streamed into a row must follow the order and types of these columns.
    QTest::addColumn<QString>("datos");
    QTest::addColumn<QString>("str");
    QTest::addColumn<QString>("bajo");
    // str over a, b; bajo = text of the value under a, else b.
    QTest::newRow("first non-blank, trimmed") << R"({"a":"  ","b":" x "})" << "x" << "  ";
    QTest::newRow("number as text") << R"({"a":12.5})" << "12.5" << "12.5";
    // JSON has a single number type, so 12.0 and 12 are the same value and the text has no
    // decimals.
    QTest::newRow("12.0 reads as 12") << R"({"a":12.0})" << "12" << "12";
    QTest::newRow("null falls through") << R"({"a":null,"b":"y"})" << "y" << "y";
    // The two lookups part here: str skips the empty text and reaches "y", while valorBajo stops
    // at any value that is neither missing nor null.
    QTest::newRow("empty text does not fall through") << R"({"a":"","b":"y"})" << "y" << "";
    // false is a value, not an absence, for both lookups.
    QTest::newRow("bool") << R"({"a":false})" << "false" << "false";
    QTest::newRow("none") << R"({})" << "<none>" << "<none>";
}

void TstGuiaEmitidaLectura::mapHelpers()
{
    QFETCH(QString, datos);
    QFETCH(QString, str);
    QFETCH(QString, bajo);
    // The pointer from constData() belongs to a temporary that lives until the end of this
    // statement, long enough for obj() to parse it.
    const QJsonObject m = obj(datos.toUtf8().constData());
    QCOMPARE(opcional(GrtMapHelpers::str(m, {"a", "b"})), str);
    QCOMPARE(opcional(guia_datos::texto(guia_datos::valorBajo(m, {"a", "b"}))), bajo);
}

void TstGuiaEmitidaLectura::consigneeNormalised_data()
{
    QTest::addColumn<QString>("datos");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("razon");
    // The destinatario object beats the flat keys: "20100" replaces "1" and "Minera" replaces
    // "Old".
    QTest::newRow("destinatario map replaces")
        << R"({"destinatario":{"ruc":"20100","nombre":"Minera"},"destinatario_ruc":"1","destinatario_razon_social":"Old"})"
        << "20100" << "Minera";
    // destinatario_detalle is weaker: it supplies the missing ruc but leaves the name "Ya" in
    // place.
    QTest::newRow("detalle only where missing")
        << R"({"destinatario_detalle":{"num_doc":"20200","razon_social":"Acme"},"destinatario_razon_social":"Ya"})"
        << "20200" << "Ya";
    // An empty ruc counts as present, so "20200" is not copied over it. The name has no source and
    // stays absent.
    QTest::newRow("detalle keeps an empty ruc, no alias fills it")
        << R"({"destinatario_detalle":{"num_doc":"20200"},"destinatario_ruc":""})" << "" << "<none>";
    QTest::newRow("aliases, trimmed")
        << R"({"destinatarioRuc":" 20300 ","destinatario_nombre":" Beta "})" << "20300" << "Beta";
}

void TstGuiaEmitidaLectura::consigneeNormalised()
{
    QFETCH(QString, datos);
    QFETCH(QString, ruc);
    QFETCH(QString, razon);
    QJsonObject m = obj(datos.toUtf8().constData());
    // Works in place, which is why m is not const. The results are then read from the two flat
    // keys, whatever shape the input had.
    GrtMapHelpers::normalizarDestinatarioEn(m);
    QCOMPARE(opcional(guia_datos::texto(m.value(QLatin1String("destinatario_ruc")))), ruc);
    QCOMPARE(opcional(guia_datos::texto(m.value(QLatin1String("destinatario_razon_social")))), razon);
}

// Each group wraps one reader in a lambda that returns text, then lists its cases. A new case
// needs a newRow with the lambda, the row and the expected text.
void TstGuiaEmitidaLectura::readers_data()
{
    QTest::addColumn<Lector>("lector");
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("esperado");

    const Lector tipo = [](const QJsonObject &r) { return guiaEmitidaTipoCodigo(r); };
    QTest::newRow("tipo words transportista") << tipo << R"({"tipo":"GRE TRANSPORTISTA"})" << "31";
    QTest::newRow("tipo words remitente") << tipo << R"({"tipo":"Guía Remitente"})" << "09";
    QTest::newRow("tipo GRT") << tipo << R"({"tipo":" grt "})" << "31";
    QTest::newRow("tipo_documento when tipo missing") << tipo << R"({"tipo_documento":"31"})" << "31";
    // The series is trimmed and read without regard to case, so " v001" counts as a V series.
    QTest::newRow("series V") << tipo << R"({"serie":" v001"})" << "31";
    QTest::newRow("series T") << tipo << R"({"serie":"T001"})" << "09";
    // With neither type nor series the answer is 09, which later rows without a type rely on.
    QTest::newRow("nothing") << tipo << R"({})" << "09";
    // An empty tipo still hides tipo_documento, so its "31" is not used. As the empty text decides
    // nothing, the series T1 does, giving 09.
    QTest::newRow("empty tipo: series decides") << tipo << R"({"tipo":"","tipo_documento":"31","serie":"T1"})"
                                                << "09";

    const Lector id = [](const QJsonObject &r) {
        const auto v = guiaEmitidaId(r);
        return v ? QString::number(*v) : QStringLiteral("<none>");
    };
    QTest::newRow("id number") << id << R"({"id":7})" << "7";
    QTest::newRow("id text") << id << R"({"id":" 8 "})" << "8";
    QTest::newRow("id not integer") << id << R"({"id":"x8"})" << "<none>";
    // A fraction is refused, not cut down to 8.
    QTest::newRow("id fraction") << id << R"({"id":8.5})" << "<none>";

    // Six-character plates are written as two groups of three in capitals, so "abc123" and
    // "ABC-123" become the same text and are listed once.
    const Lector placas = [](const QJsonObject &r) { return guiaEmitidaPlacas(r); };
    QTest::newRow("plates deduplicated") << placas << R"({"placa":"abc123","vehiculo":{"placa":"ABC-123"}})"
                                         << "ABC-123";
    QTest::newRow("odd plate upper-cased") << placas << R"({"placa":"ab12"})" << "AB12";
    // A filled placas_texto is trimmed and returned as it stands, without looking at the single
    // plates.
    QTest::newRow("placas_texto wins") << placas << R"({"placas_texto":" A, B ","placa":"abc123"})" << "A, B";
    // Follows the order in which sources are read. The null entry is skipped, "aaa-111" repeats
    // the first plate, and "GGG777" is absent because vehiculos_secundarios takes objects, unlike
    // vehiculo.secundarios, which also takes plain texts.
    QTest::newRow("every source in order")
        << placas
        << R"({"vehiculo_placa":"AAA111","vehiculo":{"nro_placa":"bbb222","secundarios":[{"placa_principal":"CCC333"},"ddd444",null],
              "placa_secundaria":["EEE555","aaa-111"]},"vehiculos_secundarios":[{"placa":"FFF666"},"GGG777"]})"
        << "AAA-111, BBB-222, CCC-333, DDD-444, EEE-555, FFF-666";
    // As a plain text, secundarios is ignored, whereas placa_secundaria may be a text or a list.
    QTest::newRow("secundarios of texts, placa_secundaria text")
        << placas << R"({"vehiculo":{"secundarios":"XYZ999","placa_secundaria":"hhh888"}})" << "HHH-888";
    QTest::newRow("no plate") << placas << R"({"vehiculo":"ABC123"})" << "—";

    const Lector conductores = [](const QJsonObject &r) { return guiaEmitidaConductores(r); };
    // "Juan" and "Pérez" are joined before comparing, so the object with the full name is a
    // repeat. The empty entry is dropped.
    QTest::newRow("same name once")
        << conductores << R"({"conductor":{"nombres":"Juan","apellidos":"Pérez"},"conductores":[{"nombre":"Juan Pérez"},"Ana Ruiz",""]})"
        << "Juan Pérez, Ana Ruiz";
    QTest::newRow("joined text wins") << conductores << R"({"conductores_nombre":"X","conductor":"Y"})" << "X";
    // Blank surnames leave no trailing space behind.
    QTest::newRow("nombres alone") << conductores << R"({"conductor":{"nombres":"Luis","apellidos":" "}})" << "Luis";
    // conductores must be a list; a bare text there is not taken as a name.
    QTest::newRow("none") << conductores << R"({"conductores":"Pedro"})" << "—";

    const Lector modalidad = [](const QJsonObject &r) { return guiaEmitidaModalidadLabel(r); };
    QTest::newRow("mod 1") << modalidad << R"({"mod_traslado":"1"})" << "Público";
    QTest::newRow("mod absent") << modalidad << R"({})" << "Privado";
    // Codes are padded to two digits before the lookup, so "1" is found as 01 and an unknown 3 is
    // shown as "03".
    QTest::newRow("mod 3") << modalidad << R"({"mod_traslado":3})" << "03";

    const Lector motivo = [](const QJsonObject &r) { return guiaEmitidaMotivoTrasladoLabel(r); };
    QTest::newRow("motive code") << motivo << R"({"cod_traslado":"1"})" << "Venta";
    QTest::newRow("motive of envio") << motivo << R"({"envio":{"cod_traslado":"04"}})"
                                     << "Traslado entre establecimientos de la misma empresa";
    QTest::newRow("motive name only") << motivo << R"({"motivo_traslado":"Venta"})" << "Venta";
    QTest::newRow("motive unknown name") << motivo << R"({"motivo_traslado_nombre":"Flete especial"})"
                                         << "Flete especial";
    // A code that the catalogue lacks is shown itself, so the user still sees something.
    QTest::newRow("motive code off catalogue") << motivo << R"({"cod_traslado":"99"})" << "99";
    QTest::newRow("no motive") << motivo << R"({"cod_traslado":"  "})" << "—";

    const Lector peso = [](const QJsonObject &r) { return guiaEmitidaPesoTexto(r); };
    QTest::newRow("12") << peso << R"({"peso_total":12})" << "12 KGM";
    QTest::newRow("12.5 TNE") << peso << R"({"peso_total":12.5,"und_peso_total":"TNE"})" << "12.5 TNE";
    // Weights are rounded to three decimals and lose trailing zeros: 1.2346 gives 1.235, 30.10
    // gives 30.1 and 0.0004 gives 0.
    QTest::newRow("four decimals rounded") << peso << R"({"peso_total":1.2346})" << "1.235 KGM";
    QTest::newRow("numeric text") << peso << R"({"peso_total":" 30.10 "})" << "30.1 KGM";
    QTest::newRow("not a number") << peso << R"({"peso_total":"pesado"})" << "—";
    QTest::newRow("below half a thousandth") << peso << R"({"peso_total":0.0004})" << "0 KGM";
    QTest::newRow("absent") << peso << R"({"peso_total":null})" << "—";
    // A blank unit is treated like a missing one and becomes KGM.
    QTest::newRow("blank unit") << peso << R"({"peso_total":2,"und_peso_total":" "})" << "2 KGM";

    const Lector codigo = [](const QJsonObject &r) { return opcional(guiaSunatCodigo(r)); };
    QTest::newRow("code 0") << codigo << R"({"sunat_code":0})" << "<none>";
    // The outer "0" means no code, yet it still ends the search, so the nested "99" is not used.
    QTest::newRow("code \"0\"") << codigo << R"({"sunat_code":"0","sunat":{"codigo":"99"}})" << "<none>";
    QTest::newRow("code of sunat") << codigo << R"({"sunat":{"codigo":" 3620 "}})" << "3620";
    QTest::newRow("sunat not an object") << codigo << R"({"sunat":"3620"})" << "<none>";

    const Lector descripcion = [](const QJsonObject &r) { return opcional(guiaSunatDescripcion(r)); };
    // The first key present wins even when blank. Its blank text then counts as no description,
    // and neither "B" nor "C" is tried.
    QTest::newRow("blank description does not fall through")
        << descripcion << R"({"sunat_description":" ","sunat_descripcion":"B","sunat":{"descripcion":"C"}})" << "<none>";
    QTest::newRow("description of sunat") << descripcion << R"({"sunat":{"descripcion":" C "}})" << "C";

    // Three things must hold together: the guide is a GRT, its state is rejected in any letter
    // case, and either the code is 3620 or the description says the guide was not needed. The rows
    // break one condition at a time.
    const Lector noNecesaria = [](const QJsonObject &r) { return booleano(guiaSunatRechazoGrtNoNecesaria(r)); };
    QTest::newRow("3620 on a GRT") << noNecesaria << R"({"tipo":"31","estado_sunat":"RECHAZADO","sunat_code":"3620"})"
                                   << "true";
    QTest::newRow("3620 on a GRR") << noNecesaria << R"({"tipo":"09","estado_sunat":"rechazado","sunat_code":3620})"
                                   << "false";
    // Here the type comes from the V series and the state from sunat_status, with no code at all,
    // so the text alone decides.
    QTest::newRow("text on a GRT")
        << noNecesaria
        << R"({"serie":"V001","sunat_status":"rechazado","sunat_description":"No es necesario emitir la GRE-Transportista"})"
        << "true";
    QTest::newRow("3620 not rejected") << noNecesaria << R"({"tipo":"31","estado_sunat":"aceptado","sunat_code":"3620"})"
                                       << "false";

    const Lector detalle = [](const QJsonObject &r) { return opcional(guiaSunatDetalleRechazo(r)); };
    QTest::newRow("rejected with text") << detalle << R"({"estado_sunat":"rechazado","sunat_description":"Error 2335"})"
                                        << "Error 2335";
    // SUNAT text on an accepted guide is not a rejection detail, so it is withheld.
    QTest::newRow("accepted with text") << detalle << R"({"estado_sunat":"aceptado","sunat_description":"OK"})"
                                        << "<none>";
    QTest::newRow("rejected without text") << detalle << R"({"sunat":{"estado":"rechazado"}})" << "<none>";

    // Sent, in process and stateless guides may be edited; accepted and observed ones may not.
    const Lector editar = [](const QJsonObject &r) { return booleano(guiaEmitidaPuedeEditar(r)); };
    QTest::newRow("enviado") << editar << R"({"estado_sunat":"enviado"})" << "true";
    QTest::newRow("en proceso") << editar << R"({"estado_sunat":"en_proceso"})" << "true";
    QTest::newRow("no state") << editar << R"({})" << "true";
    QTest::newRow("observado") << editar << R"({"estado_sunat":"observado"})" << "false";
    QTest::newRow("aceptado") << editar << R"({"sunat_status":"ACEPTADO"})" << "false";

    // Asks for both files in one result, written as pdf/xml. The upper-case "PDF" shows that the
    // kind is matched without regard to case.
    const Lector archivos = [](const QJsonObject &r) {
        return booleano(guiaEmitidaTieneArchivo(r, QStringLiteral("PDF"))) + QLatin1Char('/')
               + booleano(guiaEmitidaTieneArchivo(r, QStringLiteral("xml")));
    };
    // The flag must be a real boolean: the text "true" does not count.
    QTest::newRow("flags") << archivos << R"({"tiene_pdf":true,"tiene_xml":"true"})" << "true/false";
    // A blank path is no file, so " " gives false for the PDF.
    QTest::newRow("archivos") << archivos << R"({"archivos":{"pdf":" ","xml":"a.xml"}})" << "false/true";
    QTest::newRow("paths") << archivos << R"({"pdf_path":"p","xml_path":""})" << "true/false";

    const Lector pagador = [](const QJsonObject &r) { return guiaEmitidaPagadorFleteResumen(r); };
    // The payer may arrive as an object or as JSON text holding one. A known kind gets its label,
    // as with "Tercero", while an unknown one such as "otro" below is shown as written.
    QTest::newRow("payer as JSON text")
        << pagador << R"({"datos_pagador_flete":"{\"tipo\":\"tercero\",\"razon_social\":\"Acme\",\"num_doc\":\"20123\"}"})"
        << "Tercero · Acme (20123)";
    QTest::newRow("payer broken JSON") << pagador << R"({"datos_pagador_flete":"{tipo:"})" << "—";
    // An empty object still means a payer, with Remitente as the default kind, while unreadable
    // text gives the dash.
    QTest::newRow("payer kind only") << pagador << R"({"datos_pagador_flete":{}})" << "Remitente";
    QTest::newRow("payer document only") << pagador << R"({"datos_pagador_flete":{"tipo":"otro","ruc":"1"}})"
                                         << "otro · 1";

    const Lector docRel = [](const QJsonObject &r) { return guiaEmitidaDocRelacionado(r); };
    QTest::newRow("related object") << docRel << R"({"tipo":"31","doc_relacionado":{"tipo_descripcion":"Factura","numero":"F001-1"}})"
                                    << "Factura F001-1";
    // Entries are joined by " · ". One without a number is dropped even if it has a description,
    // and a plain text counts as a number once trimmed.
    QTest::newRow("related list")
        << docRel << R"({"tipo":"31","doc_relacionado":[{"numero_documento":"EG07-1"},{"descripcion":"sin número"}," T1 "]})"
        << "EG07-1 · T1";
    // Related documents are shown for type 31 alone, so the filled text is ignored on a 09.
    QTest::newRow("related on a GRR") << docRel << R"({"tipo":"09","doc_relacionado_texto":"X"})" << "—";

    const Lector transportista = [](const QJsonObject &r) { return guiaEmitidaTransportista(r); };
    QTest::newRow("carrier name") << transportista << R"({"transportista_razon_social":"Trans SAC"})" << "Trans SAC";
    QTest::newRow("carrier party as text")
        << transportista << R"({"transportista":"{\"nombre\":\"T\",\"ruc\":\"20\"}"})" << "T (20)";
    QTest::newRow("GRT: the shipper") << transportista << R"({"tipo":"31","remitente":{"num_doc":"2055"}})" << "2055";
    // With no type and no mode the row reads as a private 09, so the issuer is taken as the
    // carrier. Public mode in the next row turns that fallback off.
    QTest::newRow("GRR private: issuer") << transportista << R"({"emisor_nombre":"Yo","emisor_ruc":"206"})"
                                         << "Yo (206)";
    QTest::newRow("GRR public: none") << transportista << R"({"mod_traslado":"01","emisor_nombre":"Yo"})" << "—";

    const Lector emisor = [](const QJsonObject &r) { return guiaEmitidaEmisorGrtLabel(r); };
    QTest::newRow("issuer on a GRT") << emisor << R"({"tipo":"31","emisor":{"razonSocial":"E"}})" << "E";
    QTest::newRow("issuer on a GRR") << emisor << R"({"tipo":"09","emisor":{"razonSocial":"E"}})" << "—";

    // Joins five readers with "|", so one fixture checks them together and a failure shows which
    // position differs.
    const Lector partes = [](const QJsonObject &r) {
        return QStringList{guiaEmitidaRemitenteLabel(r), guiaEmitidaRemitenteDoc(r), guiaEmitidaDestinatarioDoc(r),
                           guiaEmitidaSubcontratadorLabel(r), booleano(guiaEmitidaTieneSubcontratacion(r))}
            .join(QLatin1Char('|'));
    };
    QTest::newRow("parties")
        << partes
        << R"({"remitente":"{\"nombre\":\"R\",\"nro_doc\":\"10\"}","destinatario_detalle":{"numero_documento":"44"},
              "datos_subcontratador":{"razon_social":"S","num_doc":"2077"}})"
        << "R|10|44|S (2077)|true";
    // Text that is not JSON gives no shipper. Subcontracting is still true because the indicator
    // list names it, even with no subcontractor data.
    QTest::newRow("parties absent") << partes << R"({"remitente":"no json","indicadores":["SUNAT_Envio_IndicadorTrasladoTotal","Subcontratado"]})"
                                    << "—|—|—|—|true";

    const Lector indicadores = [](const QJsonObject &r) { return guiaEmitidaIndicadoresResumen(r); };
    QTest::newRow("indicators") << indicadores << R"({"indicadores":["RetornoVehiculoVacio","TransbordoProgramado"]})"
                                << "RetornoVehiculoVacio, TransbordoProgramado";
    QTest::newRow("no indicators") << indicadores << R"({"indicadores":[]})" << "—";

    const Lector fecha = [](const QJsonObject &r) { return opcional(guiaEmitidaFechaTrasladoRaw(r)); };
    // Unlike the SUNAT description, a blank date does fall through to the next key. The date comes
    // back as written, with no formatting.
    QTest::newRow("camel date") << fecha << R"({"fecha_traslado":" ","fechaTraslado":"2024-03-05"})" << "2024-03-05";
}

void TstGuiaEmitidaLectura::readers()
{
    QFETCH(Lector, lector);
    QFETCH(QString, fila);
    QFETCH(QString, esperado);
    const QJsonObject row = obj(fila.toUtf8().constData());
    // A fixture that fails to parse gives an empty row, which could pass as a case of missing
    // data. Only the literal "{}" may be empty.
    QVERIFY2(!row.isEmpty() || fila == QLatin1String("{}"), "fixture is not valid JSON");
    QCOMPARE(lector(row), esperado);
}

void TstGuiaEmitidaLectura::rowUntouchedAndBadInput()
{
    // Wrong types everywhere: every reader answers, none throws or changes the row.
    const QJsonObject row = obj(R"({"id":[1],"tipo":{"a":1},"serie":5,"sunat":[],"placa":{"x":1},"vehiculo":[],
        "conductor":7,"conductores":{"a":"b"},"mod_traslado":true,"envio":"x","peso_total":{},"remitente":"[1,2]",
        "datos_pagador_flete":5,"indicadores":"Subcontratado","doc_relacionado":42,"archivos":"pdf","items":["a"]})");
    // QJsonObject shares its data until one side is written to, so this copy keeps the original
    // content for the comparison at the end.
    const QJsonObject copia = row;
    QCOMPARE(guiaEmitidaId(row), std::nullopt);
    QCOMPARE(guiaEmitidaTipoCodigo(row), QStringLiteral("09"));
    // A scalar conductor is turned into text, so 7 is shown rather than dropped.
    QCOMPARE(guiaEmitidaConductores(row), QStringLiteral("7"));
    QCOMPARE(guiaEmitidaModalidadLabel(row), QStringLiteral("true"));
    QCOMPARE(guiaEmitidaPesoTexto(row), QStringLiteral("—"));
    // "[1,2]" is valid JSON but not an object, so it holds no party to name.
    QCOMPARE(guiaEmitidaRemitenteLabel(row), QStringLiteral("—"));
    QCOMPARE(guiaEmitidaPagadorFleteResumen(row), QStringLiteral("—"));
    // The right word is there, but as a bare text instead of a list, so it is not read as an
    // indicator.
    QCOMPARE(guiaEmitidaTieneSubcontratacion(row), false);
    QCOMPARE(guiaEmitidaTieneArchivo(row, QStringLiteral("pdf")), false);
    QCOMPARE(guiaEmitidaDocRelacionado(row), QStringLiteral("—"));
    QCOMPARE(row, copia);
}

KORVAN_TEST_MAIN(TstGuiaEmitidaLectura)

} // namespace tst_guia_emitida_lectura

#include "tst_guia_emitida_lectura.moc"
