#pragma once
// The line a page shows below its texts while an update may not start yet:
// the computer's battery is too low, or another program of ours is updating
// a product. It is one of the page's texts (addConditionLine in PageText.h):
// the page draws it with the others, and screen readers find it among them
// as static text, in its place. Empty, it is neither drawn nor read.
#include <juce_graphics/juce_graphics.h>

class ConditionLine final
{
public:
    /** area: fractions of the page's size, as the page's texts have them. */
    explicit ConditionLine (juce::Rectangle<float> area) : relativeArea (area) {}

    /** The line now; true when that changed it (the page then repaints). */
    bool setText (const juce::String& newText)
    {
        if (newText == text)
            return false;
        text = newText;
        return true;
    }

    const juce::String& getText() const noexcept { return text; }
    juce::Rectangle<float> getRelativeArea() const noexcept { return relativeArea; }

private:
    const juce::Rectangle<float> relativeArea;
    juce::String text;
};
