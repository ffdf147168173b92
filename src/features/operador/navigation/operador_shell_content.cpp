/*
 * Turns a module id into the widget the operator sees for it. The home and the settings get real
 * screens wired from the deps struct, and every other id ends in a plain centred label. No parent
 * is passed to the returned widget, so the caller has to put it in a layout or delete it.
 */
#include "features/operador/navigation/operador_shell_content.h"

#include "features/modules/ajustes/ui/ajustes_deps.h"
#include "features/modules/ajustes/ui/ajustes_operador_screen.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/notificaciones/api/notificaciones_api.h"
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"
#include "features/modules/notificaciones/ui/notificaciones_login_cards_host.h"
#include "features/operador/models/operador_modulo.h"
#include "features/operador/ui/mis_viajes_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// An id that operadorModuloPorId() does not find is labelled "Inicio", so the page has a text for
// unknown ids too.
QWidget *etiquetaCentrada(const QString &moduleId)
{
    const std::optional<OperadorModulo> modulo = operadorModuloPorId(moduleId);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("OperadorModuloPendiente"));
    auto *column = new QVBoxLayout(page);
    auto *label = new QLabel(modulo ? modulo->label : QStringLiteral("Inicio"), page);
    label->setObjectName(QStringLiteral("OperadorModuloEtiqueta"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label, 1);
    return page;
}

} // namespace

QWidget *buildOperadorShellContent(const QString &moduleId, const OperadorShellDeps &deps)
{
    // The home takes its URL, token and organisation from the providers; without them "inicio"
    // falls through to the label at the end.
    if (moduleId == QLatin1String("inicio") && deps.providers) {
        ModulesProviders &p = *deps.providers;
        auto *home = new MisViajesScreen({.baseUrl = p.baseUrl(),
                                          .getToken = ModulesProviders::getToken(),
                                          .getOrgId = ModulesProviders::getOrgId(),
                                          .deadline = deps.viajesLimit});
        // The caller gets the host, not the home: the home screen is reached through it.
        return new NotificacionesLoginCardsHost(home, {.api = &p.get<NotificacionesApi>(),
                                                       .controller = &p.get<NotificacionesController>(),
                                                       .permissions = deps.permissions,
                                                       .prefs = deps.notificacionesPrefs});
    }
    if (moduleId == QLatin1String("configuracion")) {
        AjustesDeps a;
        a.themeMode = deps.themeMode;
        a.localizacion = deps.localizacion;
        a.notificacionesPrefs = deps.notificacionesPrefs;
        a.permissions = deps.permissions;
        a.shellVariant = deps.shellVariant;
        // Settings are built even without providers; only the service URL is then left empty.
        a.serviceBaseUrl = deps.providers ? deps.providers->baseUrl() : QString();
        return new AjustesOperadorScreen(deps.email, deps.logout, a);
    }
    // Trips, expenses and vouchers get their screens later.
    return etiquetaCentrada(moduleId);
}
