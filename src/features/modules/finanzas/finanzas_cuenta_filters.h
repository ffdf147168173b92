#pragma once

#include "features/finance/models/cuenta_bancaria.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Which of the company's bank accounts count for what: operative accounts,
// the SPOT detractions account at the Banco de la Nación, petty cash, the
// accounts a payment or an income may use, list labels and template fields.
class FinanzasCuentaFilters
{
public:
    FinanzasCuentaFilters() = delete;

    // The account's `id_instrumento` when above 0, else its `id_cuenta` when above 0.
    static std::optional<qint64> idInstrumentoLibro(const CuentaBancaria &cuenta);

    static bool esSubtipoDetracciones(const std::optional<QString> &subtipo);
    static bool esCuentaDetracciones(const CuentaBancaria &cuenta);
    static bool esInstrumentoDetraccionesPorSubtipo(const QString &nombre, const std::optional<QString> &subtipo);
    static QList<CuentaBancaria> cuentasOperativas(const QList<CuentaBancaria> &cuentas);
    static std::optional<CuentaBancaria> cuentaDetracciones(const QList<CuentaBancaria> &cuentas);
    static QString numeroCuentaDetraccionesBn(const QList<CuentaBancaria> &cuentas);
    static QString digitosCuentaBn(const QString &texto);
    static std::optional<QString> validarNumeroCuentaDetraccionesBn(const QString &texto);
    static bool esCajaChica(const CuentaBancaria &cuenta);
    // `modoCuenta` "detracciones" offers only the detractions account.
    static QList<CuentaBancaria> cuentasParaPago(const QList<CuentaBancaria> &cuentas, bool efectivo,
                                                 bool medioCredito, bool medioDigital, const QString &modoCuenta,
                                                 const std::optional<CuentaBancaria> &cuentaDetracciones = std::nullopt);
    static QList<CuentaBancaria> permitidasPorMedio(const QList<CuentaBancaria> &cuentas, bool efectivo,
                                                    bool medioDigital);
    static std::optional<CuentaBancaria> resolverCuentaPorLibro(const std::optional<CuentaBancaria> &extra,
                                                                const QList<CuentaBancaria> &cuentas,
                                                                qint64 idInstrumentoLibro);
    static QString etiquetaCuentaListado(const CuentaBancaria &cuenta);
    // `banco_cobro`, `numero_cobro` and `cci_cobro` for billing templates.
    static QHash<QString, QString> contextoPlantillaCuentasCobro(const QList<CuentaBancaria> &cuentas);
};
