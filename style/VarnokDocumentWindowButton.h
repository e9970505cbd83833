#pragma once
// A title-bar button drawn as a filled shape in one colour, for windows that
// draw their own title bar.
#include <juce_gui_basics/juce_gui_basics.h>

class VarnokDocumentWindowButton final : public juce::Button
{
public:
    VarnokDocumentWindowButton (const juce::String& name, juce::Colour colour,
                                const juce::Path& normalShape, const juce::Path& toggledShape);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnokDocumentWindowButton)
};
