#pragma once

#include "features/modules/facturacion/guias/domain/grt_servicio_mapper.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the list of trips waiting for a carrier's guide shows of each trip,
// and the local filters the guides hub hands it.
namespace grt_pendientes {

// The shipper's document the hub's client filter compares; empty when none.
QString clienteDocumento(const GrtPendienteItem &item);
// "Revisar GRR" when the shipper's guide stands in, else "Emitir guía".
QString accionEtiqueta(const GrtPendienteItem &item);
QString placa(const GrtPendienteItem &item);
// "start → end", the one point there is, or "—".
QString rutaCorta(const GrtPendienteItem &item);
QString remitenteRazon(const GrtPendienteItem &item);
QString numeroGuiaRemision(const GrtPendienteItem &item);
// The trip's date the month filter reads (`fecha_servicio`), empty when none.
QString fechaServicio(const GrtPendienteItem &item);
// The card's route and plate line.
QString rutaYPlaca(const GrtPendienteItem &item);
// A row's id in the list: the trip's id, else a number made from its code.
qint64 claveFila(const GrtPendienteItem &item);

// The look of a case's chip: label, colour (0xAARRGGBB) and outlined icon.
struct CasoAspecto
{
    QString etiqueta;
    quint32 color;
    QString icono;
};
CasoAspecto casoAspecto(GrtCasoFlujo flujo);

struct Filtro
{
    // None or empty: every month.
    std::optional<QSet<QString>> meses;
    // None or blank: every client.
    std::optional<QString> clienteDocumento;

    bool conMeses() const { return meses && !meses->isEmpty(); }
    bool conCliente() const { return clienteDocumento && !clienteDocumento->trimmed().isEmpty(); }
};

// Two month selections are equal when both are none or hold the same months.
bool mismosMeses(const std::optional<QSet<QString>> &a, const std::optional<QSet<QString>> &b);

QList<GrtPendienteItem> enMeses(const QList<GrtPendienteItem> &items, const Filtro &filtro);
// The items the list shows: those of the months, then of the client.
QList<GrtPendienteItem> visibles(const QList<GrtPendienteItem> &items, const Filtro &filtro);

// The banner of an empty list: positive only when nothing waits and nothing filters.
struct Vacio
{
    bool positivo = false;
    std::optional<QString> titulo;
    QString mensaje;

    friend bool operator==(const Vacio &, const Vacio &) = default;
};
Vacio vacio(const QString &busqueda, const Filtro &filtro, const QList<GrtPendienteItem> &items);

} // namespace grt_pendientes
