#pragma once

#include "core/async/alive_guard.h"
#include "core/time/timers.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>

// A guide form's "after this frame" changes: closures run in the order they
// were posted, on a zero-delay one-shot of the app timers, and only while the
// form lives. A closure posted while the queue runs waits for the next round.
// Destroying the queue (with its form) drops what is still pending.
class GuiaPostFrameQueue
{
public:
    explicit GuiaPostFrameQueue(const QObject *form, TimerSource &timers = appTimers());
    GuiaPostFrameQueue(const GuiaPostFrameQueue &) = delete;
    GuiaPostFrameQueue &operator=(const GuiaPostFrameQueue &) = delete;

    void post(std::function<void()> change);
    // Two rounds later: the closure is posted again once when its first round comes.
    void postTwoFramesLater(std::function<void()> change);
    int pendingCount() const { return int(m_pending.size()); }

private:
    void arm();
    void runRound();

    AliveGuard m_form;
    std::unique_ptr<OneShotTimer> m_timer;
    std::deque<std::function<void()>> m_pending;
};
