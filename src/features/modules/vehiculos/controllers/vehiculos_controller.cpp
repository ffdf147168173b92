/*
 * Checks and normalises vehicle input before it is written, and sets up the plate field's
 * debounced lookup. A create or update passes through normalized(), becomes a JSON body through
 * VehiculosApi, and is handed to the base controller's record write. Deactivation skips the
 * normalising and wraps the repository's own task. Plate lookups run through m_placa, which gets
 * its rules here and asks the same repository.
 */
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"

#include "core/errors/app_exception.h"
#include "features/general/text_normalizers.h"

#include <QDebug>

namespace {

RegisterFieldLookup<PlacaLookupResult>::Rules placaRules()
{
    RegisterFieldLookup<PlacaLookupResult>::Rules r;
    // normPlaca() gives none for a text that is no plate, so the key also serves as the validity
    // check.
    r.key = [](const QString &text) { return TextNormalizers::normPlaca(text); };
    // An answer can arrive and still not count as found: it must carry vehicle data.
    r.found = [](const PlacaLookupResult &answer) { return answer.hasDatosVehiculo(); };
    r.invalidMessage = QStringLiteral("La placa debe tener 6 caracteres alfanuméricos.");
    r.logTag = QStringLiteral("[PlacaLookup] ");
    r.report = [](const std::optional<PlacaLookupResult> &a) {
        const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        // An absent answer is logged with false flags and empty texts; the && and ?: tests keep it
        // from being dereferenced. Passing the texts in one arg() call substitutes them in a
        // single pass, so a "%5" inside a make is not replaced again.
        qDebug().noquote() << QStringLiteral("[PlacaLookup] ok=%1 mtc=%2 factiliza=%3 marca=%4 tipo=%5 constancia=%6")
                                  .arg(flag(a.has_value()), flag(a && a->mtc), flag(a && a->factiliza),
                                       a ? a->marca : QString(), a ? a->tipo : QString(),
                                       a ? a->constancia : QString());
    };
    return r;
}

QString upperOrEmpty(const QString &text)
{
    // The empty text given for no value is later dropped from the request body by VehiculosApi.
    return TextNormalizers::normTextUpper(text).value_or(QString());
}

} // namespace

RegisterRecordRules<Vehiculo> VehiculosController::rules()
{
    // The order is positional: id, active flag, display name, then the further search texts.
    return {[](const Vehiculo &v) { return v.idVehiculo; }, [](const Vehiculo &v) { return v.esActivo; },
            [](const Vehiculo &v) { return v.displayName(); },
            [](const Vehiculo &v) {
                return QStringList{v.placa, v.marca.value_or(QString()), v.modelo.value_or(QString()),
                                   v.tipo.value_or(QString())};
            }};
}

VehiculosController::~VehiculosController() = default;

// The lookup lambda keeps a reference to the repository, so the repository must outlive this
// controller.
VehiculosController::VehiculosController(VehiculosRepository &repository, QObject *parent,
                                         std::unique_ptr<OneShotTimer> debounce)
    : RegisterStoreController(repository, rules(), parent)
    , m_placa(*this, placaRules(), [&repository](QString placa) { return repository.lookupByPlaca(std::move(placa)); },
              placaDebounce, std::move(debounce))
{
}

VehiculoInput VehiculosController::normalized(VehiculoInput values)
{
    // The plate is checked first, so when both plate and certificate are refused only the plate's
    // message is thrown.
    const std::optional<QString> placa = TextNormalizers::normPlaca(values.placa);
    if (!placa)
        throw AppException(QStringLiteral("La placa debe tener 6 caracteres alfanuméricos (ej: X5I-812 o X5I812)."));
    const std::optional<QString> constancia = TextNormalizers::normConstanciaMTC(values.constancia);
    if (!constancia)
        throw AppException(QStringLiteral("La constancia de inscripción MTC debe tener exactamente 12 dígitos."));
    values.placa = *placa;
    values.constancia = *constancia;
    // "tracto 1" becomes "TRACTO 1". Year, amounts, rate and dates pass through untouched.
    values.nombreVehiculo = upperOrEmpty(values.nombreVehiculo);
    values.marca = upperOrEmpty(values.marca);
    values.modelo = upperOrEmpty(values.modelo);
    values.tipo = upperOrEmpty(values.tipo);
    return values;
}

// Coroutines, so a refused value fails the task rather than the call.
QCoro::Task<void> VehiculosController::createVehiculo(VehiculoInput values)
{
    // Must precede the write: a refused value throws here, before any body is built.
    const VehiculoInput in = normalized(std::move(values));
    QCoro::Task<Vehiculo> write = createRecord(VehiculosApi::createBody(in));
    co_await std::move(write);
}

QCoro::Task<void> VehiculosController::updateVehiculo(qint64 id, VehiculoInput values)
{
    const VehiculoInput in = normalized(std::move(values));
    QCoro::Task<Vehiculo> write = updateRecord(id, VehiculosApi::updateBody(in));
    co_await std::move(write);
}

QCoro::Task<void> VehiculosController::deactivateVehiculo(qint64 id, std::optional<QString> fechaBaja)
{
    // No coroutine here: the repository is called at once, and the base receives the resulting
    // task to complete.
    QCoro::Task<void> binning = repository().deactivate(id, std::move(fechaBaja));
    return deactivateRecordWith(std::move(binning));
}
