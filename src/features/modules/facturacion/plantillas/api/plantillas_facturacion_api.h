#pragma once

#include "features/modules/facturacion/base/api/facturacion_api.h"

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"
#include "features/modules/facturacion/base/models/plantilla_contexto_ejemplo.h"

// The billing client of invoice templates and their preview.
class PlantillasFacturacionApi : public FacturacionApi
{
public:
    PlantillasFacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
        : FacturacionApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId)) {}

    // ---- billing templates ----
    // A 2xx answer's "data" rows; an absent "data" is no templates. Rows
    // that are no objects, or an ill-typed id, fail the whole list.
    QCoro::Task<QList<ModeloFacturacion>> obtenerModelosFacturacion(std::chrono::milliseconds deadline = kDeadline);
    // The editor's body goes as written, keys in its order.
    QCoro::Task<ModeloFacturacion> crearModeloFacturacion(OrderedJsonObject body,
                                                          std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<ModeloFacturacion> actualizarModeloFacturacion(qint64 id, OrderedJsonObject body,
                                                               std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<void> eliminarModeloFacturacion(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // A client's example trip for the template preview; an
    // "id_servicio_ejemplo" that is neither a number nor null fails.
    QCoro::Task<PlantillaContextoEjemplo> obtenerContextoPlantilla(qint64 idCliente,
                                                                   std::chrono::milliseconds deadline = kDeadline);
};
