#pragma once

#include "core/api/ordered_json.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class CircularProgressIndicator;

// What the preview needs of the settings: the request body (the same routine
// builds the body that is compared and the body that is sent), the pill text
// and whether the pages are tickets.
struct ComprobantePdfPreviewInput
{
    OrderedJsonObject body;
    QString tipoLabel;
    QString formatoLabel;
    bool compact = false;
};

// Page steps of the preview, pure so they can be checked alone.
namespace comprobante_pdf_preview {
// Window at least 880 wide: 720; otherwise 0.42 × its height within 260..520.
int viewportMaxHeightFor(QSize window);
// Available width − 16, at least 180, at most 320 for tickets or 560.
int pageTargetWidth(int availableWidth, bool compact);
// Page `pageNumber` (from 1) of the PDF at `targetWidth`; a null image when
// the page cannot be opened, has no size or renders to nothing. Ticket pages
// lose their blank bottom. Runs on any thread.
QImage renderPage(const QByteArray &pdf, int pageNumber, int targetWidth, bool compact);
// Pages of the PDF (the bytes from the first "%PDF" on), 0 when unreadable.
int openPageCount(const QByteArray &pdf);
} // namespace comprobante_pdf_preview

// The returned PDF as a column of page images, opened and rendered on the
// worker pool so the window never waits for the rasteriser.
class PdfScrollPreview : public QWidget
{
    Q_OBJECT
public:
    PdfScrollPreview(QByteArray bytes, bool compact, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    int pageCount() const { return m_pageCount; }
    int targetWidth() const { return m_targetWidth; }
    // Pages whose image has arrived (a failed page counts, as its gap).
    int pagesRendered() const { return m_pagesRendered; }
    QList<QImage> pageImages() const;

signals:
    void pagesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> open();
    QCoro::Task<void> renderPageInto(int generation, int pageNumber, int width);
    void showState();
    void layoutPages();
    void renderAll();
    int availableWidth() const;
    void fitViewport();

    QByteArray m_bytes;
    bool m_compact;
    bool m_loading = true;
    int m_pageCount = 0;
    int m_targetWidth = 0;
    int m_pagesRendered = 0;
    int m_renderGeneration = 0;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingBox = nullptr;
    QWidget *m_unreadableBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_pagesHost = nullptr;
    QVBoxLayout *m_pagesLayout = nullptr;
    struct PageEntry
    {
        QWidget *box = nullptr;
        CircularProgressIndicator *spinner = nullptr;
        QLabel *card = nullptr;
        QImage image;
        bool done = false;
    };
    QList<PageEntry> m_pages;
};

// The live preview beside the voucher settings: waits for a quiet moment,
// asks the service for a sample PDF and shows its pages. Only the newest
// request counts.
class ComprobantePdfEnginePreview : public QWidget
{
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QByteArray>(OrderedJsonObject body)>;

    ComprobantePdfEnginePreview(ComprobantePdfPreviewInput input, Fetch fetch, QString key,
                                std::chrono::milliseconds debounce = std::chrono::milliseconds(450),
                                QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    // The parent rebuilt with new settings under the same key: a different
    // body drops the shown PDF and asks again after the debounce.
    void setInput(ComprobantePdfPreviewInput input);

    bool loading() const { return m_loading; }
    const std::optional<QByteArray> &pdfBytes() const { return m_pdfBytes; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    int requestGeneration() const { return m_requestGeneration; }
    bool fetchPending() const;
    PdfScrollPreview *pages() const { return m_pages; }

    void scheduleFetch();
    void fetchNow();

signals:
    // Every change of what the body shows.
    void stateChanged();

private:
    QCoro::Task<void> fetch();
    void showState();
    void applyLook();

    ComprobantePdfPreviewInput m_input;
    QByteArray m_bodyJson;
    Fetch m_fetch;
    QString m_key;
    QTimer *m_debounce = nullptr;
    std::optional<QByteArray> m_pdfBytes;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    int m_requestGeneration = 0;

    QLabel *m_pill = nullptr;
    QWidget *m_panel = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingBox = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_emptyBox = nullptr;
    QWidget *m_pagesBox = nullptr;
    QPointer<PdfScrollPreview> m_pages;
};
