#pragma once

#include "core/time/timers.h"
#include "features/registers/register_field_lookup.h"
#include "features/registers/register_store_controller.h"
#include "features/modules/vehiculos/models/vehiculo.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

#include <memory>
#include <optional>

// The fleet of this login, and the plate lookup state every vehicle form shares.
class VehiculosController : public RegisterStoreController<Vehiculo, VehiculosRepository>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds placaDebounce{500};

    // Without a timer, the app timers debounce the plate field.
    explicit VehiculosController(VehiculosRepository &repository, QObject *parent = nullptr,
                                 std::unique_ptr<OneShotTimer> debounce = {});
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~VehiculosController() override;

    // Keyed and sorted by display name; searched by display name, plate (as
    // stored, without hyphen), make, model and type.
    static RegisterRecordRules<Vehiculo> rules();

    // Inactive vehicles count too.
    bool hasAnyVehiculo() const { return !items().isEmpty(); }

    // Plate and certificate to their canonical forms (either refused fails
    // before any request), name, make, model and type upper-cased. A forced
    // reload follows; the saved record is not handed back.
    QCoro::Task<void> createVehiculo(VehiculoInput values);
    QCoro::Task<void> updateVehiculo(qint64 id, VehiculoInput values);
    // Completes after the bin (with the retirement date, when given) and a reload.
    QCoro::Task<void> deactivateVehiculo(qint64 id, std::optional<QString> fechaBaja = std::nullopt);

    // Every change of a plate field: a valid plate starts a lookup after a
    // pause, unless its result is already held; anything else clears the state.
    void onPlacaChanged(const QString &text) { m_placa.onChanged(text); }
    // One lookup, not shared with any other running; the last to end sets
    // the state. Never fails: the answer as it came, or none.
    QCoro::Task<std::optional<PlacaLookupResult>> lookupPlaca(QString placa) { return m_placa.lookup(std::move(placa)); }
    void clearPlacaLookup() { m_placa.clear(); }

    bool placaLoading() const { return m_placa.loading(); }
    const std::optional<QString> &placaError() const { return m_placa.error(); }
    const std::optional<PlacaLookupResult> &placaResult() const { return m_placa.result(); }
    // Plate lookups ended so far (a form applies only those ending after it opened).
    quint64 placaLookupsEnded() const { return m_placa.endedCount(); }

    // The values as they are sent; throws the field's message when the plate
    // or the certificate is refused.
    static VehiculoInput normalized(VehiculoInput values);

private:
    // Its pending lookup is cancelled when the controller goes.
    RegisterFieldLookup<PlacaLookupResult> m_placa;
};
