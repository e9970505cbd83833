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

/** A handle whose writes of erase commands and page data take as long as
    the flash of a real device would; everything else passes straight on. */
class PacedHandle final : public platform::HidHandle
{
public:
    explicit PacedHandle (platform::HidHandlePtr handle) : inner (std::move (handle)) {}

    static platform::HidHandlePtr wrap (platform::HidHandlePtr handle)
    {
        return handle != nullptr ? std::make_shared<PacedHandle> (std::move (handle)) : nullptr;
    }

    const std::string& path() const override { return inner->path(); }
    platform::HidHandlePtr duplicate (int* error) override { return wrap (inner->duplicate (error)); }
    void close() override { inner->close(); }
    bool isOpen() const override { return inner->isOpen(); }
    int getAttributes (platform::HidAttributes& out) override { return inner->getAttributes (out); }
    int getCapabilities (platform::HidCapabilities& out) override { return inner->getCapabilities (out); }
    int getManufacturerString (std::u16string& out) override { return inner->getManufacturerString (out); }
    int getProductString (std::u16string& out) override { return inner->getProductString (out); }
    int getSerialNumberString (std::u16string& out) override { return inner->getSerialNumberString (out); }
    int getIndexedString (std::uint8_t index, std::u16string& out) override
    {
        return inner->getIndexedString (index, out);
    }
    int getInputBufferCount (std::uint32_t& out) override { return inner->getInputBufferCount (out); }
    int setInputBufferCount (std::uint32_t count) override { return inner->setInputBufferCount (count); }

    platform::HidIoResult writeReport (const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                                       platform::Event* const* stopEvents, int stopCount) override
    {
        // Bootloader commands go out as report 2 (an erase is "E"), page data as report 3.
        const bool erase = length > 1 && report[0] == 2 && report[1] == 'E';
        const bool pageData = length > 0 && report[0] == 3;

        if (erase || pageData)
            platform::sleepMs (DemoDevices::flashStepMs);

        return inner->writeReport (report, length, timeoutMs, stopEvents, stopCount);
    }

    platform::HidIoResult readReport (std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                                      platform::Event* const* stopEvents, int stopCount) override
    {
        return inner->readReport (buffer, capacity, timeoutMs, stopEvents, stopCount);
    }

private:
    const platform::HidHandlePtr inner;
};

bool environmentAsksForFailure()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("VARNOK_DEMO_FAIL", {});
    return value.isNotEmpty() && value != "0";
}
} // namespace

class DemoDevices::PacedBackend final : public platform::HidBackend
{
public:
    PacedBackend (DemoDevices& ownerToUse, platform::SimulatedHidBus& busToUse) : owner (ownerToUse), bus (busToUse) {}

    std::vector<platform::HidInterfaceInfo> enumerate() override
    {
        // A restarted product shows up in its new mode as soon as the
        // program has let go of it, not after its own grace time.
        owner.reEnumerateDueProducts();
        return bus.enumerate();
    }

    platform::HidHandlePtr open (const std::string& path, platform::HidShare share, int* error) override
    {
        return PacedHandle::wrap (bus.open (path, share, error));
    }

    std::unique_ptr<platform::HidMonitor> startMonitor (platform::HidMonitorCallback callback, int* error) override
    {
        return bus.startMonitor (std::move (callback), error);
    }

private:
    DemoDevices& owner;
    platform::SimulatedHidBus& bus;
};

DemoDevices::DemoDevices (bool failMidUpdateToUse)
    : failMidUpdate (failMidUpdateToUse),
      pacedBus (std::make_unique<PacedBackend> (*this, bus)),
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

    int major = updater->imageVersion.major;
    int minor = updater->imageVersion.minor;
    int patch = updater->imageVersion.patch;

    if (patch > 0)
        --patch;
    else if (minor > 0)
    {
        --minor;
        patch = 9;
    }
    else if (major > 0)
    {
        --major;
        minor = 9;
        patch = 9;
    }

    return (std::uint16_t) ((major << 8) | (minor << 4) | patch);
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
