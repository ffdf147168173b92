/*
 * Keeps the rows of a table model in step with the records a source shows, telling views about
 * runs of rows rather than resetting. Two parallel lists hold, for each row, the record's index in
 * the source and its id; the index is good for one load, while the id carries a row over to the
 * next. sync() compares them with the source and reports removals, insertions and repaints in that
 * order, or hands over to applyAsLayout() when kept rows changed order or the runs are too many.
 * Both lists have to change together.
 */
#include "features/general/record_list_model.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Which entries form a longest strictly increasing run of `ranks` (the rows
// that can stay where they are while the others move).
std::vector<char> longestIncreasing(const std::vector<int> &ranks)
{
    // tailRank[k] is the smallest rank that ends a run of k + 1 entries, tailAt the entry holding
    // it, and before links an entry to its predecessor. For ranks 2, 0, 1 the 0 replaces the 2 and
    // the 1 extends it, so the last two entries are kept.
    const int n = int(ranks.size());
    std::vector<int> tailRank;
    std::vector<int> tailAt;
    std::vector<int> before(n, -1);
    for (int i = 0; i < n; ++i) {
        const auto pos = std::lower_bound(tailRank.begin(), tailRank.end(), ranks[i]) - tailRank.begin();
        if (pos > 0)
            before[i] = tailAt[pos - 1];
        if (pos == qsizetype(tailRank.size())) {
            tailRank.push_back(ranks[i]);
            tailAt.push_back(i);
        } else {
            tailRank[pos] = ranks[i];
            tailAt[pos] = i;
        }
    }
    std::vector<char> kept(n, 0);
    // The links lead from the end of the longest run back to its start, where -1 stops the walk;
    // with no ranks it never begins.
    for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = before[i])
        kept[i] = 1;
    return kept;
}

} // namespace

// At least one column is kept, so m_columns - 1 is a valid last column when changes are reported.
RecordListModelBase::RecordListModelBase(const RecordListSource &source, int columns, int idRole, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
    , m_columns(std::max(columns, 1))
    , m_idRole(idRole)
{
}

QModelIndex RecordListModelBase::index(int row, int column, const QModelIndex &parent) const
{
    return QAbstractTableModel::index(row, column, parent);
}

int RecordListModelBase::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModelBase::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant RecordListModelBase::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns)
        return {};
    // The id is answered from the model's own list, the same for every column, without asking for
    // record data.
    if (role == m_idRole)
        return m_ids.at(index.row());
    return recordData(m_rows.at(index.row()), index.column(), role);
}

int RecordListModelBase::rowOfId(qint64 id) const
{
    return int(m_ids.indexOf(id));
}

QModelIndex RecordListModelBase::indexById(qint64 id, int column) const
{
    const int row = rowOfId(id);
    return row < 0 ? QModelIndex() : index(row, column);
}

void RecordListModelBase::rowsLookChanged()
{
    if (!m_rows.isEmpty())
        emitRowsChanged({0, int(m_rows.size()) - 1});
}

void RecordListModelBase::emitRowsChanged(const Run &run)
{
    // No roles are named, which tells views that any role may have changed.
    emit dataChanged(index(run.first, 0), index(run.last, m_columns - 1));
}

void RecordListModelBase::sync()
{
    const quint64 generation = m_source.generation();
    const QList<int> &next = m_source.shown();
    // The first sync never counts as the same load, whatever generation the source reports.
    const bool sameLoad = m_synced && generation == m_generation;
    // Two empty lists compare without touching their (null) data.
    if (sameLoad && ((next.isEmpty() && m_rows.isEmpty()) || next == m_rows))
        return;

    // For each row now: its record's index among `next` records, or -1 when it goes.
    QList<int> survivor(m_rows.size(), -1);
    // A kept record that changed place: only a layout change keeps its persistent indexes.
    bool moved = false;
    // Within one load an index keeps naming the same record, so indexes can be compared directly.
    if (sameLoad) {
        // Both lists follow the same display order: one merge finds the rows kept.
        qsizetype j = 0;
        for (qsizetype p = 0; p < m_rows.size(); ++p) {
            const int rank = m_source.rankOf(m_rows.at(p));
            // The cursor in next only moves forward, so the whole merge is a single pass over both
            // lists.
            while (j < next.size() && m_source.rankOf(next.at(j)) < rank)
                ++j;
            if (j < next.size() && next.at(j) == m_rows.at(p))
                survivor[p] = m_rows.at(p);
        }
    } else if (!m_rows.isEmpty()) {
        std::vector<char> shown(size_t(m_source.recordCount()), 0);
        for (int i : next)
            shown[size_t(i)] = 1;
        std::vector<int> rows;
        std::vector<int> ranks;
        std::vector<int> indices;
        for (qsizetype p = 0; p < m_ids.size(); ++p) {
            // The indexes in m_rows belong to the earlier load, so the record is looked up again
            // by its id.
            const int index = m_source.indexOfId(m_ids.at(p));
            if (index < 0 || !shown[size_t(index)])
                continue;
            rows.push_back(int(p));
            ranks.push_back(m_source.rankOf(index));
            indices.push_back(index);
        }
        // Rows outside the longest run that kept its order have moved.
        const std::vector<char> kept = longestIncreasing(ranks);
        for (size_t k = 0; k < rows.size(); ++k) {
            if (kept[k])
                survivor[rows[k]] = indices[k];
            else
                moved = true;
        }
    }

    // The plan: runs of rows that go (in current rows) and runs that come (in final rows).
    std::vector<Run> removals;
    // Neighbouring rows that go are joined: survivors 4, -1, -1, 7 give the one run 1 to 2.
    for (qsizetype p = 0; p < survivor.size(); ++p) {
        if (survivor.at(p) >= 0)
            continue;
        if (!removals.empty() && removals.back().last == p - 1)
            removals.back().last = int(p);
        else
            removals.push_back({int(p), int(p)});
    }
    std::vector<Run> insertions;
    std::vector<char> inserted(size_t(next.size()), 0);
    {
        qsizetype k = 0;
        // The survivors in order, skipping rows that go.
        auto nextSurvivor = [&survivor, &k]() {
            while (k < survivor.size() && survivor.at(k) < 0)
                ++k;
            return k < survivor.size() ? survivor.at(k) : -1;
        };
        // Survivors stand in the same order as in next, so a mismatch means a new row. With
        // survivors 4, 7 and next 4, 5, 7, only row 1 is an insertion.
        for (qsizetype j = 0; j < next.size(); ++j) {
            if (nextSurvivor() == next.at(j)) {
                ++k;
                continue;
            }
            inserted[size_t(j)] = 1;
            if (!insertions.empty() && insertions.back().last == j - 1)
                insertions.back().last = int(j);
            else
                insertions.push_back({int(j), int(j)});
        }
    }

    // The source can only tell what changed in its last load. Going from generation 4 to 5 it can
    // be asked per record; from 4 to 6 a load was skipped, so all kept rows are repainted. This
    // has to be worked out before m_generation is overwritten.
    const bool everyKeptChanged = !sameLoad && (!m_synced || generation != m_generation + 1);
    m_generation = generation;
    m_synced = true;
    // A moved row reported as removed and inserted would lose its persistent indexes, and many
    // small runs would mean many signals; one layout change covers both cases.
    if (moved || removals.size() + insertions.size() > size_t(maxRuns)) {
        applyAsLayout(next);
        return;
    }

    // Going from the last run to the first keeps the remaining row numbers valid: removing rows 4
    // to 5 does not shift row 1.
    for (auto run = removals.rbegin(); run != removals.rend(); ++run) {
        beginRemoveRows({}, run->first, run->last);
        m_rows.remove(run->first, run->last - run->first + 1);
        m_ids.remove(run->first, run->last - run->first + 1);
        endRemoveRows();
    }
    // The rows that stay now name their records in the current load.
    {
        // After the removals exactly the survivors are left, in order. Their ids are unchanged, so
        // only the indexes are rewritten.
        qsizetype row = 0;
        for (int index : survivor)
            if (index >= 0)
                m_rows[row++] = index;
    }
    // These runs are in final row numbers, so they go in from first to last: by then everything
    // above a run is already in place.
    for (const Run &run : insertions) {
        beginInsertRows({}, run.first, run.last);
        for (int j = run.first; j <= run.last; ++j) {
            m_rows.insert(j, next.at(j));
            m_ids.insert(j, m_source.idAt(next.at(j)));
        }
        endInsertRows();
    }
    if (sameLoad)
        return;
    // Rows that stayed but whose record changed are repainted.
    std::optional<Run> changed;
    const auto flush = [this, &changed] {
        if (changed)
            emitRowsChanged(*changed);
        changed.reset();
    };
    // Row j now shows next.at(j). Neighbouring repaints are joined, so changed rows 2, 3 and 5
    // send two signals: 2 to 3, and 5.
    for (qsizetype j = 0; j < next.size(); ++j) {
        const bool repaint = !inserted[size_t(j)] && (everyKeptChanged || m_source.changedInLastLoad(next.at(j)));
        if (!repaint) {
            flush();
            continue;
        }
        if (changed)
            changed->last = int(j);
        else
            changed = Run{int(j), int(j)};
    }
    // A run that reaches the last row has no unchanged row after it to send it.
    flush();
}

// Replaces all rows in one layout change and points persistent indexes, such as a view's
// selection, at the new rows of their records.
void RecordListModelBase::applyAsLayout(const QList<int> &next)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because views may create persistent indexes in response to it. The
    // ids have to be collected before m_ids is overwritten below.
    const QModelIndexList before = persistentIndexList();
    QList<qint64> idsBefore;
    idsBefore.reserve(before.size());
    for (const QModelIndex &index : before)
        idsBefore.append(m_ids.at(index.row()));

    m_rows = next;
    m_ids.resize(next.size());
    for (qsizetype j = 0; j < next.size(); ++j)
        m_ids[j] = m_source.idAt(next.at(j));

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype p = 0; p < before.size(); ++p) {
        const int record = m_source.indexOfId(idsBefore.at(p));
        const int rank = record < 0 ? -1 : m_source.rankOf(record);
        QModelIndex moved;
        if (rank >= 0) {
            // `next` is in display order: find the record's row by its rank.
            const auto at = std::lower_bound(next.cbegin(), next.cend(), rank,
                                             [this](int index, int r) { return m_source.rankOf(index) < r; });
            // The search gives only the place where the rank would be; the comparison confirms
            // that the record is really shown.
            if (at != next.cend() && *at == record)
                moved = createIndex(int(at - next.cbegin()), before.at(p).column());
        }
        // Something is appended even for a record that is gone, an invalid index, because both
        // lists must match entry by entry.
        after.append(moved);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
