// What an update holds and checks, on the simulated stand-ins of the system:
// the rule for too little power, the charge a person is told, and what one
// update hold takes, tells and gives back.
#include "platform/PowerSource.h"
#include "platform/UpdateHold.h"
#include "platform/simulated/SimulatedUpdateConditions.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(PowerRule, OnlyABatteryBelowTenPercentThatPowersTheComputerHoldsAnUpdateBack)
{
    struct Case
    {
        const char* what;
        platform::PowerStatus status;
        bool tooLittle;
        // Cut to a whole number, not rounded: 9.99 is below the limit of 10 and shows as 9, so a
        // person held back is not told 10 %. Above full it stops at 100, and an unknown charge
        // shows as 0.
        int shown;
    };
    // As the rows show, a status holds whether the battery powers the computer, whether its charge
    // is known, and the percentage. All three must speak against the update to hold it back: 3 %
    // on mains passes, and so does an unknown charge on battery.
    const Case cases[] = {
        { "battery at 7 %", { true, true, 7.0 }, true, 7 },
        { "battery just below the limit", { true, true, 9.99 }, true, 9 },
        { "battery at the limit", { true, true, 10.0 }, false, 10 },
        { "battery at 50 %", { true, true, 50.0 }, false, 50 },
        { "empty battery", { true, true, 0.0 }, true, 0 },
        { "on mains, battery at 3 %", { false, true, 3.0 }, false, 3 },
        { "on battery, charge unknown", { true, false, 0.0 }, false, 0 },
        { "a desktop: no battery", { false, false, 0.0 }, false, 0 },
        { "charge above full", { true, true, 100.5 }, false, 100 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(platform::tooLittlePowerForUpdate(c.status), c.tooLittle) << c.what;
        EXPECT_EQ(platform::shownBatteryPercent(c.status), c.shown) << c.what;
    }
    // A status with nothing filled in must let the update run.
    EXPECT_FALSE(platform::tooLittlePowerForUpdate(platform::PowerStatus{})) << "a system that cannot tell";
}

TEST(UpdateHold, TakesTheLockAndTheInhibitorForTheProductAndGivesBothBack)
{
    // The simulations are declared before the scopes that use them, so they are destroyed later
    // and still exist when the scopes end.
    platform::SimulatedProductLock lock;
    platform::SimulatedSleepInhibitor inhibitor;
    platform::ScopedProductLockBackend useLock(lock);
    platform::ScopedSleepInhibitorBackend useInhibitor(inhibitor);
    // Which warnings were told is remembered for the whole program. Without this call, a missing
    // warning below could just mean that an earlier test had already used it up.
    platform::resetUpdateHoldWarnings();

    std::string warning;
    auto hold = platform::UpdateHold::take("Brisko", warning);
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->holdsProductLock());
    EXPECT_TRUE(hold->holdsOffSleep());
    EXPECT_EQ(warning, "");
    EXPECT_EQ(lock.holdsHere(), 1);
    // ASSERT, because the next lines read the first element.
    ASSERT_EQ(inhibitor.held().size(), 1u);
    EXPECT_EQ(inhibitor.held()[0].who, "Varnok Firmware Updater");
    EXPECT_EQ(inhibitor.held()[0].why, "Updating the firmware of the Brisko");

    // Destroying the hold is all it takes to give back both the lock and the inhibitor.
    hold.reset();
    EXPECT_EQ(lock.holdsHere(), 0);
    EXPECT_TRUE(inhibitor.held().empty());
}

TEST(UpdateHold, WhatTheSystemCannotGiveNeverStopsAnUpdateAndIsToldOncePerProgram)
{
    struct Case
    {
        const char* what;
        bool lockElsewhere;
        const char* lockMissing;     // the system has no lock, for this reason
        const char* sleepRefused;    // the system refuses the inhibitor, for this reason
        bool updateMayStart;
        const char* warning;         // the first time; never again in the program
    };
    // Only a lock held by another program stops the update, and that comes without a warning. A
    // missing lock or inhibitor gives one line each; with both missing, the lock's line comes
    // first and a newline parts them.
    const Case cases[] = {
        { "all given", false, "", "", true, "" },
        { "another program updates", true, "", "", false, "" },
        { "no bus for the inhibitor", false, "", "no system bus (No such file or directory)", true,
          "Sleep could not be held off during the update: no system bus (No such file or directory)." },
        { "no lock file", false, "/run/lock/x: Permission denied", "", true,
          "Other programs could not be kept away from the product during the update: /run/lock/x: "
          "Permission denied." },
        { "neither", false, "no lock", "refused", true,
          "Other programs could not be kept away from the product during the update: no lock.\n"
          "Sleep could not be held off during the update: refused." },
    };
    for (const auto& c : cases)
    {
        platform::SimulatedProductLock lock;
        platform::SimulatedSleepInhibitor inhibitor;
        platform::ScopedProductLockBackend useLock(lock);
        platform::ScopedSleepInhibitorBackend useInhibitor(inhibitor);
        platform::resetUpdateHoldWarnings();
        lock.holdElsewhere(c.lockElsewhere);
        lock.makeUnavailable(c.lockMissing);
        inhibitor.refuse(c.sleepRefused);

        // Filled beforehand, so that take() has to replace the text itself, also when it has
        // nothing to tell.
        std::string warning = "left from before";
        auto hold = platform::UpdateHold::take("QZ-3", warning);
        EXPECT_EQ(hold != nullptr, c.updateMayStart) << c.what;
        EXPECT_EQ(warning, c.warning) << c.what;
        // With the lock held elsewhere, sleep must not even have been asked for, so the lock has
        // to be settled before the inhibitor. The rest of the loop is skipped because hold is null
        // here.
        if (!c.updateMayStart)
        {
            EXPECT_TRUE(inhibitor.requests().empty()) << c.what << ": nothing held off for an update that won't run";
            continue;
        }
        // A hold is handed out even when a part of it is missing; these two flags tell which parts
        // it really has.
        EXPECT_EQ(hold->holdsOffSleep(), std::string(c.sleepRefused).empty()) << c.what;
        EXPECT_EQ(hold->holdsProductLock(), std::string(c.lockMissing).empty()) << c.what;

        // The next update of the same program is not told again.
        hold.reset();
        // The same refusals are still in force and the warnings were not reset, so the silence
        // comes from the memory of the first telling.
        auto again = platform::UpdateHold::take("QZ-3", warning);
        ASSERT_NE(again, nullptr) << c.what;
        EXPECT_EQ(warning, "") << c.what;
    }
}

TEST(UpdateHold, AnotherProgramThatHasLetGoNoLongerStopsTheUpdate)
{
    platform::SimulatedProductLock lock;
    platform::SimulatedSleepInhibitor inhibitor;
    platform::ScopedProductLockBackend useLock(lock);
    platform::ScopedSleepInhibitorBackend useInhibitor(inhibitor);

    lock.holdElsewhere(true);
    std::string warning;
    // A refusal must leave nothing behind: once the other program lets go, the same call succeeds,
    // and the count of 1 below shows that the failed try added no hold.
    EXPECT_EQ(platform::UpdateHold::take("Skylet", warning), nullptr);
    lock.holdElsewhere(false);
    auto hold = platform::UpdateHold::take("Skylet", warning);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(lock.holdsHere(), 1);
}
} // namespace
