#pragma once
// varnok-update --demo: the wizard's virtual devices on a simulated bus, all
// plugged in from the start: the three wired products in their application
// mode, each one version behind the firmware carried here, and a radio
// module whose Skylet unit runs 1.15. They take as long as real devices to
// write, so that the progress can be watched. VARNOK_DEMO_FAIL makes them
// fail as in the window's demo: the first update of each device.
//
// An update of a virtual product starts and ends as a real one does: it
// holds off the system's sleep, waits for a computer on a low battery and
// keeps to the products' lock of this machine, so that each of them can be
// seen and tried without a product.
#include "platform/simulated/SimulatedHid.h"
#include "sim/DemoFailure.h"
#include "sim/PacedHidBackend.h"
#include "sim/VirtualSkylet.h"
#include "sim/VirtualWiredProduct.h"

#include <memory>
#include <vector>

class CommandLineDemo final
{
public:
    /** Selects the simulated bus for as long as the demo lives; the devices
        fail as the failure case says. Not at real pace (tests), they write
        and answer as fast as they can. */
    explicit CommandLineDemo (DemoFailure failure = DemoFailure::none, bool atRealPace = true);
    /** The device managers must have stopped their threads by then. */
    ~CommandLineDemo();

    /** The failure case VARNOK_DEMO_FAIL names; what is wrong with a value
        that names none goes into complaint, and then none is taken. */
    static DemoFailure failureAskedFor (juce::String& complaint);

    /** What the demo devices are and how they fail, in one line or two
        for the person who asked. */
    juce::String description() const;

private:
    void beforeEachEnumeration();

    const DemoFailure failure;
    platform::SimulatedHidBus bus;
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> products;
    sim::PacedHidBackend pacedBus;
    platform::ScopedHidBackend selection;
    sim::VirtualSkyletOnHid skylet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineDemo)
};
