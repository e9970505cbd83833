// A wireless update as the wireless pages run it: the connect page starts
// the manager's thread and listens, the module is plugged in and answers its
// version, the updating page starts the update and waits for the end, and
// leaving the pages stops the thread.
#include "Rounds.h"

#include "resources/FwuImages.h"
#include "sim/VirtualSkylet.h"
#include "wireless/RTXDeviceManager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace soak
{
namespace
{
/** Remembers what the manager told, as the pages hear it. */
class WirelessListener final : public RTXDeviceManagerListener
{
public:
    void rtxConnectionChanged(bool isConnected) override
    {
        connected = isConnected;
        if (!isConnected)
            ++disconnections;
    }
    void rtxProgressChanged(int percent) override { lastPercent = percent; }
    void rtxUpdateComplete() override { complete = true; }

    bool connected = false;
    int disconnections = 0;
    int lastPercent = -1;
    bool complete = false;
};

/** A way for the update to go wrong: the module is pulled out when the
    host has sent this many answers of one kind, counted on the host's
    writing thread as the answers arrive, so the moment is exact. */
struct Failure
{
    const char* what;
    bool afterBlocks;          // count only answers after the first block answer
    std::uint16_t answer;      // the answer's primitive
    int count;
};

constexpr std::uint16_t blockAnswer = 0x4F08;     // API_FWU_GET_BLOCK_RES
constexpr std::uint16_t checksumAnswer = 0x4F0E;  // API_FWU_MULTI_CRC_RES

const std::vector<Failure>& failures()
{
    static const std::vector<Failure> ways = {
        // The checking pass asks for checksums before any block, the
        // verifying pass after the last one.
        { "module unplugged while the unit checks", false, checksumAnswer, 3 },
        { "module unplugged while the unit writes", false, blockAnswer, 20 },
        { "module unplugged while the unit verifies", true, checksumAnswer, 2 },
    };
    return ways;
}

/** A virtual Skylet behind its HID interface, as makeVirtualSkyletOnHid
    builds it, whose interface is pulled out of the bus at the failure's
    moment. */
sim::VirtualSkyletOnHid makeDevice(platform::SimulatedHidBus& bus, const varnok::resources::Blob& image,
                                   const Failure* failure, std::atomic<bool>& pulled)
{
    auto device = sim::makeVirtualSkyletOnHid(image.data, image.size);
    if (failure == nullptr)
        return device;
    std::weak_ptr<sim::VirtualRadioHidInterface> hid = device.hid;
    auto counted = std::make_shared<int>(0);
    auto blocksSeen = std::make_shared<bool>(false);
    device.hid->setMailHandler([&bus, &pulled, hid, skylet = device.skylet, failure, counted, blocksSeen](
                                   std::uint8_t taskId, const std::uint8_t* mail, std::size_t length) {
        skylet->receiveFromHost(taskId, mail, length);
        const auto primitive = length >= 2 ? static_cast<std::uint16_t>(mail[0] | mail[1] << 8) : 0;
        if (primitive == blockAnswer)
            *blocksSeen = true;
        if (primitive == failure->answer && (*blocksSeen || !failure->afterBlocks) && ++*counted == failure->count)
            if (auto interface = hid.lock())
            {
                bus.unplug(*interface);
                pulled = true;
            }
    });
    return device;
}
} // namespace

int wirelessFailureKinds() { return static_cast<int>(failures().size()); }

RoundResult runWirelessRound(platform::SimulatedHidBus& bus, int index, bool failing, int failureKind)
{
    const bool second = index % 2 == 1;
    const auto image = second ? varnok::resources::fwuImageB() : varnok::resources::fwuImageA();
    const Failure* failure = failing ? &failures()[static_cast<std::size_t>(failureKind) % failures().size()] : nullptr;

    RoundResult result;
    result.what = std::string("Skylet from container ") + (second ? "B" : "A") + ", "
                  + (failure != nullptr ? failure->what : "well behaved");
    result.expectedSuccess = failure == nullptr;

    std::atomic<bool> pulled{ false };
    auto device = makeDevice(bus, image, failure, pulled);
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

    if (!pumpUntil([&] { return listener.connected && manager->getFirmwareVersion() != 0; }, 60000))
    {
        result.problem = "the module was never connected";
        return finish();
    }
    manager->startUpdate();
    const bool ended = pumpUntil([&] { return listener.complete || (pulled && !listener.connected); }, 120000);
    if (!ended)
    {
        result.problem = "the update never ended";
        return finish();
    }
    result.succeeded = listener.complete;
    if (result.succeeded != result.expectedSuccess)
        result.problem = result.succeeded ? "reported complete" : "reported no completion";
    else if (result.succeeded)
    {
        // Completion is told at 100 % of the verifying pass, a moment before
        // the unit counts it itself.
        if (!pumpUntil([&] { return device.skylet->completedUpdates() == 1; }, 10000))
            result.problem = "the unit never completed";
        else if (!device.skylet->holdsExpectedImage() || !device.skylet->errors().empty())
            result.problem = "complete, but the unit does not hold the image";
    }
    else if (manager->isUpdateActive())
        result.problem = "the update is still taken for active";
    return finish();
}
} // namespace soak
