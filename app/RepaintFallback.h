#pragma once
// Keeps a window repainting where the display never reports a vertical blank.
//
// JUCE paints a window's changes when the display it is on reports a vertical
// blank. A display that never does (a virtual display without one, or Wine,
// whose DXGI outputs do not wait for a blank) would leave the window showing
// what it showed when it opened: clicks work, but the pages never seem to
// change. After a second without a single blank, this paints what is
// pending about sixty times a second instead, and stops as soon as a blank
// is seen after all.
#include <juce_gui_basics/juce_gui_basics.h>

class RepaintFallback final : private juce::Timer
{
public:
    explicit RepaintFallback (juce::Component& window);
    ~RepaintFallback() override;

    /** Whether the window is painted by this, for want of vertical blanks. */
    bool isActive() const noexcept { return active; }

private:
    void timerCallback() override;

    juce::Component& window;
    juce::VBlankAttachment blanks;
    bool blankSeen = false;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintFallback)
};
