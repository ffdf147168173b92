/*
 * Turns raw report values into the short texts and tones that report cells show. Optional texts
 * pass through recortado first, so an absent value and a blank one take the same path, which ends
 * in a dash or, for payment labels, in an empty text. Stage and ticket values come from loosely
 * typed maps and are read through numeroDeMapa and textoDeMapa, which give nothing when a value
 * cannot be read. No function depends on an earlier call; the static tables and patterns are built
 * once and then only read.
 */
#include "features/modules/reportes/domain/reportes_celdas.h"

#include "core/formatting/app_format.h"
#include "features/modules/servicios/domain/servicios_unidad_peso.h"

#include <QRegularExpression>

#include <cmath>

namespace reportes_celdas {

namespace {

const QString kGuion = QStringLiteral("—");

QString recortado(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed();
}

QString mayusculaInicial(const QString &t)
{
    return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1);
}

} // namespace

QString fechaCorta(const std::optional<QString> &texto)
{
    const QString t = recortado(texto);
    if (t.isEmpty())
        return kGuion;
    // The text is cut without being parsed as a date: "2024-05-31T10:00:00Z" gives "2024-05-31",
    // and any other long text is cut the same way.
    return t.size() < 10 ? t : t.left(10);
}

QString numeroCantidad(double valor)
{
    // Without this check infinity would pass the whole-number test below and NaN would reach the
    // two-decimal line, and both would be printed as words.
    if (!std::isfinite(valor))
        return kGuion;
    // Wholeness is tested on the exact value, before rounding, so 6.999 keeps its decimals and
    // shows as "7.00", not "7".
    if (std::floor(valor) == valor)
        return QString::number(valor, 'f', 0);
    return QString::number(valor, 'f', 2);
}

CeldaEstado estadoCell(const QString &texto)
{
    const QString t = texto.trimmed();
    // A dash counts as empty, so a cell text that was already formatted can go through again and
    // stays vacio.
    if (t.isEmpty() || t == kGuion)
        return {kGuion, TonoEstado::vacio};
    const QString l = t.toLower();
    // Only "confirm" may sit inside a longer text. The other words must match whole, so "completo"
    // is positive while "incompleto" ends as pendiente.
    const bool positivo = l.contains(QStringLiteral("confirm")) || l == QStringLiteral("completo")
                          || l == QStringLiteral("pagado") || l == QStringLiteral("cobrado");
    return {t, positivo ? TonoEstado::positivo : TonoEstado::pendiente};
}

CeldaComprobante comprobanteCell(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty() || t == kGuion)
        return {kGuion, TipoCeldaComprobante::vacio};
    // The phrase is searched for anywhere in the text, and the cell then shows the fixed label,
    // dropping whatever surrounded it. Text with neither phrase is kept, trimmed, as tipo texto.
    const QString l = t.toLower();
    if (l.contains(QStringLiteral("con comprobante")))
        return {QStringLiteral("Con comprobante"), TipoCeldaComprobante::con};
    if (l.contains(QStringLiteral("sin comprobante")))
        return {QStringLiteral("Sin comprobante"), TipoCeldaComprobante::sin};
    return {t, TipoCeldaComprobante::texto};
}

QString etiquetaTipoGasto(const std::optional<QString> &tipo)
{
    const QString l = recortado(tipo).toLower();
    if (l.isEmpty())
        return kGuion;
    if (l == QStringLiteral("recurrente"))
        return QStringLiteral("Recurrente");
    if (l == QStringLiteral("eventual"))
        return QStringLiteral("Eventual");
    // Reading *tipo is valid here because an absent value gave an empty l and returned above. The
    // original is returned, with its own case and blanks.
    return *tipo;
}

QString etiquetaTipoFlete(const std::optional<QString> &tipo)
{
    const QString l = recortado(tipo).toLower();
    if (l.isEmpty())
        return kGuion;
    static const QList<QPair<QString, QString>> nombres{
        {QStringLiteral("viaje"), QStringLiteral("Viaje")},   {QStringLiteral("tonelada"), QStringLiteral("Tonelada")},
        {QStringLiteral("hora"), QStringLiteral("Hora")},     {QStringLiteral("bolsa"), QStringLiteral("Bolsa")},
        {QStringLiteral("otro"), QStringLiteral("Otro")},
    };
    for (const auto &[clave, nombre] : nombres)
        if (l == clave)
            return nombre;
    return *tipo;
}

std::optional<QString> medioPagoConocido(const QString &medio)
{
    const QString l = medio.trimmed().toLower();
    static const QList<QPair<QString, QString>> nombres{
        {QStringLiteral("transferencia"), QStringLiteral("Transferencia")},
        {QStringLiteral("efectivo"), QStringLiteral("Efectivo")},
        {QStringLiteral("cheque"), QStringLiteral("Cheque")},
        {QStringLiteral("yape"), QStringLiteral("Yape")},
        {QStringLiteral("plin"), QStringLiteral("Plin")},
        {QStringLiteral("tarjeta"), QStringLiteral("Tarjeta")},
        {QStringLiteral("deposito"), QStringLiteral("Depósito")},
        {QStringLiteral("depósito"), QStringLiteral("Depósito")},
    };
    for (const auto &[clave, nombre] : nombres)
        if (l == clave)
            return nombre;
    return std::nullopt;
}

QString etiquetaMedioPago(const std::optional<QString> &medio)
{
    const QString t = recortado(medio);
    if (t.isEmpty())
        return {};
    // Known methods get their fixed label in any case, so "YAPE" gives "Yape". For others only the
    // first letter changes: "giro bancario" gives "Giro bancario".
    return medioPagoConocido(t).value_or(mayusculaInicial(t));
}

QString etiquetaCuentaPago(const std::optional<QString> &cuenta)
{
    QString t = recortado(cuenta);
    if (t.isEmpty())
        return {};
    static const QRegularExpression numeros(QStringLiteral("[0-9]{6,}"));
    static const QRegularExpression moneda(QStringLiteral("\\([A-Za-z]{3}\\)"));
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    static const QRegularExpression puntoInicial(QStringLiteral("^·\\s*"));
    static const QRegularExpression puntoFinal(QStringLiteral("\\s*·$"));
    // Digits go before the split, so a part that held only an account number becomes blank and is
    // dropped below. The space put in their place keeps neighbouring words apart. Runs of five
    // digits or fewer stay.
    t.replace(numeros, QStringLiteral(" "));
    const QString separador = QStringLiteral(" · ");
    if (t.contains(separador)) {
        QStringList partes;
        for (const QString &p : t.split(separador)) {
            const QString r = p.trimmed();
            if (!r.isEmpty())
                partes.append(r);
        }
        if (partes.isEmpty())
            return {};
        // The last part is the fallback. The loop runs from the end, so the last part with a
        // three-letter code in brackets wins: "Corriente (PEN) · 123456 · Lima" leaves "Corriente
        // (PEN)" and "Lima", and gives "Corriente (PEN)".
        QString elegida = partes.last();
        for (qsizetype i = partes.size() - 1; i >= 0; --i)
            if (partes.at(i).contains(moneda)) {
                elegida = partes.at(i);
                break;
            }
        t = elegida;
    }
    // Blanks are collapsed and trimmed first because the two dot patterns are anchored to the ends
    // of the text. A text such as "Corriente ·", which has no full separator and skips the split,
    // loses its dot here.
    t = t.replace(blancos, QStringLiteral(" ")).trimmed();
    t.remove(puntoInicial);
    t.remove(puntoFinal);
    return t.trimmed();
}

std::optional<double> numeroDeMapa(const QVariantMap &mapa, const QString &clave)
{
    const auto at = mapa.constFind(clave);
    if (at == mapa.cend() || at->isNull())
        return std::nullopt;
    const QMetaType::Type tipo = static_cast<QMetaType::Type>(at->typeId());
    // QVariant would convert true to 1, so booleans are refused before any conversion.
    if (tipo == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    double v = 0;
    if (tipo == QMetaType::QString)
        v = at->toString().trimmed().toDouble(&ok);
    else
        v = at->toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QString> textoDeMapa(const QVariantMap &mapa, const QString &clave)
{
    const auto at = mapa.constFind(clave);
    if (at == mapa.cend() || at->isNull())
        return std::nullopt;
    if (at->typeId() == QMetaType::QString)
        return at->toString();
    // Fifteen significant digits hide binary rounding noise and add no trailing zeros: 12.0 gives
    // "12", and 0.1 + 0.2 gives "0.3".
    if (const std::optional<double> n = numeroDeMapa(mapa, clave))
        return QString::number(*n, 'g', 15);
    // Booleans get this far, because numeroDeMapa refuses them, and come out as "true" or "false".
    // Values with no text form give none.
    if (at->canConvert<QString>())
        return at->toString();
    return std::nullopt;
}

QString numeroEtapa(const std::optional<QVariantMap> &etapa)
{
    if (!etapa)
        return kGuion;
    // A number 12 and a text " 12 " both show as "12", since textoDeMapa writes numbers out and
    // the trim removes the blanks.
    const QString t = textoDeMapa(*etapa, QStringLiteral("numero")).value_or(QString()).trimmed();
    return t.isEmpty() ? kGuion : t;
}

QString fechaEtapa(const std::optional<QVariantMap> &etapa)
{
    if (!etapa)
        return kGuion;
    return fechaCorta(textoDeMapa(*etapa, QStringLiteral("fecha")));
}

QString etiquetaConformidad(const std::optional<QString> &tipoTarifa)
{
    const QString t = recortado(tipoTarifa).toLower();
    if (t.isEmpty())
        return kGuion;
    if (t == QStringLiteral("bolsa"))
        return QStringLiteral("Por bolsa");
    if (t == QStringLiteral("tonelada"))
        return QStringLiteral("Por balanza");
    if (t == QStringLiteral("viaje"))
        return QStringLiteral("Por viaje");
    if (t == QStringLiteral("hora"))
        return QStringLiteral("Por hora");
    if (t == QStringLiteral("otro"))
        return QStringLiteral("Otro");
    return QStringLiteral("Según flete · ") + t;
}

QString cantidadConformidad(const std::optional<QString> &tipoTarifa, const std::optional<QVariantMap> &ticket)
{
    const QString t = recortado(tipoTarifa).toLower();
    if (!ticket)
        return kGuion;
    // The unit stays empty for bags and for a peso_ticket whose ticket names no unit; the number
    // is then shown alone.
    std::optional<double> numero;
    QString unidad;
    if (t == QStringLiteral("bolsa")) {
        numero = numeroDeMapa(*ticket, QStringLiteral("cantidad_bolsas"));
    } else if (t == QStringLiteral("tonelada")) {
        const auto peso = ticket->constFind(QStringLiteral("peso_ticket"));
        // Presence picks the branch, not readability: a peso_ticket that is there but is not
        // numeric ends in a dash and does not fall back to peso_neto_kg.
        if (peso != ticket->cend() && !peso->isNull()) {
            // The ticket's weight is written in the ticket's own unit.
            numero = numeroDeMapa(*ticket, QStringLiteral("peso_ticket"));
            const QString escrita = textoDeMapa(*ticket, QStringLiteral("unidad")).value_or(QString()).trimmed();
            if (!escrita.isEmpty()) {
                // The unit only labels the number, which is never converted. Recognised units get
                // one fixed abbreviation however the ticket spells them; any other keeps the
                // ticket's word in capitals.
                switch (servicios_unidad_peso::leer(escrita)) {
                case servicios_unidad_peso::UnidadPeso::toneladas:
                    unidad = QStringLiteral("TN");
                    break;
                case servicios_unidad_peso::UnidadPeso::kilos:
                    unidad = QStringLiteral("KG");
                    break;
                case servicios_unidad_peso::UnidadPeso::otra:
                    unidad = escrita.toUpper();
                    break;
                }
            }
        } else {
            // The `_kg` keys always hold kilograms, whatever the ticket's unit.
            numero = numeroDeMapa(*ticket, QStringLiteral("peso_neto_kg"));
            unidad = QStringLiteral("KG");
        }
    } else {
        return kGuion;
    }
    if (!numero || *numero <= 0)
        return kGuion;
    // A peso_ticket of 28.5 whose unit reads as toneladas gives "28.50 TN"; 30 bags give "30".
    const QString n = numeroCantidad(*numero);
    return unidad.isEmpty() ? n : n + QLatin1Char(' ') + unidad;
}

QString dinero(Decimal monto, const QString &moneda)
{
    return formatAppCurrency(monto, moneda);
}

} // namespace reportes_celdas
