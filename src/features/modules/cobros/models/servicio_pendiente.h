#pragma once

#include "core/formatting/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A transport service as receivables sees it: billed, collected and pending,
// its SPOT detraction and who bears it.
struct ServicioPendiente
{
    qint64 idServicio = 0;
    std::optional<qint64> idCliente;
    std::optional<QDateTime> fechaServicio;
    // The dossier code.
    std::optional<QString> codigo;
    std::optional<QString> numeroGuiaRemision;
    std::optional<QString> origen;
    std::optional<QString> destino;
    std::optional<QString> descripcionCarga;
    Decimal montoTotal;
    QString moneda = QStringLiteral("PEN");
    Decimal cobrado;
    Decimal pendiente;
    Decimal montoDetraccion;
    // "cliente", "empresa", "exonerada" or another text.
    std::optional<QString> modoDetraccion;
    std::optional<qint64> idGastoDetraccion;
    std::optional<qint64> idResolucionDetraccion;
    Decimal pendienteDetraccion;
    Decimal cobradoNeto;
    Decimal cobradoDetraccion;
    bool requiereGestionDetraccion = false;
    std::optional<QString> clienteNombre;
    std::optional<QString> clienteNroDoc;
    std::optional<qint64> idEjecutora;
    std::optional<QString> ejecutoraNombre;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoAmbito;

    // Throws DecodeException when `id_servicio` is not a whole number.
    static ServicioPendiente fromJson(const QJsonObject &json);

    QString clienteLabel() const;
    QString descripcionCorta() const;
    // SUNAT's SPOT: a detraction amount decides alone; without one, a soles
    // service of road freight (code 027, the default) is subject above S/ 400.
    bool operacionSujetaDetraccionSpot() const;
    bool modoDetraccionAsignado() const;
    bool debeElegirDetraccion() const;
    // The decision recorded: mode and resolution set, the expense kept when
    // none is given, no decision needed any more.
    ServicioPendiente copyWith(std::optional<qint64> idGasto, qint64 idResolucion,
                               std::optional<QString> modo) const;

    bool operator==(const ServicioPendiente &) const = default;
};
