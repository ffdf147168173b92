#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_access_rules.h"
#include "services/storage/preference_store.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QSignalSpy>
#include <QtTest>

using namespace test_support;

class TstNavigation : public QObject
{
    Q_OBJECT
private slots:
    void normalize_data();
    void normalize();
    void navigationGate_data();
    void navigationGate();
    void landsOnHome();
    void shellPreferencesParse_data();
    void shellPreferencesParse();
    void loadNotifiesOnlyOnChange();
    void settersWriteOnceAndDeriveTitle();
};

void TstNavigation::normalize_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("current");
    QTest::newRow("billing") << "fact_emitidos" << "fact_facturar";
    QTest::newRow("templates") << "fact_modelos" << "fact_operaciones";
    QTest::newRow("general") << "fina_detracciones" << "fact_detracciones";
    QTest::newRow("reports") << "reportes_productividad" << "reportes_servicios";
    QTest::newRow("current id") << "stag_igv" << "stag_igv";
    QTest::newRow("unknown") << "no_existe" << "no_existe";
    QTest::newRow("empty") << "" << "";
}

void TstNavigation::normalize()
{
    QFETCH(QString, id);
    QFETCH(QString, current);
    QCOMPARE(normalizeFacturacionModuleId(id), current);
}

void TstNavigation::navigationGate_data()
{
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("hidden catalogue entry") << QStringList{"archivos_pagos"} << "archivos_pagos" << false;
    QTest::newRow("detractions through collections") << QStringList{"fina_cobros"} << "fact_detracciones" << true;
    QTest::newRow("dashboard through operations") << QStringList{"fact_operaciones"} << "fact_dashboard" << true;
    QTest::newRow("operations not through dashboard") << QStringList{"fact_dashboard"} << "fact_operaciones" << false;
    QTest::newRow("old billing id") << QStringList{"fact_webhooks"} << "fact_operaciones" << true;
    QTest::newRow("old general id") << QStringList{"reportes_carga_fiscal"} << "reportes_eventuales" << true;
    QTest::newRow("free modules") << QStringList{} << "configuracion" << true;
    QTest::newRow("nothing granted") << QStringList{} << "fina_pagos" << false;
}

void TstNavigation::navigationGate()
{
    QFETCH(QStringList, granted);
    QFETCH(QString, id);
    QFETCH(bool, allowed);
    QCOMPARE(module_access_detail::moduleAllowed(QSet<QString>(granted.begin(), granted.end()), id), allowed);
}

void TstNavigation::landsOnHome()
{
    QCOMPARE(resolveLandingModuleId({}, false), QStringLiteral("inicio"));
    QCOMPARE(resolveLandingModuleId({"fina_pagos"}, true), QStringLiteral("inicio"));
}

void TstNavigation::shellPreferencesParse_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("hub");
    QTest::addColumn<int>("button");
    QTest::newRow("modern/material/compact") << "modern" << int(ShellVariant::modern) << -1 << -1;
    QTest::newRow("capitals are not modern") << "Modern" << int(ShellVariant::classic) << -1 << -1;
    QTest::newRow("dash is not a stored hub style") << "dash" << -1 << int(ModernHubFabStyle::gradientPulse) << -1;
    QTest::newRow("material is dash") << "material" << -1 << int(ModernHubFabStyle::dash) << -1;
    QTest::newRow("orbit glass") << "orbit_glass" << -1 << int(ModernHubFabStyle::orbitGlass) << -1;
    QTest::newRow("compact") << "compact" << -1 << -1 << int(KorvanExpertButtonStyle::compact);
    QTest::newRow("other style is pill") << "COMPACT" << -1 << -1 << int(KorvanExpertButtonStyle::pill);
}

void TstNavigation::shellPreferencesParse()
{
    QFETCH(QString, stored);
    QFETCH(int, variant);
    QFETCH(int, hub);
    QFETCH(int, button);
    if (variant >= 0)
        QCOMPARE(int(ShellVariantX::fromStorage(stored)), variant);
    if (hub >= 0)
        QCOMPARE(int(ModernHubFabStyleX::fromStorage(stored)), hub);
    if (button >= 0)
        QCOMPARE(int(KorvanExpertButtonStyleX::fromStorage(stored)), button);
}

void TstNavigation::loadNotifiesOnlyOnChange()
{
    TempPreferences prefs;
    ShellVariantNotifier n;
    QSignalSpy spy(&n, &ShellVariantNotifier::changed);
    PreferenceStore::setString("shell_navigation_variant", "classic");
    PreferenceStore::setBool("nav_show_module_icons_bar", true);
    runTask(n.load());
    QCOMPARE(spy.count(), 0);

    PreferenceStore::setString("shell_navigation_variant", "modern");
    PreferenceStore::setString("modern_hub_fab_style", "material");
    runTask(n.load());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(n.variant(), ShellVariant::modern);
    QCOMPARE(n.modernHubFabStyle(), ModernHubFabStyle::dash);
}

void TstNavigation::settersWriteOnceAndDeriveTitle()
{
    TempPreferences prefs;
    ShellVariantNotifier n;
    QSignalSpy spy(&n, &ShellVariantNotifier::changed);
    QVERIFY(!n.showModuleScreenTitle());
    runTask(n.setShowTitleBreadcrumbBar(false));
    runTask(n.setShowTitleBreadcrumbBar(false));
    QCOMPARE(spy.count(), 1);
    QVERIFY(n.showModuleScreenTitle());
    QCOMPARE(PreferenceStore::getBool("nav_show_title_breadcrumb_bar"), std::optional<bool>(false));

    runTask(n.setShowTitleBreadcrumbBar(true));
    runTask(n.setVariant(ShellVariant::modern));
    QVERIFY(n.showModuleScreenTitle()); // modern shell: always
    runTask(n.setModernHubFabStyle(ModernHubFabStyle::dash));
    QCOMPARE(PreferenceStore::getString("modern_hub_fab_style").value_or(""), QStringLiteral("material"));
    QCOMPARE(spy.count(), 4);

    PreferenceStore::remove("modern_hub_fab_style");
    runTask(n.setModernHubFabStyle(ModernHubFabStyle::dash)); // same value: no write
    QVERIFY(!PreferenceStore::contains("modern_hub_fab_style"));
}

QTEST_GUILESS_MAIN(TstNavigation)
#include "tst_navigation.moc"
