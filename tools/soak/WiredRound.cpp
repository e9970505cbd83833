// A wired update as the connect, version and updating pages run it: listen
// on the manager, watch for the chosen product, start the update once it is
// there, wait for the manager to say the update is complete, read the
// outcome, and stop listening.
#include "Rounds.h"

#include "app/DemoDevices.h"
#include "sim/VirtualWiredProduct.h"
#include "usb/DeviceManager.h"
#include "usb/ScopedDeviceManagerListener.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace soak
{
namespace
{
using Product = sim::VirtualWiredProduct;
using Step = Product::Step;

const char* const productNames[] = { "Brisko", "QZ-3", "Varnok Camtrel XR" };

/** A way for the product to behave: set up before it is plugged in; `during`
    runs on the message thread while the update runs. */
struct Behaviour
{
    const char* what;
    bool succeeds;
    std::function<void(Product&)> before;
    std::function<void(Product&)> during;
};

const std::vector<Behaviour>& failingBehaviours()
{
    static const std::vector<Behaviour> ways = {
        { "vanishes when told to restart into its bootloader", false,
          [](Product& p) { p.vanishAt(Step::applicationRestart); }, nullptr },
        { "bootloader vanishes at the version request", false, [](Product& p) { p.vanishAt(Step::version); }, nullptr },
        { "bootloader vanishes at the information request", false, [](Product& p) { p.vanishAt(Step::info); },
          nullptr },
        { "vanishes while erasing page 3", false, [](Product& p) { p.vanishAt(Step::erase, 3); }, nullptr },
        { "vanishes while page 5 is written", false, [](Product& p) { p.vanishAt(Step::pageData, 5); }, nullptr },
        { "refuses to erase page 2", false, [](Product& p) { p.refuseEraseOf(2); }, nullptr },
        { "bootloader reports page size 0", false, [](Product& p) { p.setReportedPageSize(0); }, nullptr },
        { "silent bootloader", false,
          [](Product& p) {
              p.startInBootloader();
              p.setSilent(true);
          },
          nullptr },
        { "unplugged as soon as its bootloader shows up", false, nullptr,
          [](Product& p) {
              if (p.isPlugged() && p.mode() == Product::Mode::bootloader)
                  p.unplug();
          } },
    };
    return ways;
}

/** Remembers the latest connection report of the watch. */
class ConnectionListener final : public DeviceManagerListener
{
public:
    void deviceConnectionChanged(const juce::String&, bool connected) override { present = connected; }
    bool present = false;
};
} // namespace

int wiredFailureKinds() { return static_cast<int>(failingBehaviours().size()); }

RoundResult runWiredRound(platform::SimulatedHidBus& bus, int index, bool failing, int failureKind)
{
    const juce::String name = productNames[index % 3];
    // A well-behaved product now and then answers late replies to earlier
    // commands first, which must change nothing.
    Behaviour wellBehaved{ "well behaved", true, nullptr, nullptr };
    if (index % 10 == 4)
        wellBehaved = { "stale replies first", true, [](Product& p) { p.setStaleReplies(1); }, nullptr };
    const Behaviour& behaviour = failing ? failingBehaviours()[static_cast<std::size_t>(failureKind) % failingBehaviours().size()]
                                         : wellBehaved;

    RoundResult result;
    result.what = name.toStdString() + ", " + behaviour.what;
    result.expectedSuccess = behaviour.succeeds;

    auto product = Product::createForProduct(bus, name.toStdString(), DemoDevices::olderVersionWord(name));
    if (behaviour.before)
        behaviour.before(*product);
    product->plugIn();

    ConnectionListener listener;
    {
        ScopedDeviceManagerListener listening(listener);
        auto* manager = DeviceManager::getInstance();
        if (!manager->startWatching(name))
        {
            result.problem = "the manager would not watch for it";
            return result;
        }
        if (!pumpUntil([&] { return listener.present; }, 60000))
        {
            result.problem = "never reported as connected";
            manager->stopDeviceThread();
            return result;
        }
        manager->startUpdate();
        const bool ended = pumpUntil(
            [&] {
                if (behaviour.during)
                    behaviour.during(*product);
                return manager->updateComplete.load();
            },
            120000);
        if (!ended)
        {
            result.problem = "the update never ended";
            manager->stopDeviceThread();
            return result;
        }
        result.succeeded = manager->updateSucceeded;
        if (result.succeeded != result.expectedSuccess)
            result.problem = result.succeeded ? "reported success" : "reported failure";
        else if (result.succeeded && !product->flashEquals(manager->updater->image, manager->updater->imageSize))
            result.problem = "reported success, but the flash does not hold the image";
        else if (manager->progress != 100)
            result.problem = "ended with progress " + std::to_string(manager->progress.load());
        result.asExpected = result.problem.empty();
    }
    product->unplug();
    return result;
}
} // namespace soak
