/*
 * Derives the dossier code of a service, and the title of its sheet, from guide numbers, stored
 * codes and the field's text. A guide number passes through numeroGuiaSinSerie and codigoFromGuia;
 * when that yields nothing, buildCodigo falls back on a pending number counted over the
 * controller's services. initCodigo decides whether the field keeps its text or takes such a code,
 * while expedienteTituloSheet only shapes what is shown. Nothing is kept between calls except the
 * compiled patterns, so a pending number is computed, not reserved.
 */
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"

#include "core/time/clock.h"
#include "features/modules/servicios/controllers/servicios_controller.h"

#include <QRegularExpression>

#include <limits>

namespace ServicioSheetCodigo {

namespace {

// The word boundary accepts "exp-pendiente" and "EXP-PENDIENTE 3" but not "EXP-PENDIENTES".
const QRegularExpression &pendientePattern()
{
    static const QRegularExpression re(QStringLiteral("^EXP-PENDIENTE\\b"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Anchored at both ends, so the bare "EXP-PENDIENTE" or one followed by other text takes no part
// in the numbering.
const QRegularExpression &pendienteNumeradoPattern()
{
    static const QRegularExpression re(QStringLiteral("^EXP-PENDIENTE\\s+(\\d+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &uniquePendientePattern()
{
    static const QRegularExpression re(QStringLiteral("^EXP-PEND-"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The series group admits no dash, so it ends at the second one: "EXP-EG07-00012" splits into
// "EG07" and "00012", while "EXP-00012" does not match.
const QRegularExpression &conSeriePattern()
{
    static const QRegularExpression re(QStringLiteral("^(EXP)-([A-Za-z0-9]+)-(.+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

std::optional<QString> nonBlankTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

QString numeroGuiaSinSerie(const QString &numeroGuia)
{
    const QString trimmed = numeroGuia.trimmed();
    const qsizetype dash = trimmed.indexOf(QLatin1Char('-'));
    // A dash at the very end has no number after it, so "EG07-" stays whole. As the text is
    // already trimmed, the result is empty only for blank input.
    if (!trimmed.isEmpty() && dash >= 0 && dash < trimmed.size() - 1)
        return trimmed.mid(dash + 1).trimmed();
    return trimmed;
}

QString codigoFromGuia(const QString &numeroGuia)
{
    const QString numero = numeroGuiaSinSerie(numeroGuia);
    if (numero.isEmpty())
        return {};
    return QStringLiteral("EXP-") + numero;
}

std::optional<QString> getNumeroGuiaFromServicio(const Servicio &servicio)
{
    if (const std::optional<QString> remitente = nonBlankTrimmed(servicio.numeroGuiaRemision))
        return remitente;
    return nonBlankTrimmed(servicio.numeroGuiaTransportista);
}

// Gaps are not filled: "EXP-PENDIENTE 2" and "exp-pendiente 7" give 8.
int nextPendienteCodigo(const QList<Servicio> &servicios)
{
    int highest = 0;
    for (const Servicio &s : servicios) {
        if (!s.codigo)
            continue;
        const QRegularExpressionMatch match = pendienteNumeradoPattern().match(s.codigo->trimmed());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int n = match.captured(1).toInt(&ok);
        // Beyond int: skipped, as a code that does not parse.
        if (ok && n > highest)
            highest = n;
    }
    // Adding one to the largest int would overflow, so that value is returned as it is.
    return highest == std::numeric_limits<int>::max() ? highest : highest + 1;
}

int nextPendienteCodigo(const ServiciosController &controller)
{
    return nextPendienteCodigo(controller.items());
}

QString codigoUniquePendiente()
{
    return QStringLiteral("EXP-PEND-") + QString::number(appClock().nowMsSinceEpoch());
}

QString buildCodigo(const ServiciosController &controller, const std::optional<Servicio> &servicio)
{
    if (servicio) {
        if (const std::optional<QString> guia = getNumeroGuiaFromServicio(*servicio)) {
            const QString codigo = codigoFromGuia(*guia);
            if (!codigo.isEmpty())
                return codigo;
        }
    }
    return QStringLiteral("EXP-PENDIENTE ") + QString::number(nextPendienteCodigo(controller));
}

bool isPendienteCodigo(const QString &codigo)
{
    const QString trimmed = codigo.trimmed();
    return !trimmed.isEmpty() && pendientePattern().match(trimmed).hasMatch();
}

QString initCodigo(const ServiciosController &controller, const QString &codigoCampo, bool existente,
                   const std::optional<Servicio> &servicio)
{
    const QString actual = codigoCampo.trimmed();
    // A new service gets the pending word without a number; text already in the field is kept.
    if (!existente)
        return actual.isEmpty() ? QStringLiteral("EXP-PENDIENTE") : codigoCampo;
    if (actual.isEmpty())
        return buildCodigo(controller, servicio);
    // A pending code gives way once the service has a guide number. Any other code is left alone,
    // even when it differs from the guide's.
    if (isPendienteCodigo(actual) && servicio) {
        if (const std::optional<QString> guia = getNumeroGuiaFromServicio(*servicio)) {
            const QString codigo = codigoFromGuia(*guia);
            if (!codigo.isEmpty())
                return codigo;
        }
    }
    return codigoCampo;
}

QString expedienteTituloSheet(const std::optional<Servicio> &snapshot, const QString &codigoCampo)
{
    const std::optional<QString> guardado = snapshot ? nonBlankTrimmed(snapshot->codigo) : std::nullopt;
    const QString codigo = guardado ? *guardado : codigoCampo.trimmed();
    // This test must come before the series pattern, which would also match "EXP-PEND-1700", take
    // "PEND" for a series and show "EXP-1700".
    if (codigo.isEmpty() || pendientePattern().match(codigo).hasMatch()
        || uniquePendientePattern().match(codigo).hasMatch())
        return {};
    const QRegularExpressionMatch conSerie = conSeriePattern().match(codigo);
    if (conSerie.hasMatch()) {
        const QString numero = conSerie.captured(3).trimmed();
        if (!numero.isEmpty())
            return QStringLiteral("EXP-") + numero;
    }
    return codigo;
}

QString servicioSheetTitle(bool existente, const QString &expedienteTitulo)
{
    if (!existente)
        return QStringLiteral("Nuevo Servicio");
    if (expedienteTitulo.isEmpty())
        return QStringLiteral("Editar Servicio");
    return QStringLiteral("Editar Servicio · ") + expedienteTitulo;
}

QString normModoForUi(const QString &modo)
{
    const QString m = modo.trimmed().toLower();
    if (m == QLatin1String("sustituida_por_grr"))
        return QStringLiteral("grr_sustituta");
    if (m == QLatin1String("automatico") || m == QLatin1String("virtual") || m == QLatin1String("grr_sustituta")
        || m == QLatin1String("electronica"))
        return m;
    return QStringLiteral("virtual");
}

} // namespace ServicioSheetCodigo
