#pragma once

#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/ui/servicio_sheet_preview.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class KorvanSectionHeader;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;
class ServicioSheet;
class ServicioTextController;
class TicketFloatTransform;
class TicketInlineFloatPreview;
class InlineFileThumb;

// What the file of an inline confirmation is.
enum class InlineFileKind { image, pdf, other };

// The kind of a picked file: by its bytes and name when bytes are known, else by the name's extension.
InlineFileKind inlineFileKind(const InlineFilePreview &preview);
// "InlineConfirmMode." followed by the value's name.
QString inlineConfirmModeText(InlineConfirmMode mode);

// The inline confirmation of an uploaded guide or ticket inside its stage tab:
// the file's thumbnail (with the extracted summary beside it for a guide), the
// form of the document and "Cancelar" / "Continuar". For a ticket the
// thumbnail opens the floating preview; at most one exists in the program.
class InlineConfirmPanel : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    // Fills the form slot on every build of the panel; it sets what "Continuar" may run.
    using FormBuilder = std::function<void(InlineConfirmPanel &panel, QWidget *slot)>;

    InlineConfirmPanel(InlineConfirmMode mode, GuiaExtracted extracted, QJsonObject extra,
                       std::optional<InlineFilePreview> filePreview, std::function<void()> onCancel,
                       Action onConfirmed, QWidget *parent = nullptr);
    ~InlineConfirmPanel() override;

    // Closes whatever floating ticket preview exists.
    static void dismissTicketFloatOverlay();
    static InlineConfirmPanel *ticketFloatHost();
    static TicketInlineFloatPreview *ticketFloatEntry();

    InlineConfirmMode mode() const { return m_mode; }
    const GuiaExtracted &extracted() const { return m_extracted; }
    const QJsonObject &extra() const { return m_extra; }
    const std::optional<InlineFilePreview> &filePreview() const { return m_filePreview; }
    // New parameters from the sheet: another file refreshes the picture.
    void setFilePreview(std::optional<InlineFilePreview> preview);

    // The form contract: the form sets both on every build.
    void setFormBuilder(FormBuilder builder);
    void setPuedeConfirmar(bool puede) { m_puedeConfirmar = puede; }
    void setAccionConfirmar(Action accion) { m_accionConfirmar = std::move(accion); }
    bool puedeConfirmar() const { return m_puedeConfirmar; }
    bool mostrarRequeridos() const { return m_mostrarRequeridos; }
    // A choice in the form clears the marks of empty required fields.
    void setMostrarRequeridos(bool mostrar) { m_mostrarRequeridos = mostrar; }
    bool confirmando() const { return m_confirmando; }
    bool resumenExpandido() const { return m_resumenExpandido; }
    void setResumenExpandido(bool expandido);
    void rebuild();

    // Selections of the form, seeded from the sheet.
    std::optional<qint64> idCliente, idFlete, idEjecutora, idConductor, idVehiculo, idVehiculoSecundario;
    std::optional<qint64> idClienteFletes;
    ServicioTextController *manualNumeroGuiaRemitenteCtrl() const { return m_manualNumeroGuiaRemitenteCtrl; }
    ServicioTextController *manualNumeroGuiaTransportistaCtrl() const { return m_manualNumeroGuiaTransportistaCtrl; }
    std::optional<QDateTime> manualFechaGuiaRemitente, manualFechaGuiaTransportista;

    // "Continuar" and "Cancelar".
    QCoro::Task<void> continuar();
    void handleInlineCancel();

    // File and thumbnail.
    const std::optional<QByteArray> &ticketImageBytes() const { return m_ticketImageBytes; }
    std::optional<QByteArray> resolvedTicketImagePreviewBytes() const;
    bool isTicketImageFile() const;
    QCoro::Task<std::optional<QByteArray>> getPdfBytes() const;
    // The first-page thumbnail once rendered; none while pending or when it could not be made.
    const std::optional<QByteArray> &pdfThumb() const { return m_pdfThumb; }
    bool pdfThumbPending() const { return m_pdfThumbPending; }
    QWidget *thumbnail() const;
    // What the thumbnail shows: "imagen", "cargando", "pdf", "pdf_icono", "archivo" or empty.
    QString thumbnailContent() const;
    QString headerTitle() const;
    QWidget *summarySlot() const { return m_summarySlot; }
    QPushButton *continuarButton() const { return m_continuar; }
    QPushButton *cancelButton() const;

    // Preview dialogs of the guides, counted on the sheet.
    QCoro::Task<void> showPreviewDialog(bool isPdf, std::optional<QByteArray> imageBytes);

    // Floating ticket preview.
    QCoro::Task<void> toggleTicketFloatPreview(std::optional<QByteArray> imageBytes, bool isPdf);
    void closeTicketFloatPreview();
    void rebuildTicketFloatOverlay();
    bool ticketFloatOpen() const { return m_ticketFloatOpen; }
    QPoint ticketFloatPosition() const { return m_ticketFloatPosition; }
    int ticketFloatSeq() const { return m_ticketFloatSeq; }
    TicketFloatTransform *ticketFloatTransform() const { return m_ticketFloatTransform; }
    QPoint initialTicketFloatPosition() const;

    // The panel takes its content's height, growing and shrinking over 300 ms.
    QVariantAnimation *sizeAnimation() const { return m_sizeAnimation; }
    int alturaObjetivo() const { return m_alturaObjetivo; }

signals:
    void pdfThumbReady();
    void imageBytesLoaded();
    void confirmFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ServicioSheet *sheetState() const;
    void buildStatic();
    void refreshThumb();
    void onThumbTapped();
    QCoro::Task<void> loadTicketImageBytes();
    QCoro::Task<void> renderPdfFirstPageBytes();
    QCoro::Task<void> showPdfPreviewDialog();
    QCoro::Task<void> showTrackedPreviewDialog(QDialog *dialog);
    void insertTicketFloatOverlay();
    void resetTicketFloatPreviewState();
    void syncTicketFloatClosedLocalState();
    static void detachTicketFloatOverlayEntry(InlineConfirmPanel *host = nullptr);
    static QPoint clampTicketFloatPosition(QPoint position, QSize screen);
    QWidget *overlayHost() const;
    void ajustarAltura();

    const InlineConfirmMode m_mode;
    const GuiaExtracted m_extracted;
    const QJsonObject m_extra;
    std::optional<InlineFilePreview> m_filePreview;
    const std::function<void()> m_onCancel;
    const Action m_onConfirmed;

    std::optional<QByteArray> m_initialTicketImageBytes;
    std::optional<QByteArray> m_ticketImageBytes;
    std::optional<QByteArray> m_pdfThumb;
    bool m_pdfThumbPending = true;
    bool m_ticketFloatOpen = false;
    std::optional<QByteArray> m_ticketFloatPdfBytes;
    TicketFloatTransform *m_ticketFloatTransform;
    QPoint m_ticketFloatPosition;
    int m_ticketFloatSeq = 0;

    bool m_mostrarRequeridos = false;
    bool m_resumenExpandido = false;
    bool m_puedeConfirmar = false;
    Action m_accionConfirmar;
    bool m_confirmando = false;
    ServicioTextController *m_manualNumeroGuiaRemitenteCtrl = nullptr;
    ServicioTextController *m_manualNumeroGuiaTransportistaCtrl = nullptr;
    FormBuilder m_formBuilder;

    KorvanSectionHeader *m_header = nullptr;
    QString m_headerTitle;
    QImage m_thumbPicture;
    std::optional<QByteArray> m_thumbDecodedFrom;
    QVBoxLayout *m_column = nullptr;
    InlineFileThumb *m_thumb = nullptr;
    QWidget *m_summarySlot = nullptr;
    // A guide's thumbnail and summary side by side, or stacked when the panel is narrower than they need.
    QBoxLayout *m_fileRow = nullptr;
    void placeFileRow();
    QWidget *m_formSlot = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_continuar = nullptr;
    QWidget *m_continuarSpinner = nullptr;
    QWidget *m_content = nullptr;
    QVariantAnimation *m_sizeAnimation = nullptr;
    int m_alturaObjetivo = -1;

    static QPointer<InlineConfirmPanel> s_ticketFloatHost;
    static QPointer<TicketInlineFloatPreview> s_ticketFloatEntry;
};
