/*
 * Checks that a scope bag captured from the login's providers leads to the very objects those
 * providers hand out, and that a sheet tied to the bag closes once the providers are destroyed.
 * Both tests register the modules on a ModulesProviders, capture a bag from it together with a
 * ShellVariantNotifier, and then either compare addresses or end the life of the providers.
 */
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "app/shell/modules_providers_registry.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "temp_preferences.h"
#include "ui_test_main.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tst_facturacion_sheet_scope {

class TstFacturacionSheetScope : public QObject
{
    Q_OBJECT
private slots:
    void captureGivesTheLoginsInstances();
    void sheetClosesWhenTheProvidersGo();
};

void TstFacturacionSheetScope::captureGivesTheLoginsInstances()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    ShellVariantNotifier variant;
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, variant);
    // A change a sheet makes is seen by the screen below: same objects.
    QCOMPARE(&bag.emitidosController, &providers.get<EmitidosController>());
    QCOMPARE(&bag.emitidosRepository, &providers.get<EmitidosRepository>());
    QCOMPARE(&bag.empresaRepository, &providers.get<EmpresaRepository>());
    QCOMPARE(&bag.comprobantesApi, &providers.get<ComprobantesApi>());
    QCOMPARE(&bag.shellVariant, &variant);
    // A second capture must find the same instances again, not build a new set, so two sheets
    // opened in turn share their state.
    const FacturacionSheetScopeBag again = captureFacturacionSheetScope(providers, variant);
    QCOMPARE(&again.facturacionController, &bag.facturacionController);
    QCOMPARE(&again.conductoresRepository, &bag.conductoresRepository);
    QCOMPARE(bag.providers.data(), &providers);
}

void TstFacturacionSheetScope::sheetClosesWhenTheProvidersGo()
{
    TempPreferences prefs;
    // Held by pointer so that the test can destroy the providers halfway while the bag and both
    // widgets stay alive.
    auto providers = std::make_unique<ModulesProviders>(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(*providers);
    ShellVariantNotifier variant;
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(*providers, variant);
    QWidget sheet;
    QWidget other;
    sheet.show();
    other.show();
    // The other widget is never handed over, so it shows that the closing reaches no more than the
    // tied sheet.
    closeFacturacionSheetWithScope(&sheet, bag);
    QVERIFY(sheet.isVisible());
    providers.reset();
    QVERIFY(!sheet.isVisible());
    QVERIFY(other.isVisible());
    // The bag outlives the providers here, and its pointer to them has turned null by itself.
    QVERIFY(!bag.providers);
}

KORVAN_UI_TEST_MAIN(TstFacturacionSheetScope)

} // namespace tst_facturacion_sheet_scope

#include "tst_facturacion_sheet_scope.moc"
