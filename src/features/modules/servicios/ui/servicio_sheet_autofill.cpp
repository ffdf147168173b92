/*
 * Turns the data extracted from a guide into values for the service form. Free functions do the
 * matching: pickers take the first text that is not blank, normalised plates and DNI digits find
 * the records, and ejecutorasMatchingGuia combines both to narrow the executing units. The
 * ServicioSheet methods at the end work on m_form: applyAutofillFromGuia mostly fills gaps and
 * keeps what the form already holds, while applyEjecutoraSelection overwrites the four unit fields
 * together. ensureFletesForGuiaProposal changes no field; it waits until the rates of the
 * proposal's client have been asked for.
 */
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"

#include "core/async/alive_guard.h"
#include "core/time/clock.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/general/text_normalizers.h"

#include <QJsonArray>
#include <QJsonValue>

namespace ServicioSheetAutofill {

namespace {

QString afTrim(const std::optional<QString> &v) { return v ? v->trimmed() : QString(); }

// Arrays, objects, null and missing values give an empty text, which callers treat as blank.
QString afValueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Fifteen significant digits keep long numbers whole: 20123456789 stays as it is, where the
    // default six would give 2.01235e+10.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// Both sides of a plate comparison go through this same fallback, so a value that normPlaca
// rejects can still match its equal as a plain code.
std::optional<QString> afClavePlaca(const std::optional<QString> &placa)
{
    if (auto p = TextNormalizers::normPlaca(placa))
        return p;
    return TextNormalizers::normCodeUpper(placa);
}

bool afTieneVehiculo(const Ejecutora &e, qint64 id)
{
    // Either slot counts, so a plate matches whether the unit holds that vehicle as its main or
    // its secondary one.
    return e.idVehiculoPrincipal == id || (e.idVehiculoSecundario && *e.idVehiculoSecundario == id);
}

} // namespace

std::optional<QString> primerStringNoVacio(const QList<std::optional<QString>> &items)
{
    for (const std::optional<QString> &item : items) {
        const QString t = afTrim(item);
        if (!t.isEmpty())
            return t;
    }
    return std::nullopt;
}

std::optional<QString> pickExtraCampo(const QJsonObject &map, const QStringList &keys)
{
    for (const QString &key : keys) {
        // A missing key yields an undefined value and so an empty text, which passes the turn to
        // the next key; the order of the keys is their priority.
        const QString t = afValueText(map.value(key)).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return std::nullopt;
}

std::optional<Vehiculo> findVehiculoByPlaca(const QList<Vehiculo> &vehiculos, const std::optional<QString> &placa)
{
    const std::optional<QString> key = afClavePlaca(placa);
    // Two empty optionals compare equal, so without this exit a guide with no plate would match
    // the first vehicle that has none either.
    if (!key || key->isEmpty())
        return std::nullopt;
    for (const Vehiculo &v : vehiculos)
        if (afClavePlaca(v.placa) == key)
            return v;
    return std::nullopt;
}

std::optional<Conductor> findConductorByDni(const QList<Conductor> &conductores, const std::optional<QString> &dni)
{
    const std::optional<QString> key = TextNormalizers::normDigits(dni);
    // Needed for the same reason as with plates: an empty key would equal that of a driver without
    // digits in the DNI.
    if (!key)
        return std::nullopt;
    for (const Conductor &c : conductores)
        if (TextNormalizers::normDigits(c.dniConductor) == key)
            return c;
    return std::nullopt;
}

// The driver is the stronger clue. Units are sought by the driver's record, then by the DNI
// written on the unit, and only when both fail by plates alone. Where a driver did match, the
// plates may narrow the list but never empty it.
QList<Ejecutora> ejecutorasMatchingGuia(const QList<Conductor> &conductores, const QList<Ejecutora> &ejecutoras,
                                        const QJsonObject &extra, const GuiaExtracted &guia,
                                        const QList<Vehiculo> &vehiculos)
{
    const std::optional<QString> dni = primerStringNoVacio(
        {guia.conductorDni, pickExtraCampo(extra, {QStringLiteral("conductor_dni"), QStringLiteral("conductor_nro_doc"),
                                                   QStringLiteral("dni_conductor"), QStringLiteral("dni")})});
    // Kept apart from the driver record, because a unit can carry this DNI even when no driver in
    // the list does.
    const QString dniKey = TextNormalizers::normDigits(dni).value_or(QString());
    const std::optional<Conductor> conductor = findConductorByDni(conductores, dni);

    const std::optional<QString> placa1 = primerStringNoVacio(
        {guia.placaPrincipal, pickExtraCampo(extra, {QStringLiteral("placa_principal"), QStringLiteral("placa_tracto"),
                                                     QStringLiteral("placa_vehiculo"), QStringLiteral("placa")})});
    const std::optional<QString> placa2 = primerStringNoVacio(
        {guia.placaSecundaria,
         pickExtraCampo(extra, {QStringLiteral("placa_secundaria"), QStringLiteral("placa_carreta"),
                                QStringLiteral("placa_vehiculo_secundario")})});
    std::optional<qint64> v1, v2;
    if (const auto v = findVehiculoByPlaca(vehiculos, placa1))
        v1 = v->idVehiculo;
    if (const auto v = findVehiculoByPlaca(vehiculos, placa2))
        v2 = v->idVehiculo;

    QList<Ejecutora> porResponsable;
    if (conductor && conductor->idConductor > 0)
        for (const Ejecutora &e : ejecutoras)
            if (e.idResponsable == conductor->idConductor)
                porResponsable.append(e);
    // Also runs when the driver was found but no unit points to that record.
    if (porResponsable.isEmpty() && !dniKey.isEmpty())
        for (const Ejecutora &e : ejecutoras) {
            const auto d = TextNormalizers::normDigits(e.responsableDni);
            if (d && *d == dniKey)
                porResponsable.append(e);
        }

    // Without a driver the first plate is required; a second plate alone finds nothing.
    if (porResponsable.isEmpty()) {
        if (!v1)
            return {};
        QList<Ejecutora> conV1;
        for (const Ejecutora &e : ejecutoras)
            if (afTieneVehiculo(e, *v1))
                conV1.append(e);
        // The second plate only breaks ties. With units (10, 20) and (10, 30), v1 = 10 and v2 = 30
        // leave the second unit; v2 = 40 fits neither, so both are returned.
        if (v2 && conV1.size() >= 2) {
            QList<Ejecutora> conV2;
            for (const Ejecutora &e : conV1)
                if (afTieneVehiculo(e, *v2))
                    conV2.append(e);
            if (!conV2.isEmpty())
                return conV2;
        }
        return conV1;
    }
    // A driver's only unit is returned even if its vehicles differ from the guide's plates.
    if (porResponsable.size() == 1 || (!v1 && !v2))
        return porResponsable;
    // One matching plate in either slot is enough here, unlike the branch without a driver, where
    // the first plate must fit.
    const auto esV1oV2 = [&](qint64 id) { return (v1 && id == *v1) || (v2 && id == *v2); };
    QList<Ejecutora> conPlaca;
    for (const Ejecutora &e : porResponsable) {
        const bool secundario = e.idVehiculoSecundario && *e.idVehiculoSecundario > 0 && esV1oV2(*e.idVehiculoSecundario);
        if (esV1oV2(e.idVehiculoPrincipal) || secundario)
            conPlaca.append(e);
    }
    return conPlaca.isEmpty() ? porResponsable : conPlaca;
}

std::optional<qint64> idClienteParaFletesPropuesta(const QJsonObject &propuesta, std::optional<qint64> idClienteSheet)
{
    const QJsonValue sugerido = propuesta.value(QStringLiteral("suggested_id_cliente"));
    // Only a JSON number counts as a suggestion, and a fraction is cut off; a text such as "12"
    // falls through to the sheet's client.
    if (sugerido.isDouble())
        return static_cast<qint64>(sugerido.toDouble());
    if (idClienteSheet)
        return idClienteSheet;
    for (const QJsonValue &f : propuesta.value(QStringLiteral("fletes")).toArray()) {
        if (!f.isObject())
            continue;
        const QJsonValue id = f.toObject().value(QStringLiteral("id_cliente"));
        // Rates without a client are passed over. The first one that has a value decides the
        // result: 15 and "15" both give 15, and a text that is no integer ends the search with
        // nothing.
        if (id.isUndefined() || id.isNull())
            continue;
        bool ok = false;
        const qint64 n = afValueText(id).trimmed().toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace ServicioSheetAutofill

using namespace ServicioSheetAutofill;

void ServicioSheet::applyAutofillFromGuia(bool esRemitente, bool esTransportista, const GuiaExtracted &guia)
{
    const QString r = afTrim(guia.numeroGuiaRemision);
    const QString t = afTrim(guia.numeroGuiaTransportista);
    // The sender's guide number has priority over the carrier's; with neither, the next pending
    // number is worked out from m_servicios.
    const QString candidato = !r.isEmpty()   ? ServicioSheetCodigo::codigoFromGuia(r)
                              : !t.isEmpty() ? ServicioSheetCodigo::codigoFromGuia(t)
                                             : QStringLiteral("EXP-PENDIENTE ")
                                                   + QString::number(ServicioSheetCodigo::nextPendienteCodigo(m_servicios));
    const QString codigo = m_form->codigo().text().trimmed();
    // A pending code gives way to the new candidate, while any other code already in the form is
    // kept.
    if (codigo.isEmpty() || ServicioSheetCodigo::isPendienteCodigo(codigo))
        m_form->codigo().setText(candidato);

    // Only a service without an id, still dated today, takes the guide's date. Today is taken in
    // local time because the UTC date can differ: 20:00 at UTC-5 is already tomorrow in UTC.
    if (!m_form->idServicio() && guia.fecha) {
        const QDate hoy = appClock().nowUtc().toLocalTime().date();
        if (m_form->fechaServicio() == hoy)
            m_form->setFechaServicio(guia.fecha);
    }
    // A text that is not blank after afTrim proves the optional holds a value, which the
    // dereference relies on.
    if (!afTrim(guia.puntoPartida).isEmpty() && m_form->origen().text().trimmed().isEmpty())
        m_form->origen().setText(guia.puntoPartida->trimmed());
    if (!afTrim(guia.puntoLlegada).isEmpty() && m_form->destino().text().trimmed().isEmpty())
        m_form->destino().setText(guia.puntoLlegada->trimmed());
    if (m_form->descripcionCarga().text().trimmed().isEmpty()) {
        const QString carga = guia.materialOrPesoPreview();
        // A preview that is just the dash is not copied, so the field stays blank.
        if (carga != QStringLiteral("—"))
            m_form->descripcionCarga().setText(carga);
    }

    if (esRemitente) {
        // Every active client, whatever the clients screen's search narrows.
        const QString ruc = TextNormalizers::normDigits(guia.remitenteRuc).value_or(QString());
        if (!m_form->idCliente() && !ruc.isEmpty() && m_deps.clientes) {
            QList<Cliente> coinciden;
            for (const Cliente &c : m_deps.clientes->activeItems())
                if (TextNormalizers::normDigits(c.rucCliente).value_or(QString()) == ruc)
                    coinciden.append(c);
            // Two clients with the same RUC leave the choice open. The rate follows the same rule
            // and is set only when the client just chosen has exactly one.
            if (coinciden.size() == 1) {
                m_form->setIdCliente(coinciden.first().idCliente);
                if (!m_form->idFlete()) {
                    QList<qint64> fletes;
                    for (const Flete &f : fletesActivos())
                        if (f.idCliente == m_form->idCliente())
                            fletes.append(f.idFlete);
                    if (fletes.size() == 1)
                        m_form->setIdFlete(fletes.first());
                }
            }
        }
        // The mode changes even when no client was matched.
        m_modoRemitente = QStringLiteral("automatico");
    }
    if (esTransportista)
        m_modoTransportista = QStringLiteral("automatico");
}

QCoro::Task<void> ServicioSheet::ensureFletesForGuiaProposal(QJsonObject propuesta)
{
    const std::optional<qint64> idCliente = idClienteParaFletesPropuesta(propuesta, m_form->idCliente());
    FletesController *fletes = m_deps.fletes;
    if (!idCliente || !fletes)
        co_return;
    // Must exist before the wait, since the sheet can be destroyed while the coroutine is
    // suspended.
    const AliveGuard alive(this);
    try {
        co_await fletes->ensureForCliente(*idCliente);
    } catch (...) {
        // The rates register swallows its own errors; a cancelled wait ends here.
    }
    // Anything added after the wait that touches the sheet belongs below this check.
    if (!alive)
        co_return;
}

void ServicioSheet::applyEjecutoraSelection(const Ejecutora &e)
{
    m_form->setIdEjecutora(e.idEjecutora);
    // Ids below 1 mean no record and clear the field, so values left from an earlier unit do not
    // remain. The secondary vehicle is passed on as it stands, empty or not.
    m_form->setIdConductor(e.idResponsable >= 1 ? std::optional(e.idResponsable) : std::nullopt);
    m_form->setIdVehiculo(e.idVehiculoPrincipal >= 1 ? std::optional(e.idVehiculoPrincipal) : std::nullopt);
    m_form->setIdVehiculoSecundario(e.idVehiculoSecundario);
}
