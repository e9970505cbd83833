#pragma once
#include "usb/CFirmwareUpdater.h"

/** The Camtrel XR: bootloader under product id 27, application under 26. */
class CamtrelXRUpdater final : public CFirmwareUpdater
{
public:
    CamtrelXRUpdater();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CamtrelXRUpdater)
};
