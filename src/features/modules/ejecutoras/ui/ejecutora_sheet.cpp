/*
 * Builds the sheet that creates, edits or deletes an executing unit and keeps it in step with the
 * unit, driver and vehicle registers. The chosen ids live in members, not in the drop-downs: a
 * choice changes an id, and syncPickers() refills the boxes from the ids, so a register reload
 * does not lose it. checkBeforeSave() must pass before writeRecord(), which reads the required ids
 * unchecked. Failures become text in humanizedError() and show in the error box. The functions at
 * the end open the sheet and adapt the driver and vehicle registers to it.
 */
#include "features/modules/ejecutoras/ui/ejecutora_sheet.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/api/mensaje_error_amigable.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/ui/ejecutora_existing_options_field.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_field_table.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QTimer>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The content height that makes a drop-down as tall as a text field (46 px with padding and border).
constexpr int kFieldContentHeight = 24;

// The last resort, for when neither the status nor the error's description gives a text fit to
// show.
const QString kOtherwise = QStringLiteral("Ocurrió un error. Intenta nuevamente.");

QWidget *labeledBox(QComboBox *box, const QString &label)
{
    // These three settings keep the longest entry from deciding the box's width: a long driver
    // name is cut instead of widening the sheet.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(0);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    box->setAccessibleName(label);
    // As tall as the text fields of the sheet, through theme swaps too: a
    // minimum in the box's own style sheet holds through every polish.
    box->setStyleSheet(QStringLiteral("QComboBox { min-height: %1px; }").arg(kFieldContentHeight));
    auto *field = new KorvanLabeledField(box);
    field->setLabelText(label);
    return field;
}

// Gives the same result as the controller's normalized(), so the check before a save and the value
// sent agree on what counts as empty.
QString upperOrEmpty(const QString &text)
{
    return TextNormalizers::normTextUpper(text).value_or(QString());
}

// The `detail` of a JSON object body, as text; none when there is none.
std::optional<QString> detailOf(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    // A reply that is not an object, such as an HTML error page, is turned away without being
    // parsed.
    if (!trimmed.startsWith('{') || !trimmed.endsWith('}'))
        return std::nullopt;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    // A missing or null `detail` counts as none, which lets the caller's value_or() put its own
    // sentence there. {"detail": "Ya existe"} gives that text, {"detail": null} gives none.
    if (detail.isNull() || detail.isUndefined())
        return std::nullopt;
    return json::text(detail);
}

// Fills `box` with `entries` (after `first`, when given, which stands for no
// choice) and shows `chosen` when it is among them.
void fillBox(QComboBox *box, const QList<EjecutoraPickerEntry> &entries, const std::optional<qint64> &chosen,
             const std::optional<QString> &first = std::nullopt)
{
    // The `first` entry carries an empty QVariant as its id, and an absent choice is passed to
    // fillCombo() as the same empty value, so "no choice" and that entry stand for each other.
    QList<std::pair<QString, QVariant>> items;
    if (first)
        items.append({*first, QVariant()});
    for (const EjecutoraPickerEntry &e : entries)
        items.append({e.label, QVariant(e.id)});
    fillCombo(box, items, chosen ? QVariant(*chosen) : QVariant(), {.textAsToolTip = true});
}

} // namespace

// The title's test of `ejecutora` sees the value still in place, because the base class is
// initialised before the members and the move into m_ejecutora comes later.
EjecutoraSheetForm::EjecutoraSheetForm(EjecutorasController &controller, EjecutoraSheetPickers pickers,
                                       std::optional<Ejecutora> ejecutora, ModuleSheet<bool> &sheet, QWidget *parent)
    : RegisterSheetForm(ejecutora ? QStringLiteral("Editar Ejecutora") : QStringLiteral("Nueva Ejecutora"), sheet, parent)
    , m_controller(controller)
    , m_pickers(std::move(pickers))
    , m_ejecutora(std::move(ejecutora))
    , m_sheet(sheet)
    , m_areaInput(new QLineEdit)
    , m_unidadInput(new QLineEdit)
    , m_nombre(new QLineEdit)
    , m_area(nullptr)
    , m_unidad(nullptr)
    , m_responsable(new QComboBox)
    , m_principal(new QComboBox)
    , m_secundario(new QComboBox)
    , m_errorBox(new QWidget)
    , m_errorLabel(new QLabel)
{
    setObjectName(QStringLiteral("EjecutoraSheetForm"));
    // Filled before the option fields are made around these inputs, so the stored texts are not
    // taken for typing.
    if (m_ejecutora) {
        m_areaInput->setText(m_ejecutora->areaProductiva);
        m_unidadInput->setText(m_ejecutora->unidad);
        m_nombre->setText(m_ejecutora->nombre);
        m_idResponsable = m_ejecutora->idResponsable;
        m_idPrincipal = m_ejecutora->idVehiculoPrincipal;
        m_idSecundario = m_ejecutora->idVehiculoSecundario;
    }

    // The error box, shown while an error text is set.
    m_errorBox->setObjectName(QStringLiteral("ejecutoraErrorBox"));
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    auto *errorIcon = new QLabel;
    errorIcon->setFixedSize(20, 20);
    m_errorLabel->setObjectName(QStringLiteral("ejecutoraErrorText"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(m_errorLabel, 1);
    // The theme callback captures the box and its two children instead of the form, so what it
    // touches lives and goes together with the box it is tied to.
    QWidget *box = m_errorBox;
    QLabel *text = m_errorLabel;
    followKorvanTheme(box, [box, text, errorIcon] {
        const KorvanThemeData t = KorvanTheme::of(box);
        errorIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline_rounded"), 20, t.scheme.error,
                                                   box->devicePixelRatioF()));
        // The rule below names the box by its object name, so the border and background do not
        // spread to the labels inside it.
        t.text.bodyMedium.withColor(t.scheme.onErrorContainer).applyTo(text);
        box->setStyleSheet(QStringLiteral("QWidget#ejecutoraErrorBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(korvan_color::cssColor(t.scheme.errorContainer),
                                    korvan_color::cssColor(korvan_color::withAlpha(t.scheme.error, 0.4))));
    });
    // Lets a plain QWidget paint the background from its style sheet.
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    m_errorBox->hide();
    addBlock(m_errorBox, 12);

    m_area = new EjecutoraExistingOptionsField(m_areaInput, QStringLiteral("Área Productiva"),
                                               QStringLiteral("business_outlined"));
    m_unidad = new EjecutoraExistingOptionsField(m_unidadInput, QStringLiteral("Unidad"),
                                                 QStringLiteral("account_tree_outlined"));
    addSection(QStringLiteral("hub_outlined"), QStringLiteral("1. Organización"),
               registerSectionBody({m_area, m_unidad}));
    addSection(QStringLiteral("link_outlined"), QStringLiteral("2. Asignaciones"),
               registerSectionBody({labeledBox(m_responsable, QStringLiteral("Responsable - Conductor")),
                                    labeledBox(m_principal, QStringLiteral("Vehículo principal")),
                                    labeledBox(m_secundario, QStringLiteral("Vehículo secundario"))}));
    addSection(QStringLiteral("badge_outlined"), QStringLiteral("3. Identificación"),
               registerSectionBody({moduleMasterSheetInputDecoration(
                   m_nombre, QStringLiteral("Nombre"), {.prefixIcon = QStringLiteral("text_fields_outlined")})}));
    addStandardFooter();
    // A delete needs the id of a stored record, so a new unit gets no trash button.
    if (m_ejecutora)
        addStandardTrashButton();

    // activated() comes from the user's choice and not from index changes made by code, so the
    // refill in syncPickers() does not call back into the choose functions.
    connect(m_responsable, &QComboBox::activated, this, [this](int i) {
        if (const std::optional<qint64> id = comboIdAt(m_responsable, i))
            chooseResponsable(*id);
    });
    connect(m_principal, &QComboBox::activated, this, [this](int i) {
        if (const std::optional<qint64> id = comboIdAt(m_principal, i))
            choosePrincipal(*id);
    });
    // Here an entry without an id is a real choice, "Sin secundario", so the empty value is passed
    // on, while the two required boxes ignore it.
    connect(m_secundario, &QComboBox::activated, this, [this](int i) { chooseSecundario(comboIdAt(m_secundario, i)); });
    // The form follows the three registers.
    connect(&m_controller, &RegisterController::changed, this, &EjecutoraSheetForm::syncOptions);
    // A source may come without a notifier; its entries are then read again when another change
    // calls syncPickers().
    for (const EjecutoraPickerSource *source : {&m_pickers.conductores, &m_pickers.vehiculos})
        if (source->notifier)
            connect(source->notifier, &RegisterController::changed, this, &EjecutoraSheetForm::syncPickers);
    // The signals tell of later changes alone, so the first fill is done by hand.
    syncOptions();
    syncPickers();

    // The returned value is kept for the destructor, which uses it to take back this setting when
    // closed() has not run.
    m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("formulario"));
}

EjecutoraSheetForm::~EjecutoraSheetForm()
{
    // Gone without closing (its window went): take back only what it set.
    if (!m_reportedClosed)
        KorvanExpertContext::instance().clearSubpantalla(m_subpantalla);
}

std::optional<QString> EjecutoraSheetForm::errorText() const
{
    // isHidden() tells whether the box itself was hidden, not whether it is on screen, so an error
    // set before the sheet is shown is reported too.
    if (m_errorBox->isHidden())
        return std::nullopt;
    return m_errorLabel->text();
}

// No text empties and hides the box. The fit is asked for in both cases, since the form's height
// changes when the box comes and when it goes.
void EjecutoraSheetForm::setError(const std::optional<QString> &text)
{
    m_errorLabel->setText(text.value_or(QString()));
    m_errorBox->setVisible(text.has_value());
    askScrollAreaToFit();
}

void EjecutoraSheetForm::askScrollAreaToFit()
{
    // The drop-downs take their styled height when first shown, and the error
    // box comes and goes; the sheet's scroll area learns of neither by itself
    // and would squeeze the sections into the height it first measured.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // Posted instead of sent, so the nearest scroll area measures again after the running
            // change is finished. The event queue takes ownership of the event.
            QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
            return;
        }
    }
}

void EjecutoraSheetForm::showEvent(QShowEvent *event)
{
    RegisterSheetForm::showEvent(event);
    // The zero timer waits until the show has been handled and the drop-downs have their height.
    // With the form as context, the call is dropped if the form is gone by then.
    QTimer::singleShot(0, this, &EjecutoraSheetForm::askScrollAreaToFit);
}

// Runs at construction and after a change of the unit register. Many units share an area, so the
// repeated texts are reduced by uniqueSortedDisplay() before the fields get them.
void EjecutoraSheetForm::syncOptions()
{
    QStringList areas;
    QStringList unidades;
    for (const Ejecutora &e : m_controller.items()) {
        areas << e.areaProductiva;
        unidades << e.unidad;
    }
    m_area->setOptions(TextNormalizers::uniqueSortedDisplay(areas));
    m_unidad->setOptions(TextNormalizers::uniqueSortedDisplay(unidades));
}

// Refills the three boxes from the ids held in the members. An id that is not among the entries,
// as while a register is still loading, stays in its member and shows once a later refill brings
// its entry. An unset `entries` function counts as an empty list.
void EjecutoraSheetForm::syncPickers()
{
    const QList<EjecutoraPickerEntry> drivers = m_pickers.conductores.entries ? m_pickers.conductores.entries()
                                                                              : QList<EjecutoraPickerEntry>{};
    const QList<EjecutoraPickerEntry> vehicles = m_pickers.vehiculos.entries ? m_pickers.vehiculos.entries()
                                                                             : QList<EjecutoraPickerEntry>{};
    fillBox(m_responsable, drivers, m_idResponsable);
    fillBox(m_principal, vehicles, m_idPrincipal);
    QList<EjecutoraPickerEntry> others;
    // The principal vehicle is not offered as secondary. With vehicles 3, 5 and 8 and principal 5,
    // the secondary box gets "Sin secundario", 3 and 8; with no principal yet it gets all three.
    for (const EjecutoraPickerEntry &v : vehicles)
        if (!m_idPrincipal || v.id != *m_idPrincipal)
            others << v;
    fillBox(m_secundario, others, m_idSecundario, QStringLiteral("Sin secundario"));
}

// The id is stored before the refill, because syncPickers() shows what the members say and would
// otherwise put the old choice back.
void EjecutoraSheetForm::chooseResponsable(qint64 id)
{
    m_idResponsable = id;
    syncPickers();
}

void EjecutoraSheetForm::choosePrincipal(qint64 id)
{
    m_idPrincipal = id;
    // A vehicle cannot hold both places. With secondary 8, choosing 8 as principal clears the
    // secondary; without this the id would still be sent although the box no longer offers it. An
    // empty secondary compares unequal and stays empty.
    if (m_idSecundario == id)
        m_idSecundario.reset();
    syncPickers();
}

// No id means "Sin secundario"; an update then sends null for the secondary vehicle.
void EjecutoraSheetForm::chooseSecundario(std::optional<qint64> id)
{
    m_idSecundario = id;
    syncPickers();
}

// Names the first missing value in the order of the form, so one message shows at a time. When
// nothing is missing, the same setError() call clears the message of an earlier try.
bool EjecutoraSheetForm::checkBeforeSave()
{
    std::optional<QString> missing;
    if (upperOrEmpty(m_areaInput->text()).isEmpty())
        missing = QStringLiteral("El área productiva es requerida");
    else if (upperOrEmpty(m_unidadInput->text()).isEmpty())
        missing = QStringLiteral("La unidad es requerida");
    else if (!m_idResponsable)
        missing = QStringLiteral("El responsable (conductor) es requerido");
    else if (!m_idPrincipal)
        missing = QStringLiteral("El vehículo principal es requerido");
    setError(missing);
    return !missing;
}

QCoro::Task<void> EjecutoraSheetForm::writeRecord()
{
    // Lives in the coroutine, not in the form, so it can still be asked after the form has been
    // deleted.
    const AliveGuard alive(this);
    EjecutoraInput input;
    input.areaProductiva = upperOrEmpty(m_areaInput->text());
    input.unidad = upperOrEmpty(m_unidadInput->text());
    // These two are read without a test: checkBeforeSave() has to have returned true, since
    // reading an empty optional is undefined.
    input.idResponsable = *m_idResponsable;
    input.idVehiculoPrincipal = *m_idPrincipal;
    input.idVehiculoSecundario = m_idSecundario;
    // A name of blanks leaves input.nombre unset, and the body then has no `nombre` key.
    if (!m_nombre->text().trimmed().isEmpty())
        input.nombre = TextNormalizers::normTextUpper(m_nombre->text());
    QCoro::Task<void> write = m_ejecutora ? m_controller.updateEjecutora(m_ejecutora->idEjecutora, input)
                                          : m_controller.createEjecutora(input);
    // A failed write throws here, so the lines below are skipped and the sheet stays open with
    // what was typed.
    co_await std::move(write);
    // The form may have been closed or deleted during the wait. `alive` has to be asked first,
    // because isClosed() already reads the form.
    if (!alive || isClosed())
        co_return;
    m_sheet.closeWith(true);
}

void EjecutoraSheetForm::showSaveError(const QString &message)
{
    setError(message);
}

QString EjecutoraSheetForm::saveFailureText(const std::exception_ptr &error) const
{
    return humanizedError(error);
}

// Needs an existing record, as m_ejecutora is read without a test. It removes the old message
// first and leaves the closing to closeAsDeleted(); a failure leaves through the exception.
QCoro::Task<void> EjecutoraSheetForm::deactivateRecord()
{
    setError(std::nullopt);
    QCoro::Task<void> removing = m_controller.deleteEjecutora(m_ejecutora->idEjecutora);
    co_await std::move(removing);
}

// A delete hands back true just as a save does, so the opener learns that the register changed but
// not how.
void EjecutoraSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(true);
}

void EjecutoraSheetForm::showTrashFailure(const std::exception_ptr &error)
{
    setError(humanizedError(error));
}

void EjecutoraSheetForm::closed()
{
    // Tells the destructor that the closing was reported, so it does not clear the "lista" set on
    // the next line.
    m_reportedClosed = true;
    KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("lista"));
}

// The base does its part first; the drop-downs made here are locked as well, so a choice cannot
// change while its values are being sent, and are freed again afterwards.
void EjecutoraSheetForm::setSaving(bool saving)
{
    RegisterSheetForm::setSaving(saving);
    for (QWidget *w : std::initializer_list<QWidget *>{m_responsable, m_principal, m_secundario})
        w->setEnabled(!saving);
}

// Looks for a text in three steps: a fixed sentence or the reply's `detail` by status, then the
// service's own words for other statuses, then the last piece of the error's description. The full
// description is logged first, since the user sees a shortened form. The pointer must not be null,
// as it is rethrown.
QString EjecutoraSheetForm::humanizedError(const std::exception_ptr &error)
{
    const QString text = describeException(error);
    qDebug().noquote() << QStringLiteral("[EjecutoraSheet] ") + text;
    // The reply's status decides, never a number or phrase inside its body.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        switch (e.statusCode()) {
        case 500:
            return QStringLiteral("Error del servidor. Intenta nuevamente en unos segundos.");
        case 404:
            return QStringLiteral("No se pudo cargar datos. Verifica tu conexión o la configuración del servidor.");
        case 401:
            return QStringLiteral("Sesión inválida. Vuelve a iniciar sesión.");
        case 403:
            return QStringLiteral("No tienes permisos para esta operación.");
        case 409:
            // A conflict is told in the service's words when the body has a `detail`; the fixed
            // sentence covers a body without one. Status 422 works the same way.
            return detailOf(e.body()).value_or(QStringLiteral("Conflicto: el registro ya existe."));
        case 422:
            return detailOf(e.body()).value_or(QStringLiteral("Datos inválidos. Revisa los campos e inténtalo de nuevo."));
        default:
            // Any other refusal: the service's own words first, so a JSON
            // body never shows as a fragment.
            if (const std::optional<QString> said = mensajeDesdeCuerpoFastapi(QString::fromUtf8(e.body())))
                return *said;
            // Without words from the service, control goes on to the description below, as it does
            // for errors that are not an ApiException.
            break;
        }
    } catch (...) {
    }
    // Takes what follows the last colon: "Error: guardado: sin conexión" gives "sin conexión". A
    // description without a colon, or whose last piece is empty or begins a JSON object, gives the
    // general sentence.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return kOtherwise;
    const QString last = parts.last().trimmed();
    if (last.isEmpty() || last.startsWith(QLatin1Char('{')))
        return kOtherwise;
    return last;
}

ModuleSheet<bool> *showEjecutoraSheet(QWidget *context, EjecutorasController &controller, EjecutoraSheetPickers pickers,
                                      std::optional<Ejecutora> ejecutora, std::function<void(bool)> done)
{
    // Captures by reference and moves the pickers and the record out, so it has to run while this
    // function is still active and no more than once.
    auto makeForm = [&](ModuleSheet<bool> &sheet) {
        return new EjecutoraSheetForm(controller, std::move(pickers), std::move(ejecutora), sheet);
    };
    // A sheet dismissed without a result arrives as an empty value and is reported as false;
    // `done` itself may be left unset.
    auto closed = [done = std::move(done)](std::optional<bool> saved) {
        if (done)
            done(saved.value_or(false));
    };
    return openSheet<bool, &RegisterSheetFrame::savingChanged>(context, {}, makeForm, std::move(closed));
}

// Keeps a pointer to the register, which therefore has to outlive the form. The entries are read
// anew at each call, so a refill shows the drivers active at that moment.
EjecutoraPickerSource conductoresPickerSource(const ConductoresController &conductores)
{
    const ConductoresController *source = &conductores;
    return {source, [source] {
                QList<EjecutoraPickerEntry> out;
                for (const Conductor &c : source->activeItems())
                    out << EjecutoraPickerEntry{c.idConductor, c.nombreConductor};
                return out;
            }};
}

// Works as the drivers' source does, with the same demand on the register's lifetime; the label
// comes from the vehicle's listLabel().
EjecutoraPickerSource vehiculosPickerSource(const VehiculosController &vehiculos)
{
    const VehiculosController *source = &vehiculos;
    return {source, [source] {
                QList<EjecutoraPickerEntry> out;
                for (const Vehiculo &v : source->activeItems())
                    out << EjecutoraPickerEntry{v.idVehiculo, v.listLabel()};
                return out;
            }};
}

EjecutoraSheetPickers ejecutoraSheetPickers(const ConductoresController &conductores, const VehiculosController &vehiculos)
{
    // Both sources have the same type, so the order matters: drivers first, vehicles second.
    // Swapped, they would still compile and fill the wrong boxes.
    return {conductoresPickerSource(conductores), vehiculosPickerSource(vehiculos)};
}
