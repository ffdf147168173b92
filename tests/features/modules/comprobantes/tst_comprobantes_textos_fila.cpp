/*
 * Loads a fake set of expenses, payments and vouchers into the listing model and compares the
 * texts, codes and documents derived for single rows with literal expected values. The loading
 * struct fills a fixture with vouchers given as raw JSON and finds a row by a key such as
 * "linea:101", "comp:22" or "gasto:8"; that row and the model then go to the functions under test.
 * The description tests on plain JSON skip the model and call the functions directly. Ids and
 * codes in the expected values come from the shared base data, so changing an expense, line or
 * payment there changes results in several tests. The download test also depends on request order,
 * because the model keeps files it has already received.
 */
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "listado_filas.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_textos_fila {

using namespace listado_filas;
namespace tx = comprobantes_textos;

namespace {

// The dash stands for a text with nothing to show; the functions return it instead of an empty
// string.
const QString kNada = QStringLiteral("—");

// Payment 10 per expense (lines 101, 102 of expenses 1 and 2); payment 7 one
// voucher for expenses 3 and 5 (lines 301, 501); expense 8 without payment;
// the eventual expenses 45 and 120.
Respuestas base()
{
    Respuestas r;
    // The gaps are deliberate. Expense 3 has an específica but no genérica, 5 has no fields of its
    // own, and 8 has only a description. Expenses 1 and 3 share code S-2, while S-10 on expense 2
    // makes text order differ from numeric order.
    r.pendientes = {
        gasto(1, R"("servicio_codigo":"S-2","economico_generica":"Combustible","economico_especifica":"Diesel","descripcion":"Diesel ruta")"),
        gasto(2, R"("servicio_codigo":"S-10","economico_generica":"Peajes")"),
        gasto(3, R"("servicio_codigo":"S-2","economico_especifica":"Cochera")"),
        gasto(5),
        gasto(8, R"("descripcion":"Peaje Ancón")"),
        gasto(45, R"("tipo_gasto":"eventual")"),
        gasto(120, R"("tipo_gasto":"eventual")"),
    };
    r.todos = r.pendientes;
    // The first number of each line is the expense and the second is the line id used in row keys,
    // so linea(2, 102) is found as "linea:102".
    r.agrupados = {
        grupoJson(pago(10, "2026-02-28"), {linea(1, 101), linea(2, 102)}),
        grupoJson(pago(7, "2026-02-20", {3, 5}), {linea(3, 301), linea(5, 501)}),
    };
    // Payment 7 appears here with the same id, date and expenses as in its group above; a change
    // to one has to be made to the other.
    r.pagosParaTodos = {pago(7, "2026-02-20", {3, 5})};
    return r;
}

// Owns one loaded fixture per test row, so requests, kept files and model state never carry over
// from one case to the next.
struct Cargado
{
    Fixture f;
    // The answers are taken by value, so putting in the vouchers changes a private copy.
    // Everything else keeps the base data unless the caller passes its own answers.
    explicit Cargado(const QList<QByteArray> &comprobantes, Respuestas r = base())
    {
        r.comprobantes = comprobantes;
        f.cargar(r);
    }
    ComprobantesListadoItem fila(const QString &nombre) const
    {
        // The qualification is needed: inside this struct the plain name would find this method,
        // not the free function.
        const std::optional<ComprobantesListadoItem> out = listado_filas::fila(*f.model, nombre);
        if (!out)
            qFatal("no row %s", qPrintable(nombre));
        // A missing row aborts the run above, because QVERIFY returns without a value and cannot
        // be used in a method that returns one. Dereferencing here therefore always has a row
        // behind it.
        return *out;
    }
};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row
// defined there; the two slots without such a partner run once. As the class uses Q_OBJECT inside
// a .cpp, the .moc include at the end has to stay.
class TstComprobantesTextosFila : public QObject
{
    Q_OBJECT
private slots:
    void descripcionLineas_data();
    void descripcionLineas();
    void descripcionVariosComprobantes_data();
    void descripcionVariosComprobantes();
    void descripcionDeLaFilaPorPestana();
    void clasificacion_data();
    void clasificacion();
    void referencias_data();
    void referencias();
    void expedientes_data();
    void expedientes();
    void documentos();
    void aperturaDocumentos_data();
    void aperturaDocumentos();
    void descargaPropiaLuegoVinculados_data();
    void descargaPropiaLuegoVinculados();
};

void TstComprobantesTextosFila::descripcionLineas_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<QString>("esperado");
    // The line without an order takes the count of lines kept before it (1)
    // and precedes C, whose order is 1 too.
    QTest::newRow("B/2, A, C/1")
        << QByteArray(R"({"detalle_lineas":[{"descripcion":"B","orden":2},{"descripcion":"A"},{"descripcion":"C","orden":1}]})")
        << QStringLiteral("A · C · B");
    // P takes order 0 and S takes 1 from the lines kept before them, while T states 0. P and T tie
    // at 0 and keep their written order, so T lands between P and S; an unstable sort could swap
    // the tied pair.
    QTest::newRow("absent, absent, 0")
        << QByteArray(R"({"detalle_lineas":[{"descripcion":"P"},{"descripcion":"S"},{"descripcion":"T","orden":0}]})")
        << QStringLiteral("P · T · S");
    // Skipped lines do not count: "B" is the first kept line (order 0).
    QTest::newRow("non-maps and blanks skipped")
        << QByteArray(R"({"detalle_lineas":[7,"x",{"descripcion":""},{"orden":0},{"descripcion":"B"},{"descripcion":"A","orden":"0"}]})")
        << QStringLiteral("B · A");
    // X has no readable number and falls back to its position 0, Y is read as -1 despite the
    // spaces, and Z with null falls back to 2. Sorted, that is -1, 0, 2.
    QTest::newRow("order as text, unreadable order")
        << QByteArray(R"({"detalle_lineas":[{"descripcion":"X","orden":"x"},{"descripcion":"Y","orden":" -1 "},{"descripcion":"Z","orden":null}]})")
        << QStringLiteral("Y · X · Z");
    // Spaces inside a description survive, so the trailing one of " Flete " stands before the
    // separator's own and gives two in a row. The number 12 is written out as text instead of
    // being skipped.
    QTest::newRow("descriptions kept as written")
        << QByteArray(R"({"detalle_lineas":[{"descripcion":" Flete "},{"descripcion":12}]})") << QStringLiteral(" Flete  · 12");
    QTest::newRow("meta_json lines when the row has none")
        << QByteArray(R"({"meta_json":{"detalle_lineas":[{"descripcion":"Peaje"},{"descripcion":"Cochera"}]}})")
        << QStringLiteral("Peaje · Cochera");
    // The fallback depends on whether a line was kept, not on whether the list exists: the row's
    // list has one entry here, but its description is blank.
    QTest::newRow("meta_json lines when the row's are all blank")
        << QByteArray(R"({"detalle_lineas":[{"descripcion":""}],"meta_json":{"detalle_lineas":[{"descripcion":"Peaje"}]}})")
        << QStringLiteral("Peaje");
    QTest::newRow("empty lists in both places")
        << QByteArray(R"({"detalle_lineas":[],"meta_json":{"detalle_lineas":[]}})") << kNada;
    // Wrong types never fail: JSON text, maps and numbers are not lists.
    QTest::newRow("lines as JSON text")
        << QByteArray(R"({"detalle_lineas":"[{\"descripcion\":\"A\"}]"})") << kNada;
    // A map is not taken as a list of one line, even though it has the right key.
    QTest::newRow("lines as a map") << QByteArray(R"({"detalle_lineas":{"descripcion":"A"}})") << kNada;
    QTest::newRow("meta_json as JSON text")
        << QByteArray(R"({"meta_json":"{\"detalle_lineas\":[{\"descripcion\":\"A\"}]}"})") << kNada;
    QTest::newRow("meta_json lines of the wrong type") << QByteArray(R"({"meta_json":{"detalle_lineas":5}})") << kNada;
    QTest::newRow("nothing") << QByteArray("{}") << kNada;
}

void TstComprobantesTextosFila::descripcionLineas()
{
    QFETCH(QByteArray, comprobante);
    QFETCH(QString, esperado);
    // Works on the bare JSON object, so this test needs no model or fixture.
    QCOMPARE(tx::descripcionLineasComprobante(objeto(comprobante)), esperado);
}

void TstComprobantesTextosFila::descripcionVariosComprobantes_data()
{
    QTest::addColumn<QList<QByteArray>>("comprobantes");
    QTest::addColumn<QString>("esperado");
    // The second was issued earlier, so its parts come first; repeats once.
    QTest::newRow("by issue date, each part once")
        << QList<QByteArray>{R"({"id_comprobante":1,"fecha_emision":"2026-03-10","detalle_lineas":[{"descripcion":"Peaje"},{"descripcion":"Combustible"}]})",
                             R"({"id_comprobante":2,"fecha_emision":"2026-03-02","detalle_lineas":[{"descripcion":"Combustible"},{"descripcion":"Lubricante"}]})"}
        << QStringLiteral("Combustible · Lubricante · Peaje");
    // Id 12 is the largest and still comes first because it has a date; a date with a time part
    // counts. The two undated ones follow by id, 3 before 9, although they were given the other
    // way round.
    QTest::newRow("undated after dated, then by id")
        << QList<QByteArray>{R"({"id_comprobante":9,"detalle_lineas":[{"descripcion":"C"}]})",
                             R"({"id_comprobante":3,"detalle_lineas":[{"descripcion":"B"}]})",
                             R"({"id_comprobante":12,"fecha_emision":"2026-03-02T10:00:00","detalle_lineas":[{"descripcion":"A"}]})"}
        << QStringLiteral("A · B · C");
    // Trimming comes before the comparison, so " A " and "A" are the same part and appear once.
    QTest::newRow("parts trimmed when several")
        << QList<QByteArray>{R"({"id_comprobante":1,"detalle_lineas":[{"descripcion":" A "}]})",
                             R"({"id_comprobante":2,"detalle_lineas":[{"descripcion":"A"}]})"}
        << QStringLiteral("A");
    // A single voucher takes the path of the line description: neither trimmed nor freed of
    // repeats. Each " A " keeps both spaces around the separator, unlike the case of several
    // vouchers above.
    QTest::newRow("one voucher as it is")
        << QList<QByteArray>{R"({"detalle_lineas":[{"descripcion":" A "},{"descripcion":" A "}]})"}
        << QStringLiteral(" A  ·  A ");
    QTest::newRow("none described") << QList<QByteArray>{"{}", R"({"detalle_lineas":"x"})"} << kNada;
    QTest::newRow("empty list") << QList<QByteArray>{} << kNada;
}

void TstComprobantesTextosFila::descripcionVariosComprobantes()
{
    QFETCH(QList<QByteArray>, comprobantes);
    QFETCH(QString, esperado);
    QList<QJsonObject> lista;
    for (const QByteArray &c : comprobantes)
        lista << objeto(c);
    // The list is passed in the order of the data row, so any reordering in the result comes from
    // the function.
    QCOMPARE(tx::descripcionDetalleFiscalDesdeLista(lista), esperado);
}

void TstComprobantesTextosFila::descripcionDeLaFilaPorPestana()
{
    // Line 101 has a confirmed and a draft voucher; payment 7's confirmed
    // vouchers describe its lines as a whole.
    Cargado c({
        R"({"id_comprobante":21,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"confirmado","fecha_emision":"2026-03-05","detalle_lineas":[{"descripcion":"Diesel"}]})",
        R"({"id_comprobante":22,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"estado":"borrador","fecha_emision":"2026-03-01","detalle_lineas":[{"descripcion":"Borrador"}]})",
        R"({"id_comprobante":31,"id_pago":7,"ids_gasto":[3,5],"estado":"confirmado","fecha_emision":"2026-03-04","detalle_lineas":[{"descripcion":"Peaje"}]})",
        R"({"id_comprobante":32,"id_pago":7,"ids_gasto":[3,5],"estado":"confirmado","fecha_emision":"2026-03-03","detalle_lineas":[{"descripcion":"Cochera"},{"descripcion":"Peaje"}]})",
    });
    ComprobantesListadoModel &m = *c.f.model;

    m.estadoKpi = 0;
    QCOMPARE(tx::descripcionItem(m, c.fila("comp:22")), QStringLiteral("Borrador"));
    // The line's first voucher is its draft: the assignment prefers drafts.
    QCOMPARE(tx::descripcionItem(m, c.fila("linea:101")), QStringLiteral("Borrador"));
    // Expense 8 has the description "Peaje Ancón", yet the row shows the dash: this text comes
    // from vouchers and does not fall back to the expense.
    QCOMPARE(tx::descripcionItem(m, c.fila("gasto:8")), kNada);
    // Rendido: the confirmed vouchers only, the payment's as a whole.
    QCOMPARE(tx::descripcionAgregadoGasto(m, *c.fila("linea:101").gasto()), QStringLiteral("Diesel"));
    // Voucher 32 was issued on the 3rd and 31 on the 4th, so Cochera and Peaje come from 32 and
    // the Peaje of 31 is a repeat. The state value is still 0 here, so the aggregates pick
    // confirmed vouchers without depending on it.
    QCOMPARE(tx::descripcionAgregadoPago(m, 7), QStringLiteral("Cochera · Peaje"));
    m.estadoKpi = 3;
    // The same row would read just "Peaje" from its own lines. With the state at 3 it takes the
    // text of its whole payment, so the assignment has to come before this call.
    QCOMPARE(tx::descripcionItem(m, c.fila("comp:31")), QStringLiteral("Cochera · Peaje"));
}

void TstComprobantesTextosFila::clasificacion_data()
{
    QTest::addColumn<QList<QByteArray>>("comprobantes");
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("especifica");
    // The compact text joins genérica and específica; a side that is the dash is left out together
    // with its separator, and two empty sides give one dash.
    QTest::addColumn<QString>("compacta");
    const QByteArray otros =
        R"({"id_comprobante":40,"id_gasto":2,"gastos_rendicion_snapshot":[{"id_gasto":2,"economico_generica":"Peajes"}]})";
    // Expense 8 has no genérica; the snapshot names another expense only.
    QTest::newRow("blank genérica takes no other expense's")
        << QList<QByteArray>{otros} << QStringLiteral("gasto:8") << kNada << QStringLiteral("Peaje Ancón")
        << QStringLiteral("Peaje Ancón");
    // Expense 1 has both the específica "Diesel" and the description "Diesel ruta". The específica
    // wins; the description serves only where it is missing, as with expense 8 above.
    QTest::newRow("the expense's own")
        << QList<QByteArray>{} << QStringLiteral("gasto:1") << QStringLiteral("Combustible") << QStringLiteral("Diesel")
        << QStringLiteral("Combustible · Diesel");
    // The voucher names expenses 1 and 2: both, each once; its snapshot
    // entry of expense 2 adds nothing new.
    QTest::newRow("a voucher of two expenses")
        << QList<QByteArray>{R"({"id_comprobante":41,"ids_gasto":[1,2],"gastos_rendicion_snapshot":[{"id_gasto":2,"economico_generica":" Peajes "},"x"]})"}
        << QStringLiteral("comp:41") << QStringLiteral("Combustible · Peajes") << QStringLiteral("Diesel")
        << QStringLiteral("Combustible · Peajes · Diesel");
    // Payment 7 covers expenses 3 and 5: the snapshot of expense 77 is not theirs.
    QTest::newRow("snapshot of another expense skipped")
        << QList<QByteArray>{R"({"id_comprobante":45,"id_pago":7,"gastos_rendicion_snapshot":[{"id_gasto":5,"economico_generica":"Peajes"},{"id_gasto":77,"economico_generica":"Otro"}]})"}
        << QStringLiteral("comp:45") << QStringLiteral("Peajes") << QStringLiteral("Cochera")
        << QStringLiteral("Peajes · Cochera");
    // A snapshot stored as text is parsed first. Its entry names no expense and is accepted,
    // unlike entries naming an expense that is not the voucher's, and its description fills in for
    // the missing específica.
    QTest::newRow("snapshot as JSON text")
        << QList<QByteArray>{R"({"id_comprobante":42,"gastos_rendicion_snapshot":"[{\"economico_generica\":\"Viáticos\",\"descripcion\":\"Almuerzo\"}]"})"}
        << QStringLiteral("comp:42") << QStringLiteral("Viáticos") << QStringLiteral("Almuerzo")
        << QStringLiteral("Viáticos · Almuerzo");
    QTest::newRow("snapshot of the wrong type")
        << QList<QByteArray>{R"({"id_comprobante":43,"gastos_rendicion_snapshot":12})"} << QStringLiteral("comp:43")
        << kNada << kNada << kNada;
    // Text that cannot be parsed gives the same result as no snapshot: three dashes and no
    // failure.
    QTest::newRow("snapshot as text that is not JSON")
        << QList<QByteArray>{R"({"id_comprobante":44,"gastos_rendicion_snapshot":"[{"})"} << QStringLiteral("comp:44")
        << kNada << kNada << kNada;
}

void TstComprobantesTextosFila::clasificacion()
{
    QFETCH(QList<QByteArray>, comprobantes);
    QFETCH(QString, fila);
    QFETCH(QString, generica);
    QFETCH(QString, especifica);
    QFETCH(QString, compacta);
    // The row is looked up after loading, so a "comp:" key works only if the case supplies that
    // voucher.
    Cargado c(comprobantes);
    const ComprobantesListadoItem item = c.fila(fila);
    QCOMPARE(tx::genericaItem(*c.f.model, item), generica);
    QCOMPARE(tx::especificaItem(*c.f.model, item), especifica);
    QCOMPARE(tx::clasificacionCompactaItem(*c.f.model, item), compacta);
}

void TstComprobantesTextosFila::referencias_data()
{
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("esperado");
    // Both lines of payment 7 name both of its expenses, since the payment covers them together;
    // more than one expense switches the word to the plural.
    QTest::newRow("para todos, first line") << QStringLiteral("linea:301") << QStringLiteral("Gastos 3, 5 · Pago 7");
    QTest::newRow("para todos, second line") << QStringLiteral("linea:501") << QStringLiteral("Gastos 3, 5 · Pago 7");
    // Voucher 57 carries only the payment id, so expenses 3 and 5 have to come from the payment.
    QTest::newRow("para todos voucher") << QStringLiteral("comp:57") << QStringLiteral("Gastos 3, 5 · Pago 7");
    // Payment 10 also has two lines, but each belongs to one expense, so only that expense is
    // named.
    QTest::newRow("per expense line") << QStringLiteral("linea:102") << QStringLiteral("Gasto 2 · Pago 10");
    QTest::newRow("expense without payment") << QStringLiteral("gasto:8") << QStringLiteral("Gasto 8");
    // A payment id of 0 means no payment and leaves no "Pago 0". Expense 9 is not among the loaded
    // expenses, so its number comes from the voucher itself.
    QTest::newRow("voucher of expense 9, payment 0") << QStringLiteral("comp:51") << QStringLiteral("Gasto 9");
    // The payment id is given as the text "4" and is still read as a number.
    QTest::newRow("voucher of payment 4 alone") << QStringLiteral("comp:52") << QStringLiteral("Pago 4");
    QTest::newRow("voucher of neither") << QStringLiteral("comp:53") << kNada;
}

void TstComprobantesTextosFila::referencias()
{
    QFETCH(QString, fila);
    QFETCH(QString, esperado);
    // The four vouchers are loaded for every data row, so each case also checks that the others do
    // not leak into its text.
    Cargado c({
        R"({"id_comprobante":51,"id_gasto":9,"id_pago":0})",
        R"({"id_comprobante":52,"id_pago":"4"})",
        R"({"id_comprobante":53})",
        R"({"id_comprobante":57,"id_pago":7})",
    });
    QCOMPARE(tx::referenciaItem(*c.f.model, c.fila(fila)), esperado);
}

void TstComprobantesTextosFila::expedientes_data()
{
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("esperado");
    // Codes are sorted as text, where "1" comes before "2". The voucher lists expense 1 (S-2)
    // first, so the result does not follow the order of the ids.
    QTest::newRow("S-10 before S-2") << QStringLiteral("comp:61") << QStringLiteral("S-10 · S-2");
    // Expenses 1 and 3 share the code S-2.
    QTest::newRow("one code, repeated once") << QStringLiteral("comp:62") << QStringLiteral("S-2");
    // The ids arrive as 120, 45; the smaller one is taken and padded to eight digits.
    QTest::newRow("smallest eventual id") << QStringLiteral("comp:63") << QStringLiteral("EVE-00000045");
    // Expense 120 is eventual and comes first in the list, but the code of expense 2 is used and
    // no EVE number is added.
    QTest::newRow("a code wins over eventual ids") << QStringLiteral("comp:64") << QStringLiteral("S-10");
    QTest::newRow("a line's own code") << QStringLiteral("linea:101") << QStringLiteral("S-2");
    QTest::newRow("nothing") << QStringLiteral("gasto:8") << kNada;
}

void TstComprobantesTextosFila::expedientes()
{
    QFETCH(QString, fila);
    QFETCH(QString, esperado);
    Cargado c({
        R"({"id_comprobante":61,"ids_gasto":[1,2]})",
        R"({"id_comprobante":62,"ids_gasto":[1,3]})",
        R"({"id_comprobante":63,"ids_gasto":[120,45]})",
        R"({"id_comprobante":64,"ids_gasto":[120,2]})",
    });
    QCOMPARE(tx::expedienteItem(*c.f.model, c.fila(fila)), esperado);
}

void TstComprobantesTextosFila::documentos()
{
    // Line 101: two vouchers share file 11 (the draft is the line's first),
    // a sales voucher carries file 13.
    Cargado c({
        R"({"id_comprobante":71,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"serie":"F001","numero":"123","id_archivo":11,"estado":"borrador"})",
        R"({"id_comprobante":72,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"serie":"F001","numero":"124","id_archivo":11,"estado":"confirmado"})",
        R"({"id_comprobante":73,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"sentido":"venta","id_archivo":13})",
        R"({"id_comprobante":74,"serie":" Año 1 ","numero":"","tipo":" Constancia ","meta_json":{"id_archivo":14}})",
    });
    const ComprobantesListadoModel &m = *c.f.model;
    // Only titles, names and ids are checked here, so the download yields nothing. The co_return
    // makes the lambda a coroutine, as its return type requires.
    const tx::DescargaArchivo nada = [](qint64) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };

    const QList<tx::DocumentoFila> linea = tx::documentosItem(m, c.fila("linea:101"), nada);
    // QCOMPARE leaves the test on a mismatch, so the size check has to precede the indexing below.
    QCOMPARE(linea.size(), 1);
    // The id is built from the file, not from the voucher, which fits one document standing for
    // both vouchers 71 and 72.
    QCOMPARE(linea[0].id, QStringLiteral("comp_archivo_11"));
    QCOMPARE(linea[0].titulo, QStringLiteral("F001-123"));
    QCOMPARE(linea[0].nombreArchivo, QStringLiteral("F001-123.pdf"));
    QCOMPARE(linea[0].subtitulo, QStringLiteral("Comprobante de compra"));
    QCOMPARE(linea[0].dialogGuardarTitulo, QStringLiteral("Guardar comprobante"));

    // A sales voucher is no document, yet its file still marks the line.
    QVERIFY(tx::documentosItem(m, c.fila("linea:102"), nada).isEmpty());
    // The two functions differ on purpose: the document list leaves out vouchers with sentido
    // "venta", while this lookup accepts their file.
    QCOMPARE(tx::idArchivoParaGastoLinea(m, *c.fila("linea:102").gasto()), std::optional<qint64>(13));
    QCOMPARE(tx::idArchivoParaGastoLinea(m, *c.fila("gasto:8").gasto()), std::nullopt);

    // The file id comes from meta_json, as the voucher has none at the top level. With a blank
    // number the title is the trimmed serie with no hyphen.
    const QList<tx::DocumentoFila> constancia = tx::documentosItem(m, c.fila("comp:74"), nada);
    QCOMPARE(constancia.size(), 1);
    QCOMPARE(constancia[0].titulo, QStringLiteral("Año 1"));
    // In the file name the ñ and the space each become an underscore; the title above keeps them.
    QCOMPARE(constancia[0].nombreArchivo, QStringLiteral("A_o_1.pdf"));
    QCOMPARE(constancia[0].subtitulo, QStringLiteral("Constancia de sustento financiero (sin IGV)"));

    // With neither serie nor número the title falls back to a fixed word, which also names the
    // file. The id given as the text "15" is enough to make a document.
    const QList<tx::DocumentoFila> sinTitulo =
        tx::documentosDesdeComprobantes(m, {objeto(R"({"id_archivo":"15"})")}, std::nullopt, nada);
    QCOMPARE(sinTitulo.size(), 1);
    QCOMPARE(sinTitulo[0].titulo, QStringLiteral("Comprobante"));
    QCOMPARE(sinTitulo[0].nombreArchivo, QStringLiteral("Comprobante.pdf"));
}

void TstComprobantesTextosFila::aperturaDocumentos_data()
{
    QTest::addColumn<QString>("fila");
    QTest::addColumn<int>("documentos");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("subtitulo");
    // Tells whether a notice is expected. Expense and voucher rows differ here: both can have no
    // documents, but only the expense row explains it.
    QTest::addColumn<bool>("aviso");
    QTest::newRow("three documents") << QStringLiteral("linea:101") << 3 << QStringLiteral("Documentos del gasto")
                                     << QStringLiteral("3 documentos de la operación") << false;
    // The count appears in the subtitle only when there are several documents; a single one leaves
    // it empty.
    QTest::newRow("one document") << QStringLiteral("linea:102") << 1 << QStringLiteral("Documentos del gasto")
                                  << QString() << false;
    QTest::newRow("expense without documents")
        << QStringLiteral("gasto:8") << 0 << QStringLiteral("Documentos del gasto") << QString() << true;
    QTest::newRow("voucher without documents: silence")
        << QStringLiteral("comp:84") << 0 << QStringLiteral("Comprobantes") << QString() << false;
}

void TstComprobantesTextosFila::aperturaDocumentos()
{
    QFETCH(QString, fila);
    QFETCH(int, documentos);
    QFETCH(QString, titulo);
    QFETCH(QString, subtitulo);
    QFETCH(bool, aviso);
    Cargado c({
        R"({"id_comprobante":81,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"id_archivo":11})",
        R"({"id_comprobante":82,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"id_archivo":12})",
        R"({"id_comprobante":83,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"id_archivo":"16"})",
        R"({"id_comprobante":85,"id_aplicacion":102,"id_pago":10,"id_gasto":2,"id_archivo":17})",
        R"({"id_comprobante":84,"id_pago":99})",
    });
    const tx::AperturaDocumentos a = tx::aperturaDocumentos(*c.f.model, c.fila(fila), tx::descargaDelModelo(*c.f.model));
    QCOMPARE(a.documentos.size(), documentos);
    QCOMPARE(a.titulo, titulo);
    // An absent subtitle is compared as an empty string, so the data rows need no optional column.
    QCOMPARE(a.subtitulo.value_or(QString()), subtitulo);
    // This check guards the dereference below: if a notice were expected but absent, the test
    // would end here.
    QCOMPARE(a.avisoSinDocumentos.has_value(), aviso);
    if (aviso)
        QCOMPARE(*a.avisoSinDocumentos, QStringLiteral("No hay archivo de comprobante disponible para este gasto, o aún "
                                                       "no está enlazado en el listado. Recarga la pantalla o registra el "
                                                       "comprobante con su adjunto."));
}

void TstComprobantesTextosFila::descargaPropiaLuegoVinculados_data()
{
    QTest::addColumn<bool>("delServicio");
    // The HTTP status for file 11; file 12 answers 200 in the first round whatever the case.
    QTest::addColumn<int>("propio");
    QTest::addColumn<QStringList>("pedidos");
    QTest::addColumn<QByteArray>("bytes");
    // Line 101's vouchers: 91 (file 11), 92 (file 12), 93 (file 11 again).
    const QString a11 = QStringLiteral("/api/auth/archivos/11/download");
    const QString a12 = QStringLiteral("/api/auth/archivos/12/download");
    QTest::newRow("own file answers") << false << 200 << QStringList{a11} << QByteArray("%PDF-11");
    QTest::newRow("own file fails, then the linked one") << false << 404 << QStringList{a11, a12} << QByteArray("%PDF-12");
    // An empty body counts as a failure even though the status is a success, so the next candidate
    // is tried.
    QTest::newRow("own file empty, then the linked one") << false << 204 << QStringList{a11, a12} << QByteArray("%PDF-12");
    // The service variant shares the same fallback: the order of candidates belongs to the
    // document, and only the way of fetching changes.
    QTest::newRow("through the service itself") << true << 500 << QStringList{a11, a12} << QByteArray("%PDF-12");
}

void TstComprobantesTextosFila::descargaPropiaLuegoVinculados()
{
    QFETCH(bool, delServicio);
    QFETCH(int, propio);
    QFETCH(QStringList, pedidos);
    QFETCH(QByteArray, bytes);
    Cargado c({
        R"({"id_comprobante":91,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"id_archivo":11,"serie":"F1","numero":"1"})",
        R"({"id_comprobante":92,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"id_archivo":12})",
        R"({"id_comprobante":93,"id_aplicacion":101,"id_pago":10,"id_gasto":1,"id_archivo":11})",
    });
    // The first expected path is file 11 in each data row. Only a 200 gets a body, so the other
    // statuses deliver no bytes.
    c.f.service.on("GET", pedidos.first(),
                   FakeResponse::text(propio, propio == 200 ? QByteArray("%PDF-11") : QByteArray()));
    c.f.service.on("GET", QStringLiteral("/api/auth/archivos/12/download"), FakeResponse::text(200, "%PDF-12"));
    // Loading the model has already made requests; they are cleared so that only downloads are
    // compared below.
    c.f.service.clearRequests();

    ComprobantesListadoModel &m = *c.f.model;
    const tx::DescargaArchivo descarga = delServicio ? tx::descargaDelServicio(*c.f.comprobantesApi) : tx::descargaDelModelo(m);
    QList<tx::DocumentoFila> docs = tx::documentosItem(m, c.fila("linea:101"), descarga);
    // Three vouchers give two documents, since 93 repeats file 11. The same repetition must not
    // cause a third request when file 11 fails.
    QCOMPARE(docs.size(), 2);
    QCOMPARE(docs[0].id, QStringLiteral("comp_archivo_11"));
    // Runs the coroutine to its end. Bytes are fetched at this call, not when the documents are
    // built.
    const std::optional<QByteArray> leido = runTask(docs[0].cargarBytes());
    QCOMPARE(leido, std::optional(bytes));
    QStringList vistos;
    for (const FakeRequest &q : c.f.service.requests())
        vistos << q.path;
    // Compares paths and their order: the document's own file first, the linked one only after it
    // fails.
    QCOMPARE(vistos, pedidos);

    // Each request of the hub downloads again (the model keeps only what
    // arrived, so its second ask is answered at once).
    c.f.service.clearRequests();
    QCOMPARE(runTask(docs[0].cargarBytes()), std::optional(bytes));
    // Through the service the count equals the first round, 2. Through the model it is 0 when file
    // 11 had arrived; otherwise it is 1, because file 11 is asked for again while file 12 is
    // already kept.
    QCOMPARE(c.f.service.requests().size(), delServicio ? pedidos.size() : qsizetype(propio == 200 ? 0 : 1));

    // Every candidate failing yields nothing, never an exception.
    c.f.service.on("GET", QStringLiteral("/api/auth/archivos/12/download"), FakeResponse::drop());
    // These answers take over from the ones registered earlier for the same paths, so both
    // candidates now fail, one dropped and one with 404.
    c.f.service.on("GET", pedidos.first(), FakeResponse::text(404, ""));
    // The documents are built anew on the service because the model may still hold file 11 or 12
    // from above and would answer without a request, hiding the failure.
    const QList<tx::DocumentoFila> frescos =
        tx::documentosItem(m, c.fila("linea:101"), tx::descargaDelServicio(*c.f.comprobantesApi));
    QCOMPARE(runTask(frescos[0].cargarBytes()), std::nullopt);
}

// Stays inside the namespace so that the unqualified class name resolves.
KORVAN_TEST_MAIN(TstComprobantesTextosFila)

} // namespace tst_comprobantes_textos_fila

#include "tst_comprobantes_textos_fila.moc"
