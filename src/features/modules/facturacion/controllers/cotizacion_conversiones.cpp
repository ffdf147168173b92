/*
 * Converts quotes into vouchers and tracks them by id in two sets, one for running calls and one
 * for details that must be read again. A quote found in either set is turned away; a call that
 * fails or is refused moves its quote from the first set to the second and starts a detached read,
 * and a successful read frees it. Changes to the sets are followed by changed(), so listeners can
 * ask again.
 */
#include "features/modules/facturacion/controllers/cotizacion_conversiones.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"

OrderedJsonObject cotizacionConversionBody(CotizacionConversionTipo tipo)
{
    const bool factura = tipo == CotizacionConversionTipo::factura;
    return OrderedJsonObject{{QStringLiteral("tipo_documento"), factura ? QStringLiteral("01") : QStringLiteral("03")},
            {QStringLiteral("serie"), factura ? QStringLiteral("F001") : QStringLiteral("B001")},
            {QStringLiteral("enviar_sunat"), false}};
}

CotizacionConversionRespuesta leerRespuestaConversion(const QJsonObject &reply)
{
    // Two layers are judged in turn: the envelope's `ok` first, then `success` inside `data`. With
    // `ok` true and `success` false the result is still a failure, worded from `data`.
    if (!json::isTrue(reply.value(QStringLiteral("ok")))) {
        const QString error = json::text(reply.value(QStringLiteral("error")));
        return {false, error.isEmpty() ? QStringLiteral("Error de conexión con el servidor.") : error};
    }
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isObject())
        return {false, QStringLiteral("Respuesta inesperada.")};
    const QJsonObject d = data.toObject();
    if (json::isTrue(d.value(QStringLiteral("success")))) {
        const QString message = json::text(d.value(QStringLiteral("message")));
        return {true, message.isEmpty() ? QStringLiteral("Cotización convertida.") : message};
    }
    // `message` is preferred; `error` is used when that one gives no text.
    for (const char *key : {"message", "error"}) {
        const QString text = json::text(d.value(QLatin1String(key)));
        if (!text.isEmpty())
            return {false, text};
    }
    return {false, QStringLiteral("No se pudo convertir.")};
}

CotizacionConversiones::CotizacionConversiones(FacturacionRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
}

QCoro::Task<std::optional<CotizacionConversionRespuesta>> CotizacionConversiones::convertir(qint64 cotizacionId,
                                                                                              OrderedJsonObject body)
{
    if (enCurso(cotizacionId) || lecturaPendiente(cotizacionId))
        co_return std::nullopt;
    const AliveGuard alive(this);
    // Nothing suspends between the check above and this insert, so two calls for one quote cannot
    // both pass.
    m_enCurso.insert(cotizacionId);
    emit changed();
    std::exception_ptr error;
    QJsonObject reply;
    try {
        QCoro::Task<QJsonObject> converting = m_repository.cotizacionConvertir(body, cotizacionId);
        reply = co_await std::move(converting);
    } catch (...) {
        error = std::current_exception();
    }
    // This object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!alive)
        throw CancelledException();
    m_enCurso.remove(cotizacionId);
    // A thrown call becomes a default response, whose `exito` is false, so it takes the same
    // re-read path as a refusal before it is rethrown.
    const CotizacionConversionRespuesta respuesta = error ? CotizacionConversionRespuesta{} : leerRespuestaConversion(reply);
    if (!respuesta.exito)
        pedirLectura(cotizacionId);
    emit changed();
    if (error)
        std::rethrow_exception(error);
    co_return respuesta;
}

void CotizacionConversiones::pedirLectura(qint64 cotizacionId)
{
    // Marked before the read starts, since releerDetalle clears an id it finds here. The inner
    // lambda captures nothing and takes its values as parameters, which live in the coroutine's
    // frame after the outer closure is gone.
    m_pendientes.insert(cotizacionId);
    startDetached([this, cotizacionId] { return [](CotizacionConversiones *self, qint64 id) -> QCoro::Task<void> {
        QCoro::Task<QJsonObject> reading = self->releerDetalle(id);
        co_await std::move(reading);
    }(this, cotizacionId); }, QStringLiteral("[Cotizaciones] releer detalle"));
}

QCoro::Task<QJsonObject> CotizacionConversiones::releerDetalle(qint64 cotizacionId)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> reading = m_repository.cotizacionObtenerDetalle(cotizacionId);
    QJsonObject row = co_await std::move(reading);
    if (!alive)
        throw CancelledException();
    // Emits just when the id was pending. A failed read throws earlier and leaves the mark in
    // place.
    if (m_pendientes.remove(cotizacionId))
        emit changed();
    co_return row;
}
