// How the end of a wireless update is decided from what the engine reports
// of its units, step by step on a clock of the test's own.
#include "wireless/RTXUpdateWatch.h"

#include "rtx/fwu/GfFwu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace
{
// One line of a test script. The kind decides which of the other fields are read; the defaults let
// the helpers below leave out the trailing ones.
struct Step
{
    enum Kind
    {
        status,
        progress,
        abandon,
        expect
    } kind;
    // Milliseconds on the test's own clock, which starts at 0 with begin. Steps run in the order
    // listed, so several may carry the same time.
    std::uint32_t at;
    std::uint16_t unit = 0;
    std::uint8_t value = 0;    // status, or progress state
    std::uint8_t percent = 0;
    RTXUpdateOutcome outcome = RTXUpdateOutcome::none;
    std::uint8_t update = FWU_UPDATE_NONE;
    const char* build = "";
};

// A plain status report: the update field stays at FWU_UPDATE_NONE and the build empty.
Step S (std::uint32_t at, std::uint16_t unit, std::uint8_t status) { return { Step::status, at, unit, status }; }
Step P (std::uint32_t at, std::uint16_t unit, std::uint8_t state, std::uint8_t percent)
{
    return { Step::progress, at, unit, state, percent };
}
// The three zeros fill unit, value and percent, which an expect step does not read.
Step E (std::uint32_t at, RTXUpdateOutcome outcome) { return { Step::expect, at, 0, 0, 0, outcome }; }
/** A status report that carries what became of the unit's update. */
Step U (std::uint32_t at, std::uint16_t unit, std::uint8_t status, std::uint8_t update, const char* build = "")
{
    return { Step::status, at, unit, status, 0, RTXUpdateOutcome::none, update, build };
}
// The time only places the step for the reader; abandon takes no time.
Step abandonAt (std::uint32_t at) { return { Step::abandon, at }; }

// Expected while nothing is decided yet, but also after an outcome has been given once and after
// the update was abandoned.
constexpr auto none = RTXUpdateOutcome::none;
constexpr auto complete = RTXUpdateOutcome::complete;
constexpr auto failed = RTXUpdateOutcome::failed;
constexpr auto upToDate = RTXUpdateOutcome::upToDate;

// A report of pending or inProgress makes a unit part of the update. From then on unknown, or
// current without a verifying pass, fails it at once, whereas current as a first report merely
// counts as up to date after the quiet time.
constexpr std::uint8_t pending = FWU_STATUS_UPDATE_PENDING, inProgress = FWU_STATUS_UPDATE_IN_PROGRESS,
                       current = FWU_STATUS_UP_TO_DATE, unknown = FWU_STATUS_UNKNOWN;
// Reaching 100 in the verifying state is what makes a unit verified. Writing that reaches 100 does
// not: a completion after it is a failure.
constexpr std::uint8_t checking = FWU_PROGRESS_CHECKING, writing = FWU_PROGRESS_WRITING,
                       verifying = FWU_PROGRESS_VERIFYING;
// Does not settle a verified unit by itself: with runsOther the unit has failed, with completed
// the wait for its build goes on.
constexpr std::uint8_t blocked = FWU_STATUS_BLOCKED;
// What became of the update, as carried by a status report. completed restarts the read-back time,
// so a unit verified at 20 and completed at 25 is waited for until 60025. runsServed ends the wait
// well, and runsOther fails the unit for good, even if runsServed follows.
constexpr std::uint8_t completed = FWU_UPDATE_COMPLETED, runsServed = FWU_UPDATE_RUNS_SERVED,
                       runsOther = FWU_UPDATE_RUNS_OTHER;

// A script and what endedBySilence must say after its last step.
struct Case
{
    const char* what;
    std::vector<Step> steps;
    bool endedBySilence = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be shown as raw bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << c.what; }

class UpdateWatch : public ::testing::TestWithParam<Case>
{
};

// Plays one script against a fresh watch. No real time passes: the watch knows only the times
// handed to it, so limits of a minute can be tested to the millisecond.
TEST_P (UpdateWatch, DecidesAsTheUnitsEnd)
{
    // The middle value is the quiet time after the last judgement: current at 100 gives upToDate
    // at 1100, not at 1099. The silence limit and the read-back limit are both 60000.
    const RTXUpdateWatch::Limits limits { 60000, 1000, 60000 };
    RTXUpdateWatch watch;
    // Silence counts from here until something is reported, so with no unit ever judged the update
    // fails at 60000.
    watch.begin (0);

    for (const auto& step : GetParam().steps)
    {
        switch (step.kind)
        {
            case Step::status: watch.noteStatus (step.unit, step.value, step.at, step.update, step.build); break;
            case Step::progress: watch.noteProgress (step.unit, step.value, step.percent, step.at); break;
            case Step::abandon: watch.abandon(); break;
            case Step::expect:
                // Asking has an effect: an outcome is handed out once, and the next call returns
                // none. In the first case complete comes at 62 and none at 63, so an added expect
                // step can change what later ones see.
                EXPECT_EQ (watch.decide (step.at, limits), step.outcome)
                    << "at " << step.at << " ms: " << watch.describe();
                break;
        }
    }

    // Tells a failure by silence from the other endings. It stays false when the read-back limit
    // runs out, since a verified unit then counts as a success.
    EXPECT_EQ (watch.endedBySilence(), GetParam().endedBySilence);
}

// Times in the scripts are chosen on both sides of a limit. Progress at 50000 moves the silence
// limit to 110000, so 100000 still gives none. A unit verified at 20 with nothing after it ends at
// 60020 as complete, not as failed. With two units, success waits for the last one: unit 0 is read
// back at 50, but complete comes only when unit 1 is too, at 71. A unit whose first report is
// FWU_STATUS_NO_DEVICE is left out of the reckoning.
const Case cases[] = {
    { "one unit verified, completed and read back with its new build",
      { S (10, 0, pending), E (20, none), S (30, 0, inProgress), P (40, 0, checking, 0), P (50, 0, writing, 50),
        E (55, none), P (60, 0, verifying, 100), E (60, none), U (61, 0, pending, completed), E (61, none),
        S (62, 0, unknown), U (62, 0, current, runsServed), E (62, complete), E (63, none) } },
    { "a verified unit that leaves as it restarts and comes back with its new build",
      { S (10, 0, pending), P (20, 0, verifying, 100), U (21, 0, pending, completed),
        U (22, 0, FWU_STATUS_NO_DEVICE, completed), E (23, none), U (24, 0, current, runsServed), E (24, complete) } },
    { "a unit that completes without verifying",
      { S (10, 0, pending), P (20, 0, writing, 100), U (30, 0, pending, completed), E (30, failed) } },
    { "a verified unit notified again with its old build",
      { S (10, 0, pending), P (20, 0, verifying, 100), U (21, 0, pending, completed),
        U (22, 0, blocked, runsOther, "20230601 12:00"), E (22, failed) } },
    { "a unit once found on another build stays failed",
      { S (10, 0, pending), P (20, 0, verifying, 100), U (21, 0, blocked, runsOther, "20230601 12:00"),
        U (22, 0, current, runsServed), E (22, failed) } },
    { "a verified unit never notified again succeeds at the read-back limit, counted from its completion",
      { S (10, 0, pending), P (20, 0, verifying, 100), U (25, 0, pending, completed), E (60024, none),
        E (60025, complete) } },
    { "a verified unit notified again without a build succeeds at the read-back limit",
      { S (10, 0, pending), P (20, 0, verifying, 100), U (25, 0, pending, completed), U (30, 0, blocked, completed),
        E (60024, none), E (60025, complete) } },
    { "the silence limit does not end a wait for the read back",
      { S (10, 0, pending), P (20, 0, verifying, 100), E (60019, none), E (60020, complete) } },
    { "a unit judged up to date, once the judgements have been quiet",
      { S (100, 0, current), E (1099, none), E (1100, upToDate), E (1200, none) } },
    { "a unit without a matching image",
      { S (100, 0, FWU_STATUS_NO_FILES_MATCHING), E (500, none), E (1100, failed) } },
    { "no image files at all", { S (100, 0, FWU_STATUS_NO_FILES_FOUND), E (1100, failed) } },
    { "a pending unit that reports no capability", { S (10, 0, pending), S (20, 0, FWU_STATUS_NO_CAPABILITY), E (20, failed) } },
    { "a pending unit that reports no response", { S (10, 0, pending), S (20, 0, FWU_STATUS_NO_RESPONSE), E (20, failed) } },
    { "a pending unit that reports no device", { S (10, 0, pending), S (20, 0, FWU_STATUS_NO_DEVICE), E (20, failed) } },
    { "a pending unit that reports unknown", { S (10, 0, pending), S (20, 0, unknown), E (20, failed) } },
    { "a unit that leaves mid-update",
      { S (10, 0, inProgress), P (20, 0, writing, 30), S (30, 0, FWU_STATUS_NO_DEVICE), E (30, failed) } },
    { "an updated unit judged up to date without having verified",
      { S (10, 0, pending), S (20, 0, current), E (20, failed) } },
    { "a unit that falls silent",
      { S (10, 0, pending), P (1000, 0, writing, 5), E (60999, none), E (61000, failed) }, true },
    { "progress puts the silence off",
      { S (10, 0, inProgress), P (50000, 0, writing, 1), E (100000, none), E (110000, failed) }, true },
    { "no unit is ever judged", { E (59999, none), E (60000, failed) }, true },
    { "two units, the second refuses after the first verified",
      { S (10, 0, pending), S (11, 1, pending), P (50, 0, verifying, 100), U (50, 0, current, runsServed),
        E (50, none), S (60, 1, FWU_STATUS_NO_CAPABILITY), E (60, failed) } },
    { "two units, both verified and read back",
      { S (10, 0, pending), S (11, 1, pending), P (50, 0, verifying, 100), U (50, 0, current, runsServed),
        E (51, none), S (60, 1, inProgress), P (70, 1, verifying, 100), E (70, none), U (71, 1, current, runsServed),
        E (71, complete) } },
    { "two units, the second falls back to its old build",
      { S (10, 0, pending), S (11, 1, pending), P (50, 0, verifying, 100), U (50, 0, current, runsServed),
        P (70, 1, verifying, 100), U (71, 1, blocked, runsOther, "20230601 12:00"), E (71, failed) } },
    { "a unit up to date beside one updated",
      { S (10, 0, current), S (11, 1, pending), E (2000, none), P (3000, 1, verifying, 100),
        U (3001, 1, current, runsServed), E (3001, complete) } },
    { "a slot that the module only lists is no unit of the update",
      { S (10, 0, pending), S (11, 5, FWU_STATUS_NO_DEVICE), P (20, 0, verifying, 100), U (21, 0, current, runsServed),
        E (21, complete) } },
    { "a unit reported unknown and then judged is running",
      { S (10, 0, unknown), S (10, 0, pending), E (10, none) } },
    { "an abandoned update ends in nothing", { S (10, 0, pending), abandonAt (20), E (70000, none) } },
};

INSTANTIATE_TEST_SUITE_P (Units, UpdateWatch, ::testing::ValuesIn (cases),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores and must
                              // differ within the suite, so two descriptions that differ in
                              // punctuation alone would clash.
                              std::string name;
                              // A run of other characters becomes one underscore, and none is put
                              // in front: "limit, counted" gives "limit_counted".
                              for (const char* c = info.param.what; *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                                  else if (! name.empty() && name.back() != '_')
                                      name += '_';
                              return name;
                          });

TEST (UpdateWatchDescription, NamesWhatEachUnitCameTo)
{
    RTXUpdateWatch watch;
    watch.begin (0);
    // Units 0 and 1 enter the update here by being pending; the description covers only such
    // units.
    watch.noteStatus (0, pending, 10);
    watch.noteStatus (1, pending, 10);
    watch.noteProgress (0, verifying, 100, 20);
    watch.noteStatus (2, FWU_STATUS_NO_CAPABILITY, 20);  // listed only: not named
    watch.noteStatus (1, FWU_STATUS_NO_CAPABILITY, 30);
    // The build has been read back, so the text for unit 0 is a plain "verified" with no remark
    // about its build.
    watch.noteStatus (0, current, 40, FWU_UPDATE_RUNS_SERVED);
    EXPECT_EQ (watch.describe(), "unit 0 verified, unit 1 No capability");
}

TEST (UpdateWatchDescription, NamesHowAnUpdatedUnitCameOut)
{
    const RTXUpdateWatch::Limits limits { 60000, 1000, 60000 };
    RTXUpdateWatch watch;
    watch.begin (0);
    // All three must be pending first, or the reports below would not belong to units of this
    // update.
    for (std::uint16_t unit = 0; unit < 3; ++unit)
        watch.noteStatus (unit, pending, 10);
    // Unit 0 goes from writing straight to completed, with no verifying pass between.
    watch.noteProgress (0, writing, 100, 20);
    watch.noteStatus (0, pending, 21, FWU_UPDATE_COMPLETED);
    watch.noteProgress (1, verifying, 100, 30);
    watch.noteStatus (1, blocked, 31, FWU_UPDATE_RUNS_OTHER, "20230601 12:00");
    watch.noteProgress (2, verifying, 100, 40);
    // Unit 2 is verified but no report has named its build, so its wait is still open.
    EXPECT_EQ (watch.describe(), "unit 0 completed without verifying, unit 1 still runs build 20230601 12:00, "
                                 "unit 2 verified, its build not yet read back");
    // 60040 is the verification of unit 2 at 40 plus the limit of 60000. This call is what closes
    // its wait and changes its text below; the outcome is failed because of units 0 and 1.
    EXPECT_EQ (watch.decide (60040, limits), failed);
    EXPECT_EQ (watch.describe(), "unit 0 completed without verifying, unit 1 still runs build 20230601 12:00, "
                                 "unit 2 verified (its build could not be read back)");
}

TEST (UpdateWatch, AUnitHasEndedOnceItCanBeOfferedNothingMore)
{
    RTXUpdateWatch watch;
    watch.begin (0);
    watch.noteStatus (0, pending, 10);
    watch.noteStatus (1, pending, 10);
    watch.noteStatus (2, current, 10);
    // Verified is not yet ended: a report about the build can still turn it into a failure.
    watch.noteProgress (0, verifying, 100, 20);
    EXPECT_FALSE (watch.hasEnded (0)) << "its build is still to be read back";
    EXPECT_FALSE (watch.hasEnded (1)) << "it is still waiting for its update";
    EXPECT_FALSE (watch.hasEnded (2)) << "up to date: it may still be judged again";
    EXPECT_FALSE (watch.hasEnded (7)) << "no unit of this update";
    watch.noteStatus (0, current, 21, FWU_UPDATE_RUNS_SERVED);
    // A pending unit that stops responding has failed, which ends it as surely as a success does.
    watch.noteStatus (1, FWU_STATUS_NO_RESPONSE, 22);
    EXPECT_TRUE (watch.hasEnded (0));
    EXPECT_TRUE (watch.hasEnded (1));
    watch.abandon();
    // Unit 0 had ended a moment ago; abandoning drops that too, so the answer is false for it
    // again.
    EXPECT_FALSE (watch.hasEnded (0)) << "nothing is watched any more";
}

TEST (UpdateWatch, AModuleThatLeavesEndsTheWaitForReadBacksButNotARunningUpdate)
{
    const RTXUpdateWatch::Limits limits { 60000, 1000, 60000 };
    RTXUpdateWatch watch;
    watch.begin (0);
    watch.noteStatus (0, pending, 10);
    watch.noteStatus (1, pending, 10);
    // One verified unit is not enough: the wait counts as one for read-backs only when no unit is
    // still to be updated.
    watch.noteProgress (0, verifying, 100, 20);
    EXPECT_FALSE (watch.isWaitingOnlyForReadBack()) << "unit 1 is still to be updated";
    watch.noteProgress (1, verifying, 100, 30);
    // What the engine reports as the framework stops changes nothing of it.
    watch.noteStatus (0, FWU_STATUS_NO_DEVICE, 40, FWU_UPDATE_COMPLETED);
    // A unit that leaves before verifying would have failed, but this one had verified at 20, so
    // its departure leaves the wait open.
    ASSERT_TRUE (watch.isWaitingOnlyForReadBack());
    // Closes the open waits at once, as if their limit had passed, without counting the units as
    // failed.
    watch.giveUpReadBack();
    EXPECT_FALSE (watch.isWaitingOnlyForReadBack());
    // Complete at 41 already; left alone, the wait for unit 1, verified at 30, would have run
    // until 60030.
    EXPECT_EQ (watch.decide (41, limits), complete);
    EXPECT_EQ (watch.describe(), "unit 0 verified (its build could not be read back), "
                                 "unit 1 verified (its build could not be read back)");
}
} // namespace
