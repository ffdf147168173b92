/*
 * Maps each billing document kind to its fixed texts and back again. One table holds a row per
 * kind, the text getters index it with the enum value, and the reverse lookups walk values()
 * through those same getters, so both directions share one source. desdeRecurso() relies on
 * desdeTexto(), which tries desdeCodigo() before it compares names, segments and labels.
 */
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <iterator>

namespace {

struct Fila
{
    const char *nombre;
    const char *codigo;
    // UTF-16, since the labels carry accents; the other columns are plain ASCII and can be read as
    // Latin-1.
    const char16_t *etiqueta;
    const char *segmento;
};

// Indexed by FactDocumentType::Value.
constexpr Fila kFilas[] = {
    {"factura", "01", u"Factura", "invoices"},
    {"boleta", "03", u"Boleta", "boletas"},
    {"notaCredito", "07", u"Nota de crédito", "credit-notes"},
    {"notaDebito", "08", u"Nota de débito", "debit-notes"},
    {"guiaRemision", "09", u"Guía de remisión remitente", "dispatch-guides"},
    {"guiaTransportista", "31", u"Guía de remisión transportista", "dispatch-guides-transportista"},
    {"retencion", "20", u"Retención", "retentions"},
    {"notaVenta", "NV", u"Nota de venta", "nota-ventas"},
    {"cotizacion", "COT", u"Cotización", "cotizaciones"},
    {"comunicacionBaja", "RA", u"Comunicación de baja", "voided-documents"},
    {"resumenDiario", "RC", u"Resumen diario", "daily-summaries"},
};
// Stops the build when a row is added or dropped without its enum value: 11 rows against 10 + 1.
// It checks the count alone, so two swapped rows would still compile and exchange their texts.
static_assert(std::size(kFilas) == FactDocumentType::resumenDiario + 1);

const Fila &fila(FactDocumentType type)
{
    return kFilas[static_cast<FactDocumentType::Value>(type)];
}

} // namespace

QString FactDocumentType::codigoSunat() const
{
    return QString::fromLatin1(fila(*this).codigo);
}

QString FactDocumentType::etiqueta() const
{
    return QString::fromUtf16(fila(*this).etiqueta);
}

QString FactDocumentType::segmento() const
{
    return QString::fromLatin1(fila(*this).segmento);
}

QString FactDocumentType::nombre() const
{
    return QString::fromLatin1(fila(*this).nombre);
}

QString FactDocumentType::toString() const
{
    return QStringLiteral("FactDocumentType.") + nombre();
}

const QList<FactDocumentType> &FactDocumentType::values()
{
    static const QList<FactDocumentType> all = [] {
        QList<FactDocumentType> list;
        // The bound is inclusive and takes resumenDiario as the last enumerator; a kind declared
        // after it would be left out of the lookups.
        for (int i = 0; i <= resumenDiario; ++i)
            list << FactDocumentType(static_cast<Value>(i));
        return list;
    }();
    return all;
}

std::optional<FactDocumentType> FactDocumentType::desdeCodigo(const std::optional<QString> &codigo)
{
    if (!codigo)
        return std::nullopt;
    for (const FactDocumentType type : values()) {
        if (type.codigoSunat() == *codigo)
            return type;
    }
    return std::nullopt;
}

std::optional<FactDocumentType> FactDocumentType::desdeTexto(const QString &texto)
{
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty())
        return std::nullopt;
    // Codes match with their exact case, so "RA" gives comunicacionBaja here, while "ra" goes on
    // to the loop and finds nothing.
    if (const std::optional<FactDocumentType> porCodigo = desdeCodigo(limpio))
        return porCodigo;
    const QString bajo = limpio.toLower();
    for (const FactDocumentType tipo : values()) {
        if (bajo.compare(tipo.nombre(), Qt::CaseInsensitive) == 0
            || bajo.compare(tipo.segmento(), Qt::CaseInsensitive) == 0
            || bajo.compare(tipo.etiqueta(), Qt::CaseInsensitive) == 0)
            return tipo;
    }
    return std::nullopt;
}

std::optional<FactDocumentType> FactDocumentType::desdeRecurso(const std::optional<QString> &tipoRecurso,
                                                              const QString &tipoDocumento)
{
    if (tipoRecurso && !tipoRecurso->trimmed().isEmpty()) {
        // An unknown resource text does not end the search: "xyz" with the type "03" still gives
        // boleta.
        if (const std::optional<FactDocumentType> tipo = desdeTexto(*tipoRecurso))
            return tipo;
    }
    return desdeTexto(tipoDocumento);
}
