/*
 * Shows the benefit runs of one type, and lets the user generate a run for the current month, open
 * one or close it. The controller holds the runs and the open detail; the tab keeps the type, the
 * month, the busy mark and a result still in doubt. User actions run as detached coroutines
 * through runOperation, and reflejar redraws everything from both sets of state, on the
 * controller's changed signal as well as after local changes. While a result is in doubt,
 * generating stays blocked and only checking it again can settle it.
 */
#include "features/modules/planillas/ui/tab_beneficios.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/planillas/domain/planilla_paneles_reglas.h"
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/ui/planillas_ui_parts.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagBeneficios = QStringLiteral("[TabBeneficios]");

// A run's row: a painted tint (highlighted for the open detail), the run's
// words, and a tap that opens it.
class FilaBeneficio : public QWidget
{
public:
    FilaBeneficio(bool actual, std::function<void()> abrir, QWidget *parent)
        : QWidget(parent)
        , m_actual(actual)
        , m_abrir(std::move(abrir))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
        // A theme without the container colour falls back to a base one, so the row still gets a
        // tint. The alpha is applied afterwards, to whichever was chosen.
        QColor c = m_actual ? (s.primaryContainer.isValid() ? s.primaryContainer : s.primary)
                            : (s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface);
        c.setAlphaF(0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // The row opens on release, and only when the pointer is still inside it, so dragging off the
    // row before letting go cancels the tap.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_abrir)
            m_abrir();
    }

private:
    bool m_actual;
    std::function<void()> m_abrir;
};

// Takes the colour by value, so the theme's own colour keeps its alpha.
QColor conAlfaBeneficio(QColor c, qreal alfa)
{
    c.setAlphaF(alfa);
    return c;
}

QLabel *textoTema(QWidget *parent, const QString &nombre, int px, int peso, bool atenuado)
{
    QLabel *l = textoPlanillaEn(parent, nombre, px, peso, atenuado ? TonoTexto::atenuado : TonoTexto::normal);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The widgets are built first, and the signal is connected and reflejar called last, because
// reflejar touches nearly all of them without null checks. The controller is held by reference and
// must outlive the tab.
TabBeneficios::TabBeneficios(PlanillasController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("PlanillasTabBeneficios"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(12);
    QLabel *titulo = textoTema(this, QStringLiteral("BeneficiosTitulo"), 18, 700, false);
    titulo->setText(QStringLiteral("Beneficios PLAME"));
    col->addWidget(titulo);

    auto *cabecera = new QWidget(this);
    auto *flow = new KorvanFlowLayout(cabecera, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each entry is the visible label, the type key used for filtering and generating, and the
    // icon name. The order matters: reflejar takes index 1 to be "cts". Labels are read as UTF-8
    // for their accents.
    const char *const segmentos[2][3] = {{"Gratificación", "gratificacion", "celebration_outlined"},
                                         {"CTS", "cts", "account_balance_outlined"}};
    auto *selector = new QWidget(cabecera);
    auto *sr = new QHBoxLayout(selector);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(segmentos[i][0]), selector);
        b->setObjectName(QStringLiteral("BeneficiosTipo%1").arg(i));
        b->setCheckable(true);
        setKorvanStyleVariant(b, KorvanStyleVariant::segment);
        b->setProperty(KorvanStyleVariant::segmentPositionProperty, i == 0 ? "first" : "last");
        const QString icono = QString::fromLatin1(segmentos[i][2]);
        followKorvanTheme(b, [b, icono] { b->setIcon(MaterialIcons::icon(icono, KorvanTheme::of(b).scheme.primary)); });
        const QString valor = QString::fromLatin1(segmentos[i][1]);
        connect(b, &QPushButton::clicked, this, [this, valor] { setTipo(valor); });
        sr->addWidget(b);
        m_segmentos[i] = b;
    }
    flow->addWidget(selector);
    m_mes = textoTema(cabecera, QStringLiteral("BeneficiosMes"), 14, 600, false);
    m_mes->setWordWrap(false);
    m_mes->setMinimumHeight(40);
    flow->addWidget(m_mes);
    m_generar = new QPushButton(QStringLiteral("Generar"), cabecera);
    m_generar->setObjectName(QStringLiteral("BeneficiosGenerar"));
    setKorvanStyleVariant(m_generar, KorvanStyleVariant::filledButton);
    followKorvanTheme(m_generar, [this] {
        m_generar->setIcon(MaterialIcons::icon(QStringLiteral("play_arrow"), KorvanTheme::of(m_generar).scheme.onPrimary));
    });
    connect(m_generar, &QPushButton::clicked, this, [this] { startDetached(crearYGenerar(), kTagBeneficios); });
    flow->addWidget(m_generar);
    // Takes the place of the Generar button while an operation is running; reflejar shows one or
    // the other.
    m_girando = new CircularProgressIndicator(16, 2.0, cabecera);
    flow->addWidget(m_girando);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), cabecera);
    m_comprobar->setObjectName(QStringLiteral("BeneficiosComprobar"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::outlinedButton);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobar(), kTagBeneficios); });
    flow->addWidget(m_comprobar);
    col->addWidget(cabecera);

    m_aviso = textoPlanillaEn(this, QStringLiteral("BeneficiosAviso"), 13, 500, TonoTexto::error);
    m_aviso->setWordWrap(true);
    col->addWidget(m_aviso);

    // The function gets the box being painted and looks up its theme then, so the tint follows a
    // theme change at the next paint.
    m_totales = new CajaPlanilla(
        [](const QWidget *w) {
            const KorvanColorScheme &s = KorvanTheme::of(w).scheme;
            return std::pair{conAlfaBeneficio(s.surfaceContainerHigh, 0.4), conAlfaBeneficio(s.outlineVariant, 0.4)};
        },
        10, this);
    m_totales->setObjectName(QStringLiteral("BeneficiosTotales"));
    auto *tc = new QVBoxLayout(m_totales);
    tc->setContentsMargins(12, 12, 12, 12);
    tc->setSpacing(4);
    auto *tr = new QHBoxLayout;
    QLabel *tt = textoTema(m_totales, QStringLiteral("BeneficiosTotalesTitulo"), 13, 600, true);
    tt->setText(QStringLiteral("Totales generados"));
    tr->addWidget(tt, 1);
    m_totalesMonto = textoPlanillaEn(m_totales, QStringLiteral("BeneficiosTotalesMonto"), 16, 700, TonoTexto::primario);
    tr->addWidget(m_totalesMonto);
    tc->addLayout(tr);
    m_totalesTexto = textoTema(m_totales, QStringLiteral("BeneficiosTotalesTexto"), 12, 500, true);
    tc->addWidget(m_totalesTexto);
    col->addWidget(m_totales);

    m_cortado = textoTema(this, QStringLiteral("BeneficiosCortado"), 12, 500, true);
    m_cortado->setText(QStringLiteral("Se muestran los primeros 50 procesos."));
    col->addWidget(m_cortado);
    m_cargando = new CircularProgressIndicator(36, 4.0, this);
    col->addWidget(m_cargando, 0, Qt::AlignHCenter);
    m_vacio = textoTema(this, QStringLiteral("BeneficiosVacio"), 14, 500, true);
    m_vacio->setAlignment(Qt::AlignCenter);
    col->addWidget(m_vacio);
    // Holds only the run rows, so reflejarFilas can replace them without disturbing the widgets
    // around them.
    m_lista = new QVBoxLayout;
    m_lista->setSpacing(8);
    col->addLayout(m_lista);
    col->addStretch(1);

    connect(&m_controller, &PlanillasController::changed, this, &TabBeneficios::reflejar);
    reflejar();
}

// The runs are read the first time the tab is shown, not when it is built. The mark is set before
// the load is queued, so later shows, such as coming back from another tab, start no second read.
// The zero timer lets the show event finish first, and with this as its context it does not fire
// once the tab is destroyed.
void TabBeneficios::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_mostrada)
        return;
    m_mostrada = true;
    QTimer::singleShot(0, this, [this] { startDetached(m_controller.loadBeneficios(), kTagBeneficios); });
}

// The month affects the label and what Generar will create. The list is filtered by type alone, so
// runs of other months stay in it.
void TabBeneficios::setPeriodo(const QString &periodo)
{
    if (periodo == m_periodo)
        return;
    m_periodo = periodo;
    reflejar();
}

// There is no early return for an equal type, unlike setPeriodo. Clicking the segment that is
// already checked makes Qt uncheck it, and reflejar has to check it again.
void TabBeneficios::setTipo(const QString &tipo)
{
    m_tipo = tipo;
    reflejar();
}

void TabBeneficios::setOcupado(bool on)
{
    m_ocupado = on;
    reflejar();
}

void TabBeneficios::reflejar()
{
    for (int i = 0; i < 2; ++i)
        m_segmentos[i]->setChecked((i == 1) == (m_tipo == QLatin1String("cts")));
    m_mes->setText(planilla_reglas::etiquetaPeriodo(m_periodo));
    const bool corriendo = m_controller.loadingBeneficios();
    m_generar->setVisible(!m_ocupado);
    m_girando->setVisible(m_ocupado);
    // A result in doubt blocks a new run, since the first one may already exist. The month must
    // have its six characters, as in "202503".
    m_generar->setEnabled(!m_ocupado && !corriendo && !m_pendiente && m_periodo.size() == 6);
    m_comprobar->setVisible(m_pendiente.has_value());
    m_comprobar->setEnabled(!m_ocupado);
    m_aviso->setVisible(!m_aviso->text().isEmpty());

    const std::optional<BeneficioDetalle> &d = m_controller.beneficioDetalle();
    // The open detail may belong to the other type. With a CTS detail open, choosing Gratificación
    // hides the totals, and going back to CTS shows them again without a new read.
    const bool conTotales = d && d->proceso.tipo == m_tipo;
    m_totales->setVisible(conTotales);
    if (conTotales) {
        const planilla_reglas::TotalesBeneficio t = planilla_reglas::totalesBeneficio(*d);
        m_totalesMonto->setText(formatAppCurrency(t.total, QStringLiteral("PEN")));
        QString linea = QString::number(t.trabajadores) + QStringLiteral(" trabajadores");
        // EsSalud is named only when it is above zero; otherwise the line reads, for example, "12
        // trabajadores · 24 líneas".
        if (t.essalud > Decimal())
            linea += QStringLiteral(" · EsSalud ") + formatAppCurrency(t.essalud, QStringLiteral("PEN"));
        linea += QStringLiteral(" · ") + QString::number(t.lineas) + QStringLiteral(" líneas");
        m_totalesTexto->setText(linea);
    }
    reflejarFilas();
}

// Rebuilds the rows from scratch, so the highlight and the state of the Cerrar buttons are set
// only when a row is created. Because setOcupado goes through reflejar, it reaches those buttons
// too.
void TabBeneficios::reflejarFilas()
{
    // A rebuild can start from a click on one of these rows, so they are deleted later rather than
    // under their own handler. They are hidden at once to keep old and new rows from showing
    // together.
    for (QWidget *w : m_filas) {
        w->hide();
        w->deleteLater();
    }
    m_filas.clear();
    const QList<BeneficioProceso> procesos = planilla_reglas::procesosDeTipo(m_controller.beneficios(), m_tipo);
    const bool corriendo = m_controller.loadingBeneficios();
    // The spinner is for an empty list only; during a reload the rows already there stay visible.
    m_cargando->setVisible(corriendo && procesos.isEmpty());
    m_vacio->setVisible(!corriendo && procesos.isEmpty());
    m_vacio->setText(planilla_reglas::textoSinProcesos(m_tipo));
    m_cortado->setVisible(m_controller.beneficiosPosiblementeCortados() && !procesos.isEmpty());
    const std::optional<BeneficioDetalle> &d = m_controller.beneficioDetalle();
    for (const BeneficioProceso &p : procesos) {
        QWidget *w = fila(p, d && d->proceso.idProceso == p.idProceso);
        m_lista->addWidget(w);
        m_filas.append(w);
        // A child created under a visible parent starts hidden, so it is shown here. In a hidden
        // tab the rows appear along with it.
        if (isVisible())
            w->show();
    }
}

QWidget *TabBeneficios::fila(const BeneficioProceso &p, bool actual)
{
    // The id is copied for the handlers, because the run belongs to a list that is gone once
    // reflejarFilas returns.
    const qint64 id = p.idProceso;
    auto *w = new FilaBeneficio(actual, [this, id] { startDetached(verDetalle(id), kTagBeneficios); }, this);
    w->setObjectName(QStringLiteral("BeneficioFila%1").arg(id));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(14, 10, 10, 10);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel *t = textoTema(w, QStringLiteral("BeneficioFilaTitulo"), 14, 600, false);
    t->setText(planilla_reglas::etiquetaTipoBeneficio(p.tipo) + QStringLiteral(" · ")
               + planilla_reglas::etiquetaPeriodo(p.periodoRef));
    textos->addWidget(t);
    QLabel *s = textoTema(w, QStringLiteral("BeneficioFilaSubtitulo"), 12, 500, true);
    s->setText(p.estado + QStringLiteral(" · ") + QString::number(p.trabajadoresCount()) + QStringLiteral(" pers. · ")
               + formatAppCurrency(p.totalAPagar(), QStringLiteral("PEN")));
    textos->addWidget(s);
    row->addLayout(textos, 1);
    if (!p.esCerrado()) {
        auto *cerrarBoton = new QPushButton(QStringLiteral("Cerrar"), w);
        cerrarBoton->setObjectName(QStringLiteral("BeneficioCerrar"));
        setKorvanStyleVariant(cerrarBoton, KorvanStyleVariant::textButton);
        cerrarBoton->setEnabled(!m_ocupado);
        connect(cerrarBoton, &QPushButton::clicked, this, [this, id] { startDetached(cerrar(id), kTagBeneficios); });
        row->addWidget(cerrarBoton);
    }
    return w;
}

// Each result replaces the one before it, so the old doubt and notice are cleared first. Refusals
// go to a toast, while "not issued" and "unknown" leave their text in the tab. Only the members
// are set here: the caller must run reflejar afterwards to update the notice's visibility and the
// buttons.
void TabBeneficios::mostrarEmision(const IssueResult<BeneficioProceso> &emision, const std::optional<BeneficioDetalle> &detalle)
{
    m_pendiente.reset();
    m_aviso->clear();
    switch (emision.end) {
    case IssueEnd::issued:
        // The success text takes its figures from the detail, so without one there is no toast.
        if (detalle)
            MirethFeedback::success(planilla_reglas::textoBeneficioGenerado(
                m_tipo, *detalle, formatAppCurrency(detalle->proceso.totalAPagar(), QStringLiteral("PEN"))));
        break;
    case IssueEnd::refused:
        MirethFeedback::error(emision.message);
        break;
    case IssueEnd::notIssued:
        m_aviso->setText(emision.message);
        break;
    case IssueEnd::unknown:
        // Closed until known: "Comprobar de nuevo" asks the service once more.
        m_pendiente = emision;
        m_aviso->setText(emision.message);
        break;
    }
}

// Repeats the button's conditions on the tab's own state, so a call from elsewhere cannot start a
// second run. The month and type are copied first, so changing them during the wait does not alter
// the request.
QCoro::Task<void> TabBeneficios::crearYGenerar()
{
    if (m_ocupado || m_pendiente || m_periodo.size() != 6)
        co_return;
    PlanillasController *c = &m_controller;
    const QString periodo = m_periodo;
    const QString tipo = m_tipo;
    QCoro::Task<void> tomando = tomarGeneracion([c, periodo, tipo] { return c->crearYGenerarBeneficio(periodo, tipo); });
    co_await std::move(tomando);
}

QCoro::Task<void> TabBeneficios::comprobar()
{
    if (m_ocupado || !m_pendiente)
        co_return;
    PlanillasController *c = &m_controller;
    // A copy, because mostrarEmision resets m_pendiente when the answer arrives.
    const IssueResult<BeneficioProceso> pendiente = *m_pendiente;
    QCoro::Task<void> tomando = tomarGeneracion([c, pendiente] { return c->comprobarBeneficio(pendiente); });
    co_await std::move(tomando);
}

// Shared path of generating and checking again. work is taken by value, so it lives in this
// coroutine's frame until the wait ends.
QCoro::Task<void> TabBeneficios::tomarGeneracion(std::function<QCoro::Task<BeneficioGenerado>()> work)
{
    const AliveGuard alive(this);
    OperationOptions options;
    options.busy = [this](bool on) { setOcupado(on); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    QCoro::Task<OperationOutcome<BeneficioGenerado>> running = runOperation<BeneficioGenerado>(alive, options, work);
    const OperationOutcome<BeneficioGenerado> outcome = co_await std::move(running);
    // The tab may have been destroyed during the wait, so alive is tested before members are
    // touched. An operation that did not finish leaves m_pendiente as it was, and a failed check
    // can be tried again.
    if (!alive || !outcome.done())
        co_return;
    mostrarEmision(outcome.value->emision, outcome.value->detalle);
    reflejar();
}

// The outcome is not used here: the totals box and the highlighted row read the open detail from
// the controller in reflejar. A failure reaches the user through showFailure.
QCoro::Task<void> TabBeneficios::verDetalle(qint64 idProceso)
{
    const AliveGuard alive(this);
    PlanillasController *c = &m_controller;
    // Opening is not held back by the busy mark; the controller keeps the last one asked for.
    OperationOptions options;
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    std::function<QCoro::Task<BeneficioDetalle>()> work = [c, idProceso] { return c->cargarDetalleBeneficio(idProceso); };
    QCoro::Task<OperationOutcome<BeneficioDetalle>> running = runOperation<BeneficioDetalle>(alive, options, work);
    co_await std::move(running);
}

// Closing shares the busy mark with generating and checking, so while one of them runs a close
// request returns without doing anything.
QCoro::Task<void> TabBeneficios::cerrar(qint64 idProceso)
{
    if (m_ocupado)
        co_return;
    const AliveGuard alive(this);
    PlanillasController *c = &m_controller;
    OperationOptions options;
    options.busy = [this](bool on) { setOcupado(on); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    std::function<QCoro::Task<BeneficioDetalle>()> work = [c, idProceso] { return c->cerrarBeneficio(idProceso); };
    QCoro::Task<OperationOutcome<BeneficioDetalle>> running = runOperation<BeneficioDetalle>(alive, options, work);
    const OperationOutcome<BeneficioDetalle> outcome = co_await std::move(running);
    // The toast appears only if the close completed and the tab still exists.
    if (alive && outcome.done())
        MirethFeedback::success(QStringLiteral("Proceso cerrado"));
}
