/*
 * Keeps the list of issued documents: it loads pages from the repository, filters, enriches and
 * sorts the rows, and tells listeners through changed(). While a row is in transit, a ticker
 * starts passes that ask for each such row's detail and merge the new state into the list. A
 * generation number, raised by each load from page 1, lets older loads find out after a suspension
 * that they no longer own the rows. Code that resumes after a request checks the alive guard
 * before it reads a member, since the controller may have been disposed of or destroyed meanwhile.
 * Issuing a note reloads the list, and waiting for a final state feeds each answer into it.
 */
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"

#include "core/async/async.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/models/sunat_documentos_tabla.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/base/services/facturacion_poll.h"

namespace {

const QString kEtiquetaEmitidos = QStringLiteral("[EmitidosController]");

} // namespace

EmitidosController::EmitidosController(EmitidosRepository &repository, QObject *parent)
    : EmitidosController(repository, Tiempos{}, parent)
{
}

EmitidosController::EmitidosController(EmitidosRepository &repository, Tiempos tiempos, QObject *parent)
    : QObject(parent), m_repository(repository), m_tiempos(tiempos), m_scope(AbortScope::createNested())
{
}

EmitidosController::~EmitidosController()
{
    dispose();
}

// May be called more than once; the destructor calls it too and then finds nothing left to do. The
// flag is set before the abort, so a coroutine resumed by the abort already sees m_disposed and
// leaves the state alone.
void EmitidosController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_pollingTimer.reset();
    // Ends the requests of a load, pass or wait still running: they resume
    // into a false guard.
    m_scope->abort();
    disconnect(this, &EmitidosController::changed, nullptr, nullptr);
}

void EmitidosController::notificar()
{
    if (!m_disposed)
        emit changed();
}

// Only these two filters make cargar read on past a page left without rows. The state and search
// text are also tested in filasDePagina, but do not start that reading.
bool EmitidosController::filtroLocalActivo() const
{
    return m_filtros.tipoDocumento.has_value() || !m_filtros.clienteNumDoc.value_or(QString()).trimmed().isEmpty();
}

// Wraps the row in a list of one to reuse the table's enrichment; constFirst() relies on getting a
// row back for the one given.
SunatDocumento EmitidosController::enriquecido(const SunatDocumento &documento) const
{
    const QList<SunatDocumento> uno{documento};
    return enrichSunatDocumentosTabla(uno, m_nombresComerciales).constFirst();
}

// The filters add up: a row must pass each one that is set, and a blank one counts as unset.
// Enrichment comes first, so the search also sees the names it fills in.
QList<SunatDocumento> EmitidosController::filasDePagina(const QList<SunatDocumento> &filas) const
{
    const QList<SunatDocumento> enriquecidas = enrichSunatDocumentosTabla(filas, m_nombresComerciales);
    const QString estado = m_filtros.sunatStatus.value_or(QString()).trimmed().toLower();
    const QString cliente = m_filtros.clienteNumDoc.value_or(QString()).trimmed();
    const QString busqueda = m_filtros.search.value_or(QString()).trimmed().toLower();
    QList<SunatDocumento> out;
    for (const SunatDocumento &d : enriquecidas) {
        // Both sides are optionals, so a row without a document type fails as soon as a type is
        // asked for.
        if (m_filtros.tipoDocumento && d.tipoDocumento != m_filtros.tipoDocumento)
            continue;
        if (!estado.isEmpty() && claveEstadoSunat(d.sunatStatus) != estado)
            continue;
        if (!cliente.isEmpty() && d.cliente.numDoc.trimmed() != cliente)
            continue;
        // The search text needs to occur in just one of the four fields, and case does not matter:
        // "f001" finds "F001-25". The client number above must instead match whole.
        if (!busqueda.isEmpty() && !d.numeroCompleto.toLower().contains(busqueda)
            && !d.cliente.displayNameTabla().toLower().contains(busqueda)
            && !d.cliente.displayName().toLower().contains(busqueda)
            && !d.cliente.numDoc.toLower().contains(busqueda))
            continue;
        out << d;
    }
    return out;
}

// Loads page 1 anew (reset) or appends the page set in m_filtros. A failure is not thrown but kept
// in m_error, so callers that await this go on normally.
QCoro::Task<void> EmitidosController::cargar(bool reset)
{
    if (m_disposed)
        co_return;
    const AliveGuard alive(this);
    // Loading more keeps the current generation and only a reset raises it. If a reset starts
    // while page 3 is on its way, the numbers differ on return and page 3 is dropped instead of
    // being added to the new list.
    quint64 generacion = m_generacion;
    if (reset) {
        m_filtros.pagina = 1;
        m_loading = true;
        m_error.reset();
        m_lecturaCortada = false;
        generacion = ++m_generacion;
    } else {
        m_loadingMore = true;
    }
    notificar();

    std::optional<PaginatedResult<SunatDocumento>> page;
    std::exception_ptr failure;
    try {
        // The request works on a copy, because m_filtros may be changed while it is suspended.
        const DocumentoFiltros filtros = m_filtros;
        const auto start = [this, filtros] { return m_repository.listarEmitidos(filtros); };
        QCoro::Task<PaginatedResult<SunatDocumento>> listing = bajoAlcance(start);
        page.emplace(co_await std::move(listing));
    } catch (const CancelledException &) {
        // Own catch: a newer load from page 1 supersedes this one; a stop is no error.
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard comes first: when the object is gone, the short circuit keeps m_disposed from
    // being read.
    if (!alive || m_disposed)
        co_return;
    // Cleared before the generation check, so a superseded load of more rows still gives its flag
    // back; otherwise cargarMas would refuse from then on.
    if (!reset)
        m_loadingMore = false;
    if (generacion != m_generacion) {
        // A newer load from page 1 owns rows, pagination, error and its flag.
        if (!reset)
            notificar();
        co_return;
    }
    if (page) {
        QList<SunatDocumento> filas = filasDePagina(page->items);
        // The whole list is sorted again, not just the new page, so appended rows may land between
        // those already there. When the load fails this is skipped and the earlier rows stay.
        m_documentos = ordenarEmitidosPorFechaYNumero(reset ? filas : m_documentos + filas);
        m_paginacion = page->paginacion;
        // The local filters may empty a page while later pages hold matches:
        // read on, one page at a time, before showing "no results".
        // A page that is empty, or that does not move on, ends the reading;
        // so does the page ceiling, and then the list says it is cut.
        bool avanza = !page->items.isEmpty();
        int paginas = 1;
        int revisadas = int(page->items.size());
        const auto sinFilasConPaginas = [this, &avanza] {
            return m_documentos.isEmpty() && hayMasPaginas() && filtroLocalActivo() && avanza;
        };
        // The first page counts towards the ceiling: with a ceiling of 5, at most 4 more pages are
        // asked for here.
        while (sinFilasConPaginas() && paginas < m_limitePaginasSinFilas) {
            const int anterior = m_paginacion.paginaActual;
            m_filtros.pagina = anterior + 1;
            std::optional<PaginatedResult<SunatDocumento>> siguiente;
            try {
                const DocumentoFiltros filtros = m_filtros;
                const auto start = [this, filtros] { return m_repository.listarEmitidos(filtros); };
                QCoro::Task<PaginatedResult<SunatDocumento>> listing = bajoAlcance(start);
                siguiente.emplace(co_await std::move(listing));
            } catch (const CancelledException &) {
                // Own catch: the page walk ends under its own generation; a stop is no error.
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive || m_disposed)
                co_return;
            // A newer load from page 1 has taken over during the walk; it owns the rows and flags,
            // so nothing more is written.
            if (generacion != m_generacion)
                co_return;
            // The page failed or was cancelled: the walk stops with the last pagination read, and
            // a failure is reported below.
            if (!siguiente)
                break;
            ++paginas;
            revisadas += int(siguiente->items.size());
            // The page number must grow. After page 1, an answer that says page 2 goes on, while
            // one that says page 1 again ends the walk, which would otherwise repeat itself up to
            // the ceiling.
            avanza = !siguiente->items.isEmpty() && siguiente->paginacion.paginaActual > anterior;
            // Replacing loses nothing, as the loop runs only while the list is empty.
            m_documentos = ordenarEmitidosPorFechaYNumero(filasDePagina(siguiente->items));
            m_paginacion = siguiente->paginacion;
        }
        // Set only when the ceiling itself ended the walk with pages left and still no row; a
        // failure shows as an error instead.
        m_lecturaCortada = !failure && paginas >= m_limitePaginasSinFilas && sinFilasConPaginas();
        m_filasRevisadas = revisadas;
    }
    if (failure)
        m_error = textoFalloFacturacion(failure);
    // Must be cleared before iniciarPasada below, which drops the pass while m_loading is set.
    if (reset)
        m_loading = false;
    notificar();
    sincronizarPolling();
    // The first pass starts at once instead of waiting a full polling interval.
    if (algunoEnTransito())
        iniciarPasada();
}

QCoro::Task<void> EmitidosController::cargarMas()
{
    if (m_disposed || m_loadingMore || !hayMasPaginas())
        co_return;
    // The next page is counted from the last one received, not from the last one asked for. If
    // page 3 fails after page 2, the next call asks for page 3 again.
    m_filtros.pagina = m_paginacion.paginaActual + 1;
    QCoro::Task<void> loading = cargar(false);
    co_await std::move(loading);
}

QCoro::Task<void> EmitidosController::refresh()
{
    return cargar(true);
}

// The page in the given filters is ignored, as new filters start from page 1. The reset in cargar
// also makes loads under the old filters stale.
QCoro::Task<void> EmitidosController::actualizarFiltros(DocumentoFiltros filtros)
{
    filtros.pagina = 1;
    m_filtros = filtros;
    return cargar(true);
}

// Enriches the rows already held, without a request and without running the filters again.
void EmitidosController::actualizarNombresComerciales(const QHash<QString, QString> &nombres)
{
    if (m_disposed || nombres == m_nombresComerciales)
        return;
    m_nombresComerciales = nombres;
    m_documentos = enrichSunatDocumentosTabla(m_documentos, m_nombresComerciales);
    notificar();
}

// Merges a freshly read detail into its row and notifies only if the state shown changes. It looks
// for id and type together first, then for the id alone.
void EmitidosController::aplicarDetalleEnLista(const SunatDocumento &fresco)
{
    if (m_disposed)
        return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_documentos.size(); ++i) {
        if (m_documentos.at(i).id == fresco.id && m_documentos.at(i).tipoDocumento == fresco.tipoDocumento) {
            at = i;
            break;
        }
    }
    SunatDocumento merged;
    if (at >= 0) {
        const SunatDocumento &row = m_documentos.at(at);
        merged = SunatDocumento::mergeListadoConDetalle(row, fresco);
        // With id and type matched, a new description is enough to update the row; the match by id
        // alone below asks for a different state key.
        if (merged.sunatStatus == row.sunatStatus && merged.sunatDescripcion == row.sunatDescripcion)
            return;
    } else {
        if (fresco.id <= 0)
            return;
        for (qsizetype i = 0; i < m_documentos.size(); ++i) {
            if (m_documentos.at(i).id == fresco.id) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return;
        const SunatDocumento &row = m_documentos.at(at);
        merged = SunatDocumento::mergeListadoConDetalle(row, fresco);
        if (claveEstadoSunat(merged.sunatStatus) == claveEstadoSunat(row.sunatStatus))
            return;
    }
    QList<SunatDocumento> copia = m_documentos;
    copia[at] = enriquecido(merged);
    m_documentos = copia;
    notificar();
    // The merge may have settled the last row in transit, which stops the ticker here.
    sincronizarPolling();
}

bool EmitidosController::algunoEnTransito() const
{
    for (const SunatDocumento &d : m_documentos) {
        if (estadoSunatEsEnTransito(d.sunatStatus))
            return true;
    }
    return false;
}

// Brings the ticker in line with the rows: running while one is in transit, gone otherwise. Call
// it after changing the rows or their states.
void EmitidosController::sincronizarPolling()
{
    if (m_disposed)
        return;
    if (!algunoEnTransito()) {
        m_pollingTimer.reset();
        return;
    }
    if (m_pollingTimer)
        return; // never restarted: the ticks keep their rhythm
    m_pollingTimer = appTimers().ticker();
    m_pollingTimer->start(m_tiempos.polling, [this] { iniciarPasada(); });
}

void EmitidosController::iniciarPasada()
{
    if (m_disposed || m_actualizandoEstados || m_loading)
        return; // the tick is dropped
    startDetached(actualizarEstadosEnTransito(), kEtiquetaEmitidos);
}

// Asks for the rows in transit one after the other. It works from a snapshot of the list, since
// m_documentos may be replaced during each request.
QCoro::Task<void> EmitidosController::actualizarEstadosEnTransito()
{
    if (m_disposed || m_actualizandoEstados || m_loading)
        co_return;
    // Keyed by id: a later row with the same id replaces an earlier one.
    QList<qint64> orden;
    QHash<qint64, SunatDocumento> porId;
    for (const SunatDocumento &d : std::as_const(m_documentos)) {
        // A request needs both the type and a positive id, so rows lacking either are passed over.
        if (!estadoSunatEsEnTransito(d.sunatStatus) || !d.tipoDocumento || d.id <= 0)
            continue;
        if (!porId.contains(d.id))
            orden << d.id;
        porId.insert(d.id, d);
    }
    if (orden.isEmpty()) {
        sincronizarPolling();
        co_return;
    }
    const AliveGuard alive(this);
    // Raised only after the early exits, so that none of them leaves it set and blocks later
    // passes.
    m_actualizandoEstados = true;
    bool cambio = false;
    for (const qint64 id : std::as_const(orden)) {
        const SunatDocumento pedido = porId.value(id);
        const FactDocumentType tipo = *pedido.tipoDocumento;
        std::optional<SunatDocumento> detalle;
        try {
            const auto start = [this, id, tipo] { return m_repository.obtenerDetalle(id, tipo); };
            QCoro::Task<SunatDocumento> asking = bajoAlcance(start);
            detalle.emplace(co_await std::move(asking));
        } catch (...) {
            // One row's failure or time-out skips that row.
        }
        // The catch above also takes cancellations, so this check is what ends the pass after
        // dispose() rather than going on to the next row.
        if (!alive || m_disposed)
            co_return;
        if (!detalle)
            continue;
        // The row is looked up again because a load may have moved or removed it during the
        // request; if it is gone, the answer is dropped.
        for (qsizetype i = 0; i < m_documentos.size(); ++i) {
            const SunatDocumento &row = m_documentos.at(i);
            if (row.id != id || row.tipoDocumento != pedido.tipoDocumento)
                continue;
            const SunatDocumento merged = SunatDocumento::mergeListadoConDetalle(row, *detalle);
            if (merged.sunatStatus != row.sunatStatus) {
                m_documentos[i] = enriquecido(merged);
                cambio = true;
            }
            break;
        }
    }
    // Listeners hear of the pass once, at its end, however many rows changed.
    if (cambio) {
        m_documentos = QList<SunatDocumento>(m_documentos);
        notificar();
    }
    sincronizarPolling();
    m_actualizandoEstados = false;
}

// One question of the wait in esperarEstadoFinal: reads the detail, reports its state to the
// callback and updates the list, whether or not the state is final.
QCoro::Task<SunatDocumento> EmitidosController::preguntarEstado(qint64 id, FactDocumentType tipo,
                                                                std::function<void(const QString &)> alEstado)
{
    const AliveGuard alive(this);
    QCoro::Task<SunatDocumento> asking = m_repository.obtenerDetalle(id, tipo);
    SunatDocumento documento = co_await std::move(asking);
    if (!alive || m_disposed)
        throw CancelledException();
    if (alEstado)
        alEstado(documento.sunatStatus);
    // Checked a second time because the callback is the caller's code and may dispose of or
    // destroy the controller.
    if (!alive || m_disposed)
        throw CancelledException();
    aplicarDetalleEnLista(documento);
    co_return documento;
}

QCoro::Task<PollResult<SunatDocumento>> EmitidosController::esperarEstadoFinal(
    qint64 id, std::function<void(const QString &)> alEstado, FactDocumentType tipo)
{
    if (m_disposed)
        throw CancelledException();
    PollRules<SunatDocumento> rules;
    // The callback is captured by value, so each question the poll asks has its own copy to pass
    // on.
    rules.ask = [this, id, tipo, alEstado] { return preguntarEstado(id, tipo, alEstado); };
    rules.isFinal = [](const SunatDocumento &d) { return estadoSunatEsFinal(d.sunatStatus); };
    rules.schedule = programaEsperaEstadoFinal();
    rules.deadline = m_tiempos.plazoEstadoFinal;
    rules.rateLimited = &esErrorRateLimitFacturacion;
    // Under this controller's scope (the poll nests its own in it), so
    // dispose() ends the wait as the controller's end does.
    const auto start = [this, &rules] { return pollUntilFinal(this, std::move(rules)); };
    // start moves the rules out, so it can be run only once; the rules live in this coroutine's
    // frame, which outlasts the awaited poll.
    QCoro::Task<PollResult<SunatDocumento>> polling = bajoAlcance(start);
    PollResult<SunatDocumento> result = co_await std::move(polling);
    co_return result;
}

// A failed issue goes to the caller and skips the reload. Once the note is issued, a failed reload
// ends up in m_error and the reply is still returned, so the caller does not take an issued note
// for a failed one.
QCoro::Task<QJsonObject> EmitidosController::emitirNota(bool credito, OrderedJsonObject payload)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> sending = credito ? m_repository.crearNotaCredito(payload)
                                               : m_repository.crearNotaDebito(payload);
    QJsonObject reply = co_await std::move(sending);
    // Issued: the caller gets the reply even if the controller went meanwhile.
    if (!alive || m_disposed)
        co_return reply;
    QCoro::Task<void> reloading = refresh();
    co_await std::move(reloading);
    co_return reply;
}

QCoro::Task<QJsonObject> EmitidosController::crearNotaCredito(OrderedJsonObject payload)
{
    return emitirNota(true, std::move(payload));
}

QCoro::Task<QJsonObject> EmitidosController::crearNotaDebito(OrderedJsonObject payload)
{
    return emitirNota(false, std::move(payload));
}
