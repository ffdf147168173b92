/*
 * Fills the rules that the shared issueOnce routine needs to create a quote or a billing template:
 * how to read the current list, how to send, how to recognise the new record, and which words to
 * show. Both creators work alike. The match function gets a list read earlier and a later one,
 * ignores ids already in the earlier one and compares the rest with what was sent. One candidate
 * is taken as the record, several cannot be told apart, and none means nothing new.
 */
#include "features/modules/facturacion/services/facturacion_alta_control.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/domain/modelo_editor_reglas.h"
#include "features/modules/facturacion/repositories/facturacion_repository.h"

#include <algorithm>

// ---- quotes ----

CotizacionEnviada CotizacionEnviada::deFormulario(const QJsonObject &form, Decimal total)
{
    // A missing or non-object client reads as an empty object, so the document number becomes
    // blank instead of failing here.
    const QJsonObject cliente = form.value(QStringLiteral("client")).toObject();
    // The values are positional: document number, currency, issue date, total. Ten characters keep
    // just the date part of an ISO date-time, the same cut cotizacionNueva makes on listed rows,
    // so both sides compare as plain dates.
    return {cliente.value(QStringLiteral("numero_documento")).toString().trimmed(),
            form.value(QStringLiteral("moneda")).toString().trimmed(),
            form.value(QStringLiteral("fecha_emision")).toString().trimmed().left(10), total};
}

IssueWords palabrasCotizacion()
{
    return {QStringLiteral("la cotización"), QStringLiteral("Cotizaciones"), QStringLiteral("crear"), true};
}

// Every filter must hold for a row to count: unknown id, same client document, currency, issue
// date and total. The id test alone would also accept a quote that somebody else created between
// the two reads.
IssueMatch<CotizacionResumen> cotizacionNueva(const CotizacionEnviada &enviada, const QList<CotizacionResumen> &antes,
                                              const QList<CotizacionResumen> &ahora)
{
    QList<CotizacionResumen> candidatas;
    for (const CotizacionResumen &c : ahora) {
        const bool conocida =
            std::any_of(antes.begin(), antes.end(), [&c](const CotizacionResumen &a) { return a.id == c.id; });
        // A row without a client can't be tied to the sent form, so it never matches.
        if (conocida || !c.cliente || c.cliente->numeroDocumento.trimmed() != enviada.numDoc)
            continue;
        // Case is ignored, so "pen" and "PEN" are the same currency.
        if (c.moneda.trimmed().compare(enviada.moneda, Qt::CaseInsensitive) != 0)
            continue;
        if (c.fechaEmision.left(10) != enviada.fechaEmision)
            continue;
        // Both totals are rounded before comparing, so a sent 118.004 equals a listed 118.00,
        // while 118.01 is another quote.
        if (c.totalDisplay().roundedToCents() != enviada.total.roundedToCents())
            continue;
        candidatas << c;
    }
    // Two equal new quotes give no way to say which one this send made, so neither is picked.
    if (candidatas.size() > 1)
        return IssueMatch<CotizacionResumen>::cannotTell();
    if (candidatas.size() == 1)
        return IssueMatch<CotizacionResumen>::foundRecord(candidatas.first());
    return IssueMatch<CotizacionResumen>::nothingNew();
}

namespace {

// The form is taken by value because the coroutine keeps its own copy across the suspension.
QCoro::Task<CotizacionResumen> enviarCotizacion(FacturacionRepository *repositorio, QJsonObject form)
{
    QCoro::Task<QJsonObject> creando = repositorio->cotizacionCrearDocumento(form);
    const QJsonObject fila = co_await std::move(creando);
    CotizacionResumen creada = CotizacionResumen::fromJson(fila);
    // An answer without a positive id becomes a failure, so a caller never receives a quote it
    // could not open or compare by id.
    if (creada.id <= 0)
        throw DecodeException(QStringLiteral("La respuesta no trae la cotización creada."));
    co_return creada;
}

} // namespace

// The repository is held by reference and must outlive the task; the form, the sent values and the
// callback are owned by the coroutine.
QCoro::Task<IssueResult<CotizacionResumen>> crearCotizacionUnaVez(const QObject *dueno, FacturacionRepository &repositorio,
                                                                 QJsonObject form, CotizacionEnviada enviada,
                                                                 std::function<void(const QString &)> comprobando)
{
    FacturacionRepository *repo = &repositorio;
    IssueOnceRules<CotizacionResumen, QList<CotizacionResumen>> reglas;
    reglas.read = [repo] { return repo->listarCotizacionesResumen(); };
    // The form is copied into the rule and copied again on each call, so the rule depends on
    // nothing the caller keeps.
    reglas.send = [repo, form] { return enviarCotizacion(repo, form); };
    reglas.match = [enviada](const QList<CotizacionResumen> &antes, const QList<CotizacionResumen> &ahora) {
        return cotizacionNueva(enviada, antes, ahora);
    };
    reglas.words = palabrasCotizacion();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<CotizacionResumen>> creando = issueOnce(dueno, std::move(reglas));
    co_return co_await std::move(creando);
}

// ---- billing templates ----

IssueWords palabrasModelo()
{
    return {QStringLiteral("el modelo"), QStringLiteral("Modelos de facturación"), QStringLiteral("guardar"), false};
}

// A template is recognised by client and trimmed name. Unlike the quote's currency, the name is
// case-sensitive: " Mensual " matches "Mensual" but "mensual" does not.
IssueMatch<ModeloFacturacion> modeloNuevo(qint64 idCliente, const QString &nombre, const QList<ModeloFacturacion> &antes,
                                          const QList<ModeloFacturacion> &ahora)
{
    QList<ModeloFacturacion> candidatos;
    for (const ModeloFacturacion &m : ahora) {
        const bool conocido = std::any_of(antes.begin(), antes.end(),
                                          [&m](const ModeloFacturacion &a) { return a.idModelo == m.idModelo; });
        if (!conocido && m.idCliente == idCliente && m.nombreModelo.trimmed() == nombre.trimmed())
            candidatos << m;
    }
    if (candidatos.size() > 1)
        return IssueMatch<ModeloFacturacion>::cannotTell();
    if (candidatos.size() == 1)
        return IssueMatch<ModeloFacturacion>::foundRecord(candidatos.first());
    return IssueMatch<ModeloFacturacion>::nothingNew();
}

namespace {

// The repository lists the templates of all clients; keeping one client's rows makes the before
// and after lists smaller. modeloNuevo checks the client again, so it doesn't depend on this
// filter.
QCoro::Task<QList<ModeloFacturacion>> modelosDelCliente(FacturacionRepository *repositorio, qint64 idCliente)
{
    QCoro::Task<QList<ModeloFacturacion>> leyendo = repositorio->obtenerModelosFacturacion();
    const QList<ModeloFacturacion> todos = co_await std::move(leyendo);
    QList<ModeloFacturacion> propios;
    for (const ModeloFacturacion &m : todos)
        if (m.idCliente == idCliente)
            propios << m;
    co_return propios;
}

} // namespace

QCoro::Task<IssueResult<ModeloFacturacion>> crearModeloUnaVez(const QObject *dueno, FacturacionRepository &repositorio,
                                                             OrderedJsonObject body, qint64 idCliente, QString nombre,
                                                             std::function<void(const QString &)> comprobando)
{
    FacturacionRepository *repo = &repositorio;
    IssueOnceRules<ModeloFacturacion, QList<ModeloFacturacion>> reglas;
    reglas.read = [repo, idCliente] { return modelosDelCliente(repo, idCliente); };
    reglas.send = [repo, body] { return repo->crearModeloFacturacion(body); };
    reglas.match = [idCliente, nombre](const QList<ModeloFacturacion> &antes, const QList<ModeloFacturacion> &ahora) {
        return modeloNuevo(idCliente, nombre, antes, ahora);
    };
    reglas.words = palabrasModelo();
    // The refusal is first turned into the general client text and then passed through the
    // template editor's own wording, where quotes use the general text directly.
    reglas.refusalText = [](const std::exception_ptr &fallo) {
        return mensajeErrorGuardarModelo(clientRefusalText(fallo));
    };
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<ModeloFacturacion>> creando = issueOnce(dueno, std::move(reglas));
    co_return co_await std::move(creando);
}
