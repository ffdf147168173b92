/*
 * Presents the services waiting to be invoiced from one model, as a table when there is room and
 * as painted cards below tableFromWidth, with a banner when there are none. setPendientes stores
 * the records, and syncRows hands them to the model and rebuilds the registration cells, which are
 * real widgets set over the table. The caller's tests decide for each record whether it can be
 * issued and whether external registration is offered; model and list both ask them, so their
 * answers must agree. Taps on table rows and cards meet in tocarFila, while the registration chip
 * calls its own action.
 */
#include "features/modules/facturacion/ui/facturar/facturacion_pendientes_list.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_chips.h"

#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The SUNAT state is the same for each row here: it is not read from the record, and the table's
// state column and the card's chip both take it from this constant.
const QString kNoEnviado = QStringLiteral("no_enviado");
// 8 px between cards.
const QMargins kMargenTarjeta(16, 4, 16, 4);

// Text of spaces alone counts as empty and gives the dash; other text comes back trimmed.
QString oGuion(const QString &texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

// Formats with the record's own currency, so rows in different currencies can stand in one list.
QString dineroPendiente(Decimal d, const FacturacionPendiente &p)
{
    return formatAppCurrency(d, p.moneda);
}

// A test that was not supplied counts as "no"; calling an empty std::function would throw.
bool puede(const std::function<bool(const FacturacionPendiente &)> &prueba, const FacturacionPendiente &p)
{
    return prueba && prueba(p);
}

// A record without external registration data has zero candidates, which mostrarChipRegistro reads
// as nothing to choose from.
int candidatosDe(const FacturacionPendiente &p)
{
    return p.registroExterno ? int(p.registroExterno->candidatos) : 0;
}

// The registration chip's data for a painted card, none when it is not shown.
std::optional<QVariantMap> chipRegistroDatos(const FacturacionPendiente &p, bool muestra)
{
    if (!FacturacionPendientesList::mostrarChipRegistro(p, muestra))
        return std::nullopt;
    const RegistroComprobanteExternoEstado estado = FacturacionPendientesList::estadoRegistro(p);
    const auto texto = registroExternoPresentacion(candidatosDe(p), estado, p.numeroComprobanteExternoDetectado());
    // A record can pass the visibility test and still have no text to present; the card then goes
    // without the chip.
    if (!texto)
        return std::nullopt;
    const RegistroComprobanteExternoEstadoUi ui = RegistroComprobanteExternoEstadoUi::of(estado);
    return QVariantMap{{QStringLiteral("label"), texto->first},
                       {QStringLiteral("icon"), ui.icon},
                       {QStringLiteral("color"), QColor::fromRgba(ui.color)}};
}

} // namespace

// ---- Model

FacturacionPendientesListModel::FacturacionPendientesListModel(QWidget *context, FacturacionPendientesPruebas pruebas,
                                                               QObject *parent)
    : RecordSnapshotListModel([](const FacturacionPendiente &p) { return p.idServicio; }, Card + 1, defaultIdRole,
                              parent)
    , m_context(context)
    , m_pruebas(std::move(pruebas))
{
}

QVariant FacturacionPendientesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The same column rule as the alignment in cellData, so headings stand over their values; a
    // change to one needs the other.
    if (role == Qt::TextAlignmentRole)
        return int(section >= Fecha && section != Cliente && section != Ruc ? Qt::AlignCenter
                                                                           : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Codigo: return QStringLiteral("Código");
    case Fecha: return QStringLiteral("Fecha");
    case Cliente: return QStringLiteral("Cliente");
    case Ruc: return QStringLiteral("RUC");
    case Subtotal: return QStringLiteral("Subtotal");
    case Igv: return QStringLiteral("IGV");
    case DetMonto: return QStringLiteral("Det. monto");
    case Total: return QStringLiteral("Total");
    case Estado: return FacturacionSunatEstadoActual::encabezadoTabla();
    case Registro: return FacturacionRegistroExternoChip::encabezadoTabla();
    default: return {};
    }
}

QVariant FacturacionPendientesListModel::cellData(const FacturacionPendiente &p, int column, int role) const
{
    // The Card column stands for the whole record and is read by the card view, so it leaves
    // before the per-column cases.
    if (column == Card)
        return cardData(p, role);
    const bool emite = puede(m_pruebas.puedeEmitir, p);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Codigo: return oGuion(p.codigo);
        // An absent or blank date gets the dash here and never reaches the formatter.
        case Fecha: return p.fechaGuiaRemision && !p.fechaGuiaRemision->trimmed().isEmpty()
                               ? formatAppDateFromIsoString(p.fechaGuiaRemision)
                               : QStringLiteral("—");
        case Cliente: return p.clienteDisplayTabla();
        case Ruc: return oGuion(p.clienteDocumento);
        case Subtotal: return dineroPendiente(p.baseImponible, p);
        case Igv: return dineroPendiente(p.igv, p);
        // A detraction of zero is a dash in the table, whereas the card's line prints the amount
        // even when it is zero.
        case DetMonto: return p.detraccion > Decimal() ? dineroPendiente(p.detraccion, p) : QStringLiteral("—");
        case Total: return dineroPendiente(p.total, p);
        // The state and registration columns have no display text: the first answers through
        // EstadoRole, the second is covered by a widget from syncCeldasRegistro.
        default: return {};
        }
    case Qt::DecorationRole:
        if (column == Accion) {
            QColor color = emite ? KorvanTheme::of(m_context.data()).scheme.primary
                                 : KorvanTheme::of(m_context.data()).scheme.onSurfaceVariant;
            // The faded arrow means only that the record can't be issued; the row may still react,
            // since accionDeFila falls back to external registration.
            if (!emite)
                color.setAlphaF(0.38);
            return MaterialIcons::icon(QStringLiteral("chevron_right"), color);
        }
        return {};
    case Qt::ToolTipRole:
        if (column == Accion)
            return emite ? QStringLiteral("Emitir comprobante")
                         : QStringLiteral("Vinculá el comprobante del libro SIRE o descartá la vinculación");
        return {};
    case Qt::FontRole:
        if (column == Codigo || column == Total) {
            // Starts from the context widget's font to match the view's size and family, with the
            // application's default when that widget is gone.
            QFont font = m_context ? m_context->font() : QFont();
            font.setWeight(QFont::DemiBold);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column >= Fecha && column != Cliente && column != Ruc)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    // Answers for the state column alone, as the table is told to read that column through this
    // role.
    case EstadoRole: return column == Estado ? kNoEnviado : QVariant();
    default: return {};
    }
}

QVariant FacturacionPendientesListModel::cardData(const FacturacionPendiente &p, int role) const
{
    // Translates the record into the roles the card delegate paints from: client as title, code
    // and taxes below it, total at the end of the line, then the chips.
    switch (role) {
    case Qt::DisplayRole: return p.clienteDisplayTabla();
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("oper_servicios");
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{oGuion(p.codigo), QStringLiteral("IGV ") + dineroPendiente(p.igv, p) + QStringLiteral(" · Detr ")
                                                  + dineroPendiente(p.detraccion, p)};
    case ModuleDataMasterListDelegate::BelowTitleLineTrailingRole:
        return QVariantList{QVariantMap{{QStringLiteral("text"), dineroPendiente(p.total, p)},
                                        {QStringLiteral("strong"), false}}};
    case ModuleDataMasterListDelegate::ChipsRole: {
        // The order matters: the SUNAT chip is index 0 and the registration chip, when present,
        // index 1, which is the number tocarTarjeta checks for.
        QVariantList chips{facturacionSunatChipDatos(m_context.data(), kNoEnviado)};
        if (const std::optional<QVariantMap> registro = chipRegistroDatos(p, puede(m_pruebas.muestraRegistroExterno, p)))
            chips.append(*registro);
        return chips;
    }
    case EstadoRole: return kNoEnviado;
    default: return {};
    }
}

// ---- List

FacturacionPendientesList::FacturacionPendientesList(FacturacionPendientesPruebas pruebas, Acciones acciones,
                                                     QWidget *parent)
    : RecordListScreen(parent)
    , m_pruebas(std::move(pruebas))
    , m_acciones(std::move(acciones))
{
    setObjectName(QStringLiteral("facturacionPendientesList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_banner = new ModuloAlDiaBanner(true, QStringLiteral("Todo al día"),
                                     QStringLiteral("No hay servicios pendientes de facturar."));
    m_vacio = new QWidget;
    auto *vacio = new QVBoxLayout(m_vacio);
    vacio->setContentsMargins(16, 16, 16, 16);
    vacio->addWidget(m_banner);
    vacio->addStretch(1);
    StatePages pages;
    // The list loads nothing, so it never fails: its error page stays blank.
    pages.error = new QWidget;
    pages.empty = m_vacio;
    setStatePages(pages);

    // The model receives a copy of the tests, so replacing m_pruebas later would change the taps
    // but not what is drawn.
    m_model = new FacturacionPendientesListModel(this, m_pruebas, this);
    using M = FacturacionPendientesListModel;
    const ModuleTableColumnFit columnas{
        .widths = {54, 110, 110, 220, 130, 120, 110, 120, 130, 140, 170},
        .whole = {M::Codigo, M::Total, M::Estado},
        // The client's name wraps to two lines and the registration column
        // (a heading over a cell most rows leave empty) elides its heading
        // before anything else is cut or scrolls.
        .yielding = {M::Cliente, M::Registro},
        .snug = {M::Codigo, M::Fecha, M::Ruc, M::Subtotal, M::Igv, M::DetMonto, M::Total, M::Estado, M::Registro},
        .yieldingFloor = 96};
    m_table = facturacionListadoTabla(m_model, QStringLiteral("pendientesTable"), M::Card, columnas, M::Estado,
                                      M::EstadoRole);
    // The registration column is left to the chip widget standing in it, so a click beside that
    // chip does not start an issue.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() != FacturacionPendientesListModel::Registro)
            tocarFila(index.row());
    });
    setListView(facturacionListadoTablaPagina(m_table), m_model);

    m_cards = new QListView;
    m_cards->setObjectName(QStringLiteral("pendientesCards"));
    // Both views read the same model, the cards through the Card column alone, so one update
    // serves the two of them.
    m_cards->setModel(m_model);
    m_cards->setModelColumn(FacturacionPendientesListModel::Card);
    m_cards->setItemDelegate(new ModuleDataMasterListDelegate(m_cards, kMargenTarjeta, m_cards));
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setSpacing(0);
    // With the floating button's room below the list, 80 px under the last card.
    m_cards->setStyleSheet(QStringLiteral("QListView#pendientesCards { background: transparent; padding-bottom: 8px; }"));
    // The filter sits on the viewport because that is where a scroll area receives its mouse
    // events. The clicked signal carries just an index, and the exact position is needed to tell
    // the chip from the rest of the card.
    m_cards->viewport()->installEventFilter(this);
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);

    column->addWidget(listArea(), 1);
    updateListState();
}

void FacturacionPendientesList::setPendientes(QList<FacturacionPendiente> pendientes)
{
    // Stored before the state is updated, because syncRows fills the model from m_pendientes.
    m_pendientes = std::move(pendientes);
    updateListState();
}

// The argument is ignored: with no records, the "all up to date" banner is the answer in either
// case.
RecordListScreen::EmptyState FacturacionPendientesList::emptyState(bool) const
{
    EmptyState e;
    e.page = m_vacio;
    return e;
}

void FacturacionPendientesList::syncRows()
{
    m_model->setRecords(m_pendientes);
    // The tests may answer otherwise for the same rows: everything is drawn anew.
    if (m_model->rowCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0),
                                  m_model->index(m_model->rowCount() - 1, FacturacionPendientesListModel::Card));
    // Runs after the model has its new records, since cells are built by row number and would
    // otherwise show the data of earlier rows.
    syncCeldasRegistro();
}

// Builds each row's registration cell anew, so a changed test or record can't leave an old chip
// behind.
void FacturacionPendientesList::syncCeldasRegistro()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, FacturacionPendientesListModel::Registro);
        const FacturacionPendiente p = m_model->recordAt(row);
        QWidget *celda = nullptr;
        if (mostrarChipRegistro(p, puede(m_pruebas.muestraRegistroExterno, p))) {
            // The callback keeps the id, not the record, so a tap looks up the current data; an id
            // no longer in the list does nothing.
            const qint64 id = p.idServicio;
            celda = facturacionRegistroExternoTablaCelda(
                nullptr, estadoRegistro(p),
                [this, id] {
                    for (const FacturacionPendiente &fila : m_pendientes)
                        if (fila.idServicio == id && m_acciones.onRegistroExterno)
                            m_acciones.onRegistroExterno(fila);
                },
                p.numeroComprobanteExternoDetectado(), candidatosDe(p));
        }
        // A null cell is passed on purpose: it removes the chip an earlier record may have left in
        // this row. The view owns the widget it is given.
        m_table->setIndexWidget(index, celda);
    }
    // New cells stand at the viewport's corner until the view places them.
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::QueuedConnection);
}

// Null when the row shows no registration chip.
QWidget *FacturacionPendientesList::celdaRegistro(int row) const
{
    return m_table->indexWidget(m_model->index(row, FacturacionPendientesListModel::Registro));
}

// The order sets the precedence: a registration both complete and linked reports completo. With no
// registration data, or neither flag set, the result is yaEmitida, which mostrarChipRegistro
// treats as the plain default.
RegistroComprobanteExternoEstado FacturacionPendientesList::estadoRegistro(const FacturacionPendiente &p)
{
    if (p.registroExterno && p.registroExterno->completo)
        return RegistroComprobanteExternoEstado::completo;
    if (p.registroExterno && p.registroExterno->vinculado)
        return RegistroComprobanteExternoEstado::vinculado;
    return RegistroComprobanteExternoEstado::yaEmitida;
}

bool FacturacionPendientesList::mostrarChipRegistro(const FacturacionPendiente &p, bool muestraRegistroExterno)
{
    if (!muestraRegistroExterno)
        return false;
    if (!p.numeroComprobanteExternoDetectado().value_or(QString()).trimmed().isEmpty())
        return true;
    // Without a detected number, zero candidates and yaEmitida hide the chip; two candidates, or a
    // linked registration with none, show it.
    return candidatosDe(p) > 0 || estadoRegistro(p) != RegistroComprobanteExternoEstado::yaEmitida;
}

std::optional<int> FacturacionPendientesList::chipDeTarjeta(int row, const QPointF &pos) const
{
    const QModelIndex index = m_model->index(row, FacturacionPendientesListModel::Card);
    // Uses the margins the delegate paints with, so the areas tested match the chips on screen.
    // The position is in viewport coordinates, like visualRect, and the result is the chip's
    // index, or empty off the chips.
    return moduleDataMasterListChipAt(m_cards, kMargenTarjeta, m_cards->visualRect(index), index, pos);
}

// Issuing comes first and linking is the fallback, so a record open to both is issued by a tap on
// its row. The callback and the record are captured by copy, which lets the action outlive the
// argument. An empty function means the row does nothing.
std::function<void()> FacturacionPendientesList::accionDeFila(const FacturacionPendiente &p) const
{
    if (puede(m_pruebas.puedeEmitir, p) && m_acciones.onEmitir)
        return [f = m_acciones.onEmitir, p] { f(p); };
    if (puede(m_pruebas.muestraRegistroExterno, p) && m_acciones.onRegistroExterno)
        return [f = m_acciones.onRegistroExterno, p] { f(p); };
    return {};
}

void FacturacionPendientesList::tocarFila(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (const std::function<void()> accion = accionDeFila(m_model->recordAt(row)))
        accion();
}

void FacturacionPendientesList::tocarTarjeta(int row, const QPointF &pos)
{
    // Rows are checked here as well, because the record is read before tocarFila makes its own
    // check.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FacturacionPendiente p = m_model->recordAt(row);
    // The registration chip stands after the SUNAT chip and links whatever the row does.
    if (chipDeTarjeta(row, pos) == 1
        && mostrarChipRegistro(p, puede(m_pruebas.muestraRegistroExterno, p)) && m_acciones.onRegistroExterno) {
        m_acciones.onRegistroExterno(p);
        // Stops here so that one tap does not link and then also run the row's action.
        return;
    }
    tocarFila(row);
}

bool FacturacionPendientesList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cards->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The empty space below the last card gives an invalid index, and a tap there is
            // ignored.
            const QModelIndex index = m_cards->indexAt(mouse->position().toPoint());
            if (index.isValid())
                tocarTarjeta(index.row(), mouse->position());
        }
    }
    // The release is only observed: the event still goes to the base class, which decides whether
    // the view gets it too.
    return RecordListScreen::eventFilter(watched, event);
}
