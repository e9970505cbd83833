#pragma once
// The requests to stop one run, as news: each request is noticed once,
// wherever the run happens to be when it looks. A request is an
// interruption (Ctrl-C, a supervisor's SIGTERM, the terminal going away)
// or an output that no longer takes what is written: either way nothing
// new may start, and what has not begun writing a product is cancelled.
#include "cli/Console.h"

class Interruptions final
{
public:
    /** Every request that reached the console counts, also one that came
        before the run began to look. */
    explicit Interruptions (Console& consoleToAsk) : console (consoleToAsk) {}

    /** Whether a request has arrived since the last look. */
    bool arrived()
    {
        const int now = requests();
        const bool news = now != seen;
        seen = now;
        return news;
    }

    /** Whether a request has arrived since the last look, without looking:
        a wait that only watches gives up on it and leaves the news to the
        caller. */
    bool pending() { return requests() != seen; }

    /** Remembers a request that could not stop what was running, so that
        nothing new starts after it. */
    void keepForLater() { stickyRequest = true; }
    bool keptForLater() const { return stickyRequest; }

    /** Whether one of the requests was an output that failed. */
    bool outputFailed() const { return ! console.writeFailures().empty(); }

private:
    int requests() { return console.interruptions() + (outputFailed() ? 1 : 0); }

    Console& console;
    int seen = 0;
    bool stickyRequest = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interruptions)
};
