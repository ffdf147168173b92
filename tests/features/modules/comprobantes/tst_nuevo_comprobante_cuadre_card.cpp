/*
 * Shows the balance card as a real widget over a sheet state built by the shared fixture, and
 * reads its labels, bar and banner back. A test describes the sheet through hoja(), turns it into
 * a state with crear() and hands that state to the card, which keeps following it, so the state
 * has to outlive the card. The data-driven test checks a fresh card against expected texts; the
 * next one changes only the state while the card is showing. The last slot renders four situations
 * for snapshots at three widths.
 */
#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_cuadre_card.h"

#include "nuevo_comprobante_fixture.h"
#include "theme_test_support.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include "test_main.h"

namespace tst_nuevo_comprobante_cuadre_card {

using nuevo_comprobante_fixture::Hoja;

// One expense paid in full (100.00), one paid 200.00 of 200.00, one paid
// 200.00 of 300.00 (more payments may still come for it).
const QByteArray kPagado100 = R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100}])";
const QByteArray kPagado200 = R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":200,"pagado":200}])";
const QByteArray kPagado200De300 =
    R"([{"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":300,"pagado":200,"pendiente":100}])";
const QByteArray kBorrador = R"({"id_comprobante":12,"estado":"borrador"})";

// Describes a sheet without building it; crear() does that. A draft needs both its id and its
// first JSON, and the 12 set here is the id_comprobante inside kBorrador, so the two change
// together.
Hoja hoja(const QByteArray &gastos, bool borrador, const QString &tipo, const QString &total, const QString &lineas)
{
    Hoja h;
    h.gastos = gastos;
    if (borrador) {
        h.borrador = 12;
        h.inicial = kBorrador;
    }
    h.tipo = tipo;
    h.total = total;
    h.lineas = lineas;
    return h;
}

// The balance card of step 3 over the sheet's state: the figures it shows,
// the status banner and the IGV row, and that it follows the state.
class TstNuevoComprobanteCuadreCard : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row, so a theme left behind by the
    // snapshots cannot reach the colour checks.
    void init() { test_support::useTheme(false); }

    void estados_data()
    {
        QTest::addColumn<QByteArray>("gastos");
        QTest::addColumn<bool>("borrador");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("lineas");
        QTest::addColumn<QString>("diferencia");
        QTest::addColumn<int>("progreso"); // in thousandths
        QTest::addColumn<bool>("conIgv");
        QTest::addColumn<QString>("estado");

        // A total of 0 never balances: D is the items' sum and nothing is covered.
        QTest::newRow("nuevo con total 0") << kPagado100 << false << "factura" << "0" << "40@1" << "S/ 40.00" << 0
                                           << true << "La diferencia debe ser 0";
        // A line within a cent of a whole amount counts whole, so the cent is
        // shown off a whole amount: one cent is within the tolerance, three are not.
        QTest::newRow("100.51 contra 100.50 cuadra") << kPagado100 << false << "factura" << "100.50" << "100.51@1,0"
                                                     << "S/ 0.01" << 1000 << true << "Listo para guardar";
        QTest::newRow("100.53 contra 100.50 no cuadra") << kPagado100 << false << "factura" << "100.50" << "100.53@1,0"
                                                        << "S/ 0.03" << 1000 << true << "La diferencia debe ser 0";
        // Items above the total: D is the distance, the bar is full.
        QTest::newRow("ítems por encima del total") << kPagado100 << false << "factura" << "100" << "120@1,0"
                                                    << "S/ 20.00" << 1000 << true << "La diferencia debe ser 0";
        QTest::newRow("boleta sin base ni IGV") << kPagado100 << false << "boleta" << "100" << "100@1" << "S/ 0.00"
                                                << 1000 << false << "Listo para guardar";
        // The lines equal the voucher's total, so D is 0.00 and the bar is full, yet the voucher
        // covers 100.00 of the 200.00 paid. On a sheet without a draft that counts as partial, not
        // as an error.
        QTest::newRow("nuevo que no cubre el gasto") << kPagado200 << false << "factura" << "100" << "100@1"
                                                     << "S/ 0.00" << 1000 << true
                                                     << "Parcial · podés seguir con otro CPE";
        // Same expense and amounts as the row above, but on a draft. The 200.00 expense is fully
        // paid, so no later payment can account for the 100.00 left over and the banner announces
        // a certificate.
        QTest::newRow("borrador: constancia por el saldo") << kPagado200 << true << "factura" << "100" << "100@1"
                                                           << "S/ 0.00" << 1000 << true
                                                           << "Se generará constancia por el saldo";
        // Only 200.00 of the 300.00 is paid here. With 100.00 still pending the gap may yet close,
        // so the certificate is not announced.
        QTest::newRow("borrador: el gasto aún puede pagarse") << kPagado200De300 << true << "factura" << "100"
                                                              << "100@1" << "S/ 0.00" << 1000 << true
                                                              << "Aún falta cubrir el gasto";
        QTest::newRow("borrador listo") << kPagado100 << true << "factura" << "100" << "100@1" << "S/ 0.00" << 1000
                                        << true << "Listo para confirmar";
    }

    void estados()
    {
        QFETCH(QByteArray, gastos);
        QFETCH(bool, borrador);
        QFETCH(QString, tipo);
        QFETCH(QString, total);
        QFETCH(QString, lineas);
        QFETCH(QString, estado);
        const std::unique_ptr<NuevoComprobanteSheetState> s = hoja(gastos, borrador, tipo, total, lineas).crear();
        NuevoComprobanteCuadreCard card(*s);
        card.resize(700, card.sizeHint().height());
        // isVisible() is true only once a widget and its parents are shown, so the check on the
        // IGV row depends on this call.
        card.show();
        QTEST(card.diferencia()->text(), "diferencia");
        QTEST(card.progreso()->value(), "progreso");
        // These two figures are compared with the state's own sums, so they check that the card
        // shows the right one in the right format; the difference and the bar are held to literal
        // values.
        QCOMPARE(card.items()->text(), formatAppCurrency(s->totalItems(), QStringLiteral("PEN")));
        QCOMPARE(card.comprobante()->text(), formatAppCurrency(s->totalComprobante(), QStringLiteral("PEN")));
        QTEST(card.filaIgv()->isVisible(), "conIgv");
        QCOMPARE(card.estadoTexto()->text(), estado);
        QCOMPARE(card.estado()->toolTip(), estado);
        // Green figures only when the lines balance.
        const bool cuadra = s->cuadraCorrectamente();
        // Compares two booleans, so green figures on an unbalanced sheet fail just as a balanced
        // sheet without green does.
        QCOMPARE(card.diferencia()->palette().color(QPalette::WindowText) == QColor::fromRgba(NuevoComprobanteCuadreCard::kVerdeCuadre),
                 cuadra);
    }

    // The card is told nothing after it is built. Each check comes straight after a setter with no
    // event loop turn between, so the card has to update within the state's own change signal.
    void sigueAlEstado()
    {
        const std::unique_ptr<NuevoComprobanteSheetState> s =
            hoja(kPagado100, false, QStringLiteral("factura"), QStringLiteral("118"), QStringLiteral("100@1,0")).crear();
        NuevoComprobanteCuadreCard card(*s);
        card.resize(390, card.sizeHint().height());
        card.show();
        // The balance line takes the 18.00 left: items 118.00 = 100.00 base + 18.00 IGV.
        QCOMPARE(card.items()->text(), QStringLiteral("S/ 118.00"));
        QCOMPARE(card.base()->text(), QStringLiteral("S/ 100.00"));
        QCOMPARE(card.igv()->text(), QStringLiteral("S/ 18.00"));
        QCOMPARE(card.estadoTexto()->text(), QStringLiteral("Listo para guardar"));

        s->setTipo(QStringLiteral("boleta"));
        QVERIFY(!card.filaIgv()->isVisible());
        // The prefix for dollars is not pinned to a text: the amount must survive the change and
        // the soles prefix must go.
        s->setMoneda(QStringLiteral("USD"));
        QVERIFY2(card.comprobante()->text().contains(QLatin1String("118.00"))
                     && !card.comprobante()->text().startsWith(QLatin1String("S/")),
                 qPrintable(card.comprobante()->text()));
        s->agregarDetalle();
        // A price of 130 is more than the whole total of 118.00, so the sheet stops balancing and
        // both the banner and the figure's colour must fall back.
        s->setUnitarioTexto(0, QStringLiteral("130"));
        QCOMPARE(card.estadoTexto()->text(), QStringLiteral("La diferencia debe ser 0"));
        QVERIFY(card.diferencia()->palette().color(QPalette::WindowText) != QColor::fromRgba(NuevoComprobanteCuadreCard::kVerdeCuadre));
    }

    void fotos()
    {
        struct Foto
        {
            const char *nombre;
            Hoja hoja;
        };
        const QList<Foto> fotos{
            {"sin_cuadrar", hoja(kPagado100, false, QStringLiteral("factura"), QStringLiteral("100.50"), QStringLiteral("100.53@1,0"))},
            {"listo", hoja(kPagado100, false, QStringLiteral("factura"), QStringLiteral("118"), QStringLiteral("100@1,0"))},
            {"parcial", hoja(kPagado200, false, QStringLiteral("boleta"), QStringLiteral("100"), QStringLiteral("100@1"))},
            {"constancia", hoja(kPagado200, true, QStringLiteral("factura"), QStringLiteral("100"), QStringLiteral("100@1"))},
        };
        for (const Foto &f : fotos) {
            const std::unique_ptr<NuevoComprobanteSheetState> s = f.hoja.crear();
            QWidget fondo;
            fondo.setAutoFillBackground(true);
            auto *col = new QVBoxLayout(&fondo);
            col->setContentsMargins(16, 16, 16, 16);
            // The card is a child of fondo, which is declared after the state, so it is destroyed
            // before the state it refers to.
            auto *card = new NuevoComprobanteCuadreCard(*s, &fondo);
            col->addWidget(card);
            // The stretch takes the spare height, so the card stays at its own height at the top
            // of the 300 px window.
            col->addStretch(1);
            fondo.resize(390, 300);
            fondo.show();
            test_support::saveSnapshotsInThemes(&fondo, QStringLiteral("nuevo_comprobante_cuadre_") + QLatin1String(f.nombre),
                                                {390, 700, 1280}, 300);
            QVERIFY(card->estadoTexto()->isVisible());
        }
    }
};

KORVAN_UI_TEST_MAIN(TstNuevoComprobanteCuadreCard)

} // namespace tst_nuevo_comprobante_cuadre_card

#include "tst_nuevo_comprobante_cuadre_card.moc"
