#include "wireless/RTXHidDeviceThread.h"

#include "rtx/gf/GfTimer.h"
#include "rtx/gf/GfTrace.h"
#include "wireless/RTXDeviceManager.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int ownEvents = 2;  // stopEvent and changeEvent lead every wait
} // namespace

RTXHidDeviceThread::RTXHidDeviceThread() : juce::Thread ("RTX HID Device Thread")
{
    addListener (this);
}

RTXHidDeviceThread::~RTXHidDeviceThread()
{
    stopThread (RTXDeviceManager::stopWaitMs);
    removeListener (this);
}

void RTXHidDeviceThread::addWaitEvent (GfEventHandle event, GfEventCallback callback)
{
    {
        const std::lock_guard<std::mutex> hold (table->lock);

        if (table->count < maxWaitEvents)
            table->entries[table->count++] = { event, callback, 0 };
    }
    changeEvent.signal();
}

void RTXHidDeviceThread::removeWaitEvent (GfEventHandle event)
{
    {
        const std::lock_guard<std::mutex> hold (table->lock);

        for (int i = 0; i < table->count; ++i)
        {
            if (table->entries[i].event != event)
                continue;

            for (int k = i + 1; k < table->count; ++k)
                table->entries[k - 1] = table->entries[k];

            table->entries[--table->count] = {};
            break;
        }
    }
    changeEvent.signal();
}

std::vector<GfEventHandle> RTXHidDeviceThread::getWaitEvents() const
{
    const std::lock_guard<std::mutex> hold (table->lock);
    std::vector<GfEventHandle> events;

    for (int i = 0; i < table->count; ++i)
        events.push_back (table->entries[i].event);

    return events;
}

void RTXHidDeviceThread::exitSignalSent()
{
    // Wakes the wait at once instead of at its next time-out.
    stopEvent.signal();
}

void RTXHidDeviceThread::deliver (const std::shared_ptr<Table>& table, GfEventHandle event)
{
    Registration found {};
    {
        const std::lock_guard<std::mutex> hold (table->lock);

        for (int i = 0; i < table->count && found.callback == nullptr; ++i)
            if (table->entries[i].event == event)
                found = table->entries[i];
    }

    // Without the table lock: the callback takes the framework lock, and the
    // framework may register or unregister events while holding it.
    if (found.callback != nullptr)
        found.callback (event, 0, found.context);
}

void RTXHidDeviceThread::run()
{
    // Only raw mail lines and the unnamed output bit stay switched on; stamps
    // show no deltas.
    GfTraceFlags.output &= 0x28;
    GfTraceFlags.stamp &= static_cast<std::uint8_t> (~TRACE_DELTA_TIME);
    GfTraceMaxFileSize = 0x100000;

    RTXDeviceManager::installHostHooks();
    GfInitialize();
    GfTimerTick();

    for (;;)
    {
        if (threadShouldExit())
            break;

        platform::Event* waitSet[ownEvents + maxWaitEvents] = { &stopEvent, &changeEvent };
        int count = ownEvents;
        {
            const std::lock_guard<std::mutex> hold (table->lock);

            for (int i = 0; i < table->count; ++i)
                waitSet[count++] = static_cast<platform::Event*> (table->entries[i].event);
        }

        const std::uint32_t timeout = juce::jmin (GfTimerNextDue(), maxWaitMs);

        if (onWait)
            onWait (count, timeout);

        int signalled = platform::waitAny (waitSet, count, timeout);

        // A registered event the platform refuses must not turn the loop into
        // a spin: wait on the thread's own events for the time-out instead.
        if (signalled == platform::kWaitFailed)
            signalled = platform::waitAny (waitSet, ownEvents, timeout);

        if (onWoken)
            onWoken (signalled);

        if (signalled == 0)
            break;

        if (signalled < ownEvents)
            continue;

        auto* event = waitSet[signalled];
        event->reset();

        juce::MessageManager::callAsync ([shared = table, event] { deliver (shared, event); });
    }

    // Also after a stop request through stopEvent: the framework must not
    // outlive the thread that runs it.
    GfShutdown();
}
