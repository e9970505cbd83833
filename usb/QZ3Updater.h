#pragma once
#include "usb/CFirmwareUpdater.h"

/** The QZ-3: bootloader under product id 11, application under 10. */
class QZ3Updater final : public CFirmwareUpdater
{
public:
    QZ3Updater();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QZ3Updater)
};
