/*
 * Ties the creation of a station to the issue-once routine by handing it a way to read the list, a
 * way to send, and a test that compares the list before with the list after.
 * crearGrifoSubsidioUnaVez fills in these rules and awaits the routine's result. The callbacks
 * keep the API as a bare pointer and the RUC and address as copies, so the API object must outlive
 * the task.
 */
#include "features/modules/reportes/services/grifo_subsidio_alta.h"

#include <QSet>

namespace {

// The \x1f between the parts keeps two different stations from joining into the same key. Case is
// ignored in the address only. As the code is part of the key, a second station at a known RUC and
// address still counts as new.
QString claveGrifo(const SubsidioGrifo &g)
{
    return g.ruc_grifo.trimmed() + QLatin1Char('\x1f') + g.codigo_grifo.trimmed() + QLatin1Char('\x1f')
           + g.direccion.trimmed().toCaseFolded();
}

// The station listed now, not before, with the RUC and address sent.
IssueMatch<SubsidioGrifo> grifoNuevo(const QString &ruc, const QString &direccion, const QList<SubsidioGrifo> &antes,
                                     const QList<SubsidioGrifo> &ahora)
{
    QSet<QString> previos;
    for (const SubsidioGrifo &g : antes)
        previos.insert(claveGrifo(g));
    QList<SubsidioGrifo> candidatos;
    for (const SubsidioGrifo &g : ahora)
        if (!previos.contains(claveGrifo(g)) && g.ruc_grifo.trimmed() == ruc.trimmed()
            && g.direccion.trimmed().toCaseFolded() == direccion.trimmed().toCaseFolded())
            candidatos << g;
    // Two new matches could be ours and somebody else's, so neither is picked.
    if (candidatos.size() > 1)
        return IssueMatch<SubsidioGrifo>::cannotTell();
    if (candidatos.isEmpty())
        return IssueMatch<SubsidioGrifo>::nothingNew();
    return IssueMatch<SubsidioGrifo>::foundRecord(candidatos.first());
}

QCoro::Task<QList<SubsidioGrifo>> leerGrifos(ReportesApi *api)
{
    QCoro::Task<SubsidioGrifosPendientesResponse> leyendo = api->getGrifosPendientesSubsidioS4();
    const SubsidioGrifosPendientesResponse r = co_await std::move(leyendo);
    co_return r.grifos;
}

QCoro::Task<SubsidioGrifo> enviarGrifo(ReportesApi *api, QString ruc, QString direccion, qint64 idUbigeo)
{
    QCoro::Task<SubsidioGrifo> creando = api->crearGrifoSubsidioS4(std::move(ruc), std::move(direccion), idUbigeo);
    co_return co_await std::move(creando);
}

} // namespace

QCoro::Task<IssueResult<SubsidioGrifo>> crearGrifoSubsidioUnaVez(const QObject *owner, ReportesApi &api,
                                                                QString rucGrifo, QString direccion, qint64 idUbigeo,
                                                                GrifoAltaReglas reglas,
                                                                std::function<void(const QString &)> comprobando)
{
    ReportesApi *cliente = &api;
    IssueOnceRules<SubsidioGrifo, QList<SubsidioGrifo>> r;
    r.read = [cliente] { return leerGrifos(cliente); };
    // The strings are copied into each call, so the callback still holds them if it runs again.
    r.send = [cliente, rucGrifo, direccion, idUbigeo] { return enviarGrifo(cliente, rucGrifo, direccion, idUbigeo); };
    r.match = [rucGrifo, direccion](const QList<SubsidioGrifo> &antes, const QList<SubsidioGrifo> &ahora) {
        return grifoNuevo(rucGrifo, direccion, antes, ahora);
    };
    r.words = IssueWords{QStringLiteral("el grifo"), QStringLiteral("los grifos registrados"), QStringLiteral("guardar"),
                         false};
    // A refusal carries the client's words: the service's detail, or "No se pudo guardar el grifo".
    r.refusalText = [](const std::exception_ptr &e) { return clientRefusalText(e); };
    r.checking = std::move(comprobando);
    r.schedule = reglas.schedule;
    // Without a value, the window already set in the rules stays.
    if (reglas.ventana)
        r.window = *reglas.ventana;
    QCoro::Task<IssueResult<SubsidioGrifo>> alta = issueOnce(owner, std::move(r));
    co_return co_await std::move(alta);
}
