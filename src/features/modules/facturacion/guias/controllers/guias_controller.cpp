/*
 * Keeps the list of dispatch guides and its filters, watches the guides still in transit, and runs
 * queries, issues and downloads under time limits. Loads share one running task, and a filter
 * change during a load asks it for another round. A load that ends with rows or an error starts or
 * stops the polling, whose passes merge fresh states into the rows by id. Apart from the list, a
 * map keeps carrier guides pending until their trip is registered and their PDF settled. After a
 * wait, an alive guard tells whether the controller may still be touched.
 */
#include "features/modules/facturacion/guias/controllers/guias_controller.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "core/async/alive_guard.h"
#include "core/time/poll.h"

#include <QPointer>

#include <cmath>

namespace {

const QString &guiasTag()
{
    static const QString tag = QStringLiteral("[GuiasController]");
    return tag;
}

QString guiasDemoraLista()
{
    return QStringLiteral("La carga de guías se demoró demasiado (timeout).");
}

QString guiasDemoraRegistradas()
{
    return QStringLiteral("La carga de guías registradas se demoró demasiado (timeout).");
}

QString guiasDemoraDetalle()
{
    return QStringLiteral("La consulta de la guía se demoró demasiado (timeout).");
}

QString guiasDemoraEstado()
{
    return QStringLiteral("La consulta del estado de la guía se demoró demasiado (timeout).");
}

QString guiasDemoraArchivo()
{
    return QStringLiteral("La descarga de la guía se demoró demasiado (timeout).");
}

// An issue may have reached the service: the caller must ask before sending again.
QString guiasDemoraEmision()
{
    return QStringLiteral("La guía no respondió a tiempo (timeout): revisá su estado antes de volver a enviarla.");
}

std::optional<qint64> guiaIdNumerico(const QJsonObject &row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    if (!id.isDouble() || !std::isfinite(id.toDouble()) || std::abs(id.toDouble()) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(id.toDouble()));
}

bool guiaEnTransito(const QJsonObject &row)
{
    return estadoSunatEsEnTransito(estadoSunatRegistroEfectivo(row));
}

} // namespace

// A new description under an unchanged status counts as a change, while spaces at its ends do not.
// Differences in other fields are ignored, so a polling pass then leaves the row as it was.
bool guiaSunatCambio(const QJsonObject &anterior, const QJsonObject &fresca)
{
    if (claveEstadoSunat(estadoSunatRegistroEfectivo(anterior)) != claveEstadoSunat(estadoSunatRegistroEfectivo(fresca)))
        return true;
    const auto descripcion = [](const QJsonObject &row) {
        return json::text(row.value(QLatin1String("sunat_description"))).trimmed();
    };
    return descripcion(anterior) != descripcion(fresca);
}

// Fresh values win key by key, and keys found only in the old row survive: {id: 7, total: 5}
// merged with {id: 7, sunat_status: X} keeps its total. This matters because a state answer may
// hold fewer fields than the list row. A null in the fresh row overwrites too.
QJsonObject guiaFusionada(const QJsonObject &anterior, const QJsonObject &fresca)
{
    QJsonObject copia = anterior;
    for (auto it = fresca.begin(); it != fresca.end(); ++it)
        copia.insert(it.key(), it.value());
    // Worked out from the merged row and written last, so the effective status replaces whatever
    // raw value the merge brought in.
    copia.insert(QStringLiteral("sunat_status"), estadoSunatRegistroEfectivo(copia));
    return copia;
}

GuiasController::GuiasController(GuiasFacturacionApi &api, Limites limites, QObject *parent)
    : QObject(parent), m_api(api), m_limites(limites)
{
}

GuiasController::~GuiasController() = default;

void GuiasController::dispose()
{
    m_polling.reset();
}

// ---- the list ----

QCoro::Task<void> GuiasController::cargar()
{
    // A caller that arrives while a load is running joins it instead of sending a second request.
    return m_cargaEnCurso.run([this] { return cargarHastaAlDia(); });
}

QCoro::Task<void> GuiasController::cargarHastaAlDia()
{
    const AliveGuard alive(this);
    do {
        // Cleared before the load, not after it, so that a filter change made during the wait is
        // still seen by the loop condition. Three changes during one load cost a single further
        // round, which uses the last filters.
        m_recargaPendiente = false;
        co_await cargarUnaVez();
        if (!alive)
            co_return;
    } while (m_recargaPendiente);
    // Guides in transit get their first pass now, not one interval later.
    if (m_polling)
        startDetached(actualizarEstadosSunatEnTransito(true), guiasTag());
}

QCoro::Task<void> GuiasController::cargarUnaVez()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    GuiasFacturacionApi &api = m_api;
    // Copied before the wait, so the request keeps the filters in force when this round began;
    // later changes are left to the next round.
    const std::optional<QString> desde = m_fechaDesde;
    const std::optional<QString> hasta = m_fechaHasta;
    const std::optional<QString> tipo = m_tipo;
    const std::optional<QString> status = m_sunatStatus;
    const std::chrono::milliseconds limite = m_limites.lista;
    // One limit serves twice, as the request's own deadline and as that of the wait around it,
    // which supplies the text for a time-out.
    std::function<QCoro::Task<QList<QJsonObject>>()> work = [&api, desde, hasta, tipo, status, limite] {
        return withTimeout(
            [&] { return api.listarGuias(desde, hasta, tipo, GuiasFacturacionApi::kLimiteGuias, status, limite); }, limite,
            guiasDemoraLista());
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return textoFalloFacturacion(e); };
    const OperationOutcome<QList<QJsonObject>> outcome = co_await runOperation(alive, options, work);
    if (outcome.stopped()) {
        // Nothing more to load for an owner that is gone or a login that ended.
        if (alive)
            m_recargaPendiente = false;
        co_return;
    }
    // A failure leaves the earlier rows in place, so the error stands beside the old list.
    if (outcome.done())
        m_guias = *outcome.value;
    else
        m_error = outcome.error;
    m_loading = false;
    m_loaded = true;
    // Has to follow the assignment of the rows, as they decide whether polling is needed. After a
    // failed load the old rows decide.
    sincronizarPollingSunat();
    emit changed();
}

void GuiasController::cambiarFiltros()
{
    // Joining the running load would leave the new filters unapplied.
    if (m_cargaEnCurso.running()) {
        m_recargaPendiente = true;
        return;
    }
    startDetached(cargar(), guiasTag());
}

void GuiasController::filtrarPorTipo(std::optional<QString> tipo)
{
    m_tipo = std::move(tipo);
    cambiarFiltros();
}

void GuiasController::filtrarPorStatus(std::optional<QString> sunatStatus)
{
    m_sunatStatus = std::move(sunatStatus);
    cambiarFiltros();
}

void GuiasController::limpiarFiltros()
{
    // The period stays as it is; only setPeriodoMeses() changes the dates.
    m_tipo.reset();
    m_sunatStatus.reset();
    cambiarFiltros();
}

void GuiasController::setPeriodoMeses(const QSet<QString> &meses)
{
    const std::optional<RangoFechasMes> rango = rangoFechasDesdeMeses(meses);
    // Without a range both ends are unset, and the request then carries no date filter.
    const std::optional<QString> desde = rango ? std::optional<QString>(rango->desde) : std::nullopt;
    const std::optional<QString> hasta = rango ? std::optional<QString>(rango->hasta) : std::nullopt;
    // Setting the same period again does nothing while there are rows or a load is under way. With
    // an empty list and nothing running it loads again, so a repeated call can retry after a
    // failure.
    if (desde == m_fechaDesde && hasta == m_fechaHasta
        && (!m_guias.isEmpty() || m_loading || m_cargaEnCurso.running()))
        return;
    m_fechaDesde = desde;
    m_fechaHasta = hasta;
    cambiarFiltros();
}

// ---- polling of guides in transit ----

bool GuiasController::hayGuiaEnTransito() const
{
    for (const QJsonObject &row : m_guias) {
        if (guiaEnTransito(row))
            return true;
    }
    return false;
}

// May be called at any time: it starts a ticker when a guide is in transit, leaves a running one
// alone so that its interval does not start over, and drops it once no guide is in transit.
void GuiasController::sincronizarPollingSunat()
{
    if (!hayGuiaEnTransito()) {
        m_polling.reset();
        return;
    }
    if (m_polling)
        return;
    m_polling = appTimers().ticker();
    // A QPointer turns null when the controller is destroyed, so a late tick finds nothing to
    // call.
    const QPointer<GuiasController> self(this);
    m_polling->start(m_limites.intervaloPolling, [self] {
        if (self)
            self->onTickPolling();
    });
}

void GuiasController::onTickPolling()
{
    startDetached(actualizarEstadosSunatEnTransito(false), guiasTag());
}

// Makes one pass over the guides in transit, asking for them one after another. `alFinDeCarga`
// marks the pass that a finished load starts itself, as opposed to one from the ticker.
QCoro::Task<void> GuiasController::actualizarEstadosSunatEnTransito(bool alFinDeCarga)
{
    // A tick that comes during a slow pass is dropped, not queued.
    if (m_actualizandoEstados)
        co_return;
    // A tick during a load is pointless, as the load brings fresh rows. The pass at the end of a
    // load must get past this test, because cargarHastaAlDia() starts it while its own task still
    // counts as running.
    if (!alFinDeCarga && (m_loading || m_cargaEnCurso.running()))
        co_return;
    QList<qint64> ids;
    for (const QJsonObject &row : std::as_const(m_guias)) {
        const std::optional<qint64> id = guiaIdNumerico(row);
        // A guide listed twice is asked for once.
        if (id && guiaEnTransito(row) && !ids.contains(*id))
            ids << *id;
    }
    // Usually no guide is in transit any more and this turns the ticker off. Rows in transit
    // without a numeric id also end up here, and they keep it on.
    if (ids.isEmpty()) {
        sincronizarPollingSunat();
        co_return;
    }
    const AliveGuard alive(this);
    m_actualizandoEstados = true;
    bool cambio = false;
    try {
        for (const qint64 id : std::as_const(ids)) {
            const std::optional<QJsonObject> fresca = co_await refrescarEstadoGuia(id);
            if (!alive)
                co_return;
            // Neither query gave an answer: the row keeps its state and the pass goes on to the
            // next guide.
            if (!fresca)
                continue;
            // By id: a load may have replaced the list while this pass waited.
            for (QJsonObject &row : m_guias) {
                if (guiaIdNumerico(row) != id)
                    continue;
                if (guiaSunatCambio(row, *fresca)) {
                    row = guiaFusionada(row, *fresca);
                    cambio = true;
                }
                break;
            }
        }
    } catch (...) {
        // Left set, the flag would make each later pass return at once, and the states would stop
        // being refreshed.
        if (alive)
            m_actualizandoEstados = false;
        throw;
    }
    if (cambio)
        emit changed();
    // The merged states may have taken the last guide out of transit, which ends the polling here.
    sincronizarPollingSunat();
    m_actualizandoEstados = false;
}

// Asks for the state first and falls back to the full detail, giving none when both fail. Ordinary
// failures are swallowed so that one guide does not end the whole pass; a cancellation is passed
// on and does end it.
QCoro::Task<std::optional<QJsonObject>> GuiasController::refrescarEstadoGuia(qint64 id)
{
    const AliveGuard alive(this);
    GuiasFacturacionApi &api = m_api;
    const std::chrono::milliseconds limiteEstado = m_limites.estado;
    const std::chrono::milliseconds limiteDetalle = m_limites.detalle;
    try {
        QCoro::Task<QJsonObject> asking =
            withTimeout([&] { return api.consultarEstadoGuia(id, limiteEstado); }, limiteEstado, guiasDemoraEstado());
        QJsonObject fresca = co_await std::move(asking);
        co_return fresca;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    // The client lives as long as the controller does.
    if (!alive)
        throw CancelledException();
    // The detail has its own limit, so a guide that answers neither query can hold up the pass for
    // both limits added together.
    try {
        QCoro::Task<QJsonObject> asking =
            withTimeout([&] { return api.obtenerGuia(id, limiteDetalle); }, limiteDetalle, guiasDemoraDetalle());
        QJsonObject fresca = co_await std::move(asking);
        co_return fresca;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    co_return std::nullopt;
}

// ---- registered carrier guides ----

QCoro::Task<void> GuiasController::refreshRegistradasExternas()
{
    const AliveGuard alive(this);
    // Numbers the calls so that overlapping ones do not mix. If call 1 answers after call 2 has
    // begun, it finds 2 here and leaves the rows, the error and the loading flag to call 2.
    const quint64 generacion = ++m_generacionRegistradas;
    m_loadingRegistradas = true;
    emit changed();
    GuiasFacturacionApi &api = m_api;
    const std::chrono::milliseconds limite = m_limites.registradas;
    std::function<QCoro::Task<QList<GuiaRegistradaExterna>>()> work = [&api, limite] {
        return withTimeout([&] { return api.listarGrtRegistradasExternas(limite); }, limite, guiasDemoraRegistradas());
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return textoFalloFacturacion(e); };
    const OperationOutcome<QList<GuiaRegistradaExterna>> outcome = co_await runOperation(alive, options, work);
    // A newer call's answer is the one that counts.
    if (outcome.stopped() || generacion != m_generacionRegistradas)
        co_return;
    if (outcome.done()) {
        m_registradasExternas = *outcome.value;
        m_registradasCargadas = true;
        m_registradasError.reset();
    } else {
        // The rows of an earlier success are kept beside the error.
        m_registradasError = outcome.error;
    }
    m_loadingRegistradas = false;
    emit changed();
}

// ---- forwarding ----

QCoro::Task<QJsonObject> GuiasController::obtenerGuia(qint64 id)
{
    const std::chrono::milliseconds limite = m_limites.detalle;
    return withTimeout([&] { return m_api.obtenerGuia(id, limite); }, limite, guiasDemoraDetalle());
}

QCoro::Task<QByteArray> GuiasController::descargarPdf(qint64 id)
{
    const std::chrono::milliseconds limite = m_limites.archivos;
    return withTimeout([&] { return m_api.downloadGuiaPdf(id, limite); }, limite, guiasDemoraArchivo());
}

QCoro::Task<QByteArray> GuiasController::descargarXml(qint64 id)
{
    const std::chrono::milliseconds limite = m_limites.archivos;
    return withTimeout([&] { return m_api.downloadGuiaXml(id, limite); }, limite, guiasDemoraArchivo());
}

QCoro::Task<QList<GuiaCatalogoOpcion>> GuiasController::listarMotivosTraslado()
{
    // The client's own deadline: a time-out falls back to the built-in list.
    return m_api.listarMotivosTrasladoGuia(m_limites.catalogo);
}

// ---- issuing and correcting ----

QCoro::Task<QJsonObject> GuiasController::trasEmitir(QCoro::Task<QJsonObject> emitiendo, bool esperarRecarga)
{
    const AliveGuard alive(this);
    QJsonObject respuesta = co_await std::move(emitiendo);
    // Issued: the answer goes back even when the controller is gone.
    if (!alive)
        co_return respuesta;
    if (!esperarRecarga) {
        startDetached(cargar(), guiasTag());
        co_return respuesta;
    }
    QCoro::Task<void> recargando = cargar();
    co_await std::move(recargando);
    co_return respuesta;
}

QCoro::Task<QJsonObject> GuiasController::crearGuiaRemision(OrderedJsonObject body)
{
    const std::chrono::milliseconds limite = m_limites.emision;
    QCoro::Task<QJsonObject> emitiendo =
        withTimeout([&] { return m_api.crearGuiaRemision(body, limite); }, limite, guiasDemoraEmision());
    return trasEmitir(std::move(emitiendo), false);
}

QCoro::Task<QJsonObject> GuiasController::crearGuiaTransportista(OrderedJsonObject body)
{
    const std::chrono::milliseconds limite = m_limites.emision;
    QCoro::Task<QJsonObject> emitiendo =
        withTimeout([&] { return m_api.crearGuiaTransportista(body, limite); }, limite, guiasDemoraEmision());
    return trasEmitir(std::move(emitiendo), false);
}

QCoro::Task<QJsonObject> GuiasController::actualizarGuia(qint64 id, OrderedJsonObject body)
{
    const std::chrono::milliseconds limite = m_limites.emision;
    QCoro::Task<QJsonObject> emitiendo =
        withTimeout([&] { return m_api.actualizarGuia(id, body, limite); }, limite, guiasDemoraEmision());
    return trasEmitir(std::move(emitiendo), true);
}

// ---- carrier's guides pending on their trip ----

namespace {

constexpr int kIntentosPdfViaje = 10;

} // namespace

std::optional<GuiaTransportistaPendiente> GuiasController::guiaPendienteDelViaje(qint64 idServicio) const
{
    const auto it = m_pendientesPorViaje.find(idServicio);
    if (it == m_pendientesPorViaje.end())
        return std::nullopt;
    return it->second;
}

// An entry is kept only while something is still owed. With the trip registered and the PDF
// settled it is erased, and adjuntarPdfPendiente() reads a missing entry as nothing left to do.
void GuiasController::guardarGuiaPendiente(qint64 idServicio, const GuiaTransportistaPendiente &guia)
{
    if (guia.viajeRegistrado && guia.pdfResuelto)
        m_pendientesPorViaje.erase(idServicio);
    else
        m_pendientesPorViaje[idServicio] = guia;
}

bool GuiasController::adjuntandoPdf(qint64 idServicio) const
{
    const auto it = m_pdfPorViaje.find(idServicio);
    // Finding an entry is not enough, since it can outlast its run.
    return it != m_pdfPorViaje.end() && it->second.running();
}

QCoro::Task<bool> GuiasController::adjuntarPdfPendiente(qint64 idServicio,
                                                        std::function<QCoro::Task<void>(QByteArray)> subir)
{
    const std::optional<GuiaTransportistaPendiente> pendiente = guiaPendienteDelViaje(idServicio);
    // True also covers the cases with nothing to fetch: no pending guide, one without an id, or a
    // PDF already settled.
    if (!pendiente || !pendiente->id || pendiente->pdfResuelto)
        co_return true;
    const qint64 guiaId = *pendiente->id;
    // Each trip has its own running task, so different trips proceed side by side while a second
    // call for the same trip joins the first. The joined call's own `subir` is then not used.
    QCoro::Task<bool> adjuntando = m_pdfPorViaje[idServicio].run(
        [this, idServicio, guiaId, subir] { return pedirYSubirPdf(idServicio, guiaId, subir); });
    co_return co_await std::move(adjuntando);
}

QCoro::Task<bool> GuiasController::pedirYSubirPdf(qint64 idServicio, qint64 guiaId,
                                                  std::function<QCoro::Task<void>(QByteArray)> subir)
{
    const AliveGuard alive(this);
    const std::chrono::milliseconds limite = m_limites.pdfViaje;
    PollRules<QByteArray> rules;
    rules.ask = [this, guiaId, limite] {
        // The download inside carries the limit for files as well, so the shorter of the two ends
        // an ask.
        return withTimeout([this, guiaId] { return descargarPdf(guiaId); }, limite, guiasDemoraArchivo());
    };
    rules.isFinal = [](const QByteArray &bytes) { return !bytes.isEmpty(); };
    // 2 + i seconds after the i-th ask failed; an empty answer is asked again at once.
    for (int i = 0; i < kIntentosPdfViaje; ++i)
        rules.schedule.intervals.push_back(std::chrono::seconds(2 + i));
    rules.schedule.afterAnswer = std::chrono::milliseconds(0);
    // Ten asks leave nine gaps of 2 to 10 seconds, so if they all fail the waiting between them
    // comes to 54 seconds, besides the time the asks themselves take.
    rules.maxAsks = kIntentosPdfViaje;
    // The asks bound it; each download has its own deadline.
    rules.deadline = std::chrono::hours(1);
    QCoro::Task<PollResult<QByteArray>> pidiendo = pollUntilFinal(this, std::move(rules));
    const PollResult<QByteArray> leido = co_await std::move(pidiendo);
    if (!alive)
        throw CancelledException();
    const bool llego = leido.outcome == PollOutcome::final && leido.answer;
    if (llego) {
        // A failed upload throws from here before the PDF is marked as settled, so the guide stays
        // pending and a later call can try again.
        QCoro::Task<void> subiendo = subir(*leido.answer);
        co_await std::move(subiendo);
        if (!alive)
            throw CancelledException();
    }
    // The entry is read again because it may have changed during the waits; writing back an
    // earlier copy could undo a trip registered meanwhile. The PDF is marked as settled even when
    // none arrived, which ends further attempts, and the false result tells the caller so.
    if (std::optional<GuiaTransportistaPendiente> g = guiaPendienteDelViaje(idServicio)) {
        g->pdfResuelto = true;
        guardarGuiaPendiente(idServicio, *g);
    }
    co_return llego;
}
