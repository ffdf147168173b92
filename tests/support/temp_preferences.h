#pragma once

#include "services/storage/preference_store.h"

#include <QSettings>
#include <QTemporaryDir>

// Points the preference store at an empty file of the test's own for the
// lifetime of the object. Header-only: only tests that link the services use it.
class TempPreferences
{
public:
    TempPreferences() { PreferenceStore::useFile(m_dir.filePath(QStringLiteral("preferences.ini"))); }
    ~TempPreferences() { PreferenceStore::useFile(QString()); }
    TempPreferences(const TempPreferences &) = delete;
    TempPreferences &operator=(const TempPreferences &) = delete;

    void clear() { PreferenceStore::settings().clear(); }

private:
    QTemporaryDir m_dir;
};
