/*
 * Checks functions that turn loosely shaped JSON maps into month and voucher labels, amounts,
 * duplicate keys, expense groups and tile data. Most tests are table driven: a data slot lists
 * JSON text beside the expected result, and the slot it belongs to parses the text, calls the
 * function and compares. The small helpers at the top do the parsing and reduce a group to one
 * comparable string. The tests share no state, so their order does not matter. Grouping and box
 * checks also read amounts through montoItemGasto, so a change in how it picks an amount shows up
 * in several tests.
 */
#include "features/modules/contabilidad/domain/renta_lectores.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_renta_lectores {

using namespace renta;

namespace {

// Malformed text gives a null document and so an empty map, not an error. A typo in a row's JSON
// therefore looks like a row whose fields are absent.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The text is wrapped in brackets because a JSON document has to be a list or a map at the top,
// while the rows also need bare values such as null, true or 7. The wanted value is then element 0
// of that list.
QJsonValue val(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// Joins the item amounts in their stored order, so one string comparison shows which items
// survived, in what order and with what amount.
QString montos(const GrupoGenericaGasto &g)
{
    QStringList out;
    for (const QJsonObject &i : g.items)
        out.append(montoItemGasto(i).toString());
    return out.join(QLatin1Char(','));
}

} // namespace

// QTest runs each private slot as a test, and a slot named like another plus _data fills the table
// for it. Renaming one of a pair without the other breaks the link, and QFETCH then finds no
// column. Because Q_OBJECT stands in a .cpp, the generated .moc has to be included at the end.
class TstRentaLectores : public QObject
{
    Q_OBJECT
private slots:
    // Amounts are compared as printed text with two decimals, so a value such as 0.1 is checked
    // without any floating-point comparison.
    void numDinamico_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("valor");
        QTest::newRow("null") << "null" << "0.00";
        QTest::newRow("true") << "true" << "0.00";
        // Text has to read as a number from end to end: the leading 12 is not salvaged, and the
        // whole value counts 0.
        QTest::newRow("text that is no number") << "\"12 soles\"" << "0.00";
        QTest::newRow("numeric text with blanks") << "\"  1250.75 \"" << "1250.75";
        QTest::newRow("negative text") << "\"-0.5\"" << "-0.50";
        QTest::newRow("exponent text") << "\"1e3\"" << "1000.00";
        QTest::newRow("integer") << "7" << "7.00";
        QTest::newRow("real") << "0.1" << "0.10";
        QTest::newRow("list") << "[1]" << "0.00";
        QTest::newRow("map") << "{\"a\":1}" << "0.00";
    }
    void numDinamico()
    {
        QFETCH(QString, json);
        QFETCH(QString, valor);
        QCOMPARE(renta::numDinamico(val(json.toUtf8().constData())).toString(), valor);
    }

    // The periodo column picks the function: false sends the text to formatMonthLabel, which
    // expects a dash as in 2025-03, and true sends it to labelMesDesdePeriodo, which expects six
    // digits as in 202512. Text that yields no month from 1 to 12 comes back unchanged from both.
    void etiquetasMes_data()
    {
        QTest::addColumn<bool>("periodo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("month label") << false << "2025-03" << "Marzo 2025";
        QTest::newRow("month 13 unchanged") << false << "2025-13" << "2025-13";
        QTest::newRow("no dash unchanged") << false << "202503" << "202503";
        // Only the month decides whether a label is made. With month 07 readable, the year that
        // does not read is printed as 0 instead of returning the text untouched.
        QTest::newRow("year unreadable is 0") << false << "abcd-07" << "Julio 0";
        QTest::newRow("period december") << true << "202512" << "Diciembre";
        QTest::newRow("period five characters unchanged") << true << "20251" << "20251";
        QTest::newRow("period month 00 unchanged") << true << "202500" << "202500";
        QTest::newRow("period letters unchanged") << true << "2025ab" << "2025ab";
    }
    void etiquetasMes()
    {
        QFETCH(bool, periodo);
        QFETCH(QString, texto);
        QFETCH(QString, etiqueta);
        QCOMPARE(periodo ? labelMesDesdePeriodo(texto) : formatMonthLabel(texto), etiqueta);
    }

    // The type code is brought to two digits first, so the number 1 becomes 01 and reads Factura,
    // and an absent type becomes 00. The label joins serie and number with a dash, uses whichever
    // one is present, and falls back to the code when both are missing.
    void comprobantes_data()
    {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("label");
        QTest::newRow("type 1 as a number") << R"({"tipo_comprobante":1,"serie":"F001","numero":"45"})" << "Factura" << "F001-45";
        QTest::newRow("absent type") << R"({})" << "Tipo 00" << "Comprobante 00";
        QTest::newRow("only a number") << R"({"tipo_comprobante":"07","numero":" 88 "})" << "N. crédito" << "88";
        QTest::newRow("only a serie") << R"({"tipo_comprobante":"08","serie":"FD01"})" << "N. débito" << "FD01";
        QTest::newRow("receipt without number") << R"({"tipo_comprobante":"03"})" << "Boleta" << "Comprobante 03";
        QTest::newRow("other type") << R"({"tipo_comprobante":"12"})" << "Tipo 12" << "Comprobante 12";
    }
    void comprobantes()
    {
        QFETCH(QString, doc);
        QFETCH(QString, tipo);
        QFETCH(QString, label);
        const QJsonObject d = obj(doc.toUtf8().constData());
        QCOMPARE(tipoComprobanteCorto(d), tipo);
        QCOMPARE(labelComprobanteVenta(d), label);
    }

    void ventasYOrigen()
    {
        QCOMPARE(origenVentasLabel("conciliacion"), QStringLiteral("Origen: conciliación SIRE"));
        QCOMPARE(origenVentasLabel("comprobantes"), QStringLiteral("Origen: comprobantes locales"));
        QCOMPARE(origenVentasLabel("libro_ventas"), QStringLiteral("Origen: libro de ventas SIRE"));
        QCOMPARE(origenVentasLabel("otro"), QStringLiteral("Origen: otro"));
        // Only documents above half a cent count; elements that are no map are skipped.
        const QJsonObject mes = obj(R"({"detalle_ventas":[{"base":0.004,"serie":"A"},7,{"base":"-10","serie":"B"},{"base":0.006,"serie":"C"}]})");
        // The size of the base is what counts, not its sign: -10 stays although it is negative and
        // given as text. 0.004 is below the half cent and 7 is no map, so B and C remain, in their
        // original order.
        const QList<QJsonObject> docs = detalleVentasMes(mes);
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs.at(0).value("serie").toString(), QStringLiteral("B"));
        QCOMPARE(docs.at(1).value("serie").toString(), QStringLiteral("C"));
        // A map where the list should be is not read as a single document; it gives no documents.
        QVERIFY(detalleVentasMes(obj(R"({"detalle_ventas":{"base":5}})")).isEmpty());
        QCOMPARE(fechaComprobanteCorta(obj(R"({"fecha_emision":null})")), QString());
    }

    // Rows follow the order of preference: generic, group, specific, and last a name derived from
    // the origin. A field holding blanks counts as absent, which is how the third row reaches the
    // group.
    void generica_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("nombre");
        // Blanks at the ends go, inner runs shrink to one, and every word gets a capital with the
        // rest in lower case. The group field is present too but loses to the generic.
        QTest::newRow("generic, capitalised") << R"({"economico_generica":"  COMBUSTIBLE  y   lubricantes ","economico_grupo":"x"})" << "Combustible Y Lubricantes";
        QTest::newRow("camel-case twin") << R"({"economicoGenerica":"peajes de ruta"})" << "Peajes De Ruta";
        QTest::newRow("group when no generic") << R"({"economico_generica":" ","economico_grupo":"MANTENIMIENTO"})" << "Mantenimiento";
        QTest::newRow("specific last") << R"({"economicoEspecifica":"llantas"})" << "Llantas";
        QTest::newRow("purchase register credit note") << R"({"origen":"sire_compras","tipo_comprobante":"07"})" << "N. Crédito";
        QTest::newRow("payroll") << R"({"origen":"planilla"})" << "Gastos administrativos";
        QTest::newRow("toll") << R"({"origen":"pago_peaje"})" << "Peajes";
        QTest::newRow("payment") << R"({"origen":"pago"})" << "Pagos operativos";
        QTest::newRow("reconciliation") << R"({"origen":"conciliacion_ok"})" << "Sin rubro";
        // The origin is compared as a whole word here: pago gives "Pagos operativos", but
        // pago_sin_comprobante does not and ends in "Otros". The badge test below expects "Pago"
        // for that same origin.
        QTest::newRow("anything else") << R"({"origen":"pago_sin_comprobante"})" << "Otros";
    }
    void generica()
    {
        QFETCH(QString, item);
        QFETCH(QString, nombre);
        QCOMPARE(displayGenericaGasto(obj(item.toUtf8().constData())), nombre);
    }

    void badgeOrigen_data()
    {
        QTest::addColumn<QString>("origen");
        QTest::addColumn<QString>("badge");
        // The origin carries extra text after conciliacion_ok and is still recognised, so a
        // whole-word comparison would break this row.
        QTest::newRow("ok") << "conciliacion_ok_parcial" << "Conciliado";
        QTest::newRow("local") << "conciliacion_solo_local" << "Solo local";
        QTest::newRow("sunat") << "conciliacion_solo_sunat" << "Solo SIRE";
        QTest::newRow("other reconciliation") << "conciliacion_x" << "Conciliación";
        QTest::newRow("payment") << "pago_sin_comprobante" << "Pago";
        QTest::newRow("else") << "sire_compras" << "Gasto";
    }
    void badgeOrigen()
    {
        QFETCH(QString, origen);
        QFETCH(QString, badge);
        QCOMPARE(badgeOrigenDocumento(origen), badge);
    }

    // Keys are tried in order: voucher, expense id, voucher id. A serie or a number is enough for
    // the voucher form, and missing parts stay as empty fields, so a lone 77 becomes "||77" and
    // wins over id_gasto 5.
    void claveDedupe_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("clave"); // "-" for none
        QTest::newRow("voucher lower-cased") << R"({"tipo_comprobante":" 01 ","serie":"F001","numero":"A9"})" << "01|f001|a9";
        QTest::newRow("only a number") << R"({"numero":"77","id_gasto":5})" << "||77";
        // A serie of blanks does not start a voucher key, so the expense id is used, and it goes
        // ahead of the voucher id 3.
        QTest::newRow("expense id") << R"({"serie":"  ","id_gasto":15,"id_comprobante":3})" << "gasto:15";
        // An id that is empty text counts as missing; otherwise the key would be a bare "gasto:"
        // shared by unrelated items.
        QTest::newRow("voucher id") << R"({"id_gasto":"","id_comprobante":"c-3"})" << "comp:c-3";
        QTest::newRow("nothing") << R"({"descripcion":"peaje"})" << "-";
    }
    void claveDedupe()
    {
        QFETCH(QString, item);
        QFETCH(QString, clave);
        const std::optional<QString> k = claveDedupeItemGasto(obj(item.toUtf8().constData()));
        QCOMPARE(k.value_or(QStringLiteral("-")), clave);
    }

    void casillasDeItems()
    {
        // The box's own list has one item and shuts out the other two lists. Adding them up would
        // give 3 and count the same expenses more than once.
        const QJsonObject conPropio = obj(R"({"detalle_462":[{"base":1}],"detalle_sire_462":[{"base":2}],"detalle_pagos_462":[{"base":3}]})");
        QCOMPARE(itemsRawCasillaMes(conPropio, CasillaGastoRenta::costoVentas).size(), 1);
        // An empty own list counts as no list, so the register and payment lists are joined in
        // that order. The element "x" is no map and is skipped, leaving two items with the payment
        // of 3 last.
        const QJsonObject sinPropio = obj(R"({"detalle_462":[],"detalle_sire_462":[{"base":2}],"detalle_pagos_462":[{"base":3},"x"]})");
        const QList<QJsonObject> items = itemsRawCasillaMes(sinPropio, CasillaGastoRenta::costoVentas);
        QCOMPARE(items.size(), 2);
        QCOMPARE(montoItemGasto(items.at(1)).toString(), QStringLiteral("3.00"));
        QVERIFY(itemsRawCasillaMes(sinPropio, CasillaGastoRenta::operativos).isEmpty());
        // The administration box joins payroll and administrative payments. A null base makes the
        // amount come from total, which is why the second item reads 4.00 and not 0.00.
        const QJsonObject admin = obj(R"({"detalle_planilla":[{"total":10}],"detalle_pagos_admin":[{"base":null,"total":4}]})");
        QCOMPARE(itemsRawCasillaMes(admin, CasillaGastoRenta::administracion).size(), 2);
        QCOMPARE(montoItemGasto(itemsRawCasillaMes(admin, CasillaGastoRenta::administracion).at(1)).toString(),
                 QStringLiteral("4.00"));
    }

    // Duplicates are dropped within a group only, tiny amounts and groups
    // that cancel out leave, the first-seen order stays and sums are exact.
    void agrupar()
    {
        // In March the third item repeats the first one's key once the serie is lower-cased, so it
        // goes; the Peajes item has the same key but sits in another group and stays. The two 0.2
        // items have no key and both stay, 0.005 is too small, and Llantas adds up to 50 - 50 = 0.
        // In April the 999 repeats the March voucher and is dropped, since duplicates are tracked
        // across months.
        const QList<QJsonObject> detalles{
            obj(R"({"periodo":"202503","detalle_462":[
                {"economico_generica":"Combustible","tipo_comprobante":"01","serie":"F001","numero":"9","base":100.1},
                {"economico_generica":"PEAJES","tipo_comprobante":"01","serie":"F001","numero":"9","base":100.1},
                {"economico_generica":"combustible ","tipo_comprobante":"01","serie":"f001","numero":"9","base":100.1},
                {"economico_generica":"Combustible","descripcion":"sin clave","base":0.2},
                {"economico_generica":"Combustible","descripcion":"sin clave","base":0.2},
                {"economico_generica":"Combustible","descripcion":"ínfimo","base":0.005},
                {"economico_generica":"Llantas","serie":"E1","numero":"1","base":50},
                {"economico_generica":"Llantas","serie":"E1","numero":"2","base":-50}]})"),
            obj(R"({"periodo":"202504","detalle_462":[
                {"economico_generica":"Combustible","tipo_comprobante":"01","serie":"F001","numero":"9","base":999},
                {"economico_generica":"Combustible","serie":"F002","numero":"1","base":"0.1"}]})")};
        const QList<GrupoGenericaEntrada> grupos = agruparGastosPorGenerica(detalles, CasillaGastoRenta::costoVentas);
        QCOMPARE(grupos.size(), 2);
        QCOMPARE(grupos.at(0).clave, QStringLiteral("combustible"));
        QCOMPARE(grupos.at(0).grupo.nombre, QStringLiteral("Combustible"));
        // Worked sum: 100.10 + 0.20 + 0.20 + 0.10 = 100.60. The last item comes from April and is
        // given as text.
        QCOMPARE(montos(grupos.at(0).grupo), QStringLiteral("100.10,0.20,0.20,0.10"));
        QCOMPARE(grupos.at(0).grupo.monto().toString(), QStringLiteral("100.60"));
        QCOMPARE(grupos.at(1).clave, QStringLiteral("peajes"));
        QCOMPARE(grupos.at(1).grupo.nombre, QStringLiteral("Peajes"));
        QCOMPARE(montos(grupos.at(1).grupo), QStringLiteral("100.10"));
        QVERIFY(agruparGastosPorGenerica(detalles, CasillaGastoRenta::operativos).isEmpty());
    }

    // Bare literals fit the QString columns because QTest turns them into QString. Other values
    // need exactly the column's type, so the accent constants have to match quint32.
    void tile_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<quint32>("accent");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("subtitulo");
        QTest::addColumn<QString>("meta"); // "-" for none
        QTest::addColumn<QString>("monto");
        QTest::addColumn<bool>("inferido");
        // Payroll tiles carry no meta and ignore origen_rubro: the rubro is marked as inferred
        // here, yet the flag stays false.
        QTest::newRow("payroll") << R"({"origen":"planilla","razon_social":"Ana Ruiz","total":1200,"origen_rubro":"inferido_historial"})"
                                 << "Planilla" << kAzulRenta << "Ana Ruiz" << "Neto + aporte empleador" << "-" << "1200.00" << false;
        QTest::newRow("payroll without name") << R"({"origen":"planilla"})" << "Planilla" << kAzulRenta << "Trabajador"
                                              << "Neto + aporte empleador" << "-" << "0.00" << false;
        // The meta is present but empty here, unlike payroll, where it is absent. The "-" marker
        // keeps those two cases apart.
        QTest::newRow("payment without anything") << R"({"origen":"pago","base":30})" << "Pago" << kAzulRenta << "Pago registrado"
                                                  << "" << "" << "30.00" << false;
        // A payment does not take its title from the serie F1; the trimmed name serves as both
        // title and subtitle.
        QTest::newRow("payment with a name only") << R"({"origen":"pago_sin_comprobante","razon_social":" Grifo Sur ","serie":"F1","base":30})"
                                                  << "Pago sin CPE" << kAzulRenta << "Grifo Sur" << "Grifo Sur" << "" << "30.00" << false;
        // The subtitle joins origin badge, specific item and name with a middle dot. The credit
        // note keeps its negative sign, and here the inferred rubro does set the flag.
        QTest::newRow("voucher, credit note")
            << R"({"origen":"conciliacion_solo_sunat","tipo_comprobante":"07","serie":"FC01","numero":"3","base":-45.5,"economico_especifica":"LLANTAS nuevas","razon_social":"Andes SAC","origen_rubro":"inferido_historial"})"
            << "N. crédito" << kAmbarRenta << "FC01-3" << "Solo SIRE · Llantas Nuevas · Andes SAC" << "" << "-45.50" << true;
        // With no item name or business name to add, the subtitle shrinks to the origin badge
        // alone, with no separator left over.
        QTest::newRow("register voucher without serie") << R"({"origen":"sire_compras","tipo_comprobante":"01","numero":"5","base":10})"
                                                        << "Factura" << kAmbarRenta << "5" << "Gasto" << "" << "10.00" << false;
    }
    void tile()
    {
        QFETCH(QString, item);
        QFETCH(QString, badge);
        QFETCH(quint32, accent);
        QFETCH(QString, titulo);
        QFETCH(QString, subtitulo);
        QFETCH(QString, meta);
        QFETCH(QString, monto);
        QFETCH(bool, inferido);
        const RentaDetalleTileDatos t = tileGastoRenta(obj(item.toUtf8().constData()));
        QCOMPARE(t.badge, badge);
        QCOMPARE(t.accent, accent);
        QCOMPARE(t.titulo, titulo);
        QCOMPARE(t.subtitulo, subtitulo);
        QCOMPARE(t.meta.value_or(QStringLiteral("-")), meta);
        QCOMPARE(t.monto.toString(), monto);
        QCOMPARE(t.inferido, inferido);
    }

    void casillaLabels_data()
    {
        QTest::addColumn<QStringList>("casillas");
        QTest::addColumn<int>("nivel");
        QTest::addColumn<QString>("texto");
        // The levels travel through the table as plain int, which needs no metatype registration
        // for the enum; the test slot casts them back.
        const int paso = int(RentaCasillaNivel::paso), fila = int(RentaCasillaNivel::fila), hero = int(RentaCasillaNivel::hero);
        // The digits are taken out of the label before the prefix is added, so a text that already
        // says "Cas." does not get it twice.
        QTest::newRow("from a label") << QStringList{"Cas. 462"} << fila << "Cas. 462";
        QTest::newRow("digits as they are") << QStringList{" 00113 "} << hero << "Casilla Nro 00113";
        QTest::newRow("lone digit") << QStringList{"7"} << paso << "Casilla Nro 7";
        // A single digit inside other text is not taken as the box number, so the whole trimmed
        // text is kept. A 7 on its own gives the same digits either way.
        QTest::newRow("no run, trimmed") << QStringList{" caja A1 "} << paso << "Casilla Nro caja A1";
        QTest::newRow("group fila") << QStringList{"462", "468", "473"} << fila << "Cas. 462 · Cas. 468 · Cas. 473";
        QTest::newRow("group paso") << QStringList{"462", "468", "473"} << paso << "Casillas Nro 462, 468 y 473";
        QTest::newRow("two hero") << QStringList{"462", "Casilla 468"} << hero << "Casillas Nro 462 y 468";
        QTest::newRow("none") << QStringList{} << paso << "";
    }
    void casillaLabels()
    {
        QFETCH(QStringList, casillas);
        QFETCH(int, nivel);
        QFETCH(QString, texto);
        const auto n = RentaCasillaNivel(nivel);
        // A list of one goes to the single-box function; the group function gets the longer lists
        // and the empty one, which has to give empty text.
        if (casillas.size() == 1)
            QCOMPARE(rentaCasillaTexto(casillas.first(), n), texto);
        else
            QCOMPARE(rentaCasillasGrupoTexto(casillas, n), texto);
    }

    void avisoCuadre_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QString>("texto"); // "-" for none
        // With both documents known, the sentence is built from them and the warning's own message
        // "x" is not shown.
        QTest::newRow("duplicate with both documents")
            << R"({"avisos_cuadre":[{"tipo":"posible_duplicado_serie_numero","doc_local":"F001-1","doc_sunat":"F001-01","mensaje":"x"}]})"
            << "Posible venta duplicada: F001-1 en la app y F001-01 en SUNAT. Revisa la serie/número.";
        // Without the SUNAT document the sentence cannot be built, so the warning's own message is
        // used, trimmed. The element "x" is no map and leaves no gap between the joined messages.
        QTest::newRow("duplicate without SUNAT document, joined in order")
            << R"({"avisos_cuadre":[{"codigo":"posible_duplicado_serie_numero","doc_local":"F1","mensaje":" propio "},"x",{"mensaje":"segundo"}]})"
            << "propio · segundo";
        // A message of blanks counts as none. The fallback notice appears when no warning gave
        // text, and its source word is trimmed before it is compared.
        QTest::newRow("no usable warnings, SIRE fallback")
            << R"({"avisos_cuadre":[{"mensaje":"  "}],"fuente_documental_462":" libro_sire_fallback "})"
            << "Compras tomadas del libro SIRE: conciliación en modo atajo";
        QTest::newRow("nothing") << R"({"avisos_cuadre":"texto"})" << "-";
    }
    void avisoCuadre()
    {
        QFETCH(QString, mes);
        QFETCH(QString, texto);
        QCOMPARE(textoAvisoCuadreMes(obj(mes.toUtf8().constData())).value_or(QStringLiteral("-")), texto);
    }
};

KORVAN_TEST_MAIN(TstRentaLectores)

} // namespace tst_renta_lectores

#include "tst_renta_lectores.moc"
