/*
 * Builds the row lists behind the vouchers screen from the loaded expenses and vouchers, and
 * narrows them by search text, months, card filters and payment. The canonical listing merges
 * application lines with their vouchers in four passes; a second table has one row per justified
 * expense or payment, and the state filter picks which one is the base. Listings are memoised
 * under keys that start with the data generation, so a data change that leaves m_generacionDatos
 * alone would go on serving old rows. Card counts reuse the same builders with one filter left
 * out. After a filter change, normalizeFiltroPagoSiInvalido drops filters that match no row and
 * then prunes the selection against what is still visible.
 */
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/domain/comprobantes_listado_query.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"
#include "features/modules/finanzas/finanzas_id_search.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"

#include <QTimer>

#include <algorithm>

namespace cj = comprobante_json;

namespace {

// Units are ten-thousandths, so 5000 is 0.50 and the 100 used further down is 0.01. The
// comparisons are strict: an amount of exactly 0.50 does not open a line in coberturaCierres.
const Decimal kUmbralLineaAbierta = Decimal::fromUnits(5000); // 0.50

// Trimmed and lower-cased because every caller compares with lower-case literals; " Confirmado "
// and "confirmado" are the same state.
QString estadoFilaCpe(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower();
}

// Only these two states feed passes 2 to 4 of the canonical listing, so an annulled voucher adds
// no row there.
bool esConsiderado(const QJsonObject &c)
{
    const QString e = estadoFilaCpe(c);
    return e == QLatin1String("confirmado") || e == QLatin1String("borrador");
}

// The value is passed on as read, zero and negatives included. Callers that look up a payment have
// to test for 1 or more first, as passes 3 and 4 do.
std::optional<qint64> idPagoDeTexto(const QJsonObject &c)
{
    return cj::entero(c.value(QStringLiteral("id_pago")));
}

// An id below 1 counts as no application. This matters in pass 4, which skips vouchers with an
// application id: one stored with 0 is still treated as free grouping.
std::optional<qint64> idAplicacionDe(const QJsonObject &c)
{
    const std::optional<qint64> a = idAplicacionColumnaComprobanteCanonico(c);
    return a && *a >= 1 ? a : std::nullopt;
}

// Blank text gives the bare `sin` marker and anything else gets the prefix, so " Bienes " with
// "gen:" becomes "gen:bienes". The prefix keeps a text that happens to equal a marker from sharing
// its key.
QString claveEconomica(const std::optional<QString> &texto, const char *prefijo, const char *sin)
{
    const QString t = texto.value_or(QString()).trimmed().toLower();
    return t.isEmpty() ? QString::fromLatin1(sin) : QString::fromLatin1(prefijo) + t;
}

bool contiene(const std::optional<QString> &texto, const QString &busqueda)
{
    return texto && texto->toLower().contains(busqueda);
}

// A row under construction of the canonical listing.
struct Entrada
{
    ComprobantesListadoItem item;
    // Null once the entry holds a voucher. The passes use this to tell a line that can still be
    // replaced from one already taken.
    const GastoPendiente *linea() const { return item.gasto(); }
};

} // namespace

// --- KPI filters ---------------------------------------------------------

ComprobantesListadoModel::FiltrosKpi ComprobantesListadoModel::filtrosKpi(FiltroKpi omitir) const
{
    // Copies each card filter except the one named in `omitir`. A card has to see the rows its own
    // filter would hide, or it could offer nothing but the current choice.
    FiltrosKpi f;
    if (omitir != FiltroKpi::tipo)
        f.tipoGasto = kpiTipoGasto;
    if (omitir != FiltroKpi::ambito)
        f.ambito = kpiAmbito;
    if (omitir != FiltroKpi::generica)
        f.genericaKey = kpiGenericaKey;
    if (omitir != FiltroKpi::especifica)
        f.especificaKey = kpiEspecificaKey;
    if (omitir != FiltroKpi::grupo)
        f.grupoKey = kpiGrupoKey;
    if (omitir != FiltroKpi::ejecutora)
        f.idEjecutora = kpiIdEjecutora;
    if (omitir != FiltroKpi::proveedor)
        f.proveedorKey = kpiProveedorKey;
    if (omitir != FiltroKpi::operacionFiscal)
        f.operacionFiscal = kpiOperacionFiscal;
    return f;
}

// Finds the expense that the card filters read for a row. An expense row answers with itself; a
// voucher tries its linked expense, then the local expense of the first id it names, and last an
// expense synthesised from the voucher. Empty means the voucher names no expense, which makes it
// fail every economic filter except the one for no executing unit.
std::optional<GastoPendiente> ComprobantesListadoModel::gastoParaFiltrosKpi(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return *g;
    const QJsonObject *c = item.comprobante();
    if (!c)
        return std::nullopt;
    // Every card and filter asks it of every voucher row: kept per loaded voucher.
    const std::optional<qint64> idComprobante = comprobantes_listado::idComprobanteDesdeMap(*c);
    const auto fila = idComprobante ? m_comprobantesPorId.constFind(*idComprobante) : m_comprobantesPorId.cend();
    // A matching id is not enough: the row's JSON must equal the loaded voucher's. Otherwise a
    // differing copy would read, or store, an answer that belongs to the other one.
    const bool cargado = fila != m_comprobantesPorId.cend() && m_comprobantes.at(*fila) == *c;
    if (cargado)
        if (const auto it = m_memoGastoKpi.constFind(*idComprobante); it != m_memoGastoKpi.cend())
            return *it;
    std::optional<GastoPendiente> r = gastoVinculadoPorComprobante(*c);
    if (!r)
        if (const std::optional<qint64> id = primerIdGastoDesdeComprobanteCanonico(*c)) {
            // The local expense goes first because it holds real data; the synthetic one is built
            // only from what the voucher carries.
            r = gastoPendienteLocalParaId(*id);
            if (!r)
                r = syntheticGastoDesdeComprobante(*c, *id);
        }
    // An empty result is stored too, so a voucher without an expense is not searched again on each
    // card.
    if (cargado)
        m_memoGastoKpi.insert(*idComprobante, r);
    return r;
}

QString ComprobantesListadoModel::genericaKey(const GastoPendiente &gasto)
{
    return claveEconomica(gasto.economicoGenerica, "gen:", "__sin__");
}

QString ComprobantesListadoModel::especificaKey(const GastoPendiente &gasto)
{
    return claveEconomica(gasto.economicoEspecifica, "esp:", "__sin_esp__");
}

QString ComprobantesListadoModel::grupoKey(const GastoPendiente &gasto)
{
    return claveEconomica(gasto.economicoGrupo, "grp:", "__sin_grupo__");
}

// A voucher row uses its own supplier and an expense row that of the voucher linked to it. With
// neither the key is "sin", which groups those rows as one choice. proveedorTablaComprobantesItem
// follows the same path for the label, so key and label come from the same voucher.
QString ComprobantesListadoModel::proveedorKpiKeyFromItem(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante())
        return claveKpiProveedorDesdeComprobanteMap(*c);
    if (const GastoPendiente *g = item.gasto())
        if (std::optional<QJsonObject> v = comprobanteVinculadoGastoLinea(*g))
            return claveKpiProveedorDesdeComprobanteMap(*v);
    return QStringLiteral("sin");
}

QString ComprobantesListadoModel::proveedorTablaComprobantesItem(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante())
        return etiquetaProveedorDesdeComprobanteMap(*c);
    if (const GastoPendiente *g = item.gasto())
        if (std::optional<QJsonObject> v = comprobanteVinculadoGastoLinea(*g))
            return etiquetaProveedorDesdeComprobanteMap(*v);
    return QStringLiteral("—");
}

// A row must pass every filter that is set; an unset one lets everything through. The economic
// filters read the row's expense, while the supplier and fiscal operation filters read the row
// itself, so a voucher without an expense can still pass those two.
bool ComprobantesListadoModel::itemPasaFiltrosKpi(const ComprobantesListadoItem &item, const FiltrosKpi &f) const
{
    const bool economicos = f.tipoGasto || f.ambito || f.genericaKey || f.especificaKey || f.grupoKey || f.idEjecutora;
    // The KPI expense may be synthesised: only look for it when a filter reads it.
    const std::optional<GastoPendiente> g = economicos ? gastoParaFiltrosKpi(item) : std::nullopt;
    if (f.tipoGasto && (!g || g->tipoGasto != *f.tipoGasto))
        return false;
    if (f.ambito) {
        if (!g)
            return false;
        // The scope has two sides only: "administrativo" against everything else. With any other
        // filter value, all expenses that are not "administrativo" pass, including those with a
        // blank scope.
        const bool administrativo = g->economicoAmbito == QLatin1String("administrativo");
        if (administrativo != (*f.ambito == QLatin1String("administrativo")))
            return false;
    }
    if (f.genericaKey && (!g || genericaKey(*g) != *f.genericaKey))
        return false;
    if (f.especificaKey && (!g || especificaKey(*g) != *f.especificaKey))
        return false;
    if (f.grupoKey && (!g || grupoKey(*g) != *f.grupoKey))
        return false;
    if (f.idEjecutora) {
        // -1 asks for rows without an executing unit, and a row without any expense counts as one.
        // For a real id the expense must exist and carry that same id.
        if (*f.idEjecutora == -1) {
            if (g && g->idEjecutora)
                return false;
        } else if (!g || g->idEjecutora != f.idEjecutora) {
            return false;
        }
    }
    if (f.proveedorKey && proveedorKpiKeyFromItem(item) != *f.proveedorKey)
        return false;
    if (f.operacionFiscal && !itemPasaFiltroOperacionFiscal(item, *f.operacionFiscal))
        return false;
    return true;
}

bool ComprobantesListadoModel::itemSinOperacionFiscalComprobante(const ComprobantesListadoItem &item) const
{
    // An expense row has no fiscal operation yet, whatever its state. A voucher counts as
    // undefined when it is neither draft nor confirmed, which takes in annulled ones.
    if (item.gasto())
        return true;
    const QString e = estadoComprobanteFilaItem(item).value_or(QString());
    return e != QLatin1String("borrador") && e != QLatin1String("confirmado");
}

bool ComprobantesListadoModel::itemPasaFiltroOperacionFiscal(const ComprobantesListadoItem &item,
                                                             const QString &valor) const
{
    // A value outside the three known ones falls through and passes every row;
    // normalizeFiltroPagoSiInvalido clears such a value.
    if (valor == QLatin1String("borrador") || valor == QLatin1String("confirmado"))
        return estadoComprobanteFilaItem(item) == valor;
    if (valor == QLatin1String("por_definir"))
        return itemSinOperacionFiscalComprobante(item);
    return true;
}

// --- Search --------------------------------------------------------------

std::optional<qint64> ComprobantesListadoModel::idBusqueda() const
{
    // Has a value only when the search text parses as an id search. Callers then match by voucher
    // id and ignore the text indexes.
    const std::optional<FinanzasIdSearchQuery> q = parseFinanzasIdSearch(busqueda);
    return q ? std::optional<qint64>(q->id) : std::nullopt;
}

namespace {

QStringList textosDeGasto(const GastoPendiente &g)
{
    return {g.etiquetaFinanzas(), g.descripcion.value_or(QString()), g.economicoGenerica.value_or(QString()),
            g.economicoEspecifica.value_or(QString()), g.ejecutoraNombre.value_or(QString()), g.tipoGastoLabel()};
}

QStringList textosDeComprobante(const QJsonObject &c)
{
    return {cj::texto(c.value(QStringLiteral("tipo"))), cj::texto(c.value(QStringLiteral("serie"))),
            cj::texto(c.value(QStringLiteral("numero"))), etiquetaProveedorDesdeComprobanteMap(c),
            rucProveedorDesdeComprobanteMap(c).value_or(QString())};
}

// The same test the index runs, for a row that is not the loaded one.
bool algunoContiene(const QStringList &textos, const QString &buscado)
{
    // Only the texts are folded here, so `buscado` must arrive folded already, as indicesBusqueda
    // leaves it.
    return std::any_of(textos.cbegin(), textos.cend(),
                       [&](const QString &t) { return TextNormalizers::foldKey(t).contains(buscado); });
}

} // namespace

// These are the fields the index keeps for an expense, and the ones compared before trusting its
// answer. If textosDeGasto starts to read another field, that field must be added here and to the
// rebuild in the index's `.texts`, or the index would search without it.
ComprobantesListadoModel::TextosBusquedaGasto ComprobantesListadoModel::textosBusqueda(const GastoPendiente &g)
{
    return {g.idGasto, g.descripcion, g.economicoGenerica, g.economicoEspecifica, g.ejecutoraNombre, g.tipoGasto};
}

// Caches at two levels. The indexes are rebuilt only when the data generation changes, and the
// match marks only when the folded search text changes. The row tests then just read a flag, so
// typing does not refold every text for every row.
const ComprobantesListadoModel::IndicesBusqueda &ComprobantesListadoModel::indicesBusqueda() const
{
    if (!m_indicesBusqueda || m_indicesBusqueda->generacion != m_generacionDatos) {
        auto i = std::make_unique<IndicesBusqueda>(IndicesBusqueda{
            m_generacionDatos,
            RecordSearchIndex<TextosBusquedaGasto>({
                .id = [](const TextosBusquedaGasto &t) { return t.idGasto; },
                .active = {},
                .texts =
                    [](const TextosBusquedaGasto &t, const NoRelatedRecords &) {
                        // textosDeGasto takes a whole expense, so a temporary one is filled with
                        // the kept fields. This way indexed rows and rows tested on their own go
                        // through the same list of texts.
                        GastoPendiente g;
                        g.idGasto = t.idGasto;
                        g.descripcion = t.descripcion;
                        g.economicoGenerica = t.generica;
                        g.economicoEspecifica = t.especifica;
                        g.ejecutoraNombre = t.ejecutora;
                        g.tipoGasto = t.tipo;
                        return textosDeGasto(g);
                    },
                .order = RecordOrder::asServed,
                .before = {},
            }),
            RecordSearchIndex<ComprobanteBuscable>({
                .id = [](const ComprobanteBuscable &c) { return c.posicion; },
                .active = {},
                .texts = [](const ComprobanteBuscable &c,
                            const NoRelatedRecords &) { return textosDeComprobante(c.comprobante); },
                .order = RecordOrder::asServed,
                .before = {},
            }),
            {}, {}, {}});
        // One entry per expense, as its first row carries it; a row whose
        // texts differ is tested on its own.
        QList<TextosBusquedaGasto> gastos;
        QSet<qint64> vistos;
        const auto anadir = [&](const QList<GastoPendiente> &lista) {
            for (const GastoPendiente &g : lista)
                if (!vistos.contains(g.idGasto)) {
                    vistos.insert(g.idGasto);
                    gastos.append(textosBusqueda(g));
                }
        };
        // The order of these calls decides which copy is indexed when an expense is in several
        // lists: the first one seen wins, so m_todos goes before the pending and application
        // lists.
        anadir(m_todos);
        anadir(m_pendientes);
        anadir(lineasAplicacionRequierenComprobante());
        i->gastos.setItems(std::move(gastos));
        QList<ComprobanteBuscable> comprobantes;
        comprobantes.reserve(m_comprobantes.size());
        // The marks are later read by position in m_comprobantes. Every voucher must therefore go
        // in, in list order; skipping one here would shift the marks of all that follow.
        for (qsizetype p = 0; p < m_comprobantes.size(); ++p)
            comprobantes.append({p, m_comprobantes.at(p)});
        i->comprobantes.setItems(std::move(comprobantes));
        m_indicesBusqueda = std::move(i);
    }
    IndicesBusqueda &i = *m_indicesBusqueda;
    const QString q = TextNormalizers::foldKey(textoBusqueda());
    // A fresh index has no search text stored, so this also holds right after a rebuild, even if
    // the text is the same as before.
    if (i.buscado != q) {
        i.buscado = q;
        const auto marcar = [&q](const auto &indice, QList<bool> &marcas) {
            // Cleared and resized before marking, since the previous search may have left other
            // flags set and the number of records may have changed.
            marcas.fill(false, indice.items().size());
            for (int k : indice.matching(q))
                marcas[k] = true;
        };
        marcar(i.gastos, i.gastosCoinciden);
        marcar(i.comprobantes, i.comprobantesCoinciden);
    }
    return i;
}

// Empty text matches everything. An id search matches no expense, because those ids name vouchers.
// Otherwise the index answers if its entry has the same texts as this row; if not, the row's texts
// are tested directly.
bool ComprobantesListadoModel::gastoCoincideBusqueda(const GastoPendiente &g) const
{
    const QString q = textoBusqueda();
    if (q.isEmpty())
        return true;
    if (idBusqueda())
        return false;
    const IndicesBusqueda &i = indicesBusqueda();
    const int k = i.gastos.indexOfId(g.idGasto);
    if (k >= 0 && i.gastos.items().at(k) == textosBusqueda(g))
        return i.gastosCoinciden.at(k);
    // The stored search text has a value here because indicesBusqueda, called just above, sets it.
    return algunoContiene(textosDeGasto(g), *i.buscado);
}

// An id search needs the exact voucher id, so 12 does not find 120. A text search uses the stored
// mark only when the given JSON equals the loaded voucher; a changed copy is tested on its own
// texts.
bool ComprobantesListadoModel::comprobanteCoincideBusqueda(const QJsonObject &c) const
{
    const QString q = textoBusqueda();
    if (q.isEmpty())
        return true;
    if (const std::optional<qint64> id = idBusqueda())
        return cj::entero(c.value(QStringLiteral("id_comprobante"))) == id;
    const IndicesBusqueda &i = indicesBusqueda();
    const std::optional<qint64> idFila = comprobantes_listado::idComprobanteDesdeMap(c);
    const auto fila = idFila ? m_comprobantesPorId.constFind(*idFila) : m_comprobantesPorId.cend();
    if (fila != m_comprobantesPorId.cend() && m_comprobantes.at(*fila) == c)
        return i.comprobantesCoinciden.at(*fila);
    return algunoContiene(textosDeComprobante(c), *i.buscado);
}

// --- Dates and period ----------------------------------------------------

std::optional<QDateTime> ComprobantesListadoModel::fechaComprobante(const QJsonObject &c)
{
    // Empty or unreadable dates give no value. Such a voucher is left out as soon as months are
    // chosen, and ordenarPorFecha puts it last.
    const QString t = cj::texto(c.value(QStringLiteral("fecha_emision"))).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Qt reads the date part of a date-time as a date: only a bare date is one.
    if (t.size() == 10) {
        // A bare date becomes midnight so that it compares with full date-times: "2024-03-05"
        // sorts below "2024-03-05T10:00:00" when newest goes first.
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? std::optional<QDateTime>(QDateTime(d, QTime(0, 0))) : std::nullopt;
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}

// Needs a positive reference payment that is in the cache. If the payment is missing or undated
// the result is empty and the caller falls back on the expense's own date.
std::optional<QDate> ComprobantesListadoModel::fechaPagoDesdeCacheParaGasto(const GastoPendiente &g) const
{
    if (!g.idPagoReferenciaComprobantes || *g.idPagoReferenciaComprobantes <= 0)
        return std::nullopt;
    const Pago *p = pagoDesdeCache(*g.idPagoReferenciaComprobantes);
    return p ? p->fechaPago : std::nullopt;
}

// The payment date wins over the expense date. An expense of January whose cached payment is dated
// in March is filtered and sorted as March.
std::optional<QDate> ComprobantesListadoModel::fechaListadoPorRendirEfectiva(const GastoPendiente &g) const
{
    if (std::optional<QDate> d = fechaPagoDesdeCacheParaGasto(g))
        return d;
    return g.fechaGasto;
}

// An empty month list means no month filter, just as an unset one does. Once months are set, a
// voucher without a readable date fails.
bool ComprobantesListadoModel::comprobanteEnPeriodo(const QJsonObject &c) const
{
    if (!mesesFiltro || mesesFiltro->isEmpty())
        return true;
    const std::optional<QDateTime> f = fechaComprobante(c);
    return f && fechaEnMesesSeleccionados(f->date(), *mesesFiltro);
}

bool ComprobantesListadoModel::gastoPendienteEnMes(const GastoPendiente &g) const
{
    if (!mesesFiltro || mesesFiltro->isEmpty())
        return true;
    const std::optional<QDate> f = fechaListadoPorRendirEfectiva(g);
    return f && fechaEnMesesSeleccionados(*f, *mesesFiltro);
}

// One date inside the chosen months is enough: a line of March with a voucher issued in April
// shows under either month. Either pointer may be null, and a null side cannot qualify the row.
bool ComprobantesListadoModel::filaCanonicaEnPeriodo(const GastoPendiente *linea, const QJsonObject *comprobante) const
{
    if (!mesesFiltro || mesesFiltro->isEmpty())
        return true;
    if (comprobante && comprobanteEnPeriodo(*comprobante))
        return true;
    return linea && gastoPendienteEnMes(*linea);
}

// Newest first, rows without a date at the end, and ties in the order they came in. Expense dates
// count as midnight so that they compare with voucher date-times.
void ComprobantesListadoModel::ordenarPorFecha(QList<ComprobantesListadoItem> &filas) const
{
    // Each row's date read once, not at every comparison.
    std::vector<std::pair<std::optional<QDateTime>, qsizetype>> claves;
    claves.reserve(size_t(filas.size()));
    for (qsizetype i = 0; i < filas.size(); ++i) {
        std::optional<QDateTime> f;
        if (const QJsonObject *c = filas[i].comprobante())
            f = fechaComprobante(*c);
        else if (const GastoPendiente *g = filas[i].gasto())
            if (std::optional<QDate> d = fechaListadoPorRendirEfectiva(*g))
                f = QDateTime(*d, QTime(0, 0));
        claves.emplace_back(f, i);
    }
    std::stable_sort(claves.begin(), claves.end(), [](const auto &a, const auto &b) {
        // With a date missing, only "dated before undated" holds, and two undated rows are equal.
        // stable_sort needs such a consistent order; answering true for two undated rows would
        // break it.
        if (!a.first || !b.first)
            return a.first.has_value() && !b.first.has_value();
        return *a.first > *b.first;
    });
    QList<ComprobantesListadoItem> out;
    out.reserve(filas.size());
    for (const auto &k : claves)
        out.append(filas[k.second]);
    filas = std::move(out);
}

// Chooses which confirmed voucher represents a key that several share: the later issue date, or
// the higher id when the dates are equal or one is missing. Of vouchers 40 and 52 issued at the
// same time, 52 wins. On equal ids the current one stays.
bool ComprobantesListadoModel::comprobanteConfirmadoEsAnclaPreferida(const QJsonObject &candidato,
                                                                     const std::optional<QJsonObject> &actual)
{
    if (!actual)
        return true;
    const std::optional<QDateTime> fc = fechaComprobante(candidato);
    const std::optional<QDateTime> fa = fechaComprobante(*actual);
    if (fc && fa && *fc != *fa)
        return *fc > *fa;
    const auto id = [](const QJsonObject &c) { return cj::entero(c.value(QStringLiteral("id_comprobante"))).value_or(0); };
    return id(candidato) > id(*actual);
}

// Code 2 alone is not enough. A line that needs no voucher, or was closed by exception, is not
// offered as partial even when its amounts say so.
bool ComprobantesListadoModel::lineaEstaEnListadoParcialFiscal(const GastoPendiente &l) const
{
    return l.requiereComprobanteDefinido && !l.comprobanteNoAplica() && !l.cierreExcepcionRendicionRegistrado()
           && estadoRendicionLineaAplicacionCodigo(l) == 2;
}

bool ComprobantesListadoModel::esFilaPendiente(const ComprobantesListadoItem &f) const
{
    return f.gasto() && estadoRendicionLineaAplicacionCodigo(*f.gasto()) == 1;
}

// A voucher row is partial when it is a draft; an expense row depends on its application line's
// state. A confirmed voucher is never partial.
bool ComprobantesListadoModel::esFilaParcial(const ComprobantesListadoItem &f) const
{
    if (const QJsonObject *c = f.comprobante())
        return estadoFilaCpe(*c) == QLatin1String("borrador");
    return f.gasto() && lineaEstaEnListadoParcialFiscal(*f.gasto());
}

// --- Canonical listing ---------------------------------------------------

QString ComprobantesListadoModel::claveListados(const FiltrosKpi &f) const
{
    // The leading "1" or "0" separates a filter set to empty text from an unset one; without it
    // both would share a key and so a listing.
    const auto t = [](const std::optional<QString> &v) { return v ? QStringLiteral("1") + *v : QStringLiteral("0"); };
    // Everything a memoised listing depends on must be here. The fiscal operation filter and the
    // state are not, so comprobantesKpiParcial clears the first before asking and listadoBaseCon
    // appends the second to the key.
    return QStringList{QString::number(m_generacionDatos), busqueda,
                       mesesFiltro ? QStringLiteral("1") + mesesFiltro->join(QLatin1Char(',')) : QStringLiteral("0"),
                       t(f.tipoGasto), t(f.ambito), t(f.genericaKey), t(f.especificaKey), t(f.grupoKey),
                       f.idEjecutora ? QString::number(*f.idEjecutora) : QStringLiteral("-"), t(f.proveedorKey)}
        .join(QChar(0x1f));
}

namespace {

// A listing kept under its key. The cards ask one listing per filter left
// out besides the screen's own; anything older is dropped.
template<typename Construir>
QList<ComprobantesListadoItem> recordado(QHash<QString, QList<ComprobantesListadoItem>> &memo, const QString &clave,
                                         Construir &&construir)
{
    if (const auto it = memo.constFind(clave); it != memo.cend())
        return *it;
    // The thirteenth key empties the whole table instead of evicting one entry. Keys of earlier
    // data generations can never match again, and this is what releases them.
    if (memo.size() >= 12)
        memo.clear();
    // Built before inserting, so no iterator into the table is held while the builder runs.
    QList<ComprobantesListadoItem> filas = construir();
    memo.insert(clave, filas);
    return filas;
}

} // namespace

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoCanonico() const
{
    return listadoCanonicoCon(filtrosKpiListado());
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoCanonicoCon(const FiltrosKpi &filtros) const
{
    return recordado(m_memoCanonico, claveListados(filtros), [&] {
        // Counts real builds only; a memo hit does not reach this line.
        ++m_construccionesCanonico;
        return construirListadoCanonico(filtros);
    });
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoComprobantesBase() const
{
    return listadoBaseCon(filtrosKpiListado());
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoBaseCon(const FiltrosKpi &filtros) const
{
    return recordado(m_memoBase, claveListados(filtros) + QChar(0x1f) + QString::number(estadoKpi),
                     [&] { return construirListadoBase(filtros); });
}

// Fills the listing with application lines first and then lets vouchers take their places.
// `usadas` holds the keys already shown, so an application, payment or group is not listed twice.
// In each pass a voucher replaces a line row that is still there, is dropped if its key is taken,
// or is appended. The order of the passes matters: pass 1 makes the line rows that the others look
// up.
QList<ComprobantesListadoItem> ComprobantesListadoModel::construirListadoCanonico(const FiltrosKpi &filtros) const
{
    const auto pasaLinea = [&](const GastoPendiente &l) {
        return itemPasaFiltrosKpi(ComprobantesListadoItem::deGasto(l), filtros);
    };
    const auto esParaTodos = [&](const GastoPendiente &l) {
        return filaRendicionFiscalParaGasto(l).modo() == ComprobanteFiscalFlowMode::paraTodos;
    };
    QList<Entrada> out;
    QSet<QString> usadas;
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();

    // Line rows come from pass 1 only; later passes look them up by
    // application, para_todos payment and assignment key. A row replaced by
    // a voucher is no longer a line row, so the first one left is taken.
    QHash<qint64, QList<qsizetype>> filasPorAplicacion;
    QHash<qint64, QList<qsizetype>> filasParaTodosPorPago;
    QHash<QString, QList<qsizetype>> filasPorAsignacion;
    const auto primeraFilaLinea = [&](const QList<qsizetype> &filas) -> qsizetype {
        // Entries hold positions, not rows, and a position may have become a voucher since it was
        // indexed, hence the check. -1 means no line is left to replace.
        for (qsizetype i : filas)
            if (out[i].linea())
                return i;
        return -1;
    };
    // Voucher rows are never taken out again: what passes 2 and 3 ask of
    // them ("is there one of this application / payment") is kept as they come.
    QSet<qint64> aplicacionesConComprobante;
    QSet<qint64> pagosConComprobante;
    const auto filaComprobante = [&](const QJsonObject &v) {
        if (const std::optional<qint64> a = idAplicacionDe(v))
            aplicacionesConComprobante.insert(*a);
        if (const std::optional<qint64> p = idPagoDeTexto(v))
            pagosConComprobante.insert(*p);
        return Entrada{ComprobantesListadoItem::deComprobante(v)};
    };
    const auto reemplazar = [&](qsizetype i, const QJsonObject &v) {
        // The grouping key has to be read before the row is overwritten, because linea() is null
        // afterwards.
        usadas.insert(filaRendicionFiscalParaGasto(*out[i].linea()).groupingKey());
        out[i] = filaComprobante(v);
    };

    // Pass 1: application lines, each as its assigned voucher when it has one.
    for (const GastoPendiente &l : lineas) {
        const FilaRendicionFiscal f = filaRendicionFiscalParaGasto(l);
        const QString k = f.groupingKey();
        // A line enters only if it belongs to free grouping, to a group, or to a payment
        // application.
        const bool aplica = f.modo() == ComprobanteFiscalFlowMode::agrupacionLibre || f.grupo().value_or(0) > 0
                            || l.idAplicacionPago.value_or(0) > 0;
        // Lines that share a grouping key give a single row, that of the first one to pass all the
        // tests below.
        if (!aplica || usadas.contains(k))
            continue;
        const std::optional<QJsonObject> v = comprobanteAsignadoALinea(l);
        if (!filaCanonicaEnPeriodo(&l, v ? &*v : nullptr))
            continue;
        // When the line has a voucher, both must match the search, not just one of them.
        if (!gastoCoincideBusqueda(l) || (v && !comprobanteCoincideBusqueda(*v)))
            continue;
        if (!pasaLinea(l))
            continue;
        // Marked only after every filter, so a rejected line leaves its key free for another line
        // or a later pass.
        usadas.insert(k);
        out.append(v ? filaComprobante(*v) : Entrada{ComprobantesListadoItem::deGasto(l)});
    }

    // Indexed once, after pass 1. Later passes append or overwrite in place and never erase, so
    // these positions stay valid to the end.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const GastoPendiente *l = out[i].linea();
        if (!l)
            continue;
        if (l->idAplicacionPago)
            filasPorAplicacion[*l->idAplicacionPago].append(i);
        if (esParaTodos(*l))
            if (const std::optional<qint64> p = idPagoOperacionDeGasto(*l))
                filasParaTodosPorPago[*p].append(i);
        if (const std::optional<QString> u = filaRendicionFiscalParaGasto(*l).assignmentKey())
            filasPorAsignacion[*u].append(i);
    }

    // These point into m_comprobantesCompra, which must not change while the passes run.
    QList<const QJsonObject *> considerados;
    for (const QJsonObject &c : m_comprobantesCompra)
        if (esConsiderado(c))
            considerados.append(&c);

    // Pass 2: vouchers that carry an application id.
    for (const QJsonObject *vp : std::as_const(considerados)) {
        const QJsonObject &v = *vp;
        const std::optional<qint64> a = idAplicacionDe(v);
        if (!a)
            continue;
        // A confirmed voucher always goes on; a draft only when it has fiscal support.
        if (estadoFilaCpe(v) != QLatin1String("confirmado") && !comprobanteBorradorTieneSustentoFiscal(v))
            continue;
        if (!comprobanteEnPeriodo(v) || !comprobanteCoincideBusqueda(v))
            continue;
        const std::optional<GastoPendiente> la = lineaAplicacionPorIdAplicacion(*a);
        qsizetype i = primeraFilaLinea(filasPorAplicacion.value(*a));
        // If the application has no line row of its own but its payment is para_todos, the
        // payment's line row is the one to replace, since a single row stands for the whole
        // payment.
        if (i < 0 && la && esParaTodos(*la)) {
            const std::optional<qint64> p = filaRendicionFiscalParaGasto(*la).idPago() ? filaRendicionFiscalParaGasto(*la).idPago()
                                                                                      : idPagoOperacionDeGasto(*la);
            if (p.value_or(0) > 0)
                i = primeraFilaLinea(filasParaTodosPorPago.value(*p));
        }
        if (i >= 0) {
            if (pasaLinea(*out[i].linea()))
                reemplazar(i, v);
            // Once a line row was found the voucher is finished with: it took that place or was
            // filtered out, and must not be appended as well.
            continue;
        }
        // One voucher row per application. If two vouchers carry application 77, the first in list
        // order is shown and the other skipped.
        if (aplicacionesConComprobante.contains(*a))
            continue;
        // Without a known line the key is made from the application id, for example "ap:77".
        const QString k = la ? filaRendicionFiscalParaGasto(*la).groupingKey() : QStringLiteral("ap:%1").arg(*a);
        if (usadas.contains(k))
            continue;
        // With a known line, the search and the card filters are applied to that line; the
        // voucher's own search match was tested above. Without one, the voucher itself is held to
        // the card filters.
        if (la ? !(gastoCoincideBusqueda(*la) && pasaLinea(*la))
               : !itemPasaFiltrosKpi(ComprobantesListadoItem::deComprobante(v), filtros))
            continue;
        usadas.insert(k);
        out.append(filaComprobante(v));
    }

    // Pass 3: vouchers of para_todos payments.
    for (const QJsonObject *vp : std::as_const(considerados)) {
        const QJsonObject &v = *vp;
        const std::optional<qint64> p = idPagoDeTexto(v);
        if (p.value_or(0) < 1 || !pagoMetaEsModoParaTodos(pagoDesdeCache(*p)))
            continue;
        if (!comprobanteEnPeriodo(v) || !comprobanteCoincideBusqueda(v))
            continue;
        const qsizetype i = primeraFilaLinea(filasParaTodosPorPago.value(*p));
        if (i >= 0) {
            if (pasaLinea(*out[i].linea()))
                reemplazar(i, v);
            continue;
        }
        // With no line row to replace, the payment gets at most one voucher row. The key covers
        // rows added by this pass, and the payment set covers vouchers placed by earlier passes
        // under other keys.
        const QString kp = QStringLiteral("pago:%1").arg(*p);
        const bool repetido = pagosConComprobante.contains(*p);
        if (usadas.contains(kp) || repetido)
            continue;
        const auto l = std::find_if(lineas.cbegin(), lineas.cend(), [&](const GastoPendiente &x) {
            return idPagoOperacionDeGasto(x) == p && gastoEsPagoModoParaTodos(x);
        });
        // Without a line of its own the voucher is not held to the card filters here.
        if (l != lineas.cend() && !pasaLinea(*l))
            continue;
        usadas.insert(kp);
        out.append(filaComprobante(v));
    }

    // Pass 4: vouchers of free-grouping payments, in their group's place.
    for (const QJsonObject *vp : std::as_const(considerados)) {
        const QJsonObject &v = *vp;
        // Pass 2 has dealt with vouchers that carry an application id.
        if (idAplicacionDe(v))
            continue;
        const std::optional<qint64> p = idPagoDeTexto(v);
        if (p.value_or(0) < 1 || !pagoMetaEsModoAgrupacionLibre(pagoDesdeCache(*p)))
            continue;
        if (idsGastoListaDesdeComprobanteRowCanonico(v).isEmpty())
            continue;
        if (!comprobanteEnPeriodo(v) || !comprobanteCoincideBusqueda(v))
            continue;
        // Finds the group row of the same payment whose planned expenses fit this voucher: an
        // exact match, or a draft that covers part of the plan. A voucher that fits no group adds
        // no row.
        const auto g = std::find_if(lineas.cbegin(), lineas.cend(), [&](const GastoPendiente &x) {
            if (!ComprobanteGrupoAgrupacion::esFilaGrupo(x.metaJson)
                || ComprobanteGrupoAgrupacion::idPagoDesdeMeta(x.metaJson) != p)
                return false;
            const QList<qint64> ids = ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(x.metaJson);
            const QSet<qint64> plan(ids.cbegin(), ids.cend());
            return cpeLigaPlanAgrupacionLibreExacto(v, *p, plan) || cpeEsBorradorParcialDePlanAgrupacionLibre(v, *p, plan);
        });
        if (g == lineas.cend())
            continue;
        const std::optional<QString> u = filaRendicionFiscalParaGasto(*g).assignmentKey();
        if (!u)
            continue;
        // A free key gets a new row, provided the group passes the card filters. A used key means
        // the group is already listed: the voucher replaces its line row, or is dropped if another
        // voucher has taken that place.
        if (!usadas.contains(*u)) {
            if (pasaLinea(*g)) {
                usadas.insert(*u);
                out.append(filaComprobante(v));
            }
            continue;
        }
        const qsizetype i = primeraFilaLinea(filasPorAsignacion.value(*u));
        if (i >= 0 && pasaLinea(*g))
            out[i] = filaComprobante(v);
    }

    QList<ComprobantesListadoItem> filas;
    filas.reserve(out.size());
    for (Entrada &e : out)
        filas.append(std::move(e.item));
    ordenarPorFecha(filas);
    return filas;
}

// Depends on the data only, not on search, months or card filters, so the generation alone is its
// key. It holds the expenses covered by vouchers and the assignment keys that still have an open
// line.
const ComprobantesListadoModel::CoberturaCierres &ComprobantesListadoModel::coberturaCierres() const
{
    if (m_memoCobertura && m_memoCobertura->generacion == m_generacionDatos)
        return *m_memoCobertura;
    CoberturaCierres c;
    c.generacion = m_generacionDatos;
    c.cubiertos = idsGastoCubiertosPorComprobantesFromMapsCanonico(m_comprobantes);
    for (const GastoPendiente &l : lineasAplicacionRequierenComprobante()) {
        if (!l.requiereComprobante || l.comprobanteNoAplica() || l.cierreExcepcionRendicionRegistrado())
            continue;
        // Both the paid amount and the amount left must exceed 0.50. A line with 100.00 paid and
        // 0.30 left is not open, so rounding remains do not keep an assignment open.
        if (pagadoRendicionFiscalParaGasto(l) > kUmbralLineaAbierta && porRendirLineaAplicacionComprobantes(l) > kUmbralLineaAbierta)
            if (std::optional<QString> k = filaRendicionFiscalParaGasto(l).assignmentKey())
                c.abiertas.insert(*k);
    }
    m_memoCobertura = std::move(c);
    return *m_memoCobertura;
}

QList<GastoPendiente> ComprobantesListadoModel::gastosCerradosSinComprobanteEnListado() const
{
    // Read by the Todos and Rendido listings and the state card on every rebuild.
    const QString clave = QString::number(m_generacionDatos) + QChar(0x1f) + busqueda + QChar(0x1f)
                          + (mesesFiltro ? QStringLiteral("1") + mesesFiltro->join(QLatin1Char(',')) : QStringLiteral("0"));
    // The key has only the generation, search and months. The card filters are not applied to this
    // list, so whoever shows its rows has to apply them later.
    if (!m_memoCerrados || m_memoCerrados->first != clave)
        m_memoCerrados.emplace(clave, construirCerradosSinComprobante());
    return m_memoCerrados->second;
}

QList<GastoPendiente> ComprobantesListadoModel::construirCerradosSinComprobante() const
{
    const CoberturaCierres &cobertura = coberturaCierres();
    const QSet<qint64> &cubiertos = cobertura.cubiertos;
    const QSet<QString> &abiertas = cobertura.abiertas;
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : m_todos) {
        if (!gastoPendienteEnMes(g) || !gastoCoincideBusqueda(g) || g.esDetraccionSpot())
            continue;
        // Only expenses closed without a voucher belong here: those it does not apply to and those
        // closed by exception.
        if (!g.comprobanteNoAplica() && !g.cierreExcepcionRendicionRegistrado())
            continue;
        // Pending expenses and those a voucher covers have rows elsewhere; letting them in would
        // show them twice.
        if (m_pendientesPorGasto.contains(g.idGasto) || cubiertos.contains(g.idGasto))
            continue;
        // A closed expense stays out while another line under its assignment key is still open,
        // because the assignment as a whole is not finished.
        if (const std::optional<QString> k = filaRendicionFiscalParaGasto(g).assignmentKey(); k && abiertas.contains(*k))
            continue;
        out.append(g);
    }
    return out;
}

QList<GastoPendiente> ComprobantesListadoModel::gastosExentoComoPendienteEnListado() const
{
    const QSet<qint64> &cubiertos = coberturaCierres().cubiertos;
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : m_todos) {
        if (g.estadoComprobante.trimmed().toLower() != QLatin1String("exento"))
            continue;
        if (!gastoPendienteEnMes(g) || !gastoCoincideBusqueda(g))
            continue;
        if (g.comprobanteNoAplica() || g.cierreExcepcionRendicionRegistrado())
            continue;
        if (m_pendientesPorGasto.contains(g.idGasto) || cubiertos.contains(g.idGasto))
            continue;
        out.append(g);
    }
    return out;
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoRendidosTablaPorGasto() const
{
    return rendidosTablaCon(filtrosKpiListado());
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::rendidosTablaCon(const FiltrosKpi &filtros) const
{
    return recordado(m_memoRendidosTabla, claveListados(filtros), [&] { return construirRendidosTablaPorGasto(filtros); });
}

// Builds the justified table by coverage key, normally one expense within one payment, or one key
// for a whole para_todos payment. Confirmed vouchers go first and mark what they cover; expenses
// closed without voucher then fill only the keys still free. Reversing that order would list a
// covered expense a second time.
QList<ComprobantesListadoItem> ComprobantesListadoModel::construirRendidosTablaPorGasto(const FiltrosKpi &filtros) const
{
    QStringList orden;
    QHash<QString, QJsonObject> anclas;
    QSet<QString> cubiertas;
    QSet<qint64> paraTodos;
    // `orden` remembers when a key first appeared, since a hash has no order. A better voucher
    // replaces the anchor without moving or repeating the key.
    const auto ponerAncla = [&](const QString &k, const QJsonObject &v) {
        const auto it = anclas.constFind(k);
        if (it == anclas.cend()) {
            orden.append(k);
            anclas.insert(k, v);
        } else if (comprobanteConfirmadoEsAnclaPreferida(v, *it)) {
            anclas[k] = v;
        }
    };

    for (const QJsonObject &v : m_comprobantesCompra) {
        if (estadoFilaCpe(v) != QLatin1String("confirmado"))
            continue;
        if (!filaCanonicaEnPeriodo(nullptr, &v) || !comprobanteCoincideBusqueda(v)
            || !itemPasaFiltrosKpi(ComprobantesListadoItem::deComprobante(v), filtros))
            continue;
        if (const std::optional<qint64> p = idPagoParaTodosEstrictoDesdeComprobante(v)) {
            // The whole payment becomes one row: if payment 12 has three expenses, the key is
            // "pago:12" and all three are marked as covered.
            ponerAncla(QStringLiteral("pago:%1").arg(*p), v);
            paraTodos.insert(*p);
            for (qint64 id : idsGastoParaTodosDesdePago(*p))
                cubiertas.insert(claveCoberturaFiscalGastoPago(id, p));
            continue;
        }
        const std::optional<qint64> q = idPagoDeTexto(v);
        QList<qint64> ids = idsGastoListaDesdeComprobanteRowCanonico(v);
        // A voucher without an expense list falls back on the first expense it names; if it names
        // none it has no row in this table.
        if (ids.isEmpty()) {
            const std::optional<qint64> primero = primerIdGastoDesdeComprobanteCanonico(v);
            if (!primero)
                continue;
            ids = {*primero};
        }
        // A voucher for expenses 7 and 8 yields two keys and so two rows showing the same voucher,
        // unless another voucher is preferred for one of them.
        for (qint64 id : std::as_const(ids)) {
            const QString k = claveCoberturaFiscalGastoPago(id, q);
            ponerAncla(k, v);
            cubiertas.insert(k);
        }
    }

    QList<ComprobantesListadoItem> out;
    for (const QString &k : std::as_const(orden))
        out.append(ComprobantesListadoItem::deComprobante(anclas.value(k)));

    QList<qint64> ordenGrupos;
    QHash<qint64, QList<GastoPendiente>> grupos;
    for (const GastoPendiente &x : gastosCerradosSinComprobanteEnListado()) {
        const std::optional<qint64> p = idPagoOperacionDeGasto(x);
        const QString k = claveCoberturaFiscalGastoPago(x.idGasto, p);
        if (cubiertas.contains(k))
            continue;
        if (p.value_or(0) > 0 && pagoMetaEsModoParaTodos(pagoDesdeCache(*p))) {
            // If the para_todos payment already has a voucher row, its closed expenses add
            // nothing. Otherwise they are gathered so that the payment still gets just one row.
            if (!paraTodos.contains(*p)) {
                if (!grupos.contains(*p))
                    ordenGrupos.append(*p);
                grupos[*p].append(x);
            }
            continue;
        }
        out.append(ComprobantesListadoItem::deGasto(x));
        cubiertas.insert(k);
    }
    for (qint64 p : std::as_const(ordenGrupos)) {
        QList<GastoPendiente> gastos = grupos.value(p);
        // The expense with the lowest id stands for the payment, which keeps the row the same
        // whatever order the expenses were loaded in.
        std::stable_sort(gastos.begin(), gastos.end(),
                         [](const GastoPendiente &a, const GastoPendiente &b) { return a.idGasto < b.idGasto; });
        out.append(ComprobantesListadoItem::deGasto(gastos.first()));
        paraTodos.insert(p);
        for (const GastoPendiente &g : std::as_const(gastos))
            cubiertas.insert(claveCoberturaFiscalGastoPago(g.idGasto, p));
    }
    ordenarPorFecha(out);
    return out;
}

// One row per confirmed voucher, unlike the justified table, where a voucher with several expenses
// repeats. Expenses closed without voucher are not included.
QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoRendidosPorComprobante() const
{
    const FiltrosKpi filtros = filtrosKpiListado();
    QList<ComprobantesListadoItem> out;
    for (qsizetype i = 0; i < m_comprobantesCompra.size(); ++i) {
        const QJsonObject &v = m_comprobantesCompra[i];
        if (estadoFilaCpe(v) != QLatin1String("confirmado") || !comprobanteEnPeriodo(v) || !comprobanteCoincideBusqueda(v))
            continue;
        ComprobantesListadoItem item = ComprobantesListadoItem::deComprobante(v);
        // The uid is the voucher's position plus one, so rows are told apart and none gets zero.
        item.setUid(quint64(i) + 1);
        if (itemPasaFiltrosKpi(item, filtros))
            out.append(std::move(item));
    }
    ordenarPorFecha(out);
    return out;
}

// Turns estadoKpi into the base listing: 1 and 2 are subsets of the canonical rows, 3 is the
// justified table, and anything else is the canonical rows plus closed and exempt expenses. Those
// extras arrive without the card filters, which later steps apply.
QList<ComprobantesListadoItem> ComprobantesListadoModel::construirListadoBase(const FiltrosKpi &filtros) const
{
    using Fila = ComprobantesListadoItem;
    const auto filtro = [this] {
        switch (estadoKpi) {
        case 1: return ComprobantesListadoEstadoFiltro::pendienteRendicion;
        case 2: return ComprobantesListadoEstadoFiltro::borrador;
        case 3: return ComprobantesListadoEstadoFiltro::cerradoFiscal;
        default: return ComprobantesListadoEstadoFiltro::todos;
        }
    }();
    // Only the state shown pays for its own extra listings.
    QList<Fila> extra;
    if (filtro == ComprobantesListadoEstadoFiltro::todos) {
        for (const GastoPendiente &g : gastosExentoComoPendienteEnListado())
            extra.append(Fila::deGasto(g));
        for (const GastoPendiente &g : gastosCerradosSinComprobanteEnListado())
            extra.append(Fila::deGasto(g));
    }
    if (filtro == ComprobantesListadoEstadoFiltro::cerradoFiscal)
        return rendidosTablaCon(filtros);
    QList<Fila> canon = listadoCanonicoCon(filtros);
    if (filtro == ComprobantesListadoEstadoFiltro::todos) {
        // Both parts are sorted already; the whole is sorted again as one.
        QList<Fila> todos = canon + extra;
        ordenarPorFecha(todos);
        return todos;
    }
    // States 1 and 2 use the same row tests that the class exposes, so any count made with those
    // tests agrees with the rows shown.
    const std::function<bool(const Fila &)> esPendiente = [this](const Fila &f) { return esFilaPendiente(f); };
    const std::function<bool(const Fila &)> esBorrador = [this](const Fila &f) { return esFilaParcial(f); };
    return filtrarListadoCanonico<Fila>(canon, {}, {}, filtro, esPendiente, esBorrador, nullptr);
}

// --- Listing filters -----------------------------------------------------

std::optional<qint64> ComprobantesListadoModel::idPagoOperacionDesdeItemListado(const ComprobantesListadoItem &item) const
{
    std::optional<qint64> p;
    if (const GastoPendiente *g = item.gasto())
        p = idPagoOperacionDeGasto(*g);
    else if (const QJsonObject *c = item.comprobante())
        p = idPagoOperacionParaComprobanteRow(*c);
    return p.value_or(0) > 0 ? p : std::nullopt;
}

// Rows with payment 12 get "pago:12"; rows without a positive payment id share "__sin_pago__",
// which the payment menu does not offer.
QString ComprobantesListadoModel::pagoFiltroOperacionKey(const ComprobantesListadoItem &item) const
{
    const std::optional<qint64> p = idPagoOperacionDesdeItemListado(item);
    return p ? QStringLiteral("pago:%1").arg(*p) : QStringLiteral("__sin_pago__");
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::applyFiltroPago(const QList<ComprobantesListadoItem> &filas) const
{
    if (!filtroPagoKey)
        return filas;
    QList<ComprobantesListadoItem> out;
    for (const ComprobantesListadoItem &f : filas)
        if (pagoFiltroOperacionKey(f) == *filtroPagoKey)
            out.append(f);
    return out;
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::applyFiltroProveedor(const QList<ComprobantesListadoItem> &filas) const
{
    if (!kpiProveedorKey)
        return filas;
    QList<ComprobantesListadoItem> out;
    for (const ComprobantesListadoItem &f : filas)
        if (proveedorKpiKeyFromItem(f) == *kpiProveedorKey)
            out.append(f);
    return out;
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::applyFiltrosEconomicos(const QList<ComprobantesListadoItem> &filas) const
{
    FiltrosKpi f = filtrosKpi();
    // Supplier and fiscal operation have steps of their own in the listings that call this, so
    // they are removed here.
    f.proveedorKey.reset();
    f.operacionFiscal.reset();
    if (!f.tipoGasto && !f.ambito && !f.genericaKey && !f.especificaKey && !f.grupoKey && !f.idEjecutora)
        return filas;
    QList<ComprobantesListadoItem> out;
    for (const ComprobantesListadoItem &i : filas)
        if (itemPasaFiltrosKpi(i, f))
            out.append(i);
    return out;
}

namespace {

std::optional<qint64> idDeClavePago(const QString &clave)
{
    if (!clave.startsWith(QLatin1String("pago:")))
        return std::nullopt;
    // "pago:12" gives 12, while "pago:" followed by something that is not a number gives no value,
    // as does any other key.
    bool ok = false;
    const qint64 id = clave.mid(5).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

QString ComprobantesListadoModel::etiquetaFiltroPagoSoloId(const QString &clave)
{
    const std::optional<qint64> id = idDeClavePago(clave);
    return id.value_or(0) >= 1 ? QStringLiteral("Pago-%1").arg(*id) : clave;
}

QList<ComprobantesListadoModel::EntradaMenuPago>
ComprobantesListadoModel::pagoFilterMenuEntries(const QList<ComprobantesListadoItem> &filas) const
{
    QStringList claves;
    QSet<QString> vistas;
    const auto agregar = [&](const QString &k) {
        if (!vistas.contains(k)) {
            vistas.insert(k);
            claves.append(k);
        }
    };
    for (const ComprobantesListadoItem &f : filas) {
        const QString k = pagoFiltroOperacionKey(f);
        if (idDeClavePago(k).value_or(0) > 0)
            agregar(k);
    }
    // Payments of these two modes are offered even with no row in the listing, so a filter on one
    // of them remains valid while it shows nothing.
    for (const Pago &p : m_pagos)
        if (pagoMetaEsModoParaTodos(&p) || pagoMetaEsModoAgrupacionLibre(&p))
            agregar(QStringLiteral("pago:%1").arg(p.idPago));
    std::stable_sort(claves.begin(), claves.end(), [](const QString &a, const QString &b) {
        return idDeClavePago(a).value_or(0) > idDeClavePago(b).value_or(0);
    });
    QList<EntradaMenuPago> out{{kMenuPagoTodos, QStringLiteral("Todos los pagos"), true}};
    for (const QString &k : std::as_const(claves))
        out.append({k, etiquetaFiltroPagoSoloId(k), true});
    return out;
}

QHash<QString, int> ComprobantesListadoModel::conteoPorClavePago(const QList<ComprobantesListadoItem> &filas) const
{
    QHash<QString, int> out;
    for (const ComprobantesListadoItem &f : filas) {
        const QString k = pagoFiltroOperacionKey(f);
        if (k != QLatin1String("__sin_pago__"))
            ++out[k];
    }
    return out;
}

// Grouping is worth offering only if it would join at least two rows of one payment. With a
// payment filter set, only that payment's count matters.
bool ComprobantesListadoModel::puedeMostrarControlAgruparPorPago(const QList<ComprobantesListadoItem> &filas) const
{
    const QHash<QString, int> conteo = conteoPorClavePago(filas);
    if (filtroPagoKey)
        return conteo.value(*filtroPagoKey) > 1;
    return std::any_of(conteo.cbegin(), conteo.cend(), [](int c) { return c > 1; });
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoComprobantesSinFiltroPago() const
{
    return applyFiltroProveedor(applyFiltrosEconomicos(listadoComprobantesBase()));
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoComprobantes() const
{
    if (const std::optional<qint64> id = idBusqueda()) {
        // Only the voucher itself, whatever else is set.
        for (const QJsonObject &c : m_comprobantes)
            if (cj::entero(c.value(QStringLiteral("id_comprobante"))) == id)
                return {ComprobantesListadoItem::deComprobante(c)};
        // An id that matches no loaded voucher gives an empty list rather than the filtered one.
        return {};
    }
    QList<ComprobantesListadoItem> filas = listadoComprobantesSinFiltroPago();
    if (kpiOperacionFiscal) {
        QList<ComprobantesListadoItem> out;
        for (const ComprobantesListadoItem &f : filas)
            if (itemPasaFiltroOperacionFiscal(f, *kpiOperacionFiscal))
                out.append(f);
        filas = std::move(out);
    }
    return applyFiltroPago(filas);
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::listadoDocumentosFiscalesRendidosFiltrado() const
{
    return applyFiltroPago(applyFiltroProveedor(applyFiltrosEconomicos(listadoRendidosPorComprobante())));
}

QList<ComprobantesListadoItem> ComprobantesListadoModel::comprobantesKpiParcial(FiltroKpi omitir) const
{
    // The card's own filter is left out of the listing too: the canonical
    // passes already drop the rows it rejects.
    const FiltrosKpi f = filtrosKpi(omitir);
    FiltrosKpi listado = f;
    // The base listing's key does not carry the fiscal operation, so it is cleared before asking
    // and tested row by row below.
    listado.operacionFiscal.reset();
    const QList<ComprobantesListadoItem> base = listadoBaseCon(listado);
    if (!f.tipoGasto && !f.ambito && !f.genericaKey && !f.especificaKey && !f.grupoKey && !f.idEjecutora
        && !f.proveedorKey && !f.operacionFiscal)
        return base;
    QList<ComprobantesListadoItem> out;
    // Every filter is tested again, not just the fiscal operation, because the base may include
    // closed and exempt expenses that no card filter has seen yet.
    for (const ComprobantesListadoItem &i : base)
        if (itemPasaFiltrosKpi(i, f))
            out.append(i);
    return out;
}

// --- Selection -----------------------------------------------------------

std::optional<GastoPendiente> ComprobantesListadoModel::gastoOperacionDesdeItemListado(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return *g;
    const QJsonObject *c = item.comprobante();
    if (!c)
        return std::nullopt;
    if (std::optional<GastoPendiente> g = gastoVinculadoPorComprobante(*c))
        return g;
    // The last resort is the application line the voucher points to; if that is missing too, the
    // row has no operation expense.
    return lineaAplicacionDesdeComprobante(*c);
}

// Gives the key under which a row is ticked, or nothing when it cannot be. Without a known expense
// the voucher's own ids are used: "pago:12" for a para_todos payment, "gasto:7:pago:12" with both
// ids, and "g:7" with only the expense.
std::optional<QString> ComprobantesListadoModel::claveSeleccion(const ComprobantesListadoItem &item) const
{
    if (const std::optional<GastoPendiente> g = gastoOperacionDesdeItemListado(item))
        return filaRendicionFiscalParaGasto(*g).groupingKey();
    const QJsonObject *c = item.comprobante();
    if (!c)
        return std::nullopt;
    const qint64 p = idPagoDeTexto(*c).value_or(0);
    if (p > 0 && pagoMetaEsModoParaTodos(pagoDesdeCache(p)))
        return QStringLiteral("pago:%1").arg(p);
    const std::optional<qint64> g = primerIdGastoDesdeComprobanteCanonico(*c);
    if (!g)
        return std::nullopt;
    return p > 0 ? QStringLiteral("gasto:%1:pago:%2").arg(*g).arg(p) : QStringLiteral("g:%1").arg(*g);
}

bool ComprobantesListadoModel::comprobanteEstadoBloqueaSeleccion(const ComprobantesListadoItem &item) const
{
    // In the partial view, drafts and partial lines are never blocked, as they are what the user
    // came to complete. Everywhere else confirmed and annulled rows are.
    if (estadoKpi == 2) {
        if (const GastoPendiente *g = item.gasto(); g && lineaEstaEnListadoParcialFiscal(*g))
            return false;
        if (const QJsonObject *c = item.comprobante(); c && estadoFilaCpe(*c) == QLatin1String("borrador"))
            return false;
    }
    const QString e = estadoComprobanteFilaItem(item).value_or(QString());
    return e == QLatin1String("confirmado") || e == QLatin1String("anulado");
}

bool ComprobantesListadoModel::itemPermiteSeleccionEnVistaRendido(const ComprobantesListadoItem &item) const
{
    // In the justified view only drafts can be ticked; expenses closed without a voucher cannot
    // unless their row state is draft.
    return !comprobanteEstadoBloqueaSeleccion(item) && estadoComprobanteFilaItem(item) == QLatin1String("borrador");
}

bool ComprobantesListadoModel::itemPermiteCheckbox(const ComprobantesListadoItem &item) const
{
    if (comprobanteEstadoBloqueaSeleccion(item))
        return false;
    const std::optional<QString> k = claveSeleccion(item);
    return k && tablaPermiteSeleccionParaCompletarRendicion(item, *k);
}

namespace {

// Something is left between paid and justified (both above 0 paid).
bool quedaPorJustificar(Decimal pagado, Decimal rendido)
{
    const Decimal diff = pagado - rendido;
    // Once more than 0.50 is justified, any difference visible at two decimals counts: 100.00 paid
    // against 99.98 justified leaves something. With less justified, the difference must exceed
    // 0.01.
    if (rendido > kUmbralLineaAbierta)
        return pagado.rounded(2) != rendido.rounded(2) || diff > kUmbralLineaAbierta;
    return diff > Decimal::fromUnits(100);
}

bool cerradaParaRendir(const GastoPendiente &g)
{
    return !g.requiereComprobanteDefinido || g.comprobanteNoAplica() || g.cierreExcepcionRendicionRegistrado();
}

} // namespace

// Decides whether a row still has something to justify. The state view is asked first, then drafts
// are accepted and closed expenses refused, and only then are amounts compared. `clave` must be
// the row's own claveSeleccion, since it is parsed when no expense is found.
bool ComprobantesListadoModel::tablaPermiteSeleccionParaCompletarRendicion(const ComprobantesListadoItem &item,
                                                                           const QString &clave) const
{
    const Decimal kCentavo = Decimal::fromUnits(100);
    if (estadoKpi == 3)
        return itemPermiteSeleccionEnVistaRendido(item);
    if (estadoKpi == 2) {
        if (const GastoPendiente *g = item.gasto()) {
            // An expense row that is not partial is not refused here; it goes on to the general
            // rules below. A voucher row in this view is settled by its state alone.
            if (!cerradaParaRendir(*g) && lineaEstaEnListadoParcialFiscal(*g))
                return true;
        } else {
            return !comprobanteEstadoBloqueaSeleccion(item);
        }
    }
    const QJsonObject *c = item.comprobante();
    if (c) {
        if (comprobanteEstadoBloqueaSeleccion(item))
            return false;
        if (estadoComprobanteFilaItem(item) == QLatin1String("borrador"))
            return true;
    }
    // Without a voucher the row is taken to be an expense row, so `x` always has a value in the
    // branch that dereferences it below.
    const std::optional<GastoPendiente> x = c ? gastoVinculadoPorComprobante(*c) : std::optional(*item.gasto());
    if (x && cerradaParaRendir(*x))
        return false;
    if (!c) {
        const Decimal pagado = pagadoRendicionFiscalParaGasto(*x);
        if (!(pagado > Decimal()))
            return false;
        if (porRendirMontoGlassFabParaGasto(*x) > kCentavo)
            return true;
        return quedaPorJustificar(pagado, rendidoFiscalTablaParaGasto(*x));
    }
    if (!x) {
        // With no linked expense only a plain "g:7" key can be resolved, through what treasury
        // paid for expense 7. Keys that name a payment are refused.
        if (!clave.startsWith(QLatin1String("g:")))
            return false;
        bool ok = false;
        const qint64 id = clave.mid(2).toLongLong(&ok);
        if (!ok || id <= 0)
            return false;
        const Decimal pagado = pagadoTesoreriaParaIdGasto(id);
        if (!(pagado > Decimal()))
            return false;
        // Stays at zero when the expense is not held locally, so everything paid counts as still
        // to justify.
        Decimal rendido;
        if (const std::optional<GastoPendiente> local = gastoPendienteLocalParaId(id))
            rendido = montosFiscalesLineaScoped(m_comprobantes, idPagoOperacionDeGasto(*local), *local).rendido;
        return quedaPorJustificar(pagado, rendido);
    }
    const MontosFiscalesOperacion m =
        montosFiscalesParaFila(m_comprobantes, filaRendicionFiscalParaGasto(*x), lineasAplicacionRequierenComprobante(), m_pagos);
    if (m.pagado > Decimal())
        return m.porRendir() > kCentavo;
    return quedaPorJustificar(m.pagado, m.rendido);
}

// Keeps ticked only what is visible and can still be ticked, so a row hidden by a filter does not
// take part in the next action. Vouchers are ticked by id and only in state 3; all other rows are
// ticked by their selection key.
void ComprobantesListadoModel::pruneSeleccionRespectoListado(const QList<ComprobantesListadoItem> &visible)
{
    if (estadoKpi != 3)
        seleccionComprobantes.clear();
    // Nothing ticked, nothing to test: every filter change comes here.
    if (seleccionGastos.isEmpty() && seleccionComprobantes.isEmpty())
        return;
    QSet<QString> claves;
    QSet<qint64> ids;
    for (const ComprobantesListadoItem &f : visible) {
        const std::optional<QString> k = claveSeleccion(f);
        // In state 3 voucher rows go to the id set and expense rows to the key set, matching the
        // two selections intersected below.
        if (estadoKpi == 3 && f.comprobante()) {
            const qint64 id = cj::entero(f.comprobante()->value(QStringLiteral("id_comprobante"))).value_or(0);
            if (id > 0 && !comprobanteEstadoBloqueaSeleccion(f) && k && tablaPermiteSeleccionParaCompletarRendicion(f, *k))
                ids.insert(id);
        } else if (k && tablaPermiteSeleccionParaCompletarRendicion(f, *k)) {
            claves.insert(*k);
        }
    }
    seleccionGastos.intersect(claves);
    seleccionComprobantes.intersect(ids);
}

// --- Normalisation -------------------------------------------------------

int ComprobantesListadoModel::vistaModo() const
{
    return m_periodoStore ? m_periodoStore->vistaModoComprobantesPara() : 0;
}

// Clears each filter that no longer matches a row, then settles the view mode and the selection.
// Those two come last because they read listadoComprobantes, which depends on the filters that
// survive.
void ComprobantesListadoModel::normalizeFiltroPagoSiInvalido()
{
    // Each set filter against the rows built without it, in this order; a
    // filter cleared earlier no longer narrows the later tests.
    const auto algunaFila = [&](FiltroKpi omitir, const auto &cumple) {
        for (const ComprobantesListadoItem &i : comprobantesKpiParcial(omitir))
            if (cumple(i, gastoParaFiltrosKpi(i)))
                return true;
        return false;
    };
    using G = std::optional<GastoPendiente>;
    if (kpiGrupoKey && !algunaFila(FiltroKpi::grupo, [&](const auto &, const G &g) { return g && grupoKey(*g) == *kpiGrupoKey; }))
        kpiGrupoKey.reset();
    if (kpiTipoGasto
        && !algunaFila(FiltroKpi::tipo, [&](const auto &, const G &g) { return g && g->tipoGasto == *kpiTipoGasto; }))
        kpiTipoGasto.reset();
    if (kpiAmbito && !algunaFila(FiltroKpi::ambito, [&](const auto &, const G &g) {
            return g
                   && (g->economicoAmbito == QLatin1String("administrativo"))
                          == (*kpiAmbito == QLatin1String("administrativo"));
        }))
        kpiAmbito.reset();
    if (kpiGenericaKey
        && !algunaFila(FiltroKpi::generica, [&](const auto &, const G &g) { return g && genericaKey(*g) == *kpiGenericaKey; }))
        kpiGenericaKey.reset();
    if (kpiEspecificaKey && !algunaFila(FiltroKpi::especifica, [&](const auto &, const G &g) {
            return g && especificaKey(*g) == *kpiEspecificaKey;
        }))
        kpiEspecificaKey.reset();
    if (kpiIdEjecutora && !algunaFila(FiltroKpi::ejecutora, [&](const auto &, const G &g) {
            // Must follow the same rule as itemPasaFiltrosKpi: for -1, a row without an expense
            // counts as one without a unit. If they differed, a filter that shows rows could be
            // cleared.
            return *kpiIdEjecutora == -1 ? !g || !g->idEjecutora : g && g->idEjecutora == kpiIdEjecutora;
        }))
        kpiIdEjecutora.reset();
    if (kpiOperacionFiscal) {
        // An unknown value would pass every row and so never be found invalid, which is why it is
        // checked by name.
        const bool conocido = *kpiOperacionFiscal == QLatin1String("borrador")
                              || *kpiOperacionFiscal == QLatin1String("confirmado")
                              || *kpiOperacionFiscal == QLatin1String("por_definir");
        if (!conocido || !algunaFila(FiltroKpi::operacionFiscal, [&](const ComprobantesListadoItem &i, const G &) {
                return itemPasaFiltroOperacionFiscal(i, *kpiOperacionFiscal);
            }))
            kpiOperacionFiscal.reset();
    }
    // Both remaining tests read the base listing: it is built once.
    const QList<ComprobantesListadoItem> base = listadoComprobantesBase();
    if (kpiProveedorKey) {
        const QList<ComprobantesListadoItem> filas = applyFiltrosEconomicos(base);
        if (std::none_of(filas.cbegin(), filas.cend(),
                         [&](const ComprobantesListadoItem &i) { return proveedorKpiKeyFromItem(i) == *kpiProveedorKey; }))
            kpiProveedorKey.reset();
    }
    if (filtroPagoKey) {
        // The filter is compared with the menu rather than with the rows, so it lives exactly as
        // long as the menu offers it.
        const QList<EntradaMenuPago> menu = pagoFilterMenuEntries(base);
        if (std::none_of(menu.cbegin(), menu.cend(), [&](const EntradaMenuPago &e) { return e.valor == *filtroPagoKey; }))
            filtroPagoKey.reset();
    }
    normalizeVistaModoSiInvalido();
    pruneSeleccionRespectoListado(listadoComprobantes());
}

// Returns the mode that can be shown now, without changing anything. Modes 2 and 3 need state 3
// and at least one voucher row, mode 1 a payment with two or more rows, and mode 4 a non-empty
// listing; failing that the result is 0. The state test goes first because it needs no listing.
int ComprobantesListadoModel::vistaModoNormalizado() const
{
    const int m = vistaModo();
    if ((m == 2 || m == 3) && estadoKpi != 3)
        return 0;
    if (m == 1 && !puedeMostrarControlAgruparPorPago(listadoComprobantes()))
        return 0;
    if (m == 4 && listadoComprobantes().isEmpty())
        return 0;
    if ((m == 2 || m == 3) && listadoDocumentosFiscalesRendidosFiltrado().isEmpty())
        return 0;
    return m;
}

void ComprobantesListadoModel::normalizeVistaModoSiInvalido()
{
    if (!m_periodoStore)
        return;
    const int destino = vistaModoNormalizado();
    if (destino == vistaModo())
        return;
    // Not while the frame that found it is still being built.
    QTimer::singleShot(0, this, [this, destino] {
        if (m_periodoStore)
            m_periodoStore->setVistaModoComprobantesPara(destino);
    });
}

void ComprobantesListadoModel::setPeriodoStore(FinanzasPeriodoStore *store)
{
    // With a null store the view mode reads as 0 and normalizeVistaModoSiInvalido does nothing.
    m_periodoStore = store;
}
