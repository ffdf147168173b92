/*
 * Checks normalizeGuiaListRow, which turns a raw JSON row into one with known display keys, and
 * estadoSunatRegistroEfectivo, which picks one state among the places where a row may hold it.
 * Inputs and expectations are both single-quoted JSON that filaDe parses inside the test slots. An
 * expectation is a subset: the keys it lists must match exactly, those in ausentes must be
 * missing, and the rest go unchecked. conservaLasClavesYSobrescribe fills that gap by counting the
 * keys of a whole row.
 */
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_facturacion_filas {

namespace {

// JSON written with single quotes, to keep the tables readable.
QJsonObject filaDe(const char *json)
{
    // A bad fixture has to stop the program. It would otherwise parse to an empty object, and an
    // empty expectation makes the loop in normaliza pass without checking anything.
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'), &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    return o;
}

} // namespace

class TstFacturacionFilas : public QObject
{
    Q_OBJECT
private slots:
    void normaliza_data();
    void normaliza();
    void conservaLasClavesYSobrescribe();
    void estadoEfectivo_data();
    void estadoEfectivo();
};

// Null and absent are different results here. A null in esperado asks for a key that is present
// with the value null; ausentes asks that the key does not exist at all.
void TstFacturacionFilas::normaliza_data()
{
    QTest::addColumn<QByteArray>("fila");
    // Keys checked in the result; a key listed in `ausentes` must not be there.
    QTest::addColumn<QByteArray>("esperado");
    QTest::addColumn<QStringList>("ausentes");

    // Thirteen keys are written even for an empty row, some as null and some with a default such
    // as KGM. The keys in the last column appear only when there is something to put in them.
    QTest::newRow("bare row: defaults")
        << QByteArray("{}")
        << QByteArray("{'tipo': '09', 'sunat_description': null, 'destinatario': '—', 'destinatario_doc': null,"
                      " 'punto_partida': null, 'punto_llegada': null, 'fecha_traslado': null, 'mod_traslado': null,"
                      " 'cod_traslado': null, 'und_peso_total': 'KGM', 'tiene_pdf': false, 'tiene_xml': false,"
                      " 'sunat_status': 'no_enviado'}")
        << QStringList{"fecha_entrega_bienes", "peso_total", "placa", "placas_texto", "conductor_nombre",
                       "transportista_nombre", "transportista", "emisor", "emisor_razon_social", "emisor_ruc",
                       "doc_relacionado_texto"};
    // A null tipo counts as missing, so tipo_documento is tried before the default '09'.
    QTest::newRow("type from tipo_documento")
        << QByteArray("{'tipo_documento': '31', 'tipo': null}") << QByteArray("{'tipo': '31'}") << QStringList();
    // The number is turned into text as it is: 9 becomes '9', not '09'.
    QTest::newRow("numeric type as text") << QByteArray("{'tipo': 9}") << QByteArray("{'tipo': '9'}") << QStringList();
    QTest::newRow("description from the sunat object")
        << QByteArray("{'sunat_description': null, 'sunat': {'descripcion': 'Aceptada', 'estado': 'ACEPTADO'}}")
        << QByteArray("{'sunat_description': 'Aceptada', 'sunat_status': 'ACEPTADO'}") << QStringList();
    QTest::newRow("recipient text trimmed")
        << QByteArray("{'destinatario': '  ACME SAC ', 'destinatario_detalle': {'num_doc': ' 20100 '}}")
        << QByteArray("{'destinatario': 'ACME SAC', 'destinatario_doc': '20100'}") << QStringList();
    // With no name in the object its number stands in for it. That copy keeps its blanks, while
    // destinatario_doc is trimmed.
    QTest::newRow("recipient object with only its number")
        << QByteArray("{'destinatario': {'num_doc': ' 20601 '}}")
        << QByteArray("{'destinatario': ' 20601 ', 'destinatario_doc': '20601'}") << QStringList();
    QTest::newRow("blank recipient text falls to the detail")
        << QByteArray("{'destinatario': '  ', 'destinatario_detalle': {'razon_social': 'Beta SRL'}}")
        << QByteArray("{'destinatario': 'Beta SRL', 'destinatario_doc': null}") << QStringList();
    // An empty string in punto_partida is an answer and ends the search; only null or a missing
    // key moves on. The arrival has no such key, so the nested ' Jr. C ' is taken and trimmed,
    // ahead of the flat 'Jr. D'.
    QTest::newRow("empty departure stays, others not consulted")
        << QByteArray("{'punto_partida': '', 'partida_direccion': 'Av. B', 'direcciones': {'partida': {'direccion': 'Av. A'},"
                      " 'llegada': {'direccion': ' Jr. C '}}, 'llegada_direccion': 'Jr. D'}")
        << QByteArray("{'punto_partida': '', 'punto_llegada': 'Jr. C'}") << QStringList();
    // Null moves the search on, the nested 'x' is skipped because it is no object, and the flat
    // key is reached last.
    QTest::newRow("departure from the flat key")
        << QByteArray("{'punto_partida': null, 'direcciones': {'partida': 'x'}, 'partida_direccion': ' Av. B '}")
        << QByteArray("{'punto_partida': 'Av. B'}") << QStringList();
    // Each field is looked up by itself, first in envio and then in the row, so a single result
    // can mix both sources.
    QTest::newRow("transfer from envio, rest from the row")
        << QByteArray("{'envio': {'fecha_traslado': '2024-05-06', 'peso_total': 12.5, 'mod_traslado': '01'},"
                      " 'cod_traslado': '01', 'fecha_entrega_bienes': '2024-05-07', 'und_peso_total': 'TNE'}")
        << QByteArray("{'fecha_traslado': '2024-05-06', 'peso_total': 12.5, 'mod_traslado': '01', 'cod_traslado': '01',"
                      " 'fecha_entrega_bienes': '2024-05-07', 'und_peso_total': 'TNE'}")
        << QStringList();
    QTest::newRow("weight as text becomes a number")
        << QByteArray("{'peso_total': ' 12.5 '}") << QByteArray("{'peso_total': 12.5}") << QStringList();
    // Neither candidate parses as a number, so nothing is written and the raw text survives
    // instead of being replaced by null or 0.
    QTest::newRow("unparsable weight left untouched")
        << QByteArray("{'peso_total': 'doce', 'envio': {'peso_total': 'x'}}") << QByteArray("{'peso_total': 'doce'}")
        << QStringList();
    QTest::newRow("empty delivery date not written")
        << QByteArray("{'envio': {'fecha_entrega_bienes': ''}}") << QByteArray("{}") << QStringList{"fecha_entrega_bienes"};
    // Order of collection: ABC123 from the vehicle, its repeat dropped, D4E567 trimmed, 'x'
    // skipped as no object, F1 taken, the blank skipped, then XYZ987 from the row. The row's own
    // ABC123 is a repeat again.
    QTest::newRow("plates from the vehicle, distinct, then the row")
        << QByteArray("{'vehiculo': {'placa': 'ABC123', 'secundarios': [{'placa': 'ABC123'}, {'placa': ' D4E567 '}, 'x'],"
                      " 'placa_secundaria': ['F1', ' ']}, 'vehiculo_placa': 'XYZ987', 'placa': 'ABC123'}")
        << QByteArray("{'placa': 'ABC123', 'placas_texto': 'ABC123, D4E567, F1, XYZ987'}") << QStringList();
    // A vehicle sent as text is ignored, so no placa is derived, but the row's vehiculo_placa
    // still feeds the list.
    QTest::newRow("no vehicle object: plate list only")
        << QByteArray("{'vehiculo_placa': 'XYZ987', 'vehiculo': 'XYZ987'}")
        << QByteArray("{'placas_texto': 'XYZ987'}") << QStringList{"placa"};
    // placa_secundaria may be plain text as well as the array used above.
    QTest::newRow("main plate from num_placa, single secondary")
        << QByteArray("{'vehiculo': {'placa': null, 'num_placa': 'N1', 'placa_secundaria': 'S2'}}")
        << QByteArray("{'placa': 'N1', 'placas_texto': 'N1, S2'}") << QStringList();
    // The single conductor comes first and its repeat in the list is dropped. Luis has no surname,
    // so nombre_completo is used; Eva has neither and keeps her first name. The bare text 'Pedro'
    // and the empty object give no name.
    QTest::newRow("drivers: full names, fallbacks, listed once")
        << QByteArray("{'conductor': {'nombres': ' Ana ', 'apellidos': ' Rojas '},"
                      " 'conductores': [{'nombres': 'Ana', 'apellidos': 'Rojas'}, {'nombres': 'Luis', 'apellidos': '',"
                      " 'nombre_completo': 'Luis Paz'}, {'nombres': 'Eva', 'apellidos': ' '}, 'Pedro', {}]}")
        << QByteArray("{'conductor_nombre': 'Ana Rojas, Luis Paz, Eva'}") << QStringList();
    // The doubled backslashes reach filaDe as \' and become \", so the value is a string that
    // itself holds JSON. The parsed object replaces that string with its inner blanks intact; only
    // the derived name is trimmed.
    QTest::newRow("carrier sent as JSON text")
        << QByteArray("{'transportista': '{\\'razon_social\\': \\' Trans SAC \\', \\'ruc\\': \\'20111\\'}'}")
        << QByteArray("{'transportista': {'razon_social': ' Trans SAC ', 'ruc': '20111'}, 'transportista_nombre': 'Trans SAC'}")
        << QStringList();
    QTest::newRow("carrier text that is no object left as sent")
        << QByteArray("{'transportista': 'Trans SAC'}") << QByteArray("{'transportista': 'Trans SAC'}")
        << QStringList{"transportista_nombre"};
    QTest::newRow("carrier name from nombre")
        << QByteArray("{'transportista': {'razon_social': '', 'nombre': 'Rápido'}}")
        << QByteArray("{'transportista_nombre': 'Rápido'}") << QStringList();
    // The emisor object stays as sent. Its empty ruc produces no emisor_ruc, rather than an empty
    // one.
    QTest::newRow("issuer")
        << QByteArray("{'emisor': {'razon_social': ' Korvan SAC ', 'ruc': ''}}")
        << QByteArray("{'emisor': {'razon_social': ' Korvan SAC ', 'ruc': ''}, 'emisor_razon_social': 'Korvan SAC'}")
        << QStringList{"emisor_ruc"};
    // An entry needs a number: the empty one and the bare 3 are skipped. T001-9 has no type and is
    // shown alone, and the repeated invoice is listed once.
    QTest::newRow("related documents")
        << QByteArray("{'doc_relacionado': [{'tipo_descripcion': 'Factura', 'numero': 'F001-1'}, {'numero': ''},"
                      " {'numero': ' T001-9 '}, {'tipo_descripcion': 'Factura', 'numero': 'F001-1'}, 3]}")
        << QByteArray("{'doc_relacionado_texto': 'Factura F001-1 · T001-9'}") << QStringList();
    QTest::newRow("one related document as an object")
        << QByteArray("{'doc_relacionado': {'tipo_descripcion': ' ', 'numero': 'F001-2'}}")
        << QByteArray("{'doc_relacionado_texto': 'F001-2'}") << QStringList();
    // A path of blanks inside archivos is no file, and neither is null. At the top level a value
    // other than null is enough, even 0; the next row shows that a null pdf_path is not.
    QTest::newRow("files: blank pdf, xml path of any value")
        << QByteArray("{'archivos': {'pdf': '   ', 'xml': null}, 'xml_path': 0}")
        << QByteArray("{'tiene_pdf': false, 'tiene_xml': true}") << QStringList();
    QTest::newRow("files: pdf path present but null")
        << QByteArray("{'archivos': {'xml': 'a.xml'}, 'pdf_path': null}")
        << QByteArray("{'tiene_pdf': false, 'tiene_xml': true}") << QStringList();
    // A value of the wrong JSON type is treated like a missing one: the defaults apply and no
    // derived text is written.
    QTest::newRow("misshaped values are skipped")
        << QByteArray("{'destinatario': 5, 'vehiculo': [], 'conductores': {'nombre': 'x'}, 'doc_relacionado': 'F1',"
                      " 'archivos': 'pdf', 'envio': 'x', 'emisor': 7}")
        << QByteArray("{'destinatario': '—', 'tiene_pdf': false, 'und_peso_total': 'KGM'}")
        << QStringList{"placas_texto", "conductor_nombre", "doc_relacionado_texto", "emisor_razon_social"};
}

void TstFacturacionFilas::normaliza()
{
    QFETCH(QByteArray, fila);
    QFETCH(QByteArray, esperado);
    QFETCH(QStringList, ausentes);
    const QJsonObject out = normalizeGuiaListRow(filaDe(fila.constData()));
    const QJsonObject esperados = filaDe(esperado.constData());
    // The key is looked for first because value() on a missing key returns an undefined value, and
    // the message then names the key that is missing.
    for (auto it = esperados.begin(); it != esperados.end(); ++it) {
        QVERIFY2(out.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(out.value(it.key()), it.value());
    }
    for (const QString &k : ausentes)
        QVERIFY2(!out.contains(k), qPrintable(k));
}

// Every raw key survives; the normalised keys overwrite theirs. (A QJsonObject
// keeps no insertion order: the rows' readers look keys up by name.)
void TstFacturacionFilas::conservaLasClavesYSobrescribe()
{
    // A row with raw keys of three sorts: some nobody normalises (id, extra), some that are
    // overwritten (destinatario, sunat_status) and a plate that no vehicle object replaces.
    const QJsonObject raw = filaDe("{'id': 7, 'tipo': '31', 'destinatario': {'razon_social': 'ACME'}, 'placa': 'P1',"
                                   " 'sunat_status': 'PENDIENTE', 'estado_sunat': 'aceptado', 'extra': [1, 2]}");
    const QJsonObject out = normalizeGuiaListRow(raw);
    for (const QString &k : raw.keys())
        QVERIFY2(out.contains(k), qPrintable(k));
    QCOMPARE(out.value("id"), QJsonValue(7));
    QCOMPARE(out.value("extra"), raw.value("extra"));
    QCOMPARE(out.value("destinatario"), QJsonValue("ACME"));
    QCOMPARE(out.value("placa"), QJsonValue("P1")); // no vehicle object: the raw plate stays
    // estado_sunat is final and beats the pending sunat_status, so the winner is written over the
    // latter.
    QCOMPARE(out.value("sunat_status"), QJsonValue("aceptado"));
    // Of the thirteen keys a bare row gets, tipo, destinatario and sunat_status are already among
    // the raw seven, which leaves ten; placas_texto, built from the raw plate, is the eleventh.
    QCOMPARE(out.size(), 18); // 7 raw keys + 11 always written here
    // Normalising twice changes nothing more.
    QCOMPARE(normalizeGuiaListRow(out), out);
}

// The candidates are estado_sunat, sunat_status and the estado inside sunat. The one furthest
// along wins, from draft through in process to final, and on a tie the earlier candidate stays.
// The winner comes back trimmed but in its own spelling.
void TstFacturacionFilas::estadoEfectivo_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("estado");
    QTest::newRow("final wins over in transit")
        << QByteArray("{'estado_sunat': 'PENDIENTE', 'sunat_status': 'aceptado'}") << "aceptado";
    // Blank candidates do not count; with none left the answer is no_enviado.
    QTest::newRow("both blank") << QByteArray("{'estado_sunat': ' ', 'sunat_status': ''}") << "no_enviado";
    // sunat must be an object: a state written directly as its text is not read.
    QTest::newRow("nothing") << QByteArray("{'sunat': 'ACEPTADO'}") << "no_enviado";
    QTest::newRow("only the sunat object, as written") << QByteArray("{'sunat': {'estado': ' Rechazado '}}") << "Rechazado";
    // Both are in process, so neither is further along and estado_sunat is kept.
    QTest::newRow("equal phases: the first") << QByteArray("{'estado_sunat': 'Enviado', 'sunat_status': 'pendiente'}")
                                             << "Enviado";
    // An unknown text counts as in process, above a draft.
    QTest::newRow("unknown above draft") << QByteArray("{'estado_sunat': 'borrador', 'sunat_status': 'raro'}") << "raro";
    // Empty candidates have to be dropped before phases are compared. faseProcesoSunat gives empty
    // text 1 and a draft 0, so the null estado would otherwise beat "Borrador".
    QTest::newRow("draft and empty") << QByteArray("{'estado_sunat': 'Borrador', 'sunat': {'estado': null}}") << "Borrador";
    // Zero is a value, not a missing one, and is returned as the text "0".
    QTest::newRow("a number as text") << QByteArray("{'estado_sunat': 0}") << "0";
}

void TstFacturacionFilas::estadoEfectivo()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, estado);
    QCOMPARE(estadoSunatRegistroEfectivo(filaDe(fila.constData())), estado);
}

KORVAN_TEST_MAIN(TstFacturacionFilas)

} // namespace tst_facturacion_filas

#include "tst_facturacion_filas.moc"
