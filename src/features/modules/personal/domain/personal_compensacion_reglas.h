#pragma once

#include <QString>

#include <optional>

// True when a catalogue specific names the driver's pay per service
// ("pago por servicio", trimmed, any case); none is false.
bool esEspecificaPagoConductorCatalogo(const std::optional<QString> &especifica);
