/*
 * Tests the rules of the expense module: decoding of one-off expenses and administrative budget
 * lines, classification of economic concepts, the operating or administrative scope of an expense,
 * and date handling. Small JSON texts go through the models' fromJson, and the decoded objects are
 * passed to the functions of gastos_ambito; the date functions take plain text. Much of the value
 * lies in the malformed rows, which fix where bad input falls back to a default, where it is
 * dropped and where it raises DecodeException. The budget-line defaults also depend on the
 * application clock, which is shared state that the test replaces and then restores.
 */
#include "core/api/api_client.h"
#include "core/time/clock.h"
#include "features/modules/gastos/domain/gastos_fechas.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "features/modules/gastos/models/gasto_admin_presupuesto_linea.h"
#include "features/modules/gastos/models/gasto_eventual.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QTest>
#include "test_main.h"

namespace tst_gastos_rules {

namespace {

// Malformed text yields an empty object instead of an error, and an empty object decodes to
// defaults, so a broken row may show up as unexpected default values.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

Economico concepto(const char *json)
{
    return Economico::fromJson(obj(json));
}

} // namespace

// The _data slots supply the rows for the test of the same name;
// presupuestoLineaDefaultsAndRefusals has none and runs once.
class TstGastosRules : public QObject
{
    Q_OBJECT
private slots:
    void gastoEventualFromJson_data();
    void gastoEventualFromJson();
    void gastoEventualRefusesNonIntegerId_data();
    void gastoEventualRefusesNonIntegerId();
    void etiquetaEjecutora_data();
    void etiquetaEjecutora();
    void presupuestoLinea_data();
    void presupuestoLinea();
    void presupuestoLineaDefaultsAndRefusals();
    void conceptRules_data();
    void conceptRules();
    void scopeOfExpense_data();
    void scopeOfExpense();
    void parseYYYYMMDD_data();
    void parseYYYYMMDD();
    void fmtFechaGastoEv_data();
    void fmtFechaGastoEv();
    void monthRangeAndTest_data();
    void monthRangeAndTest();
};

void TstGastosRules::gastoEventualFromJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<qint64>("idEconomico"); // -1: none
    QTest::addColumn<bool>("soloLectura");

    // The ids are written as qint64(...) because Qt Test checks each cell against its column type
    // when the row is built, and a plain 0 would be an int. This row also sets the defaults that
    // the later rows vary: id 0, amount 0.00, PEN, "borrador", no concept, editable.
    QTest::newRow("empty object: defaults") << "{}" << qint64(0) << "0.00" << "PEN" << "borrador" << qint64(-1) << false;
    // Ids and amounts may arrive as numbers or as text. This row and the next swap the forms and
    // must decode equally well.
    QTest::newRow("number amount, text concept") << "{\"id_gasto\":\"12\",\"monto\":12,\"id_economico\":\"7\"}"
                                                 << qint64(12) << "12.00" << "PEN" << "borrador" << qint64(7) << false;
    QTest::newRow("text amount, number concept") << "{\"id_gasto\":3,\"monto\":\"12.5\",\"id_economico\":7}"
                                                 << qint64(3) << "12.50" << "PEN" << "borrador" << qint64(7) << false;
    // Grouping separators are not understood: "1,250" becomes 0.00, neither 1250 nor 1, and no
    // exception is raised.
    QTest::newRow("grouped text amount is no amount") << "{\"monto\":\"1,250\"}" << qint64(0) << "0.00" << "PEN"
                                                      << "borrador" << qint64(-1) << false;
    // An unreadable concept id is quietly treated as no concept, while an unreadable id_gasto
    // makes decoding throw.
    QTest::newRow("letters amount, letters concept") << "{\"monto\":\"abc\",\"id_economico\":\"x\"}" << qint64(0)
                                                     << "0.00" << "PEN" << "borrador" << qint64(-1) << false;
    // PEN replaces an absent currency but not an empty one, so code using moneda must be ready for
    // an empty string.
    QTest::newRow("empty currency stays empty") << "{\"moneda\":\"\"}" << qint64(0) << "0.00" << "" << "borrador"
                                                << qint64(-1) << false;
    QTest::newRow("null state") << "{\"estado\":null}" << qint64(0) << "0.00" << "PEN" << "borrador" << qint64(-1)
                                << false;
    QTest::newRow("blank state") << "{\"estado\":\"   \"}" << qint64(0) << "0.00" << "PEN" << "borrador" << qint64(-1)
                                 << false;
    // The word NULL in a text field counts as no state once blanks are trimmed, in capitals too,
    // and so falls back to "borrador".
    QTest::newRow("NULL word with blanks") << "{\"estado\":\" NULL \"}" << qint64(0) << "0.00" << "PEN" << "borrador"
                                           << qint64(-1) << false;
    // The state is trimmed but its capital is kept for display. The read-only check must still
    // recognise it, so it cannot rely on an exact match with a lower-case "confirmado".
    QTest::newRow("Confirmado keeps its case") << "{\"estado\":\"  Confirmado \"}" << qint64(0) << "0.00" << "PEN"
                                               << "Confirmado" << qint64(-1) << true;
    QTest::newRow("anulado is read-only") << "{\"estado\":\"anulado\"}" << qint64(0) << "0.00" << "PEN" << "anulado"
                                          << qint64(-1) << true;
}

void TstGastosRules::gastoEventualFromJson()
{
    QFETCH(QString, json);
    QFETCH(qint64, id);
    QFETCH(QString, monto);
    QFETCH(QString, moneda);
    QFETCH(QString, estado);
    QFETCH(qint64, idEconomico);
    QFETCH(bool, soloLectura);
    // The temporary byte array lives until the end of this statement, and obj copies the bytes
    // before parsing, so the raw pointer is not used after it expires.
    const GastoEventual g = GastoEventual::fromJson(obj(json.toUtf8().constData()));
    QCOMPARE(g.idGasto, id);
    QCOMPARE(g.monto.toString(), monto);
    QCOMPARE(g.moneda, moneda);
    QCOMPARE(g.estado, estado);
    QCOMPARE(g.idEconomico, idEconomico < 0 ? std::nullopt : std::optional<qint64>(idEconomico));
    QCOMPARE(g.soloLectura(), soloLectura);
}

// An id must be a whole number in either form: "12" is accepted above, but "12.5" and 12.5 both
// throw instead of being truncated to 12. An absent id is no error and decodes to 0.
void TstGastosRules::gastoEventualRefusesNonIntegerId_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("text with a fraction") << "{\"id_gasto\":\"12.5\"}";
    QTest::newRow("number with a fraction") << "{\"id_gasto\":12.5}";
    QTest::newRow("letters") << "{\"id_gasto\":\"doce\"}";
}

void TstGastosRules::gastoEventualRefusesNonIntegerId()
{
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, GastoEventual::fromJson(obj(json.toUtf8().constData())));
}

// The unit name leads: when it is blank the label is a dash even if a person is named. The
// responsible person is appended after " · " only when present, and both parts are trimmed.
void TstGastosRules::etiquetaEjecutora_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("responsable");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("no unit, responsible named") << "  " << "Responsable Uno" << "—";
    QTest::newRow("unit and responsible") << "Unidad A" << "  Responsable Uno " << "Unidad A · Responsable Uno";
    QTest::newRow("unit alone, trimmed") << "  Unidad A " << "" << "Unidad A";
}

void TstGastosRules::etiquetaEjecutora()
{
    QFETCH(QString, nombre);
    QFETCH(QString, responsable);
    QFETCH(QString, etiqueta);
    GastoEventual g;
    g.ejecutoraNombre = nombre;
    g.ejecutoraResponsableNombre = responsable;
    QCOMPARE(g.etiquetaEjecutora(), etiqueta);
}

void TstGastosRules::presupuestoLinea_data()
{
    QTest::addColumn<QString>("meses");
    QTest::addColumn<QList<int>>("esperados");
    QTest::addColumn<QString>("label");
    // Of the seven entries, 13 and 0 lie outside 1 to 12, "x" is not a number and the second 3 is
    // a repeat. That leaves 3, 1 from text and 12 from 12.0, which come out sorted as 1, 3, 12.
    QTest::newRow("mixed, repeated and out of range") << "[3,\"1\",3,13,0,\"x\",12.0]" << QList<int>{1, 3, 12}
                                                      << "Ene, Mar, Dic";
    // An empty list means the whole year, not no months. A value that is not a list, such as the
    // text "3", is read the same way and not as March.
    QTest::newRow("empty list: whole year") << "[]" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                            << "Todo el año";
    QTest::newRow("not a list: whole year") << "\"3\"" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                            << "Todo el año";
    QTest::newRow("fraction truncated") << "[2.9]" << QList<int>{2} << "Feb";
}

void TstGastosRules::presupuestoLinea()
{
    QFETCH(QString, meses);
    QFETCH(QList<int>, esperados);
    QFETCH(QString, label);
    // The id 4.7 is there on purpose: a budget line truncates it to 4, unlike GastoEventual, which
    // refuses a fractional id.
    const QByteArray json = "{\"id_linea\":4.7,\"monto\":150.5,\"anio\":2025,\"meses_vigentes\":" + meses.toUtf8() + "}";
    const GastoAdminPresupuestoLinea l = GastoAdminPresupuestoLinea::fromJson(obj(json.constData()));
    QCOMPARE(l.idLinea, 4);
    QCOMPARE(l.monto.toString(), QStringLiteral("150.50"));
    QCOMPARE(l.anio, 2025);
    QCOMPARE(l.meses, esperados);
    QCOMPARE(l.mesesLabel(), label);
}

void TstGastosRules::presupuestoLineaDefaultsAndRefusals()
{
    // A budget line without a year takes it from the application clock. Fixing the clock makes the
    // result predictable, and a mid-year noon gives 2031 in whatever time zone the machine uses.
    ManualClock clock(QDateTime(QDate(2031, 6, 15), QTime(12, 0), Qt::UTC));
    setAppClock(&clock);
    const int anio = GastoAdminPresupuestoLinea::fromJson(obj("{}")).anio;
    // The clock is put back before any comparison because a failing QCOMPARE returns from the
    // function at once. The application would then keep a pointer to a local object that no longer
    // exists.
    setAppClock(nullptr);
    QCOMPARE(anio, 2031);
    // A line built directly has no months, hence "Sin meses"; decoding an empty list fills in all
    // twelve instead.
    GastoAdminPresupuestoLinea none;
    QCOMPARE(none.mesesLabel(), QStringLiteral("Sin meses"));
    // Each object has one field of the wrong type, so each refusal is tied to that field. Text
    // amounts are refused here, although GastoEventual accepts them.
    for (const char *bad : {"{\"id_linea\":\"4\"}", "{\"id_economico\":true}", "{\"monto\":\"10\"}", "{\"anio\":\"2025\"}"})
        QVERIFY_THROWS_EXCEPTION(DecodeException, GastoAdminPresupuestoLinea::fromJson(obj(bad)));
}

void TstGastosRules::conceptRules_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("eventualOperativo");
    QTest::addColumn<bool>("eventualAdministrativo");
    QTest::addColumn<bool>("recurrenteAdmin");
    QTest::addColumn<bool>("spot");
    QTest::addColumn<QString>("frecuenciaLabel");

    // Missing fields have a meaning: no transaction counts as an expense, and no scope counts as
    // operating.
    QTest::newRow("eventual, no transaction") << "{\"id_economico\":1,\"frecuencia\":\"Eventual\"}" << true << false
                                              << false << false << "Eventual";
    QTest::newRow("income is not an expense") << "{\"id_economico\":1,\"frecuencia\":\"eventual\",\"transaccion\":\"Ingreso\"}"
                                              << false << false << false << false << "Eventual";
    // One-off concepts are found by containment, so "no eventual" matches as well. Tightening this
    // to equality would change which concepts are offered, and this row would fail.
    QTest::newRow("containment: no eventual") << "{\"id_economico\":1,\"frecuencia\":\"no eventual\"}" << true << false
                                              << false << false << "No eventual";
    QTest::newRow("administrative eventual expense")
        << "{\"id_economico\":1,\"frecuencia\":\"EVENTUAL\",\"transaccion\":\"Gasto\",\"ambito\":\"Administrativo\"}"
        << false << true << false << false << "Eventual";
    // The recurring test ignores case but needs the whole word, so "recurrente mensual" in the
    // next row is refused. The label raises the first letter and lowers the rest: "rECURRENTE"
    // becomes "Recurrente".
    QTest::newRow("recurring administrative")
        << "{\"id_economico\":1,\"frecuencia\":\"rECURRENTE\",\"ambito\":\"administrativo\"}" << false << false << true
        << false << "Recurrente";
    QTest::newRow("recurrente mensual: equality fails")
        << "{\"id_economico\":1,\"frecuencia\":\"recurrente mensual\",\"ambito\":\"administrativo\"}" << false << false
        << false << false << "Recurrente mensual";
    // The SPOT concept is recognised by its group, generic and specific texts together. Blanks
    // around them are ignored but case is not, and the two rows that follow each change the case
    // of one text to show it. No scope is given, so the administrative column stays false.
    QTest::newRow("SPOT, blanks around")
        << "{\"id_economico\":1,\"frecuencia\":\"recurrente\",\"transaccion\":\"gasto\",\"grupo\":\" Impuestos \","
           "\"generica\":\"Detracciones\",\"especifica\":\"Transporte de carga\"}"
        << false << false << false << true << "Recurrente";
    QTest::newRow("SPOT needs the group's case")
        << "{\"id_economico\":1,\"frecuencia\":\"recurrente\",\"grupo\":\"impuestos\","
           "\"generica\":\"Detracciones\",\"especifica\":\"Transporte de carga\"}"
        << false << false << false << false << "Recurrente";
    QTest::newRow("SPOT needs the specific's case")
        << "{\"id_economico\":1,\"frecuencia\":\"recurrente\",\"grupo\":\"Impuestos\","
           "\"generica\":\"Detracciones\",\"especifica\":\"Transporte De Carga\"}"
        << false << false << false << false << "Recurrente";
    QTest::newRow("one letter, no frequency label") << "{\"id_economico\":1,\"frecuencia\":\"x\"}" << false << false
                                                    << false << false << "X";
    // A blank frequency matches no rule and is labelled with a dash.
    QTest::newRow("blank frequency") << "{\"id_economico\":1,\"frecuencia\":\"  \"}" << false << false << false << false
                                     << "—";
}

void TstGastosRules::conceptRules()
{
    QFETCH(QString, json);
    QFETCH(bool, eventualOperativo);
    QFETCH(bool, eventualAdministrativo);
    QFETCH(bool, recurrenteAdmin);
    QFETCH(bool, spot);
    QFETCH(QString, frecuenciaLabel);
    const Economico e = concepto(json.toUtf8().constData());
    using namespace gastos_ambito;
    QCOMPARE(economicoEventualGastoMatcheaAmbito(e, GastosAmbitoModulo::operativo), eventualOperativo);
    QCOMPARE(economicoEventualGastoMatcheaAmbito(e, GastosAmbitoModulo::administrativo), eventualAdministrativo);
    QCOMPARE(economicoRecurrenteGastoMatcheaAmbito(e), recurrenteAdmin);
    QCOMPARE(esEconomicoDetraccionSpotGasto(e), spot);
    // The lookup by id must agree with the direct check. It searches for id 1, which is why every
    // row above carries that id.
    QCOMPARE(esIdEconomicoDetraccionSpotGasto(1, {e}), spot);
    QCOMPARE(labelFrecuenciaEconomico(e), frecuenciaLabel);
}

void TstGastosRules::scopeOfExpense_data()
{
    QTest::addColumn<qint64>("idEconomico"); // -1: none
    QTest::addColumn<bool>("operativo");
    QTest::addColumn<bool>("administrativo");
    QTest::newRow("administrative concept") << qint64(1) << false << true;
    QTest::newRow("operating concept") << qint64(2) << true << false;
    // Id 3 is in the catalogue twice, first as administrative and then without a scope. The first
    // entry decides, so the expense is administrative.
    QTest::newRow("first of a repeated id wins") << qint64(3) << false << true;
    // An expense whose concept cannot be found, or that has none, is treated as operating. It
    // therefore still appears in one of the two modules instead of vanishing from both.
    QTest::newRow("concept not in the catalogue") << qint64(99) << true << false;
    QTest::newRow("no concept") << qint64(-1) << true << false;
}

void TstGastosRules::scopeOfExpense()
{
    QFETCH(qint64, idEconomico);
    QFETCH(bool, operativo);
    QFETCH(bool, administrativo);
    const QList<Economico> catalogo{concepto("{\"id_economico\":1,\"ambito\":\"administrativo\"}"),
                                    concepto("{\"id_economico\":2}"),
                                    concepto("{\"id_economico\":3,\"ambito\":\"administrativo\"}"),
                                    concepto("{\"id_economico\":3}")};
    GastoEventual g;
    if (idEconomico >= 0)
        g.idEconomico = idEconomico;
    const EconomicosPorId indice(catalogo);
    using namespace gastos_ambito;
    QCOMPARE(gastoEventualMatcheaAmbitoModulo(g, catalogo, GastosAmbitoModulo::operativo), operativo);
    QCOMPARE(gastoEventualMatcheaAmbitoModulo(g, catalogo, GastosAmbitoModulo::administrativo), administrativo);
    // The index overload must give the same answers as the list overload above, including for the
    // repeated id, so callers can swap one for the other.
    QCOMPARE(gastoEventualMatcheaAmbitoModulo(g, indice, GastosAmbitoModulo::operativo), operativo);
    QCOMPARE(gastoEventualMatcheaAmbitoModulo(g, indice, GastosAmbitoModulo::administrativo), administrativo);
    // The fallback to operating belongs to the scope rule alone: looking up the concept itself
    // returns nothing for 99 and for a missing id.
    QCOMPARE(economicoDeGasto(g.idEconomico, catalogo).has_value(), idEconomico >= 1 && idEconomico <= 3);
}

// Surrounding blanks are the one liberty allowed. The text must otherwise be exactly a four-digit
// year, two-digit month and two-digit day that exist in the calendar, so 29 February passes for
// 2024 but the 30th does not.
void TstGastosRules::parseYYYYMMDD_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("fecha"); // invalid: none
    QTest::newRow("plain") << "2024-05-03" << QDate(2024, 5, 3);
    QTest::newRow("blanks around") << "  2024-02-29 " << QDate(2024, 2, 29);
    QTest::newRow("a day February lacks") << "2024-02-30" << QDate();
    QTest::newRow("month 13") << "2024-13-01" << QDate();
    QTest::newRow("with a time") << "2024-05-03T10:00:00" << QDate();
    QTest::newRow("one-digit month") << "2024-5-03" << QDate();
    QTest::newRow("day first") << "03/05/2024" << QDate();
}

void TstGastosRules::parseYYYYMMDD()
{
    QFETCH(QString, text);
    QFETCH(QDate, fecha);
    const std::optional<QDate> parsed = gastos_fechas::parseYYYYMMDD(text);
    // Two invalid dates compare equal, so a refused text matches the empty QDate() in its row.
    QCOMPARE(parsed.value_or(QDate()), fecha);
    // Formatting an accepted date must give back the trimmed input, which pins the two functions
    // as inverses.
    if (parsed)
        QCOMPARE(gastos_fechas::fmtDate(*parsed), text.trimmed());
}

void TstGastosRules::fmtFechaGastoEv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain date") << "2024-05-03" << "2024-05-03";
    // The day is taken as written, with no time zone conversion. 23:30 at -05:00 is already 4 May
    // in UTC, yet the 3rd is shown; converting would move expenses to a neighbouring day, and
    // sometimes to another month.
    QTest::newRow("date-time keeps its own day") << "2024-05-03T23:30:00-05:00" << "2024-05-03";
    QTest::newRow("UTC instant keeps its own day") << " 2024-05-03 01:00:00Z " << "2024-05-03";
    // Text that is not a valid date is shown unchanged, so the user sees the received value; the
    // dash is kept for blank text.
    QTest::newRow("impossible day shown as received") << "2024-02-30" << "2024-02-30";
    QTest::newRow("day first unchanged") << "03/05/2024" << "03/05/2024";
    QTest::newRow("blank") << "   " << "—";
}

void TstGastosRules::fmtFechaGastoEv()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(gastos_fechas::fmtFechaGastoEv(text), shown);
}

// A single month expands to its first and last day, both as text. The last day follows the
// calendar: 29 for February 2024 and 28 for February 2023. A malformed month, or one outside 1 to
// 12, gives no range.
void TstGastosRules::monthRangeAndTest_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("desde"); // empty: no range
    QTest::addColumn<QString>("hasta");
    QTest::newRow("leap February") << "2024-02" << "2024-02-01" << "2024-02-29";
    QTest::newRow("common February") << "2023-02" << "2023-02-01" << "2023-02-28";
    QTest::newRow("December") << "2024-12" << "2024-12-01" << "2024-12-31";
    QTest::newRow("no hyphen") << "202402" << "" << "";
    QTest::newRow("month 0") << "2024-00" << "" << "";
    QTest::newRow("month 13") << "2024-13" << "" << "";
    QTest::newRow("not a number") << "2024-ab" << "" << "";
}

void TstGastosRules::monthRangeAndTest()
{
    QFETCH(QString, mes);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    const std::optional<gastos_fechas::RangoFechas> r = gastos_fechas::rangoFechasDesdeMesUnico(mes);
    // An empty "desde" cell stands for no range, so presence is compared first and the two ends
    // are read only when there is one.
    QCOMPARE(r.has_value(), !desde.isEmpty());
    if (r) {
        QCOMPARE(r->desde, desde);
        QCOMPARE(r->hasta, hasta);
    }
    // The local month test of a several-month selection.
    const MesesSeleccion dos = QStringList{QStringLiteral("2024-01"), QStringLiteral("2024-03")};
    QVERIFY(gastos_fechas::fechaGastoEnPeriodo(QStringLiteral("2024-01-15"), dos));
    QVERIFY(gastos_fechas::fechaGastoEnPeriodo(QStringLiteral("2024-03-02"), dos));
    // The selection is a set of months, not a span: February lies between January and March but
    // was not chosen, so it is out.
    QVERIFY(!gastos_fechas::fechaGastoEnPeriodo(QStringLiteral("2024-02-10"), dos));
    // A text too short to hold a two-digit month falls outside the selection instead of matching
    // by its beginning.
    QVERIFY(!gastos_fechas::fechaGastoEnPeriodo(QStringLiteral("2024-1"), dos));
    // With no selection there is no filter, so even an unreadable date is accepted. Expenses with
    // bad dates thus stay visible until a month is chosen.
    QVERIFY(gastos_fechas::fechaGastoEnPeriodo(QStringLiteral("x"), std::nullopt));
}

KORVAN_TEST_MAIN(TstGastosRules)

} // namespace tst_gastos_rules

#include "tst_gastos_rules.moc"
