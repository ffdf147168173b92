/*
 * Reads the expenses of a month selection through the API and publishes them with loading, error
 * and count state, emitting changed() when a load starts and when it settles. Each load takes a
 * new generation number; after the await, only the newest load on a living controller may touch
 * the members.
 */
#include "features/modules/gastos/controllers/gastos_eventuales_controller.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/domain/gastos_fechas.h"

GastosEventualesController::GastosEventualesController(GastosEventualesApi &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QCoro::Task<void> GastosEventualesController::load(MesesSeleccion meses)
{
    const AliveGuard alive(this);
    // Two overlapping loads get, say, 4 and 5; when 4 resumes, m_generation is 5 and it leaves
    // without changing anything.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();

    std::optional<QString> desde;
    std::optional<QString> hasta;
    if (const std::optional<QString> unico = mesApiUnicoDesdeMeses(meses))
        if (const auto rango = gastos_fechas::rangoFechasDesdeMesUnico(*unico)) {
            desde = rango->desde;
            hasta = rango->hasta;
        }
    std::exception_ptr failure;
    GastosEventualesLista lista;
    try {
        QCoro::Task<GastosEventualesLista> reading = m_api.listGastosEventualesTodos(desde, hasta);
        lista = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // alive is tested first, so m_generation is not read from a destroyed controller.
    if (!alive || generation != m_generation)
        co_return;
    m_loading = false;
    if (failure) {
        QString text = describeException(failure);
        if (const qsizetype at = text.indexOf(QLatin1String("Exception: ")); at >= 0)
            text.remove(at, 11);
        m_error = text;
        emit changed();
        co_return;
    }
    // These three describe what was read, before the month filter below drops rows.
    m_cortada = lista.cortada;
    m_leidos = lista.items.size();
    m_totalServicio = lista.total;
    const bool varios = meses && meses->size() > 1;
    QList<GastoEventual> rows;
    rows.reserve(lista.items.size());
    for (GastoEventual &g : lista.items)
        if (!varios || gastos_fechas::fechaGastoEnPeriodo(g.fechaGasto, meses))
            rows.append(std::move(g));
    m_items = std::move(rows);
    ++m_loadCount;
    emit changed();
}
