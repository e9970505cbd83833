#pragma once
#include "usb/CFirmwareUpdater.h"

/** The Camtrel XR, as its row of the product table (usb/Products.h) has it. */
class CamtrelXRUpdater final : public CFirmwareUpdater
{
public:
    CamtrelXRUpdater();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CamtrelXRUpdater)
};
