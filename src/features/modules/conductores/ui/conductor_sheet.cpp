/*
 * Builds the driver form and opens it in a sheet. A change of the DNI goes to the controller,
 * whose `changed` signal comes back to refresh the status line and to prefill the name and
 * licence. Two flags record what the user typed, so a prefill leaves those fields alone, and
 * m_appliedDni stops the same answer from being applied twice. On an edit, lookups that ended
 * before the form opened are ignored. Saving and binning go through the controller, and the sheet
 * then closes with a result that tells the opener what happened.
 */
#include "features/modules/conductores/ui/conductor_sheet.h"

#include "core/async/async.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_field_table.h"
#include "features/registers/ui/register_lookup_button.h"
#include "widgets/sheet_flow.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDniMessage = QStringLiteral("El DNI debe tener 8 dígitos");

// Eight ASCII digits: other scripts' digits are no DNI.
bool isDni(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 8);
}

// No value means the text is accepted. The field table uses this check on save and
// triggerDniLookup() uses it before a search, so both refuse with the same message.
std::optional<QString> dniCheck(const QString &text)
{
    return isDni(text) ? std::nullopt : std::optional<QString>(kDniMessage);
}

} // namespace

// The base class is initialized first, so the title reads `conductor` before m_conductor moves it
// away. m_lookup must also stay declared before m_fields, because the table takes the button as
// the DNI field's suffix.
ConductorSheetForm::ConductorSheetForm(ConductoresController &controller, std::optional<Conductor> conductor,
                                       ModuleSheet<TerceroSheetResult> &sheet, QWidget *parent)
    : RegisterSheetForm(conductor ? QStringLiteral("Editar Conductor") : QStringLiteral("Nuevo Conductor"), sheet, parent)
    , m_controller(controller)
    , m_conductor(std::move(conductor))
    , m_sheet(sheet)
    , m_lookupsAtOpen(controller.dniLookupsEnded())
    , m_lookup(new RegisterLookupButton(QStringLiteral("Consultar DNI")))
    , m_fields(new RegisterFieldTable(
          {{.key = QStringLiteral("dni"), .label = QStringLiteral("DNI *"), .icon = QStringLiteral("badge_outlined"),
            .keyboard = Qt::ImhDigitsOnly, .check = dniCheck, .suffix = m_lookup},
           {.key = QStringLiteral("nombre"), .label = QStringLiteral("Nombre completo *"),
            .icon = QStringLiteral("person_outline"),
            .check = RegisterFieldTable::required(QStringLiteral("El nombre es obligatorio"))},
           {.key = QStringLiteral("licencia"), .label = QStringLiteral("Número de licencia *"),
            .icon = QStringLiteral("badge_outlined"),
            .check = RegisterFieldTable::required(QStringLiteral("La licencia es obligatoria"))}},
          this))
{
    setObjectName(QStringLiteral("ConductorSheetForm"));
    if (m_conductor) {
        dniField()->setText(m_conductor->dniConductor);
        nombreField()->setText(m_conductor->nombreConductor);
        licenciaField()->setText(m_conductor->licenciaConductor);
    }

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("conductorDniStatus"));
    m_status->setWordWrap(true);
    // The theme callback captures the label itself rather than `this`, so it depends on the label
    // alone.
    QLabel *status = m_status;
    followKorvanTheme(status, [status] {
        const KorvanThemeData t = KorvanTheme::of(status);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(status);
    });

    auto *identity = new QWidget;
    auto *identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(0);
    identityColumn->addWidget(m_fields->field(QStringLiteral("dni")));
    identityColumn->addSpacing(8);
    identityColumn->addWidget(m_status);
    identityColumn->addSpacing(12);
    identityColumn->addWidget(m_fields->field(QStringLiteral("nombre")));
    addSection(QStringLiteral("person_outline"), QStringLiteral("1. Identificación"), identity);

    auto *licence = new QWidget;
    auto *licenceColumn = new QVBoxLayout(licence);
    licenceColumn->setContentsMargins(0, 0, 0, 0);
    licenceColumn->addWidget(m_fields->field(QStringLiteral("licencia")));
    addSection(QStringLiteral("credit_card_outlined"), QStringLiteral("2. Licencia"), licence);

    addStandardFooter();
    // A new driver has no record to bin; deactivateRecord() relies on this, as it reads
    // m_conductor unchecked.
    if (m_conductor)
        addStandardTrashButton();

    // Connected after the stored texts went in: only changes feed the lookup.
    connect(dniField(), &QLineEdit::textChanged, this, [this](const QString &text) {
        // The old message goes as soon as the text changes. The controller hears of the change
        // before the prefill is tried, so applyLookupIfNeeded() judges the state that belongs to
        // the new text.
        m_fields->setMessage(QStringLiteral("dni"), std::nullopt);
        m_controller.onDniChanged(text);
        applyLookupIfNeeded();
    });
    // The table clears their messages as they are edited.
    connect(nombreField(), &QLineEdit::textEdited, this, [this] { m_nombreEdited = true; });
    // Qt sends textEdited for typing but not for setText(), so texts filled in by a lookup do not
    // set these flags.
    connect(licenciaField(), &QLineEdit::textEdited, this, [this] { m_licenciaEdited = true; });
    // Nobody awaits a click, so the task is started detached, with a tag for its log.
    connect(m_lookup, &RegisterLookupButton::clicked, this,
            [this] { startDetached(triggerDniLookup(), QStringLiteral("[ConductorSheet]")); });
    connect(&m_controller, &ConductoresController::changed, this, [this] {
        syncLookupState();
        applyLookupIfNeeded();
    });
    // The controller is shared, so a lookup may already be running or finished when the form
    // opens.
    syncLookupState();
}

QToolButton *ConductorSheetForm::consultarDniButton() const
{
    return m_lookup->button();
}

// On an edit, the count of ended lookups taken at opening acts as a gate. If it was 3 and is still
// 3, the held result is older than the form and an empty one is returned; at 4 the controller's
// own result is used. A new driver has no gate. The pointer is never null.
const std::optional<DniLookupResult> *ConductorSheetForm::usableResult() const
{
    static const std::optional<DniLookupResult> none;
    if (m_conductor && m_controller.dniLookupsEnded() == m_lookupsAtOpen)
        return &none;
    return &m_controller.dniResult();
}

// Uses the same gate as usableResult(), so an edit does not open showing the failure of an earlier
// lookup.
bool ConductorSheetForm::usableError() const
{
    if (m_conductor && m_controller.dniLookupsEnded() == m_lookupsAtOpen)
        return false;
    return m_controller.dniError().has_value();
}

void ConductorSheetForm::syncLookupState()
{
    // A running lookup hides the previous outcome, and an error comes before a result. With none
    // of the three the line is empty and the label is hidden, so it takes no room.
    const bool running = m_controller.dniLoading();
    m_lookup->setLoading(running);
    QString line;
    if (running)
        line = QStringLiteral("Detectando datos…");
    else if (usableError())
        line = QStringLiteral("No se pudo detectar. Completa manualmente.");
    else if (usableResult()->has_value())
        line = QStringLiteral("Datos detectados");
    m_status->setText(line);
    m_status->setVisible(!line.isEmpty());
}

void ConductorSheetForm::showEvent(QShowEvent *event)
{
    RegisterSheetForm::showEvent(event);
    // A sheet can be hidden and shown again; the first prefill is scheduled once.
    if (m_started)
        return;
    m_started = true;
    // The first frame applies what the controller holds (for an edit, only a
    // lookup that ends from now on).
    QTimer::singleShot(0, this, [this] { applyLookupIfNeeded(); });
}

// Called on each DNI change, on each controller change and once after the first show, so it must
// be harmless to repeat. It fills the form when the DNI is complete, no lookup is running and the
// answer fits that DNI.
void ConductorSheetForm::applyLookupIfNeeded()
{
    if (isClosed())
        return;
    const QString dni = m_fields->text(QStringLiteral("dni"));
    // Before the first prefill m_appliedDni is empty and equals no text, so this last test lets
    // the DNI through.
    if (!isDni(dni) || m_controller.dniLoading() || dni == m_appliedDni)
        return;
    const std::optional<DniLookupResult> &held = *usableResult();
    if (!held) {
        // No data yet: the default licence, unless the user wrote one.
        if (!m_licenciaEdited && m_fields->text(QStringLiteral("licencia")).isEmpty())
            licenciaField()->setText(QStringLiteral("Z") + dni);
        // m_appliedDni stays unset here, so data that arrives later for this DNI can still replace
        // the default licence.
        return;
    }
    // The held answer may belong to a DNI typed earlier. An answer that names no DNI is taken as
    // meant for this one.
    if (!held->dni.isEmpty() && held->dni != dni)
        return;
    // Filled text is not an edit: a later lookup may replace it; typed text stays.
    const QString nombre = held->nombre.trimmed();
    // A blank name in the answer leaves the field as it is.
    if (!m_nombreEdited && !nombre.isEmpty()) {
        nombreField()->setText(nombre);
        m_fields->setMessage(QStringLiteral("nombre"), std::nullopt);
    }
    // Unlike the default above, this replaces a licence already in the field unless the user typed
    // it. Without a licence in the answer, DNI 12345678 gives "Z12345678".
    if (!m_licenciaEdited) {
        const QString licencia = held->licencia.trimmed();
        licenciaField()->setText(licencia.isEmpty() ? QStringLiteral("Z") + dni : licencia);
        m_fields->setMessage(QStringLiteral("licencia"), std::nullopt);
    }
    // From here on, further `changed` signals for the same DNI leave the fields alone.
    m_appliedDni = dni;
}

QCoro::Task<void> ConductorSheetForm::triggerDniLookup()
{
    const QString dni = m_fields->text(QStringLiteral("dni"));
    const std::optional<QString> refused = dniCheck(dni);
    // Sets the message on a refusal and clears an old one when the DNI passes.
    m_fields->setMessage(QStringLiteral("dni"), refused);
    if (refused)
        co_return;
    // The controller's notification applies the answer.
    QCoro::Task<std::optional<DniLookupResult>> lookup = m_controller.lookupDni(dni);
    co_await std::move(lookup);
}

bool ConductorSheetForm::checkBeforeSave()
{
    return m_fields->check();
}

QCoro::Task<void> ConductorSheetForm::writeRecord()
{
    // The form can be destroyed while the write is under way, so its members may be touched after
    // the wait only once this guard has been checked.
    const AliveGuard alive(this);
    const QString dni = m_fields->text(QStringLiteral("dni"));
    const QString nombre = m_fields->text(QStringLiteral("nombre"));
    const QString licencia = m_fields->text(QStringLiteral("licencia"));
    const bool isNew = !m_conductor;
    if (isNew) {
        QCoro::Task<void> create = m_controller.createConductor(dni, nombre, licencia);
        co_await std::move(create);
    } else {
        QCoro::Task<void> update = m_controller.updateConductor(m_conductor->idConductor, dni, nombre, licencia);
        co_await std::move(update);
    }
    // The record is already written at this point; only the closing of the sheet is skipped.
    if (!alive || isClosed())
        co_return;
    m_sheet.closeWith(isNew ? TerceroSheetResult::saved : TerceroSheetResult::updated);
}

void ConductorSheetForm::showSaveError(const QString &message)
{
    // The table has no line for general errors, so a failed save is shown at the DNI field
    // whatever its cause.
    m_fields->setMessage(QStringLiteral("dni"), message);
}

QCoro::Task<void> ConductorSheetForm::deactivateRecord()
{
    QCoro::Task<void> bin = m_controller.deactivateConductor(m_conductor->idConductor);
    co_await std::move(bin);
}

void ConductorSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(TerceroSheetResult::deleted);
}

ModuleSheet<TerceroSheetResult> *showConductorSheet(QWidget *context, ConductoresController &controller,
                                                    std::optional<Conductor> conductor,
                                                    std::function<void(std::optional<TerceroSheetResult>)> done)
{
    const bool phone = KorvanTheme::moduleMasterSheetIsPhoneLayout(context);
    ModuleSheetOptions options;
    options.heightFactor = phone ? 0.58 : 0.52;
    options.minHeight = phone ? 310 : 280;
    // The lambda borrows this function's arguments by reference and moves the driver out, so it is
    // good for a single call made before this function returns.
    auto makeForm = [&](ModuleSheet<TerceroSheetResult> &sheet) {
        return new ConductorSheetForm(controller, std::move(conductor), sheet);
    };
    return openSheet<TerceroSheetResult, &RegisterSheetFrame::savingChanged>(context, {options}, makeForm, std::move(done));
}
