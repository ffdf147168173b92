/*
 * Runs the sheet that shows and edits one service: a form, a title, an error banner and a stack of
 * tab pages. The constructor fills the form from the given service and builds the pages; once the
 * event loop turns, the code is settled, the form is marked clean and the full detail is read.
 * Methods change the form or the last service read, and `rebuild` then brings title, banner and
 * tabs into line and emits `rebuilt`. Pages are remade only when the tab set changes, or when the
 * operator's first page swaps between ticket and summary.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_adjuntos_tab.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_resumen.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSheetTag = QStringLiteral("[ServicioSheet]");
const QString kModuloServicios = QStringLiteral("oper_servicios");

QString normEstado(const QString &estado)
{
    // States are compared in this form, hence the lower-case literals further down: " Pendiente "
    // equals "pendiente".
    return estado.trimmed().toLower();
}

bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QString trimmedOr(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The shortest text that reads back to the value; a whole number keeps one
// decimal ("30.0").
QString decimalText(const std::optional<double> &value)
{
    if (!value)
        return {};
    // 'f' writes even a large value without an exponent, so looking for a point is enough: 12.345
    // stays "12.345", while 30 comes out as "30" and gets its ".0".
    QString text = QString::number(*value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

ServicioTabData tab(const char *label, const char *icon, quint32 rgb, std::optional<QString> estado = std::nullopt)
{
    // The label is read as UTF-8 because it may hold an accent, as in "Operación"; the icon names
    // are plain ASCII.
    return {QString::fromUtf8(label), QString::fromLatin1(icon), korvan_color::argb(rgb), std::move(estado)};
}

} // namespace

// The weight trio is built on three of the form's own fields, so the form must be initialised
// first. Members are initialised in the order the class declares them, not in the order written
// here, so moving their declarations can break this.
ServicioSheet::ServicioSheet(ServicioSheetDeps deps, std::optional<Servicio> servicio, bool modoOperador,
                             TabBuilder gastosTabBuilder, TabBuilder comprobantesTabBuilder, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_servicios(m_deps.servicios)
    , m_form(new ServicioForm(this))
    , m_servicioInicial(std::move(servicio))
    , m_modoOperador(modoOperador)
    , m_gastosTabBuilder(std::move(gastosTabBuilder))
    , m_comprobantesTabBuilder(std::move(comprobantesTabBuilder))
    , m_pesoTrio(std::make_unique<ServicioPesoTrio>(m_form->pesoTicket(), m_form->pesoBruto(), m_form->pesoTara()))
{
    setObjectName(QStringLiteral("servicioSheet"));
    // The local calendar day of the app's clock, not the UTC one: at 02:00 UTC, five hours west,
    // it is still the day before. A service given to the sheet replaces this date below.
    m_form->setFechaServicio(appClock().nowUtc().toLocalTime().date());
    // Every view of a weight field reports the user's typing here.
    connect(&m_form->pesoTicket(), &ServicioTextController::edited, this,
            [this] { onPesoTrioFieldChanged(PesoTrioSource::peso); });
    connect(&m_form->pesoBruto(), &ServicioTextController::edited, this,
            [this] { onPesoTrioFieldChanged(PesoTrioSource::bruto); });
    connect(&m_form->pesoTara(), &ServicioTextController::edited, this,
            [this] { onPesoTrioFieldChanged(PesoTrioSource::tara); });

    // The order counts: `chooseFlowsOnOpen` reads the numbers, states and modes that
    // `fillFromServicio` has just written, and the pages built at the end read all of them.
    if (m_servicioInicial) {
        m_form->setIdServicio(m_servicioInicial->idServicio);
        m_servicio = m_servicioInicial;
        fillFromServicio(*m_servicioInicial);
        chooseFlowsOnOpen();
        m_ticketServicio = m_servicioInicial;
    }

    KorvanTheme::setScope(this, KorvanThemeScope::compactSheet);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 24);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("servicioSheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    // With no minimum and an ignored width hint, a long title cannot force the sheet wider;
    // `placeTitle` cuts the text to the width the label gets.
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("servicioSheetClose"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(20, 20));
    m_close->setToolTip(QStringLiteral("Cerrar"));
    m_close->setAccessibleName(QStringLiteral("Cerrar"));
    header->addWidget(m_title, 1);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(m_close, &QToolButton::clicked, this, &ServicioSheet::prepareServicioSheetClose);

    m_errorBanner = new QFrame(this);
    m_errorBanner->setObjectName(QStringLiteral("servicioSheetError"));
    auto *bannerRow = new QHBoxLayout(m_errorBanner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(10);
    m_errorIcon = new QLabel(m_errorBanner);
    m_errorIcon->setFixedSize(20, 20);
    m_errorText = new QLabel(m_errorBanner);
    m_errorText->setWordWrap(true);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerRow->addWidget(m_errorIcon, 0, Qt::AlignTop);
    // The check's button goes under the words, which keep the banner's width.
    auto *bannerText = new QVBoxLayout;
    bannerText->setContentsMargins(0, 0, 0, 0);
    bannerText->setSpacing(4);
    bannerText->addWidget(m_errorText);
    bannerRow->addLayout(bannerText, 1);
    m_comprobarVirtual = new QPushButton(QStringLiteral("Comprobar de nuevo"), m_errorBanner);
    m_comprobarVirtual->setObjectName(QStringLiteral("servicioSheetComprobarVirtual"));
    setKorvanStyleVariant(m_comprobarVirtual, KorvanStyleVariant::textButton);
    m_comprobarVirtual->hide();
    connect(m_comprobarVirtual, &QPushButton::clicked, this,
            [this] { startDetached(comprobarVirtualDeNuevo(), QStringLiteral("[ServicioSheetVirtual]")); });
    bannerText->addWidget(m_comprobarVirtual, 0, Qt::AlignLeft);
    m_errorBanner->hide();
    column->addWidget(m_errorBanner);

    m_tabBar = new ServicioChipTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("servicioChipTabBar"));
    column->addWidget(m_tabBar);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("servicioSheetPages"));
    column->addWidget(m_pages, 1);
    m_dots = new ServicioPageDotIndicator(this);
    column->addWidget(m_dots);
    connect(m_tabBar, &ServicioChipTabBar::tabTapped, this, &ServicioSheet::goToTab);
    // The desktop's way of swiping between the pages.
    auto *siguiente = new QAction(QStringLiteral("Pestaña siguiente"), this);
    siguiente->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    // The shortcut acts only while the focus is on the sheet or a widget inside it. A step past
    // the first or last page is dropped by the range check in `goToTab`.
    siguiente->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(siguiente, &QAction::triggered, this, [this] { goToTab(currentTab() + 1); });
    auto *anterior = new QAction(QStringLiteral("Pestaña anterior"), this);
    anterior->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    anterior->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(anterior, &QAction::triggered, this, [this] { goToTab(currentTab() - 1); });
    // An action's shortcut works only once the action has been added to a widget; being its child
    // is not enough.
    addAction(siguiente);
    addAction(anterior);

    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        KorvanTextStyle title = KorvanTheme::moduleSheetTitleStyle(this).withSize(17).withHeight(1.22);
        title.letterSpacing = -0.15;
        title.withColor(s.onSurface).applyTo(m_title);
        // Another font breaks the lines elsewhere, so the title is cut again.
        placeTitle();
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), s.onSurfaceVariant));
        m_errorBanner->setStyleSheet(
            // The text's colour here too: under this sheet a label's palette set
            // at a theme switch does not reach its text.
            QStringLiteral("QFrame#servicioSheetError { background: %1; border: 1px solid %2; border-radius: 12px; }"
                           "QFrame#servicioSheetError QLabel { color: %3; background: transparent; }")
                .arg(korvan_color::cssColor(s.errorContainer), korvan_color::cssColor(s.outlineVariant),
                     korvan_color::cssColor(s.onErrorContainer)));
        m_errorIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 20, s.onErrorContainer,
                                                     devicePixelRatioF()));
        KorvanTheme::moduleSheetInputTextStyle(this).withColor(s.onErrorContainer).applyTo(m_errorText);
    });

    // Must come after the title, banner, tab bar, stack and dots have been made, since it writes
    // to all of them.
    rebuild();
    QPointer<ServicioSheet> self(this);
    // A zero timer fires once control is back in the event loop, so the caller can finish opening
    // the sheet first. With `this` as its context, the call is dropped if the sheet is deleted
    // sooner.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFirstFrame();
    });
}

ServicioSheet::~ServicioSheet()
{
    // Whoever still waits for a virtual operation gets `false` now; otherwise the wait would never
    // end once the sheet is gone.
    if (m_virtualOperacionCompleter) {
        m_virtualOperacionCompleter->setValue(false);
        m_virtualOperacionCompleter.reset();
    }
    // Holds what `updateSubpantalla` returned for the last tab reported, so the sheet clears the
    // sub-screen it set itself.
    if (m_subpantalla)
        KorvanExpertContext::instance().clearSubpantalla(*m_subpantalla);
    InlineConfirmPanel::dismissTicketFloatOverlay();
}

void ServicioSheet::takeFechaYVinculos(const Servicio &s)
{
    // A service stored without a date keeps none; no save writes today for it.
    m_form->setFechaServicio(s.fechaServicio);
    // Each link is overwritten, so none from a service shown earlier stays in the form.
    m_form->setIdCliente(s.idCliente);
    m_form->setIdConductor(s.idConductor);
    m_form->setIdVehiculo(s.idVehiculo);
    m_form->setIdVehiculoSecundario(s.idVehiculoSecundario);
    m_form->setIdFlete(s.idFlete);
    m_form->setIdEjecutora(s.idEjecutora);
}

void ServicioSheet::fillFromServicio(const Servicio &s)
{
    m_form->codigo().setText(trimmedOr(s.codigo));
    m_form->observaciones().setText(trimmedOr(s.observaciones));
    m_form->descripcionCarga().setText(trimmedOr(s.descripcionCarga));
    takeFechaYVinculos(s);

    m_form->numeroGuiaRemision().setText(trimmedOr(s.numeroGuiaRemision));
    m_form->setFechaGuiaRemision(s.fechaGuiaRemision);
    m_form->tomarEstado(ServicioEtapa::remitente, s.estadoRemitente);
    m_modoRemitente = ServicioSheetCodigo::normModoForUi(s.modoRemitente);
    m_form->numeroGuiaTransportista().setText(trimmedOr(s.numeroGuiaTransportista));
    m_form->setFechaGuiaTransportista(s.fechaGuiaTransportista);
    m_form->tomarEstado(ServicioEtapa::transportista, s.estadoTransportista);
    m_modoTransportista = ServicioSheetCodigo::normModoForUi(s.modoTransportista);

    // The unit is settled before the weights because `setPesosTicketDe` converts gross and tare
    // into it. " kg " is taken as "KG"; an absent or blank unit becomes "TN".
    m_form->setUnidadTicket(s.unidadTicket ? s.unidadTicket->trimmed().toUpper() : QStringLiteral("TN"));
    if (m_form->unidadTicket().isEmpty())
        m_form->setUnidadTicket(QStringLiteral("TN"));
    setPesosTicketDe(s);
    m_form->numeroTicket().setText(trimmedOr(s.numeroTicketPeso));
    setFechaTicket(s.fechaTicketPeso);
    m_form->tomarEstado(ServicioEtapa::ticket, s.estadoTicketPeso);
    m_modoTicket = ServicioSheetCodigo::normModoForUi(s.modoTicket);
}

void ServicioSheet::chooseFlowsOnOpen()
{
    // A stage with a number, or whose state has left "pendiente", reopens in the flow of its
    // stored mode. If the sender stage shows neither and the service already has an id, both its
    // flow and its mode become "automatico"; the other two stages then keep the flow they had.
    if (!m_form->numeroGuiaRemision().text().isEmpty() || normEstado(m_form->estado(ServicioEtapa::remitente).texto()) != QLatin1String("pendiente")) {
        m_remitenteFlujo = m_modoRemitente;
    } else if (m_form->idServicio()) {
        m_remitenteFlujo = QStringLiteral("automatico");
        m_modoRemitente = QStringLiteral("automatico");
    }
    const QString estadoT = normEstado(m_form->estado(ServicioEtapa::transportista).texto());
    // Tested first because "no_aplica" also differs from "pendiente": with that state and a stored
    // mode of "manual", the branch below would choose "manual" instead of "grr_sustituta".
    if (estadoT == QLatin1String("no_aplica") || m_modoTransportista == QLatin1String("grr_sustituta"))
        m_transportistaFlujo = QStringLiteral("grr_sustituta");
    else if (!m_form->numeroGuiaTransportista().text().isEmpty() || estadoT != QLatin1String("pendiente"))
        m_transportistaFlujo = m_modoTransportista;
    if (!m_form->numeroTicket().text().isEmpty() || normEstado(m_form->estado(ServicioEtapa::ticket).texto()) != QLatin1String("pendiente"))
        m_ticketFlujo = m_modoTicket;
}

void ServicioSheet::afterFirstFrame()
{
    // The code is settled before the form is marked clean, so a code put in here does not count as
    // an edit by the user.
    m_form->codigo().setText(ServicioSheetCodigo::initCodigo(m_servicios, m_form->codigo().text().trimmed(),
                                                          m_form->idServicio().has_value(), m_servicioInicial));
    // What the sheet opened with is the form's clean state.
    m_form->markClean();
    rebuild();
    startDetached(loadServicioDetalleCompletoSiHayId(), kSheetTag);
}

// `m_detalleTerminado` is set and its signal sent after a successful load, after a failed one and
// at once for a service without an id, so a listener can rely on it in all three cases. Only a
// sheet destroyed meanwhile ends without it.
QCoro::Task<void> ServicioSheet::loadServicioDetalleCompletoSiHayId()
{
    if (!m_form->idServicio()) {
        m_detalleTerminado = true;
        emit detalleTerminadoChanged();
        co_return;
    }
    const qint64 id = *m_form->idServicio();
    const AliveGuard alive(this);
    // Untouched until now: what the detail brings is the clean state.
    const bool limpio = !m_form->dirty();
    try {
        QCoro::Task<bool> reading = releerConValidaciones(id);
        const bool leido = co_await std::move(reading);
        // `false` means only that the sheet is gone, so no member may be touched from here on. A
        // failed read arrives as an exception instead.
        if (!leido)
            co_return;
        const Servicio loaded = *m_servicio;
        // Of the form, only the cargo description, origin and destination are rewritten; numbers,
        // dates and weights stay as they are, and the rest of the reading lives in `m_servicio`.
        m_form->descripcionCarga().setText(trimmedOr(loaded.descripcionCarga));
        m_form->origen().setText(trimmedOr(loaded.origen));
        m_form->destino().setText(trimmedOr(loaded.destino));
        if (limpio)
            m_form->markClean();
        rebuild();
    } catch (...) {
        // Silent: the sheet keeps what it was opened with.
        if (!alive)
            co_return;
        qDebug().noquote() << kSheetTag << "the detail load failed; the sheet keeps its data";
    }
    m_detalleTerminado = true;
    emit detalleTerminadoChanged();
}

// Stores nothing until both readings have come, so a failure of the second leaves the old service
// and the old validations together. The sheet may be destroyed during either wait, hence a test of
// `alive` after each one.
QCoro::Task<bool> ServicioSheet::releerConValidaciones(qint64 id)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    QCoro::Task<Servicio> reading = servicios->getById(id);
    const Servicio leido = co_await std::move(reading);
    if (!alive)
        co_return false;
    QCoro::Task<QList<QJsonObject>> listing = servicios->listValidaciones(id);
    const QList<QJsonObject> validaciones = co_await std::move(listing);
    if (!alive)
        co_return false;
    m_servicio = leido;
    m_ticketServicio = leido;
    m_validaciones = validaciones;
    co_return true;
}

bool ServicioSheet::showGeneralTab() const
{
    // Without a service read, as for a new one, the tab is shown; only an operationally closed
    // service loses it.
    return !m_servicio || !m_servicio->cerradoOperativo();
}

// Has to agree with the tabs listed in `tabsData` and the pages added in `rebuildTabs`. The
// operator has three (ticket or summary, attachments, expenses) and a fourth when there is a
// builder for vouchers; the full set has six, or five without "Operación".
int ServicioSheet::tabCount() const
{
    if (m_modoOperador)
        return m_comprobantesTabBuilder ? 4 : 3;
    return showGeneralTab() ? 6 : 5;
}

QList<ServicioTabData> ServicioSheet::tabsData() const
{
    // With a snapshot its states are shown, and the form's only when there is none. The carrier's
    // goes through a label function that receives both.
    const Servicio *s = snapshot();
    const QString estadoRem = normEstado(s ? s->estadoRemitente : m_form->estado(ServicioEtapa::remitente).texto());
    const QString estadoTra =
        normEstado(Servicio::etiquetaTransportistaUi(s, m_form->estado(ServicioEtapa::transportista).texto()));
    const QString estadoTic = normEstado(s ? s->estadoTicketPeso : m_form->estado(ServicioEtapa::ticket).texto());
    const QString estadoOper = normEstado(s ? s->estadoServicioOperativo : QStringLiteral("pendiente"));

    QList<ServicioTabData> tabs;
    if (m_modoOperador) {
        if (ticketRegistrado())
            tabs.append(tab("Resumen", "dashboard_outlined", 0xFF334155, estadoOper));
        else
            tabs.append(tab("Ticket", "receipt_long_outlined", 0xFF6366F1, estadoTic));
        tabs.append(tab("Adjuntos", "attach_file_rounded", 0xFFF59E0B));
        tabs.append(tab("Gastos", "payments_outlined", 0xFFDC2626));
        if (m_comprobantesTabBuilder)
            tabs.append(tab("Comprobantes", "receipt_long_outlined", 0xFF7C3AED));
        return tabs;
    }
    tabs.append(tab("Resumen", "dashboard_outlined", 0xFF334155, estadoOper));
    tabs.append(tab("Remitente", "description_outlined", 0xFF4D7C0F, estadoRem));
    tabs.append(tab("Transportista", "local_shipping_outlined", 0xFF0EA5E9, estadoTra));
    tabs.append(tab("Ticket", "receipt_long_outlined", 0xFF6366F1, estadoTic));
    tabs.append(tab("Adjuntos", "attach_file_rounded", 0xFFF59E0B));
    if (showGeneralTab())
        tabs.append(tab("Operación", "settings_outlined", 0xFF14B8A6));
    return tabs;
}

std::optional<int> ServicioSheet::tabIndexOperacion() const
{
    if (m_modoOperador || !showGeneralTab())
        return std::nullopt;
    // The sixth and last page of the full set. Callers must cope with no index at all, in operator
    // mode and for a closed service.
    return 5;
}

int ServicioSheet::tabIndexAdjuntos() const
{
    // Pages are addressed by position, so this number must follow any change of order in
    // `tabsData` and `rebuildTabs`.
    return m_modoOperador ? 1 : 4;
}

int ServicioSheet::tabIndexCorregirRutaObservacion() const
{
    if (m_modoOperador)
        return 0;
    // Without an "Operación" page the sender's, at 1, takes its place.
    return tabIndexOperacion().value_or(1);
}

bool ServicioSheet::tresEtapasCompletas() const
{
    const Servicio *s = snapshot();
    const QString rem = normEstado(s ? s->estadoRemitente : m_form->estado(ServicioEtapa::remitente).texto());
    // The carrier stage is judged by the label the tabs show and not by its raw state, so this
    // agrees with what the user sees.
    const QString tra =
        normEstado(Servicio::etiquetaTransportistaUi(s, m_form->estado(ServicioEtapa::transportista).texto()));
    const QString tic = normEstado(s ? s->estadoTicketPeso : m_form->estado(ServicioEtapa::ticket).texto());
    return rem == QLatin1String("completo") && tra == QLatin1String("completo") && tic == QLatin1String("completo");
}

QString ServicioSheet::tabsKey() const
{
    // Names the tab set, and equal keys let `rebuildTabs` keep the pages. Opened on service 57 the
    // full set gives "true_57_6", and "false_57_5" once the service is closed; a new one gives
    // "true_nuevo_6".
    return QString::fromLatin1(showGeneralTab() ? "true" : "false") + QLatin1Char('_')
           + (m_servicioInicial ? QString::number(m_servicioInicial->idServicio) : QStringLiteral("nuevo"))
           + QLatin1Char('_') + QString::number(tabCount());
}

int ServicioSheet::initialTab() const
{
    // A new service in the full set starts on the sender's page; otherwise the first page opens.
    return !m_servicioInicial && !m_modoOperador ? 1 : 0;
}

int ServicioSheet::currentTab() const
{
    return m_pages->currentIndex();
}

void ServicioSheet::goToTab(int index)
{
    if (index < 0 || index >= m_pages->count())
        return;
    if (m_pages->currentIndex() != index) {
        // The floating ticket preview belongs to the tab being left.
        InlineConfirmPanel::dismissTicketFloatOverlay();
        m_pages->setCurrentIndex(index);
    }
    // Done even when the page was already the current one: a tap may have moved the bar, and this
    // brings bar, dots and reported sub-screen back into line with the page.
    m_tabBar->setSelectedIndex(index);
    m_dots->setCurrent(index);
    reportSubpantalla(index);
}

void ServicioSheet::reportSubpantalla(int index)
{
    // The index is held within the full set's range: without an "Operación" tab the last is 4, so
    // a 5 would be reported as 4.
    const int last = tabIndexOperacion() ? 5 : 4;
    const std::optional<QString> name = korvanExpertTabSubpantalla(kModuloServicios, std::clamp(index, 0, last));
    // Kept because the destructor needs it to clear the right sub-screen.
    m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(name);
}

void ServicioSheet::rebuildTabs()
{
    const QString key = tabsKey();
    // Refreshed on each call, since a stage's state can change while the key, and with it the
    // pages, stays the same.
    m_tabBar->setTabs(tabsData());
    // Operator mode: the first page follows the ticket's registration, which
    // the key does not hold (a detail load or a ticket flow may register it).
    if (key == m_tabsKey && m_modoOperador && m_pages->count() > 0 && ticketRegistrado() != !m_resumenTab.isNull()) {
        // The page that goes is deleted later: its pointer is dropped at once.
        const int current = m_pages->currentIndex();
        // The test above passes only when page and registration disagree. A summary page here
        // therefore means the ticket is not registered, and the ticket page comes back; in the
        // other branch the ticket has been registered and the summary takes over.
        if (m_resumenTab) {
            m_resumenTab = nullptr;
            replacePage(0, m_ticketTab = new ServicioSheetTicketTab(*this, m_pages));
            m_ticketTab->setObjectName(QStringLiteral("servicioTabTicket"));
        } else {
            m_ticketTab = nullptr;
            replacePage(0, m_resumenTab = new ServicioSheetResumenTab(*this, m_pages));
            m_resumenTab->setObjectName(QStringLiteral("servicioTabResumen"));
        }
        // Swapping page 0 can move the stack's current page, so the user is put back on the index
        // they had.
        m_pages->setCurrentIndex(current);
    }
    if (key == m_tabsKey)
        return;
    m_tabsKey = key;
    // Removing a page from the stack does not delete it. The deletion is put off to the event
    // loop, because this rebuild may have been set off by a widget on one of these very pages.
    while (m_pages->count() > 0) {
        QWidget *page = m_pages->widget(0);
        m_pages->removeWidget(page);
        page->deleteLater();
    }
    // The builders handed in from outside take a whole service: the last one read, else the one
    // the sheet opened with, else an empty one.
    const Servicio current = m_servicio ? *m_servicio : m_servicioInicial.value_or(Servicio{});
    // Pages are made inside the stack: a finished page moved into the styled
    // sheet would have every widget in it styled again.
    const auto emptyPage = [this](const QString &name) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(name);
        return page;
    };
    if (m_modoOperador) {
        if (ticketRegistrado())
            m_pages->addWidget(emptyPage(QStringLiteral("servicioTabResumen")));
        else
            m_pages->addWidget(m_ticketTab = new ServicioSheetTicketTab(*this, m_pages));
        m_pages->addWidget(emptyPage(QStringLiteral("servicioTabAdjuntos")));
        m_pages->addWidget(m_gastosTabBuilder ? m_gastosTabBuilder(current) : emptyPage(QStringLiteral("servicioTabGastos")));
        if (m_comprobantesTabBuilder)
            m_pages->addWidget(m_comprobantesTabBuilder(current));
    } else {
        // Empty pages hold positions 0, 1, 2 and 4 until the real ones replace them below. Their
        // object names pass on to those pages through `replacePage`.
        for (const char *name : {"servicioTabResumen", "servicioTabRemitente", "servicioTabTransportista",
                                 "servicioTabTicket", "servicioTabAdjuntos"}) {
            if (QLatin1String(name) == QLatin1String("servicioTabTicket"))
                m_pages->addWidget(m_ticketTab = new ServicioSheetTicketTab(*this, m_pages));
            else
                m_pages->addWidget(emptyPage(QString::fromLatin1(name)));
        }
        // The stage tabs fill their pages.
        replacePage(1, m_remitenteTab = new ServicioSheetRemitenteTab(*this, m_pages));
        replacePage(2, m_transportistaTab = new ServicioSheetTransportistaTab(*this, m_pages));
        if (showGeneralTab()) {
            m_generalTab = new ServicioSheetGeneralTab(*this, m_pages);
            m_pages->addWidget(m_generalTab);
        }
    }
    // The summary fills its page wherever the tab set has one.
    m_resumenTab = nullptr;
    // When the operator still has the ticket page, the pointer stays null; the swap test at the
    // top reads it to know which of the two pages is up.
    if (!m_modoOperador || ticketRegistrado())
        replacePage(0, m_resumenTab = new ServicioSheetResumenTab(*this, m_pages));
    // The attachments tab, fetched again on every return to it.
    replacePage(tabIndexAdjuntos(),
                new AdjuntosTabRefetchListener(tabIndexAdjuntos(), m_adjuntosTab = new ServicioSheetAdjuntosTab(*this), m_pages));
    m_dots->setCount(m_pages->count());
    // A new tab set opens on its own starting page, whatever tab was open before.
    const int first = initialTab();
    m_pages->setCurrentIndex(first);
    m_tabBar->setSelectedIndex(first);
    m_dots->setCurrent(first);
    reportSubpantalla(first);
}

void ServicioSheet::replacePage(int index, QWidget *page)
{
    QWidget *old = m_pages->widget(index);
    page->setObjectName(old->objectName());
    // The new page goes in before the old one comes out: inserting at 2 pushes the old page to 3,
    // and removing it there leaves the other pages at their positions. `index` must name an
    // existing page, whose object name is read above.
    m_pages->insertWidget(index, page);
    m_pages->removeWidget(old);
    old->deleteLater();
}

void ServicioSheet::placeTitle()
{
    // A label with no width yet counts as 10000 wide, so the title is not broken up for nothing.
    // `resizeEvent` cuts it again for the real width, and the tool tip keeps the full text.
    const int width = m_title->width() > 0 ? m_title->width() : 10000;
    m_title->setText(clampTextToLines(m_titleText, m_title->font(), width, 2).join(QLatin1Char('\n')));
    m_title->setToolTip(m_titleText);
}

void ServicioSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

void ServicioSheet::rebuild()
{
    m_titleText = servicioSheetTitle();
    placeTitle();
    // `prepareServicioSheetClose` tests the same flag, so closing is refused during a save by
    // whatever way it is asked for.
    m_close->setEnabled(!m_form->guardando());
    // A virtual document still to be checked keeps its words and "Comprobar de nuevo" in sight.
    const std::optional<QString> aviso = m_error ? m_error
                                         : m_virtualPendiente ? std::optional<QString>(m_virtualPendiente->mensaje)
                                                              : std::nullopt;
    if (aviso) {
        m_errorText->setText(servicioFriendlyErrorText(*aviso));
        m_errorBanner->show();
    } else {
        m_errorBanner->hide();
    }
    if (m_comprobarVirtual) {
        // Depends on the pending check alone, so the button also stands under the words of an
        // unrelated error, which take precedence in the banner.
        m_comprobarVirtual->setVisible(m_virtualPendiente.has_value());
        m_comprobarVirtual->setEnabled(!m_form->guardando());
    }
    rebuildTabs();
    // Sent last, so listeners find the pages already replaced.
    emit rebuilt();
}

void ServicioSheet::setGuardando(bool guardando)
{
    // A repeated value ends here, so the signal marks real changes only. The form's flag is set
    // before the rebuild, which reads it to enable the buttons.
    if (m_form->guardando() == guardando)
        return;
    m_form->setGuardando(guardando);
    rebuild();
    emit guardandoChanged(guardando);
}

void ServicioSheet::setError(std::optional<QString> error)
{
    // None takes the error down; the banner then shows the words of a virtual document still to be
    // checked, if there is one, and otherwise disappears.
    m_error = std::move(error);
    rebuild();
}

QString ServicioSheet::servicioSheetTitle() const
{
    return ServicioSheetCodigo::servicioSheetTitle(
        m_form->idServicio().has_value(), ServicioSheetCodigo::expedienteTituloSheet(m_servicio, m_form->codigo().text()));
}

void ServicioSheet::prepareServicioSheetClose()
{
    if (m_form->guardando())
        return;
    InlineConfirmPanel::dismissTicketFloatOverlay();
    // This only asks: the sheet does not close itself, and none says that no result goes with the
    // request.
    emit closeRequested(std::nullopt);
}

void ServicioSheet::onPesoTrioFieldChanged(std::optional<PesoTrioSource> source)
{
    // The views follow their controllers; only the sheet's own looks may change.
    if (m_pesoTrio->onFieldChanged({}, source))
        rebuild();
}

void ServicioSheet::setFechaServicio(std::optional<QDate> fecha)
{
    m_form->setFechaServicio(fecha);
}

// Derived state.

QString ServicioSheet::fleteTipoTarifaRaw() const
{
    // The type carried by the service read comes first. Failing that, the rate chosen in the form,
    // or else the service's own, is looked up among the active ones. No id, no rates controller or
    // no match ends as "viaje".
    if (m_servicio && m_servicio->fleteTipoTarifa && !m_servicio->fleteTipoTarifa->trimmed().isEmpty())
        return m_servicio->fleteTipoTarifa->trimmed().toLower();
    std::optional<qint64> id = m_form->idFlete();
    if (!id && m_servicio)
        id = m_servicio->idFlete;
    if (!id)
        return QStringLiteral("viaje");
    // Every active rate, whatever the rates screen's search narrows.
    if (!m_deps.fletes)
        return QStringLiteral("viaje");
    const QList<Flete> activos = m_deps.fletes->activeItems();
    for (const Flete &f : activos)
        if (f.idFlete == *id)
            return f.tipoTarifa.trimmed().toLower();
    return QStringLiteral("viaje");
}

QString ServicioSheet::fleteTipoTarifaLabelEs() const
{
    const QString t = fleteTipoTarifaRaw();
    if (t == QLatin1String("viaje"))
        return QStringLiteral("por viaje");
    if (t == QLatin1String("tonelada"))
        return QStringLiteral("por tonelada");
    if (t == QLatin1String("hora"))
        return QStringLiteral("por hora");
    if (t == QLatin1String("bolsa"))
        return QStringLiteral("por bolsa");
    // Types without words of their own land here, "otro" among them.
    return QStringLiteral("definida");
}

bool ServicioSheet::servicioTicketRequierePesajeBal() const
{
    const QString t = fleteTipoTarifaRaw();
    // A rate that could not be resolved comes back as "viaje" and so asks for no weighing.
    return t == QLatin1String("tonelada") || t == QLatin1String("otro");
}

bool ServicioSheet::servicioTicketRequiereCantidadBolsas() const
{
    return fleteTipoTarifaRaw() == QLatin1String("bolsa");
}

bool ServicioSheet::ticketRegistrado() const
{
    const Servicio *s = m_ticketServicio ? &*m_ticketServicio : snapshot();
    // With no service to look at, two signs are needed together: a form state past "pendiente" and
    // a value in `m_ticketRegistradoEn`.
    if (!s)
        return normEstado(m_form->estado(ServicioEtapa::ticket).texto()) != QLatin1String("pendiente") && m_ticketRegistradoEn.has_value();
    // One trace is enough, whatever the state says: a service still "pendiente" but with a ticket
    // date counts as registered. Only without any of the four does the state decide, and an empty
    // state counts as not registered.
    if (!blank(s->numeroTicketPeso) || s->fechaTicketPeso || s->pesoTicket || s->cantidadBolsasTicket)
        return true;
    const QString e = normEstado(s->estadoTicketPeso);
    return !e.isEmpty() && e != QLatin1String("pendiente");
}

bool ServicioSheet::remitenteRegistrado() const
{
    // The form's number is used only when the service has none stored; a stored one decides even
    // if it is blank.
    const QString numero = m_servicio && m_servicio->numeroGuiaRemision ? *m_servicio->numeroGuiaRemision
                                                                        : m_form->numeroGuiaRemision().text();
    if (!numero.trimmed().isEmpty())
        return true;
    const QString e = normEstado(m_servicio ? m_servicio->estadoRemitente : m_form->estado(ServicioEtapa::remitente).texto());
    return !e.isEmpty() && e != QLatin1String("pendiente");
}

bool ServicioSheet::remitenteEsperaGuiaDocumento() const
{
    // Not simply the opposite of `remitenteRegistrado`: a sheet without an id waits for nothing,
    // and an empty state makes both answer no.
    if (!m_form->idServicio())
        return false;
    const QString e = normEstado(m_servicio ? m_servicio->estadoRemitente : m_form->estado(ServicioEtapa::remitente).texto());
    return e == QLatin1String("pendiente") && (!m_servicio || blank(m_servicio->numeroGuiaRemision));
}

bool ServicioSheet::mostrarIdentificacionGuiaTransportista() const
{
    const QString numero = m_servicio && m_servicio->numeroGuiaTransportista ? *m_servicio->numeroGuiaTransportista
                                                                             : m_form->numeroGuiaTransportista().text();
    if (!numero.trimmed().isEmpty())
        return true;
    const QString e = normEstado(m_servicio ? m_servicio->estadoTransportista : m_form->estado(ServicioEtapa::transportista).texto());
    if (!e.isEmpty() && e != QLatin1String("pendiente"))
        return true;
    // Data taken from a document, or the document's bytes, are enough to show the fields before
    // anything has been saved.
    if (m_form->fechaGuiaTransportista() || m_transportistaExtraido || m_transportistaArchivoBytes)
        return true;
    // The virtual flow alone shows them only once the sender stage is registered.
    return m_transportistaFlujo == QLatin1String("virtual") && remitenteRegistrado();
}

void ServicioSheet::setFechaTicket(std::optional<QDate> fecha)
{
    m_form->setFechaTicket(fecha);
}

void ServicioSheet::setPesosTicketDe(const Servicio &s)
{
    // Callers set the form's unit first, since the conversion below reads it. An absent weight
    // empties its field, so no figure from an earlier reading stays behind.
    m_form->pesoTicket().setText(decimalText(s.pesoTicket));
    m_form->cantidadBolsas().setText(decimalText(s.cantidadBolsasTicket));
    // Gross and tare are stored in kilograms; the fields are in the ticket's unit.
    m_form->pesoBruto().setText(decimalText(servicio_peso::pesoKgAUnidadTicket(s.pesoBrutoKg, m_form->unidadTicket())));
    m_form->pesoTara().setText(decimalText(servicio_peso::pesoKgAUnidadTicket(s.pesoTaraKg, m_form->unidadTicket())));
}

void ServicioSheet::applyTicketFromServicio(const Servicio &s)
{
    // Both copies are replaced together, since `ticketRegistrado` prefers the second while other
    // methods read the first. Unlike `fillFromServicio`, this touches only the ticket's fields, so
    // unsaved edits to the guides remain. It does not refresh the view; the caller has to.
    m_servicio = s;
    m_ticketServicio = s;
    // A service without a unit keeps the form's current one, in capitals, instead of going back to
    // "TN".
    if (s.unidadTicket && !s.unidadTicket->trimmed().isEmpty())
        m_form->setUnidadTicket(s.unidadTicket->trimmed().toUpper());
    else
        m_form->setUnidadTicket(m_form->unidadTicket().toUpper());
    setPesosTicketDe(s);
    m_form->numeroTicket().setText(trimmedOr(s.numeroTicketPeso));
    setFechaTicket(s.fechaTicketPeso);
    m_form->tomarEstado(ServicioEtapa::ticket, s.estadoTicketPeso);
    m_modoTicket = ServicioSheetCodigo::normModoForUi(s.modoTicket);
    m_ticketFlujo = m_modoTicket;
}

void ServicioSheet::applyFechaGuiaRemitente(std::optional<QDate> fecha)
{
    m_form->setFechaGuiaRemision(fecha);
    // A guide date also becomes the service's date, but clearing the guide date leaves the
    // service's as it was.
    if (fecha)
        m_form->setFechaServicio(*fecha);
}
