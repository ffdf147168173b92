#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

// The one-shot timer a controller restarts while a field is typed in; a
// test hands the controller one it fires by hand.
class RegisterDebounceTimer
{
public:
    virtual ~RegisterDebounceTimer() = default;
    // Replaces any pending call.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

class QtDebounceTimer final : public RegisterDebounceTimer
{
public:
    QtDebounceTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken first: the call may start the timer again.
            const std::function<void()> fire = std::move(m_fire);
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer.start(delay);
    }
    void cancel() override
    {
        m_timer.stop();
        m_fire = nullptr;
    }
    bool pending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};
