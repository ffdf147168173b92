/*
 * Drives the Finanzas group of the company screen from clicks and typed text down to the HTTP
 * requests, against a fake service and a fixed clock. A fixture signs in, registers replies,
 * builds the repositories and opens the screen on a tab: 0 accounts, 1 cards, 2 loans and
 * contributions, 3 wallets. Tests act on the widgets of the visible section, wait for a toast or
 * for the loading flags of the shared finance state, and compare request bodies. Confirmations,
 * and usually the follow-up income, go to recorders in the fixture instead of dialogs. A test that
 * needs another reply registers it before the request is made.
 */
#include "core/ui/app_navigator.h"
#include "fake_secure_store.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "core/formatting/app_format.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_aportes_section.h"
#include "features/modules/empresa/ui/empresa_billeteras_section.h"
#include "features/modules/empresa/ui/empresa_cuentas_section.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "features/modules/empresa/ui/empresa_prestamos_section.h"
#include "features/modules/empresa/ui/empresa_screen.h"
#include "features/modules/empresa/ui/empresa_tarjetas_section.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "register_ui_test_support.h"
#include "routes/auth_routes.h"
#include "routes/economicos_routes.h"
#include "routes/empresa_routes.h"
#include "routes/cobros_routes.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"
#include "widgets/module_sliding_pill_selector.h"

#include <QComboBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace tst_empresa_finanzas_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// The accounts are out of display order on purpose: the screen has to show them as 4, 2, 3, 1.
// Only account 1 names its instrument, 31, and account 2 has no number, which is what makes its
// row offer to register one.
const QByteArray kCuentasOk =
    "{\"items\":[{\"id_cuenta\":1,\"banco\":\"BCP\",\"tipo_cuenta\":\"corriente\",\"moneda\":\"PEN\",\"numero_cuenta\":"
    "\"191-555\",\"id_instrumento\":31},"
    "{\"id_cuenta\":2,\"banco\":\"Banco de la Nación\",\"tipo_cuenta\":\"DETRACCIONES \",\"moneda\":\"PEN\",\"saldo_inicial\":0},"
    "{\"id_cuenta\":3,\"banco\":\"BanBif\",\"tipo_cuenta\":\"corriente\",\"moneda\":\"PEN\",\"cci\":\"0380\"},"
    "{\"id_cuenta\":4,\"banco\":\"\",\"tipo_cuenta\":\"Caja Chica\",\"moneda\":\"PEN\"}]}";
// With a single account the loan and contribution forms choose the destination on their own.
const QByteArray kUnaCuenta = "{\"items\":[{\"id_cuenta\":1,\"banco\":\"BCP\",\"tipo_cuenta\":\"corriente\",\"moneda\":\"PEN\","
                              "\"id_instrumento\":31}]}";
// One bank account, one card, one loan and one contribution, so each section lists exactly one row
// of its own. The loan carries two frequencies, monthly in the meta and fortnightly at the top
// level, because the card's plan line reads the first and the edit form the second.
const QByteArray kInstrumentosOk =
    "{\"items\":[{\"id_instrumento\":31,\"id_organizacion\":12,\"tipo\":\"cuenta_bancaria\",\"alias\":\"BCP corriente\","
    "\"moneda\":\"PEN\",\"banco\":\"BCP\"},"
    "{\"id_instrumento\":40,\"id_organizacion\":12,\"tipo\":\"tarjeta_credito\",\"alias\":\"Visa empresa\",\"moneda\":\"PEN\","
    "\"banco\":\"Interbank\"},"
    "{\"id_instrumento\":50,\"id_organizacion\":12,\"tipo\":\"prestamo\",\"alias\":\"Préstamo BCP\",\"moneda\":\"PEN\","
    "\"banco\":\"BCP\",\"meta_json\":{\"monto_total\":15000,\"n_cuotas\":12,\"tasa_interes\":12.5,"
    "\"fecha_primer_vencimiento\":\"2026-03-31\",\"id_instrumento_destino\":1,\"frecuencia_cuotas\":\"mensual\"},"
    "\"frecuencia_cuotas\":\"quincenal\"},"
    "{\"id_instrumento\":60,\"id_organizacion\":12,\"tipo\":\"aporte_capital\",\"alias\":\"Aporte socio\",\"moneda\":\"PEN\","
    "\"meta_json\":{\"aportante\":\"Ana Ruiz\",\"condicion\":\"equity\",\"monto\":7.5,\"fecha\":\"2026-01-10\"}}]}";
// The wallet points at instrument 31, not at account 1.
const QByteArray kBilleterasOk = "{\"items\":[{\"id_billetera\":70,\"id_organizacion\":12,\"id_cuenta_bancaria\":31,"
                                 "\"plataforma\":\"plin\",\"alias\":\"Caja tienda\",\"cuenta_alias\":\"BCP corriente\","
                                 "\"cuenta_banco\":\"BCP\"}]}";
// Stands as the reply to every instrument created, whatever its type. The tests look at the
// request that was sent, not at this content.
const QByteArray kCreado = "{\"data\":{\"id_instrumento\":99,\"id_organizacion\":12,\"tipo\":\"prestamo\",\"alias\":\"X\"}}";

// A signed-in user of organisation 12 with the company data, accounts,
// instruments and wallets on the fake service, and the clock on 20 Mar 2026.
struct Login
{
    // The replies are registered before any screen exists, so the first load already finds them.
    Login()
        : clock(QDateTime(QDate(2026, 3, 20), QTime(15, 0), Qt::UTC))
    {
        // The clock is global and holds a pointer to a member of this fixture. At 15:00 UTC the
        // local date is still 20 March in zones from UTC-12 up to just short of UTC+9.
        setAppClock(&clock);
        // Storage is static, so the session of one test would reach the next. The backend is
        // swapped and the memory reset before the organisation and the tokens are written.
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        StorageService::setOrganizationId(QStringLiteral("12"));
        runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
        service.on("GET", kEmpresaDatos, FakeResponse::json(200, "{\"data\":{\"razon_social\":\"Transportes Sur SAC\"}}"));
        service.on("GET", kAuthMe, FakeResponse::json(200, "{\"rol_app\":\"admin\",\"es_titular\":true}"));
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, kCuentasOk));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, kInstrumentosOk));
        service.on("GET", kEmpresaBilleteras, FakeResponse::json(200, kBilleterasOk));
        // The next due date, 23 March, is three days after the fixture's clock and differs from
        // the first due date in the loan's meta, so a test can tell which of the two is shown.
        service.on("GET", kEmpresaInstrumentos + QStringLiteral("/50"),
                   FakeResponse::json(200, "{\"data\":{\"id_instrumento\":50,\"id_organizacion\":12,\"tipo\":\"prestamo\","
                                           "\"alias\":\"Préstamo BCP\",\"cuotas_total\":12,\"cuotas_pagadas\":1,"
                                           "\"proximo_vencimiento\":\"2026-03-23\"}}"));
        // Gives the income controller an empty list to read.
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
        permissions = std::make_unique<PermissionsNotifier>(service.baseUrl());
        repository = std::make_unique<EmpresaRepository>(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        cobros = std::make_unique<CobrosRepository>(
            std::make_unique<CobrosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        economicos = std::make_unique<EconomicosRepository>(
            std::make_unique<EconomicosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        // Built last because it is handed the two repositories created above.
        ingresos = std::make_unique<IngresosFinancierosController>(*cobros, *repository, periodo);
    }
    ~Login()
    {
        // Requests left on the static navigation bus must not reach the next test.
        ModuleNavigationBus::resetForTests();
        // Dropped here because `clock` is destroyed right after this body, and the global pointer
        // would be left dangling.
        setAppClock(nullptr);
    }

    // The screen on the Finanzas group, on `tab`, once its lists are in.
    std::unique_ptr<EmpresaScreen> open(int tab, int width = 1000, bool withIncome = false)
    {
        // The income controller and the classification repository are passed only when a test
        // wants the real income sheet.
        auto screen = std::make_unique<EmpresaScreen>(EmpresaScreenInputs{
            .repository = *repository,
            .permissions = permissions.get(),
            .shellVariant = &variant,
            .scrollAnchor = std::nullopt,
            .onAnchorHandled = {},
            .serviceBaseUrl = service.baseUrl(),
            .ingresos = withIncome ? ingresos.get() : nullptr,
            .economicos = withIncome ? economicos.get() : nullptr});
        host.window.resize(width, 1400);
        // The layout gives the screen a parent while the returned pointer still owns it. The
        // screen must therefore die before the host window, which holds as long as a test declares
        // it after its Login.
        host.host->layout()->addWidget(screen.get());
        host.window.show();

        EmpresaFinanzasState *state = screen->finanzasState();
        // Without this hook the income goes through the controller given to the screen, so the
        // recorder is left out when `withIncome` is set.
        if (!withIncome)
            state->setAbrirIngreso([this](IngresoPostInstrumento datos) { return record(datos); });
        // Replaces the confirmation dialog. The third text is not recorded.
        state->setConfirmar([this](QString titulo, QString texto, QString) { return answer(titulo, texto); });
        // The tests check what they need; a screen that never loads fails there.
        const bool loaded = QTest::qWaitFor([&] {
            // The flags alone could also be down before a load has begun, so an account and a loan
            // detail must have arrived as well. A test whose replies hold no account or no loan
            // would wait the full ten seconds here and get the warning.
            return !screen->loadingDatos() && !state->cargandoCuentasEmpresa && !state->cargandoInstrumentos
                && !state->cuentasEmpresa.isEmpty() && !state->detallePrestamos.isEmpty();
        }, 10000);
        // QVERIFY cannot be used in this method: it leaves with a bare return, and a screen has to
        // be returned.
        if (!loaded)
            qWarning("the company screen did not load");
        // Option 1 is the Finanzas group. The tab bar belongs to that group, so the group is
        // selected first.
        QTest::mouseClick(screen->groupSelector()->optionWidget(1), Qt::LeftButton);
        screen->finanzasTabBar()->animateTo(tab);
        // Changing the group or the tab may start another load, so the flags are awaited a second
        // time before a test touches the rows.
        if (!QTest::qWaitFor([&] { return !state->cargandoCuentasEmpresa && !state->cargandoInstrumentos; }, 10000))
            qWarning("the Finanzas lists did not load");
        return screen;
    }

    // Takes the data by value so the coroutine has its own copy. The co_return is what makes it a
    // coroutine, although it awaits nothing.
    QCoro::Task<void> record(IngresoPostInstrumento datos)
    {
        followUps << datos;
        co_return;
    }
    // Stores title and text as one string, "title | text", and answers with `yes` as it stands
    // when the question comes, so a test can change its mind between two clicks.
    QCoro::Task<bool> answer(QString titulo, QString texto)
    {
        questions << titulo + QStringLiteral(" | ") + texto;
        co_return yes;
    }
    // Counts since the fixture was built, including the loads made while opening. Tests that watch
    // for a reload note the count first and compare with one more.
    int count(const QByteArray &method, const QString &path) const
    {
        return int(service.requestsTo(method, path).size());
    }
    // Needs at least one matching request, since last() on an empty list is not allowed. Callers
    // wait for a toast or a recorded follow-up before asking.
    QByteArray lastBody(const QByteArray &method, const QString &path) const
    {
        return service.requestsTo(method, path).last().body;
    }

    // Members are destroyed in reverse order, so the controller goes before its repositories,
    // these before the service and the clock, and the temporary preferences last.
    TempPreferences prefs;
    // Where the toasts show.
    PageHostWindow host;
    ManualClock clock;
    FakeService service;
    ShellVariantNotifier variant;
    FinanzasPeriodoStore periodo;
    std::unique_ptr<PermissionsNotifier> permissions;
    std::unique_ptr<EmpresaRepository> repository;
    std::unique_ptr<CobrosRepository> cobros;
    std::unique_ptr<EconomicosRepository> economicos;
    std::unique_ptr<IngresosFinancierosController> ingresos;
    // Incomes the screen asked for after a save. It stays empty when the real controller is in
    // use.
    QList<IngresoPostInstrumento> followUps;
    QStringList questions;
    // The answer given to each confirmation; true unless a test sets it otherwise.
    bool yes = true;
};

// Finds the section of the open tab by its type. Visibility is judged relative to the screen, so
// it does not depend on the window itself being shown. The last match wins, and null comes back
// when the section is on another tab.
template<typename Section>
Section *section(EmpresaScreen &screen)
{
    Section *s = nullptr;
    for (Section *candidate : screen.findChildren<Section *>())
        if (candidate->isVisibleTo(&screen))
            s = candidate;
    return s;
}

// Clears the field and then sends key by key, so validators and length limits act as they do for a
// user; setText would pass by the validator. Empty text just leaves the field cleared.
void type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

// setCurrentIndex does not emit `activated`, which Qt sends only when the user picks an item, so
// it is emitted by hand for the code that listens to it.
void choose(QComboBox *box, const QVariant &value)
{
    const int i = box->findData(value);
    // On a missing value this marks the test as failed but leaves only this helper; the test
    // itself goes on.
    QVERIFY2(i >= 0, qPrintable(value.toString()));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// Rows without a title label are skipped, so the result can be shorter than the list of rows.
QStringList titles(const QList<QWidget *> &rows)
{
    QStringList out;
    for (QWidget *row : rows)
        if (auto *title = row->findChild<QLabel *>(QStringLiteral("empresaFilaTitulo")))
            out << title->text();
    return out;
}

// Buttons are told apart by their tooltip, so a changed text breaks the lookup. Null means the row
// does not offer the action, and some tests check exactly that.
QToolButton *action(QWidget *row, const QString &tooltip)
{
    for (QToolButton *b : row->findChildren<QToolButton *>())
        if (b->toolTip() == tooltip)
            return b;
    return nullptr;
}

} // namespace

// Each test builds its own Login, so no request, edit or answer carries over from one slot or data
// row to the next. The static state that would carry over is reset in init().
class TstEmpresaFinanzasUi : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cuentasListaYSistema();
    void cuentasVaciaYError();
    void agregarCuenta_data();
    void agregarCuenta();
    void cuentaDetracciones_data();
    void cuentaDetracciones();
    void eliminarCuentaSinPreguntar();
    void tarjeta_data();
    void tarjeta();
    void desactivarTarjetaPregunta();
    void billeteras();
    void billeterasSinCuentaVinculable();
    void prestamoNuevo_data();
    void prestamoNuevo();
    void prestamoEditadoCreaAntesDeDesactivar_data();
    void prestamoEditadoCreaAntesDeDesactivar();
    void prestamoEditadoSinReemplazoNoDesactiva();
    void prestamoTarjetaYChip();
    void aporteCondicionYGuardado();
    void desactivarAportePregunta();
    void fechaPrimerVencimientoAcotada();
    void ingresoDeAporteConElControlador();
    void snapshots_data();
    void snapshots();
};

// Qt Test calls this before every test and again before every data row. The expert context, the
// navigation bus and the theme are shared by the whole program, so each run starts from the same
// ones, in the light theme.
void TstEmpresaFinanzasUi::init()
{
    KorvanExpertContext::resetForTests();
    ModuleNavigationBus::resetForTests();
    useTheme(false);
}

void TstEmpresaFinanzasUi::cuentasListaYSistema()
{
    Login login;
    auto screen = login.open(0);
    auto *s = section<EmpresaCuentasSection>(*screen);
    QVERIFY(s);
    // Petty cash and detractions come first under fixed titles, then the ordinary accounts by bank
    // name.
    QCOMPARE(titles(s->rows()), (QStringList{QStringLiteral("Caja chica"), QStringLiteral("Cuenta de detracciones"),
                                             QStringLiteral("BanBif"), QStringLiteral("BCP")}));
    const QList<QWidget *> rows = s->rows();
    // Petty cash offers nothing; the detraction account has no number yet.
    QVERIFY(!action(rows[0], QStringLiteral("Eliminar cuenta")));
    QVERIFY(!action(rows[0], QStringLiteral("Configurar cuenta detracciones")));
    // The button is there because the fixture's detraction account has no number.
    QVERIFY(rows[1]->findChild<QPushButton *>(QStringLiteral("empresaCuentasRegistrarNumero")));
    QVERIFY(action(rows[2], QStringLiteral("Eliminar cuenta")));
    QVERIFY(!s->formView()->isVisible());
}

void TstEmpresaFinanzasUi::cuentasVaciaYError()
{
    Login login;
    auto screen = login.open(0);
    auto *s = section<EmpresaCuentasSection>(*screen);
    // Takes the place of the reply used while opening. The state is then asked to load directly,
    // and runTask comes back when that load is over.
    login.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}"));
    runTask(screen->finanzasState()->cargarCuentasEmpresa());
    QVERIFY(s->emptyLabel()->isVisible());
    QCOMPARE(s->emptyLabel()->text(), QStringLiteral("Sin cuentas registradas. Requeridas para Pagos y Cobros."));
    // A failed load must not look like a company without accounts: the error takes the place of
    // the empty text.
    login.service.on("GET", kEmpresaCuentas, FakeResponse::json(500, "caído"));
    runTask(screen->finanzasState()->cargarCuentasEmpresa());
    QVERIFY(s->errorLabel()->isVisible());
    QVERIFY(!s->errorLabel()->text().isEmpty());
    QVERIFY(!s->emptyLabel()->isVisible());
    QVERIFY(s->rows().isEmpty());
}

void TstEmpresaFinanzasUi::agregarCuenta_data()
{
    QTest::addColumn<QString>("banco");
    QTest::addColumn<QString>("saldo");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    // Empty number and CCI are left out of the body, and the holder comes from the company's
    // `razon_social`. The comma before three digits is a thousands mark, so 1,250 is sent as 1250.
    QTest::newRow("miles, número y CCI vacíos")
        << "Banco libre SAC" << "1,250" << QByteArray("{\"banco\":\"Banco libre SAC\",\"moneda\":\"USD\",\"tipo_cuenta\":"
                                                      "\"ahorros\",\"titular\":\"Transportes Sur SAC\",\"saldo_inicial\":1250}")
        << "Cuenta agregada";
    QTest::newRow("coma decimal") << "BCP" << "12,5"
                                  << QByteArray("{\"banco\":\"BCP\",\"moneda\":\"USD\",\"tipo_cuenta\":\"ahorros\",\"titular\":"
                                                "\"Transportes Sur SAC\",\"saldo_inicial\":12.5}")
                                  << "Cuenta agregada";
    // A blank balance drops `saldo_inicial` from the body; it is not sent as 0.
    QTest::newRow("sin saldo") << "BCP" << ""
                               << QByteArray("{\"banco\":\"BCP\",\"moneda\":\"USD\",\"tipo_cuenta\":\"ahorros\",\"titular\":"
                                             "\"Transportes Sur SAC\"}")
                               << "Cuenta agregada";
    QTest::newRow("punto y coma") << "BCP" << "1.234,50" << QByteArray() << "Saldo inicial no válido";
    QTest::newRow("negativo") << "BCP" << "-1" << QByteArray() << "El saldo inicial no puede ser negativo";
    // Both the bank and the balance are wrong here, and the bank's message is the one shown, so it
    // is checked first.
    QTest::newRow("sin banco") << "  " << "-1" << QByteArray() << "Ingresa el nombre del banco";
}

void TstEmpresaFinanzasUi::agregarCuenta()
{
    QFETCH(QString, banco);
    QFETCH(QString, saldo);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    Login login;
    login.service.on("POST", kEmpresaCuentas, FakeResponse::json(201, "{\"data\":{\"id_cuenta\":9,\"banco\":\"x\"}}"));
    auto screen = login.open(0);
    auto *s = section<EmpresaCuentasSection>(*screen);
    QTest::mouseClick(s->agregarButton(), Qt::LeftButton);
    QVERIFY(s->formView()->isVisible());
    // The add button is off while the form is open, so a second form cannot be started.
    QVERIFY(!s->agregarButton()->isEnabled());
    // Opening the form can set off a reload, so typing waits until it is over.
    QTRY_VERIFY(!screen->finanzasState()->cargandoCuentasEmpresa);
    type(s->bancoEdit(), banco);
    type(s->saldoEdit(), saldo);
    // No formatter strips the comma as it is typed.
    QCOMPARE(s->saldoEdit()->text(), saldo);
    choose(s->tipoBox(), QStringLiteral("ahorros"));
    choose(s->monedaBox(), QStringLiteral("USD"));
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), toast);
    // An empty body marks a refused row: nothing was posted and the form stays open with what was
    // typed.
    if (body.isEmpty()) {
        QCOMPARE(login.count("POST", kEmpresaCuentas), 0);
        QVERIFY(s->formView()->isVisible());
        return;
    }
    // A successful save reads the lists again, so both flags have to come down before the form is
    // checked.
    QTRY_VERIFY(!screen->finanzasState()->cargandoCuentasEmpresa && !screen->finanzasState()->cargandoInstrumentos);
    QCOMPARE(login.lastBody("POST", kEmpresaCuentas), body);
    QVERIFY(!s->formView()->isVisible());
}

void TstEmpresaFinanzasUi::cuentaDetracciones_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    // The hyphens are allowed while typing and removed on saving: 00-123-456789 has 13 characters
    // and is sent as the 11 digits 00123456789. The stored balance goes along unchanged as 0.
    QTest::newRow("patrón de la pista") << "00-123-456789" << "00-123-456789"
                                        << QByteArray("{\"numero_cuenta\":\"00123456789\",\"saldo_inicial\":0}")
                                        << "Cuenta detracciones actualizada";
    // The field accepts ten digits, and the count is checked only on saving.
    QTest::newRow("diez dígitos") << "0012345678" << "0012345678" << QByteArray()
                                  << "La cuenta de detracciones debe tener exactamente 11 dígitos.";
    // Letters never reach the field, nor more than 13 characters.
    QTest::newRow("letras y largo") << "ab00-123-4567890123" << "00-123-456789"
                                    << QByteArray("{\"numero_cuenta\":\"00123456789\",\"saldo_inicial\":0}")
                                    << "Cuenta detracciones actualizada";
    QTest::newRow("vacío") << "" << "" << QByteArray() << "Ingresá el número de cuenta de detracciones (11 dígitos).";
}

void TstEmpresaFinanzasUi::cuentaDetracciones()
{
    QFETCH(QString, numero);
    QFETCH(QString, shown);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    Login login;
    login.service.on("PUT", kEmpresaCuentas + QStringLiteral("/2"), FakeResponse::json(200, "{\"data\":{\"id_cuenta\":2}}"));
    auto screen = login.open(0);
    auto *s = section<EmpresaCuentasSection>(*screen);
    // Row 1 is the detraction account, since petty cash takes row 0.
    QTest::mouseClick(s->rows()[1]->findChild<QPushButton *>(QStringLiteral("empresaCuentasRegistrarNumero")),
                      Qt::LeftButton);
    QTRY_VERIFY(s->formView()->isVisible());
    QCOMPARE(s->bancoEdit()->text(), QStringLiteral("Banco de la Nación"));
    // For a detraction account the bank is fixed and the CCI is hidden; this test changes just the
    // number.
    QVERIFY(s->bancoEdit()->isReadOnly());
    QCOMPARE(s->tipoBox()->currentText(), QStringLiteral("Detracciones"));
    // The zero stored for this account is shown, unlike a missing balance, which would have
    // nothing to show.
    QCOMPARE(s->saldoEdit()->text(), QStringLiteral("0"));
    QVERIFY(!s->cciEdit()->isVisibleTo(s));
    type(s->numeroEdit(), numero);
    // Checks what the field let through key by key, before saving.
    QCOMPARE(s->numeroEdit()->text(), shown);
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), toast);
    if (body.isEmpty()) {
        // A refused number must send no request at all.
        QCOMPARE(login.count("PUT", kEmpresaCuentas + QStringLiteral("/2")), 0);
        return;
    }
    QCOMPARE(login.lastBody("PUT", kEmpresaCuentas + QStringLiteral("/2")), body);
}

void TstEmpresaFinanzasUi::eliminarCuentaSinPreguntar()
{
    Login login;
    login.service.on("DELETE", kEmpresaCuentas + QStringLiteral("/3"), FakeResponse::json(204, ""));
    auto screen = login.open(0);
    auto *s = section<EmpresaCuentasSection>(*screen);
    // The screen has already read the accounts while opening, so the reload is measured against
    // this count.
    const int loads = login.count("GET", kEmpresaCuentas);
    // Row 2 is BanBif, account 3 of the fixture, the first one that is not a system account.
    QTest::mouseClick(action(s->rows()[2], QStringLiteral("Eliminar cuenta")), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), QStringLiteral("Cuenta eliminada"));
    // Accounts are deleted without a confirmation, unlike cards, wallets and contributions.
    QVERIFY(login.questions.isEmpty());
    QTRY_COMPARE(login.count("GET", kEmpresaCuentas), loads + 1);
    // The system accounts are never deleted, even when asked directly.
    runTask(screen->finanzasState()->eliminarCuentaEmpresa(screen->finanzasState()->cuentasEmpresa.first()));
    // The state keeps its list sorted, so the first account is petty cash, number 4 in the
    // fixture, and its route must stay unused.
    QCOMPARE(login.service.requestsTo("DELETE", kEmpresaCuentas + QStringLiteral("/4")).size(), 0);
}

void TstEmpresaFinanzasUi::tarjeta_data()
{
    QTest::addColumn<QString>("banco");
    QTest::addColumn<QString>("limite");
    QTest::addColumn<QString>("corte");
    QTest::addColumn<QString>("pago");
    QTest::addColumn<QByteArray>("body");
    // Days 31 and 0 are sent as typed; the form only asks that they be numbers.
    QTest::newRow("coma decimal, días fuera de rango")
        << "Interbank" << "75,5" << "31" << "0"
        << QByteArray("{\"tipo\":\"linea_credito\",\"alias\":\"Linea BBVA\",\"moneda\":\"USD\",\"banco\":\"Interbank\","
                      "\"meta_json\":{\"cupo_total\":75.5,\"dia_corte\":31,\"dia_pago\":0}}");
    // A blank bank is left out of the body, not sent as an empty text.
    QTest::newRow("sin banco") << "" << "1,250" << "5" << "20"
                               << QByteArray("{\"tipo\":\"linea_credito\",\"alias\":\"Linea BBVA\",\"moneda\":\"USD\","
                                             "\"meta_json\":{\"cupo_total\":1250,\"dia_corte\":5,\"dia_pago\":20}}");
    QTest::newRow("letras") << "" << "mil" << "5" << "20" << QByteArray();
}

void TstEmpresaFinanzasUi::tarjeta()
{
    QFETCH(QString, banco);
    QFETCH(QString, limite);
    QFETCH(QString, corte);
    QFETCH(QString, pago);
    QFETCH(QByteArray, body);
    Login login;
    login.service.on("POST", kEmpresaInstrumentos, FakeResponse::json(200, kCreado));
    auto screen = login.open(1);
    auto *s = section<EmpresaTarjetasSection>(*screen);
    // Only the card is listed: the bank account, the loan and the contribution of the same reply
    // belong to other sections.
    QCOMPARE(titles(s->rows()), QStringList{QStringLiteral("Visa empresa")});
    QTest::mouseClick(s->agregarButton(), Qt::LeftButton);
    // Opening the form reads the instruments again. Typing starts when that is done.
    QTRY_VERIFY(!screen->finanzasState()->cargandoInstrumentos);
    QVERIFY(s->formView()->isVisible());
    choose(s->tipoBox(), QStringLiteral("linea_credito"));
    choose(s->monedaBox(), QStringLiteral("USD"));
    type(s->aliasEdit(), QStringLiteral("Linea BBVA"));
    type(s->bancoEdit(), banco);
    type(s->limiteEdit(), limite);
    type(s->corteEdit(), corte);
    type(s->pagoEdit(), pago);
    QCOMPARE(s->limiteEdit()->text(), limite);
    // Noted just before saving, so the loads made while opening the screen and the form do not
    // count.
    const int cuentas = login.count("GET", kEmpresaCuentas);
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    if (body.isEmpty()) {
        QTRY_COMPARE(lastToast(), QStringLiteral("Indica límite de crédito y días de corte/pago válidos (números)."));
        QCOMPARE(login.count("POST", kEmpresaInstrumentos), 0);
        return;
    }
    QTRY_COMPARE(lastToast(), QStringLiteral("Tarjeta registrada en el maestro"));
    QCOMPARE(login.lastBody("POST", kEmpresaInstrumentos), body);
    // The accounts are read again after the instruments.
    QTRY_COMPARE(login.count("GET", kEmpresaCuentas), cuentas + 1);
}

void TstEmpresaFinanzasUi::desactivarTarjetaPregunta()
{
    Login login;
    login.service.on("DELETE", kEmpresaInstrumentos + QStringLiteral("/40"), FakeResponse::json(200, "{}"));
    auto screen = login.open(1);
    auto *s = section<EmpresaTarjetasSection>(*screen);
    // Refuse first, then accept the same question, so one test covers both answers.
    login.yes = false;
    QTest::mouseClick(action(s->rows()[0], QStringLiteral("Desactivar")), Qt::LeftButton);
    // The click starts a coroutine, so the question may be recorded a little later than the click.
    QTRY_COMPARE(login.questions.size(), 1);
    QCOMPARE(login.questions[0],
             QStringLiteral("Desactivar tarjeta | ¿Desactivar «Visa empresa» en el maestro financiero?"));
    // Absence cannot be waited for, so the event loop gets 20 ms in which a request sent by
    // mistake would show up.
    QTest::qWait(20);
    QCOMPARE(login.count("DELETE", kEmpresaInstrumentos + QStringLiteral("/40")), 0);
    login.yes = true;
    QTest::mouseClick(action(s->rows()[0], QStringLiteral("Desactivar")), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), QStringLiteral("Tarjeta desactivada"));
    // Exactly one across both clicks: the accepted one.
    QCOMPARE(login.count("DELETE", kEmpresaInstrumentos + QStringLiteral("/40")), 1);
}

void TstEmpresaFinanzasUi::billeteras()
{
    Login login;
    login.service.on("POST", kEmpresaBilleteras, FakeResponse::json(200, "{\"data\":{\"id_billetera\":71,\"id_organizacion\":12,"
                                                                  "\"id_cuenta_bancaria\":31,\"plataforma\":\"yape\"}}"));
    login.service.on("DELETE", kEmpresaBilleteras + QStringLiteral("/70"), FakeResponse::json(204, ""));
    auto screen = login.open(3);
    auto *s = section<EmpresaBilleterasSection>(*screen);
    // Listed as stored: the platform code, not its label.
    QCOMPARE(titles(s->rows()), QStringList{QStringLiteral("plin")});
    QVERIFY(s->vincularButton()->isEnabled());
    QTest::mouseClick(s->vincularButton(), Qt::LeftButton);
    QTRY_VERIFY(!screen->finanzasState()->cargandoInstrumentos);
    QVERIFY(s->formView()->isVisible());
    // Of the four instruments only 31 is a bank account, and its account is neither petty cash nor
    // detractions, so there is one choice.
    QCOMPARE(s->cuentaBox()->count(), 1);
    QCOMPARE(s->cuentaBox()->currentText(), QStringLiteral("BCP corriente · PEN"));
    QCOMPARE(s->plataformaBox()->count(), 13);
    // Saved without touching the boxes: the only account and the first platform are already
    // selected, and the body below shows them as 31 and yape.
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), QStringLiteral("Billetera vinculada"));
    QCOMPARE(login.lastBody("POST", kEmpresaBilleteras), QByteArray("{\"id_cuenta_bancaria\":31,\"plataforma\":\"yape\"}"));

    // The save reloads the lists, and rows are taken again only after that, since a row held from
    // before may have been replaced.
    QTRY_VERIFY(!screen->finanzasState()->cargandoInstrumentos);
    QTest::mouseClick(action(s->rows()[0], QStringLiteral("Eliminar")), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), QStringLiteral("Billetera eliminada"));
    // The question names the wallet by its platform code, with the alias in brackets.
    QCOMPARE(login.questions.last(), QStringLiteral("Eliminar billetera | ¿Eliminar plin (Caja tienda)?"));
}

void TstEmpresaFinanzasUi::billeterasSinCuentaVinculable()
{
    Login login;
    // Account 31 has the same number as the only bank instrument and is petty cash, so that
    // instrument stops being linkable. The other account is for detractions. The list is not
    // empty, so the wait in open() still ends early.
    login.service.on("GET", kEmpresaCuentas,
                     FakeResponse::json(200, "{\"items\":[{\"id_cuenta\":31,\"banco\":\"\",\"tipo_cuenta\":\"caja_chica\"},"
                                             "{\"id_cuenta\":2,\"tipo_cuenta\":\"detracciones\"}]}"));
    auto screen = login.open(3);
    auto *s = section<EmpresaBilleterasSection>(*screen);
    QVERIFY(s->sinCuentasLabel()->isVisible());
    QVERIFY(!s->vincularButton()->isEnabled());
    // Existing wallets stay listed with their action.
    QCOMPARE(s->rows().size(), 1);
    QVERIFY(action(s->rows()[0], QStringLiteral("Eliminar"))->isEnabled());
}

void TstEmpresaFinanzasUi::prestamoNuevo_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("cuotas");
    QTest::addColumn<QString>("toast");
    // A fragment of the expected body, as short as the row needs: the first row spells out the
    // whole meta, the second just the amount and the count. Empty means that the form must be
    // refused.
    QTest::addColumn<QByteArray>("meta");
    // The rate was not typed and goes out as 0, and the first due date is the clock's day. The
    // destination is the account's own id, 1, not its instrument 31.
    QTest::newRow("coma decimal")
        << "15,5" << "12" << "Préstamo registrado"
        << QByteArray("\"meta_json\":{\"monto_total\":15.5,\"n_cuotas\":12,\"tasa_interes\":0,\"fecha_primer_vencimiento\":"
                      "\"2026-03-20\",\"id_instrumento_destino\":1,\"frecuencia_cuotas\":\"semanal\"}");
    QTest::newRow("miles") << "1,250" << "3" << "Préstamo registrado"
                           << QByteArray("\"monto_total\":1250,\"n_cuotas\":3");
    QTest::newRow("punto y coma") << "1.250,50" << "3" << "Indica un monto total mayor a cero." << QByteArray();
    QTest::newRow("cuotas 0") << "100" << "0" << "El número de cuotas debe ser al menos 1." << QByteArray();
    QTest::newRow("cuotas -2") << "100" << "-2" << "El número de cuotas debe ser al menos 1." << QByteArray();
    QTest::newRow("cuotas 1.5") << "100" << "1.5" << "El número de cuotas debe ser al menos 1." << QByteArray();
}

void TstEmpresaFinanzasUi::prestamoNuevo()
{
    QFETCH(QString, monto);
    QFETCH(QString, cuotas);
    QFETCH(QString, toast);
    QFETCH(QByteArray, meta);
    Login login;
    // Just one account, so the destination is chosen without the test doing it.
    login.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, kUnaCuenta));
    login.service.on("POST", kEmpresaInstrumentos, FakeResponse::json(200, kCreado));
    auto screen = login.open(2);
    auto *s = section<EmpresaPrestamosSection>(*screen);
    QVERIFY(s->registrarButton()->isEnabled());
    QTest::mouseClick(s->registrarButton(), Qt::LeftButton);
    QVERIFY(s->formView()->isVisible());
    // A new loan starts with one instalment and with today, taken from the fixed clock, as the
    // first due date.
    QCOMPARE(s->cuotasEdit()->text(), QStringLiteral("1"));
    QCOMPARE(s->fechaEdit()->text(), QStringLiteral("20/03/2026"));
    // The only active account is preselected.
    QCOMPARE(s->cuentaBox()->currentData().toLongLong(), 1);
    type(s->aliasEdit(), QStringLiteral("Prestamo Mayo"));
    type(s->bancoEdit(), QStringLiteral("BCP"));
    type(s->montoEdit(), monto);
    type(s->cuotasEdit(), cuotas);
    choose(s->frecuenciaBox(), QStringLiteral("semanal"));
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), toast);
    // On a refusal the form stays open and keeps the amount exactly as typed, so the user can
    // correct it.
    if (meta.isEmpty()) {
        QCOMPARE(login.count("POST", kEmpresaInstrumentos), 0);
        QVERIFY(s->formView()->isVisible());
        QCOMPARE(s->montoEdit()->text(), monto);
        return;
    }
    // The follow-up income comes after the loan has been created, so its arrival also means the
    // POST has been sent.
    QTRY_COMPARE(login.followUps.size(), 1);
    const QByteArray body = login.lastBody("POST", kEmpresaInstrumentos);
    // The start and the meta are checked apart, so the rows need not repeat the fixed fields.
    QVERIFY2(body.startsWith("{\"tipo\":\"prestamo\",\"alias\":\"Prestamo Mayo\",\"moneda\":\"PEN\",\"banco\":\"BCP\","),
             body.constData());
    QVERIFY2(body.contains(meta), body.constData());
    // The loan hands its amount and destination account to the income, tagged as financing, so the
    // user need not enter the disbursement again.
    QCOMPARE(login.followUps[0].concepto, QStringLiteral("prestamo"));
    QCOMPARE(login.followUps[0].subtipo, QStringLiteral("financiamiento"));
    QCOMPARE(login.followUps[0].cuenta.idCuenta, 1);
    QCOMPARE(login.followUps[0].monto, *parseMonto(monto));
    // The flag drops only at the end of the whole save, follow-up included; the form is checked
    // after that.
    QTRY_VERIFY(!screen->finanzasState()->guardandoPrestamo);
    QVERIFY(!s->formView()->isVisible());
}

void TstEmpresaFinanzasUi::prestamoEditadoCreaAntesDeDesactivar_data()
{
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<QString>("toast");
    // The status is that of the DELETE on the old loan. The POST succeeds in both rows.
    QTest::newRow("old one deactivated") << 200 << "Préstamo actualizado";
    // The replacement exists: the edit is done, and the user learns the old loan is still active.
    QTest::newRow("old one not deactivated") << 409 << "Préstamo actualizado, pero el anterior sigue activo: Error 409: En uso";
}

// A loan is edited by creating a replacement and then deactivating the old one, so the order
// decides what is lost on a failure: with the POST first, the company never ends up without the
// loan.
void TstEmpresaFinanzasUi::prestamoEditadoCreaAntesDeDesactivar()
{
    QFETCH(int, deleteStatus);
    QFETCH(QString, toast);
    Login login;
    login.service.on("POST", kEmpresaInstrumentos, FakeResponse::json(200, kCreado));
    login.service.on("DELETE", kEmpresaInstrumentos + QStringLiteral("/50"),
                     FakeResponse::text(deleteStatus, deleteStatus == 200 ? "{}" : "En uso"));
    auto screen = login.open(2);
    auto *s = section<EmpresaPrestamosSection>(*screen);
    QTest::mouseClick(s->rows()[0]->findChild<QToolButton *>(QStringLiteral("empresaPrestamoEditar")), Qt::LeftButton);
    QVERIFY(s->formView()->isVisible());
    QCOMPARE(s->montoEdit()->text(), QStringLiteral("15000.0"));
    QCOMPARE(s->cuotasEdit()->text(), QStringLiteral("12"));
    // The form takes the top-level frequency, fortnightly, not the monthly one in the meta.
    QCOMPARE(s->frecuenciaBox()->currentData().toString(), QStringLiteral("quincenal"));
    QCOMPARE(s->fechaEdit()->text(), QStringLiteral("31/03/2026"));
    type(s->montoEdit(), QStringLiteral("16000"));
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), toast);
    QTRY_VERIFY(!screen->finanzasState()->guardandoPrestamo);
    // Either way the form closes: saving again would create a second replacement.
    QVERIFY(!s->formView()->isVisible());
    // Cleared together with the form, so the next loan registered is not taken for an edit of this
    // one.
    QCOMPARE(screen->finanzasState()->idPrestamoEnEdicion, std::nullopt);
    // Positions in the log of requests. Both start at -1, so a request that was never sent fails
    // the check below instead of passing as early.
    int post = -1;
    int del = -1;
    for (int i = 0; i < login.service.requests().size(); ++i) {
        const FakeRequest &r = login.service.requests()[i];
        if (r.method == "POST" && r.path == kEmpresaInstrumentos)
            post = i;
        if (r.method == "DELETE" && r.path == kEmpresaInstrumentos + QStringLiteral("/50"))
            del = i;
    }
    QVERIFY(post >= 0 && del > post);
    // The stored rate goes back unchanged; the disbursement income is not asked again.
    QVERIFY(login.lastBody("POST", kEmpresaInstrumentos).contains("\"monto_total\":16000,\"n_cuotas\":12,\"tasa_interes\":12.5"));
    // The money came in when the loan was first registered; a second income would count it twice.
    QVERIFY(login.followUps.isEmpty());
}

void TstEmpresaFinanzasUi::prestamoEditadoSinReemplazoNoDesactiva()
{
    Login login;
    // The replacement is refused by the service, so the old loan must be left alone.
    login.service.on("POST", kEmpresaInstrumentos, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    auto screen = login.open(2);
    auto *s = section<EmpresaPrestamosSection>(*screen);
    QTest::mouseClick(s->rows()[0]->findChild<QToolButton *>(QStringLiteral("empresaPrestamoEditar")), Qt::LeftButton);
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    // The flag is also down before the save begins, so the POST has to be seen as well.
    QTRY_VERIFY(login.count("POST", kEmpresaInstrumentos) == 1 && !screen->finanzasState()->guardandoPrestamo);
    QCOMPARE(login.count("DELETE", kEmpresaInstrumentos + QStringLiteral("/50")), 0);
    // The form stays as it was, with the loan still being edited.
    QVERIFY(s->formView()->isVisible());
    QCOMPARE(screen->finanzasState()->idPrestamoEnEdicion, std::optional<qint64>(50));
}

void TstEmpresaFinanzasUi::prestamoTarjetaYChip()
{
    Login login;
    auto screen = login.open(2);
    auto *s = section<EmpresaPrestamosSection>(*screen);
    QCOMPARE(titles(s->rows()), QStringList{QStringLiteral("Préstamo BCP")});
    // The plan line reads the meta's frequency, not the top-level one.
    QVERIFY(s->rows()[0]->findChildren<QLabel *>().size() > 0);
    // The plan label is searched by its text among the labels of the card, so its position in the
    // card does not matter.
    bool plan = false;
    for (QLabel *l : s->rows()[0]->findChildren<QLabel *>())
        plan = plan || l->text() == QStringLiteral("12 cuotas · Mensual");
    QVERIFY(plan);
    auto *chip = s->rows()[0]->findChild<QLabel *>(QStringLiteral("empresaPrestamoChip"));
    QVERIFY(chip);
    // The date is the one from the loan's detail, 23 March, not the first due date in the meta, 31
    // March. It is three days ahead, inside the five-day limit, so the chip reads as `proxima`.
    QCOMPARE(chip->text(), QStringLiteral("Próxima cuota: 23/03/2026"));
    QCOMPARE(chip->property("chipEstado").toInt(), int(empresa_finanzas::ChipCuota::proxima));

    // Without an active account, a new loan cannot be registered.
    login.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}"));
    // Only the accounts are read again; the loan stays on screen, which lets the last check look
    // at its edit button.
    runTask(screen->finanzasState()->cargarCuentasEmpresa());
    QVERIFY(!s->registrarButton()->isEnabled());
    QVERIFY(s->sinCuentaLabel()->isVisible());
    // Editing stays possible without an account, because the stored loan already names its
    // destination.
    QVERIFY(s->rows()[0]->findChild<QToolButton *>(QStringLiteral("empresaPrestamoEditar"))->isEnabled());
}

void TstEmpresaFinanzasUi::aporteCondicionYGuardado()
{
    Login login;
    login.service.on("POST", kEmpresaInstrumentos, FakeResponse::json(200, kCreado));
    auto screen = login.open(2);
    // Contributions share tab 2 with the loans, and both sections are visible at once, so the
    // lookup goes by type.
    auto *s = section<EmpresaAportesSection>(*screen);
    bool line = false;
    for (QLabel *l : s->rows()[0]->findChildren<QLabel *>())
        line = line || l->text() == QStringLiteral("7.50 PEN · Patrimonio");
    QVERIFY(line);
    QTest::mouseClick(s->registrarButton(), Qt::LeftButton);
    QVERIFY(s->formView()->isVisible());
    // Two active accounts: no destination chosen yet.
    QCOMPARE(s->cuentaBox()->currentIndex(), -1);
    type(s->aliasEdit(), QStringLiteral("Aporte 2026"));
    type(s->aportanteEdit(), QStringLiteral("Ana Ruiz"));
    type(s->montoEdit(), QStringLiteral("2,75"));
    // The agreement is a multi-line editor, which the `type` helper does not take. The field
    // starts empty, so there is nothing to clear.
    QTest::keyClicks(s->acuerdoEdit(), QStringLiteral("12 meses"));
    QVERIFY(s->acuerdoField()->isVisible());
    // Switching to equity hides the agreement and also clears it. On the way back the field is
    // empty, and the body sent later has no `acuerdo_devolucion`.
    choose(s->condicionBox(), QStringLiteral("equity"));
    QVERIFY(!s->acuerdoField()->isVisible());
    choose(s->condicionBox(), QStringLiteral("retornable"));
    QVERIFY(s->acuerdoField()->isVisible());
    QCOMPARE(s->acuerdoEdit()->toPlainText(), QString());
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    // Everything but the destination is filled in by now, so this is the message that shows.
    QTRY_COMPARE(lastToast(), QStringLiteral("Elige la cuenta destino del aporte."));
    QCOMPARE(login.count("POST", kEmpresaInstrumentos), 0);
    // The box holds ids as qint64, and the same type is used for the search.
    choose(s->cuentaBox(), qint64(3));
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE(login.followUps.size(), 1);
    // The typed 2,75 is sent as 2.75, the date comes from the clock, and there is no `banco` key.
    QCOMPARE(login.lastBody("POST", kEmpresaInstrumentos),
             QByteArray("{\"tipo\":\"aporte_capital\",\"alias\":\"Aporte 2026\",\"moneda\":\"PEN\",\"meta_json\":{"
                        "\"aportante\":\"Ana Ruiz\",\"condicion\":\"retornable\",\"id_instrumento_destino\":3,\"monto\":2.75,"
                        "\"fecha\":\"2026-03-20\"}}"));
    QCOMPARE(login.followUps[0].concepto, QStringLiteral("aporte_capital"));
    QCOMPARE(login.followUps[0].subtipo, QStringLiteral("capital"));
    QCOMPARE(login.followUps[0].cuenta.idCuenta, 3);
}

void TstEmpresaFinanzasUi::desactivarAportePregunta()
{
    Login login;
    login.service.on("DELETE", kEmpresaInstrumentos + QStringLiteral("/60"), FakeResponse::json(204, ""));
    auto screen = login.open(2);
    auto *s = section<EmpresaAportesSection>(*screen);
    // Taken before the click, so that the one reload after the deactivation can be told from the
    // loads made while opening.
    const int loads = login.count("GET", kEmpresaInstrumentos);
    QTest::mouseClick(action(s->rows()[0], QStringLiteral("Desactivar")), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), QStringLiteral("Instrumento desactivado"));
    // One question, answered yes by default; comparing the whole list also shows that nothing else
    // was asked.
    QCOMPARE(login.questions, QStringList{QStringLiteral("Desactivar aporte | ¿Desactivar «Aporte socio»?")});
    QTRY_COMPARE(login.count("GET", kEmpresaInstrumentos), loads + 1);
    // No edit for contributions.
    QVERIFY(!action(s->rows()[0], QStringLiteral("Editar")));
}

void TstEmpresaFinanzasUi::fechaPrimerVencimientoAcotada()
{
    Login login;
    // A loan whose stored date lies before the range of the date picker.
    login.service.on("GET", kEmpresaInstrumentos,
                     FakeResponse::json(200, "{\"items\":[{\"id_instrumento\":50,\"id_organizacion\":12,\"tipo\":"
                                             "\"prestamo\",\"alias\":\"Viejo\",\"meta_json\":{\"fecha_primer_vencimiento\":"
                                             "\"1986-05-02\"}}]}"));
    auto screen = login.open(2);
    EmpresaFinanzasState *state = screen->finanzasState();
    QList<QDate> asked;
    // The outer lambda is an ordinary function: it notes the arguments at once and hands the
    // result to an inner coroutine that captures nothing. A coroutine lambda with captures would
    // read them from the lambda object, which may be gone by the time it resumes.
    state->setElegirFecha([&asked](QDate inicial, QDate primera, QDate ultima) -> QCoro::Task<std::optional<QDate>> {
        asked << inicial << primera << ultima;
        return [](QDate elegida) -> QCoro::Task<std::optional<QDate>> { co_return elegida; }(QDate(2026, 4, 30));
    });
    auto *s = section<EmpresaPrestamosSection>(*screen);
    QTest::mouseClick(s->rows()[0]->findChild<QToolButton *>(QStringLiteral("empresaPrestamoEditar")), Qt::LeftButton);
    // The stored date is shown as it is; it is brought into range only for the picker.
    QCOMPARE(s->fechaEdit()->text(), QStringLiteral("02/05/1986"));
    QTest::mouseClick(s->fechaEdit(), Qt::LeftButton);
    QTRY_COMPARE(s->fechaEdit()->text(), QStringLiteral("30/04/2026"));
    // One opening, three dates: the initial day, the first and the last allowed. With the clock in
    // 2026 the range runs from 1 January 1996 to 31 December 2036, and the initial 2 May 1986 is
    // raised to the lower end.
    QCOMPARE(asked, (QList<QDate>{QDate(1996, 1, 1), QDate(1996, 1, 1), QDate(2036, 12, 31)}));
}

void TstEmpresaFinanzasUi::ingresoDeAporteConElControlador()
{
    Login login;
    // A single account, so the contribution has its destination without a choice. Its instrument,
    // 31, is what the income is booked on further down.
    login.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, kUnaCuenta));
    login.service.on("POST", kEmpresaInstrumentos, FakeResponse::json(200, kCreado));
    // One classification for this context. The test never picks it, yet its id 8 has to be in the
    // income's body.
    login.service.on("GET", kEconomicosPorContexto,
                     FakeResponse::json(200, "{\"economicos\":[{\"id_economico\":8,\"generica\":\"Capital\","
                                             "\"especifica\":\"Aportes\",\"grupo\":\"\"}]}"));
    login.service.on("POST", kCobros,
                     FakeResponse::json(200, "{\"data\":{\"id_cobro\":5,\"fecha_cobro\":\"2026-03-20\",\"monto\":7.5}}"));
    // Opens with the real income controller, so the recorder is not installed and saving the
    // contribution brings up the sheet.
    auto screen = login.open(2, 1000, true);
    auto *s = section<EmpresaAportesSection>(*screen);
    QTest::mouseClick(s->registrarButton(), Qt::LeftButton);
    type(s->aliasEdit(), QStringLiteral("Aporte 2026"));
    type(s->aportanteEdit(), QStringLiteral("Ana Ruiz"));
    type(s->montoEdit(), QStringLiteral("7,5"));
    QTest::mouseClick(s->guardarButton(), Qt::LeftButton);
    RegistrarIngresoFinancieroSheet *sheet = nullptr;
    // The sheet appears only after the POST has been answered, so it is looked up again until it
    // exists. The assignment inside the condition keeps the pointer for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = screen->findChild<RegistrarIngresoFinancieroSheet *>()) != nullptr, 10000);
    QCOMPARE(sheet->naturalezaView()->text(), QStringLiteral("Aporte de capital"));
    QVERIFY(sheet->naturalezaNota()->isVisible());
    // The sheet arrives filled in from the contribution: 7,5 was typed there and shows here as
    // 7.50.
    QCOMPARE(sheet->montoEdit()->text(), QStringLiteral("7.50"));
    QCOMPARE(sheet->monedaView()->text(), QStringLiteral("PEN"));
    QCOMPARE(sheet->cuentaBox()->currentText(), QStringLiteral("BCP · ") + formatCurrencySymbolLabel(QStringLiteral("PEN")));
    // The classifications come from their own request, so saving waits until the selector has
    // finished loading them.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->economicoField()->view() == SelectorEconomicoWidget::View::choice
                                 && !sheet->economicoField()->loading(),
                             10000);
    saveSnapshot(sheet->window(), QStringLiteral("empresa_ingreso_post_aporte"));
    // Opening already read the incomes, so the reload is measured from here.
    const int listas = login.count("GET", kCobros);
    QTest::mouseClick(sheet->guardarButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Ingreso guardado como borrador"), 10000);
    const QByteArray body = login.lastBody("POST", kCobros);
    // `id_instrumento_libro` is 31, the account's instrument, not the account id 1. Only the
    // start, one key and the end are compared, which leaves the fields in between free.
    QVERIFY2(body.startsWith("{\"fecha_cobro\":\"2026-03-20\",\"monto\":7.5,\"moneda\":\"PEN\",\"metodo\":\"transferencia\","
                             "\"id_instrumento_libro\":31,\"tipo_cobro\":\"otros\",\"origen_cobro\":\"financiero\","
                             "\"concepto_financiero\":\"aporte_capital\",\"subtipo_financiero\":\"capital\""),
             body.constData());
    QVERIFY(body.contains("\"id_economico\":8"));
    QVERIFY(body.endsWith("\"guardar_borrador\":true}"));
    // The sheet closes, and the incomes are read again.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->findChild<RegistrarIngresoFinancieroSheet *>(), 10000);
    QTRY_VERIFY(login.count("GET", kCobros) > listas);
    // The contribution's save is over only when its follow-up is, so the test waits for it before
    // the screen is destroyed.
    QTRY_VERIFY(!screen->finanzasState()->guardandoAporte);
}

void TstEmpresaFinanzasUi::snapshots_data()
{
    // Supplies the rows with the `dark` and `width` values that the test fetches.
    addSnapshotRows();
}

void TstEmpresaFinanzasUi::snapshots()
{
    // Ends the test here in an ordinary run, before any window is opened.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    Login login;
    const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    for (int tab = 0; tab < 4; ++tab) {
        // Each tab gets a new screen on the same Login; the previous one is destroyed at the end
        // of its turn, so no open form carries over.
        auto screen = login.open(tab, width);
        EmpresaFinanzasState *state = screen->finanzasState();
        // The form is opened through the state, not by a click. Tab 3 has no such step, so the
        // wallets are drawn as a plain list.
        if (tab == 0)
            state->abrirFormCuentaEmpresa();
        if (tab == 1)
            state->abrirFormTarjetaMaestro();
        if (tab == 2)
            state->abrirFormPrestamoMaestro();
        QTRY_VERIFY_WITH_TIMEOUT(!state->cargandoCuentasEmpresa && !state->cargandoInstrumentos, 10000);
        // Leaves time for movement and repainting to settle, so the image does not catch a
        // half-open form.
        QTest::qWait(250);
        saveSnapshot(screen.get(), QStringLiteral("empresa_finanzas_tab%1_").arg(tab) + suffix);
    }
    // The theme is global, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstEmpresaFinanzasUi)

} // namespace tst_empresa_finanzas_ui

#include "tst_empresa_finanzas_ui.moc"
