/*
 * Turns reconciliation JSON into the texts, bucket counts and filtered rows shown to the user. An
 * item's `estado_match`, which a flag in its payload can override, becomes a suggestion text, and
 * that text is the pivot: the buckets, the counts and the state filter are derived from it, not
 * from the state itself. Filtering runs before counting, so the filtered totals describe just the
 * rows that remain. The date helpers at the end stand apart and serve operation records. No
 * function keeps state between calls.
 */
#include "features/modules/contabilidad/utils/conciliacion_items.h"

#include "core/api/json_readers.h"
#include "features/modules/contabilidad/utils/sire_fecha_busqueda.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// A value as text: its text form, empty when missing or null.
QString comoTexto(const QJsonValue &v)
{
    return json::text(v);
}

// Trimmed text, none when missing, null or blank.
std::optional<QString> textoNoVacio(const QJsonValue &v)
{
    return json::trimmedText(v);
}

// Stands for "nothing to show" in suggestions, motives and dates. bucketConciliacionItem has no
// bucket for it, so items that get it as their suggestion stay out of the counts.
const QString kGuion = QStringLiteral("—");

} // namespace

// The type is compared as exact text, so a "7" without its leading zero is not taken for a credit
// note.
bool esNotaCreditoConciliacion(const QJsonObject &item)
{
    const QString tipo = comoTexto(item.value(QStringLiteral("tipo_comprobante")));
    return tipo == QLatin1String("07") || tipo == QLatin1String("87");
}

// Gives none when the payload is missing, null or not an object, so the result has to be checked
// before it is dereferenced.
std::optional<QJsonObject> payloadConciliacionItem(const QJsonObject &item)
{
    const QJsonValue p = item.value(QStringLiteral("payload_externo_json"));
    if (!p.isObject())
        return std::nullopt;
    return p.toObject();
}

bool itemConciliacionJustificadoMutuamente(const QJsonObject &item)
{
    const std::optional<QJsonObject> p = payloadConciliacionItem(item);
    // Only a real JSON true passes. The text "true" or the number 1 makes toBool fall back to
    // false, and the item stays unjustified.
    return p && p->value(QStringLiteral("justificado_mutuamente")).toBool(false) == true
           && p->value(QStringLiteral("justificado_mutuamente")).isBool();
}

bool itemConciliacionCompensadoNc(const QJsonObject &item)
{
    return comoTexto(item.value(QStringLiteral("estado_match"))) == QLatin1String("compensado_nc")
           || itemConciliacionJustificadoMutuamente(item);
}

// These texts double as keys: bucketConciliacionItem and the state filter compare them literally.
// Rewording one here without changing it there would drop its items from the buckets.
QString sugerenciaContableDesdeEstado(const QString &e)
{
    if (e == QLatin1String("ok"))
        return QStringLiteral("Todo Ok");
    if (e == QLatin1String("compensado_nc"))
        return QStringLiteral("Creditado");
    if (e == QLatin1String("solo_local"))
        return QStringLiteral("Agregar a SIRE");
    if (e == QLatin1String("solo_sunat"))
        return QStringLiteral("Falta registrar");
    if (e == QLatin1String("diferencia_datos") || e == QLatin1String("diferencia_montos")
        || e == QLatin1String("inconsistente_sunat"))
        return QStringLiteral("Corregir en SIRE");
    return kGuion;
}

QString sugerenciaConciliacionItem(const QJsonObject &item)
{
    // The offset check goes before the state, so the payload flag wins: an item in "solo_sunat"
    // with the flag set gives "Creditado", not "Falta registrar", and later counts as ok.
    if (itemConciliacionCompensadoNc(item))
        return QStringLiteral("Creditado");
    return sugerenciaContableDesdeEstado(comoTexto(item.value(QStringLiteral("estado_match"))));
}

// Tries sources in order: the item's stored motive, then, for mutually justified items only, the
// linked voucher and finally the first crediting note.
QString motivoConciliacionItem(const QJsonObject &item)
{
    // Credit notes leave before the stored motive is read, so theirs is neither shown nor found by
    // the search, which goes through this function.
    if (esNotaCreditoConciliacion(item))
        return kGuion;
    const QString motivo = comoTexto(item.value(QStringLiteral("motivo"))).trimmed();
    if (!motivo.isEmpty())
        return motivo;
    if (!itemConciliacionJustificadoMutuamente(item))
        return kGuion;
    // The flag check above can only succeed with a payload object, so the optional is known to
    // hold a value here.
    const QJsonObject payload = *payloadConciliacionItem(item);
    const QJsonValue ref = payload.value(QStringLiteral("referencia_comprobante"));
    if (ref.isObject()) {
        const QJsonObject r = ref.toObject();
        const QString serie = comoTexto(r.value(QStringLiteral("serie")));
        const QString numero = comoTexto(r.value(QStringLiteral("numero")));
        // One of the two parts is enough. With tipo "01", serie "F001" and numero "25" the text
        // ends in "01 F001-25"; with both empty the crediting notes are tried instead.
        if (!serie.isEmpty() || !numero.isEmpty())
            return QStringLiteral("Vinculado a comprobante ") + comoTexto(r.value(QStringLiteral("tipo")))
                   + QLatin1Char(' ') + serie + QLatin1Char('-') + numero;
    }
    const QJsonValue notas = payload.value(QStringLiteral("creditado_por_notas"));
    // Only the first note is named. If that entry is not an object the result is the dash, even
    // when later entries are.
    if (notas.isArray() && !notas.toArray().isEmpty() && notas.toArray().at(0).isObject()) {
        const QJsonObject nc = notas.toArray().at(0).toObject();
        return QStringLiteral("Creditado por NC ") + comoTexto(nc.value(QStringLiteral("serie"))) + QLatin1Char('-')
               + comoTexto(nc.value(QStringLiteral("numero")));
    }
    return kGuion;
}

// Works from the state alone, without the payload flag that the suggestion honours. The second
// argument matters only for "ok"; the other states give the same action with or without it.
ConciliacionAccion accionDesdeEstadoMatch(const QString &e, bool esComprasConInterna)
{
    if (e == QLatin1String("ok")) {
        if (esComprasConInterna)
            return {QStringLiteral("ACEPTAR PROPUESTA"), 0xFF2E7D32,
                    QStringLiteral("Coincide con tus libros. Puedes aceptar esta línea en la propuesta SUNAT."),
                    0xFFEEEEEE};
        return {QStringLiteral("CUADRA"), 0xFF2E7D32, QStringLiteral("Coincide con el libro local."), 0xFFEEEEEE};
    }
    if (e == QLatin1String("compensado_nc") || e == QLatin1String("solo_sunat"))
        return {QStringLiteral("REEMPLAZAR"), 0xFF616161,
                QStringLiteral("Está en la propuesta SUNAT pero no en tus libros. Reemplazar propuesta es la "
                               "operación habilitada en esta fase."),
                0xFFEEEEEE};
    if (e == QLatin1String("solo_local"))
        return {QStringLiteral("REEMPLAZAR"), 0xFFE65100,
                QStringLiteral("Está en tus comprobantes pero no en la propuesta SUNAT. En esta versión debes usar "
                               "Reemplazar propuesta."),
                0xFFFFF3E0};
    if (e == QLatin1String("diferencia_datos") || e == QLatin1String("diferencia_montos")
        || e == QLatin1String("inconsistente_sunat"))
        return {QStringLiteral("REEMPLAZAR"), 0xFFC62828,
                QStringLiteral("Hay diferencia en datos o montos. Corrige en SUNAT (reemplazar)."), 0xFFFFEBEE};
    return {kGuion, 0xFF757575, QStringLiteral("Estado no determinado."), 0xFFFAFAFA};
}

std::optional<ConciliacionBucket> bucketConciliacionItem(const QJsonObject &item)
{
    const QString s = sugerenciaConciliacionItem(item);
    if (s == QLatin1String("Todo Ok") || s == QLatin1String("Creditado"))
        return ConciliacionBucket::ok;
    if (s == QLatin1String("Agregar a SIRE"))
        return ConciliacionBucket::porAgregar;
    if (s == QLatin1String("Corregir en SIRE"))
        return ConciliacionBucket::porCorregir;
    if (s == QLatin1String("Falta registrar"))
        return ConciliacionBucket::porRevisar;
    return std::nullopt;
}

QString claveBucket(ConciliacionBucket bucket)
{
    // With no default label, compilers that warn about unhandled enumerators can point here when a
    // bucket is added. The return after the switch covers values outside the enum.
    switch (bucket) {
    case ConciliacionBucket::ok:
        return QStringLiteral("ok");
    case ConciliacionBucket::porAgregar:
        return QStringLiteral("porAgregar");
    case ConciliacionBucket::porCorregir:
        return QStringLiteral("porCorregir");
    case ConciliacionBucket::porRevisar:
        return QStringLiteral("porRevisar");
    }
    return {};
}

int ConciliacionBuckets::de(ConciliacionBucket bucket) const
{
    switch (bucket) {
    case ConciliacionBucket::ok:
        return ok;
    case ConciliacionBucket::porAgregar:
        return porAgregar;
    case ConciliacionBucket::porCorregir:
        return porCorregir;
    case ConciliacionBucket::porRevisar:
        return porRevisar;
    }
    return 0;
}

ConciliacionBuckets bucketsDesdeItems(const QList<QJsonObject> &items)
{
    ConciliacionBuckets b;
    for (const QJsonObject &item : items) {
        const std::optional<ConciliacionBucket> k = bucketConciliacionItem(item);
        // Items without a bucket are skipped, so the four counts can add up to less than the list:
        // states "ok", "solo_local" and an unknown one give ok 1, porAgregar 1 and a sum of 2 for
        // three items.
        if (!k)
            continue;
        switch (*k) {
        case ConciliacionBucket::ok:
            ++b.ok;
            break;
        case ConciliacionBucket::porAgregar:
            ++b.porAgregar;
            break;
        case ConciliacionBucket::porCorregir:
            ++b.porCorregir;
            break;
        case ConciliacionBucket::porRevisar:
            ++b.porRevisar;
            break;
        }
    }
    return b;
}

namespace {

// Expects `q` trimmed, lower-cased and not empty, as itemsConciliacionFiltrados passes it. An
// upper-case letter in it would never match the lowered texts.
bool coincideBusqueda(const QJsonObject &item, const QString &q)
{
    for (const char *key : {"tipo_comprobante", "serie", "numero", "ruc_contraparte", "razon_social"})
        if (comoTexto(item.value(QLatin1String(key))).toLower().contains(q))
            return true;
    // Searches the motive as displayed, so composed texts such as "Creditado por NC" can be found
    // although no field stores them.
    if (motivoConciliacionItem(item).toLower().contains(q))
        return true;
    return sireFechaCoincideBusqueda(comoTexto(item.value(QStringLiteral("fecha_emision"))).trimmed(), q);
}

} // namespace

QList<QJsonObject> itemsConciliacionFiltrados(const QList<QJsonObject> &items, const ConciliacionFiltro &filtro)
{
    const QString q = filtro.busqueda.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject &item : items) {
        // An unset filter and an empty one both let everything through. The dash is a usable value
        // too, and picks the items whose state is not recognised.
        if (filtro.estadoMatchFiltro && !filtro.estadoMatchFiltro->isEmpty()
            && sugerenciaConciliacionItem(item) != *filtro.estadoMatchFiltro)
            continue;
        if (filtro.diaMesFiltro
            && !sireFechaCoincideDiaDelMes(comoTexto(item.value(QStringLiteral("fecha_emision"))), *filtro.diaMesFiltro))
            continue;
        if (!q.isEmpty() && !coincideBusqueda(item, q))
            continue;
        out << item;
    }
    // The cut comes after the filters, so the limit counts matches: of 10 items with 4 matching, a
    // limit of 3 keeps the first 3 matches in input order.
    if (filtro.limitFilas >= 1 && out.size() > filtro.limitFilas)
        out.resize(filtro.limitFilas);
    return out;
}

ConciliacionBuckets bucketsFiltrados(const QList<QJsonObject> &items, const ConciliacionFiltro &filtro)
{
    return bucketsDesdeItems(itemsConciliacionFiltrados(items, filtro));
}

QString formatearFechaUi(const std::optional<QString> &texto)
{
    const QString t = texto.value_or(QString()).trimmed();
    if (t.isEmpty())
        return kGuion;
    QDateTime instante = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!instante.isValid())
        return t;
    // Text with a UTC mark or offset is shifted to the local zone, which can change the day: at
    // UTC-5, "2024-03-01T02:30:00Z" becomes "2024-02-29 21:30". Text without an offset is already
    // read as local time.
    instante = instante.toLocalTime();
    return instante.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

namespace {

std::optional<QString> fechaCarga(const QJsonObject &o)
{
    // A blank value counts as missing, so it does not hide a usable `fechaCarga`.
    if (std::optional<QString> f = textoNoVacio(o.value(QStringLiteral("fecCargaImportacion"))))
        return f;
    return textoNoVacio(o.value(QStringLiteral("fechaCarga")));
}

} // namespace

QString fechaOperacionParaUi(const std::optional<QJsonObject> &operacion)
{
    if (!operacion)
        return formatearFechaUi(std::nullopt);
    const QJsonValue payloadValor = operacion->value(QStringLiteral("payload_json"));
    if (payloadValor.isObject()) {
        const QJsonObject payload = payloadValor.toObject();
        const QJsonValue d = payload.value(QStringLiteral("detalleTicket"));
        if (d.isObject()) {
            if (std::optional<QString> f = fechaCarga(d.toObject()))
                return formatearFechaUi(f);
        } else if (d.isArray()) {
            // The ticket detail may also be a list. The first entry with a load date wins,
            // whatever dates the later ones carry.
            for (const QJsonValue &e : d.toArray()) {
                if (!e.isObject())
                    continue;
                if (std::optional<QString> f = fechaCarga(e.toObject()))
                    return formatearFechaUi(f);
            }
        }
        // Reached when the ticket detail is absent or has no date, before falling back to the
        // record's creation time.
        if (std::optional<QString> f = fechaCarga(payload))
            return formatearFechaUi(f);
    }
    return formatearFechaUi(textoNoVacio(operacion->value(QStringLiteral("created_at"))));
}
