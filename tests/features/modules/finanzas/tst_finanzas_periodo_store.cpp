/*
 * Checks the store that remembers which period each screen, named by a scope string, is showing. A
 * scope answers in three ways: its set of months, its single month if there is exactly one, and a
 * reference month that survives when the selection is cleared. Writes go through the setters,
 * which clean the input and emit one shared changed signal if something really changed; the tests
 * count those signals with a spy. The clock is pinned to April 2026 because untouched scopes start
 * from the current month.
 */
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"

#include "core/time/clock.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_finanzas_periodo_store {

namespace {

// "All months" becomes an invalid QVariant, which differs from a QVariant holding an empty list. A
// store that returned an empty list for "all" would therefore fail the comparisons.
QVariant v(const MesesSeleccion &m)
{
    return m ? QVariant(*m) : QVariant();
}

QVariant v(const std::optional<QString> &m)
{
    return m ? QVariant(*m) : QVariant();
}

} // namespace

class TestFinanzasPeriodoStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void untouchedScopeReadsCurrentMonth();
    void setMesesMultiNormalisesAndNotifiesOnlyOnChange();
    void allMonthsKeepsReferenceMonth();
    void scopesAreIndependent();
    void setMesParaRules();
    void setMesTodosAndPayrollPeriod();
    void viewFlags();
    void listenerThatWritesAgainSeesCompleteState();
    void reloadKeyPattern();
    void tesoreriaSyncCounts();

private:
    ManualClock m_clock{QDateTime(QDate(2026, 4, 15), QTime(12, 0), Qt::UTC)};
};

// Runs before each test and sets the time again, because untouchedScopeReadsCurrentMonth moves the
// shared clock to May.
void TestFinanzasPeriodoStore::init()
{
    m_clock.set(QDateTime(QDate(2026, 4, 15), QTime(12, 0), Qt::UTC));
    setAppClock(&m_clock);
}

// QTest calls this even after a failed comparison, so the application clock does not keep pointing
// at this fixture.
void TestFinanzasPeriodoStore::cleanup()
{
    setAppClock(nullptr);
}

void TestFinanzasPeriodoStore::untouchedScopeReadsCurrentMonth()
{
    FinanzasPeriodoStore store;
    QSignalSpy spy(&store, &FinanzasPeriodoStore::changed);
    // This read is the first touch of the scope and fixes its month as April. The "inicio" scope
    // is first read after the clock has moved and so starts in May.
    QCOMPARE(v(store.mesYyyyMmPara("fina_pagos")), QVariant("2026-04"));
    QCOMPARE(store.mesYyyyMmRequeridoPara("fina_pagos"), QStringLiteral("2026-04"));
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_cobros")), QVariant(QStringList{"2026-04"}));
    QCOMPARE(periodoFiltroStoreKey(store.mesesMultiYyyyMmPara("fina_cobros")), QStringLiteral("2026-04"));
    // The scope keeps the month of its first touch, even when the clock moves on.
    m_clock.set(QDateTime(QDate(2026, 5, 15), QTime(12, 0), Qt::UTC));
    QCOMPARE(store.mesYyyyMmRequeridoPara("fina_pagos"), QStringLiteral("2026-04"));
    QCOMPARE(store.mesYyyyMmRequeridoPara("inicio"), QStringLiteral("2026-05"));
    // Fixing the initial month during a read is not a change, so reading must not wake listeners.
    QCOMPARE(spy.count(), 0);
}

void TestFinanzasPeriodoStore::setMesesMultiNormalisesAndNotifiesOnlyOnChange()
{
    FinanzasPeriodoStore store;
    QSignalSpy spy(&store, &FinanzasPeriodoStore::changed);

    store.setMesesMultiPara("fina_pagos", QStringList{"2026-04"}); // what it already shows
    QCOMPARE(spy.count(), 0);

    // Blanks are trimmed, the empty entry and the duplicate are dropped, and the rest is sorted,
    // leaving 2025-01 and 2025-03. With two months there is no single month, and the reference is
    // the later one.
    store.setMesesMultiPara("fina_pagos", QStringList{"2025-03", " 2025-01 ", "", "2025-03"});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_pagos")), QVariant(QStringList{"2025-01", "2025-03"}));
    QCOMPARE(v(store.mesYyyyMmPara("fina_pagos")), QVariant());
    QCOMPARE(store.mesYyyyMmRequeridoPara("fina_pagos"), QStringLiteral("2025-03"));

    // The same months in another order are equal after sorting, so the count stays at 1.
    store.setMesesMultiPara("fina_pagos", QStringList{"2025-03", "2025-01"});
    QCOMPARE(spy.count(), 1);

    store.setMesesMultiPara("fina_pagos", QStringList{"2025-06"});
    QCOMPARE(spy.count(), 2);
    QCOMPARE(v(store.mesYyyyMmPara("fina_pagos")), QVariant("2025-06"));
    QCOMPARE(store.mesYyyyMmRequeridoPara("fina_pagos"), QStringLiteral("2025-06"));
}

void TestFinanzasPeriodoStore::allMonthsKeepsReferenceMonth()
{
    FinanzasPeriodoStore store;
    QSignalSpy spy(&store, &FinanzasPeriodoStore::changed);

    store.setMesesMultiPara("inicio", QStringList{}); // empty: all months
    QCOMPARE(spy.count(), 1);
    QCOMPARE(v(store.mesesMultiYyyyMmPara("inicio")), QVariant());
    QCOMPARE(v(store.mesYyyyMmPara("inicio")), QVariant());
    // No month was ever chosen here, so the reference stays the current month. Screens that cannot
    // work without a month still get one.
    QCOMPARE(store.mesYyyyMmRequeridoPara("inicio"), QStringLiteral("2026-04"));
    QCOMPARE(periodoFiltroLabel(store.mesesMultiYyyyMmPara("inicio")), QStringLiteral("Todos los meses"));

    // Unset and a list with nothing but blanks both mean "all months", which is already stored.
    // Neither may notify.
    store.setMesesMultiPara("inicio", std::nullopt);
    store.setMesesMultiPara("inicio", QStringList{" ", ""});
    QCOMPARE(spy.count(), 1);

    store.setMesesMultiPara("inicio", QStringList{"2025-11", "2025-12"});
    // The two writes raise the count from 1 to 3. Clearing the set keeps 2025-12, the latest month
    // of the set just left, as the reference.
    store.setMesesMultiPara("inicio", std::nullopt);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(store.mesYyyyMmRequeridoPara("inicio"), QStringLiteral("2025-12"));
}

void TestFinanzasPeriodoStore::scopesAreIndependent()
{
    FinanzasPeriodoStore store;
    store.setMesesMultiPara("fina_pagos", QStringList{"2025-01", "2025-02"});
    store.setMesPara("stag_igv", QStringLiteral("2024-12"));
    // A scope that nobody wrote to still reports the clock's month, whatever the neighbouring
    // scopes hold.
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_cobros")), QVariant(QStringList{"2026-04"}));
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_pagos")), QVariant(QStringList{"2025-01", "2025-02"}));
    QCOMPARE(v(store.mesYyyyMmPara("stag_igv")), QVariant("2024-12"));
    QCOMPARE(v(store.mesYyyyMmPara("stag_declaraciones")), QVariant("2026-04"));
    QCOMPARE(v(store.mesYyyyMmPara("fina_pagos")), QVariant());
}

void TestFinanzasPeriodoStore::setMesParaRules()
{
    FinanzasPeriodoStore store;
    QSignalSpy spy(&store, &FinanzasPeriodoStore::changed);

    // The value is trimmed before it is compared, so padding alone does not count as a change.
    store.setMesPara("stag_igv", QStringLiteral(" 2026-04 ")); // equals the current selection
    QCOMPARE(spy.count(), 0);

    store.setMesPara("stag_igv", QStringLiteral("2025-08"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(v(store.mesYyyyMmPara("stag_igv")), QVariant("2025-08"));

    // Blanks clear the selection but keep the reference month.
    store.setMesPara("stag_igv", QStringLiteral("   "));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(v(store.mesYyyyMmPara("stag_igv")), QVariant());
    QCOMPARE(store.mesYyyyMmRequeridoPara("stag_igv"), QStringLiteral("2025-08"));
    // The selection was already cleared by the blanks, so an unset value repeats the same state.
    store.setMesPara("stag_igv", std::nullopt);
    QCOMPARE(spy.count(), 2);

    // A scope without a month-set entry shows its selected month as its set.
    store.setMesPara("fina_caja_bancos", QStringLiteral("2025-10"));
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_caja_bancos")), QVariant(QStringList{"2025-10"}));
    // Once a set is stored, setMesPara leaves it alone.
    store.setMesesMultiPara("fina_caja_bancos", QStringList{"2025-01", "2025-02"});
    store.setMesPara("fina_caja_bancos", QStringLiteral("2025-05"));
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_caja_bancos")), QVariant(QStringList{"2025-01", "2025-02"}));
    // The set and the single month are stored apart: after this write the scope reports May as its
    // month and still January and February as its set.
    QCOMPARE(v(store.mesYyyyMmPara("fina_caja_bancos")), QVariant("2025-05"));
}

void TestFinanzasPeriodoStore::setMesTodosAndPayrollPeriod()
{
    FinanzasPeriodoStore store;
    QSignalSpy spy(&store, &FinanzasPeriodoStore::changed);
    store.setMesTodos(2024);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(v(store.mesYyyyMmPara("stag_renta_ejercicio")), QVariant());
    // Choosing a whole year leaves no month selected and moves the reference to that year's
    // January.
    QCOMPARE(store.mesYyyyMmRequeridoPara("stag_renta_ejercicio"), QStringLiteral("2024-01"));
    store.setMesTodos(2024);
    QCOMPARE(spy.count(), 1);
    // The selection is "none" before and after, yet this notifies, because the reference year
    // differs.
    store.setMesTodos(2025);
    QCOMPARE(spy.count(), 2);

    // The payroll form has no dash. Called without a scope it follows "stag_planillas", as the
    // July value below shows, and it uses the reference month once the selection is cleared.
    QCOMPARE(store.periodoYyyymmRequeridoPara(), QStringLiteral("202604"));
    store.setMesPara("stag_planillas", QStringLiteral("2025-07"));
    store.setMesPara("stag_planillas", std::nullopt);
    QCOMPARE(store.periodoYyyymmRequeridoPara(), QStringLiteral("202507"));
}

void TestFinanzasPeriodoStore::viewFlags()
{
    FinanzasPeriodoStore store;
    QSignalSpy spy(&store, &FinanzasPeriodoStore::changed);
    QVERIFY(!store.vistaAgrupadaPara());
    store.setVistaAgrupadaPara(false);
    QCOMPARE(spy.count(), 0);
    store.setVistaAgrupadaPara(true);
    QVERIFY(store.vistaAgrupadaPara());
    QCOMPARE(spy.count(), 1);

    // The payables flag is not the vouchers' flag.
    QCOMPARE(store.vistaModoComprobantesPara(), 0);
    // The mode is clamped to the range 0 to 4, so 7 is stored as 4. Writing 4 afterwards is then
    // no change, and -3 becomes 0.
    store.setVistaModoComprobantesPara(7);
    QCOMPARE(store.vistaModoComprobantesPara(), 4);
    QCOMPARE(spy.count(), 2);
    store.setVistaModoComprobantesPara(4);
    QCOMPARE(spy.count(), 2);
    store.setVistaModoComprobantesPara(-3);
    QCOMPARE(store.vistaModoComprobantesPara(), 0);
    store.setVistaModoComprobantesPara(1);
    QCOMPARE(store.vistaModoComprobantesPara(), 1);
    store.setVistaModoComprobantesPara(2);
    QCOMPARE(store.vistaModoComprobantesPara(), 2);
    // The five signals are the grouped view once, then modes 4, 0, 1 and 2. The repeated 4 added
    // none.
    QCOMPARE(spy.count(), 5);
    // Setting the vouchers' mode never touches the payables' grouped view.
    QVERIFY(store.vistaAgrupadaPara());
}

void TestFinanzasPeriodoStore::listenerThatWritesAgainSeesCompleteState()
{
    FinanzasPeriodoStore store;
    QStringList seen;
    // The write inside the listener emits changed again and so re-enters it. The second pass
    // writes an equal set, which does not notify, and that is what ends the recursion.
    connect(&store, &FinanzasPeriodoStore::changed, this, [&] {
        seen.append(periodoFiltroStoreKey(store.mesesMultiYyyyMmPara("fina_pagos")) + QLatin1Char('|')
                    + store.mesYyyyMmRequeridoPara("fina_pagos"));
        // Re-entering the store from a listener mirrors the choice elsewhere.
        store.setMesesMultiPara("fina_cobros", store.mesesMultiYyyyMmPara("fina_pagos"));
    });
    store.setMesesMultiPara("fina_pagos", QStringList{"2025-02", "2025-01"});
    // Two entries mean one outer and one nested call. Both show sorted months and the matching
    // reference, so the store must finish updating before it emits. The extra parentheses keep the
    // macro from splitting the list at its comma.
    QCOMPARE(seen, (QStringList{"2025-01,2025-02|2025-02", "2025-01,2025-02|2025-02"}));
    QCOMPARE(v(store.mesesMultiYyyyMmPara("fina_cobros")), QVariant(QStringList{"2025-01", "2025-02"}));
}

void TestFinanzasPeriodoStore::reloadKeyPattern()
{
    // A screen reloads only when its own scope's key changed, whatever scope notified.
    FinanzasPeriodoStore store;
    QString key = periodoFiltroStoreKey(store.mesesMultiYyyyMmPara("fina_pagos"));
    int reloads = 0;
    // The signal does not say which scope changed, so a listener has to keep its last key and
    // compare.
    connect(&store, &FinanzasPeriodoStore::changed, this, [&] {
        const QString now = periodoFiltroStoreKey(store.mesesMultiYyyyMmPara("fina_pagos"));
        if (now != key) {
            key = now;
            ++reloads;
        }
    });
    store.setMesesMultiPara("fina_cobros", QStringList{"2025-01"});
    // View flags use the same signal as months, so they wake this listener too without changing
    // its key.
    store.setVistaAgrupadaPara(true);
    QCOMPARE(reloads, 0);
    // The key goes from "2026-04" to "all", which makes exactly one reload.
    store.setMesesMultiPara("fina_pagos", std::nullopt);
    QCOMPARE(reloads, 1);
    QCOMPARE(key, QStringLiteral("all"));
}

void TestFinanzasPeriodoStore::tesoreriaSyncCounts()
{
    FinanzasTesoreriaSync sync;
    QSignalSpy spy(&sync, &FinanzasTesoreriaSync::changed);
    QCOMPARE(sync.version(), 0);
    // Unlike the period store, this has no "same value" case: two marks in a row give two versions
    // and two signals, so that no expense update is missed.
    sync.marcarGastosActualizados();
    sync.marcarGastosActualizados();
    QCOMPARE(sync.version(), 2);
    QCOMPARE(spy.count(), 2);
}

KORVAN_TEST_MAIN(TestFinanzasPeriodoStore)

} // namespace tst_finanzas_periodo_store

#include "tst_finanzas_periodo_store.moc"
