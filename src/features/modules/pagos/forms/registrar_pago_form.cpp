/*
 * Holds the state and rules of the form that registers a payment over one or more expenses. It
 * starts as a new payment, or from a saved one that is editable only once confirmed to be still a
 * draft. Wallets, credit instruments and the balance arrive later through setters, and each
 * arrival realigns the method, account or amount that depends on it. The chosen method and the
 * detraction rules decide the allowed accounts, while the amount texts feed the totals, caps, fee
 * and split checks. Amounts stay as text and are parsed when needed.
 */
#include "features/modules/pagos/forms/registrar_pago_form.h"

#include "core/api/json_readers.h"
#include "core/errors/exception_text.h"
#include "core/formatting/app_format.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/pagos/models/pago_vouchers.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// An amount counts as present above one cent; two totals match within 0.011.
constexpr Decimal kCentavo = Decimal::fromUnits(100);
constexpr Decimal kTolerancia = Decimal::fromUnits(110);

// Trimmed and lower-cased, as `m_medio` is when a wallet is chosen, so the two can be compared
// directly.
QString plataformaDe(const BilleteraDigital &b)
{
    return b.plataforma.trimmed().toLower();
}

QString estadoDelPago(const Pago &p)
{
    return p.estado.trimmed().toLower();
}

const QString kDetracciones = QStringLiteral("detracciones");

} // namespace

// `m_gastos` is copied from `m_in`, so `m_in` must be declared before it in the class; members are
// initialised in declaration order.
RegistrarPagoForm::RegistrarPagoForm(RegistrarPagoEntrada entrada) : m_in(std::move(entrada)), m_gastos(m_in.gastos)
{
    m_fechaPago = m_in.hoy.isValid() ? std::optional<QDate>(m_in.hoy) : std::nullopt;
    // The detraction account is preselected when the expenses allow it. The alignment below then
    // replaces whichever account was picked if the current method does not permit it.
    m_cuenta = (pagoPermiteOpcionDetracciones() && m_in.cuentaDetracciones) ? *m_in.cuentaDetracciones
                                                                              : m_in.cuentaInicial;
    alinearCuentaConPermitidas();
    m_montoTexto = dosDecimales(montoPorPagarTotal());
    for (const GastoPendiente &g : std::as_const(m_gastos)) {
        m_lineas.insert(g.idGasto, dosDecimales(g.saldoPorPagarNeto()));
        m_requiereComprobante.insert(g.idGasto, !comprobanteFijadoSin(g));
    }
    // Without exactly one expense the total cannot stand for a line, so the split is manual from
    // the start.
    if (m_gastos.size() != 1)
        m_repartoManual = true;
    // `m_borradorVerificado` has three states: unset while the draft check is pending, false for
    // read-only, true for editable. A read-only opening or a payment that is not a draft locally
    // skips the check by starting at false.
    if (m_in.grupo) {
        if (m_in.soloLectura)
            m_borradorVerificado = false;
        else if (estadoDelPago(m_in.grupo->pago) != QLatin1String("borrador"))
            m_borradorVerificado = false;
    }
}

QString RegistrarPagoForm::moneda() const
{
    if (m_gastos.isEmpty())
        return QStringLiteral("PEN");
    const QString m = m_gastos.first().moneda.trimmed();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

bool RegistrarPagoForm::comprobanteFijadoSin(const GastoPendiente &g)
{
    return g.esDetraccionSpot() || g.comprobanteResueltoSinRendicion();
}

// --- View and lifecycle ---

RegistrarPagoArranque RegistrarPagoForm::arranque() const
{
    if (!m_in.grupo)
        return RegistrarPagoArranque::nuevo;
    return m_borradorVerificado == false ? RegistrarPagoArranque::cargarSoloLectura
                                         : RegistrarPagoArranque::verificarBorrador;
}

// `!m_borradorVerificado` here asks whether the check has no answer yet, not whether the answer
// was false; a false answer falls through to the read-only branch.
RegistrarPagoVista RegistrarPagoForm::vista() const
{
    const bool localBorrador = m_in.grupo && estadoDelPago(m_in.grupo->pago) == QLatin1String("borrador");
    if (!m_in.soloLectura && localBorrador && !m_borradorVerificado)
        return RegistrarPagoVista::verificando;
    if (m_in.soloLectura || (m_in.grupo && m_borradorVerificado == false))
        return RegistrarPagoVista::soloLectura;
    return RegistrarPagoVista::editable;
}

// Accepted only while the check is pending, so a late or repeated answer cannot reopen a form
// already settled. The result tells the caller whether the answer counted.
bool RegistrarPagoForm::verificacionResuelta(bool sigueEnBorrador)
{
    if (vista() != RegistrarPagoVista::verificando)
        return false;
    m_borradorVerificado = sigueEnBorrador;
    return true;
}

// A failed check leaves the form read-only, since nothing confirmed that the payment is still a
// draft.
void RegistrarPagoForm::verificacionFallida()
{
    if (vista() == RegistrarPagoVista::verificando)
        m_borradorVerificado = false;
}

// Unlike `vista`, this asks for a confirmed draft, so the fields are also disabled while the check
// is pending.
bool RegistrarPagoForm::camposOperacionHabilitados() const
{
    return !m_in.soloLectura && (!m_in.grupo || m_borradorVerificado == true);
}

bool RegistrarPagoForm::interaccionBloqueada() const
{
    return m_busy.writing() || !camposOperacionHabilitados();
}

bool RegistrarPagoForm::hayPagoParcialPrevioEnGastos() const
{
    return std::any_of(m_gastos.cbegin(), m_gastos.cend(),
                       [](const GastoPendiente &g) { return g.estadoPagoTesoreriaParcial(); });
}

bool RegistrarPagoForm::planAgrupacionLibreConFilas() const
{
    if (!m_agrupacionLibre || !m_grupos)
        return false;
    return std::any_of(m_grupos->cbegin(), m_grupos->cend(),
                       [](const ComprobanteGrupoAgrupacion &g) { return !g.idsGasto.isEmpty(); });
}

void RegistrarPagoForm::setMiniatura(const QString &fileId, const QByteArray &png)
{
    for (RegistrarPagoVoucherLocal &v : m_vouchers)
        if (v.fileId == fileId)
            v.miniaturaPng = png;
}

// Loads the saved payment over the constructor's defaults. The order matters: the method comes
// before the account, whose handling depends on it, and the line amounts come before the fee text,
// which may be prorated from them.
void RegistrarPagoForm::aplicarBorradorInicial(const PagoConItemsDetalle &detalle)
{
    if (!m_in.grupo)
        return;
    const Pago &p = m_in.grupo->pago;
    m_lineasGuardadas = detalle.items;
    m_fechaPago = p.fechaPago;
    m_referencia = p.referencia.value_or(QString()).trimmed();
    // Only the switch is set here; the text is filled by the last call of this method, once the
    // amounts are known.
    if (p.comisionBancaria && *p.comisionBancaria > Decimal()) {
        m_comisionActiva = true;
    } else {
        m_comisionActiva = false;
        m_comisionTexto.clear();
    }
    m_vouchers.clear();
    for (const PagoVoucherRef &v : pagoVouchersTodosDesdePago(p)) {
        const QString nombre = v.nombre.value_or(QString()).trimmed();
        m_vouchers.append({v.fileId, nombre.isEmpty() ? QStringLiteral("voucher.pdf") : nombre, {}});
    }
    // Restores how the lines share receipts. An unknown or absent mode leaves the three fields as
    // they were, and so does an empty group list for `m_grupos`.
    if (p.metaJson) {
        const QString modo = json::text(p.metaJson->value(QStringLiteral("comprobante_modo"))).trimmed();
        if (modo == QLatin1String("para_todos")) {
            m_comprobantePorGasto = false;
            m_agrupacionLibre = false;
            m_grupos.reset();
        } else if (modo == QLatin1String("agrupacion_libre")) {
            m_comprobantePorGasto = false;
            m_agrupacionLibre = true;
            const QJsonArray grupos = json::array(p.metaJson->value(QStringLiteral("comprobante_grupos")));
            if (!grupos.isEmpty()) {
                QList<ComprobanteGrupoAgrupacion> leidos;
                for (const QJsonValue &g : grupos)
                    if (g.isObject())
                        leidos.append(ComprobanteGrupoAgrupacion::fromJson(g.toObject()));
                m_grupos = leidos;
            }
        } else if (modo == QLatin1String("por_gasto")) {
            m_comprobantePorGasto = true;
            m_agrupacionLibre = false;
            m_grupos.reset();
        }
    }
    // The specific method wins; `metodo` is used when it is blank.
    const QString medioPago = p.medioPago.value_or(QString()).trimmed().toLower();
    m_medio = medioPago.isEmpty() ? p.metodo : medioPago;
    if (p.idInstrumentoLibro) {
        const std::optional<CuentaBancaria> cuenta =
            FinanzasCuentaFilters::resolverCuentaPorLibro(m_in.cuentaDetracciones, m_in.cuentas, *p.idInstrumentoLibro);
        if (cuenta) {
            m_cuenta = *cuenta;
            // A complement paid from an operative account reopens as one.
            if (pagoPermiteOpcionDetracciones() && !FinanzasCuentaFilters::esCuentaDetracciones(*cuenta))
                m_complemento = true;
        } else if (!esMedioCredito()) {
            // A credit payment's ledger id is its instrument's, not an account's.
            m_cuentaSinResolver = true;
        }
    }

    // Saved lines by expense id; if an expense came twice, its last line would win.
    QHash<qint64, PagoAplicacionGastoLine> porGasto;
    for (const PagoAplicacionGastoLine &l : std::as_const(m_lineasGuardadas))
        porGasto.insert(l.idGasto, l);
    Decimal suma;
    for (const GastoPendiente &g : std::as_const(m_gastos)) {
        const auto linea = porGasto.constFind(g.idGasto);
        // The saved line's amount wins over the one the expense carries. With neither above one
        // cent the expense starts at 0, as it takes no part in this payment.
        Decimal monto;
        if (linea != porGasto.cend() && linea->montoAplicado > kCentavo)
            monto = linea->montoAplicado;
        else if (g.montoAplicadoEnPago.value_or(Decimal()) > kCentavo)
            monto = *g.montoAplicadoEnPago;
        // An expense fixed as needing no receipt beats the saved line, and the saved line beats
        // the expense's own flag.
        bool requiere = g.requiereComprobante;
        if (comprobanteFijadoSin(g))
            requiere = false;
        else if (linea != porGasto.cend())
            requiere = linea->requiereComprobante;
        m_requiereComprobante.insert(g.idGasto, requiere);
        // A reopened draft keeps the supplier each line was saved with.
        if (g.idTercero && *g.idTercero > 0)
            m_proveedores.insert(g.idGasto, Proveedor::desdeCandidatoResuelto(*g.idTercero,
                                                                              g.terceroRuc.value_or(QString()).trimmed(),
                                                                              g.terceroNombre.value_or(QString()).trimmed()));
        suma += monto;
        if (m_gastos.size() > 1)
            m_lineas.insert(g.idGasto, dosDecimales(monto));
    }
    // The total follows the lines: 100 and 50 give 150.00 even if the payment says otherwise. The
    // payment's amount is used when the lines add up to one cent or less.
    m_montoTexto = dosDecimales(suma > kCentavo ? suma : p.monto);
    if (m_gastos.size() > 1)
        m_repartoManual = true;
    actualizarComisionVisualSegunCompletitud();
}

// --- Method ---

bool RegistrarPagoForm::esMedioCredito() const
{
    return m_medio == QLatin1String("tarjeta") || m_medio == QLatin1String("linea_credito");
}

// Relies on the loaded wallets: until `setBilleteras` has run, a wallet platform in `m_medio` does
// not count as digital.
bool RegistrarPagoForm::esMedioDigital() const
{
    return std::any_of(m_billeteras.cbegin(), m_billeteras.cend(),
                       [this](const BilleteraDigital &b) { return plataformaDe(b) == m_medio; });
}

QString RegistrarPagoForm::labelDePlataforma(const QString &plataforma)
{
    const QString p = plataforma.trimmed().toLower();
    if (p == QLatin1String("yape"))
        return QStringLiteral("Yape");
    if (p == QLatin1String("plin"))
        return QStringLiteral("Plin");
    if (p == QLatin1String("paypal"))
        return QStringLiteral("PayPal");
    if (p == QLatin1String("wise"))
        return QStringLiteral("Wise");
    if (plataforma.isEmpty())
        return plataforma;
    return plataforma.left(1).toUpper() + plataforma.mid(1);
}

// Returns true when the choice was accepted and is neither a wallet nor credit; false covers both
// a refused choice and those two kinds.
bool RegistrarPagoForm::elegirMedioPrincipal(const QString &id)
{
    if (interaccionBloqueada() || id.isEmpty())
        return false;
    // Set before the calls below, which read `m_medio` to pick the wallet, the instrument and the
    // permitted accounts.
    m_medio = id;
    if (esMedioCredito()) {
        m_billetera.reset();
        sincronizarCreditoConMedio();
    } else {
        sincronizarBilleteraConMedio();
    }
    alinearCuentaConPermitidas();
    return !esMedioDigital() && !esMedioCredito();
}

bool RegistrarPagoForm::elegirBilletera(const QString &plataforma)
{
    if (plataforma.isEmpty())
        return false;
    m_medio = plataforma.trimmed().toLower();
    // Alignment runs first so that the wallet's linked account, when found, has the last word on
    // `m_cuenta`.
    alinearCuentaConPermitidas();
    sincronizarBilleteraConMedio();
    return m_billetera && !billeteraSinCuenta();
}

// Picks the first active wallet of the platform and moves the account to the one linked to it. If
// that account is not in the list, `m_cuenta` stays and `billeteraSinCuenta` reports it.
void RegistrarPagoForm::sincronizarBilleteraConMedio()
{
    if (!esMedioDigital()) {
        m_billetera.reset();
        return;
    }
    m_billetera.reset();
    for (const BilleteraDigital &b : std::as_const(m_billeteras))
        if (plataformaDe(b) == m_medio) {
            m_billetera = b;
            break;
        }
    if (!m_billetera)
        return;
    for (const CuentaBancaria &c : std::as_const(m_in.cuentas))
        if (c.idCuenta == m_billetera->idCuentaBancaria)
            m_cuenta = c;
}

// True only for a selected wallet whose account is missing from the list; without a selected
// wallet there is nothing to report.
bool RegistrarPagoForm::billeteraSinCuenta() const
{
    if (!esMedioDigital() || !m_billetera)
        return false;
    return std::none_of(m_in.cuentas.cbegin(), m_in.cuentas.cend(),
                        [this](const CuentaBancaria &c) { return c.idCuenta == m_billetera->idCuentaBancaria; });
}

// Keeps the active wallets and offers their distinct platforms in order of arrival: "Yape", "yape
// " and "plin" give yape and plin. These defaults are cut to the visible limit and used only when
// no visible list was set. True means a wallet is selected and its account was found.
bool RegistrarPagoForm::setBilleteras(const QList<BilleteraDigital> &todas)
{
    m_billeteras.clear();
    QStringList porDefecto;
    for (const BilleteraDigital &b : todas) {
        if (!b.esActivo)
            continue;
        m_billeteras.append(b);
        const QString p = plataformaDe(b);
        if (!p.isEmpty() && !porDefecto.contains(p))
            porDefecto.append(p);
    }
    m_cargandoBilleteras = false;
    if (m_visibles.isEmpty())
        m_visibles = porDefecto.mid(0, kMaxBilleterasVisibles);
    sincronizarBilleteraConMedio();
    return m_billetera && !billeteraSinCuenta();
}

void RegistrarPagoForm::setErrorBilleteras(const QString &texto)
{
    m_cargandoBilleteras = false;
    m_errorBilleteras = textoSinException(texto);
}

// Sorts a copy, so `m_visibles` keeps the order it was given.
QStringList RegistrarPagoForm::billeterasVisibles() const
{
    QStringList out = m_visibles;
    out.sort();
    return out;
}

QStringList RegistrarPagoForm::plataformasBilleteras() const
{
    QStringList out;
    for (const BilleteraDigital &b : m_billeteras) {
        const QString p = plataformaDe(b);
        if (!p.isEmpty() && !out.contains(p))
            out.append(p);
    }
    out.sort();
    return out;
}

bool RegistrarPagoForm::aplicarBilleterasVisibles(const QStringList &plataformas)
{
    m_visibles = plataformas.mid(0, kMaxBilleterasVisibles);
    // The comparison is exact, so `plataformas` must hold lower-case keys such as those from
    // `plataformasBilleteras`. A wallet that is no longer visible cannot stay selected: the method
    // returns to transfer and the account is realigned.
    if (esMedioDigital() && !m_visibles.contains(m_medio)) {
        m_medio = QStringLiteral("transferencia");
        m_billetera.reset();
        alinearCuentaConPermitidas();
    }
    return !esMedioDigital();
}

void RegistrarPagoForm::setInstrumentosCredito(const QList<InstrumentoFinanciero> &lista)
{
    m_instrumentos = lista;
    m_cargandoInstrumentos = false;
    sincronizarCreditoConMedio();
}

// Any method other than "tarjeta" selects credit lines, so the list has meaning only while the
// method is a credit one.
QList<InstrumentoFinanciero> RegistrarPagoForm::instrumentosCreditoFiltrados() const
{
    const QString tipo = m_medio == QLatin1String("tarjeta") ? QStringLiteral("tarjeta_credito")
                                                               : QStringLiteral("linea_credito");
    QList<InstrumentoFinanciero> out;
    for (const InstrumentoFinanciero &i : m_instrumentos)
        if (i.esActivo && i.tipo.trimmed().toLower() == tipo)
            out.append(i);
    return out;
}

// Keeps the chosen instrument while the filtered list still has its id, otherwise takes the first
// one, or none when the list is empty. Switching from card to credit line therefore replaces the
// card.
void RegistrarPagoForm::sincronizarCreditoConMedio()
{
    const QList<InstrumentoFinanciero> lista = instrumentosCreditoFiltrados();
    if (lista.isEmpty()) {
        m_instrumento.reset();
        return;
    }
    if (m_instrumento)
        for (const InstrumentoFinanciero &i : lista)
            if (i.idInstrumento == m_instrumento->idInstrumento)
                return;
    m_instrumento = lista.first();
}

void RegistrarPagoForm::elegirInstrumento(qint64 idInstrumento)
{
    for (const InstrumentoFinanciero &i : instrumentosCreditoFiltrados())
        if (i.idInstrumento == idInstrumento)
            m_instrumento = i;
}

// Puts back the exact wallet or instrument of the saved payment, where matching by platform or
// type would take the first. It needs the method restored and the lists loaded; an id not found
// leaves the selection alone.
void RegistrarPagoForm::syncSeleccionDesdePago()
{
    if (!m_in.grupo)
        return;
    const Pago &p = m_in.grupo->pago;
    if (esMedioDigital() && p.idBilletera) {
        for (const BilleteraDigital &b : std::as_const(m_billeteras))
            if (b.idBilletera == *p.idBilletera)
                m_billetera = b;
    } else if (esMedioCredito() && p.idInstrumentoOperativo) {
        elegirInstrumento(*p.idInstrumentoOperativo);
    }
}

// --- Accounts ---

bool RegistrarPagoForm::pagoPermiteOpcionDetracciones() const
{
    return GastoPendiente::todosPermitenCuentaDetracciones(m_gastos) && m_in.cuentaDetracciones &&
           m_in.cuentaDetracciones->esActivo;
}

// Detractions is the default mode where it is allowed; `m_complemento` is what moves the form to
// the operative accounts.
QString RegistrarPagoForm::modoCuentaPago() const
{
    return pagoPermiteOpcionDetracciones() && !m_complemento ? kDetracciones : QStringLiteral("operativa");
}

bool RegistrarPagoForm::enModoCuentaDetracciones() const
{
    return modoCuentaPago() == kDetracciones;
}

QList<CuentaBancaria> RegistrarPagoForm::cuentasPermitidas() const
{
    return FinanzasCuentaFilters::cuentasParaPago(m_in.cuentas, esEfectivo(), esMedioCredito(), esMedioDigital(),
                                                  modoCuentaPago(), m_in.cuentaDetracciones);
}

// Keeps the current account if its id is permitted, otherwise takes the first permitted one. With
// no permitted account it changes nothing, so `m_cuenta` alone does not prove the account is
// allowed.
void RegistrarPagoForm::alinearCuentaConPermitidas()
{
    const QList<CuentaBancaria> permitidas = cuentasPermitidas();
    if (permitidas.isEmpty())
        return;
    for (const CuentaBancaria &c : permitidas)
        if (c.idCuenta == m_cuenta.idCuenta)
            return;
    m_cuenta = permitidas.first();
}

void RegistrarPagoForm::elegirCuenta(qint64 idCuenta)
{
    for (const CuentaBancaria &c : cuentasPermitidas())
        if (c.idCuenta == idCuenta) {
            m_cuenta = c;
            // An explicit choice settles the saved account that could not be resolved and lifts
            // the notice that asks for it.
            m_cuentaSinResolver = false;
        }
}

// Credit is recorded against the instrument, not the account, and yields none until one is
// selected. An instrument left over from an earlier credit choice is ignored for other methods.
std::optional<qint64> RegistrarPagoForm::idInstrumentoLibro() const
{
    if (esMedioCredito())
        return m_instrumento ? std::optional<qint64>(m_instrumento->idInstrumento) : std::nullopt;
    return FinanzasCuentaFilters::idInstrumentoLibro(m_cuenta);
}

std::optional<QString> RegistrarPagoForm::avisoCuentaParaGuardar() const
{
    if (m_cuentaSinResolver && !esMedioCredito())
        return QStringLiteral("La cuenta registrada en este pago ya no está entre las cuentas de la empresa. "
                              "Elige la cuenta de pago antes de guardar.");
    if (billeteraSinCuenta())
        return QStringLiteral("La cuenta vinculada a la billetera %1 no está entre las cuentas de la empresa. "
                              "Revísala en Mi Empresa → Billeteras.")
            .arg(labelDePlataforma(m_medio));
    return std::nullopt;
}

// --- Balance ---

quint64 RegistrarPagoForm::pedirSaldo()
{
    // The number identifies the latest request. If 5 is asked while 4 is still running, the answer
    // to 4 is dropped on arrival, so a previous account's balance cannot land on the current one.
    ++m_saldoSeq;
    m_cargandoSaldo = true;
    // With no balance the detraction cap, excess and notice are all off until the new one arrives.
    m_saldo.reset();
    return m_saldoSeq;
}

bool RegistrarPagoForm::recibirSaldo(quint64 numero, std::optional<Decimal> saldo)
{
    if (numero != m_saldoSeq)
        return false;
    m_saldo = saldo;
    m_cargandoSaldo = false;
    // An accepted balance may rewrite the amount text, so callers should refresh the field when
    // this returns true.
    aplicarTopeMontoDetracciones();
    return true;
}

bool RegistrarPagoForm::topeDetraccionesAplica() const
{
    return enModoCuentaDetracciones() && !esMedioDigital() && !esMedioCredito();
}

// With 500 to pay and a balance of 320 the excess is 180; a balance of -50 gives the full 500. An
// excess of one cent or less counts as none.
std::optional<Decimal> RegistrarPagoForm::excedenteDetracciones() const
{
    if (!topeDetraccionesAplica() || !m_saldo)
        return std::nullopt;
    // A negative balance covers nothing, as the notice says.
    const Decimal exceso = montoPorPagarTotal() - std::max(*m_saldo, Decimal());
    return exceso > kCentavo ? std::optional<Decimal>(exceso) : std::nullopt;
}

// Lowers the amount to what the account can cover: 500 to pay with a balance of 320 writes 320.00.
// For a single expense its line follows the total.
void RegistrarPagoForm::aplicarTopeMontoDetracciones()
{
    if (!topeDetraccionesAplica() || !m_saldo)
        return;
    const Decimal tope = std::min(montoPorPagarTotal(), std::max(*m_saldo, Decimal()));
    // With no usable balance the amount is left as it is instead of being set to zero.
    if (tope <= kCentavo)
        return;
    m_montoTexto = dosDecimales(tope);
    if (unGasto())
        m_lineas.insert(m_gastos.first().idGasto, m_montoTexto);
}

bool RegistrarPagoForm::cambiarAComplementoOperativo()
{
    // Must be read before `m_complemento` is set: that leaves the detraction mode, after which the
    // excess is no longer computed.
    const std::optional<Decimal> exceso = excedenteDetracciones();
    if (!exceso)
        return false;
    m_complemento = true;
    alinearCuentaConPermitidas();
    m_montoTexto = dosDecimales(*exceso);
    if (unGasto())
        m_lineas.insert(m_gastos.first().idGasto, m_montoTexto);
    return !esMedioDigital() && !esMedioCredito();
}

std::optional<QString> RegistrarPagoForm::avisoSaldoDetracciones() const
{
    // Checks the amount being applied, not the amount owed. With a balance of 320, applying 320.01
    // passes within the tolerance and 320.02 raises the notice.
    if (!topeDetraccionesAplica() || !m_saldo || totalAplicado() <= *m_saldo + kTolerancia)
        return std::nullopt;
    return QStringLiteral("El monto supera el saldo de la cuenta detracciones. Reduce el monto o usa «Pagar excedente "
                          "con cuenta operativa».");
}

// --- Amounts ---

Decimal RegistrarPagoForm::leerMonto(const QString &texto)
{
    // Blank or unreadable text counts as zero so totals can be shown while typing. The validators
    // call `parseMonto` directly to tell the two apart.
    return parseMonto(texto).value_or(Decimal());
}

// Adds every positive line, even of one cent, whereas `totalAplicado` skips lines of one cent or
// less. The split check compares this sum with the total.
Decimal RegistrarPagoForm::totalFromRows() const
{
    Decimal s;
    for (const GastoPendiente &g : m_gastos) {
        const Decimal v = leerMonto(m_lineas.value(g.idGasto));
        if (v > Decimal())
            s += v;
    }
    return s;
}

Decimal RegistrarPagoForm::totalAplicado() const
{
    // With a single expense the total field is the line's amount, so the line text is not
    // consulted.
    if (unGasto())
        return montoTotalHero();
    Decimal s;
    for (const GastoPendiente &g : m_gastos) {
        const Decimal v = leerMonto(m_lineas.value(g.idGasto));
        if (v > kCentavo)
            s += v;
    }
    return s;
}

Decimal RegistrarPagoForm::montoAplicadoEnEstePago(qint64 idGasto) const
{
    if (unGasto())
        return montoTotalHero();
    return leerMonto(m_lineas.value(idGasto));
}

// For a saved payment the balance already discounts what the payment took, so that amount is added
// back: a balance of 70 with 30 applied allows 100.
Decimal RegistrarPagoForm::topeMontoAplicableLinea(const GastoPendiente &gasto) const
{
    const Decimal neto = gasto.saldoPorPagarNeto();
    if (!m_in.grupo)
        return neto;
    // The first candidate above one cent is added and the rest are ignored, since they describe
    // the same money and adding them up would count it twice.
    for (const Decimal v : {montoAplicadoEnEstePago(gasto.idGasto), gasto.montoAplicadoEnPago.value_or(Decimal()),
                            gasto.montoEnBorrador})
        if (v > kCentavo)
            return neto + v;
    return neto;
}

Decimal RegistrarPagoForm::montoPorPagarTotal() const
{
    Decimal s;
    for (const GastoPendiente &g : m_gastos)
        s += topeMontoAplicableLinea(g);
    return s;
}

// With 500 to pay, 500.01 is still accepted and 500.02 is an excess.
bool RegistrarPagoForm::esMontoTotalExceso(Decimal x) const
{
    return x > montoPorPagarTotal() + kCentavo;
}

bool RegistrarPagoForm::hayInteraccionRepartoManual() const
{
    // Any text in a line counts as interaction, even one that cannot be read as an amount.
    for (const GastoPendiente &g : m_gastos)
        if (!m_lineas.value(g.idGasto).trimmed().isEmpty())
            return true;
    return totalFromRows() > kCentavo;
}

bool RegistrarPagoForm::usaDistribucionManualMontos() const
{
    return m_gastos.size() > 1 && m_repartoManual;
}

void RegistrarPagoForm::asegurarRepartoManualMulti()
{
    if (m_gastos.size() <= 1)
        return;
    m_repartoManual = true;
    m_segundoReparto = false;
}

// Gives the first problem found: blank, then unreadable or up to one cent, then above the line's
// cap. With a cap of 100, 100.01 passes and 100.02 does not.
std::optional<QString> RegistrarPagoForm::mensajeValidacionMonto(const GastoPendiente &gasto,
                                                                 const QString &texto) const
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Indica el monto");
    const std::optional<Decimal> v = parseMonto(t);
    if (!v || *v <= kCentavo)
        return QStringLiteral("Debe ser mayor a 0");
    if (*v > topeMontoAplicableLinea(gasto) + kTolerancia)
        return QStringLiteral("Supera el saldo pendiente");
    return std::nullopt;
}

std::optional<Decimal> RegistrarPagoForm::montoGuardado() const
{
    if (!m_in.grupo)
        return std::nullopt;
    return m_in.grupo->pago.monto;
}

std::optional<Decimal> RegistrarPagoForm::comisionGuardada() const
{
    if (!m_in.grupo || !m_in.grupo->pago.comisionBancaria || *m_in.grupo->pago.comisionBancaria <= kCentavo)
        return std::nullopt;
    return m_in.grupo->pago.comisionBancaria;
}

// Tells whether the sheet covers the whole saved payment or part of its lines. A payment of 300
// saved over three expenses but opened with one of 100 is partial. A new payment, or one with a
// single saved line, counts as whole.
bool RegistrarPagoForm::operacionPagoCompletaEnSheet() const
{
    if (!m_in.grupo || m_lineasGuardadas.size() <= 1)
        return true;
    // The group was checked above, so `montoGuardado` has a value here.
    const Decimal guardado = *montoGuardado();
    if (guardado <= kCentavo)
        return true;
    return (totalAplicado() - guardado).abs() <= kCentavo;
}

bool RegistrarPagoForm::aplicaCargoBancario() const
{
    return !esEfectivo() && !esMedioCredito();
}

// A partial sheet shows just a share of the fee, so editing it there would not describe the whole
// payment's fee.
bool RegistrarPagoForm::comisionEditableEnSheet() const
{
    return camposOperacionHabilitados() && operacionPagoCompletaEnSheet();
}

// Blank, unreadable and negative text give none, but zero is returned as a value;
// `mensajeValidacionComision` is the one that refuses zero.
std::optional<Decimal> RegistrarPagoForm::parseComisionBancaria() const
{
    const QString t = m_comisionTexto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<Decimal> v = parseMonto(t);
    if (!v || *v < Decimal())
        return std::nullopt;
    return v;
}

std::optional<Decimal> RegistrarPagoForm::comisionProrrateadaParaVisual() const
{
    const std::optional<Decimal> comision = comisionGuardada();
    const std::optional<Decimal> monto = montoGuardado();
    if (!comision || !monto)
        return comision;
    // A fee of 6 on a payment of 300 shows as 2 when the sheet covers 100. Saved amounts of one
    // cent or less skip the division and show the fee whole.
    if (*monto > kCentavo)
        return (*comision * totalAplicado()).dividedBy(*monto);
    return comision;
}

std::optional<QString> RegistrarPagoForm::mensajeValidacionComision() const
{
    if (!m_comisionActiva)
        return std::nullopt;
    const QString t = m_comisionTexto.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Requerido");
    const std::optional<Decimal> v = parseMonto(t);
    if (!v || *v <= Decimal())
        return QStringLiteral("Inválido");
    return std::nullopt;
}

// Turning the fee on fills in the saved or prorated value when there is one; turning it off
// discards the text.
void RegistrarPagoForm::setComisionActiva(bool v)
{
    m_comisionActiva = v;
    if (v)
        actualizarComisionVisualSegunCompletitud();
    else
        m_comisionTexto.clear();
}

void RegistrarPagoForm::actualizarComisionVisualSegunCompletitud()
{
    if (!aplicaCargoBancario() || !m_comisionActiva)
        return;
    if (operacionPagoCompletaEnSheet()) {
        // On a whole payment the saved fee replaces what was typed. Without a saved fee the typed
        // one is kept and rewritten with two decimals.
        std::optional<Decimal> v = comisionGuardada();
        if (!v)
            v = parseComisionBancaria();
        if (v && *v > kCentavo)
            m_comisionTexto = dosDecimales(*v);
        return;
    }
    if (const std::optional<Decimal> v = comisionProrrateadaParaVisual())
        m_comisionTexto = dosDecimales(*v);
}

QString RegistrarPagoForm::mensajeGuiaRepartoManual() const
{
    const Decimal t = montoTotalHero();
    const Decimal porPagar = montoPorPagarTotal();
    // One cent over the amount owed is not treated as exceeding it, as in `esMontoTotalExceso`.
    const bool excede = t > porPagar + kCentavo;
    const QString textoT = formatAppCurrency(t, moneda());
    const QString textoPorPagar = formatAppCurrency(porPagar, moneda());
    if (m_agrupacionLibre) {
        if (!planAgrupacionLibreConFilas())
            return QStringLiteral("Agrupación libre: configura los comprobantes y asigna cada gasto a una factura. "
                                  "Después indica el monto en cada línea dentro de su comprobante (sin prorrateo "
                                  "automático).");
        if (!excede)
            return QStringLiteral("Monto parcial en agrupación libre: asigna cada línea dentro de su comprobante. "
                                  "Puedes dejar gastos en 0 si no los cubres en este pago.");
        return QStringLiteral("El monto (%1) supera el saldo por pagar (%2). Reparte manualmente dentro de cada "
                              "comprobante; si una línea supera su saldo, al confirmar se pedirá excepción de "
                              "tesorería.")
            .arg(textoT, textoPorPagar);
    }
    if (!excede)
        return QStringLiteral("Cambia el monto total y ajusta cada línea a mano hasta que la suma cuadre. Puedes dejar "
                              "líneas en 0; si una supera su saldo pendiente, al confirmar se pedirá excepción de "
                              "tesorería.");
    return QStringLiteral("El monto (%1) supera el saldo por pagar (%2). Asigna manualmente cada línea; si una supera "
                          "su saldo pendiente, al confirmar se pedirá excepción de tesorería.")
        .arg(textoT, textoPorPagar);
}

// Returns whether the split matches the total, with the message to show. The checks run from setup
// to sums, so the message names the first thing to solve; an empty message means no manual split
// applies.
std::pair<bool, QString> RegistrarPagoForm::resumenValidacionRepartoManual(bool mostrarErrores) const
{
    if (m_gastos.size() == 1 || !m_repartoManual)
        return {false, QString()};
    // Until something is typed or errors are asked for, the user gets guidance rather than a
    // complaint.
    if (!mostrarErrores && !hayInteraccionRepartoManual())
        return {false, mensajeGuiaRepartoManual()};
    if (m_agrupacionLibre && !planAgrupacionLibreConFilas())
        return {false, QStringLiteral("Configura la agrupación de comprobantes antes de repartir montos.")};
    const Decimal total = montoTotalHero();
    if (total <= kCentavo)
        return {false, QStringLiteral("Indica el monto del pago.")};
    bool alguna = false;
    for (const GastoPendiente &g : m_gastos) {
        const QString t = m_lineas.value(g.idGasto).trimmed();
        // A blank line means the expense is not covered by this payment; at least one other line
        // must then carry an amount.
        if (t.isEmpty())
            continue;
        const std::optional<Decimal> v = parseMonto(t);
        if (!v || *v <= kCentavo)
            return {false, QStringLiteral("Los montos indicados deben ser mayores a 0.")};
        alguna = true;
    }
    if (!alguna)
        return {false, QStringLiteral("Asigna el pago al menos a un gasto.")};
    const Decimal suma = totalFromRows();
    // For a total of 300, lines of 100 and 150 leave 50 to assign, while 299.99 is accepted within
    // the tolerance.
    if (suma < total - kTolerancia)
        return {false, QStringLiteral("Faltan %1 por asignar.").arg(formatAppCurrency(total - suma, moneda()))};
    if (suma > total + kTolerancia)
        return {false, QStringLiteral("La suma supera el monto del pago.")};
    return {true, QStringLiteral("Reparto cuadrado.")};
}

std::optional<std::pair<RegistrarPagoRepartoLook, QString>> RegistrarPagoForm::panelReparto() const
{
    if (m_gastos.size() == 1 || !m_repartoManual)
        return std::nullopt;
    const bool interaccion = hayInteraccionRepartoManual();
    // `m_segundoReparto` asks for errors even when no line holds text, so an untouched split can
    // show as a warning instead of as guidance.
    const auto [cuadra, mensaje] = resumenValidacionRepartoManual(m_segundoReparto || interaccion);
    if (mensaje.isEmpty())
        return std::nullopt;
    if (cuadra)
        return std::pair{RegistrarPagoRepartoLook::cuadrado, mensaje};
    if (!interaccion && !m_segundoReparto)
        return std::pair{RegistrarPagoRepartoLook::guia, mensaje};
    return std::pair{RegistrarPagoRepartoLook::aviso, mensaje};
}
