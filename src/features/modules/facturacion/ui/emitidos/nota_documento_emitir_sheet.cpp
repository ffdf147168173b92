/*
 * Shows the form for a credit or debit note on an already issued document and sends the note. The
 * constructor turns the source document into editable lines, then loads the reasons and series,
 * and sending waits for that load. What the user picks or types is kept in members; choices
 * rebuild the whole body from them, while typing updates at most the totals. Sending runs through
 * emitir, which checks and builds the payload, then enviar, then seguir, which reads the result. A
 * result that stays unknown blocks further sending until a new look-up settles it, and a signal
 * with true or false closes the sheet.
 */
#include "features/modules/facturacion/ui/emitidos/nota_documento_emitir_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/comprobantes/services/nota_emision_control.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Gives the note its starting lines: one per item of the source document or, when it has none, a
// single adjustment line, so the list is never empty. That line has quantity 1 and the document
// total as its price: a total of 118.00 gives 1 × 118.00, and a total of zero or less gives a
// price of zero.
QList<NotaItemDraft> lineasDesdeOrigen(const SunatDocumento &origen)
{
    QList<NotaItemDraft> out;
    for (const DocumentoItem &item : origen.items)
        out << NotaItemDraft::fromDocumentoItem(item);
    if (!out.isEmpty())
        return out;
    NotaItemDraft ajuste;
    ajuste.codigo = QStringLiteral("AJUSTE");
    ajuste.descripcion = QStringLiteral("Ajuste sobre ") + origen.numeroCompleto;
    ajuste.unidad = QStringLiteral("NIU");
    ajuste.cantidad = Decimal::fromInteger(1);
    // The original quantity is the ceiling for edits and the factor of the line's value, so it has
    // to be filled along with the current quantity; left at zero, the line would be worth nothing.
    ajuste.cantidadOriginal = Decimal::fromInteger(1);
    ajuste.precioUnitario = origen.totales.total > Decimal() ? origen.totales.total : Decimal();
    ajuste.tipAfeIgv = QStringLiteral("10");
    return {ajuste};
}

// The style is worked out inside the callback from the label's current theme, so the colours are
// not fixed when the label is created. The label has no parent yet; the layout it is added to
// gives it one.
QLabel *textoNota(const QString &texto, bool fuerte = false, bool tenue = false)
{
    auto *label = new QLabel(texto);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, fuerte, tenue] {
        const KorvanThemeData theme = KorvanTheme::of(label);
        KorvanTextStyle estilo = fuerte ? theme.text.bodyMedium.withWeight(700) : theme.text.bodySmall;
        estilo.withColor(tenue ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface).applyTo(label);
    });
    return label;
}

QFrame *divisorNota()
{
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFixedHeight(1);
    followKorvanTheme(linea, [linea] {
        linea->setStyleSheet(QStringLiteral("background:%1;border:none;")
                                 .arg(KorvanTheme::of(linea).scheme.outlineVariant.name()));
    });
    return linea;
}

// Returns the bare edit so the caller can fill it and connect it, while the decorated wrapper goes
// into the column. The length limit is in place before the caller sets a text, and QLineEdit cuts
// a longer text to that limit.
QLineEdit *campoTextoNota(QVBoxLayout *col, const QString &etiqueta, const QString &hint, int maximo)
{
    auto *edit = new QLineEdit;
    edit->setMaxLength(maximo);
    col->addWidget(moduleMasterSheetInputDecoration(edit, etiqueta, {.hintText = hint}));
    return edit;
}

} // namespace

// The lines are read from m_origen, not from the parameter, which has already been moved from;
// this needs m_origen to be declared before m_items in the class. The issue date starts as today
// in local time: at 03:00 UTC, a machine five hours behind still gets the previous day.
NotaDocumentoEmitirSheet::NotaDocumentoEmitirSheet(const FacturacionSheetScopeBag &bag, bool credito,
                                                   SunatDocumento origen, QWidget *parent)
    : FacturacionEmisionSheetShell(QStringLiteral("Emitir ") + (credito ? QStringLiteral("Nota de crédito")
                                                                         : QStringLiteral("Nota de débito")),
                                   parent)
    , m_bag(bag)
    , m_credito(credito)
    , m_origen(std::move(origen))
    , m_fechaEmision(appClock().nowUtc().toLocalTime())
    , m_items(lineasDesdeOrigen(m_origen))
{
    setObjectName(QStringLiteral("notaDocumentoEmitirSheet"));
    m_emitButton = new FacturacionEmitFilledButton(m_bag.empresaRepository, QStringLiteral("Emitir ") + tipoTexto());
    m_emitButton->setAction([this] { emitir(); });
    QWidget *pie = sheetFooterCancelPrimaryRow(
        [this] {
            // Cancelling during a send would close the sheet before its result is known, so the
            // click does nothing then. refrescarAcciones disables the button for the same span.
            if (!m_emitiendo)
                emit terminada(false);
        },
        m_emitButton);
    // The footer helper hands back only the row, so the cancel button is found as the push button
    // in it that is not the emit button. A third button in that row would make this pick
    // ambiguous.
    for (QPushButton *b : pie->findChildren<QPushButton *>()) {
        if (b != m_emitButton)
            m_cancelButton = b;
    }
    setBottomBar(pie);
    // The first body is drawn before the catalogues arrive, so it has to work with no series and
    // no reason. cargarCatalogos rebuilds it once they are read.
    reconstruir();
    startDetached(cargarCatalogos(), QStringLiteral("nota.catalogos"));
}

NotaDocumentoEmitirSheet::~NotaDocumentoEmitirSheet() = default;

// Opens the sheet and returns it with a bool result: terminada(true) closes it with true, and
// terminada(false) rejects it. The content never closes the sheet itself, it only emits the
// signal.
ModuleSheet<bool> *NotaDocumentoEmitirSheet::abrir(QWidget *context, const FacturacionSheetScopeBag &bag, bool credito,
                                                   const SunatDocumento &origen)
{
    FacturacionEmisionSheetShell::Heights alturas;
    alturas.initial = 0.85;
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(
        context,
        [&](ModuleSheet<bool> &s) {
            auto *content = new NotaDocumentoEmitirSheet(bag, credito, origen);
            QObject::connect(content, &NotaDocumentoEmitirSheet::terminada, &s, [sheet = &s](bool emitida) {
                if (emitida)
                    sheet->closeWith(true);
                else
                    sheet->reject();
            });
            return content;
        },
        {}, alturas);
    closeFacturacionSheetWithScope(sheet, bag);
    return sheet;
}

QString NotaDocumentoEmitirSheet::tipoTexto() const
{
    return m_credito ? QStringLiteral("Nota de crédito") : QStringLiteral("Nota de débito");
}

// Drops the time of day and gives the form the payload takes, such as 2024-03-05. The date button
// formats this same text, so the date shown and the date sent agree.
QString NotaDocumentoEmitirSheet::fechaIso() const
{
    return m_fechaEmision.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString NotaDocumentoEmitirSheet::previewNumero() const
{
    return facturacion_series::previewNumeroComprobante(m_cargando, m_serie.value_or(QString()), m_registro);
}

// Reads the typed text afresh on each call, with a comma taken as the decimal point: "12,50" gives
// 12.50. Empty or unreadable text counts as zero, so callers get a number in every case and the
// validation has to judge the zero.
Decimal NotaDocumentoEmitirSheet::montoGlobal() const
{
    QString texto = m_montoGlobalTexto.trimmed();
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return parseMonto(texto).value_or(Decimal());
}

// Runs the edited lines through the same itemsParaEmitir step that emitir uses for the payload, so
// the preview follows the rules of the chosen reason and not the raw lines. A change in the
// arguments here has to be made in emitir too, or the total shown and the total sent drift apart.
NotaTotalesPreview NotaDocumentoEmitirSheet::totales() const
{
    return NotaTotalesPreview::fromItems(NotaDetalleReglas::itemsParaEmitir(
        motivoSeleccionado(), m_credito, m_glosaTexto, m_conceptoTexto, m_items, montoGlobal()));
}

// Null when the index is out of range or the current reason shows no quantity fields, because the
// list is then empty. When it is filled it holds one field per line in line order, so the index is
// the line's index.
KorvanQuantityField *NotaDocumentoEmitirSheet::cantidadField(int linea) const
{
    return linea >= 0 && linea < m_cantidades.size() ? m_cantidades.at(linea).data() : nullptr;
}

KorvanMoneyField *NotaDocumentoEmitirSheet::montoLineaField(int linea) const
{
    return linea >= 0 && linea < m_montosLinea.size() ? m_montosLinea.at(linea).data() : nullptr;
}

// Keeps the text as well as showing it, so the last message can still be read after the notice has
// gone.
void NotaDocumentoEmitirSheet::mostrar(const QString &mensaje, bool error)
{
    m_ultimoMensaje = mensaje;
    if (error)
        MirethFeedback::error(mensaje);
    else
        MirethFeedback::success(mensaje);
}

// Reads the reasons and the series together and then fills the form. The two failures differ:
// without the reasons the sheet goes on with its built-in list but no series, while a failed
// series read ends the load with an exception and leaves the members below as they were.
QCoro::Task<void> NotaDocumentoEmitirSheet::cargarCatalogos()
{
    const AliveGuard alive(this);
    m_errorCarga.clear();
    EmitidosRepository &emitidos = m_bag.emitidosRepository;
    EmpresaRepository &empresa = m_bag.empresaRepository;
    facturacion_series::CargaSeries carga;
    carga.tipo = m_credito ? QStringLiteral("nota_credito") : QStringLiteral("nota_debito");
    carga.campoSucursal = m_credito ? QStringLiteral("series_nota_credito") : QStringLiteral("series_nota_debito");
    carga.modo = SeriesDeSucursales::todasEnMayusculas;
    struct Catalogos
    {
        std::optional<QList<NotaMotivoCatalogo>> motivos;
        // The reasons' failure: the sheet falls back to its own list.
        std::exception_ptr error;
        SeriesComprobanteRegistro registro;
    };
    // The lambda is a coroutine that reads its captures after suspending, so the function object
    // has to outlive it. It does, as a local of this coroutine, which awaits the operation. It
    // captures the repositories and plain values but not the sheet.
    const std::function<QCoro::Task<Catalogos>()> leer = [&emitidos, &empresa, carga,
                                                         credito = m_credito]() -> QCoro::Task<Catalogos> {
        // Both start here and run together.
        QCoro::Task<QList<NotaMotivoCatalogo>> leyendoMotivos = emitidos.listarMotivosNota(credito);
        QCoro::Task<SeriesComprobanteRegistro> leyendoSeries = facturacion_series::cargarSeries(empresa, carga);
        Catalogos leidos;
        try {
            leidos.motivos = co_await std::move(leyendoMotivos);
        } catch (...) {
            leidos.error = std::current_exception();
        }
        // A cancelled read is not a failed catalogue. Passing it on keeps the fallback list and
        // its error text from appearing for a load that was called off.
        if (isCancellation(leidos.error))
            std::rethrow_exception(leidos.error);
        leidos.registro = co_await std::move(leyendoSeries);
        co_return leidos;
    };
    OperationOptions opciones;
    opciones.busy = [this](bool on) {
        m_cargando = on;
        setLoading(on);
    };
    OperationOutcome<Catalogos> catalogos = co_await runOperation<Catalogos>(alive, opciones, leer);
    // A failed read of the series stays the detached task's to log.
    if (catalogos.exception)
        std::rethrow_exception(catalogos.exception);
    // Leaves before any member is touched, since an operation that did not finish has no value to
    // read.
    if (!catalogos.done())
        co_return;
    const std::optional<QList<NotaMotivoCatalogo>> leidos = std::move(catalogos.value->motivos);
    const std::exception_ptr error = catalogos.value->error;
    const SeriesComprobanteRegistro registro = std::move(catalogos.value->registro);
    if (leidos) {
        // Picks the starting reason. A debit note takes the first one; a credit note looks for
        // code 01 and falls back to the first. With 03, 01, 07 a credit note starts on 01 and a
        // debit note on 03.
        std::optional<NotaMotivoCatalogo> inicial;
        for (const NotaMotivoCatalogo &m : *leidos) {
            if (!m_credito || m.codigo == QLatin1String("01")) {
                inicial = m;
                break;
            }
        }
        if (!inicial && !leidos->isEmpty())
            inicial = leidos->first();
        // An empty answer is replaced by the built-in list, which must hold at least one entry
        // because the next line takes its first when no starting reason was found.
        m_motivos = leidos->isEmpty() ? NotaDocumentoCatalogo::motivos(m_credito) : *leidos;
        m_motivo = inicial ? inicial : std::optional<NotaMotivoCatalogo>(m_motivos.first());
        m_registro = registro;
        // With no series the optional stays empty, and emitir then refuses to send with a message
        // that says where series are set up.
        m_serie = registro.series.isEmpty() ? std::nullopt : std::optional<QString>(registro.series.first());
    } else {
        // The series of this attempt are not trusted: no series, no sending.
        m_motivos = NotaDocumentoCatalogo::motivos(m_credito);
        m_motivo = m_motivos.first();
        m_registro = {};
        m_serie.reset();
        m_errorCarga = clientRefusalText(error);
    }
    // The gloss follows the reason, so anything typed there during the load is replaced. It has to
    // be set before the rebuild, which copies it into the field.
    m_glosaTexto = m_motivo->descripcion;
    reconstruir();
}

// Ignores a code that is not in the loaded list. A known one replaces the gloss, even an edited
// one, with the text of the new reason, and the rebuild then shows the fields that reason asks
// for.
void NotaDocumentoEmitirSheet::elegirMotivo(const QString &codigo)
{
    if (m_emitiendo)
        return;
    for (const NotaMotivoCatalogo &m : m_motivos) {
        if (m.codigo != codigo)
            continue;
        m_motivo = m;
        m_glosaTexto = m.descripcion;
        const NotaDetalleModo modo = NotaDetalleReglas::modo(m.codigo, m_credito);
        // These two modes undo earlier edits to quantity, inclusion and adjustment, which would
        // otherwise linger from the previous reason. A line of 10 cut to 3 goes back to 10 and is
        // included again. An edited description is kept.
        if (modo == NotaDetalleModo::documentoCompleto || modo == NotaDetalleModo::soloDescripcion) {
            for (NotaItemDraft &item : m_items)
                item = item.copyWith({.cantidad = item.cantidadOriginal, .incluido = true, .montoAjuste = Decimal()});
        }
        reconstruir();
        return;
    }
}

// Accepts only a series from the loaded register. The rebuild is needed because the previewed
// number depends on the series.
void NotaDocumentoEmitirSheet::elegirSerie(const QString &serie)
{
    if (m_emitiendo || !m_registro.series.contains(serie))
        return;
    m_serie = serie;
    reconstruir();
}

// Silently ignores a date outside the first and last day worked out from the date now set; both
// ends are allowed. The calendar is given the same two limits, so this check matters for callers
// that pass a date directly. Only the day changes, the time of day stays.
void NotaDocumentoEmitirSheet::elegirFecha(QDate fecha)
{
    if (m_emitiendo || !fecha.isValid())
        return;
    const QDate actual = m_fechaEmision.date();
    if (fecha < primerDiaFecha(actual) || fecha > ultimoDiaFecha(actual))
        return;
    m_fechaEmision.setDate(fecha);
    reconstruir();
}

QCoro::Task<void> NotaDocumentoEmitirSheet::elegirFechaEnCalendario()
{
    const AliveGuard alive(this);
    KorvanDatePickerOptions opciones;
    opciones.initial = m_fechaEmision.date();
    opciones.first = primerDiaFecha(opciones.initial);
    opciones.last = ultimoDiaFecha(opciones.initial);
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, opciones);
    const std::optional<QDate> elegida = co_await std::move(eligiendo);
    // The sheet may have been closed while the calendar was open, so the guard is tested before
    // any member is used. No date means the calendar was dismissed. elegirFecha checks again
    // whether a send has begun in the meantime.
    if (!alive || !elegida)
        co_return;
    elegirFecha(*elegida);
}

// Goes through the checks in order and stops at the first that fails, with a message. Nothing
// leaves the sheet until the last line, so a return before it leaves the form ready to be
// corrected.
void NotaDocumentoEmitirSheet::emitir()
{
    if (m_emitiendo || m_cargando)
        return;
    // After a send with an unknown result the note may already exist, and a second send could
    // issue it twice. The stored notice is repeated instead.
    if (m_bloqueado) {
        mostrar(m_avisoTexto, true);
        return;
    }
    const QString serie = m_serie.value_or(QString()).trimmed();
    // A series has exactly four characters, such as FC01. A missing series becomes an empty text
    // and is caught here as well.
    if (serie.size() != 4) {
        mostrar(QStringLiteral("No hay serie de ")
                    + (m_credito ? QStringLiteral("nota de crédito") : QStringLiteral("nota de débito"))
                    + QStringLiteral(" en Empresa › Sucursales fiscales."),
                true);
        return;
    }
    if (!m_motivo) {
        mostrar(QStringLiteral("El motivo SUNAT es obligatorio."), true);
        return;
    }
    const QString codigo = m_motivo->codigo;
    if (const std::optional<QString> problema = NotaDetalleReglas::validarParaEmitir(
            codigo, m_credito, m_glosaTexto.trimmed(), m_conceptoTexto, m_items, m_rucTexto, montoGlobal())) {
        mostrar(*problema, true);
        return;
    }
    // These lines feed both the payload and the total handed to enviar, so the two describe the
    // same note.
    const QList<NotaItemDraft> lineas = NotaDetalleReglas::itemsParaEmitir(codigo, m_credito, m_glosaTexto,
                                                                         m_conceptoTexto, m_items, montoGlobal());
    const std::optional<QString> observacion = NotaDetalleReglas::observacionParaEmitir(codigo, m_credito, m_rucTexto);
    OrderedJsonObject body;
    // The builder can still refuse what passed the validation. Its message is shown and nothing is
    // sent.
    try {
        body = NotaDocumentoPayload::build(codigo, m_glosaTexto.trimmed(), fechaIso(), lineas, observacion, m_origen,
                                           serie);
    } catch (const NotaDocumentoInvalidaException &e) {
        mostrar(e.message(), true);
        return;
    }
    startDetached(enviar(std::move(body), NotaTotalesPreview::fromItems(lineas).total), QStringLiteral("nota.enviar"));
}

// Gathers all that the send needs into copies and references, so the work does not read the form's
// fields while it runs and later changes to them cannot alter the note under way. The result is
// handled in seguir.
QCoro::Task<void> NotaDocumentoEmitirSheet::enviar(OrderedJsonObject body, Decimal total)
{
    EmitidosRepository &repositorio = m_bag.emitidosRepository;
    EmitidosController &controller = m_bag.emitidosController;
    const bool credito = m_credito;
    const SunatDocumento origen = m_origen;
    const QObject *dueno = this;
    // Called with a progress text during the send. The text is stored as well as shown, so a later
    // setEmitiendo(true) would keep it instead of going back to the default one.
    std::function<void(const QString &)> comprobando = [this](const QString &texto) {
        m_textoOcupado = texto;
        m_ultimoMensaje = texto;
        setBusy(true, texto);
    };
    std::function<QCoro::Task<Emision>()> work = [&repositorio, &controller, dueno, credito, origen, body, total,
                                                  comprobando] {
        return nota_emision::emitirNotaUnaVez(dueno, repositorio, controller, credito, origen, body, total,
                                              comprobando);
    };
    QCoro::Task<void> siguiendo = seguir(std::move(work));
    co_await std::move(siguiendo);
}

// Looks up the outcome of a send that ended unknown, without sending again. It runs only while the
// sheet is blocked and the earlier result left a function to call.
void NotaDocumentoEmitirSheet::comprobarDeNuevo()
{
    if (m_emitiendo || !m_bloqueado || !m_comprobarDeNuevo)
        return;
    // Copied because seguir replaces the member when the result arrives, while the work still has
    // to hold its own function.
    const std::function<QCoro::Task<Emision>(const QObject *)> mirar = m_comprobarDeNuevo;
    const QObject *dueno = this;
    // Set before seguir starts, since setEmitiendo(true) shows this text when there is one;
    // otherwise a look-up would be announced as a new send.
    m_textoOcupado = issueCheckingText(comprobante_emision::palabrasComprobante(
        m_credito ? FactDocumentType::notaCredito : FactDocumentType::notaDebito));
    m_ultimoMensaje = m_textoOcupado;
    std::function<QCoro::Task<Emision>()> work = [mirar, dueno] { return mirar(dueno); };
    startDetached(seguir(std::move(work)), QStringLiteral("nota.comprobar"));
}

// Runs a send or a look-up and applies its result, so both end the same way: issued closes the
// sheet, unknown blocks it, and any other end shows the message and leaves the form open for
// another try.
QCoro::Task<void> NotaDocumentoEmitirSheet::seguir(std::function<QCoro::Task<Emision>()> work)
{
    const AliveGuard alive(this);
    EmitidosController &controller = m_bag.emitidosController;
    OperationOptions options;
    options.busy = [this](bool busy) { setEmitiendo(busy); };
    // Only a failed read of the notes before the send ends here: nothing was sent.
    options.words = &clientRefusalText;
    options.showFailure = [this](const QString &texto) { mostrar(texto, true); };
    QCoro::Task<OperationOutcome<Emision>> corriendo = runOperation<Emision>(alive, options, std::move(work));
    const OperationOutcome<Emision> outcome = co_await std::move(corriendo);
    // Without a finished result the blocking state is left alone, so a look-up that fails does not
    // release a sheet that was blocked before it.
    if (!alive || !outcome.done())
        co_return;
    const Emision &r = *outcome.value;
    // The flag, the notice and the look-up function change together: all set on an unknown result,
    // all cleared on any other. comprobarDeNuevo and the blocked part of the body rely on them
    // agreeing.
    m_bloqueado = r.end == IssueEnd::unknown;
    m_avisoTexto = m_bloqueado ? r.message : QString();
    m_comprobarDeNuevo = m_bloqueado ? r.checkAgain : nullptr;
    if (r.issued()) {
        m_emitida = r.record;
        mostrar(tipoTexto() + QStringLiteral(" emitida y enviada a SUNAT"), false);
        // The reload is started on its own and before the signal, because the signal closes the
        // sheet and the list must still refresh afterwards.
        startDetached(controller.cargar(true), QStringLiteral("nota.recargar"));
        emit terminada(true);
        co_return;
    }
    mostrar(r.message, true);
    // The notice and its button exist only in a body built while blocked, so the flags set above
    // need a rebuild to show.
    reconstruir();
}

// Switches the whole sheet between editing and sending. The special text is cleared only on the
// way out, so one set before the start is used; with none, a credit note shows "Emitiendo nota de
// crédito…". The rebuild is what disables the fields, as each reads m_emitiendo when it is
// created.
void NotaDocumentoEmitirSheet::setEmitiendo(bool emitiendo)
{
    m_emitiendo = emitiendo;
    if (!emitiendo)
        m_textoOcupado.clear();
    setBusy(emitiendo, m_textoOcupado.isEmpty()
                           ? QStringLiteral("Emitiendo ") + tipoTexto().toLower() + QStringLiteral("…")
                           : m_textoOcupado);
    m_emitButton->setBusy(emitiendo);
    reconstruir();
}

// An empty function as the action is how the emit button is told that it cannot send now. A block
// stops sending but leaves cancel and the look-up usable; only a running operation disables those
// two.
void NotaDocumentoEmitirSheet::refrescarAcciones()
{
    const bool listo = !m_cargando && !m_emitiendo && !m_bloqueado;
    m_emitButton->setAction(listo ? std::function<void()>([this] { emitir(); }) : std::function<void()>());
    if (m_cancelButton)
        m_cancelButton->setEnabled(!m_emitiendo);
    if (m_comprobar)
        m_comprobar->setEnabled(!m_emitiendo);
}

// Changes just the three labels, so it can run on each keystroke without replacing the field being
// typed in. It does nothing while there is no total label, and a blank currency counts as PEN.
void NotaDocumentoEmitirSheet::refrescarTotales()
{
    if (!m_totalView)
        return;
    const NotaTotalesPreview t = totales();
    const QString moneda = m_origen.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : m_origen.moneda.trimmed();
    m_subtotalView->setText(formatAppCurrency(t.subtotal, moneda));
    m_igvView->setText(formatAppCurrency(t.igv, moneda));
    m_totalView->setText(formatAppCurrency(t.total, moneda));
}

// Replaces every widget of the body, so whatever must survive has to be in a member first; text
// held only by a field would be lost. The totals come after the new body because its labels start
// empty, and the actions last because the look-up button may be new.
void NotaDocumentoEmitirSheet::reconstruir()
{
    setBody(FinanzasSheetTheme::wrapFormScope(this, construirCuerpo()));
    refrescarTotales();
    refrescarAcciones();
}

// Builds a fresh body from the members and points the field members at the new widgets. The values
// are set before the signals are connected or through calls that do not trigger them, so building
// does not count as an edit.
QWidget *NotaDocumentoEmitirSheet::construirCuerpo()
{
    auto *cuerpo = new QWidget;
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(14);

    col->addWidget(FinanzasSheetTheme::compactChoiceChip(
                       cuerpo, m_credito ? QStringLiteral("note_alt_outlined") : QStringLiteral("note_add_outlined"),
                       tipoTexto(), nullptr, true, {.preserveEnabledLook = true}),
                   0, Qt::AlignLeft);
    if (!m_errorCarga.isEmpty()) {
        auto *error = new QLabel(m_errorCarga);
        error->setWordWrap(true);
        followKorvanTheme(error, [error] {
            const KorvanThemeData theme = KorvanTheme::of(error);
            theme.text.bodySmall.withColor(theme.scheme.error).applyTo(error);
        });
        col->addWidget(error);
    }
    // Cleared on each build because the button exists only while blocked; refrescarAcciones must
    // not reach for the one of an earlier body.
    m_comprobar.clear();
    if (m_bloqueado) {
        auto *aviso = new QLabel(m_avisoTexto);
        aviso->setObjectName(QStringLiteral("notaAvisoBloqueo"));
        aviso->setWordWrap(true);
        followKorvanTheme(aviso, [aviso] {
            const KorvanThemeData theme = KorvanTheme::of(aviso);
            theme.text.bodyMedium.withWeight(600).withColor(theme.scheme.error).applyTo(aviso);
        });
        m_avisoBloqueo = aviso;
        col->addWidget(aviso);
        auto *comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"));
        comprobar->setObjectName(QStringLiteral("notaComprobarDeNuevo"));
        comprobar->setEnabled(!m_emitiendo);
        // The button goes with the body the look-up rebuilds: not inside its own signal.
        connect(comprobar, &QPushButton::clicked, this,
                [this] { QMetaObject::invokeMethod(this, [this] { comprobarDeNuevo(); }, Qt::QueuedConnection); });
        m_comprobar = comprobar;
        col->addWidget(comprobar, 0, Qt::AlignLeft);
    }

    // Referencia
    {
        auto *ref = new QWidget;
        auto *rc = new QVBoxLayout(ref);
        rc->setContentsMargins(0, 0, 0, 0);
        rc->setSpacing(4);
        const QString tipo = m_origen.tipoDocumento ? m_origen.tipoDocumento->etiqueta() : QStringLiteral("—");
        rc->addWidget(textoNota(tipo + QStringLiteral(" · ") + m_origen.numeroCompleto, true));
        rc->addWidget(textoNota(m_origen.cliente.displayNameTabla().trimmed(), false, true));
        rc->addWidget(textoNota(m_origen.cliente.numDoc, false, true));
        col->addWidget(FinanzasSheetTheme::groupedSection(cuerpo, ref, QStringLiteral("link"),
                                                          QStringLiteral("Referencia")));
    }

    // Emisión
    {
        auto *em = new QWidget;
        auto *ec = new QVBoxLayout(em);
        ec->setContentsMargins(0, 0, 0, 0);
        ec->setSpacing(10);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(12);
        auto *serie = new QComboBox;
        serie->setObjectName(QStringLiteral("notaSerie"));
        serie->addItems(m_registro.series);
        if (m_serie)
            serie->setCurrentIndex(int(m_registro.series.indexOf(*m_serie)));
        serie->setEnabled(!m_cargando && !m_emitiendo);
        // The activated signal comes only from a choice by the user, not from setCurrentIndex
        // above, so building the box cannot start another rebuild. The text is read before the
        // call is queued, because the box may be gone when it runs.
        connect(serie, &QComboBox::activated, this, [this, serie](int i) {
            const QString elegida = serie->itemText(i);
            // The box goes with the body it rebuilds: not inside its own signal.
            QMetaObject::invokeMethod(this, [this, elegida] { elegirSerie(elegida); }, Qt::QueuedConnection);
        });
        fila->addWidget(moduleMasterSheetDropdownDecoration(serie, QStringLiteral("Serie"), QString()), 1);
        auto *numero = new QLineEdit(previewNumero());
        numero->setObjectName(QStringLiteral("notaNumeroPreview"));
        numero->setReadOnly(true);
        fila->addWidget(moduleMasterSheetInputDecoration(numero, QStringLiteral("N° comprobante")), 1);
        ec->addLayout(fila);
        auto *fecha = new QPushButton(formatAppDateFromIsoString(fechaIso()));
        fecha->setObjectName(QStringLiteral("notaFechaEmision"));
        fecha->setEnabled(!m_cargando && !m_emitiendo);
        connect(fecha, &QPushButton::clicked, this,
                [this] { startDetached(elegirFechaEnCalendario(), QStringLiteral("nota.fecha")); });
        ec->addWidget(textoNota(QStringLiteral("Fecha emisión"), false, true));
        ec->addWidget(fecha, 0, Qt::AlignLeft);
        col->addWidget(FinanzasSheetTheme::groupedSection(cuerpo, em, QStringLiteral("receipt_long"),
                                                          QStringLiteral("Emisión")));
    }

    // Motivo SUNAT
    {
        auto *mo = new QWidget;
        auto *mc = new QVBoxLayout(mo);
        mc->setContentsMargins(0, 0, 0, 0);
        mc->setSpacing(10);
        auto *selector = new FacturacionCatalogoSelector;
        selector->setObjectName(QStringLiteral("notaMotivo"));
        FacturacionCatalogoSelectorInputs in;
        for (const NotaMotivoCatalogo &m : m_motivos)
            in.opciones << FacturacionCatalogoOpcion{m.codigo, m.descripcion};
        in.seleccionado = motivoSeleccionado();
        in.label = QStringLiteral("Motivo (cat. ") + (m_credito ? QStringLiteral("09") : QStringLiteral("10"))
                   + QStringLiteral(")");
        in.enabled = !m_cargando && !m_emitiendo && !m_motivos.isEmpty();
        selector->setInputs(in);
        selector->setOnChanged([this](const QString &codigo) { elegirMotivo(codigo); });
        mc->addWidget(selector);
        m_glosa = campoTextoNota(mc, QStringLiteral("Glosa SUNAT"), QStringLiteral("Texto del motivo según catálogo SUNAT"),
                                 250);
        m_glosa->setText(m_glosaTexto);
        m_glosa->setEnabled(!m_emitiendo);
        // Stores the text and nothing more: a rebuild here would replace the field under the
        // cursor.
        connect(m_glosa, &QLineEdit::textEdited, this, [this](const QString &t) { m_glosaTexto = t; });
        col->addWidget(FinanzasSheetTheme::groupedSection(cuerpo, mo, QStringLiteral("gavel"),
                                                          QStringLiteral("Motivo SUNAT")));
    }

    col->addWidget(FinanzasSheetTheme::groupedSection(cuerpo, construirLineas(), QStringLiteral("list_alt"),
                                                      QStringLiteral("Detalle")));

    // Totales
    {
        auto *to = new QWidget;
        auto *tc = new QVBoxLayout(to);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(6);
        // Returns the value label of the row so it can be filled later; its text stays empty until
        // refrescarTotales runs after the body is in place.
        const auto filaTotal = [&](const QString &etiqueta, bool fuerte) {
            auto *f = new QHBoxLayout;
            f->addWidget(textoNota(etiqueta, fuerte), 1);
            QLabel *valor = textoNota(QString(), fuerte);
            valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            f->addWidget(valor);
            tc->addLayout(f);
            return valor;
        };
        m_subtotalView = filaTotal(QStringLiteral("Subtotal"), false);
        tc->addWidget(divisorNota());
        m_igvView = filaTotal(QStringLiteral("IGV"), false);
        tc->addWidget(divisorNota());
        m_totalView = filaTotal(QStringLiteral("Total"), true);
        m_totalView->setObjectName(QStringLiteral("notaTotal"));
        col->addWidget(FinanzasSheetTheme::groupedSection(cuerpo, to, QStringLiteral("calculate"),
                                                          QStringLiteral("Totales")));
    }
    col->addStretch(1);
    return cuerpo;
}

// Builds the detail section, where the rule of the chosen reason decides which fields appear. The
// edit handlers keep the index of their line, so m_items may change its values but not its size or
// order while this body stands.
QWidget *NotaDocumentoEmitirSheet::construirLineas()
{
    const QString codigo = motivoSeleccionado();
    const NotaDetalleRegla regla = NotaDetalleReglas::regla(codigo, m_credito);
    const QString moneda = m_origen.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : m_origen.moneda.trimmed();
    auto *det = new QWidget;
    auto *dc = new QVBoxLayout(det);
    dc->setContentsMargins(0, 0, 0, 0);
    dc->setSpacing(10);
    // The fields of the previous reason are forgotten first. The new rule may not create them
    // again, and the accessors then return null instead of an old widget.
    m_ruc.clear();
    m_concepto.clear();
    m_montoGlobal.clear();
    m_cantidades.clear();
    m_montosLinea.clear();

    // Limits what can be typed, not what setText writes. The validator belongs to the edit and
    // goes with it. The money pattern takes an empty text, "12." and "12.50" but not "12.505", so
    // half-typed amounts are possible.
    const auto filtro = [](QLineEdit *edit, const char *patron) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(patron)), edit));
    };
    if (regla.muestraRucCorrecto) {
        m_ruc = campoTextoNota(dc, QStringLiteral("RUC del adquirente"), QStringLiteral("11 dígitos"), 11);
        filtro(m_ruc, "^\\d{0,11}$");
        m_ruc->setInputMethodHints(Qt::ImhDigitsOnly);
        m_ruc->setText(m_rucTexto);
        m_ruc->setEnabled(!m_emitiendo);
        // The totals are left alone because they do not depend on this number; the concept and the
        // amount below do enter them and so refresh them.
        connect(m_ruc, &QLineEdit::textEdited, this, [this](const QString &t) { m_rucTexto = t; });
    }
    if (regla.muestraConcepto) {
        m_concepto = campoTextoNota(dc, regla.etiquetaConcepto, QString(), 500);
        m_concepto->setText(m_conceptoTexto);
        m_concepto->setEnabled(!m_emitiendo);
        connect(m_concepto, &QLineEdit::textEdited, this, [this](const QString &t) {
            m_conceptoTexto = t;
            refrescarTotales();
        });
    }
    if (regla.muestraMontoGlobal) {
        m_montoGlobal = new KorvanMoneyField({.label = regla.etiquetaMonto});
        m_montoGlobal->setCurrencyPrefix(formatCurrencyPrefix(moneda));
        filtro(m_montoGlobal->edit(), "^\\d*\\.?\\d{0,2}$");
        m_montoGlobal->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The raw text is put back and not a formatted number, so a rebuild shows just what was
        // typed.
        m_montoGlobal->edit()->setText(m_montoGlobalTexto);
        m_montoGlobal->setEnabled(!m_emitiendo);
        connect(m_montoGlobal->edit(), &QLineEdit::textEdited, this, [this](const QString &t) {
            m_montoGlobalTexto = t;
            refrescarTotales();
        });
        dc->addWidget(m_montoGlobal);
    }

    for (int i = 0; i < m_items.size(); ++i) {
        const NotaItemDraft &item = m_items.at(i);
        // The first line gets a divider only when some field stands above it.
        if (i > 0 || regla.muestraRucCorrecto || regla.muestraConcepto || regla.muestraMontoGlobal)
            dc->addWidget(divisorNota());
        // The full value of the line, from the original quantity: 25.00 × 4 gives 100.00. It stays
        // the same when the returned quantity is edited, and it is the ceiling for the line's
        // adjustment below.
        const Decimal valor = item.precioUnitario * item.cantidadOriginal;
        const QString unidad = item.unidad.trimmed().isEmpty() ? QStringLiteral("NIU") : item.unidad.trimmed();
        auto *cabecera = new QHBoxLayout;
        cabecera->setSpacing(8);
        if (regla.muestraCheckbox) {
            auto *check = new QCheckBox;
            check->setChecked(item.incluido);
            check->setEnabled(!m_emitiendo);
            // The totals are right at once, but the line's field takes its enabled state when it
            // is built, so a rebuild must follow. It is queued because it replaces the very box
            // that is sending the signal.
            connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
                m_items[i] = m_items.at(i).copyWith({.incluido = on});
                refrescarTotales();
                QMetaObject::invokeMethod(this, [this] { reconstruir(); }, Qt::QueuedConnection);
            });
            cabecera->addWidget(check, 0, Qt::AlignTop);
        }
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto *cod = new QLabel(item.codigo.trimmed().isEmpty() ? QStringLiteral("Línea %1").arg(i + 1)
                                                               : item.codigo.trimmed());
        followKorvanTheme(cod, [cod] {
            const KorvanThemeData theme = KorvanTheme::of(cod);
            theme.text.bodyMedium.withWeight(700).withColor(theme.scheme.primary).applyTo(cod);
        });
        textos->addWidget(cod);
        if (!item.descripcion.trimmed().isEmpty() && !regla.muestraDescripcionEditable) {
            QLabel *desc = textoNota(item.descripcion.trimmed(), false, true);
            // Caps the description at two text lines and a little room: a line spacing of 16 gives
            // 36 pixels.
            desc->setMaximumHeight(desc->fontMetrics().lineSpacing() * 2 + 4);
            textos->addWidget(desc);
        }
        cabecera->addLayout(textos, 1);
        QLabel *valorView = textoNota(formatAppCurrency(valor, moneda), true);
        valorView->setAlignment(Qt::AlignRight | Qt::AlignTop);
        cabecera->addWidget(valorView, 0, Qt::AlignTop);
        dc->addLayout(cabecera);

        // A line left out of the note keeps its values but cannot be edited until it is ticked
        // again.
        const bool editable = !m_emitiendo && item.incluido;
        const QString notaCantidad =
            NotaDetalleReglas::formatearCantidad(item.cantidad) + QStringLiteral(" ") + unidad;
        // The first matching branch wins, so a line gets one kind of input even if the rule sets
        // several flags: description, then quantity, then amount, and otherwise just the quantity
        // as text.
        if (regla.muestraDescripcionEditable) {
            QLineEdit *desc = campoTextoNota(dc, QStringLiteral("Descripción corregida"),
                                             QStringLiteral("Reemplaza la descripción del documento origen"), 500);
            desc->setText(item.descripcion);
            desc->setEnabled(!m_emitiendo);
            connect(desc, &QLineEdit::textEdited, this, [this, i](const QString &t) {
                m_items[i] = m_items.at(i).copyWith({.descripcion = t});
                refrescarTotales();
            });
            dc->addWidget(textoNota(notaCantidad, false, true));
        } else if (regla.muestraCantidad) {
            auto *fila = new QHBoxLayout;
            auto *campo = new KorvanQuantityField(
                {.label = QStringLiteral("Cantidad a devolver (") + unidad + QStringLiteral(")")});
            filtro(campo->edit(), "^\\d*\\.?\\d{0,4}$");
            campo->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            campo->edit()->setText(NotaDetalleReglas::formatearCantidad(item.cantidad));
            campo->setEnabled(editable);
            connect(campo->edit(), &QLineEdit::textEdited, this, [this, i, campo] {
                // An unreadable (empty) text keeps the last quantity.
                const std::optional<Decimal> leida = campo->value();
                if (!leida)
                    return;
                const NotaItemDraft &actual = m_items.at(i);
                // Keeps the quantity between zero and the original: with 5 on the document, typing
                // 8 stores 5. std::clamp needs the original not to be negative. The field still
                // reads 8 for now, as rewriting it here would disturb the typing.
                const Decimal cantidad = std::clamp(*leida, Decimal(), actual.cantidadOriginal);
                m_items[i] = actual.copyWith({.cantidad = cantidad});
                refrescarTotales();
            });
            // On Enter or on leaving the field, the text is rewritten from the stored quantity, so
            // the capped 8 turns into 5 and an emptied field gets its last quantity back.
            connect(campo->edit(), &QLineEdit::editingFinished, this, [this, i, campo] {
                campo->edit()->setText(NotaDetalleReglas::formatearCantidad(m_items.at(i).cantidad));
            });
            m_cantidades << campo;
            fila->addWidget(campo, 2);
            QLabel *de = textoNota(QStringLiteral("de ") + NotaDetalleReglas::formatearCantidad(item.cantidadOriginal)
                                       + QStringLiteral(" ") + unidad,
                                   false, true);
            de->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            fila->addWidget(de, 1);
            dc->addLayout(fila);
        } else if (regla.muestraMontoLinea) {
            auto *campo = new KorvanMoneyField({.label = regla.etiquetaMonto,
                                                .hintText = QStringLiteral("Máx. ") + formatAppCurrency(valor, moneda)});
            campo->setCurrencyPrefix(formatCurrencyPrefix(moneda));
            filtro(campo->edit(), "^\\d*\\.?\\d{0,2}$");
            campo->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            // Zero is shown as an empty field, so that the hint with the maximum can be seen.
            campo->edit()->setText(item.montoAjuste == Decimal() ? QString() : item.montoAjuste.toString(2));
            campo->setEnabled(editable);
            // Unlike the quantity, an empty or unreadable amount is stored as zero. A larger one
            // is cut to the line's value: 150 on a line worth 100.00 stores 100.00. The value is
            // captured as a copy because the handler runs long after this loop.
            connect(campo->edit(), &QLineEdit::textEdited, this, [this, i, campo, valor] {
                const Decimal monto = std::clamp(campo->value().value_or(Decimal()), Decimal(), valor);
                m_items[i] = m_items.at(i).copyWith({.montoAjuste = monto});
                refrescarTotales();
            });
            // Writes the stored amount back with two decimals once editing ends, so the field
            // shows the amount after the cut.
            connect(campo->edit(), &QLineEdit::editingFinished, this, [this, i, campo] {
                const Decimal monto = m_items.at(i).montoAjuste;
                campo->edit()->setText(monto == Decimal() ? QString() : monto.toString(2));
            });
            m_montosLinea << campo;
            dc->addWidget(campo);
        } else {
            dc->addWidget(textoNota(notaCantidad, false, true));
        }
    }
    return det;
}
