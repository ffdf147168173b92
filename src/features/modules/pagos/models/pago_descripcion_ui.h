#pragma once

#include "features/finance/models/pago.h"

#include <QString>

// A payment's description for list rows: its own description, or "Pago "
// and the amount as the user's region shows it.
QString pagoDescripcionParaLista(const Pago &pago);
