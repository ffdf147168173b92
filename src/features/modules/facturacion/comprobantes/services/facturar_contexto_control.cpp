/*
 * Awaits the company's credentials and turns the answer into a context for the caller, so both a
 * failed read and an id that cannot be used come back as values with a message.
 */
#include "features/modules/facturacion/comprobantes/services/facturar_contexto_control.h"

#include "core/api/operation.h"
#include "core/errors/app_exception.h"
#include "features/modules/empresa/repositories/empresa_repository.h"

#include <QJsonObject>

#include <exception>

QCoro::Task<FacturarContextoEmision> verificarContextoEmision(EmpresaRepository &repositorio)
{
    QJsonObject respuesta;
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> leyendo = repositorio.getCredencialesFiscora();
        respuesta = co_await std::move(leyendo);
    } catch (const CancelledException &) {
        // Caught ahead of the catch-all, which would otherwise report a cancellation as a failed
        // read.
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    FacturarContextoEmision contexto;
    if (fallo) {
        contexto = facturarContextoEmisionLecturaFallida(operationFailureText(fallo));
        co_return contexto;
    }
    try {
        contexto = facturarContextoEmisionDe(respuesta);
    } catch (const AppException &e) {
        // Starts again from a default context, so the message is all that is set.
        contexto = FacturarContextoEmision();
        contexto.mensaje = e.message();
    }
    co_return contexto;
}
