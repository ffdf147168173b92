/*
 * Creates, edits, confirms or displays one occasional expense, with the form's mode deciding which
 * widgets are built. What the user enters goes into m_form, and refresh() draws step locks, lists,
 * summary and buttons from it; controller changes are pushed into the form before it is drawn. A
 * new draft is written by guardar(), and if its outcome stays unknown comprobarDeNuevo() looks it
 * up again. An opened draft goes through escribir(), shared by saving and confirming. A completed
 * write ends with cerrar(true), while errors leave the sheet open.
 */
#include "features/modules/gastos/ui/gasto_eventual_sheet.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/monto_miles_input_validator.h"
#include "features/finance/ejecutora_scope.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/gastos/domain/gastos_fechas.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/anchored_option_list.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_layout_parts.h"
#include "widgets/finanzas_sheet_style.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagGastoSheet = QStringLiteral("[GastoEventualSheet]");
const QString kRequerido = QStringLiteral("Requerido");
const QString kMontoNoValido = QStringLiteral("Monto no válido");
// Opacity of a step that cannot be used yet: faded, but still readable.
constexpr double kPasoApagado = 0.45;
// Limits on the rows offered at once. They count matches, not entries looked at, so typing more
// brings up entries that did not fit before.
constexpr int kUnidadesMax = 50;
constexpr int kDescripcionesMax = 25;

// A failure's own message, a leading "Exception: " removed.
QString textoFalloGasto(const std::exception_ptr &error)
{
    return textoFalloEscrituraGasto(error);
}

// Trims, and gives a dash for nothing: " Luz " becomes "Luz" and a text of blanks becomes "—", so
// a read-only row is not left bare.
QString oGuion(const QString &t)
{
    return t.trimmed().isEmpty() ? QStringLiteral("—") : t.trimmed();
}

// The ignored width policy and the zero minimum length keep a long entry from widening the sheet;
// the box takes the width the layout gives it.
QComboBox *cajaGasto(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(0);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return box;
}

// Fills a drop-down of texts ("—" for an empty one) and shows `elegido`.
void llenarCajaGasto(QComboBox *box, const QStringList &valores, const std::optional<QString> &elegido,
                     const QString &sinEleccion)
{
    // The first row carries an invalid QVariant and stands for no choice. An empty text is a real
    // value with its own data and only looks like a dash, so the two must not be tested by their
    // shown text.
    QList<std::pair<QString, QVariant>> items;
    items.append({sinEleccion, QVariant()});
    for (const QString &v : valores)
        items.append({v.isEmpty() ? QStringLiteral("—") : v, QVariant(v)});
    fillCombo(box, items, elegido ? QVariant(*elegido) : QVariant());
}

// Joins the searchable texts in lower case; the query has to be lowered as well. The spaces keep
// the end of one text and the start of the next from forming a false match: "Norte" and "Ana" give
// "norte ana", found by "ana" but not by "teana".
QString ejecutoraSearchKey(const Ejecutora &e)
{
    return (e.displayName() + QLatin1Char(' ') + e.displayResponsable() + QLatin1Char(' ') + e.areaProductiva
            + QLatin1Char(' ') + e.unidad)
        .toLower();
}

// A step's panel under its numbered header, faded and closed while the step before is incomplete.
QWidget *pasoGasto(QWidget *parent, const QString &icon, const QString &title, QWidget *body)
{
    auto *step = new QWidget(parent);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(KorvanPanels::serviciosSectionHeader(step, icon, title));
    column->addWidget(KorvanPanels::serviciosPanelShell(step, body));
    return step;
}

// Closes or opens a whole step; disabling the container also disables the fields inside. Opening
// it again does not enable a field that was disabled by itself, so the locks of single boxes
// survive.
void habilitarPaso(QWidget *step, bool on)
{
    if (!step)
        return;
    step->setEnabled(on);
    // Setting no effect also deletes the old one. When closing, a new one is made only if none is
    // there, as refresh() calls this again and again for the same state.
    if (on)
        step->setGraphicsEffect(nullptr);
    else if (!step->graphicsEffect()) {
        auto *fade = new QGraphicsOpacityEffect(step);
        fade->setOpacity(kPasoApagado);
        step->setGraphicsEffect(fade);
    }
}

AnchoredOptionListSizes listaGastoSizes(int rowHeight, int maxRows, int minHeight, int maxHeight)
{
    AnchoredOptionListSizes s;
    s.rowHeight = rowHeight;
    // (min(count, maxRows) × row + 12), kept within [minHeight, maxHeight].
    s.minHeight = minHeight;
    // The 12 is the padding of 6 above and below. Five rows of 58 need 302 and are cut to the
    // limit of 300; six rows of 52 need 324 and are cut to 312.
    s.maxHeight = std::min(maxHeight, rowHeight * maxRows + 12);
    s.verticalPadding = 6;
    return s;
}

} // namespace

// Builds the widgets once for the form's mode. The form reads from m_in, because the parameter has
// been moved from by then. What a mode lacks is not built, so the other methods test such pointers
// before using them.
GastoEventualSheet::GastoEventualSheet(EconomicosController &economicos, EjecutorasController &ejecutoras,
                                       GastosEventualesApi &api, GastoEventualSheetInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_economicos(economicos)
    , m_ejecutorasController(ejecutoras)
    , m_api(api)
    , m_in(std::move(inputs))
    , m_form(m_in.ambito, m_in.gasto, appClock().nowUtc().toLocalTime().date())
{
    setObjectName(QStringLiteral("gastoEventualSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(titulo(), this);
    title->setObjectName(QStringLiteral("gastoSheetTitulo"));
    title->setWordWrap(true);
    followKorvanTheme(title, [title] { KorvanTheme::of(title).text.titleLarge.applyTo(title); });
    titleRow->addWidget(title, 1);
    m_cerrarIcono = new QPushButton(this);
    m_cerrarIcono->setObjectName(QStringLiteral("gastoSheetCerrarIcono"));
    m_cerrarIcono->setToolTip(QStringLiteral("Cerrar"));
    m_cerrarIcono->setFlat(true);
    setKorvanStyleVariant(m_cerrarIcono, KorvanStyleVariant::textButton);
    followKorvanTheme(m_cerrarIcono, [this] {
        m_cerrarIcono->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(m_cerrarIcono).scheme.onSurfaceVariant));
    });
    connect(m_cerrarIcono, &QPushButton::clicked, this, [this] { emit cerrar(false); });
    titleRow->addWidget(m_cerrarIcono, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // A confirmed expense gets only an empty host here; refresh() puts the read-only view into it.
    // The other modes get the editable steps, locked or not.
    if (m_form.modo() == GastoEventualModo::confirmado) {
        // Made again when the catalogue arrives: the concept row names it.
        m_vistaHost = new QWidget(this);
        auto *host = new QVBoxLayout(m_vistaHost);
        host->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_vistaHost);
    } else
        column->addWidget(buildPasos());

    // A lost create whose outcome is unknown: the failure and the check again.
    m_aviso = new QWidget(this);
    // Built in each mode, although only a new expense can need it, because refresh() uses the
    // notice and its button without a null test.
    m_aviso->setObjectName(QStringLiteral("gastoAvisoIncierto"));
    auto *avisoRow = new QHBoxLayout(m_aviso);
    avisoRow->setContentsMargins(0, 0, 0, 0);
    m_avisoTexto = new QLabel(m_aviso);
    m_avisoTexto->setWordWrap(true);
    followKorvanTheme(m_avisoTexto, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_avisoTexto);
        t.text.bodyMedium.withColor(t.scheme.error).applyTo(m_avisoTexto);
    });
    avisoRow->addWidget(m_avisoTexto, 1);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), m_aviso);
    m_comprobar->setObjectName(QStringLiteral("gastoComprobarButton"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::textButton);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), kTagGastoSheet); });
    avisoRow->addWidget(m_comprobar, 0, Qt::AlignVCenter);
    m_aviso->hide();
    column->addWidget(m_aviso);

    column->addWidget(buildPie());
    column->addStretch(1);

    // Each of these handlers feeds the form first and draws second, since refresh() takes its
    // lists from the form.
    connect(&m_economicos, &RegisterController::changed, this, [this] {
        syncCatalogo();
        refresh();
    });
    connect(&m_ejecutorasController, &RegisterController::changed, this, [this] {
        syncEjecutoras();
        refresh();
    });
    // Without a permissions object there is nothing to watch, and the units then follow the
    // controller's signal alone.
    if (m_in.permisos)
        EjecutoraScope::watch(*m_in.permisos, this, [this] {
            syncEjecutoras();
            refresh();
        });
    // Both lists are in the form before the first refresh(), which would otherwise draw empty
    // boxes and closed steps from a form that knows nothing yet.
    syncCatalogo();
    syncEjecutoras();
    // Looked up in the controller's full list and not in the form's, which holds only active units
    // the user may see; an old expense may belong to neither group.
    if (m_ejecutora && m_form.unidad()) {
        // The opened expense's unit by name, active or not; later builds do not rewrite it.
        for (const Ejecutora &e : m_ejecutorasController.items())
            if (e.idEjecutora == *m_form.unidad()) {
                const QSignalBlocker quiet(m_ejecutora);
                m_ejecutora->setText(e.displayName());
                break;
            }
    }
    refresh();
}

// In modes or scopes that build no list the pointer is null, and deleting null does nothing.
GastoEventualSheet::~GastoEventualSheet()
{
    // The lists are children of the window, not of their fields.
    delete m_ejecutoraList;
    delete m_descripcionList;
}

QString GastoEventualSheet::titulo() const
{
    const bool admin = m_form.esAdmin();
    switch (m_form.modo()) {
    case GastoEventualModo::nuevo:
        return admin ? QStringLiteral("Registrar gasto administrativo") : QStringLiteral("Registrar gasto operativo");
    case GastoEventualModo::borrador:
        return admin ? QStringLiteral("Editar gasto administrativo") : QStringLiteral("Editar gasto operativo");
    case GastoEventualModo::confirmado:
        return admin ? QStringLiteral("Gasto administrativo confirmado") : QStringLiteral("Gasto operativo confirmado");
    // The read-only mode leaves the switch for the plain title, because it covers annulled
    // expenses too; the locked button from buildPie() tells the state.
    case GastoEventualModo::soloLectura:
        break;
    }
    return admin ? QStringLiteral("Gasto administrativo") : QStringLiteral("Gasto operativo");
}

// Puts the steps in their working order. The administrative scope has no unit step, so m_ejecutora
// and its list stay null there and the step numbers move down by one.
QWidget *GastoEventualSheet::buildPasos()
{
    auto *steps = new QWidget(this);
    auto *column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (!m_form.esAdmin())
        column->addWidget(buildPasoEjecutora());
    m_pasoConcepto = buildPasoConcepto();
    column->addWidget(m_pasoConcepto);
    m_pasoDetalle = buildPasoDetalle();
    column->addWidget(m_pasoDetalle);
    m_resumen = new QLabel(steps);
    m_resumen->setObjectName(QStringLiteral("gastoResumen"));
    m_resumen->setWordWrap(true);
    // Plain text keeps a name with angle brackets from being read as markup.
    m_resumen->setTextFormat(Qt::PlainText);
    followKorvanTheme(m_resumen, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_resumen);
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(m_resumen);
    });
    column->addWidget(m_resumen);
    return steps;
}

// The field serves both for searching and for showing the choice. The chosen id is kept in the
// form and not derived from the text, so two units with the same name stay distinct.
QWidget *GastoEventualSheet::buildPasoEjecutora()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_ejecutora = new QLineEdit;
    m_ejecutora->setObjectName(QStringLiteral("gastoEjecutoraEdit"));
    m_ejecutora->setReadOnly(m_form.bloqueado());
    m_ejecutoraField = moduleMasterSheetInputDecoration(m_ejecutora, QStringLiteral("Buscar ejecutora *"),
                                                        {.prefixIcon = QStringLiteral("search")});
    column->addWidget(m_ejecutoraField);
    m_ejecutoraModel = new QStandardItemModel(this);
    m_ejecutoraList = new AnchoredOptionList(m_ejecutora, m_ejecutoraField, listaGastoSizes(58, 5, 80, 300),
                                             m_ejecutoraModel, new QStyledItemDelegate(this));
    connect(m_ejecutoraList, &AnchoredOptionList::picked, this, [this](int row) {
        // The row indexes m_ejecutoraIds, which refreshEjecutoraList() fills in step with the
        // model; an index outside it is dropped.
        if (row < 0 || row >= m_ejecutoraIds.size())
            return;
        const qint64 id = m_ejecutoraIds.at(row);
        m_form.elegirUnidad(id);
        for (const Ejecutora &e : m_form.ejecutoras())
            if (e.idEjecutora == id) {
                // The field may have the focus here, so without the blocker setText() could raise
                // selectionChanged and bring the list back.
                const QSignalBlocker quiet(m_ejecutora);
                m_ejecutora->setText(e.displayName());
            }
        // The unit is now known, so a "Requerido" left by validar() no longer applies.
        m_ejecutoraField->setErrorText(QString());
        m_ejecutoraList->dismiss();
        refresh();
    });
    connect(m_ejecutoraList, &AnchoredOptionList::pressedOutside, m_ejecutoraList, &AnchoredOptionList::dismiss);
    // textEdited is emitted for typing and not for setText(), so writing the picked name into the
    // field does not undo the pick.
    connect(m_ejecutora, &QLineEdit::textEdited, this, [this] {
        // Typing again undoes the choice until a row is picked.
        m_form.elegirUnidad(std::nullopt);
        // The list follows each keystroke, and the refresh() after it closes the later steps again
        // while no unit is chosen.
        refreshEjecutoraList();
        refresh();
    });
    // Lets the list open without typing, for example when tabbing in selects the field's text. An
    // open list is left alone, and a locked expense offers none.
    connect(m_ejecutora, &QLineEdit::selectionChanged, this, [this] {
        if (m_ejecutora->hasFocus() && !m_ejecutoraList->isOpen() && !m_form.bloqueado())
            refreshEjecutoraList();
    });
    return pasoGasto(this, QStringLiteral("apartment"), QStringLiteral("1. Ejecutora"), body);
}

// The notice and the fields are both built; refresh() shows one or the other according to whether
// there are eventual concepts, so a catalogue arriving late needs no new widgets.
QWidget *GastoEventualSheet::buildPasoConcepto()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_sinConceptos = new QLabel(QStringLiteral("No hay conceptos eventuales configurados."), body);
    m_sinConceptos->setObjectName(QStringLiteral("gastoSinConceptos"));
    m_sinConceptos->setWordWrap(true);
    column->addWidget(m_sinConceptos);
    m_conceptoCampos = new QWidget(body);
    auto *fields = new QVBoxLayout(m_conceptoCampos);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    m_genericaBox = cajaGasto(QStringLiteral("gastoGenericaBox"));
    m_genericaField = moduleMasterSheetDropdownDecoration(m_genericaBox, QStringLiteral("Genérica *"), QStringLiteral("category"));
    m_especificaBox = cajaGasto(QStringLiteral("gastoEspecificaBox"));
    m_especificaField = moduleMasterSheetDropdownDecoration(m_especificaBox, QStringLiteral("Específica *"),
                                                            QStringLiteral("label"), QStringLiteral("Elige primero la genérica"));
    m_grupoBox = cajaGasto(QStringLiteral("gastoGrupoBox"));
    m_grupoField = moduleMasterSheetDropdownDecoration(m_grupoBox, QStringLiteral("Grupo (si aplica)"), QStringLiteral("folder"));
    fields->addWidget(m_genericaField);
    fields->addWidget(m_especificaField);
    fields->addWidget(m_grupoField);
    column->addWidget(m_conceptoCampos);
    const bool locked = m_form.bloqueado();
    // One handler serves the three boxes, since each differs only in the form method it calls. The
    // box is captured by value because the loop variable changes.
    for (QComboBox *box : {m_genericaBox, m_especificaBox, m_grupoBox}) {
        box->setEnabled(!locked);
        connect(box, &QComboBox::activated, this, [this, box] {
            const QVariant v = box->currentData();
            // The row for no choice has invalid data and leaves the form as it was. An empty text
            // passes this test, as it is a real value shown as a dash.
            if (!v.isValid())
                return;
            if (box == m_genericaBox)
                m_form.elegirGenerica(v.toString());
            else if (box == m_especificaBox)
                m_form.elegirEspecifica(v.toString());
            else
                m_form.elegirGrupo(v.toString());
            // A pick in any of the boxes settles the generic error. The specific one is kept after
            // a new generic, because that choice alone does not fill the specific.
            m_genericaField->setErrorText(QString());
            if (box != m_genericaBox)
                m_especificaField->setErrorText(QString());
            // Fills the boxes again from the form, so the lists that depend on this choice follow
            // it.
            refresh();
        });
    }
    return pasoGasto(this, QStringLiteral("category"),
                     m_form.esAdmin() ? QStringLiteral("1. Concepto económico") : QStringLiteral("2. Concepto económico"),
                     body);
}

// Builds amount, date and description. The order of statements matters: each field gets its
// opening value before its signal is connected, so filling it does not count as an edit.
QWidget *GastoEventualSheet::buildPasoDetalle()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool locked = m_form.bloqueado();

    // The field refuses an empty amount and zero; validar() applies its own test through the
    // form's parsed amount and uses the same message.
    NumberFieldRule rule;
    rule.required = true;
    rule.range = NumberFieldRule::Range::aboveZero;
    rule.invalidMessage = kMontoNoValido;
    m_monto = new KorvanMoneyField({.label = QStringLiteral("Monto *"), .rule = rule, .prefixText = QStringLiteral("S/ ")}, body);
    m_monto->setObjectName(QStringLiteral("gastoMontoField"));
    installMontoMilesInputFormatter(m_monto->edit());
    m_monto->edit()->setText(m_form.montoTexto());
    m_monto->edit()->setReadOnly(locked);
    // Connected only after the opening amount is set. refresh() uses m_fecha, m_descSpinner and
    // m_resumen, none of which exist yet at this point, so a signal from the setText() above would
    // reach null pointers.
    connect(m_monto->edit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        m_form.setMontoTexto(t);
        refresh();
    });
    column->addWidget(m_monto);

    m_fecha = new QPushButton(body);
    m_fecha->setObjectName(QStringLiteral("gastoFechaButton"));
    setKorvanStyleVariant(m_fecha, KorvanStyleVariant::outlinedButton);
    m_fecha->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
    followKorvanTheme(m_fecha, [this] {
        m_fecha->setIcon(MaterialIcons::icon(QStringLiteral("event"), KorvanTheme::of(m_fecha).scheme.primary));
    });
    m_fecha->setEnabled(!locked);
    // The button shows the date and opens the picker; its caption comes from the form in
    // refresh().
    connect(m_fecha, &QPushButton::clicked, this, [this] { startDetached(elegirFecha(), kTagGastoSheet); });
    auto *fechaField = new KorvanLabeledField(m_fecha, body);
    fechaField->setLabelText(QStringLiteral("Fecha"));
    column->addWidget(fechaField);

    auto *descHost = new QWidget(body);
    auto *descRow = new QHBoxLayout(descHost);
    descRow->setContentsMargins(0, 0, 0, 0);
    m_descripcion = new QPlainTextEdit(descHost);
    m_descripcion->setObjectName(QStringLiteral("gastoDescripcionEdit"));
    // Tab moves on to the next field, as in the single-line ones, and does not enter a tab
    // character.
    m_descripcion->setTabChangesFocus(true);
    m_descripcion->setPlainText(m_form.descripcion());
    m_descripcion->setReadOnly(locked);
    // One to three lines.
    const int line = m_descripcion->fontMetrics().lineSpacing();
    // The height is fixed: with a line spacing of 16 it is 16 × 3 + 18 = 66 pixels, and a longer
    // text scrolls inside.
    m_descripcion->setFixedHeight(line * 3 + 18);
    descRow->addWidget(m_descripcion, 1);
    m_descSpinner = new QLabel(descHost);
    m_descSpinner->setObjectName(QStringLiteral("gastoDescripcionCargando"));
    followKorvanTheme(m_descSpinner, [this] {
        m_descSpinner->setPixmap(MaterialIcons::icon(QStringLiteral("sync"), KorvanTheme::of(m_descSpinner).scheme.primary).pixmap(18, 18));
    });
    m_descSpinner->hide();
    descRow->addWidget(m_descSpinner, 0, Qt::AlignVCenter);
    auto *descField = new KorvanLabeledField(descHost, body);
    descField->setLabelText(QStringLiteral("Descripción / Anotación"));
    column->addWidget(descField);
    m_descripcionModel = new QStandardItemModel(this);
    m_descripcionList = new AnchoredOptionList(m_descripcion, descHost, listaGastoSizes(52, 6, 80, 312),
                                               m_descripcionModel, new QStyledItemDelegate(this));
    m_descripcionList->listView()->setWordWrap(true);
    connect(m_descripcionList, &AnchoredOptionList::picked, this, [this](int row) {
        if (row < 0 || row >= m_descripcionModel->rowCount())
            return;
        // Copied out of the model before anything else: setPlainText() below raises textChanged,
        // whose handler may clear the model and delete this item.
        const QString text = GastoEventualForm::normalizeDescripcion(m_descripcionModel->item(row)->text());
        m_descripcionList->dismiss();
        m_descripcion->setPlainText(text);
        // setPlainText() leaves the cursor at the start; moving it to the end lets the user go on
        // writing after the suggestion.
        m_descripcion->moveCursor(QTextCursor::End);
    });
    connect(m_descripcionList, &AnchoredOptionList::pressedOutside, m_descripcionList, &AnchoredOptionList::dismiss);
    // The form takes every change, typed or picked. The suggestions are refreshed only while the
    // field has the focus, so a text set by code elsewhere does not open a list.
    connect(m_descripcion, &QPlainTextEdit::textChanged, this, [this] {
        m_form.setDescripcion(m_descripcion->toPlainText());
        if (m_descripcion->hasFocus())
            refreshDescripcionList();
    });
    return pasoGasto(this, QStringLiteral("receipt_long"),
                     m_form.esAdmin() ? QStringLiteral("2. Detalle") : QStringLiteral("3. Detalle"), body);
}

// Builds the read-only view from the opened expense. It is not updated afterwards: refresh() makes
// a new one when the eventual concepts change.
QWidget *GastoEventualSheet::buildVistaConfirmada()
{
    auto *view = new QWidget(m_vistaHost);
    view->setObjectName(QStringLiteral("gastoVistaConfirmada"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Dereferenced without a test, so this may be called only when the form holds an opened
    // expense, which the confirmed mode requires.
    const GastoEventual &g = *m_form.abierto();
    column->addWidget(FinanzasSheetTheme::gastoConfirmadoBanner(
        view, QStringLiteral("Gasto #") + QString::number(g.idGasto) + QStringLiteral(" · el registro ya no admite cambios."),
        QStringLiteral("Gasto confirmado")));
    const QColor fill = FinanzasSheetStyle::gastoConfirmadoPanelFill(view);
    if (!m_form.esAdmin()) {
        QString nombre;
        // The current name by id comes first, then the label kept in the expense, then a dash. The
        // optional id is tested before it is read, as an expense may carry no unit.
        for (const Ejecutora &e : m_ejecutorasController.items())
            if (g.idEjecutora && e.idEjecutora == *g.idEjecutora) {
                nombre = e.displayName();
                break;
            }
        if (nombre.isEmpty())
            nombre = oGuion(g.etiquetaEjecutora());
        auto *body = FinanzasSheetTheme::gastoConfirmadoCampoLectura(view, QStringLiteral("Nombre"), nombre);
        column->addWidget(KorvanPanels::serviciosSectionHeader(view, QStringLiteral("apartment"), QStringLiteral("Ejecutora")));
        column->addWidget(KorvanPanels::serviciosPanelShell(view, body, fill));
    }
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(12);
    // The concept from the whole catalogue, as an eventual concept of the scope.
    std::optional<Economico> concepto;
    for (const Economico &e : m_form.eventuales())
        if (g.idEconomico && e.idEconomico == *g.idEconomico)
            concepto = e;
    QWidget *etiquetas = nullptr;
    // While the catalogue is loading, or if the concept is no longer in it, the detail text stored
    // with the expense stands in, or a dash if that is blank.
    if (concepto) {
        etiquetas = FinanzasSheetTheme::gastoConfirmadoEtiquetasEconomico(
            view, concepto->especifica.value_or(QString()).trimmed(), concepto->displayName(),
            concepto->generica.value_or(QString()).trimmed());
    } else {
        etiquetas = FinanzasSheetTheme::gastoConfirmadoEtiquetasEconomico(view, QString(), oGuion(g.economicoDetalle), QString());
    }
    // An expense without a currency is shown in PEN; otherwise its own code goes to the formatter.
    const QString moneda = g.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : g.moneda.trimmed();
    bodyColumn->addWidget(FinanzasSheetTheme::gastoConfirmadoConceptoFila(view, etiquetas, formatAppCurrency(g.monto, moneda)));
    bodyColumn->addWidget(dividerLine());
    // A stored date that cannot be parsed is shown as it is, so the row does not lose what the
    // record holds.
    const std::optional<QDate> fecha = gastos_fechas::parseYYYYMMDD(g.fechaGasto);
    bodyColumn->addWidget(FinanzasSheetTheme::gastoConfirmadoCampoLectura(
        view, QStringLiteral("Fecha"), fecha ? gastos_fechas::fmtDate(*fecha) : g.fechaGasto));
    if (!g.descripcion.trimmed().isEmpty())
        bodyColumn->addWidget(
            FinanzasSheetTheme::gastoConfirmadoCampoLectura(view, QStringLiteral("Descripción"), g.descripcion.trimmed(), 3));
    column->addWidget(KorvanPanels::serviciosSectionHeader(view, QStringLiteral("checklist"), QStringLiteral("Conceptos asignados")));
    column->addWidget(KorvanPanels::serviciosPanelShell(view, body, fill));
    return view;
}

// Gives each mode its own buttons and leaves the other members unset, which is how refresh() knows
// which to update.
QWidget *GastoEventualSheet::buildPie()
{
    auto *pie = new QWidget(this);
    auto *row = new QHBoxLayout(pie);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const auto verde = [](const QWidget *) { return korvan_color::argb(0xFF22C55E); };
    switch (m_form.modo()) {
    case GastoEventualModo::nuevo: {
        m_cancelar = new QPushButton(QStringLiteral("Cancelar"), pie);
        m_cancelar->setObjectName(QStringLiteral("gastoCancelarButton"));
        setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::textButton);
        connect(m_cancelar, &QPushButton::clicked, this, [this] { emit cerrar(false); });
        // Starts without an action; refresh() attaches guardar() once the steps before are
        // complete.
        m_guardar = moduleMasterSheetSaveButton(pie, false, {}, QStringLiteral("save_rounded"),
                                                QStringLiteral("Guardar borrador"), QStringLiteral("Guardando…"));
        m_guardar->setObjectName(QStringLiteral("gastoGuardarButton"));
        row->addWidget(m_cancelar, 1);
        row->addWidget(m_guardar, 2);
        break;
    }
    case GastoEventualModo::borrador: {
        m_guardar = moduleMasterSheetSaveButton(pie, false, {}, QStringLiteral("save_rounded"), QStringLiteral("Guardar"),
                                                QStringLiteral("Guardando…"));
        m_guardar->setObjectName(QStringLiteral("gastoGuardarButton"));
        // A separate button with its own busy state, so the user can see whether the draft is
        // being saved or confirmed.
        m_confirmar = new FinanzasBusyIconButton(QStringLiteral("check_circle"), verde, QStringLiteral("Confirmar"),
                                                 QStringLiteral("Confirmando…"), pie);
        m_confirmar->setObjectName(QStringLiteral("gastoConfirmarButton"));
        connect(m_confirmar, &QPushButton::clicked, this, [this] { startDetached(confirmar(), kTagGastoSheet); });
        row->addWidget(FinanzasSheetTheme::confirmarYGuardarPie(pie, m_guardar, m_confirmar), 1);
        break;
    }
    case GastoEventualModo::confirmado: {
        auto *cerrarButton = new QPushButton(QStringLiteral("Cerrar"), pie);
        cerrarButton->setObjectName(QStringLiteral("gastoCerrarButton"));
        setKorvanStyleVariant(cerrarButton, KorvanStyleVariant::outlinedButton);
        // The green ignores the widget it is asked for, so this icon is set once; the lock icon
        // below follows the theme.
        cerrarButton->setIcon(MaterialIcons::icon(QStringLiteral("check"), verde(pie)));
        connect(cerrarButton, &QPushButton::clicked, this, [this] { emit cerrar(false); });
        row->addWidget(cerrarButton, 1);
        break;
    }
    case GastoEventualModo::soloLectura: {
        // Only the state "anulado" is named as such; any other state that reaches this mode reads
        // "Confirmado".
        const bool anulado = m_form.abierto()->estadoClave() == QLatin1String("anulado");
        m_bloqueado = new QPushButton(anulado ? QStringLiteral("Anulado") : QStringLiteral("Confirmado"), pie);
        m_bloqueado->setObjectName(QStringLiteral("gastoBloqueadoButton"));
        setKorvanStyleVariant(m_bloqueado, KorvanStyleVariant::outlinedButton);
        followKorvanTheme(m_bloqueado, [this] {
            m_bloqueado->setIcon(MaterialIcons::icon(QStringLiteral("lock"), KorvanTheme::of(m_bloqueado).scheme.onSurfaceVariant));
        });
        m_bloqueado->setEnabled(false);
        row->addWidget(m_bloqueado, 1);
        break;
    }
    }
    return pie;
}

void GastoEventualSheet::syncCatalogo()
{
    // A catalogue never loaded counts as loading: the opened concept waits for it.
    m_form.setCatalogo(m_economicos.items(), m_economicos.loading() || m_economicos.loadCount() == 0);
}

// Runs again when the units or the permissions change, so the form's choices follow both.
void GastoEventualSheet::syncEjecutoras()
{
    // Only active units the user may see; none until the rights are read.
    const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_in.permisos);
    QList<Ejecutora> activas;
    // No value means no limit, while a set admits only its members and an empty one admits nobody.
    // With units 1, 2 and 3, where 2 is inactive, and the set {2, 3}, only unit 3 is offered.
    for (const Ejecutora &e : m_ejecutorasController.items())
        if (e.esActivo && (!permitidas || permitidas->contains(e.idEjecutora)))
            activas.append(e);
    m_form.setEjecutoras(activas);
}

// Draws the whole sheet from the form and the few flags kept here. It may be called at any time
// after the constructor has built the widgets, and repeating it with nothing changed leaves the
// same picture.
void GastoEventualSheet::refresh()
{
    const bool locked = m_form.bloqueado();
    // The view depends on the eventual concepts for its names, so the list it was built from is
    // kept and compared; without that, each refresh would make it again.
    if (m_vistaHost && (!m_vista || m_vistaEventuales != m_form.eventuales())) {
        m_vistaEventuales = m_form.eventuales();
        if (m_vista) {
            // Hidden at once, as the old view lives on until the event loop deletes it, and a
            // hidden widget takes no room in the layout beside the new one.
            m_vista->hide();
            m_vista->deleteLater();
        }
        m_vista = buildVistaConfirmada();
        m_vistaHost->layout()->addWidget(m_vista);
    }
    // The boxes exist only with the editable steps, so this one test covers every widget used in
    // the block.
    if (m_genericaBox) {
        const bool hay = !m_form.eventuales().isEmpty();
        m_sinConceptos->setVisible(!hay);
        m_conceptoCampos->setVisible(hay);
        // The boxes are filled from scratch each time. That causes no loop, because activated is
        // not emitted when code changes the index.
        llenarCajaGasto(m_genericaBox, m_form.genericas(), m_form.generica(), QStringLiteral("Elige la genérica"));
        llenarCajaGasto(m_especificaBox, m_form.especificas(), m_form.especifica(),
                        QStringLiteral("Elige primero la genérica"));
        // Set after the general lock, as the specific box needs a generic as well as an unlocked
        // expense.
        m_especificaBox->setEnabled(!locked && m_form.generica().has_value());
        const QStringList grupos = m_form.grupos();
        llenarCajaGasto(m_grupoBox, grupos, m_form.grupo(), QStringLiteral("Elige el grupo"));
        // A single group leaves nothing to decide, so the box shows from two upwards.
        m_grupoField->setVisible(grupos.size() >= 2);
        habilitarPaso(m_pasoConcepto, m_form.conceptoHabilitado());
        habilitarPaso(m_pasoDetalle, m_form.detalleHabilitado());
        m_fecha->setText(m_form.fecha() ? gastos_fechas::fmtDate(*m_form.fecha()) : QStringLiteral("—"));
        m_descSpinner->setVisible(m_descCargando);

        // The summary: amount, concept and (operating) unit known.
        QString resumen;
        // The current choice comes first. If there is none, the opened expense's own concept is
        // looked up in the whole catalogue, so a draft keeps its summary even when its concept is
        // not among the current choices.
        std::optional<Economico> concepto = m_form.conceptoElegido();
        if (!concepto && m_form.abierto())
            concepto = gastos_ambito::economicoDeGasto(m_form.abierto()->idEconomico, m_economicos.items());
        std::optional<QString> unidad;
        // The same order for the unit: the form's choice, then that of the opened expense, else
        // none. In the second case the sheet can still name a unit that is not offered.
        const std::optional<qint64> idUnidad =
            m_form.unidad() ? m_form.unidad() : (m_form.abierto() ? m_form.abierto()->idEjecutora : std::nullopt);
        for (const Ejecutora &e : m_ejecutorasController.items())
            if (idUnidad && e.idEjecutora == *idUnidad)
                unidad = e.displayName();
        // Needs an amount, a concept and, outside the administrative scope, a unit; that condition
        // is also what makes the dereference of unidad valid. With Luz, Norte and 150 the lines
        // are "✓ Luz" and "Norte • S/ 150"; the administrative second line is "S/ 150".
        if (m_form.monto() && concepto && (m_form.esAdmin() || unidad)) {
            const QString monto = m_form.montoTexto().trimmed();
            resumen = QStringLiteral("✓ ") + concepto->displayName() + QLatin1Char('\n')
                + (m_form.esAdmin() ? QStringLiteral("S/ ") + monto : *unidad + QStringLiteral(" • S/ ") + monto);
        }
        m_resumen->setText(resumen);
        m_resumen->setVisible(!resumen.isEmpty());
    }
    // Saving and confirming shut each other out, so either flag holds back all the write buttons.
    const bool busy = m_saving || m_confirming;
    const bool puede = !busy && m_form.detalleHabilitado();
    if (m_guardar) {
        const bool nuevo = m_form.modo() == GastoEventualModo::nuevo;
        // After a lost create of unknown outcome only the check is offered.
        const bool habilitado = puede && !(nuevo && m_incierto);
        // The action is chosen by mode: a new expense is created, an opened one is updated. An
        // empty function leaves the button with nothing to run.
        m_guardar->setAction(habilitado ? std::function<void()>([this, nuevo] {
            startDetached(nuevo ? guardar() : actualizar(), kTagGastoSheet);
        })
                                        : std::function<void()>());
    }
    if (m_confirmar)
        m_confirmar->setEnabled(puede);
    if (m_cancelar)
        m_cancelar->setEnabled(!busy);
    // Used without a null test because the constructor builds the notice in each mode.
    m_comprobar->setEnabled(!busy);
    m_aviso->setVisible(m_incierto);
    // Comes last and may start a load, whose end calls refresh() again; the marks set in
    // syncDescripciones() keep that from going round in circles.
    syncDescripciones();
}

// Rebuilds the unit suggestions from the typed text. The model and m_ejecutoraIds are cleared and
// filled together, so row n of the list is always id n.
void GastoEventualSheet::refreshEjecutoraList()
{
    if (m_form.bloqueado())
        return;
    const QString q = m_ejecutora->text().trimmed().toLower();
    m_ejecutoraModel->clear();
    m_ejecutoraIds.clear();
    for (const Ejecutora &e : m_form.ejecutoras()) {
        // Tested against the matches gathered so far, so a match far down the list is still
        // reached if fewer than 50 came before it.
        if (m_ejecutoraIds.size() >= kUnidadesMax)
            break;
        // An empty query skips the filter and offers the first units as they come, which lets the
        // user browse without typing.
        if (!q.isEmpty() && !ejecutoraSearchKey(e).contains(q))
            continue;
        const QString responsable = e.displayResponsable();
        // The person in charge goes on a second line of the same item, and without one the name
        // stands alone. The row height stays 58 either way, matching the height given to the list.
        auto *item = new QStandardItem(responsable.isEmpty() ? e.displayName() : e.displayName() + QLatin1Char('\n') + responsable);
        item->setSizeHint(QSize(0, 58));
        item->setEditable(false);
        m_ejecutoraModel->appendRow(item);
        m_ejecutoraIds.append(e.idEjecutora);
    }
    // An empty list is closed, as an open one without rows would only cover the fields below.
    if (m_ejecutoraIds.isEmpty())
        m_ejecutoraList->dismiss();
    else
        m_ejecutoraList->open();
}

// Offers the loaded descriptions that contain the typed text, ignoring case. Without any loaded,
// or with the expense locked, the list is closed.
void GastoEventualSheet::refreshDescripcionList()
{
    if (m_form.bloqueado() || m_descCatalogo.isEmpty()) {
        m_descripcionList->dismiss();
        return;
    }
    const QString q = m_descripcion->toPlainText().trimmed().toLower();
    // Deletes the items of the previous list, so no text may be read from them after this.
    m_descripcionModel->clear();
    int n = 0;
    for (const QString &d : m_descCatalogo) {
        if (n >= kDescripcionesMax)
            break;
        if (!q.isEmpty() && !d.toLower().contains(q))
            continue;
        auto *item = new QStandardItem(d);
        item->setSizeHint(QSize(0, 52));
        item->setToolTip(d);
        item->setEditable(false);
        m_descripcionModel->appendRow(item);
        ++n;
    }
    if (n == 0)
        m_descripcionList->dismiss();
    else
        m_descripcionList->open();
}

// Starts a load when the chosen concept is not the one last asked for. If concept 4 is still
// loading when the user picks 9, the first test returns here; the refresh() at the end of that
// load comes back, finds 9 and starts the next.
void GastoEventualSheet::syncDescripciones()
{
    if (m_descCargando || m_form.bloqueado())
        return;
    const std::optional<Economico> concepto = m_form.conceptoElegido();
    // An id of 0 or less is not asked for.
    if (!concepto || concepto->idEconomico <= 0 || m_descConcepto == concepto->idEconomico)
        return;
    // Once per chosen concept; another one and back asks again.
    m_descConcepto = concepto->idEconomico;
    // Both marks are set before the task starts, so a refresh() during the load cannot start a
    // second one.
    m_descCargando = true;
    // Suggestions of the previous concept go at once and are not offered for the new one while it
    // loads.
    m_descCatalogo.clear();
    startDetached(cargarDescripciones(concepto->idEconomico), kTagGastoSheet);
}

// A failed request ends like an empty one. The concept stays marked as asked, so it is not tried
// again until the user chooses another and returns.
QCoro::Task<void> GastoEventualSheet::cargarDescripciones(qint64 idEconomico)
{
    const AliveGuard alive(this);
    QStringList textos;
    try {
        QCoro::Task<QStringList> leyendo = m_api.listDescripcionesGastosEventuales(idEconomico);
        textos = co_await std::move(leyendo);
    } catch (...) {
        // Suggestions are a help: the field works without them.
    }
    // Tested after the try block, so it covers both the answer and the failure; no member may be
    // touched before it.
    if (!alive)
        co_return;
    m_descCatalogo = textos;
    m_descCargando = false;
    // Hides the loading sign and lets syncDescripciones() see whether the concept has changed
    // meanwhile.
    refresh();
}

// Offers days from the fixed first one up to 365 days after today, opening on the form's date or
// on today if there is none.
QCoro::Task<void> GastoEventualSheet::elegirFecha()
{
    const AliveGuard alive(this);
    const QDate hoy = appClock().nowUtc().toLocalTime().date();
    KorvanDatePickerOptions options;
    options.initial = m_form.fecha().value_or(hoy);
    options.first = QDate(2020, 1, 1);
    options.last = hoy.addDays(365);
    QCoro::Task<std::optional<QDate>> picking = pickKorvanDate(this, options);
    const std::optional<QDate> picked = co_await std::move(picking);
    // Closing the picker without a choice gives no value and keeps the date as it was.
    if (!alive || !picked)
        co_return;
    m_form.setFecha(*picked);
    refresh();
}

// Takes the input widget and returns the message held by the decoration around it; the money field
// holds its own. A widget without messages gives an empty text.
QString GastoEventualSheet::errorDe(const QWidget *field) const
{
    if (field == m_ejecutora && m_ejecutoraField)
        return m_ejecutoraField->errorText();
    if (field == m_genericaBox)
        return m_genericaField->errorText();
    if (field == m_especificaBox)
        return m_especificaField->errorText();
    if (field == m_monto)
        return m_monto->errorText();
    return QString();
}

// Marks all the fields in one pass and does not stop at the first fault, so the user sees
// everything that is missing. Fields that the mode or scope did not build are skipped: without a
// unit step, no unit is asked for.
bool GastoEventualSheet::validar()
{
    bool ok = true;
    if (m_ejecutoraField) {
        const bool falta = !m_form.unidad();
        // An empty text clears the mark, so checking again removes messages that no longer apply.
        m_ejecutoraField->setErrorText(falta ? kRequerido : QString());
        ok = ok && !falta;
    }
    if (m_genericaField) {
        m_genericaField->setErrorText(m_form.generica() ? QString() : kRequerido);
        m_especificaField->setErrorText(m_form.especifica() ? QString() : kRequerido);
        ok = ok && m_form.generica() && m_form.especifica();
    }
    if (m_monto) {
        // The form's parsed amount decides, not the text; an empty field and an unreadable one
        // both give no value and the same message.
        const bool montoOk = m_form.monto().has_value();
        m_monto->setErrorText(montoOk ? QString() : kMontoNoValido);
        ok = ok && montoOk;
    }
    return ok;
}

// The flag is set first, because the signal and the redraw both depend on it. The signal joins
// both operations, so the end of one is not reported as idle while the other still runs.
void GastoEventualSheet::setSaving(bool saving)
{
    m_saving = saving;
    if (m_guardar)
        m_guardar->setBusy(saving);
    emit savingChanged(m_saving || m_confirming);
    refresh();
}

// The counterpart for confirming: it makes the confirm button busy and leaves the save button's
// look alone.
void GastoEventualSheet::setConfirming(bool confirming)
{
    m_confirming = confirming;
    if (m_confirmar)
        m_confirmar->setBusy(confirming);
    emit savingChanged(m_saving || m_confirming);
    refresh();
}

// Creates the draft. It does nothing while another write runs, in another mode or while an earlier
// attempt is unresolved, as sending again then could store the expense twice.
QCoro::Task<void> GastoEventualSheet::guardar()
{
    const AliveGuard alive(this);
    if (saving() || m_form.modo() != GastoEventualModo::nuevo || m_incierto)
        co_return;
    if (!validar())
        co_return;
    const std::optional<GastoEventualEntrada> entrada = m_form.entrada();
    if (!entrada)
        co_return;
    OperationOptions options;
    options.busy = [this](bool on) { setSaving(on); };
    options.words = &textoFalloGasto;
    options.showFailure = &MirethFeedback::error;
    GastosEventualesApi *api = &m_api;
    const QObject *owner = this;
    // The entry and the rules are copied, so later edits in the fields do not change what is sent
    // or looked for.
    const GastoEventualEntrada enviado = *entrada;
    const GuardadoRules rules = m_rules;
    const QPointer<GastoEventualSheet> self(this);
    // While the lost answer is looked for, the notice says so.
    std::function<void(const QString &)> comprobando = [self](const QString &texto) {
        if (self)
            self->m_avisoTexto->setText(texto);
    };
    // Takes what it needs by value or as a pointer, so the work does not have to reach into the
    // sheet's members while it runs.
    std::function<QCoro::Task<IssueResult<qint64>>()> work = [api, owner, enviado, rules, comprobando] {
        return guardarBorradorUnaVez(owner, *api, enviado, rules, comprobando);
    };
    QCoro::Task<OperationOutcome<IssueResult<qint64>>> running =
        runOperation<IssueResult<qint64>>(alive, options, work);
    const OperationOutcome<IssueResult<qint64>> r = co_await std::move(running);
    // Only a finished operation carries a result to read; a failed or stopped one ends here with
    // the sheet as it was.
    if (!alive || !r.done())
        co_return;
    terminarGuardado(*r.value);
}

// Repeats only the look-up, not the creation, with the function that the last result supplied. It
// ends in the same terminarGuardado(), so the outcome may be unknown once more and the button is
// offered again.
QCoro::Task<void> GastoEventualSheet::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    if (saving() || !m_incierto || !m_comprobarOtraVez)
        co_return;
    OperationOptions options;
    options.busy = [this](bool on) { setSaving(on); };
    options.words = &textoFalloGasto;
    options.showFailure = &MirethFeedback::error;
    // Held as a copy, because terminarGuardado() overwrites the member with the function of the
    // new result.
    const auto otraVez = m_comprobarOtraVez;
    const QObject *owner = this;
    std::function<QCoro::Task<IssueResult<qint64>>()> work = [otraVez, owner] { return otraVez(owner); };
    QCoro::Task<OperationOutcome<IssueResult<qint64>>> running =
        runOperation<IssueResult<qint64>>(alive, options, work);
    const OperationOutcome<IssueResult<qint64>> r = co_await std::move(running);
    if (!alive || !r.done())
        co_return;
    terminarGuardado(*r.value);
}

// Settles what the create or the repeated check found out. If it ends unknown, the notice shows
// and saving is withheld; if a later check finds the expense, the sheet closes as after an
// ordinary save.
void GastoEventualSheet::terminarGuardado(const IssueResult<qint64> &resultado)
{
    // Both members are set before any branch, since the refresh() calls below read m_incierto to
    // choose between the save button and the notice.
    m_incierto = resultado.end == IssueEnd::unknown;
    m_comprobarOtraVez = resultado.checkAgain;
    switch (resultado.end) {
    case IssueEnd::issued:
        // The callback is optional. It runs before the closing signal, while the sheet is
        // certainly still there.
        if (m_in.onMutado)
            m_in.onMutado();
        MirethFeedback::success(QStringLiteral("Gasto guardado en borrador."));
        emit cerrar(true);
        return;
    case IssueEnd::refused:
    case IssueEnd::notIssued:
        // Refused, or never listed through the whole look-up: saving again cannot duplicate it.
        m_avisoTexto->clear();
        refresh();
        MirethFeedback::error(resultado.message);
        return;
    case IssueEnd::unknown:
        // The message stays in the notice next to the button and is not a passing one, as the user
        // has to act on it.
        m_avisoTexto->setText(resultado.message);
        refresh();
        return;
    }
}

// Saves an opened draft. validar() is the last of the tests, so a call that is ignored anyway does
// not mark fields in red.
QCoro::Task<void> GastoEventualSheet::actualizar()
{
    const AliveGuard alive(this);
    if (saving() || m_form.modo() != GastoEventualModo::borrador || !validar())
        co_return;
    const std::optional<GastoEventualEntrada> entrada = m_form.entrada();
    if (!entrada)
        co_return;
    OperationOptions options;
    options.busy = [this](bool on) { setSaving(on); };
    options.words = &textoFalloGasto;
    options.showFailure = &MirethFeedback::error;
    // The entry is fixed here, so typing during the call does not reach the request.
    const GastoEventualEntrada enviado = *entrada;
    std::function<QCoro::Task<void>()> work = [this, enviado] { return escribir(false, enviado); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Confirms the draft as it stands on the sheet: the same path as actualizar(), but with the flag
// that adds the second request and with the confirm button shown as busy.
QCoro::Task<void> GastoEventualSheet::confirmar()
{
    const AliveGuard alive(this);
    if (saving() || m_form.modo() != GastoEventualModo::borrador || !validar())
        co_return;
    const std::optional<GastoEventualEntrada> entrada = m_form.entrada();
    if (!entrada)
        co_return;
    OperationOptions options;
    options.busy = [this](bool on) { setConfirming(on); };
    options.words = &textoFalloGasto;
    options.showFailure = &MirethFeedback::error;
    const GastoEventualEntrada enviado = *entrada;
    std::function<QCoro::Task<void>()> work = [this, enviado] { return escribir(true, enviado); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Stores the changes and, if asked, confirms them in a second request, so that what is confirmed
// is what the user sees. A failure throws past the success message; if it is the confirmation that
// fails, the stored changes are not taken back.
QCoro::Task<void> GastoEventualSheet::escribir(bool confirmarDespues, GastoEventualEntrada entrada)
{
    const AliveGuard alive(this);
    // Copied before the first wait, so the second request does not depend on reading the form
    // again.
    const qint64 id = m_form.abierto()->idGasto;
    // The administrative scope asks to clear the unit.
    QCoro::Task<void> updating = m_api.actualizarGastoEventual(id, entrada, m_form.esAdmin());
    co_await std::move(updating);
    // If the sheet went away during the update, the confirmation is not sent and the expense
    // remains a draft.
    if (!alive)
        co_return;
    if (confirmarDespues) {
        QCoro::Task<void> confirming = m_api.confirmarGastoEventual(id);
        co_await std::move(confirming);
        if (!alive)
            co_return;
    }
    // Runs once both requests are through, and ahead of the closing signal.
    if (m_in.onMutado)
        m_in.onMutado();
    MirethFeedback::success(confirmarDespues ? QStringLiteral("Gasto confirmado.")
                                             : QStringLiteral("Cambios guardados (borrador)."));
    emit cerrar(true);
}

// Show events can repeat, so the flag lets only the first one start the timer, which is dropped if
// the sheet is deleted before it fires.
void GastoEventualSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // After the first frame, once: the catalogue made current.
    QTimer::singleShot(0, this, [this] {
        // A sheet hidden again before the timer fires asks for nothing.
        if (m_catalogoPedido || !isVisible())
            return;
        m_catalogoPedido = true;
        startDetached(m_economicos.refresh(true), kTagGastoSheet);
    });
}

// Opens the sheet in a dialog and waits for it to close. makeForm refers to the parameters by
// reference; they live in this coroutine's frame until the await at the end is done.
QCoro::Task<std::optional<bool>> abrirGastoEventualSheet(QWidget *context, EconomicosController &economicos,
                                                         EjecutorasController &ejecutoras, GastosEventualesApi &api,
                                                         GastoEventualSheetInputs inputs,
                                                         std::optional<GuardadoRules> rules)
{
    using Sheet = GastoEventualSheet;
    const bool phone = KorvanTheme::moduleMasterSheetIsPhoneLayout(context);
    // A phone layout gives the sheet 86 % of the height with at least 380, other layouts 70 % with
    // at least 360.
    SheetFlowOptions flow{.sheet = {.heightFactor = phone ? 0.86 : 0.7, .minHeight = phone ? 380 : 360,
                                    .alwaysBottomSheet = true},
                          .objectName = QStringLiteral("gastoEventualSheetDialog")};
    auto makeForm = [&](ModuleSheet<bool> &dialog) {
        // The inputs are moved into the sheet, so makeForm may run only once.
        auto *sheet = new Sheet(economicos, ejecutoras, api, std::move(inputs));
        // Set before the sheet is handed over, so the first save already uses them; without rules
        // the sheet keeps its own.
        if (rules)
            sheet->setGuardadoRules(*rules);
        // Only a completed write gives a result. Closing without one rejects the dialog, so the
        // caller gets no value and not a false.
        QObject::connect(sheet, &Sheet::cerrar, &dialog, [&dialog](bool guardado) {
            if (guardado)
                dialog.closeWith(true);
            else
                dialog.reject();
        });
        return sheet;
    };
    QCoro::Task<std::optional<bool>> opening = openSheet<bool, &Sheet::savingChanged>(context, std::move(flow), makeForm);
    co_return co_await std::move(opening);
}
