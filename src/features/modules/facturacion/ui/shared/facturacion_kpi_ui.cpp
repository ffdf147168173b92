/*
 * Builds the strip of indicator cards above billing lists: metric tiles, donut filter cards with
 * their menus, and the toolbar that holds them. Data first becomes a facet or view card, which is
 * copied into the fields of a donut card; a menu choice travels back as a QVariant, is converted
 * to the filter's own type and reaches the caller's callback. A changed strip is not updated card
 * by card but replaced whole, the old one being hidden and deleted later. Metric tiles also carry
 * their texts as properties, which lets them be looked up by title.
 */
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"

#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/korvan_panels.h"

#include <QAction>
#include <QFontMetrics>
#include <QPointer>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Menus of client names stay narrow enough to sit beside the card.
constexpr int kKpiMenuLabelWidth = 260;

// Created without a parent, so whoever receives the row has to take it in. Mouse events pass
// through it, leaving the gap between cards inert.
QWidget *kpiSpacer(int width)
{
    auto *s = new QWidget;
    s->setFixedSize(width, 1);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    return s;
}

} // namespace

// The outline colour is made translucent, slightly stronger on dark themes (0.5) than on light
// ones (0.42).
QColor facturacionKpiDonutGray(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return korvan_color::withAlpha(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42);
}

KorvanSurface *facturacionKpiGlassMetric(QWidget *context, bool compact, const QString &icon, const QColor &color,
                                         const QString &title, const QString &value, double width, double height,
                                         bool destacado, const QString &detail)
{
    KorvanSurface *tile =
        FinancialKpiTheme::glassMetric(context, compact, icon, color, title, value, width, height, destacado, detail);
    // facturacionKpiMetricaTexto() finds tiles through these property names, so a renamed one
    // makes its lookups return empty text.
    tile->setProperty("kpiTitulo", title);
    tile->setProperty("kpiValor", value);
    tile->setProperty("kpiDetalle", detail);
    return tile;
}

FinancialKpiDonutFilterCard *facturacionKpiDonutFilter(QWidget *context, FinancialKpiDonutFilterCardFields fields)
{
    return FinancialKpiTheme::donutFilterCard(context, std::move(fields));
}

QAction *facturacionKpiPopupMenuItem(QMenu *menu, const QString &label, bool selected, const QVariant &value,
                                     bool ellipsis)
{
    // Measured with the menu's own font: a label wider than 260 px is shortened, and its full text
    // then goes to the tooltip. The action's data keeps the value untouched, so shortening never
    // affects what is selected.
    const QString text = ellipsis ? QFontMetrics(menu->font()).elidedText(label, Qt::ElideRight, kKpiMenuLabelWidth)
                                  : label;
    QAction *action = menu->addAction(text);
    action->setData(value);
    action->setCheckable(true);
    action->setChecked(selected);
    if (text != label)
        action->setToolTip(label);
    return action;
}

FinancialKpiDonutFilterCardFields facturacionKpiDonutFields(const facets::FacetCard &card, bool compact, double width,
                                                            double height, bool ellipsis,
                                                            std::function<void(const QVariant &)> onSelected)
{
    FinancialKpiDonutFilterCardFields f;
    f.width = width;
    f.height = height;
    f.compact = compact;
    f.title = card.label;
    f.tint = QColor::fromRgba(card.tint);
    f.filterActive = card.filterActive;
    // Segments are optional; without them the list stays empty.
    if (card.segments)
        for (const facets::Segment &s : *card.segments)
            f.segments.append({QColor::fromRgba(s.color), s.pct});
    // With no leader the centre shows a dash and a share of 0.
    f.valueLabel = card.leader ? card.leader->label : QStringLiteral("—");
    f.sharePercent = card.leader ? card.leader->share : 0;
    // The menu entries are captured by copy because the builder runs after this function has
    // returned, when the card passed by reference may be gone. The added style extends the menu's
    // sheet instead of replacing it: 32 of content plus 8 above and 8 below make the 48.
    f.menuItemsBuilder = [entries = card.menu, ellipsis](QMenu *menu, QWidget *) {
        // Rows of 48 as the lists' menus have.
        menu->setStyleSheet(menu->styleSheet() + QStringLiteral(" QMenu::item { min-height: 32px; padding: 8px 16px; }"));
        for (const facets::MenuEntry &e : entries)
            facturacionKpiPopupMenuItem(menu, e.label, e.checked, e.value, ellipsis);
    };
    f.onSelected = std::move(onSelected);
    return f;
}

// Metrics come first, then filters, with a double gap between the groups. With gap 8, two metrics
// and two filters give metric, 8, metric, 16, filter, 8, filter. If either group is empty the
// double gap is left out, so the row never starts or ends with a spacer.
QList<QWidget *> facturacionKpiRowChildren(const QList<QWidget *> &filtros, const QList<QWidget *> &metricas, int gap)
{
    QList<QWidget *> out;
    for (QWidget *m : metricas) {
        if (!out.isEmpty())
            out.append(kpiSpacer(gap));
        out.append(m);
    }
    if (!filtros.isEmpty() && !out.isEmpty())
        out.append(kpiSpacer(2 * gap));
    for (qsizetype i = 0; i < filtros.size(); ++i) {
        if (i > 0)
            out.append(kpiSpacer(gap));
        out.append(filtros.at(i));
    }
    return out;
}

FinancialKpiDonutFilterCardFields facturacionClienteKpiDonutFields(
    bool compact, QWidget *context, const FacturacionConteoClientes &conteos, const std::optional<QString> &seleccionado,
    const QHash<QString, QString> &nombres, std::function<void(const std::optional<QString> &)> onCliente, double width,
    double height)
{
    const facets::FacetCard card =
        facturacionClienteKpiCard(conteos, nombres, seleccionado, facturacionKpiDonutGray(context).rgba());
    // Client names can be long, so this donut asks for shortened menu labels. The chosen value
    // comes back as text and facturacionClienteDesdeMenu() turns it into the optional the callback
    // expects.
    return facturacionKpiDonutFields(card, compact, width, height, true,
                                     [onCliente = std::move(onCliente)](const QVariant &v) {
                                         // An empty callback is allowed; the choice is then
                                         // ignored.
                                         if (onCliente)
                                             onCliente(facturacionClienteDesdeMenu(v.toString()));
                                     });
}

FinancialKpiDonutFilterCard *buildFacturacionClienteKpiDonut(
    bool compact, QWidget *context, const FacturacionConteoClientes &conteos, const std::optional<QString> &seleccionado,
    const QHash<QString, QString> &nombres, std::function<void(const std::optional<QString> &)> onCliente, double width,
    double height)
{
    return facturacionKpiDonutFilter(context, facturacionClienteKpiDonutFields(compact, context, conteos, seleccionado,
                                                                               nombres, std::move(onCliente), width,
                                                                               height));
}

// Returns exactly two cards, status first and document type second, so callers can rely on the
// positions. Each has its own callback and its own conversion from menu text.
QList<FinancialKpiDonutFilterCard *> buildSunatTipoEstadoFiltroKpiChildren(
    bool compact, QWidget *context, const QStringList &estados, const std::optional<QString> &estadoSeleccionado,
    const std::optional<FactDocumentType> &tipoSeleccionado,
    std::function<void(const std::optional<QString> &)> onEstado, double width, double height,
    std::function<void(const std::optional<FactDocumentType> &)> onTipo,
    const QList<std::optional<FactDocumentType>> &tipos)
{
    const facets::Argb gris = facturacionKpiDonutGray(context).rgba();
    // The colour lookup holds the widget weakly: run after the widget is gone, it would pass a
    // null pointer on to colorEstadoSunat() instead of a dangling one.
    const QPointer<QWidget> ctx(context);
    const auto colorDe = [ctx](const QString &clave) { return colorEstadoSunat(ctx, clave).rgba(); };
    const facets::FacetCard estado = facturacionEstadoSunatKpiCard(estados, estadoSeleccionado, colorDe, gris);
    const facets::FacetCard tipo = facturacionTipoKpiCard(tipos, tipoSeleccionado, gris);
    return {facturacionKpiDonutFilter(context, facturacionKpiDonutFields(estado, compact, width, height, false,
                                                                         [onEstado = std::move(onEstado)](const QVariant &v) {
                                                                             if (onEstado)
                                                                                 onEstado(facturacionEstadoSunatDesdeMenu(v.toString()));
                                                                         })),
            facturacionKpiDonutFilter(context, facturacionKpiDonutFields(tipo, compact, width, height, false,
                                                                         [onTipo = std::move(onTipo)](const QVariant &v) {
                                                                             if (onTipo)
                                                                                 onTipo(facturacionTipoDesdeMenu(v.toString()));
                                                                         }))};
}

FinancialKpiDonutFilterCard *facturacionKpiVistaListadoCard(bool compact, QWidget *context,
                                                            const FacturacionKpiVistaEntrada &entrada, double width,
                                                            double height, std::function<void(int)> onVista)
{
    return facturacionKpiDonutFilter(
        context, facturacionKpiVistaListadoFields(compact, context, entrada, width, height, std::move(onVista)));
}

// Fills the same fields as facturacionKpiDonutFields() but from a view card, which adds a subtitle
// and brings its own centre text and percentage. A new field that both kinds of card need must be
// set in both functions.
FinancialKpiDonutFilterCardFields facturacionKpiVistaListadoFields(bool compact, QWidget *context,
                                                                   const FacturacionKpiVistaEntrada &entrada,
                                                                   double width, double height,
                                                                   std::function<void(int)> onVista)
{
    const FacturacionKpiVistaCard c = facturacionKpiVista(entrada, facturacionKpiDonutGray(context).rgba());
    FinancialKpiDonutFilterCardFields f;
    f.width = width;
    f.height = height;
    f.compact = compact;
    f.title = c.titulo;
    f.tint = QColor::fromRgba(c.acento);
    f.filterActive = c.seleccionada;
    for (const facets::Segment &s : c.slices)
        f.segments.append({QColor::fromRgba(s.color), s.pct});
    f.valueLabel = c.centro;
    f.sharePercent = c.porcentaje;
    f.subtitulo = c.subtitulo;
    f.menuItemsBuilder = [entries = c.menu](QMenu *menu, QWidget *) {
        for (const facets::MenuEntry &e : entries)
            facturacionKpiPopupMenuItem(menu, e.label, e.checked, e.value);
    };
    // Views are identified by number; a menu value that cannot be read as an integer reaches
    // onVista as 0.
    f.onSelected = [onVista = std::move(onVista)](const QVariant &v) {
        if (onVista)
            onVista(v.toInt());
    };
    return f;
}

FacturacionKpiToolbar::FacturacionKpiToolbar(const QList<QWidget *> &cards, bool filtrosActivos,
                                             std::function<void()> onLimpiarFiltros, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    // The row must exist before the overlay that wraps it, and the overlay is what goes into the
    // layout. The methods below use m_overlay without a null check, relying on this constructor
    // having set it.
    m_row = FinancialKpiTheme::rowHScroll(cards, this);
    m_overlay = FinancialKpiTheme::kpiRowWithClearOverlay(this, m_row, std::move(onLimpiarFiltros), filtrosActivos);
    layout->addWidget(m_overlay);
}

// The caller must store the returned pointer in place of anterior, which is scheduled for deletion
// here. The new strip goes to the end of the layout, so in a layout with other items it does not
// take over the old one's position.
FacturacionKpiToolbar *reemplazarFacturacionKpiToolbar(FacturacionKpiToolbar *anterior, QBoxLayout *layout,
                                                       const QList<QWidget *> &cards, bool filtrosActivos,
                                                       std::function<void()> onLimpiarFiltros,
                                                       const QString &objectName, QWidget *parent)
{
    if (anterior) {
        // Hiding takes the old strip out of the layout's space at once, while deleteLater() keeps
        // it alive until control returns to the event loop. A menu choice or clear press made in
        // that same strip can lead here, and its handlers still have to unwind.
        anterior->hide();
        anterior->deleteLater();
    }
    auto *strip = new FacturacionKpiToolbar(cards, filtrosActivos, std::move(onLimpiarFiltros), parent);
    strip->setObjectName(objectName);
    layout->addWidget(strip);
    // A child added to a parent already on screen starts hidden, so it is shown explicitly.
    strip->show();
    return strip;
}

FacturacionKpiToolbar *reemplazarFacturacionKpiTira(FacturacionKpiToolbar *anterior, QBoxLayout *layout,
                                                    const FacturacionKpiMedidas &medidas, FacturacionKpiTira tira,
                                                    QWidget *parent)
{
    // Both callbacks check this weak pointer and do nothing once the parent has been destroyed, as
    // what they capture may belong to it.
    const QPointer<QWidget> vivo(parent);
    // The client donut is appended to the given filters, so it is always the last card of the row.
    // tira is taken by value, which lets its list grow and its callbacks be moved out without
    // touching the caller's copy.
    tira.filtros << buildFacturacionClienteKpiDonut(
        medidas.compact, parent, tira.clientes.conteos, tira.cliente, tira.clientes.nombres,
        [vivo, onCliente = std::move(tira.onCliente)](const std::optional<QString> &c) {
            if (vivo && onCliente)
                onCliente(c);
        },
        medidas.cardWidth, medidas.cardHeight);
    return reemplazarFacturacionKpiToolbar(anterior, layout,
                                           facturacionKpiRowChildren(tira.filtros, tira.metricas, medidas.gap),
                                           tira.filtrosActivos,
                                           [vivo, onLimpiar = std::move(tira.onLimpiarFiltros)] {
                                               if (vivo && onLimpiar)
                                                   onLimpiar();
                                           },
                                           tira.objectName, parent);
}

// Searches all descendants and returns the requested property, such as "kpiValor", of the first
// tile whose title matches. A null strip, an unknown title or a property that was never set gives
// an empty string.
QString facturacionKpiMetricaTexto(const FacturacionKpiToolbar *tira, const QString &titulo, const char *propiedad)
{
    if (!tira)
        return {};
    for (const QWidget *w : tira->findChildren<QWidget *>())
        if (w->property("kpiTitulo").toString() == titulo)
            return w->property(propiedad).toString();
    return {};
}

// The active mark lives in the overlay alone; this setter and the getter below both go to it, so
// no second copy can drift.
void FacturacionKpiToolbar::setFiltrosActivos(bool activos)
{
    m_overlay->setActive(activos);
}

bool FacturacionKpiToolbar::filtrosActivos() const
{
    return m_overlay->isActive();
}

// Recomputes the padding for the strip as it is now and writes it only if it differs, so a resize
// that leaves the padding unchanged causes no further layout work from here.
void FacturacionKpiToolbar::seguirInsets()
{
    const QMargins insets = KorvanTheme::moduleToolbarBlockPadding(this);
    if (layout()->contentsMargins() != insets)
        layout()->setContentsMargins(insets);
}

void FacturacionKpiToolbar::showEvent(QShowEvent *event)
{
    // The constructor read the padding before the strip was placed in a layout, so it is read
    // again before the strip appears.
    seguirInsets();
    QWidget::showEvent(event);
}

void FacturacionKpiToolbar::resizeEvent(QResizeEvent *event)
{
    // Margins are brought up to date before the base class handles the event, and again on every
    // later change of size.
    seguirInsets();
    QWidget::resizeEvent(event);
}
