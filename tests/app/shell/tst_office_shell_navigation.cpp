/*
 * Checks the rules that decide which module an office shell shows, using the rules object alone
 * with no widget. Rights come from a `PermissionsNotifier` filled with a made-up reply, or are
 * left out by passing a null pointer. The tests follow two pieces of state: whether the one-time
 * landing on `inicio` has been applied, and the scroll anchor held for `maes_empresa`. The last
 * test covers the deferred signal, which needs a running event loop.
 */
#include "app/shell/office_shell_navigation.h"
#include "services/session/permissions_notifier.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_office_shell_navigation {

namespace {

// Builds the reply that `applyFromMe` reads. Leaving out `titular` gives a user limited to the
// listed modules, so an empty list grants none of the modules that need a right.
QJsonObject me(const QStringList &modules, bool titular = false)
{
    return QJsonObject{{"modulos_permitidos", QJsonArray::fromStringList(modules)}, {"es_titular", titular}};
}

} // namespace

// `Q_OBJECT` sits in a .cpp here, so the .moc include at the end is required. Qt Test pairs
// `correction` and `busAnchor` with their `_data` slots by name.
class TstOfficeShellNavigation : public QObject
{
    Q_OBJECT
private slots:
    void correction_data();
    void correction();
    void nothingIsCorrectedBeforeTheRights();
    void withoutRightsEveryModuleOpens();
    void busAnchor_data();
    void busAnchor();
    void selectionsAndConsumptionDropTheAnchor();
    void correctionRunsOnceAfterTheFrame();
};

// The first pass yields `inicio` in every row, because the landing is owed whatever is shown. Only
// the second pass depends on the rights: `maes_clientes` with only `fina_pagos` granted is sent to
// `inicio` again, while the same module for a titular gives "-".
void TstOfficeShellNavigation::correction_data()
{
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<bool>("titular");
    QTest::addColumn<QString>("shown");
    // The corrections asked for on two passes in a row, "-" for none.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("landing over a module opened before the rights")
        << QStringList{"fina_pagos"} << false << "fina_pagos" << "inicio" << "-";
    QTest::newRow("landing applied when already there") << QStringList{} << false << "inicio" << "inicio" << "-";
    QTest::newRow("refused module goes to landing, every time")
        << QStringList{"fina_pagos"} << false << "maes_clientes" << "inicio" << "inicio";
    QTest::newRow("titular keeps any module after landing")
        << QStringList{} << true << "maes_clientes" << "inicio" << "-";
    QTest::newRow("settings are always open") << QStringList{} << false << "configuracion" << "inicio" << "-";
}

void TstOfficeShellNavigation::correction()
{
    QFETCH(QStringList, granted);
    QFETCH(bool, titular);
    QFETCH(QString, shown);
    QFETCH(QString, first);
    QFETCH(QString, second);
    PermissionsNotifier permissions;
    permissions.applyFromMe(me(granted, titular));
    OfficeShellNavigation rules(&permissions);
    QCOMPARE(rules.landingModuleId(), QStringLiteral("inicio"));
    // Asking whether a correction is due must leave the landing owed, or the next call would have
    // nothing to return in the rows with an allowed module.
    QVERIFY(rules.correctionDue(shown));

    auto asText = [](const std::optional<QString> &id) { return id.value_or(QStringLiteral("-")); };
    // This call changes state: it hands out the landing and marks it as applied, so the same call
    // below can give another answer for the same `shown`.
    QCOMPARE(asText(rules.correctedModuleId(shown)), first);
    QVERIFY(rules.landingApplied());
    // The cheap question and the real correction must agree: a correction is due on the second
    // pass exactly when the row expects an id instead of "-".
    QCOMPARE(rules.correctionDue(shown), second != "-");
    QCOMPARE(asText(rules.correctedModuleId(shown)), second);
}

void TstOfficeShellNavigation::nothingIsCorrectedBeforeTheRights()
{
    PermissionsNotifier permissions;
    OfficeShellNavigation rules(&permissions);
    QVERIFY(!rules.rightsLoaded());
    QVERIFY(!rules.canOpen("fina_pagos")); // closed until loaded
    QVERIFY(!rules.correctionDue("fina_pagos"));
    QVERIFY(!rules.correctedModuleId("fina_pagos"));
    QVERIFY(!rules.landingApplied()); // still owed once the rights arrive

    // The same rules object sees the new rights through the pointer it holds. The landing then
    // wins even though `fina_pagos` is now allowed.
    permissions.applyFromMe(me({"fina_pagos"}));
    QVERIFY(rules.canOpen("fina_pagos"));
    QCOMPARE(rules.correctedModuleId("fina_pagos").value_or(""), QStringLiteral("inicio"));
}

void TstOfficeShellNavigation::withoutRightsEveryModuleOpens()
{
    // A null notifier differs from one that has not loaded: the former opens modules and owes no
    // landing, the latter keeps them closed.
    OfficeShellNavigation rules(nullptr);
    QVERIFY(rules.canOpen("maes_clientes"));
    QCOMPARE(rules.landingModuleId(), QStringLiteral("inicio"));
    QVERIFY(!rules.correctionDue("maes_clientes"));
    QVERIFY(!rules.correctedModuleId("maes_clientes"));
}

void TstOfficeShellNavigation::busAnchor_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("anchor"); // "-": none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("kept");

    QTest::newRow("company screen keeps its anchor") << "maes_empresa" << "sucursales" << "maes_empresa" << "sucursales";
    QTest::newRow("empty anchor is none") << "maes_empresa" << "" << "maes_empresa" << "-";
    QTest::newRow("no anchor") << "maes_empresa" << "-" << "maes_empresa" << "-";
    QTest::newRow("other modules drop it") << "maes_clientes" << "sucursales" << "maes_clientes" << "-";
}

void TstOfficeShellNavigation::busAnchor()
{
    QFETCH(QString, requested);
    QFETCH(QString, anchor);
    QFETCH(QString, shown);
    QFETCH(QString, kept);
    OfficeShellNavigation rules(nullptr);
    // Leaves an anchor behind first, so that the rows expecting "-" prove that a request without a
    // usable anchor clears the old one.
    rules.acceptBusRequest("maes_empresa", QStringLiteral("anterior")); // a pending one is replaced
    // "-" becomes no value, while an empty text is passed on as a present but empty anchor. The
    // rules must treat both as none.
    const QString id = rules.acceptBusRequest(requested, anchor == "-" ? std::nullopt : std::optional<QString>(anchor));
    QCOMPARE(id, shown);
    QCOMPARE(rules.empresaScrollAnchor().value_or("-"), kept);
    QCOMPARE(rules.anchorFor(id).value_or("-"), kept);
    QVERIFY(!rules.anchorFor("maes_clientes"));
}

void TstOfficeShellNavigation::selectionsAndConsumptionDropTheAnchor()
{
    OfficeShellNavigation rules(nullptr);
    rules.acceptBusRequest("maes_empresa", QStringLiteral("sucursales"));
    // Returns true only if an anchor was there to drop, which tells the caller whether anything
    // changed.
    QVERIFY(rules.consumeAnchor());
    QVERIFY(!rules.empresaScrollAnchor());
    QVERIFY(!rules.consumeAnchor()); // the screen is not rebuilt twice

    rules.acceptBusRequest("maes_empresa", QStringLiteral("sucursales"));
    rules.forgetAnchor();
    QVERIFY(!rules.anchorFor("maes_empresa"));
}

void TstOfficeShellNavigation::correctionRunsOnceAfterTheFrame()
{
    OfficeShellNavigation rules(nullptr);
    QSignalSpy spy(&rules, &OfficeShellNavigation::correctionRequested);
    rules.scheduleCorrection();
    // The second request joins the one already pending, so two calls lead to one signal.
    rules.scheduleCorrection();
    QVERIFY(rules.correctionScheduled());
    QCOMPARE(spy.count(), 0); // not inside the frame that asked
    // Waiting runs the event loop, which is what lets the deferred signal out. The pending flag
    // must be down again afterwards, or later requests would be swallowed.
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!rules.correctionScheduled());
    rules.scheduleCorrection(); // and again for a later frame
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 2);
}

KORVAN_TEST_MAIN(TstOfficeShellNavigation)

} // namespace tst_office_shell_navigation

#include "tst_office_shell_navigation.moc"
