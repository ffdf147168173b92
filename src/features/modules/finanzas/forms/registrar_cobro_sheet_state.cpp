/*
 * Holds the values of the register-collection form and derives from them what may be typed, shown,
 * saved or confirmed, without sending any request itself. The constructor fills the form from the
 * given services and drafts; the wallets arrive later through setBilleteras, and only then can a
 * wallet platform be recognised as a payment method. Drafts live twice: as given in m_params, and
 * as working copies in m_borradores, which guardarBorrador keeps current after a save. For a
 * single service, m_servicioRefrescado takes the place of the given one once a detraction decision
 * has updated it. A save goes through prepararDatosCobro, which checks the form, and then
 * cobroPara, which builds one collection per service.
 */
#include "features/modules/finanzas/forms/registrar_cobro_sheet_state.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/formatting/app_format.h"
#include "features/modules/finanzas/cobros_controller.h"

#include <QJsonValue>

#include <algorithm>
#include <utility>

namespace {

// A service has a total above 0.02, a detraction above 0.01; two amounts
// differ, and an amount counts, beyond 0.009.
constexpr Decimal kConTotal = Decimal::fromUnits(200);
constexpr Decimal kConDetraccion = Decimal::fromUnits(100);
constexpr Decimal kDifiere = Decimal::fromUnits(90);
// The largest gap at which an amount still settles a balance. It is compared inclusively, so one
// cent short settles, while under kDifiere two amounts one cent apart already differ.
constexpr Decimal kLiquida = Decimal::fromUnits(100);

const QString kPagoTotal = QStringLiteral("pago_total");
const QString kAdelanto = QStringLiteral("adelanto");

// Absent and blank both come out as an empty string, so callers need a single check for "nothing
// stored".
QString normalizado(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed().toLower();
}

// A stored type as the sheet reads it: absent and "detraccion" are pago_total.
QString tipoLeido(const std::optional<QString> &t)
{
    const QString v = normalizado(t);
    if (v.isEmpty() || v == QLatin1String("detraccion"))
        return kPagoTotal;
    return v;
}

// medioPago wins whenever it is present, since for wallet payments it carries the platform. The
// result can be empty, and each caller decides what to do then.
QString metodoDe(const Cobro &c)
{
    return (c.medioPago ? *c.medioPago : c.metodo).trimmed().toLower();
}

// Turns blank text into "absent", so ids and names made of spaces never reach a request or count
// as a voucher.
std::optional<QString> noVacio(const std::optional<QString> &t)
{
    if (!t)
        return std::nullopt;
    const QString v = t->trimmed();
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

// The platform in the form m_metodo uses for wallet payments. Comparisons between wallets and the
// method rely on both being trimmed lower case.
QString plataformaDe(const BilleteraDigital &b)
{
    return b.plataforma.trimmed().toLower();
}

} // namespace

RegistrarCobroSheetState::RegistrarCobroSheetState(RegistrarCobroSheetParams params, QDateTime ahora)
    : m_params(std::move(params))
{
    // A type given by the opener wins, with "detraccion" read as pago_total. Without one, a single
    // service whose total is 0.02 or less starts as an advance, because there is no total to pay
    // off; otherwise the member's default stays.
    const QString inicial = m_params.tipoCobroInicial.value_or(QString()).trimmed().toLower();
    if (!inicial.isEmpty())
        m_tipoCobro = inicial == QLatin1String("detraccion") ? kPagoTotal : inicial;
    else if (singleServicio() && m_params.servicios.first().montoTotal <= kConTotal)
        m_tipoCobro = kAdelanto;

    // With no total there is no balance to propose, so the user starts from an empty amount.
    // Otherwise the pending balances are added up: 100 and 50 propose 150.
    m_montoTexto = esFlujoAdelantoSinTotal() ? QString() : dosDecimales(pendienteTotal());
    m_fechaCobro = std::move(ahora);
    m_instrumento = m_params.instrumentoInicial;

    // Runs after the defaults above because a draft overwrites them, and because its date borrows
    // the time of day already stored in m_fechaCobro.
    if (modo() != RegistrarCobroModo::nuevo) {
        aplicarDatosDesdeBorradores();
        if (soloLectura() && m_params.borradores && !m_params.borradores->isEmpty())
            m_excepcion = m_params.borradores->first().excepcionCobro;
    }
    // Comes last, since the accounts allowed depend on the method, which a draft may just have
    // changed.
    alinearInstrumentoConPermitidos();
}

RegistrarCobroModo RegistrarCobroSheetState::modo() const
{
    // Read-only wins over the presence of drafts, as a confirmed collection is also handed in
    // through that list.
    if (m_params.soloLectura)
        return RegistrarCobroModo::soloLectura;
    if (m_params.borradores && !m_params.borradores->isEmpty())
        return RegistrarCobroModo::edicionBorrador;
    return RegistrarCobroModo::nuevo;
}

void RegistrarCobroSheetState::aplicarDatosDesdeBorradores()
{
    const QList<Cobro> &dados = *m_params.borradores;
    if (dados.isEmpty())
        return;
    // The working copies must be in place before borradorParaServicioYTipo is called below,
    // because it searches them and not the given list.
    for (const Cobro &c : dados)
        guardarBorrador(c);
    const Cobro &primero = dados.first();
    // An undated draft keeps the opening day rather than inventing one.
    if (primero.fechaCobro)
        m_fechaCobro = QDateTime(*primero.fechaCobro, m_fechaCobro.time());
    m_tipoCobro = tipoLeido(primero.tipoCobro);
    m_metodo = metodoDe(primero);
    // A draft without a method would leave no option selected, so it falls back to a bank
    // transfer.
    if (m_metodo.isEmpty())
        m_metodo = QStringLiteral("transferencia");
    m_referencia = primero.referencia.value_or(QString());

    // With one service there can be a draft for each type, so the voucher must come from the draft
    // of the type on screen. With several services the first draft stands for all of them.
    const std::optional<Cobro> delTipo =
        singleServicio() ? borradorParaServicioYTipo(m_params.servicios.first().idServicio, m_tipoCobro)
                         : std::optional<Cobro>(primero);
    aplicarVoucherActivoDesdeBorrador(delTipo);

    if (singleServicio()) {
        m_montoTexto = dosDecimales(primero.monto);
    } else {
        // With several services the field shows one total, so drafts of 100 and 50 are displayed
        // as 150. A single service shows the first draft's own amount.
        Decimal suma;
        for (const Cobro &c : dados)
            suma += c.monto;
        m_montoTexto = dosDecimales(suma);
    }

    // The classification follows the draft of the current type and falls back to the first draft.
    // The service's own classification is offered as a last resort only when there is exactly one
    // service.
    const Cobro &fuente = singleServicio() && delTipo ? *delTipo : primero;
    const std::optional<ServicioPendiente> servicio =
        singleServicio() ? std::optional<ServicioPendiente>(m_params.servicios.first()) : std::nullopt;
    m_economico = economicoDesdeBorradorOServicio(fuente, servicio);
}

// Makes the draft's stored file the current voucher and drops the "removed" and "uploaded now"
// marks. A missing or blank file id clears the voucher along with its picture and bytes, so
// nothing of the previous draft stays on screen.
void RegistrarCobroSheetState::aplicarVoucherActivoDesdeBorrador(const std::optional<Cobro> &borrador)
{
    m_voucherQuitado = false;
    m_voucherSubidoEnSesion = false;
    const std::optional<QString> id = borrador ? noVacio(borrador->cobroFileId) : std::nullopt;
    if (!id) {
        m_voucherFileId.reset();
        m_nombrePdfVoucher.reset();
        m_voucherMiniatura.reset();
        m_voucherPdfBytes.reset();
        return;
    }
    // Read before the id is overwritten. Compared afterwards, the two would always match, and the
    // thumbnail of another file would be kept.
    const std::optional<QString> antes = noVacio(m_voucherFileId);
    m_voucherFileId = id;
    m_nombrePdfVoucher = noVacio(borrador->nombrePdfVoucher);
    // The same stored file keeps what was already fetched for it.
    if (antes != id) {
        m_voucherMiniatura.reset();
        m_voucherPdfBytes.reset();
    }
}

std::optional<EconomicoItem>
RegistrarCobroSheetState::economicoDesdeBorradorOServicio(const Cobro &c, const std::optional<ServicioPendiente> &s)
{
    // An id on the draft settles the classification, and its names then come from the draft alone,
    // never mixed with the service's.
    if (c.idEconomico) {
        EconomicoItem e;
        e.idEconomico = *c.idEconomico;
        e.generica = c.economicoGenerica.value_or(QString());
        e.especifica = c.economicoEspecifica.value_or(QString());
        return e;
    }
    // Without an id, each name is taken separately: the draft's if present, else the service's.
    // When both end up blank there is no classification at all, which listoParaConfirmar relies
    // on.
    const QString generica =
        (c.economicoGenerica ? *c.economicoGenerica : (s ? s->economicoGenerica.value_or(QString()) : QString()))
            .trimmed();
    const QString especifica =
        (c.economicoEspecifica ? *c.economicoEspecifica : (s ? s->economicoEspecifica.value_or(QString()) : QString()))
            .trimmed();
    if (generica.isEmpty() && especifica.isEmpty())
        return std::nullopt;
    EconomicoItem e;
    e.generica = generica;
    e.especifica = especifica;
    return e;
}

// --- Body and detraction ---

bool RegistrarCobroSheetState::necesitaDecisionDetraccion(const ServicioPendiente &s)
{
    if (s.debeElegirDetraccion())
        return true;
    // A resolution id below 1 counts as none. The choice is asked for only when there is no
    // resolution, no mode has been assigned and the operation is subject to detraction.
    const bool sinResolucion = !s.idResolucionDetraccion || *s.idResolucionDetraccion < 1;
    return sinResolucion && !s.modoDetraccionAsignado() && s.operacionSujetaDetraccionSpot();
}

// Gives the service when detraction matters to it: its total is above 0.02, and either a decision
// is pending or the amount exceeds 0.01. A total of 1000 with no detraction and nothing to decide
// gives none, and so do several services at once.
std::optional<ServicioPendiente> RegistrarCobroSheetState::servicioDetraccion() const
{
    if (!singleServicio())
        return std::nullopt;
    const ServicioPendiente &s = servicioActivo();
    if (s.montoTotal > kConTotal && (necesitaDecisionDetraccion(s) || s.montoDetraccion > kConDetraccion))
        return s;
    return std::nullopt;
}

// The status line and the decision step exclude each other: the line needs the decision to be
// settled and an actual amount to show.
bool RegistrarCobroSheetState::mostrarDetraccionEstadoInline() const
{
    const std::optional<ServicioPendiente> s = servicioDetraccion();
    return s && !necesitaDecisionDetraccion(*s) && s->montoDetraccion > kConDetraccion;
}

bool RegistrarCobroSheetState::debeElegirDetraccion() const
{
    return singleServicio() && servicioActivo().montoTotal > kConTotal && necesitaDecisionDetraccion(servicioActivo());
}

// A read-only sheet goes straight to the form, even if its service never had a decision, since
// nothing can be chosen there.
bool RegistrarCobroSheetState::pasoDetraccionPendiente() const
{
    return !soloLectura() && debeElegirDetraccion();
}

RegistrarCobroCuerpo RegistrarCobroSheetState::cuerpo() const
{
    return pasoDetraccionPendiente() ? RegistrarCobroCuerpo::pasoDetraccion : RegistrarCobroCuerpo::formulario;
}

// Applies a decision already accepted by the service. When the company bears the detraction the
// sheet closes; the other two modes go on to the form. The mode is compared exactly as given, and
// an unknown one changes nothing, not even the stored service.
RegistrarCobroTrasDecision RegistrarCobroSheetState::onDetraccionEleccionCompleta(const QString &modo,
                                                                                  const ServicioPendiente &actualizado)
{
    if (modo == QLatin1String("empresa")) {
        m_servicioRefrescado = actualizado;
        return RegistrarCobroTrasDecision::cerrar;
    }
    if (modo == QLatin1String("cliente") || modo == QLatin1String("exonerada")) {
        m_servicioRefrescado = actualizado;
        m_tipoCobro = kPagoTotal;
        // The decision can change what is left to collect, so the earlier proposal is replaced. If
        // the updated service has 880 pending, the field shows 880 whatever it held before.
        m_montoTexto = dosDecimales(actualizado.pendiente);
        return RegistrarCobroTrasDecision::mostrarFormulario;
    }
    return RegistrarCobroTrasDecision::nada;
}

void RegistrarCobroSheetState::onServicioDetraccionActualizado(const ServicioPendiente &s)
{
    // Stored first, because pendienteTotal reads the service through serviciosActivos and would
    // otherwise add up the old balance.
    m_servicioRefrescado = s;
    m_montoTexto = dosDecimales(pendienteTotal());
}

void RegistrarCobroSheetState::onPendienteRecalculado()
{
    // Overwrites whatever the user had typed with the current balance.
    m_montoTexto = dosDecimales(pendienteTotal());
}

// --- Services and drafts ---

QList<ServicioPendiente> RegistrarCobroSheetState::serviciosActivos() const
{
    // The refreshed copy stands in only for a single service. With several, the given list is used
    // as it is.
    if (singleServicio() && m_servicioRefrescado)
        return {*m_servicioRefrescado};
    return m_params.servicios;
}

// Needs at least one service when there is no refreshed copy. The reference points into this
// object, so a later refresh changes what it refers to; copy the service to keep its old values.
const ServicioPendiente &RegistrarCobroSheetState::servicioActivo() const
{
    if (m_servicioRefrescado && singleServicio())
        return *m_servicioRefrescado;
    return m_params.servicios.first();
}

Decimal RegistrarCobroSheetState::pendienteTotal() const
{
    Decimal suma;
    for (const ServicioPendiente &s : serviciosActivos())
        suma += s.pendiente;
    return suma;
}

// Drafts are keyed by idCobro: a known one is replaced in its place and a new one goes to the end.
// Saving the same draft twice therefore doesn't double its amount in the sums, nor the count in
// textoConfirmado.
void RegistrarCobroSheetState::guardarBorrador(const Cobro &c)
{
    for (Cobro &b : m_borradores) {
        if (b.idCobro == c.idCobro) {
            b = c;
            return;
        }
    }
    m_borradores.append(c);
}

std::optional<Cobro> RegistrarCobroSheetState::borradorParaServicioYTipo(qint64 idServicio, const QString &tipo) const
{
    const QString buscado = tipo.trimmed().toLower();
    for (const Cobro &c : m_borradores)
        if (c.idServicio == idServicio && normalizado(c.tipoCobro) == buscado)
            return c;
    return std::nullopt;
}

// Chooses the draft among the given ones, by service id or else the first, and then returns its
// working copy.
std::optional<Cobro> RegistrarCobroSheetState::borradorEnEdicionSingle() const
{
    if (!singleServicio() || !enEdicionBorrador())
        return std::nullopt;
    const QList<Cobro> &dados = *m_params.borradores;
    const qint64 id = m_params.servicios.first().idServicio;
    const auto it = std::find_if(dados.cbegin(), dados.cend(), [&](const Cobro &c) { return c.idServicio == id; });
    const Cobro elegido = it != dados.cend() ? *it : dados.first();
    // The working copy may be newer than the given draft. Returning the given one would make a
    // type saved during this session still look unsaved.
    for (const Cobro &c : m_borradores)
        if (c.idCobro == elegido.idCobro)
            return c;
    return elegido;
}

std::optional<QString> RegistrarCobroSheetState::tipoCobroPersistido() const
{
    const std::optional<Cobro> b = borradorEnEdicionSingle();
    if (!b)
        return std::nullopt;
    return tipoLeido(b->tipoCobro);
}

// Compares the type on screen with the stored one. A draft stored as adelanto and switched to
// pago_total reports a change until guardarBorrador receives the saved version. A draft with no
// type reads as pago_total, so choosing that is no change.
bool RegistrarCobroSheetState::hayCambiosTipoSinGuardar() const
{
    const std::optional<QString> persistido = tipoCobroPersistido();
    return enEdicionBorrador() && persistido && m_tipoCobro.trimmed().toLower() != *persistido;
}

// The gate of the exception path. Only while it holds may the amount exceed the cap, does
// hayDesfasePagoTotal look for a mismatch, and does the footer offer the exception. An unsaved
// type closes it, because the exception applies to the stored draft.
bool RegistrarCobroSheetState::contextoCobradoPagoTotalBorrador() const
{
    return m_params.contexto == RegistrarCobroSheetContexto::cobrado && enEdicionBorrador() && singleServicio()
           && m_tipoCobro == kPagoTotal && !hayCambiosTipoSinGuardar();
}

// --- Amounts ---

Decimal RegistrarCobroSheetState::montoTecleado() const
{
    // Text that can't be read as an amount counts as zero, which callers treat the same as no
    // amount.
    return parseMonto(m_montoTexto).value_or(Decimal());
}

// For a single service the typed amount is used and the argument isn't consulted. With several,
// the typed total can't be split, so the drafts of that service are added up.
Decimal RegistrarCobroSheetState::montoAplicadoEnEsteCobro(const ServicioPendiente &s) const
{
    if (singleServicio())
        return montoTecleado();
    Decimal suma;
    for (const Cobro &c : m_borradores)
        if (c.idServicio == s.idServicio)
            suma += c.monto;
    return suma;
}

// The most that can be collected for a service, or none when it has no total to measure against.
// For a new collection it is the pending balance; for a draft, the draft's amount is added back to
// it. A draft of 300 with 50 still pending has a cap of 350.
std::optional<Decimal> RegistrarCobroSheetState::topeMontoCobroServicio(const ServicioPendiente &s) const
{
    if (s.montoTotal <= kConTotal)
        return std::nullopt;
    if (!enEdicionBorrador())
        return s.pendiente;
    Decimal aplicado = montoAplicadoEnEsteCobro(s);
    // An empty or negligible typed amount says nothing about the draft, so its stored amount is
    // used: nothing typed, 200 stored and 50 pending give 250. If nothing is stored either, the
    // balance alone is the cap.
    if (aplicado <= kDifiere) {
        aplicado = Decimal();
        for (const Cobro &c : m_borradores)
            if (c.idServicio == s.idServicio)
                aplicado += c.monto;
        if (aplicado <= kDifiere)
            return s.pendiente;
    }
    return aplicado + s.pendiente;
}

// Tells whether a pago_total draft leaves the balance off zero. In this mode the cap is the typed
// amount plus the pending one, so the gap equals the pending balance: 300 typed with 50 pending
// gives a cap of 350 and a mismatch of 50, while 0 pending gives none.
bool RegistrarCobroSheetState::hayDesfasePagoTotal() const
{
    if (!contextoCobradoPagoTotalBorrador())
        return false;
    const ServicioPendiente &s = servicioActivo();
    const Decimal monto = montoTecleado();
    if (s.montoTotal <= kConTotal || monto <= kDifiere)
        return false;
    const std::optional<Decimal> tope = topeMontoCobroServicio(s);
    return tope && (monto - *tope).abs() > kDifiere;
}

bool RegistrarCobroSheetState::excepcionPendienteAntesConfirmar() const
{
    // Once an exception is recorded the mismatch is accepted, although the amounts still differ.
    return hayDesfasePagoTotal() && !m_excepcion;
}

bool RegistrarCobroSheetState::puedeConfirmarTrasExcepcion() const
{
    if (excepcionPendienteAntesConfirmar())
        return false;
    return !hayCambiosTipoSinGuardar();
}

// Works in both directions, so 99.99 and 100.01 both settle a balance of 100, while 99.98 does
// not. Zero never settles anything, not even a balance of zero.
bool RegistrarCobroSheetState::montoLiquidaPendiente(Decimal monto, Decimal pendiente)
{
    return monto > Decimal() && (pendiente - monto).abs() <= kLiquida;
}

NumberFieldRule RegistrarCobroSheetState::reglaMonto()
{
    NumberFieldRule r;
    r.required = true;
    r.range = NumberFieldRule::Range::aboveZero;
    r.requiredMessage = QStringLiteral("Ingresa el monto");
    r.invalidMessage = QStringLiteral("Monto debe ser mayor a 0");
    r.rangeMessage = QStringLiteral("Monto debe ser mayor a 0");
    return r;
}

std::optional<QString> RegistrarCobroSheetState::validarMonto(const QString &texto) const
{
    // Errors of the text itself come first, because the cap can only be compared with an amount
    // that was read.
    const NumberFieldReading leido = readMontoField(texto, reglaMonto());
    if (leido.error)
        return leido.error;
    if (!leido.value)
        return reglaMonto().requiredMessage;
    if (!singleServicio() || servicioActivo().montoTotal <= kConTotal)
        return std::nullopt;
    // A pago-total draft of the collected view lets a surplus through, so the
    // exception can follow, as the save's own check does.
    if (contextoCobradoPagoTotalBorrador())
        return std::nullopt;
    // The cap of a draft counts the amount being checked.
    RegistrarCobroSheetState probado = *this;
    // The text being checked may not be the one stored yet, and topeMontoCobroServicio reads the
    // stored one. The change is made on a copy so that validating leaves the form untouched.
    probado.m_montoTexto = texto;
    const std::optional<Decimal> tope = probado.topeMontoCobroServicio(servicioActivo());
    // The tolerance absorbs rounding below one cent: on a new collection with 100 pending, 100.009
    // passes and 100.01 is refused.
    if (tope && *leido.value > *tope + kDifiere)
        return QStringLiteral("No puede superar ") + dosDecimales(*tope);
    return std::nullopt;
}

QString RegistrarCobroSheetState::etiquetaMonto() const
{
    if (!singleServicio())
        return QStringLiteral("Total (un cobro por servicio)");
    return esFlujoAdelantoSinTotal() ? QStringLiteral("Monto del adelanto") : QStringLiteral("Monto a recibir");
}

// --- Type ---

bool RegistrarCobroSheetState::esFlujoAdelantoSinTotal() const
{
    return singleServicio() && servicioActivo().montoTotal <= kConTotal;
}

QStringList RegistrarCobroSheetState::tiposCobroVisibles() const
{
    // Without a known total there is nothing to pay in full, so that type isn't offered.
    if (esFlujoAdelantoSinTotal())
        return {kAdelanto, QStringLiteral("otros")};
    return {kPagoTotal, kAdelanto, QStringLiteral("otros")};
}

void RegistrarCobroSheetState::elegirTipoCobro(const QString &id)
{
    m_tipoCobro = id;
    if (!singleServicio())
        return;
    // Each type can have its own draft, so the voucher and the exception have to follow the type
    // chosen. With several services both stay as they are.
    const std::optional<Cobro> b = borradorParaServicioYTipo(m_params.servicios.first().idServicio, id);
    // A file uploaded in this session survives a change of type; loading the draft's voucher here
    // would silently drop it.
    if (!m_voucherSubidoEnSesion)
        aplicarVoucherActivoDesdeBorrador(b);
    // Without a draft of this type the exception is cleared, so one granted to another type can't
    // unlock the confirmation.
    m_excepcion = b ? b->excepcionCobro : std::nullopt;
}

// --- Method, wallets and account ---

bool RegistrarCobroSheetState::esMedioDigital() const
{
    // A method is digital only while a loaded wallet has that platform. Before setBilleteras, or
    // when the platform has no active wallet, even "yape" gives false here, and the rules for bank
    // accounts apply.
    const QString m = m_metodo.toLower();
    return std::any_of(m_billeteras.cbegin(), m_billeteras.cend(),
                       [&](const BilleteraDigital &b) { return plataformaDe(b) == m; });
}

bool RegistrarCobroSheetState::mostrarGrillaBilleterasDigitales() const
{
    return m_metodo == QLatin1String("transferencia") || esMedioDigital();
}

QString RegistrarCobroSheetState::metodoBaseResaltado() const
{
    // Wallet platforms belong under transfers, so "yape" highlights the transfer option and the
    // grid then shows the platform itself.
    if (m_metodo == QLatin1String("deposito") || m_metodo == QLatin1String("efectivo"))
        return m_metodo;
    return QStringLiteral("transferencia");
}

void RegistrarCobroSheetState::elegirMetodo(const QString &id)
{
    m_metodo = id;
    // The wallet belongs to the previous method and must go before the account is chosen again.
    // Cash and bank methods allow different accounts, so the current one may no longer be valid.
    m_billetera.reset();
    alinearInstrumentoConPermitidos();
}

void RegistrarCobroSheetState::elegirPlataforma(const QString &plataforma)
{
    // Only platforms shown in the row can be chosen. These have at least one active wallet, so the
    // step below finds one to select.
    if (!plataformasFila().contains(plataforma))
        return;
    m_metodo = plataforma;
    sincronizarBilleteraConMedio();
    alinearInstrumentoConPermitidos();
}

void RegistrarCobroSheetState::elegirBilletera(qint64 idBilletera)
{
    // An id outside the current platform's wallets is ignored and the previous wallet stays, so
    // wallet and method can't disagree.
    for (const BilleteraDigital &b : billeterasDelMetodo()) {
        if (b.idBilletera == idBilletera) {
            m_billetera = b;
            alinearInstrumentoConBilletera();
            return;
        }
    }
}

void RegistrarCobroSheetState::elegirInstrumento(qint64 idInstrumento)
{
    // Only an allowed account is accepted. For a digital method the list is empty and the call
    // does nothing, as the wallet decides the account.
    for (const InstrumentoFinanciero &i : instrumentosPermitidos()) {
        if (i.idInstrumento == idInstrumento) {
            m_instrumento = i;
            return;
        }
    }
}

QString RegistrarCobroSheetState::labelDePlataforma(const QString &plataforma)
{
    static const QList<std::pair<QString, QString>> kConocidas = {
        {QStringLiteral("yape"), QStringLiteral("Yape")},   {QStringLiteral("plin"), QStringLiteral("Plin")},
        {QStringLiteral("paypal"), QStringLiteral("PayPal")}, {QStringLiteral("wise"), QStringLiteral("Wise")},
        {QStringLiteral("qr"), QStringLiteral("QR")},
    };
    // Ids are matched in lower case, the way plataformaDe yields them. A platform not listed just
    // gets its first letter capitalised, so "abc" becomes "Abc".
    for (const auto &[id, label] : kConocidas)
        if (id == plataforma)
            return label;
    if (plataforma.isEmpty())
        return plataforma;
    return plataforma.left(1).toUpper() + plataforma.mid(1);
}

bool RegistrarCobroSheetState::esCajaChica(const InstrumentoFinanciero &i)
{
    const QJsonValue v = i.metaJson.value(QStringLiteral("subtipo"));
    // An account with a missing or null subtype is an ordinary one, not petty cash.
    const QString texto = v.isUndefined() || v.isNull() ? QString() : v.toVariant().toString();
    return texto.toLower() == QLatin1String("caja_chica");
}

QList<InstrumentoFinanciero> RegistrarCobroSheetState::instrumentosPermitidos() const
{
    QList<InstrumentoFinanciero> out;
    // A wallet brings its own linked account, so there is nothing for the user to choose.
    if (esMedioDigital())
        return out;
    for (const InstrumentoFinanciero &i : m_params.cuentas) {
        if (CobrosController::esCuentaDetracciones(i))
            continue;
        // One comparison filters both ways: cash accepts only petty-cash accounts, and every other
        // method accepts only accounts that are not petty cash.
        if (esCajaChica(i) == esEfectivo())
            out << i;
    }
    return out;
}

QList<BilleteraDigital> RegistrarCobroSheetState::billeterasDelMetodo() const
{
    QList<BilleteraDigital> out;
    for (const BilleteraDigital &b : m_billeteras)
        if (plataformaDe(b) == m_metodo.toLower())
            out << b;
    return out;
}

void RegistrarCobroSheetState::setCargandoBilleteras()
{
    m_cargandoBilleteras = true;
    m_errorBilleteras.reset();
}

// Replaces the loaded wallets with the active ones and ends by selecting the first wallet of the
// current platform. To restore a draft's own wallet, alinearContextoDesdeBorradorReferencia has to
// run afterwards.
void RegistrarCobroSheetState::setBilleteras(const QList<BilleteraDigital> &todas)
{
    m_billeteras.clear();
    QStringList plataformas;
    for (const BilleteraDigital &b : todas) {
        if (!b.esActivo)
            continue;
        m_billeteras << b;
        const QString p = plataformaDe(b);
        if (!p.isEmpty() && !plataformas.contains(p))
            plataformas << p;
    }
    m_cargandoBilleteras = false;
    // The grid is proposed only while it is empty, so loading the wallets again doesn't undo the
    // platforms the user picked.
    if (m_grilla.isEmpty())
        m_grilla = plataformas.mid(0, kMaxPlataformasGrilla);
    sincronizarBilleteraConMedio();
}

void RegistrarCobroSheetState::setErrorBilleteras(const std::exception_ptr &fallo)
{
    // Wallets from an earlier load are kept; only the loading mark and the error text change.
    m_cargandoBilleteras = false;
    m_errorBilleteras = textoPropioDelFallo(fallo);
}

QStringList RegistrarCobroSheetState::plataformasFila() const
{
    QStringList out;
    // The row follows the order of the wallets, not that of the grid. A grid platform that no
    // longer has an active wallet is left out.
    for (const BilleteraDigital &b : m_billeteras) {
        const QString p = plataformaDe(b);
        if (m_grilla.contains(p) && !out.contains(p))
            out << p;
    }
    return out;
}

QStringList RegistrarCobroSheetState::plataformasSelector() const
{
    // Offers every platform with a wallet, including those outside the grid, as this is the list
    // the grid is picked from.
    QStringList out;
    for (const BilleteraDigital &b : m_billeteras) {
        const QString p = plataformaDe(b);
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    }
    out.sort();
    return out;
}

void RegistrarCobroSheetState::aplicarPlataformasGrilla(const QStringList &plataformas)
{
    m_grilla.clear();
    // Duplicates are skipped and whatever exceeds the grid's size is dropped, so the first ones in
    // the list win.
    for (const QString &p : plataformas)
        if (!m_grilla.contains(p) && m_grilla.size() < kMaxPlataformasGrilla)
            m_grilla << p;
    sincronizarBilleteraConMedio();
    alinearInstrumentoConPermitidos();
}

// Restores account, method and wallet from the first draft, in that order: the method decides
// whether a wallet applies, and the wallet's linked account has the last word over the draft's
// account. It needs the wallets loaded.
void RegistrarCobroSheetState::alinearContextoDesdeBorradorReferencia()
{
    if (!m_params.borradores || m_params.borradores->isEmpty())
        return;
    const Cobro &ref = m_params.borradores->first();
    if (ref.idInstrumentoLibro) {
        for (const InstrumentoFinanciero &i : m_params.cuentas) {
            if (i.idInstrumento == *ref.idInstrumentoLibro) {
                m_instrumento = i;
                break;
            }
        }
    }
    const QString metodo = metodoDe(ref);
    if (!metodo.isEmpty())
        m_metodo = metodo;
    // A draft's wallet that is no longer among the active ones isn't restored. The code then falls
    // through to the first wallet of the platform, if there is one.
    if (ref.idBilletera && esMedioDigital()) {
        for (const BilleteraDigital &b : m_billeteras) {
            if (b.idBilletera == *ref.idBilletera) {
                m_billetera = b;
                alinearInstrumentoConBilletera();
                return;
            }
        }
    }
    sincronizarBilleteraConMedio();
}

void RegistrarCobroSheetState::sincronizarBilleteraConMedio()
{
    // Cleared first so that a wallet of another platform can never remain selected. A method that
    // isn't digital ends with no wallet and keeps its account.
    m_billetera.reset();
    if (!esMedioDigital())
        return;
    const QList<BilleteraDigital> delMetodo = billeterasDelMetodo();
    if (!delMetodo.isEmpty())
        m_billetera = delMetodo.first();
    alinearInstrumentoConBilletera();
}

void RegistrarCobroSheetState::alinearInstrumentoConBilletera()
{
    if (!m_billetera)
        return;
    // Searches all the accounts, since instrumentosPermitidos is empty for digital methods. If the
    // linked account isn't in the list, m_instrumento keeps its value, and the save uses the
    // wallet's account id instead.
    for (const InstrumentoFinanciero &i : m_params.cuentas) {
        if (i.idInstrumento == m_billetera->idCuentaBancaria) {
            m_instrumento = i;
            return;
        }
    }
}

void RegistrarCobroSheetState::alinearInstrumentoConPermitidos()
{
    const QList<InstrumentoFinanciero> permitidos = instrumentosPermitidos();
    // An empty list keeps the current account. That is the normal case for digital methods, where
    // the wallet has already set it.
    if (permitidos.isEmpty())
        return;
    const bool esta = std::any_of(permitidos.cbegin(), permitidos.cend(), [&](const InstrumentoFinanciero &i) {
        return i.idInstrumento == m_instrumento.idInstrumento;
    });
    if (!esta)
        m_instrumento = permitidos.first();
}

// --- Date, classification, voucher ---

QString RegistrarCobroSheetState::fechaCobroTexto() const
{
    return m_fechaCobro.date().toString(QStringLiteral("dd/MM/yyyy"));
}

bool RegistrarCobroSheetState::listoParaConfirmar() const
{
    // Wallet platforms need a wallet besides the classification; other methods have none to ask
    // for.
    return m_economico && (!esMedioDigital() || m_billetera);
}

void RegistrarCobroSheetState::setVoucher(const std::optional<QString> &fileId, const std::optional<QString> &nombre,
                                          bool subidoAhora)
{
    m_voucherFileId = fileId;
    m_nombrePdfVoucher = nombre;
    m_voucherQuitado = false;
    // The mark is only ever set here, so attaching a stored reference doesn't erase the fact that
    // a file was uploaded earlier in the session.
    if (subidoAhora)
        m_voucherSubidoEnSesion = true;
}

void RegistrarCobroSheetState::setVoucherSubido(const QString &fileId, const std::optional<QString> &nombre,
                                                const QByteArray &pdf, const std::optional<QByteArray> &miniatura)
{
    m_voucherFileId = fileId;
    m_nombrePdfVoucher = noVacio(nombre);
    m_voucherQuitado = false;
    m_voucherSubidoEnSesion = true;
    m_voucherPdfBytes = pdf;
    m_voucherMiniatura = miniatura;
    // Counts the file as already fetched. Its bytes are at hand, so debePrecargarMiniaturaVoucher
    // must not ask for a download even when no thumbnail could be drawn.
    m_precargaIntentadaPara = fileId;
}

void RegistrarCobroSheetState::quitarVoucher()
{
    m_voucherFileId.reset();
    m_nombrePdfVoucher.reset();
    m_voucherMiniatura.reset();
    // An empty file id alone would make voucherParaPersistencia fall back to the draft's stored
    // file and bring the voucher back. This mark tells a removal apart from never having had one.
    m_voucherQuitado = true;
    m_voucherSubidoEnSesion = false;
}

void RegistrarCobroSheetState::setVoucherDescargado(const QByteArray &pdf, const std::optional<QByteArray> &miniatura)
{
    m_voucherPdfBytes = pdf;
    // A failed drawing doesn't erase a thumbnail already shown.
    if (miniatura && !miniatura->isEmpty())
        m_voucherMiniatura = miniatura;
}

bool RegistrarCobroSheetState::debePrecargarMiniaturaVoucher() const
{
    const std::optional<QString> id = noVacio(m_voucherFileId);
    // Blocks a second fetch while one is running and after an attempt for the same id, so a
    // voucher without a thumbnail isn't requested over and over.
    if (!id || m_cargandoMiniaturaVoucher || m_precargaIntentadaPara == id)
        return false;
    return !m_voucherMiniatura || !m_voucherPdfBytes;
}

// --- Read-only view ---

std::optional<Cobro> RegistrarCobroSheetState::cobroMostrado() const
{
    if (!m_params.borradores || m_params.borradores->isEmpty())
        return std::nullopt;
    return m_params.borradores->first();
}

QString RegistrarCobroSheetState::tituloCobroConfirmado() const
{
    const std::optional<Cobro> c = cobroMostrado();
    return c ? QStringLiteral("Cobro #%1").arg(c->idCobro) : QStringLiteral("Cobro confirmado");
}

std::optional<ExcepcionCobro> RegistrarCobroSheetState::excepcionSoloLectura() const
{
    // An exception held by the form takes precedence over the one that came with the collection.
    if (m_excepcion)
        return m_excepcion;
    const std::optional<Cobro> c = cobroMostrado();
    return c ? c->excepcionCobro : std::nullopt;
}

QString RegistrarCobroSheetState::labelTipoCobro(const QString &tipo)
{
    if (tipo == kPagoTotal)
        return QStringLiteral("Pago total");
    if (tipo == kAdelanto)
        return QStringLiteral("Adelanto");
    if (tipo == QLatin1String("otros"))
        return QStringLiteral("Otros");
    return tipo;
}

QString RegistrarCobroSheetState::labelMetodo(const QString &metodo)
{
    if (metodo == QLatin1String("transferencia"))
        return QStringLiteral("Transferencia");
    if (metodo == QLatin1String("deposito"))
        return QStringLiteral("Depósito");
    if (metodo == QLatin1String("efectivo"))
        return QStringLiteral("Efectivo");
    return metodo;
}

QString RegistrarCobroSheetState::labelModoDetraccion(const QString &modo)
{
    const QString m = modo.trimmed().toLower();
    if (m == QLatin1String("cliente"))
        return QStringLiteral("Asume el cliente");
    if (m == QLatin1String("empresa"))
        return QStringLiteral("Asume la empresa");
    if (m == QLatin1String("exonerada"))
        return QStringLiteral("Exonerada");
    // Reached by an absent mode as well as by an unknown one.
    return QStringLiteral("Modo pendiente");
}

QString RegistrarCobroSheetState::labelTipoCobroResumen() const
{
    return labelTipoCobro(m_tipoCobro);
}

QString RegistrarCobroSheetState::labelMedioPagoResumen() const
{
    if (esMedioDigital() && m_billetera) {
        const QString p = m_billetera->plataforma.trimmed();
        if (!p.isEmpty())
            return p.left(1).toUpper() + p.mid(1);
    }
    return labelMetodo(m_metodo);
}

QString RegistrarCobroSheetState::cuentaTexto(const InstrumentoFinanciero &i) const
{
    const QString banco = i.banco.value_or(QString()).trimmed();
    return i.alias + QStringLiteral(" · ") + (banco.isEmpty() ? QStringLiteral("—") : banco);
}

QString RegistrarCobroSheetState::labelCuentaResumen() const
{
    // The wallet's own account is described, as that is the one the save sends. If it isn't in the
    // list its id is shown, rather than m_instrumento, which could name a different account.
    if (esMedioDigital() && m_billetera) {
        for (const InstrumentoFinanciero &i : m_params.cuentas)
            if (i.idInstrumento == m_billetera->idCuentaBancaria)
                return cuentaTexto(i);
        return QStringLiteral("Cuenta instrumento #%1").arg(m_billetera->idCuentaBancaria);
    }
    return cuentaTexto(m_instrumento);
}

QString RegistrarCobroSheetState::labelDetraccionResumen() const
{
    const std::optional<ServicioPendiente> s = servicioDetraccion();
    // servicioDetraccion also returns a service that merely has a decision pending, so the amount
    // has to be checked again before it is displayed.
    if (!s || s->montoDetraccion <= kConDetraccion)
        return {};
    return formatAppCurrency(s->montoDetraccion, s->moneda) + QStringLiteral(" · ")
           + labelModoDetraccion(s->modoDetraccion.value_or(QString()));
}

QString RegistrarCobroSheetState::monedaConsulta() const
{
    // The collection's own currency comes before the service's, and PEN is the fallback when there
    // is neither.
    const std::optional<Cobro> c = cobroMostrado();
    if (c && !c->moneda.trimmed().isEmpty())
        return c->moneda.trimmed();
    return m_params.servicios.isEmpty() ? QStringLiteral("PEN") : m_params.servicios.first().moneda;
}

Decimal RegistrarCobroSheetState::totalConsulta() const
{
    // A decimal comma is accepted, so "150,50" reads as 150.50. Text that can't be read falls back
    // to the amount of the collection shown, and to zero if there is none.
    QString t = m_montoTexto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (const std::optional<Decimal> d = Decimal::fromString(t))
        return *d;
    const std::optional<Cobro> c = cobroMostrado();
    return c ? c->monto : Decimal();
}

QString RegistrarCobroSheetState::clienteConsulta() const
{
    if (singleServicio())
        return servicioActivo().clienteLabel().trimmed();
    const std::optional<Cobro> c = cobroMostrado();
    return c ? c->clienteServicioNombre.value_or(QString()).trimmed() : QString();
}

QString RegistrarCobroSheetState::codigoServicioConsulta() const
{
    // The first code that isn't blank wins: the service's, then the one carried by the collection,
    // then its guide number.
    if (singleServicio())
        if (const std::optional<QString> cod = noVacio(servicioActivo().codigo))
            return *cod;
    const std::optional<Cobro> c = cobroMostrado();
    if (!c)
        return {};
    if (const std::optional<QString> cod = noVacio(c->servicioCodigo))
        return *cod;
    return noVacio(c->servicioGuia).value_or(QString());
}

QString RegistrarCobroSheetState::tituloExcepcion(const ExcepcionCobro &e)
{
    return e.tipo == ExcepcionCobroTipo::exceso ? QStringLiteral("Cobro de más") : QStringLiteral("Cobro de menos");
}

QString RegistrarCobroSheetState::subtituloBannerExcepcion(const ExcepcionCobro &e)
{
    const bool exceso = e.tipo == ExcepcionCobroTipo::exceso;
    // An excess is traced by the amount in custody and a shortfall by the discount. Up to 0.01 the
    // amount is treated as missing and the text goes without a figure.
    const std::optional<Decimal> trazado = exceso ? e.montoCustodia : e.montoDescuento;
    if (trazado && *trazado > kConDetraccion) {
        const QString monto = formatAppCurrency(*trazado, e.moneda);
        return exceso ? QStringLiteral("Excedente ") + monto + QStringLiteral(" en custodia (solo trazabilidad)")
                      : QStringLiteral("Descuento de trazabilidad ") + monto
                            + QStringLiteral("; pendiente en 0 sin alterar factura");
    }
    return exceso ? QStringLiteral("Excedente en custodia (solo trazabilidad)")
                  : QStringLiteral("Descuento de trazabilidad; pendiente en 0 sin alterar factura");
}

// --- Busy mark and footer ---

RegistrarCobroOcupado RegistrarCobroSheetState::ocupado() const
{
    if (m_busy.saving())
        return RegistrarCobroOcupado::guardando;
    // Confirming and applying an exception share the same "working" mark, so m_excepcionEnCurso is
    // what tells them apart.
    if (m_busy.working())
        return m_excepcionEnCurso ? RegistrarCobroOcupado::aplicandoExcepcion : RegistrarCobroOcupado::confirmando;
    return RegistrarCobroOcupado::ninguno;
}

// Starts or ends a busy stage and returns whether it took effect; a caller that gets false when
// starting must not go on with its action.
bool RegistrarCobroSheetState::setOcupado(RegistrarCobroOcupado stage, bool on)
{
    switch (stage) {
    case RegistrarCobroOcupado::ninguno:
        return false;
    case RegistrarCobroOcupado::guardando:
        return m_busy.setSaving(on);
    case RegistrarCobroOcupado::confirmando:
    case RegistrarCobroOcupado::aplicandoExcepcion: {
        const bool excepcion = stage == RegistrarCobroOcupado::aplicandoExcepcion;
        if (on) {
            // When the mark is refused, the function leaves before touching m_excepcionEnCurso, so
            // the action already running keeps its own label.
            if (!m_busy.setWorking(true))
                return false;
            m_excepcionEnCurso = excepcion;
            return true;
        }
        // Only the stage that is running can be ended. A confirmation finishing late can't release
        // the mark of an exception in progress.
        if (ocupado() != stage)
            return false;
        m_excepcionEnCurso = false;
        return m_busy.setWorking(false);
    }
    }
    return false;
}

RegistrarCobroPie RegistrarCobroSheetState::pie(bool derechoConfirmar) const
{
    RegistrarCobroPie p;
    if (soloLectura()) {
        p.soloCerrar = true;
        return p;
    }
    const bool ocupadoAhora = m_busy.busy();
    const bool faltaBilletera = esMedioDigital() && !m_billetera;
    // An upload blocks saving, as the draft would go out without its voucher, but it doesn't block
    // cancelling.
    const bool puedeGuardar = !ocupadoAhora && !m_subiendoVoucher && !faltaBilletera;
    p.puedeCancelar = !ocupadoAhora;
    p.puedeGuardar = puedeGuardar;
    // A new collection has nothing stored to confirm or to except, so those buttons keep their
    // defaults.
    if (!enEdicionBorrador())
        return p;
    // The exception takes the place of confirming: with 300 typed and 50 pending on a collected
    // pago_total draft, only the exception is offered. Once it is recorded, confirming can open
    // again.
    p.muestraExcepcion = contextoCobradoPagoTotalBorrador() && excepcionPendienteAntesConfirmar();
    p.puedeConfirmar = !p.muestraExcepcion && puedeGuardar && puedeConfirmarTrasExcepcion() && derechoConfirmar;
    p.puedeExcepcion = p.muestraExcepcion && puedeGuardar && derechoConfirmar;
    return p;
}

// --- Saving ---

RegistrarCobroPreparacion RegistrarCobroSheetState::prepararDatosCobro(bool formularioValido,
                                                                       bool economicoValido) const
{
    // Returns the data only after every check has passed; otherwise datos stays empty and the
    // first failing check supplies the notice. The checks run from what blocks the whole sheet to
    // what concerns the amount.
    RegistrarCobroPreparacion out;
    if (debeElegirDetraccion()) {
        out.aviso = QStringLiteral("Elige quién asume la detracción antes de registrar el cobro.");
        return out;
    }
    if (m_subiendoVoucher) {
        out.aviso = QStringLiteral("Espera a que termine de subir el voucher.");
        return out;
    }
    // Returned without a notice because the fields already show their own errors.
    if (!formularioValido || !economicoValido)
        return out;
    const bool digital = esMedioDigital();
    if (digital && !m_billetera) {
        out.aviso = QStringLiteral("Para usar ") + labelDePlataforma(m_metodo)
                    + QStringLiteral(" necesitas vincular una billetera en Mi Empresa.");
        out.irABilleteras = true;
        return out;
    }

    RegistrarCobroPreparado d;
    // For a digital method the wallet's linked account is used directly, because m_instrumento may
    // lag behind when that account isn't in the list.
    d.idLibro = digital ? m_billetera->idCuentaBancaria : m_instrumento.idInstrumento;
    if (digital) {
        d.idBilleteraBody = m_billetera->idBilletera;
        d.medioPagoBody = m_metodo;
    }
    if (m_economico)
        d.idEconomico = m_economico->idEconomico;
    // Set only for a single service. The checks below read it only in that case, and cobroPara
    // treats its absence as "collect each service's balance".
    if (singleServicio())
        d.montoSingle = montoTecleado();
    d.ref = noVacio(m_referencia);
    d.voucherFileId = noVacio(m_voucherFileId);
    d.voucherNombre = noVacio(m_nombrePdfVoucher);

    if (singleServicio()) {
        const ServicioPendiente &s = m_params.servicios.first();
        const Decimal monto = *d.montoSingle;
        if (monto <= Decimal()) {
            out.aviso = QStringLiteral("El monto debe ser mayor a 0.");
            return out;
        }
        if (s.montoTotal > kConTotal) {
            const std::optional<Decimal> tope = topeMontoCobroServicio(s);
            if (tope && monto > *tope + kDifiere && !contextoCobradoPagoTotalBorrador()) {
                out.aviso = QStringLiteral("El monto no puede superar ") + dosDecimales(*tope) + QLatin1Char(' ')
                            + s.moneda;
                return out;
            }
        }
    }
    if (m_tipoCobro == kAdelanto) {
        // With several services each one is collected for its full balance, which contradicts an
        // advance.
        if (!singleServicio()) {
            out.aviso = QStringLiteral("El tipo Adelanto no aplica cuando liquidas el pendiente completo de cada "
                                       "servicio. Elige Pago total u Otros.");
            return out;
        }
        const ServicioPendiente &s = m_params.servicios.first();
        // An advance must leave something to pay: with 500 pending, 499.99 is refused and 499.98
        // goes through.
        if (s.montoTotal > kConTotal && montoLiquidaPendiente(*d.montoSingle, s.pendiente)) {
            out.aviso = QStringLiteral("Si cobras el monto total pendiente, elige Pago total u Otros, no Adelanto.");
            return out;
        }
    }
    out.datos = d;
    return out;
}

RegistrarCobroVoucher RegistrarCobroSheetState::voucherParaPersistencia(const std::optional<Cobro> &borrador,
                                                                       const RegistrarCobroPreparado &datos) const
{
    RegistrarCobroVoucher v;
    // An explicit removal comes first; checked later, the draft's stored file would be sent again.
    if (m_voucherQuitado)
        return v;
    const QString voucherPdf = QStringLiteral("voucher.pdf");
    if (const std::optional<QString> id = noVacio(datos.voucherFileId)) {
        v.fileId = id;
        v.nombre = noVacio(datos.voucherNombre).value_or(voucherPdf);
        return v;
    }
    // If the form has no file, the one stored with the draft is sent again, so saving other
    // changes doesn't lose it.
    if (borrador) {
        if (const std::optional<QString> id = noVacio(borrador->cobroFileId)) {
            v.fileId = id;
            v.nombre = noVacio(borrador->nombrePdfVoucher).value_or(voucherPdf);
        }
    }
    return v;
}

CobroNuevo RegistrarCobroSheetState::cobroPara(const ServicioPendiente &s, const RegistrarCobroPreparado &datos,
                                              bool confirmarMontoAlto) const
{
    CobroNuevo c;
    c.fechaCobro = m_fechaCobro.date();
    // Only a single service uses the typed amount. With services pending 100 and 50, two
    // collections of 100 and 50 are built, whatever the total field says.
    c.monto = datos.montoSingle && singleServicio() ? *datos.montoSingle : s.pendiente;
    c.moneda = s.moneda;
    c.metodo = m_metodo;
    c.medioPago = datos.medioPagoBody;
    c.idBilletera = datos.idBilleteraBody;
    c.idInstrumentoLibro = datos.idLibro;
    c.idTercero = s.idCliente;
    c.idServicio = s.idServicio;
    c.referencia = datos.ref;
    c.tipoCobro = m_tipoCobro;
    // The draft is looked up by service and type, so each collection falls back to its own stored
    // voucher and not to another service's.
    const RegistrarCobroVoucher v = voucherParaPersistencia(borradorParaServicioYTipo(s.idServicio, m_tipoCobro), datos);
    c.cobroFileId = v.fileId;
    c.nombrePdfVoucher = v.nombre;
    c.idEconomico = datos.idEconomico;
    c.confirmarMontoAlto = confirmarMontoAlto;
    return c;
}

std::optional<QString> RegistrarCobroSheetState::avisoConfirmar(bool derechoConfirmar) const
{
    // The first unmet condition is the one reported. The right to confirm goes first, since
    // without it completing the form would not help.
    if (!derechoConfirmar)
        return QStringLiteral("Solo el titular o un usuario administrativo puede confirmar en firme.");
    if (!listoParaConfirmar())
        return QStringLiteral("Completa rubro económico y medio de pago antes de confirmar.");
    if (hayDesfasePagoTotal() && !m_excepcion)
        return QStringLiteral("El monto difiere del pendiente. Aplica la excepción antes de confirmar.");
    // Can't coincide with the mismatch above, because hayDesfasePagoTotal is false while the type
    // has unsaved changes.
    if (hayCambiosTipoSinGuardar())
        return QStringLiteral("Guarda los cambios del tipo de cobro antes de confirmar.");
    return std::nullopt;
}

std::optional<QString> RegistrarCobroSheetState::avisoExcepcion() const
{
    if (!listoParaConfirmar())
        return QStringLiteral("Guarda el borrador antes de aplicar la excepción.");
    return std::nullopt;
}

QString RegistrarCobroSheetState::textoConfirmado() const
{
    if (!singleServicio())
        return QString::number(m_borradores.size()) + QStringLiteral(" cobros confirmados");
    // Reads the refreshed service, so a decision taken in this same session is reflected in the
    // message.
    for (const ServicioPendiente &s : serviciosActivos())
        if (normalizado(s.modoDetraccion) == QLatin1String("cliente"))
            return QStringLiteral("Cobro confirmado. Depósito de detracción registrado en cuenta sistema.");
    return QStringLiteral("Cobro confirmado");
}

// Tells the direction of a mismatch, not whether there is one: false covers both a shortfall and
// an exact amount. On a draft with 300 typed, a pending balance of -20 gives a cap of 280 and an
// excess, while 50 pending gives a cap of 350 and no excess.
bool RegistrarCobroSheetState::esExceso() const
{
    const std::optional<Decimal> tope = topeMontoCobroServicio(servicioActivo());
    return tope && montoTecleado() > *tope + kDifiere;
}
