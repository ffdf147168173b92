/*
 * Converts a quote into a voucher on the issue-once routine, with the quote's own detail as the
 * evidence of whether it happened. convertir supplies the read, the send and a comparison of the
 * detail before and after, then settles the quote by the end it gets: a detail in hand is
 * announced, otherwise a new read may be needed. Two sets of ids, running and awaiting a read,
 * close a quote to a second conversion. A shared record carries the last detail read after the
 * send from the callbacks back to convertir.
 */
#include "features/modules/facturacion/cotizaciones/controllers/cotizacion_conversiones.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/api/api_client.h"
#include "core/api/issue_once.h"

#include <memory>

OrderedJsonObject cotizacionConversionBody(CotizacionConversionTipo tipo)
{
    // One flag picks both type and series, so they cannot disagree: "01" goes with "F001" and "03"
    // with "B001".
    const bool factura = tipo == CotizacionConversionTipo::factura;
    return OrderedJsonObject{{QStringLiteral("tipo_documento"), factura ? QStringLiteral("01") : QStringLiteral("03")},
            {QStringLiteral("serie"), factura ? QStringLiteral("F001") : QStringLiteral("B001")},
            {QStringLiteral("enviar_sunat"), false}};
}

CotizacionConversionRespuesta leerRespuestaConversion(const QJsonObject &reply)
{
    // `ok` tells whether the relay's call worked and `success` inside `data` whether the quote was
    // converted; both must be true for a success.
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
    // The first of the two keys with a text words the failure; the fixed sentence below serves
    // when neither has one.
    for (const char *key : {"message", "error"}) {
        const QString text = json::text(d.value(QLatin1String(key)));
        if (!text.isEmpty())
            return {false, text};
    }
    return {false, QStringLiteral("No se pudo convertir.")};
}

IssueWords palabrasConversion()
{
    // Given by position, so the values must keep the order that IssueWords expects.
    return {QStringLiteral("la conversión"), QStringLiteral("la cotización"), QStringLiteral("convertir"), true};
}

// Either sign is enough: the state "convertida", whatever its case or outer spaces, or the id of a
// converted document.
bool cotizacionDetalleConvertida(const QJsonObject &detalle)
{
    const CotizacionDocumento d = CotizacionDocumento::fromJson(detalle);
    if (d.estado.trimmed().compare(QStringLiteral("convertida"), Qt::CaseInsensitive) == 0)
        return true;
    // A missing id counts as 0 and fails the test: in another state, id 57 gives true, while 0 or
    // no id gives false.
    return d.conversion && d.conversion->documentoConvertidoId.value_or(0) > 0;
}

namespace {

// The details read after the send went out; the last one is handed on.
struct LecturasTrasEnvio
{
    // Tells the read made before the send, which shows the old state and is not kept, from the
    // later ones.
    bool enviado = false;
    std::optional<QJsonObject> ultimo;
};

QCoro::Task<QJsonObject> leerDetalleConversion(CotizacionesFacturacionRepository *repository, qint64 id,
                                               std::shared_ptr<LecturasTrasEnvio> lecturas)
{
    QCoro::Task<QJsonObject> leyendo = repository->cotizacionObtenerDetalle(id);
    QJsonObject detalle = co_await std::move(leyendo);
    if (lecturas->enviado)
        lecturas->ultimo = detalle;
    co_return detalle;
}

QCoro::Task<CotizacionConvertida> enviarConversion(CotizacionesFacturacionRepository *repository, qint64 id, OrderedJsonObject body,
                                                   std::shared_ptr<LecturasTrasEnvio> lecturas)
{
    // Set before the request starts, so later reads are kept even when the send throws.
    lecturas->enviado = true;
    QCoro::Task<QJsonObject> convirtiendo = repository->cotizacionConvertir(body, id);
    const QJsonObject reply = co_await std::move(convirtiendo);
    // The relay passed it on but the answer holds nothing to read: unknown.
    if (json::isTrue(reply.value(QStringLiteral("ok"))) && !reply.value(QStringLiteral("data")).isObject())
        throw DecodeException(QStringLiteral("La respuesta no trae la conversión."));
    const CotizacionConversionRespuesta respuesta = leerRespuestaConversion(reply);
    // A refusal must leave as an exception, because a value returned from here stands for a
    // conversion.
    if (!respuesta.exito)
        throw AppException(respuesta.texto);
    // The answer brings no quote detail, so the record has none and convertir announces none for
    // it.
    co_return CotizacionConvertida{respuesta.texto, std::nullopt};
}

} // namespace

CotizacionConversiones::CotizacionConversiones(CotizacionesFacturacionRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
}

QCoro::Task<std::optional<IssueResult<CotizacionConvertida>>>
CotizacionConversiones::convertir(qint64 cotizacionId, OrderedJsonObject body,
                                  std::function<void(const QString &)> comprobando)
{
    // No suspension lies between this check and the insert below, so two calls for one quote
    // cannot both get through.
    if (enCurso(cotizacionId) || lecturaPendiente(cotizacionId))
        co_return std::nullopt;
    const AliveGuard alive(this);
    m_enCurso.insert(cotizacionId);
    emit changed();
    // The callbacks hold the repository and not `this`, so they touch no member if this object
    // goes away meanwhile; the repository must outlive them.
    CotizacionesFacturacionRepository *repository = &m_repository;
    // Shared because the rules are moved into the routine, while the last detail is still needed
    // here once it ends.
    auto lecturas = std::make_shared<LecturasTrasEnvio>();
    IssueOnceRules<CotizacionConvertida, QJsonObject> reglas;
    reglas.read = [repository, cotizacionId, lecturas] {
        return leerDetalleConversion(repository, cotizacionId, lecturas);
    };
    reglas.send = [repository, cotizacionId, body, lecturas] {
        return enviarConversion(repository, cotizacionId, body, lecturas);
    };
    // Only a change between the two reads counts. Unconverted before and "convertida" now is a
    // find; "convertida" in both proves nothing about this send.
    reglas.match = [](const QJsonObject &antes, const QJsonObject &ahora) {
        if (cotizacionDetalleConvertida(ahora) && !cotizacionDetalleConvertida(antes))
            return IssueMatch<CotizacionConvertida>::foundRecord({QStringLiteral("Cotización convertida."), ahora});
        return IssueMatch<CotizacionConvertida>::nothingNew();
    };
    reglas.words = palabrasConversion();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    std::exception_ptr error;
    std::optional<IssueResult<CotizacionConvertida>> resultado;
    try {
        QCoro::Task<IssueResult<CotizacionConvertida>> convirtiendo = issueOnce(this, std::move(reglas));
        resultado = co_await std::move(convirtiendo);
    } catch (...) {
        error = std::current_exception();
    }
    // After the wait this object may be gone, so the check comes before any use of its members.
    if (!alive)
        throw CancelledException();
    // Removed ahead of the switch, so a listener of detalleReleido no longer sees the quote as
    // running.
    m_enCurso.remove(cotizacionId);
    if (error) {
        // The detail could not be read first: nothing went out.
        emit changed();
        std::rethrow_exception(error);
    }
    switch (resultado->end) {
    case IssueEnd::issued:
        // A record found by the comparison carries the detail it was recognised by; one built from
        // the send's own answer has none, and nothing is announced.
        if (resultado->record && resultado->record->detalle)
            tomarDetalle(cotizacionId, *resultado->record->detalle);
        break;
    case IssueEnd::refused:
        // Keeps the quote closed until the read started here succeeds.
        pedirLectura(cotizacionId);
        break;
    case IssueEnd::notIssued:
        // A detail read after the send spares another request; without one, the quote waits for a
        // new read.
        if (lecturas->ultimo)
            tomarDetalle(cotizacionId, *lecturas->ultimo);
        else
            pedirLectura(cotizacionId);
        break;
    case IssueEnd::unknown:
        // No read answered: closed until "Comprobar de nuevo" reads the detail.
        m_pendientes.insert(cotizacionId);
        break;
    }
    // Comes after the switch, so listeners find both sets settled.
    emit changed();
    co_return resultado;
}

// Clears the pending mark before it emits, so a receiver that asks finds the quote open. It leaves
// changed() to its callers, which emit it afterwards.
void CotizacionConversiones::tomarDetalle(qint64 cotizacionId, const QJsonObject &detalle)
{
    m_pendientes.remove(cotizacionId);
    emit detalleReleido(cotizacionId, detalle);
}

void CotizacionConversiones::pedirLectura(qint64 cotizacionId)
{
    // The mark goes in first because releerDetalle announces a detail just for an id that is
    // pending.
    m_pendientes.insert(cotizacionId);
    startDetached([this, cotizacionId] { return [](CotizacionConversiones *self, qint64 id) -> QCoro::Task<void> {
        QCoro::Task<QJsonObject> reading = self->releerDetalle(id);
        co_await std::move(reading);
    }(this, cotizacionId); }, QStringLiteral("[Cotizaciones] releer detalle"));
}

// Reads the detail and frees the quote if it was waiting for it; a read that fails throws before
// that and leaves it closed.
QCoro::Task<QJsonObject> CotizacionConversiones::releerDetalle(qint64 cotizacionId)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> reading = m_repository.cotizacionObtenerDetalle(cotizacionId);
    QJsonObject row = co_await std::move(reading);
    if (!alive)
        throw CancelledException();
    // When two reads overlap, the first to end clears the mark and announces its detail; the
    // second finds no mark and just returns its row.
    if (m_pendientes.contains(cotizacionId)) {
        tomarDetalle(cotizacionId, row);
        emit changed();
    }
    co_return row;
}
