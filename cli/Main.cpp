// varnok-update: the firmware updater for scripts, remote machines and
// support, without a window. JUCE's message loop runs on this thread; no
// display is needed.
#include "cli/CommandLineUpdater.h"
#include "cli/SignalPoints.h"
#include "cli/StandardConsole.h"
#include "platform/Console.h"
#include "platform/Interruption.h"

#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    // First, before any thread starts, so that every thread leaves the
    // requests to it and one that comes at once is counted, not lost.
    platform::InterruptionWatch watch;
    signalpoints::reached ("start");
    platform::guardStandardStreams();

    juce::ScopedJuceInitialiser_GUI messageLoop;
    signalpoints::reached ("initialised");

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    StandardConsole console (watch);
    return CommandLineUpdater (console).run (arguments);
}
