/*
 * Turns services into the texts, icons, colours and tooltips that a table and a card list draw
 * from one model. Requests enter through cellData: the Card column goes on to cardData, and the
 * other columns are answered there by role. The wording and figures come from the
 * gastos_recurrentes_vista helpers, while this code picks the role, the alignment and the dash for
 * missing text. Unit names come from a lookup kept beside the records, so setEjecutoras has to
 * repaint the rows itself when that lookup is replaced.
 */
#include "features/modules/gastos/ui/gastos_recurrentes_list_model.h"

#include "features/modules/gastos/domain/gastos_fechas.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

namespace rv = gastos_recurrentes_vista;

namespace {

// Absent, empty and blank-only texts all end as the same dash: "  " is trimmed to nothing and
// gives "—", while " A1 " gives "A1".
QString trimmedOrDash(const std::optional<QString> &text)
{
    const QString t = text.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

QString fechaServicioTexto(const Servicio &s)
{
    return s.fechaServicio ? gastos_fechas::fmtDate(*s.fechaServicio) : QStringLiteral("—");
}

QString estadoTooltip(const Servicio &s)
{
    return QStringLiteral("Gastos recurrentes: ") + rv::labelEstadoGastosRecurrentes(s);
}

// Label, description, icon and colour come together from the service's mode and its
// requiereResolucionDetraccion flag, so the table cell and the card chip cannot disagree.
rv::DetraccionPresentacion detraccionDe(const Servicio &s)
{
    return rv::DetraccionPresentacion::fromModo(s.modoDetraccion, s.requiereResolucionDetraccion);
}

} // namespace

// Rows are told apart by idServicio. The column count is Card + 1, which is 13: the table columns
// 0 to 11 and the card column at 12.
GastosRecurrentesListModel::GastosRecurrentesListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const Servicio &s) { return s.idServicio; }, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

void GastosRecurrentesListModel::setEjecutoras(const QList<::Ejecutora> &ejecutoras)
{
    m_ejecutoras = rv::EjecutorasPorId(ejecutoras);
    // The records stay the same here, so without this call the views would keep the old unit names
    // on screen.
    rowsLookChanged();
}

QIcon GastosRecurrentesListModel::markIcon(const QString &name, const QColor &color) const
{
    return m_icons.icon(name, color);
}

// The table mark and the card chip share this colour. pendiente leaves the switch for the fixed
// neutral colour at the end, and asignado is the one state whose colour is asked from the theme.
QColor GastosRecurrentesListModel::estadoColor(const Servicio &s) const
{
    switch (rv::estadoGastosRecurrentes(s)) {
    case rv::EstadoRecurrente::confirmado: return QColor::fromRgba(0xFF22C55E);
    case rv::EstadoRecurrente::asignado: return KorvanTheme::statusPendingBase(m_context.data());
    case rv::EstadoRecurrente::pendiente: break;
    }
    return QColor::fromRgba(0xFF94A3B8);
}

QVariant GastosRecurrentesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column headings are supplied; row headings get an empty value.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::ToolTipRole) {
        if (section == Recurrente)
            return QStringLiteral("Suma de gastos recurrentes operativos asignados al servicio");
        if (section == Utilidad)
            return QStringLiteral("Utilidad operativa (total − recurrentes − detracción empresa)");
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        // Amount headers stand over their right-aligned figures.
        const bool monto = section == MontoFlete || section == Total || section == Recurrente || section == Utilidad;
        return int((monto ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    // The position in this list is the Column value, so the order must follow the enum: index 6 is
    // MontoFlete and reads "Monto flete". Index 0 is blank for the arrow column, and Card, 12,
    // falls past the twelve entries and gets no heading.
    static const QStringList heads{QString(),
                                   QStringLiteral("Expediente"),
                                   QStringLiteral("Fecha"),
                                   QStringLiteral("Cliente"),
                                   QStringLiteral("Ejecutora"),
                                   QStringLiteral("Ruta"),
                                   QStringLiteral("Monto flete"),
                                   QStringLiteral("Total"),
                                   QStringLiteral("Recurrente"),
                                   QStringLiteral("Uti. operativa"),
                                   QStringLiteral("Estado"),
                                   QStringLiteral("Detracción")};
    return section >= 0 && section < heads.size() ? heads[section] : QVariant();
}

QVariant GastosRecurrentesListModel::cellData(const Servicio &s, int column, int role) const
{
    // The card answers some of the same roles with other content, so it leaves before the switches
    // that expect a table column.
    if (column == Card)
        return cardData(s, role);
    // One test decides the text, tooltip, icon and colours of the Detraccion cell, so they appear
    // or are missing together.
    const bool conDetraccion = rv::debeMostrarDetraccionResolucion(s);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Expediente: return trimmedOrDash(s.codigo);
        case Fecha: return fechaServicioTexto(s);
        case Cliente: return trimmedOrDash(s.clienteNombre);
        case Ejecutora: return rv::labelEjecutoraServicioRec(m_ejecutoras, s);
        case Ruta: return rv::shortRuta(s);
        case MontoFlete: return rv::fmtMontoFlete(s);
        case Total: return rv::fmtTotal(s);
        case Recurrente: return rv::fmtMontoRecurrente(s);
        case Utilidad: return rv::fmtUtilidadOperativa(s);
        case Estado: return rv::labelEstadoGastosRecurrentes(s);
        case Detraccion: return conDetraccion ? detraccionDe(s).label : QStringLiteral("—");
        default: return {};
        }
    case Qt::ToolTipRole:
        switch (column) {
        case Abrir: return QStringLiteral("Clic para abrir detalle");
        case Estado: return estadoTooltip(s);
        case Detraccion: return conDetraccion ? detraccionDe(s).descripcion : QVariant();
        default: return {};
        }
    case Qt::DecorationRole:
        if (column == Abrir)
            return markIcon(QStringLiteral("chevron_right"), KorvanTheme::brandIconColor(m_context.data()));
        if (column == Estado)
            return markIcon(rv::iconoEstadoTabla(rv::estadoGastosRecurrentes(s)), estadoColor(s));
        return {};
    case Qt::TextAlignmentRole:
        switch (column) {
        case MontoFlete:
        case Total:
        case Recurrente:
        case Utilidad: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    // These three roles feed ModuleInlineStatusCellDelegate and are filled only for a Detraccion
    // cell with something to show; any other cell gets an empty value.
    case ModuleInlineStatusCellDelegate::StatusIconRole:
        return column == Detraccion && conDetraccion ? detraccionDe(s).icon : QVariant();
    case ModuleInlineStatusCellDelegate::StatusColorRole:
        return column == Detraccion && conDetraccion ? QColor::fromRgba(detraccionDe(s).color) : QVariant();
    case ModuleInlineStatusCellDelegate::StatusLabelColorRole:
        return column == Detraccion && conDetraccion ? KorvanTheme::of(m_context.data()).scheme.onSurface : QVariant();
    default: return {};
    }
}

QVariant GastosRecurrentesListModel::cardData(const Servicio &s, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return trimmedOrDash(s.clienteNombre);
    case ModuleDataMasterListDelegate::TitleMetaRole: return fechaServicioTexto(s);
    case ModuleDataMasterListDelegate::ModuleIdRole: return gastosModuleId(GastosAmbitoModulo::operativo);
    // Two lines go under the title, and BelowTitleLineTrailingRole answers with two entries in the
    // same order. A line added here needs its partner there.
    case ModuleDataMasterListDelegate::BelowTitleRole: {
        const QString unidad = rv::labelEjecutoraServicioRec(m_ejecutoras, s);
        const QString codigo = s.codigo.value_or(QString()).trimmed();
        // The separator only between a unit and a code.
        QString linea = unidad;
        if (unidad != QStringLiteral("—") && !codigo.isEmpty())
            linea += QStringLiteral(" · ");
        linea += codigo.isEmpty() ? QStringLiteral("—") : codigo;
        return QStringList{linea, QStringLiteral("Utilidad operativa")};
    }
    case ModuleDataMasterListDelegate::BelowTitleLineTrailingRole: {
        const QString recurrente = rv::fmtMontoRecurrente(s);
        // Only a figure that could be worked out is marked strong; a service without one keeps the
        // normal weight.
        const bool conUtilidad = rv::utilidadOperativaServicio(s).has_value();
        const QVariantMap utilidad{{QStringLiteral("text"), rv::fmtUtilidadOperativa(s)},
                                   {QStringLiteral("strong"), conUtilidad},
                                   {QStringLiteral("tooltip"), QStringLiteral("Utilidad operativa (total − costo operativo)")}};
        const QVariantMap asignado{{QStringLiteral("text"), recurrente},
                                   {QStringLiteral("tooltip"),
                                    QStringLiteral("Gastos recurrentes operativos asignados al servicio")}};
        // The empty first entry keeps the profit in second place, beside its own line. Leaving the
        // entry out when the amount is a dash would move the profit up to the line with the unit
        // and code.
        return QVariantList{recurrente == QStringLiteral("—") ? QVariant() : QVariant(asignado), utilidad};
    }
    // The state chip is added for every service and the second one only when the detraction test
    // passes, so the list holds one or two chips.
    case ModuleDataMasterListDelegate::ChipsRole: {
        QVariantList chips;
        chips.append(QVariantMap{{QStringLiteral("label"), rv::labelEstadoGastosRecurrentes(s)},
                                 {QStringLiteral("icon"), rv::iconoEstadoChip(rv::estadoGastosRecurrentes(s))},
                                 {QStringLiteral("color"), estadoColor(s)},
                                 {QStringLiteral("tooltip"), estadoTooltip(s)}});
        if (rv::debeMostrarDetraccionResolucion(s)) {
            const rv::DetraccionPresentacion p = detraccionDe(s);
            chips.append(QVariantMap{{QStringLiteral("label"), p.label},
                                     {QStringLiteral("icon"), p.icon},
                                     {QStringLiteral("color"), QColor::fromRgba(p.color)},
                                     {QStringLiteral("tooltip"), p.descripcion}});
        }
        return chips;
    }
    default: return {};
    }
}
