#include "features/modules/clientes/ui/cliente_sheet.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/fletes/api/ubigeos_api.h"
#include "features/shared/terceros/tercero_trash_confirm_sheet.h"
#include "features/shared/terceros/tercero_validators.h"
#include "features/shared/text_normalizers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool isSixDigits(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 6);
}

bool isElevenDigits(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 11);
}

std::optional<QString> emptyToNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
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

// The save error under the RUC field: the service's own words first, so a JSON
// body never shows as a fragment.
QString saveErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return detailOrBody(e.body()).isEmpty() ? e.message() : detailOrBody(e.body());
    } catch (const AppException &e) {
        return e.message();
    } catch (...) {
        const QString text = describeException(error);
        return text.section(QLatin1Char(':'), -1).trimmed();
    }
}

} // namespace

ClienteSheetForm::ClienteSheetForm(ClientesController &controller, UbigeosApi &ubigeos, std::optional<Cliente> cliente,
                                   ModuleSheet<ClienteSheetOutcome> &sheet, QWidget *parent)
    : RegisterSheetFrame(cliente ? QStringLiteral("Editar Cliente") : QStringLiteral("Nuevo Cliente"), parent)
    , m_controller(controller)
    , m_ubigeos(ubigeos)
    , m_cliente(std::move(cliente))
    , m_sheet(sheet)
    , m_ruc(new QLineEdit)
    , m_razon(new QLineEdit)
    , m_comercial(new QLineEdit)
    , m_direccion(new QLineEdit)
    , m_telefono(new QLineEdit)
    , m_email(new QLineEdit)
    , m_dpto(new QComboBox)
    , m_prov(new QComboBox)
    , m_dist(new QComboBox)
    , m_consultar(new QToolButton)
    , m_rucSpinner(new CircularProgressIndicator(18, 2.0))
{
    setObjectName(QStringLiteral("ClienteSheetForm"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(350);
    connect(&m_debounce, &QTimer::timeout, this, &ClienteSheetForm::onDebounce);

    if (m_cliente) {
        m_ruc->setText(m_cliente->rucCliente);
        m_razon->setText(m_cliente->razonSocial.value_or(QString()));
        m_comercial->setText(m_cliente->nombreComercial.value_or(QString()));
        m_direccion->setText(m_cliente->direccion.value_or(QString()));
        m_telefono->setText(m_cliente->telefono.value_or(QString()));
        m_email->setText(m_cliente->email.value_or(QString()));
    }

    // 1. RUC, with its lookup at the end of the field.
    auto *rucTrailing = new QStackedWidget;
    m_consultar->setToolTip(QStringLiteral("Consultar RUC"));
    m_consultar->setAccessibleName(QStringLiteral("Consultar RUC"));
    m_consultar->setAutoRaise(true);
    m_consultar->setCursor(Qt::PointingHandCursor);
    followKorvanTheme(m_consultar, [this] {
        m_consultar->setIcon(MaterialIcons::icon(QStringLiteral("search"), KorvanTheme::of(m_consultar).scheme.onSurfaceVariant));
    });
    rucTrailing->addWidget(m_consultar);
    rucTrailing->addWidget(m_rucSpinner);
    rucTrailing->setFixedSize(28, 28);
    m_ruc->setInputMethodHints(Qt::ImhDigitsOnly);
    m_rucField = moduleMasterSheetInputDecoration(m_ruc, QStringLiteral("RUC *"),
                                                  {.prefixIcon = QStringLiteral("badge_outlined"), .suffixIcon = rucTrailing});
    auto *identificacion = new QWidget;
    auto *identificacionLayout = new QVBoxLayout(identificacion);
    identificacionLayout->setContentsMargins(0, 0, 0, 0);
    identificacionLayout->addWidget(m_rucField);
    addSection(QStringLiteral("badge_outlined"), QStringLiteral("1. Identificación fiscal"), identificacion);

    // 2. Commercial data.
    auto *comerciales = new QWidget;
    auto *comercialesLayout = new QVBoxLayout(comerciales);
    comercialesLayout->setContentsMargins(0, 0, 0, 0);
    comercialesLayout->setSpacing(16);
    comercialesLayout->addWidget(moduleMasterSheetInputDecoration(m_razon, QStringLiteral("Razón Social"),
                                                                  {.prefixIcon = QStringLiteral("business_outlined")}));
    comercialesLayout->addWidget(moduleMasterSheetInputDecoration(m_comercial, QStringLiteral("Nombre Comercial"),
                                                                  {.prefixIcon = QStringLiteral("store_outlined")}));
    addSection(QStringLiteral("storefront_outlined"), QStringLiteral("2. Datos comerciales"), comerciales);

    // 3. Location.
    auto *ubicacion = new QWidget;
    auto *ubicacionLayout = new QVBoxLayout(ubicacion);
    ubicacionLayout->setContentsMargins(0, 0, 0, 0);
    ubicacionLayout->setSpacing(16);
    ubicacionLayout->addWidget(moduleMasterSheetInputDecoration(m_direccion, QStringLiteral("Dirección"),
                                                                {.prefixIcon = QStringLiteral("location_on_outlined")}));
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
    ubicacionLayout->addLayout(lists);
    addSection(QStringLiteral("place_outlined"), QStringLiteral("3. Ubicación"), ubicacion);

    // 4. Contact.
    auto *contacto = new QWidget;
    auto *contactoLayout = new QVBoxLayout(contacto);
    contactoLayout->setContentsMargins(0, 0, 0, 0);
    contactoLayout->setSpacing(16);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    contactoLayout->addWidget(moduleMasterSheetInputDecoration(m_telefono, QStringLiteral("Teléfono"),
                                                               {.prefixIcon = QStringLiteral("phone_outlined")}));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailField = moduleMasterSheetInputDecoration(m_email, QStringLiteral("Email"),
                                                    {.prefixIcon = QStringLiteral("email_outlined")});
    contactoLayout->addWidget(m_emailField);
    addSection(QStringLiteral("contact_phone_outlined"), QStringLiteral("4. Contacto"), contacto);

    // Footer.
    QPointer<ClienteSheetForm> self(this);
    addFooter(
        [self] {
            if (self)
                self->m_sheet.reject();
        },
        [self] {
            if (self)
                startDetached(self->save(), QStringLiteral("[ClienteSheet]"));
        });
    if (m_cliente)
        addTrashButton([self] {
            if (self)
                startDetached(self->sendToTrash(), QStringLiteral("[ClienteSheet]"));
        });

    connect(m_ruc, &QLineEdit::textEdited, this, &ClienteSheetForm::onRucEdited);
    connect(m_email, &QLineEdit::textEdited, this, [this] { setEmailMessage(std::nullopt); });
    connect(m_consultar, &QToolButton::clicked, this, [this] { startDetached(lookupRuc(true), QStringLiteral("[ClienteSheet]")); });
    connect(m_dpto, &QComboBox::activated, this, [this](int index) { chooseDepartamento(m_dpto->itemText(index)); });
    connect(m_prov, &QComboBox::activated, this, [this](int index) { chooseProvincia(m_prov->itemText(index)); });
    connect(m_dist, &QComboBox::activated, this, [this](int index) {
        m_chosenDist = m_dist->itemText(index);
        syncLists();
    });
    connect(&m_controller, &ClientesController::changed, this, &ClienteSheetForm::syncRucTrailing);
    syncLists();
    syncRucTrailing();
}

ClienteSheetForm::~ClienteSheetForm() = default;

std::optional<QString> ClienteSheetForm::rucMessage() const
{
    const QString text = m_rucField->errorText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> ClienteSheetForm::emailMessage() const
{
    const QString text = m_emailField->errorText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void ClienteSheetForm::setRucMessage(const std::optional<QString> &message)
{
    m_rucField->setErrorText(message.value_or(QString()));
}

void ClienteSheetForm::setEmailMessage(const std::optional<QString> &message)
{
    m_emailField->setErrorText(message.value_or(QString()));
}

void ClienteSheetForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QPointer<ClienteSheetForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(self->start(), QStringLiteral("[ClienteSheet]"));
    });
}

QCoro::Task<void> ClienteSheetForm::start()
{
    const AliveGuard alive(this);
    co_await loadDepartamentos();
    if (!alive || !m_cliente)
        co_return;
    co_await hydrateLocation();
}

QCoro::Task<void> ClienteSheetForm::loadDepartamentos()
{
    const AliveGuard alive(this);
    m_dptos.loading = true;
    syncLists();
    QStringList names;
    try {
        names = co_await m_ubigeos.getDepartamentos();
    } catch (...) {
        names.clear();
    }
    if (!alive)
        co_return;
    m_dptos = {names, false};
    syncLists();
}

QCoro::Task<void> ClienteSheetForm::loadProvincias(QString departamento)
{
    const AliveGuard alive(this);
    m_provs = {{}, true};
    syncLists();
    QStringList names;
    try {
        names = co_await m_ubigeos.getProvincias(departamento);
    } catch (...) {
        names.clear();
    }
    if (!alive)
        co_return;
    m_provs = {names, false};
    syncLists();
}

QCoro::Task<void> ClienteSheetForm::loadDistritos(QString departamento, QString provincia)
{
    const AliveGuard alive(this);
    m_dists = {{}, true};
    syncLists();
    QStringList names;
    try {
        names = co_await m_ubigeos.getDistritos(departamento, provincia);
    } catch (...) {
        names.clear();
    }
    if (!alive)
        co_return;
    m_dists = {names, false};
    syncLists();
}

QCoro::Task<void> ClienteSheetForm::chooseAndLoad(QString departamento, QString provincia, QString distrito)
{
    const AliveGuard alive(this);
    m_chosenDep = departamento;
    m_chosenProv = provincia;
    m_chosenDist = distrito;
    syncLists();
    co_await loadProvincias(departamento);
    if (!alive)
        co_return;
    co_await loadDistritos(departamento, provincia);
}

QCoro::Task<bool> ClienteSheetForm::chooseFromCode(QString code)
{
    if (!isSixDigits(code))
        co_return false;
    const AliveGuard alive(this);
    std::optional<UbigeoData> record;
    try {
        record = co_await m_ubigeos.getByCodigo(code);
    } catch (...) {
        record.reset();
    }
    if (!alive || !record)
        co_return false;
    co_await chooseAndLoad(record->departamento, record->provincia, record->distrito);
    co_return true;
}

QCoro::Task<void> ClienteSheetForm::hydrateLocation()
{
    const AliveGuard alive(this);
    const std::optional<Cliente> fresh = co_await m_controller.fetchClienteByIdSilently(m_cliente->idCliente);
    if (!alive || !fresh || !fresh->fiscalLaravelAvanzado)
        co_return;
    const ClienteFiscalLaravelAvanzado fiscal = *fresh->fiscalLaravelAvanzado;
    const QString code = fiscal.codigoUbigeo.value_or(QString()).trimmed();
    const bool chosen = co_await chooseFromCode(code);
    if (!alive || chosen)
        co_return;
    const QString dep = fiscal.departamento.value_or(QString()).trimmed();
    const QString prov = fiscal.provincia.value_or(QString()).trimmed();
    const QString dist = fiscal.distrito.value_or(QString()).trimmed();
    if (dep.isEmpty() || prov.isEmpty() || dist.isEmpty())
        co_return;
    co_await chooseAndLoad(dep, prov, dist);
}

void ClienteSheetForm::chooseDepartamento(const QString &name)
{
    m_chosenDep = name;
    m_chosenProv.reset();
    m_chosenDist.reset();
    m_provs = {};
    m_dists = {};
    syncLists();
    startDetached(loadProvincias(name), QStringLiteral("[ClienteSheet]"));
}

void ClienteSheetForm::chooseProvincia(const QString &name)
{
    m_chosenProv = name;
    m_chosenDist.reset();
    m_dists = {};
    syncLists();
    if (m_chosenDep)
        startDetached(loadDistritos(*m_chosenDep, name), QStringLiteral("[ClienteSheet]"));
}

void ClienteSheetForm::syncLists()
{
    const std::tuple<QComboBox *, const OptionList *, const std::optional<QString> *, CircularProgressIndicator *> rows[] = {
        {m_dpto, &m_dptos, &m_chosenDep, m_dptoSpinner},
        {m_prov, &m_provs, &m_chosenProv, m_provSpinner},
        {m_dist, &m_dists, &m_chosenDist, m_distSpinner}};
    for (const auto &[box, list, chosen, spinner] : rows) {
        const QSignalBlocker blocker(box);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        if (shown != list->names) {
            box->clear();
            box->addItems(list->names);
            for (int i = 0; i < box->count(); ++i)
                box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
        }
        // The chosen name shows only when the options hold exactly it.
        box->setCurrentIndex(*chosen ? list->names.indexOf(**chosen) : -1);
        if (spinner)
            spinner->setVisible(list->loading);
    }
    m_prov->setEnabled(m_chosenDep.has_value() && !saving());
    m_dist->setEnabled(m_chosenProv.has_value() && !saving());
    m_dpto->setEnabled(true);
}

void ClienteSheetForm::syncRucTrailing()
{
    auto *stack = static_cast<QStackedWidget *>(m_consultar->parentWidget());
    stack->setCurrentWidget(m_controller.rucLoading() ? static_cast<QWidget *>(m_rucSpinner) : m_consultar);
}

void ClienteSheetForm::onRucEdited()
{
    setRucMessage(std::nullopt);
    const QString ruc = m_ruc->text().trimmed();
    if (isElevenDigits(ruc) && ruc != m_lastAutoRuc)
        m_debounce.start();
}

void ClienteSheetForm::onDebounce()
{
    const QString ruc = m_ruc->text().trimmed();
    if (!isElevenDigits(ruc) || ruc == m_lastAutoRuc)
        return;
    m_lastAutoRuc = ruc;
    startDetached(lookupRuc(false), QStringLiteral("[ClienteSheet]"));
}

QCoro::Task<void> ClienteSheetForm::lookupRuc(bool manual)
{
    const AliveGuard alive(this);
    const QString ruc = m_ruc->text().trimmed();
    if (!isElevenDigits(ruc)) {
        if (manual)
            setRucMessage(QStringLiteral("El RUC debe tener 11 dígitos"));
        co_return;
    }
    setRucMessage(std::nullopt);
    const std::optional<RucLookupResult> reply = co_await m_controller.lookupRuc(ruc);
    if (!alive)
        co_return;
    if (!reply) {
        if (manual)
            setRucMessage(m_controller.rucError().value_or(QStringLiteral("No se pudo consultar el RUC")));
        co_return;
    }
    const std::pair<QLineEdit *, QString> fills[] = {
        {m_razon, reply->razonSocial}, {m_direccion, reply->direccion}, {m_comercial, reply->nombreComercial}};
    for (const auto &[field, value] : fills)
        if (field->text().trimmed().isEmpty() && !value.isEmpty())
            field->setText(value);
    co_await applyRucLocation(*reply);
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
    if (m_dptos.names.isEmpty()) {
        co_await loadDepartamentos();
        if (!alive)
            co_return;
    }
    const bool chosen = co_await chooseFromCode(code);
    if (!alive || chosen)
        co_return;
    if (!namesGiven)
        co_return;
    try {
        const std::optional<qint64> id = co_await m_ubigeos.resolverUbigeoId(dep, prov, dist);
        if (!alive || !id)
            co_return;
        const UbigeoById record = co_await m_ubigeos.getUbigeoPorId(*id);
        if (!alive)
            co_return;
        co_await chooseAndLoad(record.departamento, record.provincia, record.distrito);
    } catch (...) {
        // The location stays as it was.
    }
}

QCoro::Task<std::optional<ClienteUbicacionInput>> ClienteSheetForm::resolveLocation()
{
    const AliveGuard alive(this);
    const QString dep = m_chosenDep.value_or(QString()).trimmed();
    const QString prov = m_chosenProv.value_or(QString()).trimmed();
    const QString dist = m_chosenDist.value_or(QString()).trimmed();
    const std::optional<qint64> id = co_await m_ubigeos.resolverUbigeoId(dep, prov, dist);
    // A closed sheet sends nothing more.
    if (!alive)
        throw CancelledException();
    if (!id)
        throw AppException(QStringLiteral("No se pudo resolver el ubigeo. Revisa departamento, provincia y distrito."));
    const UbigeoById record = co_await m_ubigeos.getUbigeoPorId(*id);
    const QString code = record.codigoUbigeo.trimmed();
    if (!isSixDigits(code))
        throw AppException(QStringLiteral("Código ubigeo inválido."));
    const ClienteUbicacionInput ubicacion{code, record.departamento.trimmed(), record.provincia.trimmed(),
                                          record.distrito.trimmed()};
    co_return ubicacion;
}

QCoro::Task<void> ClienteSheetForm::save()
{
    const AliveGuard alive(this);
    const QString ruc = m_ruc->text().trimmed();
    const QString email = m_email->text().trimmed();
    const std::optional<QString> rucCheck = TerceroValidators::validateRuc(ruc);
    const std::optional<QString> emailCheck = TerceroValidators::validateEmail(email);
    setRucMessage(rucCheck);
    setEmailMessage(emailCheck);
    // One save at a time, also while the location is being resolved.
    if (rucCheck || emailCheck || m_saveRunning)
        co_return;

    const int chosen = int(!m_chosenDep.value_or(QString()).trimmed().isEmpty())
                       + int(!m_chosenProv.value_or(QString()).trimmed().isEmpty())
                       + int(!m_chosenDist.value_or(QString()).trimmed().isEmpty());
    if (chosen != 0 && chosen != 3) {
        setRucMessage(QStringLiteral("Completa departamento, provincia y distrito."));
        co_return;
    }

    // Saving from the first await on: Cancel and the sheet's dismissal wait
    // for the outcome, so nothing resumes into a closed sheet.
    m_saveRunning = true;
    setSaving(true);
    std::optional<ClienteUbicacionInput> ubicacion;
    if (chosen == 3) {
        try {
            ubicacion = co_await resolveLocation();
        } catch (...) {
            if (alive) {
                m_saveRunning = false;
                setSaving(false);
                QString text = describeException(std::current_exception());
                if (text.startsWith(QLatin1String("Exception: ")))
                    text = text.mid(11);
                setRucMessage(text);
            }
            co_return;
        }
        if (!alive)
            co_return;
    }

    ClienteInput input;
    input.ruc = ruc;
    input.razonSocial = emptyToNull(m_razon->text());
    input.nombreComercial = emptyToNull(m_comercial->text());
    input.direccion = emptyToNull(m_direccion->text());
    input.telefono = emptyToNull(m_telefono->text());
    input.email = emptyToNull(email);
    input.ubicacion = ubicacion;
    const bool isNew = !m_cliente;
    try {
        QCoro::Task<Cliente> write = isNew ? m_controller.createCliente(input)
                                           : m_controller.updateCliente(m_cliente->idCliente, input);
        const Cliente saved = co_await std::move(write);
        if (alive)
            m_sheet.closeWith(ClienteSheetSaved{saved, isNew});
    } catch (...) {
        if (alive)
            setRucMessage(QStringLiteral("Error al guardar: ") + saveErrorText(std::current_exception()));
    }
    if (alive) {
        m_saveRunning = false;
        setSaving(false);
    }
}

QCoro::Task<void> ClienteSheetForm::sendToTrash()
{
    const AliveGuard alive(this);
    if (!m_cliente || saving())
        co_return;
    // Awaited: no nested event loop while this coroutine waits.
    QCoro::Task<bool> asking = showTerceroTrashConfirmSheet(
        this, QStringLiteral("¿Enviar a la papelera? El registro se ocultará de la lista. Podrás reactivarlo cuando quieras."));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive || saving())
        co_return;
    setSaving(true);
    try {
        QCoro::Task<void> bin = m_controller.deactivateCliente(m_cliente->idCliente);
        co_await std::move(bin);
        if (alive)
            m_sheet.closeWith(TerceroSheetResult::deleted);
    } catch (...) {
        const QString text = describeException(std::current_exception());
        if (alive) {
            setSaving(false);
            MirethFeedback::error(QStringLiteral("No se pudo enviar a papelera: ") + text);
        }
    }
}

void ClienteSheetForm::setSaving(bool saving)
{
    RegisterSheetFrame::setSaving(saving);
    syncLists();
}

ModuleSheet<ClienteSheetOutcome> *openClienteSheet(QWidget *context, ClientesController &controller, UbigeosApi &ubigeos,
                                                  std::optional<Cliente> cliente,
                                                  std::function<void(std::optional<ClienteSheetOutcome>)> done)
{
    auto *sheet = new ModuleSheet<ClienteSheetOutcome>(context);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *form = new ClienteSheetForm(controller, ubigeos, std::move(cliente), *sheet);
    sheet->setContent(moduleMasterSheetScrollableFrame(form));
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, done = std::move(done)] {
        if (done)
            done(sheet->result());
    });
    sheet->open();
    return sheet;
}
