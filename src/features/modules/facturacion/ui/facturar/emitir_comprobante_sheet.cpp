/*
 * Drives a three-step wizard that collects the data of a factura or boleta, sends it to SUNAT and
 * shows the outcome. The form object m_form holds the answers: a handler writes the user's change
 * into it, then a refresh method copies the form's state back into the controls. The flag
 * m_refrescando marks such a refresh, so that writes made by the program are not taken for edits.
 * Loading catalogues, picking a date and sending are coroutines that check the sheet still exists
 * after each wait. On success the sheet shows a result page, waits a moment and signals its opener
 * to close it.
 */
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_sheet.h"

#include "widgets/stacking_row.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/base/domain/facturacion_plazo_emision.h"
#include "core/api/operation.h"
#include "core/time/timers.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_catalogos.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_preflight.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_opciones_avanzadas_panel.h"
#include "features/modules/facturacion/ui/facturar/emitir_comprobante_vistas.h"
#include "features/modules/facturacion/ui/facturar/facturacion_opciones_acordeon_lista.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_opcion_cards.h"
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Has to match the number of pages the constructor adds to m_pasos, because the bottom bar counts
// with this value while the page is chosen by the form's step index. The result page added after
// emission is a further page and is not counted here.
constexpr int kPasos = 3;

// Equal stretch factors share the spare width evenly between the widgets. The row has no parent
// yet: it belongs to the caller until it is added to a layout, and it becomes the parent of the
// widgets passed in.
QWidget *fila(QWidget *a, QWidget *b, QWidget *c = nullptr)
{
    auto *w = new QWidget;
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    r->addWidget(a, 1);
    r->addWidget(b, 1);
    if (c)
        r->addWidget(c, 1);
    return w;
}

QWidget *columna(QWidget *parent = nullptr, int spacing = 12)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

// Gives back two widgets: the edit, for reading and writing text, and through field the decorated
// wrapper around it. It is the wrapper that goes into a layout or gets hidden; doing that with the
// bare edit would leave its label behind.
QLineEdit *lineaCampo(const QString &label, QWidget *&field, const QString &hint = QString())
{
    auto *e = new QLineEdit;
    ModuleMasterSheetInputOptions o;
    o.hintText = hint;
    field = moduleMasterSheetInputDecoration(e, label, o);
    return e;
}

// A read-only field at least as wide as its whole text: a number is never
// cut at either end.
class CampoTextoEntero : public QLineEdit
{
public:
    CampoTextoEntero()
    {
        // The minimum width depends on the text, so a layout has to be told to ask again after a
        // change. Without this it would go on using the width measured for the previous number.
        connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
    }

    QSize minimumSizeHint() const override
    {
        const QSize base = QLineEdit::minimumSizeHint();
        // What the frame, the style's padding and the edit's own 2 px margins keep.
        QStyleOptionFrame option;
        initStyleOption(&option);
        // Measures the style's share of the width by laying out a trial field 1000 px wide and
        // subtracting what is left for contents. If the style leaves 988 px, the share is 12, and
        // the fixed 2 px margin on both sides makes it 16 when the text margins are zero.
        option.rect = QRect(0, 0, 1000, base.height());
        const int chrome = 1000 - style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width()
            + textMargins().left() + textMargins().right() + 2 * 2;
        const int texto = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        // The text width is rounded up and one spare pixel added, so a fraction of a pixel cannot
        // clip the last digit. Text of 80.2 px with a share of 16 asks for 81 + 16 + 1 = 98 px,
        // unless the ordinary minimum is wider. An empty field falls back to that ordinary
        // minimum.
        return {std::max(base.width(), texto + chrome + 1), base.height()};
    }
};

QPushButton *botonTexto(const QString &t, QWidget *parent)
{
    auto *b = new QPushButton(t, parent);
    setKorvanStyleVariant(b, KorvanStyleVariant::textButton);
    return b;
}

// The steps show one at a time: the body takes the size of the step shown,
// so a wide step never makes a narrow one scroll sideways.
class PasosDelAsistente : public QStackedWidget
{
public:
    PasosDelAsistente(QWidget *parent) : QStackedWidget(parent)
    {
        // Both size hints below come from the page on show, so changing the page changes them. The
        // layout around the stack has to be told, or it would keep the size of the page just left.
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return currentWidget() ? currentWidget()->minimumSizeHint() : QStackedWidget::minimumSizeHint();
    }
};

// How long the result page stays on screen before mostrarEmision emits emitido and the sheet
// closes.
constexpr std::chrono::milliseconds kCierreTrasResultado{2200};

QString dinero(Decimal d, const QString &moneda)
{
    return formatAppCurrency(d, moneda);
}

} // namespace


// The widgets of one instalment card. They all sit under card, so deleting card deletes them as
// well; this struct only points at them and must be dropped from m_cuotas at the same time. A card
// carries both an editable amount and a read-only balance, and refrescarCuotas decides which of
// the two is seen.
struct EmitirComprobanteSheet::CuotaViews
{
    QWidget *card = nullptr;
    QLabel *titulo = nullptr;
    KorvanQuantityField *dias = nullptr;
    QLabel *fecha = nullptr;
    KorvanMoneyField *monto = nullptr;
    QWidget *saldoField = nullptr;
    QLabel *saldo = nullptr;
};

// Builds a name from company and branch, so company 7 with branch 3 gives emitir_7_3. The
// constructor uses it as the object name, which tells sheets for different branches apart.
QString EmitirComprobanteSheet::clave(qint64 idEmpresa, qint64 idSucursal)
{
    return QStringLiteral("emitir_%1_%2").arg(idEmpresa).arg(idSucursal);
}

// The form is created first, with today's date in Lima, because the steps read their starting
// values from it. The order in the body matters too: hidden fields, then steps, then bottom bar,
// and only then the first refresh, which writes to widgets from all of them.
EmitirComprobanteSheet::EmitirComprobanteSheet(const FacturacionSheetScopeBag &bag, qint64 idEmpresa,
                                               qint64 idSucursal, const QString &monedaInicial, QWidget *parent)
    : FacturacionEmisionSheetShell(QStringLiteral("Nuevo comprobante"), parent)
    , m_bag(bag)
    , m_idEmpresa(idEmpresa)
    , m_idSucursal(idSucursal)
    , m_form(monedaInicial, fechaHoyLima())
{
    setObjectName(clave(idEmpresa, idSucursal));

    // Header: the voucher type as a two-part pill.
    auto *tipos = new QWidget;
    auto *tiposFila = new QHBoxLayout(tipos);
    tiposFila->setContentsMargins(0, 0, 0, 0);
    tiposFila->setSpacing(0);
    m_factura = new QPushButton(QStringLiteral("Factura"), tipos);
    m_boleta = new QPushButton(QStringLiteral("Boleta"), tipos);
    for (QPushButton *b : {m_factura, m_boleta}) {
        b->setCheckable(true);
        setKorvanStyleVariant(b, KorvanStyleVariant::segment);
        tiposFila->addWidget(b);
    }
    setKorvanSegmentPosition(m_factura, "first");
    setKorvanSegmentPosition(m_boleta, "last");
    // The clicked signal comes from the user and not from setChecked, so refrescarCabecera can set
    // both halves without starting another type change. The two buttons are not in an exclusive
    // group; it is that refresh which keeps exactly one of them checked.
    connect(m_factura, &QPushButton::clicked, this, [this] { onTipoChanged(FactDocumentType::factura); });
    connect(m_boleta, &QPushButton::clicked, this, [this] { onTipoChanged(FactDocumentType::boleta); });
    addHeaderExtra(tipos);
    m_tipos = tipos;

    // The detraction form's owner fields (never shown) before the steps that use them.
    m_pctDetraccion = new QLineEdit(this);
    m_lugarOrigen = new QLineEdit(this);
    m_lugarDestino = new QLineEdit(this);
    for (QLineEdit *e : {m_pctDetraccion, m_lugarOrigen, m_lugarDestino})
        e->hide();
    // Set before the handler below is connected. Otherwise this first write would run
    // refrescarTotales while the totals labels have not been built.
    m_pctDetraccion->setText(m_form.pctDetraccion());
    // This signal also fires for text set by the program, and refrescarOpciones writes the
    // percentage back at each refresh. The flag separates that write from a real change, which has
    // to reach the form and the detraction amount.
    connect(m_pctDetraccion, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_refrescando)
            return;
        m_form.setPctDetraccion(t);
        refrescarTotales();
    });
    connect(m_lugarOrigen, &QLineEdit::textChanged, this, [this](const QString &t) { m_form.setLugarOrigenDet(t); });
    connect(m_lugarDestino, &QLineEdit::textChanged, this, [this](const QString &t) { m_form.setLugarDestinoDet(t); });

    auto *body = columna(nullptr, 0);
    body->layout()->setContentsMargins(16, 0, 16, 0);
    m_pasos = new PasosDelAsistente(body);
    body->layout()->addWidget(fixedGap(8));
    body->layout()->addWidget(m_pasos);
    body->layout()->addWidget(fixedGap(16));
    setBody(body);
    // The order of these calls is the step numbering: refrescarCabecera passes the form's step
    // index straight to the stack. The second and third calls also fill the two sets of totals
    // labels, so both must have run before the first refresh.
    m_pasos->addWidget(construirPaso0());
    m_pasos->addWidget(construirPaso1());
    m_pasos->addWidget(construirPaso2());

    // Created before the bottom bar because the bar takes the button as an argument. After that,
    // refrescarCabecera treats the existence of m_nav as proof that the button exists too.
    m_emitButton = new FacturacionEmitFilledButton(m_bag.empresaRepository, QStringLiteral("Emitir comprobante"));
    m_emitButton->setIconName(QStringLiteral("receipt_long"));
    m_emitButton->setAction([this] { emitir(); });
    m_nav = new FacturacionEmisionWizardBottomNav(kPasos, m_emitButton, [this] { prevStep(); }, [this] { nextStep(); });
    setBottomBar(m_nav);

    // A change in the client register refills the drop-down and nothing else. The client data
    // already copied into the form stays as it was, even if that client was edited or has left the
    // list.
    connect(&m_bag.clientesController, &ClientesController::changed, this, [this] { llenarClientes(); });
    llenarClientes();
    refrescar();
    // Comes last because a QCoro task starts running at the call, and this one refreshes the whole
    // sheet before its first wait. Every view has to exist by then.
    startDetached(cargarCatalogos(), QStringLiteral("[EmitirComprobante]"));
}

// ---- Building

QWidget *EmitirComprobanteSheet::construirPaso0()
{
    auto *paso = columna(nullptr, 0);
    paso->setObjectName(QStringLiteral("comp-wizard-step-0"));
    auto *header = new FacturacionEmisionWizardStepHeader(EmitirComprobanteForm::tituloPaso(0), paso);
    m_headers.append(header);
    paso->layout()->addWidget(header);
    paso->layout()->addWidget(fixedGap(12));
    m_errorCatalogos = emitir_vistas::textoChico(QString(), paso, true);
    // 24 px under the text, gone with it.
    m_errorCatalogos->setContentsMargins(0, 0, 0, 24);
    paso->layout()->addWidget(m_errorCatalogos);

    // "Emisión"
    auto *emision = columna();
    auto *chips = new QWidget;
    auto *chipsFila = new QHBoxLayout(chips);
    chipsFila->setContentsMargins(0, 0, 0, 0);
    chipsFila->addStretch(1);
    // The last argument is just the starting look of the chip. From the first refresh on, the
    // selection of both chips follows the form's item type, so the handlers change the form and
    // leave the chips alone.
    m_chipServicio = FinanzasSheetTheme::secondaryChoiceChip(
        this, QString(), QStringLiteral("Servicio"), [this] { m_form.onTipoItemChanged(QStringLiteral("servicio")); refrescar(); },
        true);
    m_chipBien = FinanzasSheetTheme::secondaryChoiceChip(
        this, QString(), QStringLiteral("Bien"), [this] { m_form.onTipoItemChanged(QStringLiteral("bien")); refrescar(); },
        false);
    chipsFila->addWidget(m_chipServicio);
    chipsFila->addWidget(m_chipBien);
    emision->layout()->addWidget(chips);

    m_serie = new QComboBox;
    QWidget *serieField = moduleMasterSheetDropdownDecoration(m_serie, QStringLiteral("Serie"), QString());
    // The series and the currency are short codes: sized for one, two of
    // them share a row at 390 px.
    m_serie->setMinimumContentsLength(4);
    // The activated signal is sent for a choice by the user and not when the program changes the
    // list or the index. That lets refrescarPaso0 refill this box, and the others connected the
    // same way, without the refill being stored as an answer.
    connect(m_serie, &QComboBox::activated, this, [this](int i) {
        m_form.setSerie(m_serie->itemData(i).toString());
        refrescar();
    });
    m_preview = new CampoTextoEntero;
    QWidget *previewField = moduleMasterSheetInputDecoration(m_preview, QStringLiteral("N° comprobante"), {});
    m_preview->setReadOnly(true);
    m_preview->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Serie and N° side by side; N° under Serie where the number would not fit whole.
    emision->layout()->addWidget(new StackingRow({serieField}, {previewField}));

    m_fecha = new QPushButton;
    setKorvanStyleVariant(m_fecha, KorvanStyleVariant::outlinedButton);
    auto *fechaField = new KorvanLabeledField(m_fecha);
    fechaField->setLabelText(QStringLiteral("Fecha emisión"));
    // A click handler cannot wait for the picker, so the coroutine runs detached and writes the
    // date into the form itself when the user has chosen.
    connect(m_fecha, &QPushButton::clicked, this,
            [this] { startDetached(pickFecha(), QStringLiteral("[EmitirComprobante]")); });
    m_moneda = new QComboBox;
    // The same two codes are filled in again by refrescarPaso0 at each refresh. A currency added
    // here alone would vanish at the first one, so the two lists have to change together.
    fillCombo(m_moneda, QList<std::pair<QString, QVariant>>{{QStringLiteral("PEN"), QStringLiteral("PEN")},
                                                            {QStringLiteral("USD"), QStringLiteral("USD")}},
              m_form.moneda());
    QWidget *monedaField = moduleMasterSheetDropdownDecoration(m_moneda, QStringLiteral("Moneda"), QString());
    m_moneda->setMinimumContentsLength(4);
    connect(m_moneda, &QComboBox::activated, this, [this](int i) {
        m_form.setMoneda(m_moneda->itemData(i).toString());
        refrescar();
    });
    emision->layout()->addWidget(fila(fechaField, monedaField));
    paso->layout()->addWidget(FinanzasSheetTheme::groupedSection(this, emision, QStringLiteral("receipt_long"),
                                                                 QStringLiteral("Emisión")));
    paso->layout()->addWidget(fixedGap(24));

    // "Cliente"
    auto *cliente = columna();
    m_modoCatalogo = columna(cliente);
    m_clientes = new QComboBox;
    m_modoCatalogo->layout()->addWidget(
        moduleMasterSheetDropdownDecoration(m_clientes, QStringLiteral("Catálogo de clientes"), QString(),
                                            QStringLiteral("Seleccionar…")));
    connect(m_clientes, &QComboBox::activated, this, [this](int i) {
        // An entry without an id gives no value, and then nothing is applied and the form keeps
        // the customer it had.
        if (const std::optional<qint64> id = comboIdAt(m_clientes, i))
            aplicarCliente(*id);
    });
    m_resumen = new QFrame(m_modoCatalogo);
    setKorvanStyleVariant(m_resumen, KorvanStyleVariant::card);
    auto *resumen = new QVBoxLayout(m_resumen);
    resumen->setContentsMargins(12, 10, 12, 10);
    m_resumenNombre = new QLabel(m_resumen);
    QFont bold = m_resumenNombre->font();
    bold.setBold(true);
    m_resumenNombre->setFont(bold);
    m_resumenDoc = emitir_vistas::textoChico(QString(), m_resumen);
    m_resumenDireccion = emitir_vistas::textoChico(QString(), m_resumen);
    resumen->addWidget(m_resumenNombre);
    resumen->addWidget(m_resumenDoc);
    resumen->addWidget(m_resumenDireccion);
    m_modoCatalogo->layout()->addWidget(m_resumen);
    m_otroCliente = botonTexto(QStringLiteral("Otro cliente"), m_modoCatalogo);
    m_modoCatalogo->layout()->addWidget(m_otroCliente);
    // Changes the mode in the form and redraws. The two blocks are shown or hidden from
    // clienteManual(), so this handler and the one that returns to the catalogue must not toggle
    // the widgets themselves.
    connect(m_otroCliente, &QPushButton::clicked, this, [this] {
        m_form.activarClienteManual();
        refrescar();
    });
    cliente->layout()->addWidget(m_modoCatalogo);

    m_modoManual = columna(cliente);
    m_elegirCatalogo = botonTexto(QStringLiteral("Elegir del catálogo"), m_modoManual);
    connect(m_elegirCatalogo, &QPushButton::clicked, this, [this] {
        m_form.volverClienteCatalogo();
        refrescar();
    });
    m_modoManual->layout()->addWidget(m_elegirCatalogo);
    // Holds two versions of the document type in one place: a fixed RUC for a factura and a choice
    // of RUC or DNI for a boleta. Since refrescarPaso0 hides one of them, and a hidden widget
    // takes no room in a layout, they appear as a single field.
    auto *tipoDoc = new QWidget;
    auto *tipoDocPila = new QVBoxLayout(tipoDoc);
    tipoDocPila->setContentsMargins(0, 0, 0, 0);
    QWidget *rucField = nullptr;
    m_tipoDocRuc = lineaCampo(QStringLiteral("Tipo doc."), rucField);
    m_tipoDocRuc->setReadOnly(true);
    m_tipoDocRuc->setText(QStringLiteral("RUC"));
    m_tipoDocBox = new QComboBox;
    // The stored values are the codes the form works with, 6 for RUC and 1 for DNI. DNI is
    // preselected here until the first refresh puts in the form's own value.
    fillCombo(m_tipoDocBox, QList<std::pair<QString, QVariant>>{{QStringLiteral("RUC"), QStringLiteral("6")},
                                                                {QStringLiteral("DNI"), QStringLiteral("1")}},
              QStringLiteral("1"));
    QWidget *tipoDocBoxField = moduleMasterSheetDropdownDecoration(m_tipoDocBox, QStringLiteral("Tipo doc."), QString());
    connect(m_tipoDocBox, &QComboBox::activated, this, [this](int i) {
        m_form.onTipoDocClienteChanged(m_tipoDocBox->itemData(i).toString());
        refrescar();
    });
    tipoDocPila->addWidget(rucField);
    tipoDocPila->addWidget(tipoDocBoxField);
    m_tipoDocRucField = rucField;
    m_tipoDocBoxField = tipoDocBoxField;
    m_numDoc = lineaCampo(QStringLiteral("RUC"), m_numDocField, QStringLiteral("11 dígitos"));
    m_numDoc->setInputMethodHints(Qt::ImhDigitsOnly);
    // Pasted numbers keep their digits: the form drops blanks and dashes.
    connect(m_numDoc, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Refreshes this step after each keystroke because the message under the field depends on
        // the number typed. The other text fields of the customer have no such message and just
        // store their text.
        m_form.setNumDocCliente(t);
        refrescarPaso0();
    });
    m_modoManual->layout()->addWidget(fila(tipoDoc, m_numDocField));
    m_razonSocial = lineaCampo(QStringLiteral("Razón social"), m_razonSocialField);
    // Stored without a refresh. The summary card also shows this name, but it lies in the
    // catalogue block, which is hidden while the customer is typed by hand.
    connect(m_razonSocial, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.setRazonSocialCliente(t); });
    m_modoManual->layout()->addWidget(m_razonSocialField);
    QWidget *direccionField = nullptr;
    m_direccion = lineaCampo(QStringLiteral("Dirección"), direccionField);
    connect(m_direccion, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.setDireccionCliente(t); });
    m_modoManual->layout()->addWidget(direccionField);
    QWidget *telefonoField = nullptr;
    QWidget *emailField = nullptr;
    m_telefono = lineaCampo(QStringLiteral("Teléfono"), telefonoField);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = lineaCampo(QStringLiteral("Email"), emailField);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(m_telefono, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.setTelefonoCliente(t); });
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.setEmailCliente(t); });
    m_modoManual->layout()->addWidget(fila(telefonoField, emailField));
    cliente->layout()->addWidget(m_modoManual);
    paso->layout()->addWidget(
        FinanzasSheetTheme::groupedSection(this, cliente, QStringLiteral("person"), QStringLiteral("Cliente")));
    // The stretch takes up spare height, so the sections stay at the top when the page is taller
    // than its contents. The cast holds because columna installs a QVBoxLayout; a plain QLayout
    // has no addStretch.
    static_cast<QVBoxLayout *>(paso->layout())->addStretch(1);
    return paso;
}

// Builds the step for the voucher lines, with the recent descriptions above the line editor and
// the first set of totals below it. The editor reports changes by line index, and that index is
// passed unchanged to the form, so both must list the lines in the same order.
QWidget *EmitirComprobanteSheet::construirPaso1()
{
    auto *paso = columna(nullptr, 0);
    paso->setObjectName(QStringLiteral("comp-wizard-step-1"));
    auto *header = new FacturacionEmisionWizardStepHeader(EmitirComprobanteForm::tituloPaso(1), paso);
    m_headers.append(header);
    paso->layout()->addWidget(header);
    paso->layout()->addWidget(fixedGap(12));

    auto *detalle = columna();
    m_recientes = columna(detalle, 6);
    m_recientes->layout()->addWidget(emitir_vistas::textoChico(QStringLiteral("Usados recientemente"), m_recientes));
    // The chips get a container of their own, apart from the heading. refrescarLineas empties this
    // container when the list changes, and the heading must survive that.
    m_recientesChips = new QWidget(m_recientes);
    new KorvanFlowLayout(m_recientesChips, 6, 6);
    m_recientes->layout()->addWidget(m_recientesChips);
    detalle->layout()->addWidget(m_recientes);
    FacturacionLineasOpciones o;
    o.titulo = QStringLiteral("Ítem %1");
    o.espacio = 10;
    o.quitarConIcono = false;
    o.quitarTexto = QStringLiteral("Quitar");
    o.descripcionEtiqueta = QStringLiteral("Descripción");
    o.descripcionPista = QStringLiteral("Servicio o producto");
    o.descripcionRenglones = 2;
    o.cursorAlFinal = true;
    o.alturaSugerencias = 160;
    o.unidadEnFila = true;
    o.precioEtiqueta = QStringLiteral("Precio c/ IGV");
    o.reglaCantidad = EmitirComprobanteForm::reglaCantidad();
    o.reglaPrecio = EmitirComprobanteForm::reglaPrecio();
    // Asked for while the user types a description. The suggestions come from the form at that
    // moment, so the editor needs no copy of them and no notice when they change.
    o.sugerencias = [this](const QString &texto) { return m_form.sugerenciasDescripcion(texto); };
    // The options are moved into the editor, so o must not be read after this line.
    m_lineasEditor = new FacturacionLineasEditor(std::move(o), detalle);
    auto *lineas = m_lineasEditor;
    connect(lineas, &FacturacionLineasEditor::quitarPedido, this, [this](int i) { quitarLinea(i); });
    // Typing stores the text and refreshes the totals, which also covers the instalments and the
    // advanced panel. It leaves the line editors alone, so the row being typed in is not redrawn
    // at each key. Quantity and price follow the same pattern.
    connect(lineas, &FacturacionLineasEditor::descripcionEscrita, this, [this](int i, const QString &t) {
        m_form.setDescripcion(i, t);
        refrescarTotales();
    });
    // A chosen suggestion changes the line from outside its text field, so it needs the full
    // refresh, which passes the new line data back to the editor. Choosing a unit is handled in
    // the same way.
    connect(lineas, &FacturacionLineasEditor::sugerenciaElegida, this, [this](int i, const QString &t) {
        m_form.setDescripcion(i, t);
        refrescar();
    });
    connect(lineas, &FacturacionLineasEditor::unidadElegida, this, [this](int i, const QString &unidad) {
        m_form.setUnidad(i, unidad);
        refrescar();
    });
    connect(lineas, &FacturacionLineasEditor::cantidadEscrita, this, [this](int i, const QString &t) {
        m_form.setCantidad(i, t);
        refrescarTotales();
    });
    connect(lineas, &FacturacionLineasEditor::precioEscrito, this, [this](int i, const QString &t) {
        m_form.setPrecioConIgv(i, t);
        refrescarTotales();
    });
    detalle->layout()->addWidget(lineas);

    m_agregarLinea = botonTexto(QStringLiteral("Línea"), nullptr);
    m_agregarLinea->setIcon(QIcon());
    // Adding a line needs no call on the editor: the form grows by itself and refrescarLineas then
    // passes the longer list on. Removing one is different, see quitarLinea.
    connect(m_agregarLinea, &QPushButton::clicked, this, [this] {
        m_form.agregarLinea();
        refrescar();
    });
    paso->layout()->addWidget(FinanzasSheetTheme::groupedSection(this, detalle, QStringLiteral("list_alt"),
                                                                 QStringLiteral("Detalle"), m_agregarLinea));
    paso->layout()->addWidget(fixedGap(24));
    paso->layout()->addWidget(construirTotales(1));
    static_cast<QVBoxLayout *>(paso->layout())->addStretch(1);
    return paso;
}

// Step 1 writes its labels into the first slot of m_totales and any other step into the second.
// refrescarTotales goes through both slots without a null check, so this has to run for both steps
// before the first refresh.
QWidget *EmitirComprobanteSheet::construirTotales(int paso)
{
    TotalesViews &t = m_totales[paso == 1 ? 0 : 1];
    auto *col = columna(nullptr, 6);
    // Makes one row and returns it. The value label is handed back through valor, which refers to
    // a member of t and so outlives this call. A caller passes etiquetaOut when the caption itself
    // has to change later.
    const auto filaTotal = [col](const QString &etiqueta, QLabel *&valor, bool negrita, QLabel **etiquetaOut = nullptr) {
        auto *w = new QWidget(col);
        auto *r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        auto *e = new QLabel(etiqueta, w);
        valor = new QLabel(w);
        valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (negrita) {
            QFont f = valor->font();
            f.setBold(true);
            valor->setFont(f);
            e->setFont(f);
        }
        r->addWidget(e, 1);
        r->addWidget(valor);
        if (etiquetaOut)
            *etiquetaOut = e;
        col->layout()->addWidget(w);
        return w;
    };
    filaTotal(QStringLiteral("Base imponible"), t.base, false);
    col->layout()->addWidget(dividerLine());
    // The percentage in this caption is fixed text, while the amount beside it comes from the
    // form's igv(). A different rate in the form would not alter the caption.
    filaTotal(QStringLiteral("IGV (18%)"), t.igv, false);
    col->layout()->addWidget(dividerLine());
    filaTotal(QStringLiteral("Total"), t.total, true);
    // Starts without a caption because the caption carries the rate. refrescarTotales writes it
    // and hides the whole row while no detraction applies, which is why the row is kept as well as
    // its labels.
    t.detraccionFila = filaTotal(QString(), t.detraccion, false, &t.detraccionEtiqueta);
    return FinanzasSheetTheme::groupedSection(this, col, QStringLiteral("calculate"), QStringLiteral("Totales"));
}

// Builds the choice of how many instalments and an empty column beneath it. The cards are not made
// here: refrescarCuotas creates and removes them to match the form's list.
QWidget *EmitirComprobanteSheet::construirCredito()
{
    auto *panel = columna(nullptr, 10);
    panel->layout()->addWidget(emitir_vistas::textoChico(
        QStringLiteral("Los días de cada cuota se cuentan desde la fecha de emisión. La última cuota es el saldo restante."),
        panel));
    m_numeroCuotas = new QComboBox;
    QList<std::pair<QString, QVariant>> items;
    // Runs from 1 to the form's maximum, both included, and stores the number itself as the value,
    // which the handler below reads back with toInt. refrescarCuotas fills the box with the same
    // range.
    for (int n = 1; n <= EmitirComprobanteForm::kMaxCuotas; ++n)
        items.append({QString::number(n), n});
    fillCombo(m_numeroCuotas, items, 1);
    panel->layout()->addWidget(moduleMasterSheetDropdownDecoration(m_numeroCuotas, QStringLiteral("Nº cuotas"), QString()));
    connect(m_numeroCuotas, &QComboBox::activated, this, [this](int i) {
        // The form resizes its instalment list first. The refresh then reaches refrescarCuotas by
        // way of refrescarTotales, and that adds or drops cards at the end of the column.
        m_form.setNumeroCuotas(m_numeroCuotas->itemData(i).toInt());
        refrescar();
    });
    auto *cuotas = new QWidget(panel);
    m_cuotasColumna = new QVBoxLayout(cuotas);
    m_cuotasColumna->setContentsMargins(0, 0, 0, 0);
    m_cuotasColumna->setSpacing(8);
    panel->layout()->addWidget(cuotas);
    return panel;
}

// Builds the last step: five optional cards, the second set of totals, and the place for emission
// errors. Each card's switch writes to the form and asks for a refresh, and the card is then drawn
// from the form. A switch the form does not accept therefore goes back by itself.
QWidget *EmitirComprobanteSheet::construirPaso2()
{
    auto *paso = columna(nullptr, 0);
    paso->setObjectName(QStringLiteral("comp-wizard-step-2"));
    auto *header = new FacturacionEmisionWizardStepHeader(EmitirComprobanteForm::tituloPaso(2), paso);
    m_headers.append(header);
    paso->layout()->addWidget(header);
    paso->layout()->addWidget(fixedGap(12));

    // Sets just the icon and the title. refrescarOpciones later starts from the card's current
    // inputs and changes the rest, so these two survive all refreshes and need to be given once.
    const auto card = [this](QWidget *content, const QString &icon, const QString &title) {
        auto *c = new FacturacionOpcionAcordeonCard(content);
        FacturacionOpcionAcordeonCard::Inputs in;
        in.icon = icon;
        in.title = title;
        c->setInputs(in);
        return c;
    };
    m_cardCredito = card(construirCredito(), QStringLiteral("calendar_month"), QStringLiteral("Pago a crédito"));
    // The form stores the payment method as text, and these two strings are what the switch stands
    // for. They are values and not captions, so they must stay as the form expects them.
    m_cardCredito->setOnChanged([this](bool on) {
        m_form.onFormaPagoChanged(on ? QStringLiteral("Credito") : QStringLiteral("Contado"));
        refrescar();
    });

    auto *documentos = columna(nullptr, 12);
    QWidget *remitenteField = nullptr;
    QWidget *transportistaField = nullptr;
    m_guiaRemitente = lineaCampo(QStringLiteral("Guía remitente (tipo 09)"), remitenteField, QStringLiteral("Ej. T001-00000123"));
    m_guiaTransportista = lineaCampo(QStringLiteral("Guía transportista (tipo 31)"), transportistaField,
                                     QStringLiteral("Ej. V001-00000456"));
    documentos->layout()->addWidget(remitenteField);
    documentos->layout()->addWidget(transportistaField);
    connect(m_guiaRemitente, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.setGuiaRemitente(t); });
    connect(m_guiaTransportista, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_form.setGuiaTransportista(t); });
    m_cardDocumentos = card(documentos, QStringLiteral("link"), QStringLiteral("Documentos relacionados"));
    m_cardDocumentos->setOnChanged([this](bool on) {
        m_form.setConDocumentosRelacionados(on);
        refrescar();
    });

    // There is one detraction form for the whole sheet. It works on the three hidden fields made
    // in the constructor, so its text reaches the main form through their handlers, while the code
    // and the places arrive through the callbacks below.
    m_detraccion = new FacturacionDetraccionForm(m_bag.ubigeosApi, m_pctDetraccion, m_lugarOrigen, m_lugarDestino);
    m_detraccion->setOnCodigoChanged([this](const QString &codigo) {
        m_form.onCodigoDetraccionChanged(codigo);
        refrescar();
    });
    m_detraccion->setOnOrigenChanged([this](const QString &codigo, const UbigeoPick &pick) {
        // The flag tells the two places apart: true for the origin, false for the destination in
        // the next callback. Swapping them would compile and exchange the two places.
        m_form.onUbigeoDetraccionChanged(codigo, true, pick);
        refrescar();
    });
    m_detraccion->setOnDestinoChanged([this](const QString &codigo, const UbigeoPick &pick) {
        m_form.onUbigeoDetraccionChanged(codigo, false, pick);
        refrescar();
    });
    auto *detraccionHost = new QWidget;
    // The first home of the detraction form, for a factura. refrescarOpciones finds this widget
    // again as the parent of the layout and moves the form between here and the host under the
    // advanced panel.
    m_detraccionFacturaHost = new QVBoxLayout(detraccionHost);
    m_detraccionFacturaHost->setContentsMargins(0, 0, 0, 0);
    m_detraccionFacturaHost->addWidget(m_detraccion);
    m_cardDetraccion = card(detraccionHost, QStringLiteral("account_balance"), QStringLiteral("Detracción"));
    m_cardDetraccion->setOnChanged([this](bool on) {
        m_form.setConDetraccion(on);
        refrescar();
    });

    m_observacion = new QPlainTextEdit;
    m_observacion->setPlaceholderText(QStringLiteral("Ej. Condiciones de pago, referencias…"));
    // Room for three lines of text plus 18 px for frame and margins. Using the font's own line
    // spacing keeps it at three lines when the font size changes.
    m_observacion->setFixedHeight(m_observacion->fontMetrics().lineSpacing() * 3 + 18);
    auto *observacionField = new KorvanLabeledField(m_observacion);
    observacionField->setLabelText(QStringLiteral("Observación"));
    // QPlainTextEdit has no signal for user edits alone, so this one also fires when
    // refrescarOpciones sets the text. The flag is what keeps that write from coming back as an
    // edit.
    connect(m_observacion, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refrescando)
            return;
        QString t = m_observacion->toPlainText();
        // Text beyond 500 characters is cut and put back, so a paste of 503 loses its last three.
        // The flag is raised around the write because setPlainText fires this same signal again.
        // The cursor is then moved, since setPlainText leaves it at the start. The form receives
        // the shortened text once.
        if (t.size() > 500) {
            t = t.left(500);
            m_refrescando = true;
            m_observacion->setPlainText(t);
            m_observacion->moveCursor(QTextCursor::End);
            m_refrescando = false;
        }
        m_form.setObservacion(t);
    });
    m_cardObservacion = card(observacionField, QStringLiteral("notes"), QStringLiteral("Observaciones"));
    m_cardObservacion->setOnChanged([this](bool on) {
        m_form.setConObservacion(on);
        refrescar();
    });

    auto *avanzado = columna(nullptr, 0);
    // The panel writes straight into the form's avanzado() part, so its changes need no handlers
    // here. The callback runs the full refresh, because an option such as the boleta detraction
    // also changes what is shown outside the panel.
    m_avanzado = new EmitirComprobanteOpcionesAvanzadasPanel(m_form.avanzado(), [this] { refrescar(); }, avanzado);
    avanzado->layout()->addWidget(m_avanzado);
    // The second home of the detraction form, for a boleta. Its 20 px gap lies inside the host, so
    // it disappears together with the host when that is hidden.
    m_detraccionBoletaHost = columna(avanzado, 0);
    m_detraccionBoletaHost->layout()->addWidget(fixedGap(20));
    avanzado->layout()->addWidget(m_detraccionBoletaHost);
    m_cardAvanzado = card(avanzado, QStringLiteral("settings"), QStringLiteral("Opciones avanzadas"));
    m_cardAvanzado->setOnChanged([this](bool on) {
        m_form.avanzado().panelAbierto = on;
        refrescar();
    });

    auto *opciones = columna(nullptr, 0);
    opciones->layout()->addWidget(
        emitir_vistas::textoChico(QStringLiteral("Activá solo lo que necesites. Cada opción despliega sus campos."), opciones));
    opciones->layout()->addWidget(fixedGap(14));
    m_opciones = new FacturacionOpcionesAcordeonLista(
        {m_cardCredito, m_cardDocumentos, m_cardDetraccion, m_cardObservacion, m_cardAvanzado}, opciones);
    opciones->layout()->addWidget(m_opciones);
    paso->layout()->addWidget(FinanzasSheetTheme::groupedSection(this, opciones, QStringLiteral("tune"),
                                                                 QStringLiteral("Opciones no habituales")));
    paso->layout()->addWidget(fixedGap(24));
    paso->layout()->addWidget(construirTotales(2));
    m_errorEmision = emitir_vistas::textoChico(QString(), paso, true);
    paso->layout()->addWidget(m_errorEmision);
    // Stays hidden until the form holds a check that can be repeated for an earlier attempt.
    // refrescarOpciones shows it then, and hides it again while an emission is running.
    m_comprobar = botonTexto(QStringLiteral("Comprobar de nuevo"), paso);
    m_comprobar->setObjectName(QStringLiteral("comprobarDeNuevo"));
    m_comprobar->setVisible(false);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { comprobarDeNuevo(); });
    paso->layout()->addWidget(m_comprobar);
    static_cast<QVBoxLayout *>(paso->layout())->addStretch(1);
    return paso;
}

// The form decides first, and a refusal leaves the editor as it was. The editor is then told which
// row went, so the remaining rows still match the form's lines by index. The refresh alone would
// pass a shorter list without saying which line had gone. A negative index is ignored.
void EmitirComprobanteSheet::quitarLinea(int indice)
{
    if (indice < 0 || !m_form.quitarLinea(indice))
        return;
    m_lineasEditor->quitar(indice);
    refrescar();
}

// Adds one instalment card at the given position in the column and in m_cuotas. The handlers keep
// indice by value, so a card must hold its position for life. That works because refrescarCuotas
// adds and removes at the end; a card inserted in the middle would leave the later ones writing to
// the wrong instalment.
void EmitirComprobanteSheet::agregarCuotaView(int indice)
{
    auto v = std::make_shared<CuotaViews>();
    v->card = new QFrame;
    setKorvanStyleVariant(v->card, KorvanStyleVariant::card);
    auto *col = new QVBoxLayout(v->card);
    col->setContentsMargins(12, 10, 12, 10);
    v->titulo = new QLabel(v->card);
    QFont bold = v->titulo->font();
    bold.setBold(true);
    v->titulo->setFont(bold);
    col->addWidget(v->titulo);
    KorvanNumberFieldOptions diasOptions;
    diasOptions.label = QStringLiteral("Días desde emisión");
    diasOptions.rule = EmitirComprobanteForm::reglaDiasCuota();
    v->dias = new KorvanQuantityField(diasOptions);
    auto *fechaCol = columna(nullptr, 2);
    fechaCol->layout()->addWidget(emitir_vistas::textoChico(QStringLiteral("Fecha de pago"), fechaCol));
    v->fecha = new QLabel(fechaCol);
    fechaCol->layout()->addWidget(v->fecha);
    col->addWidget(fila(v->dias, fechaCol));
    v->monto = emitir_vistas::campoMonto(QString(), EmitirComprobanteForm::reglaMontoCuota());
    col->addWidget(v->monto);
    v->saldoField = columna(v->card, 2);
    // This caption has to be created before the balance label. refrescarCuotas finds it as the
    // first QLabel under saldoField, and with the order reversed it would write the caption over
    // the amount.
    v->saldoField->layout()->addWidget(emitir_vistas::textoChico(QString(), v->saldoField));
    v->saldo = new QLabel(v->saldoField);
    QFont saldoFont = v->saldo->font();
    saldoFont.setBold(true);
    v->saldo->setFont(saldoFont);
    v->saldoField->layout()->addWidget(v->saldo);
    col->addWidget(v->saldoField);
    m_cuotasColumna->insertWidget(indice, v->card);
    // Refreshes the instalments alone, which is enough to show the new payment date. The amount
    // handler does the same to bring the closing balance up to date.
    connect(v->dias->edit(), &QLineEdit::textEdited, this, [this, indice](const QString &t) {
        m_form.setCuotaDiasTexto(indice, t);
        refrescarCuotas();
    });
    connect(v->monto->edit(), &QLineEdit::textEdited, this, [this, indice](const QString &t) {
        m_form.setCuotaMontoTexto(indice, t);
        refrescarCuotas();
    });
    // The check runs when the user leaves the field or presses Enter, not at each key, so a
    // half-typed number is not judged. The field is also the context of the connection, so the
    // captured pointer cannot be used after the field is gone.
    connect(v->monto->edit(), &QLineEdit::editingFinished, v->monto, [m = v->monto] { m->check(); });
    connect(v->dias->edit(), &QLineEdit::editingFinished, v->dias, [d = v->dias] { d->check(); });
    m_cuotas.insert(indice, v);
}

// ---- Loading

QCoro::Task<void> EmitirComprobanteSheet::cargarCatalogos()
{
    const AliveGuard alive(this);
    m_form.iniciarCargaCatalogos();
    // Shows the loading state at once. Without this refresh the sheet would look ready while the
    // form already refuses to move on.
    refrescar();
    const std::function<QCoro::Task<EmitirComprobanteCatalogos>()> leer = [this] {
        return cargarCatalogosEmision(m_bag.empresaRepository, m_bag.facturacionRepository, m_form.tipo());
    };
    const OperationOutcome<EmitirComprobanteCatalogos> leidos =
        co_await runOperation<EmitirComprobanteCatalogos>(alive, {}, leer);
    // Any failure but a stop stays the detached task's to log.
    if (leidos.exception)
        std::rethrow_exception(leidos.exception);
    // The sheet may have been closed during the read. From here on the code touches m_form and the
    // views, which are members of the sheet, so it has to stop if the sheet is gone.
    if (!alive)
        co_return;
    // A read that ended without a value still has to clear the loading mark. Otherwise the sheet
    // would stay locked, with no result on its way to release it.
    if (!leidos.done()) {
        m_form.terminarCargaCatalogos();
        refrescar();
        co_return;
    }
    m_form.aplicarCatalogos(*leidos.value);
    refrescar();
    // The catalogue shows current clients: the register reloads after this frame.
    QPointer<EmitirComprobanteSheet> self(this);
    // Queued, so the new catalogues are on screen before the client reload begins. The pointer is
    // checked again when the call runs, because the sheet can be closed in between. When the
    // controller reports a change, the connection made in the constructor refills the drop-down.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                startDetached(self->m_bag.clientesController.refresh(true), QStringLiteral("[EmitirComprobante]"));
        },
        Qt::QueuedConnection);
}

// Offers the days from the earliest one allowed for this voucher type up to today in Lima. The
// form's current date is first brought inside that range, so the picker does not open on a day it
// does not offer.
QCoro::Task<void> EmitirComprobanteSheet::pickFecha()
{
    const AliveGuard alive(this);
    const QDate hoy = fechaHoyLima();
    KorvanDatePickerOptions o;
    o.first = FacturacionPlazoEmision::fechaMinima(hoy, m_form.tipo());
    o.last = hoy;
    o.initial = m_form.acotarFechaEmision(m_form.fechaEmision(), hoy);
    o.helpText = m_form.ayudaFecha();
    const std::optional<QDate> elegida = co_await pickKorvanDate(this, o);
    // Leaves the form as it was when the user cancels the picker, and touches nothing when the
    // sheet was closed meanwhile.
    if (!alive || !elegida)
        co_return;
    // Asks for today again and does not reuse hoy, since the picker may have stayed open past
    // midnight.
    m_form.setFechaEmision(*elegida, fechaHoyLima());
    refrescar();
}

// ---- What the user does

void EmitirComprobanteSheet::onTipoChanged(FactDocumentType tipo)
{
    // The click has already toggled the button, even when the form is locked or does not take the
    // change. Refreshing the header puts both halves back to the type the form still has.
    if (m_form.bloqueado() || !m_form.onTipoChanged(tipo, fechaHoyLima())) {
        refrescarCabecera();
        return;
    }
    alInicio();
    refrescar();
    // The catalogues are read for one voucher type, so those loaded for the previous type have to
    // be replaced. The refresh before this already shows the fields of the new type.
    startDetached(cargarCatalogos(), QStringLiteral("[EmitirComprobante]"));
}

void EmitirComprobanteSheet::nextStep()
{
    // Ignores the button while catalogues load, while sending, and once a number has been issued.
    // Moving then would change the step under a running task or behind the result page.
    if (m_form.cargando() || m_form.emitiendo() || m_form.numeroEmitido())
        return;
    const int antes = m_form.pasoIndex();
    // The form checks the current step and returns a message when something is missing. In that
    // case the step stays, and the warning is kept in m_ultimoAviso until the next successful call
    // clears it.
    if (const std::optional<QString> mensaje = m_form.nextStep(fechaHoyLima())) {
        m_ultimoAviso = *mensaje;
        MirethFeedback::warning(*mensaje);
        return;
    }
    m_ultimoAviso.clear();
    // The form can accept the call and still stay on the same step. Scrolling to the top then
    // would take the user away from what they were looking at.
    if (m_form.pasoIndex() != antes)
        alInicio();
    refrescar();
}

void EmitirComprobanteSheet::prevStep()
{
    if (m_form.cargando() || m_form.emitiendo() || m_form.numeroEmitido())
        return;
    // The form refuses when there is no earlier step. Going back from the first one therefore
    // means leaving, and the opener turns this signal into a rejected sheet.
    if (!m_form.prevStep()) {
        emit cerrarSolicitado();
        return;
    }
    alInicio();
    refrescar();
}

// ---- Emission

void EmitirComprobanteSheet::emitir()
{
    if (m_form.cargando() || m_form.numeroEmitido())
        return;
    if (const std::optional<QString> mensaje = m_form.validar(fechaHoyLima())) {
        MirethFeedback::warning(*mensaje);
        mostrarErrorEmision(*mensaje);
        return;
    }
    // Stops without a message. This check comes after the validation, so a user with wrong data
    // hears about the data first.
    if (!m_form.puedeEnviar())
        return;
    // The payload is built once, and the very body that was analysed is the one sent. The analysis
    // gets a parsed copy, because a QJsonObject sorts its keys; the ordered body itself goes on to
    // enviar unchanged.
    OrderedJsonObject body = m_form.buildPayloadV1();
    const QList<PreflightHallazgo> hallazgos = EmitirComprobantePreflight::analyze(
        QJsonDocument::fromJson(body.toJson()).object(), m_form.tipo());
    // All findings are shown together, one to a line, so the user can deal with them in one go. A
    // single finding is enough to stop the sending.
    if (!hallazgos.isEmpty()) {
        QStringList mensajes;
        for (const PreflightHallazgo &h : hallazgos)
            mensajes.append(h.message);
        MirethFeedback::warning(mensajes.join(QLatin1Char('\n')));
        mostrarErrorEmision(mensajes.join(QLatin1Char('\n')));
        return;
    }
    startDetached(enviar(std::move(body)), QStringLiteral("[EmitirComprobante]"));
}

// Prepares the sending and leaves its display to mostrarEmision. The repositories, the payload and
// the voucher's data are captured on their own and not through the sheet, so the work does not
// need the sheet to exist while it runs. The guarded pointer covers the one thing that does, the
// progress text.
QCoro::Task<void> EmitirComprobanteSheet::enviar(OrderedJsonObject body)
{
    FacturacionRepository &facturacion = m_bag.facturacionRepository;
    EmitidosRepository &emitidos = m_bag.emitidosRepository;
    EmitidosController &controller = m_bag.emitidosController;
    // Taken before the work starts, so it describes the voucher as it was sent and not what the
    // form may hold later.
    const ComprobanteEnviado enviado = m_form.comprobanteEnviado();
    const QPointer<EmitirComprobanteSheet> self(this);
    std::function<QCoro::Task<EmisionComprobante>()> work = [self, &facturacion, &emitidos, &controller, body,
                                                             enviado] {
        return emitir_comprobante::emitir(self, facturacion, emitidos, controller, body, enviado,
                                          [self](const QString &texto) {
                                              if (self)
                                                  self->setProgreso(texto);
                                          });
    };
    QCoro::Task<void> emitiendo = mostrarEmision(work, QStringLiteral("Enviando a SUNAT…"));
    co_await std::move(emitiendo);
}

// Asks again about an earlier attempt without building or sending a new payload. It needs the
// check the form kept from that attempt and does nothing without one, or while another emission is
// running. The outcome goes through mostrarEmision, so it ends in the same ways as a first
// sending.
void EmitirComprobanteSheet::comprobarDeNuevo()
{
    const ComprobacionEmision comprobar = m_form.comprobacion();
    if (!comprobar || m_form.emitiendo())
        return;
    EmitidosController &controller = m_bag.emitidosController;
    // The type and the check are copied into the work, so it goes on with the voucher it started
    // for, whatever happens to the sheet.
    const FactDocumentType tipo = m_form.tipo();
    const QPointer<EmitirComprobanteSheet> self(this);
    std::function<QCoro::Task<EmisionComprobante>()> work = [self, &controller, tipo, comprobar] {
        return emitir_comprobante::comprobarDeNuevo(self, controller, tipo, comprobar, [self](const QString &texto) {
            if (self)
                self->setProgreso(texto);
        });
    };
    startDetached(mostrarEmision(work, emitir_comprobante::textoComprobando(tipo)),
                  QStringLiteral("[EmitirComprobante]"));
}

// Runs a sending or a repeated check and turns its outcome into views. There are three endings: no
// outcome, where the busy state ends and nothing is recorded; not issued, where the message is
// shown and the form stays open; and issued, where the result page appears and the sheet closes
// after a delay.
QCoro::Task<void> EmitirComprobanteSheet::mostrarEmision(std::function<QCoro::Task<EmisionComprobante>()> work,
                                                          QString progreso)
{
    const AliveGuard alive(this);
    const FactDocumentType tipo = m_form.tipo();
    // The old error is cleared in the stored text alone. The refresh in setEmitiendo then removes
    // it from the screen when the busy state begins.
    m_errorEmisionTexto.clear();
    // Has to be set before the operation starts, because setEmitiendo reads it for the first busy
    // text. Set later, the sheet would open its busy state with the text of the previous run.
    m_mensajeProgreso = progreso;
    OperationOptions options;
    options.busy = [this](bool on) { setEmitiendo(on); };
    options.showFailure = [this](const QString &texto) { mostrarErrorEmision(texto); };
    const OperationOutcome<EmisionComprobante> outcome = co_await runOperation<EmisionComprobante>(alive, options, work);
    // Failure texts have gone to the showFailure callback by now, so there is nothing more to show
    // here. The same return covers a sheet closed during the wait.
    if (!alive || !outcome.done())
        co_return;
    const EmisionComprobante emision = *outcome.value;
    // Comes before both branches because they read what it records: the result page takes the
    // number and state from the form, and the refresh of a failed attempt asks the form whether a
    // check can be repeated.
    m_form.registrarEmision(emision);
    if (!emision.emitido()) {
        mostrarErrorEmision(emision.mensaje);
        refrescar();
        co_return;
    }
    mostrarResultado(emision);
    MirethFeedback::tell(emision.avisoFinal(tipo));
    // Gives the user time to read the result. The sheet can be closed by hand meanwhile, so its
    // existence is tested again before the signal is sent.
    co_await appTimers().sleepWhileAlive(this, kCierreTrasResultado);
    if (!alive)
        co_return;
    emit emitido();
}

// The form is changed first, because the refresh at the end reads the flag from it to lock the
// controls. It is called with true and false around the operation, so the same path locks and
// unlocks.
void EmitirComprobanteSheet::setEmitiendo(bool on)
{
    m_form.setEmitiendo(on);
    setBusy(on, m_mensajeProgreso);
    refrescar();
}

// The text is stored in every case but shown only during an emission. A progress message that
// arrives late therefore cannot bring the busy state back after it has ended.
void EmitirComprobanteSheet::setProgreso(const QString &texto)
{
    m_mensajeProgreso = texto;
    if (m_form.emitiendo())
        setBusy(true, texto);
}

// The text is kept in a member as well as in the label, since refrescarOpciones rewrites the label
// from that member. Written to the label alone, the message would vanish at the next refresh. An
// empty text hides the label.
void EmitirComprobanteSheet::mostrarErrorEmision(const QString &texto)
{
    m_errorEmisionTexto = texto;
    m_errorEmision->setText(texto);
    m_errorEmision->setVisible(!texto.isEmpty());
    refrescarCabecera();
}

// Replaces the wizard with a page for an issued voucher. registrarEmision must have run before, as
// the number and the state are read from the form. It is meant for the end of the sheet's life:
// the type buttons and the bottom bar are hidden and nothing here brings them back.
void EmitirComprobanteSheet::mostrarResultado(const EmisionComprobante &emision)
{
    const QString estado = m_form.estadoEmitido().trimmed();
    // A voucher can have been issued and still be rejected by SUNAT, so both cases end on this
    // page. A rejection changes the icon, and the title and text come from the emission itself.
    const bool rechazado = emision.rechazadoPorSunat();
    auto *contenido = columna(nullptr, 12);
    // This local name hides the helper function fila for the rest of the method, so the row is
    // laid out by hand.
    auto *fila = new QWidget(contenido);
    auto *filaLayout = new QHBoxLayout(fila);
    filaLayout->setContentsMargins(0, 0, 0, 0);
    filaLayout->setSpacing(8);
    auto *numero = new QLabel(m_form.numeroEmitido().value_or(QString()), fila);
    numero->setObjectName(QStringLiteral("resultadoNumero"));
    followKorvanTheme(numero, [numero] {
        const KorvanThemeData theme = KorvanTheme::of(numero);
        theme.text.titleMedium.withWeight(700).withColor(theme.scheme.primary).applyTo(numero);
    });
    filaLayout->addWidget(numero, 1);
    if (!estado.isEmpty())
        filaLayout->addWidget(new FacturacionSunatEstadoActual(estado, false, false, true, fila));
    contenido->layout()->addWidget(fila);
    auto *texto = emitir_vistas::textoChico(emision.textoResultado(), contenido);
    texto->setObjectName(QStringLiteral("resultadoMensaje"));
    contenido->layout()->addWidget(texto);
    auto *cerrando = emitir_vistas::textoChico(QStringLiteral("Cerrando…"), contenido);
    cerrando->setAlignment(Qt::AlignHCenter);
    contenido->layout()->addWidget(cerrando);
    // Once this member is set, refrescarCabecera shows the page that holds it and no longer the
    // form's step, so a later refresh cannot bring the wizard back. It does so through the
    // section's parent, which means the section must stay a direct child of the page.
    m_resultado = FinanzasSheetTheme::groupedSection(
        this, contenido, rechazado ? QStringLiteral("cancel") : QStringLiteral("check_circle"), emision.tituloResultado());
    m_resultado->setObjectName(QStringLiteral("resultadoEmision"));
    // The section keeps its own height at the top of the page.
    auto *pagina = columna(nullptr, 0);
    pagina->layout()->addWidget(m_resultado);
    static_cast<QVBoxLayout *>(pagina->layout())->addStretch(1);
    m_pasos->addWidget(pagina);
    m_pasos->setCurrentWidget(pagina);
    titleView()->setText(QStringLiteral("Resultado de emisión"));
    m_tipos->hide();
    m_nav->hide();
}

// Looks the id up again in the active clients, because the register may have changed since the
// list was filled. If the client is gone the form keeps its former customer, and the refresh sets
// the drop-down back to that one.
void EmitirComprobanteSheet::aplicarCliente(qint64 id)
{
    for (const Cliente &c : EmitirComprobanteForm::clientesActivos(m_bag.clientesController.activeItems())) {
        if (c.idCliente == id) {
            m_form.aplicarCliente(c);
            break;
        }
    }
    refrescar();
}

void EmitirComprobanteSheet::alInicio()
{
    scrollArea()->verticalScrollBar()->setValue(0);
}

// ---- Bringing the views in line

void EmitirComprobanteSheet::llenarClientes()
{
    // Every active client of the register, whatever its screen's search shows.
    QList<std::pair<QString, qint64>> items;
    for (const Cliente &c : EmitirComprobanteForm::clientesActivos(m_bag.clientesController.activeItems()))
        items.append({c.displayShortName() + QStringLiteral(" · ") + c.rucCliente, c.idCliente});
    // The selection comes from the form and not from the box, so refilling the list does not lose
    // it. The box is one view of the chosen customer; the form decides.
    fillCombo(m_clientes, items, m_form.idClienteSeleccionado());
}

// Brings the whole sheet in line with the form and is the usual last step of a handler. A call
// that arrives while a refresh is running is dropped, which stops a control changed by the refresh
// from starting another one.
void EmitirComprobanteSheet::refrescar()
{
    if (m_refrescando)
        return;
    m_refrescando = true;
    refrescarCabecera();
    refrescarPaso0();
    refrescarLineas();
    refrescarOpciones();
    // The flag is lowered before the totals on purpose. refrescarTotales updates the instalments
    // only when it finds the flag down, and raises it itself around that work; called one line
    // earlier, it would leave the instalment cards out of date.
    m_refrescando = false;
    refrescarTotales();
}

// Updates the type buttons, the page on show, the loading state and the bottom bar. It is also
// called alone, after a refused change of type and after an error text, where nothing in the steps
// has changed.
void EmitirComprobanteSheet::refrescarCabecera()
{
    const bool factura = m_form.tipo() == FactDocumentType::factura;
    m_factura->setChecked(factura);
    m_boleta->setChecked(!factura);
    m_factura->setEnabled(!m_form.bloqueado());
    m_boleta->setEnabled(!m_form.bloqueado());
    // The result page wins over the form's step index once it exists. Without this test, any
    // refresh after the emission would turn back to the last step.
    if (m_resultado)
        m_pasos->setCurrentWidget(m_resultado->parentWidget());
    else
        m_pasos->setCurrentIndex(m_form.pasoIndex());
    setLoading(m_form.cargando());
    if (m_nav) {
        FacturacionEmisionWizardBottomNav::Inputs in;
        in.current = m_form.pasoIndex();
        in.busy = m_form.cargando();
        m_nav->setInputs(in);
        // The button has its own locks on top of the bar's loading state: envioBloqueado() can
        // hold it disabled while the user is still free to move between the steps.
        m_emitButton->setEnabled(!m_form.cargando() && !m_form.envioBloqueado());
        m_emitButton->setBusy(m_form.emitiendo());
        // Hidden while sending and for good once there is a number, which agrees with what
        // mostrarResultado does.
        m_nav->setVisible(!m_form.emitiendo() && !m_form.numeroEmitido());
    }
}

// Copies the issue data and the customer from the form into the first step. Besides the full
// refresh, the document number field calls it at each key, without m_refrescando raised. It must
// therefore not write to a control whose handler would take the write for an edit.
void EmitirComprobanteSheet::refrescarPaso0()
{
    const bool bloqueado = m_form.bloqueado();
    const bool factura = m_form.tipo() == FactDocumentType::factura;
    m_errorCatalogos->setText(m_form.errorCatalogos().value_or(QString()));
    m_errorCatalogos->setVisible(m_form.errorCatalogos().has_value());
    m_chipServicio->setSelected(m_form.tipoItem() == QLatin1String("servicio"));
    m_chipBien->setSelected(m_form.tipoItem() == QLatin1String("bien"));
    m_chipServicio->setEnabled(!bloqueado);
    m_chipBien->setEnabled(!bloqueado);

    // The series come from the catalogues, so the list is empty until they are loaded. With no
    // series chosen the form gives none, and an empty text stands in for it.
    QList<std::pair<QString, QVariant>> series;
    for (const QString &s : m_form.series())
        series.append({s, s});
    fillCombo(m_serie, series, m_form.serie().value_or(QString()));
    m_serie->setEnabled(!bloqueado);
    emitir_vistas::ponerTexto(m_preview, m_form.previewNumeroComprobante());
    m_fecha->setText(formatAppDate(m_form.fechaEmision()));
    m_fecha->setEnabled(!bloqueado);
    fillCombo(m_moneda, QList<std::pair<QString, QVariant>>{{QStringLiteral("PEN"), QStringLiteral("PEN")},
                                                            {QStringLiteral("USD"), QStringLiteral("USD")}},
              m_form.moneda());
    // Locked just during the emission, whereas the other inputs of this step follow bloqueado().
    // The two conditions are separate questions to the form and should not be merged.
    m_moneda->setEnabled(!m_form.emitiendo());

    const bool manual = m_form.clienteManual();
    m_modoCatalogo->setVisible(!manual);
    m_modoManual->setVisible(manual);
    llenarClientes();
    m_clientes->setEnabled(!bloqueado);
    m_otroCliente->setEnabled(!bloqueado);
    m_elegirCatalogo->setEnabled(!bloqueado);
    // The summary needs both a chosen client and a name that is not blank, so an empty card does
    // not appear before a choice has been made.
    const bool resumen = m_form.idClienteSeleccionado() && !m_form.razonSocialCliente().trimmed().isEmpty();
    m_resumen->setVisible(resumen);
    m_resumenNombre->setText(m_form.razonSocialCliente());
    // Code 6 is labelled RUC and any other type falls back to the general Doc., so no document
    // type is left without a caption.
    m_resumenDoc->setText((m_form.tipoDocCliente() == QLatin1String("6") ? QStringLiteral("RUC ") : QStringLiteral("Doc. ")) +
                          m_form.numDocCliente());
    m_resumenDireccion->setText(m_form.direccionCliente());
    m_resumenDireccion->setVisible(!m_form.direccionCliente().trimmed().isEmpty());

    m_tipoDocRucField->setVisible(factura);
    m_tipoDocBoxField->setVisible(!factura);
    fillCombo(m_tipoDocBox, QList<std::pair<QString, QVariant>>{{QStringLiteral("RUC"), QStringLiteral("6")},
                                                                {QStringLiteral("DNI"), QStringLiteral("1")}},
              m_form.tipoDocCliente().trimmed());
    m_tipoDocBox->setEnabled(!bloqueado);
    // A factura takes a RUC, so the DNI wording is used for a boleta alone, even if the form still
    // has DNI stored as the type from before a change.
    const bool dni = m_form.clienteEsDni() && !factura;
    // No length limit on the field itself: a pasted number keeps its digits,
    // and one longer than its type takes is refused under the field.
    auto *numDocField = static_cast<KorvanLabeledField *>(m_numDocField);
    // The wrapper from lineaCampo is treated as a KorvanLabeledField, which is where the caption
    // and the error text live. A different decoration for this field would make the cast wrong
    // without the compiler noticing.
    numDocField->setLabelText(dni ? QStringLiteral("DNI") : QStringLiteral("RUC"));
    numDocField->setErrorText(m_form.errorNumDocCliente().value_or(QString()));
    m_numDoc->setPlaceholderText(dni ? QStringLiteral("8 dígitos") : QStringLiteral("11 dígitos"));
    static_cast<KorvanLabeledField *>(m_razonSocialField)
        ->setLabelText(dni ? QStringLiteral("Nombres y apellidos") : QStringLiteral("Razón social"));
    // These fields report through textEdited, which is not sent for text set by the program.
    // Writing the form's values back is therefore not taken for typing.
    emitir_vistas::ponerTexto(m_numDoc, m_form.numDocCliente());
    emitir_vistas::ponerTexto(m_razonSocial, m_form.razonSocialCliente());
    emitir_vistas::ponerTexto(m_direccion, m_form.direccionCliente());
    emitir_vistas::ponerTexto(m_telefono, m_form.telefonoCliente());
    emitir_vistas::ponerTexto(m_email, m_form.emailCliente());
    for (QLineEdit *e : {m_numDoc, m_razonSocial, m_direccion, m_telefono, m_email})
        e->setEnabled(!bloqueado);
}

// Translates the form's lines into the states the editor draws, one for one and in the same order.
// That order is what lets the editor's signals use the line index directly on the form.
void EmitirComprobanteSheet::refrescarLineas()
{
    const QList<EmitirLineaItem> &lineas = m_form.lineas();
    const bool emitiendo = m_form.emitiendo();
    QList<FacturacionLineaEstado> estados;
    for (const EmitirLineaItem &l : lineas) {
        FacturacionLineaEstado e;
        e.descripcion = l.descripcion;
        e.unidad.tipoItem = m_form.tipoItem();
        e.unidad.unidad = l.unidad;
        e.unidad.label = QStringLiteral("Unidad");
        e.unidad.enabled = !emitiendo;
        e.unidad.codeOnly = true;
        e.cantidad = l.cantidad;
        e.precio = l.precioConIgv;
        estados.append(e);
    }
    FacturacionLineasControles controles;
    controles.habilitadas = !emitiendo;
    // The remove button appears from two lines on. With a single line there is none, so the user
    // is not offered the removal of the last one.
    controles.quitarVisible = lineas.size() >= 2;
    controles.quitarHabilitado = !emitiendo;
    m_lineasEditor->mostrar(estados, controles);
    m_agregarLinea->setEnabled(!emitiendo);

    // Recent descriptions: the chips change only with the list.
    const QStringList recientes = m_form.descripcionesRecientes();
    m_recientes->setVisible(!recientes.isEmpty());
    // The chips are rebuilt only when the descriptions differ from those last shown. Refreshes are
    // frequent, and rebuilding at each one would replace a chip while the user may be pressing it.
    if (recientes != m_recientesMostradas) {
        m_recientesMostradas = recientes;
        // This can run from the click of one of these very chips, so they are not deleted on the
        // spot but once control is back in the event loop. Taking the parent away at once keeps
        // recientesChips() from finding the old ones in the meantime.
        for (QWidget *chip : m_recientesChips->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            chip->hide();
            chip->setParent(nullptr);
            chip->deleteLater();
        }
        for (const QString &d : recientes) {
            FinanzasChoiceChip *chip = FinanzasSheetTheme::secondaryChoiceChip(
                this, QStringLiteral("history"), d,
                [this, d] {
                    // Tested at the time of the click, although the chips are also disabled below,
                    // so that a description cannot change a voucher that is being sent.
                    if (m_form.emitiendo())
                        return;
                    m_form.aplicarDescripcionReciente(d);
                    refrescar();
                },
                false);
            chip->setParent(m_recientesChips);
            chip->setToolTip(d);
            m_recientesChips->layout()->addWidget(chip);
        }
    }
    // Done outside the rebuild because the lock changes with the emission, while the list of
    // descriptions usually stays the same.
    for (FinanzasChoiceChip *chip : recientesChips())
        chip->setEnabled(!emitiendo);
}

// Writes the form's amounts into both sets of totals, so the two steps show the same figures
// whichever is open. It is the lighter refresh used while the user types in a line, and it also
// updates the two parts that depend on the amounts: the instalments and the advanced panel.
void EmitirComprobanteSheet::refrescarTotales()
{
    const QString moneda = m_form.moneda();
    const bool detraccion = m_form.aplicaDetraccion();
    for (TotalesViews &t : m_totales) {
        t.base->setText(dinero(m_form.baseImponible(), moneda));
        t.igv->setText(dinero(m_form.igv(), moneda));
        t.total->setText(dinero(m_form.total(), moneda));
        t.detraccionFila->setVisible(detraccion);
        // The rate is part of the caption and can change with the code or the percentage field, so
        // it is written each time. A rate of 12 reads Detracción (12 %).
        t.detraccionEtiqueta->setText(QStringLiteral("Detracción (") + m_form.porcentajeDetraccion().toString(0) +
                                      QStringLiteral(" %)"));
        t.detraccion->setText(dinero(m_form.montoDetraccion(), moneda));
    }
    // Raises the flag when called on its own, so the text written into the instalment fields is
    // not treated as an edit. If a refresh already holds the flag the block is skipped, and the
    // flag is left for its owner to lower.
    if (!m_refrescando) {
        m_refrescando = true;
        refrescarCuotas();
        m_refrescando = false;
    }
    // The panel gets its inputs here and not in refrescarOpciones, since the total changes with
    // each key typed in a line. All six fields are set because Inputs starts from its defaults
    // each time.
    if (m_avanzado) {
        EmitirComprobanteOpcionesAvanzadasPanel::Inputs in;
        in.habilitado = !m_form.bloqueado();
        in.esFactura = m_form.tipo() == FactDocumentType::factura;
        in.aplicaDetraccion = m_form.aplicaDetraccion();
        in.total = m_form.total();
        in.moneda = moneda;
        in.fechaEmision = m_form.fechaEmision();
        m_avanzado->setInputs(in);
    }
}

// Matches the cards to the form's instalments, then fills them. Cards are added and removed at the
// end of the list, which keeps the index captured in each card's handlers valid: going from three
// to one drops the third and then the second.
void EmitirComprobanteSheet::refrescarCuotas()
{
    const QList<EmitirCuotaCredito> &cuotas = m_form.cuotasCredito();
    while (m_cuotas.size() < cuotas.size())
        agregarCuotaView(int(m_cuotas.size()));
    while (m_cuotas.size() > cuotas.size())
    {
        // Taking the entry out of the list releases its struct, so the card's pointer is saved
        // first. The widget is hidden at once and deleted later, since the change may have started
        // from a signal still being handled.
        QWidget *card = m_cuotas.takeLast()->card;
        card->hide();
        card->deleteLater();
    }
    QList<std::pair<QString, QVariant>> items;
    for (int n = 1; n <= EmitirComprobanteForm::kMaxCuotas; ++n)
        items.append({QString::number(n), n});
    // Keeps the selection inside the offered range even when the form has no instalments: a count
    // of 0 shows 1 in the box.
    fillCombo(m_numeroCuotas, items, std::clamp(int(cuotas.size()), 1, EmitirComprobanteForm::kMaxCuotas));
    m_numeroCuotas->setEnabled(!m_form.emitiendo());
    const int n = int(cuotas.size());
    for (int i = 0; i < n; ++i) {
        CuotaViews &v = *m_cuotas[i];
        v.titulo->setText(m_form.tituloCuota(i));
        emitir_vistas::ponerTexto(v.dias->edit(), cuotas[i].diasTexto);
        v.dias->setEnabled(!m_form.emitiendo());
        // Refused days have no payment date: the stored ones are not what the field says.
        v.fecha->setText(m_form.errorDiasCuota(i) ? QStringLiteral("—") : formatAppDate(m_form.fechaCuota(cuotas[i].dias)));
        // The last instalment is not typed in but shows what is left, so its amount field gives
        // way to the balance. Of three cards the first two are editable; a single card shows just
        // the balance. Both views are set in every card because a card can stop being the last one
        // when the number grows.
        const bool saldo = i == n - 1;
        const QString etiqueta = QStringLiteral("Monto (") + m_form.moneda() + QStringLiteral(")");
        v.monto->setVisible(!saldo);
        v.monto->setLabelText(etiqueta);
        emitir_vistas::ponerTexto(v.monto->edit(), cuotas[i].montoTexto);
        v.monto->setEnabled(!m_form.emitiendo());
        v.saldoField->setVisible(saldo);
        // Relies on the caption being the first label under saldoField, as agregarCuotaView
        // creates it. It is written again at each refresh because it contains the currency.
        v.saldoField->findChild<QLabel *>()->setText(etiqueta);
        v.saldo->setText(dinero(m_form.saldoCuotasHasta(i), m_form.moneda()));
    }
}

// Copies the form's state into the optional cards and their fields. It is called from refrescar
// alone, with m_refrescando raised, and depends on that: the observation and the detraction
// percentage have handlers that would otherwise take these writes for edits.
void EmitirComprobanteSheet::refrescarOpciones()
{
    const bool habilitado = !m_form.bloqueado();
    const bool factura = m_form.tipo() == FactDocumentType::factura;
    const KorvanThemeData theme = KorvanTheme::of(this);
    const auto inputs = [habilitado](FacturacionOpcionAcordeonCard *card, bool active, const QString &subtitle,
                                     std::optional<QColor> accent, std::optional<QColor> subtitleColor = std::nullopt) {
        // Starts from what the card already has, so the icon and title given in construirPaso2
        // stay. The fields set below have to include everything that can change, as any other
        // keeps its old value.
        FacturacionOpcionAcordeonCard::Inputs in = card->inputs();
        in.active = active;
        in.enabled = habilitado;
        in.subtitle = subtitle;
        in.accent = accent;
        in.subtitleColor = subtitleColor;
        card->setInputs(in);
    };
    inputs(m_cardCredito, m_form.esCredito(), QStringLiteral("Plan de cuotas con fechas y montos"),
           korvan_color::argb(0xFF10B981));
    inputs(m_cardDocumentos, m_form.conDocumentosRelacionados(), QStringLiteral("Guías remitente (09) y transportista (31)"),
           korvan_color::argb(0xFF6366F1));
    // Without an account for the detraction the subtitle is drawn in the error colour, so the user
    // notices it before opening the card. A blank account counts as none.
    const bool sinCuenta = m_form.cuentaBnDetraccion().trimmed().isEmpty();
    inputs(m_cardDetraccion, m_form.conDetraccion(), m_form.detraccionSpotSubtitle(), korvan_color::argb(0xFFF59E0B),
           sinCuenta ? std::optional<QColor>(theme.scheme.error) : std::nullopt);
    inputs(m_cardObservacion, m_form.conObservacion(), QStringLiteral("Texto libre en el comprobante (máx. 500)"),
           std::nullopt);
    inputs(m_cardAvanzado, m_form.avanzado().panelAbierto, QStringLiteral("Percepción, anticipos, descuentos, leyendas…"),
           theme.scheme.outline);
    // The detraction card is listed for a factura only. A boleta reaches the same form through its
    // switch in the advanced panel.
    m_opciones->mostrar(m_cardDetraccion, factura);

    // One detraction form: in its card for a factura, under the advanced panel for a boleta.
    QWidget *host = factura ? m_detraccionFacturaHost->parentWidget() : m_detraccionBoletaHost;
    // Adding a widget to another layout also moves it to the new parent, so this one call takes
    // the form out of its former place. The test limits the move to a real change of type, which
    // leaves the form where it is at ordinary refreshes.
    if (m_detraccion->parentWidget() != host)
        host->layout()->addWidget(m_detraccion);
    // A boleta shows the form only after its own switch in the advanced panel is on. For a factura
    // this host is empty apart from its gap and stays hidden.
    m_detraccionBoletaHost->setVisible(!factura && m_form.avanzado().detraccionBoleta);
    FacturacionDetraccionFormInputs det;
    det.codigo = m_form.codigoDetraccion();
    det.enabled = !m_form.emitiendo();
    det.origen = m_form.ubigeoOrigenDet();
    det.destino = m_form.ubigeoDestinoDet();
    m_detraccion->setInputs(det);
    // The hidden fields are written too, because the detraction form works on them. Without this,
    // a value the form changes by itself, for instance after a new code, would not reach that
    // view.
    emitir_vistas::ponerTexto(m_pctDetraccion, m_form.pctDetraccion());
    emitir_vistas::ponerTexto(m_lugarOrigen, m_form.lugarOrigenDet());
    emitir_vistas::ponerTexto(m_lugarDestino, m_form.lugarDestinoDet());

    emitir_vistas::ponerTexto(m_guiaRemitente, m_form.guiaRemitente());
    emitir_vistas::ponerTexto(m_guiaTransportista, m_form.guiaTransportista());
    m_guiaRemitente->setEnabled(!m_form.emitiendo());
    m_guiaTransportista->setEnabled(!m_form.emitiendo());
    // Compared first because setPlainText moves the cursor to the start and clears the undo
    // history. Writing the same text at each refresh would disturb a user in the middle of a note.
    if (m_observacion->toPlainText() != m_form.observacion())
        m_observacion->setPlainText(m_form.observacion());
    m_observacion->setEnabled(!m_form.emitiendo());
    m_errorEmision->setText(m_errorEmisionTexto);
    m_errorEmision->setVisible(!m_errorEmisionTexto.isEmpty());
    m_comprobar->setVisible(bool(m_form.comprobacion()) && !m_form.emitiendo());
}

// ---- Views for the owner and tests

QPushButton *EmitirComprobanteSheet::tipoButton(FactDocumentType tipo) const
{
    // Any type other than boleta gives the factura button, so the result is not null once the
    // sheet is built.
    return tipo == FactDocumentType::boleta ? m_boleta : m_factura;
}

QWidget *EmitirComprobanteSheet::pasoView(int paso) const
{
    // Steps count from 0. QStackedWidget gives null for an index without a page, and index 3 is
    // the result page once that has been added.
    return m_pasos->widget(paso);
}

QLabel *EmitirComprobanteSheet::pasoHeader(int paso) const
{
    // The headers were appended in the order the steps were built, so the step number is the
    // index. An index outside the list gives null.
    return m_headers.value(paso);
}

FinanzasChoiceChip *EmitirComprobanteSheet::tipoItemChip(const QString &tipoItem) const
{
    return tipoItem == QLatin1String("bien") ? m_chipBien : m_chipServicio;
}

// Looks at direct children whose label is among the descriptions now shown. Chips that were
// replaced have lost their parent and are not found, even before they are deleted.
QList<FinanzasChoiceChip *> EmitirComprobanteSheet::recientesChips() const
{
    QList<FinanzasChoiceChip *> out;
    for (FinanzasChoiceChip *c : m_recientesChips->findChildren<FinanzasChoiceChip *>(Qt::FindDirectChildrenOnly))
        if (m_recientesMostradas.contains(c->label()))
            out.append(c);
    return out;
}

FacturacionUnidadSelector *EmitirComprobanteSheet::unidadSelector(int linea) const
{
    return campo(linea, &FacturacionLineaEditores::unidad);
}

QToolButton *EmitirComprobanteSheet::quitarButton(int linea) const
{
    // The editor's button is stored under a more general type. The cast gives null if the line has
    // none or if it is some other kind of button, so callers have to test the result.
    return qobject_cast<QToolButton *>(campo(linea, &FacturacionLineaEditores::quitar));
}

QLabel *EmitirComprobanteSheet::totalView(int paso) const
{
    // Uses the same mapping as construirTotales: 1 for the first slot and any other number for the
    // second. The two must stay alike, or a step would return the other step's label.
    return m_totales[paso == 1 ? 0 : 1].total;
}

QLabel *EmitirComprobanteSheet::detraccionTotalView(int paso) const
{
    return m_totales[paso == 1 ? 0 : 1].detraccion;
}

KorvanQuantityField *EmitirComprobanteSheet::cuotaDiasField(int cuota) const
{
    // An index without a card gives null, here and in the accessors that follow. The pointers
    // should not be kept across a refresh, since a smaller number of instalments deletes the cards
    // at the end.
    return cuota >= 0 && cuota < m_cuotas.size() ? m_cuotas[cuota]->dias : nullptr;
}

KorvanMoneyField *EmitirComprobanteSheet::cuotaMontoField(int cuota) const
{
    return cuota >= 0 && cuota < m_cuotas.size() ? m_cuotas[cuota]->monto : nullptr;
}

QLabel *EmitirComprobanteSheet::cuotaTitulo(int cuota) const
{
    return cuota >= 0 && cuota < m_cuotas.size() ? m_cuotas[cuota]->titulo : nullptr;
}

QLabel *EmitirComprobanteSheet::cuotaSaldoView(int cuota) const
{
    // Each card has this label, but it is visible in the last one alone; in the others the amount
    // field is shown in its place.
    return cuota >= 0 && cuota < m_cuotas.size() ? m_cuotas[cuota]->saldo : nullptr;
}

QLabel *EmitirComprobanteSheet::cuotaFechaView(int cuota) const
{
    return cuota >= 0 && cuota < m_cuotas.size() ? m_cuotas[cuota]->fecha : nullptr;
}

// Opens the sheet and ties its two signals to the ways of closing it. The result reaches the
// caller through done, so the returned pointer is for handling the sheet while it is open and not
// for reading an answer.
ModuleSheet<bool> *showEmitirComprobanteSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                              qint64 idSucursal, qint64 idEmpresa,
                                              std::function<void(std::optional<bool>)> done)
{
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(
        context,
        [&](ModuleSheet<bool> &s) {
            // The two ids change places here: this function takes the branch first and the
            // constructor takes the company first. Both are qint64, so the compiler would accept a
            // mix-up without a word.
            auto *content = new EmitirComprobanteSheet(bag, idEmpresa, idSucursal, QStringLiteral("PEN"));
            // Backing out of the first step rejects the sheet, while a finished emission closes it
            // with true. The sheet is the context of both connections, so neither can run after it
            // is gone.
            QObject::connect(content, &EmitirComprobanteSheet::cerrarSolicitado, &s, [sheet = &s] { sheet->reject(); });
            QObject::connect(content, &EmitirComprobanteSheet::emitido, &s, [sheet = &s] { sheet->closeWith(true); });
            return content;
        },
        std::move(done));
    closeFacturacionSheetWithScope(sheet, bag);
    return sheet;
}
