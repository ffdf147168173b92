#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What a daily summary (RC) does: report boletas, or void boletas already reported.
enum class ResumenRcTipo { envio, anulacion };

// "anulacion" or "envio" after trimming and lower-casing; anything else none.
std::optional<ResumenRcTipo> resumenRcTipoFromApi(const std::optional<QString> &texto);

// One daily summary.
struct OperacionResumen
{
    std::optional<qint64> id;
    QString fechaReferencia;
    qint64 cantidadDocumentos = 0;
    QString estado = QStringLiteral("pendiente");
    std::optional<QString> ticket;
    std::optional<QString> identifier;
    std::optional<ResumenRcTipo> tipo;
    std::optional<QString> fechaEnvio;
    std::optional<QString> sunatDescripcion;
    std::optional<QString> sunatCodigo;

    // A state or create reply, or any row as the service wrote it.
    static OperacionResumen fromJson(const QJsonObject &json);
    // A row of the summaries list, after the list-row normalisation: that
    // writes "09" into "tipo" when the service sent neither "tipo" nor
    // "tipo_documento", so such a row takes its kind from "accion".
    static OperacionResumen fromListRow(const QJsonObject &row);

    bool esRechazado() const;
    // Sent to SUNAT already: a sent state, or a ticket.
    bool yaDespachadoSunat() const;
    bool puedeEnviar() const;
    bool puedeConsultarEstado() const;
    // The identifier, else "RC " + the date, else "Resumen RC".
    QString tituloListado() const;
    // "Anulación" or "Envío".
    QString tipoLabel() const;

    OperacionResumen copyWith(qint64 cantidadDocumentosNueva) const;

    static OperacionResumen mergeListadoConDetalle(const OperacionResumen &listado, const OperacionResumen &detalle);

    friend bool operator==(const OperacionResumen &, const OperacionResumen &) = default;
};

// One document inside a daily summary.
struct ResumenRcDocumento
{
    qint64 id = 0;
    QString numero = QStringLiteral("—");
    Decimal total;
    QString estadoSunat = QStringLiteral("pendiente");
    std::optional<QString> cliente;
    std::optional<QString> clienteDocumento;
    std::optional<QString> fechaEmision;
    QString moneda = QStringLiteral("PEN");

    static ResumenRcDocumento fromJson(const QJsonObject &json);

    friend bool operator==(const ResumenRcDocumento &, const ResumenRcDocumento &) = default;
};

// The state reply of one summary: the summary and its documents.
struct ResumenRcDetalle
{
    OperacionResumen resumen;
    QList<ResumenRcDocumento> documentos;

    static ResumenRcDetalle fromJson(const QJsonObject &json);

    friend bool operator==(const ResumenRcDetalle &, const ResumenRcDetalle &) = default;
};

// One boleta to void through a summary.
struct ResumenAnulacionBoleta
{
    qint64 id = 0;
    QString motivo;
    QString tipoDocumento = QStringLiteral("03");

    // "id", "motivo", "tipo_documento", in that order.
    OrderedJsonObject toJson() const;

    friend bool operator==(const ResumenAnulacionBoleta &, const ResumenAnulacionBoleta &) = default;
};

// The digest of the daily-summary queue; the default value is the empty one.
struct ResumenRcColaResumen
{
    qint64 boletasPendientes = 0;
    qint64 resumenesPorEnviar = 0;
    std::optional<QString> mensaje;

    // The queue card's body text.
    QString cuerpoVacio() const;

    friend bool operator==(const ResumenRcColaResumen &, const ResumenRcColaResumen &) = default;
};

// The digest from the pending-boletas count and the month's summaries:
// the sendable ones not rejected, and a message when some were rejected.
ResumenRcColaResumen construirResumenRcCola(qint64 boletasPendientes, const QList<OperacionResumen> &resumenes);
