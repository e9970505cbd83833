#pragma once
// The mark of the control that has keyboard focus: a gold ring, drawn only
// while the keyboard is in use. A mouse user's click puts focus somewhere
// too, and pages give focus to their main action as they appear, but neither
// is shown: the ring appears with the first key the user presses and goes
// again with the next mouse button.
#include <juce_gui_basics/juce_gui_basics.h>

namespace focusring
{
/** The ring's width in pixels of the page. */
constexpr float thickness = 2.0f;

/** Whether the user's last input was a key rather than a mouse button. */
bool isKeyboardInUse() noexcept;

/** A key was pressed: rings are shown from now on. */
void keyboardUsed();

/** A mouse button was pressed: rings are hidden from now on. */
void mouseUsed();

/** Whether the component's ring is to be drawn now. */
bool isShownFor (const juce::Component& component);

/** Draws the ring just inside the area. */
void draw (juce::Graphics& g, juce::Rectangle<float> area);

/** Hears every mouse button pressed on a component and its children. */
class MouseWatcher final : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override { mouseUsed(); }
};
} // namespace focusring
