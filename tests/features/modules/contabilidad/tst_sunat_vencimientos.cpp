/*
 * Runs the SUNAT due-date lookup, the JSON form of a schedule row, and whole-sol rounding and
 * formatting against fixed expectations. Qt Test calls a _data slot first, then the slot of the
 * same name once per row, handing the values over through named columns. The date rows exercise
 * the choice between a schedule stored under a per-year preference key and the one built in for
 * 2026. The built-in schedule is also checked month by month, since the expected fallbacks rest on
 * it.
 */
#include "features/modules/contabilidad/services/sunat_vencimientos_service.h"
#include "features/modules/contabilidad/utils/sunat_redondeo.h"

#include "temp_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_sunat_vencimientos {

namespace {

// A stored schedule of some months only, in the shape the program reads.
QString guardadoParcial2026()
{
    // The March row carries the cases that later rows read back through the RUC digit: 1 gives a
    // date other than the built-in 20 April, 4 an empty text, 7 a date-time and 9 a text that is
    // no date. Changing a column here changes what those rows must expect.
    SunatVencimientoRow marzo;
    marzo.anio = 2026;
    marzo.mes = 3;
    marzo.ruc0 = QStringLiteral("2026-04-10");
    marzo.ruc1 = QStringLiteral("2026-04-11");
    marzo.ruc2y3 = QStringLiteral("2026-04-12");
    marzo.ruc4y5 = QString();
    marzo.ruc6y7 = QStringLiteral("2026-04-14T00:00:00");
    marzo.ruc8y9 = QStringLiteral("no es fecha");
    return QString::fromUtf8(QJsonDocument(QJsonArray{marzo.toJson()}).toJson(QJsonDocument::Compact));
}

} // namespace

// Qt Test pairs a slot with its data by name, so fechaLimite and fechaLimite_data must be renamed
// together. Q_OBJECT in a .cpp file needs the generated .moc included at the end.
class TstSunatVencimientos : public QObject
{
    Q_OBJECT
private slots:
    void fechaLimite_data();
    void fechaLimite();
    void cronogramaIncorporadoEnteroYOrdenado();
    void filaIdaYVuelta();
    void redondeo_data();
    void redondeo();
    void formato_data();
    void formato();
};

void TstSunatVencimientos::fechaLimite_data()
{
    QTest::addColumn<int>("anio");
    QTest::addColumn<QString>("guardado"); // empty: nothing stored
    QTest::addColumn<int>("mes");
    QTest::addColumn<int>("digito");
    QTest::addColumn<QDate>("fecha"); // invalid: none

    QTest::newRow("2026-03, digit 1, built in") << 2026 << QString() << 3 << 1 << QDate(2026, 4, 20);
    QTest::newRow("2026-03, digit 0") << 2026 << QString() << 3 << 0 << QDate(2026, 4, 17);
    // A period falls due in the month after it, so December has to roll over into January of the
    // next year.
    QTest::newRow("2026-12, digit 9: due in 2027") << 2026 << QString() << 12 << 9 << QDate(2027, 1, 25);
    QTest::newRow("digits 2 and 3 share: 2") << 2026 << QString() << 6 << 2 << QDate(2026, 7, 17);
    QTest::newRow("digits 2 and 3 share: 3") << 2026 << QString() << 6 << 3 << QDate(2026, 7, 17);
    QTest::newRow("digits 4 and 5 share") << 2026 << QString() << 6 << 5 << QDate(2026, 7, 20);
    QTest::newRow("digits 6 and 7 share") << 2026 << QString() << 6 << 6 << QDate(2026, 7, 21);
    QTest::newRow("digits 8 and 9 share") << 2026 << QString() << 6 << 8 << QDate(2026, 7, 22);
    QTest::newRow("digit out of range reads as 0") << 2026 << QString() << 6 << 12 << QDate(2026, 7, 15);
    QTest::newRow("no such month") << 2026 << QString() << 13 << 1 << QDate();
    QTest::newRow("2027 with nothing stored") << 2027 << QString() << 3 << 1 << QDate();
    QTest::newRow("stored [] counts as absent") << 2026 << "[]" << 3 << 1 << QDate(2026, 4, 20);
    QTest::newRow("stored schedule overrides") << 2026 << guardadoParcial2026() << 3 << 1 << QDate(2026, 4, 11);
    // A usable stored schedule replaces the whole built-in year and is not merged with it: April
    // is absent from the stored one, so the answer is no date although the built-in schedule
    // covers April.
    QTest::newRow("stored: other months have no date") << 2026 << guardadoParcial2026() << 4 << 1 << QDate();
    QTest::newRow("stored: empty column") << 2026 << guardadoParcial2026() << 3 << 4 << QDate();
    QTest::newRow("stored: a date-time reads as its day") << 2026 << guardadoParcial2026() << 3 << 7 << QDate(2026, 4, 14);
    QTest::newRow("stored: unreadable date") << 2026 << guardadoParcial2026() << 3 << 9 << QDate();
    QTest::newRow("stored 2027 is read") << 2027 << R"([{"anio":2027,"mes":1,"ruc1":"2027-02-17"}])" << 1 << 1
                                         << QDate(2027, 2, 17);
    QTest::newRow("mes 3.0 matches 3") << 2027 << R"([{"anio":2027,"mes":3.0,"ruc1":"2027-04-19"}])" << 3 << 1
                                       << QDate(2027, 4, 19);
    QTest::newRow("damaged: not JSON") << 2026 << "[{" << 3 << 1 << QDate(2026, 4, 20);
    QTest::newRow("damaged: an object") << 2026 << R"({"mes":3})" << 3 << 1 << QDate(2026, 4, 20);
    // The first element is sound and would give 1 April. Expecting the built-in 20 April shows
    // that one bad element discards the whole stored array, not just itself.
    QTest::newRow("damaged: an element that is no object") << 2026 << R"([{"anio":2026,"mes":3,"ruc1":"2026-04-01"},7])"
                                                           << 3 << 1 << QDate(2026, 4, 20);
    // A date of the wrong JSON type rejects the schedule and brings back the built-in one, whereas
    // a text that cannot be read as a date only leaves its own column without a date.
    QTest::newRow("damaged: a date that is no text") << 2026 << R"([{"anio":2026,"mes":3,"ruc1":20260401}])" << 3 << 1
                                                     << QDate(2026, 4, 20);
    // Only 2026 has a built-in schedule to fall back on, so a rejected 2027 ends with no date.
    QTest::newRow("damaged 2027 gives nothing") << 2027 << R"([{"mes":"3","ruc1":"2027-04-19"}])" << 3 << 1 << QDate();
}

void TstSunatVencimientos::fechaLimite()
{
    QFETCH(int, anio);
    QFETCH(QString, guardado);
    QFETCH(int, mes);
    QFETCH(int, digito);
    QFETCH(QDate, fecha);
    TempPreferences prefs;
    if (!guardado.isEmpty())
        PreferenceStore::setString(SunatVencimientosService::keyForYear(anio), guardado);
    // No date becomes an invalid QDate, and two default QDates compare equal, so the rows that
    // expect QDate() go through the same comparison as the rest.
    QCOMPARE(SunatVencimientosService::getFechaVencimiento(anio, mes, digito).value_or(QDate()), fecha);
}

void TstSunatVencimientos::cronogramaIncorporadoEnteroYOrdenado()
{
    TempPreferences prefs;
    const QList<SunatVencimientoRow> filas = SunatVencimientosService::cronogramaDefault2026();
    // QCOMPARE leaves the function on failure, so the fixed index 10 used further down is in range
    // once this passes.
    QCOMPARE(filas.size(), 12);
    for (int i = 0; i < filas.size(); ++i) {
        const SunatVencimientoRow &f = filas.at(i);
        QCOMPARE(f.anio, 2026);
        QCOMPARE(f.mes, i + 1);
        // Every column of every month is a real date, and the columns run in order.
        const QStringList columnas = {f.ruc0, f.ruc1, f.ruc2y3, f.ruc4y5, f.ruc6y7, f.ruc8y9, f.buenosContribuyentes};
        // Starts invalid for each month, so the first column has nothing to be compared with.
        // After that the comparison is strict: two columns sharing a date would fail.
        QDate antes;
        for (const QString &c : columnas) {
            const QDate d = QDate::fromString(c, Qt::ISODate);
            QVERIFY2(d.isValid(), qPrintable(c));
            QVERIFY2(!antes.isValid() || d > antes, qPrintable(c));
            antes = d;
        }
    }
    // Index 10 is November, whose date for buenosContribuyentes still falls in December of the
    // same year.
    QCOMPARE(filas.at(10).buenosContribuyentes, QStringLiteral("2026-12-28"));
    QCOMPARE(SunatVencimientosService::getVencimientosOrDefault(2026).size(), 12);
    // The plain getter reports only what is stored and stays empty, while the OrDefault variant
    // above fills in the twelve built-in months.
    QVERIFY(SunatVencimientosService::getVencimientos(2026).isEmpty());
    QCOMPARE(SunatVencimientosService::keyForYear(2026), QStringLiteral("sunat_vencimientos_2026"));
}

void TstSunatVencimientos::filaIdaYVuelta()
{
    // Exercises lenient reading: 2026.9 is cut to 2026 and not rounded up, a null mes becomes 0,
    // and the absent ruc1 becomes an empty text.
    const QJsonObject json = QJsonDocument::fromJson(R"({"anio":2026.9,"mes":null,"ruc0":"2026-01-02","buenos_contribuyentes":"2026-01-09"})")
                                 .object();
    const std::optional<SunatVencimientoRow> fila = SunatVencimientoRow::fromJson(json);
    QVERIFY(fila);
    QCOMPARE(fila->anio, 2026);
    QCOMPARE(fila->mes, 0);
    QCOMPARE(fila->ruc1, QString());
    const QJsonObject escrito = fila->toJson();
    // The input had four keys, yet writing gives nine: anio, mes and the seven date columns, empty
    // ones included.
    QCOMPARE(escrito.keys().size(), 9);
    QCOMPARE(escrito.value("buenos_contribuyentes").toString(), QStringLiteral("2026-01-09"));
    QCOMPARE(escrito.value("anio").toInt(), 2026);
    QCOMPARE(SunatVencimientoRow::fromJson(escrito)->toJson(), escrito);
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Rounding halves to the
// even number would give 2 and -2.
void TstSunatVencimientos::redondeo_data()
{
    QTest::addColumn<double>("monto");
    QTest::addColumn<bool>("nulo");
    QTest::addColumn<qint64>("entero");
    QTest::newRow("2.5") << 2.5 << false << qint64(3);
    QTest::newRow("-2.5") << -2.5 << false << qint64(-3);
    QTest::newRow("12.4") << 12.4 << false << qint64(12);
    QTest::newRow("0.5") << 0.5 << false << qint64(1);
    QTest::newRow("-0.4") << -0.4 << false << qint64(0);
    QTest::newRow("7") << 7.0 << false << qint64(7);
    QTest::newRow("1234567.5") << 1234567.5 << false << qint64(1234568);
    QTest::newRow("null") << 0.0 << true << qint64(0);
}

void TstSunatVencimientos::redondeo()
{
    QFETCH(double, monto);
    QFETCH(bool, nulo);
    QFETCH(qint64, entero);
    // The double and Decimal overloads must agree on each row. The null row passes an empty
    // optional to both and expects 0.
    QCOMPARE(roundSunatEntero(nulo ? std::optional<double>() : std::optional<double>(monto)), entero);
    const std::optional<Decimal> dec = nulo ? std::nullopt : std::optional<Decimal>(Decimal::fromDouble(monto));
    QCOMPARE(roundSunatEntero(dec), entero);
}

void TstSunatVencimientos::formato_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("texto");
    QTest::newRow("0.4") << "0.4" << "S/ 0";
    QTest::newRow("-0.5") << "-0.5" << "S/ -1";
    // Rounding comes before grouping, so 999.5 gains a digit and a thousands comma. The minus sign
    // goes after the currency prefix, as the negative rows show.
    QTest::newRow("999.5") << "999.5" << "S/ 1,000";
    QTest::newRow("1234567.49") << "1234567.49" << "S/ 1,234,567";
    QTest::newRow("-12345.5") << "-12345.5" << "S/ -12,346";
}

void TstSunatVencimientos::formato()
{
    QFETCH(QString, monto);
    QFETCH(QString, texto);
    // The same text reaches the formatter once as an exact Decimal and once as a double. Each
    // monto must parse as a Decimal, because the result is dereferenced directly.
    QCOMPARE(formatSunatEntero(*Decimal::fromString(monto)), texto);
    QCOMPARE(formatSunatEntero(monto.toDouble()), texto);
}

KORVAN_TEST_MAIN(TstSunatVencimientos)

} // namespace tst_sunat_vencimientos

#include "tst_sunat_vencimientos.moc"
