/*
 * Joins the services and collections a controller holds into the rows of the collections listing,
 * and answers the filters, groups, balances and counts asked of them. The work is done in the
 * constructor, in steps that build on each other: the search narrows the collections, the
 * per-service maps are filled, the pending services and the detail rows are picked, and the merged
 * rows come last. The other methods read those results, and some read the controller's lists
 * again. An instance therefore belongs to one state and one load: after a change in either it must
 * be built anew, and the controller must outlive it.
 */
#include "features/modules/finanzas/cobros_listado.h"

#include "features/modules/cobros/models/cobros_textos.h"

#include "features/general/facet_engine.h"
#include "features/general/text_normalizers.h"
#include "features/modules/cobros/models/cobros_listado_montos.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_id_search.h"

#include <algorithm>
#include <memory>

namespace {

// Amounts of 0.02 or less are none; detraction amounts count above 0.01.
const Decimal kTolerancia = Decimal::fromUnits(200);
const Decimal kMinimoDetraccion = Decimal::fromUnits(100);
// Stands for a missing text in the row's getters; `clienteKey()` compares with it to find rows
// without a client.
const QString kGuion = QStringLiteral("—");

bool anulado(const Cobro &c)
{
    return CobrosListadoMontos::cobroEsAnulado(c);
}

// Trimmed, so that a reference of mere spaces counts as no file.
QString referenciaArchivo(const Cobro &c)
{
    return c.cobroFileId.value_or(QString()).trimmed();
}

bool conVoucher(const Cobro &c)
{
    return !referenciaArchivo(c).isEmpty();
}

bool modoAsignado(const std::optional<QString> &modo)
{
    // Capitals and outer spaces do not matter; an absent mode or another word counts as not
    // assigned.
    const QString m = modo.value_or(QString()).trimmed().toLower();
    return m == QLatin1String("cliente") || m == QLatin1String("empresa") || m == QLatin1String("exonerada");
}

// Undated collections go after every dated one.
bool masNuevo(const std::optional<QDate> &a, const std::optional<QDate> &b)
{
    // Two undated collections are neither before the other. The sorts need that to have a
    // consistent order, and being stable they leave such rows as they came.
    if (!a || !b)
        return a.has_value() && !b.has_value();
    return *a > *b;
}

std::optional<QDate> diaDe(const std::optional<QDateTime> &momento)
{
    if (!momento)
        return std::nullopt;
    // The day is that of the local zone: 02:00 UTC is still the day before where the clock runs
    // five hours behind.
    return momento->toLocalTime().date();
}

std::optional<QString> conceptoDe(const CobrosListadoItem &row, bool generica)
{
    const auto deCobro = [generica](const Cobro &c) { return generica ? c.economicoGenerica : c.economicoEspecifica; };
    // A collection row answers for itself even when its concept is blank; only a service row looks
    // further, to its latest collection.
    if (row.cobro)
        return deCobro(*row.cobro);
    if (row.pendiente) {
        const std::optional<QString> p = generica ? row.pendiente->economicoGenerica : row.pendiente->economicoEspecifica;
        if (!p.value_or(QString()).trimmed().isEmpty())
            return p->trimmed();
    }
    if (row.ultimoCobro)
        return deCobro(*row.ultimoCobro);
    return std::nullopt;
}

// Builds the key rows are grouped and filtered by. Trimming and lowercasing bring "Flete " and
// "flete" together as "gen:flete", and the prefix keeps generic and specific keys apart. The KPI
// cards cut four characters off to show the text, so both prefixes must keep that length.
std::optional<QString> claveConcepto(const CobrosListadoItem &row, bool generica)
{
    const QString concepto = conceptoDe(row, generica).value_or(QString()).trimmed().toLower();
    if (concepto.isEmpty())
        return std::nullopt;
    return (generica ? QStringLiteral("gen:") : QStringLiteral("esp:")) + concepto;
}

} // namespace

// ---- Row

QString CobrosListadoItem::cliente() const
{
    // The service decides when the row has one; the collection's copy of the data serves rows
    // without it. Most getters below keep this order.
    if (pendiente)
        return pendiente->clienteLabel();
    if (cobro)
        return cobro->clienteServicioLabel();
    return kGuion;
}

QString CobrosListadoItem::ejecutora() const
{
    const std::optional<QString> nombre = pendiente ? pendiente->ejecutoraNombre : (cobro ? cobro->ejecutoraNombre : std::nullopt);
    const QString t = nombre.value_or(QString()).trimmed();
    return t.isEmpty() ? kGuion : t;
}

QString CobrosListadoItem::ruta() const
{
    if (pendiente)
        return cobros_textos::ruta(pendiente->origen, pendiente->destino);
    if (cobro)
        return cobros_textos::ruta(cobro->servicioOrigen, cobro->servicioDestino);
    return kGuion;
}

QString CobrosListadoItem::expediente() const
{
    if (pendiente)
        return cobros_textos::expedienteDesdeServicio(pendiente->codigo, pendiente->numeroGuiaRemision,
                                                      pendiente->idServicio);
    if (cobro)
        return cobros_textos::expedienteDesdeServicio(cobro->servicioCodigo, cobro->servicioGuia, cobro->idServicio);
    return kGuion;
}

std::optional<qint64> CobrosListadoItem::idEjecutora() const
{
    if (pendiente)
        return pendiente->idEjecutora;
    return cobro ? cobro->idEjecutora : std::nullopt;
}

std::optional<qint64> CobrosListadoItem::idServicio() const
{
    if (pendiente)
        return pendiente->idServicio;
    return cobro ? cobro->idServicio : std::nullopt;
}

std::optional<QDate> CobrosListadoItem::fecha() const
{
    // Here the collection comes first, so a collection row is dated by its payment and a service
    // row by the local day of its service.
    if (cobro)
        return cobro->fechaCobro;
    return pendiente ? diaDe(pendiente->fechaServicio) : std::nullopt;
}

Decimal CobrosListadoItem::total() const
{
    if (pendiente)
        return pendiente->montoTotal;
    // A collection that does not know its service's total stands in with its own amount.
    return cobro ? cobro->servicioMontoTotal.value_or(cobro->monto) : Decimal();
}

Decimal CobrosListadoItem::totalServicioMonto() const
{
    if (pendiente)
        return pendiente->montoTotal;
    if (!cobro)
        return Decimal();
    // Stricter than `total()`: a collection of 50 tied to a service of unknown total gives 0 here
    // and 50 there. Without a service its own amount is the total.
    return cobro->idServicio ? cobro->servicioMontoTotal.value_or(Decimal()) : cobro->monto;
}

Decimal CobrosListadoItem::cobradoMonto() const
{
    // `filaServicio` sets the computed figure; a row built without it shows what the service
    // itself reports.
    if (pendiente)
        return cobradoCalculado.value_or(pendiente->cobrado);
    return cobro ? cobro->monto : Decimal();
}

Decimal CobrosListadoItem::pendienteMonto() const
{
    if (pendiente) {
        // The service's own figure decides whether anything is left; the
        // computed rest only refines it when above the tolerance.
        if (pendiente->pendiente <= kTolerancia)
            return Decimal();
        // With a total of 100 and 40 left by the service's figure, 70 collected gives 30. If the
        // collections add up to 100 the computed rest is 0, and the service's 40 is given instead,
        // so collections alone do not bring the row to nothing.
        const Decimal resto = pendiente->montoTotal - cobradoMonto();
        return resto > kTolerancia ? resto : pendiente->pendiente;
    }
    // A collection without a service has no total it could fall short of.
    if (!cobro || !cobro->idServicio)
        return Decimal();
    // The figure sent with the collection wins over the subtraction below, which takes missing
    // parts as 0.
    if (cobro->servicioMontoPendiente)
        return *cobro->servicioMontoPendiente <= kTolerancia ? Decimal() : *cobro->servicioMontoPendiente;
    const Decimal resto =
        cobro->servicioMontoTotal.value_or(Decimal()) - cobro->servicioMontoCobradoAcumulado.value_or(Decimal());
    return resto <= kTolerancia ? Decimal() : resto;
}

bool CobrosListadoItem::tieneVoucher() const
{
    // The first of the three that is set decides alone: a collection without a file is not passed
    // over in favour of the next one.
    const std::shared_ptr<const Cobro> &representa = cobroVoucher ? cobroVoucher : (cobro ? cobro : ultimoCobro);
    return representa && conVoucher(*representa);
}

QString CobrosListadoItem::metodoLabel() const
{
    QString metodo;
    if (cobro)
        metodo = cobro->metodo;
    else if (cobroVoucher)
        metodo = cobroVoucher->metodo;
    else if (ultimoCobro)
        metodo = ultimoCobro->metodo;
    metodo = metodo.trimmed();
    // A collection with a blank method shows the dash; for a service row it means that no
    // collection has told one, hence "Pendiente".
    if (metodo.isEmpty())
        return cobro ? kGuion : QStringLiteral("Pendiente");
    // Raises the first letter and leaves the rest: "transferencia" gives "Transferencia".
    return metodo.left(1).toUpper() + metodo.mid(1);
}

bool CobrosListadoItem::debeMostrarDetraccionResolucion() const
{
    // The service record is asked first, be it the row's own or the one of its collection; the
    // fields copied into the collection serve when neither is there.
    const std::shared_ptr<const ServicioPendiente> &s = pendiente ? pendiente : servicioDelCobro;
    if (s) {
        if (s->montoTotal <= kTolerancia)
            return false;
        // One sign is enough: management required, a mode already assigned, or an amount above
        // 0.01. The service's own rule is asked last.
        if (s->requiereGestionDetraccion || modoAsignado(s->modoDetraccion) || s->montoDetraccion > kMinimoDetraccion)
            return true;
        return s->operacionSujetaDetraccionSpot();
    }
    if (!cobro || !cobro->idServicio)
        return false;
    return cobro->servicioRequiereGestionDetraccion.value_or(false) || modoAsignado(cobro->servicioModoDetraccion)
           || cobro->servicioMontoDetraccion.value_or(Decimal()) > kMinimoDetraccion;
}

std::optional<CobrosDetraccionContexto> CobrosListadoItem::detraccionResolucionContexto() const
{
    if (!debeMostrarDetraccionResolucion())
        return std::nullopt;
    const std::shared_ptr<const ServicioPendiente> &s = pendiente ? pendiente : servicioDelCobro;
    if (s)
        return CobrosDetraccionContexto{s->modoDetraccion, s->requiereGestionDetraccion};
    // `cobro` is set here: without a service record the check above says yes only for a row with a
    // collection.
    return CobrosDetraccionContexto{cobro->servicioModoDetraccion, cobro->servicioRequiereGestionDetraccion.value_or(false)};
}

QString CobrosListadoItem::clienteKey() const
{
    const QString texto = cliente().trimmed();
    // Lowercased so that the same client written with other capitals falls under one key; a blank
    // name and the dash share "sin".
    return texto.isEmpty() || texto == kGuion ? QStringLiteral("sin") : texto.toLower();
}

std::optional<QString> CobrosListadoItem::genericaKey() const
{
    return claveConcepto(*this, true);
}

std::optional<QString> CobrosListadoItem::especificaKey() const
{
    return claveConcepto(*this, false);
}

qint64 CobrosListadoItem::ejecutoraKey() const
{
    // -1 stands for no unit, and the filter and the Ejecutora card use it as a key like any other.
    return idEjecutora().value_or(-1);
}

QString CobrosListadoItem::tipoCobroKey() const
{
    // A service row takes its state from its latest collection. `filaServicio` gets that one from
    // a map without annulled collections, so "anulado" comes from collection rows.
    const std::shared_ptr<const Cobro> &c = cobro ? cobro : ultimoCobro;
    if (!c)
        return QStringLiteral("por_cobrar");
    if (anulado(*c))
        return QStringLiteral("anulado");
    const QString tipo = c->tipoCobro.value_or(QString()).trimmed().toLower();
    // Any other type, an empty one included, is counted under "otros".
    if (tipo == QLatin1String("pago_total") || tipo == QLatin1String("adelanto"))
        return tipo;
    return QStringLiteral("otros");
}

// ---- Listing

CobrosListado::CobrosListado(const CobrosController &controller, CobrosListadoEstado estado)
    : m_controller(controller)
    , m_estado(std::move(estado))
{
    // A search that reads as an id leaves `m_query` empty, and the two are told apart by
    // `m_idBuscado` from here on. The test for the id must therefore come before any test for an
    // empty text.
    if (const std::optional<FinanzasIdSearchQuery> id = parseFinanzasIdSearch(m_estado.busqueda))
        m_idBuscado = id->id;
    else
        m_query = m_estado.busqueda.trimmed();

    // The period's collections after the search.
    const QList<Cobro> &cobros = m_controller.cobros();
    if (m_idBuscado) {
        for (const Cobro &c : cobros)
            if (c.idCobro == *m_idBuscado)
                m_cobrosFiltrados << c;
    } else if (m_query.isEmpty()) {
        m_cobrosFiltrados = cobros;
    } else {
        m_cobrosFiltrados = m_controller.indiceCobros().recordsAt(m_controller.indiceCobros().matching(m_query));
    }

    // The services: the context's records, the period's winning for an id in both.
    for (const QList<ServicioPendiente> *lista : {&m_controller.pendientesContexto(), &m_controller.pendientes()})
        for (const ServicioPendiente &s : *lista)
            m_servicios.insert(s.idServicio, std::make_shared<const ServicioPendiente>(s));

    // Per-service figures over all collections when they came, else the searched ones.
    const QList<Cobro> &base = m_controller.cobrosParaAcumulado().isEmpty() ? m_cobrosFiltrados
                                                                             : m_controller.cobrosParaAcumulado();
    for (const Cobro &c : base) {
        // A collection without a service has no place in maps keyed by service.
        if (!c.idServicio)
            continue;
        const qint64 s = *c.idServicio;
        std::shared_ptr<const Cobro> compartido;
        // Copies the collection at most once, and only if one of the two maps takes it; when both
        // do, they share the copy.
        const auto compartir = [&] {
            if (!compartido)
                compartido = std::make_shared<const Cobro>(c);
            return compartido;
        };
        // An annulled collection cannot be the latest one, yet its file may still serve as the
        // service's voucher below.
        if (!anulado(c)) {
            const auto u = m_ultimo.constFind(s);
            // Only a strictly newer one replaces the one held, so among collections of the same
            // day the first in the list stays.
            if (u == m_ultimo.cend() || masNuevo(c.fechaCobro, (*u)->fechaCobro))
                m_ultimo.insert(s, compartir());
        }
        if (conVoucher(c)) {
            const auto v = m_voucher.constFind(s);
            if (v == m_voucher.cend() || masNuevo(c.fechaCobro, (*v)->fechaCobro))
                m_voucher.insert(s, compartir());
        }
    }
    // Summed over the same base as the two maps, so latest collection, voucher and amount speak of
    // the same records.
    m_confirmado = CobrosListadoMontos::acumuladoPorServicio(base);
    // Reads the list without the search, unlike `base` when the context is empty: a search must
    // not hide the pago total that closes a service.
    for (const Cobro &c : cobrosVisiblesCobrado())
        if (c.idServicio && !anulado(c) && c.tipoCobro.value_or(QString()).trimmed().toLower() == QLatin1String("pago_total"))
            m_conPagoTotal.insert(*c.idServicio);

    // The pending services the listing shows: those matching, then the services
    // of the searched collections.
    QSet<qint64> vistos;
    // Under an id search services come in only through the collection found, in the loop after
    // this one.
    if (!m_idBuscado) {
        const RecordSearchIndex<ServicioPendiente> &indice = m_controller.indicePendientes();
        const QList<ServicioPendiente> coinciden =
            m_query.isEmpty() ? m_controller.pendientes() : indice.recordsAt(indice.matching(m_query));
        // The list may repeat a service; the first record of an id is kept, so it is neither shown
        // nor counted twice.
        for (const ServicioPendiente &s : coinciden)
            if (!vistos.contains(s.idServicio)) {
                vistos.insert(s.idServicio);
                m_pendientesFiltrados << s;
            }
    }
    for (const Cobro &c : std::as_const(m_cobrosFiltrados)) {
        // An annulled collection brings no service in.
        if (!c.idServicio || vistos.contains(*c.idServicio) || anulado(c))
            continue;
        const std::optional<ServicioPendiente> s = servicioPendientePorId(*c.idServicio);
        // Needs a record the controller knows. Under a text search the service itself must match
        // too; a collection that matches is not enough. An id search asks for no match, and an
        // empty text lets every service through.
        if (!s || (!m_idBuscado && !coincidePendiente(*s)))
            continue;
        vistos.insert(s->idServicio);
        m_pendientesFiltrados << *s;
    }

    // Each service's collection rows of the view, newest first.
    for (const Cobro &c : cobrosFiltradosParaVista(m_cobrosFiltrados)) {
        if (!c.idServicio)
            continue;
        CobrosListadoItem row;
        row.cobro = std::make_shared<const Cobro>(c);
        // Null when no record of the service is held.
        row.servicioDelCobro = m_servicios.value(*c.idServicio);
        // The collection's own file goes first, then the newest one of its service.
        row.cobroVoucher = conVoucher(c) ? row.cobro : voucherDeServicio(*c.idServicio);
        m_detalle[*c.idServicio].append(std::move(row));
    }
    // Sorted once here, so that the groups and the detail can show the rows as they stand. The
    // comparison reads `cobro`, which the loop above has set in each row.
    for (QList<CobrosListadoItem> &rows : m_detalle)
        std::stable_sort(rows.begin(), rows.end(), [](const CobrosListadoItem &a, const CobrosListadoItem &b) {
            return masNuevo(a.cobro->fechaCobro, b.cobro->fechaCobro);
        });

    // Must stay last: it reads the service records, the per-service maps, the set of pago total
    // and the pending services filled above.
    m_merged = construirMerged();
}

bool CobrosListado::coincidePendiente(const ServicioPendiente &s) const
{
    if (m_idBuscado)
        return false;
    if (m_query.isEmpty())
        return true;
    // Folded by the same function as the texts it is compared with, else capitals or other folded
    // marks would prevent a match.
    const QString needle = TextNormalizers::foldKey(m_query);
    // The folded texts of the list the record comes from, or folded here.
    for (const RecordSearchIndex<ServicioPendiente> *indice :
         {&m_controller.indicePendientes(), &m_controller.indicePendientesContexto()}) {
        const int at = indice->indexOfId(s.idServicio);
        // The same id may hold different data in the two lists, so the folded text is used only if
        // its record equals the one asked for. A record that equals neither has its texts folded
        // on the spot, with the same rules.
        if (at >= 0 && indice->items().at(at) == s)
            return indice->data().haystacks.at(at).contains(needle);
    }
    const QStringList texts = m_controller.indicePendientes().rules().texts(s, NoRelatedRecords{});
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&needle](const QString &t) { return TextNormalizers::foldKey(t).contains(needle); });
}

std::shared_ptr<const Cobro> CobrosListado::voucherDeServicio(qint64 idServicio) const
{
    return m_voucher.value(idServicio);
}

CobrosListadoItem CobrosListado::filaServicio(const ServicioPendiente &s) const
{
    CobrosListadoItem row;
    // The record the lookup shares, unless the list held another under the same id.
    const std::shared_ptr<const ServicioPendiente> &comun = m_servicios.value(s.idServicio);
    row.pendiente = comun && *comun == s ? comun : std::make_shared<const ServicioPendiente>(s);
    row.ultimoCobro = m_ultimo.value(s.idServicio);
    row.cobroVoucher = voucherDeServicio(s.idServicio);
    // The larger of the service's own figure and the sum of its collections, so a list that lacks
    // some collections does not lower the amount. With 40 reported and 70 summed the row shows 70;
    // a service without a sum adds 0 to the comparison.
    Decimal cobrado = std::max(s.cobrado, m_confirmado.value(s.idServicio));
    // Capped at the total: 70 collected on a total of 60 shows 60. A total within the tolerance is
    // no limit, and the amount then stays as it is.
    if (s.montoTotal > kTolerancia && cobrado > s.montoTotal)
        cobrado = s.montoTotal;
    row.cobradoCalculado = cobrado;
    return row;
}

// A pago total closes its service in Por cobrar unless something is still left.
bool CobrosListado::filaServicioSeQueda(const CobrosListadoItem &row) const
{
    return !servicioTienePagoTotalActivo(row) || row.pendienteMonto() > kTolerancia;
}

QList<CobrosListadoItem> CobrosListado::construirMerged() const
{
    // An id search shows the collection found in whichever view is chosen.
    if (m_idBuscado)
        return itemsPorIdCobro(*m_idBuscado);
    QList<CobrosListadoItem> rows;
    if (m_estado.vista == CobrosVista::porCobrar) {
        for (const ServicioPendiente &s : m_pendientesFiltrados) {
            CobrosListadoItem row = filaServicio(s);
            // A closed service is left out here; `pendientesVisiblesPorCobrarCount()` applies the
            // same test, so a change must reach both.
            if (filaServicioSeQueda(row))
                rows << std::move(row);
        }
    } else {
        const QList<Cobro> vista = cobrosFiltradosParaVista(m_cobrosFiltrados);
        // Keeps the services in the order their first collection appears, which the hash beside it
        // does not; the stable sort at the end falls back on it for equal dates.
        QList<qint64> servicios;
        QHash<qint64, QList<Cobro>> porServicio;
        QList<Cobro> sueltos;
        for (const Cobro &c : vista) {
            if (!c.idServicio) {
                // A collection without a service becomes a row of its own further down.
                sueltos << c;
                continue;
            }
            if (!porServicio.contains(*c.idServicio))
                servicios << *c.idServicio;
            porServicio[*c.idServicio] << c;
        }
        const QSet<qint64> filtrados = [this] {
            QSet<qint64> ids;
            for (const ServicioPendiente &s : m_pendientesFiltrados)
                ids.insert(s.idServicio);
            return ids;
        }();
        QSet<qint64> idsBuscados;
        for (const Cobro &c : m_cobrosFiltrados)
            idsBuscados.insert(c.idCobro);
        for (const qint64 id : std::as_const(servicios)) {
            const std::shared_ptr<const ServicioPendiente> s = m_servicios.value(id);
            // The row is built from the service record, so without one there is no row.
            if (!s)
                continue;
            // The service's group stays under a search when the service or one of its collections matched.
            const QList<Cobro> &suyos = porServicio.value(id);
            const bool incluido = m_estado.busqueda.trimmed().isEmpty() || filtrados.contains(id)
                                  || std::any_of(suyos.cbegin(), suyos.cend(),
                                                 [&idsBuscados](const Cobro &c) { return idsBuscados.contains(c.idCobro); });
            if (incluido)
                rows << filaServicio(*s);
        }
        for (const Cobro &c : std::as_const(sueltos)) {
            CobrosListadoItem row;
            row.cobro = std::make_shared<const Cobro>(c);
            if (conVoucher(c))
                row.cobroVoucher = row.cobro;
            rows << std::move(row);
        }
    }
    // Services are placed by their own date and loose collections by that of the payment, newest
    // first and undated last.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CobrosListadoItem &a, const CobrosListadoItem &b) { return masNuevo(a.fecha(), b.fecha()); });
    return rows;
}

QList<CobrosListadoItem> CobrosListado::itemsPorIdCobro(qint64 idCobro) const
{
    QList<CobrosListadoItem> rows;
    // Goes through the period's list, so a collection of other months is not found even when the
    // wider list holds it.
    for (const Cobro &c : m_controller.cobros()) {
        if (c.idCobro != idCobro)
            continue;
        CobrosListadoItem row;
        row.cobro = std::make_shared<const Cobro>(c);
        if (!c.idServicio) {
            if (conVoucher(c))
                row.cobroVoucher = row.cobro;
        } else {
            // Over what the Cobrado view shows, not over the aggregates' base.
            const Cobro *voucher = nullptr;
            // Picks the newest file of the service. The pointer stays valid after the loop because
            // the list is returned by reference and not copied.
            for (const Cobro &v : cobrosVisiblesCobrado())
                if (v.idServicio == c.idServicio && conVoucher(v) && (!voucher || masNuevo(v.fechaCobro, voucher->fechaCobro)))
                    voucher = &v;
            if (voucher)
                row.cobroVoucher = std::make_shared<const Cobro>(*voucher);
            // Kept in `servicioDelCobro` and not in `pendiente`, so the row still counts as a
            // collection and its amounts are read from there.
            if (const std::optional<ServicioPendiente> s = servicioPendientePorId(*c.idServicio))
                row.servicioDelCobro = std::make_shared<const ServicioPendiente>(*s);
        }
        rows << std::move(row);
    }
    return rows;
}

QList<CobrosListadoItem> CobrosListado::items() const
{
    // After an id search the KPI filters are left aside, so that one of them cannot hide the very
    // collection asked for.
    return m_idBuscado ? m_merged : aplicarFiltrosKpi(m_merged);
}

// The KPI filters are facets: each keeps the rows whose key is its filter.
QList<CobrosListadoItem> CobrosListado::filtrar(const QList<CobrosListadoItem> &rows, bool tipoCobro, bool operacion) const
{
    using Row = CobrosListadoItem;
    const CobrosKpiFiltros &f = m_estado.filtros;
    // The engine works on pointers into `rows`. The colour just fills its argument, since no card
    // is drawn here.
    facets::FacetEngine<Row> engine(facets::pointersOf(rows), 0xFF9E9E9E);
    facets::Facet<Row, QString> cliente;
    cliente.key = QStringLiteral("cliente");
    cliente.keyOf = [](const Row &r) { return r.clienteKey(); };
    engine.add(cliente, f.clienteKey);
    facets::Facet<Row, QString> generica;
    generica.key = QStringLiteral("generica");
    // A row without a concept gets the empty key, so a filter on a concept drops it.
    generica.keyOf = [](const Row &r) { return r.genericaKey().value_or(QString()); };
    engine.add(generica, f.genericaKey);
    facets::Facet<Row, QString> especifica;
    especifica.key = QStringLiteral("especifica");
    especifica.keyOf = [](const Row &r) { return r.especificaKey().value_or(QString()); };
    engine.add(especifica, f.especificaKey);
    facets::Facet<Row, qint64> ejecutora;
    ejecutora.key = QStringLiteral("ejecutora");
    ejecutora.keyOf = [](const Row &r) { return r.ejecutoraKey(); };
    engine.add(ejecutora, f.ejecutoraId);
    // Left out when a card asks for the rows without its own filter.
    if (tipoCobro) {
        facets::Facet<Row, QString> tipo;
        tipo.key = QStringLiteral("tipo_cobro");
        tipo.keyOf = [](const Row &r) { return r.tipoCobroKey(); };
        engine.add(tipo, f.tipoCobro);
    }
    // The operation filter holds only in the Cobrado view; a service passes
    // through any of its collections, so its key is whether it passes.
    if (operacion && m_estado.vista == CobrosVista::cobrado && f.operacion) {
        facets::Facet<Row, bool> op;
        op.key = QStringLiteral("operacion");
        op.keyOf = [this](const Row &r) { return pasaFiltroOperacion(r); };
        // The filter's word is tested inside the key, so the value to match is simply true.
        engine.add(op, std::optional<bool>(true));
    }
    // Copies the rows out, because the pointers of the slice end with the caller's list.
    QList<Row> out;
    for (const Row *r : engine.slice())
        out << *r;
    return out;
}

QList<CobrosListadoItem> CobrosListado::aplicarFiltrosKpi(const QList<CobrosListadoItem> &rows) const
{
    return filtrar(rows, true, true);
}

QList<CobrosListadoItem> CobrosListado::aplicarFiltrosKpiSalvoTipoCobro(const QList<CobrosListadoItem> &rows) const
{
    // Serves the card of the collection state, which must count the states the filter would hide.
    return filtrar(rows, false, true);
}

QList<CobrosListadoItem> CobrosListado::aplicarFiltrosKpiSalvoOperacion(const QList<CobrosListadoItem> &rows) const
{
    // Serves the operation card in the same way; the filter by state still holds.
    return filtrar(rows, true, false);
}

QList<CobrosListadoItem> CobrosListado::aplicarFiltrosKpiBase(const QList<CobrosListadoItem> &rows) const
{
    return filtrar(rows, false, false);
}

bool CobrosListado::pasaFiltroTipoCobro(const CobrosListadoItem &row) const
{
    return !m_estado.filtros.tipoCobro || row.tipoCobroKey() == *m_estado.filtros.tipoCobro;
}

bool CobrosListado::pasaFiltroOperacion(const CobrosListadoItem &row) const
{
    const std::optional<QString> &filtro = m_estado.filtros.operacion;
    if (!filtro)
        return true;
    // A collection row answers for itself, without looking at the others of its service.
    if (row.cobro)
        return operacionCoincide(*row.cobro, *filtro);
    const QList<CobrosListadoItem> hijos = m_detalle.value(row.idServicio().value_or(0));
    // One matching collection lets the service through. A service without detail rows fails any
    // filter, since there is nothing to match.
    return std::any_of(hijos.cbegin(), hijos.cend(),
                       [&filtro](const CobrosListadoItem &h) { return operacionCoincide(*h.cobro, *filtro); });
}

QString CobrosListado::operacionTesoreriaKey(const Cobro &cobro)
{
    const QString estado = cobro.estado.trimmed().toLower();
    if (estado == QLatin1String("borrador"))
        return QStringLiteral("bor");
    if (estado == QLatin1String("confirmado"))
        return QStringLiteral("fir");
    // An empty state or any other word falls here, so a collection has one of exactly three keys.
    return QStringLiteral("nin");
}

bool CobrosListado::operacionCoincide(const Cobro &cobro, const QString &filtro)
{
    const QString key = operacionTesoreriaKey(cobro);
    if (filtro == QLatin1String("borrador"))
        return key == QLatin1String("bor");
    if (filtro == QLatin1String("confirmado"))
        return key == QLatin1String("fir");
    if (filtro == QLatin1String("por_definir"))
        return key == QLatin1String("nin");
    // An unknown filter word holds nothing back.
    return true;
}

bool CobrosListado::usaVistaPorServicio() const
{
    // The per-service mode has no effect in Por cobrar, even if its flag is still on.
    return m_estado.vista == CobrosVista::cobrado && m_estado.cobradoPorServicio;
}

QList<CobrosGrupoExpediente> CobrosListado::grupos() const
{
    QList<CobrosGrupoExpediente> out;
    if (m_estado.vista == CobrosVista::porCobrar)
        return out;
    for (const CobrosListadoItem &row : items()) {
        CobrosGrupoExpediente g;
        if (row.pendiente) {
            // The prefix keeps service 7 and collection 7 from sharing a key.
            g.clave = QStringLiteral("srv:") + QString::number(row.pendiente->idServicio);
            g.cabecera = row;
            // Of the KPI filters only the operation is asked of the children; the others have
            // already been decided on the header's row.
            for (const CobrosListadoItem &h : m_detalle.value(row.pendiente->idServicio))
                if (!m_estado.filtros.operacion || operacionCoincide(*h.cobro, *m_estado.filtros.operacion))
                    g.hijos << h;
        } else {
            // A row without a service record is a collection and forms a group of one, with no
            // header set.
            g.clave = QStringLiteral("cobro:") + QString::number(row.cobro->idCobro);
            g.hijos << row;
        }
        out << std::move(g);
    }
    return out;
}

QHash<qint64, Decimal> CobrosListado::pendienteAcumulativoPorCobroId(const CobrosListadoItem &cabecera,
                                                                     const QList<CobrosListadoItem> &hijos)
{
    QList<const CobrosListadoItem *> orden;
    for (const CobrosListadoItem &h : hijos)
        if (h.cobro)
            orden << &h;
    // The arguments are swapped to go from oldest to newest, which puts undated collections first.
    // The running sum depends on this order.
    std::stable_sort(orden.begin(), orden.end(), [](const CobrosListadoItem *a, const CobrosListadoItem *b) {
        return masNuevo(b->cobro->fechaCobro, a->cobro->fechaCobro);
    });
    QHash<qint64, Decimal> saldo;
    const Decimal total = cabecera.total();
    Decimal acumulado;
    for (const CobrosListadoItem *h : std::as_const(orden)) {
        // Annulled collections neither lower the balance nor get an entry, so a caller must expect
        // ids that are missing.
        if (anulado(*h->cobro))
            continue;
        // The balance is the one after the collection: on a total of 100, payments of 30, 50 and
        // 20 leave 70, 20 and 0. A rest within the tolerance, or below 0 when too much was paid,
        // is given as 0.
        acumulado += h->cobro->monto;
        const Decimal resto = total - acumulado;
        saldo.insert(h->cobro->idCobro, resto <= kTolerancia ? Decimal() : resto);
    }
    return saldo;
}

QList<Cobro> CobrosListado::cobrosFiltradosParaVista(const QList<Cobro> &cobros) const
{
    // Annulled collections are dropped in Cobrado alone; Por cobrar keeps them in the detail of
    // its services.
    if (m_estado.vista != CobrosVista::cobrado)
        return cobros;
    QList<Cobro> out;
    for (const Cobro &c : cobros)
        if (!anulado(c))
            out << c;
    return out;
}

bool CobrosListado::servicioTienePagoTotalActivoEnServicio(qint64 idServicio) const
{
    return m_conPagoTotal.contains(idServicio);
}

bool CobrosListado::servicioTienePagoTotalActivo(const CobrosListadoItem &row) const
{
    // A row without a service cannot be closed by a pago total.
    const std::optional<qint64> id = row.idServicio();
    return id && servicioTienePagoTotalActivoEnServicio(*id);
}

const QList<Cobro> &CobrosListado::cobrosVisiblesCobrado() const
{
    // The wider list when it has come, else the period's. Neither is narrowed by the search, and
    // the reference is to the controller's own list, so it must not be kept across a reload.
    return m_controller.cobrosParaAcumulado().isEmpty() ? m_controller.cobros() : m_controller.cobrosParaAcumulado();
}

std::optional<ServicioPendiente> CobrosListado::servicioPendientePorId(qint64 idServicio) const
{
    return m_controller.servicioPendientePorId(idServicio);
}

QList<ServicioPendiente> CobrosListado::pendientesSeleccionados() const
{
    QList<ServicioPendiente> out;
    // A selected id whose record is no longer held is passed over without notice, so the result
    // may be shorter than the selection.
    for (const qint64 id : m_estado.serviciosSeleccionados)
        if (const std::optional<ServicioPendiente> s = servicioPendientePorId(id))
            out << *s;
    return out;
}

QList<Cobro> CobrosListado::borradoresSeleccionados() const
{
    QList<Cobro> out;
    if (m_estado.borradoresSeleccionados.isEmpty())
        return out;
    // The result follows the order of the list and not that of the selection; ids the list lacks
    // are left out.
    for (const Cobro &c : cobrosVisiblesCobrado())
        if (m_estado.borradoresSeleccionados.contains(c.idCobro))
            out << c;
    return out;
}

bool CobrosListado::cobroEnMeses(const Cobro &cobro, const MesesSeleccion &meses)
{
    // No months chosen means no limit by month.
    if (!meses || meses->isEmpty())
        return true;
    // The service's date goes before the payment's: a service of March collected in April belongs
    // to March. With neither date the collection is in no chosen month.
    const std::optional<QDate> dia = cobro.servicioFechaServicio ? diaDe(cobro.servicioFechaServicio) : cobro.fechaCobro;
    return dia && fechaEnMesesSeleccionados(*dia, *meses);
}

QList<Cobro> CobrosListado::cobrosActivosMetrica() const
{
    const MesesSeleccion meses = m_controller.mesesFiltro();
    const std::optional<qint64> cuenta = m_controller.idInstrumentoLibro();
    QList<Cobro> out;
    // Counts what the search left, minus annulled collections and those of other months; with no
    // account chosen, those of any account count.
    for (const Cobro &c : m_cobrosFiltrados)
        if (!anulado(c) && cobroEnMeses(c, meses) && (!cuenta || c.idInstrumentoLibro == cuenta))
            out << c;
    return out;
}

int CobrosListado::serviciosConCobrosMetrica() const
{
    QSet<qint64> servicios;
    // Several collections of a service count once, and those without a service not at all.
    for (const Cobro &c : cobrosActivosMetrica())
        if (c.idServicio)
            servicios.insert(*c.idServicio);
    return int(servicios.size());
}

int CobrosListado::pendientesVisiblesPorCobrarCount() const
{
    int n = 0;
    // Builds the row just to ask whether it stays, since the rest depends on the computed amount.
    // Outside an id search the result equals the rows of Por cobrar before the KPI filters, and it
    // can be asked in either view.
    for (const ServicioPendiente &s : m_pendientesFiltrados)
        if (filaServicioSeQueda(filaServicio(s)))
            ++n;
    return n;
}

std::optional<int> CobrosListado::primerosCobros() const
{
    // Either list reaching its limit is enough, because the figures draw on both.
    return m_controller.cobrosCortados() || m_controller.acumuladoCortado() ? std::optional<int>(CobrosController::kLimiteCobros)
                                                                            : std::nullopt;
}

std::optional<int> CobrosListado::primerosPendientes() const
{
    return m_controller.pendientesCortados() ? std::optional<int>(CobrosController::kLimitePendientes) : std::nullopt;
}
