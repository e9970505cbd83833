#pragma once
// What powers the computer: mains or its battery, and how full the battery
// is. These products draw their power from the computer's bus, so a laptop
// that runs flat in the middle of an update leaves the product half-written.
//
// Linux asks UPower over the system bus (its OnBattery and the display
// device's charge); Windows asks GetSystemPowerStatus. A system that cannot
// tell, or a computer without a battery, reports no battery.
#include <functional>
#include <memory>

namespace platform
{
struct PowerStatus
{
    /** The computer runs on its battery now. */
    bool onBattery = false;
    /** A battery (or another store of charge) is present and its charge known. */
    bool batteryKnown = false;
    /** 0..100 when batteryKnown. */
    double batteryPercent = 0.0;
};

/** While it lives, the system's changes of the power source or the charge
    are reported. Destroying it waits until no report is running. */
class PowerWatch
{
public:
    virtual ~PowerWatch() = default;

protected:
    PowerWatch() = default;
    PowerWatch(const PowerWatch&) = delete;
    PowerWatch& operator=(const PowerWatch&) = delete;
};

class PowerBackend
{
public:
    virtual ~PowerBackend() = default;

    /** The status now; a system that cannot tell gives the default status. */
    virtual PowerStatus read() = 0;

    /** Calls changed, from a thread of the watch's own, each time the system
        says that the power source or the charge may have changed: the system
        tells, nothing polls. Null when the system has no way to tell. Make
        the watch before the first read(), so that no change falls between. */
    virtual std::unique_ptr<PowerWatch> watch(std::function<void()> changed) = 0;

protected:
    PowerBackend() = default;
    PowerBackend(const PowerBackend&) = delete;
    PowerBackend& operator=(const PowerBackend&) = delete;
};

PowerBackend& systemPowerBackend();
PowerBackend& powerBackend();

class ScopedPowerBackend final
{
public:
    explicit ScopedPowerBackend(PowerBackend& backend);
    ~ScopedPowerBackend();
    ScopedPowerBackend(const ScopedPowerBackend&) = delete;
    ScopedPowerBackend& operator=(const ScopedPowerBackend&) = delete;

private:
    PowerBackend* previous;
};

/** Below this charge on battery, no update starts. */
constexpr double kLowestChargeForUpdate = 10.0;

/** Whether an update must wait for power: on battery with less charge than
    kLowestChargeForUpdate. A computer that is on mains, has no battery or
    cannot tell is never held back. */
bool tooLittlePowerForUpdate(const PowerStatus& status);

/** The charge as a person is told it: whole percent, rounded down, so that
    a battery that holds an update back never reads as enough. */
int shownBatteryPercent(const PowerStatus& status);
} // namespace platform
