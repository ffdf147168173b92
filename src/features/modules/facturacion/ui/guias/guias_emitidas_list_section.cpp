/*
 * Presents the issued guides handed over through setFilas, as table cells and as cards, from one
 * model whose extra Card column serves the card view. syncRows loads the rows into the model,
 * hides the columns these rows don't need and then has syncCeldas build the PDF and XML cells.
 * Opening a file sets the model's busy key, which both the cards and the file cells read, and
 * clears it when the download ends. The cells take that key only when built, so syncCeldas has to
 * follow each change of it. Fetching rows and showing a guide are left to the callbacks in Deps.
 */
#include "features/modules/facturacion/ui/guias/guias_emitidas_list_section.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/guia_detalle_secciones.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/guias/domain/guias_hub.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

#include <QHeaderView>

#include <algorithm>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTagGuiasEmitidas = QStringLiteral("[GuiasEmitidas]");
// tocarTarjeta takes the left margin from here to find the avatar, so it has to agree with where
// the cards are painted.
const QMargins kMargenTarjetaGuia(16, 2, 16, 2);

// Blank text is caught before the formatter, so an absent date reads as a dash and the formatter
// gets trimmed text.
QString fechaGuiaTexto(const QString &raw)
{
    const QString t = raw.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : formatAppDateFromIsoString(t);
}

// Text of spaces only counts as empty: "  " gives "—", while " T001 " gives "T001".
QString celdaTexto(const QString &s)
{
    const QString t = s.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

} // namespace

// ---- Model

GuiasEmitidasListModel::GuiasEmitidasListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&guiaEmitidaClave, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// An unchanged key returns early, which spares a repaint of the rows. A change reaches painted
// items such as the card icon, but not the file cells, which are widgets built by syncCeldas.
void GuiasEmitidasListModel::setOcupado(const QString &clave)
{
    if (clave == m_ocupado)
        return;
    m_ocupado = clave;
    rowsLookChanged();
}

// Guide 42 with "pdf" gives "42-pdf". A row without an id gives an empty key, which is also the
// value of an idle m_ocupado, so callers must rule out empty before comparing the two.
QString GuiasEmitidasListModel::claveArchivo(const QJsonObject &row, const QString &formato)
{
    const std::optional<qint64> id = guiaEmitidaId(row);
    return id ? QString::number(*id) + QLatin1Char('-') + formato : QString();
}

QVariant GuiasEmitidasListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Mirrors the alignment in cellData, so that a title stands over its column's content. The
    // cast to int gives the variant a plain number.
    if (role == Qt::TextAlignmentRole)
        return int(section == Pdf || section == Xml ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Numero: return QStringLiteral("Número");
    case Tipo: return QStringLiteral("Tipo");
    case Emision: return QStringLiteral("Emisión");
    case Traslado: return QStringLiteral("Traslado");
    case Ruc: return QStringLiteral("RUC");
    case Destinatario: return QStringLiteral("Destinatario");
    case Motivo: return QStringLiteral("Motivo");
    case Modalidad: return QStringLiteral("Modalidad");
    case DocRelacionado: return QStringLiteral("Doc. relacionado");
    case Transportista: return QStringLiteral("Transportista");
    case Placas: return QStringLiteral("Placas");
    case Conductor: return QStringLiteral("Conductor");
    case Peso: return QStringLiteral("Peso");
    case Estado: return QStringLiteral("Estado");
    case Pdf: return QStringLiteral("PDF");
    case Xml: return QStringLiteral("XML");
    // Abrir ends here: its column shows a chevron and carries no title.
    default: return {};
    }
}

// Text of a table cell. Abrir, Estado, Pdf and Xml get an empty string, since an icon, EstadoRole
// or a cell widget supplies what they show. cellData also builds the tooltips from this text.
QString GuiasEmitidasListModel::texto(const QJsonObject &row, int column) const
{
    switch (column) {
    case Numero: return celdaTexto(guiaTexto(row, "numero_completo"));
    case Tipo: return guiaTipoEtiqueta(guiaTexto(row, "tipo").trimmed());
    case Emision: return fechaGuiaTexto(guiaTexto(row, "fecha_emision"));
    // A guide without a transfer date becomes an empty string here and so ends as the dash.
    case Traslado: return fechaGuiaTexto(guiaEmitidaFechaTrasladoRaw(row).value_or(QString()));
    case Ruc: return celdaTexto(guiaEmitidaDestinatarioDoc(row));
    case Destinatario: return celdaTexto(guiaTexto(row, "destinatario"));
    case Motivo: return guiaMotivoCelda(row);
    case Modalidad: return celdaTexto(guiaEmitidaModalidadLabel(row));
    case DocRelacionado: return celdaTexto(guiaEmitidaDocRelacionado(row));
    case Transportista: return celdaTexto(guiaEmitidaTransportista(row));
    case Placas: return celdaTexto(guiaEmitidaPlacas(row));
    case Conductor: return celdaTexto(guiaEmitidaConductores(row));
    case Peso: return celdaTexto(guiaEmitidaPesoTexto(row));
    default: return {};
    }
}

QVariant GuiasEmitidasListModel::cellData(const QJsonObject &row, int column, int role) const
{
    // The cards read this column of the same model, so it must be split off before the roles,
    // which mean something else for a table cell.
    if (column == Card)
        return cardData(row, role);
    switch (role) {
    case Qt::DisplayRole: return texto(row, column);
    // Answered for whatever column is asked, as the state belongs to the row and not to one cell.
    case EstadoRole: return estadoSunatRegistroEfectivo(row);
    case Qt::DecorationRole:
        if (column == Abrir)
            return MaterialIcons::icon(QStringLiteral("chevron_right"), KorvanTheme::of(m_context.data()).scheme.primary);
        return {};
    case Qt::ToolTipRole: {
        if (column == Abrir)
            return QStringLiteral("Ver detalle");
        // This column hands over the reason's label besides the shown text; the others pass none.
        // Where no tooltip comes back, the empty string keeps Qt from showing one.
        if (column == Motivo)
            return guiaCeldaTooltip(texto(row, column), guiaEmitidaMotivoTrasladoLabel(row), true).value_or(QString());
        if (column == Estado || column == Pdf || column == Xml)
            return {};
        return guiaCeldaTooltip(texto(row, column), std::nullopt, false).value_or(QString());
    }
    case Qt::FontRole:
        if (column == Numero) {
            // Starts from the context widget's font so the number differs from its neighbours in
            // weight only. The context is a guarded pointer, hence the default font once it is
            // gone.
            QFont font = m_context ? m_context->font() : QFont();
            font.setWeight(QFont::DemiBold);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(column == Pdf || column == Xml ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

// Builds one card from several fields: type and number as the title, two lines below it and the
// state as a chip. Dates and missing values go through the same helpers as the table, so both
// views read alike.
QVariant GuiasEmitidasListModel::cardData(const QJsonObject &row, int role) const
{
    const QString tipo = guiaTexto(row, "tipo").trimmed();
    switch (role) {
    case Qt::DisplayRole:
        return guiaTipoEtiqueta(tipo) + QStringLiteral(" · ") + celdaTexto(guiaTexto(row, "numero_completo"));
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("fact_guias");
    case ModuleDataMasterListDelegate::LeadingIconRole:
        // The empty check matters: with nothing being opened, a row without an id would match the
        // empty mark and show the hourglass. Only the PDF key is compared, so saving the XML
        // leaves the card's icon as it is.
        return m_ocupado == claveArchivo(row, QStringLiteral("pdf")) && !m_ocupado.isEmpty()
                   ? QStringLiteral("hourglass_empty_rounded")
                   : guiaEmitidaTipoIcon(tipo);
    case ModuleDataMasterListDelegate::BelowTitleRole:
        // Two entries, two lines: the recipient, then the issue date joined to the secondary text.
        return QStringList{celdaTexto(guiaTexto(row, "destinatario")),
                           fechaGuiaTexto(guiaTexto(row, "fecha_emision")) + QStringLiteral(" · ")
                               + guiaEmitidaMetaSecundaria(row)};
    case ModuleDataMasterListDelegate::ChipsRole:
        return QVariantList{facturacionSunatChipDatos(m_context.data(), estadoSunatRegistroEfectivo(row))};
    case EstadoRole: return estadoSunatRegistroEfectivo(row);
    case Qt::ToolTipRole: return QStringLiteral("Ver detalle");
    default: return {};
    }
}

// ---- Section

GuiasEmitidasListSection::GuiasEmitidasListSection(Deps deps, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("guiasEmitidasListSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The screen shows its own empty and error panels; this page never shows.
    m_vacio = new QWidget;
    StatePages pages;
    pages.empty = m_vacio;
    pages.error = new QWidget;
    setStatePages(pages);

    // The section is both the model's parent and its context for theme and font. The widths below
    // follow the Column enum, 17 entries from Abrir to Xml, so a new column needs its width at the
    // same position.
    m_model = new GuiasEmitidasListModel(this, this);
    using M = GuiasEmitidasListModel;
    // The number's 120 px box plus the cell's insets; the columns with a
    // width of their own keep it (the number fits its box), the others
    // narrow to their text.
    const ModuleTableColumnFit columnas{
        .widths = {54, 136, 140, 104, 104, 120, 180, 150, 110, 200, 160, 140, 160, 110, 150, 64, 64},
        .whole = {M::Numero, M::Estado},
        .snug = {M::Tipo, M::Emision, M::Traslado, M::Ruc, M::Motivo, M::Modalidad, M::Peso, M::Estado}};
    m_table = facturacionListadoTabla(m_model, QStringLiteral("guiasEmitidasTable"), M::Card, columnas, M::Estado,
                                      M::EstadoRole);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(m_table, &QTableView::clicked, this, &GuiasEmitidasListSection::abrirFila);
    setListView(facturacionListadoTablaPagina(m_table), m_model);

    m_cards = facturacionListadoTarjetas(QStringLiteral("guiasEmitidasCards"), m_model, GuiasEmitidasListModel::Card,
                                         this);
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);

    m_limite = facturacionListadoAvisoLimite(QStringLiteral("guiasEmitidasLimite"));
    column->addWidget(listArea(), 1);
    column->addWidget(m_limite);
    // Comes last because syncRows works on the model and the table, which have to exist by then.
    updateListState();
}

// The rows are stored first because syncRows reads them from m_filas. The notice needs both a full
// list and at least one row: after a filter that leaves nothing, it stays hidden even with
// `enLimite` set.
void GuiasEmitidasListSection::setFilas(const QList<QJsonObject> &filas, bool enLimite)
{
    m_filas = filas;
    updateListState();
    const bool limite = enLimite && !m_filas.isEmpty();
    m_limite->setVisible(limite);
    if (limite)
        m_limite->setText(QStringLiteral("Se muestran las primeras %1 guías que envió el servicio.")
                              .arg(GuiasFacturacionApi::kLimiteGuias));
}

// The section can't fetch by itself: it asks its owner, and rows enter only through setFilas. An
// unset callback makes this do nothing.
void GuiasEmitidasListSection::reloadList(bool)
{
    if (m_deps.refrescar)
        m_deps.refrescar();
}

// The same page is given with or without a search, as the rows arrive already filtered.
RecordListScreen::EmptyState GuiasEmitidasListSection::emptyState(bool) const
{
    return {.page = m_vacio};
}

// The order matters: the cells are made from the model's rows, so the records go in first. Column
// visibility is worked out anew from all rows each time, and an empty list hides both optional
// columns.
void GuiasEmitidasListSection::syncRows()
{
    m_model->setRecords(m_filas);
    // Optional columns: the related document only with a carrier's guide among the rows.
    const bool conTransportista =
        std::any_of(m_filas.cbegin(), m_filas.cend(), [](const QJsonObject &r) { return guiaEmitidaEsTransportista(r); });
    // A separate test from the one above, so either optional column can show without the other.
    const bool columnaTransportista = std::any_of(m_filas.cbegin(), m_filas.cend(), [](const QJsonObject &r) {
        return guiaEmitidaMuestraColumnaTransportista(r);
    });
    m_table->setColumnHidden(GuiasEmitidasListModel::DocRelacionado, !conTransportista);
    m_table->setColumnHidden(GuiasEmitidasListModel::Transportista, !columnaTransportista);
    syncCeldas();
}

// Replaces the PDF and XML widgets of every row; the view disposes of the widget a new one takes
// over from. Needed after new records and after each change of the busy key.
void GuiasEmitidasListSection::syncCeldas()
{
    const QString ocupado = m_model->ocupado();
    // The callbacks below wait for a click, so they hold a guarded pointer and do nothing once the
    // section is gone.
    const QPointer<GuiasEmitidasListSection> self(this);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QJsonObject g = m_model->recordAt(row);
        const bool conId = guiaEmitidaId(g).has_value();
        for (const auto &[columna, formato] : {std::pair{int(GuiasEmitidasListModel::Pdf), QStringLiteral("pdf")},
                                               std::pair{int(GuiasEmitidasListModel::Xml), QStringLiteral("xml")}}) {
            const QString clave = GuiasEmitidasListModel::claveArchivo(g, formato);
            // Stays empty for a row without an id, as there is nothing to ask the service for.
            std::function<void()> accion;
            if (conId)
                accion = [self, g, formato] {
                    if (self)
                        startDetached(self->abrirArchivoGuia(g, formato), kTagGuiasEmitidas);
                };
            // Busy only on an exact key match: with "42-pdf" marked, the XML cell of guide 42
            // stays idle.
            m_table->setIndexWidget(m_model->index(row, columna),
                                    new FacturacionArchivoTablaCelda(formato, guiaEmitidaTieneArchivo(g, formato),
                                                                     !clave.isEmpty() && ocupado == clave, accion));
        }
    }
    // New cells stand at the viewport's corner until the view places them.
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::QueuedConnection);
}

// Gives null for a cell without a widget; syncCeldas places them only in the Pdf and Xml columns.
QWidget *GuiasEmitidasListSection::celda(int row, int column) const
{
    return m_table->indexWidget(m_model->index(row, column));
}

void GuiasEmitidasListSection::abrirFila(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // The file columns have actions of their own, so a click that lands beside the widget must not
    // open the guide.
    if (index.column() == GuiasEmitidasListModel::Pdf || index.column() == GuiasEmitidasListModel::Xml)
        return;
    if (m_deps.abrir)
        m_deps.abrir(m_model->recordAt(index.row()));
}

// Decides by the horizontal position what a tap on a card does. `pos` has to be in the coordinates
// of the card view's viewport, as visualRect is.
void GuiasEmitidasListSection::tocarTarjeta(int row, const QPointF &pos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QJsonObject g = m_model->recordAt(row);
    const QRect rect = m_cards->visualRect(m_model->index(row, GuiasEmitidasListModel::Card));
    // The leading avatar opens the PDF when there is one.
    const double avatarLeft = rect.left() + kMargenTarjetaGuia.left() + ModuleListCardLayout::insetHorizontal;
    // For a card starting at x = 0 the zone begins at 16 plus the inset and is one avatar wide,
    // both ends included. The height isn't tested, so the strip above and below the avatar counts
    // too. Without a PDF the tap falls through and opens the guide.
    if (guiaEmitidaTieneArchivo(g, QStringLiteral("pdf")) && pos.x() >= avatarLeft
        && pos.x() <= avatarLeft + ModuleListCardLayout::leadingSize) {
        startDetached(abrirArchivoGuia(g, QStringLiteral("pdf")), kTagGuiasEmitidas);
        return;
    }
    if (m_deps.abrir)
        m_deps.abrir(g);
}

bool GuiasEmitidasListSection::eventFilter(QObject *watched, QEvent *event)
{
    // The cast relies on the helper giving a valid index for mouse events only. The event still
    // goes on to the base class, so the tap is not consumed here.
    if (const QModelIndex index = facturacionTarjetaSoltada(m_cards, watched, event); index.isValid())
        tocarTarjeta(index.row(), static_cast<QMouseEvent *>(event)->position());
    return RecordListScreen::eventFilter(watched, event);
}

// The row and format are taken by value: the coroutine outlives the caller's arguments once it
// suspends. A row without an id ends it before any mark is set.
QCoro::Task<void> GuiasEmitidasListSection::abrirArchivoGuia(QJsonObject row, QString formato)
{
    const std::optional<qint64> id = guiaEmitidaId(row);
    if (!id)
        co_return;
    const AliveGuard alive(this);
    const QString clave = GuiasEmitidasListModel::claveArchivo(row, formato);
    // Marked before the download starts, and the cells rebuilt at once, so that the wait is
    // visible.
    m_model->setOcupado(clave);
    syncCeldas();
    const QString nombre = guiaArchivoNombre(row, *id);
    // A plain reference lets the loaders reach the controller without going through the section.
    // The controller has to outlive a running download.
    GuiasController &controller = m_deps.controller;
    const qint64 guiaId = *id;
    // Holds a failure until the mark is cleared, so success and error share one clean-up.
    std::exception_ptr fallo;
    try {
        // "pdf" opens a preview; any other format takes the XML download and is saved to disk.
        if (formato == QLatin1String("pdf")) {
            const FacturacionArchivoLoader loader = [&controller, guiaId] { return controller.descargarPdf(guiaId); };
            co_await abrirPreviewPdfComprobanteSunat(this, nombre, loader, nombre);
        } else {
            const FacturacionArchivoLoader loader = [&controller, guiaId] { return controller.descargarXml(guiaId); };
            co_await descargarComprobanteSunatEnDisco(this, formato, nombre, loader);
        }
    } catch (...) {
        fallo = std::current_exception();
    }
    // A later file action owns the mark now.
    if (alive && m_model->ocupado() == clave) {
        // If "42-xml" was started while "42-pdf" was loading, the PDF's end finds another key and
        // leaves it alone. The guard is tested first, since the model may be gone with the
        // section.
        m_model->setOcupado(QString());
        syncCeldas();
    }
    // Passed on even when the section is gone, so the caller of the task still learns of the
    // failure.
    if (fallo)
        std::rethrow_exception(fallo);
}
