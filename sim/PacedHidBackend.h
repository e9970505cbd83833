#pragma once
// The simulated bus as the demos show it to a person: a virtual product
// takes as long as real flash to erase a page and to program one, so that
// the progress of an update can be watched. Everything else passes straight
// on to the bus. Tests use the same place to act at an exact step of an
// update.
#include "platform/simulated/SimulatedHid.h"

#include <cstdint>
#include <functional>

namespace sim
{
/** How long the demos' products take to erase a page, and to program one. */
constexpr std::uint32_t kDemoFlashStepMs = 40;

class PacedHidBackend final : public platform::HidBackend
{
public:
    /** flashStep runs on the writing thread before every erase command and
        every page of data goes out (the demos sleep there); beforeEnumerate
        runs on the enumerating thread before every enumeration (the demos
        let restarted products come up in their new mode there). The bus
        must outlive the backend. */
    PacedHidBackend(platform::SimulatedHidBus& bus, std::function<void()> flashStep,
                    std::function<void()> beforeEnumerate = {});

    /** The demos' flash step: a sleep of kDemoFlashStepMs. */
    static std::function<void()> demoFlashStep();

    std::vector<platform::HidInterfaceInfo> enumerate() override;
    platform::HidHandlePtr open(const std::string& path, platform::HidShare share, int* error) override;
    std::unique_ptr<platform::HidMonitor> startMonitor(platform::HidMonitorCallback callback, int* error) override;

private:
    platform::SimulatedHidBus& bus;
    const std::function<void()> flashStep;
    const std::function<void()> beforeEnumerate;
};
} // namespace sim
