#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/instrumento_financiero.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the company's Finanzas sections (accounts, cards, wallets,
// loans, contributions) without widgets: what is a system account, how lists
// are ordered and labelled, how typed values are read and how the terms of an
// instrument are written and read back.
namespace empresa_finanzas {

// --- Accounts ---------------------------------------------------------------

// Petty cash: the type without blanks, "_" or "-", in lower case, is "cajachica".
bool esCajaChicaEmpresa(const CuentaBancaria &cuenta);
// Detraction: the type trimmed and in lower case is "detracciones".
bool esCuentaDetraccionesEmpresa(const CuentaBancaria &cuenta);
// Petty cash first, then the detraction account, then the rest by
// "banco moneda tipo" in lower case.
void ordenarCuentasSistema(QList<CuentaBancaria> &cuentas);
QString tituloCuentaEmpresa(const CuentaBancaria &cuenta);
QString subtituloCuentaEmpresaLista(const CuentaBancaria &cuenta);

// The banks offered by the bank fields, in their order.
const QStringList &bancosPeru();
// All banks for a blank text, else those whose name holds it (any case).
QStringList sugerenciasBanco(const QString &typed);

// A typed opening balance: none for an empty text, else a value of 0 or more;
// `error` holds the message when the text is refused.
struct LecturaSaldo
{
    std::optional<Decimal> saldo;
    QString error;
};
LecturaSaldo leerSaldoInicial(const QString &typed);
// The shortest decimal form with at least one decimal ("15.0", "12.5").
QString textoDecimalCorto(double value);
// As textoDecimalCorto, but "0" for zero (the opening-balance field).
QString textoSaldoInicial(const Decimal &saldo);

// The first non-blank of the given texts, trimmed; empty when all are blank.
QString primerNoVacio(const QStringList &textos);

// --- Cards and wallets --------------------------------------------------------

struct PlataformaBilletera
{
    QString codigo;
    QString etiqueta;
};
const QList<PlataformaBilletera> &plataformasBilletera();

QList<InstrumentoFinanciero> tarjetasMaestroLista(const QList<InstrumentoFinanciero> &instrumentos);
// The first account (display order) whose ledger or own id is the instrument's.
std::optional<CuentaBancaria> cuentaEmpresaPorInstrumento(const InstrumentoFinanciero &instrumento,
                                                          const QList<CuentaBancaria> &cuentas);
bool esInstrumentoCajaChica(const InstrumentoFinanciero &instrumento, const QList<CuentaBancaria> &cuentas);
bool esInstrumentoDetracciones(const InstrumentoFinanciero &instrumento, const QList<CuentaBancaria> &cuentas);
// Bank-account instruments that are neither petty cash nor the detraction account.
QList<InstrumentoFinanciero> cuentasVinculablesBilletera(const QList<InstrumentoFinanciero> &instrumentos,
                                                         const QList<CuentaBancaria> &cuentas);
QString subtituloTarjeta(const InstrumentoFinanciero &tarjeta);
QString etiquetaCuentaBilletera(const InstrumentoFinanciero &cuenta);

struct TarjetaDatos
{
    Decimal cupoTotal;
    qint64 diaCorte = 0;
    qint64 diaPago = 0;
};
// None when any of the three does not read; the day range is not enforced.
std::optional<TarjetaDatos> leerTarjeta(const QString &limite, const QString &diaCorte, const QString &diaPago);
OrderedJsonObject metaTarjeta(const TarjetaDatos &datos);

// --- Loans ------------------------------------------------------------------------

struct FrecuenciaCuota
{
    QString codigo;
    QString etiqueta;
};
const QList<FrecuenciaCuota> &frecuenciasCuota();
// One of the seven codes, "mensual" for anything else.
QString frecuenciaCuotaPrestamoDesdeMeta(const QJsonValue &value);
QString etiquetaFrecuenciaCuotaPrestamo(const QString &codigo);
// "12 cuotas · Quincenal", "1 cuota · Mensual", or the label alone.
QString lineaPlanCuotasPrestamo(const QJsonObject &meta);

QList<InstrumentoFinanciero> prestamosMaestroLista(const QList<InstrumentoFinanciero> &instrumentos);
QList<InstrumentoFinanciero> aportesMaestroLista(const QList<InstrumentoFinanciero> &instrumentos);

// The same day a calendar month later, clamped to that month's last day.
QDate addOneMonthPrestamoCuota(QDate fecha);
// Created on `hoy` (local date).
bool prestamoAltaMismoDiaCalendario(const InstrumentoFinanciero &prestamo, QDate hoy);
// The next due date shown: the service's, or, for a loan created today whose
// date has passed, moved on by whole months (at most the instalments left, or 120).
std::optional<QDate> prestamoProximoVencimientoEfectivoUi(const InstrumentoFinanciero &prestamo,
                                                          const std::optional<InstrumentoDetalle> &detalle,
                                                          QDate hoy);
enum class ChipCuota { neutral, vencida, proxima, posterior };
ChipCuota estadoChipProximoVencimiento(const std::optional<QDate> &efectivo,
                                       const std::optional<InstrumentoDetalle> &detalle, QDate hoy);
QString textoChipProximoVencimiento(const std::optional<QDate> &efectivo);
QString fmtFechaCuotaPrestamo(QDate fecha);

// The form's values of a loan (new or being edited).
struct PrestamoFormulario
{
    QString alias;
    QString banco;
    QString moneda = QStringLiteral("PEN");
    QString montoTexto;
    QString cuotasTexto = QStringLiteral("1");
    double tasaInteres = 0;
    QDate primerVencimiento;
    std::optional<qint64> cuentaDestino;
    QString frecuencia = QStringLiteral("mensual");
};
PrestamoFormulario prestamoFormularioDesde(const InstrumentoFinanciero &prestamo, QDate hoy);

struct PrestamoDatos
{
    QString alias;
    QString banco;
    Decimal monto;
    qint64 cuotas = 1;
};
// The first failing check's message, or none with `out` filled.
std::optional<QString> validarPrestamo(const PrestamoFormulario &form, PrestamoDatos &out);
OrderedJsonObject metaPrestamo(const PrestamoDatos &datos, const PrestamoFormulario &form);

// --- Contributions --------------------------------------------------------------

struct CondicionAporte
{
    QString valor;
    QString etiqueta;
};
const QList<CondicionAporte> &condicionesAporte();
QString etiquetaCondicionAporte(const QJsonObject &meta);
// "7.50 PEN · Retornable".
QString lineaMontoAporte(const InstrumentoFinanciero &aporte);
QString textoMetaOGuion(const QJsonObject &meta, const QString &key);

struct AporteFormulario
{
    QString alias;
    QString aportante;
    QString montoTexto;
    QString acuerdo;
    QString moneda = QStringLiteral("PEN");
    QString condicion = QStringLiteral("retornable");
    std::optional<qint64> cuentaDestino;
};
struct AporteDatos
{
    QString alias;
    QString aportante;
    Decimal monto;
};
std::optional<QString> validarAporte(const AporteFormulario &form, AporteDatos &out);
OrderedJsonObject metaAporte(const AporteDatos &datos, const AporteFormulario &form, QDate hoy);

// --- Follow-up income -------------------------------------------------------------

// The destination account in the reloaded list, else a placeholder of that id.
CuentaBancaria cuentaDestinoOPlaceholder(const QList<CuentaBancaria> &cuentas, qint64 idCuenta, const QString &moneda);
// The only active account's id when exactly one is active.
std::optional<qint64> unicaCuentaActiva(const QList<CuentaBancaria> &cuentas);
QList<CuentaBancaria> cuentasActivas(const QList<CuentaBancaria> &cuentas);

} // namespace empresa_finanzas
