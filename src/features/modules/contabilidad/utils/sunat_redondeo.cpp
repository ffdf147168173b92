/*
 * Rounds amounts to whole soles and words them for display. Doubles and decimals are rounded
 * apart, each in its own arithmetic, and then share one grouping helper, so equal whole amounts
 * read the same.
 */
#include "features/modules/contabilidad/utils/sunat_redondeo.h"

#include <QLocale>

#include <cmath>

qint64 roundSunatEntero(std::optional<double> monto)
{
    if (!monto)
        return 0;
    // std::llround rounds halves away from zero.
    return std::llround(*monto);
}

qint64 roundSunatEntero(std::optional<Decimal> monto)
{
    if (!monto)
        return 0;
    // After rounding to no decimals the units are a whole multiple of kUnitsPerOne, so the
    // division loses nothing.
    return monto->rounded(0).units() / Decimal::kUnitsPerOne;
}

namespace {

// Grouped by hand with the locale's separator: Qt 6.4 misplaces the
// minimum-grouping rule of Spanish locales.
QString enteroAgrupado(qint64 entero)
{
    static const QLocale peru(QLocale::Spanish, QLocale::Peru);
    const QString separador = peru.groupSeparator();
    const bool negativo = entero < 0;
    const QString digitos = QString::number(negativo ? -entero : entero);
    QString out;
    for (qsizetype i = 0; i < digitos.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 breaks at i =
        // 1 and i = 4.
        if (i > 0 && (digitos.size() - i) % 3 == 0)
            out += separador;
        out += digitos.at(i);
    }
    return (negativo ? QStringLiteral("-") : QString()) + out;
}

} // namespace

QString formatSunatEntero(double monto)
{
    return QStringLiteral("S/ ") + enteroAgrupado(roundSunatEntero(std::optional<double>(monto)));
}

QString formatSunatEntero(Decimal monto)
{
    return QStringLiteral("S/ ") + enteroAgrupado(roundSunatEntero(std::optional<Decimal>(monto)));
}
