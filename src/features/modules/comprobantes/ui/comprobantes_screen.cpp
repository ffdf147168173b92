/*
 * Draws the vouchers listing from one model that holds the loaded vouchers and expenses, the
 * filters and both selections. Handlers typically change the model and then call `rebuild()`, or
 * start a coroutine with `run()`; the view mode goes to the period store instead and comes back
 * through its change signal. One rows model feeds both the table and the cards, while the fiscal
 * views are shown as an empty-state page. The filter bar is a single widget that moves between the
 * column and the cards' first entry, so rows, list state and bar are updated in that order.
 * Coroutines that touch the screen after a sheet or a load check an `AliveGuard` first.
 */
#include "features/modules/comprobantes/ui/comprobantes_screen.h"

#include "core/async/alive_guard.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/io/save_file.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ejecutora_scope.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "features/modules/comprobantes/controllers/comprobantes_toggle.h"
#include "features/modules/comprobantes/services/comprobantes_cierre_excepcion_control.h"
#include "features/modules/comprobantes/ui/comprobantes_barra_seleccion.h"
#include "features/modules/comprobantes/ui/comprobantes_pago_mes_row.h"
#include "features/modules/comprobantes/ui/comprobantes_screen_parts.h"
#include "features/modules/comprobantes/ui/comprobantes_tabla.h"
#include "features/modules/comprobantes/ui/comprobantes_tarjetas.h"
#include "features/modules/comprobantes/ui/comprobantes_vista_fiscal_view.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_combo_box.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_list_card_check.h"
#include "widgets/module_screen_parts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTagPantalla = QStringLiteral("[ComprobantesScreen]");
const QString kSinValor = QStringLiteral("—");

facets::Argb argb(QColor c, qreal alpha = 1.0)
{
    c.setAlphaF(alpha * c.alphaF());
    return c.rgba();
}

// Holds only in Rendido (`estadoKpi` 3) and only for a row whose voucher has an id above zero.
// `toggleSeleccion()` relies on that: it dereferences the id without a check once this has
// returned true.
bool esVoucherRendido(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item)
{
    if (m.estadoKpi != 3 || !item.comprobante())
        return false;
    const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(*item.comprobante());
    return id && *id > 0;
}

// A receipt icon in a tinted circle, for the empty state.
QLabel *iconoEnCirculo(QWidget *parent)
{
    auto *icono = new QLabel(parent);
    icono->setObjectName(QStringLiteral("comprobantesVacioIcono"));
    icono->setAlignment(Qt::AlignCenter);
    icono->setFixedSize(96, 96);
    followKorvanTheme(icono, [icono] {
        const KorvanThemeData t = KorvanTheme::of(icono);
        const qreal dpr = icono->devicePixelRatioF();
        // The bitmap is sized in device pixels but painted in logical ones: at a ratio of 2 it is
        // 192 by 192 pixels, and the coordinates below still run from 0 to 96.
        QPixmap pm(QSize(96, 96) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(korvan_color::withAlpha(t.scheme.primary, t.dark ? 0.18 : 0.10));
        p.drawEllipse(QRectF(0, 0, 96, 96));
        MaterialIcons::paint(&p, QRectF(24, 24, 48, 48), QStringLiteral("receipt_long"), t.scheme.primary);
        // Painting must be over before the label takes its copy of the pixmap.
        p.end();
        icono->setPixmap(pm);
    });
    return icono;
}

} // namespace

// ---- Screen

int ComprobantesScreen::kpiComprobantesCardWidth(int anchoVentana)
{
    return FinancialKpiTheme::cardSizes(anchoVentana).cardWidth;
}

// Sets up the model and the period first, then the widgets, and connects the signals that lead to
// `rebuild()` at the end, because `rebuild()` uses nearly every widget made here. No load starts
// in the constructor; that waits for `afterFirstFrame()`, so the first build draws an empty model.
ComprobantesScreen::ComprobantesScreen(Deps deps, QWidget *parent)
    : MonthListScreen(deps.periodo, moduleId, parent)
    , m_model(new ComprobantesListadoModel(deps.api, deps.fuente, this))
    , m_store(deps.periodo)
    , m_permisos(deps.permisos)
    , m_tesoreria(deps.tesoreria)
    , m_opener(std::move(deps.abrirComprobante))
    , m_descargarVoucher(std::move(deps.descargarVoucherPago))
{
    setObjectName(QStringLiteral("fina_comprobantes_screen"));
    m_model->setPeriodoStore(deps.periodo);
    leerPeriodo();
    if (m_permisos) {
        m_model->setEjecutorasPermitidas(EjecutoraScope::ejecutorasPermitidasDesde(m_permisos));
        // The watch may fire for a change of rights that leaves the units as they were; comparing
        // the two sets avoids a reload that would bring the same rows.
        EjecutoraScope::watch(*m_permisos, this, [this] {
            const EjecutorasPermitidas permitidas = EjecutoraScope::ejecutorasPermitidasDesde(m_permisos);
            if (permitidas == m_model->ejecutorasPermitidas())
                return;
            // The lists are cut to the units when they load: the new rights load them again.
            m_model->setEjecutorasPermitidas(permitidas);
            run(m_model->cargar());
        });
    }

    auto *column = new QVBoxLayout(this);
    m_columna = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The notifier is not the screen's, so it is held by a `QPointer` and tested again inside the
    // slot. Without one the title is shown.
    QPointer<ShellVariantNotifier> variant(deps.shellVariant);
    m_title = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("receipt_long"), QStringLiteral("Comprobantes"),
                                                       !variant || variant->showModuleScreenTitle());
    column->addWidget(m_title);
    if (variant)
        connect(variant, &ShellVariantNotifier::changed, this, [this, variant] {
            if (variant)
                m_title->setShowModuleScreenTitle(variant->showModuleScreenTitle());
        });

    auto *avisos = new QWidget(this);
    auto *avisosLayout = new QVBoxLayout(avisos);
    avisosLayout->setSpacing(8);
    followKorvanTheme(avisos, [avisos, avisosLayout] {
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(avisos);
        avisosLayout->setContentsMargins(m.left(), 0, m.right(), 0);
    });
    m_avisoComprobantes = new ComprobantesAvisoBanner(QStringLiteral("comprobantesAvisoComprobantes"),
                                                      QStringLiteral("info_outline"), avisos);
    m_avisoGastos = new ComprobantesAvisoBanner(QStringLiteral("comprobantesAvisoGastos"), QStringLiteral("receipt_long"),
                                                avisos);
    avisosLayout->addWidget(m_avisoComprobantes);
    avisosLayout->addWidget(m_avisoGastos);
    column->addWidget(avisos);

    // The filter bar: toolbar, KPI row and, in Rendido, the view choice.
    m_barraFiltros = new QWidget(this);
    m_barraFiltros->setObjectName(QStringLiteral("comprobantesBarraFiltros"));
    auto *barra = new QVBoxLayout(m_barraFiltros);
    barra->setSpacing(10);
    followKorvanTheme(m_barraFiltros, [this, barra] {
        barra->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(m_barraFiltros));
    });
    auto *pago = new ElidedComboBox(m_barraFiltros);
    m_pago = pago;
    m_pago->setObjectName(QStringLiteral("comprobantesPagoCombo"));
    // The combo's width hint comes from eight characters, not from its longest entry, so a long
    // payment label cannot push the row wider.
    m_pago->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pago->setMinimumContentsLength(8);
    // `activated` is emitted only when the user picks an entry. `currentIndexChanged` would also
    // fire while `mostrarPago()` refills the list, and every rebuild would then choose a filter
    // again.
    connect(m_pago, &QComboBox::activated, this, [this](int index) { elegirFiltroPago(m_pago->itemData(index).toString()); });
    m_periodo = createPeriodoButton(
        QStringLiteral("comprobantesPeriodoButton"),
        {QStringLiteral("calendar_month_rounded"), PeriodoFiltroButton::IconTone::onSurfaceVariant, 720}, m_barraFiltros);
    m_pagoMes = new ComprobantesPagoMesRow(pago, m_periodo,
                                           {.ciclarVista = [this] { ciclarVistaModo(); },
                                            .quitarFiltro = [this] { quitarFiltroPago(); }},
                                           m_barraFiltros);
    m_acciones = m_pagoMes;
    ExpandableSearchToolbarSettings settings;
    settings.hintText = QStringLiteral("Buscar comprobantes…");
    settings.expandedHintText = QStringLiteral("Buscar comprobante, tercero o documento...");
    settings.actions = {m_pagoMes};
    settings.compactBreakpoint = 720;
    settings.barHeight = 48;
    settings.actionsGap = 8;
    m_toolbar = createSearchToolbar(std::move(settings), m_barraFiltros);
    barra->addWidget(m_toolbar);
    // A list the service cut is said so beside the search, in every layout.
    m_notaCorte = new QLabel(m_barraFiltros);
    m_notaCorte->setObjectName(QStringLiteral("comprobantesNotaCorte"));
    m_notaCorte->setTextFormat(Qt::PlainText);
    m_notaCorte->setWordWrap(true);
    m_notaCorte->hide();
    followKorvanTheme(m_notaCorte, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_notaCorte);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_notaCorte);
    });
    barra->addWidget(m_notaCorte);
    m_kpi = new FacetKpiStrip(QStringLiteral("comprobantesKpi"), [this] { limpiarFiltrosKpi(); }, m_barraFiltros);
    barra->addWidget(m_kpi);
    m_vistaModo = new ComprobantesVistaModoBar([this](int modo) { elegirVistaModo(modo); }, m_barraFiltros);
    m_vistaModo->hide();
    barra->addWidget(m_vistaModo);
    column->addWidget(m_barraFiltros);

    // The table and the cards share this model, and only one of them is on show at a time.
    // `mostrarFilas()` therefore has to cut the rows for the view in use whenever that changes.
    m_filas = new ComprobantesFilasModel(*m_model, this);
    m_tabla = new QTableView(this);
    m_tabla->setObjectName(QStringLiteral("comprobantesTabla"));
    configurarTablaComprobantes(m_tabla, m_filas);
    connect(m_tabla, &QTableView::clicked, this, &ComprobantesScreen::pulsarCelda);

    // The narrow list: one view whose first entry is the filter bar, so the
    // bar scrolls away with the cards.
    m_tarjetas = new QListView(this);
    m_tarjetas->setObjectName(QStringLiteral("comprobantesTarjetas"));
    m_tarjetas->setModel(m_filas);
    m_tarjetas->setModelColumn(ComprobantesFilasModel::expediente);
    m_tarjetas->setItemDelegate(new ComprobantesTarjetasDelegate(m_tarjetas));
    m_tarjetas->setResizeMode(QListView::Adjust);
    m_tarjetas->setUniformItemSizes(false);
    m_tarjetas->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tarjetas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tarjetas->setSelectionMode(QAbstractItemView::NoSelection);
    m_tarjetas->setFrameShape(QFrame::NoFrame);
    m_tarjetas->setMouseTracking(true);
    // Card taps are read from the viewport in `eventFilter()`, because what a tap does depends on
    // the point inside the card, which the view's `clicked` signal does not carry.
    m_tarjetas->viewport()->installEventFilter(this);

    StatePages pages;
    auto *errorTexto = new QLabel;
    errorTexto->setObjectName(QStringLiteral("comprobantesErrorTexto"));
    errorTexto->setWordWrap(true);
    errorTexto->setAlignment(Qt::AlignCenter);
    auto *reintentar = new QPushButton(QStringLiteral("Reintentar"));
    reintentar->setObjectName(QStringLiteral("comprobantesReintentar"));
    pages.error = statePage({stateIcon(QStringLiteral("info_outline"),
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                             errorTexto, reintentar},
                            {12, 16, 0});
    pages.errorText = errorTexto;
    pages.retry = reintentar;
    auto *vacioTitulo = new QLabel;
    vacioTitulo->setObjectName(QStringLiteral("comprobantesVacioTitulo"));
    vacioTitulo->setAlignment(Qt::AlignCenter);
    vacioTitulo->setWordWrap(true);
    auto *vacioTexto = new QLabel;
    vacioTexto->setObjectName(QStringLiteral("comprobantesVacioTexto"));
    vacioTexto->setAlignment(Qt::AlignCenter);
    vacioTexto->setWordWrap(true);
    m_vacio = statePage({iconoEnCirculo(nullptr), vacioTitulo, vacioTexto}, {16, 6, 0});
    // The error label sits on another page but is styled by the empty page's callback, so it must
    // live at least as long as that page.
    followKorvanTheme(m_vacio, [vacioTitulo, vacioTexto, errorTexto] {
        const KorvanThemeData t = KorvanTheme::of(vacioTitulo);
        t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(vacioTitulo);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(vacioTexto);
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(errorTexto);
    });
    pages.empty = m_vacio;
    pages.emptyTitle = vacioTitulo;
    pages.emptyBody = vacioTexto;
    setStatePages(pages);

    // The Rendido views per voucher and per payment, sharing one thumbnail
    // cache that every voucher reload empties.
    m_miniaturas = new ComprobantesMiniaturas(comprobantes_textos::descargaDelServicio(deps.api), this);
    connect(m_model, &ComprobantesListadoModel::cargaComprobantesIniciada, m_miniaturas, &ComprobantesMiniaturas::vaciar);
    m_vistaFiscal = new ComprobantesVistaFiscalView(
        *m_model, *m_miniaturas, comprobantes_textos::descargaDelServicio(deps.api),
        {.esConsulta = [this](const ComprobantesListadoItem &item) { return esConsultaSoloLectura(item); },
         .consultar = [this](const ComprobantesListadoItem &item) { run(abrirComprobanteConfirmadoSoloLecturaDesdeItem(item)); },
         .anchoVentana = [this] { return window()->width(); }},
        this);
    // Registered as a page so that `emptyState()` can hand it back: the fiscal view replaces the
    // list by way of the empty state, not as a third list view.
    addStatePage(m_vistaFiscal);

    setListView(m_tabla, m_filas);
    setSecondView(m_tarjetas);
    setSecondViewBelowWidth(anchoTabla);
    setErrorRows(ErrorRows::replaced);
    column->addWidget(listArea(), 1);

    m_barra = new ComprobantesBarraSeleccion([this] { limpiarSeleccion(); }, this);
    m_barra->hide();
    m_cierre = new ComprobantesCierreExcepcionControl(deps.fuente, m_model, deps.tesoreria, this);

    if (m_store)
        connect(m_store, &FinanzasPeriodoStore::changed, this, &ComprobantesScreen::periodoCambiado);
    connect(m_model, &ComprobantesListadoModel::changed, this, &ComprobantesScreen::rebuild);
    // Gives the payment and month row its compact or wide form and its width before the first
    // build draws it.
    ajustarFiltros();
    rebuild();
}

// Nobody awaits the task, so a caller cannot tell when it ends or whether it failed. A step that
// must follow the work belongs inside the coroutine, not after the call to `run()`.
void ComprobantesScreen::run(QCoro::Task<void> task)
{
    startDetached(std::move(task), kTagPantalla);
}

// Copies the store's months into the model along with a text key that `periodoCambiado()` can
// compare. Two months A and B give the key "A,B"; no month selection, or no store, gives "*". A
// selection that is present but empty gives an empty key, which differs from "*".
void ComprobantesScreen::leerPeriodo()
{
    const MesesSeleccion meses = m_store ? m_store->mesesMultiYyyyMmPara(moduleId) : std::nullopt;
    m_model->mesesFiltro = meses;
    m_model->periodoFiltroKey = meses ? meses->join(QLatin1Char(',')) : QStringLiteral("*");
}

// The store also notifies when only the view mode changed, so the key is compared before and after
// and the expenses are loaded again only if the months differ. The vouchers are not reloaded here;
// the deferred rebuild cuts the ones already loaded.
void ComprobantesScreen::periodoCambiado()
{
    const std::optional<QString> antes = m_model->periodoFiltroKey;
    leerPeriodo();
    refreshPeriodoButton();
    m_pagoMes->acomodar();
    if (m_model->periodoFiltroKey != antes)
        run(m_model->cargarGastos());
    // One revalidation per frame, however many notifications it had.
    if (m_normalizacionPendiente)
        return;
    m_normalizacionPendiente = true;
    // With `this` as context the call is dropped if the screen is destroyed first. The flag is
    // cleared before the work, so a notification raised during it can queue another pass, and the
    // payment filter is checked before the rebuild so that no rows are drawn under a filter that
    // no longer applies.
    QTimer::singleShot(0, this, [this] {
        m_normalizacionPendiente = false;
        m_model->normalizeFiltroPagoSiInvalido();
        rebuild();
    });
}

void ComprobantesScreen::afterFirstFrame()
{
    // Both loads at once; no self-refresh after them.
    run(m_model->cargar());
}

// The unchecked cast holds because the constructor is where the member is set, with this very
// type. Assigning another kind of widget to it would break every caller.
ComprobantesVistaFiscalView *ComprobantesScreen::vistaFiscal() const
{
    return static_cast<ComprobantesVistaFiscalView *>(m_vistaFiscal);
}

// The stored mode is not enough on its own: modes 2 and 3 take effect only in Rendido, and with
// another `estadoKpi` the same stored mode leaves the ordinary list in place.
bool ComprobantesScreen::vistaFiscalActiva() const
{
    const int modo = m_model->vistaModo();
    return m_model->estadoKpi == 3 && (modo == 2 || modo == 3);
}

// Redraws the whole screen from the model, and may be called after any change to it. The order
// matters towards the end: the list state counts the rows that `mostrarFilas()` has set, and the
// filter bar's place depends on that state.
void ComprobantesScreen::rebuild()
{
    m_avisoComprobantes->setTexto(m_model->errorComprobantes());
    const std::optional<QString> errorGastos = m_model->errorGastos();
    m_avisoGastos->setTexto(errorGastos ? std::optional<QString>(kPrefijoErrorGastos + *errorGastos) : std::nullopt);

    const QList<ComprobantesListadoItem> filas = m_model->listadoComprobantes();
    const QList<ComprobantesListadoItem> base = m_model->listadoComprobantesSinFiltroPago();
    // Kept for `emptyState()`, which cannot use the row count for this: in the fiscal views
    // `listRowCount()` reports zero even when there are rows.
    m_hayFilas = !filas.isEmpty();
    mostrarFilas(filas);
    mostrarKpi();
    mostrarPago();
    mostrarToolbar(filas);
    // Tested on the rows without the payment filter, so the view choice stays on screen when that
    // filter alone leaves the list empty.
    const bool barraVista = m_model->estadoKpi == 3 && !base.isEmpty();
    if (barraVista)
        m_vistaModo->mostrar(m_model->vistaModo(), !m_model->listadoDocumentosFiscalesRendidosFiltrado().isEmpty());
    m_vistaModo->setVisible(barraVista);
    mostrarBarra();
    if (vistaFiscalActiva())
        vistaFiscal()->mostrar(m_model->vistaModo());
    // Must follow `mostrarFilas()`, whose rows it counts, and come before `colocarBarraFiltros()`,
    // which reads the resulting `listState()`.
    updateListState();
    colocarBarraFiltros();
}

// Cuts the rows for the view on show and arranges the card list to suit. The rows are remembered
// in `m_filasMostradas`, so folding a group or changing the width can cut them again without
// filtering the model anew.
void ComprobantesScreen::mostrarFilas(const QList<ComprobantesListadoItem> &filas)
{
    m_filasMostradas = filas;
    const auto forma = showingSecondView() ? ComprobantesFilasModel::Forma::tarjetas : ComprobantesFilasModel::Forma::tabla;
    m_filas->mostrar(filas, forma, columnasTarjetas());
    aplicarColumnasTabla(m_tabla, *m_filas, m_model->estadoKpi);
    // Groups side by side flow as cells of rows; anything else is one column.
    const bool enCeldas = m_filas->columnasTarjetas() > 1 && m_filas->agrupada();
    const QListView::ViewMode modo = enCeldas ? QListView::IconMode : QListView::ListMode;
    // Done only when the mode really changes, which spares a new layout on every rebuild. A view
    // mode brings its own defaults for flow, wrapping, movement and spacing, so each of them is
    // set explicitly after it.
    if (m_tarjetas->viewMode() != modo) {
        m_tarjetas->setViewMode(modo);
        m_tarjetas->setFlow(QListView::LeftToRight);
        m_tarjetas->setWrapping(enCeldas);
        // Icon mode would by default let the user drag the entries about.
        m_tarjetas->setMovement(QListView::Static);
        m_tarjetas->setResizeMode(QListView::Adjust);
        m_tarjetas->setSpacing(0);
        m_tarjetas->setUniformItemSizes(false);
        if (!enCeldas)
            m_tarjetas->setFlow(QListView::TopToBottom);
        // The cells' width holds only while the scroll bar does not come and go.
        m_tarjetas->setVerticalScrollBarPolicy(enCeldas ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    }
    // Checked after every change of rows, because a model reset drops the widgets that were set on
    // its entries, the bar's slot among them.
    colocarBarraEnTarjetas();
}

int ComprobantesScreen::columnasTarjetas() const
{
    // The window's width decides, not the room the list is given.
    return KorvanTheme::windowWidthAtLeast(this, 1100) ? 3 : KorvanTheme::windowWidthAtLeast(this, 800) ? 2 : 1;
}

void ComprobantesScreen::colocarBarraEnTarjetas()
{
    // The bar's slot is the cards' first entry; the view owns the slot, never the bar.
    const QModelIndex primera = m_filas->index(0, ComprobantesFilasModel::expediente);
    if (!primera.isValid())
        return;
    // A slot still in place is left alone, because `setIndexWidget()` deletes the widget it
    // replaces. A new one is made only when there is none or when the first entry no longer
    // carries it.
    if (!m_slotBarra || m_tarjetas->indexWidget(primera) != m_slotBarra) {
        auto *slot = new QWidget;
        slot->setObjectName(QStringLiteral("comprobantesSlotBarra"));
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        m_tarjetas->setIndexWidget(primera, slot);
        m_slotBarra = slot;
    }
}

// Moves the one filter bar between the column and the cards' slot. The slot is used only when the
// list itself is on show, in card form, with a slot ready; while loading, on an error or with no
// rows the bar returns to the column, where it stays visible.
void ComprobantesScreen::colocarBarraFiltros()
{
    // In the cards the bar scrolls away with them; above every other page it stays.
    const bool enTarjetas = listState() == ListState::list && showingSecondView() && m_slotBarra;
    QWidget *donde = enTarjetas ? m_slotBarra.data() : this;
    // The bar's parent records where it is now, so repeated calls move nothing.
    if (m_barraFiltros->parentWidget() != donde) {
        if (enTarjetas) {
            m_columna->removeWidget(m_barraFiltros);
            m_slotBarra->layout()->addWidget(m_barraFiltros);
        } else {
            if (m_slotBarra)
                m_slotBarra->layout()->removeWidget(m_barraFiltros);
            m_barraFiltros->setParent(this);
            // Inserted just before the list area, which is the place it had when the constructor
            // filled the column.
            m_columna->insertWidget(m_columna->indexOf(listArea()), m_barraFiltros);
        }
        // Changing a widget's parent hides it, so it has to be shown again.
        m_barraFiltros->show();
    }
    // The entry is as tall as the bar for the width it has.
    if (enTarjetas) {
        // A bar whose contents wrap needs its height worked out for the viewport's width; its
        // plain size hint would be for another width and could cut it off or leave a gap.
        const int alto = m_barraFiltros->hasHeightForWidth() ? m_barraFiltros->heightForWidth(m_tarjetas->viewport()->width())
                                                             : m_barraFiltros->sizeHint().height();
        // The height is set only when it differs, so a rebuild that leaves the bar as it was costs
        // no new layout. When it does change, the cards below move only once the view lays out its
        // entries again.
        if (m_slotBarra->height() != alto) {
            m_slotBarra->setFixedHeight(alto);
            m_tarjetas->doItemsLayout();
        }
    }
}

// Rebuilds the strip's figures and charts from the model. Each chart pairs a card with the
// function that applies a tap on it, and every such tap ends in `rebuild()`, which comes back here
// and draws the new choice.
void ComprobantesScreen::mostrarKpi()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const facets::Argb gris = argb(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42);
    const facets::Argb primario = argb(t.scheme.primary);
    const facets::Argb pendiente = argb(KorvanTheme::statusPendingBase(this));
    struct Estilo
    {
        QString icon;
        QColor color;
        bool destacado;
    };
    const QList<Estilo> estilos{{QStringLiteral("list_alt"), QColor(0xFF6366F1), false},
                                {QStringLiteral("paid_outlined"), QColor(0xFF22C55E), true},
                                {QStringLiteral("task_alt"), QColor(0xFF1565C0), true},
                                {QStringLiteral("receipt_long"), QColor(0xFFF59E0B), true}};
    QList<FacetKpiStrip::Metrica> metricas;
    const QList<ComprobantesListadoModel::TextoMetrica> textos = m_model->textosMetricas();
    // Texts and styles are matched by position, so the order of `estilos` must follow that of
    // `textosMetricas()`. The loop stops at the shorter list: a fifth text would not be shown
    // until a fifth style is added.
    for (qsizetype i = 0; i < textos.size() && i < estilos.size(); ++i) {
        FacetKpiStrip::Metrica m{estilos[i].icon, estilos[i].color, textos[i].titulo, textos[i].valor,
                                 estilos[i].destacado};
        m.detalle = textos[i].detalle;
        metricas << m;
    }
    ComprobantesListadoModel &m = *m_model;
    // Wraps a choice so that the screen is rebuilt after it. `elegir` is captured by copy because
    // the returned function runs on a later tap, when this method's locals are gone.
    const auto luego = [this](auto elegir) {
        return [this, elegir](const QVariant &v) {
            elegir(v);
            rebuild();
        };
    };
    using comprobantes_kpi::Ranking;
    // The outer lambda may capture by reference since it is used only within this method. The
    // inner one runs later, so it copies `r` and reaches the model through `this`.
    const auto ranking = [&](Ranking r) {
        return FacetKpiStrip::Donut{comprobantes_kpi::tarjetaRanking(m, r, gris),
                                    luego([this, r](const QVariant &v) { comprobantes_kpi::elegirRanking(*m_model, r, v.toString()); }),
                                    true};
    };
    QList<FacetKpiStrip::Donut> donuts{
        {comprobantes_kpi::tarjetaEstado(m, primario, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirEstado(*m_model, v.toInt()); }), true},
        {comprobantes_kpi::tarjetaAmbito(m, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirAmbito(*m_model, v.toInt()); }), true},
        {comprobantes_kpi::tarjetaTipo(m, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirTipo(*m_model, v.toInt()); }), true},
        {comprobantes_kpi::tarjetaEjecutora(m, gris),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirEjecutora(*m_model, v.toLongLong()); }), true},
        ranking(Ranking::grupo),
        ranking(Ranking::generica),
        ranking(Ranking::especifica),
        ranking(Ranking::proveedor),
        {comprobantes_kpi::tarjetaOperacion(m, gris, pendiente),
         luego([this](const QVariant &v) { comprobantes_kpi::elegirOperacion(*m_model, v.toInt()); }), true},
    };
    // The cards' counts would read the emptied expense lists.
    if (m.errorGastos())
        donuts.clear();
    // These are the eight filters that `resetKpiFilters()` clears, so a new one has to be added in
    // both places. The chosen `estadoKpi` is not counted: switching it alone does not make the
    // strip report active filters.
    const bool activos = m.kpiProveedorKey || m.kpiTipoGasto || m.kpiAmbito || m.kpiGenericaKey || m.kpiEspecificaKey
                         || m.kpiGrupoKey || m.kpiIdEjecutora || m.kpiOperacionFiscal;
    m_kpi->mostrar(0, metricas, donuts, activos);
}

// Refills the payment combo from the rows on offer and selects the model's filter again, since
// clearing the combo loses its current entry.
void ComprobantesScreen::mostrarPago()
{
    // Filling the combo moves its current index on the way; with signals blocked until the method
    // ends, nothing listening sees those passing values.
    const QSignalBlocker block(m_pago);
    m_pago->clear();
    const QList<ComprobantesListadoModel::EntradaMenuPago> entradas =
        m_model->pagoFilterMenuEntries(m_model->listadoComprobantesBase());
    for (const ComprobantesListadoModel::EntradaMenuPago &e : entradas) {
        m_pago->addItem(e.etiqueta, e.valor);
        // An entry can be disabled only through the `QStandardItemModel` a combo box uses by
        // default; with another model it would stay selectable. The row at `count() - 1` is the
        // one just added.
        if (!e.habilitada)
            if (auto *items = qobject_cast<QStandardItemModel *>(m_pago->model()))
                if (QStandardItem *it = items->item(m_pago->count() - 1))
                    it->setEnabled(false);
    }
    // `findData()` returns -1 for a key that is not among the entries, and the `max` below turns
    // that into 0, so the first entry is shown instead of a blank combo.
    const int actual = m_model->filtroPagoKey ? m_pago->findData(*m_model->filtroPagoKey)
                                              : m_pago->findData(ComprobantesListadoModel::kMenuPagoTodos);
    m_pago->setCurrentIndex(std::max(0, actual));
}

// The "all" entry and an empty value both clear the filter instead of being stored, because
// `mostrarToolbar()` takes any stored value as an active filter.
void ComprobantesScreen::elegirFiltroPago(const QString &valor)
{
    if (valor == ComprobantesListadoModel::kMenuPagoTodos || valor.isEmpty())
        m_model->filtroPagoKey.reset();
    else
        m_model->filtroPagoKey = valor;
    m_model->normalizeFiltroPagoSiInvalido();
    rebuild();
}

void ComprobantesScreen::mostrarToolbar(const QList<ComprobantesListadoItem> &filas)
{
    // Remembered for `ciclarVistaModo()`, so a press moves on from the same condition the button
    // was drawn with.
    m_puedeAgruparPorPago = m_model->puedeMostrarControlAgruparPorPago(filas);
    const bool cargando = listLoading();
    m_periodo->setCargando(cargando);
    m_pagoMes->mostrar({.cargando = cargando,
                        .vistaModo = m_model->vistaModo(),
                        .puedeAgruparPorPago = m_puedeAgruparPorPago,
                        .filtroActivo = m_model->filtroPagoKey.has_value()});
    const QString corte = m_model->notaListasCortadas();
    m_notaCorte->setText(corte.isEmpty() ? QString() : QStringLiteral("Mostrando ") + corte);
    m_notaCorte->setVisible(!corte.isEmpty());
}

void ComprobantesScreen::ciclarVistaModo()
{
    // Without a store there is nowhere to keep the mode. During a load a press is ignored, as the
    // rows that decide whether grouping by payment is possible are about to change.
    if (!m_store || listLoading())
        return;
    const int nuevo = comprobantes_vista_ciclo::siguiente(m_model->vistaModo(), m_puedeAgruparPorPago);
    // A grouping chosen here starts with every group folded.
    if (nuevo == 1 || nuevo == 4)
        m_model->pagosGrupoExpandidos.clear();
    m_store->setVistaModoComprobantesPara(nuevo);
}

// Needs no call to `normalizeFiltroPagoSiInvalido()`, unlike `elegirFiltroPago()`: with the filter
// gone there is nothing left to be invalid.
void ComprobantesScreen::quitarFiltroPago()
{
    m_model->filtroPagoKey.reset();
    rebuild();
}

void ComprobantesScreen::elegirVistaModo(int modo)
{
    if (!m_store)
        return;
    // The view choice offers the plain list and the two fiscal views. Grouping modes 1 and 4 are
    // refused here; they are reached through `ciclarVistaModo()`.
    if (modo != 0 && modo != 2 && modo != 3)
        return;
    // A fiscal view with no documents would have nothing to show, so it is refused. Going back to
    // mode 0 is possible even then.
    if (modo != 0 && m_model->listadoDocumentosFiscalesRendidosFiltrado().isEmpty())
        return;
    // Entering mode 3 from another mode starts with its payments folded; pressing it again while
    // it is on keeps those the user had opened.
    if (modo == 3 && m_model->vistaModo() != 3)
        m_model->pagosFiscalVistaExpandidos.clear();
    // The store notifies, and the screen is rebuilt after the frame.
    m_store->setVistaModoComprobantesPara(modo);
}

// Selected expenses show the bar whatever `estadoKpi` is, but selected vouchers count only in
// Rendido. A voucher selection that outlasts a switch away from it therefore does not keep the bar
// on screen.
bool ComprobantesScreen::barraSeleccionVisible() const
{
    return !m_model->seleccionGastos.isEmpty() || (m_model->estadoKpi == 3 && !m_model->seleccionComprobantes.isEmpty());
}

void ComprobantesScreen::mostrarBarra()
{
    const bool visible = barraSeleccionVisible();
    if (visible) {
        // Confirming drafts in Rendido, else registering a voucher for the selection.
        const bool confirmar = m_model->estadoKpi == 3 && !m_model->borradoresEnSeleccionRendido().isEmpty();
        const QList<GastoPendiente> gastos = m_model->gastosSeleccionados();
        const auto [monto, operaciones] = ComprobantesBandaSeleccion(*m_model).resumen(gastos);
        ComprobantesBarraSeleccion::Contenido c;
        c.monto = monto;
        c.subtitulo = comprobantes_banda::subtituloMonto(gastos.isEmpty(), confirmar).value_or(QString());
        c.operaciones = operaciones;
        c.filas = int(gastos.size());
        // When the model does not allow registering, the content keeps no button and the bar only
        // reports the amount and the count.
        if (m_model->mostrarFabRegistrarComprobante())
            c.boton = comprobantes_banda::boton(confirmar, operaciones);
        // The button works on the selection of the build it was pressed in.
        c.onAccion = [this, gastos] { run(abrirMenuBorradorOAltaNuevo(gastos)); };
        m_barra->mostrar(c);
    }
    m_barra->setVisible(visible);
    if (visible) {
        colocarBarra();
        // The bar is not in the column's layout but floats over the list, so it is placed by hand
        // and then raised above its siblings.
        m_barra->raise();
    }
}

void ComprobantesScreen::colocarBarra()
{
    // Bottom right, scaled down to fit the screen, never up.
    m_barra->colocar(rect());
}

void ComprobantesScreen::ajustarFiltros()
{
    // Narrow: the payment and month row takes four shares of the search
    // row; wide: two period buttons' widths beside the search field.
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, 720);
    // Must come before `separacion()` is read, because the gap depends on the form: 10 when
    // compact, 8 when wide.
    m_pagoMes->setCompacto(compact);
    const int gap = m_pagoMes->separacion();
    int cada = KorvanTheme::periodFilterBarButtonWidth(this);
    if (compact) {
        const QMargins m = KorvanTheme::moduleToolbarBlockPadding(this);
        // For a compact screen 400 wide with side margins of 16: 400 - 32 - 48 leaves 320, four
        // fifths of that is 256, and each half gets (256 - 10) / 2 = 123. The limit set below is
        // then 2 * 123 + 10 = 256. On a very narrow screen each half stops shrinking at 48.
        const int fila = std::max(0, width() - m.left() - m.right() - 48);
        cada = std::max(48, (fila * 4 / 5 - gap) / 2);
    }
    // An upper bound only: the screen must still narrow to the next width.
    m_pagoMes->setMinimumWidth(0);
    m_pagoMes->setMaximumWidth(2 * cada + gap);
    m_pagoMes->acomodar();
}

void ComprobantesScreen::widthChanged()
{
    ajustarFiltros();
    // The cards and the table cut the same rows differently.
    const auto forma = showingSecondView() ? ComprobantesFilasModel::Forma::tarjetas : ComprobantesFilasModel::Forma::tabla;
    // Rows are cut again only if the view on show changed, or if the cards now have another number
    // of columns. Any other change of width keeps the rows and only lays them out anew.
    if (forma != m_filas->forma()
        || (forma == ComprobantesFilasModel::Forma::tarjetas && columnasTarjetas() != m_filas->columnasTarjetas()))
        mostrarFilas(m_filasMostradas);
    // Runs even if the rows were kept, because the bar's height in its slot depends on the width.
    colocarBarraFiltros();
    // The cards' narrow forms change at 480.
    m_tarjetas->doItemsLayout();
    // The band's labels narrow with the screen.
    if (m_barra->isVisible())
        mostrarBarra();
}

// Marks or unmarks a row while keeping the two selections exclusive: ticking a voucher empties the
// expenses, and ticking expenses empties the vouchers. Only ticking is refused for a row without a
// checkbox, so a row that has since lost its checkbox can still be unticked.
void ComprobantesScreen::toggleSeleccion(const ComprobantesListadoItem &item, bool marcar)
{
    if (marcar && !m_filas->muestraCheckbox(item)) {
        MirethFeedback::warning(QStringLiteral("Este comprobante ya está confirmado o no admite selección."));
        return;
    }
    // One thing to justify at a time: a new tick replaces the one before.
    if (esVoucherRendido(*m_model, item)) {
        const qint64 id = *comprobantes_listado::idComprobanteDesdeMap(*item.comprobante());
        if (marcar) {
            m_model->seleccionGastos.clear();
            m_model->seleccionComprobantes = {id};
        } else {
            m_model->seleccionComprobantes.remove(id);
        }
    } else {
        // One row can stand for several expense keys, worked out against the rows on display. With
        // C selected, ticking a row that covers A and B leaves A and B; unticking it removes just
        // those two.
        const QList<QString> claves = comprobantes_toggle::clavesAfectadas(*m_model, item, m_filasMostradas);
        if (claves.isEmpty())
            return;
        if (marcar) {
            m_model->seleccionComprobantes.clear();
            m_model->seleccionGastos = QSet<QString>(claves.cbegin(), claves.cend());
        } else {
            for (const QString &k : claves)
                m_model->seleccionGastos.remove(k);
        }
    }
    rebuild();
}

void ComprobantesScreen::limpiarSeleccion()
{
    m_model->seleccionGastos.clear();
    m_model->seleccionComprobantes.clear();
    rebuild();
}

// Opens the sheet for a row or, when `fila` is empty, for the current selection. The row is taken
// by value because the coroutine may still need it after the caller's own copy is gone.
QCoro::Task<void> ComprobantesScreen::abrirComprobante(std::optional<ComprobantesListadoItem> fila)
{
    if (!m_opener)
        co_return;
    // The expenses the sheet justifies: the tapped row's, else the selection's.
    QList<GastoPendiente> gastos;
    if (fila && fila->gasto())
        gastos = {*fila->gasto()};
    else if (fila && fila->comprobante())
        gastos = m_model->gastosInicialesDesdeComprobante(*fila->comprobante());
    else
        gastos = m_model->gastosSeleccionados();
    // Also reached when nothing is selected or when the voucher's expenses are not in the model;
    // the sheet is not opened without any expense to justify.
    if (gastos.isEmpty()) {
        MirethFeedback::error(QStringLiteral("No se pudieron cargar los gastos vinculados a este comprobante."));
        co_return;
    }
    // `fila` is moved away here, so the expenses had to be gathered from it first.
    ComprobanteSheetPeticion peticion{std::move(fila), m_model->seleccionGastos, m_model->seleccionComprobantes,
                                      m_model->estadoKpi};
    peticion.gastosIniciales = std::move(gastos);
    peticion.contexto = comprobantes_banda::contextoPorPestana(m_model->estadoKpi);
    QCoro::Task<void> hoja = mostrarHoja(std::move(peticion));
    co_await std::move(hoja);
}

// Shows the sheet with the screen marked as covered, and refreshes the listing only if the sheet
// reports that something was saved. The screen may be destroyed while the sheet is open, so no
// member is touched after the wait until `alive` has been checked.
QCoro::Task<void> ComprobantesScreen::mostrarHoja(ComprobanteSheetPeticion peticion)
{
    if (!m_opener)
        co_return;
    const AliveGuard alive(this);
    // The sheet stands on the listing's vouchers when its own read fails.
    peticion.comprobantes = m_model->comprobantes();
    setCoveredBySheet(true);
    QCoro::Task<bool> hoja = m_opener(this, std::move(peticion));
    bool guardado = false;
    try {
        guardado = co_await std::move(hoja);
    } catch (...) {
        // The screen is uncovered whatever ended the sheet.
        if (alive)
            setCoveredBySheet(false);
        throw;
    }
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    if (!guardado)
        co_return;
    QCoro::Task<void> refresco = refrescarTrasCambioRendicion();
    co_await std::move(refresco);
}

// The selections are emptied before loading, since they may name expenses the save has just
// settled, and the rebuild shows that at once. Treasury is told only after both loads have ended,
// so its listeners do not react while this listing is still reading.
QCoro::Task<void> ComprobantesScreen::refrescarTrasCambioRendicion()
{
    const AliveGuard alive(this);
    m_model->seleccionGastos.clear();
    m_model->seleccionComprobantes.clear();
    m_model->reiniciarCachesListado();
    rebuild();
    QCoro::Task<void> recarga = recargarEnOrden();
    co_await std::move(recarga);
    if (!alive)
        co_return;
    if (m_tesoreria)
        m_tesoreria->marcarGastosActualizados();
}

// The status is compared without regard to case or outer spaces, so " Confirmado " counts as
// confirmed. A row without a voucher never qualifies.
bool ComprobantesScreen::esConsultaSoloLectura(const ComprobantesListadoItem &item) const
{
    const QJsonObject *c = item.comprobante();
    return m_model->estadoKpi == 3 && c
           && c->value(QStringLiteral("estado")).toString().trimmed().toLower() == QLatin1String("confirmado");
}

QCoro::Task<void> ComprobantesScreen::abrirComprobanteConfirmadoSoloLecturaDesdeItem(ComprobantesListadoItem item)
{
    // `m_abriendoConsulta` is switched by the operation's `busy` callback below, so a second tap
    // while a consultation is under way does nothing.
    if (m_abriendoConsulta || !esConsultaSoloLectura(item))
        co_return;
    // What is opened is the map the model returns for this row, not the one the row was drawn
    // with.
    const std::optional<QJsonObject> fila = m_model->comprobanteMapVigenteParaFila(item);
    if (!fila) {
        MirethFeedback::warning(QStringLiteral("No hay comprobante confirmado para consultar."));
        co_return;
    }
    OperationOptions opciones;
    opciones.busy = [this](bool abriendo) { m_abriendoConsulta = abriendo; };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The lambda is not a coroutine itself: it copies the row into the called coroutine's own
    // parameter, so the sheet does not depend on the capture staying alive.
    const std::function<QCoro::Task<void>()> consulta = [this, f = *fila] { return abrirComprobanteConfirmadoSoloLectura(f); };
    co_await runOperation<void>(AliveGuard(this), std::move(opciones), consulta);
}

QCoro::Task<void> ComprobantesScreen::abrirComprobanteConfirmadoSoloLectura(QJsonObject fila)
{
    // Checked again because this map came from the model, while the earlier test looked at the
    // tapped row; the two may differ in status.
    if (fila.value(QStringLiteral("estado")).toString().trimmed().toLower() != QLatin1String("confirmado")) {
        MirethFeedback::warning(QStringLiteral("Solo se puede consultar comprobantes confirmados en firme."));
        co_return;
    }
    const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(fila);
    if (!id) {
        MirethFeedback::error(QStringLiteral("Comprobante sin identificador."));
        co_return;
    }
    if (!m_opener)
        co_return;
    const AliveGuard alive(this);
    ComprobanteSheetPeticion peticion;
    peticion.estadoKpi = 3;
    peticion.soloLectura = true;
    peticion.comprobante = fila;
    peticion.gastosIniciales = m_model->gastosInicialesDesdeComprobante(fila);
    setCoveredBySheet(true);
    QCoro::Task<bool> hoja = m_opener(this, std::move(peticion));
    co_await std::move(hoja);
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    // Consulting saves nothing; the row is only read again.
    run(m_model->refrescarComprobante(*id, fila));
}

// A confirmed voucher in Rendido opens for reading and any other row with a checkbox is toggled. A
// row that is neither does nothing when tapped.
void ComprobantesScreen::tocarFila(const ComprobantesListadoItem &item)
{
    if (esConsultaSoloLectura(item))
        run(abrirComprobanteConfirmadoSoloLecturaDesdeItem(item));
    else if (m_filas->muestraCheckbox(item))
        toggleSeleccion(item, !m_filas->marcada(item));
}

// Folding changes which rows are visible but no filter and no figure, so only the rows are drawn
// again and not the whole screen.
void ComprobantesScreen::alternarGrupo(const QString &expansionKey)
{
    comprobantes_agrupacion::alternarExpansion(m_model->pagosGrupoExpandidos, expansionKey);
    mostrarFilas(m_filasMostradas);
}

namespace {

// The hub's record of a row's document, field for field.
FinanzasDocumentoItem itemHub(const comprobantes_textos::DocumentoFila &d)
{
    FinanzasDocumentoItem item;
    item.id = d.id;
    item.titulo = d.titulo;
    if (!d.subtitulo.isEmpty())
        item.subtitulo = d.subtitulo;
    // Names from outside never become paths, not even in the save dialog.
    item.nombreArchivo = d.nombreArchivo.trimmed().isEmpty() ? QString() : safeFileBaseName(d.nombreArchivo, QStringLiteral("documento.pdf"));
    item.dialogGuardarTitulo = d.dialogGuardarTitulo;
    item.cargarBytes = d.cargarBytes;
    return item;
}

} // namespace

QCoro::Task<void> ComprobantesScreen::abrirDocumentosFila(ComprobantesListadoItem item)
{
    const comprobantes_textos::AperturaDocumentos a =
        comprobantes_textos::aperturaDocumentos(*m_model, item, comprobantes_textos::descargaDelModelo(*m_model));
    // With no documents the model's answer decides between a notice and silence; the hub is never
    // opened empty.
    if (a.documentos.isEmpty()) {
        if (a.avisoSinDocumentos)
            MirethFeedback::info(*a.avisoSinDocumentos);
        co_return;
    }
    QList<FinanzasDocumentoItem> items;
    for (const comprobantes_textos::DocumentoFila &d : a.documentos)
        items << itemHub(d);
    co_await showFinanzasDocumentosHub(this, std::move(items), a.titulo, a.subtitulo);
}

QCoro::Task<void> ComprobantesScreen::abrirDocumentosGrupo(QList<ComprobantesListadoItem> filas)
{
    // Each document once, the first row's wins.
    QList<FinanzasDocumentoItem> items;
    QSet<QString> vistos;
    const comprobantes_textos::DescargaArchivo descarga = comprobantes_textos::descargaDelModelo(*m_model);
    for (const ComprobantesListadoItem &f : std::as_const(filas))
        for (const comprobantes_textos::DocumentoFila &d : comprobantes_textos::documentosItem(*m_model, f, descarga))
            if (!vistos.contains(d.id)) {
                // If one row has documents a and b and the next has b and c, the hub lists a, b, c
                // in that order. Vouchers shared by several expenses of a payment would otherwise
                // be repeated.
                vistos.insert(d.id);
                items << itemHub(d);
            }
    if (items.isEmpty()) {
        MirethFeedback::info(QStringLiteral("No hay archivos de comprobante enlazados en este grupo."));
        co_return;
    }
    // The count is given from two documents up: three give "3 documentos", while a single one gets
    // no subtitle.
    const std::optional<QString> subtitulo =
        items.size() >= 2 ? std::optional<QString>(QString::number(items.size()) + QStringLiteral(" documentos"))
                          : std::nullopt;
    QString titulo = QStringLiteral("Comprobantes del pago");
    co_await showFinanzasDocumentosHub(this, std::move(items), std::move(titulo), subtitulo);
}

QCoro::Task<void> ComprobantesScreen::abrirVoucherPago(comprobantes_agrupacion::VoucherPago voucher)
{
    voucher.idArchivo = voucher.idArchivo.trimmed();
    if (voucher.idArchivo.isEmpty() || !m_descargarVoucher)
        co_return;
    // The download function is copied and the callback captures that copy instead of `this`, so it
    // stays usable even if the screen is gone when it runs.
    const auto descargar = m_descargarVoucher;
    const comprobantes_textos::DocumentoFila d = comprobantes_agrupacion::documentoVoucherPago(
        voucher, [descargar, id = voucher.idArchivo, nombre = voucher.nombre] { return descargar(id, nombre); });
    QList<FinanzasDocumentoItem> items{itemHub(d)};
    QString titulo = comprobantes_agrupacion::kTituloHubVoucher;
    std::optional<QString> subtitulo = comprobantes_agrupacion::kSubtituloHubVoucher;
    co_await showFinanzasDocumentosHub(this, std::move(items), std::move(titulo), std::move(subtitulo));
}

void ComprobantesScreen::pulsarCelda(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The record is taken by value since the actions below can rebuild the rows it came from.
    const ComprobantesFila f = m_filas->recordAt(index.row());
    if (f.esGrupo()) {
        // A group's attachment cell opens its documents when it has some and otherwise folds the
        // group like its other cells. On a data row the same cell without a document does nothing,
        // so a missed tap does not tick the row.
        if (index.column() == ComprobantesFilasModel::adjunto && m_filas->grupoTieneDocumentos(f.filasGrupo))
            run(abrirDocumentosGrupo(f.filasGrupo));
        else
            alternarGrupo(f.expansionKey);
        return;
    }
    // Leaves out entries that are neither a group nor data, which have no item to act on.
    if (!f.esDato())
        return;
    if (index.column() == ComprobantesFilasModel::adjunto) {
        if (m_filas->tieneDocumento(f.item))
            run(abrirDocumentosFila(f.item));
        return;
    }
    tocarFila(f.item);
}

// Asks the delegate which part of the card lies under the point and acts on that part. The cast
// relies on the constructor having given the cards this delegate; replacing it with another type
// means changing this method too.
void ComprobantesScreen::pulsarTarjeta(const QModelIndex &index, const QPoint &pos)
{
    auto *delegado = static_cast<ComprobantesTarjetasDelegate *>(m_tarjetas->itemDelegate());
    const ComprobantesTarjetasDelegate::Golpe golpe = delegado->golpe(index, pos);
    const ComprobantesTarjetasDelegate::Zona zona = golpe.zona;
    if (zona == ComprobantesTarjetasDelegate::Zona::nada)
        return;
    // A copy: what it does rebuilds the rows.
    const ComprobantesFila f = *golpe.fila;
    using Zona = ComprobantesTarjetasDelegate::Zona;
    if (f.esGrupo()) {
        if (zona == Zona::avatar) {
            const comprobantes_agrupacion::CabeceraGrupo c = m_filas->cabecera(f);
            // A group without a payment voucher falls through, so a tap on its avatar folds or
            // unfolds it like the rest of the header.
            if (c.voucher) {
                run(abrirVoucherPago(*c.voucher));
                return;
            }
        }
        alternarGrupo(f.expansionKey);
        return;
    }
    if (zona == Zona::avatar) {
        // The avatar opens the row's documents, apart from the card's tap.
        if (delegado->tieneDocumento(*m_filas, f))
            run(abrirDocumentosFila(f.item));
        return;
    }
    if (zona == Zona::checkbox) {
        // The new state is the opposite of what the card showed. `toggleSeleccion()` still decides
        // whether the tick is allowed.
        toggleSeleccion(f.item, !f.marcada);
        return;
    }
    tocarFila(f.item);
}

bool ComprobantesScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tarjetas->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        const QModelIndex index = m_tarjetas->indexAt(pos);
        // Row 0 is the filter bar's slot, so its releases are left to the normal handling. For a
        // card the event is consumed here, and the view does not process the same release again.
        if (index.isValid() && index.row() > 0) {
            pulsarTarjeta(index, pos);
            return true;
        }
    }
    return MonthListScreen::eventFilter(watched, event);
}

// True while either load runs, which is enough to hold back errors and view changes.
// `loadingStateShown()` is stricter, as it takes the place of the rows.
bool ComprobantesScreen::listLoading() const
{
    return m_model->cargandoComprobantes() || m_model->cargandoGastos();
}

// An error of the vouchers alone is not reported here, only in the banner. With both failed, the
// vouchers' message is returned if no voucher was ever held, and the expenses' message otherwise.
// Nothing is reported while a load runs, since its result may clear the error.
std::optional<QString> ComprobantesScreen::listError() const
{
    if (listLoading() || !m_model->errorGastos())
        return std::nullopt;
    // Nothing ever came: the vouchers' failure says it first.
    if (m_model->errorComprobantes() && m_model->comprobantes().isEmpty())
        return m_model->errorComprobantes();
    // A failed expense load empties the expense lists: whatever the listing
    // would compute from them is not the real figure, so it is not shown. A
    // failed voucher load alone keeps the rows it had under its banner.
    return kPrefijoErrorGastos + *m_model->errorGastos();
}

void ComprobantesScreen::setListSearch(const QString &text)
{
    if (text == m_model->busqueda)
        return;
    m_model->busqueda = text;
    // A narrower search can remove the payment being filtered by, so the filter is checked before
    // the rows are drawn.
    m_model->normalizeFiltroPagoSiInvalido();
    rebuild();
}

// Runs the model's joint load, unlike `refreshByUser()`, which reads the two lists one after the
// other. The argument makes no difference here.
void ComprobantesScreen::reloadList(bool)
{
    run(m_model->cargar());
}

void ComprobantesScreen::refreshByUser()
{
    run(recargarEnOrden());
}

QCoro::Task<void> ComprobantesScreen::recargarEnOrden()
{
    // Vouchers first, then expenses, one after the other.
    const AliveGuard alive(this);
    QCoro::Task<void> comprobantes = m_model->cargarComprobantes();
    co_await std::move(comprobantes);
    // If the screen goes away during the first load, the expenses are not requested: `m_model` can
    // no longer be reached through it.
    if (!alive)
        co_return;
    QCoro::Task<void> gastos = m_model->cargarGastos();
    co_await std::move(gastos);
}

// Needs both loads running and both lists empty. A reload over rows already shown therefore keeps
// them on screen, and so does the moment when only one load is left.
bool ComprobantesScreen::loadingStateShown() const
{
    return m_model->cargandoComprobantes() && m_model->cargandoGastos() && m_model->comprobantes().isEmpty()
           && m_model->gastosPendientesComprobante().isEmpty();
}

// With 13 entries in the model the listing has 12 rows; the `max` keeps an empty model from giving
// -1. Zero in the fiscal views is deliberate: it sends the base class to `emptyState()`, which
// supplies their page.
int ComprobantesScreen::listRowCount() const
{
    // The filter bar's entry is no row of the listing.
    return vistaFiscalActiva() ? 0 : std::max(0, m_filas->rowCount() - 1);
}

RecordListScreen::EmptyState ComprobantesScreen::emptyState(bool) const
{
    // Without any rows even a fiscal mode gets the ordinary "Sin registros" text, because its view
    // would have nothing to draw.
    if (vistaFiscalActiva() && m_hayFilas)
        return {QString(), std::nullopt, m_vistaFiscal};
    return {QStringLiteral("Sin registros"),
            QStringLiteral("No hay registros para el listado actual con los filtros aplicados."), nullptr};
}

// Clears the strip's filters only: `estadoKpi`, the payment filter and the search text stay as
// they are. It does not redraw, so whoever calls it has to see to the rebuild.
void ComprobantesScreen::resetKpiFilters()
{
    m_model->kpiProveedorKey.reset();
    m_model->kpiTipoGasto.reset();
    m_model->kpiAmbito.reset();
    m_model->kpiGenericaKey.reset();
    m_model->kpiEspecificaKey.reset();
    m_model->kpiGrupoKey.reset();
    m_model->kpiIdEjecutora.reset();
    m_model->kpiOperacionFiscal.reset();
}
