#pragma once

#include "features/modules/pagos/domain/pagos_listado_filtros.h"
#include "features/modules/pagos/domain/pagos_seleccion.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// What the payables screen holds between rebuilds and never stores: a new
// screen starts in "Por pagar", "Lista plana", with no selection and no filters.
struct PagosScreenState
{
    // The listing state (`filtros.listado`), the dossier filter
    // (`filtros.expediente`) and the eight KPI selections.
    PagosFiltros filtros;
    // In "Pagados": true = "Por operación", false = "Lista plana".
    bool pagadosPorOperacion = false;
    // A confirmed payment is being opened read-only.
    bool abriendoPagoConsulta = false;
    PagosSeleccion seleccion;
    // The voucher thumbnails are PagosAccionesPago's (one per payment, shared by its tiles).
    // A sanity pass of the KPI selections is scheduled for after this event.
    bool kpiPagarSanityPendiente = false;

    PagosListadoVista listadoVista() const { return filtros.listado; }
};
