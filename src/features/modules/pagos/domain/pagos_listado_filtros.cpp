/*
 * Decides which expense rows the payables listing shows and keeps the selected filters in step
 * with them. PagosFuenteListado holds the rows in two search indexes, one of texts and one of
 * amounts, and sincronizar has to load them before a search. The rows found go to PagosKpiMotor as
 * a slice of pointers, where each filter is a facet, so the fully filtered rows and the rows that
 * ignore one filter come from one engine. pagosListadoResultado joins both steps, and
 * sanearKpiPagarSelecciones tests the selections against the rows. A slice points into the list it
 * was made from, which must outlive it unchanged.
 */
#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include "features/modules/pagos/domain/pagos_expedientes.h"

#include "core/formatting/decimal_short_text.h"

#include <QSet>

#include <algorithm>

namespace {

// Missing and blank text both give vacia; other text is trimmed, lowered and prefixed, so " Bienes
// " becomes "gen:bienes". The prefix also keeps a real text from colliding with the key for none:
// the text "__sin__" becomes "gen:__sin__".
QString claveEconomica(const std::optional<QString> &texto, QLatin1String prefijo, QLatin1String vacia)
{
    const QString t = texto ? texto->trimmed().toLower() : QString();
    return t.isEmpty() ? QString(vacia) : prefijo + t;
}

// The search text as an amount: no "s/", no blanks, "," read as ".".
QString busquedaComoMonto(const QString &q)
{
    QString sinMoneda = q;
    // The removal is case-sensitive, so q has to arrive in lower case. From there "s/ 1 250,5"
    // becomes "1250.5".
    sinMoneda.remove(QLatin1String("s/"));
    QString t;
    t.reserve(sinMoneda.size());
    for (const QChar c : std::as_const(sinMoneda)) {
        if (c.isSpace())
            continue;
        t.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    return t;
}

// The amounts a search looks at, in order.
QList<Decimal> montosDeBusqueda(const GastoPendiente &g)
{
    QList<Decimal> m{g.montoTotal, g.saldoPorPagarNeto(), g.pendiente, g.pagado, g.montoEnBorrador};
    if (g.montoAplicadoEnPago)
        m.append(*g.montoAplicadoEnPago);
    return m;
}

QStringList textosDeBusqueda(const GastoPendiente &g)
{
    return {g.descripcionCorta(),       g.ejecutoraNombre.value_or(QString()), g.tipoGastoLabel(),
            g.etiquetaFinanzas(),       g.economicoGrupo.value_or(QString()),  textoExpedienteGasto(g)};
}

QStringList textosDeMontos(const GastoPendiente &g)
{
    QStringList out;
    // Each amount is indexed in two spellings, with two decimals and in the short form, the same
    // two that montoCoincideBusqueda tries.
    for (const Decimal x : montosDeBusqueda(g))
        out << x.toString(2) << decimalShortText(x);
    return out;
}

// The shared index folds blank runs; the listing's search is lower case only,
// so blanks (and the zero-width mark it drops) reach it as characters it keeps.
QString blancosConservados(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        if (c.isSpace())
            c = QChar(0xE000);
        else if (c.unicode() == 0xFEFF)
            c = QChar(0xE001);
    }
    return out;
}

QStringList textosConservados(const QStringList &textos)
{
    QStringList out;
    out.reserve(textos.size());
    for (const QString &t : textos)
        out.append(blancosConservados(t));
    return out;
}

RecordSearchRules<GastoPendiente> reglas(std::function<QStringList(const GastoPendiente &)> textos)
{
    RecordSearchRules<GastoPendiente> r;
    r.id = [](const GastoPendiente &g) { return g.idGasto; };
    r.texts = [textos = std::move(textos)](const GastoPendiente &g, const NoRelatedRecords &) {
        return textosConservados(textos(g));
    };
    // The merge in pendientesTrasBusqueda depends on matches coming back in the order of the rows.
    r.order = RecordOrder::asServed;
    return r;
}

template<typename K>
void agregarFaceta(facets::FacetEngine<GastoPendiente> &motor, int &indice, bool omitir, const std::optional<K> &filtro,
                   std::function<K(const GastoPendiente &)> keyOf)
{
    // An omitted filter adds no facet at all, so it cannot narrow any slice; the -1 records that
    // there is no position in the engine.
    if (omitir) {
        indice = -1;
        return;
    }
    facets::Facet<GastoPendiente, K> f;
    f.keyOf = std::move(keyOf);
    indice = motor.add(std::move(f), filtro);
}

// A filter that is a test of the row, not an equality of keys (a row may pass
// several of its values): the facet's key is whether the row passes it.
template<typename K>
void agregarPrueba(facets::FacetEngine<GastoPendiente> &motor, int &indice, bool omitir, const std::optional<K> &filtro,
                   std::function<bool(const GastoPendiente &, const K &)> pasa)
{
    // Without a filter there is no value to test against, so this stays an empty function and goes
    // in together with an empty filter; calling it would throw. The facet is still added, which
    // gives the filter a position for sliceWithout.
    std::function<bool(const GastoPendiente &)> keyOf;
    if (filtro)
        keyOf = [pasa = std::move(pasa), valor = *filtro](const GastoPendiente &g) { return pasa(g, valor); };
    agregarFaceta<bool>(motor, indice, omitir, filtro ? std::optional<bool>(true) : std::nullopt, std::move(keyOf));
}

// The expediente is not a facet: callers cut the list with it before building the engine, so every
// slice taken from that engine already respects it, including those that leave one filter out.
PagosSlice filtrarPorExpediente(const PagosSlice &lista, const std::optional<QString> &expediente)
{
    if (!expediente)
        return lista;
    PagosSlice out;
    for (const GastoPendiente *g : lista)
        if (pagarExpedienteKey(*g) == *expediente)
            out.append(g);
    return out;
}

} // namespace

bool PagosFiltros::tieneSeleccionKpi() const
{
    // Being set is what counts, not the value, so an ejecutora of -1 is a selection too. The
    // members must match those reset in limpiarSeleccionesKpi; expediente and listado are in
    // neither.
    return tipo || ambito || generica || especifica || grupo || comprobante || ejecutora || operacionTesoreria;
}

void PagosFiltros::limpiarSeleccionesKpi()
{
    tipo.reset();
    ambito.reset();
    generica.reset();
    especifica.reset();
    grupo.reset();
    comprobante.reset();
    ejecutora.reset();
    operacionTesoreria.reset();
}

QString pagarGenericaKey(const GastoPendiente &g)
{
    return claveEconomica(g.economicoGenerica, QLatin1String("gen:"), QLatin1String("__sin__"));
}

QString pagarEspecificaKey(const GastoPendiente &g)
{
    return claveEconomica(g.economicoEspecifica, QLatin1String("esp:"), QLatin1String("__sin_esp__"));
}

QString pagarGrupoKey(const GastoPendiente &g)
{
    return claveEconomica(g.economicoGrupo, QLatin1String("grp:"), QLatin1String("__sin_grupo__"));
}

bool gastoTieneMontoEnBorrador(const GastoPendiente &g)
{
    return g.montoEnBorrador > kPagosCentavo;
}

bool gastoTieneMontoConfirmadoEnTesoreria(const GastoPendiente &g)
{
    return g.pagado > kPagosCentavo;
}

bool gastoSinOperacionTesoreria(const GastoPendiente &g)
{
    return !gastoTieneMontoEnBorrador(g) && !gastoTieneMontoConfirmadoEnTesoreria(g);
}

// The row's own payment link decides before its totals, and draft comes before confirmed in both
// steps. A row without ids, with 20 in draft and 80 paid, is "bor"; with only a confirmed
// reference id and the same totals it is "fir".
QString operacionTesoreriaGrupoKey(const GastoPendiente &g)
{
    if (g.idPagoBorrador && *g.idPagoBorrador > 0)
        return QStringLiteral("bor");
    if (g.idPagoReferenciaComprobantes && *g.idPagoReferenciaComprobantes > 0)
        return QStringLiteral("fir");
    if (gastoTieneMontoEnBorrador(g))
        return QStringLiteral("bor");
    if (gastoTieneMontoConfirmadoEnTesoreria(g))
        return QStringLiteral("fir");
    return QStringLiteral("nin");
}

bool gastoPasaFiltroOperacionTesoreria(const GastoPendiente &g, const std::optional<QString> &seleccion)
{
    if (!seleccion)
        return true;
    const QString &s = *seleccion;
    // A row linked to a payment is judged by that link alone: with a positive draft id it passes
    // "borrador" and nothing else, even with 80 paid. An unlinked row is judged by its totals and
    // can pass twice: with 20 in draft and 80 paid it passes both "borrador" and "confirmado".
    if (g.idPagoBorrador && *g.idPagoBorrador > 0)
        return s == QLatin1String("borrador");
    if (g.idPagoReferenciaComprobantes && *g.idPagoReferenciaComprobantes > 0)
        return s == QLatin1String("confirmado");
    if (s == QLatin1String("borrador"))
        return gastoTieneMontoEnBorrador(g);
    if (s == QLatin1String("confirmado"))
        return gastoTieneMontoConfirmadoEnTesoreria(g);
    if (s == QLatin1String("por_definir"))
        return gastoSinOperacionTesoreria(g);
    // A value outside the three filters nothing, but just for unlinked rows; linked ones have
    // already been answered above.
    return true;
}

bool pagoPasaFiltroOperacionTesoreria(const Pago &pago, const std::optional<QString> &seleccion)
{
    if (!seleccion)
        return true;
    const QString estado = pago.estado.trimmed().toLower();
    if (*seleccion == QLatin1String("borrador"))
        return estado == QLatin1String("borrador");
    if (*seleccion == QLatin1String("confirmado"))
        return estado == QLatin1String("confirmado");
    // Here "por_definir" means a blank state, so a payment in some other state passes none of the
    // three values.
    if (*seleccion == QLatin1String("por_definir"))
        return estado.isEmpty();
    return true;
}

bool gastoPasaFiltroComprobante(const GastoPendiente &g, const QString &seleccion)
{
    if (seleccion == QLatin1String("con_comprobante"))
        return g.sustentoSegunPagoFiltroConComprobante();
    if (seleccion == QLatin1String("sin_comprobante"))
        return g.sustentoSegunPagoFiltroSinComprobante();
    if (seleccion == QLatin1String("por_definir"))
        return !g.requiereComprobanteDefinido;
    // Another value filters nothing; the sanity pass drops it.
    return true;
}

bool gastoPasaFiltroEjecutora(const GastoPendiente &g, qint64 seleccion)
{
    // -1 selects the rows without an ejecutora; it is not compared with stored ids.
    if (seleccion == -1)
        return !g.idEjecutora.has_value();
    return g.idEjecutora && *g.idEjecutora == seleccion;
}

bool gastoPasaListado(const GastoPendiente &g, PagosListadoVista vista)
{
    switch (vista) {
    case PagosListadoVista::todos:
        return true;
    case PagosListadoVista::porPagar:
        return g.estadoPagoTesoreriaPorPagar();
    case PagosListadoVista::parcial:
        return g.estadoPagoTesoreriaParcial();
    case PagosListadoVista::pagados:
        return lineaAplicacionEnListadoPagados(g);
    }
    // Reached only for a value outside the enumerators, which is possible because PagosKpiMotor
    // casts the view back from an int.
    return true;
}

bool esFilaConMontoOperacionExplicito(const GastoPendiente &g, PagosListadoVista vista, bool pagadosPorOperacion)
{
    if (vista == PagosListadoVista::pagados && pagadosPorOperacion)
        return false;
    // An applied amount alone is not enough; the row must also name a payment, draft or confirmed.
    return g.montoAplicadoEnPago && *g.montoAplicadoEnPago > kPagosCentavo && idPagoOperacionDeGasto(g).has_value();
}

Decimal montoColumnaPagado(const GastoPendiente &g, PagosListadoVista vista, bool pagadosPorOperacion)
{
    const bool aplicado = g.montoAplicadoEnPago && *g.montoAplicadoEnPago > kPagosCentavo;
    // This has to come before the next test, which answers false in the paid view by operation.
    // With 30 applied, the paid view shows 30 whether or not the row names a payment; the other
    // views show 30 only when it does, else the treasury total.
    if (vista == PagosListadoVista::pagados && aplicado)
        return *g.montoAplicadoEnPago;
    if (esFilaConMontoOperacionExplicito(g, vista, pagadosPorOperacion))
        return *g.montoAplicadoEnPago;
    return g.montoAplicadoTesoreria();
}

bool montoCoincideBusqueda(const QString &q, Decimal x)
{
    const QString t = busquedaComoMonto(q);
    // Every string contains the empty one, so a search such as "s/" would otherwise match each
    // amount.
    if (t.isEmpty())
        return false;
    return x.toString(2).contains(t) || decimalShortText(x).contains(t);
}

bool gastoCoincideBusqueda(const GastoPendiente &g, const PagosBusqueda &busqueda)
{
    if (busqueda.q.isEmpty())
        return true;
    // A search by payment id ignores the texts and amounts; a row that names no payment yields an
    // empty optional and fails.
    if (busqueda.idPago)
        return idPagoOperacionDeGasto(g) == busqueda.idPago;
    // Only the row's text is lowered here, so busqueda.q must already be in lower case.
    for (const QString &texto : textosDeBusqueda(g))
        if (texto.toLower().contains(busqueda.q))
            return true;
    const QList<Decimal> montos = montosDeBusqueda(g);
    return std::any_of(montos.begin(), montos.end(), [&](Decimal x) { return montoCoincideBusqueda(busqueda.q, x); });
}

QList<GastoPendiente> lineasPorIdPago(const PagosCtrlLookup &ctrl, qint64 idPago)
{
    QList<GastoPendiente> out;
    QSet<QString> claves;
    // Records the key and tells whether it was new, so the first line with a key stays.
    const auto nueva = [&claves](const QString &clave) {
        if (claves.contains(clave))
            return false;
        claves.insert(clave);
        return true;
    };
    // Grouped lines go in first, so on an equal key they win over the flat list's expense.
    for (const PagoConGastosGrupo &grupo : ctrl.listas().pagosAgrupados) {
        if (grupo.pago.idPago != idPago)
            continue;
        for (const GastoPendiente &g : grupo.gastos) {
            GastoPendiente linea = lineaDesdeBloquePago(ctrl, g, grupo.pago);
            if (nueva(claveLineaOperacionGasto(linea)))
                out.append(std::move(linea));
        }
    }
    // Adds the expenses that name this payment themselves and were not produced by a group. An
    // expense 15 with draft 7 has the key "15@bor:7" and is skipped if a grouped line already took
    // it.
    for (const GastoPendiente &g : ctrl.listas().gastos)
        if (idPagoOperacionDeGasto(g) == idPago && nueva(claveLineaOperacionGasto(g)))
            out.append(g);
    return out;
}

// Two indexes over the same rows, because each gets its own form of the query: the text one keeps
// the blanks, the amount one gets it without currency sign and blanks.
PagosFuenteListado::PagosFuenteListado()
    : m_texto(reglas(textosDeBusqueda))
    , m_montos(reglas(textosDeMontos))
{
}

void PagosFuenteListado::sincronizar(std::shared_ptr<const PagosCtrlLookup> ctrl, PagosListadoVista vista)
{
    const bool pagados = vista == PagosListadoVista::pagados;
    // Only the paid view has rows of its own; the others share the flat list, so moving between
    // them rebuilds nothing. Lookups are compared by pointer, so a new object with equal contents
    // does reload the indexes.
    if (ctrl == m_ctrl && pagados == m_pagados)
        return;
    m_ctrl = std::move(ctrl);
    m_pagados = pagados;
    QList<GastoPendiente> filas = m_ctrl ? fuenteGastosParaListado(*m_ctrl, vista) : QList<GastoPendiente>();
    // Both indexes must hold the same rows in the same order: pendientesTrasBusqueda takes
    // positions found in m_montos and reads them out of m_texto.
    m_texto.setItems(filas);
    m_montos.setItems(std::move(filas));
}

QList<GastoPendiente> PagosFuenteListado::pendientesTrasBusqueda(const PagosBusqueda &busqueda) const
{
    // Reads the lookup rather than the indexed rows, so the result does not depend on the view
    // last loaded.
    if (busqueda.idPago)
        return m_ctrl ? lineasPorIdPago(*m_ctrl, *busqueda.idPago) : QList<GastoPendiente>();
    if (busqueda.q.isEmpty())
        return filas();
    const QList<int> &porTexto = m_texto.matching(blancosConservados(busqueda.q));
    const QString monto = busquedaComoMonto(busqueda.q);
    // A query of nothing but "s/" leaves no amount to look for, so the text matches stand alone.
    if (monto.isEmpty())
        return m_texto.recordsAt(porTexto);
    const QList<int> &porMonto = m_montos.matching(monto);
    // Both lists are in the source's order: merge them so it stays.
    QList<int> ambos;
    ambos.reserve(porTexto.size() + porMonto.size());
    // The union needs both inputs in ascending order and yields a row found by both once: {1, 4}
    // and {4, 6} give {1, 4, 6}.
    std::set_union(porTexto.begin(), porTexto.end(), porMonto.begin(), porMonto.end(), std::back_inserter(ambos));
    return m_texto.recordsAt(ambos);
}

PagosKpiMotor::PagosKpiMotor(const PagosSlice &lista, const PagosFiltros &filtros, const PagosKpiOmitir &omitir)
    : m_motor(lista, 0)
{
    using G = GastoPendiente;
    // These facets compare keys for plain equality. The filter for tipo and ambito must equal the
    // row's field exactly, untrimmed and with its case, while generica, especifica and grupo
    // expect the prefixed keys built above, such as "gen:bienes".
    agregarFaceta<QString>(m_motor, m_indice[tipo], omitir.omitTipo, filtros.tipo,
                           [](const G &g) { return g.tipoGasto; });
    agregarFaceta<QString>(m_motor, m_indice[ambito], omitir.omitAmbito, filtros.ambito,
                           [](const G &g) { return g.economicoAmbito; });
    agregarFaceta<QString>(m_motor, m_indice[generica], omitir.omitGenerica, filtros.generica, pagarGenericaKey);
    agregarFaceta<QString>(m_motor, m_indice[especifica], omitir.omitEspecifica, filtros.especifica,
                           pagarEspecificaKey);
    agregarFaceta<QString>(m_motor, m_indice[grupo], omitir.omitGrupo, filtros.grupo, pagarGrupoKey);
    agregarPrueba<QString>(m_motor, m_indice[comprobante], omitir.omitComp, filtros.comprobante,
                           gastoPasaFiltroComprobante);
    agregarPrueba<qint64>(m_motor, m_indice[ejecutora], omitir.omitEjecutora, filtros.ejecutora,
                          gastoPasaFiltroEjecutora);
    // "Todos" filters nothing.
    const std::optional<int> vista = filtros.listado == PagosListadoVista::todos
                                         ? std::nullopt
                                         : std::optional<int>(int(filtros.listado));
    agregarPrueba<int>(m_motor, m_indice[listado], omitir.omitListado, vista,
                       [](const G &g, const int &v) { return gastoPasaListado(g, PagosListadoVista(v)); });
    agregarPrueba<QString>(m_motor, m_indice[operacion], omitir.omitOperacionTesoreria, filtros.operacionTesoreria,
                           [](const G &g, const QString &s) { return gastoPasaFiltroOperacionTesoreria(g, s); });
}

PagosSlice PagosKpiMotor::sliceWithout(Faceta f) const
{
    // An index set by the constructor; it is -1 for a filter omitted there.
    return m_motor.sliceWithout(m_indice[f]);
}

PagosSlice pagosKpiParcial(const PagosSlice &lista, const PagosFiltros &filtros, const PagosKpiOmitir &omitir)
{
    return PagosKpiMotor(filtrarPorExpediente(lista, filtros.expediente), filtros, omitir).slice();
}

PagosKpiBases pagosKpiBases(const PagosSlice &base, const PagosFiltros &filtros)
{
    using M = PagosKpiMotor;
    // One engine serves every slice below. Each "sin" slice leaves out its own filter and keeps
    // the others: with tipo and grupo both selected, sinTipo holds the rows of that group whatever
    // their type.
    const M motor(filtrarPorExpediente(base, filtros.expediente), filtros);
    PagosKpiBases b;
    b.todos = motor.slice();
    b.sinListado = motor.sliceWithout(M::listado);
    b.sinTipo = motor.sliceWithout(M::tipo);
    b.sinAmbito = motor.sliceWithout(M::ambito);
    b.sinGenerica = motor.sliceWithout(M::generica);
    b.sinGrupo = motor.sliceWithout(M::grupo);
    b.sinEspecifica = motor.sliceWithout(M::especifica);
    b.sinComprobante = motor.sliceWithout(M::comprobante);
    b.sinEjecutora = motor.sliceWithout(M::ejecutora);
    b.sinOperacion = motor.sliceWithout(M::operacion);
    return b;
}

QList<GastoPendiente> gastosPendientesFiltrados(const QList<GastoPendiente> &base, const PagosFiltros &filtros,
                                                const PagosBusqueda &busqueda)
{
    // A search by payment id returns its lines whole, with no filter applied to them.
    if (busqueda.idPago)
        return base;
    const PagosSlice entrada = facets::pointersOf(base);
    const PagosSlice kept = pagosKpiParcial(entrada, filtros);
    // Filtering only removes rows, so an equal size means nothing was dropped, and returning base
    // shares its data instead of copying rows.
    if (kept.size() == base.size())
        return base;
    QList<GastoPendiente> out;
    out.reserve(kept.size());
    for (const GastoPendiente *g : kept)
        out.append(*g);
    return out;
}

std::shared_ptr<const PagosListadoResultado> pagosListadoResultado(const PagosFuenteListado &fuente,
                                                                   const PagosFiltros &filtros,
                                                                   const PagosBusqueda &busqueda)
{
    auto r = std::make_shared<PagosListadoResultado>();
    // Has to be filled before bases and left alone afterwards: a change could move the elements
    // that the slices point at.
    r->trasBusqueda = fuente.pendientesTrasBusqueda(busqueda);
    // Made in place: the slices point into this list.
    r->bases = pagosKpiBases(facets::pointersOf(r->trasBusqueda), filtros);
    // For a payment id the visible rows ignore the filters, while bases is still computed with
    // them.
    if (busqueda.idPago || r->bases.todos.size() == r->trasBusqueda.size()) {
        r->filtrados = r->trasBusqueda;
        return r;
    }
    r->filtrados.reserve(r->bases.todos.size());
    for (const GastoPendiente *g : r->bases.todos)
        r->filtrados.append(*g);
    return r;
}

bool sanearKpiPagarSelecciones(const QList<GastoPendiente> &base, PagosFiltros &f)
{
    const PagosSlice entrada = facets::pointersOf(base);
    bool dropped = false;
    const auto ninguna = [&](const PagosKpiOmitir &omitir, const std::function<bool(const GastoPendiente &)> &test) {
        // Uses f as it stands at this moment, so a selection dropped earlier no longer narrows
        // later tests, and the order of the blocks matters. If grupo X and tipo Y each have rows
        // but none in common, grupo is tested first and dropped; tipo is then tested without it
        // and stays.
        const PagosSlice parcial = pagosKpiParcial(entrada, f, omitir);
        return std::none_of(parcial.begin(), parcial.end(), [&](const GastoPendiente *g) { return test(*g); });
    };
    const auto soltar = [&](auto &seleccion) {
        seleccion.reset();
        dropped = true;
    };

    // Goes first because pagosKpiParcial applies the expediente in every later test: a stale one
    // would empty those slices and take the other selections with it. It is checked against the
    // whole base, whatever else is selected.
    if (f.expediente) {
        const QString key = *f.expediente;
        if (std::none_of(base.begin(), base.end(), [&](const GastoPendiente &g) { return pagarExpedienteKey(g) == key; }))
            soltar(f.expediente);
    }
    if (f.grupo) {
        const QString key = *f.grupo;
        if (ninguna({.omitGrupo = true}, [&](const GastoPendiente &g) { return pagarGrupoKey(g) == key; }))
            soltar(f.grupo);
    }
    if (f.tipo) {
        const QString tipo = *f.tipo;
        if (ninguna({.omitTipo = true}, [&](const GastoPendiente &g) { return g.tipoGasto == tipo; }))
            soltar(f.tipo);
    }
    if (f.ambito) {
        const QString buscado = *f.ambito == QLatin1String("administrativo") ? QStringLiteral("administrativo")
                                                                             : QStringLiteral("operativo");
        if (ninguna({.omitAmbito = true}, [&](const GastoPendiente &g) { return g.economicoAmbito == buscado; }))
            soltar(f.ambito);
    }
    if (f.generica) {
        const QString key = *f.generica;
        if (ninguna({.omitGenerica = true}, [&](const GastoPendiente &g) { return pagarGenericaKey(g) == key; }))
            soltar(f.generica);
    }
    if (f.especifica) {
        const QString key = *f.especifica;
        if (ninguna({.omitEspecifica = true}, [&](const GastoPendiente &g) { return pagarEspecificaKey(g) == key; }))
            soltar(f.especifica);
    }
    if (f.comprobante) {
        const QString c = *f.comprobante;
        // gastoPasaFiltroComprobante accepts every row for an unknown value, so the row test alone
        // would keep such a selection; this check drops it.
        const bool conocido = c == QLatin1String("con_comprobante") || c == QLatin1String("sin_comprobante")
                              || c == QLatin1String("por_definir");
        if (!conocido || ninguna({.omitComp = true}, [&](const GastoPendiente &g) { return gastoPasaFiltroComprobante(g, c); }))
            soltar(f.comprobante);
    }
    if (f.ejecutora) {
        const qint64 e = *f.ejecutora;
        // A selection of -1 stays as long as some row that passes the other filters has no
        // ejecutora.
        if (ninguna({.omitEjecutora = true}, [&](const GastoPendiente &g) { return gastoPasaFiltroEjecutora(g, e); }))
            soltar(f.ejecutora);
    }
    if (f.operacionTesoreria) {
        const QString op = *f.operacionTesoreria;
        // These tests look at the totals alone, not at the row's payment ids. For any other value
        // test stays empty, so the selection is kept and the empty function is never called.
        std::function<bool(const GastoPendiente &)> test;
        if (op == QLatin1String("borrador"))
            test = gastoTieneMontoEnBorrador;
        else if (op == QLatin1String("confirmado"))
            test = gastoTieneMontoConfirmadoEnTesoreria;
        else if (op == QLatin1String("por_definir"))
            test = gastoSinOperacionTesoreria;
        if (test && ninguna({.omitOperacionTesoreria = true}, test))
            soltar(f.operacionTesoreria);
    }
    // One pass is enough: dropping a selection only widens the slices, so one that was kept
    // earlier still has its row.
    return dropped;
}
