#pragma once

#include "features/modules/conductores/models/conductor.h"
#include "features/registers/ui/register_list_screen.h"

class ConductoresController;
class ShellVariantNotifier;

// The drivers register: the active drivers, searchable, and the driver sheet
// to create, edit or bin one.
class ConductoresScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    ConductoresScreen(ConductoresController &controller, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);

    // A driver's row: its name, "DNI: …" and "Licencia: …" (both always).
    static RegisterListRow rowOf(const Conductor &conductor);

protected:
    void openSheet(std::optional<int> recordIndex) override;

private:
    ConductoresController &m_conductores;
};
