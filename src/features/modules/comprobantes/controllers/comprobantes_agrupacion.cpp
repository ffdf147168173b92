/*
 * Turns the flat listing of expense and voucher rows into groups by payment or by "expediente",
 * and works out what each group's header shows. Each row is first reduced to a text key; rows with
 * equal keys are collected, and the groups are then sorted by date, or by service for the
 * "expediente" view. The key prefixes ("pago:", "exp:") are a contract: the title, payment and
 * voucher functions parse them back. The free functions hold no state and read everything from the
 * listing model. The class at the end caches the three costly groupings for one set of rows, until
 * the rows or the model's data change.
 */
#include "features/modules/comprobantes/controllers/comprobantes_agrupacion.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace cj = comprobante_json;
namespace tx = comprobantes_textos;

namespace comprobantes_agrupacion {

namespace {

// The amount chain in montoGastoEnComprobante accepts a source only when it is strictly above
// this, so a result of exactly 0.01 counts as no amount and the next source is tried.
const Decimal kCentavo = Decimal::fromUnits(100); // 0.01

std::optional<QDateTime> fechaEmision(const QJsonObject &c)
{
    const QString t = cj::texto(c.value(QStringLiteral("fecha_emision"))).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid())
        return dt;
    // When the whole text does not parse as ISO, its first ten characters may still be a date:
    // "2024-05-03 xx" gives 3 May 2024 at the start of the day.
    const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    return d.isValid() ? std::optional(d.startOfDay()) : std::nullopt;
}

// The reference payment's date, else the expense's own.
std::optional<QDate> fechaGastoListado(const ComprobantesListadoModel &m, const GastoPendiente &g)
{
    // A referenced payment that is not in the cache, or that has no date, falls through to the
    // expense's own date.
    if (g.idPagoReferenciaComprobantes && *g.idPagoReferenciaComprobantes > 0)
        if (const Pago *p = m.pagoDesdeCache(*g.idPagoReferenciaComprobantes); p && p->fechaPago)
            return p->fechaPago;
    return g.fechaGasto;
}

constexpr qint64 kMsDia = 86400000;
// Julian day 2440588 times 86400000 ms. It is on the same scale as instanteFila, so the two can be
// compared directly.
const qint64 kEpoca = QDate(1970, 1, 1).toJulianDay() * kMsDia;

// A row's date as milliseconds from day 0, in the dates' own clock: ordering
// thousands of rows never asks the time zone.
std::optional<qint64> instanteFila(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    // A row without an expense is dereferenced as a voucher below, so every row must carry one of
    // the two.
    if (const GastoPendiente *g = item.gasto()) {
        const std::optional<QDate> d = fechaGastoListado(m, *g);
        return d && d->isValid() ? std::optional(d->toJulianDay() * kMsDia) : std::nullopt;
    }
    const std::optional<QDateTime> dt = fechaEmision(*item.comprobante());
    if (!dt)
        return std::nullopt;
    return dt->date().toJulianDay() * kMsDia + dt->time().msecsSinceStartOfDay();
}

// Undated rows count as the epoch's start.
qint64 maxInstante(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    // Kept optional rather than starting at kEpoca, so a group whose only date is in 1969 keeps
    // it. An undated row is ignored beside dated ones; kEpoca is returned only when no row has a
    // date, or when the newest date is that very instant.
    std::optional<qint64> max;
    for (const ComprobantesListadoItem &f : filas)
        if (const std::optional<qint64> d = instanteFila(m, f); d && (!max || *d > *max))
            max = d;
    return max.value_or(kEpoca);
}

// Makes codes comparable as hash keys: " usd " and "USD" both become "USD", and a blank code
// counts as "PEN".
QString monedaNormalizada(const QString &m)
{
    const QString t = m.trimmed().toUpper();
    return t.isEmpty() ? QStringLiteral("PEN") : t;
}

// The model's current voucher for the row decides the currency. The expense's own currency is used
// only when there is no such voucher, and a row with neither counts as "PEN".
QString monedaDeFila(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    if (const std::optional<QJsonObject> c = m.comprobanteMapVigenteParaFila(item))
        return monedaNormalizada(cj::texto(c->value(QStringLiteral("moneda"))));
    return monedaNormalizada(item.gasto() ? item.gasto()->moneda : QString());
}

QString tipoLabel(const ComprobantesListadoItem &item)
{
    if (const GastoPendiente *g = item.gasto())
        return g->tipoGastoLabel();
    const QString t = cj::texto(item.comprobante()->value(QStringLiteral("tipo"))).trimmed();
    return t.isEmpty() ? tx::kNada : t;
}

// Groups by key in order of first appearance, then newest first; equal
// dates keep the key order so two reloads agree.
QList<Grupo> ordenarPorFecha(const ComprobantesListadoModel &m, QList<Grupo> grupos)
{
    // Each group's newest date is computed once here, so the comparator does not scan the rows
    // again on every comparison.
    QList<std::pair<qint64, Grupo>> conFecha;
    conFecha.reserve(grupos.size());
    for (Grupo &g : grupos) {
        // Must be read before the group is moved on the next line, which leaves g.filas unusable.
        const qint64 f = maxInstante(m, g.filas);
        conFecha.append({f, std::move(g)});
    }
    std::stable_sort(conFecha.begin(), conFecha.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second.clave < b.second.clave;
    });
    QList<Grupo> out;
    out.reserve(conFecha.size());
    for (auto &e : conFecha)
        out.append(std::move(e.second));
    return out;
}

// Calls the key function exactly once per row, in row order. The callers that hand over
// precomputed keys through a running counter depend on this. The index stores positions rather
// than pointers because appending a group may move the others in memory.
template<typename Clave>
QList<Grupo> agrupar(const QList<ComprobantesListadoItem> &filas, Clave &&clave)
{
    QList<Grupo> grupos;
    QHash<QString, qsizetype> indice;
    for (const ComprobantesListadoItem &f : filas) {
        const QString k = clave(f);
        auto it = indice.constFind(k);
        if (it == indice.cend()) {
            it = indice.insert(k, grupos.size());
            grupos.append({k, {}});
        }
        grupos[*it].filas.append(f);
    }
    return grupos;
}

// Looks in the pending expenses first, then in all of them, and returns a copy. Nothing comes back
// when the expense is in neither list.
std::optional<GastoPendiente> gastoCargado(const ComprobantesListadoModel &m, qint64 idGasto)
{
    for (const GastoPendiente &g : m.gastosPendientesComprobante())
        if (g.idGasto == idGasto)
            return g;
    for (const GastoPendiente &g : m.gastosTodos())
        if (g.idGasto == idGasto)
            return g;
    return std::nullopt;
}

// Reads only the prefixed form: "pago:12" gives 12, while "12", "pago:0" and "pago:x" give
// nothing.
std::optional<qint64> idPagoDeClave(const QString &clave)
{
    if (!clave.startsWith(QLatin1String("pago:")))
        return std::nullopt;
    bool ok = false;
    const qint64 id = clave.mid(5).toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

} // namespace

// The view mode alone is not enough: the model must also offer payment grouping for these very
// rows, so the answer can change with the filter.
bool agrupacionPorPagoEfectiva(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    return m.vistaModo() == 1 && m.puedeMostrarControlAgruparPorPago(filas);
}

bool agrupacionPorExpedienteEfectiva(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    return m.vistaModo() == 4 && !filas.isEmpty();
}

// Rows without a payment must not fall into one common group, so each gets a key from its expense
// ("g"), else its voucher id ("c"), else its document fields ("x"). The letter keeps expense 7 and
// voucher 7 apart. Two rows that resolve to the same expense still share a group.
QString claveGrupoPago(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    const QString k = m.pagoFiltroOperacionKey(item);
    if (k != kSinPago)
        return k;
    if (const std::optional<GastoPendiente> g = tx::gastoParaCardCompacta(m, item))
        return kSinPagoSuelto + QLatin1Char('g') + QString::number(g->idGasto);
    const QJsonObject &c = *item.comprobante();
    if (const std::optional<qint64> id = cj::entero(c.value(QStringLiteral("id_comprobante"))))
        return kSinPagoSuelto + QLatin1Char('c') + QString::number(*id);
    // No id to tell it by: its own document fields, the same on every reload.
    return kSinPagoSuelto + QLatin1Char('x') + comprobantes_listado::claveUnicaListadoComprobante(c);
}

// A blank text and the "nothing" placeholder both lead to kSinExpediente.
// construirGruposExpediente builds the same key inline, so the two must change together.
QString claveGrupoExpediente(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    const QString t = tx::expedienteItem(m, item, m.gastoParaFiltrosKpi(item)).trimmed();
    return t.isEmpty() || t == tx::kNada ? kSinExpediente : QStringLiteral("exp:") + t;
}

// Turns the internal milliseconds back into a date and time: the quotient is the Julian day and
// the remainder the time of day, so a remainder of 45000000 is 12:30. A group without dates gives
// the epoch itself.
QDateTime maxFecha(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    const qint64 ms = maxInstante(m, filas);
    if (ms == kEpoca)
        return QDateTime::fromMSecsSinceEpoch(0);
    return QDateTime(QDate::fromJulianDay(ms / kMsDia), QTime::fromMSecsSinceStartOfDay(int(ms % kMsDia)));
}

// Puts every row in some group, even a group of one, unlike construirParticionPago, which leaves
// lone rows flat.
QList<Grupo> construirGruposPago(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    return ordenarPorFecha(m, agrupar(filas, [&](const ComprobantesListadoItem &f) { return claveGrupoPago(m, f); }));
}

ParticionPago construirParticionPago(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    // Each row's payment key read once, counted as the payment filter counts them.
    QStringList clavesFila;
    // Parallel to filas: position j in one list belongs to position j in the other.
    clavesFila.reserve(filas.size());
    QHash<QString, int> conteo;
    for (const ComprobantesListadoItem &f : filas) {
        clavesFila.append(m.pagoFiltroOperacionKey(f));
        if (clavesFila.last() != kSinPago)
            ++conteo[clavesFila.last()];
    }
    ParticionPago out;
    QList<ComprobantesListadoItem> agrupables;
    QStringList claves;
    for (qsizetype j = 0; j < filas.size(); ++j) {
        const QString &k = clavesFila[j];
        // A group needs at least two rows of the same payment. With keys A, B, A and one row
        // without payment, A becomes a group of two, while B and the unpaid row stay flat in their
        // original order.
        if (k == kSinPago || conteo.value(k) < 2) {
            out.planas.append(filas[j]);
        } else {
            agrupables.append(filas[j]);
            claves.append(k);
        }
    }
    qsizetype i = 0;
    // The counter pairs each row with its precomputed key, which holds only because agrupar asks
    // once per row and in order.
    out.grupos = ordenarPorFecha(m, agrupar(agrupables, [&](const ComprobantesListadoItem &) { return claves[i++]; }));
    return out;
}

// Returns the smallest positive service id among the expenses the rows refer to, or 0 when there
// is none. The duplicate check is per row and only saves look-ups, since repeats cannot change a
// minimum.
qint64 ordenCreacionServicio(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    qint64 r = 0;
    for (const ComprobantesListadoItem &f : filas) {
        QSet<qint64> vistos;
        for (qint64 id : tx::idsGastoReferenciaItem(m, f)) {
            if (id < 1 || vistos.contains(id))
                continue;
            vistos.insert(id);
            if (const std::optional<GastoPendiente> g = m.gastoPendienteLocalParaId(id))
                if (const qint64 s = g->idServicio.value_or(0); s > 0 && (r == 0 || r > s))
                    r = s;
        }
        // The row's main expense is a fallback, consulted only while nothing has been found. If
        // row one falls back to 7 and row two refers to service 5, the result is 5; a third row
        // that could only offer 3 through the fallback is not asked.
        if (r == 0)
            if (const std::optional<GastoPendiente> g = m.gastoParaFiltrosKpi(f); g && g->idServicio.value_or(0) > 0)
                r = *g->idServicio;
    }
    return r;
}

QList<Grupo> construirGruposExpediente(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    struct Orden
    {
        Grupo grupo;
        qint64 orden = 0;
        QString titulo;
    };
    // One look-up of each row's expenses gives its key and its share of the
    // group's creation order (as ordenCreacionServicio reads it).
    QList<Orden> grupos;
    QHash<QString, qsizetype> indice;
    for (const ComprobantesListadoItem &f : filas) {
        const std::optional<GastoPendiente> kpi = m.gastoParaFiltrosKpi(f);
        const tx::GastosExpediente e = tx::gastosExpedienteItem(m, f, kpi);
        const QString texto = tx::expedienteDeGastos(e.gastos).trimmed();
        const QString clave = texto.isEmpty() || texto == tx::kNada ? kSinExpediente : QStringLiteral("exp:") + texto;
        auto it = indice.constFind(clave);
        if (it == indice.cend()) {
            it = indice.insert(clave, grupos.size());
            // The title is stored in lower case so that the tie-break between titles ignores case.
            grupos.append({{clave, {}}, 0, tituloExpediente(clave).toLower()});
        }
        // Taken after the possible append above, which could have moved the elements. It must not
        // be kept beyond this pass of the loop.
        Orden &o = grupos[*it];
        o.grupo.filas.append(f);
        // Services count towards the minimum only when the expenses came from the row's
        // references. Otherwise the single main expense below may supply the order, and only if
        // the group has none yet.
        if (e.deReferencias)
            for (const GastoPendiente &g : e.gastos)
                if (const qint64 s = g.idServicio.value_or(0); s > 0 && (o.orden == 0 || o.orden > s))
                    o.orden = s;
        if (o.orden == 0 && kpi && kpi->idServicio.value_or(0) > 0)
            o.orden = *kpi->idServicio;
    }
    // "Sin expediente" last; services created later first; without a
    // service after those with one; then by title, then by key.
    std::stable_sort(grupos.begin(), grupos.end(), [](const Orden &a, const Orden &b) {
        const bool sinA = a.grupo.clave == kSinExpediente;
        const bool sinB = b.grupo.clave == kSinExpediente;
        if (sinA != sinB)
            return sinB;
        if ((a.orden > 0) != (b.orden > 0))
            return a.orden > 0;
        if (a.orden != b.orden)
            return a.orden > b.orden;
        if (a.titulo != b.titulo)
            return a.titulo < b.titulo;
        return a.grupo.clave < b.grupo.clave;
    });
    QList<Grupo> out;
    out.reserve(grupos.size());
    for (Orden &o : grupos)
        out.append(std::move(o.grupo));
    return out;
}

// Splits the rows of one "expediente" into payment subgroups and the rest. Here a payment with a
// single row still forms a subgroup, and the rows without payment keep their order.
ParticionExpediente particionExpedientePorPago(const ComprobantesListadoModel &m,
                                               const QList<ComprobantesListadoItem> &filas)
{
    ParticionExpediente out;
    QList<ComprobantesListadoItem> conPago;
    QStringList claves;
    for (const ComprobantesListadoItem &f : filas) {
        if (const std::optional<qint64> p = m.idPagoOperacionDesdeItemListado(f); p && *p > 0) {
            conPago.append(f);
            // Must keep the form that idPagoDeClave reads, since subgroup titles and headers
            // recover the payment id from it.
            claves.append(QStringLiteral("pago:") + QString::number(*p));
        } else {
            out.sinPago.append(f);
        }
    }
    qsizetype i = 0;
    out.porPago = ordenarPorFecha(m, agrupar(conPago, [&](const ComprobantesListadoItem &) { return claves[i++]; }));
    return out;
}

// Joins both keys, so that the same payment under two groups opens and closes separately:
// "exp:A::pago:5" is not "exp:B::pago:5".
QString claveExpansionSubgrupo(const QString &claveGrupo, const QString &claveSubgrupo)
{
    return claveGrupo + QStringLiteral("::") + claveSubgrupo;
}

QString tituloSubgrupoPago(const QString &claveSubgrupo)
{
    const std::optional<qint64> id = idPagoDeClave(claveSubgrupo);
    return id ? QStringLiteral("Pago-") + QString::number(*id) : claveSubgrupo;
}

// Removing reports whether the key was there, so a single look-up decides: a present key is taken
// out, an absent one is put in.
void alternarExpansion(QSet<QString> &expandidos, const QString &clave)
{
    if (!expandidos.remove(clave))
        expandidos.insert(clave);
}

// --- Headers -----------------------------------------------------------------

QString tituloExpediente(const QString &clave)
{
    // Undoes the key's prefix: "exp:123" shows as "123". A key of neither form is shown unchanged.
    if (clave == kSinExpediente || clave == QStringLiteral("exp:") + tx::kNada)
        return QStringLiteral("Sin expediente");
    if (clave.startsWith(QLatin1String("exp:")))
        return clave.mid(4);
    return clave;
}

// Accepts the key with or without its prefix, so "pago:12" and "12" both read "Pago-12". The
// payment's detail is added only when the payment is cached and the text is not blank; a key that
// holds no positive number is returned as it came.
QString etiquetaPagoDesdeClave(const ComprobantesListadoModel &m, const QString &clave)
{
    bool ok = false;
    const QString resto = clave.startsWith(QLatin1String("pago:")) ? clave.mid(5) : clave;
    const qint64 id = resto.toLongLong(&ok);
    if (!ok || id <= 0)
        return clave;
    QString out = QStringLiteral("Pago-") + QString::number(id);
    if (const Pago *p = m.pagoDesdeCache(id))
        if (const QString e = p->economicoEspecifica.value_or(QString()).trimmed(); !e.isEmpty())
            out += tx::kSeparador + e;
    return out;
}

// Payment keys take the payment's label. A group without payment is named by its row count, unless
// it has one row: then by the expense's description, or failing an expense, by the row's
// reference, each with a fixed text when blank.
QString tituloGrupoPago(const ComprobantesListadoModel &m, const QString &clave,
                        const QList<ComprobantesListadoItem> &filas)
{
    if (!clave.startsWith(kSinPagoSuelto))
        return etiquetaPagoDesdeClave(m, clave);
    if (filas.size() != 1)
        return QStringLiteral("Sin operación de pago (") + QString::number(filas.size()) + QLatin1Char(')');
    const ComprobantesListadoItem &f = filas.first();
    if (const std::optional<GastoPendiente> g = tx::gastoParaCardCompacta(m, f)) {
        const QString d = g->descripcionCorta().trimmed();
        return d.isEmpty() ? QStringLiteral("Gasto sin operación de pago") : d;
    }
    const QString ref = tx::referenciaItem(m, f).trimmed();
    return ref.isEmpty() || ref == tx::kNada ? QStringLiteral("Comprobante sin operación de pago") : ref;
}

QString fechaResumen(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    if (filas.isEmpty())
        return tx::kNada;
    // Undated rows leave this marker in the set, so one dated and one undated row already read
    // "Varias fechas". For vouchers only the first ten characters count, so different hours of one
    // day do not differ.
    const QString kNull = QStringLiteral("_null");
    QSet<QString> dias;
    for (const ComprobantesListadoItem &f : filas) {
        if (const GastoPendiente *g = f.gasto()) {
            const std::optional<QDate> d = fechaGastoListado(m, *g);
            dias.insert(d && d->isValid() ? QStringLiteral("%1-%2-%3").arg(d->year()).arg(d->month()).arg(d->day()) : kNull);
        } else {
            const QString t = cj::texto(f.comprobante()->value(QStringLiteral("fecha_emision"))).trimmed().left(10);
            dias.insert(t.isEmpty() ? kNull : t);
        }
    }
    if (dias.size() > 1)
        return QStringLiteral("Varias fechas");
    // The set has one entry at this point, so finding the marker means that no row has a date.
    if (dias.contains(kNull))
        return tx::kNada;
    for (const ComprobantesListadoItem &f : filas) {
        if (const GastoPendiente *g = f.gasto()) {
            if (const std::optional<QDate> d = fechaGastoListado(m, *g); d && d->isValid())
                return formatAppDate(*d);
        } else if (const QString t = cj::texto(f.comprobante()->value(QStringLiteral("fecha_emision"))).trimmed();
                   !t.isEmpty()) {
            return formatAppDateFromIsoString(t);
        }
    }
    return tx::kNada;
}

// A mix of currencies, like an empty list, gives "PEN". textoMontoCabecera needs this only to
// print a zero when there are no amounts.
QString monedaGrupo(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    QSet<QString> monedas;
    for (const ComprobantesListadoItem &f : filas)
        monedas.insert(monedaDeFila(m, f));
    return monedas.size() == 1 ? *monedas.cbegin() : QStringLiteral("PEN");
}

QString etiquetaTipo(const ComprobantesListadoItem &item)
{
    return tipoLabel(item);
}

QString tipoGrupo(const QList<ComprobantesListadoItem> &filas)
{
    QSet<QString> tipos;
    for (const ComprobantesListadoItem &f : filas)
        tipos.insert(tipoLabel(f));
    if (tipos.size() == 1)
        return *tipos.cbegin();
    return tipos.isEmpty() ? tx::kNada : QStringLiteral("Mixto");
}

// The strict links are read only when the first reading finds no expense at all; the two lists are
// not merged.
QList<qint64> idsGastoLineasRendicion(const QJsonObject &comprobante)
{
    QList<qint64> ids = idsGastoRendicionEfectivosDesdeComprobanteCanonico(comprobante);
    return ids.isEmpty() ? idsGastoVinculoRendicionEstrictoCanonico(comprobante) : ids;
}

// Yields one line per pair of voucher and expense. A voucher that appears in several rows is
// therefore counted once per expense, and the line keeps the first row that brought it.
QList<LineaGasto> lineasGasto(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas,
                              bool conComprobanteDeFila)
{
    QList<LineaGasto> out;
    QSet<QString> vistas;
    for (const ComprobantesListadoItem &f : filas) {
        std::optional<QJsonObject> c = m.comprobanteMapVigenteParaFila(f);
        // With the flag set, the row's own copy stands in when the model has no current voucher
        // for it; without the flag such a row adds no lines.
        if (!c && conComprobanteDeFila && f.comprobante())
            c = *f.comprobante();
        if (!c)
            continue;
        const QString clave = comprobantes_listado::claveUnicaListadoComprobante(*c);
        for (qint64 id : idsGastoLineasRendicion(*c)) {
            // The separator keeps pairs distinct: without it, key "A1" with expense 2 and key "A"
            // with expense 12 would both read "A12".
            const QString par = clave + QChar(0x1f) + QString::number(id);
            if (vistas.contains(par))
                continue;
            vistas.insert(par);
            out.append({*c, id, f});
        }
    }
    return out;
}

// Tries the sources in a fixed order and returns the first amount above kCentavo: the share
// attributable to the expense, its snapshot line, the voucher's detail lines, then the amount
// computed from the loaded voucher list. The voucher's declared total comes last, so reordering
// these steps changes the amounts shown.
Decimal montoGastoEnComprobante(const ComprobantesListadoModel &m, const QJsonObject &comprobante, qint64 idGasto)
{
    if (const Decimal a = fiscalAtribuibleComprobanteAGastoCanonico(comprobante, idGasto); a > kCentavo)
        return a;
    if (const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(comprobante)) {
        for (const QJsonValue &e : *snapshot) {
            if (!e.isObject())
                continue;
            const QJsonObject s = e.toObject();
            if (cj::entero(s.value(QStringLiteral("id_gasto"))) != idGasto)
                continue;
            if (const Decimal b = importeBrutoFiscalDesdeLinea(s, comprobante); b > kCentavo)
                return b;
            // Only the first snapshot line of this expense is considered; if its amount is too
            // small, later lines with the same id are not tried.
            break;
        }
    }
    if (const Decimal d = fiscalDesdeDetalleLineasComprobantePorGasto(comprobante, idGasto); d > kCentavo)
        return d;
    if (gastoCargado(m, idGasto))
        if (const Decimal r = comprobantes_listado::montoRendidoFiscalDesdeListaComprobantes(m.comprobantes(), idGasto);
            r > kCentavo)
            return r;
    // A voucher of several expenses cannot tell this one's share.
    if (idsGastoLineasRendicion(comprobante).size() >= 2)
        return Decimal();
    return totalFiscalDeclaradoEnComprobanteCanonico(comprobante);
}

// Adds up the amounts per currency from the voucher and expense pairs. The model's deduplicated
// totals are used only when there are no pairs, so the two sources are never added together.
QList<std::pair<QString, Decimal>> rendidoPorMoneda(const ComprobantesListadoModel &m,
                                                    const QList<ComprobantesListadoItem> &filas)
{
    QHash<QString, Decimal> porMoneda;
    const QList<LineaGasto> lineas = lineasGasto(m, filas);
    if (!lineas.isEmpty()) {
        for (const LineaGasto &l : lineas)
            porMoneda[monedaNormalizada(cj::texto(l.comprobante.value(QStringLiteral("moneda"))))] +=
                montoGastoEnComprobante(m, l.comprobante, l.idGasto);
    } else {
        const QHash<QString, Decimal> rendido = m.totalesGrupoDeduplicados(filas).rendido;
        for (auto it = rendido.cbegin(); it != rendido.cend(); ++it)
            porMoneda[monedaNormalizada(it.key())] += it.value();
    }
    QList<std::pair<QString, Decimal>> out;
    for (auto it = porMoneda.cbegin(); it != porMoneda.cend(); ++it)
        out.append({it.key(), it.value().roundedToCents()});
    // The hash has no fixed order, so sorting keeps the header text the same between reloads:
    // "PEN" first, the others alphabetically.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        const bool penA = a.first == QLatin1String("PEN");
        const bool penB = b.first == QLatin1String("PEN");
        if (penA != penB)
            return penA;
        return a.first < b.first;
    });
    return out;
}

QString textoMontoCabecera(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas)
{
    const QList<std::pair<QString, Decimal>> montos = rendidoPorMoneda(m, filas);
    if (montos.isEmpty())
        return formatAppCurrency(Decimal(), monedaGrupo(m, filas));
    QStringList partes;
    for (const auto &[moneda, monto] : montos)
        partes << formatAppCurrency(monto, moneda);
    return partes.join(tx::kSeparador);
}

// The payment's own file wins, then the first row whose expense has one. Without a payment, a file
// is offered only for a group of one row, as several rows could hold different files.
std::optional<VoucherPago> voucherCabecera(const ComprobantesListadoModel &m, const Pago *pago,
                                           const QList<ComprobantesListadoItem> &filas)
{
    const auto deGasto = [](const std::optional<GastoPendiente> &g) -> std::optional<VoucherPago> {
        if (!g)
            return std::nullopt;
        const QString id = g->pagoVoucherFileId.value_or(QString()).trimmed();
        return id.isEmpty() ? std::nullopt : std::optional(VoucherPago{id, g->pagoVoucherNombre});
    };
    if (pago) {
        if (const QString id = pago->pagoFileId.value_or(QString()).trimmed(); !id.isEmpty())
            return VoucherPago{id, pago->nombrePdfVoucher};
        for (const ComprobantesListadoItem &f : filas)
            if (auto v = deGasto(f.gasto() ? std::optional(*f.gasto()) : m.gastoParaFiltrosKpi(f)))
                return v;
    }
    if (filas.size() == 1)
        return deGasto(tx::gastoParaCardCompacta(m, filas.first()));
    return std::nullopt;
}

// A missing or blank name becomes "voucher.pdf". An existing extension is kept in any case, so
// "recibo.PDF" does not get a second one.
QString nombreArchivoVoucher(const std::optional<QString> &nombre)
{
    QString n = nombre.value_or(QString()).trimmed();
    if (n.isEmpty())
        n = QStringLiteral("voucher");
    return n.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? n : n + QStringLiteral(".pdf");
}

tx::DocumentoFila documentoVoucherPago(const VoucherPago &voucher, tx::CargadorDocumento cargar)
{
    tx::DocumentoFila d;
    d.id = QStringLiteral("pago_voucher_") + voucher.idArchivo;
    d.titulo = QStringLiteral("Voucher de tesorería");
    d.subtitulo = voucher.nombre.value_or(QString());
    d.nombreArchivo = nombreArchivoVoucher(voucher.nombre);
    d.dialogGuardarTitulo = QStringLiteral("Guardar voucher");
    // Only stores the loader; no bytes are read while the document is being described.
    d.cargarBytes = std::move(cargar);
    return d;
}

CabeceraGrupo cabecera(const ComprobantesListadoModel &m, const QString &clave, const QList<ComprobantesListadoItem> &filas,
                       bool porExpediente, const QSet<QString> &expandidos, const std::optional<QString> &expansionKey,
                       const std::optional<QString> &tituloOverride)
{
    CabeceraGrupo c;
    // A subgroup passes its combined key here, while clave stays the plain one that the payment
    // look-up needs. The key handed back is the one to toggle with alternarExpansion.
    c.expansionKey = expansionKey.value_or(clave);
    c.expandida = expandidos.contains(c.expansionKey);
    // Stays null for an "expediente" header, for a key without a payment id and for a payment that
    // is not cached; the steps below accept that.
    const Pago *pago = nullptr;
    if (!porExpediente)
        if (const std::optional<qint64> id = idPagoDeClave(clave))
            pago = m.pagoDesdeCache(*id);
    c.titulo = (tituloOverride ? *tituloOverride
                               : porExpediente ? tituloExpediente(clave) : tituloGrupoPago(m, clave, filas))
                   .trimmed();
    c.tipo = tipoGrupo(filas);
    // The payment's method replaces the rows' type. This has to happen before the subline is put
    // together, because the subline ends with it.
    if (pago)
        if (const QString metodo = pago->metodo.trimmed(); !metodo.isEmpty() && metodo != tx::kNada)
            c.tipo = metodo;
    const QString fecha = fechaResumen(m, filas);
    c.sublinea = porExpediente ? fecha + tx::kSeparador + QString::number(filas.size()) + QStringLiteral(" líneas · ") + c.tipo
                               : fecha + tx::kSeparador + c.tipo;
    c.monto = textoMontoCabecera(m, filas);
    c.conteo = int(filas.size());
    if (!porExpediente)
        c.voucher = voucherCabecera(m, pago, filas);
    // A voucher takes over the avatar's tooltip, so the expand and collapse texts appear only in
    // headers without one.
    if (c.voucher)
        c.tooltipAvatar = QStringLiteral("Abrir voucher (PDF) del pago");
    else if (porExpediente)
        c.tooltipAvatar = c.expandida ? QStringLiteral("Contraer líneas del expediente")
                                      : QStringLiteral("Expandir líneas del expediente");
    else
        c.tooltipAvatar = c.expandida ? QStringLiteral("Contraer comprobantes del pago")
                                      : QStringLiteral("Expandir comprobantes del pago");
    return c;
}

} // namespace comprobantes_agrupacion

namespace ag = comprobantes_agrupacion;

// Holds results for one set of rows at a time. New rows, a new data generation or another KPI
// state discard all three groupings together, so none can outlive the data it was built from. The
// cheap comparisons run before the one over the rows.
ComprobantesAgrupacion::Memo &ComprobantesAgrupacion::memo(const QList<ComprobantesListadoItem> &filas) const
{
    // Equal rows of one listing share their storage, so the common case is
    // a pointer comparison.
    if (!m_memo || m_memo->generacion != m_model.generacionDatos() || m_memo->estado != m_model.estadoKpi
        || m_memo->filas != filas) {
        m_memo.emplace();
        m_memo->filas = filas;
        m_memo->generacion = m_model.generacionDatos();
        m_memo->estado = m_model.estadoKpi;
    }
    return *m_memo;
}

// The reference points into the cache: it stops being valid once any of these three methods is
// called with other rows or after the model changed. Copy the groups to keep them longer.
const QList<ag::Grupo> &ComprobantesAgrupacion::gruposPago(const QList<ComprobantesListadoItem> &filas) const
{
    Memo &mm = memo(filas);
    if (!mm.pago) {
        // Counts real builds, not calls, so a repeated call with unchanged input leaves the
        // counter as it is.
        ++m_construcciones;
        mm.pago = ag::construirGruposPago(m_model, filas);
    }
    return *mm.pago;
}

const ag::ParticionPago &ComprobantesAgrupacion::particionPago(const QList<ComprobantesListadoItem> &filas) const
{
    Memo &mm = memo(filas);
    if (!mm.particion) {
        ++m_construcciones;
        mm.particion = ag::construirParticionPago(m_model, filas);
    }
    return *mm.particion;
}

// Shares the cache entry with the payment groupings, so switching between views over the same rows
// does not rebuild what is already there.
const QList<ag::Grupo> &ComprobantesAgrupacion::gruposExpediente(const QList<ComprobantesListadoItem> &filas) const
{
    Memo &mm = memo(filas);
    if (!mm.expediente) {
        ++m_construcciones;
        mm.expediente = ag::construirGruposExpediente(m_model, filas);
    }
    return *mm.expediente;
}
