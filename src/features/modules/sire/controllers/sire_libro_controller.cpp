/*
 * Drives one SIRE book, purchases or sales as fixed at construction: obtaining a SUNAT token,
 * downloading or uploading the period's ZIP, showing the processed summary, and saving its rows
 * into the book. The public coroutines check preconditions, then hand a "pasos" coroutine or a
 * repository call to runOperation and turn the outcome into fields, notices and the changed
 * signal. m_resultado links processing to guardarEnBd, which reloads the book afterwards. A
 * download needs credentials that pasosToken has read before. Since the controller may die during
 * an await, AliveGuard is checked before members are touched again. The SIRE period and the book
 * period are held separately.
 */
#include "features/modules/sire/controllers/sire_libro_controller.h"

#include "core/api/operation.h"
#include "core/api/write_outcome.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/worker.h"
#include "core/errors/app_exception.h"
#include "core/io/save_file.h"
#include "core/time/clock.h"
#include "core/time/timers.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/contabilidad/utils/sire_zip_bytes.h"
#include "features/modules/contabilidad/utils/sire_zip_guardado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Shown in two cases: pasosToken returned an empty token, or the check at the start of a download
// found a field missing.
const QString kFaltanCredenciales =
    QStringLiteral("Faltan las credenciales de SIRE. Configúralas en Empresa > Credenciales.");
// Failure text shared by processing a chosen ZIP and by saving rows into the database.
const QString kFalloProcesar = QStringLiteral("Algo falló al procesar el archivo. Intenta de nuevo.");

// Trimming makes a value of blanks count as missing in the completeness check of pasosToken.
QString textoCampo(const QJsonObject &o, const char *clave)
{
    return sireTextoDe(o.value(QLatin1String(clave))).trimmed();
}

// Overwrites a secret's characters before letting it go.
void borrar(QString &secreto)
{
    secreto.fill(QLatin1Char('\0'));
    secreto.clear();
}

// Divides in whole units, so sizes round down: 5,242,880 bytes give "5 MB" and 1,900,000 give "1
// MB". Below one megabyte it uses kilobytes with a floor of 1, so 300 bytes read "1 KB" and not "0
// KB".
QString textoTamano(qint64 bytes)
{
    const qint64 mb = bytes / (1024 * 1024);
    if (mb >= 1)
        return QString::number(mb) + QStringLiteral(" MB");
    return QString::number(qMax<qint64>(1, bytes / 1024)) + QStringLiteral(" KB");
}

} // namespace

// Both periods start at the current local month; on 14 March 2025 that is 2025 and 3. If a period
// store was given, its month for this scope then replaces the book period only. An unreadable
// stored month leaves the current one in place. The book itself is not loaded here.
SireLibroController::SireLibroController(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos, bool compras,
                                         SireLibroDependencias deps, QObject *parent)
    : QObject(parent)
    , m_repo(repo)
    , m_periodos(periodos)
    , m_compras(compras)
    , m_deps(std::move(deps))
    , m_cooldown(appTimers().ticker())
    , m_libro(compras)
{
    const QDate hoy = appClock().nowUtc().toLocalTime().date();
    m_anioSire = m_anioLibro = hoy.year();
    m_mesSire = m_mesLibro = hoy.month();
    if (m_periodos)
        aplicarPeriodoLibro(m_periodos->mesYyyyMmRequeridoPara(periodoScope()));
}

// The ticker goes first because its callback captures this and writes members.
SireLibroController::~SireLibroController()
{
    cancelarCooldown();
    olvidarSecretos();
}

// m_credencialesCargadas is left as it was. A later download is still refused, because its check
// also looks at the fields emptied here.
void SireLibroController::olvidarSecretos()
{
    borrar(m_clientId);
    borrar(m_clientSecret);
    borrar(m_usuarioSol);
    borrar(m_claveSol);
    borrar(m_ruc);
    borrar(m_tokenIntento);
    if (m_tokenSire)
        borrar(*m_tokenSire);
    m_tokenSire.reset();
}

// Key under which the period store remembers the book's month. Purchases and sales have different
// keys, so choosing a month in one does not move the other.
QString SireLibroController::periodoScope() const
{
    return m_compras ? QStringLiteral("stag_sire_compras") : QStringLiteral("stag_sire_ventas");
}

// Serves both as the name sent with a downloaded ZIP and as the name proposed when saving it to
// disk, such as "compras_202503.zip" for March 2025.
QString SireLibroController::nombreZip() const
{
    return (m_compras ? QStringLiteral("compras_") : QStringLiteral("ventas_")) + periodoSire() + QStringLiteral(".zip");
}

// An unchanged period emits nothing, so a listener that writes the same value back does not set
// off another round of signals.
void SireLibroController::setPeriodoSire(int anio, int mes)
{
    if (anio == m_anioSire && mes == m_mesSire)
        return;
    m_anioSire = anio;
    m_mesSire = mes;
    emit changed();
}

// Returns false and keeps the current period when the text can't be read as a month. It neither
// stores the month nor loads the book; elegirPeriodoLibro adds those two steps.
bool SireLibroController::aplicarPeriodoLibro(const QString &mes)
{
    const std::optional<std::pair<int, int>> leido = sireLeerMesYyyyMm(mes);
    if (!leido)
        return false;
    m_anioLibro = leido->first;
    m_mesLibro = leido->second;
    emit changed();
    return true;
}

void SireLibroController::elegirPeriodoLibro(const QString &mes)
{
    // Only the dashed form goes on: "2025-03" has 7 characters and passes, while "202503" has 6
    // and is dropped. The parse comes last in the chain, so the period changes only after the
    // shape checks hold.
    if (mes.size() <= 6 || !mes.contains(QLatin1Char('-')) || !aplicarPeriodoLibro(mes))
        return;
    if (m_periodos)
        m_periodos->setMesPara(periodoScope(), mes);
    // Runs detached, so the caller doesn't wait. Quick successive choices may overlap; the load
    // number in cargarLibroGuardado decides which answer counts.
    startDetached(cargarLibroGuardado(), QStringLiteral("sire.libro"));
}

// Picking the active mode again switches it off. Either way the error, token, summary and
// downloaded ZIP are dropped, so nothing from the former mode carries over. Credentials, ticket
// and a running cooldown stay.
void SireLibroController::pickModo(const QString &modo)
{
    if (m_modo == modo)
        m_modo.reset();
    else
        m_modo = modo;
    m_error.reset();
    if (m_tokenSire)
        borrar(*m_tokenSire);
    m_tokenSire.reset();
    m_resultado.reset();
    m_zipDescargado.clear();
    m_tokenListo = false;
    m_descargaSireOk = false;
    emit changed();
}

// Stores the text as typed; pasosDescarga trims it and treats a blank one as no ticket. No changed
// signal is emitted.
void SireLibroController::setTicket(const QString &ticket)
{
    m_ticket = ticket;
}

// A running download takes precedence over the cooldown, and notaDescarga uses the same order so
// that button and note agree.
QString SireLibroController::etiquetaBotonDescargar() const
{
    if (m_descargandoSire)
        return QStringLiteral("Descargando ") + codigoRegistro() + QStringLiteral("…");
    if (m_cooldownSegundos > 0)
        return QStringLiteral("Espera ") + sireFormatoCooldown(m_cooldownSegundos);
    return QStringLiteral("Descargar ") + codigoRegistro();
}

QString SireLibroController::notaDescarga() const
{
    if (m_descargandoSire)
        return QStringLiteral("Consultando SUNAT… puede tardar varios minutos. No cierres esta pantalla.");
    if (m_cooldownSegundos > 0)
        return QStringLiteral("SUNAT limita consultas seguidas. Podrás reintentar en ")
            + sireFormatoCooldown(m_cooldownSegundos) + QLatin1Char('.');
    return {};
}

void SireLibroController::tocarFiltro(SireFiltroResumen filtro)
{
    m_filtro = sireAlternarFiltro(m_filtro, filtro);
    emit changed();
}

// Filters on each call from the current summary, so a new filter needs no stored list to be
// refreshed. Without a summary the list is empty.
QList<QJsonObject> SireLibroController::filasResumen() const
{
    if (!m_resultado)
        return {};
    return sireFilasResumenFiltradas(*m_resultado, m_filtro);
}

void SireLibroController::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    m_busqueda = texto;
    emit changed();
}

void SireLibroController::setLimiteFilas(int limite)
{
    if (limite == m_limite)
        return;
    m_limite = limite;
    emit changed();
}

QString SireLibroController::textoZipDemasiadoGrande(qint64 maxBytes)
{
    return QStringLiteral("El archivo pesa más de ") + textoTamano(maxBytes)
        + QStringLiteral(" y no lo enviamos. Elige el ZIP del período que te dio SUNAT.");
}

QString SireLibroController::textoGuardadoIncierto()
{
    return QStringLiteral("No llegó la respuesta y no sabemos si los registros se guardaron. Volvimos a leer el libro: "
                          "revísalo antes de guardar otra vez.");
}

// ---- cooldown ----

void SireLibroController::iniciarCooldown(bool limite)
{
    // Stops an earlier count first, so a restart replaces it rather than adding to it.
    cancelarCooldown();
    m_cooldownSegundos = limite ? kSireCooldownLimiteSegundos : kSireCooldownSegundos;
    m_cooldown->start(1s, [this] {
        // The last second is handled apart so the ticker stops exactly at zero. From 3 the ticks
        // give 2, then 1, then 0 with the ticker stopped: three ticks for three seconds.
        if (m_cooldownSegundos > 1) {
            --m_cooldownSegundos;
        } else {
            m_cooldown->stop();
            m_cooldownSegundos = 0;
        }
        emit changed();
    });
    emit changed();
}

// Emits no signal itself, which suits the destructor; iniciarCooldown emits once it has set the
// new count.
void SireLibroController::cancelarCooldown()
{
    if (m_cooldown)
        m_cooldown->stop();
    m_cooldownSegundos = 0;
}

// ---- token ----

QCoro::Task<QString> SireLibroController::pasosToken()
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> leyendoOrg = m_repo.getOrganizacion();
    const QJsonObject org = co_await std::move(leyendoOrg);
    if (!alive)
        throw CancelledException();
    QCoro::Task<QJsonObject> leyendoCred = m_repo.getCredencialesSire();
    const QJsonObject cred = co_await std::move(leyendoCred);
    if (!alive)
        throw CancelledException();
    QString clientId = textoCampo(cred, "client_id");
    QString clientSecret = textoCampo(cred, "client_secret");
    QString usuario = textoCampo(cred, "usuario_sol");
    QString clave = textoCampo(cred, "clave_sol");
    QString ruc = textoCampo(org, "ruc");
    // The flag from the server is not enough: the four texts must be non-empty and the RUC exactly
    // 11 characters long. A RUC of 10 characters therefore ends the attempt before a token is
    // requested.
    const bool completas = cred.value(QStringLiteral("tiene_credenciales")).toBool() && !clientId.isEmpty()
        && !clientSecret.isEmpty() && !usuario.isEmpty() && !clave.isEmpty() && ruc.size() == 11;
    // Set even when fields are missing. It records that the read took place, and the download
    // checks the fields themselves as well.
    m_credencialesCargadas = true;
    if (!completas) {
        // What arrived is kept; an empty value leaves the one held.
        const auto guardar = [](QString &destino, QString &valor) {
            if (!valor.isEmpty())
                destino = valor;
            borrar(valor);
        };
        guardar(m_clientId, clientId);
        guardar(m_clientSecret, clientSecret);
        guardar(m_usuarioSol, usuario);
        guardar(m_claveSol, clave);
        guardar(m_ruc, ruc);
        co_return QString();
    }
    // With a complete set, the held values are replaced together before the token request, which
    // reads them from the members. A later download can then request its own token from the same
    // values.
    m_clientId = clientId;
    m_clientSecret = clientSecret;
    m_usuarioSol = usuario;
    m_claveSol = clave;
    m_ruc = ruc;
    borrar(clientSecret);
    borrar(clave);
    QCoro::Task<QString> pidiendo = m_repo.getSireToken(m_clientId, m_clientSecret, m_usuarioSol, m_claveSol, m_ruc);
    QString token = co_await std::move(pidiendo);
    if (!alive)
        throw CancelledException();
    co_return token;
}

QCoro::Task<void> SireLibroController::obtenerTokenSire()
{
    const AliveGuard alive(this);
    m_error.reset();
    m_tokenListo = false;
    // The old token is dropped before the request, so a failed attempt leaves none behind.
    // pasosDescarga then requests a fresh one for itself.
    if (m_tokenSire)
        borrar(*m_tokenSire);
    m_tokenSire.reset();
    OperationOptions opciones;
    opciones.busy = [this](bool b) {
        m_obteniendoToken = b;
        emit changed();
    };
    opciones.failureText = QStringLiteral("No pudimos obtener el token. Revisa tus credenciales.");
    std::function<QCoro::Task<QString>()> work = [this] { return pasosToken(); };
    OperationOutcome<QString> fin = co_await runOperation<QString>(alive, std::move(opciones), work);
    if (fin.stopped())
        co_return;
    if (fin.failed()) {
        m_error = fin.error;
        emit changed();
        avisar(SireAvisoTipo::error, fin.error);
        co_return;
    }
    QString token = *fin.value;
    // Not an exception, so runOperation reports no failure; the missing credentials have to be
    // announced here, and m_tokenListo stays false.
    if (token.isEmpty()) {
        avisar(SireAvisoTipo::error, kFaltanCredenciales);
        co_return;
    }
    m_tokenSire = token;
    borrar(token);
    m_tokenListo = true;
    emit changed();
    avisar(SireAvisoTipo::exito, QStringLiteral("Listo, ya tienes el token. Puedes descargar cuando quieras."));
}

// ---- download ----

QCoro::Task<void> SireLibroController::pasosDescarga()
{
    const AliveGuard alive(this);
    const QString periodo = periodoSire();
    QString token = m_tokenSire.value_or(QString());
    // Reuses the token from obtenerTokenSire when there is one. Otherwise it requests one from the
    // held credentials, without storing it in m_tokenSire.
    if (token.isEmpty()) {
        QCoro::Task<QString> pidiendo =
            m_repo.getSireToken(m_clientId.trimmed(), m_clientSecret.trimmed(), m_usuarioSol.trimmed(),
                                m_claveSol.trimmed(), m_ruc.trimmed());
        token = co_await std::move(pidiendo);
        if (!alive)
            throw CancelledException();
    }
    // Kept outside this coroutine so descargarDesdeSire can still sync the official summary if a
    // later step throws. If the token request itself fails, this stays empty and that sync is
    // skipped.
    m_tokenIntento = token;
    if (m_compras) {
        // A failed summary sync does not stop the download, so its exception is caught and held.
        // Cancellation is the exception to that and is rethrown below, once the controller is
        // known to be alive.
        std::exception_ptr falloSync;
        QJsonObject resumen;
        try {
            QCoro::Task<QJsonObject> sincronizando = m_repo.sincronizarResumenOficialCompras(token, periodo);
            resumen = co_await std::move(sincronizando);
        } catch (...) {
            falloSync = std::current_exception();
        }
        if (!alive)
            throw CancelledException();
        if (falloSync && isCancellation(falloSync))
            std::rethrow_exception(falloSync);
        const QString advertencia = textoCampo(resumen, "advertencia");
        if (!falloSync && !advertencia.isEmpty())
            avisar(SireAvisoTipo::info, advertencia);
    }
    const QString ticket = m_ticket.trimmed();
    std::optional<QString> conTicket;
    if (!ticket.isEmpty())
        conTicket = ticket;
    QCoro::Task<QByteArray> bajando = m_compras ? m_repo.descargarCompras(token, periodo, conTicket)
                                                : m_repo.descargarVentas(token, periodo, conTicket);
    const QByteArray zip = co_await std::move(bajando);
    if (!alive)
        throw CancelledException();
    const QString nombre = nombreZip();
    QCoro::Task<SireProcesarResult> subiendo = m_compras ? m_repo.subirZipCompras(nombre, periodo, zip)
                                                         : m_repo.subirZipVentas(nombre, periodo, zip);
    SireProcesarResult r = co_await std::move(subiendo);
    if (!alive)
        throw CancelledException();
    sireAnotarEnLibro(r);
    m_resultado = std::move(r);
    m_descargaSireOk = true;
    m_filtro = SireFiltroResumen::todos;
    m_zipDescargado = zip;
}

QCoro::Task<void> SireLibroController::descargarDesdeSire()
{
    const AliveGuard alive(this);
    // The cooldown is checked before the other conditions, so no request goes out while it runs.
    if (m_cooldownSegundos >= 1) {
        avisar(SireAvisoTipo::info, QStringLiteral("Espera ") + sireFormatoCooldown(m_cooldownSegundos)
                                        + QStringLiteral(" antes de volver a consultar SUNAT."));
        co_return;
    }
    // Static, so the pattern is compiled once. "202503" passes; "20253" is refused before a
    // request is made.
    static const QRegularExpression kSeisDigitos(QStringLiteral("^\\d{6}$"));
    if (!kSeisDigitos.match(periodoSire()).hasMatch()) {
        avisar(SireAvisoTipo::error, QStringLiteral("El período debe ser año y mes en 6 dígitos (ej. 202503)."));
        co_return;
    }
    // pasosToken must have read the credentials first. A stored token is not required here,
    // because pasosDescarga can request one.
    if (!m_credencialesCargadas || m_clientId.trimmed().isEmpty() || m_clientSecret.trimmed().isEmpty()
        || m_usuarioSol.trimmed().isEmpty() || m_claveSol.trimmed().isEmpty() || m_ruc.trimmed().size() != 11) {
        avisar(SireAvisoTipo::error, kFaltanCredenciales);
        co_return;
    }
    // Results of the previous download go before the new one starts, so after a failure the old
    // summary or ZIP can't be taken for the new period's.
    m_error.reset();
    m_descargaSireOk = false;
    m_resultado.reset();
    m_zipDescargado.clear();
    borrar(m_tokenIntento);
    OperationOptions opciones;
    opciones.busy = [this](bool b) {
        // Lowered here only on success; a failure lowers it with its notice.
        if (b) {
            m_descargandoSire = true;
            emit changed();
        }
    };
    opciones.failureText = QStringLiteral("Algo falló al descargar. Revisa el período y tus credenciales.");
    std::function<QCoro::Task<void>()> work = [this] { return pasosDescarga(); };
    OperationOutcome<void> fin = co_await runOperation<void>(alive, std::move(opciones), work);
    // Checked before stopped(), because the stopped branch writes members and emits, which needs a
    // living controller.
    if (!alive)
        co_return;
    // A stopped download starts no cooldown and shows no notice.
    if (fin.stopped()) {
        m_descargandoSire = false;
        borrar(m_tokenIntento);
        emit changed();
        co_return;
    }
    if (fin.done()) {
        m_descargandoSire = false;
        borrar(m_tokenIntento);
        // Also publishes the fields set by pasosDescarga and the lowered flag, since
        // iniciarCooldown emits changed.
        iniciarCooldown(false);
        avisar(SireAvisoTipo::exito,
               m_compras ? QStringLiteral("Descarga lista. Si el export difiere del resumen SUNAT, FV 621 usa el resumen oficial.")
                         : QStringLiteral("Descarga lista. Revisa el resumen y guarda en BD cuando quieras."));
        co_return;
    }
    // Purchases: the official summary is synced again, so form 621 has it even when the export failed.
    const QString token = m_tokenIntento;
    borrar(m_tokenIntento);
    if (m_compras && !token.isEmpty()) {
        bool sincronizado = false;
        std::exception_ptr falloSync;
        // The exception is only recorded in the handler, because C++ does not allow co_await
        // inside a catch block and the checks on it depend on the controller still being alive.
        try {
            QCoro::Task<QJsonObject> sincronizando = m_repo.sincronizarResumenOficialCompras(token, periodoSire());
            co_await std::move(sincronizando);
            sincronizado = true;
        } catch (...) {
            // Its own failure changes nothing of the download's.
            falloSync = std::current_exception();
        }
        if (!alive)
            co_return;
        if (falloSync && isCancellation(falloSync)) {
            // The login ended meanwhile: nothing to show.
            m_descargandoSire = false;
            emit changed();
            co_return;
        }
        if (sincronizado)
            avisar(SireAvisoTipo::info, QStringLiteral("Resumen SUNAT sincronizado para FV 621 (aunque el export falle)."));
    }
    const QString texto = fin.error;
    // The failure text decides which cooldown applies: one containing "429" selects
    // kSireCooldownLimiteSegundos, others kSireCooldownSegundos.
    const bool limite = texto.contains(QLatin1String("429"));
    m_error = texto;
    // Until here the flag stayed raised through the second sync, so the button kept showing the
    // download as running.
    m_descargandoSire = false;
    m_descargaSireOk = false;
    // Must come before the notice, which reads the remaining seconds from m_cooldownSegundos. Its
    // changed signal also publishes the error and the flags set above.
    iniciarCooldown(limite);
    if (limite)
        avisar(SireAvisoTipo::error, QStringLiteral("SUNAT limitó las consultas (429). Espera ")
                                         + sireFormatoCooldown(m_cooldownSegundos) + QStringLiteral(" e intenta de nuevo."));
    else
        avisar(SireAvisoTipo::error, texto);
}

// ---- file ----

QCoro::Task<SireProcesarResult> SireLibroController::pasosSubirZip(QString nombre, QString periodo, QByteArray bytes)
{
    const AliveGuard alive(this);
    SireProcesarResult r;
    QCoro::Task<SireProcesarResult> subiendo = m_compras ? m_repo.subirZipCompras(nombre, periodo, bytes)
                                                         : m_repo.subirZipVentas(nombre, periodo, bytes);
    r = co_await std::move(subiendo);
    if (!alive)
        throw CancelledException();
    co_return r;
}

QCoro::Task<void> SireLibroController::elegirYSubirZip()
{
    const AliveGuard alive(this);
    if (periodoSire().size() != 6) {
        avisar(SireAvisoTipo::error, QStringLiteral("El período debe ser año y mes en 6 dígitos (ej. 202602)."));
        co_return;
    }
    // Without a picker, or when the user picks nothing, the method ends silently and the earlier
    // summary stays.
    if (!m_deps.elegirZip)
        co_return;
    const std::optional<PlatformFile> archivo = m_deps.elegirZip();
    if (!archivo)
        co_return;
    const qint64 techo = m_repo.maxBytesArchivo();
    // Takes the size from the bytes if they are already in memory, otherwise from the file on
    // disk, so an oversized file is refused before it is read.
    const qint64 tamano = archivo->bytes ? archivo->bytes->size() : QFileInfo(archivo->path).size();
    if (tamano > techo) {
        avisar(SireAvisoTipo::error, textoZipDemasiadoGrande(techo));
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> leyendo = readPlatformFileBytes(*archivo);
    const std::optional<QByteArray> bytes = co_await std::move(leyendo);
    if (!alive)
        co_return;
    if (!bytes || bytes->isEmpty()) {
        avisar(SireAvisoTipo::error, QStringLiteral("No pudimos leer el archivo. Prueba con otro ZIP."));
        co_return;
    }
    if (bytes->size() > techo) {
        // The file grew between the look and the read.
        avisar(SireAvisoTipo::error, textoZipDemasiadoGrande(techo));
        co_return;
    }
    // The old period is kept for comparison, since the file name may replace it. A name yielding
    // "202502" sets year 2025 and month 2, and the listeners hear of it before processing starts.
    // The new period stays even if processing then fails.
    const QString recordado = periodoSire();
    const std::optional<QString> inferido = sireInferirPeriodoDesdeNombreArchivo(archivo->name);
    const QString periodo = inferido.value_or(recordado);
    if (inferido) {
        m_anioSire = inferido->left(4).toInt();
        m_mesSire = inferido->right(2).toInt();
        emit periodoSireInferido(m_anioSire, m_mesSire);
    }
    m_error.reset();
    m_resultado.reset();
    OperationOptions opciones;
    opciones.busy = [this](bool b) {
        m_procesandoZip = b;
        emit changed();
    };
    opciones.failureText = kFalloProcesar;
    // The failure text is put into m_error here, so the failed branch below only has to show the
    // notice.
    opciones.showFailure = [this](const QString &texto) { m_error = texto; };
    const QString nombre = archivo->name;
    const QByteArray zip = *bytes;
    std::function<QCoro::Task<SireProcesarResult>()> work = [this, nombre, periodo, zip] {
        return pasosSubirZip(nombre, periodo, zip);
    };
    OperationOutcome<SireProcesarResult> fin = co_await runOperation<SireProcesarResult>(alive, std::move(opciones), work);
    if (fin.stopped())
        co_return;
    if (fin.failed()) {
        avisar(SireAvisoTipo::error, fin.error);
        co_return;
    }
    SireProcesarResult r = std::move(*fin.value);
    sireAnotarEnLibro(r);
    // Built before r is moved into m_resultado. With 12 new, 3 duplicates and 1 error it reads
    // "Listo: 12 nuevos, 3 ya estaban, 1 con error."
    const QString resumen = QStringLiteral("Listo: ") + QString::number(r.nuevos) + QStringLiteral(" nuevos, ")
        + QString::number(r.duplicadosBd) + QStringLiteral(" ya estaban, ") + QString::number(r.errores)
        + QStringLiteral(" con error.");
    m_resultado = std::move(r);
    m_filtro = SireFiltroResumen::todos;
    emit changed();
    // The period notice appears only when the name changed the selection; a name that agrees with
    // the chosen period needs no mention.
    if (inferido && *inferido != recordado)
        avisar(SireAvisoTipo::exito, QStringLiteral("Usamos el período ") + *inferido + QStringLiteral(" del nombre del archivo."));
    avisar(SireAvisoTipo::exito, resumen);
}

// ---- saving into the book ----

QCoro::Task<int> SireLibroController::pasosGuardar(QList<QJsonObject> filas)
{
    const AliveGuard alive(this);
    int n = 0;
    QCoro::Task<int> guardando = m_compras ? m_repo.guardarCompras(filas) : m_repo.guardarVentas(filas);
    n = co_await std::move(guardando);
    if (!alive)
        throw CancelledException();
    co_return n;
}

QCoro::Task<void> SireLibroController::guardarEnBd()
{
    const AliveGuard alive(this);
    // Copies the rows to save, so the operation keeps its own list even if m_resultado changes
    // while it runs.
    const QList<QJsonObject> filas = m_resultado ? sireFilasParaGuardar(*m_resultado) : QList<QJsonObject>();
    if (filas.isEmpty()) {
        avisar(SireAvisoTipo::error, QStringLiteral("No hay registros del archivo para guardar."));
        co_return;
    }
    // Unlike the empty list, a closed save ends without a notice.
    if (!guardarAbierto())
        co_return;
    OperationOptions opciones;
    opciones.busy = [this](bool b) {
        m_guardandoBd = b;
        emit changed();
    };
    opciones.failureText = kFalloProcesar;
    // A lost answer is worded as such: the rows may be stored.
    opciones.words = [](const std::exception_ptr &e) {
        if (writeOutcome(e) == WriteOutcome::unknown)
            return textoGuardadoIncierto();
        return operationFailureText(e, kFalloProcesar);
    };
    std::function<QCoro::Task<int>()> work = [this, filas] { return pasosGuardar(filas); };
    OperationOutcome<int> fin = co_await runOperation<int>(alive, std::move(opciones), work);
    if (fin.stopped())
        co_return;
    if (fin.failed()) {
        m_error = fin.error;
        // Only an unknown outcome leads to the reload; after other failures the summary remains
        // and the user can try again.
        const bool incierto = writeOutcome(fin.exception) == WriteOutcome::unknown;
        if (incierto)
            m_releyendoTrasGuardar = true;
        emit changed();
        avisar(SireAvisoTipo::error, fin.error);
        if (incierto) {
            // The book read again tells what the lost save stored; the save
            // opens only then (a repeat updates the rows, never doubles them).
            QCoro::Task<void> releyendo = cargarLibroGuardado();
            co_await std::move(releyendo);
            if (!alive)
                co_return;
            m_releyendoTrasGuardar = false;
            // cargarLibroGuardado clears m_error when it starts, so the save's text is put back
            // for the user to read beside the reloaded book.
            m_error = fin.error;
            emit changed();
        }
        co_return;
    }
    avisar(SireAvisoTipo::exito, QStringLiteral("Guardamos ") + QString::number(*fin.value)
                                     + QStringLiteral(" registro(s) en la base de datos."));
    // The saved summary is dropped before the reload, so the same rows can't be sent again from
    // it.
    m_resultado.reset();
    emit changed();
    QCoro::Task<void> recargando = cargarLibroGuardado();
    co_await std::move(recargando);
    if (!alive)
        co_return;
    // Sales only, and after the reload has been awaited. A callback from the dependencies takes
    // the place of the navigation bus.
    if (!m_compras) {
        if (m_deps.avisarLibroVentas)
            m_deps.avisarLibroVentas();
        else
            ModuleNavigationBus::notifyLibroVentasActualizado();
    }
}

// ---- the saved book ----

QCoro::Task<void> SireLibroController::cargarLibroGuardado()
{
    const AliveGuard alive(this);
    // Each load takes the next number. If load 4 is waiting when load 5 starts, the answer to 4
    // finds 5 in m_cargaLibro and leaves. The loading flag is lowered only after that check, so an
    // old load can't lower it while a newer one runs.
    const quint64 carga = ++m_cargaLibro;
    const QString periodo = periodoLibro();
    m_cargandoLibro = true;
    m_error.reset();
    emit changed();
    OperationOptions opciones;
    // The period is captured at the start, so the request keeps it even if the user chooses
    // another month meanwhile.
    std::function<QCoro::Task<QList<QJsonObject>>()> work = [this, periodo] {
        return m_compras ? m_repo.listarCompras(periodo) : m_repo.listarVentas(periodo);
    };
    OperationOutcome<QList<QJsonObject>> fin = co_await runOperation<QList<QJsonObject>>(alive, std::move(opciones), work);
    // Only the newest load speaks: an answer for an earlier period changes nothing.
    if (!alive || carga != m_cargaLibro)
        co_return;
    if (fin.stopped()) {
        m_cargandoLibro = false;
        emit changed();
        co_return;
    }
    if (fin.failed()) {
        m_cargandoLibro = false;
        // A failed load empties the book, so rows of the previous period don't appear under the
        // new one. m_libroCargado becomes true here too: it means that the load has ended, not
        // that it found rows.
        m_libro.vaciar();
        m_libroCargado = true;
        m_error = fin.error;
        emit changed();
        avisar(SireAvisoTipo::error, QStringLiteral("No se pudo cargar el libro."));
        co_return;
    }
    // Each row's texts folded once, off the window's thread.
    QCoro::Task<SireLibroGuardado::Preparado> preparando = worker::run(m_libro.preparando(std::move(*fin.value)));
    SireLibroGuardado::Preparado preparado = co_await std::move(preparando);
    // Checked a second time because a newer load may have started while the worker prepared the
    // rows.
    if (!alive || carga != m_cargaLibro)
        co_return;
    m_libro.adoptar(std::move(preparado));
    m_cargandoLibro = false;
    m_libroCargado = true;
    emit changed();
}

// ---- saving the downloaded ZIP ----

QCoro::Task<void> SireLibroController::pasosGuardarZip()
{
    const AliveGuard alive(this);
    // Works on its own copy, because a mode change or a new download can clear m_zipDescargado
    // while the destination is being chosen.
    const QByteArray bytes = m_zipDescargado;
    const QString nombre = nombreZip();
    // Comes before the destination is requested, so a ZIP rejected here never reaches the dialog;
    // the exception ends up in the failure text of guardarZipDescargado.
    assertValidSireZipBytes(bytes, m_compras ? QStringLiteral("ZIP compras SIRE") : QStringLiteral("ZIP ventas SIRE"));
    std::optional<QString> ruta;
    if (m_deps.elegirDestino) {
        QCoro::Task<std::optional<QString>> eligiendo = m_deps.elegirDestino(QStringLiteral("Guardar ZIP descargado"), nombre);
        ruta = co_await std::move(eligiendo);
    }
    if (!alive)
        throw CancelledException();
    if (!ruta || ruta->isEmpty()) {
        avisar(SireAvisoTipo::error, QStringLiteral("No elegiste dónde guardar. El archivo no se guardó."));
        co_return;
    }
    QString destino = *ruta;
    // A path without the .zip ending is taken as a folder: "/docs" becomes
    // "/docs/compras_202503.zip".
    if (!destino.endsWith(QLatin1String(".zip")))
        destino = destino + QLatin1Char('/') + nombre;
    // The write error is held rather than handled in the catch, because the fallback below has to
    // await.
    std::exception_ptr falloEscritura;
    try {
        if (m_deps.escribir) {
            QCoro::Task<void> escribiendo = m_deps.escribir(destino, bytes);
            co_await std::move(escribiendo);
        } else {
            QCoro::Task<void> escribiendo = writeBytesToPath(destino, bytes);
            co_await std::move(escribiendo);
        }
    } catch (...) {
        falloEscritura = std::current_exception();
    }
    if (!alive)
        throw CancelledException();
    if (!falloEscritura) {
        avisar(SireAvisoTipo::exito, QStringLiteral("ZIP guardado correctamente."));
        co_return;
    }
    // Cancellation must not trigger the fallback, so it goes back to runOperation.
    if (isCancellation(falloEscritura))
        std::rethrow_exception(falloEscritura);
    std::optional<QString> enDocumentos;
    if (m_deps.guardarEnDocumentos) {
        QCoro::Task<std::optional<QString>> guardando = m_deps.guardarEnDocumentos(bytes, nombre);
        enDocumentos = co_await std::move(guardando);
    } else {
        QCoro::Task<std::optional<QString>> guardando = saveZipBytes(bytes, nombre);
        enDocumentos = co_await std::move(guardando);
    }
    if (!alive)
        throw CancelledException();
    // If the fallback yields no path either, the notice gives the reason of the first write, the
    // one to the place the user chose.
    if (enDocumentos)
        avisar(SireAvisoTipo::exito, QStringLiteral("ZIP guardado en: ") + *enDocumentos);
    else
        avisar(SireAvisoTipo::error, QStringLiteral("No pudimos guardar: ") + operationFailureText(falloEscritura));
}

// Acts only on bytes left by a download; a ZIP uploaded from disk doesn't fill m_zipDescargado.
// The outcome is not inspected because pasosGuardarZip gives its own notices and showFailure
// reports what it throws.
QCoro::Task<void> SireLibroController::guardarZipDescargado()
{
    const AliveGuard alive(this);
    if (m_zipDescargado.isEmpty())
        co_return;
    OperationOptions opciones;
    opciones.words = [](const std::exception_ptr &e) {
        return QStringLiteral("No pudimos guardar: ") + operationFailureText(e);
    };
    opciones.showFailure = [this](const QString &texto) { avisar(SireAvisoTipo::error, texto); };
    std::function<QCoro::Task<void>()> work = [this] { return pasosGuardarZip(); };
    co_await runOperation<void>(alive, std::move(opciones), work);
}
