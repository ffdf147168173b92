/*
 * Decides the section titles, the instalment cards and several short texts of the preview. Each
 * function works from its arguments alone and keeps nothing between calls. tarjetasCredito does
 * not look at the form of payment; esCreditoPreview answers that question separately.
 */
#include "features/modules/facturacion/base/domain/emision_preview_secciones.h"

#include <QLocale>

#include <cmath>

namespace emision_preview {

QStringList titulosSecciones(bool detraccion, bool documentos, bool direccionEntrega, bool observaciones,
                             bool credito)
{
    // The order of these appends is the order of the list and differs from that of the parameters:
    // credit is the last flag but comes right after "Detalle".
    QStringList t{QStringLiteral("General"), QStringLiteral("Detalle")};
    if (credito)
        t << QStringLiteral("Crédito");
    if (documentos)
        t << QStringLiteral("Documentos");
    if (detraccion)
        t << QStringLiteral("Detracción");
    if (observaciones)
        t << QStringLiteral("Observaciones");
    if (direccionEntrega)
        t << QStringLiteral("Dirección de entrega");
    return t;
}

std::pair<QString, QString> splitGuiaSerieNumero(const QString &numero)
{
    const QString guion = QStringLiteral("—");
    const QString t = numero.trimmed();
    if (t.isEmpty())
        return {guion, guion};
    const qsizetype at = t.indexOf(QLatin1Char('-'));
    // Both parts must have text: "T001-25" splits into "T001" and "25", while "-25" and "T001-"
    // stay whole as the series, with a dash for the number.
    if (at <= 0 || at == t.size() - 1)
        return {t, guion};
    return {t.left(at), t.mid(at + 1)};
}

bool esCreditoPreview(const ComprobanteEmisionPreviewData &d)
{
    return d.formaPago == QLatin1String("Credito");
}

QList<CuotaTarjeta> tarjetasCredito(const ComprobanteEmisionPreviewData &d)
{
    QList<CuotaTarjeta> out;
    int posicion = 0;
    for (const ComprobanteCuotaPreview &c : d.cuotas) {
        const QString etiqueta = c.etiqueta.value_or(QString());
        if (etiqueta == QLatin1String("Adelanto") && !(c.monto > Decimal()))
            continue;
        // Labelled cards use up a position and hidden advances do not, so an unlabelled card after
        // a visible advance is "Cuota 002".
        ++posicion;
        CuotaTarjeta t;
        t.titulo = etiqueta.isEmpty() ? QStringLiteral("Cuota %1").arg(posicion, 3, 10, QLatin1Char('0')) : etiqueta;
        t.monto = c.monto;
        t.fecha = c.fecha;
        t.dias = c.dias;
        t.montoTexto = c.montoTexto;
        t.fechaTexto = c.fechaTexto;
        t.resaltada = etiqueta == QLatin1String("Saldo") || etiqueta == QStringLiteral("Cuota única");
        t.adelanto = etiqueta == QLatin1String("Adelanto");
        out << t;
    }
    if (!out.isEmpty())
        return out;
    if (d.adelanto > Decimal()) {
        CuotaTarjeta a;
        a.titulo = QStringLiteral("Adelanto");
        a.monto = d.adelanto;
        a.fecha = d.fechaAdelanto;
        a.dias = 0;
        out << a;
    }
    // The balance card is added even when nothing is left to pay, so the list is never empty.
    CuotaTarjeta saldo;
    saldo.titulo = QStringLiteral("Saldo por pagar");
    saldo.monto = d.saldoPorPagar > Decimal() ? d.saldoPorPagar : d.total - d.adelanto;
    saldo.fecha = d.fechaSaldo;
    saldo.resaltada = true;
    out << saldo;
    return out;
}

QString textoPlazo(int dias)
{
    return dias == 0 ? QStringLiteral("Día 0") : QStringLiteral("+%1 d").arg(dias);
}

QString tipoDocConNombre(const QString &codigo)
{
    if (codigo == QLatin1String("6"))
        return QStringLiteral("6 · RUC");
    if (codigo == QLatin1String("1"))
        return QStringLiteral("1 · DNI");
    return codigo;
}

QString textoPeso(double peso)
{
    // The C locale keeps the point as decimal mark on any system: 12 gives "12" and 12.5 gives
    // "12.50".
    if (std::floor(peso) == peso)
        return QLocale::c().toString(peso, 'f', 0);
    return QLocale::c().toString(peso, 'f', 2);
}

} // namespace emision_preview
