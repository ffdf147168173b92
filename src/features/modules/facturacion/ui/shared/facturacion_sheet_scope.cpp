#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"

#include "features/modules/navigation/providers/modules_providers.h"

#include <QWidget>

FacturacionSheetScopeBag captureFacturacionSheetScope(ModulesProviders &providers, ShellVariantNotifier &shellVariant)
{
    return providers.get<FacturacionSheetScopeSource>().capturar(providers, shellVariant);
}

void closeFacturacionSheetWithScope(QWidget *sheet, const FacturacionSheetScopeBag &bag)
{
    if (!sheet)
        return;
    if (!bag.providers) {
        sheet->close();
        return;
    }
    // Hidden within the providers' own destruction: no paint or event of the
    // sheet comes after its collaborators are gone.
    QObject::connect(bag.providers.data(), &QObject::destroyed, sheet, [s = QPointer<QWidget>(sheet)] {
        if (s)
            s->close();
    });
}
