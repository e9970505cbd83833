#pragma once
#include "usb/CFirmwareUpdater.h"

/** The Brisko: bootloader under product id 9, application under 8. */
class BriskoUpdater final : public CFirmwareUpdater
{
public:
    BriskoUpdater();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BriskoUpdater)
};
