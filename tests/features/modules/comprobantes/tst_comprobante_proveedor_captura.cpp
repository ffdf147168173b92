/*
 * Table-driven Qt tests for cleaning up supplier and voucher texts, for the supplier label and
 * grouping key built from them, for reading extracted detail items, and for finding the capture
 * that belongs to a register row. The later groups depend on the first one: labels, keys and
 * matches are expected to hold across differences in blanks, case and leading zeros. Data slots
 * give JSON or plain text, and the small helpers below turn it into the objects and amounts that
 * the domain functions take.
 */
#include "features/modules/comprobantes/domain/captura_comprobante_match.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_comprobante_proveedor_captura {

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal would behave
// like a "{}" row.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// An array element that is not an object is kept as an empty object, so positions and size stay
// those of the array.
QList<QJsonObject> objs(const QByteArray &json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out.append(v.toObject());
    return out;
}

// For literals that are known to parse: the result is dereferenced without a check.
Decimal d(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

} // namespace

// Each _data slot feeds the slot of the same name; itemsExtraidos has none and checks a single
// fixed list. The .moc include after the class is required because Q_OBJECT is used in a .cpp.
class TstComprobanteProveedorCaptura : public QObject
{
    Q_OBJECT

private slots:
    void normalizacion_data();
    void normalizacion();
    void claveKpi_data();
    void claveKpi();
    void proveedorDelComprobante_data();
    void proveedorDelComprobante();
    void etiquetaDeClave_data();
    void etiquetaDeClave();
    void etiquetaDeFilaSire_data();
    void etiquetaDeFilaSire();
    void itemsExtraidos();
    void itemsUsables_data();
    void itemsUsables();
    void capturaDeFilaSire_data();
    void capturaDeFilaSire();
};

// One table serves five functions, chosen by the first column. A ruc is valid only with exactly 11
// digits once separators are removed, and otherwise becomes empty instead of being cut or padded.
void TstComprobanteProveedorCaptura::normalizacion_data()
{
    QTest::addColumn<QString>("funcion");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("ruc with a dash") << "ruc" << "20-123456789" << "20123456789";
    QTest::newRow("ruc with a trailing blank") << "ruc" << "20123456789 " << "20123456789";
    QTest::newRow("ruc of 10 digits") << "ruc" << "2012345678" << "";
    QTest::newRow("ruc of 12 digits") << "ruc" << "201234567890" << "";
    QTest::newRow("ruc absent") << "ruc" << QString() << "";
    // Arabic-Indic digits are not 0-9.
    QTest::newRow("ruc with other digits") << "ruc" << QStringLiteral("2012345678\u0661") << "";
    QTest::newRow("name blanks collapsed") << "nombre" << "  Carga   Norte\tsac " << "CARGA NORTE SAC";
    QTest::newRow("name with non-breaking spaces") << "nombre" << QStringLiteral("Carga\u00a0\u00a0Norte") << "CARGA NORTE";
    // Leading zeros go only when the whole number is digits, and at least one digit stays, so
    // "0000" becomes "0" and not an empty text that would read as no number.
    QTest::newRow("number zeros dropped") << "numero" << "000123" << "123";
    QTest::newRow("number only zeros") << "numero" << "0000" << "0";
    QTest::newRow("number not all digits") << "numero" << " 12-A " << "12-A";
    QTest::newRow("number blank") << "numero" << "  " << "";
    QTest::newRow("series") << "serie" << " f001 " << "F001";
    QTest::newRow("type factura") << "tipo" << "Factura" << "01";
    QTest::newRow("type credit note") << "tipo" << QStringLiteral("NOTA DE CRÉDITO") << "07";
    QTest::newRow("type credit note plain") << "tipo" << "nota de credito" << "07";
    QTest::newRow("type debit note") << "tipo" << QStringLiteral("Nota de débito") << "08";
    QTest::newRow("type fee receipt") << "tipo" << "Recibo por honorarios" << "02";
    QTest::newRow("type boleta") << "tipo" << "boleta" << "03";
    QTest::newRow("type one digit") << "tipo" << "1" << "01";
    // A code at the start is enough, whatever name follows it.
    QTest::newRow("type code and name") << "tipo" << "03 - Boleta" << "03";
    QTest::newRow("type letters only") << "tipo" << "F" << "";
    QTest::newRow("type blank") << "tipo" << " " << "";
}

void TstComprobanteProveedorCaptura::normalizacion()
{
    QFETCH(QString, funcion);
    QFETCH(QString, texto);
    QString r;
    // The last branch takes any name not listed above, so a misspelt function name in the table
    // would silently test the voucher type.
    if (funcion == QLatin1String("ruc"))
        r = normalizarRucPeru11Digits(texto);
    else if (funcion == QLatin1String("nombre"))
        r = normalizarRazonSocialProveedor(texto);
    else if (funcion == QLatin1String("numero"))
        r = numeroComprobanteNorm(texto);
    else if (funcion == QLatin1String("serie"))
        r = serieComprobanteNorm(texto);
    else
        r = tipoSunatCodigoDesdeRaw(texto);
    QTEST(r, "esperado");
}

// The key prefers the ruc, then the cleaned name, then the fixed "sin". An invalid ruc such as
// "2012" is treated as absent and does not end up in the key.
void TstComprobanteProveedorCaptura::claveKpi_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("ruc first") << "Carga Norte" << "20123456789" << "ruc:20123456789";
    QTest::newRow("name without ruc") << "  acme   sac " << "" << "nom:ACME SAC";
    QTest::newRow("name with a short ruc") << "acme" << "2012" << "nom:ACME";
    QTest::newRow("neither") << " " << QString() << "sin";
}

void TstComprobanteProveedorCaptura::claveKpi()
{
    QFETCH(QString, nombre);
    QFETCH(QString, ruc);
    QTEST(claveKpiProveedor(nombre, ruc), "esperado");
}

// The three columns may come from different fields. A name that is itself a ruc feeds the label
// and the key but leaves the ruc column empty, because that one looks at the document and the
// matched register data. When the document is no valid ruc, as "123", the search goes on to the
// matched row.
void TstComprobanteProveedorCaptura::proveedorDelComprobante_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("clave");

    QTest::newRow("name that is a ruc") << QByteArray(R"({"tercero_nombre_snapshot":"20123456789"})") << ""
                                        << "20123456789" << "ruc:20123456789";
    QTest::newRow("name") << QByteArray(R"({"tercero_nombre_snapshot":" Acme  S.A.C. "})") << "" << "ACME S.A.C."
                          << "nom:ACME S.A.C.";
    QTest::newRow("document only") << QByteArray(R"({"tercero_doc_snapshot":"20123456789"})") << "20123456789"
                                   << "20123456789" << "ruc:20123456789";
    // The document is a JSON number here and must come out as its 11 digits, not in a decimal or
    // exponent form.
    QTest::newRow("document as a number with a name")
        << QByteArray(R"({"tercero_doc_snapshot":20123456789,"tercero_nombre_snapshot":"Carga Norte"})")
        << "20123456789" << "CARGA NORTE" << "ruc:20123456789";
    QTest::newRow("document not a ruc, matched row's ruc")
        << QByteArray(R"({"tercero_doc_snapshot":"123","match_libro_ruc_proveedor":"20-111111111"})") << "20111111111"
        << "20111111111" << "ruc:20111111111";
    QTest::newRow("ruc of the register match in meta")
        << QByteArray(R"({"meta_json":{"match_libro":{"ruc_proveedor":"10456789012"}}})") << "10456789012"
        << "10456789012" << "ruc:10456789012";
    QTest::newRow("nothing") << QByteArray("{}") << "" << QStringLiteral("—") << "sin";
}

void TstComprobanteProveedorCaptura::proveedorDelComprobante()
{
    QFETCH(QByteArray, comprobante);
    const QJsonObject c = obj(comprobante);
    // A missing ruc becomes a null QString, which compares equal to the empty text in the table.
    QTEST(rucProveedorDesdeComprobanteMap(c).value_or(QString()), "ruc");
    QTEST(etiquetaProveedorDesdeComprobanteMap(c), "etiqueta");
    QTEST(claveKpiProveedorDesdeComprobanteMap(c), "clave");
}

// Keys and labels are parallel lists paired by index. For the ruc key the candidates are "ACME"
// and the trimmed "ACME SAC", and the longer wins; the label of twelve X is longer still but
// belongs to another key. A dash is a placeholder, so with nothing else the digits of the key are
// shown.
void TstComprobanteProveedorCaptura::etiquetaDeClave_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QStringList>("claves");
    QTest::addColumn<QStringList>("etiquetas");
    QTest::addColumn<QString>("esperado");

    const QString ruc = QStringLiteral("ruc:20123456789");
    QTest::newRow("longest paired label") << ruc << QStringList{ruc, ruc, "nom:X"}
                                          << QStringList{"ACME", " ACME SAC ", "XXXXXXXXXXXX"} << "ACME SAC";
    QTest::newRow("dashes fall back to the ruc")
        << ruc << QStringList{ruc, ruc} << QStringList{QStringLiteral("—"), QStringLiteral("—")} << "20123456789";
    QTest::newRow("name key") << "nom:ACME" << QStringList{} << QStringList{} << "ACME";
    QTest::newRow("no supplier") << "sin" << QStringList{"sin"} << QStringList{"Z"} << "Sin proveedor";
    QTest::newRow("other key as is") << "otro" << QStringList{} << QStringList{} << "otro";
}

void TstComprobanteProveedorCaptura::etiquetaDeClave()
{
    QFETCH(QString, clave);
    QFETCH(QStringList, claves);
    QFETCH(QStringList, etiquetas);
    QTEST(etiquetaKpiProveedorDesdeClave(clave, claves, etiquetas), "esperado");
}

// The first document field present decides: with ruc "123" the valid nro_doc after it is not
// tried, and the label stays a dash.
void TstComprobanteProveedorCaptura::etiquetaDeFilaSire_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<bool>("coincideRuc");

    QTest::newRow("name") << QByteArray(R"({"razon_social_proveedor":" acme sac","ruc_proveedor":"20123456789"})")
                          << "ACME SAC" << true;
    QTest::newRow("ruc of nro_doc") << QByteArray(R"({"nro_doc":"20-123456789"})") << "20123456789" << false;
    QTest::newRow("first present not a ruc") << QByteArray(R"({"ruc":"123","nro_doc":"20123456789"})")
                                             << QStringLiteral("—") << false;
    QTest::newRow("nothing") << QByteArray("{}") << QStringLiteral("—") << false;
}

void TstComprobanteProveedorCaptura::etiquetaDeFilaSire()
{
    QFETCH(QByteArray, fila);
    const QJsonObject f = obj(fila);
    QTEST(etiquetaProveedorDesdeFilaLibroSire(f), "esperado");
    // Only ruc_proveedor is read here, so the rows without it expect false even where nro_doc
    // holds the same digits. The other side is written with blanks to show that both are cleaned
    // before comparing.
    QTEST(rucLibroSireCoincide(f.value(QStringLiteral("ruc_proveedor")).toString(), QStringLiteral("20 123 456 789")),
          "coincideRuc");
}

// Of the seven entries three survive. A blank description, a missing amount, an amount with both
// thousands and decimal separators, and an element that is not an object each drop the entry
// without affecting its neighbours.
void TstComprobanteProveedorCaptura::itemsExtraidos()
{
    const QList<ItemDetalleExtraido> items = parseItemsDetalleExtraidos(QJsonDocument::fromJson(R"([
        {"descripcion":"  Petróleo ","cantidad":"2","importe":"150,50"},
        {"descripcion":"Flete","cantidad":0,"total":40,"precio_unitario":"0","unidad":" UND "},
        {"descripcion":"Peaje","cantidad":-3,"importe":10,"unitario":"2,5"},
        {"descripcion":"  ","importe":10},
        {"descripcion":"Sin monto"},
        {"descripcion":"Miles","importe":"1.234,50"},
        "texto"
    ])").array());

    // The size is checked first because a failed QCOMPARE leaves the function, which keeps the
    // at() calls below within range.
    QCOMPARE(items.size(), 3);
    // The missing unit price is derived as 150.50 / 2 = 75.25. The extra parentheses keep the
    // commas inside the braces from being read as macro arguments.
    QCOMPARE(items.at(0), (ItemDetalleExtraido{QStringLiteral("Petróleo"), d("2"), QString(), d("75.25"), d("150.5")}));
    // Quantity 0 becomes 1 and the unit price "0" counts as missing, so it is derived as 40 / 1.
    // The amount comes from total, since there is no importe.
    QCOMPARE(items.at(1), (ItemDetalleExtraido{QStringLiteral("Flete"), d("1"), QStringLiteral("UND"), d("40"), d("40")}));
    // A negative quantity also becomes 1. The unit price given is kept as 2.5, even though 1 x 2.5
    // is not the amount of 10.
    QCOMPARE(items.at(2), (ItemDetalleExtraido{QStringLiteral("Peaje"), d("1"), QString(), d("2.5"), d("10")}));
    QVERIFY(parseItemsDetalleExtraidos(QJsonValue(QStringLiteral("[]"))).isEmpty());
}

// Items are usable when their sum is close to the known total, either within 20 percent or within
// 1.00. A sum of 100 against 118 is 18 away and passes; against 200 it is 100 away and fails.
void TstComprobanteProveedorCaptura::itemsUsables_data()
{
    QTest::addColumn<QStringList>("importes");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("usables");

    QTest::newRow("within 20 percent") << QStringList{"60", "40"} << "118" << true;
    QTest::newRow("beyond 20 percent") << QStringList{"60", "40"} << "200" << false;
    // The gap of 0.90 is as large as the total itself, so only the absolute limit of 1.00 lets it
    // through.
    QTest::newRow("gap within 1.00") << QStringList{"1.80"} << "0.90" << true;
    QTest::newRow("no total") << QStringList{"5"} << "" << true;
    // A total of one cent counts as no total; otherwise 5 against 0.01 would fail both limits.
    QTest::newRow("total of a cent") << QStringList{"5"} << "0.01" << true;
    QTest::newRow("none") << QStringList{} << "100" << false;
    // The sum matches the total exactly, yet one item with amount 0 makes the whole list unusable.
    QTest::newRow("an item without amount") << QStringList{"100", "0"} << "100" << false;
}

void TstComprobanteProveedorCaptura::itemsUsables()
{
    QFETCH(QStringList, importes);
    QFETCH(QString, total);
    QList<ItemDetalleExtraido> items;
    // Only the amount varies between rows; the description, quantity and default unit price are
    // fillers.
    for (const QString &importe : importes)
        items.append({QStringLiteral("Item"), d("1"), QString(), Decimal(), *Decimal::fromString(importe)});
    std::optional<Decimal> conocido;
    if (!total.isEmpty())
        conocido = *Decimal::fromString(total);
    QTEST(itemsDetalleUsables(items, conocido), "usables");
}

// An explicit link to the register row comes first, then type, series and number. An expected id
// of 0 stands for no capture, so the captures in the table need ids above 0.
void TstComprobanteProveedorCaptura::capturaDeFilaSire_data()
{
    QTest::addColumn<QByteArray>("capturas");
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<int>("idCaptura");

    // Capture 1 has the right series and number but loses to the one bound by id. The ids are the
    // text "40" and the number 40.0, which must compare as equal.
    QTest::newRow("bound to the row wins")
        << QByteArray(R"([{"id_captura":1,"serie":"F001","numero":"12"},{"id_captura":2,"id_sire_row":"40"}])")
        << QByteArray(R"({"id_row":40.0,"serie":"F001","numero":"12"})") << 2;
    // The boleta shares series and number and is ruled out by its type alone. Capture 2 matches
    // after cleaning: "Factura" is 01, " f001" is F001 and 00012 is 12.
    QTest::newRow("by type, series and number")
        << QByteArray(R"([{"id_captura":1,"tipo":"boleta","serie":"f001","numero":"12"},)"
                      R"({"id_captura":2,"tipo":"Factura","serie":" f001","numero":"00012"}])")
        << QByteArray(R"({"id_row":7,"tipo":"01","serie":"F001","numero":"12"})") << 2;
    // "012" and "12" are the same number, so both captures fit, and an ambiguous match gives none
    // instead of the first.
    QTest::newRow("two matches give none")
        << QByteArray(R"([{"id_captura":1,"serie":"F001","numero":"12"},{"id_captura":2,"serie":"F001","numero":"012"}])")
        << QByteArray(R"({"serie":"F001","numero":"12"})") << 0;
    QTest::newRow("another issuer does not match")
        << QByteArray(R"([{"id_captura":1,"serie":"F001","numero":"12","ruc_emisor":"20999999999"},)"
                      R"({"id_captura":2,"serie":"F001","numero":"12","ruc_emisor":"20123456789"}])")
        << QByteArray(R"({"serie":"F001","numero":"12","ruc_proveedor":"20123456789"})") << 2;
    // A blank issuer cannot contradict the row, so it does not block the match; only a different
    // ruc does.
    QTest::newRow("issuer without ruc still matches")
        << QByteArray(R"([{"id_captura":1,"serie":"F001","numero":"12","ruc_emisor":""}])")
        << QByteArray(R"({"serie":"F001","numero":"12","ruc_proveedor":"20123456789"})") << 1;
    // Two blank numbers are not a match: without a number, series alone is not enough.
    QTest::newRow("row without number") << QByteArray(R"([{"id_captura":1,"serie":"F001","numero":""}])")
                                        << QByteArray(R"({"serie":"F001"})") << 0;
    QTest::newRow("no captures") << QByteArray("[]") << QByteArray(R"({"id_row":1})") << 0;
}

void TstComprobanteProveedorCaptura::capturaDeFilaSire()
{
    QFETCH(QByteArray, capturas);
    QFETCH(QByteArray, fila);
    const std::optional<QJsonObject> c = capturaQueCoincideConFilaSire(objs(capturas), obj(fila));
    QTEST(c ? c->value(QStringLiteral("id_captura")).toInt() : 0, "idCaptura");
}

KORVAN_TEST_MAIN(TstComprobanteProveedorCaptura)

} // namespace tst_comprobante_proveedor_captura

#include "tst_comprobante_proveedor_captura.moc"
