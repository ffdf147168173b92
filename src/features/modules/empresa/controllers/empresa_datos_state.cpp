/*
 * Loads the company data into editable fields and holds two role labels that are cached per
 * organisation. A successful load fills the fields, announces them and then starts a separate
 * lookup of the user's role, which announces its own result later. Roles stored earlier can be
 * shown first through hydrateRolesFromCache. Listeners redraw on changed(), while cargados()
 * follows only a successful load.
 */
#include "features/modules/empresa/controllers/empresa_datos_state.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "services/auth/auth_service.h"
#include "services/storage/storage_service.h"

#include <QJsonObject>

namespace {

// Marks "no role": the starting value of both labels and the result of a lookup that finds none.
const QString kSinRol = QStringLiteral("—");
const QString kTag = QStringLiteral("[EmpresaScreen]");

} // namespace

EmpresaDatosState::EmpresaDatosState(EmpresaRepository &repository, QString serviceBaseUrl, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_serviceBaseUrl(std::move(serviceBaseUrl))
    , m_rolUsuarioApp(kSinRol)
    , m_rolFiscora(kSinRol)
{
}

// Fixed four decimals, so 0.015 gives "0.0150"; no coefficient gives an empty text, not "0.0000".
QString EmpresaDatosState::coeficienteTexto(const std::optional<double> &coeficiente)
{
    return coeficiente ? QString::number(*coeficiente, 'f', 4) : QString();
}

QCoro::Task<void> EmpresaDatosState::cargarDatos()
{
    // Taken before the first await, because this object may be destroyed while the read is
    // pending.
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    const std::function<QCoro::Task<EmpresaDatos>()> leer = [this] { return m_repository.getDatos(); };
    const OperationOptions options{.words = operationFriendlyText};
    const OperationOutcome<EmpresaDatos> leido = co_await runOperation<EmpresaDatos>(alive, options, leer);
    // Checked before anything else: this exit touches no member and emits nothing.
    if (leido.stopped())
        co_return;
    // A failed read keeps the earlier m_datos and m_campos; only the loading flag and the error
    // change.
    if (leido.failed()) {
        m_loading = false;
        m_error = leido.error;
        emit changed();
        co_return;
    }
    // Dereferencing is valid here because the stopped and failed outcomes have already returned.
    const EmpresaDatos &datos = *leido.value;
    m_datos = datos;
    m_campos.ruc = datos.ruc.value_or(QString());
    m_campos.razonSocial = datos.razonSocial.value_or(QString());
    m_campos.nombreComercial = datos.nombreComercial.value_or(QString());
    m_campos.domicilioFiscal = datos.domicilioFiscal.value_or(QString());
    m_campos.emailContacto = datos.emailContacto.value_or(QString());
    m_campos.telefonoContacto = datos.telefonoContacto.value_or(QString());
    m_campos.regimenTributario = datos.regimenTributario;
    m_campos.coeficienteRenta = coeficienteTexto(datos.coeficienteRenta);
    m_campos.idUbigeo = datos.idUbigeo;
    m_loading = false;
    persistRolesCache();
    emit changed();
    // Runs detached, so cargados() does not wait for the role to arrive, and a failed lookup does
    // not turn the load into an error.
    startDetached(cargarRolUsuarioApp(), kTag);
    emit cargados();
}

// Takes `rol_app` first, trimmed and upper-cased, so " admin " gives "ADMIN". Without it,
// `es_titular` decides between "TITULAR" and "MIEMBRO". A missing or blank token gives "—" with no
// request made.
QCoro::Task<void> EmpresaDatosState::cargarRolUsuarioApp()
{
    const AliveGuard alive(this);
    // Any failure leaves the member without a role, with nothing said.
    const std::function<QCoro::Task<QString>()> leer = [alive, baseUrl = m_serviceBaseUrl]() -> QCoro::Task<QString> {
        const TokenPair tokens = co_await StorageService::getTokens();
        // The object may have gone during the token read. The lambda captures the guard and a copy
        // of the URL instead of `this`, so it can test this without touching a member.
        if (!alive)
            co_return kSinRol;
        const QString token = tokens.accessToken.value_or(QString()).trimmed();
        if (token.isEmpty())
            co_return kSinRol;
        const AuthService auth(baseUrl);
        QCoro::Task<QJsonObject> reading = auth.getMe(token, StorageService::getOrganizationId());
        const QJsonObject me = co_await std::move(reading);
        const QString rolApp = me.value(QStringLiteral("rol_app")).toString().trimmed().toUpper();
        if (!rolApp.isEmpty())
            co_return rolApp;
        // Only a JSON boolean true matches; the text "true", the number 1 or a missing key gives
        // "MIEMBRO".
        co_return me.value(QStringLiteral("es_titular")) == QJsonValue(true) ? QStringLiteral("TITULAR")
                                                                             : QStringLiteral("MIEMBRO");
    };
    const OperationOptions silencio;
    const OperationOutcome<QString> leido = co_await runOperation<QString>(alive, silencio, leer);
    if (leido.stopped())
        co_return;
    // A failed lookup carries no value, so the label falls back to "—" even if a role was shown
    // before.
    m_rolUsuarioApp = leido.value.value_or(kSinRol);
    persistRolesCache();
    emit changed();
}

// An absent or empty stored role leaves the current label alone. Without an organisation nothing
// is read or announced.
void EmpresaDatosState::hydrateRolesFromCache()
{
    const QString org = StorageService::getOrganizationId().value_or(QString());
    if (org.isEmpty())
        return;
    if (const std::optional<QString> app = StorageService::getCachedRolUsuarioAppForOrg(org); app && !app->isEmpty())
        m_rolUsuarioApp = *app;
    if (const std::optional<QString> fiscora = StorageService::getCachedRolFiscoraForOrg(org); fiscora && !fiscora->isEmpty())
        m_rolFiscora = *fiscora;
    emit changed();
}

// Writes both labels under the current organisation's id, whichever of them changed; with no
// organisation nothing is stored.
void EmpresaDatosState::persistRolesCache() const
{
    const QString org = StorageService::getOrganizationId().value_or(QString());
    if (org.isEmpty())
        return;
    // "—" and empty texts remove the stored role.
    StorageService::setCachedRolUsuarioAppForOrg(org, m_rolUsuarioApp);
    StorageService::setCachedRolFiscoraForOrg(org, m_rolFiscora);
}

void EmpresaDatosState::setRolFiscora(const QString &rol)
{
    m_rolFiscora = rol;
    persistRolesCache();
    emit changed();
}
