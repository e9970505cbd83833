#pragma once
// The progress of one product's update as varnok-update shows it: for a
// person at a terminal one line that redraws in place (phase, a bar, the
// percentage and the time since the update began); for a log one line per
// phase and per ten percent, so that the log stays readable.
#include "cli/Console.h"

#include <cstdint>

class ProgressDisplay final
{
public:
    /** Starts the clock (the program's millisecond clock, platform/Clock.h). */
    ProgressDisplay (Console& console, const juce::String& productName);

    /** The update is in this phase, this far (0 to 100; -1 when the phase
        has no percentage yet). Draws only what changed. */
    void show (const juce::String& phase, int percent);

    /** A line of its own between the progress lines (the bar is drawn again
        below it). */
    void note (const juce::String& line);

    /** Ends the redrawn line, so that what follows starts on a line of its own. */
    void finish();

    /** "m:ss" of a duration. */
    static juce::String formatElapsed (std::uint32_t ms);

private:
    juce::String barLine() const;
    void redraw();

    Console& console;
    const juce::String productName;
    const bool redrawInPlace;
    const std::uint32_t startMs;

    juce::String phase;
    int percent = -1;
    /** For logs: the last tenth of the percentage a line was written for. */
    int lastTenth = -1;
    /** For terminals: the length of the line on screen, and the second it shows. */
    int drawnLength = 0;
    std::uint32_t drawnSecond = 0;
    bool lineOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};
