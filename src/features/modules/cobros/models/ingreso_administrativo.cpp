/*
 * Holds the fixed options for administrative income and translates stored concept and subtype
 * codes into labels or back into one of those options. Codes are normalised first, so case, outer
 * blanks and missing values make no difference. Both translations are chains of tests in which the
 * first match wins, so reordering the branches changes the result for mixed codes. The label chain
 * and the option chain have different orders and must be checked separately when a code is added.
 */
#include "features/modules/cobros/models/ingreso_administrativo.h"

namespace ConceptoFinancieroAdministrativo {

namespace {

QString codigo(const std::optional<QString> &c)
{
    return c.value_or(QString()).trimmed().toLower();
}

// Field order is id, two label lines, icon, concept, subtype. The last two options share the
// subtype "disposicion", so only the concept tells them apart.
QList<OpcionTipoIngresoAdministrativo> crearOpciones()
{
    return {
        {QStringLiteral("prestamo"), QStringLiteral("Préstamo"), QStringLiteral("obtenido"),
         QStringLiteral("request_quote"), QStringLiteral("prestamo"), QStringLiteral("prestamo")},
        {QStringLiteral("aporte_capital"), QStringLiteral("Aporte"), QStringLiteral("de capital"),
         QStringLiteral("trending_up"), QStringLiteral("aporte_capital"), QStringLiteral("aporte_capital")},
        {QStringLiteral("disposicion_linea"), QStringLiteral("Línea de crédito"), QStringLiteral("disposición"),
         QStringLiteral("credit_score"), QStringLiteral("linea_credito"), QStringLiteral("disposicion")},
        {QStringLiteral("disposicion_tarjeta"), QStringLiteral("Tarjeta de crédito"), QStringLiteral("disposición"),
         QStringLiteral("credit_card"), QStringLiteral("disposicion_tarjeta"), QStringLiteral("disposicion")},
    };
}

bool esTarjeta(const QString &concepto)
{
    return concepto == QLatin1String("disposicion_tarjeta") || concepto == QLatin1String("tarjeta_credito");
}

} // namespace

const QList<OpcionTipoIngresoAdministrativo> &opciones()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<OpcionTipoIngresoAdministrativo> todas = crearOpciones();
    return todas;
}

// The id is compared exactly, without the trimming and lower-casing that stored codes get.
std::optional<OpcionTipoIngresoAdministrativo> opcionPorId(const QString &id)
{
    for (const OpcionTipoIngresoAdministrativo &o : opciones())
        if (o.id == id)
            return o;
    return std::nullopt;
}

QString labelForDisplay(const std::optional<QString> &conceptoCodigo, const std::optional<QString> &subtipoCodigo)
{
    const QString concepto = codigo(conceptoCodigo);
    const QString subtipo = codigo(subtipoCodigo);
    // These subtypes outrank the concept: subtype "prestamo" with concept "aporte_capital" is
    // labelled as a loan.
    if (subtipo == QLatin1String("prestamo"))
        return QStringLiteral("Préstamo obtenido");
    if (subtipo == QLatin1String("aporte_capital"))
        return QStringLiteral("Aporte de capital");
    // The concept picks between card and line: "tarjeta_credito" gives the card label, while
    // "linea_credito", an unknown concept or none gives the line label.
    if (subtipo == QLatin1String("disposicion"))
        return esTarjeta(concepto) ? QStringLiteral("Tarjeta de crédito disposición")
                                   : QStringLiteral("Línea de crédito disposición");
    if (concepto == QLatin1String("prestamo"))
        return QStringLiteral("Préstamo obtenido");
    if (concepto == QLatin1String("aporte_capital"))
        return QStringLiteral("Aporte de capital");
    // Without the subtype "disposicion" this concept does not say which of the two it was, so the
    // label names both.
    if (concepto == QLatin1String("linea_credito"))
        return QStringLiteral("Línea / Tarjeta disposición");
    // These subtypes count only when no concept matched above: "personal" under "aporte_capital"
    // is already labelled as a capital contribution.
    if (subtipo == QLatin1String("personal") || subtipo == QLatin1String("financiamiento"))
        return QStringLiteral("Préstamo obtenido");
    if (subtipo == QLatin1String("capital"))
        return QStringLiteral("Aporte de capital");
    if (subtipo == QLatin1String("devolucion_recibida"))
        return QStringLiteral("Devolución recibida");
    if (subtipo == QLatin1String("otros"))
        return QStringLiteral("Otro ingreso");
    if (concepto.isEmpty() && subtipo.isEmpty())
        return QStringLiteral("—");
    // Unknown codes are shown in normalised form, the subtype being preferred: " Bono " appears as
    // "bono".
    return subtipo.isEmpty() ? concepto : subtipo;
}

std::optional<OpcionTipoIngresoAdministrativo> opcionPorConceptoYSubtipo(const std::optional<QString> &conceptoCodigo,
                                                                         const std::optional<QString> &subtipoCodigo)
{
    const QString concepto = codigo(conceptoCodigo);
    const QString subtipo = codigo(subtipoCodigo);
    const auto por = [](const char *id) { return opcionPorId(QLatin1String(id)); };
    // Here either code is enough, and the concept is tested before "disposicion". Concept
    // "prestamo" with subtype "disposicion" therefore gives the loan option, although
    // labelForDisplay lets that subtype decide.
    if (subtipo == QLatin1String("prestamo") || concepto == QLatin1String("prestamo"))
        return por("prestamo");
    if (subtipo == QLatin1String("aporte_capital") || concepto == QLatin1String("aporte_capital"))
        return por("aporte_capital");
    if (subtipo == QLatin1String("disposicion"))
        return por(esTarjeta(concepto) ? "disposicion_tarjeta" : "disposicion_linea");
    if (subtipo == QLatin1String("personal") || subtipo == QLatin1String("financiamiento"))
        return por("prestamo");
    if (subtipo == QLatin1String("capital"))
        return por("aporte_capital");
    if (subtipo == QLatin1String("disposicion_tarjeta"))
        return por("disposicion_tarjeta");
    // Reached only when no subtype above matched; the pair "linea_credito" and "disposicion" has
    // already given the credit line option.
    if (concepto == QLatin1String("linea_credito"))
        return por("disposicion_tarjeta");
    if (subtipo == QLatin1String("devolucion_recibida") || subtipo == QLatin1String("otros"))
        return por("prestamo");
    return std::nullopt;
}

QString etiquetaSubtipoEnTabla(const std::optional<QString> &origen, const std::optional<QString> &subtipo)
{
    // The origin is passed on as the concept. Since "financiero" matches no concept code, the
    // subtype alone picks the label, and "disposicion" is shown as a credit line.
    if (codigo(origen) == QLatin1String("financiero"))
        return labelForDisplay(origen, subtipo);
    return QStringLiteral("—");
}

} // namespace ConceptoFinancieroAdministrativo
