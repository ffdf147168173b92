#pragma once

#include "features/lookups/ubigeo_pick.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class UbigeosApi;

// A route point as the guide forms keep it: the catalogue's six-digit code
// and the pick.
struct GuiaUbigeoResultado
{
    QString codigo;
    UbigeoPick pick;
};

// The catalogue has no deadline of its own: every request of these helpers
// (and of the route field) takes this one, with the resolver's Spanish texts.
inline constexpr std::chrono::milliseconds kGuiaUbigeoDeadline{60000};

// The district's id, then its record; the pick carries `direccion`. None when
// the catalogue knows no such place, and for any failure.
QCoro::Task<std::optional<GuiaUbigeoResultado>>
guiaUbigeoFromUbicacion(UbigeosApi &api, QString departamento, QString provincia, QString distrito, QString direccion,
                        std::chrono::milliseconds deadline = kGuiaUbigeoDeadline);

// A code of six characters after trimming (any other length asks nothing and
// gives none), as the service's data carry it. None for an unknown code;
// failures (the deadline's text included) reach the caller.
QCoro::Task<std::optional<GuiaUbigeoResultado>>
guiaUbigeoFromCodigo(UbigeosApi &api, QString codigo, QString direccion,
                     std::chrono::milliseconds deadline = kGuiaUbigeoDeadline);

// The pick's six-digit code through its id; none for any failure.
QCoro::Task<std::optional<QString>> guiaUbigeoCodigoDesdePick(UbigeosApi &api, UbigeoPick pick,
                                                              std::chrono::milliseconds deadline = kGuiaUbigeoDeadline);
