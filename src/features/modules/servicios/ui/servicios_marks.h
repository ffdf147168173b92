#pragma once

#include "features/modules/servicios/domain/servicios_formato.h"

#include <QColor>
#include <QString>

class QWidget;

// The icon and colour of a status mark, in the table or on a card's chip.
struct ServicioMark
{
    QString icon;
    QColor color;
};

inline constexpr QRgb kServicioDoneColor = 0xFF22C55E;
inline constexpr QRgb kServicioWaitingColor = 0xFF94A3B8;

ServicioMark servicioMark(const QWidget *context, servicios_formato::Marca marca, bool card);
