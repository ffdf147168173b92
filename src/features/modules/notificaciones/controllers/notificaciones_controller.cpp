/*
 * Re-reads the notifications on request and turns one into a jump on the navigation bus.
 * navigateFrom() handles the voids tab first and leaves the rest to moduleIdFor(), which tries the
 * deep link and then the type. refresh() discards the list it reads, so callers learn the outcome
 * from changed() and from the exception, if any.
 */
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/notificaciones/api/notificaciones_api.h"

#include <QHash>

namespace {

// A missing link becomes an empty string, which matches no key below; " Gastos " becomes "gastos".
QString linkOf(const NotificacionItem &item)
{
    return item.deepLink().value_or(QString()).trimmed().toLower();
}

} // namespace

NotificacionesController::NotificacionesController(NotificacionesApi &api, QObject *parent)
    : QObject(parent), m_api(api)
{
}

NotificacionesController::~NotificacionesController()
{
    stopPolling();
}

QCoro::Task<void> NotificacionesController::refresh()
{
    // The controller may be destroyed while the request is pending; the guard tells whether it may
    // still emit.
    const AliveGuard alive(this);
    // Held back so that changed() goes out before the failure does. It lives in the coroutine, so
    // it can be rethrown even when the controller is gone.
    std::exception_ptr failure;
    try {
        co_await m_api.listar(50);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

void NotificacionesController::stopPolling()
{
    m_pollSlot.reset();
}

std::optional<QString> NotificacionesController::moduleIdFor(const NotificacionItem &item)
{
    static const QHash<QString, QString> porEnlace{
        {QStringLiteral("gastos"), QStringLiteral("oper_gastos")},
        {QStringLiteral("servicios"), QStringLiteral("oper_servicios")},
        {QStringLiteral("comprobantes"), QStringLiteral("fina_comprobantes")},
        {QStringLiteral("fact_operaciones_bajas"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_operaciones"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("facturacion"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("declaraciones"), QStringLiteral("stag_declaraciones")},
        {QStringLiteral("empresa_acceso"), QStringLiteral("maes_empresa")},
    };
    static const QHash<QString, QString> porTipo{
        {QStringLiteral("actividad_gasto"), QStringLiteral("oper_gastos")},
        {QStringLiteral("actividad_comprobante"), QStringLiteral("fina_comprobantes")},
        {QStringLiteral("subusuario_registrado"), QStringLiteral("maes_empresa")},
        {QStringLiteral("vencimiento_impuesto"), QStringLiteral("stag_declaraciones")},
    };
    // The link wins over the type: "servicios" with type "actividad_gasto" opens "oper_servicios".
    // An unknown link falls through to the type, which is compared without trimming or lowering
    // case.
    const auto link = porEnlace.constFind(linkOf(item));
    if (link != porEnlace.constEnd())
        return *link;
    const auto tipo = porTipo.constFind(item.tipo);
    if (tipo != porTipo.constEnd())
        return *tipo;
    return std::nullopt;
}

void NotificacionesController::navigateFrom(const NotificacionItem &item)
{
    // Tested before the module lookup, which would open billing operations without choosing a tab.
    // A "bajas" tab also wins over a link to another module, such as "gastos".
    const QString tab = json::text(item.payload.value(QLatin1String("tab"))).trimmed().toLower();
    if (linkOf(item) == QLatin1String("fact_operaciones_bajas") || tab == QLatin1String("bajas")) {
        // Index 3 is the voids tab of billing operations.
        ModuleNavigationBus::goToOperacionesTab(3);
        return;
    }
    // A notification that maps to no module does nothing.
    if (const std::optional<QString> module = moduleIdFor(item))
        ModuleNavigationBus::goToModule(*module);
}
