// Endpoints of issued documents and notes.
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"

#include <QJsonArray>

#include <cmath>

namespace {

bool exitoEmitidos(int status)
{
    return status >= 200 && status < 300;
}

// An absent key reads as undefined and an explicit null as null. Both count as missing, so a null
// entry lets the readers below move on to the next key.
bool presenteEmitidos(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

QString rutaFacturacion(const char *tail)
{
    // The tails passed in begin with "/", because nothing is put between the base and the tail.
    return FacturacionContracts::base() + QLatin1String(tail);
}

// A failure that is the reply's shape, not the service's words.
[[noreturn]] void formaInvalida(int status, const QString &detalle)
{
    throw FacturacionApiException(status, QStringLiteral("Respuesta inválida del servicio de facturación: ") + detalle);
}

// The built-in list stands in for any failure of the motives; a cancellation
// is a clean stop and passes.
QList<NotaMotivoCatalogo> motivosIncorporados(bool esCredito)
{
    return esCredito ? NotaMotivoCatalogo::motivosCredito() : NotaMotivoCatalogo::motivosDebito();
}

// "data", else "datos", else "items", else the map itself.
QJsonValue listaDeMotivos(const QJsonObject &unwrapped)
{
    // The first key present wins even if it holds no list: {"data": null, "items": [...]} gives
    // the items, but {"data": "x", "items": [...]} gives "x", and the caller then keeps the
    // built-in motives.
    for (const char *clave : {"data", "datos", "items"}) {
        const QJsonValue v = unwrapped.value(QLatin1String(clave));
        if (presenteEmitidos(v))
            return v;
    }
    return QJsonValue(unwrapped);
}

// Built outside the coroutines: gcc 12 rejects braced lists in one.
url_rules::QueryItems queryEmitidos(const DocumentoFiltros &filtros)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("limit"), QString::number(filtros.porPagina)});
    // The offset counts rows, not pages: page 3 with 50 rows a page starts at (3 - 1) * 50 = 100.
    // Widening to qint64 first keeps the product from overflowing int.
    q.append({QStringLiteral("offset"), QString::number(qint64(filtros.pagina - 1) * filtros.porPagina)});
    for (const auto &[clave, valor] : filtros.toQueryParams())
        q.append({clave, valor});
    return q;
}

PaginatedResult<SunatDocumento> leerPaginaEmitidos(int status, const QJsonObject &reply, const DocumentoFiltros &filtros)
{
    QJsonObject map = reply;
    // The page may come wrapped in "data" or bare; a "data" that is no object is ignored and the
    // outer map is read.
    if (reply.value(QStringLiteral("data")).isObject())
        map = reply.value(QStringLiteral("data")).toObject();
    QJsonValue filas = map.value(QStringLiteral("items"));
    if (!presenteEmitidos(filas))
        filas = map.value(QStringLiteral("datos"));
    // A missing list passes and reads as an empty page, since toArray() of an undefined or null
    // value is empty. Only a value of another type is an invalid reply.
    if (presenteEmitidos(filas) && !filas.isArray())
        formaInvalida(status, QStringLiteral("la lista de emitidos no es una lista."));
    PaginatedResult<SunatDocumento> page;
    const QJsonArray array = filas.toArray();
    QList<QJsonObject> objetos;
    objetos.reserve(array.size());
    for (const QJsonValue &fila : array)
        objetos << fila.toObject();
    page.items = SunatDocumento::listFromJson(objetos);
    const QJsonValue paginacion = map.value(QStringLiteral("paginacion"));
    if (presenteEmitidos(paginacion) && !paginacion.isObject())
        formaInvalida(status, QStringLiteral("\"paginacion\" no es un objeto."));
    if (!presenteEmitidos(paginacion) || paginacion.toObject().isEmpty()) {
        page.paginacion.paginaActual = filtros.pagina;
        // Without pagination data the last page is estimated from how full this one is. With 20
        // rows a page, 20 rows on page 1 give a last page of 2, so one more page can be asked for;
        // 7 rows give 1 and end the list. The total is then just this page's row count.
        page.paginacion.ultimaPagina = page.items.size() >= filtros.porPagina ? filtros.pagina + 1 : filtros.pagina;
        page.paginacion.total = int(page.items.size());
    } else {
        page.paginacion = PaginacionMeta::fromJson(paginacion.toObject());
    }
    return page;
}

} // namespace

QCoro::Task<PaginatedResult<SunatDocumento>> ComprobantesFacturacionApi::listarEmitidosPaginados(DocumentoFiltros filtros)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(rutaFacturacion("/emitidos"), queryEmitidos(filtros)),
                                             std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    // The status is judged before the decoding, so a refusal is reported in the words of
    // errorFromResponse even when its body did not decode.
    if (!exitoEmitidos(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    PaginatedResult<SunatDocumento> page = leerPaginaEmitidos(reply.status, reply.map, filtros);
    co_return page;
}

// There is no status check here: whatever requestObject throws goes straight to the caller, unlike
// the listing, which judges the raw reply itself.
QCoro::Task<SunatDocumento> ComprobantesFacturacionApi::obtenerDocumento(qint64 id, FactDocumentType tipo)
{
    QCoro::Task<QJsonObject> requesting = requestObject("GET", urlFor(FacturacionContracts::documentById(tipo, id)),
                                                        std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const QJsonObject payload = co_await std::move(requesting);
    SunatDocumento documento = SunatDocumento::fromJson(payload);
    co_return documento;
}

// Not a coroutine: the body is serialised during the call and the task of enviarEmision is handed
// back as it is.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::crearNotaCredito(OrderedJsonObject body)
{
    return enviarEmision(rutaFacturacion("/credit-notes"), body.toJson());
}

QCoro::Task<QJsonObject> ComprobantesFacturacionApi::crearNotaDebito(OrderedJsonObject body)
{
    return enviarEmision(rutaFacturacion("/debit-notes"), body.toJson());
}

QCoro::Task<QList<NotaMotivoCatalogo>> ComprobantesFacturacionApi::listarMotivosNota(bool esCredito)
{
    const QString path = esCredito ? rutaFacturacion("/credit-notes/catalogs/motivos")
                                   : rutaFacturacion("/debit-notes/catalogs/motivos");
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(path), std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    // Stays empty when the exchange throws, which lets the check after the try treat a broken
    // transfer like a refused or undecoded reply.
    std::optional<Reply> reply;
    try {
        // The handler for CancelledException has to stand before the catch-all, or a cancelled
        // request would return the built-in motives as if it had finished.
        reply.emplace(co_await std::move(exchanging));
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // Any other failure: the built-in list below.
    }
    QList<NotaMotivoCatalogo> motivos = motivosIncorporados(esCredito);
    if (!reply || !exitoEmitidos(reply->status) || !reply->decoded)
        co_return motivos;
    const QJsonValue lista = listaDeMotivos(unwrapFacturacionPayload(reply->map));
    if (!lista.isArray())
        co_return motivos;
    // The built-in motives are dropped only once a real list is at hand. From here on the
    // service's list counts even if it is empty or none of its rows can be used, and the result is
    // then empty.
    motivos.clear();
    for (const QJsonValue &fila : lista.toArray()) {
        if (!fila.isObject())
            continue;
        const NotaMotivoCatalogo motivo = NotaMotivoCatalogo::fromJson(fila.toObject());
        // A motive without a code is left out, as are rows that are no objects; neither makes the
        // whole list fail.
        if (!motivo.codigo.isEmpty())
            motivos << motivo;
    }
    co_return motivos;
}
