/*
 * Builds the detail sheet of one registered voucher and runs the actions on its PDF and XML:
 * attaching, downloading and enlarging. The sheet holds a copy of the record plus two optional
 * flags that override what the record says about its files. A service read or a finished upload
 * sets those flags, raises the panel version, replaces the file panel and rebuilds the sections.
 * Code that waits on the network or a picker runs as a coroutine and checks an AliveGuard before
 * touching members again. The panel sits in a host widget that survives rebuilds, so reconstruir
 * moves the host instead of recreating it.
 */
#include "features/modules/facturacion/ui/facturar/registrado_externo_detalle_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/formatting/app_format.h"
#include "core/io/sunat_xml.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/facturar/registrado_externo_comprobante_panel.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/facturar/registro_externo_subidas.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The returned widget's layout is a QVBoxLayout, and callers cast layout() back to that type, so
// changing the layout class here would break those casts.
QWidget *registradoColumna(QWidget *parent, int spacing)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return w;
}

QLabel *registradoTexto(QWidget *parent, const QString &text, bool meta)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    const KorvanThemeData t = KorvanTheme::of(parent);
    (meta ? t.text.bodySmall.withColor(t.scheme.onSurfaceVariant) : t.text.bodyMedium.withColor(t.scheme.onSurface))
        .applyTo(label);
    return label;
}

// The label goes into the object name and the value into the "valor" property, so a row can be
// found and read without knowing how the theme helper builds it.
QWidget *registradoFila(QWidget *parent, const QString &label, const QString &value, bool enfasis = false)
{
    QWidget *row = FinanzasSheetTheme::detalleConsultaFila(parent, label, value, enfasis);
    row->setObjectName(QStringLiteral("registradoFila:") + label);
    row->setProperty("valor", value);
    return row;
}

QWidget *registradoSeccion(QWidget *context, QWidget *child, const QString &icon, const QString &title)
{
    QWidget *s = FinanzasSheetTheme::groupedSection(context, child, icon, title);
    s->setObjectName(QStringLiteral("registradoSeccion:") + title);
    return s;
}

// Joins the positive parts only: a percentage of 12 with a positive amount gives both, separated
// by " · ", while a zero or absent amount leaves just the percentage. With neither part the result
// is a dash.
QString registradoDetraccionResumen(const FacturacionEmitido &e)
{
    QStringList partes;
    const Decimal cero;
    if (e.detraccionPorcentaje && *e.detraccionPorcentaje > cero)
        partes << e.detraccionPorcentaje->toString(0) + QLatin1Char('%');
    if (e.detraccionMonto && *e.detraccionMonto > cero)
        partes << formatAppCurrency(*e.detraccionMonto, e.moneda);
    return partes.isEmpty() ? QStringLiteral("—") : partes.join(QStringLiteral(" · "));
}

// Both upload functions throw this same text when the voucher has no service id.
const QString &registradoSinServicio()
{
    static const QString texto = QStringLiteral("No hay servicio asociado.");
    return texto;
}

// The parameters are taken by value because the coroutine frame must own them while the upload is
// suspended. An absent id arrives as 0, and the exception then reaches whoever awaits the task.
QCoro::Task<void> registradoSubirPdf(FacturacionSheetScopeBag bag, qint64 idServicio, QByteArray bytes,
                                     QString nombre)
{
    if (idServicio <= 0)
        throw AppException(registradoSinServicio());
    co_await subirPdfAlServicio(bag, idServicio, bytes, nombre);
}

// The XML stored and attached, then confirmed by the service's fiscal state.
QCoro::Task<void> registradoSubirXml(FacturacionSheetScopeBag bag, qint64 idServicio, QByteArray bytes,
                                     QString nombre)
{
    if (idServicio <= 0)
        throw AppException(registradoSinServicio());
    // The bag refers to a repository that is used again after the upload. If the providers went
    // away during the wait, the task ends as cancelled instead of reaching for it.
    const AliveGuard login(bag.providers.data());
    co_await subirXmlAlServicio(bag, idServicio, bytes, nombre);
    if (!login)
        throw CancelledException();
    const EstadoFiscalServicio estado = co_await bag.facturacionRepository.obtenerEstadoFiscal(idServicio);
    // An upload that returns without error is not enough. If the service still reports no XML,
    // this turns the attempt into a failure, so subirArchivo never marks the file as attached.
    if (!estado.tieneXml)
        throw AppException(QStringLiteral(
            "El XML se subió pero no quedó vinculado al comprobante. Reintentá o contactá soporte."));
}

} // namespace

// The base class is initialised before the members, so numeroDisplay() reads the parameter before
// it is moved into m_emitido.
RegistradoExternoDetalleSheet::RegistradoExternoDetalleSheet(FacturacionEmitido emitido,
                                                             const FacturacionSheetScopeBag &bag, QWidget *parent)
    : FacturacionEmisionSheetShell(emitido.numeroDisplay(), parent)
    , m_emitido(std::move(emitido))
    , m_bag(bag)
{
    titleView()->setWordWrap(false);
    titleView()->setTextInteractionFlags(Qt::NoTextInteraction);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("registradoCerrar"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(this).scheme.onSurfaceVariant));
    m_close->setIconSize(QSize(22, 22));
    // The button goes through cerrar() and not straight to cerrarCon, so the check for running
    // uploads applies to it too.
    connect(m_close, &QToolButton::clicked, this, [this] { cerrar(); });
    setTitleTrailing(m_close);

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(0);
    auto *dinamico = registradoColumna(body, 24);
    // Sections are added to and taken from this layout on each rebuild, while the stretch below it
    // keeps them at the top of the body.
    m_dinamico = static_cast<QVBoxLayout *>(dinamico->layout());
    col->addWidget(dinamico);
    col->addStretch(1);
    // The host starts as a plain child of the body, outside its layout; reconstruir gives it its
    // place in the "Comprobante" section.
    m_panelHost = registradoColumna(body, 0);
    m_panelHost->setObjectName(QStringLiteral("registradoPanelHost"));
    setBody(body);
    // The header names the client by the register's trade names.
    connect(&m_bag.clientesController, &ClientesController::changed, this, [this] { reconstruir(); });
    // Both calls need m_dinamico and m_panelHost to exist. The first fills the host with a panel,
    // the second places that host among the sections.
    reemplazarPanel();
    reconstruir();
}

void RegistradoExternoDetalleSheet::showEvent(QShowEvent *event)
{
    FacturacionEmisionSheetShell::showEvent(event);
    // A widget can be shown more than once, for example after being hidden, but only the first
    // show starts a read of the fiscal state.
    if (m_iniciado)
        return;
    m_iniciado = true;
    // The zero timer lets the show event finish before the read begins, and with this as its
    // context it does not fire if the sheet is destroyed first.
    QTimer::singleShot(0, this, [this] { sincronizarEstadoFiscal(); });
}

// Does nothing while an upload is counted as running. Otherwise it passes on whether a file was
// attached, so the opener can tell if its data is out of date.
void RegistradoExternoDetalleSheet::cerrar()
{
    if (m_subidasEnCurso > 0)
        return;
    if (cerrarCon)
        cerrarCon(m_cambiado);
}

// Reads from the service which files the voucher has. Without a valid id it returns before showing
// any loading state, and the flags keep their previous values.
QCoro::Task<void> RegistradoExternoDetalleSheet::sincronizarEstadoFiscal()
{
    const qint64 id = m_emitido.idServicio.value_or(0);
    if (id <= 0)
        co_return;
    const AliveGuard alive(this);
    m_sincronizando = true;
    setLoading(true);
    FacturacionRepository &repo = m_bag.facturacionRepository;
    // Stays empty when the request throws, which is how the code after the wait tells a failed
    // read from a real answer.
    std::optional<EstadoFiscalServicio> estado;
    try {
        estado = co_await repo.obtenerEstadoFiscal(id);
    } catch (...) {
        // A failed sync changes nothing and says nothing.
    }
    if (!alive)
        co_return;
    if (estado) {
        // The answer replaces the record's own value in both directions: if the record says there
        // is a PDF and the service says there is none, tienePdf() becomes false.
        m_pdfFlag = estado->tienePdf;
        m_xmlFlag = estado->tieneXml;
        // Raised before the panel is replaced because the new panel's object name contains it.
        ++m_version;
        reemplazarPanel();
        reconstruir();
    }
    m_sincronizando = false;
    setLoading(false);
}

// Counts uploads instead of keeping a single switch, so the sheet stays held until the last one
// ends: 0, 1, 2, 1, 0 for two that overlap. The lower bound keeps an unmatched end from making the
// count negative.
void RegistradoExternoDetalleSheet::marcarSubida(const QString &tipo, bool enCurso)
{
    m_subidasEnCurso = qMax(0, m_subidasEnCurso + (enCurso ? 1 : -1));
    if (enCurso)
        m_subiendo = tipo;
    else if (m_subidasEnCurso == 0)
        m_subiendo.reset();
    // Holding dismissal and disabling the button apply the same rule that cerrar() checks.
    setDismissHeld(m_subidasEnCurso > 0);
    m_close->setEnabled(m_subidasEnCurso == 0);
    // Comparing an empty optional with a string gives false, so an idle sheet passes three false
    // marks.
    if (m_panel)
        m_panel->setActividad(m_descargando == QLatin1String("xml"), m_subiendo == QLatin1String("pdf"),
                              m_subiendo == QLatin1String("xml"));
}

// Shared path for both file types; the caller supplies the upload function. It returns false when
// the upload fails or is cancelled, or when the sheet is gone, and only a true result has changed
// the flags.
QCoro::Task<bool> RegistradoExternoDetalleSheet::subirArchivo(QString tipo, SubidaAlServicio subir, QByteArray bytes,
                                                              QString nombre)
{
    const AliveGuard alive(this);
    OperationOptions options;
    options.busy = [this, tipo](bool enCurso) { marcarSubida(tipo, enCurso); };
    options.words = textoPropioFallo;
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The work gets copies of the bag, id, bytes and name instead of this, so a suspended upload
    // reads nothing from the sheet.
    const FacturacionSheetScopeBag bag = m_bag;
    const qint64 id = m_emitido.idServicio.value_or(0);
    std::function<QCoro::Task<void>()> work = [subir, bag, id, bytes, nombre] { return subir(bag, id, bytes, nombre); };
    const OperationOutcome<void> outcome = co_await runOperation(alive, options, work);
    if (!alive || !outcome.done())
        co_return false;
    // The flag is set at once, without another read of the service, so the rebuilt panel no longer
    // offers to attach this file.
    const bool pdf = tipo == QLatin1String("pdf");
    (pdf ? m_pdfFlag : m_xmlFlag) = true;
    m_cambiado = true;
    ++m_version;
    reemplazarPanel();
    reconstruir();
    MirethFeedback::success(pdf ? QStringLiteral("PDF adjuntado.") : QStringLiteral("XML adjuntado."));
    co_return true;
}

QCoro::Task<void> RegistradoExternoDetalleSheet::adjuntarPdf()
{
    // Checked again here because the method is public and can be called without going through the
    // panel's tile.
    if (tienePdf())
        co_return;
    const AliveGuard alive(this);
    const std::optional<ComprobanteArchivoElegido> elegido = co_await elegirPdfComprobante(this);
    // The picker may be cancelled, or the sheet may be destroyed while it is open; either way
    // nothing is uploaded.
    if (!elegido || !alive)
        co_return;
    QCoro::Task<bool> subiendo = subirArchivo(QStringLiteral("pdf"), &registradoSubirPdf, elegido->bytes, elegido->nombre);
    co_await std::move(subiendo);
}

QCoro::Task<void> RegistradoExternoDetalleSheet::adjuntarXml()
{
    if (tieneXml())
        co_return;
    const AliveGuard alive(this);
    const std::optional<ComprobanteArchivoElegido> elegido = co_await elegirXmlComprobante(this);
    if (!elegido || !alive)
        co_return;
    // The service reads UTF-8: a UTF-16 file goes up re-encoded.
    QCoro::Task<bool> subiendo =
        subirArchivo(QStringLiteral("xml"), &registradoSubirXml, normalizeXmlUploadBytes(elegido->bytes), elegido->nombre);
    const bool subido = co_await std::move(subiendo);
    if (!subido || !alive)
        co_return;
    // Runs only after a successful upload and refreshes both flags, so it also picks up a PDF
    // state that changed on the service.
    co_await sincronizarEstadoFiscal();
}

QCoro::Task<void> RegistradoExternoDetalleSheet::descargarXml()
{
    const qint64 id = m_emitido.idServicio.value_or(0);
    if (id < 1) {
        MirethFeedback::error(QStringLiteral("No hay servicio asociado para descargar el XML."));
        co_return;
    }
    const AliveGuard alive(this);
    // Kept in a member as well as sent to the panel: if the panel is replaced during the download,
    // reemplazarPanel copies the mark to the new one. For the same reason m_panel is read again
    // after the wait.
    m_descargando = QStringLiteral("xml");
    if (m_panel)
        m_panel->setActividad(true, m_subiendo == QLatin1String("pdf"), m_subiendo == QLatin1String("xml"));
    FacturacionRepository &repo = m_bag.facturacionRepository;
    FacturacionArchivoLoader loader = [&repo, id] {
        return repo.downloadServicioBinary(id, QStringLiteral("xml"), true);
    };
    const QString numero = m_emitido.numeroDisplay();
    co_await descargarComprobanteSunatEnDisco(this, QStringLiteral("xml"), numero, loader, m_emitido.correlativo,
                                              m_emitido.serie);
    if (!alive)
        co_return;
    m_descargando.reset();
    if (m_panel)
        m_panel->setActividad(false, m_subiendo == QLatin1String("pdf"), m_subiendo == QLatin1String("xml"));
}

QCoro::Task<void> RegistradoExternoDetalleSheet::abrirPdfAmpliado(QByteArray bytes)
{
    // The panel already holds the bytes, so this loader returns its captured copy instead of
    // asking the service again.
    FacturacionArchivoLoader loader = [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
    const QString numero = m_emitido.numeroDisplay();
    co_await abrirPreviewPdfComprobanteSunat(this, numero, loader, numero, bytes, m_emitido.correlativo,
                                             m_emitido.serie);
}

// Creates a panel whose callbacks match the current flags. With a PDF but no XML, for instance, it
// can open the PDF and attach an XML, but gets no download or PDF attach callback.
void RegistradoExternoDetalleSheet::reemplazarPanel()
{
    // Deletion is deferred because a replacement can follow from an action that the old panel
    // itself started.
    if (m_panel)
        m_panel->deleteLater();
    RegistradoExternoComprobantePanel::Campos campos;
    campos.emitido = m_emitido;
    campos.onAbrirPdf = [this](const QByteArray &bytes) { abrirPdfAmpliado(bytes); };
    if (tieneXml())
        campos.onDescargarXml = [this] { descargarXml(); };
    if (!tienePdf())
        campos.onAdjuntarPdf = [this] { adjuntarPdf(); };
    if (!tieneXml())
        campos.onAdjuntarXml = [this] { adjuntarXml(); };
    campos.descargandoXml = m_descargando == QLatin1String("xml");
    campos.subiendoPdf = m_subiendo == QLatin1String("pdf");
    campos.subiendoXml = m_subiendo == QLatin1String("xml");
    campos.tienePdf = tienePdf();
    campos.tieneXml = tieneXml();
    m_panel = new RegistradoExternoComprobantePanel(std::move(campos), m_bag.facturacionRepository, m_panelHost);
    m_panel->setObjectName(QStringLiteral("registradoPanel:%1-%2")
                               .arg(m_emitido.idServicio.value_or(0))
                               .arg(m_version));
    m_panelHost->layout()->addWidget(m_panel);
}

// Discards the sections and builds them again from the record, the flags and the client names. It
// does not create a panel, so a change of files needs reemplazarPanel first.
void RegistradoExternoDetalleSheet::reconstruir()
{
    const FacturacionEmitido &e = m_emitido;
    // The panel outlives the sections around it: a rebuild must not reload its PDF.
    m_panelHost->hide();
    // Moving the host out before the loop keeps it from being destroyed with its old section.
    m_panelHost->setParent(m_dinamico->parentWidget());
    // takeAt hands over the layout item, so it is deleted here, while its widget waits for the
    // event loop.
    while (QLayoutItem *item = m_dinamico->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget *host = m_dinamico->parentWidget();
    const KorvanThemeData theme = KorvanTheme::of(this);

    // Header
    auto *cabecera = registradoColumna(host, 8);
    // An unknown document code simply leaves the chip out.
    if (const std::optional<FactDocumentType> tipo = FactDocumentType::desdeCodigo(e.tipoDoc))
        cabecera->layout()->addWidget(FinanzasSheetTheme::compactChoiceChip(cabecera, QStringLiteral("description"),
                                                                            tipo->etiqueta(), {}, true));
    auto *fila = new QHBoxLayout;
    auto *izq = new QVBoxLayout;
    izq->setSpacing(2);
    const QString documento = e.terceroDocSnapshot.value_or(QString()).trimmed();
    QLabel *cliente = registradoTexto(
        cabecera,
        clienteDisplayKpi(documento, mapaNombreComercialPorRuc(m_bag.clientesController.items()),
                          e.terceroNombreSnapshot.value_or(QString())),
        false);
    cliente->setObjectName(QStringLiteral("registradoCliente"));
    izq->addWidget(cliente);
    if (!documento.isEmpty())
        izq->addWidget(registradoTexto(cabecera, documento, true));
    fila->addLayout(izq, 1);
    QLabel *fecha = registradoTexto(cabecera,
                                    e.fechaEmision.trimmed().isEmpty() ? QStringLiteral("—")
                                                                       : formatAppDateFromIsoString(e.fechaEmision),
                                    true);
    fecha->setAlignment(Qt::AlignRight | Qt::AlignTop);
    fila->addWidget(fecha, 0, Qt::AlignTop);
    // QLayout has no public addLayout, hence the cast to the type that registradoColumna created.
    static_cast<QVBoxLayout *>(cabecera->layout())->addLayout(fila);
    m_dinamico->addWidget(cabecera);

    // Comprobante
    auto *archivos = registradoColumna(host, 12);
    if (!tienePdf() || !tieneXml()) {
        QLabel *hint = registradoTexto(archivos, QStringLiteral("Tocá un recuadro para adjuntar el archivo que falte."),
                                       true);
        hint->setObjectName(QStringLiteral("registradoHintAdjuntar"));
        archivos->layout()->addWidget(hint);
    }
    archivos->layout()->addWidget(m_panelHost);
    // Needed because the host was hidden above and setParent also leaves a widget hidden.
    m_panelHost->show();
    m_dinamico->addWidget(registradoSeccion(host, archivos, QStringLiteral("folder_open"), QStringLiteral("Comprobante")));

    // Documento
    auto *doc = registradoColumna(host, 10);
    const QString moneda = e.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : e.moneda.trimmed();
    const QString condicion = e.formaPago.value_or(QString()).trimmed();
    doc->layout()->addWidget(registradoFila(doc, QStringLiteral("Expediente"), e.expedienteDisplay()));
    doc->layout()->addWidget(registradoFila(doc, QStringLiteral("Moneda"), moneda));
    doc->layout()->addWidget(registradoFila(doc, QStringLiteral("Condición de pago"),
                                            condicion.isEmpty() ? QStringLiteral("—") : condicion));
    // A blank due date drops the whole row, unlike the payment condition, which shows a dash.
    if (!e.fechaVencimiento.value_or(QString()).trimmed().isEmpty())
        doc->layout()->addWidget(registradoFila(doc, QStringLiteral("Fecha de vencimiento"),
                                                formatAppDateFromIsoString(e.fechaVencimiento)));
    m_dinamico->addWidget(registradoSeccion(host, doc, QStringLiteral("description"), QStringLiteral("Documento")));

    // Importes
    auto *imp = registradoColumna(host, 10);
    imp->layout()->addWidget(registradoFila(imp, QStringLiteral("Subtotal"), formatAppCurrency(e.subtotal, e.moneda)));
    imp->layout()->addWidget(registradoFila(imp, QStringLiteral("IGV"), formatAppCurrency(e.igv, e.moneda)));
    const Decimal cero;
    // Uses the same test as registradoDetraccionResumen, so its dash is not reached from here.
    if ((e.detraccionMonto && *e.detraccionMonto > cero) || (e.detraccionPorcentaje && *e.detraccionPorcentaje > cero))
        imp->layout()->addWidget(registradoFila(imp, QStringLiteral("Detracción"), registradoDetraccionResumen(e)));
    auto *divisor = new QFrame(imp);
    divisor->setFixedHeight(1);
    divisor->setStyleSheet(QStringLiteral("background: %1;").arg(theme.scheme.outlineVariant.name()));
    imp->layout()->addWidget(divisor);
    imp->layout()->addWidget(registradoFila(imp, QStringLiteral("Total"), formatAppCurrency(e.total, e.moneda), true));
    m_dinamico->addWidget(registradoSeccion(host, imp, QStringLiteral("payments"), QStringLiteral("Importes")));
}

// Returns the opened sheet, and through sheetOut the content, which is null if the content was
// never built.
ModuleSheet<bool> *showRegistradoExternoDetalleSheet(QWidget *context, const FacturacionEmitido &emitido,
                                                     const FacturacionSheetScopeBag &bag,
                                                     std::function<void(std::optional<bool>)> done,
                                                     RegistradoExternoDetalleSheet **sheetOut)
{
    FacturacionEmisionSheetShell::Heights heights;
    heights.initial = 0.88;
    RegistradoExternoDetalleSheet *made = nullptr;
    // Captures locals by reference, so it has to run before this function returns; made is also
    // read right after the sheet is opened.
    auto make = [&](ModuleSheet<bool> &sheet) {
        auto *content = new RegistradoExternoDetalleSheet(emitido, bag);
        content->cerrarCon = [&sheet](bool cambiado) { sheet.closeWith(cambiado); };
        made = content;
        return content;
    };
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(context, make, std::move(done), heights);
    if (sheet)
        closeFacturacionSheetWithScope(sheet, bag);
    if (sheetOut)
        *sheetOut = made;
    return sheet;
}
