/*
 * Runs the settings module as a stack of two widgets: the list of tiles, and a host with a back
 * bar under which one page at a time is built. Tiles and the back button all go through the route
 * setter, which tells the shell, drops the old page and builds the new one. Changes in region
 * settings or permissions refresh the list, and a permission change also closes an open page the
 * user may no longer see. The version text and the logout question used by the drivers' screen
 * live here too.
 */
#include "features/modules/ajustes/ui/ajustes_screen.h"

#include "config/build_config.h"
#include "core/async/alive_guard.h"
#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/models/ajustes_textos.h"
#include "features/modules/ajustes/ui/apariencia_screen.h"
#include "features/modules/ajustes/ui/desconfirmacion_screen.h"
#include "features/modules/ajustes/ui/notificaciones_ajustes_screen.h"
#include "features/modules/ajustes/ui/region_moneda_screen.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

// A version given in the dependencies wins as a pair; otherwise both parts come from the build's
// own constants.
QString ajustesVersionText(const AjustesDeps &deps)
{
    const std::pair<QString, QString> v =
        deps.version ? *deps.version
                     : std::pair<QString, QString>(QStringLiteral(KORVAN_APP_VERSION), QStringLiteral(KORVAN_APP_BUILD_NUMBER));
    return ajustes_textos::versionLabel(v.first, v.second);
}

namespace {

// Without a permissions notifier the answer is no, so the account holder's tiles stay hidden and
// their pages close.
bool esTitular(const PermissionsNotifier *p)
{
    return p && p->permissions().esTitular;
}

// Pages open only to the account holder.
bool soloTitular(const QString &title)
{
    // Page titles double as route keys, so the comparison is with the same constants the tiles
    // use.
    return title == AjustesScreen::notificaciones || title == AjustesScreen::desconfirmar;
}

} // namespace

AjustesScreen::AjustesScreen(QString email, std::function<QCoro::Task<void>()> onLogout,
                             std::function<void(const std::optional<QString> &)> onSubrouteChanged, AjustesDeps deps,
                             QWidget *parent)
    : QWidget(parent)
    , m_email(std::move(email))
    , m_onLogout(std::move(onLogout))
    , m_onSubrouteChanged(std::move(onSubrouteChanged))
    , m_deps(std::move(deps))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ajustesScreen"));
    // The list comes first: the stack is switched to it below, and the refresh at the end writes
    // to its tiles.
    buildList();

    m_pageHost = new QWidget(this);
    m_pageHost->setObjectName(QStringLiteral("ajustesPageHost"));
    m_pageColumn = new QVBoxLayout(m_pageHost);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    auto *bar = new QWidget(m_pageHost);
    bar->setObjectName(QStringLiteral("ajustesBackBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    barRow->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("ajustesBack"));
    back->setAccessibleName(QStringLiteral("Volver"));
    back->setToolTip(QStringLiteral("Volver"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    // Alt+Left does the same as clicking the back button.
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    connect(back, &QToolButton::clicked, this, [this] { setRoute(std::nullopt); });
    m_pageTitle = new QLabel(bar);
    m_pageTitle->setObjectName(QStringLiteral("ajustesPageTitle"));
    barRow->addWidget(back);
    barRow->addWidget(m_pageTitle, 1);
    m_pageColumn->addWidget(bar);
    followKorvanTheme(m_pageHost, [this, back] {
        const KorvanThemeData t = KorvanTheme::of(m_pageHost);
        back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back_rounded"), t.scheme.onSurface));
        t.text.titleLarge.withColor(t.scheme.onSurface).applyTo(m_pageTitle);
    });
    m_stack->addWidget(m_pageHost);
    m_stack->setCurrentWidget(m_list);

    if (m_deps.localizacion)
        connect(m_deps.localizacion, &AjustesLocalizacionNotifier::changed, this, &AjustesScreen::refresh);
    // The refresh only shows or hides tiles in the list, so an open page needs the separate guard.
    // Both run on each permission change.
    if (m_deps.permissions)
        connect(m_deps.permissions, &PermissionsNotifier::changed, this, [this] {
            refresh();
            guardPages();
        });
    refresh();
}

void AjustesScreen::buildList()
{
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("ajustesList"));
    QVBoxLayout *column = ajustesScrollPage(m_list, QStringLiteral("ajustesListScroll"));
    column->addWidget(new AjustesUserHeader(m_email, QString(), {}, m_list));
    column->addSpacing(24);
    column->addWidget(new AjustesSectionTitle(QStringLiteral("Cuenta"), m_list));
    auto *cuenta = new AjustesSettingsGroup({}, m_list);
    cuenta->addRow(new AjustesSettingsTile(QStringLiteral("dark_mode_outlined"), apariencia,
                                           QStringLiteral("Tema (claro/oscuro) y estilo de navegación"),
                                           [this] { setRoute(apariencia); }, nullptr, cuenta));
    column->addWidget(cuenta);
    column->addSpacing(24);
    column->addWidget(new AjustesSectionTitle(QStringLiteral("Configuración"), m_list));
    auto *config = new AjustesSettingsGroup({}, m_list);
    // The loading text is a placeholder: the refresh at the end of construction replaces it, with
    // or without settings.
    m_region = new AjustesSettingsTile(QStringLiteral("public_rounded"), regionMoneda, QStringLiteral("Cargando..."),
                                       [this] { setRoute(regionMoneda); }, nullptr, config);
    m_region->setObjectName(QStringLiteral("ajustesRegionTile"));
    config->addRow(m_region);
    m_notificaciones = new AjustesSettingsTile(QStringLiteral("notifications_outlined"), notificaciones,
                                               QStringLiteral("Tarjetas en Inicio, tipos y push móvil"),
                                               [this] { setRoute(notificaciones); }, nullptr, config);
    config->addRow(m_notificaciones);
    m_desconfirmar = new AjustesSettingsTile(
        QStringLiteral("undo_rounded"), desconfirmar,
        QStringLiteral("Devuelve a borrador cobros, pagos, comprobantes o gastos ya confirmados"),
        [this] { setRoute(desconfirmar); }, nullptr, config);
    config->addRow(m_desconfirmar);
    column->addWidget(config);
    column->addSpacing(24);
    QAbstractButton *logout = ajustesLogoutButton(m_list);
    connect(logout, &QAbstractButton::clicked, this,
            [this] { startDetached(handleLogout(), QStringLiteral("[Ajustes] logout:")); });
    column->addWidget(logout);
    column->addSpacing(24);
    column->addWidget(ajustesProductName(m_list));
    column->addSpacing(4);
    m_version = ajustesVersionLine(m_list);
    m_version->setText(ajustesVersionText(m_deps));
    m_version->show();
    column->addWidget(m_version);
    column->addStretch(1);
    m_stack->addWidget(m_list);
}

// Brings the list in line with the current settings and permissions. It can run any number of
// times, since it only updates existing tiles and creates the flag when there is none.
void AjustesScreen::refresh()
{
    const std::optional<AjustesLocalizacion> loc =
        m_deps.localizacion ? m_deps.localizacion->current() : std::optional<AjustesLocalizacion>();
    m_region->setSubtitle(ajustes_textos::regionSubtitle(loc));
    if (loc) {
        const QString code = loc->countryCode().trimmed().toUpper();
        // The flag is created with the first settings and reused afterwards, with only its code
        // changing. When the settings go away it is taken off the tile and the pointer cleared, so
        // the next settings create a new one.
        if (!m_flag) {
            m_flag = new AjustesCountryFlag(code, QSize(36, 26), 4);
            m_region->setTrailing(m_flag);
        }
        m_flag->setCode(code);
    } else if (m_flag) {
        m_region->setTrailing(nullptr);
        m_flag = nullptr;
    }
    const bool titular = esTitular(m_deps.permissions);
    m_notificaciones->setVisible(titular);
    m_desconfirmar->setVisible(titular);
}

// Does nothing unless the open page is reserved for the account holder and the user is not one.
// Otherwise it hides the page at once and queues the return to the list, so the page is not torn
// down in the middle of the signal or route change that led here.
void AjustesScreen::guardPages()
{
    if (!m_route || !soloTitular(*m_route) || esTitular(m_deps.permissions))
        return;
    // An empty page now; the list right after this frame.
    if (m_page)
        m_page->hide();
    // One queued return is enough: if permissions change twice before the event loop runs, the
    // second call stops here.
    if (m_guardQueued)
        return;
    m_guardQueued = true;
    // The condition is tested again because the route or the permissions may have changed in the
    // meantime. Qt drops the queued call if this screen is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        m_guardQueued = false;
        if (m_route && soloTitular(*m_route) && !esTitular(m_deps.permissions))
            setRoute(std::nullopt);
    }, Qt::QueuedConnection);
}

// Replaces whatever is open; pages are not kept, so reopening one builds it afresh. While the
// shell's callback runs, the stored route is still the old one, so the callback must rely on its
// argument.
void AjustesScreen::setRoute(const std::optional<QString> &title)
{
    // The shell learns it before the screen changes.
    if (m_onSubrouteChanged)
        m_onSubrouteChanged(title);
    m_route = title;
    // Deletion waits for the event loop, so code of the old page that is still running can finish.
    // Taking it out of the layout now makes room for the new page, and clearing the pointer keeps
    // the guard from touching the old one.
    if (m_page) {
        m_page->deleteLater();
        m_pageColumn->removeWidget(m_page);
        m_page = nullptr;
    }
    if (!title) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    m_pageTitle->setText(*title);
    m_page = buildPage(*title);
    m_pageColumn->addWidget(m_page, 1);
    m_stack->setCurrentWidget(m_pageHost);
    // Hiding the tiles does not stop a caller from passing a reserved title directly. The guard
    // therefore runs on every opening, after route and page are set, since it reads both.
    guardPages();
}

// The pages are created without a parent; adding them to the page column gives them the host as
// owner. The last return takes every title not matched above, so a new page needs its own test
// before it.
QWidget *AjustesScreen::buildPage(const QString &title)
{
    if (title == apariencia)
        return new AparienciaScreen(m_deps);
    if (title == regionMoneda)
        return new RegionMonedaScreen(m_deps);
    if (title == notificaciones)
        return new NotificacionesAjustesScreen(m_deps);
    return new DesconfirmacionScreen(m_deps);
}

QCoro::Task<void> AjustesScreen::handleLogout()
{
    QCoro::Task<void> asking = ajustesPreguntarYCerrarSesion(this, m_onLogout);
    co_await std::move(asking);
}

// The logout function is taken by value so that it survives in the coroutine while the question is
// open. The owner is only a pointer, so a guard is set on it before the first wait.
QCoro::Task<void> ajustesPreguntarYCerrarSesion(QWidget *owner, std::function<QCoro::Task<void>()> logout)
{
    const AliveGuard alive(owner);
    GlassPanelPregunta q;
    q.objectName = QStringLiteral("ajustesLogoutPregunta");
    q.icon = QStringLiteral("logout_rounded");
    q.title = QStringLiteral("Cerrar sesión");
    q.text = QStringLiteral("¿Seguro que quieres salir de tu cuenta?");
    q.confirmLabel = QStringLiteral("Salir");
    const bool si = co_await glassPanelPreguntar(owner, q);
    // The owner may have been destroyed while the question was open, so that is checked first.
    // Declining, or having no logout function, also ends here without any message.
    if (!alive || !si || !logout)
        co_return;
    OperationOptions options;
    // A failure is shown as a message rather than passed to the caller's screen: a failure worded
    // "Sin conexión" appears as "Error: Sin conexión".
    options.words = [](const std::exception_ptr &e) { return QStringLiteral("Error: ") + operationFailureText(e); };
    options.showFailure = [](const QString &text) { MirethFeedback::error(text); };
    std::function<QCoro::Task<void>()> work = logout;
    co_await runOperation<void>(alive, options, work);
}
