/*
 * Wraps a simulated HID bus so that chosen writes are held up by a step function. Handles from
 * open, and duplicates made from them, are PacedHandles that run the step before passing on an
 * erase command or page data; other reports are passed on at once. Enumeration can run a hook of
 * its own first.
 */
#include "sim/PacedHidBackend.h"

#include "platform/Clock.h"
#include "platform/ForwardingHidHandle.h"

namespace sim
{
namespace
{
/** A handle whose writes of erase commands and page data take as long as
    the flash of a real device would. */
class PacedHandle final : public platform::ForwardingHidHandle
{
public:
    PacedHandle(platform::HidHandlePtr handle, std::function<void()> step)
        : ForwardingHidHandle(std::move(handle)), flashStep(std::move(step))
    {
    }

    static platform::HidHandlePtr wrap(platform::HidHandlePtr handle, const std::function<void()>& step)
    {
        // A failed open or duplicate gives null, which must stay null so that the caller sees the
        // failure and not a wrapper around nothing.
        return handle != nullptr ? std::make_shared<PacedHandle>(std::move(handle), step) : nullptr;
    }

    // Without wrapping, a duplicate would be the bare inner handle, and writes through it would
    // skip the step.
    platform::HidHandlePtr duplicate(int* error) override { return wrap(inner->duplicate(error), flashStep); }

    platform::HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                                      platform::Event* const* stopEvents, int stopCount) override
    {
        // Bootloader commands go out as report 2 (an erase is "E"), page data as report 3.
        const bool erase = length > 1 && report[0] == 2 && report[1] == 'E';
        const bool pageData = length > 0 && report[0] == 3;

        // The step runs before the inner write, so its time does not count against timeoutMs; an
        // empty step leaves writes unpaced.
        if ((erase || pageData) && flashStep)
            flashStep();

        return inner->writeReport(report, length, timeoutMs, stopEvents, stopCount);
    }

private:
    const std::function<void()> flashStep;
};
} // namespace

PacedHidBackend::PacedHidBackend(platform::SimulatedHidBus& busToUse, std::function<void()> step,
                                 std::function<void()> hook)
    : bus(busToUse), flashStep(std::move(step)), beforeEnumerate(std::move(hook))
{
}

std::function<void()> PacedHidBackend::demoFlashStep()
{
    return [] { platform::sleepMs(kDemoFlashStepMs); };
}

std::vector<platform::HidInterfaceInfo> PacedHidBackend::enumerate()
{
    if (beforeEnumerate)
        beforeEnumerate();
    return bus.enumerate();
}

platform::HidHandlePtr PacedHidBackend::open(const std::string& path, platform::HidShare share, int* error)
{
    return PacedHandle::wrap(bus.open(path, share, error), flashStep);
}

std::unique_ptr<platform::HidMonitor> PacedHidBackend::startMonitor(platform::HidMonitorCallback callback,
                                                                    int* error)
{
    return bus.startMonitor(std::move(callback), error);
}
} // namespace sim
