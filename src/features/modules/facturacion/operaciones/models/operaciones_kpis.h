#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The billing dashboard's figures, read from the panel and the SUNAT state
// summary. Every reader takes any JSON shape: a missing key, a null, a value
// of the wrong kind or a text that is no number gives the default.

// One document type's count and amount, in the panel's currency.
struct OperacionesTipoResumen
{
    qint64 count = 0;
    Decimal monto;

    friend bool operator==(const OperacionesTipoResumen &, const OperacionesTipoResumen &) = default;
};

// One of SUNAT's latest rejections.
struct OperacionesRechazoReciente
{
    QString tipo;
    QString numero;
    std::optional<QString> codigoSunat;
    std::optional<QString> motivo;
    std::optional<QString> fecha;

    static OperacionesRechazoReciente fromJson(const QJsonObject &json);
    // A rejection that resending cannot fix: a known code, a message saying
    // the number was already reported, or neither code nor message.
    bool esPermanente() const;
    // "F001-00000012" as "F001-12"; a number without an inner "-" as it is.
    QString numeroDisplay() const;

    friend bool operator==(const OperacionesRechazoReciente &, const OperacionesRechazoReciente &) = default;
};

// One document of the period as the dashboard lists it under its type.
struct OperacionesComprobanteFila
{
    QString numero = QStringLiteral("—");
    std::optional<QString> cliente;
    std::optional<QString> estado;

    // A row of the panel's own period documents.
    static OperacionesComprobanteFila fromJson(const QJsonObject &json);
    // A row of the voucher list.
    static OperacionesComprobanteFila fromListRow(const QJsonObject &row);
    // A row of the dispatch-guide list (the client is the consignee).
    static OperacionesComprobanteFila fromGuiaRow(const QJsonObject &row);

    // "Aceptado", "En proceso", …; an unknown state as stored; empty without one.
    QString estadoLabel() const;

    friend bool operator==(const OperacionesComprobanteFila &, const OperacionesComprobanteFila &) = default;
};

// A type with its count in one SUNAT state.
struct OperacionesSunatTipoConteo
{
    qint64 count = 0;
    QString label;
    QString tipo;

    friend bool operator==(const OperacionesSunatTipoConteo &, const OperacionesSunatTipoConteo &) = default;
};

struct OperacionesTipoEtiquetado
{
    QString label;
    OperacionesTipoResumen resumen;

    friend bool operator==(const OperacionesTipoEtiquetado &, const OperacionesTipoEtiquetado &) = default;
};

// The dashboard figures of one period.
struct OperacionesKpis
{
    std::optional<QString> periodoLabel;
    std::optional<QString> periodoDesde;
    std::optional<QString> periodoHasta;
    Decimal ventasActuales;
    Decimal ventasAnteriores;
    std::optional<Decimal> cambioVentasPorcentaje;
    qint64 documentosActuales = 0;
    qint64 documentosAnteriores = 0;
    std::optional<Decimal> cambioDocumentosPorcentaje;
    QString moneda = QStringLiteral("PEN");
    OperacionesTipoResumen facturas;
    OperacionesTipoResumen boletas;
    OperacionesTipoResumen notasCredito;
    OperacionesTipoResumen notasDebito;
    OperacionesTipoResumen notasVenta;
    OperacionesTipoResumen guiasRemitente;
    OperacionesTipoResumen guiasTransportista;
    // Type key → SUNAT state key → count.
    QMap<QString, QMap<QString, qint64>> sunatPorTipo;
    // Type key → the period's rows of that type.
    QMap<QString, QList<OperacionesComprobanteFila>> documentosPeriodo;
    qint64 totalDocumentos = 0;
    qint64 aceptados = 0;
    qint64 rechazados = 0;
    qint64 pendientes = 0;
    qint64 enviados = 0;
    qint64 anulados = 0;
    qint64 observados = 0;
    Decimal tasaAceptacion; // percent
    QList<OperacionesRechazoReciente> ultimosRechazos;

    // The figures from the panel and, when the service gave one, the state summary.
    static OperacionesKpis merge(const std::optional<QJsonObject> &resumenEstados, const QJsonObject &panel);

    OperacionesKpis copyWithDocumentosPeriodo(const QMap<QString, QList<OperacionesComprobanteFila>> &documentos) const;

    // The types with a count of at least 1 or a non-zero amount, in table order.
    QList<OperacionesTipoEtiquetado> comprobantesPorTipo() const;
    qint64 totalComprobantesPorTipo() const;
    // The period rows of the type with that label; empty for an unknown label.
    QList<OperacionesComprobanteFila> detalleComprobantes(const QString &label) const;
    // The type's label; an unknown key with its "_" as blanks.
    static QString labelSunatTipo(const QString &tipo);
    // Types with at least one document in the state, most first.
    QList<OperacionesSunatTipoConteo> sunatTiposEnEstado(const QString &estado) const;
    // As sunatTiposEnEstado; the group "pendiente" also counts "enviado".
    QList<OperacionesSunatTipoConteo> sunatTiposEnEstadoGrupo(const QString &grupo) const;
    static bool filaCoincideEstadoSunatGrupo(const OperacionesComprobanteFila &fila, const QString &grupo);
    QList<OperacionesComprobanteFila> detalleSunatPorTipoEnEstado(const QString &label, const QString &grupo) const;

    // The seven document type keys, in table order.
    static const QList<QString> &tiposDocumento();
    const OperacionesTipoResumen &resumenTipo(const QString &tipo) const;

    friend bool operator==(const OperacionesKpis &, const OperacionesKpis &) = default;
};

// A voucher's short number: "F001-00000012" as "F001-12"; a number whose
// first "-" is missing, first or last stays as it is (trimmed).
QString numeroCortoComprobante(const QString &numero);

// SUNAT outcome texts (trimmed and lower-cased first), as the summaries and
// voiding communications report them.
bool operacionSunatAceptada(const QString &estado);
bool operacionSunatRechazada(const QString &estado);
// Sent and waiting: blanks read as "_" ("en proceso" is "en_proceso").
bool operacionSunatEnviada(const QString &estado);
