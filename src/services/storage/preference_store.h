#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class QSettings;

// The per-user key-value store (an INI file in the application's config
// folder). Every part of the program that keeps a preference goes through
// here, so all keys share one file.
class PreferenceStore
{
public:
    static QSettings &settings();

    static std::optional<QString> getString(const QString &key);
    static std::optional<bool> getBool(const QString &key);
    static std::optional<qint64> getInt(const QString &key);
    static bool contains(const QString &key);

    static void setString(const QString &key, const QString &value);
    static void setBool(const QString &key, bool value);
    static void setInt(const QString &key, qint64 value);
    static void remove(const QString &key);

    // Tests point the store at a file of their own; empty restores the default.
    static void useFile(const QString &path);
    static QString filePath();
};
