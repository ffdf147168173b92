/*
 * Joins three drop-downs to a UbigeoCascade, which holds the names and choices, while the widget
 * keeps just its saving, locked, busy and stopped flags. A user's choice goes from box to cascade;
 * the cascade's changed signal, like a change of the saving, locked or busy flag, runs sync(),
 * which copies names, choices, spinners and enabled states back into the boxes. Places that come
 * as a code or as names reach the cascade through chooseAll(). Those coroutines may outlast the
 * widget or its stop(), so after a wait they test both before they touch a member again.
 */
#include "features/registers/ui/register_ubigeo_fields.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/lookups/ubigeos_api.h"
#include "features/registers/ui/register_sheet_form.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A drop-down with a small spinner at its end while its options load.
CircularProgressIndicator *addUbigeoLoadingSpinner(QComboBox *box)
{
    // The layout sits on the combo box itself, so the spinner lies over it as a child; the right
    // margin of 30 holds it clear of the drop-down arrow.
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 30, 0);
    row->addStretch(1);
    auto *spinner = new CircularProgressIndicator(16, 2.0, box);
    spinner->hide();
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    return spinner;
}

// Drops a leading "Exception: " (11 characters), so that "Exception: Código ubigeo inválido."
// becomes "Código ubigeo inválido."; other texts pass unchanged.
QString ubigeoRefusalText(const std::exception_ptr &error)
{
    QString text = describeException(error);
    if (text.startsWith(QLatin1String("Exception: ")))
        text = text.mid(11);
    return text;
}

} // namespace

RegisterUbigeoFields::RegisterUbigeoFields(UbigeosApi &api, QWidget *parent)
    : RegisterUbigeoFields(api, RegisterUbigeoFieldsOptions{}, parent)
{
}

// Members are initialised in the order the class declares them, so m_cascade reads
// options.unlisted before options is moved into m_options.
RegisterUbigeoFields::RegisterUbigeoFields(UbigeosApi &api, RegisterUbigeoFieldsOptions options, QWidget *parent)
    : QWidget(parent)
    , m_resolver(api)
    , m_cascade(new UbigeoCascade(api.cascadeCatalogue(), {.unlisted = options.unlisted}, this))
    , m_options(std::move(options))
{
    // The casts give both branches one type, which the conditional operator needs.
    QBoxLayout *lists = m_options.stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                          : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(m_options.stacked ? 12 : 8);
    const QString *labels = m_options.labels;
    for (int i = 0; i < 3; ++i) {
        auto *box = new QComboBox;
        // Three equal shares of whatever width the sheet has; long names are cut.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(0);
        // Ignored drops the box's own width hint, so a long name in one list cannot push the other
        // two out of their shares; stacked, the box has the row to itself and expands.
        box->setSizePolicy(m_options.stacked ? QSizePolicy::Expanding : QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto *field = new KorvanLabeledField(box);
        field->setLabelText(labels[i]);
        box->setAccessibleName(labels[i]);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lists->addWidget(field, 1);
        m_boxes[i] = box;
    }
    for (int i = 0; i < 3; ++i)
        m_spinners[i] = addUbigeoLoadingSpinner(m_boxes[i]);

    // activated comes from the user's choice and not from setCurrentIndex(), so what sync() shows
    // is not reported as chosenByUser. The cascade is told before the signal goes out.
    connect(departamentoBox(), &QComboBox::activated, this,
            [this](int i) {
                m_cascade->chooseDepartamento(departamentoBox()->itemText(i));
                emit chosenByUser(Level::departamento);
            });
    connect(provinciaBox(), &QComboBox::activated, this,
            [this](int i) {
                m_cascade->chooseProvincia(provinciaBox()->itemText(i));
                emit chosenByUser(Level::provincia);
            });
    connect(distritoBox(), &QComboBox::activated, this,
            [this](int i) {
                m_cascade->chooseDistrito(distritoBox()->itemText(i));
                emit chosenByUser(Level::distrito);
            });
    connect(m_cascade, &UbigeoCascade::changed, this, &RegisterUbigeoFields::sync);
    // m_boxes and m_spinners have no initial value, so sync() can run only once both loops have
    // filled them.
    sync();
}

QCoro::Task<bool> RegisterUbigeoFields::loadDepartamentos()
{
    return m_cascade->loadDepartamentos();
}

// Tells its callers whether to fall back to the names. A failed lookup counts as no record, and a
// closed or stopped form gives false too, so after false they must test alive and stopped() again
// before going on.
QCoro::Task<bool> RegisterUbigeoFields::chooseFromCode(QString codigo)
{
    const AliveGuard alive(this);
    std::optional<UbigeoRecord> record;
    try {
        record = co_await m_resolver.byCodigo(codigo);
    } catch (...) {
        record.reset();
    }
    // alive comes first: stopped() reads a member, which is gone if the widget was destroyed
    // during the wait.
    if (!alive || stopped() || !record)
        co_return false;
    co_await m_cascade->chooseAll(record->departamento, record->provincia, record->distrito);
    co_return true;
}

QCoro::Task<void> RegisterUbigeoFields::showStored(QString codigo, QString departamento, QString provincia,
                                                   QString distrito)
{
    const AliveGuard alive(this);
    const QString code = codigo.trimmed();
    const bool chosen = co_await chooseFromCode(code);
    if (!alive || stopped() || chosen)
        co_return;
    const QString dep = departamento.trimmed();
    const QString prov = provincia.trimmed();
    const QString dist = distrito.trimmed();
    // Two names out of three are not shown at all; a full set goes to the cascade as stored,
    // without asking the resolver as applyFound() does.
    if (dep.isEmpty() || prov.isEmpty() || dist.isEmpty())
        co_return;
    co_await m_cascade->chooseAll(dep, prov, dist);
}

QCoro::Task<void> RegisterUbigeoFields::applyFound(QString codigo, QString departamento, QString provincia,
                                                   QString distrito)
{
    const AliveGuard alive(this);
    const QString code = codigo.trimmed();
    const QString dep = departamento.trimmed();
    const QString prov = provincia.trimmed();
    const QString dist = distrito.trimmed();
    const bool namesGiven = !dep.isEmpty() && !prov.isEmpty() && !dist.isEmpty();
    // Neither a six-character code nor three names: stop before a list is loaded for it. Code
    // "1501" without a distrito does nothing, while "150101" goes on even without names.
    if (code.size() != 6 && !namesGiven)
        co_return;
    // The departamentos are fetched first if there are none yet. The answer is not tested, so a
    // false one does not stop the attempt by code.
    if (m_cascade->names(Level::departamento).isEmpty()) {
        co_await m_cascade->loadDepartamentos();
        if (!alive || stopped())
            co_return;
    }
    const bool chosen = co_await chooseFromCode(code);
    if (!alive || stopped() || chosen || !namesGiven)
        co_return;
    try {
        // Named: gcc 12 destroys a callable that is a temporary inside a co_await twice.
        const std::function<bool()> wanted = [alive, this] { return alive && !stopped(); };
        QCoro::Task<std::optional<UbigeoRecord>> resolving = m_resolver.recordOf(dep, prov, dist, wanted);
        const std::optional<UbigeoRecord> record = co_await std::move(resolving);
        if (!alive || stopped() || !record)
            co_return;
        co_await m_cascade->chooseAll(record->departamento, record->provincia, record->distrito);
    } catch (...) {
        // The location stays as it was.
    }
}

std::optional<QString> RegisterUbigeoFields::incompleteMessage() const
{
    // Zero passes as well as three: two chosen levels give the message, none gives nullopt.
    const int chosen = m_cascade->chosenCount();
    if (chosen != 0 && chosen != 3)
        return QStringLiteral("Completa departamento, provincia y distrito.");
    return std::nullopt;
}

QCoro::Task<std::optional<UbigeoRecord>> RegisterUbigeoFields::resolveChosen()
{
    // One or two chosen levels give none too, just as an empty choice does; incompleteMessage() is
    // what tells them apart, so a save has to ask it first.
    if (m_cascade->chosenCount() != 3)
        co_return std::nullopt;
    const QString dep = chosen(Level::departamento).value_or(QString()).trimmed();
    const QString prov = chosen(Level::provincia).value_or(QString()).trimmed();
    const QString dist = chosen(Level::distrito).value_or(QString()).trimmed();
    // The reason is carried out of the handler and thrown after it, so a failure of
    // resolveForSave() reaches the form as RegisterSaveRefused.
    std::optional<QString> refused;
    std::optional<UbigeoRecord> place;
    try {
        place = co_await resolveForSave(dep, prov, dist);
    } catch (...) {
        refused = ubigeoRefusalText(std::current_exception());
    }
    if (refused)
        throw RegisterSaveRefused(*refused);
    co_return place;
}

// Returns a whole place or throws: a missing record and a code that isCodigo() refuses both end in
// AppException, whose text resolveChosen() passes on. Nothing after the wait reads a member, so
// there is no alive test there.
QCoro::Task<UbigeoRecord> RegisterUbigeoFields::resolveForSave(QString departamento, QString provincia, QString distrito)
{
    const AliveGuard alive(this);
    // A closed form sends nothing more.
    const std::function<bool()> wanted = [alive, this] { return alive && !stopped(); };
    QCoro::Task<std::optional<UbigeoRecord>> resolving = m_resolver.recordOf(departamento, provincia, distrito, wanted);
    const std::optional<UbigeoRecord> record = co_await std::move(resolving);
    if (!record)
        throw AppException(QStringLiteral("No se pudo resolver el ubigeo. Revisa departamento, provincia y distrito."));
    const QString code = record->codigoUbigeo.trimmed();
    if (!UbigeoResolver::isCodigo(code))
        throw AppException(QStringLiteral("Código ubigeo inválido."));
    const UbigeoRecord place{record->idUbigeo, code, record->departamento.trimmed(), record->provincia.trimmed(),
                             record->distrito.trimmed()};
    co_return place;
}

void RegisterUbigeoFields::setSaving(bool saving)
{
    m_saving = saving;
    sync();
}

void RegisterUbigeoFields::setLocked(bool locked)
{
    m_locked = locked;
    sync();
}

void RegisterUbigeoFields::setDistritoBusy(bool busy)
{
    m_distritoBusy = busy;
    sync();
}

// One way: nothing sets m_stopped back. A coroutine waiting on the resolver sees it when it
// resumes and leaves the choice alone.
void RegisterUbigeoFields::stop()
{
    m_stopped = true;
    m_cascade->stop();
}

void RegisterUbigeoFields::sync()
{
    const Level levels[] = {Level::departamento, Level::provincia, Level::distrito};
    for (int i = 0; i < 3; ++i) {
        QComboBox *box = m_boxes[i];
        // Refilling would otherwise emit currentIndexChanged for indexes nobody chose.
        const QSignalBlocker blocker(box);
        const QStringList &names = m_cascade->names(levels[i]);
        QStringList shown;
        for (int j = 0; j < box->count(); ++j)
            shown << box->itemText(j);
        // A list with the same names is left in place, so a change of flag does not rebuild it.
        // The tooltip carries the full name, which a narrow box may cut.
        if (shown != names) {
            box->clear();
            box->addItems(names);
            for (int j = 0; j < box->count(); ++j)
                box->setItemData(j, box->itemText(j), Qt::ToolTipRole);
        }
        // The chosen name shows only when the options hold exactly it.
        const std::optional<QString> &choice = m_cascade->chosen(levels[i]);
        // indexOf() gives -1 for a name the list lacks, which blanks the box while the cascade
        // keeps the choice.
        box->setCurrentIndex(choice ? int(names.indexOf(*choice)) : -1);
        m_spinners[i]->setVisible(m_cascade->loading(levels[i]) || (i == 2 && m_distritoBusy));
    }
    // A closed level closes those below it. With a departamento chosen, no provincia, and neither
    // strict, lock nor save, dep and prov are true and dist is false. Strict also asks that a
    // level is not loading and that there are departamentos; saving closes provincia and distrito
    // but leaves departamento open.
    const bool strict = m_options.lockWhileLoading;
    const bool dep = !m_locked && (!strict || (!m_cascade->loading(Level::departamento)
                                               && !m_cascade->names(Level::departamento).isEmpty()));
    const bool prov = dep && chosen(Level::departamento).has_value() && !m_saving
                      && (!strict || !m_cascade->loading(Level::provincia));
    const bool dist = prov && chosen(Level::provincia).has_value() && (!strict || !m_cascade->loading(Level::distrito));
    departamentoBox()->setEnabled(dep);
    provinciaBox()->setEnabled(prov);
    distritoBox()->setEnabled(dist);
}
