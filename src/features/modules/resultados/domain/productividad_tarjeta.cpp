/*
 * Turns a service and its work window into the texts, colours and stage flags of a productivity
 * card, its timeline and its chart tooltips. Date-times become Lima calendar days before they are
 * printed or counted, so texts and day counts agree. The stage checks feed both the stage list and
 * the timeline, and the small text helpers are reused by the longer ones. Nothing is kept between
 * calls.
 */
#include "features/modules/resultados/domain/productividad_tarjeta.h"

#include "core/formatting/app_format.h"
#include "core/time/fecha_lima.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <cmath>

namespace productividad_tarjeta {

namespace {

constexpr quint32 kPaletaEjecutoras[8] = {0xFF0EA5E9, 0xFFF59E0B, 0xFF14B8A6, 0xFF84CC16,
                             0xFFFB7185, 0xFF22C55E, 0xFFFB923C, 0xFF38BDF8};

// A stage without a state counts as not done; case and outer spaces do not matter.
bool estadoEtapaOk(const std::optional<QString> &estado)
{
    const QString e = estado.value_or(QString()).trimmed().toLower();
    return e == QLatin1String("completo") || e == QLatin1String("confirmado");
}

QString normalTarjeta(const QString &t)
{
    return t.trimmed().toLower();
}

// Whole numbers without decimals; others to two decimals without trailing zeros.
QString numeroPeso(double v)
{
    if (v == std::floor(v) && std::isfinite(v))
        return QString::number(v, 'f', 0);
    QString t = QString::number(v, 'f', 2);
    // The point stops this loop, so zeros of the whole part survive: 9.999 prints as "10.00",
    // shrinks to "10." and ends as "10".
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// Counts calendar days, not elapsed hours: from 23:00 to 01:00 of the next Lima day is 1. The
// result is negative when `b` falls on an earlier day.
qint64 diasEntreFechas(const QDateTime &a, const QDateTime &b)
{
    return fechaLima(a).daysTo(fechaLima(b));
}

} // namespace

std::optional<quint32> colorEjecutora(std::optional<qint64> idEjecutora)
{
    if (!idEjecutora)
        return std::nullopt;
    // The remainder of a negative number is negative in C++ and would index before the array, so
    // the sign goes first: ids 10 and -10 both take slot 2.
    const qint64 n = *idEjecutora < 0 ? -*idEjecutora : *idEjecutora;
    return kPaletaEjecutoras[n % 8];
}

QString fecha(const QDate &dia)
{
    return dia.toString(QStringLiteral("dd/MM/yyyy"));
}

QString fecha(const QDateTime &momento)
{
    return fecha(fechaLima(momento));
}

QString duracion(qint64 dias)
{
    const qint64 n = dias < 0 ? 0 : dias;
    return n == 1 ? QStringLiteral("1 día") : QString::number(n) + QStringLiteral(" días");
}

QString ruta(const Servicio &s)
{
    const QString origen = s.fleteLugarOrigen.value_or(QString()).trimmed();
    const QString destino = s.fleteLugarDestino.value_or(QString()).trimmed();
    // With one end missing the other stands alone, without an arrow; with both missing the route
    // is empty and `subtitulo` leaves it out.
    if (origen.isEmpty() || destino.isEmpty())
        return origen.isEmpty() ? destino : origen;
    return origen + QStringLiteral(" → ") + destino;
}

QString subtitulo(const Servicio &s)
{
    QStringList partes;
    const QString cliente = s.clienteNombre.value_or(QString()).trimmed();
    if (!cliente.isEmpty())
        partes << cliente;
    const QString r = ruta(s);
    if (!r.isEmpty())
        partes << r;
    return partes.join(QStringLiteral(" · "));
}

// No value means that an end of the stoppage is missing; reversed ends give 0 instead of a
// negative count.
std::optional<qint64> diasParalizacion(const ProductividadVentana &v)
{
    if (!v.paralizacionDesde || !v.paralizacionHasta)
        return std::nullopt;
    const qint64 d = productividad_dias::diasEntre(*v.paralizacionDesde, *v.paralizacionHasta);
    return d < 0 ? 0 : d;
}

QString peso(const Servicio &s)
{
    // The `_kg` keys hold kilograms whatever unit the ticket was written in.
    if (s.pesoNetoKg)
        return numeroPeso(*s.pesoNetoKg) + QStringLiteral(" kg");
    // The ticket's own figure is used only when there is no net weight in kilograms. It keeps its
    // written unit, except that a blank unit or any spelling of kilos prints as "kg".
    if (!s.pesoTicket)
        return QStringLiteral("—");
    const QString unidad = s.unidadTicket.value_or(QString()).trimmed();
    const bool kilos = unidad.isEmpty() || servicios_unidad_peso::esKilos(unidad);
    return numeroPeso(*s.pesoTicket) + QLatin1Char(' ') + (kilos ? QStringLiteral("kg") : unidad);
}

QString monto(const Servicio &s)
{
    // Presence decides, not size: an invoice total of zero still wins over the base freight.
    const std::optional<Decimal> m = s.totalFactura ? s.totalFactura : s.fleteMontoBase;
    if (!m)
        return QStringLiteral("—");
    return formatAppCurrency(*m, s.fleteMoneda.value_or(QStringLiteral("PEN")));
}

// Either record is enough: a stage done in the window or in the service counts, even if the other
// still shows it pending.
bool remitenteOk(const ProductividadSecuenciaItem &item)
{
    return estadoEtapaOk(item.ventana.estadoRemitente) || estadoEtapaOk(item.servicio.estadoRemitente);
}

bool ticketOk(const ProductividadSecuenciaItem &item)
{
    return estadoEtapaOk(item.ventana.estadoTicketPeso) || estadoEtapaOk(item.servicio.estadoTicketPeso);
}

bool transportistaOk(const ProductividadSecuenciaItem &item)
{
    const Servicio &s = item.servicio;
    if (Servicio::esTransportistaEtapaCumple(s.estadoTransportista, s.modoTransportista))
        return true;
    // The second try puts the window's state under the service's mode; without a window state it
    // repeats the first test and stays false.
    return Servicio::esTransportistaEtapaCumple(item.ventana.estadoTransportista.value_or(s.estadoTransportista),
                                                s.modoTransportista);
}

QList<Etapa> etapas(const ProductividadSecuenciaItem &item)
{
    // The closing stage takes the window's own flag and is not worked out from the other three.
    return {{QStringLiteral("Remitente"), remitenteOk(item)},
            {QStringLiteral("Transportista"), transportistaOk(item)},
            {QStringLiteral("Ticket"), ticketOk(item)},
            {QStringLiteral("Cierre"), item.ventana.completoOk}};
}

QList<EventoCronologia> cronologia(const ProductividadSecuenciaItem &item)
{
    const ProductividadVentana &v = item.ventana;
    const Servicio &s = item.servicio;
    const QString pendiente = QStringLiteral("Pendiente");
    QList<EventoCronologia> out;

    // Work that began on another day than the window gets its own entry: a window from 3 May with
    // work from 5 May lists both, while equal days collapse into a single "Inicio".
    const bool otroDia = v.fechaInicioTrabajo && fechaLima(*v.fechaInicioTrabajo) != fechaLima(v.fechaDesde);
    out.append({otroDia ? QStringLiteral("Inicio de ventana") : QStringLiteral("Inicio"), fecha(v.fechaDesde), false});
    if (otroDia)
        out.append({QStringLiteral("Inicio de trabajo"), fecha(*v.fechaInicioTrabajo), false});

    out.append({QStringLiteral("Guía remitente"), s.fechaGuiaRemision ? fecha(*s.fechaGuiaRemision) : pendiente,
                !s.fechaGuiaRemision});

    const bool cumple = transportistaOk(item);
    QString transportista;
    // The service's date goes before the window's. The order matters, because the fallbacks below
    // act only while the text is still empty.
    if (s.fechaGuiaTransportista)
        transportista = fecha(*s.fechaGuiaTransportista);
    else if (v.fechaGuiaTransportista)
        transportista = fecha(*v.fechaGuiaTransportista);
    const QString modo = normalTarjeta(s.modoTransportista);
    const bool sustituida = modo == QLatin1String("sustituida_por_grr") || modo == QLatin1String("grr_sustituta")
                            || normalTarjeta(s.estadoTransportista) == QLatin1String("no_aplica");
    // When the sender's guide replaces the carrier's, its date stands in, but only if no carrier
    // date was found.
    if (transportista.isEmpty() && sustituida) {
        if (s.fechaGuiaRemision)
            transportista = fecha(*s.fechaGuiaRemision);
        else if (v.fechaGuiaRemision)
            transportista = fecha(*v.fechaGuiaRemision);
    }
    // The pending mark follows the stage check and not the date: a fulfilled stage without a date
    // shows a dash, and a dated one can still be pending.
    if (transportista.isEmpty())
        transportista = cumple ? QStringLiteral("—") : pendiente;
    out.append({QStringLiteral("Guía transportista"), transportista, !cumple});

    out.append({QStringLiteral("Ticket de peso"), s.fechaTicketPeso ? fecha(*s.fechaTicketPeso) : pendiente,
                !s.fechaTicketPeso});
    // The end date is shown only once the window is complete; until then the entry stays pending,
    // whatever end the chart draws.
    out.append({QStringLiteral("Fin"), v.completoOk ? fecha(item.finGantt()) : QStringLiteral("En proceso"),
                !v.completoOk});
    return out;
}

std::optional<QString> bannerParalizacion(const ProductividadVentana &v)
{
    const std::optional<qint64> d = diasParalizacion(v);
    // A count above 0 also proves that both ends exist, which the dereferences below rely on.
    if (!d || *d <= 0)
        return std::nullopt;
    return QStringLiteral("Paralización · ") + fecha(*v.paralizacionDesde) + QStringLiteral(" – ")
           + fecha(*v.paralizacionHasta) + QStringLiteral(" · ") + duracion(*d);
}

QString etiquetaEjecutora(std::optional<qint64> id, const QHash<qint64, QString> &nombres)
{
    // An id of -1 is treated like no id at all. Any other id without a usable name shows its
    // number, such as "Grupo 7".
    if (!id || *id == -1)
        return QStringLiteral("Sin ejecutora");
    const QString nombre = nombres.value(*id).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Grupo ") + QString::number(*id) : nombre;
}

QStringList tooltipServicio(const ProductividadGanttFila &fila, const QString &unidad)
{
    // The row must carry an item, as it is read here without a check; stoppage rows go through
    // `tooltipParalizacion`, which reads only the row itself.
    const ProductividadVentana &v = fila.item()->ventana;
    // Without a work start the window's start is used, so both start lines then show the same day.
    const QDateTime inicio = v.fechaInicioTrabajo.value_or(v.fechaDesde);
    const QDateTime fin = fila.item()->finGantt();
    // Both end days count, hence the + 1: from 3 May to 5 May is 2 + 1 = 3 d, and work within one
    // day is 1 d.
    return {QStringLiteral("Expediente: ") + fila.rowLabel(),
            QStringLiteral("Ejecutora: ") + unidad,
            QStringLiteral("Inicio ventana: ") + fecha(v.fechaDesde),
            QStringLiteral("Inicio trabajo: ") + fecha(inicio),
            QStringLiteral("Fin trabajo: ") + fecha(fin),
            QStringLiteral("Duración: ") + QString::number(diasEntreFechas(inicio, fin) + 1) + QStringLiteral(" d")};
}

QStringList tooltipParalizacion(const ProductividadGanttFila &fila, const QString &unidad)
{
    QStringList out{QStringLiteral("Paralización"), QStringLiteral("Ejecutora: ") + unidad};
    if (!fila.servicioLabel().trimmed().isEmpty())
        out << QStringLiteral("Tras: ") + fila.servicioLabel();
    // The span comes from the row's own dates, not from the window's stoppage fields, and again
    // includes both end days.
    out << QStringLiteral("Desde: ") + fecha(fila.inicioGantt()) << QStringLiteral("Hasta: ") + fecha(fila.finGantt())
        << QStringLiteral("Duración: ") + QString::number(diasEntreFechas(fila.inicioGantt(), fila.finGantt()) + 1)
               + QStringLiteral(" d")
        << QStringLiteral("Sin guía de remisión tras 5 días de gracia");
    return out;
}

} // namespace productividad_tarjeta
