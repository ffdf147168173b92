/*
 * Runs the correction of an issued guide from opening the sheet to refreshing the list. It starts
 * reading the full detail, opens the issue sheet locked to the guide's type, and waits for it to
 * close. The sheet's answer goes back to the caller, and a successful correction first reloads the
 * guides. Callers can await the flow or start it detached with a callback.
 */
#include "features/modules/facturacion/ui/guias/guia_emitida_correccion_flow.h"

#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_datos.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/ui/guias/emitir_guia_sheet.h"
#include "features/modules/navigation/providers/modules_providers.h"

#include <QPointer>
#include <QWidget>

namespace {

// The detail's read, started now and awaited by the form when it loads.
QCoro::Task<void> leerDetalle(QCoro::Task<QJsonObject> leyendo, AsyncResult<QJsonObject> destino)
{
    // Both outcomes are stored, so a form waiting for the detail is released by a failed read too.
    try {
        destino.setValue(co_await std::move(leyendo));
    } catch (...) {
        destino.setError(std::current_exception());
    }
}

QCoro::Task<void> correccionHastaCerrar(QWidget *context, FacturacionSheetScopeBag bag, QJsonObject guia,
                                        std::function<void(std::optional<bool>)> hecho)
{
    // The callback is tied to the widget that opened the flow: if that widget is destroyed while
    // the sheet is open, the result is dropped instead of being delivered to a dead screen.
    const QPointer<QWidget> vivo(context);
    QCoro::Task<std::optional<bool>> corrigiendo = showGuiaEmitidaCorreccionFlow(context, std::move(bag), std::move(guia));
    const std::optional<bool> resultado = co_await std::move(corrigiendo);
    if (hecho && vivo)
        hecho(resultado);
}

} // namespace

QCoro::Task<std::optional<bool>> showGuiaEmitidaCorreccionFlow(QWidget *context, FacturacionSheetScopeBag bag,
                                                               QJsonObject guia)
{
    const std::optional<qint64> id = guiaEmitidaId(guia);
    if (!id || !context)
        co_return std::nullopt;
    const EmitirGuiaTipo tipo = emitirGuiaTipoDesdeGuiaEmitida(guia);
    const bool transportista = tipo == EmitirGuiaTipo::transportista;
    // The carrier's form starts from data extracted from the row, while the shipper's gets an
    // empty object and depends on the correction options below.
    const QJsonObject datos = transportista ? guiaApiADatosExtraccion(guia).mapa() : QJsonObject();

    EmitirGuiaOpciones opciones;
    opciones.bloquearSelectorTipo = true;
    opciones.correccionGuiaId = id;
    opciones.correccionInicial = guia;
    // Read while the sheet opens; the form waits for it.
    AsyncResult<QJsonObject> detalle;
    // The read is not awaited, so the sheet opens without waiting for the reply. This relies on
    // copies of AsyncResult sharing one state, since the reader and the options each hold one.
    leerDetalle(bag.guiasController.obtenerGuia(*id), detalle);
    opciones.correccionDetalleRemoto = detalle;
    opciones.tituloPersonalizado =
        transportista ? QStringLiteral("Corregir guía transportista") : QStringLiteral("Corregir guía remitente");

    ModuleSheet<bool> *sheet = showEmitirGuiaSheet(context, bag, datos, tipo, std::move(opciones));
    // The shared result is taken before waiting, so the answer can still be read if the sheet no
    // longer exists once closed.
    const std::shared_ptr<const std::optional<bool>> respuesta = sheet->sharedResult();
    const QPointer<ModulesProviders> providers = bag.providers;
    QCoro::Task<std::optional<int>> esperando = awaitDialogFinished(sheet);
    co_await std::move(esperando);
    // Empty when the user left without issuing; an empty optional does not equal true, so that
    // case skips the reload.
    const std::optional<bool> resultado = *respuesta;
    // The controller goes with the login: reload only while it is still there.
    if (resultado == true && providers) {
        QCoro::Task<void> recargando = bag.guiasController.cargar();
        co_await std::move(recargando);
    }
    co_return resultado;
}

void startGuiaEmitidaCorreccionFlow(QWidget *context, const FacturacionSheetScopeBag &bag, const QJsonObject &guia,
                                    std::function<void(std::optional<bool>)> hecho)
{
    startDetached(correccionHastaCerrar(context, bag, guia, std::move(hecho)), QStringLiteral("[Guías] corrección"));
}
