#pragma once

#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the read-only quote sheet shows, without widgets.

// One row of a section: label and value on one line, or the value under its
// label (`apilado`); `enfasis` only for the total.
struct CotizacionDetalleFila
{
    QString etiqueta;
    QString valor;
    bool enfasis = false;
    bool apilado = false;
    friend bool operator==(const CotizacionDetalleFila &, const CotizacionDetalleFila &) = default;
};

// The quote a detail map shows: the map when it holds anything, else one
// holding only the id.
CotizacionDocumento cotizacionDetalleDoc(const std::optional<QJsonObject> &detalle, qint64 cotizacionId);
// The service's detail answer, or the failure text when it cannot stand for
// the quote (empty, or an `id` of 0; the quote's id stands in when absent).
std::optional<QString> cotizacionDetalleRechazo(const QJsonObject &answer, qint64 cotizacionId);
inline const QString kCotizacionDetalleIlegible = QStringLiteral("No se pudo interpretar el detalle de la cotización.");

QList<CotizacionDetalleFila> cotizacionFilasCliente(const CotizacionDocumento &d);
QList<CotizacionDetalleFila> cotizacionFilasVigencia(const CotizacionDocumento &d);
QStringList cotizacionLineasDetalle(const CotizacionDocumento &d);
// Subtotal only when above 0 and below the total or beside an IGV; IGV only above 0; the total always.
QList<CotizacionDetalleFila> cotizacionFilasTotales(const CotizacionDocumento &d);
QList<CotizacionDetalleFila> cotizacionFilasContacto(const CotizacionDocumento &d);
QList<CotizacionDetalleFila> cotizacionFilasAdicional(const CotizacionDocumento &d);
