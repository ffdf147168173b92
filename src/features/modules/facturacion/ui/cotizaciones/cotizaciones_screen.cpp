/*
 * Shows the list of quotes as a table or as cards, with search, month and KPI filters, and runs
 * the actions on a row. loadCotizaciones fills m_listado from the service, and reconstruir derives
 * the filtered rows, the bar, the KPI strip and the notice from it. syncRows then hands the rows
 * to the one model both views share. Row actions are detached coroutines that leave a mark on
 * their row while they run. Generation counters and marks decide which of several overlapping
 * tasks may still write shared state. Creating or editing a quote waits for the emission data that
 * leerCredenciales brings.
 */
#include "features/modules/facturacion/ui/cotizaciones/cotizaciones_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_sheet.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_detalle_sheet.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_estado_visuals.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_chips.h"
#include "widgets/module_screen_parts.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString cotsKTag = QStringLiteral("[CotizacionesScreen]");
// Given to the period button when the bar is made and searched for in periodoAnchor. Both places
// must use the same name, or the picker finds no anchor.
const QString cotsKBotonPeriodo = QStringLiteral("CotizacionesPeriodo");
// Used by tocarTarjeta to work out which part of a card was clicked. It has to agree with the
// margin the cards are drawn with, or the click zones shift away from the picture.
const QMargins cotsKMargenTarjeta(16, 2, 16, 2);
const QString cotsKSinAltaFiscal = QStringLiteral(
    "Completá el alta fiscal en Mi Empresa › Fiscal y registrá sucursales en Mi Empresa › Fiscal › Sucursales.");
// The chips of a card, in their order.
enum cotsChipCotizacion { cotsChipPdf, cotsChipEstado };

// A saved quote is keyed by its id. Otherwise the key comes from a hash of number, date and state,
// so a hash of 41 gives -42. The key stays the same across reloads as long as those three texts
// do.
qint64 cotsClaveFila(const CotizacionResumen &c)
{
    // Rows without an id still need keys of their own.
    return c.id > 0 ? c.id : -qint64(qHash(c.numeroCompleto + u'|' + c.fechaEmision + u'|' + c.estado)) - 1;
}

QString cotsFechaTabla(const QString &iso)
{
    return iso.isEmpty() ? QStringLiteral("—") : cotizacion_lectura::fmtIsoFechaLista(iso);
}

QString cotsRucTabla(const CotizacionResumen &c)
{
    const QString doc = cotizacionClienteDocumento(c);
    return doc.isEmpty() ? QStringLiteral("—") : doc;
}

// Turns a caught exception into text for the user. The pointer must hold an exception, because
// rethrowing is how its type is found. AppException is tried first so that its own message() is
// used, and an unknown type leaves the text empty.
QString cotsTextoFallo(const std::exception_ptr &error)
{
    QString texto;
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        texto = e.message();
    } catch (const std::exception &e) {
        texto = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // The prefix is 11 characters long, so "Exception: sin red" becomes "sin red".
    if (texto.startsWith(QLatin1String("Exception: ")))
        texto = texto.mid(11);
    return texto;
}

// Builds the functions that open the real windows. The screen reaches these windows through
// m_aperturas, so another set can take their place. The bag is captured by value because the
// lambdas live on after this call returns.
CotizacionesAperturas cotsAperturasReales(const FacturacionSheetScopeBag &bag)
{
    CotizacionesAperturas a;
    a.editor = [bag](QWidget *context, qint64 branch, qint64 company, std::optional<qint64> id, const QString &serie,
                     std::function<void(std::optional<bool>)> done) {
        // The editor's result comes back through `done`, not through a return value. The detail
        // below is different: it returns something abrirCotizacionTask waits for.
        showCotizacionSheet(context, bag, branch, company, id, serie, std::move(done));
    };
    a.detalle = [bag](QWidget *context, qint64 id, CotizacionResumen fila) {
        return showCotizacionDetalleSheet(context, bag, id, std::move(fila));
    };
    a.periodo = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    a.preguntar = [](QWidget *context, GlassPanelPregunta pregunta) { return glassPanelPreguntar(context, pregunta); };
    return a;
}

// Uses the notifier that was given, or makes one and leaves it in `propio`. The returned reference
// may point into `propio`, so that pointer must already be constructed when this runs and must
// live as long as the reference is used.
ShellVariantNotifier &cotsVariantDe(ShellVariantNotifier *dado, std::unique_ptr<ShellVariantNotifier> &propio)
{
    if (dado)
        return *dado;
    propio = std::make_unique<ShellVariantNotifier>();
    return *propio;
}

FacturacionListadoEstadoPanel *cotsPanelVacio(FacturacionListadoEstadoTipo tipo, const QString &titulo,
                                          const QString &mensaje)
{
    FacturacionListadoEstadoPanel::Campos c;
    c.tipo = tipo;
    c.titulo = titulo;
    c.mensaje = mensaje;
    c.moduloId = CotizacionesScreen::moduleId;
    return new FacturacionListadoEstadoPanel(std::move(c));
}

} // namespace

// ---- Model

CotizacionesListModel::CotizacionesListModel(QWidget *context, QObject *parent)
    : RecordSnapshotListModel(&cotsClaveFila, Card + 1, defaultIdRole, parent)
    , m_context(context)
{
}

// reconstruir passes through here often, so an unchanged mark returns before any view is told to
// repaint. The records themselves do not change with the mark, which is why a notice about their
// look is enough.
void CotizacionesListModel::setPdfOcupado(const QString &marca)
{
    if (marca == m_pdfOcupado)
        return;
    m_pdfOcupado = marca;
    rowsLookChanged();
}

// The three action columns have an icon and a tooltip in place of a title. They are answered
// first, and the text columns follow for the display role.
QVariant CotizacionesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The comparison relies on Pdf and the other icon columns standing after the text columns in
    // the enum. A new text column has to go before Pdf to keep its left alignment.
    if (role == Qt::TextAlignmentRole)
        return int(section >= Pdf ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    const auto iconHeader = [&](const QString &icon, const QString &tip) -> QVariant {
        if (role == Qt::DecorationRole)
            return MaterialIcons::icon(icon, KorvanTheme::of(m_context.data()).scheme.onSurfaceVariant);
        if (role == Qt::ToolTipRole)
            return tip;
        return {};
    };
    switch (section) {
    case Pdf: return iconHeader(QStringLiteral("picture_as_pdf_outlined"), QStringLiteral("Ver PDF"));
    case CambiarEstado: return iconHeader(QStringLiteral("flag_outlined"), QStringLiteral("Cambiar estado"));
    case EnviarCompartir: return iconHeader(QStringLiteral("send_outlined"), QStringLiteral("Enviar o compartir"));
    default: break;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Numero: return QStringLiteral("Número");
    case Emision: return QStringLiteral("Emisión");
    case Vencimiento: return QStringLiteral("Vencimiento");
    case Ruc: return QStringLiteral("RUC");
    case Cliente: return QStringLiteral("Cliente");
    case Estado: return QStringLiteral("Estado");
    case Total: return QStringLiteral("Total");
    default: return {};
    }
}

// One model serves both views: the Card column carries a whole record for the card list, the other
// columns carry single cells for the table. Card is sent on first, before the roles are read as
// table roles.
QVariant CotizacionesListModel::cellData(const CotizacionResumen &c, int column, int role) const
{
    if (column == Card)
        return cardData(c, role);
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Numero: return c.codigoDisplay();
        case Emision: return cotsFechaTabla(c.fechaEmisionLista());
        case Vencimiento: return cotsFechaTabla(c.fechaValidezLista());
        case Ruc: return cotsRucTabla(c);
        case Cliente: return c.clienteDisplay();
        case Total: return formatAppCurrency(c.totalDisplay(), c.moneda);
        // State and the action columns have no text here, because syncCeldas lays widgets over
        // those cells.
        default: return {};
        }
    case Qt::DecorationRole:
        // The arrow is a promise that the row opens, and abrirCotizacion ignores rows without a
        // positive id, so they get neither arrow nor tooltip.
        if (column == Abrir && c.id > 0)
            return MaterialIcons::icon(QStringLiteral("chevron_right"), KorvanTheme::of(m_context.data()).scheme.primary);
        return {};
    case Qt::ToolTipRole:
        if (column == Abrir && c.id > 0)
            return QStringLiteral("Abrir cotización");
        if (column == Cliente)
            return c.clienteDisplay();
        return {};
    case Qt::FontRole:
        if (column == Numero || column == Total) {
            // The context is a guarded pointer and may already be null, in which case the default
            // font is used as the base.
            QFont font = m_context ? m_context->font() : QFont();
            font.setWeight(column == Total ? QFont::Bold : QFont::DemiBold);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Total)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant CotizacionesListModel::cardData(const CotizacionResumen &c, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return QStringLiteral("Cotización · ") + c.codigoDisplay();
    case ModuleDataMasterListDelegate::TitleMetaRole: return formatAppCurrency(c.totalDisplay(), c.moneda);
    // On a narrow card "Cotización" gives way, never the number.
    case ModuleDataMasterListDelegate::TitleKeptEndRole: return QStringLiteral(" · ") + c.codigoDisplay();
    case ModuleDataMasterListDelegate::ModuleIdRole: return CotizacionesScreen::moduleId;
    // The compared text is the mark archivoTask sets, such as "17-pdf" for id 17. The spelling
    // must stay the same here, there and in syncCeldas.
    case ModuleDataMasterListDelegate::LeadingIconRole:
        // The PDF avatar: waiting while its file is fetched.
        return m_pdfOcupado == QString::number(c.id) + QStringLiteral("-pdf") ? QStringLiteral("hourglass_empty_rounded")
                                                                             : QStringLiteral("request_quote_outlined");
    case ModuleDataMasterListDelegate::BelowTitleRole: {
        const QString cliente = c.clienteDisplay().isEmpty() ? QStringLiteral("—") : c.clienteDisplay();
        const QString fecha = c.fechaEmisionLista().trimmed();
        return QStringList{cliente, fecha.isEmpty() ? QStringLiteral("—") : formatAppDateFromIsoString(fecha)};
    }
    case ModuleDataMasterListDelegate::ChipsRole: {
        const QWidget *ctx = m_context.data();
        const QString etiqueta = cotizacionEstadoEtiqueta(c.estado);
        // The order of this list is the order of the cotsChipCotizacion enum: PDF is 0 and state
        // is 1. tocarTarjeta compares the index of the clicked chip with that enum, so both must
        // change together.
        return QVariantList{facturacionPdfEstadoChipDatos(ctx, c.id > 0, false),
                            QVariantMap{{QStringLiteral("label"), etiqueta},
                                        {QStringLiteral("icon"), cotizacionEstadoIcon(c.estado)},
                                        {QStringLiteral("color"), cotizacionEstadoChipColor(ctx, c.estado)},
                                        {QStringLiteral("tooltip"), etiqueta}}};
    }
    default: return {};
    }
}

// ---- Screen

CotizacionesScreen::CotizacionesScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant,
                                       QWidget *parent)
    : MonthListScreen(&providers.get<FinanzasPeriodoStore>(), moduleId, parent)
    , m_providers(providers)
    , m_bag(captureFacturacionSheetScope(providers, cotsVariantDe(shellVariant, m_variantPropio)))
    , m_aperturas(cotsAperturasReales(m_bag))
{
    setObjectName(QStringLiteral("fact_cotizaciones_screen"));
    // The widgets must exist before the first reconstruir, which uses the search field, the notice
    // and the button without checking for null.
    build(m_bag.shellVariant);
    // The KPI strip shows client names from this controller. Raising the version changes the key
    // in reconstruirKpi; without it the strip would take its input as unchanged and keep the old
    // names.
    connect(&m_bag.clientesController, &ClientesController::changed, this, [this] {
        ++m_clientesVersion;
        reconstruir();
    });
    // m_aperturas is read when the picker is asked for, not now, so openings that are replaced
    // after construction still take effect.
    setPeriodoPicker([this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> chosen) {
        if (m_aperturas.periodo)
            m_aperturas.periodo(anchor, meses, std::move(chosen));
    });
    connect(periodoStore(), &FinanzasPeriodoStore::changed, this, &CotizacionesScreen::reconstruir);
    followKorvanTheme(this, [this] { reconstruir(); });
    // The refresh key (the base's F5) stands beside "Reintentar" for a desktop user.
    reconstruir();
}

// Defaulted here, where ShellVariantNotifier is a complete type, as the unique_ptr member needs in
// order to delete it.
CotizacionesScreen::~CotizacionesScreen() = default;

// Runs once and makes the parts that last as long as the screen. The order of the additions to
// `column` is the order on screen: title, bar, KPI strip, list, notice.
void CotizacionesScreen::build(ShellVariantNotifier &shellVariant)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ModuleScreenTitle *title = KorvanModuleViews::moduleScreenTitleSection(
        this, QStringLiteral("request_quote_outlined"), QStringLiteral("Cotizaciones"),
        shellVariant.showModuleScreenTitle());
    column->addWidget(title);
    followModuleScreenTitle(&shellVariant, title);
    // This layout and m_kpiLayout stay empty here. reconstruirBarra and reconstruirKpi fill them
    // and later swap their content.
    m_barraLayout = new QVBoxLayout;
    m_barraLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    column->addLayout(m_barraLayout);
    m_kpiLayout = new QVBoxLayout;
    m_kpiLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_kpiLayout);
    // Made once and passed to each renewed bar, so the typed text belongs to this field and not to
    // a bar that gets replaced.
    m_buscar = new QLineEdit(this);
    m_buscar->setObjectName(QStringLiteral("CotizacionesBuscar"));

    // The error page is this fixed holder, not the panel itself. syncRows can then swap the panel
    // inside it while the registered page stays the same.
    m_errorHolder = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_sinDatos = cotsPanelVacio(FacturacionListadoEstadoTipo::sinDatos, QStringLiteral("No hay cotizaciones"),
                            QStringLiteral("Creá una con el botón inferior o deslizá hacia abajo para actualizar."));
    m_sinFiltros = cotsPanelVacio(FacturacionListadoEstadoTipo::sinDatos, QStringLiteral("Sin cotizaciones con estos filtros"),
                              QStringLiteral("Probá con otro estado o cliente, o limpiá los filtros KPI."));
    m_sinActivas = cotsPanelVacio(FacturacionListadoEstadoTipo::sinDatos, QStringLiteral("Sin cotizaciones activas"),
                              QStringLiteral("Creá una nueva cotización para comenzar."));
    m_sinResultados =
        cotsPanelVacio(FacturacionListadoEstadoTipo::sinResultadosBusqueda, QStringLiteral("No se encontraron cotizaciones"),
                   QStringLiteral("Probá con otros términos de búsqueda o limpiá los filtros KPI."));
    // The error page and one default empty page are registered by role. The three panels added
    // after them are pages too, so that emptyState can choose them.
    StatePages pages;
    pages.error = m_errorHolder;
    pages.empty = m_sinDatos;
    setStatePages(pages);
    addStatePage(m_sinFiltros);
    addStatePage(m_sinActivas);
    addStatePage(m_sinResultados);
    setErrorRows(ErrorRows::replaced);

    m_model = new CotizacionesListModel(this, this);
    // The eleven widths stand for the table's eleven columns, from the arrow to the send button. A
    // new column needs a width of its own in the right place.
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("cotizacionesTable"), m_model,
                                                  CotizacionesListModel::Card,
                                                  {54, 168, 108, 120, 128, 240, 116, 120, 52, 52, 52}, 56, 22);
    m_table->horizontalHeader()->setFixedHeight(48);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setMinimumWidth(0);
    connect(m_table, &QTableView::clicked, this, &CotizacionesScreen::abrirFila);
    // Scrolling brings rows into sight that have no cell widgets yet, because syncCeldas fills in
    // just the visible ones.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncCeldas(); });
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    // Room below for the floating button.
    // The floating buttons' room below comes from the list area.
    tableLayout->setContentsMargins(16, 8, 16, 8);
    tableLayout->addWidget(KorvanTableViews::moduleWideDataTableShell(tablePage, m_table));
    setListView(tablePage, m_model);

    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("cotizacionesCards"), m_model,
                                                 CotizacionesListModel::Card);
    // An item view receives its mouse events on the viewport, so the filter goes there and not on
    // the list itself.
    m_cards->viewport()->installEventFilter(this);
    // Both views read the same model, so switching at tableFromWidth moves no data and the
    // filtered rows stay as they are.
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);
    column->addWidget(listArea(), 1);

    m_avisoTotal = new QLabel(this);
    m_avisoTotal->setObjectName(QStringLiteral("cotizacionesAvisoTotal"));
    m_avisoTotal->setContentsMargins(16, 4, 16, 12);
    m_avisoTotal->hide();
    followKorvanTheme(m_avisoTotal, [this] {
        QPalette p = m_avisoTotal->palette();
        p.setColor(QPalette::WindowText, KorvanTheme::of(m_avisoTotal).scheme.onSurfaceVariant);
        m_avisoTotal->setPalette(p);
    });
    column->addWidget(m_avisoTotal);

    m_fab = KorvanModuleViews::moduleCreateFab(
        this, QStringLiteral("Nueva cotización"),
        [this] {
            // The same condition enables the button in reconstruir. Checking again here keeps a
            // click from reaching the editor before the emission data is ready.
            if (m_emision.lista())
                abrirEditor(std::nullopt);
        },
        QStringLiteral("request_quote_outlined"));
    m_fab->setObjectName(QStringLiteral("CotizacionesNueva"));
    // The button floats over the list and is in no layout, so it has to be raised above its
    // sibling widgets; placeFab positions it.
    m_fab->raise();
    setFabs({m_fab});
}

std::optional<QString> CotizacionesScreen::listError() const
{
    // A failed load empties the list; the error shows only over no rows.
    return m_listado.cotizaciones().isEmpty() ? m_error : std::nullopt;
}

// Gives an empty text as long as build has not made the search field.
QString CotizacionesScreen::listSearch() const
{
    return m_buscar ? m_buscar->text() : QString();
}

// The flag is ignored: each reload reads the list again in the same way, whoever asked for it.
void CotizacionesScreen::reloadList(bool)
{
    startDetached(loadCotizaciones(), cotsKTag);
}

void CotizacionesScreen::afterFirstFrame()
{
    // One load after the first frame; this screen has no self-refresh.
    reloadList(true);
}

// The common redraw path: loads, filters, search, period, theme and busy marks end up here. It is
// called very often, so the costly steps compare a key first and return when nothing they show has
// changed.
void CotizacionesScreen::reconstruir()
{
    const MesesSeleccion meses = mesesFiltro();
    const QString clave = periodoFiltroStoreKey(meses);
    // m_periodoVisto forces the first pass through, even when the key of the chosen months happens
    // to equal the initial value of m_periodoAplicado. After that the months are set again when
    // the key differs.
    if (!m_periodoVisto || clave != m_periodoAplicado) {
        m_periodoVisto = true;
        m_periodoAplicado = clave;
        m_listado.setMeses(meses);
    }
    // This has to come after setMeses, because the filter works within the chosen months, and
    // before updateListState, because syncRows gives m_filtradas to the model.
    m_filtradas = m_listado.filtered(m_filtros, m_buscar->text());
    reconstruirBarra();
    reconstruirKpi();
    updateListState();
    // The notice needs a known total above the number of rows received. With 200 rows and a total
    // of 350 it reads "200 de 350"; with 350 of 350, no total, or an empty list it stays hidden.
    const bool cortada = m_total && *m_total > m_listado.cotizaciones().size() && !m_listado.cotizaciones().isEmpty();
    m_avisoTotal->setVisible(cortada);
    if (cortada)
        m_avisoTotal->setText(QStringLiteral("%1 de %2 cotizaciones: el servicio envió solo una parte de la lista.")
                                  .arg(m_listado.cotizaciones().size())
                                  .arg(*m_total));
    m_fab->setEnabled(m_emision.lista());
    placeFab();
}

void CotizacionesScreen::reconstruirBarra()
{
    const MesesSeleccion meses = mesesFiltro();
    const QString firma = periodoFiltroStoreKey(meses);
    // Typing in the search field leads to reconstruir. Without this return the bar would be
    // rebuilt around the field at each keystroke, although the months it shows are the same.
    if (m_barra && firma == m_firmaBarra)
        return;
    m_firmaBarra = firma;
    // onBuscar is left empty on purpose here; the redraw for a changed search is in the callback
    // passed last. The object name is the one periodoAnchor looks for.
    renovarFacturacionSearchPeriodFilterBar(this, m_barraLayout, m_barra, m_buscar,
                                            {.hintCorto = QStringLiteral("Buscar cotización..."),
                                             .hintLargo = QStringLiteral("Buscar por código, cliente o estado..."),
                                             .mes = mesApiUnicoDesdeMeses(meses),
                                             .meses = meses,
                                             .onPeriodo = [this] { abrirPeriodo(); },
                                             .onBuscar = [](const QString &) {},
                                             .botonObjectName = cotsKBotonPeriodo},
                                            [this](const QString &) { reconstruir(); });
}

// Works with two keys. The first is made of cheap inputs and avoids the counting; the second is
// made of the counted results and avoids rebuilding the widgets when the figures come out the
// same.
void CotizacionesScreen::reconstruirKpi()
{
    // Card sizes by window width, from the billing list kit.
    m_medidas = facturacionKpiMedidas(KorvanTheme::windowSize(this).width());
    const FacturacionKpiMedidas &m = m_medidas;
    // The strip ignores the search: a keystroke alone counts nothing again.
    const QString entrada = QStringList{QString::number(m_listado.version()), QString::number(m_clientesVersion),
                                        QString::number(m.cardWidth), QString::number(m.cardHeight),
                                        KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l"),
                                        m_filtros.estado.value_or(QStringLiteral("-")),
                                        m_filtros.cliente.value_or(QStringLiteral("-"))}
                                .join(u'|');
    // The list version, the client version, the card size, the theme and the two filters decide
    // everything counted below. If none of them moved, the strip on screen is still right.
    if (m_kpiToolbar && entrada == m_entradaKpi)
        return;
    m_entradaKpi = entrada;
    const facets::Slice<CotizacionResumen> enPeriodo = m_listado.enPeriodo();
    const facets::Slice<CotizacionResumen> activas = m_listado.activasEnPeriodo();
    const CotizacionesKpiMetricas metricas = cotizacionesKpiMetricas(enPeriodo, activas);
    // The lambdas below may run after the screen has been destroyed, for instance when a menu
    // closes late. The guarded pointer is then null, while a plain `this` would dangle.
    const QPointer<CotizacionesScreen> self(this);
    const facets::FacetCard estado = cotizacionesEstadoKpiCard(
        activas, m_filtros.estado, [self](const QString &e) { return cotizacionEstadoChipColor(self, e).rgba(); },
        facturacionKpiDonutGray(this).rgba());
    // A quote without a client still adds an empty row, so `filas` has one entry for each active
    // quote and the client counts cover the same quotes as the state card.
    QList<FacturacionClienteFila> filas;
    filas.reserve(activas.size());
    for (const CotizacionResumen *c : activas) {
        if (c->cliente)
            filas.append(FacturacionClienteFila{c->cliente->numeroDocumento, c->cliente->nombreComercial,
                                                c->cliente->razonSocial});
        else
            filas.append(FacturacionClienteFila{});
    }
    // The names come from the client records by RUC as well as from the quotes, which is why a
    // change in the client controller has to lead to a new count.
    const FacturacionClienteKpiStats clientes =
        facturacionClienteKpiStats(filas, mapaNombreComercialPorRuc(m_bag.clientesController.items()));

    // This key collects what the cards will show: figures, filters, donut segments and client
    // counts. A value added to a card must be added here as well, or the card keeps its old
    // content when just that value changes.
    QStringList firma{QString::number(m.cardWidth), QString::number(m.cardHeight),
                      KorvanTheme::of(this).dark ? QStringLiteral("d") : QStringLiteral("l"), metricas.activas,
                      metricas.montoActivas, metricas.facturadas, m_filtros.estado.value_or(QStringLiteral("-")),
                      m_filtros.cliente.value_or(QStringLiteral("-")), QString::number(estado.n),
                      estado.leader ? estado.leader->label + QString::number(estado.leader->share) : QString()};
    for (const facets::MenuEntry &e : estado.menu)
        firma << e.value.toString();
    if (estado.segments)
        for (const facets::Segment &s : *estado.segments)
            firma << QString::number(s.color) + u'@' + QString::number(s.pct);
    for (const auto &[doc, n] : clientes.conteos)
        firma << doc + u'=' + QString::number(n) + u'=' + clientes.nombres.value(doc);
    const QString clave = firma.join(u'\n');
    // m_entradaKpi is already stored at this point, so the next call with the same input ends at
    // the first check without counting again.
    if (m_kpiToolbar && clave == m_firmaKpi)
        return;
    m_firmaKpi = clave;

    QList<QWidget *> cards;
    // Appends to `cards`, so the order of the three calls below is the order of the metrics in the
    // strip.
    const auto metrica = [&](const QString &icon, quint32 color, const QString &titulo, const QString &valor,
                             bool destacado) {
        cards << facturacionKpiGlassMetric(this, m.compact, icon, QColor::fromRgba(color), titulo, valor, m.cardWidth,
                                           m.cardHeight, destacado);
    };
    metrica(QStringLiteral("request_quote_outlined"), 0xFF1565C0, QStringLiteral("Activas"), metricas.activas, true);
    metrica(QStringLiteral("receipt_long_outlined"), 0xFF6366F1, QStringLiteral("Monto activas"), metricas.montoActivas,
            false);
    metrica(QStringLiteral("verified_outlined"), 0xFF2E7D32, QStringLiteral("Facturadas"), metricas.facturadas, true);

    // Choices reach the screen after the card's menu has closed.
    FinancialKpiDonutFilterCardFields estadoCampos =
        facturacionKpiDonutFields(estado, m.compact, m.cardWidth, m.cardHeight, false, [self](const QVariant &v) {
            if (self)
                self->onEstadoKpiChanged(cotizacionesEstadoFiltroDesdeMenu(v.toString()));
        });
    // The old strip goes in and its replacement comes back. m_kpiToolbar has to take the new
    // pointer, because the two checks above and valorMetrica work on whatever it points to.
    m_kpiToolbar = reemplazarFacturacionKpiTira(
        m_kpiToolbar, m_kpiLayout, m,
        {cards, {facturacionKpiDonutFilter(this, std::move(estadoCampos))}, clientes, m_filtros.cliente,
         [this](const std::optional<QString> &c) { onClienteKpiChanged(c); }, m_filtros.activos(),
         [this] { limpiarFiltrosKpi(); }, QStringLiteral("CotizacionesKpi")},
        this);
}

// Reads the text back from the card with this title and counts nothing, so the answer is what the
// user sees.
QString CotizacionesScreen::valorMetrica(const QString &titulo) const
{
    return facturacionKpiMetricaTexto(m_kpiToolbar, titulo, "kpiValor");
}

// Explains why no row is visible, from the broadest reason to the narrowest: nothing was loaded,
// then a KPI filter or the lack of active quotes, then the search. A search of blanks is trimmed
// and counts as none.
RecordListScreen::EmptyState CotizacionesScreen::emptyState(bool) const
{
    if (m_listado.cotizaciones().isEmpty())
        return {.page = m_sinDatos};
    if (m_buscar->text().trimmed().isEmpty())
        return {.page = m_filtros.activos() ? m_sinFiltros : m_sinActivas};
    return {.page = m_sinResultados};
}

// For the error page the current widget is the holder, so the panel inside it is returned. The
// result is null when the rows themselves are showing.
FacturacionListadoEstadoPanel *CotizacionesScreen::estadoPanel() const
{
    QWidget *current = statePages()->currentWidget();
    if (current == m_errorHolder)
        return m_errorPanel;
    for (FacturacionListadoEstadoPanel *p : {m_sinDatos, m_sinFiltros, m_sinActivas, m_sinResultados})
        if (current == p)
            return p;
    return nullptr;
}

void CotizacionesScreen::syncRows()
{
    m_model->setPdfOcupado(m_marcaPdf);
    m_model->setRecords(m_filtradas);
    const std::optional<QString> error = listError();
    // The same error text keeps the panel that is already there. m_errorMostrado remembers the
    // last text shown, so repeated redraws during one failure make no new panels.
    if (error && error != m_errorMostrado) {
        // The panel takes its texts when made: a new error makes a new one.
        m_errorMostrado = error;
        // Deleted later: its own "Reintentar" may be what is running.
        if (m_errorPanel) {
            m_errorPanel->hide();
            m_errorPanel->deleteLater();
        }
        FacturacionListadoEstadoPanel::Campos campos;
        campos.tipo = FacturacionListadoEstadoPanel::tipoDeError(error);
        campos.titulo = QStringLiteral("No se pudieron cargar las cotizaciones");
        campos.mensaje = error;
        campos.errorDetalle = error;
        campos.onReintentar = [this] { reloadList(true); };
        campos.moduloId = moduleId;
        m_errorPanel = new FacturacionListadoEstadoPanel(campos, m_errorHolder);
        m_errorHolder->layout()->addWidget(m_errorPanel);
    }
    // Last, because the cell widgets are made from the model's records and must match the rows set
    // above.
    syncCeldas();
}

// Puts the widgets for PDF, state, state change and sending over the visible table rows. It is
// called after new rows, scrolling and a change of width, so it must be cheap when a row is
// already up to date.
void CotizacionesScreen::syncCeldas()
{
    if (!m_table || m_model->rowCount() == 0)
        return;
    // Only rows in sight get their cell widgets, so a long list costs nothing until scrolled to.
    const int primera = std::max(0, m_table->rowAt(0));
    int ultima = m_table->rowAt(m_table->viewport()->height());
    // rowAt gives -1 when no row reaches the bottom of the viewport. Then up to 40 rows after the
    // first are taken, limited to the last one: 12 rows give 11 as the end, 100 rows give 40.
    if (ultima < 0)
        ultima = std::min(m_model->rowCount() - 1, primera + 40);
    const QPointer<CotizacionesScreen> self(this);
    for (int row = primera; row <= ultima && row < m_model->rowCount(); ++row) {
        // A copy, because the callbacks below keep it. The model may have new records by the time
        // a button is pressed.
        const CotizacionResumen c = m_model->recordAt(row);
        const QString id = QString::number(c.id);
        const bool pdfBusy = m_marcaPdf == id + QStringLiteral("-pdf");
        // Sending and sharing both use this mark, as "17-enviar" or "17-compartir", and both make
        // the same button busy. The dash is part of the test so that id 1 does not match a mark of
        // id 17.
        const bool envioBusy = m_marcaEnvio.startsWith(id + u'-');
        const bool estadoBusy = m_marcaEstado == c.id;
        // Sums up what the row's widgets depend on: the id, the state, whether it can be sent, the
        // three busy flags and the code. If a widget starts to show another value, that value
        // belongs in here too.
        const QString firma = id + u'|' + c.estado + u'|' + QString::number(c.puedeEnviarse) + u'|'
                              + QString::number(pdfBusy) + QString::number(envioBusy) + QString::number(estadoBusy)
                              + u'|' + c.codigoDisplay();
        const QModelIndex pdfIndex = m_model->index(row, CotizacionesListModel::Pdf);
        // The PDF cell carries the mark for the whole row, since the four widgets are made
        // together. A match therefore skips all four, which also keeps a button alive while it is
        // being used.
        if (QWidget *w = m_table->indexWidget(pdfIndex); w && w->property("firma").toString() == firma)
            continue;
        // A row without an id has no file to fetch, so it gets an empty function in place of a
        // callback.
        auto *pdf = new FacturacionArchivoTablaCelda(QStringLiteral("pdf"), c.id > 0, pdfBusy,
                                                     c.id > 0 ? std::function<void()>([self, c] {
                                                         if (self)
                                                             self->abrirPdfCotizacion(c);
                                                     })
                                                              : std::function<void()>());
        pdf->setProperty("firma", firma);
        // The table takes ownership of the widget and deletes the one it replaces, so the old
        // cells need no cleaning up here.
        m_table->setIndexWidget(pdfIndex, pdf);

        auto *chipHolder = new QWidget;
        auto *chipLayout = new QHBoxLayout(chipHolder);
        chipLayout->setContentsMargins(4, 0, 4, 0);
        chipLayout->addWidget(new CotizacionEstadoChip(c.estado), 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setIndexWidget(m_model->index(row, CotizacionesListModel::Estado), chipHolder);

        // An index widget fills its cell, so the button is wrapped in a holder that centres it.
        // celda knows about this extra level and goes through it.
        const auto centrado = [](QWidget *w) {
            auto *holder = new QWidget;
            auto *l = new QHBoxLayout(holder);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(w, 0, Qt::AlignCenter);
            return holder;
        };
        auto *estado = new CotizacionEstadoAccionButton(
            c.id, c.estado,
            [self, c](const QString &destino) {
                if (self)
                    self->cambiarEstadoCotizacion(c, destino);
            },
            estadoBusy);
        estado->setObjectName(QStringLiteral("cotizacionCambiarEstado"));
        m_table->setIndexWidget(m_model->index(row, CotizacionesListModel::CambiarEstado), centrado(estado));
        auto *enviar = new CotizacionEnviarCompartirButton(
            c, envioBusy,
            [self, c] {
                if (self)
                    self->enviarCotizacion(c);
            },
            [self, c] {
                if (self)
                    self->compartirCotizacionPdf(c);
            });
        enviar->setObjectName(QStringLiteral("cotizacionEnviarCompartir"));
        m_table->setIndexWidget(m_model->index(row, CotizacionesListModel::EnviarCompartir), centrado(enviar));
    }
    // New cells stand at the viewport's corner until the view places them.
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::QueuedConnection);
}

// Gives the working widget of a cell, or null if the row was not in sight and has none yet. The
// PDF cell stands directly in the table, so it is returned without looking inside.
QWidget *CotizacionesScreen::celda(int row, int column) const
{
    QWidget *w = m_table->indexWidget(m_model->index(row, column));
    if (!w || column == CotizacionesListModel::Pdf)
        return w;
    // The action buttons sit centred in a holder.
    const QList<QWidget *> hijos = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return hijos.isEmpty() ? w : hijos.first();
}

void CotizacionesScreen::abrirFila(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // From Pdf onwards the cells have buttons of their own. A click beside such a button must not
    // open the quote by surprise.
    if (index.column() >= CotizacionesListModel::Pdf)
        return;
    abrirCotizacion(m_model->recordAt(index.row()));
}

// Decides by position what a click on a card means. The PDF chip and the avatar open the file; the
// rest of the card opens the quote.
void CotizacionesScreen::tocarTarjeta(int row, const QPointF &pos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const CotizacionResumen c = m_model->recordAt(row);
    if (c.id <= 0)
        return;
    const QModelIndex index = m_model->index(row, CotizacionesListModel::Card);
    const QRect rect = m_cards->visualRect(index);
    const std::optional<int> chip = moduleDataMasterListChipAt(m_cards, cotsKMargenTarjeta, rect, index, pos);
    // The avatar starts after the card's left margin of 16 and the inset of the card layout. Just
    // the horizontal position is compared, so the full height of that strip counts as the avatar.
    const double avatarLeft = rect.left() + cotsKMargenTarjeta.left() + ModuleListCardLayout::insetHorizontal;
    const bool enAvatar = !chip && pos.x() >= avatarLeft && pos.x() <= avatarLeft + ModuleListCardLayout::leadingSize;
    // An empty `chip` is not equal to cotsChipPdf, so a click outside the chips falls through to
    // the avatar test. A click on the state chip opens the quote like the rest of the card.
    if (chip == cotsChipPdf || enAvatar) {
        abrirPdfCotizacion(c);
        return;
    }
    abrirCotizacion(c);
}

// Reacts to the release of the left button on a card. The event is still passed to the base class,
// so the list keeps its normal handling. The cast is valid because the event type was checked
// first.
bool CotizacionesScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_cards && watched == m_cards->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = m_cards->indexAt(mouse->position().toPoint());
            if (index.isValid())
                tocarTarjeta(index.row(), mouse->position());
        }
    }
    return RecordListScreen::eventFilter(watched, event);
}

void CotizacionesScreen::widthChanged()
{
    // Most width changes leave the card sizes as they were. m_medidas holds the sizes used last,
    // so the strip is looked at again just when the new width leads to other ones.
    if (m_kpiToolbar && !(facturacionKpiMedidas(KorvanTheme::windowSize(this).width()) == m_medidas))
        reconstruirKpi();
    syncCeldas();
}

// ---- Filters

void CotizacionesScreen::onEstadoKpiChanged(const std::optional<QString> &estado)
{
    // An empty value removes the filter. The redraw does the rest, since the filters are part of
    // the strip's key and of the row selection.
    m_filtros.estado = estado;
    reconstruir();
}

void CotizacionesScreen::onClienteKpiChanged(const std::optional<QString> &cliente)
{
    m_filtros.cliente = cliente;
    reconstruir();
}

QWidget *CotizacionesScreen::periodoAnchor() const
{
    // Searched for at each call because the button belongs to the current bar and goes away when
    // the bar is renewed.
    return m_barra ? m_barra->findChild<QWidget *>(cotsKBotonPeriodo) : nullptr;
}

// ---- Loads

QCoro::Task<void> CotizacionesScreen::loadCotizaciones()
{
    const AliveGuard alive(this);
    // Each load takes the next number. If load 1 is slow and load 2 starts meanwhile, load 1 finds
    // 2 in the counter when it returns and drops its result, so older rows cannot replace newer
    // ones.
    const quint64 generacion = ++m_cargaGeneracion;
    m_error.reset();
    using Lista = CotizacionesFacturacionRepository::CotizacionesResumenLista;
    OperationOptions opciones;
    // Only the newest load lowers the mark; the redraw below shows its end.
    opciones.busy = [this, generacion](bool on) {
        if (on || generacion == m_cargaGeneracion)
            m_loading = on;
        if (on)
            reconstruir();
    };
    CotizacionesFacturacionRepository &repository = m_bag.cotizacionesRepository;
    // The credentials are read alongside the list as a task of their own. A slow or failing read
    // neither delays the rows nor turns the load into an error.
    const std::function<QCoro::Task<Lista>()> leer = [this, &repository] {
        startDetached(leerCredenciales(), cotsKTag);
        return repository.listarCotizacionesResumenConTotal();
    };
    OperationOutcome<Lista> lista = co_await runOperation<Lista>(alive, opciones, leer);
    // A load started later decides the list.
    if (lista.stopped() || generacion != m_cargaGeneracion)
        co_return;
    // On failure the rows and the total are dropped together. listError shows the message just
    // when the list is empty, and a leftover total would describe rows that are gone.
    if (lista.failed()) {
        m_error = mensajeErrorFacturacionAmigable(cotsTextoFallo(lista.exception));
        m_listado.setCotizaciones({});
        m_total.reset();
        qWarning().noquote() << cotsKTag << "load failed:" << *m_error;
    } else {
        m_listado.setCotizaciones(std::move(lista.value->cotizaciones));
        m_total = lista.value->total;
        m_error.reset();
    }
    reconstruir();
}

// Has its own counter, separate from the list's, because the two reads finish in any order. A
// success may enable the button for new quotes, hence the redraw at the end.
QCoro::Task<void> CotizacionesScreen::leerCredenciales()
{
    const AliveGuard alive(this);
    const quint64 generacion = ++m_credencialesGeneracion;
    EmpresaRepository &empresa = m_bag.empresaRepository;
    try {
        const QJsonObject credenciales = co_await empresa.getCredencialesFiscora();
        // The screen may have been closed or a newer read started during the wait, so this is
        // checked before any member is touched.
        if (!alive || generacion != m_credencialesGeneracion)
            co_return;
        m_emision = cotizacionesEmisionDesdeCredenciales(credenciales, m_emision);
    } catch (...) {
        // The set-up keeps what it had; "Nueva cotización" says nothing of it.
        co_return;
    }
    reconstruir();
}

// ---- Opening

void CotizacionesScreen::abrirEditor(std::optional<qint64> cotizacionId)
{
    // The ids are dereferenced further down without another check. That relies on lista() being
    // true just when both branch and company are known.
    if (!m_emision.lista()) {
        MirethFeedback::error(cotsKSinAltaFiscal);
        return;
    }
    if (!m_aperturas.editor)
        return;
    const QPointer<CotizacionesScreen> self(this);
    // The callback gets true after a save and nothing when the editor was closed, and value_or
    // turns the latter into false, so closing without saving causes no reload.
    m_aperturas.editor(this, *m_emision.branchId, *m_emision.companyId, cotizacionId, m_emision.serie,
                       [self](std::optional<bool> guardado) {
                           if (self && guardado.value_or(false))
                               self->reloadList(true);
                       });
}

void CotizacionesScreen::abrirCotizacion(const CotizacionResumen &c)
{
    if (c.id <= 0)
        return;
    // The state decides where a quote opens: some states have a detail view, the others go
    // straight to the editor, which in turn needs the emission data.
    if (!cotizacionEstadoUsaVistaDetalle(c.estado)) {
        abrirEditor(c.id);
        return;
    }
    startDetached(abrirCotizacionTask(c), cotsKTag);
}

// The quote is taken by value because the coroutine outlives the caller's record, which is often a
// temporary copy from the model.
QCoro::Task<void> CotizacionesScreen::abrirCotizacionTask(CotizacionResumen c)
{
    const AliveGuard alive(this);
    if (!m_aperturas.detalle)
        co_return;
    // The flag stays on while the detail is open and is lowered after the wait. Any new exit
    // between the two must lower it as well, unless the screen is gone.
    setCoveredBySheet(true);
    co_await m_aperturas.detalle(this, c.id, c);
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    // Whatever happened in the detail, the list is read again.
    co_await loadCotizaciones();
}

// ---- Row actions

void CotizacionesScreen::abrirPdfCotizacion(const CotizacionResumen &c)
{
    if (c.id > 0)
        startDetached(archivoTask(c, false), cotsKTag);
}

void CotizacionesScreen::compartirCotizacionPdf(const CotizacionResumen &c)
{
    if (c.id > 0)
        startDetached(archivoTask(c, true), cotsKTag);
}

// Serves both opening and sharing the PDF. `compartir` chooses the mark, the function that handles
// the file and the words for a failure; the download is the same.
QCoro::Task<void> CotizacionesScreen::archivoTask(CotizacionResumen c, bool compartir)
{
    const AliveGuard alive(this);
    const QString marca = QString::number(c.id) + (compartir ? QStringLiteral("-compartir") : QStringLiteral("-pdf"));
    CotizacionesFacturacionRepository *repository = &m_bag.cotizacionesRepository;
    const qint64 id = c.id;
    const QString codigo = c.codigoDisplay();
    // Nothing is fetched yet: the download starts when the receiving function calls the loader. It
    // holds the repository pointer and the id by value, so it does not depend on the record.
    FacturacionArchivoLoader loader = [repository, id] { return repository->downloadCotizacionPdf(id); };
    std::function<QCoro::Task<void>()> work = [this, compartir, codigo, loader] {
        return compartir ? descargarComprobanteSunatEnDisco(this, QStringLiteral("pdf"), codigo, loader)
                         : abrirPreviewPdfComprobanteSunat(this, codigo, loader, codigo);
    };
    OperationOptions options;
    options.busy = [this, marca, compartir](bool on) {
        // Sharing marks the send button, opening marks the PDF cell. The two marks are separate,
        // so one row can be opening its file while another is being shared.
        QString &mark = compartir ? m_marcaEnvio : m_marcaPdf;
        // Another row's later action owns the mark now.
        if (on)
            mark = marca;
        else if (mark == marca)
            mark.clear();
        reconstruir();
    };
    options.words = [compartir](const std::exception_ptr &e) {
        return (compartir ? QStringLiteral("No se pudo descargar el PDF: ") : QStringLiteral("No se pudo abrir el PDF: "))
               + cotsTextoFallo(e);
    };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // `options` and `work` are locals of this coroutine and stay in its frame during the wait, so
    // the callbacks remain valid until the operation ends.
    co_await runOperation<void>(alive, options, work);
}

namespace {

GlassPanelPregunta cotsPreguntaAccion(const QString &objectName, const QString &icon, const QString &titulo,
                                  const QString &texto, const QString &confirmar)
{
    GlassPanelPregunta p;
    p.objectName = objectName;
    p.icon = icon;
    p.iconColor = QColor::fromRgba(0xFF1565C0);
    p.title = titulo;
    p.text = texto;
    p.confirmLabel = confirmar;
    return p;
}

} // namespace

void CotizacionesScreen::enviarCotizacion(const CotizacionResumen &c)
{
    // The button is checked here again: a quote without an id or one that may not be sent starts
    // no task and no question.
    if (c.id > 0 && c.puedeEnviarse)
        startDetached(enviarTask(c), cotsKTag);
}

// Asks first and marks the row as busy after the answer, so a question left open or declined
// leaves no trace on the list.
QCoro::Task<void> CotizacionesScreen::enviarTask(CotizacionResumen c)
{
    const AliveGuard alive(this);
    const bool si = co_await m_aperturas.preguntar(
        this, cotsPreguntaAccion(QStringLiteral("cotizacionEnviarPregunta"), QStringLiteral("send_outlined"),
                             QStringLiteral("Enviar cotización"),
                             QStringLiteral("¿Marcar ") + c.codigoDisplay() + QStringLiteral(" como enviada al cliente?"),
                             QStringLiteral("Enviar")));
    // The question can stay open for a long time. Whether the screen still exists has to be known
    // before its members are used below.
    if (!alive || !si)
        co_return;
    const QString marca = QString::number(c.id) + QStringLiteral("-enviar");
    CotizacionesFacturacionRepository *repository = &m_bag.cotizacionesRepository;
    const qint64 id = c.id;
    std::function<QCoro::Task<void>()> work = [this, repository, id] {
        return pedirAccion([repository, id] { return repository->cotizacionEnviar(id); },
                           QStringLiteral("Cotización enviada."), QStringLiteral("No se pudo enviar la cotización."));
    };
    OperationOptions options;
    // The mark is cleared if it is still this action's own. If row 17 is sending and row 20
    // starts, the mark reads "20-enviar", and the end of 17 leaves it alone.
    options.busy = [this, marca](bool on) {
        if (on)
            m_marcaEnvio = marca;
        else if (m_marcaEnvio == marca)
            m_marcaEnvio.clear();
        reconstruir();
    };
    options.words = [](const std::exception_ptr &e) { return cotsTextoFallo(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, options, work);
}

void CotizacionesScreen::cambiarEstadoCotizacion(const CotizacionResumen &c, const QString &estado)
{
    if (c.id > 0)
        startDetached(cambiarEstadoTask(c, estado), cotsKTag);
}

// Both values are copies, since `estado` arrives as a reference from the button's callback and
// would be gone after the question.
QCoro::Task<void> CotizacionesScreen::cambiarEstadoTask(CotizacionResumen c, QString estado)
{
    const AliveGuard alive(this);
    const QString etiqueta = cotizacionEstadoEtiqueta(estado);
    const bool si = co_await m_aperturas.preguntar(
        this, cotsPreguntaAccion(QStringLiteral("cotizacionEstadoPregunta"), QStringLiteral("flag_outlined"),
                             QStringLiteral("Cambiar estado"),
                             QStringLiteral("¿Marcar ") + c.codigoDisplay() + QStringLiteral(" como ") + etiqueta
                                 + QStringLiteral("?"),
                             QStringLiteral("Confirmar")));
    if (!alive || !si)
        co_return;
    CotizacionesFacturacionRepository *repository = &m_bag.cotizacionesRepository;
    const qint64 id = c.id;
    std::function<QCoro::Task<void>()> work = [this, repository, id, estado] {
        return pedirAccion([repository, id, estado] { return repository->cotizacionCambiarEstado(id, estado); },
                           QStringLiteral("Estado actualizado."), QStringLiteral("No se pudo actualizar el estado."));
    };
    OperationOptions options;
    // One optional id is enough as a mark here, as there is a single kind of state action. A later
    // action on another row takes it over, and the earlier one then does not reset it.
    options.busy = [this, id](bool on) {
        if (on)
            m_marcaEstado = id;
        else if (m_marcaEstado == id)
            m_marcaEstado.reset();
        reconstruir();
    };
    options.words = [](const std::exception_ptr &e) { return cotsTextoFallo(e); };
    options.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    co_await runOperation<void>(alive, options, work);
}

// The shared end of sending and changing state. An exception from the call passes up to
// runOperation, which reports it; a reply that says no is reported here and ends normally.
QCoro::Task<void> CotizacionesScreen::pedirAccion(std::function<QCoro::Task<QJsonObject>()> llamada, QString exito,
                                                  QString fallo)
{
    const AliveGuard alive(this);
    const QJsonObject reply = co_await llamada();
    // Throwing, not returning, keeps the surrounding operation from taking a closed screen for a
    // finished action.
    if (!alive)
        throw CancelledException();
    const CotizacionAccionRespuesta r = leerRespuestaAccionCotizacion(reply, exito, fallo, fallo);
    // A refused action changes nothing in the list, so it is left as it is and not read again.
    if (!r.exito) {
        MirethFeedback::error(r.mensaje);
        co_return;
    }
    MirethFeedback::success(r.mensaje);
    // The reload is awaited as part of the action, so the row's mark lasts until the new state has
    // been read and not just until the reply came.
    co_await loadCotizaciones();
}
