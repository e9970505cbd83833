#include "ui/PageText.h"

void drawPageLines (juce::Graphics& g, const Page& page, const PageTexts& texts)
{
    g.setColour (PageColours::gold);

    for (const auto& line : texts.lines)
    {
        const auto area = page.relativeArea (line.area.getX(), line.area.getY(), line.area.getWidth(),
                                             line.area.getHeight());
        g.setFont (Page::pageFont (line.style, line.factor, area));
        g.drawFittedText (line.text, area.toNearestInt(), line.justification, line.maximumLines, 0.0f);
    }
}
