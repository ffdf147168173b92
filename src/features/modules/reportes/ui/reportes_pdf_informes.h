#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/reportes/models/cuentas_reporte.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <functional>

// An amount and its currency code as the reports print them. It runs on the
// report's worker: pass a formatter that reads no shared state.
using FormatearMonto = std::function<QString(Decimal monto, const QString &moneda)>;

// The three report PDFs. Each takes its inputs by value and builds on a
// worker (runFileWork) so the window keeps painting; the blocking builders
// are for that worker and for tests. A summary amount that is present but no
// number, an unreadable annex image and a failure of the PDF writer fail the
// build with an AppException.

struct InformeServiciosEntrada
{
    QList<ServicioTrazabilidad> servicios;
    QString periodoLabel;
    QString generadoEn;
    QVariantMap kpis;
    QStringList bloques;
    FormatearMonto formatearMonto;
};
QByteArray reporteServiciosToPdfInformeBloqueante(const InformeServiciosEntrada &entrada);
QCoro::Task<QByteArray> reporteServiciosToPdfInforme(InformeServiciosEntrada entrada);

struct InformeEventualesEntrada
{
    QList<GastoTrazabilidad> gastos;
    QString ambito;
    QString periodoLabel;
    QString generadoEn;
    QVariantMap kpis;
    QStringList bloques;
    FormatearMonto formatearMonto;
};
QByteArray reporteEventualesToPdfInformeBloqueante(const InformeEventualesEntrada &entrada);
QCoro::Task<QByteArray> reporteEventualesToPdfInforme(InformeEventualesEntrada entrada);

// The encoded annex pages of the report, at most this many bytes: a
// report is built in memory.
inline constexpr qint64 kAnexosBytesMaximo = 256LL * 1024 * 1024;

struct InformeCuentasEntrada
{
    QList<CuentaReporte> cuentas;
    QString lado;
    QString ladoLabel;
    QString periodoLabel;
    QString generadoEn;
    QVariantMap kpis;
    std::function<QString(const QString &estado)> labelEstado;
    bool verMovimientos = false;
    // "pago:<id_ref>" or "cobro:<id_ref>" (0 without one) → voucher pages.
    QHash<QString, QList<QByteArray>> paginasVoucher;
    FormatearMonto formatearMonto;
    qint64 anexosBytesMaximo = kAnexosBytesMaximo;
};
struct InformeCuentasResultado
{
    QByteArray pdf;
    // Vouchers left out of the annex once it reached its ceiling.
    int vouchersOmitidos = 0;
};
// What the caller tells the user when vouchers were left out; empty when none.
QString textoVouchersOmitidos(int omitidos);
InformeCuentasResultado reporteCuentasToPdfInformeBloqueante(const InformeCuentasEntrada &entrada);
QCoro::Task<InformeCuentasResultado> reporteCuentasToPdfInforme(InformeCuentasEntrada entrada);
