/*
 * Returns one confirmed movement to draft with a single send, and settles a lost answer by
 * comparing the list read before with the list read after. The coroutine fills a set of rules (how
 * to read, send, match and word things), hands them to the send-once helper, and turns the
 * helper's ending into a kind and a text for the screen. The small text functions cover the
 * endings where no answer came.
 */
#include "features/modules/ajustes/services/desconfirmacion_envio.h"

#include "core/api/issue_once.h"

namespace desconfirmacion {

QString textoComprobando(const QString &titulo)
{
    return QStringLiteral("No llegó la respuesta. Estamos comprobando si «") + titulo
        + QStringLiteral("» volvió a borrador…");
}

QString textoSigueConfirmado(const QString &titulo)
{
    return QStringLiteral("No llegó la respuesta y «") + titulo
        + QStringLiteral("» sigue confirmado: puedes desconfirmarlo otra vez.");
}

QString textoDesconocido(const QString &titulo)
{
    return QStringLiteral("No llegó la respuesta y no pudimos comprobar si «") + titulo
        + QStringLiteral("» volvió a borrador. Vuelve a cargar la lista antes de intentarlo otra vez.");
}

namespace {

// A movement is recognised by id and module together, so a row with id 7 in another module does
// not count as this one.
bool lista(const QList<MovimientoConfirmado> &rows, const MovimientoConfirmado &m)
{
    return std::any_of(rows.begin(), rows.end(),
                       [&m](const MovimientoConfirmado &r) { return r.id == m.id && r.modulo == m.modulo; });
}

// The parameters are taken by value so that the coroutine keeps its own copies while the call is
// pending; only the API object is reached by pointer and must outlive it. The call's answer is not
// used: the movement itself is returned as the record.
QCoro::Task<MovimientoConfirmado> sendAndKeep(DesconfirmacionApi *api, std::optional<QString> agrupa,
                                             MovimientoConfirmado movimiento)
{
    co_await api->desconfirmar(agrupa, movimiento.id, movimiento.modulo);
    co_return movimiento;
}

} // namespace

QCoro::Task<DesconfirmacionFin> desconfirmarUnaVez(const QObject *owner, DesconfirmacionApi &api,
                                                   DesconfirmacionApi::Filtros filtros, MovimientoConfirmado movimiento,
                                                   std::function<void(const QString &)> checking)
{
    DesconfirmacionApi *cliente = &api;
    const std::optional<QString> agrupa =
        movimiento.esGrupoServicio() ? std::optional<QString>(QStringLiteral("servicio")) : std::nullopt;
    IssueOnceRules<MovimientoConfirmado, QList<MovimientoConfirmado>> rules;
    // The same filters serve both reads. With different ones, a movement could drop out of the
    // second list without having changed state.
    rules.read = [cliente, filtros] { return cliente->listarConfirmados(filtros); };
    rules.send = [cliente, agrupa, movimiento]() -> QCoro::Task<MovimientoConfirmado> {
        return sendAndKeep(cliente, agrupa, movimiento);
    };
    // Absence from the new list proves something only if the old list had the movement. Listed
    // before and gone now is a success; absent from both, or still listed, counts as nothing new.
    rules.match = [movimiento](const QList<MovimientoConfirmado> &before, const QList<MovimientoConfirmado> &now) {
        // Gone from the list it was in: back in draft.
        if (lista(before, movimiento) && !lista(now, movimiento))
            return IssueMatch<MovimientoConfirmado>::foundRecord(movimiento);
        return IssueMatch<MovimientoConfirmado>::nothingNew();
    };
    rules.words = IssueWords{QStringLiteral("el movimiento"), QStringLiteral("Movimientos confirmados"),
                             QStringLiteral("desconfirmar"), false};
    rules.refusalText = [](const std::exception_ptr &failure) {
        return textoDelFallo(failure, QStringLiteral("No se pudo desconfirmar el movimiento."));
    };
    const QString titulo = movimiento.titulo;
    // The text passed in is ignored in favour of one naming the movement. The callback may be
    // empty, hence the test.
    rules.checking = [checking, titulo](const QString &) {
        if (checking)
            checking(textoComprobando(titulo));
    };
    // One reload decides: the movement is listed, or not, or the read failed.
    rules.window = std::chrono::milliseconds(std::chrono::hours(1));
    rules.maxLooks = 1;

    QCoro::Task<IssueResult<MovimientoConfirmado>> issuing = issueOnce(owner, std::move(rules));
    const IssueResult<MovimientoConfirmado> result = co_await std::move(issuing);
    // The result starts as unknown, and each ending sets kind and text together. Only a refusal
    // shows the message carried by the result; the other texts are built here from the movement.
    DesconfirmacionFin fin;
    switch (result.end) {
    case IssueEnd::issued:
        fin.kind = DesconfirmacionFin::Kind::hecho;
        fin.texto = textoExito(movimiento);
        break;
    case IssueEnd::refused:
        fin.kind = DesconfirmacionFin::Kind::rechazado;
        fin.texto = result.message;
        break;
    case IssueEnd::notIssued:
        fin.kind = DesconfirmacionFin::Kind::sigueConfirmado;
        fin.texto = textoSigueConfirmado(titulo);
        break;
    case IssueEnd::unknown:
        fin.kind = DesconfirmacionFin::Kind::desconocido;
        fin.texto = textoDesconocido(titulo);
        break;
    }
    co_return fin;
}

} // namespace desconfirmacion
