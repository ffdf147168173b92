/*
 * Builds the two list screens of the voids tab on one shared frame: a table and a card list over
 * the same model, an empty page and a cut-off notice. Each section creates its model, passes a
 * Tabla description to construir and then calls updateListState. New data enters through setDatos,
 * which stores it and updates the state; syncRows puts it into the model and picks the banner for
 * the empty page. Taps from either view reach filaTocada as a row number, and reloads go back out
 * through the Acciones callbacks, which may be left empty.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"

#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

#include <QHeaderView>
#include <QLabel>
#include <numeric>
#include <QListView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The empty banners stand at the top of their page, 16 px in.
QWidget *paginaDeBanner(int margenSuperior)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, margenSuperior, 16, 16);
    column->setSpacing(0);
    column->addStretch(1);
    return page;
}

void ponerBanner(QWidget *page, ModuloAlDiaBanner *banner)
{
    // The cast holds only for pages made by paginaDeBanner. On a fresh page count() is 1, the
    // stretch, so the banner goes in at index 0, above it.
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    column->insertWidget(column->count() - 1, banner);
}

} // namespace

// ---- shared frame

OperacionesBajasSeccion::OperacionesBajasSeccion(QWidget *parent)
    : RecordListScreen(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(listArea(), 1);
    m_avisoCorte = facturacionListadoAvisoLimite(QStringLiteral("operacionesAvisoCorte"), this);
    m_avisoCorte->setWordWrap(true);
    column->addWidget(m_avisoCorte);
}

void OperacionesBajasSeccion::setAvisoCorte(const QString &texto)
{
    m_avisoCorte->setText(texto);
    m_avisoCorte->setVisible(!texto.isEmpty());
}

// Called once from the constructor of each section, after its model exists: both views need
// t.model, and the m_emptyPage made here must be in place before mostrarVacio runs.
void OperacionesBajasSeccion::construir(const Tabla &t, QWidget *errorPage)
{
    m_emptyPage = paginaDeBanner(16);
    setStatePages({.error = errorPage, .empty = m_emptyPage});

    m_table = new QTableView;
    // The model has to be set before columns are hidden or sized, since the header has no sections
    // to act on until then.
    m_table->setModel(t.model);
    m_table->setColumnHidden(t.cardColumn, true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(true);
    m_table->setIconSize(QSize(22, 22));
    m_table->verticalHeader()->hide();
    // One fixed row height keeps scrolling over thousands of rows cheap.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(t.rowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setFixedHeight(48);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    const QList<int> anchos = operacionesAnchosColumnas(t.cajas);
    for (int c = 0; c < anchos.size(); ++c)
        m_table->setColumnWidth(c, anchos.at(c));
    m_table->setItemDelegateForColumn(t.estadoColumn, new FacturacionSunatEstadoTablaDelegate(m_table, t.estadoRole, m_table));
    followKorvanTheme(m_table, [this] {
        KorvanTableViews::applyModuleDataTableBorder(m_table, KorvanTableViews::moduleDataTableBorderContorno(m_table));
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            filaTocada(index.row());
    });
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(16, 4, 16, 96);
    // A minWidth of 0 means the summed column widths. The vouchers section leaves it at 0; the
    // communications section passes operacionesDataTableMinWidth().
    const int minWidth = t.minWidth > 0 ? t.minWidth : std::accumulate(anchos.begin(), anchos.end(), 0);
    tableLayout->addWidget(operacionesDataTableShell(tablePage, m_table, minWidth));
    QList<int> ajustados;
    // The widths are read back from the table after the shell is built, so fitting starts from
    // what the columns measure now instead of from anchos.
    for (int c = 0; c < anchos.size(); ++c)
        ajustados.append(m_table->columnWidth(c));
    KorvanTableViews::fitModuleTableColumns(
        m_table, {.widths = ajustados, .whole = t.enteras, .yielding = t.cedentes, .minTotal = t.minWidth});
    setListView(tablePage, t.model);

    m_cards = new QListView;
    m_cards->setModel(t.model);
    // The card column is hidden in the table and is the only one the list shows, so both views can
    // share one model, and a row number means the same record in each.
    m_cards->setModelColumn(t.cardColumn);
    m_cards->setItemDelegate(new ModuleDataMasterListDelegate(m_cards, QMargins(16, 2, 16, 2), m_cards));
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With uniform sizes Qt measures one item and reuses its size for the rest, so this may be
    // true only where the cards have equal height.
    m_cards->setUniformItemSizes(t.uniformCards);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setAttribute(Qt::WA_TranslucentBackground);
    m_cards->viewport()->setAutoFillBackground(false);
    connect(m_cards, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            filaTocada(index.row());
    });
    auto *cardsPage = new QWidget;
    auto *cardsLayout = new QVBoxLayout(cardsPage);
    cardsLayout->setContentsMargins(0, 8, 0, 0);
    cardsLayout->addWidget(m_cards);
    setSecondView(cardsPage);
    // At a width of 799 the cards are shown, at 800 the table.
    setSecondViewBelowWidth(tableFromWidth);
}

void OperacionesBajasSeccion::mostrarVacio(bool positivo, const std::optional<QString> &titulo, const QString &mensaje,
                                           const std::optional<QString> &detalle)
{
    // syncRows calls this on each pass, so an equal banner is kept instead of rebuilt. A hidden
    // label stands for an absent title or detail and matches only nullopt. The test uses isHidden
    // because isVisible is also false while the empty page itself is not on screen.
    if (m_emptyBanner && m_emptyBanner->positivo() == positivo && m_emptyBanner->mensajeLabel()->text() == mensaje &&
        (m_emptyBanner->tituloLabel()->isHidden() ? !titulo : m_emptyBanner->tituloLabel()->text() == titulo) &&
        (m_emptyBanner->detalleLabel()->isHidden() ? !detalle : m_emptyBanner->detalleLabel()->text() == detalle))
        return;
    // Deleting the old banner also takes it out of the page's layout, so ponerBanner again finds
    // the stretch alone. On the first call the pointer is null and delete does nothing.
    delete m_emptyBanner;
    m_emptyBanner = new ModuloAlDiaBanner(positivo, titulo, mensaje, detalle);
    m_emptyBanner->setObjectName(QStringLiteral("operacionesBajasVacio"));
    ponerBanner(m_emptyPage, m_emptyBanner);
}

// ---- communications

OperacionesBajasListSection::OperacionesBajasListSection(Acciones acciones, QWidget *parent)
    : OperacionesBajasSeccion(parent)
    , m_acciones(std::move(acciones))
{
    // construir and updateListState run here and not in the base constructor, where m_model does
    // not exist yet and virtual calls would not reach this class.
    setObjectName(QStringLiteral("operacionesBajasListSection"));
    m_model = new OperacionesBajasListModel(this, this);
    // The initializers must keep the field order of Tabla. Fields left out keep their defaults, so
    // rows are 56 high and cards uniform.
    construir({.model = m_model,
               .cardColumn = OperacionesBajasListModel::Card,
               .cajas = OperacionesBajasListModel::cajas(),
               .minWidth = operacionesDataTableMinWidth(),
               .estadoColumn = OperacionesBajasListModel::Estado,
               .estadoRole = OperacionesBajasListModel::EstadoRole,
               .enteras = {OperacionesBajasListModel::Identificador, OperacionesBajasListModel::Estado},
               .cedentes = {OperacionesBajasListModel::Observacion}},
              // This view shows no error of its own: the tab does.
              new QWidget);
    table()->setObjectName(QStringLiteral("operacionesBajasTabla"));
    cardsView()->setObjectName(QStringLiteral("operacionesBajasCards"));
    updateListState();
}

void OperacionesBajasListSection::setDatos(Datos datos)
{
    m_datos = std::move(datos);
    updateListState();
}

void OperacionesBajasListSection::syncRows()
{
    m_model->setItems(m_datos.items);
    if (m_datos.filtrosActivos)
        mostrarVacio(false, std::nullopt, QStringLiteral("Ninguna anulación coincide con la búsqueda o los filtros KPI."));
    else
        mostrarVacio(true, QStringLiteral("Sin anulaciones en el periodo"),
                     QStringLiteral("No hay comunicaciones RA ni RC de anulación en este mes."));
}

void OperacionesBajasListSection::reloadList(bool force)
{
    // Calling an empty std::function throws, so the callback is tested first. The second argument
    // is silent, passed as false.
    if (m_acciones.refrescar)
        m_acciones.refrescar(force, false);
}

// The searching flag is ignored: listSearch returns an empty text here, and the wording is chosen
// in syncRows from filtrosActivos.
RecordListScreen::EmptyState OperacionesBajasListSection::emptyState(bool) const
{
    return {.page = emptyPage()};
}

void OperacionesBajasListSection::filaTocada(int row)
{
    if (row >= 0 && row < m_model->rowCount() && m_acciones.abrir)
        m_acciones.abrir(m_model->recordAt(row));
}

// ---- voucher rows

OperacionesBajasComprobantesSection::OperacionesBajasComprobantesSection(Acciones acciones, QWidget *parent)
    : OperacionesBajasSeccion(parent)
    , m_acciones(std::move(acciones))
{
    setObjectName(QStringLiteral("operacionesBajasComprobantesSection"));
    m_model = new OperacionesBajasComprobantesModel(this, this);
    // With no rows the error line stays over this page.
    m_errorPage = paginaDeBanner(72);
    m_errorPage->setObjectName(QStringLiteral("operacionesBajasComprobantesError"));
    auto *sinListado =
        new ModuloAlDiaBanner(false, std::nullopt, QStringLiteral("No se pudo obtener el listado de comprobantes."));
    sinListado->setObjectName(QStringLiteral("operacionesBajasSinListado"));
    ponerBanner(m_errorPage, sinListado);
    construir({.model = m_model,
               .cardColumn = OperacionesBajasComprobantesModel::Card,
               .cajas = OperacionesBajasComprobantesModel::cajas(),
               .estadoColumn = OperacionesBajasComprobantesModel::Estado,
               .estadoRole = OperacionesBajasComprobantesModel::EstadoRole,
               .rowHeight = 60,
               // A card with a reason is taller.
               .uniformCards = false,
               .enteras = {OperacionesBajasComprobantesModel::Numero, OperacionesBajasComprobantesModel::Total,
                           OperacionesBajasComprobantesModel::Estado},
               .cedentes = {OperacionesBajasComprobantesModel::Cliente}},
              m_errorPage);
    table()->setObjectName(QStringLiteral("operacionesBajasComprobantesTabla"));
    cardsView()->setObjectName(QStringLiteral("operacionesBajasComprobantesCards"));
    setErrorRows(ErrorRows::keptOverErrorPage);
    setErrorBannerFloating(QMargins(16, 8, 16, 0));
    updateListState();
}

void OperacionesBajasComprobantesSection::setDatos(Datos datos)
{
    m_datos = std::move(datos);
    updateListState();
}

bool OperacionesBajasComprobantesSection::loadingStateShown() const
{
    // An error rules out the loading state, so a retry with no rows does not replace the error
    // with it: cargando true, no filas and an error set give false.
    return m_datos.cargando && m_datos.filas.isEmpty() && !m_datos.error;
}

void OperacionesBajasComprobantesSection::syncRows()
{
    // This is where puedeContinuar runs, once per row on each pass, so a pending RA found since
    // the last pass takes effect here even if the rows are the same.
    m_model->setFilas(m_datos.filas, m_acciones.puedeContinuar);
    if (m_datos.filtrosActivos)
        mostrarVacio(false, std::nullopt, QStringLiteral("Ningún comprobante coincide con la búsqueda o los filtros KPI."));
    else
        mostrarVacio(true, QStringLiteral("Sin comprobantes en el periodo"),
                     QStringLiteral("No hay facturas, boletas, NC ni ND emitidos en este mes."));
}

void OperacionesBajasComprobantesSection::reloadList(bool force)
{
    if (m_acciones.refrescar)
        m_acciones.refrescar(force, false);
}

void OperacionesBajasComprobantesSection::retryList()
{
    if (m_acciones.reintentar)
        m_acciones.reintentar();
}

RecordListScreen::EmptyState OperacionesBajasComprobantesSection::emptyState(bool) const
{
    return {.page = emptyPage()};
}

void OperacionesBajasComprobantesSection::filaTocada(int row)
{
    // The model's puedeContinuar checks the row range as well as the stored set, so recordAt is
    // only asked for a valid row.
    if (m_model->puedeContinuar(row) && m_acciones.abrir)
        m_acciones.abrir(m_model->recordAt(row));
}
