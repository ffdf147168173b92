/*
 * Creates a billing template through issueOnce, which receives a set of rules: how to read the
 * client's templates, how to send the new one, and how to recognise it among those read.
 * modeloNuevo does the recognising by comparing the list from before with the current one. The
 * reads are narrowed to one client by modelosDelCliente.
 */
#include "features/modules/facturacion/plantillas/services/modelo_alta_control.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"

#include <algorithm>

IssueWords palabrasModelo()
{
    return {QStringLiteral("el modelo"), QStringLiteral("Modelos de facturación"), QStringLiteral("guardar"), false};
}

// Works by elimination: a template counts if its id is not in `antes` and its client and name fit.
// With ids 1 and 2 before and 1, 2 and 3 now, 3 is found if it fits. If it doesn't, the answer is
// nothingNew.
IssueMatch<ModeloFacturacion> modeloNuevo(qint64 idCliente, const QString &nombre, const QList<ModeloFacturacion> &antes,
                                          const QList<ModeloFacturacion> &ahora)
{
    QList<ModeloFacturacion> candidatos;
    for (const ModeloFacturacion &m : ahora) {
        const bool conocido = std::any_of(antes.begin(), antes.end(),
                                          [&m](const ModeloFacturacion &a) { return a.idModelo == m.idModelo; });
        // Blanks around the names are ignored on both sides, but upper and lower case still
        // matter. The client is checked here too, so the function also holds for unfiltered lists.
        if (!conocido && m.idCliente == idCliente && m.nombreModelo.trimmed() == nombre.trimmed())
            candidatos << m;
    }
    // Two new templates with the same client and name can't be told apart, so neither is picked as
    // the one just sent.
    if (candidatos.size() > 1)
        return IssueMatch<ModeloFacturacion>::cannotTell();
    if (candidatos.size() == 1)
        return IssueMatch<ModeloFacturacion>::foundRecord(candidatos.first());
    return IssueMatch<ModeloFacturacion>::nothingNew();
}

namespace {

QCoro::Task<QList<ModeloFacturacion>> modelosDelCliente(PlantillasFacturacionRepository *repositorio, qint64 idCliente)
{
    QCoro::Task<QList<ModeloFacturacion>> leyendo = repositorio->obtenerModelosFacturacion();
    const QList<ModeloFacturacion> todos = co_await std::move(leyendo);
    QList<ModeloFacturacion> propios;
    // The repository call takes no client, so the full answer is narrowed here. An empty result
    // simply means that the client has no templates yet.
    for (const ModeloFacturacion &m : todos)
        if (m.idCliente == idCliente)
            propios << m;
    co_return propios;
}

} // namespace

QCoro::Task<IssueResult<ModeloFacturacion>> crearModeloUnaVez(const QObject *dueno, PlantillasFacturacionRepository &repositorio,
                                                             OrderedJsonObject body, qint64 idCliente, QString nombre,
                                                             std::function<void(const QString &)> comprobando)
{
    // The rules copy this pointer, so the repository must stay alive until the returned task ends.
    PlantillasFacturacionRepository *repo = &repositorio;
    IssueOnceRules<ModeloFacturacion, QList<ModeloFacturacion>> reglas;
    reglas.read = [repo, idCliente] { return modelosDelCliente(repo, idCliente); };
    // The lambda keeps its own copy of the body, so sending doesn't use up or change the original.
    reglas.send = [repo, body] { return repo->crearModeloFacturacion(body); };
    reglas.match = [idCliente, nombre](const QList<ModeloFacturacion> &antes, const QList<ModeloFacturacion> &ahora) {
        return modeloNuevo(idCliente, nombre, antes, ahora);
    };
    reglas.words = palabrasModelo();
    // The failure becomes text in two steps: clientRefusalText reads it out of the exception, then
    // mensajeErrorGuardarModelo turns that into the message for saving a template.
    reglas.refusalText = [](const std::exception_ptr &fallo) {
        return mensajeErrorGuardarModelo(clientRefusalText(fallo));
    };
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<ModeloFacturacion>> creando = issueOnce(dueno, std::move(reglas));
    co_return co_await std::move(creando);
}
