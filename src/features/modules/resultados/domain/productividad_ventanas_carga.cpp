/*
 * Loads the productivity windows for a selection of months. Without months they are computed
 * locally from the services; with months, one request goes out per month and the answers are
 * merged, and if anything fails the local windows of the services in those months are used
 * instead. The result also carries the date range to show and a flag for locally computed windows.
 * A request key and completion statistics are built here too.
 */
#include "features/modules/resultados/domain/productividad_ventanas_carga.h"

#include "core/async/async.h"
#include "core/time/fecha_lima.h"
#include "features/modules/resultados/domain/productividad_ventana_fallback.h"
#include "features/modules/resultados/repositories/resultados_repository.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// No selection and an empty one both give an empty list. Duplicates go so that no month is
// requested twice, and rangoDeMeses relies on the order.
QStringList mesesOrdenados(const MesesSeleccion &meses)
{
    QStringList m = meses.value_or(QStringList());
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
    return m;
}

struct Rango
{
    std::optional<QDateTime> desde;
    std::optional<QDateTime> hasta;
};

// The first day of the earliest month that reads and the last day of the latest.
Rango rangoDeMeses(const QStringList &ordenados)
{
    // Months that cannot be read are skipped; when none can, both ends stay empty.
    Rango r;
    for (const QString &mes : ordenados) {
        const std::optional<QDateTime> dia1 = dia1DeMes(mes);
        if (!dia1)
            continue;
        if (!r.desde)
            r.desde = dia1;
        r.hasta = lastDayOfMonth(*dia1);
    }
    return r;
}

// Every window is scanned because the list is grouped by unit, not ordered by date; no windows
// leave both ends empty.
Rango rangoDeVentanas(const QList<ProductividadVentana> &ventanas)
{
    Rango r;
    for (const ProductividadVentana &v : ventanas) {
        if (!r.desde || v.inicioClip < *r.desde)
            r.desde = v.inicioClip;
        if (!r.hasta || v.finClip > *r.hasta)
            r.hasta = v.finClip;
    }
    return r;
}

} // namespace

// Sorting makes the key independent of the order of selection: months B and A with unit 7 give
// "A,B|7". No selection gives "all", whereas an empty list leaves that part blank.
QString ventanasRequestKey(const MesesSeleccion &meses, std::optional<qint64> ejecutora)
{
    const QString parteMeses = meses ? mesesOrdenados(meses).join(QLatin1Char(',')) : QStringLiteral("all");
    return parteMeses + QLatin1Char('|') + (ejecutora ? QString::number(*ejecutora) : QStringLiteral("all"));
}

std::optional<QDateTime> dia1DeMes(const QString &mes)
{
    const std::optional<QDate> dia = primerDiaDeMesTexto(mes);
    if (!dia)
        return std::nullopt;
    return QDateTime(*dia, QTime(0, 0), zonaLima());
}

// A service present in several answers appears once, in its first position but with the data of
// the last answer. The stored indexes stay valid because the list only grows at its end.
QList<ProductividadVentana> fusionarVentanasDeMeses(const QList<VentanasProductividadResponse> &respuestasPorMes)
{
    QList<ProductividadVentana> ventanas;
    QHash<qint64, qsizetype> lugar;
    for (const VentanasProductividadResponse &r : respuestasPorMes) {
        for (const ProductividadVentana &v : r.items) {
            const auto it = lugar.constFind(v.idServicio);
            if (it != lugar.constEnd()) {
                ventanas[*it] = v;
            } else {
                lugar.insert(v.idServicio, ventanas.size());
                ventanas.append(v);
            }
        }
    }
    return ventanas;
}

// The repository is held by reference across the wait and must outlive the task; the other
// arguments are copies owned by the coroutine.
QCoro::Task<ProductividadCargaResultado> cargarVentanasProductividad(ResultadosRepository &repository,
                                                                     MesesSeleccion meses,
                                                                     std::optional<QList<qint64>> ejecutoras,
                                                                     QList<Servicio> servicios)
{
    const QStringList ordenados = mesesOrdenados(meses);
    ProductividadCargaResultado resultado;
    if (ordenados.isEmpty()) {
        resultado.ventanas = buildVentanasProductividadFallback(servicios);
        resultado.local = true;
        const Rango r = rangoDeVentanas(resultado.ventanas);
        resultado.rangoDesde = r.desde;
        resultado.rangoHasta = r.hasta;
        co_return resultado;
    }

    try {
        // All requests are created before the wait, so the months load together rather than one
        // after another.
        std::vector<QCoro::Task<VentanasProductividadResponse>> pedidos;
        pedidos.reserve(size_t(ordenados.size()));
        for (const QString &mes : ordenados)
            pedidos.push_back(repository.getVentanasProductividad(ejecutoras, mes));
        const std::vector<VentanasProductividadResponse> respuestas = co_await whenAll(std::move(pedidos));
        // Reached only when every month has answered, so after a failed request the local path
        // below starts from an empty list.
        resultado.ventanas = fusionarVentanasDeMeses(QList<VentanasProductividadResponse>(respuestas.begin(), respuestas.end()));
        const Rango r = rangoDeMeses(ordenados);
        resultado.rangoDesde = r.desde;
        resultado.rangoHasta = r.hasta;
        co_return resultado;
    } catch (const std::exception &e) {
        // All or nothing: one failed month makes the whole load local.
        qDebug().noquote() << QStringLiteral("[Productividad] ventanas locales: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[Productividad] ventanas locales");
    }

    // Chained over every service, so a month's first service still opens where the previous one ended.
    QSet<qint64> enMeses;
    for (const Servicio &s : serviciosEnMeses(servicios, MesesSeleccion(ordenados)))
        enMeses.insert(s.idServicio);
    // The filter runs on the finished windows, not on the services passed in, because dropping
    // services first would remove the anchors that later windows open from.
    for (ProductividadVentana &v : buildVentanasProductividadFallback(servicios))
        if (enMeses.contains(v.idServicio))
            resultado.ventanas.append(std::move(v));
    resultado.local = true;
    const Rango deMeses = rangoDeMeses(ordenados);
    const Rango deVentanas = rangoDeVentanas(resultado.ventanas);
    // The chosen months set the range just as they do for a successful load, so it does not shift
    // on failure; the windows' own extent serves only when no month could be read.
    resultado.rangoDesde = deMeses.desde ? deMeses.desde : deVentanas.desde;
    resultado.rangoHasta = deMeses.hasta ? deMeses.hasta : deVentanas.hasta;
    co_return resultado;
}

// Each service counts at most once, whichever of the three tests it meets. Unlike the completo
// check behind the local windows, "confirmado" is accepted here in the operative state.
ProductividadStats productividadStats(const QList<Servicio> &servicios)
{
    ProductividadStats s;
    s.total = int(servicios.size());
    for (const Servicio &servicio : servicios) {
        const QString operativo = servicio.estadoServicioOperativo.trimmed().toLower();
        if (operativo == QLatin1String("completo") || operativo == QLatin1String("confirmado")
            || servicio.cerradoOperativo())
            ++s.completos;
    }
    // A percentage: 3 of 8 gives 37.5, and an empty list gives 0 instead of dividing by zero.
    s.tasa = s.total == 0 ? 0.0 : double(s.completos) / double(s.total) * 100.0;
    return s;
}
