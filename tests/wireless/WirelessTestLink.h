#pragma once
// A stand-in for the radio's HID transport: a driver record whose mails go
// straight to a virtual Skylet. Its device events and received mails reach
// the framework the way the transport's do: it registers two events with the
// device thread in its init entry, the device side signals them from any
// thread, and the callbacks that the device thread hands to the message
// thread report presence and deliver the mails. Everything between the
// reports and the mails (HID slicing, report I/O, arrival detection) is left
// out on purpose, so that the manager, the thread and the engine path can be
// tested on their own.
#include "platform/Event.h"
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"
#include "sim/VirtualSkylet.h"
#include "wireless/TarnUpdater.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace wirelesstest
{
class TestLink final
{
public:
    static TestLink& get()
    {
        static TestLink link;
        return link;
    }

    static GfDriverClass& driver()
    {
        static GfDriverClass record = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof (GfDriverClass), "TestLinkDriver",
                                          0x100, sizeof (GfDriverClass), &TestLink::init, &TestLink::exit, 0, {} },
                                        0, &TestLink::transmit, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID,
                                        nullptr, nullptr };
        return record;
    }

    /** The program's classes with this driver in place of the HID transport. */
    static GfClassDescriptor* const* registry()
    {
        static GfClassDescriptor* const table[] = { &driver().common, &GfApiTrace.common, &GfFwu.component.common,
                                                    &TarnUpdater.common, nullptr };
        return table;
    }

    /** The device behind the link (not owned). Set while nothing is plugged. */
    void attach (sim::VirtualSkylet* device)
    {
        skylet = device;
        if (device != nullptr)
            device->setSender ([this] (std::uint8_t task, const std::uint8_t* mail, std::size_t length)
                               { fromDevice (task, mail, length); });
    }

    /** The module is plugged in or pulled out; any thread. */
    void plug() { setWanted (true); }
    void unplug() { setWanted (false); }

    /** Signals the received-mails event without a mail (to count callbacks). */
    void signalReceivedEvent()
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (received != nullptr)
            received->signal();
    }

    bool eventsRegistered() const { return registered.load(); }
    platform::Event* receivedEvent() const { return received.get(); }
    platform::Event* deviceEvent() const { return device.get(); }
    int receivedCallbacks() const { return receivedCalls.load(); }
    /** Mails the host sent, as payloads. */
    std::vector<std::vector<std::uint8_t>> sentMails() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return sent;
    }

private:
    TestLink() = default;

    void setWanted (bool present)
    {
        const std::lock_guard<std::mutex> hold (lock);
        wanted = present;
        if (! present)
            inbox.clear();
        if (device != nullptr)
            device->signal();
    }

    void fromDevice (std::uint8_t task, const std::uint8_t* mail, std::size_t length)
    {
        const std::lock_guard<std::mutex> hold (lock);
        inbox.push_back ({ task, std::vector<std::uint8_t> (mail, mail + length) });
        if (received != nullptr)
            received->signal();
    }

    // --- Driver entries (framework lock held) -----------------------------------

    static void init (GfClassDescriptor*)
    {
        TestLink& link = get();
        {
            const std::lock_guard<std::mutex> hold (link.lock);
            link.received = std::make_unique<platform::Event> (platform::Event::Reset::manual);
            link.device = std::make_unique<platform::Event> (platform::Event::Reset::manual);
            link.present = false;
            if (link.wanted)
                link.device->signal();
        }
        GfAddWaitEventHook (link.received.get(), &TestLink::onReceived);
        GfAddWaitEventHook (link.device.get(), &TestLink::onDevice);
        link.registered = true;
    }

    static void exit (GfClassDescriptor*)
    {
        TestLink& link = get();
        GfRemoveWaitEventHook (link.received.get());
        GfRemoveWaitEventHook (link.device.get());
        link.registered = false;
        if (link.present)
        {
            link.present = false;
            GfDriverPresence (&driver(), GF_DEVICE_ABSENT);
        }
        const std::lock_guard<std::mutex> hold (link.lock);
        link.received.reset();
        link.device.reset();
        link.inbox.clear();
    }

    static std::uint8_t transmit (GfClassDescriptor*, GfMailHeader* mail)
    {
        TestLink& link = get();
        if (! link.present || link.skylet == nullptr)
            return 1;
        const std::uint8_t* payload = GfMailPayload (mail);
        {
            const std::lock_guard<std::mutex> hold (link.lock);
            link.sent.emplace_back (payload, payload + mail->length);
        }
        link.skylet->receiveFromHost (mail->destinationTask, payload, mail->length);
        return 1;
    }

    // --- Event callbacks (message thread) -----------------------------------------

    /** Holds the framework lock, as the transport's callbacks do: the exit
        entry runs under it, so the link cannot go away during a callback. */
    struct FrameworkLock
    {
        FrameworkLock() { GfLock(); }
        ~FrameworkLock() { GfUnlock(); }
    };

    static void onDevice (GfEventHandle event, std::uintptr_t, std::uintptr_t)
    {
        const FrameworkLock framework;
        TestLink& link = get();
        if (event != link.device.get())
            return;  // unregistered while the call was on its way
        link.device->reset();
        bool want;
        {
            const std::lock_guard<std::mutex> hold (link.lock);
            want = link.wanted;
        }
        if (want == link.present)
            return;
        link.present = want;
        GfDriverPresence (&driver(), want ? GF_DEVICE_PRESENT : GF_DEVICE_ABSENT);
    }

    static void onReceived (GfEventHandle event, std::uintptr_t, std::uintptr_t)
    {
        const FrameworkLock framework;
        TestLink& link = get();
        if (event != link.received.get())
            return;
        ++link.receivedCalls;
        link.received->reset();
        // What has arrived by now; answers to these mails come with the next signal.
        std::deque<std::pair<std::uint8_t, std::vector<std::uint8_t>>> mails;
        {
            const std::lock_guard<std::mutex> hold (link.lock);
            mails.swap (link.inbox);
        }
        for (auto& mail : mails)
            if (link.present)
                GfMailDeliver (mail.first, mail.second.data(), static_cast<std::uint16_t> (mail.second.size()));
    }

    mutable std::mutex lock;  // guards the events' lifetime, wanted, inbox and sent
    std::unique_ptr<platform::Event> received, device;
    bool wanted = false;
    bool present = false;     // message thread (and the exit entry)
    std::atomic<bool> registered { false };
    std::atomic<int> receivedCalls { 0 };
    sim::VirtualSkylet* skylet = nullptr;
    std::deque<std::pair<std::uint8_t, std::vector<std::uint8_t>>> inbox;
    std::vector<std::vector<std::uint8_t>> sent;
};
} // namespace wirelesstest
