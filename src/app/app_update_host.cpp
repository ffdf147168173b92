#include "app/app_update_host.h"

#include "app/update_dialogs.h"
#include "core/async/async.h"
#include "services/app_update/app_update_service.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kBannerInset = 12;
} // namespace

AppUpdateHost::AppUpdateHost(QWidget *child, QWidget *parent, AppUpdateService *service, int checkDelayMs)
    : QWidget(parent), m_service(service ? service : &AppUpdateService::instance()), m_checkDelayMs(checkDelayMs),
      m_child(child), m_banner(new SoftUpdateBanner(this)), m_barrier(new ForceUpdateBarrier(this))
{
    setObjectName(QStringLiteral("AppUpdateHost"));
    if (m_child)
        m_child->setParent(this);
    m_banner->hide();
    m_barrier->hide();
    // The banner is placed by hand: follow its content when that grows or shrinks.
    m_banner->installEventFilter(this);

    AppUpdateService *svc = m_service;
    auto install = [svc] { startDetached(svc->downloadAndInstall(), QStringLiteral("[AppUpdate]")); };
    connect(m_banner, &SoftUpdateBanner::updateRequested, this, install);
    connect(m_barrier, &ForceUpdateBarrier::updateRequested, this, install);
    connect(m_banner, &SoftUpdateBanner::dismissRequested, this, [svc] { svc->dismissSoftUpdate(); });

    connect(m_service, &AppUpdateService::kindChanged, this, &AppUpdateHost::refresh);
    connect(m_service, &AppUpdateService::manifestChanged, this, &AppUpdateHost::refresh);
    connect(m_service, &AppUpdateService::downloadingChanged, this, &AppUpdateHost::refresh);
    connect(m_service, &AppUpdateService::progressChanged, this, &AppUpdateHost::refresh);
    connect(m_service, &AppUpdateService::statusMessageChanged, this, &AppUpdateHost::refresh);
    // A host made later in the run shows the verdict already known.
    refresh();
    // The glass shows the shell beneath in the theme in force; the shell
    // takes its new palette after the host hears of it, so capture once it has.
    followKorvanTheme(this, [this] { QTimer::singleShot(0, this, &AppUpdateHost::placeBanner); });
}

QSize AppUpdateHost::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize AppUpdateHost::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

void AppUpdateHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // The zero timer runs once the first frame has been painted; the check
    // waits a little more so that frame is never delayed. Both die with the host.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(m_checkDelayMs, this, &AppUpdateHost::startCheck); });
}

void AppUpdateHost::startCheck()
{
    if (!isVisible())
        return;
    startDetached(m_service->checkForUpdate(), QStringLiteral("[AppUpdate]"));
}

void AppUpdateHost::refresh()
{
    const std::optional<AppVersionManifest> &manifest = m_service->manifest();
    const AppUpdateKind kind = m_service->kind();
    const bool force = manifest && kind == AppUpdateKind::force;
    const bool soft = manifest && kind == AppUpdateKind::soft;
    if (manifest) {
        const UpdateOfferState state{*manifest, m_service->downloading(), m_service->progress(),
                                     m_service->statusMessage()};
        if (force)
            m_barrier->setState(state, m_service->localVersionName(), m_service->localVersionCode());
        if (soft)
            m_banner->setState(state);
    }

    // Under the barrier the shell keeps its state but takes no input at all,
    // the keyboard included.
    if (m_child && force != m_childBlocked) {
        m_child->setEnabled(!force);
        m_childBlocked = force;
    }
    m_barrier->setVisible(force);
    if (force) {
        m_barrier->setGeometry(rect());
        m_barrier->raise();
        if (!m_barrier->hasFocus() && !m_barrier->updateButton()->hasFocus())
            m_barrier->setFocus();
    }
    m_banner->setVisible(soft);
    if (soft) {
        m_banner->raise();
        placeBanner();
    }
}

void AppUpdateHost::placeBanner()
{
    if (!m_banner->isVisible())
        return;
    m_banner->applyLayoutClass();
    const int width = std::max(0, this->width() - 2 * kBannerInset);
    const int height = m_banner->heightForWidth(width);
    const QRect area(kBannerInset, this->height() - kBannerInset - height, width, height);
    m_banner->setGeometry(area);
    if (m_child && width > 0 && height > 0) {
        // The glass shows a blur of the shell beneath it.
        const QRect under = area.translated(-m_child->pos());
        m_banner->setBackdrop(frostedBackdrop(m_child->grab(under).toImage()));
    }
}

bool AppUpdateHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_banner && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &AppUpdateHost::placeBanner);
    return QWidget::eventFilter(watched, event);
}

void AppUpdateHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    m_barrier->setGeometry(rect());
    placeBanner();
}
