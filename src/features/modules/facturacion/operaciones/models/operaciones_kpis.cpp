/*
 * Merges the panel reply and the optional state summary into one set of indicators, and answers
 * the queries the screens make on it. One static table ties each document type's JSON key to its
 * label and its member, and parsing, listing and label lookups all walk that table.
 * OperacionesKpis::merge reads the per-type figures first, because the totals fall back on their
 * sums when the service sends none. The detail queries go from a label back to its key, take the
 * period's rows stored under it and filter them by state group. The state tests at the end are
 * free functions on plain text that need no indicators.
 */
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// The key names the type in the JSON and in the maps kept by type, the label is what users see and
// what detalleComprobantes takes back, and the member pointer reaches the figures in a given
// OperacionesKpis.
struct KpisTipoFila
{
    const char *clave;
    const char *label;
    OperacionesTipoResumen OperacionesKpis::*campo;
};

// The order of the rows is the order in which types are listed. The array's size has to grow with
// a new row, and a size larger than the rows would leave entries with null pointers.
const std::array<KpisTipoFila, 7> &kpisTablaTipos()
{
    static const std::array<KpisTipoFila, 7> tabla{{
        {"facturas", "Facturas", &OperacionesKpis::facturas},
        {"boletas", "Boletas", &OperacionesKpis::boletas},
        {"notas_credito", "Notas de crédito", &OperacionesKpis::notasCredito},
        {"notas_debito", "Notas de débito", &OperacionesKpis::notasDebito},
        {"notas_venta", "Notas de venta", &OperacionesKpis::notasVenta},
        {"guias_remitente", "GR remitente", &OperacionesKpis::guiasRemitente},
        {"guias_transportista", "GRT transportista", &OperacionesKpis::guiasTransportista},
    }};
    return tabla;
}

// JSON null is treated like a missing key, so a null does not stop a search over alternative keys.
bool kpisPresente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The value under the first key that is present and not null, looked up
// over (object, key) pairs in order.
QJsonValue kpisPrimero(std::initializer_list<std::pair<const QJsonObject *, const char *>> claves)
{
    // Zero and empty text count as present and end the search. Only the addresses of the objects
    // are passed, so they must outlive the call.
    for (const auto &[objeto, clave] : claves) {
        const QJsonValue v = objeto->value(QLatin1String(clave));
        if (kpisPresente(v))
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

Decimal kpisMonto(const QJsonValue &v)
{
    return parseApiDecimal(v);
}

// Unlike kpisMonto, this keeps "no figure" apart from a real zero: missing and unreadable values
// both give none.
std::optional<Decimal> kpisMontoOpcional(const QJsonValue &v)
{
    if (!kpisPresente(v))
        return std::nullopt;
    if (v.isDouble())
        return parseApiDecimal(v);
    const QString texto = json::text(v).trimmed();
    // The exact decimal reading is tried first so that a plain amount sent as text does not pass
    // through binary floating point.
    if (const std::optional<Decimal> exacto = Decimal::fromString(texto))
        return exacto;
    bool ok = false;
    const double d = texto.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return Decimal::fromDouble(d);
}

Decimal kpisVentas(const QJsonValue &v)
{
    // Sales come either as a bare amount or as an object that holds the amount under one of three
    // keys.
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        return kpisMonto(kpisPrimero({{&o, "monto"}, {&o, "total"}, {&o, "ventas"}}));
    }
    return kpisMonto(v);
}

// The panel's objects prefer "count" and "total", the month summary's
// "cantidad" and "monto".
OperacionesTipoResumen kpisTipoResumen(const QJsonObject &panel, const char *clave, const QJsonObject &resumenMes,
                                       const char *claveAlterna)
{
    // The sources are tried in order: the panel's own object, the month summary under the
    // alternate key, the month summary under the usual key, then zeros. The first object that is
    // not empty supplies both figures, so a count from one source is never paired with an amount
    // from another.
    const QJsonObject propio = json::object(panel.value(QLatin1String(clave)));
    if (!propio.isEmpty())
        return {sunat_lectura::entero(sunat_lectura::oAlterno(propio, "count", "cantidad")),
                kpisMonto(sunat_lectura::oAlterno(propio, "total", "monto"))};
    auto delResumen = [](const QJsonObject &o) {
        return OperacionesTipoResumen{sunat_lectura::entero(sunat_lectura::oAlterno(o, "cantidad", "count")),
                                      kpisMonto(sunat_lectura::oAlterno(o, "monto", "total"))};
    };
    // The alternate key goes first, so when the month summary has both objects the alternate one
    // wins.
    if (claveAlterna) {
        const QJsonObject alterno = json::object(resumenMes.value(QLatin1String(claveAlterna)));
        if (!alterno.isEmpty())
            return delResumen(alterno);
    }
    const QJsonObject delMes = json::object(resumenMes.value(QLatin1String(clave)));
    if (!delMes.isEmpty())
        return delResumen(delMes);
    return {};
}

QMap<QString, QMap<QString, qint64>> kpisSunatPorTipo(const QJsonValue &v)
{
    QMap<QString, QMap<QString, qint64>> out;
    if (!v.isObject())
        return out;
    const QJsonObject porTipo = v.toObject();
    for (auto it = porTipo.begin(); it != porTipo.end(); ++it) {
        // A type whose value is not an object is left out, while one with an empty object stays
        // with no counts. State names are kept as sent, and later lookups need them spelled
        // exactly so.
        if (!it.value().isObject())
            continue;
        QMap<QString, qint64> conteos;
        const QJsonObject estados = it.value().toObject();
        for (auto e = estados.begin(); e != estados.end(); ++e)
            conteos.insert(e.key(), sunat_lectura::entero(e.value()));
        out.insert(it.key(), conteos);
    }
    return out;
}

QMap<QString, QList<OperacionesComprobanteFila>> kpisDocumentosPeriodo(const QJsonValue &v)
{
    QMap<QString, QList<OperacionesComprobanteFila>> out;
    if (!v.isObject())
        return out;
    const QJsonObject porTipo = v.toObject();
    for (auto it = porTipo.begin(); it != porTipo.end(); ++it) {
        // Only arrays make an entry; an empty array still gives its type an empty list.
        if (!it.value().isArray())
            continue;
        QList<OperacionesComprobanteFila> filas;
        for (const QJsonValue &fila : it.value().toArray())
            if (fila.isObject())
                filas.append(OperacionesComprobanteFila::fromJson(fila.toObject()));
        out.insert(it.key(), filas);
    }
    return out;
}

// part / total × 100, rounded to ten-thousandths half away from zero.
Decimal kpisPorcentaje(qint64 parte, qint64 total)
{
    // The product is taken in 128 bits because a large count times 100 and the units per one could
    // overflow 64. The total must not be zero; merge calls this only when it is above zero.
    const __int128 num = __int128(parte) * 100 * Decimal::kUnitsPerOne;
    __int128 q = num / total;
    const __int128 r = num % total;
    // Division truncates toward zero, so the quotient moves one unit away from zero once the
    // remainder reaches half the total. For 2 of 3 the quotient is 666666 with remainder 2, and 4
    // >= 3 makes it 666667, that is 66.6667.
    if (2 * (r < 0 ? -r : r) >= (total < 0 ? -total : total))
        q += (num < 0) != (total < 0) ? -1 : 1;
    return Decimal::fromUnits(std::int64_t(q));
}

std::optional<QString> kpisTextoRecortadoNoVacio(const QJsonValue &v)
{
    return json::trimmedText(v);
}

// Text that the trim leaves empty stays a present, empty string, so callers that want to fall
// through on blanks use kpisTextoRecortadoNoVacio.
std::optional<QString> kpisTextoRecortado(const QJsonValue &v)
{
    if (std::optional<QString> t = json::optText(v))
        return t->trimmed();
    return std::nullopt;
}

std::optional<QString> kpisNumeroDesdeSerie(const QJsonObject &fila)
{
    const QString serie = json::text(fila.value(QLatin1String("serie"))).trimmed();
    if (serie.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A correlativo that is not a whole number becomes 0 instead of dropping the series: "F001"
    // with "123" gives "F001-00000123", and with unreadable text "F001-00000000". Numbers longer
    // than eight digits are not cut.
    qint64 correlativo = json::text(fila.value(QLatin1String("correlativo"))).trimmed().toLongLong(&ok);
    if (!ok)
        correlativo = 0;
    return serie + u'-' + QString::number(correlativo).rightJustified(8, u'0');
}

QString kpisNumeroDe(const QJsonValue &texto, const QJsonObject *fila)
{
    const QString t = json::text(texto).trimmed();
    if (!t.isEmpty())
        return t;
    // A null row means that the number must not be built from series and correlativo, so a blank
    // text goes straight to the dash.
    if (fila)
        if (std::optional<QString> formado = kpisNumeroDesdeSerie(*fila))
            return *formado;
    return QStringLiteral("—");
}

std::optional<QString> kpisEstadoDeFila(const QJsonObject &fila)
{
    // The flat "sunat_status" wins over the nested "sunat" object, and "estado_sunat" is the last
    // resort.
    if (auto s = kpisTextoRecortadoNoVacio(fila.value(QLatin1String("sunat_status"))))
        return s;
    const QJsonValue sunat = fila.value(QLatin1String("sunat"));
    if (sunat.isObject())
        if (auto s = kpisTextoRecortadoNoVacio(sunat.toObject().value(QLatin1String("estado"))))
            return s;
    return kpisTextoRecortadoNoVacio(fila.value(QLatin1String("estado_sunat")));
}

// Only the five acute lower-case vowels are replaced, so the text has to be lower-cased before it
// comes here.
QString kpisSinTildes(QString texto)
{
    static const std::array<std::pair<char16_t, char16_t>, 5> tildes{
        {{u'á', u'a'}, {u'é', u'e'}, {u'í', u'i'}, {u'ó', u'o'}, {u'ú', u'u'}}};
    for (const auto &[con, sin] : tildes)
        texto.replace(QChar(con), QChar(sin));
    return texto;
}

} // namespace

OperacionesRechazoReciente OperacionesRechazoReciente::fromJson(const QJsonObject &json)
{
    OperacionesRechazoReciente r;
    r.tipo = json::text(json.value(QLatin1String("tipo")));
    r.numero = json::text(sunat_lectura::oAlterno(json, "numero", "numero_completo"));
    r.codigoSunat = json::optText(sunat_lectura::oAlterno(json, "codigo_sunat", "sunat_code"));
    r.motivo = json::optText(sunat_lectura::oAlterno(json, "motivo", "sunat_description"));
    r.fecha = json::optText(sunat_lectura::oAlterno(json, "fecha", "fecha_emision"));
    return r;
}

// A rejection is permanent when its code is in the list, when its reason contains one of the
// phrases, or when it carries neither a code nor a reason.
bool OperacionesRechazoReciente::esPermanente() const
{
    static const QList<QString> codigos{
        QStringLiteral("2108"), QStringLiteral("2152"), QStringLiteral("2322"),
        QStringLiteral("2323"), QStringLiteral("2324"), QStringLiteral("2325"),
        QStringLiteral("2335"), QStringLiteral("3207"), QStringLiteral("3265"),
    };
    // The phrases are written in lower case without accents because the reason is folded the same
    // way before the search: "Numeración ya" is found as "numeracion ya".
    static const QList<QString> frases{
        QStringLiteral("ya fue informado"), QStringLiteral("ya existe"),
        QStringLiteral("ha sido informado"), QStringLiteral("fue informado anteriormente"),
        QStringLiteral("informado anteriormente"), QStringLiteral("no se puede volver a enviar"),
        QStringLiteral("no se puede reenviar"), QStringLiteral("correlativo ya"),
        QStringLiteral("numeracion ya"), QStringLiteral("rechazo definitivo"),
        QStringLiteral("rechazado permanente"), QStringLiteral("rechazo permanente"),
        QStringLiteral("permanente"),
    };
    const QString codigo = codigoSunat.value_or(QString()).trimmed().toUpper();
    if (codigos.contains(codigo))
        return true;
    const QString mensaje = kpisSinTildes(motivo.value_or(QString()).toLower());
    for (const QString &frase : frases)
        if (mensaje.contains(frase))
            return true;
    // Codes made of zeros count as no code here. A real code outside the list with an empty reason
    // is therefore not permanent.
    const bool sinCodigo = codigo.isEmpty() || codigo == u"0" || codigo == u"00" || codigo == u"0000";
    return sinCodigo && mensaje.trimmed().isEmpty();
}

QString OperacionesRechazoReciente::numeroDisplay() const
{
    return numeroCortoComprobante(numero);
}

QString numeroCortoComprobante(const QString &numero)
{
    const QString t = numero.trimmed();
    const qsizetype guion = t.indexOf(u'-');
    // Without a dash, or with nothing before or after the first one, there is no series and number
    // to split, and the trimmed text is returned whole.
    if (guion <= 0 || guion == t.size() - 1)
        return t;
    QString despues = t.mid(guion + 1);
    qsizetype ceros = 0;
    while (ceros < despues.size() && despues.at(ceros) == u'0')
        ++ceros;
    // Leading zeros go but one digit has to remain: "F001-00000123" becomes "F001-123" and
    // "F001-00000000" becomes "F001-0".
    despues = ceros == despues.size() ? QStringLiteral("0") : despues.mid(ceros);
    return t.left(guion) + u'-' + despues;
}

OperacionesComprobanteFila OperacionesComprobanteFila::fromJson(const QJsonObject &json)
{
    OperacionesComprobanteFila f;
    // No row is passed, so an entry without "numero" shows the dash even if it has a series.
    f.numero = kpisNumeroDe(json.value(QLatin1String("numero")), nullptr);
    f.cliente = kpisTextoRecortado(json.value(QLatin1String("cliente")));
    f.estado = kpisTextoRecortado(json.value(QLatin1String("estado_sunat")));
    return f;
}

OperacionesComprobanteFila OperacionesComprobanteFila::fromListRow(const QJsonObject &row)
{
    OperacionesComprobanteFila f;
    f.numero = kpisNumeroDe(row.value(QLatin1String("numero_completo")), &row);
    f.cliente = kpisTextoRecortadoNoVacio(row.value(QLatin1String("client_razon_social")));
    // A blank flat name does not count, so the nested client object still gets its chance.
    if (!f.cliente) {
        const QJsonValue cliente = row.value(QLatin1String("cliente"));
        if (cliente.isObject())
            f.cliente = kpisTextoRecortadoNoVacio(cliente.toObject().value(QLatin1String("razon_social")));
    }
    f.estado = kpisEstadoDeFila(row);
    return f;
}

OperacionesComprobanteFila OperacionesComprobanteFila::fromGuiaRow(const QJsonObject &row)
{
    OperacionesComprobanteFila f;
    f.numero = kpisNumeroDe(row.value(QLatin1String("numero_completo")), &row);
    const QJsonValue destinatario = row.value(QLatin1String("destinatario"));
    // The form of "destinatario" picks the source. Once it is text or an object the flat keys are
    // not looked at, even if it yields no name.
    if (destinatario.isString())
        f.cliente = destinatario.toString().trimmed();
    else if (destinatario.isObject())
        f.cliente = kpisTextoRecortado(destinatario.toObject().value(QLatin1String("razon_social")));
    else
        f.cliente = kpisTextoRecortado(sunat_lectura::oAlterno(row, "destinatario_razon_social", "destinatario_nombre"));
    f.estado = kpisEstadoDeFila(row);
    return f;
}

QString OperacionesComprobanteFila::estadoLabel() const
{
    const QString e = estado.value_or(QString());
    if (e.trimmed().isEmpty())
        return QString();
    // Case is ignored but outer blanks are not, which relies on the state having been trimmed when
    // the row was read. A state outside these lists is shown as it came.
    const QString lower = e.toLower();
    if (lower == u"aceptado" || lower == u"accepted")
        return QStringLiteral("Aceptado");
    if (lower == u"rechazado" || lower == u"rejected")
        return QStringLiteral("Rechazado");
    if (lower == u"pendiente" || lower == u"pending")
        return QStringLiteral("Pendiente");
    if (lower == u"en_proceso" || lower == u"en proceso" || lower == u"processing")
        return QStringLiteral("En proceso");
    if (lower == u"enviado" || lower == u"sent")
        return QStringLiteral("Enviado");
    if (lower == u"anulado" || lower == u"anulada" || lower == u"voided")
        return QStringLiteral("Anulado");
    return e;
}

OperacionesKpis OperacionesKpis::merge(const std::optional<QJsonObject> &resumenEstados, const QJsonObject &panel)
{
    OperacionesKpis k;
    const QJsonObject periodo = json::object(panel.value(QLatin1String("periodo")));
    const QJsonObject comparacion = json::object(panel.value(QLatin1String("comparacion")));
    const QJsonObject resumenMes = json::object(panel.value(QLatin1String("resumen_mes")));

    for (const KpisTipoFila &t : kpisTablaTipos()) {
        // Only sales notes have a second name in the month summary, "internas".
        const char *alterna = qstrcmp(t.clave, "notas_venta") == 0 ? "internas" : nullptr;
        k.*(t.campo) = kpisTipoResumen(panel, t.clave, resumenMes, alterna);
    }

    k.ventasActuales = kpisVentas(kpisPrimero({{&comparacion, "ventas_actuales"}, {&comparacion, "mes_actual"},
                                               {&panel, "total_emitido"}, {&panel, "total"}}));
    // Sales of zero or less are taken as not given. A "total_neto" is used only when it is a JSON
    // number; otherwise the amounts of facturas, boletas and sales notes are added, leaving out
    // credit notes, debit notes and guides.
    if (k.ventasActuales <= Decimal()) {
        const QJsonValue totalNeto = resumenMes.value(QLatin1String("total_neto"));
        k.ventasActuales = totalNeto.isDouble() ? kpisMonto(totalNeto)
                                                : k.facturas.monto + k.boletas.monto + k.notasVenta.monto;
    }

    k.documentosActuales = sunat_lectura::entero(
        kpisPrimero({{&comparacion, "documentos_actuales"}, {&panel, "documentos_actuales"}}));
    // With no usable figure the counts of every type in the table are added, guides included,
    // unlike the sales fallback above.
    if (k.documentosActuales < 1) {
        k.documentosActuales = 0;
        for (const KpisTipoFila &t : kpisTablaTipos())
            k.documentosActuales += (k.*(t.campo)).count;
    }

    // An absent summary becomes an empty object, so the later reads find missing values and need
    // no branch of their own.
    const QJsonObject resumen = resumenEstados.value_or(QJsonObject());
    if (resumenEstados) {
        const QJsonObject porEstado = json::object(resumen.value(QLatin1String("por_estado")));
        k.aceptados = sunat_lectura::entero(porEstado.value(QLatin1String("aceptado")));
        k.rechazados = sunat_lectura::entero(porEstado.value(QLatin1String("rechazado")));
        k.pendientes = sunat_lectura::entero(porEstado.value(QLatin1String("pendiente")));
        k.enviados = sunat_lectura::entero(porEstado.value(QLatin1String("enviado")));
        k.anulados = sunat_lectura::entero(porEstado.value(QLatin1String("anulado")));
    } else {
        // The panel has no figures for sent and voided documents, so those two counters keep their
        // initial values in this branch.
        k.aceptados = sunat_lectura::entero(sunat_lectura::oAlterno(panel, "total_aceptados", "aceptados"));
        k.rechazados = sunat_lectura::entero(sunat_lectura::oAlterno(panel, "total_rechazados", "rechazados"));
        k.pendientes = sunat_lectura::entero(panel.value(QLatin1String("pendientes")));
    }

    k.totalDocumentos = resumenEstados ? sunat_lectura::entero(resumen.value(QLatin1String("total_documentos"))) : 0;
    // The total is rebuilt from the five states: 90 accepted, 4 rejected, 3 pending, 2 sent and 1
    // voided give 100.
    if (k.totalDocumentos < 1)
        k.totalDocumentos = k.aceptados + k.rechazados + k.pendientes + k.enviados + k.anulados;

    const QJsonValue observados = resumen.value(QLatin1String("observados"));
    // "observados" may be the list of documents, whose length is the count, or the count itself.
    k.observados = observados.isArray() ? observados.toArray().size() : sunat_lectura::entero(observados);

    const QJsonValue rechazos = resumen.value(QLatin1String("ultimos_rechazos"));
    if (rechazos.isArray())
        for (const QJsonValue &r : rechazos.toArray())
            if (r.isObject())
                k.ultimosRechazos.append(OperacionesRechazoReciente::fromJson(r.toObject()));

    k.sunatPorTipo = kpisSunatPorTipo(resumen.value(QLatin1String("por_tipo")));
    k.documentosPeriodo = kpisDocumentosPeriodo(panel.value(QLatin1String("documentos_periodo")));

    k.tasaAceptacion = kpisMonto(resumen.value(QLatin1String("tasa_aceptacion")));
    // A rate of zero or less is recomputed from the counts, so 45 accepted of 60 give 75. The
    // check on the total also keeps kpisPorcentaje from dividing by zero.
    if (k.tasaAceptacion <= Decimal() && k.totalDocumentos > 0)
        k.tasaAceptacion = kpisPorcentaje(k.aceptados, k.totalDocumentos);

    k.periodoLabel = json::optText(kpisPrimero({{&periodo, "label"}, {&panel, "mes"}}));
    k.periodoDesde = json::optText(periodo.value(QLatin1String("desde")));
    k.periodoHasta = json::optText(periodo.value(QLatin1String("hasta")));

    k.ventasAnteriores = kpisVentas(sunat_lectura::oAlterno(comparacion, "ventas_anteriores", "mes_anterior"));
    // The change stays none when the service gives no readable percentage, so it is not mistaken
    // for a change of 0.
    k.cambioVentasPorcentaje =
        kpisMontoOpcional(sunat_lectura::oAlterno(comparacion, "cambio_ventas_porcentaje", "crecimiento_porcentaje"));
    k.documentosAnteriores = sunat_lectura::entero(comparacion.value(QLatin1String("documentos_anteriores")));
    k.cambioDocumentosPorcentaje = kpisMontoOpcional(comparacion.value(QLatin1String("cambio_documentos_porcentaje")));

    k.moneda = json::optText(panel.value(QLatin1String("moneda"))).value_or(QStringLiteral("PEN"));
    return k;
}

OperacionesKpis
OperacionesKpis::copyWithDocumentosPeriodo(const QMap<QString, QList<OperacionesComprobanteFila>> &documentos) const
{
    OperacionesKpis copia = *this;
    copia.documentosPeriodo = documentos;
    return copia;
}

QList<OperacionesTipoEtiquetado> OperacionesKpis::comprobantesPorTipo() const
{
    QList<OperacionesTipoEtiquetado> out;
    for (const KpisTipoFila &t : kpisTablaTipos()) {
        const OperacionesTipoResumen &r = this->*(t.campo);
        // A type is dropped only when it has neither documents nor an amount; a negative amount
        // without a count still shows.
        if (r.count >= 1 || r.monto != Decimal())
            out.append({QString::fromUtf8(t.label), r});
    }
    return out;
}

qint64 OperacionesKpis::totalComprobantesPorTipo() const
{
    qint64 total = 0;
    // The sum runs over the listed types, so it agrees with the rows that comprobantesPorTipo
    // returns.
    for (const OperacionesTipoEtiquetado &t : comprobantesPorTipo())
        total += t.resumen.count;
    return total;
}

QList<OperacionesComprobanteFila> OperacionesKpis::detalleComprobantes(const QString &label) const
{
    // The label has to be exactly the one in the table, as comprobantesPorTipo hands it out. An
    // unknown label gives an empty list.
    for (const KpisTipoFila &t : kpisTablaTipos())
        if (label == QString::fromUtf8(t.label))
            return documentosPeriodo.value(QLatin1String(t.clave));
    return {};
}

QString OperacionesKpis::labelSunatTipo(const QString &tipo)
{
    for (const KpisTipoFila &t : kpisTablaTipos())
        if (tipo == QLatin1String(t.clave))
            return QString::fromUtf8(t.label);
    // A key outside the table is shown with spaces for underscores. The copy is needed because
    // replace changes the string in place.
    QString sinGuiones = tipo;
    return sinGuiones.replace(u'_', u' ');
}

namespace {

// The callable gets the state counts of one type and returns the number to show for it; types that
// come out below 1 are left out.
template<typename Conteo>
QList<OperacionesSunatTipoConteo> kpisTiposOrdenados(const QMap<QString, QMap<QString, qint64>> &porTipo, Conteo conteo)
{
    QList<OperacionesSunatTipoConteo> out;
    for (auto it = porTipo.begin(); it != porTipo.end(); ++it) {
        const qint64 n = conteo(it.value());
        if (n < 1)
            continue;
        out.append({n, OperacionesKpis::labelSunatTipo(it.key()), it.key()});
    }
    // The map is walked in key order and the sort is stable, so types with equal counts stay in
    // the order of their keys.
    std::stable_sort(out.begin(), out.end(),
                     [](const OperacionesSunatTipoConteo &a, const OperacionesSunatTipoConteo &b) { return a.count > b.count; });
    return out;
}

} // namespace

QList<OperacionesSunatTipoConteo> OperacionesKpis::sunatTiposEnEstado(const QString &estado) const
{
    return kpisTiposOrdenados(sunatPorTipo, [&](const QMap<QString, qint64> &c) { return c.value(estado, 0); });
}

QList<OperacionesSunatTipoConteo> OperacionesKpis::sunatTiposEnEstadoGrupo(const QString &grupo) const
{
    if (grupo != u"pendiente")
        return sunatTiposEnEstado(grupo);
    // Sent documents are counted as pending in this group: 2 "pendiente" and 3 "enviado" give 5.
    // filaCoincideEstadoSunatGrupo puts sent rows into the group too, and the two must change
    // together for counts and details to correspond.
    return kpisTiposOrdenados(sunatPorTipo, [](const QMap<QString, qint64> &c) {
        return c.value(QStringLiteral("pendiente"), 0) + c.value(QStringLiteral("enviado"), 0);
    });
}

bool OperacionesKpis::filaCoincideEstadoSunatGrupo(const OperacionesComprobanteFila &fila, const QString &grupo)
{
    const QString estado = fila.estado.value_or(QString()).trimmed();
    // A row without a state belongs to the pending group and to no other.
    if (estado.isEmpty())
        return grupo == u"pendiente";
    const QString n = normalizarEstadoSunat(estado);
    auto es = [&](std::initializer_list<const char16_t *> valores) {
        return std::any_of(valores.begin(), valores.end(), [&](const char16_t *v) { return n == QStringView(v); });
    };
    if (grupo == u"aceptado")
        return es({u"aceptado", u"accepted"});
    if (grupo == u"rechazado")
        return es({u"rechazado", u"rejected", u"error"});
    if (grupo == u"anulado")
        return es({u"anulado", u"anulada", u"baja", u"voided"});
    // Groups overlap: a sent row matches both "pendiente" and "enviado".
    if (grupo == u"pendiente")
        return es({u"pendiente", u"pending", u"enviado", u"sent", u"en proceso"});
    if (grupo == u"enviado")
        return es({u"enviado", u"sent"});
    // A group without a list of its own matches either through the key that claveEstadoSunat gives
    // the state or through equal normalised texts.
    return claveEstadoSunat(estado) == grupo || n == normalizarEstadoSunat(grupo);
}

QList<OperacionesComprobanteFila> OperacionesKpis::detalleSunatPorTipoEnEstado(const QString &label,
                                                                              const QString &grupo) const
{
    QList<OperacionesComprobanteFila> out;
    for (const OperacionesComprobanteFila &f : detalleComprobantes(label))
        if (filaCoincideEstadoSunatGrupo(f, grupo))
            out.append(f);
    return out;
}

const QList<QString> &OperacionesKpis::tiposDocumento()
{
    // The list is built on the first call and kept for the life of the program, so the returned
    // reference stays valid.
    static const QList<QString> claves = [] {
        QList<QString> out;
        for (const KpisTipoFila &t : kpisTablaTipos())
            out.append(QLatin1String(t.clave));
        return out;
    }();
    return claves;
}

const OperacionesTipoResumen &OperacionesKpis::resumenTipo(const QString &tipo) const
{
    for (const KpisTipoFila &t : kpisTablaTipos())
        if (tipo == QLatin1String(t.clave))
            return this->*(t.campo);
    // An unknown type gets a shared empty summary, which gives the returned reference something
    // lasting to point to.
    static const OperacionesTipoResumen vacio;
    return vacio;
}

bool operacionSunatAceptada(const QString &estado)
{
    const QString e = estado.trimmed().toLower();
    return e == u"aceptado" || e == u"accepted";
}

bool operacionSunatRechazada(const QString &estado)
{
    const QString e = estado.trimmed().toLower();
    // "error" counts as a rejection, so OperacionResumen neither sends nor queries a summary in
    // that state.
    return e == u"rechazado" || e == u"rejected" || e == u"error";
}

bool operacionSunatEnviada(const QString &estado)
{
    QString e = estado.trimmed().toLower();
    // Spaces become underscores so that "En proceso" and "en_proceso" compare equal.
    for (QChar &c : e)
        if (c.isSpace())
            c = u'_';
    // "observado" is among the sent states, so a summary with an id in that state can be queried
    // but not sent again.
    return e == u"enviado" || e == u"sent" || e == u"en_proceso" || e == u"en_proceso_sunat" || e == u"observado"
        || e == u"processing";
}
