/*
 * A single timer first waits a second for a blank, then ticks every 16 ms to paint; the blank
 * callback only sets a flag, which the next tick acts on.
 */
#include "app/RepaintFallback.h"

namespace
{
constexpr int waitForFirstBlankMs = 1000;
constexpr int paintIntervalMs = 16;
} // namespace

RepaintFallback::RepaintFallback (juce::Component& w)
    : window (w),
      blanks (&w, [this] { blankSeen = true; })
{
    startTimer (waitForFirstBlankMs);
}

RepaintFallback::~RepaintFallback()
{
    stopTimer();
}

void RepaintFallback::timerCallback()
{
    if (blankSeen)
    {
        // The display reports blanks: JUCE paints on them by itself.
        active = false;
        stopTimer();
        blanks = juce::VBlankAttachment();
        return;
    }

    if (! active)
    {
        active = true;
        startTimer (paintIntervalMs);
    }

    // The peer is null while the window is off the desktop.
    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
}
