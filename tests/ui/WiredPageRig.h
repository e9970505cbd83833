#pragma once
// What the tests of the wired pages run against: virtual products on a
// simulated bus selected as the program's HID backend, the program's clock
// replaced by a test clock (the device thread's waits cost nothing), short
// timers on the updating page, and the wired device manager brought back to
// its first state before and after each test.
//
// Products switch modes after a restart only when the device thread next
// looks at the bus, so nothing races the test clock. A test can also hold
// the device thread at its next look (gate) to catch it in the middle of
// an update.
#include "PageTestSupport.h"

#include "platform/Clock.h"
#include "platform/simulated/SimulatedHid.h"
#include "sim/VirtualWiredProduct.h"
#include "ui/ChooseProductPage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/UpdatingProductPage.h"
#include "usb/DeviceManager.h"
#include "usb/HidDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace wiredpages
{
/** The bus as the program sees it, with the products' due mode switches
    done before each look, and an optional gate. */
class ProbingBackend final : public platform::HidBackend
{
public:
    explicit ProbingBackend (platform::SimulatedHidBus& busToUse) : bus (busToUse) {}

    std::vector<platform::HidInterfaceInfo> enumerate() override
    {
        std::vector<std::shared_ptr<sim::VirtualWiredProduct>> all;
        {
            std::unique_lock<std::mutex> l (lock);
            if (closed)
            {
                ++held;
                lookedAt.notify_all();
                opened.wait (l, [this] { return ! closed; });
                --held;
            }
            all = products;
        }

        for (auto& p : all)
            p->reEnumerateIfDue();

        return bus.enumerate();
    }

    platform::HidHandlePtr open (const std::string& path, platform::HidShare share, int* error) override
    {
        return bus.open (path, share, error);
    }

    std::unique_ptr<platform::HidMonitor> startMonitor (platform::HidMonitorCallback callback, int* error) override
    {
        return bus.startMonitor (std::move (callback), error);
    }

    void add (std::shared_ptr<sim::VirtualWiredProduct> product)
    {
        std::lock_guard<std::mutex> l (lock);
        products.push_back (std::move (product));
    }

    /** Closed: the next look at the bus waits until the gate opens again. */
    void setGate (bool open)
    {
        std::lock_guard<std::mutex> l (lock);
        closed = ! open;
        opened.notify_all();
    }

    /** Waits (briefly, in real time) until someone is held at the gate. */
    bool waitForSomeoneAtTheGate()
    {
        std::unique_lock<std::mutex> l (lock);
        return lookedAt.wait_for (l, std::chrono::seconds (10), [this] { return held > 0; });
    }

private:
    platform::SimulatedHidBus& bus;
    std::mutex lock;
    std::condition_variable opened, lookedAt;
    bool closed = false;
    int held = 0;
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> products;
};

/** Brings the wired device manager back to how it starts: no thread, no
    updater, idle. Its handles on the bus are closed. */
inline void resetDeviceManager()
{
    auto* manager = DeviceManager::getInstance();
    manager->stopDeviceThread();
    // A thread that had to be killed would still be referenced; none may be.
    EXPECT_EQ (manager->thread, nullptr);
    manager->thread.reset();
    manager->cancelPendingUpdate();

    for (auto& device : openHidDevices())
        device.close();
    openHidDevices().clear();

    if (manager->updater != nullptr)
        manager->updater->device.close();

    manager->updater.reset();
    manager->state = DeviceManager::idle;
    manager->productName.clear();
    manager->progress = -1;
    manager->updateSucceeded = false;
    manager->updateComplete = false;
    manager->devicePresent = false;
}

class WiredPages : public ::testing::Test
{
protected:
    WiredPages()
    {
        resetDeviceManager();
        // The page's own waits stay in proportion but cost little.
        UpdatingProductPage::timing = { 20, 5, 40 };
        pages().setProductName ({});
        pages().forceInstall = pages().reinstallRequired = false;
    }

    ~WiredPages() override
    {
        backend.setGate (true);
        host.reset();
        resetDeviceManager();
        UpdatingProductPage::timing = {};
        pages().forceInstall = pages().reinstallRequired = false;
    }

    static PageManager& pages() { return *PageManager::getInstance(); }
    static DeviceManager& manager() { return *DeviceManager::getInstance(); }

    /** A virtual product of that catalogue name running versionWord; not plugged in. */
    std::shared_ptr<sim::VirtualWiredProduct> makeProduct (const juce::String& name, std::uint16_t versionWord)
    {
        auto product = sim::VirtualWiredProduct::createForProduct (bus, name.toStdString(), versionWord);
        EXPECT_NE (product, nullptr) << name;
        if (product != nullptr)
        {
            product->setAutomaticReEnumeration (false);
            backend.add (product);
        }
        return product;
    }

    Page* current() const { return pages().getCurrentPage(); }
    int currentId() const { return current() != nullptr ? current()->getPageId() : -1; }

    /** Runs the message loop until the page of that id is shown and its slide has ended. */
    bool reach (int pageId, int timeoutMs = testsupport::generousWaitMs)
    {
        return pagetest::pumpUntil ([&] { return currentId() == pageId && ! pages().isSliding(); }, timeoutMs);
    }

    /** Chooses a product on the choice page the way a user does (releasing
        the mouse on its card, Alt held or not), and lets the start page come. */
    bool choose (int index, bool alt = false)
    {
        pages().showPage (PageIds::chooseProduct);
        if (! reach (PageIds::chooseProduct))
            return false;

        auto* choice = dynamic_cast<ChooseProductPage*> (current());
        if (choice == nullptr)
            return false;

        const auto where = choice->getCardBounds (index).getCentre().toInt();
        auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                        | (alt ? juce::ModifierKeys::altModifier : 0));
        const auto position = where.toFloat();
        const auto now = juce::Time::getCurrentTime();
        choice->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                           juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, choice,
                                           choice, now, position, now, 1, false));
        return reach (PageIds::startProduct);
    }

    /** Clicks a button of the current page and waits for the page of that id. */
    bool click (juce::Button& button, int expectedPageId, int timeoutMs = testsupport::generousWaitMs)
    {
        button.triggerClick();
        return reach (expectedPageId, timeoutMs);
    }

    platform::ManualClock clock { 1000 };
    platform::SimulatedHidBus bus;
    ProbingBackend backend { bus };
    platform::ScopedHidBackend selection { backend };
    std::unique_ptr<pagetest::PageHost> host = std::make_unique<pagetest::PageHost>();
};
} // namespace wiredpages
