#pragma once

#include "features/modules/ajustes/api/desconfirmacion_api.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

// How returning one movement to draft ended, told by the data layer.
struct DesconfirmacionFin
{
    enum class Kind {
        // Back in draft: the answer said so, or the reload no longer lists it.
        hecho,
        // The service said no (its own words); nothing changed.
        rechazado,
        // The answer was lost and the reload still lists it: it may be offered again.
        sigueConfirmado,
        // The answer was lost and the reload failed: nobody knows yet.
        desconocido,
    };
    Kind kind = Kind::desconocido;
    QString texto;
};

namespace desconfirmacion {

// The texts of a lost answer, by the movement's title.
QString textoComprobando(const QString &titulo);
QString textoSigueConfirmado(const QString &titulo);
QString textoDesconocido(const QString &titulo);

// Sends the un-confirmation once (the HTTP base's send-once path). The list
// of `filtros` is read just before; when the answer is lost it is read once
// more, and a movement gone from it went back to draft. `checking` is told
// (while `owner` lives) that the reload started. A failed first read sends
// nothing and throws; a cancellation passes on.
QCoro::Task<DesconfirmacionFin> desconfirmarUnaVez(const QObject *owner, DesconfirmacionApi &api,
                                                   DesconfirmacionApi::Filtros filtros, MovimientoConfirmado movimiento,
                                                   std::function<void(const QString &)> checking);

} // namespace desconfirmacion
