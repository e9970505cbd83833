// A wired update as the connect, version and updating pages run it: listen
// on the manager, watch for the chosen product, start the update once it is
// there, wait for the manager to say the update is complete, read the
// outcome, and stop listening.
#include "Rounds.h"

#include "app/DemoDevices.h"
#include "sim/VirtualWiredProduct.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "usb/DeviceManager.h"
#include "usb/ScopedDeviceManagerListener.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace soak
{
namespace
{
using Product = sim::VirtualWiredProduct;
using Step = Product::Step;

/** A way for the product to behave: set up before it is plugged in; `during`
    runs on the message thread while the update runs. */
struct WiredBehaviour
{
    std::string what;
    bool succeeds;
    std::function<void(Product&)> before;
    std::function<void(Product&)> during;
};

std::vector<WiredBehaviour> wiredBehavioursFromTable(bool failing)
{
    std::vector<WiredBehaviour> ways;
    for (const auto& facts : Product::misbehaviours())
        if (facts.updateFails == failing)
            ways.push_back({ facts.name, !facts.updateFails,
                             [which = facts.which](Product& p) { p.misbehave(which); }, nullptr });
    return ways;
}

/** Every way the virtual product goes wrong that fails the update: its own
    table, then what the table leaves out, the user's hand among them. */
const std::vector<WiredBehaviour>& failingWiredBehaviours()
{
    static const std::vector<WiredBehaviour> ways = [] {
        auto all = wiredBehavioursFromTable(true);
        all.push_back({ "vanish-at-information-request", false, [](Product& p) { p.vanishAt(Step::info); }, nullptr });
        all.push_back({ "vanish-at-restart-into-application", false,
                        [](Product& p) { p.vanishAt(Step::bootloaderRestart); }, nullptr });
        all.push_back({ "silent-from-the-bootloader-on", false,
                        [](Product& p) {
                            p.startInBootloader();
                            p.setSilent(true);
                        },
                        nullptr });
        all.push_back({ "unplugged-when-its-bootloader-shows-up", false, nullptr, [](Product& p) {
                           if (p.isPlugged() && p.mode() == Product::Mode::bootloader)
                               p.unplug();
                       } });
        return all;
    }();
    return ways;
}

/** The misbehaviours the host copes with: the update still succeeds. */
const std::vector<WiredBehaviour>& copedWithWiredBehaviours()
{
    static const std::vector<WiredBehaviour> ways = wiredBehavioursFromTable(false);
    return ways;
}

/** Remembers the latest connection report of the watch. */
class ConnectionListener final : public DeviceManagerListener
{
public:
    void deviceConnectionChanged(const juce::String&, bool connected) override { present = connected; }
    bool present = false;
};

/** What the manager must show once the update has ended; empty if it does. */
std::string judge(const DeviceManager& manager, const Product& product, bool expectedSuccess)
{
    const auto& updater = *manager.updater;
    const bool succeeded = manager.updateSucceeded;
    const auto failure = updater.failure.load();
    if (succeeded != expectedSuccess)
        return succeeded ? "reported success" : "reported failure";
    if (manager.thread != nullptr)
        return "its thread still held after the end";
    if (manager.progress != 100)
        return "ended with progress " + std::to_string(manager.progress.load());
    if (!succeeded)
        return failure == CFirmwareUpdater::Failure::none ? "failed without saying why" : "";
    if (failure != CFirmwareUpdater::Failure::none)
        return "succeeded, but with a failure recorded";
    if (!product.flashEquals(updater.image, updater.imageSize))
        return "reported success, but the flash does not hold the image";
    if (updater.firmwareVersion != updater.imageVersion)
    {
        const auto& v = updater.firmwareVersion;
        return "reported success, but read back " + std::to_string(v.major) + "." + std::to_string(v.minor) + "."
               + std::to_string(v.patch);
    }
    if (!product.isPlugged() || product.mode() != Product::Mode::application)
        return "reported success, but the product does not run its application";
    return "";
}
} // namespace

int wiredFailureKinds() { return static_cast<int>(failingWiredBehaviours().size()); }

RoundResult runWiredRound(platform::SimulatedHidBus& bus, int index, bool failing, int failureKind)
{
    // Each product of the table in turn.
    const auto wired = static_cast<WiredProduct>(index % wiredProductCount);
    const auto name = productNameOf(wired);
    static const WiredBehaviour wellBehaved{ "well behaved", true, nullptr, nullptr };
    const WiredBehaviour& behaviour =
        chooseWay(failingWiredBehaviours(), copedWithWiredBehaviours(), wellBehaved, index, failing, failureKind);

    RoundResult result;
    result.what = name.toStdString() + ", " + behaviour.what;
    result.way = behaviour.what;
    result.expectedSuccess = behaviour.succeeds;

    auto product = Product::createForProduct(bus, wired, DemoDevices::olderVersionWord(name));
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
        result.problem = judge(*manager, *product, result.expectedSuccess);
        result.asExpected = result.problem.empty();
    }
    product->unplug();
    return result;
}
} // namespace soak
