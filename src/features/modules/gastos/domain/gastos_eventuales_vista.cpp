/*
 * Turns expense rows into what a list displays and picks the rows to list. The free functions
 * derive texts and states from one row, preferring the catalogue's concept and falling back to the
 * row's own detail text. GastosEventualesBusqueda keeps the rows in a search index: setItems fills
 * it, and trasBusqueda finds candidate positions by id or text, then drops those outside the scope
 * or the allowed units.
 */
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"

#include "features/modules/finanzas/finanzas_id_search.h"

namespace {

// Split at any of `separators`, parts trimmed, empty ones dropped.
QStringList gastosPartesDetalle(const QString &text, const QString &separators)
{
    // Each separator splits the parts left by the one before: "a/b-c" under "/-" becomes "a",
    // "b-c" and then "a", "b", "c".
    QStringList parts{text};
    for (const QChar sep : separators) {
        QStringList next;
        for (const QString &p : std::as_const(parts))
            next += p.split(sep);
        parts = next;
    }
    QStringList out;
    for (const QString &p : std::as_const(parts))
        if (const QString t = p.trimmed(); !t.isEmpty())
            out.append(t);
    return out;
}

RecordSearchRules<GastoEventual> gastosEventualesReglas(GastosAmbitoModulo ambito)
{
    RecordSearchRules<GastoEventual> rules;
    rules.id = [](const GastoEventual &g) { return g.idGasto; };
    rules.order = RecordOrder::asServed;
    // Captured below as a plain flag, since the rules are used after this call has returned.
    const bool operativo = ambito == GastosAmbitoModulo::operativo;
    rules.texts = [operativo](const GastoEventual &g, const NoRelatedRecords &) {
        QStringList texts{g.descripcion, g.economicoDetalle};
        if (operativo)
            texts << g.ejecutoraNombre << g.ejecutoraResponsableNombre;
        return texts;
    };
    return rules;
}

} // namespace

namespace gastos_eventuales_vista {

// The separators are tried in a fixed order: "A › B › C" gives B, the level above the last; "A ·
// B" gives A; "Viajes - Taxi" reaches the plain separators and gives "Viajes".
QString genericaDesdeDetalle(const QString &detalle)
{
    const QString t = detalle.trimmed();
    if (t.isEmpty())
        return {};
    if (t.contains(QChar(0x203A))) {
        const QStringList parts = gastosPartesDetalle(t, QString(QChar(0x203A)));
        if (parts.size() >= 2)
            return parts.at(parts.size() - 2);
        if (parts.size() == 1)
            return parts.first();
    }
    if (t.contains(QChar(0x00B7))) {
        const QStringList parts = gastosPartesDetalle(t, QString(QChar(0x00B7)));
        if (!parts.isEmpty())
            return parts.first();
    }
    const QStringList parts = gastosPartesDetalle(t, QStringLiteral(">/-|"));
    // Text made of separators alone, such as "--", leaves no parts and is returned whole.
    return parts.isEmpty() ? t : parts.first();
}

// Here "·" is tried before "›", the reverse of genericaDesdeDetalle: "A › B · C" gives C here and
// A there. Plain separators are not split, so "Viajes - Taxi" has no specific text.
QString especificaDesdeDetalle(const QString &detalle)
{
    const QString t = detalle.trimmed();
    if (t.isEmpty())
        return {};
    if (t.contains(QChar(0x00B7))) {
        const QStringList parts = gastosPartesDetalle(t, QString(QChar(0x00B7)));
        // With "·" present but one part left, as in "A ·", the result is empty.
        return parts.size() >= 2 ? parts.at(1) : QString();
    }
    if (t.contains(QChar(0x203A))) {
        const QStringList parts = gastosPartesDetalle(t, QString(QChar(0x203A)));
        return parts.isEmpty() ? QString() : parts.last();
    }
    return {};
}

QString genericaDe(const GastoEventual &gasto, const Economico *concepto)
{
    // A concept whose text is missing or blank counts as giving no name, so the detail text is
    // read instead.
    if (concepto)
        if (const QString g = concepto->generica.value_or(QString()).trimmed(); !g.isEmpty())
            return g;
    return genericaDesdeDetalle(gasto.economicoDetalle).trimmed();
}

QString especificaDe(const GastoEventual &gasto, const Economico *concepto)
{
    if (concepto)
        if (const QString e = concepto->especifica.value_or(QString()).trimmed(); !e.isEmpty())
            return e;
    return especificaDesdeDetalle(gasto.economicoDetalle).trimmed();
}

QString ejecutoraNombre(const GastoEventual &gasto)
{
    const QString n = gasto.ejecutoraNombre.trimmed();
    return n.isEmpty() ? QStringLiteral("—") : n;
}

QString responsableNombre(const GastoEventual &gasto)
{
    const QString n = gasto.ejecutoraResponsableNombre.trimmed();
    return n.isEmpty() ? QStringLiteral("—") : n;
}

QString gastosLabel(const GastoEventual &gasto)
{
    const QString clave = gasto.estadoClave();
    if (clave == QLatin1String("confirmado"))
        return QStringLiteral("Confirmado");
    if (clave == QLatin1String("borrador"))
        return QStringLiteral("Pendiente");
    if (clave == QLatin1String("anulado"))
        return QStringLiteral("Anulado");
    const QString t = gasto.estado.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

EstadoVisual estadoVisual(const GastoEventual &gasto)
{
    const QString clave = gasto.estadoClave();
    if (clave == QLatin1String("confirmado"))
        return EstadoVisual::confirmado;
    if (clave == QLatin1String("anulado"))
        return EstadoVisual::anulado;
    // Drafts, blank states and unknown ones all look pending, though gastosLabel shows an unknown
    // state's own text.
    return EstadoVisual::pendiente;
}

QString estadoTooltip(const GastoEventual &gasto, const Economico *concepto)
{
    if (!concepto)
        return gastosLabel(gasto);
    return QStringLiteral("Gasto ") + gastos_ambito::labelFrecuenciaEconomico(*concepto) + QStringLiteral(": ")
           + gastosLabel(gasto);
}

QString frecuenciaBadge(const Economico *concepto)
{
    return concepto ? gastos_ambito::labelFrecuenciaEconomico(*concepto) : QStringLiteral("—");
}

bool frecuenciaRecurrente(const Economico *concepto)
{
    // A null concept or one without a frequency is not recurring; case and outer blanks don't
    // matter.
    return concepto && concepto->frecuencia.value_or(QString()).trimmed().toLower() == QLatin1String("recurrente");
}

} // namespace gastos_eventuales_vista

GastosEventualesBusqueda::GastosEventualesBusqueda(GastosAmbitoModulo ambito)
    : m_ambito(ambito)
    , m_index(gastosEventualesReglas(ambito))
{
}

void GastosEventualesBusqueda::setItems(QList<GastoEventual> items)
{
    m_index.setItems(std::move(items));
}

QList<GastoEventual> GastosEventualesBusqueda::trasBusqueda(const QString &search, const EconomicosPorId &catalogo,
                                                            const EjecutorasPermitidas &permitidas) const
{
    const QString q = search.trimmed().toLower();
    const QList<GastoEventual> &all = m_index.items();
    // Holds positions in all, not rows; they stay valid because this const method leaves the
    // index's items untouched.
    QList<int> found;
    // An id query is compared for equality, so 12 doesn't find 120, and the text index is not
    // consulted.
    if (const std::optional<FinanzasIdSearchQuery> id = parseFinanzasIdSearch(q)) {
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).idGasto == id->id)
                found.append(int(i));
    } else {
        found = m_index.matching(q);
    }
    const QString ambitoWord = m_ambito == GastosAmbitoModulo::administrativo ? QStringLiteral("administrativo")
                                                                              : QStringLiteral("operativo");
    QList<GastoEventual> out;
    out.reserve(found.size());
    for (const int i : std::as_const(found)) {
        const GastoEventual &g = all.at(i);
        if (!gastos_ambito::gastoEventualMatcheaAmbitoModulo(g, catalogo, m_ambito))
            continue;
        // Without a set of allowed units this check is skipped; with one, a row must pass it under
        // the scope's word.
        if (permitidas && !EjecutoraScope::gastoEnAlcance(g.idEjecutora, *permitidas, ambitoWord))
            continue;
        out.append(g);
    }
    return out;
}
