/*
 * Holds the loaded detractions and derives from them what the screen shows. Loading sorts and
 * indexes the rows, then computes per-row facet keys and month flags that are matched to the rows
 * by position, so they must be rebuilt whenever the rows change. A view request combines search,
 * months and filters in a facet engine and returns rows, figures, cards and selection totals
 * together. The free functions word single rows and amounts and keep no state.
 */
#include "features/modules/facturacion/detracciones/domain/detracciones_listado.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"

#include <QSet>

namespace {

// These values serve both as keys of the payment facet and as accepted filter values, so the two
// uses must stay equal. The third is the facet's "all" value and never a key of a row.
const QString dlPorPagar = QStringLiteral("por_pagar");
const QString dlPagado = QStringLiteral("pagado");
const QString dlTodos = QStringLiteral("__todos__");

QString dlModo(const DetraccionSpotItem &d)
{
    return d.modo.trimmed().toLower();
}

QString dlTrim(const std::optional<QString> &s)
{
    return s.value_or(QString()).trimmed();
}

QString dlPagoClave(const DetraccionSpotItem &d)
{
    return d.pagoConfirmado ? dlPagado : dlPorPagar;
}

RecordSearchRules<DetraccionSpotItem> dlReglasBusqueda()
{
    RecordSearchRules<DetraccionSpotItem> rules;
    rules.id = [](const DetraccionSpotItem &d) { return d.idResolucion; };
    // Keeps the order in which setItems hands the rows over, so its sorting survives a search.
    rules.order = RecordOrder::asServed;
    // One text of every field present joined by blanks, so a search may run across two of them.
    rules.texts = [](const DetraccionSpotItem &d, const NoRelatedRecords &) {
        QStringList partes;
        for (const std::optional<QString> &s : {d.nroComprobante, d.serie, d.numero, d.clienteNombre, d.clienteRuc,
                                                d.codigoServicio, d.nroConstancia})
            if (s)
                partes << *s;
        partes << d.modo << d.estadoSpot;
        return QStringList{partes.join(QLatin1Char(' '))};
    };
    return rules;
}

} // namespace

bool detraccionEsPendienteSpot(const DetraccionSpotItem &d)
{
    // States are compared exactly, with case, unlike modes. A pending designation is enough by
    // itself, so such a row in state "pagado" passes both this test and detraccionEsConstancia.
    const QString &e = d.estadoSpot;
    return d.pendienteDesignacion || e == QLatin1String("sin_designar") || e == QLatin1String("pendiente")
           || e == QLatin1String("pendiente_cliente") || e == QLatin1String("en_lote");
}

bool detraccionEsConstancia(const DetraccionSpotItem &d)
{
    return d.estadoSpot == QLatin1String("constancia") || d.estadoSpot == QLatin1String("pagado");
}

DetraccionChip detraccionChipAsume(const DetraccionSpotItem &d)
{
    const QString modo = dlModo(d);
    DetraccionChip c;
    if (modo == QLatin1String("empresa"))
        c = {QStringLiteral("Empresa"), kDetraccionAmbar, QStringLiteral("business_outlined")};
    else if (modo == QLatin1String("exonerada"))
        c = {QStringLiteral("Exonerada"), kDetraccionGris, QStringLiteral("block_outlined")};
    else if (modo == QLatin1String("cliente"))
        c = {QStringLiteral("Cliente"), kDetraccionCeleste, QStringLiteral("person_outline")};
    else
        c = {QStringLiteral("Pendiente"), kDetraccionGris, QStringLiteral("schedule_rounded")};
    if (d.pendienteDesignacion)
        c.label = QStringLiteral("Designar");
    // The tip goes by what the user can do: designate, then correct. The reason for a block shows
    // only when neither applies, and its non-blank check also guarantees that the optional holds a
    // value before it is read.
    if (d.pendienteDesignacion)
        c.tooltip = QStringLiteral("Designar quién asume");
    else if (d.puedeEditarModo)
        c.tooltip = QStringLiteral("Corregir quién asume");
    else if (!dlTrim(d.motivoBloqueoModo).isEmpty())
        c.tooltip = *d.motivoBloqueoModo;
    else
        c.tooltip = QStringLiteral("Quién asume");
    return c;
}

DetraccionChip detraccionChipPago(const DetraccionSpotItem &d)
{
    DetraccionChip c = d.pagoConfirmado
                           ? DetraccionChip{QStringLiteral("Depositado"), kDetraccionVerde, QStringLiteral("payments_outlined")}
                           : DetraccionChip{QStringLiteral("Por depositar"), kDetraccionAmbar,
                                            QStringLiteral("account_balance_wallet_outlined")};
    // Only the words change here; colour and icon still tell whether the payment is confirmed.
    if (d.pendienteDesignacion)
        c.label = QStringLiteral("Por designar");
    c.tooltip = c.label;
    return c;
}

QList<DetraccionChip> detraccionChipsEstado(const DetraccionSpotItem &d, bool conFicha)
{
    // A registered constancia ends the matter, so it is tested before the designation, and neither
    // early answer carries the bank data chip.
    if (d.tieneConstancia())
        return {{QStringLiteral("Registrado"), kDetraccionVerde, QStringLiteral("verified_outlined"),
                 QStringLiteral("Registrado")}};
    if (d.pendienteDesignacion)
        return {{QStringLiteral("Sin designar"), kDetraccionAmbar, QStringLiteral("schedule_outlined"),
                 QStringLiteral("Sin designar")}};
    QList<DetraccionChip> out{
        {QStringLiteral("Pendiente"), kDetraccionAmbar, QStringLiteral("schedule_outlined"), QStringLiteral("Pendiente")}};
    if (d.esCliente() && conFicha)
        out.append({kDetraccionChipDatosBn, kDetraccionCeleste, QStringLiteral("account_balance_outlined"),
                    QStringLiteral("Cuenta BN y datos para que el cliente deposite")});
    return out;
}

QString detraccionFacturaTitulo(const DetraccionSpotItem &d)
{
    if (const QString nro = dlTrim(d.nroComprobante); !nro.isEmpty())
        return nro;
    if (const QString constancia = dlTrim(d.nroConstancia); !constancia.isEmpty())
        return QStringLiteral("Nro. ") + constancia;
    return QStringLiteral("Sin comprobante");
}

QString detraccionMetaSecundaria(const DetraccionSpotItem &d)
{
    if (const QString codigo = dlTrim(d.codigoServicio); !codigo.isEmpty())
        return codigo;
    // Ids start at 1 here; 0 or a negative one means there is no service to show.
    if (d.idServicio >= 1)
        return QStringLiteral("#") + QString::number(d.idServicio);
    return QStringLiteral("Sin expediente");
}

QString detraccionClienteLinea(const DetraccionSpotItem &d)
{
    if (const QString nombre = dlTrim(d.clienteNombre); !nombre.isEmpty())
        return nombre;
    if (const QString ruc = dlTrim(d.clienteRuc); !ruc.isEmpty())
        return ruc;
    return QStringLiteral("Sin cliente");
}

bool DetraccionesFiltros::activos() const
{
    // Blank text in the client or payment filter counts as unset, so it does not bring up the
    // offer to clear.
    return vista != DetraccionVista::todas || !cliente.value_or(QString()).trimmed().isEmpty()
           || !pago.value_or(QString()).trimmed().isEmpty();
}

QString detraccionMontoKpi(Decimal monto)
{
    // Zero and negative sums both show the dash.
    return monto > Decimal() ? formatAppCurrency(monto, QStringLiteral("PEN")) : QStringLiteral("—");
}

QString detraccionSumaSeleccion(const QList<qint64> &ids, Decimal suma)
{
    // The dash depends on the rows and not on the sum: selected rows that add up to 0 still show
    // an amount.
    return ids.isEmpty() ? QStringLiteral("—") : formatAppCurrency(suma, QStringLiteral("PEN"));
}

// ---- Facets

facets::Facet<DetraccionSpotItem, QString> DetraccionesListado::facetPago()
{
    facets::Facet<DetraccionSpotItem, QString> f;
    f.key = QStringLiteral("pago");
    f.label = QStringLiteral("Depósito");
    // Unpaid first: it leads a tie.
    f.known = {dlPorPagar, dlPagado};
    // Colours follow the order of the known keys, amber for unpaid and green for paid, and must
    // agree with tintOf below.
    f.palette = {kDetraccionAmbar, kDetraccionVerde};
    f.colorByKnownPlace = true;
    f.filterLeadsAtZero = true;
    f.todosValue = dlTodos;
    f.keyOf = &dlPagoClave;
    f.labelOf = [](const QString &k, const DetraccionSpotItem *) {
        return k == dlPagado ? QStringLiteral("Depositado") : QStringLiteral("Por depositar");
    };
    f.tintOf = [](const QString &k) { return k == dlPagado ? kDetraccionVerde : kDetraccionAmbar; };
    f.filterColorOf = f.tintOf;
    // Each row weighs its amount, so this facet's totals are money and not row counts.
    f.weightOf = [](const DetraccionSpotItem &d) { return d.montoDetraccion; };
    // Anything but the two payment keys, the "all" value included, gives no key and so no filter.
    f.keyFromValue = [](const QVariant &v) -> std::optional<QString> {
        const QString s = v.toString();
        if (s == dlPorPagar || s == dlPagado)
            return s;
        return std::nullopt;
    };
    return f;
}

facets::Facet<DetraccionSpotItem, QString> DetraccionesListado::facetCliente()
{
    facets::Facet<DetraccionSpotItem, QString> f;
    f.key = QStringLiteral("cliente");
    f.label = QStringLiteral("Cliente");
    // Rows without a RUC share the empty key. The key is trimmed, as is the filter value in vista,
    // or the two would not meet.
    f.keyOf = [](const DetraccionSpotItem &d) { return dlTrim(d.clienteRuc); };
    f.labelOf = [](const QString &k, const DetraccionSpotItem *) { return k; };
    return f;
}

facets::Facet<DetraccionSpotItem, bool> DetraccionesListado::facetConstancia()
{
    facets::Facet<DetraccionSpotItem, bool> f;
    f.key = QStringLiteral("constancia");
    f.label = QStringLiteral("Registrada");
    // The row test itself is the key; vista filters on true or not at all, which is why one label
    // is enough.
    f.keyOf = &detraccionEsConstancia;
    f.labelOf = [](bool, const DetraccionSpotItem *) { return QStringLiteral("Registrada"); };
    return f;
}

facets::Facet<DetraccionSpotItem, bool> DetraccionesListado::facetPendiente()
{
    facets::Facet<DetraccionSpotItem, bool> f;
    f.key = QStringLiteral("sin_constancia");
    f.label = QStringLiteral("Sin constancia");
    f.keyOf = &detraccionEsPendienteSpot;
    f.labelOf = [](bool, const DetraccionSpotItem *) { return QStringLiteral("Sin constancia"); };
    return f;
}

// ---- The list

DetraccionesListado::DetraccionesListado()
    : m_index(dlReglasBusqueda())
{
}

void DetraccionesListado::setItems(QList<DetraccionSpotItem> items)
{
    // Sorting comes first because everything below refers to rows by their place in the index.
    m_index.setItems(ordenarDetraccionesPorFechaYNumero(std::move(items)));
    // Each facet's key of every row, read once per load rather than once per rebuild.
    m_claves.cliente = facets::keysOf(facetCliente(), m_index.items());
    m_claves.pago = facets::keysOf(facetPago(), m_index.items());
    m_claves.constancia = facets::keysOf(facetConstancia(), m_index.items());
    m_claves.pendiente = facets::keysOf(facetPendiente(), m_index.items());
    QSet<qint64> quedan;
    // Ids that vanished with the reload are dropped, otherwise the selection would keep rows
    // nobody can see or untick.
    for (qint64 id : std::as_const(m_seleccion))
        if (m_index.indexOfId(id) >= 0)
            quedan.insert(id);
    m_seleccion = std::move(quedan);
    // The month flags still describe the previous rows at this point, so the same choice is
    // applied again to the new ones.
    setMeses(m_meses);
}

void DetraccionesListado::setMeses(const MesesSeleccion &meses)
{
    // When setItems calls this, the argument is m_meses itself; clearing the member before this
    // assignment would lose the choice.
    m_meses = meses;
    m_enMeses.clear();
    // Returning with no flags means that every month passes, which vista recognises by the empty
    // list.
    if (!meses || meses->isEmpty())
        return;
    // From here on one flag is added for each item, in index order, because vista looks them up by
    // position.
    const QSet<QString> set(meses->cbegin(), meses->cend());
    const QList<DetraccionSpotItem> &items = m_index.items();
    m_enMeses.reserve(items.size());
    // A row without a date is in no month.
    for (const DetraccionSpotItem &d : items)
        m_enMeses.append(d.fecha && fechaEnMesesFiltro(d.fecha->toString(Qt::ISODate), set));
}

void DetraccionesListado::alternarSeleccion(const DetraccionSpotItem &d)
{
    if (!d.puedeTxtMasivo())
        return;
    // The removal reports whether the id was there, which makes this a toggle: an absent id is
    // added instead.
    if (!m_seleccion.remove(d.idResolucion))
        m_seleccion.insert(d.idResolucion);
}

bool DetraccionesListado::seleccionada(const DetraccionSpotItem &d) const
{
    // Eligibility is tested again because a reload can keep the id of a row that may no longer go
    // in a bulk TXT.
    return d.puedeTxtMasivo() && m_seleccion.contains(d.idResolucion);
}

DetraccionesVistaDatos DetraccionesListado::vista(const DetraccionesFiltros &filtros, const QString &busqueda,
                                                  facets::Argb neutral) const
{
    const QList<DetraccionSpotItem> &items = m_index.items();
    // The months and the search narrow everything the strip and the list
    // read: a facet of their own, always filtered, so the engine runs over
    // every row with the keys read at load.
    std::vector<bool> enBase(std::size_t(items.size()), false);
    // Rows the search does not return stay false. If it returns rows 0 and 2 and the month flags
    // are true, true, false, true, only row 0 remains in the base.
    for (int i : m_index.matching(busqueda.trimmed()))
        enBase[std::size_t(i)] = m_enMeses.isEmpty() || m_enMeses.at(i);
    // This facet has no keyOf, so the engines must be given enBase as its keys.
    facets::Facet<DetraccionSpotItem, bool> base;
    base.key = QStringLiteral("base");
    const facets::Slice<DetraccionSpotItem> todas = facets::pointersOf(items);

    const QString cliente = filtros.cliente.value_or(QString()).trimmed();
    const std::optional<QString> filtroCliente = cliente.isEmpty() ? std::nullopt : std::optional<QString>(cliente);
    const QString pago = filtros.pago.value_or(QString()).trimmed();
    // An unknown payment value turns the filter off instead of emptying the list.
    const std::optional<QString> filtroPago =
        pago == dlPorPagar || pago == dlPagado ? std::optional<QString>(pago) : std::nullopt;
    // The view sets at most one of these two filters, and "todas" sets neither.
    const std::optional<bool> filtroConstancia =
        filtros.vista == DetraccionVista::registrada ? std::optional<bool>(true) : std::nullopt;
    const std::optional<bool> filtroPendiente =
        filtros.vista == DetraccionVista::sinConstancia ? std::optional<bool>(true) : std::nullopt;

    facets::FacetEngine<DetraccionSpotItem> engine(todas, neutral);
    engine.add(base, std::optional<bool>(true), &enBase);
    // The returned positions are kept to ask later for the payment card and for the rows without
    // the client filter.
    const int facCliente = engine.add(facetCliente(), filtroCliente, &m_claves.cliente);
    const int facPago = engine.add(facetPago(), filtroPago, &m_claves.pago);
    engine.add(facetConstancia(), filtroConstancia, &m_claves.constancia);
    engine.add(facetPendiente(), filtroPendiente, &m_claves.pendiente);

    DetraccionesVistaDatos out;
    const facets::Slice<DetraccionSpotItem> filtrados = engine.slice();
    out.filtrados.reserve(filtrados.size());
    for (const DetraccionSpotItem *d : filtrados) {
        out.filtrados.append(*d);
        // The selection is counted among the filtered rows only. Rows hidden by a filter stay
        // selected but add nothing to the ids or the sum until they show again.
        if (seleccionada(*d)) {
            out.seleccionadasTxt.append(d->idResolucion);
            out.sumaSeleccionadas += d->montoDetraccion;
        }
    }

    // The figures over the rows shown.
    const facets::FacetCard pagoMostrados = facets::card(facetPago(), filtrados, std::optional<QString>(), neutral);
    out.detracciones = filtrados.isEmpty() ? QStringLiteral("—") : QString::number(filtrados.size());
    if (!filtrados.isEmpty())
        out.detraccionesDetalle = QStringLiteral("con detracción");
    out.totalDetraccion = detraccionMontoKpi(pagoMostrados.whole);
    // With the filter on "pagado" no unpaid row is left, so this figure becomes the dash.
    out.porDepositar = detraccionMontoKpi(facets::keyWeight(facetPago(), filtrados, dlPorPagar));

    // The view card ignores the payment filter as well as its own.
    facets::FacetEngine<DetraccionSpotItem> soloCliente(todas, neutral);
    // The same base and client keys are used again, so the card still follows months, search and
    // client.
    soloCliente.add(base, std::optional<bool>(true), &enBase);
    soloCliente.add(facetCliente(), filtroCliente, &m_claves.cliente);
    const facets::Slice<DetraccionSpotItem> deCliente = soloCliente.slice();
    FacturacionKpiVistaEntrada &v = out.vistaCard;
    v.titulo = QStringLiteral("Constancia");
    v.labelA = QStringLiteral("Sin constancia");
    v.labelB = QStringLiteral("Registrada");
    v.vistaB = int(DetraccionVista::registrada);
    v.vistaTodas = int(DetraccionVista::todas);
    v.vistaActual = int(filtros.vista);
    v.tintA = kDetraccionAmbar;
    v.tintB = kDetraccionVerde;
    v.tintTodas = kDetraccionAzul;
    v.subtituloConteo = true;
    // The weight comes back as a decimal, and dividing its units by the units per one gives whole
    // rows: a weight of 3 becomes 3. The two counts need not add up to the rows, since a row can
    // meet both tests or neither.
    v.nA = int(facets::keyWeight(facetPendiente(), deCliente, true).units() / Decimal::kUnitsPerOne);
    v.nB = int(facets::keyWeight(facetConstancia(), deCliente, true).units() / Decimal::kUnitsPerOne);

    out.pagoCard = engine.card(facPago);

    QList<FacturacionClienteFila> filas;
    // Leaving out the client filter keeps the other clients in the donut after one is picked,
    // while the payment and view filters still apply.
    const facets::Slice<DetraccionSpotItem> sinCliente = engine.sliceWithout(facCliente);
    filas.reserve(sinCliente.size());
    for (const DetraccionSpotItem *d : sinCliente)
        filas.append(FacturacionClienteFila{d->clienteRuc, d->clienteNombre, std::nullopt});
    out.clientes = facturacionClienteKpiStats(filas, {});
    return out;
}
