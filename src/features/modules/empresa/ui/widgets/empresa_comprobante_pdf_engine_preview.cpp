/*
 * Shows a preview of a PDF that is fetched for the current input. The outer widget waits until the
 * input has been quiet for a while, asks the fetch function for the bytes, and switches between
 * spinner, error, empty and page views. Once it has bytes it creates the scrolling viewer, which
 * counts the pages, lays out a slot for each and fills the slots as the images arrive. Both
 * widgets number their requests so that late results are dropped, and after each wait they check
 * that they still exist before touching a member.
 */
#include "features/modules/empresa/ui/widgets/empresa_comprobante_pdf_engine_preview.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/io/file_worker.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/themed_icon_view.h"

#include <QBuffer>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace comprobante_pdf_preview {

int viewportMaxHeightFor(QSize window)
{
    // Wide windows get a fixed limit; narrower ones get 42 % of their height, kept within 260 to
    // 520. A height of 1000 gives 420, 500 gives 260 (from 210), and 1400 gives 520 (from 588).
    if (window.width() >= 880)
        return 720;
    return std::clamp(static_cast<int>(std::lround(0.42 * window.height())), 260, 520);
}

int pageTargetWidth(int availableWidth, bool compact)
{
    // The 16 px are the left and right margins of 8 that the page column sets. An available width
    // of 400 leaves 384, which compact mode cuts to 320; anything very narrow still yields 180.
    const int w = std::max(180, availableWidth - 16);
    return std::clamp(w, 180, compact ? 320 : 560);
}

int openPageCount(const QByteArray &pdf)
{
    return pdfPageCountFromBytes(pdf);
}

// Pages count from 1 here and from 0 in the renderer. A null image means the page could not be
// drawn.
QImage renderPage(const QByteArray &pdf, int pageNumber, int targetWidth, bool compact)
{
    QImage image = renderPdfPageAtWidth(pdf, pageNumber - 1, targetWidth);
    if (image.isNull() || !compact)
        return image;
    // The trimming function works on encoded PNG data, so the compact page makes a round trip
    // through PNG. If encoding fails the result is a null image, which the caller treats as a page
    // that cannot be drawn.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return QImage::fromData(recortarEspacioBlancoInferiorPng(png));
}

} // namespace comprobante_pdf_preview

namespace {

const QString kPdfPreviewTag = QStringLiteral("[ComprobantePdfEnginePreview]");

QColor pdfPreviewAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QString pdfPreviewRgba(const QColor &c)
{
    // The alpha is written on the 0 to 255 scale: an opacity of 0.5 comes out as 128.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QWidget *pdfPreviewCentredBox(QWidget *parent, int height, QWidget *child)
{
    auto *box = new QWidget(parent);
    box->setFixedHeight(height);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout also makes the box its parent, whatever parent it was created
    // with.
    layout->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

QLabel *pdfPreviewMutedText(QWidget *parent, const QString &text, double alpha)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    const QColor color = pdfPreviewAlpha(Qt::white, alpha);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Palette and style sheet carry the same colour, so change them together.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(pdfPreviewRgba(color)));
    return label;
}

CircularProgressIndicator *pdfPreviewSpinner(QWidget *parent, int diameter, double stroke, double opacity)
{
    auto *spinner = new CircularProgressIndicator(diameter, stroke, parent);
    spinner->setColor(Qt::white);
    spinner->setOpacity(opacity);
    return spinner;
}

} // namespace

// ---------------------------------------------------------------------------

PdfScrollPreview::PdfScrollPreview(QByteArray bytes, bool compact, QWidget *parent)
    : QWidget(parent), m_bytes(std::move(bytes)), m_compact(compact)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_loadingBox = pdfPreviewCentredBox(this, 280, pdfPreviewSpinner(this, 36, 4, 0.7));
    m_unreadableBox = pdfPreviewCentredBox(this, 120, pdfPreviewMutedText(this, QStringLiteral("PDF no legible"), 0.7));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is permanently visible, so availableWidth() can subtract it without first knowing
    // whether the pages overflow.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_pagesHost = new QWidget(m_scroll);
    m_pagesHost->setStyleSheet(QStringLiteral("background: transparent;"));
    m_pagesLayout = new QVBoxLayout(m_pagesHost);
    m_pagesLayout->setContentsMargins(8, 8, 8, 0);
    m_pagesLayout->setSpacing(0);
    // The host already has its layout at this point, as QScrollArea requires; a layout added
    // afterwards would leave the host invisible.
    m_scroll->setWidget(m_pagesHost);
    m_stack->addWidget(m_loadingBox);
    m_stack->addWidget(m_unreadableBox);
    m_stack->addWidget(m_scroll);
    // The first view is chosen before the work starts. Nobody is connected yet, so the signal this
    // emits during construction reaches no one.
    showState();
    startDetached([this] { return open(); }, kPdfPreviewTag);
}

QList<QImage> PdfScrollPreview::pageImages() const
{
    QList<QImage> images;
    // One entry per page in page order, with a null image for a page that is not drawn yet or
    // cannot be.
    for (const PageEntry &entry : m_pages)
        images.append(entry.image);
    return images;
}

void PdfScrollPreview::showState()
{
    // Loading is tested first because the page count means nothing until open() has finished.
    if (m_loading)
        m_stack->setCurrentWidget(m_loadingBox);
    else if (m_pageCount < 1)
        m_stack->setCurrentWidget(m_unreadableBox);
    else
        m_stack->setCurrentWidget(m_scroll);
    emit pagesChanged();
}

QCoro::Task<void> PdfScrollPreview::open()
{
    // The widget may be destroyed while the count is awaited, so no member may be touched after
    // the wait until this guard has been checked.
    const AliveGuard alive(this);
    // A QByteArray copy shares its data, so this costs little and lets the work run without
    // reaching into the widget.
    const QByteArray bytes = m_bytes;
    int count = 0;
    try {
        std::function<int()> work = [bytes] { return comprobante_pdf_preview::openPageCount(bytes); };
        count = co_await runFileWork<int>(std::move(work));
    } catch (...) {
        // A failure counts as zero pages, which showState() presents as an unreadable PDF.
        count = 0;
    }
    if (!alive)
        co_return;
    // Both values must be set before the next two calls, which read them to build the slots and
    // choose the view.
    m_loading = false;
    m_pageCount = std::max(0, count);
    layoutPages();
    showState();
}

int PdfScrollPreview::availableWidth() const
{
    // The bar's size hint is used and not its current width, so the result does not depend on the
    // scroll area having been laid out.
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
    return std::max(0, width() - scrollBar);
}

void PdfScrollPreview::layoutPages()
{
    for (PageEntry &entry : m_pages)
        delete entry.box;
    m_pages.clear();
    for (int i = 0; i < m_pageCount; ++i) {
        PageEntry entry;
        entry.box = new QWidget(m_pagesHost);
        auto *layout = new QVBoxLayout(entry.box);
        // The 12 px at the bottom are the gap between pages, as the column itself has no spacing.
        layout->setContentsMargins(0, 0, 0, 12);
        layout->setSpacing(0);
        entry.spinner = pdfPreviewSpinner(entry.box, 24, 2, 0.75);
        // The spinner gets a wrapper with its own padding. Other methods reach it as the spinner's
        // parentWidget() and hide it whole, so the padding disappears as well; keep the spinner a
        // direct child of it.
        auto *spinnerBox = new QWidget(entry.box);
        auto *spinnerLayout = new QVBoxLayout(spinnerBox);
        spinnerLayout->setContentsMargins(0, 24, 0, 24);
        spinnerLayout->addWidget(entry.spinner, 0, Qt::AlignCenter);
        entry.spinner->setObjectName(QStringLiteral("pageSpinnerBox"));
        layout->addWidget(spinnerBox, 0, Qt::AlignHCenter | Qt::AlignTop);
        entry.card = new QLabel(entry.box);
        entry.card->setStyleSheet(QStringLiteral("background: white; border-radius: 2px;"));
        auto *shadow = new QGraphicsDropShadowEffect(entry.card);
        shadow->setColor(pdfPreviewAlpha(Qt::black, 0.28));
        shadow->setOffset(0, 3);
        shadow->setBlurRadius(10);
        entry.card->setGraphicsEffect(shadow);
        // Hidden until there is an image, so that no empty white card with a shadow shows under
        // the spinner.
        entry.card->hide();
        layout->addWidget(entry.card, 0, Qt::AlignHCenter | Qt::AlignTop);
        m_pagesLayout->addWidget(entry.box);
        m_pages.append(entry);
    }
    m_pagesLayout->addStretch(1);
    renderAll();
}

void PdfScrollPreview::renderAll()
{
    if (m_pages.isEmpty())
        return;
    // Remembered so that resizeEvent() can tell whether a new size really changes the page width.
    m_targetWidth = comprobante_pdf_preview::pageTargetWidth(availableWidth(), m_compact);
    // A new number makes renders still running for an earlier width stale; renderPageInto() drops
    // their results.
    ++m_renderGeneration;
    m_pagesRendered = 0;
    for (int i = 0; i < m_pages.size(); ++i) {
        PageEntry &entry = m_pages[i];
        entry.done = false;
        // The old image stays while the new one is made.
        if (entry.image.isNull())
            entry.spinner->parentWidget()->show();
        // Each page is its own task, so pages may finish in any order. The page number passed on
        // counts from 1.
        startDetached([this, i] { return renderPageInto(m_renderGeneration, i + 1, m_targetWidth); }, kPdfPreviewTag);
    }
    fitViewport();
}

QCoro::Task<void> PdfScrollPreview::renderPageInto(int generation, int pageNumber, int width)
{
    const AliveGuard alive(this);
    // Everything the work needs is copied into locals, so the render function never touches the
    // widget.
    const QByteArray bytes = m_bytes;
    const bool compact = m_compact;
    QImage image;
    try {
        std::function<QImage()> work = [bytes, pageNumber, width, compact] {
            return comprobante_pdf_preview::renderPage(bytes, pageNumber, width, compact);
        };
        image = co_await runFileWork<QImage>(std::move(work));
    } catch (...) {
        image = QImage();
    }
    // Three reasons to drop the result: the widget is gone, a newer round has begun, or the page
    // no longer has a slot. If a resize starts round 2 while round 1 is running, images from round
    // 1 stop here.
    if (!alive || generation != m_renderGeneration || pageNumber > m_pages.size())
        co_return;
    PageEntry &entry = m_pages[pageNumber - 1];
    entry.done = true;
    entry.image = image;
    entry.spinner->parentWidget()->hide();
    if (image.isNull()) {
        // A page that cannot be drawn keeps its place as a gap.
        entry.card->hide();
        entry.box->setMinimumHeight(40);
    } else {
        // Lifts the minimum height that a failed earlier attempt may have left on this slot.
        entry.box->setMinimumHeight(0);
        entry.card->setPixmap(QPixmap::fromImage(image));
        // The card takes exactly the size of the image, so the layout cannot stretch the white
        // background beyond the page.
        entry.card->setFixedSize(image.size());
        entry.card->show();
    }
    // Failed pages count too, so the number reaches the page count once the whole round is over.
    ++m_pagesRendered;
    // Each finished page changes the height of the content, so the viewport is fitted again every
    // time.
    fitViewport();
    emit pagesChanged();
}

void PdfScrollPreview::fitViewport()
{
    const int maxHeight = comprobante_pdf_preview::viewportMaxHeightFor(KorvanTheme::windowSize(this));
    m_pagesHost->adjustSize();
    const int content = m_pagesLayout->sizeHint().height();
    // The area is as tall as its content up to the window's limit, and scrolls beyond it. In a
    // narrow window 1000 px high, content of 900 gives 420 and content of 300 gives 300. The limit
    // is at least 260, so the clamp's bounds stay in order.
    m_scroll->setFixedHeight(std::clamp(content, 40, maxHeight));
}

void PdfScrollPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_pages.isEmpty())
        return;
    // Compares the resulting page width and not the raw one, because the limits absorb many
    // resizes: without compact mode, 700 and 900 px both give 560. Then the images are kept and
    // just the height is fitted.
    if (comprobante_pdf_preview::pageTargetWidth(availableWidth(), m_compact) != m_targetWidth)
        renderAll();
    else
        fitViewport();
}

// ---------------------------------------------------------------------------

ComprobantePdfEnginePreview::ComprobantePdfEnginePreview(ComprobantePdfPreviewInput input, Fetch fetch, QString key,
                                                         std::chrono::milliseconds debounce, QWidget *parent)
    : QWidget(parent), m_input(std::move(input)), m_bodyJson(m_input.body.toJson()), m_fetch(std::move(fetch)),
      m_key(std::move(key))
{
    setObjectName(QStringLiteral("comprobantePdfEnginePreview"));
    m_debounce = new QTimer(this);
    // Single shot, so one quiet period leads to one request.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounce);
    connect(m_debounce, &QTimer::timeout, this, [this] { fetchNow(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new ThemedIconView(QStringLiteral("picture_as_pdf_outlined"), 18,
                                         [](const QWidget *w) { return KorvanTheme::brandIconColor(w); }, this));
    auto *title = new QLabel(QStringLiteral("Vista previa del PDF"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    m_pill = new QLabel(this);
    m_pill->setObjectName(QStringLiteral("previewPill"));
    header->addWidget(m_pill);
    column->addLayout(header);
    column->addSpacing(12);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("previewDarkPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_stack = new QStackedLayout(m_panel);
    // The 1 px margin keeps the views from covering the panel's 1 px border.
    m_stack->setContentsMargins(1, 1, 1, 1);

    m_loadingBox = pdfPreviewCentredBox(m_panel, 320, pdfPreviewSpinner(m_panel, 36, 4, 0.7));

    m_errorBox = new QWidget(m_panel);
    m_errorBox->setFixedHeight(200);
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setContentsMargins(16, 12, 16, 12);
    errorColumn->setSpacing(6);
    errorColumn->addStretch(1);
    errorColumn->addWidget(new ThemedIconView(QStringLiteral("error_outline"), 32,
                                              [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; },
                                              m_errorBox),
                           0, Qt::AlignHCenter);
    errorColumn->addWidget(pdfPreviewMutedText(m_errorBox, QStringLiteral("No se pudo generar la vista previa"), 1.0));
    m_errorLabel = pdfPreviewMutedText(m_errorBox, QString(), 0.7);
    m_errorLabel->setWordWrap(true);
    // Room for three lines of the error text, so a long message cannot push the retry button out
    // of the fixed 200 px box.
    m_errorLabel->setMaximumHeight(m_errorLabel->fontMetrics().lineSpacing() * 3 + 2);
    errorColumn->addWidget(m_errorLabel);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"), m_errorBox);
    retry->setObjectName(QStringLiteral("previewRetry"));
    retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), QColor(Qt::white)));
    retry->setFlat(true);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; padding: 6px 12px; }"));
    // Retrying skips the waiting time and sends the request at once.
    connect(retry, &QPushButton::clicked, this, [this] { fetchNow(); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);

    m_emptyBox = pdfPreviewCentredBox(m_panel, 120, pdfPreviewMutedText(m_panel, QStringLiteral("Sin vista previa"), 0.7));

    m_pagesBox = new QWidget(m_panel);
    auto *pagesLayout = new QVBoxLayout(m_pagesBox);
    pagesLayout->setContentsMargins(0, 0, 0, 0);

    m_stack->addWidget(m_loadingBox);
    m_stack->addWidget(m_errorBox);
    m_stack->addWidget(m_emptyBox);
    m_stack->addWidget(m_pagesBox);
    column->addWidget(m_panel);
    column->addStretch(1);

    followKorvanTheme(this, [this] { applyLook(); });
    applyLook();
    showState();
    // The first request also goes through the timer, so input set right after construction still
    // results in a single request.
    scheduleFetch();
}

void ComprobantePdfEnginePreview::applyLook()
{
    const QColor outline = KorvanTheme::of(this).scheme.outline;
    // The pill's text is set here as well as its colours, which is why setInput() calls this
    // method too.
    m_pill->setText(m_input.tipoLabel + QStringLiteral(" · ") + m_input.formatoLabel);
    m_pill->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 12px; padding: 3px 10px; }")
                              .arg(pdfPreviewRgba(outline.isValid() ? outline : QColor(Qt::gray))));
    // The selector names the panel, so the background and border do not spread to the widgets
    // inside it.
    m_panel->setStyleSheet(QStringLiteral("QWidget#previewDarkPanel { background: #2A2A2A; border-radius: 12px;"
                                          " border: 1px solid %1; }")
                               .arg(pdfPreviewRgba(pdfPreviewAlpha(outline, 0.5))));
}

bool ComprobantePdfEnginePreview::fetchPending() const
{
    // True just while the timer is waiting; a request already under way does not count.
    return m_debounce->isActive();
}

void ComprobantePdfEnginePreview::setInput(ComprobantePdfPreviewInput input)
{
    // Serialised before the move below, which leaves the argument's body unusable.
    QByteArray bodyJson = input.body.toJson();
    m_input = std::move(input);
    // Done before the comparison, since the labels can change while the body stays the same.
    applyLook();
    // An identical body would ask for the same PDF, so the current one stays and nothing is sent.
    if (bodyJson == m_bodyJson)
        return;
    m_bodyJson = std::move(bodyJson);
    if (m_pdfBytes) {
        // The old PDF no longer matches the input, so it goes at once. Until the timer fires, the
        // panel shows "Sin vista previa".
        m_pdfBytes.reset();
        showState();
    }
    scheduleFetch();
}

void ComprobantePdfEnginePreview::scheduleFetch()
{
    // Starting a running timer restarts it, so a burst of changes gives one request, counted from
    // the last change.
    m_debounce->start();
}

void ComprobantePdfEnginePreview::fetchNow()
{
    // Cancels a scheduled request; otherwise a retry during the wait would be followed by a second
    // one.
    m_debounce->stop();
    startDetached([this] { return fetch(); }, kPdfPreviewTag);
}

QCoro::Task<void> ComprobantePdfEnginePreview::fetch()
{
    const AliveGuard alive(this);
    // Each request takes the next number and keeps it, to compare with the latest once the answer
    // arrives.
    const int generation = ++m_requestGeneration;
    m_loading = true;
    m_errorText.reset();
    m_pdfBytes.reset();
    // With the bytes cleared and loading set, this removes the old page viewer and shows the
    // spinner.
    showState();
    QByteArray answer;
    std::exception_ptr failure;
    try {
        // The function and the body are copied to locals, so a setInput() during the wait cannot
        // change what this request is using.
        const Fetch fetchCall = m_fetch;
        OrderedJsonObject body = m_input.body;
        QCoro::Task<QByteArray> call = fetchCall(std::move(body));
        answer = co_await std::move(call);
    } catch (...) {
        // The exception is kept and turned into text later, after the check that this request
        // still matters.
        failure = std::current_exception();
    }
    // If request 2 starts before request 1 answers, answer 1 stops here, success or failure. The
    // loading flag stays set, because it now belongs to request 2.
    if (!alive || generation != m_requestGeneration)
        co_return;
    m_loading = false;
    if (failure)
        m_errorText = mensajeErrorAmigable(failure);
    else
        m_pdfBytes = answer;
    showState();
}

void ComprobantePdfEnginePreview::showState()
{
    const bool hasPdf = m_pdfBytes && !m_pdfBytes->isEmpty();
    // The viewer gets its bytes once, at construction, so it must go when they do. fetch() clears
    // them before each request, and the next PDF therefore gets a fresh viewer.
    if (!hasPdf && m_pages) {
        delete m_pages;
        m_pages = nullptr;
    }
    if (m_loading && !m_pdfBytes) {
        m_stack->setCurrentWidget(m_loadingBox);
    } else if (m_errorText && !m_pdfBytes) {
        m_errorLabel->setText(*m_errorText);
        m_stack->setCurrentWidget(m_errorBox);
    } else if (!hasPdf) {
        m_stack->setCurrentWidget(m_emptyBox);
    } else {
        // Further calls with the same PDF keep the existing viewer, along with its scroll position
        // and rendered pages.
        if (!m_pages) {
            m_pages = new PdfScrollPreview(*m_pdfBytes, m_input.compact, m_pagesBox);
            m_pagesBox->layout()->addWidget(m_pages);
            // From here on, each page the viewer finishes is also announced as a state change of
            // this widget.
            connect(m_pages, &PdfScrollPreview::pagesChanged, this, &ComprobantePdfEnginePreview::stateChanged);
        }
        m_stack->setCurrentWidget(m_pagesBox);
    }
    emit stateChanged();
}
