/*
 * Keeps the state for assigning recurring expense concepts to a service: the selected ids, their
 * amounts and the group they belong to. A load seeds the selection from saved items, and the
 * catalogue arrives separately, in either order. recurrentes() filters that catalogue, and the
 * lists, the totals and the save start from its result. aplicarSeleccionPorDefecto reconciles the
 * selection with the catalogue once it is ready. Finally prepararGuardado turns the selection into
 * items to save or a text saying why it cannot.
 */
#include "features/modules/gastos/forms/gasto_recurrente_form.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "features/general/text_normalizers.h"
#include "features/modules/gastos/forms/concepto_monto_campos.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "features/modules/personal/domain/personal_compensacion_reglas.h"

#include <algorithm>

namespace {

// Compared with a strict greater-than, so a sum of exactly 0.01 does not count as an amount.
const Decimal kUmbralSuma = Decimal::fromUnits(100); // 0.01

Decimal programadoDe(const Economico &e)
{
    return ConceptoMontoCampos::programadoDe(e);
}

QString normalizadoRecurrente(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed().toLower();
}

// An id of a saved item: an integer as it is, a text holding an integer;
// 12.0 (number or text) is none.
std::optional<qint64> idDeItemRecurrente(const QJsonValue &value, bool conFraccion)
{
    if (value.isUndefined() || value.isNull() || conFraccion)
        return std::nullopt;
    // Empty text, letters or a number too large for 64 bits clear ok, so they yield no id instead
    // of 0.
    bool ok = false;
    const qint64 id = json::text(value).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

// Without a readable amount the result is none; the item can still be selected, just with no
// amount stored.
std::optional<Decimal> montoDeItemRecurrente(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble())
        return json::decimal(value);
    return Decimal::fromString(json::text(value).trimmed());
}

} // namespace

GastoRecurrenteForm::GastoRecurrenteForm(Servicio abierto)
    : m_abierto(std::move(abierto))
{
}

// The order of the checks is the priority: loading hides an earlier error, and an error hides even
// a confirmed service. The remaining two stages depend on whether the load found an assignment.
GastoRecurrenteEtapa GastoRecurrenteForm::etapa() const
{
    if (m_busy.loading())
        return GastoRecurrenteEtapa::cargando;
    if (m_errorCarga)
        return GastoRecurrenteEtapa::errorCarga;
    if (soloLectura())
        return GastoRecurrenteEtapa::confirmado;
    if (m_tieneAsignacion)
        return GastoRecurrenteEtapa::registrado;
    return GastoRecurrenteEtapa::nuevo;
}

// Accepted only while loading, so a late or repeated answer cannot overwrite what the user has
// edited since.
void GastoRecurrenteForm::aplicarCarga(const Servicio &recargado, const QList<GastoRecurrenteAsignado> &items)
{
    if (!m_busy.loading())
        return;
    m_cargado = recargado;
    m_busy.setLoading(false);
    m_errorCarga.reset();
    aplicarItems(items);
    // Any one of the three is enough. The raw list counts as well: a single item with an
    // unreadable id selects nothing, yet the service is treated as having an assignment.
    m_tieneAsignacion = !m_seleccionados.isEmpty() || !items.isEmpty()
        || recargado.montoRecurrenteProgramado.value_or(Decimal()) > Decimal();
}

// The counterpart of aplicarCarga for when the items come without a reloaded service; the
// programmed amount is then read from servicio().
void GastoRecurrenteForm::aplicarCargaItems(const QList<GastoRecurrenteAsignado> &items)
{
    if (!m_busy.loading())
        return;
    m_busy.setLoading(false);
    m_errorCarga.reset();
    aplicarItems(items);
    m_tieneAsignacion = !m_seleccionados.isEmpty() || !items.isEmpty()
        || servicio().montoRecurrenteProgramado.value_or(Decimal()) > Decimal();
}

// The selection and the amounts stay as they were. The stored text puts the form in the error
// stage until reintentarCarga.
void GastoRecurrenteForm::fallarCarga(const QString &error)
{
    if (!m_busy.loading())
        return;
    m_busy.setLoading(false);
    m_errorCarga = error;
}

// Has an effect in the error stage alone. It starts no request itself: it sets the loading flag,
// without which the next answer would be ignored.
void GastoRecurrenteForm::reintentarCarga()
{
    if (etapa() == GastoRecurrenteEtapa::errorCarga) {
        m_errorCarga.reset();
        m_busy.setLoading(true);
    }
}

void GastoRecurrenteForm::aplicarItems(const QList<GastoRecurrenteAsignado> &items)
{
    const std::optional<qint64> detraccion = servicio().idEconomicoDetraccion;
    for (const GastoRecurrenteAsignado &item : items) {
        if (!item.valor.isObject())
            continue;
        const QJsonObject map = item.valor.toObject();
        const std::optional<qint64> id = idDeItemRecurrente(map.value(QStringLiteral("id_economico")), item.idConFraccion);
        // Items without a usable id are skipped, and so is the service's own detraction concept,
        // which is not assigned by hand.
        if (!id || (detraccion && *detraccion == *id))
            continue;
        registrarAsignacion(*id, montoDeItemRecurrente(map.value(QStringLiteral("monto"))));
    }
}

// Records an id as selected and as previously saved. A repeated id is listed once, and its last
// amount above 0 wins: 20 followed by 0 keeps 20.
void GastoRecurrenteForm::registrarAsignacion(qint64 id, std::optional<Decimal> monto)
{
    if (!m_seleccionados.contains(id))
        m_seleccionados.append(id);
    m_asignadosPrevios.insert(id);
    if (monto && *monto > Decimal())
        m_importes.montos.insert(id, *monto);
    // The first item found in the catalogue sets the group. If the catalogue has not arrived,
    // buscar finds nothing and aplicarSeleccionPorDefecto sets the group later.
    if (const Economico *e = buscar(id); e && !m_clasificadorSel)
        m_clasificadorSel = clasificadorDe(*e);
}

// Selection and amounts are not touched here; ids that the new catalogue no longer offers are
// removed by aplicarSeleccionPorDefecto.
void GastoRecurrenteForm::setCatalogo(const QList<Economico> &catalogo, bool cargandoAhora, int cargasTerminadas)
{
    m_catalogo = catalogo;
    m_catalogoCargando = cargandoAhora;
    m_cargasCatalogo = cargasTerminadas;
}

// A missing or blank currency counts as PEN.
QString GastoRecurrenteForm::moneda() const
{
    const QString m = servicio().fleteMoneda.value_or(QString()).trimmed();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

// Any currency other than USD, in whatever case, gets the "S/ " prefix.
QString GastoRecurrenteForm::monedaPrefix() const
{
    return moneda().toUpper() == QLatin1String("USD") ? QStringLiteral("US$ ") : QStringLiteral("S/ ");
}

// Concepts with a blank group share the sinClasificador label, so they form a group of their own
// that can be chosen like the others.
QString GastoRecurrenteForm::clasificadorDe(const Economico &economico)
{
    const QString g = economico.grupo.value_or(QString()).trimmed();
    return g.isEmpty() ? sinClasificador : g;
}

// The pointer leads into m_catalogo, so it must not be kept across a call to setCatalogo. Null
// means the id is not in the catalogue.
const Economico *GastoRecurrenteForm::buscar(qint64 id) const
{
    for (const Economico &e : m_catalogo)
        if (e.idEconomico == id)
            return &e;
    return nullptr;
}

// Two tests are needed: the general rule on the concept itself, and the id this particular service
// names as its detraction concept.
bool GastoRecurrenteForm::excluidoAsignacionManual(const Economico &economico) const
{
    const std::optional<qint64> detraccion = servicio().idEconomicoDetraccion;
    return gastos_ambito::esEconomicoDetraccionSpotGasto(economico)
        || (detraccion && *detraccion == economico.idEconomico);
}

QList<Economico> GastoRecurrenteForm::recurrentes() const
{
    // A catalogue that never finished a load offers nothing yet.
    if (m_cargasCatalogo <= 0)
        return {};
    // The folded name is stored beside each concept so that sorting does not fold it again at each
    // comparison.
    QList<std::pair<QString, Economico>> kept;
    for (const Economico &e : m_catalogo) {
        if (!e.esActivo || excluidoAsignacionManual(e))
            continue;
        if (normalizadoRecurrente(e.frecuencia) != QLatin1String("recurrente"))
            continue;
        // A blank transaction is accepted; one with text must contain "gasto". Frequency and scope
        // are stricter and must equal their word after trimming and lower-casing.
        const QString transaccion = normalizadoRecurrente(e.transaccion);
        if (!transaccion.isEmpty() && !transaccion.contains(QLatin1String("gasto")))
            continue;
        if (e.ambito.trimmed().toLower() != QLatin1String("operativo"))
            continue;
        kept.append({TextNormalizers::foldKey(e.displayName()), e});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Economico> out;
    out.reserve(kept.size());
    for (const auto &k : kept)
        out.append(k.second);
    return out;
}

QStringList GastoRecurrenteForm::clasificadoresParaSheet() const
{
    QStringList out;
    for (const Economico &e : recurrentes()) {
        const QString c = clasificadorDe(e);
        if (!out.contains(c))
            out.append(c);
    }
    // By character codes, so "— Sin clasificador" follows the letters.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return out;
}

// A new assignment offers every group, a registered one shows the first group with a selected
// concept, and a confirmed one shows each group that has a selection.
QStringList GastoRecurrenteForm::clasificadoresVisibles() const
{
    const QStringList todos = clasificadoresParaSheet();
    QStringList conSeleccion;
    for (const QString &c : todos) {
        // The last argument matters for an empty name: it must give no concepts here, not the
        // unfiltered list.
        const QList<Economico> bajo = recurrentesBajoClasificador(recurrentes(), c, true);
        if (std::any_of(bajo.begin(), bajo.end(), [this](const Economico &e) { return seleccionado(e.idEconomico); }))
            conSeleccion.append(c);
    }
    switch (etapa()) {
    case GastoRecurrenteEtapa::nuevo:
        return todos;
    case GastoRecurrenteEtapa::registrado:
        // A service keeps to one group, so a single entry is shown even if saved items span more.
        return conSeleccion.isEmpty() ? QStringList() : QStringList{conSeleccion.first()};
    case GastoRecurrenteEtapa::confirmado:
        return conSeleccion;
    case GastoRecurrenteEtapa::cargando:
    case GastoRecurrenteEtapa::errorCarga:
        break;
    }
    // Reached while loading or after a failed load, when no stage settles the matter.
    return usarClasificadorDropdown() ? todos : conSeleccion;
}

// The user's choice holds while it is visible; otherwise the first visible group stands in,
// without changing m_clasificadorSel.
std::optional<QString> GastoRecurrenteForm::clasificadorFiltroEfectivo(const QStringList &visibles) const
{
    if (visibles.isEmpty())
        return std::nullopt;
    if (m_clasificadorSel && visibles.contains(*m_clasificadorSel))
        return m_clasificadorSel;
    return visibles.first();
}

QList<Economico> GastoRecurrenteForm::recurrentesBajoClasificador(const QList<Economico> &conceptos,
                                                                   const std::optional<QString> &clasificador,
                                                                   bool vacioSinClasificador)
{
    // With no group given, the flag chooses between nothing and the unfiltered list. The new stage
    // asks for nothing, so that a group must be picked first.
    if (!clasificador || clasificador->isEmpty())
        return vacioSinClasificador ? QList<Economico>() : conceptos;
    QList<Economico> out;
    for (const Economico &e : conceptos) {
        const QString g = e.grupo.value_or(QString()).trimmed();
        // The label is not stored in the catalogue, so for it the test is a blank group instead of
        // equal text.
        if (*clasificador == sinClasificador ? g.isEmpty() : g == *clasificador)
            out.append(e);
    }
    return out;
}

// While new, the panel stays empty until a group is chosen. In the other stages the effective
// group filters it, and if no group is visible the whole offer passes through. A confirmed service
// then drops the concepts that are not selected.
QList<Economico> GastoRecurrenteForm::conceptosPanel() const
{
    const QList<Economico> ofrecidos = recurrentes();
    if (etapa() == GastoRecurrenteEtapa::nuevo)
        return recurrentesBajoClasificador(ofrecidos, m_clasificadorSel, true);
    QList<Economico> lista = recurrentesBajoClasificador(ofrecidos, clasificadorFiltroEfectivo(clasificadoresVisibles()), false);
    if (etapa() == GastoRecurrenteEtapa::confirmado)
        lista.removeIf([this](const Economico &e) { return !seleccionado(e.idEconomico); });
    return lista;
}

// Deselects the offered concepts outside the new group and forgets their amounts and field texts,
// which keeps the selection within one group. Passing none clears every offered concept. Choosing
// the current group again changes nothing.
void GastoRecurrenteForm::alCambiarClasificador(const std::optional<QString> &clasificador)
{
    if (clasificador == m_clasificadorSel)
        return;
    for (const Economico &e : recurrentes()) {
        if (clasificador && clasificadorDe(e) == *clasificador)
            continue;
        quitar(e.idEconomico);
        // quitar leaves the typed text in place, so it has to be removed separately.
        m_importes.quitarCampo(e.idEconomico);
    }
    m_clasificadorSel = clasificador;
}

// Proposes the group when there is exactly one to choose from. It changes no state; the caller has
// to apply the result.
std::optional<QString> GastoRecurrenteForm::clasificadorAutomatico() const
{
    if (m_busy.loading() || m_errorCarga || !usarClasificadorDropdown() || m_clasificadorSel || !catalogoListo())
        return std::nullopt;
    const QStringList todos = clasificadoresParaSheet();
    if (todos.size() != 1)
        return std::nullopt;
    return todos.first();
}

// Forgetting the saved mark matters: if the concept is selected again, it is treated as a fresh
// choice and not as a saved one.
void GastoRecurrenteForm::quitar(qint64 id)
{
    m_seleccionados.removeAll(id);
    m_importes.montos.remove(id);
    m_asignadosPrevios.remove(id);
}

void GastoRecurrenteForm::activar(const Economico &economico, bool on)
{
    const qint64 id = economico.idEconomico;
    if (!on) {
        quitar(id);
        return;
    }
    if (!m_seleccionados.contains(id))
        m_seleccionados.append(id);
    m_importes.aplicarAlActivar(economico);
}

void GastoRecurrenteForm::toggleGrupo(const QList<Economico> &conceptos, bool on)
{
    for (const Economico &e : conceptos)
        activar(e, on);
}

// The empty check is needed because all_of is true for an empty list, which would show a group
// without concepts as fully selected.
bool GastoRecurrenteForm::grupoTodosSeleccionados(const QList<Economico> &conceptos) const
{
    return !conceptos.isEmpty()
        && std::all_of(conceptos.begin(), conceptos.end(), [this](const Economico &e) { return seleccionado(e.idEconomico); });
}

// Tells when the one-time step of aplicarSeleccionPorDefecto is due. It stays false while no
// concept is offered, so the step is not used up on an empty list.
bool GastoRecurrenteForm::pasoPorDefectoPendiente() const
{
    return !m_busy.loading() && !m_errorCarga && !soloLectura() && !m_seleccionPorDefectoAplicada && catalogoListo()
        && !recurrentes().isEmpty();
}

// Does two jobs: pruning the selection, repeated on each call, and filling in the group and
// amounts, done once. A second call must not fill amounts again, since the user may have cleared
// them.
void GastoRecurrenteForm::aplicarSeleccionPorDefecto()
{
    if (soloLectura() || !catalogoListo())
        return;
    const QList<Economico> ofrecidos = recurrentes();
    QSet<qint64> idsOfrecidos;
    for (const Economico &e : ofrecidos)
        idsOfrecidos.insert(e.idEconomico);
    const std::optional<qint64> detraccion = servicio().idEconomicoDetraccion;
    // Saved ids are kept even if the catalogue no longer offers them. Others go when they are not
    // offered or are a detraction concept.
    m_seleccionados.removeIf([&](qint64 id) {
        if (m_asignadosPrevios.contains(id))
            return false;
        return !idsOfrecidos.contains(id) || gastos_ambito::esIdEconomicoDetraccionSpotGasto(id, m_catalogo)
            || (detraccion && *detraccion == id);
    });
    // Drops amounts whose concept is no longer selected. erase returns the next valid iterator, so
    // the loop must not advance it again.
    for (auto it = m_importes.montos.begin(); it != m_importes.montos.end();)
        it = m_seleccionados.contains(it.key()) ? std::next(it) : m_importes.montos.erase(it);
    if (m_seleccionPorDefectoAplicada)
        return;
    m_seleccionPorDefectoAplicada = true;
    // Covers saved items that arrived before the catalogue: their group could not be found then,
    // so it is taken from the first offered concept that is selected.
    if (!m_asignadosPrevios.isEmpty()) {
        for (const Economico &e : ofrecidos) {
            if (seleccionado(e.idEconomico) && !m_clasificadorSel) {
                m_clasificadorSel = clasificadorDe(e);
                break;
            }
        }
    }
    // A selected concept without an amount receives its programmed one, for example 50 when 50 is
    // programmed. Saved items are left out, so one saved without an amount is not given a figure
    // here.
    for (const Economico &e : ofrecidos) {
        const qint64 id = e.idEconomico;
        if (seleccionado(id) && !m_asignadosPrevios.contains(id) && !m_importes.montos.contains(id) && programadoDe(e) > Decimal())
            m_importes.montos.insert(id, programadoDe(e));
    }
}

std::optional<Decimal> GastoRecurrenteForm::parseMontoTexto(const QString &texto)
{
    return ConceptoMontoCampos::parseMontoTexto(texto);
}

QString GastoRecurrenteForm::textoDeMonto(Decimal monto)
{
    return ConceptoMontoCampos::textoDeMonto(monto);
}

// None tells a concept without a stored amount from one stored as 0; value() alone would return a
// default for both.
std::optional<Decimal> GastoRecurrenteForm::montoGuardado(qint64 id) const
{
    if (!m_importes.montos.contains(id))
        return std::nullopt;
    return m_importes.montos.value(id);
}

QString GastoRecurrenteForm::textoCampo(const Economico &economico)
{
    return m_importes.textoCampo(economico, seleccionado(economico.idEconomico));
}

void GastoRecurrenteForm::prepararCampoParaFila(const Economico &economico)
{
    m_importes.prepararCampoParaFila(economico, seleccionado(economico.idEconomico));
}

void GastoRecurrenteForm::onMontoFieldChanged(const Economico &economico, const QString &texto)
{
    m_importes.onMontoFieldChanged(economico.idEconomico, texto, seleccionado(economico.idEconomico));
}

void GastoRecurrenteForm::aplicarMontosDesdeCampos()
{
    m_importes.aplicarMontosDesdeCampos(m_seleccionados);
}

Decimal GastoRecurrenteForm::montoEfectivo(const Economico &economico) const
{
    return m_importes.montoEfectivo(economico, seleccionado(economico.idEconomico));
}

// Adds up the selected concepts by group: 30 and 20 under one group give a single entry of 50.
// Groups whose sum is 0.01 or less are left out, and the entries follow the order of
// clasificadoresParaSheet.
QList<std::pair<QString, Decimal>> GastoRecurrenteForm::montosPorClasificador() const
{
    QList<std::pair<QString, Decimal>> sumas;
    for (const Economico &e : recurrentes()) {
        if (!seleccionado(e.idEconomico))
            continue;
        const QString c = clasificadorDe(e);
        auto it = std::find_if(sumas.begin(), sumas.end(), [&c](const auto &s) { return s.first == c; });
        if (it == sumas.end())
            sumas.append({c, montoEfectivo(e)});
        else
            it->second = it->second + montoEfectivo(e);
    }
    QList<std::pair<QString, Decimal>> out;
    const QStringList orden = clasificadoresParaSheet();
    for (const QString &c : orden)
        for (const auto &s : sumas)
            if (s.first == c && s.second > kUmbralSuma)
                out.append(s);
    for (const auto &s : sumas)
        if (!orden.contains(s.first) && s.second > kUmbralSuma)
            out.append(s);
    return out;
}

// Adds the entries already filtered by group, so the total agrees with the amounts listed, and a
// group left out there does not count here.
Decimal GastoRecurrenteForm::totalAsignado() const
{
    Decimal total;
    for (const auto &s : montosPorClasificador())
        total = total + s.second;
    return total;
}

bool GastoRecurrenteForm::esModoDetraccionEmpresa() const
{
    return normalizadoRecurrente(servicio().modoDetraccion) == QLatin1String("empresa");
}

bool GastoRecurrenteForm::mostrarFilaGastoDetraccionEmpresa() const
{
    return esModoDetraccionEmpresa() && montoDetraccionEmpresaVisible() > kUmbralSuma;
}

// Needs both a positive expense id and an amount above 0.01; either one alone does not count as
// registered.
bool GastoRecurrenteForm::detraccionEmpresaRegistradaEnPagos() const
{
    return servicio().idGastoDetraccion.value_or(0) > 0
        && servicio().montoGastoDetraccionEmpresa.value_or(Decimal()) > kUmbralSuma;
}

// The note gives way as soon as the detraction is registered or has its own row, so the two are
// not shown together.
bool GastoRecurrenteForm::mostrarNotaDetraccionAutomatica() const
{
    return esModoDetraccionEmpresa() && !detraccionEmpresaRegistradaEnPagos() && !soloLectura()
        && !mostrarFilaGastoDetraccionEmpresa();
}

std::optional<Economico> GastoRecurrenteForm::economicoDetraccionGasto() const
{
    return gastos_ambito::economicoDeGasto(servicio().idEconomicoDetraccion, m_catalogo);
}

int GastoRecurrenteForm::cantidadConceptosAsignados() const
{
    int n = 0;
    for (const Economico &e : recurrentes())
        if (seleccionado(e.idEconomico))
            ++n;
    // The detraction row counts as one more concept: three selected plus that row give 4.
    return n + (mostrarFilaGastoDetraccionEmpresa() ? 1 : 0);
}

// Relies on m_tieneAsignacion, which selecting a concept does not change, so ticks alone do not
// bring up the confirm action.
bool GastoRecurrenteForm::mostrarConfirmar() const
{
    return !soloLectura() && !m_busy.loading() && !m_errorCarga && m_tieneAsignacion;
}

bool GastoRecurrenteForm::puedeGuardar() const
{
    return !m_busy.loading() && !m_errorCarga && !soloLectura();
}

// Returns either the items or an error text with no items. The checks run in order and the first
// that fails gives the text. An empty selection is not an error in itself: it yields an empty list
// once the earlier checks pass.
GastoRecurrenteGuardado GastoRecurrenteForm::prepararGuardado()
{
    GastoRecurrenteGuardado g;
    // Items are cleared because the later checks run after the list has been filled, and a refusal
    // must not carry any.
    const auto refusal = [&g](const QString &text) {
        g.error = text;
        g.items.clear();
        return g;
    };
    // Nothing loaded, nothing may replace what is saved.
    if (m_errorCarga)
        return refusal(*m_errorCarga);
    if (m_catalogoCargando)
        return refusal(QStringLiteral("Espera a que carguen los conceptos económicos."));
    if (!servicio().idEjecutora)
        return refusal(QStringLiteral("El servicio no tiene ejecutora asignada."));
    // Typed texts have to reach the stored amounts before montoEfectivo reads them below.
    aplicarMontosDesdeCampos();
    // The group is required while the service has no assignment yet; afterwards an unset group
    // does not stop the save.
    if (!soloLectura() && !m_tieneAsignacion && m_clasificadorSel.value_or(QString()).trimmed().isEmpty())
        return refusal(QStringLiteral("Selecciona el grupo de gastos recurrentes."));
    QList<Economico> elegidos;
    for (const Economico &e : recurrentes())
        if (seleccionado(e.idEconomico))
            elegidos.append(e);
    const std::optional<qint64> detraccion = servicio().idEconomicoDetraccion;
    QSet<QString> grupos;
    for (const Economico &e : elegidos) {
        // The group is noted before the amount is looked at, so a selected concept at 0 still
        // counts: 10 in one group and 0 in another is refused.
        grupos.insert(clasificadorDe(e));
        if (gastos_ambito::esEconomicoDetraccionSpotGasto(e) || (detraccion && *detraccion == e.idEconomico))
            continue;
        const Decimal monto = montoEfectivo(e);
        // Concepts at 0 are skipped without an error as long as another has an amount: 20, 0 and 0
        // produce one item.
        if (monto <= Decimal())
            continue;
        GastoRecurrenteItem item;
        item.idEconomico = e.idEconomico;
        item.monto = monto;
        // Cuts the name to at most 500 characters.
        item.descripcion = e.displayName().left(500);
        // The driver tag needs both a driver on the service and a concept whose especifica marks a
        // driver payment.
        if (servicio().idConductor && esEspecificaPagoConductorCatalogo(e.especifica))
            item.conceptoCompensacion = QStringLiteral("pago_chofer");
        g.items.append(item);
    }
    if (grupos.size() >= 2)
        return refusal(QStringLiteral("Un servicio solo puede tener gastos recurrentes de un grupo."));
    // Reached with a selection in which no concept has an amount above 0. Without this check it
    // would pass as an empty save.
    if (!elegidos.isEmpty() && g.items.isEmpty())
        return refusal(QStringLiteral("Ingresa un monto mayor a 0 en cada concepto seleccionado."));
    return g;
}
