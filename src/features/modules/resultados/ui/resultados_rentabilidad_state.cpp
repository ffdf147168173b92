/*
 * Turns services, filters and loaded fiscal snapshots into the figures of one redraw, and keeps
 * those snapshots in step with the chosen months, unit and rights. construir() reads what is there
 * and, when something is missing, queues a load for after the build; recargarContextoFiscal() runs
 * one load at a time, stores its snapshots by period and emits changed(), which leads to the next
 * build. A key made of period, unit and rights ties a load to the selection it was started for: a
 * result whose key no longer matches is dropped.
 */
#include "features/modules/resultados/ui/resultados_rentabilidad_state.h"

#include "features/modules/resultados/ui/resultados_alcance.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "services/session/permissions_notifier.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

const Decimal kCentavo = Decimal::fromString(QStringLiteral("0.005")).value();

// Folds an empty period into "none", so callers have a single case to test.
std::optional<QString> periodoDeMes(const QString &mes)
{
    std::optional<QString> p = periodoYyyymmDesdeMesFiltro(mes);
    if (p && p->isEmpty())
        return std::nullopt;
    return p;
}

} // namespace

ResultadosRentabilidadState::ResultadosRentabilidadState(Fuentes fuentes, QObject *parent)
    : QObject(parent), m_f(std::move(fuentes))
{
    if (m_f.periodos) {
        // The key is stored before the connection is made, so a first signal that leaves these
        // months as they are counts as no change.
        m_ultimoPeriodoKey = periodoKey();
        connect(m_f.periodos, &FinanzasPeriodoStore::changed, this, &ResultadosRentabilidadState::periodoCambio);
    }
}

ResultadosRentabilidadState::~ResultadosRentabilidadState() = default;

MesesSeleccion ResultadosRentabilidadState::mesesFiltro() const
{
    return mesesDeResultados(m_f.periodos, scope());
}

QString ResultadosRentabilidadState::periodoKey() const
{
    return periodoFiltroStoreKey(mesesFiltro());
}

QString ResultadosRentabilidadState::cargaKey() const
{
    // The rights are part of the key: a load started under older rights is never applied.
    return claveCargaFiscal(periodoKey(), m_ejecutora) + QStringLiteral("|alc:") + alcanceFirma();
}

QString ResultadosRentabilidadState::alcanceFirma() const
{
    return firmaAlcanceDe(m_f.permisos);
}

// Without a store, or with a blank month in it, the current month stands in, so the result can
// serve as a month to load.
QString ResultadosRentabilidadState::mesFiltroFiscal() const
{
    const QString mes = m_f.periodos ? m_f.periodos->mesYyyyMmRequeridoPara(scope()).trimmed() : QString();
    return mes.isEmpty() ? mesActualYyyyMm() : mes;
}

QStringList ResultadosRentabilidadState::mesesFiscalACargar() const
{
    const MesesSeleccion meses = mesesFiltro();
    if (meses && !meses->isEmpty()) {
        // Sorted copy: the order in which the months were picked has no effect on the load.
        QStringList out = *meses;
        std::sort(out.begin(), out.end());
        return out;
    }
    // With every month selected, one month's fiscal context.
    return {mesFiltroFiscal()};
}

// A chosen unit narrows the load to itself; otherwise the rights decide, and no value means no
// restriction.
EjecutorasPermitidas ResultadosRentabilidadState::alcanceEjecutorasParaCarga() const
{
    if (m_ejecutora)
        return QSet<qint64>{*m_ejecutora};
    return EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos);
}

// The snapshots were loaded for the former unit and are keyed by period alone, so they are cleared
// or they would pass for the new unit's. If a load is already running, the request below returns
// at once; that load then finds its key overtaken and emits changed(), and the next build starts
// the one for this unit.
void ResultadosRentabilidadState::seleccionarEjecutora(std::optional<qint64> id)
{
    m_ejecutora = id;
    m_cargaKeyCargada.reset();
    m_snapshots.clear();
    emit changed();
    startDetached(recargarContextoFiscal(serviciosActivos(), true), QStringLiteral("rentabilidad.ejecutora"));
}

void ResultadosRentabilidadState::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    m_busqueda = texto;
    emit changed();
}

// Only writes to the store; the effect on this object comes back through periodoCambio().
void ResultadosRentabilidadState::setMeses(const MesesSeleccion &meses)
{
    if (m_f.periodos)
        m_f.periodos->setMesesMultiPara(scope(), meses);
}

// The store's signal can come without a change to these months; comparing keys filters that out.
// The snapshots stay, unlike on a change of unit, since they are looked up by period and remain
// right for theirs.
void ResultadosRentabilidadState::periodoCambio()
{
    const QString key = periodoKey();
    if (m_ultimoPeriodoKey == key)
        return;
    m_ultimoPeriodoKey = key;
    m_cargaKeyCargada.reset();
    emit changed();
    startDetached(recargarContextoFiscal(serviciosActivos()), QStringLiteral("rentabilidad.periodo"));
}

// The loader is made on first use and kept, so later calls share it and whatever it has cached.
RentabilidadPeriodoLoader &ResultadosRentabilidadState::loader()
{
    if (!m_loader)
        m_loader.emplace(m_f.loader());
    return *m_loader;
}

QList<Servicio> ResultadosRentabilidadState::serviciosActivos() const
{
    // Every active service: the services screen's search narrows nothing here.
    return m_f.servicios.activeItems();
}

QList<Servicio> ResultadosRentabilidadState::serviciosDeAlcance(const QList<Servicio> &servicios) const
{
    if (!m_ejecutora)
        return servicios;
    QList<Servicio> out;
    // With a unit chosen, a service without one is left out: an empty optional never equals a
    // filled one.
    for (const Servicio &s : servicios)
        if (s.idEjecutora == m_ejecutora)
            out.append(s);
    return out;
}

QList<Servicio> ResultadosRentabilidadState::serviciosDelMes(const QList<Servicio> &servicios) const
{
    return serviciosEnMeses(servicios, mesesFiltro());
}

// Looks for the trimmed text anywhere in the code or the client's name, ignoring case. A missing
// field counts as empty text and cannot match, because the search text is not empty by then.
QList<RentabilidadViajeResult>
ResultadosRentabilidadState::filtrarPorBusqueda(const QList<RentabilidadViajeResult> &items) const
{
    const QString q = m_busqueda.trimmed().toLower();
    if (q.isEmpty())
        return items;
    QList<RentabilidadViajeResult> out;
    for (const RentabilidadViajeResult &r : items) {
        if (r.servicio.codigo.value_or(QString()).toLower().contains(q)
            || r.servicio.clienteNombre.value_or(QString()).toLower().contains(q))
            out.append(r);
    }
    return out;
}

// Ready means three things at once: no load running, the last key marked is the current one, and a
// snapshot exists for each month to load. For two months with only one snapshot held the answer is
// no. Without services the months are not checked, as there is nothing to set against them.
bool ResultadosRentabilidadState::contextoFiscalListo(const QList<Servicio> &servicios) const
{
    if (m_cargandoFiscal || m_cargaKeyCargada != cargaKey())
        return false;
    if (servicios.isEmpty())
        return true;
    for (const QString &mes : mesesFiscalACargar()) {
        const std::optional<QString> p = periodoDeMes(mes);
        if (!p || !m_snapshots.contains(*p))
            return false;
    }
    return true;
}

std::optional<RentabilidadPeriodoSnapshot> ResultadosRentabilidadState::snapshotFiscalParaVista() const
{
    const MesesSeleccion meses = mesesFiltro();
    // Several months are aggregated from the snapshots already held; a month without one is left
    // out of the sum rather than blocking the rest.
    if (meses && meses->size() > 1) {
        QList<RentabilidadPeriodoSnapshot> found;
        for (const QString &mes : *meses) {
            const std::optional<QString> p = periodoDeMes(mes);
            if (p && m_snapshots.contains(*p))
                found.append(m_snapshots.value(*p));
        }
        return agregarSnapshotsRentabilidad(found);
    }
    const QString mes = mesReferenciaParaCarga(meses).value_or(mesFiltroFiscal());
    const std::optional<QString> p = periodoDeMes(mes);
    if (!p || !m_snapshots.contains(*p))
        return std::nullopt;
    return m_snapshots.value(*p);
}

// A snapshot that can be shown ends the wait even while a newer load runs, so a reload does not
// hide the content behind the spinner.
bool ResultadosRentabilidadState::esperandoFiscalDelMes() const
{
    if (snapshotFiscalParaVista())
        return false;
    if (m_cargandoFiscal)
        return true;
    return m_cargaKeyCargada != cargaKey();
}

// Runs f when control is back in the event loop, and not at all if this object is gone by then.
// construir() depends on it: a load emits changed() as it starts, which must not happen in the
// middle of a build.
void ResultadosRentabilidadState::despuesDelFrame(std::function<void()> f)
{
    QTimer::singleShot(0, this, std::move(f));
}

// Clears the cached data of the months in view but leaves m_snapshots alone, so the present
// figures can stay on the page until the new ones arrive.
void ResultadosRentabilidadState::invalidarMesesCargados()
{
    for (const QString &mes : mesesFiscalACargar()) {
        const std::optional<QString> p = periodoDeMes(mes);
        if (!p)
            continue;
        loader().invalidarCache(*p);
        if (m_f.egresos)
            m_f.egresos->invalidarCache(*p);
    }
}

// Called on each build, it acts only when the rights' signature differs from the last one seen.
// Traced from the start: none to "cargando" is only noted; "cargando" to a real signature counts
// as the first and loads without force; from that to another real one, the key and the caches are
// dropped and the load is forced.
void ResultadosRentabilidadState::sincronizarAlcance(const QList<Servicio> &servicios)
{
    const QString firma = alcanceFirma();
    if (m_alcanceFirma == firma)
        return;
    const std::optional<QString> anterior = m_alcanceFirma;
    m_alcanceFirma = firma;
    if (firma == QStringLiteral("cargando"))
        return;
    const bool primeraVez = !anterior || *anterior == QStringLiteral("cargando");
    if (!primeraVez) {
        m_cargaKeyCargada.reset();
        invalidarMesesCargados();
    }
    despuesDelFrame([this, servicios, primeraVez] {
        startDetached(recargarContextoFiscal(servicios, !primeraVez), QStringLiteral("rentabilidad.alcance"));
    });
}

RentabilidadFiguras ResultadosRentabilidadState::construir()
{
    RentabilidadFiguras fig;
    fig.servicios = serviciosActivos();
    sincronizarAlcance(fig.servicios);

    // No value means the user is not restricted, and the filters below are skipped.
    const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos);
    QList<Ejecutora> unidades = m_f.ejecutoras ? m_f.ejecutoras->activeItems() : QList<Ejecutora>();
    if (permitidas) {
        unidades.erase(std::remove_if(unidades.begin(), unidades.end(),
                                      [&](const Ejecutora &e) { return !permitidas->contains(e.idEjecutora); }),
                       unidades.end());
    }
    for (const Ejecutora &e : unidades)
        fig.nombresEjecutoras.insert(e.idEjecutora, e.displayName());
    // Taken before the chosen unit narrows anything; otherwise the selector would offer just that
    // unit and there would be no way to another.
    QList<Servicio> delMes = serviciosDelMes(fig.servicios);
    if (permitidas) {
        // A restricted user is offered only the units he may see.
        delMes.erase(std::remove_if(delMes.begin(), delMes.end(),
                                    [&](const Servicio &s) {
                                        // A service without a unit passes this filter, even for a
                                        // restricted user.
                                        return s.idEjecutora && !permitidas->contains(*s.idEjecutora);
                                    }),
                     delMes.end());
    }
    fig.opciones = opcionesEjecutoras(delMes, fig.nombresEjecutoras);

    // The chosen unit can drop out of the options when the month or the rights change. The choice
    // is cleared after this build, which still runs with the old unit; the second test inside
    // covers a choice cleared in the meantime.
    if (m_ejecutora
        && std::none_of(fig.opciones.begin(), fig.opciones.end(),
                        [&](const EjecutoraOpcion &o) { return o.id == *m_ejecutora; })) {
        despuesDelFrame([this] {
            if (!m_ejecutora)
                return;
            m_ejecutora.reset();
            m_cargaKeyCargada.reset();
            m_snapshots.clear();
            emit changed();
            startDetached(recargarContextoFiscal(serviciosActivos(), true), QStringLiteral("rentabilidad.sin_unidad"));
        });
    }

    QList<Servicio> fiscales = serviciosDeAlcance(serviciosEnMeses(fig.servicios, mesesFiltro()));
    // The search comes after the calculation, so it narrows the list, the freight in view and the
    // summary made from the items, but not the snapshot.
    fig.items = filtrarPorBusqueda(calcularRentabilidadLista(m_snapshots, fiscales));
    for (const RentabilidadViajeResult &r : fig.items) {
        fig.itemsVista.append(itemConGastosSoloSiCompleto(r));
        fig.fleteEnVista += fig.itemsVista.last().ingreso;
    }

    std::optional<RentabilidadPeriodoSnapshot> snap = snapshotFiscalParaVista();
    // With no snapshot for the selection, the period of the first service in view is tried.
    if (!snap && !fig.itemsVista.isEmpty()) {
        const QString p = periodoYyyymmDesdeServicio(fig.itemsVista.first().servicio);
        if (m_snapshots.contains(p))
            snap = m_snapshots.value(p);
    }
    // Named even when the snapshot is not used: figures without it miss the same sources.
    if (snap)
        fig.notaFaltantes = notaDatosFaltantes(*snap);
    // The snapshot is loaded without regard to the search, while the freight in view covers only
    // the services found. One that does not match that freight would mix two sets of services, so
    // it is not used.
    if (snap && !snapshotAlineadoConFlete(*snap, fig.fleteEnVista))
        snap.reset();
    fig.snapshot = snap;

    // The summary comes from the services in view or, when there are none, from the snapshot
    // alone. With neither it stays empty, which leads to the empty page below.
    if (!fig.itemsVista.isEmpty())
        fig.resumen = resumenConGastosSoloCompletos(fig.items, snap);
    else if (snap)
        fig.resumen = resumenDesdeSnapshotPeriodo(*snap);

    if (!contextoFiscalListo(fig.servicios) && alcanceFirma() != QStringLiteral("cargando")) {
        // Queued on each build that finds the context incomplete; if a load is already running,
        // the call returns at once, so loads do not pile up.
        despuesDelFrame([this] {
            startDetached(recargarContextoFiscal(serviciosActivos()), QStringLiteral("rentabilidad.build"));
        });
    }

    fig.mesesSeleccionados = mesesFiscalACargar();
    fig.errorServicios = m_f.servicios.error().value_or(QString());
    const bool espera = esperandoFiscalDelMes()
                        || (m_f.servicios.loading() && fig.servicios.isEmpty() && !fig.resumen);
    // The order decides: waiting comes before error, and error before content. The error page
    // needs both an error and an empty list, so when a refresh fails with services still held,
    // their figures stay on show.
    if (espera)
        fig.estado = RentabilidadFiguras::Estado::Esperando;
    else if (!fig.errorServicios.isEmpty() && fig.servicios.isEmpty())
        fig.estado = RentabilidadFiguras::Estado::Error;
    else if (fig.resumen)
        fig.estado = RentabilidadFiguras::Estado::Contenido;
    else
        fig.estado = RentabilidadFiguras::Estado::Vacio;
    return fig;
}

// The list is taken by value because the coroutine goes on after the caller has returned.
// forceRefresh skips the readiness test, but not the guard against a second load.
QCoro::Task<void> ResultadosRentabilidadState::recargarContextoFiscal(QList<Servicio> servicios, bool forceRefresh)
{
    // Rights are closed until known: nothing loads under "cargando".
    if (m_cargandoFiscal || alcanceFirma() == QStringLiteral("cargando"))
        co_return;
    if (!forceRefresh && contextoFiscalListo(servicios))
        co_return;
    // Raised before the signal and the first wait, so another call made in between returns instead
    // of starting a parallel load.
    m_cargandoFiscal = true;
    emit changed();
    // Key and months are fixed here for the whole load; the key is compared again after the waits.
    const QString clave = cargaKey();
    const QStringList meses = mesesFiscalACargar();
    const AliveGuard alive(this);

    // A coroutine lambda's captures live in the closure, not in its own frame; as a local of this
    // coroutine, work stays alive across the wait below.
    std::function<QCoro::Task<SnapshotsPorPeriodo>()> work =
        [this, alive, clave, meses, servicios, forceRefresh]() -> QCoro::Task<SnapshotsPorPeriodo> {
        if (m_f.economicos && m_f.economicos->activeItems().isEmpty() && !m_f.economicos->loading())
            co_await m_f.economicos->refresh(true);
        // The selection may have changed during the wait. The empty result is harmless, since the
        // same key test further down discards it.
        if (!alive || cargaKey() != clave)
            co_return {};
        // Read again from the controller, because the list passed in may have aged during the
        // wait; that one serves only as a fallback below.
        const QList<Servicio> deAlcance = serviciosDeAlcance(serviciosActivos());
        QList<Servicio> delMes = serviciosDelMes(deAlcance);
        // Still empty when the refresh above was skipped because another was running, or when it
        // brought nothing: one more try.
        if (m_f.economicos && m_f.economicos->activeItems().isEmpty()) {
            co_await m_f.economicos->refresh(true);
            if (!alive || cargaKey() != clave)
                co_return {};
        }
        std::optional<CatalogoEconomicos> catalogo;
        if (m_f.economicos) {
            CatalogoEconomicos mapa;
            for (const Economico &e : m_f.economicos->items())
                mapa.insert(e.idEconomico, e);
            if (!mapa.isEmpty())
                catalogo = mapa;
        }
        // When the chosen months hold no service of this scope, the caller's list goes to the
        // loader, narrowed by unit but not by month.
        if (delMes.isEmpty())
            delMes = serviciosDeAlcance(servicios);
        co_return co_await loader().cargarMeses(catalogo, alcanceEjecutorasParaCarga(), forceRefresh, meses, delMes,
                                                deAlcance);
    };
    OperationOptions opciones;
    opciones.failureText = QStringLiteral("No se pudo cargar el resumen por ejecutora.");
    OperationOutcome<SnapshotsPorPeriodo> out = co_await runOperation<SnapshotsPorPeriodo>(alive, opciones, work);
    // Comes before any member is touched: once the object is gone, even clearing the flag would
    // write to freed memory.
    if (out.stopped() && !alive)
        co_return;
    // Cleared ahead of the branches, so an overtaken, failed or stopped load also makes room for
    // the next one.
    m_cargandoFiscal = false;
    if (cargaKey() != clave) {
        // Overtaken by another month, unit or rights: the next build loads those.
        emit changed();
        co_return;
    }
    if (out.failed()) {
        m_ultimoError = out.error;
        qDebug().noquote() << "[Resultados] No se pudo cargar el resumen por ejecutora: " + out.error;
        m_cargaKeyCargada = clave;
        emit changed();
        co_return;
    }
    if (out.stopped()) {
        emit changed();
        co_return;
    }
    // The new set is built aside because the merge needs the former snapshot of the same period,
    // which the assignment to m_snapshots discards. Periods outside this load disappear with it.
    SnapshotsPorPeriodo nuevos;
    QStringList periodos;
    for (auto it = out.value->cbegin(); it != out.value->cend(); ++it) {
        const std::optional<RentabilidadPeriodoSnapshot> anterior =
            m_snapshots.contains(it.key()) ? std::optional(m_snapshots.value(it.key())) : std::nullopt;
        nuevos.insert(it.key(), fusionarLaborAnterior(it.value(), anterior));
        periodos.append(it.key());
    }
    m_snapshots = nuevos;
    // Snapshots and key are both in place before the signal, so whoever reads the state on
    // changed() finds the context ready.
    m_cargaKeyCargada = clave;
    emit changed();
    enriquecerRentaEnSegundoPlano(clave, periodos);
}

// Done only for the organisation as a whole: a chosen unit or restricted rights end it here. It
// runs detached after the figures are already out, and picks only snapshots that have no
// rentaEjercicio yet.
void ResultadosRentabilidadState::enriquecerRentaEnSegundoPlano(const QString &clave, const QStringList &periodos)
{
    if (m_ejecutora || EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos))
        return;
    QList<RentabilidadPeriodoSnapshot> picked;
    for (const QString &p : periodos) {
        if (p.size() != 6 || !m_snapshots.contains(p))
            continue;
        if (m_snapshots.value(p).rentaEjercicio.isEmpty())
            picked.append(m_snapshots.value(p));
    }
    if (!picked.isEmpty())
        startDetached(enriquecer(clave, picked), QStringLiteral("rentabilidad.renta"));
}

QCoro::Task<void> ResultadosRentabilidadState::enriquecer(QString clave, QList<RentabilidadPeriodoSnapshot> picked)
{
    const AliveGuard alive(this);
    QList<RentabilidadPeriodoSnapshot> kept;
    try {
        // One period after another. The results are kept aside until all have come, so an
        // exception at the third also drops the first two, and the snapshots remain as they were.
        for (const RentabilidadPeriodoSnapshot &s : picked) {
            RentabilidadPeriodoSnapshot r = co_await loader().enriquecerConRentaEjercicio(s);
            if (!alive)
                co_return;
            if (!r.rentaEjercicio.isEmpty())
                kept.append(r);
        }
    } catch (...) {
        // The enrichment is a bonus: a failure changes nothing.
        co_return;
    }
    // The selection may have moved on during the waits; inserting then would put these periods
    // among another selection's snapshots.
    if (!alive || cargaKey() != clave || kept.isEmpty())
        co_return;
    for (const RentabilidadPeriodoSnapshot &r : kept)
        m_snapshots.insert(r.periodo, r);
    emit changed();
}

// The caches are cleared before anything is reloaded, or the forced load could meet old data. A
// failed refresh of the services does not stop it: the fiscal context is reloaded for the services
// still held.
QCoro::Task<void> ResultadosRentabilidadState::refrescar()
{
    invalidarMesesCargados();
    const AliveGuard alive(this);
    try {
        co_await m_f.servicios.refresh(true);
    } catch (...) {
        // The controller keeps its error text for the error state.
    }
    if (!alive)
        co_return;
    co_await recargarContextoFiscal(serviciosActivos(), true);
}
