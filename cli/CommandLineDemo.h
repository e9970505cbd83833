#pragma once
// varnok-update --demo: the wizard's virtual devices on a simulated bus, all
// plugged in from the start: the three wired products in their application
// mode, each one version behind the firmware carried here, and a radio
// module whose Skylet unit runs 1.15. They take as long as real devices to
// write, so that the progress can be watched.
#include "platform/simulated/SimulatedHid.h"
#include "sim/PacedHidBackend.h"
#include "sim/VirtualSkylet.h"
#include "sim/VirtualWiredProduct.h"

#include <memory>
#include <vector>

class CommandLineDemo final
{
public:
    /** Selects the simulated bus for as long as the demo lives. */
    CommandLineDemo();
    /** The device managers must have stopped their threads by then. */
    ~CommandLineDemo();

    /** What the demo devices are, in one line for the person who asked. */
    static const char* description();

private:
    platform::SimulatedHidBus bus;
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> products;
    sim::PacedHidBackend pacedBus;
    platform::ScopedHidBackend selection;
    sim::VirtualSkyletOnHid skylet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineDemo)
};
