// Bootloader replies are device input: the updater must survive any bytes in
// them (and any output report length the interface claims) without reading
// or writing out of bounds. Input: two bytes of output report length, then
// one 10-byte input report per command the host sends; once the input runs
// out the device stays silent.
#include "platform/Clock.h"
#include "platform/simulated/SimulatedHid.h"
#include "usb/CFirmwareUpdater.h"
#include "usb/HidDevice.h"
#include "usb/VendorId.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
class ScriptedBootloader final : public platform::VirtualHidDevice
{
public:
    ScriptedBootloader(platform::VirtualHidDescription d, const std::uint8_t* data, std::size_t size)
        : platform::VirtualHidDevice(std::move(d)), script(data, data + size)
    {
    }

    WriteOutcome onOutputReport(const std::uint8_t*, std::size_t) override
    {
        std::lock_guard<std::mutex> l(lock);
        if (next + 10 > script.size())
            return WriteOutcome::accept;
        pushInputReport(script.data() + next, 10);
        next += 10;
        return WriteOutcome::accept;
    }

private:
    std::mutex lock;
    const std::vector<std::uint8_t> script;
    std::size_t next = 0;
};

const std::vector<std::uint8_t>& smallImage()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> i(4096);
        for (std::size_t n = 0; n < i.size(); ++n)
            i[n] = static_cast<std::uint8_t>(n * 7);
        return i;
    }();
    return image;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    platform::ManualClock clock;
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend selected(bus);

    platform::VirtualHidDescription d;
    d.vendorId = kVarnokVendorId;
    d.productId = 9;
    d.inputReportLength = 10;
    d.outputReportLength = static_cast<std::uint16_t>(1 + (data[0] | (data[1] << 8)) % 4097);
    auto device = std::make_shared<ScriptedBootloader>(d, data + 2, size - 2);
    bus.plug(device);

    {
        CFirmwareUpdater updater(9, smallImage().data(), static_cast<std::uint32_t>(smallImage().size()));
        updater.timeLimits.reportMs = 0;
        updater.timeLimits.replyWindowMs = 300;  // three failed reads
        std::atomic<int> progress{ -1 };
        if (updater.update(progress))
            updater.restartApplication();
        if (progress < 0 || progress > 100)
            __builtin_trap();
    }
    for (auto& open : openHidDevices())
        open.close();
    openHidDevices().clear();
    return 0;
}
