/*
 * Lets the user pick a document for the service sheet, tells whether bytes look like a PDF, and
 * shows a picture in a modal preview. The preview covers its host window and decodes the bytes in
 * a coroutine, then adds the picture to the scene and lays out the box around it. Two scales work
 * together: fitToWindow sets the item's own scale so the picture fits, and the buttons and wheel
 * change the view's transform on top of it.
 */
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "core/io/file_worker.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/media/ui/media_image.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/style_sheet_helpers.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QToolButton *imagePreviewButton(const QString &icon, const QString &tooltip)
{
    auto *b = new QToolButton;
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(22, 22));
    b->setIcon(MaterialIcons::icon(icon, QColor(Qt::white)));
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,138); border: none; border-radius: 20px; }"
                                    "QToolButton:hover { background: rgba(0,0,0,190); }"));
    return b;
}

} // namespace

QCoro::Task<std::optional<LocalPickedFile>> pickServicioDocumento(QWidget *sheet,
                                                                  std::function<void(const QString &)> setError,
                                                                  bool pdfOnly)
{
    const QPointer<QWidget> guard(sheet);
    // The callback holds a QPointer rather than the bare sheet, because setError may reach into a
    // sheet that is gone by then. An open sheet gets the message through setError, when given, and
    // through the general feedback as well.
    auto onError = [guard, setError](const QString &message) {
        // The sheet may have closed while the file was read.
        if (!guard)
            return;
        if (setError)
            setError(message);
        MirethFeedback::error(message);
    };
    std::optional<LocalPickedFile> picked = co_await pickLocalDocument(!pdfOnly, true, onError, sheet);
    co_return picked;
}

bool bytesParecenPdf(const QByteArray &bytes, const QString &filename)
{
    // Either sign is enough: a name such as "Guia.PDF " counts whatever the bytes hold, and
    // without that ending "%PDF" must stand at the very first byte.
    return filename.trimmed().toLower().endsWith(QLatin1String(".pdf")) || bytes.startsWith("%PDF");
}

// ---------------------------------------------------------------------------

ImagePreviewDialog::ImagePreviewDialog(QByteArray imageBytes, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_bytes(std::move(imageBytes))
    , m_box(new DocumentoDialogSurface([] { return QColor(0, 0, 0, 222); }, 12))
    , m_view(new QGraphicsView)
{
    setObjectName(QStringLiteral("imagePreviewDialog"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Vista de imagen"));
    m_box->setParent(this);

    auto *scene = new QGraphicsScene(m_view);
    m_view->setScene(scene);
    m_view->setParent(m_box);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Zooming scales about the content's origin, as the buttons say.
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->setResizeAnchor(QGraphicsView::NoAnchor);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform);
    // Wheel events arrive at the viewport, not at the view itself, so the filter has to sit there.
    m_view->viewport()->installEventFilter(this);

    auto *buttons = new QWidget(m_box);
    buttons->setObjectName(QStringLiteral("previewButtons"));
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const std::pair<const char *, const char *> defs[] = {
        {"zoom_out", "Reducir"}, {"zoom_in", "Ampliar"}, {"fit_screen", "Ajustar"}, {"close", "Cerrar"}};
    for (const auto &[icon, tip] : defs) {
        QToolButton *b = imagePreviewButton(QLatin1String(icon), QString::fromUtf8(tip));
        row->addWidget(b);
        m_buttons << b;
    }
    // The indexes follow the order of defs, so a button added or moved there must be matched here.
    connect(m_buttons.at(0), &QToolButton::clicked, this, &ImagePreviewDialog::zoomOut);
    connect(m_buttons.at(1), &QToolButton::clicked, this, &ImagePreviewDialog::zoomIn);
    connect(m_buttons.at(2), &QToolButton::clicked, this, &ImagePreviewDialog::resetZoom);
    connect(m_buttons.at(3), &QToolButton::clicked, this, &QDialog::accept);

    if (QWidget *host = parentWidget())
        setGeometry(host->geometry());
    startDetached(decode(), QStringLiteral("[ImagePreviewDialog]"));
}

QCoro::Task<void> ImagePreviewDialog::decode()
{
    const AliveGuard alive(this);
    // The work captures its own copy of the bytes and nothing of the dialog, so it can finish
    // after the dialog has closed. It returns a QImage because a QPixmap belongs to the GUI thread
    // and is made only after the wait.
    const QByteArray bytes = m_bytes;
    std::function<std::optional<QImage>()> work = [bytes]() -> std::optional<QImage> {
        std::optional<DecodedPicture> picture = decodeUprightPicture(bytes);
        if (!picture)
            return std::nullopt;
        return picture->image;
    };
    const std::optional<QImage> image = co_await runFileWork(std::move(work));
    // Bytes that cannot be decoded leave the dialog open without a picture, and pictureShown stays
    // false.
    if (!alive || !image)
        co_return;
    m_item = m_view->scene()->addPixmap(QPixmap::fromImage(*image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    fitToWindow();
}

bool ImagePreviewDialog::pictureShown() const
{
    return m_item != nullptr;
}

QToolButton *ImagePreviewDialog::button(const QString &tooltip) const
{
    for (QToolButton *b : m_buttons)
        if (b->toolTip() == tooltip)
            return b;
    return nullptr;
}

double ImagePreviewDialog::scale() const
{
    const QTransform t = m_view->transform();
    // The lengths of the transform's two axes are compared and the larger is taken; a plain zoom
    // of 1.5 gives 1.5 for both.
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

void ImagePreviewDialog::zoomTo(double target)
{
    const double s = scale();
    if (s <= 0)
        return;
    const double next = std::clamp(target, kMinScale, kMaxScale);
    // The target is absolute but QTransform::scale multiplies, so going from 2 to 2.5 needs a
    // factor of 1.25. At a limit the factor is 1 and nothing changes.
    const double factor = next / s;
    m_view->setTransform(QTransform(m_view->transform()).scale(factor, factor));
}

void ImagePreviewDialog::zoomIn()
{
    zoomTo(scale() + kStep);
}

void ImagePreviewDialog::zoomOut()
{
    zoomTo(scale() - kStep);
}

void ImagePreviewDialog::resetZoom()
{
    // The identity transform shows the picture at its fitted size, since the fit lives in the
    // item's scale.
    m_view->setTransform(QTransform());
}

void ImagePreviewDialog::fitToWindow()
{
    // The box: the window's width less 24 and 90 % of its height at most.
    const QSize room(std::max(1, width() - 24), std::max(1, int(height() * 0.9)));
    QSize boxSize = room;
    if (m_item) {
        const QSizeF picture = m_item->pixmap().size();
        const QSizeF fitted = picture.scaled(QSizeF(room), Qt::KeepAspectRatio);
        // The minimum of 120 applies to the box only: a picture fitted to 36 by 720 gets a box 120
        // wide and keeps its proportions inside it.
        boxSize = QSize(std::max(120, int(std::round(fitted.width()))), std::max(120, int(std::round(fitted.height()))));
        m_item->setScale(std::min(fitted.width() / picture.width(), fitted.height() / picture.height()));
        m_view->scene()->setSceneRect(m_item->sceneBoundingRect());
    }
    m_box->setGeometry(QRect(QPoint((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2), boxSize));
    m_view->setGeometry(m_box->rect());
    // The picture keeps the box's rounded corners.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(m_view->rect()), 12, 12);
    // A mask does not follow the widget's size, so it is rebuilt on each layout.
    m_view->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    if (QWidget *buttons = m_box->findChild<QWidget *>(QStringLiteral("previewButtons"))) {
        buttons->adjustSize();
        buttons->move(m_box->width() - buttons->width() - 8, 8);
        buttons->raise();
    }
}

void ImagePreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The host may have moved or changed size since the constructor copied its geometry.
    if (QWidget *host = parentWidget())
        setGeometry(host->geometry());
    fitToWindow();
}

void ImagePreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitToWindow();
}

bool ImagePreviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta > 0)
            zoomIn();
        else if (delta < 0)
            zoomOut();
        // The wheel is consumed even without vertical movement, so the view does not scroll as
        // well. Each event is one zoom step, however large its delta.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<void> showImagePreview(QWidget *context, QByteArray imageBytes)
{
    auto *dialog = new ImagePreviewDialog(std::move(imageBytes), context);
    // The dialog deletes itself on closing, so it must not be used after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await askDialog(dialog);
}
