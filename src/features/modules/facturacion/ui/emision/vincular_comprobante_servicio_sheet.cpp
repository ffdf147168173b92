/*
 * Lets the user tie a service that is waiting for billing to a voucher, picked from the SIRE book
 * or typed by hand, and attach its PDF and XML. The choices and the loading, busy and linked
 * states live in m_form, while the sheet keeps the chosen files itself; a change goes into that
 * state first and reconstruir() then redraws the body from it. The first show loads the
 * candidates, and confirming runs two stages in order: the link, then the documents. Once the link
 * is marked as made, a repeated confirmation goes straight to the documents. The coroutines check
 * an AliveGuard after their waits, because the user may have closed the sheet in the meantime.
 */
#include "features/modules/facturacion/ui/emision/vincular_comprobante_servicio_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/facturar/registro_externo_subidas.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The colour goes in through the palette, so the label needs no style sheet of its own. The bold
// weight is set on a copy of the label's own font, which keeps its family and size.
QLabel *vincularTexto(QWidget *parent, const QString &text, const QColor &color, bool semibold = false)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    if (semibold) {
        QFont f = label->font();
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
    }
    return label;
}

// A label in a 112 px muted column and its value beside it; named after the
// label so owners and tests find the value.
QWidget *vincularMetaFila(QWidget *parent, const QString &label, const QString &value)
{
    const KorvanColorScheme cs = KorvanTheme::of(parent).scheme;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("vincularFila:") + label);
    // The plain value is also kept as a property, so it can be read from the row itself without
    // searching for the label inside.
    row->setProperty("valor", value);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *l = vincularTexto(row, label, cs.onSurfaceVariant, true);
    l->setFixedWidth(112);
    layout->addWidget(l, 0, Qt::AlignTop);
    layout->addWidget(vincularTexto(row, value, cs.onSurface, true), 1);
    return row;
}

// The layout of the returned widget is a QVBoxLayout without margins. The constructor relies on
// that type when it casts the layout for m_dinamico.
QWidget *vincularColumna(QWidget *parent, int spacing)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return w;
}

// The object name is derived from the title, so changing a title also changes the name by which
// the section is found, for example "vincularSeccion:Servicio".
QWidget *vincularSeccion(QWidget *context, QWidget *child, const QString &icon, const QString &title)
{
    QWidget *s = FinanzasSheetTheme::groupedSection(context, child, icon, title);
    s->setObjectName(QStringLiteral("vincularSeccion:") + title);
    return s;
}

// The decoration is handed over as a function of the context widget. It holds copies of label and
// hint, so it does not depend on the caller's strings still existing when it runs.
KorvanLabeledField *vincularCampo(QLineEdit *editor, const QString &label, const QString &hint)
{
    return FinanzasSheetTheme::applyFieldDecoration(editor, [label, hint](const QWidget *context) {
        return FinanzasSheetStyle::standardFieldDecoration(context, label, hint);
    });
}

// "comprobante.pdf" with every character but letters, digits, "_", "-" and
// "." replaced, ending with ".pdf".
QString vincularNombreGuardado(const QString &nombre)
{
    // "Factura 12.PDF" becomes "Factura_12.PDF": the space is replaced and the ending is accepted
    // in either case. "scan.png" becomes "scan.png.pdf", because the old ending is kept and the
    // new one is added after it.
    QString limpio = nombre;
    static const QRegularExpression otros(QStringLiteral("[^A-Za-z0-9_.\\-]"));
    limpio.replace(otros, QStringLiteral("_"));
    if (!limpio.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        limpio += QStringLiteral(".pdf");
    return limpio;
}

} // namespace

// Builds once what must outlast a redraw: the candidate selector, the manual fields and the two
// footer buttons. The remaining sections are made anew by reconstruir(), whose first call at the
// end draws the starting state.
VincularComprobanteServicioSheet::VincularComprobanteServicioSheet(FacturacionPendiente servicio,
                                                                   const FacturacionSheetScopeBag &bag,
                                                                   QWidget *parent)
    : FacturacionEmisionSheetShell(QStringLiteral("Vincular comprobante"), parent)
    , m_form(std::move(servicio))
    , m_bag(bag)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(0);
    auto *dinamico = vincularColumna(body, 20);
    // The cast holds because vincularColumna() installs a QVBoxLayout. This inner column is what
    // reconstruir() empties and refills; the stretch added below it belongs to the outer column
    // and stays.
    m_dinamico = static_cast<QVBoxLayout *>(dinamico->layout());
    col->addWidget(dinamico);
    col->addStretch(1);

    // Kept across rebuilds, so typing, caret and focus survive them.
    m_selector = new QComboBox(body);
    m_selector->setObjectName(QStringLiteral("vincularSelector"));
    // QComboBox emits activated when the user picks an entry, not when code changes the index.
    // Refilling the combo during a redraw therefore does not come back here as a new choice.
    connect(m_selector, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<qint64> id = comboIdAt(m_selector, index))
            seleccionarCandidato(*id);
    });
    auto *selectorCol = vincularColumna(body, 6);
    selectorCol->layout()->addWidget(m_selector);
    m_selectorSeccion = vincularSeccion(dinamico, selectorCol, QStringLiteral("menu_book"), QStringLiteral("Libro SIRE"));

    auto *manual = vincularColumna(body, 12);
    const KorvanColorScheme cs = KorvanTheme::of(this).scheme;
    manual->layout()->addWidget(vincularTexto(
        manual,
        QStringLiteral("No encontramos el comprobante en el libro SIRE de este período. Indicalo tal como figura en "
                       "Contabilidad › Conciliación › Ventas."),
        cs.onSurfaceVariant));
    manual->layout()->addWidget(vincularTexto(manual, QStringLiteral("Tipo de comprobante"), cs.onSurface, true));
    auto *chips = new QWidget(manual);
    chips->setObjectName(QStringLiteral("vincularManualChips"));
    auto *chipsRow = new QHBoxLayout(chips);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(8);
    // The stretch stays at the end of the row. construirCuerpo() inserts the type chips at
    // positions 0 and 1, in front of it, which keeps them to the left.
    chipsRow->addStretch(1);
    manual->layout()->addWidget(chips);
    m_serie = new QLineEdit(manual);
    m_serie->setObjectName(QStringLiteral("vincularSerie"));
    m_serie->setValidator(mayusculasValidator(m_serie));
    m_numero = new QLineEdit(manual);
    m_numero->setObjectName(QStringLiteral("vincularNumero"));
    // Input method hints steer on-screen keyboards but do not stop other characters from being
    // typed or pasted. What the fields hold is checked by validarCampos() when the user confirms.
    m_numero->setInputMethodHints(Qt::ImhDigitsOnly);
    m_periodo = new QLineEdit(manual);
    m_periodo->setObjectName(QStringLiteral("vincularPeriodo"));
    m_periodo->setMaxLength(6);
    m_periodo->setInputMethodHints(Qt::ImhDigitsOnly);
    m_serieCampo = vincularCampo(m_serie, QStringLiteral("Serie"), QStringLiteral("F001"));
    m_numeroCampo = vincularCampo(m_numero, QStringLiteral("Número"), QStringLiteral("123"));
    m_periodoCampo = vincularCampo(m_periodo, QStringLiteral("Período SIRE (AAAAMM)"), QStringLiteral("202601"));
    for (KorvanLabeledField *campo : {m_serieCampo, m_numeroCampo, m_periodoCampo})
        manual->layout()->addWidget(campo);
    m_manualSeccion = vincularSeccion(dinamico, manual, QStringLiteral("edit_note"), QStringLiteral("Datos manuales"));
    // The fields are filled before their signals are connected, so these first texts are not
    // written back into the form and queue no redraw.
    m_serie->setText(m_form.serieTexto());
    m_numero->setText(m_form.numeroTexto());
    m_periodo->setText(m_form.periodoTexto());
    // The three handlers follow the same order: the form takes the new text, the field's old error
    // is cleared, and then the redraw is queued. The redraw reads the form, so the form has to be
    // up to date by then.
    connect(m_serie, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_form.setSerie(t);
        m_serieCampo->setErrorText({});
        alCambiarCampos();
    });
    connect(m_numero, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_form.setNumero(t);
        m_numeroCampo->setErrorText({});
        alCambiarCampos();
    });
    connect(m_periodo, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_form.setPeriodo(t);
        m_periodoCampo->setErrorText({});
        alCambiarCampos();
    });
    // Both sections start hidden and become visible when construirCuerpo() puts them into the
    // column.
    m_selectorSeccion->hide();
    m_manualSeccion->hide();
    setBody(body);

    auto *bar = new QWidget;
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 16);
    m_primary = new QPushButton(bar);
    m_primary->setObjectName(QStringLiteral("vincularPrimario"));
    setKorvanStyleVariant(m_primary, KorvanStyleVariant::filledButton);
    m_primary->setMinimumHeight(44);
    m_secondary = new QPushButton(bar);
    m_secondary->setObjectName(QStringLiteral("vincularSecundario"));
    setKorvanStyleVariant(m_secondary, KorvanStyleVariant::textButton);
    m_secondary->setMinimumHeight(44);
    // "Descartar vinculación" has a third of a narrow sheet: no side padding.
    m_secondary->setStyleSheet(QStringLiteral("QPushButton { padding-left: 0px; padding-right: 0px; }"));
    barLayout->addWidget(FinanzasSheetTheme::confirmarYGuardarPie(bar, m_primary, m_secondary));
    // One button serves two purposes, chosen by the same errorCarga() test with which
    // actualizarFooter() picks its text. After a failed load it reads "Reintentar" and loads
    // again; otherwise it confirms. The two tests have to change together.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_form.errorCarga())
            cargarDesdeServicio();
        else
            vincularYCompletar();
    });
    // After a failed load the sheet closes without a result. Otherwise the result tells the caller
    // whether the link already exists: leaving after the link was made but before the documents
    // were finished gives vinculado, not descartada. While an operation is running the click is
    // ignored.
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        if (m_form.ocupado())
            return;
        if (m_form.errorCarga()) {
            if (cerrarSinResultado)
                cerrarSinResultado();
        } else if (cerrarCon) {
            cerrarCon(m_form.yaVinculado() ? VincularComprobanteResult::vinculado()
                                           : VincularComprobanteResult::descartada());
        }
    });
    setBottomBar(bar);
    reconstruir();
}

// Creates the content inside the sheet opener's callback and wires its two ways of closing to that
// sheet. The pointer given through sheetOut is that content, and it stays null if the callback was
// not run.
ModuleSheet<VincularComprobanteResult> *VincularComprobanteServicioSheet::show(
    QWidget *context, const FacturacionPendiente &servicio, const FacturacionSheetScopeBag &bag,
    std::function<void(std::optional<VincularComprobanteResult>)> done, VincularComprobanteServicioSheet **sheetOut)
{
    FacturacionEmisionSheetShell::Heights heights;
    heights.initial = 0.62;
    heights.minimum = 0.45;
    heights.maximum = 0.95;
    VincularComprobanteServicioSheet *made = nullptr;
    auto make = [&](ModuleSheet<VincularComprobanteResult> &sheet) {
        auto *content = new VincularComprobanteServicioSheet(servicio, bag);
        // The parameter is itself a reference, so the lambda refers to the sheet object and not to
        // something local to this callback. It must not be called once that sheet has been
        // destroyed.
        content->cerrarCon = [&sheet](VincularComprobanteResult r) { sheet.closeWith(r); };
        content->cerrarSinResultado = [&sheet] { sheet.close(); };
        made = content;
        return content;
    };
    ModuleSheet<VincularComprobanteResult> *sheet =
        openFacturacionEmisionSheet<VincularComprobanteResult>(context, make, std::move(done), heights);
    if (sheet)
        closeFacturacionSheetWithScope(sheet, bag);
    if (sheetOut)
        *sheetOut = made;
    return sheet;
}

// A pending file needs both a name that is not blank and some content. This test decides whether
// the documents section shows the file's tile or the button to choose one, and it also shapes the
// success message.
bool VincularComprobanteServicioSheet::tienePdfPendiente() const
{
    return !m_pdfNombre.trimmed().isEmpty() && !m_pdfBytes.isEmpty();
}

bool VincularComprobanteServicioSheet::tieneXmlPendiente() const
{
    return !m_xmlNombre.trimmed().isEmpty() && !m_xmlBytes.isEmpty();
}

// A widget can receive several show events, for example when it is hidden and shown again. The
// flag limits the automatic load to the first, so later ones do not discard what the user has
// chosen.
void VincularComprobanteServicioSheet::showEvent(QShowEvent *event)
{
    FacturacionEmisionSheetShell::showEvent(event);
    if (m_iniciado)
        return;
    m_iniciado = true;
    // The zero timer starts the load from the event loop, after the show event has been handled.
    // With the sheet as its context object, the timer does nothing if the sheet is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { cargarDesdeServicio(); });
}

// Serves both the first load and "Reintentar". empezarCarga() comes before the redraw so that the
// spinner replaces the old content during the wait.
QCoro::Task<void> VincularComprobanteServicioSheet::cargarDesdeServicio()
{
    const AliveGuard alive(this);
    m_form.empezarCarga();
    reconstruir();
    OperationOptions options;
    options.words = textoPropioFallo;
    FacturacionRepository &repo = m_bag.facturacionRepository;
    // The repository and the id are taken out beforehand, so the work captures them and not the
    // sheet, which may be closed while the request is running.
    const qint64 id = m_form.servicio().idServicio;
    std::function<QCoro::Task<CandidatosLibroServicio>()> work = [&repo, id] {
        return repo.listarCandidatosLibroServicio(id);
    };
    const OperationOutcome<CandidatosLibroServicio> outcome = co_await runOperation(alive, options, work);
    // If the sheet is gone or the operation was stopped, neither candidates nor an error are
    // applied. The liveness test comes first because the lines below touch members.
    if (!alive || outcome.stopped())
        co_return;
    if (outcome.done())
        m_form.aplicarCandidatos(*outcome.value);
    else
        m_form.falloCarga(outcome.error);
    // The form may have chosen new values while taking the candidates, so the fields are brought
    // in line before the redraw shows them.
    volcarCampos();
    reconstruir();
}

void VincularComprobanteServicioSheet::volcarCampos()
{
    // The fields take what the form chose, quietly: no rebuild per field.
    for (auto [field, text] : {std::pair{m_serie, m_form.serieTexto()}, std::pair{m_numero, m_form.numeroTexto()},
                               std::pair{m_periodo, m_form.periodoTexto()}}) {
        // Without the blocker, setText would emit textChanged, and the handlers would write the
        // text back into the form as if it had been typed. The blocker ends with each pass of the
        // loop, so the field signals normally again afterwards.
        const QSignalBlocker quiet(field);
        field->setText(text);
    }
}

// The form takes the selection first, since the field texts and the redrawn sections are both read
// from it. A choice made while an operation is running is dropped.
void VincularComprobanteServicioSheet::seleccionarCandidato(qint64 idRow)
{
    if (m_form.ocupado())
        return;
    m_form.seleccionar(idRow);
    volcarCampos();
    reconstruir();
}

// Outside manual mode nothing is redrawn. The zero timer lets the field finish handling the
// keystroke before the column around it is taken apart.
void VincularComprobanteServicioSheet::alCambiarCampos()
{
    // The "Número" row follows the typing; the fields themselves stay put.
    if (m_form.modoManual())
        QTimer::singleShot(0, this, [this] { reconstruir(); });
}

// Passed to runOperation() as its busy callback. The form's flag is set before the redraw, because
// the buttons, chips and fields take their enabled state from it. The wording depends on the
// stage: a confirmation repeated after the link was made reads "Completando registro…".
void VincularComprobanteServicioSheet::setOcupado(bool ocupado)
{
    m_form.setOcupado(ocupado);
    setBusy(ocupado, m_form.yaVinculado() ? QStringLiteral("Completando registro…")
                                          : QStringLiteral("Vinculando comprobante…"));
    reconstruir();
}

// On failure the sheet stays open with its files and entries, and the error is shown as a message.
// If the link had already been made by then, the button reads "Completar vinculación" and the next
// press goes on with the documents.
QCoro::Task<void> VincularComprobanteServicioSheet::vincularYCompletar()
{
    if (!m_form.puedeConfirmar())
        co_return;
    // The typed fields matter only while they still decide the link. With a candidate from the
    // book, or once the link exists, errors in them must not block the confirmation.
    if (!m_form.yaVinculado() && m_form.modoManual()) {
        const VincularCamposErrores errores = m_form.validarCampos();
        // A field without a problem gets an empty text, which also removes an error left from an
        // earlier attempt. The three are set before the early return, so the user sees the
        // problems together.
        m_serieCampo->setErrorText(errores.problem(VincularCampo::serie).value_or(QString()));
        m_numeroCampo->setErrorText(errores.problem(VincularCampo::numero).value_or(QString()));
        m_periodoCampo->setErrorText(errores.problem(VincularCampo::periodo).value_or(QString()));
        if (!errores.ok())
            co_return;
    }
    const AliveGuard alive(this);
    // What the success says is what was pending when the user confirmed.
    const QString exito = mensajeExitoVinculacion(tienePdfPendiente(), tieneXmlPendiente());
    OperationOptions options;
    options.busy = [this](bool ocupado) { setOcupado(ocupado); };
    options.words = textoPropioFallo;
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    std::function<QCoro::Task<void>()> work = [this] { return ejecutarVinculacion(); };
    const OperationOutcome<void> outcome = co_await runOperation(alive, options, work);
    if (!alive || !outcome.done())
        co_return;
    // Closing may lead to the sheet's destruction, so no member is used after this call. The
    // success text survives because it is a local of the coroutine.
    if (cerrarCon)
        cerrarCon(VincularComprobanteResult::completo());
    MirethFeedback::success(exito);
}

// Runs the two stages and reports failure by exception, which runOperation() receives from the
// work it was given. The link is marked right after the server call returns, so a failure in the
// documents stage does not cause a second link.
QCoro::Task<void> VincularComprobanteServicioSheet::ejecutarVinculacion()
{
    const AliveGuard alive(this);
    if (!m_form.yaVinculado()) {
        const VinculoComprobante vinculo = m_form.vinculo();
        FacturacionRepository &repo = m_bag.facturacionRepository;
        const qint64 id = m_form.servicio().idServicio;
        // A positive idRow names a row of the SIRE book, and that row is linked: idRow 41 goes to
        // vincularLibroSire(). With 0 there is no such row, so the voucher is sent as
        // vinculo.documento instead.
        if (vinculo.idRow > 0)
            co_await repo.vincularLibroSire(id, vinculo.idRow);
        else
            co_await repo.vincularDocumentoSire(id, vinculo.documento);
        // Throwing, where a plain return would count as success, keeps the caller from treating an
        // interrupted run as complete. It also stops before m_form is touched on a destroyed
        // sheet.
        if (!alive)
            throw CancelledException();
        m_form.marcarVinculado();
        // The list of pending services is refreshed without being awaited, so the documents stage
        // does not wait for it.
        startDetached(m_bag.facturacionController.refreshPendientes(), QStringLiteral("[VincularComprobante] pendientes"));
        // The redraw at this point removes the selector and the manual fields, which no longer
        // apply to a linked service, and changes the button texts.
        reconstruir();
    }
    co_await cerrarRegistroDocumentos();
    if (!alive)
        throw CancelledException();
}

// Sends the PDF step first and the XML after it. The missing cases differ: without a PDF the
// server is told that it is omitted, while without an XML nothing is sent.
QCoro::Task<void> VincularComprobanteServicioSheet::cerrarRegistroDocumentos()
{
    const AliveGuard alive(this);
    // The values needed are copied into the coroutine before the first wait, so the calls below do
    // not read members of a sheet that may have been closed.
    const FacturacionSheetScopeBag bag = m_bag;
    const qint64 id = m_form.servicio().idServicio;
    const QByteArray pdf = m_pdfBytes;
    const QString pdfNombre = m_pdfNombre.isEmpty() ? QStringLiteral("comprobante.pdf") : m_pdfNombre;
    const QByteArray xml = m_xmlBytes;
    const QString xmlNombre = m_xmlNombre.isEmpty() ? QStringLiteral("comprobante.xml") : m_xmlNombre;
    if (pdf.isEmpty())
        co_await bag.facturacionRepository.omitirPdfServicio(id);
    else
        co_await subirPdfAlServicio(bag, id, pdf, pdfNombre);
    // A sheet closed meanwhile sends nothing more.
    if (!alive)
        throw CancelledException();
    if (!xml.isEmpty())
        co_await subirXmlAlServicio(bag, id, xml, xmlNombre);
}

QCoro::Task<void> VincularComprobanteServicioSheet::elegirPdf()
{
    if (m_form.ocupado() || m_procesandoPdf)
        co_return;
    const AliveGuard alive(this);
    // An empty result means that no file was chosen, and the attachment already held, if there is
    // one, stays as it was.
    const std::optional<ComprobanteArchivoElegido> elegido = co_await elegirPdfComprobante(this);
    if (!elegido || !alive)
        co_return;
    m_procesandoPdf = true;
    reconstruir();
    std::optional<QByteArray> miniatura;
    // The thumbnail is a convenience: if it cannot be made, the file is still attached and the
    // tile shows an icon in its place.
    try {
        miniatura = co_await finanzasArchivoBytesToThumbPng(elegido->bytes);
    } catch (...) {
        miniatura.reset();
    }
    if (!alive)
        co_return;
    // Bytes, name and thumbnail change together with no wait between them, so a redraw cannot show
    // one file's name with another's picture. The processing flag is cleared before the redraw,
    // which reads it to decide what is enabled.
    m_pdfBytes = elegido->bytes;
    m_pdfNombre = elegido->nombre;
    m_pdfMiniatura = miniatura;
    m_procesandoPdf = false;
    reconstruir();
}

// An XML needs no thumbnail, so there is no processing state in between as there is for the PDF.
QCoro::Task<void> VincularComprobanteServicioSheet::elegirXml()
{
    if (m_form.ocupado())
        co_return;
    const AliveGuard alive(this);
    const std::optional<ComprobanteArchivoElegido> elegido = co_await elegirXmlComprobante(this);
    if (!elegido || !alive)
        co_return;
    m_xmlBytes = elegido->bytes;
    m_xmlNombre = elegido->nombre;
    reconstruir();
}

void VincularComprobanteServicioSheet::quitarPdfPendiente()
{
    // Removal is also refused while the thumbnail is being made or the preview is open, the same
    // conditions under which archivoTile() disables the button. The test is repeated here because
    // the click reaches this method through a timer, and the state may have changed by then.
    if (m_form.ocupado() || m_procesandoPdf || m_abriendoPreview)
        return;
    m_pdfBytes.clear();
    m_pdfNombre.clear();
    m_pdfMiniatura.reset();
    reconstruir();
}

void VincularComprobanteServicioSheet::quitarXmlPendiente()
{
    if (m_form.ocupado())
        return;
    m_xmlBytes.clear();
    m_xmlNombre.clear();
    reconstruir();
}

QCoro::Task<void> VincularComprobanteServicioSheet::abrirPreviewPdfPendiente()
{
    if (m_pdfBytes.isEmpty() || m_abriendoPreview)
        co_return;
    const AliveGuard alive(this);
    // The flag prevents a second preview and, after the redraw, takes away the open button and
    // disables the removal of the PDF until the preview ends.
    m_abriendoPreview = true;
    reconstruir();
    const QString visible = m_pdfNombre.trimmed().isEmpty() ? QStringLiteral("comprobante.pdf") : m_pdfNombre.trimmed();
    const QByteArray bytes = m_pdfBytes;
    FinanzasDocumentoItem item;
    item.id = QStringLiteral("vincular_pdf_pendiente");
    item.titulo = visible;
    item.subtitulo = QStringLiteral("Vista previa del adjunto");
    // The loader holds its own copy of the bytes, so what the preview shows does not depend on
    // later changes to the attachment.
    item.cargarBytes = [bytes]() -> QCoro::Task<std::optional<QByteArray>> { co_return bytes; };
    // The title shows the name as the user knows it, while the name offered for saving is the
    // cleaned one: "Factura 12.pdf" is shown and "Factura_12.pdf" is saved.
    item.nombreArchivo = vincularNombreGuardado(visible);
    item.dialogGuardarTitulo = QStringLiteral("Guardar comprobante");
    QList<FinanzasDocumentoItem> items;
    items << item;
    // An error from the preview is swallowed so that execution reaches the lines below. Otherwise
    // m_abriendoPreview would stay set and the PDF could be neither opened nor removed.
    try {
        co_await showFinanzasDocumentosHub(this, items, QStringLiteral("Comprobante"));
    } catch (...) {
    }
    if (!alive)
        co_return;
    m_abriendoPreview = false;
    reconstruir();
}

QWidget *VincularComprobanteServicioSheet::seccionServicio(QWidget *host)
{
    const FacturacionPendiente &s = m_form.servicio();
    auto *c = vincularColumna(host, 8);
    c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Código"), s.codigo));
    c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Cliente"), s.clienteDisplayTabla()));
    c->layout()->addWidget(
        vincularMetaFila(c, QStringLiteral("Total servicio"), formatAppCurrency(s.total, s.moneda)));
    return vincularSeccion(host, c, QStringLiteral("local_shipping"), QStringLiteral("Servicio"));
}

QWidget *VincularComprobanteServicioSheet::seccionComprobante(QWidget *host)
{
    const FacturacionPendiente &s = m_form.servicio();
    auto *c = vincularColumna(host, 8);
    auto *chips = new QWidget(c);
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // These chips display the type and have an empty callback. The ones that change it are built
    // in construirCuerpo() for manual mode.
    const QString tipo = m_form.tipoActual();
    for (const auto &[codigo, etiqueta] : {std::pair{QStringLiteral("01"), QStringLiteral("Factura")},
                                           std::pair{QStringLiteral("03"), QStringLiteral("Boleta")}})
        row->addWidget(FinanzasSheetTheme::compactChoiceChip(chips, QStringLiteral("receipt_long"), etiqueta, {},
                                                             tipo == codigo));
    row->addStretch(1);
    c->layout()->addWidget(chips);
    c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Tipo"), m_form.etiquetaTipo()));
    c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Número"), m_form.numeroMostrado()));
    c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Fecha emisión"), m_form.fechaEmisionMostrada()));
    // The period row is left out when the form has no period for the link, so no empty value is
    // shown.
    if (const QString periodo = m_form.periodoVinculo(); !periodo.isEmpty())
        c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Período SIRE"), periodo));
    c->layout()->addWidget(vincularMetaFila(c, QStringLiteral("Importe"), formatAppCurrency(s.total, s.moneda)));
    return vincularSeccion(host, c, QStringLiteral("receipt_long"), QStringLiteral("Comprobante"));
}

QWidget *VincularComprobanteServicioSheet::archivoTile(QWidget *host, bool pdf)
{
    const KorvanColorScheme cs = KorvanTheme::of(this).scheme;
    const bool ocupado = m_form.ocupado();
    // An XML is locked only by a running operation, a PDF also by its thumbnail or its preview.
    const bool bloqueado = ocupado || (pdf && (m_procesandoPdf || m_abriendoPreview));
    auto *tile = new QFrame(host);
    tile->setObjectName(pdf ? QStringLiteral("vincularPdfTile") : QStringLiteral("vincularXmlTile"));
    // The selector names this very frame. QLabel inherits QFrame, so a plain QFrame rule would
    // draw the border and background around the labels inside as well.
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(tile->objectName(), cs.surfaceContainerHigh.name(), cs.outlineVariant.name()));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    auto *thumb = new QLabel(tile);
    thumb->setFixedSize(48, 48);
    thumb->setAlignment(Qt::AlignCenter);
    QPixmap picture;
    // If there is no thumbnail, or its bytes cannot be read as an image, the icon branch is used.
    if (pdf && m_pdfMiniatura && picture.loadFromData(*m_pdfMiniatura)) {
        // The picture is scaled to cover the square and then cropped at its centre, in device
        // pixels. At a ratio of 2, a 200 x 300 image becomes 96 x 144; the crop starts at y = (144
        // - 96) / 2 = 24 and leaves 96 x 96, which is drawn as 48 x 48.
        const qreal dpr = devicePixelRatioF();
        picture = picture.scaled(QSize(48, 48) * dpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        picture = picture.copy(QRect((picture.width() - int(48 * dpr)) / 2, (picture.height() - int(48 * dpr)) / 2,
                                     int(48 * dpr), int(48 * dpr)));
        picture.setDevicePixelRatio(dpr);
        thumb->setPixmap(picture);
    } else {
        thumb->setPixmap(MaterialIcons::pixmap(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("code"), 28,
                                               pdf ? cs.error : cs.primary, devicePixelRatioF()));
    }
    row->addWidget(thumb);
    const QString nombre = pdf ? m_pdfNombre : m_xmlNombre;
    QString visible = nombre.trimmed();
    if (visible.isEmpty())
        visible = nombre.isNull() ? (pdf ? QStringLiteral("comprobante.pdf") : QStringLiteral("comprobante.xml"))
                                  : (pdf ? QStringLiteral("PDF adjunto") : QStringLiteral("XML adjunto"));
    QLabel *name = vincularTexto(tile, visible, cs.onSurface, true);
    name->setObjectName(QStringLiteral("vincularArchivoNombre"));
    row->addWidget(name, 1);
    if (pdf && !bloqueado) {
        auto *abrir = new QToolButton(tile);
        abrir->setObjectName(QStringLiteral("vincularPdfAbrir"));
        abrir->setAutoRaise(true);
        abrir->setToolTip(QStringLiteral("Vista previa"));
        abrir->setIcon(MaterialIcons::icon(QStringLiteral("open_in_new"), cs.onSurfaceVariant));
        connect(abrir, &QToolButton::clicked, this, [this] { abrirPreviewPdfPendiente(); });
        row->addWidget(abrir);
    }
    auto *quitar = new QToolButton(tile);
    quitar->setObjectName(pdf ? QStringLiteral("vincularPdfQuitar") : QStringLiteral("vincularXmlQuitar"));
    quitar->setAutoRaise(true);
    quitar->setToolTip(QStringLiteral("Quitar adjunto"));
    quitar->setIcon(MaterialIcons::icon(QStringLiteral("close"), cs.onSurfaceVariant));
    quitar->setEnabled(!bloqueado);
    // Removing the file redraws the body and discards this tile together with its button, so the
    // work waits until the click has been fully handled.
    connect(quitar, &QToolButton::clicked, this, [this, pdf] {
        QTimer::singleShot(0, this, [this, pdf] { pdf ? quitarPdfPendiente() : quitarXmlPendiente(); });
    });
    row->addWidget(quitar);
    return tile;
}

QWidget *VincularComprobanteServicioSheet::seccionDocumentos(QWidget *host)
{
    const KorvanColorScheme cs = KorvanTheme::of(this).scheme;
    auto *c = vincularColumna(host, 8);
    const auto subirBoton = [this, c](const QString &icon, const QString &label, bool busy, const QString &name) {
        auto *button = new FinanzasBusyIconButton(
            icon, [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, label,
            QStringLiteral("Procesando…"), c);
        button->setObjectName(name);
        button->setBusy(busy);
        return button;
    };
    c->layout()->addWidget(vincularTexto(c, QStringLiteral("PDF"), cs.onSurfaceVariant, true));
    // A file already attached takes the place of the button, so choosing another one means
    // removing the first.
    if (tienePdfPendiente()) {
        c->layout()->addWidget(archivoTile(c, true));
    } else {
        FinanzasBusyIconButton *b = subirBoton(QStringLiteral("upload_file"), QStringLiteral("Elegir PDF o imagen"),
                                               m_form.ocupado() || m_procesandoPdf, QStringLiteral("vincularElegirPdf"));
        // The returned task is not kept. A QCoro coroutine starts running when called and goes on
        // without its task object, so the method itself has to check that the sheet still exists.
        connect(b, &QPushButton::clicked, this, [this] { elegirPdf(); });
        c->layout()->addWidget(b);
    }
    c->layout()->addWidget(vincularTexto(c, QStringLiteral("XML"), cs.onSurfaceVariant, true));
    if (tieneXmlPendiente()) {
        c->layout()->addWidget(archivoTile(c, false));
    } else {
        FinanzasBusyIconButton *b = subirBoton(QStringLiteral("code"), QStringLiteral("Elegir XML o ZIP"),
                                               m_form.ocupado(), QStringLiteral("vincularElegirXml"));
        connect(b, &QPushButton::clicked, this, [this] { elegirXml(); });
        c->layout()->addWidget(b);
    }
    return vincularSeccion(host, c, QStringLiteral("attach_file"), QStringLiteral("Documentos del comprobante"));
}

// Redraws the whole body from the current state and can be called after a change of any kind. The
// column is emptied, filled by construirCuerpo(), and then the two lasting sections that were not
// put back are hidden.
void VincularComprobanteServicioSheet::reconstruir()
{
    setLoading(m_form.cargando());
    // The selector and the manual fields are only taken out and put back (never
    // hidden on the way), so the field being typed in keeps its focus.
    while (QLayoutItem *item = m_dinamico->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the temporary sections are
        // released separately. deleteLater() is needed because a redraw can start from a click on
        // a button inside one of them, as when the preview is opened.
        if (QWidget *w = item->widget(); w && w != m_selectorSeccion && w != m_manualSeccion)
            w->deleteLater();
        delete item;
    }
    construirCuerpo();
    // Taking a widget out of the layout leaves it a child of its parent, still visible at its last
    // position. Hiding it here keeps it from showing over the new content.
    if (m_dinamico->indexOf(m_selectorSeccion) < 0)
        m_selectorSeccion->hide();
    if (m_dinamico->indexOf(m_manualSeccion) < 0)
        m_manualSeccion->hide();
}

void VincularComprobanteServicioSheet::construirCuerpo()
{
    QWidget *host = m_dinamico->parentWidget();
    const KorvanColorScheme cs = KorvanTheme::of(this).scheme;
    // The footer is updated before the early returns below, so it also matches the loading and
    // error states.
    actualizarFooter();

    if (m_form.cargando()) {
        auto *spinner = new CircularProgressIndicator(36, 4.0, host);
        spinner->setObjectName(QStringLiteral("vincularCargando"));
        m_dinamico->addSpacing(48);
        m_dinamico->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (const std::optional<QString> &error = m_form.errorCarga()) {
        QLabel *texto = vincularTexto(host, *error, cs.error);
        texto->setObjectName(QStringLiteral("vincularErrorCarga"));
        m_dinamico->addWidget(texto);
        return;
    }
    QLabel *intro = vincularTexto(host, m_form.intro(), cs.onSurfaceVariant);
    intro->setObjectName(QStringLiteral("vincularIntro"));
    m_dinamico->addWidget(intro);
    m_dinamico->addWidget(seccionServicio(host));
    m_dinamico->addWidget(seccionComprobante(host));
    // Once the link exists it can no longer be chosen here, so the selector and the manual fields
    // are left out.
    if (!m_form.yaVinculado()) {
        const int n = m_form.cantidadCandidatos();
        // The list of candidates is read only when the count is above zero. The selector and the
        // manual fields have separate conditions, so one does not exclude the other in this
        // method.
        if (n > 0) {
            QList<std::pair<QString, qint64>> items;
            for (const CandidatoLibroSireVenta &c : m_form.candidatos()->items)
                items.append({m_form.etiquetaCandidato(c), c.idRow});
            std::optional<qint64> elegido;
            if (m_form.seleccion())
                elegido = m_form.seleccion()->idRow;
            fillCombo(m_selector, items, elegido);
            m_selector->setPlaceholderText(n == 1 ? QStringLiteral("Comprobante en libro SIRE")
                                                  : QStringLiteral("Seleccioná el comprobante en libro SIRE"));
            m_selector->setToolTip(m_selector->placeholderText());
            m_selector->setEnabled(!m_form.ocupado());
            m_dinamico->addWidget(m_selectorSeccion);
            m_selectorSeccion->show();
        }
        if (m_form.modoManual()) {
            // The row is found by the object name given in the constructor and used without a null
            // check, so both places must keep the same name.
            auto *chips = m_manualSeccion->findChild<QWidget *>(QStringLiteral("vincularManualChips"));
            auto *row = static_cast<QHBoxLayout *>(chips->layout());
            // The old chips are deleted at once, not with deleteLater(). This is why a chip's
            // click queues the redraw through a timer: a direct call would destroy the chip while
            // its own handler is still running.
            qDeleteAll(m_manualChips);
            m_manualChips.clear();
            int at = 0;
            for (const auto &[codigo, etiqueta] : {std::pair{QStringLiteral("01"), QStringLiteral("Factura")},
                                                   std::pair{QStringLiteral("03"), QStringLiteral("Boleta")}}) {
                // The lambda needs its own copy, because codigo refers to an element of the loop's
                // temporary list, which is gone by the time the chip is clicked.
                const QString tipo = codigo;
                FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(
                    chips, QStringLiteral("receipt_long"), etiqueta,
                    [this, tipo] {
                        if (m_form.ocupado())
                            return;
                        m_form.setTipo(tipo);
                        QTimer::singleShot(0, this, [this] { reconstruir(); });
                    },
                    m_form.tipo() == codigo);
                chip->setObjectName(QStringLiteral("vincularChip:") + etiqueta);
                chip->setEnabled(!m_form.ocupado());
                row->insertWidget(at++, chip);
                m_manualChips << chip;
            }
            // The fields are the same objects as before the redraw and are only enabled or
            // disabled, so their text and caret are kept.
            for (QLineEdit *e : {m_serie, m_numero, m_periodo})
                e->setEnabled(!m_form.ocupado());
            m_dinamico->addWidget(m_manualSeccion);
            m_manualSeccion->show();
        }
    }
    // The documents are offered before and after the link, so files can still be added or changed
    // when only the second stage remains.
    m_dinamico->addWidget(seccionDocumentos(host));
}

void VincularComprobanteServicioSheet::actualizarFooter()
{
    const bool cargando = m_form.cargando();
    // During a load the widget that holds the primary button is hidden, since there is nothing to
    // confirm or retry yet.
    m_primary->parentWidget()->setVisible(!cargando);
    if (cargando)
        return;
    const KorvanColorScheme cs = KorvanTheme::of(this).scheme;
    // The texts set here describe what the click handlers in the constructor do in the same state:
    // loading again, or closing without a result. Both buttons are enabled explicitly, because an
    // earlier state may have left them disabled.
    if (m_form.errorCarga()) {
        m_primary->setText(QStringLiteral("Reintentar"));
        m_primary->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), cs.onPrimary));
        m_primary->setEnabled(true);
        m_secondary->setText(QStringLiteral("Cerrar"));
        m_secondary->setEnabled(true);
        return;
    }
    m_primary->setText(m_form.yaVinculado() ? QStringLiteral("Completar vinculación")
                                            : QStringLiteral("Vincular comprobante"));
    m_primary->setIcon(MaterialIcons::icon(QStringLiteral("link"), cs.onPrimary));
    m_primary->setEnabled(m_form.puedeConfirmar());
    // The wording follows the result that the click gives: "Cerrar" once the link exists and
    // stays, "Descartar vinculación" while leaving still means that nothing was linked.
    m_secondary->setText(m_form.yaVinculado() ? QStringLiteral("Cerrar") : QStringLiteral("Descartar vinculación"));
    m_secondary->setEnabled(!m_form.ocupado());
}
