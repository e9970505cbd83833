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
struct Step
{
    enum Kind
    {
        status,
        progress,
        abandon,
        expect
    } kind;
    std::uint32_t at;
    std::uint16_t unit = 0;
    std::uint8_t value = 0;    // status, or progress state
    std::uint8_t percent = 0;
    RTXUpdateOutcome outcome = RTXUpdateOutcome::none;
};

Step S (std::uint32_t at, std::uint16_t unit, std::uint8_t status) { return { Step::status, at, unit, status }; }
Step P (std::uint32_t at, std::uint16_t unit, std::uint8_t state, std::uint8_t percent)
{
    return { Step::progress, at, unit, state, percent };
}
Step E (std::uint32_t at, RTXUpdateOutcome outcome) { return { Step::expect, at, 0, 0, 0, outcome }; }
Step abandonAt (std::uint32_t at) { return { Step::abandon, at }; }

constexpr auto none = RTXUpdateOutcome::none;
constexpr auto complete = RTXUpdateOutcome::complete;
constexpr auto failed = RTXUpdateOutcome::failed;
constexpr auto upToDate = RTXUpdateOutcome::upToDate;

constexpr std::uint8_t pending = FWU_STATUS_UPDATE_PENDING, inProgress = FWU_STATUS_UPDATE_IN_PROGRESS,
                       current = FWU_STATUS_UP_TO_DATE, unknown = FWU_STATUS_UNKNOWN;
constexpr std::uint8_t checking = FWU_PROGRESS_CHECKING, writing = FWU_PROGRESS_WRITING,
                       verifying = FWU_PROGRESS_VERIFYING;

struct Case
{
    const char* what;
    std::vector<Step> steps;
    bool endedBySilence = false;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.what; }

class UpdateWatch : public ::testing::TestWithParam<Case>
{
};

TEST_P (UpdateWatch, DecidesAsTheUnitsEnd)
{
    const RTXUpdateWatch::Limits limits { 60000, 1000 };
    RTXUpdateWatch watch;
    watch.begin (0);

    for (const auto& step : GetParam().steps)
    {
        switch (step.kind)
        {
            case Step::status: watch.noteStatus (step.unit, step.value, step.at); break;
            case Step::progress: watch.noteProgress (step.unit, step.value, step.percent, step.at); break;
            case Step::abandon: watch.abandon(); break;
            case Step::expect:
                EXPECT_EQ (watch.decide (step.at, limits), step.outcome)
                    << "at " << step.at << " ms: " << watch.describe();
                break;
        }
    }

    EXPECT_EQ (watch.endedBySilence(), GetParam().endedBySilence);
}

const Case cases[] = {
    { "one unit verified",
      { S (10, 0, pending), E (20, none), S (30, 0, inProgress), P (40, 0, checking, 0), P (50, 0, writing, 50),
        E (55, none), P (60, 0, verifying, 100), E (60, complete), E (61, none) } },
    { "a verified unit restarting with its new build stays verified",
      { S (10, 0, pending), P (20, 0, verifying, 100), S (21, 0, unknown), S (21, 0, current), E (22, complete) } },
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
      { S (10, 0, pending), S (11, 1, pending), P (50, 0, verifying, 100), E (50, none),
        S (60, 1, FWU_STATUS_NO_CAPABILITY), E (60, failed) } },
    { "two units, both verified",
      { S (10, 0, pending), S (11, 1, pending), P (50, 0, verifying, 100), E (51, none), S (60, 1, inProgress),
        P (70, 1, verifying, 100), E (70, complete) } },
    { "a unit up to date beside one updated",
      { S (10, 0, current), S (11, 1, pending), E (2000, none), P (3000, 1, verifying, 100), E (3000, complete) } },
    { "a slot that the module only lists is no unit of the update",
      { S (10, 0, pending), S (11, 5, FWU_STATUS_NO_DEVICE), P (20, 0, verifying, 100), E (20, complete) } },
    { "a unit reported unknown and then judged is running",
      { S (10, 0, unknown), S (10, 0, pending), E (10, none) } },
    { "an abandoned update ends in nothing", { S (10, 0, pending), abandonAt (20), E (70000, none) } },
};

INSTANTIATE_TEST_SUITE_P (Units, UpdateWatch, ::testing::ValuesIn (cases),
                          [] (const auto& info)
                          {
                              std::string name;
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
    watch.noteStatus (0, pending, 10);
    watch.noteStatus (1, pending, 10);
    watch.noteProgress (0, verifying, 100, 20);
    watch.noteStatus (2, FWU_STATUS_NO_CAPABILITY, 20);  // listed only: not named
    watch.noteStatus (1, FWU_STATUS_NO_CAPABILITY, 30);
    EXPECT_EQ (watch.describe(), "unit 0 verified, unit 1 No capability");
}
} // namespace
