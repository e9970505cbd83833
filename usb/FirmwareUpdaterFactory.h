#pragma once
#include "usb/CFirmwareUpdater.h"
#include "usb/Products.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The updater of a wired product. */
std::unique_ptr<CFirmwareUpdater> createFirmwareUpdater(WiredProduct product);

/** The updater of a wired product, chosen by its catalogue name (whole text,
    case-sensitive); none for any other name. */
std::unique_ptr<CFirmwareUpdater> createFirmwareUpdater(const juce::String& productName);
