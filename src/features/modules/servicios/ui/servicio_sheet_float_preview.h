#pragma once

#include <QByteArray>
#include <QFrame>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTransform>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGraphicsPixmapItem;
class QGraphicsView;
class QLabel;
class QStackedLayout;
class QToolButton;

// The zoom of the floating ticket preview: owned by the panel, shared with the
// floating window, so a drag or a new picture keeps the zoom.
class TicketFloatTransform : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const QTransform &value() const { return m_value; }
    void setValue(const QTransform &value);
    void reset() { setValue(QTransform()); }
    // The largest scale on any axis.
    double scale() const;

signals:
    void changed();

private:
    QTransform m_value;
};

namespace ticket_float {
inline constexpr int kWidth = 340;
inline constexpr int kHeight = 400;
inline constexpr int kEdgeMargin = 8;
inline constexpr int kDefaultRight = 16;
inline constexpr int kDefaultTop = 72;
inline constexpr double kMinScale = 0.5;
inline constexpr double kMaxScale = 8.0;
inline constexpr double kScaleStep = 0.5;
inline constexpr int kPdfRenderBox = 1200;

// The window's top-left corner kept 8 inside `screen`; at (8, 8) when the screen is too small.
QPoint clampPosition(QPoint position, QSize screen);
// Where the window opens when its thumbnail cannot be placed.
QPoint defaultPosition(QSize screen);
// `transform` scaled so its largest scale becomes scale + delta, kept within 0.5 … 8.
QTransform zoomedBy(const QTransform &transform, double delta);
} // namespace ticket_float

// The small floating window of the ticket's picture or first PDF page: a raised
// child of the sheet's window, dragged by its title bar, zoomed on the shared
// transform. It keeps its state across rebuilds, so a PDF page renders once
// per opening.
class TicketInlineFloatPreview : public QFrame
{
    Q_OBJECT
public:
    TicketInlineFloatPreview(std::optional<QByteArray> imageBytes, std::optional<QByteArray> pdfBytes,
                             TicketFloatTransform *transformationController, std::function<void(QPoint)> onDrag,
                             std::function<void()> onClose, QWidget *parent);

    // A rebuild of the entry: a new picture of the same file shows in this window.
    void setImageBytes(std::optional<QByteArray> imageBytes);

    void zoomIn();
    void zoomOut();
    void resetZoom();

    bool loadingPdf() const { return m_loadingPdf; }
    const std::optional<QString> &pdfError() const { return m_pdfError; }
    bool pdfRendered() const { return m_renderedPdf && !m_renderedPdf->isEmpty(); }
    // What the body shows: "imagen", "pdf", "cargando", "error", "Sin imagen", "Sin PDF" or "vacío".
    QString bodyState() const;
    QWidget *titleBar() const { return m_titleBar; }
    QToolButton *button(const QString &tooltip) const;
    QGraphicsView *view() const { return m_view; }

signals:
    void pdfRenderFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();
    void showPicture(const QImage &image, bool whiteBackground);
    void fitPicture();
    void applyTransform();
    QCoro::Task<void> initPdfRender(QByteArray pdf);

    std::optional<QByteArray> m_imageBytes;
    std::optional<QByteArray> m_pdfBytes;
    QPointer<TicketFloatTransform> m_transform;
    std::function<void(QPoint)> m_onDrag;
    std::function<void()> m_onClose;

    std::optional<QByteArray> m_renderedPdf;
    bool m_loadingPdf = false;
    std::optional<QString> m_pdfError;

    QWidget *m_titleBar = nullptr;
    QList<QToolButton *> m_zoomButtons;
    QToolButton *m_closeButton = nullptr;
    QWidget *m_body = nullptr;
    QStackedLayout *m_bodyStack = nullptr;
    QGraphicsView *m_view = nullptr;
    QGraphicsPixmapItem *m_item = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QLabel *m_message = nullptr;
    QString m_bodyState;
    std::optional<QPoint> m_dragFrom;
};
