#pragma once
// In-process stand-ins for what the system says about an update's
// conditions, for the tests: a sleep inhibitor that records what it was asked
// and may refuse, a power source set by hand whose changes are reported like
// the system's, and a products' lock that another program can be made to
// hold. Select them with the Scoped...Backend classes of the three headers.
#include "platform/PowerSource.h"
#include "platform/ProductLock.h"
#include "platform/SleepInhibitor.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{
class SimulatedSleepInhibitor final : public SleepInhibitorBackend
{
public:
    SimulatedSleepInhibitor();
    ~SimulatedSleepInhibitor() override;

    struct Request
    {
        std::string who;
        std::string why;
    };

    /** When not empty, every request is refused with this reason. */
    void refuse(const std::string& reason);

    /** The inhibitions held now, in the order they were granted. */
    std::vector<Request> held() const;
    /** Every request so far, granted or not. */
    std::vector<Request> requests() const;

    std::unique_ptr<SleepInhibition> inhibit(const std::string& who, const std::string& why,
                                             std::string& failure) override;

private:
    friend class SimulatedInhibition;
    struct Shared;
    std::shared_ptr<Shared> shared;
};

class SimulatedPowerSource final : public PowerBackend
{
public:
    SimulatedPowerSource();
    ~SimulatedPowerSource() override;

    /** Sets the status and reports it to every watch, at once, on this thread. */
    void set(const PowerStatus& status);
    /** Shorthands: a laptop on battery at this charge, or on mains at it. */
    void onBattery(double percent) { set({ true, true, percent }); }
    void onMains(double percent) { set({ false, true, percent }); }

    /** Watches alive now. */
    int watchCount() const;
    /** Reads so far. */
    int readCount() const;

    PowerStatus read() override;
    std::unique_ptr<PowerWatch> watch(std::function<void()> changed) override;

private:
    friend class SimulatedPowerWatch;
    struct Shared;
    std::shared_ptr<Shared> shared;
};

class SimulatedProductLock final : public ProductLockBackend
{
public:
    SimulatedProductLock();
    ~SimulatedProductLock() override;

    /** Another program takes the lock (true) or lets it go (false). */
    void holdElsewhere(bool held);
    /** The system has no lock to give, for this reason (empty: it has). */
    void makeUnavailable(const std::string& reason);

    /** How many holds this program has now. */
    int holdsHere() const;
    /** How often it was taken by this program so far. */
    int takenCount() const;

    std::unique_ptr<ProductLockHold> take(Outcome& outcome, std::string& failure) override;
    bool heldElsewhere() override;

private:
    friend class SimulatedLockHold;
    struct Shared;
    std::shared_ptr<Shared> shared;
};
} // namespace platform
