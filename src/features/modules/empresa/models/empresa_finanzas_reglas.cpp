/*
 * Holds the rules behind the company's accounts, cards, loans and contributions as free functions
 * that keep no state beyond fixed lists. Accounts are classified from their type text, and that
 * classification drives ordering, titles and which instruments a wallet may link to. For loans and
 * contributions, the typed form goes through a validar function that fills a datos struct, and a
 * meta function then turns both into the JSON terms. The reading functions take the same keys back
 * out of an instrument's metaJson, so a key renamed on one side must be renamed on the other.
 * Dates are compared with a `hoy` given by the caller.
 */
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"

#include "core/formatting/number_field_rule.h"

#include <QRegularExpression>

#include <algorithm>

namespace empresa_finanzas {

namespace {

// Reduces a type text to its bare letters, so that "Caja_Chica", "caja-chica" and " CAJA  CHICA "
// all compare equal to "cajachica". The pattern is static so it is built once, as sorting calls
// this for each comparison.
QString sinSeparadores(const QString &text)
{
    static const QRegularExpression separadores(QStringLiteral("[\\s_-]+"));
    QString out = text.trimmed().toLower();
    out.remove(separadores);
    return out;
}

// The sort rank of an account: lower comes first, and all ordinary accounts share rank 2 so that
// their text key decides among them.
int rangoSistema(const CuentaBancaria &c)
{
    if (esCajaChicaEmpresa(c))
        return 0;
    if (esCuentaDetraccionesEmpresa(c))
        return 1;
    return 2;
}

// Trims each part and drops the blank ones before joining, so a missing bank leaves no doubled or
// dangling separator.
QString joinNoVacios(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QStringLiteral(" · "));
}

// A required amount above zero, with one text for every refusal.
NumberFieldRule montoMayorACero(const QString &mensaje)
{
    NumberFieldRule rule;
    rule.required = true;
    rule.range = NumberFieldRule::Range::aboveZero;
    rule.invalidMessage = mensaje;
    return rule;
}

// The whole trimmed text must be one integer: "12" reads as 12, while "", "12.5", "12a" and a
// number too big for 64 bits give none. A sign is accepted, so "-3" reads as -3 and a caller that
// needs a positive number checks that itself.
std::optional<qint64> enteroEstricto(const QString &typed)
{
    bool ok = false;
    const qint64 v = typed.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<qint64> enteroDeMeta(const QJsonObject &meta, const QString &key)
{
    const QJsonValue v = meta.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return static_cast<qint64>(v.toDouble());
}

// A numeric subtipo is turned into text so that callers compare strings only; any other kind of
// value, or a missing key, gives an empty text that matches no subtype.
QString subtipoDeMeta(const InstrumentoFinanciero &i)
{
    const QJsonValue v = i.metaJson.value(QStringLiteral("subtipo"));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    return QString();
}

} // namespace

bool esCajaChicaEmpresa(const CuentaBancaria &cuenta)
{
    return sinSeparadores(cuenta.tipoCuenta) == QLatin1String("cajachica");
}

bool esCuentaDetraccionesEmpresa(const CuentaBancaria &cuenta)
{
    return cuenta.tipoCuenta.trimmed().toLower() == QLatin1String("detracciones");
}

// Sorts the caller's list in place. The order also matters to cuentaEmpresaPorInstrumento, which
// returns the first match it meets.
void ordenarCuentasSistema(QList<CuentaBancaria> &cuentas)
{
    const auto clave = [](const CuentaBancaria &c) {
        return (c.banco + QLatin1Char(' ') + c.moneda + QLatin1Char(' ') + c.tipoCuenta).toLower();
    };
    // Stable, so accounts with the same rank and the same text key keep the order they came in.
    std::stable_sort(cuentas.begin(), cuentas.end(), [&clave](const CuentaBancaria &a, const CuentaBancaria &b) {
        const int ra = rangoSistema(a);
        const int rb = rangoSistema(b);
        // Rank is settled before any text is compared; otherwise a bank early in the alphabet
        // would move ahead of petty cash.
        if (ra != rb)
            return ra < rb;
        return clave(a) < clave(b);
    });
}

// The two system accounts get a fixed title even when a bank is stored for them; only ordinary
// accounts show the bank, with a generic title when it is blank.
QString tituloCuentaEmpresa(const CuentaBancaria &cuenta)
{
    if (esCajaChicaEmpresa(cuenta))
        return QStringLiteral("Caja chica");
    if (esCuentaDetraccionesEmpresa(cuenta))
        return QStringLiteral("Cuenta de detracciones");
    const QString banco = cuenta.banco.trimmed();
    return banco.isEmpty() ? QStringLiteral("Cuenta bancaria") : banco;
}

// Petty cash never shows a number. The detraction account says so when its number is missing,
// whereas an ordinary account just leaves the number out and shows the currency alone.
QString subtituloCuentaEmpresaLista(const CuentaBancaria &cuenta)
{
    if (esCajaChicaEmpresa(cuenta))
        return QStringLiteral("Movimientos en efectivo · ") + cuenta.moneda;
    const QString numero = cuenta.numeroCuenta.value_or(QString()).trimmed();
    if (esCuentaDetraccionesEmpresa(cuenta))
        return QStringList{QStringLiteral("Banco de la Nación"),
                           numero.isEmpty() ? QStringLiteral("Sin número registrado") : numero, cuenta.moneda}
            .join(QStringLiteral(" · "));
    QStringList parts;
    if (!numero.isEmpty())
        parts << numero;
    parts << cuenta.moneda;
    return parts.join(QStringLiteral(" · "));
}

const QStringList &bancosPeru()
{
    static const QStringList bancos = {
        QStringLiteral("BCP"), QStringLiteral("BBVA Perú"), QStringLiteral("Interbank"),
        QStringLiteral("Scotiabank Perú"), QStringLiteral("BanBif"), QStringLiteral("Banco Pichincha"),
        QStringLiteral("Banco GNB Perú"), QStringLiteral("Citibank Perú"), QStringLiteral("ICBC Perú"),
        QStringLiteral("Alfin Banco"), QStringLiteral("ABC Capital"), QStringLiteral("Banco de la Nación"),
        QStringLiteral("Agrobanco"), QStringLiteral("MiBanco"), QStringLiteral("Compartamos Financiera"),
        QStringLiteral("CrediScotia Financiera"), QStringLiteral("Financiera Qapaq"),
        QStringLiteral("Financiera Confianza"), QStringLiteral("TFC S.A."), QStringLiteral("Financiera Credinka"),
        QStringLiteral("Mitsui Auto Finance"), QStringLiteral("CMAC Arequipa"), QStringLiteral("CMAC Piura"),
        QStringLiteral("CMAC Trujillo"), QStringLiteral("CMAC Huancayo"), QStringLiteral("CMAC Cusco"),
        QStringLiteral("CMAC Sullana"), QStringLiteral("CMAC Ica"), QStringLiteral("CMAC Maynas"),
        QStringLiteral("CMAC Paita"), QStringLiteral("CMAC Del Santa"), QStringLiteral("CMAC Tacna"),
        QStringLiteral("COOPAC San Martín de Porres"), QStringLiteral("COOPAC Quillabamba"),
        QStringLiteral("Otra entidad")};
    return bancos;
}

// Matches anywhere in the name, so "cmac" lists all the CMAC entries in their fixed order. Only
// case is folded, not accents: "martin" does not find "San Martín". A text that matches nothing
// gives an empty list.
QStringList sugerenciasBanco(const QString &typed)
{
    const QString q = typed.trimmed().toLower();
    if (q.isEmpty())
        return bancosPeru();
    QStringList out;
    for (const QString &b : bancosPeru())
        if (b.toLower().contains(q))
            out << b;
    return out;
}

// The rule is not marked as required, which is what lets an empty text through as no balance
// instead of an error. An unreadable text and a negative amount get different messages. Callers
// must look at `error` first, since a missing value alone can also mean an empty field.
LecturaSaldo leerSaldoInicial(const QString &typed)
{
    NumberFieldRule rule;
    rule.range = NumberFieldRule::Range::zeroOrMore;
    rule.invalidMessage = QStringLiteral("Saldo inicial no válido");
    rule.rangeMessage = QStringLiteral("El saldo inicial no puede ser negativo");
    const NumberFieldReading read = readMontoField(typed, rule);
    return {read.value, read.error.value_or(QString())};
}

QString textoDecimalCorto(double value)
{
    // The fewest decimals that read back as the same double, at least one.
    QString s = QString::number(value, 'f', 15);
    // Tries one decimal, then two, and so on, until the text reads back as the same double. For
    // 0.125 the one- and two-decimal texts read back as other values, so "0.125" is kept; 15 stops
    // at once as "15.0". If no length up to 15 matches, the 15-decimal text above stands.
    for (int decimals = 1; decimals <= 15; ++decimals) {
        const QString candidate = QString::number(value, 'f', decimals);
        if (candidate.toDouble() == value) {
            s = candidate;
            break;
        }
    }
    return s;
}

// Zero is handled apart because textoDecimalCorto would give "0.0".
QString textoSaldoInicial(const Decimal &saldo)
{
    if (saldo == Decimal())
        return QStringLiteral("0");
    return textoDecimalCorto(saldo.toDouble());
}

QString primerNoVacio(const QStringList &textos)
{
    for (const QString &t : textos)
        if (!t.trimmed().isEmpty())
            return t.trimmed();
    return QString();
}

const QList<PlataformaBilletera> &plataformasBilletera()
{
    static const QList<PlataformaBilletera> list = {
        {QStringLiteral("yape"), QStringLiteral("Yape")},
        {QStringLiteral("plin"), QStringLiteral("Plin")},
        {QStringLiteral("tunki"), QStringLiteral("Tunki")},
        {QStringLiteral("bim"), QStringLiteral("BIM")},
        {QStringLiteral("lukita"), QStringLiteral("Lukita")},
        {QStringLiteral("pago_efectivo"), QStringLiteral("PagoEfectivo")},
        {QStringLiteral("niubiz"), QStringLiteral("Niubiz / VisaNet")},
        {QStringLiteral("izipay"), QStringLiteral("IziPay")},
        {QStringLiteral("culqi"), QStringLiteral("Culqi")},
        {QStringLiteral("agora_pay"), QStringLiteral("Agora Pay")},
        {QStringLiteral("paypal"), QStringLiteral("PayPal")},
        {QStringLiteral("wise"), QStringLiteral("Wise")},
        {QStringLiteral("otro"), QStringLiteral("Otro")},
    };
    return list;
}

// Cards and credit lines share one list. Inactive ones are kept, unlike in the loan and
// contribution lists.
QList<InstrumentoFinanciero> tarjetasMaestroLista(const QList<InstrumentoFinanciero> &instrumentos)
{
    QList<InstrumentoFinanciero> out;
    for (const InstrumentoFinanciero &i : instrumentos)
        if (i.tipo == QLatin1String("tarjeta_credito") || i.tipo == QLatin1String("linea_credito"))
            out << i;
    return out;
}

// Either id is enough, and both are tested on each account before moving to the next, so with
// several candidates the position in the list decides. The account is returned as a copy; changing
// it does not change the list.
std::optional<CuentaBancaria> cuentaEmpresaPorInstrumento(const InstrumentoFinanciero &instrumento,
                                                          const QList<CuentaBancaria> &cuentas)
{
    for (const CuentaBancaria &c : cuentas)
        if ((c.idInstrumento && *c.idInstrumento == instrumento.idInstrumento) || c.idCuenta == instrumento.idInstrumento)
            return c;
    return std::nullopt;
}

// A linked account has the last word: if one is found, its type decides and the instrument's own
// data is not consulted. The subtype and then the alias are used only when no account matches, so
// an instrument aliased "Caja chica" but linked to a savings account is not petty cash.
bool esInstrumentoCajaChica(const InstrumentoFinanciero &instrumento, const QList<CuentaBancaria> &cuentas)
{
    if (instrumento.tipo != QLatin1String("cuenta_bancaria"))
        return false;
    if (const std::optional<CuentaBancaria> c = cuentaEmpresaPorInstrumento(instrumento, cuentas))
        return esCajaChicaEmpresa(*c);
    if (sinSeparadores(subtipoDeMeta(instrumento)) == QLatin1String("cajachica"))
        return true;
    return instrumento.alias.trimmed().toLower() == QLatin1String("caja chica");
}

// Follows the same order as esInstrumentoCajaChica, but the alias need only begin with the phrase:
// "Cuenta detracciones 2" also counts. Separators are not removed here, so the subtype must be the
// plain word apart from case and outer blanks.
bool esInstrumentoDetracciones(const InstrumentoFinanciero &instrumento, const QList<CuentaBancaria> &cuentas)
{
    if (instrumento.tipo != QLatin1String("cuenta_bancaria"))
        return false;
    if (const std::optional<CuentaBancaria> c = cuentaEmpresaPorInstrumento(instrumento, cuentas))
        return esCuentaDetraccionesEmpresa(*c);
    if (subtipoDeMeta(instrumento).trimmed().toLower() == QLatin1String("detracciones"))
        return true;
    return instrumento.alias.trimmed().toLower().startsWith(QLatin1String("cuenta detracciones"));
}

// Both checks need the account list, because the linked account's type outranks what the
// instrument says of itself. With an empty list they fall back to subtype and alias.
QList<InstrumentoFinanciero> cuentasVinculablesBilletera(const QList<InstrumentoFinanciero> &instrumentos,
                                                         const QList<CuentaBancaria> &cuentas)
{
    QList<InstrumentoFinanciero> out;
    for (const InstrumentoFinanciero &i : instrumentos) {
        if (i.tipo != QLatin1String("cuenta_bancaria"))
            continue;
        if (esInstrumentoCajaChica(i, cuentas) || esInstrumentoDetracciones(i, cuentas))
            continue;
        out << i;
    }
    return out;
}

// Makes the stored code readable by turning "_" into a blank: "tarjeta_credito" with bank BCP in
// PEN gives "tarjeta credito · BCP · PEN".
QString subtituloTarjeta(const InstrumentoFinanciero &tarjeta)
{
    QString tipo = tarjeta.tipo;
    tipo.replace(QLatin1Char('_'), QLatin1Char(' '));
    return joinNoVacios({tipo, tarjeta.banco.value_or(QString()), tarjeta.moneda});
}

// Falls back from alias to bank to a dash, so the currency always has something in front of it.
QString etiquetaCuentaBilletera(const InstrumentoFinanciero &cuenta)
{
    QString nombre = cuenta.alias.trimmed();
    if (nombre.isEmpty())
        nombre = cuenta.banco.value_or(QString()).trimmed();
    if (nombre.isEmpty())
        nombre = QStringLiteral("—");
    return nombre + QStringLiteral(" · ") + cuenta.moneda;
}

// All three fields must read or the whole card is refused, with no hint of which one failed. Signs
// and ranges pass through unchecked: a day of "45" is returned as 45.
std::optional<TarjetaDatos> leerTarjeta(const QString &limite, const QString &diaCorte, const QString &diaPago)
{
    // Any readable amount; the caller says what is wrong.
    const std::optional<Decimal> cupo = readMontoField(limite, {.required = true}).value;
    const std::optional<qint64> corte = enteroEstricto(diaCorte);
    const std::optional<qint64> pago = enteroEstricto(diaPago);
    if (!cupo || !corte || !pago)
        return std::nullopt;
    return TarjetaDatos{*cupo, *corte, *pago};
}

OrderedJsonObject metaTarjeta(const TarjetaDatos &datos)
{
    OrderedJsonObject meta;
    meta.insert(QStringLiteral("cupo_total"), datos.cupoTotal);
    meta.insert(QStringLiteral("dia_corte"), datos.diaCorte);
    meta.insert(QStringLiteral("dia_pago"), datos.diaPago);
    return meta;
}

const QList<FrecuenciaCuota> &frecuenciasCuota()
{
    static const QList<FrecuenciaCuota> list = {
        {QStringLiteral("semanal"), QStringLiteral("Semanal")},
        {QStringLiteral("quincenal"), QStringLiteral("Quincenal")},
        {QStringLiteral("mensual"), QStringLiteral("Mensual")},
        {QStringLiteral("bimestral"), QStringLiteral("Bimestral")},
        {QStringLiteral("trimestral"), QStringLiteral("Trimestral")},
        {QStringLiteral("semestral"), QStringLiteral("Semestral")},
        {QStringLiteral("anual"), QStringLiteral("Anual")},
    };
    return list;
}

// Returns the code from the list, so " Quincenal " comes back as "quincenal". A number is turned
// into text too, but matches no code and so ends as the default.
QString frecuenciaCuotaPrestamoDesdeMeta(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble());
    text = text.trimmed().toLower();
    for (const FrecuenciaCuota &f : frecuenciasCuota())
        if (f.codigo == text)
            return f.codigo;
    return QStringLiteral("mensual");
}

// The comparison is exact, so a raw stored value should go through
// frecuenciaCuotaPrestamoDesdeMeta first. An unlisted code is shown as it is.
QString etiquetaFrecuenciaCuotaPrestamo(const QString &codigo)
{
    for (const FrecuenciaCuota &f : frecuenciasCuota())
        if (f.codigo == codigo)
            return f.etiqueta;
    return codigo;
}

QString lineaPlanCuotasPrestamo(const QJsonObject &meta)
{
    const QString etiqueta =
        etiquetaFrecuenciaCuotaPrestamo(frecuenciaCuotaPrestamoDesdeMeta(meta.value(QStringLiteral("frecuencia_cuotas"))));
    const std::optional<qint64> n = enteroDeMeta(meta, QStringLiteral("n_cuotas"));
    // A missing, non-numeric or below-one count would make a meaningless phrase, so only the
    // frequency label is shown.
    if (!n || *n < 1)
        return etiqueta;
    return QStringLiteral("%1 cuota%2 · %3").arg(*n).arg(*n == 1 ? QString() : QStringLiteral("s"), etiqueta);
}

// Loans that are no longer active are left out, as are contributions in aportesMaestroLista.
QList<InstrumentoFinanciero> prestamosMaestroLista(const QList<InstrumentoFinanciero> &instrumentos)
{
    QList<InstrumentoFinanciero> out;
    for (const InstrumentoFinanciero &i : instrumentos)
        if (i.tipo == QLatin1String("prestamo") && i.esActivo)
            out << i;
    return out;
}

QList<InstrumentoFinanciero> aportesMaestroLista(const QList<InstrumentoFinanciero> &instrumentos)
{
    QList<InstrumentoFinanciero> out;
    for (const InstrumentoFinanciero &i : instrumentos)
        if (i.tipo == QLatin1String("aporte_capital") && i.esActivo)
            out << i;
    return out;
}

// December rolls over to January of the next year before the day is clamped, because the length of
// the target month depends on its year.
QDate addOneMonthPrestamoCuota(QDate fecha)
{
    int y = fecha.year();
    int m = fecha.month() + 1;
    if (m > 12) {
        m = 1;
        ++y;
    }
    // 31 January 2025 becomes 28 February. The clamped day is not restored by a further call: the
    // next result is 28 March, not 31 March.
    const int d = std::min(fecha.day(), QDate(y, m, 1).daysInMonth());
    return QDate(y, m, d);
}

// The creation time is converted to local time before its date is taken. At five hours behind UTC,
// 03:00 UTC on 2 March is still 1 March, and comparing the UTC date would miss the match. A loan
// without a creation time never counts as created today.
bool prestamoAltaMismoDiaCalendario(const InstrumentoFinanciero &prestamo, QDate hoy)
{
    if (!prestamo.createdAt)
        return false;
    return prestamo.createdAt->toLocalTime().date() == hoy;
}

std::optional<QDate> prestamoProximoVencimientoEfectivoUi(const InstrumentoFinanciero &prestamo,
                                                          const std::optional<InstrumentoDetalle> &detalle,
                                                          QDate hoy)
{
    if (!detalle || !detalle->proximoVencimiento)
        return std::nullopt;
    QDate fecha = *detalle->proximoVencimiento;
    // Only a loan entered today has its date moved. For an older loan a past date is a real
    // overdue instalment and must stay visible as such.
    if (!prestamoAltaMismoDiaCalendario(prestamo, hoy) || fecha >= hoy)
        return fecha;
    // With 12 instalments and 3 paid, at most 9 steps are taken. When the counts are missing or
    // leave nothing to pay, 120 bounds the loop instead.
    const qint64 restantes = detalle->cuotasTotal.value_or(0) - detalle->cuotasPagadas.value_or(0);
    const qint64 limite = restantes > 0 ? restantes : 120;
    // Stops at the first date on or after `hoy`: from 31 January 2025 with today 10 March, it goes
    // to 28 February and then 28 March. If the limit is reached first, the returned date is still
    // in the past.
    for (qint64 pasos = 0; fecha < hoy && pasos < limite; ++pasos)
        fecha = addOneMonthPrestamoCuota(fecha);
    return fecha;
}

// Expects the date from prestamoProximoVencimientoEfectivoUi, not the service's raw one, so that a
// loan entered today is not marked overdue for a date that was moved on.
ChipCuota estadoChipProximoVencimiento(const std::optional<QDate> &efectivo,
                                       const std::optional<InstrumentoDetalle> &detalle, QDate hoy)
{
    const qint64 pagadas = detalle ? detalle->cuotasPagadas.value_or(0) : 0;
    const qint64 total = detalle ? detalle->cuotasTotal.value_or(0) : 0;
    // Missing detail or counts read as 0 of 0, which meets this condition too, so an unknown plan
    // stays neutral just like a fully paid one.
    if (!efectivo || pagadas >= total)
        return ChipCuota::neutral;
    // Days are counted from today to the due date. With today the 10th, the 9th gives -1 and is
    // overdue, the 10th to the 15th give 0 to 5 and are near, and the 16th is later.
    const qint64 dias = hoy.daysTo(*efectivo);
    if (dias < 0)
        return ChipCuota::vencida;
    if (dias <= 5)
        return ChipCuota::proxima;
    return ChipCuota::posterior;
}

QString fmtFechaCuotaPrestamo(QDate fecha)
{
    return fecha.toString(QStringLiteral("dd/MM/yyyy"));
}

QString textoChipProximoVencimiento(const std::optional<QDate> &efectivo)
{
    return QStringLiteral("Próxima cuota: ") + (efectivo ? fmtFechaCuotaPrestamo(*efectivo) : QStringLiteral("—"));
}

// Fills the edit form from a stored loan, giving each missing or mistyped term a default instead
// of failing. A missing amount becomes "0.0", which validarPrestamo then refuses, so it has to be
// typed before saving.
PrestamoFormulario prestamoFormularioDesde(const InstrumentoFinanciero &prestamo, QDate hoy)
{
    const QJsonObject &meta = prestamo.metaJson;
    PrestamoFormulario f;
    f.alias = prestamo.alias;
    f.banco = prestamo.banco.value_or(QString());
    f.moneda = prestamo.moneda;
    const QJsonValue monto = meta.value(QStringLiteral("monto_total"));
    f.montoTexto = textoDecimalCorto(monto.isDouble() ? monto.toDouble() : 0.0);
    const std::optional<qint64> cuotas = enteroDeMeta(meta, QStringLiteral("n_cuotas"));
    f.cuotasTexto = QString::number(cuotas.value_or(1));
    const QJsonValue tasa = meta.value(QStringLiteral("tasa_interes"));
    f.tasaInteres = tasa.isDouble() ? tasa.toDouble() : 0.0;
    const QJsonValue fecha = meta.value(QStringLiteral("fecha_primer_vencimiento"));
    QDate primer;
    // Keeps only the first ten characters, so "2025-04-15T00:00:00Z" reads as 15 April 2025 with
    // no time-zone shift. A text that is not a date leaves `primer` invalid and today is used
    // below.
    if (fecha.isString())
        primer = QDate::fromString(fecha.toString().trimmed().left(10), Qt::ISODate);
    f.primerVencimiento = primer.isValid() ? primer : hoy;
    f.cuentaDestino = enteroDeMeta(meta, QStringLiteral("id_instrumento_destino"));
    // The loan's own frequency field wins over the one in its metadata. Both go through the same
    // normaliser, so the form always holds a listed code.
    f.frecuencia = prestamo.frecuenciaCuotas ? frecuenciaCuotaPrestamoDesdeMeta(QJsonValue(*prestamo.frecuenciaCuotas))
                                             : frecuenciaCuotaPrestamoDesdeMeta(meta.value(QStringLiteral("frecuencia_cuotas")));
    return f;
}

// Checks run in a fixed order and stop at the first failure. `out` is written along the way, so
// after an error it may hold the new names beside an old amount; use it only when no message is
// returned.
std::optional<QString> validarPrestamo(const PrestamoFormulario &form, PrestamoDatos &out)
{
    out.alias = form.alias.trimmed();
    out.banco = form.banco.trimmed();
    if (out.alias.isEmpty() || out.banco.isEmpty())
        return QStringLiteral("Completa alias y entidad/banco.");
    const NumberFieldReading monto =
        readMontoField(form.montoTexto, montoMayorACero(QStringLiteral("Indica un monto total mayor a cero.")));
    if (!monto.ok())
        return monto.error;
    // Reached only after the reading passed. The rule is marked as required, so an empty field is
    // refused above and does not arrive here without a value.
    out.monto = *monto.value;
    const std::optional<qint64> cuotas = enteroEstricto(form.cuotasTexto);
    // enteroEstricto accepts zero and negative numbers, so the lower bound has to be checked here.
    if (!cuotas || *cuotas <= 0)
        return QStringLiteral("El número de cuotas debe ser al menos 1.");
    out.cuotas = *cuotas;
    if (!form.cuentaDestino)
        return QStringLiteral("Elige la cuenta destino del desembolso.");
    return std::nullopt;
}

// Call this after validarPrestamo has succeeded: the amount and count come from its parsed result,
// the rest straight from the form. These are the keys that prestamoFormularioDesde and
// lineaPlanCuotasPrestamo read back. Alias, bank and currency are not part of the terms.
OrderedJsonObject metaPrestamo(const PrestamoDatos &datos, const PrestamoFormulario &form)
{
    OrderedJsonObject meta;
    meta.insert(QStringLiteral("monto_total"), datos.monto);
    meta.insert(QStringLiteral("n_cuotas"), datos.cuotas);
    // A negative rate is stored as 0; validarPrestamo does not look at the rate.
    meta.insert(QStringLiteral("tasa_interes"), std::max(0.0, form.tasaInteres));
    meta.insert(QStringLiteral("fecha_primer_vencimiento"), form.primerVencimiento.toString(Qt::ISODate));
    // The 0 stands in only when no account was chosen, a case validarPrestamo refuses.
    meta.insert(QStringLiteral("id_instrumento_destino"), form.cuentaDestino.value_or(0));
    meta.insert(QStringLiteral("frecuencia_cuotas"), form.frecuencia);
    return meta;
}

const QList<CondicionAporte> &condicionesAporte()
{
    static const QList<CondicionAporte> list = {
        {QStringLiteral("retornable"), QStringLiteral("Retornable")},
        {QStringLiteral("equity"), QStringLiteral("Patrimonio")},
    };
    return list;
}

// The second key is tried only when the first is absent or null; a first key of another type is
// not skipped. Anything but the exact text "equity" counts as returnable.
QString etiquetaCondicionAporte(const QJsonObject &meta)
{
    QJsonValue v = meta.value(QStringLiteral("condicion"));
    if (v.isUndefined() || v.isNull())
        v = meta.value(QStringLiteral("condicion_aporte"));
    return v.isString() && v.toString() == QLatin1String("equity") ? QStringLiteral("Patrimonio")
                                                                    : QStringLiteral("Retornable");
}

// An amount that is missing or not a number is shown as "0.00", so the line keeps its shape.
QString lineaMontoAporte(const InstrumentoFinanciero &aporte)
{
    const QJsonValue monto = aporte.metaJson.value(QStringLiteral("monto"));
    const Decimal valor = monto.isDouble() ? Decimal::fromDouble(monto.toDouble()) : Decimal();
    return valor.toString(2) + QLatin1Char(' ') + aporte.moneda + QStringLiteral(" · ")
         + etiquetaCondicionAporte(aporte.metaJson);
}

// Missing keys, null, objects and arrays give the dash. An empty string is returned as it is, not
// as a dash.
QString textoMetaOGuion(const QJsonObject &meta, const QString &key)
{
    const QJsonValue v = meta.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("—");
}

// Works like validarPrestamo: the first failure ends the checks, and `out` is complete only when
// no message is returned. The chosen account is checked but stays in the form, from which
// metaAporte takes it.
std::optional<QString> validarAporte(const AporteFormulario &form, AporteDatos &out)
{
    out.alias = form.alias.trimmed();
    out.aportante = form.aportante.trimmed();
    if (out.alias.isEmpty() || out.aportante.isEmpty())
        return QStringLiteral("Completa alias y aportante.");
    const NumberFieldReading monto =
        readMontoField(form.montoTexto, montoMayorACero(QStringLiteral("Indica un monto mayor a cero.")));
    if (!monto.ok())
        return monto.error;
    out.monto = *monto.value;
    if (!form.cuentaDestino)
        return QStringLiteral("Elige la cuenta destino del aporte.");
    return std::nullopt;
}

// Expects a form that passed validarAporte. The date written is the caller's `hoy`, not one typed
// in the form.
OrderedJsonObject metaAporte(const AporteDatos &datos, const AporteFormulario &form, QDate hoy)
{
    OrderedJsonObject meta;
    meta.insert(QStringLiteral("aportante"), datos.aportante);
    meta.insert(QStringLiteral("condicion"), form.condicion);
    meta.insert(QStringLiteral("id_instrumento_destino"), form.cuentaDestino.value_or(0));
    meta.insert(QStringLiteral("monto"), datos.monto);
    meta.insert(QStringLiteral("fecha"), hoy.toString(Qt::ISODate));
    const QString acuerdo = form.acuerdo.trimmed();
    // A return agreement makes sense only for a returnable contribution. Text left in the field
    // after switching to "equity" is dropped, and a blank one adds no key at all.
    if (form.condicion == QLatin1String("retornable") && !acuerdo.isEmpty())
        meta.insert(QStringLiteral("acuerdo_devolucion"), acuerdo);
    return meta;
}

// Always gives an account with the requested id, so a caller can go on when the list does not hold
// it. The placeholder's type is an ordinary one, so it is not taken for petty cash or the
// detraction account, and its blank bank makes tituloCuentaEmpresa show the generic title.
CuentaBancaria cuentaDestinoOPlaceholder(const QList<CuentaBancaria> &cuentas, qint64 idCuenta, const QString &moneda)
{
    for (const CuentaBancaria &c : cuentas)
        if (c.idCuenta == idCuenta)
            return c;
    CuentaBancaria placeholder;
    placeholder.idCuenta = idCuenta;
    placeholder.banco = QString();
    placeholder.tipoCuenta = QStringLiteral("corriente");
    placeholder.moneda = moneda;
    placeholder.esActivo = true;
    placeholder.saldoInicial = Decimal();
    return placeholder;
}

QList<CuentaBancaria> cuentasActivas(const QList<CuentaBancaria> &cuentas)
{
    QList<CuentaBancaria> out;
    for (const CuentaBancaria &c : cuentas)
        if (c.esActivo)
            out << c;
    return out;
}

// Inactive accounts do not count: one active among three gives its id, while none or two active
// give no value.
std::optional<qint64> unicaCuentaActiva(const QList<CuentaBancaria> &cuentas)
{
    const QList<CuentaBancaria> activas = cuentasActivas(cuentas);
    if (activas.size() == 1)
        return activas.first().idCuenta;
    return std::nullopt;
}

} // namespace empresa_finanzas
