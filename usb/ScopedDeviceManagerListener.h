#pragma once
// A listener's place on the wired device manager's list, held from
// construction until stop() or the end of the holder. A page that is being
// left stops listening early, so that a report arriving while it slides out
// steers nothing.
#include "usb/DeviceManagerListener.h"

#include <juce_core/juce_core.h>

class ScopedDeviceManagerListener final
{
public:
    /** Adds listener to the manager's list, creating the manager if needed. */
    explicit ScopedDeviceManagerListener(DeviceManagerListener& listener);
    ~ScopedDeviceManagerListener();

    /** Takes the listener off the list; later calls do nothing. At shutdown
        the manager may already be gone, and then there is nothing to do. */
    void stop();

private:
    DeviceManagerListener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScopedDeviceManagerListener)
};
