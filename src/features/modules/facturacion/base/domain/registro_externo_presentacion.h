#pragma once

#include <QString>

#include <optional>
#include <utility>

// How far a service's voucher found in the SIRE sales register has been
// linked and documented.
enum class RegistroComprobanteExternoEstado { yaEmitida, vinculado, completo };

QString toString(RegistroComprobanteExternoEstado estado);

struct RegistroComprobanteExternoEstadoUi
{
    QString label;
    QString ayuda;
    QString icon;
    quint32 color = 0; // 0xAARRGGBB

    static RegistroComprobanteExternoEstadoUi of(RegistroComprobanteExternoEstado estado);
};

// (chip label, tooltip) of the registration cell and chip; none when a
// voucher only sits in the register with no candidates or number to show.
std::optional<std::pair<QString, QString>> registroExternoPresentacion(int candidatos,
                                                                       RegistroComprobanteExternoEstado estado,
                                                                       const std::optional<QString> &numeroDetectado);
