#pragma once

#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CircularProgressIndicator;
class DocumentosServiciosController;
class EmpresaRepository;
class ModalPanelRoute;
class OneShotTimer;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// How a block is shown: its label, icon and accent.
struct DocumentosBloquePresentacion
{
    QString etiqueta;
    QString icono;
    QColor color;
};

// The thumbnail tile of one document: asks the controller for its first
// page after a delay (so the tiles of a row load one after the other) and
// decodes it through the media reader.
class DocumentosDocPreviewCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kAncho = 84.94949494949495;
    static constexpr int kAlto = 148;
    enum class Estado { sinPedir, cargando, imagen, sinImagen };

    DocumentosDocPreviewCard(DocumentosServiciosController *controller, DocumentoExpediente documento, QColor acento,
                             qint64 idServicio, int retrasoMs, QWidget *parent = nullptr);
    ~DocumentosDocPreviewCard() override;

    Estado estado() const { return m_estado; }
    const DocumentoExpediente &documento() const { return m_documento; }
    QSize sizeHint() const override;

signals:
    void pulsado();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void programar();
    QCoro::Task<void> cargar(quint64 generacion);

    QPointer<DocumentosServiciosController> m_controller;
    DocumentoExpediente m_documento;
    QColor m_acento;
    qint64 m_idServicio = 0;
    int m_retrasoMs = 0;
    quint64 m_generacion = 0;
    Estado m_estado = Estado::sinPedir;
    QImage m_imagen;
    std::unique_ptr<OneShotTimer> m_timer;
    CircularProgressIndicator *m_anillo = nullptr;
};

// Every visible document of one dossier, by block in the configured order,
// as thumbnail tiles; a tile opens its document in the PDF preview, whose
// "Descargar" saves it under the template's name; the header downloads the
// whole dossier through the bulk dialog. The back of a carousel card.
class DocumentosExpedienteDetailView : public QWidget
{
    Q_OBJECT
public:
    DocumentosExpedienteDetailView(DocumentosServiciosController *controller, EmpresaRepository *empresa,
                                   ExpedienteServicioResumen resumen, std::optional<QString> ecoGrupoKey,
                                   std::optional<QString> ecoGenericaKey, std::optional<QString> ecoEspecificaKey,
                                   QWidget *parent = nullptr);
    ~DocumentosExpedienteDetailView() override;

    static DocumentosBloquePresentacion presentacion(const QString &bloque);
    static QString titulo(const ExpedienteServicioResumen &resumen);

    bool cargando() const { return m_cargando; }
    const std::optional<QString> &error() const { return m_error; }
    bool descargando() const { return m_descargando; }
    QList<DocumentoExpediente> docsFiltrados() const;
    QStringList bloquesActivos() const;

    QToolButton *botonVolver() const { return m_volver; }
    QToolButton *botonDescargar() const { return m_descargar; }
    QLabel *insignia() const { return m_insignia; }
    QLabel *mensaje() const { return m_mensaje; }
    QList<DocumentosDocPreviewCard *> tarjetas() const;

    // Opens a document in the preview (what a tile's tap does).
    QCoro::Task<void> abrirDoc(DocumentoExpediente documento);
    QCoro::Task<void> descargarTodo();

signals:
    void volver();
    // The preview of a document opened (tests follow it).
    void vistaPreviaAbierta(ModalPanelRoute *route);

private:
    QCoro::Task<void> cargar();
    QCoro::Task<void> guardarDesdeVista(QPointer<ModalPanelRoute> route, DocumentoExpediente documento,
                                        QByteArray bytes, QString sugerido);
    QCoro::Task<QString> nombreEmpresaEmisora();
    void reflejar();
    void construirCuerpo();

    QPointer<DocumentosServiciosController> m_controller;
    EmpresaRepository *m_empresa = nullptr;
    ExpedienteServicioResumen m_resumen;
    std::optional<QString> m_ecoGrupoKey;
    std::optional<QString> m_ecoGenericaKey;
    std::optional<QString> m_ecoEspecificaKey;

    bool m_cargando = true;
    std::optional<QString> m_error;
    QList<DocumentoExpediente> m_documentos;
    bool m_descargando = false;
    QStringList m_firmaCuerpo;

    QToolButton *m_volver = nullptr;
    QLabel *m_titulo = nullptr;
    QLabel *m_insignia = nullptr;
    QToolButton *m_descargar = nullptr;
    CircularProgressIndicator *m_anilloDescarga = nullptr;
    QStackedWidget *m_cuerpo = nullptr;
    CircularProgressIndicator *m_anillo = nullptr;
    QLabel *m_mensaje = nullptr;
    QScrollArea *m_lista = nullptr;
};
