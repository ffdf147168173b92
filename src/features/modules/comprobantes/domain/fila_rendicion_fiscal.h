#pragma once

#include <QString>

#include <optional>

// How purchase vouchers justify the expenses of one payment.
enum class ComprobanteFiscalFlowMode {
    // Each expense by its own voucher(s): "por_gasto", read also as "cada_gasto".
    porGasto,
    // The payment as a whole: "para_todos".
    paraTodos,
    // Numbered groups of the payment's expenses: "agrupacion_libre".
    agrupacionLibre,
    // Not given or not recognised.
    desconocido,
};

// A `comprobante_modo` text, trimmed and lower-cased.
ComprobanteFiscalFlowMode comprobanteFiscalFlowModeFromRaw(const std::optional<QString> &raw);
