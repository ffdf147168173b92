/*
 * Runs the sheet that registers a financial income against a fake service and checks both what the
 * user sees and what is sent. Every test builds its own Fixture, opens the sheet through openSheet
 * and then works on its fields and buttons. The usual path is to register the service's answers,
 * open the sheet, wait until the economic selector has finished loading, act, and then read the
 * toast, the button states and the recorded request bodies. Answers and wallets are set before the
 * sheet opens, because its loading starts from there. The last two tests look at layout and
 * drawing instead of requests.
 */
#include "core/async/abort_scope.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_control.h"
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/economicos_routes.h"
#include "routes/cobros_routes.h"
#include "task_runner.h"
#include "services/session/permissions_notifier.h"
#include "theme_test_support.h"
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_date_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include "ui_test_main.h"

#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>

namespace tst_ingresos_financieros_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The sheet gets its accounts from its opener; the controller never reads
// them here. The wallets are the company's, none unless a test sets them.
class SinCuentas final : public CuentasEmpresaSource
{
public:
    QCoro::Task<QList<CuentaBancaria>> listCuentas() override { co_return QList<CuentaBancaria>(); }
    QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos() override { co_return billeteras; }
    // Handed out by copy on every call to listBilleterasInstrumentos, so tests fill it before
    // openSheet and a wallet added later shows up only if the list is asked for again.
    QList<BilleteraDigital> billeteras;
    QCoro::Task<QList<InstrumentoFinanciero>> getInstrumentosPorTipo(QStringList) override
    {
        co_return QList<InstrumentoFinanciero>();
    }
};

// A contribution's sheet over the fake service, its clients made under a
// login scope the test can end.
struct Fixture : RegisterServiceFixture
{
    // The fixed instant decides the day a new sheet starts with, 20/03/2026, which the date test
    // relies on. At 15:00 UTC it is still 20 March in every zone from UTC-12 to UTC+8.
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 20), QTime(15, 0), Qt::UTC))
    {
        // These two reads get an answer for every test. respuestaPerdida sets its own answer for
        // the list of incomes after this one.
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
        // A single economic entry, id 8, the same one the drafts below carry in id_economico, so a
        // draft's choice is found among the options offered.
        service.on("GET", kEconomicosPorContexto,
                   FakeResponse::json(200, "{\"economicos\":[{\"id_economico\":8,\"generica\":\"Capital\","
                                           "\"especifica\":\"Aportes\",\"grupo\":\"\"}]}"));
        // The guard must stand before the api calls: the clients made while it lives belong to the
        // login scope, and that is what lets a test cut off a held request with login->abort(). It
        // ends with the constructor.
        const AbortScope::Push push(login);
        cobros = std::make_unique<CobrosRepository>(api<CobrosApi>());
        economicos = std::make_unique<EconomicosRepository>(api<EconomicosApi>());
        controller = std::make_unique<IngresosFinancierosController>(*cobros, cuentas, periodo);
    }

    // Opens the sheet for a new income, or for the given draft, and shows it at once. The window
    // owns the returned pointer, so a caller that detaches the sheet has to delete it. Loading may
    // still be going on at return, which is why the tests wait on economicoField() before they
    // save.
    RegistrarIngresoFinancieroSheet *openSheet(std::optional<Cobro> borrador = std::nullopt)
    {
        CuentaBancaria cuenta;
        // The wallets in the tests carry idCuentaBancaria 1 to belong to this account, which is
        // also the one selected at the start.
        cuenta.idCuenta = 1;
        cuenta.banco = QStringLiteral("BCP");
        RegistrarIngresoFinancieroInputs in;
        in.cuentas = {cuenta};
        in.cuentaInicial = cuenta;
        in.conceptoInicial = QStringLiteral("aporte_capital");
        in.subtipoInicial = QStringLiteral("capital");
        // With the amount, concept and account filled in beforehand, a test can save without
        // typing anything. The amount 7.50 and the instrument 31 come back in the income that
        // respuestaPerdida lists.
        in.montoInicial = QStringLiteral("7.50");
        in.idInstrumentoLibro = 31;
        // Counts the opener's callback separately from the sheet's guardado signal, so a test can
        // tell that each of them fired once.
        in.onGuardado = [this] { ++guardados; };
        in.cobroBorrador = borrador;
        // Granted before the sheet is built, so a confirm button that is missing or hidden in a
        // test comes from the state of the income and not from a lack of permission.
        permisos.applyFromMe(QJsonObject{{"puede_confirmar", true}});
        auto *sheet = new RegistrarIngresoFinancieroSheet({*controller, *economicos, &cuentas, &permisos}, in, &window.window);
        window.window.show();
        sheet->show();
        return sheet;
    }

    // The order of these members matters. They are destroyed from last to first, so the window
    // goes first and takes the sheet with it while the controller, repositories, accounts and
    // permissions it was given still exist. The controller in turn goes before the repositories it
    // refers to.
    std::shared_ptr<AbortScope> login = std::make_shared<AbortScope>();
    SinCuentas cuentas;
    PermissionsNotifier permisos;
    FinanzasPeriodoStore periodo;
    std::unique_ptr<CobrosRepository> cobros;
    std::unique_ptr<EconomicosRepository> economicos;
    std::unique_ptr<IngresosFinancierosController> controller;
    PageHostWindow window;
    int guardados = 0;
};

// How the save ends in guardarBorrador. The data table carries it as an int and the test casts it
// back.
enum class Fin { guardado, rechazado, sesionTerminada };

} // namespace

// The class is declared with Q_OBJECT in a .cpp, so the generated .moc has to be included at the
// end of that same file. Slots ending in _data supply the rows for the slot of the same name,
// which runs once per row.
class TstIngresosFinancierosUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTheme(false); }

    // The draft's save: busy from the request on; a saved draft closes the
    // sheet still busy, a failure is toasted once in the treasury's words (or
    // the friendly ones) and the sheet can save again, the end of the login
    // shows nothing.
    void guardarBorrador_data()
    {
        QTest::addColumn<int>("fin");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << int(Fin::guardado) << QStringLiteral("Ingreso guardado como borrador");
        QTest::newRow("refused by the treasury") << int(Fin::rechazado) << QStringLiteral("Monto alto");
        // The empty toast is the expectation itself: ending the login must leave no message
        // behind.
        QTest::newRow("the login ends meanwhile") << int(Fin::sesionTerminada) << QString();
    }

    void guardarBorrador()
    {
        QFETCH(int, fin);
        QFETCH(QString, toast);
        const auto end = Fin(fin);
        Fixture f;
        switch (end) {
        case Fin::guardado:
            f.service.on("POST", kCobros,
                         FakeResponse::json(200, "{\"data\":{\"id_cobro\":5,\"fecha_cobro\":\"2026-03-20\",\"monto\":7.5}}"));
            break;
        case Fin::rechazado:
            f.service.on("POST", kCobros,
                         FakeResponse::json(422, "{\"detail\":{\"mensaje\":\"Monto alto\",\"error_code\":\"X\"}}"));
            break;
        case Fin::sesionTerminada:
            // Held back, so the request is still pending when the login ends. An answer delivered
            // straight away could finish the save before the abort.
            f.service.on("POST", kCobros, FakeResponse::json(200, "{}").heldBack());
            break;
        }
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        // The selector has to be offering its choice and be done loading before the save,
        // otherwise the result would depend on how fast the entries arrive.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                                     && !sheet->economicoField()->loading(),
                                 10000);
        // The spies are attached only now, so the counts below cover the save alone and nothing
        // emitted while the sheet was opening.
        QSignalSpy saving(sheet, &RegistrarIngresoFinancieroSheet::savingChanged);
        QSignalSpy guardado(sheet, &RegistrarIngresoFinancieroSheet::guardado);
        QSignalSpy held(&f.service, &FakeService::requestHeld);
        // The coroutine runs up to its first suspension inside this call, so the busy state and
        // the button's text can be checked on the next lines without turning the event loop.
        QCoro::Task<void> running = sheet->guardarBorrador();
        QVERIFY(sheet->saving());
        QCOMPARE(sheet->guardarButton()->text(), QStringLiteral("Guardando…"));
        if (end == Fin::sesionTerminada) {
            // wait() only notices a signal emitted after it starts. If the request was held
            // earlier it returns false, and the count of held requests settles the check.
            QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
            f.login->abort();
        }
        // Runs the event loop until the save has ended, so the counts below are final.
        runTask(std::move(running));

        QCOMPARE(guardado.count(), end == Fin::guardado ? 1 : 0);
        QCOMPARE(f.guardados, end == Fin::guardado ? 1 : 0);
        if (end == Fin::guardado) {
            QVERIFY(sheet->saving());
            // One change, to busy, since a saved draft leaves the sheet busy. The other endings
            // give two changes, busy and then free again, which is why the other branch expects 2.
            QCOMPARE(saving.count(), 1);
        } else {
            QVERIFY(!sheet->saving());
            QVERIFY(sheet->guardarButton()->isEnabled());
            QCOMPARE(sheet->guardarButton()->text(), QStringLiteral("Guardar borrador"));
            QCOMPARE(saving.count(), 2);
        }
        QTRY_COMPARE(lastToast(), toast);
    }

    // The amount as typed into the field goes out as the reader takes it.
    void montoTecleado_data()
    {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QByteArray>("monto");
        // The two rows fix how a comma is read: followed by two digits it marks decimals, so 12,50
        // becomes 12.5; followed by three it groups thousands, so 1,250 becomes 1250. The comma
        // closing the expected bytes makes the number end there, so 12.55 or 12505 would not
        // match.
        QTest::newRow("coma decimal") << QStringLiteral("12,50") << QByteArray("\"monto\":12.5,");
        QTest::newRow("coma de miles") << QStringLiteral("1,250") << QByteArray("\"monto\":1250,");
    }
    void montoTecleado()
    {
        QFETCH(QString, tecleado);
        QFETCH(QByteArray, monto);
        Fixture f;
        f.service.on("POST", kCobros, FakeResponse::json(200, "{\"data\":{\"id_cobro\":5,\"monto\":1}}"));
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                                     && !sheet->economicoField()->loading(),
                                 10000);
        // The field opens with 7.50, which would mix with the typed text if it were not cleared.
        // Real key clicks are used so that the text passes through the field's own input handling.
        sheet->montoEdit()->clear();
        QTest::keyClicks(sheet->montoEdit(), tecleado);
        // A new income offers no confirmation, even though openSheet grants the permission for it.
        QVERIFY(!sheet->confirmarButton() || !sheet->confirmarButton()->isVisible());
        QTest::mouseClick(sheet->guardarButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Ingreso guardado como borrador"), 10000);
        // The body is read only after the toast, when the request has certainly been recorded. The
        // monto of 1 in the service's answer plays no part in this check.
        const QByteArray body = f.service.requestsTo("POST", kCobros).first().body;
        QVERIFY2(body.contains(monto), body.constData());
        QVERIFY(body.contains("\"guardar_borrador\":true"));
    }

    // A draft: "Guardar" rewrites it (a removed voucher cleared), "Confirmar"
    // rewrites and confirms it; a confirmed income only shows itself.
    void borradorYConfirmado_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("confirmar");
        QTest::addColumn<QString>("toast");
        QTest::newRow("guardar borrador sin voucher") << "borrador" << false << "Borrador actualizado";
        // The empty state covers a draft whose estado is blank: it must be editable and
        // confirmable just like one marked borrador.
        QTest::newRow("confirmar") << "" << true << "Ingreso confirmado";
        // No toast is expected here; this row returns from the test before the toast is compared.
        QTest::newRow("confirmado: solo lectura") << "confirmado" << false << "";
    }
    void borradorYConfirmado()
    {
        QFETCH(QString, estado);
        QFETCH(bool, confirmar);
        QFETCH(QString, toast);
        Fixture f;
        // Serves both as the draft put into the sheet and as the service's answer to the PATCH. It
        // holds a voucher, f-9, so that removing it and keeping it can be told apart in the
        // request.
        const QByteArray borrador = "{\"id_cobro\":55,\"estado\":\"borrador\",\"fecha_cobro\":\"2026-03-02\","
                                    "\"monto\":80,\"moneda\":\"PEN\",\"medio_pago\":\"deposito\","
                                    "\"concepto_financiero\":\"aporte_capital\",\"id_economico\":8,"
                                    "\"economico_generica\":\"Capital\",\"economico_especifica\":\"Aportes\","
                                    "\"cobro_file_id\":\"f-9\",\"nombre_pdf_voucher\":\"v.pdf\"}";
        f.service.on("PATCH", cobroPath(55), FakeResponse::json(200, "{\"data\":" + borrador + "}"));
        f.service.on("POST", cobroPath(55, QStringLiteral("/confirmar")),
                     FakeResponse::json(200, "{\"data\":{\"id_cobro\":55,\"estado\":\"confirmado\",\"monto\":80}}"));
        Cobro c = Cobro::fromJson(QJsonDocument::fromJson(borrador).object());
        // The row's state replaces the one in the JSON, so the same income is opened as a draft,
        // with a blank state or as confirmed.
        c.estado = estado;
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet(c);
        QCOMPARE(sheet->tituloView()->text(), QStringLiteral("Editar ingreso administrativo"));
        QCOMPARE(sheet->montoEdit()->text(), QStringLiteral("80.00"));
        // The draft's own day is shown and not the fixture's 20 March. The text is day first, so
        // 2026-03-02 reads 02/03/2026.
        QCOMPARE(sheet->fechaEdit()->text(), QStringLiteral("02/03/2026"));
        if (estado == QLatin1String("confirmado")) {
            QVERIFY(sheet->confirmadoButton()->isVisible());
            QVERIFY(!sheet->confirmadoButton()->isEnabled());
            QCOMPARE(sheet->confirmadoButton()->text(), QStringLiteral("Confirmado"));
            QVERIFY(sheet->montoEdit()->isReadOnly());
            // The voucher is still listed, but its tile has no button to remove it.
            QVERIFY(sheet->voucherField()->tiles().first()->removeButton() == nullptr);
            // Calls the save directly, past the disabled buttons. The task being ready at once
            // shows that it ended without waiting for any answer.
            QCOMPARE(sheet->control().persistir(false, true, true).isReady(), true);
            // Takes the two kinds of expected reads away from all requests. Zero left over means
            // that no PATCH, POST or other call was sent for a confirmed income.
            QCOMPARE(f.service.requests().size() - f.service.requestsTo("GET", kCobros).size()
                         - f.service.requestsTo("GET", kEconomicosPorContexto).size(),
                     0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                                     && !sheet->economicoField()->loading(),
                                 10000);
        QCOMPARE(sheet->guardarButton()->text(), QStringLiteral("Guardar"));
        QVERIFY(sheet->confirmarButton()->isVisible());
        if (!confirmar) {
            // Only the saving row removes the voucher. The confirming row keeps it, so the two
            // rows cover both forms of the PATCH body.
            QTest::mouseClick(sheet->voucherField()->tiles().first()->removeButton(), Qt::LeftButton);
            QTRY_VERIFY(sheet->voucherField()->tiles().isEmpty());
        }
        QTest::mouseClick(confirmar ? sheet->confirmarButton() : sheet->guardarButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 10000);
        const QByteArray body = f.service.requestsTo("PATCH", cobroPath(55)).first().body;
        QVERIFY2(body.contains("\"medio_pago\":\"deposito\""), body.constData());
        // The two flags exclude each other: a removed voucher sends limpiar_voucher and no f-9, a
        // kept one sends f-9 and no limpiar_voucher.
        QCOMPARE(body.contains("\"limpiar_voucher\":true"), !confirmar);
        QCOMPARE(body.contains("\"cobro_file_id\":\"f-9\""), confirmar);
        // Confirming takes two requests, the PATCH with the sheet's values and then the POST to
        // /confirmar, yet the opener is told only once, as the next check shows.
        QCOMPARE(f.service.requestsTo("POST", cobroPath(55, QStringLiteral("/confirmar"))).size(), confirmar ? 1 : 0);
        QCOMPARE(f.guardados, 1);
    }

    // A lost answer nobody can check: the text, the save closed, the sheet
    // closable, and "Comprobar de nuevo" finding the income once the list reads.
    void respuestaPerdida()
    {
        Fixture f;
        ManualTime time;
        // Set to the same instant as the fixture, so the day stays 20 March, the one on the income
        // listed later.
        time.clock.set(QDateTime(QDate(2026, 3, 20), QTime(15, 0), Qt::UTC));
        bool guardadoEnServicio = false, listaArreglada = false;
        // The service carries out the creation and then drops its answer, so the sheet cannot know
        // whether the income exists. The callback flips the flag that changes what the list
        // returns from then on.
        f.service.onCreate("POST", kCobros, FakeWriteScenario::dropAfterCreate, {}, {},
                           [&] { guardadoEnServicio = true; });
        // The list goes through three stages: empty before the POST, a 500 after it, and the
        // created income once listaArreglada is set. The failing stage is what keeps the sheet
        // from finding out by itself.
        f.service.on("GET", kCobros, [&](const FakeRequest &) {
            if (guardadoEnServicio && !listaArreglada)
                return FakeResponse::json(500, "caída");
            return FakeResponse::json(
                200, guardadoEnServicio ? "{\"items\":[{\"id_cobro\":9,\"fecha_cobro\":\"2026-03-20\",\"monto\":7.5,"
                                          "\"id_instrumento_libro\":31,\"concepto_financiero\":\"aporte_capital\"}]}"
                                        : "{\"items\":[]}");
        });
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        QVERIFY(runEventsUntilDoneOrWaiting(time, [&] {
            return sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                   && !sheet->economicoField()->loading();
        }));
        auto saving = startWatched(sheet->guardarBorrador());
        // The save is driven on the manual clock, so any waits between its attempts to check pass
        // without real time going by.
        QVERIFY(driveOnManualTime(time, saving, std::chrono::seconds(5)));
        const QString duda = QStringLiteral("No pudimos comprobar si el ingreso se registró. Buscalo en Ingresos antes "
                                            "de volver a registrarlo.");
        QCOMPARE(sheet->avisoView()->text(), duda);
        // Saving stays closed while the outcome is unknown, since a second POST could register the
        // income twice. The sheet is not busy, though, so it can still be closed.
        QVERIFY(!sheet->guardarButton()->isEnabled());
        QVERIFY(sheet->comprobarButton()->isVisible());
        QVERIFY(!sheet->saving());
        QCOMPARE(f.service.requestsTo("POST", kCobros).size(), 1);
        QSignalSpy guardado(sheet, &RegistrarIngresoFinancieroSheet::guardado);
        listaArreglada = true;
        auto again = startWatched(sheet->comprobarDeNuevo());
        QVERIFY(driveOnManualTime(time, again, std::chrono::seconds(5)));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Ingreso guardado como borrador"), 5000);
        QCOMPARE(guardado.count(), 1);
        // Still a single POST: checking again only reads the list, and the income found there ends
        // the save in the same way as a normal answer, with its toast and one guardado.
        QCOMPARE(f.service.requestsTo("POST", kCobros).size(), 1);
    }

    // The wallet chooser works on a copy: at most four ticked (a fifth tick
    // is ignored), "Aplicar" puts the ticked ones in the grid in alphabetical
    // order, "Cancelar" leaves the grid as it was.
    void selectorBilleteras_data()
    {
        QTest::addColumn<QStringList>("quitar");
        QTest::addColumn<QStringList>("poner");
        QTest::addColumn<bool>("aplicar");
        QTest::addColumn<QStringList>("grilla");
        // The grid before any change: the first four of the five wallets, written here in
        // alphabetical order. tunki, the last one added, is left out, whereas a purely
        // alphabetical pick would have left out yape.
        const QStringList primeras{"paypal", "plin", "wise", "yape"};
        QTest::newRow("a fifth tick is ignored") << QStringList() << QStringList{"tunki"} << true << primeras;
        // Unticking yape leaves three, tunki makes four again, and the second tick on yape is the
        // fifth and is ignored. The grid ends with paypal, plin, tunki and wise.
        QTest::newRow("one swapped for the fifth")
            << QStringList{"yape"} << QStringList{"tunki", "yape"} << true << QStringList{"paypal", "plin", "tunki", "wise"};
        QTest::newRow("two removed") << QStringList{"plin", "wise"} << QStringList() << true
                                     << QStringList{"paypal", "yape"};
        QTest::newRow("cancelled") << QStringList{"yape"} << QStringList{"tunki"} << false << primeras;
    }
    void selectorBilleteras()
    {
        QFETCH(QStringList, quitar);
        QFETCH(QStringList, poner);
        QFETCH(bool, aplicar);
        QFETCH(QStringList, grilla);
        Fixture f;
        qint64 id = 0;
        for (const char *p : {"yape", "plin", "paypal", "wise", "tunki"}) {
            BilleteraDigital b;
            b.idBilletera = ++id;
            b.idCuentaBancaria = 1;
            b.plataforma = QString::fromLatin1(p);
            b.esActivo = true;
            f.cuentas.billeteras << b;
        }
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        // Reads the wallets in the grid from the object names, dropping the common prefix.
        // isVisibleTo leaves out chips hidden inside the sheet, and the names come back sorted, as
        // the expected lists are written.
        const auto enGrilla = [sheet] {
            QStringList out;
            for (QWidget *w : sheet->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^ingresoBilletera_"))))
                if (w->isVisibleTo(sheet))
                    out << w->objectName().mid(QStringLiteral("ingresoBilletera_").size());
            out.sort();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(enGrilla(), (QStringList{"paypal", "plin", "wise", "yape"}), 5000);
        auto *elegir = sheet->findChild<QToolButton *>(QStringLiteral("billeterasElegir"));
        QVERIFY(elegir && elegir->isEnabled());
        QTest::mouseClick(elegir, Qt::LeftButton);
        // Looks through all widgets of the application, since the chooser need not be a child of
        // the sheet. It gives null while no chooser is visible, so it also tells when the chooser
        // has opened and closed.
        const auto casilla = [](const QString &p) {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *c = qobject_cast<QCheckBox *>(w); c && c->isVisible() && c->objectName() == "ingresoFavorita_" + p)
                    return c;
            return static_cast<QCheckBox *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(casilla(QStringLiteral("tunki")), 5000);
        QVERIFY(!casilla(QStringLiteral("tunki"))->isChecked());
        // On the tick box itself: the label's right is outside the button.
        const auto pulsar = [&](const QString &p) {
            QCheckBox *c = casilla(p);
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
        };
        for (const QString &p : quitar) {
            pulsar(p);
            QVERIFY(!casilla(p)->isChecked());
        }
        for (const QString &p : poner)
            pulsar(p);
        int marcadas = 0;
        for (const char *p : {"yape", "plin", "paypal", "wise", "tunki"})
            marcadas += casilla(QString::fromLatin1(p))->isChecked() ? 1 : 0;
        // Each removal frees a place and each tick takes one, up to four. For the swapped row, 4 -
        // 1 + 2 is 5, capped at 4; with two removed, 4 - 2 + 0 is 2.
        QCOMPARE(marcadas, std::min(4, 4 - int(quitar.size()) + int(poner.size())));
        // tunki can only be ticked if a place was freed first, so it stays unticked in the first
        // row and ends ticked in the swapped and cancelled ones.
        QCOMPARE(casilla(QStringLiteral("tunki"))->isChecked(), quitar.size() > 0 && poner.contains("tunki"));
        if (aplicar) {
            QPushButton *aplicarBoton = visibleButton(QStringLiteral("ingresoBilleterasAplicar"));
            QVERIFY(aplicarBoton);
            QTest::mouseClick(aplicarBoton, Qt::LeftButton);
        } else {
            QPushButton *cancelar = nullptr;
            // Climbs from the tick box through its parents and stops at the first one holding a
            // visible "Cancelar", so the chooser's own button is found before one further out.
            for (QWidget *w = casilla(QStringLiteral("tunki")); w && !cancelar; w = w->parentWidget())
                for (QPushButton *b : w->findChildren<QPushButton *>())
                    if (b->isVisible() && b->text() == QStringLiteral("Cancelar"))
                        cancelar = b;
            QVERIFY(cancelar);
            QTest::mouseClick(cancelar, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!casilla(QStringLiteral("tunki")), 5000);
        QTRY_COMPARE(enGrilla(), grilla);
    }

    // The date field opens the picker; a confirmed day is shown and sent, a
    // cancelled pick keeps the day the sheet had.
    void fechaElegida_data()
    {
        QTest::addColumn<bool>("confirmar");
        QTest::addColumn<QString>("mostrada");
        QTest::addColumn<QByteArray>("enviada");
        QTest::newRow("confirmed") << true << QStringLiteral("05/03/2026") << QByteArray("\"fecha_cobro\":\"2026-03-05\"");
        // The picker has 5 March selected in this row too. Only cancelling keeps 20 March, both in
        // the field and in the request.
        QTest::newRow("cancelled") << false << QStringLiteral("20/03/2026") << QByteArray("\"fecha_cobro\":\"2026-03-20\"");
    }
    void fechaElegida()
    {
        QFETCH(bool, confirmar);
        QFETCH(QString, mostrada);
        QFETCH(QByteArray, enviada);
        Fixture f;
        f.service.on("POST", kCobros, FakeResponse::json(200, "{\"data\":{\"id_cobro\":5,\"monto\":1}}"));
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                                     && !sheet->economicoField()->loading(),
                                 10000);
        QCOMPARE(sheet->fechaEdit()->text(), QStringLiteral("20/03/2026"));
        QTest::mouseClick(sheet->fechaEdit(), Qt::LeftButton);
        // The picker is a window of its own, so it is searched among the top-level widgets. Null
        // means that it is closed, which the test waits for before reading the field.
        const auto picker = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<KorvanDatePicker *>(w); d && d->isVisible())
                    return d;
            return static_cast<KorvanDatePicker *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(picker(), 5000);
        picker()->calendar()->setSelectedDate(QDate(2026, 3, 5));
        QTest::mouseClick(confirmar ? picker()->confirmButton() : picker()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!picker(), 5000);
        QTRY_COMPARE(sheet->fechaEdit()->text(), mostrada);
        QTest::mouseClick(sheet->guardarButton(), Qt::LeftButton);
        // Waits for the request itself and not for the toast, because the body is all that is
        // checked. The day travels as year-month-day although the field shows it day first.
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("POST", kCobros).size(), 1, 10000);
        const QByteArray body = f.service.requestsTo("POST", kCobros).first().body;
        QVERIFY2(body.contains(enviada), body.constData());
    }

    // On a phone the nature and method segments keep their labels whole:
    // every word on one line of the segment, two lines at most.
    void etiquetasEnteras_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::newRow("phone") << 390;
        QTest::newRow("tablet") << 700;
    }
    void etiquetasEnteras()
    {
        QFETCH(int, ancho);
        Fixture f;
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet();
        // Detached from the window so that the sheet takes exactly the asked width. Changing the
        // parent hides a widget, hence the second show(), and also ends the window's ownership,
        // hence the delete at the end.
        sheet->setParent(nullptr);
        sheet->resize(ancho, 1100);
        sheet->show();
        QTRY_VERIFY(sheet->width() == ancho);
        QCoreApplication::processEvents();
        const QList<FinanzasChoiceChip *> chips =
            sheet->findChildren<FinanzasChoiceChip *>(QRegularExpression(QStringLiteral("^ingreso(Naturaleza|Metodo)_")));
        // Guards the loop below: if the object names changed, the search would find nothing and
        // every check in the loop would pass unseen.
        QCOMPARE(chips.size(), 7);
        for (const FinanzasChoiceChip *chip : chips) {
            const QFontMetrics metrics(chip->labelStyle().font(chip));
            // The room left for text between the two side insets. A chip 100 wide with insets of 8
            // would leave 84, and no single word may be wider than that, as it would be cut or
            // split.
            const int interior = chip->width() - 2 * chip->look().insetHorizontal;
            for (const QString &word : chip->label().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                QVERIFY2(metrics.horizontalAdvance(word) <= interior, qPrintable(chip->objectName() + ": " + word));
            // Measures the label wrapped at that width. The 1000 is only spare height, so the
            // rectangle reports how tall the text would be, which must be no more than two lines
            // and must fit in the chip together with the icon.
            const QRect texto = metrics.boundingRect(QRect(0, 0, interior, 1000), Qt::TextWordWrap, chip->label());
            QVERIFY2(texto.height() <= 2 * metrics.lineSpacing(), qPrintable(chip->objectName()));
            QVERIFY2(chip->height() >= chip->look().iconSize + texto.height(), qPrintable(chip->objectName()));
        }
        delete sheet;
    }

    // The three stages drawn in both themes.
    void snapshots_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::newRow("nuevo") << QString();
        QTest::newRow("borrador") << QStringLiteral("borrador");
        QTest::newRow("solo_lectura") << QStringLiteral("confirmado");
    }
    void snapshots()
    {
        QFETCH(QString, estado);
        Fixture f;
        std::optional<Cobro> c;
        // The null state of the first row means no draft at all, so the sheet opens for a new
        // income. The other rows build the draft and set its state.
        if (!estado.isNull()) {
            c = Cobro::fromJson(QJsonDocument::fromJson(
                                    "{\"id_cobro\":55,\"fecha_cobro\":\"2026-03-02\",\"monto\":80,\"moneda\":\"PEN\","
                                    "\"medio_pago\":\"deposito\",\"concepto_financiero\":\"aporte_capital\","
                                    "\"id_economico\":8,\"economico_generica\":\"Capital\","
                                    "\"economico_especifica\":\"Aportes\",\"cobro_file_id\":\"f-9\","
                                    "\"nombre_pdf_voucher\":\"voucher-aporte.pdf\"}")
                                    .object());
            c->estado = estado;
        }
        // Two wallets, so the wallet row is drawn too.
        for (const char *p : {"yape", "plin"}) {
            BilleteraDigital b;
            b.idBilletera = f.cuentas.billeteras.size() + 1;
            b.idCuentaBancaria = 1;
            b.plataforma = QString::fromLatin1(p);
            b.esActivo = true;
            f.cuentas.billeteras << b;
        }
        RegistrarIngresoFinancieroSheet *sheet = f.openSheet(c);
        // Without a parent the sheet can be drawn at sizes of its own. It then has to be deleted
        // here, before the fixture it works with is destroyed.
        sheet->setParent(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->economicoField()->loading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QWidget *>(QStringLiteral("ingresoBilletera_yape")), 5000);
        // Checked again once the wallets are in, so that no picture is taken with the selector
        // still loading.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->economicoField()->loading(), 10000);
        QCOMPARE(sheet->tituloView()->text(), c ? QStringLiteral("Editar ingreso administrativo")
                                                : QStringLiteral("Registrar ingreso financiero"));
        // The row's tag becomes part of the snapshot's name, as in ingreso_sheet_borrador, so
        // renaming a row changes the name its pictures are saved under.
        saveSnapshotsInThemes(sheet, QStringLiteral("ingreso_sheet_") + QString::fromUtf8(QTest::currentDataTag()),
                              {390, 700, 1280}, 1150);
        delete sheet;
    }
};

KORVAN_UI_TEST_MAIN(TstIngresosFinancierosUi)

} // namespace tst_ingresos_financieros_ui

#include "tst_ingresos_financieros_ui.moc"
