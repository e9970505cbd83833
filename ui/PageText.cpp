#include "ui/PageText.h"

#include "ui/ConditionLine.h"

void drawPageLines (juce::Graphics& g, const Page& page, const PageTexts& texts)
{
    page.textsDrawn (texts);

    g.setColour (PageColours::gold);

    for (const auto& line : texts.lines)
    {
        const auto area = page.relativeArea (line.area.getX(), line.area.getY(), line.area.getWidth(),
                                             line.area.getHeight());
        g.setFont (Page::pageFont (line.style, line.factor, area));
        g.drawFittedText (line.text, area.toNearestInt(), line.justification, line.maximumLines, 0.0f);
    }
}

PageTexts connectPageTexts (const juce::String& productName)
{
    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";
    // The braces fill PageText in member order, so its fields cannot be reordered without changing
    // this.
    texts.lines.add ({ "Connect " + productName + " interface to your computer", { 0.0f, 0.68f, 1.0f, 0.045f },
                       Page::TextStyle::heavy, 1.5f, juce::Justification::centred, 1 });
    return texts;
}

PageTexts updatingPageTexts (const juce::String& productName)
{
    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";
    texts.lines.add ({ "Installing update...", { 0.0f, 0.6f, 1.0f, 0.05f }, Page::TextStyle::heavy, 1.5f,
                       juce::Justification::centred, 1 });
    texts.lines.add ({ "Do not unplug your " + productName + " while the firmware is updating!",
                       { 0.0f, 0.7f, 1.0f, 0.066f }, Page::TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    return texts;
}

void addConditionLine (PageTexts& texts, const ConditionLine& line, float factor)
{
    if (line.getText().isNotEmpty())
        texts.lines.add ({ line.getText(), line.getRelativeArea(), Page::TextStyle::book, factor,
                           juce::Justification::centred, 2 });
}

juce::Rectangle<float> anotherProgramArea() { return { 0.0f, 0.75f, 1.0f, 0.045f }; }
