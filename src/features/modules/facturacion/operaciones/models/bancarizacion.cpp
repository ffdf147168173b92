/*
 * Turns the service's bancarización answers into structs and builds the date texts that bound a
 * month's requests. The fromJson readers go through small helpers that treat a missing key and a
 * JSON null alike and then fall back on a default. Numbers are strict, so a wrong type throws and
 * no struct comes back, while texts are converted leniently. Both ends of a month's range share
 * one month prefix.
 */
#include "features/modules/facturacion/operaciones/models/bancarizacion.h"

#include "core/api/json_readers.h"
#include "core/errors/app_exception.h"

#include <cmath>

namespace {

bool bancPresente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// A missing or null value is returned as it came, so the caller can apply its own default; a
// number sent as text, such as "12", throws.
QJsonValue bancNumero(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    if (bancPresente(v) && !v.isDouble())
        throw AppException(QStringLiteral("Respuesta de bancarización inválida: \"%1\" no es un número.")
                               .arg(QLatin1String(clave)));
    return v;
}

qint64 bancEntero(const QJsonObject &o, const char *clave, qint64 defecto)
{
    const QJsonValue v = bancNumero(o, clave);
    // Drops the fraction toward zero: 12.9 gives 12.
    return bancPresente(v) ? qint64(std::trunc(v.toDouble())) : defecto;
}

Decimal bancDecimal(const QJsonObject &o, const char *clave, Decimal defecto)
{
    const QJsonValue v = bancNumero(o, clave);
    return bancPresente(v) ? Decimal::fromDouble(v.toDouble()) : defecto;
}

QString bancTexto(const QJsonObject &o, const char *clave, const QString &defecto = QString())
{
    const QJsonValue v = o.value(QLatin1String(clave));
    return bancPresente(v) ? json::text(v) : defecto;
}

QString dosDigitos(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

BancarizacionEstadisticas BancarizacionEstadisticas::fromJson(const QJsonObject &json)
{
    BancarizacionEstadisticas e;
    e.totalSujetos = bancEntero(json, "total_sujetos", 0);
    e.conBancarizacion = bancEntero(json, "con_bancarizacion", 0);
    e.sinBancarizacion = bancEntero(json, "sin_bancarizacion", 0);
    e.tasaCumplimiento = bancDecimal(json, "tasa_cumplimiento", e.tasaCumplimiento);
    const QJsonValue umbrales = json.value(QStringLiteral("umbrales"));
    // Without an "umbrales" object both thresholds keep their initial 2000 and 500; with one, each
    // currency falls back on its own.
    if (umbrales.isObject()) {
        const QJsonObject u = umbrales.toObject();
        e.umbralPen = bancDecimal(u, "PEN", e.umbralPen);
        e.umbralUsd = bancDecimal(u, "USD", e.umbralUsd);
    }
    return e;
}

DocumentoSinBancarizacion DocumentoSinBancarizacion::fromJson(const QJsonObject &json)
{
    DocumentoSinBancarizacion d;
    d.tipoDocumento = bancTexto(json, "tipo_documento");
    d.numeroCompleto = bancTexto(json, "numero_completo");
    d.cliente = bancTexto(json, "cliente");
    d.monto = bancDecimal(json, "monto", Decimal());
    d.moneda = bancTexto(json, "moneda", QStringLiteral("PEN"));
    // Checked first so that a missing date stays none instead of becoming an empty text.
    if (bancPresente(json.value(QStringLiteral("fecha_emision"))))
        d.fechaEmision = bancTexto(json, "fecha_emision");
    return d;
}

BancarizacionMedioPago BancarizacionMedioPago::fromJson(const QJsonObject &json)
{
    BancarizacionMedioPago m;
    m.codigo = bancTexto(json, "codigo");
    m.descripcion = bancTexto(json, "descripcion");
    m.requiereNumeroOperacion = json::isTrue(json.value(QStringLiteral("requiere_numero_operacion")));
    m.requiereBanco = json::isTrue(json.value(QStringLiteral("requiere_banco")));
    m.requiereFecha = json::isTrue(json.value(QStringLiteral("requiere_fecha")));
    return m;
}

QString bancarizacionMesTexto(int anio, int mes)
{
    return QString::number(anio) + QLatin1Char('-') + dosDigitos(mes);
}

QString bancarizacionDesde(int anio, int mes)
{
    return bancarizacionMesTexto(anio, mes) + QStringLiteral("-01");
}

QString bancarizacionHasta(int anio, int mes, const QDate &hoy)
{
    // With today at 2024-05-09, May 2024 ends at "2024-05-09", while February 2024 ends at
    // "2024-02-29".
    if (hoy.year() == anio && hoy.month() == mes)
        return bancarizacionMesTexto(anio, mes) + QLatin1Char('-') + dosDigitos(hoy.day());
    const QDate primero(anio, mes, 1);
    // daysInMonth gives 0 for an invalid date, so a month such as 13 ends on day 01 rather than
    // 00.
    const int ultimo = primero.isValid() ? primero.daysInMonth() : 1;
    return bancarizacionMesTexto(anio, mes) + QLatin1Char('-') + dosDigitos(ultimo);
}
