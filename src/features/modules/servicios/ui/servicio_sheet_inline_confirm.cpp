/*
 * Shows the inline step in which a user checks an attached guide or ticket and presses Continuar.
 * The constructor copies the sheet's current choices, builds the fixed widgets once and starts
 * loading the file's bytes; from then on rebuild() derives the header, thumbnail, form and button
 * states from the members. The form builder runs inside rebuild() and sets whether confirming is
 * allowed and what it runs, which continuar() reads on the next click. A ticket opens in a
 * floating window tracked by two pointers shared by the panels, so one is up at a time; other
 * files open in dialogs that the sheet counts. The loading, preview and confirming methods are
 * coroutines, and those that go on to use the panel after a wait test an AliveGuard first.
 */
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/file_worker.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/local_document_picker.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_extraction_summary.h"
#include "features/modules/servicios/ui/servicio_sheet_float_preview.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "theme/korvan_style_hooks.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

// The panel that owns the floating preview and the preview itself. Being QPointers, they read as
// null once their widget is destroyed, which dismissTicketFloatOverlay() relies on.
QPointer<InlineConfirmPanel> InlineConfirmPanel::s_ticketFloatHost;
QPointer<TicketInlineFloatPreview> InlineConfirmPanel::s_ticketFloatEntry;

// The content decides when there are bytes: a result other than PDF or image is final, and the
// name checks below are not tried. The name counts when the preview came with a path alone, so
// empty bytes with "guia.pdf" give pdf.
InlineFileKind inlineFileKind(const InlineFilePreview &preview)
{
    if (!preview.bytes.isEmpty()) {
        switch (classifyLocalDocument(preview.bytes, preview.fileName)) {
        case LocalDocumentKind::pdf:
            return InlineFileKind::pdf;
        case LocalDocumentKind::image:
            return InlineFileKind::image;
        default:
            return InlineFileKind::other;
        }
    }
    if (isPdfFilename(preview.fileName))
        return InlineFileKind::pdf;
    if (isImageFilename(preview.fileName))
        return InlineFileKind::image;
    return InlineFileKind::other;
}

// The ticket case leaves the switch and shares the last return, so each path yields a text.
// Leaving out a default label lets the compiler warn when a mode is added and not handled here.
QString inlineConfirmModeText(InlineConfirmMode mode)
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        return QStringLiteral("InlineConfirmMode.remitente");
    case InlineConfirmMode::transportista:
        return QStringLiteral("InlineConfirmMode.transportista");
    case InlineConfirmMode::ticket:
        break;
    }
    return QStringLiteral("InlineConfirmMode.ticket");
}

// The thumbnail box: picture, spinner, PDF page or icon, the ticket's badge and
// its "Quitar adjunto" button.
class InlineFileThumb : public QWidget
{
public:
    InlineFileThumb(bool ticket, QWidget *parent) : QWidget(parent), m_ticket(ticket)
    {
        setObjectName(ticket ? QStringLiteral("inlineTicketThumb") : QStringLiteral("inlineGuiaThumb"));
        setFixedSize(ticket ? QSize(165, 220) : QSize(120, 160));
        setCursor(Qt::PointingHandCursor);
        m_spinner = new CircularProgressIndicator(32, 3.0, this);
        // The fixed size is set above, so width() and height() are already final here: a ticket
        // tile puts the spinner at (66, 94), a guide tile at (44, 64).
        m_spinner->move((width() - 32) / 2, (height() - 32) / 2);
        m_spinner->hide();
        // In the other modes the button is not created and quitar() returns null, so callers test
        // it before use.
        if (ticket) {
            m_quitar = new QToolButton(this);
            m_quitar->setObjectName(QStringLiteral("quitarAdjunto"));
            m_quitar->setToolTip(QStringLiteral("Quitar adjunto"));
            m_quitar->setAccessibleName(QStringLiteral("Quitar adjunto"));
            m_quitar->setFixedSize(24, 24);
            m_quitar->setIconSize(QSize(14, 14));
            m_quitar->setIcon(MaterialIcons::icon(QStringLiteral("close"), QColor(Qt::white)));
            m_quitar->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,160); border: none; "
                                                   "border-radius: 12px; }"
                                                   "QToolButton:disabled { background: rgba(0,0,0,80); }"));
            // Four pixels from the top right corner: x is 165 - 24 - 4 = 137.
            m_quitar->move(width() - 24 - 4, 4);
        }
    }

    // What the box shows. picture and pdfPage draw the image handed to setContent(), pdfPage over
    // white; the two icon kinds ignore it, and none leaves just the border.
    enum class Content { none, picture, spinner, pdfPage, pdfPlaceholder, fileIcon };

    // Takes over the whole visible state in one call, so nothing from an earlier file stays
    // behind. The badge is dropped for tiles that are not tickets, and the tooltip goes with it.
    void setContent(Content content, QImage picture, bool open, bool badge)
    {
        m_content = content;
        m_picture = std::move(picture);
        m_open = open;
        m_badge = badge && m_ticket;
        m_spinner->setVisible(content == Content::spinner);
        setToolTip(m_badge ? (open ? QStringLiteral("Cerrar vista ampliada") : QStringLiteral("Ver documento"))
                           : QString());
        update();
    }
    Content content() const { return m_content; }
    bool openBorder() const { return m_open; }
    QToolButton *quitar() const { return m_quitar; }
    std::function<void()> onTap;

protected:
    // Acts on release, not on press, and only while the pointer is still inside the box, so a
    // press can be abandoned by dragging out of it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.save();
        p.setClipPath(clip);
        const QColor muted = palette().color(QPalette::PlaceholderText);
        if ((m_content == Content::picture || m_content == Content::pdfPage) && !m_picture.isNull()) {
            // White goes under the page so that any transparent part of the rendered picture still
            // looks like paper.
            if (m_content == Content::pdfPage)
                p.fillRect(box, Qt::white);
            // Covering the box, cut in the middle.
            const QSizeF scaled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // The picture is scaled until both sides fill the box and then centred; the clip path
            // cuts what hangs over. In a guide tile the box is 118 x 158, so a 400 x 300 picture
            // becomes about 211 x 158 and loses some 46 pixels on the left and on the right.
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            p.drawImage(target, m_picture);
        } else if (m_content == Content::pdfPlaceholder || m_content == Content::fileIcon) {
            const QString icon = m_content == Content::pdfPlaceholder ? QStringLiteral("picture_as_pdf")
                                                                      : QStringLiteral("insert_drive_file");
            const QPixmap pm = MaterialIcons::icon(icon, muted).pixmap(48, 48);
            p.drawPixmap(QPointF(box.center().x() - 24, box.center().y() - 24), pm);
        }
        if (m_badge) {
            // A 24 pixel square in the bottom right corner, 4 pixels from the edges. The 14 pixel
            // icon is centred in it by an offset of (24 - 14) / 2 = 5.
            const QRectF badge(width() - 4 - 24, height() - 4 - 24, 24, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(badge, 6, 6);
            const QString icon = m_open ? QStringLiteral("picture_in_picture") : QStringLiteral("search");
            p.drawPixmap(badge.topLeft() + QPointF(5, 5), MaterialIcons::icon(icon, QColor(Qt::white)).pixmap(14, 14));
        }
        // The clip has to go before the border is drawn: it starts one pixel inside the widget and
        // would cut off the outer half of the 2 pixel border.
        p.restore();
        const QColor borderColor = m_open ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
        const qreal w = m_open ? 2 : 1;
        // A pen is centred on its path, so the rectangle is inset by half the pen's width; with w
        // = 2 the stroke covers pixels 0 to 2 and stays inside the widget.
        p.setPen(QPen(borderColor, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
    }

private:
    bool m_ticket;
    Content m_content = Content::none;
    QImage m_picture;
    bool m_open = false;
    bool m_badge = false;
    CircularProgressIndicator *m_spinner;
    QToolButton *m_quitar = nullptr;
};

namespace {

// Tells whether the extraction gave a value for the key. A missing key, a JSON null and a text of
// blanks count as nothing; a number is turned into text first, so 0 counts as a value.
bool extraTextNonBlank(const QJsonObject &extra, const char *key)
{
    const QJsonValue v = extra.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return false;
    if (v.isString())
        return !v.toString().trimmed().isEmpty();
    return !v.toVariant().toString().trimmed().isEmpty();
}

} // namespace

// The parent has to be given here, because sheetState() searches the ancestors during
// construction. Without a sheet above it the panel skips the copied choices and the manual fields.
InlineConfirmPanel::InlineConfirmPanel(InlineConfirmMode mode, GuiaExtracted extracted, QJsonObject extra,
                                       std::optional<InlineFilePreview> filePreview, std::function<void()> onCancel,
                                       Action onConfirmed, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_extracted(std::move(extracted))
    , m_extra(std::move(extra))
    , m_filePreview(std::move(filePreview))
    , m_onCancel(std::move(onCancel))
    , m_onConfirmed(std::move(onConfirmed))
    , m_ticketFloatTransform(new TicketFloatTransform(this))
{
    setObjectName(QStringLiteral("inlineConfirmPanel"));
    const bool image = m_filePreview && inlineFileKind(*m_filePreview) == InlineFileKind::image;
    // m_ticketImageBytes follows later replacements of the file, while m_initialTicketImageBytes
    // keeps the first picture as the last fallback of resolvedTicketImagePreviewBytes().
    if (image && !m_filePreview->bytes.isEmpty()) {
        m_ticketImageBytes = m_filePreview->bytes;
        m_initialTicketImageBytes = m_filePreview->bytes;
    }
    // The choices are read from the sheet's form once, at construction, and are the starting point
    // for this panel's own copies.
    if (ServicioSheet *sheet = sheetState()) {
        idCliente = sheet->form().idCliente();
        idFlete = sheet->form().idFlete();
        idEjecutora = sheet->form().idEjecutora();
        idConductor = sheet->form().idConductor();
        idVehiculo = sheet->form().idVehiculo();
        idVehiculoSecundario = sheet->form().idVehiculoSecundario();
        // When the guide is only attached, its number and date are typed by hand: the number gets
        // its own controller and the date starts at the present moment.
        if (m_mode == InlineConfirmMode::remitente && sheet->remitenteSoloAdjunto()) {
            m_manualNumeroGuiaRemitenteCtrl = new ServicioTextController(this);
            manualFechaGuiaRemitente = QDateTime::currentDateTime();
        }
        if (m_mode == InlineConfirmMode::transportista && sheet->transportistaSoloAdjunto()) {
            m_manualNumeroGuiaTransportistaCtrl = new ServicioTextController(this);
            manualFechaGuiaTransportista = QDateTime::currentDateTime();
        }
    }
    // Must come before the two loads: a QCoro task starts running at the call and can reach
    // rebuild() or refreshThumb() before the constructor goes on, and those use the widgets made
    // here.
    buildStatic();
    startDetached(renderPdfFirstPageBytes(), QStringLiteral("[InlineConfirmPanel]"));
    if (image)
        startDetached(loadTicketImageBytes(), QStringLiteral("[InlineConfirmPanel]"));
    rebuild();
    ajustarAltura();
}

// Watches the content widget and lets its events pass on unchanged. Several queued calls for one
// change do no harm, because ajustarAltura() returns at once when the target is the same; this
// also keeps the resizes of a running animation from starting another.
bool InlineConfirmPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed (or its minimum made the scroll area resize
    // it): follow its height once the layout has run.
    if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, &InlineConfirmPanel::ajustarAltura, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Brings the panel to its content's height, with an animation when it is visible. m_alturaObjetivo
// holds the height aimed at, not the current one, and is negative until the first measurement,
// which is applied without animation.
void InlineConfirmPanel::ajustarAltura()
{
    // A child may need more than it hints (the footer's fixed-height buttons).
    const int target = std::max(m_content->sizeHint().height(), m_content->minimumSizeHint().height());
    if (target == m_alturaObjetivo)
        return;
    // Starting from the real height lets a change during an animation continue smoothly: on the
    // way from 300 to 420, a new target of 380 at height 350 runs from 350 to 380.
    const int from = m_alturaObjetivo < 0 ? target : height();
    m_alturaObjetivo = target;
    m_sizeAnimation->stop();
    // A hidden panel takes the new height at once, since nobody would see the movement and it
    // should appear at its full size.
    if (from == target || !isVisible()) {
        setFixedHeight(target);
        return;
    }
    m_sizeAnimation->setStartValue(from);
    m_sizeAnimation->setEndValue(target);
    m_sizeAnimation->start();
}

// The floating window is a child of the top-level window, not of this panel, so it would stay on
// screen after the panel is gone. A window hosted by another panel is left alone.
InlineConfirmPanel::~InlineConfirmPanel()
{
    if (s_ticketFloatHost == this)
        detachTicketFloatOverlayEntry(this);
}

// Finds the nearest sheet above the panel. It is looked up at each call instead of being stored,
// so the answer stays right when the panel is moved to another parent; callers must handle null.
ServicioSheet *InlineConfirmPanel::sheetState() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<ServicioSheet *>(w))
            return sheet;
    return nullptr;
}

// Runs once, from the constructor, and makes the widgets that rebuild() later updates in place.
// Only the header is replaced as a whole afterwards.
void InlineConfirmPanel::buildStatic()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel takes its content's height (the tab scrolls), so a bar would only flicker while it grows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    m_content = content;
    content->installEventFilter(this);
    m_sizeAnimation = new QVariantAnimation(this);
    m_sizeAnimation->setDuration(300);
    m_sizeAnimation->setEasingCurve(QEasingCurve::Linear);
    // Each animation step fixes the panel's height, so the surrounding layout moves along with it.
    connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedHeight(v.toInt()); });
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 16, 0, 0);
    m_column->setSpacing(0);

    // A header without a title holds the place; the first rebuild() replaces it with one that has
    // the right title and icon.
    m_header = KorvanPanels::serviciosSectionHeader(content, QStringLiteral("fact_check"), QString(), true);
    m_column->addWidget(m_header);
    m_column->addSpacing(10);

    const bool ticket = m_mode == InlineConfirmMode::ticket;
    auto *fileSection = new QWidget(content);
    fileSection->setObjectName(QStringLiteral("inlineFileSection"));
    auto *row = new QHBoxLayout(fileSection);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Without a file there is no thumbnail, summary or file row, and these pointers are tested for
    // null wherever they are used.
    if (m_filePreview) {
        m_thumb = new InlineFileThumb(ticket, fileSection);
        m_thumb->onTap = [this] { onThumbTapped(); };
        // Queued, so that the button has finished handling its click before the cancel callback
        // runs. A callback that deletes the panel would otherwise destroy the button in the middle
        // of its own signal.
        if (QToolButton *q = m_thumb->quitar())
            connect(q, &QToolButton::clicked, this, [this] { handleInlineCancel(); }, Qt::QueuedConnection);
        if (ticket) {
            row->addStretch(1);
            row->addWidget(m_thumb);
            row->addStretch(1);
        } else {
            row->addWidget(m_thumb, 0, Qt::AlignTop);
            m_summarySlot = new QWidget(fileSection);
            m_summarySlot->setObjectName(QStringLiteral("inlineExtractedSummary"));
            // As tall as the thumbnail, 160 pixels, so that a short summary does not make the row
            // look uneven.
            m_summarySlot->setMinimumHeight(m_thumb->height());
            auto *summaryColumn = new QVBoxLayout(m_summarySlot);
            summaryColumn->setContentsMargins(0, 0, 0, 0);
            if (ServicioSheet *sheet = sheetState()) {
                auto *summary = new ServicioExtractedSummaryView(
                    ServicioResumenExtraido::fuente(m_extracted, m_extra), m_mode, sheet->remitenteSoloAdjunto(),
                    m_resumenExpandido, m_summarySlot);
                // The open state lives in the panel, so it survives rebuilds.
                connect(summary, &ServicioExtractedSummaryView::expandidoChanged, this,
                        [this](bool expandido) { m_resumenExpandido = expandido; });
                summaryColumn->addWidget(summary);
            }
            row->addWidget(m_summarySlot, 1);
            // Set just for guides. A ticket has its thumbnail centred and no summary beside it, so
            // placeFileRow() has nothing to turn.
            m_fileRow = row;
        }
    }
    m_column->addWidget(KorvanPanels::serviciosPanelShell(content, fileSection));
    m_column->addSpacing(18);
    m_formSlot = new QWidget(content);
    m_formSlot->setObjectName(QStringLiteral("inlineConfirmForm"));
    m_column->addWidget(m_formSlot);
    m_column->addSpacing(22);

    m_continuar = new QPushButton(QStringLiteral("Continuar"), content);
    m_continuar->setObjectName(QStringLiteral("inlineContinuar"));
    m_continuar->setIcon(MaterialIcons::icon(QStringLiteral("arrow_forward"), QColor(Qt::white)));
    // Right to left puts the arrow after the text instead of before it.
    m_continuar->setLayoutDirection(Qt::RightToLeft);
    setKorvanStyleVariant(m_continuar, KorvanStyleVariant::filledButton);
    m_continuar->setMinimumHeight(40);
    auto *spinnerRow = new QHBoxLayout(m_continuar);
    spinnerRow->setContentsMargins(12, 0, 12, 0);
    spinnerRow->addStretch(1);
    m_continuarSpinner = new CircularProgressIndicator(15, 1.75, m_continuar);
    m_continuarSpinner->hide();
    spinnerRow->addWidget(m_continuarSpinner, 0, Qt::AlignVCenter);
    // The click starts the coroutine and returns; continuar() itself turns away a second click
    // while the first is still at work.
    connect(m_continuar, &QPushButton::clicked, this, [this] {
        startDetached(continuar(), QStringLiteral("[InlineConfirmPanel]"));
    });
    m_footer = sheetFooterCancelPrimaryRow([this] { handleInlineCancel(); }, m_continuar, QStringLiteral("Cancelar"),
                                           ticket ? std::optional<int>(40) : std::nullopt, content);
    m_column->addWidget(m_footer);
    m_column->addStretch(1);
}

// Chooses the title from the mode and, for a ticket, from whether any data is known yet. rebuild()
// compares the result with the last title and also picks the icon by it, so the text "Adjuntar y
// completar a mano" must be the same in both places.
QString InlineConfirmPanel::headerTitle() const
{
    ServicioSheet *sheet = sheetState();
    switch (m_mode) {
    case InlineConfirmMode::transportista:
        return QStringLiteral("Datos extraídos de la guía");
    case InlineConfirmMode::remitente:
        return sheet && sheet->remitenteSoloAdjunto() ? QStringLiteral("Adjuntar y completar a mano")
                                                      : QStringLiteral("Confirmar datos");
    case InlineConfirmMode::ticket:
        break;
    }
    bool datos = extraTextNonBlank(m_extra, "numero_ticket_peso") || extraTextNonBlank(m_extra, "peso_ticket")
                 || extraTextNonBlank(m_extra, "fecha_ticket_peso")
                 || extraTextNonBlank(m_extra, "cantidad_bolsas_ticket");
    // With nothing extracted, the sheet's own values can still count as data. The ticket date is
    // needed in both cases: it is enough when neither weighing nor bags are required, and when
    // bags are required their count must be filled in too. With a date and "12" bags the title
    // speaks of extracted data; with a blank count it asks to complete them.
    if (!datos && sheet) {
        const bool bal = sheet->servicioTicketRequierePesajeBal();
        const bool bolsas = sheet->servicioTicketRequiereCantidadBolsas();
        const bool fecha = sheet->fechaTicket().has_value();
        datos = (!bal && !bolsas && fecha)
                || (bolsas && fecha && !sheet->cantidadBolsasCtrl().text().trimmed().isEmpty());
    }
    return datos ? QStringLiteral("Datos extraídos del ticket") : QStringLiteral("Completa los datos del ticket");
}

// The builder runs at once through rebuild() and again on each later one, so it must be able to
// fill the same slot repeatedly.
void InlineConfirmPanel::setFormBuilder(FormBuilder builder)
{
    m_formBuilder = std::move(builder);
    rebuild();
}

void InlineConfirmPanel::setResumenExpandido(bool expandido)
{
    m_resumenExpandido = expandido;
    rebuild();
}

// The footer is made by a shared helper that does not hand out its cancel button, so the button is
// found by its text. The search depends on the label "Cancelar" given in buildStatic().
QPushButton *InlineConfirmPanel::cancelButton() const
{
    for (QPushButton *b : m_footer->findChildren<QPushButton *>())
        if (b != m_continuar && b->text().contains(QStringLiteral("Cancelar")))
            return b;
    return nullptr;
}

QWidget *InlineConfirmPanel::thumbnail() const
{
    return m_thumb;
}

// The thumbnail's state as a fixed word. An empty text means that there is no thumbnail or that it
// has no content yet.
QString InlineConfirmPanel::thumbnailContent() const
{
    if (!m_thumb)
        return {};
    switch (m_thumb->content()) {
    case InlineFileThumb::Content::picture:
        return QStringLiteral("imagen");
    case InlineFileThumb::Content::spinner:
        return QStringLiteral("cargando");
    case InlineFileThumb::Content::pdfPage:
        return QStringLiteral("pdf");
    case InlineFileThumb::Content::pdfPlaceholder:
        return QStringLiteral("pdf_icono");
    case InlineFileThumb::Content::fileIcon:
        return QStringLiteral("archivo");
    case InlineFileThumb::Content::none:
        break;
    }
    return {};
}

// The one place where state becomes visible; methods that change a member shown here call it
// afterwards. It runs the form builder, so the builder must not call it in turn, or the two would
// recurse without end.
void InlineConfirmPanel::rebuild()
{
    ServicioSheet *sheet = sheetState();
    // A panel placed where no sheet is above it hides itself; one without any parent stays
    // visible.
    setVisible(sheet != nullptr || parentWidget() == nullptr);
    const QString title = headerTitle();
    if (m_header->titleLabel() && title != m_headerTitle) {
        // The header's icon follows the mode and the title: make it again.
        const QString icon = m_mode == InlineConfirmMode::ticket          ? QStringLiteral("receipt")
                             : m_mode == InlineConfirmMode::transportista ? QStringLiteral("article")
                             : title == QStringLiteral("Adjuntar y completar a mano") ? QStringLiteral("edit_note")
                                                                                       : QStringLiteral("fact_check");
        auto *header = KorvanPanels::serviciosSectionHeader(m_header->parentWidget(), icon, title, true);
        // The replaced item is handed back to us.
        delete m_column->replaceWidget(m_header, header);
        // Deleting the layout item does not delete the widget it held, so the old header has to be
        // removed separately.
        m_header->deleteLater();
        m_header = header;
        m_headerTitle = title;
    }
    refreshThumb();

    // The form sets both again on every build.
    m_puedeConfirmar = false;
    m_accionConfirmar = {};
    // Without a builder the action stays empty, and a click on Continuar goes no further than
    // marking the required fields.
    if (m_formBuilder)
        m_formBuilder(*this, m_formSlot);

    // The button stays enabled while the form is incomplete, because the click is what makes
    // continuar() point out the missing fields. It is disabled only while a confirmation runs.
    m_continuar->setEnabled(!m_confirmando);
    m_continuarSpinner->setVisible(m_confirmando);
    m_continuar->setIcon(m_confirmando ? QIcon()
                                       : MaterialIcons::icon(QStringLiteral("arrow_forward"), QColor(Qt::white)));
    if (m_thumb && m_thumb->quitar())
        m_thumb->quitar()->setEnabled(!m_confirmando);
}

// Maps the file's kind and the loading state to what the tile shows. It changes nothing but the
// thumbnail, so the PDF rendering can call it without building the form again.
void InlineConfirmPanel::refreshThumb()
{
    if (!m_thumb || !m_filePreview)
        return;
    using Content = InlineFileThumb::Content;
    const InlineFileKind kind = inlineFileKind(*m_filePreview);
    const bool ticket = m_mode == InlineConfirmMode::ticket;
    QImage picture;
    Content content = Content::fileIcon;
    if (kind == InlineFileKind::image) {
        const std::optional<QByteArray> bytes = resolvedTicketImagePreviewBytes();
        if (bytes) {
            // The decoded picture is kept along with the bytes it came from, because this runs on
            // each rebuild. A failed decode is kept too, as a null picture, and is not tried again
            // for the same bytes. At a pixel ratio of 2, a 120 x 160 tile asks for 240 x 320.
            if (bytes != m_thumbDecodedFrom) {
                // Decoded at the tile's size only (none for a picture over the ceiling).
                const std::optional<QImage> decoded =
                    decodeCoverThumbnail(*bytes, m_thumb->size() * m_thumb->devicePixelRatioF());
                m_thumbPicture = decoded.value_or(QImage());
                m_thumbDecodedFrom = bytes;
            }
            picture = m_thumbPicture;
            content = Content::picture;
        } else {
            content = Content::spinner;
        }
    } else if (kind == InlineFileKind::pdf) {
        if (m_pdfThumbPending) {
            content = Content::spinner;
        } else if (m_pdfThumb) {
            picture.loadFromData(*m_pdfThumb);
            // Bytes that do not load as a picture fall back to the PDF icon.
            content = picture.isNull() ? Content::pdfPlaceholder : Content::pdfPage;
        } else {
            content = Content::pdfPlaceholder;
        }
    }
    m_thumb->setContent(content, picture, ticket && m_ticketFloatOpen,
                  ticket && kind != InlineFileKind::other);
}

// The first copy with content wins: the file's own bytes, then the latest picture, then the first
// one. When the file came with a path alone its bytes are empty, so the copy read by
// loadTicketImageBytes() is used.
std::optional<QByteArray> InlineConfirmPanel::resolvedTicketImagePreviewBytes() const
{
    if (m_filePreview && !m_filePreview->bytes.isEmpty())
        return m_filePreview->bytes;
    if (m_ticketImageBytes && !m_ticketImageBytes->isEmpty())
        return m_ticketImageBytes;
    if (m_initialTicketImageBytes && !m_initialTicketImageBytes->isEmpty())
        return m_initialTicketImageBytes;
    return std::nullopt;
}

bool InlineConfirmPanel::isTicketImageFile() const
{
    return m_filePreview && inlineFileKind(*m_filePreview) == InlineFileKind::image;
}

// Gives the bytes held in memory, else reads the path. A missing or unreadable file gives none,
// but an empty file gives an empty array, so callers test both. No member is used after the wait,
// so callers guard their own lifetime.
QCoro::Task<std::optional<QByteArray>> InlineConfirmPanel::getPdfBytes() const
{
    if (!m_filePreview)
        co_return std::nullopt;
    if (!m_filePreview->bytes.isEmpty()) {
        const QByteArray bytes = m_filePreview->bytes;
        co_return bytes;
    }
    const QString path = m_filePreview->path.value_or(QString());
    if (path.isEmpty())
        co_return std::nullopt;
    // The path is captured by value so that the work does not touch the panel, which may be
    // destroyed while the file is being read.
    std::function<std::optional<QByteArray>()> work = [path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "[InlineConfirmPanel] Error obteniendo bytes del PDF:" << file.errorString();
            return std::nullopt;
        }
        return file.readAll();
    };
    const std::optional<QByteArray> bytes = co_await runFileWork(std::move(work));
    co_return bytes;
}

// Fills the picture copies from memory or from the path, then rebuilds and signals. A path that is
// blank, cannot be read or gives no bytes changes nothing and sends no signal.
QCoro::Task<void> InlineConfirmPanel::loadTicketImageBytes()
{
    const AliveGuard alive(this);
    if (!m_filePreview)
        co_return;
    if (m_filePreview->bytes.isEmpty()) {
        const QString path = m_filePreview->path.value_or(QString());
        if (path.isEmpty())
            co_return;
        std::function<std::optional<QByteArray>()> work = [path]() -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.exists())
                return std::nullopt;
            if (!file.open(QIODevice::ReadOnly)) {
                qDebug().noquote() << "[InlineConfirmPanel] Error leyendo imagen desde path:" << file.errorString();
                return std::nullopt;
            }
            return file.readAll();
        };
        const std::optional<QByteArray> read = co_await runFileWork(std::move(work));
        // The guard is tested first: if the panel was destroyed during the read, none of its
        // members may be touched.
        if (!alive || !read || read->isEmpty())
            co_return;
        m_initialTicketImageBytes = *read;
        m_ticketImageBytes = *read;
        rebuild();
        emit imageBytesLoaded();
        co_return;
    }
    if (!m_initialTicketImageBytes || m_initialTicketImageBytes->isEmpty())
        m_initialTicketImageBytes = m_filePreview->bytes;
    m_ticketImageBytes = m_filePreview->bytes;
    rebuild();
    emit imageBytesLoaded();
}

// Started for each panel, whatever the file's kind: the content is checked before rendering, and a
// file that is no PDF simply ends without a thumbnail.
QCoro::Task<void> InlineConfirmPanel::renderPdfFirstPageBytes()
{
    const AliveGuard alive(this);
    std::optional<QByteArray> thumb;
    try {
        const std::optional<QByteArray> bytes = co_await getPdfBytes();
        if (!alive)
            co_return;
        // m_filePreview is tested again because setFilePreview() may have cleared it during the
        // wait.
        if (bytes && !bytes->isEmpty() && m_filePreview
            && classifyLocalDocument(*bytes, m_filePreview->fileName) == LocalDocumentKind::pdf) {
            // 240 x 320 is twice the guide tile's 120 x 160, which keeps the page sharp on dense
            // screens.
            thumb = co_await renderPdfFirstPageThumbnail(*bytes, 240, 320);
            if (!alive)
                co_return;
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        qDebug().noquote() << "[InlineConfirmPanel] Error obteniendo bytes del PDF:" << e.what();
    }
    // A failure or a file that is not a PDF also arrives here, with no thumbnail. Clearing the
    // pending flag is what replaces the spinner with the PDF icon in that case.
    m_pdfThumb = thumb;
    m_pdfThumbPending = false;
    refreshThumb();
    emit pdfThumbReady();
}

void InlineConfirmPanel::setFilePreview(std::optional<InlineFilePreview> preview)
{
    const QByteArray oldBytes = m_filePreview ? m_filePreview->bytes : QByteArray();
    const QByteArray newBytes = preview ? preview->bytes : QByteArray();
    m_filePreview = std::move(preview);
    // Another file of the same length is still another file: compare the buffer, then the content.
    const bool same = oldBytes.isSharedWith(newBytes) || oldBytes == newBytes;
    if (same)
        return;
    // New bytes also reach a floating window this panel has open, which then shows the new picture
    // without being closed.
    if (!newBytes.isEmpty()) {
        m_ticketImageBytes = newBytes;
        if (!m_initialTicketImageBytes || m_initialTicketImageBytes->isEmpty())
            m_initialTicketImageBytes = newBytes;
        rebuildTicketFloatOverlay();
    }
    rebuild();
}

// A ticket toggles the floating window, so the form stays usable beside it; guides open a dialog.
// For a guide of another kind, or a picture whose bytes are not there yet, the tap does nothing.
void InlineConfirmPanel::onThumbTapped()
{
    if (!m_filePreview)
        return;
    const InlineFileKind kind = inlineFileKind(*m_filePreview);
    if (m_mode == InlineConfirmMode::ticket) {
        std::optional<QByteArray> image;
        if (kind == InlineFileKind::image)
            image = resolvedTicketImagePreviewBytes();
        startDetached(toggleTicketFloatPreview(image, kind == InlineFileKind::pdf),
                      QStringLiteral("[TicketInlineFloatPreview]"));
        return;
    }
    if (kind == InlineFileKind::pdf) {
        startDetached(showPdfPreviewDialog(), QStringLiteral("[InlineConfirmPanel]"));
        return;
    }
    if (kind == InlineFileKind::image) {
        const std::optional<QByteArray> bytes = resolvedTicketImagePreviewBytes();
        if (bytes)
            startDetached(showPreviewDialog(false, bytes), QStringLiteral("[InlineConfirmPanel]"));
    }
}

QCoro::Task<void> InlineConfirmPanel::showPreviewDialog(bool isPdf, std::optional<QByteArray> imageBytes)
{
    if (isPdf) {
        co_await showPdfPreviewDialog();
        co_return;
    }
    if (!imageBytes || imageBytes->isEmpty())
        co_return;
    auto *dialog = new ImagePreviewDialog(*imageBytes, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await showTrackedPreviewDialog(dialog);
}

QCoro::Task<void> InlineConfirmPanel::showPdfPreviewDialog()
{
    const AliveGuard alive(this);
    const std::optional<QByteArray> bytes = co_await getPdfBytes();
    // The dialog takes this panel as its parent, so the panel must still exist after the read.
    if (!alive || !bytes || bytes->isEmpty())
        co_return;
    PdfPreviewConfig config;
    config.bytes = *bytes;
    ModalPanelRoute *route = PdfPreviewDialog::open(this, std::move(config));
    co_await showTrackedPreviewDialog(route);
}

QCoro::Task<void> InlineConfirmPanel::showTrackedPreviewDialog(QDialog *dialog)
{
    // Taken before the wait, since the panel may be gone when the dialog finishes; the QPointer
    // covers the sheet going away as well. After the wait no member of the panel is used.
    const QPointer<ServicioSheet> sheet = sheetState();
    if (sheet)
        sheet->trackInlinePreviewDialog(dialog);
    // The PDF route may already be on screen at this point, while the image dialog has yet to be
    // opened.
    if (!dialog->isVisible())
        dialog->open();
    co_await awaitDialogFinished(dialog);
    if (sheet)
        sheet->untrackInlinePreviewDialog(dialog);
}

// Runs the form's action and then the owner's callback, with the panel marked busy in between. An
// incomplete form ends early with its required fields marked.
QCoro::Task<void> InlineConfirmPanel::continuar()
{
    if (m_confirmando)
        co_return;
    if (!m_puedeConfirmar || !m_accionConfirmar) {
        m_mostrarRequeridos = true;
        rebuild();
        co_return;
    }
    const AliveGuard alive(this);
    // Must be copied before rebuild(), which clears m_accionConfirmar. The copy also lives in the
    // coroutine, so the action and what it captures last until it finishes, even if the panel does
    // not.
    const Action accion = m_accionConfirmar;
    m_confirmando = true;
    rebuild();
    try {
        co_await accion();
        // If the action caused the panel to be destroyed, m_onConfirmed went with it and may not
        // be read.
        if (alive) {
            const Action confirmed = m_onConfirmed;
            if (confirmed)
                co_await confirmed();
        }
    } catch (const std::exception &e) {
        // The forms report their own failures.
        qDebug().noquote() << "[InlineConfirmPanel] confirmar:" << e.what();
    }
    // Works on the shared pointers alone, so it can run before the guard is tested and also closes
    // the window when the panel is gone.
    dismissTicketFloatOverlay();
    if (!alive)
        co_return;
    // Reached after success and after a caught failure alike, so the user can press Continuar
    // again.
    m_confirmando = false;
    rebuild();
    emit confirmFinished();
}

// The callback comes last because it may remove the panel; the previews are closed before that,
// while the sheet can still be found through the parents.
void InlineConfirmPanel::handleInlineCancel()
{
    dismissTicketFloatOverlay();
    if (ServicioSheet *sheet = sheetState())
        sheet->popInlinePreviewDialogIfOpen();
    if (m_onCancel)
        m_onCancel();
}

// ---- Floating ticket preview ----

InlineConfirmPanel *InlineConfirmPanel::ticketFloatHost()
{
    return s_ticketFloatHost;
}

TicketInlineFloatPreview *InlineConfirmPanel::ticketFloatEntry()
{
    return s_ticketFloatEntry;
}

// The top-level window, so that the preview can be dragged beyond the panel and is not cut off by
// the scroll area.
QWidget *InlineConfirmPanel::overlayHost() const
{
    return window();
}

QPoint InlineConfirmPanel::clampTicketFloatPosition(QPoint position, QSize screen)
{
    return ticket_float::clampPosition(position, screen);
}

QPoint InlineConfirmPanel::initialTicketFloatPosition() const
{
    QWidget *overlay = overlayHost();
    const QSize screen = overlay->size();
    // Opens over the thumbnail, in window coordinates. mapTo() needs the overlay to be an ancestor
    // of the thumbnail, which the top-level window is.
    if (m_thumb && m_thumb->isVisible())
        return clampTicketFloatPosition(m_thumb->mapTo(overlay, QPoint(0, 0)), screen);
    return ticket_float::defaultPosition(screen);
}

// A tap while the preview is open closes it. Otherwise the bytes are fetched first, and without
// any the state stays closed.
QCoro::Task<void> InlineConfirmPanel::toggleTicketFloatPreview(std::optional<QByteArray> imageBytes, bool isPdf)
{
    if (m_ticketFloatOpen) {
        closeTicketFloatPreview();
        co_return;
    }
    const AliveGuard alive(this);
    std::optional<QByteArray> pdfBytes;
    std::optional<QByteArray> toCheck;
    if (isPdf) {
        pdfBytes = co_await getPdfBytes();
        if (!alive)
            co_return;
        toCheck = pdfBytes;
    } else if (imageBytes) {
        toCheck = imageBytes;
    } else if (isTicketImageFile()) {
        toCheck = resolvedTicketImagePreviewBytes();
    }
    if (!toCheck || toCheck->isEmpty())
        co_return;
    // Numbers this request so that a delayed opening can tell whether it is still wanted. If this
    // open gets 5, a close makes it 6 and a new open 7; the first callback then finds the flag set
    // but 5 is not 7, and leaves.
    const int request = ++m_ticketFloatSeq;
    m_ticketFloatOpen = true;
    m_ticketFloatPdfBytes = pdfBytes;
    m_ticketFloatTransform->reset();
    rebuild();
    // After the next frame, unless a close or another open came in between.
    QTimer::singleShot(0, this, [this, request] {
        if (!m_ticketFloatOpen || m_ticketFloatSeq != request)
            return;
        m_ticketFloatPosition = initialTicketFloatPosition();
        insertTicketFloatOverlay();
    });
}

void InlineConfirmPanel::insertTicketFloatOverlay()
{
    if (!m_ticketFloatOpen)
        return;
    // Removes whatever preview is up, including one opened by another panel, before the shared
    // pointers are set to the new one.
    detachTicketFloatOverlayEntry(this);
    if (!m_ticketFloatOpen)
        return;
    QWidget *overlay = overlayHost();
    s_ticketFloatHost = this;
    // The preview belongs to the window and is deleted with a delay, so its callbacks may be
    // called after the panel is gone; they test this pointer first.
    const QPointer<InlineConfirmPanel> self(this);
    auto onDrag = [self](QPoint delta) {
        if (!self || !s_ticketFloatEntry)
            return;
        const QSize screen = s_ticketFloatEntry->parentWidget()->size();
        // The stored position is limited at each step, so dragging past an edge does not build up
        // a distance that would have to be dragged back.
        self->m_ticketFloatPosition = clampTicketFloatPosition(self->m_ticketFloatPosition + delta, screen);
        self->rebuildTicketFloatOverlay();
    };
    auto onClose = [self] {
        if (self)
            self->closeTicketFloatPreview();
    };
    auto *entry = new TicketInlineFloatPreview(isTicketImageFile() ? resolvedTicketImagePreviewBytes() : std::nullopt,
                                               m_ticketFloatPdfBytes, m_ticketFloatTransform, onDrag, onClose,
                                               overlay);
    s_ticketFloatEntry = entry;
    entry->move(clampTicketFloatPosition(m_ticketFloatPosition, overlay->size()));
    entry->show();
    entry->raise();
    qDebug().noquote() << "[TicketInlineFloatPreview] abierta en" << entry->pos();
}

// Updates the open preview in place, which keeps the widget alive during a drag. A panel that does
// not host the preview changes nothing.
void InlineConfirmPanel::rebuildTicketFloatOverlay()
{
    TicketInlineFloatPreview *entry = s_ticketFloatEntry;
    if (!entry || s_ticketFloatHost != this)
        return;
    const QSize screen = entry->parentWidget() ? entry->parentWidget()->size() : QSize();
    entry->move(clampTicketFloatPosition(m_ticketFloatPosition, screen));
    entry->setImageBytes(isTicketImageFile() ? resolvedTicketImagePreviewBytes() : std::nullopt);
    entry->raise();
}

void InlineConfirmPanel::closeTicketFloatPreview()
{
    // Raising the number also cancels an opening that is still waiting for its timer.
    ++m_ticketFloatSeq;
    // Must be read before the detach, which clears both pointers.
    const bool hadEntry = s_ticketFloatHost == this && s_ticketFloatEntry;
    detachTicketFloatOverlayEntry(this);
    // Closing with nothing open skips the rebuild, so callers may close without checking first.
    if (m_ticketFloatOpen || hadEntry)
        resetTicketFloatPreviewState();
}

void InlineConfirmPanel::resetTicketFloatPreviewState()
{
    syncTicketFloatClosedLocalState();
    rebuild();
}

void InlineConfirmPanel::syncTicketFloatClosedLocalState()
{
    m_ticketFloatOpen = false;
    m_ticketFloatPdfBytes.reset();
    m_ticketFloatTransform->reset();
}

// Without a host it clears the shared state whoever owns it. With one, the owner is cleared only
// if it matches, but the preview is removed in either case.
void InlineConfirmPanel::detachTicketFloatOverlayEntry(InlineConfirmPanel *host)
{
    if (!host || host == s_ticketFloatHost)
        s_ticketFloatHost = nullptr;
    // The shared pointer is cleared before hide(), so code reached through the events of hiding no
    // longer finds the preview. Deletion is deferred because the call may come from the preview's
    // own close callback.
    QPointer<TicketInlineFloatPreview> entry = s_ticketFloatEntry;
    s_ticketFloatEntry = nullptr;
    if (entry) {
        entry->hide();
        entry->deleteLater();
    }
}

// Closes the preview through the panel that hosts it, which also resets that panel's border and
// button. If the host no longer exists, the preview is removed directly.
void InlineConfirmPanel::dismissTicketFloatOverlay()
{
    if (!s_ticketFloatHost) {
        detachTicketFloatOverlayEntry();
        return;
    }
    s_ticketFloatHost->closeTicketFloatPreview();
}

bool InlineConfirmPanel::event(QEvent *event)
{
    // Leaving the tree: the floating window goes with it, without a rebuild.
    if ((event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::ParentChange)
        && s_ticketFloatHost == this) {
        // Makes an opening that is still waiting leave without acting, as in
        // closeTicketFloatPreview().
        ++m_ticketFloatSeq;
        detachTicketFloatOverlayEntry(this);
        m_ticketFloatOpen = false;
    }
    // placeFileRow() decides by the panel's width, so it has to run again at each new size. During
    // construction it returns early until the row exists.
    if (event->type() == QEvent::Resize)
        placeFileRow();
    return QWidget::event(event);
}

// Puts the summary beside the thumbnail when both fit and below it when they do not.
void InlineConfirmPanel::placeFileRow()
{
    if (!m_fileRow || !m_thumb || !m_summarySlot)
        return;
    // The content never gets narrower than its minimum (the scroll area hides the rest),
    // so the choice follows the panel's own width, less the shell's padding.
    int relleno = 0;
    if (QWidget *shell = m_fileRow->parentWidget()->parentWidget()) {
        const QMargins m = shell->contentsMargins() + (shell->layout() ? shell->layout()->contentsMargins() : QMargins());
        relleno = m.left() + m.right();
    }
    // With a 120 pixel thumbnail, 12 of spacing, a summary of at least 200 and 24 of padding, 356
    // pixels are needed: a panel of 400 shows them side by side, one of 340 stacks them.
    const int lado = m_thumb->width() + m_fileRow->spacing() + m_summarySlot->minimumSizeHint().width() + relleno;
    const auto dir = width() >= lado ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Changed only when it differs, so that an ordinary resize does not trigger another layout
    // pass.
    if (m_fileRow->direction() != dir)
        m_fileRow->setDirection(dir);
}

// ---- The sheet's count of preview dialogs opened from the inline confirmation ----

void ServicioSheet::trackInlinePreviewDialog(QDialog *dialog)
{
    // The count and the list are kept together; the limits of 0 and 99 hold the count in range
    // even if calls do not pair up.
    m_inlinePreviewDialogsAbiertos = std::clamp(m_inlinePreviewDialogsAbiertos + 1, 0, 99);
    m_inlinePreviewDialogs.append(QPointer<QDialog>(dialog));
}

void ServicioSheet::untrackInlinePreviewDialog(QDialog *dialog)
{
    m_inlinePreviewDialogsAbiertos = std::clamp(m_inlinePreviewDialogsAbiertos - 1, 0, 99);
    // The pointer is only compared, not followed, so it may belong to a dialog already deleted.
    // Entries whose dialog is gone are dropped in the same pass.
    m_inlinePreviewDialogs.removeIf([dialog](const QPointer<QDialog> &d) { return d.isNull() || d == dialog; });
}

void ServicioSheet::popInlinePreviewDialogIfOpen()
{
    // Deleted dialogs are removed first, so that the last entry is the newest one still alive.
    m_inlinePreviewDialogs.removeIf([](const QPointer<QDialog> &d) { return d.isNull(); });
    if (m_inlinePreviewDialogsAbiertos > 0 && !m_inlinePreviewDialogs.isEmpty()) {
        // Taken off the list before reject(), which ends the wait in showTrackedPreviewDialog()
        // and leads to untrackInlinePreviewDialog(), a change to the same list.
        QPointer<QDialog> last = m_inlinePreviewDialogs.takeLast();
        if (last)
            last->reject();
    }
    // The untrack call that follows the rejection may still come later; its lower limit then keeps
    // the count at 0 instead of -1.
    m_inlinePreviewDialogsAbiertos = 0;
}
