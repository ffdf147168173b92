/*
 * Decides whether a loaded period snapshot fits the services in view, carries earlier labour
 * figures over a reload that lacks them, and builds the scope signature, the tax-load key and the
 * unit options. The functions are independent of each other, keep no state and return new values
 * without touching their arguments. The snapshot rules share one threshold, at or below which an
 * amount counts as no figure.
 */
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"

#include "features/modules/resultados/domain/egresos_periodo_context.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const Decimal kUmbralVista = Decimal::fromUnits(50); // 0.005

} // namespace

QString firmaAlcanceEjecutoras(bool permisosCargados, const std::optional<QList<qint64>> &permitidas)
{
    if (!permisosCargados)
        return QStringLiteral("cargando");
    if (!permitidas)
        return QStringLiteral("org");
    // Sorted on a copy, so the same units in another order give the same signature: 7 and 3 give
    // "3,7".
    QList<qint64> ids = *permitidas;
    std::sort(ids.begin(), ids.end());
    QStringList partes;
    for (qint64 id : ids)
        partes.append(QString::number(id));
    return partes.join(QLatin1Char(','));
}

QString claveCargaFiscal(const QString &periodoKey, const std::optional<qint64> &ejecutora)
{
    return periodoKey + QStringLiteral("|ej:") + (ejecutora ? QString::number(*ejecutora) : QStringLiteral("all"));
}

// A freight of 1000 accepts sales up to 1021, since 1021 × 100 = 1000 × 102 + 100.
bool snapshotAlineadoConFlete(const RentabilidadPeriodoSnapshot &snapshot, Decimal fleteEnVista)
{
    if (fleteEnVista <= kUmbralVista)
        return true;
    // sales ≤ freight × 1.02 + 1, in whole hundredths so nothing rounds.
    return snapshot.ventasPeriodo > kUmbralVista
        && snapshot.ventasPeriodo * 100 <= fleteEnVista * 102 + Decimal::fromInteger(100);
}

RentabilidadPeriodoSnapshot fusionarLaborAnterior(const RentabilidadPeriodoSnapshot &fresco,
                                                  const std::optional<RentabilidadPeriodoSnapshot> &anterior)
{
    // Labour found in any one of three places (total, breakdown or groups) keeps the fresh
    // snapshot whole; an earlier snapshot without a labour total has nothing to lend.
    if (!anterior || anterior->cargasLaborales <= kUmbralVista || fresco.cargasLaborales > kUmbralVista
        || (fresco.laborDesglose && fresco.laborDesglose->total() > kUmbralVista)
        || totalComprometidoGrupos(fresco.gruposLabor) > kUmbralVista)
        return fresco;
    RentabilidadPeriodoSnapshot m = fresco;
    // Groups, breakdown and total move together, so the three come from the same load.
    m.gruposLabor = anterior->gruposLabor;
    m.laborDesglose = anterior->laborDesglose;
    m.cargasLaborales = anterior->cargasLaborales;
    if (m.rentaEjercicio.isEmpty())
        m.rentaEjercicio = anterior->rentaEjercicio;
    if (m.gruposImpuestos.isEmpty())
        m.gruposImpuestos = anterior->gruposImpuestos;
    if (m.igvPorPagar <= kUmbralVista)
        m.igvPorPagar = anterior->igvPorPagar;
    if (m.rentaMes.abs() <= kUmbralVista)
        m.rentaMes = anterior->rentaMes;
    if (m.laborPorServicio.isEmpty())
        m.laborPorServicio = anterior->laborPorServicio;
    m.esCacheable = true;
    m.rentaDesglose.reset();
    return m;
}

QList<EjecutoraOpcion> opcionesEjecutoras(const QList<Servicio> &servicios, const QHash<qint64, QString> &nombres)
{
    QList<EjecutoraOpcion> out;
    QSet<qint64> vistos;
    for (const Servicio &s : servicios) {
        if (!s.idEjecutora || vistos.contains(*s.idEjecutora))
            continue;
        vistos.insert(*s.idEjecutora);
        const QString nombre = nombres.value(*s.idEjecutora).trimmed();
        out.append({*s.idEjecutora, nombre.isEmpty() ? QStringLiteral("Sin ejecutora") : nombre});
    }
    // Units that share a label, such as several without a name, stay in the order the services
    // first named them.
    std::stable_sort(out.begin(), out.end(), [](const EjecutoraOpcion &a, const EjecutoraOpcion &b) {
        return a.label.toLower() < b.label.toLower();
    });
    return out;
}
