/*
 * Sorts a company's bank accounts by purpose with stateless functions over the lists passed in.
 * The account's type text, compared trimmed and in lower case, marks detractions and petty cash
 * accounts, while the active flag decides what the operative list holds. Payment choices and
 * billing template fields both start from that operative list, so a change to its filter reaches
 * both. Lists keep the input order, and where a single account is wanted the first match wins.
 */
#include "features/modules/finanzas/finanzas_cuenta_filters.h"

#include "core/formatting/app_format.h"

#include <QRegularExpression>

std::optional<qint64> FinanzasCuentaFilters::idInstrumentoLibro(const CuentaBancaria &cuenta)
{
    // An id of 0 or below counts as absent: idInstrumento 0 with idCuenta 7 gives 7.
    if (cuenta.idInstrumento && *cuenta.idInstrumento > 0)
        return cuenta.idInstrumento;
    if (cuenta.idCuenta > 0)
        return cuenta.idCuenta;
    return std::nullopt;
}

bool FinanzasCuentaFilters::esSubtipoDetracciones(const std::optional<QString> &subtipo)
{
    // A missing subtype becomes an empty text and so never matches.
    return subtipo.value_or(QString()).trimmed().toLower() == QLatin1String("detracciones");
}

bool FinanzasCuentaFilters::esCuentaDetracciones(const CuentaBancaria &cuenta)
{
    return esSubtipoDetracciones(cuenta.tipoCuenta);
}

bool FinanzasCuentaFilters::esInstrumentoDetraccionesPorSubtipo(const QString &nombre,
                                                                const std::optional<QString> &subtipo)
{
    // The name must match whole once trimmed and lower-cased, so a longer name that merely
    // contains these words needs the subtype to qualify.
    return esSubtipoDetracciones(subtipo) || nombre.trimmed().toLower() == QLatin1String("cuenta detracciones");
}

QList<CuentaBancaria> FinanzasCuentaFilters::cuentasOperativas(const QList<CuentaBancaria> &cuentas)
{
    QList<CuentaBancaria> out;
    for (const CuentaBancaria &c : cuentas)
        if (c.esActivo && !esCuentaDetracciones(c))
            out.append(c);
    return out;
}

std::optional<CuentaBancaria> FinanzasCuentaFilters::cuentaDetracciones(const QList<CuentaBancaria> &cuentas)
{
    for (const CuentaBancaria &c : cuentas)
        if (c.esActivo && esCuentaDetracciones(c))
            return c;
    return std::nullopt;
}

QString FinanzasCuentaFilters::numeroCuentaDetraccionesBn(const QList<CuentaBancaria> &cuentas)
{
    const std::optional<CuentaBancaria> cuenta = cuentaDetracciones(cuentas);
    // The number keeps its inner separators; it is empty both when no active detractions account
    // exists and when that account has no number.
    return cuenta ? cuenta->numeroCuenta.value_or(QString()).trimmed() : QString();
}

QString FinanzasCuentaFilters::digitosCuentaBn(const QString &texto)
{
    QString digits;
    // Compares against '0' to '9' because QChar::isDigit would also accept digits of other
    // scripts. "00-012-345678" becomes "00012345678".
    for (const QChar ch : texto)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits.append(ch);
    return digits;
}

std::optional<QString> FinanzasCuentaFilters::validarNumeroCuentaDetraccionesBn(const QString &texto)
{
    // Separators don't count towards the length: "00-012-345678" passes with 11 digits, while text
    // with letters alone gets the same message as a blank field.
    const qsizetype n = digitosCuentaBn(texto).size();
    if (n == 0)
        return QStringLiteral("Ingresá el número de cuenta de detracciones (11 dígitos).");
    if (n != 11)
        return QStringLiteral("La cuenta de detracciones debe tener exactamente 11 dígitos.");
    return std::nullopt;
}

bool FinanzasCuentaFilters::esCajaChica(const CuentaBancaria &cuenta)
{
    // Runs of spaces, underscores and hyphens are removed, so "Caja_Chica" and "caja - chica" both
    // reduce to "cajachica". Being static, the pattern is built once.
    static const QRegularExpression separators(QStringLiteral("[\\s_\\-]+"));
    return cuenta.tipoCuenta.trimmed().toLower().remove(separators) == QLatin1String("cajachica");
}

QList<CuentaBancaria> FinanzasCuentaFilters::cuentasParaPago(const QList<CuentaBancaria> &cuentas, bool efectivo,
                                                             bool medioCredito, bool medioDigital,
                                                             const QString &modoCuenta,
                                                             const std::optional<CuentaBancaria> &detracciones)
{
    // Wallets and credit instruments are not bank accounts.
    if (medioDigital || medioCredito)
        return {};
    // The detractions account comes from the caller's argument, not from the list, and is never
    // offered for cash. Any other mode text falls through to the operative accounts.
    if (modoCuenta == QLatin1String("detracciones")) {
        if (!efectivo && detracciones && detracciones->esActivo)
            return {*detracciones};
        return {};
    }
    QList<CuentaBancaria> out;
    // Cash gets petty cash accounts alone, and other means get everything except petty cash.
    for (const CuentaBancaria &c : cuentasOperativas(cuentas))
        if (esCajaChica(c) == efectivo)
            out.append(c);
    return out;
}

QList<CuentaBancaria> FinanzasCuentaFilters::permitidasPorMedio(const QList<CuentaBancaria> &cuentas, bool efectivo,
                                                                bool medioDigital)
{
    return cuentasParaPago(cuentas, efectivo, false, medioDigital, QStringLiteral("operativa"));
}

std::optional<CuentaBancaria> FinanzasCuentaFilters::resolverCuentaPorLibro(const std::optional<CuentaBancaria> &extra,
                                                                            const QList<CuentaBancaria> &cuentas,
                                                                            qint64 idLibro)
{
    // The list goes first, so `extra` serves only when no listed account matches. An account
    // without a usable id yields nullopt, which never equals a number, not even an `idLibro` of 0.
    for (const CuentaBancaria &c : cuentas)
        if (idInstrumentoLibro(c) == idLibro)
            return c;
    if (extra && idInstrumentoLibro(*extra) == idLibro)
        return extra;
    return std::nullopt;
}

QString FinanzasCuentaFilters::etiquetaCuentaListado(const CuentaBancaria &cuenta)
{
    const QString banco = cuenta.banco.trimmed();
    const QString segundo = esCuentaDetracciones(cuenta) ? QStringLiteral("detracciones")
                                                         : formatCurrencyAccountCuentaLabel(cuenta.moneda);
    return banco.isEmpty() ? segundo : banco + QStringLiteral(" · ") + segundo;
}

QHash<QString, QString> FinanzasCuentaFilters::contextoPlantillaCuentasCobro(const QList<CuentaBancaria> &cuentas)
{
    // All three keys are present from the start, so the caller finds them, empty, even when no
    // account qualifies.
    QHash<QString, QString> vars{{QStringLiteral("banco_cobro"), QString()},
                                 {QStringLiteral("numero_cobro"), QString()},
                                 {QStringLiteral("cci_cobro"), QString()}};
    for (const CuentaBancaria &c : cuentasOperativas(cuentas)) {
        const QString numero = c.numeroCuenta.value_or(QString()).trimmed();
        const QString cci = c.cci.value_or(QString()).trimmed();
        // One of the two numbers is enough; an account with neither is passed over for the next.
        if (numero.isEmpty() && cci.isEmpty())
            continue;
        vars[QStringLiteral("banco_cobro")] = c.banco.trimmed().toUpper();
        vars[QStringLiteral("numero_cobro")] = numero;
        vars[QStringLiteral("cci_cobro")] = cci;
        break;
    }
    return vars;
}
