#include "features/modules/gastos/services/gasto_eventual_guardado.h"

#include "core/api/http.h"
#include "core/errors/app_exception.h"
#include "features/modules/gastos/domain/gastos_fechas.h"
#include "features/modules/gastos/forms/gasto_eventual_form.h"

namespace {

// The draft the list shows for what was sent, when it was not there before.
std::optional<qint64> borradorNuevoEn(const QList<GastoEventual> &filas, const GastoEventualEntrada &enviado,
                                      const QSet<qint64> &yaListados)
{
    for (const GastoEventual &f : filas)
        if (!yaListados.contains(f.idGasto) && GastoEventualForm::esElGuardado(f, enviado))
            return f.idGasto;
    return std::nullopt;
}

struct RespuestaLista
{
    std::optional<qint64> encontrado;
};

} // namespace

QCoro::Task<GuardadoResultado> comprobarBorradorGuardado(const QObject *owner, GastosEventualesApi &api,
                                                         GastoEventualEntrada entrada, QSet<qint64> yaListados,
                                                         GuardadoRules rules)
{
    const QString mes = entrada.fechaGasto.left(7);
    const std::optional<gastos_fechas::RangoFechas> rango = gastos_fechas::rangoFechasDesdeMesUnico(mes);
    const std::optional<QString> desde = rango ? std::optional<QString>(rango->desde) : std::nullopt;
    const std::optional<QString> hasta = rango ? std::optional<QString>(rango->hasta) : std::nullopt;
    auto ultimoError = std::make_shared<QString>();
    PollRules<RespuestaLista> poll;
    poll.ask = [&api, desde, hasta, entrada, yaListados, ultimoError]() -> QCoro::Task<RespuestaLista> {
        return [](GastosEventualesApi &a, std::optional<QString> d, std::optional<QString> h, GastoEventualEntrada e,
                  QSet<qint64> previos, std::shared_ptr<QString> err) -> QCoro::Task<RespuestaLista> {
            try {
                QCoro::Task<GastosEventualesLista> leyendo = a.listGastosEventualesTodos(d, h);
                const GastosEventualesLista lista = co_await std::move(leyendo);
                RespuestaLista r{borradorNuevoEn(lista.items, e, previos)};
                co_return r;
            } catch (const CancelledException &) {
                throw;
            } catch (const AppException &ex) {
                *err = ex.message();
                throw;
            }
        }(api, desde, hasta, entrada, yaListados, ultimoError);
    };
    poll.isFinal = [](const RespuestaLista &r) { return r.encontrado.has_value(); };
    poll.schedule = rules.schedule;
    poll.deadline = rules.deadline.value_or(api.times().writes);
    QCoro::Task<PollResult<RespuestaLista>> polling = pollUntilFinal(owner, std::move(poll));
    const PollResult<RespuestaLista> result = co_await std::move(polling);
    GuardadoResultado out;
    if (result.outcome == PollOutcome::final) {
        out.estado = GuardadoEstado::guardado;
        out.idGasto = result.answer->encontrado;
    } else if (result.outcome == PollOutcome::stillPending) {
        out.estado = GuardadoEstado::noGuardado;
    } else {
        out.estado = GuardadoEstado::desconocido;
        out.error = *ultimoError;
    }
    co_return out;
}

QCoro::Task<GuardadoResultado> guardarBorradorSinDuplicar(const QObject *owner, GastosEventualesApi &api,
                                                          GastoEventualEntrada entrada, QSet<qint64> yaListados,
                                                          GuardadoRules rules)
{
    bool perdido = false;
    try {
        QCoro::Task<qint64> creando = api.crearGastoEventual(entrada);
        const qint64 id = co_await std::move(creando);
        GuardadoResultado hecho;
        hecho.estado = GuardadoEstado::guardado;
        hecho.idGasto = id;
        co_return hecho;
    } catch (const TimeoutException &) {
        perdido = true;
    } catch (const NetworkException &) {
        perdido = true;
    } catch (const GastoSinIdException &) {
        // A 2xx answer without the id: the draft may exist all the same.
        perdido = true;
    }
    Q_ASSERT(perdido);
    QCoro::Task<GuardadoResultado> comprobando =
        comprobarBorradorGuardado(owner, api, std::move(entrada), std::move(yaListados), rules);
    co_return co_await std::move(comprobando);
}
