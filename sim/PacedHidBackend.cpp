#include "sim/PacedHidBackend.h"

#include "platform/Clock.h"

namespace sim
{
namespace
{
/** A handle whose writes of erase commands and page data take as long as
    the flash of a real device would. */
class PacedHandle final : public platform::HidHandle
{
public:
    PacedHandle(platform::HidHandlePtr handle, std::function<void()> step)
        : inner(std::move(handle)), flashStep(std::move(step))
    {
    }

    static platform::HidHandlePtr wrap(platform::HidHandlePtr handle, const std::function<void()>& step)
    {
        return handle != nullptr ? std::make_shared<PacedHandle>(std::move(handle), step) : nullptr;
    }

    const std::string& path() const override { return inner->path(); }
    platform::HidHandlePtr duplicate(int* error) override { return wrap(inner->duplicate(error), flashStep); }
    void close() override { inner->close(); }
    bool isOpen() const override { return inner->isOpen(); }
    int getAttributes(platform::HidAttributes& out) override { return inner->getAttributes(out); }
    int getCapabilities(platform::HidCapabilities& out) override { return inner->getCapabilities(out); }
    int getManufacturerString(std::u16string& out) override { return inner->getManufacturerString(out); }
    int getProductString(std::u16string& out) override { return inner->getProductString(out); }
    int getSerialNumberString(std::u16string& out) override { return inner->getSerialNumberString(out); }
    int getIndexedString(std::uint8_t index, std::u16string& out) override
    {
        return inner->getIndexedString(index, out);
    }
    int getInputBufferCount(std::uint32_t& out) override { return inner->getInputBufferCount(out); }
    int setInputBufferCount(std::uint32_t count) override { return inner->setInputBufferCount(count); }

    platform::HidIoResult writeReport(const std::uint8_t* report, std::size_t length, std::uint32_t timeoutMs,
                                      platform::Event* const* stopEvents, int stopCount) override
    {
        // Bootloader commands go out as report 2 (an erase is "E"), page data as report 3.
        const bool erase = length > 1 && report[0] == 2 && report[1] == 'E';
        const bool pageData = length > 0 && report[0] == 3;

        if ((erase || pageData) && flashStep)
            flashStep();

        return inner->writeReport(report, length, timeoutMs, stopEvents, stopCount);
    }

    platform::HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                                     platform::Event* const* stopEvents, int stopCount) override
    {
        return inner->readReport(buffer, capacity, timeoutMs, stopEvents, stopCount);
    }

private:
    const platform::HidHandlePtr inner;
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
