/*
 * Builds the two sections of an open payroll line: an editable form for the month's changes and a
 * read-only settlement summary. In the form, typed text and switches go into a NovedadesMesForm,
 * whose change signal makes the tab redraw its errors, switches and save button, so the form
 * object holds the state and the widgets mirror it. The summary is computed once from the selected
 * line when the tab is constructed. Saving and downloading run as detached coroutines, which hold
 * a guarded pointer to their tab because it can be destroyed while they wait.
 */
#include "features/modules/planillas/ui/planilla_detalle_secciones.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/bento/resultados_bento.h"
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/models/modalidades_laborales.h"
#include "features/modules/planillas/ui/planillas_guardar_archivo.h"
#include "features/modules/planillas/ui/planillas_ui_parts.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/korvan_panels.h"
#include "widgets/themed_icon_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Campo = NovedadesMesForm::Campo;

// The object name is optional; it is passed only where a label has to be found by name, as with
// BoletaCosto.
QLabel *textoPlano(QWidget *parent, const QString &texto, int px, int peso, const QString &objectName = {})
{
    QLabel *l = textoPlanilla(parent, objectName, px, peso);
    l->setText(texto);
    return l;
}

// QLabel hands out its font as read-only, so the spacing is set on a copy that must be put back
// with setFont. The bottom margin of 12 separates the heading from its row of fields.
QLabel *tituloSeccion(QWidget *parent, const QString &texto)
{
    QLabel *l = textoPlano(parent, texto, 14, 800);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    l->setFont(f);
    l->setContentsMargins(0, 0, 0, 12);
    return l;
}

// One field of a row, as literals. The label is decoded as UTF-8 because it carries accents, the
// icon name as Latin-1, so icon names must stay plain.
struct DefCampo
{
    Campo campo;
    const char *etiqueta;
    const char *icono;
};

} // namespace

// The form object is created first because the helpers below read their starting text and closed
// state from it. Signals are connected near the end, and one direct call to reflejar then sets the
// state that no signal has announced yet.
TabNovedadesSimplificada::TabNovedadesSimplificada(PlanillaDetalleLinea &detalle, QWidget *parent)
    : QWidget(parent)
    , m_detalle(detalle)
{
    setObjectName(QStringLiteral("TabNovedadesSimplificada"));
    const std::optional<MovimientoPlanilla> &linea = detalle.seleccionada();
    // With no line selected the form gets no labour modality. It is parented to the tab, so it is
    // destroyed with it.
    m_form = new NovedadesMesForm(detalle.cambios(), planilla_reglas::asignacionFamiliarActual(detalle.detalle()),
                                  linea ? linea->modalidadLaboral : std::nullopt, detalle.cerrado(), this);
    // Decides the layout once. The short one has only advances and other deductions, and leaves
    // both switch pointers null, so later code has to test them.
    const bool completa = m_form->formaCompleta();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(8);

    // Creates one field, fills it from the form and registers it under its enum value, which is
    // how reflejar later finds the field for a given problem.
    const auto crear = [this](const DefCampo &d, QWidget *padre) -> KorvanNumberField * {
        KorvanNumberFieldOptions o;
        o.label = QString::fromUtf8(d.etiqueta);
        o.prefixIcon = QString::fromLatin1(d.icono);
        KorvanNumberField *f = nullptr;
        if (NovedadesMesForm::esMonto(d.campo))
            f = new KorvanMoneyField(o, padre);
        else
            f = new KorvanQuantityField(o, padre);
        // The name ends in the numeric enum value, so reordering Campo renames these widgets.
        f->setObjectName(QStringLiteral("NovedadCampo%1").arg(int(d.campo)));
        f->edit()->setText(m_form->texto(d.campo));
        f->edit()->setReadOnly(m_form->cerrado());
        // The enum is copied because d refers to an element of a temporary list that is gone by
        // the time the user types.
        const Campo campo = d.campo;
        // textEdited fires for typing but not for setText, so filling a field from code does not
        // come back as an edit.
        connect(f->edit(), &QLineEdit::textEdited, this, [this, campo](const QString &t) {
            m_form->setTexto(campo, t);
        });
        m_campos[size_t(d.campo)] = f;
        return f;
    };
    // Lays fields out in equal shares of a row with a given number of places, so rows of different
    // length keep the same column widths.
    const auto fila = [&](std::initializer_list<DefCampo> defs, int lugares) {
        auto *w = new QWidget(this);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        int n = 0;
        for (const DefCampo &d : defs) {
            h->addWidget(crear(d, w), 1);
            ++n;
        }
        // Empty places are filled with stretches of the same weight: two fields in a row of three
        // places get one stretch, and each field keeps about a third of the width.
        for (; n < lugares; ++n)
            h->addStretch(1);
        return w;
    };
    // The switch with its title, the explanation wrapped under it: a switch's
    // text cannot wrap, and one long line would widen the whole tab on a phone.
    const auto interruptor = [this, col](const QString &titulo, const QString &subtitulo, const QString &nombre) {
        auto *c = new QCheckBox(titulo, this);
        c->setObjectName(nombre);
        setKorvanStyleVariant(c, KorvanStyleVariant::switchToggle);
        col->addWidget(c);
        // The note takes the switch's object name plus "Nota", for example NovedadCeseNota.
        QLabel *sub = textoPlanilla(this, nombre + QStringLiteral("Nota"), 12, 400);
        sub->setText(subtitulo);
        sub->setWordWrap(true);
        sub->setContentsMargins(4, 0, 0, 4);
        col->addWidget(sub);
        return c;
    };
    if (completa) {
        col->addWidget(tituloSeccion(this, QStringLiteral("Asistencia y tiempos")));
        col->addWidget(fila({{Campo::diasLaborados, "Días Lab.", "calendar_today"},
                             {Campo::horasExtra25, "H. Extra 25%", "timer"},
                             {Campo::horasExtra35, "H. Extra 35%", "timer_3"}},
                            3));
        m_asignacion = interruptor(QStringLiteral("Asignación Familiar"), QStringLiteral("Hijos menores o universitarios"),
                                   QStringLiteral("NovedadAsignacion"));
        col->addWidget(tituloSeccion(this, QStringLiteral("Vacaciones y ajustes")));
        col->addWidget(fila({{Campo::vacaciones, "Días Vacaciones", "beach_access"},
                             {Campo::bono, "Bonos", "add_circle_outline"},
                             {Campo::adelanto, "Adelantos", "remove_circle_outline"}},
                            3));
        m_cese = interruptor(QStringLiteral("Cese en el mes"),
                             QStringLiteral("Usa la fecha de cese del trabajador para prorratear días."),
                             QStringLiteral("NovedadCese"));
        // The rest folded at first.
        auto *mas = new QPushButton(QStringLiteral("Más ingresos, descuentos y ley"), this);
        mas->setObjectName(QStringLiteral("NovedadMas"));
        mas->setCheckable(true);
        setKorvanStyleVariant(mas, KorvanStyleVariant::textButton);
        col->addWidget(mas, 0, Qt::AlignLeft);
        auto *plegado = new QWidget(this);
        auto *pc = new QVBoxLayout(plegado);
        pc->setContentsMargins(0, 0, 0, 0);
        pc->addWidget(fila({{Campo::otrosDescuentos, "Otros Descuentos", "money_off"},
                            {Campo::otrosIngresos, "Otros Ingresos", "attach_money"},
                            {Campo::diasSubsidiados, "Días subsidiados", "healing"}},
                           3));
        pc->addWidget(fila({{Campo::diasNoLaborados, "Días no laborados (no subsidiados)", "event_busy"},
                            {Campo::trabajoFeriado, "Trabajo feriado/descanso", "holiday_village"}},
                           3));
        // Hidden to match the button, which starts unchecked; from then on the toggled signal
        // keeps both in step.
        plegado->setVisible(false);
        connect(mas, &QPushButton::toggled, plegado, &QWidget::setVisible);
        col->addWidget(plegado);
    } else {
        col->addWidget(tituloSeccion(this, QStringLiteral("Ajustes del período")));
        col->addWidget(fila({{Campo::adelanto, "Adelantos", "remove_circle_outline"},
                             {Campo::otrosDescuentos, "Otros descuentos", "money_off"}},
                            2));
    }
    col->addWidget(textoPlano(this, QStringLiteral("Observaciones"), 12, 600));
    m_observaciones = new QPlainTextEdit(this);
    m_observaciones->setObjectName(QStringLiteral("NovedadObservaciones"));
    // The text goes in before the connection below because textChanged, unlike textEdited, also
    // fires for changes made from code, and loading would count as an edit.
    m_observaciones->setPlainText(m_form->texto(Campo::observaciones));
    m_observaciones->setReadOnly(m_form->cerrado());
    // Room for two lines of text plus 18 pixels for frame and margins; at a line spacing of 16
    // that gives 50.
    m_observaciones->setFixedHeight(m_observaciones->fontMetrics().lineSpacing() * 2 + 18);
    connect(m_observaciones, &QPlainTextEdit::textChanged, this,
            [this] { m_form->setTexto(Campo::observaciones, m_observaciones->toPlainText()); });
    col->addWidget(m_observaciones);
    m_guardar = new QPushButton(QStringLiteral("Guardar y recalcular"), this);
    m_guardar->setObjectName(QStringLiteral("NovedadGuardar"));
    m_guardar->setMinimumHeight(44);
    setKorvanStyleVariant(m_guardar, KorvanStyleVariant::filledButton);
    connect(m_guardar, &QPushButton::clicked, this, &TabNovedadesSimplificada::guardar);
    // Saving, a ring stands in the label's place.
    m_anilloGuardar = new CircularProgressIndicator(22, 2.0, m_guardar);
    // The ring lies over the button, so it lets mouse events through to it.
    m_anilloGuardar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anilloGuardar->hide();
    col->addWidget(m_guardar);

    if (m_asignacion)
        connect(m_asignacion, &QCheckBox::toggled, m_form, &NovedadesMesForm::setAsignacion);
    if (m_cese)
        connect(m_cese, &QCheckBox::toggled, m_form, &NovedadesMesForm::setCese);
    connect(m_form, &NovedadesMesForm::changed, this, &TabNovedadesSimplificada::reflejar);
    // A reloaded detail can bring a different current family allowance. It is passed to the form
    // rather than to the switch, so the form stays the one source of what is shown.
    connect(&detalle, &PlanillaDetalleLinea::changed, this, [this] {
        m_form->setAsignacionActual(planilla_reglas::asignacionFamiliarActual(m_detalle.detalle()));
    });
    reflejar();
}

void TabNovedadesSimplificada::resizeEvent(QResizeEvent *event)
{
    // The threshold is measured on the window, not on this tab, so a narrow card in a wide window
    // keeps its icons.
    QWidget::resizeEvent(event);
    // Three fields a row leave a phone too little room for an icon and a figure: the figure wins.
    const bool iconos = KorvanTheme::windowWidthAtLeast(this, 500);
    for (KorvanNumberField *c : m_campos) {
        // The test is true only on a mismatch: at 600 wide with a hidden icon both sides are true
        // and the icon is shown, while an icon already in the right state is left alone. isHidden
        // is used because isVisible is also false whenever a parent is not shown.
        if (c && c->prefixView() && c->prefixView()->isHidden() == iconos) {
            c->prefixView()->setVisible(iconos);
            c->fitPrefix();
        }
    }
}

// Copies the form's state onto the widgets. It runs on each change the form announces, so it must
// not cause edits itself.
void TabNovedadesSimplificada::reflejar()
{
    const NovedadesMesForm &f = *m_form;
    for (int i = 0; i < NovedadesMesForm::kCampos; ++i) {
        // A field without a problem is given an empty text, which replaces an error from an
        // earlier pass.
        if (KorvanNumberField *c = m_campos[size_t(i)])
            c->setErrorText(f.checks().problem(Campo(i)).value_or(QString()));
    }
    if (m_asignacion) {
        // Without the blocker setChecked would emit toggled, which calls the form's setter again
        // from inside its own change notice.
        const QSignalBlocker quieto(m_asignacion);
        m_asignacion->setChecked(f.asignacion());
        m_asignacion->setEnabled(f.asignacionEditable());
    }
    if (m_cese) {
        const QSignalBlocker quieto(m_cese);
        m_cese->setChecked(f.cese());
        m_cese->setEnabled(!f.cerrado());
    }
    m_guardar->setEnabled(f.puedeGuardar());
    const bool guardando = f.guardando();
    m_guardar->setText(guardando ? QString() : QStringLiteral("Guardar y recalcular"));
    // The visible text is empty while saving, so the accessible name carries the state for screen
    // readers.
    m_guardar->setAccessibleName(guardando ? QStringLiteral("Guardando…") : QStringLiteral("Guardar y recalcular"));
    m_anilloGuardar->setColor(KorvanTheme::of(this).scheme.onPrimary);
    // Centres the 22 pixel ring by hand since it is in no layout: on a button of 222 by 44 it
    // lands at 100, 11.
    m_anilloGuardar->move((m_guardar->width() - 22) / 2, (m_guardar->height() - 22) / 2);
    m_anilloGuardar->setVisible(guardando);
}

// Starts the save and returns at once. The form runs the sequence, calling back into the line
// through the two actions given here.
void TabNovedadesSimplificada::guardar()
{
    PlanillaDetalleLinea *d = &m_detalle;
    // The actions capture the line and not the tab, so they do not depend on this widget still
    // existing when they are called.
    NovedadesMesForm::Acciones a;
    a.actualizarAsignacion = [d](bool v) { return d->actualizarAsignacion(v); };
    a.guardar = [d](NovedadesMesEnvio e) { return d->guardarYRecalcular(std::move(e)); };
    const QPointer<TabNovedadesSimplificada> self(this);
    // The coroutine takes what it needs as parameters, which are copied into its frame. Captures
    // would live in the lambda object, which is destroyed at the end of this statement while the
    // coroutine may still be suspended.
    startDetached(
        [](NovedadesMesForm *form, NovedadesMesForm::Acciones acciones,
           QPointer<TabNovedadesSimplificada> vista) -> QCoro::Task<void> {
            const QPointer<NovedadesMesForm> vivo(form);
            QCoro::Task<OperationOutcome<void>> guardando = form->guardar(std::move(acciones));
            const OperationOutcome<void> r = co_await std::move(guardando);
            // The typed values stay; the failure is said once.
            if (r.failed() && vista)
                MirethFeedback::error(r.error);
        }(m_form, a, self),
        QStringLiteral("[Planillas] novedades"));
}

// Nothing here listens for later changes of the line, so showing new figures takes a new tab.
TabResumenBoleta::TabResumenBoleta(PlanillaDetalleLinea &detalle, PlanillasController &controller, QWidget *parent)
    : QWidget(parent)
    , m_detalle(detalle)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("TabResumenBoleta"));
    // With no selection an empty movement is used, so the tab can still be built; descargarBoleta
    // checks the selection again for itself.
    const MovimientoPlanilla linea = detalle.seleccionada().value_or(MovimientoPlanilla());
    const planilla_reglas::Boleta b = planilla_reglas::boleta(linea, detalle.detalle(), detalle.tecnico());
    const auto dinero = [this](Decimal d) { return resultadosBentoMoney(this, d); };
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(12);

    // The company cost.
    auto *costo = new QWidget;
    auto *cc = new QVBoxLayout(costo);
    cc->setContentsMargins(0, 0, 0, 0);
    auto *cab = new QHBoxLayout;
    // The same purple is written out again in the amount's style sheet below, so both have to be
    // changed together.
    const QColor morado(0x6A1B9A);
    cab->addWidget(new ThemedIconView(QStringLiteral("business_center_outlined"), 18,
                                      [morado](const QWidget *) { return morado; }, costo));
    cab->addWidget(textoPlano(costo, QStringLiteral("COSTO EMPRESA · ") + labelModalidadLaboralCorto(linea.modalidadLaboral),
                              12, 800),
                   1);
    cc->addLayout(cab);
    QLabel *monto = textoPlano(costo, dinero(b.costoEmpresa), 24, 900, QStringLiteral("BoletaCosto"));
    monto->setStyleSheet(QStringLiteral("color: #6A1B9A;"));
    cc->addWidget(monto);
    // Three cases: "plame" shows gross plus employer contribution, "rh" a fee, and any other
    // family falls to the service wording. The settlement title further down splits the same way.
    const QString nota = b.familia == QLatin1String("plame")
                             ? QStringLiteral("Bruto ") + dinero(b.ingresos) + QStringLiteral(" + EsSalud ") + dinero(b.aporteEmpleador)
                         : b.familia == QLatin1String("rh") ? QStringLiteral("Honorario bruto (sin aportes laborales)")
                                                            : QStringLiteral("Monto del servicio (sin aportes laborales)");
    QLabel *notaL = textoPlano(costo, nota, 12, 400);
    notaL->setWordWrap(true);
    cc->addWidget(notaL);
    col->addWidget(KorvanPanels::serviciosGlassCard(this, costo, QMargins(16, 16, 16, 16), 18, false, morado));

    // Only this family gets the download button; for the others it is not created here.
    if (b.familia == QLatin1String("plame")) {
        m_descarga = new QPushButton(MaterialIcons::icon(QStringLiteral("picture_as_pdf_outlined"), QPalette::ButtonText),
                                     QStringLiteral("Descargar boleta"), this);
        m_descarga->setObjectName(QStringLiteral("BoletaDescargar"));
        setKorvanStyleVariant(m_descarga, KorvanStyleVariant::outlinedButton);
        connect(m_descarga, &QPushButton::clicked, this, &TabResumenBoleta::descargarBoleta);
        m_anilloDescarga = new CircularProgressIndicator(16, 2.0, m_descarga);
        m_anilloDescarga->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_anilloDescarga->hide();
        col->addWidget(m_descarga, 0, Qt::AlignLeft);
    }

    // The settlement box.
    auto *caja = new QFrame(this);
    caja->setObjectName(QStringLiteral("BoletaLiquidacion"));
    auto *grid = new QGridLayout(caja);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const QString titulo = b.familia == QLatin1String("plame") ? QStringLiteral("Detalle de liquidación (PLAME)")
                           : b.familia == QLatin1String("rh")  ? QStringLiteral("Detalle de liquidación (RH / 4ta)")
                                                               : QStringLiteral("Detalle de liquidación (locación)");
    grid->addWidget(textoPlano(caja, titulo, 14, 800), 0, 0, 1, 2);
    // Next free grid row, starting after the title in row 0. The divider helper advances it too: a
    // row at 1 that asks for a divider after it puts the line at 2 and the next row at 3.
    int r = 1;
    const auto divisor = [&] {
        auto *linea = new QFrame(caja);
        linea->setFrameShape(QFrame::HLine);
        linea->setFixedHeight(18);
        grid->addWidget(linea, r++, 0, 1, 2);
    };
    for (const planilla_reglas::FilaBoleta &f : b.filas) {
        if (f.soloDivisor) {
            divisor();
            continue;
        }
        // A ready-made text wins over the amount and gets no sign. Otherwise a deduction is
        // prefixed with "- ", and the amount itself is formatted unchanged.
        QString valor = f.texto;
        if (valor.isEmpty())
            valor = f.deduccion ? QStringLiteral("- ") + dinero(f.monto) : dinero(f.monto);
        QLabel *et = textoPlano(caja, f.etiqueta, 12, f.destacada ? 700 : 500);
        et->setWordWrap(true);
        grid->addWidget(et, r, 0);
        grid->addWidget(textoPlano(caja, valor, 12, f.destacada ? 800 : 600), r, 1, Qt::AlignRight);
        ++r;
        if (f.divisorDespues)
            divisor();
    }
    // The label column takes the spare width, which keeps the amounts against the right edge.
    grid->setColumnStretch(0, 1);
    // The rule names the box by object name because labels and dividers inside it are QFrames too,
    // and a plain QFrame selector would give each its own border. Running it through the theme
    // hook lets the colours be set again for another theme.
    followKorvanTheme(caja, [caja] {
        const KorvanThemeData t = KorvanTheme::of(caja);
        caja->setStyleSheet(QStringLiteral("QFrame#BoletaLiquidacion { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                .arg(korvan_color::cssColor(t.scheme.surfaceContainer),
                                     korvan_color::cssColor(t.scheme.outlineVariant)));
    });
    col->addWidget(caja);
    col->addStretch(1);
}

// Fetches the payslip, then has it saved to a file, with the button showing progress. A second
// call during a download does nothing, nor does one without a selected line.
void TabResumenBoleta::descargarBoleta()
{
    if (m_descargando || !m_detalle.seleccionada())
        return;
    // Line and period are copied up front, so a change of selection during the download cannot mix
    // one worker's file with another's name.
    const MovimientoPlanilla linea = *m_detalle.seleccionada();
    const QString periodo = m_detalle.periodo();
    PlanillasController *c = &m_controller;
    const QPointer<TabResumenBoleta> self(this);
    std::function<QCoro::Task<void>()> work = [c, periodo, linea, self]() -> QCoro::Task<void> {
        // The inner coroutine gets its values as parameters, so its frame owns them across each
        // wait.
        return [](PlanillasController *ctrl, QString p, MovimientoPlanilla l,
                  QPointer<TabResumenBoleta> vista) -> QCoro::Task<void> {
            QCoro::Task<QByteArray> bajando = ctrl->downloadBoleta(p, l.idTrabajador);
            const QByteArray bytes = co_await std::move(bajando);
            // The save step needs the tab as its parent widget. If it was destroyed while the
            // bytes were arriving, the work ends here as cancelled and nothing is saved.
            if (!vista)
                throw CancelledException();
            QCoro::Task<bool> guardando = guardarArchivoPlanillas(vista.data(), bytes, QStringLiteral("Guardar boleta"),
                                                                 planilla_reglas::nombreArchivoBoleta(p, l.numeroDocumento));
            co_await std::move(guardando);
        }(c, periodo, linea, self);
    };
    OperationOptions options;
    // Sets the flag that blocks a second download and switches the button's state, text and ring
    // together. It uses the tab directly, which is why an AliveGuard on the tab is passed to
    // runOperation with these options.
    options.busy = [this](bool on) {
        m_descargando = on;
        if (m_descarga) {
            m_descarga->setEnabled(!on);
            m_descarga->setText(on ? QStringLiteral("Descargando…") : QStringLiteral("Descargar boleta"));
            showBusyRingOverIcon(m_descarga, m_anilloDescarga, on,
                                 MaterialIcons::icon(QStringLiteral("picture_as_pdf_outlined"), QPalette::ButtonText), 18,
                                 KorvanTheme::of(m_descarga).scheme.primary);
        }
    };
    options.showFailure = [](const QString &t) { MirethFeedback::error(t); };
    const AliveGuard alive(this);
    startDetached(
        [](AliveGuard vivo, OperationOptions o, std::function<QCoro::Task<void>()> w) -> QCoro::Task<void> {
            QCoro::Task<OperationOutcome<void>> running = runOperation<void>(vivo, std::move(o), w);
            co_await std::move(running);
        }(alive, options, work),
        QStringLiteral("[Planillas] boleta"));
}
