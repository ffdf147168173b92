/*
 * Shows the resend queue as a filterable tab with a search bar, KPI cards and a stack of loading,
 * error and list pages. State flows one way: the controller's changed signal, a filter, a period
 * or a resize ends in reconstruir, which filters the queue and hands the result to the KPI strip
 * and the list section. The section serves the rows through OperacionesReenviosModel and sends
 * taps and reloads back through callbacks. The bar and the strip are costly to replace, so each
 * keeps a signature of what it shows and is rebuilt only when that changes.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvios_tab.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/guias/domain/guias_hub.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvios_kpi_ui.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tab_partes.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_list_card.h"

#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaReenviosTab = QStringLiteral("[OperacionesReenvios]");
// Given to the period button when the bar is built and used by periodoAnchor to find it again, so
// both must use this one name.
const QString kBotonPeriodoReenvios = QStringLiteral("OperacionesReenviosPeriodo");

} // namespace

// ---- model

const QList<int> &OperacionesReenviosModel::cajas()
{
    // One width per table column, in the order of the headings in headerData. cellData repeats
    // these numbers for its text cells, such as 180 for Cliente and 360 for Detalle, so a width
    // has to change in both places.
    static const QList<int> cajas{54, 120, 120, 180, 96, 88, 128, 96, 360};
    return cajas;
}

OperacionesReenviosModel::OperacionesReenviosModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&reenvioClaveFila, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// A blank date and one that is already a dash both give a dash. Anything else goes to the
// formatter without its outer spaces.
QString OperacionesReenviosModel::fechaTexto(const QString &fecha)
{
    const QString t = fecha.trimmed();
    return t.isEmpty() || t == QStringLiteral("—") ? QStringLiteral("—") : formatAppDateFromIsoString(t);
}

QVariant OperacionesReenviosModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Built once, on the first call. The positions must follow the column order; the empty first
    // entry belongs to the Abrir column, and Card has no heading here.
    static const QStringList heads{QString(),
                                   QStringLiteral("Número"),
                                   QStringLiteral("Tipo"),
                                   QStringLiteral("Cliente"),
                                   QStringLiteral("Emisión"),
                                   QStringLiteral("Acción"),
                                   FacturacionSunatEstadoActual::encabezadoTabla(),
                                   QStringLiteral("Código"),
                                   QStringLiteral("Detalle SUNAT")};
    return operacionesEncabezadoTabla(heads, section, orientation, role);
}

// Serves two layouts from one record: the Card column answers the roles of the card list, and the
// other columns answer those of the table. Roles or columns not handled give an empty value.
QVariant OperacionesReenviosModel::cellData(const OperacionReenvioPendiente &f, int column, int role) const
{
    const QWidget *context = m_context.data();
    const KorvanThemeData t = KorvanTheme::of(context);
    // Answered before the column is looked at, so the raw status can be read from any cell of the
    // row.
    if (role == EstadoRole)
        return f.sunatStatus;
    const QString descripcion = f.sunatDescripcion.value_or(QString()).trimmed();
    const QString codigo = f.sunatCode.value_or(QString()).trimmed();
    if (column == Card) {
        switch (role) {
        case Qt::DisplayRole: return reenvioTipoLabel(f) + QStringLiteral(" · ") + f.numeroCompleto;
        case ModuleDataMasterListDelegate::LeadingIconRole:
            return reenvioEsGuia(f) ? guiaEmitidaTipoIcon(f.tipoCodigo.trimmed()) : QStringLiteral("receipt_long_outlined");
        // Without a total the card shows no amount at all, rather than a zero. A total without a
        // currency is formatted as PEN, and a status that has a caption for its amount adds it
        // after a dot.
        case ModuleDataMasterListDelegate::TitleMetaRole: {
            if (!f.total)
                return {};
            QString monto = formatAppCurrency(*f.total, f.moneda.value_or(QStringLiteral("PEN")));
            if (const std::optional<QString> caption = facturacionEtiquetaMontoAnulacion(f.sunatStatus))
                monto += QStringLiteral(" · ") + *caption;
            return monto;
        }
        case ModuleDataMasterListDelegate::BelowTitleRole:
            // The first line is the client. The second joins the date with the action, the
            // reference of the modified document and the SUNAT code, so a row without a date
            // starts that line with a dash.
            return QStringList{f.cliente, fechaTexto(f.fechaEmision) + QStringLiteral(" · ")
                                              + facturacionMetaSecundariaReenvio(reenvioAccionLabel(f),
                                                                                 f.documentoModificadoRef, f.sunatCode)};
        case ModuleDataMasterListDelegate::ChipsRole: return QVariantList{facturacionSunatChipDatos(context, f.sunatStatus)};
        case Qt::ToolTipRole: return QStringLiteral("Ver detalle");
        default: return {};
        }
    }
    switch (column) {
    case Abrir: return operacionesTablaCeldaLeading(context, true).dato(role);
    case Numero: return operacionesCeldaTabla(context, f.numeroCompleto, 120, 600).dato(role);
    case Tipo: return operacionesCeldaTabla(context, reenvioTipoLabel(f), 120).dato(role);
    case Cliente: return operacionesCeldaTabla(context, f.cliente, 180).dato(role);
    case Emision: return operacionesCeldaTabla(context, fechaTexto(f.fechaEmision), 96).dato(role);
    case Accion: {
        // Rows to correct take the pending status colour and the others the primary colour, so the
        // two kinds can be told apart in the column.
        OperacionesCeldaTexto celda = operacionesCeldaTabla(context, reenvioAccionLabel(f), 88, 600);
        celda.color = f.accion == ReenvioAccion::corregir ? KorvanTheme::statusPendingBase(context) : t.scheme.primary;
        return celda.dato(role);
    }
    // Only the plain text is given here. The chip's status is read through EstadoRole, which the
    // section names when it calls construir.
    case Estado: return role == Qt::DisplayRole ? QVariant(f.sunatStatus) : QVariant();
    case Codigo: {
        // The weight, tooltip and colour are set only for a code that is not blank after trimming,
        // so an empty cell keeps the kit's defaults.
        OperacionesCeldaTexto celda = operacionesCeldaTabla(context, codigo, 96, codigo.isEmpty() ? std::nullopt : std::optional<int>(600));
        if (!codigo.isEmpty()) {
            celda.tooltip = codigo;
            celda.color = t.scheme.onSurfaceVariant;
        }
        return celda.dato(role);
    }
    case Detalle: {
        OperacionesCeldaTexto celda = operacionesCeldaTabla(context, descripcion, 360, 400);
        celda.color = t.scheme.onSurfaceVariant;
        // This column always offers the whole text.
        if (!descripcion.isEmpty())
            celda.tooltip = descripcion;
        return celda.dato(role);
    }
    default: return {};
    }
}

// ---- list section

OperacionesReenviosListSection::OperacionesReenviosListSection(Acciones acciones, QWidget *parent)
    : OperacionesBajasSeccion(parent)
    , m_acciones(std::move(acciones))
{
    setObjectName(QStringLiteral("operacionesReenviosListSection"));
    m_model = new OperacionesReenviosModel(this, this);
    // The table and the cards read the same model, so one setRecords call updates both. The column
    // and role numbers given here must match what cellData answers.
    construir({.model = m_model,
               .cardColumn = OperacionesReenviosModel::Card,
               .cajas = OperacionesReenviosModel::cajas(),
               .estadoColumn = OperacionesReenviosModel::Estado,
               .estadoRole = OperacionesReenviosModel::EstadoRole},
              new QWidget);
    table()->setObjectName(QStringLiteral("operacionesReenviosTabla"));
    cardsView()->setObjectName(QStringLiteral("operacionesReenviosCards"));
    updateListState();
}

// Replaces the rows on each call but the empty banner only when its content differs, so a rebuild
// with the same banner leaves it alone. updateListState runs last because it depends on the new
// rows.
void OperacionesReenviosListSection::setDatos(QList<OperacionReenvioPendiente> filas, const OperacionesVacioBanner &vacio)
{
    m_model->setRecords(std::move(filas));
    if (m_vacio != vacio) {
        m_vacio = vacio;
        mostrarVacio(vacio.positivo, vacio.titulo, vacio.mensaje, vacio.detalle);
    }
    updateListState();
}

// The section loads nothing itself: it asks the tab to refresh, and new rows come in through
// setDatos. The flag makes no difference here.
void OperacionesReenviosListSection::reloadList(bool)
{
    if (m_acciones.refrescar)
        m_acciones.refrescar();
}

RecordListScreen::EmptyState OperacionesReenviosListSection::emptyState(bool) const
{
    return {.page = emptyPage()};
}

void OperacionesReenviosListSection::filaTocada(int row)
{
    // The row comes from a view and may be -1 or past the end, so it is checked before recordAt.
    if (row >= 0 && row < m_model->rowCount() && m_acciones.abrir)
        m_acciones.abrir(m_model->recordAt(row));
}

// ---- tab

OperacionesReenviosTab::OperacionesReenviosTab(OperacionesController &controller,
                                               OperacionesReenvioDetalleAperturas detalle, QWidget *parent)
    : QWidget(parent)
    , MonthListChrome(this, nullptr, QString())
    , m_ctrl(controller)
    , m_buscar(new QLineEdit(this))
{
    // Called on a copy, as the openers may be replaced while it runs.
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        const OperacionesAperturaPeriodo periodo = m_aperturas.periodo;
        if (periodo)
            periodo(anchor, meses, std::move(elegido));
    });
    setObjectName(QStringLiteral("OperacionesReenviosTab"));
    OperacionesController *ctrl = &m_ctrl;
    // The lambda holds the controller's address and a copy of the openers, not the tab. The
    // controller therefore has to outlive any call made through it.
    m_aperturas.detalle = [ctrl, detalle](QWidget *context, OperacionReenvioPendiente fila) {
        return abrirDetalleReenvioPendiente(context, std::move(fila), *ctrl, detalle);
    };
    m_aperturas.periodo = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    m_buscar->setObjectName(QStringLiteral("OperacionesReenviosBuscar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barraLayout = new QVBoxLayout;
    m_barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    layout->addLayout(m_barraLayout);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_kpiLayout);

    m_paginas = new QStackedWidget(this);
    m_paginaCargando = new QWidget(m_paginas);
    auto *spin = new QVBoxLayout(m_paginaCargando);
    spin->addWidget(new CircularProgressIndicator(36, 4.0, m_paginaCargando), 0, Qt::AlignCenter);
    m_paginaError = new OperacionesPaginaError(m_paginas);
    const QPointer<OperacionesReenviosTab> self(this);
    // The two callbacks are filled by position, refresh first and open second. They go through a
    // QPointer, so a call that comes after the tab is gone does nothing.
    m_seccion = new OperacionesReenviosListSection(
        {[self] {
             if (self)
                 startDetached(self->m_ctrl.refreshReenvios(true), kEtiquetaReenviosTab);
         },
         [self](const OperacionReenvioPendiente &f) {
             if (self)
                 startDetached(self->abrirDetalle(f), kEtiquetaReenviosTab);
         }},
        m_paginas);
    m_paginas->addWidget(m_paginaCargando);
    m_paginas->addWidget(m_paginaError);
    m_paginas->addWidget(m_seccion);
    layout->addWidget(m_paginas, 1);

    // With the tab as context object, Qt drops the connection when the tab is destroyed.
    connect(&m_ctrl, &OperacionesController::changed, this, [this] { reconstruir(); });
    // Has to come last: it uses the layouts, the three pages and the section made above.
    reconstruir();
}

// Gives the panel only while the error page is the current one, so a panel left from an earlier
// failure is not taken for a present error.
FacturacionListadoEstadoPanel *OperacionesReenviosTab::panelError() const
{
    return m_paginas->currentWidget() == m_paginaError ? m_paginaError->panel() : nullptr;
}

// True only until the queue has been loaded once. Later refreshes keep the list in view instead of
// going back to the spinner.
bool OperacionesReenviosTab::cargandoPrimera() const
{
    return m_ctrl.loadingReenvios() && !m_ctrl.reenviosLoaded();
}

// Tells an empty queue from one emptied by filters, which decides the banner. Spaces alone in the
// search box and an empty month list do not count as filters.
bool OperacionesReenviosTab::hayFiltrosListado() const
{
    return !m_buscar->text().trimmed().isEmpty() || (m_meses && !m_meses->isEmpty()) || m_filtroAccion || m_filtroEstado
           || m_filtroTipo;
}

void OperacionesReenviosTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The KPI card width follows the window width, so a resize may need a new strip. The signature
    // of the bar holds no width, so the bar stays as it is.
    reconstruir();
}

// Brings the whole tab in line with the controller and the filters. The bar and the strip are
// updated before a page is chosen, so they stay current during loading and errors as well. Those
// two pages return early and leave m_visibles and the section's rows as they were.
void OperacionesReenviosTab::reconstruir()
{
    reconstruirBarra();
    // The controller's queue is loaded before each filtering, so the result never comes from the
    // rows of an earlier refresh.
    m_busqueda.cargar(m_ctrl.reenvios());
    const ReenviosBusqueda::Resultado r =
        m_busqueda.filtrar(m_buscar->text(), m_meses, m_filtroAccion, m_filtroEstado, m_filtroTipo);
    reconstruirKpi(r);
    // Checked before the error, so a retry made before the first successful load shows the spinner
    // even if the controller still holds the last error.
    if (cargandoPrimera()) {
        m_paginas->setCurrentWidget(m_paginaCargando);
        return;
    }
    if (m_ctrl.errorReenvios()) {
        mostrarError(*m_ctrl.errorReenvios());
        return;
    }
    // Reached only without an error, so the remembered failure is dropped here before the list is
    // shown.
    m_paginaError->olvidar();
    m_visibles = r.visibles;
    m_seccion->setDatos(m_visibles, reenviosVacioBanner(m_ctrl.reenvioColaResumen(), hayFiltrosListado()));
    m_paginas->setCurrentWidget(m_seccion);
}

void OperacionesReenviosTab::mostrarError(const QString &error)
{
    // The retry can capture this directly, as the error page is a descendant of the tab and is
    // destroyed with it.
    m_paginaError->mostrar(QStringLiteral("No se pudieron cargar los reenvíos"), error,
                           [this] { startDetached(m_ctrl.refreshReenvios(true), kEtiquetaReenviosTab); });
    m_paginas->setCurrentWidget(m_paginaError);
}

void OperacionesReenviosTab::reconstruirBarra()
{
    // Months a and b give "a,b", while no selection and an empty one both give an empty text. The
    // first signature can thus equal the initial m_firmaBarra, which is why the test below also
    // asks for an existing bar.
    const QString firma = m_meses.value_or(QStringList()).join(u',');
    if (m_barra && firma == m_firmaBarra)
        return;
    m_firmaBarra = firma;
    // The same m_buscar goes into each new bar, so the search text does not depend on the bar's
    // life. reconstruir reads that field itself, which is why the callbacks ignore the text they
    // are given.
    renovarFacturacionSearchPeriodFilterBar(
        this, m_barraLayout, m_barra, m_buscar,
        {.hintCorto = QStringLiteral("Buscar reenvío..."),
         .hintLargo = QStringLiteral("Buscar por número, cliente, código o detalle SUNAT..."),
         .mes = mesApiUnicoDesdeMeses(m_meses),
         .meses = m_meses,
         .onPeriodo = [this] { abrirPeriodo(); },
         .onBuscar = [](const QString &) {},
         .botonObjectName = kBotonPeriodoReenvios},
        [this](const QString &) { reconstruir(); });
}

// Rebuilds the strip only when something it draws has changed, so typing that leaves the counts
// and keys alike does not replace the cards.
void OperacionesReenviosTab::reconstruirKpi(const ReenviosBusqueda::Resultado &r)
{
    const FacturacionKpiMedidas m = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    // Must hold what the cards depend on: width, counts, choices, theme and keys. A value drawn
    // but left out of this list would stay stale on screen. A dash stands for no choice.
    QStringList firma{QString::number(m.cardWidth), QString::number(r.base), QString::number(r.corregir),
                      m_filtroAccion.value_or(QStringLiteral("-")), m_filtroEstado.value_or(QStringLiteral("-")),
                      m_filtroTipo.value_or(QStringLiteral("-")), KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l")};
    firma << r.claves.acciones.join(u',') << r.claves.tipos.join(u',') << r.claves.estados.join(u',');
    const QString clave = firma.join(u'\n');
    if (m_kpi && clave == m_firmaKpi)
        return;
    m_firmaKpi = clave;

    const QList<QWidget *> metricas{
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("send_outlined"), QColor::fromRgba(kReenviosColorEnCola),
                                  QStringLiteral("En cola"), resumenesKpiConteo(r.base), m.cardWidth, m.cardHeight, true),
        facturacionKpiGlassMetric(this, m.compact, QStringLiteral("build_outlined"), QColor::fromRgba(kReenviosColorCorregir),
                                  QStringLiteral("Corregir"), resumenesKpiConteo(r.corregir), m.cardWidth, m.cardHeight,
                                  r.corregir > 0)};
    const QPointer<OperacionesReenviosTab> self(this);
    // Makes a card callback from one of the setFiltro methods. It is called from inside a card,
    // and a changed choice leads through reconstruir to the replacement of the strip that holds
    // that card.
    const auto setter = [self](void (OperacionesReenviosTab::*set)(const std::optional<QString> &)) {
        return [self, set](const std::optional<QString> &v) {
            if (self)
                (self.data()->*set)(v);
        };
    };
    QList<QWidget *> filtros;
    // Copied one by one because a QList of card pointers does not convert to a QList of QWidget
    // pointers.
    for (QWidget *card : buildReenviosFiltroKpiChildren(m.compact, this, m_filtroAccion, m_filtroEstado, m_filtroTipo,
                                                        r.claves, m.cardWidth, m.cardHeight,
                                                        setter(&OperacionesReenviosTab::setFiltroAccion),
                                                        setter(&OperacionesReenviosTab::setFiltroEstado),
                                                        setter(&OperacionesReenviosTab::setFiltroTipo)))
        filtros << card;
    m_kpi = reemplazarFacturacionKpiToolbar(m_kpi, m_kpiLayout, facturacionKpiRowChildren(filtros, metricas, m.gap),
                                            m_filtroAccion || m_filtroEstado || m_filtroTipo,
                                            [self] {
                                                if (self)
                                                    self->limpiarFiltrosKpi();
                                            },
                                            QStringLiteral("OperacionesReenviosKpi"), this);
}

// The new choice alters the strip's signature, so the rebuild renews the cards as well as the
// rows. An empty value removes the filter.
void OperacionesReenviosTab::setFiltroAccion(const std::optional<QString> &v)
{
    m_filtroAccion = v;
    reconstruir();
}

// Clears the three card filters and leaves the search text and the months. Unlike the setters it
// does not rebuild, so the caller has to see to that.
void OperacionesReenviosTab::resetKpiFilters()
{
    m_filtroAccion.reset();
    m_filtroEstado.reset();
    m_filtroTipo.reset();
}

MesesSeleccion OperacionesReenviosTab::mesesFiltro() const
{
    return m_meses;
}

// The period is only applied to this tab in memory, so there is no failure to report and the
// answer is always true.
bool OperacionesReenviosTab::guardarPeriodo(const MesesSeleccion &meses)
{
    aplicarPeriodo(meses);
    return true;
}

// Looked up on each call because the button goes with its bar, which is replaced when the months
// change. Null before the first bar exists.
QWidget *OperacionesReenviosTab::periodoAnchor() const
{
    return m_barra ? m_barra->findChild<QPushButton *>(kBotonPeriodoReenvios) : nullptr;
}

void OperacionesReenviosTab::aplicarPeriodo(const MesesSeleccion &meses)
{
    // An empty selection is stored as no selection, so the rest of the tab meets a single form of
    // "no period".
    m_meses = meses && !meses->isEmpty() ? meses : MesesSeleccion();
    reconstruir();
}

// Opens the detail of one row at a time: taps made while a sheet is open are ignored. The row is
// taken by value because the coroutine outlasts the reference that the section passed.
QCoro::Task<void> OperacionesReenviosTab::abrirDetalle(OperacionReenvioPendiente fila)
{
    if (m_abriendo)
        co_return;
    const AliveGuard alive(this);
    m_abriendo = true;
    // The failure is kept rather than thrown on at once, so that m_abriendo is cleared first.
    // Otherwise one failed opening would block all later ones.
    std::exception_ptr fallo;
    try {
        QCoro::Task<void> abriendo = m_aperturas.detalle(this, std::move(fila));
        co_await std::move(abriendo);
    } catch (...) {
        fallo = std::current_exception();
    }
    // The tab may have been destroyed while the sheet was open. Its members must not be touched
    // then, and a kept failure is dropped.
    if (!alive)
        co_return;
    m_abriendo = false;
    if (fallo)
        std::rethrow_exception(fallo);
}

void registrarOperacionesReenviosTab(OperacionesReenvioDetalleAperturas detalle)
{
    // Registers the builder under index 1. It keeps its own copy of the openers, so each tab it
    // makes gets the same ones.
    OperacionesTabFactory::setBuilder(1, [detalle](OperacionesController &controller, QWidget *parent) -> QWidget * {
        return new OperacionesReenviosTab(controller, detalle, parent);
    });
}
