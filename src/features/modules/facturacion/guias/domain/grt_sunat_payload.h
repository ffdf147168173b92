#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The SUNAT indicators a carrier's guide may carry.
class GuiaTransportistaIndicadores
{
public:
    GuiaTransportistaIndicadores() = delete;

    static inline const QString subcontratado = QStringLiteral("SUNAT_Envio_IndicadorTrasporteSubcontratado");
    static inline const QString transbordo = QStringLiteral("SUNAT_Envio_IndicadorTransbordoProgramado");
    static inline const QString pagadorRemitente = QStringLiteral("SUNAT_Envio_IndicadorPagadorFlete_Remitente");
    static inline const QString pagadorSubcontratador =
        QStringLiteral("SUNAT_Envio_IndicadorPagadorFlete_Subcontratador");
    static inline const QString pagadorTercero = QStringLiteral("SUNAT_Envio_IndicadorPagadorFlete_Tercero");
    // An older spelling of the subcontracting indicator; never written.
    static inline const QString subcontratadoAntiguo = QStringLiteral("SUNAT_Envio_IndicadorSubcontratado");

    static QStringList build(bool subcontratado, bool transbordo);
    // The names a carrier's guide allows, in their order.
    static QStringList filtrarParaGrt(const QStringList &nombres);
    static bool esIndicadorSubcontratado(const QString &nombre);
};

// Department, province and district read from a route text.
struct GrtUbigeoTexto
{
    std::optional<QString> departamento;
    std::optional<QString> provincia;
    std::optional<QString> distrito;
    friend bool operator==(const GrtUbigeoTexto &, const GrtUbigeoTexto &) = default;
};

// "…, district - province - department": the last three pieces between
// " - " count, so a leading address is skipped; fewer than three give none.
GrtUbigeoTexto grtParseUbigeoTexto(const std::optional<QString> &texto);

// The body of a carrier's dispatch guide built from flat guide data, and its
// checks. `build` is tolerant: it fills defaults and leaves out what it
// cannot build, so that the checks say what is missing.
class GrtSunatPayload
{
public:
    GrtSunatPayload() = delete;

    static OrderedJsonObject build(const QJsonObject &datos);
    // The first problem of a body, or none; ends with validarDocRelacionado.
    static std::optional<QString> validarPayloadFiscora(const QJsonObject &body);
    static std::optional<QString> validarPayloadFiscora(const OrderedJsonObject &body);
    // The first related document's problem, or none.
    static std::optional<QString> validarDocRelacionado(const QJsonObject &body);
    static std::optional<QString> validarDocRelacionado(const OrderedJsonObject &body);

    // A written body read back by key.
    static QJsonObject leer(const OrderedJsonObject &body);
};
