#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CircularProgressIndicator;
class QPushButton;
class TicketCropCanvas;

// The handle between a cropper and its host: the picture the cropper shows
// now (after quarter turns, before rectification). Copies share one state;
// the last picture stays readable after the cropper has gone.
class TicketCropController
{
public:
    TicketCropController();

    // None while no cropper has bound this controller.
    std::optional<QByteArray> currentBytes() const;

private:
    friend class TicketImageCropper;
    struct State
    {
        std::optional<QByteArray> bytes;
    };
    std::shared_ptr<State> m_state;
};

// Shows a picture of a paper document under a four-cornered frame whose
// corners the user drags onto the document's corners; "Girar 90°" turns the
// picture a quarter clockwise and "Procesar" hands the host the straightened
// JPEG of the framed area. The picture is shown, laid out and rectified
// upright, whatever EXIF orientation its file records. Decoding, turning and
// rectifying run on background workers; the view never closes or uploads
// anything.
class TicketImageCropper : public QWidget
{
    Q_OBJECT
public:
    TicketImageCropper(QByteArray imageBytes, TicketCropController controller,
                       std::function<void(const QByteArray &)> onRectified, QWidget *parent = nullptr);
    ~TicketImageCropper() override;

    // A host that rebuilds with other bytes: the same buffer changes nothing;
    // any other buffer, even of equal content, starts again with it.
    void setImageBytes(const QByteArray &imageBytes);

    // The frame, normalised to the picture: top-left, top-right, bottom-right, bottom-left.
    QList<QPointF> corners() const { return m_corners; }
    // The upright picture's size once decoded.
    std::optional<QSize> imageSize() const { return m_imageSize; }
    bool processing() const { return m_processing; }
    bool turning() const { return m_turning; }
    std::optional<int> activeCorner() const { return m_activeCorner; }

    // Coordinates of the work area (the space inside its 16 px inset).
    QWidget *workArea() const;
    // Empty while the space is too small to lay the picture out.
    QRectF imageRect() const;
    // Where a picture of that size (square while unknown) is drawn in a
    // work area of that size: centred, at least 16 px from every side.
    static QRectF pictureRectFor(const QSizeF &space, std::optional<QSize> picture);
    std::optional<int> hitTest(const QPointF &local) const;
    QPointF localToNormalized(const QPointF &local) const;
    QPointF normalizedToLocal(const QPointF &normalized) const;

    QPushButton *processButton() const { return m_processButton; }
    QPushButton *rotateButton() const { return m_rotateButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TicketCropCanvas;

    struct ViewPicture
    {
        QImage full;    // the upright picture, for the magnifier
        QImage preview; // at most 2048 pixels a side, for the work area
    };

    void startDecode();
    QCoro::Task<void> decodeForView(QByteArray bytes, quint64 generation);
    QCoro::Task<void> rotateImage90();
    QCoro::Task<void> processRectify();
    void adoptPicture(std::optional<ViewPicture> picture);
    void resetCorners();
    void refreshButtons();
    void placeSpinner();
    void applyTheme();

    void dragStart(const QPointF &local);
    void dragUpdate(const QPointF &local);
    void dragEnd();

    static ViewPicture viewPicture(QImage upright);

    QByteArray m_hostBytes;
    QByteArray m_currentImageBytes;
    TicketCropController m_controller;
    std::function<void(const QByteArray &)> m_onRectified;

    QList<QPointF> m_corners;
    std::optional<int> m_activeCorner;
    std::optional<QPointF> m_dragPosition;
    std::optional<QSize> m_imageSize;
    bool m_processing = false;
    bool m_turning = false;
    bool m_pictureFailed = false;
    quint64 m_generation = 0;
    ViewPicture m_uiImage;
    QPixmap m_scaledPreview; // the preview at the current picture rectangle's size

    TicketCropCanvas *m_canvas = nullptr;
    QPushButton *m_processButton = nullptr;
    QPushButton *m_rotateButton = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QWidget *m_actionBar = nullptr;
};
