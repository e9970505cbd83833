#pragma once
// The progress of one product's update as varnok-update shows it: for a
// person at a terminal one line that redraws in place (phase, a bar, the
// percentage and the time since the update began), fitted to the
// terminal's width; for a log one line per phase and per ten percent, so
// that the log stays readable; for a script (update --json) one JSON object
// per line for each phase and each whole percent; with --quiet nothing.
#include "cli/Console.h"

#include <cstdint>

class ProgressDisplay final
{
public:
    enum class Style
    {
        terminal,
        log,
        json,
        quiet
    };

    /** Starts the clock (the program's millisecond clock, platform/Clock.h).
        id is the product's identifier for the JSON events. */
    ProgressDisplay (Console& console, const juce::String& productName, Style style, const juce::String& id = {});
    /** A terminal's or a log's display, as standard output is. */
    ProgressDisplay (Console& console, const juce::String& productName);

    /** The style for what update was asked: JSON or quiet, else a terminal's
        or a log's as standard output is. */
    static Style styleFor (Console& console, bool json, bool quiet);

    /** The update is in this phase, this far (0 to 100; -1 when the phase
        has no percentage yet). Draws only what changed, and all of it again
        when the terminal's width has changed. */
    void show (const juce::String& phase, int percent);

    /** A line of its own between the progress lines, on standard error (the
        bar is drawn again below it); with JSON also as an event. */
    void note (const juce::String& line);

    /** Ends the redrawn line, so that what follows starts on a line of its own. */
    void finish();

    /** "m:ss" of a duration. */
    static juce::String formatElapsed (std::uint32_t ms);

    /** The terminal's line for a terminal this many columns wide (0: as
        wide as it likes), never reaching its last column: the bar is
        shortened first, then the name, then the bar left out. */
    juce::String barLine (int columns) const;

private:
    void redraw (int columns);
    void event (const juce::String& kind);

    Console& console;
    const juce::String productName;
    const juce::String productId;
    const Style style;
    const std::uint32_t startMs;

    juce::String phase;
    int percent = -1;
    /** For logs: the last tenth of the percentage a line was written for. */
    int lastTenth = -1;
    /** For terminals: the length of the line on screen, the second it shows
        and the width it was drawn for. */
    int drawnLength = 0;
    std::uint32_t drawnSecond = 0;
    int drawnColumns = 0;
    bool lineOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};
