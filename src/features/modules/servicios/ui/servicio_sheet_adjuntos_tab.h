#pragma once

#include "features/modules/servicios/models/servicio_adjunto.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CircularProgressIndicator;
class ElidedTextLabel;

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ServicioSheet;
class ServiciosController;

// Rules of the attachments list, without widgets.
namespace servicio_adjuntos {

// "Guía remitente", "Guía transportista", "Ticket", "Constancia pesos y
// medidas", "Otro" by the lower-cased type; any other type as it is.
QString tipoDocLabel(const QString &tipoDoc);
// The name without its extension, cut to 25 characters and "..." past 28;
// "Documento" when absent, "Documento <id>" when blank.
QString nombreCorto(const std::optional<QString> &nombreOriginal, qint64 idArchivo);
// Financial documents (deposit slips, vouchers, invoices, XML, CDR), hidden from drivers.
bool adjuntoFinancieroOperador(const ServicioAdjunto &adjunto);
// The list as the tab shows it: without the financial documents in operator mode.
QList<ServicioAdjunto> visibles(const QList<ServicioAdjunto> &adjuntos, bool modoOperador);
// "2.0 KB": the size in kibibytes with one decimal.
QString tamanoKb(qint64 sizeBytes);
// A PDF by its MIME type (any case) or by a "%PDF" signature anywhere in the bytes.
bool bytesSonPdf(const QByteArray &bytes, const std::optional<QString> &mimeType);
// True when the trimmed, lower-cased name ends with ".png", ".jpg", ".jpeg" or ".webp".
bool nombrePareceImagen(const QString &filename);
// By the extension of the trimmed, lower-cased name; none for anything but pdf, jpg/jpeg, png and webp.
std::optional<QString> mimeTypeForFilename(const QString &filename);

// What an upload sends.
struct AdjuntoSubida
{
    QByteArray bytes;
    QString filename;
    std::optional<QString> mimeType;
};
// A PDF goes as it is under a ".pdf" name; an image (by its name) goes as a
// one-page A4 PDF under its name with ".pdf"; anything else as it is.
QCoro::Task<AdjuntoSubida> prepararBytesSubidaAdjunto(QByteArray bytes, QString filename);

// Width the thumbnail's picture is decoded at: twice the 90 px shown, in
// device pixels, within 64 … 512.
int anchoDecodificacionThumbnail(qreal devicePixelRatio);

} // namespace servicio_adjuntos

// The 90 × 120 thumbnail of one attachment: a spinner while it loads, the
// picture cut to fill the box, or a file icon when there is none. It asks
// the thumbnail cache once, when made.
class AdjuntoThumbnail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 90;
    static constexpr int kHeight = 120;

    AdjuntoThumbnail(ServiciosController &servicios, qint64 idServicio, qint64 idArchivo,
                     std::optional<QString> mimeType, QWidget *parent = nullptr);

    bool pending() const { return m_pending; }
    bool showsPicture() const { return !m_picture.isNull(); }
    // The decoded picture's size (device pixels); empty when none.
    QSize pictureSize() const { return m_picture.size(); }
    // Drivers open the document from the thumbnail: it then takes the click itself.
    void setClickable(bool clickable);

signals:
    void settled();
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> load(ServiciosController &servicios, qint64 idServicio, qint64 idArchivo,
                           std::optional<QString> mimeType);

    bool m_pending = true;
    bool m_clickable = false;
    QImage m_picture;
    CircularProgressIndicator *m_spinner;
};

// The handle a row is dragged by: it reports the press, the moves and the
// release in global coordinates.
class AdjuntoDragHandle : public QLabel
{
    Q_OBJECT
public:
    explicit AdjuntoDragHandle(QWidget *parent = nullptr);

signals:
    void dragStarted(QPoint global);
    void dragMoved(QPoint global);
    void dragEnded(QPoint global);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
};

// One row of the list: handle, thumbnail, type, short name, size, hint and the delete button.
class AdjuntoTile : public QFrame
{
    Q_OBJECT
public:
    enum class Variante { reordenable, soloLectura, operador };

    AdjuntoTile(ServiciosController &servicios, qint64 idServicio, const ServicioAdjunto &adjunto, Variante variante,
                QWidget *parent = nullptr);

    const ServicioAdjunto &adjunto() const { return m_adjunto; }
    Variante variante() const { return m_variante; }
    void setBusy(bool guardando);
    void setDragged(bool dragged);

    AdjuntoDragHandle *handle() const { return m_handle; }
    AdjuntoThumbnail *thumbnail() const { return m_thumbnail; }
    QToolButton *deleteButton() const { return m_delete; }
    ElidedTextLabel *tipoLabel() const { return m_tipo; }
    ElidedTextLabel *nombreLabel() const { return m_nombre; }
    QLabel *tamanoLabel() const { return m_tamano; }

signals:
    void openRequested();
    void deleteRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyTheme();

    ServicioAdjunto m_adjunto;
    Variante m_variante;
    bool m_dragged = false;
    AdjuntoDragHandle *m_handle = nullptr;
    AdjuntoThumbnail *m_thumbnail;
    ElidedTextLabel *m_tipo;
    ElidedTextLabel *m_nombre = nullptr;
    QLabel *m_tamano = nullptr;
    QWidget *m_hint = nullptr;
    QLabel *m_hintIcon = nullptr;
    QLabel *m_hintText = nullptr;
    QToolButton *m_delete = nullptr;
};

// The "Adjuntos" tab: the save-first text of a new service, or the list
// (spinner, empty text or rows) over its buttons. It holds no data: `refresh`
// brings it in line with the sheet, reusing the rows that did not change.
class ServicioSheetAdjuntosTab : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioSheetAdjuntosTab(ServicioSheet &sheet, QWidget *parent = nullptr);

    void refresh();
    // The tab became the current one: the list is fetched again.
    void onAdjuntosTabActivated();

    // Views read by tests.
    QLabel *saveFirstLabel() const { return m_saveFirst; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *errorPage() const { return m_errorPage; }
    QPushButton *retryButton() const { return m_retry; }
    CircularProgressIndicator *spinner() const { return m_spinner; }
    QList<AdjuntoTile *> tiles() const;
    QPushButton *anadirButton() const { return m_anadir; }
    QPushButton *pesosButton() const { return m_pesos; }
    QPushButton *descargarButton() const { return m_descargar; }
    QWidget *dropIndicator() const { return m_indicator; }

private:
    QString listKey() const;
    void rebuildRows();
    void beginDrag(AdjuntoTile *tile);
    void moveDrag(QPoint global);
    void endDrag(QPoint global);
    // The row's index after the move, counted in the list without the moved row.
    int dropIndexAt(QPoint global) const;
    void applyTheme();

    ServicioSheet &m_sheet;
    QLabel *m_saveFirst;
    QWidget *m_body;
    QStackedWidget *m_upper;
    QWidget *m_spinnerPage;
    CircularProgressIndicator *m_spinner;
    QLabel *m_empty;
    QWidget *m_errorPage;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
    QWidget *m_indicator;
    QWidget *m_lower;
    QPushButton *m_anadir;
    QPushButton *m_pesos;
    QPushButton *m_descargar;
    QList<AdjuntoTile *> m_order;
    QString m_key;
    QPointer<AdjuntoTile> m_dragTile;
};

// Wraps the attachments tab in its page: each move onto the tab's index in
// the enclosing page stack activates the tab exactly once, and the tab
// already current when the stack is found is activated after the first frame.
class AdjuntosTabRefetchListener : public QWidget
{
    Q_OBJECT
public:
    AdjuntosTabRefetchListener(int tabIndex, ServicioSheetAdjuntosTab *child, QWidget *parent = nullptr);

    ServicioSheetAdjuntosTab *child() const { return m_child; }
    int activations() const { return m_activations; }

protected:
    bool event(QEvent *event) override;

private:
    void attach(QStackedWidget *stack);
    void scheduleLazyMountActivationIfNeeded();
    void maybeActivateAdjuntosTab(int current);
    void onAdjuntosTabActivated();

    const int m_tabIndex;
    ServicioSheetAdjuntosTab *m_child;
    QPointer<QStackedWidget> m_stack;
    QMetaObject::Connection m_connection;
    int m_lastSeen = -1;
    bool m_lazyScheduled = false;
    int m_activations = 0;
};
