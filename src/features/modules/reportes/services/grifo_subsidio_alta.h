#pragma once

#include "core/api/issue_once.h"
#include "core/time/poll.h"
#include "features/modules/reportes/api/reportes_api.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// How the look-up after a lost save reads the stations; tests shorten it.
struct GrifoAltaReglas
{
    PollSchedule schedule{{std::chrono::milliseconds(5000)}};
    // From the look-up's start; none: 60 s.
    std::optional<std::chrono::milliseconds> ventana;
};

// Records a filling station once, on the issue-once routine: the recorded
// stations are read just before the send; after a lost answer (a time-out,
// a dropped connection, 502, 503, 504, a 500 without a body, a 2xx without
// the station) they are read again for a station that was not listed before
// and holds the RUC and address sent. A refusal (409, a 2xx whose `ok` is
// false) carries the service's words. `comprobando` is told when the look-up starts.
QCoro::Task<IssueResult<SubsidioGrifo>> crearGrifoSubsidioUnaVez(const QObject *owner, ReportesApi &api,
                                                                QString rucGrifo, QString direccion, qint64 idUbigeo,
                                                                GrifoAltaReglas reglas = {},
                                                                std::function<void(const QString &)> comprobando = {});
