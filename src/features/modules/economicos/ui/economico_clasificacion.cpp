/*
 * Reads the stored classification texts as a small set of fixed labels and builds the hierarchy
 * tree's rows from them. The concepts are first sorted into nested nodes, six labels deep, each
 * node counting the concepts below it. A builder then walks the nodes and adds rows only where the
 * parent is open. A row's key is the path of folded labels down to it, so a set of open keys stays
 * usable when the rows are built again.
 */
#include "features/modules/economicos/ui/economico_clasificacion.h"

#include "features/general/text_normalizers.h"

#include <algorithm>
#include <map>

namespace EconomicoClasificacion {

bool esIngreso(const Economico &e)
{
    return TextNormalizers::foldKey(e.transaccion).contains(QLatin1String("ingreso"));
}

bool esEventual(const Economico &e)
{
    return TextNormalizers::foldKey(e.frecuencia).contains(QLatin1String("eventual"));
}

bool ambitoEsAdministrativo(const QString &ambito)
{
    const QString key = TextNormalizers::foldKey(ambito);
    return key == QLatin1String("administrativo") || key == QLatin1String("administracion")
        || key.startsWith(QLatin1String("admin"));
}

// An area that does not read as administrative, a blank one included, counts as operational.
QString areaLabel(const Economico &e)
{
    return ambitoEsAdministrativo(e.ambito) ? QStringLiteral("Administración") : QStringLiteral("Operación");
}

QString transaccionLabel(const Economico &e)
{
    return esIngreso(e) ? QStringLiteral("Ingreso") : QStringLiteral("Gasto");
}

QString frecuenciaLabel(const Economico &e)
{
    return esEventual(e) ? QStringLiteral("Eventual") : QStringLiteral("Recurrente");
}

QString clasificadores(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" clasificador") : QStringLiteral(" clasificadores"));
}

} // namespace EconomicoClasificacion

namespace {

using RowLevel = EconomicoTreeRow::Level;

// std::map orders QString keys by code unit, the siblings' order.
struct Node
{
    std::map<QString, Node> children;
    // Indexes into the items, filled only on the deepest nodes.
    QList<int> leaves;
    // The concepts anywhere below this node; the root's own count stays 0.
    int count = 0;
};

// A text of spaces alone counts as missing, so such concepts share the fallback's node.
QString labelOrDefault(const std::optional<QString> &text, const QString &fallback)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// counted(1, "grupo", "s") gives "1 grupo" and counted(3, "grupo", "s") gives "3 grupos"; zero
// takes the plural too.
QString counted(int count, const QString &singular, const QString &pluralEnding)
{
    return QString::number(count) + QLatin1Char(' ') + singular + (count == 1 ? QString() : pluralEnding);
}

// The second line names the node's direct children by this word.
QString childWord(RowLevel level, int count)
{
    switch (level) {
    case RowLevel::area:
        // The plural keeps the accent as written: "transacciónes".
        return counted(count, QStringLiteral("transacción"), QStringLiteral("es"));
    case RowLevel::transaccion:
        return counted(count, QStringLiteral("frecuencia"), QStringLiteral("s"));
    case RowLevel::frecuencia:
        return counted(count, QStringLiteral("grupo"), QStringLiteral("s"));
    case RowLevel::grupo:
        return counted(count, QStringLiteral("genérica"), QStringLiteral("s"));
    case RowLevel::generica:
        return counted(count, QStringLiteral("específica"), QStringLiteral("s"));
    default:
        return {};
    }
}

// The level's part of a key. The area has none here, because node() starts its key with a prefix
// of its own.
QString keySuffix(RowLevel level)
{
    switch (level) {
    case RowLevel::transaccion:
        return QStringLiteral("/trans:");
    case RowLevel::frecuencia:
        return QStringLiteral("/frec:");
    case RowLevel::grupo:
        return QStringLiteral("/grp:");
    case RowLevel::generica:
        return QStringLiteral("/gen:");
    case RowLevel::especifica:
        return QStringLiteral("/esp:");
    default:
        return {};
    }
}

class RowBuilder
{
public:
    RowBuilder(const QList<Economico> &items, const QSet<QString> &expanded)
        : m_items(items)
        , m_expanded(expanded)
    {
    }

    // Adds the node's header and, when it is open, everything below it, depth first. The level's
    // number doubles as the depth, so the order of the enum matters.
    void node(RowLevel level, const QString &parentKey, const QString &label, const Node &n)
    {
        using namespace EconomicoClasificacion;
        const int depth = int(level);
        // A specific with a single concept gets no header: the concept's leaf takes its place at
        // the same depth.
        if (level == RowLevel::especifica && n.count == 1) {
            leaf(n.leaves.constFirst(), depth);
            return;
        }
        EconomicoTreeRow row;
        row.level = level;
        // Keys grow along the path, as in "eco:area:X/trans:Y/frec:Z" with each label folded, so
        // the same label under two parents gives two keys.
        row.depth = depth;
        row.key = level == RowLevel::area ? QStringLiteral("eco:area:") + TextNormalizers::foldKey(label)
                                       : parentKey + keySuffix(level) + TextNormalizers::foldKey(label);
        row.open = m_expanded.contains(row.key);
        row.title = label;
        switch (level) {
        case RowLevel::area:
            row.labels << (label == QStringLiteral("Administración") ? QStringLiteral("Admin") : label);
            break;
        case RowLevel::transaccion:
        case RowLevel::frecuencia:
            row.labels << label;
            break;
        default:
            break;
        }
        row.labels << clasificadores(n.count);
        // A transaction with two frequencies and five concepts reads "2 frecuencias · 5
        // clasificadores".
        row.secondLine = level == RowLevel::especifica
            ? clasificadores(n.count)
            : childWord(level, int(n.children.size())) + QStringLiteral(" · ") + clasificadores(n.count);
        // Copied out first, because the row is moved into the list before the children need its
        // key.
        const QString key = row.key;
        const bool open = row.open;
        m_rows.append(std::move(row));
        if (!open)
            return;
        if (level == RowLevel::especifica) {
            // Sorts a copy, as the node is const. The sort is stable, so concepts with equal names
            // keep the order of the items.
            QList<int> leaves = n.leaves;
            std::stable_sort(leaves.begin(), leaves.end(),
                             [this](int a, int b) { return m_items.at(a).displayName() < m_items.at(b).displayName(); });
            for (int i : leaves)
                leaf(i, depth + 1);
            return;
        }
        // The next enum value is the next level down. Specifics have returned above, so `leaf` is
        // never passed as a node's level.
        for (const auto &[childLabel, child] : n.children)
            node(RowLevel(depth + 1), key, childLabel, child);
    }

    // Moves the rows out, so it is meant to be called once, at the end.
    QList<EconomicoTreeRow> take() { return std::move(m_rows); }

private:
    void leaf(int item, int depth)
    {
        EconomicoTreeRow row;
        row.level = RowLevel::leaf;
        row.depth = depth;
        row.item = item;
        row.title = m_items.at(item).displayName();
        m_rows.append(std::move(row));
    }

    // References, not copies: the items and the open keys must outlive the builder.
    const QList<Economico> &m_items;
    const QSet<QString> &m_expanded;
    QList<EconomicoTreeRow> m_rows;
};

} // namespace

QList<EconomicoTreeRow> economicoTreeRows(const QList<Economico> &items, const QSet<QString> &expandedKeys)
{
    using namespace EconomicoClasificacion;
    Node root;
    for (int i = 0; i < items.size(); ++i) {
        const Economico &e = items.at(i);
        const QString labels[] = {areaLabel(e),
                                  transaccionLabel(e),
                                  frecuenciaLabel(e),
                                  labelOrDefault(e.grupo, QStringLiteral("(sin grupo)")),
                                  labelOrDefault(e.generica, QStringLiteral("(sin genérica)")),
                                  labelOrDefault(e.especifica, QStringLiteral("(sin específica)"))};
        Node *n = &root;
        // operator[] creates a missing node on the way down. Two concepts with the same six labels
        // bring all six counts to 2 and both end in the same deepest node.
        for (const QString &label : labels) {
            n = &n->children[label];
            ++n->count;
        }
        n->leaves.append(i);
    }
    RowBuilder builder(items, expandedKeys);
    for (const auto &[label, area] : root.children)
        builder.node(RowLevel::area, QString(), label, area);
    return builder.take();
}
