/*
 * Serves service records to a table and a card list, and paints the table's cells. The model
 * answers both views from one set of records: columns before `Card` give formatted text, tooltips
 * and status icons, while the `Card` column gives the roles of the painted card. The delegate
 * reads those roles back in paint() and keeps each shaped text under record id and column, so that
 * scrolling and repainting mostly redraw finished layouts. Those kept texts hold only as long as
 * the model, font, pixel ratio, text and width do, and each of these is checked before one is
 * drawn.
 */
#include "features/modules/servicios/ui/servicios_list_model.h"

#include "features/modules/servicios/domain/servicios_formato.h"
#include "features/modules/servicios/ui/servicios_marks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"

#include <QColor>
#include <QTextLayout>
#include <QPainter>
#include <QIcon>

namespace f = servicios_formato;

// `Card` equals `TableColumns`, which is 15, so `Card + 1` makes room for the fifteen table
// columns and the card column behind them. The id function ties a row to its service across list
// changes.
ServiciosListModel::ServiciosListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const Servicio &s) { return s.idServicio; }, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

void ServiciosListModel::setNombresEjecutora(servicios_kpi::NombresEjecutora nombres)
{
    // The screen hands over the names on every rebuild, so equal names must stop here or each
    // rebuild would have all rows drawn again.
    if (nombres == m_nombres)
        return;
    m_nombres = std::move(nombres);
    rowsLookChanged();
}

QIcon ServiciosListModel::markIcon(const QString &name, const QColor &color) const
{
    return m_icons.icon(name, color);
}

QVariant ServiciosListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order must follow the `Column` enum, as the section number is used directly as index.
    // Section 0 has an empty heading, and the card column, 15, lies past the end and gives no
    // value.
    static const QStringList heads{QString(),
                                   QStringLiteral("Expediente"),
                                   QStringLiteral("Fecha"),
                                   QStringLiteral("Cliente"),
                                   QStringLiteral("Ejecutora"),
                                   QStringLiteral("Ruta"),
                                   QStringLiteral("Monto flete"),
                                   QStringLiteral("Tarifa"),
                                   QStringLiteral("Cantidad"),
                                   QStringLiteral("Total"),
                                   QStringLiteral("Operación"),
                                   QStringLiteral("Remitente"),
                                   QStringLiteral("Transportista"),
                                   QStringLiteral("Ticket"),
                                   QStringLiteral("Gastos")};
    return section >= 0 && section < heads.size() ? heads[section] : QVariant();
}

// Both the display role and the tooltips take their text from here. `Abrir` has no case and gives
// an empty string, so its cell is only an icon.
QString ServiciosListModel::cellTextOf(const Servicio &s, int column) const
{
    switch (column) {
    case Expediente: return f::codigo(s);
    case Fecha: return f::fecha(s);
    case Cliente: return f::cliente(s);
    case Ejecutora: return f::ejecutora(s, m_nombres);
    case Ruta: return f::ruta(s);
    case MontoFlete: return f::montoFlete(s);
    case Tarifa: return f::tarifaTabla(s);
    case Cantidad: return f::cantidadTabla(s);
    case Total: return f::total(s);
    case Operacion: return f::operativoLabel(s);
    case Remitente: return f::statusTooltip(s.estadoRemitente);
    case Transportista: return f::statusTooltip(s.estadoTransportistaEtiquetaUi());
    case Ticket: return f::statusTooltip(s.estadoTicketPeso);
    case Gastos: return f::gastosRecurrentesLabel(s);
    default: return {};
    }
}

QString ServiciosListModel::cellTooltipOf(const Servicio &s, int column) const
{
    // The status columns show the same words in cell and tooltip; the tooltip adds which status it
    // is. Columns without a case return an empty string, which cellData turns into an invalid
    // QVariant so that no tooltip appears.
    const QString text = cellTextOf(s, column);
    switch (column) {
    case Abrir: return QStringLiteral("Clic para abrir detalle");
    case Operacion: return QStringLiteral("Operación: ") + text;
    case Remitente: return QStringLiteral("Remitente: ") + text;
    case Transportista: return QStringLiteral("Transportista: ") + text;
    case Ticket: return QStringLiteral("Ticket: ") + text;
    case Gastos: return QStringLiteral("Gastos recurrentes: ") + text;
    default: return {};
    }
}

QVariant ServiciosListModel::cellData(const Servicio &s, int column, int role) const
{
    // The card column is split off first because the same roles mean other things there: the
    // display role is the client's name, for example, and not a cell text.
    if (column == Card)
        return cardData(s, role);
    switch (role) {
    case Qt::DisplayRole: return cellTextOf(s, column);
    case Qt::ToolTipRole: {
        const QString tip = cellTooltipOf(s, column);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole: {
        const QWidget *context = m_context.data();
        // Each case that leaves the switch by `break` has set the mark, and the others return. A
        // new case must do one or the other, because the mark is dereferenced right after the
        // switch.
        std::optional<ServicioMark> mark;
        switch (column) {
        case Abrir: {
            const KorvanThemeData t = KorvanTheme::of(context);
            // A scheme without a valid tertiary colour falls back to the secondary one.
            const QColor c = t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary;
            return markIcon(QStringLiteral("chevron_right_rounded"), c);
        }
        case Operacion: mark = servicioMark(context, f::operativoMarca(s), false); break;
        case Remitente: mark = servicioMark(context, f::statusMarca(s.estadoRemitente), false); break;
        case Transportista: mark = servicioMark(context, f::statusMarca(s.estadoTransportistaEtiquetaUi()), false); break;
        case Ticket: mark = servicioMark(context, f::statusMarca(s.estadoTicketPeso), false); break;
        case Gastos: mark = servicioMark(context, f::gastosRecurrentesMarca(s), false); break;
        default: return {};
        }
        return markIcon(mark->icon, mark->color);
    }
    case Qt::TextAlignmentRole:
        if (column == MontoFlete || column == Total)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant ServiciosListModel::cardData(const Servicio &s, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return f::cliente(s);
    case ModuleDataMasterListDelegate::TitleMetaRole: return f::fecha(s);
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("oper_servicios");
    case ModuleDataMasterListDelegate::BelowTitleRole:
        return QStringList{f::lineaEjecutoraCodigo(s, m_nombres), f::lineaCantidadFlete(s)};
    case ModuleDataMasterListDelegate::BelowTitleTrailingRole: return f::total(s);
    case Qt::ToolTipRole: return QStringLiteral("Total factura");
    case ModuleDataMasterListDelegate::ChipsRole: {
        const QWidget *context = m_context.data();
        // Passing true asks servicioMark for the card form of the icon, where the table cells pass
        // false.
        const auto chip = [context](const QString &label, f::Marca marca) {
            const ServicioMark mark = servicioMark(context, marca, true);
            return QVariantMap{{QStringLiteral("label"), label},
                               {QStringLiteral("icon"), mark.icon},
                               {QStringLiteral("color"), mark.color}};
        };
        return QVariantList{chip(QStringLiteral("Operaciones"), f::operativoMarca(s)),
                            chip(QStringLiteral("Remitente"), f::statusMarca(s.estadoRemitente)),
                            chip(QStringLiteral("Transportista"), f::statusMarca(s.estadoTransportistaEtiquetaUi())),
                            chip(QStringLiteral("Peso"), f::statusMarca(s.estadoTicketPeso)),
                            chip(f::gastosRecurrentesLabel(s), f::gastosRecurrentesMarca(s))};
    }
    default: return {};
    }
}

// One cell's text as drawText(rect, align, elided) lays it out: a single
// line at the top-left of its box, placed in the cell by the same rules.
struct ServiciosTableCellDelegate::Line
{
    QString text;
    // The box width the text was elided for. Another width can need another elision, so paint()
    // compares it before using the line again.
    int width = 0;
    QTextLayout layout;
    double naturalWidth = 0;
    double height = 0;
};

// Lines are inserted at QCache's default cost of 1, so the limit of 4096 is a number of cells.
ServiciosTableCellDelegate::ServiciosTableCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_lines(kMaxLines)
{
    if (auto *widget = qobject_cast<QWidget *>(parent))
        followKorvanTheme(widget, [this] { clearLines(); });
}

// Defined here, where `Line` is a complete type: destroying the cache deletes its lines, and the
// header only declares the struct.
ServiciosTableCellDelegate::~ServiciosTableCellDelegate() = default;

void ServiciosTableCellDelegate::clearLines() const
{
    m_lines.clear();
}

// Ties the kept texts to one model. Record ids of another model could match the old keys, so a
// change of model drops the old connections and empties the cache before the new one is followed.
void ServiciosTableCellDelegate::keepUpWith(const QAbstractItemModel *model) const
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    clearLines();
    m_model = model;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, [this] { clearLines(); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                const auto *records = qobject_cast<const RecordListModelBase *>(m_model.data());
                // Single removal needs record ids and a moderate range. Rows 0 to 4095 make 4096
                // and are removed cell by cell; one row more, or a model that is not a record
                // list, empties the whole cache instead.
                if (!records || bottomRight.row() - topLeft.row() + 1 > kMaxLines) {
                    clearLines();
                    return;
                }
                // The keys hold ids and not row numbers, so rows that merely move keep their
                // texts, and inserts and removals need no handler here. Texts of departed records
                // stay until they are pushed out.
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
                        m_lines.remove({records->recordIdAt(row), column});
            });
}

void ServiciosTableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // For a cell 100 px wide at x = 0 this leaves 8 to 91. Without an icon the text box starts at
    // 8 and is 91 - 8 = 83 px wide; after a 20 px icon it starts at 8 + 20 + 6 = 34 and is 57 px
    // wide.
    const QRect cell = option.rect.adjusted(8, 0, -8, 0);
    int left = cell.left();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const int side = index.column() == ServiciosListModel::Abrir ? 22 : 20;
        icon.paint(painter, QRect(left, cell.center().y() - side / 2, side, side));
        left += side + 6;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const QRect textRect(left, cell.top(), std::max(0, cell.right() - left), cell.height());
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    // A model that gives no alignment yields 0, which is read as left and vertically centred.
    const int align = alignment ? alignment : int(Qt::AlignLeft | Qt::AlignVCenter);
    const auto *records = qobject_cast<const RecordListModelBase *>(index.model());
    // The kept lines below cover only left or right aligned, vertically centred, left-to-right
    // text of a model with record ids. Anything else is elided and drawn afresh each time by
    // drawText.
    if (!records || (align & (Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom))
        || painter->layoutDirection() != Qt::LeftToRight) {
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(textRect, align, option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
        return;
    }
    // This has to come before the lookup, since it may empty the cache; a line fetched earlier
    // would then be a dangling pointer.
    keepUpWith(index.model());
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Elision and glyph positions depend on the font and the device's pixel ratio, so a change in
    // either makes all kept lines useless at once.
    if (option.font != m_font || dpr != m_dpr) {
        clearLines();
        m_font = option.font;
        m_dpr = dpr;
    }
    const QPair<qint64, int> key(records->recordIdAt(index.row()), index.column());
    Line *line = m_lines.object(key);
    // dataChanged already removes altered cells; comparing text and width also catches a resized
    // column and a text that changed in any other way. A line found but outdated stays owned by
    // the cache until insert() below replaces and deletes it.
    if (!line || line->text != text || line->width != textRect.width()) {
        line = new Line;
        line->text = text;
        line->width = textRect.width();
        line->layout.setText(option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        line->layout.setFont(option.font);
        // Without this QTextLayout drops most of its shaping data at endLayout(), and every draw
        // would have to work it out again.
        line->layout.setCacheEnabled(true);
        QTextOption textOption;
        textOption.setTextDirection(Qt::LeftToRight);
        line->layout.setTextOption(textOption);
        line->layout.beginLayout();
        QTextLine laid = line->layout.createLine();
        if (laid.isValid()) {
            // The text is already elided to the box, so the line gets a width far beyond any cell
            // to keep the layout from breaking it.
            laid.setLineWidth(0x01000000);
            laid.setPosition(QPointF(0, 0));
            line->naturalWidth = laid.naturalTextWidth();
            line->height = laid.height();
        }
        line->layout.endLayout();
        // The cache owns the line from here on. Its cost of 1 is below the limit, so it is not
        // rejected and the pointer stays usable for the drawing below; older lines may be deleted
        // to make room.
        m_lines.insert(key, line);
    }
    if (line->layout.lineCount() == 0)
        return;
    const QTextLine laid = line->layout.lineAt(0);
    const double yOffset = (textRect.height() - line->height) / 2;
    const double xOffset = (align & Qt::AlignRight) ? textRect.width() - laid.horizontalAdvance() : 0;
    const QRectF bounds(textRect.x() + (align & Qt::AlignRight ? textRect.width() - line->naturalWidth : 0),
                        textRect.y() + yOffset, line->naturalWidth, line->height);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // As drawText: clipped to the cell's text box only when the text overflows it.
    if (!QRectF(textRect).contains(bounds))
        painter->setClipRect(textRect, Qt::IntersectClip);
    laid.draw(painter, QPointF(textRect.x() + xOffset, textRect.y() + yOffset));
    painter->restore();
}
