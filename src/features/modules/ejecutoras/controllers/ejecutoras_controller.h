#pragma once

#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/registers/register_store_controller.h"

// The executing units of this login, read page after page to the end; shared
// by every screen that offers units.
class EjecutorasController : public RegisterStoreController<Ejecutora, EjecutorasRepository>
{
    Q_OBJECT
public:
    explicit EjecutorasController(EjecutorasRepository &repository, QObject *parent = nullptr);
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~EjecutorasController() override;

    // Keyed by id (a unit the paging hands twice is kept once), sorted by
    // display name; searched by name, area, unit, responsible and both plates.
    static RegisterRecordRules<Ejecutora> rules();

    bool hasAnyEjecutora() const { return !items().isEmpty(); }

    // Area and unit upper-cased with blanks collapsed; the name only when it
    // holds more than blanks. A forced reload follows; nothing is handed back.
    QCoro::Task<void> createEjecutora(EjecutoraInput input);
    QCoro::Task<void> updateEjecutora(qint64 id, EjecutoraInput input);
    // Completes after the delete and a forced reload.
    QCoro::Task<void> deleteEjecutora(qint64 id) { return deactivateRecord(id); }

    // The error() text of a failed load, from the kind of failure and its status.
    static QString loadErrorText(const std::exception_ptr &error);
    static EjecutoraInput normalized(EjecutoraInput input);

protected:
    QString loadFailureText(const std::exception_ptr &error) const override;
};
