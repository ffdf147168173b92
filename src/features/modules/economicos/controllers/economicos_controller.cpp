/*
 * Narrows the loaded concepts for the list, derives the options of the group, generic and specific
 * filters from them, and passes writes to the repository. The base class supplies the items and
 * the search, while this class holds three enum filters and three optional cascade texts. A filter
 * setter ignores an unchanged value; otherwise it stores the new one, clears the choices that
 * depend on it and emits changed(). The getters work from items() again on every call, so no
 * derived list has to be kept in step. A create or update is normalised, sent, put into the local
 * list and followed by a forced reload.
 */
#include "features/modules/economicos/controllers/economicos_controller.h"

#include <algorithm>

namespace {

// None and a blank text both become "", so callers can compare without asking whether there is a
// value.
QString trimmedOf(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

// Trimmed; a blank text is none.
std::optional<QString> nonBlankTrimmed(const std::optional<QString> &text)
{
    const QString t = trimmedOf(text);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Looks for the word anywhere in the text, so "Gasto Eventual" counts too. A concept without a
// frequency is not eventual and therefore falls under the recurrente filter.
bool esEventual(const Economico &e)
{
    return trimmedOf(e.frecuencia).toLower().contains(QLatin1String("eventual"));
}

// Economico::fromJson() yields only "administrativo" or "operativo"; the second spelling matters
// for concepts built in another way.
bool esAdministrativo(const Economico &e)
{
    const QString a = e.ambito.trimmed().toLower();
    return a == QLatin1String("administrativo") || a == QLatin1String("administracion");
}

// Only the concept's side is lowered, so kind has to be given in lower case.
bool transaccionEs(const Economico &e, QLatin1String kind)
{
    return trimmedOf(e.transaccion).toLower() == kind;
}

// Distinct non-blank trimmed texts (exact comparison), sorted by their folded
// keys code unit by code unit.
QStringList distinctSorted(const QList<Economico> &base, std::optional<QString> Economico::*field)
{
    QStringList out;
    for (const Economico &e : base) {
        // Case is not folded here: "Luz" and "luz" stay two options, while " Luz" and "Luz" become
        // one.
        const QString t = trimmedOf(e.*field);
        if (!t.isEmpty() && !out.contains(t))
            out.append(t);
    }
    // Texts with equal folded keys keep the order in which they first appear in base.
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return TextNormalizers::foldKey(a) < TextNormalizers::foldKey(b);
    });
    return out;
}

// No choice keeps the whole base. The chosen text must already be trimmed, as the setters store
// it, because only the concept's side is trimmed here.
QList<Economico> narrowedTo(const QList<Economico> &base, std::optional<QString> Economico::*field,
                            const std::optional<QString> &chosen)
{
    if (!chosen)
        return base;
    QList<Economico> out;
    for (const Economico &e : base)
        if (trimmedOf(e.*field) == *chosen)
            out.append(e);
    return out;
}

} // namespace

EconomicosController::~EconomicosController() = default;

EconomicosController::EconomicosController(EconomicosRepository &repository, QObject *parent)
    : RegisterStoreController(repository, rules(), parent)
{
}

RegisterRecordRules<Economico> EconomicosController::rules()
{
    RegisterRecordRules<Economico> r;
    r.id = [](const Economico &e) { return e.idEconomico; };
    r.active = [](const Economico &e) { return e.esActivo; };
    r.name = [](const Economico &e) { return e.displayName(); };
    r.otherTexts = [](const Economico &e) {
        // displayPath() also brings in the frequency, so a search can find a concept by it.
        return QStringList{e.displayPath(), e.transaccion.value_or(QString()), e.grupo.value_or(QString()),
                           e.generica.value_or(QString()), e.especifica.value_or(QString())};
    };
    return r;
}

QCoro::Task<void> EconomicosController::loadItems()
{
    // The controller may be destroyed while the load is suspended, so the member is touched only
    // after asking the guard. A load that throws leaves at the co_await and is not counted.
    const AliveGuard alive(this);
    QCoro::Task<void> loading = RegisterStoreController::loadItems();
    co_await std::move(loading);
    if (alive)
        ++m_loadCount;
}

// Classifies by wording, and the first match wins: a text with both "(500)" and "not found" gives
// the server message. The parts are written in lower case because the text is lowered first.
QString EconomicosController::loadErrorFor(const QString &failureText)
{
    const QString t = failureText.toLower();
    const auto any = [&t](std::initializer_list<const char *> parts) {
        return std::any_of(parts.begin(), parts.end(), [&t](const char *p) { return t.contains(QLatin1String(p)); });
    };
    // The leading blank in " 500" keeps a number such as 1500 from matching.
    if (any({"internal server error", "(500)", " 500"}))
        return QStringLiteral("Error del servidor al cargar económicos.");
    if (any({"not found", "(404)", " 404"}))
        return QStringLiteral("No se pudo cargar económicos (endpoint no encontrado).");
    if (any({"(401)", " 401"}))
        return QStringLiteral("Sesión inválida. Vuelve a iniciar sesión.");
    return QStringLiteral("No se pudo cargar económicos.");
}

QString EconomicosController::loadFailureText(const std::exception_ptr &failure) const
{
    return loadErrorFor(describeException(failure));
}

bool EconomicosController::passesListFilters(const Economico &e) const
{
    switch (m_frecuencia) {
    case EconomicosListaFrecuenciaFiltro::todos:
        break;
    case EconomicosListaFrecuenciaFiltro::recurrente:
        if (esEventual(e))
            return false;
        break;
    case EconomicosListaFrecuenciaFiltro::eventual:
        if (!esEventual(e))
            return false;
        break;
    }
    switch (m_transaccion) {
    case EconomicosListaTransaccionFiltro::todos:
        break;
    case EconomicosListaTransaccionFiltro::gasto:
        if (!transaccionEs(e, QLatin1String("gasto")))
            return false;
        break;
    case EconomicosListaTransaccionFiltro::ingreso:
        if (!transaccionEs(e, QLatin1String("ingreso")))
            return false;
        break;
    }
    switch (m_ambito) {
    case EconomicosListaAmbitoFiltro::todos:
        break;
    case EconomicosListaAmbitoFiltro::administracion:
        if (!esAdministrativo(e))
            return false;
        break;
    // Defined as the opposite of administracion, so each concept belongs to exactly one of the
    // two.
    case EconomicosListaAmbitoFiltro::operacion:
        if (esAdministrativo(e))
            return false;
        break;
    }
    return true;
}

QList<int> EconomicosController::activeFilteredIndices() const
{
    // The store keeps the active concepts in folded-name order and matches the search.
    QList<int> out;
    // The indices arrive in display order and the loop only drops some, so the result needs no
    // sorting.
    for (int i : store().matching(search())) {
        const Economico &e = items().at(i);
        if (!passesListFilters(e))
            continue;
        // An unset choice is skipped. A set one must equal the trimmed text exactly: "Servicios"
        // keeps " Servicios " but not "servicios".
        if ((m_grupo && trimmedOf(e.grupo) != *m_grupo) || (m_generica && trimmedOf(e.generica) != *m_generica)
            || (m_especifica && trimmedOf(e.especifica) != *m_especifica))
            continue;
        out.append(i);
    }
    return out;
}

QList<Economico> EconomicosController::activeFiltered() const
{
    QList<Economico> out;
    for (int i : activeFilteredIndices())
        out.append(items().at(i));
    return out;
}

// Leaves out the search and the cascade choices, so typing a search does not shrink the options.
// It walks items(), which holds inactive concepts too, and so has to test esActivo itself.
QList<Economico> EconomicosController::baseForCascadeOptions() const
{
    QList<Economico> base;
    for (const Economico &e : items())
        if (e.esActivo && passesListFilters(e))
            base.append(e);
    return base;
}

// Not narrowed by the chosen group, so the other groups stay on offer for a switch.
QStringList EconomicosController::gruposDisponibles() const
{
    return distinctSorted(baseForCascadeOptions(), &Economico::grupo);
}

QStringList EconomicosController::genericasDisponibles() const
{
    return distinctSorted(narrowedTo(baseForCascadeOptions(), &Economico::grupo, m_grupo), &Economico::generica);
}

// Narrowed by the two levels above but not by the chosen specific itself. With neither level
// chosen, it offers the specifics of every group.
QStringList EconomicosController::especificasDisponibles() const
{
    const QList<Economico> base = narrowedTo(narrowedTo(baseForCascadeOptions(), &Economico::grupo, m_grupo),
                                             &Economico::generica, m_generica);
    return distinctSorted(base, &Economico::especifica);
}

// Does not notify; the caller emits once after all its changes.
void EconomicosController::resetCascadeFromGrupo()
{
    m_grupo.reset();
    m_generica.reset();
    m_especifica.reset();
}

// The cascade is cleared because the chosen group may have no concept under the new frequency.
// Setting the same value again keeps the cascade and emits nothing.
void EconomicosController::setFiltroFrecuenciaYReset(EconomicosListaFrecuenciaFiltro value)
{
    if (value == m_frecuencia)
        return;
    m_frecuencia = value;
    resetCascadeFromGrupo();
    emit changed();
}

void EconomicosController::setFiltroAmbitoYReset(EconomicosListaAmbitoFiltro value)
{
    if (value == m_ambito)
        return;
    m_ambito = value;
    resetCascadeFromGrupo();
    emit changed();
}

// Clears the cascade like the other two list filters, although its name does not say so.
void EconomicosController::setFiltroTransaccion(EconomicosListaTransaccionFiltro value)
{
    if (value == m_transaccion)
        return;
    m_transaccion = value;
    resetCascadeFromGrupo();
    emit changed();
}

void EconomicosController::setFiltroGrupo(const std::optional<QString> &text)
{
    if (trimmedOf(text) == trimmedOf(m_grupo))
        return;
    m_grupo = nonBlankTrimmed(text);
    // The lower choices were made within the previous group and might match nothing in the new
    // one.
    m_generica.reset();
    m_especifica.reset();
    emit changed();
}

void EconomicosController::setFiltroGenerica(const std::optional<QString> &text)
{
    if (trimmedOf(text) == trimmedOf(m_generica))
        return;
    m_generica = nonBlankTrimmed(text);
    // The group above stays, since the generic options were already narrowed by it.
    m_especifica.reset();
    emit changed();
}

void EconomicosController::setFiltroEspecifica(const std::optional<QString> &text)
{
    if (trimmedOf(text) == trimmedOf(m_especifica))
        return;
    m_especifica = nonBlankTrimmed(text);
    // Runs before changed(), so listeners see the specific and the filled-in levels together.
    backfillFromEspecificaIfPossible();
    emit changed();
}

// Fills only levels that are unset and have one possible value. If "Luz" occurs under the generic
// "Servicios" in two groups, the generic is set and the group stays open. Clearing the specific
// fills nothing.
void EconomicosController::backfillFromEspecificaIfPossible()
{
    if (!m_especifica)
        return;
    const bool hadGrupo = m_grupo.has_value();
    const bool hadGenerica = m_generica.has_value();
    const QList<Economico> kept = narrowedTo(
        narrowedTo(narrowedTo(baseForCascadeOptions(), &Economico::grupo, m_grupo), &Economico::generica, m_generica),
        &Economico::especifica, m_especifica);
    if (kept.isEmpty())
        return;
    // Blank texts are not counted, so a concept without a generic does not prevent the single
    // remaining one from being filled in.
    const QStringList genericas = distinctSorted(kept, &Economico::generica);
    const QStringList grupos = distinctSorted(kept, &Economico::grupo);
    if (!hadGenerica && genericas.size() == 1)
        m_generica = genericas.first();
    if (!hadGrupo && grupos.size() == 1)
        m_grupo = grupos.first();
}

void EconomicosController::clearFiltros()
{
    // These are reset before setSearch() notifies, so listeners find all the filters cleared.
    m_frecuencia = EconomicosListaFrecuenciaFiltro::todos;
    m_ambito = EconomicosListaAmbitoFiltro::todos;
    m_transaccion = EconomicosListaTransaccionFiltro::todos;
    resetCascadeFromGrupo();
    // Notifies, whether or not anything was set.
    setSearch(QString());
}

// Blank optional texts are sent as none. The area is compared exactly, and whatever is not
// "administrativo" goes out as "operativo".
EconomicoInput EconomicosController::prepared(EconomicoInput input)
{
    input.transaccion = nonBlankTrimmed(input.transaccion);
    input.frecuencia = nonBlankTrimmed(input.frecuencia);
    input.grupo = nonBlankTrimmed(input.grupo);
    input.generica = nonBlankTrimmed(input.generica);
    input.especifica = nonBlankTrimmed(input.especifica);
    input.ambito = input.ambito == QLatin1String("administrativo") ? QStringLiteral("administrativo")
                                                                   : QStringLiteral("operativo");
    input.detalleAuxiliar = nonBlankTrimmed(input.detalleAuxiliar);
    return input;
}

void EconomicosController::upsertLocal(const Economico &saved)
{
    // Changes a copy and hands it back through replaceItems(), so the store takes the new list as
    // a whole. A known id is overwritten in place, an unknown one goes to the front.
    QList<Economico> next = items();
    const auto at = std::find_if(next.begin(), next.end(),
                                 [&saved](const Economico &e) { return e.idEconomico == saved.idEconomico; });
    if (at != next.end())
        *at = saved;
    else
        next.prepend(saved);
    replaceItems(std::move(next));
    // Counts as loaded even if no load has succeeded yet.
    ++m_loadCount;
}

QCoro::Task<void> EconomicosController::savedThenReloaded(QCoro::Task<Economico> saving)
{
    const AliveGuard alive(this);
    // A refused save throws here, before the list is touched or a reload starts.
    const Economico saved = co_await std::move(saving);
    if (!alive)
        co_return;
    // The list is updated before the signal, so listeners can show the saved concept while the
    // reload is still running.
    upsertLocal(saved);
    emit changed();
    // The reload's own failure ends in error(), never in the save's.
    noteWrite();
    QCoro::Task<void> reload = refresh(true);
    co_await std::move(reload);
}

QCoro::Task<void> EconomicosController::createEconomico(EconomicoInput input)
{
    return savedThenReloaded(repository().create(prepared(std::move(input))));
}

QCoro::Task<void> EconomicosController::updateEconomico(qint64 idEconomico, EconomicoInput input)
{
    return savedThenReloaded(repository().update(idEconomico, prepared(std::move(input))));
}

// Unlike the other writes, this one returns no concept, so there is nothing to put into the list
// locally.
QCoro::Task<void> EconomicosController::setActiveEconomico(qint64 idEconomico)
{
    return deactivateRecordWith(repository().setActive(idEconomico));
}
