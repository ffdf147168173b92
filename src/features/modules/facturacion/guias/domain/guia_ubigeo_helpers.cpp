/*
 * Turns a place, a code or a pick into catalogue data through a UbigeoResolver made for each call
 * with the given deadline. Look-ups by place and by pick answer none when the resolver fails,
 * while the look-up by code lets the failure through. Cancellation passes through all three. A
 * route point takes its code and its pick from one and the same record, so the two agree.
 */
#include "features/modules/facturacion/guias/domain/guia_ubigeo_helpers.h"

#include "core/errors/app_exception.h"
#include "features/lookups/ubigeo_resolver.h"
#include "features/lookups/ubigeos_api.h"

namespace {

// The names come from the catalogue's record, not from the caller's spelling; only the address is
// the caller's.
GuiaUbigeoResultado guiaUbigeoDeRegistro(const UbigeoRecord &record, const QString &direccion)
{
    return {record.codigoUbigeo,
            UbigeoPick(record.departamento, record.provincia, record.distrito, direccion, record.idUbigeo)};
}

} // namespace

QCoro::Task<std::optional<GuiaUbigeoResultado>> guiaUbigeoFromUbicacion(UbigeosApi &api, QString departamento,
                                                                        QString provincia, QString distrito,
                                                                        QString direccion,
                                                                        std::chrono::milliseconds deadline)
{
    // The resolver lives in the coroutine and outlasts the awaited task, but `api` is a reference
    // that the caller must keep alive until this task ends.
    const UbigeoResolver resolver(api, deadline);
    std::optional<UbigeoRecord> record;
    try {
        QCoro::Task<std::optional<UbigeoRecord>> resolving = resolver.recordOf(departamento, provincia, distrito);
        record = co_await std::move(resolving);
    } catch (const CancelledException &) {
        // Swallowed, a cancellation would look like an unknown place and the cancelled caller
        // would carry on.
        throw;
    } catch (...) {
        record.reset();
    }
    if (!record)
        co_return std::nullopt;
    std::optional<GuiaUbigeoResultado> result = guiaUbigeoDeRegistro(*record, direccion);
    co_return result;
}

QCoro::Task<std::optional<GuiaUbigeoResultado>> guiaUbigeoFromCodigo(UbigeosApi &api, QString codigo,
                                                                     QString direccion,
                                                                     std::chrono::milliseconds deadline)
{
    const QString code = codigo.trimmed();
    // Only the length is checked: "1501" asks nothing, while six characters of any kind are sent
    // on.
    if (code.size() != 6)
        co_return std::nullopt;
    const UbigeoResolver resolver(api, deadline);
    QCoro::Task<std::optional<UbigeoRecord>> asking = resolver.byCodigoText(code);
    const std::optional<UbigeoRecord> record = co_await std::move(asking);
    if (!record)
        co_return std::nullopt;
    std::optional<GuiaUbigeoResultado> result = guiaUbigeoDeRegistro(*record, direccion);
    co_return result;
}

QCoro::Task<std::optional<QString>> guiaUbigeoCodigoDesdePick(UbigeosApi &api, UbigeoPick pick,
                                                              std::chrono::milliseconds deadline)
{
    const UbigeoResolver resolver(api, deadline);
    std::optional<QString> codigo;
    try {
        // byId() yields a plain record, not an optional one, so none can come only from the catch
        // below.
        QCoro::Task<UbigeoRecord> asking = resolver.byId(pick.idUbigeo());
        const UbigeoRecord record = co_await std::move(asking);
        codigo = record.codigoUbigeo;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        codigo.reset();
    }
    co_return codigo;
}
