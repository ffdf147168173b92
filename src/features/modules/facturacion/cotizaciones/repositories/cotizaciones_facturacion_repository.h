#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/cotizaciones/api/cotizaciones_facturacion_api.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_formulario.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The quote calls of the quotes client under their deadlines: 45 s, 90 s for
// a quote's PDF. A conversion is sent once and never retried.
class CotizacionesFacturacionRepository
{
public:
    struct Limites
    {
        std::chrono::milliseconds facturacion{45000};
        std::chrono::milliseconds archivos{90000};
    };

    explicit CotizacionesFacturacionRepository(CotizacionesFacturacionApi &api)
        : CotizacionesFacturacionRepository(api, Limites{}) {}
    CotizacionesFacturacionRepository(CotizacionesFacturacionApi &api, Limites limites) : m_api(api), m_limites(limites) {}

    CotizacionesFacturacionApi &api() const { return m_api; }

    // A quote as a normalised row; a refused relay or answer fails with the
    // service's hint, an empty line, then the refusal's own text.
    QCoro::Task<QJsonObject> cotizacionObtenerDetalle(qint64 id);
    QCoro::Task<QJsonObject> cotizacionCrearDocumento(CotizacionFormulario form);
    QCoro::Task<QJsonObject> cotizacionActualizarDocumento(qint64 id, CotizacionFormulario form);
    // These hand the relay envelope back as received, for the caller to judge.
    QCoro::Task<QJsonObject> cotizacionEnviar(qint64 id);
    QCoro::Task<QJsonObject> cotizacionAceptar(qint64 id);
    QCoro::Task<QJsonObject> cotizacionRechazar(qint64 id);
    QCoro::Task<QJsonObject> cotizacionActualizarEstado(qint64 id, QString estado);
    // "aceptada", "rechazada" and "vigente" (any case, blanks around) take
    // their own endpoints; any other state goes to the state endpoint as given.
    QCoro::Task<QJsonObject> cotizacionCambiarEstado(qint64 id, QString estado);
    // Sent once and never retried: after a time-out or a lost answer the
    // caller asks before offering it again.
    QCoro::Task<QJsonObject> cotizacionConvertir(OrderedJsonObject body, qint64 id);
    QCoro::Task<QJsonObject> cotizacionesPendientesConversion();
    QCoro::Task<QList<CotizacionResumen>> listarCotizacionesResumen();
    // The list and the count the service says it has (none when it says none).
    struct CotizacionesResumenLista
    {
        QList<CotizacionResumen> cotizaciones;
        std::optional<qint64> total;
    };
    QCoro::Task<CotizacionesResumenLista> listarCotizacionesResumenConTotal();
    QCoro::Task<QByteArray> downloadCotizacionPdf(qint64 id);

private:
    CotizacionesFacturacionApi &m_api;
    Limites m_limites;
};
