/*
 * Loads the two inboxes into member lists and emits changed() when a result is in. The refresh
 * methods hand their Impl coroutine to a SharedTask, and the coroutine makes the repository call
 * through runOperation, then writes either the rows or the error text. A notice from the
 * sales-book listener starts both loads detached, with no caller waiting for them.
 */
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"

#include "core/api/operation.h"

#include <QPointer>

#include <vector>

FacturacionController::FacturacionController(FacturacionRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
    // The callback may outlast this object on the bus, so it holds a QPointer, which turns null
    // once the QObject is destroyed, instead of a bare this.
    const QPointer<FacturacionController> self(this);
    m_libroVentas = ModuleNavigationBus::setLibroVentasListener([self] {
        if (self)
            self->onLibroVentasActualizado();
    });
}

FacturacionController::~FacturacionController()
{
    dispose();
}

void FacturacionController::dispose()
{
    if (m_libroVentas) {
        // The reset that follows makes a second call do nothing, which the destructor relies on
        // when dispose() already ran.
        ModuleNavigationBus::clearLibroVentasListener(*m_libroVentas);
        m_libroVentas.reset();
    }
}

void FacturacionController::onLibroVentasActualizado()
{
    startDetached(refreshFacturarBandejas(), QStringLiteral("[FacturacionController]"));
}

QCoro::Task<void> FacturacionController::refreshFacturarBandejas()
{
    std::vector<QCoro::Task<void>> loads;
    loads.push_back(refreshPendientes());
    loads.push_back(refreshRegistradosExternos(true));
    return whenAll(std::move(loads));
}

QCoro::Task<void> FacturacionController::refreshPendientes()
{
    return m_cargaPendientes.run([this] { return refreshPendientesImpl(); });
}

QCoro::Task<void> FacturacionController::refreshRegistradosExternos(bool force)
{
    // Joining comes before the loaded check, so even a forced call gets the load in progress and
    // not a second one beside it.
    if (std::optional<QCoro::Task<void>> running = m_cargaRegistrados.joinRunning())
        return std::move(*running);
    // The caller still gets a task to await, one that completes without asking the repository.
    if (m_registradosExternosCargados && !force)
        return []() -> QCoro::Task<void> { co_return; }();
    return m_cargaRegistrados.run([this] { return refreshRegistradosExternosImpl(); });
}

QCoro::Task<void> FacturacionController::refreshPendientesImpl()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    std::function<QCoro::Task<QList<FacturacionPendiente>>()> work = [this] { return m_repository.listarPendientes(); };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return textoFalloFacturacion(e); };
    const OperationOutcome<QList<FacturacionPendiente>> outcome = co_await runOperation(alive, options, work);
    // A stopped run writes no member and emits nothing.
    if (outcome.stopped())
        co_return;
    if (outcome.done()) {
        m_pendientes = *outcome.value;
    } else {
        m_error = outcome.error;
        // A failure here drops the old rows, unlike in the registered list, which keeps them.
        m_pendientes.clear();
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<void> FacturacionController::refreshRegistradosExternosImpl()
{
    const AliveGuard alive(this);
    std::function<QCoro::Task<QList<FacturacionEmitido>>()> work = [this] {
        return m_repository.listarRegistradosExternos();
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return textoFalloFacturacion(e); };
    const OperationOutcome<QList<FacturacionEmitido>> outcome = co_await runOperation(alive, options, work);
    if (outcome.stopped())
        co_return;
    if (outcome.done()) {
        m_registradosExternos = *outcome.value;
        m_registradosExternosCargados = true;
        m_registradosExternosError.reset();
    } else {
        // The previous list stays, shown with the error.
        m_registradosExternosError = outcome.error;
    }
    emit changed();
}
