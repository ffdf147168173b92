/*
 * Gathers the carrier-guide functions the service sheet calls into one struct of callbacks, so
 * that the sheet needs neither the issuing sheet nor the guide rules directly. The issuing
 * callback shares a weak pointer to the login's providers and a variant notifier, and runs as a
 * coroutine that ends when the sheet closes. The rule callbacks keep no state: they evaluate the
 * trip data passed to them on each call.
 */
#include "features/modules/facturacion/ui/guias/guias_servicio_sheet.h"

#include "core/ui/dialog_wait.h"
#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"
#include "features/modules/facturacion/guias/domain/grt_servicio_mapper.h"
#include "features/modules/facturacion/guias/domain/servicio_grt_datos.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/guias/guia_grt_caso_ui.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// Opens the issuing sheet and waits for it to close; none once the login went.
QCoro::Task<std::optional<bool>> emitirGuiaTransportista(QPointer<ModulesProviders> providers,
                                                         std::shared_ptr<ShellVariantNotifier> variant,
                                                         QWidget *context, QJsonObject datos, bool emisionRapida,
                                                         bool forzarEmisionGrt)
{
    // The weak pointer reads null once the providers are destroyed, so this test has to come
    // before they are dereferenced below.
    if (!providers || !context)
        co_return std::nullopt;
    // Looked up when the guide is issued, so the bag is this login's.
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(*providers, *variant);
    ModuleSheet<bool> *sheet =
        showGuiaTransportistaEmisionSheet(context, bag, std::move(datos), emisionRapida, forzarEmisionGrt);
    // The answer outlives the sheet, which is deleted on close.
    const std::shared_ptr<const std::optional<bool>> answer = sheet->sharedResult();
    // Neither the sheet nor the context is touched after this wait, only the shared answer.
    co_await awaitDialogFinished(sheet);
    // The answer is itself optional, so an empty one looks the same to the caller as a login that
    // has gone.
    co_return *answer;
}

} // namespace

ServicioSheetGuias guiasParaServicioSheet(ModulesProviders &providers, ShellVariantNotifier *shellVariant)
{
    // The shell's own notifier is not owned here.
    const std::shared_ptr<ShellVariantNotifier> variant =
        shellVariant ? std::shared_ptr<ShellVariantNotifier>(std::shared_ptr<void>(), shellVariant)
                     : std::make_shared<ShellVariantNotifier>();
    // The callbacks can be called long after this function returns, so they hold a weak pointer
    // and not the reference.
    const QPointer<ModulesProviders> login(&providers);
    ServicioSheetGuias guias;
    guias.abrirEmisionGrt = [login, variant](QWidget *context, QJsonObject datos, bool emisionRapida,
                                             bool forzarEmisionGrt) {
        // The captures are passed by value into the coroutine's own frame, so the wait does not
        // depend on this lambda staying alive.
        return emitirGuiaTransportista(login, variant, context, std::move(datos), emisionRapida, forzarEmisionGrt);
    };
    guias.datosGrt = [](const ServicioForm &form, const std::optional<Servicio> &servicio,
                        const std::optional<GuiaExtracted> &remitenteExtraido) {
        return servicio_grt_datos::datosGrtDesdeServicioActual(form, servicio, remitenteExtraido).mapa();
    };
    guias.datosGrtDeServicio = [](const Servicio &servicio) { return grtPendienteFromServicio(servicio).datos.mapa(); };
    guias.faltantesGrt = [](const QJsonObject &datos) {
        // The case is first turned into an explicit carrier-guide issue, and the missing data is
        // asked of that form of it.
        return GrtCasoEvaluacion::evaluar(datos).comoEmisionGrtExplicita().faltantesGrt();
    };
    guias.puedeConfirmarGrrSustituta = [](const QJsonObject &datos) {
        return GrtCasoEvaluacion::evaluar(datos).puedeConfirmarGrrSustituta();
    };
    guias.panelGrrSustituta = [](const QJsonObject &datos, bool ocupado, std::function<void()> onConfirmar,
                                 QWidget *parent) -> QWidget * {
        // The panel gets its own evaluation of the data, and the parent widget owns it.
        return new GuiaGrrSustitutaPanel(GrtCasoEvaluacion::evaluar(datos), datos, ocupado, std::move(onConfirmar),
                                         parent);
    };
    guias.aviso = [](const QString &titulo, const QString &mensaje, const QString &icono, const QColor &color,
                     bool compacto, QWidget *parent) -> QWidget * {
        return new GuiaEstadoAvisoBanner(titulo, mensaje, icono, color, compacto, parent);
    };
    return guias;
}
