/*
 * Answers a register list's roles in two steps: data() serves the module id itself and passes the
 * row roles to the base model, while cellData() picks the member of the built row.
 */
#include "features/registers/register_list_model.h"

RegisterListModel::RegisterListModel(const RegisterListSource &source, QString moduleId, Roles roles, QObject *parent)
    : RecordListModel(source, 1, roles.recordId, parent)
    , m_moduleId(std::move(moduleId))
    , m_roles(roles)
{
}

QVariant RegisterListModel::data(const QModelIndex &index, int role) const
{
    // The row is also checked against rowCount(), so an index kept from before the list shrank
    // gets an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == m_roles.moduleId)
        return m_moduleId;
    // A row is made from its record when asked: only for the roles it answers.
    const bool fromRow = role == Qt::DisplayRole || role == Qt::ToolTipRole || role == m_roles.lines
        || role == m_roles.titleMeta || role == idRole();
    // Other roles, such as Qt::DecorationRole, end here without building a row.
    return fromRow ? RecordListModel::data(index, role) : QVariant();
}

QVariant RegisterListModel::cellData(const RegisterListRow &row, int, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return row.title;
    if (role == m_roles.lines)
        return row.lines;
    if (role == m_roles.titleMeta)
        return row.titleMeta;
    return {};
}
