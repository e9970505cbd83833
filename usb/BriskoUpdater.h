#pragma once
#include "usb/CFirmwareUpdater.h"

/** The Brisko, as its row of the product table (usb/Products.h) has it. */
class BriskoUpdater final : public CFirmwareUpdater
{
public:
    BriskoUpdater();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BriskoUpdater)
};
