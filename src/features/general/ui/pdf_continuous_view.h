#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QWidget;

// A PDF shown page under page in a scrolled view (Qt PDF Widgets, in the media
// extension: core/io/media_extension.h). The view is a widget owned by its
// parent; this is its handle.
class PdfContinuousView
{
public:
    struct Events
    {
        std::function<void(int pageCount)> ready;
        // The engine's error code (pdfDocumentErrorText reads it).
        std::function<void(int engineError)> failed;
        std::function<void(int pageIndex)> pageChanged;
    };

    virtual QWidget *widget() = 0;
    virtual void load(const QByteArray &pdf) = 0;
    virtual void close() = 0;
    virtual qreal zoomFactor() const = 0;
    virtual void setZoomFactor(qreal factor) = 0;
    // Scrolls to the page at `index`, keeping the zoom.
    virtual void jumpToPage(int index) = 0;

protected:
    ~PdfContinuousView() = default;
};

class PdfContinuousViewPart
{
public:
    static constexpr char kPartName[] = "pdf-view/1";
    virtual PdfContinuousView *create(QWidget *parent, PdfContinuousView::Events events) const = 0;

protected:
    ~PdfContinuousViewPart() = default;
};
