/*
 * Reads productivity windows strictly from JSON, pairs them with their services into sorted rows,
 * and supplies the day arithmetic for them. The response reader checks its own header fields first
 * and then hands each item to the window reader; the small readers at the top throw an
 * AppException naming the failing key, so no partly read record gets out. Dates that carry a time
 * zone are converted to Lima and those without one are taken as Lima time, which lets later code
 * compare and count days on one clock.
 */
#include "features/modules/resultados/models/productividad_ventana.h"

#include "core/errors/app_exception.h"
#include "core/time/fecha_lima.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Being noreturn, it ends the caller's path: the readers use a value straight after their check
// without an else branch.
[[noreturn]] void invalido(const char *clave)
{
    throw AppException(QStringLiteral("Ventana de productividad inválida: ") + QLatin1String(clave));
}

bool ausente(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// Qt reads 12 and 12.0 alike; a fraction or a text is refused.
qint64 entero(const QJsonValue &v, const char *clave)
{
    if (!v.isDouble())
        invalido(clave);
    const double d = v.toDouble();
    // The bound of 9.0e15 lies just under 2^53, up to which a double holds each whole number
    // exactly, so the cast to qint64 loses nothing. 12.5 and infinity are refused here.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
        invalido(clave);
    return qint64(d);
}

std::optional<qint64> enteroOpcional(const QJsonValue &v, const char *clave)
{
    if (ausente(v))
        return std::nullopt;
    return entero(v, clave);
}

std::optional<QString> textoOpcional(const QJsonValue &v, const char *clave)
{
    if (ausente(v))
        return std::nullopt;
    if (!v.isString())
        invalido(clave);
    return v.toString();
}

bool booleano(const QJsonValue &v, const char *clave)
{
    if (ausente(v))
        return false;
    if (!v.isBool())
        invalido(clave);
    return v.toBool();
}

// ISO date or date-time; zone-less is Lima's wall clock, Z or an offset an instant.
std::optional<QDateTime> fechaIso(const QString &texto)
{
    // The pattern settles only the shape: a zone may follow a time but not a bare date, and group
    // 1 holds that zone. A day such as 2024-02-30 passes it and is refused by the validity checks
    // below.
    static const QRegularExpression forma(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$)"));
    const QRegularExpressionMatch m = forma.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    // Ten characters can only be the bare date, which becomes midnight in Lima.
    if (texto.size() == 10) {
        const QDate d = QDate::fromString(texto, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        return QDateTime(d, QTime(0, 0), zonaLima());
    }
    QString iso = texto;
    // The separator may be a blank; index 10 is rewritten to T so that the ISO parser gets its
    // standard form.
    iso[10] = QLatin1Char('T');
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    // Without a zone Qt reads the text in the machine's local time. Taking the date and time apart
    // and rebuilding them in Lima keeps the written hour whatever the machine's zone.
    if (m.captured(1).isEmpty())
        return QDateTime(dt.date(), dt.time(), zonaLima());
    // The instant stays the same but its calendar day may change: 2024-05-01T03:00Z becomes 22:00
    // on 30 April in Lima.
    return dt.toTimeZone(zonaLima());
}

std::optional<QDateTime> fechaOpcional(const QJsonValue &v, const char *clave)
{
    if (ausente(v))
        return std::nullopt;
    if (!v.isString())
        invalido(clave);
    // Blank text counts as absent here and surrounding blanks are dropped, whereas fechaRequerida
    // passes the text on untrimmed and so refuses both.
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> f = fechaIso(t);
    if (!f)
        invalido(clave);
    return f;
}

QDateTime fechaRequerida(const QJsonValue &v, const char *clave)
{
    if (!v.isString())
        invalido(clave);
    const std::optional<QDateTime> f = fechaIso(v.toString());
    if (!f)
        invalido(clave);
    return *f;
}

QString productividadExpedienteDisplay(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return t;
    // Drops the middle segment and writes the prefix in capitals: "exp-2024-001" becomes
    // "EXP-001". The last group takes further dashes, so "EXP-2024-001-A" gives "EXP-001-A". Text
    // of another shape comes back merely trimmed.
    static const QRegularExpression exp(QStringLiteral("^(EXP)-([A-Za-z0-9]+)-(.+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = exp.match(t);
    if (!m.hasMatch())
        return t;
    const QString resto = m.captured(3).trimmed();
    return resto.isEmpty() ? t : QStringLiteral("EXP-") + resto;
}

} // namespace

// Fields are read in this order and the first bad one throws, so the exception names one key even
// when several are wrong. Absent optional fields stay unset, while a missing label, duration or
// completion flag becomes empty text, 0 or false.
ProductividadVentana ProductividadVentana::fromJson(const QJsonObject &j)
{
    ProductividadVentana v;
    if (ausente(j.value("id_servicio")))
        invalido("id_servicio");
    v.idServicio = entero(j.value("id_servicio"), "id_servicio");
    v.idEjecutora = enteroOpcional(j.value("id_ejecutora"), "id_ejecutora");
    v.etiqueta = textoOpcional(j.value("etiqueta"), "etiqueta").value_or(QString()).trimmed();
    v.fechaDesde = fechaRequerida(j.value("fecha_desde"), "fecha_desde");
    v.fechaHasta = fechaRequerida(j.value("fecha_hasta"), "fecha_hasta");
    v.fechaHastaCalculada = fechaOpcional(j.value("fecha_hasta_calculada"), "fecha_hasta_calculada");
    v.fechaInicioTrabajo = fechaOpcional(j.value("fecha_inicio_trabajo"), "fecha_inicio_trabajo");
    v.fechaFinTrabajo = fechaOpcional(j.value("fecha_fin_trabajo"), "fecha_fin_trabajo");
    v.paralizacionDesde = fechaOpcional(j.value("paralizacion_desde"), "paralizacion_desde");
    v.paralizacionHasta = fechaOpcional(j.value("paralizacion_hasta"), "paralizacion_hasta");
    v.inicioClip = fechaRequerida(j.value("inicio_clip"), "inicio_clip");
    v.finClip = fechaRequerida(j.value("fin_clip"), "fin_clip");
    v.duracionDias = enteroOpcional(j.value("duracion_dias"), "duracion_dias").value_or(0);
    v.completoOk = booleano(j.value("completo_ok"), "completo_ok");
    v.estadoRemitente = textoOpcional(j.value("estado_remitente"), "estado_remitente");
    v.estadoTransportista = textoOpcional(j.value("estado_transportista"), "estado_transportista");
    v.estadoTicketPeso = textoOpcional(j.value("estado_ticket_peso"), "estado_ticket_peso");
    v.fechaGuiaRemision = fechaOpcional(j.value("fecha_guia_remision"), "fecha_guia_remision");
    v.fechaGuiaTransportista = fechaOpcional(j.value("fecha_guia_transportista"), "fecha_guia_transportista");
    // Checked like the rest, kept by no view.
    for (const char *clave : {"ventana_intermedia_desde", "ventana_intermedia_hasta", "fecha_ticket_peso"})
        fechaOpcional(j.value(QLatin1String(clave)), clave);
    for (const char *clave : {"fuente_inicio", "origen_fin"})
        textoOpcional(j.value(QLatin1String(clave)), clave);
    return v;
}

VentanasProductividadResponse VentanasProductividadResponse::fromJson(const QJsonObject &j)
{
    if (!j.value("mes").isString())
        invalido("mes");
    // These bounds, like the month and the counts, are checked and then dropped: a bad one fails
    // the answer although the result carries only the items.
    for (const char *clave : {"mes_desde", "mes_hasta", "min_inicio", "max_fin"})
        fechaRequerida(j.value(QLatin1String(clave)), clave);
    enteroOpcional(j.value("total"), "total");
    enteroOpcional(j.value("ejecutoras"), "ejecutoras");

    VentanasProductividadResponse r;
    const QJsonValue items = j.value("items");
    // An absent or null list is a valid empty month; another kind of value is an error.
    if (ausente(items))
        return r;
    if (!items.isArray())
        invalido("items");
    const QJsonArray lista = items.toArray();
    r.items.reserve(lista.size());
    for (const QJsonValue &item : lista) {
        if (!item.isObject())
            invalido("items");
        r.items.append(ProductividadVentana::fromJson(item.toObject()));
    }
    return r;
}

QDateTime ProductividadSecuenciaItem::inicioGantt() const
{
    return ventana.fechaInicioTrabajo.value_or(ventana.fechaDesde);
}

// The recorded end of work comes first, then the computed end, and the window's own end last.
QDateTime ProductividadSecuenciaItem::finGantt() const
{
    if (ventana.fechaFinTrabajo)
        return *ventana.fechaFinTrabajo;
    return ventana.fechaHastaCalculada.value_or(ventana.fechaHasta);
}

// The service's code wins over the window's label, and blanks alone count as no code in either.
QString ProductividadSecuenciaItem::expedienteLabel() const
{
    QString codigo = servicio.codigo.value_or(QString()).trimmed();
    if (codigo.isEmpty())
        codigo = ventana.etiqueta.trimmed();
    if (!codigo.isEmpty())
        return productividadExpedienteDisplay(codigo);
    return QStringLiteral("S") + QString::number(servicio.idServicio);
}

QList<ProductividadSecuenciaItem> joinVentanasConServicios(const QHash<qint64, Servicio> &servicios,
                                                           const QList<ProductividadVentana> &ventanas)
{
    // Sorted by keys read once, so a long list never copies a row to compare it.
    struct Clave
    {
        // The keys point into the caller's map and list, so neither may change until the rows are
        // copied out at the end.
        qint64 inicio;
        qint64 idServicio;
        const Servicio *servicio;
        const ProductividadVentana *ventana;
    };
    std::vector<Clave> claves;
    claves.reserve(size_t(ventanas.size()));
    for (const ProductividadVentana &v : ventanas) {
        const auto it = servicios.constFind(v.idServicio);
        if (it == servicios.constEnd())
            continue;
        // The same start rule as inicioGantt, so the table's order agrees with where the bars
        // begin; a change to one needs the other. Both branches are existing objects, so the
        // reference copies nothing.
        const QDateTime &inicio = v.fechaInicioTrabajo ? *v.fechaInicioTrabajo : v.fechaDesde;
        claves.push_back(Clave{inicio.toMSecsSinceEpoch(), it->idServicio, &*it, &v});
    }
    std::sort(claves.begin(), claves.end(), [](const Clave &a, const Clave &b) {
        if (a.inicio != b.inicio)
            return a.inicio > b.inicio;
        return a.idServicio < b.idServicio;
    });
    QList<ProductividadSecuenciaItem> filas;
    filas.reserve(qsizetype(claves.size()));
    for (const Clave &k : claves)
        filas.append(ProductividadSecuenciaItem{*k.servicio, *k.ventana});
    return filas;
}

// Month and year come from the value as its own zone shows it, and only the result is set in Lima.
// Any moment of February 2024 gives 29 February at 00:00.
QDateTime lastDayOfMonth(const QDateTime &fecha)
{
    const QDate d = fecha.date();
    return QDateTime(QDate(d.year(), d.month(), d.daysInMonth()), QTime(0, 0), zonaLima());
}

namespace productividad_dias {

// Goes through fechaLima rather than the value's own date, because a moment held in another zone
// can fall on a different day in Lima.
QDateTime diaCalendario(const QDateTime &momento)
{
    return QDateTime(fechaLima(momento), QTime(0, 0), zonaLima());
}

QDateTime diaCalendario(const QDate &fecha)
{
    return QDateTime(fecha, QTime(0, 0), zonaLima());
}

// Counts full 24-hour spans, not dates: 36 hours give 1 and -36 hours give -1. From 20:00 to 08:00
// the next day gives 0, so a count of calendar days needs both ends passed through diaCalendario
// first.
qint64 diasEntre(const QDateTime &desde, const QDateTime &hasta)
{
    // Integer division cuts toward zero both ways.
    return (hasta.toMSecsSinceEpoch() - desde.toMSecsSinceEpoch()) / (86400LL * 1000);
}

} // namespace productividad_dias
