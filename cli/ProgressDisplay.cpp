#include "cli/ProgressDisplay.h"

#include "platform/Clock.h"

namespace
{
constexpr int barWidth = 30;
} // namespace

ProgressDisplay::ProgressDisplay (Console& consoleToUse, const juce::String& name)
    : console (consoleToUse),
      productName (name),
      redrawInPlace (consoleToUse.outputIsTerminal()),
      startMs (platform::tickCountMs())
{
}

juce::String ProgressDisplay::formatElapsed (std::uint32_t ms)
{
    const auto seconds = ms / 1000;
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

juce::String ProgressDisplay::barLine() const
{
    const int shown = juce::jlimit (0, 100, percent);
    const int filled = shown * barWidth / 100;
    return productName + "  " + phase.paddedRight (' ', 10) + " [" + juce::String::repeatedString ("#", filled)
           + juce::String::repeatedString ("-", barWidth - filled) + "] "
           + (percent >= 0 ? juce::String (percent).paddedLeft (' ', 3) + " %" : juce::String ("    "))
           + "  " + formatElapsed (platform::tickCountMs() - startMs);
}

void ProgressDisplay::redraw()
{
    const auto line = barLine();
    // Spaces wipe what a longer line before left on the screen.
    console.out ("\r" + line + juce::String::repeatedString (" ", juce::jmax (0, drawnLength - line.length())));
    drawnLength = line.length();
    drawnSecond = (platform::tickCountMs() - startMs) / 1000;
    lineOpen = true;
}

void ProgressDisplay::show (const juce::String& newPhase, int newPercent)
{
    const bool phaseChanged = newPhase != phase;
    const bool percentChanged = newPercent != percent;
    phase = newPhase;
    percent = newPercent;

    if (redrawInPlace)
    {
        // The clock on the line moves on even while nothing else does.
        if (phaseChanged || percentChanged || ! lineOpen
            || (platform::tickCountMs() - startMs) / 1000 != drawnSecond)
            redraw();
        return;
    }

    const int tenth = percent >= 0 ? percent / 10 : -1;
    if (! phaseChanged && tenth == lastTenth)
        return;

    lastTenth = tenth;
    console.out (productName + ": " + phase + (percent >= 0 ? " " + juce::String (percent) + " %" : juce::String())
                 + " (" + formatElapsed (platform::tickCountMs() - startMs) + ")\n");
}

void ProgressDisplay::note (const juce::String& line)
{
    if (lineOpen)
    {
        console.out ("\n");
        lineOpen = false;
    }
    console.err (line + "\n");
    if (redrawInPlace && phase.isNotEmpty())
        redraw();
}

void ProgressDisplay::finish()
{
    if (lineOpen)
        console.out ("\n");
    lineOpen = false;
}
