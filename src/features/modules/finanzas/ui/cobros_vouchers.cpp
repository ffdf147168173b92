/*
 * Keeps voucher thumbnails per organisation and group, and fetches the voucher documents behind
 * collections. The first pedir for a key stores a pending entry and starts cargarEn in the
 * background; once terminada is emitted, another pedir reads the picture or its absence. The free
 * functions deal in documents and bytes: descargaDe ties the host's download to a view's life,
 * abrirVoucherPreview feeds it to the dialog, and descargarGrupoConFallback tries a group's
 * documents with the loader it is given.
 */
#include "features/modules/finanzas/ui/cobros_vouchers.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/finanzas/ui/cobros_vista_host.h"
#include "services/storage/storage_service.h"

#include <QPointer>
#include <QWidget>

CobrosMiniaturasVoucher::CobrosMiniaturasVoucher(QObject *parent)
    : QObject(parent)
{
}

QString CobrosMiniaturasVoucher::claveCompleta(const QString &clave) const
{
    // The separator keeps the parts apart: organisation "1" with group "23" and organisation "12"
    // with group "3" would otherwise both give "123".
    return StorageService::getOrganizationId().value_or(QString()) + QChar(0x1f) + clave;
}

bool CobrosMiniaturasVoucher::contiene(const QString &clave) const
{
    return m_entradas.contains(claveCompleta(clave));
}

CobrosMiniaturasVoucher::Estado CobrosMiniaturasVoucher::pedir(const QString &clave, Carga cargar)
{
    const QString k = claveCompleta(clave);
    std::shared_ptr<Entrada> e = m_entradas.value(k);
    if (!e) {
        e = std::make_shared<Entrada>();
        m_entradas.insert(k, e);
        // The entry is in the map before the load starts, since a QCoro task runs at once up to
        // its first suspension; later calls find it and start no second load.
        startDetached(cargarEn(clave, e, std::move(cargar)), QStringLiteral("[Cobros] miniatura de voucher"));
    }
    return {e->pendiente, e->imagen};
}

QCoro::Task<void> CobrosMiniaturasVoucher::cargarEn(QString clave, std::shared_ptr<Entrada> e, Carga cargar)
{
    AliveGuard alive(this);
    std::optional<QByteArray> png;
    try {
        const std::optional<QByteArray> bytes = co_await cargar();
        if (bytes && !bytes->isEmpty())
            png = co_await finanzasArchivoBytesToThumbPng(*bytes);
    } catch (...) {
        png.reset();
    }
    // The shared pointer keeps the entry valid even if invalidar dropped it meanwhile, but the
    // signal below needs this object.
    if (!alive)
        co_return;
    e->pendiente = false;
    if (png) {
        QImage img;
        if (img.loadFromData(*png))
            e->imagen = img;
    }
    // Missing or empty bytes, an exception and an undecodable picture all count as failed.
    e->fallida = !e->imagen;
    emit terminada(clave);
}

void CobrosMiniaturasVoucher::invalidar(bool todas)
{
    if (todas) {
        m_entradas.clear();
        return;
    }
    // Entries still loading are not marked failed, so they stay and their load is not repeated.
    m_entradas.removeIf([](const auto &it) { return it.value()->fallida; });
}

namespace cobros_vouchers {

QCoro::Task<std::optional<QByteArray>> descargarGrupoConFallback(CobrosGrupoExpediente grupo, QList<Cobro> periodo,
                                                                 cobros_presentacion::DescargaVoucher descargar)
{
    const std::shared_ptr<const Cobro> r = cobros_presentacion::voucherRepresentanteGrupo(grupo);
    if (!r)
        co_return std::nullopt;
    const Cobro representante = *r;
    const QList<FinanzasDocumentoItem> docs =
        cobros_presentacion::documentosVoucherDeCobro(representante, periodo, descargar);
    for (const FinanzasDocumentoItem &d : docs) {
        std::optional<QByteArray> bytes = co_await d.cargarBytes();
        if (bytes && !bytes->isEmpty())
            co_return bytes;
    }
    const QString f = representante.cobroFileId.value_or(QString()).trimmed();
    if (f.isEmpty())
        co_return std::nullopt;
    co_return co_await descargar(f, representante.idCobro, representante.nombrePdfVoucher);
}

namespace {
QCoro::Task<std::optional<QByteArray>> nada()
{
    co_return std::nullopt;
}
} // namespace

cobros_presentacion::DescargaVoucher descargaDe(CobrosVistaHost *host, const QObject *vista)
{
    // A plain function that hands back another coroutine's task: its captures are not read after a
    // suspension. The host is touched only if the view still lives when the download is asked for.
    return [host, vivo = QPointer<const QObject>(vista)](QString referencia, qint64 idCobro,
                                                         std::optional<QString> nombre) {
        if (!vivo)
            return nada();
        return host->downloadVoucherCobro(std::move(referencia), idCobro, std::move(nombre));
    };
}

QCoro::Task<void> abrirVoucherPreview(QWidget *desde, CobrosVistaHost *host, Cobro cobro)
{
    QPointer<QWidget> vista(desde);
    const QList<FinanzasDocumentoItem> docs =
        cobros_presentacion::documentosVoucherDeCobro(cobro, host->cobrosPeriodo(), descargaDe(host, desde));
    if (!vista)
        co_return;
    if (docs.isEmpty()) {
        host->mostrarError(cobros_presentacion::kSinVoucherEnlazado);
        co_return;
    }
    // Uncovered however the dialog ends.
    struct Cubierta
    {
        CobrosVistaHost *host;
        QPointer<QWidget> vista;
        ~Cubierta()
        {
            if (vista)
                host->setCubiertoPorDialogo(false);
        }
    } cubierta{host, vista};
    // The guard exists before the screen is covered, so an exception from here on still uncovers
    // it.
    host->setCubiertoPorDialogo(true);
    co_await showFinanzasDocumentosHub(vista, docs, QStringLiteral("Documentos del cobro"),
                                       cobros_presentacion::subtituloDocumentos(int(docs.size())));
}

} // namespace cobros_vouchers
