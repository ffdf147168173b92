/*
 * Tests the list of goods on a guide without any widgets: adding and removing lines, catalogue
 * suggestions, and the reading and validation of quantities. Lines are edited by index, but each
 * has a key that stays with it when removals shift the indexes. Quantities are kept as typed text
 * and turned into numbers only when cantidadDe or validar needs them.
 */
#include "features/modules/facturacion/guias/domain/guia_lineas_bienes.h"

#include <QTest>
#include "test_main.h"

namespace tst_guia_lineas_bienes {

class TstGuiaLineasBienes : public QObject
{
    Q_OBJECT
private slots:
    void linesAddRemoveKeepKeys();
    void suggestions_data();
    void suggestions();
    void quantityThroughTheAmountReader_data();
    void quantityThroughTheAmountReader();
};

void TstGuiaLineasBienes::linesAddRemoveKeepKeys()
{
    GuiaLineasBienes lineas;
    QCOMPARE(lineas.count(), 1);
    QCOMPARE(lineas.lineas().front().cantidad, QStringLiteral("1"));
    QCOMPARE(lineas.lineas().front().unidad, QStringLiteral("NIU"));
    // A list never drops its last line: quitarLinea refuses and returns false while only one is
    // left.
    QVERIFY(!lineas.puedeQuitar());
    QVERIFY(!lineas.quitarLinea(0));

    lineas.agregarLinea();
    lineas.agregarLinea();
    lineas.setDescripcion(1, QStringLiteral("Arena"));
    // Units are normalised when set: blanks are trimmed and "kg" becomes the code "KGM".
    lineas.setUnidad(2, QStringLiteral(" kg "));
    QCOMPARE(lineas.lineas().at(2).unidad, QStringLiteral("KGM"));
    // Taken before the removal, because indexes 1 and 2 become 0 and 1 after it and only the keys
    // still tell the lines apart.
    const quint64 second = lineas.lineas().at(1).key;
    const quint64 third = lineas.lineas().at(2).key;
    QVERIFY(lineas.quitarLinea(0));
    // The lines below move up with their keys; the removed one is kept.
    QCOMPARE(lineas.indexOfKey(second), 0);
    QCOMPARE(lineas.indexOfKey(third), 1);
    QCOMPARE(lineas.lineas().front().descripcion, QStringLiteral("Arena"));
    QCOMPARE(lineas.lineasQuitadas().size(), size_t(1));
    QVERIFY(lineas.quitarLinea(1));
    QVERIFY(!lineas.puedeQuitar());
    QCOMPARE(lineas.lineasQuitadas().size(), size_t(2));
}

// The catalogue has 61 entries, 60 of them sand. Blank text stops at 50, while typed text is not
// capped and returns all 60 matches.
void TstGuiaLineasBienes::suggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::newRow("empty text: the first 50") << "  " << 50 << "Arena fina 0";
    QTest::newRow("a word in any case: every match") << "ARENA" << 60 << "Arena fina 0";
    QTest::newRow("inside a word") << "piedr" << 1 << "Piedra chancada";
    QTest::newRow("free text matching nothing") << "Cemento Sol" << 0 << "";
}

void TstGuiaLineasBienes::suggestions()
{
    QFETCH(QString, typed);
    QFETCH(int, count);
    QFETCH(QString, first);
    QStringList catalogo;
    for (int i = 0; i < 60; ++i)
        catalogo << QStringLiteral("Arena fina %1").arg(i);
    catalogo << QStringLiteral("Piedra chancada");
    const QStringList shown = GuiaLineasBienes::sugerencias(catalogo, typed);
    QCOMPARE(shown.size(), count);
    // value(0) gives an empty string for an empty list, which is what the row without matches
    // expects.
    QCOMPARE(shown.value(0), first);
}

// A comma followed by one digit is a decimal mark, but followed by three it groups thousands:
// "1,5" is 1.50 and "1,250" is 1250.00. In the last row the quantity reads well and only the blank
// description fails.
void TstGuiaLineasBienes::quantityThroughTheAmountReader_data()
{
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("cantidad");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("decimal comma") << "Arena" << "1,5" << "1.50" << "";
    QTest::newRow("thousands comma") << "Arena" << "1,250" << "1250.00" << "";
    QTest::newRow("blanks around") << "Arena" << " 12.5 " << "12.50" << "";
    QTest::newRow("letters") << "Arena" << "12 kg" << "" << "Revisa la línea 2 de bienes a trasladar.";
    QTest::newRow("zero") << "Arena" << "0" << "" << "Revisa la línea 2 de bienes a trasladar.";
    QTest::newRow("blank") << "Arena" << "" << "" << "Revisa la línea 2 de bienes a trasladar.";
    QTest::newRow("ambiguous grouping") << "Arena" << "1.234,50" << "" << "Revisa la línea 2 de bienes a trasladar.";
    QTest::newRow("no description") << "  " << "3" << "3.00" << "Revisa la línea 2 de bienes a trasladar.";
}

void TstGuiaLineasBienes::quantityThroughTheAmountReader()
{
    QFETCH(QString, descripcion);
    QFETCH(QString, cantidad);
    QFETCH(QString, value);
    QFETCH(QString, error);
    GuiaLineasBienes lineas;
    // The first line is made valid, with its default quantity of 1, so an error can come only from
    // the second. Messages count from one: index 1 is "línea 2".
    lineas.setDescripcion(0, QStringLiteral("Piedra"));
    lineas.agregarLinea();
    lineas.setDescripcion(1, descripcion);
    lineas.setCantidad(1, cantidad);
    const NumberFieldReading reading = GuiaLineasBienes::cantidadDe(lineas.lineas().at(1));
    // A quantity that cannot be read has no value and compares as an empty string.
    QCOMPARE(reading.value ? reading.value->toString() : QString(), value);
    QCOMPARE(lineas.validar().value_or(QString()), error);
}

KORVAN_TEST_MAIN(TstGuiaLineasBienes)

} // namespace tst_guia_lineas_bienes

#include "tst_guia_lineas_bienes.moc"
