#include "ui/PageButton.h"

#include "ui/FocusRing.h"

PageButton::PageButton() : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted)
{
    setWantsKeyboardFocus (true);
}

PageButton::~PageButton() = default;

bool PageButton::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::returnKey) && ! key.isKeyCode (juce::KeyPress::spaceKey))
        return false;

    focusring::keyboardUsed();

    // A disabled button takes the key all the same: it must not reach the
    // page, which has other uses for some keys.
    if (isEnabled())
        triggerClick();

    return true;
}

void PageButton::paintOverChildren (juce::Graphics& g)
{
    if (focusring::isShownFor (*this))
        focusring::draw (g, getLocalBounds().toFloat());
}

void PageButton::focusGained (FocusChangeType cause)
{
    juce::DrawableButton::focusGained (cause);
    repaint();
}

void PageButton::focusLost (FocusChangeType cause)
{
    juce::DrawableButton::focusLost (cause);
    repaint();
}
