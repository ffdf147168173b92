/*
 * Shows a PDF as a continuous run of pages with Qt PDF Widgets. The part creates a view that is
 * both the widget and the object the caller controls. Bytes passed to load() go through a buffer
 * into the document, which the widget draws. What happens next comes back through the caller's
 * Events: ready or failed from the document's status, page changes from the navigator.
 */
#include "media_ext/qt_pdf_view.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

namespace {

class QtPdfContinuousView final : public QPdfView, public PdfContinuousView
{
public:
    QtPdfContinuousView(QWidget *parent, Events events)
        : QPdfView(parent), m_document(new QPdfDocument(this)), m_buffer(new QBuffer(this)), m_events(std::move(events))
    {
        setPageMode(QPdfView::PageMode::MultiPage);
        // Custom mode makes the view use the factor given to setZoomFactor(); the fit modes would
        // work out their own.
        setZoomMode(QPdfView::ZoomMode::Custom);
        setPageSpacing(10);
        setDocument(m_document);
        // An empty callback is skipped, so a caller may set only the events it needs.
        QObject::connect(m_document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
            if (status == QPdfDocument::Status::Ready && m_events.ready)
                m_events.ready(m_document->pageCount());
            else if (status == QPdfDocument::Status::Error && m_events.failed)
                m_events.failed(int(m_document->error()));
        });
        QObject::connect(pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this](int page) {
            if (m_events.pageChanged)
                m_events.pageChanged(page);
        });
    }

    QWidget *widget() override { return this; }

    void load(const QByteArray &pdf) override
    {
        m_buffer->setData(pdf);
        m_buffer->open(QIODevice::ReadOnly);
        m_document->load(m_buffer);
    }

    void close() override { m_document->close(); }
    qreal zoomFactor() const override { return QPdfView::zoomFactor(); }
    void setZoomFactor(qreal factor) override { QPdfView::setZoomFactor(factor); }
    // Passes the current zoom along, so that a jump changes the page and not the scale.
    void jumpToPage(int index) override { pageNavigator()->jump(index, {}, QPdfView::zoomFactor()); }

private:
    // The document and the buffer are children of the view, which deletes them with itself.
    QPdfDocument *m_document;
    QBuffer *m_buffer;
    Events m_events;
};

class QtPdfViewPart final : public PdfContinuousViewPart
{
public:
    PdfContinuousView *create(QWidget *parent, PdfContinuousView::Events events) const override
    {
        return new QtPdfContinuousView(parent, std::move(events));
    }
};

} // namespace

const PdfContinuousViewPart &qtPdfViewPart()
{
    static const QtPdfViewPart part;
    return part;
}
