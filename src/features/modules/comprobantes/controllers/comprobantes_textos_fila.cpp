/*
 * Turns the rows of a listing, each carrying either an expense (gasto) or a JSON comprobante, into
 * display texts and into downloadable documents. Descriptions, classification, references and
 * expediente codes are worked out on each call from the model passed in, with no result cached
 * between calls. Most lookups form a chain in which the first source that yields something wins
 * and kNada stands for no text. ColectorTextos merges partial texts without repeats, and its
 * joined output can be split and fed into another collector. For documents, the row's comprobantes
 * become DocumentoFila entries whose loader fetches bytes only when invoked, through a
 * DescargaArchivo backed by the model or by the API client.
 */
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"

#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>

namespace cj = comprobante_json;

namespace comprobantes_textos {

namespace {

// Absent, zero and negative ids all count as no id, so callers can dereference the optional after
// this returns true.
bool positivo(const std::optional<qint64> &id)
{
    return id && *id > 0;
}

// Tries the whole text as an ISO date-time first, then only its first ten characters as a date, so
// a text with an unreadable time part still sorts by its day, at the start of that day. Gives
// nullopt when neither reads.
std::optional<QDateTime> fechaEmision(const QJsonObject &c)
{
    const QString t = cj::texto(c.value(QStringLiteral("fecha_emision"))).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = d.startOfDay();
    }
    return dt;
}

QString estadoDe(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower();
}

// The state is compared after trimming and lowercasing, so " Confirmado " passes. Input order is
// kept, and a comprobante without a state is dropped.
QList<QJsonObject> confirmados(const QList<QJsonObject> &comprobantes)
{
    QList<QJsonObject> out;
    for (const QJsonObject &c : comprobantes)
        if (estadoDe(c) == QLatin1String("confirmado"))
            out.append(c);
    return out;
}

// A missing or null "sentido" counts as a purchase. A value that is present must read "compra"
// once trimmed and lowercased.
bool esCompra(const QJsonObject &c)
{
    const QJsonValue v = c.value(QStringLiteral("sentido"));
    if (v.isUndefined() || v.isNull())
        return true;
    return cj::texto(v).trimmed().toLower() == QLatin1String("compra");
}

// Replaces each character outside ASCII letters, digits, "_", "-" and "." by one underscore, so
// "F001/12" becomes "F001_12.pdf". Accented letters are replaced too. The four extra reserved
// places are for the extension.
QString nombreGuardado(const QString &titulo)
{
    QString out;
    out.reserve(titulo.size() + 4);
    for (const QChar ch : titulo) {
        const char16_t u = ch.unicode();
        const bool permitido = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                               || u == '-' || u == '.';
        out.append(permitido ? ch : QLatin1Char('_'));
    }
    return out + QStringLiteral(".pdf");
}

// Keeps the order of first insertion, which matters because descargarPrimero tries ids in list
// order.
void agregarUnico(QList<qint64> &ids, const std::optional<qint64> &id)
{
    if (positivo(id) && !ids.contains(*id))
        ids.append(*id);
}

// The QPointer is taken by value so the coroutine frame holds its own copy. It reads as null once
// the model is destroyed, and a task started after that ends with nullopt instead of touching the
// model.
QCoro::Task<std::optional<QByteArray>> desdeModelo(QPointer<ComprobantesListadoModel> m, qint64 idArchivo)
{
    if (!m)
        co_return std::nullopt;
    co_return co_await m->adjuntoPorArchivo(idArchivo);
}

} // namespace

// --- Descriptions ---------------------------------------------------------

QString descripcionLineasDetalle(const QJsonObject &comprobante)
{
    // Entries that are not objects or have an empty description are skipped; if none remains, the
    // result is kNada, which callers compare against to try another source.
    const QJsonValue lineas = comprobante.value(QStringLiteral("detalle_lineas"));
    if (!lineas.isArray())
        return kNada;
    struct Linea
    {
        QString descripcion;
        qint64 orden;
    };
    QList<Linea> kept;
    for (const QJsonValue &e : lineas.toArray()) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        QString d = cj::texto(o.value(QStringLiteral("descripcion")));
        if (d.isEmpty())
            continue;
        // A line without an order, or with one that does not read, takes
        // the count of lines kept before it.
        const qint64 n = kept.size();
        kept.append({std::move(d), cj::entero(o.value(QStringLiteral("orden"))).value_or(n)});
    }
    if (kept.isEmpty())
        return kNada;
    // Stability settles ties between explicit orders and assigned ones. With orders 2, none, 1 the
    // second line gets 1, so the output is second, third, first.
    std::stable_sort(kept.begin(), kept.end(), [](const Linea &a, const Linea &b) { return a.orden < b.orden; });
    QStringList out;
    for (const Linea &l : std::as_const(kept))
        out << l.descripcion;
    return out.join(kSeparador);
}

// Prefers the comprobante's own lines and falls back to those inside "meta_json" only when the
// first give kNada.
QString descripcionLineasComprobante(const QJsonObject &comprobante)
{
    const QString propio = descripcionLineasDetalle(comprobante);
    if (propio != kNada)
        return propio;
    const QJsonValue meta = comprobante.value(QStringLiteral("meta_json"));
    if (!meta.isObject())
        return kNada;
    const QJsonValue lineas = meta.toObject().value(QStringLiteral("detalle_lineas"));
    if (!lineas.isArray() || lineas.toArray().isEmpty())
        return kNada;
    // The nested lines are placed in a copy under the top-level key so that
    // descripcionLineasDetalle can read them with the same rules; the caller's object stays
    // unchanged.
    QJsonObject copia = comprobante;
    copia.insert(QStringLiteral("detalle_lineas"), lineas);
    return descripcionLineasDetalle(copia);
}

QString descripcionDetalleFiscalDesdeLista(const QList<QJsonObject> &comprobantes)
{
    if (comprobantes.isEmpty())
        return kNada;
    // A lone comprobante skips the collector, so repeated line descriptions inside it are kept,
    // whereas with two or more each distinct text appears once.
    if (comprobantes.size() == 1)
        return descripcionLineasComprobante(comprobantes.first());
    struct Orden
    {
        std::optional<QDateTime> fecha;
        qint64 id;
        // Points into the caller's list, which stays alive and unmodified for the whole function,
        // so no JSON object is copied for the sort.
        const QJsonObject *c;
    };
    QList<Orden> orden;
    for (const QJsonObject &c : comprobantes)
        orden.append({fechaEmision(c), comprobantes_listado::idComprobanteDesdeMap(c).value_or(0), &c});
    // Dated comprobantes come first, oldest to newest, then the undated ones by ascending id,
    // where a missing id counts as 0. Ids are not compared between dated entries: equal dates keep
    // their input order.
    std::stable_sort(orden.begin(), orden.end(), [](const Orden &a, const Orden &b) {
        if (a.fecha && b.fecha)
            return *a.fecha < *b.fecha;
        if (a.fecha || b.fecha)
            return a.fecha.has_value();
        return a.id < b.id;
    });
    ColectorTextos col;
    // Each description may already be several texts joined by kSeparador. Splitting it lets a line
    // shared by two comprobantes be recognised as a repeat.
    for (const Orden &o : std::as_const(orden))
        col.agregarPartes(descripcionLineasComprobante(*o.c));
    return col.unido();
}

// Linked comprobantes in any state other than "confirmado" are left out before the descriptions
// are merged.
QString descripcionAgregadoGasto(const ComprobantesListadoModel &m, const GastoPendiente &gasto)
{
    return descripcionDetalleFiscalDesdeLista(confirmados(m.comprobantesVinculadosGastoLinea(gasto)));
}

QString descripcionAgregadoPago(const ComprobantesListadoModel &m, qint64 idPago)
{
    return descripcionDetalleFiscalDesdeLista(m.comprobantesConfirmadosDePago(idPago));
}

QString descripcionItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    // In this state the text is an aggregate: by payment when the item resolves to one, otherwise
    // by its anchor expense. The branch returns in every case, so it does not fall through to the
    // single-comprobante descriptions below.
    if (m.estadoKpi == 3) {
        if (const std::optional<qint64> p = m.idPagoModoParaTodosEstrictoDesdeItem(item); positivo(p))
            return descripcionAgregadoPago(m, *p);
        if (const std::optional<GastoPendiente> ancla = m.gastoAnclaTablaRendidos(item))
            return descripcionAgregadoGasto(m, *ancla);
        return kNada;
    }
    if (const QJsonObject *c = item.comprobante())
        return descripcionLineasComprobante(*c);
    // Reached only when the item has no comprobante. The dereference relies on such an item
    // carrying a gasto, so an item must hold one of the two.
    if (const std::optional<QJsonObject> c = m.comprobanteVinculadoGastoLinea(*item.gasto()))
        return descripcionLineasComprobante(*c);
    return kNada;
}

// --- Economic classification -----------------------------------------------

void ColectorTextos::agregar(const std::optional<QString> &texto)
{
    // Blank texts and kNada are ignored, so callers can pass results without checking them.
    // Repeats are detected on the trimmed text, with case respected: "Agua" and "agua" are both
    // kept.
    const QString t = texto.value_or(QString()).trimmed();
    if (t.isEmpty() || t == kNada || m_textos.contains(t))
        return;
    m_textos.append(t);
}

// Takes a text already joined with kSeparador and adds its parts one by one, so repeats are caught
// per part rather than per whole text.
void ColectorTextos::agregarPartes(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty() || t == kNada)
        return;
    for (const QString &parte : t.split(kSeparador))
        agregar(parte);
}

QString ColectorTextos::unido() const
{
    return m_textos.isEmpty() ? kNada : m_textos.join(kSeparador);
}

// This and especificaDe serve as the LectorEconomico argument; each must be paired with its
// matching snapshot key so that expenses and snapshots are read for the same level.
std::optional<QString> genericaDe(const GastoPendiente &gasto)
{
    return gasto.economicoGenerica;
}

std::optional<QString> especificaDe(const GastoPendiente &gasto)
{
    return gasto.economicoEspecifica;
}

// Gathers the classification from two primary sources together, the locally known expenses the row
// refers to and the comprobante's rendition snapshots. The later sources are consulted one at a
// time and only while the collector is still empty. With descripcionSiVacio, a source lacking the
// classification contributes its description instead.
QString economicosUnicosItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                             const QString &claveSnapshot, const LectorEconomico &lector, bool descripcionSiVacio)
{
    ColectorTextos col;
    // The replacement by description is decided per expense, so one result can mix classifications
    // and descriptions. A description also fills the collector and thereby stops the later
    // fallbacks.
    const auto desdeGasto = [&](const GastoPendiente &g) {
        const std::optional<QString> t = lector(g);
        if (t && !t->trimmed().isEmpty())
            col.agregar(t);
        else if (descripcionSiVacio)
            col.agregar(g.descripcion);
    };
    const auto desdeSnapshot = [&](const QJsonObject &s) {
        const QString t = cj::texto(s.value(claveSnapshot)).trimmed();
        if (!t.isEmpty())
            col.agregar(t);
        else if (descripcionSiVacio)
            col.agregar(cj::texto(s.value(QStringLiteral("descripcion"))));
    };

    // Ids without a local expense are passed over here, but they still take part in the snapshot
    // filter below.
    const QList<qint64> ids = idsGastoReferenciaItem(m, item);
    for (qint64 id : ids)
        if (const std::optional<GastoPendiente> g = m.gastoPendienteLocalParaId(id))
            desdeGasto(*g);
    const QJsonObject *c = item.comprobante();
    if (c) {
        if (const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(*c)) {
            for (const QJsonValue &e : *snapshot) {
                if (!e.isObject())
                    continue;
                const QJsonObject s = e.toObject();
                // Snapshots of other expenses than the row's say nothing of it.
                const std::optional<qint64> idGasto = cj::entero(s.value(QStringLiteral("id_gasto")));
                // A snapshot is rejected only when both sides are known. With ids {7}, one for
                // expense 9 is skipped, while one without a valid "id_gasto" is used; with no ids
                // at all, every snapshot object is used.
                if (!ids.isEmpty() && positivo(idGasto) && !ids.contains(*idGasto))
                    continue;
                desdeSnapshot(s);
            }
        }
    }
    if (col.vacio() && item.gasto())
        desdeGasto(*item.gasto());
    if (col.vacio())
        if (const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(item))
            desdeGasto(*g);
    // Last resort, available only to rows with a comprobante: the related expense snapshot, read
    // by the same rules as the list above.
    if (col.vacio() && c)
        if (const std::optional<QJsonObject> s = comprobantes_listado::snapshotGastoRelacionadoEnriquecido(*c))
            desdeSnapshot(*s);
    return col.unido();
}

QString genericaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    return economicosUnicosItem(m, item, kClaveGenerica, genericaDe);
}

// Unlike genericaItem, this lets the description stand in for a missing classification, so an
// expense with neither level still yields a text here.
QString especificaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    return economicosUnicosItem(m, item, kClaveEspecifica, especificaDe, true);
}

// Each row's result is already a joined text, hence agregarPartes: a classification shared by
// several rows appears once, at the place of its first row.
QString economicosUnicosGrupo(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas,
                              const QString &claveSnapshot, const LectorEconomico &lector, bool descripcionSiVacio)
{
    ColectorTextos col;
    for (const ComprobantesListadoItem &f : filas)
        col.agregarPartes(economicosUnicosItem(m, f, claveSnapshot, lector, descripcionSiVacio));
    return col.unido();
}

// The row's own expense wins. A comprobante row gets one through the model only in the state
// tested below, and otherwise nullopt.
std::optional<GastoPendiente> gastoParaCardCompacta(const ComprobantesListadoModel &m,
                                                    const ComprobantesListadoItem &item)
{
    if (const GastoPendiente *g = item.gasto())
        return *g;
    if (m.estadoKpi == 2)
        return m.gastoParaFiltrosKpi(item);
    return std::nullopt;
}

// The group replaces the item as the source only when it has at least two rows; a null or
// single-row group reads from the item itself.
QString clasificacionCompactaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                  const QList<ComprobantesListadoItem> *grupo)
{
    QString generica;
    QString especifica;
    if (!grupo || grupo->size() < 2) {
        generica = genericaItem(m, item);
        especifica = especificaItem(m, item);
    } else {
        generica = economicosUnicosGrupo(m, *grupo, kClaveGenerica, genericaDe);
        especifica = economicosUnicosGrupo(m, *grupo, kClaveEspecifica, especificaDe, true);
    }
    // Generic texts go before specific ones, and a text found at both levels is shown once.
    ColectorTextos col;
    col.agregarPartes(generica);
    col.agregarPartes(especifica);
    if (!col.vacio())
        return col.unido();
    // With no classification or description found, the label of a related expense is used, and
    // kNada only if no expense can be resolved.
    std::optional<GastoPendiente> g = gastoParaCardCompacta(m, item);
    if (!g)
        g = m.gastoParaFiltrosKpi(item);
    if (!g && item.gasto())
        g = *item.gasto();
    return g ? g->etiquetaFinanzas() : kNada;
}

// --- References --------------------------------------------------------------

QList<qint64> idsGastoDocumentoOperacion(const ComprobantesListadoModel &m, const GastoPendiente &gasto)
{
    // Expands an expense to all those its operation covers: first the plan of a free grouping,
    // then the expenses of a payment made for all. An empty expansion falls through to the next
    // case, so the result holds at least the expense's own id, which is not checked for being
    // positive.
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        if (QList<qint64> plan = idsGastoPlanAgrupacionLibre(gasto); !plan.isEmpty())
            return plan;
    if (m.gastoEsPagoModoParaTodos(gasto))
        if (const std::optional<qint64> p = m.idPagoOperacionDeGasto(gasto); positivo(p))
            if (QList<qint64> ids = m.idsGastoParaTodosDesdePago(*p); !ids.isEmpty())
                return ids;
    return {gasto.idGasto};
}

QList<qint64> idsGastoReferenciaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    if (const GastoPendiente *g = item.gasto())
        return idsGastoDocumentoOperacion(m, *g);
    // An item without a gasto must carry a comprobante, as this dereference depends on it.
    const QJsonObject &c = *item.comprobante();
    // The order of these steps decides the result: a payment made for all brings every expense it
    // covers, ahead of the comprobante's own list, which may name fewer. The expense resolved
    // through the model is used only when both give nothing.
    if (const std::optional<qint64> p = cj::entero(c.value(QStringLiteral("id_pago"))); positivo(p))
        if (pagoMetaEsModoParaTodos(m.pagoDesdeCache(*p)))
            if (QList<qint64> ids = m.idsGastoParaTodosDesdePago(*p); !ids.isEmpty())
                return ids;
    if (QList<qint64> ids = idsGastoListaDesdeComprobanteRowCanonico(c); !ids.isEmpty())
        return ids;
    if (const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(item))
        return idsGastoDocumentoOperacion(m, *g);
    return {};
}

// One id gives "Gasto 4" and two give "Gastos 4, 9". Order and repeats are kept as received.
QString textoGastos(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return kNada;
    if (ids.size() == 1)
        return QStringLiteral("Gasto ") + QString::number(ids.first());
    QStringList partes;
    for (qint64 id : ids)
        partes << QString::number(id);
    return QStringLiteral("Gastos ") + partes.join(QStringLiteral(", "));
}

// The payment is taken from the expense's own reference, then from the caller's fallback, then
// from the model, and a non-positive id at any stage counts as absent. Expenses 4 and 9 with
// payment 12 read "Gastos 4, 9 · Pago 12".
QString referenciaDesdeGasto(const ComprobantesListadoModel &m, const GastoPendiente &gasto,
                             std::optional<qint64> idPagoFallback)
{
    std::optional<qint64> p = gasto.idPagoReferenciaComprobantes;
    if (!positivo(p))
        p = idPagoFallback;
    if (!positivo(p))
        p = m.idPagoOperacionDeGasto(gasto);
    QString out = textoGastos(idsGastoDocumentoOperacion(m, gasto));
    if (positivo(p))
        out += QStringLiteral(" · Pago ") + QString::number(*p);
    return out;
}

QString referenciaDesdeComprobante(const ComprobantesListadoModel &m, const QJsonObject &comprobante)
{
    const std::optional<qint64> p = cj::entero(comprobante.value(QStringLiteral("id_pago")));
    const std::optional<qint64> f = primerIdGastoDesdeComprobanteCanonico(comprobante);
    const QString pago = positivo(p) ? QStringLiteral("Pago ") + QString::number(*p) : QString();
    // Only a payment made for all lists several expenses. In the other cases just the
    // comprobante's first expense is named, followed by the payment if there is one, or the
    // payment stands alone.
    if (positivo(p) && pagoMetaEsModoParaTodos(m.pagoDesdeCache(*p)))
        if (const QList<qint64> ids = m.idsGastoParaTodosDesdePago(*p); !ids.isEmpty())
            return textoGastos(ids) + kSeparador + pago;
    if (positivo(f))
        return QStringLiteral("Gasto ") + QString::number(*f) + (pago.isEmpty() ? QString() : kSeparador + pago);
    return pago.isEmpty() ? kNada : pago;
}

QString referenciaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    if (const GastoPendiente *g = item.gasto())
        return referenciaDesdeGasto(m, *g);
    const QJsonObject &c = *item.comprobante();
    // The comprobante's "id_pago" is passed as a fallback, so it shows only when the resolved
    // expense has no payment reference of its own.
    if (const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(item))
        return referenciaDesdeGasto(m, *g, cj::entero(c.value(QStringLiteral("id_pago"))));
    return referenciaDesdeComprobante(m, c);
}

// Names this one expense, without expanding it to its group or adding a payment.
QString referenciaSoloGasto(const GastoPendiente &gasto)
{
    return QStringLiteral("Gasto ") + QString::number(gasto.idGasto);
}

// --- Expediente --------------------------------------------------------------

GastosExpediente gastosExpedienteItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                      const std::optional<GastoPendiente> &gasto)
{
    GastosExpediente out;
    QSet<qint64> vistos;
    for (qint64 id : idsGastoReferenciaItem(m, item)) {
        // The reference ids may repeat or include the unchecked id of a single expense, so both
        // cases are filtered before the lookup.
        if (id < 1 || vistos.contains(id))
            continue;
        vistos.insert(id);
        if (std::optional<GastoPendiente> g = m.gastoPendienteLocalParaId(id))
            out.gastos.append(std::move(*g));
    }
    // Must be set before the fallbacks below, since it tells whether the expenses came from the
    // row's references or were substituted.
    out.deReferencias = !out.gastos.isEmpty();
    // The caller's expense is accepted only with a positive id; failing that, the row's own
    // expense is taken whatever its id.
    if (out.gastos.isEmpty() && gasto && gasto->idGasto > 0)
        out.gastos.append(*gasto);
    if (out.gastos.isEmpty() && item.gasto())
        out.gastos.append(*item.gasto());
    return out;
}

QString expedienteItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                       const std::optional<GastoPendiente> &gasto)
{
    return expedienteDeGastos(gastosExpedienteItem(m, item, gasto).gastos);
}

// Service codes take precedence: if any expense has one, the distinct codes are joined and
// eventual expenses are ignored. Only without codes is a code derived from an eventual expense.
QString expedienteDeGastos(const QList<GastoPendiente> &kept)
{
    QStringList codigos;
    std::optional<qint64> eventualMenor;
    for (const GastoPendiente &g : std::as_const(kept)) {
        const QString codigo = g.servicioCodigo.value_or(QString()).trimmed();
        if (!codigo.isEmpty()) {
            if (!codigos.contains(codigo))
                codigos.append(codigo);
        } else if (g.tipoGasto == QLatin1String("eventual") && g.idGasto > 0) {
            // Keeps the smallest id, so the result does not depend on row order: 15 and 12 in
            // either order give 12. The value_or seeds the minimum with the first id seen.
            eventualMenor = std::min(eventualMenor.value_or(g.idGasto), g.idGasto);
        }
    }
    if (!codigos.isEmpty()) {
        // Text order: "S-10" before "S-2".
        std::sort(codigos.begin(), codigos.end());
        return codigos.join(kSeparador);
    }
    return eventualMenor ? comprobantes_listado::codigoExpedienteEventualPad8(*eventualMenor) : kNada;
}

// --- Documents ---------------------------------------------------------------

DescargaArchivo descargaDelModelo(ComprobantesListadoModel &m)
{
    QPointer<ComprobantesListadoModel> modelo(&m);
    // The lambda is not itself a coroutine. It hands its QPointer by value to desdeModelo, so a
    // running task does not depend on the lambda staying alive.
    return [modelo](qint64 idArchivo) { return desdeModelo(modelo, idArchivo); };
}

DescargaArchivo descargaDelServicio(ComprobantesApi &api)
{
    // The client lives as long as the screen that offers the documents.
    ComprobantesApi *cliente = &api;
    return [cliente](qint64 idArchivo) { return cliente->downloadArchivo(idArchivo); };
}

// Lists the file ids to try, in order of preference. With an expense, the comprobante's own file
// goes first and those of the expense's linked comprobantes follow; without one, the candidates
// come from the comprobantes related to it in the model's full list.
QList<qint64> candidatosArchivo(const ComprobantesListadoModel &m, const QJsonObject &comprobante,
                                const std::optional<GastoPendiente> &gasto)
{
    QList<qint64> ids;
    if (gasto) {
        agregarUnico(ids, idArchivoDesdeComprobanteMapCanonico(comprobante));
        for (const QJsonObject &v : m.comprobantesVinculadosGastoLinea(*gasto))
            agregarUnico(ids, idArchivoDesdeComprobanteMapCanonico(v));
    } else {
        for (const QJsonObject &v : comprobantesVinculadosParaAdjuntoFiscalCanonico(comprobante, m.comprobantes()))
            agregarUnico(ids, idArchivoDesdeComprobanteMapCanonico(v));
    }
    return ids;
}

// Both parameters are taken by value because the coroutine suspends at each download, and its
// frame must own the list and the callable until it ends.
QCoro::Task<std::optional<QByteArray>> descargarPrimero(QList<qint64> candidatos, DescargaArchivo descarga)
{
    for (qint64 id : std::as_const(candidatos)) {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await descarga(id);
        } catch (const std::exception &) {
            // A failed file moves on to the next; the hub reports a
            // document that has none.
            bytes.reset();
        }
        // An empty byte array counts as a failed download, so the next candidate is tried. Nullopt
        // means that none gave content.
        if (bytes && !bytes->isEmpty())
            co_return bytes;
    }
    co_return std::nullopt;
}

QList<DocumentoFila> documentosDesdeComprobantes(const ComprobantesListadoModel &m, const QList<QJsonObject> &comprobantes,
                                                 const std::optional<GastoPendiente> &gasto, DescargaArchivo descarga)
{
    QList<DocumentoFila> out;
    QSet<qint64> archivos;
    for (const QJsonObject &v : comprobantes) {
        if (!esCompra(v))
            continue;
        const std::optional<qint64> f = idArchivoDesdeComprobanteMapCanonico(v);
        // One entry per file: comprobantes sharing an attachment appear once, under the title of
        // the first, and those without a file id are left out.
        if (!f || archivos.contains(*f))
            continue;
        archivos.insert(*f);
        DocumentoFila d;
        d.id = QStringLiteral("comp_archivo_") + QString::number(*f);
        const QString serieNumero = comprobantes_listado::serieNumeroDocComprobante(v);
        // The title also forms the saved file name, so a comprobante without series and number is
        // saved as "Comprobante.pdf".
        d.titulo = serieNumero.isEmpty() ? QStringLiteral("Comprobante") : serieNumero;
        d.subtitulo = cj::texto(v.value(QStringLiteral("tipo"))).trimmed().toLower() == QLatin1String("constancia")
                          ? QStringLiteral("Constancia de sustento financiero (sin IGV)")
                          : QStringLiteral("Comprobante de compra");
        d.nombreArchivo = nombreGuardado(d.titulo);
        d.dialogGuardarTitulo = QStringLiteral("Guardar comprobante");
        // The candidates are computed now and stored in the closure, which does not capture the
        // model reference. Invoking it starts the download with copies, so it can be called again,
        // for instance after a failure; later changes in the model do not alter its candidates.
        d.cargarBytes = [candidatos = candidatosArchivo(m, v, gasto), descarga] {
            return descargarPrimero(candidatos, descarga);
        };
        out.append(std::move(d));
    }
    return out;
}

QList<DocumentoFila> documentosItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                    DescargaArchivo descarga)
{
    // An expense row lists its linked comprobantes and passes itself on for the candidates. A
    // comprobante row lists its related ones and passes the expense the model links to it, if
    // there is one.
    if (const GastoPendiente *g = item.gasto())
        return documentosDesdeComprobantes(m, m.comprobantesVinculadosGastoLinea(*g), *g, std::move(descarga));
    const QJsonObject &c = *item.comprobante();
    return documentosDesdeComprobantes(m, comprobantesVinculadosParaAdjuntoFiscalCanonico(c, m.comprobantes()),
                                       m.gastoVinculadoPorComprobante(c), std::move(descarga));
}

// Returns the first file id in the model's order. Unlike documentosDesdeComprobantes, it does not
// look at "sentido".
std::optional<qint64> idArchivoParaGastoLinea(const ComprobantesListadoModel &m, const GastoPendiente &gasto)
{
    for (const QJsonObject &v : m.comprobantesVinculadosGastoLinea(gasto))
        if (const std::optional<qint64> f = idArchivoDesdeComprobanteMapCanonico(v))
            return f;
    return std::nullopt;
}

AperturaDocumentos aperturaDocumentos(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                      DescargaArchivo descarga)
{
    AperturaDocumentos a;
    a.documentos = documentosItem(m, item, std::move(descarga));
    a.titulo = item.gasto() ? QStringLiteral("Documentos del gasto") : QStringLiteral("Comprobantes");
    // The count is shown only from two documents up, for example "3 documentos de la operación".
    if (a.documentos.size() >= 2)
        a.subtitulo = QString::number(a.documentos.size()) + QStringLiteral(" documentos de la operación");
    // Only expense rows get this notice; a comprobante row without documents returns an empty list
    // and no notice set here.
    if (a.documentos.isEmpty() && item.gasto())
        a.avisoSinDocumentos = QStringLiteral(
            "No hay archivo de comprobante disponible para este gasto, o aún no está enlazado en el listado. "
            "Recarga la pantalla o registra el comprobante con su adjunto.");
    return a;
}

} // namespace comprobantes_textos
