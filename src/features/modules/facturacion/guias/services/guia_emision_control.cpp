/*
 * Creates guides and sends corrections so that a lost answer is looked up instead of being
 * answered with a second send. For a new guide, crearGuiaUnaVez hands issueOnce the functions to
 * read the day's list, to send the body, and to compare the lists from before and after with what
 * the body carried. A correction already has an id, so it needs no list: the guide itself is read
 * again. The two public creation functions differ only in the type code and the controller method
 * they pass.
 */
#include "features/modules/facturacion/guias/services/guia_emision_control.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "core/api/write_outcome.h"

#include <QJsonDocument>

#include <functional>

QSet<qint64> GuiasDelDia::ids() const
{
    QSet<qint64> out;
    // Rows without a readable id are left out; guiaNueva skips such rows as well.
    for (const QJsonObject &f : filas)
        if (const std::optional<qint64> id = json::integer(f.value(QStringLiteral("id"))))
            out.insert(*id);
    return out;
}

namespace guia_emision {

QCoro::Task<GuiasDelDia> guiasDelDia(GuiasFacturacionApi &api, QString fecha, std::chrono::milliseconds limite,
                                     QString tipoGuia)
{
    const std::optional<QString> dia = fecha;
    const std::optional<QString> tipo = tipoGuia;
    // The lambda refers to `dia`, `tipo` and `limite`, which live in this coroutine's frame until
    // the await ends. `api` belongs to the caller and must live as long. The same day is both ends
    // of the range, and the limit applies to the request as well as to the wait.
    QCoro::Task<QList<QJsonObject>> leyendo = withTimeout(
        [&] { return api.listarGuias(dia, dia, tipo, kLimiteVerificacion, std::nullopt, limite); }, limite,
        QStringLiteral("La consulta de guías se demoró demasiado (timeout)."));
    GuiasDelDia out;
    out.filas = co_await std::move(leyendo);
    // Exactly 200 rows already count as full, because the list cannot show whether there was a
    // 201st.
    out.lleno = out.filas.size() >= kLimiteVerificacion;
    co_return out;
}

namespace {

// The send's answer, or none with `fallo` set when the answer was lost and
// the outcome is open; a refusal passes on as it came.
QCoro::Task<std::optional<QJsonObject>> respuestaOIncierta(QCoro::Task<QJsonObject> enviando, std::exception_ptr *fallo)
{
    try {
        std::optional<QJsonObject> respuesta = co_await std::move(enviando);
        co_return respuesta;
    } catch (const CancelledException &) {
        // A cancellation is no lost answer, so it must leave before the catch-all below stores it
        // as one.
        throw;
    } catch (...) {
        *fallo = std::current_exception();
    }
    // None is returned only for an unknown outcome; other failures are thrown again, with `fallo`
    // set as well.
    if (writeOutcome(*fallo) != WriteOutcome::unknown)
        std::rethrow_exception(*fallo);
    co_return std::nullopt;
}

} // namespace

namespace {

QString textoRecortado(const QJsonValue &v)
{
    return json::text(v).trimmed();
}

// A listed row's route point code: its own key, else under "direcciones".
QString ubigeoDeFila(const QJsonObject &fila, const QString &clave, const QString &punto)
{
    const QString propio = textoRecortado(fila.value(clave));
    if (!propio.isEmpty())
        return propio;
    const QJsonObject direcciones = fila.value(QStringLiteral("direcciones")).toObject();
    return textoRecortado(direcciones.value(punto).toObject().value(QStringLiteral("ubigeo")));
}

// A text needs a decimal point here: "30.50" gives 30.5, "30,5" gives none. The sent body and the
// listed rows both pass through this reader, so a number and its text form compare equal.
std::optional<double> numeroDe(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double n = json::text(v).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

bool mismoPeso(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two missing weights match; a missing one never matches a given one.
    if (!a || !b)
        return !a && !b;
    // Compared in whole thousandths, so tiny floating-point differences do not matter: 30.5 and
    // 30.5000001 both give 30500, while 30.501 gives 30501.
    return qRound64(*a * 1000) == qRound64(*b * 1000);
}

QCoro::Task<QJsonObject> enviarGuia(std::function<QCoro::Task<QJsonObject>()> crear)
{
    QCoro::Task<QJsonObject> creando = crear();
    QJsonObject respuesta = co_await std::move(creando);
    // A 2xx that names no guide (unreadable, or empty) leaves the outcome open.
    const bool nombraGuia = json::integer(respuesta.value(QStringLiteral("id")))
                            || json::integer(respuesta.value(QStringLiteral("id_guia")))
                            || !textoRecortado(respuesta.value(QStringLiteral("numero_completo"))).isEmpty();
    // Any one of the two ids or the full number is enough. Throwing keeps an answer without them
    // from being passed on as a created guide.
    if (!nombraGuia)
        throw DecodeException(QStringLiteral("La respuesta no trae la guía creada."));
    co_return respuesta;
}

QCoro::Task<IssueResult<QJsonObject>> crearGuiaUnaVez(const QObject *dueno, GuiasFacturacionApi &api, QString tipo,
                                                      OrderedJsonObject body, QString fecha,
                                                      std::function<QCoro::Task<QJsonObject>()> crear,
                                                      std::function<void(const QString &)> comprobando)
{
    // The rules keep this pointer, so the api must outlive the whole task.
    GuiasFacturacionApi *a = &api;
    // Taken from the body before it is sent and copied into the match rule, so the look-up
    // compares with exactly what went out.
    const GuiaEnviada enviada = guiaEnviadaDe(body);
    IssueOnceRules<QJsonObject, GuiasDelDia> reglas;
    // The same read serves before and after the send. Date, type and limit must be equal in both,
    // or a guide could look new merely because the lists differ.
    reglas.read = [a, fecha, tipo] { return guiasParaVerificar(*a, fecha, tipo); };
    reglas.send = [crear] { return enviarGuia(crear); };
    reglas.match = [enviada](const GuiasDelDia &antes, const GuiasDelDia &ahora) {
        return guiaNueva(enviada, antes, ahora);
    };
    reglas.words = palabrasGuia();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<QJsonObject>> emitiendo = issueOnce(dueno, std::move(reglas));
    IssueResult<QJsonObject> r = co_await std::move(emitiendo);
    co_return r;
}

} // namespace

GuiaEnviada guiaEnviadaDe(const OrderedJsonObject &body)
{
    const QJsonObject b = QJsonDocument::fromJson(body.toJson()).object();
    GuiaEnviada g;
    g.serie = textoRecortado(b.value(QStringLiteral("serie")));
    g.destinatarioDoc = textoRecortado(b.value(QStringLiteral("destinatario")).toObject().value(QStringLiteral("num_doc")));
    // Only the date part is kept; guiaNueva cuts the listed date the same way, so a time of day
    // cannot spoil a match.
    g.fechaTraslado = textoRecortado(b.value(QStringLiteral("fecha_traslado"))).left(10);
    g.partidaUbigeo = textoRecortado(b.value(QStringLiteral("partida_ubigeo")));
    g.llegadaUbigeo = textoRecortado(b.value(QStringLiteral("llegada_ubigeo")));
    g.pesoTotal = numeroDe(b.value(QStringLiteral("peso_total")));
    return g;
}

IssueWords palabrasGuia()
{
    IssueWords w;
    w.subject = QStringLiteral("la guía");
    w.place = QStringLiteral("Guías");
    w.verb = QStringLiteral("emitir");
    w.feminine = true;
    return w;
}

IssueMatch<QJsonObject> guiaNueva(const GuiaEnviada &enviada, const GuiasDelDia &antes, const GuiasDelDia &ahora)
{
    const QSet<qint64> vistas = antes.ids();
    QList<QJsonObject> iguales;
    bool distinta = false;
    for (const QJsonObject &f : ahora.filas) {
        const std::optional<qint64> id = json::integer(f.value(QStringLiteral("id")));
        // A row without an id cannot be told from an old one, so it counts neither as a match nor
        // as a difference.
        if (!id || vistas.contains(*id))
            continue;
        // New guides of other series are ignored altogether and do not make the result doubtful.
        // Case is ignored: "t001" equals "T001".
        if (textoRecortado(f.value(QStringLiteral("serie"))).compare(enviada.serie, Qt::CaseInsensitive) != 0)
            continue;
        const bool coincide =
            textoRecortado(f.value(QStringLiteral("destinatario_doc"))) == enviada.destinatarioDoc
            && textoRecortado(f.value(QStringLiteral("fecha_traslado"))).left(10) == enviada.fechaTraslado
            && ubigeoDeFila(f, QStringLiteral("partida_ubigeo"), QStringLiteral("partida")) == enviada.partidaUbigeo
            && ubigeoDeFila(f, QStringLiteral("llegada_ubigeo"), QStringLiteral("llegada")) == enviada.llegadaUbigeo
            && mismoPeso(numeroDe(f.value(QStringLiteral("peso_total"))), enviada.pesoTotal);
        if (coincide)
            iguales.append(f);
        else
            distinta = true;
    }
    // A single full match wins even if other new guides of the series differ from it.
    if (iguales.size() == 1)
        return IssueMatch<QJsonObject>::foundRecord(iguales.first());
    // A new guide of the series that differs may still be the one sent, listed with other values,
    // so it must not be reported as nothing new.
    if (iguales.size() > 1 || distinta)
        return IssueMatch<QJsonObject>::cannotTell();
    // Reached only when no new guide of this series is listed.
    return IssueMatch<QJsonObject>::nothingNew();
}

QCoro::Task<GuiasDelDia> guiasParaVerificar(GuiasFacturacionApi &api, QString fecha, QString tipo)
{
    QCoro::Task<GuiasDelDia> leyendo = guiasDelDia(api, fecha, kLimiteLectura, tipo);
    GuiasDelDia dia = co_await std::move(leyendo);
    // A full list would mislead both ways: the sent guide could be cut off and seem never created,
    // or an old one cut from the first list could seem new in the second.
    if (dia.lleno)
        throw AppException(QStringLiteral("La lista de guías del día está en su límite: no se puede verificar."));
    co_return dia;
}

QCoro::Task<IssueResult<QJsonObject>> crearGuiaRemisionUnaVez(const QObject *dueno, GuiasController &guias,
                                                              OrderedJsonObject body, QString fecha,
                                                              std::function<void(const QString &)> comprobando)
{
    GuiasController *g = &guias;
    // The body is copied into the function, and a second copy goes to the matching. The controller
    // is held by pointer and must outlive the task.
    std::function<QCoro::Task<QJsonObject>()> crear = [g, body] { return g->crearGuiaRemision(body); };
    return crearGuiaUnaVez(dueno, guias.api(), QStringLiteral("09"), body, std::move(fecha), std::move(crear),
                           std::move(comprobando));
}

QCoro::Task<IssueResult<QJsonObject>> crearGuiaTransportistaUnaVez(const QObject *dueno, GuiasController &guias,
                                                                   OrderedJsonObject body, QString fecha,
                                                                   std::function<void(const QString &)> comprobando)
{
    GuiasController *g = &guias;
    std::function<QCoro::Task<QJsonObject>()> crear = [g, body] { return g->crearGuiaTransportista(body); };
    // The type must fit the controller method above, because it selects the list in which a lost
    // guide is looked for.
    return crearGuiaUnaVez(dueno, guias.api(), QStringLiteral("31"), body, std::move(fecha), std::move(crear),
                           std::move(comprobando));
}

QString textoCorreccionSinRespuesta()
{
    return QStringLiteral("No se pudo confirmar si la corrección se envió. Búscala en Guías antes de reenviarla.");
}

QString textoCorreccionSinConfirmar(const QJsonObject &guia)
{
    QString estado = json::text(guia.value(QStringLiteral("sunat_status"))).trimmed();
    if (estado.isEmpty())
        estado = QStringLiteral("—");
    return QStringLiteral("No llegó la respuesta de la corrección. Estado actual de la guía: %1. Revísala antes de "
                          "reenviarla.")
        .arg(estado);
}

QCoro::Task<GuiaEnvioResultado> actualizarGuiaUnaVez(GuiasController &guias, qint64 id, OrderedJsonObject body)
{
    std::exception_ptr fallo;
    // `fallo` is written through its address while the send is awaited, so it has to stay in this
    // frame until then.
    QCoro::Task<std::optional<QJsonObject>> enviando = respuestaOIncierta(guias.actualizarGuia(id, body), &fallo);
    const std::optional<QJsonObject> corregida = co_await std::move(enviando);
    if (corregida) {
        GuiaEnvioResultado hecho;
        hecho.estado = GuiaEnvioEstado::emitida;
        hecho.respuesta = *corregida;
        co_return hecho;
    }
    // From here `fallo` is set, because respuestaOIncierta returns none only after storing the
    // failure.
    GuiaEnvioResultado out;
    out.fallo = fallo;
    try {
        QCoro::Task<QJsonObject> leyendo = guias.obtenerGuia(id);
        out.respuesta = co_await std::move(leyendo);
        // Set only after the read has succeeded; a read that throws goes to the handlers below.
        out.estado = GuiaEnvioEstado::noEmitida;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // `fallo` keeps the send's failure; the failure of this read is dropped.
        out.estado = GuiaEnvioEstado::desconocida;
    }
    co_return out;
}

} // namespace guia_emision
