#pragma once
// A window without a window system: a component put on the desktop with this
// peer is showing and its window always has the focus, so JUCE's own keyboard
// focus, focus traversal and key dispatch (ComponentPeer::handleKeyPress, what
// a real window calls for each key) run headless, exactly as in the program,
// and so does the accessibility tree that screen readers are given.
#include <juce_gui_basics/juce_gui_basics.h>

namespace pagetest
{
class HeadlessPeer final : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& component, int styleFlags) : juce::ComponentPeer (component, styleFlags) {}

    // Not a window of any window system, but not null: JUCE gives
    // accessibility handlers only to components in a window with a handle.
    void* getNativeHandle() const override { return const_cast<HeadlessPeer*> (this); }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "headless" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

/** The stand-in for the main window's content: an ordinary component that,
    put on the desktop, gets a HeadlessPeer. */
class HostComponent final : public juce::Component
{
public:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new HeadlessPeer (*this, styleFlags);
    }
};
} // namespace pagetest
