#include "features/modules/clientes/ui/cliente_sheet.h"

#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/lookups/ubigeos_api.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_commercial_fields.h"
#include "features/lookups/ubigeo_cascade.h"
#include "widgets/sheet_flow.h"
#include "features/general/text_normalizers.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Level = UbigeoCascade::Level;

// Catalogue calls of the sheet that have no deadline of their own.
constexpr std::chrono::milliseconds kCatalogueDeadline{60000};

bool isSixDigits(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 6);
}

QString withoutExceptionPrefix(QString text)
{
    if (text.startsWith(QLatin1String("Exception: ")))
        text = text.mid(11);
    return text;
}

// A drop-down with a small spinner at its end while its options load.
CircularProgressIndicator *addLoadingSpinner(QComboBox *box)
{
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 30, 0);
    row->addStretch(1);
    auto *spinner = new CircularProgressIndicator(16, 2.0, box);
    spinner->hide();
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    return spinner;
}

} // namespace

ClienteSheetForm::ClienteSheetForm(ClientesController &controller, UbigeosApi &ubigeos, std::optional<Cliente> cliente,
                                   ModuleSheet<ClienteSheetOutcome> &sheet, QWidget *parent)
    : RegisterSheetForm(cliente ? QStringLiteral("Editar Cliente") : QStringLiteral("Nuevo Cliente"), sheet, parent)
    , m_controller(controller)
    , m_ubigeos(ubigeos)
    , m_cliente(std::move(cliente))
    , m_sheet(sheet)
    // The sheet keeps a chosen name the options do not hold (it shows no value).
    , m_cascade(new UbigeoCascade(ubigeos.cascadeCatalogue(), {.unlisted = UbigeoCascade::Unlisted::keep}, this))
    , m_fields(new RegisterCommercialFields(this))
    , m_dpto(new QComboBox)
    , m_prov(new QComboBox)
    , m_dist(new QComboBox)
{
    setObjectName(QStringLiteral("ClienteSheetForm"));
    if (m_cliente)
        m_fields->fillFrom(m_cliente->rucCliente, *m_cliente);

    addSection(QStringLiteral("badge_outlined"), QStringLiteral("1. Identificación fiscal"),
               registerSectionBody({addRucField(m_fields->ruc(), QStringLiteral("RUC *"))}));
    addSection(QStringLiteral("storefront_outlined"), QStringLiteral("2. Datos comerciales"),
               registerSectionBody({m_fields->razonSocialRow(), m_fields->nombreComercialRow()}));

    auto *lists = new QHBoxLayout;
    lists->setSpacing(8);
    const std::pair<QComboBox *, QString> boxes[] = {
        {m_dpto, QStringLiteral("Dpto.")}, {m_prov, QStringLiteral("Prov.")}, {m_dist, QStringLiteral("Dist.")}};
    for (const auto &[box, label] : boxes) {
        // Three equal shares of whatever width the sheet has; long names are cut.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(0);
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto *field = new KorvanLabeledField(box);
        field->setLabelText(label);
        box->setAccessibleName(label);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lists->addWidget(field, 1);
    }
    m_dptoSpinner = addLoadingSpinner(m_dpto);
    m_provSpinner = addLoadingSpinner(m_prov);
    m_distSpinner = addLoadingSpinner(m_dist);
    addSection(QStringLiteral("place_outlined"), QStringLiteral("3. Ubicación"),
               registerSectionBody({m_fields->direccionRow()}, lists));

    m_fields->telefono()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addSection(QStringLiteral("contact_phone_outlined"), QStringLiteral("4. Contacto"),
               registerSectionBody({m_fields->telefonoRow(), m_fields->emailRow()}));

    addStandardFooter();
    if (m_cliente)
        addStandardTrashButton();

    connect(m_dpto, &QComboBox::activated, this, [this](int i) { m_cascade->chooseDepartamento(m_dpto->itemText(i)); });
    connect(m_prov, &QComboBox::activated, this, [this](int i) { m_cascade->chooseProvincia(m_prov->itemText(i)); });
    connect(m_dist, &QComboBox::activated, this, [this](int i) { m_cascade->chooseDistrito(m_dist->itemText(i)); });
    connect(m_cascade, &UbigeoCascade::changed, this, &ClienteSheetForm::syncLists);
    connect(&m_controller, &ClientesController::changed, this, [this] { setRucLoading(m_controller.rucLoading()); });
    syncLists();
    setRucLoading(m_controller.rucLoading());
}

ClienteSheetForm::~ClienteSheetForm() = default;

const std::optional<QString> &ClienteSheetForm::chosenDepartamento() const
{
    return m_cascade->chosen(Level::departamento);
}

const std::optional<QString> &ClienteSheetForm::chosenProvincia() const
{
    return m_cascade->chosen(Level::provincia);
}

const std::optional<QString> &ClienteSheetForm::chosenDistrito() const
{
    return m_cascade->chosen(Level::distrito);
}

QLineEdit *ClienteSheetForm::razonSocialField() const
{
    return m_fields->razonSocial();
}

QLineEdit *ClienteSheetForm::nombreComercialField() const
{
    return m_fields->nombreComercial();
}

QLineEdit *ClienteSheetForm::direccionField() const
{
    return m_fields->direccion();
}

QLineEdit *ClienteSheetForm::telefonoField() const
{
    return m_fields->telefono();
}

QLineEdit *ClienteSheetForm::emailField() const
{
    return m_fields->email();
}

std::optional<QString> ClienteSheetForm::emailMessage() const
{
    return m_fields->emailMessage();
}

void ClienteSheetForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(start(), QStringLiteral("[ClienteSheet]")); });
}

QCoro::Task<void> ClienteSheetForm::start()
{
    const AliveGuard alive(this);
    co_await m_cascade->loadDepartamentos();
    if (!alive || isClosed() || !m_cliente)
        co_return;
    co_await hydrateLocation();
}

QCoro::Task<bool> ClienteSheetForm::chooseFromCode(QString code)
{
    if (!isSixDigits(code))
        co_return false;
    const AliveGuard alive(this);
    std::optional<UbigeoData> record;
    try {
        UbigeosApi *api = &m_ubigeos;
        auto request = [api, code] { return api->getByCodigo(code); };
        record = co_await withTimeout(request, kCatalogueDeadline,
                                      QStringLiteral("La consulta del ubigeo se demoró demasiado (timeout)."));
    } catch (...) {
        record.reset();
    }
    if (!alive || isClosed() || !record)
        co_return false;
    co_await m_cascade->chooseAll(record->departamento, record->provincia, record->distrito);
    co_return true;
}

QCoro::Task<void> ClienteSheetForm::hydrateLocation()
{
    const AliveGuard alive(this);
    const std::optional<Cliente> fresh = co_await m_controller.fetchClienteByIdSilently(m_cliente->idCliente);
    if (!alive || isClosed() || !fresh || !fresh->fiscalLaravelAvanzado)
        co_return;
    const ClienteFiscalLaravelAvanzado fiscal = *fresh->fiscalLaravelAvanzado;
    const bool chosen = co_await chooseFromCode(fiscal.codigoUbigeo.value_or(QString()).trimmed());
    if (!alive || isClosed() || chosen)
        co_return;
    const QString dep = fiscal.departamento.value_or(QString()).trimmed();
    const QString prov = fiscal.provincia.value_or(QString()).trimmed();
    const QString dist = fiscal.distrito.value_or(QString()).trimmed();
    if (dep.isEmpty() || prov.isEmpty() || dist.isEmpty())
        co_return;
    co_await m_cascade->chooseAll(dep, prov, dist);
}

void ClienteSheetForm::syncLists()
{
    const std::tuple<QComboBox *, Level, CircularProgressIndicator *> rows[] = {
        {m_dpto, Level::departamento, m_dptoSpinner},
        {m_prov, Level::provincia, m_provSpinner},
        {m_dist, Level::distrito, m_distSpinner}};
    for (const auto &[box, level, spinner] : rows) {
        const QSignalBlocker blocker(box);
        const QStringList &names = m_cascade->names(level);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        if (shown != names) {
            box->clear();
            box->addItems(names);
            for (int i = 0; i < box->count(); ++i)
                box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
        }
        // The chosen name shows only when the options hold exactly it.
        const std::optional<QString> &chosen = m_cascade->chosen(level);
        box->setCurrentIndex(chosen ? int(names.indexOf(*chosen)) : -1);
        spinner->setVisible(m_cascade->loading(level));
    }
    m_dpto->setEnabled(true);
    m_prov->setEnabled(chosenDepartamento().has_value() && !saving());
    m_dist->setEnabled(chosenProvincia().has_value() && !saving());
}

void ClienteSheetForm::setSaving(bool saving)
{
    RegisterSheetForm::setSaving(saving);
    syncLists();
}

QCoro::Task<bool> ClienteSheetForm::lookupAndApplyRuc(QString ruc)
{
    const AliveGuard alive(this);
    const std::optional<RucLookupResult> reply = co_await m_controller.lookupRuc(ruc);
    if (!alive || isClosed() || !reply)
        co_return false;
    m_fields->fillBlanks(reply->razonSocial, reply->direccion, reply->nombreComercial);
    co_await applyRucLocation(*reply);
    co_return true;
}

std::optional<QString> ClienteSheetForm::rucLookupError() const
{
    return m_controller.rucError();
}

QCoro::Task<void> ClienteSheetForm::applyRucLocation(RucLookupResult reply)
{
    const AliveGuard alive(this);
    const QString code = reply.ubigeo.trimmed();
    const QString dep = reply.departamento.trimmed();
    const QString prov = reply.provincia.trimmed();
    const QString dist = reply.distrito.trimmed();
    const bool namesGiven = !dep.isEmpty() && !prov.isEmpty() && !dist.isEmpty();
    if (code.size() != 6 && !namesGiven)
        co_return;
    if (m_cascade->names(Level::departamento).isEmpty()) {
        co_await m_cascade->loadDepartamentos();
        if (!alive || isClosed())
            co_return;
    }
    const bool chosen = co_await chooseFromCode(code);
    if (!alive || isClosed() || chosen || !namesGiven)
        co_return;
    try {
        UbigeosApi *api = &m_ubigeos;
        auto resolve = [api, dep, prov, dist] { return api->resolverUbigeoId(dep, prov, dist); };
        const std::optional<qint64> id = co_await withTimeout(
            resolve, kCatalogueDeadline, QStringLiteral("La resolución del ubigeo se demoró demasiado (timeout)."));
        if (!alive || isClosed() || !id)
            co_return;
        const qint64 found = *id;
        auto byId = [api, found] { return api->getUbigeoPorId(found); };
        const UbigeoById record =
            co_await withTimeout(byId, kCatalogueDeadline, QStringLiteral("La carga del ubigeo se demoró demasiado (timeout)."));
        if (!alive || isClosed())
            co_return;
        co_await m_cascade->chooseAll(record.departamento, record.provincia, record.distrito);
    } catch (...) {
        // The location stays as it was.
    }
}

QCoro::Task<ClienteUbicacionInput> ClienteSheetForm::resolveLocation()
{
    const AliveGuard alive(this);
    UbigeosApi *api = &m_ubigeos;
    const QString dep = chosenDepartamento().value_or(QString()).trimmed();
    const QString prov = chosenProvincia().value_or(QString()).trimmed();
    const QString dist = chosenDistrito().value_or(QString()).trimmed();
    auto resolve = [api, dep, prov, dist] { return api->resolverUbigeoId(dep, prov, dist); };
    const std::optional<qint64> id = co_await withTimeout(
        resolve, kCatalogueDeadline, QStringLiteral("La resolución del ubigeo se demoró demasiado (timeout)."));
    // A closed sheet sends nothing more.
    if (!alive || isClosed())
        throw CancelledException();
    if (!id)
        throw AppException(QStringLiteral("No se pudo resolver el ubigeo. Revisa departamento, provincia y distrito."));
    const qint64 found = *id;
    auto byId = [api, found] { return api->getUbigeoPorId(found); };
    const UbigeoById record =
        co_await withTimeout(byId, kCatalogueDeadline, QStringLiteral("La carga del ubigeo se demoró demasiado (timeout)."));
    const QString code = record.codigoUbigeo.trimmed();
    if (!isSixDigits(code))
        throw AppException(QStringLiteral("Código ubigeo inválido."));
    const ClienteUbicacionInput ubicacion{code, record.departamento.trimmed(), record.provincia.trimmed(),
                                          record.distrito.trimmed()};
    co_return ubicacion;
}

bool ClienteSheetForm::checkBeforeSave()
{
    const RegisterCommercialFields::Checks checks = m_fields->check();
    setRucMessage(checks.ruc);
    if (!checks.passed())
        return false;
    const int chosen = m_cascade->chosenCount();
    if (chosen != 0 && chosen != 3) {
        setRucMessage(QStringLiteral("Completa departamento, provincia y distrito."));
        return false;
    }
    return true;
}

QCoro::Task<void> ClienteSheetForm::writeRecord()
{
    const AliveGuard alive(this);
    ClienteInput input = m_fields->values<ClienteInput>();
    if (m_cascade->chosenCount() == 3) {
        std::optional<QString> refused;
        try {
            input.ubicacion = co_await resolveLocation();
        } catch (...) {
            refused = withoutExceptionPrefix(describeException(std::current_exception()));
        }
        if (refused)
            throw RegisterSaveRefused(*refused);
        if (!alive || isClosed())
            co_return;
    }
    const bool isNew = !m_cliente;
    QCoro::Task<Cliente> write =
        isNew ? m_controller.createCliente(input) : m_controller.updateCliente(m_cliente->idCliente, input);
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
    QCoro::Task<void> bin = m_controller.deactivateCliente(m_cliente->idCliente);
    co_await std::move(bin);
}

void ClienteSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(TerceroSheetResult::deleted);
}

void ClienteSheetForm::closed()
{
    m_cascade->stop();
}

ModuleSheet<ClienteSheetOutcome> *openClienteSheet(QWidget *context, ClientesController &controller, UbigeosApi &ubigeos,
                                                  std::optional<Cliente> cliente,
                                                  std::function<void(std::optional<ClienteSheetOutcome>)> done)
{
    auto makeForm = [&](ModuleSheet<ClienteSheetOutcome> &sheet) {
        return new ClienteSheetForm(controller, ubigeos, std::move(cliente), sheet);
    };
    return openSheet<ClienteSheetOutcome, &RegisterSheetFrame::savingChanged>(context, {}, makeForm, std::move(done));
}
