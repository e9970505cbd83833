#include "cli/CommandLineDemo.h"

#include "ui/catalogue/ProductCatalogue.h"
#include "usb/FirmwareUpdaterFactory.h"
#include "usb/HidDevice.h"


CommandLineDemo::CommandLineDemo()
    : pacedBus (bus, sim::PacedHidBackend::demoFlashStep(),
                [this]
                {
                    // A restarted product comes up in its new mode as soon
                    // as the program has let go of it.
                    for (auto& product : products)
                        product->reEnumerateIfDue();
                }),
      selection (pacedBus),
      skylet (sim::makeDemoSkylet())
{
    for (int i = 0; i < numChoosableProducts; ++i)
    {
        const auto name = productNameAt (i);
        const auto updater = createFirmwareUpdater (name);
        if (updater == nullptr)
            continue;

        const auto older = sim::VirtualWiredProduct::versionWordBefore (encodeVersionWord (updater->imageVersion));
        if (auto product = sim::VirtualWiredProduct::createForProduct (bus, name.toStdString(), older))
        {
            product->plugIn();
            products.push_back (product);
        }
    }

    bus.plug (skylet.hid);
}

CommandLineDemo::~CommandLineDemo()
{
    // The wired path keeps handles of this bus between its searches.
    for (auto& device : openHidDevices())
        device.close();
    openHidDevices().clear();

    bus.unplug (*skylet.hid);
    for (auto& product : products)
        product->unplug();
}

const char* CommandLineDemo::description()
{
    return "Demo: virtual devices: QZ-3, Brisko and Varnok Camtrel XR one version behind the carried firmware, "
           "and a radio module with one Skylet unit at 1.15. Nothing real is touched.";
}
