/*
 * Draws and drives the form for the vehicles and drivers of a carrier's guide, and fills in
 * certificate, names and licence from look-ups by plate or DNI. The values live in a state object
 * held by reference; the widgets are throwaway views that rebuild() makes anew and syncFromState()
 * fills. An edit goes from the field into the state, is announced through changed(), and for a
 * plate or DNI starts a pause, after which a coroutine tries the records already loaded and then
 * the repository. Answers are written to the state first and spare the fields the user has typed
 * in. Blocks are found by key, null for the principal one and the slot's address for a secondary
 * one, and the key is resolved again after each wait.
 */
#include "features/modules/facturacion/ui/guias/guia_transportista_logistica_manual_section.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/timers.h"
#include "features/general/text_normalizers.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/guias/domain/guia_transportista_logistica_manual.h"
#include "features/modules/facturacion/ui/guias/guia_placa_validator.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "features/registers/ui/register_lookup_button.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Code and display name of each issuer the drop-down offers. The code is what the state keeps; the
// name is only shown beside it.
const QList<std::pair<QString, QString>> &manualEmisores()
{
    static const QList<std::pair<QString, QString>> emisores{
        {QStringLiteral("01"), QStringLiteral("MTC")},      {QStringLiteral("02"), QStringLiteral("OSINERGMIN")},
        {QStringLiteral("03"), QStringLiteral("SUTRAN")},   {QStringLiteral("04"), QStringLiteral("OEFA")},
        {QStringLiteral("05"), QStringLiteral("OSIPTEL")},
    };
    return emisores;
}

KorvanLabeledField *manualCampo(QWidget *editor, const QString &label)
{
    return FinanzasSheetTheme::applyFieldDecoration(editor, [label](const QWidget *context) {
        return FinanzasSheetStyle::standardFieldDecoration(context, label);
    });
}

// Writes a field from the state without echoing the write back as a signal. Equal text is left
// alone because setText would move the cursor to the end, which would disturb someone typing when
// syncFromState() runs. A null field is ignored.
void manualTexto(QLineEdit *field, const QString &text)
{
    if (!field || field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// True only for exactly eight digits: "12345678" passes, "1234567" does not. Callers trim first,
// since a surrounding space would fail the match.
bool manualEsDni(const QString &text)
{
    static const QRegularExpression ocho(QStringLiteral("^\\d{8}$"));
    return ocho.match(text).hasMatch();
}

// The form in which plates are compared and looked up; text that gives no plate becomes an empty
// string, which callers take as "nothing to ask".
QString manualPlacaNorm(const QString &text)
{
    return TextNormalizers::normPlaca(text).value_or(QString());
}

// The object name is the handle by which rebuild() finds every block title and gives it the
// theme's font.
QLabel *manualTitulo(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("manual-titulo"));
    return label;
}

} // namespace

// Binds the four look-ups to the module's controllers and repositories. The lambdas keep
// references, so those four objects must outlive the returned value and any section holding a copy
// of it.
GuiaTransportistaManualLookups guiaTransportistaManualLookups(VehiculosController &vehiculos,
                                                              VehiculosRepository &vehiculosRepo,
                                                              ConductoresController &conductores,
                                                              ConductoresRepository &conductoresRepo)
{
    GuiaTransportistaManualLookups lookups;
    // Expects a plate already normalised by manualPlacaNorm(), as only the stored side is
    // normalised here. A vehicle with a blank certificate is passed over, so a later entry with
    // the same plate can still answer; an empty result means none was found.
    lookups.constanciaRegistrada = [&vehiculos](const QString &placa) {
        for (const Vehiculo &v : vehiculos.items()) {
            const QString constancia = v.constancia.value_or(QString()).trimmed();
            if (manualPlacaNorm(v.placa) == placa && !constancia.isEmpty())
                return constancia;
        }
        return QString();
    };
    // The first driver whose trimmed DNI matches wins. The result takes the same type as the
    // remote answer, so both can feed applyConductorDatos().
    lookups.conductorRegistrado = [&conductores](const QString &dni) -> std::optional<DniLookupResult> {
        for (const Conductor &c : conductores.items())
            if (c.dniConductor.trimmed() == dni)
                return DniLookupResult{dni, c.nombreConductor, c.licenciaConductor};
        return std::nullopt;
    };
    lookups.placa = [&vehiculosRepo](QString placa) { return vehiculosRepo.lookupByPlaca(std::move(placa)); };
    lookups.dni = [&conductoresRepo](QString dni) { return conductoresRepo.lookupByDni(std::move(dni)); };
    return lookups;
}

// Without a timer source the application's own is used; passing one lets the caller control the
// pauses. The section keeps references to the state and the timers, so both must outlive it.
GuiaTransportistaLogisticaManualSection::GuiaTransportistaLogisticaManualSection(
    GuiaTransportistaLogisticaManualState &state, GuiaTransportistaManualLookups lookups, TimerSource *timers,
    QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_lookups(std::move(lookups))
    , m_timers(timers ? *timers : appTimers())
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Colours, fonts and icons are fixed when the widgets are built, so a theme change needs a
    // whole rebuild. No text is lost, as the fields are refilled from the state.
    followKorvanTheme(this, [this] { rebuild(); });
}

// Besides greying out the fields, the flag is read at the start of both look-ups, so a pause that
// ends after the section was disabled asks nothing.
void GuiaTransportistaLogisticaManualSection::setSectionEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    rebuild();
}

// To be called after the owner changed the state from outside. The principal driver's null key
// always resolves, so its notice survives the sweep below.
void GuiaTransportistaLogisticaManualSection::refresh()
{
    // Slots the owner dropped take their notices with them.
    for (auto it = m_dniAviso.begin(); it != m_dniAviso.end();)
        it = conductor(it.key()) ? std::next(it) : m_dniAviso.erase(it);
    rebuild();
}

void GuiaTransportistaLogisticaManualSection::changed()
{
    if (m_onChanged)
        m_onChanged();
}

// Gives pointers into the state for one vehicle, or nothing if its slot is gone. The key is only
// compared, never dereferenced, so an old key held by a timer or a waiting look-up can be passed
// here. The pointers themselves last no longer than the slot: resolve the key again after a
// co_await instead of keeping them.
std::optional<GuiaTransportistaLogisticaManualSection::VehiculoRef>
GuiaTransportistaLogisticaManualSection::vehiculo(const void *key)
{
    if (!key)
        return VehiculoRef{&m_state.placa, &m_state.constancia, &m_state.placaAutofill};
    for (const auto &slot : m_state.vehiculosSecundarios)
        if (slot.get() == key)
            return VehiculoRef{&slot->placa, &slot->constancia, &slot->autofill};
    return std::nullopt;
}

// The driver's counterpart of vehiculo(), under the same rules for keys and pointers.
std::optional<GuiaTransportistaLogisticaManualSection::ConductorRef>
GuiaTransportistaLogisticaManualSection::conductor(const void *key)
{
    if (!key)
        return ConductorRef{&m_state.dni, &m_state.nombres, &m_state.apellidos, &m_state.licencia,
                            &m_state.conductorAutofill};
    for (const auto &slot : m_state.conductoresSecundarios)
        if (slot.get() == key)
            return ConductorRef{&slot->dni, &slot->nombres, &slot->apellidos, &slot->licencia, &slot->autofill};
    return std::nullopt;
}

// Replaces the whole widget tree with one that matches the state. Everything typed must already be
// in the state by now, because the old fields are dropped unread. Focus and cursor position go
// with them, so plain typing goes through syncFromState() instead.
void GuiaTransportistaLogisticaManualSection::rebuild()
{
    // Out of the tree at once (a button of it may be the one pressed), freed later.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The maps must be emptied before the blocks are built, since each block adds its own entry
    // and the keys of removed slots would otherwise stay behind.
    m_placaWidgets.clear();
    m_conductorWidgets.clear();
    const KorvanThemeData theme = KorvanTheme::of(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *hint = new QLabel(
        QStringLiteral("Opcional. Placa y DNI consultan MTC/RENIEC o Datos, igual que en Vehículos y Conductores."));
    hint->setWordWrap(true);
    theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(hint);
    column->addWidget(hint);

    // A kind's secondary blocks, then its add button while there is room.
    auto secundarios = [&](int count, const std::function<QWidget *(int)> &blockAt, const QString &text,
                           const QString &name, const std::function<void()> &agregar) {
        for (int i = 0; i < count; ++i)
            column->addWidget(blockAt(i));
        // At the limit no button is made at all, so a slot can't be added from here beyond
        // maxSecundarios.
        if (count >= GuiaTransportistaLogisticaManualState::maxSecundarios)
            return;
        auto *button = new QToolButton;
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(MaterialIcons::icon(QStringLiteral("add"), theme.scheme.primary));
        button->setIconSize(QSize(18, 18));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setEnabled(m_enabled);
        column->addWidget(button, 0, Qt::AlignLeft);
        // The action is captured by value, as the parameter is gone by the time of a click. The
        // state changes first, then the widgets follow it, and the owner is told last, when both
        // agree.
        connect(button, &QToolButton::clicked, this, [this, agregar] {
            agregar();
            rebuild();
            changed();
        });
    };

    column->addWidget(vehiculoBlock(nullptr, QStringLiteral("Vehículo principal"), QStringLiteral("pri"), -1));
    secundarios(
        int(m_state.vehiculosSecundarios.size()),
        [this](int i) {
            // The slot's address serves as key because it stays the same when the list grows or
            // another slot is removed; the index does not, and is used just for the caption, the
            // object name and the remove button.
            return vehiculoBlock(m_state.vehiculosSecundarios[size_t(i)].get(),
                                 QStringLiteral("Vehículo secundario ") + QString::number(i + 1),
                                 QStringLiteral("sec-") + QString::number(i), i);
        },
        QStringLiteral("Agregar vehículo secundario"), QStringLiteral("manual-add-vehiculo"),
        [this] { m_state.agregarVehiculoSecundario(); });

    column->addWidget(conductorBlock(nullptr, QStringLiteral("Conductor principal"), QStringLiteral("pri"), -1));
    secundarios(
        int(m_state.conductoresSecundarios.size()),
        [this](int i) {
            return conductorBlock(m_state.conductoresSecundarios[size_t(i)].get(),
                                  QStringLiteral("Conductor secundario ") + QString::number(i + 1),
                                  QStringLiteral("sec-") + QString::number(i), i);
        },
        QStringLiteral("Agregar conductor secundario"), QStringLiteral("manual-add-conductor"),
        [this] { m_state.agregarConductorSecundario(); });

    for (QLabel *title : content->findChildren<QLabel *>(QStringLiteral("manual-titulo")))
        theme.text.titleSmall.withWeight(700).applyTo(title);
    // Every field, drop-down and button goes with the section.
    content->setEnabled(m_enabled);
    m_content = content;
    m_column->addWidget(content);
    // The blocks create their fields empty; this fills in text, loading marks and notices once
    // both widget maps are complete.
    syncFromState();
}

// Title row of a block. A negative index marks the principal block, which gets no remove button
// since it can't be removed.
QHBoxLayout *GuiaTransportistaLogisticaManualSection::blockHead(const QString &title, const QString &kind,
                                                               const QString &tooltip, int secondaryIndex,
                                                               const std::function<void()> &quitar)
{
    auto *head = new QHBoxLayout;
    head->addWidget(manualTitulo(title), 1);
    if (secondaryIndex < 0)
        return head;
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("manual-quitar-") + kind + QStringLiteral("-") + QString::number(secondaryIndex));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(this).scheme.onSurfaceVariant));
    close->setToolTip(tooltip);
    close->setAutoRaise(true);
    close->setEnabled(m_enabled);
    // The removal was bound to an index when the block was built. The rebuild right after it
    // renumbers the remaining blocks: with three secondaries, removing index 0 turns the old index
    // 1 into the new 0.
    connect(close, &QToolButton::clicked, this, [this, quitar] {
        quitar();
        rebuild();
        changed();
    });
    head->addWidget(close);
    return head;
}

// Builds one vehicle's fields and connects them by key, not by pointers into the state, so that
// each handler finds out for itself whether the slot still exists.
QWidget *GuiaTransportistaLogisticaManualSection::vehiculoBlock(const void *key, const QString &title,
                                                                const QString &objectKey, int secondaryIndex)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(blockHead(title, QStringLiteral("vehiculo"), QStringLiteral("Quitar vehículo secundario"),
                                secondaryIndex, [this, secondaryIndex] { m_state.quitarVehiculoSecundario(secondaryIndex); }));

    PlacaWidgets w;
    w.placa = new QLineEdit;
    w.placa->setObjectName(QStringLiteral("manual-placa-") + objectKey);
    w.placa->setValidator(new GuiaPlacaValidator(w.placa));
    w.placa->setEnabled(m_enabled);
    w.lookup = new RegisterLookupButton(QStringLiteral("Consultar placa (MTC)"));
    w.lookup->setEnabled(m_enabled);
    ModuleMasterSheetInputOptions placaOptions;
    placaOptions.suffixIcon = w.lookup;
    column->addWidget(moduleMasterSheetInputDecoration(w.placa, QStringLiteral("Placa"), placaOptions));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *emisor = new QComboBox;
    // Keyed by the code: every issuer row is made anew when it changes.
    emisor->setObjectName(QStringLiteral("grr-transp-emisor-") + objectKey + QStringLiteral("-") + m_state.codEmisor);
    for (const auto &[codigo, nombre] : manualEmisores())
        emisor->addItem(codigo + QStringLiteral(" · ") + nombre, codigo);
    // A code that isn't in the list gives -1, which leaves the drop-down with nothing selected and
    // the state's code untouched.
    emisor->setCurrentIndex(emisor->findData(m_state.codEmisor));
    emisor->setEnabled(m_enabled);
    // The issuer is one value shared by all vehicles, so choosing it in one block must redraw the
    // others; hence the rebuild. The activated signal comes only from the user's choice, so
    // setting the index above doesn't trigger it.
    connect(emisor, &QComboBox::activated, this, [this, emisor](int i) {
        m_state.codEmisor = emisor->itemData(i).toString();
        rebuild();
        changed();
    });
    row->addWidget(manualCampo(emisor, QStringLiteral("Emisor constancia (D-37)")), 1);
    w.constancia = new QLineEdit;
    w.constancia->setObjectName(QStringLiteral("manual-constancia-") + objectKey);
    w.constancia->setEnabled(m_enabled);
    row->addWidget(manualCampo(w.constancia, QStringLiteral("Nº constancia / TUCE")), 1);
    column->addLayout(row);

    connect(w.placa, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (auto v = vehiculo(key)) {
            *v->placa = text;
            onPlacaChanged(key);
        }
    });
    QLineEdit *placaEdit = w.placa;
    // Puts the plate into its display form, in the state and in the field, and reports whether the
    // vehicle still exists. Text with no display form stays as typed. The cursor is set explicitly
    // to the end of the new text.
    auto canonical = [this, key, placaEdit] {
        auto v = vehiculo(key);
        if (!v)
            return false;
        const std::optional<QString> display = TextNormalizers::placaDisplay(*v->placa);
        if (display && !display->isEmpty() && *display != *v->placa) {
            *v->placa = *display;
            manualTexto(placaEdit, *display);
            placaEdit->setCursorPosition(int(display->size()));
        }
        return true;
    };
    // Leaving the field or pressing Enter may have rewritten the plate, so it takes the same path
    // as an edit, pause included.
    connect(w.placa, &QLineEdit::editingFinished, this, [this, key, canonical] {
        if (canonical())
            onPlacaChanged(key);
    });
    connect(w.lookup, &RegisterLookupButton::clicked, this, [this, key, canonical] {
        if (!canonical())
            return;
        // The press asks at once, so a pause still running is cancelled; otherwise the same plate
        // would be asked a second time when it ended.
        if (auto v = vehiculo(key); v && v->autofill->debounce)
            v->autofill->debounce->cancel();
        startDetached(lookupConstancia(key), QStringLiteral("[GuiaTransportistaManual]"));
    });
    connect(w.constancia, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (auto v = vehiculo(key)) {
            *v->constancia = text;
            // From here on look-ups leave this certificate alone, even if the user has emptied it.
            // The mark sits in the slot's state, so it survives a rebuild.
            v->autofill->constanciaEditada = true;
            changed();
        }
    });
    m_placaWidgets.insert(key, w);
    return block;
}

// Builds one driver's fields, with the same key scheme as vehiculoBlock(). The label under the DNI
// shows the notice that lookupConductor() leaves when nobody was found.
QWidget *GuiaTransportistaLogisticaManualSection::conductorBlock(const void *key, const QString &title,
                                                                 const QString &objectKey, int secondaryIndex)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(blockHead(title, QStringLiteral("conductor"), QStringLiteral("Quitar conductor secundario"),
                                secondaryIndex, [this, secondaryIndex] {
                                    // The notice must go before the slot, whose address is its
                                    // key. Once the slot is freed, a new one could be given the
                                    // same address and would show the old driver's notice.
                                    m_dniAviso.remove(m_state.conductoresSecundarios[size_t(secondaryIndex)].get());
                                    m_state.quitarConductorSecundario(secondaryIndex);
                                }));

    ConductorWidgets w;
    w.dni = new QLineEdit;
    w.dni->setObjectName(QStringLiteral("manual-dni-") + objectKey);
    // Partial input must be valid or nobody could type, so the field accepts zero to eight digits;
    // the test for a full DNI is made by manualEsDni().
    w.dni->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), w.dni));
    w.dni->setMaxLength(8);
    w.dni->setInputMethodHints(Qt::ImhDigitsOnly);
    w.dni->setEnabled(m_enabled);
    w.lookup = new RegisterLookupButton(QStringLiteral("Consultar DNI"));
    w.lookup->setEnabled(m_enabled);
    ModuleMasterSheetInputOptions dniOptions;
    dniOptions.suffixIcon = w.lookup;
    column->addWidget(moduleMasterSheetInputDecoration(w.dni, QStringLiteral("DNI"), dniOptions));
    w.aviso = new QLabel;
    w.aviso->setObjectName(QStringLiteral("manual-dni-aviso-") + objectKey);
    w.aviso->setWordWrap(true);
    theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(w.aviso);
    column->addWidget(w.aviso);

    auto texto = [&](QPointer<QLineEdit> &field, const QString &name, const QString &label) {
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("manual-") + name + QStringLiteral("-") + objectKey);
        field->setEnabled(m_enabled);
        column->addWidget(manualCampo(field, label));
    };
    texto(w.nombres, QStringLiteral("nombres"), QStringLiteral("Nombres"));
    texto(w.apellidos, QStringLiteral("apellidos"), QStringLiteral("Apellidos"));
    texto(w.licencia, QStringLiteral("licencia"),
          secondaryIndex < 0 ? QStringLiteral("Nº licencia de conducir") : QStringLiteral("Nº licencia"));

    connect(w.dni, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (auto c = conductor(key)) {
            *c->dni = text;
            onDniChanged(key);
        }
    });
    // Enter and the button ask without the pause, so a running one is cancelled first. An
    // incomplete DNI such as "1234" gets this far and is turned away inside lookupConductor().
    auto consultar = [this, key] {
        if (auto c = conductor(key); c && c->autofill->debounce)
            c->autofill->debounce->cancel();
        startDetached(lookupConductor(key), QStringLiteral("[GuiaTransportistaManual]"));
    };
    connect(w.dni, &QLineEdit::returnPressed, this, consultar);
    connect(w.lookup, &RegisterLookupButton::clicked, this, consultar);
    connect(w.nombres, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (auto c = conductor(key)) {
            *c->nombres = text;
            // Each of the three fields has its own mark: correcting the names by hand still lets a
            // look-up fill the surnames and the licence.
            c->autofill->nombresEditados = true;
            changed();
        }
    });
    connect(w.apellidos, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (auto c = conductor(key)) {
            *c->apellidos = text;
            c->autofill->apellidosEditados = true;
            changed();
        }
    });
    connect(w.licencia, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        if (auto c = conductor(key)) {
            *c->licencia = text;
            c->autofill->licenciaEditada = true;
            changed();
        }
    });
    m_conductorWidgets.insert(key, w);
    return block;
}

// Copies the state into the existing widgets without rebuilding them, so focus stays where it is.
// Safe to repeat, as unchanged text isn't rewritten. An entry whose slot is gone is skipped; the
// next rebuild drops it.
void GuiaTransportistaLogisticaManualSection::syncFromState()
{
    for (auto it = m_placaWidgets.cbegin(); it != m_placaWidgets.cend(); ++it) {
        const auto v = vehiculo(it.key());
        if (!v)
            continue;
        manualTexto(it->placa, *v->placa);
        manualTexto(it->constancia, *v->constancia);
        if (it->lookup)
            it->lookup->setLoading(v->autofill->buscando);
    }
    for (auto it = m_conductorWidgets.cbegin(); it != m_conductorWidgets.cend(); ++it) {
        const auto c = conductor(it.key());
        if (!c)
            continue;
        manualTexto(it->dni, *c->dni);
        manualTexto(it->nombres, *c->nombres);
        manualTexto(it->apellidos, *c->apellidos);
        manualTexto(it->licencia, *c->licencia);
        if (it->lookup)
            it->lookup->setLoading(c->autofill->buscando);
        if (it->aviso) {
            // Notices are kept outside the widgets, keyed like the blocks, so they reappear after
            // a rebuild. With no notice the label is hidden and takes no room.
            const QString aviso = m_dniAviso.value(it.key());
            it->aviso->setText(aviso);
            it->aviso->setVisible(!aviso.isEmpty());
        }
    }
}

// Runs after the new plate is in the state. The owner hears of each edit at once; only the look-up
// waits for the pause.
void GuiaTransportistaLogisticaManualSection::onPlacaChanged(const void *key)
{
    changed();
    // Resolved after changed(), because the owner's callback may have altered the list of slots.
    auto v = vehiculo(key);
    if (!v)
        return;
    const QString placa = manualPlacaNorm(*v->placa);
    PlacaConstanciaAutofill &autofill = *v->autofill;
    // With no plate there is nothing to ask: the pending look-up is called off and the last
    // answered plate forgotten.
    if (placa.isEmpty()) {
        autofill.cancelar();
        autofill.ultimaPlaca.reset();
        return;
    }
    // ultimaPlaca names the plate whose certificate was last filled in. Once the plate differs,
    // that record no longer holds.
    if (autofill.ultimaPlaca != placa)
        autofill.ultimaPlaca.reset();
    if (!autofill.debounce)
        autofill.debounce = m_timers.oneShot();
    // The timer belongs to the state's slot, not to this widget, so it can fire after the widget
    // is gone; the guard is checked before anything here is touched.
    const AliveGuard alive(this);
    autofill.debounce->start(GuiaLookupPausas::placa, [this, alive, key] {
        if (alive)
            startDetached(lookupConstancia(key), QStringLiteral("[GuiaTransportistaManual]"));
    });
}

// Fills the certificate for the plate in the state: from the registered vehicles if one has it,
// else from the repository. The plate is copied first, so the answer can later be compared with
// what was really asked.
QCoro::Task<void> GuiaTransportistaLogisticaManualSection::lookupConstancia(const void *key)
{
    auto v = vehiculo(key);
    if (!m_enabled || !v)
        co_return;
    const QString placa = manualPlacaNorm(*v->placa);
    if (placa.isEmpty())
        co_return;
    // Shows the button as loading. Each way out below clears the flag again while the section and
    // the slot exist.
    v->autofill->buscando = true;
    syncFromState();

    const QString registrada = m_lookups.constanciaRegistrada ? m_lookups.constanciaRegistrada(placa) : QString();
    // A registered certificate settles the matter without a remote query, but never replaces one
    // typed by hand.
    if (!registrada.isEmpty() && !v->autofill->constanciaEditada) {
        *v->constancia = registrada;
        v->autofill->ultimaPlaca = placa;
        v->autofill->buscando = false;
        syncFromState();
        changed();
        co_return;
    }

    const AliveGuard alive(this);
    std::optional<PlacaLookupResult> answer;
    try {
        std::optional<PlacaLookupResult> found = co_await m_lookups.placa(placa);
        answer = std::move(found);
    } catch (...) {
        // A failed look-up changes nothing and says nothing.
    }
    // This test comes first after the wait: if the section was destroyed meanwhile, even reading a
    // member would be invalid. Next the key is resolved again, since the slot may have been
    // removed.
    if (!alive)
        co_return;
    v = vehiculo(key);
    if (!v)
        co_return;
    v->autofill->buscando = false;
    syncFromState();
    const QString constancia = answer ? answer->constancia.trimmed() : QString();
    const QString respondida = answer ? manualPlacaNorm(answer->placa) : QString();
    // The answer is dropped if the certificate was typed by hand, if it is blank, if it names
    // another plate, or if it would change nothing. Example: ABC123 is asked and the user changes
    // the field to ABC124 before the reply; the normalised plates differ, so nothing is written.
    // An answer that leaves its own plate blank is accepted.
    if (v->autofill->constanciaEditada || constancia.isEmpty()
        || (answer && !answer->placa.trimmed().isEmpty() && respondida != placa)
        // The plate was changed while it was asked: the answer is someone else's.
        || manualPlacaNorm(*v->placa) != placa
        || (v->autofill->ultimaPlaca == placa && v->constancia->trimmed() == constancia))
        co_return;
    *v->constancia = constancia;
    v->autofill->ultimaPlaca = placa;
    syncFromState();
    changed();
}

// Runs after the new DNI is in the state, and waits for eight digits before it plans a look-up.
void GuiaTransportistaLogisticaManualSection::onDniChanged(const void *key)
{
    changed();
    auto c = conductor(key);
    if (!c)
        return;
    // The notice spoke of the former DNI, so the first edit takes it away; the widgets are synced
    // only if there was one.
    if (m_dniAviso.remove(key))
        syncFromState();
    ConductorAutofill &autofill = *c->autofill;
    // Deleting one digit of a full DNI is enough to call off the pending look-up.
    if (!manualEsDni(c->dni->trimmed())) {
        autofill.cancelar();
        return;
    }
    if (!autofill.debounce)
        autofill.debounce = m_timers.oneShot();
    const AliveGuard alive(this);
    autofill.debounce->start(GuiaLookupPausas::dni, [this, alive, key] {
        if (alive)
            startDetached(lookupConductor(key), QStringLiteral("[GuiaTransportistaManual]"));
    });
}

// Writes a found driver into the state through the pointers in c, sparing fields edited by hand.
// Empty name parts keep what was there. A blank licence becomes "Z" plus the DNI: 12345678 gives
// Z12345678. Callers still have to sync the widgets and call changed().
void GuiaTransportistaLogisticaManualSection::applyConductorDatos(ConductorRef c, const QString &dni,
                                                                  const QString &licencia, const QString &nombre)
{
    const NombreConductorPartes partes = splitNombreConductor(nombre);
    if (!c.autofill->nombresEditados && !partes.nombres.isEmpty())
        *c.nombres = partes.nombres;
    if (!c.autofill->apellidosEditados && !partes.apellidos.isEmpty())
        *c.apellidos = partes.apellidos;
    if (!c.autofill->licenciaEditada)
        *c.licencia = licencia.trimmed().isEmpty() ? QStringLiteral("Z") + dni : licencia.trimmed();
}

// Fills names and licence for the DNI in the state, trying the registered drivers before the
// repository. It ends in one of three ways: data written, nothing written after a failure or a
// changed DNI, or a notice asking for manual entry.
QCoro::Task<void> GuiaTransportistaLogisticaManualSection::lookupConductor(const void *key)
{
    auto c = conductor(key);
    if (!m_enabled || !c)
        co_return;
    const QString dni = c->dni->trimmed();
    if (!manualEsDni(dni))
        co_return;
    // A new attempt clears the notice of the last one, so the old message isn't shown while the
    // button is loading.
    m_dniAviso.remove(key);
    c->autofill->buscando = true;
    syncFromState();

    if (m_lookups.conductorRegistrado) {
        if (const std::optional<DniLookupResult> registrado = m_lookups.conductorRegistrado(dni)) {
            applyConductorDatos(*c, dni, registrado->licencia, registrado->nombre);
            c->autofill->buscando = false;
            syncFromState();
            changed();
            co_return;
        }
    }

    const AliveGuard alive(this);
    std::optional<DniLookupResult> answer;
    bool failed = false;
    try {
        // This call's own answer: another field's look-up may be running too.
        std::optional<DniLookupResult> found = co_await m_lookups.dni(dni);
        answer = std::move(found);
    } catch (...) {
        // Kept apart from an empty answer: a failed query stays silent, while a query that found
        // nobody shows the notice.
        failed = true;
    }
    if (!alive)
        co_return;
    // The pointers taken before the wait may belong to a removed slot, so they are replaced before
    // any use.
    c = conductor(key);
    if (!c)
        co_return;
    c->autofill->buscando = false;
    // A failure, or a DNI changed while it was asked, writes nothing.
    if (failed || c->dni->trimmed() != dni) {
        syncFromState();
        co_return;
    }
    // An answer without a name counts as nobody found, even if it carries a licence.
    if (answer && !answer->nombre.trimmed().isEmpty()) {
        applyConductorDatos(*c, dni, answer->licencia, answer->nombre.trimmed());
        syncFromState();
        changed();
        co_return;
    }
    m_dniAviso.insert(key, QStringLiteral("No se pudo detectar. Completa manualmente."));
    // With nobody found, the licence is still proposed as "Z" plus the DNI, but only into an empty
    // field the user hasn't touched. Otherwise the state stays as it was, so just the notice is
    // drawn and changed() isn't called.
    if (c->autofill->licenciaEditada || !c->licencia->isEmpty()) {
        syncFromState();
        co_return;
    }
    *c->licencia = QStringLiteral("Z") + dni;
    syncFromState();
    changed();
}
