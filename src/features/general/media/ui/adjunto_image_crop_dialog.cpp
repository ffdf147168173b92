/*
 * Paints a dark barrier over the parent's window and centres on it a rounded panel with the
 * cropper. Two ways out store a result and then accept: the cropper's callback, with the cropped
 * bytes under a .jpg name, and the skip button, with the whole picture under its own name. The
 * close button rejects and leaves the result empty. showAdjuntoImageCropOrUpload creates the
 * dialog, suspends until it is answered and copies the result out before the dialog goes.
 */
#include "features/general/media/ui/adjunto_image_crop_dialog.h"

#include "core/ui/dialog_wait.h"
#include "features/general/media/ui/ticket_image_cropper.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

DocumentoDialogSurface::DocumentoDialogSurface(std::function<QColor()> fill, double radius)
    : m_fill(std::move(fill))
    , m_radius(radius)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void DocumentoDialogSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The fill is asked for at each paint, so a changed theme colour shows at the next repaint
    // without the surface being told.
    p.setBrush(m_fill());
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

QString adjuntoRecortadoFilename(const QString &filename)
{
    static const QRegularExpression imageExtension(QStringLiteral("\\.(png|jpg|jpeg|webp)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored at the end, so only the last extension goes: "a.png.jpg" stays
    // "a.png.jpg", and "scan.pdf" becomes "scan.pdf.jpg". The copy is needed because remove()
    // edits the string in place.
    return QString(filename).remove(imageExtension) + QStringLiteral(".jpg");
}

// ---------------------------------------------------------------------------

AdjuntoImageCropDialog::AdjuntoImageCropDialog(QByteArray bytes, QString filename, QWidget *parent,
                                               AdjuntoCropOpciones opciones)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_bytes(std::move(bytes))
    , m_filename(std::move(filename))
    , m_opciones(std::move(opciones))
    , m_subirSinRecortar(new QPushButton(m_opciones.sinRecortar))
    , m_close(new QToolButton)
{
    setObjectName(QStringLiteral("adjuntoCropDialog"));
    setModal(true);
    // Lets the half-transparent black of paintEvent show the window behind; without it the barrier
    // would hide that window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Recortar adjunto"));

    // The dialog covers its window with the barrier; the panel sits in the middle.
    auto *surface = new DocumentoDialogSurface([this] { return KorvanTheme::of(this).scheme.surface; }, 12);
    surface->setParent(this);
    // Set before the geometry below, because placePanel() uses the pointer without a check on
    // every resize.
    m_panel = surface;
    if (QWidget *host = parentWidget())
        setGeometry(host->geometry());
    else
        resize(m_opciones.tamano);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(m_opciones.titulo);
    title->setObjectName(QStringLiteral("cropTitle"));
    header->addWidget(title, 1);
    m_subirSinRecortar->setObjectName(QStringLiteral("subirSinRecortar"));
    setKorvanStyleVariant(m_subirSinRecortar, KorvanStyleVariant::textButton);
    // Buttons in a QDialog are auto-default, so Enter could otherwise upload the picture
    // uncropped.
    m_subirSinRecortar->setAutoDefault(false);
    header->addWidget(m_subirSinRecortar);
    m_close->setObjectName(QStringLiteral("cerrarRecorte"));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(36, 36);
    m_close->setIconSize(QSize(22, 22));
    header->addWidget(m_close);
    column->addLayout(header);

    TicketCropController controller;
    const QString recortado = adjuntoRecortadoFilename(m_filename);
    // The controller is local to this constructor, so both callbacks hold their own copies. The
    // result is stored before accept(), since whoever waits reads it as soon as the dialog
    // finishes. With no current bytes in the controller, the cropped picture also serves for
    // extraction.
    m_cropper = new TicketImageCropper(m_bytes, controller, [this, controller, recortado](const QByteArray &cropped) {
        m_result = AdjuntoCropResult{cropped, recortado, controller.currentBytes().value_or(cropped)};
        accept();
    });
    column->addWidget(m_cropper, 1);

    connect(m_subirSinRecortar, &QPushButton::clicked, this, [this, controller] {
        // The controller's current bytes win over the ones passed in, and the same bytes are both
        // stored and sent for extraction.
        const QByteArray current = controller.currentBytes().value_or(m_bytes);
        m_result = AdjuntoCropResult{current, m_filename, current};
        accept();
    });
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);

    followKorvanTheme(this, [this, title] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(title);
        m_subirSinRecortar->setIcon(MaterialIcons::icon(QStringLiteral("upload_file"), t.scheme.primary));
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
        update();
    });
}

void AdjuntoImageCropDialog::paintEvent(QPaintEvent *)
{
    // Black at 54 %.
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void AdjuntoImageCropDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The host may have moved or been resized since construction. It is a top-level window, so its
    // geometry is in screen coordinates like the dialog's. The panel is placed explicitly because
    // an unchanged size brings no resize event.
    if (QWidget *host = parentWidget())
        setGeometry(host->geometry());
    placePanel();
}

void AdjuntoImageCropDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placePanel();
}

void AdjuntoImageCropDialog::placePanel()
{
    // The asked size, or the window's size when it is smaller.
    const QSize size = m_opciones.tamano.boundedTo(this->size());
    // With 600×650 asked in a 1000×800 window the panel lands at (200, 75); in a 500×600 window it
    // fills everything from (0, 0).
    m_panel->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

QCoro::Task<std::optional<AdjuntoCropResult>> showAdjuntoImageCropOrUpload(QWidget *context, QByteArray bytes,
                                                                           QString filename,
                                                                           AdjuntoCropOpciones opciones)
{
    auto *dialog = new AdjuntoImageCropDialog(std::move(bytes), std::move(filename), context, std::move(opciones));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog can be destroyed with its parent window during the wait; the guarded pointer then
    // reads null and the answer is none.
    const QPointer<AdjuntoImageCropDialog> asked(dialog);
    // Resumed inside finished(): the dialog still exists when it answered.
    const int code = co_await askDialog(dialog, QDialog::Rejected);
    if (code != QDialog::Accepted || !asked)
        co_return std::nullopt;
    // cropResult() returns a reference into the dialog, so it is copied here, before the close
    // deletes its owner.
    co_return asked->cropResult();
}
