#include "usb/FirmwareUpdaterFactory.h"

std::unique_ptr<CFirmwareUpdater> createFirmwareUpdater(WiredProduct product)
{
    return std::make_unique<CFirmwareUpdater>(wiredProduct(product));
}

std::unique_ptr<CFirmwareUpdater> createFirmwareUpdater(const juce::String& productName)
{
    // The catalogue's own texts; the caller passes one of them.
    if (const auto product = wiredProductNamed(productName.toStdString()))
        return createFirmwareUpdater(*product);
    return nullptr;
}
