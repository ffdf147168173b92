#pragma once

#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QJsonObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class ModulesProviders;
class OperacionesController;
class ShellVariantNotifier;

// The sheets a resend queue row opens; each completes when its sheet closes.
// A sheet without an opener is not offered.
struct OperacionesReenvioDetalleAperturas
{
    std::function<QCoro::Task<void>(QWidget *, QJsonObject guia)> correccionGuia;
    std::function<QCoro::Task<void>(QWidget *, QJsonObject guia)> detalleGuia;
    std::function<QCoro::Task<void>(QWidget *, SunatDocumento documento)> detalleEmitido;
};

// Turns a queue row into what the detail sheets expect and opens the right
// one: the correction flow for a guide to correct, the guide detail for any
// other guide and the issued-document detail for every other document.
// After the sheet closes the queue is read again (forced). A row without id
// or with a type nobody knows shows its error and opens nothing.
QCoro::Task<void> abrirDetalleReenvioPendiente(QWidget *context, OperacionReenvioPendiente fila,
                                               OperacionesController &controller,
                                               OperacionesReenvioDetalleAperturas aperturas);

// The openers of the login's sheets over the billing sheet scope of
// `providers`: the guide detail (which offers the correction), the guide
// correction flow and the issued-document detail.
OperacionesReenvioDetalleAperturas operacionesReenvioDetalleAperturas(ModulesProviders &providers,
                                                                      ShellVariantNotifier &shellVariant);
