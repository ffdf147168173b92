#pragma once

#include "features/finance/models/gasto_pendiente.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class PagosController;
class QWidget;

// Opens the payment vouchers of a group of lines in the documents hub. When
// the group has none, gives the first line with an attached voucher, for the
// caller to open; none otherwise.
QCoro::Task<std::optional<GastoPendiente>> abrirVoucherMejorDesdeGrupoGastos(QWidget *context,
                                                                            PagosController *controller,
                                                                            QList<GastoPendiente> lineas);
