// The shipper-guide form's carrier company: the typed RUC, name and MTC
// number, and the RUC-then-MTC look-up that completes them.
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/timers.h"
#include "features/general/text_normalizers.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"

namespace {

const QString kTransportistaTag = QStringLiteral("guia.remitente.transportista");

// The pause timer and the look-up itself both pass through this check, so a number the timer
// accepts is not turned away later for its form.
bool esRucTransportista(const QString &texto)
{
    return TextNormalizers::isAsciiDigits(texto, 11);
}

} // namespace

// A taxpayer who was not found is recognised by the characters "404" inside the failure's text, so
// this depends on how textoFalloGuia words a failure. Text without them goes to the user
// unchanged.
QString GuiaRemitenteEmitirSheetState::mensajeLookupRuc(const std::exception_ptr &fallo)
{
    const QString texto = textoFalloGuia(fallo);
    if (texto.contains(QLatin1String("404")))
        return rucTransportistaNoEncontrado;
    return texto;
}

void GuiaRemitenteEmitirSheetState::onTransportistaNumDocChanged(const QString &texto)
{
    if (!m_activo)
        return;
    // Stored before the own-RUC check below, which takes no argument and so judges the form's
    // current number.
    transpRuc = texto;
    const QString v = texto.trimmed();
    const std::optional<QString> errorPropio = validarTransportistaDistintoEmisor();
    // Compared trimmed, so an added space forgets nothing. With 20123456789 already consulted,
    // deleting the last digit drops the mark, and typing it again later allows a new look-up.
    const bool olvidar = transpRucConsultado && v != *transpRucConsultado;
    // The own-RUC text belongs to the number that caused it.
    const bool errorPropioViejo = !errorPropio && transpRucError()
                                  && transpRucError()->startsWith(QLatin1String("El transportista no puede ser"));
    if (olvidar || errorPropioViejo) {
        // The flag is captured by value because it describes this edit. When just the own-RUC
        // error is stale, the error goes but the consulted mark stays.
        postFrameSetState([this, olvidar] {
            if (olvidar)
                transpRucConsultado.reset();
            campos.clear(GuiaRemitenteCampo::transpRuc);
        });
    }
    // Cancelled on each edit, before the length is known, so a number that is now too short leaves
    // no look-up waiting from the longer one.
    if (transpRucTimer)
        transpRucTimer->cancel();
    if (v.size() == 11) {
        // The issuer's own RUC gets its error at once and never starts the pause, so typing it
        // causes no look-up.
        if (errorPropio) {
            postFrameSetState([this, errorPropio] { campos.set(GuiaRemitenteCampo::transpRuc, errorPropio); });
        } else if (transpRucTimer) {
            transpRucTimer->start(GuiaLookupPausas::rucTransportista, [this] {
                if (!m_activo)
                    return;
                // Read again when the pause ends instead of captured at the keystroke. While
                // nothing has been consulted the optional is empty and differs from any number, so
                // the first look-up goes through.
                const QString n = transpRuc.trimmed();
                if (esRucTransportista(n) && n != transpRucConsultado)
                    startDetached(consultarRucTransportista(false), kTransportistaTag);
            });
        }
    }
    emit changed();
}

void GuiaRemitenteEmitirSheetState::onTransportistaRazonChanged(const QString &texto)
{
    if (!m_activo)
        return;
    transpRazon = texto;
    // Final from the first keystroke: an answer arriving in this frame keeps it too.
    transpRazonManual = true;
    // A failed look-up leaves the name to the user, so a typed name settles the RUC error.
    // Emptying the field also counts as typing: later answers will not refill it.
    postFrameSetState([this] {
        if (transpRucError() && !transpRazon.trimmed().isEmpty())
            campos.clear(GuiaRemitenteCampo::transpRuc);
    });
}

void GuiaRemitenteEmitirSheetState::onTransportistaMtcChanged(const QString &texto)
{
    if (!m_activo)
        return;
    transpMtc = texto;
    // Once set, the look-up skips its MTC step or, if the query is already under way, drops the
    // answer.
    transpMtcManual = true;
}

// Runs the taxpayer query, then the MTC query, under one loading mark. pedido lets problems with
// the number be shown, while the pause passes false and stays silent; force repeats a number
// already consulted.
QCoro::Task<void> GuiaRemitenteEmitirSheetState::consultarRucTransportista(bool pedido, bool force)
{
    if (!m_activo)
        co_return;
    const QString n = transpRuc.trimmed();
    if (!esRucTransportista(n)) {
        if (pedido)
            postFrameSetState([this] { campos.set(GuiaRemitenteCampo::transpRuc, rucTransportistaInvalido); });
        co_return;
    }
    if (!force && transpRucConsultado && n == *transpRucConsultado)
        co_return;
    // Left before the loading mark is raised, so there is nothing to lower.
    if (!m_deps.partes.ruc)
        co_return;
    // From here on, an exit that finds the form still active has to lower transpRucLoading, or the
    // field would stay in its loading state.
    postFrameSetState([this] {
        campos.clear(GuiaRemitenteCampo::transpRuc);
        transpRucLoading = true;
    });

    // Both are taken before the first wait. After each wait alive is tested first, because
    // sigueActivo is a member call and must not run on a destroyed form; the generation then tells
    // whether the answer still belongs to this session of the form.
    const AliveGuard alive(this);
    const int generacion = m_generacion;
    std::optional<RucLookupResult> respuesta;
    std::exception_ptr fallo;
    try {
        QCoro::Task<RucLookupResult> buscando = m_deps.partes.ruc(n);
        respuesta = co_await std::move(buscando);
    } catch (const CancelledException &) {
        // Own catch: the login ended; only the form still open lowers its mark.
        if (alive && sigueActivo(generacion))
            postFrameSetState([this] { transpRucLoading = false; });
        co_return;
    } catch (...) {
        // Kept for after the try block: a failure still leads to the MTC step, and C++ allows no
        // co_await inside a handler.
        fallo = std::current_exception();
    }
    if (!alive || !sigueActivo(generacion))
        co_return;
    if (!fallo) {
        if (transpRuc.trimmed() != n) {
            // Edited meanwhile, or the carrier was reset: nothing applies, no MTC step.
            postFrameSetState([this] { transpRucLoading = false; });
            co_return;
        }
        QString nombre = respuesta->razonSocial.trimmed();
        if (nombre.isEmpty())
            nombre = respuesta->nombreComercial.trimmed();
        // The answer's own RUC wins over the typed one; an empty one falls back to the number that
        // was asked for.
        const QString ruc = respuesta->ruc.trimmed().isEmpty() ? n : respuesta->ruc.trimmed();
        postFrameSetState([this, n, ruc, nombre] {
            campos.clear(GuiaRemitenteCampo::transpRuc);
            transpTipoDoc = QStringLiteral("6");
            transpRuc = ruc;
            // Tested when the change is applied, so a name typed just after the answer arrived
            // still wins.
            if (!transpRazonManual && !nombre.isEmpty())
                transpRazon = nombre;
            transpRucConsultado = n;
        });
    } else {
        // A failed RUC is not retried by the pause; the user completes the name.
        const std::optional<QString> error = pedido && transpRazon.trimmed().isEmpty()
                                                 ? std::optional<QString>(mensajeLookupRuc(fallo))
                                                 : std::nullopt;
        // The error has a value only when the look-up was asked for and the name is blank. With a
        // name already present, or a look-up started by the pause, it is nullopt.
        postFrameSetState([this, n, error] {
            transpRucConsultado = n;
            campos.set(GuiaRemitenteCampo::transpRuc, error);
        });
    }

    // The MTC registration, even when the taxpayer look-up found nothing.
    if (m_deps.partes.mtc && !transpMtcManual && transpRuc.trimmed() == n) {
        std::optional<MtcRucLookupResult> mtc;
        try {
            QCoro::Task<std::optional<MtcRucLookupResult>> buscando = m_deps.partes.mtc(n);
            mtc = co_await std::move(buscando);
        } catch (...) {
            // This step never reports.
            mtc.reset();
        }
        if (!alive || !sigueActivo(generacion))
            co_return;
        const QString nro = mtc ? mtc->nroMtc.trimmed() : QString();
        // The same conditions as before the wait, tested again because the user may have typed an
        // MTC number or changed the RUC meanwhile.
        if (!nro.isEmpty() && !transpMtcManual && transpRuc.trimmed() == n) {
            postFrameSetState([this, nro] {
                if (!transpMtcManual)
                    transpMtc = nro;
            });
        }
    }
    // Lowered once, after both steps, so the field stays in loading while the MTC number is still
    // on its way.
    postFrameSetState([this] { transpRucLoading = false; });
}
