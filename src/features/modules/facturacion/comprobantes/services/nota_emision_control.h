#pragma once

#include "core/api/issue_once.h"
#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EmitidosController;
class EmitidosRepository;

namespace nota_emision {

// Whether `nota`, a listed note, may have been issued against `origen`: its
// reference names the source, or it names none (an unknown reference counts,
// so a note is never sent twice on a guess).
bool notaSobreOrigen(const SunatDocumento &nota, const SunatDocumento &origen);

// What a note sent carries for the look-up after a lost answer: its kind,
// the body's series and issue date, the client of the document it modifies,
// its total when known, and that it modifies `origen`.
ComprobanteEnviado notaEnviada(bool credito, const SunatDocumento &origen, const OrderedJsonObject &cuerpo,
                               std::optional<Decimal> total);

// Issues a credit or debit note once, on the issue-once routine, through the
// controller's create (which reloads the list after an answer).
QCoro::Task<IssueResult<ComprobanteEmitido>> emitirNotaUnaVez(const QObject *dueno, EmitidosRepository &repositorio,
                                                              EmitidosController &controller, bool credito,
                                                              SunatDocumento origen, OrderedJsonObject cuerpo,
                                                              std::optional<Decimal> total,
                                                              std::function<void(const QString &)> comprobando = {});

} // namespace nota_emision
