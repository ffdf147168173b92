/*
 * Shows the controller's workers as a table in wide windows and as cards in narrow ones, under a
 * toolbar with a search and two filter menus. The controller holds the rows, the search and the
 * filters; the menus and the search write to it, and its change signal leads to reflejar, which
 * refills the menus, matches the search field and refreshes the list state. One model over one
 * source feeds both views, and a click in either passes the record to the callback given at
 * construction. The RecordListScreen base gets the loading, error and empty answers through the
 * overrides here.
 */
#include "features/modules/planillas/ui/tab_trabajadores.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/record_list_source.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/planillas/domain/planilla_paneles_reglas.h"
#include "features/modules/planillas/models/modalidades_laborales.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kTagTabTrabajadores = QStringLiteral("[TabTrabajadores]");
// The order is that of the modality menu, shifted by one because "Todas" is entry 0 there:
// "planilla" is at 0 here and is entry 1 in the menu.
const QStringList kModalidades{"planilla", "recibo_honorarios", "locacion_servicios", "cas", "practicante",
                               "obra_servicio", "tiempo_parcial"};

// Builds the line under a card's title, its parts set apart by dots: the short modality label,
// document type and number, then the basic pay. A type "DNI" with number "12345678" gives "DNI
// 12345678" as the middle part.
QString subtituloTrabajador(const TrabajadorPlanilla &t)
{
    QString s = labelModalidadLaboralCorto(t.modalidadLaboral) + QStringLiteral(" · ") + t.tipoDocumento
              + QLatin1Char(' ') + t.numeroDocumento + QStringLiteral(" · ")
              + formatAppCurrency(t.remuneracionBasica, QStringLiteral("PEN"));
    // The fund is added only when the regime is exactly "AFP" and a fund is named, so a fund left
    // on a worker of another regime does not appear.
    if (t.regimenPensionario == QLatin1String("AFP") && t.afp && !t.afp->isEmpty())
        s += QStringLiteral(" · ") + planilla_reglas::afpLabel(t.afp, t.regimenPensionario);
    return s;
}

// An outlined filter button of fixed width over a drop-down menu whose
// current entry carries the check.
QPushButton *botonFiltro(QWidget *parent, const QString &nombre, const QString &icono)
{
    // Text, size and menu are not set here: medirMenus gives the first two and llenarMenu creates
    // the menu.
    auto *b = new QPushButton(parent);
    b->setObjectName(nombre);
    setKorvanStyleVariant(b, KorvanStyleVariant::outlinedButton);
    // The icon is drawn in a fixed colour, so it is set inside the theme follower to be drawn
    // again for a new theme.
    followKorvanTheme(b, [b, icono] { b->setIcon(MaterialIcons::icon(icono, KorvanTheme::of(b).scheme.onSurfaceVariant)); });
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("text-align: left;"));
    return b;
}

void llenarMenu(QPushButton *boton, const QList<std::pair<QString, bool>> &entradas, std::function<void(int)> elegir)
{
    // The menu is created on the first call, owned by the button, and reused afterwards. Each
    // later call empties it and adds the entries again, which is how the check mark moves to the
    // current choice.
    QMenu *menu = boton->menu();
    if (!menu) {
        menu = new QMenu(boton);
        boton->setMenu(menu);
    }
    menu->clear();
    for (int i = 0; i < entradas.size(); ++i) {
        QAction *a = menu->addAction(entradas[i].first);
        a->setObjectName(QStringLiteral("FiltroEntrada%1").arg(i));
        a->setIcon(entradas[i].second ? MaterialIcons::icon(QStringLiteral("check_rounded"), KorvanTheme::of(boton).scheme.primary)
                                      : QIcon());
        // The callback gets the entry's position in the list passed in, so the caller must read it
        // against that same order.
        QObject::connect(a, &QAction::triggered, boton, [elegir, i] { elegir(i); });
    }
}

} // namespace

// The context widget goes to the base and is also kept here, because cellData needs a widget to
// read the theme for the row's arrow.
TrabajadoresListModel::TrabajadoresListModel(const RecordListSourceOf<TrabajadorPlanilla> &source, QWidget *context)
    : RecordListModel<TrabajadorPlanilla>(source, Columns, defaultIdRole, context)
    , m_context(context)
{
}

QVariant TrabajadoresListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The same rule as in cellData, so the pay title sits right-aligned over its right-aligned
    // amounts.
    if (role == Qt::TextAlignmentRole)
        return int((section == Remuneracion ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The section indexes this array directly, so the titles must follow the order of the column
    // enum. Blank titles stand for columns without a heading, and a section outside the range
    // gives an empty value.
    static const char *const titulos[] = {"", "Tipo", "Nº documento", "Nombre", "Modalidad", "Fecha ingreso",
                                          "Régimen", "AFP", "Seguro", "Remuneración", "Activo", ""};
    return section >= 0 && section < Columns ? QString::fromUtf8(titulos[section]) : QVariant();
}

QVariant TrabajadoresListModel::cellData(const TrabajadorPlanilla &t, int column, int role) const
{
    // The Card column carries a whole record for the list delegate: name as title, one line below
    // it, an icon and a module id. It answers just these roles and leaves the others empty, so the
    // switch below serves the table's own columns.
    if (column == Card) {
        switch (role) {
        case Qt::DisplayRole: return t.displayName();
        case ModuleDataMasterListDelegate::BelowTitleRole: return QStringList{subtituloTrabajador(t)};
        case ModuleDataMasterListDelegate::LeadingIconRole: return QStringLiteral("person_outline");
        case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("stag_planillas");
        default: return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Tipo: return t.tipoDocumento;
        case Documento: return t.numeroDocumento;
        case Nombre: return t.displayName();
        case Modalidad: return labelModalidadLaboralCorto(t.modalidadLaboral);
        // A worker without a start date shows a dash, not an empty cell.
        case Ingreso: return t.fechaIngreso.value_or(QStringLiteral("—"));
        case Regimen: return t.regimenPensionario;
        case Afp: return planilla_reglas::afpLabel(t.afp, t.regimenPensionario);
        case Seguro: return t.tipoSeguroSalud;
        case Remuneracion: return formatAppCurrency(t.remuneracionBasica, QStringLiteral("PEN"));
        case Activo: return t.esActivo ? QStringLiteral("Sí") : QStringLiteral("No");
        default: return {};
        }
    case Qt::DecorationRole:
        // The arrow's colour is read from the context widget's theme on each request; without that
        // widget the cell has no icon.
        if (column == Abrir && m_context)
            return MaterialIcons::icon(QStringLiteral("chevron_right"), KorvanTheme::brandIconColor(m_context));
        return {};
    case Qt::ToolTipRole:
        if (column == Abrir)
            return QStringLiteral("Clic para editar");
        // The name is repeated as a tooltip so that one cut short by its column can still be read.
        if (column == Nombre)
            return t.displayName();
        return {};
    case Qt::TextAlignmentRole:
        return int((column == Remuneracion ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default: return {};
    }
}

TabTrabajadores::TabTrabajadores(PlanillasController &controller, std::function<void(const TrabajadorPlanilla &)> editar,
                                 QWidget *parent)
    : RecordListScreen(parent)
    , m_controller(controller)
    , m_editar(std::move(editar))
{
    // The callback may be empty; abrirFila checks it before each use.
    setObjectName(QStringLiteral("PlanillasTabTrabajadores"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_activos = botonFiltro(this, QStringLiteral("TrabajadoresFiltroActivos"), QStringLiteral("verified_user_outlined"));
    m_modalidad = botonFiltro(this, QStringLiteral("TrabajadoresFiltroModalidad"), QStringLiteral("badge_outlined"));
    ExpandableSearchToolbarSettings s;
    s.hintText = QStringLiteral("Buscar por documento o nombre...");
    s.expandedHintText = QStringLiteral("Buscar persona por documento o nombre...");
    // The two menus 12 apart, as one action of the toolbar.
    auto *menus = new QWidget(this);
    auto *mr = new QHBoxLayout(menus);
    mr->setContentsMargins(0, 0, 0, 0);
    mr->setSpacing(12);
    m_activos->setParent(menus);
    m_modalidad->setParent(menus);
    mr->addWidget(m_activos);
    mr->addWidget(m_modalidad);
    s.actions = {menus};
    // 720 and 48 return in medirMenus, where a window of at least 720 gives the menus the bar's
    // height of 48. Change them together.
    s.compactBreakpoint = 720;
    s.barHeight = 48;
    s.actionsGap = 12;
    m_toolbar = new QWidget(this);
    auto *tl = new QVBoxLayout(m_toolbar);
    tl->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    tl->addWidget(createSearchToolbar(s, m_toolbar));
    col->addWidget(m_toolbar);

    const auto titulo = [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateTitleStyle(w); };
    // The labels for the error detail and for the empty title and text start blank and are handed
    // over by pointer, as their words depend on the state. Only the heading "Error cargando
    // trabajadores" is fixed.
    StatePages pages;
    pages.errorText = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.errorText->setObjectName(QStringLiteral("TrabajadoresErrorText"));
    // No click is connected here; the button is handed to the base through pages.retry.
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("TrabajadoresReintentar"));
    followKorvanTheme(retry, [retry] {
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
    });
    pages.retry = retry;
    pages.error = statePage({stateIcon(QStringLiteral("error_outline"), [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                             centredThemedLabel(QStringLiteral("Error cargando trabajadores"),
                                                [](const QWidget *w) {
                                                    return KorvanModuleViews::moduleEmptyStateTitleStyle(w, KorvanTheme::of(w).scheme.error);
                                                }),
                             pages.errorText, retry},
                            {16, 8, 16});
    pages.emptyTitle = centredThemedLabel(QString(), titulo);
    pages.emptyTitle->setObjectName(QStringLiteral("TrabajadoresVacioTitulo"));
    pages.emptyBody = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.emptyBody->setObjectName(QStringLiteral("TrabajadoresVacioTexto"));
    pages.empty = statePage({stateIcon(QStringLiteral("person_outline"),
                                       [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateIconColor(w); }),
                             pages.emptyTitle, pages.emptyBody},
                            {16, 8});
    setStatePages(pages);

    // The source's lambda holds the controller, not the tab, and asks for the search text each
    // time it is called, so it follows later searches. The controller has to outlive the source.
    PlanillasController *c = &m_controller;
    m_source = std::make_unique<RecordIndexSource<TrabajadorPlanilla>>(m_controller.indiceTrabajadores(),
                                                                       [c] { return c->searchTrabajadores(); });
    // Built over *m_source, so the source must be created first. The table and the cards below
    // share this one model, and a sync of it serves both.
    m_model = new TrabajadoresListModel(*m_source, this);
    m_tabla = KorvanTableViews::moduleRecordTable(QStringLiteral("TrabajadoresTabla"), m_model, TrabajadoresListModel::Card,
                                                  {44, 72, 128, 240, 112, 120, 88, 104, 96, 136, 72}, 48, 22);
    m_tabla->horizontalHeader()->setHighlightSections(false);
    connect(m_tabla, &QTableView::clicked, this, &TabTrabajadores::abrirFila);
    auto *pagina = new QWidget;
    auto *pl = new QVBoxLayout(pagina);
    pl->setContentsMargins(16, 8, 16, 8);
    pl->addWidget(KorvanTableViews::moduleWideDataTableShell(pagina, m_tabla));
    setListView(pagina, m_model);
    m_tarjetas = KorvanListViews::moduleRecordCards(QStringLiteral("TrabajadoresTarjetas"), m_model, TrabajadoresListModel::Card);
    connect(m_tarjetas, &QListView::clicked, this, &TabTrabajadores::abrirFila);
    setSecondView(m_tarjetas);
    setSecondViewBelowWidth(tablaDesde);
    setFloatingButtonRoom(80);
    col->addWidget(listArea(), 1);

    connect(&m_controller, &PlanillasController::changed, this, &TabTrabajadores::reflejar);
    // Called once by hand, since the controller may already hold rows and filters whose change
    // signal came before the connection above.
    reflejar();
}

TabTrabajadores::~TabTrabajadores() = default;

bool TabTrabajadores::listLoading() const
{
    return m_controller.loadingTrabajadores();
}

std::optional<QString> TabTrabajadores::listError() const
{
    // With rows on screen a failed reload leaves them and says nothing here.
    if (!m_controller.trabajadores().isEmpty())
        return std::nullopt;
    return m_controller.error();
}

QString TabTrabajadores::listSearch() const
{
    return m_controller.searchTrabajadores();
}

void TabTrabajadores::setListSearch(const QString &text)
{
    m_controller.setSearchTrabajadores(text);
}

void TabTrabajadores::reloadList(bool)
{
    // The base's flag is ignored and the load is always asked for with true. It runs detached; the
    // screen follows when the controller signals a change.
    startDetached(m_controller.loadTrabajadores(true), kTagTabTrabajadores);
}

bool TabTrabajadores::loadingStateShown() const
{
    // Narrower than listLoading: during a reload with rows present this is false, so the rows stay
    // in view.
    return m_controller.loadingTrabajadores() && m_controller.trabajadores().isEmpty();
}

RecordListScreen::EmptyState TabTrabajadores::emptyState(bool) const
{
    // The service's list itself empty (under its filters) reads as an empty register.
    if (m_controller.trabajadores().isEmpty())
        return {QStringLiteral("No hay personas registradas"), QStringLiteral("Agrega personal con el botón +")};
    // Reached when the controller has workers but none is listed: with five loaded and a search
    // that matches none, this text shows instead of the empty-register one.
    return {QStringLiteral("No se encontraron resultados"), QStringLiteral("Prueba con otros filtros o términos de búsqueda")};
}

void TabTrabajadores::syncRows()
{
    m_model->sync();
}

void TabTrabajadores::reflejar()
{
    const bool vacia = m_controller.trabajadores().isEmpty();
    // The toolbar hides only when there are no rows and a load is running or an error is set. A
    // list that is merely empty keeps it, so the filters that emptied it can still be changed.
    m_toolbar->setVisible(!(vacia && (m_controller.loadingTrabajadores() || m_controller.error())));
    const bool solo = m_controller.soloActivos();
    // The label is kept as a property because medirMenus blanks the button's text in narrow
    // windows and needs the words again for the tooltip and for a later widening.
    m_activos->setProperty("etiqueta", solo ? QStringLiteral("Activos") : QStringLiteral("Todos"));
    PlanillasController *c = &m_controller;
    llenarMenu(m_activos, {{QStringLiteral("Activos"), solo}, {QStringLiteral("Todos"), !solo}},
               [c](int i) { c->setSoloActivos(i == 0); });
    const std::optional<QString> filtro = m_controller.filtroModalidad();
    m_modalidad->setProperty("etiqueta", filtro ? labelModalidadLaboralCorto(filtro) : QStringLiteral("Todas"));
    // An unset filter checks "Todas" alone, as an empty optional equals none of the modalities
    // below.
    QList<std::pair<QString, bool>> entradas{{QStringLiteral("Todas"), !filtro}};
    for (const QString &m : kModalidades)
        entradas.append({labelModalidadLaboralCorto(m), filtro == m});
    llenarMenu(m_modalidad, entradas, [c](int i) {
        // Entry 0 clears the filter and the others step back by one: entry 3 gives
        // kModalidades.at(2), "locacion_servicios".
        c->setFiltroModalidad(i == 0 ? std::nullopt : std::optional<QString>(kModalidades.at(i - 1)));
    });
    // Must follow both label properties above, since it turns them into text and tooltips.
    medirMenus();
    // The field is written only when its text differs. While the user types, the controller
    // already holds the same text, and setting it again would send the cursor to the end.
    if (searchField() && searchField()->text() != m_controller.searchTrabajadores())
        searchField()->setText(m_controller.searchTrabajadores());
    updateListState();
}

void TabTrabajadores::medirMenus()
{
    const bool ancho = KorvanTheme::windowWidthAtLeast(this, 720);
    // On a phone the two menus beside the search would not fit at their
    // widths: they keep their icon, and their label goes to the tooltip.
    const bool telefono = !KorvanTheme::windowWidthAtLeast(this, 480);
    // Three cases: from 720 up the menus are 152 and 176 wide and 48 high; from 480 to 719 they
    // are 132 and 148 wide and 52 high; below 480 both are squares of 52.
    m_activos->setFixedSize(telefono ? 52 : (ancho ? 152 : 132), ancho ? 48 : 52);
    m_modalidad->setFixedSize(telefono ? 52 : (ancho ? 176 : 148), ancho ? 48 : 52);
    for (QPushButton *b : {m_activos, m_modalidad}) {
        const QString etiqueta = b->property("etiqueta").toString();
        b->setText(telefono ? QString() : etiqueta);
        b->setToolTip(etiqueta);
    }
}

void TabTrabajadores::resizeEvent(QResizeEvent *event)
{
    RecordListScreen::resizeEvent(event);
    // Only sizes and texts depend on the width, so the menus' entries are not rebuilt on a resize.
    medirMenus();
}

void TabTrabajadores::abrirFila(const QModelIndex &index)
{
    // The column plays no part, so a click on any cell opens the row's record. An invalid index, a
    // row past the model's end or an empty callback does nothing.
    if (!index.isValid() || index.row() >= m_model->rowCount() || !m_editar)
        return;
    m_editar(m_model->recordAt(index.row()));
}
