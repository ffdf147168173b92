#pragma once

#include "core/api/ordered_json.h"
#include "core/errors/app_exception.h"
#include "features/general/text_normalizers.h"

#include <QString>

#include <optional>

// The commercial data that the company registers (customers, suppliers) keep
// alike: RUC, razón social, nombre comercial, dirección, teléfono and email.
// `Input` is a register's own input record with those members under these
// names; each register keeps its record and adds what is its own.

// A text, or JSON null when there is none.
inline OrderedJsonValue registerTextOrNull(const std::optional<QString> &text)
{
    return text ? OrderedJsonValue(*text) : OrderedJsonValue(nullptr);
}

// The input as it is sent: the RUC reduced to its digits (none fails with
// `missingRuc`), names and address upper-cased, phone and email normalised.
template <typename Input>
Input normalizedCommercialData(Input input, const QString &missingRuc)
{
    const std::optional<QString> digits = TextNormalizers::normDigits(input.ruc);
    if (!digits)
        throw AppException(missingRuc);
    input.ruc = *digits;
    input.razonSocial = TextNormalizers::normTextUpper(input.razonSocial);
    input.nombreComercial = TextNormalizers::normTextUpper(input.nombreComercial);
    input.direccion = TextNormalizers::normTextUpper(input.direccion);
    input.telefono = TextNormalizers::normPhone(input.telefono);
    input.email = TextNormalizers::normEmail(input.email);
    return input;
}

// The body's commercial entries in their order, the RUC under the register's own key.
template <typename Input>
OrderedJsonObject commercialDataBody(const QString &rucKey, const Input &input)
{
    return OrderedJsonObject{{rucKey, input.ruc},
                             {QStringLiteral("razon_social"), registerTextOrNull(input.razonSocial)},
                             {QStringLiteral("nombre_comercial"), registerTextOrNull(input.nombreComercial)},
                             {QStringLiteral("direccion"), registerTextOrNull(input.direccion)},
                             {QStringLiteral("telefono"), registerTextOrNull(input.telefono)},
                             {QStringLiteral("email"), registerTextOrNull(input.email)}};
}
