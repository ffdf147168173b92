/*
 * Lists the guides registered externally, as a table or as cards over one model, and opens their
 * PDFs. setDatos stores the rows, renews the empty panel if its message changed and refreshes the
 * list; syncRows then fills the model and syncCeldas builds the state and PDF widgets. Every way
 * of opening a row ends in abrirPdf, which marks the row as busy, downloads the attachment and
 * shows a preview. The busy key lives in the model, and the widgets must be rebuilt after it
 * changes because they take it when made.
 */
#include "features/modules/facturacion/ui/guias/guias_registradas_externas_list_section.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/guias/domain/guias_hub.h"
#include "features/modules/facturacion/base/domain/registro_externo_presentacion.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTagGuiasRegistradas = QStringLiteral("[GuiasRegistradas]");

// Absent, empty and blank values all become the dash. cardData compares against this very
// character, so a change here has to be made there too.
QString registradaGuion(const std::optional<QString> &s)
{
    const QString t = s.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

// The dash is chosen before formatting, so the formatter isn't called for a blank date.
QString registradaFecha(const GuiaRegistradaExterna &g)
{
    const QString t = g.fechaGuia.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : formatAppDateFromIsoString(t);
}

} // namespace

// ---- Model

GuiasRegistradasListModel::GuiasRegistradasListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&guiaRegistradaClave, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// The early return avoids a needless refresh when the key stays the same. The table's PDF cells
// don't follow from this call; syncCeldas has to run after it.
void GuiasRegistradasListModel::setOcupado(const QString &clave)
{
    if (clave == m_ocupado)
        return;
    m_ocupado = clave;
    rowsLookChanged();
}

QVariant GuiasRegistradasListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The centred columns are the same three as in cellData; change both together or titles and
    // values drift apart.
    if (role == Qt::TextAlignmentRole)
        return int(section == Fecha || section == Grr || section == Pdf ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Tipo: return QStringLiteral("Tipo");
    case Guia: return QStringLiteral("Guía");
    case Expediente: return QStringLiteral("Expediente");
    case Cliente: return QStringLiteral("Cliente");
    case Fecha: return QStringLiteral("Fecha");
    case Ruc: return QStringLiteral("RUC");
    case Grr: return QStringLiteral("GRR");
    case Estado: return QStringLiteral("Estado");
    case Pdf: return QStringLiteral("PDF");
    // The Abrir column has no title and lands here.
    default: return {};
    }
}

// Serves the table's cells and passes the card column on to cardData. Tipo is one fixed text for
// every row, not read from the record.
QVariant GuiasRegistradasListModel::cellData(const GuiaRegistradaExterna &g, int column, int role) const
{
    if (column == Card)
        return cardData(g, role);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Tipo: return QStringLiteral("GRT Transportista");
        case Guia: return g.numeroDisplay();
        case Expediente: return guiaRegistradaMetaSecundaria(g);
        case Cliente: return registradaGuion(g.clienteNombre);
        case Fecha: return registradaFecha(g);
        case Ruc: return registradaGuion(g.clienteNroDoc);
        case Grr: return registradaGuion(g.numeroGuiaRemision);
        // Estado and Pdf give no text because syncCeldas lays a widget over each of those cells.
        default: return {};
        }
    case Qt::DecorationRole:
        if (column == Abrir)
            return MaterialIcons::icon(QStringLiteral("chevron_right"), KorvanTheme::of(m_context.data()).scheme.primary);
        return {};
    case Qt::ToolTipRole:
        if (column == Abrir)
            return QStringLiteral("Ver registro");
        // Cliente is the column listed as yielding in the table's fit, so its name may not fit the
        // cell; the tooltip gives it in full, or the dash when there is none.
        if (column == Cliente)
            return registradaGuion(g.clienteNombre);
        return {};
    case Qt::FontRole:
        if (column == Guia || column == Expediente || column == Grr) {
            // Only the weight departs from the context widget's font. If that widget is gone, the
            // application's default font takes its place.
            QFont font = m_context ? m_context->font() : QFont();
            font.setWeight(QFont::DemiBold);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(column == Fecha || column == Grr || column == Pdf ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

// Content of one card by role, with the client on the first line under the title and the date with
// the secondary text on the second.
QVariant GuiasRegistradasListModel::cardData(const GuiaRegistradaExterna &g, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return QStringLiteral("GRT Transportista · ") + g.numeroDisplay();
    case ModuleDataMasterListDelegate::BelowTitleTrailingRole: {
        const QString grr = registradaGuion(g.numeroGuiaRemision);
        // Turns the dash back into nothing: a table cell should show that a value is missing, but
        // a card simply leaves this spot empty.
        return grr == QLatin1String("—") ? QString() : grr;
    }
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("fact_guias");
    case ModuleDataMasterListDelegate::LeadingIconRole:
        // The hourglass replaces the usual icon while this row's PDF is being fetched; setOcupado
        // triggers the repaint.
        return m_ocupado == claveArchivo(g) ? QStringLiteral("hourglass_empty_rounded")
                                            : QStringLiteral("airport_shuttle_outlined");
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{registradaGuion(g.clienteNombre),
                           registradaFecha(g) + QStringLiteral(" · ") + guiaRegistradaMetaSecundaria(g)};
    case ModuleDataMasterListDelegate::ChipsRole: {
        const QWidget *ctx = m_context.data();
        // The state is fixed to complete, so the first chip doesn't depend on the record. The two
        // after it follow `tienePdf`.
        const RegistroComprobanteExternoEstadoUi ui =
            RegistroComprobanteExternoEstadoUi::of(RegistroComprobanteExternoEstado::completo);
        const auto registro = registroExternoPresentacion(0, RegistroComprobanteExternoEstado::completo, std::nullopt);
        const RegistroCompletoAspecto completo = RegistroCompletoAspecto::of(ctx, g.tienePdf, false);
        QVariantList chips;
        // The presentation is optional: a card has three chips with it and two without. fromRgba
        // keeps the alpha of the packed colour, which the plain QColor constructor would drop.
        if (registro)
            chips << QVariantMap{{QStringLiteral("label"), registro->first},
                                 {QStringLiteral("icon"), ui.icon},
                                 {QStringLiteral("color"), QColor::fromRgba(ui.color)},
                                 {QStringLiteral("tooltip"), registro->second}};
        chips << facturacionPdfEstadoChipDatos(ctx, g.tienePdf, false)
              << QVariantMap{{QStringLiteral("label"), completo.label},
                             {QStringLiteral("icon"), completo.iconoChip},
                             {QStringLiteral("color"), completo.color},
                             {QStringLiteral("tooltip"), completo.tooltip}};
        return chips;
    }
    case Qt::ToolTipRole: return QStringLiteral("Ver registro");
    default: return {};
    }
}

// ---- Section

GuiasRegistradasExternasListSection::GuiasRegistradasExternasListSection(ServiciosRepository &servicios, QWidget *parent)
    : RecordListScreen(parent)
    , m_servicios(servicios)
{
    setObjectName(QStringLiteral("guiasRegistradasListSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The holder is the page the screen keeps for good. The panel inside it can be replaced by
    // rehacerVacio without registering the page again.
    m_vacioHolder = new QWidget;
    auto *vacio = new QVBoxLayout(m_vacioHolder);
    vacio->setContentsMargins(0, 0, 0, 0);
    StatePages pages;
    pages.empty = m_vacioHolder;
    pages.error = new QWidget;
    setStatePages(pages);

    m_model = new GuiasRegistradasListModel(this, this);
    using M = GuiasRegistradasListModel;
    // One list feeds both the table's creation and its column fit, so the two can't disagree. It
    // has an entry per table column, and a new column needs one as well.
    const QList<int> anchos{54, 140, 130, 140, 220, 110, 120, 130, 150, 64};
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("guiasRegistradasTable"), m_model,
                                                  GuiasRegistradasListModel::Card, anchos, 60, 22);
    m_table->setWordWrap(true);
    m_table->horizontalHeader()->setFixedHeight(48);
    // Keeps the header from changing its look when cells below it are selected.
    m_table->horizontalHeader()->setHighlightSections(false);
    KorvanTableViews::fitModuleTableColumns(
        m_table, {.widths = anchos,
                  .whole = {M::Guia, M::Estado},
                  .yielding = {M::Cliente},
                  .snug = {M::Tipo, M::Guia, M::Expediente, M::Fecha, M::Ruc, M::Grr, M::Estado}});
    // Estado and Pdf hold widgets that act by themselves, so a click reported for those columns is
    // ignored. Any other column counts as a tap on the row.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || index.row() >= m_model->rowCount())
            return;
        if (index.column() == GuiasRegistradasListModel::Estado || index.column() == GuiasRegistradasListModel::Pdf)
            return;
        tocar(m_model->recordAt(index.row()));
    });
    setListView(facturacionListadoTablaPagina(m_table), m_model);

    m_cards = facturacionListadoTarjetas(QStringLiteral("guiasRegistradasCards"), m_model,
                                         GuiasRegistradasListModel::Card, this);
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);

    m_limite = facturacionListadoAvisoLimite(QStringLiteral("guiasRegistradasLimite"));
    column->addWidget(listArea(), 1);
    column->addWidget(m_limite);
    // The panel is made before the first state update, so the empty page has content if it is the
    // one shown.
    rehacerVacio();
    updateListState();
}

// The panel is renewed before the state is updated, so a list that turns empty shows the new
// message from the start.
void GuiasRegistradasExternasListSection::setDatos(Datos datos)
{
    m_datos = std::move(datos);
    rehacerVacio();
    updateListState();
    // Read after updateListState, because the notice belongs only under a visible list. Taken
    // earlier, it would be judged by the previous rows.
    const bool limite = m_datos.enLimite && listState() == ListState::list;
    m_limite->setVisible(limite);
    if (limite)
        m_limite->setText(QStringLiteral("Se muestran las primeras %1 guías registradas que envió el servicio.")
                              .arg(m_datos.guias.size()));
}

// Rebuilds the empty panel only when its message differs from the one shown.
void GuiasRegistradasExternasListSection::rehacerVacio()
{
    // The flag is needed for the first call: with no message yet, both optionals are empty and
    // compare equal, and the panel would never be made.
    if (m_vacioHecho && m_vacioMostrado == m_datos.mensajeVacio)
        return;
    m_vacioHecho = true;
    m_vacioMostrado = m_datos.mensajeVacio;
    // The panel takes its texts when made.
    if (m_vacio) {
        // deleteLater waits for the event loop, so the old panel is hidden now; otherwise both
        // would stand in the holder until then.
        m_vacio->hide();
        m_vacio->deleteLater();
    }
    FacturacionListadoEstadoPanel::Campos c;
    c.moduloId = QStringLiteral("fact_guias");
    // A message from the caller means a search without results, and its text is shown as given.
    // Without one the list is plainly empty for the period.
    if (m_datos.mensajeVacio) {
        c.tipo = FacturacionListadoEstadoTipo::sinResultadosBusqueda;
        c.mensaje = m_datos.mensajeVacio;
    } else {
        c.tipo = FacturacionListadoEstadoTipo::sinDatos;
        c.mensaje = QStringLiteral("No hay guías registradas desde Servicios en este período.");
    }
    m_vacio = new FacturacionListadoEstadoPanel(std::move(c), m_vacioHolder);
    m_vacioHolder->layout()->addWidget(m_vacio);
}

RecordListScreen::EmptyState GuiasRegistradasExternasListSection::emptyState(bool) const
{
    // Search or not, the page is the same; the panel inside already tells the two cases apart.
    return {.page = m_vacioHolder};
}

// Records first: syncCeldas walks the model's rows, not m_datos.
void GuiasRegistradasExternasListSection::syncRows()
{
    m_model->setRecords(m_datos.guias);
    syncCeldas();
}

// Gives every row a fresh PDF cell and state cell. The view drops the widget that is replaced, so
// repeated calls don't pile them up.
void GuiasRegistradasExternasListSection::syncCeldas()
{
    const QString ocupado = m_model->ocupado();
    // Both callbacks can be called much later, so they check this pointer before using the
    // section.
    const QPointer<GuiasRegistradasExternasListSection> self(this);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const GuiaRegistradaExterna g = m_model->recordAt(row);
        std::function<void()> abrir;
        // The record is copied into the callback, since the loop's own copy ends with the pass.
        // Without a PDF the function stays empty.
        if (g.tienePdf)
            abrir = [self, g] {
                if (self)
                    startDetached(self->abrirPdf(g), kTagGuiasRegistradas);
            };
        m_table->setIndexWidget(m_model->index(row, GuiasRegistradasListModel::Pdf),
                                new FacturacionArchivoTablaCelda(QStringLiteral("pdf"), g.tienePdf,
                                                                 ocupado == GuiasRegistradasListModel::claveArchivo(g),
                                                                 abrir));
        // Built without a parent, as setIndexWidget hands the widget over to the view. A tap on it
        // acts like a tap on the row.
        m_table->setIndexWidget(m_model->index(row, GuiasRegistradasListModel::Estado),
                                facturacionRegistroCompletoTablaCelda(nullptr, g.tienePdf, false, [self, g] {
                                    if (self)
                                        self->tocar(g);
                                }));
    }
    // Queued so that the view lays out the new widgets after this call has returned to the event
    // loop. It goes by name because the slot is protected.
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::QueuedConnection);
}

// Null where no widget was placed; only Pdf and Estado get one here.
QWidget *GuiasRegistradasExternasListSection::celda(int row, int column) const
{
    return m_table->indexWidget(m_model->index(row, column));
}

bool GuiasRegistradasExternasListSection::eventFilter(QObject *watched, QEvent *event)
{
    // The whole card is one target, with no separate zone for the icon. The row is checked against
    // the model before it is read, and the event goes on to the base class either way.
    if (const QModelIndex index = facturacionTarjetaSoltada(m_cards, watched, event);
        index.isValid() && index.row() < m_model->rowCount())
        tocar(m_model->recordAt(index.row()));
    return RecordListScreen::eventFilter(watched, event);
}

// The common end of taps on rows, cards and state cells. A guide without a PDF does nothing, as
// there is no other view to open.
void GuiasRegistradasExternasListSection::tocar(const GuiaRegistradaExterna &g)
{
    if (g.tienePdf)
        startDetached(abrirPdf(g), kTagGuiasRegistradas);
}

// Takes the record by value because it is still needed after the download, when the caller's copy
// or the model's row may have changed.
QCoro::Task<void> GuiasRegistradasExternasListSection::abrirPdf(GuiaRegistradaExterna g)
{
    // `tienePdf` alone isn't enough: the download needs the file's id. An absent id, 0 or a
    // negative one ends here with a message, before anything is marked as busy.
    if (!g.idArchivo || *g.idArchivo < 1) {
        MirethFeedback::error(QStringLiteral("No hay servicio asociado para descargar el PDF."));
        co_return;
    }
    const AliveGuard alive(this);
    const QString clave = GuiasRegistradasListModel::claveArchivo(g);
    OperationOptions opciones;
    opciones.busy = [this, clave](bool on) {
        // A later fetch owns the mark once it took it.
        if (!on && m_model->ocupado() != clave)
            return;
        m_model->setOcupado(on ? clave : QString());
        // The cells took the old mark when they were built, so they are made anew at both the
        // start and the end.
        syncCeldas();
    };
    opciones.showFailure = [](const QString &texto) {
        MirethFeedback::error(QStringLiteral("No se pudo abrir el PDF: ") + texto);
    };
    // Kept in a named local on purpose: a coroutine lambda reads its captures from the lambda
    // object, not from its own frame. This object has to live until the await at the end is over.
    const std::function<QCoro::Task<void>()> abrir = [this, alive, g]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<QByteArray>> descarga = m_servicios.downloadAdjunto(g.idServicio, *g.idArchivo);
        const std::optional<QByteArray> bytes = co_await std::move(descarga);
        // The section can be closed during the download, so this is checked before any message or
        // preview.
        if (!alive)
            co_return;
        // No bytes and zero bytes are both treated as a failed download. This is reported here and
        // ends normally, so showFailure isn't used for it.
        if (!bytes || bytes->isEmpty()) {
            MirethFeedback::error(QStringLiteral("No se pudo descargar el PDF."));
            co_return;
        }
        const QByteArray pdf = *bytes;
        const QString numero = g.numeroDisplay();
        // Hands out the bytes already fetched, so the preview's loader doesn't download the file
        // again. It owns a copy and doesn't depend on the section.
        const FacturacionArchivoLoader loader = [pdf]() -> QCoro::Task<QByteArray> { co_return pdf; };
        co_await abrirPreviewPdfComprobanteSunat(this, numero, loader, numero, pdf);
    };
    // Awaited rather than just returned, which keeps the options and the lambda alive in this
    // frame until the operation ends.
    co_await runOperation<void>(alive, opciones, abrir);
}
