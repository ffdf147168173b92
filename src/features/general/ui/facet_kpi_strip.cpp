/*
 * Shows metric and donut cards in one scrolling row and keeps them in step with the data last
 * given to mostrar(). That data is stored first, then aplicar() compares a key of the row's
 * structure with the one it was built from: an equal key means new figures in the existing cards,
 * a different one means a new row from rehacer(). While a donut's menu is open nothing is touched;
 * the change is marked as pending and runs after the menu has closed. A resize goes the same way,
 * since the card sizes follow the window's width.
 */
#include "features/general/ui/facet_kpi_strip.h"

#include "features/general/ui/facet_donut_card.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"

#include <QBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

FacetKpiStrip::FacetKpiStrip(const QString &nombre, std::function<void()> onLimpiarFiltros, QWidget *parent)
    : QWidget(parent)
    , m_nombre(nombre)
    , m_onLimpiar(std::move(onLimpiarFiltros))
{
    setObjectName(nombre + QStringLiteral("Strip"));
    auto *layout = new QVBoxLayout(this);
    // The gap above the row also holds the clear button, which stands out over its top.
    layout->setContentsMargins(0, FinancialKpiClearFiltersButton::diameter / 2 + 2, 0, 0);
}

void FacetKpiStrip::guardarScroll()
{
    if (m_overlay)
        if (auto *row = qobject_cast<QAbstractScrollArea *>(m_overlay->row()))
            m_scroll[m_slot] = row->horizontalScrollBar()->value();
}

// The data is stored even when an open menu holds the row back, so several calls made meanwhile
// end in one update with the latest figures.
void FacetKpiStrip::mostrar(int slot, QList<Metrica> metricas, QList<Donut> donuts, bool filtrosActivos)
{
    if (slot != m_slot)
        guardarScroll();
    m_slot = slot;
    m_metricas = std::move(metricas);
    m_donuts = std::move(donuts);
    m_activos = filtrosActivos;
    aplicar();
}

// Goes by the title the card shows now; if two cards share a title, the first in the row is
// returned.
FinancialKpiDonutFilterCard *FacetKpiStrip::donut(const QString &title) const
{
    for (FinancialKpiDonutFilterCard *d : m_donutViews)
        if (d->fields().title == title)
            return d;
    return nullptr;
}

// Joins what cannot be changed in place: slot, card sizes, each metric's title, icon, colour and
// highlight, and each donut's key. Values, details and slices are left out on purpose of the
// comparison, so new figures alone do not rebuild the row. Anything new that rehacer() fixes when
// it makes a metric card belongs in here too.
QString FacetKpiStrip::estructura() const
{
    const FinancialKpiCardSizes m = FinancialKpiTheme::cardSizes(KorvanTheme::windowSize(this).width());
    QStringList key{QString::number(m_slot), QString::number(m.cardWidth), QString::number(m.cardHeight),
                    m.compact ? QStringLiteral("c") : QStringLiteral("w")};
    for (const Metrica &x : m_metricas)
        key << x.title << x.icon << x.color.name(QColor::HexArgb) << QString::number(x.destacado);
    for (const Donut &d : m_donuts)
        key << d.card.key;
    // The control character keeps neighbouring parts apart: without it "1" and "23" would join to
    // the same key as "12" and "3".
    return key.join(QChar(0x1f));
}

void FacetKpiStrip::aplicar()
{
    // A card's menu belongs to its card: a row changed under an open menu
    // would take the choice from the user's hands.
    if (m_menu && m_menu->isVisible()) {
        m_pendiente = true;
        return;
    }
    m_pendiente = false;
    const QString key = estructura();
    if (!m_overlay || key != m_estructura) {
        m_estructura = key;
        rehacer();
        return;
    }
    // An equal key means the same cards in the same order, so views and data are matched by index.
    for (qsizetype i = 0; i < m_metricaViews.size() && i < m_metricas.size(); ++i) {
        m_metricaViews[i]->setValue(m_metricas[i].value);
        m_metricaViews[i]->setDetail(m_metricas[i].detalle);
    }
    for (qsizetype i = 0; i < m_donutViews.size() && i < m_donuts.size(); ++i) {
        FinancialKpiDonutFilterCardFields f = facetDonutFields(m_donuts[i].card, m_donuts[i].onSelected);
        // A donut without rows has sinDatos true; with vacioComoLider set this gives true &&
        // false, so the card shows its leader instead.
        f.sinDatos = f.sinDatos && !m_donuts[i].vacioComoLider;
        // facetDonutFields() leaves the sizes unset and setFields() receives a whole new set, so
        // they are filled in on each update.
        f.width = m_metrics.cardWidth;
        f.height = m_metrics.cardHeight;
        f.compact = m_metrics.compact;
        m_donutViews[i]->setFields(std::move(f));
    }
    m_overlay->setActive(m_activos);
}

void FacetKpiStrip::rehacer()
{
    if (m_overlay) {
        guardarScroll();
        m_overlay->hide();
        layout()->removeWidget(m_overlay);
        // Deleted later rather than at once, because the call may come from a handler of this very
        // row, such as the clear button or a donut's choice.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    // The views belong to the row being dropped; left in the lists, donut() could hand out a card
    // about to be deleted.
    m_metricaViews.clear();
    m_donutViews.clear();
    const FinancialKpiCardSizes m = FinancialKpiTheme::cardSizes(KorvanTheme::windowSize(this).width());
    m_metrics = m;
    QList<QWidget *> cards;
    for (const Metrica &x : std::as_const(m_metricas)) {
        KorvanSurface *card = FinancialKpiTheme::glassMetric(this, m.compact, x.icon, x.color, x.title, x.value,
                                                             m.cardWidth, m.cardHeight, x.destacado, x.detalle);
        m_metricaViews << qobject_cast<FinancialKpiMetricContent *>(card->child());
        cards << card;
    }
    for (const Donut &d : std::as_const(m_donuts)) {
        FinancialKpiDonutFilterCardFields f = facetDonutFields(d.card, d.onSelected);
        f.sinDatos = f.sinDatos && !d.vacioComoLider;
        f.width = m.cardWidth;
        f.height = m.cardHeight;
        f.compact = m.compact;
        FinancialKpiDonutFilterCard *card = FinancialKpiTheme::donutFilterCard(this, std::move(f));
        card->setObjectName(m_nombre + QLatin1Char('_') + d.card.key);
        connect(card, &FinancialKpiDonutFilterCard::menuOpened, this, &FacetKpiStrip::seguirMenu);
        m_donutViews << card;
        cards << card;
    }
    for (QWidget *card : std::as_const(cards))
        card->setFixedSize(m.cardWidth, m.cardHeight);
    FinancialKpiRow *row = FinancialKpiTheme::rowHScroll(cards, this);
    // One gap between neighbours, a double one after the metric cards.
    if (auto *box = qobject_cast<QBoxLayout *>(row->widget() ? row->widget()->layout() : nullptr))
        for (qsizetype i = 1; i < cards.size(); ++i)
            box->insertSpacing(box->indexOf(cards[i]), i == m_metricas.size() ? 2 * m.gap : m.gap);
    m_overlay = FinancialKpiTheme::kpiRowWithClearOverlay(this, row, [this] {
        if (m_onLimpiar)
            m_onLimpiar();
    }, m_activos, m.compact ? 0 : 12);
    layout()->addWidget(m_overlay);
    m_overlay->show();
    row->horizontalScrollBar()->setValue(m_scroll.value(m_slot));
}

void FacetKpiStrip::seguirMenu(QMenu *menu)
{
    // A QPointer, which turns null by itself when the menu is destroyed, so aplicar() can test it
    // at any time.
    m_menu = menu;
    // A choice hides the menu before it reaches the screen; a change that
    // waited for it runs once the menu is gone.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // If the choice itself has already led to an update, aplicar() has cleared the mark
            // and there is nothing left to do.
            if (m_pendiente)
                aplicar();
        });
    });
}

void FacetKpiStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the first mostrar() there is no row to adapt. Afterwards the key changes when the
    // window's width gives other card sizes, so most steps of a drag cost no more than building
    // the key.
    if (m_overlay && estructura() != m_estructura)
        aplicar();
}
