/*
 * Builds and runs the screen the reports share: search and month header, indicator cards, export
 * bar, list body with its error and empty pages, and a download button. Loads requested by the
 * first frame, a reload, a month choice or stored settings go through `arrancarCarga` to
 * `correrCarga`, which applies only the latest answer. Changes of state then meet in `redibujar`,
 * which updates data, cards, bar and list state in that order; a search or view change redraws
 * without loading. Exports and settings run as detached tasks, so they check that the screen still
 * exists after waiting.
 */
#include "features/modules/reportes/ui/reportes_screen_frame.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "core/time/fecha_lima.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/ui/reportes_export_bar.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kFrameTag = QStringLiteral("[ReportesScreen]");
// Given to both the month button and the toolbar, so that the two change layout at the same width.
constexpr int kCompactoBajo = 720;

QLabel *textoCentrado(const QString &objectName)
{
    auto *l = new QLabel;
    l->setObjectName(objectName);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    // The error label shows the wording of a failed operation; with Qt's automatic format,
    // anything in it resembling markup would be rendered instead of shown.
    l->setTextFormat(Qt::PlainText);
    l->setMaximumWidth(480);
    return l;
}

} // namespace

// The base is built before the members, so it reads `textos.scope` before `textos` is moved from;
// the body must use `m_textos` from then on. `api` is held by reference and has to outlive the
// screen.
ReportesScreenFrame::ReportesScreenFrame(ReportesApi &api, FinanzasPeriodoStore *store, ReportesFrameTextos textos,
                                         const ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListScreen(store, textos.scope, parent)
    , m_api(api)
    , m_textos(std::move(textos))
{
    setObjectName(m_textos.scope + QStringLiteral("_screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Without a shell variant the title is shown.
    const bool showTitle = !shellVariant || shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title = KorvanModuleViews::moduleDataScreenTitle(this, m_textos.icono, m_textos.titulo, showTitle);
    column->addWidget(title);
    followModuleScreenTitle(shellVariant, title);

    // The search with the month button, in both layouts.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(10);
    followKorvanTheme(header, [header, headerLayout] {
        headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(header));
    });
    PeriodoFiltroButton *periodo = createPeriodoButton(
        m_textos.scope + QStringLiteral("PeriodoButton"),
        {QStringLiteral("calendar_month"), PeriodoFiltroButton::IconTone::primary, kCompactoBajo}, header);
    ExpandableSearchToolbarSettings settings;
    settings.hintText = m_textos.hint;
    settings.expandedHintText = m_textos.hintLargo;
    settings.actions = {periodo};
    settings.compactBreakpoint = kCompactoBajo;
    settings.barHeight = 48;
    settings.actionsGap = m_textos.gapAcciones;
    settings.framed = true;
    m_toolbar = createSearchToolbar(std::move(settings), header);
    // The button had to exist first, as one of the toolbar's actions, so it learns its row only
    // now.
    periodo->setRow(m_toolbar);
    headerLayout->addWidget(m_toolbar);

    // An empty, lasting place for the cards: `reconstruirKpis` replaces the row inside it, and the
    // header order does not change.
    m_kpiHost = new QWidget(header);
    m_kpiLayout = new QVBoxLayout(m_kpiHost);
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(m_kpiHost);

    // Only the formats are given at first; `actualizarBarra` supplies the callbacks and current
    // values with the first redraw.
    ReportesExportBarValores valores;
    valores.formatos = {ExportFormatoReporte::pdf, ExportFormatoReporte::excel, ExportFormatoReporte::csv};
    m_exportBar = new ReportesExportBar(valores, header);
    auto *barRow = new QHBoxLayout;
    barRow->addStretch(1);
    barRow->addWidget(m_exportBar);
    headerLayout->addLayout(barRow);
    column->addWidget(header);

    // The body: the base's states over the screen's view.
    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 0, 16, 16);
    bodyLayout->addWidget(listArea());
    column->addWidget(body, 1);

    StatePages pages;
    auto *errorTexto = textoCentrado(m_textos.scope + QStringLiteral("ErrorTexto"));
    auto *reintentar = new QPushButton(QStringLiteral("Reintentar"));
    reintentar->setObjectName(m_textos.scope + QStringLiteral("Reintentar"));
    pages.error = statePage({stateIcon(QStringLiteral("error_outline"),
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                             errorTexto, reintentar},
                            {12, 16, 0});
    pages.errorText = errorTexto;
    pages.retry = reintentar;
    m_errorPage = pages.error;
    auto *vacioTexto = textoCentrado(m_textos.scope + QStringLiteral("VacioTexto"));
    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(m_textos.scope + QStringLiteral("Actualizar"));
    setKorvanStyleVariant(actualizar, KorvanStyleVariant::textButton);
    connect(actualizar, &QPushButton::clicked, this, [this] { arrancarCarga(); });
    pages.empty = statePage({stateIcon(QStringLiteral("inbox"),
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.outlineVariant; }),
                             vacioTexto, actualizar},
                            {12, 12, 0});
    pages.emptyTitle = vacioTexto;
    followKorvanTheme(pages.empty, [errorTexto, vacioTexto] {
        const KorvanThemeData t = KorvanTheme::of(errorTexto);
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(errorTexto);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(vacioTexto);
    });
    setStatePages(pages);

    // The click reads `m_formato` when it happens, so it downloads the format selected at that
    // moment, not the one this label was built with.
    m_fab = KorvanModuleViews::moduleCreateFab(this, etiquetaDescarga(m_formato),
                                               [this] { startDetached(exportar(m_formato), kFrameTag); },
                                               QStringLiteral("download"));
    m_fab->setObjectName(m_textos.scope + QStringLiteral("Fab"));
    setFabs({m_fab});

    // A change in the store only redraws with the months now in force; asking for the report again
    // is left to `periodoElegido`.
    if (periodoStore())
        connect(periodoStore(), &FinanzasPeriodoStore::changed, this, [this] {
            refreshPeriodoButton();
            redibujar();
        });
}

ReportesScreenFrame::~ReportesScreenFrame() = default;

void ReportesScreenFrame::montarVista(QWidget *vista)
{
    m_vista = vista;
    setListView(vista, nullptr);
}

QString ReportesScreenFrame::etiquetaDescarga(ExportFormatoReporte formato)
{
    return QStringLiteral("Descargar ") + exportFormatoEtiqueta(formato);
}

QString ReportesScreenFrame::generadoAhora()
{
    // The first 19 characters drop the UTC offset: "2024-05-03T14:07:09-05:00" becomes
    // "2024-05-03T14:07:09", the local time in Lima.
    return appClock().nowUtc().toTimeZone(zonaLima()).toString(Qt::ISODate).left(19);
}

QSet<QString> ReportesScreenFrame::mesesSet() const
{
    // No month filter gives the empty set, which callers cannot tell from an empty selection.
    const MesesSeleccion meses = mesesFiltro();
    if (!meses)
        return {};
    return QSet<QString>(meses->cbegin(), meses->cend());
}

bool ReportesScreenFrame::vistaTablaActiva() const
{
    // A wide layout overrides the user's choice without erasing it, so the choice counts again
    // once the layout is narrow. With no choice made, the narrow layout does not use the table.
    if (KorvanTheme::moduleUsesWideDataTable(this))
        return true;
    return m_vistaTabla.value_or(false);
}

void ReportesScreenFrame::setVistaTabla(bool tabla)
{
    m_vistaTabla = tabla;
    redibujar();
}

void ReportesScreenFrame::setFormato(ExportFormatoReporte formato)
{
    m_formato = formato;
    actualizarBarra();
}

QString ReportesScreenFrame::claveVista() const
{
    // Names what is on show: generation 3 gives "3-t" as a table and "3-c" otherwise. `redibujar`
    // resets the view when this text changes, so searches and failed loads, which leave both parts
    // alone, do not reset it.
    return QString::number(m_generacion) + (vistaTablaActiva() ? QStringLiteral("-t") : QStringLiteral("-c"));
}

std::optional<QString> ReportesScreenFrame::listError() const
{
    if (!m_error)
        return std::nullopt;
    return QStringLiteral("No se pudo cargar el reporte.\n") + *m_error;
}

void ReportesScreenFrame::setListSearch(const QString &text)
{
    if (text == m_busqueda)
        return;
    m_busqueda = text;
    redibujar();
}

void ReportesScreenFrame::reloadList(bool)
{
    arrancarCarga();
}

void ReportesScreenFrame::afterFirstFrame()
{
    arrancarCarga();
}

void ReportesScreenFrame::periodoElegido(const MesesSeleccion &)
{
    arrancarCarga();
}

RecordListScreen::EmptyState ReportesScreenFrame::emptyState(bool) const
{
    return {m_textos.vacio + periodoFiltroLabel(mesesFiltro()), std::nullopt, nullptr};
}

void ReportesScreenFrame::arrancarCarga()
{
    startDetached(cargar(), kFrameTag);
}

QCoro::Task<void> ReportesScreenFrame::cargar()
{
    QCoro::Task<void> carga = correrCarga();
    co_await std::move(carga);
}

QCoro::Task<void> ReportesScreenFrame::correrCarga()
{
    // The screen can be destroyed while the report is on its way; after the wait no member may be
    // touched until this guard has been checked.
    const AliveGuard alive(this);
    // Loads may overlap (retry, refresh, months): only the latest one's answer counts.
    const quint64 pedido = ++m_pedido;
    // Set and drawn before the wait, so the loading state shows at once and the error of an
    // earlier attempt disappears.
    m_cargando = true;
    m_error.reset();
    redibujar();
    // The work yields a function, not data: `pedirReporte` hands back the step that applies its
    // answer, and that step runs further down only if this load is still the latest. An outdated
    // answer therefore never reaches the screen through it.
    std::function<QCoro::Task<std::function<void()>>()> work = [this] { return pedirReporte(); };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    const OperationOutcome<std::function<void()>> outcome =
        co_await runOperation<std::function<void()>>(alive, std::move(options), std::move(work));
    // If load 5 starts while 4 is waiting, the answer to 4 finds `m_pedido` at 5 and is dropped;
    // `m_cargando` stays on because it now belongs to load 5. The guard comes before `m_pedido` so
    // that a destroyed screen is not read.
    if (outcome.stopped() || !alive || pedido != m_pedido)
        co_return;
    m_cargando = false;
    if (outcome.done()) {
        // An empty function is accepted and still counts as a good load.
        if (*outcome.value)
            (*outcome.value)();
        // Goes up only on success, which changes the view key and makes the next redraw reset the
        // view; a failure keeps the old key.
        ++m_generacion;
    } else {
        m_error = outcome.error;
    }
    redibujar();
}

void ReportesScreenFrame::setExportando(bool on)
{
    m_exportando = on;
    actualizarBarra();
}

QCoro::Task<void> ReportesScreenFrame::exportar(ExportFormatoReporte formato)
{
    // One export at a time, and none when no rows are visible.
    if (m_exportando || filasVisibles() == 0)
        co_return;
    const AliveGuard alive(this);
    std::function<QCoro::Task<std::optional<QString>>()> work = [this, formato]() -> QCoro::Task<std::optional<QString>> {
        const AliveGuard vivo(this);
        QByteArray bytes = co_await contenidoExport(formato);
        // Throwing ends the work as cancelled; returning no path would mean that the user had
        // chosen no location.
        if (!vivo)
            throw CancelledException();
        // The PDF has its own base name, while Excel and CSV share the other; the selected months
        // also take part in the file name.
        const QString base = formato == ExportFormatoReporte::pdf ? m_textos.basePdf : m_textos.basePlano;
        const QString nombre = nombreArchivoReporte(base, formato, mesesSet());
        co_return co_await guardarReporteArchivo(this, std::move(bytes), nombre, m_textos.tituloGuardar);
    };
    OperationOptions options;
    options.busy = [this](bool on) { setExportando(on); };
    options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(QStringLiteral("Error al exportar: ") + texto); };
    const OperationOutcome<std::optional<QString>> outcome =
        co_await runOperation<std::optional<QString>>(alive, std::move(options), std::move(work));
    // A failure has already been announced through `showFailure`, so only a finished export goes
    // on.
    if (!outcome.done())
        co_return;
    const std::optional<QString> &ruta = *outcome.value;
    // Finishing without a path is not an error: no location was chosen, hence a warning.
    if (!ruta || ruta->isEmpty())
        MirethFeedback::warning(QStringLiteral("No se eligió ubicación para guardar"));
    else
        MirethFeedback::success(QStringLiteral("Archivo guardado: ") + *ruta);
}

QCoro::Task<void> ReportesScreenFrame::configurarBloques()
{
    const AliveGuard alive(this);
    QCoro::Task<std::optional<QStringList>> dialogo = dialogoConfiguracion(m_seleccion);
    const std::optional<QStringList> elegida = co_await std::move(dialogo);
    // No value means that the dialog gave no choice and nothing changes; an empty list is a choice
    // and is applied.
    if (!alive || !elegida)
        co_return;
    // The new levels show at once; the report is asked again only once they are stored.
    m_seleccion = *elegida;
    redibujar();
    std::function<QCoro::Task<QStringList>()> work = [this, sel = *elegida] { return guardarSeleccion(sel); };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    options.showFailure = [](const QString &texto) {
        MirethFeedback::error(QStringLiteral("No se pudo guardar la configuración: ") + texto);
    };
    // If storing fails, the message is shown and no load starts, but the new selection stays in
    // `m_seleccion`.
    const OperationOutcome<QStringList> outcome = co_await runOperation<QStringList>(alive, std::move(options), std::move(work));
    if (outcome.done())
        arrancarCarga();
}

void ReportesScreenFrame::actualizarBarra()
{
    // The bar gets a complete set of values each time, so a callback left out here would be
    // missing after the next refresh.
    ReportesExportBarValores v;
    v.formato = m_formato;
    v.onFormato = [this](ExportFormatoReporte f) { setFormato(f); };
    // Passed as a function, so the bar can read the current flag instead of a copy taken now.
    v.exportando = [this] { return m_exportando; };
    v.formatos = {ExportFormatoReporte::pdf, ExportFormatoReporte::excel, ExportFormatoReporte::csv};
    v.onConfigurar = [this] { startDetached(configurarBloques(), kFrameTag); };
    v.vistaTabla = vistaTablaActiva();
    v.onVistaTabla = [this](bool tabla) { setVistaTabla(tabla); };
    m_exportBar->setValores(std::move(v));
    m_fab->setText(m_exportando ? QStringLiteral("Descargando…") : etiquetaDescarga(m_formato));
    m_fab->setIconName(m_exportando ? QStringLiteral("hourglass_top") : QStringLiteral("download"));
    m_fab->setEnabled(!m_exportando);
    // The label changes length, as from "Descargar…" wording to "Descargando…", so the button is
    // resized first and then placed by its new size.
    m_fab->adjustSize();
    placeFab();
}

void ReportesScreenFrame::reconstruirKpis()
{
    int desplazado = 0;
    if (m_kpiRow) {
        // The row sits inside the overlay widget, so it is searched for as a child. Its scroll
        // position is saved because the cards are rebuilt from scratch on every redraw.
        if (auto *scroll = m_kpiRow->findChild<FinancialKpiRow *>())
            desplazado = scroll->horizontalScrollBar()->value();
        m_kpiLayout->removeWidget(m_kpiRow);
        // A redraw may start from a click inside this very row, so it is deleted only once control
        // is back in the event loop; hiding it keeps the old cards from showing until then.
        m_kpiRow->hide();
        m_kpiRow->deleteLater();
        m_kpiRow = nullptr;
    }
    // Card sizes follow the width of the whole window, not that of the screen inside it.
    const int ancho = window() ? window()->width() : width();
    const FinancialKpiCardSizes sizes = FinancialKpiTheme::cardSizes(ancho);
    const QList<QWidget *> cards = tarjetasKpi(m_kpiHost, sizes);
    FinancialKpiRow *row = FinancialKpiTheme::rowHScroll(cards, m_kpiHost);
    m_kpiRow = FinancialKpiTheme::kpiRowWithClearOverlay(m_kpiHost, row, [this] { limpiarFiltrosKpi(); }, hayFiltrosKpi(),
                                                         sizes.compact ? 0 : 12);
    m_kpiLayout->addWidget(m_kpiRow);
    m_kpiRow->show();
    if (desplazado > 0) {
        const QPointer<FinancialKpiRow> nuevo(row);
        // The new scroll bar has no range until the row is laid out, and a value set now would be
        // clamped. By the time this runs another redraw may have replaced the row, hence the
        // guarded pointer.
        QTimer::singleShot(0, this, [nuevo, desplazado] {
            if (nuevo)
                nuevo->horizontalScrollBar()->setValue(desplazado);
        });
    }
}

void ReportesScreenFrame::redibujar()
{
    // Steps below may cause another redraw; such a nested call is dropped, not queued.
    if (m_redibujando)
        return;
    m_redibujando = true;
    const QString clave = claveVista();
    // The key is stored before the reset, and the reset comes before the data, so the rows are
    // filled into a view that already starts afresh.
    if (clave != m_claveVista) {
        m_claveVista = clave;
        vistaReiniciada();
    }
    // The data goes first, so that the cards, bar and list state after it are built from the
    // current rows.
    actualizarDatos();
    reconstruirKpis();
    actualizarBarra();
    updateListState();
    // Reached by every path past the check at the top; an early return added above it would block
    // all later redraws.
    m_redibujando = false;
}
