/*
 * Paints a flat title-bar button: a backdrop from the window's colour scheme and one filled shape,
 * with the two colours swapped while highlighted. The shapes may be in any units, because they are
 * scaled to the button at paint time.
 */
#include "style/VarnokDocumentWindowButton.h"

VarnokDocumentWindowButton::VarnokDocumentWindowButton (const juce::String& name, juce::Colour c,
                                                        const juce::Path& normal, const juce::Path& toggled)
    : juce::Button (name), colour (c), normalShape (normal), toggledShape (toggled)
{
}

void VarnokDocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // Stays in use when no resizable window encloses the button or its look is not a
    // LookAndFeel_V4.
    auto background = juce::Colour (0xFF808080);

    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*> (&window->getLookAndFeel()))
            background = lookAndFeel->getCurrentColourScheme().getUIColour (
                juce::LookAndFeel_V4::ColourScheme::widgetBackground);

    g.fillAll (background);

    g.setColour ((! isEnabled() || shouldDrawButtonAsDown) ? colour.withAlpha (0.6f) : colour);

    if (shouldDrawButtonAsHighlighted)
    {
        g.fillAll();
        g.setColour (background);
    }

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const auto height = getHeight();
    // At a height of 30 each side loses 9, which leaves a centred 12 x 12 square for the shape.
    const auto square = juce::Rectangle<int> (height, height)
                            .withCentre (getLocalBounds().getCentre())
                            .toFloat()
                            .reduced ((float) height * 0.3f);

    g.fillPath (shape, shape.getTransformToScaleToFit (square, true));
}
