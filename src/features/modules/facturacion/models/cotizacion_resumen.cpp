#include "features/modules/facturacion/models/cotizacion_resumen.h"

#include "core/api/json_readers.h"

#include <QDate>
#include <QJsonArray>

#include <cmath>

namespace {

bool cotizacionPresente(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

QString cotizacionTexto(const QJsonObject &row, const char *key)
{
    return json::text(row.value(QLatin1String(key))).trimmed();
}

// An amount as a number or a plain decimal text; 0 otherwise.
Decimal cotizacionDecimal(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? Decimal::fromDouble(value.toDouble()) : Decimal();
    return Decimal::fromString(json::text(value).trimmed()).value_or(Decimal());
}

// "2024-05-01T10:00:00Z" and "2024-05-01 10:00:00" to "2024-05-01".
QString fechaCorta(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() > 10 && QDate::fromString(t.left(10), Qt::ISODate).isValid())
        return t.left(10);
    return t;
}

QJsonValue primerMonto(const QJsonObject &row)
{
    for (const char *key : {"total", "mto_imp_venta", "importe_total"}) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (cotizacionPresente(value))
            return value;
    }
    const QJsonValue totales = row.value(QStringLiteral("totales"));
    if (totales.isObject()) {
        for (const char *key : {"total", "mto_imp_venta", "importe_total"}) {
            const QJsonValue value = totales.toObject().value(QLatin1String(key));
            if (cotizacionPresente(value))
                return value;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

void ponerSiFalta(QJsonObject &row, const char *key, const QJsonValue &value)
{
    if (!cotizacionPresente(row.value(QLatin1String(key))))
        row.insert(QLatin1String(key), value);
}

// A quote row with the keys the screens read filled in where the service left them out.
QJsonObject normalizarFilaCotizacion(QJsonObject row)
{
    for (const char *key : {"fecha_emision", "fecha_vencimiento"}) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (value.isString())
            row.insert(QLatin1String(key), fechaCorta(value.toString()));
    }
    if (cotizacionTexto(row, "numero_completo").isEmpty()) {
        const QString serie = cotizacionTexto(row, "serie");
        const QString numero = cotizacionTexto(row, "numero");
        if (!serie.isEmpty() && !numero.isEmpty())
            row.insert(QStringLiteral("numero_completo"), serie + QLatin1Char('-') + numero);
        else
            row.insert(QStringLiteral("numero_completo"), serie + numero);
    }
    if (cotizacionTexto(row, "moneda").isEmpty())
        row.insert(QStringLiteral("moneda"), QStringLiteral("PEN"));
    if (!cotizacionPresente(row.value(QStringLiteral("monto")))) {
        const QJsonValue monto = primerMonto(row);
        if (cotizacionPresente(monto))
            row.insert(QStringLiteral("monto"), monto);
    }
    if (!cotizacionPresente(row.value(QStringLiteral("dias_validez")))) {
        const QDate emision = QDate::fromString(cotizacionTexto(row, "fecha_emision"), Qt::ISODate);
        const QDate vencimiento = QDate::fromString(cotizacionTexto(row, "fecha_vencimiento"), Qt::ISODate);
        if (emision.isValid() && vencimiento.isValid())
            row.insert(QStringLiteral("dias_validez"), qint64(emision.daysTo(vencimiento)));
    }
    const QString estado = cotizacionTexto(row, "estado").toLower();
    ponerSiFalta(row, "puede_enviarse", estado == QLatin1String("borrador"));
    ponerSiFalta(row, "puede_aceptarse", estado == QLatin1String("vigente"));
    ponerSiFalta(row, "puede_rechazarse", estado == QLatin1String("vigente"));
    ponerSiFalta(row, "puede_convertirse", estado == QLatin1String("aceptada"));
    return row;
}

bool esTextoExito(const QJsonValue &value)
{
    return json::text(value) == QLatin1String("exito");
}

// A list, or the "datos" or "data" list of an object (one level deep).
std::optional<QJsonArray> listaCotizaciones(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isObject()) {
        for (const char *key : {"datos", "data"}) {
            const QJsonValue inner = value.toObject().value(QLatin1String(key));
            if (inner.isArray())
                return inner.toArray();
        }
    }
    return std::nullopt;
}

std::optional<QJsonArray> filasDeRespuesta(const QJsonObject &data)
{
    const QJsonValue success = data.value(QStringLiteral("success"));
    const QJsonValue inner = data.value(QStringLiteral("data"));
    const QJsonValue datos = data.value(QStringLiteral("datos"));
    if (json::isTrue(success)) {
        if (const std::optional<QJsonArray> rows = listaCotizaciones(inner))
            return rows;
    }
    if (esTextoExito(data.value(QStringLiteral("estado")))) {
        if (const std::optional<QJsonArray> rows = listaCotizaciones(datos))
            return rows;
    }
    if (datos.isArray())
        return datos.toArray();
    if (inner.isArray())
        return inner.toArray();
    return std::nullopt;
}

} // namespace

CotizacionResumen CotizacionResumen::fromJson(const QJsonObject &row)
{
    CotizacionResumen c;
    c.id = json::integer(row.value(QStringLiteral("id"))).value_or(0);
    c.serie = cotizacionTexto(row, "serie");
    c.numero = cotizacionTexto(row, "numero");
    c.numeroCompleto = cotizacionTexto(row, "numero_completo");
    c.fechaEmision = cotizacionTexto(row, "fecha_emision");
    c.fechaVencimiento = cotizacionTexto(row, "fecha_vencimiento");
    if (const std::optional<qint64> dias = json::integer(row.value(QStringLiteral("dias_validez"))))
        c.diasValidez = int(*dias);
    c.estado = cotizacionTexto(row, "estado");
    const QJsonObject cliente = json::object(row.value(QStringLiteral("cliente")));
    c.clienteNumDoc = cotizacionTexto(cliente, "num_doc");
    if (c.clienteNumDoc.isEmpty())
        c.clienteNumDoc = cotizacionTexto(row, "cliente_num_doc");
    c.clienteRazonSocial = cotizacionTexto(cliente, "razon_social");
    if (c.clienteRazonSocial.isEmpty())
        c.clienteRazonSocial = cotizacionTexto(row, "cliente_razon_social");
    c.monto = cotizacionDecimal(row.value(QStringLiteral("monto")));
    const QString moneda = cotizacionTexto(row, "moneda");
    if (!moneda.isEmpty())
        c.moneda = moneda;
    c.pdfUrl = cotizacionTexto(row, "pdf_url");
    c.comprobanteId = json::integer(row.value(QStringLiteral("comprobante_id")));
    c.comprobanteNumero = cotizacionTexto(row, "comprobante_numero");
    c.puedeEnviarse = json::isTrue(row.value(QStringLiteral("puede_enviarse")));
    c.puedeAceptarse = json::isTrue(row.value(QStringLiteral("puede_aceptarse")));
    c.puedeRechazarse = json::isTrue(row.value(QStringLiteral("puede_rechazarse")));
    c.puedeConvertirse = json::isTrue(row.value(QStringLiteral("puede_convertirse")));
    return c;
}

bool laravelCotizacionSucceeded(const QJsonObject &answer)
{
    return json::isTrue(answer.value(QStringLiteral("success"))) || esTextoExito(answer.value(QStringLiteral("estado")));
}

bool cotizacionProxyEnvelopeSucceeded(const QJsonObject &answer)
{
    return laravelCotizacionSucceeded(answer);
}

QJsonObject extractLaravelCotizacionData(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QStringLiteral("data"));
    const QJsonValue datos = answer.value(QStringLiteral("datos"));
    if (json::isTrue(answer.value(QStringLiteral("success"))) && data.isObject())
        return normalizarFilaCotizacion(data.toObject());
    if (esTextoExito(answer.value(QStringLiteral("estado"))) && datos.isObject())
        return normalizarFilaCotizacion(datos.toObject());
    if (answer.contains(QStringLiteral("id")))
        return normalizarFilaCotizacion(answer);
    return {};
}

QList<CotizacionResumen> parseCotizacionesListFromProxyEnvelope(const QJsonObject &envelope)
{
    const QJsonValue data = envelope.value(QStringLiteral("data"));
    if (!json::isTrue(envelope.value(QStringLiteral("ok"))) || !data.isObject())
        return {};
    const std::optional<QJsonArray> rows = filasDeRespuesta(data.toObject());
    QList<CotizacionResumen> list;
    if (!rows)
        return list;
    for (const QJsonValue &row : *rows) {
        if (row.isObject())
            list << CotizacionResumen::fromJson(normalizarFilaCotizacion(row.toObject()));
    }
    return list;
}

OrderedJsonObject mapCotizacionBodyToQuotationApi(const QJsonObject &form)
{
    OrderedJsonObject body;
    // The quote's own fields (dates, currency, notes) go as the form gave them.
    for (auto it = form.begin(); it != form.end(); ++it) {
        if (it.key() != QLatin1String("cliente") && it.key() != QLatin1String("items"))
            body.insert(it.key(), QJsonValue(it.value()));
    }

    const QJsonObject cliente = json::object(form.value(QStringLiteral("cliente")));
    OrderedJsonObject clienteApi;
    const QString tipoDoc = cotizacionTexto(cliente, "tipo_doc");
    clienteApi.insert(QStringLiteral("tipo_doc"), tipoDoc.isEmpty() ? QStringLiteral("6") : tipoDoc);
    clienteApi.insert(QStringLiteral("num_doc"), cotizacionTexto(cliente, "num_doc"));
    clienteApi.insert(QStringLiteral("razon_social"), cotizacionTexto(cliente, "razon_social"));
    for (const char *key : {"direccion", "email", "telefono"}) {
        const QString value = cotizacionTexto(cliente, key);
        if (!value.isEmpty())
            clienteApi.insert(QLatin1String(key), value);
    }
    body.insert(QStringLiteral("cliente"), clienteApi);

    OrderedJsonArray items;
    for (const QJsonValue &value : json::array(form.value(QStringLiteral("items")))) {
        const QJsonObject line = value.toObject();
        const QString descripcion = cotizacionTexto(line, "descripcion");
        if (descripcion.isEmpty())
            continue;
        OrderedJsonObject item;
        item.insert(QStringLiteral("descripcion"), descripcion);
        item.insert(QStringLiteral("cantidad"), cotizacionDecimal(line.value(QStringLiteral("cantidad"))));
        item.insert(QStringLiteral("valor_unitario"), cotizacionDecimal(line.value(QStringLiteral("valor_unitario"))));
        item.insert(QStringLiteral("precio_unitario"), cotizacionDecimal(line.value(QStringLiteral("precio_unitario"))));
        const QString afectacion = cotizacionTexto(line, "tip_afe_igv");
        item.insert(QStringLiteral("tip_afe_igv"), afectacion.isEmpty() ? QStringLiteral("10") : afectacion);
        items.append(item);
    }
    body.insert(QStringLiteral("items"), items);
    return body;
}
