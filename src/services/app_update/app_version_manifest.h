#pragma once

#include "core/errors/app_exception.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The release manifest broke one of its rules; the message names the first.
class ManifestFormatException : public AppException
{
public:
    using AppException::AppException;
};

// An integer literal as the manifest and the build number write it: optional
// sign, then decimal digits or hexadecimal digits after "0x"; surrounding
// blanks are ignored. None for anything else.
std::optional<qint64> parseIntegerLiteral(const QString &text);

// One release as the release manifest describes it. Built only by fromJson.
class AppVersionManifest
{
public:
    // Throws ManifestFormatException.
    static AppVersionManifest fromJson(const QJsonObject &json);

    const QString &platform() const { return m_platform; }
    const QString &versionName() const { return m_versionName; }
    qint64 versionCode() const { return m_versionCode; }
    qint64 minSupportedVersionCode() const { return m_minSupportedVersionCode; }
    const QString &packageUrl() const { return m_packageUrl; }
    const std::optional<QString> &sha256() const { return m_sha256; }
    const std::optional<QString> &releaseNotes() const { return m_releaseNotes; }
    const std::optional<QString> &exeName() const { return m_exeName; }

    bool operator==(const AppVersionManifest &) const = default;

private:
    AppVersionManifest() = default;

    QString m_platform;
    QString m_versionName;
    qint64 m_versionCode = 0;
    qint64 m_minSupportedVersionCode = 0;
    QString m_packageUrl;
    std::optional<QString> m_sha256;
    std::optional<QString> m_releaseNotes;
    std::optional<QString> m_exeName;
};
