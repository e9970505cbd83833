#pragma once
// What the tests of the pages' condition lines share: whether the line is
// drawn in its place, and whether screen readers find it there.
#include "PageTestSupport.h"

#include "ui/Page.h"

#include <gtest/gtest.h>

namespace conditionlines
{
/** Gold ink in the line's place on the page as drawn. */
inline int inkIn (Page& page, juce::Rectangle<float> relativeArea)
{
    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto area = page.relativeArea (relativeArea.getX(), relativeArea.getY(), relativeArea.getWidth(),
                                         relativeArea.getHeight()).toNearestInt();
    return pagetest::countPixels (image, area, pagetest::isGoldInk);
}

/** The static text screen readers find in that place of the page, or null. */
inline juce::Component* readerTextAt (Page& page, juce::Rectangle<float> relativeArea)
{
    const auto bounds = page.relativeArea (relativeArea.getX(), relativeArea.getY(), relativeArea.getWidth(),
                                           relativeArea.getHeight()).toNearestInt();
    for (auto* text : page.getTextsForReaders())
        if (text->getBounds() == bounds)
            return text;
    return nullptr;
}

/** The line as people and screen readers meet it: drawn in its area and
    read there as static text with its words, or neither. */
inline void expectLine (Page& page, juce::Rectangle<float> area, const juce::String& text)
{
    // What the page drew reaches the readers soon after the paint.
    const auto drawn = inkIn (page, area);
    pagetest::pumpUntil ([&]
    {
        auto* reader = readerTextAt (page, area);
        return text.isEmpty() ? reader == nullptr : reader != nullptr && reader->getTitle() == text;
    }, 5000);
    auto* reader = readerTextAt (page, area);

    if (text.isEmpty())
    {
        EXPECT_EQ (drawn, 0) << "nothing drawn where the line would be";
        EXPECT_EQ (reader, nullptr) << reader->getTitle();
        return;
    }
    EXPECT_GT (drawn, 50) << "the line is drawn";
    ASSERT_NE (reader, nullptr) << "screen readers find no text where the line is drawn";
    EXPECT_EQ (reader->getTitle(), text);
    // The page's texts for readers are static text (tests/ui/Accessibility_test.cpp
    // reads them from the tree, on a page hosted on the desktop).
    if (auto* handler = reader->getAccessibilityHandler())
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_FALSE (reader->getWantsKeyboardFocus());
}
} // namespace conditionlines
