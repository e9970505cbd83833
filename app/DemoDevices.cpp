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
constexpr int watchLookIntervalMs = 200;

/** The failure VARNOK_DEMO_FAIL names; an unknown name is said and ignored. */
DemoFailure failureAskedFor()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("VARNOK_DEMO_FAIL", {});

    if (const auto failure = demoFailureNamed (value))
        return *failure;

    juce::StringArray names;

    for (const auto& c : demoFailureCases())
        names.add (c.name);

    std::cout << "Demo: VARNOK_DEMO_FAIL=" << value << " names no failure (" << names.joinIntoString (", ")
              << "): every update goes through." << std::endl;
    return DemoFailure::none;
}
} // namespace

DemoDevices::DemoDevices (DemoFailure failureToShow)
    : failure (failureToShow),
      // A restarted product shows up in its new mode as soon as the program
      // has let go of it, not after its own grace time.
      pacedBus (std::make_unique<sim::PacedHidBackend> (bus, sim::PacedHidBackend::demoFlashStep(),
                                                             [this] { reEnumerateDueProducts(); })),
      selection (std::make_unique<platform::ScopedHidBackend> (*pacedBus))
{
    startTimer (watchLookIntervalMs);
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

    std::cout << "Demo: virtual devices. No Varnok device is attached, so the chosen product's virtual device "
                 "plugs itself in a couple of seconds after the connect page opens."
              << std::endl;

    const auto failure = failureAskedFor();

    if (failure != DemoFailure::none)
    {
        const auto& c = demoFailureCase (failure);
        std::cout << "Demo: VARNOK_DEMO_FAIL=" << c.name << ": " << c.shows << "." << std::endl;
    }

    // Deleted at shutdown, after the device manager that uses its bus: the
    // manager is created later, and such objects go newest first.
    return new DemoDevices (failure);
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
    // The demo never unplugs a product, so one that is known went away on
    // its own during its update. It comes back as it was left: in its
    // bootloader with its application half-written after it vanished,
    // running the new version after it did not come back from its restart.
    auto product = productFor (productName);

    if (product == nullptr)
    {
        product = sim::VirtualWiredProduct::createForProduct (bus, productName.toStdString(),
                                                              olderVersionWord (productName));
        if (product == nullptr)
            return;

        // Its first update fails; the next one goes through.
        if (const auto misbehaviour = demoFailureCase (failure).wired)
            product->misbehaveOnce (*misbehaviour);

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
