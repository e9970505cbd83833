#include "cli/ProgressDisplay.h"

#include "cli/Reports.h"
#include "platform/Clock.h"

#include <limits>

namespace
{
constexpr int fullBarWidth = 30;
constexpr int shortestBar = 5;
/** A name is not cut shorter than this (its last character a point). */
constexpr int shortestName = 4;
} // namespace

ProgressDisplay::ProgressDisplay (Console& consoleToUse, const juce::String& name, Style styleToUse,
                                  const juce::String& id)
    : console (consoleToUse),
      productName (name),
      productId (id),
      style (styleToUse),
      startMs (platform::tickCountMs())
{
}

ProgressDisplay::ProgressDisplay (Console& consoleToUse, const juce::String& name)
    : ProgressDisplay (consoleToUse, name, styleFor (consoleToUse, false, false))
{
}

ProgressDisplay::Style ProgressDisplay::styleFor (Console& c, bool json, bool quiet)
{
    if (json)
        return Style::json;
    if (quiet)
        return Style::quiet;
    return c.outputIsTerminal() ? Style::terminal : Style::log;
}

juce::String ProgressDisplay::formatElapsed (std::uint32_t ms)
{
    const auto seconds = ms / 1000;
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

juce::String ProgressDisplay::barLine (int columns) const
{
    const int shown = juce::jlimit (0, 100, percent);
    const auto percentage = percent >= 0 ? juce::String (percent).paddedLeft (' ', 3) + " %" : juce::String ("    ");
    const auto elapsed = formatElapsed (platform::tickCountMs() - startMs);

    const auto line = [&] (const juce::String& name, int barWidth)
    {
        const auto head = name + "  " + phase.paddedRight (' ', 10);
        if (barWidth <= 0)
            return head + " " + percentage + "  " + elapsed;
        const int filled = shown * barWidth / 100;
        return head + " [" + juce::String::repeatedString ("#", filled)
               + juce::String::repeatedString ("-", barWidth - filled) + "] " + percentage + "  " + elapsed;
    };

    // The last column stays empty: a terminal that is written into it
    // wraps, and the next redraw would leave this line behind.
    const int room = columns > 0 ? columns - 1 : std::numeric_limits<int>::max();

    // The longest bar that fits beside this name, or nothing.
    const auto withBar = [&] (const juce::String& name)
    {
        for (int bar = fullBarWidth; bar >= shortestBar; --bar)
            if (const auto fitted = line (name, bar); fitted.length() <= room)
                return fitted;
        return juce::String();
    };
    // The name cut to the room beside a bar of this width (none: no bar),
    // its end marked by a point; empty when too little of it would be left.
    const auto cut = [&] (const juce::String& name, int barWidth)
    {
        const int spare = room - (line (name, barWidth).length() - name.length());
        return spare >= shortestName ? name.substring (0, spare - 1).trimEnd() + "." : juce::String();
    };

    // The maker's word goes first ("Camtrel XR" is a name the updater takes
    // too), then the end of the name.
    const auto shortName = productName.startsWith ("Varnok ") ? productName.fromFirstOccurrenceOf (" ", false, false)
                                                              : productName;
    for (const auto& name : { productName, shortName })
        if (const auto fitted = withBar (name); fitted.isNotEmpty())
            return fitted;
    if (const auto name = cut (shortName, shortestBar); name.isNotEmpty())
        return withBar (name);

    // No room for a bar worth the name.
    for (const auto& name : { productName, shortName })
        if (line (name, 0).length() <= room)
            return line (name, 0);
    if (const auto name = cut (shortName, 0); name.isNotEmpty())
        return line (name, 0);
    return line (productName, 0).substring (0, juce::jmax (1, room));
}

void ProgressDisplay::redraw (int columns)
{
    // A terminal made narrower may have wrapped the line on screen: the new
    // one starts on a line of its own rather than over half of the old.
    if (lineOpen && columns > 0 && drawnColumns > 0 && columns < drawnColumns)
    {
        console.out ("\n");
        drawnLength = 0;
    }

    const auto line = barLine (columns);
    // Spaces wipe what a longer line before left on the screen, up to the
    // edge of the terminal.
    const int wipeTo = columns > 0 ? juce::jmin (drawnLength, columns - 1) : drawnLength;
    console.out ("\r" + line + juce::String::repeatedString (" ", juce::jmax (0, wipeTo - line.length())));
    drawnLength = line.length();
    drawnSecond = (platform::tickCountMs() - startMs) / 1000;
    drawnColumns = columns;
    lineOpen = true;
}

void ProgressDisplay::event (const juce::String& kind)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("schema", reports::schemaVersion);
    o->setProperty ("event", kind);
    o->setProperty ("id", productId);
    o->setProperty ("name", productName);
    o->setProperty ("phase", phase.toLowerCase());
    if (kind == "progress")
        o->setProperty ("percent", percent);
    console.out (reports::oneLine (juce::var (o)));
}

void ProgressDisplay::show (const juce::String& newPhase, int newPercent)
{
    const bool phaseChanged = newPhase != phase;
    const bool percentChanged = newPercent != percent;
    phase = newPhase;
    percent = newPercent;

    switch (style)
    {
        case Style::quiet:
            return;

        case Style::json:
            if (phaseChanged)
                event ("phase");
            if (percent >= 0 && (phaseChanged || percentChanged))
                event ("progress");
            return;

        case Style::terminal:
        {
            // The clock on the line moves on even while nothing else does.
            const int columns = console.outputColumns();
            if (phaseChanged || percentChanged || ! lineOpen || columns != drawnColumns
                || (platform::tickCountMs() - startMs) / 1000 != drawnSecond)
                redraw (columns);
            return;
        }

        case Style::log:
            break;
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

    if (style == Style::json)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("schema", reports::schemaVersion);
        o->setProperty ("event", "notice");
        o->setProperty ("id", productId);
        o->setProperty ("name", productName);
        o->setProperty ("text", line);
        console.out (reports::oneLine (juce::var (o)));
    }

    if (style == Style::terminal && phase.isNotEmpty())
    {
        drawnLength = 0;
        redraw (console.outputColumns());
    }
}

void ProgressDisplay::finish()
{
    if (lineOpen)
        console.out ("\n");
    lineOpen = false;
}
