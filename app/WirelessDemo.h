#pragma once
// The wireless demo: when no device of the maker is attached at start, a
// virtual Skylet (a radio module with one unit running firmware 1.15) plugs
// itself into the simulated HID bus a couple of seconds after the wireless
// connect page has started looking for it, and goes away again when the
// wireless pages are left. The Skylet stays the same across visits: once
// updated it answers 1.16. It checks every byte and checksum it is served
// against the carried image and says on standard output how its update went.
// Its answers take as long as over a real link. Told to fail (a wireless case
// of DemoFailure), it does so in its first update only: once the wireless
// pages have been left after that update, it behaves.
#include "sim/DemoFailure.h"
#include "platform/simulated/SimulatedHid.h"
#include "sim/VirtualSkylet.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>

class WirelessDemo final : public juce::DeletedAtShutdown,
                           private juce::Timer
{
public:
    /** Plugs into this bus (not owned). */
    explicit WirelessDemo (platform::SimulatedHidBus& bus, DemoFailure failure = DemoFailure::none);
    /** Runs on a bus of its own, selected for as long as the demo lives. */
    explicit WirelessDemo (DemoFailure failure = DemoFailure::none);
    ~WirelessDemo() override;

    /** How long after the radio thread started the Skylet plugs itself in
        (on the program's millisecond clock, platform/Clock.h). */
    static constexpr int plugDelayMs = 2000;
    /** How long the virtual Skylet takes to answer each mail: about what a
        full-speed USB link and a radio hop cost, so that a user can watch the
        update (without it, it is over in a blink). */
    static constexpr int linkDelayMs = sim::kDemoAnswerDelayMs;
    /** The version the virtual Skylet runs before its update. */
    static constexpr int demoVersion = sim::kDemoSkyletVersion;

    /** Whether a device of the maker, or any radio module's interface, is
        attached now, as the real HID backend sees it. */
    static bool realDeviceAttached();

    /** At program start: runs the demo (deleted at shutdown) unless a real
        device is attached. Joins the simulated bus that is already selected,
        if any; else selects one of its own. Returns the demo, or null. */
    static WirelessDemo* startIfNoRealDevice (DemoFailure failure = DemoFailure::none);

    const sim::VirtualSkyletOnHid& getSkylet() const noexcept { return skylet; }
    bool isSkyletPlugged() const { return skylet.hid->isPlugged(); }

private:
    void timerCallback() override;
    void reportUpdates();
    /** The Skylet misbehaves as a wireless failure case asks. */
    void misbehave (DemoFailure failure);
    /** Unplugs the Skylet; after a failed first update it behaves from now on. */
    void unplugSkylet();
    static std::string formatVersion (int versionWord);

    std::unique_ptr<platform::SimulatedHidBus> ownBus;
    std::unique_ptr<platform::ScopedHidBackend> ownSelection;
    platform::SimulatedHidBus& bus;
    sim::VirtualSkyletOnHid skylet;
    /** Since when the radio thread runs without the Skylet (tick count). */
    bool waiting = false;
    std::uint32_t waitingSince = 0;
    int updatesReported = 0;
    // What the Skylet had been served when its last update was reported:
    // each report counts its own update only.
    std::size_t blocksReported = 0, checksumsReported = 0;
    /** The Skylet still misbehaves as the demo was told to. */
    bool misbehaving = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WirelessDemo)
};
