/*
 * Runs the operator's home: figures, a period selector, a trips timeline and a fuel card. One
 * stack switches the whole screen between waiting, error and content, and a second one inside the
 * content does so for the fuel card. The first show, a new choice of months, the refresh button,
 * F5 and a return from the background all end in cargarTodo(). It raises a generation number and
 * starts two independent coroutines, one for trips and one for fuel, which drop their answers if
 * the number has moved on. cargaTerminada is emitted once both of the current pair have finished.
 */
#include "features/operador/ui/mis_viajes_screen.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/inicio/ui/inicio_combustible_card.h"
#include "features/modules/resultados/ui/productividad_timeline_comparativo.h"
#include "features/operador/api/operador_viajes_api.h"
#include "features/operador/ui/inicio_metricas.h"
#include "features/operador/ui/mis_viajes_reglas.h"
#include "features/operador/ui/operador_periodo_button.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QAction>
#include <QPointer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kErrorViajes = QStringLiteral("No se pudieron cargar tus viajes.");
const QString kErrorCombustible = QStringLiteral("No se pudo cargar el gasto de combustible.");

// Today in the machine's time zone, taken from the app clock and not straight from the system.
QDate hoyLocal()
{
    return appClock().nowUtc().toLocalTime().date();
}

// Equal stretches above and below hold the child in the vertical middle.
QWidget *centrado(QWidget *child)
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    col->addStretch(1);
    col->addWidget(child, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

} // namespace

// Starts with the current month chosen. Only widgets are built here; loading waits for the first
// show.
MisViajesScreen::MisViajesScreen(MisViajesDeps deps, QWidget *parent)
    : QWidget(parent),
      m_api(std::make_unique<OperadorViajesApi>(deps.baseUrl, deps.getToken, deps.getOrgId, deps.deadline)),
      m_meses(QStringList{mis_viajes::mesAncla(std::nullopt, hoyLocal())})
{
    setObjectName(QStringLiteral("MisViajesScreen"));
    // The page order is a contract: 0 waiting, 1 error, 2 content. cargando(), fallo() and the
    // load methods use these bare numbers, so pages must be added in this order.
    m_estados = new QStackedLayout(this);

    m_progreso = new CircularProgressIndicator(36, 4.0);
    m_estados->addWidget(centrado(m_progreso));

    m_error = new QLabel(kErrorViajes);
    m_error->setObjectName(QStringLiteral("MisViajesError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_estados->addWidget(centrado(m_error));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("MisViajesLista"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(0);
    m_metricas = new InicioMetricas(contenido);
    col->addWidget(m_metricas);
    col->addSpacing(20);
    auto *filaPeriodo = new QHBoxLayout;
    m_refresh = new QPushButton(contenido);
    m_refresh->setObjectName(QStringLiteral("MisViajesRefrescar"));
    m_refresh->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), QPalette::WindowText));
    m_refresh->setToolTip(QStringLiteral("Actualizar (F5)"));
    m_refresh->setAccessibleName(QStringLiteral("Actualizar"));
    m_refresh->setFlat(true);
    connect(m_refresh, &QPushButton::clicked, this, &MisViajesScreen::recargar);
    m_periodo = new OperadorPeriodoButton(m_meses, [this] { abrirSelector(); }, contenido);
    filaPeriodo->addWidget(m_refresh);
    filaPeriodo->addStretch(1);
    filaPeriodo->addWidget(m_periodo);
    col->addLayout(filaPeriodo);
    col->addSpacing(16);
    m_timeline = new ProductividadTimelineComparativo(contenido);
    col->addWidget(m_timeline);
    m_sinViajes = new QLabel(QStringLiteral("No tienes viajes en este periodo."), contenido);
    m_sinViajes->setObjectName(QStringLiteral("MisViajesSinViajes"));
    m_sinViajes->setAlignment(Qt::AlignCenter);
    m_sinViajes->setContentsMargins(0, 24, 0, 0);
    col->addWidget(m_sinViajes);
    col->addSpacing(20);

    m_combustibleCaja = new QWidget(contenido);
    m_combustibleCaja->setObjectName(QStringLiteral("grafico-combustible"));
    auto *cajaCol = new QVBoxLayout(m_combustibleCaja);
    cajaCol->setContentsMargins(0, 0, 0, 0);
    auto *estadosCaja = new QWidget(m_combustibleCaja);
    // Here page 0 is the wait and page 1 the card, which also shows a failed load; there is no
    // separate error page.
    m_combustibleEstados = new QStackedLayout(estadosCaja);
    auto *esperaCombustible = new QWidget;
    esperaCombustible->setFixedHeight(180);
    auto *esperaCol = new QVBoxLayout(esperaCombustible);
    esperaCol->addWidget(new CircularProgressIndicator(28, 3.0), 0, Qt::AlignCenter);
    m_combustibleEstados->addWidget(esperaCombustible);
    m_combustible = new InicioCombustibleCard;
    m_combustibleEstados->addWidget(m_combustible);
    cajaCol->addWidget(estadosCaja);
    // The expenses of a month come in one answer of at most 1,000 rows.
    m_combustibleNota = new QLabel(m_combustibleCaja);
    m_combustibleNota->setObjectName(QStringLiteral("CombustibleNotaCorte"));
    m_combustibleNota->setTextFormat(Qt::PlainText);
    m_combustibleNota->setWordWrap(true);
    m_combustibleNota->hide();
    cajaCol->addWidget(m_combustibleNota);
    col->addWidget(m_combustibleCaja);
    col->addStretch(1);
    m_scroll->setWidget(contenido);
    m_estados->addWidget(m_scroll);

    // The action belongs to the screen, not to the content page, so F5 can also retry from the
    // error page. The context limits it to focus on this screen or its children.
    auto *f5 = new QAction(this);
    f5->setShortcut(QKeySequence::Refresh);
    f5->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QAction::triggered, this, &MisViajesScreen::recargar);
    addAction(f5);

    // Read before connecting, so the first change already has a real state to be compared with.
    m_estado = QGuiApplication::applicationState();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MisViajesScreen::alCambiarEstado);
}

// OperadorViajesApi is a complete type here, which the owning pointer needs in order to delete it.
MisViajesScreen::~MisViajesScreen() = default;

QString MisViajesScreen::mesAncla() const
{
    return mis_viajes::mesAncla(m_meses, hoyLocal());
}

bool MisViajesScreen::cargando() const
{
    return m_estados->currentIndex() == 0;
}

bool MisViajesScreen::fallo() const
{
    return m_estados->currentIndex() == 1;
}

// Empty unless the trips load failed; a fuel failure is shown on its card and not reported here.
QString MisViajesScreen::textoEstado() const
{
    return fallo() ? m_error->text() : QString();
}

bool MisViajesScreen::combustibleCargando() const
{
    return m_combustibleEstados->currentIndex() == 0;
}

// Only the first show loads; hiding and showing the screen again keeps what it has. With `this` as
// the timer's context, the call is dropped if the screen is destroyed before it fires.
void MisViajesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { cargarTodo(); });
}

void MisViajesScreen::alCambiarEstado(Qt::ApplicationState state)
{
    // Stored on every change, also on those that reload nothing, so `antes` is the state directly
    // before this one. A screen that was never shown or is not visible does not reload.
    const Qt::ApplicationState antes = std::exchange(m_estado, state);
    // Back from the background only; a focus change between windows is not one.
    if (state == Qt::ApplicationActive && (antes == Qt::ApplicationHidden || antes == Qt::ApplicationSuspended)
        && m_shown && isVisible())
        recargar();
}

void MisViajesScreen::abrirSelector()
{
    // The picker's callback may come after the screen is gone; the QPointer is then null and the
    // choice is dropped.
    QPointer<MisViajesScreen> self(this);
    showKorvanPeriodoPickerMultiDialog(this, m_periodo, m_meses, [self](const MesesSeleccion &meses) {
        if (self)
            self->elegirMeses(meses);
    });
}

// An empty choice is stored as none. The fuel card then anchors on the current month and the
// timeline's range follows the months found in the data.
void MisViajesScreen::elegirMeses(const MesesSeleccion &meses)
{
    m_meses = meses && !meses->isEmpty() ? meses : std::nullopt;
    m_periodo->setMesesOperador(m_meses);
    cargarTodo();
}

void MisViajesScreen::recargar()
{
    cargarTodo();
}

void MisViajesScreen::cargarTodo()
{
    // One generation for the pair: an older pair's answers change nothing.
    const quint64 generation = ++m_generation;
    m_pendientes = 2;
    m_estados->setCurrentIndex(0);
    m_combustibleEstados->setCurrentIndex(0);
    m_combustibleNota->hide();
    startDetached(cargar(generation), QStringLiteral("[Inicio] operador"));
    startDetached(cargarCombustible(generation), QStringLiteral("[Inicio] combustible"));
}

// Counts down from 2, whichever half ends first. A half of an older pair must not count, or the
// signal would come while one of the current loads is still running.
void MisViajesScreen::terminarUna(quint64 generation)
{
    if (generation != m_generation)
        return;
    if (--m_pendientes == 0)
        emit cargaTerminada();
}

QCoro::Task<void> MisViajesScreen::cargar(quint64 generation)
{
    const AliveGuard alive(this);
    OperadorViajesApi *api = m_api.get();
    // Copied, so the request keeps the months it began with even if the user picks others while it
    // runs.
    const MesesSeleccion meses = m_meses;
    // A local of the coroutine, so the lambda and its captures live until the await is over.
    std::function<QCoro::Task<InicioOperador>()> work = [api, meses] { return api->cargarInicio(meses); };
    QCoro::Task<OperationOutcome<InicioOperador>> running =
        runOperation<InicioOperador>(alive, {.failureText = kErrorViajes}, work);
    const OperationOutcome<InicioOperador> outcome = co_await std::move(running);
    // `alive` has to be tested first: the screen may have been destroyed during the await, and
    // m_generation is one of its members.
    if (!alive || outcome.stopped() || generation != m_generation)
        co_return;
    if (outcome.done())
        mostrarInicio(*outcome.value);
    else
        m_estados->setCurrentIndex(1);
    // Reached after success and failure alike, so a failed half still lets the pair finish.
    terminarUna(generation);
}

QCoro::Task<void> MisViajesScreen::cargarCombustible(quint64 generation)
{
    const AliveGuard alive(this);
    OperadorViajesApi *api = m_api.get();
    // The fuel load takes a single month, the latest chosen, where the trips load takes the whole
    // selection.
    const QString ancla = mesAncla();
    std::function<QCoro::Task<CombustibleInicio>()> work = [api, ancla] { return api->cargarCombustible(ancla); };
    QCoro::Task<OperationOutcome<CombustibleInicio>> running =
        runOperation<CombustibleInicio>(alive, {.failureText = kErrorCombustible}, work);
    const OperationOutcome<CombustibleInicio> outcome = co_await std::move(running);
    if (!alive || outcome.stopped() || generation != m_generation)
        co_return;
    if (outcome.done()) {
        mostrarCombustible(*outcome.value);
    } else {
        // A failed load is no six months of zeros.
        QPointer<MisViajesScreen> self(this);
        // The retry reloads both halves, not only the fuel; the QPointer covers a card callback
        // that comes after the screen is gone.
        m_combustible->setFailure(kErrorCombustible, [self] {
            if (self)
                self->recargar();
        });
        m_combustibleEstados->setCurrentIndex(1);
    }
    terminarUna(generation);
}

// The range is settled first because the day count and the timeline share it. With months chosen,
// the data's own months play no part in it.
void MisViajesScreen::mostrarInicio(const InicioOperador &datos)
{
    const QList<ProductividadSecuenciaItem> items = mis_viajes::secuencias(datos);
    const auto [desde, hasta] = mis_viajes::dominio(m_meses, datos.meses, hoyLocal());
    const int dias = mis_viajes::diasEnRutaEnPeriodo(items, desde, hasta);
    Decimal peso;
    // A service without a known weight adds a default Decimal, so the total covers only the
    // weights that came.
    for (const ProductividadSecuenciaItem &item : items)
        peso += datos.pesos.value(item.ventana.idServicio);
    m_metricas->setValores(int(items.size()), dias, peso);
    m_timeline->setDatos(items, datos.nombres, desde, hasta);
    m_timeline->setVisible(!items.isEmpty());
    m_sinViajes->setVisible(items.isEmpty());
    // Turned to last, once figures, timeline and the "no trips" text all hold the new data.
    m_estados->setCurrentIndex(2);
}

void MisViajesScreen::mostrarCombustible(const CombustibleInicio &datos)
{
    QList<CombustibleMesPunto> puntos;
    // Months and amounts are paired by position; value() fills in a default amount should the
    // second list be shorter.
    for (qsizetype i = 0; i < datos.meses.size(); ++i)
        puntos.append({datos.meses.at(i), datos.montos.value(i)});
    m_combustible->setData(puntos, datos.servicios, formatMesLabelLargo);
    // Names the months whose expenses were cut off, joined by commas before the limit. Nothing
    // hides the note here when no month was cut: cargarTodo() did that before the load.
    if (!datos.mesesCortados.isEmpty()) {
        QStringList meses;
        for (const QString &mes : datos.mesesCortados)
            meses << formatMesLabelLargo(mes);
        m_combustibleNota->setText(QStringLiteral("%1: primeros %2 gastos del mes.")
                                       .arg(meses.join(QStringLiteral(", ")))
                                       .arg(OperadorViajesApi::kGastosLimite));
        m_combustibleNota->show();
    }
    m_combustibleEstados->setCurrentIndex(1);
}
