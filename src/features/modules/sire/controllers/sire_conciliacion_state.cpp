/*
 * Keeps the state of one month's SIRE reconciliation, with a purchases book, a sales book and a
 * bancarización tab, and runs its loads, comparisons and operations through the repository. A
 * public coroutine takes a Pedido for the current tab and period and hands a "pasos" coroutine to
 * runOperation; after a wait, the steps drop answers whose object or request is no longer current.
 * Raw items become indexed rows in cambiaronItems, and the filtered lists are caches that are
 * dropped on a change and rebuilt on the next read. SIRE operations go through issueOnce, and an
 * unknown outcome is kept per book and blocks further sends there.
 */
#include "features/modules/sire/controllers/sire_conciliacion_state.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/io/save_file.h"
#include "core/time/clock.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/contabilidad/utils/conciliacion_items.h"
#include "features/modules/contabilidad/utils/sire_fecha_busqueda.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <vector>

namespace {

const QString kBucketOk = QStringLiteral("ok");
const QString kBucketAgregar = QStringLiteral("porAgregar");
const QString kBucketCorregir = QStringLiteral("porCorregir");
const QString kBucketRevisar = QStringLiteral("porRevisar");
constexpr facets::Argb kNeutro = 0xFF9E9E9E;

// An item that fits no bucket gets an empty key, which facetBucket leaves out of its counts.
QString claveFila(const QJsonObject &item)
{
    const std::optional<ConciliacionBucket> b = bucketConciliacionItem(item);
    return b ? claveBucket(*b) : QString();
}

// The text search covers five document fields and the item's reason. The issue date is not among
// them because filasFiltradas matches it separately. The order stays as served, so a row's place
// in the index is also its place in the book's items.
RecordSearchRules<SireConciliacionFila> reglasIndice()
{
    RecordSearchRules<SireConciliacionFila> r;
    r.id = [](const SireConciliacionFila &f) { return f.id; };
    r.texts = [](const SireConciliacionFila &f, const NoRelatedRecords &) {
        QStringList t;
        for (const char *k : {"tipo_comprobante", "serie", "numero", "ruc_contraparte", "razon_social"})
            t << json::text(f.item.value(QLatin1String(k)));
        t << motivoConciliacionItem(f.item);
        return t;
    };
    r.order = RecordOrder::asServed;
    return r;
}

// A missing, null or non-object value becomes nullopt, so callers can tell "no record" from an
// empty object.
std::optional<QJsonObject> mapaDe(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

// Trimmed and in lower case so that it can be compared with nombreOperacion; empty when there is
// no operation.
QString textoOperacion(const std::optional<QJsonObject> &op)
{
    return op ? json::text(op->value(QStringLiteral("operacion"))).trimmed().toLower() : QString();
}

// coincideOperacion compares these names with the "operacion" field of the last operation, which
// textoOperacion has put in lower case, so they must be in lower case too.
QString nombreOperacion(SireOperacion op)
{
    switch (op) {
    case SireOperacion::aceptar: return QStringLiteral("aceptar");
    case SireOperacion::reemplazar: return QStringLiteral("reemplazar");
    case SireOperacion::preliminar: return QStringLiteral("registrar_preliminar");
    case SireOperacion::cerrar: return QStringLiteral("cerrar_periodo");
    }
    return {};
}

// Closing has no prefix because resolverSire words that success from the reply's own message
// instead of a ticket.
QString prefijoExito(SireOperacion op)
{
    switch (op) {
    case SireOperacion::aceptar: return QStringLiteral("Propuesta aceptada. Ticket: ");
    case SireOperacion::reemplazar: return QStringLiteral("Reemplazo enviado. Ticket: ");
    case SireOperacion::preliminar: return QStringLiteral("Preliminar registrado. Ticket: ");
    case SireOperacion::cerrar: break;
    }
    return {};
}

// Whether the phase moved past the one an operation starts from.
bool fasePasada(SireOperacion op, const QString &antes, const QString &ahora)
{
    // An unchanged phase proves nothing, even when it is in the lists below: "aceptada" before and
    // after gives false.
    if (antes == ahora)
        return false;
    // Accepting and replacing share this list, while a preliminar must reach a later phase. A move
    // from "propuesta" to "aceptada" therefore counts for the first two but not for a preliminar.
    static const QStringList kTrasAceptar{QStringLiteral("aceptada_en_proceso"), QStringLiteral("aceptada"),
                                          QStringLiteral("preliminar"), QStringLiteral("generado")};
    static const QStringList kTrasPreliminar{QStringLiteral("preliminar"), QStringLiteral("generado")};
    if (op == SireOperacion::preliminar)
        return kTrasPreliminar.contains(ahora);
    return kTrasAceptar.contains(ahora);
}

} // namespace

SireConciliacionState::SireConciliacionState(ContabilidadRepository &repo, SireConciliacionDependencias deps,
                                             QObject *parent)
    : QObject(parent)
    , m_repo(repo)
    , m_deps(std::move(deps))
    , m_indice(reglasIndice())
{
    // The first period is the current month in local time. The conversion matters around a month's
    // end: at 02:00 UTC on 1 March, a computer at UTC-5 still starts in February.
    const QDate hoy = appClock().nowUtc().toLocalTime().date();
    m_anio = hoy.year();
    m_mes = hoy.month();
}

SireConciliacionState::~SireConciliacionState() = default;

// The year followed by the month in two digits: 2025 and 3 give "202503". The repository calls
// take this form, and pasosFases compares it to notice a change of period.
QString SireConciliacionState::periodo() const
{
    return QString::number(m_anio) + QStringLiteral("%1").arg(m_mes, 2, 10, QLatin1Char('0'));
}

void SireConciliacionState::setTabIndex(int tab)
{
    if (tab == m_tab)
        return;
    // The rows are rebuilt when the move enters or leaves Compras. Going between Ventas and
    // Bancarización keeps them, since this test counts those two tabs as the same side.
    const bool otroLibro = (tab == kTabCompras) != (m_tab == kTabCompras);
    m_tab = tab;
    if (otroLibro)
        cambiaronItems();
    emit changed();
}

// Resets both books, the bancarización data and the unknown outcomes, even when the period is the
// same as before. It starts no load; the filters and the open tab stay as they are.
void SireConciliacionState::setPeriodo(int anio, int mes)
{
    m_anio = anio;
    m_mes = mes;
    // Raises the generation of each tab, as cargarDatosPeriodo does for one, so that answers still
    // on their way for the old period count as outdated.
    for (quint64 &g : m_gen)
        ++g;
    for (SireLibroConciliacion *b : {&m_compras, &m_ventas}) {
        b->limpiar();
        // The internal mode is the default of a fresh period until pasosCargarConciliacion reads
        // the mode saved with the reconciliation.
        b->conciliacionInterna = true;
    }
    m_incierta = {};
    m_comprasBancarizacion.clear();
    m_bancarizacionCargada = false;
    m_resultadoBancarizacionVisible = false;
    // Both cache resets come after the data has been cleared and before the signal, so a view that
    // reads on changed() finds nothing of the old period.
    cambiaronItems();
    cambioBancarizacion();
    emit changed();
}

// Asks whether the load finished, not whether it brought rows: an empty book completes this step,
// and motivoBloqueoComparar then explains that there is no book to compare.
bool SireConciliacionState::paso1Completado() const
{
    if (m_tab == kTabBancarizacion)
        return m_bancarizacionCargada;
    return libroActual().cargado;
}

// A book needs the summary of a comparison. The bancarización tab has no comparison, so there the
// step means that its result has been shown.
bool SireConciliacionState::paso2Completado() const
{
    if (m_tab == kTabBancarizacion)
        return m_resultadoBancarizacionVisible;
    return libroActual().resumen.has_value();
}

// A book whose phase has not been read gives an empty text, so the answer is true only when both
// phases are present and equal "preliminar".
bool SireConciliacionState::ambosLibrosEnPreliminar() const
{
    const QString p = QStringLiteral("preliminar");
    const auto fase = [](const std::optional<QJsonObject> &f) {
        return f ? json::text(f->value(QStringLiteral("fase"))) : QString();
    };
    return fase(m_compras.fase) == p && fase(m_ventas.fase) == p;
}

// True exactly when motivoBloqueoComparar gives nullopt. Both test the same five conditions, so a
// new condition must go into both or a blocked comparison would have no reason to show.
bool SireConciliacionState::puedeComparar() const
{
    return !periodoCerrado() && paso1Completado() && !listLibro().isEmpty() && !m_cargando && !m_comparando;
}

// The order decides which reason is shown when several hold. Work in progress comes first: during
// a first load the data is not ready either, and "loading" is the more useful answer.
std::optional<QString> SireConciliacionState::motivoBloqueoComparar() const
{
    if (m_cargando)
        return QStringLiteral("Se están cargando los datos del período.");
    if (m_comparando)
        return QStringLiteral("La comparación está en proceso.");
    if (!paso1Completado())
        return QStringLiteral("Los datos del período aún no están listos.");
    if (periodoCerrado())
        return QStringLiteral("Este período ya fue cerrado.");
    if (listLibro().isEmpty())
        return QStringLiteral("No hay libro SIRE para este período.");
    return std::nullopt;
}

QString SireConciliacionState::textoOperacionIncierta() const
{
    const std::optional<Incierta> &i = m_incierta[indiceLibro()];
    return i ? i->texto : QString();
}

// ---- results table ----

void SireConciliacionState::setEstadoMatchFiltro(std::optional<QString> filtro)
{
    // An empty text means no filter, so it is stored as nullopt.
    if (filtro && filtro->isEmpty())
        filtro.reset();
    m_estadoMatchFiltro = std::move(filtro);
    cambiaronFiltros();
}

void SireConciliacionState::setDiaMesFiltro(std::optional<int> dia)
{
    m_diaMesFiltro = dia;
    cambiaronFiltros();
}

void SireConciliacionState::setBusqueda(const QString &texto)
{
    m_busqueda = texto;
    cambiaronFiltros();
}

void SireConciliacionState::setLimitFilas(int limite)
{
    m_limitFilas = limite;
    cambiaronFiltros();
}

// Drops the filtered list but keeps the rows and their index, so typing in the search box does not
// read the JSON again.
void SireConciliacionState::cambiaronFiltros()
{
    m_filtradas.reset();
    emit changed();
}

// Rebuilds the rows from the current book's raw items, reading the suggestion, bucket and date of
// each item once so that filtering works on ready values. It must run whenever those items or the
// current book change. It does not emit changed(), which lets setPeriodo finish its whole reset
// before the one signal.
void SireConciliacionState::cambiaronItems()
{
    const QList<QJsonObject> &items = libroActual().items;
    QList<SireConciliacionFila> filas;
    filas.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SireConciliacionFila f;
        // The row's position serves as its id, so it is unique within one build but does not
        // identify the same document after a reload.
        f.id = i;
        f.item = items.at(i);
        f.sugerencia = sugerenciaConciliacionItem(f.item);
        f.bucket = claveFila(f.item);
        f.fecha = json::text(f.item.value(QStringLiteral("fecha_emision")));
        filas.append(std::move(f));
    }
    m_indice.setItems(std::move(filas));
    m_filtradas.reset();
}

// Filters on the first read after a change and keeps the result. The returned reference holds
// until the next change of filters or items, so callers should not keep it across one.
const QList<SireConciliacionFila> &SireConciliacionState::filasFiltradas() const
{
    if (m_filtradas)
        return *m_filtradas;
    const QList<SireConciliacionFila> &todas = m_indice.items();
    const QString q = m_busqueda.trimmed().toLower();
    std::vector<bool> hallada;
    if (!q.isEmpty()) {
        // One mark per row turns the index's list of hits into a direct lookup, so the loop below
        // can run in served order and still combine text hits with date hits.
        hallada.assign(std::size_t(todas.size()), false);
        for (int i : m_indice.matching(m_busqueda))
            hallada[std::size_t(i)] = true;
    }
    const bool conEstado = m_estadoMatchFiltro && !m_estadoMatchFiltro->isEmpty();
    // The date match beside the text one, each distinct date judged once.
    SireFechaBusqueda porFecha(q);
    QList<SireConciliacionFila> out;
    for (qsizetype i = 0; i < todas.size(); ++i) {
        // The limit counts rows that passed the filters, not rows looked at: with 50, the loop
        // ends once 50 matches are collected, however far down they lie. A limit below 1 means no
        // limit.
        if (m_limitFilas >= 1 && out.size() >= m_limitFilas)
            break;
        const SireConciliacionFila &f = todas.at(i);
        if (conEstado && f.sugerencia != *m_estadoMatchFiltro)
            continue;
        if (m_diaMesFiltro && !sireFechaCoincideDiaDelMes(f.fecha, *m_diaMesFiltro))
            continue;
        // With a search text, a row stays if either its texts or its date match. The state and day
        // filters above must hold as well.
        if (!q.isEmpty() && !hallada[std::size_t(i)] && !porFecha.coincide(f.fecha.trimmed()))
            continue;
        out.append(f);
    }
    m_filtradas = std::move(out);
    return *m_filtradas;
}

QList<QJsonObject> SireConciliacionState::itemsFiltrados() const
{
    QList<QJsonObject> out;
    for (const SireConciliacionFila &f : filasFiltradas())
        out.append(f.item);
    return out;
}

facets::Facet<SireConciliacionFila, QString> SireConciliacionState::facetBucket()
{
    facets::Facet<SireConciliacionFila, QString> f;
    f.key = QStringLiteral("bucket");
    f.label = QStringLiteral("Resultado");
    f.known = {kBucketOk, kBucketAgregar, kBucketCorregir, kBucketRevisar};
    // Colours go with the known keys by place, so the first colour belongs to "ok" and the last to
    // "porRevisar". Reordering one list means reordering the other.
    f.palette = {0xFF2E7D32, 0xFFE65100, 0xFFC62828, 0xFF616161};
    f.colorByKnownPlace = true;
    f.keepEmpty = true;
    f.keyOf = [](const SireConciliacionFila &r) { return r.bucket; };
    f.labelOf = [](const QString &k, const SireConciliacionFila *) { return k; };
    // Keeps the rows without a bucket out of the counts.
    f.counted = [](const QString &k) { return !k.isEmpty(); };
    return f;
}

// Counts the filtered rows, so the filters and the row limit change these figures too. Their sum
// can be smaller than the number of rows shown, because rows without a bucket are not counted.
ConciliacionBuckets SireConciliacionState::bucketsFiltrados() const
{
    const facets::Facet<SireConciliacionFila, QString> f = facetBucket();
    const facets::Slice<SireConciliacionFila> slice = facets::pointersOf(filasFiltradas());
    const facets::FacetCard card = facets::card(f, slice, std::optional<QString>(), kNeutro);
    ConciliacionBuckets b;
    if (card.n == 0)
        return b;
    // The weight comes in fixed-point units, so it is divided back into a whole count: three rows
    // weigh 3 × kUnitsPerOne units and give 3.
    const auto cuenta = [&](const QString &k) { return int(facets::keyWeight(f, slice, k).units() / Decimal::kUnitsPerOne); };
    b.ok = cuenta(kBucketOk);
    b.porAgregar = cuenta(kBucketAgregar);
    b.porCorregir = cuenta(kBucketCorregir);
    b.porRevisar = cuenta(kBucketRevisar);
    return b;
}

QString SireConciliacionState::avisoItemsCortados() const
{
    // The reconciliation is requested with kLimiteItems as its limit, so a list of that length may
    // have been cut. One of exactly that size cannot be told from a cut one, hence "puede haber
    // más".
    if (itemsActuales().size() < kLimiteItems)
        return {};
    return QStringLiteral("Se muestran los primeros %1 ítems de la conciliación; puede haber más.")
        .arg(kLimiteItems);
}

// ---- bancarización ----

void SireConciliacionState::cambioBancarizacion()
{
    // The caches form a chain: the purchases give those over the threshold, and these give the
    // filtered ones. New purchases invalidate both, while a filter change drops just the last.
    m_sobreUmbral.reset();
    m_bancFiltradas.reset();
}

void SireConciliacionState::cambiaronFiltrosBancarizacion()
{
    m_bancFiltradas.reset();
    emit changed();
}

const QList<QJsonObject> &SireConciliacionState::comprasSobreUmbralBancarizacion() const
{
    if (!m_sobreUmbral)
        m_sobreUmbral = sire_bancarizacion::comprasSobreUmbral(m_comprasBancarizacion);
    return *m_sobreUmbral;
}

// Worked out from all the purchases over the threshold, not from the filtered ones, so a search or
// filter on the table does not change the amount at risk.
QList<sire_bancarizacion::MontoMoneda> SireConciliacionState::creditoFiscalEnRiesgoBancarizacion() const
{
    return sire_bancarizacion::creditoFiscalEnRiesgo(comprasSobreUmbralBancarizacion());
}

const QList<QJsonObject> &SireConciliacionState::comprasBancarizacionFiltradas() const
{
    if (!m_bancFiltradas)
        m_bancFiltradas = sire_bancarizacion::filtradas(comprasSobreUmbralBancarizacion(), m_filtroBanc);
    return *m_bancFiltradas;
}

facets::Facet<QJsonObject, bool> SireConciliacionState::facetMedioPago()
{
    facets::Facet<QJsonObject, bool> f;
    f.key = QStringLiteral("medio_pago");
    f.label = QStringLiteral("Bancarización");
    // The colours below follow this order: the first is for purchases with a means of payment, the
    // second for those without.
    f.known = {true, false};
    f.palette = {0xFF2E7D32, 0xFFC62828};
    f.colorByKnownPlace = true;
    f.keepEmpty = true;
    f.keyOf = [](const QJsonObject &r) { return sire_bancarizacion::tieneMedioPago(r); };
    f.labelOf = [](const bool &k, const QJsonObject *) {
        return k ? sire_bancarizacion::kBancarizado : sire_bancarizacion::kSinSustento;
    };
    return f;
}

SireConciliacionState::ConteoBancarizacion SireConciliacionState::conteoBancarizacion() const
{
    const facets::Facet<QJsonObject, bool> f = facetMedioPago();
    // These counts follow the filters and the row limit of the table, unlike
    // creditoFiscalEnRiesgoBancarizacion.
    const facets::Slice<QJsonObject> slice = facets::pointersOf(comprasBancarizacionFiltradas());
    const facets::FacetCard card = facets::card(f, slice, std::optional<bool>(), kNeutro);
    ConteoBancarizacion c;
    c.total = int(card.n);
    c.bancarizados = int(facets::keyWeight(f, slice, true).units() / Decimal::kUnitsPerOne);
    c.sinSustento = int(facets::keyWeight(f, slice, false).units() / Decimal::kUnitsPerOne);
    return c;
}

// Completes the second step of the bancarización tab. A new load of that tab or a change of period
// hides the result again.
void SireConciliacionState::mostrarResultadoBancarizacion()
{
    if (m_resultadoBancarizacionVisible)
        return;
    m_resultadoBancarizacionVisible = true;
    emit changed();
}

void SireConciliacionState::setEstadoBancarizacionFiltro(std::optional<QString> filtro)
{
    m_filtroBanc.estado = std::move(filtro);
    cambiaronFiltrosBancarizacion();
}

void SireConciliacionState::setDiaMesBancarizacionFiltro(std::optional<int> dia)
{
    m_filtroBanc.dia = dia;
    cambiaronFiltrosBancarizacion();
}

void SireConciliacionState::setBusquedaBancarizacion(const QString &texto)
{
    m_filtroBanc.busqueda = texto;
    cambiaronFiltrosBancarizacion();
}

void SireConciliacionState::setLimitFilasBancarizacion(int limite)
{
    m_filtroBanc.limitFilas = limite;
    cambiaronFiltrosBancarizacion();
}

// ---- loads ----

QCoro::Task<void> SireConciliacionState::pasosCargarDatos(Pedido p)
{
    // Taken before the first wait, because the object may be destroyed during one. After each wait
    // `alive` is tested first, since vigente(p) is a member call and needs the object to exist.
    const AliveGuard alive(this);
    if (p.tab == kTabBancarizacion) {
        QCoro::Task<QList<QJsonObject>> leyendo = m_repo.listarCompras(p.periodo);
        QList<QJsonObject> filas = co_await std::move(leyendo);
        // An outdated answer ends as a cancellation before anything is stored, so it cannot
        // overwrite the data of a newer request.
        if (!alive || !vigente(p))
            throw CancelledException();
        m_comprasBancarizacion = std::move(filas);
        m_bancarizacionCargada = true;
        cambioBancarizacion();
        co_return;
    }
    const bool compras = p.tab == kTabCompras;
    // Both reads are started before either is awaited. The SIRE book must stay first in the
    // vector, because leidas.front() becomes the book.
    std::vector<QCoro::Task<QList<QJsonObject>>> lecturas;
    lecturas.push_back(compras ? m_repo.listarCompras(p.periodo) : m_repo.listarVentas(p.periodo));
    lecturas.push_back(m_repo.getComprobantesPorPeriodo(
        p.periodo, compras ? QStringLiteral("compra") : QStringLiteral("venta")));
    QCoro::Task<std::vector<QList<QJsonObject>>> ambas = whenAll(std::move(lecturas));
    std::vector<QList<QJsonObject>> leidas = co_await std::move(ambas);
    if (!alive || !vigente(p))
        throw CancelledException();
    SireLibroConciliacion &b = libroDe(p.tab);
    b.libro = std::move(leidas.front());
    b.cargado = true;
    // Shows the book at once, while the closing record is still being read.
    emit changed();
    // This read keeps its own failures quiet, so a closing record that cannot be read does not
    // undo a book that loaded well.
    QCoro::Task<void> estado = cargarEstadoPeriodo();
    co_await std::move(estado);
    if (!alive || !vigente(p))
        throw CancelledException();
    if (b.libro.isEmpty())
        avisar(SireAvisoTipo::advertencia, QStringLiteral("No hay libro SIRE para este período."));
}

QCoro::Task<void> SireConciliacionState::cargarDatosPeriodo()
{
    const AliveGuard alive(this);
    const int tab = m_tab;
    // The generation goes up before pedido() is called, so this load's own request is current and
    // earlier ones for the same tab are outdated. Other tabs keep theirs.
    ++m_gen[std::size_t(tab)];
    const Pedido p = pedido();
    // Counts loads across all tabs, unlike m_gen. If load 1 for Compras and load 2 for Ventas
    // overlap, the end of load 1 finds 1 != 2 and leaves m_cargando set until load 2 ends.
    const quint64 serie = ++m_cargaSerial;
    if (tab == kTabBancarizacion) {
        m_resultadoBancarizacionVisible = false;
    } else {
        libroDe(tab).limpiarConciliacion();
        cambiaronItems();
    }
    OperationOptions o;
    // Only the newest load lowers the mark.
    o.busy = [this, serie](bool b) {
        if (b || serie == m_cargaSerial) {
            m_cargando = b;
            emit changed();
        }
    };
    o.showFailure = [this, p](const QString &texto) {
        // A failure of a replaced request must neither clear the newer data nor show a message
        // about it.
        if (!vigente(p))
            return;
        if (p.tab == kTabBancarizacion) {
            m_comprasBancarizacion.clear();
            m_bancarizacionCargada = false;
            m_resultadoBancarizacionVisible = false;
            cambioBancarizacion();
        } else {
            libroDe(p.tab).limpiar();
            cambiaronItems();
        }
        avisar(SireAvisoTipo::error, texto);
    };
    // The steps take `p` by value, so the coroutine has its own copy and does not depend on this
    // closure.
    std::function<QCoro::Task<void>()> work = [this, p] { return pasosCargarDatos(p); };
    co_await runOperation<void>(alive, std::move(o), work);
}

QCoro::Task<void> SireConciliacionState::cargarEstadoPeriodo()
{
    const AliveGuard alive(this);
    const Pedido p = pedido();
    if (p.tab == kTabBancarizacion)
        co_return;
    const bool compras = p.tab == kTabCompras;
    std::optional<QJsonObject> cierre;
    // Kept so that success and failure meet in the same checks below, where a cancellation has to
    // be told from an ordinary failure.
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> leyendo = compras ? m_repo.getCierrePeriodoCompras(p.periodo)
                                                   : m_repo.getCierrePeriodoVentas(p.periodo);
        cierre = co_await std::move(leyendo);
    } catch (...) {
        // Quiet: without its record the period reads as open and closing is not offered.
        cierre.reset();
        fallo = std::current_exception();
    }
    // An outdated or cancelled read leaves the stored closing record as it was, whereas any other
    // failure goes on and stores nullopt.
    if (!alive || !vigente(p) || (fallo && isCancellation(fallo)))
        co_return;
    libroDe(p.tab).cierre = std::move(cierre);
    emit changed();
}

// Reads the reconciliation, the proposal, the closing record and the phases into locals, and then
// writes them to the book without a further wait. A failure or a change of period halfway
// therefore leaves no book with new items beside an old proposal. The first three reads must
// succeed; the phases may fail.
QCoro::Task<void> SireConciliacionState::pasosCargarConciliacion(Pedido p)
{
    const AliveGuard alive(this);
    const bool compras = p.tab == kTabCompras;
    QCoro::Task<QJsonObject> leyendoConc = compras ? m_repo.getConciliacionCompras(p.periodo, kLimiteItems)
                                                   : m_repo.getConciliacionVentas(p.periodo, kLimiteItems);
    const QJsonObject conc = co_await std::move(leyendoConc);
    if (!alive || !vigente(p))
        throw CancelledException();
    QCoro::Task<QList<QJsonObject>> leyendoProp = compras ? m_repo.listarPropuestaCompras(p.periodo)
                                                          : m_repo.listarPropuestaVentas(p.periodo);
    QList<QJsonObject> propuesta = co_await std::move(leyendoProp);
    if (!alive || !vigente(p))
        throw CancelledException();
    QCoro::Task<QJsonObject> leyendoCierre = compras ? m_repo.getCierrePeriodoCompras(p.periodo)
                                                     : m_repo.getCierrePeriodoVentas(p.periodo);
    const QJsonObject cierre = co_await std::move(leyendoCierre);
    if (!alive || !vigente(p))
        throw CancelledException();
    // The phases fail quietly: a book whose phase cannot be read counts as "propuesta".
    std::optional<QJsonObject> faseActual;
    std::optional<QJsonObject> faseOtra;
    // Separates "not read" from "read": if the other book's phase cannot be read, that book keeps
    // the phase it already had instead of losing it.
    bool otraLeida = false;
    try {
        QCoro::Task<QJsonObject> leyendo = m_repo.getFaseSire(compras, p.periodo);
        faseActual = co_await std::move(leyendo);
    } catch (const CancelledException &) {
        // A cancellation must end the whole load. The general handler below would take it for a
        // phase that cannot be read and carry on.
        throw;
    } catch (...) {
        faseActual.reset();
    }
    if (!alive || !vigente(p))
        throw CancelledException();
    // The other book's phase is needed by ambosLibrosEnPreliminar. It is not requested when this
    // book's own phase could not be read.
    if (faseActual) {
        try {
            QCoro::Task<QJsonObject> leyendo = m_repo.getFaseSire(!compras, p.periodo);
            faseOtra = co_await std::move(leyendo);
            otraLeida = true;
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            faseOtra.reset();
        }
        if (!alive || !vigente(p))
            throw CancelledException();
    }
    SireLibroConciliacion &b = libroDe(p.tab);
    b.resumen = mapaDe(conc.value(QStringLiteral("resumen")));
    b.items.clear();
    const QJsonArray items = conc.value(QStringLiteral("items")).toArray();
    b.items.reserve(items.size());
    // Entries that are not objects are skipped, and a missing "items" gives an empty list.
    for (const QJsonValue &v : items)
        if (v.isObject())
            b.items.append(v.toObject());
    b.ultimaOperacion = mapaDe(conc.value(QStringLiteral("ultima_operacion")));
    // The mode saved with the reconciliation; on when it says nothing.
    const std::optional<QJsonObject> rj = b.resumen ? mapaDe(b.resumen->value(QStringLiteral("resumen_json")))
                                                    : std::nullopt;
    // Off requires the key to be present with a value that isTrue rejects. Without a summary, a
    // "resumen_json" or the key, the first half is already true, so `rj` is not dereferenced while
    // empty.
    b.conciliacionInterna = !(rj && rj->contains(QStringLiteral("conciliacion_interna")))
                            || json::isTrue(rj->value(QStringLiteral("conciliacion_interna")));
    b.propuesta = std::move(propuesta);
    b.cierre = cierre;
    b.fase = faseActual;
    if (otraLeida)
        libroDe(compras ? kTabVentas : kTabCompras).fase = faseOtra;
    // Must follow the new items, as the rows and their index are built from them.
    cambiaronItems();
}

// Has no busy mark of its own: comparar, the SIRE operations and the ticket query call it while
// theirs is up. If it fails, the reconciliation is cleared so that no outdated result stays on
// screen.
QCoro::Task<void> SireConciliacionState::cargarConciliacion()
{
    const AliveGuard alive(this);
    const Pedido p = pedido();
    if (p.tab == kTabBancarizacion)
        co_return;
    emit changed();
    OperationOptions o;
    o.showFailure = [this, p](const QString &texto) {
        if (!vigente(p))
            return;
        libroDe(p.tab).limpiarConciliacion();
        cambiaronItems();
        avisar(SireAvisoTipo::error, texto);
    };
    std::function<QCoro::Task<void>()> work = [this, p] { return pasosCargarConciliacion(p); };
    co_await runOperation<void>(alive, std::move(o), work);
    // The steps store the book without a signal, so the view is told here.
    if (alive)
        emit changed();
}

// ---- mode and comparison ----

QCoro::Task<void> SireConciliacionState::setConciliacionInterna(bool valor)
{
    // A closed period keeps its mode, and setting the same value again must not start another
    // comparison.
    if (m_tab == kTabBancarizacion || periodoCerrado() || valor == conciliacionInterna())
        co_return;
    libroDe(m_tab).conciliacionInterna = valor;
    emit changed();
    // An existing summary was made under the other mode, so the comparison runs again. Without
    // one, the new mode just waits for the next comparison.
    if (resumenActual()) {
        QCoro::Task<void> comparando = comparar();
        co_await std::move(comparando);
    }
}

QCoro::Task<void> SireConciliacionState::pasosComparar(Pedido p, bool interna)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> pidiendo = p.tab == kTabCompras ? m_repo.compararConciliacionCompras(p.periodo, interna)
                                                             : m_repo.compararConciliacionVentas(p.periodo, interna);
    // The reply is not used; the saved result is read back by cargarConciliacion, together with
    // the phases and the closing record.
    co_await std::move(pidiendo);
    if (!alive || !vigente(p))
        throw CancelledException();
    // Announced before the reload because the comparison is already saved by now, whatever happens
    // to the reading that follows.
    avisar(SireAvisoTipo::exito, QStringLiteral("Comparación guardada."));
    QCoro::Task<void> recargando = cargarConciliacion();
    co_await std::move(recargando);
}

QCoro::Task<void> SireConciliacionState::comparar()
{
    const AliveGuard alive(this);
    if (m_tab == kTabBancarizacion)
        co_return;
    const Pedido p = pedido();
    OperationOptions o;
    o.busy = [this](bool b) {
        m_comparando = b;
        emit changed();
    };
    o.failureText = QStringLiteral("Error al comparar.");
    o.showFailure = [this, p](const QString &texto) {
        if (vigente(p))
            avisar(SireAvisoTipo::error, texto);
    };
    // Read once, before the operation starts, so the comparison uses the mode in force when it was
    // asked for.
    const bool interna = conciliacionInterna();
    std::function<QCoro::Task<void>()> work = [this, p, interna] { return pasosComparar(p, interna); };
    co_await runOperation<void>(alive, std::move(o), work);
}

// ---- SIRE operations, sent once ----

OperationOptions SireConciliacionState::opcionesOperando(QString textoFallo)
{
    // Sending, checking again and asking for a ticket share the m_operando mark. While it is up,
    // ejecutarSire and comprobarDeNuevo return without doing anything.
    OperationOptions o;
    o.busy = [this](bool b) {
        m_operando = b;
        emit changed();
    };
    o.failureText = std::move(textoFallo);
    o.showFailure = [this](const QString &texto) { avisar(SireAvisoTipo::error, texto); };
    return o;
}

IssueWords SireConciliacionState::palabrasSire()
{
    // The words issueOnce builds its messages from; `feminine` goes with "la operación".
    IssueWords w;
    w.subject = QStringLiteral("la operación SIRE");
    w.place = QStringLiteral("la fase del libro");
    w.verb = QStringLiteral("enviar");
    w.feminine = true;
    return w;
}

// Photographs one book so that coincideOperacion can compare its state before and after a send. A
// read that fails throws, as a partial photo could be mistaken for a change. Book and period are
// arguments, so a change of tab during the operation does not make it read another book.
QCoro::Task<SireConciliacionState::FotoSire> SireConciliacionState::leerFoto(bool compras, QString periodo)
{
    FotoSire f;
    QCoro::Task<QJsonObject> leyendoFase = m_repo.getFaseSire(compras, periodo);
    f.fase = co_await std::move(leyendoFase);
    // One item is enough: the summary and the last operation come with it.
    QCoro::Task<QJsonObject> leyendoConc = compras ? m_repo.getConciliacionCompras(periodo, 1)
                                                   : m_repo.getConciliacionVentas(periodo, 1);
    const QJsonObject conc = co_await std::move(leyendoConc);
    f.resumen = mapaDe(conc.value(QStringLiteral("resumen")));
    f.ultimaOperacion = mapaDe(conc.value(QStringLiteral("ultima_operacion")));
    QCoro::Task<QJsonObject> leyendoCierre = compras ? m_repo.getCierrePeriodoCompras(periodo)
                                                     : m_repo.getCierrePeriodoVentas(periodo);
    f.cierre = co_await std::move(leyendoCierre);
    co_return f;
}

IssueMatch<QJsonObject> SireConciliacionState::coincideOperacion(SireOperacion op, const FotoSire &antes,
                                                                  const FotoSire &ahora)
{
    if (op == SireOperacion::cerrar) {
        // Closing is judged by the later photo alone. A temporary book carries its summary and
        // closing record, so the rule is the same periodoCerrado that is applied to the real
        // books.
        SireLibroConciliacion b;
        b.resumen = ahora.resumen;
        b.cierre = ahora.cierre;
        if (sire_conciliacion::periodoCerrado(b))
            return IssueMatch<QJsonObject>::foundRecord(ahora.cierre.value_or(QJsonObject()));
        return IssueMatch<QJsonObject>::nothingNew();
    }
    // The last operation must differ from the earlier one and also bear this operation's name. An
    // identical "aceptar" already present before the send is no proof, but {"operacion":
    // "Aceptar"} where there was none is.
    const bool operacionNueva = ahora.ultimaOperacion && ahora.ultimaOperacion != antes.ultimaOperacion
                                && textoOperacion(ahora.ultimaOperacion) == nombreOperacion(op);
    // Second sign of success, which does not depend on the operation's record: a phase that went
    // from "propuesta" to "aceptada_en_proceso" shows that an acceptance arrived.
    const bool movida = fasePasada(op, sire_conciliacion::faseSire(antes.fase), sire_conciliacion::faseSire(ahora.fase));
    // When the phase alone gives the proof, the record can be an empty object. resolverSire then
    // keeps the previous last operation and says "sin ticket".
    if (operacionNueva || movida)
        return IssueMatch<QJsonObject>::foundRecord(ahora.ultimaOperacion.value_or(QJsonObject()));
    return IssueMatch<QJsonObject>::nothingNew();
}

QCoro::Task<void> SireConciliacionState::ejecutarAceptar()
{
    // Tested at the moment of the call, so a refusal is explained to the user and nothing is sent.
    if (!puedeAceptar()) {
        avisar(SireAvisoTipo::error, QStringLiteral("La conciliación interna no está completa. No se puede aceptar."));
        co_return;
    }
    QCoro::Task<void> t = ejecutarSire(SireOperacion::aceptar);
    co_await std::move(t);
}

QCoro::Task<void> SireConciliacionState::ejecutarReemplazar()
{
    if (!puedeReemplazar()) {
        avisar(SireAvisoTipo::error, QStringLiteral("La conciliación interna no está completa. No se puede corregir."));
        co_return;
    }
    QCoro::Task<void> t = ejecutarSire(SireOperacion::reemplazar);
    co_await std::move(t);
}

QCoro::Task<void> SireConciliacionState::ejecutarRegistrarPreliminar()
{
    QCoro::Task<void> t = ejecutarSire(SireOperacion::preliminar);
    co_await std::move(t);
}

QCoro::Task<void> SireConciliacionState::ejecutarCerrarPeriodo()
{
    QCoro::Task<void> t = ejecutarSire(SireOperacion::cerrar);
    co_await std::move(t);
}

QCoro::Task<void> SireConciliacionState::ejecutarSire(SireOperacion op)
{
    const AliveGuard alive(this);
    // Sent once: nothing leaves again while one runs or its outcome is unknown.
    if (m_tab == kTabBancarizacion || m_operando || operacionIncierta())
        co_return;
    // Nothing may wait between the check above and the start of the operation: a second call could
    // pass the check before m_operando is up and send the same thing twice.
    const Pedido p = pedido();
    std::function<QCoro::Task<void>()> work = [this, p, op] { return pasosSire(p, op); };
    co_await runOperation<void>(alive, opcionesOperando(QString()), work);
}

// Gives issueOnce the means to photograph the book, send the operation once and recognise it in a
// later photo, then passes the outcome to resolverSire. The same `compras` and `periodo` go into
// reading and sending, so both concern one book.
QCoro::Task<void> SireConciliacionState::pasosSire(Pedido p, SireOperacion op)
{
    const AliveGuard alive(this);
    const bool compras = p.tab == kTabCompras;
    const QString periodo = p.periodo;
    ContabilidadRepository *repo = &m_repo;
    IssueOnceRules<QJsonObject, FotoSire> reglas;
    reglas.read = [this, compras, periodo] { return leerFoto(compras, periodo); };
    // Captures the repository and plain values rather than `this`, so sending uses nothing of the
    // state object.
    reglas.send = [repo, op, compras, periodo]() -> QCoro::Task<QJsonObject> {
        switch (op) {
        case SireOperacion::aceptar:
            return compras ? repo->aceptarPropuestaCompras(periodo) : repo->aceptarPropuestaVentas(periodo);
        case SireOperacion::reemplazar:
            return compras ? repo->reemplazarPropuestaCompras(periodo) : repo->reemplazarPropuestaVentas(periodo);
        case SireOperacion::preliminar:
            return compras ? repo->registrarPreliminarCompras(periodo) : repo->registrarPreliminarVentas(periodo);
        // Closing is sent by the return after the switch, which also gives the lambda a result on
        // every path.
        case SireOperacion::cerrar:
            break;
        }
        return compras ? repo->cerrarPeriodoCompras(periodo) : repo->cerrarPeriodoVentas(periodo);
    };
    reglas.match = [op](const FotoSire &antes, const FotoSire &ahora) { return coincideOperacion(op, antes, ahora); };
    reglas.words = palabrasSire();
    // Holds its own copy of the guard, because this message may come after a wait, when the state
    // may be gone or on another period.
    reglas.checking = [this, alive, p](const QString &texto) {
        if (alive && vigente(p))
            avisar(SireAvisoTipo::info, texto);
    };
    QCoro::Task<IssueResult<QJsonObject>> enviando = issueOnce(this, std::move(reglas));
    IssueResult<QJsonObject> r = co_await std::move(enviando);
    if (!alive || !vigente(p))
        throw CancelledException();
    QCoro::Task<void> resolviendo = resolverSire(p, op, std::move(r));
    co_await std::move(resolviendo);
}

// Turns the outcome of a send, or of a later check, into stored state and a notice. A refusal or a
// proof that nothing was issued clears the doubt and allows a new send; an unknown outcome stores
// it and keeps the book blocked; a success updates the book and reloads it.
QCoro::Task<void> SireConciliacionState::resolverSire(Pedido p, SireOperacion op, IssueResult<QJsonObject> r)
{
    const AliveGuard alive(this);
    // Taken from the request and not from the open tab, so the outcome is filed under the book it
    // was sent for: 0 for purchases, 1 for sales.
    const int libro = p.tab == kTabCompras ? 0 : 1;
    switch (r.end) {
    case IssueEnd::refused:
        m_incierta[libro].reset();
        emit changed();
        avisar(SireAvisoTipo::error, r.message);
        co_return;
    case IssueEnd::notIssued:
        m_incierta[libro].reset();
        emit changed();
        avisar(SireAvisoTipo::info, r.message);
        co_return;
    case IssueEnd::unknown: {
        Incierta i;
        i.op = op;
        i.texto = r.message;
        // Kept so that comprobarDeNuevo can look for the operation again without sending it a
        // second time.
        i.comprobar = r.checkAgain;
        m_incierta[libro] = std::move(i);
        emit changed();
        avisar(SireAvisoTipo::error, r.message);
        co_return;
    }
    case IssueEnd::issued:
        break;
    }
    m_incierta[libro].reset();
    SireLibroConciliacion &b = libroDe(p.tab);
    const QJsonObject respuesta = r.record.value_or(QJsonObject());
    if (op == SireOperacion::cerrar) {
        // The reply to a closing is taken as the closing record straight away, and the reload
        // below replaces it with the one the service keeps.
        b.cierre = respuesta;
        const QString mensaje = json::text(respuesta.value(QStringLiteral("mensaje"))).trimmed();
        avisar(SireAvisoTipo::exito, mensaje.isEmpty() ? QStringLiteral("Período cerrado correctamente.") : mensaje);
    } else {
        // An empty reply brings no operation record, so the one already held is not overwritten.
        if (!respuesta.isEmpty())
            b.ultimaOperacion = respuesta;
        const QString ticket = json::text(respuesta.value(QStringLiteral("ticket_id"))).trimmed();
        avisar(SireAvisoTipo::exito, prefijoExito(op) + (ticket.isEmpty() ? QStringLiteral("sin ticket") : ticket));
    }
    emit changed();
    QCoro::Task<void> recargando = cargarConciliacion();
    co_await std::move(recargando);
    if (!alive || !vigente(p))
        throw CancelledException();
    // Found after a lost answer: SUNAT's word on its ticket is asked at once.
    const QString ticket = ticketActual();
    // The ticket is read after the reload, so it comes from the refreshed book. The steps are
    // called directly instead of consultarTicket because this already runs inside an operation
    // with m_operando up. Closing is left out, as its outcome is not followed by ticket.
    if (!r.answered && op != SireOperacion::cerrar && !ticket.isEmpty()) {
        QCoro::Task<void> consultando = pasosConsultarTicket(p, ticket);
        co_await std::move(consultando);
    }
}

// Looks again for an operation whose outcome is unknown, using the check stored by resolverSire.
// It needs such an entry for the current book, and nothing else under way.
QCoro::Task<void> SireConciliacionState::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    const int libro = indiceLibro();
    if (m_tab == kTabBancarizacion || m_operando || !m_incierta[libro] || !m_incierta[libro]->comprobar)
        co_return;
    const Pedido p = pedido();
    const SireOperacion op = m_incierta[libro]->op;
    // Copied out because resolverSire resets or replaces the stored entry, and with it the stored
    // function, before this operation has ended.
    const auto comprobar = m_incierta[libro]->comprobar;
    std::function<QCoro::Task<void>()> work = [this, p, op, comprobar]() -> QCoro::Task<void> {
        // The coroutine is a lambda without captures that receives everything as parameters.
        // Parameters are copied into the coroutine's frame, while captures stay in the closure
        // object, which could be gone when the coroutine resumes after a wait.
        return [](SireConciliacionState *self, Pedido p, SireOperacion op,
                  std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> comprobar) -> QCoro::Task<void> {
            const AliveGuard alive(self);
            QCoro::Task<IssueResult<QJsonObject>> mirando = comprobar(self);
            IssueResult<QJsonObject> r = co_await std::move(mirando);
            if (!alive || !self->vigente(p))
                throw CancelledException();
            // Ends in the same place as a first send, so a check that is again inconclusive stores
            // a new doubt and the book stays blocked.
            QCoro::Task<void> resolviendo = self->resolverSire(p, op, std::move(r));
            co_await std::move(resolviendo);
        }(this, p, op, comprobar);
    };
    co_await runOperation<void>(alive, opcionesOperando(QString()), work);
}

// ---- ticket, export, phases ----

QCoro::Task<void> SireConciliacionState::pasosConsultarTicket(Pedido p, QString ticket)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> consultando = m_repo.consultarTicketSire(ticket);
    const QJsonObject r = co_await std::move(consultando);
    if (!alive || !vigente(p))
        throw CancelledException();
    // Shows the ticket's new state at once; the reload below then brings the book up to date with
    // the service.
    libroDe(p.tab).ultimaOperacion = r;
    const QString estado = json::text(r.value(QStringLiteral("estado_ticket"))).trimmed();
    const QString mensaje = json::text(r.value(QStringLiteral("mensaje"))).trimmed();
    // An empty state reads "Estado SUNAT: sin estado", and a message, when there is one, follows
    // after a full stop.
    QString texto = QStringLiteral("Estado SUNAT: ") + (estado.isEmpty() ? QStringLiteral("sin estado") : estado);
    if (!mensaje.isEmpty())
        texto += QStringLiteral(". ") + mensaje;
    emit changed();
    avisar(SireAvisoTipo::exito, texto);
    QCoro::Task<void> recargando = cargarConciliacion();
    co_await std::move(recargando);
}

QCoro::Task<void> SireConciliacionState::consultarTicket()
{
    const AliveGuard alive(this);
    // The ticket is fixed before the operation starts, so the query concerns the one that was
    // current at the call.
    const QString ticket = ticketActual();
    if (ticket.isEmpty()) {
        avisar(SireAvisoTipo::error, QStringLiteral("No hay ticket disponible para consultar."));
        co_return;
    }
    const Pedido p = pedido();
    std::function<QCoro::Task<void>()> work = [this, p, ticket] { return pasosConsultarTicket(p, ticket); };
    co_await runOperation<void>(alive, opcionesOperando(QString()), work);
}

QCoro::Task<void> SireConciliacionState::pasosExportar(Pedido p)
{
    const AliveGuard alive(this);
    const bool compras = p.tab == kTabCompras;
    QCoro::Task<ArchivoDescargable> bajando = compras ? m_repo.exportarConciliacionTxtCompras(p.periodo)
                                                      : m_repo.exportarConciliacionTxtVentas(p.periodo);
    const ArchivoDescargable archivo = co_await std::move(bajando);
    if (!alive || !vigente(p))
        throw CancelledException();
    // An empty download counts as a failure, before the user is asked where to save it.
    if (archivo.bytes.isEmpty())
        throw AppException(QStringLiteral("SUNAT no devolvió contenido para exportar."));
    QString nombre = archivo.nombreArchivo.value_or(QString()).trimmed();
    // Used when the service gives no name or a blank one: purchases of 2025 and month 3 give
    // "conciliacion_compras_202503.txt".
    if (nombre.isEmpty())
        nombre = QStringLiteral("conciliacion_") + (compras ? QStringLiteral("compras") : QStringLiteral("ventas"))
                 + QLatin1Char('_') + p.periodo + QStringLiteral(".txt");
    // Stays empty when the dialog is cancelled or no chooser is set, and then nothing is written.
    std::optional<QString> ruta;
    if (m_deps.elegirDestino) {
        QCoro::Task<std::optional<QString>> eligiendo = m_deps.elegirDestino(QStringLiteral("Guardar TXT conciliación"), nombre);
        ruta = co_await std::move(eligiendo);
        // From here `alive` is enough: the bytes are already in hand, and writing them changes
        // nothing of the period, so switching period while the dialog is open does not lose the
        // export.
        if (!alive)
            throw CancelledException();
    }
    std::optional<QString> escrito;
    if (ruta && !ruta->trimmed().isEmpty()) {
        // The suggested name is the service's: it is reduced to a safe base name before any folder is joined.
        QCoro::Task<std::optional<QString>> guardando = m_deps.guardar ? m_deps.guardar(archivo.bytes, nombre, *ruta)
                                                                       : persistSaveFileBytes(archivo.bytes, nombre, *ruta);
        escrito = co_await std::move(guardando);
        if (!alive)
            throw CancelledException();
    }
    if (escrito && !escrito->isEmpty())
        avisar(SireAvisoTipo::exito, QStringLiteral("Archivo guardado: ") + *escrito);
    else
        avisar(SireAvisoTipo::error, QStringLiteral("No elegiste dónde guardar. El archivo no se guardó."));
}

QCoro::Task<void> SireConciliacionState::exportarTxt()
{
    const AliveGuard alive(this);
    if (m_tab == kTabBancarizacion)
        co_return;
    // The two modes block the export for different reasons, so the message follows the mode in
    // force.
    if (!puedeExportarTxt()) {
        avisar(SireAvisoTipo::error,
               conciliacionInterna() ? QStringLiteral("La conciliación interna no está completa. No se puede exportar.")
                                     : QStringLiteral("Los montos de la app no coinciden con el SIRE. No se puede exportar."));
        co_return;
    }
    const Pedido p = pedido();
    OperationOptions o;
    o.busy = [this](bool b) {
        m_exportando = b;
        emit changed();
    };
    o.failureText = QStringLiteral("Error exportando TXT.");
    o.showFailure = [this](const QString &texto) { avisar(SireAvisoTipo::error, texto); };
    std::function<QCoro::Task<void>()> work = [this, p] { return pasosExportar(p); };
    co_await runOperation<void>(alive, std::move(o), work);
}

QCoro::Task<void> SireConciliacionState::pasosFases(QString periodo)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> leyendoCompras = m_repo.getFaseSire(true, periodo);
    QJsonObject compras = co_await std::move(leyendoCompras);
    // Compares the period instead of using vigente(p), because the phases of both books are read
    // whatever tab is open, and changing tab must not cancel them.
    if (!alive || periodo != this->periodo())
        throw CancelledException();
    m_compras.fase = std::move(compras);
    // The purchases phase shows before the sales one is requested, and it stays if the second read
    // fails.
    emit changed();
    QCoro::Task<QJsonObject> leyendoVentas = m_repo.getFaseSire(false, periodo);
    QJsonObject ventas = co_await std::move(leyendoVentas);
    if (!alive || periodo != this->periodo())
        throw CancelledException();
    // Needs no signal here, since lowering the busy mark in actualizarFases emits changed().
    m_ventas.fase = std::move(ventas);
}

QCoro::Task<void> SireConciliacionState::actualizarFases()
{
    const AliveGuard alive(this);
    OperationOptions o;
    o.busy = [this](bool b) {
        m_actualizandoFases = b;
        emit changed();
    };
    o.showFailure = [this](const QString &texto) { avisar(SireAvisoTipo::error, texto); };
    // The period is fixed at the call; pasosFases compares it with the current one after each
    // read.
    const QString p = periodo();
    std::function<QCoro::Task<void>()> work = [this, p] { return pasosFases(p); };
    co_await runOperation<void>(alive, std::move(o), work);
}
