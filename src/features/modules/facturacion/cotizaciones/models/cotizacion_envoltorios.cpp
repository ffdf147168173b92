/*
 * Turns quotation service answers into rows and summaries, and writes the body a quote is saved
 * with. Answers come in two styles, "success" with "data" and "estado" = "exito" with "datos", and
 * may be wrapped in an outer envelope marked by "ok". The readers peel those layers, then fill in
 * days, amount and action flags that a row leaves out, either on the JSON row or directly on a
 * CotizacionResumen. For writing, a loose JSON form and a typed form are both reduced to one
 * EnvCuerpo, so a single function decides what the body holds.
 */
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_formulario.h"

#include <QJsonArray>

#include <array>
#include <cmath>

namespace {

namespace cl = cotizacion_lectura;

// A missing key reads as undefined and an explicit null as null; both count as absent here. An
// empty string, 0 or false counts as present, so a flag sent as false is not derived again.
bool envPresente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The match is exact and case-sensitive. A quote row uses the same key for its own state, so a
// bare row with "vigente" does not pass for a successful answer.
bool envExito(const QJsonObject &m)
{
    return json::text(m.value(QStringLiteral("estado"))) == QLatin1String("exito");
}

bool envSuccess(const QJsonObject &m)
{
    return json::isTrue(m.value(QStringLiteral("success")));
}

// Keeps the order of the list and drops elements that are not objects, so the result can be
// shorter than the array.
QList<QJsonObject> envObjetos(const QJsonArray &list)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &v : list) {
        if (v.isObject())
            rows << v.toObject();
    }
    return rows;
}

// The list of `value` nested up to `niveles` objects deep.
std::optional<QJsonArray> envListaAnidada(const QJsonValue &value, int niveles)
{
    // An empty array counts as found and ends the search; only a value without a list lets the
    // caller try the next key.
    if (value.isArray())
        return value.toArray();
    if (!value.isObject() || niveles == 0)
        return std::nullopt;
    // "datos" is followed to its full depth before "data" is tried. With niveles = 2, {"data":
    // {"data": [..]}} is found, while a list one object deeper gives none.
    for (const char *key : {"datos", "data"}) {
        if (std::optional<QJsonArray> list = envListaAnidada(value.toObject().value(QLatin1String(key)), niveles - 1))
            return list;
    }
    return std::nullopt;
}

// Trimmed and lowercased because the flag rules compare against lowercase words: " Enviada" must
// match "enviada".
QString envEstado(const QJsonObject &row)
{
    return json::text(cl::primero(row, {"estado", "status"})).trimmed().toLower();
}

// Validity days as the row gives them when 1 or more, else the days from its
// issue (or creation) date to its validity date; 0 when neither says.
qint64 envDias(const std::optional<qint64> &dias, const QString &base, const QString &validez)
{
    // Given days win over the dates, even when the two disagree. Zero or negative days are treated
    // as not given.
    if (dias && *dias >= 1)
        return *dias;
    const std::optional<QDate> desde = cl::fechaIso(base);
    const std::optional<QDate> hasta = cl::fechaIso(validez);
    // From 2024-03-01 to 2024-03-16 gives 15. A validity date before the base date gives a
    // negative number, which is why callers use the result only when it is above 0.
    return desde && hasta ? desde->daysTo(*hasta) : 0;
}

// The amount of a row whose own "monto" does not read.
std::optional<double> envMontoDeTotales(const QJsonObject &row)
{
    const QJsonValue totales = row.value(QStringLiteral("totales"));
    if (!totales.isObject())
        return std::nullopt;
    return cl::dobleONulo(cl::primero(totales.toObject(), {"total", "sub_total"}));
}

// The action flags, derived from the state where the row leaves them out.
struct EnvFlag
{
    // One entry serves both forms of a row: the key finds the flag in the JSON, the member pointer
    // sets it in the summary, and the function derives it from the state. derivar expects the
    // state trimmed and in lowercase.
    const char *key;
    bool CotizacionResumen::*campo;
    bool (*derivar)(const QString &estado);
};

// By state: "borrador" can be sent and edited, "enviada" sent, accepted and edited, "vigente"
// accepted and edited, "aceptada" converted. Another state, or an empty one, derives to false for
// all four. A new rule added here reaches both normalizeCotizacionRow and
// CotizacionResumen::fromFila.
const EnvFlag kEnvFlags[] = {
    {"puede_convertirse", &CotizacionResumen::puedeConvertirse,
     [](const QString &e) { return e == QLatin1String("aceptada"); }},
    {"puede_enviarse", &CotizacionResumen::puedeEnviarse,
     [](const QString &e) { return e == QLatin1String("borrador") || e == QLatin1String("enviada"); }},
    {"puede_aceptarse", &CotizacionResumen::puedeAceptarse,
     [](const QString &e) { return e == QLatin1String("vigente") || e == QLatin1String("enviada"); }},
    {"puede_editarse", &CotizacionResumen::puedeEditarse,
     [](const QString &e) {
         return e == QLatin1String("vigente") || e == QLatin1String("borrador") || e == QLatin1String("enviada");
     }},
};

} // namespace

// Either style of success mark is enough; the other may be missing or say otherwise.
bool laravelCotizacionSucceeded(const QJsonObject &answer)
{
    return envSuccess(answer) || envExito(answer);
}

// Expects the inner answer found under the envelope's "data", not the envelope itself, whose own
// mark is "ok".
bool cotizacionProxyEnvelopeSucceeded(const QJsonObject &answer)
{
    return laravelCotizacionSucceeded(answer);
}

// Checks from the outside in: the envelope's "ok", then that "data" is an object, then the inner
// success mark. Each stage has its own fallback text, so the message returned tells a failed call
// from a refusal by the service.
CotizacionAccionRespuesta leerRespuestaAccionCotizacion(const QJsonObject &reply, const QString &exitoDefecto,
                                                        const QString &rechazoDefecto,
                                                        const std::optional<QString> &sinOkDefecto)
{
    // The order of the keys is the order of preference, and an empty text is passed over so that
    // the default can take its place.
    const auto primerTexto = [](const QJsonObject &m, std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            const QString t = json::text(m.value(QLatin1String(key)));
            if (!t.isEmpty())
                return std::optional<QString>(t);
        }
        return std::optional<QString>();
    };
    // Here only the envelope's "error" is read. Without it the caller's sinOkDefecto is shown, and
    // without that the general connection text.
    if (!json::isTrue(reply.value(QStringLiteral("ok"))))
        return {false, primerTexto(reply, {"error"})
                           .value_or(sinOkDefecto.value_or(QStringLiteral("Error de conexión con el servidor.")))};
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isObject())
        return {false, QStringLiteral("Respuesta inesperada del servidor.")};
    const QJsonObject d = data.toObject();
    if (cotizacionProxyEnvelopeSucceeded(d))
        return {true, primerTexto(d, {"message", "mensaje"}).value_or(exitoDefecto)};
    // "error" is looked up last and only on a refusal; a successful answer never shows its text as
    // the message.
    return {false, primerTexto(d, {"message", "mensaje", "error"}).value_or(rechazoDefecto)};
}

// An unrecognised answer gives an empty object. A recognised one is never empty, since normalising
// always writes the currency and the flags, so callers can test for emptiness.
QJsonObject extractLaravelCotizacionData(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QStringLiteral("data"));
    const QJsonValue datos = answer.value(QStringLiteral("datos"));
    if (envSuccess(answer) && data.isObject())
        return normalizeCotizacionRow(data.toObject());
    if (envExito(answer) && datos.isObject())
        return normalizeCotizacionRow(datos.toObject());
    // An answer that is itself the row needs no success mark, just an "id". This comes last so
    // that a wrapped row is preferred over the object around it.
    if (answer.contains(QStringLiteral("id")))
        return normalizeCotizacionRow(answer);
    return {};
}

// Accepts the list itself or one under up to two "datos"/"data" objects, as paged answers have it.
// No list found gives no rows.
QList<QJsonObject> extractQuotationRowsFromLaravelDatos(const QJsonValue &payload)
{
    return envObjetos(envListaAnidada(payload, 2).value_or(QJsonArray()));
}

// Returns an empty list for a refused or malformed envelope as well as for one without rows; the
// result alone does not tell them apart.
QList<CotizacionResumen> parseCotizacionesListFromProxyEnvelope(const QJsonObject &envelope)
{
    const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
    if (!json::isTrue(envelope.value(QStringLiteral("ok"))) || !dataValue.isObject())
        return {};
    const QJsonObject d = dataValue.toObject();
    const QJsonValue data = d.value(QStringLiteral("data"));
    const QJsonValue datos = d.value(QStringLiteral("datos"));
    // The first matching shape decides, even if it yields no rows. Answers marked as successful
    // are tried first; the last two branches accept a plain list without a mark, "datos" before
    // "data". A nested object is searched only when the answer is marked successful.
    QList<QJsonObject> rows;
    if (envSuccess(d) && data.isArray())
        rows = envObjetos(data.toArray());
    else if (envSuccess(d) && data.isObject())
        rows = extractQuotationRowsFromLaravelDatos(data);
    else if (envExito(d))
        rows = extractQuotationRowsFromLaravelDatos(datos);
    else if (datos.isArray())
        rows = envObjetos(datos.toArray());
    else if (data.isArray())
        rows = envObjetos(data.toArray());
    QList<CotizacionResumen> list;
    list.reserve(rows.size());
    for (const QJsonObject &row : rows)
        list << CotizacionResumen::fromFila(row);
    return list;
}

// Tries the total beside the rows first, then the one inside "data", then inside "datos". None
// means no total could be read, which differs from a total of 0. The envelope's "ok" is not
// consulted.
std::optional<qint64> cotizacionesTotalDeEnvoltorio(const QJsonObject &envelope)
{
    const QJsonObject d = envelope.value(QStringLiteral("data")).toObject();
    const auto totalDe = [](const QJsonObject &m) -> std::optional<qint64> {
        const QJsonValue v = m.value(QStringLiteral("total"));
        // A null total is treated like a missing one, so the search goes on to the nested objects.
        return v.isUndefined() || v.isNull() ? std::nullopt : cl::entero(v);
    };
    if (const std::optional<qint64> t = totalDe(d))
        return t;
    for (const char *key : {"data", "datos"}) {
        const QJsonValue nested = d.value(QLatin1String(key));
        if (nested.isObject())
            if (const std::optional<qint64> t = totalDe(nested.toObject()))
                return t;
    }
    return std::nullopt;
}

// Works on its own copy, taken by value, and returns it with the key variants gathered under one
// set of names. Keys it does not know stay untouched. All derived dates, days and amounts are read
// before the first insert, so they rest on what the row came with.
QJsonObject normalizeCotizacionRow(QJsonObject row)
{
    const QString emision = cl::fechaCorta(cl::primero(row, {"fecha_emision", "fechaEmision"}));
    const QString creacion = cl::fechaCorta(cl::primero(row, {"creado_en", "created_at"}));
    // The creation date stands in for a missing issue date when counting days, but it is not
    // written as "fecha_emision".
    const QString base = emision.isEmpty() ? creacion : emision;
    const QString validez = cl::fechaCorta(cl::primero(row, {"fecha_validez", "fecha_vencimiento", "fechaVencimiento"}));
    const QString estado = envEstado(row);
    const qint64 dias = envDias(cl::entero(row.value(QStringLiteral("dias_validez"))), base, validez);
    // A readable "monto" wins, 0 included; the totals are consulted only when it does not read.
    std::optional<double> monto = cl::dobleONulo(row.value(QStringLiteral("monto")));
    if (!monto)
        monto = envMontoDeTotales(row);

    const QJsonValue numero = cl::primero(row, {"numero_completo", "numero"});
    if (envPresente(numero))
        row.insert(QStringLiteral("numero_completo"), numero);
    if (!emision.isEmpty())
        row.insert(QStringLiteral("fecha_emision"), emision);
    // Both names are written with the same short date, so readers of either key agree.
    if (!validez.isEmpty()) {
        row.insert(QStringLiteral("fecha_validez"), validez);
        row.insert(QStringLiteral("fecha_vencimiento"), validez);
    }
    row.insert(QStringLiteral("moneda"),
               cl::texto(cl::primero(row, {"moneda", "tipo_moneda"})).value_or(QStringLiteral("PEN")));
    if (monto)
        row.insert(QStringLiteral("monto"), *monto);
    const QJsonValue creado = cl::primero(row, {"creado_en", "created_at"});
    if (envPresente(creado))
        row.insert(QStringLiteral("creado_en"), creado);
    // When no positive number results, the row's own "dias_validez" is left as it came rather than
    // overwritten.
    if (dias > 0)
        row.insert(QStringLiteral("dias_validez"), dias);
    // A flag the row gives, even false, outranks the state; a missing or null one is derived.
    for (const EnvFlag &flag : kEnvFlags) {
        if (!envPresente(row.value(QLatin1String(flag.key))))
            row.insert(QLatin1String(flag.key), flag.derivar(estado));
    }
    // The lines are copied under "detalles" only if that key is missing or null; "items" stays in
    // the row too.
    const QJsonValue items = row.value(QStringLiteral("items"));
    if (!items.isUndefined() && !envPresente(row.value(QStringLiteral("detalles"))))
        row.insert(QStringLiteral("detalles"), items);
    return row;
}

CotizacionResumen CotizacionResumen::fromFila(const QJsonObject &row)
{
    // leer() takes the dates, number, currency and creation time as the
    // normalised row would hold them; what normalising derives is added here,
    // so a long list is read without copying every row.
    CotizacionResumen r = fromJson(row);
    // Days, amount and flags repeat the steps of normalizeCotizacionRow on the summary's fields. A
    // change to one of these rules has to be made in both places, or a list and a detail would
    // show different values for the same quote.
    const qint64 dias = envDias(r.diasValidez, r.fechaEmision, r.fechaValidez.value_or(QString()));
    if (dias > 0)
        r.diasValidez = dias;
    if (!r.monto) {
        if (const std::optional<double> monto = envMontoDeTotales(row))
            r.monto = Decimal::fromDouble(*monto);
    }
    const QString estado = r.estado.trimmed().toLower();
    for (const EnvFlag &flag : kEnvFlags) {
        // The raw row is asked, not the summary: a bool field cannot tell a flag that was left out
        // from one sent as false.
        if (!envPresente(row.value(QLatin1String(flag.key))))
            r.*flag.campo = flag.derivar(estado);
    }
    return r;
}

// Rebuilds a row from a summary and passes it through normalizeCotizacionRow, so it has the same
// keys as one read from an answer. Optional fields without a value are left out instead of written
// as null.
QJsonObject cotizacionMapDesdeResumen(const CotizacionResumen &r)
{
    const Decimal total = r.totales.totalEfectivo();
    QJsonObject m;
    m.insert(QStringLiteral("id"), r.id);
    m.insert(QStringLiteral("numero_completo"), r.numeroCompleto);
    if (r.serie)
        m.insert(QStringLiteral("serie"), *r.serie);
    m.insert(QStringLiteral("estado"), r.estado);
    m.insert(QStringLiteral("fecha_emision"), r.fechaEmision);
    if (r.fechaValidez) {
        m.insert(QStringLiteral("fecha_validez"), *r.fechaValidez);
        m.insert(QStringLiteral("fecha_vencimiento"), *r.fechaValidez);
    }
    m.insert(QStringLiteral("moneda"), r.moneda);
    // A summary without its own amount takes the effective total, so "monto" is always written.
    m.insert(QStringLiteral("monto"), r.monto.value_or(total).toDouble());
    m.insert(QStringLiteral("totales"), QJsonObject{{QStringLiteral("total"), total.toDouble()},
                                                    {QStringLiteral("sub_total"), r.totales.subTotal.toDouble()},
                                                    {QStringLiteral("valor_venta"), r.totales.valorVenta.toDouble()}});
    if (r.diasValidez)
        m.insert(QStringLiteral("dias_validez"), *r.diasValidez);
    if (r.creadoEn)
        m.insert(QStringLiteral("creado_en"), *r.creadoEn);
    // This flag is carried over as it stands; the other three are not written here, so normalising
    // derives them from the state.
    m.insert(QStringLiteral("puede_convertirse"), r.puedeConvertirse);
    if (r.cliente)
        m.insert(QStringLiteral("cliente"), r.cliente->toRequestJson());
    return normalizeCotizacionRow(m);
}

namespace {

// The line of the upstream body, or none when it cannot be sent (no
// description, or neither a price with IGV nor a value without it).
std::optional<OrderedJsonObject> envItemCuerpo(const std::optional<QString> &codigo, const QString &descripcion,
                                               const std::optional<QString> &unidad, double cantidad,
                                               std::optional<double> precio, std::optional<double> valor,
                                               const QString &afectacion, double tasa)
{
    if (descripcion.isEmpty())
        return std::nullopt;
    // The unit price includes IGV. A positive price is used as given; otherwise it is built from
    // the value without IGV, adding the rate only for code "10": 50 at 18 gives 59, while under
    // another code it stays 50. A price of 0 counts as not given, but a value of 0 is accepted and
    // gives a line priced 0.
    double unitario = 0;
    if (precio && *precio > 0)
        unitario = *precio;
    else if (!valor)
        return std::nullopt;
    else
        unitario = afectacion == QLatin1String("10") ? *valor * (1 + tasa / 100) : *valor;

    OrderedJsonObject item;
    if (codigo && !codigo->trimmed().isEmpty())
        item.insert(QStringLiteral("codigo"), *codigo);
    item.insert(QStringLiteral("descripcion"), descripcion);
    item.insert(QStringLiteral("unidad"),
                unidad && !unidad->trimmed().isEmpty() ? *unidad : QStringLiteral("NIU"));
    item.insert(QStringLiteral("cantidad"), cantidad);
    // Rounded to ten-thousandths; Decimal holds exactly those places.
    item.insert(QStringLiteral("precio_unitario"), Decimal::fromDouble(unitario));
    // Sent as it came, without the rounding applied to the price: 84.7458 at 18 goes out beside a
    // price of 100.0000, rounded from 100.000044.
    if (valor)
        item.insert(QStringLiteral("mto_valor_unitario"), *valor);
    item.insert(QStringLiteral("tip_afe_igv"), afectacion);
    item.insert(QStringLiteral("porcentaje_igv"), tasa);
    return item;
}

std::optional<OrderedJsonObject> envItem(const QJsonObject &line)
{
    const QString descripcion = json::text(line.value(QStringLiteral("descripcion"))).trimmed();
    if (descripcion.isEmpty())
        return std::nullopt;
    const QJsonValue cantidadValue = line.value(QStringLiteral("cantidad"));
    // A quantity that is missing or does not read counts as 1, whereas a readable 0 stays 0. Text
    // is parsed with a decimal point, so "2.5" gives 2.5 but "2,5" falls back to 1.
    double cantidad = 1;
    if (cantidadValue.isDouble()) {
        cantidad = cantidadValue.toDouble();
    } else {
        bool ok = false;
        const double d = json::text(cantidadValue).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            cantidad = d;
    }
    // A line without IGV data is taken as code "10" at 18, so one with just a value without IGV of
    // 100 goes out at 118.
    return envItemCuerpo(cl::texto(line.value(QStringLiteral("codigo"))), descripcion,
                         cl::texto(line.value(QStringLiteral("unidad"))), cantidad,
                         cl::dobleONulo(cl::primero(line, {"mto_precio_unitario", "precio_unitario"})),
                         cl::dobleONulo(cl::primero(line, {"mto_valor_unitario", "valor_unitario"})),
                         cl::texto(cl::primero(line, {"tip_afe_igv"})).value_or(QStringLiteral("10")),
                         cl::dobleONulo(line.value(QStringLiteral("porcentaje_igv"))).value_or(18.0));
}

// The client block: the document type, number and name as given; the
// address, e-mail and phone only when not blank.
OrderedJsonObject envClienteCuerpo(const QString &tipo, const QString &numero, const QString &razon,
                                   const std::array<QString, 3> &datos)
{
    OrderedJsonObject out;
    out.insert(QStringLiteral("tipo_doc"), tipo);
    out.insert(QStringLiteral("num_doc"), numero);
    out.insert(QStringLiteral("razon_social"), razon);
    // The order must match the array both callers fill: address, e-mail, phone. Swapping entries
    // on one side would send values under the wrong key without an error.
    const char *claves[] = {"direccion", "email", "telefono"};
    for (std::size_t i = 0; i < datos.size(); ++i) {
        if (!datos[i].trimmed().isEmpty())
            out.insert(QLatin1String(claves[i]), datos[i]);
    }
    return out;
}

std::optional<OrderedJsonObject> envCliente(const QJsonObject &form)
{
    // Without a client object the body gets no "cliente" block at all. With one, the type falls
    // back to "6", and a missing number or name is written as an empty text.
    const QJsonValue value = cl::primero(form, {"client", "cliente"});
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject c = value.toObject();
    std::array<QString, 3> datos;
    const char *claves[] = {"direccion", "email", "telefono"};
    for (std::size_t i = 0; i < datos.size(); ++i)
        datos[i] = cl::texto(c.value(QLatin1String(claves[i]))).value_or(QString());
    return envClienteCuerpo(cl::texto(cl::primero(c, {"tipo_documento", "tipo_doc"})).value_or(QStringLiteral("6")),
                            cl::texto(cl::primero(c, {"numero_documento", "num_doc"})).value_or(QString()),
                            cl::texto(c.value(QStringLiteral("razon_social"))).value_or(QString()), datos);
}

// The observation's lines: the texts, then the contact (name, phone, e-mail)
// each under its label; blanks left out.
QStringList envObservacionLineas(const QStringList &textos, const std::array<QString, 3> &contacto)
{
    // Texts are trimmed and keep the order given, with the contact always after them. Texts "A"
    // and " " with just a phone "123" give two lines: "A" and "Tel. contacto: 123".
    QStringList lines;
    for (const QString &t : textos) {
        const QString v = t.trimmed();
        if (!v.isEmpty())
            lines << v;
    }
    const char *etiquetas[] = {"Contacto", "Tel. contacto", "Email contacto"};
    for (std::size_t i = 0; i < contacto.size(); ++i) {
        const QString v = contacto[i].trimmed();
        if (!v.isEmpty())
            lines << QString::fromUtf8(etiquetas[i]) + QStringLiteral(": ") + v;
    }
    return lines;
}

QStringList envObservaciones(const QJsonObject &form)
{
    QStringList textos;
    // This order is the order of the lines in the observation sent; the typed form passes its
    // texts in the same sequence.
    for (const char *key : {"condiciones", "notas", "observaciones", "observacion"})
        textos << json::text(form.value(QLatin1String(key)));
    std::array<QString, 3> contacto;
    const char *claves[] = {"contacto_cliente", "telefono_contacto", "email_contacto"};
    for (std::size_t i = 0; i < contacto.size(); ++i)
        contacto[i] = json::text(form.value(QLatin1String(claves[i])));
    return envObservacionLineas(textos, contacto);
}

qint64 envDiasValidez(const QJsonObject &form)
{
    const QJsonValue diasValue = form.value(QStringLiteral("dias_validez"));
    // 15 stands when the form gives no days or they do not read. A readable 0 or negative number
    // is kept, and envEscribir then derives no due date from it.
    qint64 dias = 15;
    // Only whole numbers below 9.0e15 are converted directly: a double holds integers exactly up
    // to about 9.007e15, and casting one beyond the range of qint64 is undefined. Other values go
    // through the text reading below.
    if (diasValue.isDouble() && std::trunc(diasValue.toDouble()) == diasValue.toDouble() &&
        std::fabs(diasValue.toDouble()) < 9.0e15) {
        dias = qint64(diasValue.toDouble());
    } else if (envPresente(diasValue)) {
        bool ok = false;
        const qint64 n = json::text(diasValue).trimmed().toLongLong(&ok);
        if (ok)
            dias = n;
    }
    return dias;
}

// What the upstream body is written from, however the form came.
struct EnvCuerpo
{
    QString emision;     // its first ten characters
    QString vencimiento; // given; when empty, the issue day plus the days
    // Used only when no due date is given.
    qint64 dias = 15;
    QString moneda;
    // None leaves the block out of the body.
    std::optional<OrderedJsonObject> cliente;
    OrderedJsonArray items;
    QStringList observaciones;
};

// Fields without content are left out rather than sent empty; the currency is the one field
// written in every case.
OrderedJsonObject envEscribir(const EnvCuerpo &c)
{
    OrderedJsonObject body;
    if (!c.emision.isEmpty())
        body.insert(QStringLiteral("fecha_emision"), c.emision);
    // A given due date wins over the days. Otherwise issue day 2024-01-20 with 15 days gives
    // 2024-02-04. With no readable issue date, or days of 0 or less, the body carries no due date.
    if (!c.vencimiento.isEmpty()) {
        body.insert(QStringLiteral("fecha_vencimiento"), c.vencimiento);
    } else if (!c.emision.isEmpty() && c.dias > 0) {
        if (const std::optional<QDate> desde = cl::fechaIso(c.emision))
            body.insert(QStringLiteral("fecha_vencimiento"), desde->addDays(c.dias).toString(Qt::ISODate).left(10));
    }
    body.insert(QStringLiteral("tipo_moneda"), c.moneda);
    if (c.cliente)
        body.insert(QStringLiteral("cliente"), *c.cliente);
    if (c.items.size() > 0)
        body.insert(QStringLiteral("items"), c.items);
    if (!c.observaciones.isEmpty())
        body.insert(QStringLiteral("observacion"), c.observaciones.join(QLatin1Char('\n')));
    return body;
}

} // namespace

// Takes the form as loose JSON, with alternative names for several keys. Nothing is refused here:
// unreadable fields fall back to defaults and lines that cannot be sent are dropped, so checks
// belong before this call.
OrderedJsonObject mapCotizacionBodyToQuotationApi(const QJsonObject &form)
{
    EnvCuerpo c;
    // Ten characters keep the day of an ISO text and cut its time: "2024-03-01T10:00:00" becomes
    // "2024-03-01".
    c.emision = json::text(form.value(QStringLiteral("fecha_emision"))).left(10);
    c.vencimiento = json::text(form.value(QStringLiteral("fecha_vencimiento"))).left(10);
    c.dias = envDiasValidez(form);
    c.moneda = cl::texto(cl::primero(form, {"moneda", "tipo_moneda"})).value_or(QStringLiteral("PEN"));
    c.cliente = envCliente(form);
    const QJsonValue lineas = cl::primero(form, {"detalles", "items"});
    if (lineas.isArray()) {
        for (const QJsonValue &line : lineas.toArray()) {
            if (!line.isObject())
                continue;
            if (const std::optional<OrderedJsonObject> item = envItem(line.toObject()))
                c.items.append(*item);
        }
    }
    c.observaciones = envObservaciones(form);
    return envEscribir(c);
}

// The typed form goes through the same line, client, observation and body writers as the JSON one,
// so both follow the same rules. It sets no due date, leaving envEscribir to count it from the
// issue day and the days.
OrderedJsonObject mapCotizacionBodyToQuotationApi(const CotizacionFormulario &form)
{
    EnvCuerpo c;
    c.emision = form.fechaEmision.left(10);
    c.dias = form.diasValidez;
    c.moneda = form.moneda;
    const CotizacionFormularioCliente &cliente = form.cliente;
    c.cliente = envClienteCuerpo(cliente.tipoDocumento, cliente.numeroDocumento, cliente.razonSocial,
                                 {cliente.direccion.value_or(QString()), cliente.email.value_or(QString()),
                                  cliente.telefono.value_or(QString())});
    // No price with IGV is handed over, so envItemCuerpo builds it from the line's value without
    // IGV, its IGV code and its rate. The description is trimmed first because that function tests
    // only for an empty one.
    for (const CotizacionFormularioLinea &l : form.detalles) {
        if (const std::optional<OrderedJsonObject> item =
                envItemCuerpo(l.codigo, l.descripcion.trimmed(), l.unidad, l.cantidad.toDouble(), std::nullopt,
                              l.valorUnitarioNumero(), l.tipAfeIgv, l.porcentajeIgv.toDouble()))
            c.items.append(*item);
    }
    c.observaciones = envObservacionLineas(
        {form.condiciones.value_or(QString()), form.notas.value_or(QString()), form.observaciones.value_or(QString())},
        {form.contactoNombre.value_or(QString()), form.contactoTelefono.value_or(QString()),
         form.contactoEmail.value_or(QString())});
    return envEscribir(c);
}
