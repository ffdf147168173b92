#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The filling stations of the diesel subsidy; fields bear their JSON keys.
// fromJson throws DecodeException on a value of the wrong kind.

// A recorded station (the pump's own address).
struct SubsidioGrifo
{
    QString ruc_grifo;
    QString codigo_grifo;
    QString direccion;

    static SubsidioGrifo fromJson(const QJsonObject &o);
};

// A RUC found on fuel invoices that has no recorded station.
struct SubsidioGrifoPendiente
{
    QString ruc_grifo;
    std::optional<QString> sugerencia_direccion;
    std::optional<qint64> sugerencia_id_ubigeo;

    static SubsidioGrifoPendiente fromJson(const QJsonObject &o);
};

struct SubsidioGrifosPendientesResponse
{
    qint64 lineas_listas = 0;
    qint64 lineas_omitidas_grifo = 0;
    QList<SubsidioGrifoPendiente> pendientes;
    QList<SubsidioGrifo> grifos;

    static SubsidioGrifosPendientesResponse fromJson(const QJsonObject &o);
};
