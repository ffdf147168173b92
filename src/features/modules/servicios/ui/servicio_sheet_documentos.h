#pragma once

#include "core/io/local_document.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGraphicsPixmapItem;
class QGraphicsView;
class QPushButton;
class QToolButton;

// Picks the service's document: PDFs always, images too unless `pdfOnly`.
// A refused or unreadable file gives none after its message went to
// `setError` (the sheet's banner) and an error toast, only while `sheet`
// still exists; a cancelled dialog gives none silently.
QCoro::Task<std::optional<LocalPickedFile>> pickServicioDocumento(QWidget *sheet,
                                                                  std::function<void(const QString &)> setError,
                                                                  bool pdfOnly = false);

// A PDF by its name (".pdf", any case, blanks around ignored) or by its first bytes ("%PDF").
bool bytesParecenPdf(const QByteArray &bytes, const QString &filename);

// An image shown full size in a dark box, with pan and zoom between 0.5 and
// 8 times the fitted size. The view's transformation is the zoom: identity is
// the fitted picture.
class ImagePreviewDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 8.0;
    static constexpr double kStep = 0.5;

    explicit ImagePreviewDialog(QByteArray imageBytes, QWidget *parent = nullptr);

    // The current largest axis scale of the transformation.
    double scale() const;
    void zoomIn();
    void zoomOut();
    void resetZoom();

    QGraphicsView *view() const { return m_view; }
    QToolButton *button(const QString &tooltip) const;
    bool pictureShown() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void zoomTo(double target);
    void fitToWindow();
    QCoro::Task<void> decode();

    QByteArray m_bytes;
    QWidget *m_box;
    QGraphicsView *m_view;
    QGraphicsPixmapItem *m_item = nullptr;
    QList<QToolButton *> m_buttons;
};

// Shows the preview and waits until it closes.
QCoro::Task<void> showImagePreview(QWidget *context, QByteArray imageBytes);
