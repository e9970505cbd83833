#pragma once
// The worker thread of the wireless path. It starts the component framework,
// waits on the transport's events on the framework's behalf, and shuts the
// framework down when asked to stop. It does no framework work beyond that:
// whenever a registered event is signalled it hands a call of that event's
// callback to the message thread, where mail delivery, the update engine and
// the framework timers run.
#include "platform/Event.h"
#include "rtx/gf/GfFramework.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class RTXHidDeviceThread final : public juce::Thread,
                                 private juce::Thread::Listener
{
public:
    /** Registrations beyond this many are dropped. */
    static constexpr int maxWaitEvents = 10;
    /** The longest wait: bounds the reaction to a stop request and the polling of framework timers. */
    static constexpr std::uint32_t maxWaitMs = 100;

    RTXHidDeviceThread();
    /** Stops the thread (waiting up to 500 ms). */
    ~RTXHidDeviceThread() override;

    /** Adds an event to the wait with its callback (context 0); the eleventh
        and later are dropped. Any thread. */
    void addWaitEvent (GfEventHandle event, GfEventCallback callback);

    /** Removes the first registration of the event, keeping the order of the
        others. Any thread. */
    void removeWaitEvent (GfEventHandle event);

    /** The registered events, in registration order. */
    std::vector<GfEventHandle> getWaitEvents() const;

    /** Told on this thread before every wait: how many events it waits on and
        its time-out in milliseconds. Set before the thread starts. */
    std::function<void (int eventCount, std::uint32_t timeoutMs)> onWait;

    /** Told on this thread after every wait: the place in the wait of the
        event that ended it (0 is the stop request), or a negative
        platform::kWait... result. Set before the thread starts. */
    std::function<void (int signalled)> onWoken;

    void run() override;

private:
    struct Registration
    {
        GfEventHandle event;
        GfEventCallback callback;
        std::uintptr_t context;
    };

    /** Shared with the calls posted to the message thread, which may run
        after the thread object has gone. */
    struct Table
    {
        mutable std::mutex lock;
        std::uint16_t count = 0;
        Registration entries[maxWaitEvents] {};
    };

    /** Runs on the message thread: the event's callback, if it is still registered. */
    static void deliver (const std::shared_ptr<Table>& table, GfEventHandle event);

    void exitSignalSent() override;

    platform::Event stopEvent { platform::Event::Reset::manual };
    platform::Event changeEvent { platform::Event::Reset::automatic };
    std::shared_ptr<Table> table { std::make_shared<Table>() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTXHidDeviceThread)
};
