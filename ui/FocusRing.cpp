#include "ui/FocusRing.h"

#include "ui/Page.h"

namespace
{
bool keyboardInUse = false;

void repaintFocused()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->repaint();
}
} // namespace

namespace focusring
{
bool isKeyboardInUse() noexcept
{
    return keyboardInUse;
}

void keyboardUsed()
{
    if (keyboardInUse)
        return;

    keyboardInUse = true;
    repaintFocused();
}

void mouseUsed()
{
    if (! keyboardInUse)
        return;

    keyboardInUse = false;
    repaintFocused();
}

bool isShownFor (const juce::Component& component)
{
    return keyboardInUse && component.hasKeyboardFocus (false);
}

void draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto ring = area.reduced (thickness * 0.5f);
    g.setColour (PageColours::gold);
    g.drawRoundedRectangle (ring, juce::jmin (6.0f, ring.getHeight() * 0.25f), thickness);
}
} // namespace focusring
