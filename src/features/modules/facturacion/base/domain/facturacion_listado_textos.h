#pragma once

#include <QString>

#include <optional>

// The words billing lists put around their rows: the failure panels' reading
// of a load error, card meta lines, the void caption and month labels.

// A load that failed on the network rather than in the service: the stored
// texts of a time-out ("TimeoutException: Future not completed") and of a
// dropped or refused connection ("SocketException: connection …") read so.
bool esErrorConexionFacturacion(const std::optional<QString> &error);
QString mensajeErrorFacturacionAmigable(const QString &error);

QString facturacionMetaSecundariaFacturar(const QString &clienteDocumento, const QString &formaPago,
                                          std::optional<qint64> idServicio = std::nullopt,
                                          const std::optional<QString> &servicioCodigo = std::nullopt);

struct FacturacionMetaGuia
{
    std::optional<QString> fallback;
    std::optional<QString> servicioCodigo;
    std::optional<qint64> idServicio;
    // Given (even blank), it stands in for the vehicle plate.
    std::optional<QString> placas;
    std::optional<QString> vehiculoPlaca;
    std::optional<QString> numeroGrr;
    std::optional<QString> docRelacionado;
};
QString facturacionMetaSecundariaGuia(const FacturacionMetaGuia &guia);
QString facturacionMetaSecundariaWebhook(int eventos, const QString &metodo);
QString facturacionMetaSecundariaBajaComunicacion(const std::optional<QString> &codigoSunat, const QString &detalle);
QString facturacionMetaSecundariaReenvio(const QString &motivo, const std::optional<QString> &detalle,
                                         const std::optional<QString> &codigoSunat);
// "Anulado" for a voided document, "De baja" for one withdrawn or being
// voided; none for every other state.
std::optional<QString> facturacionEtiquetaMontoAnulacion(const QString &estado);
// "2026-03" → "Marzo 2026"; anything else unchanged.
QString facturacionFormatMonthLabel(const QString &mes);

inline const QString kSinExpediente = QStringLiteral("Sin expediente");
