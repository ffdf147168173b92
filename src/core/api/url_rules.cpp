/*
 * Builds service URLs from a base, a path and query items, and decides which addresses are
 * acceptable. The two text joins share one clean-up of the base, while resolve() leaves the work
 * to Qt's reference resolution. Query items are first encoded to text, as percent or form
 * encoding, and then attached to a URL as already encoded.
 */
#include "core/api/url_rules.h"

#include "core/errors/app_exception.h"

#include <QHostAddress>

namespace url_rules {

namespace {
const QString kApiAuth = QStringLiteral("/api/auth");

QString trimmedBase(const QString &base)
{
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}

QString withLeadingSlash(const QString &path)
{
    // An empty path stays empty, so joining it under the prefix gives "/api/auth" with no trailing
    // slash.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QLatin1Char('/') + path;
}

bool startsWithApiAuth(const QString &path)
{
    // The prefix must end at a segment or query boundary: "/api/auth?x=1" matches, "/api/authors"
    // does not.
    return path == kApiAuth || path.startsWith(kApiAuth + QLatin1Char('/'))
        || path.startsWith(kApiAuth + QLatin1Char('?'));
}

QString encodeComponent(const QString &s, bool spaceAsPlus)
{
    QByteArray enc = QUrl::toPercentEncoding(s);
    // A typed "+" is already "%2B" at this point, so it cannot be confused with a space.
    if (spaceAsPlus)
        enc.replace("%20", "+");
    return QString::fromLatin1(enc);
}

QString encodeItems(const QueryItems &items, bool spaceAsPlus, EmptyValue empty = EmptyValue::keyEquals)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const auto &[k, v] : items) {
        if (v.isEmpty() && empty == EmptyValue::bareKey)
            parts << encodeComponent(k, spaceAsPlus);
        else
            parts << encodeComponent(k, spaceAsPlus) + QLatin1Char('=') + encodeComponent(v, spaceAsPlus);
    }
    return parts.join(QLatin1Char('&'));
}
} // namespace

QUrl joinPlain(const QString &base, const QString &path)
{
    // No slash is added, so the path must bring its own. Strict mode makes a malformed result an
    // invalid URL instead of repairing it.
    return QUrl(trimmedBase(base) + path, QUrl::StrictMode);
}

QUrl joinUnderApiAuth(const QString &base, const QString &path)
{
    const QString b = trimmedBase(base);
    QString p = withLeadingSlash(path);
    const bool baseHas = b.endsWith(kApiAuth);
    const bool pathHas = startsWithApiAuth(p);
    if (baseHas && pathHas)
        p = p.mid(kApiAuth.size());
    else if (!baseHas && !pathHas)
        p = kApiAuth + p;
    return QUrl(b + p, QUrl::StrictMode);
}

QUrl resolve(const QString &base, const QString &path)
{
    // The base keeps its trailing slash, which matters for relative paths: "c" against "/a/b"
    // gives "/a/c", against "/a/b/" it gives "/a/b/c".
    return QUrl(base.trimmed()).resolved(QUrl(path));
}

QString encodePathSegment(const QString &segment, const QString &invalidMessage)
{
    // Resolved as path steps by every URL parser on the way ("/ruc/../" is "/").
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        throw AppException(invalidMessage.isEmpty() ? QStringLiteral("Dato inválido para la consulta.") : invalidMessage);
    // "a/b" becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodeQueryPercent(const QueryItems &items)
{
    return encodeItems(items, false);
}

QString encodeQueryForm(const QueryItems &items, EmptyValue empty)
{
    return encodeItems(items, true, empty);
}

QUrl withEncodedQuery(QUrl url, const QString &encodedQuery)
{
    // An empty query leaves the URL untouched, without a bare "?". Any other text replaces a query
    // the URL already had.
    if (!encodedQuery.isEmpty())
        url.setQuery(encodedQuery, QUrl::StrictMode);
    return url;
}

bool isAllowedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress addr(host);
    return !addr.isNull() && addr.isLoopback();
}

} // namespace url_rules
