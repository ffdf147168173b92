/*
 * Turns the JSON object of a release manifest into an AppVersionManifest, or throws
 * ManifestFormatException at the first broken rule. fromJson reads the keys through small helpers
 * and checks the required values only afterwards, so a text of the wrong type met while reading is
 * reported ahead of a missing version code. Since every failure throws, a caller gets either a
 * complete manifest or none. Integers written as text go through parseIntegerLiteral, which can
 * also be used on its own.
 */
#include "services/app_update/app_version_manifest.h"

#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <cmath>

namespace {

const QString kInvalidSuffix = QStringLiteral(" inválido en app-version.json");

[[noreturn]] void typeError(const QString &key)
{
    throw ManifestFormatException(key + kInvalidSuffix);
}

// A text key: none when absent or null, trimmed otherwise; another JSON type
// makes the manifest invalid.
std::optional<QString> readText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        typeError(key);
    return v.toString().trimmed();
}

// Turns blank text, already trimmed by readText, into none, so an optional field has a single way
// of being missing.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// An integer unchanged, another number truncated toward zero, a string as an
// integer literal; anything else is none.
std::optional<qint64> asInt(const QJsonValue &v)
{
    if (v.isString())
        return parseIntegerLiteral(v.toString());
    if (!v.isDouble())
        return std::nullopt;
    // Integers that fit are kept exactly; only real fractions go through double.
    const QVariant variant = v.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double truncated = std::trunc(v.toDouble());
    // The bound lies just under the qint64 maximum of about 9.22e18, because casting a larger
    // double would be undefined. A value of 3.9 arrives here as 3, and -3.9 as -3.
    if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18)
        return std::nullopt;
    return qint64(truncated);
}

// The first entry whose trimmed text begins with "https://" (exact case).
// Null counts as empty text; an entry that is not text fails.
std::optional<QString> firstHttps(const QJsonObject &json, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString text = readText(json, key).value_or(QString());
        if (text.startsWith(QLatin1String("https://")))
            return text;
    }
    return std::nullopt;
}

std::optional<QString> firstNonEmpty(const QJsonObject &json, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString text = readText(json, key).value_or(QString());
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

} // namespace

// The sign, the prefix and the digits are taken off in that order: "-0x1F" leaves "1F" in base 16,
// which is 31, and the result is -31.
std::optional<qint64> parseIntegerLiteral(const QString &text)
{
    QString s = text.trimmed();
    bool negative = false;
    if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return std::nullopt;
    // toLongLong alone would also accept a second sign, so without this test "+-5" would be read
    // as -5 instead of none.
    for (const QChar c : s) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = s.toLongLong(&ok, base);
    // Digits too large for a qint64 end here as none.
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

AppVersionManifest AppVersionManifest::fromJson(const QJsonObject &json)
{
    AppVersionManifest m;
    // The default replaces only an absent or null key; blank text stays empty.
    m.m_platform = readText(json, QStringLiteral("platform")).value_or(QStringLiteral("android"));
    m.m_versionName = readText(json, QStringLiteral("versionName")).value_or(QString());
    const std::optional<qint64> versionCode = asInt(json.value(QStringLiteral("versionCode")));
    const std::optional<qint64> minSupported = asInt(json.value(QStringLiteral("minSupportedVersionCode")));
    const std::optional<QString> packageUrl = firstHttps(
        json, {QStringLiteral("installerUrl"), QStringLiteral("downloadUrl"), QStringLiteral("apkUrl"), QStringLiteral("zipUrl")});
    const std::optional<QString> sha = firstNonEmpty(
        json, {QStringLiteral("installerSha256"), QStringLiteral("downloadSha256"), QStringLiteral("apkSha256"),
               QStringLiteral("zipSha256")});
    m.m_exeName = nonEmpty(readText(json, QStringLiteral("exeName")));
    m.m_releaseNotes = nonEmpty(readText(json, QStringLiteral("releaseNotes")));

    // Zero and negative codes are refused just like missing or unreadable ones, with the same
    // message.
    if (!versionCode || *versionCode <= 0)
        throw ManifestFormatException(QStringLiteral("versionCode") + kInvalidSuffix);
    if (!minSupported || *minSupported <= 0)
        throw ManifestFormatException(QStringLiteral("minSupportedVersionCode") + kInvalidSuffix);
    if (!packageUrl)
        throw ManifestFormatException(QStringLiteral("installerUrl/downloadUrl/apkUrl/zipUrl") + kInvalidSuffix);
    if (m.m_versionName.isEmpty())
        throw ManifestFormatException(QStringLiteral("versionName vacío en app-version.json"));

    m.m_versionCode = *versionCode;
    m.m_minSupportedVersionCode = *minSupported;
    m.m_packageUrl = *packageUrl;
    // Lower case makes manifests equal when their digests differ only in letter case. Without a
    // digest the field stays none.
    if (sha)
        m.m_sha256 = sha->toLower();
    return m;
}
