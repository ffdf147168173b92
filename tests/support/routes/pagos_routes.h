/*
 * Gives the payables' paths: constants for the fixed addresses and functions that write a decimal
 * id into one. kPagos ends in a slash and the built paths do not, so pagoPath(8) is kPagos
 * followed by 8.
 */
#pragma once

#include <QString>

// The payables' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kPagos = QStringLiteral("/api/auth/pagos/");
inline const QString kPagosGastos = QStringLiteral("/api/auth/pagos/gastos");
inline const QString kPagosAgrupados = QStringLiteral("/api/auth/pagos/agrupados-con-gastos");
inline const QString kPagosCerrarSinPago = QStringLiteral("/api/auth/pagos/cerrar-gastos-sin-pago");
inline const QString kPagosVoucherDescarga = QStringLiteral("/api/auth/pagos/voucher/download");
inline const QString kPagosSubirVoucher = QStringLiteral("/api/auth/pagos/upload-voucher");

inline QString pagoPath(qint64 id)
{
    return QStringLiteral("/api/auth/pagos/") + QString::number(id);
}

inline QString pagoConfirmarPath(qint64 id)
{
    return QStringLiteral("/api/auth/pagos/") + QString::number(id) + QStringLiteral("/confirmar");
}

// Id first, then the suffix: id 8 gives pagos/8/excepcion-tesoreria-requerida.
inline QString pagoExcepcionTesoreriaPath(qint64 id)
{
    return QStringLiteral("/api/auth/pagos/") + QString::number(id) + QStringLiteral("/excepcion-tesoreria-requerida");
}

// The id comes last here, after a fixed segment: id 3 gives pagos/saldo-instrumento/3, whereas
// pagoPath(3) gives pagos/3.
inline QString pagosSaldoInstrumentoPath(qint64 id)
{
    return QStringLiteral("/api/auth/pagos/saldo-instrumento/") + QString::number(id);
}

} // namespace test_routes
