#pragma once

#include "features/finance/ui/finanzas_documento_item.h"
#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class DocumentosServiciosController;
class EmpresaRepository;
class QLabel;
class QPushButton;
class ThemedIconView;

// How a file that several documents point to enters the PDF.
enum class DocumentosDescargaArchivoMode {
    unicoPorArchivo,    // "Una vez por voucher"
    porAplicacionGasto, // "Una copia por cada gasto"
};

// The phase of a bulk run.
enum class FaseMasiva { indexando, generando, guardando, listo, error, cancelado };

// The moves a run may make: forward through gathering, merging and saving,
// to an error or a cancel from any running phase, and back to the start
// only from an error ("Reintentar"). Staying is no move.
bool faseMasivaPuedePasar(FaseMasiva desde, FaseMasiva hacia);
QString faseMasivaTexto(FaseMasiva fase);
QColor faseMasivaColor(FaseMasiva fase, const QWidget *context);

// One gathered dossier.
struct DocumentosPackedExp
{
    qint64 idServicio = 0;
    QString etiqueta; // its code, or "EXP-" and the service id
    QString cliente;
    QList<DocumentoExpediente> docs; // visible ones, in display order
};

namespace documentos_descarga_masiva {

QString etiquetaDe(const ExpedienteServicioResumen &expediente);
// The document's loader for the merge: the controller's download.
using LoaderDe = std::function<FinanzasDocumentoLoader(const DocumentoExpediente &, qint64 idServicio)>;
// Every document (porAplicacionGasto), or one item per file in the order of
// first appearance with every dossier, client and concept that shares it.
QList<FinanzasDocumentoItem> armarPdfItems(const QList<DocumentosPackedExp> &packed, DocumentosDescargaArchivoMode mode,
                                           const LoaderDe &loader);
// Documents left once each file counts once.
int documentosUnicos(const QList<DocumentosPackedExp> &packed);
// The merged file's name from the template, for the first gathered dossier.
QString nombreArchivoDescarga(const QList<DocumentosPackedExp> &packed, const QList<ExpedienteServicioResumen> &expedientes,
                              const std::optional<QString> &empresa, const QString &plantilla);
// The name the save dialog offers: made safe as a file name (no folder
// parts, no reserved device name) and cut so a folder still fits.
QString nombreSugerido(const QString &nombre);
// What the user is told when the PDF is saved: success, or a warning that
// says how many documents were left out.
QString textoGuardado(const QString &ruta, int omitidos);

} // namespace documentos_descarga_masiva

// The bulk PDF dialog: gathers the visible documents of each dossier, asks
// how to treat shared vouchers when files repeat, merges everything into one
// PDF file and saves it where the user says. A tap outside never closes it.
// The run's requests end with "Cancelar" and with the dialog; the
// controller's mass-download flag is set for exactly the duration of a run.
class DocumentosDescargaMasivaDialog : public QWidget
{
    Q_OBJECT
public:
    struct Argumentos
    {
        QPointer<DocumentosServiciosController> controller;
        EmpresaRepository *empresa = nullptr;
        QList<ExpedienteServicioResumen> expedientes;
        QStringList bloquesActivos;
        std::optional<QString> ecoGrupoKey;
        std::optional<QString> ecoGenericaKey;
        std::optional<QString> ecoEspecificaKey;
    };

    explicit DocumentosDescargaMasivaDialog(Argumentos args, QWidget *parent = nullptr);
    ~DocumentosDescargaMasivaDialog() override;

    FaseMasiva fase() const { return m_fase; }
    const std::optional<QString> &errorTexto() const { return m_errorTexto; }
    bool corriendo() const { return m_corriendo; }
    bool cancelarPedido() const;
    int hechos() const { return m_hechos; }
    int total() const { return m_total; }
    int expedientesConDocs() const { return m_expedientesConDocs; }
    const std::optional<QString> &actual() const { return m_actual; }
    bool preguntaAbierta() const { return m_preguntaAbierta; }
    QPushButton *botonPrincipal() const { return m_principal; }
    QPushButton *botonReintentar() const { return m_reintentar; }
    // The temporary file of the run (empty when none is held).
    QString archivoTemporal() const;

    // Starts a run (after the first frame, and on "Reintentar").
    void iniciar();
    // The dialog is closing: the run stops, its requests end, its file goes
    // and the mass-download flag clears, now rather than when it is deleted.
    void detener();

signals:
    void cerrar();
    void terminado();

private:
    struct Estado;
    struct Corrida;
    QCoro::Task<void> correr();
    QCoro::Task<void> pasos(std::shared_ptr<Estado> estado);
    void pedirCancelar();
    void reintentar();
    void pasarA(FaseMasiva fase);
    void reflejar();

    Argumentos m_args;
    std::shared_ptr<Estado> m_estado;
    FaseMasiva m_fase = FaseMasiva::indexando;
    std::optional<QString> m_errorTexto;
    bool m_corriendo = true;
    int m_hechos = 0;
    int m_total = 0;
    int m_expedientesConDocs = 0;
    std::optional<QString> m_actual;
    bool m_preguntaAbierta = false;
    bool m_enCurso = false;
    bool m_detenido = false;

    QLabel *m_estadoTexto = nullptr;
    QWidget *m_anillo = nullptr;
    QLabel *m_porcentaje = nullptr;
    QLabel *m_cuenta = nullptr;
    ThemedIconView *m_iconoError = nullptr;
    ThemedIconView *m_iconoCancelado = nullptr;
    ThemedIconView *m_iconoPregunta = nullptr;
    QLabel *m_actualTexto = nullptr;
    QLabel *m_expedientesTexto = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_principal = nullptr;
    QPushButton *m_reintentar = nullptr;
};

// Opens the bulk dialog over the window of `context`; completes when it closes.
QCoro::Task<void> showDocumentosDescargaMasivaDialog(QWidget *context, DocumentosServiciosController &controller,
                                                     QList<ExpedienteServicioResumen> expedientes,
                                                     std::optional<QString> ecoEspecificaKey,
                                                     std::optional<QString> ecoGenericaKey,
                                                     std::optional<QString> ecoGrupoKey, QStringList bloquesActivos,
                                                     EmpresaRepository *empresa = nullptr);

// The shared-voucher question; none when cancelled or closed.
QCoro::Task<std::optional<DocumentosDescargaArchivoMode>>
showDocumentosDescargaArchivoModeDialog(QWidget *context, int documentosPorGasto, int documentosUnicos,
                                        int vouchersRepetidos);
