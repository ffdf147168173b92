/*
 * Serves one set of eventual expenses to two views: the table reads the columns before Card, and
 * the card list reads column Card through the delegate's roles. cellData answers the table and
 * hands Card over to cardData; both find the expense's concept by id first and leave most wording
 * to the gastos_eventuales_vista helpers. Rows arrive through setGastos and concepts through
 * setCatalogo, independently of each other, so a row may be drawn while its concept is not found.
 * Colours and icons are made on request from the state of the expense and the theme of m_context.
 */
#include "features/modules/gastos/ui/gastos_eventuales_list_model.h"

#include "core/formatting/app_format.h"
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"
#include "features/modules/gastos/domain/gastos_fechas.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"

namespace v = gastos_eventuales_vista;

// The column count is Card + 1: table columns 0 to 7 and the card at 8 make 9. m_porId starts as
// an index over an empty list, so concepto() can dereference it before the first setCatalogo.
GastosEventualesListModel::GastosEventualesListModel(GastosAmbitoModulo ambito, QWidget *context, QObject *parent)
    : RecordSnapshotListModel([](const GastoEventual &g) { return g.idGasto; }, Card + 1, defaultIdRole, parent)
    , m_ambito(ambito)
    , m_context(context)
    , m_porId(std::make_unique<EconomicosPorId>(QList<Economico>()))
{
}

void GastosEventualesListModel::setCatalogo(const QList<Economico> &catalogo)
{
    // The lookup points into the copy held here.
    m_catalogo = catalogo;
    // Built from the member, not from the parameter, and only after the assignment above. No
    // lookup may run between the two steps, and a pointer obtained from concepto() before this
    // call must not be used after it.
    m_porId = std::make_unique<EconomicosPorId>(m_catalogo);
    rowsLookChanged();
}

const Economico *GastosEventualesListModel::concepto(const GastoEventual &g) const
{
    return m_porId->find(g.idEconomico);
}

QIcon GastosEventualesListModel::markIcon(const QString &name, const QColor &color) const
{
    return m_icons.icon(name, color);
}

// Confirmed and pending have fixed colours, while cancelled takes the error colour of the current
// theme at each call. Pending leaves the switch and reaches the last return. The table icon and
// the card chip both use this, so they agree.
QColor GastosEventualesListModel::estadoColor(const GastoEventual &g) const
{
    switch (v::estadoVisual(g)) {
    case v::EstadoVisual::confirmado: return QColor::fromRgba(0xFF22C55E);
    case v::EstadoVisual::anulado: return KorvanTheme::of(m_context.data()).scheme.error;
    case v::EstadoVisual::pendiente: break;
    }
    return QColor::fromRgba(0xFF94A3B8);
}

QVariant GastosEventualesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order must follow the Column enum, since the section number is the index: 6 gives
    // "Monto". The icon column has a blank heading.
    static const QStringList heads{QString(),
                                   QStringLiteral("Fecha"),
                                   QStringLiteral("Ejecutora"),
                                   QStringLiteral("Responsable"),
                                   QStringLiteral("Genérica"),
                                   QStringLiteral("Específica"),
                                   QStringLiteral("Monto"),
                                   QStringLiteral("Gastos")};
    // Card is section 8 while the list holds 8 texts (0 to 7), so it gets an empty value here.
    return section >= 0 && section < heads.size() ? heads[section] : QVariant();
}

QVariant GastosEventualesListModel::cellData(const GastoEventual &g, int column, int role) const
{
    // Must come before the role switch, because the card answers the same roles with other
    // content, such as a different text for DisplayRole.
    if (column == Card)
        return cardData(g, role);
    const Economico *c = concepto(g);
    const auto orDash = [](const QString &t) { return t.isEmpty() ? QStringLiteral("—") : t; };
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Fecha: return g.fechaGasto;
        case Ejecutora: return v::ejecutoraNombre(g);
        case Responsable: return v::responsableNombre(g);
        case Generica: return orDash(v::genericaDe(g, c));
        case Especifica: return orDash(v::especificaDe(g, c));
        case Monto: return formatAppCurrency(g.monto, g.moneda);
        case Gastos: return v::gastosLabel(g);
        default: return {};
        }
    case Qt::ToolTipRole:
        // Limited to the two columns that show an icon; the remaining ones answer with no tooltip.
        if (column == Abrir || column == Gastos)
            return v::estadoTooltip(g, c);
        return {};
    case Qt::DecorationRole:
        if (column == Abrir)
            return markIcon(QStringLiteral("chevron_right"), KorvanTheme::brandIconColor(m_context.data()));
        if (column == Gastos) {
            switch (v::estadoVisual(g)) {
            case v::EstadoVisual::confirmado: return markIcon(QStringLiteral("check"), estadoColor(g));
            case v::EstadoVisual::anulado: return markIcon(QStringLiteral("block"), estadoColor(g));
            case v::EstadoVisual::pendiente: return markIcon(QStringLiteral("schedule_rounded"), estadoColor(g));
            }
        }
        return {};
    case Qt::TextAlignmentRole:
        return int((column == Monto ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant GastosEventualesListModel::cardData(const GastoEventual &g, int role) const
{
    const Economico *c = concepto(g);
    switch (role) {
    case Qt::DisplayRole: {
        // The operating scope titles the card with the unit. The administrative one tries the
        // trimmed description, then the generic concept text, then a dash: a description of only
        // spaces falls through to the second.
        if (m_ambito == GastosAmbitoModulo::operativo)
            return v::ejecutoraNombre(g);
        if (const QString d = g.descripcion.trimmed(); !d.isEmpty())
            return d;
        const QString gen = v::genericaDe(g, c);
        return gen.isEmpty() ? QStringLiteral("—") : gen;
    }
    case ModuleDataMasterListDelegate::TitleMetaRole: return gastos_fechas::fmtFechaGastoEv(g.fechaGasto);
    case ModuleDataMasterListDelegate::ModuleIdRole: return gastosModuleId(m_ambito);
    case ModuleDataMasterListDelegate::BelowTitleRole: {
        const QString gen = v::genericaDe(g, c);
        const QString esp = v::especificaDe(g, c);
        QString line = gen.isEmpty() ? QStringLiteral("—") : gen;
        if (!gen.isEmpty() && !esp.isEmpty())
            line += QStringLiteral(" · ");
        if (!esp.isEmpty())
            line += esp;
        return QStringList{line};
    }
    case ModuleDataMasterListDelegate::BelowTitleTrailingRole: return formatAppCurrency(g.monto, g.moneda);
    case Qt::ToolTipRole: return QStringLiteral("Monto");
    case ModuleDataMasterListDelegate::ChipsRole: {
        const QColor badge = QColor::fromRgba(v::frecuenciaRecurrente(c) ? 0xFFFF0000 : 0xFF0EA5E9);
        // Holds one or two chips: the frequency chip needs the concept and is left out without it,
        // while the state chip is added in both cases.
        QVariantList chips;
        if (c)
            chips.append(QVariantMap{{QStringLiteral("label"), v::frecuenciaBadge(c)},
                                     {QStringLiteral("icon"), v::frecuenciaRecurrente(c) ? QStringLiteral("repeat")
                                                                                         : QStringLiteral("event")},
                                     {QStringLiteral("color"), badge}});
        // Starts as the pending icon and is replaced for the other two states.
        QString icon = QStringLiteral("schedule_rounded");
        if (v::estadoVisual(g) == v::EstadoVisual::confirmado)
            icon = QStringLiteral("check_circle_rounded");
        else if (v::estadoVisual(g) == v::EstadoVisual::anulado)
            icon = QStringLiteral("block_rounded");
        chips.append(QVariantMap{{QStringLiteral("label"), v::gastosLabel(g)},
                                 {QStringLiteral("icon"), icon},
                                 {QStringLiteral("color"), estadoColor(g)}});
        return chips;
    }
    default: return {};
    }
}
