/*
 * Puts a title row with a list/tree switch and the search and filter header above two
 * interchangeable views of the same filtered concepts. Both views read from the controller: the
 * list through an index source, the tree through a full set of items handed over again on each
 * change signal. The screen itself keeps the chosen view and the open tree keys, so both outlast a
 * rebuild of the tree. Opening a listed concept fetches it again before the sheet appears, and a
 * sheet that reports success ends in a reload and a toast.
 */
#include "features/modules/economicos/ui/economicos_screen.h"

#include "core/async/async.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/economico_card.h"
#include "features/modules/economicos/ui/economico_sheet.h"
#include "features/modules/economicos/ui/economico_tree_view.h"
#include "features/modules/economicos/ui/economicos_filter_header.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "core/async/alive_guard.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_screen_parts.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kEconomicosModuleId = QStringLiteral("maes_economicos");

RegisterListScreenTexts economicosTexts()
{
    RegisterListScreenTexts t;
    t.moduleId = kEconomicosModuleId;
    t.title = QStringLiteral("Económicos");
    t.titleIcon = QStringLiteral("payments_outlined");
    t.searchHint = EconomicosFilterHeader::searchHint;
    t.searchHintFull = EconomicosFilterHeader::searchHint;
    t.errorTitle = QStringLiteral("Error al cargar económicos");
    t.emptyTitle = QStringLiteral("No hay económicos");
    t.createLabel = QStringLiteral("Nuevo económico");
    return t;
}

// The active concepts that the search and filters keep, in folded-name order.
class EconomicosListSource : public IndexListSource<RegisterStore<Economico>, RegisterListSource>
{
public:
    explicit EconomicosListSource(const EconomicosController &controller)
        : IndexListSource(controller.store())
        , m_controller(controller)
    {
    }

    // Asks the controller anew on each call and parks the answer in a member, because the caller
    // gets a reference and not a copy. The next call overwrites that list, so iterators or element
    // references from an earlier call must not be kept.
    const QList<int> &shown() const override
    {
        m_shown = m_controller.activeFilteredIndices();
        return m_shown;
    }
    // The index is a position in the controller's whole item list, not a row on screen, and must
    // be in range because QList::at does not accept anything else.
    RegisterListRow rowAt(int index) const override
    {
        const Economico &e = m_controller.items().at(index);
        return {e.displayName(), {e.displayPath()}, {}};
    }

private:
    // Held by reference, so the controller has to outlive this source.
    const EconomicosController &m_controller;
    mutable QList<int> m_shown;
};

// Makes one half of the view switch. Auto-exclusion in Qt works between buttons with the same
// parent, so both halves must end up in the same frame.
QToolButton *segment(const QString &icon)
{
    auto *b = new QToolButton;
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    // The icon pixmaps have their colour baked in, so both are rendered again on a theme change.
    // With one pixmap for Off and one for On, the button changes colour when checked without any
    // further handler.
    followKorvanTheme(b, [b, icon] {
        const KorvanThemeData t = KorvanTheme::of(b);
        QIcon i;
        i.addPixmap(MaterialIcons::icon(icon, t.scheme.onSurfaceVariant).pixmap(18, 18), QIcon::Normal, QIcon::Off);
        i.addPixmap(MaterialIcons::icon(icon, t.scheme.onSecondaryContainer).pixmap(18, 18), QIcon::Normal, QIcon::On);
        b->setIcon(i);
    });
    return b;
}

} // namespace

EconomicosScreen::EconomicosScreen(EconomicosController &controller, EconomicosRepository &repository,
                                   ShellVariantNotifier *shellVariant, QWidget *parent)
    : RegisterListScreen(controller, std::make_unique<EconomicosListSource>(controller), shellVariant,
                         economicosTexts(), parent)
    , m_economicos(controller)
    , m_repository(repository)
{
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBlock(shellVariant));
    m_header = new EconomicosFilterHeader(controller, header);
    column->addWidget(m_header);
    setHeaderBlock(header);

    // Maps a view row to a record index and then to a pointer into the controller's list, or null
    // when the index falls outside it. The pointer is good only until that list changes, so it
    // should not be stored.
    listView()->setItemDelegate(new EconomicoListDelegate(
        listView(),
        [this](const QModelIndex &index) -> const Economico * {
            const int record = listModel()->recordIndexAt(index.row());
            return record >= 0 && record < m_economicos.items().size() ? &m_economicos.items().at(record) : nullptr;
        },
        listView()));

    EconomicoTreeView::Callbacks callbacks;
    // The new keys must be stored before the rebuild, since rebuildTree hands the stored set back
    // to the tree; in the other order the tree would be redrawn with the old expansion.
    callbacks.onExpandedKeysChanged = [this](const QSet<QString> &keys) {
        m_expandedKeys = keys;
        rebuildTree();
    };
    callbacks.onOpenEconomico = [this](const Economico &e) { openEconomico(e); };
    callbacks.leafBuilder = [](const Economico &e, std::function<void()> onTap, const QMargins &margin) -> QWidget * {
        return new EconomicoCard(EconomicoCardContent::of(e), std::move(onTap), margin);
    };
    m_tree = new EconomicoTreeView(std::move(callbacks));
    m_tree->setObjectName(QStringLiteral("economicos_jerarquia"));
    setSecondView(m_tree);
    // The signal reports later changes only, so the call after it fills the tree with what the
    // controller already holds.
    connect(&controller, &RegisterController::changed, this, &EconomicosScreen::rebuildTree);
    rebuildTree();
}

QWidget *EconomicosScreen::buildTitleBlock(ShellVariantNotifier *shellVariant)
{
    auto *block = new QWidget;
    auto *row = new QHBoxLayout(block);
    row->setSpacing(8);
    const bool showTitle = !shellVariant || shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title =
        KorvanModuleViews::moduleDataScreenTitle(block, QStringLiteral("payments_outlined"), QStringLiteral("Económicos"), showTitle);
    row->addWidget(title, 1);

    m_segments = new QFrame;
    m_segments->setObjectName(QStringLiteral("economicosVistaModo"));
    auto *segments = new QHBoxLayout(m_segments);
    segments->setContentsMargins(3, 3, 3, 3);
    segments->setSpacing(2);
    m_listSegment = segment(QStringLiteral("view_list_outlined"));
    m_treeSegment = segment(QStringLiteral("account_tree_outlined"));
    m_listSegment->setChecked(true);
    segments->addWidget(m_listSegment);
    segments->addWidget(m_treeSegment);
    followKorvanTheme(m_segments, [this] { styleSegments(); });
    connect(m_listSegment, &QToolButton::clicked, this, [this] { setVistaJerarquia(false); });
    connect(m_treeSegment, &QToolButton::clicked, this, [this] { setVistaJerarquia(true); });
    row->addWidget(m_segments, 0, Qt::AlignRight | Qt::AlignVCenter);

    // Runs again on theme and shell variant changes. With the title hidden, the row takes toolbar
    // padding without a bottom margin, as the filter header follows directly below in a column
    // with no spacing. Passing the block as connection context ends the connection when the block
    // is destroyed.
    const auto place = [this, block, row, title, shellVariant] {
        const bool show = !shellVariant || shellVariant->showModuleScreenTitle();
        title->setShowModuleScreenTitle(show);
        title->setVisible(show);
        if (show) {
            row->setContentsMargins(KorvanTheme::moduleScreenTitleWrapPadding(block));
        } else {
            QMargins m = KorvanTheme::moduleToolbarBlockPadding(block);
            m.setBottom(0);
            row->setContentsMargins(m);
        }
    };
    followKorvanTheme(block, place);
    if (shellVariant)
        connect(shellVariant, &ShellVariantNotifier::changed, block, place);
    relabelSegments();
    return block;
}

// The arguments fill the placeholders in ascending order, so their sequence must match the
// numbering: border, padding, text, checked background, checked text. The border rule names the
// frame's object name to keep it off other frames.
void EconomicosScreen::styleSegments()
{
    const KorvanThemeData t = KorvanTheme::of(m_segments);
    const int pad = KorvanTheme::windowWidthAtLeast(m_segments, 560) ? 14 : 10;
    m_segments->setStyleSheet(
        QStringLiteral("QFrame#economicosVistaModo { border: 1px solid %1; border-radius: 12px; }"
                       "QToolButton { border: none; border-radius: 9px; padding: 4px %2px; color: %3; }"
                       "QToolButton:checked { background: %4; color: %5; }")
            .arg(korvan_color::cssColor(t.scheme.outlineVariant))
            .arg(pad)
            .arg(korvan_color::cssColor(t.scheme.onSurfaceVariant), korvan_color::cssColor(t.scheme.secondaryContainer),
                 korvan_color::cssColor(t.scheme.onSecondaryContainer)));
}

// Picks the captions by window width. Below 420 there are icons only, with tooltips in place of
// text; from 420 to 559 the tree half reads "Árbol"; from 560 it reads "Jerarquía". At 500, for
// example, the halves read "Lista" and "Árbol".
void EconomicosScreen::relabelSegments()
{
    if (!m_listSegment)
        return;
    const bool narrowNow = !KorvanTheme::windowWidthAtLeast(this, 560);
    // Setting a stylesheet makes Qt restyle the buttons, so it is done only when the width crosses
    // 560 and not on every resize step.
    if (narrowNow != m_segmentsNarrow) {
        m_segmentsNarrow = narrowNow;
        styleSegments();
    }
    const bool labels = KorvanTheme::windowWidthAtLeast(this, 420);
    const bool narrow = !KorvanTheme::windowWidthAtLeast(this, 560);
    m_listSegment->setText(labels ? QStringLiteral("Lista") : QString());
    m_treeSegment->setText(labels ? (narrow ? QStringLiteral("Árbol") : QStringLiteral("Jerarquía")) : QString());
    m_listSegment->setToolButtonStyle(labels ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_treeSegment->setToolButtonStyle(labels ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_listSegment->setToolTip(labels ? QString() : QStringLiteral("Vista en lista"));
    m_treeSegment->setToolTip(labels ? QString() : QStringLiteral("Vista en jerarquía"));
}

void EconomicosScreen::setVistaJerarquia(bool jerarquia)
{
    m_vistaJerarquia = jerarquia;
    // setChecked does not emit clicked, so these calls cannot re-enter this method. Qt refuses to
    // uncheck the checked button of an exclusive group; it is the call passing true that moves the
    // mark, and the other then agrees with it.
    m_listSegment->setChecked(!jerarquia);
    m_treeSegment->setChecked(jerarquia);
    setShowingSecondView(jerarquia);
    syncKorvanExpertSubpantalla();
}

void EconomicosScreen::rebuildTree()
{
    if (m_tree)
        m_tree->setItems(m_economicos.activeFiltered(), m_expandedKeys);
}

bool EconomicosScreen::secondViewShowsLoadingState() const
{
    // The tree stays while a reload runs over a loaded catalogue.
    return m_economicos.loading() && m_economicos.items().isEmpty();
}

// The order decides the message: a search text wins over filters, and only with neither set is the
// user invited to add a first concept.
std::optional<QString> EconomicosScreen::emptyBodyText() const
{
    if (!m_economicos.search().isEmpty())
        return QStringLiteral("Prueba con otros términos de búsqueda");
    // An absent value and one made only of spaces both count as no filter.
    const auto set = [](const std::optional<QString> &t) { return t && !t->trimmed().isEmpty(); };
    if (m_economicos.filtroFrecuencia() != EconomicosListaFrecuenciaFiltro::todos
        || m_economicos.filtroAmbito() != EconomicosListaAmbitoFiltro::todos
        || m_economicos.filtroTransaccion() != EconomicosListaTransaccionFiltro::todos || set(m_economicos.filtroGrupo())
        || set(m_economicos.filtroGenerica()) || set(m_economicos.filtroEspecifica()))
        return QStringLiteral("No hay económicos con estos filtros. Elige otros filtros o muestra todos.");
    return QStringLiteral("Agrega uno para clasificar gastos e ingresos");
}

void EconomicosScreen::syncKorvanExpertSubpantalla()
{
    KorvanExpertContext::instance().updateSubpantalla(m_vistaJerarquia ? QStringLiteral("jerarquia")
                                                                       : QStringLiteral("lista"));
}

void EconomicosScreen::showEvent(QShowEvent *event)
{
    RegisterListScreen::showEvent(event);
    if (m_subpantallaSet)
        return;
    // Set before the timer starts, so further show events queue no second update. The update waits
    // for the event loop, by which time the screen may be hidden or destroyed; hence the guarded
    // pointer and the visibility test.
    m_subpantallaSet = true;
    QTimer::singleShot(0, this, [self = QPointer<EconomicosScreen>(this)] {
        if (self && self->isVisible())
            self->syncKorvanExpertSubpantalla();
    });
}

void EconomicosScreen::resizeEvent(QResizeEvent *event)
{
    RegisterListScreen::resizeEvent(event);
    relabelSegments();
}

// No index opens an empty sheet for a new concept; an index outside the list is ignored silently.
void EconomicosScreen::openSheet(std::optional<int> recordIndex)
{
    if (!recordIndex) {
        openSheetFor(std::nullopt);
        return;
    }
    if (*recordIndex >= 0 && *recordIndex < m_economicos.items().size())
        openEconomico(m_economicos.items().at(*recordIndex));
}

void EconomicosScreen::openEconomico(const Economico &economico)
{
    // The lambda captures nothing on purpose: the closure is gone at the end of this statement
    // while the coroutine may still be suspended, whereas parameters are copied into its frame.
    // The concept therefore travels by value, and the repository must outlive the fetch.
    QCoro::Task<void> task = [](QPointer<EconomicosScreen> self, EconomicosRepository *repository,
                                Economico listed) -> QCoro::Task<void> {
        Economico record = listed;
        try {
            record = co_await repository->getById(listed.idEconomico);
        } catch (...) {
            // The listed copy serves; no message.
            record = listed;
        }
        // After the wait the screen may have been closed or left, in which case no sheet opens.
        if (self && self->isVisible())
            self->openSheetFor(record);
    }(QPointer<EconomicosScreen>(this), &m_repository, economico);
    startDetached(std::move(task), QStringLiteral("[EconomicosScreen]"));
}

void EconomicosScreen::openSheetFor(std::optional<Economico> economico)
{
    // Read before the concept is moved into the sheet call; afterwards it could no longer tell an
    // edit from a new entry reliably.
    const bool editing = economico.has_value();
    QPointer<EconomicosScreen> self(this);
    showEconomicoSheet(this, m_economicos, std::move(economico), [self, editing](std::optional<bool> result) {
        if (!self)
            return;
        // Runs before the result is tested, so the current view is reported again after a
        // cancelled sheet too. An empty or false result then stops short of the reload.
        self->syncKorvanExpertSubpantalla();
        if (!result || !*result)
            return;
        self->reloadThenToast(Toast::success,
                              editing ? QStringLiteral("Económico actualizado") : QStringLiteral("Económico guardado"));
    });
}
