/*
 * Shows one issued voucher in a sheet: a row taken from a listing is displayed at once and then
 * enriched with a detail fetched from the repository. Until the detail arrives, and if it fails,
 * the sheet works from the listed row; afterwards both are merged on demand, so the display, the
 * file actions and the note requests read the same document. Each state change ends in a full
 * rebuild of the dynamic column, which discards its temporary widgets and puts back the long-lived
 * sections for files, resending and notes when their conditions hold. The files panel loads its
 * PDF and thumbnail by itself, separately from the detail. Requests are coroutines, so code that
 * resumes after a wait checks that its widget still exists before touching it.
 */
#include "features/modules/facturacion/ui/emitidos/emitido_detalle_sheet.h"
#include "features/modules/facturacion/ui/emitidos/nota_documento_emitir_sheet.h"

#include "core/api/http.h"
#include "core/async/alive_guard.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/domain/emitido_detalle_reglas.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/facturacion/ui/shared/reenvio_outlined_button.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kEmitidoSnackMs = 4000;

// Cuts the first "Exception: " wherever it stands, not just at the start, and leaves text without
// it as it came. The 11 is the length of that marker with its colon and space: "Exception: sin
// red" becomes "sin red".
QString emitidoDetalleSinException(QString text)
{
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// Builds a wrapping label whose colour comes from the parent's theme, so the parent must be a real
// widget. With meta set the text uses the variant colour at 0.9 of the normal size.
QLabel *emitidoDetalleTexto(QWidget *parent, const QString &text, bool meta, int maxLines = 0)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    const KorvanColorScheme scheme = KorvanTheme::of(parent).scheme;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, meta ? scheme.onSurfaceVariant : scheme.onSurface);
    label->setPalette(pal);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * (meta ? 0.9 : 1.0));
    label->setFont(f);
    // Word wrap has no line limit of its own, so the cap is a maximum height worked out from the
    // scaled font. With a line spacing of 16 and maxLines 2 that is 34 pixels, and further lines
    // are cut off. Zero leaves the height free.
    if (maxLines > 0)
        label->setMaximumHeight(QFontMetrics(f).lineSpacing() * maxLines + 2);
    return label;
}

// The returned widget's layout is a QVBoxLayout, and callers cast layout() back to that type
// without a check. Changing the layout class here means changing those casts too.
QWidget *emitidoDetalleColumna(QWidget *parent, int spacing)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return w;
}

// One line of the voucher: its text on the left, quantity and total on the right. In compact form
// a description leads, with the code below it; otherwise the code leads in bold and the
// description is not shown. With no text for the main label, a dash takes its place.
QWidget *emitidoLineaItem(QWidget *parent, const DocumentoItem &item, const QString &moneda, bool compacto)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    const QString descripcion = item.descripcion.trimmed();
    const QString codigo = item.codigo.trimmed();
    QString principal = QStringLiteral("—");
    bool negrita = false;
    if (compacto && !descripcion.isEmpty())
        principal = descripcion;
    else if (!codigo.isEmpty()) {
        principal = codigo;
        negrita = true;
    }
    QLabel *main = emitidoDetalleTexto(w, principal, false);
    if (negrita) {
        QFont f = main->font();
        f.setWeight(QFont::DemiBold);
        main->setFont(f);
    }
    left->addWidget(main);
    if (compacto && !codigo.isEmpty())
        left->addWidget(emitidoDetalleTexto(w, codigo, true));
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    // The quantity is converted to a double for display alone, with two decimals and a point: 1.5
    // becomes "1.50" followed by the unit.
    QLabel *cantidad = emitidoDetalleTexto(w, QString::number(item.cantidad.toDouble(), 'f', 2) + QLatin1Char(' ')
                                                  + item.unidad, true);
    cantidad->setAlignment(Qt::AlignRight);
    QLabel *total = emitidoDetalleTexto(w, formatAppCurrency(item.total, moneda), false);
    total->setAlignment(Qt::AlignRight);
    QFont f = total->font();
    f.setWeight(QFont::DemiBold);
    total->setFont(f);
    right->addWidget(cantidad);
    right->addWidget(total);
    row->addLayout(right);
    return w;
}

// A titled section, named after its title so its owner and tests find it.
QWidget *emitidoDetalleSeccion(QWidget *context, QWidget *child, const QString &icon, const QString &title,
                               QWidget *trailing = nullptr)
{
    QWidget *s = FinanzasSheetTheme::groupedSection(context, child, icon, title, trailing);
    // The whole title goes into the name, so a title with a count gives a name that changes with
    // it, such as "emitidoSeccion:Líneas (3)".
    s->setObjectName(QStringLiteral("emitidoSeccion:") + title);
    return s;
}

} // namespace

// ---- Files panel

EmitidoComprobanteArchivosPanel::EmitidoComprobanteArchivosPanel(EmitidosRepository &repository, QWidget *parent)
    : QWidget(parent)
    , m_repository(repository)
{
    // The layout has to stay a QHBoxLayout, since reconstruir() casts layout() to that type when
    // it places the tiles.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
}

// May be called as often as the sheet rebuilds: the PDF is requested on the first call and when
// the id changes, while a repeated id just refreshes the stored document and the tiles. That is
// what keeps a rebuild from starting another download.
void EmitidoComprobanteArchivosPanel::setDocumento(const SunatDocumento &doc)
{
    // Compared before m_doc is overwritten, as the old id is needed here. m_primero makes the
    // first document count as new even if its id equals the one m_doc started with.
    const bool otro = m_primero || doc.id != m_doc.id;
    m_primero = false;
    m_doc = doc;
    if (otro) {
        m_pdf.reset();
        m_miniatura = QImage();
        m_mensaje.reset();
        cargar();
    }
    // Needed even after cargar(), which returns without a rebuild when there is nothing to
    // download.
    reconstruir();
}

void EmitidoComprobanteArchivosPanel::setXmlBusy(bool busy)
{
    m_xmlBusy = busy;
    reconstruir();
}

// Downloads the PDF, then renders its first page as the thumbnail. It does nothing for a document
// without a type, with an id of zero or less, or whose PDF cannot be downloaded.
QCoro::Task<void> EmitidoComprobanteArchivosPanel::cargar()
{
    if (!m_doc.tipoDocumento || m_doc.id <= 0 || !m_doc.puedeDescargarPdf())
        co_return;
    AliveGuard alive(this);
    // The id is kept so that an answer can be matched to the document it was asked for. After each
    // wait the panel may be gone or may show another document, and then the result is dropped. The
    // alive test comes first because m_doc belongs to the panel.
    const qint64 id = m_doc.id;
    m_loading = true;
    m_mensaje.reset();
    reconstruir();
    try {
        const QByteArray bytes = co_await m_repository.descargarPdf(id, *m_doc.tipoDocumento);
        if (!alive || id != m_doc.id)
            co_return;
        // An empty answer counts as no PDF: m_pdf stays unset, so the tile gets the message and no
        // open action.
        if (bytes.isEmpty()) {
            m_loading = false;
            m_mensaje = QStringLiteral("PDF no disponible");
            reconstruir();
            co_return;
        }
        // Stored before the thumbnail is rendered, so the bytes can still be opened if rendering
        // gives no image or throws.
        m_pdf = bytes;
        const std::optional<QByteArray> png = co_await renderPdfFirstPageThumbnail(bytes, 150, 210);
        if (!alive || id != m_doc.id)
            co_return;
        if (png)
            m_miniatura.loadFromData(*png, "PNG");
        m_loading = false;
    } catch (...) {
        if (!alive || id != m_doc.id)
            co_return;
        m_loading = false;
        // std::current_exception() has a value just while the exception is being handled, so the
        // text must be taken inside this block.
        m_mensaje = emitidoDetalleSinException(textoFalloFacturacion(std::current_exception()));
    }
    reconstruir();
}

// Describes both tiles from the current state and places them in the row. The signal goes out
// last, when the new tiles are already in place.
void EmitidoComprobanteArchivosPanel::reconstruir()
{
    FacturacionComprobanteArchivoMiniatura::Campos pdf;
    pdf.disponible = m_doc.puedeDescargarPdf();
    pdf.busy = m_loading;
    pdf.mensaje = m_mensaje;
    // The PDF can be opened once its bytes are here and a handler is set, so onAbrirPdf has to be
    // assigned before the rebuild that follows the download. The XML tile differs: it gets its
    // action without any bytes, and its handler is looked up on the click.
    if (m_pdf && onAbrirPdf) {
        // The action holds its own copy of the bytes, so it does not depend on m_pdf, which is
        // reset when another document comes in. QByteArray shares its data, so the copy is cheap.
        const QByteArray bytes = *m_pdf;
        pdf.onAbrir = [this, bytes] {
            if (onAbrirPdf)
                onAbrirPdf(bytes);
        };
    }

    FacturacionComprobanteArchivoMiniatura::Campos xml;
    xml.disponible = m_doc.puedeDescargarXml();
    xml.busy = m_xmlBusy;
    if (m_doc.puedeDescargarXml())
        xml.onAbrir = [this] {
            if (onAbrirXml)
                onAbrirXml();
        };
    colocarFacturacionArchivosTiles(static_cast<QHBoxLayout *>(layout()), this, std::move(pdf), std::move(xml),
                                    QPixmap::fromImage(m_miniatura), m_pdf && !m_pdf->isEmpty());
    emit cambio();
}

// ---- Sheet

EmitidoDetalleSheet::EmitidoDetalleSheet(SunatDocumento listado, const FacturacionSheetScopeBag &bag, QWidget *parent)
    : FacturacionEmisionSheetShell(listado.numeroCompleto, parent)
    , m_listado(std::move(listado))
    , m_bag(bag)
{
    m_body = new QWidget;
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(24);

    // This column is emptied on every rebuild. Sections that must outlive a rebuild are created as
    // children of m_body and are lent to the column, not built inside it.
    auto *dinamico = emitidoDetalleColumna(m_body, 24);
    m_dinamico = static_cast<QVBoxLayout *>(dinamico->layout());

    m_archivos = new EmitidoComprobanteArchivosPanel(m_bag.emitidosRepository, m_body);
    // The document is read on the click, so the names passed on include the detail if it has
    // arrived by then. The loader hands back the bytes already in memory, so opening the preview
    // does not ask the repository again.
    m_archivos->onAbrirPdf = [this](QByteArray bytes) {
        const SunatDocumento d = documento();
        FacturacionArchivoLoader loader = [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
        abrirPreviewPdfComprobanteSunat(this, d.numeroCompleto, loader, d.numeroCompleto, bytes, d.correlativo,
                                        d.serie);
    };
    m_archivos->onAbrirXml = [this] { abrirXml(); };
    m_seccionArchivos = emitidoDetalleSeccion(m_body, m_archivos, QStringLiteral("folder_open"),
                                                           QStringLiteral("Comprobante"));

    // The resend button needs a document type. For a row without one this section is not created,
    // which is why later uses of m_seccionSunat test it for null.
    if (m_listado.tipoDocumento) {
        auto onOk = [this] { onReenvioExitoso(); };
        auto onAviso = [this](const QString &texto, bool error) { mostrarSnack(texto, error); };
        m_reenvio = new ReenvioOutlinedButton(m_bag.emitidosRepository.reenvioService(), *m_listado.tipoDocumento,
                                              m_listado.id, m_listado.numeroCompleto, onOk, onAviso,
                                              &m_bag.empresaRepository, m_body);
        m_seccionSunat = emitidoDetalleSeccion(m_body, m_reenvio, QStringLiteral("cloud_sync"),
                                                            QStringLiteral("SUNAT"));
    }

    auto *cards = new QWidget(m_body);
    // One under the other: side by side they do not fit a narrow sheet.
    auto *cardsRow = new QVBoxLayout(cards);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    cardsRow->setSpacing(8);
    struct Nota
    {
        const char *codigo;
        QString titulo;
        QString subtitulo;
        const char *icono;
        FactDocumentType tipo;
    };
    const Nota notas[] = {
        {"NC", QStringLiteral("Nota de crédito"), QStringLiteral("Anulación, devolución o descuento"), "note_alt",
         FactDocumentType::notaCredito},
        {"ND", QStringLiteral("Nota de débito"), QStringLiteral("Intereses, penalidades o aumento"), "note_add",
         FactDocumentType::notaDebito},
    };
    for (const Nota &n : notas) {
        auto *card = new QPushButton(cards);
        card->setObjectName(QStringLiteral("emitidoNota") + QLatin1String(n.codigo));
        card->setText(QLatin1String(n.codigo) + QStringLiteral("  ") + n.titulo + QLatin1Char('\n') + n.subtitulo);
        card->setIcon(MaterialIcons::icon(QLatin1String(n.icono), KorvanTheme::of(this).scheme.primary));
        card->setIconSize(QSize(17, 17));
        card->setMinimumHeight(64);
        const KorvanColorScheme cs = KorvanTheme::of(this).scheme;
        card->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border-radius: 12px;"
                                           " background: %1; color: %2; border: 1px solid %3; }")
                                .arg(cs.surfaceContainerHigh.name(), cs.onSurface.name(), cs.outlineVariant.name()));
        // Copied out of the loop because the click comes after the local table has gone; capturing
        // the reference n would leave it dangling.
        const FactDocumentType tipo = n.tipo;
        // The signal carries the document as it is at the time of the click, merged with the
        // detail if there is one, not as it was when the card was built.
        connect(card, &QPushButton::clicked, this, [this, tipo] { emit emitirNotaSolicitada(documento(), tipo); });
        cardsRow->addWidget(card, 1);
    }
    m_seccionNotas = emitidoDetalleSeccion(m_body, cards, QStringLiteral("edit_note"),
                                                        QStringLiteral("Emitir nota"));

    // Shown by reconstruir() only where their conditions hold.
    for (QWidget *s : {m_seccionArchivos, m_seccionSunat, m_seccionNotas})
        if (s)
            s->hide();
    col->addWidget(dinamico);
    col->addStretch(1);
    setBody(m_body);
    // Comes after the panel's handlers are set, so its first tiles already see them. This first
    // call also starts the PDF download if the listed row allows one; the detail is requested
    // separately, from showEvent().
    m_archivos->setDocumento(documento());
    reconstruir();
}

// Merges anew on each call and returns a copy, so callers get the latest state but should hold the
// result if they need the same values throughout.
SunatDocumento EmitidoDetalleSheet::documento() const
{
    return m_detalle ? SunatDocumento::mergeListadoConDetalle(m_listado, *m_detalle) : m_listado;
}

// A widget can be shown several times, for instance after being hidden, so the flag limits this
// automatic request to the first time. Later attempts come from the retry action of the error
// panel.
void EmitidoDetalleSheet::showEvent(QShowEvent *event)
{
    FacturacionEmisionSheetShell::showEvent(event);
    if (m_iniciado)
        return;
    m_iniciado = true;
    // After the first frame: the listed row is on screen before any request.
    QTimer::singleShot(0, this, [this] { cargarDetalle(); });
}

// Runs on first show and on retry. A row without a type or with an id of zero or less is left as
// listed, with no request and no error.
QCoro::Task<void> EmitidoDetalleSheet::cargarDetalle()
{
    if (!m_listado.tipoDocumento || m_listado.id <= 0)
        co_return;
    AliveGuard alive(this);
    m_cargando = true;
    // Clearing the old error and rebuilding with m_cargando set takes the error panel away while a
    // retry runs, because that panel needs an error and no load in progress.
    m_error.reset();
    reconstruir();
    try {
        EmitidosRepository &repo = m_bag.emitidosRepository;
        const SunatDocumento detalle = co_await repo.obtenerDetalle(m_listado.id, *m_listado.tipoDocumento);
        if (!alive)
            co_return;
        m_detalle = detalle;
        // The controller receives the merged document, not the bare detail, so what the row
        // already knew takes part in the merge.
        m_bag.emitidosController.aplicarDetalleEnLista(SunatDocumento::mergeListadoConDetalle(m_listado, detalle));
        // Cleared before the rebuild, which reads it for the loading indicator and the lines
        // section. Listeners of detalleLeido then find the sheet already rebuilt.
        m_cargando = false;
        reconstruir();
        emit detalleLeido();
        // Leaves here because the code after the handler is the failure path and would rebuild a
        // second time.
        co_return;
    } catch (...) {
        if (!alive)
            co_return;
        m_error = emitidoDetalleSinException(textoFalloFacturacion(std::current_exception()));
    }
    m_cargando = false;
    reconstruir();
}

// Downloads the XML to disk under the voucher's number. It needs a type and an id of at least 1;
// otherwise it reports an error and leaves the busy state alone.
QCoro::Task<void> EmitidoDetalleSheet::abrirXml()
{
    const SunatDocumento d = documento();
    if (!d.tipoDocumento || d.id < 1) {
        MirethFeedback::error(QStringLiteral("No hay documento Fiscora para descargar."));
        co_return;
    }
    AliveGuard alive(this);
    m_xmlBusy = true;
    // The panel keeps a busy flag of its own and draws its tile from it, so both flags are set
    // before the wait and cleared together after it.
    m_archivos->setXmlBusy(true);
    EmitidosRepository &repo = m_bag.emitidosRepository;
    const qint64 id = d.id;
    const FactDocumentType tipo = *d.tipoDocumento;
    // Captures the repository, the id and the type but not the sheet, so running the loader does
    // not need the sheet to exist.
    FacturacionArchivoLoader loader = [&repo, id, tipo] { return repo.descargarXml(id, tipo); };
    co_await descargarComprobanteSunatEnDisco(this, QStringLiteral("xml"), d.numeroCompleto, loader, d.correlativo,
                                              d.serie);
    if (!alive)
        co_return;
    m_xmlBusy = false;
    m_archivos->setXmlBusy(false);
}

// Rebuilds the column, toggle button included, so it must not run inside that button's own click;
// the button defers the call.
void EmitidoDetalleSheet::alternarLineas()
{
    m_lineasExpandidas = !m_lineasExpandidas;
    reconstruir();
}

void EmitidoDetalleSheet::onReenvioExitoso()
{
    // The order matters. Closing may destroy the sheet along with m_bag, so the controller
    // reference is taken first and no member is used after cerrar(). The message also comes before
    // closing because it looks up the window through the sheet's parents.
    EmitidosController &controller = m_bag.emitidosController;
    mostrarSnack(QStringLiteral("Reenvío solicitado a SUNAT"), false);
    if (cerrar)
        cerrar();
    controller.refresh();
}

// Puts the message in the window behind the sheet so that it can outlast the sheet. Example: if
// the sheet sits in a dialog whose parent is a page of the main window, the first step finds the
// dialog and the second climbs from that page to the main window. It climbs one level at most; a
// window without a parent is used itself.
void EmitidoDetalleSheet::mostrarSnack(const QString &texto, bool error)
{
    QWidget *ventana = parentWidget() ? parentWidget()->window() : nullptr;
    if (!ventana || ventana == window())
        ventana = window();
    if (QWidget *raiz = ventana->parentWidget())
        ventana = raiz->window();
    MirethToastKind kind = error ? MirethToastKind::error() : MirethToastKind::success();
    kind.durationMs = kEmitidoSnackMs;
    kind.dismissible = false;
    new MirethSnackBar(ventana, kind, texto);
}

// Rebuilds title, loading state and content from the members alone, so callers change state first
// and then call this. The order of the blocks below is the order on screen.
void EmitidoDetalleSheet::reconstruir()
{
    const SunatDocumento d = documento();
    setLoading(m_cargando);
    titleView()->setText(d.numeroCompleto);
    while (QLayoutItem *item = m_dinamico->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The three lasting sections are hidden and kept, since they hold state such as the
            // loaded PDF. Everything else goes through deleteLater() and not delete, because a
            // rebuild can start from one of those very widgets: the retry action calls
            // cargarDetalle(), which rebuilds before its first wait.
            if (w == m_seccionArchivos || w == m_seccionSunat || w == m_seccionNotas)
                w->hide();
            else
                w->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller. Deleting the item does not
        // delete the widget it held, so the two are dealt with separately.
        delete item;
    }
    QWidget *host = m_dinamico->parentWidget();

    // Header
    auto *cabecera = emitidoDetalleColumna(host, 8);
    if (d.tipoDocumento)
        cabecera->layout()->addWidget(FinanzasSheetTheme::compactChoiceChip(
            cabecera, QStringLiteral("description"), d.tipoDocumento->etiqueta(), {}, true));
    auto *fila = new QHBoxLayout;
    auto *izq = new QVBoxLayout;
    QString cliente = d.cliente.displayNameTabla();
    if (const QString num = d.cliente.numDoc.trimmed(); !num.isEmpty())
        cliente += QStringLiteral(" · ") + num;
    izq->addWidget(emitidoDetalleTexto(cabecera, cliente, false, 2));
    if (const QString ref = d.referenciaAfectada(); !ref.isEmpty())
        izq->addWidget(emitidoDetalleTexto(cabecera, ref, true));
    fila->addLayout(izq, 1);
    auto *der = new QVBoxLayout;
    der->setSpacing(6);
    der->addWidget(new FacturacionSunatEstadoActual(d.sunatStatus, false, false, false, cabecera), 0, Qt::AlignRight);
    QLabel *fecha = emitidoDetalleTexto(cabecera, formatAppDateFromIsoString(d.fechaEmision), true);
    fecha->setAlignment(Qt::AlignRight);
    der->addWidget(fecha);
    fila->addLayout(der);
    static_cast<QVBoxLayout *>(cabecera->layout())->addLayout(fila);
    m_dinamico->addWidget(cabecera);

    // The error takes over when there is no detail to show; with a detail present, the data stays
    // on view. Returning here leaves the header and the panel alone, with the lasting sections
    // still hidden from the clearing above.
    if (m_error && !m_detalle && !m_cargando) {
        FacturacionListadoEstadoPanel::Campos campos;
        campos.tipo = FacturacionListadoEstadoTipo::errorGenerico;
        campos.mensaje = mensajeErrorFacturacionAmigable(*m_error);
        campos.onReintentar = [this] { cargarDetalle(); };
        auto *panel = new FacturacionListadoEstadoPanel(campos, host);
        panel->setObjectName(QStringLiteral("emitidoDetalleError"));
        panel->setMinimumHeight(320);
        m_dinamico->addWidget(panel);
        return;
    }

    if (d.puedeDescargarPdf() || d.puedeDescargarXml()) {
        // Passes on what the detail may have changed, such as which files can be downloaded. With
        // the id unchanged this does not start another download.
        m_archivos->setDocumento(d);
        m_dinamico->addWidget(m_seccionArchivos);
        m_seccionArchivos->show();
    }

    // Each row can be found by its label, as in "emitidoFila:Moneda", and carries its text in the
    // "valor" property, so the value can be read without knowing how the row is built.
    auto filaDe = [](QWidget *parent, const QString &label, const QString &value, bool enfasis = false,
                     bool apilada = false) {
        QWidget *row = FinanzasSheetTheme::detalleConsultaFila(parent, label, value, enfasis, apilada);
        row->setObjectName(QStringLiteral("emitidoFila:") + label);
        row->setProperty("valor", value);
        return row;
    };

    // Documento
    auto *docCol = emitidoDetalleColumna(host, 10);
    // The PEN fallback belongs to this row; the amounts below are formatted with d.moneda as it
    // came.
    docCol->layout()->addWidget(filaDe(docCol, QStringLiteral("Moneda"),
                                       d.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : d.moneda.trimmed()));
    docCol->layout()->addWidget(filaDe(docCol, QStringLiteral("Condición de pago"),
                                       d.formaPago.trimmed().isEmpty() ? QStringLiteral("—") : d.formaPago.trimmed()));
    if (const QString motivo = emitidoMotivoNotaTexto(d); !motivo.isEmpty())
        docCol->layout()->addWidget(filaDe(docCol, QStringLiteral("Motivo"), motivo));
    if (d.fechaVencimiento && !d.fechaVencimiento->trimmed().isEmpty())
        docCol->layout()->addWidget(
            filaDe(docCol, QStringLiteral("Fecha de vencimiento"), formatAppDateFromIsoString(d.fechaVencimiento)));
    if (const QString ref = d.referenciaAfectada(); !ref.isEmpty())
        docCol->layout()->addWidget(filaDe(docCol, QStringLiteral("Documento afectado"), ref));
    if (const std::optional<QString> desc = emitidoDescripcionDocumento(d))
        docCol->layout()->addWidget(filaDe(docCol, QStringLiteral("Descripción"), *desc, false, true));
    if (const std::optional<QString> obs = emitidoSunatObservacionUtil(d))
        docCol->layout()->addWidget(filaDe(docCol, QStringLiteral("Observación SUNAT"), *obs, false, true));
    m_dinamico->addWidget(
        emitidoDetalleSeccion(host, docCol, QStringLiteral("description"), QStringLiteral("Documento")));

    // Importes
    const SunatTotales &t = d.totales;
    const Decimal cero;
    auto *impCol = emitidoDetalleColumna(host, 10);
    impCol->layout()->addWidget(filaDe(impCol, QStringLiteral("Subtotal"), formatAppCurrency(t.subtotal, d.moneda)));
    const std::pair<const char *, Decimal> ops[] = {
        {"Op. gravadas", t.gravadas}, {"Op. exoneradas", t.exoneradas}, {"Op. inafectas", t.inafectas}};
    // These three appear when above zero, so an operation type with no amount takes no row.
    // Subtotal, IGV and Total are shown even at zero.
    for (const auto &[label, monto] : ops)
        if (monto > cero)
            impCol->layout()->addWidget(filaDe(impCol, QString::fromUtf8(label), formatAppCurrency(monto, d.moneda)));
    // The discount is stored as a positive amount and shown as a deduction: 10 is displayed as
    // minus 10. Zero gives no row.
    if (t.descuentoGlobal > cero)
        impCol->layout()->addWidget(filaDe(impCol, QStringLiteral("Descuento global"),
                                           formatAppCurrency(cero - t.descuentoGlobal, d.moneda)));
    impCol->layout()->addWidget(filaDe(impCol, QStringLiteral("IGV"), formatAppCurrency(t.igv, d.moneda)));
    if (const QString det = emitidoDetraccionResumen(d); !det.isEmpty())
        impCol->layout()->addWidget(filaDe(impCol, QStringLiteral("Detracción"), det));
    auto *divisor = new QFrame(impCol);
    divisor->setFixedHeight(1);
    divisor->setStyleSheet(QStringLiteral("background: %1;").arg(KorvanTheme::of(this).scheme.outlineVariant.name()));
    static_cast<QVBoxLayout *>(impCol->layout())->addSpacing(2);
    impCol->layout()->addWidget(divisor);
    static_cast<QVBoxLayout *>(impCol->layout())->addSpacing(2);
    impCol->layout()->addWidget(filaDe(impCol, QStringLiteral("Total"), formatAppCurrency(t.total, d.moneda), true));
    if (const QString son = d.leyenda.value_or(QString()).trimmed(); !son.isEmpty())
        impCol->layout()->addWidget(filaDe(impCol, QStringLiteral("Son"), son, false, true));
    m_dinamico->addWidget(
        emitidoDetalleSeccion(host, impCol, QStringLiteral("payments"), QStringLiteral("Importes")));

    if (const QString obs = d.observacion.value_or(QString()).trimmed(); !obs.isEmpty())
        m_dinamico->addWidget(emitidoDetalleSeccion(host, emitidoDetalleTexto(host, obs, false),
                                                                 QStringLiteral("notes"),
                                                                 QStringLiteral("Observaciones")));

    if (emitidoMostrarSeccionLineas(d, m_cargando)) {
        auto *linCol = emitidoDetalleColumna(host, 12);
        linCol->setObjectName(QStringLiteral("emitidoLineas"));
        // When collapsed, the section keeps its title, count and toggle around an empty column, so
        // it can be opened again.
        if (m_lineasExpandidas) {
            // No items can mean that the detail is still on its way or that it brought none, and
            // m_cargando tells the two apart.
            if (d.items.isEmpty()) {
                linCol->layout()->addWidget(emitidoDetalleTexto(
                    linCol,
                    m_cargando ? QStringLiteral("Cargando detalle…")
                               : QStringLiteral("No hay líneas en este resumen. Abrí el PDF para ver el detalle completo."),
                    true));
            } else {
                // Two or more lines use the compact form, which leads with descriptions; a single
                // line shows its code and no description.
                const bool compacto = d.items.size() > 1;
                for (int i = 0; i < d.items.size(); ++i) {
                    if (i > 0) {
                        auto *sep = new QFrame(linCol);
                        sep->setFixedHeight(1);
                        QColor c = KorvanTheme::of(this).scheme.outlineVariant;
                        c.setAlphaF(0.4);
                        sep->setStyleSheet(QStringLiteral("background: %1;").arg(c.name(QColor::HexArgb)));
                        linCol->layout()->addWidget(sep);
                    }
                    linCol->layout()->addWidget(emitidoLineaItem(linCol, d.items[i], d.moneda, compacto));
                }
            }
        }
        auto *toggle = new QToolButton(host);
        toggle->setObjectName(QStringLiteral("emitidoLineasToggle"));
        toggle->setAutoRaise(true);
        toggle->setIcon(MaterialIcons::icon(m_lineasExpandidas ? QStringLiteral("expand_less")
                                                               : QStringLiteral("expand_more"),
                                            KorvanTheme::of(this).scheme.onSurfaceVariant));
        // The zero timer lets the click finish before the rebuild replaces this button. Having the
        // sheet as its context drops the call if the sheet is destroyed first.
        connect(toggle, &QToolButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { alternarLineas(); }); });
        m_dinamico->addWidget(emitidoDetalleSeccion(
            host, linCol, QStringLiteral("list_alt"),
            QStringLiteral("Líneas (") + QString::number(d.items.size()) + QLatin1Char(')'), toggle));
    }

    // Two separate conditions: the section exists if the listed row had a type, and it is shown if
    // the current document qualifies, which can change once the detail arrives.
    if (m_seccionSunat && emitidoMuestraReenvio(d)) {
        m_dinamico->addWidget(m_seccionSunat);
        m_seccionSunat->show();
    }
    if (emitidoAdmiteNotas(d)) {
        m_dinamico->addWidget(m_seccionNotas);
        m_seccionNotas->show();
    }
}

// Opens the sheet and returns its handle, or null if none was opened. A successful resend closes
// it with the answer true.
ModuleSheet<bool> *showEmitidoDetalleSheet(QWidget *context, const SunatDocumento &documento,
                                           const FacturacionSheetScopeBag &bag, EmitidoDetalleSheet **sheetOut)
{
    FacturacionEmisionSheetShell::Heights heights;
    heights.initial = 0.85;
    EmitidoDetalleSheet *made = nullptr;
    // Captures locals by reference, so it is meant to run during the opening call below, which is
    // also when made gets its value. The handlers it installs outlive this function, so the note
    // handler takes its own copy of the bag.
    auto make = [&](ModuleSheet<bool> &sheet) {
        auto *content = new EmitidoDetalleSheet(documento, bag);
        content->cerrar = [&sheet] { sheet.closeWith(true); };
        // The note sheet opens over the detail, which stays open beneath it.
        QObject::connect(content, &EmitidoDetalleSheet::emitirNotaSolicitada, content,
                         [content, bag](const SunatDocumento &origen, FactDocumentType tipoNota) {
                             // The flag picks the kind of note: true for a credit note, false for
                             // a debit note.
                             NotaDocumentoEmitirSheet::abrir(content, bag, tipoNota == FactDocumentType::notaCredito,
                                                             origen);
                         });
        made = content;
        return content;
    };
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(context, make, {}, heights);
    if (sheet)
        closeFacturacionSheetWithScope(sheet, bag);
    // The caller receives the content widget, or null if it was not created, so the pointer is
    // written in both cases.
    if (sheetOut)
        *sheetOut = made;
    return sheet;
}
