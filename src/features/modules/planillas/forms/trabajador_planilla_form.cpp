/*
 * Keeps the editable state of a worker's payroll record and saves it as a new or an existing
 * worker. Texts, list choices and switches sit in arrays indexed by their enums; the constructor
 * fills them with defaults and then with the stored worker, if there is one. guardar() calls
 * leer() to validate, then runs an update or a creation. A creation can end without a known
 * result; it is then held in m_pendiente, and comprobar() asks about it again. Both routes end in
 * terminarCreacion().
 */
#include "features/modules/planillas/forms/trabajador_planilla_form.h"

#include "core/formatting/decimal.h"
#include "features/modules/planillas/models/modalidades_laborales.h"

#include <QRegularExpression>

namespace {

using Lista = TrabajadorPlanillaForm::Lista;

// Accepted for the pension regime and the health insurance only; it is shown as the list's default
// but stored and sent as it is.
const QString kOtro = QStringLiteral("otro");

// Used at construction, when an empty value is chosen, and to display the alias. The pension fund
// has no default of its own; it is filled in once the regime is AFP.
QString porDefecto(Lista l)
{
    switch (l) {
    case Lista::tipoDocumento:
        return QStringLiteral("DNI");
    case Lista::modalidad:
        return QStringLiteral("planilla");
    case Lista::regimen:
        return QStringLiteral("ONP");
    case Lista::afp:
        return QString();
    case Lista::comision:
        return QStringLiteral("flujo");
    case Lista::seguro:
        return QStringLiteral("ESSALUD");
    case Lista::periodicidad:
        return QStringLiteral("mensual");
    }
    return QString();
}

QList<OpcionTrabajador> entradasFijas(Lista l)
{
    switch (l) {
    case Lista::tipoDocumento:
        return {{"DNI", "DNI"}, {"CE", "CE"}, {"Pasaporte", "Pasaporte"}};
    // The heading is an entry that cannot be selected. elegir() ignores its value and opciones()
    // does not accept it as a match.
    case Lista::modalidad: {
        QList<OpcionTrabajador> out{{"planilla", QStringLiteral("Planilla (contrato de trabajo)")},
                                    {"recibo_honorarios", QStringLiteral("Recibo por honorarios (RH)")},
                                    {"locacion_servicios", QStringLiteral("Locación de servicios")},
                                    {TrabajadorPlanillaForm::kEncabezadoSubtipos,
                                     QStringLiteral("Subtipos PLAME (misma liquidación)"), false}};
        for (const char *codigo : {"cas", "practicante", "obra_servicio", "tiempo_parcial"})
            out.append({codigo, labelModalidadLaboral(QString::fromLatin1(codigo)) + QStringLiteral(" · alias PLAME")});
        return out;
    }
    case Lista::regimen:
        return {{"ONP", "ONP"}, {"AFP", "AFP"}};
    case Lista::afp:
        return {{"HABITAT", QStringLiteral("AFP Hábitat")},
                {"INTEGRA", QStringLiteral("AFP Integra")},
                {"PRIMA", QStringLiteral("AFP Prima")},
                {"PROFUTURO", QStringLiteral("AFP Profuturo")}};
    case Lista::comision:
        return {{"flujo", "Flujo"}, {"mixta", "Mixta"}};
    case Lista::seguro:
        return {{"ESSALUD", "EsSalud"}, {"EPS", "EPS"}};
    case Lista::periodicidad:
        return {{"mensual", "Mensual"}, {"quincenal", "Quincenal"}};
    }
    return {};
}

// "otro" stands for the first entry in these two lists.
bool tieneAliasOtro(Lista l)
{
    return l == Lista::regimen || l == Lista::seguro;
}

// Exactly eight digits. The caller trims first, so spaces around the number do not matter.
bool esDni(const QString &t)
{
    static const QRegularExpression ocho(QStringLiteral("^\\d{8}$"));
    return ocho.match(t).hasMatch();
}

// Unreadable, zero and negative texts all give no value, and leer() then leaves the working time
// out without reporting an error.
std::optional<Decimal> jornada(const QString &texto)
{
    const std::optional<Decimal> n = parseCantidad(texto);
    if (!n || *n <= Decimal())
        return std::nullopt;
    return n;
}

} // namespace

// Whole numbers lose their decimals and others keep one: 8.00 gives "8" and 7.5 gives "7.5".
QString TrabajadorPlanillaForm::fmtNum(Decimal n)
{
    const Decimal entero = n.rounded(0);
    if (entero == n)
        return entero.toString(0);
    return n.rounded(1).toString(1);
}

// Brings a stored type to one of the three entries: " ce " becomes "CE" and "PASAPORTE" becomes
// "Pasaporte". Whatever is not recognised, empty text included, becomes "DNI".
QString TrabajadorPlanillaForm::tipoDocumentoDe(const QString &almacenado)
{
    const QString t = almacenado.trimmed();
    if (t == QLatin1String("DNI") || t == QLatin1String("CE") || t == QLatin1String("Pasaporte"))
        return t;
    const QString u = t.toUpper();
    if (u == QLatin1String("CE") || u == QLatin1String("CEDULA"))
        return QStringLiteral("CE");
    if (u.startsWith(QLatin1String("PASA")))
        return QStringLiteral("Pasaporte");
    return QStringLiteral("DNI");
}

TrabajadorPlanillaForm::TrabajadorPlanillaForm(const std::optional<TrabajadorPlanilla> &trabajador, quint64 lookupsAlAbrir,
                                               QObject *parent)
    : QObject(parent)
    , m_lookupsAlAbrir(lookupsAlAbrir)
{
    // Runs over the numeric values of Lista, so a new list must be added to this count and to
    // porDefecto().
    for (int l = 0; l < 7; ++l)
        m_listas[l] = porDefecto(Lista(l));
    m_textos[int(Texto::monto)] = QStringLiteral("0");
    // A new worker keeps the defaults and has no m_id, the value that guardar() needs for an
    // update.
    if (!trabajador)
        return;
    const TrabajadorPlanilla &t = *trabajador;
    m_id = t.idTrabajador;
    m_textos[int(Texto::documento)] = t.numeroDocumento;
    m_textos[int(Texto::nombre)] = t.nombreCompleto;
    m_textos[int(Texto::fechaIngreso)] = t.fechaIngreso.value_or(QString());
    m_textos[int(Texto::fechaCese)] = t.fechaCese.value_or(QString());
    m_textos[int(Texto::monto)] = t.remuneracionBasica.toString(2);
    m_textos[int(Texto::razonSocial)] = t.razonSocial.value_or(QString());
    m_textos[int(Texto::diasSemana)] = t.jornadaDiasSemana ? fmtNum(*t.jornadaDiasSemana) : QString();
    m_textos[int(Texto::horasDia)] = t.jornadaHorasDia ? fmtNum(*t.jornadaHorasDia) : QString();
    m_listas[int(Lista::tipoDocumento)] = tipoDocumentoDe(t.tipoDocumento);
    m_listas[int(Lista::modalidad)] = t.modalidadLaboral;
    m_listas[int(Lista::regimen)] = t.regimenPensionario;
    const QString afp = t.afp.value_or(QString());
    // A stored AFP regime without a fund gets the same first choice that elegir() makes, so the
    // form does not open in a state that leer() would refuse.
    m_listas[int(Lista::afp)] =
        t.regimenPensionario == QLatin1String("AFP") && afp.isEmpty() ? QStringLiteral("HABITAT") : afp;
    // Everything but "mixta", in any case and with spaces around it, is taken as "flujo".
    m_listas[int(Lista::comision)] =
        t.tipoComisionAfp.value_or(QStringLiteral("flujo")).trimmed().toLower() == QLatin1String("mixta")
            ? QStringLiteral("mixta")
            : QStringLiteral("flujo");
    // Kept exactly as stored, even when outside the fixed entries; opciones() then adds it to the
    // list so that it can be sent back.
    m_listas[int(Lista::seguro)] = t.tipoSeguroSalud;
    m_listas[int(Lista::periodicidad)] = t.periodicidadPago;
    m_interruptores[int(Interruptor::asignacionFamiliar)] = t.asignacionFamiliar;
    m_interruptores[int(Interruptor::retencion4ta)] = t.aplicaRetencion4ta;
    m_interruptores[int(Interruptor::otrosIngresos5ta)] = t.otrosIngresos5ta;
    m_interruptores[int(Interruptor::activo)] = t.esActivo;
}

QString TrabajadorPlanillaForm::familia() const
{
    return familiaDeModalidad(m_listas[int(Lista::modalidad)]);
}

bool TrabajadorPlanillaForm::esPlame() const
{
    return esFamiliaPlame(m_listas[int(Lista::modalidad)]);
}

bool TrabajadorPlanillaForm::esRh() const
{
    return esFamiliaRh(m_listas[int(Lista::modalidad)]);
}

bool TrabajadorPlanillaForm::esLocacion() const
{
    return esFamiliaLocacion(m_listas[int(Lista::modalidad)]);
}

// Changing the document also forgets the applied look-up, so going back to a number seen before
// can fill the name again. Setting the name this way does not mark it as typed by the user.
void TrabajadorPlanillaForm::setTexto(Texto t, const QString &valor)
{
    if (m_textos[int(t)] == valor)
        return;
    m_textos[int(t)] = valor;
    if (t == Texto::documento) {
        m_checks.clear(Campo::documento);
        m_lookupAplicado.reset();
    } else if (t == Texto::nombre) {
        m_checks.clear(Campo::nombre);
    }
    emit changed();
}

// Marks the name as the user's own, after which no look-up replaces it. There is no test for equal
// text, because typing the same name must set the mark too.
void TrabajadorPlanillaForm::setNombreEscrito(const QString &valor)
{
    m_nombreEscrito = true;
    m_checks.clear(Campo::nombre);
    m_textos[int(Texto::nombre)] = valor;
    emit changed();
}

// Translates the alias for display only; the stored value stays "otro", and that is what leer()
// puts in the request.
QString TrabajadorPlanillaForm::valorMostrado(Lista l) const
{
    const QString &v = m_listas[int(l)];
    if (tieneAliasOtro(l) && v == kOtro)
        return porDefecto(l);
    return v;
}

// An empty choice means the list's default. Picking AFP as the regime also fills an empty fund,
// while a fund chosen earlier is kept.
void TrabajadorPlanillaForm::elegir(Lista l, const QString &valor)
{
    if (l == Lista::modalidad && valor == QLatin1String(kEncabezadoSubtipos))
        return;
    const QString nuevo = valor.isEmpty() ? porDefecto(l) : valor;
    m_listas[int(l)] = nuevo;
    if (l == Lista::regimen && nuevo == QLatin1String("AFP") && m_listas[int(Lista::afp)].isEmpty())
        m_listas[int(Lista::afp)] = QStringLiteral("HABITAT");
    if (l == Lista::afp)
        m_checks.clear(Campo::afp);
    emit changed();
}

QList<OpcionTrabajador> TrabajadorPlanillaForm::opciones(Lista l) const
{
    QList<OpcionTrabajador> out = entradasFijas(l);
    const QString &actual = m_listas[int(l)];
    // Nothing to add: there is no value, or the alias is already covered by the first entry.
    if (actual.isEmpty() || (tieneAliasOtro(l) && actual == kOtro))
        return out;
    const bool esta = std::any_of(out.cbegin(), out.cend(),
                                  [&actual](const OpcionTrabajador &o) { return o.seleccionable && o.valor == actual; });
    // A stored value outside the entries stays selectable and goes back unchanged.
    if (!esta)
        out.append({actual, l == Lista::modalidad ? labelModalidadLaboral(actual) : actual});
    return out;
}

void TrabajadorPlanillaForm::setInterruptor(Interruptor i, bool on)
{
    if (m_interruptores[int(i)] == on)
        return;
    m_interruptores[int(i)] = on;
    emit changed();
}

QString TrabajadorPlanillaForm::etiquetaDocumento() const
{
    return m_listas[int(Lista::tipoDocumento)] == QLatin1String("DNI") ? QStringLiteral("DNI *") : QStringLiteral("Número *");
}

QString TrabajadorPlanillaForm::etiquetaMonto() const
{
    return labelMontoBase(m_listas[int(Lista::modalidad)]) + QStringLiteral(" *");
}

bool TrabajadorPlanillaForm::muestraConsultaDni() const
{
    return m_listas[int(Lista::tipoDocumento)] == QLatin1String("DNI");
}

// Matches leer(), which sends an end date only for an inactive worker.
bool TrabajadorPlanillaForm::muestraFechaCese() const
{
    return esEdicion() && !m_interruptores[int(Interruptor::activo)];
}

// Gives the name to fill in, or none, without changing the form, so a view can ask before it calls
// aplicarLookup(). The name typed by the user and any document type other than DNI rule it out.
// For an edit the count must have grown: opened at 3, it takes results from 4 on.
std::optional<QString> TrabajadorPlanillaForm::nombreDeLookup(const std::optional<DniLookupResult> &resultado,
                                                               quint64 lookupsTerminados) const
{
    if (!resultado || m_nombreEscrito || !muestraConsultaDni())
        return std::nullopt;
    // A result held from before an edit opened belongs to someone else's typing.
    if (esEdicion() && lookupsTerminados <= m_lookupsAlAbrir)
        return std::nullopt;
    // The answer must belong to the number now in the field, since the user may have changed it
    // meanwhile, and each number is applied once until the document changes.
    if (m_textos[int(Texto::documento)].trimmed() != resultado->dni || m_lookupAplicado == resultado->dni)
        return std::nullopt;
    return resultado->nombre;
}

bool TrabajadorPlanillaForm::aplicarLookup(const std::optional<DniLookupResult> &resultado, quint64 lookupsTerminados)
{
    const std::optional<QString> nombre = nombreDeLookup(resultado, lookupsTerminados);
    if (!nombre)
        return false;
    // Recorded so that offering the same result again does nothing. The name is written directly
    // and not through setNombreEscrito(), which would block later look-ups.
    m_lookupAplicado = resultado->dni;
    m_textos[int(Texto::nombre)] = *nombre;
    m_checks.clear(Campo::nombre);
    emit changed();
    return true;
}

QDate TrabajadorPlanillaForm::primerDia()
{
    return QDate(1990, 1, 1);
}

// The first of January five years ahead: any day in 2025 gives 2030-01-01. That date exists in
// every year, so a 29 February needs no special case.
QDate TrabajadorPlanillaForm::ultimoDia(const QDate &hoy)
{
    return QDate(hoy.year() + 5, 1, 1);
}

// An empty or unreadable text starts at today. "1985-04-10" is valid but too early, so the picker
// opens on 1990-01-01.
QDate TrabajadorPlanillaForm::diaInicialPicker(const QString &texto, const QDate &hoy)
{
    QDate dia = QDate::fromString(texto.trimmed(), Qt::ISODate);
    if (!dia.isValid())
        dia = hoy;
    // A stored day outside the range opens the picker on the nearest one.
    return std::clamp(dia, primerDia(), ultimoDia(hoy));
}

// The same form that diaInicialPicker() reads, so a picked date survives being opened again.
QString TrabajadorPlanillaForm::textoFecha(const QDate &dia)
{
    return dia.toString(QStringLiteral("yyyy-MM-dd"));
}

// Ends in one of three ways: a request, a notice for the user, or neither when the error is marked
// on a field. The checks run in order, and nothing is put into the request until all of them pass.
TrabajadorPlanillaForm::Lectura TrabajadorPlanillaForm::leer()
{
    const QString documento = m_textos[int(Texto::documento)].trimmed();
    const QString nombre = m_textos[int(Texto::nombre)].trimmed();
    const bool dni = m_listas[int(Lista::tipoDocumento)] == QLatin1String("DNI");
    std::optional<QString> errorDocumento;
    if (documento.isEmpty())
        errorDocumento = QStringLiteral("ID Documento");
    else if (dni && !esDni(documento))
        errorDocumento = QStringLiteral("El DNI debe tener 8 dígitos");
    // Both fields are set before either is judged, so the user sees the two errors together.
    m_checks.set(Campo::documento, errorDocumento);
    m_checks.set(Campo::nombre, nombre.isEmpty() ? std::optional<QString>(QStringLiteral("Ingresa el nombre completo"))
                                                 : std::nullopt);
    if (!m_checks.ok(Campo::documento) || !m_checks.ok(Campo::nombre)) {
        emit changed();
        return {};
    }
    const QString fecha = m_textos[int(Texto::fechaIngreso)].trimmed();
    if (fecha.isEmpty())
        return {std::nullopt, QStringLiteral("Indica la fecha de ingreso")};
    // Zero is accepted, and so is the "0" a new form starts with; only unreadable and negative
    // amounts are refused.
    const std::optional<Decimal> monto = parseMonto(m_textos[int(Texto::monto)]);
    if (!monto || *monto < Decimal())
        return {std::nullopt, QStringLiteral("Monto inválido")};
    const QString regimen = m_listas[int(Lista::regimen)];
    // Only plame workers are held to having a fund, because the test depends on the family as well
    // as on the regime.
    if (esPlame() && regimen == QLatin1String("AFP") && m_listas[int(Lista::afp)].isEmpty()) {
        m_checks.set(Campo::afp, QStringLiteral("Selecciona la AFP"));
        emit changed();
        return {};
    }
    m_checks.clear(Campo::afp);

    TrabajadorPlanillaEnvio e;
    e.tipoDocumento = m_listas[int(Lista::tipoDocumento)];
    e.numeroDocumento = documento;
    e.nombreCompleto = nombre;
    e.fechaIngreso = fecha;
    e.modalidadLaboral = m_listas[int(Lista::modalidad)];
    e.remuneracionBasica = *monto;
    // A new worker is sent as active whatever the switch says.
    e.esActivo = !esEdicion() || m_interruptores[int(Interruptor::activo)];
    // A date left over from an inactive state stays in the field but is not sent once the worker
    // is active again.
    const QString cese = m_textos[int(Texto::fechaCese)].trimmed();
    if (!e.esActivo && !cese.isEmpty())
        e.fechaCese = cese;
    const QString razon = m_textos[int(Texto::razonSocial)].trimmed();
    if (!razon.isEmpty())
        e.razonSocial = razon;
    e.regimenPensionario = regimen;
    // Under another regime the fund and commission are left out of the request but kept in the
    // form, so switching back to AFP restores them.
    if (regimen == QLatin1String("AFP")) {
        e.afp = m_listas[int(Lista::afp)];
        e.tipoComisionAfp = m_listas[int(Lista::comision)];
    }
    e.tipoSeguroSalud = m_listas[int(Lista::seguro)];
    e.periodicidadPago = m_listas[int(Lista::periodicidad)];
    e.asignacionFamiliar = m_interruptores[int(Interruptor::asignacionFamiliar)];
    e.otrosIngresos5ta = m_interruptores[int(Interruptor::otrosIngresos5ta)];
    e.aplicaRetencion4ta = m_interruptores[int(Interruptor::retencion4ta)];
    e.jornadaDiasSemana = jornada(m_textos[int(Texto::diasSemana)]);
    e.jornadaHorasDia = jornada(m_textos[int(Texto::horasDia)]);
    emit changed();
    return {e, std::nullopt};
}

// Signals only on a real change, so each savingChanged(true) is paired with one false.
void TrabajadorPlanillaForm::setBusy(bool on)
{
    if (!m_busy.setSaving(on))
        return;
    emit savingChanged(on);
    emit changed();
}

// Nothing is sent unless leer() yields a request; otherwise the result tells a notice, which
// carries its text, from errors already marked on the fields. An edit finishes here, while a
// creation hands its outcome to terminarCreacion().
QCoro::Task<TrabajadorPlanillaForm::Guardado> TrabajadorPlanillaForm::guardar(Acciones acciones)
{
    if (!puedeGuardar())
        co_return Guardado{};
    const Lectura lectura = leer();
    if (!lectura.envio)
        co_return Guardado{lectura.aviso ? Guardado::Fin::aviso : Guardado::Fin::invalido, lectura.aviso.value_or(QString())};
    const AliveGuard alive(this);
    // The request is copied into the work, so later edits to the form do not reach it.
    const TrabajadorPlanillaEnvio envio = *lectura.envio;
    OperationOptions options;
    options.busy = [this](bool on) { setBusy(on); };
    if (esEdicion()) {
        const qint64 id = *m_id;
        std::function<QCoro::Task<TrabajadorPlanilla>()> work = [acciones, id, envio] {
            return acciones.actualizar(id, envio);
        };
        // The service's words (its 404 is "Trabajador no encontrado").
        options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
        QCoro::Task<OperationOutcome<TrabajadorPlanilla>> running = runOperation<TrabajadorPlanilla>(alive, options, work);
        const OperationOutcome<TrabajadorPlanilla> outcome = co_await std::move(running);
        // Checked before any member is touched: a stopped outcome means the form must be left
        // alone after the wait.
        if (outcome.stopped())
            co_return Guardado{};
        if (outcome.done())
            co_return Guardado{Guardado::Fin::guardado, QString()};
        // The service's refusal has no field of its own, so it is shown on the name.
        m_checks.set(Campo::nombre, outcome.error);
        emit changed();
        co_return Guardado{Guardado::Fin::rechazado, outcome.error};
    }
    // The operation can complete and the creation still be refused or uncertain, which is why two
    // layers of result have to be read afterwards.
    std::function<QCoro::Task<IssueResult<TrabajadorPlanilla>>()> work = [acciones, envio] { return acciones.crear(envio); };
    QCoro::Task<OperationOutcome<IssueResult<TrabajadorPlanilla>>> running =
        runOperation<IssueResult<TrabajadorPlanilla>>(alive, options, work);
    OperationOutcome<IssueResult<TrabajadorPlanilla>> outcome = co_await std::move(running);
    QCoro::Task<Guardado> terminando = terminarCreacion(std::move(outcome));
    co_return co_await std::move(terminando);
}

// Asks again about a creation whose result is unknown, without building a new request from the
// form. It does nothing when none is pending or while another operation runs.
QCoro::Task<TrabajadorPlanillaForm::Guardado> TrabajadorPlanillaForm::comprobar(Acciones acciones)
{
    if (!m_pendiente || m_busy.busy())
        co_return Guardado{};
    const AliveGuard alive(this);
    // A copy, because the task works with it across a wait while m_pendiente can be replaced or
    // reset.
    const IssueResult<TrabajadorPlanilla> pendiente = *m_pendiente;
    OperationOptions options;
    options.busy = [this](bool on) { setBusy(on); };
    std::function<QCoro::Task<IssueResult<TrabajadorPlanilla>>()> work = [acciones, pendiente] {
        return acciones.comprobar(pendiente);
    };
    QCoro::Task<OperationOutcome<IssueResult<TrabajadorPlanilla>>> running =
        runOperation<IssueResult<TrabajadorPlanilla>>(alive, options, work);
    OperationOutcome<IssueResult<TrabajadorPlanilla>> outcome = co_await std::move(running);
    QCoro::Task<Guardado> terminando = terminarCreacion(std::move(outcome));
    co_return co_await std::move(terminando);
}

// Turns both layers of the outcome into one result and decides what happens to m_pendiente. Every
// end but success and a stop also puts its message on the name field.
QCoro::Task<TrabajadorPlanillaForm::Guardado> TrabajadorPlanillaForm::terminarCreacion(OperationOutcome<IssueResult<TrabajadorPlanilla>> outcome)
{
    if (outcome.stopped())
        co_return Guardado{};
    Guardado g;
    // m_pendiente is not touched in this branch, so when a check itself fails the uncertain
    // creation is still there to be checked again.
    if (outcome.failed()) {
        // Nothing was sent (the list before it did not read): offered again.
        g = {Guardado::Fin::rechazado, outcome.error};
    } else {
        const IssueResult<TrabajadorPlanilla> &r = *outcome.value;
        switch (r.end) {
        case IssueEnd::issued:
            m_pendiente.reset();
            emit changed();
            co_return Guardado{Guardado::Fin::guardado, QString()};
        case IssueEnd::refused:
            g = {Guardado::Fin::rechazado, r.message};
            break;
        case IssueEnd::notIssued:
            g = {Guardado::Fin::noEmitido, r.message};
            break;
        case IssueEnd::unknown:
            g = {Guardado::Fin::desconocido, r.message};
            break;
        }
        // Only an unknown end is kept for comprobar(). The others are settled, and holding on to
        // them would offer a check for something already answered.
        if (r.end == IssueEnd::unknown)
            m_pendiente = r;
        else
            m_pendiente.reset();
    }
    m_checks.set(Campo::nombre, g.texto);
    emit changed();
    co_return g;
}
