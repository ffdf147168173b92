#include "features/finance/ui/tesoreria_dialog_frame.h"

#include "theme/korvan_theme.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_panels.h"

#include <algorithm>

namespace {

constexpr int kTesoreriaDialogMargin = 24;

} // namespace

ModalPanelRoute *openTesoreriaDialog(QWidget *context, QWidget *content, int maxWidth, const QString &objectName)
{
    FinanzasSheetTheme::wrapFormScope(context, content);
    QWidget *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, content, QMargins(24, 24, 24, 16),
                                                            KorvanTheme::of(context).scheme.primary);
    auto *route = new ModalPanelRoute(context, panel, [panel, maxWidth](const QSize &windowSize) {
        const int width = std::max(0, std::min(maxWidth, windowSize.width() - 2 * kTesoreriaDialogMargin));
        const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        const int height = std::max(0, std::min(wanted, windowSize.height() - 2 * kTesoreriaDialogMargin));
        return QRect((windowSize.width() - width) / 2, (windowSize.height() - height) / 2, width, height);
    });
    route->setObjectName(objectName);
    route->setAttribute(Qt::WA_DeleteOnClose);
    return route;
}
