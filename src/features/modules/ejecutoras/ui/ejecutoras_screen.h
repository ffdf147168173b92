#pragma once

#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/ejecutoras/ui/ejecutora_sheet.h"
#include "features/registers/ui/register_list_screen.h"

class EjecutorasController;
class ShellVariantNotifier;

// The executing units register: the active units, searchable, and the unit
// sheet to create, edit or bin one. Tells the help assistant it shows "lista".
class EjecutorasScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    EjecutorasScreen(EjecutorasController &controller, EjecutoraSheetPickers pickers, ShellVariantNotifier *shellVariant,
                     QWidget *parent = nullptr);
    ~EjecutorasScreen() override;

    // A unit's row: its name, "<area> · <unidad>" when either is set, and "Resp: …".
    static RegisterListRow rowOf(const Ejecutora &ejecutora);

protected:
    void openSheet(std::optional<int> recordIndex) override;
    void showEvent(QShowEvent *event) override;

private:
    EjecutorasController &m_ejecutoras;
    EjecutoraSheetPickers m_pickers;
    bool m_reported = false;
    KorvanExpertContext::Registration m_subpantalla = 0;
};
