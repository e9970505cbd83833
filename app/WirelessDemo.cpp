/*
 * A timer follows the radio thread: while the thread runs, the virtual Skylet is plugged into the
 * simulated bus after a delay, and once it stops the Skylet is pulled out. Each tick first reports
 * an update completed since the last look. One Skylet object serves the demo's whole life, so its
 * firmware version and counters carry over between visits, while its session ends with every
 * unplug.
 */
#include "app/WirelessDemo.h"

#include "platform/Clock.h"
#include "rtx/hid/HidNot.h"
#include "usb/VendorId.h"
#include "wireless/RTXDeviceManager.h"

#include <iostream>

namespace
{
/** How often the demo looks at the radio thread. */
constexpr int radioLookIntervalMs = 100;
} // namespace

WirelessDemo::WirelessDemo (platform::SimulatedHidBus& busToUse, DemoFailure failure)
    : bus (busToUse), skylet (sim::makeDemoSkylet())
{
    misbehave (failure);
    startTimer (radioLookIntervalMs);
}

// Members are initialised in the order they are declared: ownBus must exist before ownSelection
// selects it and bus refers to it.
WirelessDemo::WirelessDemo (DemoFailure failure)
    : ownBus (std::make_unique<platform::SimulatedHidBus>()),
      ownSelection (std::make_unique<platform::ScopedHidBackend> (*ownBus)),
      bus (*ownBus),
      skylet (sim::makeDemoSkylet())
{
    misbehave (failure);
    startTimer (radioLookIntervalMs);
}

void WirelessDemo::misbehave (DemoFailure failure)
{
    // Empty for a case without a wireless side, which leaves the Skylet without faults.
    if (const auto misbehaviour = demoFailureCase (failure).wireless)
    {
        skylet.skylet->setFaults (sim::VirtualRadioModule::faultsFor (*misbehaviour));
        misbehaving = true;
    }
}

WirelessDemo::~WirelessDemo()
{
    stopTimer();

    // The radio thread works on this bus: it must be gone first. It is when
    // the manager was made after the demo (objects deleted at shutdown go
    // newest first); a manager that lives on is stopped here.
    if (auto* manager = RTXDeviceManager::getInstanceWithoutCreating())
        manager->stopDeviceThread();

    bus.unplug (*skylet.hid);
    // Null when the bus was passed in; the selection made elsewhere then stays in force.
    ownSelection.reset();
}

bool WirelessDemo::realDeviceAttached()
{
    // Asks the system backend itself, since hidBackend() may already be a simulated bus.
    for (const auto& info : platform::systemHidBackend().enumerate())
        if (info.vendorId == kVarnokVendorId || info.usagePage == HIDNOT_RTX_EAI_USAGE_PAGE)
            return true;

    return false;
}

WirelessDemo* WirelessDemo::startIfNoRealDevice (DemoFailure failure)
{
    if (auto* simulated = dynamic_cast<platform::SimulatedHidBus*> (&platform::hidBackend()))
        return new WirelessDemo (*simulated, failure);

    if (realDeviceAttached())
        return nullptr;

    std::cout << "Demo: no Varnok device is attached. A virtual Skylet (firmware "
              << formatVersion (demoVersion) << ") plugs itself in a couple of seconds after the wireless "
              << "connect page opens." << std::endl;
    return new WirelessDemo (failure);
}

std::string WirelessDemo::formatVersion (int versionWord)
{
    // The word's bytes are printed as hexadecimal digits, the low one padded to two: 0x0115 gives
    // 1.15 and 0x0105 gives 1.05.
    char text[16];
    std::snprintf (text, sizeof text, "%x.%02x", (unsigned) (versionWord >> 8), (unsigned) (versionWord & 0xFF));
    return text;
}

void WirelessDemo::timerCallback()
{
    // Comes before the early returns below, so an update that completed just before the pages were
    // left is still reported.
    reportUpdates();

    // Must not create the manager just to look: none yet means no wireless page needs the Skylet.
    auto* manager = RTXDeviceManager::getInstanceWithoutCreating();
    const bool looking = manager != nullptr && manager->isDeviceThreadRunning();

    if (! looking)
    {
        // The wireless pages were left: the next visit plugs the Skylet in again.
        waiting = false;

        if (isSkyletPlugged())
            unplugSkylet();

        return;
    }

    if (isSkyletPlugged())
        return;

    const auto now = platform::tickCountMs();

    if (! waiting)
    {
        waiting = true;
        waitingSince = now;
        return;
    }

    // With waitingSince at 5000, a tick at 6900 still waits and one at 7000 plugs the Skylet in.
    if (now - waitingSince >= (std::uint32_t) plugDelayMs)
    {
        waiting = false;
        std::cout << "Demo: a virtual Skylet running firmware " << formatVersion (skylet.skylet->firmwareVersion())
                  << " was plugged in." << std::endl;
        bus.plug (skylet.hid);
    }
}

void WirelessDemo::unplugSkylet()
{
    bus.unplug (*skylet.hid);
    // Unplugged, the module forgets its session with the program.
    skylet.skylet->powerOff();

    auto* manager = RTXDeviceManager::getInstanceWithoutCreating();

    // Leaving the pages before an update has an outcome keeps the faults, so the failure is still
    // to come on the next visit.
    if (misbehaving && manager != nullptr && manager->getUpdateOutcome() != RTXUpdateOutcome::none)
    {
        // The failure has been shown; the unit that left is back in range.
        misbehaving = false;
        skylet.skylet->setFaults ({});
        skylet.skylet->setUnitPresent (true);
    }
}

void WirelessDemo::reportUpdates()
{
    const int completed = skylet.skylet->completedUpdates();

    // The counter tells a new completion from one already reported, so the ticks in between print
    // nothing.
    if (completed == updatesReported)
        return;

    updatesReported = completed;
    auto errors = skylet.skylet->errors();

    for (const auto& e : skylet.hid->errors())
        errors.push_back (e);

    // Tested before the success case, so a Skylet still on its first version is never announced as
    // updated.
    if (errors.empty() && skylet.skylet->firmwareVersion() == sim::kDemoSkyletVersion)
        std::cout << "Demo: the virtual Skylet checked every byte it was served, but restarted with its old firmware: "
                  << "it still runs " << formatVersion (skylet.skylet->firmwareVersion()) << "." << std::endl;
    else if (errors.empty() && skylet.skylet->holdsExpectedImage())
        std::cout << "Demo: the virtual Skylet checked every byte it was served: "
                  << skylet.skylet->blocksServed() - blocksReported << " blocks and "
                  << skylet.skylet->checksumsChecked() - checksumsReported << " checksums matched the carried "
                  << "image; it now runs " << formatVersion (skylet.skylet->firmwareVersion()) << "." << std::endl;
    else
        for (const auto& e : errors)
            std::cout << "Demo: the virtual Skylet found a problem: " << e << std::endl;

    // The Skylet's counters run on, so these are the next report's baseline: 300 blocks now and
    // 620 after the next update make that one report 320. They move after a failed update too.
    blocksReported = skylet.skylet->blocksServed();
    checksumsReported = skylet.skylet->checksumsChecked();
}
