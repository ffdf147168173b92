#include "features/modules/conductores/controllers/conductores_controller.h"

#include "core/errors/app_exception.h"
#include "features/shared/text_normalizers.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

namespace {

bool isDni(const QString &text)
{
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    return eightDigits.match(text).hasMatch();
}

} // namespace

RegisterRecordRules<Conductor> ConductoresController::rules()
{
    return {[](const Conductor &c) { return c.idConductor; }, [](const Conductor &c) { return c.esActivo; },
            [](const Conductor &c) { return c.displayName(); },
            [](const Conductor &c) { return QStringList{c.dniConductor}; }};
}

ConductoresController::ConductoresController(ConductoresRepository &repository, QObject *parent,
                                             std::unique_ptr<RegisterDebounceTimer> debounce)
    : RegisterStoreController(repository, rules(), parent)
    , m_debounce(debounce ? std::move(debounce) : std::make_unique<QtDebounceTimer>())
{
}

ConductoresController::Normalized ConductoresController::normalized(const QString &dni, const QString &nombre,
                                                                    const QString &licencia)
{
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

void ConductoresController::onDniChanged(const QString &text)
{
    const QString dni = text.trimmed();
    if (isDni(dni)) {
        if (m_lastDni == dni && m_dniResult)
            return;
        QPointer<ConductoresController> self(this);
        m_debounce->start(dniDebounce, [self, dni] {
            if (self)
                startDetached(self->debouncedLookup(dni), QStringLiteral("[DniLookup] "));
        });
        return;
    }
    m_debounce->cancel();
    m_lastDni.reset();
    m_dniResult.reset();
    m_dniError.reset();
    m_dniLoading = false;
    emit changed();
}

QCoro::Task<void> ConductoresController::debouncedLookup(QString dni)
{
    QCoro::Task<std::optional<DniLookupResult>> lookup = lookupDni(std::move(dni));
    co_await std::move(lookup);
}

QCoro::Task<std::optional<DniLookupResult>> ConductoresController::lookupDni(QString dni)
{
    dni = dni.trimmed();
    if (!isDni(dni)) {
        m_dniError = QStringLiteral("El DNI debe tener exactamente 8 dígitos.");
        m_dniResult.reset();
        emit changed();
        co_return std::nullopt;
    }
    const RegisterAlive alive(this);
    m_dniLoading = true;
    m_dniError.reset();
    emit changed();

    QCoro::Task<std::optional<DniLookupResult>> asking = repository().lookupByDni(dni);
    std::optional<DniLookupResult> answer = co_await std::move(asking);
    if (!alive)
        co_return answer;

    m_dniLoading = false;
    m_lastDni = dni;
    ++m_dniLookupsEnded;
    if (!answer || answer->nombre.trimmed().isEmpty()) {
        m_dniResult.reset();
        m_dniError = QStringLiteral("No se pudo detectar. Completa manualmente.");
    } else {
        m_dniResult = answer;
        m_dniError.reset();
    }
    qDebug().noquote() << QStringLiteral("[DniLookup] ok=%1 nombreLen=%2 licLen=%3")
                              .arg(answer ? QStringLiteral("true") : QStringLiteral("false"))
                              .arg(answer ? answer->nombre.size() : 0)
                              .arg(answer ? answer->licencia.size() : 0);
    emit changed();
    co_return answer;
}
