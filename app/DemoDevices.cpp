#include "app/DemoDevices.h"

#include "app/WirelessDemo.h"

#include "platform/Clock.h"
#include "usb/DeviceManager.h"
#include "usb/FirmwareUpdaterFactory.h"
#include "usb/HidDevice.h"
#include "usb/VendorId.h"

#include <iostream>

namespace
{
/** How often the demo looks whether a watch is waiting for a product. */
constexpr int lookIntervalMs = 200;

bool environmentAsksForFailure()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("VARNOK_DEMO_FAIL", {});
    return value.isNotEmpty() && value != "0";
}
} // namespace

DemoDevices::DemoDevices (bool failMidUpdateToUse)
    : failMidUpdate (failMidUpdateToUse),
      // A restarted product shows up in its new mode as soon as the program
      // has let go of it, not after its own grace time.
      pacedBus (std::make_unique<sim::PacedHidBackend> (bus, sim::PacedHidBackend::demoFlashStep(),
                                                             [this] { reEnumerateDueProducts(); })),
      selection (std::make_unique<platform::ScopedHidBackend> (*pacedBus))
{
    startTimer (lookIntervalMs);
}

DemoDevices::~DemoDevices()
{
    stopTimer();

    // The wired path may still hold handles of this bus between searches.
    for (auto& device : openHidDevices())
        device.close();
    openHidDevices().clear();

    selection.reset();

    const std::lock_guard<std::mutex> l (productsLock);
    for (auto& entry : products)
        entry.second->unplug();
}

bool DemoDevices::makerDeviceAttached()
{
    for (const auto& info : platform::systemHidBackend().enumerate())
        if (info.vendorId == kVarnokVendorId)
            return true;

    return false;
}

bool DemoDevices::requestedBy (const juce::String& commandLine)
{
    return juce::StringArray::fromTokens (commandLine, true).contains ("--demo");
}

DemoDevices* DemoDevices::startIfNoRealDevice()
{
    if (makerDeviceAttached() || WirelessDemo::realDeviceAttached())
    {
        std::cout << "A Varnok device is attached: the updater works with the real devices." << std::endl;
        return nullptr;
    }

    const bool fail = environmentAsksForFailure();
    std::cout << "Demo: virtual devices. No Varnok device is attached, so the chosen product's virtual device "
                 "plugs itself in a couple of seconds after the connect page opens."
              << std::endl;

    if (fail)
        std::cout << "Demo: VARNOK_DEMO_FAIL is set: the virtual device vanishes half-way through its first "
                     "update."
                  << std::endl;

    // Deleted at shutdown, after the device manager that uses its bus: the
    // manager is created later, and such objects go newest first.
    return new DemoDevices (fail);
}

std::shared_ptr<sim::VirtualWiredProduct> DemoDevices::productFor (const juce::String& productName) const
{
    const std::lock_guard<std::mutex> l (productsLock);
    const auto found = products.find (productName);
    return found != products.end() ? found->second : nullptr;
}

std::uint16_t DemoDevices::olderVersionWord (const juce::String& productName)
{
    const auto updater = createFirmwareUpdater (productName);

    if (updater == nullptr || updater->imageVersion.isNone())
        return 0x0100;

    return sim::VirtualWiredProduct::versionWordBefore (encodeVersionWord (updater->imageVersion));
}

void DemoDevices::timerCallback()
{
    auto* manager = DeviceManager::getInstanceWithoutCreating();

    // Only a watch waits for a product; during an update the device comes
    // and goes by itself.
    if (manager == nullptr || manager->state != DeviceManager::watching || manager->thread == nullptr
        || manager->productName.isEmpty())
    {
        pendingProduct.clear();
        return;
    }

    const auto name = manager->productName;
    const auto product = productFor (name);

    // A product that is plugged in, or busy restarting, needs nothing.
    if (product != nullptr && (product->isPlugged() || product->reEnumerationPending()))
    {
        pendingProduct.clear();
        return;
    }

    const auto now = platform::tickCountMs();

    if (pendingProduct != name)
    {
        pendingProduct = name;
        pendingSince = now;
        return;
    }

    if (now - pendingSince >= (std::uint32_t) plugDelayMs)
    {
        pendingProduct.clear();
        plugIn (name);
    }
}

void DemoDevices::plugIn (const juce::String& productName)
{
    auto product = productFor (productName);

    if (product != nullptr)
    {
        // The demo never unplugs a product, so this one went away on its
        // own: it vanished during an update and left its application
        // half-written. It comes back in its bootloader, and this time the
        // update goes through.
        auto replacement = sim::VirtualWiredProduct::createForProduct (bus, productName.toStdString(),
                                                                       olderVersionWord (productName));
        if (replacement == nullptr)
            return;

        replacement->startInBootloader();
        product = replacement;
        const std::lock_guard<std::mutex> l (productsLock);
        products[productName] = product;
    }
    else
    {
        product = sim::VirtualWiredProduct::createForProduct (bus, productName.toStdString(),
                                                              olderVersionWord (productName));
        if (product == nullptr)
            return;

        if (failMidUpdate)
            product->vanishAt (sim::VirtualWiredProduct::Step::pageData,
                               (int) (product->model().flashSize / product->model().pageSize / 2));

        const std::lock_guard<std::mutex> l (productsLock);
        products[productName] = product;
    }

    std::cout << "Demo: a virtual " << productName << " was plugged in." << std::endl;
    product->plugIn();
}

void DemoDevices::reEnumerateDueProducts()
{
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> all;
    {
        const std::lock_guard<std::mutex> l (productsLock);
        for (auto& entry : products)
            all.push_back (entry.second);
    }

    for (auto& product : all)
        product->reEnumerateIfDue();
}
