#pragma once

#include "features/modules/facturacion/models/sunat_documento.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class EmitidosRepository;

namespace nota_emision {

// Whether `nota`, a listed note, may have been issued against `origen`: its
// reference names the source, or it names none (an unknown reference counts,
// so a note is never sent twice on a guess).
bool notaSobreOrigen(const SunatDocumento &nota, const SunatDocumento &origen);

// The ids of the notes of that kind the service lists for `fecha`
// ("yyyy-MM-dd") against `origen`, over every page. Its own query, never the
// list screen's filters. Fails as the list request fails.
QCoro::Task<QSet<qint64>> idsNotasDelDia(EmitidosRepository &repositorio, bool credito, SunatDocumento origen,
                                         QString fecha);

} // namespace nota_emision
