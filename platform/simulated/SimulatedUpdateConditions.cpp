/*
 * Keeps sleep requests, a power status and a product lock in memory, so that their outcomes are
 * set by calls instead of by the machine. Each backend hands out objects that hold a shared
 * pointer to its state and undo their own entry or count when destroyed. Setters change that
 * state, and later requests, reads and takes answer from it. A mutex guards each state; the power
 * source has a second one, so that reports run without the status locked.
 */
#include "platform/simulated/SimulatedUpdateConditions.h"

#include <algorithm>

namespace platform
{
// Each backend's state is shared with what it handed out, so a hold or a
// watch that outlives its backend (a test's order of destruction) stays
// harmless.

struct SimulatedSleepInhibitor::Shared
{
    mutable std::mutex lock;
    std::string refusal;
    std::vector<Request> requests;
    // Keyed by the address of the hold, since two holds may carry equal requests and each must
    // remove just its own entry.
    std::vector<std::pair<const void*, Request>> held;
};

class SimulatedInhibition final : public SleepInhibition
{
public:
    SimulatedInhibition(std::shared_ptr<SimulatedSleepInhibitor::Shared> s, SimulatedSleepInhibitor::Request r)
        : shared(std::move(s))
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->held.emplace_back(this, std::move(r));
    }

    ~SimulatedInhibition() override
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        auto& held = shared->held;
        held.erase(std::remove_if(held.begin(), held.end(), [this](const auto& h) { return h.first == this; }),
                   held.end());
    }

private:
    std::shared_ptr<SimulatedSleepInhibitor::Shared> shared;
};

SimulatedSleepInhibitor::SimulatedSleepInhibitor() : shared(std::make_shared<Shared>()) {}
SimulatedSleepInhibitor::~SimulatedSleepInhibitor() = default;

// Affects later requests only: holds already granted stay in the list until they are destroyed.
void SimulatedSleepInhibitor::refuse(const std::string& reason)
{
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->refusal = reason;
}

std::vector<SimulatedSleepInhibitor::Request> SimulatedSleepInhibitor::held() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    std::vector<Request> out;
    for (const auto& h : shared->held)
        out.push_back(h.second);
    return out;
}

std::vector<SimulatedSleepInhibitor::Request> SimulatedSleepInhibitor::requests() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->requests;
}

std::unique_ptr<SleepInhibition> SimulatedSleepInhibitor::inhibit(const std::string& who, const std::string& why,
                                                                  std::string& failure)
{
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        // Recorded before the refusal is looked at, so a refused request shows up in requests()
        // but not in held().
        shared->requests.push_back({ who, why });
        if (!shared->refusal.empty())
        {
            failure = shared->refusal;
            return nullptr;
        }
    }
    // Made after the guard's scope has ended: the constructor takes the same mutex, which is not
    // recursive, and would deadlock under it.
    return std::make_unique<SimulatedInhibition>(shared, Request{ who, why });
}

//==============================================================================
struct SimulatedPowerSource::Shared
{
    mutable std::mutex lock;  // the status and the count of reads
    PowerStatus status;
    int reads = 0;
    // Held while reports run: a report may read the status, and a watch
    // that goes waits for the report in progress.
    mutable std::recursive_mutex watchLock;
    std::vector<std::pair<const void*, std::function<void()>>> watches;
};

class SimulatedPowerWatch final : public PowerWatch
{
public:
    SimulatedPowerWatch(std::shared_ptr<SimulatedPowerSource::Shared> s, std::function<void()> changed)
        : shared(std::move(s))
    {
        // Waits for a round of reports on another thread, but a report itself may add a watch, as
        // the mutex is recursive.
        std::lock_guard<std::recursive_mutex> guard(shared->watchLock);
        shared->watches.emplace_back(this, std::move(changed));
    }

    ~SimulatedPowerWatch() override
    {
        std::lock_guard<std::recursive_mutex> guard(shared->watchLock);
        auto& w = shared->watches;
        w.erase(std::remove_if(w.begin(), w.end(), [this](const auto& e) { return e.first == this; }), w.end());
    }

private:
    std::shared_ptr<SimulatedPowerSource::Shared> shared;
};

SimulatedPowerSource::SimulatedPowerSource() : shared(std::make_shared<Shared>()) {}
SimulatedPowerSource::~SimulatedPowerSource() = default;

// The status is stored and its mutex released before any report runs, so a report that calls
// read() gets the new status and does not deadlock. An unchanged status is reported too, as
// nothing compares it with the old one.
void SimulatedPowerSource::set(const PowerStatus& status)
{
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->status = status;
    }
    std::lock_guard<std::recursive_mutex> guard(shared->watchLock);
    // A report may end a watch: each is looked up again before it is told.
    const auto watches = shared->watches;
    // The loop runs over a copy because a report may add or end watches, which would invalidate
    // iterators into the real list. With watches A and B, if A's report ends B, the copy still has
    // B but the lookup misses it and B is not called. A watch added during the round is first told
    // by the next set().
    for (const auto& w : watches)
    {
        const auto& now = shared->watches;
        if (std::any_of(now.begin(), now.end(), [&](const auto& e) { return e.first == w.first; }))
            w.second();
    }
}

int SimulatedPowerSource::watchCount() const
{
    std::lock_guard<std::recursive_mutex> guard(shared->watchLock);
    return static_cast<int>(shared->watches.size());
}

int SimulatedPowerSource::readCount() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->reads;
}

PowerStatus SimulatedPowerSource::read()
{
    std::lock_guard<std::mutex> guard(shared->lock);
    ++shared->reads;
    return shared->status;
}

std::unique_ptr<PowerWatch> SimulatedPowerSource::watch(std::function<void()> changed)
{
    return std::make_unique<SimulatedPowerWatch>(shared, std::move(changed));
}

//==============================================================================
struct SimulatedProductLock::Shared
{
    mutable std::mutex lock;
    bool elsewhere = false;
    std::string unavailable;
    // Goes up in take() and down as holds are destroyed, while taken only rises: two takes and one
    // release leave holds 1 and taken 2.
    int holds = 0;
    int taken = 0;
};

class SimulatedLockHold final : public ProductLockHold
{
public:
    explicit SimulatedLockHold(std::shared_ptr<SimulatedProductLock::Shared> s) : shared(std::move(s)) {}

    ~SimulatedLockHold() override
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        --shared->holds;
    }

private:
    std::shared_ptr<SimulatedProductLock::Shared> shared;
};

SimulatedProductLock::SimulatedProductLock() : shared(std::make_shared<Shared>()) {}
SimulatedProductLock::~SimulatedProductLock() = default;

void SimulatedProductLock::holdElsewhere(bool held)
{
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->elsewhere = held;
}

void SimulatedProductLock::makeUnavailable(const std::string& reason)
{
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->unavailable = reason;
}

int SimulatedProductLock::holdsHere() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->holds;
}

int SimulatedProductLock::takenCount() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->taken;
}

// Unavailability is checked first and refuses even when this program has holds. Otherwise an
// existing hold wins over elsewhere: after one take, holdElsewhere(true) still lets a second take
// succeed, and only once both holds are gone does the next one report heldElsewhere.
std::unique_ptr<ProductLockHold> SimulatedProductLock::take(Outcome& outcome, std::string& failure)
{
    std::lock_guard<std::mutex> guard(shared->lock);
    if (!shared->unavailable.empty())
    {
        outcome = Outcome::unavailable;
        failure = shared->unavailable;
        return nullptr;
    }
    // Another program cannot take it while this one holds it, and the
    // reverse: the simulated machine has one lock.
    if (shared->elsewhere && shared->holds == 0)
    {
        outcome = Outcome::heldElsewhere;
        return nullptr;
    }
    ++shared->holds;
    ++shared->taken;
    outcome = Outcome::taken;
    // Built while the mutex is held, which works because this constructor does not lock; the count
    // was already raised above.
    return std::make_unique<SimulatedLockHold>(shared);
}

bool SimulatedProductLock::heldElsewhere()
{
    std::lock_guard<std::mutex> guard(shared->lock);
    // Agrees with take(): true exactly when a take at this moment would end in heldElsewhere.
    return shared->elsewhere && shared->holds == 0 && shared->unavailable.empty();
}
} // namespace platform
