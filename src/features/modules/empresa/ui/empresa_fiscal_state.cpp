/*
 * Holds the state and the actions of the tax and e-invoicing screen: tax regime, branches, SUNAT
 * credentials, certificate and technical link. An action checks its busy flag and input, runs a
 * repository request through runOperation under an AliveGuard, writes the outcome into the public
 * groups and emits changed(); the result is told by a toast. Successful saves usually trigger
 * reloads, since one answer affects several groups. A load of the company record calls
 * onDatosCargados, which refills the regime fields and starts the branch and place lists. After
 * any wait the state may be gone, so the guard or the stopped outcome is checked before members
 * are touched.
 */
#include "features/modules/empresa/ui/empresa_fiscal_state.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/io/local_document.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/empresa/controllers/empresa_datos_state.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/lookups/ubigeo_resolver.h"
#include "features/lookups/ubigeos_api.h"
#include "services/storage/storage_service.h"

#include <QTimer>

#include <chrono>
#include <utility>

using namespace empresa_fiscal;
using namespace std::chrono_literals;

namespace {

const QString kFiscalStateTag = QStringLiteral("[EmpresaFiscal]");
// Applies to one catalogue read at a time, not to the whole chain of departments, provinces and
// districts.
constexpr auto kUbigeoDeadline = 60s;
const QString kUbigeoTimeout = QStringLiteral("La carga de ubigeos se demoró demasiado (timeout).");
const QString kSinPasswordCertificado = QStringLiteral("Ingresa la contraseña del certificado.");

void mostrar(const Aviso &aviso)
{
    switch (aviso.tipo) {
    case AvisoTipo::success:
        MirethFeedback::success(aviso.texto);
        break;
    case AvisoTipo::info:
        MirethFeedback::info(aviso.texto);
        break;
    case AvisoTipo::warning:
        MirethFeedback::warning(aviso.texto);
        break;
    case AvisoTipo::error:
        MirethFeedback::error(aviso.texto);
        break;
    }
}

// A send of the state: its flag goes up with a notification and down with
// the outcome; a failure is worded by the friendly text alone.
OperationOptions envio(EmpresaFiscalState &state, bool &ocupado)
{
    OperationOptions options;
    // Lowering the flag emits nothing. The caller has to emit changed() after writing the outcome,
    // so the views see the dropped flag and the new values together. The lambda keeps references
    // to the state and its flag, so the flag must be a member of that state and not a local.
    options.busy = [&state, &ocupado](bool on) {
        ocupado = on;
        if (on)
            emit state.changed();
    };
    options.words = operationFriendlyText;
    return options;
}

// Ends a send whose flag is down: a failure is shown. True unless it succeeded.
template<typename T>
bool sinExito(EmpresaFiscalState &state, const OperationOutcome<T> &outcome)
{
    if (outcome.done())
        return false;
    // A stopped outcome passes by this branch and returns true without a signal or toast, so the
    // caller leaves without touching the state.
    if (outcome.failed()) {
        emit state.changed();
        MirethFeedback::error(outcome.error);
    }
    return true;
}

// Blank text becomes "no value", which lets an optional request field be left unset instead of
// being sent as an empty string.
std::optional<QString> noVacio(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Without a stored organization the id is an empty string, and the per-organization marks are then
// read and written under that empty id.
QString org()
{
    return StorageService::getOrganizationId().value_or(QString());
}

// The position is the contract here: seriesLabel, seriesKey and seriesDefault use the same order,
// so index 2 is the credit note in all four. A new kind of document has to be added to each of
// them and to seriesCount.
EmpresaApi::SeriesSucursal seriesDe(const std::array<QString, EmpresaFiscalState::seriesCount> &campos)
{
    EmpresaApi::SeriesSucursal s;
    s.factura = parseSeriesField(campos[0]);
    s.boleta = parseSeriesField(campos[1]);
    s.notaCredito = parseSeriesField(campos[2]);
    s.notaDebito = parseSeriesField(campos[3]);
    s.guiaRemision = parseSeriesField(campos[4]);
    return s;
}

struct NombresUbigeo
{
    QString departamento, provincia, distrito;
};

} // namespace

// The index is not checked, here or in the two functions below; it must lie between 0 and
// seriesCount - 1.
QString EmpresaFiscalState::seriesLabel(int index)
{
    static const char *labels[seriesCount] = {"Factura", "Boleta", "Nota de crédito", "Nota de débito",
                                              "Guía de remisión"};
    return QString::fromUtf8(labels[index]);
}

// These are the JSON keys under which a branch carries its series; the form openers read them by
// index to fill the matching text field.
QString EmpresaFiscalState::seriesKey(int index)
{
    static const char *keys[seriesCount] = {"series_factura", "series_boleta", "series_nota_credito",
                                            "series_nota_debito", "series_guia_remision"};
    return QString::fromLatin1(keys[index]);
}

QString EmpresaFiscalState::seriesDefault(int index)
{
    static const char *defaults[seriesCount] = {"F001", "B001", "FC01", "FD01", "T001"};
    return QString::fromLatin1(defaults[index]);
}

// The record and the repository are kept as references and must outlive this object. The catalogue
// may be null, in which case the place lists stay as they are and names come from the data at
// hand.
EmpresaFiscalState::EmpresaFiscalState(EmpresaDatosState &datos, EmpresaRepository &repository, UbigeosApi *ubigeos,
                                       QObject *parent)
    : QObject(parent)
    , m_datos(datos)
    , m_repository(repository)
    , m_ubigeos(ubigeos)
{
    // This also answers the reloads that the class itself asks for after a save, so those need no
    // code of their own to refresh the regime and the branches.
    connect(&m_datos, &EmpresaDatosState::cargados, this, &EmpresaFiscalState::onDatosCargados);
}

// The caller goes on without waiting for the task or learning its result, so a task given here has
// to report its own failures.
void EmpresaFiscalState::startLoader(QCoro::Task<void> task)
{
    startDetached(std::move(task), kFiscalStateTag);
}

// ---------------------------------------------------------------- Tax regime

bool EmpresaFiscalState::tieneTributarioRegistrado() const
{
    const std::optional<EmpresaDatos> &d = m_datos.datos();
    return d && !d->regimenTributario.value_or(QString()).trimmed().isEmpty();
}

// Refills everything that depends on the company record. The regime and coefficient being edited
// are overwritten with the loaded ones, so a reload discards typed changes in that form.
void EmpresaFiscalState::onDatosCargados()
{
    const EmpresaCamposDatos &c = m_datos.campos();
    regimen.eleccion = c.regimenTributario;
    regimen.coeficiente = c.coeficienteRenta;
    resolverRolTecnico();
    startLoader(cargarLaravelBranches());
    // Departments have no parent, so a filled list is kept for good. An earlier failed read left
    // it empty and is therefore tried again on the next load.
    if (regimen.departamentos.isEmpty())
        startLoader(loadUbigeoDeps());
    const std::optional<EmpresaDatos> &d = m_datos.datos();
    // Both reads take their parent names from the record rather than from each other's result, so
    // they can run side by side.
    if (d && d->idUbigeo) {
        const QString dep = d->departamento.value_or(QString());
        const QString prov = d->provincia.value_or(QString());
        startLoader(loadUbigeoProvs(dep));
        startLoader(loadUbigeoDists(dep, prov));
    }
    emit changed();
}

void EmpresaFiscalState::abrirFormTributario()
{
    regimen.formOpen = true;
    emit changed();
}

void EmpresaFiscalState::cerrarFormTributario()
{
    regimen.formOpen = false;
    emit changed();
}

void EmpresaFiscalState::elegirRegimen(const QString &eleccion)
{
    regimen.eleccion = eleccion;
    // The RER choice carries no coefficient here; clearing it keeps a value typed for another
    // regime from being sent along with it.
    if (eleccion == QLatin1String("RER"))
        regimen.coeficiente.clear();
    emit changed();
}

// Saves the regime together with the general company fields, because putDatos takes one set of
// changes for the whole record. The general fields come from the shared record form, so edits
// typed there are saved too.
QCoro::Task<void> EmpresaFiscalState::guardarDatosTributarios()
{
    if (regimen.saving)
        co_return;
    // The coefficient is read before the flag goes up, so a wrong one ends here with its message
    // and no request.
    const CoeficienteLeido leido = leerCoeficiente(regimen.eleccion, regimen.coeficiente);
    if (leido.error) {
        MirethFeedback::error(*leido.error);
        co_return;
    }
    const AliveGuard alive(this);
    const EmpresaCamposDatos &c = m_datos.campos();
    EmpresaApi::DatosCambios cambios;
    cambios.razonSocial = c.razonSocial.trimmed();
    cambios.nombreComercial = c.nombreComercial.trimmed();
    cambios.domicilioFiscal = c.domicilioFiscal.trimmed();
    cambios.emailContacto = c.emailContacto.trimmed();
    cambios.telefonoContacto = c.telefonoContacto.trimmed();
    cambios.idUbigeo = c.idUbigeo;
    cambios.regimenTributario = regimen.eleccion;
    cambios.coeficienteRenta = leido.valor;
    // The changes are captured by value: the form can be edited during the request without
    // altering what is being sent.
    std::function<QCoro::Task<EmpresaDatos>()> work = [this, cambios] { return m_repository.putDatos(cambios); };
    const OperationOutcome<EmpresaDatos> outcome =
        co_await runOperation<EmpresaDatos>(alive, envio(*this, regimen.saving), work);
    if (sinExito(*this, outcome))
        co_return;
    regimen.formOpen = false;
    emit changed();
    MirethFeedback::success(QStringLiteral("Configuración tributaria guardada"));
    // The reload brings back what the service stored, and its signal leads to onDatosCargados,
    // which puts those values in the regime fields.
    startLoader(m_datos.cargarDatos());
}

// Levels are 0 for department, 1 for province and any other number for district; the helpers below
// use the same scheme.
std::optional<QString> EmpresaFiscalState::nombreSeleccionado(int nivel) const
{
    const SucursalForm &f = sucursales.form;
    return nivel == 0 ? f.departamento : nivel == 1 ? f.provincia : f.distrito;
}

// Replaces the chosen name by the matching entry of the loaded list, so that the selection equals
// one of the options. Without a match the name stays as it was, which keeps a stored place visible
// even if the catalogue does not list it.
void EmpresaFiscalState::canonizarSeleccion(int nivel)
{
    SucursalForm &f = sucursales.form;
    const QStringList &lista = nivel == 0 ? regimen.departamentos : nivel == 1 ? regimen.provincias : regimen.distritos;
    std::optional<QString> &sel = nivel == 0 ? f.departamento : nivel == 1 ? f.provincia : f.distrito;
    if (const std::optional<QString> canon = canonUbigeoOption(sel, lista))
        sel = canon;
}

// The shared reader behind the three place lists; the level picks the flag, the list and the
// selection, and the caller supplies the request. Without a catalogue it ends before raising the
// flag, so nothing is left looking busy.
QCoro::Task<void> EmpresaFiscalState::loadUbigeoNivel(int nivel, std::function<QCoro::Task<QStringList>(UbigeosApi *)> leer)
{
    if (!m_ubigeos)
        co_return;
    // These references point into the state and are used again after the wait. That is valid only
    // because a stopped outcome returns before either is touched.
    bool &loading = nivel == 0 ? regimen.departamentosLoading
                    : nivel == 1 ? regimen.provinciasLoading
                                 : regimen.distritosLoading;
    QStringList &items = nivel == 0 ? regimen.departamentos : nivel == 1 ? regimen.provincias : regimen.distritos;
    const AliveGuard alive(this);
    loading = true;
    // Provinces and districts start empty for their new parent.
    if (nivel > 0)
        items.clear();
    emit changed();
    // A failed read leaves the level empty; only the departments say so.
    const std::function<QCoro::Task<QStringList>()> lectura = [api = m_ubigeos, leer] {
        // The deadline surrounds the request itself, so a read that hangs ends as a failure and
        // the loading flag comes down.
        return withTimeout([api, leer] { return leer(api); }, kUbigeoDeadline, kUbigeoTimeout);
    };
    const OperationOptions silencio;
    const OperationOutcome<QStringList> lista = co_await runOperation<QStringList>(alive, silencio, lectura);
    if (lista.stopped())
        co_return;
    loading = false;
    items = lista.value.value_or(QStringList());
    // The selection is matched only against a list that was really read; after a failure the list
    // is empty and there is nothing to match.
    if (lista.done())
        canonizarSeleccion(nivel);
    emit changed();
    if (!lista.done() && nivel == 0)
        MirethFeedback::error(QStringLiteral("No se pudieron cargar ubigeos. Verifica conexión con el servidor."));
}

QCoro::Task<void> EmpresaFiscalState::loadUbigeoDeps()
{
    return loadUbigeoNivel(0, [](UbigeosApi *api) { return api->getDepartamentos(); });
}

QCoro::Task<void> EmpresaFiscalState::loadUbigeoProvs(QString departamento)
{
    return loadUbigeoNivel(1, [departamento](UbigeosApi *api) { return api->getProvincias(departamento); });
}

QCoro::Task<void> EmpresaFiscalState::loadUbigeoDists(QString departamento, QString provincia)
{
    return loadUbigeoNivel(2, [departamento, provincia](UbigeosApi *api) {
        return api->getDistritos(departamento, provincia);
    });
}

// ------------------------------------------------------------------ Branches

std::optional<QJsonObject> EmpresaFiscalState::branchPrincipalParaCard() const
{
    return empresa_fiscal::branchPrincipalParaCard(sucursales.items, facturacion.estado, m_datos.datos());
}

// Every branch whose trimmed code is not "0000" counts as secondary, including one without a code.
// The results are enriched copies for display, which is why the edit form looks up the original by
// id.
QList<QJsonObject> EmpresaFiscalState::branchesSecundariosParaCard() const
{
    QList<QJsonObject> out;
    for (const QJsonObject &b : sucursales.items)
        if (json::text(b.value(QStringLiteral("codigo"))).trimmed() != QLatin1String("0000"))
            out.append(enriquecerBranchParaCard(b, facturacion.estado, m_datos.datos()));
    return out;
}

// A normal call gives way to a load already running. A forced one starts anyway, since after an
// import or a change of environment the running load may carry the earlier data.
QCoro::Task<void> EmpresaFiscalState::cargarLaravelBranches(bool forzar)
{
    if (!forzar && sucursales.loading)
        co_return;
    const AliveGuard alive(this);
    sucursales.loading = true;
    emit changed();
    const std::function<QCoro::Task<QJsonObject>()> leer = [this] { return m_repository.listLaravelBranches(); };
    const OperationOptions options{.words = operationFriendlyText};
    const OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, leer);
    if (leido.stopped())
        co_return;
    sucursales.loading = false;
    // A failure stores its text and empties the list, so old branches are not shown next to the
    // error; a success clears the earlier error.
    sucursales.error = leido.failed() ? std::optional<QString>(leido.error) : std::nullopt;
    sucursales.items = leido.done() ? branchesDeRespuesta(*leido.value) : QList<QJsonObject>();
    emit changed();
}

namespace {

// Names of the three levels: the branch's own when all three are there, else
// the catalogue's for a six-digit code; none when nothing can be said.
QCoro::Task<std::optional<NombresUbigeo>> nombresUbigeoDesdeBranch(UbigeosApi *ubigeos, std::optional<QJsonObject> branch,
                                                                  NombresUbigeo dados, QString codigoFallback)
{
    // The given names are used only as a complete set. If one level is blank, all three are taken
    // from the catalogue, which avoids mixing a department from one source with a district from
    // another.
    NombresUbigeo n{dados.departamento.trimmed(), dados.provincia.trimmed(), dados.distrito.trimmed()};
    if (!n.departamento.isEmpty() && !n.provincia.isEmpty() && !n.distrito.isEmpty())
        co_return n;
    // The branch's own code comes first, and the fallback, taken from the company record, is used
    // only when the branch has none.
    QString codigo = branch ? primerValorMapa(*branch, {QStringLiteral("ubigeo"), QStringLiteral("codigo_ubigeo")})
                            : QString();
    if (codigo.isEmpty())
        codigo = codigoFallback.trimmed();
    if (!ubigeos)
        co_return std::nullopt;
    const UbigeoResolver resolver(*ubigeos, kUbigeoDeadline, {.byCodigo = kUbigeoTimeout});
    const std::optional<UbigeoRecord> data = co_await resolver.byCodigo(codigo);
    if (!data)
        co_return std::nullopt;
    NombresUbigeo r{data->departamento, data->provincia, data->distrito};
    co_return r;
}

// The names for a form about to open: the given ones when the catalogue
// cannot say. Stopped: the form does not open.
QCoro::Task<std::optional<NombresUbigeo>> nombresParaForm(AliveGuard alive, UbigeosApi *ubigeos,
                                                         std::optional<QJsonObject> branch, NombresUbigeo dados,
                                                         QString codigoFallback)
{
    // Everything is captured by value, because the lookup runs across a wait and must not depend
    // on the caller's variables.
    const std::function<QCoro::Task<std::optional<NombresUbigeo>>()> resolver = [=] {
        return nombresUbigeoDesdeBranch(ubigeos, branch, dados, codigoFallback);
    };
    const OperationOptions silencio;
    const OperationOutcome<std::optional<NombresUbigeo>> resueltos =
        co_await runOperation<std::optional<NombresUbigeo>>(alive, silencio, resolver);
    if (resueltos.stopped())
        co_return std::nullopt;
    // A failed lookup and one without an answer end the same way. With no catalogue and only a
    // department given, the form opens with that department and the other two levels blank.
    co_return resueltos.done() ? resueltos.value->value_or(dados) : dados;
}

// Unlike noVacio this does not trim. An empty name becomes "nothing selected", which the list
// loaders test before asking for the next level.
std::optional<QString> nombreOpcional(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

// Starts the lists that fit the selection of the form, so the form must already be in place. The
// reads are detached: awaiting this does not mean that the lists have arrived. Districts need both
// parents, hence the nested check.
QCoro::Task<void> EmpresaFiscalState::cargarListasDeForm()
{
    const SucursalForm &f = sucursales.form;
    if (regimen.departamentos.isEmpty())
        startLoader(loadUbigeoDeps());
    if (f.departamento) {
        startLoader(loadUbigeoProvs(*f.departamento));
        if (f.provincia)
            startLoader(loadUbigeoDists(*f.departamento, *f.provincia));
    }
    co_return;
}

// Opens the form for the principal branch, built from branch "0000" and completed from the company
// record. The names are resolved first and the form is replaced in one go afterwards, so the views
// do not see it half filled.
QCoro::Task<void> EmpresaFiscalState::abrirFormUbigeo()
{
    const AliveGuard alive(this);
    const std::optional<QJsonObject> principal = branchPrincipal0000(sucursales.items);
    // A copy, not a reference, because the record may be reloaded while the names are being looked
    // up.
    const std::optional<EmpresaDatos> datos = m_datos.datos();
    // Each level falls back by itself: a branch with a department but no district keeps its
    // department and takes the district from the record.
    const auto deRegistro = [&](const char *key, const std::optional<QString> &deDatos) {
        QString v = principal ? primerValorMapa(*principal, {QString::fromLatin1(key)}) : QString();
        if (v.isEmpty())
            v = deDatos.value_or(QString()).trimmed();
        return v;
    };
    NombresUbigeo dados{deRegistro("departamento", datos ? datos->departamento : std::nullopt),
                        deRegistro("provincia", datos ? datos->provincia : std::nullopt),
                        deRegistro("distrito", datos ? datos->distrito : std::nullopt)};
    const QString codigoFallback = datos ? datos->codigoUbigeo.value_or(QString()) : QString();
    QCoro::Task<std::optional<NombresUbigeo>> lectura = nombresParaForm(alive, m_ubigeos, principal, dados, codigoFallback);
    const std::optional<NombresUbigeo> resueltos = co_await std::move(lectura);
    // Nothing has been written up to here, so leaving now keeps the previous form and its snapshot
    // intact.
    if (!alive || !resueltos)
        co_return;
    const NombresUbigeo n = *resueltos;
    // Cancelling restores this copy, so it has to be taken before the new form is assigned.
    sucursales.snapshot = sucursales.form;
    SucursalForm f;
    f.open = true;
    f.secondary = false;
    f.nombre = principal ? primerValorMapa(*principal, {QStringLiteral("nombre")}) : QString();
    f.codigo = QStringLiteral("0000");
    f.activo = leerActivoBranch(principal);
    f.direccion = principal ? primerValorMapa(*principal, {QStringLiteral("direccion")}) : QString();
    if (f.direccion.isEmpty() && datos)
        f.direccion = datos->domicilioFiscal.value_or(QString()).trimmed();
    f.departamento = nombreOpcional(n.departamento);
    f.provincia = nombreOpcional(n.provincia);
    f.distrito = nombreOpcional(n.distrito);
    f.telefono = principal ? primerValorMapa(*principal, {QStringLiteral("telefono")}) : QString();
    f.email = principal ? primerValorMapa(*principal, {QStringLiteral("email")}) : QString();
    for (int i = 0; i < seriesCount; ++i)
        f.series[i] = principal ? seriesListToText(principal->value(seriesKey(i))) : QString();
    f.defaultSeries = true;
    sucursales.form = f;
    // This works on the form held by the state, so it must follow the assignment above; before it,
    // the defaults would go into the old form.
    aplicarSeriesPorDefectoVisual();
    emit changed();
    // The status is read here only if there has been no successful read yet.
    if (!facturacion.estado)
        startLoader(cargarFiscalEstado());
    if (sucursales.items.isEmpty() && !sucursales.loading)
        startLoader(cargarLaravelBranches());
    // Reads the selection from the form just assigned, so it comes last.
    co_await cargarListasDeForm();
}

// Opens the form for a secondary branch. It follows the same path as the principal form, but
// accepts alternative key names for most fields, has no company record to fall back on and leaves
// blank series blank.
QCoro::Task<void> EmpresaFiscalState::abrirFormularioSucursalLaravel(QJsonObject tapped)
{
    const AliveGuard alive(this);
    QJsonObject branch = tapped;
    const QJsonValue id = tapped.value(QStringLiteral("id"));
    // The tapped object can be the enriched copy shown on the card. The loaded entry with the same
    // id is preferred, so the form edits the data as read; without an id or a match the tapped
    // object is used.
    if (!id.isUndefined() && !id.isNull()) {
        const QString idText = json::text(id);
        for (const QJsonObject &b : sucursales.items)
            if (json::text(b.value(QStringLiteral("id"))) == idText) {
                branch = b;
                break;
            }
    }
    NombresUbigeo dados{primerValorMapa(branch, {QStringLiteral("departamento"), QStringLiteral("department")}),
                        primerValorMapa(branch, {QStringLiteral("provincia"), QStringLiteral("province")}),
                        primerValorMapa(branch, {QStringLiteral("distrito"), QStringLiteral("district")})};
    QCoro::Task<std::optional<NombresUbigeo>> lectura = nombresParaForm(alive, m_ubigeos, branch, dados, QString());
    const std::optional<NombresUbigeo> resueltos = co_await std::move(lectura);
    if (!alive || !resueltos)
        co_return;
    const NombresUbigeo n = *resueltos;
    sucursales.snapshot = sucursales.form;
    SucursalForm f;
    f.open = true;
    f.secondary = true;
    // guardarFormUbigeo refuses a secondary form without this branch, so it also serves as the
    // mark that an existing branch is being edited.
    f.edited = branch;
    f.nombre = primerValorMapa(branch, {QStringLiteral("nombre"), QStringLiteral("name")});
    f.codigo = primerValorMapa(branch, {QStringLiteral("codigo"), QStringLiteral("code")});
    f.activo = leerActivoBranch(branch);
    f.direccion = primerValorMapa(branch, {QStringLiteral("direccion"), QStringLiteral("address"), QStringLiteral("domicilio")});
    f.telefono = primerValorMapa(branch, {QStringLiteral("telefono"), QStringLiteral("phone")});
    f.email = primerValorMapa(branch, {QStringLiteral("email"), QStringLiteral("correo")});
    for (int i = 0; i < seriesCount; ++i)
        f.series[i] = seriesListToText(branch.value(seriesKey(i)));
    f.departamento = nombreOpcional(n.departamento);
    f.provincia = nombreOpcional(n.provincia);
    f.distrito = nombreOpcional(n.distrito);
    f.defaultSeries = false;
    sucursales.form = f;
    emit changed();
    if (!facturacion.estado)
        startLoader(cargarFiscalEstado());
    co_await cargarListasDeForm();
}

// Turning the option on fills the blank series at once. Turning it off removes nothing, so
// defaults already filled in stay in the fields.
void EmpresaFiscalState::setDefaultSeries(bool on)
{
    sucursales.form.defaultSeries = on;
    if (on)
        aplicarSeriesPorDefectoVisual();
    emit changed();
}

// Only blank fields are filled. With "F002" typed for invoices and the rest blank, the form ends
// with F002, B001, FC01, FD01 and T001.
void EmpresaFiscalState::aplicarSeriesPorDefectoVisual()
{
    for (int i = 0; i < seriesCount; ++i)
        if (sucursales.form.series[i].trimmed().isEmpty())
            sucursales.form.series[i] = seriesDefault(i);
}

void EmpresaFiscalState::cancelarFormUbigeo()
{
    sucursales.form = sucursales.snapshot;
    // The snapshot may have been taken while a form was open, so it is closed explicitly.
    sucursales.form.open = false;
    emit changed();
    const SucursalForm &f = sucursales.form;
    // The province and district lists are shared and may now belong to the cancelled selection, so
    // they are read again for the restored one.
    if (f.departamento) {
        startLoader(loadUbigeoProvs(*f.departamento));
        if (f.provincia)
            startLoader(loadUbigeoDists(*f.departamento, *f.provincia));
    }
}

// Saves either form; the secondary flag decides the checks, the request and what is reloaded
// afterwards.
QCoro::Task<void> EmpresaFiscalState::guardarFormUbigeo()
{
    // This flag is shared with the tax regime form, so a save of one blocks a save of the other.
    if (regimen.saving)
        co_return;
    const AliveGuard alive(this);
    // The whole form is copied because its fields can change during the request; the branch taken
    // and the messages after it must still match what was sent.
    const SucursalForm f = sucursales.form;
    if (f.secondary) {
        if (!f.edited) {
            MirethFeedback::warning(QStringLiteral("Los establecimientos se cargan con Actualizar SUNAT."));
            co_return;
        }
        if (f.nombre.trimmed().isEmpty()) {
            MirethFeedback::error(QStringLiteral("Completa el nombre de la sucursal."));
            co_return;
        }
    }
    std::function<QCoro::Task<QJsonObject>()> work;
    if (f.secondary) {
        EmpresaApi::SucursalNueva nueva;
        nueva.activo = f.activo;
        nueva.codigo = f.codigo;
        nueva.direccion = f.direccion.trimmed();
        // A blank contact field is left unset for a secondary branch, while the principal request
        // below sends it as an empty string.
        nueva.email = noVacio(f.email);
        nueva.fillDefaultSeries = f.defaultSeries;
        nueva.nombre = f.nombre.trimmed();
        nueva.series = seriesDe(f.series);
        nueva.telefono = noVacio(f.telefono);
        work = [this, nueva] { return m_repository.createLaravelBranch(nueva); };
    } else {
        EmpresaApi::SucursalPrincipal principal;
        principal.direccion = f.direccion.trimmed();
        principal.email = f.email.trimmed();
        principal.fillDefaultSeries = f.defaultSeries;
        principal.series = seriesDe(f.series);
        principal.telefono = f.telefono.trimmed();
        work = [this, principal] { return m_repository.upsertLaravelPrincipalBranch(principal); };
    }
    const OperationOutcome<QJsonObject> outcome =
        co_await runOperation<QJsonObject>(alive, envio(*this, regimen.saving), work);
    if (sinExito(*this, outcome))
        co_return;
    // The form closes only after a success, so a failed save leaves it open with what was typed.
    sucursales.form.open = false;
    emit changed();
    MirethFeedback::success(f.secondary ? QStringLiteral("Sucursal actualizada.")
                                        : QStringLiteral("Sucursal principal guardada"));
    // The reloads run in turn, and the guard is asked after each because the state can disappear
    // during any of them.
    co_await cargarLaravelBranches();
    if (!alive)
        co_return;
    co_await cargarFiscalEstado();
    if (!alive)
        co_return;
    // The principal form takes missing values from the company record, so that record is read
    // again only after a principal save.
    if (!f.secondary)
        startLoader(m_datos.cargarDatos());
}

QCoro::Task<void> EmpresaFiscalState::importarPadronSunat()
{
    // An open form holds data from the current branches, so the import does not start under it.
    if (sucursales.importing || sucursales.form.open)
        co_return;
    const AliveGuard alive(this);
    // The work covers the request and both reloads, so the flag stays up until the new branches
    // and the company record have been read.
    OperationOptions options = envio(*this, sucursales.importing);
    // The flag drops with the notification that follows the outcome.
    std::function<QCoro::Task<void>()> work = [this] { return importarYRecargar(); };
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, options, work);
    if (outcome.stopped())
        co_return;
    if (outcome.failed())
        MirethFeedback::error(outcome.error);
    emit changed();
}

// The part of the import that runs under its flag. Errors are not caught here: an exception from
// the request reaches runOperation and becomes the failure told by importarPadronSunat.
QCoro::Task<void> EmpresaFiscalState::importarYRecargar()
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> pedido = m_repository.importarSunatEstablecimientos();
    const QJsonObject respuesta = co_await std::move(pedido);
    if (!alive)
        co_return;
    mostrar(avisoImportacionSunat(respuesta));
    // The read is forced, because one started before the import could otherwise make this call
    // return without the new establishments.
    co_await cargarLaravelBranches(true);
    if (!alive)
        co_return;
    co_await m_datos.cargarDatos();
}

// ---------------------------------------------------------- SUNAT credentials

QCoro::Task<void> EmpresaFiscalState::cargarCredencialesSunat()
{
    // Loads which SUNAT credentials exist and the local mark that they passed the test. Secrets
    // being typed are dropped when the answer arrives, so a reload also ends any replacement in
    // progress.
    const AliveGuard alive(this);
    sunat.loading = true;
    emit changed();
    const std::function<QCoro::Task<QJsonObject>()> leer = [this] { return m_repository.getCredencialesSire(); };
    const OperationOptions options;
    const OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, leer);
    if (leido.stopped())
        co_return;
    // A failure is silent and keeps the previous values. The first load still counts as done, so
    // the views can tell this from a load that has not run.
    if (leido.failed()) {
        sunat.loading = false;
        sunat.loadedOnce = true;
        emit changed();
        co_return;
    }
    const QJsonObject &c = *leido.value;
    const bool has = json::isTrue(c.value(QStringLiteral("tiene_credenciales")));
    const QString o = org();
    bool validated = false;
    // The validation mark lives in local storage, not in the answer. It is read only when the
    // service has credentials; otherwise it is erased, so that credentials entered later do not
    // inherit an old result.
    if (has)
        validated = StorageService::getSireCredencialesValidadasParaOrg(o);
    else
        StorageService::setSireCredencialesValidadasParaOrg(o, false);
    sunat.loading = false;
    sunat.loadedOnce = true;
    sunat.nuevoClientSecret.clear();
    sunat.nuevaClaveSol.clear();
    sunat.sireReplace = false;
    sunat.solReplace = false;
    if (!has) {
        sunat.clientId.clear();
        sunat.usuarioSol.clear();
        sunat.sireMask.clear();
        sunat.solMask.clear();
        sunat.sireSaved = false;
        sunat.solSaved = false;
        sunat.validated = false;
    } else {
        // Only whether a secret is there is read; its text goes nowhere.
        sunat.clientId = json::text(c.value(QStringLiteral("client_id")));
        sunat.usuarioSol = json::text(c.value(QStringLiteral("usuario_sol")));
        // A section counts as saved only when both its identifier and its secret are present. A
        // client id without a secret leaves it unsaved, even though the id is shown.
        sunat.sireSaved = !sunat.clientId.trimmed().isEmpty()
                          && !json::text(c.value(QStringLiteral("client_secret"))).trimmed().isEmpty();
        sunat.solSaved = !sunat.usuarioSol.trimmed().isEmpty()
                         && !json::text(c.value(QStringLiteral("clave_sol"))).trimmed().isEmpty();
        if (sunat.sireSaved)
            sunat.sireMask = kMascaraSecreto;
        if (sunat.solSaved)
            sunat.solMask = kMascaraSecreto;
        sunat.validated = validated;
    }
    emit changed();
}

// One section can be open at a time, since opening one replaces the name held here. Closing the
// open one leaves replacement mode and discards the secret typed in it. Any name other than "sire"
// is handled as the SOL section.
void EmpresaFiscalState::toggleSeccionSunat(const QString &seccion)
{
    const bool sire = seccion == QLatin1String("sire");
    if (sunat.openSection == seccion) {
        sunat.openSection.reset();
        if (sire) {
            sunat.sireReplace = false;
            sunat.nuevoClientSecret.clear();
        } else {
            sunat.solReplace = false;
            sunat.nuevaClaveSol.clear();
        }
    } else {
        sunat.openSection = seccion;
    }
    emit changed();
}

void EmpresaFiscalState::editarSecretoSunat(const QString &seccion)
{
    if (seccion == QLatin1String("sire"))
        sunat.sireReplace = true;
    else
        sunat.solReplace = true;
    emit changed();
}

QCoro::Task<void> EmpresaFiscalState::guardarCredencialesSire()
{
    return guardarSunat(true);
}

QCoro::Task<void> EmpresaFiscalState::guardarCredencialesClaveSol()
{
    return guardarSunat(false);
}

// Saves one section, though the request carries all four values. Only the section being saved is
// checked, so the other one may send an empty secret.
QCoro::Task<void> EmpresaFiscalState::guardarSunat(bool sire)
{
    if (sunat.saving)
        co_return;
    const QString clientId = sunat.clientId.trimmed();
    const QString clientSecret = sunat.nuevoClientSecret.trimmed();
    const QString usuarioSol = sunat.usuarioSol.trimmed();
    const QString claveSol = sunat.nuevaClaveSol.trimmed();
    if (sire && clientId.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Completa Client ID."));
        co_return;
    }
    // The secret is required only in replacement mode. Otherwise the field is not being edited and
    // its empty value is passed on as it is.
    if (sire && sunat.sireReplace && clientSecret.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Completa Client Secret."));
        co_return;
    }
    if (!sire && usuarioSol.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Completa Usuario SOL."));
        co_return;
    }
    if (!sire && sunat.solReplace && claveSol.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Completa Clave SOL."));
        co_return;
    }
    const AliveGuard alive(this);
    std::function<QCoro::Task<void>()> work = [this, claveSol, clientId, clientSecret, usuarioSol] {
        return m_repository.saveCredencialesSire(claveSol, clientId, clientSecret, usuarioSol);
    };
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, envio(*this, sunat.saving), work);
    if (sinExito(*this, outcome))
        co_return;
    // The earlier test was made with other credentials, so its mark is withdrawn both in storage
    // and in memory, and stays so until probarCredencialesSire succeeds again.
    StorageService::setSireCredencialesValidadasParaOrg(org(), false);
    sunat.openSection.reset();
    sunat.validated = false;
    // Only the saved section leaves replacement mode and loses its typed secret; a value typed in
    // the other one is kept.
    if (sire) {
        sunat.sireSaved = true;
        sunat.sireReplace = false;
        sunat.nuevoClientSecret.clear();
        sunat.sireMask = kMascaraSecreto;
    } else {
        sunat.solSaved = true;
        sunat.solReplace = false;
        sunat.nuevaClaveSol.clear();
        sunat.solMask = kMascaraSecreto;
    }
    emit changed();
    MirethFeedback::success(sire ? QStringLiteral("Credenciales SIRE guardadas.") : QStringLiteral("Clave SOL guardada."));
}

QCoro::Task<void> EmpresaFiscalState::probarCredencialesSire()
{
    // A test during a save could run against either the old or the new credentials, so it has to
    // wait.
    if (sunat.validating || sunat.saving)
        co_return;
    const AliveGuard alive(this);
    OperationOptions options = envio(*this, sunat.validating);
    // Replaces the friendly wording set by envio with text made for this test; the busy flag
    // handling is kept.
    options.words = [](const std::exception_ptr &error) { return mensajePruebaSireFallida(describeException(error)); };
    std::function<QCoro::Task<QJsonObject>()> work = [this] { return m_repository.probarCredencialesSire(); };
    const OperationOutcome<QJsonObject> outcome = co_await runOperation<QJsonObject>(alive, options, work);
    if (outcome.stopped())
        co_return;
    // The token itself is neither kept nor shown: only whether it came.
    const bool conToken =
        outcome.done() && !json::text(outcome.value->value(QStringLiteral("access_token"))).trimmed().isEmpty();
    // A test counts as valid only if a token came. A failed request and an answer without a token
    // both store false, so an earlier good result does not survive a bad test.
    const bool valido = outcome.done() && conToken;
    StorageService::setSireCredencialesValidadasParaOrg(org(), valido);
    sunat.validated = valido;
    emit changed();
    if (outcome.failed())
        MirethFeedback::error(outcome.error);
    else if (!conToken)
        MirethFeedback::warning(QStringLiteral("Credenciales validadas, pero no se recibió token."));
    else
        MirethFeedback::success(QStringLiteral("Credenciales SIRE válidas."));
}

// ------------------------------------------------------------ E-invoicing link

void EmpresaFiscalState::resolverRolTecnico()
{
    // The role is derived from two sources, the validated user and the service status, so this has
    // to be called again whenever either changes. The result goes to the company record state,
    // where other sections can read it.
    m_datos.setRolFiscora(resolverRolTecnicoFiscora(facturacion.tecnico, facturacion.estado));
}

bool EmpresaFiscalState::technicalPanelOffered() const
{
    // Until a status has been read the panel is not offered.
    return facturacion.estado && json::isTrue(facturacion.estado->value(QStringLiteral("technical_override_habilitado")));
}

QCoro::Task<void> EmpresaFiscalState::cargarFiscalEstado(bool snackbarAlTerminarValidacion)
{
    // Reads the e-invoicing status and derives the certificate fields and the technical role from
    // it. With the flag of the parameter set, a notice about the status follows a successful read;
    // a failed one shows its error and keeps the previous status.
    const AliveGuard alive(this);
    facturacion.loading = true;
    emit changed();
    const std::function<QCoro::Task<QJsonObject>()> leer = [this] { return m_repository.getFiscalElectronicaEstado(); };
    const OperationOptions options{.words = operationFriendlyText};
    const OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, leer);
    if (leido.stopped())
        co_return;
    if (leido.failed()) {
        facturacion.loading = false;
        emit changed();
        MirethFeedback::error(leido.error);
        co_return;
    }
    const QJsonObject &estado = *leido.value;
    const QString o = org();
    const std::optional<bool> delServicio = certificadoConfiguradoDelServicio(estado);
    // The service's word wins and brings the local memory in line.
    if (delServicio)
        StorageService::setCertificadoFiscalSubidoParaOrg(o, *delServicio);
    // If the service says there is no certificate, a local mark saying otherwise has just been
    // corrected and the result is false. If it says nothing, the local mark decides.
    const bool configurado = delServicio ? *delServicio : StorageService::getCertificadoFiscalSubidoParaOrg(o);
    facturacion.loading = false;
    facturacion.estado = estado;
    facturacion.certConfigured = configurado;
    if (configurado) {
        facturacion.certMask = kMascaraSecreto;
    } else {
        facturacion.certMask.clear();
        // Replacement mode is dropped only when nobody is using it: with the panel open or an
        // upload running, a background reload must not take the input field away.
        if (!facturacion.certPanelOpen && !facturacion.certUploading)
            facturacion.certReplace = false;
    }
    resolverRolTecnico();
    emit changed();
    if (snackbarAlTerminarValidacion) {
        // The notice waits for the next turn of the event loop, after the views have handled
        // changed(). The status is copied into the lambda, because the outcome it refers to is
        // gone by then.
        QPointer<EmpresaFiscalState> self(this);
        QTimer::singleShot(0, this, [self, estado] {
            if (self)
                mostrar(avisoEstadoFacturacion(estado));
        });
    }
}

// Checks the requirements again by rereading the status and then the branches. The branches are
// read even if the status failed, as that failure has already been told.
QCoro::Task<void> EmpresaFiscalState::validarRequisitos()
{
    if (facturacion.loading)
        co_return;
    const AliveGuard alive(this);
    co_await cargarFiscalEstado(true);
    if (!alive)
        co_return;
    co_await cargarLaravelBranches(true);
}

void EmpresaFiscalState::toggleCertificadoPanel()
{
    // During an upload the panel cannot be closed or reopened, which would clear the password
    // field under the running request.
    if (facturacion.certUploading)
        return;
    if (facturacion.certPanelOpen) {
        cerrarCertificadoPanel();
        return;
    }
    facturacion.certPanelOpen = true;
    facturacion.certReplace = false;
    facturacion.certPassword.clear();
    if (facturacion.certConfigured)
        facturacion.certMask = kMascaraSecreto;
    emit changed();
}

// Closing forgets the typed password and hides the field again, so the next opening starts without
// it.
void EmpresaFiscalState::cerrarCertificadoPanel()
{
    if (facturacion.certUploading)
        return;
    facturacion.certPanelOpen = false;
    facturacion.certReplace = false;
    facturacion.certPassword.clear();
    facturacion.certPasswordHidden = true;
    emit changed();
}

void EmpresaFiscalState::editarCertificado()
{
    facturacion.certReplace = true;
    emit changed();
}

// No value means either that an upload is running, which is silent, or that the password is blank,
// which is told. The caller only needs to stop in both cases.
std::optional<QString> EmpresaFiscalState::passwordCertificadoParaSubir()
{
    if (facturacion.certUploading)
        return std::nullopt;
    const QString password = facturacion.certPassword.trimmed();
    if (password.isEmpty()) {
        MirethFeedback::error(kSinPasswordCertificado);
        return std::nullopt;
    }
    return password;
}

// Checks the flag and the password again although passwordCertificadoParaSubir may have done so,
// because choosing the file takes time and the password can come from elsewhere.
QCoro::Task<void> EmpresaFiscalState::subirCertificadoFiscal(QString password, QByteArray bytes, QString nombre)
{
    if (facturacion.certUploading)
        co_return;
    password = password.trimmed();
    if (password.isEmpty()) {
        MirethFeedback::error(kSinPasswordCertificado);
        co_return;
    }
    if (bytes.isEmpty()) {
        MirethFeedback::error(kMensajeArchivoIlegible);
        co_return;
    }
    nombre = nombre.trimmed();
    // The upload needs a file name, so a blank one gets a fixed name with the usual extension of a
    // PKCS #12 file.
    if (nombre.isEmpty())
        nombre = QStringLiteral("certificado.p12");
    const AliveGuard alive(this);
    // The file's bytes are dropped as soon as they are sent.
    std::function<QCoro::Task<QJsonObject>()> work = [this, password, bytes = std::move(bytes), nombre]() mutable {
        return m_repository.uploadCertificadoFacturacion(password, std::move(bytes), nombre);
    };
    const OperationOutcome<QJsonObject> outcome =
        co_await runOperation<QJsonObject>(alive, envio(*this, facturacion.certUploading), std::move(work));
    // After a failure the panel, the password and the replacement mode stay as they were, so the
    // user can try again.
    if (sinExito(*this, outcome))
        co_return;
    // The repository has marked the certificate as uploaded.
    facturacion.certPassword.clear();
    facturacion.certConfigured = true;
    facturacion.certReplace = false;
    facturacion.certMask = kMascaraSecreto;
    facturacion.certPanelOpen = true;
    facturacion.certPasswordHidden = true;
    emit changed();
    MirethFeedback::success(QStringLiteral("Certificado cargado correctamente."));
    // The upload is already reported as done, so the status is refreshed in the background; its
    // answer may still correct the certificate flag set above.
    startLoader(cargarFiscalEstado());
}

// Choosing the environment already in use is not a change, and a second change cannot start while
// one is running.
bool EmpresaFiscalState::modoCambiable(bool produccion) const
{
    return !facturacion.modeChanging && produccion != facturacion.modoProduccion;
}

// Switches between the production and beta environments. A blank password or a change that is not
// possible ends it without a message.
QCoro::Task<void> EmpresaFiscalState::cambiarModoProduccion(bool produccion, QString password)
{
    password = password.trimmed();
    if (!modoCambiable(produccion) || password.isEmpty())
        co_return;
    const AliveGuard alive(this);
    const bool anterior = facturacion.modoProduccion;
    // The password leaves with the request and is kept nowhere else.
    std::function<QCoro::Task<QJsonObject>()> work = [this, produccion, password = std::move(password)]() mutable {
        // The exchange leaves the lambda's copy empty after the call, so this work can be run only
        // once; a second run would send an empty password.
        return m_repository.setModoProduccionFiscora(produccion, std::exchange(password, QString()));
    };
    const OperationOutcome<QJsonObject> outcome =
        co_await runOperation<QJsonObject>(alive, envio(*this, facturacion.modeChanging), std::move(work));
    if (outcome.stopped())
        co_return;
    if (outcome.failed()) {
        facturacion.modoProduccion = anterior;
        emit changed();
        MirethFeedback::error(outcome.error);
        co_return;
    }
    // The environment is taken from the answer, not from the request, so the screen and the toast
    // tell what the service actually applied.
    const bool ahora = json::isTrue(outcome.value->value(QStringLiteral("modo_produccion")));
    facturacion.modoProduccion = ahora;
    // The cached environment is now out of date and is dropped before the reloads below, so later
    // readers do not get the old one.
    m_repository.modoProduccionCache().olvidar();
    emit changed();
    MirethFeedback::success(ahora ? QStringLiteral("Ambiente cambiado a PRODUCCION.")
                                  : QStringLiteral("Ambiente cambiado a BETA."));
    // Credentials, status and branches are read again for the new environment, one after another,
    // with the guard checked between them.
    co_await cargarCredencialesSunat();
    if (!alive)
        co_return;
    co_await cargarFiscalEstado(true);
    if (!alive)
        co_return;
    co_await cargarLaravelBranches(true);
}

// ------------------------------------------------------- Technical credentials

QCoro::Task<void> EmpresaFiscalState::cargarCredencialesTecnicasParaPanel(bool mostrarErrorAlFallar)
{
    // Fills the technical panel. A failure keeps the previous fields and is told only on request,
    // so a background refresh can stay quiet.
    const AliveGuard alive(this);
    tecnico.loading = true;
    emit changed();
    const std::function<QCoro::Task<QJsonObject>()> leer = [this] { return m_repository.getCredencialesFiscora(); };
    const OperationOptions options{.words = operationFriendlyText};
    const OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, leer);
    if (leido.stopped())
        co_return;
    if (leido.failed()) {
        tecnico.loading = false;
        emit changed();
        if (mostrarErrorAlFallar)
            MirethFeedback::error(leido.error);
        co_return;
    }
    const QJsonObject &c = *leido.value;
    tecnico.loading = false;
    tecnico.email = json::text(c.value(QStringLiteral("email"))).trimmed();
    tecnico.baseUrl = json::text(c.value(QStringLiteral("base_url"))).trimmed();
    tecnico.passwordConfigured = json::isTrue(c.value(QStringLiteral("password_configurada")));
    // The environment shown in the e-invoicing section comes from this answer too, so loading the
    // technical panel can change that section.
    facturacion.modoProduccion = json::isTrue(c.value(QStringLiteral("modo_produccion")));
    tecnico.companyId = json::text(c.value(QStringLiteral("fiscora_company_id")));
    tecnico.branchId = json::text(c.value(QStringLiteral("fiscora_branch_id")));
    // The answer tells only whether a password is configured; whatever was typed in the field is
    // discarded.
    tecnico.password.clear();
    // An answer without a user object keeps the user known so far instead of clearing it.
    if (const QJsonValue u = c.value(QStringLiteral("last_validation_user")); u.isObject())
        facturacion.tecnico = u.toObject();
    resolverRolTecnico();
    emit changed();
}

// Each expansion reads the credentials again, which replaces unsaved edits in the panel;
// collapsing it reads nothing.
void EmpresaFiscalState::setTecnicoExpanded(bool expanded)
{
    tecnico.expanded = expanded;
    emit changed();
    if (expanded)
        startLoader(cargarCredencialesTecnicasParaPanel(true));
}

QCoro::Task<void> EmpresaFiscalState::guardarCredencialesTecnicasFiscora()
{
    // Saving and testing exclude each other, so a test does not run while the credentials it
    // depends on are being replaced.
    if (tecnico.saving || tecnico.testing)
        co_return;
    const QString email = tecnico.email.trimmed();
    const QString baseUrl = tecnico.baseUrl.trimmed();
    const QString password = tecnico.password.trimmed();
    if (const std::optional<QString> error = validarCredencialesTecnicas(email, baseUrl, password, tecnico.passwordConfigured,
                                                                         tecnico.companyId, tecnico.branchId)) {
        MirethFeedback::error(*error);
        co_return;
    }
    // The ids are dereferenced without a check, so these lines rely on the validation above and
    // must stay after it.
    const qint64 companyId = *idFiscal(tecnico.companyId);
    const qint64 branchId = *idFiscal(tecnico.branchId);
    const AliveGuard alive(this);
    // The environment goes as "unchanged": only the password-confirmed switch changes it.
    std::function<QCoro::Task<QJsonObject>()> work = [this, branchId, companyId, baseUrl, email, password] {
        return m_repository.saveCredencialesFiscora(branchId, companyId, baseUrl, email, std::nullopt, password);
    };
    const OperationOutcome<QJsonObject> outcome =
        co_await runOperation<QJsonObject>(alive, envio(*this, tecnico.saving), work);
    if (sinExito(*this, outcome))
        co_return;
    // A password is on record from now on, so a later save may leave the field blank, and the
    // typed text is dropped.
    tecnico.passwordConfigured = true;
    tecnico.password.clear();
    m_repository.modoProduccionCache().olvidar();
    emit changed();
    MirethFeedback::success(QStringLiteral("Credenciales técnicas guardadas."));
    co_await cargarFiscalEstado();
    if (!alive)
        co_return;
    co_await cargarCredencialesTecnicasParaPanel();
}

QCoro::Task<void> EmpresaFiscalState::probarConexionFiscora()
{
    if (tecnico.saving || tecnico.testing)
        co_return;
    const AliveGuard alive(this);
    // The work includes the reloads after a good test, so the testing flag covers them too and the
    // toast comes when the screen is already up to date.
    std::function<QCoro::Task<PruebaConexion>()> work = [this] { return probarYRecargar(); };
    const OperationOutcome<PruebaConexion> outcome =
        co_await runOperation<PruebaConexion>(alive, envio(*this, tecnico.testing), work);
    if (outcome.stopped())
        co_return;
    const std::optional<PruebaConexion> prueba = outcome.value;
    // The outcome has no value after a failure, and a test may succeed without naming a user. In
    // both cases the user known so far is kept.
    if (prueba && prueba->ok && prueba->usuario)
        facturacion.tecnico = prueba->usuario;
    resolverRolTecnico();
    emit changed();
    if (outcome.failed()) {
        MirethFeedback::error(outcome.error);
        co_return;
    }
    // There are two ways to fail: the request itself, handled above, and an answered request that
    // reports a bad connection, handled here with its own text or a general one.
    if (!prueba->ok) {
        MirethFeedback::error(prueba->error.isEmpty() ? QStringLiteral("No se pudo conectar con Fiscora.") : prueba->error);
        co_return;
    }
    MirethFeedback::success(mensajeConexionCorrecta(*prueba, facturacion.tecnico));
    if (!prueba->hint.isEmpty()) {
        // After the success toast has been seen for a moment (a new toast replaces the last).
        const QString hint = prueba->hint;
        // The state is the timer's context object, so the hint is cancelled if the state is
        // destroyed within the two seconds.
        QTimer::singleShot(2000, this, [hint] { MirethFeedback::warning(hint); });
    }
}

// The test, and after a good one the state and (when the sync changed them)
// the branches, read while the test's flag is still up.
QCoro::Task<PruebaConexion> EmpresaFiscalState::probarYRecargar()
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> pedido = m_repository.probarCredencialesFiscora();
    const PruebaConexion prueba = leerPruebaConexion(co_await std::move(pedido));
    // A bad test skips the reloads and is returned as a normal value, so the caller can tell it
    // from a request that threw.
    if (!alive || !prueba.ok)
        co_return prueba;
    co_await cargarFiscalEstado();
    // The branches are read by force and only when the sync reports a change; a read already
    // running could hold them as they were before it.
    if (alive && syncActualizado(prueba.sync))
        co_await cargarLaravelBranches(true);
    co_return prueba;
}
