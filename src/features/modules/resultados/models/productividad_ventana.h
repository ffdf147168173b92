#pragma once

#include "features/modules/servicios/models/servicio.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One service's working window: when it opened, the work and the stoppage
// inside it. The results service and the local computation give the same
// record, so every view treats both alike. Read strictly: a wrong type or an
// unreadable date fails the whole record (throws AppException).
struct ProductividadVentana
{
    qint64 idServicio = 0;
    std::optional<qint64> idEjecutora;
    QString etiqueta;
    QDateTime fechaDesde;
    QDateTime fechaHasta;
    std::optional<QDateTime> fechaHastaCalculada;
    std::optional<QDateTime> fechaInicioTrabajo;
    std::optional<QDateTime> fechaFinTrabajo;
    std::optional<QDateTime> paralizacionDesde;
    std::optional<QDateTime> paralizacionHasta;
    QDateTime inicioClip;
    QDateTime finClip;
    qint64 duracionDias = 0;
    bool completoOk = false;
    std::optional<QString> estadoRemitente;
    std::optional<QString> estadoTransportista;
    std::optional<QString> estadoTicketPeso;
    std::optional<QDateTime> fechaGuiaRemision;
    std::optional<QDateTime> fechaGuiaTransportista;

    static ProductividadVentana fromJson(const QJsonObject &json);
    bool operator==(const ProductividadVentana &) const = default;
};

// One month's answer; any failing item fails the whole answer.
struct VentanasProductividadResponse
{
    QList<ProductividadVentana> items;

    static VentanasProductividadResponse fromJson(const QJsonObject &json);
    bool operator==(const VentanasProductividadResponse &) const = default;
};

// A window with its service: one row of the productivity table and timeline.
struct ProductividadSecuenciaItem
{
    Servicio servicio;
    ProductividadVentana ventana;

    QDateTime inicioGantt() const;
    QDateTime finGantt() const;
    // The dossier code in its short form, else "S" and the service id.
    QString expedienteLabel() const;
};

// Windows whose service is in the map, newest start first, then lowest id.
QList<ProductividadSecuenciaItem> joinVentanasConServicios(const QHash<qint64, Servicio> &servicios,
                                                           const QList<ProductividadVentana> &ventanas);

// Midnight (Lima) of the last day of the value's own month.
QDateTime lastDayOfMonth(const QDateTime &fecha);

// Calendar days of the productivity rules, in Lima: a value reduced to the
// midnight of its own day, and whole days between two values (cut toward zero).
namespace productividad_dias {
QDateTime diaCalendario(const QDateTime &momento);
QDateTime diaCalendario(const QDate &fecha);
qint64 diasEntre(const QDateTime &desde, const QDateTime &hasta);
} // namespace productividad_dias
