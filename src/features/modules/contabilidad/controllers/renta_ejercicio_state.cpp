/*
 * Loads and holds what the annual income-tax screen shows for the period chosen in a shared store.
 * A choice goes into the store through aplicarPeriodo, comes back through the store's signal, and
 * only then starts cargar, so the store stays the one source of the period. cargar numbers its
 * runs and lets only the latest one write its result. The figures are not stored: figuras and hero
 * work them out from the held answer at each call.
 */
#include "features/modules/contabilidad/controllers/renta_ejercicio_state.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/personal/repositories/personal_repository.h"

#include <functional>

namespace {

struct RentaCarga
{
    QJsonObject renta;
    std::optional<QJsonObject> personal;
};

// The answer, then the staff summary one after the other; a failed summary
// is none, a cancelled one still stops the load.
QCoro::Task<RentaCarga> rentaLeerAmbos(AliveGuard alive, ContabilidadRepository &contabilidad,
                                       PersonalRepository &personal, int anio, int mesHasta)
{
    RentaCarga carga;
    // A failure here is not caught, so it fails the whole load and the staff summary is never
    // requested.
    carga.renta = co_await contabilidad.getRentaEjercicio(anio, mesHasta);
    // The screen went: the summary is not asked for.
    if (!alive)
        throw CancelledException();
    try {
        carga.personal = co_await personal.getResumenRenta(anio, mesHasta);
    } catch (const CancelledException &) {
        // Without this rethrow the catch-all below would take a cancellation for a missing summary
        // and let the load finish.
        throw;
    } catch (...) {
        carga.personal.reset();
    }
    co_return carga;
}

} // namespace

RentaEjercicioState::RentaEjercicioState(ContabilidadRepository &contabilidad, PersonalRepository &personal,
                                         FinanzasPeriodoStore *periodos, QObject *parent)
    : QObject(parent)
    , m_contabilidad(contabilidad)
    , m_personal(personal)
    , m_periodos(periodos)
{
    // Taken before connecting, so the first store signal is compared with the period at
    // construction. No load starts here; the first cargar() is the owner's to call.
    m_ultimoPeriodo = periodoEnStore();
    if (m_periodos)
        connect(m_periodos, &FinanzasPeriodoStore::changed, this, &RentaEjercicioState::periodoStoreChanged);
}

RentaEjercicioState::~RentaEjercicioState() = default;

std::pair<std::optional<QString>, QString> RentaEjercicioState::periodoEnStore() const
{
    // Also the case once the store is destroyed, since the QPointer then reads null. No filter
    // means the whole year, with the current month as reference.
    if (!m_periodos)
        return {std::nullopt, mesActualYyyyMm()};
    return {m_periodos->mesYyyyMmPara(scope()), m_periodos->mesYyyyMmRequeridoPara(scope())};
}

renta::RentaSeleccion RentaEjercicioState::seleccion() const
{
    const auto [mes, referencia] = periodoEnStore();
    return {mes, referencia, appClock().nowUtc().toLocalTime().date()};
}

QString RentaEjercicioState::mesPicker() const
{
    const auto [mes, referencia] = periodoEnStore();
    return mes.value_or(referencia);
}

void RentaEjercicioState::aplicarPeriodo(const std::optional<QString> &valor)
{
    if (!m_periodos)
        return;
    // A single month touches this scope alone, while the whole-year call below takes just a year
    // and no scope.
    if (valor && !valor->endsWith(QLatin1String("-00"))) {
        m_periodos->setMesPara(scope(), valor);
        return;
    }
    // "2025-00" is cut at the dash and gives 2025; no choice at all takes the year of the
    // reference month. If no year can be read, this scope's month is cleared instead.
    const QString texto = valor.value_or(seleccion().referencia);
    const qsizetype guion = texto.indexOf(QLatin1Char('-'));
    if (const std::optional<int> anio = renta::entero(QStringView(texto).left(guion < 0 ? texto.size() : guion)))
        m_periodos->setMesTodos(*anio);
    else
        m_periodos->setMesPara(scope(), std::nullopt);
}

void RentaEjercicioState::setVistaAcumulada(bool on)
{
    if (m_vistaAcumulada == on)
        return;
    m_vistaAcumulada = on;
    emit changed();
}

void RentaEjercicioState::periodoStoreChanged()
{
    // The store speaks for every scope: only a change of this one reloads.
    const auto ahora = periodoEnStore();
    if (ahora == m_ultimoPeriodo)
        return;
    // Stored before the signal goes out, so a store change made by a listener is compared with the
    // new period.
    m_ultimoPeriodo = ahora;
    emit changed();
    startDetached(cargar(), QStringLiteral("renta.ejercicio"));
}

QCoro::Task<void> RentaEjercicioState::cargar()
{
    const AliveGuard alive(this);
    // Marks this run as the newest. If run 4 is still waiting when a period change starts run 5,
    // run 4 finds 5 in m_carga on its return and leaves, and the loading flag stays with run 5.
    const quint64 carga = ++m_carga;
    const renta::RentaSeleccion sel = seleccion();
    m_cargando = true;
    m_error.reset();
    emit changed();

    // The lambda is no coroutine itself: it passes year and month by value to rentaLeerAmbos,
    // whose own frame keeps them across the waits.
    std::function<QCoro::Task<RentaCarga>()> leer = [this, alive, anio = sel.anio(), mes = sel.mesHasta()] {
        return rentaLeerAmbos(alive, m_contabilidad, m_personal, anio, mes);
    };
    OperationOptions opciones;
    opciones.failureText = QStringLiteral("No se pudo cargar la renta del ejercicio.");
    OperationOutcome<RentaCarga> out = co_await runOperation<RentaCarga>(alive, opciones, leer);
    // Gone, cancelled or overtaken by a newer choice: nothing changes.
    if (out.stopped() || carga != m_carga)
        co_return;
    if (out.failed()) {
        // State is settled before either signal, so a listener already sees the error and the end
        // of loading.
        m_error = out.error;
        m_cargando = false;
        emit changed();
        emit cargaFallida(out.error);
        co_return;
    }
    m_renta = std::move(out.value->renta);
    // Replaced even by none, so a failed summary does not leave the previous period's staff
    // figures beside the new answer.
    m_resumenPersonal = std::move(out.value->personal);
    m_cargando = false;
    emit changed();
}

renta::RentaFlujoFiguras RentaEjercicioState::figuras() const
{
    // The selection is read afresh at each call, so while a load runs it can be newer than the
    // answer held.
    return renta::figurasFlujo(m_renta.value_or(QJsonObject()), seleccion(), m_vistaAcumulada);
}

renta::RentaHeroDatos RentaEjercicioState::hero() const
{
    return renta::heroDatos(m_renta.value_or(QJsonObject()), seleccion());
}
