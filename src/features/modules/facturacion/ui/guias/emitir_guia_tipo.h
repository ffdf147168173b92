#pragma once

#include <QJsonObject>

// The guide the issue shell shows: the shipper's (09) or the carrier's (31).
enum class EmitirGuiaTipo {
    remitente,
    transportista,
};

// The type of an issued guide's row: a carrier's guide for type code "31".
EmitirGuiaTipo emitirGuiaTipoDesdeGuiaEmitida(const QJsonObject &guia);
