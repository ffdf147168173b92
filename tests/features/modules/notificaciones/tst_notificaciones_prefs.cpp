/*
 * Checks how four notification switches come out of the preference store and go back into it. The
 * load test fills the store first, then compares the notifier before and after load() with the
 * expected values. The setter test starts from an empty store and follows one switch through an
 * unchanged write and a real one. Both lean on init() giving them fresh preferences, since a key
 * left behind would change what load() finds.
 */
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"

#include "services/storage/preference_store.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_notificaciones_prefs {

using namespace test_support;

class TstNotificacionesPrefs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row, not just once per function. "only
    // due dates off" needs this: it expects the three other keys to be absent right after "all
    // flipped" wrote them.
    void init() { m_prefs = std::make_unique<TempPreferences>(); }
    void cleanup() { m_prefs.reset(); }

    void load_data();
    void load();
    void setterWritesThenNotifies_data();
    void setterWritesThenNotifies();

private:
    std::unique_ptr<TempPreferences> m_prefs;
};

void TstNotificacionesPrefs::load_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QList<bool>>("expected"); // showOnLogin, system, actividad, vencimientos

    QTest::newRow("fresh machine") << QVariantMap() << QList<bool>{true, false, true, true};
    QTest::newRow("all flipped") << QVariantMap{{"notif_inbox_enabled", false},
                                                {"notif_system_enabled", true},
                                                {"notif_actividad_enabled", false},
                                                {"notif_vencimientos_enabled", false}}
                                 << QList<bool>{false, true, false, false};
    // One stored key must not disturb the rest: the three missing ones fall back to true, false,
    // true.
    QTest::newRow("only due dates off") << QVariantMap{{"notif_vencimientos_enabled", false}}
                                        << QList<bool>{true, false, true, false};
}

void TstNotificacionesPrefs::load()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QList<bool>, expected);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        PreferenceStore::setBool(it.key(), it.value().toBool());

    NotificacionesPrefsNotifier notifier;
    // Before loading, readers see the defaults.
    QCOMPARE(notifier.loaded(), false);
    // The store is already filled here, so this also proves that constructing the notifier reads
    // nothing from it.
    QCOMPARE(QList<bool>({notifier.showOnLogin(), notifier.systemEnabled(), notifier.actividadEnabled(),
                          notifier.vencimientosEnabled()}),
             QList<bool>({true, false, true, true}));

    QSignalSpy changed(&notifier, &NotificacionesPrefsNotifier::changed);
    runTask(notifier.load());
    // One signal is expected even for "fresh machine", where no switch ends up different from its
    // default.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(notifier.loaded(), true);
    QCOMPARE(QList<bool>({notifier.showOnLogin(), notifier.systemEnabled(), notifier.actividadEnabled(),
                          notifier.vencimientosEnabled()}),
             expected);
}

void TstNotificacionesPrefs::setterWritesThenNotifies_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("key");
    QTest::newRow("cards on login") << 0 << "notif_inbox_enabled";
    QTest::newRow("team activity") << 1 << "notif_actividad_enabled";
    QTest::newRow("due dates") << 2 << "notif_vencimientos_enabled";
}

void TstNotificacionesPrefs::setterWritesThenNotifies()
{
    QFETCH(int, which);
    QFETCH(QString, key);

    NotificacionesPrefsNotifier notifier;
    runTask(notifier.load());
    const auto set = [&](bool v) {
        switch (which) {
        case 0: return notifier.setShowOnLogin(v);
        case 1: return notifier.setActividadEnabled(v);
        default: return notifier.setVencimientosEnabled(v);
        }
    };
    const auto value = [&] {
        return which == 0 ? notifier.showOnLogin() : which == 1 ? notifier.actividadEnabled()
                                                                : notifier.vencimientosEnabled();
    };

    QSignalSpy changed(&notifier, &NotificacionesPrefsNotifier::changed);
    // Nothing was stored, so load() left the switch at true. Setting the same value must neither
    // signal nor create the key.
    runTask(set(true)); // already true
    QCOMPARE(changed.count(), 0);
    QVERIFY(!PreferenceStore::contains(key));

    std::optional<bool> storedWhenNotified;
    // Reads the store from inside the signal, because a read after the task could not tell whether
    // the write or the signal came first. The optional stays empty if no signal arrives.
    connect(&notifier, &NotificacionesPrefsNotifier::changed, this,
            [&] { storedWhenNotified = PreferenceStore::getBool(key); });
    runTask(set(false));
    QCOMPARE(value(), false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedWhenNotified, std::optional<bool>(false));

    // The other switches are untouched.
    for (const char *other : {"notif_inbox_enabled", "notif_actividad_enabled", "notif_vencimientos_enabled"})
        if (key != QLatin1String(other))
            QVERIFY2(!PreferenceStore::contains(other), other);
}

KORVAN_TEST_MAIN(TstNotificacionesPrefs)

} // namespace tst_notificaciones_prefs

#include "tst_notificaciones_prefs.moc"
