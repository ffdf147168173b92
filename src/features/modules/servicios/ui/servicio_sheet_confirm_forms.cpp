#include "features/modules/servicios/ui/servicio_sheet_confirm_forms.h"

#include "features/modules/servicios/ui/servicio_sheet_confirm_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"

void installInlineConfirmForm(InlineConfirmPanel &panel)
{
    switch (panel.mode()) {
    case InlineConfirmMode::remitente:
        // Shipper's guide form.
        break;

    case InlineConfirmMode::transportista:
        // Carrier's guide form.
        break;

    case InlineConfirmMode::ticket:
        InlineConfirmPanelTicketExt::install(panel);
        break;
    }
}
