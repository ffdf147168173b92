/*
 * Wraps three service writes in issueOnce, each with its own rules for sending, for reading the
 * list again and for judging the lists before and after. deReglas fills the shared parts, then
 * each coroutine adds send and match and awaits the outcome. Only the mode change can be
 * recognised in the list; the other two answer cannotTell whatever the lists hold.
 */
#include "features/modules/facturacion/detracciones/services/detraccion_envios.h"

#include "features/modules/cobros/repositories/cobros_repository.h"

namespace detraccion_envios {

namespace {

const QString deKPlace = QStringLiteral("Detracciones");

// Lets modes be compared without regard to case or surrounding blanks, so " ABC " equals "abc".
QString deModo(const QString &modo)
{
    return modo.trimmed().toLower();
}

// The pointer aims into lista.items, so it holds only while that list lives unchanged. Null means
// that no row has the service; with repeated ids the first row wins.
const DetraccionSpotItem *deFila(const DetraccionesLista &lista, qint64 idServicio)
{
    for (const DetraccionSpotItem &d : lista.items)
        if (d.idServicio == idServicio)
            return &d;
    return nullptr;
}

// The service's own words of a refusal.
QString deRechazo(const std::exception_ptr &e)
{
    return clientRefusalText(e);
}

// Leaves send and match to the caller, which must set both before handing the rules to issueOnce.
template<typename Record>
IssueOnceRules<Record, DetraccionesLista> deReglas(Recarga recargar, IssueWords palabras, Aviso aviso)
{
    IssueOnceRules<Record, DetraccionesLista> r;
    r.read = std::move(recargar);
    r.words = std::move(palabras);
    r.refusalText = &deRechazo;
    r.checking = std::move(aviso);
    return r;
}

} // namespace

IssueWords palabrasTxt()
{
    return {QStringLiteral("el lote de detracciones"), deKPlace, QStringLiteral("generar"), false};
}

IssueWords palabrasModo()
{
    return {QStringLiteral("el cambio de modo"), deKPlace, QStringLiteral("guardar"), false};
}

IssueWords palabrasConciliacion()
{
    return {QStringLiteral("la conciliación"), deKPlace, QStringLiteral("subir"), true};
}

IssueMatch<DetraccionResolverResult> cambioDeModo(const DetraccionesLista &antes, const DetraccionesLista &ahora,
                                                  qint64 idServicio, const QString &modo)
{
    const DetraccionSpotItem *fila = deFila(ahora, idServicio);
    if (!fila)
        return IssueMatch<DetraccionResolverResult>::cannotTell();
    const DetraccionSpotItem *previa = deFila(antes, idServicio);
    // A service absent from the earlier list counts as not yet in the mode. If it now appears
    // designated with that mode, the change is therefore taken as found.
    const bool yaEstaba = previa && !previa->pendienteDesignacion && deModo(previa->modo) == deModo(modo);
    if (!fila->pendienteDesignacion && deModo(fila->modo) == deModo(modo)) {
        // Already so before the send: the list cannot tell whether it went through.
        if (yaEstaba)
            return IssueMatch<DetraccionResolverResult>::cannotTell();
        // The record is rebuilt from the current row because the real answer was lost. Only these
        // two fields are filled, and modo keeps the row's spelling rather than the requested one.
        DetraccionResolverResult r;
        r.idResolucion = fila->idResolucion;
        r.modo = fila->modo;
        return IssueMatch<DetraccionResolverResult>::foundRecord(r);
    }
    // The row is there but still pending or showing another mode, which is told apart from a
    // missing row.
    return IssueMatch<DetraccionResolverResult>::nothingNew();
}

QCoro::Task<IssueResult<ArchivoTxt>> generarTxtMasivo(const QObject *owner, CobrosRepository &repo, QList<qint64> ids,
                                                      Recarga recargar, Aviso aviso)
{
    auto reglas = deReglas<ArchivoTxt>(std::move(recargar), palabrasTxt(), std::move(aviso));
    // The lambda holds a bare pointer, so the repository must outlive this coroutine; ids is
    // copied into it.
    CobrosRepository *r = &repo;
    reglas.send = [r, ids] { return r->generarTxtMasivo(ids); };
    reglas.match = [](const DetraccionesLista &, const DetraccionesLista &) {
        return IssueMatch<ArchivoTxt>::cannotTell();
    };
    IssueResult<ArchivoTxt> out = co_await issueOnce(owner, std::move(reglas));
    co_return out;
}

QCoro::Task<IssueResult<DetraccionResolverResult>> asignarModo(const QObject *owner, CobrosRepository &repo,
                                                               qint64 idServicio, QString modo, Recarga recargar,
                                                               Aviso aviso)
{
    auto reglas = deReglas<DetraccionResolverResult>(std::move(recargar), palabrasModo(), std::move(aviso));
    CobrosRepository *r = &repo;
    reglas.send = [r, idServicio, modo] { return r->asignarModoDetraccion(idServicio, modo); };
    // The service id and the mode are captured by value, so the comparison uses exactly what was
    // sent.
    reglas.match = [idServicio, modo](const DetraccionesLista &antes, const DetraccionesLista &ahora) {
        return cambioDeModo(antes, ahora, idServicio, modo);
    };
    IssueResult<DetraccionResolverResult> out = co_await issueOnce(owner, std::move(reglas));
    co_return out;
}

QCoro::Task<IssueResult<QJsonObject>> conciliar(const QObject *owner, CobrosRepository &repo, QByteArray bytes,
                                                QString nombre, Recarga recargar, Aviso aviso)
{
    auto reglas = deReglas<QJsonObject>(std::move(recargar), palabrasConciliacion(), std::move(aviso));
    CobrosRepository *r = &repo;
    // The answer stays a raw QJsonObject, the form that DetraccionConciliarResultado::fromJson
    // reads.
    reglas.send = [r, bytes, nombre] { return r->api().conciliarDetracciones(bytes, nombre); };
    reglas.match = [](const DetraccionesLista &, const DetraccionesLista &) {
        return IssueMatch<QJsonObject>::cannotTell();
    };
    IssueResult<QJsonObject> out = co_await issueOnce(owner, std::move(reglas));
    co_return out;
}

} // namespace detraccion_envios
