#pragma once
// The demo: asked for with "--demo" on the command line, and when no device
// of the maker is attached at start, the program runs on a simulated HID bus
// whose virtual products come and go by themselves, so that a user without
// hardware can walk the whole wizard. Only when asked for: the program is
// usually started before the product is plugged in, and a demo chosen by
// itself would then flash a virtual device and report success while the
// real one went unseen.
//
// A couple of seconds after a connect page starts watching for a product
// that is not there, the product's virtual device plugs itself in, running
// an older firmware than the carried one, so that the update is offered.
// The virtual devices take about as long as real flash memory to erase and
// program a page, so that the progress ring can be watched.
//
// VARNOK_DEMO_FAIL names a way for the first update of each device to fail
// (sim/DemoFailure.h): the wired product vanishes in the middle of it, comes
// back with its old version or does not come back; the wireless cases are
// the wireless demo's. A product that went away is plugged in again when a
// connect page next waits for it, as it was left: in its bootloader after it
// vanished, running the new version after it did not come back.
#include "sim/DemoFailure.h"
#include "platform/simulated/SimulatedHid.h"
#include "sim/PacedHidBackend.h"
#include "sim/VirtualWiredProduct.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <mutex>

class DemoDevices final : public juce::DeletedAtShutdown,
                          private juce::Timer
{
public:
    /** Selects the simulated bus for as long as it lives. failure: how the
        first update of each product goes wrong (a wireless case leaves the
        wired products alone). */
    explicit DemoDevices (DemoFailure failure);
    ~DemoDevices() override;

    /** How long after a watch began a missing product plugs itself in. */
    static constexpr int plugDelayMs = 2000;

    /** How long a virtual device takes to erase a page, and to program one. */
    static constexpr std::uint32_t flashStepMs = sim::kDemoFlashStepMs;

    /** Whether a device of the maker is attached now, as the real HID
        backend sees it. */
    static bool makerDeviceAttached();

    /** Whether the program's command line asks for the demo ("--demo" as
        one of its words). */
    static bool requestedBy (const juce::String& commandLine);

    /** At program start: runs the demo (deleted at shutdown) unless a device
        of the maker or a radio module is attached, and says on standard
        output which it is, and which failure VARNOK_DEMO_FAIL asks for.
        Returns the demo, or null. */
    static DemoDevices* startIfNoRealDevice();

    /** The failure the demo shows. */
    DemoFailure getFailure() const noexcept { return failure; }

    /** The virtual product of a catalogue name once it has been made, else null. */
    std::shared_ptr<sim::VirtualWiredProduct> productFor (const juce::String& productName) const;

    /** The version word a product's virtual device first runs: one step
        older than the carried image's (1.1.0 gives 1.0.9). */
    static std::uint16_t olderVersionWord (const juce::String& productName);

    platform::SimulatedHidBus& getBus() noexcept { return bus; }

private:
    void timerCallback() override;
    void plugIn (const juce::String& productName);
    /** Lets every product that restarted and whose interface the host has
        let go come up in its new mode (on the thread that looks at the bus). */
    void reEnumerateDueProducts();

    const DemoFailure failure;
    platform::SimulatedHidBus bus;
    /** The bus as the program sees it: flash steps take their time. */
    std::unique_ptr<sim::PacedHidBackend> pacedBus;
    std::unique_ptr<platform::ScopedHidBackend> selection;
    /** Guards products: the device thread looks at them too. */
    mutable std::mutex productsLock;
    std::map<juce::String, std::shared_ptr<sim::VirtualWiredProduct>> products;
    /** The product waiting to be plugged in, and since when (platform tick count). */
    juce::String pendingProduct;
    std::uint32_t pendingSince = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoDevices)
};
