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

TEST (ProgressDisplay, TheLineFitsTheTerminalShorteningTheBarThenTheNameAndFollowsItsWidth)
{
    const struct
    {
        const char* name;
        int columns;
        const char* shownName;   // how the line begins: the name, or what is left of it
        bool bar;
    } cases[] {
        { "Brisko", 0, "Brisko  ", true },              // no width told: the whole bar
        { "Brisko", 80, "Brisko  ", true },
        { "Brisko", 40, "Brisko  ", true },             // a shorter bar
        { "Brisko", 34, "Brisko  ", false },            // no room left for a bar worth the name
        { "Varnok Camtrel XR", 80, "Varnok Camtrel XR  ", true },
        { "Varnok Camtrel XR", 48, "Camtrel XR  ", true }, // the maker's word goes first
        { "Varnok Camtrel XR", 40, "Camtr", true },      // then the end of the name
        { "Varnok Camtrel XR", 30, "Cam", false },
        { "Varnok Camtrel XR", 12, "Varnok", false },    // cut at the edge, as a last resort
    };
    for (const auto& c : cases)
    {
        for (const auto& shown : { std::make_pair ("Preparing", -1), std::make_pair ("Writing", 7),
                                   std::make_pair ("Verifying", 100) })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.columns) + ", " + shown.first);
            platform::ManualClock clock;
            FakeConsole console;
            console.terminalOutput = true;
            console.columns = c.columns;
            ProgressDisplay display (console, c.name);
            clock.advanceMs (754000);   // 12:34, the longest time such a line shows
            display.show (shown.first, shown.second);

            const auto line = console.output.fromLastOccurrenceOf ("\r", false, false);
            if (c.columns > 0)
                EXPECT_LT (line.length(), c.columns) << "\"" << line << "\": the last column stays empty";
            EXPECT_EQ (line.contains ("["), c.bar) << line;
            EXPECT_TRUE (line.startsWith (c.shownName)) << line;
            const auto name = line.upToFirstOccurrenceOf ("  ", false, false);
            if (! juce::String (c.name).endsWith (name) && c.columns > 12)
                EXPECT_TRUE (name.endsWith (".")) << "a cut name shows it: " << line;
            const int barWidth = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false)
                                     .length();
            if (c.bar && barWidth < 30)
                EXPECT_GE (line.length(), c.columns - 3) << "a shortened bar takes the room there is: " << line;
        }
    }

    // A width change redraws the line; a narrower terminal gets a fresh one.
    FakeConsole console;
    console.terminalOutput = true;
    console.columns = 80;
    ProgressDisplay display (console, "Brisko");
    display.show ("Writing", 40);
    EXPECT_FALSE (console.output.contains ("\n"));

    // Narrower: the old line may have wrapped on the screen; the new one
    // starts below it rather than over half of it.
    console.columns = 40;
    console.output.clear();
    display.show ("Writing", 40);
    ASSERT_TRUE (console.output.startsWith ("\n\rBrisko  Writing    [")) << console.output;
    EXPECT_LT (console.output.fromLastOccurrenceOf ("\r", false, false).length(), 40);

    // Wider: redrawn in place with a longer bar.
    console.columns = 60;
    console.output.clear();
    display.show ("Writing", 40);
    EXPECT_TRUE (console.output.startsWith ("\rBrisko  Writing    [")) << console.output;
    EXPECT_GT (console.output.length(), 40);

    // Unchanged: nothing drawn.
    console.output.clear();
    display.show ("Writing", 40);
    EXPECT_TRUE (console.output.isEmpty()) << console.output;
}

TEST (ProgressDisplay, JsonTellsEachPhaseAndEachWholePercentOnceAndQuietTellsNothing)
{
    FakeConsole console;
    console.terminalOutput = true;   // a terminal makes no difference to a script's events
    ProgressDisplay display (console, "Brisko", ProgressDisplay::Style::json, "SIM0002");
    platform::ManualClock clock;
    showAnUpdate (display, clock);
    display.note ("Something to know.");

    juce::StringArray seen;
    for (const auto& line : juce::StringArray::fromLines (console.output.trimEnd()))
    {
        const auto e = juce::JSON::parse (line);
        ASSERT_TRUE (e.isObject()) << line;
        EXPECT_EQ (e["id"].toString(), "SIM0002");
        EXPECT_EQ (e["name"].toString(), "Brisko");
        seen.add (e["event"].toString() + " " + e["phase"].toString()
                  + (e.hasProperty ("percent") ? " " + e["percent"].toString() : juce::String())
                  + (e.hasProperty ("text") ? " " + e["text"].toString() : juce::String()));
    }

    juce::StringArray expected { "phase preparing", "phase writing" };
    for (int percent = 0; percent <= 100; ++percent)
        expected.add ("progress writing " + juce::String (percent));
    expected.addArray ({ "phase finishing", "progress finishing 100", "phase done", "progress done 100",
                         "notice  Something to know." });
    EXPECT_EQ (seen, expected) << console.output;
    EXPECT_EQ (console.errors, "Something to know.\n");

    // Quiet: nothing but the notices.
    FakeConsole quietConsole;
    ProgressDisplay quiet (quietConsole, "Brisko", ProgressDisplay::Style::quiet);
    showAnUpdate (quiet, clock);
    EXPECT_TRUE (quietConsole.output.isEmpty()) << quietConsole.output;
    quiet.note ("Something to know.");
    EXPECT_EQ (quietConsole.errors, "Something to know.\n");
}

TEST (ProgressDisplay, ElapsedTimeReadsMinutesAndSeconds)
{
    EXPECT_EQ (ProgressDisplay::formatElapsed (0), "0:00");
    EXPECT_EQ (ProgressDisplay::formatElapsed (59999), "0:59");
    EXPECT_EQ (ProgressDisplay::formatElapsed (61000), "1:01");
    EXPECT_EQ (ProgressDisplay::formatElapsed (3600000), "60:00");
}
} // namespace
