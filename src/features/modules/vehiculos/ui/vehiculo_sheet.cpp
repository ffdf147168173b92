/*
 * Shows and edits one vehicle: it fills the fields from a stored record, checks them, turns them
 * into a VehiculoInput and hands that to the controller. Plate lookups run in the controller,
 * whose changed signal leads back here to applyLookupIfNeeded; that fills the marca, modelo, anio,
 * tipo and constancia fields as long as the user has not edited them. m_edited, m_prefilled,
 * m_appliedPlaca and m_clearedPlaca together decide what a lookup may write or take back.
 * writeRecord relies on checkBeforeSave having passed on the same texts, and deactivateRecord on
 * the date prepareTrash leaves behind.
 */
#include "features/modules/vehiculos/ui/vehiculo_sheet.h"

#include "core/async/async.h"
#include "core/formatting/decimal.h"
#include "core/time/clock.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_field_table.h"
#include "widgets/sheet_flow.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Field = VehiculoSheetForm::Field;

// The message in checkBeforeSave spells out the 100, so the two change together.
constexpr int kMaxTextLength = 100;

// Every edit of the plate field: letters and digits only, upper-cased, at most
// six (a seventh is refused and the field keeps its text), "-" after the third.
class PlacaVehiculoInputValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        for (const QChar c : input)
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                kept.append(c.toUpper());
        // Counted before the hyphen goes in, so the limit is on letters and digits alone:
        // "X5I-812" counts as six.
        if (kept.size() > 6)
            return Invalid;
        // "x5i812" becomes "X5I-812", while three characters get no hyphen. Deleting the 8 from
        // "X5I-8" therefore gives "X5I", and the hyphen does not stand in the way of further
        // deleting.
        if (kept.size() > 3)
            kept.insert(3, QLatin1Char('-'));
        input = kept;
        // The text may have grown or shrunk, so the old caret position could lie outside it; the
        // caret goes to the end.
        pos = int(input.size());
        // Incomplete plates are acceptable too, otherwise the field would hold back signals such
        // as editingFinished; whether the plate is complete is decided in checkBeforeSave.
        return Acceptable;
    }
};

// Digits with at most one point: no comma, no sign.
QValidator *decimalValidator(QObject *parent)
{
    // An empty text and a lone point match as well, so typing can begin anywhere; the value itself
    // is parsed and bounded in checkBeforeSave.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*\\.?\\d*$")), parent);
}

// Blank text becomes no value, so an optional date left empty is sent as absent and not as an
// empty string.
std::optional<QString> emptyToNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A number in its shortest C-locale form, without exponent: 30, 12.5.
QString shortestText(double value)
{
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

// Optional, 0 or more.
NumberFieldRule zeroOrMoreRule(const QString &invalid, const QString &negative)
{
    NumberFieldRule rule;
    rule.range = NumberFieldRule::Range::zeroOrMore;
    rule.invalidMessage = invalid;
    rule.rangeMessage = negative;
    return rule;
}

QDate todayLocal()
{
    // The conversion to local time comes before the date is taken: at 20:00 in a UTC-5 zone the
    // UTC date is already tomorrow.
    return appClock().nowUtc().toLocalTime().date();
}

// The last day the pickers offer: 31 December, five years after this one.
QDate lastSelectableDate()
{
    return QDate(todayLocal().year() + 5, 12, 31);
}

// Two equal halves, 12 apart.
QWidget *halves(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *w : {left, right}) {
        // Ignored makes the layout disregard the width hints; with equal stretch both sides then
        // get the same width, even when one has the longer content.
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(w, 1, Qt::AlignTop);
    }
    return row;
}

QToolButton *trailingIconButton(const QString &icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setToolTip(tooltip);
    // The button has an icon and no text, so the tooltip also serves as its name for screen
    // readers.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(28, 28);
    followKorvanTheme(button, [button, icon] {
        button->setIcon(MaterialIcons::icon(icon, KorvanTheme::of(button).scheme.onSurfaceVariant));
    });
    return button;
}

} // namespace

// The base class is initialised first, so the title can still test vehiculo before it is moved
// from; m_storedPlaca has to read the member m_vehiculo, which must be declared before it. In the
// body the line edits come first because everything else reaches them through field(), and the
// plate's validator is set only after the stored text.
VehiculoSheetForm::VehiculoSheetForm(VehiculosController &controller, std::optional<Vehiculo> vehiculo,
                                     ModuleSheet<TerceroSheetResult> &sheet, QWidget *parent)
    : RegisterSheetForm(vehiculo ? QStringLiteral("Editar Vehículo") : QStringLiteral("Nuevo Vehículo"), sheet, parent)
    , m_controller(controller)
    , m_vehiculo(std::move(vehiculo))
    , m_sheet(sheet)
    , m_storedPlaca(m_vehiculo ? TextNormalizers::normPlaca(m_vehiculo->placa) : std::nullopt)
{
    setObjectName(QStringLiteral("VehiculoSheetForm"));
    m_capacidad = new KorvanQuantityField({.label = QStringLiteral("Capacidad (tn)"),
                                           .rule = zeroOrMoreRule(QStringLiteral("La capacidad debe ser un número válido"),
                                                                  QStringLiteral("La capacidad no puede ser negativa")),
                                           .hintText = QStringLiteral("Ej: 50"),
                                           .prefixIcon = QStringLiteral("scale_outlined")});
    m_costo = new KorvanMoneyField({.label = QStringLiteral("Costo adquisición (sin IGV)"),
                                    .rule = zeroOrMoreRule(QStringLiteral("El costo debe ser un número válido"),
                                                           QStringLiteral("El costo no puede ser negativo")),
                                    .prefixIcon = QStringLiteral("payments_outlined")});
    for (int i = 0; i < fieldCount; ++i) {
        const Field f = Field(i);
        // Capacity and cost lend the line edits inside their own widgets, so loops over m_fields
        // treat them like the plain ones.
        m_fields.at(size_t(i)) = f == Field::capacidad ? m_capacidad->edit()
                               : f == Field::costo     ? m_costo->edit()
                                                       : new QLineEdit;
    }
    // These two are their own decoration and never pass through decorate(), so they are entered
    // here for setFieldError to find.
    m_decorations.at(size_t(Field::capacidad)) = m_capacidad;
    m_decorations.at(size_t(Field::costo)) = m_costo;
    // The stored plate counts as already applied: looking it up again unchanged does not overwrite
    // the stored values.
    m_appliedPlaca = m_storedPlaca;

    // The plate, with the lookup's ring or its search button at its end.
    m_consultar = trailingIconButton(QStringLiteral("search"), QStringLiteral("Consultar placa"));
    m_lookupRing = new CircularProgressIndicator(18, 2.0);
    m_placaTrailing = new QStackedWidget;
    m_placaTrailing->addWidget(m_consultar);
    m_placaTrailing->addWidget(m_lookupRing);
    m_placaTrailing->setFixedSize(28, 28);
    QLineEdit *placa = field(Field::placa);
    // Focus-out and Enter have to be caught on the line edit itself; textEdited reports neither.
    placa->installEventFilter(this);

    QLineEdit *anio = field(Field::anio);
    anio->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*$")), anio));
    anio->setInputMethodHints(Qt::ImhDigitsOnly);
    field(Field::tasa)->setValidator(decimalValidator(field(Field::tasa)));
    field(Field::tasa)->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_inicioCalendar = calendarButton(Field::inicioUso);
    m_bajaCalendar = calendarButton(Field::fechaBaja);

    if (m_vehiculo) {
        const Vehiculo &v = *m_vehiculo;
        // A plate that normalises is shown in display form, any other exactly as stored.
        placa->setText(m_storedPlaca ? TextNormalizers::placaDisplay(v.placa).value_or(v.placa) : v.placa);
        field(Field::nombre)->setText(v.nombreVehiculo.value_or(QString()));
        field(Field::marca)->setText(v.marca.value_or(QString()));
        field(Field::modelo)->setText(v.modelo.value_or(QString()));
        field(Field::anio)->setText(v.anio ? QString::number(*v.anio) : QString());
        field(Field::tipo)->setText(v.tipo.value_or(QString()));
        field(Field::constancia)->setText(v.constancia.value_or(QString()));
        field(Field::capacidad)->setText(capacidadText(v.capacidadKg));
        field(Field::costo)->setText(costoText(v.costoAdquisicionSinIgv));
        field(Field::inicioUso)->setText(v.fechaInicioUso.value_or(QString()));
        field(Field::fechaBaja)->setText(v.fechaBaja.value_or(QString()));
    }
    // Outside the block above because a new vehicle needs a text here too, the default rate.
    field(Field::tasa)->setText(tasaText(m_vehiculo ? m_vehiculo->tasaDepreciacionAnual : std::nullopt));
    // Stored texts show from their start.
    for (QLineEdit *edit : m_fields)
        edit->setCursorPosition(0);
    // After the stored text: a line edit reformats even set text through its validator, and a
    // stored plate that is not one stays as it is until the user edits it.
    placa->setValidator(new PlacaVehiculoInputValidator(placa));

    addSection(QStringLiteral("local_shipping_outlined"), QStringLiteral("1. Identificación"),
               registerSectionBody({decorate(Field::placa, QStringLiteral("Placa"), QStringLiteral("pin_outlined"),
                                             QStringLiteral("ej. X5I-812 o X5I812"), m_placaTrailing),
                                    decorate(Field::nombre, QStringLiteral("Nombre vehículo"),
                                             QStringLiteral("drive_file_rename_outline"))},
                                   12));
    addSection(QStringLiteral("directions_car_outlined"), QStringLiteral("2. Datos del vehículo"),
               registerSectionBody(
                   {decorate(Field::marca, QStringLiteral("Marca"), QStringLiteral("build_outlined")),
                    decorate(Field::modelo, QStringLiteral("Modelo"), QStringLiteral("settings_outlined")),
                    halves(decorate(Field::anio, QStringLiteral("Año"), QStringLiteral("calendar_today_outlined")),
                           decorate(Field::tipo, QStringLiteral("Tipo"), QStringLiteral("category_outlined")))}));
    addSection(QStringLiteral("fact_check_outlined"), QStringLiteral("3. Regulatorio"),
               halves(decorate(Field::constancia, QStringLiteral("Constancia"), QStringLiteral("document_scanner_outlined")),
                      m_capacidad));

    auto *note = new QLabel(QStringLiteral("Opcional. Sirve para depreciación en renta del ejercicio (máx. 20% anual)."));
    note->setObjectName(QStringLiteral("vehiculoTributarioNote"));
    note->setWordWrap(true);
    followKorvanTheme(note, [note] {
        const KorvanThemeData t = KorvanTheme::of(note);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(note);
    });
    addSection(QStringLiteral("account_balance_outlined"), QStringLiteral("4. Datos tributarios"),
               registerSectionBody({note,
                                    m_costo,
                                    decorate(Field::inicioUso, QStringLiteral("Inicio de uso"),
                                             QStringLiteral("event_outlined"), QStringLiteral("AAAA-MM-DD"),
                                             m_inicioCalendar),
                                    decorate(Field::tasa, QStringLiteral("Tasa anual (%)"),
                                             QStringLiteral("percent_outlined"), QStringLiteral("Máx. 20")),
                                    decorate(Field::fechaBaja, QStringLiteral("Fecha de baja (opcional)"),
                                             QStringLiteral("event_busy_outlined"),
                                             QStringLiteral("AAAA-MM-DD — deprecia hasta ese mes"), m_bajaCalendar)},
                                   12));

    addStandardFooter();
    // prepareTrash and deactivateRecord dereference m_vehiculo, so the bin button exists only for
    // a stored vehicle.
    if (m_vehiculo)
        addStandardTrashButton();

    // Field events.
    connect(placa, &QLineEdit::textEdited, this, [this](const QString &text) {
        setFieldError(Field::placa, std::nullopt);
        m_controller.onPlacaChanged(text);
    });
    connect(m_consultar, &QToolButton::clicked, this,
            [this] { startDetached(lookupPlacaNow(), QStringLiteral("[VehiculoSheet]")); });
    for (int i = 1; i < fieldCount; ++i) {
        const Field f = Field(i);
        // textEdited comes from the user's input and not from setText, so values written by a
        // lookup do not mark a field as edited.
        connect(field(f), &QLineEdit::textEdited, this, [this, f] {
            if (const std::optional<Prefillable> p = prefillableOf(f)) {
                // Emptying a field by hand counts as an edit too: a later lookup neither fills it
                // again nor clears it.
                m_edited[*p] = true;
                m_prefilled[*p] = false;
            }
            setFieldError(f, std::nullopt);
        });
    }
    connect(&m_controller, &VehiculosController::changed, this, &VehiculoSheetForm::onControllerChanged);
    // The count of ended lookups is the baseline for this form. If 3 had ended when it opened, the
    // result is ignored until the count reaches 4.
    m_lookupsEndedAtOpen = m_controller.placaLookupsEnded();
    // A lookup may already be running at this point, so the ring or the button is chosen now and
    // not at the next notification.
    m_placaTrailing->setCurrentWidget(m_controller.placaLoading() ? static_cast<QWidget *>(m_lookupRing) : m_consultar);

    // Tab order follows the page.
    for (int i = 0; i + 1 < fieldCount; ++i)
        setTabOrder(field(Field(i)), field(Field(i + 1)));
}

VehiculoSheetForm::~VehiculoSheetForm()
{
    // The plate's focus-out while the children go must not reach a form half destroyed.
    field(Field::placa)->removeEventFilter(this);
}

// Besides building the labelled field, this enters it in m_decorations. fieldError and
// setFieldError use that entry without a null check, so each field needs its decoration before
// either is called for it.
KorvanLabeledField *VehiculoSheetForm::decorate(Field which, const QString &label, const QString &icon,
                                                const QString &hint, QWidget *suffix)
{
    QLineEdit *edit = field(which);
    edit->setAccessibleName(label);
    KorvanLabeledField *decorated = moduleMasterSheetInputDecoration(
        edit, label, {.hintText = hint, .prefixIcon = icon, .suffixIcon = suffix});
    m_decorations.at(size_t(which)) = decorated;
    return decorated;
}

QToolButton *VehiculoSheetForm::calendarButton(Field which)
{
    QToolButton *button = trailingIconButton(QStringLiteral("calendar_month_outlined"), QStringLiteral("Elegir fecha"));
    connect(button, &QToolButton::clicked, this,
            [this, which] { startDetached(pickDateInto(which), QStringLiteral("[VehiculoSheet]")); });
    return button;
}

// Maps a field to its slot in m_edited and m_prefilled; fields a lookup does not fill have none.
// The fields and values arrays in applyLookupIfNeeded use the same slots by position, so a new
// entry must be added in all three places in the same order.
std::optional<VehiculoSheetForm::Prefillable> VehiculoSheetForm::prefillableOf(Field which)
{
    switch (which) {
    case Field::marca:
        return pMarca;
    case Field::modelo:
        return pModelo;
    case Field::anio:
        return pAnio;
    case Field::tipo:
        return pTipo;
    case Field::constancia:
        return pConstancia;
    default:
        return std::nullopt;
    }
}

std::optional<QString> VehiculoSheetForm::fieldError(Field which) const
{
    // The decoration holds "no error" as an empty text, which is turned back into none here.
    const QString text = m_decorations.at(size_t(which))->errorText();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void VehiculoSheetForm::setFieldError(Field which, const std::optional<QString> &message)
{
    KorvanLabeledField *decorated = m_decorations.at(size_t(which));
    // This runs on each keystroke, mostly with nothing to change, so the decoration is touched
    // only when the message differs.
    if (decorated->errorText() != message.value_or(QString()))
        decorated->setErrorText(message.value_or(QString()));
}

bool VehiculoSheetForm::showsLookupRunning() const
{
    return m_placaTrailing->currentWidget() == m_lookupRing;
}

// Stored in kilograms, shown in tonnes: 12500 reads 12.5, and writeRecord multiplies by 1000 on
// the way back. No value gives an empty field.
QString VehiculoSheetForm::capacidadText(const std::optional<Decimal> &kg)
{
    return kg ? shortestText(kg->toDouble() / 1000.0) : QString();
}

QString VehiculoSheetForm::costoText(const std::optional<Decimal> &costo)
{
    return costo ? shortestText(costo->toDouble()) : QString();
}

QString VehiculoSheetForm::tasaText(const std::optional<Decimal> &tasa)
{
    // The same default that writeRecord sends when the field is empty, so what is shown and what
    // is saved agree.
    if (!tasa)
        return QStringLiteral("20");
    // Worked out in binary floating point as the service's figures are, so a
    // stored 0.07 reads 7.00 and 0.2 reads 20.
    const double percent = tasa->toDouble() * 100.0;
    // Whole percentages lose their decimals, others get exactly two: a stored 0.125 gives 12.5 and
    // reads 12.50.
    if (percent == std::floor(percent))
        return QLocale::c().toString(percent, 'f', 0);
    return QLocale::c().toString(percent, 'f', 2);
}

// Reads a date or a date with a time, and gives none for anything else, empty text included. A
// text with a time yields the day as written, without a change of zone.
std::optional<QDate> VehiculoSheetForm::readDate(const QString &text)
{
    // Ten characters are the length of AAAA-MM-DD, so 2024-5-1 is refused here.
    if (text.size() < 10)
        return std::nullopt;
    if (const QDate date = QDate::fromString(text, Qt::ISODate); date.isValid())
        return date;
    if (const QDateTime instant = QDateTime::fromString(text, Qt::ISODate); instant.isValid())
        return instant.date();
    return std::nullopt;
}

void VehiculoSheetForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the sheet is hidden and shown. Clearing a second time would
    // throw away the result of a lookup made in this form, so only the first one counts.
    if (m_started)
        return;
    m_started = true;
    // A new vehicle starts without what an earlier lookup left, after the first frame.
    if (!m_vehiculo)
        QTimer::singleShot(0, this, [this] {
            if (!isClosed())
                m_controller.clearPlacaLookup();
        });
}

bool VehiculoSheetForm::eventFilter(QObject *watched, QEvent *event)
{
    // Once the form is closed, the focus leaving the plate must not start another lookup, so the
    // event only goes to the base class.
    if (watched != field(Field::placa) || isClosed())
        return RegisterSheetForm::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // The text is rewritten before the lookup; the event then continues to the line edit,
        // which needs its focus-out to update itself.
        applyPlacaDisplayForm();
        startDetached(lookupPlacaNow(), QStringLiteral("[VehiculoSheet]"));
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter completes the plate and moves on (leaving the field looks it up); it
            // never reaches the sheet's default button.
            applyPlacaDisplayForm();
            // Rewriting the text from code does not emit textEdited, so the controller is told the
            // final plate here. The focus change that follows raises the focus-out branch above,
            // which starts the lookup.
            m_controller.onPlacaChanged(field(Field::placa)->text());
            field(Field::nombre)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return RegisterSheetForm::eventFilter(watched, event);
}

void VehiculoSheetForm::applyPlacaDisplayForm()
{
    QLineEdit *placa = field(Field::placa);
    // A text that does not normalise stays as typed, so the user can go on correcting it.
    if (!TextNormalizers::normPlaca(placa->text()))
        return;
    const QString display = TextNormalizers::placaDisplay(placa->text()).value_or(placa->text());
    // setText clears the undo history and moves the caret, so a plate already in display form is
    // left alone.
    if (display != placa->text()) {
        placa->setText(display);
        placa->setCursorPosition(int(display.size()));
    }
}

QCoro::Task<void> VehiculoSheetForm::lookupPlacaNow()
{
    const std::optional<QString> canonical = TextNormalizers::normPlaca(field(Field::placa)->text());
    // An incomplete plate ends quietly here, without a request or an error; the message for it
    // comes from checkBeforeSave.
    if (!canonical || isClosed())
        co_return;
    // The controller keeps the state; the sheet follows it through its notifications.
    QCoro::Task<std::optional<PlacaLookupResult>> lookup = m_controller.lookupPlaca(*canonical);
    // No member is used past this point, so unlike pickDateInto this needs no AliveGuard for a
    // form that goes away while the lookup runs.
    co_await std::move(lookup);
}

// The signal does not say what changed, so the whole lookup state is read anew each time. The same
// result can therefore arrive here repeatedly, and applyLookupIfNeeded has to act on it only once.
void VehiculoSheetForm::onControllerChanged()
{
    if (isClosed())
        return;
    const bool running = m_controller.placaLoading();
    m_placaTrailing->setCurrentWidget(running ? static_cast<QWidget *>(m_lookupRing) : m_consultar);
    applyLookupIfNeeded();
}

// Brings the prefillable fields in line with the controller's last lookup. A result fills them
// once per plate, a failure empties them once per plate; m_appliedPlaca and m_clearedPlaca
// remember which plate was dealt with last.
void VehiculoSheetForm::applyLookupIfNeeded()
{
    const std::optional<QString> canonical = TextNormalizers::normPlaca(field(Field::placa)->text());
    // What the controller held before this sheet opened belongs to another form.
    if (!canonical || m_controller.placaLoading() || m_controller.placaLookupsEnded() <= m_lookupsEndedAtOpen)
        return;
    const std::optional<PlacaLookupResult> &result = m_controller.placaResult();
    const std::array<Field, prefillableCount> fields{Field::marca, Field::modelo, Field::anio, Field::tipo,
                                                     Field::constancia};
    if (!result) {
        // Three cases leave the fields alone: the vehicle's own stored plate, whose data must
        // survive a failed lookup; an absent result without an error; and a plate whose failure
        // has already been handled.
        if (canonical == m_storedPlaca || !m_controller.placaError() || canonical == m_clearedPlaca)
            return;
        // A failed lookup for a new plate takes back what a lookup put in; what the user typed stays.
        for (int p = 0; p < prefillableCount; ++p) {
            if (m_prefilled[p] && !m_edited[p])
                field(fields[p])->clear();
            // Cleared for edited fields as well, since their text now belongs to the user.
            m_prefilled[p] = false;
        }
        m_clearedPlaca = canonical;
        // The plate that filled them may come back and fill them again.
        m_appliedPlaca.reset();
        return;
    }
    // The user may have typed another plate while the lookup ran: a result for ABC-123 is dropped
    // when the field now holds XYZ-789. A result that names no plate is taken as an answer to the
    // current one.
    if (!result->placa.isEmpty() && TextNormalizers::normPlaca(result->placa).value_or(result->placa) != *canonical)
        return;
    // Without this, any later notification from the controller would write the same values again.
    if (canonical == m_appliedPlaca)
        return;
    const std::array<QString, prefillableCount> values{result->marca, result->modelo,
                                                       result->anio ? QString::number(*result->anio) : QString(),
                                                       result->tipo, result->constancia};
    for (int p = 0; p < prefillableCount; ++p) {
        // An empty value in the result leaves the field as it is. Stored values of an existing
        // vehicle do not count as edited, so the lookup of a changed plate replaces them.
        if (m_edited[p] || values[p].isEmpty())
            continue;
        field(fields[p])->setText(values[p]);
        m_prefilled[p] = true;
        setFieldError(fields[p], std::nullopt);
    }
    // Each outcome forgets the other's plate. If A fills the fields, B fails and empties them, and
    // A is entered again, A is no longer the applied plate and fills them once more; a later
    // failure of B then clears again.
    m_appliedPlaca = canonical;
    m_clearedPlaca.reset();
}

QCoro::Task<void> VehiculoSheetForm::pickDateInto(Field which)
{
    if (isClosed())
        co_return;
    // The picker stays open for as long as the user likes, and the form can be destroyed
    // meanwhile; the guard is made before the wait to notice that.
    const AliveGuard alive(this);
    KorvanDatePickerOptions options;
    // An empty or unreadable text opens the picker on today.
    options.initial = readDate(field(which)->text().trimmed()).value_or(todayLocal());
    options.first = QDate(1990, 1, 1);
    options.last = lastSelectableDate();
    const std::optional<QDate> picked = co_await pickKorvanDate(this, options);
    // The guard is tested first, because isClosed() would already read the destroyed form. A
    // cancelled picker leaves the text as it was.
    if (!alive || isClosed() || !picked)
        co_return;
    field(which)->setText(KorvanDatePicker::isoText(*picked));
    // setText does not emit textEdited, so the handler that normally removes the error does not
    // run.
    setFieldError(which, std::nullopt);
}

// Collects the errors of all fields before showing them, so the user sees everything wrong at
// once. Returns true only when no field has an error; the plate is rewritten only in that case.
bool VehiculoSheetForm::checkBeforeSave()
{
    std::array<std::optional<QString>, fieldCount> errors{};
    const auto text = [this](Field f) { return field(f)->text().trimmed(); };
    const auto error = [&errors](Field f) -> std::optional<QString> & { return errors.at(size_t(f)); };

    const QString placa = text(Field::placa);
    if (placa.isEmpty())
        error(Field::placa) = QStringLiteral("La placa es obligatoria");
    else if (!TextNormalizers::normPlaca(placa))
        error(Field::placa) = QStringLiteral("La placa debe tener 6 caracteres (letras/números). Ej: X5I-812 o X5I812");

    const std::pair<Field, QString> required[] = {{Field::nombre, QStringLiteral("Nombre vehículo")},
                                                  {Field::marca, QStringLiteral("Marca")},
                                                  {Field::modelo, QStringLiteral("Modelo")},
                                                  {Field::tipo, QStringLiteral("Tipo")}};
    for (const auto &[f, name] : required) {
        const QString value = text(f);
        if (value.isEmpty())
            error(f) = name + QStringLiteral(" es obligatorio");
        else if (value.size() > kMaxTextLength)
            error(f) = name + QStringLiteral(" excede 100 caracteres");
    }

    if (const QString anio = text(Field::anio); !anio.isEmpty()) {
        bool ok = false;
        // The validator admits digits of any length, so the conversion can still fail by overflow,
        // as with 99999999999.
        const int year = anio.toInt(&ok);
        if (!ok)
            error(Field::anio) = QStringLiteral("El año debe ser un número válido");
        else if (year < 1900 || year > 2100)
            error(Field::anio) = QStringLiteral("El año debe estar entre 1900 y 2100");
    }

    const QString constancia = text(Field::constancia);
    if (constancia.isEmpty())
        error(Field::constancia) = QStringLiteral("La constancia es obligatoria");
    else if (!TextNormalizers::normConstanciaMTC(constancia))
        error(Field::constancia) = QStringLiteral("La constancia debe tener exactamente 12 caracteres (letras/números)");

    // Capacity and cost judge their own text by the rule given in the constructor and hand over
    // the finished message.
    error(Field::capacidad) = m_capacidad->reading().error;
    error(Field::costo) = m_costo->reading().error;

    const QString formato = QStringLiteral("Usa formato AAAA-MM-DD");
    const QString inicio = text(Field::inicioUso);
    const std::optional<QDate> inicioDate = readDate(inicio);
    if (!inicio.isEmpty() && !inicioDate)
        error(Field::inicioUso) = formato;

    // An empty rate passes because writeRecord puts 20 in its place. Otherwise 0 is refused, 20 is
    // accepted and 20.01 is refused.
    if (const QString tasa = text(Field::tasa); !tasa.isEmpty()) {
        const std::optional<Decimal> value = parseCantidad(tasa);
        if (!value)
            error(Field::tasa) = QStringLiteral("La tasa debe ser un número válido");
        else if (*value <= Decimal() || *value > Decimal::fromInteger(20))
            error(Field::tasa) = QStringLiteral("La tasa debe ser mayor a 0 y máximo 20%");
    }

    const QString baja = text(Field::fechaBaja);
    // The order of the two dates is compared only when both can be read; the same day for both is
    // allowed.
    const std::optional<QDate> bajaDate = readDate(baja);
    if (!baja.isEmpty() && !bajaDate)
        error(Field::fechaBaja) = formato;
    else if (bajaDate && inicioDate && *bajaDate < *inicioDate)
        error(Field::fechaBaja) = QStringLiteral("No puede ser anterior al inicio de uso");

    bool failed = false;
    for (int i = 0; i < fieldCount; ++i) {
        // Fields without an error are set too, which removes messages left from an earlier
        // attempt.
        setFieldError(Field(i), errors.at(size_t(i)));
        failed = failed || errors.at(size_t(i)).has_value();
    }
    if (failed)
        return false;
    // writeRecord reads the plate from the field, so the display form has to be in place before it
    // runs.
    applyPlacaDisplayForm();
    return true;
}

// Builds the input from the field texts and waits for the controller to create or update. It
// reports no bad input itself: a year that does not parse would be sent as 0 and a bad rate as 20,
// hence the need for checkBeforeSave first.
QCoro::Task<void> VehiculoSheetForm::writeRecord()
{
    const AliveGuard alive(this);
    const auto text = [this](Field f) { return field(f)->text().trimmed(); };
    VehiculoInput input;
    input.placa = text(Field::placa);
    input.nombreVehiculo = text(Field::nombre);
    input.marca = text(Field::marca);
    input.modelo = text(Field::modelo);
    if (const QString anio = text(Field::anio); !anio.isEmpty())
        input.anio = anio.toInt();
    input.tipo = text(Field::tipo);
    input.constancia = text(Field::constancia);
    // Tonnes back to kilograms, in decimal arithmetic: 12.5 becomes 12500. An empty field leaves
    // the capacity unset.
    if (const std::optional<Decimal> tonnes = m_capacidad->value())
        input.capacidadKg = *tonnes * 1000;
    input.costoAdquisicionSinIgv = m_costo->value();
    input.fechaInicioUso = emptyToNull(text(Field::inicioUso));
    const QString tasa = text(Field::tasa);
    const Decimal percent = tasa.isEmpty() ? Decimal::fromInteger(20) : parseCantidad(tasa).value_or(Decimal::fromInteger(20));
    // The field holds a percentage and the record a fraction: 20 is sent as 0.2, which tasaText
    // turns back into 20.
    input.tasaDepreciacionAnual = Decimal::fromDouble(percent.toDouble() / 100.0);
    input.fechaBaja = emptyToNull(text(Field::fechaBaja));

    const bool isNew = !m_vehiculo;
    QCoro::Task<void> write = isNew ? m_controller.createVehiculo(input)
                                    : m_controller.updateVehiculo(m_vehiculo->idVehiculo, input);
    // An exception from the write leaves the coroutine here, so closeWith is not reached and the
    // sheet does not report a save that failed.
    co_await std::move(write);
    if (!alive || isClosed())
        co_return;
    m_sheet.closeWith(isNew ? TerceroSheetResult::saved : TerceroSheetResult::updated);
}

// A save error has no field of its own, so it appears under the plate. It goes away with the next
// edit of the plate or the next check.
void VehiculoSheetForm::showSaveError(const QString &message)
{
    setFieldError(Field::placa, message);
}

// Decides whether the move to the bin goes ahead, and with which end date. False means the user
// cancelled the picker or the form went away meanwhile.
QCoro::Task<bool> VehiculoSheetForm::prepareTrash()
{
    // A date picked in an earlier attempt must not be sent with this one.
    m_fechaBajaPapelera.reset();
    // The stored vehicle decides, not the fields.
    const Vehiculo &v = *m_vehiculo;
    const std::optional<QDate> inicio = readDate(v.fechaInicioUso.value_or(QString()));
    // Without a positive cost and a readable start of use there is no depreciation to end, so the
    // vehicle goes to the bin without a question and without a date.
    if (!v.costoAdquisicionSinIgv || *v.costoAdquisicionSinIgv <= Decimal() || !inicio)
        co_return true;
    const AliveGuard alive(this);
    const QDate today = todayLocal();
    // The picker proposes the end of the current month: on 10 February 2024 that is 29 February.
    const QDate endOfMonth(today.year(), today.month(), today.daysInMonth());
    KorvanDatePickerOptions options;
    options.first = *inicio;
    // A start of use in the future would put the proposed day before the first one allowed, so the
    // start itself is proposed.
    options.initial = endOfMonth < *inicio ? *inicio : endOfMonth;
    // Keeps the range from ending before it begins when the start of use lies beyond the usual
    // last day.
    options.last = std::max(lastSelectableDate(), *inicio);
    options.helpText = QStringLiteral("Fecha de baja (fin de la depreciación)");
    options.confirmLabel = QStringLiteral("Enviar a papelera");
    const std::optional<QDate> picked = co_await pickKorvanDate(this, options);
    if (!alive || isClosed() || !picked)
        co_return false;
    m_fechaBajaPapelera = KorvanDatePicker::isoText(*picked);
    co_return true;
}

QCoro::Task<void> VehiculoSheetForm::deactivateRecord()
{
    // The date is the one prepareTrash left, or none if it did not ask; deactivateRecord must run
    // after it.
    QCoro::Task<void> bin = m_controller.deactivateVehiculo(m_vehiculo->idVehiculo, m_fechaBajaPapelera);
    co_await std::move(bin);
}

void VehiculoSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(TerceroSheetResult::deleted);
}

ModuleSheet<TerceroSheetResult> *openVehiculoSheet(QWidget *context, VehiculosController &controller,
                                                   std::optional<Vehiculo> vehiculo,
                                                   std::function<void(std::optional<TerceroSheetResult>)> done)
{
    ModuleSheetOptions options;
    options.heightFactor = KorvanTheme::moduleMasterSheetIsPhoneLayout(context) ? 0.92 : 0.84;
    // The lambda captures by reference and moves vehiculo out, so it may be called only once and
    // only before this function returns.
    auto makeForm = [&](ModuleSheet<TerceroSheetResult> &sheet) {
        return new VehiculoSheetForm(controller, std::move(vehiculo), sheet);
    };
    return openSheet<TerceroSheetResult, &RegisterSheetFrame::savingChanged>(context, {options}, makeForm, std::move(done));
}
