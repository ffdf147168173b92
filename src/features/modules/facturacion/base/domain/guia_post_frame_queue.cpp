#include "features/modules/facturacion/base/domain/guia_post_frame_queue.h"

#include <chrono>

GuiaPostFrameQueue::GuiaPostFrameQueue(const QObject *form, TimerSource &timers)
    : m_form(form)
    , m_timer(timers.oneShot())
{
}

void GuiaPostFrameQueue::post(std::function<void()> change)
{
    m_pending.push_back(std::move(change));
    arm();
}

void GuiaPostFrameQueue::postTwoFramesLater(std::function<void()> change)
{
    post([this, change = std::move(change)]() mutable { post(std::move(change)); });
}

void GuiaPostFrameQueue::arm()
{
    if (!m_timer->pending())
        m_timer->start(std::chrono::milliseconds(0), [this] { runRound(); });
}

void GuiaPostFrameQueue::runRound()
{
    // Locals only: a change may close the form and with it this queue.
    const AliveGuard form = m_form;
    std::deque<std::function<void()>> round;
    round.swap(m_pending);
    while (!round.empty()) {
        std::function<void()> change = std::move(round.front());
        round.pop_front();
        // The form may close inside a change: the rest of the round is dropped.
        if (!form)
            return;
        change();
    }
}
