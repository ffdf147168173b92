/*
 * Maps a status to the icon and colour used for it, with bolder icon variants for cards in two of
 * the states.
 */
#include "features/modules/servicios/ui/servicios_marks.h"

#include "theme/korvan_theme.h"

ServicioMark servicioMark(const QWidget *context, servicios_formato::Marca marca, bool card)
{
    using M = servicios_formato::Marca;
    switch (marca) {
    case M::observado:
        return {card ? QStringLiteral("warning") : QStringLiteral("warning_amber_outlined"),
                KorvanTheme::of(context).scheme.error};
    case M::completo:
        return {card ? QStringLiteral("check_circle_rounded") : QStringLiteral("check_rounded"),
                QColor::fromRgba(kServicioDoneColor)};
    case M::asignado:
        return {QStringLiteral("schedule_rounded"), KorvanTheme::statusPendingBase(context)};
    case M::espera:
        // Shares the return below the switch, so a value outside the listed ones would also show
        // the waiting mark.
        break;
    }
    return {QStringLiteral("schedule_rounded"), QColor::fromRgba(kServicioWaitingColor)};
}
