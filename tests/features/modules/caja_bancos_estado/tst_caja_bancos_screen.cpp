/*
 * Runs the bank statement screen against canned HTTP replies and checks what a user would see:
 * which page, view and cards appear, what the search keeps, and how missing accounts, a failed
 * request or a full list are shown. Each test builds its own Fixture, which registers the replies
 * and creates the controller; a test that needs other data changes a reply before calling abrir().
 * That method creates and shows the screen, waits for the load to finish and returns a pointer the
 * fixture still owns. The assertions then read the widgets, and the fake service's request log
 * shows what was reloaded.
 */
#include "features/modules/caja_bancos_estado/ui/caja_bancos_screen.h"

#include "core/formatting/app_format.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/glass_summary_card.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/caja_bancos_estado/ui/estado_cuenta_vistas.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "routes/finanzas_routes.h"
#include "routes/pagos_routes.h"
#include "theme_test_support.h"
#include "widgets/elided_text_label.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_caja_bancos_screen {

using namespace test_routes;
using namespace test_support;

namespace {

// Joins the rows with commas and checks nothing, so each must already be a complete JSON object;
// an empty list gives an empty items array.
QByteArray items(const QStringList &rows)
{
    return "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}";
}

// Account 7 comes first and is the one the width test finds selected, so the fixture registers an
// instrument balance for 7. Account 9 makes a transfer possible, since the button stays disabled
// with fewer than two accounts.
const QByteArray kDosCuentas = R"({"items":[{"id_cuenta":7,"banco":"BCP","moneda":"PEN","saldo_inicial":1200},
                                            {"id_cuenta":9,"banco":"BBVA","moneda":"USD"}]})";

struct Fixture : RegisterServiceFixture
{
    // The instant falls in the same month as the movements below, dated 4, 6 and 8 March 2025,
    // which puts them in the period the screen opens on.
    explicit Fixture(const QByteArray &cuentas = kDosCuentas)
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , pagos(api<PagosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , empresa(api<EmpresaApi>())
    {
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
        // The card figures follow from these replies: 1000 from the service plus 850.50 collected
        // gives 1850.50 in the first card, and taking off 300, 100 and two ITF charges of 0.01
        // leaves 1450.48 in the last. The account's saldo_inicial of 1200 plays no part in either.
        service.on("GET", kCobros,
                   FakeResponse::json(200, items({R"({"id_cobro":1,"fecha_cobro":"2025-03-04","monto":850.5,"estado":"confirmado","id_servicio":1,"tercero_nombre":"Transportes Andinos S.A.C.","economico_ambito":"operativo"})"})));
        service.on("GET", kPagos,
                   FakeResponse::json(200, items({R"({"id_pago":2,"fecha_pago":"2025-03-06","monto":300,"descripcion_pago":"Peajes · Lima Sur","itf":0.01})"})));
        service.on("GET", kPagosAgrupados, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kTransferencias,
                   FakeResponse::json(200, items({R"({"id_transferencia":3,"fecha_movimiento":"2025-03-08","monto":100,"id_instrumento_origen":7,"id_instrumento_destino":9,"es_entrada_cuenta":false,"alias_destino":"Ahorros","banco_destino":"BBVA","itf":0.01})"})));
        service.on("GET", pagosSaldoInstrumentoPath(7), FakeResponse::json(200, R"({"saldo":1000})"));
        controller = std::make_unique<CajaBancosController>(empresa, cobros, pagos, cajaBancos, periodo);
    }
    // The fixture keeps ownership, so the returned pointer is valid only while the fixture lives
    // and until another abrir() replaces the screen.
    CajaBancosScreen *abrir(int ancho)
    {
        screen = std::make_unique<CajaBancosScreen>(*controller, periodo, nullptr, nullptr);
        // Stands in for whatever would open a transfer, so a click only raises the counter.
        screen->setTransferenciaOpener([this](QWidget *, CajaBancosController &) { ++transferenciasAbiertas; });
        screen->resize(ancho, 820);
        screen->show();
        // QVERIFY leaves its enclosing function with a plain return, which a function returning a
        // pointer cannot contain, hence the lambda. A failure is recorded, but only the lambda
        // ends and abrir() carries on.
        [this] { QVERIFY(QTest::qWaitForWindowExposed(screen.get())); }();
        // Being idle does not prove that a load took place, as it could also mean that none has
        // started; the recorded accounts request rules that out.
        [this] { QTRY_VERIFY_WITH_TIMEOUT(service.requestsTo("GET", kEmpresaCuentas).size() > 0 && !controller->loading(), 10000); }();
        // Runs the event loop a little longer so that queued layout work can finish before the
        // tests read geometry.
        QTest::qWait(50);
        return screen.get();
    }
    // Reads the full text rather than the elided one on display. Call abrir() first, and keep
    // every entry of tarjetas() a GlassSummaryCard, because the cast is not checked.
    QString tarjeta(int i) const
    {
        return static_cast<GlassSummaryCard *>(screen->tarjetas().at(i))->valueView()->text();
    }

    CobrosRepository cobros;
    PagosRepository pagos;
    CajaBancosRepository cajaBancos;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    // Members are destroyed from the bottom up: the screen goes before the controller it was
    // given, and the controller before the period store and repositories it was built from. Keep
    // that order when adding members.
    std::unique_ptr<CajaBancosController> controller;
    std::unique_ptr<CajaBancosScreen> screen;
    int transferenciasAbiertas = 0;
};

} // namespace

class TstCajaBancosScreen : public QObject
{
    Q_OBJECT
private slots:
    void estadoDeCuentaPorAncho_data();
    void estadoDeCuentaPorAncho();
    void sinCuentas();
    void unaCuentaNoTransfiere();
    void busquedaSinCoincidencias();
    void estrecharConservaBusqueda();
    void falloNoEsCero();
    void respuestaLlenaSinSaldo();
};

// From 600 px a table with the cards in one row; narrower, the list and a 2 × 2 grid.
void TstCajaBancosScreen::estadoDeCuentaPorAncho_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("angosto");
    QTest::addColumn<bool>("rejilla");
    QTest::newRow("1280") << 1280 << false << false;
    // 700 px still has the table but already the folded search, so it separates the two
    // breakpoints; 1280 alone covers the open toolbar.
    QTest::newRow("700") << 700 << false << false;
    QTest::newRow("600") << 600 << false << false;
    QTest::newRow("599") << 599 << true << true;
    QTest::newRow("390") << 390 << true << true;
}

void TstCajaBancosScreen::estadoDeCuentaPorAncho()
{
    QFETCH(int, ancho);
    QFETCH(bool, angosto);
    QFETCH(bool, rejilla);
    Fixture f;
    CajaBancosScreen *s = f.abrir(ancho);
    // Page 2 holds the statement; sinCuentas() finds page 0 when there are no accounts.
    QCOMPARE(s->cuerpo()->currentIndex(), 2);
    // Contents with a larger minimum width would widen the window, and the checks below would then
    // run at another width.
    QCOMPARE(s->width(), ancho);
    QWidget *vista = angosto ? static_cast<QWidget *>(s->lista()) : s->tabla();
    QCOMPARE(s->estado()->currentWidget(), vista);
    const QList<QWidget *> cards = s->tarjetas();
    QCOMPARE(cards.size(), 4);
    // The second card stays beside the first in both layouts; the third is the one that drops to a
    // new row in the grid.
    QCOMPARE(cards.at(1)->y() > cards.at(0)->y(), false);
    QCOMPARE(cards.at(2)->y() > cards.at(0)->y(), rejilla);
    // Every figure whole, in the row or in the grid.
    for (QWidget *card : cards) {
        const ElidedTextLabel *valor = static_cast<GlassSummaryCard *>(card)->valueView();
        QCOMPARE(valor->displayedText(), valor->text());
    }
    // The search folds into its icon below 720 px, with the longer prompt when opened.
    QCOMPARE(s->barraBusqueda()->isCompactLayout(), ancho < CajaBancosScreen::anchoBarraCompacta);
    QCOMPARE(s->barraBusqueda()->expandedHint(), QStringLiteral("Buscar movimiento o detalle..."));
    // The filters stand whole inside the toolbar's frame.
    QWidget *periodo = s->periodoButton();
    // Both right edges are mapped into the screen's coordinates, as the widgets need not share a
    // parent. The button must end at least 8 px before the toolbar does.
    QVERIFY(periodo->mapTo(s, QPoint(periodo->width(), 0)).x() <= s->barraBusqueda()->mapTo(s, QPoint(s->barraBusqueda()->width(), 0)).x() - 8);
    // One month (the current one) opens on the service's balance.
    QCOMPARE(f.tarjeta(0), formatAppCurrency(*Decimal::fromString(u"1850.50"), QStringLiteral("PEN")));
    QCOMPARE(f.tarjeta(3), formatAppCurrency(*Decimal::fromString(u"1450.48"), QStringLiteral("PEN")));
    QCOMPARE(s->cuentas()->currentText(), QStringLiteral("BCP · Soles"));
    QCOMPARE(s->cuentas()->itemText(1), QStringLiteral("BBVA · Dólares"));
    QVERIFY(s->transferir()->isEnabled());
    QTest::mouseClick(s->transferir(), Qt::LeftButton);
    QCOMPARE(f.transferenciasAbiertas, 1);
    QVERIFY(!s->banner()->isVisible());
    // The F5 of the screen reloads the statement.
    const int antes = f.service.requestsTo("GET", kCobros).size();
    // The key goes to the search field, so the shortcut has to work while the user is typing
    // there.
    QTest::keyClick(s->buscar(), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kCobros).size(), antes + 1, 10000);
    saveSnapshotsInThemes(s, QStringLiteral("pantalla"), {ancho}, 820);
}

void TstCajaBancosScreen::sinCuentas()
{
    Fixture f("{\"items\":[]}");
    CajaBancosScreen *s = f.abrir(700);
    QCOMPARE(s->cuerpo()->currentIndex(), 0);
    QVERIFY(!s->transferir()->isEnabled());
    saveSnapshotsInThemes(s, QStringLiteral("pantalla_sin_cuentas"), {390, 700, 1280}, 600);
}

void TstCajaBancosScreen::unaCuentaNoTransfiere()
{
    Fixture f(R"({"items":[{"id_cuenta":7,"banco":"BCP"}]})");
    CajaBancosScreen *s = f.abrir(1280);
    // One account is enough for the statement page, but a transfer needs a second one.
    QCOMPARE(s->cuerpo()->currentIndex(), 2);
    QVERIFY(!s->transferir()->isEnabled());
}

// A search that keeps nothing says so; clearing it brings the opening row back.
void TstCajaBancosScreen::busquedaSinCoincidencias()
{
    Fixture f;
    CajaBancosScreen *s = f.abrir(1280);
    // Nothing matches because the fixture's payment carries no commission, so the statement has no
    // commission row.
    QTest::keyClicks(s->buscar(), QStringLiteral("comision"));
    QCOMPARE(s->estado()->currentWidget(), s->paginaMensaje());
    QCOMPARE(s->mensajeEstado()->text(), QStringLiteral("Ningún movimiento coincide con la búsqueda"));
    saveSnapshotsInThemes(s, QStringLiteral("pantalla_sin_coincidencias"), {390, 1280}, 700);
    s->buscar()->clear();
    // The table can only return if the screen is at 600 px or more again after the snapshots.
    QCOMPARE(s->estado()->currentWidget(), s->tabla());
    // The opening row, the collection, the payment and the transfer.
    QCOMPARE(s->tabla()->model()->rowCount(), 4);
    QVERIFY(s->tabla()->model()->records().first().esSaldoInicial);
    // Only the transfer has id 3; the opening row drops out as well.
    QTest::keyClicks(s->buscar(), QStringLiteral("id 3"));
    QCOMPARE(s->tabla()->model()->rowCount(), 1);
}

// Narrowed from 800 to 500: the grid and the narrow list, the search kept.
void TstCajaBancosScreen::estrecharConservaBusqueda()
{
    Fixture f;
    CajaBancosScreen *s = f.abrir(800);
    QTest::keyClicks(s->buscar(), QStringLiteral("peajes"));
    QCOMPARE(s->tabla()->model()->rowCount(), 1);
    s->resize(500, 820);
    // The switch follows the resize event, so it is awaited rather than read at once. The same
    // goes for the card positions below.
    QTRY_COMPARE(s->estado()->currentWidget(), static_cast<QWidget *>(s->lista()));
    QVERIFY(s->barraBusqueda()->isCompactLayout());
    QCOMPARE(s->buscar()->text(), QStringLiteral("peajes"));
    QCOMPARE(s->lista()->model()->rowCount(), 1);
    QTRY_VERIFY(s->tarjetas().at(2)->y() > s->tarjetas().at(0)->y());
}

// After a failed load: the banner, "—" for flows and balance, and the error in
// place of a statement whose opening row would read as a real balance.
void TstCajaBancosScreen::falloNoEsCero()
{
    Fixture f;
    // Replaces the fixture's good reply before abrir(), so that the first load already gets the
    // failure.
    f.service.on("GET", kTransferencias, FakeResponse::text(503, "Service Unavailable"));
    CajaBancosScreen *s = f.abrir(1280);
    QVERIFY(s->banner()->isVisible());
    QVERIFY(!s->banner()->text().isEmpty());
    QVERIFY(!s->banner()->text().contains(QStringLiteral("Exception")));
    // Collections and payments were answered, yet no card shows a partial sum.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.tarjeta(i), QStringLiteral("—"));
    QCOMPARE(s->estado()->currentWidget(), s->paginaMensaje());
    QCOMPARE(s->mensajeEstado()->text(), s->banner()->text());
    saveSnapshotsInThemes(s, QStringLiteral("pantalla_error"), {390, 700, 1280}, 640);
}

// A full answer may be cut: the statement says so and "Saldo" shows no figure.
void TstCajaBancosScreen::respuestaLlenaSinSaldo()
{
    Fixture f;
    QStringList muchos;
    // Fills the list exactly to the limit, where a complete answer looks the same as one cut
    // short. arg(i) replaces both %1 markers, so the two ids in a row are equal.
    for (int i = 1; i <= CajaBancosController::kLimiteListas; ++i)
        muchos << QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"2025-03-04","monto":1,"estado":"confirmado","id_servicio":%1})").arg(i);
    f.service.on("GET", kCobros, FakeResponse::json(200, items(muchos)));
    CajaBancosScreen *s = f.abrir(1280);
    QVERIFY(s->avisoCorte()->isVisible());
    // The number is written out while the loop follows kLimiteListas, so changing that limit means
    // looking at this text again.
    QVERIFY(s->avisoCorte()->text().contains(QStringLiteral("primeros 202")));
    QCOMPARE(f.tarjeta(3), QStringLiteral("—"));
    // The rows that did arrive stay on view although the balance is withheld.
    QCOMPARE(s->estado()->currentWidget(), s->tabla());
}

KORVAN_UI_TEST_MAIN(TstCajaBancosScreen)

} // namespace tst_caja_bancos_screen

#include "tst_caja_bancos_screen.moc"
