#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the vouchers screen opens the voucher sheet with: the row tapped, or
// none when the selection bar's button opened it, and the selection then.
struct ComprobanteSheetPeticion
{
    std::optional<ComprobantesListadoItem> fila;
    QSet<QString> seleccionGastos;
    QSet<qint64> seleccionComprobantes;
    int estadoKpi = 1;
    // A confirmed voucher consulted: its row and the expenses it stands for;
    // the sheet saves nothing.
    bool soloLectura = false;
    std::optional<QJsonObject> comprobante;
    QList<GastoPendiente> gastosIniciales;
    // What the sheet registers: a new voucher, a partial or a justified one.
    comprobantes_banda::ContextoRegistro contexto = comprobantes_banda::ContextoRegistro::alta;
    // A draft edited or confirmed: its voucher id (the row is `comprobante`).
    std::optional<qint64> comprobanteBorradorId;
    // A copy of the listing's voucher rows; the sheet reads the service's too
    // and stands on these when that read fails.
    QList<QJsonObject> comprobantes;
};

// Opens the voucher sheet over `context`; true when the sheet saved.
using ComprobanteSheetOpener = std::function<QCoro::Task<bool>(QWidget *context, ComprobanteSheetPeticion peticion)>;
