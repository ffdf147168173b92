/*
 * Adapts the shared register store to executing units. A create or update passes through
 * normalized(), becomes JSON bytes in the API's body builder and goes to the base's createRecord()
 * or updateRecord(). rules() tells the store how to read a record, and a failed load is logged in
 * full before it is turned into a short text for the user.
 */
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"

#include "core/api/api_client.h"
#include "features/general/text_normalizers.h"

#include <QDebug>

RegisterRecordRules<Ejecutora> EjecutorasController::rules()
{
    // The functions are matched by position: id, active flag, display name, then the further
    // search texts. An absent driver name or plate becomes an empty text, so the list keeps five
    // entries.
    return {
        [](const Ejecutora &e) { return e.idEjecutora; }, [](const Ejecutora &e) { return e.esActivo; },
        [](const Ejecutora &e) { return e.displayName(); },
        [](const Ejecutora &e) {
            return QStringList{e.areaProductiva, e.unidad, e.responsableNombre.value_or(QString()),
                               e.vehiculoPrincipalPlaca.value_or(QString()), e.vehiculoSecundarioPlaca.value_or(QString())};
        }};
}

EjecutorasController::~EjecutorasController() = default;

EjecutorasController::EjecutorasController(EjecutorasRepository &repository, QObject *parent)
    : RegisterStoreController(repository, rules(), parent)
{
}

// An area or unit that normTextUpper() gives no value for becomes an empty text, not an error. A
// name of blanks is reset instead, which makes ejecutoraBody() leave its key out.
EjecutoraInput EjecutorasController::normalized(EjecutoraInput input)
{
    input.areaProductiva = TextNormalizers::normTextUpper(input.areaProductiva).value_or(QString());
    input.unidad = TextNormalizers::normTextUpper(input.unidad).value_or(QString());
    if (input.nombre && !input.nombre->trimmed().isEmpty())
        input.nombre = TextNormalizers::normTextUpper(*input.nombre);
    else
        input.nombre.reset();
    return input;
}

QCoro::Task<void> EjecutorasController::createEjecutora(EjecutoraInput input)
{
    // The record the service answers with is dropped here; callers read the change from items().
    QCoro::Task<Ejecutora> write = createRecord(EjecutorasApi::ejecutoraBody(normalized(std::move(input)), false));
    co_await std::move(write);
}

QCoro::Task<void> EjecutorasController::updateEjecutora(qint64 id, EjecutoraInput input)
{
    QCoro::Task<Ejecutora> write = updateRecord(id, EjecutorasApi::ejecutoraBody(normalized(std::move(input)), true));
    co_await std::move(write);
}

QString EjecutorasController::loadErrorText(const std::exception_ptr &error)
{
    // The kind of failure and the reply's status decide; a body that happens
    // to hold a status number or a phrase does not.
    try {
        // Rethrowing is how the type behind an exception_ptr is reached, so the pointer must not
        // be null.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        switch (e.statusCode()) {
        case 500:
            return QStringLiteral("Error del servidor al cargar ejecutoras.");
        case 404:
            return QStringLiteral("No se pudo cargar ejecutoras (endpoint no encontrado).");
        case 401:
            return QStringLiteral("Sesión inválida. Vuelve a iniciar sesión.");
        default:
            // A status without a case, 503 for example, ends at the general text below, as does
            // another kind of exception.
            break;
        }
    } catch (const TimeoutException &) {
        return QStringLiteral("La carga de ejecutoras tardó demasiado. Revisá que el API (8100) esté activo y reintentá.");
    } catch (...) {
    }
    return QStringLiteral("No se pudo cargar ejecutoras.");
}

QString EjecutorasController::loadFailureText(const std::exception_ptr &error) const
{
    qDebug().noquote() << QStringLiteral("[EjecutorasController.refresh] ") + describeException(error);
    return loadErrorText(error);
}
