/*
 * Turns category values into filter keys and a list of such keys into a donut. Matching and
 * labelling both go through the same key rule, so values that differ in case or outer spaces fall
 * into one category. The donut groups the keys with the facet engine, takes counts and card from
 * those groups, and then derives its slices and centre from the card.
 */
#include "features/modules/reportes/domain/reportes_kpi_categoria.h"

// " Grupo A " becomes "v:grupo a". The prefix keeps a real value spelled "__sin__" apart from a
// blank one, as it becomes "v:__sin__".
QString ReportesKpiCategoria::keyOf(const std::optional<QString> &value)
{
    const QString t = value.value_or(QString()).trimmed();
    return t.isEmpty() ? kSin : QStringLiteral("v:") + t.toLower();
}

// The selection must already be a key, since only the row's value is converted; no selection
// accepts every row.
bool ReportesKpiCategoria::matches(const std::optional<QString> &value, const std::optional<QString> &selectedKey)
{
    return !selectedKey || keyOf(value) == *selectedKey;
}

QString ReportesKpiCategoria::labelOf(const QString &key, const QList<std::optional<QString>> &samples,
                                      const QString &emptyLabel)
{
    if (key == kSin)
        return emptyLabel;
    // Samples give back the original casing that the key lost. The blank key has already returned,
    // so a sample that matches here holds a value and can be dereferenced.
    for (const std::optional<QString> &s : samples)
        if (keyOf(s) == key)
            return s->trimmed();
    // "v:grupo a" yields "grupo a", in lower case; a bare "v:" is returned as it is instead of as
    // an empty label.
    if (key.startsWith(QLatin1String("v:")) && key.size() > 2)
        return key.mid(2);
    return key;
}

ReportesKpiDonutView ReportesKpiCategoria::buildView(facets::Argb accent, facets::Argb neutral,
                                                     const QStringList &keys,
                                                     std::function<QString(const QString &)> labelFor,
                                                     const QList<facets::Argb> &palette,
                                                     const std::optional<QString> &selectedKey)
{
    // The rows are their keys.
    facets::Facet<QString, QString> f;
    f.key = QStringLiteral("categoria");
    f.palette = palette;
    f.todosValue = kTodos;
    f.rankColors = true;
    f.sliceLimit = kRebanadas;
    f.menuOrder = facets::Facet<QString, QString>::MenuOrder::byWeight;
    f.menuLimit = kMenu;
    f.filterLeadsAtZero = true;
    f.keyOf = [](const QString &k) { return k; };
    f.labelOf = [labelFor](const QString &k, const QString *) { return labelFor(k); };

    const facets::Slice<QString> rows = facets::pointersOf(keys);
    const auto groups = facets::detail::group(f, rows);
    ReportesKpiDonutView v;
    v.accent = accent;
    v.hasSelection = selectedKey.has_value();
    v.labelFor = labelFor;
    v.card = facets::detail::cardOf(f, rows.size(), groups, selectedKey, neutral);
    // Weights are fixed-point decimals, so dividing by the units of one gives whole rows.
    for (const auto *g : facets::detail::byWeight(groups))
        v.counts.append({g->key, qsizetype(g->weight.units() / Decimal::kUnitsPerOne)});
    // Leaves the slices unset and returns before the percentage below would divide by zero rows.
    if (keys.isEmpty()) {
        v.centerLabel = QStringLiteral("—");
        return v;
    }
    const Decimal n = Decimal::fromInteger(keys.size());
    QList<ReportesKpiSlice> slices;
    if (selectedKey) {
        // Multiplying before dividing leaves any rounding to the last step: 3 of 12 rows give 300
        // / 12 = 25. The rest is taken as 100 minus that, 75, so both slices add up to 100.
        const Decimal share = groups.weight(*selectedKey) * 100;
        const Decimal pct = share.dividedBy(n);
        // A chosen key without rows takes the accent, because the card's first segment is read
        // only when the key has a group.
        const facets::Argb highlight = groups.find(*selectedKey) ? v.card.segments->at(0).color : accent;
        slices = {{highlight, pct}, {neutral, Decimal::fromInteger(100) - pct}};
    } else if (v.card.segments) {
        // The engine's slices, in rank colours, weighed by their rows.
        for (qsizetype i = 0; i < v.card.segments->size(); ++i)
            slices.append({v.card.segments->at(i).color, Decimal::fromInteger(v.counts.at(i).second)});
    }
    v.slices = slices;
    v.centerLabel = v.card.leader ? v.card.leader->label : QStringLiteral("—");
    v.centerPct = v.card.leader ? v.card.leader->share : 0;
    return v;
}

// In each style the accent is also the first palette colour, and the four colours match the limit
// of four slices.
ReportesIdentificacionEstilo ReportesKpiCategoria::estilo(ReportesIdentificacion card)
{
    switch (card) {
    case ReportesIdentificacion::cliente:
        return {QStringLiteral("Cliente"), QStringLiteral("Sin cliente"), 0xFF0EA5E9,
                {0xFF0EA5E9, 0xFF0284C7, 0xFF38BDF8, 0xFF0369A1}};
    case ReportesIdentificacion::ejecutora:
        return {QStringLiteral("Ejecutora"), QStringLiteral("Sin ejecutora"), 0xFFFF0000,
                {0xFFFF0000, 0xFFDC2626, 0xFFF87171, 0xFFB91C1C}};
    case ReportesIdentificacion::grupo:
        return {QStringLiteral("Grupo"), QStringLiteral("Sin grupo"), 0xFFA855F7,
                {0xFFA855F7, 0xFF9333EA, 0xFFC084FC, 0xFF7E22CE}};
    case ReportesIdentificacion::generica:
        return {QStringLiteral("Genérica"), QStringLiteral("Sin genérica"), 0xFFEC4899,
                {0xFFEC4899, 0xFFDB2777, 0xFFF472B6, 0xFFBE185D}};
    // Leaves the switch for the return below, so a value outside the listed cases also gets a
    // style.
    case ReportesIdentificacion::especifica:
        break;
    }
    return {QStringLiteral("Específica"), QStringLiteral("Sin específica"), 0xFF06B6D4,
            {0xFF06B6D4, 0xFF0891B2, 0xFF22D3EE, 0xFF0E7490}};
}
