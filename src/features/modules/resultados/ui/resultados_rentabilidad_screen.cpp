#include "features/modules/resultados/ui/resultados_rentabilidad_screen.h"

#include "core/async/async.h"
#include "features/general/bento/resultados_bento.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/gastos/ui/gastos_estado_pages.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_contenido.h"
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

enum Pagina { kEsperando = 0, kError, kContenido, kVacio };

} // namespace

ResultadosRentabilidadScreen::ResultadosRentabilidadScreen(ResultadosRentabilidadState::Fuentes fuentes,
                                                           ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(fuentes.periodos, ResultadosRentabilidadState::scope(), parent)
{
    setObjectName(QStringLiteral("resultados_rentabilidad_screen"));
    ServiciosController *servicios = &fuentes.servicios;
    EjecutorasController *ejecutoras = fuentes.ejecutoras;
    const PermissionsNotifier *permisos = fuentes.permisos;
    m_state = std::make_unique<ResultadosRentabilidadState>(std::move(fuentes));
    construir(shellVariant);

    // Every source the figures read redraws them; the redraws of one turn are one.
    const auto pedir = [this] {
        if (m_pendiente)
            return;
        m_pendiente = true;
        QTimer::singleShot(0, this, [this] {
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
            refreshPeriodoButton();
            pedir();
        });
    reflejar();

    // After the first frame: the services when none are there yet, then the context.
    QTimer::singleShot(0, this, [this, servicios] {
        startDetached(inicio(servicios), QStringLiteral("rentabilidad.inicio"));
    });
}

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

    auto *tituloWrap = new QWidget(this);
    auto *tl = new QVBoxLayout(tituloWrap);
    tl->setContentsMargins(KorvanTheme::moduleScreenTitleWrapPadding(this));
    ModuleScreenTitle *titulo = KorvanModuleViews::moduleDataScreenTitle(
        tituloWrap, QStringLiteral("insights"), QStringLiteral("Rentabilidad"),
        shellVariant && shellVariant->showModuleScreenTitle());
    tl->addWidget(titulo);
    followModuleScreenTitle(shellVariant, titulo);
    col->addWidget(tituloWrap);

    auto *barra = new QWidget(this);
    auto *bl = new QVBoxLayout(barra);
    bl->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    m_selector = new ElidedComboBox(barra);
    m_selector->setObjectName(QStringLiteral("RentabilidadEjecutoraSelector"));
    // Its labels elide: the width is the row's to share, never pushed by a long name.
    m_selector->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_selector->setMinimumWidth(96);
    // A tap opens it; the focus ring stays for the keyboard.
    m_selector->setFocusPolicy(Qt::TabFocus);
    connect(m_selector, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_selector->itemData(index);
        const std::optional<qint64> elegido = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
        m_state->seleccionarEjecutora(elegido);
    });
    PeriodoFiltroButton::Look look{QStringLiteral("calendar_month"), PeriodoFiltroButton::IconTone::primary, 720};
    look.flexible = true;
    m_periodoBoton = createPeriodoButton(QStringLiteral("RentabilidadPeriodoButton"), std::move(look), barra);
    auto *acciones = new QWidget(barra);
    m_acciones = acciones;
    auto *al = new QHBoxLayout(acciones);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(8);
    al->addWidget(m_selector, 1);
    al->addWidget(m_periodoBoton, 1);

    ExpandableSearchToolbarSettings s;
    s.hintText = QStringLiteral("Buscar...");
    s.expandedHintText = QStringLiteral("Buscar servicio o cliente...");
    s.actions = {acciones};
    s.compactBreakpoint = 720;
    s.barHeight = 48;
    s.actionsGap = 8;
    s.onChanged = [this](const QString &texto) { m_state->setBusqueda(texto); };
    m_toolbar = new ExpandableSearchToolbar(s, barra);
    bl->addWidget(m_toolbar);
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
    cl->addStretch();
    pagina->setWidget(m_contenido);
    m_estados->addWidget(pagina);

    m_estados->addWidget(gastosEmptyPage(
        QStringLiteral("insights"), QStringLiteral("No hay datos para este mes"),
        QStringLiteral("Registra servicios con facturación para visualizar la rentabilidad mensual.")));
    col->addWidget(m_estados, 1);
}

void ResultadosRentabilidadScreen::llenarSelector()
{
    const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 720);
    m_selector->blockSignals(true);
    m_selector->clear();
    m_selector->addItem(compacto ? QStringLiteral("Todas") : QStringLiteral("Todas las ejecutoras"));
    for (const EjecutoraOpcion &o : m_figuras.opciones)
        m_selector->addItem(o.label, QVariant::fromValue(o.id));
    const std::optional<qint64> sel = m_state->ejecutoraSeleccionada();
    const int idx = sel ? m_selector->findData(QVariant::fromValue(*sel)) : 0;
    m_selector->setCurrentIndex(idx < 0 ? 0 : idx);
    m_selector->setFixedHeight(compacto ? 52 : 48);
    m_selector->setTextInsets(compacto ? 12 : 16, 36);
    if (auto *fila = qobject_cast<QBoxLayout *>(m_acciones->layout()))
        fila->setSpacing(compacto ? 10 : 8);
    // Two equal controls: room for "Todas las ejecutoras" and the month on wide windows.
    m_acciones->setMinimumWidth(compacto ? 250 : 480);
    m_selector->blockSignals(false);
}

void ResultadosRentabilidadScreen::reflejar()
{
    if (m_reflejando)
        return;
    m_reflejando = true;
    m_figuras = m_state->construir();
    llenarSelector();
    refreshPeriodoButton();
    m_nota->setText(m_figuras.notaFaltantes);
    m_nota->setVisible(!m_figuras.notaFaltantes.isEmpty());
    m_errorTexto->setText(m_figuras.errorServicios);
    if (m_figuras.estado == RentabilidadFiguras::Estado::Contenido && m_figuras.resumen)
        m_secciones->mostrar(m_figuras.itemsVista, *m_figuras.resumen, m_figuras.snapshot, m_figuras.mesesSeleccionados,
                             m_figuras.nombresEjecutoras);
    else
        m_secciones->tabla()->cerrarTodo(); // the open rows last only while the table is on the page
    switch (m_figuras.estado) {
    case RentabilidadFiguras::Estado::Esperando: m_estados->setCurrentIndex(kEsperando); break;
    case RentabilidadFiguras::Estado::Error: m_estados->setCurrentIndex(kError); break;
    case RentabilidadFiguras::Estado::Contenido: m_estados->setCurrentIndex(kContenido); break;
    case RentabilidadFiguras::Estado::Vacio: m_estados->setCurrentIndex(kVacio); break;
    }
    m_reflejando = false;
}

void ResultadosRentabilidadScreen::widthChanged()
{
    llenarSelector();
}
