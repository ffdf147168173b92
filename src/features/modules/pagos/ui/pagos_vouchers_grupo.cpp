/*
 * Collects the voucher files of a group of expense lines and shows them together in the documents
 * hub, one item per entry, each with a loader that fetches its bytes through the controller on
 * request. When the group yields no entries the hub is skipped, and the first line with an
 * attached voucher goes back to the caller instead.
 */
#include "features/modules/pagos/ui/pagos_vouchers_grupo.h"

#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/domain/pagos_tabla_celdas.h"

#include <QPointer>
#include <QWidget>

namespace {

// A coroutine of its own (not a capturing lambda's), so its parameters live in its frame.
QCoro::Task<std::optional<QByteArray>> descargarVoucher(QPointer<PagosController> controller, QString fileId,
                                                        std::optional<QString> nombre, std::optional<qint64> idPago)
{
    // The hub may call a loader after the controller has been destroyed; the guarded pointer is
    // then null and the result is none.
    if (!controller)
        co_return std::nullopt;
    co_return co_await controller->downloadVoucherPago(std::move(fileId), std::move(nombre), idPago);
}

} // namespace

QCoro::Task<std::optional<GastoPendiente>> abrirVoucherMejorDesdeGrupoGastos(QWidget *context,
                                                                            PagosController *controller,
                                                                            QList<GastoPendiente> lineas)
{
    if (!context || !context->isVisible() || !controller)
        co_return std::nullopt;
    const QList<PagosVoucherGrupoEntrada> entradas = entradasVouchersGrupo(lineas);
    if (entradas.isEmpty()) {
        for (const GastoPendiente &g : lineas)
            if (g.tieneVoucherAdjunto())
                co_return g;
        co_return std::nullopt;
    }
    QList<FinanzasDocumentoItem> items;
    const QPointer<PagosController> guardado(controller);
    for (const PagosVoucherGrupoEntrada &e : entradas) {
        FinanzasDocumentoItem item;
        item.id = e.clave;
        item.titulo = e.titulo;
        item.subtitulo = e.subtitulo;
        item.cargarBytes = [guardado, fileId = e.fileId, nombre = e.nombre, idPago = e.idPago] {
            return descargarVoucher(guardado, fileId, nombre, idPago);
        };
        // The hub's save reduces the name to a safe base name.
        item.nombreArchivo = e.nombreArchivo;
        item.dialogGuardarTitulo = QStringLiteral("Guardar voucher");
        items.append(std::move(item));
    }
    // Counted before the items are moved into the hub. Three files give "3 archivos"; a single
    // file gets no subtitle.
    const std::optional<QString> subtitulo =
        items.size() == 1 ? std::nullopt : std::optional<QString>(QString::number(items.size()) + QStringLiteral(" archivos"));
    co_await showFinanzasDocumentosHub(context, std::move(items), QStringLiteral("Documentos del grupo"), subtitulo);
    // None after showing the hub as well, so the caller has nothing further to open.
    co_return std::nullopt;
}
