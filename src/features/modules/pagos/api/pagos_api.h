#pragma once

#include "core/api/api_client.h"
#include "core/api/operation_call.h"
#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/modules/pagos/models/pago_con_items_detalle.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// What a payments list asks for.
struct PagosListQuery
{
    std::optional<qint64> idInstrumentoLibro;
    QString mes;
    int limit = 200;
    bool soloComprobanteModoParaTodos = false;
    bool soloPagosRequierenComprobante = false;
};

// What the list of payments with their expenses asks for.
struct PagosAgrupadosQuery
{
    std::optional<qint64> idInstrumentoLibro;
    QString mes;
    int limit = 200;
};

// What the list of expenses to pay asks for.
struct GastosListQuery
{
    std::optional<qint64> idEjecutora;
    QString mes;
    // Sent between 1 and 1000.
    int limit = 500;
    bool pendienteComprobante = false;
};

// The expenses list cannot page: a reply with as many rows as asked for may
// have left some out, and the screens say so ("primeros N").
inline bool gastosPosiblementeCortados(qsizetype filas, int limitePedido)
{
    return filas >= limitePedido;
}

// One application line of a payment: the expense, the amount applied to it,
// whether it needs a voucher and, where a supplier is named, that supplier.
// The client writes it as `id_gasto`, `monto_aplicado`, `requiere_comprobante`
// and `id_tercero`, in that order, leaving out what is none.
struct PagoItemAplicado
{
    qint64 idGasto = 0;
    Decimal montoAplicado;
    std::optional<bool> requiereComprobante;
    std::optional<qint64> idTercero;
};

// A new draft payment, as the payment sheet prepares it.
struct PagoRegistro
{
    QDate fechaPago;
    qint64 idInstrumentoLibro = 0;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString metodo = QStringLiteral("transferencia");
    QList<PagoItemAplicado> items;
    std::optional<QString> referencia;
    std::optional<QString> nombrePdfVoucher;
    std::optional<QString> pagoFileId;
    std::optional<QString> modalidad;
    std::optional<QString> medioPago;
    bool confirmarMontoAlto = false;
    std::optional<qint64> idBilletera;
    std::optional<OrderedJsonObject> metaJson;
    std::optional<Decimal> comisionBancaria;
};

// The changes to a draft payment.
struct PagoBorradorCambio
{
    qint64 idPago = 0;
    PagoRegistro datos;
    bool validarFondos = false;
};

// The payables endpoints, always under "/api/auth".
class PagosApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds kUploadLimit{90000};

    PagosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
             std::chrono::milliseconds uploadLimit = kUploadLimit);

    // The ledger balance of one instrument, up to `hasta` when given. An
    // answer without a readable `saldo` fails: an unknown balance is no 0.
    QCoro::Task<Decimal> getSaldoInstrumentoLibro(qint64 idInstrumento, std::optional<QDate> hasta);
    QCoro::Task<QList<Pago>> listPagos(PagosListQuery query);
    QCoro::Task<QList<PagoConGastosGrupo>> listPagosAgrupadosConGastos(PagosAgrupadosQuery query);
    QCoro::Task<QList<GastoPendiente>> listGastos(GastosListQuery query);
    // Fails with "Pago no encontrado" on 404.
    QCoro::Task<PagoConItemsDetalle> obtenerPagoConItems(qint64 idPago);
    QCoro::Task<QList<qint64>> idsGastoExcepcionTesoreriaRequerida(qint64 idPago);
    // With a payment id the whole payment's expenses are closed and `idsGasto`
    // is ignored; with neither it fails before any request.
    QCoro::Task<QList<qint64>> cerrarGastosSinPago(std::optional<qint64> idPago, QList<qint64> idsGasto, QString motivo,
                                                   QString tipoCierre);
    // Always stored as a draft. A treasury refusal throws TesoreriaApiException.
    QCoro::Task<Pago> crearPago(PagoRegistro pago);
    QCoro::Task<Pago> actualizarPagoBorrador(PagoBorradorCambio cambio);
    QCoro::Task<Pago> confirmarPagoBorrador(qint64 idPago);
    // One PDF part "file"; the name gets ".pdf" when it lacks it.
    QCoro::Task<VoucherSubido> uploadVoucher(QString nombre, QByteArray bytes);
    // A stored file first when the reference names one, else the voucher
    // endpoint; none when neither gives bytes.
    QCoro::Task<std::optional<QByteArray>> downloadVoucher(QString referencia, std::optional<QString> nombre,
                                                           std::optional<qint64> idPago);
    // A stored file by archive id; none on a refused status.
    QCoro::Task<std::optional<QByteArray>> descargarArchivoPorId(qint64 idArchivo);
    // The supplier suggestions of an economic concept; empty unless 200.
    QCoro::Task<QList<QJsonObject>> candidatosProveedorResolvidos(qint64 idEconomico);

    // `saldo` of the reply's `data` object when it holds one, else the
    // top-level `saldo`; none when the reply is no object or `saldo` is no
    // amount.
    static std::optional<Decimal> readSaldo(const QJsonValue &reply);
    // The reply itself when a list, else `items`, else `data.items`, else `data`
    // when a list; entries that are not objects or fail to read are left out.
    static QList<Pago> readPagos(const QJsonValue &reply);
    static QList<PagoConGastosGrupo> readPagosAgrupados(const QJsonValue &reply);
    static QList<GastoPendiente> readGastos(const QJsonValue &reply);
    // The bodies of a new payment and of a draft's changes, keys in the
    // service's order.
    static OrderedJsonObject crearPagoBody(const PagoRegistro &pago);
    static OrderedJsonObject actualizarPagoBody(const PagoBorradorCambio &cambio);

private:
    QCoro::Task<Pago> guardarPago(QByteArray method, QUrl url, std::optional<QByteArray> body, QString fallo,
                                  bool rechazoTesoreria);

    std::chrono::milliseconds m_uploadLimit;
};
