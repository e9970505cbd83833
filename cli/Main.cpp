// varnok-update: the firmware updater for scripts, remote machines and
// support, without a window. JUCE's message loop runs on this thread; no
// display is needed.
#include "cli/CommandLineUpdater.h"
#include "cli/StandardConsole.h"
#include "platform/Interruption.h"

#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    // Before any thread starts, so that every thread leaves the requests to it.
    platform::InterruptionWatch watch;
    juce::ScopedJuceInitialiser_GUI messageLoop;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    StandardConsole console (watch);
    return CommandLineUpdater (console).run (arguments);
}
