#pragma once
// The interruption requests of one run, as news: each request is noticed
// once, wherever the run happens to be when it looks.
#include "cli/Console.h"

class Interruptions final
{
public:
    explicit Interruptions (Console& consoleToAsk) : console (consoleToAsk), seen (consoleToAsk.interruptions()) {}

    /** Whether a request has arrived since the last look. */
    bool arrived()
    {
        const int now = console.interruptions();
        const bool news = now != seen;
        seen = now;
        return news;
    }

    /** Whether a request has arrived since the last look, without looking:
        a wait that only watches gives up on it and leaves the news to the
        caller. */
    bool pending() { return console.interruptions() != seen; }

    /** Remembers a request that could not stop what was running, so that
        nothing new starts after it. */
    void keepForLater() { stickyRequest = true; }
    bool keptForLater() const { return stickyRequest; }

private:
    Console& console;
    int seen = 0;
    bool stickyRequest = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interruptions)
};
