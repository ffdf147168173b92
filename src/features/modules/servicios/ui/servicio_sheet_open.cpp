#include "features/modules/servicios/ui/servicio_sheet_open.h"

#include "core/ui/dialog_wait.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "theme/korvan_theme.h"
#include "widgets/module_sheets.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

using ServicioModuleSheet = ModuleSheet<ServicioSheetOutcome>;

ServicioModuleSheet *makeSheet(QWidget *context, ModulesProviders &providers, std::optional<Servicio> servicio)
{
    ModuleSheetOptions options;
    options.heightFactor = KorvanTheme::moduleMasterSheetIsPhoneLayout(context) ? 0.97 : 0.72;
    options.alwaysBottomSheet = true;
    options.fixedHeight = true;
    auto *dialog = new ServicioModuleSheet(context, options);
    dialog->setObjectName(QStringLiteral("servicioSheetDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(moduleMasterSheetDragHandle(frame), 0, Qt::AlignHCenter);
    auto *sheet = new ServicioSheet(servicioSheetDepsOf(providers), std::move(servicio), false, {}, {}, frame);
    column->addWidget(sheet, 1);
    dialog->setContent(frame);

    QPointer<ServicioModuleSheet> target(dialog);
    QObject::connect(sheet, &ServicioSheet::guardandoChanged, dialog, [target](bool guardando) {
        // While an operation runs, Escape, a drag and the window's close wait.
        if (target)
            target->setDismissible(!guardando);
    });
    QObject::connect(sheet, &ServicioSheet::closeRequested, dialog,
                     [target](std::optional<ServicioSheetOutcome> outcome) {
                         if (!target)
                             return;
                         if (outcome)
                             target->closeWith(*outcome);
                         else
                             target->reject();
                     });
    return dialog;
}

} // namespace

QCoro::Task<std::optional<ServicioSheetOutcome>> openServicioSheet(QWidget *context, ModulesProviders &providers,
                                                                   std::optional<Servicio> servicio)
{
    ServicioModuleSheet *dialog = makeSheet(context, providers, std::move(servicio));
    const QPointer<ServicioModuleSheet> asked(dialog);
    // Resumed inside finished(): the sheet still exists when it answered.
    co_await askDialog(dialog);
    if (!asked)
        co_return std::nullopt;
    co_return asked->result();
}
