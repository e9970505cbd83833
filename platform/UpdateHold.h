#pragma once
// What a program of ours holds for exactly the span of one update: the
// machine's lock on the maker's products (no other program of ours talks to
// them meanwhile) and the system's sleep inhibitor (no sleep, shutdown or
// idle action half-way). Both device managers take one when their update
// starts and drop it when it has ended in any way; the system drops both
// when the program dies.
#include "platform/ProductLock.h"
#include "platform/SleepInhibitor.h"

#include <memory>
#include <string>

namespace platform
{
class UpdateHold final
{
public:
    /** Takes the lock, then the inhibitor, from the selected backends, for an
        update of the product (its name as people read it). Null only when
        another program holds the lock: that update must not start. A lock or
        an inhibitor that the system cannot give never stops an update; the
        first time in this program that either is missing, warning says so
        in one line (already written to standard error; the caller adds it
        to its trace). Same thread for taking and dropping (see the two
        backends). */
    static std::unique_ptr<UpdateHold> take(const std::string& productName, std::string& warning);

    ~UpdateHold();
    UpdateHold(const UpdateHold&) = delete;
    UpdateHold& operator=(const UpdateHold&) = delete;

    /** Whether the system holds off sleep for this update. */
    bool holdsOffSleep() const { return inhibition != nullptr; }
    /** Whether this program holds the products' lock (false where the
        system has none to give). */
    bool holdsProductLock() const { return lock != nullptr; }

private:
    UpdateHold() = default;

    std::unique_ptr<ProductLockHold> lock;
    std::unique_ptr<SleepInhibition> inhibition;
};

/** Who holds the inhibitor, as the system shows it. */
std::string sleepInhibitorWho();
/** Why, for an update of the product: "Updating the firmware of the Brisko". */
std::string sleepInhibitorWhy(const std::string& productName);

/** Lets the next missing lock or inhibitor be told again; for tests that
    check the warning in one process. */
void resetUpdateHoldWarnings();
} // namespace platform
