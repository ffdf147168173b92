/*
 * Holds one worker's monthly changes as text and turns them into a request when saved. The
 * constructor fills the texts from the stored changes, the setters alter them and emit changed(),
 * and guardar() has leer() parse them all before anything is sent. The allowance is kept twice, as
 * the user's choice and as the host's current value, and the difference decides whether a save
 * updates it. The busy mark blocks a second save and holds the user's choice still in the
 * meantime.
 */
#include "features/modules/planillas/forms/novedades_mes_form.h"

#include "core/formatting/number_field_rule.h"
#include "features/modules/planillas/models/modalidades_laborales.h"

namespace {

using Campo = NovedadesMesForm::Campo;

QString conDos(Decimal d)
{
    return d.toString(2);
}

NumberFieldRule reglaMonto()
{
    NumberFieldRule r;
    r.invalidMessage = QStringLiteral("Monto no válido (ej.: 1250.50 o 179,49)");
    return r;
}

// Sets only the message, as reglaMonto does; esMonto decides which of the two rules a field is
// read with.
NumberFieldRule reglaCantidad()
{
    NumberFieldRule r;
    r.invalidMessage = QStringLiteral("Número no válido (ej.: 12,5)");
    return r;
}

} // namespace

NovedadesMesForm::NovedadesMesForm(const std::optional<CambiosMesPlanilla> &cambios, bool asignacionActual,
                                   const std::optional<QString> &modalidad, bool cerrado, QObject *parent)
    : QObject(parent)
    , m_completa(familiaDeModalidad(modalidad) == QLatin1String("plame"))
    , m_cerrado(cerrado)
    , m_asignacion(asignacionActual)
    , m_asignacionActual(asignacionActual)
{
    const CambiosMesPlanilla c = cambios.value_or(CambiosMesPlanilla());
    // The explicit reference return matters: a plain `auto` would return a copy, and the
    // assignments below would be lost.
    const auto en = [this](Campo campo) -> QString & { return m_textos[size_t(campo)]; };
    // Unknown days start as "30". That is only the initial text: once the user empties the field,
    // leer() sends no value.
    en(Campo::diasLaborados) = c.diasLaborados ? c.diasLaborados->rounded(0).toString(0) : QStringLiteral("30");
    en(Campo::horasExtra25) = conDos(c.horasExtra25);
    en(Campo::horasExtra35) = conDos(c.horasExtra35);
    en(Campo::vacaciones) = conDos(c.vacaciones);
    en(Campo::bono) = conDos(c.bono);
    en(Campo::adelanto) = conDos(c.adelanto);
    en(Campo::otrosDescuentos) = conDos(c.otrosDescuentos);
    en(Campo::otrosIngresos) = conDos(c.otrosIngresos);
    en(Campo::diasSubsidiados) = conDos(c.diasSubsidiados);
    en(Campo::diasNoLaborados) = conDos(c.diasNoLaboradosNoSubsidiados);
    en(Campo::trabajoFeriado) = conDos(c.trabajoFeriadoDescanso);
    en(Campo::observaciones) = c.observacionesMes.value_or(QString());
    m_cese = c.ingresoOCeseEnElMes;
}

void NovedadesMesForm::setTexto(Campo campo, const QString &texto)
{
    QString &actual = m_textos[size_t(campo)];
    // Stops a view that writes its text back on changed() from going round in circles, and keeps
    // the field's error until the text really differs.
    if (actual == texto)
        return;
    actual = texto;
    m_checks.clear(campo);
    emit changed();
}

void NovedadesMesForm::setCese(bool cese)
{
    if (m_cerrado || cese == m_cese)
        return;
    m_cese = cese;
    emit changed();
}

void NovedadesMesForm::setAsignacion(bool asignacion)
{
    if (!asignacionEditable() || asignacion == m_asignacion)
        return;
    m_asignacion = asignacion;
    emit changed();
}

// During a save only the reference value moves; the user's choice stays as it was sent. If the
// host reports true while a true is being saved, the two agree afterwards and the next save skips
// the allowance.
void NovedadesMesForm::setAsignacionActual(bool actual)
{
    if (actual == m_asignacionActual)
        return;
    m_asignacionActual = actual;
    if (m_busy.busy())
        return;
    m_asignacion = actual;
    emit changed();
}

bool NovedadesMesForm::esMonto(Campo campo)
{
    return campo == Campo::bono || campo == Campo::adelanto || campo == Campo::otrosDescuentos
        || campo == Campo::otrosIngresos;
}

// Reads every field before judging, so all wrong fields are marked at once. The zeros put in for
// unreadable texts go nowhere, because a single error discards the whole request.
std::optional<NovedadesMesEnvio> NovedadesMesForm::leer()
{
    m_checks.clear();
    const auto leerCampo = [this](Campo campo) -> std::optional<Decimal> {
        const QString &t = m_textos[size_t(campo)];
        const NumberFieldReading r = esMonto(campo) ? readMontoField(t, reglaMonto()) : readCantidadField(t, reglaCantidad());
        if (!r.ok())
            m_checks.set(campo, r.error->isEmpty() ? QStringLiteral("Número no válido") : *r.error);
        return r.value;
    };
    NovedadesMesEnvio e;
    // The one number without a zero fallback: an emptied field has to stay apart from 0 days
    // worked.
    e.diasLaborados = leerCampo(Campo::diasLaborados);
    e.horasExtra25 = leerCampo(Campo::horasExtra25).value_or(Decimal());
    e.horasExtra35 = leerCampo(Campo::horasExtra35).value_or(Decimal());
    e.vacaciones = leerCampo(Campo::vacaciones).value_or(Decimal());
    e.bono = leerCampo(Campo::bono).value_or(Decimal());
    e.adelanto = leerCampo(Campo::adelanto).value_or(Decimal());
    e.otrosDescuentos = leerCampo(Campo::otrosDescuentos).value_or(Decimal());
    e.otrosIngresos = leerCampo(Campo::otrosIngresos).value_or(Decimal());
    e.diasSubsidiados = leerCampo(Campo::diasSubsidiados).value_or(Decimal());
    e.diasNoLaboradosNoSubsidiados = leerCampo(Campo::diasNoLaborados).value_or(Decimal());
    e.trabajoFeriadoDescanso = leerCampo(Campo::trabajoFeriado).value_or(Decimal());
    e.ingresoOCeseEnElMes = m_cese;
    e.observacionesMes = m_textos[size_t(Campo::observaciones)].trimmed();
    if (!m_checks.ok()) {
        emit changed();
        return std::nullopt;
    }
    return e;
}

QCoro::Task<OperationOutcome<void>> NovedadesMesForm::guardar(Acciones acciones)
{
    OperationOutcome<void> nada;
    if (!puedeGuardar())
        co_return nada;
    const std::optional<NovedadesMesEnvio> envio = leer();
    if (!envio) {
        OperationOutcome<void> invalido;
        invalido.end = OperationEnd::Failed;
        invalido.error = m_checks.first().value_or(QString());
        co_return invalido;
    }
    const AliveGuard alive(this);
    // Copied before the first wait, so edits made while the save runs cannot change what is sent.
    const bool asignacion = m_asignacion;
    const bool cambiaAsignacion = asignacion != m_asignacionActual;
    const NovedadesMesEnvio cuerpo = *envio;
    std::function<QCoro::Task<void>()> work = [acciones, asignacion, cambiaAsignacion, cuerpo]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes everything as parameters by value, because a
        // coroutine copies its parameters into its own frame while captures stay in the closure
        // object. With captures, the code after a co_await could read a closure that is already
        // destroyed.
        return [](Acciones a, bool valor, bool cambia, NovedadesMesEnvio e) -> QCoro::Task<void> {
            // An exception here ends the task before the changes are sent, so they are not saved
            // with the old allowance in place.
            if (cambia) {
                QCoro::Task<void> actualizando = a.actualizarAsignacion(valor);
                co_await std::move(actualizando);
            }
            QCoro::Task<void> guardando = a.guardar(std::move(e));
            co_await std::move(guardando);
        }(acciones, asignacion, cambiaAsignacion, cuerpo);
    };
    OperationOptions options;
    options.busy = [this](bool on) {
        // Announced only when the mark really changes.
        if (m_busy.setSaving(on))
            emit changed();
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    OperationOutcome<void> outcome = co_await std::move(running);
    co_return outcome;
}
