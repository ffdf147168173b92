/*
 * Shows boletas that have no summary yet and a month's RC summaries, drawn from the controller's
 * data plus the tab's own view, filters and ticks. User actions either change that local state and
 * call reconstruir(), or start a detached coroutine that opens a sheet or asks the controller for
 * work. reconstruir() then picks one of four stacked pages: spinner, error, empty banner or lists.
 * The coroutines take an AliveGuard before their first wait, since the tab may be destroyed while
 * they are suspended. The last function registers the tab with the screen's factory.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_tab.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"
#include "core/api/operation.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_detalle_sheets.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_nuevo_resumen_sheet.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_kpi_ui.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_list_section.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tab_partes.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/module_screen_parts.h"
#include "widgets/sheet_flow.h"

#include "widgets/korvan_panels.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaResumenesTab = QStringLiteral("[OperacionesResumenes]");

// Builds the openers used outside tests. The closures hold the controller by reference and the
// repository as a raw pointer, so both must outlive the tab that stores them.
OperacionesResumenesTabAperturas aperturasResumenesReales(OperacionesController &ctrl, EmpresaRepository *empresa)
{
    OperacionesResumenesTabAperturas a;
    a.detalle = [&ctrl, empresa](QWidget *context, OperacionResumen resumen) -> QCoro::Task<void> {
        // Without a repository the caller gets a task that finishes at once, so abrirDetalle()
        // still runs through to clearing its flag.
        if (!empresa)
            return []() -> QCoro::Task<void> { co_return; }();
        return abrirDetalleResumenRc(context, std::move(resumen), ctrl, *empresa);
    };
    a.nuevoResumen = [&ctrl](QWidget *context, std::optional<QString> fecha) {
        return showNuevoResumenRcSheet(context, ctrl, std::move(fecha));
    };
    a.mes = [](QWidget *context, QDate inicial) {
        KorvanDatePickerOptions o;
        o.helpText = QStringLiteral("Seleccionar mes");
        // The range runs from 1 January two years back to today: on 10 March 2025 it starts at 1
        // January 2023. A full day comes back, but elegirMes() uses only its year and month.
        const QDate hoy = fechaHoyLima();
        o.first = QDate(hoy.year() - 2, 1, 1);
        o.initial = inicial;
        o.last = hoy;
        return pickKorvanDate(context, o);
    };
    return a;
}

// A page holding one widget in its middle.
QWidget *paginaCentrada(QWidget *centro, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *col = new QVBoxLayout(page);
    col->addStretch(1);
    col->addWidget(centro, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return page;
}

} // namespace

// Creates the widgets before the first reconstruir(), which uses them without null checks. Only
// m_kpi and m_bannerVacio are made on demand and tested there.
OperacionesResumenesTab::OperacionesResumenesTab(OperacionesController &controller, EmpresaRepository *empresa,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_ctrl(controller)
    , m_aperturas(aperturasResumenesReales(controller, empresa))
{
    setObjectName(QStringLiteral("OperacionesResumenesTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_kpiLayout);

    m_paginas = new QStackedWidget(this);
    m_paginaCargando = paginaCentrada(new CircularProgressIndicator(36, 4.0), m_paginas);
    m_paginaError = new OperacionesPaginaError(m_paginas);

    m_paginaDatos = new QWidget(m_paginas);
    auto *datos = new QVBoxLayout(m_paginaDatos);
    datos->setContentsMargins(0, 0, 0, 0);
    datos->setSpacing(0);
    m_barraMes = new QWidget(m_paginaDatos);
    m_barraMes->setObjectName(QStringLiteral("ResumenesBarraMes"));
    auto *mes = new QHBoxLayout(m_barraMes);
    mes->setContentsMargins(16, 4, 16, 4);
    auto *periodo = new QLabel(QStringLiteral("Periodo"), m_barraMes);
    m_botonMes = new QPushButton(m_barraMes);
    m_botonMes->setObjectName(QStringLiteral("ResumenesMes"));
    setKorvanStyleVariant(m_botonMes, KorvanStyleVariant::chip);
    mes->addWidget(periodo);
    mes->addWidget(m_botonMes);
    mes->addStretch(1);
    connect(m_botonMes, &QPushButton::clicked, this, [this] { startDetached(elegirMes(), kEtiquetaResumenesTab); });
    datos->addWidget(m_barraMes);

    // The section's callbacks go through a QPointer, which turns null when the tab is destroyed,
    // so a late call is dropped instead of reaching a dead tab.
    const QPointer<OperacionesResumenesTab> self(this);
    m_seccion = new OperacionesResumenesListSection(
        {[self](const SunatDocumento &b) {
             if (self)
                 self->toggleBoleta(b);
         },
         [self](const OperacionResumen &r) {
             if (self)
                 self->toggleResumen(r);
         },
         [self] {
             if (self)
                 startDetached(self->refresh(), kEtiquetaResumenesTab);
         },
         [self](const OperacionResumen &r) {
             if (self)
                 startDetached(self->abrirDetalle(r), kEtiquetaResumenesTab);
         }},
        m_paginaDatos);
    datos->addWidget(m_seccion, 1);

    m_barraSeleccion = new QFrame(m_paginaDatos);
    m_barraSeleccion->setObjectName(QStringLiteral("ResumenesBarraSeleccion"));
    setKorvanStyleVariant(m_barraSeleccion, KorvanStyleVariant::card);
    auto *sel = new QHBoxLayout(m_barraSeleccion);
    sel->setContentsMargins(16, 10, 16, 10);
    m_textoSeleccion = new QLabel(m_barraSeleccion);
    m_crearRc = new QPushButton(QStringLiteral("Crear RC"), m_barraSeleccion);
    m_crearRc->setObjectName(QStringLiteral("ResumenesCrearRc"));
    setKorvanStyleVariant(m_crearRc, KorvanStyleVariant::filledButton);
    m_enviar = new QPushButton(QStringLiteral("Enviar a SUNAT"), m_barraSeleccion);
    m_enviar->setObjectName(QStringLiteral("ResumenesEnviar"));
    setKorvanStyleVariant(m_enviar, KorvanStyleVariant::filledButton);
    sel->addWidget(m_textoSeleccion, 1);
    sel->addWidget(m_crearRc);
    sel->addSpacing(8);
    sel->addWidget(m_enviar);
    connect(m_crearRc, &QPushButton::clicked, this, [this] { startDetached(crearRcDesdeSeleccion(), kEtiquetaResumenesTab); });
    connect(m_enviar, &QPushButton::clicked, this,
            [this] { startDetached(enviarResumenesSeleccionados(), kEtiquetaResumenesTab); });
    datos->addWidget(m_barraSeleccion);

    m_paginaVacia = new QWidget(m_paginas);
    m_vaciaLayout = new QVBoxLayout(m_paginaVacia);
    m_vaciaLayout->setContentsMargins(16, 16, 16, 16);
    // The banner is inserted at index 0, ahead of this stretch, which pushes it to the top of the
    // page.
    m_vaciaLayout->addStretch(1);

    for (QWidget *p : std::initializer_list<QWidget *>{m_paginaCargando, m_paginaError, m_paginaDatos, m_paginaVacia})
        m_paginas->addWidget(p);
    layout->addWidget(m_paginas, 1);

    // The button belongs to no layout, so that it can float over the pages; colocarFab() has to
    // set its position by hand.
    m_fab = KorvanModuleViews::moduleCreateFab(this, QStringLiteral("Resumen RC"),
                                               [this] { startDetached(abrirMenuFab(), kEtiquetaResumenesTab); });
    m_fab->setObjectName(QStringLiteral("ResumenesFab"));

    followKorvanTheme(this, [this, periodo] {
        KorvanTheme::cardMetaStyle(this).applyTo(periodo);
        KorvanTheme::cardTitleStyle(this).applyTo(m_textoSeleccion);
        m_botonMes->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month_outlined"), KorvanTheme::of(this).scheme.primary));
        // An empty key forces a new toolbar at the next reconstruirKpi(), since a real key
        // contains line breaks and can't equal it. Otherwise cards built under the former theme
        // would be kept.
        m_firmaKpi.clear();
    });
    connect(&m_ctrl, &OperacionesController::changed, this, [this] { reconstruir(); });
    reconstruir();
    // Runs when the event loop is reached again. The controller may have loaded the month before
    // this tab existed, with no further signal to come, so the view is matched to that data here.
    QTimer::singleShot(0, this, [this] {
        syncVistaConDatos();
        reconstruir();
    });
}

FacturacionListadoEstadoPanel *OperacionesResumenesTab::panelError() const
{
    return m_paginas->currentWidget() == m_paginaError ? m_paginaError->panel() : nullptr;
}

QWidget *OperacionesResumenesTab::paginaActual() const
{
    return m_paginas->currentWidget();
}

// Width affects both the button's place and the card measures. reconstruirKpi() compares keys
// first, so a resize that leaves the card width alone builds no new cards.
void OperacionesResumenesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocarFab();
    reconstruirKpi();
}

// Keeps the button 16 px from the right and bottom edges, or 16 px above the selection bar when
// that is visible. In a tab of 800 by 600 without the bar, a button of 140 by 48 lands at x 644, y
// 536.
void OperacionesResumenesTab::colocarFab()
{
    m_fab->adjustSize();
    const int abajo = m_barraSeleccion->isVisible() ? m_barraSeleccion->height() + 16 : 16;
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - abajo);
    m_fab->raise();
}

// Redraws the tab from the controller and the local state without asking for data. The cases are
// tried in order: first load, error, no data, data. The earlier ones return, so an error takes the
// place of lists that were loaded before it.
void OperacionesResumenesTab::reconstruir()
{
    // A reload while the controller still reports loaded data skips the spinner and goes on to the
    // checks below.
    const bool cargandoPrimera = m_ctrl.loadingResumenes() && !m_ctrl.resumenesLoaded();
    const QList<SunatDocumento> &boletas = m_ctrl.boletasPendientesRc();
    const QList<OperacionResumen> &resumenes = m_ctrl.resumenes();
    m_botonMes->setText(m_ctrl.resumenesMesYyyyMm());
    if (cargandoPrimera) {
        if (m_kpi)
            m_kpi->hide();
        m_fab->hide();
        m_paginas->setCurrentWidget(m_paginaCargando);
        return;
    }
    if (m_ctrl.errorResumenes()) {
        mostrarError(*m_ctrl.errorResumenes());
        return;
    }
    m_paginaError->olvidar();
    reconstruirKpi();
    // Tests the unfiltered lists, so filters that match nothing still lead to the data page and
    // not to the empty banner.
    const bool hayDatos = !resumenes.isEmpty() || !boletas.isEmpty();
    if (!hayDatos) {
        const OperacionesVacioBanner b = resumenesVacioBanner(m_ctrl.resumenRcCola());
        // The banner is replaced only when its tone, message or detail differs, so repeated
        // signals don't recreate an identical widget. An absent detail counts as empty text here.
        if (!m_bannerVacio || m_bannerVacio->positivo() != b.positivo || m_bannerVacio->mensajeLabel()->text() != b.mensaje
            || m_bannerVacio->detalleLabel()->text() != b.detalle.value_or(QString())) {
            delete m_bannerVacio;
            m_bannerVacio = new ModuloAlDiaBanner(b.positivo, b.titulo, b.mensaje, b.detalle, m_paginaVacia);
            m_bannerVacio->setObjectName(QStringLiteral("ResumenesVacio"));
            m_vaciaLayout->insertWidget(0, m_bannerVacio);
        }
        m_paginas->setCurrentWidget(m_paginaVacia);
        m_fab->show();
        colocarFab();
        return;
    }
    OperacionesResumenesListSection::Datos d;
    d.boletas = m_vista == sinResumen ? boletas : QList<SunatDocumento>();
    d.resumenes = m_vista == resumenesRc ? filtrarResumenesRc(resumenes, m_filtroEstado, m_filtroTipo)
                                         : QList<OperacionResumen>();
    d.boletasSeleccionadas = m_boletasSeleccionadas;
    d.resumenesSeleccionados = QSet<qint64>(m_resumenesSeleccionados.begin(), m_resumenesSeleccionados.end());
    d.mostrarBoletas = m_vista == sinResumen;
    d.mostrarResumenes = m_vista == resumenesRc;
    d.hayFiltrosKpi = m_filtroEstado || m_filtroTipo;
    m_seccion->setDatos(std::move(d));
    m_seccion->seccionBoletas()->setAvisoCorte(m_ctrl.boletasPendientesCortadas() && !boletas.isEmpty()
                                                   ? avisoCorteBoletasPendientes(boletas.size())
                                                   : QString());
    // The number is the size of the unfiltered list: with 200 received and 12 left by a filter,
    // the notice still says 200. An empty string stands for no notice.
    m_seccion->seccionResumenes()->setAvisoCorte(
        m_ctrl.resumenesCortados() && !resumenes.isEmpty()
            ? QStringLiteral("Se muestran los primeros %1 resúmenes que envió el servicio.").arg(resumenes.size())
            : QString());

    const bool hayBoletas = !m_boletasSeleccionadas.isEmpty();
    const bool hayResumenes = !m_resumenesSeleccionados.isEmpty();
    m_barraSeleccion->setVisible(hayBoletas || hayResumenes);
    m_textoSeleccion->setText(resumenesSeleccionTexto(m_boletasSeleccionadas.size(), m_resumenesSeleccionados.size()));
    m_crearRc->setVisible(hayBoletas);
    m_enviar->setVisible(hayResumenes);
    // Off from the tap until the last send of the batch has answered.
    m_enviar->setEnabled(!m_enviando);
    m_fab->setVisible(!hayBoletas && !hayResumenes);
    // The page becomes current before colocarFab() runs, because isVisible() on the selection bar
    // is false while its page is hidden.
    m_paginas->setCurrentWidget(m_paginaDatos);
    colocarFab();
}

// Hides the KPI toolbar and the button as well, since neither applies to a month that failed to
// load. They return through reconstruir() once a retry has removed the error.
void OperacionesResumenesTab::mostrarError(const QString &error)
{
    if (m_kpi)
        m_kpi->hide();
    m_fab->hide();
    m_paginaError->mostrar(QStringLiteral("No se pudieron cargar los resúmenes"), error,
                           [this] { startDetached(refresh(), kEtiquetaResumenesTab); });
    m_paginas->setCurrentWidget(m_paginaError);
}

// Rebuilds the toolbar only if its inputs changed. They are joined into a text key and compared
// with the last one; on a match the existing toolbar is just shown again, as the spinner and error
// paths may have hidden it.
void OperacionesResumenesTab::reconstruirKpi()
{
    const FacturacionKpiMedidas m = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    const QList<OperacionResumen> &resumenes = m_ctrl.resumenes();
    const qsizetype nBoletas = m_ctrl.boletasPendientesRc().size();
    const int aceptados = resumenesAceptados(resumenes);
    // In the summaries view, with cards 150 wide, 3 boletas, 2 accepted and no filters, the key
    // starts with 1, 150, 3, 2, - and -, one per line. A new input that affects the cards has to
    // be added here, or the old toolbar stays.
    QStringList firma{QString::number(m_vista), QString::number(m.cardWidth), QString::number(nBoletas),
                      QString::number(aceptados), m_filtroEstado.value_or(QStringLiteral("-")),
                      m_filtroTipo ? resumenRcTipoKpiValor(*m_filtroTipo) : QStringLiteral("-")};
    // The filter cards are built from the whole list, so each summary adds its state and type; a
    // state change that leaves the accepted count alone still alters the key.
    for (const OperacionResumen &r : resumenes)
        firma << r.estado + resumenRcTipoKpiValor(tipoResumenRc(r));
    const QString clave = firma.join(u'\n');
    if (m_kpi && clave == m_firmaKpi) {
        m_kpi->show();
        return;
    }
    m_firmaKpi = clave;

    QList<QWidget *> metricas{
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("receipt_long_outlined"),
                                  QColor::fromRgba(kResumenesColorSinResumen), QStringLiteral("Sin resumen"),
                                  resumenesKpiConteo(nBoletas), m.cardWidth, m.cardHeight, true),
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("summarize_outlined"),
                                  QColor::fromRgba(kResumenesColorResumenes), QStringLiteral("Resúmenes RC"),
                                  resumenesKpiConteo(resumenes.size()), m.cardWidth, m.cardHeight, true),
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("verified_outlined"),
                                  QColor::fromRgba(kResumenesColorAceptados), QStringLiteral("Aceptados"),
                                  resumenesKpiConteo(aceptados), m.cardWidth, m.cardHeight, true)};
    FacturacionKpiVistaEntrada vista;
    vista.labelB = QStringLiteral("Resúmenes RC");
    vista.labelA = QStringLiteral("Sin resumen");
    vista.nB = int(resumenes.size());
    vista.nA = int(nBoletas);
    vista.vistaActual = m_vista;
    vista.vistaB = resumenesRc;
    vista.tintB = kResumenesColorResumenes;
    vista.tintA = kResumenesColorSinResumen;
    const QPointer<OperacionesResumenesTab> self(this);
    QList<QWidget *> filtros{facturacionKpiVistaListadoCard(m.compact, this, vista, m.cardWidth, m.cardHeight, [self](int v) {
        if (self)
            self->cambiarVista(v);
    })};
    // The state and type filters act on summaries alone, so their cards appear only in that view.
    if (m_vista == resumenesRc) {
        for (QWidget *card : buildResumenesRcFiltroKpiChildren(
                 m.compact, this, m_filtroEstado, m_filtroTipo,
                 [self](const std::optional<QString> &estado) {
                     if (self)
                         self->setFiltroEstado(estado);
                 },
                 [self](const std::optional<ResumenRcTipo> &tipo) {
                     if (self)
                         self->setFiltroTipo(tipo);
                 },
                 m.cardWidth, m.cardHeight, resumenes))
            filtros << card;
    }
    m_kpi = reemplazarFacturacionKpiToolbar(m_kpi, m_kpiLayout, facturacionKpiRowChildren(filtros, metricas, m.gap),
                                            m_filtroEstado || m_filtroTipo,
                                            [self] {
                                                if (self)
                                                    self->limpiarFiltrosKpi();
                                            },
                                            QStringLiteral("OperacionesResumenesKpi"), this);
}

// Switches view when the current one has no rows and the other does: with 0 boletas and 4
// summaries, view 0 becomes 1. If both lists are empty or both filled, the current view stands.
// Only m_vista is set, so callers follow with reconstruir().
void OperacionesResumenesTab::syncVistaConDatos()
{
    if (!m_ctrl.resumenesLoaded())
        return;
    const bool hayBoletas = !m_ctrl.boletasPendientesRc().isEmpty();
    const bool hayResumenes = !m_ctrl.resumenes().isEmpty();
    if (!hayBoletas && hayResumenes && m_vista == sinResumen)
        m_vista = resumenesRc;
    else if (!hayResumenes && hayBoletas && m_vista == resumenesRc)
        m_vista = sinResumen;
}

void OperacionesResumenesTab::toggleBoleta(const SunatDocumento &boleta)
{
    if (!m_boletasSeleccionadas.remove(boleta.id))
        m_boletasSeleccionadas.insert(boleta.id);
    reconstruir();
}

// Ignores summaries without an id or that can't be sent, so the list holds only ids that were
// sendable when ticked. Ticking 7, 3 and 9 keeps that order; unticking 3 and ticking it again
// gives 7, 9, 3.
void OperacionesResumenesTab::toggleResumen(const OperacionResumen &resumen)
{
    if (!resumen.id || !resumen.puedeEnviar())
        return;
    if (!m_resumenesSeleccionados.removeOne(*resumen.id))
        m_resumenesSeleccionados.append(*resumen.id);
    reconstruir();
}

// Ignores the current view and values outside Vista. A change drops the filters and both
// selections, since the bar counts both kinds of tick and would otherwise offer to act on rows no
// longer displayed.
void OperacionesResumenesTab::cambiarVista(int vista)
{
    if (vista == m_vista || (vista != sinResumen && vista != resumenesRc))
        return;
    m_vista = vista;
    m_filtroEstado.reset();
    m_filtroTipo.reset();
    m_boletasSeleccionadas.clear();
    m_resumenesSeleccionados.clear();
    reconstruir();
}

// Only empties the values. The redraw is left to kpiFiltersCleared(), so clearing two filters
// doesn't need two rebuilds.
void OperacionesResumenesTab::resetKpiFilters()
{
    m_filtroEstado.reset();
    m_filtroTipo.reset();
}

void OperacionesResumenesTab::setFiltroEstado(const std::optional<QString> &estado)
{
    m_filtroEstado = estado;
    reconstruir();
}

void OperacionesResumenesTab::setFiltroTipo(const std::optional<ResumenRcTipo> &tipo)
{
    m_filtroTipo = tipo;
    reconstruir();
}

// Waits for the controller's reload, then lets the view follow the new data before redrawing. The
// guard is checked before any member is touched again, because the tab may have gone during the
// wait.
QCoro::Task<void> OperacionesResumenesTab::refresh()
{
    const AliveGuard alive(this);
    QCoro::Task<void> cargando = m_ctrl.refreshResumenes();
    co_await std::move(cargando);
    if (!alive)
        co_return;
    syncVistaConDatos();
    reconstruir();
}

// The picker starts on the first day of the controller's month. Closing it without a choice leaves
// the period and the lists alone; a choice sets the period before the reload, so that the reload
// is for the new month.
QCoro::Task<void> OperacionesResumenesTab::elegirMes()
{
    const AliveGuard alive(this);
    QCoro::Task<std::optional<QDate>> eligiendo =
        m_aperturas.mes(this, QDate(m_ctrl.resumenesAnio(), m_ctrl.resumenesMes(), 1));
    const std::optional<QDate> elegido = co_await std::move(eligiendo);
    if (!alive || !elegido)
        co_return;
    m_ctrl.setResumenesPeriodo(elegido->year(), elegido->month());
    QCoro::Task<void> cargando = refresh();
    co_await std::move(cargando);
}

// The sheet takes a single day, so the days of the ticked boletas are worked out before it opens.
// No day found is an error, and several, such as 4 and 5 March, give a warning that lists them. In
// both cases the ticks are kept for the user to correct.
QCoro::Task<void> OperacionesResumenesTab::crearRcDesdeSeleccion()
{
    if (m_boletasSeleccionadas.isEmpty())
        co_return;
    const QStringList dias = diasDeBoletasSeleccionadas(m_ctrl.boletasPendientesRc(), m_boletasSeleccionadas);
    if (dias.isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudo determinar la fecha de las boletas."));
        co_return;
    }
    if (dias.size() > 1) {
        MirethFeedback::warning(QStringLiteral("Seleccioná boletas de un solo día. Fechas mezcladas: ")
                                + dias.join(QStringLiteral(", ")));
        co_return;
    }
    const AliveGuard alive(this);
    QCoro::Task<void> abierta = m_aperturas.nuevoResumen(this, dias.first());
    co_await std::move(abierta);
    if (!alive)
        co_return;
    // The opener returns no result, so the ticks are dropped and the month is read again however
    // the sheet was closed.
    m_boletasSeleccionadas.clear();
    reconstruir();
    QCoro::Task<void> cargando = refresh();
    co_await std::move(cargando);
}

// Sends the ticked summaries as one batch, and returns at once if none is ticked or a batch is
// running. The ticks are cleared only after an outcome that is done, so they remain after a
// failure.
QCoro::Task<void> OperacionesResumenesTab::enviarResumenesSeleccionados()
{
    if (m_resumenesSeleccionados.isEmpty() || m_enviando)
        co_return;
    const AliveGuard alive(this);
    OperationOptions opciones;
    // Setting the flag isn't enough on its own: the redraw is what turns the send button off and
    // on again.
    opciones.busy = [this](bool b) {
        m_enviando = b;
        reconstruir();
    };
    opciones.words = &OperacionesController::textoUsuario;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The work holds the controller and a copy of the ids, not the tab, so ticks changed during
    // the sends don't alter the batch.
    OperacionesController *ctrl = &m_ctrl;
    const QList<qint64> ids = m_resumenesSeleccionados;
    std::function<QCoro::Task<int>()> trabajo = [ctrl, ids] { return ctrl->enviarResumenesUnaVez(ids); };
    QCoro::Task<OperationOutcome<int>> operando = runOperation<int>(alive, opciones, trabajo);
    const OperationOutcome<int> fin = co_await std::move(operando);
    if (!alive || !fin.done())
        co_return;
    const int enviados = *fin.value;
    m_resumenesSeleccionados.clear();
    reconstruir();
    // A count of 0 gives no message, 1 the singular text, and 3 reads "3 resúmenes enviados a
    // SUNAT."
    if (enviados > 0)
        MirethFeedback::success(enviados == 1 ? QStringLiteral("Resumen enviado a SUNAT.")
                                              : QString::number(enviados) + QStringLiteral(" resúmenes enviados a SUNAT."));
}

// Takes the summary by value, because a reference to the caller's argument could dangle after the
// first suspension. The flag drops further taps until the first opening has ended.
QCoro::Task<void> OperacionesResumenesTab::abrirDetalle(OperacionResumen resumen)
{
    if (m_abriendoDetalle)
        co_return;
    const AliveGuard alive(this);
    m_abriendoDetalle = true;
    std::exception_ptr fallo;
    // The exception is held so that the flag is cleared on both paths; otherwise one failed
    // opening would block the detail for the rest of the tab's life. It is rethrown afterwards for
    // whoever started the task.
    try {
        QCoro::Task<void> abriendo = m_aperturas.detalle(this, std::move(resumen));
        co_await std::move(abriendo);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!alive)
        co_return;
    m_abriendoDetalle = false;
    if (fallo)
        std::rethrow_exception(fallo);
}

// The menu's only entry closes it with true; dismissing it gives an empty optional and nothing
// follows. The create sheet then opens without a date, whereas crearRcDesdeSeleccion() passes the
// day of the ticked boletas.
QCoro::Task<void> OperacionesResumenesTab::abrirMenuFab()
{
    const AliveGuard alive(this);
    const auto hacer = [](ModuleSheet<bool> &sheet) {
        auto *boton = new QPushButton(MaterialIcons::icon(QStringLiteral("add"), QPalette::ButtonText),
                                      QStringLiteral("Nuevo resumen diario"));
        boton->setObjectName(QStringLiteral("ResumenesMenuNuevo"));
        setKorvanStyleVariant(boton, KorvanStyleVariant::textButton);
        ModuleSheet<bool> *s = &sheet;
        QObject::connect(boton, &QPushButton::clicked, s, [s] { s->closeWith(true); });
        return boton;
    };
    SheetFlowOptions flow;
    flow.sheet.minHeight = 160;
    flow.objectName = QStringLiteral("ResumenesMenuFab");
    QCoro::Task<std::optional<bool>> menu = openSheet<bool>(this, flow, hacer);
    const std::optional<bool> elegido = co_await std::move(menu);
    if (!alive || !elegido)
        co_return;
    QCoro::Task<void> abierta = m_aperturas.nuevoResumen(this, std::nullopt);
    co_await std::move(abierta);
}

// Index 2 must stay equal to this tab's stackIndex in operacionesTabs(). Call this before an
// OperacionesScreen is constructed, since the constructor asks the factory for its pages. The
// parent it passes is the screen's stack, from which operacionesEmpresa() climbs to the
// repository.
void registrarOperacionesResumenesTab()
{
    OperacionesTabFactory::setBuilder(2, [](OperacionesController &controller, QWidget *parent) -> QWidget * {
        return new OperacionesResumenesTab(controller, operacionesEmpresa(parent), parent);
    });
}
