/*
 * Binds a template API client to a set of time limits and declares the calls that run under them.
 * The limits are copied at construction, while the client is kept by reference and must outlive
 * the repository and its running tasks.
 */
#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/base/models/plantilla_contexto_ejemplo.h"
#include "features/modules/facturacion/plantillas/api/plantillas_facturacion_api.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <chrono>

// The billing-template calls of the templates client under a 45 s deadline.
class PlantillasFacturacionRepository
{
public:
    // Passed to the second constructor to run the same calls under another deadline; Limites{}
    // gives 45000 ms, that is 45 s.
    struct Limites
    {
        std::chrono::milliseconds facturacion{45000};
    };

    explicit PlantillasFacturacionRepository(PlantillasFacturacionApi &api)
        : PlantillasFacturacionRepository(api, Limites{}) {}
    PlantillasFacturacionRepository(PlantillasFacturacionApi &api, Limites limites) : m_api(api), m_limites(limites) {}

    // Const, yet it gives out a client that can be changed, because constness stops at the
    // reference.
    PlantillasFacturacionApi &api() const { return m_api; }

    QCoro::Task<QList<ModeloFacturacion>> obtenerModelosFacturacion();
    QCoro::Task<ModeloFacturacion> crearModeloFacturacion(OrderedJsonObject body);
    QCoro::Task<ModeloFacturacion> actualizarModeloFacturacion(qint64 id, OrderedJsonObject body);
    QCoro::Task<void> eliminarModeloFacturacion(qint64 id);
    QCoro::Task<PlantillaContextoEjemplo> obtenerContextoPlantilla(qint64 idCliente);

private:
    // Not owned.
    PlantillasFacturacionApi &m_api;
    Limites m_limites;
};
