/*
 * Builds the collections screen and keeps its view, filters, search and selection. rebuild()
 * copies that state into a new CobrosListado, takes the rows from it and repaints the account
 * combo, KPI strip, mode bar, floating button and list area. User changes, the controller's signal
 * and the treasury sync's signal meet there, and a flag drops calls that arrive while it runs. The
 * openings are coroutines started detached: they make sure there are bank accounts, preload the
 * concept list where the sheet needs it and then await the sheet. After an await the screen may be
 * gone, so they check it before going on.
 */
#include "features/modules/finanzas/ui/cobros_screen.h"

#include "features/modules/finanzas/ui/cobros_listado_area.h"
#include "features/modules/finanzas/ui/cobros_vouchers.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/cobros_kpi.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_combo_box.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_screen_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCobrosTag = QStringLiteral("[CobrosScreen]");

facets::Argb cobrosArgb(QColor c, double alfa = 1.0)
{
    c.setAlphaF(float(c.alphaF() * alfa));
    return c.rgba();
}

// Matches the code in any letter case, but hands an unknown one back as it was written: "usd"
// gives "Dólares", "eur" stays "eur".
QString monedaNombre(const QString &codigo)
{
    const QString c = codigo.toUpper();
    if (c == QLatin1String("PEN"))
        return QStringLiteral("Soles");
    if (c == QLatin1String("USD"))
        return QStringLiteral("Dólares");
    return codigo;
}

// The sheet covers the screen while it is open, whichever way it closes.
class CubiertaPorHoja
{
public:
    // Covers at construction and uncovers in the destructor. As a local of a coroutine it lives in
    // the frame, so the uncovering also happens on an early co_return, an exception or the
    // destruction of a suspended frame.
    explicit CubiertaPorHoja(std::function<void(bool)> cubrir)
        : m_cubrir(std::move(cubrir))
    {
        m_cubrir(true);
    }
    ~CubiertaPorHoja() { m_cubrir(false); }
    // A copy would uncover the screen when it died, while the sheet of the first one is still
    // open.
    CubiertaPorHoja(const CubiertaPorHoja &) = delete;
    CubiertaPorHoja &operator=(const CubiertaPorHoja &) = delete;

private:
    std::function<void(bool)> m_cubrir;
};

// The state pages' builders are the base's own.
struct CobrosPaginas : RecordListScreen
{
    using RecordListScreen::stateIcon;
    using RecordListScreen::statePage;
};

// Runs `f` whenever the watched widget changes size.
class AlCambiarTamano final : public QObject
{
public:
    // The watched widget is also the parent, so the filter dies with it and whoever creates one
    // need not keep the pointer.
    AlCambiarTamano(QWidget *watched, std::function<void()> f)
        : QObject(watched)
        , m_f(std::move(f))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt delivers the resize event once the new geometry is set, so f can already read the new
        // width().
        if (event->type() == QEvent::Resize)
            m_f();
        // The event is only observed: passing on the base's result lets the widget handle its own
        // resize as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_f;
};

// The label starts without a parent and gets one when it is put in a state page. Its style is
// applied inside the theme callback, so a theme change repaints it.
QLabel *textoCentrado(const QString &objectName, bool titulo)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, titulo] {
        const KorvanThemeData t = KorvanTheme::of(label);
        (titulo ? t.text.titleMedium.withColor(t.scheme.onSurface)
                : t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant))
            .applyTo(label);
    });
    return label;
}

} // namespace

CobrosScreen::CobrosScreen(Deps deps, QWidget *parent)
    : MonthListScreen(deps.periodo, CobrosController::kModulo, parent)
    , m_controller(deps.controller)
    , m_tesoreria(deps.tesoreria)
    , m_shellVariant(deps.shellVariant)
    , m_economicos(deps.economicos)
{
    setObjectName(QStringLiteral("fina_cobros_screen"));
    // From here on m_listado is not null, and the KPI, floating button and selection code
    // dereference it without a check. Every rebuild replaces the object, so no pointer or
    // reference into it may be kept across one.
    m_listado = std::make_unique<CobrosListado>(m_controller, m_estado);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_title = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("payments_outlined"), QStringLiteral("Cobros"),
                                                       !m_shellVariant || m_shellVariant->showModuleScreenTitle());
    m_column->addWidget(m_title);
    followModuleScreenTitle(m_shellVariant, m_title, [this] { rebuild(); });

    // The toolbar block: search with account and months, the KPI row, the view-mode bar.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(10);
    followKorvanTheme(header, [header, headerLayout] {
        headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(header));
    });
    m_cuenta = new ElidedComboBox(header);
    m_cuenta->setObjectName(QStringLiteral("cobrosCuentaCombo"));
    // Takes the size hint from a fixed number of characters, not from the longest account name, so
    // a long alias can't push the toolbar wide. The real width is set in ajustarFiltros().
    m_cuenta->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cuenta->setMinimumContentsLength(8);
    // activated comes only from a choice by the user, so refilling the combo or moving its index
    // in mostrarCuentas() does not write back to the controller. The first entry carries an
    // invalid QVariant, which turns into nullopt: no account filter.
    connect(m_cuenta, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_cuenta->itemData(index);
        m_controller.setInstrumentoLibro(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });
    PeriodoFiltroButton *periodo = createPeriodoButton(
        QStringLiteral("cobrosPeriodoButton"),
        {QStringLiteral("calendar_month_rounded"), PeriodoFiltroButton::IconTone::onSurfaceVariant, compactBelowWidth},
        header);
    // Account and months side by side, in equal shares (ajustarFiltros).
    m_filtros = new QWidget(header);
    auto *filtrosRow = new QHBoxLayout(m_filtros);
    filtrosRow->setContentsMargins(0, 0, 0, 0);
    filtrosRow->addWidget(m_cuenta);
    filtrosRow->addWidget(periodo);
    m_periodo = periodo;
    ExpandableSearchToolbarSettings settings;
    settings.hintText = QStringLiteral("Buscar cobros…");
    settings.expandedHintText = QStringLiteral("Buscar cliente, ejecutora, guía o documento...");
    settings.actions = {m_filtros};
    settings.compactBreakpoint = compactBelowWidth;
    settings.barHeight = 48;
    settings.actionsGap = 8;
    m_toolbar = createSearchToolbar(std::move(settings), header);
    headerLayout->addWidget(m_toolbar);

    m_kpi = new FacetKpiStrip(QStringLiteral("cobrosKpi"), [this] { limpiarFiltrosKpi(); }, header);
    headerLayout->addWidget(m_kpi);
    m_avisoCorte = new QLabel(header);
    m_avisoCorte->setObjectName(QStringLiteral("cobrosAvisoCorte"));
    m_avisoCorte->setWordWrap(true);
    followKorvanTheme(m_avisoCorte, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_avisoCorte);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_avisoCorte);
    });
    // Stays hidden until mostrarKpi() has a notice to put in it.
    m_avisoCorte->hide();
    headerLayout->addWidget(m_avisoCorte);

    m_vistaModo = new QWidget(header);
    m_vistaModo->setObjectName(QStringLiteral("cobrosVistaModoBar"));
    auto *modoRow = new QHBoxLayout(m_vistaModo);
    modoRow->setContentsMargins(0, 0, 0, 0);
    modoRow->setSpacing(0);
    const auto segmento = [this, modoRow](bool porServicio, const char *posicion) {
        auto *b = new QPushButton(m_vistaModo);
        b->setObjectName(porServicio ? QStringLiteral("cobrosModoServicio") : QStringLiteral("cobrosModoLista"));
        // A click on the segment already in force unchecks it; the rebuild that follows checks it
        // again from m_estado, so one of the two stays marked.
        b->setCheckable(true);
        setKorvanStyleVariant(b, KorvanStyleVariant::segment);
        setKorvanSegmentPosition(b, posicion);
        b->setIconSize(QSize(18, 18));
        // Ignored together with the equal stretch below splits the bar in halves, whatever the
        // length of each text.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The labels follow the width; they never hold the screen wide.
        b->setMinimumWidth(1);
        connect(b, &QPushButton::clicked, this, [this, porServicio] { setCobradoPorServicio(porServicio); });
        modoRow->addWidget(b, 1);
        return b;
    };
    m_modoLista = segmento(false, "first");
    m_modoServicio = segmento(true, "last");
    // Comes after both segments are created, since mostrarVistaModo() paints the two of them.
    followKorvanTheme(m_vistaModo, [this] { mostrarVistaModo(); });
    // The labels follow the bar's own width.
    new AlCambiarTamano(m_vistaModo, [this] { mostrarVistaModo(); });
    headerLayout->addWidget(m_vistaModo);
    m_column->addWidget(header);

    // The list area: the wide table or the Por servicio grid from 800 px, the cards below.
    m_miniaturasPropias = std::make_unique<CobrosMiniaturasVoucher>();
    m_miniaturas = m_miniaturasPropias.get();
    m_area = new CobrosListadoArea(this);
    StatePages pages;
    pages.errorText = textoCentrado(QStringLiteral("cobrosErrorText"), false);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    setKorvanStyleVariant(retry, KorvanStyleVariant::outlinedButton);
    pages.retry = retry;
    pages.error = CobrosPaginas::statePage(
        {CobrosPaginas::stateIcon(QStringLiteral("error_outline"), [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
         pages.errorText, retry},
        {16, 16});
    pages.emptyTitle = textoCentrado(QStringLiteral("cobrosEmptyTitle"), true);
    m_emptyText = textoCentrado(QStringLiteral("cobrosEmptyText"), false);
    pages.emptyBody = m_emptyText;
    pages.empty = CobrosPaginas::statePage(
        {CobrosPaginas::stateIcon(QStringLiteral("receipt_long_outlined"),
                                  [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }),
         pages.emptyTitle, m_emptyText},
        {16, 8});
    m_emptyPage = pages.empty;
    setStatePages(pages);
    setListView(m_area, nullptr);
    setErrorRows(ErrorRows::kept);
    m_column->addWidget(listArea(), 1);

    connect(&m_controller, &CobrosController::changed, this, &CobrosScreen::rebuild);
    if (m_tesoreria) {
        connect(m_tesoreria, &FinanzasTesoreriaSync::changed, this, &CobrosScreen::rebuild);
        // Another treasury screen moved it: the next check is forced.
        setChangeCounter([t = m_tesoreria] { return t ? qint64(t->version()) : 0; });
    }
    // The month picker covers the screen while it is open, however it closes.
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> chosen) {
        ModalPanelRoute *route = showKorvanPeriodoPickerMultiDialog(this, anchor, meses, std::move(chosen));
        // Without a route nothing would ever report the closing, so the screen must not be marked
        // as covered.
        if (!route)
            return;
        setCoveredBySheet(true);
        // Handles a route deleted without finishing. While ~QWidget deletes the children, the
        // CobrosScreen part is already gone but this connection still stands, so the lambda asks
        // its own weak copy of m_vivo before it touches the screen.
        connect(route, &QObject::destroyed, this, [this, vivo = std::weak_ptr<bool>(m_vivo)] {
            if (!vivo.expired())
                setCoveredBySheet(false);
        });
        connect(route, &QDialog::finished, this, [this] { setCoveredBySheet(false); });
    });
    setSelfRefreshInterval(autoRefreshCada);
    // A forced check goes ahead over a running load; the controller keeps the newest answer.
    setForcedRefreshWhileLoading(true);
    // Goes last because it paints the widgets created above.
    rebuild();
}

CobrosScreen::~CobrosScreen()
{
    // Before the children (menus, the month picker) go: what they tell on their way out is not heard.
    m_vivo.reset();
}

// The given store is borrowed, not owned, and must stay alive while it is set; null goes back to
// the screen's own one.
void CobrosScreen::setMiniaturasVoucher(CobrosMiniaturasVoucher *miniaturas)
{
    m_miniaturas = miniaturas ? miniaturas : m_miniaturasPropias.get();
}

bool CobrosScreen::listLoading() const
{
    return m_controller.loading();
}

std::optional<QString> CobrosScreen::listError() const
{
    return m_controller.error();
}

// The text reaches the rows through the state copied into the next CobrosListado; no load is
// started here. An unchanged text skips the rebuild.
void CobrosScreen::setListSearch(const QString &text)
{
    if (m_estado.busqueda == text)
        return;
    m_estado.busqueda = text;
    rebuild();
}

// The flag is ignored: forced or not, the reload is the same full one.
void CobrosScreen::reloadList(bool)
{
    // The months' own reload is running: nothing over it.
    if (m_controller.recargandoPeriodo())
        return;
    runDetached(m_controller.refreshAll());
}

// F5: a full reload; the Por servicio layouts forget their thumbnails first.
void CobrosScreen::refreshByUser()
{
    if (m_controller.recargandoPeriodo())
        return;
    m_area->refrescarPorUsuario();
}

// Asks for the two loaded lists and not for m_filas: filters that leave no row during a reload
// must not bring the loading page back, and with either list filled the screen keeps its content.
bool CobrosScreen::loadingStateShown() const
{
    return m_controller.loading() && m_controller.pendientes().isEmpty() && m_controller.cobros().isEmpty();
}

// Counts the rows of the last rebuildListado(), which is why rebuild() calls updateListState()
// after it. With Por servicio on it still counts rows, not groups.
int CobrosScreen::listRowCount() const
{
    return int(m_filas.size());
}

// In the Cobrado view the text reads "No hay servicios cobrados con los filtros actuales.", in the
// other one "por cobrar" takes that place.
RecordListScreen::EmptyState CobrosScreen::emptyState(bool) const
{
    return {QStringLiteral("Sin servicios"),
            QStringLiteral("No hay servicios %1 con los filtros actuales.").arg(cobrosListadoLabel())};
}

QString CobrosScreen::cobrosListadoLabel() const
{
    return m_estado.vista == CobrosVista::cobrado ? QStringLiteral("cobrados") : QStringLiteral("por cobrar");
}

// Button callbacks and signal handlers can't await, so they hand their task over here. They get
// neither its end nor its result; whatever must follow belongs inside the task.
void CobrosScreen::runDetached(QCoro::Task<void> task)
{
    startDetached(std::move(task), kCobrosTag);
}

void CobrosScreen::ajustarFiltros()
{
    // The search takes one share, the account and the months two each; on
    // wide windows each control is as wide as the bars' period buttons.
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, compactBelowWidth);
    const int gap = compact ? 10 : 8;
    int cada = KorvanTheme::periodFilterBarButtonWidth(this);
    if (compact) {
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(this);
        const int fila = std::max(0, width() - m.left() - m.right() - 48);
        // At a width of 400 with side margins of 12 each, fila is 400 - 24 - 48 = 328, four fifths
        // are 262, less the gap of 10 leaves 252, so each control gets 126. On a very narrow
        // screen the result stops at 48.
        cada = std::max(48, (fila * 4 / 5 - gap) / 2);
    }
    // The row's spacing must be the same gap that the total below counts, 2 * 126 + 10 = 262 in
    // the compact example, or the two fixed widths would not fill m_filtros exactly.
    qobject_cast<QHBoxLayout *>(m_filtros->layout())->setSpacing(gap);
    m_cuenta->setFixedWidth(cada);
    m_periodo->setFixedWidth(cada);
    m_filtros->setFixedWidth(2 * cada + gap);
}

// Repaints only what depends on the width. The rows stay as they are, so no new listing is built
// while the window is being dragged.
void CobrosScreen::widthChanged()
{
    ajustarFiltros();
    mostrarVistaModo();
    mostrarFab();
}

// ---- Rebuild

void CobrosScreen::rebuildListado()
{
    // The selection is written into a copy, so m_estado is not altered by it and clearing
    // m_seleccion is enough to drop it at the next rebuild.
    CobrosListadoEstado e = m_estado;
    m_seleccion.aplicarA(e);
    m_listado = std::make_unique<CobrosListado>(m_controller, std::move(e));
    // Once per rebuild: the count, the KPI metrics and the views share them.
    m_filas = m_listado->items();
    if (m_area)
        m_area->setListado(m_estado.vista, m_estado.cobradoPorServicio, m_filas, m_listado->grupos());
}

void CobrosScreen::rebuild()
{
    // A notification during a rebuild (a combo refilled) is part of it.
    if (m_enRebuild)
        return;
    // A nested call is dropped, not queued, so whatever runs between raising and lowering this
    // flag must not count on a second pass.
    m_enRebuild = true;
    // Must come first: the KPI figures, the floating button and the row count read the m_listado
    // and m_filas made here.
    rebuildListado();
    mostrarCuentas();
    refreshPeriodoButton();
    ajustarFiltros();
    mostrarKpi();
    mostrarVistaModo();
    mostrarFab();
    updateListState();
    m_enRebuild = false;
    // Asked for after the flag is lowered, so a change notified from within this call gets its own
    // rebuild instead of being dropped.
    requestSelfRefresh(false);
}

void CobrosScreen::mostrarCuentas()
{
    const QList<InstrumentoFinanciero> habituales = m_controller.cuentasInstrumentoHabituales();
    QList<std::pair<QString, QVariant>> entradas{{QStringLiteral("Todas las cuentas"), QVariant()}};
    for (const InstrumentoFinanciero &i : habituales) {
        const QString banco = i.banco.value_or(QString()).trimmed();
        // Alias, bank and currency: an account "Ahorros" in PEN with a blank bank reads "Ahorros ·
        // — · Soles".
        entradas.append({QStringList{i.alias, banco.isEmpty() ? QStringLiteral("—") : banco, monedaNombre(i.moneda)}.join(
                             QStringLiteral(" · ")),
                         QVariant::fromValue(i.idInstrumento)});
    }
    // This runs on every rebuild, so the combo is compared entry by entry, text and id, and only
    // refilled when something differs; otherwise each notification would empty it under the user's
    // hand.
    bool igual = m_cuenta->count() == entradas.size();
    for (int k = 0; igual && k < entradas.size(); ++k)
        igual = m_cuenta->itemText(k) == entradas[k].first && m_cuenta->itemData(k) == entradas[k].second;
    if (!igual) {
        // clear() and addItem() move the current index; the blocker keeps those passing values
        // from anyone listening.
        const QSignalBlocker block(m_cuenta);
        m_cuenta->clear();
        for (const auto &[texto, valor] : std::as_const(entradas))
            m_cuenta->addItem(texto, valor);
    }
    // The chosen account when it is a usual one, else all accounts.
    int index = 0;
    // findData() gives -1 for an account that is not in the list, and max turns that into entry 0,
    // "Todas las cuentas".
    if (const std::optional<qint64> id = m_controller.idInstrumentoLibro())
        index = std::max(0, m_cuenta->findData(QVariant::fromValue(*id)));
    const QSignalBlocker block(m_cuenta);
    m_cuenta->setCurrentIndex(index);
    // The width is fixed, so a long entry may not fit; the tooltip carries it whole.
    m_cuenta->setToolTip(m_cuenta->currentText());
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, compactBelowWidth);
    m_cuenta->setFixedHeight(compact ? 52 : 48);
}

void CobrosScreen::mostrarKpi()
{
    // A failed load with nothing loaded before has no figures: no zeros stand for it.
    const bool sinDatos = m_controller.error() && m_controller.pendientes().isEmpty() && m_controller.cobros().isEmpty();
    m_kpi->setVisible(!sinDatos);
    if (sinDatos) {
        m_avisoCorte->hide();
        return;
    }
    const KorvanThemeData t = KorvanTheme::of(this);
    const CobrosKpiColores c{cobrosArgb(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42),
                             cobrosArgb(KorvanTheme::statusPendingBase(this))};
    const CobrosListado &l = *m_listado;
    // The figures are taken from the very rows handed to the list area, so the two can't disagree;
    // the donuts below are worked out from the listing itself.
    const CobrosKpiMetricas m = cobrosKpiMetricas(m_filas);
    const QList<FacetKpiStrip::Metrica> metricas{
        {QStringLiteral("format_list_bulleted"), QColor::fromRgba(0xFF6366F1), QStringLiteral("Servicios"),
         QString::number(m.servicios)},
        {QStringLiteral("account_balance_wallet_outlined"), QColor::fromRgba(0xFF7C3AED), QStringLiteral("Total"), m.total,
         true},
        {QStringLiteral("paid_outlined"), QColor::fromRgba(0xFF2E7D32), QStringLiteral("Cobrado"), m.cobrado, true},
        {QStringLiteral("request_quote_outlined"), QColor::fromRgba(0xFF1565C0), QStringLiteral("Por cobrar"),
         m.porCobrar, true},
    };
    // The donut is captured by value because the callbacks outlive this function. Each choice ends
    // in elegirKpi(), the same way setVista() takes.
    const auto eleccion = [this](CobrosKpiDonut donut) {
        return [this, donut](const QVariant &v) { elegirKpi(int(donut), v); };
    };
    QList<FacetKpiStrip::Donut> donuts;
    donuts.append({cobrosCardEstado(l, c), eleccion(CobrosKpiDonut::estado)});
    donuts.append({cobrosCardTipoCobro(l, c), eleccion(CobrosKpiDonut::tipoCobro)});
    // Makes seven donuts in the Cobrado view and six in the other.
    if (m_estado.vista == CobrosVista::cobrado)
        donuts.append({cobrosCardOperacion(l, c), eleccion(CobrosKpiDonut::operacion)});
    donuts.append({cobrosCardGenerica(l, c), eleccion(CobrosKpiDonut::generica)});
    donuts.append({cobrosCardEspecifica(l, c), eleccion(CobrosKpiDonut::especifica)});
    donuts.append({cobrosCardEjecutora(l, c), eleccion(CobrosKpiDonut::ejecutora)});
    donuts.append({cobrosCardCliente(l, c), eleccion(CobrosKpiDonut::cliente)});
    for (FacetKpiStrip::Donut &d : donuts)
        d.vacioComoLider = true;
    m_kpi->mostrar(int(m_estado.vista), metricas, donuts, m_estado.filtros.algunoActivo());
    // A card's open menu covers the screen until it closes.
    for (FinancialKpiDonutFilterCard *card : m_kpi->donuts()) {
        // mostrarKpi() runs on every rebuild and may meet the same cards again. The property marks
        // those already connected; without it each pass would add one more connection, and one
        // opened menu would run them all.
        if (card->property("cobrosCubre").toBool())
            continue;
        card->setProperty("cobrosCubre", true);
        connect(card, &FinancialKpiDonutFilterCard::menuOpened, this, [this](QMenu *menu) {
            setCoveredBySheet(true);
            connect(menu, &QMenu::aboutToHide, this, [this] { setCoveredBySheet(false); });
            // A menu is a child of the screen's cards: one destroyed with the screen finds it gone.
            connect(menu, &QObject::destroyed, this, [this, vivo = std::weak_ptr<bool>(m_vivo)] {
                if (!vivo.expired())
                    setCoveredBySheet(false);
            });
        });
    }
    const std::optional<QString> corte = cobrosKpiAvisoCorte(l);
    m_avisoCorte->setText(corte.value_or(QString()));
    m_avisoCorte->setVisible(corte.has_value());
}

// Applies a donut's choice to m_estado and then does what the answer asks for. A selection made in
// one view means nothing in the other, so a change of view drops it before the rebuild reads it.
void CobrosScreen::elegirKpi(int donut, const QVariant &valor)
{
    const CobrosKpiEleccion e = aplicarEleccionKpi(CobrosKpiDonut(donut), valor, m_estado);
    if (e.cambioVista)
        m_seleccion.limpiar();
    rebuild();
    // The load starts after the rebuild, so the new choice shows at once and not when the answer
    // arrives.
    if (e.cargarCobros)
        runDetached(m_controller.loadCobros());
}

void CobrosScreen::mostrarVistaModo()
{
    const bool cobrado = m_estado.vista == CobrosVista::cobrado;
    m_vistaModo->setVisible(cobrado);
    if (!cobrado)
        return;
    // Before its first layout the bar may have no width, and the window's stands in for it.
    const int ancho = m_vistaModo->width() > 0 ? m_vistaModo->width() : KorvanTheme::windowSize(this).width();
    const KorvanThemeData t = KorvanTheme::of(this);
    const auto pintar = [&](QPushButton *b, bool porServicio) {
        const QString largo = porServicio ? QStringLiteral("Por servicio") : QStringLiteral("Lista plana");
        const QString corto = porServicio ? QStringLiteral("Servicio") : QStringLiteral("Lista");
        // Below 380 only the icon is left, from 380 to 519 the short word, from 520 the long one.
        // The tooltip uses the same 380 limit, so the full name appears there exactly when the
        // button has no text.
        b->setText(ancho < 380 ? QString() : ancho < 520 ? corto : largo);
        b->setToolTip(ancho < 380 ? largo : QString());
        b->setIcon(MaterialIcons::icon(porServicio ? QStringLiteral("layers_outlined") : QStringLiteral("view_list"),
                                       t.scheme.onSurface));
        b->setChecked(m_estado.cobradoPorServicio == porServicio);
    };
    pintar(m_modoLista, false);
    pintar(m_modoServicio, true);
}

// Works out which floating button the selection calls for and swaps the widget only when its kind,
// count, amount or label changes. Rebuilds are frequent, and a new button each time could replace
// one in the middle of a click.
void CobrosScreen::mostrarFab()
{
    const bool angosta = KorvanTheme::windowSize(this).width() < 420;
    CobrosFab nuevo = CobrosFab::para(*m_listado, m_seleccion, angosta);
    const bool igual = m_fab && nuevo.tipo == m_fabEstado.tipo && nuevo.n == m_fabEstado.n
                       && nuevo.monto == m_fabEstado.monto && nuevo.etiqueta == m_fabEstado.etiqueta;
    // Stored even when the button stays. The draft is not part of the comparison, and the
    // "continuar" button reads it from m_fabEstado when clicked, so picking another draft with the
    // same look still opens the right one.
    m_fabEstado = std::move(nuevo);
    if (igual || (!m_fab && m_fabEstado.tipo == CobrosFab::Tipo::ninguno))
        return;
    // Its own button may be what runs this rebuild.
    if (m_fab) {
        m_fab->hide();
        m_fab->deleteLater();
    }
    m_fab = nullptr;
    const auto limpiar = [this] { clearSeleccion(); };
    switch (m_fabEstado.tipo) {
    case CobrosFab::Tipo::ninguno:
        break;
    case CobrosFab::Tipo::registrar: {
        // The selected services are read at the click, not when the button is built, so they match
        // the listing of that moment.
        auto *boton = FinanzasSheetTheme::modalSheetFab(this, QStringLiteral("payments_rounded"), m_fabEstado.etiqueta, [this] {
            runDetached(openRegistrarCobro(m_seleccion.pendientesSeleccionados(*m_listado)));
        });
        m_fab = FinanzasSheetTheme::selectionGlassFabRow(this, m_fabEstado.monto, boton, limpiar, m_fabEstado.n);
        break;
    }
    case CobrosFab::Tipo::confirmar:
        // Like the button for registering, it looks up the selected drafts when clicked. One draft
        // or several take different ways in confirmarBorradoresSeleccionados().
        m_fab = FinanzasSheetTheme::listScreenRegistroFab(
            m_fabEstado.n, this, true, m_fabEstado.monto, FinanzasModuloRegistro::cobro, limpiar,
            [this] { runDetached(confirmarBorradoresSeleccionados(m_seleccion.borradoresSeleccionados(*m_listado))); },
            nullptr, nullptr, QStringLiteral("payments_rounded"));
        break;
    case CobrosFab::Tipo::continuar:
        m_fab = FinanzasSheetTheme::listScreenRegistroFab(
            0, this, true, std::nullopt, FinanzasModuloRegistro::cobro, limpiar, nullptr,
            [this] {
                if (m_fabEstado.borrador)
                    runDetached(abrirBorradorDesdeCobro(*m_fabEstado.borrador));
            },
            nullptr, QStringLiteral("payments_rounded"));
        break;
    }
    if (m_fab) {
        m_fab->setObjectName(QStringLiteral("cobrosFab"));
        // setParent() hides a widget, so show() has to come after it.
        m_fab->setParent(this);
        m_fab->show();
        setFabs({m_fab.data()});
    } else {
        // Empties the list so that the button being deleted is no longer laid out.
        setFabs({});
    }
}

// ---- State

void CobrosScreen::setVista(CobrosVista vista)
{
    // Goes through the state donut's choice, so a change of view from code drops the selection and
    // starts a load under the same conditions as one made by hand.
    elegirKpi(int(CobrosKpiDonut::estado), int(vista));
}

void CobrosScreen::setCobradoPorServicio(bool porServicio)
{
    // The mode exists only in the Cobrado view; elsewhere the call does nothing.
    if (m_estado.vista != CobrosVista::cobrado)
        return;
    m_estado.cobradoPorServicio = porServicio;
    rebuild();
}

void CobrosScreen::setFiltrosKpi(const CobrosKpiFiltros &filtros)
{
    // Replaces the whole set of filters and, unlike a change of view, leaves the selection alone.
    m_estado.filtros = filtros;
    rebuild();
}

// ---- Selection

void CobrosScreen::warn(const QString &texto)
{
    MirethFeedback::warning(texto);
}

// Refusal and change are independent: a step can warn and still have changed the selection.
// Without a change there is nothing to repaint.
void CobrosScreen::aplicarCambio(const CobrosSeleccion::Cambio &cambio)
{
    if (cambio.rechazo)
        warn(*cambio.rechazo);
    if (cambio.cambio)
        rebuild();
}

// This and the three toggles after it leave the decision to CobrosSeleccion, which judges against
// the current listing; warning and repainting are shared in aplicarCambio().
void CobrosScreen::toggleServicioSeleccion(const ServicioPendiente &servicio, bool seleccionar)
{
    aplicarCambio(m_seleccion.toggleServicio(*m_listado, servicio, seleccionar));
}

void CobrosScreen::toggleSeleccionDesdeItem(const CobrosListadoItem &row, bool seleccionar)
{
    aplicarCambio(m_seleccion.toggleDesdeItem(*m_listado, row, seleccionar));
}

void CobrosScreen::toggleCobroBorradorSeleccion(const Cobro &cobro, bool seleccionar)
{
    aplicarCambio(m_seleccion.toggleBorrador(*m_listado, cobro, seleccionar));
}

void CobrosScreen::toggleSeleccionBorradorDesdeItem(const CobrosListadoItem &row, bool seleccionar)
{
    aplicarCambio(m_seleccion.toggleBorradorDesdeItem(*m_listado, row, seleccionar));
}

bool CobrosScreen::itemEstaSeleccionado(const CobrosListadoItem &item) const
{
    return m_seleccion.estaSeleccionado(*m_listado, item);
}

bool CobrosScreen::itemPuedeSeleccionarseParaCobro(const CobrosListadoItem &item) const
{
    return CobrosSeleccion::puedeSeleccionarseParaCobro(*m_listado, item);
}

bool CobrosScreen::itemPuedeSeleccionarseParaConfirmar(const CobrosListadoItem &item) const
{
    return CobrosSeleccion::puedeSeleccionarseParaConfirmar(*m_listado, item);
}

bool CobrosScreen::itemMuestraCheckboxDesactivadoPagoTotal(const CobrosListadoItem &item) const
{
    return CobrosSeleccion::muestraCheckboxDesactivadoPagoTotal(*m_listado, item);
}

void CobrosScreen::openBorradorDesdeCobro(const Cobro &cobro)
{
    runDetached(abrirBorradorDesdeCobro(cobro));
}

void CobrosScreen::openDetalleCobroConfirmado(const Cobro &cobro)
{
    runDetached(abrirDetalleCobroConfirmado(cobro));
}

void CobrosScreen::toggleGrupoCobradoExpandido(const QString &clave)
{
    // remove() returns false when the key was not there, so one call closes an open group and also
    // tells that a closed one has to be added.
    if (!m_gruposExpandidos.remove(clave))
        m_gruposExpandidos.insert(clave);
    rebuild();
}

void CobrosScreen::refreshAll()
{
    // Unlike reloadList(), it does not wait for a running reload of the months.
    runDetached(m_controller.refreshAll());
}

const QList<Cobro> &CobrosScreen::cobrosPeriodo() const
{
    // A reference to the controller's own list, before this screen's filters; copy it to keep it
    // across a load.
    return m_controller.cobros();
}

// Not a coroutine itself: it returns the controller's task, with the strings moved into it so that
// they don't depend on the caller's variables.
QCoro::Task<std::optional<QByteArray>> CobrosScreen::downloadVoucherCobro(QString referencia, std::optional<qint64> idCobro,
                                                                          std::optional<QString> nombre)
{
    return m_controller.downloadVoucherCobro(std::move(referencia), idCobro, std::move(nombre));
}

void CobrosScreen::mostrarError(const QString &texto)
{
    MirethFeedback::error(texto);
}

void CobrosScreen::clearSeleccion()
{
    m_seleccion.limpiar();
    rebuild();
}

// ---- Openings

QCoro::Task<bool> CobrosScreen::asegurarCuentasParaRegistrarCobro()
{
    const AliveGuard alive(this);
    if (m_controller.cuentasInstrumentoHabituales().isEmpty()) {
        QCoro::Task<bool> carga = m_controller.ensureCuentasInstrumento();
        // The returned bool is not used: the list itself is asked again below, which also covers a
        // load that ends well but finds nothing.
        co_await std::move(carga);
        if (!alive)
            co_return false;
    }
    if (!m_controller.cuentasInstrumentoHabituales().isEmpty())
        co_return true;
    warn(QStringLiteral("No se detectaron cuentas bancarias. Revisa Mi Empresa o intenta de nuevo."));
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::cuentasBancarias);
    co_return false;
}

QCoro::Task<void> CobrosScreen::precargarEconomicos()
{
    if (!m_economicos)
        co_return;
    // Only so the sheet's concept list is at hand; a failure changes nothing.
    try {
        // The two strings live in the coroutine's frame and so outlast the awaited read, however
        // it takes its arguments. The result is dropped here.
        const QString origen = QStringLiteral("operativo");
        const QString subtipo = QStringLiteral("servicio");
        QCoro::Task<QList<EconomicoItem>> lectura = m_economicos->getByContexto(origen, subtipo);
        co_await std::move(lectura);
    } catch (...) {
    }
}

QCoro::Task<void> CobrosScreen::abrirHoja(RegistrarCobroSheetParams params)
{
    if (!m_opener) {
        qWarning().noquote() << kCobrosTag << "no sheet opener";
        co_return;
    }
    const QPointer<CobrosScreen> self(this);
    // Runs when the sheet saves, perhaps with the screen already gone, hence the QPointer. The
    // selection goes first because its services or drafts may have changed state with the saving.
    params.onGuardado = [self] {
        if (!self)
            return;
        self->clearSeleccion();
        self->runDetached(self->m_controller.refreshListados());
    };
    // Lives until this coroutine ends, so the screen stays covered for the whole await below. Its
    // destructor may run after the screen has died, which is why it also goes through self.
    const CubiertaPorHoja cubierta([self](bool cubierta) {
        if (self)
            self->setCoveredBySheet(cubierta);
    });
    // The opener is copied into the frame: if the screen dies while the sheet is open, m_opener
    // dies with it, and a coroutine lambda kept inside would lose its captures halfway.
    RegistrarCobroSheetOpener opener = m_opener;
    QCoro::Task<std::optional<bool>> hoja = opener(this, std::move(params));
    co_await std::move(hoja);
}

// Opens the sheet for new collections of the selected services. An empty list ends it silently;
// then come accounts, concepts and sheet in that order, each step given up if the screen is gone.
QCoro::Task<void> CobrosScreen::openRegistrarCobro(QList<ServicioPendiente> servicios)
{
    if (servicios.isEmpty())
        co_return;
    const AliveGuard alive(this);
    QCoro::Task<bool> asegurar = asegurarCuentasParaRegistrarCobro();
    const bool hayCuentas = co_await std::move(asegurar);
    if (!alive || !hayCuentas)
        co_return;
    // Taken as a copy because the preload below suspends, and the controller's list may change
    // meanwhile; the sheet then gets the same list that was checked for being empty.
    const QList<InstrumentoFinanciero> cuentas = m_controller.cuentasInstrumentoHabituales();
    if (cuentas.isEmpty()) {
        warn(QStringLiteral("No hay cuentas bancarias habituales configuradas en Mi Empresa."));
        co_return;
    }
    QCoro::Task<void> precarga = precargarEconomicos();
    co_await std::move(precarga);
    if (!alive)
        co_return;
    RegistrarCobroSheetParams params;
    // Has to stay above the next line, which moves servicios away.
    params.tipoCobroInicial = cobros_reglas::tipoCobroInicialParaServicios(*m_listado, servicios);
    params.servicios = std::move(servicios);
    params.cuentas = cuentas;
    // The first usual account is only the starting proposal; first() needs the list not to be
    // empty, as checked above.
    params.instrumentoInicial = cuentas.first();
    params.contexto = RegistrarCobroSheetContexto::porCobrar;
    QCoro::Task<void> hoja = abrirHoja(std::move(params));
    co_await std::move(hoja);
}

// Opens the sheet on collections that already exist, to edit or to read. The callers here have
// already made sure of the accounts and found the instrument, and they pass one service for each
// collection in the same order.
QCoro::Task<void> CobrosScreen::openRegistrarCobroBorrador(QList<ServicioPendiente> servicios, QList<Cobro> cobros,
                                                           InstrumentoFinanciero instrumento,
                                                           RegistrarCobroSheetContexto contexto, bool soloLectura)
{
    const AliveGuard alive(this);
    QCoro::Task<void> precarga = precargarEconomicos();
    co_await std::move(precarga);
    if (!alive)
        co_return;
    RegistrarCobroSheetParams params;
    params.servicios = std::move(servicios);
    params.cuentas = m_controller.cuentasInstrumentoHabituales();
    params.instrumentoInicial = std::move(instrumento);
    params.borradores = std::move(cobros);
    params.contexto = contexto;
    params.soloLectura = soloLectura;
    QCoro::Task<void> hoja = abrirHoja(std::move(params));
    co_await std::move(hoja);
}

QCoro::Task<void> CobrosScreen::abrirBorradorDesdeCobro(Cobro cobro)
{
    // Anything but a draft ends here without a message, so callers may pass a collection without
    // asking first.
    if (!cobros_reglas::cobroEsBorrador(cobro))
        co_return;
    QCoro::Task<void> hoja = abrirCobroExistente(std::move(cobro), false);
    co_await std::move(hoja);
}

QCoro::Task<void> CobrosScreen::abrirDetalleCobroConfirmado(Cobro cobro)
{
    // The mirror of the draft's check: only a confirmed collection goes on, and it opens
    // read-only.
    if (!cobros_reglas::cobroEsConfirmado(cobro))
        co_return;
    QCoro::Task<void> hoja = abrirCobroExistente(std::move(cobro), true);
    co_await std::move(hoja);
}

// One collection of the Cobrado view in the sheet: a draft to go on with, or a confirmed one to read.
QCoro::Task<void> CobrosScreen::abrirCobroExistente(Cobro cobro, bool soloLectura)
{
    // The sheet works on services, so a collection without one can't be shown. Tested before the
    // accounts are loaded, to spare that wait.
    if (!cobro.idServicio) {
        warn(soloLectura ? QStringLiteral("Este cobro no tiene servicio vinculado.")
                         : QStringLiteral("Este borrador no tiene servicio vinculado."));
        co_return;
    }
    const AliveGuard alive(this);
    QCoro::Task<bool> asegurar = asegurarCuentasParaRegistrarCobro();
    const bool hayCuentas = co_await std::move(asegurar);
    if (!alive || !hayCuentas)
        co_return;
    // Looked up only now, because the accounts may just have been loaded by the await above.
    const std::optional<InstrumentoFinanciero> cuenta = cobros_reglas::instrumentoParaCobro(m_controller, cobro);
    if (!cuenta) {
        warn(soloLectura ? QStringLiteral("No se encontró la cuenta del cobro. Revisa el filtro de cuentas o Mi Empresa.")
                         : QStringLiteral("No se encontró la cuenta del borrador. Revisa el filtro de cuentas o Mi Empresa."));
        co_return;
    }
    const QList<ServicioPendiente> servicios{cobros_reglas::servicioDesdeCobro(m_controller, cobro)};
    const QList<Cobro> cobros{cobro};
    QCoro::Task<void> hoja =
        openRegistrarCobroBorrador(servicios, cobros, *cuenta, RegistrarCobroSheetContexto::cobrado, soloLectura);
    co_await std::move(hoja);
}

std::function<void()> CobrosScreen::onTapAbrirConsultaCobroConfirmadoDesdeItem(const CobrosListadoItem &row)
{
    // An empty function means the row has nothing to open, so the caller can test it before making
    // the row clickable. It takes a collection that is confirmed and linked to a service.
    if (!row.cobro || !cobros_reglas::cobroEsConfirmado(*row.cobro) || !row.cobro->idServicio)
        return {};
    // Holds a copy of the collection and a guarded pointer, since a tap may come after a rebuild
    // has replaced the rows.
    return [self = QPointer<CobrosScreen>(this), cobro = *row.cobro] {
        if (self)
            self->runDetached(self->abrirDetalleCobroConfirmado(cobro));
    };
}

QCoro::Task<void> CobrosScreen::confirmarBorradoresSeleccionados(QList<Cobro> borradores)
{
    if (borradores.isEmpty())
        co_return;
    // A single draft is opened like a tap on its card, in the "cobrado" context; two or more go
    // together into one sheet in the "porCobrar" context.
    if (borradores.size() == 1) {
        QCoro::Task<void> hoja = abrirBorradorDesdeCobro(borradores.first());
        co_await std::move(hoja);
        co_return;
    }
    const AliveGuard alive(this);
    QCoro::Task<bool> asegurar = asegurarCuentasParaRegistrarCobro();
    const bool hayCuentas = co_await std::move(asegurar);
    if (!alive || !hayCuentas)
        co_return;
    // One account serves the whole sheet, and the first draft decides it.
    const std::optional<InstrumentoFinanciero> cuenta =
        cobros_reglas::instrumentoParaCobro(m_controller, borradores.first());
    if (!cuenta) {
        warn(QStringLiteral("No se encontró la cuenta del borrador. Revisa el filtro de cuentas o Mi Empresa."));
        co_return;
    }
    QList<ServicioPendiente> servicios;
    // Keeps the drafts' order and merges nothing: three drafts, two of them of the same service,
    // give three entries.
    for (const Cobro &c : std::as_const(borradores))
        servicios << cobros_reglas::servicioDesdeCobro(m_controller, c);
    QCoro::Task<void> hoja = openRegistrarCobroBorrador(std::move(servicios), std::move(borradores), *cuenta,
                                                        RegistrarCobroSheetContexto::porCobrar, false);
    co_await std::move(hoja);
}
