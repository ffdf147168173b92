/*
 * Checks how the report's JSON becomes what the user reads: quarter labels, tabs, KPI texts, the
 * norm chip, the preflight card, pack messages, table cells, plates and row tints. JSON literals
 * go through small parsing helpers into domain types, the functions under test turn those into
 * text or enum values, and the results are compared with exact strings. Slots ending in _data
 * supply the rows for the slot of the same name, which Qt Test runs once per row. The test object
 * holds no state, so the slots do not depend on their order. Money goes through one formatter that
 * is passed in, which fixes the "S/ 12.00" form in the expectations.
 */
#include "features/modules/reportes/domain/reportes_devolucion_isc_vista.h"

#include "test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

namespace tst_reportes_devolucion_isc_vista {

using namespace devolucion_isc_vista;

namespace {

// Malformed JSON raises no error here: fromJson gives a null document and object() an empty
// object. A typo in a literal therefore tests an empty line, the same as "{}".
SubsidioDieselLinea linea(const QByteArray &json)
{
    return SubsidioDieselLinea::fromJson(QJsonDocument::fromJson(json).object());
}

// Keeps the raw JSON types: the number 4 stays numeric, "4" stays a string and a missing key is
// missing from the map. The KPI rows depend on telling these three apart.
QVariantMap mapa(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// Takes the whole response body, with "macro" and "problemas" as sibling keys at the top level.
DevolucionIscPreflightMacro preflightDe(const QByteArray &json)
{
    return DevolucionIscPreflightMacro::fromJson(QJsonDocument::fromJson(json).object());
}

// Handed to kpiFila() and reglasIsc() as their money formatter, so 12 reads "S/ 12.00". It has no
// dash of its own; a "—" in a money cell comes from the code under test.
QString soles(Decimal d)
{
    return QStringLiteral("S/ ") + d.toString(2);
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a slot with its _data slot by
// name, so the two must be renamed together.
class TestDevolucionIscVista : public QObject
{
    Q_OBJECT

private slots:
    void quarterLabels_data();
    void quarterLabels();
    void quarterOffer_data();
    void quarterOffer();
    void tabsAndUnits();
    void kpis_data();
    void kpis();
    void normChip_data();
    void normChip();
    void preflightCard_data();
    void preflightCard();
    void packMessages_data();
    void packMessages();
    void lineCells();
    void plates();
    void tintsAndPanel();
};

// A key is trimmed and read without regard to case, so " 2027q4 " becomes "Oct–Dic 2027". Text
// that is not a year with a quarter from 1 to 4 comes back as it was, as "2026Q5" does. The plain
// literals fit the QString columns because QTestData turns a const char* into a QString.
void TestDevolucionIscVista::quarterLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("Q2") << "2026Q2" << "Abr–Jun 2026";
    QTest::newRow("lower with blanks") << " 2027q4 " << "Oct–Dic 2027";
    QTest::newRow("Q5 unchanged") << "2026Q5" << "2026Q5";
    QTest::newRow("free text") << "todo" << "todo";
}

void TestDevolucionIscVista::quarterLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(labelTrimestre(key), label);
}

// Years are offered newest first, down to 2026, and the running year stops at its current quarter:
// 10 May 2026 gives quarters 1 and 2. "current" is the quarter key that picks the initial year.
void TestDevolucionIscVista::quarterOffer_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QList<int>>("years");
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("quartersFirst");
    QTest::addColumn<QList<int>>("quarters2026");
    QTest::newRow("2026 Q2") << QDateTime(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC) << "2026Q2"
                             << QList<int>{2026} << 2026 << QList<int>{1, 2} << QList<int>{1, 2};
    // The initial year follows the key and not the clock: in February 2027 the key "2026Q2" still
    // opens 2026, a finished year with its four quarters.
    QTest::newRow("2027 Q1") << QDateTime(QDate(2027, 2, 1), QTime(12, 0), Qt::UTC) << "2026Q2"
                             << QList<int>{2027, 2026} << 2026 << QList<int>{1, 2, 3, 4} << QList<int>{1, 2, 3, 4};
    // 31 December 19:30 in Lima is already 1 January in UTC.
    QTest::newRow("Lima new year's eve") << QDateTime(QDate(2026, 12, 31), QTime(19, 30), QTimeZone("America/Lima"))
                                         << "2099Q1" << QList<int>{2027, 2026} << 2027 << QList<int>{1}
                                         << QList<int>{1, 2, 3, 4};
    // 19:30 in Lima is 00:30 UTC on 1 January 2027, so the row above expects 2027 with only its
    // first quarter. Its key names 2099, which is not on offer, and the initial year falls back to
    // 2027. Here the year part is no number at all, and the fallback is again the running year;
    // August lies in the third quarter, hence 1 to 3.
    QTest::newRow("year not a number") << QDateTime(QDate(2026, 8, 1), QTime(0, 0), Qt::UTC) << "xQ1"
                                       << QList<int>{2026} << 2026 << QList<int>{1, 2, 3} << QList<int>{1, 2, 3};
}

void TestDevolucionIscVista::quarterOffer()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, current);
    QFETCH(QList<int>, years);
    QFETCH(int, first);
    QFETCH(QList<int>, quartersFirst);
    QFETCH(QList<int>, quarters2026);
    const TrimestreOferta o = ofertaTrimestres(now, current);
    QCOMPARE(o.anios, years);
    QCOMPARE(o.anioInicial, first);
    // The list for the initial year and the list for 2026 differ only in the Lima row, where the
    // first is the new year and the second a completed one.
    QCOMPARE(o.quarters(first), quartersFirst);
    QCOMPARE(o.quarters(2026), quarters2026);
}

// Covers the filters of the list: the tab, the executing unit and the search texts.
void TestDevolucionIscVista::tabsAndUnits()
{
    const SubsidioDieselLinea borrador = linea(R"({"estado_rendicion":"borrador"})");
    QVERIFY(pasaTab(borrador, Tab::pendientes));
    QVERIFY(!pasaTab(borrador, Tab::rendidas));
    // Kept as the service marks it: " rendido " is pending by its raw state and rendered by its clean one.
    const SubsidioDieselLinea blancos = linea(R"({"estado_rendicion":" rendido "})");
    QVERIFY(pasaTab(blancos, Tab::pendientes));
    QVERIFY(pasaTab(blancos, Tab::rendidas));

    // The line's own unit comes first and the units of its items follow. Names are trimmed, the
    // second "Lima" is dropped as a duplicate and the blank one is left out, which leaves Lima and
    // Cusco.
    const SubsidioDieselLinea conUnidades = linea(R"({"ejecutora_nombre":" Lima ","producto":"DIESEL",
        "items":[{"ejecutora_nombre":"Cusco"},{"ejecutora_nombre":"Lima"},{"ejecutora_nombre":"  "}]})");
    QCOMPARE(ejecutorasDeLinea(conUnidades), (QStringList{"Lima", "Cusco"}));
    // A filter value is "v:" plus the name in lower case. Cusco appears only on an item, so a
    // match there is enough to keep the whole line.
    QVERIFY(pasaEjecutora(conUnidades, QStringLiteral("v:cusco")));
    QVERIFY(!pasaEjecutora(conUnidades, QStringLiteral("v:arequipa")));
    // Search texts are held in lower case; a query must be lowered before it is compared with
    // them.
    QVERIFY(textosBusqueda(conUnidades).contains(QStringLiteral("diesel")));
    const SubsidioDieselLinea sinUnidades = linea("{}");
    // A line with no unit does not match "__sin__" in this report. Only the absence of a filter,
    // std::nullopt, lets it through.
    QVERIFY(!pasaEjecutora(sinUnidades, QStringLiteral("__sin__")));
    QVERIFY(pasaEjecutora(sinUnidades, std::nullopt));
    QCOMPARE(textoVacio(Tab::rendidas), QStringLiteral("No hay facturas rendidas en Comprobantes en el periodo seleccionado."));
}

// The tab travels as an int and is cast back in kpis(). The JSON is wrapped in QByteArray because
// a bare literal would be stored as a QString, which does not match the column type.
void TestDevolucionIscVista::kpis_data()
{
    QTest::addColumn<QByteArray>("kpis");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("texts"); // facturas, pendientes, cobertura, grifos, galones, devolucion
    QTest::addColumn<int>("share");
    // Without "cobertura_pct" the coverage is worked out as 3 rendered of 4 invoices, 75%. On the
    // pending tab the share is 1 of 4, so 25.
    QTest::newRow("computed coverage") << QByteArray(R"({"facturas":4,"facturas_pendientes":1,"facturas_rendidas":3,"proveedores":2,"galones":10.5,"devolucion_estimada":12})")
                                       << int(Tab::pendientes)
                                       << QStringList{"4", "1", "75%", "2", "10.50", "S/ 12.00"} << 25;
    // "lineas" stands in for a missing "facturas" and "subsidio_estimado" for a missing
    // "devolucion_estimada". On the tab with everything the share is 50, equal to the coverage of
    // 1 in 2.
    QTest::newRow("lines and subsidy fallbacks") << QByteArray(R"({"lineas":2,"facturas_rendidas":1,"subsidio_estimado":5})")
                                                 << int(Tab::todos) << QStringList{"2", "0", "50%", "0", "0.00", "S/ 5.00"} << 50;
    // With a total of zero the percentages are 0, so the division has to be avoided.
    QTest::newRow("no invoices") << QByteArray("{}") << int(Tab::rendidas)
                                 << QStringList{"0", "0", "0%", "0", "0.00", "S/ 0.00"} << 0;
    // A missing key counts as zero, as "proveedores" does here, but a key that holds text shows a
    // dash. That includes "4": a numeric string is not read as a number. The share is an int and
    // cannot show a dash, so it is 0.
    QTest::newRow("present but no number is a dash")
        << QByteArray(R"({"facturas":"4","facturas_pendientes":"x","galones":"n/a","devolucion_estimada":"?","cobertura_pct":"?"})")
        << int(Tab::todos) << QStringList{"—", "—", "—", "0", "—", "—"} << 0;
}

void TestDevolucionIscVista::kpis()
{
    QFETCH(QByteArray, kpis);
    QFETCH(int, tab);
    QFETCH(QStringList, texts);
    QFETCH(int, share);
    const KpiFila f = kpiFila(mapa(kpis), Tab(tab), soles);
    QCOMPARE((QStringList{f.facturas, f.pendientes, f.cobertura, f.grifos, f.galones, f.devolucion}), texts);
    QCOMPARE(f.sharePct, share);
}

// The chip joins its parts with " · " in a fixed order: norm, purchase dates, quarter, PER4949. A
// missing part takes its separator with it, and a missing norm is replaced by the default text.
void TestDevolucionIscVista::normChip_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("withFilter");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QByteArray("{}") << false << "DU 012-2019 / DS 419-2019-EF / Ley 32540";
    // The norm is trimmed, and a time after the date is cut off: "2026-04-01T00:00:00" reads
    // 01/04/2026.
    QTest::newRow("full") << QByteArray(R"({"beneficio":{"norma":" DU 012 "},"filtro":{"trimestre":"2026Q2","per4949":"202606","fecha_desde":"2026-04-01T00:00:00","fecha_hasta":"2026-06-30"}})")
                          << true << "DU 012 · Adquisiciones 01/04/2026–30/06/2026 · Trimestre 2026Q2 · PER4949 202606";
    // With no end date the date part is left out altogether, while PER4949 still follows the norm.
    QTest::newRow("only from date, short date")
        << QByteArray(R"({"filtro":{"fecha_desde":"2026-5-9","per4949":"202606"}})") << true
        << "DU 012-2019 / DS 419-2019-EF / Ley 32540 · PER4949 202606";
}

void TestDevolucionIscVista::normChip()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, withFilter);
    QFETCH(QString, text);
    const ReporteDevolucionIscResponse r = ReporteDevolucionIscResponse::fromJson(QJsonDocument::fromJson(json).object());
    // Wrapping the filter in std::optional gives both branches of the conditional a common type.
    // With std::nullopt only the norm is shown.
    QCOMPARE(normaChipIsc(r.beneficio, withFilter ? std::optional(r.filtro) : std::nullopt), text);
    // dmy() returns a date without zero padding unchanged. This check does not use the row and is
    // repeated for each one.
    QCOMPARE(dmy(QStringLiteral("2026-5-9")), QStringLiteral("2026-5-9"));
}

// The title depends on the worst visible problem: a blocker forbids the export, notices alone
// leave the pack ready with a warning, and no visible problem gives the validated card.
void TestDevolucionIscVista::preflightCard_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << QByteArray(R"({"macro":{"trimestre":"2026Q2"}})") << "Pack listo para pegar en la Macro"
                          << "Validado · Macro 2026Q2" << QStringList{};
    // Some notices about the estimated ISC are hidden, either by their code, compared after
    // trimming, or by their message. Once they are gone the card must look the same as with no
    // problems at all.
    QTest::newRow("only hidden ones")
        << QByteArray(R"({"macro":{"trimestre":"2026Q2"},"problemas":[{"codigo":" ISC_ESTIMADO_REQUIERE_SUSTENTO ","severidad":"warning"},
             {"mensaje":"El ISC es un estimado","severidad":"warning"},{"mensaje":"No hay línea de ISC","severidad":"warning"}]})")
        << "Pack listo para pegar en la Macro" << "Validado · Macro 2026Q2" << QStringList{};
    // The first message is one that the row above hides as a warning; as a blocker it stays
    // visible, so hiding must look at the severity too. With no reference the row number is used,
    // "Fila 12", and the filler text "Fila sin referencia" is shortened to "Sin referencia".
    QTest::newRow("block and notice")
        << QByteArray(R"({"problemas":[{"anexo":"1","fila":12,"mensaje":"El ISC es un estimado","severidad":"blocker"},
             {"anexo":"3","referencia":"Fila sin referencia","mensaje":"Revisa RUC","severidad":"warning"}]})")
        << "No se puede exportar a Macro SUNAT" << "1 bloqueo · 1 aviso"
        << QStringList{"Bloqueo · Fila 12 · Anexo 1 — El ISC es un estimado", "Revisar · Sin referencia · Anexo 3 — Revisa RUC"};
    // A problem with no severity counts as a notice. The reference is trimmed, and the summary
    // switches to the plural at 2.
    QTest::newRow("two notices")
        << QByteArray(R"({"problemas":[{"anexo":"1","referencia":" F001-9 ","mensaje":"a"},{"anexo":"2","mensaje":"b"}]})")
        << "Pack listo, con avisos de revisión" << "2 avisos"
        << QStringList{"Revisar · F001-9 · Anexo 1 — a", "Revisar · Sin referencia · Anexo 2 — b"};
}

void TestDevolucionIscVista::preflightCard()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, title);
    QFETCH(QString, summary);
    QFETCH(QStringList, lines);
    const Preflight p = preflight(preflightDe(json));
    QCOMPARE(p.titulo, title);
    QCOMPARE(p.resumen, summary);
    // Blockers are listed before notices, as the expected lines are. The flag given to
    // lineaProblema() picks the prefix, "Bloqueo" or "Revisar".
    QStringList got;
    for (const DevolucionIscMacroProblema &b : p.bloques)
        got << lineaProblema(b, true);
    for (const DevolucionIscMacroProblema &a : p.avisos)
        got << lineaProblema(a, false);
    QCOMPARE(got, lines);
    // hayVisibles() must agree with the lists, so hidden notices must not make it true.
    QCOMPARE(p.hayVisibles(), !lines.isEmpty());
}

// The order of precedence matters. A missing workbook wins over the official flag and is no
// success; with a workbook the official flag gives success, and the estimate only changes its
// text.
void TestDevolucionIscVista::packMessages_data()
{
    QTest::addColumn<QByteArray>("kpis");
    QTest::addColumn<bool>("macro");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::newRow("no workbook") << QByteArray(R"({"exportable_oficial_habilitado":true})") << false << false
                                 << "Pack guardado sin Macro oficial empaquetada. Descárgala en SUNAT y pega los CSV.";
    QTest::newRow("official with estimate") << QByteArray(R"({"exportable_oficial_habilitado":true,"pack_con_estimado":true})")
                                            << true << true << "Pack Macro guardado (ISC estimado con % SUNAT del mes).";
    QTest::newRow("official") << QByteArray(R"({"exportable_oficial_habilitado":true})") << true << true << "Pack Macro ISC guardado";
    // Without the official flag the message is not a success, even when the pack was saved with
    // nothing to report.
    QTest::newRow("provisional") << QByteArray(R"({"pack_pct_provisional":true})") << true << false
                                 << "Pack Macro guardado: el % ISC de un mes es provisional (último mes publicado).";
    QTest::newRow("plain") << QByteArray("{}") << true << false << "Pack Macro guardado.";
    QTest::newRow("one without ISC") << QByteArray(R"({"pack_sin_isc":1})") << true << false
                                     << "Pack Macro guardado: 1 compra sin ISC (faltan galones o precio unitario).";
    QTest::newRow("three without ISC") << QByteArray(R"({"pack_sin_isc":3})") << true << false
                                       << "Pack Macro guardado: 3 compras sin ISC (faltan galones o precio unitario).";
}

void TestDevolucionIscVista::packMessages()
{
    QFETCH(QByteArray, kpis);
    QFETCH(bool, macro);
    QFETCH(bool, success);
    QFETCH(QString, text);
    const Aviso a = avisoPackGuardado(mapa(kpis), macro);
    QCOMPARE(a.exito, success);
    QCOMPARE(a.texto, text);
    QCOMPARE(avisoBloqueantes(1), QStringLiteral("Hay 1 dato incorrecto que impiden exportar. Revísalos en el aviso Macro."));
    QCOMPARE(avisoBloqueantes(2), QStringLiteral("Hay 2 datos incorrectos que impiden exportar. Revísalos en el aviso Macro."));
}

// One line is filled so that its columns take different paths: plain values, missing values and
// values that are held back.
void TestDevolucionIscVista::lineCells()
{
    const LineasReglas r = reglasIsc(soles);
    QCOMPARE(r.tableWidth(), 1360);
    const SubsidioDieselLinea l = linea(R"({"id_comprobante":57,"fecha_emision":"2026-04-03","serie_numero":"F001-123",
        "cpe_total":100,"galones":3.5,"isc_pct_mes":0.0437,"isc_pct_provisional":true,"monto_subsidio":9,"elegible":false,
        "producto":"urea_aditivo","estado_rendicion":"borrador"})");
    // The key holds the voucher id 57 and ends with the index passed in, 2, so two lines with the
    // same id still get different keys.
    QCOMPARE(keyOf(l, 2), QStringLiteral("f:0:57:2"));
    QCOMPARE(r.cell(l, "fecha"), QStringLiteral("2026-04-03"));
    QCOMPARE(r.cell(l, "proveedor"), QStringLiteral("—"));
    QCOMPARE(r.cell(l, "placa"), QStringLiteral("—"));
    QCOMPARE(r.cell(l, "producto"), QStringLiteral("Aditivos"));
    QCOMPARE(r.cell(l, "total"), QStringLiteral("S/ 100.00"));
    QCOMPARE(r.cell(l, "galones"), QStringLiteral("3.50"));
    // The rate arrives as a fraction: 0.0437 times 100 gives 4.37%. The provisional flag leaves
    // the text of this cell unchanged.
    QCOMPARE(r.cell(l, "pct_isc"), QStringLiteral("4.37%"));
    // The amount is 9, but the line is marked as not eligible, so the table cell and the card both
    // show a dash.
    QCOMPARE(r.cell(l, "subsidio"), QStringLiteral("—"));
    QCOMPARE(r.montoCard(l), QStringLiteral("—"));
    QCOMPARE(r.cell(l, "obs"), QStringLiteral("Falta confirmar"));
    // An unknown column key gives a dash and no failure.
    QCOMPARE(r.cell(l, "otro"), QStringLiteral("—"));
    QCOMPARE(nombrePdfCpe(l), QStringLiteral("F001-123.pdf"));
    // Without a series number the file name is built from id_archivo.
    QCOMPARE(nombrePdfCpe(linea(R"({"id_archivo":88})")), QStringLiteral("comprobante_88.pdf"));

    // The item has no document number; its "doc" cell is taken from the parent line, which is why
    // itemCell() needs both. The blank description shows as a dash.
    const SubsidioDieselItem item = SubsidioDieselItem::fromJson(
        QJsonDocument::fromJson(R"({"descripcion":"  ","cantidad":2,"precio_unitario":4,"total":8,"producto":"diesel","valido_subsidio":true})").object());
    QCOMPARE(r.itemCell(l, item, "doc"), QStringLiteral("F001-123"));
    QCOMPARE(r.itemCell(l, item, "desc"), QStringLiteral("—"));
    QCOMPARE(r.itemCell(l, item, "gal"), QStringLiteral("2.00"));
    QCOMPARE(r.itemCell(l, item, "pu"), QStringLiteral("S/ 4.00"));
    QCOMPARE(r.itemCell(l, item, "valido"), QStringLiteral("Válido"));
}

// The table lists fewer plates than the card when an item does not qualify for the subsidy.
void TestDevolucionIscVista::plates()
{
    const LineasReglas r = reglasIsc(soles);
    const SubsidioDieselLinea todas = linea(R"({"items":[{"placa":"ABC-123","valido_subsidio":true},
        {"placa":" ABC-123 ","producto":"diesel"},{"placa":"XYZ-987","valido_subsidio":true}]})");
    // Plates are compared after trimming, so " ABC-123 " is not listed twice, and the order of
    // first appearance is kept.
    QCOMPARE(r.placaTabla(todas), QStringLiteral("ABC-123, XYZ-987"));
    const SubsidioDieselLinea una = linea(R"({"items":[{"placa":"ABC-123","valido_subsidio":true},
        {"placa":"XYZ-987","producto":"gasolina"}]})");
    // The gasoline item is not marked valid, so its plate stays out of the table but appears on
    // the card.
    QCOMPARE(r.placaTabla(una), QStringLiteral("ABC-123"));
    QCOMPARE(r.placaCard(una), QStringLiteral("ABC-123, XYZ-987"));
    // A plate on the line itself is trimmed and used in place of the items' plates.
    QCOMPARE(r.placaTabla(linea(R"({"placa":" P-1 ","items":[{"placa":"Q"}]})")), QStringLiteral("P-1"));
}

void TestDevolucionIscVista::tintsAndPanel()
{
    const SubsidioDieselLinea borrador = linea(R"({"estado_rendicion":"borrador"})");
    const SubsidioDieselLinea rendida = linea(R"({"estado_rendicion":"rendido","id_comprobante":4})");
    // Tints have an order of precedence: an expanded row wins over a missing confirmation, and the
    // rendering state wins over the alternating stripe. The stripe is left for complete rows and
    // falls on odd indexes, so 1 is tinted and 2 is not.
    QCOMPARE(rowTint(false, ReportesAccionRendicion::of(borrador), 0), Tinte::faltaConfirmar);
    QCOMPARE(rowTint(true, ReportesAccionRendicion::of(borrador), 0), Tinte::expandido);
    QCOMPARE(rowTint(false, ReportesAccionRendicion::of(rendida), 1), Tinte::alterna);
    QCOMPARE(rowTint(false, ReportesAccionRendicion::of(rendida), 2), Tinte::ninguno);
    // Index 1 would get the stripe, but a line with nothing rendered keeps its own tint.
    QCOMPARE(rowTint(false, ReportesAccionRendicion::of(linea("{}")), 1), Tinte::sinRendir);
    QCOMPARE(ReportesAccionRendicion::of(rendida).label, QStringLiteral("Completo"));
    // The count is 0 without a voucher, 1 for a voucher with no items and otherwise the number of
    // items.
    QCOMPARE(pillConteo(linea("{}")), 0);
    QCOMPARE(pillConteo(rendida), 1);
    QCOMPARE(pillConteo(linea(R"({"id_comprobante":4,"items":[{},{}]})")), 2);
}

// Used inside the namespace so that the class name resolves. The .moc include below is needed
// because a Q_OBJECT class is defined in this source file.
KORVAN_TEST_MAIN(TestDevolucionIscVista)

} // namespace tst_reportes_devolucion_isc_vista

#include "tst_reportes_devolucion_isc_vista.moc"
