#pragma once

#include "core/time/poll.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <optional>

enum class GuardadoEstado {
    guardado,   // the service has the draft
    noGuardado, // the save was lost and the list, asked until the deadline, never showed it
    desconocido // the list could not be read: nobody knows yet
};

struct GuardadoResultado
{
    GuardadoEstado estado = GuardadoEstado::desconocido;
    // Known when the create answered, or when the draft was found.
    std::optional<qint64> idGasto;
    // The last failed ask, for the sheet to show while unknown.
    QString error;
};

// How the check after a lost create asks the list; tests shorten it.
struct GuardadoRules
{
    PollSchedule schedule{{std::chrono::milliseconds(3000)}};
    // As long as the create's own time-out, from the check's start.
    std::optional<std::chrono::milliseconds> deadline;
};

// Creates a draft once. A refusal passes as it is; a time-out, a lost answer
// or a 2xx answer without the new id is never sent again: the month's list is asked through the poll
// routine for a draft holding what was sent that was not among `yaListados`
// (the ids the screen held when the save began).
QCoro::Task<GuardadoResultado> guardarBorradorSinDuplicar(const QObject *owner, GastosEventualesApi &api,
                                                          GastoEventualEntrada entrada, QSet<qint64> yaListados,
                                                          GuardadoRules rules = {});
// Only the check, for the sheet's "Comprobar de nuevo" after an unknown end.
QCoro::Task<GuardadoResultado> comprobarBorradorGuardado(const QObject *owner, GastosEventualesApi &api,
                                                         GastoEventualEntrada entrada, QSet<qint64> yaListados,
                                                         GuardadoRules rules = {});
