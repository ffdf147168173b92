#pragma once

#include "core/api/issue_once.h"
#include "features/modules/cobros/api/cobros_api.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class CobrosRepository;

// The detraction writes, each sent once: when its answer is lost the list is
// read again to learn what the service kept, before the action is offered
// again.
namespace detraccion_envios {

// Reads the detractions as the screen lists them (the look-up).
using Recarga = std::function<QCoro::Task<DetraccionesLista>()>;
// Told when the answer was lost and the look-up starts.
using Aviso = std::function<void(const QString &)>;

IssueWords palabrasTxt();
IssueWords palabrasModo();
IssueWords palabrasConciliacion();

// What the list tells of a mode change of service `idServicio` to `modo`:
// its row designated and showing the mode is the change; a row missing or
// still as before says nothing yet.
IssueMatch<DetraccionResolverResult> cambioDeModo(const DetraccionesLista &antes, const DetraccionesLista &ahora,
                                                  qint64 idServicio, const QString &modo);

// The bulk TXT: the file lives only in the lost answer, so the list can never
// tell it was made.
QCoro::Task<IssueResult<ArchivoTxt>> generarTxtMasivo(const QObject *owner, CobrosRepository &repo,
                                                      QList<qint64> ids, Recarga recargar, Aviso aviso);
QCoro::Task<IssueResult<DetraccionResolverResult>> asignarModo(const QObject *owner, CobrosRepository &repo,
                                                               qint64 idServicio, QString modo, Recarga recargar,
                                                               Aviso aviso);
// One reconciliation upload: its entries are in the lost answer only.
QCoro::Task<IssueResult<QJsonObject>> conciliar(const QObject *owner, CobrosRepository &repo, QByteArray bytes,
                                                QString nombre, Recarga recargar, Aviso aviso);

} // namespace detraccion_envios
