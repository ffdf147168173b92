/*
 * Derives what the decision panel may offer and say from one book's service records. Small
 * predicates read the closing record, the summary and the phase; the `puede` functions combine
 * them, and the title and message reuse the same predicates so that text and permissions rest on
 * the same facts. Nothing is cached: each call reads the book again, so a cleared or reloaded
 * record takes effect at once. The remaining functions find the operation's ticket and read,
 * compare and format item amounts.
 */
#include "features/modules/sire/domain/sire_conciliacion_reglas.h"

#include "core/api/json_readers.h"

#include <QJsonValue>

#include <cmath>

// The book rows survive, so sireYaCargado can still be true afterwards, but without a summary
// montosCoincidenConSire turns false and acceptance closes.
void SireLibroConciliacion::limpiarConciliacion()
{
    resumen.reset();
    items.clear();
    propuesta.clear();
    ultimaOperacion.reset();
    cierre.reset();
}

// With rows and proposal both gone, sireYaCargado is false, which closes accepting and replacing
// until data arrives again.
void SireLibroConciliacion::limpiar()
{
    libro.clear();
    cargado = false;
    limpiarConciliacion();
}

namespace sire_conciliacion {

namespace {

// A missing record or key gives "", which equals none of the states compared against, so callers
// need no separate check for absence.
QString recortadoMinusculas(const std::optional<QJsonObject> &o, const char *clave)
{
    if (!o)
        return {};
    return json::text(o->value(QLatin1String(clave))).trimmed().toLower();
}

// The summary's `resumen_json` when it is a map.
std::optional<QJsonObject> resumenJson(const SireLibroConciliacion &b)
{
    if (!b.resumen)
        return std::nullopt;
    const QJsonValue v = b.resumen->value(QStringLiteral("resumen_json"));
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

// The first present (not null) key of `keys`, trimmed; "" when that one is blank or none is present.
QString primeroPresente(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        if (v.isUndefined() || v.isNull())
            continue;
        return json::text(v).trimmed();
    }
    return {};
}

} // namespace

// Either source is enough: the closing record's flag, or the summary's state when that record is
// absent or does not say closed.
bool periodoCerrado(const SireLibroConciliacion &b)
{
    if (b.cierre && json::isTrue(b.cierre->value(QStringLiteral("cerrado"))))
        return true;
    return recortadoMinusculas(b.resumen, "estado") == QLatin1String("cerrado");
}

bool soloLecturaCompleta(const SireLibroConciliacion &b)
{
    if (!b.resumen)
        return false;
    if (json::isTrue(b.resumen->value(QStringLiteral("solo_lectura"))))
        return true;
    const std::optional<QJsonObject> rj = resumenJson(b);
    // The flag may sit in the summary itself or inside its `resumen_json`; one true value makes
    // the book read-only.
    return rj && json::isTrue(rj->value(QStringLiteral("solo_lectura")));
}

bool montosCoincidenConSire(const SireLibroConciliacion &b)
{
    // The comparison of totals is not done here: the service's suggested action stands for it.
    // Without a summary the answer is false.
    return recortadoMinusculas(b.resumen, "accion_sugerida") == QLatin1String("aceptar");
}

bool cuadraAdministrativo(const SireLibroConciliacion &b)
{
    return b.conciliacionInterna && montosCoincidenConSire(b);
}

QString faseSire(const std::optional<QJsonObject> &fase)
{
    if (!fase)
        return kFasePropuesta;
    const QJsonValue v = fase->value(QStringLiteral("fase"));
    if (v.isUndefined() || v.isNull())
        return kFasePropuesta;
    // The text is neither trimmed nor lowered, so a phase that is present but blank or written in
    // another case is not the proposal phase and closes accepting and replacing.
    return json::text(v);
}

QString etiquetaFaseSire(const QString &fase)
{
    if (fase == QLatin1String("aceptada_en_proceso"))
        return QStringLiteral("Aceptada, SUNAT aún procesa el ticket");
    if (fase == QLatin1String("aceptada"))
        return QStringLiteral("Aceptada");
    if (fase == QLatin1String("preliminar"))
        return QStringLiteral("Preliminar registrado");
    if (fase == QLatin1String("generado"))
        return QStringLiteral("Registro generado");
    // Unknown phases also get this label, although puedeAceptar does not treat them as the
    // proposal.
    return QStringLiteral("Propuesta");
}

QString estadoPeriodoLabel(const std::optional<QJsonObject> &cierre)
{
    const QString e = recortadoMinusculas(cierre, "estado");
    if (e == QLatin1String("cerrado"))
        return QStringLiteral("Período cerrado");
    if (e == QLatin1String("listo_para_cierre"))
        return QStringLiteral("Listo para cierre");
    return QStringLiteral("Abierto");
}

bool sireYaCargado(const SireLibroConciliacion &b)
{
    return !b.propuesta.isEmpty() || !b.libro.isEmpty();
}

bool puedeAceptar(const SireLibroConciliacion &b)
{
    // Accepting and replacing exclude each other through montosCoincidenConSire: matching totals
    // open this one, differing totals the other.
    return !soloLecturaCompleta(b) && !periodoCerrado(b) && faseSire(b.fase) == kFasePropuesta
           && montosCoincidenConSire(b) && sireYaCargado(b);
}

bool puedeReemplazar(const SireLibroConciliacion &b)
{
    // Replacing also needs the internal mode, which accepting does not ask for.
    return b.conciliacionInterna && !soloLecturaCompleta(b) && !periodoCerrado(b)
           && faseSire(b.fase) == kFasePropuesta && !montosCoincidenConSire(b) && sireYaCargado(b);
}

bool puedeRegistrarPreliminar(const SireLibroConciliacion &b)
{
    // "aceptada_en_proceso" does not pass, so the preliminary waits until the phase is exactly
    // "aceptada".
    return !periodoCerrado(b) && faseSire(b.fase) == QLatin1String("aceptada");
}

bool puedeExportarTxt(const SireLibroConciliacion &b)
{
    return !periodoCerrado(b) && montosCoincidenConSire(b);
}

bool puedeCerrarPeriodo(const SireLibroConciliacion &b)
{
    // The closing record is tested before it is dereferenced; without one the period cannot be
    // closed.
    return b.conciliacionInterna && !periodoCerrado(b) && b.cierre
           && json::isTrue(b.cierre->value(QStringLiteral("puede_cerrar")));
}

QString tituloDecisionPeriodo(const SireLibroConciliacion &b)
{
    if (periodoCerrado(b))
        return QStringLiteral("Período cerrado");
    // Inside this branch conciliacionInterna is already true, so cuadraAdministrativo comes down
    // to whether the totals match.
    if (b.conciliacionInterna)
        return cuadraAdministrativo(b) ? QStringLiteral("Lista para declarar") : QStringLiteral("Conciliación incompleta");
    return montosCoincidenConSire(b) ? QStringLiteral("Montos coinciden") : QStringLiteral("Montos distintos");
}

QString mensajeEstadoPeriodo(const SireLibroConciliacion &b)
{
    // The service's own message is shown only for a closed period or one that can be closed; the
    // other cases use fixed texts.
    const QString m = b.cierre ? json::text(b.cierre->value(QStringLiteral("mensaje"))).trimmed() : QString();
    if (periodoCerrado(b))
        return m.isEmpty() ? QStringLiteral("Este período ya fue cerrado.") : m;
    if (b.conciliacionInterna) {
        if (!cuadraAdministrativo(b))
            return QStringLiteral("No puedes aceptar, exportar ni corregir hasta que cuadre con lo administrativo y el "
                                  "registro del comprobante.");
        // Totals match but closing is not open yet, so the text speaks of accepting and leaves
        // closing out.
        if (!puedeCerrarPeriodo(b))
            return QStringLiteral("Puedes aceptar la propuesta directamente y seguir con la declaración.");
        return m.isEmpty() ? QStringLiteral("Puedes aceptar la propuesta y cerrar el período.") : m;
    }
    if (montosCoincidenConSire(b))
        return QStringLiteral("Puedes aceptar la propuesta con el SIRE que ya está en Compras o Ventas. Los totales "
                              "cuadran con SUNAT.");
    return QStringLiteral("No puedes aceptar. Los totales del libro no cuadran con SUNAT, o todavía no hay resumen "
                          "SUNAT guardado.");
}

QString ticketDesdeOperacion(const std::optional<QJsonObject> &operacion)
{
    if (!operacion)
        return {};
    const QJsonObject &op = *operacion;
    // A blank `ticket_id` does not end the search; the next sources are tried in turn.
    if (const QString id = json::text(op.value(QStringLiteral("ticket_id"))).trimmed(); !id.isEmpty())
        return id;
    if (const std::optional<QString> t = json::firstTrimmedText(op, {"numTicket", "ticket", "numeroTicket"}))
        return *t;
    const QJsonValue payload = op.value(QStringLiteral("payload_json"));
    if (!payload.isObject())
        return {};
    const QJsonObject p = payload.toObject();
    // A blank result here still lets the search go on to `detalleTicket`. Within one object,
    // though, a blank `numTicket` hides a filled `ticket`.
    if (const QString t = primeroPresente(p, {"numTicket", "ticket", "numeroTicket"}); !t.isEmpty())
        return t;
    const QJsonValue detalle = p.value(QStringLiteral("detalleTicket"));
    if (!detalle.isObject())
        return {};
    return primeroPresente(detalle.toObject(), {"numTicket", "ticket"});
}

QString ticketActual(const SireLibroConciliacion &b)
{
    if (const QString t = ticketDesdeOperacion(b.ultimaOperacion); !t.isEmpty())
        return t;
    // Reached when the operation is absent or carries no ticket, so a summary ticket of "123" is
    // returned only then.
    if (b.resumen)
        return json::text(b.resumen->value(QStringLiteral("ticket_operacion"))).trimmed();
    return {};
}

QString texto(const QJsonValue &v)
{
    return json::text(v);
}

Decimal montoItem(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return {};
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    // Commas are not removed before parsing, unlike in sire_bancarizacion::numero.
    return Decimal::fromString(json::text(v).trimmed()).value_or(Decimal());
}

QString formatoMontoTabla(Decimal monto)
{
    return monto.toString(2);
}

QString formatoMontoAtajo(const QJsonValue &v)
{
    // The dash keeps a missing amount apart from a real zero, which shows as 0.00.
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("—");
    return formatoMontoTabla(montoItem(v));
}

MarcasMonto marcasDiferencia(const QJsonObject &item)
{
    MarcasMonto m;
    // Rows in any other state keep both marks off, whatever their amounts.
    if (json::text(item.value(QStringLiteral("estado_match"))) != QLatin1String("diferencia_montos"))
        return m;
    const Decimal tolerancia = Decimal::fromUnits(100); // 0.01
    const auto difiere = [&item, tolerancia](const char *local, const char *sunat) {
        // Strictly greater, so 100.00 against 100.01 stays unmarked and 100.00 against 100.02 is
        // marked. A missing side counts as 0, so 50.00 against nothing is marked too.
        return (montoItem(item.value(QLatin1String(local))) - montoItem(item.value(QLatin1String(sunat)))).abs()
               > tolerancia;
    };
    m.base = difiere("monto_base_local", "monto_base_sunat");
    m.igv = difiere("monto_igv_local", "monto_igv_sunat");
    return m;
}

QString mesLabelFull(int mes)
{
    static const char *const kMeses[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                         "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    // Clamping before subtracting keeps the index within 0 to 11: month 0 gives "Enero" and 13
    // gives "Diciembre".
    return QString::fromLatin1(kMeses[std::clamp(mes, 1, 12) - 1]);
}

} // namespace sire_conciliacion
