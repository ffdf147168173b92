/*
 * Declares the creation of a billing template with a check against the client's existing ones,
 * along with the wording and the comparison that the check uses.
 */
#pragma once

#include "core/api/issue_once.h"
#include "core/api/ordered_json.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class PlantillasFacturacionRepository;

IssueWords palabrasModelo();

// The template in `ahora` that `antes` did not list, of the client and with the name sent.
IssueMatch<ModeloFacturacion> modeloNuevo(qint64 idCliente, const QString &nombre, const QList<ModeloFacturacion> &antes,
                                          const QList<ModeloFacturacion> &ahora);

// `idCliente` and `nombre` must be the ones sent in `body`: the comparison relies on them and
// never looks inside `body`, so other values would miss the new template. `repositorio` must
// outlive the task.
QCoro::Task<IssueResult<ModeloFacturacion>> crearModeloUnaVez(const QObject *dueno, PlantillasFacturacionRepository &repositorio,
                                                             OrderedJsonObject body, qint64 idCliente, QString nombre,
                                                             std::function<void(const QString &)> comprobando = {});
