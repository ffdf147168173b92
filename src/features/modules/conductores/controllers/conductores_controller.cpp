/*
 * Connects the driver forms to the repository: it normalizes what was typed, writes it as an
 * ordered body through the register store, and runs the DNI lookup. The lookup's behaviour comes
 * from dniRules(), which the field lookup member receives together with the call to make and the
 * pause to wait. All the forms that share a controller therefore see the same lookup state.
 */
#include "features/modules/conductores/controllers/conductores_controller.h"

#include "core/errors/app_exception.h"
#include "features/general/text_normalizers.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

RegisterFieldLookup<DniLookupResult>::Rules dniRules()
{
    RegisterFieldLookup<DniLookupResult>::Rules r;
    r.key = [](const QString &text) -> std::optional<QString> {
        // The text is trimmed first, so " 12345678 " is looked up as "12345678", while seven
        // digits or a letter give no key.
        static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
        const QString dni = text.trimmed();
        if (!eightDigits.match(dni).hasMatch())
            return std::nullopt;
        return dni;
    };
    // An answer without a name counts as not found, even if it carries a licence.
    r.found = [](const DniLookupResult &answer) { return !answer.nombre.trimmed().isEmpty(); };
    r.invalidMessage = QStringLiteral("El DNI debe tener exactamente 8 dígitos.");
    r.logTag = QStringLiteral("[DniLookup] ");
    // Logs the lengths of the name and licence, not their contents.
    r.report = [](const std::optional<DniLookupResult> &a) {
        qDebug().noquote() << QStringLiteral("[DniLookup] ok=%1 nombreLen=%2 licLen=%3")
                                  .arg(a ? QStringLiteral("true") : QStringLiteral("false"))
                                  .arg(a ? a->nombre.size() : 0)
                                  .arg(a ? a->licencia.size() : 0);
    };
    return r;
}

} // namespace

RegisterRecordRules<Conductor> ConductoresController::rules()
{
    // In order: the record's key, whether it is active, the name to show and sort by, and the
    // texts searched besides the name.
    return {[](const Conductor &c) { return c.idConductor; }, [](const Conductor &c) { return c.esActivo; },
            [](const Conductor &c) { return c.displayName(); },
            [](const Conductor &c) { return QStringList{c.dniConductor}; }};
}

ConductoresController::~ConductoresController() = default;

// The lookup callback keeps a reference to the repository, which must therefore outlive this
// controller.
ConductoresController::ConductoresController(ConductoresRepository &repository, QObject *parent,
                                             std::unique_ptr<OneShotTimer> debounce)
    : RegisterStoreController(repository, rules(), parent)
    , m_dni(*this, dniRules(), [&repository](QString dni) { return repository.lookupByDni(std::move(dni)); }, dniDebounce,
            std::move(debounce))
{
}

ConductoresController::Normalized ConductoresController::normalized(const QString &dni, const QString &nombre,
                                                                    const QString &licencia)
{
    // Fields are checked in form order and the first missing one throws, so with all three empty
    // the user reads about the DNI alone.
    const std::optional<QString> d = TextNormalizers::normDigits(dni);
    if (!d)
        throw AppException(QStringLiteral("El DNI del conductor es obligatorio."));
    const std::optional<QString> n = TextNormalizers::normTextUpper(nombre);
    if (!n)
        throw AppException(QStringLiteral("El nombre del conductor es obligatorio."));
    const std::optional<QString> l = TextNormalizers::normCodeUpper(licencia);
    if (!l)
        throw AppException(QStringLiteral("La licencia del conductor es obligatoria."));
    return {*d, *n, *l};
}

// Coroutines, so a missing field fails the task rather than the call.
QCoro::Task<void> ConductoresController::createConductor(QString dni, QString nombre, QString licencia)
{
    const Normalized in = normalized(dni, nombre, licencia);
    QCoro::Task<Conductor> write = createRecord(ConductoresApi::conductorBody(in.dni, in.nombre, in.licencia));
    co_await std::move(write);
}

QCoro::Task<void> ConductoresController::updateConductor(qint64 id, QString dni, QString nombre, QString licencia)
{
    const Normalized in = normalized(dni, nombre, licencia);
    QCoro::Task<Conductor> write = updateRecord(id, ConductoresApi::conductorBody(in.dni, in.nombre, in.licencia));
    co_await std::move(write);
}
