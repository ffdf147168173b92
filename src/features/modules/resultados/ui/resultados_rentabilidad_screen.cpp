/*
 * Draws the profitability page from one set of figures that the state builds afresh for each
 * redraw. A change in the state, the services, the units, the rights or the period store asks for
 * a redraw; requests of one event-loop turn are merged, then reflejar() takes the new figures and
 * fills the widgets before it picks the page of the stack. User input goes the other way, into the
 * state, whose changed() signal brings it back here. The state must exist before construir(),
 * because the content sections are made with its data sources.
 */
#include "features/modules/resultados/ui/resultados_rentabilidad_screen.h"

#include "core/async/async.h"
#include "features/general/bento/resultados_bento.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/gastos/ui/gastos_estado_pages.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_contenido.h"
#include "features/modules/resultados/ui/resultados_alcance.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_combo_box.h"
#include "widgets/module_screen_parts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace {

// The values are indexes into m_estados, so they must keep the order in which construir() adds the
// pages: waiting, error, content, empty.
enum Pagina { kEsperando = 0, kError, kContenido, kVacio };

} // namespace

ResultadosRentabilidadScreen::ResultadosRentabilidadScreen(ResultadosRentabilidadState::Fuentes fuentes,
                                                           ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(fuentes.periodos, ResultadosRentabilidadState::scope(), parent)
{
    setObjectName(QStringLiteral("resultados_rentabilidad_screen"));
    // These pointers are taken first because fuentes is moved into the state just below, while the
    // connections and the first load still need them.
    ServiciosController *servicios = &fuentes.servicios;
    EjecutorasController *ejecutoras = fuentes.ejecutoras;
    const PermissionsNotifier *permisos = fuentes.permisos;
    m_state = std::make_unique<ResultadosRentabilidadState>(std::move(fuentes));
    construir(shellVariant);

    // Every source the figures read redraws them; the redraws of one turn are one.
    const auto pedir = [this] {
        // A request made while one is queued is dropped: three signals in one turn leave one
        // reflejar(), which reads the state as it stands by then.
        if (m_pendiente)
            return;
        m_pendiente = true;
        QTimer::singleShot(0, this, [this] {
            // Lowered before drawing, so a change signalled during reflejar() queues another pass
            // instead of being lost.
            m_pendiente = false;
            reflejar();
        });
    };
    connect(m_state.get(), &ResultadosRentabilidadState::changed, this, pedir);
    connect(servicios, &RegisterController::changed, this, pedir);
    if (ejecutoras)
        connect(ejecutoras, &RegisterController::changed, this, pedir);
    if (permisos)
        connect(permisos, &PermissionsNotifier::changed, this, pedir);
    if (periodoStore())
        connect(periodoStore(), &FinanzasPeriodoStore::changed, this, [this, pedir] {
            // The button follows the store at once; the figures wait for the merged pass.
            refreshPeriodoButton();
            pedir();
        });
    // A first pass without waiting for a signal, so the stack opens on the page that fits the
    // state.
    reflejar();

    // After the first frame: the services when none are there yet, then the context.
    QTimer::singleShot(0, this, [this, servicios] {
        startDetached(inicio(servicios), QStringLiteral("rentabilidad.inicio"));
    });
}

// Runs detached and may outlive the screen, hence the weak pointer tested after the wait and
// before m_state is read. A failed refresh does not stop it: the fiscal context is asked for with
// whatever services there are. While the rights are still "cargando" that request returns at once,
// and sincronizarAlcance() starts the load when they are known.
QCoro::Task<void> ResultadosRentabilidadScreen::inicio(ServiciosController *servicios)
{
    const QPointer<ResultadosRentabilidadScreen> vivo(this);
    if (servicios->items().isEmpty()) {
        try {
            co_await servicios->refresh(true);
        } catch (...) {
            // The controller keeps its error text for the error state.
        }
    }
    if (vivo)
        co_await m_state->recargarContextoFiscal(servicios->activeItems());
}

ResultadosRentabilidadScreen::~ResultadosRentabilidadScreen() = default;

void ResultadosRentabilidadScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addWidget(resultadosTitulo(this, shellVariant, QStringLiteral("insights"), QStringLiteral("Rentabilidad")));

    auto *barra = new QWidget(this);
    m_selector = new ElidedComboBox(barra);
    m_selector->setObjectName(QStringLiteral("RentabilidadEjecutoraSelector"));
    m_periodoBoton = createPeriodoButton(QStringLiteral("RentabilidadPeriodoButton"), resultadosPeriodoLook(), barra);
    // Both callbacks only write to the state; the redraw comes back through its changed() signal.
    const ResultadosBarra filtros = resultadosBarra(
        barra, m_selector, m_periodoBoton, QStringLiteral("Buscar servicio o cliente..."),
        [this](const QString &texto) { m_state->setBusqueda(texto); },
        [this](std::optional<qint64> id) { m_state->seleccionarEjecutora(id); });
    m_acciones = filtros.acciones;
    m_toolbar = filtros.toolbar;
    col->addWidget(barra);

    m_estados = new QStackedWidget(this);
    m_estados->setObjectName(QStringLiteral("RentabilidadEstados"));

    auto *espera = new QWidget(m_estados);
    auto *el = new QVBoxLayout(espera);
    el->addStretch();
    el->addWidget(new CircularProgressIndicator(36, 4.0, espera), 0, Qt::AlignHCenter);
    el->addStretch();
    m_estados->addWidget(espera);

    GastosErrorPage error = gastosErrorPage(QStringLiteral("No se pudo cargar la rentabilidad"),
                                            QStringLiteral("Rentabilidad"));
    m_errorTexto = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] {
        startDetached(m_state->refrescar(), QStringLiteral("rentabilidad.reintentar"));
    });
    m_estados->addWidget(error.page);

    // The content: the note of missing data above the six sections, in a page that scrolls.
    auto *pagina = new QScrollArea(m_estados);
    pagina->setObjectName(QStringLiteral("RentabilidadPagina"));
    pagina->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and, with the horizontal bar off, the user scrolls
    // it only up and down.
    pagina->setWidgetResizable(true);
    pagina->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contenido = new QWidget(pagina);
    m_contenido->setObjectName(QStringLiteral("RentabilidadContenido"));
    auto *cl = new QVBoxLayout(m_contenido);
    cl->setContentsMargins(16, 8, 16, 24);
    cl->setSpacing(12);
    m_nota = new QLabel(m_contenido);
    m_nota->setObjectName(QStringLiteral("RentabilidadNotaFaltantes"));
    m_nota->setTextFormat(Qt::PlainText);
    m_nota->setWordWrap(true);
    cl->addWidget(m_nota);
    m_secciones = new RentabilidadContenido({m_state->gastosApi(), m_state->economicos()}, m_contenido);
    cl->addWidget(m_secciones);
    // Takes the spare height, so short content stays at the top instead of spreading over the
    // page.
    cl->addStretch();
    pagina->setWidget(m_contenido);
    m_estados->addWidget(pagina);

    m_estados->addWidget(gastosEmptyPage(
        QStringLiteral("insights"), QStringLiteral("No hay datos para este mes"),
        QStringLiteral("Registra servicios con facturación para visualizar la rentabilidad mensual.")));
    col->addWidget(m_estados, 1);
}

// Works from the figures of the last pass, so it can run again without a new build.
void ResultadosRentabilidadScreen::llenarSelector()
{
    QList<QPair<qint64, QString>> unidades;
    for (const EjecutoraOpcion &o : m_figuras.opciones)
        unidades.append({o.id, o.label});
    llenarSelectorResultados(m_selector, m_acciones, unidades, m_state->ejecutoraSeleccionada());
}

void ResultadosRentabilidadScreen::reflejar()
{
    // A nested call returns at once, so m_figuras is not replaced while an outer pass is still
    // reading it.
    if (m_reflejando)
        return;
    m_reflejando = true;
    m_figuras = m_state->construir();
    llenarSelector();
    refreshPeriodoButton();
    m_nota->setText(m_figuras.notaFaltantes);
    m_nota->setVisible(!m_figuras.notaFaltantes.isEmpty());
    // Set on each pass, whichever page is in front, so the error page already has its text when it
    // is switched to.
    m_errorTexto->setText(m_figuras.errorServicios);
    // The state gives Contenido only together with a summary; the second test keeps the
    // dereference below valid should that pairing ever change.
    if (m_figuras.estado == RentabilidadFiguras::Estado::Contenido && m_figuras.resumen)
        m_secciones->mostrar(m_figuras.itemsVista, *m_figuras.resumen, m_figuras.snapshot, m_figuras.mesesSeleccionados,
                             m_figuras.nombresEjecutoras);
    else
        m_secciones->tabla()->cerrarTodo(); // the open rows last only while the table is on the page
    // Switched last, so the page that comes to the front already holds the new figures.
    switch (m_figuras.estado) {
    case RentabilidadFiguras::Estado::Esperando: m_estados->setCurrentIndex(kEsperando); break;
    case RentabilidadFiguras::Estado::Error: m_estados->setCurrentIndex(kError); break;
    case RentabilidadFiguras::Estado::Contenido: m_estados->setCurrentIndex(kContenido); break;
    case RentabilidadFiguras::Estado::Vacio: m_estados->setCurrentIndex(kVacio); break;
    }
    m_reflejando = false;
}

// Only the selector is filled again for the new width; the figures do not depend on it.
void ResultadosRentabilidadScreen::widthChanged()
{
    llenarSelector();
}
