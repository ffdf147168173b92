/*
 * Loads the expenses of the chosen months and unit and turns them into the view that the screen
 * draws. cargar() numbers each load and hands the work to cargarDatos(), which gathers the months,
 * narrows them to the units in scope and returns one immutable record. reconstruir() derives the
 * view, the search index and the visible groups from that record, so filters and search need no
 * new request. Period, unit and new rights start a load, while a change in the catalogue only
 * rebuilds. After an await a load checks its number, and an outdated one ends without publishing.
 */
#include "features/modules/resultados/ui/resultados_gastos_state.h"

#include "features/modules/resultados/ui/resultados_alcance.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/finance/ejecutora_scope.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "services/session/permissions_notifier.h"

#include <QTimer>

#include <algorithm>

namespace {

// An amount of 0.005 or less counts as no figure when deciding whether to look for it elsewhere.
const Decimal kUmbralGastos = Decimal::fromUnits(50); // 0.005

// The in-scope rule: an expense's unit, else its service's, else an
// administrative expense without either.
bool gastoEnAlcanceUnidades(const GastoPendiente &g, const QSet<qint64> &unidades, const QSet<qint64> &servicios)
{
    // The first id present decides alone: with scope {3}, an expense of unit 7 is out even if its
    // service belongs to unit 3.
    if (g.idEjecutora)
        return unidades.contains(*g.idEjecutora);
    if (g.idServicio)
        return servicios.contains(*g.idServicio);
    // An administrative expense tied to neither stays in whatever the units are, even with an
    // empty set.
    return gastoEsAdministrativo(g);
}

QList<GastoPendiente> gastosEnAlcance(const QList<GastoPendiente> &gastos, const QSet<qint64> &unidades,
                                      const QSet<qint64> &servicios)
{
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : gastos)
        if (gastoEnAlcanceUnidades(g, unidades, servicios))
            out.append(g);
    return out;
}

// The services of the units (dated in the months when they are given).
QList<Servicio> serviciosDeUnidades(const QList<Servicio> &servicios, const QSet<qint64> &unidades,
                                    const std::optional<QStringList> &meses)
{
    QList<Servicio> out;
    for (const Servicio &s : servicios) {
        // A service without a unit belongs to nobody's scope, so it is skipped rather than shared.
        if (!s.idEjecutora || !unidades.contains(*s.idEjecutora))
            continue;
        // With months given, an undated service is left out; without them the date is not looked
        // at.
        if (meses && !(s.fechaServicio && fechaEnMesesSeleccionados(*s.fechaServicio, *meses)))
            continue;
        out.append(s);
    }
    return out;
}

QSet<qint64> idsDe(const QList<Servicio> &servicios)
{
    QSet<qint64> out;
    for (const Servicio &s : servicios)
        out.insert(s.idServicio);
    return out;
}

// Stands in for a month that failed: no expenses and no figures, but still with its period and
// unit, so it can be merged with the others.
EgresosPeriodoContext contextoVacio(const QString &periodo, const std::optional<qint64> &idEjecutora)
{
    EgresosPeriodoContext c;
    c.periodo = periodo;
    c.idEjecutora = idEjecutora;
    return c;
}

// The working context with the month snapshot's labour (and the tax figures it lacks).
EgresosPeriodoContext conSnapshot(EgresosPeriodoContext c, const RentabilidadPeriodoSnapshot &s)
{
    // The context's own tax lists win; the snapshot fills only those that are empty.
    if (c.resumenFv621.isEmpty())
        c.resumenFv621 = s.resumenFv621;
    if (c.rentaEjercicio.isEmpty())
        c.rentaEjercicio = s.rentaEjercicio;
    if (c.gruposImpuestos.isEmpty())
        c.gruposImpuestos = s.gruposImpuestos;
    // Labour is replaced without a test, because the caller comes here only when the context has
    // no labour charges and the snapshot does.
    c.gruposLabor = s.gruposLabor;
    c.laborDesglose = s.laborDesglose;
    // The two tests differ on negative amounts: an igvPorPagar of -12 is not above 0.005 and gets
    // replaced, while a rentaMes of -12 is kept because its absolute value is compared.
    if (c.igvPorPagar <= kUmbralGastos)
        c.igvPorPagar = s.igvPorPagar;
    if (c.rentaMes.abs() <= kUmbralGastos)
        c.rentaMes = s.rentaMes;
    c.cargasEmpleador = s.cargasLaborales;
    c.cargasLaborales = s.cargasLaborales;
    return c;
}

} // namespace

// Gives one entry per unit, in the order it is offered. A unit whose name is blank after trimming
// appears by its number, such as "Ejecutora 7".
QList<EjecutoraItem> ejecutorasDesdeCatalogo(const QList<Ejecutora> &unidades)
{
    QList<EjecutoraItem> out;
    for (const Ejecutora &e : unidades) {
        const QString nombre = e.displayName().trimmed();
        out.append({e.idEjecutora, nombre.isEmpty() ? QStringLiteral("Ejecutora %1").arg(e.idEjecutora) : nombre});
    }
    // Case is ignored, and names equal but for case keep their catalogue order, so the list does
    // not jump between redraws.
    std::stable_sort(out.begin(), out.end(),
                     [](const EjecutoraItem &a, const EjecutoraItem &b) { return a.label.toLower() < b.label.toLower(); });
    return out;
}

// An id that is not in the list and a unit with a blank name both give the numbered label, so the
// result is not empty.
QString labelEjecutora(const QList<Ejecutora> &unidades, qint64 id)
{
    for (const Ejecutora &e : unidades) {
        if (e.idEjecutora != id)
            continue;
        const QString nombre = e.displayName().trimmed();
        if (!nombre.isEmpty())
            return nombre;
        break;
    }
    return QStringLiteral("Ejecutora %1").arg(id);
}

// What one load gathers across its months: the names of the sources that are lacking and whether a
// list may be incomplete. It lives in the frame of cargarDatos(), which awaits each month, so the
// pointer given to cargarMes() stays valid.
struct ResultadosGastosState::Carga
{
    QStringList faltantes;
    bool cortado = false;
};

ResultadosGastosState::ResultadosGastosState(Fuentes fuentes, QObject *parent)
    : QObject(parent), m_f(std::move(fuentes))
{
    // Taken before connecting, so the first signal of the store is compared with the period the
    // state was born with.
    m_periodoKey = periodoKey();
    if (m_f.periodos)
        connect(m_f.periodos, &FinanzasPeriodoStore::changed, this, &ResultadosGastosState::periodoCambio);
    if (m_f.permisos)
        connect(m_f.permisos, &PermissionsNotifier::changed, this, &ResultadosGastosState::permisosCambio);
    if (m_f.economicos)
        connect(m_f.economicos, &RegisterController::changed, this, &ResultadosGastosState::catalogoCambio);
}

ResultadosGastosState::~ResultadosGastosState() = default;

MesesSeleccion ResultadosGastosState::mesesFiltro() const
{
    return mesesDeResultados(m_f.periodos, scope());
}

QString ResultadosGastosState::periodoKey() const
{
    // One text for the whole selection, so a change of period can be told by comparing strings.
    return periodoFiltroStoreKey(mesesFiltro());
}

QString ResultadosGastosState::alcanceFirma() const
{
    return firmaAlcanceDe(m_f.permisos);
}

// Runs f in a later turn of the event loop. The state is the timer's context, so f is dropped if
// the state is destroyed first.
void ResultadosGastosState::despuesDelFrame(std::function<void()> f)
{
    QTimer::singleShot(0, this, std::move(f));
}

void ResultadosGastosState::iniciar()
{
    // Until this is set, changes of period or rights start no load; the first one reads the values
    // in force when it runs.
    m_iniciado = true;
    startDetached(cargar(), QStringLiteral("egresos.inicio"));
}

void ResultadosGastosState::periodoCambio()
{
    const QString key = periodoKey();
    // The store may signal without changing this module's months; the same key means there is
    // nothing new to load.
    if (key == m_periodoKey)
        return;
    // Updated even before iniciar(), whose load reads the months itself and needs no reminder.
    m_periodoKey = key;
    if (m_iniciado)
        startDetached(cargar(), QStringLiteral("egresos.periodo"));
}

void ResultadosGastosState::permisosCambio()
{
    const QString firma = alcanceFirma();
    // A load under other rights is never kept: the new rights load again.
    if (!m_iniciado || firma == QStringLiteral("cargando") || m_firmaCargada == firma)
        return;
    startDetached(cargar(), QStringLiteral("egresos.permisos"));
}

// Records depend on the catalogue only through the view, so the map is dropped and the view built
// again from the held record, without a request.
void ResultadosGastosState::catalogoCambio()
{
    m_catalogo.reset();
    reconstruir();
    emit changed();
}

// Builds the map by id at the first use after a reset. Without a controller it is empty, and for a
// repeated id the later item stays.
const CatalogoEconomicos &ResultadosGastosState::catalogo() const
{
    if (!m_catalogo) {
        CatalogoEconomicos mapa;
        if (m_f.economicos)
            for (const Economico &e : m_f.economicos->items())
                mapa.insert(e.idEconomico, e);
        m_catalogo = std::move(mapa);
    }
    return *m_catalogo;
}

QList<Servicio> ResultadosGastosState::serviciosActivos() const
{
    // Every active service: another screen's search narrows nothing here.
    return m_f.servicios.activeItems();
}

QList<EjecutoraItem> ResultadosGastosState::ejecutorasItems() const
{
    // Without a controller the list is empty. An unset permitidas means no restriction, whereas a
    // set that is empty offers no unit at all.
    QList<Ejecutora> unidades = m_f.ejecutoras ? m_f.ejecutoras->activeItems() : QList<Ejecutora>();
    const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos);
    if (permitidas)
        unidades.erase(std::remove_if(unidades.begin(), unidades.end(),
                                      [&](const Ejecutora &e) { return !permitidas->contains(e.idEjecutora); }),
                       unidades.end());
    return ejecutorasDesdeCatalogo(unidades);
}

void ResultadosGastosState::seleccionarEjecutora(std::optional<qint64> id)
{
    // No check for the same unit: choosing it again loads again. The first signal lets the
    // selector follow before the load begins.
    m_idEjecutora = id;
    emit changed();
    startDetached(cargar(), QStringLiteral("egresos.ejecutora"));
}

void ResultadosGastosState::setFiltroTipo(FiltroTipoGasto filtro)
{
    // Choosing the current filter again costs nothing; otherwise the view is built from the held
    // record, with no request.
    if (filtro == m_filtroTipo)
        return;
    m_filtroTipo = filtro;
    reconstruir();
    emit changed();
}

void ResultadosGastosState::setFiltroAmbito(FiltroAmbitoEgreso filtro)
{
    if (filtro == m_filtroAmbito)
        return;
    m_filtroAmbito = filtro;
    reconstruir();
    emit changed();
}

void ResultadosGastosState::limpiarFiltros()
{
    // Both are set before the rebuild, so the view is built once and the change is signalled once.
    m_filtroTipo = FiltroTipoGasto::todo;
    m_filtroAmbito = FiltroAmbitoEgreso::todo;
    reconstruir();
    emit changed();
}

void ResultadosGastosState::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    m_busqueda = texto;
    // Leaves the build number alone, which is how the screen knows that the strip and the fiscal
    // block can stay as they are.
    refiltrar();
    emit changed();
}

// Holds the donuts of one palette. Other colours, as after a theme change, compute them again, and
// so does a rebuild, which clears them. Without a record or a view the donuts come out empty. The
// reference lasts until either of those happens.
const EgresosKpiDonuts &ResultadosGastosState::kpiDonuts(const EgresosKpiColores &colores) const
{
    if (!m_kpi || !(m_kpi->first == colores)) {
        EgresosKpiDonuts d;
        if (m_raw && m_vista)
            d = egresosKpiDonuts(*m_raw, *m_vista, m_filtroTipo, m_filtroAmbito, catalogo(), colores);
        m_kpi.emplace(colores, std::move(d));
    }
    return m_kpi->second;
}

// Recomputes what derives from the record, in order: the view, the search index over its groups,
// then the visible groups. Call it after changing the record, a filter or the catalogue, and
// signal afterwards, since it emits nothing itself.
void ResultadosGastosState::reconstruir()
{
    // Counted even when there is no record, so whoever compares the number sees that the earlier
    // view is gone.
    ++m_vistaGeneracion;
    m_kpi.reset();
    if (!m_raw) {
        m_vista.reset();
        // The index is emptied too; otherwise a search could still find groups of the record that
        // went away.
        m_busquedaIndice.preparar({});
        m_visibles.clear();
        return;
    }
    m_vista = construirVistaGastos(*m_raw, m_filtroTipo, m_filtroAmbito, catalogo());
    // The texts of the groups are folded here, once per build; a keystroke only scans.
    m_busquedaIndice.preparar(filtrarGastosPorAmbitoLista(m_vista->ambitos, m_vista->filtroAmbito));
    refiltrar();
}

void ResultadosGastosState::refiltrar()
{
    m_visibles = m_vista ? m_busquedaIndice.filtrar(m_busqueda) : QList<AmbitoEgresoTotales>();
}

// Drops a selected unit that is no longer offered and an administrative filter that does not go
// with a unit. The screen calls it in the middle of a redraw, so both corrections wait for a later
// turn.
void ResultadosGastosState::corregirTrasConstruir()
{
    if (m_idEjecutora) {
        const QList<EjecutoraItem> items = ejecutorasItems();
        const bool ofrecida = std::any_of(items.begin(), items.end(),
                                          [this](const EjecutoraItem &i) { return i.id == *m_idEjecutora; });
        // While the units are loading the list may be empty: nothing is offered yet.
        const bool listaCargada = m_f.ejecutoras && !m_f.ejecutoras->loading();
        // A controller that has finished loading is required; without that, a start with the list
        // still empty would discard a valid selection.
        if (!ofrecida && listaCargada)
            despuesDelFrame([this] {
                // Several redraws may have queued the same correction: the first clears the unit
                // and the rest find nothing to do.
                if (!m_idEjecutora)
                    return;
                m_idEjecutora.reset();
                emit changed();
                startDetached(cargar(), QStringLiteral("egresos.sin_unidad"));
            });
    }
    if (m_idEjecutora && m_filtroAmbito == FiltroAmbitoEgreso::administrativo)
        despuesDelFrame([this] {
            // Checked again because the unit may have been cleared before this turn, and then the
            // administrative filter is valid.
            if (m_idEjecutora)
                setFiltroAmbito(FiltroAmbitoEgreso::todo);
        });
}

namespace {

// The load numbered `n` is still the current one. Reads only what the frame holds.
bool cargaVigente(const AliveGuard &alive, const std::shared_ptr<const int> &seq, int n)
{
    // The state may be destroyed during an await, so this takes the guard and a shared counter
    // instead of reading members.
    return alive && *seq == n;
}

} // namespace

// Starts a load and makes any earlier one outdated. The held record stays until a new one arrives,
// and an error also leaves it in place.
QCoro::Task<void> ResultadosGastosState::cargar()
{
    // If load 3 is waiting when load 4 begins, the counter reads 4 and load 3 leaves at its next
    // check.
    const int n = ++*m_loadSeq;
    // A shared copy keeps the counter readable after the state has been destroyed.
    const std::shared_ptr<const int> seq = m_loadSeq;
    m_loading = true;
    m_error.reset();
    emit changed();
    // Rights are closed until known: the permissions arriving start the load.
    const QString firma = alcanceFirma();
    // Returns with m_loading still true, so the screen shows the spinner until permisosCambio()
    // starts the real load.
    if (firma == QStringLiteral("cargando"))
        co_return;
    // Noted before the await, so a rights signal with the same signature does not start a second
    // load meanwhile.
    m_firmaCargada = firma;
    const AliveGuard alive(this);
    std::function<QCoro::Task<std::optional<GastosRawCache>>()> work = [this, alive, n] {
        return cargarDatos(alive, n);
    };
    OperationOptions opciones;
    opciones.failureText = QStringLiteral("No se pudieron cargar los egresos.");
    OperationOutcome<std::optional<GastosRawCache>> out =
        co_await runOperation<std::optional<GastosRawCache>>(alive, opciones, work);
    // Must precede every use of a member after the await: the state may be gone, or a newer load
    // may own m_loading and m_error.
    if (!cargaVigente(alive, seq, n))
        co_return;
    if (out.failed()) {
        // The record of the previous load stays behind the error.
        m_error = out.error;
        m_loading = false;
        emit changed();
        co_return;
    }
    // cargarDatos() answers without a record when its number is outdated, and then there is
    // nothing to publish.
    if (!out.done() || !out.value || !*out.value)
        co_return;
    // A new shared record replaces the old one instead of changing it, so a holder of the earlier
    // pointer keeps consistent figures.
    m_raw = std::make_shared<const GastosRawCache>(std::move(**out.value));
    // Rebuilt before the flag falls and the signal goes out, so the redraw finds a view that
    // matches the new record.
    reconstruir();
    m_loading = false;
    emit changed();
}

// Loads one month and turns its failure into an empty context plus an entry in carga, so one bad
// month does not lose the others. Cancellation is the exception and goes through to the caller.
QCoro::Task<EgresosPeriodoContext> ResultadosGastosState::cargarMes(QString periodo, CatalogoEconomicos catalogo,
                                                                   bool fiscal, QList<Servicio> servicios,
                                                                   std::optional<qint64> idEjecutora, Carga *carga)
{
    // Bound before the await, so the code after it works on locals and on carga.
    EgresosPeriodoCache &cache = m_f.egresos;
    ContabilidadRepository &contabilidad = m_f.contabilidad;
    PagosRepository &pagos = m_f.pagos;
    PersonalRepository &personal = m_f.personal;
    PlanillasRepository &planillas = m_f.planillas;
    EgresosPeriodoCargaOpciones opciones;
    opciones.idEjecutora = idEjecutora;
    EgresosPeriodoContext ctx;
    bool fallido = false;
    try {
        ctx = co_await EgresosPeriodoContext::cargar(cache, contabilidad, std::move(catalogo), fiscal, pagos, periodo,
                                                     personal, planillas, std::move(servicios), opciones);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // The month adds nothing, but it is named over the totals.
        fallido = true;
        ctx = contextoVacio(periodo, idEjecutora);
    }
    // Named for a failed month, and also for one that loaded but whose context reports something
    // lacking.
    const QString falta = faltanteDeContexto(periodo, ctx, fallido);
    if (!falta.isEmpty())
        carga->faltantes.append(falta);
    // Accumulated over the months: one month with a possibly cut list marks the whole total.
    carga->cortado = carga->cortado || ctx.gastosPosiblementeCortados;
    co_return ctx;
}

// Gathers the record for the selection in force when it starts. There are three roads: no
// reference period, which gives a plain list of expenses; several months, merged and then
// narrowed; and a single period, whose figures are also aligned to the units in scope. The guard
// is taken by value, so it lives in the coroutine's frame across the awaits.
QCoro::Task<std::optional<GastosRawCache>> ResultadosGastosState::cargarDatos(AliveGuard alive, int n)
{
    const std::shared_ptr<const int> seq = m_loadSeq;
    const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos);
    const bool restringido = permitidas.has_value();

    // Requested only when the catalogue is empty and nobody is loading it; a failure here does not
    // stop the expenses.
    if (m_f.economicos && m_f.economicos->items().isEmpty() && !m_f.economicos->loading()) {
        try {
            co_await m_f.economicos->refresh(true);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            // The catalogue stays as it was.
        }
        if (!cargaVigente(alive, seq, n))
            co_return std::nullopt;
    }

    const MesesSeleccion meses = mesesFiltro();
    // Set for exactly one chosen month. No selection and a selection of several both leave it
    // empty.
    const std::optional<QString> mesUnico =
        meses && meses->size() == 1 ? std::optional<QString>(meses->first()) : std::nullopt;
    QStringList ordenados = meses.value_or(QStringList());
    std::sort(ordenados.begin(), ordenados.end());
    // Zero when no month is selected, so the tests for fewer than two below cover both none and
    // one.
    const int nMeses = int(ordenados.size());
    const QString periodo = periodoYyyymmDesdeMesYyyyMm(mesReferenciaParaCarga(meses));
    // Dropped so that the map includes what the refresh above may have brought.
    m_catalogo.reset();
    const CatalogoEconomicos catalogoMapa = catalogo();
    // Copied once for the whole load, so a selection made during an await cannot mix two units in
    // one record.
    const std::optional<qint64> idEjecutora = m_idEjecutora;
    const QList<Ejecutora> unidades = m_f.ejecutoras ? m_f.ejecutoras->activeItems() : QList<Ejecutora>();
    std::optional<QString> ejecutoraLabel;
    if (idEjecutora)
        ejecutoraLabel = labelEjecutora(unidades, *idEjecutora);
    const QList<Servicio> activos = serviciosActivos();

    // Unset means the whole organisation. A chosen unit takes precedence over the permitted set:
    // with {3, 7} permitted and 7 chosen, the scope is {7}.
    std::optional<QSet<qint64>> unidadesAlcance;
    if (idEjecutora)
        unidadesAlcance = QSet<qint64>{*idEjecutora};
    else if (restringido)
        unidadesAlcance = *permitidas;

    Carga carga;
    GastosRawCache raw;
    raw.mesUnico = mesUnico;
    raw.idEjecutora = idEjecutora;
    raw.ejecutoraLabel = ejecutoraLabel;

    if (periodo.isEmpty()) {
        // Every month: one list the endpoint cannot page.
        GastosListQuery q;
        q.mes = mesUnico.value_or(QString());
        q.idEjecutora = idEjecutora;
        q.limit = EgresosPeriodoContext::kLimiteGastos;
        PagosRepository &pagos = m_f.pagos;
        QList<GastoPendiente> lista;
        bool fallo = false;
        try {
            lista = co_await pagos.listGastos(q);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            // Only noted here; the record is still returned, with an empty list and the source
            // named as lacking.
            fallo = true;
        }
        if (!cargaVigente(alive, seq, n))
            co_return std::nullopt;
        if (fallo)
            carga.faltantes.append(nombreFuenteEgresosPeriodo(FuenteEgresosPeriodo::gastos));
        // A failed request is reported as lacking, not as cut, since its empty list says nothing
        // about the limit.
        carga.cortado = !fallo && gastosPosiblementeCortados(lista.size(), q.limit);
        // The list is the organisation's: a restricted user keeps only his scope.
        if (restringido && unidadesAlcance)
            lista = gastosEnAlcance(lista, *unidadesAlcance,
                                    idsDe(serviciosDeUnidades(activos, *unidadesAlcance, std::nullopt)));
        // This record carries expenses without tax or labour figures, and its period stays empty.
        raw.gastos = lista;
        raw.faltantes = carga.faltantes;
        raw.gastosPosiblementeCortados = carga.cortado;
        co_return raw;
    }

    QList<EgresosPeriodoContext> contextos;
    if (nMeses < 2) {
        // The fiscal part is asked for only when the user is unrestricted, because it belongs to
        // the organisation as a whole.
        EgresosPeriodoContext c =
            co_await cargarMes(periodo, catalogoMapa, !restringido, activos, idEjecutora, &carga);
        contextos.append(std::move(c));
    } else {
        // The months go one after another, and the check before each one spares the remaining
        // requests once the load is outdated.
        for (const QString &mes : std::as_const(ordenados)) {
            if (!cargaVigente(alive, seq, n))
                co_return std::nullopt;
            EgresosPeriodoContext c = co_await cargarMes(periodoYyyymmDesdeMesYyyyMm(mes), catalogoMapa, !restringido,
                                                         activos, idEjecutora, &carga);
            contextos.append(std::move(c));
        }
    }
    if (!cargaVigente(alive, seq, n))
        co_return std::nullopt;
    // Merging starts from every month's context, including the empty ones of failed months, so
    // later steps handle a single context.
    EgresosPeriodoContext ctx = fusionarEgresosPeriodos(contextos, periodo);

    // For the organisation's single period, labour charges of 0.005 or less lead to a second
    // source, the profitability snapshot. Restricted users, a chosen unit and several months do
    // not take this step.
    if (!restringido && !idEjecutora && nMeses < 2 && ctx.cargasLaborales <= kUmbralGastos) {
        try {
            RentabilidadPeriodoLoader loader = m_f.loader();
            const SnapshotsPorPeriodo snaps =
                co_await loader.cargar(catalogoMapa, false, mesUnico.value_or(QString()), activos, activos);
            // Context charges of 0 and snapshot charges of 1200 bring the snapshot's labour in;
            // snapshot charges of 0.004 leave the context alone.
            if (snaps.contains(periodo) && snaps.value(periodo).cargasLaborales > kUmbralGastos)
                ctx = conSnapshot(ctx, snaps.value(periodo));
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            // The context stays as it was.
        }
        if (!cargaVigente(alive, seq, n))
            co_return std::nullopt;
    }

    ResumenEjecutorasResponse resumen;
    // The summary is asked for one period and at least one unit. It serves the fallback alignment
    // further down.
    if (unidadesAlcance && nMeses < 2 && !unidadesAlcance->isEmpty()) {
        QList<qint64> ids(unidadesAlcance->begin(), unidadesAlcance->end());
        // A QSet has no defined order; sorting makes the request the same for the same units.
        std::sort(ids.begin(), ids.end());
        ResultadosRepository &resultados = m_f.resultados;
        try {
            resumen = co_await resultados.getResumenEjecutoras(ids, periodo);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            // An empty summary lets the load go on; the alignment then works with what the context
            // holds.
            resumen = {};
        }
        if (!cargaVigente(alive, seq, n))
            co_return std::nullopt;
    }

    raw.gastos = ctx.gastos;
    if (nMeses > 1) {
        QList<GastoPendiente> delPeriodo;
        // Merged months are filtered by the expense's own date, so an expense without a date or
        // dated outside the selection is left out.
        for (const GastoPendiente &g : std::as_const(raw.gastos))
            if (g.fechaGasto && fechaEnMesesSeleccionados(*g.fechaGasto, ordenados))
                delPeriodo.append(g);
        raw.gastos = delPeriodo;
    }
    // Starts as the full list; the branches below narrow it when there is a scope.
    raw.gastosEnAlcance = raw.gastos;
    raw.comprobantes = ctx.comprobantes;
    raw.periodo = periodo;
    raw.resumenFv621 = ctx.resumenFv621;
    raw.rentaEjercicio = ctx.rentaEjercicio;
    raw.compensaciones = ctx.compensaciones;
    raw.movimientosPlanilla = ctx.movimientosPlanilla;
    raw.gruposImpuestos = ctx.gruposImpuestos;
    raw.gruposLabor = ctx.gruposLabor;
    raw.laborDesglose = ctx.laborDesglose;
    raw.igvPorPagar = ctx.igvPorPagar;
    raw.cargasLaborales = ctx.cargasLaborales;
    raw.impuestoRenta = ctx.rentaMes;

    if (unidadesAlcance && nMeses > 1) {
        // Services are limited to the selected months, so an expense tied only to a service counts
        // when that service is dated within them.
        const QSet<qint64> servicios = idsDe(serviciosDeUnidades(activos, *unidadesAlcance, ordenados));
        raw.gastos = gastosEnAlcance(raw.gastos, *unidadesAlcance, servicios);
        raw.gastosEnAlcance = raw.gastos;
        raw.alcanceEjecutora = true;
    } else if (unidadesAlcance) {
        QList<Servicio> delMes;
        // If the period gives no date, the month has no services here, and expenses known only by
        // their service fall out of scope.
        const std::optional<QDate> inicio = fechaDesdePeriodo(periodo);
        if (inicio)
            delMes = serviciosDeUnidades(activos, *unidadesAlcance,
                                         QStringList{mesYyyyMmDesdePeriodoYyyymm(periodo)});
        const QSet<qint64> idsMes = idsDe(delMes);
        // Taken from the context's expenses now, because raw.gastos is overwritten by the aligned
        // list below.
        raw.gastosEnAlcance = gastosEnAlcance(raw.gastos, *unidadesAlcance, idsMes);

        // Filled from the snapshot when it has the period; otherwise it stays unset and the
        // analytic alignment supplies it.
        std::optional<FiscalAlcanceEjecutora> alineado;
        // Without units nothing is aligned: the organisation's month is not asked for.
        if (!unidadesAlcance->isEmpty()) {
            try {
                RentabilidadPeriodoLoader loader = m_f.loader();
                const SnapshotsPorPeriodo snaps = co_await loader.cargar(
                    catalogoMapa, false, mesUnico.value_or(QString()), delMes, activos, *unidadesAlcance);
                if (snaps.contains(periodo))
                    alineado = alinearEgresosConSnapshot(periodo, delMes, snaps.value(periodo));
            } catch (const CancelledException &) {
                throw;
            } catch (...) {
                // A failed snapshot is not reported as lacking, since the fallback still produces
                // figures.
                alineado.reset();
            }
        }
        if (!cargaVigente(alive, seq, n))
            co_return std::nullopt;
        if (!alineado) {
            AlineacionAnaliticoOpciones op;
            op.serviciosDelMes = delMes;
            // Builds the same figures from the unit summary and the context already loaded, so it
            // needs no further request.
            alineado = alinearEgresosConAnalitico(resumen, ctx.compensaciones, ctx.gastos, *unidadesAlcance, idsMes,
                                                  periodo, op);
        }
        // From here the aligned values replace the ones copied from the context, so expenses,
        // taxes and labour all come from one alignment.
        raw.gastos = alineado->gastos;
        raw.resumenFv621 = alineado->resumenFv621;
        raw.rentaEjercicio = alineado->rentaEjercicio;
        raw.compensaciones = alineado->compensaciones;
        raw.gruposImpuestos = alineado->gruposImpuestos;
        raw.gruposLabor = alineado->gruposLabor;
        raw.laborDesglose = alineado->laborDesglose;
        raw.igvPorPagar = alineado->igvPorPagar;
        raw.cargasLaborales = alineado->cargasLaborales;
        raw.impuestoRenta = alineado->rentaMes;
        // The alignment brings no payroll movements, and those of the context would not match the
        // aligned figures.
        raw.movimientosPlanilla.clear();
        raw.alcanceEjecutora = true;
    }
    // Copied at the end, once the months have added their entries.
    raw.faltantes = carga.faltantes;
    raw.gastosPosiblementeCortados = carga.cortado;
    co_return raw;
}
