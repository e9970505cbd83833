#include "CliTestSupport.h"

#include "cli/ProgressDisplay.h"
#include "platform/Clock.h"

using namespace clitest;

namespace
{
/** A whole update's worth of shows: a phase without percentage, every
    percentage of the write, 100 % again while finishing. */
void showAnUpdate (ProgressDisplay& display, platform::ManualClock& clock)
{
    display.show ("Preparing", -1);
    clock.advanceMs (2500);
    for (int percent = 0; percent <= 100; ++percent)
    {
        display.show ("Writing", percent);
        clock.advanceMs (300);
    }
    display.show ("Finishing", 100);
    display.show ("Finishing", 100);
    display.show ("Done", 100);
    display.finish();
}

TEST (ProgressDisplay, ALogGetsOneLinePerPhaseAndPerTenthWithTheElapsedTime)
{
    platform::ManualClock clock;
    FakeConsole console;
    ProgressDisplay display (console, "Brisko");
    showAnUpdate (display, clock);

    juce::StringArray expected { "Brisko: Preparing (0:00)" };
    for (int tenth = 0; tenth <= 10; ++tenth)
        expected.add ("Brisko: Writing " + juce::String (tenth * 10) + " % ("
                      + ProgressDisplay::formatElapsed (2500 + (std::uint32_t) tenth * 10 * 300) + ")");
    expected.add ("Brisko: Finishing 100 % (0:32)");
    expected.add ("Brisko: Done 100 % (0:32)");
    EXPECT_EQ (juce::StringArray::fromLines (console.output.trimEnd()), expected) << console.output;
    EXPECT_TRUE (console.errors.isEmpty());
}

TEST (ProgressDisplay, ATerminalGetsOneLineRedrawnWheneverSomethingOnItChanges)
{
    platform::ManualClock clock;
    FakeConsole console;
    console.terminalOutput = true;
    ProgressDisplay display (console, "QZ-3");

    display.show ("Writing", 40);
    const auto first = console.output;
    EXPECT_EQ (first, "\rQZ-3  Writing    [############------------------]  40 %  0:00");

    display.show ("Writing", 40);
    EXPECT_EQ (console.output, first) << "nothing changed, nothing drawn";
    clock.advanceMs (1000);
    display.show ("Writing", 40);
    EXPECT_TRUE (console.output.endsWith ("\rQZ-3  Writing    [############------------------]  40 %  0:01"))
        << "the clock moved";

    // A shorter line wipes the rest of the longer one before it.
    display.show ("Done", 100);
    EXPECT_TRUE (console.output.endsWith ("\rQZ-3  Done       [##############################] 100 %  0:01"));

    // A notice goes to standard error on a line of its own; the bar comes back below it.
    display.note ("Something to know.");
    EXPECT_EQ (console.errors, "Something to know.\n");
    EXPECT_TRUE (console.output.endsWith ("0:01\n\rQZ-3  Done       [##############################] 100 %  0:01"));

    display.finish();
    EXPECT_TRUE (console.output.endsWith ("\n"));
    EXPECT_FALSE (console.output.contains ("\n\n"));
}

TEST (ProgressDisplay, ElapsedTimeReadsMinutesAndSeconds)
{
    EXPECT_EQ (ProgressDisplay::formatElapsed (0), "0:00");
    EXPECT_EQ (ProgressDisplay::formatElapsed (59999), "0:59");
    EXPECT_EQ (ProgressDisplay::formatElapsed (61000), "1:01");
    EXPECT_EQ (ProgressDisplay::formatElapsed (3600000), "60:00");
}
} // namespace
