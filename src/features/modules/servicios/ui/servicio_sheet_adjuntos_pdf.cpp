/*
 * Builds one PDF from a service's attachments and runs the guided flow that issues a
 * weights-and-measures certificate. The merge path filters the attachments, downloads them through
 * the controller, joins them, asks where to save and writes the file. The certificate path fetches
 * a proposal, lets the user confirm the weight and add a signature, shows a preview and only then
 * saves. One shared flow object carries weight text and signature state between the dialog, a
 * detached upload and the sheet's coroutine, so it outlives the widgets. After a wait, code checks
 * that the sheet or controller still exists before using it.
 */
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_pdf.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/io/save_file.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_tab.h"
#include "features/general/media/pdf_bytes.h"
#include "features/finance/ui/finanzas_pdf_merge.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/pdf_preview_dialog.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QDebug>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

// The attachments merged into one PDF, and the weights-and-measures certificate.

namespace {

const QString kAdjPdfTag = QStringLiteral("[mergeAdjuntosPdf]");
const QString kAdjPdfTitulo = QStringLiteral("Constancia de pesos y medidas");

// A failed download is nothing to merge, never the end of the merge.
QCoro::Task<std::optional<QByteArray>> adjPdfCargar(QPointer<ServiciosController> servicios, qint64 idServicio,
                                                    qint64 idArchivo)
{
    std::optional<QByteArray> bytes;
    if (!servicios)
        co_return bytes;
    try {
        bytes = co_await servicios->downloadAdjunto(idServicio, idArchivo);
    } catch (const CancelledException &) {
        throw; // The login ended: the merge stops with it rather than go on without the file.
    } catch (...) {
        // The message is read from the exception still being handled, so this call has to stay
        // inside the catch block.
        qDebug().noquote() << kAdjPdfTag << "descarga adj" << idArchivo << ":"
                           << describeException(std::current_exception());
        bytes.reset();
    }
    co_return bytes;
}

// Everything one certificate run keeps.
struct AdjPdfConstanciaFlujo
{
    qint64 idServicio = 0;
    ConstanciaPesosMedidasPropuesta propuesta;
    // Starts as a copy of the proposal's flag and turns true after an upload. The proposal itself
    // stays as it was received, so the panel must read this field and not the one inside
    // propuesta.
    bool tieneFirma = false;
    // The raw text of the weight field, kept unparsed while the user types. It becomes a number
    // only after the dialog was accepted, so half-typed or invalid text may stand here.
    QString pesoTexto;
};

// The weight dialog's body: it shows the signature state anew when it changes.
class AdjPdfPesoPanel : public QWidget
{
public:
    explicit AdjPdfPesoPanel(std::shared_ptr<AdjPdfConstanciaFlujo> flujo)
        : m_flujo(std::move(flujo))
    {
        setObjectName(QStringLiteral("constanciaPesoPanel"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(28, 28);
        header->addWidget(m_icon);
        m_title = new QLabel(kAdjPdfTitulo, this);
        m_title->setObjectName(QStringLiteral("constanciaPesoTitulo"));
        m_title->setWordWrap(true);
        header->addWidget(m_title, 1);
        column->addLayout(header);

        m_fuente = new QLabel(fuentePesoBrutoLabel(m_flujo->propuesta.fuentePb), this);
        m_fuente->setObjectName(QStringLiteral("constanciaPesoFuente"));
        m_fuente->setWordWrap(true);
        column->addWidget(m_fuente);

        // Decides two texts: the warning that no weight was found, and whether the help line asks
        // for a value or merely offers to adjust the proposed one.
        const bool requiere = m_flujo->propuesta.requierePbUsuario;
        m_aviso = new QLabel(QStringLiteral("No se detectó el peso bruto en las guías. Ingrésalo para continuar."), this);
        m_aviso->setObjectName(QStringLiteral("constanciaPesoAviso"));
        m_aviso->setWordWrap(true);
        // Shown by its parent, never before: a label shown on its own is polished
        // early, and the style sheet puts that palette back over the theme's later.
        if (!requiere)
            m_aviso->hide();
        column->addWidget(m_aviso);

        m_fieldLabel = new QLabel(QStringLiteral("Peso bruto transportado"), this);
        column->addWidget(m_fieldLabel);
        auto *fieldRow = new QHBoxLayout;
        fieldRow->setSpacing(8);
        // The field is filled before textChanged is connected, which loses nothing because the
        // flow already holds this same text.
        m_peso = new QLineEdit(m_flujo->pesoTexto, this);
        m_peso->setObjectName(QStringLiteral("constanciaPesoCampo"));
        m_peso->setPlaceholderText(QStringLiteral("Ej. 32.50"));
        m_peso->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        fieldRow->addWidget(m_peso, 1);
        m_sufijo = new QLabel(QStringLiteral("TN"), this);
        fieldRow->addWidget(m_sufijo);
        column->addLayout(fieldRow);
        m_ayuda = new QLabel(requiere ? QStringLiteral("Revisa la guía y escribe el peso bruto total.")
                                      : QStringLiteral("Puedes ajustar el valor antes de generar."),
                             this);
        m_ayuda->setObjectName(QStringLiteral("constanciaPesoAyuda"));
        m_ayuda->setWordWrap(true);
        column->addWidget(m_ayuda);
        // The text travels with the flow, so nothing reads the field once the dialog is gone.
        connect(m_peso, &QLineEdit::textChanged, this, [this](const QString &text) { m_flujo->pesoTexto = text; });

        m_firma = new QLabel(this);
        m_firma->setObjectName(QStringLiteral("constanciaFirmaEstado"));
        m_firma->setWordWrap(true);
        column->addWidget(m_firma);
        m_subir = new QPushButton(QStringLiteral("Subir firma / sello"), this);
        m_subir->setObjectName(QStringLiteral("constanciaSubirFirma"));
        setKorvanStyleVariant(m_subir, KorvanStyleVariant::outlinedButton);
        column->addWidget(m_subir);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        m_cancelar->setObjectName(QStringLiteral("constanciaPesoCancelar"));
        setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::textButton);
        m_continuar = new QPushButton(this);
        m_continuar->setObjectName(QStringLiteral("constanciaPesoContinuar"));
        setKorvanStyleVariant(m_continuar, KorvanStyleVariant::filledButton);
        actions->addWidget(m_cancelar, 1);
        actions->addWidget(m_continuar, 1);
        column->addSpacing(4);
        column->addLayout(actions);
        // Enter in the field answers yes by itself; no button may take it over.
        for (QPushButton *b : {m_subir, m_cancelar, m_continuar})
            b->setAutoDefault(false);

        // Both calls stay at the end: the label and button pointers have no initial value, and
        // applyTheme() and refresh() dereference them. refresh() also gives the signature label
        // and the continue button their first text.
        followKorvanTheme(this, [this] { applyTheme(); });
        refresh();
    }

    QLineEdit *peso() const { return m_peso; }
    QPushButton *subir() const { return m_subir; }
    QPushButton *cancelar() const { return m_cancelar; }
    QPushButton *continuar() const { return m_continuar; }

    // After the signature state changed.
    void refresh()
    {
        const bool firma = m_flujo->tieneFirma;
        m_firma->setText(firma ? QStringLiteral("Firma / sello del cliente listo.")
                               : QStringLiteral("Sin firma/sello: la constancia saldrá sin firma, o súbela ahora."));
        // The upload needs a client to attach the signature to, so the button appears only while
        // the signature is missing and the proposal names a client. With a signature present, or
        // no client, it stays hidden.
        m_subir->setVisible(!firma && m_flujo->propuesta.idCliente.has_value());
        m_continuar->setText(firma ? QStringLiteral("Continuar") : QStringLiteral("Continuar sin firma"));
        // Hiding the button or changing the wrapped text alters the height the panel wants, so the
        // layout around it is told to ask again.
        updateGeometry();
    }

private:
    // Reads the theme afresh on each call and sets the colours and the icon pixmap again. The
    // pixmap is rendered for the current device pixel ratio, so it has to be made here and not
    // cached from an earlier theme.
    void applyTheme()
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("balance"), 28, KorvanTheme::brandIconColor(this),
                                                devicePixelRatioF()));
        KorvanTheme::moduleSheetTitleStyle(this).withSize(t.text.titleMedium.size).withWeight(800)
            .withColor(t.scheme.onSurface).applyTo(m_title);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_fuente);
        t.text.bodySmall.withWeight(600).withColor(t.scheme.error).applyTo(m_aviso);
        t.text.labelMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_fieldLabel);
        t.text.labelLarge.withWeight(700).withColor(t.scheme.onSurfaceVariant).applyTo(m_sufijo);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_ayuda);
        t.text.bodySmall.withColor(t.scheme.onSurface).applyTo(m_firma);
    }

    std::shared_ptr<AdjPdfConstanciaFlujo> m_flujo;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_fuente;
    QLabel *m_aviso;
    QLabel *m_fieldLabel;
    QLineEdit *m_peso;
    QLabel *m_sufijo;
    QLabel *m_ayuda;
    QLabel *m_firma;
    QPushButton *m_subir;
    QPushButton *m_cancelar;
    QPushButton *m_continuar;
};

// Lets the user pick an image or document, uploads it as the client's signature and marks the flow
// as signed. It runs detached from the dialog: the panel is held weakly and may vanish at any
// wait, while the flow is held strongly. A cancelled pick ends it silently.
QCoro::Task<void> adjPdfSubirFirma(QPointer<ServiciosController> servicios, QPointer<AdjPdfPesoPanel> panel,
                                   std::shared_ptr<AdjPdfConstanciaFlujo> flujo)
{
    if (!flujo->propuesta.idCliente)
        co_return;
    const std::function<void(const QString &)> rechazo = [](const QString &text) { MirethFeedback::warning(text); };
    std::optional<LocalPickedFile> file;
    {
        QCoro::Task<std::optional<LocalPickedFile>> picking = pickLocalDocument(true, false, rechazo, panel);
        file = co_await std::move(picking);
    }
    if (!file)
        co_return;
    const QString prefijo = QStringLiteral("No se pudo subir la firma: ");
    if (!servicios) {
        // Passes the same wording firmaUploadError() looks for, so a controller that is already
        // gone gives the advice to reopen the service instead of a technical text.
        MirethFeedback::error(prefijo + firmaUploadError(QStringLiteral("ServiciosController not found")));
        co_return;
    }
    // The client's controller is the owner: it goes with the login, the panel may go before.
    const AliveGuard alive(servicios.data());
    OperationOptions options;
    options.words = [prefijo](const std::exception_ptr &error) {
        return prefijo + firmaUploadError(describeException(error));
    };
    options.showFailure = &MirethFeedback::error;
    const qint64 idCliente = *flujo->propuesta.idCliente;
    // Captures copies of the picked file and the client id, so the upload does not depend on
    // locals or on the panel. The outcome tells below whether it went through.
    std::function<QCoro::Task<QJsonObject>()> work = [servicios, elegido = *file, idCliente] {
        return servicios->uploadFirmaSelloCliente(elegido.bytes, elegido.name, idCliente);
    };
    QCoro::Task<OperationOutcome<QJsonObject>> uploading = runOperation<QJsonObject>(alive, options, work);
    const OperationOutcome<QJsonObject> outcome = co_await std::move(uploading);
    if (!outcome.done())
        co_return;
    // The flag is set whether or not the panel still exists; only the redraw depends on it. The
    // order matters, since refresh() reads the flag to choose its texts.
    flujo->tieneFirma = true;
    if (panel)
        panel->refresh();
    MirethFeedback::success(QStringLiteral("Firma / sello guardado para el cliente."));
}

// Yes when the user goes on; false when cancelled or dismissed.
QCoro::Task<bool> adjPdfDialogoPeso(QWidget *context, QPointer<ServiciosController> servicios,
                                    std::shared_ptr<AdjPdfConstanciaFlujo> flujo)
{
    auto *panel = new AdjPdfPesoPanel(flujo);
    const QPointer<AdjPdfPesoPanel> panelPtr(panel);
    QObject::connect(panel->subir(), &QPushButton::clicked, panel, [servicios, panelPtr, flujo] {
                         // Started without waiting, so the dialog stays usable during the upload
                         // and the user may go on before it ends. The connection belongs to the
                         // panel and is dropped with it.
                         startDetached(adjPdfSubirFirma(servicios, panelPtr, flujo), kAdjPdfTag);
                     });
    KorvanSurface *shell = KorvanPanels::serviciosGlassPanelShell(nullptr, panel, QMargins(22, 20, 22, 16));
    // Places the panel in the middle of the window, at most 380 wide with 24 px free on each side.
    // A window 800 wide gives width 380 at x = 210; one 400 wide gives 352 at x = 24. Height
    // follows the content, because wrapped labels grow as the width shrinks, but stops at the
    // window height less 48.
    auto *route = new ModalPanelRoute(context, shell, [shell](const QSize &window) {
        const int width = std::max(0, std::min(380, window.width() - 48));
        const int wanted = shell->hasHeightForWidth() ? shell->heightForWidth(width) : shell->sizeHint().height();
        const int height = std::min(wanted, std::max(0, window.height() - 48));
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(QStringLiteral("constanciaPesoDialog"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel->cancelar(), &QPushButton::clicked, route, [route] { route->done(QDialog::Rejected); });
    QObject::connect(panel->continuar(), &QPushButton::clicked, route, [route] { route->done(QDialog::Accepted); });
    // Enter in the field counts as the continue button. The weight is not checked at this point,
    // so a blank or wrong value also closes the dialog and is refused by the caller.
    QObject::connect(panel->peso(), &QLineEdit::returnPressed, route, [route] { route->done(QDialog::Accepted); });
    route->open();
    // The field takes the focus only when the user has to supply the weight. With a proposed
    // weight the focus is left where the route put it.
    if (flujo->propuesta.requierePbUsuario || !flujo->propuesta.pbTransportadoTn)
        panel->peso()->setFocus(Qt::OtherFocusReason);
    // A wait that ends without a result code counts as a no, the same as cancelling.
    const std::optional<int> code = co_await awaitDialogFinished(route);
    co_return code && *code == QDialog::Accepted;
}

// Yes for "Guardar"; "Cancelar", the close control and a tap outside are no.
QCoro::Task<bool> adjPdfPreviewGuardar(QWidget *context, QByteArray pdf)
{
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("constanciaPreviewCancelar"));
    setKorvanStyleVariant(cancelar, KorvanStyleVariant::outlinedButton);
    // The filled button's text colour comes from the style sheet, not the palette.
    auto *guardar = new QPushButton(MaterialIcons::icon(QStringLiteral("save"), KorvanTheme::of(context).scheme.onPrimary),
                                    QStringLiteral("Guardar"));
    guardar->setObjectName(QStringLiteral("constanciaPreviewGuardar"));
    setKorvanStyleVariant(guardar, KorvanStyleVariant::filledButton);
    PdfPreviewConfig config;
    config.bytes = bytesParaPdfEngine(pdf);
    config.title = kAdjPdfTitulo;
    config.footerActions = {cancelar, guardar};
    ModalPanelRoute *route = PdfPreviewDialog::open(context, std::move(config));
    route->setObjectName(QStringLiteral("constanciaPreviewRoute"));
    // A code of its own, apart from QDialog::Rejected (0) and QDialog::Accepted (1). Any other way
    // of closing the preview, even one that reports Accepted, therefore does not save.
    constexpr int kGuardar = 101;
    QObject::connect(cancelar, &QPushButton::clicked, route, [route] { route->done(QDialog::Rejected); });
    QObject::connect(guardar, &QPushButton::clicked, route, [route] { route->done(kGuardar); });
    const std::optional<int> code = co_await awaitDialogFinished(route);
    co_return code && *code == kGuardar;
}

} // namespace

QString nombrePdfAdjuntosUnidos(const std::optional<QString> &codigo, qint64 idServicio)
{
    static const QRegularExpression otros(QStringLiteral("[^A-Za-z0-9_.\\-]+"));
    // The trim comes before the empty test, so a code of blanks falls back to the id: service 42
    // gives "servicio_42_adjuntos.pdf".
    QString base = codigo.value_or(QString()).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("servicio_") + QString::number(idServicio);
    // A whole run becomes one underscore: "OS 12/A" gives "OS_12_A_adjuntos.pdf". Accented letters
    // are outside the allowed set and are replaced too.
    base.replace(otros, QStringLiteral("_"));
    return base + QStringLiteral("_adjuntos.pdf");
}

QCoro::Task<std::optional<QByteArray>> mergeAdjuntosOrderedPdf(ServiciosController &servicios, qint64 idServicio,
                                                               QList<ServicioAdjunto> adjuntos)
{
    // The reference is turned into a weak pointer because the loaders below are called later,
    // while the merge is running, and the controller may be gone by then.
    const QPointer<ServiciosController> controller(&servicios);
    QList<FinanzasDocumentoItem> items;
    for (const ServicioAdjunto &a : std::as_const(adjuntos)) {
        FinanzasDocumentoItem item;
        // The hub's lines then read "PDF adj 17: …", "página 2 adj 17: …".
        item.id = QStringLiteral("adj ") + QString::number(a.idArchivo);
        item.titulo = a.nombreOriginal.value_or(QString());
        item.mimeType = a.mimeType;
        const qint64 idArchivo = a.idArchivo;
        // Each loader holds only the weak pointer and two ids. Building the list downloads
        // nothing; a document is fetched when the merge calls its loader.
        item.cargarBytes = [controller, idServicio, idArchivo] { return adjPdfCargar(controller, idServicio, idArchivo); };
        items.append(item);
    }
    FinanzasMergeOptions options;
    options.includeBanner = false;
    options.includeDocumentTitleInBanner = false;
    options.omitirFallidos = true;
    options.pixelesTruncados = true;
    options.etiquetaLog = kAdjPdfTag;
    QCoro::Task<std::optional<QByteArray>> merging = mergeFinanzasDocumentosTodoPdf(std::move(items), std::move(options));
    const std::optional<QByteArray> pdf = co_await std::move(merging);
    co_return pdf;
}

ConstanciaPesosMedidasPropuesta ConstanciaPesosMedidasPropuesta::fromJson(const QJsonObject &json)
{
    ConstanciaPesosMedidasPropuesta p;
    const QJsonValue pb = json.value(QStringLiteral("pb_transportado_tn"));
    // Only a JSON number is taken. A weight sent as text, null or left out stays unset, which
    // gives an empty field in the dialog.
    if (pb.isDouble())
        p.pbTransportadoTn = pb.toDouble();
    const QJsonValue fuente = json.value(QStringLiteral("fuente_pb"));
    // Values of other simple types are kept as text instead of being dropped, so 1 becomes "1".
    // fuentePesoBrutoLabel() has no wording for such a text and answers with its general sentence,
    // as it does for an empty one.
    if (fuente.isString())
        p.fuentePb = fuente.toString();
    else if (fuente.isDouble())
        p.fuentePb = QString::number(fuente.toDouble());
    else if (fuente.isBool())
        p.fuentePb = fuente.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Compared with a literal true, so 1, "true", null and a missing key all read as false.
    p.requierePbUsuario = json.value(QStringLiteral("requiere_pb_usuario")) == QJsonValue(true);
    const QJsonValue cliente = json.value(QStringLiteral("id_cliente"));
    if (cliente.isDouble())
        p.idCliente = qint64(cliente.toDouble());
    p.tieneFirma = json.value(QStringLiteral("tiene_firma")) == QJsonValue(true);
    return p;
}

QString ConstanciaPesosMedidasPropuesta::pesoTextoInicial() const
{
    // The two decimals also bound what is sent back: a proposal of 32.456 shows as "32.46", and
    // accepting it unchanged parses to 32.46. A proposal of 0.004 shows as "0.00", which the
    // parser then refuses.
    return pbTransportadoTn ? QString::number(*pbTransportadoTn, 'f', 2) : QString();
}

QString fuentePesoBrutoLabel(const QString &fuente)
{
    // Only case is ignored. Surrounding blanks are not trimmed, so a padded code gets the general
    // sentence.
    const QString f = fuente.toLower();
    if (f == QLatin1String("guia_remitente"))
        return QStringLiteral("Tomado de la guía remitente");
    if (f == QLatin1String("guia_transportista"))
        return QStringLiteral("Tomado de la guía transportista");
    if (f == QLatin1String("servicio_peso_bruto"))
        return QStringLiteral("Tomado del peso bruto del servicio");
    return QStringLiteral("Confirma o ingresa el peso bruto transportado en toneladas");
}

std::optional<double> pesoBrutoTransportadoDe(const QString &texto)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

QString firmaUploadError(const QString &failureText)
{
    // Both parts must occur, and only "not found" ignores case. Any other failure text is passed
    // on unchanged.
    if (failureText.contains(QLatin1String("ServiciosController"))
        && failureText.contains(QLatin1String("not found"), Qt::CaseInsensitive))
        return QStringLiteral("cierra la ficha, vuelve a abrir el servicio y reintenta (hace falta recargar la app).");
    return failureText;
}

// Checks that there is something to merge, then hands the whole job to unirYGuardarAdjuntos() as
// one operation, so a failure in the merge, the file dialog or the write is reported with the same
// prefix. Nothing starts while the form is saving.
QCoro::Task<void> ServicioSheet::descargarTodosAdjuntosPdf()
{
    if (m_form->guardando())
        co_return;
    // Uses the same filter as the tab's list, so in operator mode the financial documents hidden
    // there do not reach the merged PDF either.
    const QList<ServicioAdjunto> visibles =
        servicio_adjuntos::visibles(m_adjuntos.value_or(QList<ServicioAdjunto>{}), m_modoOperador);
    if (visibles.isEmpty() || !m_form->idServicio()) {
        MirethFeedback::warning(QStringLiteral("No hay adjuntos para descargar."));
        co_return;
    }
    const AliveGuard alive(this);
    const qint64 id = *m_form->idServicio();
    const QString sugerido = nombrePdfAdjuntosUnidos(m_servicio ? m_servicio->codigo : std::nullopt, id);
    const OperationOptions options = opcionesAviso(QStringLiteral("Error al generar o guardar: "));
    std::function<QCoro::Task<void>()> work = [this, id, visibles, sugerido] {
        return unirYGuardarAdjuntos(id, visibles, sugerido);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Takes the list and the name by value because the coroutine outlives the call that started it. It
// keeps its own guard, since the sheet can close during the merge or while the file dialog is
// open.
QCoro::Task<void> ServicioSheet::unirYGuardarAdjuntos(qint64 id, QList<ServicioAdjunto> visibles, QString sugerido)
{
    const AliveGuard alive(this);
    QCoro::Task<std::optional<QByteArray>> merging = mergeAdjuntosOrderedPdf(m_servicios, id, visibles);
    const std::optional<QByteArray> pdf = co_await std::move(merging);
    if (!alive)
        co_return;
    if (!pdf || pdf->isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudo generar el PDF."));
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = pickSaveFilePath(
        this, QStringLiteral("Guardar adjuntos del servicio"), sugerido, QStringList{QStringLiteral("pdf")});
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!alive)
        co_return;
    // A dismissed dialog and a blank path are treated alike: the merged PDF is dropped and nothing
    // is written.
    if (!chosen || chosen->trimmed().isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No se eligió ubicación para guardar"));
        co_return;
    }
    QCoro::Task<std::optional<QString>> writing = persistSaveFileBytes(*pdf, sugerido, *chosen);
    const std::optional<QString> path = co_await std::move(writing);
    // The file has been handled by this point, so a closed sheet only loses the message. Without a
    // path no success is claimed.
    if (alive && path)
        MirethFeedback::success(QStringLiteral("PDF guardado: ") + *path);
}

// Runs the certificate in fixed steps: proposal, weight, preview, confirmation, saving. Nothing is
// stored as a certificate before the last step, so leaving at an earlier one keeps no certificate,
// though a signature uploaded on the way stays with the client.
QCoro::Task<void> ServicioSheet::generarConstanciaPesosMedidas()
{
    if (!m_form->idServicio() || m_form->guardando())
        co_return;
    const AliveGuard alive(this);
    // The sheet and the controller are watched separately, because either can go first while a
    // dialog is open.
    const QPointer<ServiciosController> servicios(&m_servicios);
    auto flujo = std::make_shared<AdjPdfConstanciaFlujo>();
    flujo->idServicio = *m_form->idServicio();

    const OperationOptions preparar = opcionesAviso(QStringLiteral("No se pudo preparar la constancia: "));
    std::function<QCoro::Task<QJsonObject>()> asking = [servicios, id = flujo->idServicio] {
        return servicios->constanciaPesosMedidasPropuesta(id);
    };
    QCoro::Task<OperationOutcome<QJsonObject>> proposing = runOperation<QJsonObject>(alive, preparar, asking);
    const OperationOutcome<QJsonObject> propuesta = co_await std::move(proposing);
    if (!propuesta.done())
        co_return;
    // The outcome's value may be dereferenced only after done() was checked. The two fields after
    // it seed the dialog from the proposal.
    flujo->propuesta = ConstanciaPesosMedidasPropuesta::fromJson(*propuesta.value);
    flujo->tieneFirma = flujo->propuesta.tieneFirma;
    flujo->pesoTexto = flujo->propuesta.pesoTextoInicial();

    QCoro::Task<bool> weighing = adjPdfDialogoPeso(this, servicios, flujo);
    const bool seguir = co_await std::move(weighing);
    // Read from the flow because the dialog and its field may already be deleted once the wait
    // returns.
    const QString texto = flujo->pesoTexto;
    if (!seguir || !alive || !servicios)
        co_return;
    // The dialog is closed by now, so an unreadable weight ends the run with a warning and the
    // user starts again from the button.
    const std::optional<double> peso = pesoBrutoTransportadoDe(texto);
    if (!peso) {
        MirethFeedback::warning(QStringLiteral("Indica un peso bruto transportado válido en TN."));
        co_return;
    }

    const OperationOptions previsualizar = opcionesAviso(QStringLiteral("No se pudo generar la vista previa: "));
    std::function<QCoro::Task<QByteArray>()> rendering = [servicios, id = flujo->idServicio, pb = *peso] {
        return servicios->constanciaPesosMedidasPreview(id, pb);
    };
    QCoro::Task<OperationOutcome<QByteArray>> previewing = runOperation<QByteArray>(alive, previsualizar, rendering);
    const OperationOutcome<QByteArray> vista = co_await std::move(previewing);
    if (!vista.done() || vista.value->isEmpty())
        co_return;
    // These bytes serve twice: they are shown for confirmation, then handed to guardarConstancia()
    // so the sheet need not download the new document.
    const QByteArray preview = *vista.value;

    QCoro::Task<bool> confirming = adjPdfPreviewGuardar(this, preview);
    const bool guardar = co_await std::move(confirming);
    if (!guardar || !alive || !servicios)
        co_return;

    const OperationOptions archivar = opcionesAviso(QStringLiteral("No se pudo guardar la constancia: "));
    // The id, the weight and the bytes are copied into the work. The weight is the one the preview
    // was made with, so what is saved matches what the user confirmed.
    std::function<QCoro::Task<void>()> saving = [this, id = flujo->idServicio, pb = *peso, preview] {
        return guardarConstancia(id, pb, preview);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, archivar, saving);
    co_await std::move(running);
}

QCoro::Task<void> ServicioSheet::guardarConstancia(qint64 id, double peso, QByteArray preview)
{
    const AliveGuard alive(this);
    const QPointer<ServiciosController> servicios(&m_servicios);
    // Saving sends the id and weight, not the preview bytes; the answer carries the id of the
    // stored file.
    QCoro::Task<QJsonObject> saving = servicios->constanciaPesosMedidasGuardar(id, peso);
    const QJsonObject answer = co_await std::move(saving);
    if (!alive || !servicios)
        co_return;
    const QJsonValue idArchivo = answer.value(QStringLiteral("id_archivo"));
    // Without a numeric file id there is no key to cache under. The caching is skipped, but the
    // list is still fetched and the success shown.
    if (idArchivo.isDouble()) {
        const qint64 archivo = qint64(idArchivo.toDouble());
        // The new certificate's thumbnail and preview come from these bytes, not a download.
        servicios->seedAdjuntoDownloadCache(id, archivo, preview);
        // Any thumbnail kept under this id is dropped after the new bytes are in the cache and
        // before the list is fetched, so rows built from the fresh list do not pick up an old
        // picture.
        dropServicioAdjuntoThumb(id, archivo);
    }
    QCoro::Task<void> listing = fetchAdjuntosList(id);
    co_await std::move(listing);
    if (!alive)
        co_return;
    MirethFeedback::success(QStringLiteral("Constancia de pesos y medidas guardada."));
}
