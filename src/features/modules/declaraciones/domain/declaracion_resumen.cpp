/*
 * Turns the form-621 summary, held as loose JSON, into the numbers, date text and card sizes that
 * the monthly declaration displays. Each amount goes through numeroDeclaracion(), so absent or
 * unreadable values become 0 before any arithmetic. resumenIgvVista() settles which credit
 * applies, and cifrasDeclaracion() starts from that view and rounds its parts to whole soles. The
 * functions keep no state and need no order of calls.
 */
#include "features/modules/declaraciones/domain/declaracion_resumen.h"

#include "features/modules/contabilidad/utils/sunat_redondeo.h"

#include <QJsonValue>
#include <QLocale>
#include <QVariant>

#include <algorithm>

// Commas are dropped as thousands separators, never read as decimals: "1,234.50" gives 1234.5 and
// "12,5" gives 125. The C locale keeps the result independent of the user's system settings.
double numeroDeclaracion(const QJsonValue &valor)
{
    if (valor.isNull() || valor.isUndefined())
        return 0;
    if (valor.isDouble())
        return valor.toDouble();
    QString texto = valor.isString() ? valor.toString() : valor.toVariant().toString();
    texto.remove(QLatin1Char(','));
    bool ok = false;
    const double d = QLocale::c().toDouble(texto.trimmed(), &ok);
    return ok ? d : 0;
}

namespace {

bool presente(const QJsonObject &o, const char *clave)
{
    const QJsonValue v = o.value(QLatin1String(clave));
    return !v.isUndefined() && !v.isNull();
}

double debitoDe(const QJsonObject &igv)
{
    return numeroDeclaracion(igv.value(QStringLiteral("igv_debito")));
}

double creditoDe(const QJsonObject &igv)
{
    // A SUNAT credit of 0 still wins over the book's credit; the fallback needs the key to be
    // absent or null.
    return numeroDeclaracion(presente(igv, "igv_credito_sunat") ? igv.value(QStringLiteral("igv_credito_sunat"))
                                                                 : igv.value(QStringLiteral("igv_credito")));
}

} // namespace

// Both credit keys end up with the same chosen credit, so reading the view again gives the same
// result. With a debit of 1800, a SUNAT credit of 1000 and detracciones of 300, the tax to pay is
// 800 and the net is 500.
QJsonObject resumenIgvVista(const QJsonObject &fv621)
{
    const QJsonValue base = fv621.value(QStringLiteral("resumen_igv"));
    QJsonObject v = base.isObject() ? base.toObject() : QJsonObject();
    const double debito = debitoDe(v);
    const double credito = creditoDe(v);
    const double detracciones = numeroDeclaracion(v.value(QStringLiteral("detracciones")));
    if (!presente(v, "compras_gravadas_sunat"))
        v.insert(QStringLiteral("compras_gravadas_sunat"), v.value(QStringLiteral("compras_gravadas")));
    v.insert(QStringLiteral("igv_debito"), debito);
    v.insert(QStringLiteral("igv_credito"), credito);
    v.insert(QStringLiteral("igv_credito_sunat"), credito);
    v.insert(QStringLiteral("detracciones"), detracciones);
    v.insert(QStringLiteral("impuesto_resultante"), debito - credito);
    v.insert(QStringLiteral("igv_por_pagar"), debito - credito);
    v.insert(QStringLiteral("igv_neto_operativo"), debito - credito - detracciones);
    return v;
}

QJsonArray casillasDeclaracion(const QJsonObject &fv621)
{
    QJsonArray out;
    for (const QJsonValue &c : fv621.value(QStringLiteral("casillas")).toArray())
        if (c.isObject())
            out.append(c);
    return out;
}

// Rounding before subtracting can move the result by one sol: 180.4 less 100.6 gives 180 - 101 =
// 79, while the raw difference of 79.8 would round to 80.
CifrasDeclaracion cifrasDeclaracion(const QJsonObject &fv621)
{
    const QJsonObject igv = resumenIgvVista(fv621);
    const QJsonValue renta = fv621.value(QStringLiteral("resumen_renta"));
    CifrasDeclaracion c;
    // Form 621 adds whole soles: the debit and the credit are each rounded before the difference.
    c.igv = roundSunatEntero(std::optional<double>(debitoDe(igv))) - roundSunatEntero(std::optional<double>(creditoDe(igv)));
    c.renta = roundSunatEntero(
        std::optional<double>(numeroDeclaracion(renta.toObject().value(QStringLiteral("pago_cuenta")))));
    // With an IGV of -50 and a renta of 30 the total is 30, not -20.
    c.total = std::max<qint64>(0, c.igv) + c.renta;
    return c;
}

std::optional<int> digitoRucDeclaracion(const QJsonObject &fv621)
{
    const QJsonValue v = fv621.value(QStringLiteral("empresa")).toObject().value(QStringLiteral("ruc"));
    const QString ruc = (v.isString() ? v.toString() : v.toVariant().toString()).trimmed();
    if (ruc.size() < 2)
        return std::nullopt;
    const QChar ultimo = ruc.back();
    // isDigit() also accepts digits of other scripts, so the limit of 128 keeps this to ASCII.
    return ultimo.isDigit() && ultimo.unicode() < 128 ? ultimo.digitValue() : 0;
}

QString formatFechaLimite(const QDate &fecha)
{
    // The clamp keeps the index inside the table even for an invalid date, whose month is 0.
    static const char *const meses[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                        "Jul", "Ago", "Set", "Oct", "Nov", "Dic"};
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(meses[std::clamp(fecha.month(), 1, 12) - 1]))
        .arg(fecha.year());
}

// The due date itself still counts as on time.
TonoVencimiento tonoVencimiento(const std::optional<QDate> &limite, const QDate &hoy)
{
    if (!limite || !limite->isValid())
        return TonoVencimiento::sinFecha;
    return hoy <= *limite ? TonoVencimiento::aTiempo : TonoVencimiento::vencido;
}

int anchoTarjetaDeclaracion(int ancho)
{
    if (ancho >= 1600)
        return 200;
    if (ancho >= 1400)
        return 192;
    if (ancho >= 1200)
        return 184;
    if (ancho >= 1000)
        return 176;
    if (ancho >= 720)
        return 168;
    if (ancho >= 420)
        return 130;
    // A window of 160 gives 116; the bounds hold narrower and wider ones to 108 and 124.
    return std::clamp(ancho - 44, 108, 124);
}

int altoTarjetaDeclaracion(int ancho)
{
    if (ancho >= 720)
        return 136;
    if (ancho >= 420)
        return 120;
    return 116;
}
