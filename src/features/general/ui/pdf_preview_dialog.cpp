/*
 * Shows PDF bytes in a modal panel with zoom, page navigation and optional caller-supplied
 * actions. The first show starts one of two paths: with renderPages set, a worker renders a single
 * page to an image that PdfPageView pans and zooms; otherwise the worker only counts the pages and
 * the media extension's continuous view then displays the document. Both paths are coroutines that
 * resume on a dialog that may be gone, so they check an AliveGuard before touching members. They
 * record page count, current page, error and rendering state, and refresh() derives the visible
 * page of the stack and the buttons from those.
 */
#include "features/general/ui/pdf_preview_dialog.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "core/io/media_extension.h"
#include "core/async/async.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/media/ui/pdf_reader.h"
#include "features/general/ui/pdf_continuous_view.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QBuffer>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

// A long title ends in an ellipsis instead of being cut mid-letter; the
// whole title stays in the tooltip.
class PdfPreviewTitleLabel : public QLabel
{
public:
    // The label keeps the full text in m_full because text() holds the shortened one. Eliding
    // always starts again from m_full, so widening the panel brings letters back.
    PdfPreviewTitleLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setToolTip(text);
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        place();
    }
    // A new font or style changes the letter widths without any resize, so the text has to be
    // elided again here.
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            place();
    }

private:
    void place() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, contentsRect().width()))); }
    QString m_full;
};


constexpr double kA4Ratio = 297.0 / 210.0;
// Pixel width of every rendered page. Zooming only scales this image when painting and never
// renders again, so a larger value gives sharper zoom at the cost of memory and render time.
constexpr int kPreviewRenderWidth = 1400;
const QString kMostrarError = QStringLiteral("No se pudo mostrar el PDF. Comprueba que el archivo sea un PDF válido.");
const QString kRenderError = QStringLiteral("No se pudo renderizar la página del PDF.");

// Result handed from the worker back to the dialog. `opened` separates a file that could not be
// opened from a page that could not be drawn: with opened true and a null image, pageCount is
// still valid. `error` is for the log; the user sees one of the fixed messages above.
struct PreviewRender
{
    bool opened = false;
    int pageCount = 0;
    QImage image;
    QString error;
};

// Opens the bytes and renders one page, all on the worker, in a reader
// process under the deadlines of a PDF from outside.
PreviewRender renderPreviewPage(const QByteArray &bytes, int index)
{
    PreviewRender r;
    // Data without a PDF signature is turned away before a reader is started for it.
    if (pdfMagicOffset(bytes) < 0) {
        r.error = QStringLiteral("los datos no son un PDF");
        return r;
    }
    PdfReader reader(bytesParaPdfEngine(bytes), kPdfQuickDeadline);
    if (!reader.isOpen()) {
        r.error = reader.openError();
        return r;
    }
    r.opened = true;
    r.pageCount = reader.pageCount();
    // Opening ran under the quick deadline; measuring and drawing the page get the page deadline
    // instead.
    reader.setDeadline(kPdfPageDeadline);
    // An index past the end yields a default QSizeF, which counts as empty. The check below
    // therefore covers both a missing page and a page without area, and keeps the division by
    // width from dividing by zero.
    const QSizeF points = index < r.pageCount ? reader.pagePointSize(index) : QSizeF();
    if (points.isEmpty()) {
        r.error = QStringLiteral("Página PDF sin tamaño");
        return r;
    }
    // Keeps the page's proportions at the fixed width: a page of 595 x 842 points becomes 1400 x
    // 1981 pixels. The lower bound of 1 keeps a very flat page from rounding to zero height.
    const int height = std::max(1, qRound(points.height() * kPreviewRenderWidth / points.width()));
    r.image = reader.renderPage(index, QSize(kPreviewRenderWidth, height));
    if (r.image.isNull())
        r.error = QStringLiteral("la página no se pudo dibujar");
    return r;
}

QToolButton *iconButton(const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("pdfPreviewDivider"));
    return line;
}

} // namespace

PdfPageView::PdfPageView(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PdfPageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void PdfPageView::resetTransform()
{
    m_zoom = 1.0;
    m_pan = {};
    update();
}

// Page width at zoom 1, slightly wider than the view: a view 600 wide gives 690. The limits keep
// the page at least 480 wide in a small view and at most 1200 in a large one, so only a view wider
// than 1200 shows margins at zoom 1.
double PdfPageView::baseWidth() const
{
    return std::clamp(width() * 1.15, 480.0, 1200.0);
}

void PdfPageView::applyZoomStep(double step)
{
    const double target = std::clamp(m_zoom + step, kMinZoom, kMaxZoom);
    // At either zoom limit the clamped target equals the current zoom, so nothing is repainted.
    if (std::abs(target - m_zoom) < 0.001)
        return;
    m_zoom = target;
    update();
}

// Shifts the page by a delta in view pixels and clamps the result. In a view 600 wide with a page
// 690 wide, x runs from -90 - kPanSlack to kPanSlack. When the page is narrower than the view, the
// inner minimum is 0 and only the slack remains on both sides.
void PdfPageView::moveBy(QPointF delta)
{
    if (m_image.isNull())
        return;
    const double w = baseWidth() * m_zoom;
    // Must match the size computed in paintEvent, or the pan limits would no longer fit the page
    // as drawn.
    const double h = w * m_image.height() / std::max(1, m_image.width());
    QPointF next = m_pan + delta;
    // Up to kPanSlack beyond each edge of the view.
    next.setX(std::clamp(next.x(), std::min(0.0, width() - w) - kPanSlack, kPanSlack));
    next.setY(std::clamp(next.y(), std::min(0.0, height() - h) - kPanSlack, kPanSlack));
    m_pan = next;
    update();
}

void PdfPageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = baseWidth() * m_zoom;
    const double h = w * m_image.height() / std::max(1, m_image.width());
    // Centred across when narrower than the view, from the top otherwise.
    const double left = w < width() ? (width() - w) / 2 : 0;
    painter.drawImage(QRectF(left + m_pan.x(), m_pan.y(), w, h), m_image);
}

void PdfPageView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (delta.y() > 0)
            applyZoomStep(-kZoomStep);
        else if (delta.y() < 0)
            applyZoomStep(kZoomStep);
    } else {
        // Touchpads that report pixels are followed exactly. A plain mouse wheel has only the
        // angle, and half of it is used: a usual notch of 120 moves the page by 60 pixels.
        const QPoint pixels = event->pixelDelta().isNull() ? delta / 2 : event->pixelDelta();
        moveBy(-QPointF(pixels));
    }
    // Accepted even when nothing moved, so that the wheel does not go on to a parent widget.
    event->accept();
}

void PdfPageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void PdfPageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    moveBy(event->position() - *m_dragFrom);
    // The start point follows the pointer, so each event adds only the latest step. After the page
    // has hit its limit, turning back moves it at once instead of first undoing the overshoot.
    m_dragFrom = event->position();
}

void PdfPageView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

PdfPreviewDialog::PdfPreviewDialog(PdfPreviewConfig config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("pdfPreviewDialog"));
    // A QWidget subclass paints the background and rounded border of its style sheet only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(52);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 0, 0, 0);
    headerRow->setSpacing(8);
    auto *pdfIcon = new QLabel(header);
    pdfIcon->setObjectName(QStringLiteral("pdfPreviewIcon"));
    pdfIcon->setFixedSize(22, 22);
    m_title = new PdfPreviewTitleLabel(titleText(), header);
    m_title->setObjectName(QStringLiteral("pdfPreviewTitle"));
    m_title->setMinimumWidth(40);
    // With the Ignored policy the text's own width does not count in the layout. Otherwise the
    // elided text would feed back into the width it was elided for, and a long title could push
    // the buttons aside.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(pdfIcon);
    headerRow->addWidget(m_title, 1);
    if (!m_config.headerActions.isEmpty())
        headerRow->addSpacing(4);
    // Adding the caller's action widgets to the layout makes them children of the header, so they
    // are destroyed together with the dialog. The footer actions are taken over in the same way.
    for (QWidget *action : std::as_const(m_config.headerActions))
        headerRow->addWidget(action);
    m_zoomOut = iconButton(QStringLiteral("Reducir"), header);
    m_zoomIn = iconButton(QStringLiteral("Ampliar"), header);
    m_close = iconButton(QStringLiteral("Cerrar"), header);
    headerRow->addWidget(m_zoomOut);
    headerRow->addWidget(m_zoomIn);
    headerRow->addWidget(m_close);
    column->addWidget(header);
    m_dividers << divider(this);
    column->addWidget(m_dividers.last());

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("pdfPreviewBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    auto *bodyLayout = new QVBoxLayout(m_body);
    // The panel's rounded edge stays visible around the page.
    bodyLayout->setContentsMargins(8, 8, 8, 8);
    m_bodyStack = new QStackedWidget(m_body);
    m_errorLabel = new QLabel(m_bodyStack);
    m_errorLabel->setObjectName(QStringLiteral("pdfPreviewError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(24, 24, 24, 24);
    m_pageView = new PdfPageView(m_bodyStack);
    auto *spinnerBox = new QWidget(m_bodyStack);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    m_spinner = new CircularProgressIndicator(36, 3.5, spinnerBox);
    m_spinner->setColor(QColor(255, 255, 255, 220));
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order matters: refresh() selects the spinner by index 2. The continuous view is appended
    // later, at index 3, and leaves these positions alone.
    m_bodyStack->addWidget(m_errorLabel);
    m_bodyStack->addWidget(m_pageView);
    m_bodyStack->addWidget(spinnerBox);
    m_bodyStack->setCurrentWidget(spinnerBox);
    bodyLayout->addWidget(m_bodyStack);
    column->addWidget(m_body, 1);
    m_dividers << divider(this);
    column->addWidget(m_dividers.last());

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(44);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_hint = new QLabel(hintText(), bottom);
    m_hint->setObjectName(QStringLiteral("pdfPreviewHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_navRow = new QWidget(bottom);
    auto *nav = new QHBoxLayout(m_navRow);
    nav->setContentsMargins(0, 0, 0, 0);
    m_previous = iconButton(QStringLiteral("Página anterior"), m_navRow);
    m_next = iconButton(QStringLiteral("Página siguiente"), m_navRow);
    m_pageLabel = new QLabel(m_navRow);
    m_pageLabel->setObjectName(QStringLiteral("pdfPreviewPageLabel"));
    nav->addStretch();
    nav->addWidget(m_previous);
    nav->addWidget(m_pageLabel);
    nav->addWidget(m_next);
    nav->addStretch();
    bottomLayout->addWidget(m_hint, 1);
    bottomLayout->addWidget(m_navRow, 1);
    column->addWidget(bottom);

    if (!m_config.footerActions.isEmpty()) {
        m_dividers << divider(this);
        column->addWidget(m_dividers.last());
        auto *footer = new QWidget(this);
        footer->setFixedHeight(60);
        auto *footerRow = new QHBoxLayout(footer);
        footerRow->setContentsMargins(0, 10, 0, 10);
        footerRow->setSpacing(8);
        for (QWidget *action : std::as_const(m_config.footerActions))
            footerRow->addWidget(action, 1);
        column->addWidget(footer);
    }

    // Which view to zoom is decided at each click, because the continuous view appears only after
    // the page count has come back. Its zoom is clamped here to the same limits that PdfPageView
    // applies to itself.
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        if (m_continuousView)
            m_continuousView->setZoomFactor(std::clamp(m_continuousView->zoomFactor() + PdfPageView::kZoomStep,
                                                       PdfPageView::kMinZoom, PdfPageView::kMaxZoom));
        else
            m_pageView->applyZoomStep(PdfPageView::kZoomStep);
    });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        if (m_continuousView)
            m_continuousView->setZoomFactor(std::clamp(m_continuousView->zoomFactor() - PdfPageView::kZoomStep,
                                                       PdfPageView::kMinZoom, PdfPageView::kMaxZoom));
        else
            m_pageView->applyZoomStep(-PdfPageView::kZoomStep);
    });
    connect(m_close, &QToolButton::clicked, this, &PdfPreviewDialog::closeRequested);
    connect(m_previous, &QToolButton::clicked, this, &PdfPreviewDialog::previousPage);
    connect(m_next, &QToolButton::clicked, this, &PdfPreviewDialog::nextPage);
    // Registered once all the buttons exist, because applyTheme() sets icons on them without null
    // checks.
    followKorvanTheme(this, [this] { applyTheme(); });
    refresh();
}

// Runs before the QWidget base class deletes the children, so the continuous view's widget, a
// child of the body stack, still exists when it is closed.
PdfPreviewDialog::~PdfPreviewDialog()
{
    if (m_continuousView)
        m_continuousView->close();
}

ModalPanelRoute *PdfPreviewDialog::open(QWidget *context, PdfPreviewConfig config)
{
    // Both values are read before config is moved into the dialog; the placement function keeps
    // its own copies and needs neither config nor dialog.
    const bool hasFooter = !config.footerActions.isEmpty();
    const double factor = config.sizeFactor;
    auto *dialog = new PdfPreviewDialog(std::move(config));
    auto *route = new ModalPanelRoute(context, dialog, [hasFooter, factor](const QSize &window) {
        const QSizeF size = resolveDimensions(QSizeF(window), hasFooter, factor);
        // resolveDimensions has minimum sizes that can exceed a small window. For one 300 wide it
        // gives 304 at full size, and this cap brings it down to 268, leaving 16 on each side. The
        // inner maximum keeps the size from going negative.
        const int w = std::min(qRound(size.width()), std::max(0, window.width() - 32));
        const int h = std::min(qRound(size.height()), std::max(0, window.height() - 32));
        return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    });
    route->setObjectName(QStringLiteral("pdfPreviewRoute"));
    // The route deletes itself when closed, and QDialog::open() returns without waiting for that.
    // A caller that keeps the returned pointer needs a QPointer or must drop it on close.
    route->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &PdfPreviewDialog::closeRequested, route, &QDialog::reject);
    route->open();
    return route;
}

// Fits an A4 page into the space left by header and footer, then adds the frame back and scales
// the whole. For a 1280 x 800 screen without footer, 648 is left for the page; the first width of
// 780 would need 1103, so the width falls to about 458, giving a panel of about 482 x 768 at
// factor 1.
QSizeF PdfPreviewDialog::resolveDimensions(QSizeF screen, bool hasFooter, double sizeFactor)
{
    const double chrome = hasFooter ? 180 : 120;
    const double maxHeight = screen.height() - 32;
    // std::clamp needs its lower bound not to exceed its upper one, so a screen too low for 240
    // takes that value directly.
    const double available = maxHeight < 240 ? 240 : std::clamp(screen.height() - 32 - chrome, 240.0, maxHeight);
    double w = std::clamp(screen.width() - 32, 280.0, 780.0);
    double p = w * kA4Ratio;
    if (available < p) {
        w = std::clamp(available / kA4Ratio, 280.0, 780.0);
        p = w * kA4Ratio;
    }
    const double s = std::clamp(sizeFactor, 0.5, 1.0);
    return {(24 + w) * s, (chrome + p) * s};
}

QString PdfPreviewDialog::titleText() const
{
    // A title made only of spaces counts as absent and gets the default.
    const QString t = m_config.title.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("Documento PDF") : t;
}

QString PdfPreviewDialog::pageLabelText() const
{
    return QStringLiteral("Página %1 de %2").arg(m_currentPage).arg(m_pageCount.value_or(0));
}

QString PdfPreviewDialog::hintText() const
{
    return m_config.renderPages ? QStringLiteral("Arrastra o usa la rueda para mover · Ctrl+rueda zoom")
                                : QStringLiteral("1 página · desliza o pellizca para explorar");
}

bool PdfPreviewDialog::navigationShown() const
{
    // False while the count is unknown, so the label's fallback of 0 pages stays hidden.
    return m_pageCount && *m_pageCount >= 2;
}

void PdfPreviewDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget can be shown again after being hidden; the document is loaded only the first
    // time.
    if (m_started)
        return;
    m_started = true;
    if (m_config.renderPages)
        startDetached(renderPage(1), QStringLiteral("[PdfPreviewDialog]"));
    else
        startDetached(initContinuous(), QStringLiteral("[PdfPreviewDialog]"));
}

QCoro::Task<void> PdfPreviewDialog::initContinuous()
{
    const AliveGuard alive(this);
    // Qt's viewer opens the file in this process: only a PDF that a reader
    // process opened within its deadline gets there.
    int pages = 0;
    QString failure;
    try {
        // The work captures the bytes by value, so the worker does not depend on the dialog
        // staying alive. QByteArray shares its data, which makes the copy cheap.
        std::function<int()> work = [bytes = m_config.bytes] { return pdfPageCountFromBytes(bytes); };
        pages = co_await runFileWork<int>(std::move(work));
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The panel may have been closed during the wait; from here on members are used, so this check
    // has to come first.
    if (!alive)
        co_return;
    // Covers both an exception, with its text in `failure`, and a count below one, where `failure`
    // is empty and a fixed log text stands in.
    if (pages < 1) {
        qDebug().noquote() << QStringLiteral("[PdfPreviewDialog] Error: ")
                                  + (failure.isEmpty() ? QStringLiteral("el PDF no se pudo abrir") : failure);
        setError(kMostrarError);
        refresh();
        co_return;
    }
    PdfContinuousView::Events events;
    events.ready = [this](int pageCount) {
        m_pageCount = pageCount;
        m_currentPage = 1;
        m_bodyStack->setCurrentWidget(m_continuousView->widget());
        refresh();
    };
    events.failed = [this](int engineError) {
        qDebug().noquote() << QStringLiteral("[PdfPreviewDialog] Error: ") + pdfDocumentErrorText(engineError);
        setError(kMostrarError);
        refresh();
    };
    events.pageChanged = [this](int page) {
        // The view counts pages from 0 and the dialog from 1. A report of the page already shown
        // is dropped to spare a refresh.
        if (page + 1 != m_currentPage) {
            m_currentPage = page + 1;
            refresh();
        }
    };
    try {
        m_continuousView = mediaExtensionPart<PdfContinuousViewPart>().create(m_bodyStack, std::move(events));
    } catch (const AppException &missing) {
        // Without the extension the user sees the exception's own message, and m_continuousView
        // stays unset, so the rest of the dialog does not try to use it.
        setError(missing.message());
        refresh();
        co_return;
    }
    // Loading comes last: the ready handler makes this widget current, which requires
    // m_continuousView to be set and its widget to be in the stack already.
    m_bodyStack->addWidget(m_continuousView->widget());
    m_continuousView->load(bytesParaPdfEngine(m_config.bytes));
}

void PdfPreviewDialog::previousPage()
{
    // The continuous view only gets asked to scroll; m_currentPage changes when pageChanged
    // reports back. From page 3, going back passes index 1, which is page 2, and nextPage() passes
    // index 3, which is page 4.
    if (m_continuousView) {
        if (m_currentPage > 1)
            m_continuousView->jumpToPage(m_currentPage - 2);
        return;
    }
    if (m_currentPage > 1 && !m_rendering)
        startDetached(renderPage(m_currentPage - 1), QStringLiteral("[PdfPreviewDialog]"));
}

void PdfPreviewDialog::nextPage()
{
    if (m_continuousView) {
        if (m_currentPage < m_pageCount.value_or(0))
            m_continuousView->jumpToPage(m_currentPage);
        return;
    }
    if (m_currentPage < m_pageCount.value_or(0) && !m_rendering)
        startDetached(renderPage(m_currentPage + 1), QStringLiteral("[PdfPreviewDialog]"));
}

// Renders one page, counted from 1, on the worker and shows it. The number given to each call lets
// a result that has been overtaken by a newer call be recognised and dropped.
QCoro::Task<void> PdfPreviewDialog::renderPage(int page)
{
    const AliveGuard alive(this);
    const quint64 generation = ++m_generation;
    m_rendering = true;
    // Clearing the old image together with m_rendering makes refresh() show the spinner during the
    // wait.
    m_pageView->setImage({});
    refresh();
    PreviewRender result;
    bool failed = false;
    QString failure;
    try {
        std::function<PreviewRender()> work = [bytes = m_config.bytes, index = page - 1] {
            return renderPreviewPage(bytes, index);
        };
        result = co_await runFileWork<PreviewRender>(std::move(work));
    } catch (...) {
        failed = true;
        failure = describeException(std::current_exception());
    }
    // An overtaken call returns without clearing m_rendering, because that flag now belongs to the
    // newer call. It does not emit pageSettled either.
    if (!alive || generation != m_generation)
        co_return;
    m_rendering = false;
    if (failed || !result.opened) {
        qDebug().noquote() << QStringLiteral("[PdfPreviewDialog] Error: ") + (failed ? failure : result.error);
        setError(kMostrarError);
    } else {
        // Stored even if the page itself could not be drawn, since the file did open.
        // m_currentPage moves only after a successful render.
        m_pageCount = result.pageCount;
        if (result.image.isNull()) {
            qDebug().noquote() << QStringLiteral("[PdfPreviewDialog] render page: ") + result.error;
            setError(kRenderError);
        } else {
            m_currentPage = page;
            m_pageView->setImage(result.image);
            m_pageView->resetTransform();
        }
    }
    refresh();
    // Emitted after refresh(), on success and failure alike, so listeners find the widgets in
    // their final state.
    emit pageSettled();
}

void PdfPreviewDialog::setError(const QString &text)
{
    // The first failure stays for the life of the dialog.
    if (!m_error)
        m_error = text;
}

// Brings the widgets in line with the state; call it after changing any of the fields it reads.
// The order of the branches is a priority: an error hides everything else, then comes the
// continuous view, then the rendered page, and the spinner when there is nothing to show yet.
void PdfPreviewDialog::refresh()
{
    if (m_error) {
        m_errorLabel->setText(*m_error);
        m_bodyStack->setCurrentWidget(m_errorLabel);
    } else if (m_continuousView) {
        // Until the ready event supplies the count, the stack is left as it is, on the spinner.
        if (m_pageCount)
            m_bodyStack->setCurrentWidget(m_continuousView->widget());
    } else if (!m_rendering && !m_pageView->image().isNull()) {
        m_bodyStack->setCurrentWidget(m_pageView);
    } else {
        m_bodyStack->setCurrentIndex(2);
    }
    const bool nav = navigationShown();
    m_hint->setVisible(!nav);
    m_navRow->setVisible(nav);
    m_pageLabel->setText(pageLabelText());
    m_previous->setEnabled(!m_rendering && m_currentPage > 1);
    m_next->setEnabled(!m_rendering && m_currentPage < m_pageCount.value_or(0));
}

void PdfPreviewDialog::applyTheme()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    // The rules select by object name, so renaming a widget in the constructor silently drops its
    // style; all dividers share one name and one rule. The body keeps a fixed dark colour in every
    // theme, which is why the error text and the spinner can stay a fixed white.
    setStyleSheet(QStringLiteral("QWidget#pdfPreviewDialog { background: %1; border: 1px solid %2; border-radius: 16px; }"
                                 "QWidget#pdfPreviewDivider { background: %2; }"
                                 "QLabel#pdfPreviewTitle { color: %3; font-weight: 700; font-size: 15px; }"
                                 "QWidget#pdfPreviewBody { background: %4; border-radius: 12px; }"
                                 "QLabel#pdfPreviewError { color: rgba(255, 255, 255, 0.7); }"
                                 "QLabel#pdfPreviewHint { color: %5; }"
                                 "QLabel#pdfPreviewPageLabel { color: %6; font-weight: 600; }")
                      .arg(cssColor(s.surface), cssColor(withAlpha(s.outlineVariant, 0.8)), cssColor(s.onSurface),
                           cssColor(QColor(0x26, 0x28, 0x2C)), cssColor(withAlpha(s.onSurfaceVariant, 0.75)),
                           cssColor(s.onSurfaceVariant)));
    // The icon label is not kept as a member and is looked up by its object name. The device pixel
    // ratio keeps the pixmap sharp on high-density screens.
    const auto icon = findChild<QLabel *>(QStringLiteral("pdfPreviewIcon"));
    if (icon)
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("picture_as_pdf"), 22, s.primary, devicePixelRatioF()));
    m_zoomOut->setIcon(MaterialIcons::icon(QStringLiteral("remove"), s.onSurfaceVariant));
    m_zoomIn->setIcon(MaterialIcons::icon(QStringLiteral("add"), s.onSurfaceVariant));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), s.onSurfaceVariant));
    m_previous->setIcon(MaterialIcons::icon(QStringLiteral("chevron_left"), s.onSurfaceVariant));
    m_next->setIcon(MaterialIcons::icon(QStringLiteral("chevron_right"), s.onSurfaceVariant));
}
