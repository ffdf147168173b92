// The payment sheet's form state: vouchers, suppliers, voucher modes and
// what a save sends.
#include "features/modules/pagos/forms/registrar_pago_form.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_context.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr Decimal kUnCentavo = Decimal::fromUnits(100);
// Ten units wider than kUnCentavo, so a one-centavo difference between the total and the sum of
// the lines still passes while a difference of two is refused.
constexpr Decimal kToleranciaTotales = Decimal::fromUnits(110);

RegistrarPagoPreparacion rechazo(QString aviso, RegistrarPagoDestino destino = RegistrarPagoDestino::ninguno)
{
    return {std::nullopt, std::move(aviso), destino};
}

// Looks in `a` first, so its copy of an expense wins when both lists hold the id. The pointer goes
// into the caller's list and holds only while that list lives unchanged; null means neither list
// has the expense.
const GastoPendiente *buscarGasto(qint64 id, const QList<GastoPendiente> &a, const QList<GastoPendiente> &b)
{
    for (const QList<GastoPendiente> *lista : {&a, &b})
        for (const GastoPendiente &g : *lista)
            if (g.idGasto == id)
                return &g;
    return nullptr;
}

} // namespace

void RegistrarPagoForm::quitarVoucher(int indice)
{
    // An index out of range is ignored. Removing index 0 makes the next voucher the primary one,
    // since voucherPrimario takes whichever comes first.
    if (indice >= 0 && indice < m_vouchers.size())
        m_vouchers.removeAt(indice);
}

std::optional<PagoVoucherRef> RegistrarPagoForm::voucherPrimario() const
{
    if (m_vouchers.isEmpty())
        return std::nullopt;
    return PagoVoucherRef{m_vouchers.first().fileId, m_vouchers.first().nombre};
}

std::optional<Proveedor> RegistrarPagoForm::proveedorElegido(qint64 idGasto) const
{
    const auto it = m_proveedores.constFind(idGasto);
    if (it == m_proveedores.cend())
        return std::nullopt;
    return *it;
}

void RegistrarPagoForm::setProveedorElegido(qint64 idGasto, const std::optional<Proveedor> &p)
{
    // Having no entry is how "no supplier chosen" is stored, so clearing the choice removes the
    // key instead of storing an empty supplier that proveedorElegido would return as a real one.
    if (p)
        m_proveedores.insert(idGasto, *p);
    else
        m_proveedores.remove(idGasto);
}

QString RegistrarPagoForm::fechaPagoTexto() const
{
    return m_fechaPago ? m_fechaPago->toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// --- Voucher modes ---

RegistrarPagoSegComp RegistrarPagoForm::segCompMultiActual() const
{
    // Must be tested before m_comprobantePorGasto: free grouping clears that flag too, so with the
    // tests swapped it would be reported as paraTodos.
    if (m_agrupacionLibre)
        return RegistrarPagoSegComp::agrupacionLibre;
    if (!m_comprobantePorGasto)
        return RegistrarPagoSegComp::paraTodos;
    // sinComprobante has no flag of its own; it shares m_comprobantePorGasto with cadaGasto and is
    // told apart by every expense's mark being false. If all the expenses are fixed without a
    // voucher, choosing cadaGasto therefore reads back as sinComprobante.
    const bool ninguno = std::none_of(m_gastos.cbegin(), m_gastos.cend(),
                                      [this](const GastoPendiente &g) { return requiereComprobante(g.idGasto); });
    return ninguno ? RegistrarPagoSegComp::sinComprobante : RegistrarPagoSegComp::cadaGasto;
}

void RegistrarPagoForm::reiniciarRequiereComprobante()
{
    // Overwrites the marks set by hand for the expenses of the sheet: each goes back to true,
    // except those fixed without a voucher.
    for (const GastoPendiente &g : std::as_const(m_gastos))
        m_requiereComprobante.insert(g.idGasto, !comprobanteFijadoSin(g));
}

bool RegistrarPagoForm::aplicarSegCompMulti(RegistrarPagoSegComp modo)
{
    bool abrirDialogo = false;
    // Each mode sets both flags, so nothing of the previous mode survives. The plan is dropped by
    // every mode but free grouping, because metaJsonParaGuardar passes on m_grupos whenever it is
    // set.
    switch (modo) {
    case RegistrarPagoSegComp::paraTodos:
        m_agrupacionLibre = false;
        m_comprobantePorGasto = false;
        m_grupos.reset();
        reiniciarRequiereComprobante();
        break;
    case RegistrarPagoSegComp::cadaGasto:
        m_agrupacionLibre = false;
        m_comprobantePorGasto = true;
        m_grupos.reset();
        reiniciarRequiereComprobante();
        break;
    // A plan made earlier is kept here. With none yet, the mode is already active before the
    // dialog is filled in, and validarAgrupacionLibreParaGuardar holds back the save until groups
    // exist.
    case RegistrarPagoSegComp::agrupacionLibre:
        m_agrupacionLibre = true;
        m_comprobantePorGasto = false;
        reiniciarRequiereComprobante();
        abrirDialogo = true;
        break;
    case RegistrarPagoSegComp::sinComprobante:
        m_agrupacionLibre = false;
        m_comprobantePorGasto = true;
        m_grupos.reset();
        for (const GastoPendiente &g : std::as_const(m_gastos))
            m_requiereComprobante.insert(g.idGasto, false);
        break;
    }
    asegurarRepartoManualMulti();
    return abrirDialogo;
}

std::optional<QString> RegistrarPagoForm::validarAgrupacionLibreParaGuardar() const
{
    if (!m_agrupacionLibre)
        return std::nullopt;
    if (!m_grupos || m_grupos->isEmpty())
        return QStringLiteral("Configura la agrupación de comprobantes antes de guardar.");
    // Gathers the ids of all groups in one set, noting an id met twice. With groups {1, 2} and {2,
    // 3}, expense 2 sets `repetido`, whether the repeat is across groups or inside one.
    QSet<qint64> enPlan;
    bool repetido = false;
    for (const ComprobanteGrupoAgrupacion &g : std::as_const(*m_grupos))
        for (const qint64 id : g.idsGasto) {
            if (enPlan.contains(id))
                repetido = true;
            enPlan.insert(id);
        }
    QSet<qint64> delSheet;
    for (const GastoPendiente &g : std::as_const(m_gastos)) {
        delSheet.insert(g.idGasto);
        // Uses the same one-centavo threshold as items(), so just the expenses that will really be
        // sent must be in the plan. This refusal comes before the one for repeated or foreign ids.
        if (montoGastoParaAgrupacion(g.idGasto) > kUnCentavo && !enPlan.contains(g.idGasto))
            return QStringLiteral("La agrupación debe incluir todos los gastos del pago.");
    }
    // An expense of the sheet left without an amount may stay in the plan;
    // it is simply not saved in any group.
    const bool ajeno = std::any_of(enPlan.cbegin(), enPlan.cend(), [&](qint64 id) { return !delSheet.contains(id); });
    if (repetido || ajeno)
        return QStringLiteral("Hay gastos duplicados o ajenos en la agrupación.");
    return std::nullopt;
}

// --- Saving ---

bool RegistrarPagoForm::requiereComprobanteParaItem(qint64 idGasto) const
{
    // An expense fixed without a voucher gives false whatever the mode. The shared modes after it
    // give true without reading the expense's own mark, which counts only for a single expense or
    // in the per-expense modes.
    for (const GastoPendiente &g : m_gastos)
        if (g.idGasto == idGasto && comprobanteFijadoSin(g))
            return false;
    if (m_agrupacionLibre)
        return true;
    if (m_gastos.size() > 1 && !m_comprobantePorGasto)
        return true;
    return requiereComprobante(idGasto);
}

QList<PagoItemAplicado> RegistrarPagoForm::items() const
{
    QList<PagoItemAplicado> out;
    for (const GastoPendiente &g : m_gastos) {
        // A single expense takes the main amount field and its line text is ignored; with several,
        // each one reads its own line.
        const Decimal monto = unGasto() ? montoTotalHero() : leerMonto(m_lineas.value(g.idGasto));
        // Amounts up to and including one centavo count as not paid: 0.01 is left out and 0.02 is
        // kept. An empty result is possible, and prepararDatosPagoSinSaldo refuses it.
        if (monto <= kUnCentavo)
            continue;
        PagoItemAplicado item{g.idGasto, monto, requiereComprobanteParaItem(g.idGasto), std::nullopt};
        // The supplier goes along only for an item without a voucher. The optional was filled on
        // the line above, so reading it here is valid.
        if (!*item.requiereComprobante) {
            const std::optional<Proveedor> p = proveedorElegido(g.idGasto);
            // Suppliers made from the ledger or without a positive id have no number to send;
            // idTercero then stays empty, just as when none was chosen.
            if (p && !p->esSinteticoLibro && p->idProveedor > 0)
                item.idTercero = p->idProveedor;
        }
        out.append(item);
        if (unGasto())
            break;
    }
    return out;
}

Decimal RegistrarPagoForm::sumMontoItems(const QList<PagoItemAplicado> &items)
{
    Decimal s;
    // Negative amounts are skipped rather than subtracted, so they cannot hide an excess in
    // another line.
    for (const PagoItemAplicado &item : items)
        if (item.montoAplicado > Decimal())
            s += item.montoAplicado;
    return s;
}

std::optional<OrderedJsonObject> RegistrarPagoForm::metaJsonParaGuardar(const QList<PagoItemAplicado> &items) const
{
    QList<ComprobanteAplicacionPedida> pedidas;
    for (const PagoItemAplicado &item : items)
        pedidas.append({item.idGasto, item.montoAplicado});
    // Groups keep only the expenses this payment pays; an emptied group goes.
    std::optional<QList<ComprobanteGrupoAgrupacion>> grupos;
    // Keeps "no plan" (none) apart from "a plan with no groups left" (an empty list), and
    // buildMetaJsonRegistrarPago receives that difference.
    if (m_grupos) {
        QSet<qint64> pagados;
        for (const PagoItemAplicado &item : items)
            pagados.insert(item.idGasto);
        grupos.emplace();
        // The group is copied on purpose: filtering trims what is sent while m_grupos keeps the
        // whole plan. If group {1, 2, 3} is saved with expense 3 unpaid, {1, 2} is sent, and 3 is
        // still in the plan should it get an amount later.
        for (ComprobanteGrupoAgrupacion g : *m_grupos) {
            g.idsGasto.removeIf([&](qint64 id) { return !pagados.contains(id); });
            if (!g.idsGasto.isEmpty())
                grupos->append(g);
        }
    }
    const std::optional<OrderedJsonObject> parte =
        buildMetaJsonRegistrarPago(m_comprobantePorGasto, m_gastos, grupos, pedidas, m_agrupacionLibre, unGasto());
    QList<PagoVoucherRef> refs;
    for (const RegistrarPagoVoucherLocal &v : m_vouchers)
        refs.append({v.fileId, v.nombre});
    const bool pagoConVoucher = m_in.grupo && pagoTieneAlgunVoucher(m_in.grupo->pago);
    // A stored payment that already has a voucher forces the object out even when the sheet's list
    // is now empty. Returning none there would leave the voucher key out, and the save would say
    // nothing about the removal.
    if (!parte && refs.isEmpty() && !pagoConVoucher)
        return std::nullopt;
    OrderedJsonObject meta = parte.value_or(OrderedJsonObject());
    meta.insert(QStringLiteral("vouchers_adicionales"), pagoVouchersAdicionalesParaMeta(refs));
    return meta;
}

std::optional<Decimal> RegistrarPagoForm::comisionBancariaParaApi(bool ceroSiNoAplica) const
{
    if (aplicaCargoBancario() && m_comisionActiva) {
        // For a stored payment whose fields are locked, or that this sheet does not complete, the
        // stored commission is sent and the field's text is ignored. If nothing was stored, the
        // result is the same as when no commission applies.
        if (m_in.grupo && (!camposOperacionHabilitados() || !operacionPagoCompletaEnSheet())) {
            if (const std::optional<Decimal> guardada = comisionGuardada())
                return guardada;
        } else if (const std::optional<Decimal> v = parseComisionBancaria(); v && *v > Decimal()) {
            return v;
        }
    }
    return ceroSiNoAplica ? std::optional<Decimal>(Decimal()) : std::nullopt;
}

std::optional<QString> RegistrarPagoForm::medioPagoParaApi() const
{
    return esMedioDigital() ? std::optional<QString>(m_medio) : std::nullopt;
}

std::optional<qint64> RegistrarPagoForm::idBilleteraParaApi() const
{
    return esMedioDigital() && m_billetera ? std::optional<qint64>(m_billetera->idBilletera) : std::nullopt;
}

PagoRegistro RegistrarPagoForm::registro(const RegistrarPagoPreparado &datos, const std::optional<QString> &modalidad,
                                         bool confirmarMontoAlto, bool ceroSiNoAplica) const
{
    PagoRegistro r;
    // The null date is only a fallback: prepararDatosPagoSinSaldo refuses a missing date, so run
    // it first. The ledger id, amount, currency and items come from `datos`, but everything else
    // is read from the form now, so the form must not change between the two calls.
    r.fechaPago = m_fechaPago.value_or(QDate());
    r.idInstrumentoLibro = datos.idLibro;
    r.monto = datos.total;
    r.moneda = datos.moneda;
    r.metodo = m_medio.isEmpty() ? QStringLiteral("transferencia") : m_medio;
    r.items = datos.items;
    const QString ref = m_referencia.trimmed();
    if (!ref.isEmpty())
        r.referencia = ref;
    if (const std::optional<PagoVoucherRef> v = voucherPrimario()) {
        r.nombrePdfVoucher = v->nombre;
        r.pagoFileId = v->fileId;
    }
    r.modalidad = modalidad;
    r.confirmarMontoAlto = confirmarMontoAlto;
    r.medioPago = medioPagoParaApi();
    r.idBilletera = idBilleteraParaApi();
    // Built from the same items as the record, so the groups name no expense that the payment
    // leaves out.
    r.metaJson = metaJsonParaGuardar(datos.items);
    r.comisionBancaria = comisionBancariaParaApi(ceroSiNoAplica);
    return r;
}

RegistrarPagoPreparacion RegistrarPagoForm::prepararDatosPagoSinSaldo()
{
    // 1. The split must balance; its panel says why not.
    if (m_gastos.size() > 1 && usaDistribucionManualMontos()) {
        // Set before the check so that it stays set after a refusal; the empty warning relies on
        // the panel to give the reason.
        m_segundoReparto = true;
        if (!resumenValidacionRepartoManual(true).first)
            return rechazo(QString());
    }
    // 2. The fields' own checks show in the fields.
    if (unGasto() && mensajeValidacionMonto(m_gastos.first(), m_montoTexto))
        return rechazo(QString());
    if (aplicaCargoBancario() && mensajeValidacionComision())
        return rechazo(QString());
    if (!m_fechaPago)
        return rechazo(QStringLiteral("Elige la fecha del pago antes de guardar."));
    if (const std::optional<QString> aviso = avisoCuentaParaGuardar())
        return rechazo(*aviso);
    // 3.–6. Amounts.
    const Decimal total = totalAplicado();
    // Two separate checks: a total of 0.01 passes this one, but items() drops a line of that size,
    // and the empty list is refused next.
    if (total <= Decimal())
        return rechazo(QStringLiteral("Indica el monto a pagar."));
    const QList<PagoItemAplicado> lineas = items();
    if (lineas.isEmpty())
        return rechazo(QStringLiteral("Indica un monto mayor a 0."));
    // In operating-complement mode the detractions balance does not limit the payment, so its
    // warning is not asked for.
    if (!m_complemento)
        if (const std::optional<QString> aviso = avisoSaldoDetracciones())
            return rechazo(*aviso);
    // Catches a total that differs from what the lines add up to, including small lines that
    // items() dropped. Lines of 50.00 and 49.99 against 100.00 pass; 50.00 and 49.98 do not.
    if ((sumMontoItems(lineas) - total).abs() > kToleranciaTotales)
        return rechazo(QStringLiteral("El monto total no coincide con la suma distribuida en los gastos."));
    // 7.–8. Plan and classification.
    if (const std::optional<QString> aviso = validarAgrupacionLibreParaGuardar())
        return rechazo(*aviso);
    // Looks at every expense in the sheet, so one left without an amount blocks the save too if it
    // lacks its classification.
    if (std::any_of(m_gastos.cbegin(), m_gastos.cend(), [](const GastoPendiente &g) { return !g.idEconomico; }))
        return rechazo(QStringLiteral("Falta clasificación económica en uno o más gastos; complétala en el módulo Gastos."));
    // 9.–11. The means of payment.
    const bool medioPrincipal = esMedioCredito() || esEfectivo() || m_medio == QLatin1String("transferencia") ||
                                m_medio == QLatin1String("deposito");
    // Any method outside the five main ones is treated as a wallet platform. Loading is tested
    // first, then the load error, and only then the missing wallet; otherwise a list still on its
    // way would be reported as a wallet not set up.
    if (!medioPrincipal) {
        if (m_cargandoBilleteras)
            return rechazo(QString());
        if (m_errorBilleteras)
            return rechazo(*m_errorBilleteras);
        if (!m_billetera)
            return rechazo(QStringLiteral("Para usar %1 necesitas una billetera vinculada en Mi Empresa.")
                               .arg(labelDePlataforma(m_medio)),
                           RegistrarPagoDestino::billeteras);
    }
    if (esEfectivo() && cuentasPermitidas().isEmpty())
        return rechazo(QStringLiteral("No hay caja chica configurada. Agrégala en Mi Empresa."));
    if (esMedioCredito()) {
        if (m_cargandoInstrumentos)
            return rechazo(QString());
        if (!m_instrumento)
            return rechazo(QStringLiteral("No hay %1 configurada en Mi Empresa. Agrégala en Instrumentos financieros.")
                               .arg(m_medio == QLatin1String("tarjeta") ? QStringLiteral("tarjeta de crédito")
                                                                        : QStringLiteral("línea de crédito")),
                           RegistrarPagoDestino::cuentasBancarias);
    }
    // 12.–13.
    const std::optional<qint64> libro = idInstrumentoLibro();
    if (!libro || *libro < 1)
        return rechazo(QStringLiteral("No se pudo determinar la cuenta de libro para el pago. Revisa la configuración "
                                      "en Empresa."));
    return {RegistrarPagoPreparado{*libro, lineas, moneda(), total}, QString(), RegistrarPagoDestino::ninguno};
}

QStringList RegistrarPagoForm::opcionesModalidad(const std::optional<QJsonObject> &advertencia)
{
    if (!advertencia)
        return {};
    QJsonValue crudo;
    // The first key with a non-null value wins and the rest are not merged, even if that value is
    // an empty array or of a type not read below.
    for (const char *clave : {"modalidades", "modalidad", "opciones_modalidad", "modalidad_opciones"}) {
        const QJsonValue v = advertencia->value(QString::fromLatin1(clave));
        if (!v.isUndefined() && !v.isNull()) {
            crudo = v;
            break;
        }
    }
    QStringList textos;
    if (crudo.isArray()) {
        for (const QJsonValue &v : crudo.toArray())
            textos << json::text(v);
    } else if (crudo.isString()) {
        textos << crudo.toString();
    }
    QStringList out;
    // The texts "B ", "A" and "B" come out as A, B. Trimming comes before the comparison, so
    // values that differ just in outer spaces count as one.
    for (const QString &t : std::as_const(textos)) {
        const QString limpio = t.trimmed();
        if (!limpio.isEmpty() && !out.contains(limpio))
            out << limpio;
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool RegistrarPagoForm::requiereExcepcionLocal(const QList<PagoAplicacionGastoLine> &lineas,
                                               const QList<GastoPendiente> &delController,
                                               const QList<GastoPendiente> &delSheet)
{
    for (const PagoAplicacionGastoLine &l : lineas) {
        if (l.montoAplicado <= kUnCentavo)
            continue;
        const GastoPendiente *g = buscarGasto(l.idGasto, delController, delSheet);
        // With a total of 100.00 and 60.00 already paid, a line of 40.01 is within the one-centavo
        // margin and one of 40.02 needs the exception. An expense found in neither list needs it
        // as well, since its total cannot be checked.
        if (!g || g->pagado + l.montoAplicado > g->montoTotal + kUnCentavo)
            return true;
    }
    return false;
}

std::optional<ExcepcionTesoreriaResumen>
RegistrarPagoForm::resumenExcepcionTesoreria(const QList<PagoAplicacionGastoLine> &lineas,
                                             const QList<GastoPendiente> &delController,
                                             const QList<GastoPendiente> &delSheet, const QSet<qint64> &idsRequeridos)
{
    ExcepcionTesoreriaResumen resumen;
    QSet<qint64> vistos;
    for (const PagoAplicacionGastoLine &l : lineas) {
        // Only the first line above one centavo counts for each expense; later ones with the same
        // id are not added to its paid amount.
        if (l.montoAplicado <= kUnCentavo || vistos.contains(l.idGasto))
            continue;
        vistos.insert(l.idGasto);
        const GastoPendiente *g = buscarGasto(l.idGasto, delController, delSheet);
        // Without the expense there is no total or currency to show, so the line is left out; if
        // that empties the summary, the caller gets none.
        if (!g)
            continue;
        const Decimal abonado = g->pagado + l.montoAplicado;
        const bool mayor = abonado > g->montoTotal + kUnCentavo;
        if (!mayor && !idsRequeridos.contains(l.idGasto))
            continue;
        const QString descripcion = g->descripcion.value_or(QString()).trimmed();
        // A line past the total is always listed, and one within it only when idsRequeridos asks
        // for it. With a total of 100.00, 30.00 paid and a line of 20.00, a required expense is
        // listed as abonoMenor with 50.00 paid.
        resumen.lineas.append({mayor ? ExcepcionTesoreriaTipoDesfase::abonoMayor : ExcepcionTesoreriaTipoDesfase::abonoMenor,
                               g->montoTotal, abonado,
                               descripcion.isEmpty() ? QStringLiteral("Gasto %1").arg(l.idGasto) : descripcion,
                               g->moneda});
    }
    if (resumen.lineas.isEmpty())
        return std::nullopt;
    return resumen;
}

// --- Suppliers ---

QList<Proveedor> RegistrarPagoForm::resolverCandidatos(const QList<QJsonObject> &candidatos,
                                                       const QList<Proveedor> &catalogo)
{
    QList<Proveedor> out;
    for (const QJsonObject &c : candidatos) {
        const qint64 id = json::integer(c.value(QStringLiteral("id_tercero"))).value_or(0);
        const QString ruc = json::text(c.value(QStringLiteral("ruc_proveedor"))).trimmed();
        const QString nombre = json::text(c.value(QStringLiteral("tercero_nombre"))).trimmed();
        std::optional<Proveedor> elegido;
        if (id >= 1)
            for (const Proveedor &p : catalogo)
                if (p.idProveedor == id && !elegido)
                    elegido = p;
        // The RUC is tried only when the id gave no match, and the first catalogue entry that fits
        // wins.
        if (!elegido && !ruc.isEmpty())
            for (const Proveedor &p : catalogo)
                if (p.rucProveedor.trimmed() == ruc && !elegido)
                    elegido = p;
        // A RUC is needed to build a supplier, so a candidate whose id is not in the catalogue and
        // that brings no RUC is dropped too.
        if (!elegido && !ruc.isEmpty())
            elegido = id > 0 ? Proveedor::desdeCandidatoResuelto(id, ruc, nombre) : Proveedor::desdeLibroSoloRuc(ruc, nombre);
        if (!elegido)
            continue;
        // Compared after resolving, so one candidate found by id and another by RUC that lead to
        // the same supplier give a single entry, at the position of the first.
        const bool repetido =
            std::any_of(out.cbegin(), out.cend(), [&](const Proveedor &p) { return p.denotesSameAs(*elegido); });
        if (!repetido)
            out.append(*elegido);
    }
    return out;
}

QList<Proveedor> RegistrarPagoForm::opcionesProveedor(const QList<Proveedor> &sugeridos, const QList<Proveedor> &catalogo)
{
    QList<Proveedor> out = sugeridos;
    // Catalogue entries are checked against the suggestions only, so a supplier repeated inside
    // the catalogue would appear twice.
    for (const Proveedor &p : catalogo)
        if (std::none_of(sugeridos.cbegin(), sugeridos.cend(), [&](const Proveedor &s) { return s.denotesSameAs(p); }))
            out.append(p);
    return out;
}

QList<Proveedor> RegistrarPagoForm::filtrarProveedores(const QList<Proveedor> &opciones, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return opciones;
    QList<Proveedor> out;
    for (const Proveedor &p : opciones)
        if (p.displayName().toLower().contains(q) || p.rucProveedor.toLower().contains(q) ||
            p.nombreComercial.value_or(QString()).toLower().contains(q))
            out.append(p);
    return out;
}

QString RegistrarPagoForm::textoProveedor(const std::optional<Proveedor> &p)
{
    if (!p)
        return QStringLiteral("Varios");
    return p->displayName() + QStringLiteral("  ·  ") + p->rucProveedor;
}

// --- Read-only view ---

QString RegistrarPagoForm::tituloPagoConfirmado() const
{
    if (!m_in.grupo)
        return QStringLiteral("Pago confirmado");
    // Pads the id with zeros to eight digits: payment 42 gives PAG-00000042, and a longer id is
    // not cut.
    return QStringLiteral("PAG-%1").arg(m_in.grupo->pago.idPago, 8, 10, QLatin1Char('0'));
}

QString RegistrarPagoForm::labelMedioPagoConsulta() const
{
    static const QList<std::pair<QString, QString>> kMedios = {
        {QStringLiteral("transferencia"), QStringLiteral("Transferencia")},
        {QStringLiteral("deposito"), QStringLiteral("Depósito")},
        {QStringLiteral("efectivo"), QStringLiteral("Efectivo")},
        {QStringLiteral("tarjeta"), QStringLiteral("T. de crédito")},
        {QStringLiteral("linea_credito"), QStringLiteral("L. de crédito")},
    };
    for (const auto &[id, label] : kMedios)
        if (m_medio == id)
            return label;
    // Methods outside the table, such as wallet platforms, show their own id with the first letter
    // in upper case.
    const QString t = m_medio.trimmed();
    if (t.isEmpty())
        return QStringLiteral("—");
    return t.left(1).toUpper() + t.mid(1);
}

QString RegistrarPagoForm::etiquetaCuentaConsulta() const
{
    if (esEfectivo())
        return QStringLiteral("Caja");
    return esMedioDigital() ? QStringLiteral("Billetera") : QStringLiteral("Cuenta");
}

QString RegistrarPagoForm::labelCuentaConsulta() const
{
    auto capital = [](const QString &t) { return t.isEmpty() ? t : t.left(1).toUpper() + t.mid(1); };
    // Shows alias and platform, or whichever of the two is not blank. With both blank, or no
    // wallet selected, it falls through to the label of the selected account.
    if (esMedioDigital() && m_billetera) {
        const QString a = m_billetera->alias.value_or(m_billetera->cuentaAlias.value_or(QString())).trimmed();
        const QString p = m_billetera->plataforma.trimmed();
        if (!a.isEmpty() && !p.isEmpty())
            return a + QStringLiteral(" · ") + capital(p);
        if (!a.isEmpty())
            return a;
        if (!p.isEmpty())
            return capital(p);
    }
    if (esMedioCredito() && m_instrumento)
        return m_instrumento->alias.trimmed().isEmpty() ? QStringLiteral("Instrumento #%1").arg(m_instrumento->idInstrumento)
                                                        : m_instrumento->alias;
    return FinanzasCuentaFilters::etiquetaCuentaListado(m_cuenta);
}

QString RegistrarPagoForm::labelRubroConsulta(const GastoPendiente &g)
{
    const QString gen = g.economicoGenerica.value_or(QString()).trimmed();
    const QString esp = g.economicoEspecifica.value_or(QString()).trimmed();
    if (!gen.isEmpty() && !esp.isEmpty())
        return gen + QStringLiteral(" · ") + esp;
    if (!esp.isEmpty())
        return esp;
    return gen.isEmpty() ? QStringLiteral("—") : gen;
}

QString RegistrarPagoForm::textoExpedienteConsulta(const GastoPendiente &g)
{
    const QString codigo = g.servicioCodigo.value_or(QString()).trimmed();
    if (!codigo.isEmpty())
        return codigo;
    // The service code has priority. Without one, only an "eventual" expense with a positive id
    // gets a made-up code: id 7 gives EVE-00000007.
    if (g.tipoGasto.trimmed().toLower() == QLatin1String("eventual") && g.idGasto > 0)
        return QStringLiteral("EVE-%1").arg(g.idGasto, 8, 10, QLatin1Char('0'));
    return QStringLiteral("—");
}

std::optional<Decimal> RegistrarPagoForm::comisionConsulta() const
{
    std::optional<Decimal> c = parseMonto(m_comisionTexto.trimmed());
    // The stored commission is used only when the field cannot be read as an amount. A field that
    // reads 0 does not fall back to it: it ends below the threshold and nothing is shown.
    if (!c && m_in.grupo)
        c = m_in.grupo->pago.comisionBancaria;
    if (!c || *c <= kUnCentavo)
        return std::nullopt;
    return c;
}

QString RegistrarPagoForm::monedaConsulta() const
{
    const QString m = m_in.grupo ? m_in.grupo->pago.moneda.trimmed() : QString();
    return m.isEmpty() ? moneda() : m;
}

QList<std::pair<QString, QString>> RegistrarPagoForm::rubrosConsulta() const
{
    // A single unclassified expense replaces the whole list with one row that has no label. This
    // check also guarantees that idEconomico can be dereferenced in the loop below.
    if (std::any_of(m_gastos.cbegin(), m_gastos.cend(), [](const GastoPendiente &g) { return !g.idEconomico; }))
        return {{QString(), QStringLiteral("Sin clasificación")}};
    QList<qint64> ids;
    QList<QString> textos;
    // Concepts are told apart by id and keep the order of the expenses; the text comes from the
    // first expense that has each id.
    for (const GastoPendiente &g : m_gastos)
        if (!ids.contains(*g.idEconomico)) {
            ids << *g.idEconomico;
            textos << labelRubroConsulta(g);
        }
    QList<std::pair<QString, QString>> out;
    // The rows are numbered only when there are several: one concept gives "Rubro", two give
    // "Rubro 1" and "Rubro 2".
    for (int i = 0; i < textos.size(); ++i)
        out.append({textos.size() == 1 ? QStringLiteral("Rubro") : QStringLiteral("Rubro %1").arg(i + 1), textos.at(i)});
    return out;
}
