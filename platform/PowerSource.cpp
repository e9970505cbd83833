/*
 * Hands out the selected power backend and turns a PowerStatus into two answers: whether an update
 * must wait, and the whole percent to display.
 */
#include "platform/PowerSource.h"

#include "platform/BackendSelection.h"

#include <cmath>

namespace platform
{
namespace
{
BackendSelection<PowerBackend> powerSelection;
} // namespace

PowerBackend& powerBackend() { return powerSelection.get(&systemPowerBackend); }

ScopedPowerBackend::ScopedPowerBackend(PowerBackend& backend) : previous(powerSelection.current())
{
    powerSelection.select(&backend);
}

ScopedPowerBackend::~ScopedPowerBackend() { powerSelection.select(previous); }

bool tooLittlePowerForUpdate(const PowerStatus& status)
{
    return status.onBattery && status.batteryKnown && status.batteryPercent < kLowestChargeForUpdate;
}

int shownBatteryPercent(const PowerStatus& status)
{
    // The negated comparison also sends NaN to 0, which the cast below could not convert.
    if (!status.batteryKnown || !(status.batteryPercent > 0.0))
        return 0;
    if (status.batteryPercent >= 100.0)
        return 100;
    // On battery, 9.9 holds an update back and shows as 9, not 10.
    return static_cast<int>(std::floor(status.batteryPercent));
}
} // namespace platform
