/*
 * Turns a service into the texts, marks and amounts shown for its recurring expenses, and picks
 * which services are listed. The functions keep no state and build on each other: the profit goes
 * through costoOperativoServicio, and the amount texts take their currency from monedaServicio.
 * Unit names come from an EjecutorasPorId that the caller builds beforehand from the loaded units.
 * Absent values end as a dash or a default text.
 */
#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"

#include "core/formatting/app_format.h"

namespace gastos_recurrentes_vista {

namespace {

const Decimal kCentavo = Decimal::fromUnits(100);

// Only an absent amount gives the dash; a stored 0 is still formatted as money, unlike in
// fmtMontoRecurrente.
QString montoOGuion(const std::optional<Decimal> &monto, const Servicio &s)
{
    return monto ? formatAppCurrency(*monto, monedaServicio(s)) : QStringLiteral("—");
}

} // namespace

EstadoRecurrente estadoGastosRecurrentes(const Servicio &s)
{
    // Confirmation is asked first, so a service that is confirmed and also has the green mark
    // counts as confirmed.
    if (s.gastosRecurrentesConfirmado())
        return EstadoRecurrente::confirmado;
    if (s.gastosRecurrentesMostrarVerde())
        return EstadoRecurrente::asignado;
    return EstadoRecurrente::pendiente;
}

QString labelEstadoGastosRecurrentes(const Servicio &s)
{
    switch (estadoGastosRecurrentes(s)) {
    case EstadoRecurrente::confirmado:
        return QStringLiteral("Confirmado");
    case EstadoRecurrente::asignado:
        return QStringLiteral("Asignado");
    case EstadoRecurrente::pendiente:
        break;
    }
    return QStringLiteral("Pendiente");
}

QString iconoEstadoChip(EstadoRecurrente e)
{
    return e == EstadoRecurrente::confirmado ? QStringLiteral("check_circle_rounded") : QStringLiteral("schedule_rounded");
}

QString iconoEstadoTabla(EstadoRecurrente e)
{
    return e == EstadoRecurrente::confirmado ? QStringLiteral("check") : QStringLiteral("schedule_rounded");
}

Decimal costoOperativoServicio(const Servicio &s)
{
    Decimal costo = s.montoRecurrenteProgramado.value_or(Decimal());
    const Decimal d = s.montoDetraccionEmpresaEfectivo();
    // The comparison is strict, so a detraction of exactly 0.01 is left out. With 600 programmed,
    // a detraction of 40 gives 640 and one of 0.01 gives 600.
    if (d > kCentavo)
        costo = costo + d;
    return costo;
}

std::optional<Decimal> utilidadOperativaServicio(const Servicio &s)
{
    // Without a total there is no profit to show, which is not the same as 0. A total of 1000
    // against a cost of 640 gives 360; a cost above the total gives a negative result.
    if (!s.totalFactura)
        return std::nullopt;
    return *s.totalFactura - costoOperativoServicio(s);
}

QString monedaServicio(const Servicio &s)
{
    const QString m = s.fleteMoneda.value_or(QString()).trimmed();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

QString fmtUtilidadOperativa(const Servicio &s)
{
    return montoOGuion(utilidadOperativaServicio(s), s);
}

QString fmtMontoRecurrente(const Servicio &s)
{
    const Decimal m = s.montoRecurrenteProgramado.value_or(Decimal());
    return m > Decimal() ? formatAppCurrency(m, monedaServicio(s)) : QStringLiteral("—");
}

QString fmtMontoFlete(const Servicio &s)
{
    return montoOGuion(s.fleteMontoBase, s);
}

QString fmtTotal(const Servicio &s)
{
    return montoOGuion(s.totalFactura, s);
}

DetraccionPresentacion DetraccionPresentacion::fromModo(const std::optional<QString> &modo, bool resolucionRequerida)
{
    const QString m = modo.value_or(QString()).trimmed().toLower();
    // A resolution still required wins over the stored mode, so even "empresa" shows as Pendiente
    // until it is settled.
    if (resolucionRequerida)
        return {QStringLiteral("Pendiente"), QStringLiteral("schedule_rounded"), 0xFF94A3B8,
                QStringLiteral("Falta elegir quién asume la detracción.")};
    if (m == QLatin1String("cliente"))
        return {QStringLiteral("Cliente"), QStringLiteral("person_outline"), 0xFF3B82F6,
                QStringLiteral("Asumida por el cliente; el neto a cobrar es total − detracción.")};
    if (m == QLatin1String("empresa"))
        return {QStringLiteral("Empresa"), QStringLiteral("business_outlined"), 0xFFF59E0B,
                QStringLiteral("Asumida por la empresa; gasto registrado en Pagos.")};
    if (m == QLatin1String("exonerada"))
        return {QStringLiteral("Exonerada"), QStringLiteral("block_outlined"), 0xFF94A3B8,
                QStringLiteral("Detracción exonerada; el cliente debe el total.")};
    // Reached by a mode that is none of the three above, a blank one included.
    return {QStringLiteral("Definida"), QStringLiteral("check_circle_outline"), 0xFF22C55E,
            QStringLiteral("Resolución de detracción registrada.")};
}

bool debeMostrarDetraccionResolucion(const Servicio &s)
{
    if (s.requiereResolucionDetraccion)
        return true;
    const QString m = s.modoDetraccion.value_or(QString()).trimmed().toLower();
    if (m == QLatin1String("cliente") || m == QLatin1String("empresa") || m == QLatin1String("exonerada"))
        return true;
    // Without a known mode the detraction itself decides, and it must exceed 0.01 to count.
    return s.detraccion.value_or(Decimal()) > kCentavo;
}

EjecutorasPorId::EjecutorasPorId(const QList<Ejecutora> &ejecutoras)
{
    m_porId.reserve(ejecutoras.size());
    // Checking before inserting keeps the first unit of a repeated id; a plain insert would leave
    // the last.
    for (const Ejecutora &e : ejecutoras)
        if (!m_porId.contains(e.idEjecutora))
            m_porId.insert(e.idEjecutora, e);
}

// The pointer leads into the hash, so rely on it only while this object lives and is not assigned
// over.
const Ejecutora *EjecutorasPorId::find(qint64 idEjecutora) const
{
    const auto it = m_porId.constFind(idEjecutora);
    return it == m_porId.constEnd() ? nullptr : &it.value();
}

QString nombreEjecutoraGasto(const EjecutorasPorId &ejecutoras, qint64 idEjecutora)
{
    if (const Ejecutora *e = ejecutoras.find(idEjecutora)) {
        const QString n = e->nombre.trimmed();
        if (!n.isEmpty())
            return n;
    }
    // Reached both for an id that is not loaded and for a unit whose name is blank; id 7 gives
    // "Ejecutora #7".
    return QStringLiteral("Ejecutora #") + QString::number(idEjecutora);
}

QString labelEjecutoraServicioRec(const EjecutorasPorId &ejecutoras, const Servicio &s)
{
    return s.idEjecutora ? nombreEjecutoraGasto(ejecutoras, *s.idEjecutora) : QStringLiteral("—");
}

QString ejecutoraLabelSheet(const EjecutorasPorId &ejecutoras, const std::optional<qint64> &idEjecutora)
{
    if (!idEjecutora)
        return QStringLiteral("— Sin ejecutora —");
    if (const Ejecutora *e = ejecutoras.find(*idEjecutora))
        return e->displayName();
    return QStringLiteral("Ejecutora #") + QString::number(*idEjecutora);
}

QList<Servicio> serviciosEnPeriodo(const QList<Servicio> &activos, const MesesSeleccion &meses,
                                   const EjecutorasPermitidas &permitidas)
{
    QList<Servicio> enMeses = serviciosEnMeses(activos, meses);
    // No set means no restriction, while an empty set lets no service through. The loop below
    // keeps the order serviciosEnMeses gave.
    if (!permitidas)
        return enMeses;
    QList<Servicio> out;
    for (const Servicio &s : enMeses)
        if (s.idEjecutora && permitidas->contains(*s.idEjecutora))
            out.append(s);
    return out;
}

QString shortRuta(const Servicio &s)
{
    const QString o = s.fleteLugarOrigen.value_or(QString()).trimmed();
    const QString d = s.fleteLugarDestino.value_or(QString()).trimmed();
    if (o.isEmpty() && d.isEmpty())
        return QStringLiteral("—");
    // With only one end known, it stands alone without the arrow.
    if (o.isEmpty() || d.isEmpty())
        return o.isEmpty() ? d : o;
    return o + QStringLiteral(" → ") + d;
}

} // namespace gastos_recurrentes_vista
