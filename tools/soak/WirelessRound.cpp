// A wireless update as the wireless pages run it: the connect page starts
// the manager's thread and listens, the module is plugged in and answers its
// version, the updating page starts the update and waits for the manager to
// say how it ended (or for the module to go, which sends the pages back to
// the connect page), and leaving the pages stops the thread.
#include "Rounds.h"

#include "resources/FwuImages.h"
#include "rtx/gf/GfTimer.h"
#include "sim/VirtualSkylet.h"
#include "wireless/RTXDeviceManager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace soak
{
namespace
{
using Module = sim::VirtualRadioModule;

/** Remembers what the manager told, as the pages hear it. */
class WirelessListener final : public RTXDeviceManagerListener
{
public:
    void rtxConnectionChanged(bool isConnected) override { connected = isConnected; }
    void rtxUpdateComplete() override { ++completions; }
    void rtxUpdateEnded(RTXUpdateOutcome how) override
    {
        outcome = how;
        ++endings;
    }

    bool connected = false;
    int completions = 0;
    int endings = 0;
    RTXUpdateOutcome outcome = RTXUpdateOutcome::none;
};

/** The module is pulled out of the computer when the host has sent this
    many answers of one kind, counted on the host's writing thread as the
    answers arrive, so that the moment is exact. */
struct PowerOff
{
    bool afterBlocks;       // count only answers after the first block answer
    std::uint16_t answer;   // the answer's primitive
    int count;
};

constexpr std::uint16_t blockAnswer = 0x4F08;     // API_FWU_GET_BLOCK_RES
constexpr std::uint16_t checksumAnswer = 0x4F0E;  // API_FWU_MULTI_CRC_RES

/** A way for the update to go: faults of the module, or a power-off. */
struct WirelessBehaviour
{
    std::string what;
    bool succeeds;
    Module::Faults faults;
    const PowerOff* powerOff = nullptr;
};

std::vector<WirelessBehaviour> wirelessBehavioursFromTable(bool failing)
{
    std::vector<WirelessBehaviour> ways;
    for (const auto& facts : Module::misbehaviours())
        if (facts.updateFails == failing)
            ways.push_back({ facts.name, !facts.updateFails, Module::faultsFor(facts.which) });
    return ways;
}

/** Every way the radio module fails an update: its own table, then losing
    its power in each pass of the unit's update. */
const std::vector<WirelessBehaviour>& failingWirelessBehaviours()
{
    // The checking pass asks for checksums before any block, the verifying
    // pass after the last one.
    static const PowerOff whileChecking{ false, checksumAnswer, 3 };
    static const PowerOff whileWriting{ false, blockAnswer, 20 };
    static const PowerOff whileVerifying{ true, checksumAnswer, 2 };
    static const std::vector<WirelessBehaviour> ways = [] {
        auto all = wirelessBehavioursFromTable(true);
        all.push_back({ "power-off-while-the-unit-checks", false, {}, &whileChecking });
        all.push_back({ "power-off-while-the-unit-writes", false, {}, &whileWriting });
        all.push_back({ "power-off-while-the-unit-verifies", false, {}, &whileVerifying });
        return all;
    }();
    return ways;
}

/** The module's misbehaviours the host copes with: the update completes. */
const std::vector<WirelessBehaviour>& copedWithWirelessBehaviours()
{
    static const std::vector<WirelessBehaviour> ways = wirelessBehavioursFromTable(false);
    return ways;
}

/** A virtual Skylet behind its HID interface that misbehaves as told; with
    a power-off, its interface is pulled out of the bus at that moment. */
sim::VirtualSkyletOnHid makeDevice(platform::SimulatedHidBus& bus, const varnok::resources::Blob& image,
                                   const WirelessBehaviour& behaviour, std::atomic<bool>& pulled)
{
    sim::VirtualSkylet::Options options;
    options.faults = behaviour.faults;
    auto device = sim::makeVirtualSkyletOnHid(image.data, image.size, options);
    const PowerOff* powerOff = behaviour.powerOff;
    if (powerOff == nullptr)
        return device;
    std::weak_ptr<sim::VirtualRadioHidInterface> hid = device.hid;
    auto counted = std::make_shared<int>(0);
    auto blocksSeen = std::make_shared<bool>(false);
    device.hid->setMailHandler([&bus, &pulled, hid, skylet = device.skylet, powerOff, counted, blocksSeen](
                                   std::uint8_t taskId, const std::uint8_t* mail, std::size_t length) {
        skylet->receiveFromHost(taskId, mail, length);
        const auto primitive = length >= 2 ? static_cast<std::uint16_t>(mail[0] | mail[1] << 8) : 0;
        if (primitive == blockAnswer)
            *blocksSeen = true;
        if (primitive == powerOff->answer && (*blocksSeen || !powerOff->afterBlocks) && ++*counted == powerOff->count)
            if (auto interface = hid.lock())
            {
                bus.unplug(*interface);
                skylet->powerOff();
                pulled = true;
            }
    });
    return device;
}

/** Runs the message loop as pumpUntil() does, and lets the framework's
    timers keep the program's clock. The manager asks the message loop for a
    tick after the framework's next timer is due in real milliseconds; with
    the clock sped up those come far too late (a 4 s retry of the update
    handshake would take 200 s of the fast clock, past the minute after
    which a silent update is given up), so the tick is given at every turn
    of the loop instead. A tick before anything is due changes nothing. */
bool pumpWithTimers(const std::function<bool()>& condition, int limitMs)
{
    return pumpUntil(
        [&] {
            GfTimerTick();
            return condition();
        },
        limitMs);
}

/** What the manager and the unit must show once the update has ended;
    empty if they do. */
std::string judge(const RTXDeviceManager& manager, const WirelessListener& heard, const sim::VirtualSkylet& unit,
                  const WirelessBehaviour& behaviour)
{
    if (manager.isUpdateActive())
        return "the update is still taken for active";
    if (behaviour.powerOff != nullptr)
    {
        // The pages go back to the connect page; no result page is shown.
        if (heard.endings != 0)
            return std::string("a module that went away ended the update ") + rtxUpdateOutcomeText(heard.outcome);
        if (heard.completions != 0 || unit.completedUpdates() != 0)
            return "a module that went away completed the update";
        return "";
    }
    if (heard.endings != 1)
        return "the end was told " + std::to_string(heard.endings) + " times";
    const auto expected = behaviour.succeeds ? RTXUpdateOutcome::complete : RTXUpdateOutcome::failed;
    if (heard.outcome != expected || manager.getUpdateOutcome() != expected)
        return std::string("ended ") + rtxUpdateOutcomeText(heard.outcome);
    // A unit that completes without verifying, or falls back to its old
    // build, does complete from its own side; it fails by what the program
    // makes of that, and must not be written a second time.
    const bool completesAnyway = behaviour.faults.completeWithoutVerifying || behaviour.faults.keepOldBuildAfterUpdate;
    if (!behaviour.succeeds && completesAnyway)
        return unit.completedUpdates() != 1 || unit.transfersBegun(0) != 1
                   ? "failed, but the unit was written " + std::to_string(unit.transfersBegun(0)) + " times"
                   : "";
    if (!behaviour.succeeds)
        return unit.completedUpdates() != 0 ? "failed, but the unit completed" : "";
    if (heard.completions != 1)
        return "completion was told " + std::to_string(heard.completions) + " times";
    if (unit.completedUpdates() != 1)
        return "complete, but the unit counted " + std::to_string(unit.completedUpdates()) + " updates";
    if (!unit.holdsExpectedImage())
        return "complete, but the unit does not hold the image";
    if (!unit.errors().empty())
        return "complete, but the unit saw: " + unit.errors().front();
    return "";
}
} // namespace

int wirelessFailureKinds() { return static_cast<int>(failingWirelessBehaviours().size()); }

RoundResult runWirelessRound(platform::SimulatedHidBus& bus, int index, bool failing, int failureKind)
{
    const bool second = index % 2 == 1;
    const auto image = second ? varnok::resources::fwuImageB() : varnok::resources::fwuImageA();
    static const WirelessBehaviour wellBehaved{ "well behaved", true, {} };
    const WirelessBehaviour& behaviour =
        chooseWay(failingWirelessBehaviours(), copedWithWirelessBehaviours(), wellBehaved, index, failing, failureKind);

    RoundResult result;
    result.what = std::string("Skylet from container ") + (second ? "B" : "A") + ", " + behaviour.what;
    result.way = behaviour.what;
    result.expectedSuccess = behaviour.succeeds;

    std::atomic<bool> pulled{ false };
    auto device = makeDevice(bus, image, behaviour, pulled);
    auto* manager = RTXDeviceManager::getInstance();
    WirelessListener listener;
    manager->addListener(&listener);
    manager->startDeviceThread();
    bus.plug(device.hid);

    auto finish = [&] {
        manager->removeListener(&listener);
        manager->stopDeviceThread();
        bus.unplug(*device.hid);
        result.asExpected = result.problem.empty();
        return result;
    };

    if (!pumpWithTimers([&] { return listener.connected && manager->getFirmwareVersion() != 0; }, 60000))
    {
        result.problem = "the module was never connected";
        return finish();
    }
    manager->startUpdate();
    const bool ended =
        pumpWithTimers([&] { return listener.endings != 0 || (pulled && !listener.connected); }, 120000);
    if (!ended)
    {
        result.problem = "the update never ended";
        return finish();
    }
    result.succeeded = listener.outcome == RTXUpdateOutcome::complete;
    // Completion is told at 100 % of the verifying pass, a moment before the
    // unit counts it itself and before the engine's last status report
    // leaves it idle; what is still on its way is let arrive.
    if (result.succeeded)
        pumpWithTimers([&] { return device.skylet->completedUpdates() != 0; }, 10000);
    pumpWithTimers([&] { return !manager->isUpdateActive(); }, 10000);
    pumpWithTimers([] { return false; }, 20);
    result.problem = judge(*manager, listener, *device.skylet, behaviour);
    if (!result.problem.empty() && listener.endings != 0)
        result.problem += " (" + manager->getUpdateDescription() + ")";
    return finish();
}
} // namespace soak
