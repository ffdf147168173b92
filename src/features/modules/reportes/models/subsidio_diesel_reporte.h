#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/reportes/models/devolucion_isc_reporte.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The diesel-subsidy report; fields bear their JSON keys. fromJson throws
// DecodeException on a value of the wrong kind; a missing key takes its default.

struct SubsidioDieselBeneficioMeta
{
    QString norma;
    Decimal monto_por_galon = Decimal::fromInteger(4);
    QString fecha_compras_desde;
    QString fecha_compras_hasta;
    QString plazo_solicitud_hasta;
    QString url_presentacion;

    static SubsidioDieselBeneficioMeta fromJson(const QJsonObject &o);
};

struct SubsidioDieselOrganizacion
{
    std::optional<QString> ruc;
    std::optional<QString> razon_social;
    std::optional<QString> nombre_comercial;

    static SubsidioDieselOrganizacion fromJson(const QJsonObject &o);
};

struct SubsidioDieselFiltro
{
    QString fecha_desde;
    QString fecha_hasta;

    static SubsidioDieselFiltro fromJson(const QJsonObject &o);
};

// A cap per MTC category: read for its kinds only (the caps that count come per vehicle).
struct SubsidioTopeCategoria
{
    static SubsidioTopeCategoria fromJson(const QJsonObject &o);
};

struct SubsidioVehiculoCupo
{
    QString placa;
    std::optional<QString> categoria_mtc;
    Decimal tope_galones;
    Decimal galones_consumidos;
    Decimal galones_excedidos;

    static SubsidioVehiculoCupo fromJson(const QJsonObject &o);
};

struct ReporteSubsidioDieselResponse
{
    SubsidioDieselBeneficioMeta beneficio;
    SubsidioDieselOrganizacion organizacion;
    SubsidioDieselFiltro filtro;
    QVariantMap kpis;
    QList<SubsidioVehiculoCupo> vehiculos_cupo;
    QList<SubsidioDieselProveedor> proveedores;
    QList<SubsidioDieselLinea> lineas;

    static ReporteSubsidioDieselResponse fromJson(const QJsonObject &o);
};
