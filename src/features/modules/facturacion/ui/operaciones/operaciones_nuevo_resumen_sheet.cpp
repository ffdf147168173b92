/*
 * Lets the user pick a day, shows the boletas pending for it and creates their daily summary, or
 * checks again after an unclear answer. A change of day starts a preview read, whose result is
 * kept only if no later read has begun. One function redraws the widgets from the members and
 * decides what the main button does. Creation and re-check share a coroutine that runs through
 * `runOperation` and acts on the `IssueEnd` it gets back. The work is started detached, so code
 * that touches the widget after a wait tests an `AliveGuard` first. The free function at the end
 * shows the widget in a sheet and closes it on success.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_nuevo_resumen_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "core/api/operation.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_list_section.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/module_list_card.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaNuevoResumen = QStringLiteral("[OperacionesResumenes]");

} // namespace

// The day is settled before any widget exists, from the optional text and today's date in Lima.
// The widgets are built once here; later changes of state reach them mostly through `refrescar()`.
NuevoResumenRcSheet::NuevoResumenRcSheet(OperacionesController &controller, const std::optional<QString> &fechaInicial,
                                         QWidget *parent)
    : QWidget(parent)
    , m_ctrl(controller)
    , m_fecha(nuevoResumenFechaInicial(fechaInicial, fechaHoyLima()))
{
    setObjectName(QStringLiteral("NuevoResumenRcSheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *titulo = new QLabel(QStringLiteral("Nuevo resumen diario"), this);
    auto *nota = new QLabel(QStringLiteral("SUNAT permite resumir boletas emitidas hoy o hasta 7 días calendario atrás."), this);
    nota->setWordWrap(true);
    col->addWidget(titulo);
    col->addWidget(nota);

    m_botonFecha = new QPushButton(this);
    m_botonFecha->setObjectName(QStringLiteral("NuevoResumenFecha"));
    m_botonFecha->setFlat(true);
    m_botonFecha->setCursor(Qt::PointingHandCursor);
    auto *filaFecha = new QHBoxLayout(m_botonFecha);
    filaFecha->setContentsMargins(12, 8, 12, 8);
    auto *textosFecha = new QVBoxLayout;
    textosFecha->setSpacing(2);
    auto *etiquetaFecha = new QLabel(QStringLiteral("Fecha del resumen"), m_botonFecha);
    m_fechaTexto = new QLabel(m_botonFecha);
    textosFecha->addWidget(etiquetaFecha);
    textosFecha->addWidget(m_fechaTexto);
    auto *iconoFecha = new QLabel(m_botonFecha);
    filaFecha->addLayout(textosFecha, 1);
    filaFecha->addWidget(iconoFecha);
    // These labels lie on top of the button, so mouse events must pass through them for the whole
    // tile to act as one button.
    for (QLabel *l : {etiquetaFecha, m_fechaTexto, iconoFecha})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton takes its size hint from its own text and icon, not from a layout set on it.
    // Without this minimum the two lines of text would be squeezed.
    m_botonFecha->setMinimumHeight(60);
    col->addWidget(m_botonFecha);
    // The tile stays tappable while a creation runs.
    connect(m_botonFecha, &QPushButton::clicked, this, [this] { startDetached(abrirSelectorFecha(), kEtiquetaNuevoResumen); });

    m_envio = new QCheckBox(QStringLiteral("Enviar automáticamente a SUNAT"), this);
    m_envio->setObjectName(QStringLiteral("NuevoResumenEnviar"));
    setKorvanStyleVariant(m_envio, KorvanStyleVariant::switchToggle);
    auto *subEnvio = new QLabel(QStringLiteral("Si está desactivado, enviá desde el detalle."), this);
    col->addWidget(m_envio);
    col->addWidget(subEnvio);
    // The switch and the member both start off. A creation copies the member when it begins, so
    // this is the only link between the switch and what is sent.
    connect(m_envio, &QCheckBox::toggled, this, [this](bool on) { m_enviarAutomatico = on; });

    m_preview = new QStackedWidget(this);
    m_spinner = new QWidget(m_preview);
    auto *spinCol = new QVBoxLayout(m_spinner);
    spinCol->addWidget(new CircularProgressIndicator(36, 4.0, m_spinner), 0, Qt::AlignCenter);
    m_errorLabel = new QLabel(m_preview);
    m_errorLabel->setObjectName(QStringLiteral("NuevoResumenError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_modelo = new OperacionesResumenesBoletasModel(this, this);
    m_modelo->setConMarcas(false);
    m_lista = new QListView(m_preview);
    m_lista->setObjectName(QStringLiteral("NuevoResumenBoletas"));
    m_lista->setModel(m_modelo);
    m_lista->setModelColumn(OperacionesResumenesBoletasModel::Card);
    m_lista->setItemDelegate(new ModuleDataMasterListDelegate(m_lista, QMargins(0, 2, 0, 2), m_lista));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row and reuse its size, which is right only while all the cards
    // have the same height.
    m_lista->setUniformItemSizes(true);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setAttribute(Qt::WA_TranslucentBackground);
    m_lista->viewport()->setAutoFillBackground(false);
    m_vacio = new QLabel(m_preview);
    m_vacio->setObjectName(QStringLiteral("NuevoResumenVacio"));
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *w : {m_spinner, static_cast<QWidget *>(m_errorLabel), static_cast<QWidget *>(m_lista),
                       static_cast<QWidget *>(m_vacio)})
        m_preview->addWidget(w);
    m_preview->setMinimumHeight(220);
    col->addWidget(m_preview, 1);

    m_corte = new QLabel(this);
    m_corte->setObjectName(QStringLiteral("NuevoResumenCorte"));
    m_corte->setWordWrap(true);
    m_corte->hide();
    col->addWidget(m_corte);

    m_aviso = new QLabel(this);
    m_aviso->setObjectName(QStringLiteral("NuevoResumenAviso"));
    m_aviso->setWordWrap(true);
    m_aviso->hide();
    col->addWidget(m_aviso);

    m_crear = new ModuleMasterSheetSaveButton(this);
    m_crear->setObjectName(QStringLiteral("NuevoResumenCrear"));
    m_crear->setLoadingLabel(QStringLiteral("Creando…"));
    col->addWidget(m_crear);

    // The five labels without a member are captured as pointers; they sit in this widget's tree
    // and live as long as it does.
    followKorvanTheme(this, [this, titulo, nota, etiquetaFecha, iconoFecha, subEnvio] {
        const KorvanThemeData t = KorvanTheme::of(this);
        KorvanTheme::moduleSheetTitleStyle(this).applyTo(titulo);
        KorvanTheme::cardMetaStyle(this).applyTo(nota);
        KorvanTheme::cardMetaStyle(this).applyTo(etiquetaFecha);
        KorvanTheme::cardTitleStyle(this).applyTo(m_fechaTexto);
        KorvanTheme::cardSubtitleStyle(this).applyTo(subEnvio);
        KorvanTheme::cardSubtitleStyle(this).applyTo(m_vacio);
        KorvanTheme::cardSubtitleStyle(this).applyTo(m_errorLabel);
        KorvanTheme::cardMetaStyle(this).applyTo(m_corte);
        iconoFecha->setPixmap(MaterialIcons::icon(QStringLiteral("calendar_today_outlined"), t.scheme.onSurfaceVariant).pixmap(22, 22));
        m_aviso->setStyleSheet(QStringLiteral("color: %1;").arg(t.scheme.error.name()));
    });
    // `m_cargando` starts true with an empty list, so this pass shows the spinner and leaves the
    // create button without an action before any read has begun.
    refrescar();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(cargarPreview(), kEtiquetaNuevoResumen); });
}

// Worked out from Lima's date at each call: if today is 10 March this gives 3 March, so the range
// up to `fechaMax()` holds eight days.
QDate NuevoResumenRcSheet::fechaMin() const
{
    return fechaHoyLima().addDays(-7);
}

QDate NuevoResumenRcSheet::fechaMax() const
{
    return fechaHoyLima();
}

// Works from the members alone, so callers set the state first and then call this.
void NuevoResumenRcSheet::refrescar()
{
    const QString dia = KorvanDatePicker::isoText(m_fecha);
    m_fechaTexto->setText(dia);
    m_envio->setEnabled(!m_creando);
    // The spinner appears only when there is no list to keep: a reload leaves the earlier boletas
    // on screen until the answer comes. The empty message is the last case, so it is never shown
    // during a first load or after an error.
    if (m_cargando && m_boletas.isEmpty())
        m_preview->setCurrentWidget(m_spinner);
    else if (m_error)
        m_preview->setCurrentWidget(m_errorLabel);
    else if (!m_boletas.isEmpty())
        m_preview->setCurrentWidget(m_lista);
    else
        m_preview->setCurrentWidget(m_vacio);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_vacio->setText(QStringLiteral("No hay boletas pendientes para ") + dia + QLatin1Char('.'));
    m_modelo->setDatos(m_boletas, {});
    // The notice speaks of the list on screen, so an error or an empty day hides it.
    const bool corte = m_boletasCortadas && !m_error && !m_boletas.isEmpty();
    m_corte->setVisible(corte);
    m_corte->setText(corte ? avisoCorteBoletasPendientes(m_boletas.size()) : QString());
    m_crear->setLabel(QStringLiteral("Crear resumen (") + QString::number(m_boletas.size()) + QStringLiteral(" boleta(s))"));
    m_crear->setBusy(m_creando);
    if (m_incierto) {
        // The create stays closed until the service's list tells.
        m_crear->setLabel(QStringLiteral("Comprobar de nuevo"));
        m_crear->setAction(m_creando ? std::function<void()>()
                                     : std::function<void()>([this] { startDetached(comprobarDeNuevo(), kEtiquetaNuevoResumen); }));
        // Leaves before the create action is set, so the button can only check the earlier
        // attempt. Picking another day does not lift this, as `m_incierto` changes only when
        // `enviarOComprobar()` gets a result.
        return;
    }
    // Off while a preview loads or failed, so what is created is the day shown.
    const bool puede = !m_creando && previewVigente();
    m_crear->setAction(puede ? std::function<void()>([this] { startDetached(crear(), kEtiquetaNuevoResumen); })
                             : std::function<void()>());
}

// The days are compared because `elegirFecha()` changes `m_fecha` at once, while `m_boletas` may
// still belong to the day before. With a list read for 4 March and 5 March just picked, this is
// false until the new read ends. An empty `m_boletasFecha` equals no date.
bool NuevoResumenRcSheet::previewVigente() const
{
    return !m_cargando && !m_error && m_boletasFecha == m_fecha && !m_boletas.isEmpty();
}

// An invalid date leaves the day and its preview as they were; picking the same day again reads it
// again.
void NuevoResumenRcSheet::elegirFecha(const QDate &fecha)
{
    if (!fecha.isValid())
        return;
    m_fecha = fecha;
    startDetached(cargarPreview(), kEtiquetaNuevoResumen);
}

QCoro::Task<void> NuevoResumenRcSheet::abrirSelectorFecha()
{
    // Made before the wait, as the sheet may be destroyed while the picker is open. It is tested
    // before any member is used, and no date chosen leaves the day unchanged.
    const AliveGuard alive(this);
    KorvanDatePickerOptions o;
    o.initial = m_fecha;
    o.first = fechaMin();
    o.last = fechaMax();
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, o);
    const std::optional<QDate> elegida = co_await std::move(eligiendo);
    if (!alive || !elegida)
        co_return;
    elegirFecha(*elegida);
}

QCoro::Task<void> NuevoResumenRcSheet::cargarPreview()
{
    const AliveGuard alive(this);
    // Numbers the reads so that only the latest one may write its result. If read 7 is waiting
    // when another day starts read 8, the answer to 7 finds 8 in the member and returns. It leaves
    // `m_cargando` alone too, since read 8 still needs it true.
    const quint64 generacion = ++m_generacion;
    // Copied before the wait, so the stored list is marked with the day that was asked for.
    const QDate fecha = m_fecha;
    m_cargando = true;
    m_error.reset();
    refrescar();
    std::optional<QString> error;
    OperacionesLista<SunatDocumento> leidas;
    try {
        QCoro::Task<OperacionesLista<SunatDocumento>> leyendo = m_ctrl.repository().listarBoletasPendientesDia(fecha);
        leidas = co_await std::move(leyendo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // Only a local is written here: the sheet may be gone or a newer read may have started,
        // and that is tested below.
        error = OperacionesController::textoUsuario(std::current_exception());
    }
    // An older day's answer changes nothing.
    if (!alive || generacion != m_generacion)
        co_return;
    // A failed preview leaves nothing to create: no other day's boletas.
    if (error) {
        m_error = error;
        m_boletas.clear();
        m_boletasCortadas = false;
        m_boletasFecha.reset();
    } else {
        m_boletas = leidas.items;
        m_boletasCortadas = leidas.cortada;
        m_boletasFecha = fecha;
    }
    m_cargando = false;
    refrescar();
}

// `m_creando` changes only here. The redraw comes before the signal, so listeners find the button
// already in its new state.
void NuevoResumenRcSheet::setCreando(bool creando)
{
    m_creando = creando;
    refrescar();
    emit creandoChanged(creando);
}

QCoro::Task<void> NuevoResumenRcSheet::crear()
{
    // Tested again here because the method is public and can be called without the button. Only a
    // finished read that found nothing gives a message; a running or failed read returns silently.
    if (!previewVigente()) {
        if (!m_cargando && !m_error && m_boletas.isEmpty())
            MirethFeedback::error(QStringLiteral("No hay boletas pendientes para esta fecha."));
        co_return;
    }
    // After an unknown end the summary may already exist, so a second creation could duplicate it;
    // `comprobarDeNuevo()` is the way on.
    if (m_creando || m_incierto)
        co_return;
    QCoro::Task<void> enviando = enviarOComprobar(false);
    co_await std::move(enviando);
}

// Needs the result kept from an attempt with an unknown end, since that is what the controller
// checks.
QCoro::Task<void> NuevoResumenRcSheet::comprobarDeNuevo()
{
    if (m_creando || !m_incierto || !m_pendiente)
        co_return;
    QCoro::Task<void> mirando = enviarOComprobar(true);
    co_await std::move(mirando);
}

QCoro::Task<void> NuevoResumenRcSheet::enviarOComprobar(bool comprobar)
{
    const AliveGuard alive(this);
    // Fixed before the wait: the day tile stays usable during a creation, so `m_fecha` may move
    // while the request still concerns this day.
    const QString dia = KorvanDatePicker::isoText(m_fecha);
    const bool enviar = m_enviarAutomatico;
    m_aviso->hide();
    OperationOptions opciones;
    opciones.busy = [this](bool b) { setCreando(b); };
    opciones.words = &OperacionesController::textoUsuario;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The work can outlast the sheet, so it holds a QPointer, which turns null when the sheet is
    // destroyed, and not `this`. The controller is held as a plain pointer and must outlive the
    // work.
    const QPointer<NuevoResumenRcSheet> self(this);
    OperacionesController *ctrl = &m_ctrl;
    // Chooses the path of the lambda below: empty makes it issue a new summary, filled makes it
    // check the earlier attempt.
    const std::optional<IssueResult<OperacionResumen>> previo = comprobar ? m_pendiente : std::nullopt;
    std::function<QCoro::Task<IssueResult<OperacionResumen>>()> trabajo = [self, ctrl, dia, enviar, previo] {
        if (previo)
            return ctrl->comprobarResumen(self.data(), *previo, false);
        return ctrl->emitirResumenDiario(self.data(), dia, enviar, [self](const QString &texto) {
            if (self)
                self->mostrarAviso(texto);
        });
    };
    QCoro::Task<OperationOutcome<IssueResult<OperacionResumen>>> operando =
        runOperation<IssueResult<OperacionResumen>>(alive, opciones, trabajo);
    const OperationOutcome<IssueResult<OperacionResumen>> fin = co_await std::move(operando);
    // Without a value nothing below runs, so `m_incierto` and `m_pendiente` keep their values and
    // an earlier unknown attempt can still be checked.
    if (!alive || !fin.done())
        co_return;
    const IssueResult<OperacionResumen> &r = *fin.value;
    // These two members change together, because `comprobarDeNuevo()` needs both. A known end
    // clears them and gives the button back to creation.
    m_incierto = r.end == IssueEnd::unknown;
    m_pendiente = m_incierto ? std::optional<IssueResult<OperacionResumen>>(r) : std::nullopt;
    switch (r.end) {
    case IssueEnd::issued:
        m_aviso->hide();
        refrescar();
        MirethFeedback::success(QStringLiteral("Resumen creado."));
        // Comes last because its listener closes the sheet; nothing touches the widget after it.
        emit creado();
        co_return;
    case IssueEnd::refused:
        MirethFeedback::error(r.message);
        break;
    // Both ends leave their message in the sheet, where it stays until the next attempt hides it.
    case IssueEnd::notIssued:
    case IssueEnd::unknown:
        mostrarAviso(r.message);
        MirethFeedback::warning(r.message);
        break;
    }
    // `m_incierto` may have changed, and this redraw switches the button between creating and
    // checking.
    refrescar();
}

void NuevoResumenRcSheet::mostrarAviso(const QString &texto)
{
    m_aviso->setText(texto);
    m_aviso->setVisible(!texto.isEmpty());
}

// Does nothing without a `context`. The day is taken by value, so it stays valid while the
// coroutine waits.
QCoro::Task<void> showNuevoResumenRcSheet(QWidget *context, OperacionesController &controller,
                                          std::optional<QString> fechaInicial)
{
    if (!context)
        co_return;
    OperacionesController *ctrl = &controller;
    const auto hacer = [ctrl, fechaInicial](ModuleSheet<bool> &sheet) {
        auto *vista = new NuevoResumenRcSheet(*ctrl, fechaInicial);
        ModuleSheet<bool> *s = &sheet;
        // The sheet is the receiver, so the connection ends with it and the lambda cannot run on a
        // destroyed sheet.
        QObject::connect(vista, &NuevoResumenRcSheet::creado, s, [s] { s->closeWith(true); });
        return vista;
    };
    SheetFlowOptions flow;
    flow.sheet.heightFactor = 0.9;
    flow.objectName = QStringLiteral("NuevoResumenRcDialog");
    // The signal given here tells the sheet when a creation is running, which is why
    // `setCreando()` must emit it at both ends.
    QCoro::Task<std::optional<bool>> abierta =
        openSheet<bool, &NuevoResumenRcSheet::creandoChanged>(context, flow, hacer);
    // The result is dropped: callers learn that the sheet has closed, not whether a summary was
    // created.
    co_await std::move(abierta);
}
