#pragma once

#include "core/api/issue_once.h"
#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class GuiasFacturacionApi;
class GuiasController;

// How a guide's correction sent once ended.
enum class GuiaEnvioEstado {
    emitida,    // the service took it: the answer
    noEmitida,  // the answer was lost and the guide was read again: its state is known, it may go again
    desconocida // the answer was lost and the guide could not be read: nobody knows yet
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

QCoro::Task<GuiasDelDia> guiasDelDia(GuiasFacturacionApi &api, QString fecha,
                                     std::chrono::milliseconds limite = kLimiteLectura,
                                     QString tipo = QStringLiteral("09"));

// What a new guide's body carries that the look-up after a lost answer
// matches, read from the body itself.
struct GuiaEnviada
{
    QString serie;
    QString destinatarioDoc;
    QString fechaTraslado;
    QString partidaUbigeo;
    QString llegadaUbigeo;
    std::optional<double> pesoTotal;
};
GuiaEnviada guiaEnviadaDe(const OrderedJsonObject &body);

// The texts' nouns: "la guía" in "Guías".
IssueWords palabrasGuia();

// The guide listed in `ahora` that `antes` did not hold and matches the
// send: series, consignee document, transfer date, departure and arrival
// ubigeo and total weight. Two such guides, or a new guide of the series
// that differs on any of them while none matches, cannot be told apart.
IssueMatch<QJsonObject> guiaNueva(const GuiaEnviada &enviada, const GuiasDelDia &antes, const GuiasDelDia &ahora);

// The day's guides for a check: a list at its limit cannot tell "none" and fails.
QCoro::Task<GuiasDelDia> guiasParaVerificar(GuiasFacturacionApi &api, QString fecha, QString tipo);

// Creates a shipper's guide once on the issue-once routine: the day's guides
// are read first (a failed read sends nothing and passes on), the body goes
// out once, a lost answer is looked up (`comprobando` is told so). The
// record is the answer, or the listed row found.
QCoro::Task<IssueResult<QJsonObject>> crearGuiaRemisionUnaVez(const QObject *dueno, GuiasController &guias,
                                                              OrderedJsonObject body, QString fecha,
                                                              std::function<void(const QString &)> comprobando = {});
// The same for a carrier's guide (type 31).
QCoro::Task<IssueResult<QJsonObject>> crearGuiaTransportistaUnaVez(const QObject *dueno, GuiasController &guias,
                                                                   OrderedJsonObject body, QString fecha,
                                                                   std::function<void(const QString &)> comprobando = {});

// Sends a correction once. After a time-out or a lost answer the guide is
// read again: a read that succeeds gives `noEmitida` with the guide's record
// in `respuesta` (its state is known and it may be sent again), a read that
// fails gives `desconocida`.
QCoro::Task<GuiaEnvioResultado> actualizarGuiaUnaVez(GuiasController &guias, qint64 id, OrderedJsonObject body);

// What the user reads when a correction's outcome is unknown (the action stays closed).
QString textoCorreccionSinRespuesta();
// A correction whose answer was lost, the guide read again (`guia`): its state, to check before sending again.
QString textoCorreccionSinConfirmar(const QJsonObject &guia);

} // namespace guia_emision
