/*
 * Shows the form where a weighing ticket is checked, and sends the confirmed ticket to the
 * service. The form is made once in the panel's slot and refreshed on each build; its texts live
 * in the sheet's controllers, so an edit changes the sheet and then rebuilds the panel, which
 * works out the errors and the state of the button again. Values read from the ticket fill the
 * blanks once, shortly after installing. Confirming turns the sheet's values into plain texts,
 * then creates the service if it has no id, uploads the file as a document, confirms pending
 * guides and reads the service back, in that order.
 */
#include "features/modules/servicios/ui/servicio_sheet_confirm_ticket.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/formatting/dia_mes_anio.h"
#include "core/io/file_worker.h"
#include "core/time/clock.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPreviewTicketTag = QStringLiteral("[preview_ticket]");

// A missing key and a JSON null both come out as an empty text, so callers only test for
// emptiness.
QString ticketExtraTexto(const QJsonObject &extra, const char *key)
{
    const QJsonValue v = extra.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return QString();
    if (v.isString())
        return v.toString().trimmed();
    // QJsonValue::toString() gives an empty text for anything but a string, so a number goes
    // through QVariant: 12.5 becomes "12.5".
    return v.toVariant().toString().trimmed();
}

// A typed number with "," read as "."; none when blank or unreadable.
std::optional<double> ticketNumero(const QString &text)
{
    return servicio_peso::parseDecimalPlano(text.trimmed());
}

// "dd/MM/yyyy", the year in full.
QString ticketFechaDmy(const std::optional<QDate> &fecha)
{
    // No date gives an empty text, which confirmacion() turns into "none". 5 March 2024 gives
    // "05/03/2024".
    if (!fecha)
        return QString();
    return QStringLiteral("%1/%2/%3")
        .arg(fecha->day(), 2, 10, QLatin1Char('0'))
        .arg(fecha->month(), 2, 10, QLatin1Char('0'))
        .arg(fecha->year());
}

// With bytes in memory, the kind is worked out from the content together with the name. Only a
// preview without bytes is judged by its file name alone.
bool ticketArchivoEsImagen(const InlineFilePreview &p)
{
    if (!p.bytes.isEmpty())
        return classifyLocalDocument(p.bytes, p.fileName) == LocalDocumentKind::image;
    return isImageFilename(p.fileName);
}

// A number as the service reads it: a point for decimals, at most 3 of them.
// An unreadable text goes as typed (with its comma made a point), so the
// service's refusal names it.
QString ticketNumeroParaEnvio(const QString &text, std::optional<QString> unidadAKg = std::nullopt)
{
    const QString t = text.trimmed();
    const std::optional<double> v = ticketNumero(t);
    if (!v)
        return QString(t).replace(QLatin1Char(','), QLatin1Char('.'));
    // Only gross and tare come with a unit and are turned into kilograms. The net weight and the
    // bag count come without one and keep their typed value.
    const double valor = unidadAKg ? servicio_peso::pesoTicketAKg(*v, *unidadAKg) : *v;
    const QString formatted = servicio_peso::formatPesoKgStr(valor);
    // When the formatter gives nothing, the typed text is sent instead, so a text that is not
    // blank never leaves here empty.
    return formatted.isEmpty() ? QString(t).replace(QLatin1Char(','), QLatin1Char('.')) : formatted;
}

// Drops one image extension at the very end, in any case: "boleta.JPEG" gives "boleta", while
// "boleta.png.pdf" stays as it is. The copy is needed because remove() edits the string in place.
QString ticketSinExtensionImagen(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("\\.(png|jpe?g|webp)$"), QRegularExpression::CaseInsensitiveOption);
    return QString(name).remove(re);
}

// The validator limits typing to digits, points and commas, so a minus sign cannot be entered, but
// "1.2,3" can: whether the text is a number is decided later by ticketNumero(). Text set by code
// is not checked by the validator. The text itself belongs to the sheet's controller, so the field
// may be deleted and made again without losing it.
QLineEdit *ticketDecimalEdit(ServicioTextController &ctrl, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    bindServicioText(ctrl, edit);
    return edit;
}

// Lays its two children side by side (one part to two, 12 apart) from 360 wide, else one above the other.
class TicketFechaNumeroRow : public QWidget
{
public:
    // The starting direction and the 1 and 2 stretches agree with each other, so a first resize to
    // 360 or more has nothing to change.
    TicketFechaNumeroRow(QWidget *a, QWidget *b, QWidget *parent) : QWidget(parent), m_a(a), m_b(b)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        m_layout->addWidget(a, 1, Qt::AlignTop);
        m_layout->addWidget(b, 2, Qt::AlignTop);
    }
    bool enFila() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // 360 still puts the two side by side; 359 stacks them.
        const QBoxLayout::Direction d = event->size().width() >= 360 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != d) {
            m_layout->setDirection(d);
            // Stretch factors act along the layout's direction. Kept in a column, they would share
            // out the height one to two, so they go to 0 there and come back with the row.
            m_layout->setStretchFactor(m_a, d == QBoxLayout::LeftToRight ? 1 : 0);
            m_layout->setStretchFactor(m_b, d == QBoxLayout::LeftToRight ? 2 : 0);
        }
        QWidget::resizeEvent(event);
    }

private:
    QWidget *m_a;
    QWidget *m_b;
    QBoxLayout *m_layout;
};

} // namespace

// The label starts hidden explicitly, so showing its parent does not reveal it. buildTicketForm()
// alone decides when it appears, from the field's validity and the panel's wish to mark what is
// missing.
QLabel *ticketCampoError(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("ticketCampoError"));
    label->setWordWrap(true);
    label->setContentsMargins(12, 6, 0, 0);
    followKorvanTheme(label, [label] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.bodySmall.withWeight(600).withColor(t.scheme.error).applyTo(label);
    });
    label->hide();
    return label;
}

// The panel and the sheet are kept as references, so both must outlive any use of the form.
// Callbacks that may run later hold QPointers instead and check them first.
InlineConfirmPanelTicketExt::InlineConfirmPanelTicketExt(InlineConfirmPanel &panel, ServicioSheet &sheet,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("inlineTicketForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildStatic();
}

// Registers the builder that the panel runs with its slot, and schedules the single pre-fill. The
// builder holds no state of its own: it finds the sheet and the form again on each run.
void InlineConfirmPanelTicketExt::install(InlineConfirmPanel &panel)
{
    panel.setFormBuilder([](InlineConfirmPanel &p, QWidget *slot) {
        ServicioSheet *sheet = nullptr;
        // The sheet is looked for among the panel's ancestors on each build. While the panel is
        // not inside a sheet, nothing is built.
        for (QWidget *w = p.parentWidget(); w && !sheet; w = w->parentWidget())
            sheet = qobject_cast<ServicioSheet *>(w);
        if (!sheet || !slot)
            return;
        // An existing form in the slot is reused, so a rebuild caused by typing keeps the field,
        // its focus and its cursor. Only direct children count, which leaves out forms nested
        // deeper.
        auto *form = slot->findChild<InlineConfirmPanelTicketExt *>(QString(), Qt::FindDirectChildrenOnly);
        if (!form) {
            if (!slot->layout()) {
                auto *l = new QVBoxLayout(slot);
                l->setContentsMargins(0, 0, 0, 0);
            }
            form = new InlineConfirmPanelTicketExt(p, *sheet, slot);
            slot->layout()->addWidget(form);
        }
        form->buildTicketForm();
    });
    // The pre-fill runs once, after the panel's first frame.
    const QPointer<InlineConfirmPanel> guard(&panel);
    // The panel is the timer's context, so destroying it cancels the call. The builder must have
    // made the form by the time this fires, since the pre-fill is not tried again.
    QTimer::singleShot(0, &panel, [guard] {
        if (!guard)
            return;
        if (auto *form = guard->findChild<InlineConfirmPanelTicketExt *>())
            form->syncTicketFormFromExtraForInline();
    });
}

void InlineConfirmPanelTicketExt::rebuildPanel()
{
    m_panel.rebuild();
}

// Builds only the part every ticket has, the date and the number. What depends on the service, the
// bags and the weighing, is made and replaced in buildTicketForm().
void InlineConfirmPanelTicketExt::buildStatic()
{
    // The cast relies on the constructor having set a QVBoxLayout before calling this.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // 1. Date and number.
    column->addWidget(KorvanPanels::serviciosSectionHeader(this, QStringLiteral("receipt_long_outlined"),
                                                           QStringLiteral("1. Datos del ticket")));
    auto *datos = new QWidget;
    auto *datosColumn = new QVBoxLayout(datos);
    datosColumn->setContentsMargins(0, 0, 0, 0);
    datosColumn->setSpacing(0);
    auto *fechaColumn = new QWidget;
    auto *fc = new QVBoxLayout(fechaColumn);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(0);
    const QPointer<InlineConfirmPanelTicketExt> self(this);
    m_fecha = dateFieldNullable(
        QStringLiteral("Fecha del ticket *"),
        [self](std::optional<QDate> fecha) {
            if (!self)
                return;
            // The sheet gets the date first, because the rebuild reads it back from there.
            // Rebuilding the sheet may delete this form, hence the second check of `self` before
            // the panel is rebuilt.
            self->m_sheet.setFechaTicket(fecha);
            self->m_sheet.rebuild();
            if (self)
                self->rebuildPanel();
        },
        m_sheet.fechaTicket(), m_sheet.guardando(), true, true, fechaColumn);
    m_fecha->setObjectName(QStringLiteral("inlineTicketFecha"));
    fc->addWidget(m_fecha);
    m_errorFecha = ticketCampoError(QStringLiteral("Indica la fecha del ticket"), fechaColumn);
    fc->addWidget(m_errorFecha);

    m_numero = new QLineEdit;
    m_numero->setObjectName(QStringLiteral("inlineTicketNumero"));
    bindServicioText(m_sheet.numeroTicketCtrl(), m_numero);
    // textEdited fires for the user's typing only, not for setText(), so text that the controller
    // puts in the field does not set off another rebuild.
    connect(m_numero, &QLineEdit::textEdited, this, [this] { rebuildPanel(); });
    connect(m_numero, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    ModuleMasterSheetInputOptions no;
    no.hintText = QStringLiteral("Opcional");
    no.prefixIcon = QStringLiteral("confirmation_number_outlined");
    no.isDense = true;
    KorvanLabeledField *numeroField = moduleMasterSheetInputDecoration(m_numero, QStringLiteral("N° de ticket"), no);
    auto *row = new TicketFechaNumeroRow(fechaColumn, numeroField, datos);
    m_fechaNumeroHost = row;
    datosColumn->addWidget(row);
    column->addWidget(KorvanPanels::serviciosPanelShell(this, datos));
}

// The row with the unit of the three weights. The drop-down is made together with the weighing
// section, so m_unidad is null for a service without weighing.
QWidget *InlineConfirmPanelTicketExt::ticketFilaUnidad(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    // 28 is the 22 wide operator column plus the 6 of spacing in ticketFilaPeso(), so this label
    // starts where the labels of the weights do. Change them together.
    h->setContentsMargins(28, 0, 0, 0);
    h->setSpacing(12);
    auto *label = new QLabel(QStringLiteral("Unidad del ticket"), row);
    // On a phone the fixed-width drop-down leaves the label little room: it wraps, and
    // gives way, instead of pushing the row out of the panel.
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    followKorvanTheme(label, [label] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.bodyMedium.withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(label);
    });
    h->addWidget(label, 1);
    m_unidad = new QComboBox(row);
    m_unidad->addItem(QStringLiteral("Toneladas (t)"), QStringLiteral("TN"));
    m_unidad->addItem(QStringLiteral("Kilos (kg)"), QStringLiteral("KG"));
    // Connected after the items are added: the first item added to an empty drop-down moves the
    // index from -1 to 0, and with the handler in place that would write "TN" over the unit the
    // sheet already holds.
    connect(m_unidad, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means no choice; the empty text it gives then falls back to "TN" below.
        const QString u = index >= 0 ? m_unidad->itemData(index).toString() : QString();
        m_sheet.setUnidadTicket(u.isEmpty() ? QStringLiteral("TN") : u);
        m_sheet.rebuild();
        rebuildPanel();
    });
    m_unidad->setMinimumHeight(40);
    // Widgets in m_anchos get one common width from placeWidths(), which lines the drop-down up
    // with the weight fields.
    m_anchos.append(m_unidad);
    h->addWidget(m_unidad);
    return row;
}

// One line of the sum "gross − tare = net": an operator column, the label and the field bound to
// `ctrl`. The row is returned for the layout and the field is handed back through `edit`, which
// must not be null.
QWidget *InlineConfirmPanelTicketExt::ticketFilaPeso(QWidget *parent, ServicioTextController &ctrl, const QString &icon,
                                                     const QString &label, const QString &operador,
                                                     PesoTrioSource source, bool destacado, QLineEdit **edit)
{
    Q_UNUSED(source); // the sheet runs the trio from each controller's own edits
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto *op = new QLabel(operador, row);
    op->setFixedWidth(22);
    op->setAlignment(Qt::AlignCenter);
    h->addWidget(op);
    h->addSpacing(6);
    auto *text = new QLabel(label, row);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    h->addSpacing(12);
    QLineEdit *input = ticketDecimalEdit(ctrl, row);
    input->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Typing only asks for a rebuild here, so that the errors and the button follow the new text.
    connect(input, &QLineEdit::textEdited, this, [this] { rebuildPanel(); });
    connect(input, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    auto *sufijo = new QLabel(row);
    sufijo->setContentsMargins(0, 0, 10, 0);
    // The suffix stays empty until buildTicketForm() writes "t" or "kg" in it, which it does on
    // each build, so a change of unit reaches all three weights.
    m_sufijos.append(sufijo);
    ModuleMasterSheetInputOptions o;
    o.hintText = QStringLiteral("0");
    o.prefixIcon = icon;
    o.isDense = true;
    o.suffixIcon = sufijo;
    KorvanLabeledField *field = moduleMasterSheetInputDecoration(input, QString(), o);
    m_anchos.append(field);
    h->addWidget(field);
    followKorvanTheme(row, [op, text, input, destacado] {
        const KorvanThemeData t = KorvanTheme::of(text);
        t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurfaceVariant).applyTo(op);
        // Only the net weight asks for this emphasis: a heavier label and number over a faint fill
        // of the primary colour.
        if (destacado) {
            t.text.bodyMedium.withWeight(800).withColor(t.scheme.onSurface).applyTo(text);
            QFont f = input->font();
            f.setWeight(QFont::ExtraBold);
            input->setFont(f);
            QColor fill = t.scheme.primary;
            fill.setAlphaF(0.08);
            input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 8px; }")
                                     .arg(korvan_color::cssColor(fill)));
        } else {
            t.text.bodyMedium.withWeight(500).withColor(t.scheme.onSurfaceVariant).applyTo(text);
        }
    });
    *edit = input;
    return row;
}

void InlineConfirmPanelTicketExt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeWidths();
}

// Below 440 the fields are 170 wide, otherwise 220: a form of 439 gets 170 and one of 440 gets
// 220. It runs on each resize and again whenever the weighing fields are made anew.
void InlineConfirmPanelTicketExt::placeWidths()
{
    const int ancho = width() < 440 ? 170 : 220;
    for (QWidget *w : std::as_const(m_anchos))
        w->setFixedWidth(ancho);
}

// Runs on each build of the panel. It first remakes the load section if the service's needs
// changed, then copies the sheet's state into the views, and last sets whether and how the panel
// confirms. The order matters, as the later steps use the fields the first one may have replaced.
void InlineConfirmPanelTicketExt::buildTicketForm()
{
    const bool bolsas = m_sheet.servicioTicketRequiereCantidadBolsas();
    const bool pesaje = m_sheet.servicioTicketRequierePesajeBal();
    // Both needs in one text: "1|0" is bags without weighing. The section is remade only when this
    // text changes, so ordinary rebuilds leave the field being typed in alone.
    const QString shape = QStringLiteral("%1|%2").arg(bolsas).arg(pesaje);
    if (shape != m_shape) {
        m_shape = shape;
        if (m_carga) {
            // This can run inside a signal of one of the section's own fields, so the section
            // cannot be deleted on the spot. Hiding it keeps the old one from showing beside its
            // replacement until the event loop deletes it.
            m_carga->hide();
            m_carga->deleteLater();
        }
        // The pointers and lists below refer to children of the old section. They are emptied with
        // it, so the refresh and placeWidths() do not reach deleted widgets; a null pointer also
        // tells the refresh that the field does not exist in this shape.
        m_carga = nullptr;
        m_bolsas = nullptr;
        m_errorBolsas = nullptr;
        m_unidad = nullptr;
        m_peso = m_bruto = m_tara = nullptr;
        m_errorPeso = nullptr;
        m_sufijos.clear();
        m_anchos.clear();
        m_cargaTitulo.clear();
        // A service that needs neither bags nor weighing gets no second section, only the date and
        // the number.
        if (bolsas || pesaje) {
            m_carga = new QWidget(this);
            m_carga->setObjectName(QStringLiteral("inlineTicketCarga"));
            auto *cv = new QVBoxLayout(m_carga);
            cv->setContentsMargins(0, 18, 0, 0);
            cv->setSpacing(0);
            m_cargaTitulo = bolsas ? QStringLiteral("2. Carga") : QStringLiteral("2. Pesaje");
            cv->addWidget(KorvanPanels::serviciosSectionHeader(m_carga, QStringLiteral("scale_outlined"), m_cargaTitulo));
            auto *body = new QWidget;
            auto *bv = new QVBoxLayout(body);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            if (bolsas) {
                m_bolsas = ticketDecimalEdit(m_sheet.cantidadBolsasCtrl(), body);
                m_bolsas->setObjectName(QStringLiteral("inlineTicketBolsas"));
                connect(m_bolsas, &QLineEdit::textEdited, this, [this] { rebuildPanel(); });
                connect(m_bolsas, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
                ModuleMasterSheetInputOptions o;
                o.isDense = true;
                bv->addWidget(moduleMasterSheetInputDecoration(m_bolsas, QStringLiteral("Cantidad de bolsas *"), o));
                m_errorBolsas = ticketCampoError(QStringLiteral("Indica la cantidad de bolsas"), body);
                bv->addWidget(m_errorBolsas);
            }
            if (bolsas && pesaje)
                bv->addSpacing(16);
            if (pesaje) {
                QWidget *unidad = ticketFilaUnidad(body);
                bv->addWidget(unidad);
                bv->addSpacing(10);
                bv->addWidget(ticketFilaPeso(body, m_sheet.pesoBrutoCtrl(), QStringLiteral("local_shipping_outlined"),
                                             QStringLiteral("Peso bruto"), QString(), PesoTrioSource::bruto, false,
                                             &m_bruto));
                bv->addSpacing(10);
                bv->addWidget(ticketFilaPeso(body, m_sheet.pesoTaraCtrl(), QStringLiteral("remove_circle_outline"),
                                             QStringLiteral("Tara"), QStringLiteral("−"), PesoTrioSource::tara, false,
                                             &m_tara));
                bv->addSpacing(10);
                bv->addWidget(dividerLine(body));
                bv->addSpacing(10);
                bv->addWidget(ticketFilaPeso(body, m_sheet.pesoTicketCtrl(), QStringLiteral("scale_outlined"),
                                             QStringLiteral("Peso neto"), QStringLiteral("="), PesoTrioSource::peso, true,
                                             &m_peso));
                m_bruto->setObjectName(QStringLiteral("inlineTicketBruto"));
                m_tara->setObjectName(QStringLiteral("inlineTicketTara"));
                m_peso->setObjectName(QStringLiteral("inlineTicketPeso"));
                m_errorPeso = ticketCampoError(QStringLiteral("Indica el peso neto"), body);
                m_errorPeso->setAlignment(Qt::AlignRight);
                bv->addWidget(m_errorPeso);
            }
            cv->addWidget(KorvanPanels::serviciosPanelShell(m_carga, body));
            layout()->addWidget(m_carga);
            // The new fields missed the resizes that came before them, so they get their width
            // now.
            placeWidths();
        }
    }

    // The views follow the sheet.
    if (m_fecha->value() != m_sheet.fechaTicket() && !m_fecha->typing())
        m_fecha->setValue(m_sheet.fechaTicket());
    // The date is locked while the sheet saves. The value above is replaced only when it differs
    // and nobody is typing, otherwise a half-written date would be overwritten.
    m_fecha->setFieldEnabled(!m_sheet.guardando());
    if (m_unidad) {
        const QString unidad = servicio_peso::unidadFormulario(m_sheet.unidadTicket());
        m_unidad->setObjectName(QStringLiteral("ticket_unidad_") + unidad);
        // Without the blocker, setCurrentIndex() would run the handler that stores the unit and
        // rebuilds the panel, and so come back into this method.
        const QSignalBlocker block(m_unidad);
        m_unidad->setCurrentIndex(unidad == QLatin1String("KG") ? 1 : 0);
        for (QLabel *s : std::as_const(m_sufijos))
            s->setText(unidad == QLatin1String("KG") ? QStringLiteral("kg") : QStringLiteral("t"));
    }
    // Errors show only once the panel asks for the required fields to be marked, so an untouched
    // form is not full of red. Whether confirming is possible is set below regardless of that.
    const bool errores = m_panel.mostrarRequeridos();
    m_errorFecha->setVisible(errores && !fechaValida());
    if (m_errorBolsas)
        m_errorBolsas->setVisible(errores && !bolsasValidas());
    if (m_errorPeso)
        m_errorPeso->setVisible(errores && !pesoValido());

    m_panel.setPuedeConfirmar(valido());
    const QPointer<InlineConfirmPanelTicketExt> self(this);
    const QPointer<InlineConfirmPanel> panel(&m_panel);
    const QPointer<ServicioSheet> sheet(&m_sheet);
    // The action is stored in the panel and runs later, so it holds QPointers and gives up if the
    // form, the panel or the sheet has gone.
    m_panel.setAccionConfirmar([self, panel, sheet]() -> QCoro::Task<void> {
        if (!self || !panel || !sheet)
            co_return;
        // The values are collected when the action runs, not when it is set, so it sends what the
        // sheet holds at that moment.
        const TicketPesoConfirmado valores = self->confirmacion();
        std::optional<QByteArray> imagen;
        // The ticket's own image bytes come first, and the resolved preview stands in when there
        // are none. For a file that is not an image, `imagen` stays empty and the file itself is
        // sent.
        if (panel->isTicketImageFile())
            imagen = panel->ticketImageBytes() ? panel->ticketImageBytes() : panel->resolvedTicketImagePreviewBytes();
        const std::optional<InlineFilePreview> archivo = panel->filePreview();
        QCoro::Task<void> confirming = sheet->confirmTicket(QPointer<QWidget>(panel.data()), valores, archivo, imagen);
        co_await std::move(confirming);
    });
}

// Gives null while the service needs no weighing, because the three fields exist only in that
// shape.
QLineEdit *InlineConfirmPanelTicketExt::pesoEdit(PesoTrioSource source) const
{
    switch (source) {
    case PesoTrioSource::bruto:
        return m_bruto;
    case PesoTrioSource::tara:
        return m_tara;
    case PesoTrioSource::peso:
        break;
    }
    return m_peso;
}

// An image counts once its preview bytes are resolved and not empty. Any other file needs bytes in
// memory that are recognised as a PDF, so its name alone is not enough.
bool InlineConfirmPanelTicketExt::fileValido() const
{
    const std::optional<InlineFilePreview> &p = m_panel.filePreview();
    if (!p)
        return false;
    if (ticketArchivoEsImagen(*p)) {
        const std::optional<QByteArray> bytes = m_panel.resolvedTicketImagePreviewBytes();
        return bytes && !bytes->isEmpty();
    }
    return !p->bytes.isEmpty() && classifyLocalDocument(p->bytes, p->fileName) == LocalDocumentKind::pdf;
}

bool InlineConfirmPanelTicketExt::fechaValida() const
{
    return m_sheet.fechaTicket().has_value();
}

// Passes at once when the service needs no weighing. Otherwise the net weight must be a number
// above zero: "12,5" passes, while a blank and "0" fail. Gross and tare are not required.
bool InlineConfirmPanelTicketExt::pesoValido() const
{
    if (!m_sheet.servicioTicketRequierePesajeBal())
        return true;
    const std::optional<double> v = ticketNumero(m_sheet.pesoTicketCtrl().text());
    return v && *v > 0;
}

// The same rule for bags: not needed means valid, otherwise a number above zero. Nothing here asks
// for a whole number.
bool InlineConfirmPanelTicketExt::bolsasValidas() const
{
    if (!m_sheet.servicioTicketRequiereCantidadBolsas())
        return true;
    const std::optional<double> v = ticketNumero(m_sheet.cantidadBolsasCtrl().text());
    return v && *v > 0;
}

// Takes a copy of the sheet's values as texts, with blanks as "none". The net weight stays in the
// ticket's unit, which travels beside it, while gross and tare are converted to kilograms and need
// no unit.
TicketPesoConfirmado InlineConfirmPanelTicketExt::confirmacion() const
{
    const auto texto = [](const QString &t) {
        const QString trimmed = t.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    // Numbers go with a decimal point; gross and tare in kilograms.
    const std::optional<QString> unidad = texto(m_sheet.unidadTicket());
    // Without a unit the conversion assumes "TN", but unidadTicket is still sent as none.
    const QString unidadKg = unidad ? unidad->toUpper() : QStringLiteral("TN");
    TicketPesoConfirmado v;
    v.numeroTicketPeso = texto(m_sheet.numeroTicketCtrl().text());
    if (const std::optional<QString> peso = texto(m_sheet.pesoTicketCtrl().text()))
        v.pesoTicket = ticketNumeroParaEnvio(*peso);
    v.unidadTicket = unidad;
    v.fechaTicketPeso = texto(ticketFechaDmy(m_sheet.fechaTicket()));
    if (const std::optional<QString> bolsas = texto(m_sheet.cantidadBolsasCtrl().text()))
        v.cantidadBolsasTicket = ticketNumeroParaEnvio(*bolsas);
    if (const std::optional<QString> bruto = texto(m_sheet.pesoBrutoCtrl().text()))
        v.pesoBrutoKg = ticketNumeroParaEnvio(*bruto, unidadKg);
    if (const std::optional<QString> tara = texto(m_sheet.pesoTaraCtrl().text()))
        v.pesoTaraKg = ticketNumeroParaEnvio(*tara, unidadKg);
    return v;
}

// Copies what was read from the ticket into the sheet without undoing what the user entered: texts
// and date are filled only where the sheet has none. The unit has no such test, so one that was
// read replaces the sheet's.
void InlineConfirmPanelTicketExt::syncTicketFormFromExtraForInline()
{
    const QJsonObject &extra = m_panel.extra();
    const auto putCtrl = [&extra](const char *key, ServicioTextController &ctrl) {
        const QString value = ticketExtraTexto(extra, key);
        // Both tests are needed: an empty reading must not clear a field, and a field with text
        // must not be overwritten.
        if (!value.isEmpty() && ctrl.text().trimmed().isEmpty())
            ctrl.setText(value);
    };
    putCtrl("numero_ticket_peso", m_sheet.numeroTicketCtrl());
    putCtrl("peso_ticket", m_sheet.pesoTicketCtrl());
    putCtrl("cantidad_bolsas_ticket", m_sheet.cantidadBolsasCtrl());
    putCtrl("peso_bruto_kg", m_sheet.pesoBrutoCtrl());
    putCtrl("peso_tara_kg", m_sheet.pesoTaraCtrl());
    const QString unidad = ticketExtraTexto(extra, "unidad_ticket").toUpper();
    if (!unidad.isEmpty())
        m_sheet.setUnidadTicket(unidad);
    const QString fecha = ticketExtraTexto(extra, "fecha_ticket_peso");
    if (!fecha.isEmpty() && !m_sheet.fechaTicket()) {
        // A day the month does not have (31/02) is no date: today stands in below.
        if (const std::optional<QDate> leida = parseDiaMesAnio(fecha))
            m_sheet.setFechaTicket(*leida);
    }
    // The day is taken in local time. At 20:00 on the 3rd in a zone five hours behind UTC, it is
    // already the 4th in UTC, and that would be the wrong day to offer.
    if (!m_sheet.fechaTicket())
        m_sheet.setFechaTicket(appClock().nowUtc().toLocalTime().date());
    const QPointer<InlineConfirmPanelTicketExt> self(this);
    // Comes after the weights and the unit are filled in, so the sheet's weight trio works with
    // them. It is skipped when the reading already brought its weights complete.
    if (!servicio_peso::ticketExtraTienePesoOcrCompleto(extra))
        m_sheet.onPesoTrioFieldChanged(std::nullopt);
    // The call above may rebuild the sheet and take this form with it, and m_sheet is a member, so
    // the form is checked before it is used again.
    if (!self)
        return;
    m_sheet.rebuild();
    if (self)
        rebuildPanel();
}

// ---- The sheet's confirmation ----

namespace {

// The confirmed values for the log, "-" for none; never the file or the raw reading.
QString ticketConfirmadoTexto(const TicketPesoConfirmado &v)
{
    // Two helpers because gross and tare are plain strings, where empty means none, while the
    // other values are optional.
    const auto o = [](const std::optional<QString> &t) { return t ? *t : QStringLiteral("-"); };
    const auto t = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    return QStringLiteral("numero=") + o(v.numeroTicketPeso) + QStringLiteral(" peso=") + o(v.pesoTicket)
           + QStringLiteral(" unidad=") + o(v.unidadTicket) + QStringLiteral(" fecha=") + o(v.fechaTicketPeso)
           + QStringLiteral(" bolsas=") + o(v.cantidadBolsasTicket) + QStringLiteral(" bruto_kg=") + t(v.pesoBrutoKg)
           + QStringLiteral(" tara_kg=") + t(v.pesoTaraKg);
}

} // namespace

// Wraps the sending so that each failure comes back as an outcome to be logged, shown and passed
// on. The arguments are taken by value because they must last through the suspensions.
QCoro::Task<void> ServicioSheet::confirmTicket(QPointer<QWidget> panel, TicketPesoConfirmado valores,
                                               std::optional<InlineFilePreview> archivo,
                                               std::optional<QByteArray> imageBytes)
{
    qDebug().noquote() << kPreviewTicketTag << "confirmando ticket con" << ticketConfirmadoTexto(valores);
    const AliveGuard alive(this);
    // The panel's "Continuar" is the busy mark. A failure is toasted while the
    // panel is there, then rethrown so the panel stays open.
    OperationOptions options;
    options.words = [](const std::exception_ptr &error) { return servicioErrorMessage(error); };
    // The work is kept in a local variable, so its captures live in this coroutine until the
    // operation has ended.
    std::function<QCoro::Task<void>()> work = [this, panel, valores, archivo, imageBytes] {
        return enviarTicketConfirmado(panel, valores, archivo, imageBytes);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    const OperationOutcome<void> outcome = co_await std::move(running);
    if (!outcome.failed())
        co_return;
    qDebug().noquote() << kPreviewTicketTag << "ERROR:" << outcome.error;
    // An error that mentions "disposed" ends quietly, with no message and no rethrow, so the
    // caller sees a normal return.
    if (outcome.error.contains(QLatin1String("disposed")))
        co_return;
    if (panel)
        MirethFeedback::error(servicioFriendlyErrorText(outcome.error));
    // Reaches the action set in buildTicketForm(), which lets it pass on to the panel.
    std::rethrow_exception(outcome.exception);
}

// Does the sending step by step, each building on the one before: the upload needs the service's
// id, and the read-back needs the upload. After a wait, `alive` is checked before any member is
// touched, because the sheet may have been closed meanwhile.
QCoro::Task<void> ServicioSheet::enviarTicketConfirmado(QPointer<QWidget> panel, TicketPesoConfirmado valores,
                                                        std::optional<InlineFilePreview> archivo,
                                                        std::optional<QByteArray> imageBytes)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    // 1. The service: created once, its id kept at once so a retry updates it.
    qint64 id = 0;
    if (m_form->idServicio()) {
        id = *m_form->idServicio();
    } else {
        QCoro::Task<qint64> creating = servicios->createServicio(m_form->altaDesdeTicket());
        id = co_await std::move(creating);
        if (!alive)
            co_return;
        // Kept before the file is handled, so if the conversion or the upload fails, the next
        // attempt takes the branch above instead of creating a second service.
        m_form->setIdServicio(id);
        qDebug().noquote() << kPreviewTicketTag << "createServicio OK: id=" << id;
    }

    // 2. The file: a picture goes as one A4 page of PDF.
    QByteArray bytes;
    QString nombre = archivo ? archivo->fileName : QStringLiteral("ticket.pdf");
    const bool imagen = archivo && ticketArchivoEsImagen(*archivo);
    if (imagen && imageBytes && !imageBytes->isEmpty()) {
        try {
            QCoro::Task<QByteArray> converting = imageToA4Pdf(*imageBytes);
            bytes = co_await std::move(converting);
        } catch (...) {
            const QString e = servicioErrorMessage(std::current_exception());
            qDebug().noquote() << kPreviewTicketTag << "imageToA4Pdf ERROR:" << e;
            // Adds what failed to the plain reason. Being thrown inside the operation, it returns
            // to confirmTicket() as a failed outcome.
            throw AppException(QStringLiteral("No se pudo convertir la imagen a PDF: ") + e);
        }
        if (!alive)
            co_return;
        // The content is now a PDF, so the name follows it: "foto.jpg" becomes "foto.pdf".
        nombre = ticketSinExtensionImagen(archivo->fileName) + QStringLiteral(".pdf");
    } else {
        if (archivo)
            bytes = archivo->bytes;
        const QString path = archivo ? archivo->path.value_or(QString()) : QString();
        // The disk is read only when the preview carries no bytes but does have a path.
        if (bytes.isEmpty() && !path.isEmpty()) {
            // The work captures just the path, by value, and uses nothing of the sheet, so it can
            // finish even if the sheet closes while it runs. A file that is missing or cannot be
            // opened gives empty bytes, which the check below turns into an error.
            std::function<QByteArray()> work = [path]() {
                QFile file(path);
                if (!file.exists())
                    return QByteArray();
                if (!file.open(QIODevice::ReadOnly)) {
                    qDebug().noquote() << kPreviewTicketTag << "Error leyendo archivo:" << file.errorString();
                    return QByteArray();
                }
                return file.readAll();
            };
            bytes = co_await runFileWork(std::move(work));
            if (!alive)
                co_return;
        }
        // Stops before the upload when there is no content. A service created above stays, with
        // its id kept in the form for the next attempt.
        if (bytes.isEmpty())
            throw AppException(QStringLiteral("No se puede confirmar ticket sin archivo"));
    }

    // 3. The confirmed values go with the reading they came from.
    valores.extractedTicketRaw = m_ticketExtraidoRaw;

    // 4. The upload.
    QCoro::Task<qint64> confirming = servicios->autoConfirmTicketPeso(bytes, nombre, id, valores);
    co_await std::move(confirming);
    qDebug().noquote() << kPreviewTicketTag << "autoConfirmTicketPeso OK";
    // From here on a closed panel also ends the work: the upload stands, but the pending guides,
    // the read-back and the refresh of the sheet are left out. The earlier checks looked only at
    // the sheet.
    if (!alive || !panel)
        co_return;

    // 5. Guides extracted earlier but not confirmed yet; it reports its own failures.
    QCoro::Task<void> pending = confirmPendingRemitenteYTransportistaIfNeeded(id);
    co_await std::move(pending);
    if (!alive)
        co_return;

    // 6. The service read back.
    std::optional<Servicio> fresco;
    try {
        QCoro::Task<Servicio> reading = servicios->getById(id);
        fresco = co_await std::move(reading);
        qDebug().noquote() << kPreviewTicketTag << "getById OK";
    } catch (...) {
        // A failed read-back is logged and not rethrown: the ticket is already uploaded, and an
        // error here would present the confirmation as failed.
        qDebug().noquote() << kPreviewTicketTag << "getById ERROR:" << describeException(std::current_exception());
    }
    if (!alive)
        co_return;

    InlineConfirmPanel::dismissTicketFloatOverlay();
    m_form->setIdServicio(id);
    // Without a fresh copy the sheet keeps the values it has, and the time of registration is not
    // set either.
    if (fresco) {
        adoptServicioYVinculos(*fresco);
        applyTicketFromServicio(*fresco);
        m_ticketRegistradoEn = appClock().nowUtc().toLocalTime();
    }
    // Done whether or not the read-back worked, because the upload has gone through in both cases
    // and the sheet must be drawn again.
    invalidarAdjuntos();
    rebuild();
}
