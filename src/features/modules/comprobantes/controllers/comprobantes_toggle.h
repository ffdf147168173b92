#pragma once

#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

#include <QList>
#include <QString>

class ComprobantesListadoModel;

namespace comprobantes_toggle {

// The selection keys one tick on `item` adds or removes: the row's own key;
// in "Por rendir" and "Parcial", for a line of a payment whose one voucher
// justifies all its expenses, also the keys of the other selectable rows of
// `listado` on that payment, each once, in listing order. Empty without a key.
QList<QString> clavesAfectadas(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                               const QList<ComprobantesListadoItem> &listado);

} // namespace comprobantes_toggle
