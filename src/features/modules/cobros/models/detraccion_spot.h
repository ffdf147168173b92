#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One SPOT detraction of a sale, as the detractions follow-up lists it.
struct DetraccionSpotItem
{
    qint64 idResolucion = 0;
    qint64 idServicio = 0;
    std::optional<QString> codigoServicio;
    std::optional<QDate> fecha;
    std::optional<QString> clienteNombre;
    std::optional<QString> clienteRuc;
    std::optional<QString> serie;
    std::optional<QString> numero;
    // Series and number joined by "-".
    std::optional<QString> nroComprobante;
    Decimal montoTotal;
    Decimal montoDetraccion;
    // Who bears it: "cliente", "empresa", …
    QString modo;
    // "pendiente" until deposited, "constancia" once the certificate exists.
    QString estadoSpot;
    std::optional<QString> nroConstancia;
    std::optional<QString> archivoConstanciaFileId;
    bool pagoConfirmado = false;
    bool pendienteDesignacion = false;
    bool puedeEditarModo = false;
    std::optional<QString> motivoBloqueoModo;

    static DetraccionSpotItem fromJson(const QJsonObject &json);

    bool esEmpresa() const;
    bool esCliente() const;
    bool puedeTxtMasivo() const;
    bool tieneConstancia() const;
    bool tieneArchivoConstancia() const;

    bool operator==(const DetraccionSpotItem &) const = default;
};

// Newest date first, then the highest series, correlative and voucher
// number; negative when `a` goes first.
int compararDetraccionesPorFechaYNumero(const DetraccionSpotItem &a, const DetraccionSpotItem &b);
QList<DetraccionSpotItem> ordenarDetraccionesPorFechaYNumero(QList<DetraccionSpotItem> items);

// Who bears a service's detraction, as the service recorded it.
struct DetraccionResolverResult
{
    qint64 idResolucion = 0;
    QString modo;
    std::optional<qint64> idGasto;

    // Throws DecodeException when `id_resolucion` or `id_servicio` is not a
    // whole number.
    static DetraccionResolverResult fromJson(const QJsonObject &json);

    bool operator==(const DetraccionResolverResult &) const = default;
};
