#pragma once

#include <QList>
#include <QString>

#include <optional>

// The billing document kinds the client knows. The order of `values()` is
// the lookup order of desdeCodigo().
class FactDocumentType
{
public:
    enum Value {
        factura,
        boleta,
        notaCredito,
        notaDebito,
        guiaRemision,
        guiaTransportista,
        retencion,
        notaVenta,
        cotizacion,
        comunicacionBaja,
        resumenDiario,
    };

    constexpr FactDocumentType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The SUNAT code (or the service's own for kinds SUNAT has none for).
    QString codigoSunat() const;
    // The label users read ("Factura", "Nota de crédito", …).
    QString etiqueta() const;
    // The collection's path segment under "/api/v1/facturacion".
    QString segmento() const;
    // "factura", "notaCredito", …
    QString nombre() const;
    // "FactDocumentType." + nombre().
    QString toString() const;

    static const QList<FactDocumentType> &values();
    // The first kind whose code equals `codigo` exactly (case and blanks count).
    static std::optional<FactDocumentType> desdeCodigo(const std::optional<QString> &codigo);
    // A SUNAT or service code first, then a kind's name, segment or label
    // (any case), in the kinds' order; none for a blank or unknown text.
    static std::optional<FactDocumentType> desdeTexto(const QString &texto);
    // The resource kind when it reads as a kind, else the type text.
    static std::optional<FactDocumentType> desdeRecurso(const std::optional<QString> &tipoRecurso,
                                                        const QString &tipoDocumento);

private:
    Value m_value;
};
