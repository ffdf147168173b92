#pragma once

#include "core/time/timers.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/registers/register_field_lookup.h"
#include "features/registers/register_store_controller.h"

#include <memory>
#include <optional>

// The drivers of this login, and the DNI lookup state every driver form shares.
class ConductoresController : public RegisterStoreController<Conductor, ConductoresRepository>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds dniDebounce{500};

    // Without a timer, the app timers debounce the DNI field.
    explicit ConductoresController(ConductoresRepository &repository, QObject *parent = nullptr,
                                   std::unique_ptr<OneShotTimer> debounce = {});
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~ConductoresController() override;

    // Keyed and sorted by display name; searched by display name and DNI (not the licence).
    static RegisterRecordRules<Conductor> rules();

    bool hasAnyConductor() const { return !items().isEmpty(); }

    // DNI to digits, name and licence upper-cased; an empty one fails before
    // any request. A forced reload follows; the saved record is not handed back.
    QCoro::Task<void> createConductor(QString dni, QString nombre, QString licencia);
    QCoro::Task<void> updateConductor(qint64 id, QString dni, QString nombre, QString licencia);
    // Completes after the bin and a reload.
    QCoro::Task<void> deactivateConductor(qint64 id) { return deactivateRecord(id); }

    // Every change of a DNI field: eight digits start a lookup after a pause;
    // anything else clears the lookup state.
    void onDniChanged(const QString &text) { m_dni.onChanged(text); }
    // One lookup, not shared with any other running; the last to end sets the
    // state. Never fails: the answer as it came, or none.
    QCoro::Task<std::optional<DniLookupResult>> lookupDni(QString dni) { return m_dni.lookup(std::move(dni)); }

    bool dniLoading() const { return m_dni.loading(); }
    const std::optional<QString> &dniError() const { return m_dni.error(); }
    const std::optional<DniLookupResult> &dniResult() const { return m_dni.result(); }
    // Lookups that have ended so far: a form opened for a stored driver tells
    // a lookup that ended after it opened from state it found held.
    quint64 dniLookupsEnded() const { return m_dni.endedCount(); }

private:
    struct Normalized
    {
        QString dni;
        QString nombre;
        QString licencia;
    };
    static Normalized normalized(const QString &dni, const QString &nombre, const QString &licencia);

    RegisterFieldLookup<DniLookupResult> m_dni;
};
