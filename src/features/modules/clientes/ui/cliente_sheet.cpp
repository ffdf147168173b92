/*
 * Builds the customer form and carries out its steps: loading the location, looking up a RUC,
 * checking, writing and binning. The base form drives the overridden steps, the shared controller
 * does the calls, and the outcome leaves through `m_sheet.closeWith`. An empty `m_cliente` means a
 * new customer; it decides the title, the trash button and whether a save creates or updates.
 * After a wait the coroutines touch the form again only when it is still alive and the sheet still
 * open.
 */
#include "features/modules/clientes/ui/cliente_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/registers/ui/register_commercial_fields.h"
#include "features/registers/ui/register_ubigeo_fields.h"
#include "widgets/sheet_flow.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

// The base class is built before the members, so the title still sees `cliente` before it is moved
// into `m_cliente`. The controller and the sheet are kept by reference and must outlive the form.
ClienteSheetForm::ClienteSheetForm(ClientesController &controller, UbigeosApi &ubigeos, std::optional<Cliente> cliente,
                                   ModuleSheet<ClienteSheetOutcome> &sheet, QWidget *parent)
    : RegisterSheetForm(cliente ? QStringLiteral("Editar Cliente") : QStringLiteral("Nuevo Cliente"), sheet, parent)
    , m_controller(controller)
    , m_cliente(std::move(cliente))
    , m_sheet(sheet)
    , m_fields(new RegisterCommercialFields(this))
    , m_ubigeo(new RegisterUbigeoFields(ubigeos))
{
    setObjectName(QStringLiteral("ClienteSheetForm"));
    if (m_cliente)
        m_fields->fillFrom(m_cliente->rucCliente, *m_cliente);
    m_fields->telefono()->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    addSection(QStringLiteral("badge_outlined"), QStringLiteral("1. Identificación fiscal"),
               registerSectionBody({addRucField(m_fields->ruc(), QStringLiteral("RUC *"))}));
    addSection(QStringLiteral("storefront_outlined"), QStringLiteral("2. Datos comerciales"),
               registerSectionBody({m_fields->razonSocialRow(), m_fields->nombreComercialRow()}));
    addSection(QStringLiteral("place_outlined"), QStringLiteral("3. Ubicación"),
               registerSectionBody({m_fields->direccionRow(), m_ubigeo}));
    addSection(QStringLiteral("contact_phone_outlined"), QStringLiteral("4. Contacto"),
               registerSectionBody({m_fields->telefonoRow(), m_fields->emailRow()}));

    addStandardFooter();
    if (m_cliente)
        addStandardTrashButton();

    connect(&m_controller, &ClientesController::changed, this, [this] { setRucLoading(m_controller.rucLoading()); });
    // The controller is shared, so a lookup may already be running when the form is built; waiting
    // for the next `changed` would miss it.
    setRucLoading(m_controller.rucLoading());
}

void ClienteSheetForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Qt sends a show event each time the form is shown again, so the flag keeps the loading to
    // one run. With `this` as context, the timer's call is dropped if the form is destroyed first.
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(start(), QStringLiteral("[ClienteSheet]")); });
}

QCoro::Task<void> ClienteSheetForm::start()
{
    const AliveGuard alive(this);
    co_await m_ubigeo->loadDepartamentos();
    // A new customer has no stored location, so the departments are all it needs.
    if (!alive || isClosed() || !m_cliente)
        co_return;
    // Only the location comes from the fresh record; the other fields keep what the constructor
    // filled in, and what was typed meanwhile. A failed fetch just leaves the stored location
    // unshown.
    const std::optional<Cliente> fresh = co_await m_controller.fetchClienteByIdSilently(m_cliente->idCliente);
    if (!alive || isClosed() || !fresh || !fresh->fiscalLaravelAvanzado)
        co_return;
    const ClienteFiscalLaravelAvanzado fiscal = *fresh->fiscalLaravelAvanzado;
    QCoro::Task<void> showing =
        m_ubigeo->showStored(fiscal.codigoUbigeo.value_or(QString()), fiscal.departamento.value_or(QString()),
                             fiscal.provincia.value_or(QString()), fiscal.distrito.value_or(QString()));
    co_await std::move(showing);
}

void ClienteSheetForm::setSaving(bool saving)
{
    RegisterSheetForm::setSaving(saving);
    m_ubigeo->setSaving(saving);
}

QCoro::Task<bool> ClienteSheetForm::lookupAndApplyRuc(QString ruc)
{
    const AliveGuard alive(this);
    // Without a reply the fields stay as they are and the caller gets false; the reason can then
    // be read through `rucLookupError()`.
    const std::optional<RucLookupResult> reply = co_await m_controller.lookupRuc(ruc);
    if (!alive || isClosed() || !reply)
        co_return false;
    m_fields->fillBlanks(reply->razonSocial, reply->direccion, reply->nombreComercial);
    co_await m_ubigeo->applyFound(reply->ubigeo, reply->departamento, reply->provincia, reply->distrito);
    co_return true;
}

std::optional<QString> ClienteSheetForm::rucLookupError() const
{
    return m_controller.rucError();
}

bool ClienteSheetForm::checkBeforeSave()
{
    // The RUC message is set even when there is none, which clears the one from an earlier
    // attempt. The location is checked only once the commercial fields pass, and its message uses
    // the same place.
    const RegisterCommercialFields::Checks checks = m_fields->check();
    setRucMessage(checks.ruc);
    if (!checks.passed())
        return false;
    const std::optional<QString> incomplete = m_ubigeo->incompleteMessage();
    if (incomplete)
        setRucMessage(incomplete);
    return !incomplete;
}

QCoro::Task<void> ClienteSheetForm::writeRecord()
{
    const AliveGuard alive(this);
    // Taken before the first wait, so typing while the place is resolved does not change what is
    // sent.
    ClienteInput input = m_fields->values<ClienteInput>();
    const std::optional<UbigeoRecord> place = co_await m_ubigeo->resolveChosen();
    if (!alive || isClosed())
        co_return;
    // With no place resolved, `ubicacion` stays unset and the input carries no location.
    if (place)
        input.ubicacion = ClienteUbicacionInput{place->codigoUbigeo, place->departamento, place->provincia, place->distrito};
    const bool isNew = !m_cliente;
    QCoro::Task<Cliente> write =
        isNew ? m_controller.createCliente(input) : m_controller.updateCliente(m_cliente->idCliente, input);
    // A failed write throws here, so the sheet is not closed as saved.
    const Cliente saved = co_await std::move(write);
    if (!alive || isClosed())
        co_return;
    m_sheet.closeWith(ClienteSheetSaved{saved, isNew});
}

void ClienteSheetForm::showSaveError(const QString &message)
{
    setRucMessage(message);
}

QCoro::Task<void> ClienteSheetForm::deactivateRecord()
{
    // Needs a stored customer: the constructor adds the trash button only when there is one.
    QCoro::Task<void> bin = m_controller.deactivateCliente(m_cliente->idCliente);
    co_await std::move(bin);
}

void ClienteSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(TerceroSheetResult::deleted);
}

void ClienteSheetForm::closed()
{
    m_ubigeo->stop();
}

ModuleSheet<ClienteSheetOutcome> *openClienteSheet(QWidget *context, ClientesController &controller, UbigeosApi &ubigeos,
                                                  std::optional<Cliente> cliente,
                                                  std::function<void(std::optional<ClienteSheetOutcome>)> done)
{
    // Good for one call, and only while this function runs: it captures the parameters by
    // reference and moves `cliente` out.
    auto makeForm = [&](ModuleSheet<ClienteSheetOutcome> &sheet) {
        return new ClienteSheetForm(controller, ubigeos, std::move(cliente), sheet);
    };
    return openSheet<ClienteSheetOutcome, &RegisterSheetFrame::savingChanged>(context, {}, makeForm, std::move(done));
}
