#pragma once

#include "features/general/record_list_model.h"
#include "features/registers/register_controller.h"
#include "features/registers/register_store.h"

#include <QStringList>

#include <functional>

// One row of a register list: the title and the lines under it, and an
// optional short text kept at the end of the title row (a vehicle's plate).
struct RegisterListRow
{
    QString title;
    QStringList lines;
    QString titleMeta;

    bool operator==(const RegisterListRow &) const = default;
};

// What a register list model shows: a record list source whose records are
// read as rows, made from the record when asked.
class RegisterListSource : public RecordListSourceOf<RegisterListRow>
{
public:
    virtual RegisterListRow rowAt(int index) const = 0;
    const RegisterListRow &recordAt(int index) const final
    {
        m_row = rowAt(index);
        return m_row;
    }

private:
    mutable RegisterListRow m_row;
};

// A store's active records as a search text (a controller's) narrows them.
template<typename Record, typename Related = NoRelatedRecords>
class RegisterStoreListSource : public IndexListSource<RegisterStore<Record, Related>, RegisterListSource>
{
public:
    using Store = RegisterStore<Record, Related>;
    using RowOf = std::function<RegisterListRow(const Record &)>;

    RegisterStoreListSource(const Store &store, std::function<QString()> search, RowOf rowOf)
        : IndexListSource<Store, RegisterListSource>(store)
        , m_search(std::move(search))
        , m_rowOf(std::move(rowOf))
    {
    }
    RegisterStoreListSource(const Store &store, const RegisterController &controller, RowOf rowOf)
        : RegisterStoreListSource(store, [&controller] { return controller.search(); }, std::move(rowOf))
    {
    }

    const QList<int> &shown() const override { return this->index().matching(m_search()); }
    RegisterListRow rowAt(int i) const override { return m_rowOf(this->index().items().at(i)); }

private:
    std::function<QString()> m_search;
    RowOf m_rowOf;
};

// The one-column record list of a register screen: the row's title (display
// and tooltip), its lines, its title-end text, the module and the record id.
class RegisterListModel : public RecordListModel<RegisterListRow>
{
public:
    struct Roles
    {
        int lines = Qt::UserRole + 2;
        int moduleId = Qt::UserRole + 1;
        int recordId = defaultIdRole;
        int titleMeta = Qt::UserRole + 3;
    };

    RegisterListModel(const RegisterListSource &source, QString moduleId, Roles roles, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    QVariant cellData(const RegisterListRow &row, int column, int role) const override;

private:
    QString m_moduleId;
    Roles m_roles;
};
