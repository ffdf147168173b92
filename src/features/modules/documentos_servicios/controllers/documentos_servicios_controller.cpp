/*
 * Holds the dossier state of one login: the list, the active blocks, the PDF preferences, and
 * caches of dossiers, previews and thumbnails. A preview goes through iniciar and completar to
 * producirPreview, which gets the dossier, picks its first visible document and passes through the
 * same pair again for the thumbnail. That step downloads the bytes in a download place, then draws
 * them in the render place. The work is coroutines that can outlast the controller, so an
 * AliveGuard is checked after a wait before members are touched. Generation counters and entry
 * numbers show a late answer that the state it started from has been replaced.
 */
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"

#include "core/async/alive_guard.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/time/timers.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/picture_header.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_filename_template.h"
#include "features/modules/documentos_servicios/repositories/documentos_servicios_repository.h"
#include "services/storage/preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Lets pending frames paint before and after a render.
QCoro::Task<void> yieldToUi()
{
    co_await appTimers().sleep(0ms);
    co_await appTimers().sleep(1ms);
}

// Rounds to a whole number, so 119.6 and 120.2 both become "120" and lead to the same cache key.
QString medida(double v)
{
    return QString::number(qint64(std::llround(v)));
}

// The size part of the cache keys, width first: 120 and 160 give "120x160". Sizes that round alike
// share one entry, drawn at the first caller's exact size.
QString tamano(double maxWidth, double maxHeight)
{
    return medida(maxWidth) + QLatin1Char('x') + medida(maxHeight);
}

// The local block list; none when absent, empty or unreadable.
std::optional<QStringList> listaLocal()
{
    const std::optional<QString> guardada = PreferenceStore::getString(DocumentosServiciosController::kKeyBloques);
    if (!guardada)
        return std::nullopt;
    // Broken JSON parses to a null document, which is not an array, so it ends as none without a
    // separate error check.
    const QJsonDocument doc = QJsonDocument::fromJson(guardada->toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QStringList claves;
    for (const QJsonValue &v : doc.array())
        if (v.isString())
            claves.append(v.toString());
    if (claves.isEmpty())
        return std::nullopt;
    return DocumentosServiciosConfig::normalizarSeleccion(claves);
}

// Writes the compact JSON array that listaLocal() reads back, for example ["a","b"].
void guardarListaLocal(const QStringList &claves)
{
    PreferenceStore::setString(DocumentosServiciosController::kKeyBloques,
                               QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(claves)).toJson(QJsonDocument::Compact)));
}

} // namespace

// Starts on the default blocks and template and reads nothing from the store; stored values arrive
// with cargarBloquesPrefs(). Only the render slot is given yieldToUi.
DocumentosServiciosController::DocumentosServiciosController(DocumentosServiciosRepository &repository,
                                                             DocumentosServiciosRaster raster, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_rasterFns(std::move(raster))
    , m_bloquesActivos(DocumentosServiciosConfig::seleccionPorDefecto())
    , m_plantillaNombre(DocumentosServiciosFilenameTemplate::kPorDefecto)
    , m_descargas(kMaxDownloadConcurrent)
    , m_raster(kMaxRasterConcurrent, yieldToUi)
{
}

DocumentosServiciosController::~DocumentosServiciosController()
{
    // Waiters for a place end now, while the members they may touch still exist.
    m_descargas.close();
    m_raster.close();
}

QCoro::Task<void> DocumentosServiciosController::cargar(QString desde, QString hasta, bool reloadPrefs)
{
    const AliveGuard alive(this);
    // Taken before the first wait. With loads 4 and 5 running, load 4 finds the counter at 5 and
    // drops its answer, whichever of them ends first.
    const quint64 generacion = ++m_generacionCarga;
    m_loading = true;
    m_error.reset();
    emit changed();
    std::optional<ExpedientesListResponse> lista;
    std::exception_ptr fallo;
    try {
        // An empty selection forces a read of the preferences even when the caller did not ask for
        // one.
        if (reloadPrefs || m_bloquesActivos.isEmpty()) {
            co_await cargarBloquesPrefs();
            if (!alive)
                co_return;
        }
        ExpedientesListResponse r = co_await m_repository.listarExpedientes(desde, hasta);
        lista = std::move(r);
    } catch (...) {
        fallo = std::current_exception();
    }
    // Stopped with the login, or a newer load owns the list, the error and the caches.
    if (!alive || isCancellation(fallo) || generacion != m_generacionCarga)
        co_return;
    // A new list takes the caches with it, so dossiers are asked for again instead of shown as
    // they were before the load. A failed load leaves the previous list and caches in place beside
    // the error.
    if (lista) {
        m_expedientes = std::move(lista->items);
        vaciarCaches();
    } else {
        m_error = textoPropioDelFallo(fallo);
    }
    m_loading = false;
    emit changed();
}

// A flag that was never stored counts as true. The template is normalised even when absent, so the
// member never holds a raw stored value. Emits nothing; that is left to the caller.
void DocumentosServiciosController::cargarPrefsPdfLocal()
{
    m_pdfConCabecera = PreferenceStore::getBool(kKeyCabecera).value_or(true);
    m_pdfConNombreDocumento = PreferenceStore::getBool(kKeyNombreDocumento).value_or(true);
    m_plantillaNombre =
        DocumentosServiciosFilenameTemplate::normalizarPlantilla(PreferenceStore::getString(kKeyPlantilla).value_or(QString()));
    m_nombreEmpresa = PreferenceStore::getString(kKeyEmpresa).value_or(QString()).trimmed();
}

// Chooses the blocks in this order: a non-empty list from the service, the local list, the
// defaults if the service answered with an empty list, and the current selection if it failed. A
// cancellation or a vanished controller ends in CancelledException.
QCoro::Task<void> DocumentosServiciosController::cargarBloquesPrefs()
{
    const AliveGuard alive(this);
    cargarPrefsPdfLocal();
    std::optional<DocumentosServiciosPrefs> servidor;
    try {
        DocumentosServiciosPrefs p = co_await m_repository.getBloquesPrefs();
        servidor = std::move(p);
    } catch (const CancelledException &) {
        // Passed on, because a cancelled login must stop the caller too and not look like a
        // service without preferences.
        throw;
    } catch (...) {
        // The service's preferences are a nicety: local values, else the current ones.
    }
    if (!alive)
        throw CancelledException();
    if (servidor && !servidor->bloquesActivos.isEmpty()) {
        m_bloquesActivos = DocumentosServiciosConfig::normalizarSeleccion(servidor->bloquesActivos);
        // Keeps the local copy equal to the service's, so a later failed read falls back to the
        // latest known selection.
        guardarListaLocal(m_bloquesActivos);
        co_return;
    }
    const std::optional<QStringList> local = listaLocal();
    if (local)
        m_bloquesActivos = *local;
    else if (servidor)
        m_bloquesActivos = DocumentosServiciosConfig::seleccionPorDefecto();
}

void DocumentosServiciosController::vaciarCaches()
{
    // Tells a detalle() still waiting that its answer predates this point. Preview and thumbnail
    // work in progress is not stopped: its waiters hold the result themselves and still receive
    // it.
    ++m_generacionCaches;
    m_detalleCache.clear();
    m_thumbnailCache.clear();
    m_previewCache.clear();
}

// Only finished dossiers are cached, so two simultaneous calls for an uncached id each ask the
// repository. A failure reaches the caller and stores nothing.
QCoro::Task<ExpedienteServicioDetalle> DocumentosServiciosController::detalle(qint64 idServicio)
{
    const AliveGuard alive(this);
    const auto it = m_detalleCache.constFind(idServicio);
    if (it != m_detalleCache.constEnd()) {
        bool hayPagos = false;
        bool todosSinGenerica = true;
        for (const DocumentoExpediente &d : it->documentos) {
            if (d.bloque != QLatin1String("pagos"))
                continue;
            hayPagos = true;
            if (!d.economicoGenerica.value_or(QString()).trimmed().isEmpty())
                todosSinGenerica = false;
        }
        // Two payments that both lack the concept cause a new request; if one of them has it, or
        // there are no payments at all, the cached dossier serves. Should the new answer lack it
        // as well, it is stored but the next call asks again.
        if (!(hayPagos && todosSinGenerica)) {
            ExpedienteServicioDetalle cached = *it;
            co_return cached;
        }
        // Payments without their concept come from an older answer: ask again.
        m_detalleCache.remove(idServicio);
    }
    // Read before the wait, so that a vaciarCaches() during the request shows up as a different
    // number afterwards.
    const quint64 generacion = m_generacionCaches;
    ExpedienteServicioDetalle d = co_await m_repository.obtenerExpediente(idServicio);
    if (!alive)
        throw CancelledException();
    // A list loaded meanwhile emptied the caches: this answer is older than it.
    if (generacion == m_generacionCaches) {
        m_detalleCache.insert(idServicio, d);
        emit changed();
    }
    co_return d;
}

// Looks in the cache only and never starts a request. It skips the payments test of detalle(), so
// it can return a dossier that detalle() would ask for again.
std::optional<ExpedienteServicioDetalle> DocumentosServiciosController::peekDetalle(qint64 idServicio) const
{
    const auto it = m_detalleCache.constFind(idServicio);
    if (it == m_detalleCache.constEnd())
        return std::nullopt;
    return *it;
}

AsyncResult<DocumentosServiciosController::Imagen>
DocumentosServiciosController::iniciar(Cache DocumentosServiciosController::*cache, const QString &key,
                                       std::function<QCoro::Task<Imagen>()> work)
{
    Pendiente p;
    p.numero = ++m_numeroEntrada;
    (this->*cache).insert(key, p);
    startDetached(completar(cache, key, p.numero, std::move(work), p.resultado),
                  QStringLiteral("[DocumentosServiciosController]"));
    // Returned from the local copy, since the cache entry may already have been removed by now.
    return p.resultado;
}

// Runs the work and settles the shared result, with a value or with the failure. The cache is
// reached through a member pointer, so it is used only while the controller lives.
QCoro::Task<void> DocumentosServiciosController::completar(Cache DocumentosServiciosController::*cache, QString key,
                                                           quint64 numero, std::function<QCoro::Task<Imagen>()> work,
                                                           AsyncResult<Imagen> resultado)
{
    const AliveGuard alive(this);
    std::optional<Imagen> imagen;
    std::exception_ptr fallo;
    try {
        Imagen i = co_await work();
        imagen = std::move(i);
    } catch (...) {
        fallo = std::current_exception();
    }
    // Without a failure `imagen` is set, so reading it here is valid. The entry goes before the
    // result is settled: a waiter that resumes and asks again then starts new work instead of
    // meeting the old failure.
    if (alive && (fallo || !imagen->conservar)) {
        // A failure is never kept: the next caller tries again.
        const auto it = (this->*cache).constFind(key);
        // The key may belong to a newer entry. If entry 7 was emptied with the caches and the key
        // was asked for again as entry 8, a failure of 7 must leave 8 alone.
        if (it != (this->*cache).constEnd() && it->numero == numero)
            (this->*cache).remove(key);
    }
    // Done even when the controller is gone, as callers may still be waiting on this result.
    if (fallo)
        resultado.setError(fallo);
    else
        resultado.setValue(std::move(*imagen));
}

QCoro::Task<std::optional<QByteArray>>
DocumentosServiciosController::previewPrimerDocumento(qint64 idServicio, std::optional<QString> ecoEspecificaKey,
                                                      std::optional<QString> ecoGenericaKey,
                                                      std::optional<QString> ecoGrupoKey, double maxHeight,
                                                      double maxWidth)
{
    // Answers none without creating an entry, so the same preview can be produced once the mass
    // download ends. Previews already running go on.
    if (m_descargaMasivaActiva)
        co_return std::nullopt;
    // Service 7 with group "A", no generic key, specific key "B" and size 120 by 160 gives
    // "7|preview|A||B|120x160". An absent key and an empty one read the same. The active blocks
    // are not part of it, hence the clearing in guardarBloques().
    const QString key = QString::number(idServicio) + QStringLiteral("|preview|") + ecoGrupoKey.value_or(QString())
        + QLatin1Char('|') + ecoGenericaKey.value_or(QString()) + QLatin1Char('|') + ecoEspecificaKey.value_or(QString())
        + QLatin1Char('|') + tamano(maxWidth, maxHeight);
    AsyncResult<Imagen> resultado;
    const auto it = m_previewCache.constFind(key);
    if (it != m_previewCache.constEnd()) {
        resultado = it->resultado;
    } else {
        std::function<QCoro::Task<Imagen>()> work = [this, idServicio, ecoEspecificaKey, ecoGenericaKey, ecoGrupoKey,
                                                     maxHeight, maxWidth] {
            return producirPreview(idServicio, ecoEspecificaKey, ecoGenericaKey, ecoGrupoKey, maxHeight, maxWidth);
        };
        resultado = iniciar(&DocumentosServiciosController::m_previewCache, key, std::move(work));
    }
    std::optional<QByteArray> bytes;
    try {
        const Imagen imagen = co_await resultado;
        bytes = imagen.bytes;
    } catch (...) {
        // Never fails: no preview.
    }
    co_return bytes;
}

QCoro::Task<DocumentosServiciosController::Imagen>
DocumentosServiciosController::producirPreview(qint64 idServicio, std::optional<QString> especifica,
                                               std::optional<QString> generica, std::optional<QString> grupo,
                                               double maxHeight, double maxWidth)
{
    const AliveGuard alive(this);
    // Copied before the wait, so one preview uses one selection throughout. If guardarBloques()
    // changes it meanwhile, it also drops this entry.
    const QStringList bloques = m_bloquesActivos;
    ExpedienteServicioDetalle d = co_await detalle(idServicio);
    if (!alive)
        throw CancelledException();
    const QList<DocumentoExpediente> visibles =
        DocumentosServiciosConfig::docsVisiblesEnPantalla(d.documentos, bloques, especifica, generica, grupo);
    // Kept by default: the empty answer stays cached until the previews are cleared.
    if (visibles.isEmpty())
        co_return Imagen{};
    // Passes `conservar` upwards, so a refused download leaves neither a thumbnail entry nor a
    // preview entry.
    Imagen imagen = co_await thumbnailInterno(visibles.first(), idServicio, maxWidth, maxHeight);
    co_return imagen;
}

// Unlike the preview, this lets failures reach the caller and ignores the mass-download flag.
QCoro::Task<std::optional<QByteArray>> DocumentosServiciosController::thumbnailDocumento(DocumentoExpediente documento,
                                                                                         qint64 idServicio,
                                                                                         double maxWidth,
                                                                                         double maxHeight)
{
    const Imagen imagen = co_await thumbnailInterno(std::move(documento), idServicio, maxWidth, maxHeight);
    co_return imagen.bytes;
}

QCoro::Task<DocumentosServiciosController::Imagen>
DocumentosServiciosController::thumbnailInterno(DocumentoExpediente documento, qint64 idServicio, double maxWidth,
                                                double maxHeight)
{
    // Built from the document and not from the filters, so a preview and a direct request for the
    // same document and size share one entry.
    const QString key = QString::number(idServicio) + QLatin1Char('|') + DocumentosServiciosConfig::docKey(documento)
        + QLatin1Char('|') + tamano(maxWidth, maxHeight);
    AsyncResult<Imagen> resultado;
    const auto it = m_thumbnailCache.constFind(key);
    if (it != m_thumbnailCache.constEnd()) {
        resultado = it->resultado;
    } else {
        std::function<QCoro::Task<Imagen>()> work = [this, documento, idServicio, maxWidth, maxHeight] {
            return producirThumbnail(documento, idServicio, maxWidth, maxHeight);
        };
        resultado = iniciar(&DocumentosServiciosController::m_thumbnailCache, key, std::move(work));
    }
    Imagen imagen = co_await resultado;
    co_return imagen;
}

QCoro::Task<DocumentosServiciosController::Imagen>
DocumentosServiciosController::producirThumbnail(DocumentoExpediente documento, qint64 idServicio, double maxWidth,
                                                 double maxHeight)
{
    const AliveGuard alive(this);
    const std::optional<QByteArray> bytes = co_await downloadDocumento(std::move(documento), idServicio);
    if (!alive)
        throw CancelledException();
    if (!bytes) {
        // Refused by the service: nothing now, perhaps something later.
        Imagen nada;
        nada.conservar = false;
        co_return nada;
    }
    // An empty file differs from a refusal: it is remembered as nothing to show and is not
    // downloaded again while the entry lasts.
    if (bytes->isEmpty())
        co_return Imagen{};
    const QByteArray datos = *bytes;
    // Started after the yield before it: the controller may be gone by then.
    std::function<QCoro::Task<Imagen>()> render = [this, alive, datos, maxWidth, maxHeight] {
        if (!alive)
            throw CancelledException();
        return rasterThumb(datos, maxWidth, maxHeight);
    };
    Imagen imagen = co_await m_raster.run(std::move(render));
    co_return imagen;
}

QCoro::Task<DocumentosServiciosController::Imagen> DocumentosServiciosController::rasterThumb(QByteArray bytes,
                                                                                             double maxWidth,
                                                                                             double maxHeight)
{
    // Copied before the first wait: the controller may go while a render runs.
    const DocumentosServiciosRaster fns = m_rasterFns;
    Imagen imagen;
    // Anything that is not a PDF takes this branch, and its outcome is kept even when there is no
    // picture.
    if (!bytesLookLikePdf(bytes)) {
        // A picture whose header declares more than the ceiling is never decoded.
        if (pictureCeilingProblem(bytes))
            co_return imagen;
        if (fns.otro)
            imagen.bytes = co_await fns.otro(std::move(bytes));
        co_return imagen;
    }
    // The limit is 3 × 1024 × 1024 = 3145728 bytes: a PDF of that size is still drawn, one byte
    // more is not.
    if (bytes.size() > kMaxPdfThumbBytes)
        co_return imagen; // too large to render: nothing to show, and it stays so
    if (fns.pdf)
        imagen.bytes = co_await fns.pdf(bytesParaPdfEngine(bytes), maxWidth, maxHeight);
    // A PDF that does not draw in time (or at all) is not kept: it may draw later.
    imagen.conservar = imagen.bytes.has_value();
    co_return imagen;
}

// Not cached: each call downloads again. Thumbnails and direct downloads compete for the same
// three places.
QCoro::Task<std::optional<QByteArray>> DocumentosServiciosController::downloadDocumento(DocumentoExpediente documento,
                                                                                        qint64 idServicio)
{
    // The task may start after a long wait for a place, so it captures the repository and not the
    // controller. The repository therefore has to outlive the downloads.
    DocumentosServiciosRepository *repo = &m_repository;
    std::function<QCoro::Task<std::optional<QByteArray>>()> bajar = [repo, documento, idServicio] {
        return repo->downloadDocumento(documento, idServicio);
    };
    std::optional<QByteArray> bytes = co_await m_descargas.run(std::move(bajar));
    co_return bytes;
}

void DocumentosServiciosController::guardarPreferenciasPdf(bool pdfConCabecera, bool pdfConNombreDocumento,
                                                           const QString &plantilla)
{
    m_pdfConCabecera = pdfConCabecera;
    m_pdfConNombreDocumento = pdfConNombreDocumento;
    m_plantillaNombre = DocumentosServiciosFilenameTemplate::normalizarPlantilla(plantilla);
    PreferenceStore::setBool(kKeyCabecera, m_pdfConCabecera);
    PreferenceStore::setBool(kKeyNombreDocumento, m_pdfConNombreDocumento);
    PreferenceStore::setString(kKeyPlantilla, m_plantillaNombre);
    // An empty name is not written, so it cannot erase one stored earlier.
    if (!m_nombreEmpresa.isEmpty())
        PreferenceStore::setString(kKeyEmpresa, m_nombreEmpresa);
    emit changed();
}

// The new selection applies at once, in memory and in the local store, before the service is
// asked. If the save fails, the caller gets the failure and the selection stays.
QCoro::Task<void> DocumentosServiciosController::guardarBloques(QStringList bloques)
{
    const AliveGuard alive(this);
    m_bloquesActivos = DocumentosServiciosConfig::normalizarSeleccion(bloques);
    // Previews depend on the active blocks; thumbnails belong to a single document and remain
    // valid.
    m_previewCache.clear();
    emit changed();
    guardarListaLocal(m_bloquesActivos);
    const DocumentosServiciosPrefs respuesta = co_await m_repository.saveBloquesPrefs(m_bloquesActivos);
    if (!alive)
        throw CancelledException();
    // The service has the last word on the selection, but an empty answer leaves the one that was
    // sent.
    if (!respuesta.bloquesActivos.isEmpty())
        m_bloquesActivos = DocumentosServiciosConfig::normalizarSeleccion(respuesta.bloquesActivos);
    guardarListaLocal(m_bloquesActivos);
    // Cleared a second time because previews made during the wait used the sent selection, which
    // the answer may have changed.
    m_previewCache.clear();
    emit changed();
}

void DocumentosServiciosController::actualizarNombreEmpresa(const QString &nombre)
{
    const QString n = nombre.trimmed();
    // A blank name never replaces a known one, and the same name with spaces around it counts as
    // unchanged, so neither a write nor a signal follows.
    if (n.isEmpty() || n == m_nombreEmpresa)
        return;
    m_nombreEmpresa = n;
    PreferenceStore::setString(kKeyEmpresa, n);
    emit changed();
}

// A flag and not a counter: after two calls here, a single endMassDownload() already lets previews
// through again.
void DocumentosServiciosController::beginMassDownload()
{
    m_descargaMasivaActiva = true;
    emit changed();
}

void DocumentosServiciosController::endMassDownload()
{
    m_descargaMasivaActiva = false;
    emit changed();
}
