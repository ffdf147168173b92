/*
 * Builds the sheet in which a voucher is entered, saved as a draft or confirmed, and opens it in a
 * dialog. One NuevoComprobanteSheetState sits under the three step pages; the sheet passes button
 * presses to it or to NuevoComprobanteEnvio and redraws pages and footer when their signals come
 * back. A step change thus runs from footer to state and returns through pasoChanged. Height is a
 * fraction the sheet computes and asks for by signal, and the dialog applies it. The height logic
 * pauses while a native dialog is open, and the open fraction is restored afterwards.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_sheet.h"

#include "core/async/async.h"
#include "core/time/timers.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/constancia_sustento_sheet.h"
#include "features/finance/ui/cuadre_pago_excepcion_sheet.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_envio.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_consulta.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_datos.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_items.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_origen.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme_data.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_step_footer.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

NuevoComprobanteStepper::NuevoComprobanteStepper(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(8);
    setObjectName(QStringLiteral("nuevoComprobanteStepper"));
    // Colours are looked up at paint time, so a theme swap needs no more than a repaint.
    followKorvanTheme(this, [this] { update(); });
}

void NuevoComprobanteStepper::setPaso(int paso)
{
    if (paso == m_paso)
        return;
    m_paso = paso;
    update();
}

// Centres the three bars as one group, in the primary colour for the current step and in a faint
// surface tone for the others.
void NuevoComprobanteStepper::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr int kGap = 6;
    // One wide bar, two short ones and two gaps give 24 + 16 + 12 = 52 whichever step is current,
    // so the group does not shift between steps. In a width of 56 it starts at x = 2; with step 1
    // current the bars start at 2, 16 and 46, and the last ends at 54.
    const int total = 24 + 8 * 2 + kGap * 2;
    int x = (width() - total) / 2;
    for (int i = 0; i < 3; ++i) {
        const bool actual = i == m_paso;
        const int w = actual ? 24 : 8;
        QColor c = actual ? t.scheme.primary : t.scheme.onSurfaceVariant;
        if (!actual)
            c.setAlphaF(0.3);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
        x += w + kGap;
    }
}

// The order here matters. The state comes first because the pages and the sender take a reference
// to it. The sender and the footer buttons must exist before mostrarPaso runs, since that ends in
// refrescarPie, which reads them.
NuevoComprobanteSheet::NuevoComprobanteSheet(NuevoComprobanteDependencias deps, NuevoComprobanteEntrada entrada,
                                             QWidget *parent)
    : QWidget(parent), m_state(new NuevoComprobanteSheetState(std::move(deps), std::move(entrada), this))
{
    setObjectName(QStringLiteral("nuevoComprobanteSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("nuevoComprobanteScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#nuevoComprobanteScroll { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *contenido = new QWidget;
    auto *contenidoCol = new QVBoxLayout(contenido);
    contenidoCol->setContentsMargins(20, 8, 20, 16);
    m_paginas = new QStackedWidget(contenido);
    // The pages are made without a parent; the stack adopts them in addWidget. The order in which
    // they are added is the step number that mostrarPaso uses as index.
    m_origen = new NuevoComprobantePasoOrigen(*m_state);
    // The first step's file dialog and toasts.
    m_origen->setDialogoNativo([this](std::function<QCoro::Task<void>()> accion) { return conMetricasSuspendidas(std::move(accion)); });
    m_state->origen().avisar = [](NuevoComprobanteOrigen::Tono tono, const QString &texto) {
        if (tono == NuevoComprobanteOrigen::Tono::exito)
            MirethFeedback::success(texto);
        else if (tono == NuevoComprobanteOrigen::Tono::aviso)
            MirethFeedback::warning(texto);
        else
            MirethFeedback::error(texto);
    };
    m_datos = new NuevoComprobantePasoDatos(*m_state);
    m_items = new NuevoComprobantePasoItems(*m_state);
    m_paginas->addWidget(m_origen);
    m_paginas->addWidget(m_datos);
    m_paginas->addWidget(m_items);
    contenidoCol->addWidget(m_paginas);
    contenidoCol->addStretch(1);
    m_scroll->setWidget(FinanzasSheetTheme::wrapFormScope(this, contenido));
    column->addWidget(m_scroll, 1);

    auto *pie = new QWidget(this);
    auto *pieCol = new QVBoxLayout(pie);
    pieCol->setContentsMargins(20, 0, 20, 12);
    pieCol->setSpacing(10);
    auto *linea = new QFrame(pie);
    linea->setFrameShape(QFrame::HLine);
    linea->setFixedHeight(1);
    pieCol->addWidget(linea);
    m_stepper = new NuevoComprobanteStepper(pie);
    pieCol->addWidget(m_stepper);
    m_footer = new SheetStepFooter(3, pie);
    // The footer just reports the presses. Its step number is set from mostrarPaso, so a step
    // refused by the state leaves footer and page in agreement.
    m_footer->setOwnerMovesSteps(true);
    m_footer->setStepLabelVisible(false);
    m_footer->setFirstStepBackLabel(QStringLiteral("Cancelar"));
    m_guardar = moduleMasterSheetSaveButton(nullptr, false, {});
    m_guardar->setObjectName(QStringLiteral("nuevoComprobanteGuardar"));
    m_guardar->setAutoDefault(false);
    m_confirmar = moduleMasterSheetSaveButton(nullptr, false, {});
    m_confirmar->setObjectName(QStringLiteral("nuevoComprobanteConfirmar"));
    m_confirmar->setAutoDefault(false);
    m_confirmar->setIconName(QStringLiteral("check_circle_outline"));
    m_confirmar->setLabel(QStringLiteral("Confirmar"));
    m_confirmar->setLoadingLabel(QStringLiteral("Confirmando…"));
    // A draft being edited has two closing actions on the last step, confirm and save. A new
    // voucher can only be saved as a draft, so its confirm button stays hidden.
    if (m_state->esBorradorEnEdicion()) {
        m_footer->setFinalAction(FinanzasSheetTheme::confirmarYGuardarPie(pie, m_confirmar, m_guardar));
    } else {
        m_confirmar->hide();
        m_footer->setFinalAction(m_guardar);
    }
    // A lost answer: its text and one more look, above the actions.
    auto *estado = new QWidget(pie);
    auto *estadoFila = new QHBoxLayout(estado);
    estadoFila->setContentsMargins(0, 0, 0, 0);
    estadoFila->setSpacing(8);
    m_estadoEnvio = new QLabel(estado);
    m_estadoEnvio->setObjectName(QStringLiteral("nuevoComprobanteEstadoEnvio"));
    m_estadoEnvio->setTextFormat(Qt::PlainText);
    m_estadoEnvio->setWordWrap(true);
    m_comprobarDeNuevo = new QPushButton(QStringLiteral("Comprobar de nuevo"), estado);
    m_comprobarDeNuevo->setObjectName(QStringLiteral("nuevoComprobanteComprobarDeNuevo"));
    m_comprobarDeNuevo->setAutoDefault(false);
    setKorvanStyleVariant(m_comprobarDeNuevo, KorvanStyleVariant::textButton);
    estadoFila->addWidget(m_estadoEnvio, 1);
    estadoFila->addWidget(m_comprobarDeNuevo, 0, Qt::AlignVCenter);
    estado->setVisible(false);
    followKorvanTheme(m_estadoEnvio, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_estadoEnvio);
        t.text.bodySmall.withColor(t.scheme.error).applyTo(m_estadoEnvio);
    });
    // Index 1 places the notice between the dividing line and the stepper, both already in the
    // column.
    pieCol->insertWidget(1, estado);
    pieCol->addWidget(m_footer);

    m_envio = new NuevoComprobanteEnvio(*m_state, this);
    NuevoComprobanteEnvio::Dialogos dialogos;
    // The sender asks its questions through these two callbacks, which keeps it free of widgets:
    // the sheet supplies itself as the parent of each dialog and hands the answer back.
    dialogos.pedirMotivoConstancia = [this](QList<GapConstanciaSustento> gaps) {
        return ConstanciaSustentoSheet::show(this, std::move(gaps));
    };
    dialogos.pedirCuadre = [this](QList<CuadrePagoExcepcionLinea> lineas, QString moneda, Decimal comprobante, Decimal pago) {
        return CuadrePagoExcepcionSheet::show(this, std::move(lineas), std::move(moneda), comprobante, pago);
    };
    m_envio->setDialogos(std::move(dialogos));
    connect(m_envio, &NuevoComprobanteEnvio::aviso, this, [](const UserNotice &aviso) { MirethFeedback::tell(aviso); });
    connect(m_envio, &NuevoComprobanteEnvio::exito, this, [this](const QString &mensaje) {
        emit terminado();
        MirethFeedback::success(mensaje);
    });
    // The row shows whenever there is a text, either for an uncertain outcome or for a voucher
    // that was not issued, but the button to look again belongs to the uncertain case alone. The
    // footer is refreshed too because an uncertain outcome blocks both saving and confirming.
    connect(m_envio, &NuevoComprobanteEnvio::changed, this, [this, estado] {
        const QString texto = m_envio->incierto() ? m_envio->textoIncierto() : m_envio->textoNoEmitido();
        m_estadoEnvio->setText(texto);
        m_comprobarDeNuevo->setVisible(m_envio->incierto());
        estado->setVisible(!texto.isEmpty());
        refrescarPie();
    });
    connect(m_comprobarDeNuevo, &QPushButton::clicked, this, [this] {
        startDetached(m_envio->comprobarDeNuevo(), QStringLiteral("[NuevoComprobante]"));
    });
    column->addWidget(pie);

    connect(m_footer, &SheetStepFooter::nextRequested, this, [this] { siguiente(); });
    connect(m_footer, &SheetStepFooter::backRequested, this, [this] { atras(); });
    connect(m_state, &NuevoComprobanteSheetState::pasoChanged, this, [this] { mostrarPaso(); });
    connect(m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescarPie(); });
    connect(m_state, &NuevoComprobanteSheetState::ajusteAlturaPedido, this, [this] { programarAjuste(); });
    connect(m_state, &NuevoComprobanteSheetState::savingChanged, this, &NuevoComprobanteSheet::savingChanged);
    // The field that takes the focus is brought to 0.42 of the visible area.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *ahora) {
        // Focus outside the scrolled content, such as on a footer button, does not scroll. The
        // call is queued so that the focus change finishes first, and the QPointer covers a field
        // deleted in between.
        if (ahora && m_scroll->widget() && m_scroll->widget()->isAncestorOf(ahora))
            QMetaObject::invokeMethod(this, [this, campo = QPointer<QWidget>(ahora)] { llevarFocoALaVista(campo); },
                                      Qt::QueuedConnection);
    });
    // Step 3's header "Atrás", its file dialog and its attachment's preview.
    m_items->setAtras([this] { atras(); });
    m_items->setSuspenderMetricas([this](std::function<QCoro::Task<void>()> accion) {
        return conMetricasSuspendidas(std::move(accion));
    });
    m_items->setAbrirAdjunto([this] {
        startDetached(abrirAdjuntoComprobantePreview(this, *m_state), QStringLiteral("[NuevoComprobante] vista previa"));
    });
    mostrarPaso();
    // Opened last, when the signals are connected, so that changes announced while it opens reach
    // the pages and the footer.
    m_state->abrir();
}

NuevoComprobanteSheet::~NuevoComprobanteSheet() = default;

// Scrolls the focused field into place. The call arrives queued, so the field may be gone or may
// have lost the focus by then; in both cases the scroll position is left alone.
void NuevoComprobanteSheet::llevarFocoALaVista(QWidget *campo)
{
    if (!campo || !campo->hasFocus())
        return;
    // The field's frame (label, box and message) when it has one.
    QWidget *marco = campo->parentWidget() && qobject_cast<KorvanLabeledField *>(campo->parentWidget())
                         ? campo->parentWidget()
                         : campo;
    // Measured against the scrolled content and not the viewport, so the value does not depend on
    // how far the sheet is scrolled now.
    const int y = marco->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    QScrollBar *barra = m_scroll->verticalScrollBar();
    barra->setValue(nuevo_comprobante_altura::desplazamientoFoco(y, marco->height(), m_scroll->viewport()->height(),
                                                                 barra->maximum()));
}

// Brings page, stepper, footer and scroll position in line with the state's step. The step's enum
// value serves directly as page index, so its order must match the addWidget calls in the
// constructor.
void NuevoComprobanteSheet::mostrarPaso()
{
    const int paso = static_cast<int>(m_state->paso());
    m_paginas->setCurrentIndex(paso);
    // The stacked pages take the height of the one shown.
    for (int i = 0; i < m_paginas->count(); ++i)
        m_paginas->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == paso ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Pages with an ignored height count as zero in the stack's size hint, so a long hidden step
    // does not leave blank space below a short one. ajustarAltura relies on the current page's own
    // hint.
    m_paginas->adjustSize();
    m_stepper->setPaso(paso);
    m_footer->setStep(paso);
    m_scroll->verticalScrollBar()->setValue(0);
    refrescarPie();
}

// Recomputes the footer from scratch out of the state and the sender, so it can be called at any
// time after construction and repeated without harm.
void NuevoComprobanteSheet::refrescarPie()
{
    const bool escribiendo = m_state->busy().writing();
    // The footer is told about saving just when the value flips, since this method runs on each
    // change of the state.
    if (escribiendo != m_guardando) {
        m_guardando = escribiendo;
        m_footer->setSaving(escribiendo);
    }
    const bool borrador = m_state->esBorradorEnEdicion();
    m_guardar->setIconName(QStringLiteral("save_rounded"));
    m_guardar->setLabel(borrador ? QStringLiteral("Guardar") : QStringLiteral("Guardar borrador"));
    m_guardar->setBusy(m_state->guardando());
    const bool incierto = m_envio->incierto();
    // A draft being edited can be saved unless its loading stands in the way; a new voucher must
    // also meet the state's own conditions for a first draft.
    const bool listo = borrador ? !m_state->cargaImpideGuardar() : m_state->listoParaGuardarBorradorNuevo();
    const bool ocupado = m_state->busy().busy() || m_state->subiendoAdjunto();
    // An empty action leaves the button with nothing to run. An uncertain outcome counts as a
    // reason because a second save could record the same voucher twice.
    if (ocupado || !listo || incierto)
        m_guardar->setAction({});
    else
        m_guardar->setAction([this] { guardarPulsado(); });
    m_confirmar->setBusy(m_state->confirmando());
    if (!borrador || ocupado || incierto || m_state->cargaImpideGuardar()
        || !m_state->puedeProcederAConfirmarOConstancia())
        m_confirmar->setAction({});
    else
        m_confirmar->setAction([this] { confirmarPulsado(); });
    // Depends on running work alone: while the outcome is uncertain and the other two buttons are
    // blocked, this one remains the way forward.
    m_comprobarDeNuevo->setEnabled(!m_state->busy().busy());
}

void NuevoComprobanteSheet::siguiente()
{
    // Dropping the focus first lets a field that commits its text on losing focus do so before the
    // step is checked.
    if (QWidget *foco = QApplication::focusWidget(); foco && isAncestorOf(foco))
        foco->clearFocus();
    const std::optional<QString> problema = m_state->problemaPasoSiguiente();
    if (problema) {
        // A field's own message already shows under it.
        if (!m_state->campos().ok())
            return;
        if (m_state->problemaEsError())
            MirethFeedback::error(*problema);
        else
            MirethFeedback::warning(*problema);
        return;
    }
    // Nothing is redrawn here; the page turns in mostrarPaso when the state emits pasoChanged.
    m_state->pasoSiguiente();
}

// Shared by the footer and the header of the third step. When the state has no earlier step to
// return to, the sheet asks to be closed.
void NuevoComprobanteSheet::atras()
{
    if (!m_state->pasoAnterior())
        emit cerrado();
}

// A draft being edited goes straight to the sender. A new voucher first passes the same check as
// the next button, but here the problem is always shown as a toast, even when a field already
// carries its own message.
void NuevoComprobanteSheet::guardarPulsado()
{
    if (m_state->esBorradorEnEdicion()) {
        startDetached(m_envio->guardarBorradorEdicion(), QStringLiteral("[NuevoComprobante]"));
        return;
    }
    if (QWidget *foco = QApplication::focusWidget(); foco && isAncestorOf(foco))
        foco->clearFocus();
    const std::optional<QString> problema = m_state->problemaPasoSiguiente();
    if (problema) {
        if (m_state->problemaEsError())
            MirethFeedback::error(*problema);
        else
            MirethFeedback::warning(*problema);
        return;
    }
    startDetached(m_envio->guardar(), QStringLiteral("[NuevoComprobante]"));
}

// Makes no check of its own: refrescarPie attaches this handler only while the state allows
// confirming or asking for a constancia.
void NuevoComprobanteSheet::confirmarPulsado()
{
    if (QWidget *foco = QApplication::focusWidget(); foco && isAncestorOf(foco))
        foco->clearFocus();
    startDetached(m_envio->confirmar(), QStringLiteral("[NuevoComprobante]"));
}

// `accion` is taken by value so that the callable and its captures live in this coroutine's frame
// while the dialog is open.
QCoro::Task<void> NuevoComprobanteSheet::conMetricasSuspendidas(std::function<QCoro::Task<void>()> accion)
{
    // The sheet can be destroyed while the dialog is awaited, so members are touched afterwards
    // only through this pointer.
    const QPointer<NuevoComprobanteSheet> self(this);
    m_metricasSuspendidas = true;
    std::exception_ptr fallo;
    try {
        co_await accion();
    } catch (...) {
        // The failure is kept and thrown again at the end, so the height handling resumes first
        // and the caller still learns of it.
        fallo = std::current_exception();
    }
    if (self) {
        m_metricasSuspendidas = false;
        restaurarFraccionTrasDialogoNativo();
    }
    if (fallo)
        std::rethrow_exception(fallo);
}

void NuevoComprobanteSheet::restaurarFraccionAbierta()
{
    const double abierta = std::clamp(nuevo_comprobante_altura::kAbierta, 0.42, 0.98);
    // Differences up to 0.012 are ignored. If the open fraction were 0.90, a sheet at 0.895 would
    // stay as it is, while one at 0.70 would ask for 0.90.
    if (std::abs(m_fraccion - abierta) <= 0.012)
        return;
    // Stored before the signal, so the repeated attempts that follow a native dialog find no
    // difference and stay silent unless something changed the fraction meanwhile.
    m_fraccion = abierta;
    emit alturaPedida(abierta);
}

void NuevoComprobanteSheet::restaurarFraccionTrasDialogoNativo()
{
    restaurarFraccionAbierta();
    const QPointer<NuevoComprobanteSheet> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->restaurarFraccionAbierta();
        },
        Qt::QueuedConnection);
    if (!m_restaurarTarde)
        m_restaurarTarde = appTimers().oneShot();
    m_restaurarTarde->start(std::chrono::milliseconds(160), [self] {
        if (!self)
            return;
        self->restaurarFraccionAbierta();
        self->refrescarPie();
    });
}

// Merges requests: three that arrive before the event loop runs lead to a single ajustarAltura.
void NuevoComprobanteSheet::programarAjuste()
{
    if (m_ajusteProgramado)
        return;
    m_ajusteProgramado = true;
    // After the next layout pass, when the page has its height.
    QMetaObject::invokeMethod(this, [this] { ajustarAltura(); }, Qt::QueuedConnection);
}

void NuevoComprobanteSheet::ajustarAltura()
{
    // Cleared before anything else, so a request raised during the adjustment, or after an early
    // return, can be scheduled again.
    m_ajusteProgramado = false;
    // A request that comes due during a native dialog is dropped, not postponed; the open fraction
    // is restored when that dialog ends.
    if (m_metricasSuspendidas)
        return;
    QWidget *ventana = window();
    // The fraction refers to the window the dialog stands over, not to the dialog, whose own
    // height is what is being decided. Without a parent the sheet's own window is used.
    QWidget *host = ventana && ventana->parentWidget() ? ventana->parentWidget()->window() : ventana;
    if (!host)
        return;
    const double contenido = m_paginas->currentWidget()->sizeHint().height();
    const std::optional<double> f =
        nuevo_comprobante_altura::ajusteAContenido(contenido, host->height(), 0, m_fraccion);
    // No value means the present height can stay, so nothing is emitted.
    if (!f)
        return;
    m_fraccion = *f;
    emit alturaPedida(*f);
}

// Completes when the dialog closes. The read-only view needs both the flag and an initial voucher,
// and its result is false because nothing can be saved there.
QCoro::Task<bool> abrirNuevoComprobanteSheet(QWidget *context, NuevoComprobanteDependencias deps,
                                             NuevoComprobanteEntrada entrada)
{
    // A confirmed voucher is only consulted: no steps, nothing saved.
    if (entrada.soloLectura && entrada.comprobanteInicial) {
        QCoro::Task<void> consulta = abrirNuevoComprobanteConsulta(context, std::move(deps), std::move(entrada));
        co_await std::move(consulta);
        co_return false;
    }
    using Sheet = NuevoComprobanteSheet;
    SheetFlowOptions flow{.sheet = {.heightFactor = nuevo_comprobante_altura::kAbierta,
                                    .alwaysBottomSheet = true,
                                    .fixedHeight = true},
                          .frame = SheetFrame::fill,
                          .objectName = QStringLiteral("nuevoComprobanteDialog")};
    // Copied before `deps` is moved into the sheet further down; afterwards the member could no
    // longer be relied on.
    const QPointer<QObject> alcance = deps.alcance;
    auto makeSheet = [&](ModuleSheet<bool> &dialog) {
        if (alcance) {
            // Closed at once when the collaborators go (logout, a new login).
            QObject::connect(alcance.data(), &QObject::destroyed, &dialog, [d = QPointer<ModuleSheet<bool>>(&dialog)] {
                if (!d)
                    return;
                // Made dismissible first, so that a save in progress does not keep the dialog open
                // once its collaborators are gone.
                d->setDismissible(true);
                d->reject();
            });
        }
        // Moves the captured arguments out, so this factory can be used for one sheet only.
        auto *sheet = new Sheet(std::move(deps), std::move(entrada));
        QObject::connect(sheet, &Sheet::cerrado, &dialog, [&dialog] { dialog.reject(); });
        QObject::connect(sheet, &Sheet::terminado, &dialog, [&dialog] { dialog.closeWith(true); });
        QObject::connect(sheet, &Sheet::alturaPedida, &dialog, [&dialog](double f) { dialog.setHeightFactor(f); });
        return sheet;
    };
    const std::optional<bool> guardado = co_await openSheet<bool, &Sheet::savingChanged>(context, std::move(flow), makeSheet);
    // A dialog closed without a result, by cancelling or by the loss of its collaborators, counts
    // as not saved.
    co_return guardado.value_or(false);
}
