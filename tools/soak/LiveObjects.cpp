/*
 * Reads how many objects of each watched class are alive and returns them as name and number
 * pairs. Each SOAK_WATCH line instantiates a CounterReader, which defines liveCount for that
 * class's CounterOf tag; countOf then calls it through the tag. A class therefore needs both a
 * SOAK_WATCH line and an entry in countLiveObjects to be reported.
 */
#include "LiveObjects.h"

#include "sim/VirtualRadioModule.h"
#include "sim/VirtualSkylet.h"
#include "usb/CFirmwareUpdater.h"
#include "usb/DeviceManager.h"
#include "usb/HidDevice.h"
#include "usb/HidDeviceThread.h"
#include "usb/ScopedDeviceManagerListener.h"
#include "wireless/RTXDeviceManager.h"
#include "wireless/RTXHidDeviceThread.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// JUCE keeps each class's count in a private static of its leak detector and
// offers no way to read it. An explicit instantiation may name private
// members, so the one below hands the counter's getter to a friend function
// that can then be called from here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wnon-template-friend"
#endif

namespace soak
{
namespace
{
template <class Owner>
struct CounterOf
{
    // Declared only as a friend, so it is found solely through a CounterOf argument. The body
    // comes from CounterReader; calling it for a class without a SOAK_WATCH line leaves it
    // undefined.
    friend int liveCount(CounterOf<Owner>);
};

template <class Owner, auto getCounter>
struct CounterReader
{
    // An atomic read, so other threads may be making or freeing objects meanwhile.
    friend int liveCount(CounterOf<Owner>) { return getCounter().numObjects.get(); }
};

// Use it once per class, since a second explicit instantiation with the same arguments is an
// error.
#define SOAK_WATCH(Class) \
    template struct CounterReader<Class, &juce::LeakedObjectDetector<Class>::getCounter>;

SOAK_WATCH(juce::Thread)
SOAK_WATCH(juce::WaitableEvent)
SOAK_WATCH(juce::AsyncUpdater)
SOAK_WATCH(juce::TemporaryFile)
SOAK_WATCH(juce::FileInputStream)
SOAK_WATCH(juce::FileOutputStream)
SOAK_WATCH(juce::MemoryBlock)
SOAK_WATCH(juce::DirectoryIterator)
SOAK_WATCH(DeviceManager)
SOAK_WATCH(HidDeviceThread)
SOAK_WATCH(CFirmwareUpdater)
SOAK_WATCH(HidDevice)
SOAK_WATCH(ScopedDeviceManagerListener)
SOAK_WATCH(RTXDeviceManager)
SOAK_WATCH(RTXHidDeviceThread)
SOAK_WATCH(sim::VirtualSkylet)
SOAK_WATCH(sim::VirtualRadioModule)

template <class Owner>
LiveObjectCount countOf(const char* name)
{
    return { name, liveCount(CounterOf<Owner>{}) };
}
} // namespace

bool liveObjectsCounted()
{
#if JUCE_CHECK_MEMORY_LEAKS
    return true;
#else
    return false;
#endif
}

std::vector<LiveObjectCount> countLiveObjects()
{
    // The soak compares two checkpoints entry by entry, by index, so the order must not vary
    // between calls. The counters are read one after another, not as one snapshot.
    return {
        countOf<juce::Thread>("juce::Thread"),
        countOf<juce::WaitableEvent>("juce::WaitableEvent"),
        countOf<juce::AsyncUpdater>("juce::AsyncUpdater"),
        countOf<juce::TemporaryFile>("juce::TemporaryFile"),
        countOf<juce::FileInputStream>("juce::FileInputStream"),
        countOf<juce::FileOutputStream>("juce::FileOutputStream"),
        countOf<juce::MemoryBlock>("juce::MemoryBlock"),
        countOf<juce::DirectoryIterator>("juce::DirectoryIterator"),
        countOf<DeviceManager>("DeviceManager"),
        countOf<HidDeviceThread>("HidDeviceThread"),
        countOf<CFirmwareUpdater>("CFirmwareUpdater"),
        countOf<HidDevice>("HidDevice"),
        countOf<ScopedDeviceManagerListener>("ScopedDeviceManagerListener"),
        countOf<RTXDeviceManager>("RTXDeviceManager"),
        countOf<RTXHidDeviceThread>("RTXHidDeviceThread"),
        countOf<sim::VirtualSkylet>("sim::VirtualSkylet"),
        countOf<sim::VirtualRadioModule>("sim::VirtualRadioModule"),
    };
}

// Opposite changes cancel out: one class going from 2 to 3 while another goes from 5 to 4 leaves
// the sum at 7.
int totalOf(const std::vector<LiveObjectCount>& counts)
{
    int total = 0;
    for (const auto& c : counts)
        total += c.count;
    return total;
}
} // namespace soak
