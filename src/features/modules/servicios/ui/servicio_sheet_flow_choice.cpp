/*
 * Supplies the two base options of the flow selector and checks that a service has the minimum
 * data for a virtual guide. The labels of missing fields come from the form;
 * ensureMinimosParaVirtual() lists them in a dialog and can lead the user to the operation tab.
 */
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"

#include "core/async/alive_guard.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "theme/korvan_theme.h"

#include <QLabel>

QList<ServicioFlowChoiceSegment> serviciosFlowChoiceSegmentosBase()
{
    return {{QStringLiteral("automatico"), QStringLiteral("Adjuntar"), QStringLiteral("upload_file")},
            {QStringLiteral("virtual"), QStringLiteral("Virtual"), QStringLiteral("edit_note")}};
}

ServicioFlowChoiceSegmentedButton *flowChoiceSelector(const std::optional<QString> &selected, QWidget *context,
                                                      std::function<void(const QString &)> action)
{
    return serviciosFlowChoiceSegmentedButton(selected, context, std::move(action), serviciosFlowChoiceSegmentosBase());
}

// The labels "A" and "B" end the text as "- A" and "- B" on separate lines. The first bullet is
// part of the heading, so the list should not be empty.
QString servicioMinimosParaVirtualTexto(const QStringList &missing)
{
    return QStringLiteral("Completa lo mínimo en la pestaña “Operación” antes de generar:\n- ")
           + missing.join(QStringLiteral("\n- "));
}

// The sheet's side.

QStringList ServicioSheet::missingLabelsForVirtualGuia() const
{
    return m_form->faltantesParaVirtual();
}

// True only when nothing is missing. Once the dialog is shown the result is false whichever button
// is pressed, so the caller has to start again after the fields are filled in.
QCoro::Task<bool> ServicioSheet::ensureMinimosParaVirtual(QStringList missing, QString titulo)
{
    if (missing.isEmpty())
        co_return true;
    // The operation form marks its empty required fields from now on.
    m_mostrarRequeridosOperacion = true;
    // The old error is cleared before rebuild(), so the sheet behind the dialog is redrawn without
    // it.
    m_error.reset();
    rebuild();
    auto *text = new QLabel(servicioMinimosParaVirtualTexto(missing));
    text->setObjectName(QStringLiteral("servicioMinimosVirtualText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    KorvanTheme::of(this).text.bodyMedium.withColor(KorvanTheme::of(this).scheme.onSurfaceVariant).applyTo(text);
    const AliveGuard alive(this);
    QList<GlassPanelDialogButton> buttons{
        {QStringLiteral("Cerrar"), QStringLiteral("servicioMinimosVirtualCerrar"), false},
        {QStringLiteral("Ir a Operación"), QStringLiteral("servicioMinimosVirtualIrOperacion"), true}};
    QCoro::Task<int> asking =
        glassPanelDialog(this, QStringLiteral("servicioMinimosVirtualDialog"), titulo, text, buttons);
    const int pressed = co_await std::move(asking);
    // The sheet may be destroyed while the dialog is open, so its members are used only after this
    // test.
    if (!alive)
        co_return false;
    if (pressed == 1) {
        if (const std::optional<int> operacion = tabIndexOperacion())
            goToTab(*operacion);
    }
    co_return false;
}
