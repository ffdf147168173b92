#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;
class TicketImageCropper;

// A dialog's own painted body: a rounded surface in the given fill.
class DocumentoDialogSurface : public QWidget
{
public:
    DocumentoDialogSurface(std::function<QColor()> fill, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_fill;
    double m_radius;
};

// What the crop dialog keeps: the image to store, its name, and the image to
// send for extraction (the turned, uncropped one).
struct AdjuntoCropResult
{
    QByteArray bytes;
    QString filename;
    std::optional<QByteArray> ocrBytes;
};

// The size and texts of a crop dialog: each sheet names its own way out.
struct AdjuntoCropOpciones
{
    QSize tamano{600, 650};
    QString titulo = QStringLiteral("Recortar imagen");
    QString sinRecortar = QStringLiteral("Subir sin recortar");
};

// The picked name with a final image extension replaced by ".jpg" ("foto.PNG" → "foto.jpg").
QString adjuntoRecortadoFilename(const QString &filename);

// The modal crop dialog over a picked image: "Recortar imagen" with the
// cropper, "Subir sin recortar" and a close button. Only its own buttons
// close it.
class AdjuntoImageCropDialog : public QDialog
{
    Q_OBJECT
public:
    AdjuntoImageCropDialog(QByteArray bytes, QString filename, QWidget *parent = nullptr,
                           AdjuntoCropOpciones opciones = {});

    // Set when the dialog was accepted (cropped, or kept whole).
    const std::optional<AdjuntoCropResult> &cropResult() const { return m_result; }
    TicketImageCropper *cropper() const { return m_cropper; }
    QPushButton *subirSinRecortarButton() const { return m_subirSinRecortar; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel();

    QWidget *m_panel = nullptr;
    QByteArray m_bytes;
    QString m_filename;
    std::optional<AdjuntoCropResult> m_result;
    AdjuntoCropOpciones m_opciones;
    TicketImageCropper *m_cropper;
    QPushButton *m_subirSinRecortar;
    QToolButton *m_close;
};

// Opens the crop dialog and waits for it without a nested event loop; none
// when it was closed (or went with its window).
QCoro::Task<std::optional<AdjuntoCropResult>> showAdjuntoImageCropOrUpload(QWidget *context, QByteArray bytes,
                                                                           QString filename,
                                                                           AdjuntoCropOpciones opciones = {});
