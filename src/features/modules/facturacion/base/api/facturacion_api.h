#pragma once

#include "core/api/api_client.h"
#include "core/api/write_outcome.h"
#include "core/formatting/decimal.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace tst_facturacion_api {
class TstFacturacionApi;
}

// A failed billing call: one Spanish message, chosen by the client's fixed
// order of the reply's fields. It keeps the reply's status, never its body.
class FacturacionApiException : public AppException, public AnsweredFailure
{
public:
    FacturacionApiException(int statusCode, QString message, AnswerFacts hechos)
        : AppException(std::move(message)), AnsweredFailure(hechos), m_statusCode(statusCode) {}
    FacturacionApiException(int statusCode, QString message)
        : FacturacionApiException(statusCode, std::move(message), AnswerFacts{statusCode, true, true}) {}
    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

// How an endpoint reads its reply body.
enum class FacturacionDecoder {
    // A JSON object; anything else becomes {"ok": false, "error": the client's text}.
    jsonObject,
    // A JSON object; anything else becomes an empty map.
    map,
};

// What every list row read through the client passes through.
using FacturacionRowNormalizer = std::function<QJsonObject(const QJsonObject &)>;

// The text a billing controller keeps of a failure: its text without the
// first "Exception: ". A time-out or a connection that was never made (or
// broke off) gives a text that the billing matchers and mensajeErrorAmigable
// read as a network failure; Qt's own description ("Connection refused")
// would read as a database one.
QString textoFalloFacturacion(const std::exception_ptr &error);

// The billing base client: the shared request plumbing of the billing service
// ("/api/v1/facturacion"), its decoders and its failure rules. Each area's
// client derives from it (ComprobantesFacturacionApi, GuiasFacturacionApi,
// OperacionesFacturacionApi, PlantillasFacturacionApi,
// CotizacionesFacturacionApi). Paths follow the base URL as they are
// (joinPlain); queries are form-encoded, an empty value as its bare key. Both
// providers are asked on every request, the token first. Requests run under
// the client's lifetime, so a logout or the client's end stops them with
// CancelledException.
class FacturacionApi : public ApiClient
{
public:
    // The whole-call deadline when a caller gives none. A caller with a longer
    // limit of its own (files, the panel: 90 s) passes it, so the client never
    // cuts the caller's time-out short.
    static constexpr std::chrono::milliseconds kDeadline{60000};

    // What a billing repository says when a call's deadline passes, and when a file's does.
    static QString textoDemora();
    static QString textoDemoraArchivo();

    // The sentence for a failed emission.
    static QString mensajeUsuarioFacturacion(const QJsonObject &map);

    // The records' readers (facturacion_api_parsers.h), for the client's callers.
    static double toDoubleStatic(const QJsonValue &value);
    static Decimal toDecimalStatic(const QJsonValue &value);
    static std::optional<QJsonObject> coerceJsonMap(const QJsonValue &value);

protected:
    FacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    struct Reply
    {
        int status = 0;
        QJsonObject map;
        // The body was a JSON object (not the decoder's stand-in).
        bool decoded = false;
        // The body held more than blanks.
        bool conCuerpo = false;

        // What the outcome rule reads of this answer; a 2xx that is no JSON object is unreadable.
        AnswerFacts hechos() const { return AnswerFacts{status, conCuerpo, decoded || !(status >= 200 && status < 300)}; }
    };

    // base URL + path; a given query replaces the path's own.
    QUrl urlFor(const QString &path) const;
    QUrl urlFor(const QString &path, const url_rules::QueryItems &query) const;

    // Sends and decodes; any status.
    QCoro::Task<Reply> exchange(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    // A refused status fails with errorFromResponse; a success must carry a
    // JSON object under `jsonObject` (never an empty record or list in its
    // place). The payload unwrapped.
    QCoro::Task<QJsonObject> requestObject(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                           FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    QCoro::Task<QList<QJsonObject>> requestList(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    // For the endpoints whose service may refuse inside a 2xx reply.
    QCoro::Task<QJsonObject> requestAsserted(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                             FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    QCoro::Task<QByteArray> fetchBytes(QUrl url, QString formato, std::chrono::milliseconds deadline);
    // POST sent once; a refused status, or a 2xx refusal in mensajeUsuarioFacturacion's words, fails.
    QCoro::Task<QJsonObject> enviarEmision(QString path, std::optional<QByteArray> body);

    static Reply decode(int status, const QByteArray &body, FacturacionDecoder decoder);
    static QJsonObject decodeJsonObject(const QByteArray &body);
    static QJsonObject decodeMap(const QByteArray &body);
    static QJsonObject unwrapFacturacionPayload(const QJsonObject &map);
    static QList<QJsonObject> extractListPayload(const QJsonObject &map, const FacturacionRowNormalizer &normalize);
    static QList<QJsonObject> coerceMapList(const QJsonValue &value, const FacturacionRowNormalizer &normalize);
    static QString errorFromResponse(int status, const QJsonObject &map);
    static std::optional<QString> formatValidationErrores(const QJsonObject &errores);
    static std::optional<QString> upstreamDetailFromBillingProxy(const QJsonObject &map);
    // A status outside 2xx fails with errorFromResponse; a 2xx that refuses
    // (refusedInSuccess) with `palabras`, by default the proxy's upstream
    // detail, then `public_error`, then errorFromResponse.
    static void rechazarSiRehusa(const Reply &reply,
                                 const std::function<QString(const QJsonObject &)> &palabras = {});

    // The "items" of a list that cannot be paged: a 2xx answer whose "ok"
    // is not false, else the refusal's text; an element that is no object
    // fails the whole list.
    static QList<QJsonObject> itemsSinPaginas(const Reply &reply);

private:
    friend class tst_facturacion_api::TstFacturacionApi;
};
