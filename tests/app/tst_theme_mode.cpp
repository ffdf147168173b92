/*
 * Checks how the theme mode is read from the preferences, changed, stored and announced through
 * the changed signal. Each test that touches storage makes its own TempPreferences before the
 * notifier, and the rows seed the theme_mode key either directly or through setThemeMode. A
 * QSignalSpy attached at a chosen moment then counts just the notifications that follow it, so
 * where the spy is created decides what a test proves.
 */
#include "services/preferences/theme_mode_notifier.h"

#include "task_runner.h"
#include "temp_preferences.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_theme_mode {

using test_support::runTask;

} // namespace tst_theme_mode

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed and opened again around it. QFETCH needs the type registered to carry ThemeMode in the
// data columns.
Q_DECLARE_METATYPE(ThemeMode)

namespace tst_theme_mode {

namespace {
const QString kThemeMode = QStringLiteral("theme_mode");
}

class TestThemeMode : public QObject
{
    Q_OBJECT

private slots:
    void startsInSystemMode();
    void loadMapsStoredText_data();
    void loadMapsStoredText();
    void setThemeModeStoresAndNotifies_data();
    void setThemeModeStoresAndNotifies();
    void sameModeWritesNothing_data();
    void sameModeWritesNothing();
};

void TestThemeMode::startsInSystemMode()
{
    ThemeModeNotifier notifier;
    QCOMPARE(notifier.themeMode(), ThemeMode::system);
}

void TestThemeMode::loadMapsStoredText_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<int>("notifications");

    QTest::newRow("nothing stored") << std::optional<QString>() << ThemeMode::system << 0;
    QTest::newRow("light") << std::optional<QString>("light") << ThemeMode::light << 1;
    QTest::newRow("dark") << std::optional<QString>("dark") << ThemeMode::dark << 1;
    QTest::newRow("system") << std::optional<QString>("system") << ThemeMode::system << 0;
    QTest::newRow("case matters") << std::optional<QString>("Dark") << ThemeMode::system << 0;
    QTest::newRow("unknown text") << std::optional<QString>("oscuro") << ThemeMode::system << 0;
}

void TestThemeMode::loadMapsStoredText()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(ThemeMode, mode);
    QFETCH(int, notifications);

    TempPreferences prefs;
    if (stored)
        PreferenceStore::setString(kThemeMode, *stored);
    ThemeModeNotifier notifier;
    // Attached before load, so it sees the step away from the initial system mode: stored "dark"
    // gives one signal, while "system" and the unknown "oscuro" leave the mode as it was and give
    // none.
    QSignalSpy spy(&notifier, &ThemeModeNotifier::changed);

    runTask(notifier.load());
    QCOMPARE(notifier.themeMode(), mode);
    QCOMPARE(spy.count(), notifications);

    // Loading the same stored value again is no change.
    runTask(notifier.load());
    QCOMPARE(spy.count(), notifications);
}

void TestThemeMode::setThemeModeStoresAndNotifies_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<QString>("text");

    QTest::newRow("system to light") << "system" << ThemeMode::light << "light";
    QTest::newRow("system to dark") << "system" << ThemeMode::dark << "dark";
    QTest::newRow("dark to system") << "dark" << ThemeMode::system << "system";
}

void TestThemeMode::setThemeModeStoresAndNotifies()
{
    QFETCH(QString, from);
    QFETCH(ThemeMode, mode);
    QFETCH(QString, text);

    TempPreferences prefs;
    PreferenceStore::setString(kThemeMode, from);
    ThemeModeNotifier notifier;
    runTask(notifier.load());
    // Attached after load: the "dark to system" row already signals while loading "dark", and that
    // must not count towards the single change below.
    QSignalSpy spy(&notifier, &ThemeModeNotifier::changed);

    runTask(notifier.setThemeMode(mode));
    QCOMPARE(notifier.themeMode(), mode);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(PreferenceStore::getString(kThemeMode), std::optional<QString>(text));

    // A fresh notifier reads the choice back.
    ThemeModeNotifier next;
    runTask(next.load());
    QCOMPARE(next.themeMode(), mode);
}

void TestThemeMode::sameModeWritesNothing_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("system, the initial mode") << ThemeMode::system;
    QTest::newRow("dark, after choosing it") << ThemeMode::dark;
}

void TestThemeMode::sameModeWritesNothing()
{
    QFETCH(ThemeMode, mode);

    TempPreferences prefs;
    ThemeModeNotifier notifier;
    runTask(notifier.setThemeMode(mode));
    // With the key gone, a second write of the same mode would bring it back and be seen by the
    // contains check. Comparing stored text could not tell a rewrite from no write.
    PreferenceStore::remove(kThemeMode);
    QSignalSpy spy(&notifier, &ThemeModeNotifier::changed);

    runTask(notifier.setThemeMode(mode));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!PreferenceStore::contains(kThemeMode));
    QCOMPARE(notifier.themeMode(), mode);
}

KORVAN_TEST_MAIN(TestThemeMode)

} // namespace tst_theme_mode

#include "tst_theme_mode.moc"
