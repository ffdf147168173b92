/*
 * Opens the service sheet by giving openSheet its size options and a factory that builds the
 * ServicioSheet inside the dialog's frame. The sheet's closeRequested carries the outcome to
 * dialog.finish, and its guardandoChanged signal is handed to openSheet as a template argument.
 */
#include "features/modules/servicios/ui/servicio_sheet_open.h"

#include "features/modules/servicios/ui/servicio_sheet.h"
#include "theme/korvan_theme.h"
#include "widgets/sheet_flow.h"

QCoro::Task<std::optional<ServicioSheetOutcome>> openServicioSheet(QWidget *context, ModulesProviders &providers,
                                                                   std::optional<Servicio> servicio,
                                                                   ServicioSheetGuias guias)
{
    SheetFlowOptions flow{.sheet = {.heightFactor = KorvanTheme::moduleMasterSheetIsPhoneLayout(context) ? 0.97 : 0.72,
                                    .alwaysBottomSheet = true,
                                    .fixedHeight = true},
                          .frame = SheetFrame::fill,
                          .objectName = QStringLiteral("servicioSheetDialog")};
    // The factory moves servicio and guias out of the parameters, so it can serve one call only.
    auto makeSheet = [&](ModuleSheet<ServicioSheetOutcome> &dialog, QWidget *frame) {
        ServicioSheetDeps deps = servicioSheetDepsOf(providers);
        deps.guias = std::move(guias);
        auto *sheet = new ServicioSheet(std::move(deps), std::move(servicio), false, {}, {}, frame);
        // With the dialog as context object, the connection ends when the dialog is destroyed, so
        // the captured reference is not used after that.
        QObject::connect(sheet, &ServicioSheet::closeRequested, &dialog,
                         [&dialog](std::optional<ServicioSheetOutcome> outcome) { dialog.finish(outcome); });
        return sheet;
    };
    return openSheet<ServicioSheetOutcome, &ServicioSheet::guardandoChanged>(context, std::move(flow), makeSheet);
}
