/*
 * Builds short display texts for places, routes and dossiers. ruta shortens both ends through
 * soloLugar and joins what is left, while expedienteDesdeServicio takes the first usable
 * identifier. Missing and blank inputs count the same, and a dash stands in when nothing can be
 * shown.
 */
#include "features/modules/cobros/models/cobros_textos.h"

#include <QRegularExpression>

namespace cobros_textos {

namespace {
const QString kGuion = QStringLiteral("—");
constexpr int kLargoLugar = 35;
} // namespace

QString soloLugar(const QString &lugar)
{
    if (lugar.isEmpty())
        return {};
    static const QRegularExpression finDeLinea(QStringLiteral("\r?\n"));
    const QString linea = lugar.split(finDeLinea).value(0).trimmed();
    // A hyphen inside a name ("Villa-Rica") is no separator; one with blanks around is.
    static const QRegularExpression corte(QStringLiteral(",|\\s-\\s"));
    const qsizetype en = linea.indexOf(corte);
    QString parte = (en >= 0 ? linea.left(en) : linea).trimmed();
    // A line that starts with the separator, such as ", Lima", has nothing before the cut, so the
    // whole line is kept.
    if (parte.isEmpty())
        parte = linea;
    // The ellipsis comes on top of the limit, so a shortened place has 36 characters.
    return parte.size() <= kLargoLugar ? parte : parte.left(kLargoLugar) + QStringLiteral("…");
}

QString ruta(const std::optional<QString> &origen, const std::optional<QString> &destino)
{
    // Trimming first drops leading line breaks, which would otherwise leave soloLugar with an
    // empty first line.
    const QString o = soloLugar(origen.value_or(QString()).trimmed());
    const QString d = soloLugar(destino.value_or(QString()).trimmed());
    if (o.isEmpty() && d.isEmpty())
        return kGuion;
    if (o.isEmpty())
        return d;
    if (d.isEmpty())
        return o;
    return o + QStringLiteral(" → ") + d;
}

QString expedienteDesdeServicio(const std::optional<QString> &codigo, const std::optional<QString> &guia,
                                std::optional<qint64> idServicio)
{
    const QString c = codigo.value_or(QString()).trimmed();
    if (!c.isEmpty())
        return c;
    const QString g = guia.value_or(QString()).trimmed();
    if (!g.isEmpty())
        return g;
    if (idServicio)
        return QStringLiteral("Servicio #%1").arg(*idServicio);
    return kGuion;
}

QString capitalizar(const QString &texto)
{
    return texto.isEmpty() ? texto : texto.left(1).toUpper() + texto.mid(1);
}

} // namespace cobros_textos
