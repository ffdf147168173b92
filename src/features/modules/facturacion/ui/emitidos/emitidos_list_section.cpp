/*
 * Shows the issued documents as a table when wide and as cards when narrow, both fed by one
 * EmitidosListModel, with pages for errors and empty results and a footer for loading more. The
 * controller holds the data: its changed signal runs rebuild, which updates the list state and
 * then the footer and the cut-off notice from what the controller reports. Clicks go through
 * abrirFila, which either hands the document to the abrirDetalle callback or starts a coroutine
 * that fetches its PDF or XML and marks the cell busy through the model meanwhile.
 */
#include "features/modules/facturacion/ui/emitidos/emitidos_list_section.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/emitidos/emitidos_list_model.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The PDF and XML cells: the format's icon, green when the file can be
// fetched, dim when not, a ring while it is being fetched. Painted, so a
// table of thousands of rows makes no widget per cell.
class EmitidoArchivoCeldaDelegate : public QStyledItemDelegate
{
public:
    EmitidoArchivoCeldaDelegate(QWidget *context, QString icono, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_context(context)
        , m_icono(std::move(icono))
    {
    }

    // Draws the whole cell itself without calling the base paint, so no text or selection
    // highlight comes from here. A fetch in progress wins over availability: the ring replaces the
    // icon whatever its colour would be.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool disponible = index.data(EmitidosListModel::ArchivoDisponibleRole).toBool();
        const bool ocupado = index.data(EmitidosListModel::ArchivoOcupadoRole).toBool();
        const KorvanThemeData t = KorvanTheme::of(m_context.data());
        // A 20 by 20 square around the cell's centre: a 64 by 40 cell at the origin has its centre
        // at (31, 19), so the square starts at (21, 9).
        const QRect box(option.rect.center() - QPoint(10, 10), QSize(20, 20));
        // The view uses one painter for many cells, so the pen and the antialiasing hint must be
        // undone before the next one is drawn.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (ocupado) {
            QPen pen(t.scheme.primary, 2.0);
            pen.setCapStyle(Qt::RoundCap);
            painter->setPen(pen);
            // Qt counts arc angles in sixteenths of a degree: the arc starts at twelve o'clock
            // (90) and runs three quarters of a turn clockwise (-270). The inset of 2 keeps the 2
            // pixel pen inside the square.
            painter->drawArc(box.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
        } else {
            QColor color = disponible ? QColor::fromRgba(0xFF22C55E) : t.scheme.onSurfaceVariant;
            if (!disponible)
                color.setAlphaF(0.38);
            MaterialIcons::icon(m_icono, color).paint(painter, box);
        }
        painter->restore();
    }

private:
    QPointer<QWidget> m_context;
    QString m_icono;
};

} // namespace

EmitidosListSection::EmitidosListSection(Deps deps, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("emitidosListSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Has to run before the lines below, as it creates m_limite and m_footer, which the layout
    // then adopts as children of this widget.
    build();
    column->addWidget(listArea(), 1);
    column->addWidget(m_limite);
    column->addWidget(m_footer);
    connect(&m_deps.emitidos, &EmitidosController::changed, this, &EmitidosListSection::rebuild);
    // The signal only reports later changes, so this first call shows what the controller already
    // holds.
    rebuild();
}

void EmitidosListSection::build()
{
    m_errorPagina = new FacturacionListadoErrorPagina;
    StatePages pages;
    pages.error = m_errorPagina;
    FacturacionListadoEstadoPanel::Campos sinDatos;
    sinDatos.tipo = FacturacionListadoEstadoTipo::sinDatos;
    sinDatos.titulo = QStringLiteral("Sin documentos emitidos");
    sinDatos.mensaje = QStringLiteral("Los comprobantes emitidos a SUNAT aparecerán aquí.");
    m_sinDatos = new FacturacionListadoEstadoPanel(sinDatos);
    pages.empty = m_sinDatos;
    setStatePages(pages);
    FacturacionListadoEstadoPanel::Campos sinResultados;
    sinResultados.tipo = FacturacionListadoEstadoTipo::sinResultadosBusqueda;
    sinResultados.titulo = QStringLiteral("Sin resultados");
    sinResultados.mensaje = QStringLiteral("No hay comprobantes que coincidan con los filtros activos.");
    m_sinResultados = new FacturacionListadoEstadoPanel(sinResultados);
    // The stack's regular empty page is m_sinDatos; this second one is added beside it so that
    // emptyState can choose between them.
    addStatePage(m_sinResultados);

    // One model serves both views, so new rows and the busy mark reach the table and the cards
    // together.
    m_model = new EmitidosListModel(this, this);

    using M = EmitidosListModel;
    const ModuleTableColumnFit columnas{
        .widths = {54, 110, 140, 220, 110, 150, 160, 120, 110, 80, 120, 130, 130, 150, 64, 64},
        .whole = {M::Numero, M::Total, M::Estado},
        .yielding = {M::Cliente},
        .snug = {M::Tipo, M::Fecha, M::Expediente, M::Condicion, M::Subtotal, M::Igv, M::DetPorcentaje, M::DetMonto,
                 M::Detraccion, M::Total, M::Estado}};
    m_table = facturacionListadoTabla(m_model, QStringLiteral("emitidosTable"), M::Card, columnas, M::Estado,
                                      M::EstadoRole);
    // Both bars stay in place even when there is nothing to scroll, so the room for the columns
    // does not change as rows come and go.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Each file column needs its own delegate because the icon is fixed when the delegate is made.
    // Qt views do not take ownership of delegates, so the table is also given as the parent that
    // deletes them.
    m_table->setItemDelegateForColumn(EmitidosListModel::Pdf,
                                      new EmitidoArchivoCeldaDelegate(m_table, QStringLiteral("picture_as_pdf_outlined"), m_table));
    m_table->setItemDelegateForColumn(EmitidosListModel::Xml,
                                      new EmitidoArchivoCeldaDelegate(m_table, QStringLiteral("code_rounded"), m_table));
    connect(m_table, &QTableView::clicked, this, &EmitidosListSection::abrirFila);
    setListView(facturacionListadoTablaPagina(m_table), m_model);

    m_cards = new QListView;
    m_cards->setObjectName(QStringLiteral("emitidosCards"));
    m_cards->setModel(m_model);
    // Must follow setModel: a list view ignores a column that its current model does not have.
    m_cards->setModelColumn(EmitidosListModel::Card);
    m_cards->setItemDelegate(new ModuleDataMasterListDelegate(m_cards, QMargins(16, 2, 16, 2), m_cards));
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Qt then reuses one item's size for the rest, so a card must keep the same height whatever
    // chips it carries.
    m_cards->setUniformItemSizes(true);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setStyleSheet(QStringLiteral("QListView#emitidosCards { background: transparent; }"));
    connect(m_cards, &QListView::clicked, this, &EmitidosListSection::abrirFila);
    // Lets the keyboard open a card too, as activated also answers the Enter key.
    connect(m_cards, &QListView::activated, this, &EmitidosListSection::abrirFila);
    setSecondView(m_cards);
    // Narrower than tableFromWidth, the cards take the table's place.
    setSecondViewBelowWidth(tableFromWidth);

    m_limite = facturacionListadoAvisoLimite(QStringLiteral("emitidosLimite"));
    m_limite->setWordWrap(true);

    // Under both layouts, so neither cuts the list silently; room on the
    // right for the screen's floating button.
    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("emitidosFooter"));
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(16, 4, 88, 16);
    row->setSpacing(12);
    m_conteo = new QLabel;
    m_conteo->setObjectName(QStringLiteral("emitidosConteo"));
    followKorvanTheme(m_conteo, [this] {
        QPalette p = m_conteo->palette();
        p.setColor(QPalette::WindowText, KorvanTheme::of(m_conteo).scheme.onSurfaceVariant);
        m_conteo->setPalette(p);
    });
    m_cargarMas = new QPushButton(QStringLiteral("Cargar más"));
    m_cargarMas->setObjectName(QStringLiteral("emitidosCargarMas"));
    setKorvanStyleVariant(m_cargarMas, KorvanStyleVariant::outlinedButton);
    // While more rows load the button's text is emptied, and this width keeps it from shrinking
    // around the ring.
    m_cargarMas->setMinimumWidth(140);
    // A child of the button outside any layout, so syncFooter has to place it by hand.
    m_cargandoMas = new CircularProgressIndicator(18, 2.0, m_cargarMas);
    m_cargandoMas->hide();
    connect(m_cargarMas, &QPushButton::clicked, this, [this] {
        startDetached(m_deps.emitidos.cargarMas(), QStringLiteral("[EmitidosListSection]"));
    });
    row->addWidget(m_conteo);
    row->addStretch(1);
    row->addWidget(m_cargarMas);
    row->addStretch(1);
}

// Gives the panel of the error page or of either empty page, and null while another page, such as
// the list, is current. The cast holds because the pointer has just been matched with one of the
// two panels made in build.
FacturacionListadoEstadoPanel *EmitidosListSection::estadoPanel() const
{
    QWidget *current = statePages()->currentWidget();
    if (current == m_errorPagina)
        return m_errorPagina->panel();
    if (current == m_sinDatos || current == m_sinResultados)
        return static_cast<FacturacionListadoEstadoPanel *>(current);
    return nullptr;
}

void EmitidosListSection::rebuild()
{
    // Has to come before syncFooter, which reads the resulting list state to decide whether the
    // footer shows.
    updateListState();
    syncFooter();
    // Hidden during a load, when the count of rows read is about to change. It does not depend on
    // there being rows, so the notice can also stand under a search that found nothing.
    const bool cortada = m_deps.emitidos.lecturaCortada() && !m_deps.emitidos.loading();
    m_limite->setVisible(cortada);
    if (cortada)
        m_limite->setText(QStringLiteral("Se muestran los resultados de los primeros %1 comprobantes que envió el "
                                         "servicio; puede haber más.")
                              .arg(m_deps.emitidos.filasRevisadas()));
}

void EmitidosListSection::syncRows()
{
    m_model->setDocumentos(m_deps.emitidos.documentos());
    // Keeps the error page in step with listError: an error counts only while no rows are held.
    const std::optional<QString> error = m_deps.emitidos.documentos().isEmpty() ? m_deps.emitidos.error() : std::nullopt;
    m_errorPagina->mostrar(error, QStringLiteral("No se pudieron cargar los emitidos"), [this] { reloadList(true); });
}

void EmitidosListSection::syncFooter()
{
    const bool filas = listState() == ListState::list;
    m_footer->setVisible(filas);
    if (!filas)
        return;
    const int cargados = m_deps.emitidos.documentos().size();
    // The reported total may lag behind the rows held, so the larger number is used: 20 rows with
    // a total of 57 read "20 de 57", while 30 rows with a total of 25 read "30 de 30".
    const int total = std::max(cargados, m_deps.emitidos.paginacion().total);
    m_conteo->setText(QStringLiteral("%1 de %2").arg(cargados).arg(total));
    const bool mas = m_deps.emitidos.hayMasPaginas();
    m_cargarMas->setVisible(mas);
    const bool cargando = m_deps.emitidos.loadingMore();
    m_cargarMas->setText(cargando ? QString() : QStringLiteral("Cargar más"));
    m_cargandoMas->setVisible(cargando);
    // Centres the 18 pixel ring in the button's present size; at a width of 140 it starts at x =
    // 61.
    if (cargando)
        m_cargandoMas->move((m_cargarMas->width() - 18) / 2, (m_cargarMas->height() - 18) / 2);
}

bool EmitidosListSection::listLoading() const
{
    return m_deps.emitidos.loading();
}

// Narrower than listLoading: only a load with no rows yet takes over the screen, while a refresh
// leaves the rows in view.
bool EmitidosListSection::loadingStateShown() const
{
    return m_deps.emitidos.loading() && m_deps.emitidos.documentos().isEmpty();
}

std::optional<QString> EmitidosListSection::listError() const
{
    // With rows loaded a failed refresh keeps them and shows nothing.
    if (!m_deps.emitidos.documentos().isEmpty())
        return std::nullopt;
    return m_deps.emitidos.error();
}

QString EmitidosListSection::listSearch() const
{
    return m_deps.emitidos.filtros().search.value_or(QString());
}

// The flag makes no difference: the retry on the error page passes true and gets the same refresh
// as any other call.
void EmitidosListSection::reloadList(bool)
{
    startDetached(m_deps.emitidos.refresh(), QStringLiteral("[EmitidosListSection]"));
}

RecordListScreen::EmptyState EmitidosListSection::emptyState(bool) const
{
    const DocumentoFiltros &f = m_deps.emitidos.filtros();
    // A search of blanks alone is trimmed away and does not count here as a filter, so the page
    // for no documents can still appear instead of the one for no matches.
    const bool filtrado = f.tieneAlgunFiltro() || !f.search.value_or(QString()).trimmed().isEmpty();
    return {.page = filtrado ? m_sinResultados : m_sinDatos};
}

void EmitidosListSection::abrirFila(const QModelIndex &index)
{
    // The row is checked against the records held now, because recordAt needs an existing one.
    if (!index.isValid() || index.row() >= m_model->records().size())
        return;
    // A copy, so the document stays whole even if a refresh replaces the rows while the callback
    // runs.
    const SunatDocumento documento = m_model->recordAt(index.row());
    // Cards report the column Card, so they never enter this branch and a click on them leads to
    // the detail. A click on a file cell ends here; whether its download can start is settled in
    // abrirArchivoTask.
    if (index.model() == m_model && m_table->isVisible() &&
        (index.column() == EmitidosListModel::Pdf || index.column() == EmitidosListModel::Xml)) {
        abrirArchivo(documento, index.column() == EmitidosListModel::Pdf ? QStringLiteral("pdf") : QStringLiteral("xml"));
        return;
    }
    if (m_deps.abrirDetalle)
        m_deps.abrirDetalle(documento);
}

void EmitidosListSection::abrirArchivo(const SunatDocumento &documento, const QString &formato)
{
    startDetached(abrirArchivoTask(documento, formato), QStringLiteral("[EmitidosListSection]"));
}

// Takes its arguments by value because the coroutine outlives the call: abrirFila's local document
// is gone once the first wait suspends, and references to it would dangle.
QCoro::Task<void> EmitidosListSection::abrirArchivoTask(SunatDocumento d, QString formato)
{
    // The service's own XML is preferred when it is flagged as available and has a positive
    // idServicio. A PDF never takes this path, and an XML without those two falls back to the
    // repository by document id.
    const bool xmlServicio = formato == QLatin1String("xml") && d.puedeDescargarXmlServicio.value_or(false) &&
                             d.idServicio.value_or(0) > 0;
    // Every path other than the service's XML reads tipoDocumento and id, so both are required
    // here; the dereferences in the loaders below rely on it. Leaving before the busy key is set
    // means the cell shows no ring for a fetch that never starts.
    if (!xmlServicio && !(d.tipoDocumento && d.id > 0)) {
        MirethFeedback::error(QStringLiteral("No hay documento Fiscora para descargar."));
        co_return;
    }
    // The section can be closed during the waits below, and the guard tells afterwards whether its
    // members may still be touched.
    const AliveGuard alive(this);
    m_model->setArchivoOcupado(EmitidosListModel::claveArchivo(d.id, formato));
    // The loaders capture these repositories and plain values instead of this, so running one does
    // not reach through the section. The repositories themselves must outlive the fetch.
    EmitidosRepository &repositorio = m_deps.repositorio;
    FacturacionRepository &facturacion = m_deps.facturacion;
    if (formato == QLatin1String("pdf")) {
        const FacturacionArchivoLoader loader = [&repositorio, id = d.id, tipo = *d.tipoDocumento] {
            return repositorio.descargarPdf(id, tipo);
        };
        co_await abrirPreviewPdfComprobanteSunat(this, d.numeroCompleto, loader, d.numeroCompleto, std::nullopt,
                                                 d.correlativo, d.serie);
    } else if (xmlServicio) {
        // Uses the service's id, not the document's: with id 15 and idServicio 77 the request is
        // for 77. The check on xmlServicio guarantees that the optional holds a value.
        const FacturacionArchivoLoader loader = [&facturacion, id = *d.idServicio] {
            return facturacion.downloadServicioBinary(id, QStringLiteral("xml"));
        };
        co_await descargarComprobanteSunatEnDisco(this, QStringLiteral("xml"), d.numeroCompleto, loader,
                                                  d.correlativo, d.serie);
    } else {
        const FacturacionArchivoLoader loader = [&repositorio, id = d.id, tipo = *d.tipoDocumento] {
            return repositorio.descargarXml(id, tipo);
        };
        co_await descargarComprobanteSunatEnDisco(this, QStringLiteral("xml"), d.numeroCompleto, loader,
                                                  d.correlativo, d.serie);
    }
    // The model is a child of the section and goes with it, so the busy mark is cleared only if
    // the section is still there.
    if (!alive)
        co_return;
    m_model->setArchivoOcupado(QString());
}
