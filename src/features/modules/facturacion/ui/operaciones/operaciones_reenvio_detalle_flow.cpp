/*
 * Opens the sheet that suits a row of the resend queue, waits until it closes and then reads the
 * queue again. planDetalleReenvio chooses the destination, the matching opener in aperturas shows
 * the sheet, and its task ends with the sheet. The helpers at the top turn the show functions into
 * such tasks, and operacionesReenvioDetalleAperturas binds them to one shared sheet scope.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvio_detalle_flow.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "core/ui/dialog_wait.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvio_detalle.h"
#include "features/modules/facturacion/ui/emitidos/emitido_detalle_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_correccion_flow.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_detalle_sheet.h"

#include <QPointer>

namespace {

// bag is taken by value, so this copy lives in the coroutine until the sheet closes. Without a
// dialog the task ends at once, and the dialog's result code is dropped.
QCoro::Task<void> abrirEmitidoDetalleHastaCerrar(QWidget *context, SunatDocumento documento, FacturacionSheetScopeBag bag)
{
    QPointer<QDialog> sheet(showEmitidoDetalleSheet(context, documento, bag));
    if (!sheet)
        co_return;
    QCoro::Task<std::optional<int>> cerrando = awaitDialogFinished(sheet.data());
    co_await std::move(cerrando);
}

// The flow is awaited as a whole and its answer dropped, so the caller reads the queue again
// whether or not a correction was made.
QCoro::Task<void> abrirCorreccionGuiaHastaCerrar(QWidget *context, QJsonObject guia, FacturacionSheetScopeBag bag)
{
    QCoro::Task<std::optional<bool>> corrigiendo = showGuiaEmitidaCorreccionFlow(context, std::move(bag), std::move(guia));
    co_await std::move(corrigiendo);
}

QCoro::Task<void> abrirGuiaDetalleHastaCerrar(QWidget *context, QJsonObject guia, FacturacionSheetScopeBag bag)
{
    QPointer<QDialog> sheet(showGuiaEmitidaDetalleSheet(context, bag, guia));
    if (!sheet)
        co_return;
    QCoro::Task<std::optional<int>> cerrando = awaitDialogFinished(sheet.data());
    co_await std::move(cerrando);
}

} // namespace

QCoro::Task<void> abrirDetalleReenvioPendiente(QWidget *context, OperacionReenvioPendiente fila,
                                               OperacionesController &controller,
                                               OperacionesReenvioDetalleAperturas aperturas)
{
    if (!context)
        co_return;
    const ReenvioDetallePlan plan = planDetalleReenvio(fila);
    if (plan.destino == ReenvioDetalleDestino::ninguno) {
        MirethFeedback::error(plan.error);
        co_return;
    }
    // Both guards are taken before the first suspension, because the widget and the controller may
    // be destroyed while the sheet is open.
    const AliveGuard alive(context);
    const QPointer<OperacionesController> ctrl(&controller);
    // Stays false when the chosen opener is empty, and then no refresh follows. An opener that
    // throws leaves the coroutine before the refresh too.
    bool abierto = false;
    switch (plan.destino) {
    case ReenvioDetalleDestino::correccionGuia:
        if (aperturas.correccionGuia) {
            abierto = true;
            QCoro::Task<void> abriendo = aperturas.correccionGuia(context, guiaListadoDesdePendiente(fila));
            co_await std::move(abriendo);
        }
        break;
    case ReenvioDetalleDestino::detalleGuia:
        if (aperturas.detalleGuia) {
            abierto = true;
            QCoro::Task<void> abriendo = aperturas.detalleGuia(context, guiaListadoDesdePendiente(fila));
            co_await std::move(abriendo);
        }
        break;
    case ReenvioDetalleDestino::detalleEmitido:
        if (aperturas.detalleEmitido) {
            abierto = true;
            // plan.tipo is read without a check, so planDetalleReenvio has to fill it whenever it
            // chooses this destination.
            QCoro::Task<void> abriendo = aperturas.detalleEmitido(context, documentoDesdePendiente(fila, *plan.tipo));
            co_await std::move(abriendo);
        }
        break;
    case ReenvioDetalleDestino::ninguno:
        break;
    }
    // What was done in the sheet shows in the queue.
    if (abierto && alive && ctrl)
        startDetached(ctrl->refreshReenvios(true), QStringLiteral("[OperacionesReenvios]"));
}

OperacionesReenvioDetalleAperturas operacionesReenvioDetalleAperturas(ModulesProviders &providers,
                                                                      ShellVariantNotifier &shellVariant)
{
    OperacionesReenvioDetalleAperturas a;
    // The scope is captured once, here, and each opener keeps a copy. The lambdas are not
    // coroutines themselves: they pass their values on to one, so nothing of a lambda is needed
    // after it returns.
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, shellVariant);
    a.detalleEmitido = [bag](QWidget *context, SunatDocumento documento) {
        return abrirEmitidoDetalleHastaCerrar(context, std::move(documento), bag);
    };
    a.detalleGuia = [bag](QWidget *context, QJsonObject guia) {
        return abrirGuiaDetalleHastaCerrar(context, std::move(guia), bag);
    };
    a.correccionGuia = [bag](QWidget *context, QJsonObject guia) {
        return abrirCorreccionGuiaHastaCerrar(context, std::move(guia), bag);
    };
    return a;
}
