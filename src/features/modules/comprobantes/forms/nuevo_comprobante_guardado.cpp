/*
 * Ties voucher lines to the selected expenses, checks the content, builds the request body and
 * decides whether a draft can be confirmed. The pairing steps write expense ids and classification
 * into m_detalle, and the items, the meta data and the coverage checks are then derived again from
 * those lines on each call. Pairing therefore has to come before the checks and the body, or they
 * work with the old ids. Most decisions split three ways: a free group with a plan, one voucher
 * for all expenses of a payment, and the ordinary case with an optional application line. The
 * balance card at the end reads the same checks, so a change in them also changes what it shows.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/domain/comprobante_registro_logic.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

using nuevo_comprobante_ids::positivo;
using namespace nuevo_comprobante_numeros;
using nuevo_comprobante_ids::exentoDeRendir;




// An economic id alone is not enough: a line with an id but a blank label is treated as
// unclassified, so an unforced synchronisation fills it in again.
bool clasificada(const NuevoComprobanteLinea &l)
{
    return l.idEconomico && !l.etiquetaClasificador().trimmed().isEmpty();
}


// Each line with its expense by amount; `a` is what each line justifies.
void emparejarPorImporte(QList<NuevoComprobanteLinea> &lineas, const QList<Decimal> &a,
                         const QList<GastoPendiente> &gastos, const QList<Decimal> &b)
{
    // Holds the expense index for each line; -1 means none was found, and the last loop leaves
    // such a line untouched.
    QList<int> destino(lineas.size(), -1);
    const QList<int> ordenLineas = ordenDescendenteEstable(a);
    if (std::all_of(b.cbegin(), b.cend(), montoCuenta) && NuevoComprobanteSheetState::multisetMontosCoincideCentavos(b, a)) {
        const QList<int> ordenGastos = ordenDescendenteEstable(b);
        for (int k = 0; k < ordenLineas.size(); ++k)
            destino[ordenLineas[k]] = ordenGastos[k];
    } else {
        // The amounts differ, so each line takes the nearest expense still free, larger lines
        // choosing first. With lines of 90 and 40 and expenses of 50 and 100, the 90 takes the 100
        // and the 40 takes the 50. This is greedy and does not look for the smallest overall
        // difference.
        QList<bool> tomado(gastos.size(), false);
        for (int i : ordenLineas) {
            int mejor = -1;
            for (int j = 0; j < gastos.size(); ++j) {
                if (tomado[j])
                    continue;
                // The strict comparison lets the earlier expense win a tie, so the same input
                // gives the same pairing.
                if (mejor < 0 || (b[j] - a[i]).abs() < (b[mejor] - a[i]).abs())
                    mejor = j;
            }
            if (mejor < 0)
                break;
            // Marking the expense as taken keeps two lines from sharing one.
            tomado[mejor] = true;
            destino[i] = mejor;
        }
    }
    for (int i = 0; i < lineas.size(); ++i) {
        if (destino[i] < 0)
            continue;
        const GastoPendiente &g = gastos[destino[i]];
        lineas[i].idGasto = g.idGasto;
        // The id and the classification are written together, so a line does not keep the
        // classification of the expense it had before.
        NuevoComprobanteSheetState::aplicarRelacionEconomicaAlDetalle(lineas[i], g);
    }
}

// Goes through JSON text because the coverage helpers read plain QJsonObject. Key order is lost on
// the way, so the result serves for looking up values and not for building the request.
QJsonObject comoJson(const OrderedJsonObject &o)
{
    return QJsonDocument::fromJson(o.toJson()).object();
}

// An empty value becomes an explicit null, so the key stays in the object instead of disappearing.
OrderedJsonValue opcional(const std::optional<qint64> &n)
{
    return n ? OrderedJsonValue(*n) : OrderedJsonValue(nullptr);
}

OrderedJsonValue opcional(const std::optional<QString> &t)
{
    return t ? OrderedJsonValue(*t) : OrderedJsonValue(nullptr);
}

OrderedJsonArray idsJson(const QList<qint64> &ids)
{
    OrderedJsonArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

} // namespace

// ---- lines and their expenses ----

void NuevoComprobanteSheetState::sincronizarRelacionEconomicaDetallePorIndice(bool force)
{
    // Gives each line an expense by one of three rules: a single selected expense serves the whole
    // detail, equal counts are paired by amount, and other counts are paired by position. With no
    // lines or no selection, nothing changes.
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (m_detalle.isEmpty() || sel.isEmpty())
        return;
    if (sel.size() == 1) {
        const GastoPendiente &f = sel.first();
        // The plan is handed over only when it has two or more expenses, since a plan of one gives
        // no ground for lines with different ids.
        std::optional<QSet<qint64>> plan;
        if (const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre()) {
            const QList<qint64> ids = idsGastoPlanAgrupacionLibre(*ancla);
            if (ids.size() >= 2)
                plan = QSet<qint64>(ids.cbegin(), ids.cend());
        }
        QList<std::optional<qint64>> idsLineas;
        for (const NuevoComprobanteLinea &l : m_detalle)
            idsLineas.append(l.idGasto);
        // Decides whether lines may keep ids other than the selected one. With expense 7 selected
        // and lines holding 7, 9 and none, keeping gives 7, 9, 7 and not keeping gives 7, 7, 7.
        const bool conservar = debePreservarIdGastoMultiLineaConSeleccionUnica(idsLineas, plan);
        for (NuevoComprobanteLinea &l : m_detalle) {
            const std::optional<qint64> q = l.idGasto;
            std::optional<qint64> r;
            if (f.idGasto > 0 && (!conservar || !positivo(q)))
                r = f.idGasto;
            else if (positivo(q))
                r = q;
            // An unforced call leaves a line alone when its id would not change and it is already
            // classified, which preserves a classification set earlier.
            if (!force && r == q && clasificada(l))
                continue;
            // A line that keeps another expense's id takes its classification from that expense.
            // The selected one is used only when the other cannot be found.
            std::optional<GastoPendiente> fuente = f;
            if (positivo(r) && *r != f.idGasto) {
                if (std::optional<GastoPendiente> otra = gastoPendienteParaTotales(*r))
                    fuente = std::move(otra);
            }
            if (r && *r > 0)
                l.idGasto = r;
            aplicarRelacionEconomicaAlDetalle(l, fuente);
        }
        return;
    }
    // Equal counts go by amount and not by position, as the lines may be in a different order from
    // the selection. This branch does not look at force, so lines already classified are paired
    // again too.
    if (m_detalle.size() == sel.size()) {
        emparejarDetalleConGastosSiMultiples();
        return;
    }
    // With unequal counts only the positions present on both sides are paired. Three lines against
    // two expenses leave the third line as it was.
    for (int i = 0; i < m_detalle.size(); ++i) {
        if (!force && clasificada(m_detalle[i]))
            continue;
        if (i < sel.size()) {
            m_detalle[i].idGasto = sel[i].idGasto;
            aplicarRelacionEconomicaAlDetalle(m_detalle[i], sel[i]);
        }
    }
}

void NuevoComprobanteSheetState::emparejarDetalleConGastosSiMultiples()
{
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (sel.size() < 2 || m_detalle.size() != sel.size())
        return;
    QList<Decimal> a;
    for (int i = 0; i < m_detalle.size(); ++i)
        a.append(importeBrutoLineaParaRendicionFiscal(i));
    // One line whose amount does not count is enough to skip the whole pairing; the ids already on
    // the lines then stay.
    if (!std::all_of(a.cbegin(), a.cend(), montoCuenta))
        return;
    QList<Decimal> b;
    for (const GastoPendiente &g : sel)
        b.append(pagadoEfectivoGastoParaCuadre(g));
    emparejarPorImporte(m_detalle, a, sel, b);
}

// The same pairing for a list the caller holds, before or apart from m_detalle. The lines' own
// amounts come from that list, but retention, subtotal and total are the sheet's current ones, so
// those need to fit the list when this is called.
void NuevoComprobanteSheetState::emparejarDraftsListaConGastosPorImporte(QList<NuevoComprobanteLinea> &lineas,
                                                                         const QList<GastoPendiente> &gastos) const
{
    if (gastos.size() < 2 || lineas.size() != gastos.size())
        return;
    QList<Decimal> a;
    for (const NuevoComprobanteLinea &l : lineas)
        a.append(importeRendicionFiscalLinea(m_aplicaRetencionRh, m_tipo, l.importeLinea(), retencionRhCalculada(),
                                             subtotalCalculado(), totalComprobante()));
    if (!std::all_of(a.cbegin(), a.cend(), montoCuenta))
        return;
    QList<Decimal> b;
    for (const GastoPendiente &g : gastos)
        b.append(pagadoEfectivoGastoParaCuadre(g));
    emparejarPorImporte(lineas, a, gastos, b);
}

void NuevoComprobanteSheetState::prepararDetalleAntesDeGuardar()
{
    // The synchronisation is forced here, so lines that were already classified also take the
    // classification of their expense. The signal goes out after the last step, when the lines
    // have their final expenses.
    normalizarDescripcionesDetalle();
    asegurarGastosExtraPlanAgrupacionLibre();
    sincronizarRelacionEconomicaDetallePorIndice(true);
    emparejarDetalleConGastosSiMultiples();
    emit changed();
}

// ---- content checks ----

QList<OrderedJsonObject> NuevoComprobanteSheetState::detalleApiItemsJson() const
{
    // Drafts that yield no item are dropped, so the result can be shorter than m_detalle and its
    // indexes must not be used to reach back into the lines.
    QList<OrderedJsonObject> out;
    const bool igv = usaIgvAutomatico();
    for (const ComprobanteDetalleApiDraft &d : detalleApiItems()) {
        if (std::optional<OrderedJsonObject> item = buildComprobanteDetalleApiItem(d, igv))
            out.append(std::move(*item));
    }
    return out;
}

QList<QJsonObject> NuevoComprobanteSheetState::detalleApiItemsMapas() const
{
    QList<QJsonObject> out;
    for (const OrderedJsonObject &item : detalleApiItemsJson())
        out.append(comoJson(item));
    return out;
}

// Returns the first problem found, or nothing when the content passes. The line checks come first,
// so a faulty line is reported before a missing expense or supplier. The flag is true only for the
// client RUC mismatch, which lets the caller tell it from the other problems.
std::optional<NuevoComprobanteSheetState::ProblemaContenido> NuevoComprobanteSheetState::validarContenidoComprobante()
{
    for (int i = 0; i < m_detalle.size(); ++i) {
        if (std::optional<QString> p = problemaLinea(i))
            return ProblemaContenido{*p, false};
    }
    if (gastosSeleccionados().isEmpty())
        return ProblemaContenido{QStringLiteral("Selecciona al menos un gasto para relacionar el comprobante"), false};
    if (m_ruc.trimmed().isEmpty() && m_razonSocial.trimmed().isEmpty())
        return ProblemaContenido{QStringLiteral("Ingresa al menos RUC o razón social del proveedor"), false};
    const QList<OrderedJsonObject> items = detalleApiItemsJson();
    if (items.isEmpty())
        return ProblemaContenido{QStringLiteral("Ingresa al menos un ítem en el detalle"), false};
    // The items sent must add up to the total too: a balance line that kept
    // its own price can show balanced cards over items that do not.
    Decimal sumaItems;
    // The total is read through its text, so it works whether the JSON holds a number or a string.
    // A missing or unreadable total counts as zero and then shows up as a difference below.
    for (const OrderedJsonObject &item : items)
        sumaItems += Decimal::fromString(comoJson(item).value(QStringLiteral("total")).toVariant().toString()).value_or(Decimal());
    // Both conditions are needed: the first judges the sheet's own balance, the second the items
    // that will really be sent, which may be fewer than the lines.
    if (!cuadraCorrectamente() || (sumaItems - totalComprobante()).abs() > kTolerancia)
        return ProblemaContenido{QStringLiteral("El total de ítems debe coincidir con el total del comprobante"), false};
    if (std::optional<QString> m = mensajeSiRucClienteNoCoincideConEmpresa())
        return ProblemaContenido{*m, true};
    return std::nullopt;
}

// ---- the body and its meta data ----

bool NuevoComprobanteSheetState::tipoSoloOperativo() const
{
    return comprobanteTipoSoloOperativo(m_tipo);
}

// The "ids_gasto" that replace the selection's: a free group's plan, a
// for-all payment's expenses, or the one expense of an application line.
std::optional<QList<qint64>> NuevoComprobanteSheetState::idsGastoMetaSustitutos() const
{
    // An empty optional means the selection's ids stand. A returned list has at least one id, and
    // metaJsonParaApi relies on that when it takes the first.
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre()) {
        const QList<qint64> plan = idsGastoPlanAgrupacionLibre(*ancla);
        // A free group ends here even when its plan is empty; the payment and application rules
        // below are not tried for it.
        return plan.isEmpty() ? std::nullopt : std::optional<QList<qint64>>(plan);
    }
    if (operacionFiscalEsParaTodos() || pagoMetaEsParaTodos(pagoAnclaOperacion())) {
        std::optional<Pago> p = pagoAnclaOperacion();
        if (!p)
            p = m_pagoSel;
        QList<qint64> ids;
        // Once a payment is known, its snapshot decides even if it yields no ids. The selection is
        // used only when there is no payment at all.
        if (p) {
            ids = idsGastoDesdeSnapshotPago(*p);
        } else {
            for (const GastoPendiente &g : sel)
                ids.append(g.idGasto);
        }
        return ids.isEmpty() ? std::nullopt : std::optional<QList<qint64>>(ids);
    }
    const std::optional<qint64> ap = idAplicacionPersistirComprobante();
    // This exit also protects the comparisons below: two empty optionals compare equal, so without
    // it an expense with no application would match a missing one.
    if (!positivo(ap))
        return std::nullopt;
    std::optional<GastoPendiente> fila;
    for (const GastoPendiente &g : sel) {
        if (g.idAplicacionPago == ap) {
            fila = g;
            break;
        }
    }
    // The application may belong to the main expense without being among the selected rows, so
    // that one is tried last, and its application must match too.
    if (!fila)
        fila = m_gastoPrincipal;
    if (fila && fila->idAplicacionPago == ap)
        return QList<qint64>{fila->idGasto};
    return std::nullopt;
}

QList<qint64> NuevoComprobanteSheetState::idsGastoMetaParaApi() const
{
    if (std::optional<QList<qint64>> ids = idsGastoMetaSustitutos())
        return *ids;
    QList<qint64> ids;
    for (const GastoPendiente &g : gastosSeleccionados())
        ids.append(g.idGasto);
    return ids;
}

// Builds the meta data in insertion order: general values, lines, related expenses, then the
// overrides. Several keys are written first from the selection or the main expense and replaced
// further down, so moving an insert can change both the order and the final value.
OrderedJsonObject NuevoComprobanteSheetState::metaJsonParaApi() const
{
    const QList<GastoPendiente> sel = gastosSeleccionados();
    const std::optional<qint64> idPago = idPagoPersistirComprobante();
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre();
    const bool paraTodos = operacionFiscalEsParaTodos() || pagoMetaEsParaTodos(pagoAnclaOperacion());
    const std::optional<GastoPendiente> &base = m_gastoPrincipal;
    const QList<OrderedJsonObject> items = detalleApiItemsJson();

    OrderedJsonObject meta;
    // Indexed by the numeric value of m_modo, so the texts must stay in the order of that enum and
    // a new mode needs its text here.
    static const char *const kModos[] = {"libro", "escanear", "subir"};
    meta.insert(QStringLiteral("modo_registro"), QString::fromLatin1(kModos[static_cast<int>(m_modo)]));
    meta.insert(QStringLiteral("gasto_tipo"), base ? OrderedJsonValue(base->tipoGasto) : OrderedJsonValue(nullptr));
    meta.insert(QStringLiteral("comprobante_ruc_cliente"), m_rucEmpresa.value_or(QString()).trimmed());
    if (const QString doc = m_rucClienteDocumento.trimmed(); !doc.isEmpty())
        meta.insert(QStringLiteral("comprobante_ruc_cliente_documento"), doc);
    meta.insert(QStringLiteral("id_economico"), opcional(base ? base->idEconomico : std::nullopt));
    meta.insert(QStringLiteral("economico_grupo"), opcional(base ? base->economicoGrupo : std::nullopt));
    meta.insert(QStringLiteral("servicio_codigo"), opcional(base ? base->servicioCodigo : std::nullopt));
    QList<qint64> idsSel;
    for (const GastoPendiente &g : sel)
        idsSel.append(g.idGasto);
    meta.insert(QStringLiteral("ids_gasto"), idsJson(idsSel));
    OrderedJsonArray lineas;
    for (const OrderedJsonObject &item : items)
        lineas.append(item);
    meta.insert(QStringLiteral("detalle_lineas"), lineas);

    std::optional<Pago> pagoOperacion = pagoAnclaOperacion();
    if (!pagoOperacion)
        pagoOperacion = m_pagoSel;
    OrderedJsonArray relacionados;
    for (const GastoPendiente &g : sel) {
        // A payment shared by a group or by all expenses applies to every row. Otherwise the row's
        // own payment comes first and the voucher's fills in only when the row has none.
        std::optional<qint64> pid = idPago;
        if ((!paraTodos && !ancla) || !positivo(idPago)) {
            pid = nuevo_comprobante_ids::pagoDeFila(g);
            if (!pid)
                pid = idPago;
        }
        OrderedJsonObject e;
        e.insert(QStringLiteral("id_gasto"), g.idGasto);
        if (positivo(pid))
            e.insert(QStringLiteral("id_pago"), *pid);
        // The application is sent only if its payment does not contradict the voucher's. With
        // voucher payment 5, a row paid by 8 leaves it out, and a row paid by 5 sends it. If
        // either payment is missing there is nothing to contradict, and it is sent.
        if (!paraTodos && !ancla && positivo(g.idAplicacionPago) && (!positivo(idPago) || !positivo(pid) || idPago == pid))
            e.insert(QStringLiteral("id_aplicacion"), *g.idAplicacionPago);
        e.insert(QStringLiteral("id_economico"), opcional(g.idEconomico));
        e.insert(QStringLiteral("descripcion"), g.etiquetaFinanzas());
        e.insert(QStringLiteral("monto_total"), g.montoTotal);
        std::optional<Decimal> aplicado;
        // With a shared payment the row's stored amount may not be this expense's part, so the
        // part is worked out from the payment. If that gives no amount that counts, the stored one
        // is used.
        if ((paraTodos || ancla) && positivo(pid) && pagoOperacion) {
            const Decimal m = montoAplicadoGastoEnPago(g.idGasto, g.montoAplicadoEnPago, *pagoOperacion);
            if (montoCuenta(m))
                aplicado = m;
        }
        const std::optional<Decimal> enPago = aplicado ? aplicado : g.montoAplicadoEnPago;
        // Prefers the amount applied in this payment, so "pagado" can be lower than what the
        // expense has had paid in total; g.pagado is used only when no such amount counts.
        e.insert(QStringLiteral("pagado"), enPago && montoCuenta(*enPago) ? *enPago : g.pagado);
        e.insert(QStringLiteral("monto_aplicado_en_pago"), enPago ? OrderedJsonValue(*enPago) : OrderedJsonValue(nullptr));
        e.insert(QStringLiteral("pendiente"), g.pendiente);
        e.insert(QStringLiteral("economico_grupo"), opcional(g.economicoGrupo));
        e.insert(QStringLiteral("servicio_codigo"), opcional(g.servicioCodigo));
        e.insert(QStringLiteral("economico_generica"), opcional(g.economicoGenerica));
        e.insert(QStringLiteral("economico_especifica"), opcional(g.economicoEspecifica));
        e.insert(QStringLiteral("economico_ambito"), g.economicoAmbito);
        e.insert(QStringLiteral("ejecutora_nombre"), opcional(g.ejecutoraNombre));
        relacionados.append(e);
    }
    meta.insert(QStringLiteral("gastos_relacionados"), relacionados);
    if (m_idArchivo)
        meta.insert(QStringLiteral("id_archivo"), *m_idArchivo);
    if (base)
        meta.insert(QStringLiteral("id_gasto"), base->idGasto);
    if (positivo(idPago))
        meta.insert(QStringLiteral("id_pago"), *idPago);

    // The overrides keep the place of the key they replace.
    if (const std::optional<QList<qint64>> ids = idsGastoMetaSustitutos()) {
        meta.insert(QStringLiteral("ids_gasto"), idsJson(*ids));
        meta.insert(QStringLiteral("id_gasto"), ids->first());
    }
    // In a group or a for-all payment the voucher covers several expenses, so no single
    // application line is named.
    if (!ancla && !paraTodos) {
        if (const std::optional<qint64> ap = idAplicacionPersistirComprobante(); positivo(ap))
            meta.insert(QStringLiteral("id_aplicacion"), *ap);
    }
    if (m_compraLibroSel && !tipoSoloOperativo()) {
        const QJsonObject &fila = *m_compraLibroSel;
        QString ruc;
        // The first key that is present and not null wins, even if its text is empty. With
        // "ruc_proveedor" null and "ruc" filled in, "ruc" is used and "nro_doc" is not looked at.
        for (const QString &clave : {QStringLiteral("ruc_proveedor"), QStringLiteral("ruc"), QStringLiteral("nro_doc")}) {
            const QJsonValue v = fila.value(clave);
            if (!v.isUndefined() && !v.isNull()) {
                ruc = normalizarRucPeru11Digits(v.toVariant().toString());
                break;
            }
        }
        OrderedJsonObject match;
        match.insert(QStringLiteral("id_row"), OrderedJsonValue(fila.value(QStringLiteral("id_row"))));
        match.insert(QStringLiteral("serie"), OrderedJsonValue(fila.value(QStringLiteral("serie"))));
        match.insert(QStringLiteral("numero"), OrderedJsonValue(fila.value(QStringLiteral("numero"))));
        match.insert(QStringLiteral("score"), OrderedJsonValue(fila.value(QStringLiteral("__match_score"))));
        match.insert(QStringLiteral("ruc_proveedor"), ruc);
        meta.insert(QStringLiteral("match_libro"), match);
    }
    return meta;
}

ComprobanteCompraCuerpo NuevoComprobanteSheetState::cuerpoParaApi() const
{
    ComprobanteCompraCuerpo c;
    c.tipo = m_tipo;
    c.serie = m_serie.trimmed();
    c.numero = m_numero.trimmed();
    c.fechaEmision = m_fechaEmision;
    c.moneda = m_moneda;
    c.subtotal = subtotalCalculado();
    c.igv = igvCalculado();
    c.total = totalComprobante();
    c.aplicaRetencion = m_aplicaRetencionRh;
    // Blank supplier data leaves the snapshot unset instead of sending an empty text.
    if (const QString doc = m_ruc.trimmed(); !doc.isEmpty())
        c.terceroDocSnapshot = doc;
    if (const QString nombre = m_razonSocial.trimmed(); !nombre.isEmpty())
        c.terceroNombreSnapshot = nombre;
    // The meta data and the items are built from the same detalleApiItemsJson, so "detalle_lineas"
    // and the items sent agree as long as the sheet does not change in between.
    c.metaJson = metaJsonParaApi();
    c.items = detalleApiItemsJson();
    return c;
}

// ---- confirming ----

bool NuevoComprobanteSheetState::comprobanteBorradorEnEdicionTieneCierreExcepcionRendicion() const
{
    const std::optional<QJsonObject> borrador = mapComprobanteBorradorEnEdicion();
    return borrador && comprobanteTieneCierreExcepcionRendicion(*borrador);
}

bool NuevoComprobanteSheetState::detalleCubreGastosModoPagoParaConfirmar() const
{
    // A draft closed with an accounting exception is exempt from the coverage rules below.
    if (comprobanteBorradorEnEdicionTieneCierreExcepcionRendicion())
        return true;
    const QList<QJsonObject> items = detalleApiItemsMapas();
    if (operacionFiscalEsParaTodos()) {
        QSet<qint64> esperados;
        if (m_pagoSel) {
            for (qint64 id : idsGastoDesdeSnapshotPago(*m_pagoSel))
                esperados.insert(id);
        } else {
            for (const GastoPendiente &g : gastosSeleccionados())
                esperados.insert(g.idGasto);
        }
        // With no expected expenses there is nothing to cover, and that counts as a failure, not
        // as a pass.
        if (esperados.isEmpty())
            return false;
        return detalleCubreGastosEsperadosParaConfirmar(items, esperados);
    }
    const QSet<qint64> conImporte = idsGastoConImporteDesdeDetalleLineas(items);
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre();
    if (!ancla) {
        // Without an application line, coverage sets no condition. With one, the voucher belongs
        // to a single expense: one expense with an amount passes, two or more fail, and none
        // passes only if there is a valid main expense.
        if (!positivo(idAplicacionPersistirComprobante()))
            return true;
        if (conImporte.size() == 1)
            return true;
        if (conImporte.isEmpty())
            return m_gastoPrincipal && m_gastoPrincipal->idGasto > 0;
        return false;
    }
    const QList<qint64> plan = idsGastoPlanAgrupacionLibre(*ancla);
    if (plan.isEmpty() || conImporte.isEmpty())
        return false;
    // The lines may cover just part of the plan but must not leave it. For a plan of 1, 2 and 3,
    // lines for 1 and 2 pass, and lines for 1 and 4 fail.
    return std::all_of(conImporte.cbegin(), conImporte.cend(), [&](qint64 id) { return plan.contains(id); });
}

bool NuevoComprobanteSheetState::rendicionFiscalSuficienteParaConfirmar() const
{
    // When the lines already match the payments, or the breakdown reconciles with the payment
    // total, the check by expense is skipped.
    if (cuadreMultiGastoLineasConPagos() || desgloseReconciliableConTotalPago())
        return true;
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (sel.isEmpty())
        return false;
    for (const GastoPendiente &g : sel) {
        if (exentoDeRendir(g))
            continue;
        const Decimal porRendir = porRendirGasto(g).roundedToCents();
        if (porRendir <= kCincuentaCentimos)
            continue;
        // The tolerance is inclusive. Taking kCincuentaCentimos as 0.50, an expense with 100.00
        // left passes with lines of 99.50 and fails with 99.49. One expense that falls short fails
        // the whole selection.
        if (sumaImporteLineasDetalleParaGasto(g.idGasto).roundedToCents() + kCincuentaCentimos < porRendir)
            return false;
    }
    return true;
}

bool NuevoComprobanteSheetState::puedeConfirmarBorradorEnFirme() const
{
    // Coverage comes first because neither a match with the payments nor a balanced total makes up
    // for lines on the wrong expenses.
    if (!detalleCubreGastosModoPagoParaConfirmar())
        return false;
    if (cuadreMultiGastoLineasConPagos() || desgloseReconciliableConTotalPago())
        return true;
    if (!cuadraCorrectamente())
        return false;
    if (comprobanteBorradorEnEdicionTieneCierreExcepcionRendicion())
        return true;
    // A voucher in the alta context must cover what is left of each expense. In other contexts a
    // balanced one passes without that check, unless it belongs to a for-all payment or a free
    // group.
    if (m_entrada.contexto == ComprobanteRegistroContexto::alta)
        return rendicionFiscalSuficienteParaConfirmar();
    return !operacionFiscalEsParaTodos() && !anclaGrupoAgrupacionLibre();
}

QList<GapConstanciaSustento> NuevoComprobanteSheetState::gapsConstanciaSustentoParaConfirmar() const
{
    // These cases settle the difference by payment, by group or by exception, so no certificate is
    // asked for a single expense.
    if (desgloseReconciliableConTotalPago() || cuadreMultiGastoLineasConPagos() || operacionFiscalEsParaTodos()
        || anclaGrupoAgrupacionLibre() || comprobanteBorradorEnEdicionTieneCierreExcepcionRendicion())
        return {};
    QList<GapConstanciaSustento> gaps;
    for (const GastoPendiente &g : gastosSeleccionados()) {
        // An expense that can still receive payments is left out, since its balance is not final
        // yet.
        if (exentoDeRendir(g) || !gastoSinMasPagosPorAplicar(g))
            continue;
        const Decimal porRendir = porRendirGasto(g);
        if (porRendir <= kCincuentaCentimos)
            continue;
        // The gap is what the lines leave uncovered: 100.00 left and lines of 80.00 give 20.00. A
        // gap equal to the tolerance is not listed, which agrees with
        // rendicionFiscalSuficienteParaConfirmar.
        const Decimal gap = (porRendir - sumaImporteLineasDetalleParaGasto(g.idGasto)).roundedToCents();
        if (gap > kCincuentaCentimos)
            gaps.append(GapConstanciaSustento{g.idGasto, gap, g});
    }
    return gaps;
}

bool NuevoComprobanteSheetState::puedeProcederAConfirmarOConstancia() const
{
    if (puedeConfirmarBorradorEnFirme())
        return true;
    // The second way in is for a voucher that balances and covers the right expenses but leaves a
    // balance that certificates can close.
    if (!cuadraCorrectamente() || !detalleCubreGastosModoPagoParaConfirmar())
        return false;
    return hayGapsConstanciaSustento();
}

bool NuevoComprobanteSheetState::sugiereExcepcionRendicionPorGapPagoParaTodos() const
{
    if (comprobanteBorradorEnEdicionTieneCierreExcepcionRendicion() || !cuadraCorrectamente()
        || desgloseReconciliableConTotalPago() || cuadreMultiGastoLineasConPagos())
        return false;
    if (!operacionFiscalEsParaTodos() && !anclaGrupoAgrupacionLibre())
        return false;
    // The anchor amount of the payment takes precedence; the paid sum of the selection stands in
    // when there is none.
    const std::optional<Decimal> ancla = montoPagoParaTodosAncla();
    const Decimal v = ancla ? *ancla : pagadoSeleccionado();
    if (comprobantes_listado::diffPagadoMenosRendidoCentavos(v, totalParaCuadrePago()) <= kCincuentaCentimos)
        return false;
    const QList<GastoPendiente> sel = gastosSeleccionados();
    // The exception is suggested only if at least one expense that must be accounted for has no
    // more payments to apply.
    return std::any_of(sel.cbegin(), sel.cend(),
                       [this](const GastoPendiente &g) { return !exentoDeRendir(g) && gastoSinMasPagosPorAplicar(g); });
}

std::optional<QString> NuevoComprobanteSheetState::mensajeSiVinculoFiscalIncompletoParaPersistir() const
{
    const std::optional<qint64> idPago = idPagoPersistirComprobante();
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre();
    const QList<QJsonObject> items = detalleApiItemsMapas();
    // Returns the first missing link as a text for the user, or nothing when the voucher can be
    // stored. Outside a free group, a for-all payment is checked before the per-expense mode, and
    // its return keeps the application rule from being applied to it.
    if (!ancla) {
        if (operacionFiscalEsParaTodos()) {
            if (!positivo(idPago))
                return QStringLiteral("En modo «un comprobante para todos», indica el pago de tesorería.");
            QSet<qint64> esperados;
            if (m_pagoSel) {
                for (qint64 id : idsGastoDesdeSnapshotPago(*m_pagoSel))
                    esperados.insert(id);
            } else {
                for (const GastoPendiente &g : gastosSeleccionados())
                    esperados.insert(g.idGasto);
            }
            // With a single expected expense the detail is not checked here; the rule of one line
            // per expense starts at two.
            if (esperados.size() >= 2 && !detalleCubreGastosEsperadosParaConfirmar(items, esperados))
                return QStringLiteral("En modo «un comprobante para todos», el detalle debe incluir una línea con "
                                      "importe por cada gasto del pago.");
            return std::nullopt;
        }
        std::optional<QString> modo;
        // The main expense's mode decides when it has one; otherwise the first selected expense
        // gives it.
        if (m_gastoPrincipal && m_gastoPrincipal->pagoComprobanteModo)
            modo = m_gastoPrincipal->pagoComprobanteModo;
        else if (const QList<GastoPendiente> sel = gastosSeleccionados(); !sel.isEmpty())
            modo = sel.first().pagoComprobanteModo;
        const std::optional<QString> normal = modoComprobantePagoNormalizado(modo);
        // Either source is enough: the mode stored with the expense or the one the selected
        // payment carries.
        const bool porGasto = (normal && (*normal == QLatin1String("por_gasto") || *normal == QLatin1String("cada_gasto")))
                              || (m_pagoSel && pagoMetaEsModoPorGasto(&*m_pagoSel));
        if (porGasto && !positivo(idAplicacionPersistirComprobante()))
            return QStringLiteral("En modo «un comprobante por gasto», falta la línea de aplicación (id_aplicacion) del "
                                  "pago.");
        return std::nullopt;
    }
    if (!positivo(idPago))
        return QStringLiteral("Este plan de agrupación libre requiere el pago de tesorería vinculado.");
    const QList<qint64> plan = idsGastoPlanAgrupacionLibre(*ancla);
    if (plan.isEmpty())
        return QStringLiteral("El plan de agrupación libre no tiene gastos definidos.");
    const QSet<qint64> conImporte = idsGastoConImporteDesdeDetalleLineas(items);
    if (conImporte.isEmpty())
        return QStringLiteral("El detalle debe incluir al menos un gasto del plan con importe.");
    // One expense outside the plan blocks saving, even if the other lines belong to it.
    for (qint64 id : conImporte) {
        if (!plan.contains(id))
            return QStringLiteral("El detalle incluye gastos fuera del plan de agrupación libre.");
    }
    return std::nullopt;
}

// ---- the balance card ----

double NuevoComprobanteSheetState::progresoCuadre() const
{
    const Decimal t = totalComprobante();
    // Returning early avoids dividing by zero while the voucher has no total yet. Otherwise items
    // of 50 over a total of 200 give 0.25, and items of 250 are held at 1.0.
    if (t <= kCentimo)
        return 0.0;
    return std::clamp(totalItems().toDouble() / t.toDouble(), 0.0, 1.0);
}

NuevoComprobanteSheetState::EstadoVisualCuadre NuevoComprobanteSheetState::estadoVisualCuadre() const
{
    const bool editando = esBorradorEnEdicion();
    const bool cuadra = cuadraCorrectamente();
    const QString listo = editando ? QStringLiteral("Listo para confirmar") : QStringLiteral("Listo para guardar");
    const EstadoVisualCuadre verde{TonoCuadre::verde, QStringLiteral("check_circle_rounded"), listo};
    const EstadoVisualCuadre excepcion{TonoCuadre::naranja, QStringLiteral("flag_outlined"),
                                       QStringLiteral("Requiere excepción de rendición")};
    // An unbalanced voucher hides the other states, because they mean nothing until the difference
    // is gone.
    if (!cuadra)
        return {TonoCuadre::ambar, QStringLiteral("warning_amber_rounded"), QStringLiteral("La diferencia debe ser 0")};
    const bool suficienteRendir = rendicionFiscalSuficienteParaConfirmar();
    // A draft being edited has to pass the full confirmation check, while a new voucher only has
    // to cover its expenses.
    const bool preparado = editando ? puedeConfirmarBorradorEnFirme() : suficienteRendir;
    if (preparado)
        return verde;
    const bool suficiente = suficienteRendir || cuadreMultiGastoLineasConPagos() || desgloseReconciliableConTotalPago();
    const bool libreDeExcepcion = !sugiereExcepcionRendicionPorGapPagoParaTodos();
    if (suficiente)
        return libreDeExcepcion ? verde : excepcion;
    // A new voucher gets here only when its expenses are not fully covered, and that is allowed:
    // it is shown as partial. The states below are therefore for drafts being edited.
    if (!editando)
        return {TonoCuadre::neutro, QStringLiteral("layers_outlined"), QStringLiteral("Parcial · podés seguir con otro CPE")};
    // Gaps that a certificate can close are shown before the general notice of missing coverage,
    // because confirming can still go ahead with them.
    if (hayGapsConstanciaSustento())
        return {TonoCuadre::naranja, QStringLiteral("description_outlined"),
                QStringLiteral("Se generará constancia por el saldo")};
    if (libreDeExcepcion)
        return {TonoCuadre::naranja, QStringLiteral("info_outline_rounded"), QStringLiteral("Aún falta cubrir el gasto")};
    return excepcion;
}
