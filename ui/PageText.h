#pragma once
// A text of a product page as data: what it says and where and how it is
// drawn. The product pages build their texts in one place and paint draws
// them, so what a page says can be read without reading pixels.
#include "ui/Page.h"

struct PageText
{
    juce::String text;
    /** Fractions of the page's size: x, y, w, h as for Page::relativeArea. */
    juce::Rectangle<float> area;
    Page::TextStyle style = Page::TextStyle::book;
    /** Font height as a part of the area's height. */
    float factor = 1.0f;
    juce::Justification justification = juce::Justification::centred;
    int maximumLines = 1;
};

/** The texts of a product page: its heading and the lines below it. */
struct PageTexts
{
    juce::String heading;
    juce::Array<PageText> lines;

    /** The line drawn in this area, or null. */
    const PageText* lineAt (juce::Rectangle<float> area) const
    {
        for (auto& line : lines)
            if (line.area == area)
                return &line;
        return nullptr;
    }
};

/** Draws the lines (not the heading) in gold, each fitted into its area of
    the page, converted to whole pixels. */
void drawPageLines (juce::Graphics& g, const Page& page, const PageTexts& texts);

class ConditionLine;

/** Adds the condition line (ui/ConditionLine.h) to the texts while it says
    something: drawn as a book line in its area. */
void addConditionLine (PageTexts& texts, const ConditionLine& line, float factor = 1.0f);

/** Where a connect page says that another program is updating: below its text. */
juce::Rectangle<float> anotherProgramArea();

/** What a connect page says while it waits for the product, wired or
    wireless alike. */
PageTexts connectPageTexts (const juce::String& productName);

/** What an updating page says while the update runs, wired or wireless alike. */
PageTexts updatingPageTexts (const juce::String& productName);
