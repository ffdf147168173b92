/*
 * Reads KPI figures out of a variant map and turns them into text, counts or currency, and gathers
 * the identification donuts as plain widgets. The three readers share comoNumero, which accepts
 * numeric types only, and differ in what they give for a missing or unusable value.
 */
#include "features/modules/reportes/ui/reportes_kpi_textos.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_theme.h"

#include <QHBoxLayout>
#include <QMetaType>

#include <cmath>

namespace reportes_kpi_textos {

namespace {

// Judges by the stored type, not by what could be converted: a string "12" or a bool gives none,
// and so do NaN and infinity.
std::optional<double> comoNumero(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QString numero(const QVariantMap &kpis, const QString &clave, const QString &siFalta)
{
    const auto it = kpis.constFind(clave);
    if (it == kpis.cend() || it->isNull())
        return siFalta;
    const std::optional<double> n = comoNumero(*it);
    if (!n)
        return QStringLiteral("—");
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints "0.3", and 12.0 prints "12".
    return QString::number(*n, 'g', 15);
}

qint64 entero(const QVariantMap &kpis, const QString &clave)
{
    const std::optional<double> n = comoNumero(kpis.value(clave));
    // Rounds halves away from zero, so 2.5 counts as 3.
    return n ? qint64(std::llround(*n)) : 0;
}

QString monto(const QVariantMap &kpis, const QString &clave)
{
    const auto it = kpis.constFind(clave);
    if (it == kpis.cend() || it->isNull())
        return formatAppCurrency(Decimal(), QStringLiteral("PEN"));
    const std::optional<double> n = comoNumero(*it);
    if (!n)
        return QStringLiteral("—");
    return formatAppCurrency(Decimal::fromDouble(*n), QStringLiteral("PEN"));
}

facets::Argb neutro(const QWidget *context)
{
    QColor c = KorvanTheme::of(context).scheme.outline;
    c.setAlphaF(0.14f);
    return c.rgba();
}

QList<QWidget *> identificacion(QWidget *parent, const reportes_kpi_cards::Identificacion &in)
{
    // The cards join the screen's one scrolling row, so the helper's own row is only a carrier.
    QHBoxLayout carrier;
    const QList<FinancialKpiDonutFilterCard *> cards = reportes_kpi_cards::appendIdentificacionCards(&carrier, parent, in);
    // Deleting a layout item leaves its widget alive, so the cards outlive the carrier and stay
    // with their parent.
    while (carrier.count() > 0)
        delete carrier.takeAt(0);
    QList<QWidget *> out;
    for (FinancialKpiDonutFilterCard *c : cards)
        out.append(c);
    return out;
}

} // namespace reportes_kpi_textos
