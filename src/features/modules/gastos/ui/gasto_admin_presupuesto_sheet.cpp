/*
 * Lets the user plan one year of recurring administrative spending, with m_form holding the whole
 * state and the widgets only showing it. Each control changes the form and then calls refresh(),
 * which rebuilds the tree if the text from estructura() differs and then runs updateInPlace(). The
 * first showing starts two independent loads, the catalogue and the year's lines, and bootstrap()
 * numbers the latter so that late answers can be told apart. Saving goes from guardar() through
 * runOperation() to enviar(), which ends by emitting cerrar with the year.
 */
#include "features/modules/gastos/ui/gasto_admin_presupuesto_sheet.h"

#include "features/modules/gastos/services/gasto_eventual_guardado.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/monto_miles_input_validator.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/ui/concepto_monto_fila.h"
#include "features/modules/gastos/ui/concepto_monto_foco.h"
#include "features/modules/gastos/ui/gastos_presupuesto_admin_tab.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_number_field_looks.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagPresupuesto = QStringLiteral("[GastoAdminPresupuestoSheet]");
// Calendar order matters: month m, counted from 1, is read at index m - 1.
const QStringList kMeses{QStringLiteral("Ene"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Abr"),
                         QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Ago"),
                         QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dic")};

// Cuts the first "Exception: " out of the failure's text, wherever it stands. The 11 is its length
// with the colon and the space, so "Exception: sin red" is shown as "sin red"; a text without it
// comes back whole.
QString sinPrefijoException(const std::exception_ptr &error)
{
    QString text = describeException(error);
    if (const qsizetype at = text.indexOf(QLatin1String("Exception: ")); at >= 0)
        text.remove(at, 11);
    return text;
}

// The style comes as a function and not as a finished value, so the theme binding can work it out
// again from the label itself.
QLabel *textoPresupuesto(const QString &text, QWidget *parent, std::function<KorvanTextStyle(const QWidget *)> style)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, style = std::move(style)] { style(label).applyTo(label); });
    return label;
}

KorvanTextStyle metaStyle(const QWidget *w)
{
    return KorvanTheme::cardMetaStyle(w);
}

QComboBox *dropDown(QWidget *parent, const QString &name, const QString &tooltip)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setToolTip(tooltip);
    return box;
}

// A labelled drop-down: the label over it, with its icon.
QWidget *campoDropDown(QWidget *parent, const QString &icon, const QString &label, QComboBox *box)
{
    auto *w = new QWidget(parent);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *iconView = new QLabel(w);
    // The icon name is captured by value, because this callback is kept by the binding after the
    // function has returned and its parameters are gone.
    followKorvanTheme(iconView, [iconView, icon] {
        iconView->setPixmap(MaterialIcons::icon(icon, KorvanTheme::of(iconView).scheme.onSurfaceVariant).pixmap(16, 16));
    });
    head->addWidget(iconView);
    head->addWidget(textoPresupuesto(label, w, &metaStyle), 1);
    col->addLayout(head);
    col->addWidget(box);
    return w;
}

} // namespace

GastoAdminPresupuestoSheet::GastoAdminPresupuestoSheet(EconomicosController &economicos, GastosEventualesApi &api,
                                                       const QList<GastoAdminPresupuestoLinea> &lineasIniciales,
                                                       int anioInicial, QWidget *parent)
    : QWidget(parent)
    , m_economicos(economicos)
    , m_api(api)
    , m_form(lineasIniciales, anioInicial)
{
    setObjectName(QStringLiteral("gastoAdminPresupuestoSheet"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // Made before the first refresh(), since buildFila() dereferences m_foco for each amount
    // field. Its redraw callback is the sheet's ordinary refresh().
    m_foco = new ConceptoMontoFoco([this](std::optional<qint64> id) { m_form.setFoco(id); }, [this] { refresh(); }, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("gastoAdminPresupuestoScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_outer->addWidget(m_scroll, 1);
    // The form gets the catalogue state before the first tree is built, so that tree already shows
    // loading, empty or the list as the controller stands now.
    syncCatalogo();
    // The form is fed first and drawn second; the other way round the sheet would show the
    // previous catalogue until something else caused a redraw.
    connect(&m_economicos, &EconomicosController::changed, this, [this] {
        syncCatalogo();
        refresh();
    });
    refresh();
}

GastoAdminPresupuestoSheet::~GastoAdminPresupuestoSheet() = default;

// Answers for the rows now on the sheet. A concept hidden by the chosen classifier has no row, and
// so gives null like an unknown id.
QCheckBox *GastoAdminPresupuestoSheet::conceptoSwitch(qint64 id) const
{
    const Fila *f = filaDeConcepto(m_filas, id);
    return f ? f->sw : nullptr;
}

KorvanMoneyField *GastoAdminPresupuestoSheet::montoField(qint64 id) const
{
    const Fila *f = filaDeConcepto(m_filas, id);
    return f ? f->monto : nullptr;
}

// Months count from 1 and the list from 0, so March (3) is element 2. An inactive row has no
// chips: its size is 0 and each month gives null.
QPushButton *GastoAdminPresupuestoSheet::mesChip(qint64 id, int mes) const
{
    const Fila *f = filaDeConcepto(m_filas, id);
    return f && mes >= 1 && mes <= f->meses.size() ? f->meses.at(mes - 1) : nullptr;
}

QLabel *GastoAdminPresupuestoSheet::sinMesLabel(qint64 id) const
{
    const Fila *f = filaDeConcepto(m_filas, id);
    return f ? f->sinMes : nullptr;
}

// The local day of the application clock. The conversion matters near midnight: at UTC-5, 19:30 in
// the evening is already 00:30 of the next day in UTC, and the month rules would otherwise see
// tomorrow.
QDate GastoAdminPresupuestoSheet::hoy() const
{
    return appClock().nowUtc().toLocalTime().date();
}

// Hands the controller's items and loading flag to the form, which has no link to the controller
// of its own. It draws nothing, so callers follow it with refresh().
void GastoAdminPresupuestoSheet::syncCatalogo()
{
    m_form.setCatalogo(m_economicos.items(), m_economicos.loading());
}

// Show events come again whenever the sheet is hidden and shown, so the flag keeps the loads to
// the first one. The timer has the sheet as its context and is dropped if the sheet is deleted
// before it fires.
void GastoAdminPresupuestoSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_bootstrapped)
        return;
    m_bootstrapped = true;
    // After the first frame: the catalogue afresh, then the year.
    QTimer::singleShot(0, this, [this] {
        // Neither task waits for the other, so the catalogue and the year may arrive in either
        // order; the spinner stays until both loading flags are off.
        startDetached(m_economicos.refresh(true), kTagPresupuesto);
        startDetached(bootstrap(), kTagPresupuesto);
    });
}

// Loads the form's year. Each run takes its own number from the form and hands it back with the
// answer. If load 1 is still out when the user changes the year and starts load 2, a late failure
// of load 1 finds m_ultimaCarga at 2 and shows no message.
QCoro::Task<void> GastoAdminPresupuestoSheet::bootstrap()
{
    const AliveGuard alive(this);
    const int carga = m_form.iniciarCarga();
    m_ultimaCarga = carga;
    const int anio = m_form.anio();
    refresh();
    // The year was read before the wait and is captured by value, so changing the year during the
    // call cannot alter what this request asks for. The function object lives in the coroutine's
    // frame until the await ends.
    const std::function<QCoro::Task<QList<GastoAdminPresupuestoLinea>>()> reading = [this, anio] {
        return m_api.listPresupuestoGastosAdmin(anio);
    };
    const OperationOutcome<QList<GastoAdminPresupuestoLinea>> lineas =
        co_await runOperation<QList<GastoAdminPresupuestoLinea>>(alive, {}, reading);
    // A stopped operation leaves at once, without touching the form or any widget.
    if (lineas.stopped())
        co_return;
    if (lineas.failed()) {
        m_form.fallarCarga(carga);
        // Only the latest load speaks; an older one's failure changes nothing.
        if (carga == m_ultimaCarga)
            MirethFeedback::error(sinPrefijoException(lineas.exception));
    } else {
        // The value is read only here, after the stopped and failed outcomes have been ruled out.
        m_form.aplicarCarga(carga, *lineas.value);
    }
    // Runs after success and failure alike, so that the tree leaves its loading state in both
    // cases.
    refresh();
}

// The saving test comes first, so during a save the form is not even asked and keeps the year
// being sent. If the form turns the change down, no load is started.
void GastoAdminPresupuestoSheet::cambiarAnio(int anio)
{
    if (m_form.guardando() || !m_form.cambiarAnio(anio))
        return;
    startDetached(bootstrap(), kTagPresupuesto);
}

// The choice is part of the text from estructura(), so the refresh makes the rows again for the
// new classifier.
void GastoAdminPresupuestoSheet::elegirClasificador(const QString &clasificador)
{
    m_form.elegirClasificador(clasificador);
    refresh();
}

// Describes what the tree lists as one text, and refresh() rebuilds when it differs from the last.
// Amounts, chosen months and the saving flag are left out on purpose: with them in, each keystroke
// would replace the field being typed in. Something new that only rebuild() draws needs its own
// part here.
QString GastoAdminPresupuestoSheet::estructura() const
{
    const bool esperando = m_form.cargando() || m_form.catalogoCargando();
    // The \x01 marks that no classifier is chosen, which keeps that case apart from a classifier
    // whose name is empty.
    QStringList key{esperando ? QStringLiteral("c") : QStringLiteral("-"), QString::number(m_form.anio()),
                    m_form.clasificadores().join('|'), m_form.clasificadorSel().value_or(QStringLiteral("\x01"))};
    // The sign after the id tells active from inactive. Concept 7, named Luz, without generic or
    // specific text, gives "7+Luz" when switched in and "7-Luz" when not, so using the switch
    // forces a rebuild that adds or drops its months.
    for (const Economico &e : m_form.filtradosPorClasificador())
        key << QString::number(e.idEconomico) + (m_form.activo(e.idEconomico) ? "+" : "-") + e.displayName()
                + e.generica.value_or(QString()) + e.especifica.value_or(QString());
    // The first active row carries the year box, so its id belongs to the structure; 0 stands for
    // no active row.
    key << QString::number(m_form.primeraFilaActiva().value_or(0));
    return key.join(QChar(0x1f));
}

// The single way to redraw. A null m_body forces the first build even if the text happens to equal
// the stored one.
void GastoAdminPresupuestoSheet::refresh()
{
    const QString key = estructura();
    if (key != m_estructura || !m_body) {
        m_estructura = key;
        rebuild();
    }
    // Also needed right after a rebuild: new chips start unchecked and the new save button has no
    // action until this call sets them from the form.
    updateInPlace();
}

void GastoAdminPresupuestoSheet::rebuild()
{
    // A rebuild may start inside a signal of a widget it replaces: the old
    // tree goes once that call returns. The scroll keeps its offset.
    const int offset = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // takeWidget() gives the old tree back to this code. Left in the scroll area, it would be
    // deleted at once by setWidget() below, even in the middle of one of its own signals.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The footer sits outside the scroll area and has to be taken out separately. It is hidden
    // first, because deleteLater() leaves it alive until control returns to the event loop.
    if (m_footer) {
        m_footer->hide();
        m_outer->removeWidget(m_footer);
        m_footer->deleteLater();
    }
    // These widgets are made only in some branches below, so null has to mean "not on the sheet
    // now" for updateInPlace() and the accessors. Without the reset they would point into the tree
    // about to be deleted. m_cerrar is made on each rebuild and needs no reset.
    m_filas.clear();
    m_grupoBox = m_anioBox = nullptr;
    m_vacio = nullptr;
    m_cargandoView = nullptr;
    m_guardar = nullptr;
    m_cancelar = nullptr;

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("gastoAdminPresupuestoBody"));
    auto *col = new QVBoxLayout(m_body);
    col->setContentsMargins(24, 10, 24, 16);
    col->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *titulo = textoPresupuesto(QStringLiteral("Presupuesto recurrente"), m_body,
                                    [](const QWidget *w) { return KorvanTheme::moduleSheetTitleStyle(w); });
    titulo->setObjectName(QStringLiteral("gastoAdminPresupuestoTitulo"));
    header->addWidget(titulo, 1);
    m_cerrar = new QPushButton(m_body);
    m_cerrar->setObjectName(QStringLiteral("gastoAdminPresupuestoCerrar"));
    m_cerrar->setToolTip(QStringLiteral("Cerrar"));
    m_cerrar->setFlat(true);
    m_cerrar->setIconSize(QSize(20, 20));
    setKorvanStyleVariant(m_cerrar, KorvanStyleVariant::textButton);
    // The button is captured itself, not read through m_cerrar: after the next rebuild the member
    // names the new button while the old one still waits to be deleted.
    followKorvanTheme(m_cerrar, [b = m_cerrar] {
        b->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(b).scheme.onSurfaceVariant));
    });
    // Closing is ignored during a save, so the sheet stays to report how it ended.
    connect(m_cerrar, &QPushButton::clicked, this, [this] {
        if (!m_form.guardando())
            emit cerrar(std::nullopt);
    });
    header->addWidget(m_cerrar, 0, Qt::AlignTop);
    col->addLayout(header);
    col->addWidget(textoPresupuesto(QStringLiteral("El monto viene del maestro de Económicos (monto programado); puedes "
                                                   "ajustarlo si hace falta. Define los meses vigentes de cada concepto."),
                                    m_body, &metaStyle));

    // One of three bodies follows: the spinner while either load is running, the hint for an empty
    // catalogue, or the list. The waiting test goes first, so a catalogue still on its way is not
    // announced as empty.
    const bool esperando = m_form.cargando() || m_form.catalogoCargando();
    const QList<Economico> filtrados = m_form.filtradosPorClasificador();
    if (esperando) {
        m_cargandoView = new QWidget(m_body);
        m_cargandoView->setObjectName(QStringLiteral("gastoAdminPresupuestoCargando"));
        auto *l = new QVBoxLayout(m_cargandoView);
        l->setContentsMargins(0, 32, 0, 32);
        l->addWidget(new CircularProgressIndicator(36, 4.0, m_cargandoView), 0, Qt::AlignCenter);
        col->addWidget(m_cargandoView);
    } else if (m_form.catalogo().isEmpty()) {
        m_vacio = textoPresupuesto(QStringLiteral("No hay conceptos económicos administrativos recurrentes. Créalos en "
                                                  "Económicos (área Administración, frecuencia Recurrente)."),
                                   m_body, [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateBodyStyle(w); });
        m_vacio->setObjectName(QStringLiteral("gastoAdminPresupuestoVacio"));
        m_vacio->setAlignment(Qt::AlignCenter);
        col->addWidget(m_vacio);
    } else {
        const QStringList clasificadores = m_form.clasificadores();
        // With a single classifier there is nothing to choose, so the box appears from two
        // upwards.
        if (clasificadores.size() >= 2) {
            col->addWidget(KorvanPanels::serviciosSectionHeader(m_body, QStringLiteral("category_outlined"),
                                                                QStringLiteral("Clasificador")));
            m_grupoBox = dropDown(m_body, QStringLiteral("gastoAdminPresupuestoGrupo"), QStringLiteral("Grupo"));
            QList<std::pair<QString, QVariant>> items;
            for (const QString &c : clasificadores)
                items.append({c, c});
            fillCombo(m_grupoBox, items, QVariant(m_form.clasificadorSel().value_or(QString())));
            // activated is emitted for a choice by the user and not when code sets the index, so
            // filling the box above does not call elegirClasificador().
            connect(m_grupoBox, &QComboBox::activated, this, [this](int index) {
                elegirClasificador(m_grupoBox->itemData(index).toString());
            });
            col->addWidget(KorvanPanels::serviciosPanelShell(
                m_body, campoDropDown(m_body, QStringLiteral("group_work_outlined"), QStringLiteral("Grupo"), m_grupoBox)));
            col->addSpacing(6);
        }
        col->addWidget(KorvanPanels::serviciosSectionHeader(m_body, QStringLiteral("tune_rounded"),
                                                            QStringLiteral("Conceptos, monto y meses")));
        auto *panel = new QWidget;
        auto *rows = new QVBoxLayout(panel);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        const std::optional<qint64> primera = m_form.primeraFilaActiva();
        // The divider goes before each row but the first: three concepts get two dividers and none
        // at either end.
        for (qsizetype i = 0; i < filtrados.size(); ++i) {
            if (i)
                rows->addWidget(dividerLine(panel, 0.35));
            // An empty optional is unequal to any id, so with no active concept no row is told to
            // carry the year box.
            rows->addWidget(buildFila(filtrados.at(i), primera == filtrados.at(i).idEconomico));
        }
        col->addWidget(KorvanPanels::serviciosPanelShell(m_body, panel));
    }
    col->addStretch(1);
    m_scroll->setWidget(m_body);
    // Restored after the new tree is in place; the bar clamps the value, so a shorter tree ends at
    // its own last position.
    m_scroll->verticalScrollBar()->setValue(offset);

    // The footer once the year and the concepts are there.
    if (!m_form.cargando() && !m_form.catalogo().isEmpty()) {
        // Child of the sheet and not of the scrolled body, so the buttons stay in view however
        // long the list is.
        m_footer = new QWidget(this);
        m_footer->setObjectName(QStringLiteral("gastoAdminPresupuestoPie"));
        auto *row = new QHBoxLayout(m_footer);
        row->setContentsMargins(24, 8, 24, 12);
        row->setSpacing(12);
        m_cancelar = new QPushButton(QStringLiteral("Cancelar"), m_footer);
        m_cancelar->setObjectName(QStringLiteral("gastoAdminPresupuestoCancelar"));
        setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::textButton);
        connect(m_cancelar, &QPushButton::clicked, this, [this] {
            if (!m_form.guardando())
                emit cerrar(std::nullopt);
        });
        row->addWidget(m_cancelar, 1);
        // Starts without an action; updateInPlace() gives it one when the form can be saved.
        m_guardar = moduleMasterSheetSaveButton(m_footer, false, {}, QStringLiteral("save_rounded"),
                                                QStringLiteral("Guardar planificación"), QStringLiteral("Guardando…"));
        m_guardar->setObjectName(QStringLiteral("gastoAdminPresupuestoGuardar"));
        row->addWidget(m_guardar, 2);
        m_outer->addWidget(m_footer);
    }
}

// Builds one concept's row and records its live widgets in m_filas, where updateInPlace() and the
// lookups by id find them. The form decides what the row shows; nothing is stored in the widgets
// alone.
QWidget *GastoAdminPresupuestoSheet::buildFila(const Economico &concepto, bool primeraActiva)
{
    const qint64 id = concepto.idEconomico;
    const bool activo = m_form.activo(id);
    Fila fila;
    fila.concepto = concepto;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("gastoAdminPresupuestoFila%1").arg(id));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(0);
    const QString g = concepto.generica.value_or(QString()).trimmed();
    const QString nombre = concepto.displayName().trimmed();
    // The generic text leads, then the display name, then a dash. A generic text of blanks counts
    // as empty after trimming, so with the name Luz the title is Luz.
    auto *titulo = textoPresupuesto(!g.isEmpty() ? g : (!nombre.isEmpty() ? nombre : QStringLiteral("—")), w,
                                    [](const QWidget *x) { return KorvanTheme::cardTitleStyle(x); });
    // Room for two lines and a little slack: with a line spacing of 16 the limit is 36 pixels, so
    // a long title cannot stretch the row.
    titulo->setMaximumHeight(titulo->fontMetrics().lineSpacing() * 2 + 4);
    labels->addWidget(titulo);
    if (const QString e = concepto.especifica.value_or(QString()).trimmed(); !e.isEmpty())
        labels->addWidget(textoPresupuesto(e, w, &metaStyle));
    top->addLayout(labels, 1);

    auto *prefijo = textoPresupuesto(QStringLiteral("S/"), w, [](const QWidget *x) {
        return KorvanTheme::of(x).text.bodySmall.withSize(11.5).withWeight(600);
    });
    prefijo->setWordWrap(false);
    top->addWidget(prefijo);
    // Called ahead of textoCampo(), the same order as in updateInPlace(), so the new field starts
    // with the text a later refresh would give it.
    m_form.prepararCampoParaFila(concepto);
    // The concept is captured by value. The reference passed in belongs to a list local to
    // rebuild(), which is gone by the time the user types.
    fila.monto = conceptoMontoField(w, *m_foco, id, m_form.textoCampo(concepto), [this, concepto](const QString &text) {
        m_form.onMontoFieldChanged(concepto, text);
        refresh();
    });
    fila.monto->setObjectName(QStringLiteral("gastoAdminPresupuestoMonto%1").arg(id));
    fila.monto->setFixedWidth(86);
    fila.monto->edit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(fila.monto);
    // Switching changes the structure text, so this refresh() replaces the tree that holds the
    // very switch now emitting; rebuild() therefore deletes the old one later and not on the spot.
    fila.sw = conceptoMontoSwitch(w, QStringLiteral("gastoAdminPresupuestoSwitch%1").arg(id), [this, concepto](bool on) {
        m_form.activar(concepto, on);
        refresh();
    });
    fila.sw->setChecked(activo);
    top->addWidget(fila.sw);
    col->addLayout(top);

    // An inactive row gets no chips and no warning label. Its empty month list is what
    // updateInPlace() tests for.
    if (activo) {
        // The year applies to the whole sheet but is shown once, under the first active concept;
        // with none active there is no year box.
        if (primeraActiva) {
            m_anioBox = dropDown(w, QStringLiteral("anio_presupuesto_%1").arg(m_form.anio()), QStringLiteral("Año"));
            QList<std::pair<QString, QVariant>> anios;
            for (int a : GastoAdminPresupuestoForm::aniosOfrecidos(hoy()))
                anios.append({QString::number(a), a});
            fillCombo(m_anioBox, anios, QVariant(m_form.anio()));
            connect(m_anioBox, &QComboBox::activated, this, [this](int index) {
                cambiarAnio(m_anioBox->itemData(index).toInt());
            });
            // A dense field: a year needs no more room.
            QWidget *anio = campoDropDown(w, QStringLiteral("calendar_month_outlined"), QStringLiteral("Año"), m_anioBox);
            anio->setMaximumWidth(220);
            col->addWidget(anio, 0, Qt::AlignLeft);
            col->addSpacing(4);
        }
        col->addWidget(textoPresupuesto(QStringLiteral("Meses vigentes"), w, &metaStyle));
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(6);
        for (int mes = 1; mes <= 12; ++mes) {
            auto *chip = new QPushButton(kMeses.at(mes - 1), w);
            chip->setObjectName(QStringLiteral("gastoAdminPresupuestoMes%1_%2").arg(id).arg(mes));
            // A click toggles the chip by itself, and the refresh() in its handler then sets it
            // from the form, so the chip ends on what the form holds.
            chip->setCheckable(true);
            setKorvanStyleVariant(chip, KorvanStyleVariant::chip);
            // The day is asked for at each click and not kept from the build, so a sheet left open
            // past midnight is judged by the new day.
            connect(chip, &QPushButton::clicked, this, [this, id, mes] {
                m_form.toggleMes(id, mes, hoy());
                refresh();
            });
            // Two rows of six: August (8) gives 7 / 6 = 1 and 7 % 6 = 1, the second place of the
            // second row.
            grid->addWidget(chip, (mes - 1) / 6, (mes - 1) % 6);
            fila.meses.append(chip);
        }
        col->addLayout(grid);
        fila.sinMes = textoPresupuesto(QStringLiteral("Elige al menos un mes."), w, [](const QWidget *x) {
            return KorvanTheme::of(x).text.bodySmall.withColor(KorvanTheme::of(x).scheme.error);
        });
        fila.sinMes->setObjectName(QStringLiteral("gastoAdminPresupuestoSinMes%1").arg(id));
        col->addWidget(fila.sinMes);
    }
    // A copy goes into the list, so this has to follow the last assignment to fila; a pointer set
    // afterwards would stay null there.
    m_filas.append(fila);
    return w;
}

// Brings the existing widgets in line with the form without making any. It runs on each keystroke
// in an amount, so it has to leave the field under the cursor in place.
void GastoAdminPresupuestoSheet::updateInPlace()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QDate today = hoy();
    for (Fila &f : m_filas) {
        const qint64 id = f.concepto.idEconomico;
        const bool activo = m_form.activo(id);
        f.sw->setChecked(activo);
        f.sw->setEnabled(!m_form.guardando());
        QLineEdit *edit = f.monto->edit();
        m_form.prepararCampoParaFila(f.concepto);
        mostrarTextoCampo(edit, m_form.textoCampo(f.concepto));
        const QColor color = activo ? t.scheme.onSurface
                                    : (t.dark ? korvan_color::withAlpha(t.scheme.onSurface, 0.72) : t.scheme.onSurfaceVariant);
        t.text.bodySmall.withWeight(600).withSize(12.5).withColor(color).applyTo(edit);
        // Read-only and not disabled: disabling a focused field takes its focus away, and
        // ConceptoMontoFoco would answer that with another redraw.
        edit->setReadOnly(m_form.guardando());
        // No chips means the row was built inactive; it has no warning label either, so the rest
        // must be skipped.
        if (f.meses.isEmpty())
            continue;
        const QList<int> meses = m_form.mesesDe(id);
        for (int mes = 1; mes <= 12; ++mes) {
            QPushButton *chip = f.meses.at(mes - 1);
            chip->setChecked(meses.contains(mes));
            // A chip needs both: no save running and a month the form still lets be edited on this
            // day.
            chip->setEnabled(!m_form.guardando() && m_form.mesEditable(mes, today));
        }
        f.sinMes->setVisible(meses.isEmpty());
    }
    // The year is also locked while a year is loading, unlike the classifier, which only filters
    // what is already here.
    if (m_anioBox)
        m_anioBox->setEnabled(!m_form.guardando() && !m_form.cargando());
    if (m_grupoBox)
        m_grupoBox->setEnabled(!m_form.guardando());
    if (m_guardar) {
        m_guardar->setBusy(m_form.guardando());
        // A year that did not load is never saved over what the service holds.
        const bool puede = !m_form.guardando() && m_form.puedeGuardar();
        // The action is set anew each time. When saving is not possible an empty function is
        // passed, so no call to guardar() hangs on the button.
        m_guardar->setAction(puede ? std::function<void()>([this] { startDetached(guardar(), kTagPresupuesto); })
                                   : std::function<void()>());
    }
    if (m_cancelar)
        m_cancelar->setEnabled(!m_form.guardando());
}

// The form's flag changes first, because both the signal and the redraw read it from there.
void GastoAdminPresupuestoSheet::setGuardando(bool on)
{
    m_form.setGuardando(on);
    emit savingChanged(m_form.guardando());
    refresh();
}

// Saves the year as the form prepares it. The early return keeps a second call from sending it
// twice while the first is under way.
QCoro::Task<void> GastoAdminPresupuestoSheet::guardar()
{
    const AliveGuard alive(this);
    if (m_form.guardando())
        co_return;
    const GastoAdminPresupuestoGuardado guardado = m_form.prepararGuardado();
    // Redrawn before the error is looked at, so the sheet shows the form's state whether or not
    // the save goes on.
    refresh();
    if (guardado.error) {
        MirethFeedback::error(*guardado.error);
        co_return;
    }
    OperationOptions options;
    // Turns the saving state on and off around the work; through setGuardando() this locks the
    // fields and tells the surrounding dialog.
    options.busy = [this](bool on) { setGuardando(on); };
    options.words = [](const std::exception_ptr &e) { return textoFalloEscrituraGasto(e); };
    options.showFailure = &MirethFeedback::error;
    const int anio = guardado.anio;
    // Year and items are copied out, so what is sent is what was prepared here, whatever happens
    // to the form in between.
    const QList<GastoAdminPresupuestoItem> items = guardado.items;
    std::function<QCoro::Task<void>()> work = [this, anio, items] { return enviar(anio, items); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Both parameters are taken by value: they are used again after the wait, and the coroutine's own
// copies are then still there. A failed call leaves as an exception, past the success message and
// the closing.
QCoro::Task<void> GastoAdminPresupuestoSheet::enviar(int anio, QList<GastoAdminPresupuestoItem> items)
{
    const AliveGuard alive(this);
    QCoro::Task<void> sending = m_api.guardarPresupuestoGastosAdmin(anio, items);
    co_await std::move(sending);
    // The sheet may have been deleted during the call. The year is then saved all the same, but
    // there is nobody left to close or to tell.
    if (!alive)
        co_return;
    // An empty list is a valid save that clears the year, and it has its own words in place of "0
    // conceptos".
    MirethFeedback::success(items.isEmpty()
                                ? QStringLiteral("Presupuesto %1 vacío guardado.").arg(anio)
                                : QStringLiteral("Presupuesto %1 actualizado (%2 conceptos).").arg(anio).arg(items.size()));
    // Comes last, because the receiver closes the dialog that holds this sheet.
    emit cerrar(anio);
}

// The initial lines come by value, as this coroutine outlives the caller's expression. makeForm
// refers to the parameters by reference, which holds because they stay in this frame until the
// await below is over.
QCoro::Task<std::optional<int>> abrirGastoAdminPresupuestoSheet(QWidget *context, EconomicosController &economicos,
                                                                GastosEventualesApi &api,
                                                                QList<GastoAdminPresupuestoLinea> lineasIniciales,
                                                                int anioInicial)
{
    using Sheet = GastoAdminPresupuestoSheet;
    const auto [factor, minimo] = gastoAdminMasterSheetMetrics(context);
    SheetFlowOptions flow{.sheet = {.heightFactor = factor, .minHeight = minimo, .alwaysBottomSheet = true, .fixedHeight = true},
                          .frame = SheetFrame::fill,
                          .objectName = QStringLiteral("gastoAdminPresupuestoSheetDialog")};
    auto makeForm = [&](ModuleSheet<int> &dialog) {
        auto *sheet = new Sheet(economicos, api, lineasIniciales, anioInicial);
        // A year closes the dialog with a result; no year rejects it, so the caller can tell a
        // save from a cancel.
        QObject::connect(sheet, &Sheet::cerrar, &dialog, [&dialog](std::optional<int> anio) {
            if (anio)
                dialog.closeWith(*anio);
            else
                dialog.reject();
        });
        return sheet;
    };
    QCoro::Task<std::optional<int>> opening = openSheet<int, &Sheet::savingChanged>(context, std::move(flow), makeForm);
    co_return co_await std::move(opening);
}
