/*
 * Chooses the form for the panel's stage and hooks it into the panel. Both guide stages share one
 * template, which registers a builder for the panel to call and queues a single follow-up on the
 * event loop; the ticket stage installs itself.
 */
#include "features/modules/servicios/ui/servicio_sheet_confirm_forms.h"

#include "core/async/async.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_transportista.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Makes the form once in the slot, then builds it on every build of the panel;
// after the panel's first frame the client's rates load and the unit may be
// chosen on its own.
template<typename Form>
void cfInstallGuiaForm(InlineConfirmPanel &panel, void (Form::*autoPick)())
{
    // Shared by the builder and the timer below, so both see the same form. The QPointer turns
    // null when the form is destroyed, and the next build then makes a new one instead of using a
    // dead pointer.
    auto holder = std::make_shared<QPointer<Form>>();
    panel.setFormBuilder([holder](InlineConfirmPanel &p, QWidget *slot) {
        ServicioSheet *sheet = InlineConfirmShared::sheetOf(&p);
        if (!sheet)
            return;
        if (!*holder) {
            // A slot that already has a layout keeps it, since a widget takes only one.
            if (!slot->layout()) {
                auto *l = new QVBoxLayout(slot);
                l->setContentsMargins(0, 0, 0, 0);
            }
            auto *form = new Form(p, *sheet, slot);
            slot->layout()->addWidget(form);
            *holder = form;
        }
        (*holder)->build();
    });
    // The panel is the timer's context object, so the call is dropped if the panel is destroyed
    // first.
    QTimer::singleShot(0, &panel, [p = &panel, holder, autoPick] {
        // The load is started without being awaited, so the automatic choice below does not wait
        // for it to finish.
        startDetached(InlineConfirmShared::ensureFletesForInlinePanel(p, InlineConfirmShared::sheetOf(p)),
                      QStringLiteral("[InlineConfirmPanel]"));
        if (*holder)
            ((**holder).*autoPick)();
    });
}

} // namespace

void installInlineConfirmForm(InlineConfirmPanel &panel)
{
    switch (panel.mode()) {
    case InlineConfirmMode::remitente:
        // Shipper's guide form.
        cfInstallGuiaForm<InlineConfirmPanelRemitenteExt>(panel,
                                                          &InlineConfirmPanelRemitenteExt::tryAutoPickEjecutoraRemitente);
        break;

    case InlineConfirmMode::transportista:
        // Carrier's guide form.
        cfInstallGuiaForm<InlineConfirmPanelTransportistaExt>(
            panel, &InlineConfirmPanelTransportistaExt::tryAutoPickEjecutoraTransportista);
        break;

    case InlineConfirmMode::ticket:
        InlineConfirmPanelTicketExt::install(panel);
        break;
    }
}
