/*
 * Turns a quote form into a guarded create and works out whether a quote seen in the list is the
 * one just sent. The key fields of the send are kept aside as plain values, and the issue-once
 * routine gets closures for reading the list, sending the form and comparing the lists. The
 * comparison relies on both lists coming from the same repository call, so that ids seen before
 * the send can be ruled out afterwards.
 */
#include "features/modules/facturacion/cotizaciones/services/cotizacion_alta_control.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"

#include <algorithm>

CotizacionEnviada CotizacionEnviada::deFormulario(const CotizacionFormulario &form, Decimal total)
{
    // A date such as "2024-05-03T10:00:00" is cut to "2024-05-03", the form in which listed dates
    // are compared.
    return {form.cliente.numeroDocumento.trimmed(), form.moneda.trimmed(), form.fechaEmision.trimmed().left(10), total};
}

IssueWords palabrasCotizacion()
{
    return {QStringLiteral("la cotización"), QStringLiteral("Cotizaciones"), QStringLiteral("crear"), true};
}

IssueMatch<CotizacionResumen> cotizacionNueva(const CotizacionEnviada &enviada, const QList<CotizacionResumen> &antes,
                                              const QList<CotizacionResumen> &ahora)
{
    QList<CotizacionResumen> candidatas;
    for (const CotizacionResumen &c : ahora) {
        // Ruling out known ids keeps an older quote with the same client, day and total from
        // passing for the new one.
        const bool conocida =
            std::any_of(antes.begin(), antes.end(), [&c](const CotizacionResumen &a) { return a.id == c.id; });
        if (conocida || !c.cliente || c.cliente->numeroDocumento.trimmed() != enviada.numDoc)
            continue;
        if (c.moneda.trimmed().compare(enviada.moneda, Qt::CaseInsensitive) != 0)
            continue;
        if (c.fechaEmision.left(10) != enviada.fechaEmision)
            continue;
        // Both sides are rounded first, so an estimate of 118.004 still matches a listed 118.00.
        if (c.totalDisplay().roundedToCents() != enviada.total.roundedToCents())
            continue;
        candidatas << c;
    }
    // With two candidates no choice is made, since picking the first could report somebody else's
    // quote as this one.
    if (candidatas.size() > 1)
        return IssueMatch<CotizacionResumen>::cannotTell();
    if (candidatas.size() == 1)
        return IssueMatch<CotizacionResumen>::foundRecord(candidatas.first());
    return IssueMatch<CotizacionResumen>::nothingNew();
}

namespace {

QCoro::Task<CotizacionResumen> enviarCotizacion(CotizacionesFacturacionRepository *repositorio, CotizacionFormulario form)
{
    QCoro::Task<QJsonObject> creando = repositorio->cotizacionCrearDocumento(form);
    const QJsonObject fila = co_await std::move(creando);
    CotizacionResumen creada = CotizacionResumen::fromJson(fila);
    // An answer without a positive id counts as undecodable, so no caller receives a quote it
    // could not refer to.
    if (creada.id <= 0)
        throw DecodeException(QStringLiteral("La respuesta no trae la cotización creada."));
    co_return creada;
}

} // namespace

QCoro::Task<IssueResult<CotizacionResumen>> crearCotizacionUnaVez(const QObject *dueno, CotizacionesFacturacionRepository &repositorio,
                                                                 CotizacionFormulario form, CotizacionEnviada enviada,
                                                                 std::function<void(const QString &)> comprobando)
{
    // The closures hold this pointer, so the repository must outlive the task; the form and the
    // sent values are copied into them.
    CotizacionesFacturacionRepository *repo = &repositorio;
    IssueOnceRules<CotizacionResumen, QList<CotizacionResumen>> reglas;
    reglas.read = [repo] { return repo->listarCotizacionesResumen(); };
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
