// The power source on Linux: UPower over the system bus. Its OnBattery says
// whether the computer runs on battery; its display device (the combined
// view of the batteries it knows) gives the charge. Changes come as signals,
// which a thread of the watch's own waits for.
#include "platform/Event.h"
#include "platform/PowerSource.h"
#include "platform/linux/PollWait.h"
#include "platform/linux/SystemBus.h"

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <thread>

namespace platform
{
namespace
{
constexpr const char* kService = "org.freedesktop.UPower";
constexpr const char* kManagerPath = "/org/freedesktop/UPower";
constexpr const char* kManagerInterface = "org.freedesktop.UPower";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";

bool readBool(sd_bus* bus, const char* path, const char* interface, const char* name, bool& value)
{
    ScopedBusError error;
    // sd-bus stores a 'b' property as an int; given a bool's address it would write past its end.
    int raw = 0;
    if (sd_bus_get_property_trivial(bus, kService, path, interface, name, &error.error, 'b', &raw) < 0)
        return false;
    value = raw != 0;
    return true;
}

bool readDouble(sd_bus* bus, const char* path, const char* interface, const char* name, double& value)
{
    ScopedBusError error;
    return sd_bus_get_property_trivial(bus, kService, path, interface, name, &error.error, 'd', &value) >= 0;
}

// Built in stages: without OnBattery the result is a default status, while a missing display
// device or charge still leaves onBattery filled in and batteryKnown as it was.
PowerStatus readStatus(sd_bus* bus)
{
    PowerStatus status;
    if (!readBool(bus, kManagerPath, kManagerInterface, "OnBattery", status.onBattery))
        return {};

    ScopedBusError error;
    sd_bus_message* replyMessage = nullptr;
    const int result = sd_bus_call_method(bus, kService, kManagerPath, kManagerInterface, "GetDisplayDevice",
                                          &error.error, &replyMessage, "");
    BusMessage reply(replyMessage);
    // Points into the reply message, so reply has to stay alive until the last property of the
    // device is read.
    const char* devicePath = nullptr;
    if (result < 0 || sd_bus_message_read(reply.get(), "o", &devicePath) <= 0 || devicePath == nullptr)
        return status;

    bool present = false;
    double percent = 0.0;
    // The charge counts only when a battery is present and the value lies in 0 to 100; a NaN fails
    // both comparisons and is dropped too.
    if (readBool(bus, devicePath, kDeviceInterface, "IsPresent", present) && present
        && readDouble(bus, devicePath, kDeviceInterface, "Percentage", percent) && percent >= 0.0
        && percent <= 100.0)
    {
        status.batteryKnown = true;
        status.batteryPercent = percent;
    }
    return status;
}

struct SlotUnref
{
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using BusSlot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// A connection with two signal matches and a thread that serves it. make() sets up the matches
// before it starts the thread, and from then until the join in the destructor only that thread
// touches the bus, since an sd-bus connection must not be used by two threads at once.
class UPowerWatch final : public PowerWatch
{
public:
    static std::unique_ptr<PowerWatch> make(std::function<void()> changed)
    {
        std::string failure;
        auto bus = openSystemBus(failure);
        if (bus == nullptr)
            return nullptr;
        std::unique_ptr<UPowerWatch> watch(new UPowerWatch(std::move(bus), std::move(changed)));
        if (!watch->subscribe())
            return nullptr;
        // Started last, when nothing can fail any more. The bare pointer stays valid because the
        // destructor joins the thread before any member goes.
        watch->worker = std::thread([w = watch.get()] { w->run(); });
        return watch;
    }

    ~UPowerWatch() override
    {
        stop.signal();
        // A watch whose subscribe() failed is destroyed without ever having had a thread.
        // Otherwise changed may still be called until join() returns.
        if (worker.joinable())
            worker.join();
        // The slots go before the bus they belong to.
        propertiesSlot.reset();
        ownerSlot.reset();
    }

private:
    UPowerWatch(SystemBus busToUse, std::function<void()> changedToCall)
        : bus(std::move(busToUse)), changed(std::move(changedToCall))
    {
    }

    // Called from sd_bus_process(), so on the worker thread. changed must not destroy the watch,
    // or the destructor would join the thread it runs on. Returning 0 lets the other match see the
    // same message.
    static int onSignal(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<UPowerWatch*>(self)->changed();
        return 0;
    }

    /** Any property of UPower or of one of its devices, and UPower starting
        or going away. The matches are in place before make() returns, so a
        read() after it misses nothing. */
    bool subscribe()
    {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_match(bus.get(), &slot,
                             "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                             "path_namespace='/org/freedesktop/UPower'",
                             &onSignal, this)
            < 0)
            return false;
        propertiesSlot.reset(slot);
        slot = nullptr;
        if (sd_bus_add_match(bus.get(), &slot,
                             "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='org.freedesktop.UPower'",
                             &onSignal, this)
            < 0)
            return false;
        ownerSlot.reset(slot);
        return true;
    }

    void run()
    {
        for (;;)
        {
            // Handles at most one message per call. Messages already read into sd-bus's own queue
            // do not make the descriptor readable, so poll() is reached only once this returns 0.
            const int processed = sd_bus_process(bus.get(), nullptr);
            if (processed < 0)
                return;  // the bus went away: nothing more will be told
            if (processed > 0)
                continue;

            pollfd fds[2] = {};
            // Descriptor and events are asked for on each pass, because what sd-bus waits for
            // changes, for instance while output is still unsent.
            fds[0].fd = sd_bus_get_fd(bus.get());
            fds[0].events = static_cast<short>(sd_bus_get_events(bus.get()));
            fds[1].fd = pollDescriptor(stop);
            fds[1].events = POLLIN;
            // A time-out gives 0 and goes round again, so that sd_bus_process() can deal with the
            // limit that has passed.
            if (pollFor(fds, 2, Deadline(waitLimitMs())) < 0)
                return;
            if (fds[1].revents != 0)
                return;
        }
    }

    /** What sd-bus wants to wake up for (a reply's time limit), else forever. */
    std::uint32_t waitLimitMs()
    {
        // An absolute time in microseconds on CLOCK_MONOTONIC, not a duration, hence the
        // subtraction of that same clock's time below; UINT64_MAX means no limit.
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus.get(), &until) < 0 || until == UINT64_MAX)
            return kWaitForever;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000u
                                    + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        if (until <= nowUs)
            return 0;
        // Rounded up: 1 us left gives 1 ms and 1500 us give 2. Rounded down, the last fraction
        // would become 0 and the loop would spin until it passed.
        const std::uint64_t ms = (until - nowUs + 999u) / 1000u;
        // Capped one below kWaitForever, so that a long but finite wait is not taken for an
        // endless one.
        return ms >= kWaitForever ? kWaitForever - 1 : static_cast<std::uint32_t>(ms);
    }

    SystemBus bus;
    const std::function<void()> changed;
    BusSlot propertiesSlot, ownerSlot;
    // Manual reset, so a signal given while the thread is busy outside poll() is still there at
    // its next wait.
    Event stop{ Event::Reset::manual };
    std::thread worker;
};

class UPowerBackend final : public PowerBackend
{
public:
    // Opens a connection for this one read and closes it on return, so it can run beside a watch
    // without touching the connection its thread uses. With no bus the caller gets a default
    // status and the reason is dropped.
    PowerStatus read() override
    {
        std::string failure;
        auto bus = openSystemBus(failure);
        return bus != nullptr ? readStatus(bus.get()) : PowerStatus{};
    }

    std::unique_ptr<PowerWatch> watch(std::function<void()> changed) override
    {
        return UPowerWatch::make(std::move(changed));
    }
};
} // namespace

PowerBackend& systemPowerBackend()
{
    static UPowerBackend backend;
    return backend;
}
} // namespace platform
