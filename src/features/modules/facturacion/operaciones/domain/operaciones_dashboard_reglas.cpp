/*
 * Reduces the dashboard's KPI figures to a count, a headline state, tile destinations, tints and
 * icons. Each function computes its answer from its arguments alone, so call order does not
 * matter. The rejected tile reuses the attention list, which keeps its destination in step with
 * the rejections shown as fixable.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_dashboard_reglas.h"

#include <array>

qint64 dashboardTotalEmitidos(const OperacionesKpis &kpis)
{
    if (kpis.totalDocumentos > 0)
        return kpis.totalDocumentos;
    if (kpis.documentosActuales >= 1)
        return kpis.documentosActuales;
    return kpis.totalComprobantesPorTipo();
}

QString dashboardEstadoTitular(const OperacionesKpis &kpis)
{
    const qint64 pendientes = kpis.pendientes;
    // Ties go to the rejections: 3 rejected, 3 accepted and 2 pending give "rechazado". `enviados`
    // takes no part in this comparison.
    if (kpis.rechazados >= 1 && kpis.rechazados >= kpis.aceptados && kpis.rechazados >= pendientes)
        return QStringLiteral("rechazado");
    // One pending document is enough to outweigh 50 accepted ones. With all counts at zero the
    // answer is also "pendiente".
    if (kpis.pendientes > 0 || kpis.enviados > 0 || kpis.aceptados == 0)
        return QStringLiteral("pendiente");
    return QStringLiteral("aceptado");
}

QList<OperacionesRechazoReciente> dashboardRechazosAtencion(const OperacionesKpis &kpis)
{
    QList<OperacionesRechazoReciente> out;
    for (const OperacionesRechazoReciente &r : kpis.ultimosRechazos)
        if (!r.esPermanente())
            out.append(r);
    return out;
}

DashboardDestino dashboardDestinoPendientes(const OperacionesKpis &kpis)
{
    return kpis.pendientes + kpis.enviados >= 1 ? DashboardDestino::emitidos : DashboardDestino::ninguno;
}

DashboardDestino dashboardDestinoRechazados(const OperacionesKpis &kpis)
{
    if (kpis.rechazados < 1)
        return DashboardDestino::ninguno;
    // When `ultimosRechazos` holds only permanent rejections, or none, the list is empty and the
    // tile leads to the issued documents.
    return dashboardRechazosAtencion(kpis).isEmpty() ? DashboardDestino::emitidos : DashboardDestino::reenvios;
}

QString dashboardConteo(qint64 n)
{
    return n < 1 ? QStringLiteral("—") : QString::number(n);
}

facets::Argb dashboardTintForIndex(int index)
{
    static constexpr std::array<facets::Argb, 5> kPaleta{0xFF6366F1, 0xFFF59E0B, 0xFF8B5CF6, 0xFF0D9488, 0xFF7C3AED};
    const int n = int(kPaleta.size());
    // The second modulo keeps negative positions in range, as C++ gives −1 % 5 = −1: that becomes
    // 4, the last colour. Position 7 gives 2.
    return kPaleta[std::size_t(((index % n) + n) % n)];
}

QString dashboardIconForTipoLabel(const QString &label)
{
    static const QList<std::pair<QString, QString>> iconos{
        {QStringLiteral("Facturas"), QStringLiteral("description_outlined")},
        {QStringLiteral("Boletas"), QStringLiteral("receipt_outlined")},
        {QStringLiteral("Notas de crédito"), QStringLiteral("remove_circle_outline")},
        {QStringLiteral("Notas de débito"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("Notas de venta"), QStringLiteral("note_alt_outlined")},
        {QStringLiteral("GR remitente"), QStringLiteral("outbox_outlined")},
        {QStringLiteral("GRT transportista"), QStringLiteral("local_shipping_outlined")},
    };
    // The label must match exactly, capitals and accents included.
    for (const auto &[l, icono] : iconos)
        if (l == label)
            return icono;
    return QStringLiteral("article_outlined");
}

bool dashboardEsTipoGuia(const QString &label)
{
    // Same spellings as the two guide entries of the icon table; change them together.
    return label == QLatin1String("GR remitente") || label == QLatin1String("GRT transportista");
}
