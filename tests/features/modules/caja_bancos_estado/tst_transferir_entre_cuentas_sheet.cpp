/*
 * Drives the transfer sheet as a user would, with key presses and mouse clicks on shown windows,
 * against a fake HTTP service. The Fixture loads the accounts into a controller, abrir() opens the
 * sheet over a host window, and each test reaches the content widget through findChild(). The
 * checks cover both ends: the request body the service received, and what the sheet shows, enables
 * or closes afterwards. The sheet may be deleted once it closes, so tests that wait for that hold
 * it in a QPointer and test the pointer before using it.
 */
#include "features/modules/caja_bancos_estado/ui/transferir_entre_cuentas_sheet.h"

#include "core/async/async.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/caja_bancos_estado/forms/transferencia_entre_cuentas_form.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "routes/finanzas_routes.h"
#include "routes/pagos_routes.h"
#include "theme_test_support.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include "test_main.h"

#include <memory>

using namespace std::chrono_literals;

namespace tst_transferir_entre_cuentas_sheet {

using namespace test_routes;
using namespace test_support;

namespace {

// The sheet opens with BCP as origin, and BBVA is then the sole destination: it is active, its
// currency matches whatever the case, and its ledger id 21 differs from 7. The tests below rely on
// that starting pair.
const QByteArray kCuentas = R"({"items":[{"id_cuenta":7,"banco":"BCP","moneda":"PEN"},
                                         {"id_cuenta":8,"id_instrumento":21,"banco":"BBVA","moneda":"pen"},
                                         {"id_cuenta":9,"banco":"Interbank","moneda":"USD"},
                                         {"id_cuenta":10,"id_instrumento":7,"banco":"BCP bis","moneda":"PEN"},
                                         {"id_cuenta":11,"banco":"Caja","moneda":"PEN","es_activo":false}]})";

// Holds the fake service, the repositories and a controller with its accounts loaded. It has no
// form of its own, because the sheet has one, reached through content->form().
struct Fixture : RegisterServiceFixture
{
    explicit Fixture(const QByteArray &cuentas = kCuentas)
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , pagos(api<PagosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , empresa(api<EmpresaApi>())
    {
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
        for (const QString &path : {kCobros, kPagos, kPagosAgrupados, kTransferencias})
            service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", pagosSaldoInstrumentoPath(7), FakeResponse::json(200, R"({"saldo":0})"));
        controller = std::make_unique<CajaBancosController>(empresa, cobros, pagos, cajaBancos, periodo);
        startDetached(controller->loadCuentas(), QStringLiteral("[test]"));
        // Runs the event loop until the accounts have arrived, so that abrir() finds them. The
        // lambda takes the return that a failed QTRY_VERIFY makes.
        [this] { QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && !controller->cuentas().isEmpty(), 10000); }();
    }
    int posts() const { return int(service.requestsTo("POST", kTransferencias).size()); }

    // The controller is declared last and so destroyed first, before the repositories and the
    // period store it was built with.
    CobrosRepository cobros;
    PagosRepository pagos;
    CajaBancosRepository cajaBancos;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    std::unique_ptr<CajaBancosController> controller;
};

} // namespace

class TstTransferirEntreCuentasSheet : public QObject
{
    Q_OBJECT
private slots:
    void montoTecleado_data();
    void montoTecleado();
    void monedaSinDestino();
    void ventanaDeTelefono();
};

// The amount typed into the field itself; how the save ends on the sheet.
void TstTransferirEntreCuentasSheet::montoTecleado_data()
{
    // enviado is the amount expected in the request, with 0.0 meaning that nothing may be sent. An
    // empty mensaje means that the sheet closes by itself.
    QTest::addColumn<QString>("texto");
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<double>("enviado");
    QTest::addColumn<QString>("mensaje");
    IssueWords w;
    w.subject = QStringLiteral("la transferencia");
    w.place = QStringLiteral("Caja y Bancos");
    w.verb = QStringLiteral("registrar");
    w.feminine = true;
    QTest::newRow("150,75") << "150,75" << FakeWriteScenario::answered << 150.75 << QString();
    QTest::newRow("1,250") << "1,250" << FakeWriteScenario::answered << 1250.0 << QString();
    // The amount is refused on the sheet, so the scenario plays no part and the message belongs to
    // the field, not to the status line.
    QTest::newRow("1.234,5") << "1.234,5" << FakeWriteScenario::answered << 0.0 << "Monto inválido";
    QTest::newRow("200 ok false") << "150,75" << FakeWriteScenario::refusedOkFalse << 150.75
                                  << "Saldo insuficiente en origen";
    // The create gets a 504 although the transfer was made, and the list fails after it, so the
    // sheet cannot tell how the save ended.
    QTest::newRow("504 y la lista falla") << "150,75" << FakeWriteScenario::gatewayTimeoutAfterCreate << 150.75
                                          << issueUnknownText(w);
}

void TstTransferirEntreCuentasSheet::montoTecleado()
{
    QFETCH(QString, texto);
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(double, enviado);
    QFETCH(QString, mensaje);
    Fixture f;
    f.service.onCreate("POST", kTransferencias, scenario, R"({"ok":true})", QStringLiteral("Saldo insuficiente en origen"));
    Fixture *fx = &f;
    // The list answers until the create has been sent and fails from then on. Only the lost-answer
    // row needs this, where it makes the look-up fail too.
    f.service.on("GET", kTransferencias, [fx](const FakeRequest &) {
        return fx->posts() > 0 ? FakeResponse::text(500, "caído") : FakeResponse::json(200, "{\"items\":[]}");
    });
    ManualTime time;
    time.clock.set(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::UTC));
    // Declared after the fixture, so the window is destroyed before the controller that the sheet
    // works on.
    QWidget host;
    host.resize(700, 900);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QPointer<ModuleSheet<bool>> sheet = TransferirEntreCuentasSheet::abrir(&host, *f.controller);
    QVERIFY(sheet);
    auto *content = sheet->findChild<TransferirEntreCuentasSheet *>();
    QVERIFY(content);
    QCOMPARE(content->hacia()->currentText(), QStringLiteral("BBVA · pen"));
    // The text goes in key by key through the line edit, so whatever the field does while the user
    // types is part of the test.
    QTest::keyClicks(content->monto()->edit(), texto);
    if (mensaje.isEmpty())
        saveSnapshotsInThemes(sheet, QStringLiteral("transferir"), {390, 700, 1280}, 860);
    QTest::mouseClick(content->registrar(), Qt::LeftButton);
    // True once the save has come to rest: the sheet is gone, or the form is idle and either shows
    // a status or sent nothing. The test on sheet has to come first, because content is its child
    // and disappears with it.
    const auto terminado = [&] {
        return !sheet || (!content->form()->guardando() && (content->estado()->isVisible() || f.posts() == 0));
    };
    // Each round moves the manual clock by 5 s and gives the event loop 30 ms to react. Forty
    // rounds cover 200 s of manual time in about 1.2 s of real time, and the check after the loop
    // fails the test if that was not enough.
    for (int i = 0; i < 40 && !terminado(); ++i) {
        time.advance(5s);
        QTest::qWait(30);
    }
    QVERIFY(terminado());
    // Nothing was sent, so the error has to stand at the amount field. The comparison with 0.0 is
    // exact because the value comes straight from the table.
    if (enviado == 0.0) {
        QCOMPARE(f.posts(), 0);
        QCOMPARE(content->monto()->errorView()->text(), mensaje);
        return;
    }
    QCOMPARE(f.posts(), 1);
    const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", kTransferencias).first().body).object();
    QCOMPARE(body.value("monto").toDouble(), enviado);
    // A successful save shows no message; closing the sheet is the sign of it. sheet may be null
    // by then, hence the order of the condition.
    if (mensaje.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 5000);
        return;
    }
    QCOMPARE(content->estado()->text(), mensaje);
    // After a refusal the user can correct and save again. With an unknown end the save button
    // stays disabled, so the transfer cannot be sent twice, and the check button appears in its
    // place.
    const bool desconocido = scenario == FakeWriteScenario::gatewayTimeoutAfterCreate;
    QCOMPARE(content->registrar()->isEnabled(), !desconocido);
    QCOMPARE(content->comprobar()->isVisible(), desconocido);
    QVERIFY(content->cancelar()->isEnabled());
    if (desconocido)
        saveSnapshotsInThemes(sheet, QStringLiteral("transferir_desconocido"), {390, 700}, 860);
    // Cancelling has to close the sheet after a refusal and after an unknown end alike.
    QTest::mouseClick(content->cancelar(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 5000);
}

// An origin with no other account of its currency: the notice, and no save.
void TstTransferirEntreCuentasSheet::monedaSinDestino()
{
    // Two active accounts in different currencies: the first, in USD, is the starting origin, and
    // the PEN account cannot receive from it.
    Fixture f(R"({"items":[{"id_cuenta":7,"banco":"BCP","moneda":"USD"},{"id_cuenta":8,"banco":"BBVA","moneda":"PEN"}]})");
    QWidget host;
    host.resize(700, 900);
    host.show();
    QPointer<ModuleSheet<bool>> sheet = TransferirEntreCuentasSheet::abrir(&host, *f.controller);
    auto *content = sheet->findChild<TransferirEntreCuentasSheet *>();
    // isVisibleTo() asks whether the notice would show if content did, so the result does not
    // depend on the window being on screen yet.
    QVERIFY(content->sinDestino()->isVisibleTo(content));
    QCOMPARE(content->sinDestino()->text(), QStringLiteral("No hay otra cuenta activa en USD."));
    QVERIFY(!content->registrar()->isEnabled());
    sheet->reject();
}

// In a 390 px window: the sheet fits it, the date comes from the calendar and
// goes out as picked.
void TstTransferirEntreCuentasSheet::ventanaDeTelefono()
{
    Fixture f;
    // Held, so the sheet can be seen while it saves.
    f.service.on("POST", kTransferencias, FakeResponse::json(200, R"({"ok":true})").heldBack());
    QWidget host;
    host.resize(390, 844);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QPointer<ModuleSheet<bool>> sheet = TransferirEntreCuentasSheet::abrir(&host, *f.controller);
    QVERIFY(sheet);
    auto *content = sheet->findChild<TransferirEntreCuentasSheet *>();
    // Geometry means nothing until the sheet is shown and laid out, so this wait comes before the
    // measurements.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible() && content->width() > 0, 5000);
    QVERIFY(host.width() == 390);
    // The sheet stands over the window, no wider; nothing of it is cut at its right edge.
    QVERIFY(sheet->x() >= host.x() && sheet->geometry().right() <= host.geometry().right());
    // If the smallest width the content accepts were above the width it got, part of it would be
    // cut off.
    QVERIFY(content->minimumSizeHint().width() <= content->width());
    // Maps the right edge of each widget into sheet coordinates. The casts are needed because a
    // braced list in a range-for must have a single element type.
    for (QWidget *w : {static_cast<QWidget *>(content->desde()), static_cast<QWidget *>(content->registrar())})
        QVERIFY(w->mapTo(sheet, QPoint(w->width(), 0)).x() <= sheet->width());
    // The date starts at the day of the fixture's clock, 20 March 2025.
    QCOMPARE(content->fecha()->text(), QStringLiteral("20/03/2025"));

    QTest::mouseClick(content->fecha(), Qt::LeftButton);
    KorvanDatePicker *picker = nullptr;
    // The click hands back no pointer to the picker, so it is searched for among all widgets of
    // the application while qWaitFor() keeps events running.
    QVERIFY(QTest::qWaitFor(
        [&picker] {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *p = qobject_cast<KorvanDatePicker *>(w); p && p->isVisible())
                    picker = p;
            return picker != nullptr;
        },
        5000));
    // The same limits to which the form moves dates that lie outside them.
    QCOMPARE(picker->calendar()->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(picker->calendar()->maximumDate(), QDate(2100, 1, 1));
    QCOMPARE(picker->selectedDate(), QDate(2025, 3, 20));
    // The new date takes effect on confirming. 7 February tells day from month: the field shows
    // 07/02/2025, and the request at the end carries 2025-02-07.
    picker->calendar()->setSelectedDate(QDate(2025, 2, 7));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(content->fecha()->text(), QStringLiteral("07/02/2025"), 5000);

    QTest::keyClicks(content->monto()->edit(), QStringLiteral("150,75"));
    saveSnapshotsInThemes(sheet, QStringLiteral("transferir_ventana"), {});
    QTest::mouseClick(content->registrar(), Qt::LeftButton);
    // While it saves: not dismissible, every control closed, one request.
    QTRY_COMPARE_WITH_TIMEOUT(f.posts(), 1, 5000);
    // Closing the sheet now would hide the outcome of a request already sent, so cancelling,
    // editing and saving again are all blocked until the answer comes.
    QVERIFY(!sheet->dismissible());
    QCOMPARE(content->registrar()->text(), QStringLiteral("Guardando…"));
    QVERIFY(content->girando()->isVisible());
    for (QWidget *w : {static_cast<QWidget *>(content->registrar()), static_cast<QWidget *>(content->cancelar()),
                       static_cast<QWidget *>(content->fecha()), static_cast<QWidget *>(content->desde())})
        QVERIFY(!w->isEnabled());
    // reject() would normally close a dialog; during the save it must leave the sheet open.
    sheet->reject();
    QVERIFY(sheet->isVisible());
    // Lets the held answer go, after which the sheet closes by itself with no second request.
    QCOMPARE(f.service.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 5000);
    QCOMPARE(f.posts(), 1);
    const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", kTransferencias).first().body).object();
    QCOMPARE(body.value("fecha_movimiento").toString(), QStringLiteral("2025-02-07"));
}

KORVAN_UI_TEST_MAIN(TstTransferirEntreCuentasSheet)

} // namespace tst_transferir_entre_cuentas_sheet

#include "tst_transferir_entre_cuentas_sheet.moc"
