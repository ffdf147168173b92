/*
 * Checks how the operator shell, and the switcher that chooses it, respond to clicks, keys and bus
 * requests. Each slot builds its own shell over the providers made in init() and reads the outcome
 * from the shell's accessors. ModuleNavigationBus is shared by all shells in the process, so it is
 * reset before each slot, and the order in which shells are made and destroyed matters. The last
 * slot adds a fake server with scripted profile answers and follows the switcher from the classic
 * shell through the failure page to the operator shell.
 */
#include "app/shell/modules_providers_registry.h"
#include "app/shell/modules_shell.h"
#include "app/shell/shell_switcher.h"
#include "fake_secure_store.h"
#include "fake_service.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/operador/navigation/operador_shell.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tst_operador_shell {

using namespace test_support;

namespace {

const QString kAuthMe = QStringLiteral("/api/auth/me");

// The module list stays empty, so the role is the one thing in this profile that can lead to the
// operator shell.
QJsonObject me(const QString &rol)
{
    return {{"modulos_permitidos", QJsonArray{}}, {"rol_app", rol}};
}

} // namespace

class TstOperadorShell : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_prefs;
    // Released before m_prefs, both in cleanup() and by member order.
    std::unique_ptr<ModulesProviders> m_providers;

    // Passes a raw pointer: the fixture keeps ownership, so a shell built from it must be gone
    // before cleanup(). The slots hold their shells in locals, which end first.
    OperadorShellDeps deps()
    {
        return {.providers = m_providers.get(), .email = QStringLiteral("chofer@korvan.pe")};
    }

private slots:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        ModuleNavigationBus::resetForTests();
        m_providers = std::make_unique<ModulesProviders>(QStringLiteral("http://127.0.0.1:9"));
        registerModuleProviders(*m_providers);
    }
    void cleanup()
    {
        m_providers.reset();
        m_prefs.reset();
    }

    // Settings remember where they were opened from; the work bar keeps that
    // module selected; Esc, Alt+Left and "Volver" return to it.
    void ajustesYVolver()
    {
        OperadorShell shell(deps());
        shell.resize(1280, 800);
        shell.show();
        QCOMPARE(shell.moduleId(), QStringLiteral("inicio"));
        QCOMPARE(shell.selectedWorkIndex(), std::nullopt);
        QCOMPARE(shell.leadingButton()->objectName(), QStringLiteral("operador-inicio"));
        // The window is 1280 wide, beyond the cap, so the column stops at its maximum width.
        QCOMPARE(shell.column()->width(), OperadorShell::kAnchoMaximo);
        saveSnapshotsInThemes(&shell, "operador_shell_inicio", {390, 700, 1280}, 800);

        shell.workButton(1)->click();
        QCOMPARE(shell.moduleId(), QStringLiteral("oper_gasto"));
        QCOMPARE(shell.selectedWorkIndex(), 1);
        // Outside settings a back request is not taken.
        QVERIFY(!shell.atras());

        shell.settingsButton()->click();
        QCOMPARE(shell.moduleId(), QStringLiteral("configuracion"));
        // The index still names the expense module although the screen is now settings.
        QCOMPARE(shell.selectedWorkIndex(), 1);
        QCOMPARE(shell.leadingButton()->objectName(), QStringLiteral("operador-volver"));
        saveSnapshotsInThemes(&shell, "operador_shell_ajustes", {390, 1280}, 800);
        // If this press stored the current module as the return target, that would be settings
        // itself and the back button would lead nowhere.
        shell.settingsButton()->click(); // again: the return module stays
        QCOMPARE(shell.volverDeAjustes(), QStringLiteral("oper_gasto"));
        shell.leadingButton()->click();
        QCOMPARE(shell.moduleId(), QStringLiteral("oper_gasto"));

        // Key events need an active window, so the wait comes before the first sequence is sent.
        shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        // Each pass opens settings again from oper_gasto, so both key sequences are tried from the
        // same state.
        for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
            shell.settingsButton()->click();
            shell.settingsButton()->setFocus();
            QTest::keySequence(&shell, keys);
            QCOMPARE(shell.moduleId(), QStringLiteral("oper_gasto"));
        }
        // A work destination chosen in settings leaves them directly.
        shell.settingsButton()->click();
        shell.workButton(2)->click();
        QCOMPARE(shell.moduleId(), QStringLiteral("oper_comprobantes"));
        // From the home, settings return to the home with nothing selected.
        shell.leadingButton()->click();
        // leadingButton() plays two parts here: the click above, outside settings, went home; the
        // one below, inside settings, goes back.
        shell.settingsButton()->click();
        QCOMPARE(shell.selectedWorkIndex(), std::nullopt);
        shell.leadingButton()->click();
        QCOMPARE(shell.moduleId(), QStringLiteral("inicio"));
    }

    // Each visit makes the module's screen anew; office requests are dropped.
    void modulosYBus()
    {
        OperadorShell shell(deps());
        // A QPointer turns null when its widget is deleted. The check below runs no event loop
        // first, so the old screen must be gone by the time goToModule returns.
        QPointer<QWidget> primera = shell.content();
        ModuleNavigationBus::goToModule("oper_ticket");
        QCOMPARE(shell.moduleId(), QStringLiteral("oper_ticket"));
        QVERIFY(!primera);
        QCOMPARE(shell.content()->findChild<QLabel *>("OperadorModuloEtiqueta")->text(), QStringLiteral("Servicios"));
        QPointer<QWidget> viajes = shell.content();
        // The last id differs from a valid one by its capital letter alone, so matching has to be
        // case-sensitive.
        for (const char *office : {"fact_facturar", "fina_pagos", "maes_empresa", "Oper_ticket"}) {
            ModuleNavigationBus::goToModule(office);
            QCOMPARE(shell.moduleId(), QStringLiteral("oper_ticket"));
        }
        // The same widget is still there: a dropped request does not rebuild the screen either.
        QCOMPARE(shell.content(), viajes.data());
        ModuleNavigationBus::goToModule("oper_gasto");
        ModuleNavigationBus::goToModule("oper_ticket");
        QVERIFY(!viajes);
    }

    // The newest shell owns the bus; an older one going away leaves it alone.
    void dosShellsEnElBus()
    {
        // Construction order decides who owns the bus; the pointers allow the older shell to be
        // destroyed first.
        auto viejo = std::make_unique<OperadorShell>(deps());
        auto nuevo = std::make_unique<OperadorShell>(deps());
        ModuleNavigationBus::goToModule("oper_gasto");
        QCOMPARE(nuevo->moduleId(), QStringLiteral("oper_gasto"));
        QCOMPARE(viejo->moduleId(), QStringLiteral("inicio"));
        // A destructor that cleared the bus without checking the owner would cut off the newer
        // shell here.
        viejo.reset();
        QVERIFY(ModuleNavigationBus::hasTarget());
        ModuleNavigationBus::goToModule("oper_ticket");
        QCOMPARE(nuevo->moduleId(), QStringLiteral("oper_ticket"));
        nuevo.reset();
        QVERIFY(!ModuleNavigationBus::hasTarget());
        ModuleNavigationBus::goToModule("oper_gasto"); // no shell: dropped
    }

    // A driver gets the operator shell; a failed profile read gets a retry
    // page with the logout (never an office shell), and its retry reads again.
    void switcherOperadorYPerfilFallido()
    {
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        runTask(StorageService::saveTokens("acc", std::nullopt, false));
        FakeService fake;
        // Answers are used in order: the first 500 for load(), the second for the first retry, the
        // 200 for the second retry.
        fake.on("GET", kAuthMe, QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::json(500, "{}"),
                                                    FakeResponse::json(200, QJsonDocument(me("operador")).toJson())});
        PermissionsNotifier permissions(fake.baseUrl());
        ShellVariantNotifier variant;
        int logouts = 0;
        // The switcher holds pointers to the locals above and its callback refers to logouts;
        // being declared last, it is destroyed first.
        ShellSwitcher switcher({*m_providers, &permissions, &variant, "chofer@korvan.pe", [&logouts] { ++logouts; }});
        QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::classic);

        runTask(permissions.load());
        QVERIFY(permissions.lastLoadFailed());
        QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::perfilFallido);
        QVERIFY(!qobject_cast<ModulesShell *>(switcher.shell()));
        QVERIFY(!ModuleNavigationBus::hasTarget());
        auto *retry = switcher.shell()->findChild<QPushButton *>("PerfilReintentarButton");
        QVERIFY(retry);
        saveSnapshotsInThemes(switcher.shell(), "operador_perfil_fallido", {390, 1280}, 600);
        switcher.shell()->findChild<QPushButton *>("ShellLogoutButton")->click();
        QCOMPARE(logouts, 1);

        // A retry that fails again keeps the page, ready for another try.
        QSignalSpy changed(&permissions, &PermissionsNotifier::changed);
        // The spy was made after the first load, so it counts retries alone: 1 after this click, 2
        // after the next.
        retry->click();
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
        QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::perfilFallido);
        // The pointer found before the first retry is used again, which holds because a second
        // failure leaves the same page in place.
        QVERIFY(retry->isEnabled());
        retry->click();
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 10000);
        QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::operador);
        auto *operador = qobject_cast<OperadorShell *>(switcher.shell());
        QVERIFY(operador);
        ModuleNavigationBus::goToModule("oper_gasto");
        QCOMPARE(operador->moduleId(), QStringLiteral("oper_gasto"));
        // One load plus two retries make three reads; the shell swap adds none.
        QCOMPARE(fake.requestsTo("GET", kAuthMe).size(), 3);

        runTask(StorageService::flushSecureStore());
    }
};

} // namespace tst_operador_shell

using tst_operador_shell::TstOperadorShell;
// The moc include below is needed because a class with Q_OBJECT is defined in this source file.
KORVAN_UI_TEST_MAIN(TstOperadorShell)
#include "tst_operador_shell.moc"
