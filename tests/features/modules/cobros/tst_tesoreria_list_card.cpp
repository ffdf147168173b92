/*
 * Builds the chip and row widgets of a treasury list card directly and reads back their labels,
 * colours, tooltips and size hints. For the two table-driven tests, Qt Test feeds the rows of a
 * _data slot one at a time to the slot named without that suffix, which picks them up with QFETCH.
 * The last test has no table: it checks how title and amount share the width, then saves snapshots
 * of the row at its narrowest.
 */
#include "features/modules/cobros/ui/tesoreria_list_card.h"

#include "core/formatting/app_format.h"
#include "features/modules/cobros/models/cobro.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QTest>

namespace tst_tesoreria_list_card {

using namespace test_support;

class TstTesoreriaListCard : public QObject
{
    Q_OBJECT
private slots:
    void operationChipByState_data();
    void operationChipByState();
    void methodChipAndRow_data();
    void methodChipAndRow();
    void titleKeepsTheAmountWhole();
};

void TstTesoreriaListCard::operationChipByState_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("tooltip");
    // The blanks and capitals belong to the case: " BORRADOR " must still be recognised as a
    // draft, so the state has to be trimmed and compared without regard to case.
    QTest::newRow("draft in capitals") << " BORRADOR " << "Borrador" << QColor(0x3B, 0x82, 0xF6)
                                       << "Ingreso en borrador: selecciónalo y confirma desde el botón inferior.";
    QTest::newRow("void") << "anulado" << "Anulado" << QColor(0x94, 0xA3, 0xB8) << "Este Ingreso está anulado en tesorería.";
    // Confirmed is the fallback look, so even a state such as "pendiente" gets the green chip.
    QTest::newRow("anything else") << "pendiente" << "Confirmado" << QColor(0x22, 0xC5, 0x5E)
                                   << "Ingreso confirmado en tesorería (ya no editable).";
}

void TstTesoreriaListCard::operationChipByState()
{
    QFETCH(QString, estado);
    QFETCH(QString, etiqueta);
    QFETCH(QColor, color);
    QFETCH(QString, tooltip);
    Cobro c;
    c.estado = estado;
    // The unique_ptr owns the chip, so it is freed even when a failing QCOMPARE returns from the
    // slot early.
    std::unique_ptr<TesoreriaOperacionTesoreriaChip> chip(TesoreriaOperacionTesoreriaChip::fromCobro(c));
    QCOMPARE(chip->aspecto().etiqueta, etiqueta);
    QCOMPARE(chip->aspecto().color, color);
    QCOMPARE(chip->toolTip(), tooltip);
    // No line limit: the whole label fits the chip.
    QVERIFY(chip->sizeHint().width() > QFontMetrics(tesoreria_chip::fuente(chip.get())).horizontalAdvance(etiqueta) + 20);
}

void TstTesoreriaListCard::methodChipAndRow_data()
{
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("conMetodo");
    QTest::addColumn<QString>("tooltipVisto");
    QTest::newRow("method and tooltip") << " Yape " << "  Método del último cobro " << true << "Método del último cobro";
    QTest::newRow("blank tooltip") << "Efectivo" << "   " << true << "";
    // A method of blanks only counts as no method: the row has no method chip, is not scrollable
    // and leaves the tooltip "Método" unused.
    QTest::newRow("blank method") << "  " << "Método" << false << "";
}

void TstTesoreriaListCard::methodChipAndRow()
{
    QFETCH(QString, metodo);
    QFETCH(QString, tooltip);
    QFETCH(bool, conMetodo);
    QFETCH(QString, tooltipVisto);
    auto *op = new TesoreriaOperacionTesoreriaChip(QStringLiteral("Confirmado"), QStringLiteral("check_circle"),
                                                   QColor(0x22, 0xC5, 0x5E), QStringLiteral("t"));
    TesoreriaListCardMetodoYOperacionRow fila(metodo, tooltip, op);
    QCOMPARE(fila.operacionChip(), op);
    QCOMPARE(fila.desplazable(), conMetodo);
    QCOMPARE(fila.metodoChip() != nullptr, conMetodo);
    // metodoChip() is null in the blank-method row, so reading it outside this guard would crash.
    if (conMetodo) {
        QCOMPARE(fila.metodoChip()->metodo(), metodo.trimmed());
        QCOMPARE(fila.metodoChip()->toolTip(), tooltipVisto);
    }
}

void TstTesoreriaListCard::titleKeepsTheAmountWhole()
{
    useTheme(false);
    TesoreriaListCardTitleAmountRow fila(QStringLiteral("Transportes y Servicios Generales del Sur S.A.C."),
                                         Decimal::fromInteger(1234567), QStringLiteral("USD"), Qt::red);
    QCOMPARE(fila.montoTexto(), formatAppCurrency(Decimal::fromInteger(1234567), QStringLiteral("USD")));
    // The title gives way first: its smallest width still holds the whole amount.
    QVERIFY(fila.minimumSizeHint().width()
            >= QFontMetrics(KorvanTheme::cardTitleStyle(&fila).font(&fila)).horizontalAdvance(fila.montoTexto()));
    // At the minimum width the long company name cannot fit beside the amount, so the snapshots
    // show the tightest layout.
    fila.resize(fila.minimumSizeHint().width(), fila.sizeHint().height());
    saveSnapshotsInThemes(&fila, QStringLiteral("tesoreria_titulo_monto"), {});
}

KORVAN_UI_TEST_MAIN(TstTesoreriaListCard)

} // namespace tst_tesoreria_list_card

#include "tst_tesoreria_list_card.moc"
