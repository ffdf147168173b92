/*
 * Draws the ticket tab of the service sheet and carries out the sheet operations behind it. The
 * tab keeps no ticket data of its own: it reads the sheet, and user input goes back through the
 * sheet's controllers, setters and detached tasks. The sheet's rebuilt signal leads to refresh(),
 * which updates two side panels and then replaces the main body only if its shape key has changed.
 * The body is a summary card for a registered ticket, otherwise an attach form or an internal
 * form, depending on operator mode and the chosen flow. The summary rows are worked out apart from
 * the widgets, from the saved service first and the open form second.
 */
#include "features/modules/servicios/ui/servicio_sheet_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/local_document.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Handed to startDetached() with each task this tab starts.
const QString kTicketTag = QStringLiteral("[ServicioSheetTicket]");

// The shortest text that reads back to the value; a whole number keeps one decimal.
QString numeroDecimal(double value)
{
    // The 'f' format never switches to an exponent. 12.5 gives "12.5"; 30 gives "30", which has no
    // point and so becomes "30.0" below.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// The validator matches the whole text, so a pattern must also accept the empty string (hence the
// "*" in the callers' patterns) for the field to be cleared. The binding fills the field from the
// controller and then keeps both in step.
QLineEdit *ticketEdit(ServicioTextController &ctrl, const QString &pattern, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    bindServicioText(ctrl, edit);
    return edit;
}

KorvanLabeledField *ticketField(QLineEdit *edit, const QString &label)
{
    ModuleMasterSheetInputOptions o;
    o.isDense = true;
    return moduleMasterSheetInputDecoration(edit, label, o);
}

// The upload button's busy look: a small spinner where the icon goes.
void addBusySpinner(QPushButton *button, bool busy)
{
    if (!busy)
        return;
    // The icon is removed because the spinner is a plain child placed over its spot, not part of
    // the button's layout. Its top is (56 - 20) / 2 = 18, which centres a 20 px ring in a height
    // of 56 px.
    button->setIcon(QIcon());
    auto *spinner = new CircularProgressIndicator(20, 2, button);
    spinner->setObjectName(QStringLiteral("ticketBusySpinner"));
    spinner->move(16, (56 - 20) / 2);
}

} // namespace

// Returns no list at all when there is nothing worth a card, which callers must tell apart from a
// list of rows. Number and date fall back to the form when the service has none, but state and
// mode come from the service as soon as there is one, even if they are blank.
std::optional<QList<TicketResumenFila>> ticketResumenFilas(const TicketResumenDatos &d)
{
    const Servicio *s = d.servicio ? &*d.servicio : nullptr;
    const QString numero = (s && s->numeroTicketPeso ? *s->numeroTicketPeso : d.numero).trimmed();
    const QString estado = (s ? s->estadoTicketPeso : d.estado).trimmed();
    const QString modo = ServicioSheetCodigo::normModoForUi((s ? s->modoTicket : d.modo).trimmed());
    const std::optional<QDate> fecha = s && s->fechaTicketPeso ? s->fechaTicketPeso : d.fecha;
    // Both flags look at the saved service only. A bag count or weight that is merely typed in the
    // form does not make the card appear.
    const bool sinBolsas = !s || !s->cantidadBolsasTicket;
    const bool sinPeso = !s || !s->pesoTicket;
    // Case-sensitive on purpose: "Pendiente" shows the card.
    if (numero.isEmpty() && !fecha && estado == QLatin1String("pendiente") && sinBolsas
        && (!d.requierePesaje || sinPeso))
        return std::nullopt;

    QList<TicketResumenFila> filas;
    filas.append({QStringLiteral("Nro"), numero.isEmpty() ? QStringLiteral("(sin número)") : numero});
    filas.append({QStringLiteral("Estado"), estado.toUpper() + QStringLiteral(" \u00B7 ") + modo.toUpper()});
    if (fecha)
        filas.append({QStringLiteral("Fecha"), sheetNullableDateText(fecha)});
    filas.append({QStringLiteral("Tarifa flete"), d.tarifaLabel});
    // Bags win over weighing: if the rate asks for both, only the bag row is shown.
    if (d.requiereBolsas) {
        // A saved count must be above zero to be used. With 0 saved and "40" in the form the row
        // reads "40"; with 40 saved it reads "40.0"; with neither it stays a dash.
        QString bolsas = QStringLiteral("\u2014");
        if (s && s->cantidadBolsasTicket && *s->cantidadBolsasTicket > 0)
            bolsas = numeroDecimal(*s->cantidadBolsasTicket);
        else if (!d.cantidadBolsas.trimmed().isEmpty())
            bolsas = d.cantidadBolsas.trimmed();
        filas.append({QStringLiteral("Cantidad de bolsas"), bolsas});
    } else if (d.requierePesaje) {
        // A blank saved unit counts as missing, so the form's unit takes its place. " tn " ends up
        // as "TN".
        const QString unidad = (s && s->unidadTicket && !s->unidadTicket->trimmed().isEmpty() ? *s->unidadTicket
                                                                                               : d.unidad)
                                   .trimmed()
                                   .toUpper();
        // Unlike the bag count, a missing saved weight does not fall back to the form: the row
        // says "Pendiente". A saved 12.5 with unit "tn" reads "12.5 TN".
        filas.append({QStringLiteral("Peso ticket / neto"),
                      s && s->pesoTicket ? numeroDecimal(*s->pesoTicket) + QLatin1Char(' ') + unidad
                                         : QStringLiteral("Pendiente")});
        if (s && s->pesoBrutoKg)
            filas.append({QStringLiteral("Peso bruto (kg)"), numeroDecimal(*s->pesoBrutoKg)});
        if (s && s->pesoTaraKg)
            filas.append({QStringLiteral("Peso tara (kg)"), numeroDecimal(*s->pesoTaraKg)});
    }
    // The divider and the currency row are added only when at least one amount follows, so the
    // card never ends in an empty money section.
    if (s && (s->baseImponible || s->igv || s->totalFactura || s->detraccion)) {
        filas.append({{}, {}, true});
        // The service's own currency, so dollar amounts are not labelled as soles.
        const QString moneda = s->fleteMoneda && !s->fleteMoneda->trimmed().isEmpty()
                                   ? s->fleteMoneda->trimmed().toUpper()
                                   : QStringLiteral("PEN");
        filas.append({QStringLiteral("Moneda"), moneda});
        const std::pair<const char *, const std::optional<Decimal> *> montos[] = {
            {"Base imponible", &s->baseImponible}, {"IGV", &s->igv}, {"Total", &s->totalFactura},
            {"Detracción", &s->detraccion}};
        // The test is whether the optional holds a value, not whether the amount differs from
        // zero, so a stored zero still gets its row.
        for (const auto &[label, monto] : montos)
            if (*monto)
                filas.append({QString::fromUtf8(label), (*monto)->toString(2)});
    }
    return filas;
}

QString ticketDocumentoUploadLabel(bool ocr)
{
    return ocr ? QStringLiteral("Subir ticket PDF o imagen") : QStringLiteral("Adjuntar ticket PDF o imagen sin OCR");
}

// The tab.

ServicioSheetTicketTab::ServicioSheetTicketTab(ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("servicioTabTicket"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("servicioTicketContent"));
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(0, 4, 8, 16);
    m_column->setSpacing(0);
    // The stretch goes in first and everything else is inserted before it. Once build() has put
    // the body at index 0, the order is body, inline panel, extraction summary, stretch, which
    // keeps the content at the top.
    m_column->addStretch(1);
    m_inlineHost = new QWidget(host);
    m_inlineHost->setObjectName(QStringLiteral("servicioTicketInlineHost"));
    auto *inlineColumn = new QVBoxLayout(m_inlineHost);
    inlineColumn->setContentsMargins(0, 0, 0, 0);
    m_inlineHost->hide();
    m_column->insertWidget(0, m_inlineHost);
    m_extraccionHost = new QWidget(host);
    m_extraccionHost->setObjectName(QStringLiteral("servicioTicketExtraccionHost"));
    auto *extraccionColumn = new QVBoxLayout(m_extraccionHost);
    extraccionColumn->setContentsMargins(0, 12, 0, 0);
    m_extraccionHost->hide();
    m_column->insertWidget(1, m_extraccionHost);
    scroll->setWidget(host);
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioSheetTicketTab::refresh);
    // The first drawing is done here, without waiting for the sheet's next rebuilt signal.
    refresh();
}

// Does nothing while build() runs, so a control that reports a change during its own construction
// cannot start a nested rebuild.
void ServicioSheetTicketTab::rebuildSheet()
{
    if (!m_refreshing)
        m_sheet.rebuild();
}

// Sums up in one string the state that decides which widgets stand in the body; refresh() rebuilds
// when it differs. Text typed in the internal form is left out on purpose: going from "4" to "40"
// bags keeps the key equal, so the field being edited survives with its caret and focus.
QString ServicioSheetTicketTab::shapeKey() const
{
    const ServicioSheet &s = m_sheet;
    QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                      .arg(s.ticketRegistrado())
                      .arg(s.modoOperador())
                      .arg(s.ticketFlujo().value_or(QStringLiteral("-")))
                      .arg(s.servicioTicketRequiereCantidadBolsas())
                      .arg(s.servicioTicketRequierePesajeBal())
                      .arg(s.form().guardando())
                      .arg(s.inlineConfirmActivo())
                      .arg(s.ticketUsarOcr())
                      .arg(s.unidadTicket());
    // The summary card is made of fixed labels, so here the row texts must be in the key or a
    // changed value would stay undrawn. The observation count and the state are added because
    // buildResumenCard() uses them to decide on its detail button.
    if (s.ticketRegistrado()) {
        const std::optional<QList<TicketResumenFila>> filas = ticketResumenFilas(s.ticketResumenDatos());
        if (filas)
            for (const TicketResumenFila &f : *filas)
                key += QLatin1Char('|') + f.label + QLatin1Char('=') + f.value;
        key += QString::number(s.observacionesValidacionesPorEtapa(s.snapshot()).ticket.size())
               + s.estadoTicket().trimmed().toLower();
    }
    return key;
}

// The two side panels are brought up to date before the key is compared, because the early return
// below would otherwise skip them whenever the body stays the same.
void ServicioSheetTicketTab::refresh()
{
    // The panel belongs to the attach body (operator mode included).
    const bool documento = !m_sheet.ticketRegistrado()
                           && (m_sheet.modoOperador() || m_sheet.ticketFlujo() == QLatin1String("automatico"));
    // The panel call stands first in the condition so that it runs on each refresh, even when the
    // attach body is not showing; the other way round, short-circuiting would skip it.
    m_inlineHost->setVisible(m_sheet.buildInlineTicketPanel(m_inlineHost) != nullptr && documento);
    const ServicioSheet &sh = m_sheet;
    // The summary needs the extracted data as well as the file's bytes and name, and it gives way
    // while a save or an inline confirmation is under way.
    const bool resumen = documento && !sh.form().guardando() && !sh.inlineConfirmActivo() && !sh.ticketSoloAdjunto()
                         && sh.ticketExtraido() && sh.ticketArchivoBytes() && sh.ticketArchivoNombre();
    ServicioSheet::placeExtractionSummary(m_extraccionHost, QString::fromUtf8("Resumen de extracción (Ticket)"),
                                          resumen ? sh.ticketArchivoNombre() : std::nullopt, sh.ticketExtraido());
    m_extraccionHost->setVisible(resumen);
    const QString key = shapeKey();
    // The check on m_content guarantees that the first call builds a body.
    if (key == m_key && m_content)
        return;
    m_key = key;
    m_refreshing = true;
    build();
    m_refreshing = false;
}

void ServicioSheetTicketTab::build()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // Hidden now: until it goes it would still paint where it stood.
        m_content->hide();
        // Deletion is deferred because this can run inside a signal of one of the body's own
        // controls: changing the unit combo alters the key and replaces the body while the combo
        // is still emitting.
        m_content->deleteLater();
    }
    // These point into the body being dropped. Each is cleared first because the new body sets
    // just the ones it contains, and the rest would be left dangling.
    m_chooser = nullptr;
    m_card = nullptr;
    m_interno = nullptr;
    m_documento = nullptr;
    m_upload = nullptr;
    m_ocr = nullptr;
    m_guardarInterno = nullptr;
    m_verObservacion = nullptr;

    // Created without a parent; inserting it into the column at the end hands it to the scroll
    // content.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ticketTabBody"));
    auto *v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool registrado = m_sheet.ticketRegistrado();
    const bool operador = m_sheet.modoOperador();
    // The choice is offered only while it can still be made: operator mode has one fixed body, and
    // pickTicketChoice() ignores a registered ticket.
    if (!registrado && !operador) {
        m_chooser = flowChoiceSelector(m_sheet.ticketFlujo(), m_content,
                                       [this](const QString &modo) { m_sheet.pickTicketChoice(modo); });
        m_chooser->setObjectName(QStringLiteral("ticketFlowChoice"));
        m_chooser->setBusy(m_sheet.form().guardando());
        v->addWidget(m_chooser);
        if (m_sheet.ticketFlujo())
            v->addSpacing(18);
    }
    // Registration is tested first, so a registered ticket shows its card in operator mode too.
    // "automatico" leads to the attach form and any other chosen flow to the internal one; with no
    // choice made, only the selector is shown.
    if (registrado) {
        m_card = buildResumenCard();
        v->addWidget(m_card);
    } else if (operador) {
        m_documento = buildDocumento(true);
        v->addWidget(m_documento);
    } else if (m_sheet.ticketFlujo() == QLatin1String("automatico")) {
        m_documento = buildDocumento(false);
        v->addWidget(m_documento);
    } else if (m_sheet.ticketFlujo()) {
        m_interno = buildInterno();
        v->addWidget(m_interno);
    }
    // Index 0 puts the new body back above the inline panel and the extraction summary, which stay
    // in the column across builds.
    m_column->insertWidget(0, m_content);
}

QWidget *ServicioSheetTicketTab::buildInterno()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ticketInternoBody"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    if (m_sheet.servicioTicketRequiereCantidadBolsas()) {
        QLineEdit *bolsas = ticketEdit(m_sheet.cantidadBolsasCtrl(), QStringLiteral("[0-9]*"), box);
        bolsas->setObjectName(QStringLiteral("ticketCantidadBolsas"));
        // Connected after the binding made in ticketEdit(). Qt calls slots in connection order, so
        // the controller already holds the new text when the sheet rebuilds.
        connect(bolsas, &QLineEdit::textEdited, this, [this] { rebuildSheet(); });
        v->addWidget(ticketField(bolsas, QStringLiteral("Cantidad de bolsas")));
    }
    if (m_sheet.servicioTicketRequierePesajeBal()) {
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        const std::pair<ServicioTextController *, const char *> pesos[] = {
            {&m_sheet.pesoTicketCtrl(), "Peso neto"}, {&m_sheet.pesoBrutoCtrl(), "Bruto"}, {&m_sheet.pesoTaraCtrl(), "Tara"}};
        int i = 0;
        // The sheet drives the trio from each controller's `edited`.
        for (const auto &[ctrl, label] : pesos) {
            QLineEdit *edit = ticketEdit(*ctrl, QStringLiteral("[0-9.,]*"), box);
            edit->setObjectName(QStringLiteral("ticketPeso%1").arg(i));
            // Two columns filled row by row: index 0 goes to (0, 0), 1 to (0, 1) and 2 to (1, 0).
            // That leaves (1, 1) free for the unit below, so a fourth weight would need the unit
            // moved.
            grid->addWidget(ticketField(edit, QString::fromUtf8(label)), i / 2, i % 2);
            ++i;
        }
        auto *unidad = new QComboBox(box);
        unidad->setObjectName(QStringLiteral("ticketUnidad"));
        unidad->addItems({QStringLiteral("TN"), QStringLiteral("KG")});
        // The index is set before the signal is connected, so showing the stored unit does not
        // count as a change by the user.
        unidad->setCurrentIndex(servicio_peso::unidadFormulario(m_sheet.unidadTicket()) == QLatin1String("KG") ? 1 : 0);
        connect(unidad, &QComboBox::currentTextChanged, this, [this](const QString &u) {
            m_sheet.setUnidadTicket(u.trimmed().isEmpty() ? QStringLiteral("TN") : u);
            rebuildSheet();
        });
        grid->addWidget(moduleMasterSheetDropdownDecoration(unidad, QStringLiteral("Unidad"), QString()), 1, 1);
        v->addLayout(grid);
    }
    SheetNullableDateFormField *fecha = dateFieldNullable(
        QStringLiteral("Fecha ticket"),
        [this](std::optional<QDate> d) {
            m_sheet.setFechaTicket(d);
            rebuildSheet();
        },
        m_sheet.fechaTicket(), m_sheet.form().guardando(), true, false, box);
    fecha->setObjectName(QStringLiteral("ticketFecha"));
    v->addWidget(fecha);
    m_guardarInterno = new QPushButton(QStringLiteral("Guardar ticket interno"), box);
    m_guardarInterno->setObjectName(QStringLiteral("ticketGuardarInterno"));
    applyUploaderButtonStyle(m_guardarInterno);
    // Besides a running save, virtualPorComprobar() for this document also keeps the button
    // disabled.
    m_guardarInterno->setEnabled(!m_sheet.form().guardando()
                                 && !m_sheet.virtualPorComprobar(DocumentoVirtual::ticketPeso));
    // The callback leaves the icon alone during a save; otherwise it would be drawn under the
    // spinner that has taken its place.
    followKorvanTheme(m_guardarInterno, [this] {
        if (!m_sheet.form().guardando())
            m_guardarInterno->setIcon(
                MaterialIcons::icon(QStringLiteral("auto_fix_high"), KorvanTheme::brandIconColor(m_guardarInterno)));
    });
    addBusySpinner(m_guardarInterno, m_sheet.form().guardando());
    connect(m_guardarInterno, &QPushButton::clicked, this,
            [this] { startDetached(m_sheet.virtualTicketPeso(), kTicketTag); });
    v->addWidget(m_guardarInterno);
    return box;
}

// The flag changes only the button's label and icon. What a click does depends on the OCR switch
// in both cases.
QWidget *ServicioSheetTicketTab::buildDocumento(bool botonFoto)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ticketDocumentoBody"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // During an inline confirmation the box stays empty, and the panel in m_inlineHost takes over
    // below it. The key includes that state, so the row returns when the confirmation ends.
    if (!m_sheet.inlineConfirmActivo()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        const QString label = botonFoto ? QStringLiteral("Tomar foto del ticket o conformidad")
                                        : ticketDocumentoUploadLabel(m_sheet.ticketUsarOcr());
        m_upload = new QPushButton(label, box);
        m_upload->setObjectName(QStringLiteral("ticketUpload"));
        m_upload->setToolTip(label);
        applyUploaderButtonStyle(m_upload);
        m_upload->setEnabled(!m_sheet.form().guardando());
        m_upload->setMinimumWidth(0);
        // With an ignored width hint the long label cannot force the sheet wider. The elider
        // shortens what is drawn, and the tooltip keeps the full text.
        m_upload->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        new ButtonLabelElider(m_upload, label);
        const QString icon = botonFoto ? QStringLiteral("photo_camera_outlined") : QStringLiteral("upload_file_outlined");
        followKorvanTheme(m_upload, [this, icon] {
            if (!m_sheet.form().guardando())
                m_upload->setIcon(MaterialIcons::icon(icon, KorvanTheme::brandIconColor(m_upload)));
        });
        addBusySpinner(m_upload, m_sheet.form().guardando());
        // The flow is the one the switch showed when the button was drawn.
        const bool ocr = m_sheet.ticketUsarOcr();
        connect(m_upload, &QPushButton::clicked, this, [this, ocr] {
            startDetached(ocr ? m_sheet.autoTicketAdjunto() : m_sheet.adjuntarTicketSinOcr(), kTicketTag);
        });
        row->addWidget(m_upload, 1);
        auto *ocrLabel = new QLabel(QStringLiteral("OCR"), box);
        row->addWidget(ocrLabel);
        m_ocr = new QCheckBox(box);
        m_ocr->setObjectName(QStringLiteral("ticketOcr"));
        setKorvanStyleVariant(m_ocr, KorvanStyleVariant::switchToggle);
        m_ocr->setAccessibleName(QStringLiteral("OCR"));
        m_ocr->setChecked(m_sheet.ticketUsarOcr());
        m_ocr->setEnabled(!m_sheet.form().guardando());
        // Connected after setChecked(), so redrawing the body with the switch on does not pass for
        // a user's toggle.
        connect(m_ocr, &QCheckBox::toggled, this, [this](bool on) { m_sheet.setTicketUsarOcr(on); });
        row->addWidget(m_ocr);
        v->addLayout(row);
    }
    return box;
}

QWidget *ServicioSheetTicketTab::buildResumenCard()
{
    const std::optional<QList<TicketResumenFila>> filas = ticketResumenFilas(m_sheet.ticketResumenDatos());
    // A placeholder of zero size stands in for the card, so build() can add the result to its
    // layout without a null check.
    if (!filas) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("ticketResumenVacio"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Resumen del Ticket"), body);
    v->addWidget(title);
    QList<QLabel *> labels, values;
    for (const TicketResumenFila &f : *filas) {
        if (f.divider) {
            v->addWidget(dividerLine(body));
            continue;
        }
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *label = new QLabel(f.label, body);
        label->setObjectName(QStringLiteral("ticketResumenLabel"));
        auto *value = new QLabel(f.value, body);
        value->setObjectName(QStringLiteral("ticketResumenValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Stretch 2 to 3 gives the value the wider share of the row; long values wrap within it.
        row->addWidget(label, 2);
        row->addWidget(value, 3);
        v->addLayout(row);
        labels.append(label);
        values.append(value);
    }
    const QStringList observaciones = m_sheet.observacionesValidacionesPorEtapa(m_sheet.snapshot()).ticket;
    // Lowercased before comparing, so "Observado" also brings up the button. This differs from
    // ticketResumenFilas(), which compares its state case-sensitively.
    const QString estado = (m_sheet.snapshot() ? m_sheet.snapshot()->estadoTicketPeso : m_sheet.estadoTicket())
                               .trimmed()
                               .toLower();
    if (estado == QLatin1String("observado") && !observaciones.isEmpty()) {
        m_verObservacion = new QPushButton(QStringLiteral("Ver detalle de la observación"), body);
        m_verObservacion->setObjectName(QStringLiteral("ticketVerObservacion"));
        m_verObservacion->setFlat(true);
        m_verObservacion->setCursor(Qt::PointingHandCursor);
        // The list is captured by value, so the dialog shows the observations the card was drawn
        // with.
        connect(m_verObservacion, &QPushButton::clicked, this, [this, observaciones] {
            startDetached(m_sheet.showObservacionesDetalleDialog(observaciones,
                                                                 QStringLiteral("Detalle de la observación (ticket)")),
                          kTicketTag);
        });
        v->addWidget(m_verObservacion, 0, Qt::AlignLeft);
    }
    // Fonts are applied in the theme callback and not once in the loop, so they can follow a theme
    // change; this is why the loop collects the labels and values.
    followKorvanTheme(body, [title, labels, values] {
        KorvanTheme::cardTitleStyle(title).withWeight(800).applyTo(title);
        for (QLabel *l : labels)
            KorvanTheme::cardMetaStyle(l).applyTo(l);
        for (QLabel *l : values)
            KorvanTheme::moduleCompactFieldValueStyle(l).withWeight(700).applyTo(l);
    });
    KorvanSurface *card = KorvanPanels::serviciosGlassCard(nullptr, body, QMargins(16, 16, 16, 16), 16);
    card->setObjectName(QStringLiteral("ticketResumenCard"));
    return card;
}

// The sheet's operations of this tab.

TicketResumenDatos ServicioSheet::ticketResumenDatos() const
{
    TicketResumenDatos d;
    d.servicio = m_ticketServicio ? m_ticketServicio : m_servicio;
    d.numero = m_form->numeroTicket().text();
    d.estado = m_form->estado(ServicioEtapa::ticket).texto();
    d.modo = m_modoTicket;
    d.fecha = m_form->fechaTicket();
    d.cantidadBolsas = m_form->cantidadBolsas().text();
    d.unidad = m_form->unidadTicket();
    d.tarifaLabel = fleteTipoTarifaLabelEs();
    d.requiereBolsas = servicioTicketRequiereCantidadBolsas();
    d.requierePesaje = servicioTicketRequierePesajeBal();
    return d;
}

void ServicioSheet::pickTicketChoice(const QString &value)
{
    // Picking the current flow again must do nothing, since the code below wipes whatever was
    // typed. A registered ticket cannot change flow at all.
    if (m_ticketFlujo == value || ticketRegistrado())
        return;
    m_ticketFlujo = value;
    m_modoTicket = value;
    // Uses setText(), not the user-typing entry point, so clearing one weight is not taken as an
    // edit from which the other two are worked out.
    for (ServicioTextController *c : {&m_form->numeroTicket(), &m_form->pesoTicket(), &m_form->cantidadBolsas(), &m_form->pesoBruto(),
                                      &m_form->pesoTara()})
        c->setText({});
    m_form->setUnidadTicket(QStringLiteral("TN"));
    setFechaTicket(std::nullopt);
    m_form->pasarEstado(ServicioEtapa::ticket, ServicioEtapaEstado::pendiente);
    // Everything obtained under the former flow goes too. Without the service record,
    // ticketResumenDatos() falls back to the sheet's service; without the extraction and the file,
    // refresh() hides the extraction summary.
    m_ticketServicio.reset();
    m_ticketRegistradoEn.reset();
    m_ticketExtraido.reset();
    m_ticketArchivoBytes.reset();
    m_ticketArchivoNombre.reset();
    m_ticketExtraidoRaw.reset();
    m_ticketSoloAdjunto = false;
    m_ticketUsarOcr = false;
    m_inlineConfirmActivo = false;
    // Comes last, so the tab is redrawn from the fully reset state.
    rebuild();
}

void ServicioSheet::setTicketUsarOcr(bool usar)
{
    // Stops a repeated value from showing the warning again or causing a needless rebuild.
    if (m_ticketUsarOcr == usar)
        return;
    m_ticketUsarOcr = usar;
    if (usar)
        MirethFeedback::warning(
            QStringLiteral("Según la calidad, contraste y encuadre de la imagen, el OCR puede tardar o no leer los datos."));
    // The upload button's text and click action are fixed when it is drawn, so the switch takes
    // effect through a new body.
    rebuild();
}

// Turns a picked file into what will be attached and what OCR will read. Images pass through the
// crop dialog first; PDFs and other files go on unchanged. An empty result means that the user
// cancelled or the sheet is gone, and the caller should stop there. The parameters are taken by
// value so that they outlive the suspension.
QCoro::Task<std::optional<TicketDocumentoPreparado>>
ServicioSheet::prepararTicketDocumentoPostSeleccion(QByteArray bytes, QString filename, std::optional<QString> path)
{
    if (!bytesParecenPdf(bytes, filename) && classifyLocalDocument(bytes, filename) == LocalDocumentKind::image) {
        // The sheet can be destroyed while the dialog is open, so the guard is taken before the
        // wait and checked right after it, ahead of any use of the sheet.
        const AliveGuard alive(this);
        QCoro::Task<std::optional<AdjuntoCropResult>> dialog = showAdjuntoImageCropOrUpload(this, bytes, filename);
        const std::optional<AdjuntoCropResult> crop = co_await std::move(dialog);
        if (!alive || !crop)
            co_return std::nullopt;
        // The crop result carries separate bytes for OCR. The path is dropped because the cropped
        // image no longer matches the file on disk.
        co_return TicketDocumentoPreparado{crop->bytes, crop->filename, crop->ocrBytes, std::nullopt};
    }
    // Nothing was altered here, so the same bytes serve for attaching and for OCR, and the path
    // still holds.
    co_return TicketDocumentoPreparado{bytes, filename, bytes, path};
}

ServicioSheetTicketTab *ServicioSheet::ticketTab() const
{
    return m_ticketTab;
}
