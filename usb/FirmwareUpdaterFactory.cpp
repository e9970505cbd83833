/*
 * Compares the name with fixed texts and builds a fresh updater on each match, owned by the
 * caller; other names fall through to null, which startWatching() reports as false.
 */
#include "usb/FirmwareUpdaterFactory.h"

#include "usb/BriskoUpdater.h"
#include "usb/CamtrelXRUpdater.h"
#include "usb/QZ3Updater.h"

std::unique_ptr<CFirmwareUpdater> createFirmwareUpdater(const juce::String& productName)
{
    // The catalogue's own texts; the caller passes one of them.
    if (productName == "Brisko")
        return std::make_unique<BriskoUpdater>();
    if (productName == "QZ-3")
        return std::make_unique<QZ3Updater>();
    if (productName == "Varnok Camtrel XR")
        return std::make_unique<CamtrelXRUpdater>();
    return nullptr;
}
