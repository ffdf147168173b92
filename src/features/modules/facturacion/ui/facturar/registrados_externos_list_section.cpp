/*
 * Lists registered vouchers as a table or, below a set width, as cards, and opens their PDF, XML
 * or detail. Both views share one model, with the card drawn from an extra column of the same row.
 * setDatos stores a snapshot from the owner and refreshes the list state; syncRows copies that
 * snapshot into the model and then rebuilds the widget cells. Table clicks go through abrirFila or
 * the cells' own callbacks, while card taps come through eventFilter and are resolved by position.
 * File actions from either view meet in archivoTask, which keeps a single busy mark in the model.
 */
#include "features/modules/facturacion/ui/facturar/registrados_externos_list_section.h"

#include "core/async/alive_guard.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/comprobantes/domain/emitidos_filas.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/comprobantes/domain/facturar_vistas.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_chips.h"

#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTagRegistrados = QStringLiteral("[RegistradosExternos]");
// Used in tocarTarjeta both for finding the touched chip and for working out the left edge of the
// avatar.
const QMargins kMargenTarjetaRegistrado(16, 2, 16, 2);
// The chips of a card, in their order.
enum ChipRegistrado { chipPdf, chipXml, chipCompleto };

} // namespace

namespace registrados_filas {

// A document code that is not recognised shows as a dash.
QString tipo(const FacturacionEmitido &e)
{
    const std::optional<FactDocumentType> t = FactDocumentType::desdeCodigo(e.tipoDoc);
    return t ? t->etiqueta() : QStringLiteral("—");
}

QString fecha(const FacturacionEmitido &e)
{
    const QString f = e.fechaEmision.trimmed();
    return f.isEmpty() ? QStringLiteral("—") : formatAppDateFromIsoString(f);
}

// Splits the shared one-line text into its parts, so the table can put each on its own line. A
// text without the separator comes back as a single part.
QStringList condicion(const FacturacionEmitido &e)
{
    return emitidos_filas::condicionPago(e.formaPago.value_or(QString()), e.fechaVencimiento).split(QStringLiteral(" · "));
}

QString detraccionPorcentaje(const FacturacionEmitido &e)
{
    return emitidos_filas::detraccionPorcentajeTexto(e.detraccionPorcentaje);
}

QString detraccionMonto(const FacturacionEmitido &e)
{
    return emitidos_filas::detraccionMontoTexto(e.detraccionMonto, e.moneda);
}

// Either value above zero is enough; an absent one counts as zero. A percentage of 10 with no
// amount gives true, and two zeros give false.
bool conDetraccion(const FacturacionEmitido &e)
{
    return e.detraccionMonto.value_or(Decimal()) > Decimal() || e.detraccionPorcentaje.value_or(Decimal()) > Decimal();
}

} // namespace registrados_filas

namespace rf = registrados_filas;

// ---- Model

RegistradosExternosListModel::RegistradosExternosListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&facturacionEmitidoClave, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// Equal names return early, so a refresh that brings the same map does not make the views repaint
// their rows. A real change affects the client text of the rows, not the records themselves.
void RegistradosExternosListModel::setNombres(const QHash<QString, QString> &nombres)
{
    if (nombres == m_nombres)
        return;
    m_nombres = nombres;
    rowsLookChanged();
}

// Holds one key at a time, and an empty string means that nothing is busy. This updates what the
// model paints; the table's file cells are widgets, so callers must also run syncCeldas.
void RegistradosExternosListModel::setOcupado(const QString &clave)
{
    if (clave == m_ocupado)
        return;
    m_ocupado = clave;
    rowsLookChanged();
}

// Service 42 with "pdf" gives "42-pdf", so the two files of one voucher have separate marks.
// Records without a service share the id 0, but archivoTask returns before marking those.
QString RegistradosExternosListModel::claveArchivo(const FacturacionEmitido &e, const QString &formato)
{
    return QString::number(e.idServicio.value_or(0)) + QLatin1Char('-') + formato;
}

QString RegistradosExternosListModel::cliente(const FacturacionEmitido &e) const
{
    return clienteDisplayKpi(e.terceroDocSnapshot.value_or(QString()), m_nombres, e.terceroNombreSnapshot.value_or(QString()));
}

QVariant RegistradosExternosListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The two comparisons are grouped before the conditional: the date column and those from
    // Condicion onwards are centred, the others are left aligned. cellData uses the same rule, so
    // headers line up with their cells.
    if (role == Qt::TextAlignmentRole)
        return int(section == Fecha || section >= Condicion ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Total: return QStringLiteral("Total");
    case Pdf: return QStringLiteral("PDF");
    case Xml: return QStringLiteral("XML");
    case Estado: return QStringLiteral("Estado");
    // Columns strictly between Abrir and Propias take their shared titles from encabezadoComun;
    // the rest have no header text.
    default: return section > Abrir && section < Propias ? QVariant(encabezadoComun(section)) : QVariant();
    }
}

QVariant RegistradosExternosListModel::cellData(const FacturacionEmitido &e, int column, int role) const
{
    // The card column answers with the delegate's own roles, so it must branch off before the
    // roles of the table cells.
    if (column == Card)
        return cardData(e, role);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Tipo: return rf::tipo(e);
        case Numero: return e.numeroDisplay();
        case Cliente: return cliente(e);
        case Fecha: return rf::fecha(e);
        case Expediente: return e.expedienteDisplay();
        // With a text of two parts, "A · B" becomes A above B in the same cell.
        case Condicion: return rf::condicion(e).join(QLatin1Char('\n'));
        case Subtotal: return formatAppCurrency(e.subtotal, e.moneda);
        case Igv: return formatAppCurrency(e.igv, e.moneda);
        case DetPorcentaje: return rf::detraccionPorcentaje(e);
        case DetMonto: return rf::detraccionMonto(e);
        case Total: return formatAppCurrency(e.total, e.moneda);
        // The PDF, XML and state columns end here with no text, because syncCeldas puts widgets
        // over them.
        default: return {};
        }
    case Qt::DecorationRole:
        if (column == Abrir)
            return MaterialIcons::icon(QStringLiteral("chevron_right"), KorvanTheme::of(m_context.data()).scheme.primary);
        return {};
    case Qt::ToolTipRole:
        if (column == Abrir)
            return QStringLiteral("Ver registro");
        // Gives the full client name even when the column is too narrow to show it.
        if (column == Cliente)
            return cliente(e);
        return {};
    case Qt::FontRole:
        if (column == Numero || column == Expediente || column == Total)
            return fuenteDestacada(m_context.data());
        return {};
    case Qt::TextAlignmentRole:
        if (column == Fecha || column >= Condicion)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

// Supplies the card view from the same record as the table, so both show the same client, date and
// total.
QVariant RegistradosExternosListModel::cardData(const FacturacionEmitido &e, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return rf::tipo(e) + QStringLiteral(" · ") + e.numeroDisplay();
    case ModuleDataMasterListDelegate::TitleMetaRole: return formatAppCurrency(e.total, e.moneda);
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("fact_facturar");
    case ModuleDataMasterListDelegate::LeadingIconRole:
        // The PDF avatar: waiting while its file is fetched.
        return m_ocupado == claveArchivo(e, QStringLiteral("pdf")) ? QStringLiteral("hourglass_empty_rounded")
                                                                   : QStringLiteral("receipt_long_outlined");
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{cliente(e), rf::fecha(e) + QStringLiteral(" · ") + e.expedienteDisplay()};
    case ModuleDataMasterListDelegate::ChipsRole: {
        const QWidget *ctx = m_context.data();
        const RegistroCompletoAspecto completo = RegistroCompletoAspecto::of(ctx, e.tienePdf, e.pdfOmitido);
        // The first three chips must keep the order of ChipRegistrado, since tocarTarjeta compares
        // the touched position with it: 0 is the PDF and 1 the XML.
        QVariantList chips{facturacionPdfEstadoChipDatos(ctx, e.tienePdf, e.pdfOmitido),
                           facturacionXmlEstadoChipDatos(ctx, e.tieneXml),
                           QVariantMap{{QStringLiteral("label"), completo.label},
                                       {QStringLiteral("icon"), completo.iconoChip},
                                       {QStringLiteral("color"), completo.color},
                                       {QStringLiteral("tooltip"), completo.tooltip}}};
        // Added last so the positions of the fixed chips do not move when a voucher has no
        // detraction.
        if (FacturacionDetraccionEstadoChip::debeMostrar(rf::conDetraccion(e), std::nullopt))
            chips.append(FacturacionDetraccionEstadoChip::datos(ctx, std::nullopt));
        return chips;
    }
    default: return {};
    }
}

// ---- Section

RegistradosExternosListSection::RegistradosExternosListSection(Deps deps, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("registradosExternosListSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // build() creates the views and the limit notice, so it has to run before they are placed in
    // the column and before the first state update.
    build();
    column->addWidget(listArea(), 1);
    column->addWidget(m_limite);
    updateListState();
}

// Creates the state pages, the model and both views. The model must exist before the table and the
// cards, which are constructed on it.
void RegistradosExternosListSection::build()
{
    m_errorPagina = new FacturacionListadoErrorPagina;
    StatePages pages;
    pages.error = m_errorPagina;
    FacturacionListadoEstadoPanel::Campos sinDatos;
    sinDatos.tipo = FacturacionListadoEstadoTipo::sinDatos;
    sinDatos.mensaje = QStringLiteral("No hay comprobantes registrados desde libro SIRE en este período.");
    m_sinDatos = new FacturacionListadoEstadoPanel(sinDatos);
    pages.empty = m_sinDatos;
    setStatePages(pages);
    // Rows already shown stay under the error line.
    setErrorRows(ErrorRows::kept);

    m_model = new RegistradosExternosListModel(this, this);
    using M = RegistradosExternosListModel;
    // The same widths are used to create the table and as the starting point for fitting its
    // columns, so both calls stay in step.
    const QList<int> anchos{54, 110, 150, 220, 110, 140, 160, 120, 110, 80, 120, 130, 64, 64, 140};
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("registradosTable"), m_model,
                                                  RegistradosExternosListModel::Card, anchos, 64, 22);
    m_table->setWordWrap(true);
    m_table->horizontalHeader()->setFixedHeight(48);
    m_table->horizontalHeader()->setHighlightSections(false);
    KorvanTableViews::fitModuleTableColumns(
        m_table, {.widths = anchos,
                  .whole = {M::Numero, M::Total, M::Estado},
                  .yielding = {M::Cliente},
                  .snug = {M::Tipo, M::Fecha, M::Expediente, M::Condicion, M::Subtotal, M::Igv, M::DetPorcentaje,
                           M::DetMonto, M::Total, M::Estado}});
    // Only the table reports clicks this way; taps on cards are picked up in eventFilter.
    connect(m_table, &QTableView::clicked, this, &RegistradosExternosListSection::abrirFila);
    setListView(facturacionListadoTablaPagina(m_table), m_model);

    m_cards = facturacionListadoTarjetas(QStringLiteral("registradosCards"), m_model,
                                         RegistradosExternosListModel::Card, this);
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);

    m_limite = facturacionListadoAvisoLimite(QStringLiteral("registradosLimite"));
}

// Takes the whole snapshot at once. The names reach the model before the state update, so rows are
// not first shown with old client names.
void RegistradosExternosListSection::setDatos(Datos datos)
{
    m_datos = std::move(datos);
    m_model->setNombres(m_datos.nombres);
    updateListState();
    // Read after updateListState so that it reflects the new data. The notice appears only when
    // the list itself is showing, not over an empty or error page.
    const bool limite = m_datos.enLimite && listState() == ListState::list;
    m_limite->setVisible(limite);
    // The number is the count of rows received: with 200 rows the notice speaks of the first 200.
    if (limite)
        m_limite->setText(QStringLiteral("Se muestran los primeros %1 comprobantes registrados que envió el servicio.")
                              .arg(m_datos.filas.size()));
}

// Returns the panel of the state page now in front, or null when neither the error page nor the
// empty page is the current one.
FacturacionListadoEstadoPanel *RegistradosExternosListSection::estadoPanel() const
{
    QWidget *current = statePages()->currentWidget();
    if (current == m_errorPagina)
        return m_errorPagina->panel();
    if (current == m_sinDatos)
        return m_sinDatos;
    return nullptr;
}

// The section fetches nothing itself; a reload asks the owner through reintentar, and the result
// comes back through setDatos.
void RegistradosExternosListSection::reloadList(bool)
{
    if (m_deps.reintentar)
        m_deps.reintentar();
}

RecordListScreen::EmptyState RegistradosExternosListSection::emptyState(bool) const
{
    return {.page = m_sinDatos};
}

// The records go in first because syncCeldas walks the model's rows. The error page also gets the
// current error and a retry action that leads back to reloadList.
void RegistradosExternosListSection::syncRows()
{
    m_model->setRecords(m_datos.filas);
    m_errorPagina->mostrar(m_datos.error, QStringLiteral("No se pudieron cargar los comprobantes registrados"),
                           [this] { reloadList(true); });
    syncCeldas();
}

// Builds new cell widgets for each row, since their look depends on the file flags and the busy
// mark. It has to run after the records or the mark change; setIndexWidget deletes the widget it
// replaces.
void RegistradosExternosListSection::syncCeldas()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const FacturacionEmitido e = m_model->recordAt(row);
        const QString ocupado = m_model->ocupado();
        // The callbacks hold a guarded pointer and a copy of the record, so they depend neither on
        // the section still existing nor on the row keeping its position.
        const QPointer<RegistradosExternosListSection> self(this);
        m_table->setIndexWidget(
            m_model->index(row, RegistradosExternosListModel::Pdf),
            new FacturacionArchivoTablaCelda(
                QStringLiteral("pdf"), e.tienePdf, ocupado == RegistradosExternosListModel::claveArchivo(e, QStringLiteral("pdf")),
                e.tienePdf ? std::function<void()>([self, e] {
                    if (self)
                        self->abrirPdf(e);
                })
                           : std::function<void()>()));
        m_table->setIndexWidget(
            m_model->index(row, RegistradosExternosListModel::Xml),
            new FacturacionArchivoTablaCelda(
                QStringLiteral("xml"), e.tieneXml, ocupado == RegistradosExternosListModel::claveArchivo(e, QStringLiteral("xml")),
                e.tieneXml ? std::function<void()>([self, e] {
                    if (self)
                        self->descargarXml(e);
                })
                           : std::function<void()>()));
        // No parent is given here because setIndexWidget hands the widget over to the view.
        m_table->setIndexWidget(m_model->index(row, RegistradosExternosListModel::Estado),
                                facturacionRegistroCompletoTablaCelda(nullptr, e.tienePdf, e.pdfOmitido, [self, e] {
                                    if (self && self->m_deps.abrir)
                                        self->m_deps.abrir(e);
                                }));
    }
    // New cells stand at the viewport's corner until the view places them.
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::QueuedConnection);
}

// Gives null for a cell that has no widget, such as the columns drawn from the model.
QWidget *RegistradosExternosListSection::celda(int row, int column) const
{
    return m_table->indexWidget(m_model->index(row, column));
}

void RegistradosExternosListSection::abrirFila(const QModelIndex &index)
{
    // Rejects an index that no longer matches a row, before recordAt uses it.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // The file and state cells answer for themselves.
    if (index.column() == RegistradosExternosListModel::Pdf || index.column() == RegistradosExternosListModel::Xml
        || index.column() == RegistradosExternosListModel::Estado)
        return;
    if (m_deps.abrir)
        m_deps.abrir(m_model->recordAt(index.row()));
}

// Decides by position what a tap on a card means: first a chip with a file, then the avatar, and
// otherwise the detail. Taps on the completeness and detraction chips therefore open the detail.
void RegistradosExternosListSection::tocarTarjeta(int row, const QPointF &pos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FacturacionEmitido e = m_model->recordAt(row);
    const QModelIndex index = m_model->index(row, RegistradosExternosListModel::Card);
    const QRect rect = m_cards->visualRect(index);
    const std::optional<int> chip = moduleDataMasterListChipAt(m_cards, kMargenTarjetaRegistrado, rect, index, pos);
    // An empty result from the chip lookup equals neither constant, so a tap outside the chips
    // falls through to the next tests.
    if (chip == chipPdf && e.tienePdf) {
        abrirPdf(e);
        return;
    }
    if (chip == chipXml && e.tieneXml) {
        descargarXml(e);
        return;
    }
    // The leading avatar opens the PDF when there is one.
    const double avatarLeft = rect.left() + kMargenTarjetaRegistrado.left() + ModuleListCardLayout::insetHorizontal;
    // Only the horizontal position is compared, so the strip above and below the avatar counts as
    // well. The test needs a tap outside the chips and a voucher with a PDF.
    if (!chip && e.tienePdf && pos.x() >= avatarLeft && pos.x() <= avatarLeft + ModuleListCardLayout::leadingSize) {
        abrirPdf(e);
        return;
    }
    // A PDF or XML chip that gets this far has no file behind it, so the tap is ignored instead of
    // opening the detail.
    if (chip == chipPdf || chip == chipXml)
        return;
    if (m_deps.abrir)
        m_deps.abrir(e);
}

bool RegistradosExternosListSection::eventFilter(QObject *watched, QEvent *event)
{
    // The cast depends on the helper returning a valid index only for a mouse event. The event
    // still goes on to the base class, so normal list handling continues.
    if (const QModelIndex index = facturacionTarjetaSoltada(m_cards, watched, event); index.isValid())
        tocarTarjeta(index.row(), static_cast<QMouseEvent *>(event)->position());
    return RecordListScreen::eventFilter(watched, event);
}

void RegistradosExternosListSection::abrirPdf(const FacturacionEmitido &e)
{
    startDetached(archivoTask(e, QStringLiteral("pdf")), kTagRegistrados);
}

void RegistradosExternosListSection::descargarXml(const FacturacionEmitido &e)
{
    startDetached(archivoTask(e, QStringLiteral("xml")), kTagRegistrados);
}

// The record and format are taken by value because the task runs detached and outlives the call
// that started it. Without a service id it reports the problem and ends before setting any busy
// mark.
QCoro::Task<void> RegistradosExternosListSection::archivoTask(FacturacionEmitido e, QString formato)
{
    const bool pdf = formato == QLatin1String("pdf");
    if (e.idServicio.value_or(0) < 1) {
        MirethFeedback::error(pdf ? QStringLiteral("No hay servicio asociado para descargar el PDF.")
                                  : QStringLiteral("No hay servicio asociado para descargar el XML."));
        co_return;
    }
    const AliveGuard alive(this);
    // The mark is set before the cells are rebuilt, since syncCeldas reads it from the model.
    m_model->setOcupado(RegistradosExternosListModel::claveArchivo(e, formato));
    syncCeldas();
    FacturacionRepository &facturacion = m_deps.facturacion;
    // The guard at the top has already ruled out an empty id, which this dereference relies on.
    const qint64 id = *e.idServicio;
    // Keeps the failure until the alive check has passed, so a section destroyed during the wait
    // shows no message.
    std::exception_ptr fallo;
    try {
        if (pdf) {
            // Captures the repository by reference and the id by value, so the loader does not
            // touch the section, but the repository must outlive the download.
            const FacturacionArchivoLoader loader = [&facturacion, id] {
                return facturacion.downloadServicioBinary(id, QStringLiteral("pdf"));
            };
            // No bytes are at hand in the list, so the preview gets nullopt and depends on the
            // loader.
            co_await abrirPreviewPdfComprobanteSunat(this, e.numeroDisplay(), loader, e.numeroDisplay(), std::nullopt,
                                                     e.correlativo, e.serie);
        } else {
            const FacturacionArchivoLoader loader = [&facturacion, id] {
                return facturacion.downloadServicioBinary(id, QStringLiteral("xml"), true);
            };
            co_await descargarComprobanteSunatEnDisco(this, QStringLiteral("xml"), e.numeroDisplay(), loader,
                                                      e.correlativo, e.serie);
        }
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!alive)
        co_return;
    if (fallo)
        MirethFeedback::error((pdf ? QStringLiteral("No se pudo abrir el PDF: ") : QStringLiteral("No se pudo descargar el XML: "))
                              + operationFailureText(fallo));
    // A later operation on another voucher owns the mark now.
    if (m_model->ocupado() == RegistradosExternosListModel::claveArchivo(e, formato)) {
        // If "42-pdf" was replaced by "57-xml" during the wait, the first task leaves the mark
        // alone and the second one clears it.
        m_model->setOcupado(QString());
        syncCeldas();
    }
}
