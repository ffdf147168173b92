/*
 * Edits one route point as three cascading ubigeo lists plus a place text, and turns a complete
 * choice into a resolved pick. A user's choice goes through onChosen to commitUbigeo, which stores
 * the result in m_value and reports it through m_frames, after the event that caused it. A value
 * from the owner enters by setValue, which fills the cascade without a report. Both routes raise
 * m_generation when the place changes, so an answer awaited across a newer change is dropped. The
 * inputs follow m_resolviendo through applyEnabled, and the texts are redrawn from the current
 * state by refreshHeader.
 */
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/lookups/ubigeo_cascade.h"
#include "features/modules/facturacion/base/domain/guia_post_frame_queue.h"
#include "features/modules/facturacion/ui/shared/facturacion_fold.h"
#include "features/registers/ui/register_ubigeo_fields.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

using RutaLevel = UbigeoCascade::Level;

// Indexed like `levels` in onCascadeChanged: 0 department, 1 province, 2 district.
const QString kRutaErrorCarga[3] = {QStringLiteral("No se pudieron cargar los departamentos."),
                                    QStringLiteral("No se pudieron cargar las provincias."),
                                    QStringLiteral("No se pudieron cargar los distritos.")};

// Keeps the field's own input and the owner's equal both ways.
void espejarRutaTexto(QLineEdit *own, QLineEdit *owner, bool *syncing)
{
    // The owner's text wins at the start. It is copied before the connections exist, so nothing is
    // written back.
    own->setText(owner->text());
    QObject::connect(own, &QLineEdit::textChanged, owner, [owner, syncing](const QString &text) {
        if (*syncing)
            return;
        *syncing = true;
        // The flag stops the owner's signal from coming back as a setText on the input being typed
        // in, which would move its cursor to the end. It is reached through a raw pointer, so it
        // must live as long as both connections.
        owner->setText(text);
        *syncing = false;
    });
    QObject::connect(owner, &QLineEdit::textChanged, own, [own, syncing](const QString &text) {
        if (*syncing)
            return;
        *syncing = true;
        own->setText(text);
        *syncing = false;
    });
}

// Typed letters become capitals as they are typed.
class RutaMayusculasValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts it, so "00a1" becomes "00A1" instead of being
    // refused. Length is limited by the line edit, not here.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Compares the id and the three names but not the place text: picks that differ only in `lugar`
// count as the same point. Two empty values are equal; an empty one never equals a set one.
bool mismoPuntoRuta(const std::optional<UbigeoPick> &a, const std::optional<UbigeoPick> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->idUbigeo() == b->idUbigeo() && a->departamento() == b->departamento()
           && a->provincia() == b->provincia() && a->distrito() == b->distrito();
}

} // namespace

// The initialisers after `m_options` read the member, because the parameter has been moved from by
// then. This needs m_options to stay declared before the members that use it.
GuiaRutaPuntoField::GuiaRutaPuntoField(UbigeosApi &api, GuiaRutaPuntoFieldOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_resolver(api, m_options.resolveTimeout)
    , m_value(m_options.value)
    , m_placeController(m_options.placeController)
    , m_block(new QWidget(this))
    , m_place(new QLineEdit)
    , m_frames(std::make_unique<GuiaPostFrameQueue>(this))
{
    RegisterUbigeoFieldsOptions listOptions;
    listOptions.stacked = true;
    listOptions.labels[0] = QStringLiteral("Departamento");
    listOptions.labels[1] = QStringLiteral("Provincia");
    listOptions.labels[2] = QStringLiteral("Distrito");
    listOptions.unlisted = UbigeoCascade::Unlisted::clear;
    listOptions.lockWhileLoading = true;
    m_lists = new RegisterUbigeoFields(api, listOptions, m_block);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (m_options.compact) {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("guiaRutaHeader"));
        m_header->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        m_headerIcon = new QLabel(m_header);
        row->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_headerLabel = new QLabel(m_options.title, m_header);
        m_summary = new QLabel(m_header);
        m_summary->setTextFormat(Qt::PlainText);
        m_summary->setWordWrap(true);
        // The width hint is ignored so that a long summary wraps instead of widening the header.
        m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(m_headerLabel);
        texts->addWidget(m_summary);
        row->addLayout(texts, 1);
        m_headerSpinner = new CircularProgressIndicator(18, 2.0, m_header);
        m_arrow = new QLabel(m_header);
        row->addWidget(m_headerSpinner, 0, Qt::AlignVCenter);
        row->addWidget(m_arrow, 0, Qt::AlignVCenter);
        // Clicks are handled in eventFilter, since the header is a plain QWidget.
        m_header->installEventFilter(this);
        column->addWidget(m_header);
    } else {
        m_title = new QLabel(m_options.title, this);
        column->addWidget(m_title);
        // The full mode has no header: the title stands for it.
        m_header = m_title;
    }

    auto *blockColumn = new QVBoxLayout(m_block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(12);
    blockColumn->addWidget(m_lists);
    ModuleMasterSheetInputOptions placeOptions;
    placeOptions.hintText = QStringLiteral("Calle, Nº, urbanización, referencia…");
    m_placeWrap = moduleMasterSheetInputDecoration(m_place, m_options.placeLabel, placeOptions);
    blockColumn->addWidget(m_placeWrap);
    // Compact mode skips this, so the establishment widgets stay null there; applyEnabled,
    // syncCodLocal and setRazonSocial test for that.
    if (!m_options.compact && establecimiento())
        buildEstablecimiento(m_block, blockColumn);
    column->addWidget(m_block);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->hide();
    if (m_options.compact) {
        // Under the header, above the unfolding block.
        column->insertWidget(1, m_errorLabel);
        // Made in compact mode only. A null m_fold is what expanded() reads as permanently open.
        m_fold = new FacturacionFold(m_block, m_options.expandMs);
    } else {
        column->addWidget(m_errorLabel);
    }

    // Only choices made by the user may lead to a resolve and a report; `changed` below merely
    // updates the errors and the header. onChosen takes level 2 as the district, so the enum's
    // order matters.
    connect(m_lists, &RegisterUbigeoFields::chosenByUser, this,
            [this](UbigeoCascade::Level level) { onChosen(int(level)); });
    connect(m_lists->cascade(), &UbigeoCascade::changed, this, [this] { onCascadeChanged(); });
    connect(m_place, &QLineEdit::textChanged, this, [this](const QString &text) {
        // m_placeController is a QPointer, so an owner's input destroyed before this field reads
        // as null here.
        if (m_syncingPlace || !m_placeController)
            return;
        m_syncingPlace = true;
        m_placeController->setText(text);
        m_syncingPlace = false;
        refreshHeader();
    });
    // The owner's text goes in before syncFromPick runs below, so the pick's own place text is
    // used only when the owner's is blank.
    if (m_placeController) {
        m_place->setText(m_placeController->text());
        connect(m_placeController, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_syncingPlace)
                return;
            m_syncingPlace = true;
            m_place->setText(text);
            m_syncingPlace = false;
            refreshHeader();
        });
    }
    followKorvanTheme(this, [this] { refreshHeader(); });
    // The stored place is put in the cascade before the load starts, because bootstrapCascade
    // reads the chosen names from it once the departments are in.
    syncFromPick(m_value);
    applyEnabled();
    startDetached(cargarDepartamentos(), QStringLiteral("[Guias] departamentos"));
}

GuiaRutaPuntoField::~GuiaRutaPuntoField()
{
    stop();
}

// `column` must be a QVBoxLayout: the static_cast that adds the row relies on it. Both controllers
// must be set, which establecimiento() checks before the call.
void GuiaRutaPuntoField::buildEstablecimiento(QWidget *block, QLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (m_options.rucFijo) {
        m_rucFijo = new QLineEdit(m_options.rucFijo->trimmed());
        m_rucFijo->setReadOnly(true);
        m_rucFijo->setFocusPolicy(Qt::NoFocus);
        KorvanLabeledField *fijo = moduleMasterSheetInputDecoration(m_rucFijo, m_options.rucLabel);
        fijo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // With the width hints ignored, the stretches 3 and 2 decide the split: 500 px left after
        // the spacing gives 300 to the RUC and 200 to the code, where minimum widths allow it.
        row->addWidget(fijo, 3, Qt::AlignTop);
    } else {
        m_ruc = new QLineEdit;
        m_ruc->setMaxLength(11);
        // Zero to eleven digits match, so a partial or empty RUC can be typed; its completeness is
        // not checked here.
        m_ruc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,11}")), m_ruc));
        m_ruc->setInputMethodHints(Qt::ImhDigitsOnly);
        espejarRutaTexto(m_ruc, m_options.rucController, &m_syncingPlace);
        KorvanLabeledField *rucWrap = moduleMasterSheetInputDecoration(m_ruc, m_options.rucLabel);
        rucWrap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(rucWrap, 3, Qt::AlignTop);
    }

    // Both editors of the code are built and stacked in one cell; syncCodLocal shows one of them
    // at a time.
    m_codBox = new QComboBox;
    m_codBoxWrap = moduleMasterSheetDropdownDecoration(m_codBox, m_options.codLocalLabel, QString());
    m_codField = new QLineEdit;
    m_codField->setMaxLength(5);
    m_codField->setValidator(new RutaMayusculasValidator(m_codField));
    espejarRutaTexto(m_codField, m_options.codLocalController, &m_syncingPlace);
    m_codFieldWrap = moduleMasterSheetInputDecoration(m_codField, m_options.codLocalLabel);
    auto *cod = new QWidget(block);
    auto *codStack = new QVBoxLayout(cod);
    codStack->setContentsMargins(0, 0, 0, 0);
    codStack->setSpacing(0);
    codStack->addWidget(m_codBoxWrap);
    codStack->addWidget(m_codFieldWrap);
    cod->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(cod, 2, Qt::AlignTop);
    // `activated` comes from the user's picks only, so the index set in syncCodLocal does not lead
    // here.
    connect(m_codBox, &QComboBox::activated, this, [this](int i) {
        if (!inputsEnabled())
            return;
        const QString codigo = m_codBox->itemText(i);
        m_options.codLocalController->setText(codigo);
        if (!m_options.onCodLocalChanged)
            return;
        // The code is captured by value, and m_stopped is tested again on delivery because stop()
        // may be called in between.
        m_frames->postTwoFramesLater([this, codigo] {
            if (!m_stopped && m_options.onCodLocalChanged)
                m_options.onCodLocalChanged(codigo);
        });
    });
    connect(m_options.codLocalController, &QLineEdit::textChanged, this, [this] { syncCodLocal(); });
    static_cast<QVBoxLayout *>(column)->addLayout(row);

    m_razon = new QLineEdit;
    m_razon->setReadOnly(true);
    m_razon->setFocusPolicy(Qt::NoFocus);
    m_razonWrap = moduleMasterSheetInputDecoration(m_razon, QStringLiteral("Razón social"));
    column->addWidget(m_razonWrap);
    // These two return early while m_razonWrap or m_codBox is null, so they run after the widgets
    // are made to show what the options hold.
    setRazonSocial(m_options.razonSocial);
    syncCodLocal();
}

void GuiaRutaPuntoField::setRazonSocial(const std::optional<QString> &razonSocial)
{
    m_options.razonSocial = razonSocial;
    if (!m_razonWrap)
        return;
    const QString text = razonSocial.value_or(QString()).trimmed();
    m_razon->setText(text);
    // Shows a long name from its beginning rather than its end.
    m_razon->setCursorPosition(0);
    // A missing or blank name hides the whole field, not just its text.
    m_razonWrap->setVisible(!text.isEmpty());
}

void GuiaRutaPuntoField::setCodLocalOpciones(const std::optional<QStringList> &opciones)
{
    m_options.codLocalOpciones = opciones;
    syncCodLocal();
}

// Brings the code's editor in line with the options and the owner's text. It runs when either
// changes, and does nothing without the establishment row.
void GuiaRutaPuntoField::syncCodLocal()
{
    if (!m_codBox)
        return;
    const QStringList opciones = m_options.codLocalOpciones.value_or(QStringList());
    const bool lista = !opciones.isEmpty();
    m_codBoxWrap->setVisible(lista);
    m_codFieldWrap->setVisible(!lista);
    // The drop-down is made anew by what it shows: set under a blocker.
    const QSignalBlocker blocker(m_codBox);
    QStringList shown;
    for (int i = 0; i < m_codBox->count(); ++i)
        shown << m_codBox->itemText(i);
    // Refilled only when the entries differ, so a mere change of the code keeps the items.
    // Refilling may select an entry by itself, which the index set below then corrects.
    if (shown != opciones) {
        m_codBox->clear();
        m_codBox->addItems(opciones);
    }
    // A code that is not offered gives -1, which leaves the box without a selection and the
    // owner's text untouched. With "0000" and "0001" offered, " 0001" is trimmed and selects index
    // 1.
    m_codBox->setCurrentIndex(int(opciones.indexOf(m_options.codLocalController->text().trimmed())));
}

// Loads the first list only; cargarDepartamentos also goes on to the lists below a stored place.
QCoro::Task<bool> GuiaRutaPuntoField::loadDepartamentos()
{
    return m_lists->loadDepartamentos();
}

QCoro::Task<void> GuiaRutaPuntoField::cargarDepartamentos()
{
    // Taken before the first wait, because the field may be destroyed during it. `alive` must be
    // tested first afterwards: reading m_stopped already needs a living field.
    const AliveGuard alive(this);
    QCoro::Task<bool> loading = m_lists->loadDepartamentos();
    const bool loaded = co_await std::move(loading);
    if (!alive || m_stopped || !loaded)
        co_return;
    co_await bootstrapCascade();
}

// Loads the lists below a place that is already chosen, top down. A place with only a department
// loads its provinces and stops there.
QCoro::Task<void> GuiaRutaPuntoField::bootstrapCascade()
{
    const AliveGuard alive(this);
    UbigeoCascade *cascade = m_lists->cascade();
    if (!cascade->chosen(RutaLevel::departamento))
        co_return;
    QCoro::Task<bool> provincias = cascade->loadProvincias(true);
    co_await std::move(provincias);
    // The province is read after the wait, not before, since the choice may have changed or been
    // cleared meanwhile.
    if (!alive || m_stopped || !cascade->chosen(RutaLevel::provincia))
        co_return;
    QCoro::Task<bool> distritos = cascade->loadDistritos(true);
    co_await std::move(distritos);
}

// Final: nothing sets m_stopped back to false. Raising the generation also makes a running resolve
// see itself as no longer wanted.
void GuiaRutaPuntoField::stop()
{
    m_stopped = true;
    ++m_generation;
    m_lists->stop();
}

void GuiaRutaPuntoField::syncFromPick(const std::optional<UbigeoPick> &pick)
{
    UbigeoCascade *cascade = m_lists->cascade();
    if (pick) {
        cascade->setChosen(pick->departamento(), pick->provincia(), pick->distrito());
        // Only a blank place is filled, so typed text is not overwritten. The setText passes
        // through the textChanged handler and so reaches the owner's input too. An empty pick
        // clears the lists but leaves the place text.
        if (m_place->text().trimmed().isEmpty() && !pick->lugar().trimmed().isEmpty())
            m_place->setText(pick->lugar().trimmed());
    } else {
        cascade->setChosen(std::nullopt, std::nullopt, std::nullopt);
    }
}

void GuiaRutaPuntoField::setValue(const std::optional<UbigeoPick> &value)
{
    const bool same = mismoPuntoRuta(m_value, value);
    // Stored before the early return, so a pick that differs only in its place text is still the
    // one value() gives.
    m_value = value;
    if (same)
        return;
    // A newer value wins over a choice still being resolved.
    ++m_generation;
    // The superseded commitUbigeo returns without clearing the flag, so it is cleared here;
    // otherwise the inputs would stay disabled.
    if (m_resolviendo) {
        m_resolviendo = false;
        applyEnabled();
    }
    syncFromPick(value);
    refreshHeader();
    // The lower lists are loaded after the current event. If the departments are not in yet, this
    // does nothing, and cargarDepartamentos runs the bootstrap itself when they arrive.
    m_frames->post([this] {
        if (!m_stopped && !m_lists->cascade()->names(RutaLevel::departamento).isEmpty())
            startDetached(bootstrapCascade(), QStringLiteral("[Guias] lugar guardado"));
    });
}

void GuiaRutaPuntoField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    applyEnabled();
}

// Pushes inputsEnabled() to the widgets, so it must run after each change of m_options.enabled or
// m_resolviendo.
void GuiaRutaPuntoField::applyEnabled()
{
    const bool e = inputsEnabled();
    m_lists->setLocked(!e);
    m_lists->setDistritoBusy(m_resolviendo);
    m_place->setEnabled(e);
    if (m_ruc)
        m_ruc->setEnabled(e);
    if (m_codBox)
        m_codBox->setEnabled(e);
    if (m_codField)
        m_codField->setEnabled(e);
    // In full mode m_header is the title, which cannot be clicked and keeps its cursor.
    if (m_options.compact)
        m_header->setCursor(e ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void GuiaRutaPuntoField::onCascadeChanged()
{
    const UbigeoCascade *cascade = m_lists->cascade();
    const RutaLevel levels[] = {RutaLevel::departamento, RutaLevel::provincia, RutaLevel::distrito};
    for (int i = 0; i < 3; ++i) {
        const bool failed = cascade->failed(levels[i]);
        // A load that starts clears the error; one that fails sets its own.
        if (cascade->loading(levels[i]))
            setError(std::nullopt);
        else if (failed && !m_failed[i])
            setError(kRutaErrorCarga[i]);
        // Remembers the state so that only the step from fine to failed sets the message. A later
        // signal with the level still failed does not overwrite an error set since, such as one
        // from a resolve.
        m_failed[i] = failed;
    }
    // Needed even when no error changed, because setError redraws only on a new text while names
    // and loading states also show in the header.
    refreshHeader();
}

void GuiaRutaPuntoField::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    refreshHeader();
}

// A resolved value wins. Without one, the names chosen so far are joined, so a department and a
// province give "Lima · Lima"; with none, the text invites a selection.
QString GuiaRutaPuntoField::summaryText() const
{
    if (m_value)
        return m_value->displayText();
    const UbigeoCascade *cascade = m_lists->cascade();
    QStringList names;
    for (RutaLevel level : {RutaLevel::departamento, RutaLevel::provincia, RutaLevel::distrito}) {
        const QString name = cascade->chosen(level).value_or(QString()).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    if (names.isEmpty())
        return QStringLiteral("Seleccionar ") + m_options.title;
    return names.join(QStringLiteral(" · "));
}

bool GuiaRutaPuntoField::expanded() const
{
    return !m_fold || m_fold->open();
}

void GuiaRutaPuntoField::setExpanded(bool expanded)
{
    if (m_fold)
        m_fold->setOpen(expanded);
    // The arrow's icon depends on expanded(), so it is redrawn after the fold has taken its new
    // state.
    refreshHeader();
}

bool GuiaRutaPuntoField::eventFilter(QObject *watched, QEvent *event)
{
    if (m_options.compact && watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && inputsEnabled())
            setExpanded(!expanded());
        // The release is consumed for every button and also while the inputs are disabled; in
        // those cases the fold stays as it is.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GuiaRutaPuntoField::onChosen(int level)
{
    // Makes any resolve still running outdated before the new choice is handled.
    ++m_generation;
    if (level < 2) {
        // The cascade cleared what lies below and loads the next list.
        m_value.reset();
        setError(std::nullopt);
        notifyUbigeoChanged(std::nullopt, std::nullopt);
        refreshHeader();
        return;
    }
    const UbigeoCascade *cascade = m_lists->cascade();
    // A district without both upper levels cannot be resolved, so it is reported as incomplete.
    if (cascade->chosenCount() < 3) {
        notifyUbigeoChanged(std::nullopt, std::nullopt);
        return;
    }
    // The generation just raised travels with the names, which lets commitUbigeo tell later
    // whether this is still the latest choice.
    startDetached(commitUbigeo(m_generation, cascade->chosen(RutaLevel::departamento).value_or(QString()),
                               cascade->chosen(RutaLevel::provincia).value_or(QString()),
                               cascade->chosen(RutaLevel::distrito).value_or(QString())),
                  QStringLiteral("[Guias] ubigeo del punto"));
}

// The names are taken by value because the coroutine goes on after the caller's temporaries are
// gone.
QCoro::Task<void> GuiaRutaPuntoField::commitUbigeo(int generation, QString departamento, QString provincia,
                                                   QString distrito)
{
    const AliveGuard alive(this);
    // A copy in the coroutine's own frame, so the resolve does not depend on a member of a field
    // that may be destroyed during the wait.
    const UbigeoResolver resolver = m_resolver;
    const QPointer<GuiaRutaPuntoField> self(this);
    // Holds a QPointer instead of `this`, so it can be asked after the field is gone and then
    // answers false.
    const std::function<bool()> stillWanted = [self, generation] { return self && generation == self->m_generation; };
    m_resolviendo = true;
    setError(std::nullopt);
    applyEnabled();

    std::optional<UbigeoRecord> record;
    // Failures are only noted inside the catches and shown after the generation test, so an
    // outdated one never reaches the user.
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<UbigeoRecord>> resolving =
            resolver.recordOf(departamento, provincia, distrito, stillWanted);
        record = co_await std::move(resolving);
    } catch (const CancelledException &) {
        // Own catch: a newer choice supersedes this resolve, and a time-out is told apart.
        co_return;
    } catch (const TimeoutException &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Error al resolver el ubigeo.");
    }
    // A later choice, a value set by the owner or a stop: this answer is old.
    if (!alive || m_stopped || generation != m_generation)
        co_return;
    // Only the latest resolve gets this far, so it cannot unlock the inputs while a newer one is
    // running.
    m_resolviendo = false;
    applyEnabled();
    // An answer without a record counts as a failure too; having no message of its own, it gets
    // the general text.
    if (failure || !record) {
        setError(failure.value_or(QStringLiteral("No se pudo resolver el ubigeo.")));
        notifyUbigeoChanged(std::nullopt, std::nullopt);
        co_return;
    }
    // The names come from the resolved record, not from the lists. The place is read after the
    // wait, so text the owner wrote meanwhile is included.
    const UbigeoPick pick(record->departamento, record->provincia, record->distrito, m_place->text().trimmed(),
                          record->idUbigeo);
    m_value = pick;
    refreshHeader();
    notifyUbigeoChanged(record->codigoUbigeo, pick);
}

void GuiaRutaPuntoField::notifyUbigeoChanged(const std::optional<QString> &codigo,
                                             const std::optional<UbigeoPick> &pick)
{
    // Both values are captured by copy, since the call runs after this function has returned.
    // onUbigeoChanged hears every report, nones included; onChanged follows it only when code and
    // pick are both present.
    m_frames->post([this, codigo, pick] {
        if (m_stopped)
            return;
        if (m_options.onUbigeoChanged)
            m_options.onUbigeoChanged(pick, codigo);
        if (pick && codigo && m_options.onChanged)
            m_options.onChanged(*codigo, *pick);
    });
}

// Redraws everything that depends on the value, error, cascade, fold or theme. It keeps no state
// of its own, so it can be called after any change.
void GuiaRutaPuntoField::refreshHeader()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    const UbigeoCascade *cascade = m_lists->cascade();
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    theme.text.bodySmall.withHeight(1.3).withColor(s.error).applyTo(m_errorLabel);
    if (m_title)
        theme.text.titleSmall.withWeight(700).withColor(s.primary).applyTo(m_title);
    const bool distrito = cascade->chosen(RutaLevel::distrito).has_value();
    // Full mode ends here: the header's icon, labels, spinner and arrow used below exist only in
    // compact mode.
    if (!m_options.compact) {
        m_placeWrap->setVisible(true);
        return;
    }
    // The place field follows the district in compact mode.
    m_placeWrap->setVisible(distrito);
    // The id selector keeps the border and background off the labels inside the header. HexArgb
    // gives #AARRGGBB, so the theme's alpha is kept.
    m_header->setStyleSheet(QStringLiteral("#guiaRutaHeader { background: %1; border-radius: 12px; border: 1px solid %2; }")
                                .arg(s.surface.name(QColor::HexArgb), (m_error ? s.error : s.outlineVariant).name(QColor::HexArgb)));
    m_headerIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("location_city_outlined"), 20, s.onSurfaceVariant,
                                                  devicePixelRatioF()));
    theme.text.labelSmall.withColor(m_error ? s.error : s.onSurfaceVariant).applyTo(m_headerLabel);
    // The summary is dimmed only while it shows the invitation to select; a department alone is
    // enough for the normal colour.
    const bool vacio = !m_value && !cascade->chosen(RutaLevel::departamento);
    theme.text.bodyMedium.withColor(vacio ? s.onSurfaceVariant : s.onSurface).applyTo(m_summary);
    m_summary->setText(summaryText());
    // True only for a first load: a reload with names already listed keeps the arrow. Spinner and
    // arrow take turns, so one of them is visible at a time.
    const bool cargando = cascade->loading(RutaLevel::departamento) && cascade->names(RutaLevel::departamento).isEmpty();
    m_headerSpinner->setVisible(cargando);
    m_arrow->setVisible(!cargando);
    const QString icon = expanded() ? QStringLiteral("expand_less_rounded") : QStringLiteral("expand_more_rounded");
    m_arrow->setPixmap(MaterialIcons::icon(icon, s.onSurfaceVariant).pixmap(20, 20));
}
