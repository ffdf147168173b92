/*
 * Turns the chosen months, unit, search text and user rights into the figures the productivity
 * screen draws, and runs the window load that goes with them. requestKey() ties it together: a
 * load stores its key as in flight before it suspends, and its windows are kept only if that key
 * is still the current one when it resumes. The setters change one input and emit changed(); those
 * for unit and months also queue a load. construir() reads the state at each build and queues a
 * load itself when the key on display is out of date.
 */
#include "features/modules/resultados/ui/resultados_productividad_state.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/finance/ejecutora_scope.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "services/session/permissions_notifier.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// The caller must pass q already trimmed and in lower case, since just the service's side is
// lowered here. A missing field counts as empty text and so cannot match a search that has
// letters.
bool coincideBusquedaProductividad(const Servicio &s, const QString &q)
{
    return s.codigo.value_or(QString()).toLower().contains(q) || s.clienteNombre.value_or(QString()).toLower().contains(q)
           || s.fleteDescripcion.value_or(QString()).toLower().contains(q);
}

} // namespace

ResultadosProductividadState::ResultadosProductividadState(Fuentes fuentes, QObject *parent)
    : QObject(parent), m_f(std::move(fuentes))
{
    // The user's units arriving or changing make the key differ: one load again.
    if (m_f.permisos)
        EjecutoraScope::watch(*m_f.permisos, this, [this] { relanzar(); });
}

ResultadosProductividadState::~ResultadosProductividadState() = default;

MesesSeleccion ResultadosProductividadState::mesesFiltro() const
{
    // Without a period store there is no month filter; construir() then treats the months as an
    // empty list when it works out the range.
    if (!m_f.periodos)
        return std::nullopt;
    return m_f.periodos->mesesMultiYyyyMmPara(scope());
}

// cargar() and construir() compare this text with "cargando" to hold everything back until the
// rights are known, and requestKey() embeds it. Without a notifier it is the signature of rights
// that have not loaded.
QString ResultadosProductividadState::firmaDerechos() const
{
    if (!m_f.permisos)
        return firmaAlcanceEjecutoras(false, std::nullopt);
    const UserPermissions &p = m_f.permisos->permissions();
    return firmaAlcanceEjecutoras(p.loaded, p.ejecutorasPermitidas);
}

QString ResultadosProductividadState::requestKey() const
{
    return ventanasRequestKey(mesesFiltro(), m_ejecutora) + QStringLiteral("|alc:") + firmaDerechos();
}

QList<Servicio> ResultadosProductividadState::serviciosPermitidos() const
{
    // Every active service (never the services screen's search), within the user's units.
    QList<Servicio> servicios = m_f.servicios.activeItems();
    const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos);
    if (permitidas) {
        servicios.erase(std::remove_if(servicios.begin(), servicios.end(),
                                       [&](const Servicio &s) {
                                           // A service without a unit is dropped for a restricted
                                           // user, as it cannot be matched to his set; without a
                                           // restriction the list stays whole.
                                           return !s.idEjecutora || !permitidas->contains(*s.idEjecutora);
                                       }),
                        servicios.end());
    }
    return servicios;
}

QList<Servicio> ResultadosProductividadState::listaDeCarga(const QList<Servicio> &permitidos) const
{
    // Every month of the unit: the local windows chain over them and keep the chosen months'.
    if (!m_ejecutora)
        return permitidos;
    QList<Servicio> out;
    for (const Servicio &s : permitidos)
        if (s.idEjecutora == m_ejecutora)
            out.append(s);
    return out;
}

void ResultadosProductividadState::despuesDelFrame(std::function<void()> f)
{
    // The zero timer runs f from the event loop once the current call has returned, and with this
    // as its context the call is dropped if the state is destroyed first.
    QTimer::singleShot(0, this, std::move(f));
}

void ResultadosProductividadState::relanzar()
{
    // Queuing this twice is harmless: the second cargar() finds its key in flight or on display
    // and returns.
    despuesDelFrame([this] { startDetached(cargar(), QStringLiteral("productividad.carga")); });
}

void ResultadosProductividadState::seleccionarEjecutora(std::optional<qint64> id)
{
    if (id == m_ejecutora)
        return;
    m_ejecutora = id;
    // The key goes together with the windows. Going from unit 7 to 9 and back to 7 before 9 has
    // loaded would otherwise match the old key of 7, and cargar() would return with no windows to
    // show.
    m_loadedKey.reset();
    m_ventanas.clear();
    emit changed();
    relanzar();
}

void ResultadosProductividadState::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    m_busqueda = texto;
    emit changed();
}

void ResultadosProductividadState::aplicarPeriodo(const MesesSeleccion &meses)
{
    if (m_f.periodos)
        m_f.periodos->setMesesMultiPara(scope(), meses);
    m_loadedKey.reset();
    // construir() falls back to the months just when these bounds are empty, so bounds left over
    // from the old months would win over the new choice.
    m_rangoDesde.reset();
    m_rangoHasta.reset();
    m_ventanas.clear();
    emit changed();
    relanzar();
}

bool ResultadosProductividadState::esperandoServicios() const
{
    // No list yet (none read, none failed): windows computed now would come from nothing.
    const ServiciosController &s = m_f.servicios;
    // An empty list with no error, no load running and loadCount() above 0 is a real answer, so
    // the wait ends and the empty state can be shown.
    return s.items().isEmpty() && !s.error() && (s.loading() || s.loadCount() == 0);
}

QCoro::Task<void> ResultadosProductividadState::cargar()
{
    // Rights are closed until known: nothing loads under "cargando".
    if (firmaDerechos() == QStringLiteral("cargando") || esperandoServicios())
        co_return;
    const QString key = requestKey();
    if (key == m_loadedKey || key == m_inFlightKey)
        co_return;
    // A newer key overwrites an older one here, and that is how the older load finds out, on
    // resuming, that it was replaced.
    m_inFlightKey = key;
    m_cargando = true;
    m_ventanas.clear();
    emit changed();

    std::optional<QList<qint64>> ejecutoras;
    if (m_ejecutora) {
        ejecutoras = QList<qint64>{*m_ejecutora};
    } else if (const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos)) {
        // "Todas" of a restricted user is his units, never the organisation's.
        QList<qint64> ids(permitidas->begin(), permitidas->end());
        // Sorted so that the same units give the same list, whatever order the container yields
        // them in.
        std::sort(ids.begin(), ids.end());
        ejecutoras = ids;
    }
    const AliveGuard alive(this);
    ProductividadCargaResultado r = co_await cargarVentanasProductividad(
        m_f.resultados, mesesFiltro(), std::move(ejecutoras), listaDeCarga(serviciosPermitidos()));
    // The guard is tested first because the members are gone if the state was destroyed during the
    // wait. A replaced load leaves m_cargando alone, as the newer load owns it now.
    if (!alive || m_inFlightKey != key)
        co_return;
    m_inFlightKey.reset();
    m_cargando = false;
    // Overtaken by other months, unit or rights while it ran: the next build loads those.
    if (requestKey() == key) {
        m_ventanas = std::move(r.ventanas);
        m_rangoDesde = r.rangoDesde;
        m_rangoHasta = r.rangoHasta;
        m_loadedKey = key;
    }
    emit changed();
}

QCoro::Task<void> ResultadosProductividadState::refrescar()
{
    const AliveGuard alive(this);
    try {
        co_await m_f.servicios.refresh(true);
    } catch (...) {
        // The controller keeps its error text for the error state.
    }
    if (!alive)
        co_return;
    // Without this reset cargar() would find the key already on display and return, since a
    // refresh changes neither months, unit nor rights.
    m_loadedKey.reset();
    emit changed();
    co_await cargar();
}

// Dropping the unit and starting a load are deferred until after the frame, because both emit
// changed() and would notify the listeners in the middle of a build.
ProductividadFiguras ResultadosProductividadState::construir()
{
    ProductividadFiguras fig;
    const QList<Servicio> servicios = serviciosPermitidos();
    const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_f.permisos);
    QList<Ejecutora> unidades = m_f.ejecutoras ? m_f.ejecutoras->activeItems() : QList<Ejecutora>();
    for (const Ejecutora &e : unidades)
        if (!permitidas || permitidas->contains(e.idEjecutora))
            fig.nombresEjecutoras.insert(e.idEjecutora, e.displayName());

    const MesesSeleccion meses = mesesFiltro();
    const QList<Servicio> enPeriodo = serviciosEnMeses(servicios, meses);
    // Taken before the unit and search filters, so neither choosing a unit nor typing shrinks the
    // selector.
    fig.opciones = opcionesEjecutoras(enPeriodo, fig.nombresEjecutoras);
    if (m_ejecutora
        && std::none_of(fig.opciones.begin(), fig.opciones.end(),
                        [&](const EjecutoraOpcion &o) { return o.id == *m_ejecutora; })) {
        // The unit has nothing in these months: back to all units.
        despuesDelFrame([this] {
            if (m_ejecutora)
                seleccionarEjecutora(std::nullopt);
        });
    }

    const QString q = m_busqueda.trimmed().toLower();
    QSet<qint64> idsVisibles;
    for (const Servicio &s : enPeriodo) {
        if (m_ejecutora && s.idEjecutora != m_ejecutora)
            continue;
        if (!q.isEmpty() && !coincideBusquedaProductividad(s, q))
            continue;
        fig.visibles.append(s);
        idsVisibles.insert(s.idServicio);
    }
    fig.stats = productividadStats(fig.visibles);

    QHash<qint64, Servicio> porId;
    porId.reserve(servicios.size());
    for (const Servicio &s : servicios)
        porId.insert(s.idServicio, s);
    // The join sees the permitted services of every month and the visible ids filter its result,
    // so a search hides rows without altering what the join receives.
    for (ProductividadSecuenciaItem &item : joinVentanasConServicios(porId, m_ventanas))
        if (idsVisibles.contains(item.servicio.idServicio))
            fig.filas.append(std::move(item));

    // The timeline's range: the load's, else the chosen months', else the rows'.
    QStringList ordenados = meses.value_or(QStringList());
    // Text of the form yyyy-MM sorts by date, as "2024-12" comes before "2025-01". With 2025-01
    // and 2025-03 chosen and no loaded range, the timeline runs from 1 January to the last day of
    // March.
    std::sort(ordenados.begin(), ordenados.end());
    std::optional<QDateTime> desde = m_rangoDesde;
    std::optional<QDateTime> hasta = m_rangoHasta;
    if (!desde && !ordenados.isEmpty())
        desde = ::dia1DeMes(ordenados.first());
    if (!hasta && !ordenados.isEmpty())
        if (const std::optional<QDateTime> d = ::dia1DeMes(ordenados.last()))
            hasta = lastDayOfMonth(*d);
    if (!desde)
        for (const ProductividadSecuenciaItem &item : std::as_const(fig.filas))
            if (!desde || item.ventana.fechaDesde < *desde)
                desde = item.ventana.fechaDesde;
    // Reached with no loaded range, no months and no rows: the range still needs a start, and
    // today serves.
    if (!desde)
        desde = appClock().nowUtc();
    if (!hasta)
        for (const ProductividadSecuenciaItem &item : std::as_const(fig.filas))
            if (!hasta || item.ventana.finClip > *hasta)
                hasta = item.ventana.finClip;
    fig.rangoDesde = productividad_dias::diaCalendario(*desde);
    fig.rangoHasta = productividad_dias::diaCalendario(hasta.value_or(*desde));

    fig.cargando = m_cargando;
    fig.errorServicios = m_f.servicios.error().value_or(QString());
    if (firmaDerechos() != QStringLiteral("cargando") && !esperandoServicios() && requestKey() != m_loadedKey
        && !m_cargando
        && requestKey() != m_inFlightKey && !m_cargaPedida) {
        // Several builds before the timer fires queue one load. The flag drops before cargar()
        // starts, so a later build can ask again.
        m_cargaPedida = true;
        despuesDelFrame([this] {
            m_cargaPedida = false;
            startDetached(cargar(), QStringLiteral("productividad.carga"));
        });
    }

    // A failed services load with nothing on hand is the error, never zeros.
    const bool sinServicios = m_f.servicios.items().isEmpty();
    if (esperandoServicios())
        fig.estado = ProductividadFiguras::Estado::Esperando;
    else if (!fig.errorServicios.isEmpty() && sinServicios)
        fig.estado = ProductividadFiguras::Estado::Error;
    else if (firmaDerechos() == QStringLiteral("cargando"))
        // Nothing is shown (nor loaded) before the user's units are known.
        fig.estado = ProductividadFiguras::Estado::Esperando;
    else if (!fig.visibles.isEmpty() || m_cargando)
        fig.estado = ProductividadFiguras::Estado::Contenido;
    else
        fig.estado = ProductividadFiguras::Estado::Vacio;
    return fig;
}
