/*
 * Decodes SPOT detractions, answers questions about their mode and state, and sorts them for
 * listing. The item parser uses lenient readers, so a bad field falls back to a default instead of
 * failing the record, whereas the resolver result insists on whole-number ids. Sorting derives a
 * series key and a numeric correlative from each item and moves on to the next criterion only when
 * the previous one ties.
 */
#include "features/modules/cobros/models/detraccion_spot.h"

#include "features/modules/cobros/models/cobros_json.h"

#include <algorithm>

using namespace cobros_json;

DetraccionSpotItem DetraccionSpotItem::fromJson(const QJsonObject &json)
{
    DetraccionSpotItem d;
    const auto v = [&json](const char *key) { return json.value(QLatin1String(key)); };
    d.idResolucion = lenientInteger(v("id_resolucion")).value_or(0);
    d.idServicio = lenientInteger(v("id_servicio")).value_or(0);
    d.codigoServicio = text(v("codigo_servicio"));
    if (const std::optional<QString> f = text(v("fecha"))) {
        const QString fecha = f->trimmed();
        // Only the first ten characters count, so "2024-05-03T22:15:00Z" gives 3 May 2024 with no
        // time zone conversion. An unreadable date leaves the field empty.
        const QDate date = QDate::fromString(fecha.size() >= 10 ? fecha.left(10) : fecha, Qt::ISODate);
        if (date.isValid())
            d.fecha = date;
    }
    d.clienteNombre = text(v("cliente_nombre"));
    d.clienteRuc = text(v("cliente_ruc"));
    d.serie = text(v("serie"));
    d.numero = text(v("numero"));
    d.nroComprobante = text(v("nro_comprobante"));
    d.montoTotal = optionalNumber(v("monto_total")).value_or(Decimal());
    d.montoDetraccion = optionalNumber(v("monto_detraccion")).value_or(Decimal());
    d.modo = text(v("modo")).value_or(QString());
    d.estadoSpot = text(v("estado_spot")).value_or(QString());
    d.nroConstancia = text(v("nro_constancia"));
    d.archivoConstanciaFileId = trimmed(v("archivo_constancia_file_id"));
    // An explicit value wins, even when it is false. Without one, payment counts as confirmed only
    // if the client bears the detraction and the other flag is true; this needs `modo` to be read
    // already.
    if (present(v("pago_confirmado")))
        d.pagoConfirmado = flag(v("pago_confirmado"));
    else
        d.pagoConfirmado = d.modo.toLower() == QLatin1String("cliente") && flag(v("cobro_bn_confirmado"));
    d.pendienteDesignacion = flag(v("pendiente_designacion"));
    d.puedeEditarModo = flag(v("puede_editar_modo"));
    d.motivoBloqueoModo = trimmed(v("motivo_bloqueo_modo"));
    return d;
}

bool DetraccionSpotItem::esEmpresa() const
{
    return modo.toLower() == QLatin1String("empresa");
}

bool DetraccionSpotItem::esCliente() const
{
    return modo.toLower() == QLatin1String("cliente");
}

bool DetraccionSpotItem::puedeTxtMasivo() const
{
    return esEmpresa() && estadoSpot == QLatin1String("pendiente");
}

bool DetraccionSpotItem::tieneConstancia() const
{
    return estadoSpot.toLower() == QLatin1String("constancia");
}

bool DetraccionSpotItem::tieneArchivoConstancia() const
{
    return !archivoConstanciaFileId.value_or(QString()).trimmed().isEmpty();
}

namespace {

QString claveSerie(const DetraccionSpotItem &d)
{
    const QString serie = d.serie.value_or(QString()).trimmed().toUpper();
    if (!serie.isEmpty())
        return serie;
    const QString nro = d.nroComprobante.value_or(QString()).trimmed().toUpper();
    const qsizetype guion = nro.lastIndexOf(QLatin1Char('-'));
    // Cutting at the last hyphen keeps hyphens inside the series: "F001-123" gives "F001". A
    // voucher without a hyphen, or with its only one in front, is used whole.
    return guion >= 1 ? nro.left(guion).trimmed() : nro;
}

qint64 claveCorrelativo(const DetraccionSpotItem &d)
{
    QString numero = d.numero.value_or(QString()).trimmed();
    // The number may carry its series: "F001-00123" is reduced to "00123".
    if (const qsizetype guion = numero.lastIndexOf(QLatin1Char('-')); guion >= 0)
        numero = numero.mid(guion + 1);
    if (numero.isEmpty()) {
        numero = d.nroComprobante.value_or(QString()).trimmed();
        const qsizetype guion = numero.lastIndexOf(QLatin1Char('-'));
        // A trailing hyphen has no number after it, so the text is then kept whole and its digits
        // are used.
        if (guion >= 0 && guion < numero.size() - 1)
            numero = numero.mid(guion + 1);
    }
    QString digitos;
    for (const QChar c : std::as_const(numero))
        if (c.isDigit())
            digitos.append(c);
    bool ok = false;
    // Comparing as integers ignores leading zeros and ranks "0010" above "9". No digits, or too
    // many for 64 bits, count as 0.
    const qint64 n = digitos.toLongLong(&ok);
    return ok ? n : 0;
}

// Reversed three-way comparison: the greater value gives -1 and so goes first. It needs only
// operator<.
template <typename T>
int descendente(const T &a, const T &b)
{
    return b < a ? -1 : (a < b ? 1 : 0);
}

} // namespace

int compararDetraccionesPorFechaYNumero(const DetraccionSpotItem &a, const DetraccionSpotItem &b)
{
    // ISO dates sort correctly as text, and a missing date becomes an empty text, which places it
    // after the dated items.
    const auto fecha = [](const DetraccionSpotItem &d) { return d.fecha ? d.fecha->toString(Qt::ISODate) : QString(); };
    if (const int c = descendente(fecha(a), fecha(b)))
        return c;
    if (const int c = descendente(claveSerie(a), claveSerie(b)))
        return c;
    if (const int c = descendente(claveCorrelativo(a), claveCorrelativo(b)))
        return c;
    return descendente(a.nroComprobante.value_or(QString()).toUpper(), b.nroComprobante.value_or(QString()).toUpper());
}

QList<DetraccionSpotItem> ordenarDetraccionesPorFechaYNumero(QList<DetraccionSpotItem> items)
{
    // Items that tie on all criteria keep their incoming order.
    std::stable_sort(items.begin(), items.end(), [](const DetraccionSpotItem &a, const DetraccionSpotItem &b) {
        return compararDetraccionesPorFechaYNumero(a, b) < 0;
    });
    return items;
}

DetraccionResolverResult DetraccionResolverResult::fromJson(const QJsonObject &json)
{
    DetraccionResolverResult r;
    r.idResolucion = strictInteger(json, "id_resolucion");
    // The value is dropped; the call is there for its exception on a malformed id. An absent id
    // reads as 0 and passes.
    strictInteger(json, "id_servicio");
    r.modo = text(json.value(QStringLiteral("modo"))).value_or(QString());
    r.idGasto = lenientInteger(json.value(QStringLiteral("id_gasto")));
    return r;
}
