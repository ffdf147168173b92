#pragma once

#include "core/async/async_result.h"
#include "core/async/counted_slot.h"
#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DocumentosServiciosRepository;

// How downloaded documents become thumbnails. The UI library gives the real
// ones (documentosServiciosRasterReal); without them nothing is drawn.
struct DocumentosServiciosRaster
{
    // A PNG of a PDF's first page fitted into width × height; none when it
    // cannot be drawn in time.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray, double, double)> pdf;
    // A picture as it is, none for anything else.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> otro;
};

// The dossiers' state for one login: the dossier list of the chosen dates,
// the active blocks and PDF preferences (local store and the service's), the
// cached dossiers, previews and thumbnails, three download places and one
// render place, and the mass-download flag that pauses previews. Caches hold
// the pending result itself, so callers of one key share one download and
// one render; a failure is never kept (its own waiters share it).
class DocumentosServiciosController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxDownloadConcurrent = 3;
    static constexpr int kMaxRasterConcurrent = 1;
    // PDFs above this many bytes get no thumbnail (exactly this many still do).
    static constexpr qsizetype kMaxPdfThumbBytes = 3 * 1024 * 1024;

    static inline const QString kKeyBloques = QStringLiteral("documentos_servicios.bloques_activos");
    static inline const QString kKeyCabecera = QStringLiteral("documentos_servicios.pdf_con_cabecera");
    static inline const QString kKeyNombreDocumento = QStringLiteral("documentos_servicios.pdf_con_nombre_documento");
    static inline const QString kKeyPlantilla = QStringLiteral("documentos_servicios.pdf_nombre_plantilla");
    static inline const QString kKeyEmpresa = QStringLiteral("documentos_servicios.pdf_nombre_empresa");

    explicit DocumentosServiciosController(DocumentosServiciosRepository &repository,
                                           DocumentosServiciosRaster raster = {}, QObject *parent = nullptr);
    ~DocumentosServiciosController() override;

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<ExpedienteServicioResumen> &expedientes() const { return m_expedientes; }
    const QStringList &bloquesActivos() const { return m_bloquesActivos; }
    bool pdfConCabecera() const { return m_pdfConCabecera; }
    bool pdfConNombreDocumento() const { return m_pdfConNombreDocumento; }
    const QString &plantillaNombre() const { return m_plantillaNombre; }
    const QString &nombreEmpresa() const { return m_nombreEmpresa; }
    bool descargaMasivaActiva() const { return m_descargaMasivaActiva; }
    int descargasActivas() const { return m_descargas.active(); }
    int descargasEnEspera() const { return m_descargas.waiting(); }
    int rasterActivos() const { return m_raster.active(); }
    int rasterEnEspera() const { return m_raster.waiting(); }
    DocumentosServiciosRepository &repository() const { return m_repository; }

    // Never fails; a failure ends in error(). Overlapping loads: only the
    // newest sets the list and the error and empties the caches.
    QCoro::Task<void> cargar(QString desde, QString hasta, bool reloadPrefs);
    QCoro::Task<ExpedienteServicioDetalle> detalle(qint64 idServicio);
    std::optional<ExpedienteServicioDetalle> peekDetalle(qint64 idServicio) const;
    // Never fails.
    QCoro::Task<std::optional<QByteArray>> previewPrimerDocumento(qint64 idServicio, std::optional<QString> ecoEspecificaKey,
                                                                  std::optional<QString> ecoGenericaKey,
                                                                  std::optional<QString> ecoGrupoKey, double maxHeight,
                                                                  double maxWidth);
    QCoro::Task<std::optional<QByteArray>> thumbnailDocumento(DocumentoExpediente documento, qint64 idServicio,
                                                              double maxWidth = 120, double maxHeight = 160);
    QCoro::Task<std::optional<QByteArray>> downloadDocumento(DocumentoExpediente documento, qint64 idServicio);
    void guardarPreferenciasPdf(bool pdfConCabecera, bool pdfConNombreDocumento, const QString &plantilla);
    QCoro::Task<void> guardarBloques(QStringList bloques);
    void actualizarNombreEmpresa(const QString &nombre);
    void beginMassDownload();
    void endMassDownload();

signals:
    void changed();

private:
    // A cached result: bytes, or nothing to show; `conservar` false for a
    // failed download or render, which leaves no entry.
    struct Imagen
    {
        std::optional<QByteArray> bytes;
        bool conservar = true;
    };
    struct Pendiente
    {
        quint64 numero = 0;
        AsyncResult<Imagen> resultado;
    };
    using Cache = QHash<QString, Pendiente>;

    QCoro::Task<void> cargarBloquesPrefs();
    void cargarPrefsPdfLocal();
    void vaciarCaches();
    QCoro::Task<Imagen> thumbnailInterno(DocumentoExpediente documento, qint64 idServicio, double maxWidth,
                                         double maxHeight);
    QCoro::Task<Imagen> producirThumbnail(DocumentoExpediente documento, qint64 idServicio, double maxWidth,
                                          double maxHeight);
    QCoro::Task<Imagen> producirPreview(qint64 idServicio, std::optional<QString> especifica,
                                        std::optional<QString> generica, std::optional<QString> grupo,
                                        double maxHeight, double maxWidth);
    // Runs `work` into a new entry of `cache` (which it also returns).
    AsyncResult<Imagen> iniciar(Cache DocumentosServiciosController::*cache, const QString &key,
                                std::function<QCoro::Task<Imagen>()> work);
    QCoro::Task<void> completar(Cache DocumentosServiciosController::*cache, QString key, quint64 numero,
                                std::function<QCoro::Task<Imagen>()> work, AsyncResult<Imagen> resultado);
    QCoro::Task<Imagen> rasterThumb(QByteArray bytes, double maxWidth, double maxHeight);

    DocumentosServiciosRepository &m_repository;
    DocumentosServiciosRaster m_rasterFns;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<ExpedienteServicioResumen> m_expedientes;
    QStringList m_bloquesActivos;
    bool m_pdfConCabecera = true;
    bool m_pdfConNombreDocumento = true;
    QString m_plantillaNombre;
    QString m_nombreEmpresa;
    QHash<qint64, ExpedienteServicioDetalle> m_detalleCache;
    Cache m_thumbnailCache;
    Cache m_previewCache;
    bool m_descargaMasivaActiva = false;
    CountedSlot m_descargas;
    CountedSlot m_raster;
    quint64 m_generacionCarga = 0;
    quint64 m_generacionCaches = 0;
    quint64 m_numeroEntrada = 0;
};
