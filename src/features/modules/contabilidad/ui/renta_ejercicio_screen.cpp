/*
 * Builds the whole widget tree once and afterwards only shows, hides and refills it. The state
 * object drives the display: a chosen period goes through guardarPeriodo into it, and its changed
 * signal leads back to reflejar, which reads the new figures. The order in the constructor
 * matters, since reflejar dereferences widgets that construir creates, and the first load starts
 * only after both signals are connected. The classification dialog is a second way in: after a
 * save it asks the same state to reload.
 */
#include "features/modules/contabilidad/ui/renta_ejercicio_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/contabilidad/ui/renta_flujo_anual.h"
#include "features/modules/contabilidad/ui/renta_genericas_casilla_modal.h"
#include "features/modules/contabilidad/ui/renta_piezas.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_screen_parts.h"
#include "widgets/themed_icon_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <functional>

using namespace renta_ui;

namespace {

// Width cap of the content column. When the page is wider, the box layout centres the column: a
// 1000 px page leaves about 150 px free on each side.
constexpr int kAnchoMaximo = 700;

// Hands the amount label back through montoOut, so reflejar can refill it without rebuilding the
// row. The label belongs to the row, and the pointer is good only while the row exists.
QWidget *filaPersonal(QWidget *parent, const QString &label, bool enfasis, QLabel **montoOut)
{
    auto *w = new QWidget(parent);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    QLabel *l = texto(w, QStringLiteral("RentaPersonalLabel"), [enfasis](const QWidget *c) {
        return estilo(c, 13, enfasis ? 600 : 500, apagado(c));
    }, label);
    l->setWordWrap(true);
    fila->addWidget(l, 1);
    *montoOut = texto(w, QStringLiteral("RentaPersonalMonto"), [enfasis](const QWidget *c) { return estilo(c, enfasis ? 15 : 14, 700); });
    fila->addWidget(*montoOut, 0, Qt::AlignRight | Qt::AlignVCenter);
    return w;
}

} // namespace

RentaEjercicioScreen::RentaEjercicioScreen(ContabilidadRepository &contabilidad, PersonalRepository &personal,
                                           FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(periodos, RentaEjercicioState::scope(), parent)
    , m_state(std::make_unique<RentaEjercicioState>(contabilidad, personal, periodos))
{
    setObjectName(QStringLiteral("stag_renta_ejercicio_screen"));
    RentaEjercicioState *estado = m_state.get();
    // The picker offers "Todos" as "<year>-00" and the accumulated-view switch.
    setPeriodoPicker([estado](QWidget *anchor, const MesesSeleccion &, std::function<void(const MesesSeleccion &)> chosen) {
        KorvanPeriodoPickerOptions o;
        o.todosCodificaAnio = true;
        o.showVistaAcumuladaToggle = true;
        o.vistaAcumulada = estado->vistaAcumulada();
        // The callback is handed to a dialog whose life this screen does not control. The QPointer
        // becomes null when the state is destroyed, and a late switch change is then ignored.
        const QPointer<RentaEjercicioState> vivo(estado);
        o.onVistaAcumuladaChanged = [vivo](bool on) {
            if (vivo)
                vivo->setVistaAcumulada(on);
        };
        showKorvanPeriodoPickerDialog(anchor->window(), anchor, estado->mesPicker(),
                                      [chosen](const std::optional<QString> &v) {
                                          chosen(v ? MesesSeleccion(QStringList{*v}) : MesesSeleccion());
                                      },
                                      true, o);
    });
    construir(shellVariant);
    connect(m_state.get(), &RentaEjercicioState::changed, this, &RentaEjercicioScreen::reflejar);
    connect(m_state.get(), &RentaEjercicioState::cargaFallida, this, [](const QString &t) { MirethFeedback::error(t); });
    // Sets the first visibility before anything is loaded; without it the banner, spinner, empty
    // text and content would all start visible together.
    reflejar();
    // After the first frame, and only while the screen still exists.
    QTimer::singleShot(0, this, [this] { startDetached(m_state->cargar(), QStringLiteral("renta.ejercicio")); });
}

// m_state is a member and dies before the QWidget base deletes the child widgets. Children that
// hold the plain state pointer in a closure must therefore not call it during their own
// destruction.
RentaEjercicioScreen::~RentaEjercicioScreen() = default;

// Nests scroll area, page, capped column and blocks. Visibility is left to reflejar, so a new
// block that depends on the data needs a line there too.
void RentaEjercicioScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("RentaScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the viewport width the same when steps open or blocks
    // appear, so the text does not wrap anew.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    raiz->addWidget(m_scroll);

    // Created without a parent because setWidget, called once the page is filled, makes the scroll
    // area its owner.
    auto *pagina = new QWidget;
    auto *centro = new QHBoxLayout(pagina);
    centro->setContentsMargins(0, 0, 0, 0);
    auto *columna = new QWidget(pagina);
    columna->setMaximumWidth(kAnchoMaximo);
    centro->addWidget(columna, 1);
    auto *col = new QVBoxLayout(columna);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Title block: the title beside the controls, or above them when compact.
    m_cabecera = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cabecera->setContentsMargins(KorvanTheme::moduleScreenTitleWrapPadding(this));
    m_cabecera->setSpacing(12);
    const bool titulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *t = KorvanModuleViews::moduleDataScreenTitle(columna, QStringLiteral("account_balance_outlined"),
                                                                    QStringLiteral("Renta del Ejercicio"), titulo);
    followModuleScreenTitle(shellVariant, t);
    m_cabecera->addWidget(t, 1);
    m_controles = new QWidget(columna);
    auto *ctrl = new QHBoxLayout(m_controles);
    ctrl->setContentsMargins(0, 0, 0, 0);
    ctrl->setSpacing(8);
    RentaEjercicioState *estado = m_state.get();
    m_periodoBoton = createPeriodoButton(
        QStringLiteral("RentaEjercicioPeriodoButton"),
        PeriodoFiltroButton::Look{QStringLiteral("calendar_month_rounded"), PeriodoFiltroButton::IconTone::primary, 600,
                                  [estado] {
                                      // Reads the selection on each call, so the button holds no
                                      // copy of the period. Choosing all months maps to an empty
                                      // selection; esTodos() being false is what allows mesFiltro
                                      // to be dereferenced.
                                      const renta::RentaSeleccion s = estado->seleccion();
                                      return s.esTodos() ? MesesSeleccion() : MesesSeleccion(QStringList{*s.mesFiltro});
                                  }},
        m_controles);
    ctrl->addWidget(m_periodoBoton, 1);
    m_clasificar = new QPushButton(m_controles);
    m_clasificar->setObjectName(QStringLiteral("RentaClasificarButton"));
    m_clasificar->setToolTip(QStringLiteral("Equivalencia genéricas ↔ casillas (Form. 710)"));
    m_clasificar->setFixedSize(48, 48);
    setKorvanStyleVariant(m_clasificar, KorvanStyleVariant::outlinedButton);
    // The icon is drawn in a fixed colour and the sheet holds a literal one, so neither follows a
    // theme change by itself; this hook makes both again.
    followKorvanTheme(m_clasificar, [this] {
        m_clasificar->setIcon(MaterialIcons::icon(QStringLiteral("account_tree_outlined"), KorvanTheme::of(m_clasificar).scheme.primary));
        m_clasificar->setIconSize(QSize(22, 22));
        m_clasificar->setStyleSheet(QStringLiteral("QPushButton#RentaClasificarButton { padding: 0; border-radius: 12px;"
                                                   " border: 1px solid %1; }")
                                        .arg(korvan_color::cssColor(korvan_color::withAlpha(KorvanTheme::of(m_clasificar).scheme.outline, 0.5))));
    });
    connect(m_clasificar, &QPushButton::clicked, this,
            [this] { startDetached(abrirClasificarGenericas(), QStringLiteral("renta.genericas")); });
    ctrl->addWidget(m_clasificar, 0);
    m_cabecera->addWidget(m_controles, 0, Qt::AlignVCenter);
    col->addLayout(m_cabecera);

    // The failed load, in the error colours; it stays until the next load starts.
    m_errorCaja = new RentaCaja(
        [](const QWidget *w) {
            // Falls back to the plain error colour when the theme defines no container colour.
            const KorvanThemeData th = KorvanTheme::of(w);
            return th.scheme.errorContainer.isValid() ? th.scheme.errorContainer : th.scheme.error;
        },
        {}, 12, columna);
    m_errorCaja->setObjectName(QStringLiteral("RentaErrorBanner"));
    auto *el = new QVBoxLayout(m_errorCaja);
    el->setContentsMargins(14, 12, 14, 12);
    m_error = texto(m_errorCaja, QStringLiteral("RentaErrorTexto"),
                    [](const QWidget *w) { return estilo(w, 13, 500, KorvanTheme::of(w).scheme.onErrorContainer); });
    m_error->setWordWrap(true);
    el->addWidget(m_error);
    // The margins live in a row of their own. Qt treats a layout whose only widget is hidden as
    // empty, so without an error the row takes no height.
    auto *errorFila = new QHBoxLayout;
    errorFila->setContentsMargins(16, 4, 16, 8);
    errorFila->addWidget(m_errorCaja);
    col->addLayout(errorFila);

    // The spinner of a first load, and the empty state.
    m_spinner = new CircularProgressIndicator(36, 4.0, columna);
    col->addSpacing(8);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_vacio = new QWidget(columna);
    auto *vc = new QVBoxLayout(m_vacio);
    vc->setContentsMargins(24, 48, 24, 24);
    vc->setSpacing(12);
    vc->addWidget(new ThemedIconView(QStringLiteral("account_balance_outlined"), 48, [](const QWidget *w) { return apagado(w); }, m_vacio),
                  0, Qt::AlignHCenter);
    m_vacioTexto = texto(m_vacio, QStringLiteral("RentaVacioTexto"), [](const QWidget *w) { return estilo(w, 14, 500, apagado(w)); });
    m_vacioTexto->setWordWrap(true);
    m_vacioTexto->setAlignment(Qt::AlignHCenter);
    vc->addWidget(m_vacioTexto);
    col->addWidget(m_vacio);

    // The content: the thin bar of a reload, the month, the flow, the warnings, the staff.
    m_contenido = new QWidget(columna);
    auto *cc = new QVBoxLayout(m_contenido);
    cc->setContentsMargins(16, 4, 16, 24);
    cc->setSpacing(0);
    m_barra = new QProgressBar(m_contenido);
    m_barra->setObjectName(QStringLiteral("RentaBarra"));
    m_barra->setRange(0, 0);
    m_barra->setTextVisible(false);
    m_barra->setFixedHeight(3);
    cc->addWidget(m_barra);
    cc->addSpacing(8);
    m_seccionMes = new RentaSectionLabel(m_contenido);
    cc->addWidget(m_seccionMes);
    m_hero = new RentaMesHeroCard(m_contenido);
    cc->addWidget(m_hero);
    cc->addSpacing(20);
    m_seccionFlujo = new RentaSectionLabel(m_contenido);
    cc->addWidget(m_seccionFlujo);
    m_flujo = new RentaFlujoAnual(m_contenido);
    cc->addWidget(m_flujo);
    cc->addSpacing(20);
    m_validaciones = new RentaValidacionesBlock(m_contenido);
    cc->addWidget(m_validaciones);
    cc->addSpacing(20);
    m_personal = new QWidget(m_contenido);
    auto *pc = new QVBoxLayout(m_personal);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(0);
    auto *sp = new RentaSectionLabel(m_personal);
    sp->set(QStringLiteral("PERSONAL / COMPENSACIONES"), QStringLiteral("Impacto acumulado según módulo Personal"));
    pc->addWidget(sp);
    auto *caja = new RentaCaja([](const QWidget *w) { return KorvanTheme::of(w).scheme.surfaceContainerLow; },
                               [](const QWidget *w) { return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.25); }, 16,
                               m_personal);
    auto *filas = new QVBoxLayout(caja);
    filas->setContentsMargins(16, 14, 16, 14);
    filas->setSpacing(10);
    filas->addWidget(filaPersonal(caja, QStringLiteral("Planilla comprometida"), false, &m_planilla));
    filas->addWidget(filaPersonal(caja, QStringLiteral("Deducible RH"), false, &m_deducible));
    filas->addWidget(filaPersonal(caja, QStringLiteral("Impacto utilidad neta"), true, &m_impacto));
    pc->addWidget(caja);
    cc->addWidget(m_personal);
    col->addWidget(m_contenido);
    col->addStretch(1);
    // Called after the page has its layout, as QScrollArea requires for the page to be laid out
    // and shown.
    m_scroll->setWidget(pagina);
    widthChanged();
}

// Chooses between a one-line header and one with the controls under the title, with the limit at a
// window width of 600. Flag and direction are both compared, so a call that changes nothing leaves
// the layout alone: a resize from 900 to 700 returns early, one from 700 to 500 goes on.
void RentaEjercicioScreen::widthChanged()
{
    const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 600);
    if (compacto == m_compacto && m_cabecera->direction() == (compacto ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
        return;
    m_compacto = compacto;
    m_cabecera->setDirection(compacto ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // When stacked, the controls lose their alignment and may expand to fill the line; side by
    // side they keep to their own width and the title takes the rest.
    m_cabecera->setAlignment(m_controles, compacto ? Qt::Alignment() : Qt::AlignVCenter);
    m_controles->setSizePolicy(compacto ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Only the first entry counts: {"2024-05", "2024-06"} gives "2024-05". A null or empty selection
// becomes std::nullopt. The result is always true, so the caller never sees a refusal.
bool RentaEjercicioScreen::guardarPeriodo(const MesesSeleccion &meses)
{
    m_state->aplicarPeriodo(meses && !meses->isEmpty() ? std::optional<QString>(meses->first()) : std::nullopt);
    return true;
}

void RentaEjercicioScreen::reflejar()
{
    const RentaEjercicioState &s = *m_state;
    const renta::RentaSeleccion sel = s.seleccion();
    refreshPeriodoButton();
    m_errorCaja->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));
    const bool conRenta = s.renta().has_value();
    // Loading and data decide among three views, and exactly one shows: loading without data gives
    // the spinner, idle without data the empty text, and data the content, whether a load is
    // running or not.
    m_spinner->setVisible(s.cargando() && !conRenta);
    m_vacio->setVisible(!s.cargando() && !conRenta);
    m_vacioTexto->setText(sel.esTodos() ? QStringLiteral("Selecciona un mes o «Todos los meses» para ver la renta del ejercicio.")
                                        : QStringLiteral("Sin datos para %1.").arg(sel.periodoLabel()));
    m_contenido->setVisible(conRenta);
    // Everything below dereferences renta(), so it has to stay after this return.
    if (!conRenta)
        return;
    m_barra->setVisible(s.cargando());
    const bool mes = !sel.esTodos();
    m_seccionMes->setVisible(mes);
    m_hero->setVisible(mes);
    if (mes) {
        m_seccionMes->set(QStringLiteral("MES SELECCIONADO"), sel.periodoLabel());
        m_hero->setDatos(s.hero());
    }
    const renta::RentaFlujoFiguras figuras = s.figuras();
    const renta::RentaSeccion seccion = renta::seccionFlujo(sel, figuras.modoMes);
    m_seccionFlujo->set(seccion.titulo, seccion.subtitulo, seccion.badge);
    // The key joins the computation, the month (empty text when none is set) and the
    // accumulated-view switch. Turning the switch alone changes the third value and rebuilds the
    // flow even with the same data. On the first pass m_flujoDe is empty and differs from any key.
    std::tuple<QJsonObject, QString, bool> de{*s.renta(), sel.mesFiltro.value_or(QString()), s.vistaAcumulada()};
    if (m_flujoDe != de) {
        m_flujoDe = std::move(de);
        m_flujo->setFiguras(figuras);
    }
    m_validaciones->setResumenes(renta::validacionesResumidas(*s.renta()));
    // The staff summary can be absent while the computation is there; the block then hides instead
    // of showing zeros.
    const std::optional<QJsonObject> &personal = s.resumenPersonal();
    m_personal->setVisible(personal.has_value());
    if (personal) {
        m_planilla->setText(monto(renta::num(*personal, "total_planilla_comprometido")));
        m_deducible->setText(monto(renta::num(*personal, "total_deducible_rh")));
        m_impacto->setText(monto(renta::num(*personal, "total_impacto_utilidad_neta")));
    }
}

QCoro::Task<void> RentaEjercicioScreen::abrirClasificarGenericas()
{
    const AliveGuard alive(this);
    const renta::RentaSeleccion sel = m_state->seleccion();
    ContabilidadRepository &repo = m_state->contabilidad();
    // Year and month limit are fixed when the action starts, so a period change during the request
    // does not alter what is asked. The repository is captured by reference and has to outlive the
    // request.
    std::function<QCoro::Task<QList<RentaGenericaCasillaItem>>()> leer = [&repo, anio = sel.anio(), mes = sel.mesHasta()] {
        return repo.getRentaGenericasCasilla(anio, mes);
    };
    OperationOptions opciones;
    opciones.showFailure = [](const QString &t) { MirethFeedback::error(t); };
    OperationOutcome<QList<RentaGenericaCasillaItem>> items = co_await runOperation<QList<RentaGenericaCasillaItem>>(alive, opciones, leer);
    if (!items.done())
        co_return;
    if (items.value->isEmpty()) {
        MirethFeedback::info(QStringLiteral("No hay genéricas de gasto en el catálogo económico."));
        co_return;
    }
    QCoro::Task<std::optional<bool>> abierto = RentaGenericasCasillaModal::show(this, std::move(*items.value), repo);
    const std::optional<bool> guardado = co_await std::move(abierto);
    // The guard comes first because m_state belongs to the screen. A dialog closed without an
    // answer gives no value, which counts as false, and nothing is reloaded.
    if (!alive || !guardado.value_or(false))
        co_return;
    co_await m_state->cargar();
    // The reload is another wait, so the guard is asked again.
    if (!alive)
        co_return;
    MirethFeedback::success(QStringLiteral("Equivalencias guardadas. Renta recalculada."));
}
