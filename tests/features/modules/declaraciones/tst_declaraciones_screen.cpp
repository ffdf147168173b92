/*
 * Drives the declaration screen as a user would, against faked server answers and a clock set by
 * hand. Pantalla prepares the clock, the fv621 answer and the chosen month, then builds and shows
 * the screen. A test adjusts answers or phases first, runs cargado() until loading ends, and then
 * reads the metric cards, clicks the buttons or moves the wizard by its steps. Snapshots are saved
 * along the way for several widths.
 */
#include "declaraciones_fixture.h"

#include "features/modules/declaraciones/ui/declaraciones_screen.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/sire/ui/stepper_declaracion_fv621.h"
#include "features/modules/sire/ui/wizard_swipe_pager.h"

#include "theme_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "test_main.h"

namespace tst_declaraciones_screen {

using namespace declaraciones_test;
using namespace test_support;

namespace {

const QString kResumen = QStringLiteral("/api/auth/contabilidad/fv621/resumen");

// With these figures IGV is 700 - 1000 = -300 and the income tax advance is 500. The RUC is a
// parameter because the due date depends on its last digit; a null cierre leaves the period not
// yet presented.
QJsonObject fv621(const QString &ruc)
{
    return QJsonObject{{"empresa", QJsonObject{{"ruc", ruc}}},
                       {"cierre", QJsonValue::Null},
                       {"resumen_igv", QJsonObject{{"igv_debito", 700}, {"igv_credito", 1000}}},
                       {"resumen_renta", QJsonObject{{"pago_cuenta", 500}}}};
}

struct Pantalla
{
    // The clock, the answer and the month are in place before the screen exists, so its first load
    // already sees them. 15:00 UTC falls on the same calendar day in zones from UTC-12 to UTC+8,
    // so hoy does not slip by a day on conversion.
    explicit Pantalla(const QString &ruc = QStringLiteral("20601234561"), QDate hoy = QDate(2026, 4, 20))
    {
        p.time.clock.set(QDateTime(hoy, QTime(15, 0), Qt::UTC));
        p.fake.on("GET", kResumen, FakeResponse::json(200, compacto(fv621(ruc))));
        periodos.setMesPara(DeclaracionesWizard::kScope, QStringLiteral("2026-03"));
        screen = std::make_unique<DeclaracionesScreen>(*p.repo, &periodos, nullptr);
        // Records the link instead of opening a browser and reports success. The lambda holds
        // this, so a Pantalla must stay where it was built.
        screen->setUrlOpener([this](const QUrl &u) {
            abiertas << u;
            return true;
        });
        screen->resize(700, 1100);
        screen->show();
    }
    // A load that ended in an error also counts as finished, so a test that cares must check
    // error() itself. tieneSire() is asked before sire() is used, and a running phase refresh
    // still counts as loading.
    bool cargado()
    {
        return runEventsUntilDoneOrWaiting(p.time, [this] {
            DeclaracionesWizard &w = screen->wizard();
            return !w.cargando() && (w.error() || (w.tieneSire() && w.sire().cargado() && !w.sire().refrescandoFases()));
        });
    }
    // The card must already exist: callers first wait for tarjetaMetrica() to return non-null,
    // since the pointer is used unchecked here.
    QString valorMetrica(int i) const
    {
        return screen->tarjetaMetrica(i)->property("valor").toString();
    }

    // Members are destroyed in reverse order, so the screen goes before the repository and the
    // period store it was given pointers to.
    Presentacion p;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<DeclaracionesScreen> screen;
    QList<QUrl> abiertas;
};

} // namespace

class TstDeclaracionesScreen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and data row, so each starts from the same
    // theme whatever the previous one left set.
    void init() { useTheme(false); }

    void tarjetasDelResumen()
    {
        Pantalla s;
        QVERIFY(s.cargado());
        QTRY_VERIFY(s.screen->tarjetaMetrica(3));
        QVERIFY(s.valorMetrica(0).contains("20-Abr-2026"));
        // IGV is debit minus credit: 700 - 1000 = -300.
        QVERIFY(s.valorMetrica(1).contains("S/ -300"));
        // A balance in favour is carried forward: the total is the advance alone.
        QVERIFY(s.valorMetrica(3).contains("S/ 500"));
    }

    void fechaLimiteSegunHoy_data()
    {
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("tono");
        QTest::newRow("due today: green") << "20601234561" << QDate(2026, 4, 20) << "20-Abr-2026" << int(TonoVencimiento::aTiempo);
        QTest::newRow("the day after: red") << "20601234561" << QDate(2026, 4, 21) << "20-Abr-2026" << int(TonoVencimiento::vencido);
        // The date is past the due date used in the other rows, yet without a RUC there is no last
        // digit to look up, so the result is neutral rather than red.
        QTest::newRow("no RUC: neutral") << "" << QDate(2026, 4, 21) << "—" << int(TonoVencimiento::sinFecha);
    }

    void fechaLimiteSegunHoy()
    {
        QFETCH(QString, ruc);
        QFETCH(QDate, hoy);
        QFETCH(QString, texto);
        QFETCH(int, tono);
        Pantalla s(ruc, hoy);
        QVERIFY(s.cargado());
        QTRY_VERIFY(s.screen->tarjetaMetrica(0));
        QVERIFY(s.valorMetrica(0).contains(texto));
        QCOMPARE(int(s.screen->wizard().tonoFechaLimite()), tono);
        // Green when kept, red when missed, the neutral secondary tone when unknown.
        const QColor color = s.screen->tarjetaMetrica(0)->property("color").value<QColor>();
        // Each line compares two booleans, so the colour must match exactly when the tone does. In
        // the row without a RUC both sides are false, which proves the card is neither green nor
        // red.
        QCOMPARE(color == QColor::fromRgba(0xFF2E7D32), tono == int(TonoVencimiento::aTiempo));
        QCOMPARE(color == QColor::fromRgba(0xFFC62828), tono == int(TonoVencimiento::vencido));
    }

    void cadaPasoYElPortalSol()
    {
        Pantalla s;
        // Both phases must be set before cargado() runs the load: with both books generated the
        // wizard lands on step 3, the one with the SOL button.
        s.p.fase["ventas"] = QJsonObject{{"fase", "generado"}};
        s.p.fase["compras"] = QJsonObject{{"fase", "generado"}};
        QVERIFY(s.cargado());
        QTRY_COMPARE(s.screen->wizard().pasoActual(), 3);
        QTRY_VERIFY(s.screen->botonSol());
        QCOMPARE(s.screen->botonAdelante()->toolTip(), QStringLiteral("Casillas revisadas"));
        // Steps count from 0 but snapshot names from 1, so step 0 is saved as
        // declaraciones_paso_1. The loop ends on step 3, where the clicks below need the wizard to
        // be.
        for (int paso = 0; paso <= 3; ++paso) {
            s.screen->wizard().irAPaso(paso);
            QTest::qWait(400);
            saveSnapshotsInThemes(s.screen.get(), QStringLiteral("declaraciones_paso_%1").arg(paso + 1), {390, 700, 1280}, 1300);
        }
        QTest::mouseClick(s.screen->botonSol(), Qt::LeftButton);
        QTRY_COMPARE(s.abiertas.size(), 1);
        QCOMPARE(s.abiertas.first().toString(), DeclaracionesScreen::solUrl());
        QVERIFY(DeclaracionesScreen::solUrl().startsWith("https://"));
        // Moving forward from step 3 is what marks the SOL registration as done, besides opening
        // step 4.
        QTest::mouseClick(s.screen->botonAdelante(), Qt::LeftButton);
        QCOMPARE(s.screen->wizard().pasoActual(), 4);
        QVERIFY(s.screen->wizard().registradoSol());
        QTest::qWait(400);
        saveSnapshotsInThemes(s.screen.get(), QStringLiteral("declaraciones_paso_5"), {390, 700, 1280}, 1300);
        s.screen->wizard().confirmarPresentacion();
        // The button still exists after confirming, but hidden, so the pointer is checked before
        // its visibility.
        QTRY_VERIFY(s.screen->botonConfirmar() && !s.screen->botonConfirmar()->isVisible());
        saveSnapshotsInThemes(s.screen.get(), QStringLiteral("declaraciones_presentada"), {390, 700, 1280}, 1300);
    }

    void errorDelResumenConReintentar()
    {
        Pantalla s;
        // Takes the place of the 200 answer set by the constructor, and has to do so before
        // cargado() runs the events. The empty body carries no detail text, so the screen must
        // word the error itself.
        s.p.fake.on("GET", kResumen, FakeResponse::json(503, ""));
        QVERIFY(s.cargado());
        QTRY_VERIFY(s.screen->wizard().error().has_value());
        QVERIFY(!s.screen->wizard().error()->contains("Exception"));
        saveSnapshotsInThemes(s.screen.get(), QStringLiteral("declaraciones_error"), {390, 700, 1280}, 600);
    }
};

KORVAN_UI_TEST_MAIN(TstDeclaracionesScreen)

} // namespace tst_declaraciones_screen

#include "tst_declaraciones_screen.moc"
