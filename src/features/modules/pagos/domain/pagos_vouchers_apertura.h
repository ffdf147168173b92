#pragma once

#include "core/async/async_result.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// One voucher file as the documents dialog lists it. `clave` keys its
// thumbnail there, so a file keeps one however it is reached.
struct PagoVoucherEntrada
{
    QString clave;
    QString titulo;
    std::optional<QString> nombre;
    QString nombreGuardar;
    // What the download asks for: the file, else the payment's own voucher.
    QString fileId;
    std::optional<qint64> idPago;
};

// What the documents dialog opens with.
struct PagoVoucherApertura
{
    QList<PagoVoucherEntrada> entradas;
    QString titulo = QStringLiteral("Documentos del pago");
    std::optional<QString> subtitulo;
};

// The trimmed name, "voucher.pdf" without one, ".pdf" added when missing.
QString nombreGuardarVoucher(const std::optional<QString> &nombre);

// Every voucher file of a payment; none without any.
std::optional<PagoVoucherApertura> documentosVoucherDesdePago(const Pago &pago);
// One voucher file by id, or the payment's by its id when the file id is blank.
std::optional<PagoVoucherApertura> voucherPagoPorFileId(const QString &fileId, std::optional<qint64> idPago,
                                                        const std::optional<QString> &nombre);
// The voucher files of a grouped payment (its thumbnail's tap).
std::optional<PagoVoucherApertura> vouchersDesdeGrupo(const PagoConGastosGrupo &grupo);

// What backs an expense: its payment's vouchers, a fiscal voucher only
// (the user is told where to see it), or nothing.
struct PagoVoucherDeGasto
{
    enum class Tipo { ninguno, tesoreria, fiscal };
    Tipo tipo = Tipo::ninguno;
    std::optional<PagoVoucherApertura> apertura;
};
PagoVoucherDeGasto voucherDeGasto(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto);
extern const QString kAvisoComprobanteFiscal;

// The voucher thumbnails of the screen, one per payment id, shared by every
// tile of that payment while it loads. Failures are never kept: a reload
// drops them so the next build tries again; good thumbnails stay until the
// thumbnails are cleared on purpose (a pull-to-refresh).
class PagosMiniaturasVoucher
{
public:
    using Carga = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    // The payment's thumbnail, started with `cargar` on a miss.
    QCoro::Task<std::optional<QByteArray>> miniatura(qint64 idPago, Carga cargar);
    bool contiene(qint64 idPago) const { return m_entradas.contains(idPago); }
    bool pendiente(qint64 idPago) const;
    // The finished thumbnail (bytes or none); none while missing or loading.
    std::optional<std::optional<QByteArray>> terminada(qint64 idPago) const;
    // Every reload: drops the failed ones, and every one when `todas`.
    void invalidar(bool todas);

private:
    struct Entrada
    {
        AsyncResult<std::optional<QByteArray>> resultado;
        std::optional<std::optional<QByteArray>> valor;
    };
    static QCoro::Task<void> cargarEn(std::shared_ptr<Entrada> entrada, Carga cargar);

    QHash<qint64, std::shared_ptr<Entrada>> m_entradas;
};
