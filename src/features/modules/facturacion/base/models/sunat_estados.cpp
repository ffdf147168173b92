/*
 * Reduces SUNAT state texts to one spelling and derives keys, phases and short observation labels
 * from it. State questions go through normalizarEstadoSunat first, so the literals they compare
 * with are lower case with blanks, never underscores. Free description texts take another path:
 * they are searched for fragments and a four-digit code. The only shared state is a pair of
 * regular expressions, each built on first use.
 */
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &blancosSunat()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QString colapsarBlancosSunat(QString texto)
{
    return texto.replace(blancosSunat(), QStringLiteral(" "));
}

} // namespace

QString normalizarEstadoSunat(const QString &estado)
{
    QString t = estado.trimmed().toLower();
    // Separators turn into blanks before the collapse, so "en__proceso" ends as "en proceso" with
    // one blank.
    t.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    return colapsarBlancosSunat(t);
}

QString claveEstadoSunat(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    if (n.isEmpty() || n == u"sin estado" || n == u"borrador")
        return QStringLiteral("no_enviado");
    if (n == u"en proceso" || n == u"enviado")
        return QStringLiteral("pendiente");
    // Each key is normalised for the comparison because n holds blanks: "NO-ENVIADO" is "no
    // enviado" here and matches the key "no_enviado", which is returned with its underscore.
    for (const char *clave : {"aceptado", "rechazado", "pendiente", "no_enviado"}) {
        const QString k = QString::fromLatin1(clave);
        if (n == normalizarEstadoSunat(k))
            return k;
    }
    return QString(n).replace(QLatin1Char(' '), QLatin1Char('_'));
}

bool estadoSunatEsEnTransito(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    return n == u"pendiente" || n == u"en proceso" || n == u"enviado" || n == u"observado";
}

bool estadoSunatEsFinal(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    return n == u"aceptado" || n == u"rechazado" || n == u"anulado" || n == u"baja";
}

int faseProcesoSunat(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    if (n == u"no enviado" || n == u"borrador" || n == u"sin estado")
        return 0;
    if (estadoSunatEsFinal(n))
        return 2;
    return 1;
}

std::optional<QString> textoObservacionSunatDocumento(const std::optional<QString> &descripcion, const QString &estado)
{
    const QString d = descripcion.value_or(QString()).trimmed();
    if (!d.isEmpty())
        return resumenObservacionSunat(d);
    if (claveEstadoSunat(estado) == u"observado")
        return QStringLiteral("Con observación");
    return std::nullopt;
}

QString resumenObservacionSunat(const QString &texto)
{
    const QString limpio = colapsarBlancosSunat(texto.trimmed());
    if (limpio.isEmpty())
        return limpio;

    // A word of exactly four digits is SUNAT's code.
    static const QRegularExpression codigoRe(QStringLiteral("\\b(\\d{4})\\b"));
    // Stays unset when no such word is found; a longer digit run such as 20123 does not count.
    std::optional<int> codigo;
    if (const QRegularExpressionMatch m = codigoRe.match(limpio); m.hasMatch()) {
        bool ok = false;
        const int c = m.captured(1).toInt(&ok);
        if (ok)
            codigo = c;
    }

    const QString lower = limpio.toLower();
    QString resumen;
    // Code 3265 selects this label even when neither phrase appears. A code from 2000 to 3999 adds
    // the rejection wording, so 3265 ends as "SUNAT 3265 · rechazo: cuotas ≠ total", while the
    // phrase without a code gives just "cuotas ≠ total".
    if (lower.contains(u"monto neto pendiente") || lower.contains(u"mayor al importe") || codigo == 3265) {
        resumen = codigo && *codigo >= 2000 && *codigo <= 3999 ? QStringLiteral("rechazo: cuotas ≠ total")
                                                               : QStringLiteral("cuotas ≠ total");
    } else if (lower.contains(u"aceptado con observ")) {
        // Tested before the plain "observ" branch, which would also match this text and lose the
        // acceptance.
        resumen = QStringLiteral("aceptado con obs.");
    } else if (lower.contains(u"observ")) {
        resumen = QStringLiteral("con observación");
    } else if (limpio.size() > 36) {
        // Texts of up to 36 characters stay whole; longer ones keep at most 34, lose trailing
        // blanks and gain the ellipsis.
        QString corte = limpio.left(34);
        while (!corte.isEmpty() && corte.back().isSpace())
            corte.chop(1);
        resumen = corte + QStringLiteral("…");
    } else {
        resumen = limpio;
    }

    if (!codigo)
        return resumen;
    const QString prefijo = QStringLiteral("SUNAT ") + QString::number(*codigo);
    // The generic observation labels add nothing to a code, so the code stands alone.
    if (resumen.isEmpty() || resumen == u"con observación" || resumen == u"aceptado con obs.")
        return prefijo;
    return prefijo + QStringLiteral(" · ") + resumen;
}

bool documentoTieneObservacionSunat(const std::optional<QString> &descripcion, const QString &estado)
{
    // An observed state settles it, whatever the description says.
    if (claveEstadoSunat(estado) == u"observado")
        return true;
    const QString d = descripcion.value_or(QString()).trimmed();
    if (d.isEmpty())
        return false;
    const QString lower = d.toLower();
    if (lower.contains(u"aceptado con observ"))
        return true;
    // A text that also mentions a rejection, or carries 3265, is not counted as an observation.
    if (lower.contains(u"observ") && !lower.contains(u"rechaz"))
        return !d.contains(u"3265");
    return false;
}
