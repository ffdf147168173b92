/*
 * Lists an organisation's roles with two counters and opens the editor when a role is tapped. One
 * request fills m_response, and the tiles, the counters, the module catalogue and the editor's
 * presets are all derived from that answer. The screen stacks three pages for waiting, error and
 * content, and refresh() picks one from m_loading and m_error. When the editor reports a change,
 * reloadAndNotify() loads the list again and then tells the owner through m_onChanged.
 */
#include "features/modules/empresa/ui/roles_app_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/empresa/ui/roles_ui_catalog.h"
#include "features/modules/empresa/ui/rol_editor_sheet.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_list_card.h"
#include "widgets/module_sheets.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A counter: the label above the value, both in the primary colour.
QWidget *statChip(const QString &label, int value, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("rolesStatChip"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    // Captured by copy in the style functions below, since the labels keep those after this
    // function has returned.
    auto primary = [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; };
    column->addWidget(acceso_ui::label(label, [primary](const QWidget *w) {
        return KorvanTheme::of(w).text.labelSmall.withSize(11).withWeight(600).withColor(primary(w));
    }, box));
    auto *number = acceso_ui::label(QString::number(value), [primary](const QWidget *w) {
        return KorvanTheme::of(w).text.titleMedium.withWeight(700).withColor(primary(w));
    }, box);
    number->setObjectName(QStringLiteral("rolesStatValue"));
    column->addWidget(number);
    const QColor p = KorvanTheme::of(parent).scheme.primary;
    // QLabel derives from QFrame, so the rule names the box by its object name; a plain QFrame
    // rule would also draw a border around both labels. HexArgb keeps the alpha in the colour
    // text, which the default format of name() leaves out.
    box->setStyleSheet(QStringLiteral("QFrame#rolesStatChip{background:%1;border:1px solid %2;border-radius:10px}")
                           .arg(acceso_ui::withAlpha(p, 0.10).name(QColor::HexArgb), acceso_ui::withAlpha(p, 0.28).name(QColor::HexArgb)));
    return box;
}

// The body of a role tile; a tap opens the editor.
class RoleTile : public QWidget
{
public:
    // The whole tile is drawn from the role passed in and keeps no copy of it; a changed role
    // appears when rebuildContent() makes new tiles.
    RoleTile(const QJsonObject &r, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("rolesRoleTile"));
        setCursor(Qt::PointingHandCursor);
        const QString nombre = rol::nombre(r);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto *square = new QWidget(this);
        square->setFixedSize(40, 40);
        // The first colour of the role's gradient serves twice: solid for the icon and at 22%
        // opacity for the square behind it.
        const QColor start = RolesUiCatalog::roleGradient(parent, nombre).first;
        square->setObjectName(QStringLiteral("rolesRoleIconBox"));
        square->setStyleSheet(QStringLiteral("QWidget#rolesRoleIconBox{background:%1;border-radius:10px}")
                                  .arg(acceso_ui::withAlpha(start, 0.22).name(QColor::HexArgb)));
        auto *iconRow = new QHBoxLayout(square);
        // Margins of 10 on both sides leave 40 - 2 × 10 = 20 pixels, exactly the size of the icon.
        // Change the three numbers together.
        iconRow->setContentsMargins(10, 10, 10, 10);
        iconRow->addWidget(new ThemedIconView(RolesUiCatalog::roleIcon(nombre), 20,
                                              [start](const QWidget *) { return start; }, square));
        row->addWidget(square, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = acceso_ui::label(nombre, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.titleSmall.withWeight(600).withColor(t.scheme.onSurface);
        }, this);
        title->setWordWrap(false);
        texts->addWidget(title);
        auto *sub = acceso_ui::label(RolesAppScreen::tileSubtitle(r), acceso_ui::bodySmallMuted(), this);
        sub->setObjectName(QStringLiteral("rolesRoleSubtitle"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // The lock is only a mark: a system role still opens the editor, which then offers no
        // delete button.
        if (rol::esSistema(r)) {
            auto *lock = new ThemedIconView(QStringLiteral("lock_outline"), 18, [](const QWidget *w) {
                return KorvanTheme::of(w).scheme.onSurfaceVariant;
            }, this);
            lock->setObjectName(QStringLiteral("rolesRoleLock"));
            row->addWidget(lock, 0, Qt::AlignVCenter);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the tile, so the user can cancel it by
        // dragging away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Builds the three pages once; later loads replace only what is inside m_content. The connection
// is also kept in m_conexion because each editor needs it to build its own API object.
RolesAppScreen::RolesAppScreen(acceso_ui::Conexion conexion, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_conexion(conexion)
    , m_api(conexion.baseUrl, conexion.getToken, conexion.getOrgId)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("rolesAppScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    auto *loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new CircularProgressIndicator(28, 3, loadingPage), 0, Qt::AlignCenter);
    // The order in which pages are added is their index, and refresh() relies on it: 0 for
    // waiting, 1 for the error, 2 for the content.
    m_pages->addWidget(loadingPage);

    auto *errorPage = new QWidget;
    auto *errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setSpacing(12);
    m_errorText = acceso_ui::label(QString(), [](const QWidget *w) {
        return KorvanTheme::of(w).text.bodyMedium.withColor(KorvanTheme::of(w).scheme.onSurface);
    }, errorPage);
    m_errorText->setObjectName(QStringLiteral("rolesError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    QPushButton *retry = acceso_ui::button(QStringLiteral("refresh"), QStringLiteral("Reintentar"), true, errorPage);
    retry->setObjectName(QStringLiteral("rolesReintentar"));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(load(), QStringLiteral("[Roles]")); });
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    m_pages->addWidget(errorPage);

    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(8);
    m_pages->addWidget(m_content);

    // Puts the pages in a defined state before the first request starts.
    refresh();
    startDetached(load(), QStringLiteral("[Roles]"));
}

// An editor that is still open goes away with the screen. deleteLater() leaves the deletion to the
// event loop, so sheet code that is still running can return first.
RolesAppScreen::~RolesAppScreen()
{
    if (m_sheet)
        m_sheet->deleteLater();
}

// Builds a new list from the stored answer on each call, and gives an empty one before the first
// answer arrives.
QList<QJsonObject> RolesAppScreen::roles() const
{
    return m_response ? rol::objetos(m_response->value(QStringLiteral("roles"))) : QList<QJsonObject>{};
}

// Feeds both the counter of modules and the selector inside the editor.
QList<QJsonObject> RolesAppScreen::catalogo() const
{
    return m_response ? rol::objetos(m_response->value(QStringLiteral("modulos_catalogo"))) : QList<QJsonObject>{};
}

// Joins two or three parts: a role with 3 modules that may confirm ends in "3 módulos · confirma".
// A missing or non-array "modulos" counts as 0.
QString RolesAppScreen::tileSubtitle(const QJsonObject &r)
{
    QStringList parts{RolesUiCatalog::roleSubtitle(rol::nombre(r)),
                      QStringLiteral("%1 módulos").arg(r.value(QStringLiteral("modulos")).toArray().size())};
    if (rol::puedeConfirmar(r))
        parts << QStringLiteral("confirma");
    return parts.join(QStringLiteral(" · "));
}

// Used for the first load, for the retry button and after a change in the editor. The old error is
// cleared and the waiting page shown before the request goes out.
QCoro::Task<void> RolesAppScreen::load()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    refresh();
    // Named so that the callable stays alive in this coroutine's frame until the request has
    // finished.
    const std::function<QCoro::Task<QJsonObject>()> listar = [this] { return m_api.listar(); };
    const OperationOptions options{.words = operationFriendlyText};
    OperationOutcome<QJsonObject> leido = co_await runOperation<QJsonObject>(alive, options, listar);
    // The screen may have been destroyed during the wait, so this check must come before any
    // member is touched.
    if (!alive)
        co_return;
    // The previous answer stays on a failure, but the error is what shows.
    m_error = leido.failed() ? std::optional<QString>(leido.error) : std::nullopt;
    if (leido.done()) {
        m_response = std::move(leido.value);
        // Rebuilt while the waiting page still covers it, so the user does not see the content
        // half made.
        rebuildContent();
    }
    // Must be cleared before refresh(), which would otherwise stay on the waiting page.
    m_loading = false;
    refresh();
}

// An empty role opens the form for a new one. Nothing happens while a sheet is already open, or
// before the first answer, when there is no catalogue to choose from.
void RolesAppScreen::openEditor(const std::optional<QJsonObject> &rol)
{
    if (m_sheet || !m_response)
        return;
    QPointer<RolesAppScreen> self(this);
    m_sheet = showRolEditorSheet(this, m_conexion, catalogo(), RolPreset::fromRoles(roles()), rol,
                                 [self](std::optional<bool> result) {
                                     // Cancelling gives nullopt, which value_or turns into false,
                                     // so only a real change triggers a reload. The QPointer
                                     // covers a screen destroyed before the editor answers.
                                     if (!self || !result.value_or(false))
                                         return;
                                     startDetached(self->reloadAndNotify(), QStringLiteral("[Roles]"));
                                 });
}

// The owner is told after the reload, and also when the reload fails, because the change to the
// role had already gone through. load() can outlast the screen, hence a guard of its own here.
QCoro::Task<void> RolesAppScreen::reloadAndNotify()
{
    const AliveGuard alive(this);
    co_await load();
    if (alive && m_onChanged)
        m_onChanged();
}

void RolesAppScreen::rebuildContent()
{
    // takeAt() only removes the item from the layout, and deleting an item does not delete its
    // widget, so both are deleted here. Leaving out the widget would keep the old tiles as
    // children of m_content.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_contentLayout->addWidget(acceso_ui::label(QStringLiteral("Roles y permisos"), acceso_ui::titleSmallWeight(700), m_content));
    m_contentLayout->addWidget(acceso_ui::label(
        QStringLiteral("Define los módulos de cada rol. Los usuarios secundarios tienen acceso únicamente según su rol; "
                       "al guardar, todos los miembros de ese rol reciben el cambio."),
        acceso_ui::bodySmallMuted(), m_content));
    auto *stats = new QWidget(m_content);
    auto *statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(0, 4, 0, 4);
    statsRow->setSpacing(8);
    const QList<QJsonObject> rs = roles();
    statsRow->addWidget(statChip(QStringLiteral("Roles"), int(rs.size()), stats), 1);
    statsRow->addWidget(statChip(QStringLiteral("Módulos"), int(catalogo().size()), stats), 1);
    m_contentLayout->addWidget(stats);
    for (const QJsonObject &r : rs) {
        // The role is captured by copy because the list is local and gone by the time of the tap.
        auto *tile = new RoleTile(r, [this, r] { openEditor(r); }, m_content);
        m_contentLayout->addWidget(KorvanListViews::moduleListCard(m_content, tile, QMargins()));
    }
}

// Waiting wins over an error, and an error over content: after a failed reload m_loading is false
// and m_error is set, which gives page 1 even if an older answer is still stored. Call it after
// each change to either member.
void RolesAppScreen::refresh()
{
    m_pages->setCurrentIndex(m_loading ? 0 : (m_error ? 1 : 2));
    m_errorText->setText(m_error.value_or(QString()));
    emit stateChanged();
}
