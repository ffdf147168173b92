/*
 * Opens the month pickers as modal panels placed under an anchor widget. Each show function puts
 * its arguments into a sheet configuration inside a builder; a shared shell runs that builder,
 * wraps the sheet in a surface and hands it to a route that positions, blurs and closes it. A
 * result goes from the sheet to the caller's callback and then to the close function, which
 * accepts the route. Width and centring follow the window, while the top stays where the anchor
 * was at opening.
 */
#include "features/general/ui/korvan_periodo_picker_dialog.h"

#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/periodo_selector_sheet.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/korvan_panels.h"

#include <QPointer>

#include <memory>

#include <algorithm>

namespace {

constexpr int kMinPanelWidth = 320;
constexpr int kAnchorGap = 6;
constexpr int kTopWithoutAnchor = 120;
constexpr int kEntranceMs = 200;
// The surface's corners and the route's backdrop clip share this radius, so the blur ends exactly
// at the panel's edge.
constexpr double kPanelRadius = 20;

KorvanSurfaceLook panelLook(const QWidget *context)
{
    using korvan_color::withAlpha;
    const KorvanThemeData theme = KorvanTheme::of(context);
    const KorvanColorScheme &s = theme.scheme;
    KorvanSurfaceLook look;
    // Translucent, so the blurred screen behind shows through.
    look.fill = withAlpha(s.surfaceContainerLow, theme.dark ? 0.78 : 0.84);
    look.border = withAlpha(s.outlineVariant, theme.dark ? 0.55 : 0.7);
    look.radius = kPanelRadius;
    look.shadow = withAlpha(s.shadow, theme.dark ? 0.35 : 0.18);
    look.shadowOffset = QPointF(0, 10);
    look.shadowBlur = 28;
    return look;
}

int panelWidth(const QWidget *context, int windowWidth)
{
    // A window narrower than the minimum gets a panel as wide as itself.
    if (windowWidth < kMinPanelWidth)
        return std::max(0, windowWidth);
    // std::clamp needs a low bound no higher than the high one, which the return above guarantees.
    // A selector width of 280 in a 1000 px window gives 320.
    return std::clamp(KorvanTheme::periodSelectorWidth(context), kMinPanelWidth, windowWidth);
}

int contentHeight(QWidget *panel, int width)
{
    return panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
}

// Builds the sheet with the compact flag and a function that closes the panel.
using SheetBuilder = std::function<PeriodoSelectorSheet *(bool compacto, std::function<void()> closePanel)>;

ModalPanelRoute *showPeriodoPickerShell(QWidget *context, QWidget *anchor, const SheetBuilder &build, bool animate)
{
    const bool compacto = KorvanTheme::windowSize(context).width() < KorvanBreakpoint::periodWidth;
    // The sheet needs its close function before the route exists, so the function holds a shared
    // slot that is filled once the route is built. The slot is a QPointer, so closing after the
    // route is gone does nothing.
    auto routeRef = std::make_shared<QPointer<ModalPanelRoute>>();
    PeriodoSelectorSheet *sheet = build(compacto, [routeRef] {
        if (*routeRef)
            (*routeRef)->accept();
    });
    auto *surface = new KorvanSurface(sheet, QMargins(0, 0, 0, 0), &panelLook);
    // The anchor's place is read once, when the panel opens.
    const int top = korvanPeriodoPickerPanelRect(context, anchor, KorvanTheme::windowSize(context), 0).top();
    // The placement can run again at a later resize, when the context may have been destroyed; the
    // guard then gives null instead of a dangling pointer.
    const QPointer<QWidget> contextGuard(context);
    auto *route = new ModalPanelRoute(context, surface, [contextGuard, surface, top](const QSize &windowSize) {
        const int width = panelWidth(contextGuard, windowSize.width());
        return QRect((windowSize.width() - width) / 2, top, width, contentHeight(surface, width));
    });
    *routeRef = route;
    // The route deletes itself once closed, so a caller that keeps the returned pointer must guard
    // it.
    route->setAttribute(Qt::WA_DeleteOnClose);
    // The route reads blur and entrance in its show event, so both are set before open().
    route->setBackdropBlur(kPanelRadius);
    route->setEntranceDurationMs(animate ? kEntranceMs : 0);
    route->open();
    return route;
}

} // namespace

QRect korvanPeriodoPickerPanelRect(const QWidget *context, const QWidget *anchor, const QSize &windowSize,
                                   int panelHeight)
{
    const int width = panelWidth(context, windowSize.width());
    int top = kTopWithoutAnchor;
    const QWidget *window = context ? context->window() : nullptr;
    // mapTo() needs an ancestor of the anchor, hence the test for a shared window. An anchor with
    // its top at 40 and a height of 36 puts the panel at 40 + 36 + 6 = 82.
    if (anchor && window && anchor->window() == window && anchor->isVisible() && !anchor->size().isEmpty())
        top = anchor->mapTo(window, QPoint(0, 0)).y() + anchor->height() + kAnchorGap;
    return QRect((windowSize.width() - width) / 2, top, width, panelHeight);
}

ModalPanelRoute *showKorvanPeriodoPickerDialog(QWidget *context, QWidget *anchor, const std::optional<QString> &mesInicial,
                                               std::function<void(const std::optional<QString> &)> onResult,
                                               bool permitirTodos, KorvanPeriodoPickerOptions options)
{
    // Capturing by reference works because the shell calls the builder before it returns. The
    // callbacks inside outlive this call, so they copy onResult and closePanel.
    const SheetBuilder build = [&](bool compacto, std::function<void()> closePanel) {
        PeriodoSelectorSheetConfig config;
        config.mesInicial = mesInicial;
        config.compacto = compacto;
        config.permitirTodos = permitirTodos;
        config.todosCodificaAnio = options.todosCodificaAnio;
        config.showVistaAcumuladaToggle = options.showVistaAcumuladaToggle;
        config.vistaAcumulada = options.vistaAcumulada;
        config.onVistaAcumuladaChanged = options.onVistaAcumuladaChanged;
        config.multiMes = false;
        // The caller hears the result before the panel closes.
        config.onMesSeleccionado = [onResult, closePanel](const std::optional<QString> &mes) {
            if (onResult)
                onResult(mes);
            closePanel();
        };
        config.onCerrar = closePanel;
        return new PeriodoSelectorSheet(std::move(config));
    };
    return showPeriodoPickerShell(context, anchor, build, false);
}

ModalPanelRoute *showKorvanPeriodoPickerMultiDialog(QWidget *context, QWidget *anchor, const MesesSeleccion &mesesIniciales,
                                                    std::function<void(const MesesSeleccion &)> onResult)
{
    const SheetBuilder build = [&](bool compacto, std::function<void()> closePanel) {
        PeriodoSelectorSheetConfig config;
        config.compacto = compacto;
        config.permitirTodos = true;
        config.multiMes = true;
        config.mesesIniciales = mesesIniciales;
        config.onMesesAplicados = [onResult, closePanel](const MesesSeleccion &meses) {
            if (onResult)
                onResult(meses);
            closePanel();
        };
        config.onCerrar = closePanel;
        return new PeriodoSelectorSheet(std::move(config));
    };
    return showPeriodoPickerShell(context, anchor, build, true);
}
