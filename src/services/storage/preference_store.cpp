/*
 * Reads and writes typed preferences through one QSettings object opened on first use. The getters
 * return none for a missing key, and getBool and getInt also for text they cannot parse, so
 * callers choose the fallback. useFile closes the object, and the next access opens the new path.
 */
#include "services/storage/preference_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {
std::unique_ptr<QSettings> store;
QString overridePath;

QString defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.korvandaltrum");
    return QDir(dir).filePath(QStringLiteral("preferences.ini"));
}
} // namespace

QSettings &PreferenceStore::settings()
{
    if (!store) {
        const QString path = filePath();
        // QSettings gets a folder that exists; mkpath does nothing when it is already there.
        QDir().mkpath(QFileInfo(path).absolutePath());
        store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *store;
}

QString PreferenceStore::filePath()
{
    return overridePath.isEmpty() ? defaultPath() : overridePath;
}

void PreferenceStore::useFile(const QString &path)
{
    // Pending changes go to the old file before it is closed. A reference from settings() kept
    // across this call would dangle.
    if (store)
        store->sync();
    store.reset();
    overridePath = path;
}

std::optional<QString> PreferenceStore::getString(const QString &key)
{
    const QVariant v = settings().value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> PreferenceStore::getBool(const QString &key)
{
    const QVariant v = settings().value(key);
    if (!v.isValid())
        return std::nullopt;
    // Values read back from an INI file are text, so the value is compared as text: " TRUE " gives
    // true, "0" false and "yes" none.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> PreferenceStore::getInt(const QString &key)
{
    const QVariant v = settings().value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // The whole text must be a number: " 42 " gives 42, "42x" none.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

bool PreferenceStore::contains(const QString &key)
{
    return settings().contains(key);
}

void PreferenceStore::setString(const QString &key, const QString &value)
{
    settings().setValue(key, value);
}

void PreferenceStore::setBool(const QString &key, bool value)
{
    settings().setValue(key, value);
}

void PreferenceStore::setInt(const QString &key, qint64 value)
{
    settings().setValue(key, value);
}

void PreferenceStore::remove(const QString &key)
{
    settings().remove(key);
}
