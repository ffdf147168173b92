#pragma once

#include "core/api/issue_once.h"
#include "core/time/poll.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// How the look-up after a lost create reads the month; tests shorten it.
struct GuardadoRules
{
    PollSchedule schedule{{std::chrono::milliseconds(3000)}};
    // From the look-up's start; none: as long as the create's own time-out.
    std::optional<std::chrono::milliseconds> deadline;
};

// Creates a draft once, on the issue-once routine: the month's eventual
// expenses are read just before the send; after a lost answer (a time-out,
// a dropped connection, a 2xx without the new id) the month is read again
// for a draft that was not listed before and holds what was sent. The
// record is the new `id_gasto`; `comprobando` is told when the look-up starts.
QCoro::Task<IssueResult<qint64>> guardarBorradorUnaVez(const QObject *owner, GastosEventualesApi &api,
                                                       GastoEventualEntrada entrada, GuardadoRules rules = {},
                                                       std::function<void(const QString &)> comprobando = {});

// A write's failure in the user's words, by the one outcome rule: refused (a
// 4xx, a 2xx whose `ok` or `exito` is false) in the service's words; a lost
// answer in friendly words, never the failure's own text.
QString textoFalloEscrituraGasto(const std::exception_ptr &error);
