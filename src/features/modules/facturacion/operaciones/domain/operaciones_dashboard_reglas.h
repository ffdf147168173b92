#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <QList>
#include <QString>

// What the SUNAT dashboard decides, without widgets: the issued count, the
// headline state, the rejections that still need attention and where the
// tiles lead.

// The SUNAT total when positive, else the month's documents when at least
// one, else the per-type sum.
qint64 dashboardTotalEmitidos(const OperacionesKpis &kpis);

// "rechazado" when rejections are at least one and not fewer than the
// accepted nor the pending ones; else "pendiente" when anything is pending or
// sent or nothing was accepted; else "aceptado".
QString dashboardEstadoTitular(const OperacionesKpis &kpis);

// The recent rejections that resending can still fix, in their order.
QList<OperacionesRechazoReciente> dashboardRechazosAtencion(const OperacionesKpis &kpis);

// Where a tile leads when tapped.
enum class DashboardDestino { ninguno, emitidos, reenvios };
// "Pendientes": the issued documents while any is pending or sent.
DashboardDestino dashboardDestinoPendientes(const OperacionesKpis &kpis);
// "Rechazados": the resends while a rejection can be fixed, else the issued
// documents; nothing without rejections.
DashboardDestino dashboardDestinoRechazados(const OperacionesKpis &kpis);

// A tile's count: "—" below 1.
QString dashboardConteo(qint64 n);

// The tint of a type's position: the five colours, again from the first.
facets::Argb dashboardTintForIndex(int index);
// The icon of a type label; "article_outlined" for any other.
QString dashboardIconForTipoLabel(const QString &label);
bool dashboardEsTipoGuia(const QString &label);
