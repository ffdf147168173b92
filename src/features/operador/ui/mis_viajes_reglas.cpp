/*
 * Works out what the operator home displays, with no widgets and no clock: today's date is passed
 * in. secuencias() gives every window a service made by servicioDe() and joins the two, dominio()
 * turns months into a date range, and diasEnRutaEnPeriodo() counts the days inside such a range.
 * Instants become days in Lima's calendar, and the range's bounds are midnights there, so both
 * sides of a comparison agree on where a day starts.
 */
#include "features/operador/ui/mis_viajes_reglas.h"

#include "core/time/fecha_lima.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace mis_viajes {

namespace {

// Needs exactly two numeric parts and a month from 1 to 12: "2024-03" gives 1 March 2024, while
// "2024" and "2024-13" give nothing. A month without its leading zero also passes.
std::optional<QDate> primerDia(const QString &mes)
{
    const QStringList partes = mes.trimmed().split(QLatin1Char('-'));
    if (partes.size() != 2)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.at(0).toInt(&okAnio);
    const int m = partes.at(1).toInt(&okMes);
    if (!okAnio || !okMes || m < 1 || m > 12 || anio < 1)
        return std::nullopt;
    return QDate(anio, m, 1);
}

QString textoDecimal(Decimal valor, int decimales)
{
    return QString::number(valor.toDouble(), 'f', decimales);
}

QDateTime medianoche(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), zonaLima());
}

} // namespace

// Both ends count. A window from 28 January to 3 February, asked for February, adds the 1st, 2nd
// and 3rd; a stoppage on the 2nd leaves two days. Windows without a start or an end of work add
// nothing.
int diasEnRutaEnPeriodo(const QList<ProductividadSecuenciaItem> &items, const QDateTime &desde,
                        const QDateTime &hasta)
{
    const QDate s = fechaLima(desde);
    const QDate e = fechaLima(hasta);
    QSet<QDate> dias;
    for (const ProductividadSecuenciaItem &item : items) {
        const ProductividadVentana &v = item.ventana;
        if (!v.fechaInicioTrabajo || !v.fechaFinTrabajo)
            continue;
        const QDate ini = fechaLima(*v.fechaInicioTrabajo);
        const QDate fin = fechaLima(*v.fechaFinTrabajo);
        // Clipping to the range first keeps the loop below from walking days outside it.
        const QDate desdeDia = std::max(ini, s);
        const QDate hastaDia = std::min(e, fin);
        if (hastaDia < desdeDia)
            continue;
        std::optional<QDate> ps;
        std::optional<QDate> pe;
        if (v.paralizacionDesde && v.paralizacionHasta) {
            ps = fechaLima(*v.paralizacionDesde);
            pe = fechaLima(*v.paralizacionHasta);
        }
        for (QDate d = desdeDia; d <= hastaDia; d = d.addDays(1)) {
            if (ps && pe && *ps <= d && d <= *pe)
                continue;
            dias.insert(d);
        }
    }
    return int(dias.size());
}

// Zero and negative weights both give the dash. From 1000 kg the unit is tonnes, with two decimals
// below 10 t and one from there: 1250 kg reads "1.25 t", 23460 kg "23.5 t".
QString peso(Decimal kg)
{
    if (kg <= Decimal())
        return QStringLiteral("—");
    if (kg >= Decimal::fromInteger(1000)) {
        const double t = kg.toDouble() / 1000.0;
        return QString::number(t, 'f', t >= 10.0 ? 1 : 2) + QStringLiteral(" t");
    }
    // The cast drops the fraction, so 640 equals its whole part and shows no decimals, while 640.5
    // differs from 640 and shows one.
    const bool entero = kg == Decimal::fromInteger(qint64(kg.toDouble()));
    return textoDecimal(kg, entero ? 0 : 1) + QStringLiteral(" kg");
}

// Goes through Servicio::fromJson(), so the keys must be those it reads. States the window lacks
// become "pendiente"; the organisation 0 and "confirmado" are fixed fillers, not data.
Servicio servicioDe(const ProductividadVentana &ventana, std::optional<Decimal> pesoKg)
{
    const QDateTime fecha = ventana.fechaInicioTrabajo ? *ventana.fechaInicioTrabajo : ventana.fechaDesde;
    QJsonObject j{
        {QStringLiteral("id_servicio"), double(ventana.idServicio)},
        {QStringLiteral("id_organizacion"), 0},
        {QStringLiteral("codigo"), ventana.etiqueta},
        {QStringLiteral("fecha_servicio"), fecha.toString(Qt::ISODate)},
        {QStringLiteral("estado_remitente"), ventana.estadoRemitente.value_or(QStringLiteral("pendiente"))},
        {QStringLiteral("estado_transportista"), ventana.estadoTransportista.value_or(QStringLiteral("pendiente"))},
        {QStringLiteral("estado_ticket_peso"), ventana.estadoTicketPeso.value_or(QStringLiteral("pendiente"))},
        {QStringLiteral("unidad_ticket"), QStringLiteral("kg")},
        {QStringLiteral("estado"), QStringLiteral("confirmado")},
        {QStringLiteral("estado_servicio_operativo"),
         ventana.completoOk ? QStringLiteral("completo") : QStringLiteral("en_proceso")},
        {QStringLiteral("es_activo"), true},
    };
    // Unknown executor and weight are left out of the object, not written as zero.
    if (ventana.idEjecutora)
        j.insert(QStringLiteral("id_ejecutora"), double(*ventana.idEjecutora));
    if (pesoKg)
        j.insert(QStringLiteral("peso_neto_kg"), pesoKg->toDouble());
    return Servicio::fromJson(j);
}

// The hash holds one service per id: when two windows share an id, the later one's service stays,
// and both windows still go to the join.
QList<ProductividadSecuenciaItem> secuencias(const InicioOperador &datos)
{
    QHash<qint64, Servicio> servicios;
    for (const ProductividadVentana &v : datos.ventanas) {
        const auto it = datos.pesos.constFind(v.idServicio);
        servicios.insert(v.idServicio, servicioDe(v, it == datos.pesos.constEnd() ? std::nullopt
                                                                                    : std::optional<Decimal>(*it)));
    }
    return joinVentanasConServicios(servicios, datos.ventanas);
}

// Months between the first and last are covered even if not chosen: "2024-11" and "2025-01" give 1
// November to 31 January, December included. An empty choice counts as no choice.
std::pair<QDateTime, QDateTime> dominio(const MesesSeleccion &elegidos, const QStringList &mesesDatos,
                                        const QDate &hoy)
{
    QStringList lista = elegidos && !elegidos->isEmpty() ? *elegidos : mesesDatos;
    std::sort(lista.begin(), lista.end());
    QList<QDate> dias;
    for (const QString &mes : std::as_const(lista)) {
        if (const std::optional<QDate> d = primerDia(mes))
            dias.append(*d);
    }
    if (dias.isEmpty())
        dias.append(QDate(hoy.year(), hoy.month(), 1));
    const QDate primero = *std::min_element(dias.begin(), dias.end());
    const QDate ultimo = *std::max_element(dias.begin(), dias.end());
    return {medianoche(primero), lastDayOfMonth(medianoche(ultimo))};
}

QString mesAncla(const MesesSeleccion &elegidos, const QDate &hoy)
{
    // Compared as text, which matches date order because year and month are zero-padded; the
    // fallback below pads to 4 and 2 digits for the same form.
    if (elegidos && !elegidos->isEmpty())
        return *std::max_element(elegidos->begin(), elegidos->end());
    return QStringLiteral("%1-%2").arg(hoy.year(), 4, 10, QLatin1Char('0')).arg(hoy.month(), 2, 10, QLatin1Char('0'));
}

} // namespace mis_viajes
