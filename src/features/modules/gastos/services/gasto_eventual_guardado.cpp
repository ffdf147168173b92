/*
 * Supplies the issue-once routine with what it needs to create an expense draft: how to read the
 * month's list, how to send the draft, and how to recognise it afterwards. Recognition compares
 * the list read before the send with the one read after it, first by id and then by content. The
 * write failures' wording is chosen here as well, from the outcome of the write.
 */
#include "features/modules/gastos/services/gasto_eventual_guardado.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/write_outcome.h"
#include "core/errors/exception_text.h"
#include "features/modules/gastos/domain/gastos_fechas.h"
#include "features/modules/gastos/forms/gasto_eventual_form.h"

#include <QSet>

namespace {

// The draft listed now, not before, that holds what was sent.
IssueMatch<qint64> borradorNuevo(const GastoEventualEntrada &enviado, const QList<GastoEventual> &antes,
                                 const QList<GastoEventual> &ahora)
{
    // With ids 1 and 2 before and 1, 2 and 5 now, only 5 is compared with what was sent. Without
    // this step an older draft with the same content could be taken for the new one.
    QSet<qint64> previos;
    for (const GastoEventual &f : antes)
        previos.insert(f.idGasto);
    QList<qint64> candidatos;
    for (const GastoEventual &f : ahora)
        if (!previos.contains(f.idGasto) && GastoEventualForm::esElGuardado(f, enviado))
            candidatos << f.idGasto;
    // Two new drafts with the same content, say 5 and 6, cannot be told apart, so no id is
    // guessed.
    if (candidatos.size() > 1)
        return IssueMatch<qint64>::cannotTell();
    if (candidatos.isEmpty())
        return IssueMatch<qint64>::nothingNew();
    return IssueMatch<qint64>::foundRecord(candidatos.first());
}

// The bounds are taken by value because the coroutine may suspend, and its frame must own them
// until it resumes. The API is only pointed to and must outlive the read.
QCoro::Task<QList<GastoEventual>> leerMes(GastosEventualesApi *api, std::optional<QString> desde,
                                          std::optional<QString> hasta)
{
    QCoro::Task<GastosEventualesLista> leyendo = api->listGastosEventualesTodos(desde, hasta);
    const GastosEventualesLista lista = co_await std::move(leyendo);
    co_return lista.items;
}

QCoro::Task<qint64> crear(GastosEventualesApi *api, GastoEventualEntrada entrada)
{
    QCoro::Task<qint64> creando = api->crearGastoEventual(std::move(entrada));
    co_return co_await std::move(creando);
}

} // namespace

QCoro::Task<IssueResult<qint64>> guardarBorradorUnaVez(const QObject *owner, GastosEventualesApi &api,
                                                       GastoEventualEntrada entrada, GuardadoRules rules,
                                                       std::function<void(const QString &)> comprobando)
{
    // The first seven characters hold the year and month of a yyyy-MM-dd text. If they give no
    // range, both bounds stay empty and the list is asked for without them.
    const std::optional<gastos_fechas::RangoFechas> rango =
        gastos_fechas::rangoFechasDesdeMesUnico(entrada.fechaGasto.left(7));
    const std::optional<QString> desde = rango ? std::optional<QString>(rango->desde) : std::nullopt;
    const std::optional<QString> hasta = rango ? std::optional<QString>(rango->hasta) : std::nullopt;
    GastosEventualesApi *cliente = &api;
    IssueOnceRules<qint64, QList<GastoEventual>> reglas;
    // A plain lambda that calls a coroutine taking copies. Were the lambda itself a coroutine, it
    // would reach its captures through the closure object after each suspension and depend on that
    // object still existing.
    reglas.read = [cliente, desde, hasta] { return leerMes(cliente, desde, hasta); };
    // The entry is captured by value here and in the match, so the look-up compares against the
    // same content that was sent.
    reglas.send = [cliente, entrada] { return crear(cliente, entrada); };
    reglas.match = [entrada](const QList<GastoEventual> &antes, const QList<GastoEventual> &ahora) {
        return borradorNuevo(entrada, antes, ahora);
    };
    reglas.words = IssueWords{QStringLiteral("el gasto"), QStringLiteral("Gastos"), QStringLiteral("guardar"), false};
    // A refusal carries the service's own words.
    reglas.refusalText = [](const std::exception_ptr &e) { return textoSinException(e); };
    reglas.checking = std::move(comprobando);
    reglas.schedule = rules.schedule;
    reglas.window = rules.deadline.value_or(api.times().writes);
    QCoro::Task<IssueResult<qint64>> emision = issueOnce(owner, std::move(reglas));
    co_return co_await std::move(emision);
}

QString textoFalloEscrituraGasto(const std::exception_ptr &error)
{
    if (writeOutcome(error) == WriteOutcome::unknown)
        return mensajeErrorAmigable(error);
    return textoSinException(error);
}
