/*
 * Works out what the income list shows from the indexed records and the screen's state: the rows,
 * the donut cards, the totals per currency and the action of the floating button. The constructor
 * searches and narrows once, first by text or id and then by the KPI filters. The cards count the
 * searched rows before the KPI filters, so a chosen filter does not empty the other options, while
 * the button works on the narrowed rows. The state is held by reference and read again by the
 * cards and the button, so it must outlive the object.
 */
#include "features/modules/ingresos_financieros/controllers/ingresos_listado.h"

#include "core/formatting/app_format.h"
#include "features/modules/finanzas/finanzas_id_search.h"

namespace {

const QString kGuion = QStringLiteral("—");

QString montoTexto(const Decimal &monto)
{
    return monto.toString(2);
}

// Builds the key that a KPI filter is compared with: " Ventas " with the prefix "gen:" gives
// "gen:ventas". A blank text gives no key instead of a bare prefix, which keeps such records out
// of the concept cards. cardConcepto cuts four characters off a key to make a label, so both
// prefixes must keep that length.
std::optional<QString> clave(const std::optional<QString> &texto, const char *prefijo)
{
    const QString t = texto.value_or(QString()).trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(prefijo) + t;
}

} // namespace

const QString IngresosListado::kVariosBorradores = QStringLiteral("Selecciona un solo ingreso en borrador para confirmar.");

RecordSearchRules<Cobro> IngresosListado::reglasBusqueda()
{
    RecordSearchRules<Cobro> r;
    r.id = [](const Cobro &c) { return c.idCobro; };
    r.texts = [](const Cobro &c, const NoRelatedRecords &) {
        return QStringList{c.referencia.value_or(QString()), c.conceptoFinancieroLabel(), montoTexto(c.monto),
                           c.metodo};
    };
    r.order = RecordOrder::asServed;
    return r;
}

IngresosListado::IngresosListado(const RecordSearchIndex<Cobro> &indice, const IngresosListadoEstado &estado)
    : m_estado(estado)
    , m_todos(indice.items())
{
    const QString query = estado.busqueda.trimmed().toLower();
    // An id search returns before the KPI filters, so the record with that id appears even when a
    // filter would hide it. An id that no record has leaves both lists empty.
    if (const std::optional<FinanzasIdSearchQuery> id = parseFinanzasIdSearch(query)) {
        m_porId = true;
        for (const Cobro &c : m_todos)
            if (c.idCobro == id->id)
                m_buscados << c;
        m_filtrados = m_buscados;
        return;
    }
    m_buscados = query.isEmpty() ? m_todos : indice.filtered(query);
    for (const Cobro &c : std::as_const(m_buscados)) {
        if (estado.kpiOperacion) {
            // Only "borrador" selects the drafts; another value set here selects the confirmed
            // ones. A voided income is neither, so either choice drops it.
            if (*estado.kpiOperacion == QLatin1String("borrador") ? !esBorrador(c) : !esConfirmado(c))
                continue;
        }
        // A record without this concept has no key, which differs from a filter that is set, so it
        // is dropped.
        if (estado.kpiGenericaKey && claveGenerica(c) != estado.kpiGenericaKey)
            continue;
        if (estado.kpiEspecificaKey && claveEspecifica(c) != estado.kpiEspecificaKey)
            continue;
        m_filtrados << c;
    }
}

bool IngresosListado::esBorrador(const Cobro &c)
{
    return c.estado.trimmed().toLower() == QLatin1String("borrador");
}

bool IngresosListado::esAnulado(const Cobro &c)
{
    return c.estado.trimmed().toLower() == QLatin1String("anulado");
}

std::optional<QString> IngresosListado::claveGenerica(const Cobro &c)
{
    return clave(c.economicoGenerica, "gen:");
}

std::optional<QString> IngresosListado::claveEspecifica(const Cobro &c)
{
    return clave(c.economicoEspecifica, "esp:");
}

QString IngresosListado::sumaMontos(const QList<Cobro> &cobros)
{
    // The hash has no order of its own, so this list remembers the currencies as they first
    // appear. Amounts of 10 PEN, 5 USD and 2.50 with a blank currency give 12.50 for PEN, then 5
    // for USD.
    QStringList monedas;
    QHash<QString, Decimal> sumas;
    for (const Cobro &c : cobros) {
        const QString m = c.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : c.moneda.trimmed();
        if (!sumas.contains(m))
            monedas << m;
        sumas[m] = sumas.value(m) + c.monto;
    }
    if (monedas.isEmpty())
        return kGuion;
    QStringList partes;
    for (const QString &m : std::as_const(monedas))
        partes << formatAppCurrency(sumas.value(m), m);
    return partes.join(QStringLiteral(" · "));
}

facets::FacetCard IngresosListado::cardOperacion(facets::Argb neutral) const
{
    qsizetype b = 0, c = 0;
    for (const Cobro &x : m_buscados) {
        // Voided incomes match neither branch, so they stay out of the total and of both shares.
        if (esBorrador(x))
            ++b;
        else if (esConfirmado(x))
            ++c;
    }
    const std::optional<QString> &filtro = m_estado.kpiOperacion;
    // A filter picks the leader; without one the larger count does, and a tie goes to the drafts.
    // With 2 drafts and 5 confirmed the leader is Confirmado, but under the "borrador" filter it
    // is Borrador with 2 of 7.
    const bool borrador = (filtro && *filtro == QLatin1String("borrador"))
                          || (!(filtro && *filtro == QLatin1String("confirmado")) && b >= c);
    facets::FacetCard card;
    card.key = QStringLiteral("operacion");
    card.label = QStringLiteral("Operación");
    card.tint = borrador ? kBorrador : kConfirmado;
    card.filterActive = filtro.has_value();
    card.filterValue = filtro ? QVariant(*filtro) : QVariant();
    card.n = b + c;
    card.whole = Decimal::fromInteger(b + c);
    card.leader = facets::Leader{borrador ? QStringLiteral("Borrador") : QStringLiteral("Confirmado"),
                                 facets::sharePercent(borrador ? b : c, b + c)};
    // With nothing to count the segments stay unset. Otherwise both states are drawn, or under a
    // filter the chosen one against a neutral rest.
    if (b + c > 0) {
        if (!filtro)
            card.segments = QList<facets::Segment>{{kBorrador, facets::sharePct(Decimal::fromInteger(b), card.whole)},
                                                   {kConfirmado, facets::sharePct(Decimal::fromInteger(c), card.whole)}};
        else
            card.segments = facets::againstRest(card.tint, Decimal::fromInteger(borrador ? b : c), card.whole, neutral);
    }
    card.menu = {{QStringLiteral("Todos"), QVariant(), !filtro},
                 {QStringLiteral("Borrador"), QStringLiteral("borrador"), filtro == QStringLiteral("borrador")},
                 {QStringLiteral("Confirmado"), QStringLiteral("confirmado"), filtro == QStringLiteral("confirmado")}};
    return card;
}

facets::FacetCard IngresosListado::cardConcepto(bool generica, facets::Argb neutral) const
{
    facets::Facet<Cobro, QString> f;
    f.key = generica ? QStringLiteral("generica") : QStringLiteral("especifica");
    f.label = generica ? QStringLiteral("Genérica") : QStringLiteral("Específica");
    f.palette = generica ? QList<facets::Argb>{0xFFEC4899, 0xFF0EA5E9, 0xFF8B5CF6, 0xFFF59E0B}
                         : QList<facets::Argb>{0xFF06B6D4, 0xFF14B8A6, 0xFF2DD4BF, 0xFF0891B2};
    f.todosValue = generica ? QStringLiteral("__todos_generica_ing__") : QStringLiteral("__todos_especifica_ing__");
    f.keyOf = [generica](const Cobro &c) { return (generica ? claveGenerica(c) : claveEspecifica(c)).value_or(QString()); };
    // keyOf turns a missing concept into an empty key, which is left out of the count here.
    f.counted = [](const QString &k) { return !k.isEmpty(); };
    // Keys are in lower case, so the label is taken from a record to keep its spelling. Without a
    // record the key loses its prefix instead: "gen:ventas" reads "ventas".
    f.labelOf = [generica](const QString &k, const Cobro *lender) {
        const QString t =
            lender ? (generica ? lender->economicoGenerica : lender->economicoEspecifica).value_or(QString()).trimmed()
                   : QString();
        return t.isEmpty() ? k.mid(4) : t;
    };
    f.rankColors = true;
    f.filterLeadsAtZero = true;
    f.menuOrder = facets::Facet<Cobro, QString>::MenuOrder::byWeight;
    f.menuLimit = 12;
    const std::optional<QString> &filtro = generica ? m_estado.kpiGenericaKey : m_estado.kpiEspecificaKey;
    const facets::Slice<Cobro> slice = facets::pointersOf(m_buscados);
    facets::FacetCard card = facets::card(f, slice, filtro, neutral);
    // Under a filter the ranked segments give way to the chosen concept against the rest, drawn in
    // the first palette colour whatever its rank.
    if (filtro && card.segments)
        card.segments = facets::againstRest(f.palette.first(), facets::keyWeight(f, slice, *filtro), card.whole, neutral);
    if (!card.leader)
        card.leader = facets::Leader{kGuion, 0};
    return card;
}

facets::FacetCard IngresosListado::cardGenerica(facets::Argb neutral) const
{
    return cardConcepto(true, neutral);
}

facets::FacetCard IngresosListado::cardEspecifica(facets::Argb neutral) const
{
    return cardConcepto(false, neutral);
}

// Walks the narrowed rows rather than the ticked ids, so a tick hidden by the search or a filter
// has no effect, nor has one on an income that is no longer a draft.
QList<Cobro> IngresosListado::borradoresSeleccionados() const
{
    QList<Cobro> out;
    for (const Cobro &c : m_filtrados)
        if (m_estado.seleccionados.contains(c.idCobro) && esBorrador(c))
            out << c;
    return out;
}

// With no ticked draft in view, accion keeps its default, registrar. A single draft is handed over
// for editing; with three the label reads "Editar ingresos (3)", but the press only yields the
// notice.
IngresosFab IngresosListado::fab() const
{
    IngresosFab f;
    const QList<Cobro> s = borradoresSeleccionados();
    if (s.isEmpty()) {
        f.etiqueta = QStringLiteral("Registrar ingreso");
        return f;
    }
    f.etiqueta = s.size() == 1 ? QStringLiteral("Editar ingreso")
                               : QStringLiteral("Editar ingresos (%1)").arg(s.size());
    if (s.size() == 1) {
        f.accion = IngresosFab::Accion::editarBorrador;
        f.borrador = s.first();
    } else {
        f.accion = IngresosFab::Accion::avisoVarios;
        f.aviso = kVariosBorradores;
    }
    return f;
}
