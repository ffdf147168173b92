#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"

// The unit of a voucher line: the units the line's type allows, the stored
// unit shown normalised. It never reports by itself: the owner keeps its
// value until the user picks or the owner normalises it.
class FacturacionUnidadSelector : public FacturacionCatalogoSelector
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString tipoItem;
        QString unidad;
        QString label;
        bool enabled = true;
        // A decorated field is laid out compact.
        bool decorated = false;
        bool codeOnly = false;
    };

    using FacturacionCatalogoSelector::FacturacionCatalogoSelector;
    void setUnidadInputs(const Inputs &inputs);
};
