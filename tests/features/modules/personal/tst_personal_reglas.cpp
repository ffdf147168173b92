/*
 * Checks, row by row, which catalogue texts count as the driver payment: the match ignores case
 * and outer blanks but otherwise needs the whole text.
 */
#include "features/modules/personal/domain/personal_compensacion_reglas.h"

#include <QTest>
#include "test_main.h"

namespace tst_personal_reglas {

class TstPersonalReglas : public QObject
{
    Q_OBJECT
private slots:
    void pagoConductor_data();
    void pagoConductor();
};

void TstPersonalReglas::pagoConductor_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("especifica");
    QTest::addColumn<bool>("expected");
    QTest::newRow("exact") << true << "pago por servicio" << true;
    QTest::newRow("capitals and blanks") << true << "  PAGO POR Servicio \t" << true;
    QTest::newRow("absent") << false << "" << false;
    QTest::newRow("empty") << true << "" << false;
    QTest::newRow("longer name") << true << "Pago por servicio extra" << false;
    // Only outer blanks are forgiven. Two spaces between words make a different text and must not
    // match.
    QTest::newRow("inner blanks differ") << true << "pago  por servicio" << false;
}

void TstPersonalReglas::pagoConductor()
{
    QFETCH(bool, present);
    QFETCH(QString, especifica);
    QFETCH(bool, expected);
    // A QString column cannot say "absent", so the separate flag tells a missing value from an
    // empty one; both are expected to give false.
    const std::optional<QString> value = present ? std::optional<QString>(especifica) : std::nullopt;
    QCOMPARE(esEspecificaPagoConductorCatalogo(value), expected);
}

KORVAN_TEST_MAIN(TstPersonalReglas)

} // namespace tst_personal_reglas

#include "tst_personal_reglas.moc"
