/*
 * Builds the sheet that adds or edits one payroll person, and opens it over a given widget. Values
 * live in a form object: widgets send user edits to it, and its changed signal brings back a full
 * refresh in reflejar(), which sets texts, lists, visibility, errors and the button label in one
 * pass. The controller does the DNI lookups and the saving, and its own changed signal triggers
 * the same refresh. The sections must be built before the first refresh, because that pass uses
 * their widgets without checking most of them. Date picking, lookups and saving run as detached
 * coroutines, so code that touches the sheet after a wait first checks that it still exists.
 */
#include "features/modules/planillas/ui/trabajador_planilla_sheet.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/registers/ui/register_lookup_button.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_flow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Form = TrabajadorPlanillaForm;
using Lista = TrabajadorPlanillaForm::Lista;
using Texto = TrabajadorPlanillaForm::Texto;
using Interruptor = TrabajadorPlanillaForm::Interruptor;

const QString kTagTrabajadorSheet = QStringLiteral("[TrabajadorSheet]");

// Callers take the layout back with w->layout(), and seccionVinculo() casts it to QVBoxLayout
// without a check, so the helper must keep creating that layout type.
QWidget *columnaSheet(QWidget *parent, int espacio)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(espacio);
    return w;
}

// Equal text is left alone because QLineEdit::setText moves the cursor to the end and drops the
// selection and undo history, and reflejar() calls this on each refresh. It emits no textEdited,
// so a refresh never comes back to the form as if the user had typed.
void setEditText(QLineEdit *edit, const QString &texto)
{
    if (edit->text() != texto)
        edit->setText(texto);
}

} // namespace

// The form takes dniLookupsEnded() as it stands when the sheet opens; later lookup calls pass the
// current value, so the form has both to compare. A present trabajador means editing, an empty one
// a new person.
TrabajadorPlanillaSheetForm::TrabajadorPlanillaSheetForm(PlanillasController &controller,
                                                         std::optional<TrabajadorPlanilla> trabajador, QWidget *parent)
    : RegisterSheetFrame(trabajador ? QStringLiteral("Editar persona") : QStringLiteral("Nueva persona"), parent)
    , m_controller(controller)
    , m_form(new TrabajadorPlanillaForm(trabajador, controller.dniLookupsEnded(), this))
{
    setObjectName(QStringLiteral("TrabajadorPlanillaSheetForm"));
    addSection(QStringLiteral("person_outline"), QStringLiteral("1. Identidad"), seccionIdentidad());
    addSection(QStringLiteral("work_outline"), QStringLiteral("2. Vínculo y monto"), seccionVinculo());
    addFooter([this] { emit cancelado(); }, [this] { guardarAhora(); });
    saveButton()->setLoadingLabel(QStringLiteral("Guardando…"));
    connect(m_form, &TrabajadorPlanillaForm::changed, this, &TrabajadorPlanillaSheetForm::reflejar);
    connect(m_form, &TrabajadorPlanillaForm::savingChanged, this, [this](bool on) { setSaving(on); });
    // Covers lookup progress as well as results: the refresh updates the button's loading state,
    // then the second call sees whether the controller's result now gives a name. The sheet is the
    // connection's context, so the connection ends with it while the controller lives on.
    connect(&m_controller, &PlanillasController::changed, this, [this] {
        reflejar();
        aplicarLookupTrasFrame();
    });
    // The lists are still empty and every conditional row is still in place here; this first pass
    // fills and hides them before the sheet is shown.
    reflejar();
}

// Puts document type and number side by side with the name below. The helpers store what they
// create in the arrays indexed by enum, so each one must run before its array slot is read.
QWidget *TrabajadorPlanillaSheetForm::seccionIdentidad()
{
    QWidget *w = columnaSheet(this, 12);
    auto *fila = new QWidget(w);
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    nuevaLista(Lista::tipoDocumento, QStringLiteral("Tipo *"), QString());
    // Ignored width makes the layout disregard the size hints, so the stretch factors 2 and 3
    // alone share the row. With 512 px, 12 go to the spacing and the other 500 split into 200 for
    // the type and 300 for the number.
    m_listFields[int(Lista::tipoDocumento)]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_listFields[int(Lista::tipoDocumento)], 2, Qt::AlignTop);
    m_lookup = new RegisterLookupButton(QStringLiteral("Consultar DNI"));
    nuevoCampo(Texto::documento, QStringLiteral("DNI *"), QStringLiteral("badge_outlined"), m_lookup);
    m_edits[int(Texto::documento)]->setInputMethodHints(Qt::ImhDigitsOnly);
    m_fields[int(Texto::documento)]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_fields[int(Texto::documento)], 3, Qt::AlignTop);
    w->layout()->addWidget(fila);
    nuevoCampo(Texto::nombre, QStringLiteral("Nombre completo *"), QStringLiteral("person_outline"));
    w->layout()->addWidget(m_fields[int(Texto::nombre)]);

    QLineEdit *documento = m_edits[int(Texto::documento)];
    // The order matters: the form gets the new text first, so muestraConsultaDni() answers for
    // what is now in the field, and only then may the controller hear of it. The last call asks
    // again whether the result already held gives a name for this number.
    connect(documento, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_form->setTexto(Texto::documento, t);
        if (m_form->muestraConsultaDni())
            m_controller.onDniChanged(t);
        aplicarLookupTrasFrame();
    });
    // A typed name has its own entry point, setNombreEscrito(), instead of the general setTexto().
    // That is why nuevoCampo() leaves this field unconnected.
    connect(m_edits[int(Texto::nombre)], &QLineEdit::textEdited, this,
            [this](const QString &t) { m_form->setNombreEscrito(t); });
    connect(m_lookup, &RegisterLookupButton::clicked, this, [this] {
        // The coroutine lambda captures nothing and takes the controller and the number as
        // parameters. Parameters are kept in the coroutine's frame, while captures would die with
        // the temporary lambda at the end of this statement, before a suspended lookup resumes.
        // The awaited value is not used here: the sheet reads dniResult() when the controller
        // reports a change.
        startDetached(
            [](PlanillasController *c, QString dni) -> QCoro::Task<void> {
                QCoro::Task<std::optional<DniLookupResult>> buscando = c->lookupDni(std::move(dni));
                co_await std::move(buscando);
            }(&m_controller, m_form->texto(Texto::documento).trimmed()),
            kTagTrabajadorSheet);
    });
    return w;
}

// Creates the rows of every contract type at once, in display order. Switching the type later only
// changes which ones reflejar() shows, so no widget is created or destroyed while the sheet is
// open.
QWidget *TrabajadorPlanillaSheetForm::seccionVinculo()
{
    QWidget *w = columnaSheet(this, 12);
    auto *col = static_cast<QVBoxLayout *>(w->layout());
    nuevaLista(Lista::modalidad, QStringLiteral("Modalidad *"), QStringLiteral("badge_outlined"));
    col->addWidget(m_listFields[int(Lista::modalidad)]);
    col->addWidget(campoFecha(Texto::fechaIngreso, QStringLiteral("Fecha de ingreso *"), QStringLiteral("event_outlined")));

    KorvanNumberFieldOptions o;
    o.label = m_form->etiquetaMonto();
    o.prefixIcon = QStringLiteral("payments_outlined");
    m_monto = new KorvanMoneyField(o, w);
    m_monto->setObjectName(QStringLiteral("TrabajadorMonto"));
    m_monto->edit()->setText(m_form->texto(Texto::monto));
    m_monto->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The money field does not come from nuevoCampo(), so it is entered in both arrays by hand.
    // Without this the refresh loop would not write the amount into it.
    m_edits[int(Texto::monto)] = m_monto->edit();
    m_fields[int(Texto::monto)] = m_monto;
    connect(m_monto->edit(), &QLineEdit::textEdited, this, [this](const QString &t) { m_form->setTexto(Texto::monto, t); });
    col->addWidget(m_monto);

    nuevoCampo(Texto::razonSocial, QStringLiteral("Razón social (opcional)"), QStringLiteral("business_outlined"));
    col->addWidget(m_fields[int(Texto::razonSocial)]);

    nuevaLista(Lista::regimen, QStringLiteral("Régimen pensionario"), QStringLiteral("account_balance_outlined"));
    col->addWidget(m_listFields[int(Lista::regimen)]);
    nuevaLista(Lista::afp, QStringLiteral("AFP *"), QStringLiteral("savings_outlined"));
    col->addWidget(m_listFields[int(Lista::afp)]);
    nuevaLista(Lista::comision, QStringLiteral("Tipo comisión AFP"), QStringLiteral("percent_outlined"));
    col->addWidget(m_listFields[int(Lista::comision)]);
    nuevaLista(Lista::seguro, QStringLiteral("Seguro de salud"), QStringLiteral("health_and_safety_outlined"));
    col->addWidget(m_listFields[int(Lista::seguro)]);
    nuevaLista(Lista::periodicidad, QStringLiteral("Periodicidad de pago"), QStringLiteral("schedule_outlined"));
    col->addWidget(m_listFields[int(Lista::periodicidad)]);

    // Days and hours share one container so that a single setVisible() hides the pair together
    // with its spacing.
    m_filaJornada = new QWidget(w);
    auto *jr = new QHBoxLayout(m_filaJornada);
    jr->setContentsMargins(0, 0, 0, 0);
    jr->setSpacing(12);
    nuevoCampo(Texto::diasSemana, QStringLiteral("Jornada días/sem (opc.)"), QStringLiteral("calendar_view_week_outlined"));
    nuevoCampo(Texto::horasDia, QStringLiteral("Horas/día (opc.)"), QStringLiteral("schedule_outlined"));
    for (Texto t : {Texto::diasSemana, Texto::horasDia}) {
        m_edits[int(t)]->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        jr->addWidget(m_fields[int(t)], 1, Qt::AlignTop);
    }
    col->addWidget(m_filaJornada);

    nuevoInterruptor(Interruptor::asignacionFamiliar, QStringLiteral("Asignación familiar"), QString(), w);
    nuevoInterruptor(Interruptor::otrosIngresos5ta, QStringLiteral("Otros ingresos 5ta"),
                     QStringLiteral("Tiene ingresos de quinta categoría adicionales"), w);
    nuevoInterruptor(Interruptor::retencion4ta, QStringLiteral("Aplicar retención 4ta (8% s/ renta neta)"),
                     QStringLiteral("Si la empresa actúa como agente de retención"), w);
    nuevoInterruptor(Interruptor::activo, QStringLiteral("Activo"), QString(), w);
    for (Interruptor i : {Interruptor::asignacionFamiliar, Interruptor::otrosIngresos5ta, Interruptor::retencion4ta,
                          Interruptor::activo})
        col->addWidget(m_filaSwitch[int(i)]);
    // The same widget as the m_fields entry for fechaCese, kept under its own name for the
    // visibility rule in reflejar().
    m_cajaCese = campoFecha(Texto::fechaCese, QStringLiteral("Fecha de cese"), QStringLiteral("event_busy_outlined"));
    col->addWidget(m_cajaCese);
    return w;
}

// Creates an empty list and registers both the box and its decorated field; the options arrive
// with reflejar(), since they depend on the form's state.
QComboBox *TrabajadorPlanillaSheetForm::nuevaLista(Lista lista, const QString &etiqueta, const QString &icono)
{
    auto *box = new QComboBox;
    // The number in the object name is the enum's integer value, here as in the other helpers, so
    // reordering an enum renames the widgets and breaks whatever finds them by name.
    box->setObjectName(QStringLiteral("TrabajadorLista%1").arg(int(lista)));
    m_combos[int(lista)] = box;
    m_listFields[int(lista)] = moduleMasterSheetDropdownDecoration(box, etiqueta, icono);
    // activated fires on the user's choice, not when code changes the index. The form receives the
    // item's data, which reflejar() fills from valor, and not the visible text.
    connect(box, &QComboBox::activated, this, [this, lista, box](int index) {
        if (m_reflejando)
            return;
        m_form->elegir(lista, box->itemData(index).toString());
    });
    return box;
}

// Registers a text field and connects it to the form unless it is the document or the name, whose
// edits need more than setTexto() and are connected in seccionIdentidad(). Connecting them here
// too would process each keystroke twice.
QLineEdit *TrabajadorPlanillaSheetForm::nuevoCampo(Texto texto, const QString &etiqueta, const QString &icono,
                                                   QWidget *sufijo)
{
    auto *edit = new QLineEdit(m_form->texto(texto));
    edit->setObjectName(QStringLiteral("TrabajadorCampo%1").arg(int(texto)));
    ModuleMasterSheetInputOptions o;
    o.prefixIcon = icono;
    o.suffixIcon = sufijo;
    m_edits[int(texto)] = edit;
    m_fields[int(texto)] = moduleMasterSheetInputDecoration(edit, etiqueta, o);
    if (texto != Texto::documento && texto != Texto::nombre)
        connect(edit, &QLineEdit::textEdited, this, [this, texto](const QString &t) { m_form->setTexto(texto, t); });
    return edit;
}

// The date can be chosen in two ways, from the calendar button or by a click on the text itself,
// and both start elegirFecha().
QWidget *TrabajadorPlanillaSheetForm::campoFecha(Texto texto, const QString &etiqueta, const QString &icono)
{
    auto *boton = new QToolButton;
    boton->setObjectName(QStringLiteral("TrabajadorFechaBoton%1").arg(int(texto)));
    boton->setAutoRaise(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setToolTip(etiqueta);
    followKorvanTheme(boton, [boton] {
        boton->setIcon(MaterialIcons::icon(QStringLiteral("calendar_today_outlined"), KorvanTheme::of(boton).scheme.primary));
    });
    QLineEdit *edit = nuevoCampo(texto, etiqueta, icono, boton);
    // Read-only keeps typed text out, so a new date enters the form from the picker, already
    // formatted by Form::textoFecha(). A read-only QLineEdit has no click signal, hence the event
    // filter on the next line.
    edit->setReadOnly(true);
    edit->installEventFilter(this);
    connect(boton, &QToolButton::clicked, this, [this, texto] { startDetached(elegirFecha(texto), kTagTrabajadorSheet); });
    return m_fields[int(texto)];
}

// The switch and its optional subtitle share one container, stored in m_filaSwitch, so hiding the
// row hides both.
QCheckBox *TrabajadorPlanillaSheetForm::nuevoInterruptor(Interruptor i, const QString &titulo, const QString &subtitulo,
                                                         QWidget *parent)
{
    auto *fila = columnaSheet(parent, 0);
    auto *check = new QCheckBox(titulo, fila);
    check->setObjectName(QStringLiteral("TrabajadorInterruptor%1").arg(int(i)));
    setKorvanStyleVariant(check, KorvanStyleVariant::switchToggle);
    // Set before toggled is connected, so the starting value is not sent back to the form as a
    // change.
    check->setChecked(m_form->interruptor(i));
    fila->layout()->addWidget(check);
    if (!subtitulo.isEmpty()) {
        auto *sub = new QLabel(subtitulo, fila);
        sub->setWordWrap(true);
        sub->setContentsMargins(56, 0, 0, 4);
        followKorvanTheme(sub, [sub] {
            const KorvanThemeData t = KorvanTheme::of(sub);
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(sub);
        });
        fila->layout()->addWidget(sub);
    }
    // toggled also fires when code calls setChecked(), unlike textEdited and activated. The flag
    // keeps a refresh from writing to the form while it is still being read.
    connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
        if (!m_reflejando)
            m_form->setInterruptor(i, on);
    });
    m_switches[int(i)] = check;
    m_filaSwitch[int(i)] = fila;
    return check;
}

// Copies the whole form state to the widgets. It can run at any time after construction, and it
// must reach its last line, because the flag set here stays on until then and would silence the
// lists and switches.
void TrabajadorPlanillaSheetForm::reflejar()
{
    m_reflejando = true;
    const Form &f = *m_form;
    // The bounds are written out in these loops: 7 lists, 8 texts and 4 switches, counted from 0.
    // A new enumerator needs its bound raised and its widget created in a section, since only the
    // text loop skips an empty slot.
    for (int l = 0; l < 7; ++l) {
        QList<std::pair<QString, QVariant>> items;
        const QList<OpcionTrabajador> opciones = f.opciones(Lista(l));
        for (const OpcionTrabajador &o : opciones)
            items.append({o.texto, o.valor});
        QComboBox *box = m_combos[l];
        fillCombo(box, items, f.valorMostrado(Lista(l)));
        // The modality list's heading: shown, never chosen.
        if (auto *model = qobject_cast<QStandardItemModel *>(box->model())) {
            // Rows match the order in which opciones was put into the list, so the same index
            // serves both. This must come after fillCombo(), which puts the items there.
            for (int row = 0; row < opciones.size(); ++row) {
                if (!opciones[row].seleccionable) {
                    QStandardItem *item = model->item(row);
                    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
                    QFont font = item->font();
                    font.setBold(true);
                    font.setPointSizeF(font.pointSizeF() * 0.85);
                    item->setFont(font);
                }
            }
        }
    }
    for (int t = 0; t < 8; ++t) {
        // A field with focus is skipped so that a refresh during typing, such as one caused by a
        // lookup, does not move the cursor or replace what the user is writing.
        if (m_edits[t] && !m_edits[t]->hasFocus())
            setEditText(m_edits[t], f.texto(Texto(t)));
    }
    for (int i = 0; i < 4; ++i)
        m_switches[i]->setChecked(f.interruptor(Interruptor(i)));

    m_fields[int(Texto::documento)]->setLabelText(f.etiquetaDocumento());
    m_monto->setLabelText(f.etiquetaMonto());
    const bool plame = f.esPlame();
    // The pension fund rows need both conditions. With a PLAME person and "AFP" as the regime,
    // fund and commission appear; with another regime, or a type that is not PLAME, both are
    // hidden whatever the regime list shows.
    const bool afp = plame && f.valorMostrado(Lista::regimen) == QLatin1String("AFP");
    m_fields[int(Texto::razonSocial)]->setVisible(f.esLocacion());
    for (Lista l : {Lista::regimen, Lista::seguro, Lista::periodicidad})
        m_listFields[int(l)]->setVisible(plame);
    m_listFields[int(Lista::afp)]->setVisible(afp);
    m_listFields[int(Lista::comision)]->setVisible(afp);
    m_filaJornada->setVisible(plame);
    m_filaSwitch[int(Interruptor::asignacionFamiliar)]->setVisible(plame);
    m_filaSwitch[int(Interruptor::otrosIngresos5ta)]->setVisible(plame);
    m_filaSwitch[int(Interruptor::retencion4ta)]->setVisible(f.esRh());
    m_filaSwitch[int(Interruptor::activo)]->setVisible(f.esEdicion());
    m_cajaCese->setVisible(f.muestraFechaCese());

    const bool conConsulta = f.muestraConsultaDni();
    // The button also stays while a lookup is running, even if the form no longer offers one, so
    // its loading state does not vanish halfway.
    m_lookup->setVisible(conConsulta || m_controller.loadingDni());
    m_lookup->setLoading(m_controller.loadingDni());
    // Written on every pass, with an empty text when the form reports no problem, so a message
    // does not outlive its cause.
    m_fields[int(Texto::documento)]->setErrorText(f.checks().problem(TrabajadorPlanillaForm::Campo::documento).value_or(QString()));
    m_fields[int(Texto::nombre)]->setErrorText(f.checks().problem(TrabajadorPlanillaForm::Campo::nombre).value_or(QString()));
    m_listFields[int(Lista::afp)]->setErrorText(f.checks().problem(TrabajadorPlanillaForm::Campo::afp).value_or(QString()));
    // The unknown state comes before the choice between editing and creating, in step with
    // guardar(), where the same test makes the button check instead of save.
    saveButton()->setLabel(f.desconocido() ? QStringLiteral("Comprobar de nuevo")
                                           : (f.esEdicion() ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear persona")));
    m_reflejando = false;
}

// The controller may already hold a result when the sheet opens, and no change signal would
// announce it again, so it is looked at here.
void TrabajadorPlanillaSheetForm::showEvent(QShowEvent *event)
{
    RegisterSheetFrame::showEvent(event);
    aplicarLookupTrasFrame();
}

// Reacts on release and consumes the event, so the field does not process that click any further.
// While a save is running the click goes to the base class and opens no picker.
bool TrabajadorPlanillaSheetForm::eventFilter(QObject *watched, QEvent *event)
{
    // A tap on a read-only date opens its picker.
    if (event->type() == QEvent::MouseButtonRelease && !saving()) {
        for (Texto t : {Texto::fechaIngreso, Texto::fechaCese}) {
            if (watched == m_edits[int(t)]) {
                startDetached(elegirFecha(t), kTagTrabajadorSheet);
                return true;
            }
        }
    }
    return RegisterSheetFrame::eventFilter(watched, event);
}

// Typing, controller changes and showing the sheet can all ask for this in the same turn; the
// pending flag turns them into one timer. The first check only decides whether to schedule, and
// the form judges again with fresh values when the timer fires.
void TrabajadorPlanillaSheetForm::aplicarLookupTrasFrame()
{
    if (m_lookupPendiente || !m_form->nombreDeLookup(m_controller.dniResult(), m_controller.dniLookupsEnded()))
        return;
    m_lookupPendiente = true;
    // After the frame, and asked again: the form may have moved on.
    QTimer::singleShot(0, this, [this] {
        // Cleared before applying, so a lookup that ends later can schedule its own pass. The
        // timer has the sheet as context and does not fire once the sheet is gone.
        m_lookupPendiente = false;
        m_form->aplicarLookup(m_controller.dniResult(), m_controller.dniLookupsEnded());
    });
}

// Opens the picker for one date and stores the choice. Closing it without a date leaves the form
// as it was.
QCoro::Task<void> TrabajadorPlanillaSheetForm::elegirFecha(Texto texto)
{
    const AliveGuard alive(this);
    // Read once, so the initial day and the upper limit come from the same date even if midnight
    // passes in between.
    const QDate hoy = QDate::currentDate();
    KorvanDatePickerOptions o;
    o.initial = Form::diaInicialPicker(m_form->texto(texto), hoy);
    o.first = Form::primerDia();
    o.last = Form::ultimoDia(hoy);
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, o);
    const std::optional<QDate> dia = co_await std::move(eligiendo);
    // The sheet may have been destroyed while the picker was open, and m_form with it, so the
    // guard is tested before any member is used.
    if (!alive || !dia)
        co_return;
    m_form->setTexto(texto, Form::textoFecha(*dia));
}

// Gives the form its save operations without tying it to the controller class. The lambdas capture
// the controller's pointer and not the sheet, so they stay usable if the sheet closes during a
// save, as long as the controller lives.
TrabajadorPlanillaForm::Acciones TrabajadorPlanillaSheetForm::acciones()
{
    PlanillasController *c = &m_controller;
    Form::Acciones a;
    a.crear = [c](TrabajadorPlanillaEnvio e) { return c->createTrabajador(std::move(e)); };
    a.actualizar = [c](qint64 id, TrabajadorPlanillaEnvio e) { return c->updateTrabajador(id, std::move(e)); };
    a.comprobar = [c](IssueResult<TrabajadorPlanilla> r) { return r.checkAgain(c); };
    return a;
}

void TrabajadorPlanillaSheetForm::guardarAhora()
{
    startDetached(guardar(), kTagTrabajadorSheet);
}

// Runs one press of the save button from start to end. Progress reaches the frame through the
// form's savingChanged, connected in the constructor, and the outcome comes back here.
QCoro::Task<void> TrabajadorPlanillaSheetForm::guardar()
{
    const AliveGuard alive(this);
    // The amount as the field holds it, even when its last edit came by paste.
    m_form->setTexto(Texto::monto, m_monto->edit()->text());
    // When the outcome of an earlier attempt is unknown, the press checks that attempt instead of
    // sending the data again, which could register the same person twice.
    QCoro::Task<Form::Guardado> guardando = m_form->desconocido() ? m_form->comprobar(acciones()) : m_form->guardar(acciones());
    const Form::Guardado g = co_await std::move(guardando);
    if (!alive)
        co_return;
    // Only a warning and a completed save are acted on. With any other outcome the sheet stays
    // open and nothing is announced from here.
    if (g.fin == Form::Guardado::Fin::aviso)
        MirethFeedback::warning(g.texto);
    else if (g.fin == Form::Guardado::Fin::guardado)
        emit guardado();
}

// Opens the sheet and waits for it to close; a save closes it with true. The controller is held by
// address and must outlive the sheet, while trabajador is copied, so the caller's own value may go
// away.
QCoro::Task<std::optional<bool>> showTrabajadorPlanillaSheet(QWidget *context, PlanillasController &controller,
                                                             std::optional<TrabajadorPlanilla> trabajador)
{
    if (!context)
        co_return std::nullopt;
    PlanillasController *c = &controller;
    const auto hacer = [c, trabajador](ModuleSheet<bool> &sheet) {
        auto *vista = new TrabajadorPlanillaSheetForm(*c, trabajador);
        ModuleSheet<bool> *s = &sheet;
        // The dialog is the context of both connections, so neither can call it after it has been
        // destroyed.
        QObject::connect(vista, &TrabajadorPlanillaSheetForm::guardado, s, [s] { s->closeWith(true); });
        QObject::connect(vista, &TrabajadorPlanillaSheetForm::cancelado, s, [s] { s->reject(); });
        return vista;
    };
    SheetFlowOptions flow;
    flow.objectName = QStringLiteral("TrabajadorPlanillaSheetDialog");
    const bool telefono = KorvanTheme::moduleMasterSheetIsPhoneLayout(context);
    flow.sheet.heightFactor = telefono ? 0.88 : 0.82;
    flow.sheet.minHeight = telefono ? 420 : 380;
    // openSheet() also receives the frame's savingChanged signal, which lets the surrounding flow
    // follow a save in progress.
    QCoro::Task<std::optional<bool>> abierta =
        openSheet<bool, &RegisterSheetFrame::savingChanged>(context, flow, hacer);
    co_return co_await std::move(abierta);
}
