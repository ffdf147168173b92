/*
 * Keeps the form's nature, method, account, wallet and currency in agreement and turns them into
 * what a save sends. The constructor applies the prefilled values, then lays a draft over them,
 * and last runs the same checks that a later change of nature runs: method, then allowed account,
 * then wallet. The wallets arrive afterwards through aplicarBilleteras, and until then a wallet
 * method counts as an ordinary one, because esMedioDigital looks it up in the loaded list.
 * preparar reads the result without changing it and returns either a warning text or the data to
 * send.
 */
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_state.h"

#include "core/formatting/app_format.h"
#include "core/io/local_document.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"

#include <algorithm>

namespace {

// Missing and blank text both come back as an empty string, so callers need a single isEmpty test.
QString limpio(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The trimmed lower-case name is the key compared with m_metodo, which elegirMetodo normalizes the
// same way: " Yape " and "yape" are one platform.
QString plataformaDe(const BilleteraDigital &b)
{
    return b.plataforma.trimmed().toLower();
}

// Asked both for showing the wallet row and for dropping a wallet method, so the two cannot
// disagree about a nature.
bool ofreceBilleterasLa(const QString &naturaleza)
{
    return naturaleza == QLatin1String("prestamo") || naturaleza == QLatin1String("aporte_capital");
}

// The ledger id given by the filter wins when it is at least 1, then the account's own id under
// the same condition. A ledger of 0 on account 7 gives 7; with both at 0 there is none and the
// caller picks the fallback.
std::optional<qint64> libroDe(const CuentaBancaria &c)
{
    if (const std::optional<qint64> id = FinanzasCuentaFilters::idInstrumentoLibro(c); id && *id >= 1)
        return id;
    return c.idCuenta >= 1 ? std::optional<qint64>(c.idCuenta) : std::nullopt;
}

} // namespace

const QString RegistrarIngresoFinancieroState::kSinCajaChica =
    QStringLiteral("No hay caja chica configurada. Agrégala en Mi Empresa.");

RegistrarIngresoFinancieroState::RegistrarIngresoFinancieroState(RegistrarIngresoFinancieroInputs inputs, QDate hoy)
    : m_in(std::move(inputs))
    , m_fecha(hoy)
{
    tomarCuenta(m_in.cuentaInicial);
    if (m_moneda.isEmpty())
        m_moneda = QStringLiteral("PEN");
    // Concept and subtype are looked up as a pair. A pair without an option leaves the default
    // nature, "prestamo".
    const QString concepto = limpio(m_in.conceptoInicial);
    if (!concepto.isEmpty()) {
        const QString subtipo = limpio(m_in.subtipoInicial);
        if (const auto o = ConceptoFinancieroAdministrativo::opcionPorConceptoYSubtipo(
                concepto, subtipo.isEmpty() ? std::nullopt : std::optional<QString>(subtipo)))
            m_naturaleza = o->id;
    }
    if (const QString monto = limpio(m_in.montoInicial); !monto.isEmpty())
        m_montoTexto = monto;
    // Applied after the prefilled values so that the draft's amount, currency and method replace
    // them.
    if (m_in.cobroBorrador) {
        const QString estado = m_in.cobroBorrador->estado.trimmed().toLower();
        // A blank state counts as a draft; text other than "borrador" opens the income read-only.
        m_etapa = estado.isEmpty() || estado == QLatin1String("borrador") ? Etapa::borrador : Etapa::soloLectura;
        aplicarBorrador(*m_in.cobroBorrador);
    }
    // No wallets are loaded at this point, so a draft's wallet method is kept here and is first
    // recognized when aplicarBilleteras runs.
    ensureMetodoPermitido();
}

// Copies the stored income over the fields. A missing date, reference or unknown concept leaves
// what the constructor had already set.
void RegistrarIngresoFinancieroState::aplicarBorrador(const Cobro &c)
{
    if (c.fechaCobro)
        m_fecha = *c.fechaCobro;
    m_montoTexto = c.monto.toString(2);
    m_moneda = c.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : c.moneda.trimmed();
    // A present medioPago is taken even if blank, and then the method becomes "transferencia";
    // c.metodo counts when medioPago is absent.
    const QString metodo = (c.medioPago ? *c.medioPago : c.metodo).trimmed().toLower();
    m_metodo = metodo.isEmpty() ? QStringLiteral("transferencia") : metodo;
    if (const QString ref = limpio(c.referencia); !ref.isEmpty())
        m_referencia = ref;
    m_nombrePdf = c.nombrePdfVoucher;
    m_fileId = c.cobroFileId;
    if (const auto o = ConceptoFinancieroAdministrativo::opcionPorConceptoYSubtipo(c.conceptoFinanciero, c.tipoCobro))
        m_naturaleza = o->id;
    // The stored id may be a ledger id or a plain account id, so both are compared. Without a
    // match the initial account stays.
    if (c.idInstrumentoLibro) {
        for (const CuentaBancaria &cuenta : m_in.cuentas)
            if (libroDe(cuenta) == c.idInstrumentoLibro || cuenta.idCuenta == *c.idInstrumentoLibro) {
                // Assigned directly and not through tomarCuenta, which would replace the draft's
                // currency with the account's.
                m_cuenta = cuenta;
                break;
            }
    }
    if (c.idEconomico)
        m_economico = EconomicoItem{*c.idEconomico, limpio(c.economicoGenerica), limpio(c.economicoEspecifica), {}};
}

QString RegistrarIngresoFinancieroState::titulo() const
{
    return m_in.cobroBorrador ? QStringLiteral("Editar ingreso administrativo")
                              : QStringLiteral("Registrar ingreso financiero");
}

QList<RegistrarIngresoFinancieroState::Accion> RegistrarIngresoFinancieroState::acciones() const
{
    switch (m_etapa) {
    case Etapa::nuevo:
        return {Accion::cancelar, Accion::guardarBorrador};
    case Etapa::borrador:
        return {Accion::guardar, Accion::confirmar};
    case Etapa::soloLectura:
        break;
    }
    return {Accion::confirmado};
}

// An unknown id falls back to "prestamo". The option list must keep that id, because the fallback
// is dereferenced without a test.
OpcionTipoIngresoAdministrativo RegistrarIngresoFinancieroState::opcionNaturaleza() const
{
    if (const auto o = ConceptoFinancieroAdministrativo::opcionPorId(m_naturaleza))
        return *o;
    return *ConceptoFinancieroAdministrativo::opcionPorId(QStringLiteral("prestamo"));
}

QString RegistrarIngresoFinancieroState::naturalezaFijaTitulo() const
{
    return ConceptoFinancieroAdministrativo::labelForDisplay(conceptoEscrito(), subtipoEscrito());
}

// Ignored for a locked nature or an unknown id. A change can withdraw the wallets, so the method,
// account and wallet are checked again afterwards.
void RegistrarIngresoFinancieroState::elegirNaturaleza(const QString &id)
{
    if (id.isEmpty() || m_in.naturalezaFija || !ConceptoFinancieroAdministrativo::opcionPorId(id))
        return;
    m_naturaleza = id;
    ensureMetodoPermitido();
}

// While the nature is locked the prefilled text is written as it came, even when it matched no
// option. This and subtipoEscrito fall back separately: a locked concept with a blank subtype
// takes the subtype of the current option.
QString RegistrarIngresoFinancieroState::conceptoEscrito() const
{
    if (m_in.naturalezaFija && !limpio(m_in.conceptoInicial).isEmpty())
        return limpio(m_in.conceptoInicial);
    return opcionNaturaleza().conceptoFinanciero;
}

QString RegistrarIngresoFinancieroState::subtipoEscrito() const
{
    if (m_in.naturalezaFija && !limpio(m_in.subtipoInicial).isEmpty())
        return limpio(m_in.subtipoInicial);
    return opcionNaturaleza().subtipoFinanciero;
}

std::optional<QString> RegistrarIngresoFinancieroState::subtipoParaSelector() const
{
    const QString s = subtipoEscrito();
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

QList<MetodoIngresoOpcion> RegistrarIngresoFinancieroState::metodosBase()
{
    return {{QStringLiteral("transferencia"), QStringLiteral("Transferencia"), QStringLiteral("account_balance")},
            {QStringLiteral("deposito"), QStringLiteral("Depósito"), QStringLiteral("savings")},
            {QStringLiteral("efectivo"), QStringLiteral("Efectivo"), QStringLiteral("payments")}};
}

MetodoIngresoOpcion RegistrarIngresoFinancieroState::metodoDePlataforma(const QString &plataforma)
{
    const QString p = plataforma.trimmed().toLower();
    if (p == QLatin1String("yape"))
        return {p, QStringLiteral("Yape"), QStringLiteral("smartphone")};
    if (p == QLatin1String("plin"))
        return {p, QStringLiteral("Plin"), QStringLiteral("phone_android")};
    if (p == QLatin1String("paypal"))
        return {p, QStringLiteral("PayPal"), QStringLiteral("public")};
    if (p == QLatin1String("wise"))
        return {p, QStringLiteral("Wise"), QStringLiteral("public")};
    // A platform outside the four known ones is labelled by its own name, "otra" as "Otra". The
    // empty test protects the access to the first letter.
    QString label = p;
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return {p, label, QStringLiteral("account_balance_wallet")};
}

// True when an active loaded wallet has the current method as its platform, so it is false while
// the wallets are still loading.
bool RegistrarIngresoFinancieroState::esMedioDigital() const
{
    return std::any_of(m_billeteras.cbegin(), m_billeteras.cend(),
                       [this](const BilleteraDigital &b) { return plataformaDe(b) == m_metodo; });
}

void RegistrarIngresoFinancieroState::elegirMetodo(const QString &id)
{
    if (id.isEmpty())
        return;
    m_metodo = id.trimmed().toLower();
    // The account comes first and the wallet second: the account linked to the wallet has to
    // replace whatever the first step picked.
    ensureCuentaPermitida();
    sincronizarBilleteraConMedio();
}

bool RegistrarIngresoFinancieroState::ofreceBilleteras() const
{
    return ofreceBilleterasLa(m_naturaleza) && !esEfectivo();
}

// Replaces the wallets with the active ones and collects their platforms in the order received,
// without repeats.
void RegistrarIngresoFinancieroState::aplicarBilleteras(const QList<BilleteraDigital> &billeteras)
{
    m_billeteras.clear();
    QStringList plataformas;
    for (const BilleteraDigital &b : billeteras) {
        if (!b.esActivo)
            continue;
        m_billeteras << b;
        const QString p = plataformaDe(b);
        if (!p.isEmpty() && !plataformas.contains(p))
            plataformas << p;
    }
    m_cargandoBilleteras = false;
    // Favourites are filled when there are none, so a reload keeps an earlier choice. Of five
    // platforms, the first four are taken.
    if (m_favoritas.isEmpty())
        m_favoritas = plataformas.mid(0, kMaxFavoritas);
    // A method chosen or stored before the load may only now prove to be a wallet, and then its
    // wallet and account are set here.
    sincronizarBilleteraConMedio();
}

QStringList RegistrarIngresoFinancieroState::favoritasOrdenadas() const
{
    QStringList out = m_favoritas;
    out.sort();
    return out;
}

QStringList RegistrarIngresoFinancieroState::plataformas() const
{
    QStringList out;
    for (const BilleteraDigital &b : m_billeteras) {
        const QString p = plataformaDe(b);
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    }
    out.sort();
    return out;
}

// Works on the caller's copy, so nothing changes until aplicarFavoritas. With four ticked, a new
// tick returns the list as it was, while unticking still works.
QStringList RegistrarIngresoFinancieroState::marcarFavorita(QStringList copia, const QString &plataforma, bool marcada)
{
    if (!marcada)
        copia.removeAll(plataforma);
    else if (!copia.contains(plataforma) && copia.size() < kMaxFavoritas)
        copia << plataforma;
    return copia;
}

void RegistrarIngresoFinancieroState::aplicarFavoritas(const QStringList &favoritas)
{
    m_favoritas = favoritas;
    // A wallet method whose platform was just hidden could no longer be seen as chosen, so it
    // returns to transfer.
    if (esMedioDigital() && !m_favoritas.contains(m_metodo)) {
        m_metodo = QStringLiteral("transferencia");
        m_billeteraSeleccionada.reset();
    }
}

QString RegistrarIngresoFinancieroState::textoSinBilleteras() const
{
    return m_billeteras.isEmpty() ? QStringLiteral("Sin billeteras configuradas en Mi Empresa.")
                                  : QStringLiteral("Ninguna billetera seleccionada para mostrar.");
}

QList<CuentaBancaria> RegistrarIngresoFinancieroState::cuentasPermitidas() const
{
    return FinanzasCuentaFilters::permitidasPorMedio(m_in.cuentas, esEfectivo(), esMedioDigital());
}

// The currency follows the account; an account with a blank currency leaves the present one.
void RegistrarIngresoFinancieroState::tomarCuenta(const CuentaBancaria &c)
{
    m_cuenta = c;
    if (!c.moneda.trimmed().isEmpty())
        m_moneda = c.moneda.trimmed();
}

// Searches the accounts allowed for the current method, so an id outside them changes nothing.
void RegistrarIngresoFinancieroState::elegirCuenta(qint64 idCuenta)
{
    for (const CuentaBancaria &c : cuentasPermitidas())
        if (c.idCuenta == idCuenta) {
            tomarCuenta(c);
            return;
        }
}

// The wallet's own account id wins over m_cuenta. They differ when that account is not in the
// list, since alinearCuentaConBilletera then finds nothing to take.
qint64 RegistrarIngresoFinancieroState::idCuentaReceptora() const
{
    if (esMedioDigital() && m_billeteraSeleccionada)
        return m_billeteraSeleccionada->idCuentaBancaria;
    return m_cuenta.idCuenta;
}

QString RegistrarIngresoFinancieroState::etiquetaCuenta(const CuentaBancaria &c)
{
    const QString banco = c.banco.trimmed().isEmpty() ? QStringLiteral("Cuenta %1").arg(c.idCuenta) : c.banco.trimmed();
    return banco + QStringLiteral(" · ") + formatCurrencySymbolLabel(c.moneda);
}

QString RegistrarIngresoFinancieroState::cuentaBloqueadaEtiqueta() const
{
    return QStringLiteral("Cuenta destino (vinculada a ") + m_metodo.toUpper() + QLatin1Char(')');
}

QString RegistrarIngresoFinancieroState::cuentaBloqueadaTexto() const
{
    // Looks in the full account list, not the allowed one. An account that is not there is shown
    // by its id, and 0 stands for no wallet.
    const qint64 id = m_billeteraSeleccionada ? m_billeteraSeleccionada->idCuentaBancaria : 0;
    for (const CuentaBancaria &c : m_in.cuentas)
        if (c.idCuenta == id)
            return etiquetaCuenta(c);
    return QStringLiteral("Cuenta id ") + QString::number(id);
}

std::optional<QString> RegistrarIngresoFinancieroState::avisoSinCuentas() const
{
    // A wallet method needs no notice because its account comes with the wallet.
    if (esMedioDigital() || !cuentasPermitidas().isEmpty())
        return std::nullopt;
    return esEfectivo() ? kSinCajaChica : QStringLiteral("No hay cuentas bancarias configuradas.");
}

QString RegistrarIngresoFinancieroState::cuentaSelectorEtiqueta() const
{
    return esEfectivo() ? QStringLiteral("Caja chica") : QStringLiteral("Cuenta destino");
}

void RegistrarIngresoFinancieroState::ensureMetodoPermitido()
{
    if (!ofreceBilleterasLa(m_naturaleza) && esMedioDigital())
        m_metodo = QStringLiteral("transferencia");
    ensureCuentaPermitida();
    // Also clears a wallet the method no longer names.
    sincronizarBilleteraConMedio();
}

// Keeps the current account if the method still allows it, otherwise takes the first allowed one
// along with its currency. With none allowed the old account stays, and preparar stops the save
// for cash.
void RegistrarIngresoFinancieroState::ensureCuentaPermitida()
{
    const QList<CuentaBancaria> permitidas = cuentasPermitidas();
    if (permitidas.isEmpty())
        return;
    for (const CuentaBancaria &c : permitidas)
        if (c.idCuenta == m_cuenta.idCuenta)
            return;
    tomarCuenta(permitidas.first());
}

void RegistrarIngresoFinancieroState::sincronizarBilleteraConMedio()
{
    // Cleared first so that leaving a wallet method leaves no old wallet behind. If two wallets
    // share the platform, the first in the list is taken.
    m_billeteraSeleccionada.reset();
    if (!esMedioDigital())
        return;
    for (const BilleteraDigital &b : m_billeteras)
        if (plataformaDe(b) == m_metodo) {
            m_billeteraSeleccionada = b;
            alinearCuentaConBilletera();
            return;
        }
}

// Needs m_billeteraSeleccionada to be set; its one caller assigns it just before.
void RegistrarIngresoFinancieroState::alinearCuentaConBilletera()
{
    for (const CuentaBancaria &c : m_in.cuentas)
        if (c.idCuenta == m_billeteraSeleccionada->idCuentaBancaria) {
            tomarCuenta(c);
            return;
        }
}

const NumberFieldRule &RegistrarIngresoFinancieroState::reglaMonto()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const NumberFieldRule rule = [] {
        NumberFieldRule r;
        r.required = true;
        r.range = NumberFieldRule::Range::aboveZero;
        r.requiredMessage = QStringLiteral("Ingresa el monto");
        r.invalidMessage = QStringLiteral("El monto debe ser mayor a 0");
        return r;
    }();
    return rule;
}

std::optional<QString> RegistrarIngresoFinancieroState::problemaVoucher(const QByteArray &bytes)
{
    // Size is tested before content so that a tiny file gets the "empty" message: 99 bytes stop
    // here, 100 go on to the PDF test.
    if (bytes.size() < 100)
        return QStringLiteral("El PDF parece vacío o no se pudo leer.");
    if (!looksPdfBytes(bytes))
        return QStringLiteral("Selecciona un archivo PDF válido.");
    return std::nullopt;
}

void RegistrarIngresoFinancieroState::voucherSubido(const QString &fileId, const QString &nombre)
{
    m_fileId = fileId;
    m_nombrePdf = nombre;
}

void RegistrarIngresoFinancieroState::quitarVoucher()
{
    if (soloLectura())
        return;
    // Clearing is requested when the stored draft has a file. A voucher uploaded in this session
    // to an income without one is just forgotten.
    if (m_in.cobroBorrador && !limpio(m_in.cobroBorrador->cobroFileId).isEmpty())
        m_limpiarVoucher = true;
    m_nombrePdf.reset();
    m_fileId.reset();
}

QString RegistrarIngresoFinancieroState::idDocumentoVoucher() const
{
    const QString id = m_in.cobroBorrador ? QString::number(m_in.cobroBorrador->idCobro) : QStringLiteral("nuevo");
    return QStringLiteral("ingreso_voucher_") + id + QLatin1Char('_') + limpio(m_fileId);
}

std::variant<QString, RegistrarIngresoFinancieroState::Envio>
RegistrarIngresoFinancieroState::preparar(bool confirmarMontoAlto) const
{
    // The text is read again here, so a save does not depend on the field having checked it.
    const NumberFieldReading monto = readMontoField(m_montoTexto, reglaMonto());
    if (!monto.ok() || !monto.value)
        return QStringLiteral("Indica un monto mayor a cero.");
    if (esEfectivo() && cuentasPermitidas().isEmpty())
        return kSinCajaChica;
    const bool digital = esMedioDigital();
    const qint64 receptora = idCuentaReceptora();
    Envio envio;
    IngresoFinancieroNuevo &i = envio.ingreso;
    i.fechaCobro = m_fecha;
    i.monto = *monto.value;
    i.moneda = m_moneda;
    i.metodo = m_metodo;
    if (digital && m_billeteraSeleccionada)
        i.idBilletera = m_billeteraSeleccionada->idBilletera;
    // A ledger fixed by the inputs wins. Otherwise the receiving account's ledger is used: account
    // 7 with ledger 31 writes 31, and an account missing from the list writes its own id.
    if (m_in.idInstrumentoLibro) {
        i.idInstrumentoLibro = *m_in.idInstrumentoLibro;
    } else {
        i.idInstrumentoLibro = receptora;
        for (const CuentaBancaria &c : m_in.cuentas)
            if (c.idCuenta == receptora) {
                i.idInstrumentoLibro = libroDe(c).value_or(receptora);
                break;
            }
    }
    if (const QString ref = m_referencia.trimmed(); !ref.isEmpty())
        i.referencia = ref;
    i.nombrePdfVoucher = m_nombrePdf;
    i.cobroFileId = m_fileId;
    i.conceptoFinanciero = conceptoEscrito();
    i.subtipoFinanciero = subtipoEscrito();
    i.confirmarMontoAlto = confirmarMontoAlto;
    if (m_economico)
        i.idEconomico = m_economico->idEconomico;
    if (m_in.cobroBorrador) {
        IngresoFinancieroCambio cambio;
        cambio.idCobro = m_in.cobroBorrador->idCobro;
        // This is a copy, so fields of the income must be filled before this point to reach the
        // change.
        cambio.datos = i;
        cambio.idCuentaEmpresa = receptora;
        // A voucher uploaded after the removal cancels the clearing, because the new file id
        // replaces the old one.
        cambio.limpiarVoucher = m_limpiarVoucher && limpio(m_fileId).isEmpty();
        envio.cambio = cambio;
    }
    return envio;
}

QString RegistrarIngresoFinancieroState::textoExito(bool confirmar) const
{
    if (confirmar)
        return QStringLiteral("Ingreso confirmado");
    return m_in.cobroBorrador ? QStringLiteral("Borrador actualizado") : QStringLiteral("Ingreso guardado como borrador");
}
