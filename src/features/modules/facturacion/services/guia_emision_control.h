#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

class FacturacionApi;
class GuiasController;

// How a guide sent once ended.
enum class GuiaEnvioEstado {
    emitida,    // the service has it: `numero` and the answer (or the row found)
    noEmitida,  // the answer was lost and the day's list shows no new guide: it may be sent again
    desconocida // the list could not be read, or came back full: nobody knows yet
};

struct GuiaEnvioResultado
{
    GuiaEnvioEstado estado = GuiaEnvioEstado::desconocida;
    QJsonObject respuesta;
    // The failure that left it lost or unknown.
    std::exception_ptr fallo;
};

// The guides of one type (09 shipper's, 31 carrier's) the service lists for
// one issue date, through their own call and limit (never a hub's filters).
// `lleno` when the list came back at its limit, so a guide may be missing from it.
struct GuiasDelDia
{
    QList<QJsonObject> filas;
    bool lleno = false;
    QSet<qint64> ids() const;
};

namespace guia_emision {

inline constexpr int kLimiteVerificacion = 200;
inline constexpr std::chrono::milliseconds kLimiteLectura{45000};

QCoro::Task<GuiasDelDia> guiasDelDia(FacturacionApi &api, QString fecha,
                                     std::chrono::milliseconds limite = kLimiteLectura,
                                     QString tipo = QStringLiteral("09"));

// The guide of `serie` in `despues` whose id was not in `antes`.
std::optional<QJsonObject> guiaNueva(const GuiasDelDia &despues, const QSet<qint64> &antes, const QString &serie);

// Creates a shipper's guide once. The day's guides are read first: when that
// read fails nothing is sent and the failure passes on. A refusal passes as
// it came; after a time-out or a lost answer the day is read again and its
// new guide of the series is the result.
QCoro::Task<GuiaEnvioResultado> crearGuiaRemisionUnaVez(GuiasController &guias, FacturacionApi &api,
                                                        OrderedJsonObject body, QString fecha, QString serie);
// The same for a carrier's guide (type 31).
QCoro::Task<GuiaEnvioResultado> crearGuiaTransportistaUnaVez(GuiasController &guias, FacturacionApi &api,
                                                             OrderedJsonObject body, QString fecha, QString serie);

// Sends a correction once. After a time-out or a lost answer the guide is
// read again: a read that succeeds gives `noEmitida` with the guide's record
// in `respuesta` (its state is known and it may be sent again), a read that
// fails gives `desconocida`.
QCoro::Task<GuiaEnvioResultado> actualizarGuiaUnaVez(GuiasController &guias, qint64 id, OrderedJsonObject body);

// What the user reads when a send's outcome is unknown (the action stays closed).
QString textoSinRespuesta(bool correccion);
// A correction whose answer was lost, the guide read again (`guia`): its state, to check before sending again.
QString textoCorreccionSinConfirmar(const QJsonObject &guia);

} // namespace guia_emision
