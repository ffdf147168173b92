/*
 * Derives productivity windows from the services' own dates. Usable services are grouped by
 * executing unit; each group is reduced to a start and an end per service, sorted, and chained so
 * that a window opens where the last documented one ended. The time gained by chaining is then
 * split into stoppage and work. Services without a unit are handled one by one, so they never
 * chain.
 */
#include "features/modules/resultados/domain/productividad_ventana_fallback.h"

#include "core/time/fecha_lima.h"

#include <algorithm>
#include <map>

using productividad_dias::diaCalendario;
using productividad_dias::diasEntre;

namespace {

constexpr qint64 toleranciaDocumentoDias = 45;
// Five days in seconds, the same grace that derivarSegmentoGantt applies as a day count when there
// is a guide; change both together.
constexpr qint64 graciaParalizacionSeg = 432000;
constexpr qint64 unDiaSeg = 86400;
constexpr qint64 duracionMaxima = 9999;

using Fecha = std::optional<QDateTime>;

struct FechasValidas
{
    Fecha remitente;
    Fecha ticket;
    Fecha transportista;
};

// One service's range from its documents. The fields ini and finAnclaPrevia stay unset until
// ventanasDeGrupo walks the sorted group, and servicio points into the caller's list.
struct Nucleo
{
    const Servicio *servicio = nullptr;
    QDateTime inicio;
    QDateTime fin;
    bool tieneDocumentos = false;
    bool completo = false;
    Fecha primeraGuia;
    QDateTime ini;
    Fecha finAnclaPrevia;
};

// A pair left empty means that kind of bar does not exist; with both pairs empty, expandFilasGantt
// gives the service no row.
struct Segmento
{
    Fecha finTrabajo;
    Fecha inicioTrabajo;
    Fecha parDesde;
    Fecha parHasta;
};

Fecha dateOnlyOrNull(const std::optional<QDate> &d)
{
    if (!d || !d->isValid())
        return std::nullopt;
    return diaCalendario(*d);
}

// A missing date is ignored rather than treated as the earliest; none comes back only when both
// are missing.
Fecha minDate(const Fecha &a, const Fecha &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *b < *a ? b : a;
}

Fecha maxDate(const Fecha &a, const Fecha &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *b > *a ? b : a;
}

// Documents over 45 days from the service date, before or after, count as absent, so one far-off
// date cannot stretch the window. Exactly 45 days is still accepted.
FechasValidas fechasValidas(const Servicio &s, const QDateTime &fechaServicio)
{
    const auto dentro = [&](const std::optional<QDate> &d) -> Fecha {
        const Fecha f = dateOnlyOrNull(d);
        if (!f)
            return std::nullopt;
        const qint64 dias = diasEntre(fechaServicio, *f);
        if (dias > toleranciaDocumentoDias || dias < -toleranciaDocumentoDias)
            return std::nullopt;
        return f;
    };
    return FechasValidas{dentro(s.fechaGuiaRemision), dentro(s.fechaTicketPeso), dentro(s.fechaGuiaTransportista)};
}

// A ticket must not precede either guide, though the same day is fine; without valid guides there
// is nothing to compare and it is accepted.
bool validTicket(const Fecha &ticket, const Fecha &primeraGuia, const Fecha &ultimaGuia)
{
    if (!ticket)
        return false;
    if (primeraGuia && *ticket < *primeraGuia)
        return false;
    return !(ultimaGuia && *ticket < *ultimaGuia);
}

// Either field is enough, but each has its own word: "confirmado" in the operative state does not
// count here.
bool completo(const Servicio &s)
{
    return s.estadoServicioOperativo.trimmed().toLower() == QLatin1String("completo")
           || s.estado.trimmed().toLower() == QLatin1String("confirmado");
}

// Requires a set fechaServicio, which the caller has already checked. For a service of 10 March
// with guides on 12 and 14 and a ticket on 15, the range is 12 to 15; a ticket on 13 precedes the
// second guide, is dropped, and the range ends on 14.
Nucleo nucleo(const Servicio &s)
{
    const QDateTime fechaServicio = diaCalendario(*s.fechaServicio);
    const FechasValidas validas = fechasValidas(s, fechaServicio);
    const Fecha primera = minDate(validas.remitente, validas.transportista);
    const Fecha ultima = maxDate(validas.remitente, validas.transportista);
    const bool ticketValido = validTicket(validas.ticket, primera, ultima);

    Nucleo n;
    n.servicio = &s;
    n.fin = ticketValido ? *validas.ticket : ultima.value_or(fechaServicio);
    n.inicio = primera.value_or(fechaServicio);
    // The end holds every valid guide and never comes before the start.
    n.fin = std::max(n.fin, ultima.value_or(n.fin));
    // A lone ticket dated before the service would otherwise end the range before it starts.
    n.fin = std::max(n.fin, n.inicio);
    n.tieneDocumentos = primera.has_value() || ticketValido;
    n.completo = completo(s);
    // The sender's guide is preferred even when the carrier's is earlier, so this can differ from
    // inicio.
    n.primeraGuia = validas.remitente ? validas.remitente : validas.transportista;
    return n;
}

// Splits w to e into stoppage and work, given the guide g and the previous anchor p. Without an
// anchor it is all work. Without a guide it is all stoppage, or nothing when shorter than five
// days. A guide at most five days after w makes it all work; a later one ends the stoppage the day
// before. From 1 to 20 March with a guide on 12, stoppage runs 1 to 11 and work 12 to 20.
Segmento derivarSegmentoGantt(const QDateTime &w, const QDateTime &e, const Fecha &g, const Fecha &p)
{
    if (!p)
        return Segmento{e, w, std::nullopt, std::nullopt};
    if (!g) {
        if (w.addSecs(graciaParalizacionSeg) > e)
            return {};
        return Segmento{std::nullopt, std::nullopt, w, e};
    }
    if (diasEntre(w, *g) <= 5)
        return Segmento{e, w, std::nullopt, std::nullopt};
    Segmento s;
    s.parDesde = w;
    s.parHasta = std::min(g->addSecs(-unDiaSeg), e);
    // A guide after the end leaves only the stoppage, already capped at e.
    if (!(*g > e)) {
        s.inicioTrabajo = *g;
        s.finTrabajo = e;
    }
    return s;
}

void ventanasDeGrupo(const QList<const Servicio *> &grupo, const QDateTime &hoy, QList<ProductividadVentana> &salida)
{
    std::vector<Nucleo> nucleos;
    nucleos.reserve(size_t(grupo.size()));
    for (const Servicio *s : grupo)
        nucleos.push_back(nucleo(*s));
    // Chaining depends on this order; the id settles equal ranges so the result does not vary with
    // the input order.
    std::sort(nucleos.begin(), nucleos.end(), [](const Nucleo &a, const Nucleo &b) {
        if (a.inicio != b.inicio)
            return a.inicio < b.inicio;
        if (a.fin != b.fin)
            return a.fin < b.fin;
        return a.servicio->idServicio < b.servicio->idServicio;
    });

    Fecha finAncla;
    // The previous anchor is stored before this service moves it. After an end on 10 March, a
    // service starting on 15 opens on 10, while one starting on 8 keeps its own start.
    // Undocumented services use the anchor but leave it in place.
    for (Nucleo &n : nucleos) {
        n.finAnclaPrevia = finAncla;
        // Starts "fallback" (no anchor) and "solapado" (overlap) open at the
        // service's own start; "auto" opens where the anchor ended.
        n.ini = (finAncla && !(*finAncla > n.inicio)) ? *finAncla : n.inicio;
        if (n.tieneDocumentos)
            finAncla = n.fin;
    }

    for (const Nucleo &n : nucleos) {
        const Servicio &s = *n.servicio;
        // An unfinished service is shown up to today, but its stoppage and work are still split on
        // the document end n.fin.
        const QDateTime finMostrado = n.completo ? n.fin : std::max(n.fin, hoy);
        const Segmento seg = derivarSegmentoGantt(n.ini, n.fin, n.primeraGuia, n.finAnclaPrevia);
        const QString codigo = s.codigo.value_or(QString()).trimmed();

        ProductividadVentana v;
        v.idServicio = s.idServicio;
        v.idEjecutora = s.idEjecutora;
        v.etiqueta = codigo.isEmpty() ? QStringLiteral("S") + QString::number(s.idServicio) : codigo;
        v.fechaDesde = n.ini;
        v.inicioClip = n.ini;
        v.fechaHasta = finMostrado;
        v.finClip = finMostrado;
        v.fechaHastaCalculada = n.fin;
        v.fechaInicioTrabajo = seg.inicioTrabajo;
        v.fechaFinTrabajo = seg.finTrabajo;
        v.paralizacionDesde = seg.parDesde;
        v.paralizacionHasta = seg.parHasta;
        v.duracionDias = std::clamp(diasEntre(n.ini, finMostrado), qint64(0), duracionMaxima);
        v.completoOk = n.completo;
        v.estadoRemitente = s.estadoRemitente;
        v.estadoTransportista = s.estadoTransportista;
        v.estadoTicketPeso = s.estadoTicketPeso;
        // These are the service's guide dates as entered, including any the 45-day limit left out
        // of the calculation.
        v.fechaGuiaRemision = dateOnlyOrNull(s.fechaGuiaRemision);
        v.fechaGuiaTransportista = dateOnlyOrNull(s.fechaGuiaTransportista);
        salida.append(std::move(v));
    }
}

} // namespace

QList<ProductividadVentana> buildVentanasProductividadFallback(const QList<Servicio> &servicios)
{
    QList<ProductividadVentana> salida;
    if (servicios.isEmpty())
        return salida;
    // Holds pointers into servicios, which must stay unchanged until the windows are built. The
    // map's order puts the output by ascending unit id, not in input order.
    std::map<qint64, QList<const Servicio *>> porEjecutora;
    QList<const Servicio *> sinEjecutora;
    for (const Servicio &s : servicios) {
        if (!s.esActivo || s.estado.trimmed().toLower() == QLatin1String("anulado"))
            continue;
        // A service without its date has nothing to place it on the calendar.
        if (!s.fechaServicio || !s.fechaServicio->isValid())
            continue;
        if (s.idEjecutora)
            porEjecutora[*s.idEjecutora].append(&s);
        else
            sinEjecutora.append(&s);
    }
    const QDateTime hoy = diaCalendario(fechaHoyLima());
    salida.reserve(servicios.size());
    for (const auto &[id, grupo] : porEjecutora)
        ventanasDeGrupo(grupo, hoy, salida);
    // A group of one has no previous anchor, so these services never show a stoppage.
    for (const Servicio *s : sinEjecutora)
        ventanasDeGrupo({s}, hoy, salida);
    return salida;
}
