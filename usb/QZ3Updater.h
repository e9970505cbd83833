#pragma once
#include "usb/CFirmwareUpdater.h"

/** The QZ-3, as its row of the product table (usb/Products.h) has it. */
class QZ3Updater final : public CFirmwareUpdater
{
public:
    QZ3Updater();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QZ3Updater)
};
