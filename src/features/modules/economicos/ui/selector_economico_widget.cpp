/*
 * Lets the user pick one concept for a form by narrowing a loaded list through generic, specific
 * and group, and tells the host through onChanged what the choice resolves to. The first show, or
 * a later change of origen or subtipo, starts load(), which fills m_items, reconciles the
 * selection with them and reports. User picks go through the choose methods, which change the
 * selection, redraw and then report. Both paths rely on matchSeleccion() to turn the three
 * selection texts into a concept, and on refreshView() to derive what is visible from the members.
 * The host may delete the field inside its callback, so after a report members may be touched only
 * if report() returned true.
 */
#include "features/modules/economicos/ui/selector_economico_widget.h"

#include "core/async/async.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Joins option lists inside identity texts, so that the single option "A B" and the two options
// "A" and "B" give different identities.
const QChar kUnitSeparator(0x1F);

// Distinct (exact comparison) and in plain code-unit order.
QStringList distinctSorted(QStringList texts)
{
    // The list was taken by value, so the caller's own list keeps its order and duplicates.
    texts.removeDuplicates();
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Changes the shown text only: a blank option reads as a dash in the menu, while the option lists
// keep the real text that the selection is compared with.
QString itemMenuLabel(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("—") : text;
}

// One label per text in the same order, so a row index in the drop-down is also a valid index into
// the option list it was built from.
QStringList menuLabels(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << itemMenuLabel(t);
    return out;
}

// Trimmed; a blank text is none.
std::optional<QString> nonBlank(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Unlike generics and specifics, blank groups are kept: concepts with groups "X" and "" count as
// two groups, and the blank one sorts first. Having no group is thus a choice of its own.
QStringList gruposDistintos(const QList<EconomicoItem> &items)
{
    QStringList groups;
    for (const EconomicoItem &i : items)
        groups << i.grupo.trimmed();
    return distinctSorted(groups);
}

// A drop-down is rebuilt only when what it shows changed: its identity text
// carries the options and the valid choice.
void showOptions(QComboBox *box, const QString &identity, const QStringList &labels, int current, bool enabled,
                 const QString &hint)
{
    const QSignalBlocker quiet(box);
    // Qt picks the first entry when the hint is emptied with nothing chosen,
    // so the choice is put back after any change of hint.
    const bool hintChanged = box->placeholderText() != hint;
    if (hintChanged)
        box->setPlaceholderText(hint);
    // The identity of the last fill is stored on the box itself. When it matches, the entries and
    // the open row are left alone, so frequent refreshes don't reset the drop-down.
    if (box->property("korvanIdentity").toString() != identity) {
        box->clear();
        box->addItems(labels);
        box->setProperty("korvanIdentity", identity);
        box->setCurrentIndex(current);
    } else if (hintChanged) {
        box->setCurrentIndex(current);
    }
    box->setEnabled(enabled);
}

} // namespace

SelectorEconomicoWidget::SelectorEconomicoWidget(EconomicosRepository &repository, SelectorEconomicoInputs inputs,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_repository(&repository)
    , m_in(std::move(inputs))
{
    // Order matters here: priming may bring in the placeholder that the purge then removes, and
    // refreshView() uses widgets that build() creates. Loading waits for the first show.
    primeFromInitial();
    purgeLegacyCrearNuevoSelections();
    // A form field: as tall as what it shows, never stretched by its form.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    build();
    refreshView();
}

QStringList SelectorEconomicoWidget::genericasUnicas(const QList<EconomicoItem> &items)
{
    QStringList generics;
    for (const EconomicoItem &i : items)
        if (const auto g = nonBlank(i.generica))
            generics << *g;
    return distinctSorted(generics);
}

// Expects a generic that is already trimmed, as genericasUnicas() returns them; the comparison is
// exact, including case.
QStringList SelectorEconomicoWidget::especificaStringsPara(const QString &generica) const
{
    QStringList specifics;
    for (const EconomicoItem &i : m_items)
        if (i.generica.trimmed() == generica)
            if (const auto e = nonBlank(i.especifica))
                specifics << *e;
    return distinctSorted(specifics);
}

// Keeps the order of m_items and may return several concepts, differing by group or even sharing
// one; both arguments must be trimmed.
QList<EconomicoItem> SelectorEconomicoWidget::candidatos(const QString &generica, const QString &especifica) const
{
    QList<EconomicoItem> out;
    for (const EconomicoItem &i : m_items)
        if (i.generica.trimmed() == generica && i.especifica.trimmed() == especifica)
            out << i;
    return out;
}

// The generic in effect: the chosen one if it is on offer, otherwise the sole generic if there is
// just one. With "A" and "B" on offer and nothing valid chosen there is none, while with "A" alone
// it is "A" even if nothing was picked.
std::optional<QString> SelectorEconomicoWidget::resolvedGenericaEff(const QStringList &genericas) const
{
    if (m_genericaSel && *m_genericaSel != crearNuevo && genericas.contains(*m_genericaSel))
        return m_genericaSel;
    if (genericas.size() == 1)
        return genericas.first();
    return std::nullopt;
}

// Resolves the selection without changing it. Generic and specific are both required; the group
// matters only when they leave more than one candidate.
std::optional<EconomicoItem> SelectorEconomicoWidget::matchSeleccion() const
{
    const QString g = resolvedGenericaEff(genericasUnicas(m_items)).value_or(QString()).trimmed();
    const QString e = (m_especificaSel && *m_especificaSel != crearNuevo) ? m_especificaSel->trimmed() : QString();
    if (g.isEmpty() || e.isEmpty())
        return std::nullopt;
    const QList<EconomicoItem> found = candidatos(g, e);
    if (found.isEmpty())
        return std::nullopt;
    // A lone candidate wins whatever m_grupoSel holds, since there is nothing left to tell apart.
    if (found.size() == 1)
        return found.first();
    // No group chosen differs from a chosen blank group: the first leaves the choice incomplete,
    // the second matches a concept whose group is blank.
    if (!m_grupoSel)
        return std::nullopt;
    const QString grupo = m_grupoSel->trimmed();
    // If several candidates share the chosen group, the first in loaded order is taken.
    for (const EconomicoItem &i : found)
        if (i.grupo.trimmed() == grupo)
            return i;
    return std::nullopt;
}

// Takes the initial texts over before any concept is loaded, so that load() can look for them
// later. The group is set even when blank, because blank is a valid group.
void SelectorEconomicoWidget::primeFromInitial()
{
    if (!m_in.initialValue)
        return;
    m_genericaSel = nonBlank(m_in.initialValue->generica);
    m_especificaSel = nonBlank(m_in.initialValue->especifica);
    m_grupoSel = m_in.initialValue->grupo.trimmed();
}

// An unset selection compares unequal to the placeholder, so it passes through untouched.
void SelectorEconomicoWidget::purgeLegacyCrearNuevoSelections()
{
    if (m_genericaSel == crearNuevo)
        m_genericaSel.reset();
    if (m_especificaSel == crearNuevo)
        m_especificaSel.reset();
}

// The id outranks the initial texts: if the loaded list has that concept, its current wording
// replaces what was primed, which keeps a renamed concept selected. It needs m_items filled;
// without a positive id or a hit the primed texts stay.
void SelectorEconomicoWidget::syncSelectionFromInitialValueId()
{
    if (!m_in.initialValue || m_in.initialValue->idEconomico <= 0)
        return;
    const qint64 id = m_in.initialValue->idEconomico;
    const auto loaded = std::find_if(m_items.cbegin(), m_items.cend(),
                                     [id](const EconomicoItem &i) { return i.idEconomico == id; });
    if (loaded == m_items.cend())
        return;
    // A blank text in the loaded concept leaves the earlier selection in place rather than
    // clearing it.
    if (const auto g = nonBlank(loaded->generica))
        m_genericaSel = g;
    if (const auto e = nonBlank(loaded->especifica))
        m_especificaSel = e;
    m_grupoSel = loaded->grupo.trimmed();
}

// Settles the selection from most to least certain: an existing match, a single concept, then a
// single generic with whatever follows from it. Its result is that of report(), so the caller must
// stop on false.
bool SelectorEconomicoWidget::applyAutoSelectAfterLoad()
{
    if (m_items.isEmpty())
        return true;
    if (const auto match = matchSeleccion())
        return report(match);
    // A list of one leaves no choice, so it replaces whatever was selected before.
    if (m_items.size() == 1) {
        const EconomicoItem only = m_items.first();
        m_genericaSel = nonBlank(only.generica);
        m_especificaSel = nonBlank(only.especifica);
        m_grupoSel = only.grupo.trimmed();
        return report(only);
    }
    const QStringList genericas = genericasUnicas(m_items);
    // With several generics nothing is chosen for the user and nothing is reported here; load()
    // still coerces the selection afterwards.
    if (genericas.size() != 1)
        return true;
    if (!m_genericaSel)
        m_genericaSel = genericas.first();
    const QString generica = *m_genericaSel;
    const QStringList specifics = especificaStringsPara(generica);
    // No match was found above, so a valid specific here means several candidates. If they all
    // share one group, that group can be filled in without asking.
    if (m_especificaSel && specifics.contains(*m_especificaSel)) {
        const QStringList groups = gruposDistintos(candidatos(generica, *m_especificaSel));
        if (groups.size() == 1) {
            if (!m_grupoSel)
                m_grupoSel = groups.first();
            return report(matchSeleccion());
        }
    }
    // A sole specific is chosen even if its group stays open. For one specific with groups "X" and
    // "Y", the specific is set, the group is cleared and the host hears that nothing is resolved
    // yet.
    if (specifics.size() == 1) {
        m_especificaSel = specifics.first();
        const QStringList groups = gruposDistintos(candidatos(generica, specifics.first()));
        if (groups.size() == 1) {
            m_grupoSel = groups.first();
            return report(matchSeleccion());
        }
    } else {
        // With no specific or several, one held so far is dropped and the user has to pick.
        m_especificaSel.reset();
    }
    m_grupoSel.reset();
    return report(std::nullopt);
}

// Drops choices the loaded list doesn't offer, from the top down: a lost generic takes specific
// and group with it, a lost specific takes the group. The group isn't checked here, as
// matchSeleccion() and refreshChoice() ignore one that doesn't fit.
void SelectorEconomicoWidget::coerceSelectionsAgainstItems()
{
    purgeLegacyCrearNuevoSelections();
    if (m_genericaSel && !genericasUnicas(m_items).contains(*m_genericaSel)) {
        m_genericaSel.reset();
        m_especificaSel.reset();
        m_grupoSel.reset();
    }
    if (m_genericaSel && m_especificaSel && !especificaStringsPara(*m_genericaSel).contains(*m_especificaSel)) {
        m_especificaSel.reset();
        m_grupoSel.reset();
    }
}

bool SelectorEconomicoWidget::report(const std::optional<EconomicoItem> &item)
{
    if (!m_in.onChanged)
        return true;
    // The callback may delete this widget; the guarded pointer then turns null, and the result is
    // read from it without touching a member.
    const QPointer<SelectorEconomicoWidget> self(this);
    // A copy: the host may give new inputs from inside its callback.
    const auto onChanged = m_in.onChanged;
    onChanged(item);
    return !self.isNull();
}

void SelectorEconomicoWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hiding and showing the field again must not load again and disturb the user's choice.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the first frame, as a late start.
    if (!m_in.readOnly)
        QTimer::singleShot(0, this, [this] { startLoad(); });
}

// Runs the coroutine without anyone awaiting it; load() turns a failed request into m_error
// itself.
void SelectorEconomicoWidget::startLoad()
{
    startDetached(load(), QStringLiteral("[SelectorEconomico]"));
}

void SelectorEconomicoWidget::setInputs(SelectorEconomicoInputs inputs)
{
    // Compared before the move below, which overwrites the old context.
    const bool sameContext = inputs.origen == m_in.origen && inputs.subtipo == m_in.subtipo;
    const bool readOnly = m_in.readOnly;
    m_in = std::move(inputs);
    // Without a change of context the selection and the loaded concepts stay. A different
    // initialValue is stored but doesn't move the current choice.
    if (readOnly || m_in.readOnly || sameContext) {
        refreshView();
        return;
    }
    m_genericaSel.reset();
    m_especificaSel.reset();
    m_grupoSel.reset();
    refreshView();
    // Not yet shown: the first show loads.
    if (!m_shownOnce)
        return;
    // Raising the number at once discards the answer of a load still running for the old context,
    // as well as an earlier timer that hasn't fired yet.
    const quint64 generation = ++m_loadGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        // A newer context meanwhile does this itself.
        if (generation != m_loadGeneration || !report(std::nullopt))
            return;
        startLoad();
    });
}

QCoro::Task<void> SelectorEconomicoWidget::load()
{
    if (m_in.readOnly)
        co_return;
    // Taken before the early exit below, so that an older request still under way can't refill the
    // list afterwards.
    const quint64 generation = ++m_loadGeneration;
    // This subtype is not looked up at all and ends in the empty state. Case and outer spaces
    // don't matter: " Transferencia " counts too.
    if (m_in.subtipo.value_or(QString()).trimmed().toLower() == QLatin1String("transferencia")) {
        m_items.clear();
        m_loading = false;
        m_error.reset();
        refreshView();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    refreshView();

    // The widget can be destroyed while the request is awaited. Until the guard has been checked,
    // only locals of the coroutine may be used.
    const AliveGuard alive(this);
    QList<EconomicoItem> loaded;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<EconomicoItem>> asking = m_repository->getByContexto(m_in.origen, m_in.subtipo);
        loaded = co_await std::move(asking);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // Gone, or a newer context asked since: this answer changes nothing.
    if (!alive || generation != m_loadGeneration)
        co_return;
    if (failure) {
        QString text = *failure;
        // Removes the ten characters of the prefix, so "Exception: no network" is shown as "no
        // network".
        if (text.startsWith(QLatin1String("Exception:")))
            text = text.mid(10).trimmed();
        m_loading = false;
        m_error = text;
        m_items.clear();
        refreshView();
        co_return;
    }
    // The list must be in place before the selection is synced against it, and loading must be off
    // before the host is called, so that a callback asking for view() gets the finished state.
    m_items = std::move(loaded);
    m_loading = false;
    syncSelectionFromInitialValueId();
    if (!applyAutoSelectAfterLoad())
        co_return;
    const QStringList genericas = genericasUnicas(m_items);
    // The auto-selection can leave a generic that is no longer offered. Replacing it with the sole
    // one here keeps the coercion below from clearing it.
    if (genericas.size() == 1 && m_genericaSel != genericas.first())
        m_genericaSel = genericas.first();
    coerceSelectionsAgainstItems();
    // Checked again because the selection may have changed since the auto-selection; a concept
    // already reported there is reported a second time.
    if (const auto match = matchSeleccion()) {
        if (!report(match))
            co_return;
    }
    refreshView();
}

// An optional or read-only field passes and loses any earlier message. A required one passes only
// with a resolved concept, so it also fails while no concepts are loaded.
bool SelectorEconomicoWidget::validateForSubmit()
{
    if (!m_in.required || m_in.readOnly) {
        m_showValidation = false;
        m_validationText.reset();
        refreshView();
        return true;
    }
    m_showValidation = true;
    const bool ok = matchSeleccion().has_value();
    if (ok)
        m_validationText.reset();
    else
        m_validationText = QStringLiteral("Selecciona una clasificación");
    refreshView();
    return ok;
}

// A new generic invalidates everything below it, so the host is told that nothing is resolved.
// Picking the same entry again has the same effect, as activated fires for that too.
void SelectorEconomicoWidget::chooseGenerica(int index)
{
    if (index < 0 || index >= m_genericaOptions.size())
        return;
    m_genericaSel = m_genericaOptions.at(index);
    m_especificaSel.reset();
    m_grupoSel.reset();
    m_validationText.reset();
    // The redraw comes before the report, here and in the other choose methods, because the
    // callback may delete the widget.
    refreshView();
    report(std::nullopt);
}

void SelectorEconomicoWidget::chooseEspecifica(int index)
{
    // Uses the generic in effect, not m_genericaSel, which may be unset when there is only one
    // generic.
    const std::optional<QString> g = resolvedGenericaEff(genericasUnicas(m_items));
    if (!g || index < 0 || index >= m_especificaOptions.size())
        return;
    m_especificaSel = m_especificaOptions.at(index);
    m_validationText.reset();
    const QStringList groups = gruposDistintos(candidatos(*g, *m_especificaSel));
    std::optional<EconomicoItem> resolved;
    // One group, even a blank one, needs no question and resolves the concept right away. With two
    // or more, the group is cleared, its drop-down appears and the host gets none until
    // chooseGrupo() runs.
    if (groups.size() == 1) {
        m_grupoSel = groups.first();
        resolved = matchSeleccion();
    } else {
        m_grupoSel.reset();
    }
    refreshView();
    report(resolved);
}

void SelectorEconomicoWidget::chooseGrupo(int index)
{
    if (index < 0 || index >= m_grupoOptions.size())
        return;
    m_grupoSel = m_grupoOptions.at(index);
    m_validationText.reset();
    refreshView();
    report(matchSeleccion());
}

// The order of the tests is the precedence: read-only hides any load state, and loading hides an
// older error. Before the first load starts, an editable field counts as empty.
SelectorEconomicoWidget::View SelectorEconomicoWidget::view() const
{
    if (m_in.readOnly)
        return View::readOnly;
    if (m_loading)
        return View::loading;
    if (m_error)
        return View::error;
    // Concepts without any generic leave nothing to choose either.
    if (m_items.isEmpty() || genericasUnicas(m_items).isEmpty())
        return View::empty;
    return View::choice;
}

// isHidden() reflects the field's own flag, so this works before the window is on screen. The view
// is checked too, since the flag keeps its value while the surrounding box is hidden.
bool SelectorEconomicoWidget::grupoShown() const
{
    return view() == View::choice && !m_grupoField->isHidden();
}

QStringList SelectorEconomicoWidget::readOnlyTexts() const
{
    QStringList out;
    if (view() != View::readOnly)
        return out;
    for (const auto &[field, edit] : m_readOnlyFields)
        if (!field->isHidden())
            out << field->labelView()->text() + QStringLiteral(": ") + edit->text();
    return out;
}

// Creates the widgets of every view once; refreshView() later just shows and hides them.
void SelectorEconomicoWidget::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Read-only: up to three boxes 16 px apart.
    m_readOnlyBox = new QWidget(this);
    auto *readOnly = new QVBoxLayout(m_readOnlyBox);
    readOnly->setContentsMargins(0, 0, 0, 0);
    readOnly->setSpacing(16);
    // The order here fixes the indexes 0, 1 and 2 by which refreshReadOnly() addresses the boxes.
    const std::pair<const char *, const char *> boxes[] = {
        {"Genérica", "label_outlined"}, {"Específica", "bookmark_outlined"}, {"Segmento (si aplica)", "group_outlined"}};
    for (const auto &[title, icon] : boxes) {
        auto *edit = new QLineEdit;
        edit->setReadOnly(true);
        // Shown values, not inputs: outside the tab chain, never the first focus.
        edit->setFocusPolicy(Qt::ClickFocus);
        ModuleMasterSheetInputOptions options;
        options.prefixIcon = QString::fromLatin1(icon);
        KorvanLabeledField *field = moduleMasterSheetInputDecoration(edit, QString::fromUtf8(title), options);
        readOnly->addWidget(field);
        m_readOnlyFields.append({field, edit});
    }
    column->addWidget(m_readOnlyBox);

    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->setContentsMargins(0, 8, 0, 8);
    m_spinner = new CircularProgressIndicator(24, 2.5, this);
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignLeft);
    spinnerRow->addStretch(1);
    column->addLayout(spinnerRow);

    // The failure text, or the empty state's sentence.
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);

    m_emptyBox = new QWidget(this);
    auto *empty = new QVBoxLayout(m_emptyBox);
    empty->setContentsMargins(0, 8, 0, 0);
    m_crear = new QPushButton(QStringLiteral("Crear una nueva"), m_emptyBox);
    m_crear->setObjectName(QStringLiteral("economicoCrearNueva"));
    setKorvanStyleVariant(m_crear, KorvanStyleVariant::textButton);
    m_crear->setIcon(MaterialIcons::icon(QStringLiteral("add"), QPalette::ButtonText));
    m_crear->setCursor(Qt::PointingHandCursor);
    empty->addWidget(m_crear, 0, Qt::AlignLeft);
    connect(m_crear, &QPushButton::clicked, this, [] { ModuleNavigationBus::goToModule(QStringLiteral("maes_economicos")); });
    column->addWidget(m_emptyBox);

    m_choiceBox = new QWidget(this);
    auto *choice = new QVBoxLayout(m_choiceBox);
    choice->setContentsMargins(0, 0, 0, 0);
    choice->setSpacing(6);
    auto *dropdowns = new QVBoxLayout;
    dropdowns->setSpacing(16);
    m_genericaBox = new QComboBox;
    m_genericaBox->setObjectName(QStringLiteral("economicoGenerica"));
    m_especificaBox = new QComboBox;
    m_especificaBox->setObjectName(QStringLiteral("economicoEspecifica"));
    m_grupoBox = new QComboBox;
    m_grupoBox->setObjectName(QStringLiteral("economicoSegmento"));
    dropdowns->addWidget(moduleMasterSheetDropdownDecoration(m_genericaBox, QStringLiteral("Genérica *"),
                                                             QStringLiteral("label_outlined")));
    dropdowns->addWidget(moduleMasterSheetDropdownDecoration(m_especificaBox, QStringLiteral("Específica *"),
                                                             QStringLiteral("bookmark_outlined")));
    m_grupoField = moduleMasterSheetDropdownDecoration(m_grupoBox, QStringLiteral("Segmento (si aplica)"),
                                                       QStringLiteral("group_outlined"));
    dropdowns->addWidget(m_grupoField);
    choice->addLayout(dropdowns);
    m_validation = new QLabel(m_choiceBox);
    m_validation->setObjectName(QStringLiteral("economicoValidacion"));
    m_validation->setWordWrap(true);
    choice->addWidget(m_validation);
    column->addWidget(m_choiceBox);

    // activated fires for user picks only, so setting an index from showOptions() can't run a
    // choose method.
    connect(m_genericaBox, &QComboBox::activated, this, [this](int i) { chooseGenerica(i); });
    connect(m_especificaBox, &QComboBox::activated, this, [this](int i) { chooseEspecifica(i); });
    connect(m_grupoBox, &QComboBox::activated, this, [this](int i) { chooseGrupo(i); });

    // Recolours on a theme change, choosing the message colour from m_error; refreshView() applies
    // the same colour when the state changes under an unchanged theme.
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        t.text.bodySmall.withColor(t.scheme.error).applyTo(m_validation);
        const bool failed = m_error.has_value();
        t.text.bodyMedium.withColor(failed ? t.scheme.error : t.scheme.onSurfaceVariant).applyTo(m_message);
        m_spinner->setColor(t.scheme.primary);
    });
}

// Derives visibility from view() alone, so it can be called after any change of state. The empty
// state shows two parts, the message and the create button; the other states show one.
void SelectorEconomicoWidget::refreshView()
{
    const View shown = view();
    m_readOnlyBox->setVisible(shown == View::readOnly);
    m_spinner->setVisible(shown == View::loading);
    m_message->setVisible(shown == View::error || shown == View::empty);
    m_emptyBox->setVisible(shown == View::empty);
    m_choiceBox->setVisible(shown == View::choice);
    if (shown == View::error || shown == View::empty) {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_message->setText(shown == View::error ? *m_error : QStringLiteral("No hay clasificaciones disponibles."));
        t.text.bodyMedium.withColor(shown == View::error ? t.scheme.error : t.scheme.onSurfaceVariant).applyTo(m_message);
    }
    if (shown == View::readOnly)
        refreshReadOnly();
    if (shown == View::choice)
        refreshChoice();
}

void SelectorEconomicoWidget::refreshReadOnly()
{
    // A missing text hides the box at that index and leaves its old contents, which
    // readOnlyTexts() skips.
    const auto show = [this](int at, const QString &title, const std::optional<QString> &text) {
        auto &[field, edit] = m_readOnlyFields[at];
        field->setVisible(text.has_value());
        if (!text)
            return;
        // The title is set each time because the first box carries the host's label when there is
        // no concept and the word for the generic otherwise.
        field->setLabelText(title);
        edit->setAccessibleName(title);
        edit->setText(*text);
    };
    if (!m_in.readOnlyValue) {
        show(0, m_in.label, QStringLiteral("—"));
        show(1, QString(), std::nullopt);
        show(2, QString(), std::nullopt);
        return;
    }
    const EconomicoItem &v = *m_in.readOnlyValue;
    show(0, QStringLiteral("Genérica"), itemMenuLabel(v.generica.trimmed()));
    show(1, QStringLiteral("Específica"), itemMenuLabel(v.especifica.trimmed()));
    const QString grupo = v.grupo.trimmed();
    // A blank group hides its box, whereas a blank generic or specific stays visible as a dash.
    show(2, QStringLiteral("Segmento (si aplica)"), grupo.isEmpty() ? std::nullopt : std::optional<QString>(grupo));
}

void SelectorEconomicoWidget::refreshChoice()
{
    const QStringList genericas = genericasUnicas(m_items);
    const std::optional<QString> g = resolvedGenericaEff(genericas);
    // Part of the identities below: with "A" and "B" on offer and none chosen, the identity ends
    // in "_"; picking "B" makes it end in "B", so the box is refilled with row 1 current.
    const QString joinedGenericas = genericas.join(kUnitSeparator);

    m_genericaOptions = genericas;
    if (genericas.size() >= 2) {
        const bool valid = m_genericaSel && *m_genericaSel != crearNuevo && genericas.contains(*m_genericaSel);
        showOptions(m_genericaBox,
                    QStringLiteral("eco_gen|") + joinedGenericas + QLatin1Char('|') + (valid ? *m_genericaSel : QStringLiteral("_")),
                    menuLabels(genericas), valid ? int(genericas.indexOf(*m_genericaSel)) : -1, true, QString());
    } else {
        // A sole generic is shown as chosen but disabled. The choice view guarantees at least one,
        // so row 0 exists.
        showOptions(m_genericaBox, QStringLiteral("eco_gen_single|") + genericas.value(0), menuLabels(genericas), 0, false,
                    QString());
    }

    // Until a generic is settled the specifics can't be listed. The options are emptied as well,
    // so chooseEspecifica() refuses any index, and row -1 lets the hint show.
    if (genericas.size() >= 2 && !g) {
        m_especificaOptions.clear();
        showOptions(m_especificaBox,
                    QStringLiteral("eco_esp_blocked|") + joinedGenericas + QLatin1Char('|')
                        + m_genericaSel.value_or(QStringLiteral("_")),
                    {}, -1, false, QStringLiteral("Elige primero la genérica"));
    } else {
        const QStringList specifics = g ? especificaStringsPara(*g) : QStringList();
        m_especificaOptions = specifics;
        const bool valid = m_especificaSel && *m_especificaSel != crearNuevo && specifics.contains(*m_especificaSel);
        showOptions(m_especificaBox,
                    QStringLiteral("eco_esp|") + g.value_or(QString()) + QLatin1Char('|') + specifics.join(kUnitSeparator)
                        + QLatin1Char('|') + (valid ? *m_especificaSel : QStringLiteral("_")),
                    menuLabels(specifics), valid ? int(specifics.indexOf(*m_especificaSel)) : -1, true, QString());
    }

    QStringList groups;
    // A specific that doesn't belong to the generic has no candidates, so no groups result and the
    // drop-down stays hidden.
    if (g && m_especificaSel)
        groups = gruposDistintos(candidatos(*g, *m_especificaSel));
    const bool withGroups = groups.size() >= 2;
    m_grupoField->setVisible(withGroups);
    m_grupoOptions = withGroups ? groups : QStringList();
    if (withGroups) {
        // A group left from an earlier selection that isn't among these shows as no choice, in
        // line with matchSeleccion(), which wouldn't resolve it.
        const bool valid = m_grupoSel && groups.contains(*m_grupoSel);
        showOptions(m_grupoBox,
                    QStringLiteral("eco_grp|") + *g + QLatin1Char('|') + *m_especificaSel + QLatin1Char('|')
                        + groups.join(kUnitSeparator) + QLatin1Char('|') + (valid ? *m_grupoSel : QStringLiteral("_")),
                    menuLabels(groups), valid ? int(groups.indexOf(*m_grupoSel)) : -1, true, QString());
    }

    // Picking an entry clears the text but not the flag, so the message goes away at once and
    // returns only when validateForSubmit() fails again.
    const bool showMessage = m_showValidation && m_validationText;
    m_validation->setVisible(showMessage);
    m_validation->setText(showMessage ? *m_validationText : QString());
}
