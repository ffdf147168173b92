/*
 * Loads the ISC refund report of one quarter, narrows its lines by search text, tab and executing
 * unit, and saves the result as a PDF guide or a zip pack. cargar fills m_reporte and the search
 * index; refiltrar derives m_filtradas from both, and syncRows hands those rows to the table and
 * the cards. The header and the download button are derived from the same members, so code that
 * changes one of them must also refresh what shows it. Picking a quarter, loading and exporting
 * are coroutines during which the screen may close, so they work on copies and test for that
 * before going on.
 */
#include "features/modules/reportes/ui/reportes_devolucion_isc_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/record_search_index.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/domain/reportes_kpi_categoria.h"
#include "features/modules/reportes/ui/reportes_devolucion_isc_parts.h"
#include "features/modules/reportes/ui/reportes_export_bar.h"
#include "features/modules/reportes/ui/reportes_kpi_cards.h"
#include "features/modules/reportes/ui/reportes_lineas_view.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace devolucion_isc_vista;

namespace {

// A report line together with its place in the served list. The place serves as the record's id in
// the search index, so two lines with identical content still count as two records.
struct LineaIndexada
{
    SubsidioDieselLinea linea;
    int posicion = 0;
};

// Every line is active, since the report has no archived rows to hide, and asServed keeps the
// service's order instead of sorting. Only the texts given by textosBusqueda can match a search.
RecordSearchRules<LineaIndexada> reglasBusqueda()
{
    RecordSearchRules<LineaIndexada> r;
    r.id = [](const LineaIndexada &l) { return qint64(l.posicion); };
    r.active = [](const LineaIndexada &) { return true; };
    r.texts = [](const LineaIndexada &l, const NoRelatedRecords &) { return textosBusqueda(l.linea); };
    r.order = RecordOrder::asServed;
    return r;
}

const QString kTituloPack = QStringLiteral("Guardar pack Macro ISC");
const QString kTituloGuia = QStringLiteral("Guardar guía Devolución ISC");

// A running export wins over the format: with zip chosen and exportando true the button still
// reads "Descargando…".
QString etiquetaFab(bool exportando, ExportFormatoReporte f)
{
    if (exportando)
        return QStringLiteral("Descargando…");
    return QStringLiteral("Descargar ") + exportFormatoEtiqueta(f);
}

} // namespace

// Keeps the index type and its file-local record type out of the class declaration; the screen
// holds it through a unique_ptr.
struct ReportesDevolucionIscScreen::Indice
{
    RecordSearchIndex<LineaIndexada> index{reglasBusqueda()};
};

// ---- Quarter picker ----

namespace {

// The picker's content. It does not close its dialog itself: a quarter tile or the cancel button
// reports through m_cerrar, with a key such as "2025Q2" or with nothing. Changing the year only
// redraws the tiles, so a year alone is never an answer.
class TrimestrePickerPanel : public QWidget
{
public:
    TrimestrePickerPanel(TrimestreOferta oferta, QString trimestre, std::function<void(std::optional<QString>)> cerrar)
        : m_oferta(std::move(oferta)), m_trimestre(std::move(trimestre)), m_anio(m_oferta.anioInicial),
          m_cerrar(std::move(cerrar))
    {
        setObjectName(QStringLiteral("TrimestrePickerPanel"));
        auto *col = new QVBoxLayout(this);
        col->setSpacing(10);
        auto *icono = new QLabel;
        icono->setAlignment(Qt::AlignCenter);
        icono->setPixmap(MaterialIcons::icon(QStringLiteral("calendar_month"), KorvanTheme::brandIconColor(this)).pixmap(28, 28));
        col->addWidget(icono);
        auto *titulo = new QLabel(QStringLiteral("Trimestre de presentación"));
        titulo->setAlignment(Qt::AlignCenter);
        titulo->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
        col->addWidget(titulo);
        auto *nota = new QLabel(QStringLiteral("Un expediente por trimestre (FV 1649).\nEl % ISC se aplica por mes de cada compra."));
        nota->setAlignment(Qt::AlignCenter);
        nota->setTextFormat(Qt::PlainText);
        col->addWidget(nota);
        col->addWidget(new QLabel(QStringLiteral("Año")));
        m_anios = new QComboBox;
        m_anios->setObjectName(QStringLiteral("TrimestrePickerAnio"));
        for (int a : m_oferta.anios)
            m_anios->addItem(QString::number(a), a);
        // The combo starts on the offer's initial year, which need not be the year of the current
        // quarter. An initial year absent from the list gives index -1, which shows no year, while
        // m_anio still decides the tiles.
        m_anios->setCurrentIndex(m_anios->findData(m_anio));
        // activated fires for the user's choice only, not for setCurrentIndex above, so the
        // constructor has to draw the first tiles itself at its end, once m_fila exists.
        QObject::connect(m_anios, &QComboBox::activated, this, [this](int i) {
            m_anio = m_anios->itemData(i).toInt();
            tiles();
        });
        col->addWidget(m_anios);
        col->addWidget(new QLabel(QStringLiteral("Trimestre")));
        m_fila = new QHBoxLayout;
        m_fila->setSpacing(8);
        col->addLayout(m_fila);
        auto *cancelar = new QPushButton(QStringLiteral("Cancelar"));
        cancelar->setFlat(true);
        QObject::connect(cancelar, &QPushButton::clicked, this, [this] { m_cerrar(std::nullopt); });
        col->addWidget(cancelar, 0, Qt::AlignRight);
        tiles();
    }

private:
    // Draws the quarters offered for m_anio, replacing those of the year before. The old tiles can
    // be deleted at once because the call comes from the constructor or the year combo, never from
    // a tile's own click.
    void tiles()
    {
        // takeAt returns null once the row is empty, which ends the loop. The layout item does not
        // own its widget, so both are deleted, the widget first because it is reached through the
        // item.
        while (QLayoutItem *item = m_fila->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int q : m_oferta.quarters(m_anio)) {
            // The key has to have the same form as m_trimestre for the highlight to work. Year
            // 2025 and quarter 2 give "2025Q2"; with that quarter current, switching the combo to
            // 2024 yields "2024Q2" and so on, and no tile is marked.
            const QString key = QString::number(m_anio) + QLatin1Char('Q') + QString::number(q);
            auto *tile = new QPushButton(labelQuarter(q));
            tile->setObjectName(QStringLiteral("TrimestreTile_") + key);
            tile->setMinimumHeight(52);
            tile->setCheckable(true);
            tile->setChecked(key == m_trimestre);
            const bool sel = key == m_trimestre;
            tile->setStyleSheet(QStringLiteral("QPushButton{border:%1px solid %2;border-radius:10px;font-size:12.5px;%3}")
                                    .arg(sel ? 2 : 1)
                                    .arg(sel ? KorvanTheme::brandIconColor(this).name() : QStringLiteral("#80808080"))
                                    .arg(sel ? QStringLiteral("font-weight:700;") : QString()));
            QObject::connect(tile, &QPushButton::clicked, this, [this, key] { m_cerrar(key); });
            m_fila->addWidget(tile, 1);
        }
    }

    TrimestreOferta m_oferta;
    QString m_trimestre;
    int m_anio;
    std::function<void(std::optional<QString>)> m_cerrar;
    QComboBox *m_anios;
    QHBoxLayout *m_fila;
};

} // namespace

// Shows the picker and resumes when it closes. The answer is a quarter key only if a tile was
// pressed; cancelling or dismissing the dialog gives nullopt, and the caller then leaves its
// quarter alone.
QCoro::Task<std::optional<QString>> elegirTrimestreDialog(QWidget *context, TrimestreOferta oferta, QString trimestre)
{
    // The answer is shared between this coroutine and the panel's callback. The route deletes
    // itself on close and takes the panel with it, so the value must not live in either of them.
    auto resultado = std::make_shared<std::optional<QString>>();
    // The callback needs the route, yet the panel has to exist before the route can be built
    // around it. It therefore captures this variable by reference, which works because the
    // coroutine's frame lives on while it waits, and tests it for null until it is assigned below.
    ModalPanelRoute *route = nullptr;
    auto *contenido = new TrimestrePickerPanel(std::move(oferta), std::move(trimestre),
                                               [resultado, &route](std::optional<QString> key) {
                                                   *resultado = std::move(key);
                                                   if (route)
                                                       *resultado ? route->accept() : route->reject();
                                               });
    QWidget *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, contenido, QMargins(24, 20, 24, 16));
    // Centres the panel with at least 24 pixels free on each side. A view 1000 wide gives the full
    // 420 at x 290; one 400 wide gives 352 at x 24. The height follows the content until the view
    // is too short for it.
    route = new ModalPanelRoute(context, panel, [panel](const QSize &v) {
        const int ancho = std::min(420, v.width() - 48);
        const int alto = std::min(panel->sizeHint().height(), v.height() - 48);
        return QRect((v.width() - ancho) / 2, (v.height() - alto) / 2, ancho, alto);
    });
    route->setObjectName(QStringLiteral("TrimestrePickerDialog"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ModalPanelRoute> vivo(route);
    const int code = co_await askDialog(route, QDialog::Rejected);
    Q_UNUSED(vivo);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<QString> r = *resultado;
    co_return r;
}

// ---- Screen ----

ReportesDevolucionIscScreen::ReportesDevolucionIscScreen(ReportesDevolucionIscDeps deps, QWidget *parent)
    : RecordListScreen(parent), m_deps(std::move(deps)), m_indice(std::make_unique<Indice>())
{
    setObjectName(QStringLiteral("ReportesDevolucionIscScreen"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 0);
    col->setSpacing(0);
    col->addWidget(KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("receipt"),
                                                             QStringLiteral("Devolución ISC diésel"), true));
    col->addSpacing(12);

    auto *filtros = new QHBoxLayout;
    filtros->setSpacing(10);
    filtros->addWidget(createSearchBar(QStringLiteral("Buscar factura, proveedor…"),
                                       QStringLiteral("Buscar factura, proveedor…"), this),
                       1);
    // The button carries the quarter's label, so both the picker and reconstruirCabecera write it
    // again when m_trimestre may have changed.
    m_botonTrimestre = new QPushButton(MaterialIcons::icon(QStringLiteral("calendar_month"), palette().text().color()),
                                       labelTrimestre(m_trimestre));
    m_botonTrimestre->setObjectName(QStringLiteral("ReportesIscTrimestre"));
    m_botonTrimestre->setMinimumHeight(48);
    m_botonTrimestre->setFixedWidth(KorvanTheme::periodFilterBarButtonWidth(this));
    connect(m_botonTrimestre, &QPushButton::clicked, this,
            [this] { startDetached(elegirTrimestre(), QStringLiteral("[ReportesDevolucionIsc]")); });
    filtros->addWidget(m_botonTrimestre);
    col->addLayout(filtros);

    m_cabeceraReporte = new QWidget;
    m_cabeceraLayout = new QVBoxLayout(m_cabeceraReporte);
    m_cabeceraLayout->setContentsMargins(0, 0, 0, 0);
    m_cabeceraLayout->setSpacing(10);
    col->addWidget(m_cabeceraReporte);
    col->addSpacing(12);
    col->addWidget(listArea(), 1);

    const LineasReglas reglas = reglasIsc([this](Decimal d) { return money(d); });
    // Opens the voucher's PDF for a line. A line without a file id becomes 0 and is ignored like
    // any id that is not positive, as is the tap when no vouchers API was supplied. The loader
    // captures the API and the id rather than the screen, so the download itself reads no screen
    // state.
    const auto abrirPdf = [this](const SubsidioDieselLinea &l) {
        const qint64 id = l.idArchivo.value_or(0);
        if (id <= 0 || !m_deps.comprobantes)
            return;
        ComprobantesApi *api = m_deps.comprobantes;
        FinanzasDocumentoLoader loader = [api, id]() -> QCoro::Task<std::optional<QByteArray>> {
            co_return co_await api->downloadArchivo(id);
        };
        startDetached(abrirFinanzasAdjuntoUnico(this, loader, QStringLiteral("subsidio_cpe_") + QString::number(id),
                                                nombrePdfCpe(l), QStringLiteral("Comprobante"),
                                                QStringLiteral("Guardar documento"), l.proveedorNombre),
                      QStringLiteral("[ReportesDevolucionIsc]"));
    };
    m_tabla = new ReportesLineasView(ReportesLineasView::Modo::tabla, reglas, abrirPdf);
    // The cards get an empty callback, so a voucher opens from the table only.
    m_tarjetas = new ReportesLineasView(ReportesLineasView::Modo::tarjetas, reglas, {});
    setListView(m_tabla, m_tabla->model());
    setSecondView(m_tarjetas);
    // Goes with cargar, which leaves m_reporte and the index untouched when a load fails: the rows
    // of the last good answer are still there to be shown.
    setErrorRows(ErrorRows::kept);

    QLabel *error = new QLabel;
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignCenter);
    auto *reintentar = new QPushButton(QStringLiteral("Reintentar"));
    auto *vacio = new QLabel;
    vacio->setWordWrap(true);
    vacio->setAlignment(Qt::AlignCenter);
    setStatePages({statePage({error, reintentar}, {12}), error, reintentar, statePage({vacio}, {}), vacio, nullptr});

    m_fab = KorvanModuleViews::moduleCreateFab(this, etiquetaFab(false, m_formato),
                                               [this] { startDetached(exportar(), QStringLiteral("[ReportesDevolucionIsc]")); },
                                               QStringLiteral("download"));
    m_fab->setObjectName(QStringLiteral("ReportesIscFab"));
    // The room is the button's height plus the 16 pixel margin that resizeEvent and actualizarFab
    // keep below it, so the floating button need not cover the last rows.
    setFloatingButtonRoom(m_fab->sizeHint().height() + 16);

    // A treasury change elsewhere reloads the quarter once per change; nothing
    // else reloads this screen by itself.
    setCounterOnlyRefresh(true);
    setForcedRefreshWhileLoading(true);
    if (FinanzasTesoreriaSync *t = m_deps.tesoreria) {
        // The counter holds a QPointer because the treasury object is not owned here and may be
        // destroyed first; it then reads 0.
        setChangeCounter([p = QPointer<FinanzasTesoreriaSync>(t)] { return p ? qint64(p->version()) : 0; });
        connect(t, &FinanzasTesoreriaSync::changed, this, [this] { requestSelfRefresh(false); });
    }
    // These come last because they work on the header layout, the quarter button and the floating
    // button made above. With no report yet, the header stays empty and the download button
    // disabled.
    reconstruirCabecera();
    actualizarFab();
}

// Defaulted here and not in the class, because the unique_ptr needs the complete Indice to delete
// it.
ReportesDevolucionIscScreen::~ReportesDevolucionIscScreen() = default;

QString ReportesDevolucionIscScreen::money(Decimal monto) const
{
    return formatAppCurrency(monto, QStringLiteral("PEN"));
}

// A wide window shows the table whatever the user chose. The choice in m_vistaTabla counts only on
// a narrow one, where cards are the default until it is set.
bool ReportesDevolucionIscScreen::tablaActiva() const
{
    return KorvanTheme::moduleUsesWideDataTable(this) || m_vistaTabla.value_or(false);
}

// The constructor starts no request; the first load begins here.
void ReportesDevolucionIscScreen::afterFirstFrame()
{
    armSelfRefresh();
    startDetached(cargar(), QStringLiteral("[ReportesDevolucionIsc]"));
}

void ReportesDevolucionIscScreen::reloadList(bool)
{
    startDetached(cargar(), QStringLiteral("[ReportesDevolucionIsc]"));
}

// Loads the quarter held in m_trimestre and rebuilds everything shown. m_cargando is raised before
// the first refresh, since the header and the button read it: for the time of the load the header
// shrinks to the norm chip and downloading is off.
QCoro::Task<void> ReportesDevolucionIscScreen::cargar()
{
    // Overlapping loads: only the newest answer counts.
    const quint64 generacion = ++m_generacion;
    m_cargando = true;
    m_error.reset();
    reconstruirCabecera();
    actualizarFab();
    updateListState();
    // The request works on a copy, so a quarter picked while it is under way does not change what
    // it asks for.
    const QString trimestre = m_trimestre;
    ReportesApi *api = m_deps.reportes;
    std::function<QCoro::Task<ReporteDevolucionIscResponse>()> work = [api, trimestre] {
        return api->getReporteDevolucionIsc(trimestre);
    };
    QString fallo;
    OperationOutcome<ReporteDevolucionIscResponse> r = co_await runOperation<ReporteDevolucionIscResponse>(
        AliveGuard(this), OperationOptions{.failureText = QStringLiteral("No se pudo cargar el reporte.")}, work);
    // Suppose load 1 is waiting when load 2 starts: m_generacion is then 2, and answer 1 returns
    // here without touching the report. It also leaves m_cargando raised, because load 2 is still
    // running and will clear it. The stopped test stands first so that no member is read for an
    // ended operation.
    if (r.stopped() || generacion != m_generacion)
        co_return;
    if (r.done()) {
        m_reporte = std::move(*r.value);
        // The index is refilled in the same step that replaces the report. refiltrar takes its
        // lines from the index, while the header takes its figures from the report, and the two
        // must describe the same quarter.
        QList<LineaIndexada> items;
        for (int i = 0; i < m_reporte->lineas.size(); ++i)
            items.append({m_reporte->lineas.at(i), i});
        m_indice->index.setItems(std::move(items));
    } else {
        m_error = r.error;
    }
    // Must be cleared before refiltrar, which rebuilds the header and the button: with the flag
    // still up they would stay in their loading form.
    m_cargando = false;
    refiltrar();
}

// An unchanged text costs no new filtering. The raw text is stored and compared, and trimmed only
// for matching, so adding a trailing space runs the filter again with the same result.
void ReportesDevolucionIscScreen::setListSearch(const QString &text)
{
    if (text == m_busqueda)
        return;
    m_busqueda = text;
    refiltrar();
}

void ReportesDevolucionIscScreen::setTab(Tab tab)
{
    m_tab = tab;
    refiltrar();
}

// The kSin key means no filter and is stored as nullopt. The rest of the screen can then take
// has_value as proof that a filter is on, which decides whether the clear button is offered.
void ReportesDevolucionIscScreen::setEjecutora(std::optional<QString> key)
{
    if (key && *key == ReportesKpiCategoria::kSin)
        key.reset();
    m_ejecutora = std::move(key);
    refiltrar();
}

// Resets the tab and the unit but keeps the search text, which belongs to the search bar. Both are
// reset before the one refilter, so the list is not filtered twice.
void ReportesDevolucionIscScreen::limpiarFiltrosKpi()
{
    m_tab = Tab::todos;
    m_ejecutora.reset();
    refiltrar();
}

// The format does not affect the rows, so nothing is filtered. The button does need the refresh,
// because its label and the zip block both depend on the format.
void ReportesDevolucionIscScreen::setFormato(ExportFormatoReporte formato)
{
    m_formato = formato;
    reconstruirCabecera();
    actualizarFab();
}

// The one place where m_filtradas is computed; each filter setter ends here. A line must pass all
// three filters: the text through the index, then the tab, then the unit. The list is cleared
// first, so without a report it is empty.
void ReportesDevolucionIscScreen::refiltrar()
{
    m_filtradas.clear();
    if (m_reporte) {
        // matching gives positions within the index's items, not lines, so each one is looked up
        // there.
        for (int i : m_indice->index.matching(m_busqueda.trimmed())) {
            const SubsidioDieselLinea &l = m_indice->index.items().at(i).linea;
            if (pasaTab(l, m_tab) && pasaEjecutora(l, m_ejecutora))
                m_filtradas.append(l);
        }
    }
    reconstruirCabecera();
    actualizarFab();
    if (m_tabla)
        updateListState();
}

void ReportesDevolucionIscScreen::syncRows()
{
    // The search bar may speak before the views exist.
    if (!m_tabla || !m_tarjetas)
        return;
    // Both views get the rows, including the hidden one, so switching between table and cards
    // shows the same list.
    m_tabla->setLineas(m_filtradas);
    m_tarjetas->setLineas(m_filtradas);
    setShowingSecondView(!tablaActiva());
}

RecordListScreen::EmptyState ReportesDevolucionIscScreen::emptyState(bool) const
{
    // The text follows the tab alone, also when the search or the unit filter is what emptied the
    // list.
    return {textoVacio(m_tab), std::nullopt, nullptr};
}

void ReportesDevolucionIscScreen::resizeEvent(QResizeEvent *event)
{
    RecordListScreen::resizeEvent(event);
    if (m_fab) {
        const QSize s = m_fab->sizeHint();
        // Placed by hand, since the button floats outside the layout. In a screen 1000 wide a
        // button 180 wide lands at x 804, leaving 16 pixels at the right.
        m_fab->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
        m_fab->raise();
    }
    // Crossing the wide-table limit changes the result of tablaActiva, so the visible view is
    // chosen again on each resize.
    setShowingSecondView(!tablaActiva());
    // Narrow: the label whole, never cut.
    m_botonTrimestre->setFixedWidth(width() < 720 ? std::max(m_botonTrimestre->sizeHint().width() + 8, width() / 3)
                                                  : KorvanTheme::periodFilterBarButtonWidth(this));
}

// Builds the row of figures and filter cards. It reads m_reporte without a test, so it may be
// called only when a report is present, as reconstruirCabecera ensures. The figures come from the
// report's totals and the tab; the search text and the unit filter do not change them.
QWidget *ReportesDevolucionIscScreen::filaKpi()
{
    const KpiFila k = kpiFila(m_reporte->kpis, m_tab, [this](Decimal d) { return money(d); });
    const int w = width();
    const bool compact = w < 720;
    // The width falls in steps with the screen: 1300 gives 184 and 800 gives 168. Below 420 it is
    // the screen less 44, held between 108 and 124, so a 160 screen gives 116 and a 360 screen
    // gives 124.
    const int ancho = w >= 1600 ? 200 : w >= 1400 ? 192 : w >= 1200 ? 184 : w >= 1000 ? 176 : w >= 720 ? 168
                      : w >= 420 ? 130 : std::clamp(w - 44, 108, 124);
    const int alto = w >= 720 ? 136 : w >= 420 ? 120 : 116;
    QList<QWidget *> cards;
    const QColor sky = QColor::fromRgba(0xFF0EA5E9u);
    const QColor naranja = QColor::fromRgba(0xFFE65100u);
    const QColor verde = QColor::fromRgba(0xFF00B050u);
    cards << FinancialKpiTheme::glassMetric(nullptr, compact, QStringLiteral("receipt"), sky, QStringLiteral("Facturas SIRE"),
                                            k.facturas, ancho, alto, true);
    cards << FinancialKpiTheme::glassMetric(nullptr, compact, QStringLiteral("pending_actions"), naranja,
                                            QStringLiteral("Pendientes rendir"), k.pendientes, ancho, alto, true);
    cards << FinancialKpiTheme::glassMetric(nullptr, compact, QStringLiteral("pie_chart"), verde, QStringLiteral("Cobertura"),
                                            k.cobertura, ancho, alto);
    cards << FinancialKpiTheme::glassMetric(nullptr, compact, QStringLiteral("storefront"), QColor::fromRgba(0xFF6366F1u),
                                            QStringLiteral("Grifos"), k.grifos, ancho, alto);
    cards << FinancialKpiTheme::glassMetric(nullptr, compact, QStringLiteral("water_drop"), sky,
                                            QStringLiteral("Galones (rendido)"), k.galones, ancho, alto, true);
    cards << FinancialKpiTheme::glassMetric(nullptr, compact, QStringLiteral("calculate"), sky,
                                            QStringLiteral("Devolución estimada"), k.devolucion, ancho, alto, true);

    FinancialKpiDonutFilterCardFields tab;
    tab.width = ancho;
    tab.height = alto;
    tab.compact = compact;
    tab.title = QStringLiteral("Cobertura");
    tab.tint = m_tab == Tab::pendientes ? naranja : m_tab == Tab::rendidas ? verde : sky;
    tab.filterActive = m_tab != Tab::todos;
    tab.valueLabel = m_tab == Tab::pendientes ? QStringLiteral("Pendientes")
                     : m_tab == Tab::rendidas ? QStringLiteral("Rendidas")
                                              : QStringLiteral("Todas");
    tab.sharePercent = k.sharePct;
    // A count that is absent adds no segment to the ring.
    if (k.rendidas)
        tab.segments << FinancialKpiDonutSegment{verde, double(*k.rendidas)};
    if (k.pendientesN)
        tab.segments << FinancialKpiDonutSegment{naranja, double(*k.pendientesN)};
    // Each entry carries its tab as an int, matching the card's int type; the callback below turns
    // it back into a Tab.
    tab.menuItemsBuilder = [](QMenu *menu, QWidget *) {
        menu->addAction(QStringLiteral("Todas las facturas"))->setData(int(Tab::todos));
        menu->addAction(QStringLiteral("Pendientes de rendir"))->setData(int(Tab::pendientes));
        menu->addAction(QStringLiteral("Ya rendidas"))->setData(int(Tab::rendidas));
    };
    cards << FinancialKpiTheme::donutFilterCard<int>(nullptr, tab, [this](const int &t) { setTab(Tab(t)); });

    // The executing units of the lines after the tab and the search.
    QStringList keys;
    QList<std::optional<QString>> samples;
    for (int i : m_indice->index.matching(m_busqueda.trimmed())) {
        const SubsidioDieselLinea &l = m_indice->index.items().at(i).linea;
        // The unit filter is deliberately not applied here. If it were, choosing one unit would
        // drop the others from the card and leave no way to switch straight to them.
        if (!pasaTab(l, m_tab))
            continue;
        // A line naming two units adds two keys, so the card counts mentions and its total can
        // exceed the number of lines. The samples keep the original spelling, from which labelOf
        // finds the text to show for a key.
        for (const QString &u : ejecutorasDeLinea(l)) {
            keys << ReportesKpiCategoria::keyOf(u);
            samples << u;
        }
    }
    const QList<facets::Argb> paleta{0xFFFF0000u, 0xFFDC2626u, 0xFFF87171u, 0xFFB91C1Cu};
    const ReportesKpiDonutView vista = ReportesKpiCategoria::buildView(
        0xFFFF0000u, 0xFFE5E7EBu, keys,
        [samples](const QString &key) { return ReportesKpiCategoria::labelOf(key, samples, QStringLiteral("—")); }, paleta,
        m_ejecutora);
    cards << reportes_kpi_cards::donutCard(
        nullptr, compact, [this](const std::optional<QString> &key) { setEjecutora(key); }, QStringLiteral("Ejecutora"),
        vista, ancho, alto);
    FinancialKpiRow *fila = FinancialKpiTheme::rowHScroll(cards);
    const bool filtros = m_tab != Tab::todos || m_ejecutora.has_value();
    return FinancialKpiTheme::kpiRowWithClearOverlay(nullptr, fila, [this] { limpiarFiltrosKpi(); }, filtros,
                                                     compact ? 0 : 12);
}

// Rebuilds the header from scratch in three stages: nothing without a report, only the norm chip
// while loading, and otherwise the pre-check, the figures and the export bar as well.
void ReportesDevolucionIscScreen::reconstruirCabecera()
{
    if (!m_cabeceraLayout || !m_botonTrimestre)
        return;
    while (QLayoutItem *item = m_cabeceraLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The call often starts from a click on a card or on the export bar in this very
            // header. Deleting that widget at once would destroy it inside its own signal, so
            // deletion waits for the event loop, and hiding it keeps it from showing beside its
            // replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old bar is among the widgets just discarded, so the pointer must not outlast it; it
    // stays null until a full header is built again.
    m_barra = nullptr;
    m_botonTrimestre->setText(labelTrimestre(m_trimestre));
    if (!m_reporte)
        return;
    m_cabeceraLayout->addSpacing(10);
    m_cabeceraLayout->addWidget(new ReportesNormaChip(normaChipIsc(m_reporte->beneficio, m_reporte->filtro)));
    if (m_cargando)
        return;
    m_cabeceraLayout->addWidget(new ReportesMacroPreflightCard(m_reporte->preflightMacro));
    m_cabeceraLayout->addWidget(filaKpi());
    ReportesExportBarValores v;
    v.formato = m_formato;
    v.onFormato = [this](ExportFormatoReporte f) { setFormato(f); };
    // Passed as a question and not as a value: setExportando refreshes the button without
    // rebuilding the header, so a copied flag would go stale. The table choice is a plain value,
    // which is why changing it rebuilds the header.
    v.exportando = [this] { return m_exportando; };
    v.formatos = {ExportFormatoReporte::pdf, ExportFormatoReporte::zip};
    v.vistaTabla = tablaActiva();
    v.onVistaTabla = [this](bool tabla) {
        m_vistaTabla = tabla;
        reconstruirCabecera();
        updateListState();
    };
    m_barra = new ReportesExportBar(std::move(v));
    m_cabeceraLayout->addWidget(m_barra);
}

void ReportesDevolucionIscScreen::actualizarFab()
{
    if (!m_fab)
        return;
    m_fab->setText(etiquetaFab(m_exportando, m_formato));
    m_fab->setLoading(m_exportando);
    // Blocking problems stop the zip only. With 3 of them the button is off for zip and comes back
    // on when the format is switched to PDF.
    const bool bloqueado = m_formato == ExportFormatoReporte::zip && m_reporte && m_reporte->preflightMacro.bloqueantes > 0;
    m_fab->setEnabled(!m_cargando && !m_exportando && m_reporte && !bloqueado);
    // The position is worked out again because the new label can change the button's width, and
    // its right edge has to stay in place.
    const QSize s = m_fab->sizeHint();
    m_fab->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
    m_fab->raise();
}

void ReportesDevolucionIscScreen::setExportando(bool on)
{
    m_exportando = on;
    actualizarFab();
}

// Closing the dialog or picking the current quarter again loads nothing. The alive test comes
// first because the comparison already reads a member.
QCoro::Task<void> ReportesDevolucionIscScreen::elegirTrimestre()
{
    const AliveGuard alive(this);
    const std::optional<QString> key =
        co_await elegirTrimestreDialog(this, ofertaTrimestres(appClock().nowUtc(), m_trimestre), m_trimestre);
    if (!alive || !key || *key == m_trimestre)
        co_return;
    // Must be set before cargar, which takes the quarter from this member.
    m_trimestre = *key;
    m_botonTrimestre->setText(labelTrimestre(m_trimestre));
    co_await cargar();
}

// Sends the press to the exporter of the chosen format; a format other than PDF or zip does
// nothing. A press without a report or during an export is dropped.
QCoro::Task<void> ReportesDevolucionIscScreen::exportar()
{
    if (!m_reporte || m_exportando)
        co_return;
    if (m_formato == ExportFormatoReporte::pdf)
        co_await exportarPdfGuia();
    else if (m_formato == ExportFormatoReporte::zip)
        co_await exportarZipMacro();
}

// Builds the pack and asks where to save it, as one operation. The count of blocking problems is
// tested again here, so the rule does not rest on the button being disabled, and here the user is
// told why.
QCoro::Task<void> ReportesDevolucionIscScreen::exportarZipMacro()
{
    if (!m_reporte || m_exportando)
        co_return;
    const qint64 n = m_reporte->preflightMacro.bloqueantes;
    if (n > 0) {
        MirethFeedback::warning(avisoBloqueantes(n));
        co_return;
    }
    // A copy, because a reload may replace m_reporte while the pack is being built. The file's
    // contents and its name then come from the same report.
    const ReporteDevolucionIscResponse data = *m_reporte;
    const MacroSource fuente = m_deps.macro;
    QPointer<ReportesDevolucionIscScreen> self(this);
    // The operation has two results: the path, empty when the user cancelled the save, and whether
    // the pack contains the macro, which decides the closing message.
    struct Guardado
    {
        std::optional<QString> ruta;
        bool macro = false;
    };
    std::function<QCoro::Task<Guardado>()> work = [data, fuente, self]() -> QCoro::Task<Guardado> {
        const MacroIscZipResult pack = co_await reporteDevolucionIscToMacroZip(data, fuente);
        // The screen may have closed while the pack was built. Throwing ends the operation before
        // a save dialog is asked for over a screen that is gone.
        if (!self)
            throw CancelledException();
        const QString nombre = QStringLiteral("macro_isc_") + data.filtro.trimestre + QLatin1Char('_') + data.filtro.per4949
                               + QStringLiteral(".zip");
        std::optional<QString> ruta = co_await guardarReporteArchivo(self, pack.bytes, nombre, kTituloPack);
        co_return Guardado{std::move(ruta), pack.macroIncluida};
    };
    OperationOptions opciones;
    opciones.busy = [this](bool on) { setExportando(on); };
    opciones.words = [](const std::exception_ptr &e) {
        return QStringLiteral("No se pudo exportar: ") + operationFailureText(e, QStringLiteral("error inesperado."));
    };
    opciones.showFailure = [](const QString &t) { MirethFeedback::error(t); };
    const OperationOutcome<Guardado> r = co_await runOperation<Guardado>(AliveGuard(this), std::move(opciones), work);
    if (!r.done())
        co_return;
    // A cancelled save is a finished operation without a path, so it passes the done test above
    // and gets a warning, not an error.
    if (!r.value->ruta) {
        MirethFeedback::warning(QStringLiteral("Pack Macro no guardado (cancelado)"));
        co_return;
    }
    const Aviso aviso = avisoPackGuardado(m_reporte ? m_reporte->kpis : data.kpis, r.value->macro);
    aviso.exito ? MirethFeedback::success(aviso.texto) : MirethFeedback::warning(aviso.texto);
}

// Asks for the contact and bank data first, then builds the guide and saves it. Cancelling the
// question ends the export silently; cancelling the save gives a warning.
QCoro::Task<void> ReportesDevolucionIscScreen::exportarPdfGuia()
{
    if (!m_reporte || m_exportando)
        co_return;
    // The busy mark holds from the question on, so a second press sends nothing.
    setExportando(true);
    const AliveGuard alive(this);
    const ReporteDevolucionIscResponse data = *m_reporte;
    const std::optional<ConfirmExportPdf> eleccion =
        co_await mostrarConfirmExportPdf(this, confirmExportPdfTextosIsc(), data.lineas, data.beneficio.urlPresentacion,
                                         [this](Decimal d) { return money(d); }, m_deps.empresa, m_deps.abrirUrl);
    if (!alive)
        co_return;
    // The mark set for the question is lowered on both outcomes, otherwise a cancelled dialog
    // would leave the button disabled. If the export goes on, the operation's busy callback raises
    // it again.
    setExportando(false);
    if (!eleccion)
        co_return;
    // The worker gets the amounts already written.
    QHash<qint64, QString> textos;
    const QVariantMap totales = data.resumen.value(QStringLiteral("totales")).toMap();
    for (const char *k : {"isc_estimado", "devolucion_estimada"}) {
        const QVariant v = totales.value(QString::fromLatin1(k));
        // A total missing from the summary gives an invalid variant, which cannot convert, and is
        // skipped.
        if (v.canConvert<double>()) {
            const Decimal d = Decimal::fromDouble(v.toDouble());
            textos.insert(d.units(), money(d));
        }
    }
    GuiaDevolucionIscEntrada e{eleccion->contacto, eleccion->banco,  eleccion->cci, eleccion->numeroCuenta,
                               eleccion->tipoCuenta, eleccion->titular, data, {}, {}};
    // Looks an amount up by its units among the totals written above. Any other amount falls back
    // to "S/ " and two decimals, so the formatter needs only its own copy of the table and never
    // calls money on the screen.
    e.formatearMonto = [textos](Decimal d, const QString &) {
        return textos.value(d.units(), QStringLiteral("S/ ") + d.toString(2));
    };
    // The clock gives UTC; the guide prints the time in the computer's own zone.
    e.generadoEn = appClock().nowUtc().toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    QPointer<ReportesDevolucionIscScreen> self(this);
    std::function<QCoro::Task<std::optional<QString>>()> work = [e, self]() -> QCoro::Task<std::optional<QString>> {
        const QByteArray pdf = co_await reporteDevolucionIscToPdfGuia(e);
        if (!self)
            throw CancelledException();
        co_return co_await guardarReporteArchivo(self, pdf, nombreArchivoReporte(QStringLiteral("guia_devolucion_isc"),
                                                                                ExportFormatoReporte::pdf),
                                                 kTituloGuia);
    };
    OperationOptions opciones;
    opciones.busy = [this](bool on) { setExportando(on); };
    opciones.words = [](const std::exception_ptr &ex) {
        return QStringLiteral("No se pudo exportar: ") + operationFailureText(ex, QStringLiteral("error inesperado."));
    };
    opciones.showFailure = [](const QString &t) { MirethFeedback::error(t); };
    const OperationOutcome<std::optional<QString>> r =
        co_await runOperation<std::optional<QString>>(AliveGuard(this), std::move(opciones), work);
    if (!r.done())
        co_return;
    // Two levels of optional meet here: the outer one holds the operation's result, present once
    // done, and the inner one the path, empty when the save was cancelled.
    if (!*r.value)
        MirethFeedback::warning(QStringLiteral("Guía PDF no guardada (cancelada)"));
    else
        MirethFeedback::success(QStringLiteral("Guía PDF guardada"));
}
