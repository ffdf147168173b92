#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The ways service URLs are put together. Each client picks the rule its
// endpoints document; input that becomes part of a path always goes through
// encodePathSegment() so typed text can never change the request's path.
namespace url_rules {

using QueryItems = QList<QPair<QString, QString>>;

// base (trimmed, trailing "/" dropped) followed by path, as text.
QUrl joinPlain(const QString &base, const QString &path);

// Endpoints that live under "/api/auth": the prefix is added when neither the
// base nor the path carries it, and never doubled when both do.
QUrl joinUnderApiAuth(const QString &base, const QString &path);

// RFC 3986 reference resolution: an absolute path replaces the base's path,
// keeping only scheme, host and port.
QUrl resolve(const QString &base, const QString &path);

// One path segment, every reserved character escaped ("/" included). An
// empty, "." or ".." segment names no record and would change the path: it
// throws AppException with `invalidMessage` (or "Dato inválido para la consulta.").
QString encodePathSegment(const QString &segment, const QString &invalidMessage = QString());

// "k=v&k2=v2" with RFC 3986 percent-encoding (space as %20).
QString encodeQueryPercent(const QueryItems &items);
// How a form-encoded item with an empty value is written.
enum class EmptyValue {
    keyEquals, // "k="
    bareKey,   // "k"
};
// application/x-www-form-urlencoded (space as "+").
QString encodeQueryForm(const QueryItems &items, EmptyValue empty = EmptyValue::keyEquals);

// Appends an already encoded query to a URL.
QUrl withEncodedQuery(QUrl url, const QString &encodedQuery);

// Service addresses must be https; plain http is allowed only on loopback
// (tests and local development).
bool isAllowedServiceUrl(const QUrl &url);

} // namespace url_rules
