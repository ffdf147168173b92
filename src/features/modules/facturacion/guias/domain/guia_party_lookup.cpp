/*
 * Drives one party of a guide form: a document number, a name, and the look-ups that fill the name
 * from a RUC of 11 digits or a DNI of 8. Typing enters through onNumeroEditado, which waits on a
 * one-shot timer before asking, while consultar asks at once. m_rucConsultado and m_dniConsultado
 * hold the number already answered, so that a pause does not ask for it again. The options set
 * which documents are looked up and what an edit forgets. Listeners learn of new state through
 * changed(), and after each await the guard must be tested before a member is touched.
 */
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/timers.h"
#include "features/general/text_normalizers.h"
#include "features/registers/register_field_lookup.h"

namespace {

// A failure as the field shows it: its text without the first "Exception: ".
QString partyLookupFalloTexto(const std::exception_ptr &error)
{
    QString text = describeException(error);
    const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

bool partyLookupEsRuc(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 11);
}

bool partyLookupEsDni(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 8);
}

// consultar is not a coroutine itself, so it needs a task that does nothing to return when it
// refuses a number.
QCoro::Task<void> partyLookupNada()
{
    co_return;
}

} // namespace

PartyLookupOptions PartyLookupOptions::parteGrt()
{
    return {.olvidarAlDiferir = true, .tipoLimpiaCliente = true};
}

// soloRuc shuts the DNI look-up, and the name goes when the RUC it was found with is edited.
PartyLookupOptions PartyLookupOptions::subcontratadorGrt()
{
    return {.soloRuc = true, .vaciarNombreAlOlvidarRuc = true, .olvidarAlDiferir = true};
}

// The payer has one field for both documents, so the number's length picks the look-up instead of
// the type.
PartyLookupOptions PartyLookupOptions::pagadorGrt()
{
    return {.olvidarAlDiferir = true, .documentoPorLongitud = true};
}

// Like the subcontractor, but the name follows the look-up: a failed query or an answer without a
// name empties it.
PartyLookupOptions PartyLookupOptions::emisorDocumentoGrt()
{
    return {.soloRuc = true, .vaciarNombreAlOlvidarRuc = true, .olvidarAlDiferir = true, .nombreDeConsulta = true};
}

PartyLookup::PartyLookup(PartyLookupServices services, PartyLookupOptions options, TimerSource *timers,
                         QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(options)
{
    TimerSource &source = timers ? *timers : appTimers();
    m_rucTimer = source.oneShot();
    m_dniTimer = source.oneShot();
}

PartyLookup::~PartyLookup()
{
    // The timers' callbacks capture this, so no pause may fire once the object is gone.
    cancelarPausas();
}

bool PartyLookup::esDni() const
{
    // Under this option the answer changes while typing: 8 characters make a DNI and any other
    // length falls to the RUC side.
    if (m_options.documentoPorLongitud)
        return m_numero.trimmed().size() == 8;
    return m_tipoDoc.trimmed() == tipoDni;
}

bool PartyLookup::rucPausado() const
{
    return m_rucTimer->pending();
}

bool PartyLookup::dniPausado() const
{
    return m_dniTimer->pending();
}

void PartyLookup::cancelarPausas()
{
    m_rucTimer->cancel();
    m_dniTimer->cancel();
}

void PartyLookup::onNumeroEditado(const QString &text)
{
    m_numero = text;
    const QString v = text.trimmed();
    // The link to a registered client lasts only while the number equals that client's. It also
    // goes when the client is no longer found or no clienteActivo service was given.
    if (m_clienteId) {
        const std::optional<Cliente> cliente =
            m_services.clienteActivo ? m_services.clienteActivo(*m_clienteId) : std::nullopt;
        if (!cliente || v != cliente->rucCliente.trimmed())
            m_clienteId.reset();
    }
    const auto programarDni = [this] {
        m_dniTimer->start(m_options.dniPause, [this] {
            // The number is read when the pause ends, not when it was set, so the look-up uses
            // what the field holds by then and skips a number answered meanwhile.
            const QString n = m_numero.trimmed();
            if (partyLookupEsDni(n) && n != m_dniConsultado)
                startDetached(consultarDni(false), QStringLiteral("[GuiaParte]"));
        });
    };
    const auto programarRuc = [this] {
        m_rucTimer->start(m_options.rucPause, [this] {
            const QString n = m_numero.trimmed();
            if (partyLookupEsRuc(n) && n != m_rucConsultado)
                startDetached(consultarRuc(false), QStringLiteral("[GuiaParte]"));
        });
    };
    if (m_options.documentoPorLongitud) {
        // One field for both: the length says which look-up waits.
        if (m_rucConsultado && v != *m_rucConsultado)
            m_rucConsultado.reset();
        if (m_dniConsultado && v != *m_dniConsultado) {
            m_dniConsultado.reset();
            m_dniInfo.reset();
        }
        // Both pauses go: a number growing from 8 to 11 characters must not leave its DNI look-up
        // waiting.
        cancelarPausas();
        m_docError.reset();
        // An empty m_dniConsultado differs from any string, so a number not asked before is
        // scheduled too.
        if (v.size() == 8 && v != m_dniConsultado)
            programarDni();
        else if (v.size() == 11 && v != m_rucConsultado)
            programarRuc();
        emit changed();
        return;
    }
    if (esDni()) {
        if (m_dniConsultado && v != *m_dniConsultado) {
            m_dniConsultado.reset();
            m_dniInfo.reset();
        }
        if (v.size() == 8 && !m_options.soloRuc) {
            m_docError.reset();
            if (v != m_dniConsultado)
                programarDni();
        } else {
            // An 8-digit number also lands here under soloRuc, so no DNI look-up is scheduled for
            // it.
            m_dniTimer->cancel();
            m_docError.reset();
            if (m_options.olvidarAlDiferir)
                m_rucConsultado.reset();
        }
        emit changed();
        return;
    }
    // One changed character is enough to forget the answered RUC, so under
    // vaciarNombreAlOlvidarRuc the old holder's name does not stay beside another number.
    if (m_options.olvidarAlDiferir && m_rucConsultado && v != *m_rucConsultado) {
        m_rucConsultado.reset();
        if (m_options.vaciarNombreAlOlvidarRuc)
            m_nombre.clear();
    }
    if (v.size() == 11) {
        m_docError.reset();
        if (v != m_rucConsultado)
            programarRuc();
    } else if (m_options.olvidarAlDiferir) {
        m_rucTimer->cancel();
        m_docError.reset();
    } else {
        // A pause still pending fires and finds no RUC.
        if (m_rucConsultado && m_options.vaciarNombreAlOlvidarRuc)
            m_nombre.clear();
        m_rucConsultado.reset();
        m_docError.reset();
    }
    emit changed();
}

void PartyLookup::setNombre(const QString &text)
{
    if (m_nombre == text)
        return;
    m_nombre = text;
    emit changed();
}

void PartyLookup::onTipoDocElegido(const std::optional<QString> &tipo)
{
    cancelarPausas();
    // Has to be read before m_tipoDoc is overwritten, or the switch between types could not be
    // noticed below.
    const bool eraDni = esDni();
    const QString nuevo = tipo.value_or(QString());
    const bool seraDni = nuevo.trimmed() == tipoDni;
    const QString n = m_numero.trimmed();
    m_tipoDoc = nuevo;
    if (m_options.tipoLimpiaCliente)
        m_clienteId.reset();
    m_docError.reset();
    m_dniInfo.reset();
    m_rucConsultado.reset();
    m_dniConsultado.reset();
    if (eraDni != seraDni) {
        // Only a full number of the other type is emptied: 11 characters on turning to DNI, 8 on
        // leaving it. A partial one, say 5 digits, stays to be completed.
        if ((n.size() == 11 && seraDni) || (n.size() == 8 && !seraDni))
            m_numero.clear();
    }
    emit changed();
}

void PartyLookup::aplicarCliente(const Cliente &cliente)
{
    const QString d = cliente.rucCliente;
    m_clienteId = cliente.idCliente;
    m_docError.reset();
    m_tipoDoc = d.size() == 11 ? tipoRuc : tipoDni;
    m_numero = d;
    m_nombre = cliente.displayShortName();
    // The client's number counts as answered, so a pause still pending does not ask for it.
    m_rucConsultado = d.size() == 11 ? std::optional<QString>(d) : std::nullopt;
    m_dniConsultado = d.size() == 8 ? std::optional<QString>(d) : std::nullopt;
    m_dniInfo.reset();
    emit changed();
}

// Cuts the link to the client but keeps the number and name on show. Forgetting the answered
// numbers lets the same one be looked up again.
void PartyLookup::elegirOtro()
{
    m_clienteId.reset();
    m_rucConsultado.reset();
    m_dniConsultado.reset();
    m_dniInfo.reset();
    emit changed();
}

void PartyLookup::aplicarValores(const QString &tipo, const QString &numero, const QString &nombre,
                                 bool marcarConsultado)
{
    cancelarPausas();
    m_tipoDoc = tipo;
    m_numero = numero;
    m_nombre = nombre;
    m_clienteId.reset();
    m_docError.reset();
    m_dniInfo.reset();
    const QString n = numero.trimmed();
    // With marcarConsultado the loaded number counts as answered and typing does not ask for it
    // again; without it, the next edit may start a look-up.
    m_rucConsultado = marcarConsultado && n.size() == 11 ? std::optional<QString>(n) : std::nullopt;
    m_dniConsultado = marcarConsultado && n.size() == 8 ? std::optional<QString>(n) : std::nullopt;
    emit changed();
}

void PartyLookup::reset()
{
    cancelarPausas();
    m_tipoDoc = tipoRuc;
    // An empty number also disowns a look-up still running: its answer no longer matches the field
    // and is not written in.
    m_numero.clear();
    m_nombre.clear();
    m_clienteId.reset();
    m_rucConsultado.reset();
    m_dniConsultado.reset();
    m_rucLoading = false;
    m_dniLoading = false;
    m_docError.reset();
    m_dniInfo.reset();
    emit changed();
}

QCoro::Task<void> PartyLookup::consultar(bool desdeBoton)
{
    if (m_options.documentoPorLongitud) {
        const qsizetype n = m_numero.trimmed().size();
        if (n != 8 && n != 11) {
            if (desdeBoton) {
                m_docError = documentoPorLongitudInvalido;
                emit changed();
            }
            return partyLookupNada();
        }
    }
    // Both flags are set because the user asked: a malformed number is reported, and one already
    // answered is asked again.
    if (esDni())
        return consultarDni(true, true);
    return consultarRuc(true, true);
}

// `pedido` decides whether a malformed number or a failure shows in m_docError; look-ups started
// by a pause leave it false and fail quietly. `force` skips the test for a number already
// answered.
QCoro::Task<void> PartyLookup::consultarRuc(bool pedido, bool force)
{
    if (esDni())
        co_return;
    const QString n = m_numero.trimmed();
    if (!partyLookupEsRuc(n)) {
        if (pedido) {
            m_docError = rucInvalido;
            emit changed();
        }
        co_return;
    }
    if (!force && n == m_rucConsultado)
        co_return;
    m_docError.reset();
    // Taken before the wait, since the form may be destroyed while the service answers.
    const AliveGuard alive(this);
    OperationOptions options;
    // Lowered without a signal: each end below tells it with its own state.
    options.busy = [this](bool on) {
        m_rucLoading = on;
        if (on)
            emit changed();
    };
    // n is captured by value, so the request keeps its number even if the field is edited
    // meanwhile.
    const std::function<QCoro::Task<RucLookupResult>()> asking = [this, n] { return m_services.ruc(n); };
    const OperationOutcome<RucLookupResult> outcome = co_await runOperation<RucLookupResult>(alive, options, asking);
    if (!alive)
        co_return;
    // The login ended: nothing to tell.
    if (outcome.stopped()) {
        emit changed();
        co_return;
    }
    const std::optional<RucLookupResult> &answer = outcome.value;
    if (const std::exception_ptr failure = outcome.exception) {
        // Forgetting the number lets the same RUC be tried again after a failure.
        m_rucConsultado.reset();
        if (m_options.nombreDeConsulta)
            m_nombre.clear();
        if (pedido)
            m_docError = partyLookupFalloTexto(failure);
        emit changed();
        co_return;
    }
    // The field was edited during the wait, so the answer belongs to a number no longer there and
    // is dropped. The signal still goes out to show that loading ended.
    if (m_numero.trimmed() != n) {
        emit changed();
        co_return;
    }
    QString nombre = answer->razonSocial.trimmed();
    if (nombre.isEmpty())
        nombre = answer->nombreComercial.trimmed();
    m_docError.reset();
    m_clienteId.reset();
    m_tipoDoc = tipoRuc;
    const QString ruc = answer->ruc.trimmed();
    m_numero = ruc.isEmpty() ? n : ruc;
    // The commercial name stands in for a blank legal one. If both are blank, the name already
    // typed stays, unless nombreDeConsulta makes the answer replace it.
    if (!nombre.isEmpty() || m_options.nombreDeConsulta)
        m_nombre = nombre;
    m_rucConsultado = n;
    emit changed();
}

// Follows the same path as consultarRuc, except that a failure and an unknown DNI both end in the
// notice m_dniInfo, whether or not the user asked, and leave the number free to be tried again.
QCoro::Task<void> PartyLookup::consultarDni(bool pedido, bool force)
{
    if (!esDni() || m_options.soloRuc)
        co_return;
    const QString n = m_numero.trimmed();
    if (!partyLookupEsDni(n)) {
        if (pedido) {
            m_docError = dniInvalido;
            emit changed();
        }
        co_return;
    }
    if (!force && n == m_dniConsultado)
        co_return;
    m_docError.reset();
    m_dniInfo.reset();
    const AliveGuard alive(this);
    OperationOptions options;
    // Lowered without a signal: each end below tells it with its own state.
    options.busy = [this](bool on) {
        m_dniLoading = on;
        if (on)
            emit changed();
    };
    const std::function<QCoro::Task<std::optional<DniLookupResult>>()> asking = [this, n] { return m_services.dni(n); };
    const OperationOutcome<std::optional<DniLookupResult>> outcome =
        co_await runOperation<std::optional<DniLookupResult>>(alive, options, asking);
    if (!alive)
        co_return;
    if (outcome.stopped()) {
        emit changed();
        co_return;
    }
    if (outcome.failed()) {
        m_dniConsultado.reset();
        m_dniInfo = registerLookupNotFoundMessage;
        emit changed();
        co_return;
    }
    if (m_numero.trimmed() != n) {
        emit changed();
        co_return;
    }
    // This call's own answer: another party's look-up cannot have replaced it.
    const std::optional<DniLookupResult> &answer = *outcome.value;
    const QString nombre = answer ? answer->nombre.trimmed() : QString();
    m_clienteId.reset();
    if (!nombre.isEmpty()) {
        m_nombre = nombre;
        m_docError.reset();
        m_dniInfo = datosDetectados;
        m_dniConsultado = n;
    } else {
        m_dniConsultado.reset();
        m_dniInfo = registerLookupNotFoundMessage;
    }
    emit changed();
}

OrderedJsonObject PartyLookup::toPayload() const
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("tipo_doc"), m_tipoDoc.trimmed());
    body.insert(QStringLiteral("num_doc"), m_numero.trimmed());
    body.insert(QStringLiteral("razon_social"), m_nombre.trimmed());
    return body;
}

bool cerrarFormularioGuia(bool &activo, int &generacion, QObject *owner, std::initializer_list<PartyLookup *> partes)
{
    // A second close changes nothing: generacion rises once per open form and the parties are not
    // reset again.
    if (!activo)
        return false;
    ++generacion;
    activo = false;
    for (PartyLookup *p : partes) {
        // Disconnected first because reset() emits changed(), which would otherwise reach the
        // owner in the middle of closing.
        p->disconnect(owner);
        p->reset();
    }
    return true;
}
