#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/cliente_datos.h"
#include "features/modules/facturacion/base/models/documento_item.h"
#include "features/modules/facturacion/base/models/sunat_totales.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One electronic billing document as the service lists or details it. Reads
// the current row shape and the older flat ("bridge") rows some lists still
// return. A value: new ones come from fromJson, copyWith and the merge.
struct SunatDocumento
{
    qint64 id = 0;
    // The SUNAT code of the document type, set only when it names one of the
    // billing document kinds.
    std::optional<FactDocumentType> tipoDocumento;
    QString serie;
    QString correlativo;
    QString numeroCompleto;
    QString fechaEmision;
    std::optional<QString> fechaVencimiento;
    QString moneda = QStringLiteral("PEN");
    QString formaPago;
    ClienteDatos cliente;
    SunatTotales totales;
    QString sunatStatus = QStringLiteral("PENDIENTE");
    QList<DocumentoItem> items;
    std::optional<QString> urlPdf;
    std::optional<QString> urlXml;
    std::optional<QString> urlCdr;
    std::optional<QString> estadoPago;
    Decimal montoPagado;
    std::optional<QString> observacion;
    std::optional<QString> leyenda;
    std::optional<QString> sunatDescripcion;
    std::optional<QJsonObject> documentoModificado;
    std::optional<Decimal> detraccionMonto;      // > 0 when set
    std::optional<Decimal> detraccionPorcentaje; // > 0 when set
    std::optional<QString> spotEstado;
    std::optional<QString> spotNroConstancia;
    std::optional<QString> spotFechaDeposito;
    // What the service said; none when it said nothing.
    std::optional<bool> puedeDescargarPdfApi;
    std::optional<bool> puedeDescargarXmlApi;
    std::optional<bool> puedeDescargarXmlServicio;
    std::optional<QString> servicioCodigo;
    std::optional<qint64> idServicio; // > 0 when set

    static SunatDocumento fromJson(const QJsonObject &json);
    // Each row read by fromJson, in order; a long list is read on every core.
    static QList<SunatDocumento> listFromJson(const QList<QJsonObject> &rows);

    // Fields given replace the current ones; the others stay.
    struct Cambios
    {
        std::optional<ClienteDatos> cliente;
        std::optional<SunatTotales> totales;
        std::optional<QString> sunatStatus;
        std::optional<QList<DocumentoItem>> items;
        std::optional<QString> formaPago;
        std::optional<QString> fechaVencimiento;
        std::optional<QString> urlPdf;
        std::optional<QString> urlXml;
        std::optional<QString> urlCdr;
        std::optional<QString> observacion;
        std::optional<QString> leyenda;
        std::optional<QString> sunatDescripcion;
        std::optional<QJsonObject> documentoModificado;
        std::optional<Decimal> detraccionMonto;
        std::optional<Decimal> detraccionPorcentaje;
        std::optional<bool> puedeDescargarPdfApi;
        std::optional<bool> puedeDescargarXmlApi;
    };
    SunatDocumento copyWith(const Cambios &cambios) const;

    // A list row completed with a fresh detail of the same document: the
    // SUNAT state never moves backward, the download flags are OR-ed.
    static SunatDocumento mergeListadoConDetalle(const SunatDocumento &listado, const SunatDocumento &detalle);

    bool tienePdf() const;
    bool tieneXml() const;
    bool puedeDescargarPdf() const;
    bool puedeDescargarXml() const;
    bool estaAceptado() const;
    bool estaRechazado() const;
    bool estaPendiente() const;
    std::optional<QString> descripcionPrincipal() const;
    QString motivoCodigo() const;
    QString motivoDescripcion() const;
    // The affected document of a note, "F001-123" (leading zeros of a numeric
    // correlative dropped), else its full number.
    QString referenciaAfectada() const;

    friend bool operator==(const SunatDocumento &, const SunatDocumento &) = default;
};

// The issue date's sorting key: trimmed, cut to its first 10 characters.
QString fechaEmisionOrdenIso(const QString &fechaEmision);
// Newest first: date, then series, then number (numerically), then full
// number, each descending. Negative when a goes first.
int compararEmitidosPorFechaYNumero(const SunatDocumento &a, const SunatDocumento &b);
QList<SunatDocumento> ordenarEmitidosPorFechaYNumero(QList<SunatDocumento> documentos);
