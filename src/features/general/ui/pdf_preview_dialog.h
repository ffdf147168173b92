#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CircularProgressIndicator;
class ModalPanelRoute;
class QLabel;
class PdfContinuousView;
class QStackedWidget;
class QToolButton;

// What the caller shows: the PDF in memory and its own buttons.
struct PdfPreviewConfig
{
    QByteArray bytes;
    bool renderPages = true;          // one rendered page at a time; false: the rasteriser's scrolling viewer
    QList<QWidget *> headerActions;   // taken over by the dialog
    QList<QWidget *> footerActions;   // taken over by the dialog
    std::optional<QString> title;     // blank: "Documento PDF"
    double sizeFactor = 1.0;          // kept between 0.5 and 1
};

// The rendered page under a zoom and a pan that the mouse drives: dragging
// and the wheel move it, Ctrl + wheel zooms one step.
class PdfPageView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kZoomStep = 0.2;
    static constexpr double kPanSlack = 300;

    explicit PdfPageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void resetTransform();
    // Zoom about the page's top-left corner; the pan stays.
    void applyZoomStep(double step);
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    QImage image() const { return m_image; }
    // The page's width on screen at zoom 1.
    double baseWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void moveBy(QPointF delta);

    QImage m_image;
    double m_zoom = 1.0;
    QPointF m_pan;
    std::optional<QPointF> m_dragFrom;
};

// A PDF held in memory in a modal A4-shaped dialog: one page at a time with
// zoom, pan and page navigation, or the continuous viewer. The dialog never
// saves or changes the document: the caller's buttons do.
class PdfPreviewDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PdfPreviewDialog(PdfPreviewConfig config, QWidget *parent = nullptr);
    ~PdfPreviewDialog() override;

    // Opens it over the context's window (a tap outside dismisses it).
    static ModalPanelRoute *open(QWidget *context, PdfPreviewConfig config);

    // The dialog's size for a screen (window) of that size.
    static QSizeF resolveDimensions(QSizeF screen, bool hasFooter, double sizeFactor);

    int currentPage() const { return m_currentPage; }
    std::optional<int> pageCount() const { return m_pageCount; }
    bool rendering() const { return m_rendering; }
    std::optional<QString> errorText() const { return m_error; }
    QString titleText() const;
    QString pageLabelText() const;
    QString hintText() const;
    bool navigationShown() const;

    PdfPageView *pageView() const { return m_pageView; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QToolButton *closeButton() const { return m_close; }

    void previousPage();
    void nextPage();

signals:
    void closeRequested();
    // A page finished rendering (or failed); for observers and tests.
    void pageSettled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> renderPage(int page);
    QCoro::Task<void> initContinuous();
    void setError(const QString &text);
    void refresh();
    void applyTheme();

    PdfPreviewConfig m_config;
    bool m_started = false;
    std::optional<QString> m_error;
    std::optional<int> m_pageCount;
    int m_currentPage = 1;
    bool m_rendering = false;
    quint64 m_generation = 0;

    QLabel *m_title;
    QToolButton *m_zoomOut;
    QToolButton *m_zoomIn;
    QToolButton *m_close;
    QWidget *m_body;
    QStackedWidget *m_bodyStack;
    QLabel *m_errorLabel;
    PdfPageView *m_pageView;
    CircularProgressIndicator *m_spinner;
    // Made in the body's stack, which owns the widget.
    PdfContinuousView *m_continuousView = nullptr;
    QLabel *m_hint;
    QWidget *m_navRow;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_pageLabel;
    QList<QWidget *> m_dividers;
};
