/*
 * Checks the weight arithmetic behind the service sheet: reading and writing weight texts,
 * recognising units, converting between a ticket's unit and kilograms, and keeping net, gross and
 * tare in step. The table-driven tests up to the OCR check call free functions, while the last two
 * drive a ServicioPesoTrio bound to three text controllers and look at their texts and at the
 * source it remembers as derived. There a controller's text has to be set before onFieldChanged
 * runs, because that call names the field that changed and not its new value. Controllers and trio
 * are built anew for each row, so no remembered source carries over.
 */
#include "features/modules/servicios/domain/servicios_unidad_peso.h"
#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <cmath>
#include <limits>
#include "test_metatypes.h"

namespace tst_servicio_sheet_peso_trio {

using namespace servicio_peso;

class TstServicioSheetPesoTrio : public QObject
{
    Q_OBJECT

private slots:
    void parsePesoKgField_data();
    void parsePesoKgField();
    void formatPesoKgStr_data();
    void formatPesoKgStr();
    void ticketOcrKgForForm_data();
    void ticketOcrKgForForm();
    void unidadLeida_data();
    void unidadLeida();
    void conversionKg_data();
    void conversionKg();
    void pesoOcrCompleto();
    void trio_data();
    void trio();
    void trioGuardDuringItsOwnWrite();
};

void TstServicioSheetPesoTrio::parsePesoKgField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("point") << "17.5" << std::optional<double>(17.5);
    QTest::newRow("comma and blanks") << " 12,5 " << std::optional<double>(12.5);
    QTest::newRow("four decimals round to three") << "1.23456" << std::optional<double>(1.235);
    // The parser keeps the sign; it is formatPesoKgStr that turns a negative weight into empty
    // text.
    QTest::newRow("negative") << "-3" << std::optional<double>(-3);
    QTest::newRow("leading point") << ".5" << std::optional<double>(0.5);
    QTest::newRow("empty") << "  " << std::optional<double>();
    QTest::newRow("letters") << "mañana" << std::optional<double>();
    QTest::newRow("exponent") << "1e3" << std::optional<double>();
    // With the comma read as a point, the text would hold two points. The result is no value
    // rather than a guess at 1234.5.
    QTest::newRow("grouped") << "1.234,5" << std::optional<double>();
    QTest::newRow("infinity") << "inf" << std::optional<double>();
}

void TstServicioSheetPesoTrio::parsePesoKgField()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    const std::optional<double> got = servicio_peso::parsePesoKgField(text);
    // Presence is compared first: a mismatch ends the function here, so the dereference below
    // happens only when both sides hold a value.
    QCOMPARE(got.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*got, *expected);
}

void TstServicioSheetPesoTrio::formatPesoKgStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 30.0 << "30";
    QTest::newRow("one decimal") << 17.5 << "17.5";
    // In binary doubles this difference is 1.0999999999999999, which must not reach the field as
    // it stands.
    QTest::newRow("float noise") << (1.2 - 0.1) << "1.1";
    QTest::newRow("rounded to three") << 1.23456 << "1.235";
    // Rounding to three decimals leaves zero, shown as "0". Empty text is kept for values that are
    // no weight, as in the next three rows.
    QTest::newRow("below a gram") << 0.0004 << "0";
    QTest::newRow("negative") << -1.0 << "";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
    // The zeros before the point belong to the number: trimming trailing zeros without looking for
    // a point would turn 28500 into 285.
    QTest::newRow("large whole") << 28500.0 << "28500";
}

void TstServicioSheetPesoTrio::formatPesoKgStr()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(servicio_peso::formatPesoKgStr(value), expected);
}

void TstServicioSheetPesoTrio::ticketOcrKgForForm_data()
{
    QTest::addColumn<QJsonValue>("raw");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("expected");
    // In a tonnes ticket the size of the number matters: 28500 is taken as kilograms and divided
    // by 1000, while 28.5 in the next row is taken as tonnes already. For kilogram units the
    // number stays as read.
    QTest::newRow("kilograms in a tonnes ticket") << QJsonValue(28500) << "TN" << "28.5";
    QTest::newRow("tonnes stay") << QJsonValue(28.5) << "TN" << "28.5";
    QTest::newRow("kilogram ticket stays") << QJsonValue(28500) << "KG" << "28500";
    QTest::newRow("KGS ticket stays") << QJsonValue(28500) << " kgs " << "28500";
    QTest::newRow("KILO ticket stays") << QJsonValue(28500) << "KILO" << "28500";
    QTest::newRow("tonnes written out") << QJsonValue(28500) << "toneladas" << "28.5";
    // 28500.4 kg is 28.5004 t, and three decimals bring it to 28.5.
    QTest::newRow("text with comma, lower-case unit") << QJsonValue("28500,4") << "tn" << "28.5";
    QTest::newRow("unreadable") << QJsonValue("n/d") << "TN" << "";
    QTest::newRow("missing") << QJsonValue() << "TN" << "";
    QTest::newRow("negative kilograms") << QJsonValue(-150) << "TN" << "";
}

void TstServicioSheetPesoTrio::ticketOcrKgForForm()
{
    QFETCH(QJsonValue, raw);
    QFETCH(QString, unidad);
    QFETCH(QString, expected);
    QCOMPARE(servicio_peso::ticketOcrKgForForm(raw, unidad), expected);
}

// Every spelling the reader knows, with what the sheet's drop-down shows and
// the kilograms of a weight of 2 in that unit; other units convert as tonnes.
void TstServicioSheetPesoTrio::unidadLeida_data()
{
    using servicios_unidad_peso::UnidadPeso;
    QTest::addColumn<QString>("unidad");
    // The enum travels as an int, which a test column can hold without a metatype declared for it.
    QTest::addColumn<int>("leida");
    QTest::addColumn<QString>("formulario");
    QTest::addColumn<double>("kg");
    // The form's unit and the kilograms follow from the enum alone, so otra expects the same TN
    // and 2000 as toneladas; the leida column is what tells those two apart.
    const auto fila = [](const char *unidad, UnidadPeso leida) {
        const bool kilos = leida == UnidadPeso::kilos;
        QTest::addRow("'%s'", unidad) << QString::fromUtf8(unidad) << static_cast<int>(leida) << (kilos ? "KG" : "TN")
                                    << (kilos ? 2.0 : 2000.0);
    };
    for (const char *u : {"TN", "T", "TNE", "TON", "TONS", "TONELADA", "TONELADAS", " tn ", "t", "tne", "Toneladas"})
        fila(u, UnidadPeso::toneladas);
    for (const char *u :
         {"KG", "KGS", "KGM", "KILO", "KILOS", "KILOGRAMO", "KILOGRAMOS", " kgm ", "kilos", "Kilogramo"})
        fila(u, UnidadPeso::kilos);
    // KILOMETRO starts with KILO and TNEL with TNE, so matching by prefix would fail here: the
    // whole word has to match.
    for (const char *u : {"", "M3", "BOLSAS", "KILOMETRO", "KGR", "TNEL"})
        fila(u, UnidadPeso::otra);
}

void TstServicioSheetPesoTrio::unidadLeida()
{
    QFETCH(QString, unidad);
    QFETCH(int, leida);
    QFETCH(QString, formulario);
    QFETCH(double, kg);
    QCOMPARE(static_cast<int>(servicios_unidad_peso::leer(unidad)), leida);
    QCOMPARE(servicio_peso::unidadFormulario(unidad), formulario);
    // Goes out and back: 2 TN gives 2000 kg and 2 KG gives 2 kg, and both must return to 2.
    QCOMPARE(servicio_peso::pesoTicketAKg(2.0, unidad), kg);
    QCOMPARE(servicio_peso::pesoKgAUnidadTicket(kg, unidad), 2.0);
}

void TstServicioSheetPesoTrio::conversionKg_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<double>("kg");
    QTest::addColumn<double>("back");
    QTest::newRow("tonnes") << 28.5 << "TN" << 28500.0 << 28.5;
    // Kilograms are not rounded to whole numbers on the way in, but the way back rounds to three
    // decimals: 12345.6 kg is 12.3456 t and returns as 12.346.
    QTest::newRow("tonnes, grams kept") << 12.3456 << "TN" << 12345.6 << 12.346;
    QTest::newRow("kilograms") << 28500.0 << " kg " << 28500.0 << 28500.0;
    QTest::newRow("KGS") << 28500.0 << "KGS" << 28500.0 << 28500.0;
    QTest::newRow("kilo") << 28500.0 << "kilo" << 28500.0 << 28500.0;
    QTest::newRow("no unit reads as tonnes") << 1.5 << "" << 1500.0 << 1.5;
}

void TstServicioSheetPesoTrio::conversionKg()
{
    QFETCH(double, value);
    QFETCH(QString, unidad);
    QFETCH(double, kg);
    QFETCH(double, back);
    QCOMPARE(servicio_peso::pesoTicketAKg(value, unidad), kg);
    QCOMPARE(servicio_peso::pesoKgAUnidadTicket(kg, unidad), back);
}

void TstServicioSheetPesoTrio::pesoOcrCompleto()
{
    // A weight counts whether it comes as a JSON number, as text or as text with blanks around it.
    QJsonObject extra{{"peso_ticket", "28.5"}, {"peso_bruto_kg", 30000}, {"peso_tara_kg", " 1500 "}};
    QVERIFY(servicio_peso::ticketExtraTienePesoOcrCompleto(extra));
    // Blank text counts the same as a missing key, and the tare alone is enough to make the set
    // incomplete.
    extra.insert("peso_tara_kg", "  ");
    QVERIFY(!servicio_peso::ticketExtraTienePesoOcrCompleto(extra));
    extra.remove("peso_tara_kg");
    QVERIFY(!servicio_peso::ticketExtraTienePesoOcrCompleto(extra));
}

// Steps: "b:30" is the user typing 30 into the gross field (then the trio
// runs with that source), "=b:30" sets it by code without the trio, and
// "sync" runs the trio without source.
void TstServicioSheetPesoTrio::trio_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("neto");
    QTest::addColumn<QString>("bruto");
    QTest::addColumn<QString>("tara");
    QTest::addColumn<QString>("fuente");

    // 30 - 12.5 writes 17.5 into the net. At the third step all three fields are filled, and it is
    // the remembered source that makes the net follow, 31 - 12.5 = 18.5, instead of the tare.
    QTest::newRow("gross and tare derive the net, which stays derived")
        << QStringList{"b:30", "t:12.5", "b:31"} << "18.5" << "31" << "12.5" << "_PesoTrioSource.peso";
    QTest::newRow("net and tare derive the gross, which stays derived")
        << QStringList{"n:17.5", "t:12.5", "n:18"} << "18" << "30.5" << "12.5" << "_PesoTrioSource.bruto";
    // The net was derived as 17.5. Once 20 is typed there it must not be overwritten, so the gross
    // gives way: 20 + 12.5 = 32.5.
    QTest::newRow("typing into the derived field makes it typed")
        << QStringList{"b:30", "t:12.5", "n:20"} << "20" << "32.5" << "12.5" << "_PesoTrioSource.bruto";
    QTest::newRow("a tare above the gross writes no negative net")
        << QStringList{"b:10", "t:12"} << "" << "10" << "12" << "";
    // 10 - 4 gives 6, then 10 - 12 would be negative and is not written. The old 6 and its source
    // stay, so the three fields may disagree until the next edit.
    QTest::newRow("a tare above the gross leaves the derived net as it was")
        << QStringList{"b:10", "t:4", "t:12"} << "6" << "10" << "12" << "_PesoTrioSource.peso";
    QTest::newRow("gross and net with empty tare derive the tare")
        << QStringList{"b:30", "n:17.5"} << "17.5" << "30" << "12.5" << "_PesoTrioSource.tara";
    QTest::newRow("decimal commas read as points, derived with a point")
        << QStringList{"b:30,5", "t:0,25"} << "30.25" << "30,5" << "0,25" << "_PesoTrioSource.peso";
    // 2.0004 is read as 2, so the net is 1 and not 1.0004, while the typed text keeps its fourth
    // decimal.
    QTest::newRow("a fourth decimal counts rounded")
        << QStringList{"b:2.0004", "t:1"} << "1" << "2.0004" << "1" << "_PesoTrioSource.peso";
    QTest::newRow("no long fraction") << QStringList{"b:1.2", "t:0.1"} << "1.1" << "1.2" << "0.1"
                                      << "_PesoTrioSource.peso";
    // 30 - 12.5 equals the 17,50 already there, so nothing is written and no field is remembered
    // as derived. Comparing texts instead of numbers would replace it with 17.5.
    QTest::newRow("an equal number typed otherwise keeps its text")
        << QStringList{"=n:17,50", "=b:30", "=t:12.5", "sync"} << "17,50" << "30" << "12.5" << "";
    QTest::newRow("filled by code: gross and tare give the net")
        << QStringList{"=b:28.5", "=t:0.5", "sync"} << "28" << "28.5" << "0.5" << "_PesoTrioSource.peso";
    QTest::newRow("filled by code: net and tare give the gross")
        << QStringList{"=n:28", "=t:0.5", "sync"} << "28" << "28.5" << "0.5" << "_PesoTrioSource.bruto";
    QTest::newRow("filled by code with three that agree: nothing changes")
        << QStringList{"=n:28", "=b:28.5", "=t:0.5", "sync"} << "28" << "28.5" << "0.5" << "";
    QTest::newRow("unreadable field counts as absent")
        << QStringList{"b:30", "t:abc"} << "" << "30" << "abc" << "";
}

void TstServicioSheetPesoTrio::trio()
{
    QFETCH(QStringList, steps);
    // Declared before the trio that works on them, so they are destroyed after it.
    ServicioTextController n, b, t;
    ServicioPesoTrio trio(n, b, t);
    for (const QString &step : steps) {
        if (step == QLatin1String("sync")) {
            trio.onFieldChanged({}, std::nullopt);
            continue;
        }
        const bool byCode = step.startsWith(QLatin1Char('='));
        const QString body = byCode ? step.mid(1) : step;
        const QChar field = body.at(0);
        // Skips the field letter and the colon: "b:30,5" gives field b and value "30,5". A leading
        // "=" has already been cut off.
        const QString value = body.mid(2);
        ServicioTextController &ctrl = field == QLatin1Char('n') ? n : field == QLatin1Char('b') ? b : t;
        const PesoTrioSource source = field == QLatin1Char('n')   ? PesoTrioSource::peso
                                      : field == QLatin1Char('b') ? PesoTrioSource::bruto
                                                                  : PesoTrioSource::tara;
        ctrl.setText(value);
        if (!byCode)
            trio.onFieldChanged({}, source);
    }
    QTEST(n.text(), "neto");
    QTEST(b.text(), "bruto");
    QTEST(t.text(), "tara");
    QTEST(trio.fuente() ? pesoTrioSourceText(*trio.fuente()) : QString(), "fuente");
}

// A view that reports every text change (also the trio's own write) changes
// nothing while the trio writes, and the derived field stays remembered.
void TstServicioSheetPesoTrio::trioGuardDuringItsOwnWrite()
{
    ServicioTextController n, b, t;
    ServicioPesoTrio trio(n, b, t);
    int notified = 0;
    bool reentered = false;
    // The net is the field this test lets the trio derive, so its signal fires in the middle of
    // the trio's own write. The nested call must return false there, or the write would set off
    // another derivation.
    QObject::connect(&n, &ServicioTextController::textChanged, [&] {
        reentered = trio.sincronizando();
        QVERIFY(!trio.onFieldChanged({}, PesoTrioSource::peso));
    });
    b.setText("30");
    // One known weight derives nothing, yet the callback still runs, which brings the count to 1.
    trio.onFieldChanged([&] { ++notified; }, PesoTrioSource::bruto);
    t.setText("12.5");
    // Now 30 - 12.5 is written into the net, and true reports that a derivation took place.
    QVERIFY(trio.onFieldChanged([&] { ++notified; }, PesoTrioSource::tara));
    QVERIFY(reentered);
    QCOMPARE(n.text(), QStringLiteral("17.5"));
    QCOMPARE(trio.fuente(), std::optional<PesoTrioSource>(PesoTrioSource::peso));
    // Once for the edit without a derivation, twice for the one with.
    QCOMPARE(notified, 3);
}

KORVAN_TEST_MAIN(TstServicioSheetPesoTrio)

} // namespace tst_servicio_sheet_peso_trio

#include "tst_servicio_sheet_peso_trio.moc"
