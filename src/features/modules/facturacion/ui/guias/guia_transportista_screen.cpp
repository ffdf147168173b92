/*
 * Lists the trips that still need a carrier's guide and opens the issue form for the one clicked.
 * cargar() reads them from the services repository into m_items, and syncRows() puts those that
 * pass the month and client filters into one model, which feeds both the wide table and the narrow
 * cards. The search text goes to the repository after a pause, while the filters work on the
 * loaded rows. A click leads through abrirFila() to abrir(), which reads the trip again, waits for
 * the form and reloads the list if a guide was issued. After each wait the coroutines check that
 * the screen still exists before touching its members.
 */
#include "features/modules/facturacion/ui/guias/guia_transportista_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/errors/app_exception.h"
#include "core/time/timers.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "theme/korvan_theme.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

#include <QHeaderView>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTagGrtPendientes = QStringLiteral("[GuiaTransportistaScreen]");

// Removes one leading prefix and leaves other text alone: "Exception: sin red" becomes "sin red".
QString textoFalloPendientes(const std::exception_ptr &fallo)
{
    QString texto = describeException(fallo);
    const QString prefijo = QStringLiteral("Exception: ");
    if (texto.startsWith(prefijo))
        texto.remove(0, prefijo.size());
    return texto;
}

// Turns the sheet's closing callback into an awaitable answer. The arguments are taken by value
// because the coroutine's frame must own them across the wait.
QCoro::Task<bool> abrirEmisionGrtEnShell(QPointer<QWidget> contexto, FacturacionSheetScopeBag bag, QJsonObject datos)
{
    if (!contexto)
        co_return false;
    AsyncResult<bool> cerrado;
    // The callback keeps its own copy of the result handle, and setting the value there resumes
    // the wait below. A sheet closed without an answer counts as not issued.
    showGuiaTransportistaEmisionSheet(contexto, bag, std::move(datos), false, false,
                                      [cerrado](std::optional<bool> r) mutable { cerrado.setValue(r.value_or(false)); });
    const bool emitida = co_await cerrado;
    co_return emitida;
}

} // namespace

namespace gp = grt_pendientes;

// ---- Model

GuiaTransportistaListModel::GuiaTransportistaListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&gp::claveFila, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// The Card column has no title and falls to the default.
QVariant GuiaTransportistaListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::FontRole) {
        // Without a context widget the default font serves as the base, so only the weight is
        // certain.
        QFont font = m_context ? m_context->font() : QFont();
        font.setWeight(QFont::Bold);
        return font;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Expediente: return QStringLiteral("Expediente");
    case GuiaRemitente: return QStringLiteral("Guía remitente");
    case Remitente: return QStringLiteral("Remitente");
    case Ruta: return QStringLiteral("Ruta");
    case Placa: return QStringLiteral("Placa");
    case Flujo: return QStringLiteral("Flujo");
    default: return {};
    }
}

// The Card column is answered apart by cardData(), which lets a single model serve both views.
QVariant GuiaTransportistaListModel::cellData(const GrtPendienteItem &item, int column, int role) const
{
    if (column == Card)
        return cardData(item, role);
    const gp::CasoAspecto caso = gp::casoAspecto(item.evaluacion.flujo());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Expediente: return item.codigo;
        case GuiaRemitente: return gp::numeroGuiaRemision(item);
        case Remitente: return gp::remitenteRazon(item);
        case Ruta: return gp::rutaCorta(item);
        case Placa: return gp::placa(item);
        case Flujo: return caso.etiqueta;
        default: return {};
        }
    case Qt::ToolTipRole:
        if (column == Remitente)
            return gp::remitenteRazon(item);
        if (column == Ruta)
            return gp::rutaCorta(item);
        return {};
    case ModuleInlineStatusCellDelegate::StatusColorRole:
        // fromRgba() keeps the alpha of the packed colour, which the plain QColor constructor
        // would drop. Columns other than Flujo return an invalid value, meaning no status.
        return column == Flujo ? QVariant(QColor::fromRgba(caso.color)) : QVariant();
    case ModuleInlineStatusCellDelegate::StatusIconRole:
        return column == Flujo ? QVariant(caso.icono) : QVariant();
    case Qt::FontRole:
        if (column == Expediente) {
            QFont font = m_context ? m_context->font() : QFont();
            font.setWeight(QFont::DemiBold);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant GuiaTransportistaListModel::cardData(const GrtPendienteItem &item, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return QStringLiteral("GRT · ") + item.codigo;
    case ModuleDataMasterListDelegate::TitleMetaRole: {
        // A dash stands for a missing number in this text, so " — " is trimmed to "—" and the card
        // shows no number beside its title.
        const QString numero = gp::numeroGuiaRemision(item).trimmed();
        return numero.isEmpty() || numero == QStringLiteral("—") ? QVariant() : QVariant(numero);
    }
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("fact_guias");
    case ModuleDataMasterListDelegate::LeadingIconRole: return QStringLiteral("airport_shuttle_outlined");
    case ModuleDataMasterListDelegate::BelowTitleRole: return QStringList{gp::remitenteRazon(item), gp::rutaYPlaca(item)};
    case ModuleDataMasterListDelegate::ChipsRole: {
        const gp::CasoAspecto caso = gp::casoAspecto(item.evaluacion.flujo());
        // The chip repeats the label, icon and colour of the table's Flujo column, since both come
        // from casoAspecto().
        return QVariantList{QVariantMap{{QStringLiteral("label"), caso.etiqueta},
                                        {QStringLiteral("icon"), caso.icono},
                                        {QStringLiteral("color"), QColor::fromRgba(caso.color)}}};
    }
    default: return {};
    }
}

// ---- Screen

GuiaTransportistaScreen::GuiaTransportistaScreen(Deps deps, Entradas entradas, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
    , m_entradas(std::move(entradas))
    , m_debounce(appTimers().oneShot())
{
    setObjectName(QStringLiteral("guiaTransportistaScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Must run before updateListState(), because syncRows() uses the model and the empty page made
    // here.
    build();
    column->addWidget(listArea(), 1);
    updateListState();
}

GuiaTransportistaScreen::~GuiaTransportistaScreen()
{
    // Drops a search that is still waiting for its pause.
    m_debounce->cancel();
}

void GuiaTransportistaScreen::build()
{
    m_errorHolder = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    // The empty banner at the head of a scrolling page: 8 px above, 80 below.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("grtPendientesVacio"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 8, 16, 80);
    // The stretch stays below the banner, which syncRows() inserts at index 0.
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    m_vacioPage = scroll;
    StatePages pages;
    pages.error = m_errorHolder;
    pages.empty = m_vacioPage;
    setStatePages(pages);
    // Trips already shown stay under the error line.
    setErrorRows(ErrorRows::kept);

    // Table and cards share this model, so a row number means the same trip in either view and
    // both clicks can go to abrirFila().
    m_model = new GuiaTransportistaListModel(this, this);
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("grtPendientesTable"), m_model,
                                                  GuiaTransportistaListModel::Card, {120, 130, 200, 240, 100, 150}, 56,
                                                  20);
    m_table->setWordWrap(true);
    m_table->horizontalHeader()->setFixedHeight(44);
    m_table->horizontalHeader()->setHighlightSections(false);
    // This delegate takes its colour and icon from the two status roles that cellData() fills for
    // this column.
    m_table->setItemDelegateForColumn(GuiaTransportistaListModel::Flujo, new ModuleInlineStatusCellDelegate(this, m_table));
    connect(m_table, &QTableView::clicked, this, &GuiaTransportistaScreen::abrirFila);
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(16, 8, 16, 80);
    tableLayout->addWidget(KorvanTableViews::moduleWideDataTableShell(tablePage, m_table));
    setListView(tablePage, m_model);

    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("grtPendientesCards"), m_model,
                                                 GuiaTransportistaListModel::Card);
    connect(m_cards, &QListView::clicked, this, &GuiaTransportistaScreen::abrirFila);
    setSecondView(m_cards);
    // Below this width the cards replace the table.
    setSecondViewBelowWidth(tableFromWidth);
}

gp::Filtro GuiaTransportistaScreen::filtro() const
{
    return gp::Filtro{m_entradas.mesesFiltro, m_entradas.clienteDocumentoFiltro};
}

// Both comparisons must be made before the move, which overwrites the old inputs.
void GuiaTransportistaScreen::setEntradas(Entradas entradas)
{
    const bool otraBusqueda = entradas.busqueda != m_entradas.busqueda;
    const bool otroFiltro = !gp::mismosMeses(entradas.mesesFiltro, m_entradas.mesesFiltro)
        || entradas.clienteDocumentoFiltro != m_entradas.clienteDocumentoFiltro;
    m_entradas = std::move(entradas);
    if (otraBusqueda) {
        const QPointer<GuiaTransportistaScreen> self(this);
        // cargar() reads the search text when the pause ends, so it searches for the latest text
        // and not the one that started the timer.
        m_debounce->start(busquedaPausa, [self] {
            if (self)
                startDetached(self->cargar(), kTagGrtPendientes);
        });
    }
    // Filters take effect at once on the loaded rows. A new search text also refreshes now,
    // because the empty banner's wording depends on it, while its rows arrive with the load.
    if (otraBusqueda || otroFiltro)
        updateListState();
}

void GuiaTransportistaScreen::afterFirstFrame()
{
    // Loads once shown; the hub's notifications and the user reload it after.
    startDetached(cargar(), kTagGrtPendientes);
}

void GuiaTransportistaScreen::reloadList(bool)
{
    startDetached(cargar(), kTagGrtPendientes);
}

// Each call takes a new generation number and only the latest may change the list. With load 1
// still waiting, load 2 raises m_generacion to 2; when load 1 answers, 1 differs from 2 and it
// returns, leaving m_loading set for load 2.
QCoro::Task<void> GuiaTransportistaScreen::cargar()
{
    const AliveGuard alive(this);
    const int generacion = ++m_generacion;
    m_loading = true;
    m_error.reset();
    // Shows the loading state over the rows already held, since m_items is replaced only on
    // success.
    updateListState();
    const QString busqueda = m_entradas.busqueda.trimmed();
    // Blank text such as two spaces is trimmed to nothing and sent as no search at all.
    const std::optional<QString> search = busqueda.isEmpty() ? std::nullopt : std::optional<QString>(busqueda);
    ServiciosRepository &servicios = m_deps.servicios;
    // The answer and any failure are kept in locals until the check below, because the screen may
    // be gone or a newer load may have started once the wait ends.
    QList<GrtPendienteItem> leidos;
    std::exception_ptr fallo;
    bool cancelado = false;
    try {
        QCoro::Task<ServiciosPage> leyendo = servicios.listPendientesGrt(search);
        const ServiciosPage page = co_await std::move(leyendo);
        leidos.reserve(page.items.size());
        for (const Servicio &s : page.items)
            leidos << grtPendienteFromServicio(s);
    } catch (const CancelledException &) {
        // Own catch: a newer load supersedes this one.
        cancelado = true;
    } catch (...) {
        fallo = std::current_exception();
    }
    // A newer load owns the list: this answer changes nothing.
    if (!alive || generacion != m_generacion)
        co_return;
    m_loading = false;
    // A cancelled read is no error: the earlier rows stay and only the loading state ends.
    if (cancelado) {
        updateListState();
        co_return;
    }
    if (fallo) {
        // m_items is left alone, so the trips from the last good load remain.
        m_error = textoFalloPendientes(fallo);
        updateListState();
        co_return;
    }
    m_items = std::move(leidos);
    updateListState();
    if (m_deps.onBandejaServiciosChanged)
        m_deps.onBandejaServiciosChanged();
}

// The flag is ignored because one page serves every empty case; syncRows() changes the banner
// inside it.
RecordListScreen::EmptyState GuiaTransportistaScreen::emptyState(bool) const
{
    return {.page = m_vacioPage};
}

// Brings rows, empty banner and error panel into line with the members. Banner and panel are
// replaced only when their content differs, so repeated calls are cheap.
void GuiaTransportistaScreen::syncRows()
{
    // Filtering is local: the rows follow in place by trip.
    m_model->setRecords(gp::visibles(m_items, filtro()));

    const gp::Vacio vacio = gp::vacio(m_entradas.busqueda, filtro(), m_items);
    if (vacio != m_vacioMostrado) {
        // The banner takes its texts when made: other texts make a new one.
        m_vacioMostrado = vacio;
        auto *holder = static_cast<QScrollArea *>(m_vacioPage)->widget();
        auto *layout = static_cast<QVBoxLayout *>(holder->layout());
        if (m_vacioBanner)
            m_vacioBanner->deleteLater();
        m_vacioBanner = new ModuloAlDiaBanner(vacio.positivo, vacio.titulo, vacio.mensaje, std::nullopt, holder);
        m_vacioBanner->setObjectName(QStringLiteral("grtPendientesVacioBanner"));
        layout->insertWidget(0, m_vacioBanner);
    }

    // m_errorMostrado is not cleared by a good load, so the same text coming back later reuses the
    // panel already made.
    if (m_error && m_error != m_errorMostrado) {
        m_errorMostrado = m_error;
        // Deleted later: its own "Reintentar" may be what is running.
        if (m_errorPanel) {
            m_errorPanel->hide();
            m_errorPanel->deleteLater();
        }
        FacturacionListadoEstadoPanel::Campos campos;
        campos.tipo = FacturacionListadoEstadoPanel::tipoDeError(m_error);
        campos.titulo = QStringLiteral("No se pudieron cargar los pendientes");
        campos.errorDetalle = m_error;
        campos.moduloId = QStringLiteral("fact_guias");
        const QPointer<GuiaTransportistaScreen> self(this);
        // The guarded pointer makes a retry do nothing once the screen is gone.
        campos.onReintentar = [self] {
            if (self)
                self->reloadList(true);
        };
        m_errorPanel = new FacturacionListadoEstadoPanel(campos, m_errorHolder);
        m_errorPanel->setObjectName(QStringLiteral("grtPendientesError"));
        m_errorHolder->layout()->addWidget(m_errorPanel);
    }
}

void GuiaTransportistaScreen::abrirFila(const QModelIndex &index)
{
    // Ignores an index whose row is past the end of the current list.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    startDetached(abrir(m_model->recordAt(index.row())), kTagGrtPendientes);
}

// Takes the trip by value, since a reload during the waits can replace the model's records. Each
// exit with the screen alive clears m_abriendo, otherwise no further form could open.
QCoro::Task<void> GuiaTransportistaScreen::abrir(GrtPendienteItem item)
{
    // One form at a time: a second tap while one opens does nothing.
    if (m_abriendo || !m_deps.abrirEmision)
        co_return;
    const AliveGuard alive(this);
    m_abriendo = true;
    // Starts from the listed data, which a successful read below replaces with fresh data.
    QJsonObject datos = item.datos.mapa();
    bool ok = false;
    // An id that is not a whole number, such as "12a", skips the read, and the form opens with the
    // listed data.
    const qint64 id = item.idServicio.toLongLong(&ok);
    if (ok) {
        ServiciosRepository &servicios = m_deps.servicios;
        // Captures the repository by reference and not the screen, so the read itself does not
        // depend on this object.
        const std::function<QCoro::Task<Servicio>()> leer = [&servicios, id] { return servicios.getById(id); };
        const OperationOutcome<Servicio> leido = co_await runOperation<Servicio>(alive, {}, leer);
        if (!alive)
            co_return;
        // A stopped operation opens no form, unlike a failed one.
        if (leido.stopped()) {
            m_abriendo = false;
            co_return;
        }
        // A failed read leaves the listed data to serve.
        if (leido.done())
            datos = grtPendienteFromServicio(*leido.value).datos.mapa();
    }
    // The copy lives in the coroutine's frame, so the function stays valid while the form is open,
    // whatever happens to m_deps.
    const AbrirEmision abrirEmision = m_deps.abrirEmision;
    QCoro::Task<bool> abierta = abrirEmision(std::move(datos));
    const bool emitida = co_await std::move(abierta);
    if (!alive)
        co_return;
    // Cleared only after the form has closed, and before the reload, so another trip can be opened
    // while the list refreshes.
    m_abriendo = false;
    if (!emitida)
        co_return;
    // The wording follows the flow and code of the trip as it was listed, not the data read again
    // above.
    MirethFeedback::success(item.evaluacion.flujo() == GrtCasoFlujo::grrSustituta
                                ? QStringLiteral("Traslado confirmado (") + item.codigo + QLatin1Char(')')
                                : QStringLiteral("Guía transportista emitida (") + item.codigo + QLatin1Char(')'));
    QCoro::Task<void> recargando = cargar();
    co_await std::move(recargando);
    if (!alive)
        co_return;
    if (m_deps.onBandejaServiciosChanged)
        m_deps.onBandejaServiciosChanged();
}

// The returned function may outlive the widget: it holds a guarded pointer, and with the widget
// gone abrirEmisionGrtEnShell() answers false without opening anything.
GuiaTransportistaScreen::AbrirEmision guiaTransportistaAbrirEmision(QWidget *context, const FacturacionSheetScopeBag &bag)
{
    // The bag holds the login's objects by reference; the sheet closes with them.
    return [contexto = QPointer<QWidget>(context), bag](QJsonObject datos) {
        return abrirEmisionGrtEnShell(contexto, bag, std::move(datos));
    };
}
