/*
 * Holds the refund report as nested values: the response owns its header records, the purchase
 * lines with their items, the annex rows, the checklist and the preflight result. Each level is
 * filled by its own fromJson and has no link back to its parent. Typed fields serve the data the
 * code reasons about, while figures and annex rows stay as raw maps whose keys are looked up by
 * name. The small accessors work on the stored values at each call and cache nothing.
 */
#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The fuel ISC refund report and the diesel purchase line it shares with the
// diesel-subsidy report. fromJson throws DecodeException on a value of the
// wrong kind (the keys read and then dropped included); a missing key takes
// its default.

struct SubsidioDieselItem
{
    QString descripcion;
    Decimal cantidad;
    // Empty means no gallons were given, which is not the same as 0; the recognised and exceeded
    // gallons below have no such empty state.
    std::optional<Decimal> galones;
    std::optional<Decimal> galonesBrutos;
    Decimal galonesReconocidos;
    Decimal galonesExcedidos;
    Decimal precioUnitario;
    Decimal total;
    Decimal montoSubsidio;
    Decimal montoReconocido;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> placa;
    std::optional<QString> categoriaMtc;
    std::optional<QString> ejecutoraNombre;
    QString producto;
    bool elegible = false;
    bool reconocible = false;
    // Equal to elegible after fromJson; code that changes one by hand has to change the other.
    bool validoSubsidio = false;
    QString estadoEvidencia;
    std::optional<QString> tipoCombustible;

    static SubsidioDieselItem fromJson(const QJsonObject &o);
};

struct SubsidioDieselLinea
{
    qint64 idComprobante = 0;
    // Optional, and a value of 0 or less does not count as a stored file in adjuntosDisponibles().
    std::optional<qint64> idArchivo;
    std::optional<qint64> idSireRow;
    std::optional<QString> fechaEmision;
    std::optional<QString> tipo;
    std::optional<QString> serieNumero;
    std::optional<QString> proveedorNombre;
    std::optional<QString> proveedorRuc;
    QString descripcion;
    // Summed by confirmExportPdfChips() for eligible lines, with an empty value taken as 0.
    std::optional<Decimal> galones;
    std::optional<Decimal> galonesBrutos;
    Decimal galonesReconocidos;
    Decimal galonesExcedidos;
    Decimal montoSubsidio;
    Decimal montoReconocido;
    Decimal cpeTotal;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> placa;
    std::optional<QString> categoriaMtc;
    std::optional<QString> ejecutoraNombre;
    // The text as received; use producto() for comparisons, since this one may be empty, padded or
    // in another case.
    std::optional<QString> productoCrudo;
    // May hold a state outside the three known ones; estadoRendicion() gives the one to branch on.
    QString estadoRendicionCrudo;
    // Starts as true so that a line not filled from JSON counts as pending.
    bool pendienteRendir = true;
    bool elegible = false;
    bool reconocible = false;
    // A fraction and not a percentage: 0.05 stands for 5%.
    std::optional<Decimal> iscPctMes;
    bool iscPctProvisional = false;
    QList<SubsidioDieselItem> items;

    // The state trimmed when it is "rendido", "borrador" or "pendiente_rendir"; else "pendiente_rendir".
    QString estadoRendicion() const;
    QString producto() const { return normProducto(productoCrudo); }
    // The month's ISC share as "5.00%", or "—" when absent or not above 0.
    QString iscPctLabel() const;

    // Trimmed and lower-cased; one of the known products, else "pendiente".
    static QString normProducto(const std::optional<QString> &producto);

    static SubsidioDieselLinea fromJson(const QJsonObject &o);
};

// A supplier row: its keys are only checked for their kinds.
struct SubsidioDieselProveedor
{
    // Called for its checks; the result is an empty record.
    static SubsidioDieselProveedor fromJson(const QJsonObject &o);
};

struct DevolucionIscBeneficioMeta
{
    QString norma;
    QString urlPresentacion;

    static DevolucionIscBeneficioMeta fromJson(const QJsonObject &o);
};

struct DevolucionIscOrganizacion
{
    std::optional<QString> ruc;
    std::optional<QString> razonSocial;
    std::optional<QString> nombreComercial;

    static DevolucionIscOrganizacion fromJson(const QJsonObject &o);
};

struct DevolucionIscFiltro
{
    QString trimestre;
    QString fechaDesde;
    QString fechaHasta;
    // Comes from either of two spellings of its key, the upper-case one first.
    QString per4949;

    static DevolucionIscFiltro fromJson(const QJsonObject &o);
};

struct DevolucionIscMacroProblema
{
    QString anexo;
    qint64 fila = 0;
    QString codigo;
    QString mensaje;
    QString severidad;
    std::optional<QString> referencia;

    // Exact and case-sensitive: every other severity, an empty one included, is not blocking.
    bool bloqueante() const { return severidad == QLatin1String("blocker"); }

    static DevolucionIscMacroProblema fromJson(const QJsonObject &o);
};

struct DevolucionIscPreflightMacro
{
    QString trimestre;
    // "fuera_de_alcance" when the key is missing, so a report without a preflight section still
    // has a state.
    QString estado;
    // The count as received; counting bloqueante() over problemas may give another number.
    qint64 bloqueantes = 0;
    qint64 advertencias = 0;
    QList<DevolucionIscMacroProblema> problemas;

    static DevolucionIscPreflightMacro fromJson(const QJsonObject &o);
};

struct DevolucionIscChecklistItem
{
    bool ok = false;
    QString mensaje;

    static DevolucionIscChecklistItem fromJson(const QJsonObject &o);
};

struct DevolucionIscAnexoRow
{
    // Keys keep their JSON names and the values their JSON types, so check the type before
    // converting, as the two flag methods do.
    QVariantMap datos;

    bool iscConfirmado() const;
    bool iscEsEstimado() const;

    static DevolucionIscAnexoRow fromJson(const QJsonObject &o);
};

struct ReporteDevolucionIscResponse
{
    DevolucionIscBeneficioMeta beneficio;
    DevolucionIscOrganizacion organizacion;
    DevolucionIscFiltro filtro;
    // A raw map, empty when the section is missing; value() on an absent key gives an invalid
    // variant.
    QVariantMap kpis;
    QList<SubsidioDieselLinea> lineas;
    // In all six annex lists the rows have the same type, so only the member's name tells which
    // annex a row belongs to.
    QList<DevolucionIscAnexoRow> anexo1;
    QList<DevolucionIscAnexoRow> anexo1_1;
    QList<DevolucionIscAnexoRow> anexo2;
    QList<DevolucionIscAnexoRow> anexo2_2;
    QList<DevolucionIscAnexoRow> anexo3;
    QList<DevolucionIscAnexoRow> anexo3_1;
    QVariantMap resumen;
    QList<DevolucionIscChecklistItem> checklist;
    DevolucionIscPreflightMacro preflightMacro;

    static ReporteDevolucionIscResponse fromJson(const QJsonObject &o);
};
