/*
 * Turns region settings, names and version numbers into short display texts. Both settings lines
 * shorten the zone through shortTimezoneLabel(), so it reads the same in each.
 */
#include "features/modules/ajustes/models/ajustes_textos.h"

#include "features/modules/ajustes/models/ajustes_localizacion.h"

#include <QTextBoundaryFinder>

namespace ajustes_textos {

QString initial(const QString &text, const QString &fallback)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fallback;
    // A visible character can take several UTF-16 units, such as a letter with a combining accent
    // or an emoji. Cutting at the grapheme boundary keeps it whole, where left(1) could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = finder.toNextBoundary();
    return t.left(end > 0 ? end : 1).toUpper();
}

QString shortTimezoneLabel(const QString &zone)
{
    // The last slash counts because zones can have three parts: "America/Argentina/Buenos_Aires"
    // gives "Buenos Aires". A zone without a slash is used whole.
    const qsizetype slash = zone.lastIndexOf(QLatin1Char('/'));
    QString part = slash < 0 ? zone : zone.mid(slash + 1);
    return part.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString countryNameFromCode(const QString &code)
{
    for (const CountryOption &c : supportedCountries()) {
        if (c.code == code)
            return c.name;
    }
    return code;
}

QString regionSubtitle(const std::optional<AjustesLocalizacion> &s)
{
    if (!s)
        return QStringLiteral("Cargando...");
    const QString sep = QStringLiteral("  •  ");
    return countryNameFromCode(s->countryCode()) + sep + s->currencyCode() + sep + shortTimezoneLabel(s->timezone());
}

QString monedaYZona(const AjustesLocalizacion &s)
{
    return s.currencyCode() + QStringLiteral("  ·  ") + shortTimezoneLabel(s.timezone());
}

QString versionLabel(const QString &version, const QString &build)
{
    return QStringLiteral("Versión ") + version + QStringLiteral(" (") + build + QStringLiteral(")");
}

} // namespace ajustes_textos
