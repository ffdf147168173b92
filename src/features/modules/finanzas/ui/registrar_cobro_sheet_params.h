#pragma once

#include "features/finance/models/instrumento_financiero.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/servicio_pendiente.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Where the register-collection sheet was opened from: the pending services
// (a new collection, or drafts selected together) or one collection of the
// collected view (which brings in the pago-total mismatch rule).
enum class RegistrarCobroSheetContexto { porCobrar, cobrado };

// What the collections screen hands the register-collection sheet.
struct RegistrarCobroSheetParams
{
    // One collection per service; never empty.
    QList<ServicioPendiente> servicios;
    // The controller's usual accounts.
    QList<InstrumentoFinanciero> cuentas;
    InstrumentoFinanciero instrumentoInicial;
    // After a successful save or confirmation (the screen clears its selection and reloads).
    std::function<void()> onGuardado;
    // Drafts to edit, or the confirmed collection to read; none for a new collection.
    std::optional<QList<Cobro>> borradores;
    std::optional<QString> tipoCobroInicial;
    RegistrarCobroSheetContexto contexto = RegistrarCobroSheetContexto::porCobrar;
    // The read-only view of a confirmed collection (needs `borradores`).
    bool soloLectura = false;
};

// Opens the sheet over `host`; completes when it closes: true after a save or
// confirmation, none when the user cancelled or closed it.
using RegistrarCobroSheetOpener =
    std::function<QCoro::Task<std::optional<bool>>(QWidget *host, RegistrarCobroSheetParams params)>;
