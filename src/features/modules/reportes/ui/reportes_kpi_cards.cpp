/*
 * Turns an already computed donut view into a filter card and lines up the identification cards of
 * a report. Each card passes through donutCard, which starts from the shared facet fields,
 * overrides size, tint, slices and centre figures, and wraps the menu builder.
 * appendIdentificacionCards builds a view for each category from its keys, samples and selection,
 * then places the card in the row. Nothing is kept between calls; a choice leaves through the
 * category's callback.
 */
#include "features/modules/reportes/ui/reportes_kpi_cards.h"

#include "features/general/ui/facet_donut_card.h"

#include <QAction>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QMenu>

namespace reportes_kpi_cards {

namespace {

// A menu entry is one line at most this wide.
constexpr int kAnchoEntrada = 280;

} // namespace

FinancialKpiDonutFilterCard *donutCard(QWidget *parent, bool compact, AlElegir onSelected, const QString &title,
                                       const ReportesKpiDonutView &view, double width, double height)
{
    // The handler owns the callback, so it outlives this call; with an empty callback a choice
    // does nothing.
    const auto elegir = [onSelected = std::move(onSelected)](const QVariant &value) {
        if (!onSelected)
            return;
        const QString key = value.toString();
        onSelected(key == ReportesKpiCategoria::kTodos ? std::nullopt : std::optional<QString>(key));
    };
    FinancialKpiDonutFilterCardFields f = facetDonutFields(view.card, elegir);
    f.title = title;
    f.width = width;
    f.height = height;
    f.compact = compact;
    f.tint = QColor::fromRgba(view.accent);
    f.filterActive = view.hasSelection;
    // No rows is "—" at 0 %, not a missing figure.
    f.sinDatos = false;
    // The slices come from the view alone; when it has none, the list stays empty.
    f.segments.clear();
    if (view.slices)
        for (const ReportesKpiSlice &s : *view.slices)
            f.segments.append({QColor::fromRgba(s.color), s.pct.toDouble()});
    f.valueLabel = view.centerLabel;
    f.sharePercent = view.centerPct;
    // The service's values are plain text on one line: an "&" is no mnemonic,
    // a long name ends in "…" (the whole name in its tip).
    f.menuItemsBuilder = [entradas = std::move(f.menuItemsBuilder)](QMenu *menu, QWidget *context) {
        // The entries must exist before the loop can shorten them, so the wrapped builder runs
        // first.
        entradas(menu, context);
        const QFontMetrics fm(menu->font());
        for (QAction *a : menu->actions()) {
            const QString completo = a->text();
            const QString corto = fm.elidedText(completo, Qt::ElideRight, kAnchoEntrada);
            // Shortened first and escaped after, so the width is measured on the text as shown and
            // the cut can't split a doubled "&". "A & B" is stored as "A && B" and reads "A & B"
            // in the menu.
            a->setText(QString(corto).replace(QLatin1Char('&'), QStringLiteral("&&")));
            if (corto != completo)
                a->setToolTip(completo);
        }
    };
    return FinancialKpiTheme::donutFilterCard(parent, std::move(f));
}

namespace {

FinancialKpiDonutFilterCard *tarjeta(QWidget *parent, const Identificacion &in, ReportesIdentificacion cual,
                                     const Categoria &c)
{
    const ReportesIdentificacionEstilo e = ReportesKpiCategoria::estilo(cual);
    const auto samples = c.samples;
    const QString vacio = e.vacio;
    // Holds its own copies of the samples and the empty label, so it doesn't depend on the
    // category.
    const auto labelFor = [samples, vacio](const QString &key) {
        return ReportesKpiCategoria::labelOf(key, samples, vacio);
    };
    const ReportesKpiDonutView view =
        ReportesKpiCategoria::buildView(e.accent, in.neutral, c.keys, labelFor, e.palette, c.selectedKey);
    return donutCard(parent, in.compact, c.onSelected, e.titulo, view, in.width, in.height);
}

} // namespace

QList<FinancialKpiDonutFilterCard *> appendIdentificacionCards(QBoxLayout *row, QWidget *parent,
                                                               const Identificacion &in)
{
    QList<FinancialKpiDonutFilterCard *> cards;
    const auto agregar = [&](ReportesIdentificacion cual, const Categoria &c) {
        FinancialKpiDonutFilterCard *card = tarjeta(parent, in, cual, c);
        // Without a row the cards are still created and returned, and placing them is left to the
        // caller.
        if (row) {
            row->addSpacing(8);
            row->addWidget(card);
        }
        cards.append(card);
    };
    if (in.cliente)
        agregar(ReportesIdentificacion::cliente, *in.cliente);
    agregar(ReportesIdentificacion::ejecutora, in.ejecutora);
    if (in.grupo)
        agregar(ReportesIdentificacion::grupo, *in.grupo);
    agregar(ReportesIdentificacion::generica, in.generica);
    agregar(ReportesIdentificacion::especifica, in.especifica);
    return cards;
}

} // namespace reportes_kpi_cards
