// The home page: its drawing and its one way on.
#include "PageTestSupport.h"

#include "ui/ChooseProductPage.h"
#include "ui/HomePage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"

#include <gtest/gtest.h>

using pagetest::PageHost;
using pagetest::pages;
using pagetest::countPixels;
using pagetest::isGoldInk;

namespace
{
// Each channel may differ by 3, so red passes from 175 to 181, green from 147 to 153 and blue from
// 86 to 92. The getters return bytes that are promoted to int, so a difference below zero reaches
// std::abs intact. Alpha is not looked at.
bool isGold (juce::Colour c)
{
    return std::abs (c.getRed() - 0xB2) <= 3 && std::abs (c.getGreen() - 0x96) <= 3 && std::abs (c.getBlue() - 0x59) <= 3;
}
} // namespace

TEST (HomePage, showsTheArrowButNoHomeButton)
{
    PageHost host;
    pages().showPage (PageIds::home);
    auto* page = pages().getCurrentPage();
    ASSERT_NE (page, nullptr);

    // The button belongs to the page even when it is not shown, so the missing parent is what
    // proves that the page never added it.
    EXPECT_EQ (page->getHomeButton().getParentComponent(), nullptr);
    EXPECT_FALSE (page->getHomeButton().isVisible());
    EXPECT_EQ (page->getArrowButton().getParentComponent(), page);
    EXPECT_TRUE (page->getArrowButton().isVisible());
}

TEST (HomePage, arrowLeadsToTheProductChoice)
{
    PageHost host;
    pages().showPage (PageIds::home);
    auto* page = pages().getCurrentPage();
    ASSERT_NE (page, nullptr);

    // triggerClick only posts the click, so the page changes once the message loop has run.
    page->getArrowButton().triggerClick();
    ASSERT_TRUE (pagetest::pumpUntil ([] { return pages().getCurrentPage()->getPageId() != PageIds::home; }));

    EXPECT_NE (dynamic_cast<ChooseProductPage*> (pages().getCurrentPage()), nullptr);
    // The new page is current as soon as the slide starts; this lets the slide end before the host
    // goes.
    EXPECT_TRUE (pagetest::slidesFinish());
}

TEST (HomePage, rendersTheBarTheThreeWordsAndTheLogo)
{
    PageHost host;
    pages().showPage (PageIds::home);
    auto* page = dynamic_cast<HomePage*> (pages().getCurrentPage());
    ASSERT_NE (page, nullptr);

    // At scale 1 an image pixel is a page coordinate, so the fractions below can be checked
    // directly.
    const auto shot = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    pagetest::saveArtefact (shot, "home-page.png");

    // The bar: (0.435, 0.15, 0.004, 0.6) of 660 x 440 is x 287.1 to 289.74, y 66 to 330.
    EXPECT_TRUE (isGold (shot.getPixelAt (288, 70)));
    // Column 288 lies wholly inside the bar, while 287 and 289 are only partly covered and would
    // be blended with the background.
    EXPECT_TRUE (isGold (shot.getPixelAt (288, 325)));
    EXPECT_EQ (shot.getPixelAt (288, 60), juce::Colours::white);
    EXPECT_EQ (shot.getPixelAt (288, 336), juce::Colours::white);
    EXPECT_EQ (shot.getPixelAt (284, 200), juce::Colours::white);
    EXPECT_EQ (shot.getPixelAt (293, 200), juce::Colours::white);

    // The words, each in its own band right of the bar: FIRMWARE at y 110 to
    // 138.6, EASY at 154 to 215.6, UPDATE at 224.4 to 286.
    const int wordsLeft = 303;
    // The counts are lower bounds, which leaves room for differences in how the glyphs are
    // smoothed.
    EXPECT_GT (countPixels (shot, { wordsLeft, 110, 185, 29 }, isGoldInk), 150) << "FIRMWARE";
    EXPECT_GT (countPixels (shot, { wordsLeft, 154, 185, 62 }, isGoldInk), 1000) << "EASY";
    EXPECT_GT (countPixels (shot, { wordsLeft, 225, 270, 61 }, isGoldInk), 1000) << "UPDATE";
    EXPECT_EQ (countPixels (shot, { 292, 0, 368, 100 }, isGoldInk), 0) << "nothing above the words";
    // The strip ends at y 374, just above the arrow button, whose top is at 378.
    EXPECT_EQ (countPixels (shot, { 292, 312, 368, 62 }, isGoldInk), 0) << "nothing between the words and the arrow";

    // The logo fills the box left of the bar: (0.11, 0.37, 0.29, 0.26).
    ASSERT_NE (page->getLogo(), nullptr);
    const auto box = juce::Rectangle<float> (72.6f, 162.8f, 191.4f, 114.4f);
    const auto logo = page->getLogo()->getBoundsInParent().toFloat();
    EXPECT_TRUE (box.expanded (1.0f).contains (logo));
    // The logo keeps its proportions, so only one of its sides has to reach the size of the box.
    EXPECT_TRUE (std::abs (logo.getWidth() - box.getWidth()) < 1.0f || std::abs (logo.getHeight() - box.getHeight()) < 1.0f);
    EXPECT_EQ (countPixels (shot, { 0, 0, 70, 440 }, [] (juce::Colour c) { return c != juce::Colours::white; }), 0)
        << "nothing left of the logo";
}
