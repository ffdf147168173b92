#pragma once

#include "features/modules/servicios/forms/servicio_text_controller.h"

class QLineEdit;

// Keeps `edit` and `text` in step both ways; `edited` is emitted only for
// the user's own typing in the field.
void bindServicioText(ServicioTextController &text, QLineEdit *edit);
