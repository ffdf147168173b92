#pragma once

#include <QPointer>
#include <QWidget>

class AppUpdateService;
class ForceUpdateBarrier;
class SoftUpdateBanner;

// Wraps the signed-in shell and puts the self-update in front of the user:
// shortly after its first frame it starts the process's one update check,
// then shows nothing, a floating banner for an optional update, or a barrier
// over everything for a forced one. The child stays mounted in every case.
class AppUpdateHost : public QWidget
{
    Q_OBJECT
public:
    // `service` defaults to the process-wide one; the host never disposes it.
    explicit AppUpdateHost(QWidget *child, QWidget *parent = nullptr, AppUpdateService *service = nullptr,
                           int checkDelayMs = 80);

    QWidget *child() const { return m_child; }
    SoftUpdateBanner *banner() const { return m_banner; }
    ForceUpdateBarrier *barrier() const { return m_barrier; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeBanner();
    void startCheck();

    AppUpdateService *m_service;
    int m_checkDelayMs;
    bool m_firstFrameSeen = false;
    bool m_childBlocked = false;
    QPointer<QWidget> m_child;
    SoftUpdateBanner *m_banner;
    ForceUpdateBarrier *m_barrier;
};
