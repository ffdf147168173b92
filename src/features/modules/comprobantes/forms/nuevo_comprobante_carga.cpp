/*
 * Loads the lists that the voucher sheet works on and turns a stored voucher back into form state.
 * abrir picks the route; the main load reads expenses, payments and vouchers in turn, merges them
 * with the opening rows, settles the base expense, the payment and the related expenses, and then
 * runs the hooks. aplicarBorradorCargado writes a voucher row into the fields, and both the load
 * and the draft refresh skip it once m_sucio is set. The coroutines test the alive guard after
 * each wait, and the load also compares its generation number, before they write members.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/dia_mes_anio.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_gastos_fuente.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"
#include "features/modules/empresa/repositories/empresa_repository.h"

#include <QJsonArray>
#include <QSet>

namespace {

// Ids start at 1 here, so a stored 0 counts as no id.
bool idCargaPositivo(const std::optional<qint64> &id)
{
    return id && *id >= 1;
}

// A loaded row stands for the listing's one: the same application line, or
// (when either lacks one) the same confirmed payment.
bool cargadoCoincide(const GastoPendiente &cargado, const GastoPendiente &inicial)
{
    if (cargado.idGasto != inicial.idGasto)
        return false;
    // When both rows have an application id, that comparison is final. An equal payment does not
    // rescue a mismatch, so two application lines of one expense stay apart.
    if (idCargaPositivo(cargado.idAplicacionPago) && idCargaPositivo(inicial.idAplicacionPago))
        return *cargado.idAplicacionPago == *inicial.idAplicacionPago;
    return idCargaPositivo(cargado.idPagoReferenciaComprobantes)
           && cargado.idPagoReferenciaComprobantes == inicial.idPagoReferenciaComprobantes;
}

// Returns a copy, so a payment picked from m_pagos does not dangle when that list is replaced by a
// later load.
std::optional<Pago> pagoConId(const QList<Pago> &pagos, std::optional<qint64> id)
{
    if (!idCargaPositivo(id))
        return std::nullopt;
    for (const Pago &p : pagos) {
        if (p.idPago == *id)
            return p;
    }
    return std::nullopt;
}

OperationOptions opcionesLectura()
{
    OperationOptions o;
    // The user reads the client's own sentence, never the exception's text.
    o.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    return o;
}

// The outcomes are kept apart because the load treats them differently: failed expenses or
// payments end it early, while failed vouchers do not.
struct ListasLeidas
{
    OperationOutcome<QList<GastoPendiente>> gastos;
    OperationOutcome<QList<Pago>> pagos;
    OperationOutcome<ComprobantesListados> comprobantes;
};

// Going through QVariant lets a field sent as the number 12 or the text "12" read alike. A missing
// key or null gives an empty text.
QString textoDe(const QJsonObject &m, const QString &clave)
{
    return m.value(clave).toVariant().toString().trimmed();
}

} // namespace

// The attachment's name a voucher row gives; none when it names no file.

// The three reads, one after the other. A stopped read stops the rest.
QCoro::Task<ListasLeidas> leerListas(AliveGuard alive, ComprobantesGastosFuente *fuente, ComprobantesApi *api)
{
    ListasLeidas r;
    const std::function<QCoro::Task<QList<GastoPendiente>>()> leerGastos = [fuente] {
        return fuente->listarGastos(false, NuevoComprobanteSheetState::kLimiteGastos);
    };
    r.gastos = co_await runOperation<QList<GastoPendiente>>(alive, opcionesLectura(), leerGastos);
    // A failure is not a stop: the next list is still read, so one failed read does not cost the
    // others.
    if (!alive || r.gastos.stopped())
        co_return r;
    const std::function<QCoro::Task<QList<Pago>>()> leerPagos = [fuente] {
        return fuente->listarPagos(false, false, NuevoComprobanteSheetState::kLimitePagos);
    };
    r.pagos = co_await runOperation<QList<Pago>>(alive, opcionesLectura(), leerPagos);
    if (!alive || r.pagos.stopped())
        co_return r;
    const std::function<QCoro::Task<ComprobantesListados>()> leerComprobantes = [api] {
        return api->listar(NuevoComprobanteSheetState::kLimiteComprobantes);
    };
    r.comprobantes = co_await runOperation<ComprobantesListados>(alive, opcionesLectura(), leerComprobantes);
    co_return r;
}

void NuevoComprobanteSheetState::setLoading(bool on)
{
    if (m_busy.setLoading(on))
        emit changed();
}

void NuevoComprobanteSheetState::setGuardando(bool on)
{
    if (!m_busy.setSaving(on))
        return;
    // Sends the combined m_busy.writing() and not the flag just set, as setConfirmando does, so
    // listeners follow one state for both kinds of work.
    emit savingChanged(m_busy.writing());
    emit changed();
}

void NuevoComprobanteSheetState::setConfirmando(bool on)
{
    if (!m_busy.setWorking(on))
        return;
    emit savingChanged(m_busy.writing());
    emit changed();
}

void NuevoComprobanteSheetState::abrir()
{
    // The read-only view replaces the whole load: neither the lists nor the company's RUC are read
    // for it.
    if (m_entrada.soloLectura && m_entrada.comprobanteInicial) {
        startDetached(cargarConsultaSoloLectura(), QStringLiteral("comprobante: consulta"));
        return;
    }
    if (esBorradorEnEdicion()) {
        // The sheet already has the draft's row, so the lists load without raising the loading
        // flag, and the stored draft is read again alongside.
        startDetached(cargarGastosYPagos(true), QStringLiteral("comprobante: carga del borrador"));
        startDetached(refrescarBorradorEnSheet(), QStringLiteral("comprobante: borrador actualizado"));
    } else {
        startDetached(cargarGastosYPagos(false), QStringLiteral("comprobante: carga"));
    }
    startDetached(cargarRucEmpresa(), QStringLiteral("comprobante: RUC de la empresa"));
    emit ajusteAlturaPedido(false);
}

void NuevoComprobanteSheetState::reintentarCarga()
{
    // A retry during a visible load is ignored. A background load does not raise the flag, so the
    // generation number in cargarGastosYPagos covers that case.
    if (cargando())
        return;
    startDetached(cargarGastosYPagos(esBorradorEnEdicion()), QStringLiteral("comprobante: recarga"));
}

// segundoPlano only decides whether the loading flag is raised; the reads and the steps after them
// are the same.
QCoro::Task<void> NuevoComprobanteSheetState::cargarGastosYPagos(bool segundoPlano)
{
    if ((m_entrada.soloLectura && m_entrada.comprobanteInicial) || !m_deps.gastos || !m_deps.api)
        co_return;
    const AliveGuard alive(this);
    // Numbers this load so that it can tell after the wait whether a newer one has started.
    const int generacion = ++m_generacionCarga;
    if (!segundoPlano)
        setLoading(true);

    ListasLeidas leidas = co_await leerListas(alive, m_deps.gastos, m_deps.api);
    if (!alive)
        co_return;
    // If load 1 is still waiting when load 2 starts, the counter is 2 and load 1 drops its result.
    // It leaves the loading flag alone, since that now belongs to the newer load.
    if (generacion != m_generacionCarga)
        co_return;
    if (leidas.gastos.stopped() || leidas.pagos.stopped() || leidas.comprobantes.stopped()) {
        setLoading(false);
        co_return;
    }

    const QList<GastoPendiente> &iniciales = m_entrada.gastosIniciales;
    QSet<qint64> idsIniciales;
    for (const GastoPendiente &g : iniciales)
        idsIniciales.insert(g.idGasto);

    // Each list keeps what it held when its read failed.
    if (leidas.gastos.done()) {
        const QList<GastoPendiente> &filas = *leidas.gastos.value;
        QList<GastoPendiente> fusionados;
        fusionados.reserve(filas.size());
        for (const GastoPendiente &g : filas)
            fusionados.append(fusionarGastoConInicialSiHaceFalta(g));
        // As many rows as the limit may mean that more exist, so a full page is marked as cut. The
        // count is taken before the scope filter, which could hide it. Assigning the whole record
        // also clears an earlier error.
        m_lecturaGastos = {filas.size() >= kLimiteGastos, std::nullopt, true};
        m_gastos = EjecutoraScope::filtrarGastos(fusionados, m_deps.ejecutoras);
    } else {
        m_lecturaGastos.error = leidas.gastos.error;
    }
    if (leidas.pagos.done()) {
        m_lecturaPagos = {leidas.pagos.value->size() >= kLimitePagos, std::nullopt, true};
        m_pagos = *leidas.pagos.value;
    } else {
        m_lecturaPagos.error = leidas.pagos.error;
    }
    QList<QJsonObject> delServicio;
    if (leidas.comprobantes.done()) {
        const ComprobantesListados &l = *leidas.comprobantes.value;
        // Either the service's own mark or a full page is enough to call this list cut.
        m_lecturaComprobantes = {l.posiblementeCortado || l.items.size() >= kLimiteComprobantes, std::nullopt, true};
        delServicio = EjecutoraScope::filtrarComprobantes(l.items, m_deps.ejecutoras);
        m_comprobantesDelServicio = true;
    } else {
        // The listing's rows stand alone.
        m_lecturaComprobantes.error = leidas.comprobantes.error;
        m_comprobantesDelServicio = false;
    }
    // Rebuilt from the opening rows and this read, not from the previous merge, so rows of an
    // earlier load do not linger.
    m_comprobantesExistentes = mergeComprobantesPorIdPreferirSegundoCanonico(m_entrada.comprobantes, delServicio);
    // Goes up even when a read failed, because the voucher list has been rebuilt all the same.
    ++m_versionListas;

    // The base expense and the payment need both lists fresh, so the load ends here without them.
    // The draft is not applied and the hooks do not run; a failed voucher read alone does not stop
    // it.
    if (!leidas.gastos.done() || !leidas.pagos.done()) {
        setLoading(false);
        emit changed();
        co_return;
    }

    // The base expense: the loaded row of the listing's, by application.
    if (!iniciales.isEmpty()) {
        // The first opening row that belongs to a free group is the base, or row 0 if none does.
        // For a plain row followed by two group rows, base is 1.
        int base = 0;
        for (int i = 0; i < iniciales.size(); ++i) {
            if (gastoEsFilaGrupoAgrupacionLibre(iniciales[i])) {
                base = i;
                break;
            }
        }
        const GastoPendiente &inicial = iniciales[base];
        std::optional<GastoPendiente> encontrado;
        // Searches the rows as read and not m_gastos, so a row that the scope filter took out can
        // still be matched.
        for (const GastoPendiente &g : *leidas.gastos.value) {
            if (cargadoCoincide(g, inicial)) {
                encontrado = g;
                break;
            }
        }
        // With no match among the loaded rows, the opening row itself is used.
        GastoPendiente principal = fusionarGastoConInicialSiHaceFalta(encontrado.value_or(inicial));
        if (auto ancla = anclaGrupoAgrupacionLibreDesdePagos(principal, m_pagos, idsIniciales))
            principal = *ancla;
        m_gastoPrincipal = principal;
    }

    // The payment: kept only when loaded; the voucher's own payment wins.
    if (!m_pagoSel) {
        std::optional<Pago> elegido;
        QList<GastoPendiente> filas;
        if (m_gastoPrincipal)
            filas.append(*m_gastoPrincipal);
        filas += iniciales;
        // The base expense is asked first, then the opening rows in order. The first one whose
        // payment was loaded decides, and if none fits the selection stays empty.
        for (const GastoPendiente &g : filas) {
            if ((elegido = pagoConId(m_pagos, g.idPagoReferenciaComprobantes)))
                break;
        }
        m_pagoSel = elegido;
    } else {
        // Looks the chosen payment up again so that it carries the new data; one that is no longer
        // in the list is deselected.
        m_pagoSel = pagoConId(m_pagos, m_pagoSel->idPago);
    }
    const std::optional<QJsonObject> delVoucher = m_comprobanteCargado ? m_comprobanteCargado : m_entrada.comprobanteInicial;
    if (delVoucher) {
        // Overrides the choice above only if the voucher's payment is among those loaded.
        if (auto p = pagoConId(m_pagos, comprobantes_listado::idPagoDesdeComprobante(*delVoucher)))
            m_pagoSel = p;
    }

    // The opening expenses other than the base, each once: ids 5, 5, 8 with base 5 leave only 8.
    m_gastosRelacionadosIds.clear();
    for (const GastoPendiente &g : iniciales) {
        if ((!m_gastoPrincipal || g.idGasto != m_gastoPrincipal->idGasto) && !m_gastosRelacionadosIds.contains(g.idGasto))
            m_gastosRelacionadosIds.append(g.idGasto);
    }
    asegurarGastosExtraPagoParaTodos();
    asegurarGastosExtraPlanAgrupacionLibre();
    setLoading(false);

    if (esNuevo() && m_trasCarga.prefillDesdeComprobanteExistente)
        m_trasCarga.prefillDesdeComprobanteExistente();
    // The stored draft again, unless the user typed in the meantime.
    if (esBorradorEnEdicion() && !m_sucio)
        aplicarBorradorCargado(*m_entrada.comprobanteInicial);
    // These two work on the lines, so they come after the draft, which may have replaced
    // m_detalle.
    sincronizarLineaUnicaDesdeTotalComprobante();
    emparejarDetalleConGastosSiMultiples();
    aplicarTrasCarga();
    emit ajusteAlturaPedido(false);
    emit changed();
}

void NuevoComprobanteSheetState::aplicarTrasCarga()
{
    // The hooks run in this listed order, after the lists and the selection are settled; an unset
    // one is skipped. Pointers avoid copying the functions.
    for (const std::function<void()> *hook :
         {&m_trasCarga.sugerenciaDescripcion, &m_trasCarga.cargarHistorialEconomico, &m_trasCarga.autoseleccionPago,
          &m_trasCarga.detallePorGasto}) {
        if (*hook)
            (*hook)();
    }
}

QCoro::Task<void> NuevoComprobanteSheetState::cargarRucEmpresa()
{
    if (!m_deps.empresa)
        co_return;
    const AliveGuard alive(this);
    EmpresaRepository *empresa = m_deps.empresa;
    const std::function<QCoro::Task<EmpresaDatos>()> leer = [empresa] { return empresa->getDatos(); };
    const OperationOutcome<EmpresaDatos> r = co_await runOperation<EmpresaDatos>(alive, {}, leer);
    if (!alive || r.stopped())
        co_return;
    // A failed read leaves the check off.
    const QString ruc = r.done() ? r.value->ruc.value_or(QString()).trimmed() : QString();
    // A blank RUC is stored as none, the same as a failed read.
    m_rucEmpresa = ruc.isEmpty() ? std::nullopt : std::optional<QString>(ruc);
    emit changed();
}

QString NuevoComprobanteSheetState::notaListasCortadas() const
{
    QStringList partes;
    if (m_lecturaGastos.cortada)
        partes << QStringLiteral("primeros %1 gastos").arg(kLimiteGastos);
    if (m_lecturaPagos.cortada)
        partes << QStringLiteral("primeros %1 pagos").arg(kLimitePagos);
    if (m_lecturaComprobantes.cortada)
        partes << QStringLiteral("primeros %1 comprobantes").arg(kLimiteComprobantes);
    // Only the lists marked as cut are named, and the text is empty when none is.
    return partes.join(QStringLiteral(" · "));
}

QString NuevoComprobanteSheetState::errorCarga() const
{
    QStringList partes;
    for (const NuevoComprobanteLectura *l : {&m_lecturaGastos, &m_lecturaPagos, &m_lecturaComprobantes}) {
        // Reads that failed with the same sentence show it once.
        if (l->error && !partes.contains(*l->error))
            partes << *l->error;
    }
    return partes.join(QLatin1Char(' '));
}

bool NuevoComprobanteSheetState::cargaImpideGuardar() const
{
    // Only a draft is held back, and only by expenses or payments; a failed voucher read does not
    // count. The errors are cleared by the next successful read, so a retry lifts the block.
    return esBorradorEnEdicion() && (m_lecturaGastos.error || m_lecturaPagos.error);
}

QString NuevoComprobanteSheetState::textoCargaImpideGuardar()
{
    return QStringLiteral("No se pudieron cargar los gastos o pagos del borrador. Reintenta antes de guardar.");
}

namespace {

// Sorts by "orden" and then by the given id key; entries equal in both keep their incoming order.
// A missing or unreadable number counts as 0 and so sorts ahead of 1. Entries that are not objects
// are dropped.
QList<QJsonObject> mapasOrdenados(const QJsonValue &v, const QString &clave)
{
    QList<QJsonObject> out;
    for (const QJsonValue &e : v.toArray()) {
        if (e.isObject())
            out.append(e.toObject());
    }
    const auto numero = [](const QJsonObject &m, const QString &k) {
        return textoDe(m, k).toLongLong();
    };
    std::stable_sort(out.begin(), out.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        const qint64 oa = numero(a, QStringLiteral("orden"));
        const qint64 ob = numero(b, QStringLiteral("orden"));
        if (oa != ob)
            return oa < ob;
        return numero(a, clave) < numero(b, clave);
    });
    return out;
}

// A JSON number is cut to its whole part, while a text must be a complete integer. Null or an
// empty text gives none, because the conversion fails.
std::optional<qint64> idPagoDeSnapshot(const QJsonValue &v)
{
    if (v.isDouble())
        return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toVariant().toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Accepts true, a number other than zero, or the text "true" in any case. The text "1" and a
// missing value are false.
bool verdadero(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    return v.toString().trimmed().toLower() == QLatin1String("true");
}

} // namespace

QList<QJsonObject> NuevoComprobanteSheetState::lineasOrdenadasDesdeComprobante(const QJsonObject &c)
{
    return mapasOrdenados(c.value(QStringLiteral("detalle_lineas")), QStringLiteral("id_linea"));
}

QList<QJsonObject> NuevoComprobanteSheetState::itemsOrdenadosDesdeComprobante(const QJsonObject &c)
{
    return mapasOrdenados(c.value(QStringLiteral("items")), QStringLiteral("id_item"));
}

// Builds one form line for each stored item, or for each detail line when there are no items. The
// result is returned and m_detalle is left alone, so the caller decides whether to replace the
// lines.
QList<NuevoComprobanteLinea> NuevoComprobanteSheetState::draftsDesdeLineasDetalleYItems(
    const QList<QJsonObject> &lineas, const QList<QJsonObject> &items, bool llevaIgv,
    const std::optional<QList<GastoPendiente>> &gastosParaLineas, const std::optional<QJsonObject> &comprobante)
{
    // An absent list means the current selection; a given one is used even if it is empty.
    const QList<GastoPendiente> gastos = gastosParaLineas ? *gastosParaLineas : gastosSeleccionados();
    const QList<QJsonObject> &fuente = items.isEmpty() ? lineas : items;
    QList<NuevoComprobanteLinea> out;
    QJsonArray itemsArr;
    for (const QJsonObject &it : items)
        itemsArr.append(it);
    // The gross amount of a line is worked out against its voucher. Without one, a small voucher
    // is made from the type and the items, with "factura" whenever llevaIgv is set.
    const QJsonObject contexto = comprobante ? *comprobante
                                             : QJsonObject{{QStringLiteral("tipo"), llevaIgv ? QStringLiteral("factura") : m_tipo},
                                                           {QStringLiteral("items"), itemsArr}};
    for (int i = 0; i < fuente.size(); ++i) {
        const QJsonObject &fila = fuente[i];
        std::optional<GastoPendiente> gasto;
        // A single expense is attached to every line; otherwise they pair by position. With two
        // expenses and three lines, the third line has none.
        if (gastos.size() == 1)
            gasto = gastos.first();
        else if (i < gastos.size())
            gasto = gastos[i];
        Decimal cantidad = parseMonto(textoDe(fila, QStringLiteral("cantidad"))).value_or(Decimal());
        // A missing, unreadable, zero or negative quantity becomes 1, which also keeps the
        // division below from dividing by zero.
        if (cantidad <= Decimal())
            cantidad = Decimal::fromInteger(1);
        const Decimal bruto = importeBrutoFiscalDesdeLinea(fila, contexto);
        // The unit price comes from the gross amount: 118.00 for 4 units gives 29.50. A gross
        // amount of 0.01 or less falls back to the stored unit price.
        const Decimal unitario = bruto > Decimal::fromString(u"0.01").value_or(Decimal())
                                     ? bruto.dividedBy(cantidad, 2)
                                     : parseMonto(textoDe(fila, QStringLiteral("precio_unitario"))).value_or(Decimal());
        out.append(crearDetalleDraft(textoDe(fila, QStringLiteral("descripcion")), gasto, cantidad, unitario, fila));
    }
    // The pairing by position is provisional. When there are as many lines as expenses, and at
    // least two, they are paired again by amount.
    if (gastos.size() >= 2 && out.size() == gastos.size())
        emparejarDraftsListaConGastosPorImporte(out, gastos);
    return out;
}

void NuevoComprobanteSheetState::aplicarBorradorCargado(const QJsonObject &fila)
{
    // From here comprobanteMapActivo answers with this row, and a later load takes the voucher's
    // payment from it.
    m_comprobanteCargado = fila;
    nuevo_comprobante_borrador::upsertComprobanteEnLista(m_comprobantesExistentes, fila);
    const QList<QJsonObject> lineasFila = lineasOrdenadasDesdeComprobante(fila);
    const QList<QJsonObject> itemsFila = itemsOrdenadosDesdeComprobante(fila);
    const QString tipo = textoDe(fila, QStringLiteral("tipo")).toLower();
    bool listado = false;
    for (const auto &par : tiposComprobante())
        listado = listado || par.second == tipo;
    // A type that the form does not offer becomes "factura". The line drafts below still take
    // their tax rule from the row's own text.
    m_tipo = listado ? tipo : QStringLiteral("factura");

    QList<GastoPendiente> gastosLineas;
    for (const qint64 id : idsGastoListaDesdeComprobanteRowCanonico(fila)) {
        // Expenses that cannot be found are left out. If none is found, the drafts below get no
        // list and use the current selection.
        if (std::optional<GastoPendiente> g = gastoPendienteParaTotales(id))
            gastosLineas.append(*g);
    }
    QList<NuevoComprobanteLinea> lineas = draftsDesdeLineasDetalleYItems(
        lineasFila, itemsFila, comprobanteTipoLlevaIgv(textoDe(fila, QStringLiteral("tipo")).toLower()),
        gastosLineas.isEmpty() ? std::nullopt : std::optional(gastosLineas), fila);

    const QString modo = textoDe(fila, QStringLiteral("modo_registro")).toLower();
    // A missing or unknown text counts as libro.
    NuevoComprobanteModo origen = modo == QLatin1String("escanear") ? NuevoComprobanteModo::escanear
                                  : modo == QLatin1String("subir")  ? NuevoComprobanteModo::subir
                                                                    : NuevoComprobanteModo::libro;
    // Types that are only operational cannot stay in libro, so they open as escanear.
    if (comprobanteTipoSoloOperativo(m_tipo) && origen == NuevoComprobanteModo::libro)
        origen = NuevoComprobanteModo::escanear;

    // The payment: the voucher's, the listing line's, else the snapshot entry that applies its total.
    const std::optional<Decimal> totalFila = parseMonto(textoDe(fila, QStringLiteral("total")));
    const Decimal centavo = Decimal::fromString(u"0.01").value_or(Decimal());
    const Decimal dosCentavos = Decimal::fromString(u"0.02").value_or(Decimal());
    std::optional<qint64> idPago = comprobantes_listado::idPagoDesdeComprobante(fila);
    const std::optional<qint64> idAp = idAplicacionColumnaComprobanteCanonico(fila);
    if (idCargaPositivo(idAp)) {
        for (const GastoPendiente &g : m_entrada.gastosIniciales) {
            // The confirmed payment comes before the draft one. A hit here overwrites the payment
            // read from the voucher's own fields.
            const std::optional<qint64> p = g.idPagoReferenciaComprobantes ? g.idPagoReferenciaComprobantes : g.idPagoBorrador;
            if (g.idAplicacionPago == idAp && idCargaPositivo(p)) {
                idPago = p;
                break;
            }
        }
    }
    // The snapshot is read last, and the first entry that fits overwrites the payment found so
    // far.
    const QJsonValue snapshot = fila.value(QStringLiteral("gastos_rendicion_snapshot"));
    if (snapshot.isArray()) {
        for (const QJsonValue &v : snapshot.toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject e = v.toObject();
            QJsonValue idv = e.value(QStringLiteral("id_pago"));
            // The second spelling is read only when the first is missing or null.
            if (idv.isUndefined() || idv.isNull())
                idv = e.value(QStringLiteral("idPago"));
            const std::optional<qint64> id = idPagoDeSnapshot(idv);
            if (!idCargaPositivo(id))
                continue;
            // With a total of 100.00, an entry of 99.98 is accepted and one of 99.97 is passed
            // over. Without a total above 0.01, amounts are not compared and the first entry with
            // a valid id is taken.
            if (totalFila && *totalFila > centavo
                && (montoAplicadoDesdeSnapshotMapCanonico(e) - *totalFila).abs() > dosCentavos)
                continue;
            idPago = id;
            break;
        }
    }
    std::optional<Pago> pago;
    m_pagoConstruido = false;
    if (idCargaPositivo(idPago)) {
        pago = pagoConId(m_pagos, idPago);
        // The payment may not be in m_pagos, for instance when the draft is applied before the
        // lists arrive. One is then built from the voucher's own data, and m_pagoConstruido tells
        // it from a loaded one.
        if (!pago) {
            Pago p;
            p.idPago = *idPago;
            p.idOrganizacion = 1;
            const QDate fp = QDate::fromString(textoDe(fila, QStringLiteral("fecha_emision")).left(10), Qt::ISODate);
            if (fp.isValid())
                p.fechaPago = fp;
            p.monto = totalFila && *totalFila > centavo ? *totalFila : Decimal();
            const QString mon = textoDe(fila, QStringLiteral("moneda")).toUpper();
            p.moneda = mon.isEmpty() ? QStringLiteral("PEN") : mon;
            QJsonObject meta;
            QString modoPago;
            // The first mode that is not blank wins, and the base expense is asked last because it
            // is appended after the opening rows.
            QList<GastoPendiente> conModo = m_entrada.gastosIniciales;
            if (m_gastoPrincipal)
                conModo.append(*m_gastoPrincipal);
            for (const GastoPendiente &g : conModo) {
                if (modoPago.isEmpty())
                    modoPago = g.pagoComprobanteModo.value_or(QString()).trimmed().toLower();
            }
            // With no mode known, a voucher for several expenses and without an application line
            // is taken to cover the whole payment.
            if (modoPago.isEmpty() && !idCargaPositivo(idAp) && idsGastoListaDesdeComprobanteRowCanonico(fila).size() > 1)
                modoPago = QStringLiteral("para_todos");
            if (!modoPago.isEmpty())
                meta.insert(QStringLiteral("comprobante_modo"), modoPago);
            QJsonArray aplicaciones;
            for (const QJsonObject &it : itemsFila) {
                const qint64 idGasto = textoDe(it, QStringLiteral("id_gasto")).toLongLong();
                const std::optional<Decimal> monto = parseMonto(textoDe(it, QStringLiteral("total")));
                // Only items that name an expense and carry more than 0.01 are recorded as applied
                // amounts; the rest would give entries without an expense or a value.
                if (idGasto >= 1 && monto && *monto > centavo)
                    aplicaciones.append(QJsonObject{{QStringLiteral("id_gasto"), idGasto},
                                                    {QStringLiteral("monto_aplicado"), monto->toString(2)}});
            }
            if (!aplicaciones.isEmpty())
                meta.insert(QStringLiteral("comprobante_aplicaciones_snapshot"), aplicaciones);
            p.metaJson = meta;
            pago = p;
            m_pagoConstruido = true;
        }
    }

    // The first spelling decides whenever its key is present, even with a null value, which reads
    // as false.
    m_aplicaRetencionRh = verdadero(fila.contains(QStringLiteral("aplica_retencion")) ? fila.value(QStringLiteral("aplica_retencion"))
                                                                                    : fila.value(QStringLiteral("aplicaRetencion")));
    m_serie = textoDe(fila, QStringLiteral("serie"));
    m_numero = textoDe(fila, QStringLiteral("numero"));
    // Only the first ten characters are parsed, which drops a time part. An unreadable date leaves
    // the form's date as it was.
    if (const std::optional<QDate> f = parseDiaMesAnio(textoDe(fila, QStringLiteral("fecha_emision")).left(10)))
        m_fechaEmision = *f;
    const QString moneda = textoDe(fila, QStringLiteral("moneda")).toUpper();
    m_moneda = moneda.isEmpty() ? QStringLiteral("PEN") : moneda;
    const QString doc = textoDe(fila, QStringLiteral("tercero_doc_snapshot"));
    const QString ruc11 = normalizarRucPeru11Digits(doc);
    // A document that does not normalise to a RUC is kept as written instead of being lost.
    m_ruc = ruc11.isEmpty() ? doc : ruc11;
    m_razonSocial = normalizarRazonSocialProveedor(textoDe(fila, QStringLiteral("tercero_nombre_snapshot")));
    Decimal total = totalFila.value_or(Decimal());
    const Decimal declarado = totalFiscalDeclaradoEnComprobanteCanonico(fila);
    // The declared total wins only when it is more than 0.02 higher: 118.00 replaces 100.00, but
    // 100.02 does not.
    if (declarado - total > dosCentavos)
        total = declarado;
    m_totalTexto.clear();
    m_modo = origen;
    // Assigned even when empty, so a voucher without a payment clears an earlier selection.
    m_pagoSel = pago;

    // The attachment: the preferred file of the voucher and its linked ones, and its name.
    std::optional<qint64> idArchivo = idArchivoAdjuntoPreferidoDesdeComprobanteCanonico(fila, m_entrada.comprobantes);
    if (!idCargaPositivo(idArchivo))
        idArchivo = idArchivoDesdeComprobanteMapCanonico(fila);
    std::optional<QString> nombre;
    QList<QJsonObject> vinculados = comprobantesVinculadosParaAdjuntoFiscalCanonico(fila, m_entrada.comprobantes);
    // With no linked vouchers, the row itself is still searched for a name.
    if (vinculados.isEmpty())
        vinculados.append(fila);
    for (const QJsonObject &c : vinculados) {
        if ((nombre = nombreAdjuntoDesdeComprobante(c)))
            break;
    }
    m_idArchivo = idCargaPositivo(idArchivo) ? idArchivo : std::nullopt;
    m_nombreArchivo = nombre;
    // The bytes held so far belong to the previous attachment, so they must not stay beside the
    // new id and name.
    m_archivoBytes.clear();
    m_detalleDesdeDocumento = true;

    // The lines are replaced only when the voucher gave some. Otherwise the current ones stay, and
    // an initial line is added if there are none.
    if (!lineas.isEmpty()) {
        m_detalle.clear();
        for (NuevoComprobanteLinea &l : lineas)
            agregarLinea(std::move(l));
    } else if (m_detalle.isEmpty()) {
        agregarDetalleInicial();
    }
    // Set once the voucher's lines are in place, and before they are paired with the expenses, so
    // both steps see the new detail.
    setTotal(total);
    emparejarDetalleConGastosSiMultiples();
    emit changed();
    m_origen->precargarMiniaturaBorrador(fila);
}

// Looks in the row's own fields, then in its meta_json, and last builds a name from the file id.
// The first text that is not blank wins.
std::optional<QString> NuevoComprobanteSheetState::nombreAdjuntoDesdeComprobante(const QJsonObject &c)
{
    for (const char *clave : {"nombre_adjunto", "nombre_archivo_adjunto"}) {
        const QString n = textoDe(c, QLatin1String(clave));
        if (!n.isEmpty())
            return n;
    }
    const QJsonValue meta = c.value(QStringLiteral("meta_json"));
    // Only an object is read; meta_json held as text is passed over.
    if (meta.isObject()) {
        for (const char *clave : {"nombre_original", "nombre_adjunto", "nombre_archivo_adjunto"}) {
            const QString n = textoDe(meta.toObject(), QLatin1String(clave));
            if (!n.isEmpty())
                return n;
        }
    }
    const std::optional<qint64> id = idArchivoDesdeComprobanteMapCanonico(c);
    // File 42 gives "comprobante_adjunto_42.pdf", so a voucher with a file has a name to show even
    // when none was stored.
    if (idCargaPositivo(id))
        return QStringLiteral("comprobante_adjunto_%1.pdf").arg(*id);
    return std::nullopt;
}

QCoro::Task<void> NuevoComprobanteSheetState::refrescarBorradorEnSheet()
{
    // The draft's id and its opening row are both dereferenced below without another test, so
    // esBorradorEnEdicion has to guarantee that they are set.
    if (!esBorradorEnEdicion() || !m_deps.api)
        co_return;
    const AliveGuard alive(this);
    ComprobantesApi *api = m_deps.api;
    const qint64 id = *m_entrada.comprobanteBorradorId;
    const std::function<QCoro::Task<QJsonObject>()> leer = [api, id] { return api->obtener(id); };
    const OperationOutcome<QJsonObject> r = co_await runOperation<QJsonObject>(alive, opcionesLectura(), leer);
    // What the user typed meanwhile stays.
    if (!alive || !r.done() || m_sucio)
        co_return;
    // The opening row goes first and the service's copy second, the same order the load uses for
    // its voucher lists.
    const QList<QJsonObject> unidos = mergeComprobantesPorIdPreferirSegundoCanonico({*m_entrada.comprobanteInicial}, {*r.value});
    if (!unidos.isEmpty())
        aplicarBorradorCargado(unidos.first());
}
