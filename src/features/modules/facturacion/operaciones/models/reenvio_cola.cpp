/*
 * Turns the loosely typed JSON of the resend queue into its digest and its rows, and supplies the
 * short texts that stand for them. The file-local helpers choose which key to read and convert its
 * value, giving an empty optional when there is nothing to convert; each fromJson then decides
 * what stands in for it. A malformed field therefore never rejects the whole object, it only falls
 * back on its own. No state is kept between calls.
 */
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <cmath>

namespace {

bool reenvioPresente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The first key that is present wins, even when its text is empty: with "tipo" as "" and
// "tipo_doc" as "01", the result is the empty text. Callers list the preferred key first. The
// Undefined result counts as absent in both converters below.
QJsonValue reenvioPrimero(const QJsonObject &o, std::initializer_list<const char *> claves)
{
    for (const char *clave : claves) {
        const QJsonValue v = o.value(QLatin1String(clave));
        if (reenvioPresente(v))
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// An integer as is, another number truncated, a text parsed as an integer.
std::optional<qint64> enteroReenvio(const QJsonValue &v)
{
    if (!reenvioPresente(v))
        return std::nullopt;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Casting a NaN or an infinity to qint64 is undefined in C++, so such values leave before
        // the cast.
        if (!std::isfinite(d))
            return std::nullopt;
        // Truncation goes toward zero: 12.9 gives 12 and -12.9 gives -12.
        return qint64(std::trunc(d));
    }
    bool ok = false;
    // The whole trimmed text must be an integer: " 15 " gives 15, while "15.0" gives none although
    // the number 15.0 is accepted above.
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Keeps absent apart from empty: a value_or on the result replaces only a missing or null value,
// and a present empty text passes through.
std::optional<QString> textoReenvio(const QJsonValue &v)
{
    if (!reenvioPresente(v))
        return std::nullopt;
    return json::text(v);
}

} // namespace

std::optional<ReenvioAccion> ReenvioAccion::fromApi(const std::optional<QString> &texto)
{
    if (!texto)
        return std::nullopt;
    const QString t = texto->trimmed().toLower();
    if (t == QLatin1String("corregir"))
        return ReenvioAccion(corregir);
    if (t == QLatin1String("reenviar"))
        return ReenvioAccion(reenviar);
    return std::nullopt;
}

QString ReenvioAccion::toString() const
{
    return m_value == corregir ? QStringLiteral("ReenvioAccion.corregir") : QStringLiteral("ReenvioAccion.reenviar");
}

ReenvioColaResumen ReenvioColaResumen::fromJson(const QJsonObject &json)
{
    ReenvioColaResumen r;
    if (json.isEmpty())
        return r;
    // Each count falls to 0 by itself, so one unreadable count leaves the others intact.
    const auto n = [&json](const char *clave) { return enteroReenvio(json.value(QLatin1String(clave))).value_or(0); };
    r.total = n("total_bridge");
    r.aceptados = n("aceptados");
    r.rechazados = n("rechazados");
    r.aceptadosConObservacion = n("aceptados_con_observacion");
    r.totalAccionables = n("total_accionables");
    r.mensaje = textoReenvio(json.value(QStringLiteral("mensaje")));
    return r;
}

QString ReenvioColaResumen::cuerpoVacio() const
{
    // Trimming comes before the test so that a message of blanks alone counts as none.
    const QString propio = mensaje.value_or(QString()).trimmed();
    if (!propio.isEmpty())
        return propio;
    return QStringLiteral("No hay comprobantes pendientes de reenvío o corrección.");
}

OperacionReenvioPendiente OperacionReenvioPendiente::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *clave) { return o.value(QLatin1String(clave)); };
    OperacionReenvioPendiente r;
    // Unlike the key lists below, this falls back to "id" also when "external_id" is present but
    // unreadable. The test is on the optional, so an "external_id" of 0 is kept.
    r.id = enteroReenvio(v("external_id"));
    if (!r.id)
        r.id = enteroReenvio(v("id"));
    r.tipoCodigo = textoReenvio(reenvioPrimero(o, {"tipo", "tipo_doc", "tipo_documento"})).value_or(QString());
    r.tipoRecurso = textoReenvio(v("tipo_recurso"));
    const QString numero = textoReenvio(v("numero_completo")).value_or(QString());
    // The complete number wins. Otherwise both parts are needed: "F001" and "12" give "F001-12",
    // and with either one empty the default dash from the declaration stays.
    if (!numero.isEmpty()) {
        r.numeroCompleto = numero;
    } else {
        const QString serie = textoReenvio(v("serie")).value_or(QString());
        const QString correlativo = textoReenvio(reenvioPrimero(o, {"correlativo", "numero"})).value_or(QString());
        if (!serie.isEmpty() && !correlativo.isEmpty())
            r.numeroCompleto = serie + QLatin1Char('-') + correlativo;
    }
    r.cliente = textoReenvio(reenvioPrimero(o, {"cliente", "tercero_nombre_snapshot"})).value_or(QStringLiteral("—"));
    r.fechaEmision = textoReenvio(v("fecha_emision")).value_or(QStringLiteral("—"));
    r.sunatStatus = textoReenvio(reenvioPrimero(o, {"sunat_status", "estado_sunat"})).value_or(QStringLiteral("Pendiente"));
    r.sunatDescripcion = textoReenvio(reenvioPrimero(o, {"sunat_descripcion", "sunat_description"}));
    r.sunatCode = textoReenvio(reenvioPrimero(o, {"sunat_code", "codigo_sunat"}));
    if (reenvioPresente(v("total"))) {
        const Decimal total = parseApiDecimal(v("total"));
        // A zero or negative amount leaves the total unset, which keeps the rule that a set total
        // is above zero.
        if (total > Decimal())
            r.total = total;
    }
    r.moneda = textoReenvio(v("moneda"));
    const QString modificado = textoReenvio(v("documento_modificado_ref")).value_or(QString()).trimmed();
    if (!modificado.isEmpty())
        r.documentoModificadoRef = modificado;
    // A missing or unknown action becomes a resend, so a correction is proposed only when the
    // service names it.
    r.accion = ReenvioAccion::fromApi(textoReenvio(v("accion"))).value_or(ReenvioAccion::reenviar);
    return r;
}

QString OperacionReenvioPendiente::tipoLabel() const
{
    const std::optional<FactDocumentType> tipo = FactDocumentType::desdeCodigo(tipoCodigo);
    if (!tipo)
        return tipoCodigo.isEmpty() ? QStringLiteral("—") : tipoCodigo;
    // With no default branch, a compiler can warn when a new document type lacks a label; the
    // return after the switch covers a value that matches no case.
    switch (*tipo) {
    case FactDocumentType::factura: return QStringLiteral("F");
    case FactDocumentType::boleta: return QStringLiteral("B");
    case FactDocumentType::notaCredito: return QStringLiteral("NC");
    case FactDocumentType::notaDebito: return QStringLiteral("ND");
    case FactDocumentType::guiaRemision: return QStringLiteral("GR");
    case FactDocumentType::guiaTransportista: return QStringLiteral("GRT");
    case FactDocumentType::retencion: return QStringLiteral("RT");
    case FactDocumentType::notaVenta: return QStringLiteral("NV");
    case FactDocumentType::cotizacion: return QStringLiteral("COT");
    case FactDocumentType::comunicacionBaja: return QStringLiteral("RA");
    case FactDocumentType::resumenDiario: return QStringLiteral("RC");
    }
    return tipoCodigo;
}
