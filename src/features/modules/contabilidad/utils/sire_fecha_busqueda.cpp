/*
 * Decides whether a row's date fits the typed search, and reads the day of the month out of a date
 * text. The tests go from loose to strict: a plain substring, a substring of the date rewritten
 * day first, then the search parsed as day and month with an optional year, and last as month and
 * year. SireFechaBusqueda keeps each verdict under the date text, so its map holds for one search
 * only.
 */
#include "features/modules/contabilidad/utils/sire_fecha_busqueda.h"

#include <QRegularExpression>

namespace {

struct FechaIso
{
    QString anio;
    QString mes;
    QString dia;
};

std::optional<FechaIso> fechaIsoAlInicio(const QString &texto)
{
    // There is no end anchor, so "2024-03-05T10:00" still gives 2024, 03 and 05; the ranges are
    // not checked.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = iso.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    return FechaIso{m.captured(1), m.captured(2), m.captured(3)};
}

QString dosDigitos(const QString &parte)
{
    return parte.rightJustified(2, QLatin1Char('0'));
}

} // namespace

bool sireFechaCoincideBusqueda(const QString &fecha, const QString &busqueda)
{
    if (fecha.isEmpty() || busqueda.isEmpty())
        return false;
    const QString f = fecha.toLower();
    // Only the date is lower-cased here, so a search with capitals would miss.
    if (f.contains(busqueda))
        return true;
    const std::optional<FechaIso> iso = fechaIsoAlInicio(f);
    if (iso) {
        const QString formas[] = {
            iso->dia + QLatin1Char('/') + iso->mes + QLatin1Char('/') + iso->anio,
            iso->dia + QLatin1Char('-') + iso->mes + QLatin1Char('-') + iso->anio,
            iso->mes + QLatin1Char('/') + iso->anio,
            iso->mes + QLatin1Char('-') + iso->anio,
        };
        for (const QString &forma : formas)
            if (forma.contains(busqueda))
                return true;
    }

    // "5/3" reads as day 5, month 3. "3/2024" does not fit, since a third part needs its own
    // separator, and goes on to the month and year test.
    static const QRegularExpression diaMes(
        QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})(?:[/-](\\d{2,4}))?$"));
    const QRegularExpressionMatch dm = diaMes.match(busqueda);
    if (dm.hasMatch()) {
        const QString dia = dosDigitos(dm.captured(1));
        const QString mes = dosDigitos(dm.captured(2));
        const QString anioTecleado = dm.captured(3);
        if (!anioTecleado.isEmpty()) {
            // "24" becomes "2024", while three digits such as "024" are padded to "0024".
            const QString anio = anioTecleado.size() == 2 ? QStringLiteral("20") + anioTecleado
                                                          : anioTecleado.rightJustified(4, QLatin1Char('0'));
            return f.startsWith(anio + QLatin1Char('-') + mes + QLatin1Char('-') + dia);
        }
        if (iso)
            return iso->dia == dia && iso->mes == mes;
    }

    static const QRegularExpression mesAnio(QStringLiteral("^(\\d{1,2})[/-](\\d{4})$"));
    const QRegularExpressionMatch ma = mesAnio.match(busqueda);
    if (ma.hasMatch() && iso)
        return iso->anio == ma.captured(2) && iso->mes == dosDigitos(ma.captured(1));
    return false;
}

bool SireFechaBusqueda::coincide(const QString &fecha)
{
    const auto it = m_juzgadas.constFind(fecha);
    if (it != m_juzgadas.cend())
        return *it;
    const bool si = sireFechaCoincideBusqueda(fecha, m_busqueda);
    m_juzgadas.insert(fecha, si);
    return si;
}

std::optional<int> sireDiaDelMesDesdeFecha(const QString &fecha)
{
    const QString t = fecha.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // ISO is tried first; a day such as 00 or 45 passes through unchecked.
    if (const std::optional<FechaIso> iso = fechaIsoAlInicio(t))
        return iso->dia.toInt();
    static const QRegularExpression local(QStringLiteral("^(\\d{1,2})[/-]\\d{1,2}[/-]\\d{2,4}"));
    const QRegularExpressionMatch m = local.match(t);
    if (m.hasMatch())
        return m.captured(1).toInt();
    return std::nullopt;
}

bool sireFechaCoincideDiaDelMes(const QString &fecha, int dia)
{
    const std::optional<int> d = sireDiaDelMesDesdeFecha(fecha);
    return d && *d == dia;
}
