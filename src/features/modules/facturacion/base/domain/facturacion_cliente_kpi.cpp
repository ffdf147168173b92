/*
 * Counts vouchers per client, finds a name to show for each one and prepares the chart data from
 * it. Issued, registered and pending lists are first reduced to the same small row, so one
 * function does the counting for the three. Its counts and names are what
 * facturacionClienteKpiCard takes to build the card, and facturacionClienteDesdeMenu turns a menu
 * value back into a filter. The trimmed client document is the key throughout, so the map of trade
 * names has to use trimmed documents as well.
 */
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"

namespace {

QString recortadoKpi(const std::optional<QString> &t)
{
    return t ? t->trimmed() : QString();
}

// One client of the counts, weighing its count.
struct ClienteConteoFila
{
    QString documento;
    int conteo = 0;
};

} // namespace

QString clienteDisplayKpi(const QString &documento, const QHash<QString, QString> &nombresComerciales,
                          const QString &razonSocial, const std::optional<QString> &nombreComercial)
{
    // The row's own trade name comes first, then the one mapped to the document, then the legal
    // name, then the document itself. Blank texts count as missing at each step, and "—" is left
    // when nothing remains.
    if (const QString n = recortadoKpi(nombreComercial); !n.isEmpty())
        return n;
    const QString doc = documento.trimmed();
    if (!doc.isEmpty())
        if (const QString m = nombresComerciales.value(doc).trimmed(); !m.isEmpty())
            return m;
    if (const QString r = razonSocial.trimmed(); !r.isEmpty())
        return r;
    if (!doc.isEmpty())
        return doc;
    return QStringLiteral("—");
}

FacturacionClienteKpiStats facturacionClienteKpiStats(const QList<FacturacionClienteFila> &filas,
                                                      const QHash<QString, QString> &nombresComerciales)
{
    FacturacionClienteKpiStats out;
    // Maps each document to its index in conteos, which keeps the clients in order of first
    // appearance. Entries are only appended, so a stored index stays valid.
    QHash<QString, qsizetype> lugar;
    for (const FacturacionClienteFila &f : filas) {
        const QString doc = recortadoKpi(f.documento);
        // Rows without a document cannot be told apart by client and are left out, so the counts
        // may add up to less than the number of rows.
        if (doc.isEmpty())
            continue;
        const auto it = lugar.constFind(doc);
        if (it != lugar.cend()) {
            ++out.conteos[*it].second;
            continue;
        }
        lugar.insert(doc, out.conteos.size());
        out.conteos.append({doc, 1});
        // The name is settled by a client's first row; a later row with another name only adds to
        // the count.
        out.nombres.insert(doc, clienteDisplayKpi(doc, nombresComerciales, f.razonSocial.value_or(QString()),
                                                  f.nombreComercial));
    }
    return out;
}

FacturacionClienteKpiStats facturacionClienteKpiStatsEmitidos(const QList<SunatDocumento> &docs,
                                                              const QHash<QString, QString> &nombresComerciales)
{
    QList<FacturacionClienteFila> filas;
    filas.reserve(docs.size());
    for (const SunatDocumento &d : docs)
        filas.append({d.cliente.numDoc, d.cliente.nombreComercial, d.cliente.razonSocial});
    return facturacionClienteKpiStats(filas, nombresComerciales);
}

FacturacionClienteKpiStats facturacionClienteKpiStatsRegistrados(const QList<FacturacionEmitido> &filas,
                                                                 const QHash<QString, QString> &nombresComerciales)
{
    QList<FacturacionClienteFila> out;
    out.reserve(filas.size());
    // These rows carry no trade name, so the name comes from the map, or else from the name stored
    // with the voucher.
    for (const FacturacionEmitido &e : filas)
        out.append({e.terceroDocSnapshot, std::nullopt, e.terceroNombreSnapshot});
    return facturacionClienteKpiStats(out, nombresComerciales);
}

FacturacionClienteKpiStats facturacionClienteKpiStatsPendientes(const QList<FacturacionPendiente> &filas,
                                                                const QHash<QString, QString> &nombresComerciales)
{
    QList<FacturacionClienteFila> out;
    out.reserve(filas.size());
    for (const FacturacionPendiente &p : filas)
        out.append({p.clienteDocumento, p.clienteNombreComercial, p.clienteNombre});
    return facturacionClienteKpiStats(out, nombresComerciales);
}

FacturacionPendiente enrichPendienteTabla(const FacturacionPendiente &fila,
                                          const QHash<QString, QString> &nombresComerciales)
{
    // A trade name already on the row is kept, even if the map holds a different one.
    if (!recortadoKpi(fila.clienteNombreComercial).isEmpty())
        return fila;
    const QString nombre = nombresComerciales.value(fila.clienteDocumento.trimmed()).trimmed();
    if (nombre.isEmpty())
        return fila;
    FacturacionPendiente out = fila;
    out.clienteNombreComercial = nombre;
    return out;
}

QList<FacturacionPendiente> enrichPendientesTabla(const QList<FacturacionPendiente> &filas,
                                                  const QHash<QString, QString> &nombresComerciales)
{
    // With no names there is nothing to fill in, so the list is returned without going through its
    // rows.
    if (nombresComerciales.isEmpty())
        return filas;
    QList<FacturacionPendiente> out;
    out.reserve(filas.size());
    for (const FacturacionPendiente &f : filas)
        out.append(enrichPendienteTabla(f, nombresComerciales));
    return out;
}

QList<facets::Segment> facturacionDonutSelVsResto(facets::Argb resto, facets::Argb seleccionado, int n, int total)
{
    // Avoids dividing by zero; the caller gets no segments at all.
    if (total < 1)
        return {};
    // The second segment is what is left up to 100, so 3 of 12 gives 25 and 75.
    const double pct = double(n) * 100.0 / double(total);
    return {{seleccionado, pct}, {resto, 100.0 - pct}};
}

facets::FacetCard facturacionClienteKpiCard(const FacturacionConteoClientes &conteos,
                                            const QHash<QString, QString> &nombres,
                                            const std::optional<QString> &seleccionado, facets::Argb neutral)
{
    QList<ClienteConteoFila> filas;
    for (const auto &[doc, n] : conteos)
        filas.append({doc, n});
    facets::Facet<ClienteConteoFila, QString> f;
    f.key = QStringLiteral("cliente");
    f.label = QStringLiteral("Cliente");
    f.palette = QList<facets::Argb>(std::begin(kFacturacionClientePalette), std::end(kFacturacionClientePalette));
    f.todosValue = kFacturacionKpiTodos;
    f.keyOf = [](const ClienteConteoFila &r) { return r.documento; };
    // A client without a known name is labelled with its document.
    f.labelOf = [nombres](const QString &k, const ClienteConteoFila *) { return nombres.value(k, k); };
    f.menuOrder = facets::Facet<ClienteConteoFila, QString>::MenuOrder::byWeight;
    f.menuLimit = 12;
    f.sliceLimit = 8;
    // Each row stands for a whole client, so it weighs its count; counting rows would give the
    // clients equal shares.
    f.weightOf = [](const ClienteConteoFila &r) { return Decimal::fromInteger(r.conteo); };
    // A chosen client the list no longer holds still reads as itself, at 0 %.
    f.filterLeadsAtZero = true;
    std::optional<QString> filtro = seleccionado;
    // An empty selection means no selection, as in facturacionClienteDesdeMenu; left in place it
    // would filter by a client with an empty document.
    if (filtro && filtro->isEmpty())
        filtro.reset();
    // A selected client's share is asked of the whole, so its own filter stays out of the slice.
    return facets::card(f, facets::pointersOf(filas), filtro, neutral);
}

std::optional<QString> facturacionClienteDesdeMenu(const QString &valor)
{
    if (valor == kFacturacionKpiTodos || valor.isEmpty())
        return std::nullopt;
    return valor;
}
