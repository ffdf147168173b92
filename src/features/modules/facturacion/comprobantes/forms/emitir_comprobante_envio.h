#pragma once

#include "core/api/user_notice.h"

#include "core/api/issue_once.h"
#include "core/api/ordered_json.h"
#include "features/modules/facturacion/comprobantes/models/factura_servicio_parametros.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EmitidosController;
class EmitidosRepository;
class FacturacionRepository;

// One more look-up against the snapshot of a send whose outcome is unknown.
using ComprobacionEmision = std::function<QCoro::Task<IssueResult<ComprobanteEmitido>>(const QObject *dueno)>;

// How an issue of the wizard or of a service ended, as its sheet shows it.
struct EmisionComprobante
{
    IssueEnd fin = IssueEnd::unknown;
    // Refused: the service's words; not issued and unknown: what to do now.
    QString mensaje;
    // Issued: the voucher's number and its SUNAT state (either may be empty).
    std::optional<QString> numero;
    QString estado;
    // Issued from a service: the local record (empty when the service gave
    // none) and whether the service said it was left incomplete.
    QJsonObject registro;
    bool registroIncompleto = false;
    // Unknown: "Comprobar de nuevo".
    ComprobacionEmision comprobarDeNuevo;

    bool emitido() const { return fin == IssueEnd::issued; }
    // The emit action may be offered again (refused, or not issued after the look-up).
    bool puedeReenviar() const { return fin == IssueEnd::refused || fin == IssueEnd::notIssued; }
    // Nobody knows yet: the emit action stays closed and only "Comprobar de nuevo" is offered.
    bool sinConfirmar() const { return fin == IssueEnd::unknown; }
    // Issued, and SUNAT's state says it rejected or accepted the voucher.
    bool rechazadoPorSunat() const { return emitido() && claveEstadoSunat(estado) == QLatin1String("rechazado"); }
    bool aceptadoPorSunat() const { return emitido() && claveEstadoSunat(estado) == QLatin1String("aceptado"); }
    // Issued: the toast (an error when SUNAT rejected it) and the result's line.
    QString avisoEmitido(const FactDocumentType &tipo) const;
    // The same as the toast tells it, in its kind.
    UserNotice avisoFinal(const FactDocumentType &tipo) const
    {
        return {rechazadoPorSunat() ? UserNotice::Kind::error : UserNotice::Kind::success, avisoEmitido(tipo)};
    }
    QString textoResultado() const;
    // Issued: the result section's title.
    QString tituloResultado() const;
};

namespace emitir_comprobante {

// The wizard's voucher: issued once (the client's day checked before and,
// after a lost answer, looked up for 60 s), then followed to SUNAT's final
// state. `progreso` hears "Comprobando…" and the SUNAT states.
QCoro::Task<EmisionComprobante> emitir(const QObject *dueno, FacturacionRepository &facturacion,
                                       EmitidosRepository &emitidos, EmitidosController &controller,
                                       OrderedJsonObject body, ComprobanteEnviado enviado,
                                       std::function<void(const QString &)> progreso);

// What the wizard says while "Comprobar de nuevo" looks.
QString textoComprobando(const FactDocumentType &tipo);

// "Comprobar de nuevo" of the wizard: one look-up, and SUNAT's state when found.
QCoro::Task<EmisionComprobante> comprobarDeNuevo(const QObject *dueno, EmitidosController &controller,
                                                 FactDocumentType tipo, ComprobacionEmision comprobar,
                                                 std::function<void(const QString &)> progreso);

} // namespace emitir_comprobante

namespace previsualizar_factura {

// The service's voucher (`codigo`: the prepared voucher's type code), issued
// once as emitir_comprobante::emitir does, with its local record read.
QCoro::Task<EmisionComprobante> emitir(const QObject *dueno, FacturacionRepository &facturacion,
                                       EmitidosRepository &emitidos, EmitidosController &controller,
                                       qint64 idServicio, FacturaServicioParametros parametros, QString codigo,
                                       ComprobanteEnviado enviado, std::function<void(const QString &)> progreso);

QCoro::Task<EmisionComprobante> comprobarDeNuevo(const QObject *dueno, EmitidosController &controller,
                                                 QString codigo, ComprobacionEmision comprobar,
                                                 std::function<void(const QString &)> progreso);

} // namespace previsualizar_factura
