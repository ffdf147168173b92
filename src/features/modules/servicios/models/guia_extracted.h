#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the service's document reader extracted from a shipper's guide, a
// carrier's guide or a weight ticket. Its answers name the same value in
// several ways, so each field is read from a list of keys, the first
// non-empty one winning. Texts are kept trimmed and never empty.
struct GuiaExtracted
{
    std::optional<QString> numeroGuiaRemision;
    std::optional<QString> numeroGuiaTransportista;
    // The shipper's guide a carrier's guide refers to (read only with a carrier's guide number).
    std::optional<QString> numeroGuiaRemisionRelacionado;
    // The document's date read from `fechaTexto` by the day/month/year reader.
    std::optional<QDate> fecha;
    std::optional<QString> fechaTexto;
    std::optional<QString> numeroTicketPeso;
    std::optional<double> pesoTicket;
    std::optional<QString> unidadTicket;
    std::optional<QString> fechaTicketPeso;
    std::optional<QString> remitenteRuc;
    std::optional<QString> remitenteRazon;
    std::optional<QString> destinatarioRuc;
    std::optional<QString> destinatarioRazon;
    std::optional<QString> transportistaRuc;
    std::optional<QString> transportistaRazon;
    std::optional<QString> puntoPartida;
    std::optional<QString> puntoLlegada;
    std::optional<QString> materialDescripcion;
    std::optional<double> materialCantidad;
    std::optional<QString> materialUnidad;
    std::optional<double> pesoBrutoTotal;
    std::optional<QString> pesoBrutoUnidad;
    std::optional<QString> placaPrincipal;
    std::optional<QString> placaSecundaria;
    std::optional<QString> conductorNombre;
    std::optional<QString> conductorDni;
    std::optional<QString> conductorLicencia;

    // Never fails on content: what cannot be read is none.
    static GuiaExtracted fromJson(const QJsonObject &json);

    // The shipper's guide number, else the carrier's, else none.
    std::optional<QString> numeroGuiaPrincipal() const;
    // One line for previews: "<material> · <cantidad> <unidad>", else
    // "PESO BRUTO: <peso> <unidad>", else "—".
    QString materialOrPesoPreview() const;
};

// A stored number as the shortest text that reads back the same, always with a fraction: 30 → "30.0".
QString guiaNumeroTexto(double value);
