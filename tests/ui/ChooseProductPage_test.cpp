// The product choice: where the cards are, what a release chooses, and how
// the page looks.
#include "PageTestSupport.h"

#include "ui/ChooseProductPage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"

#include <gtest/gtest.h>

using pagetest::PageHost;
using pagetest::pages;
using pagetest::countPixels;
using pagetest::isGoldInk;

namespace
{
// Press and release points are separate, and the event counts as dragged when they differ. A page
// that looked at the press point instead of the release point would fail the cases where the two
// lie on different cards.
juce::MouseEvent releaseAt (juce::Component& page, juce::Point<int> downAt, juce::Point<int> upAt,
                            juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), upAt.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &page, &page,
                             now, downAt.toFloat(), now, 1, downAt != upAt);
}

// Reads the current page straight after showPage, without pumping messages. The cast gives null if
// another page is showing, so callers check for that first.
ChooseProductPage* showChoice()
{
    pages().showPage (PageIds::chooseProduct);
    return dynamic_cast<ChooseProductPage*> (pages().getCurrentPage());
}

// The expected layout, worked out apart from the page: cards start at x 12, 228 and 444 and end
// before 216, 432 and 648, all from y 128 to before 352. That leaves gaps and side margins of 12
// on a page 660 wide.
juce::Rectangle<int> expectedCard (int index)
{
    return { 12 + index * (204 + 12), 128, 204, 224 };
}
} // namespace

TEST (ChooseProductPage, threeCardsInOneRowWhereTheWindowPutsThem)
{
    PageHost host;
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (page->getCardBounds (i), expectedCard (i).toFloat()) << "card " << i;

    // An index past either end gives an empty rectangle, not the nearest card.
    EXPECT_TRUE (page->getCardBounds (3).isEmpty());
    EXPECT_TRUE (page->getCardBounds (-1).isEmpty());
}

TEST (ChooseProductPage, eachPictureSitsInsideItsOwnCardAboveTheNameStrip)
{
    PageHost host;
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);

    // Counts pictures only; other children are skipped. The pictures are expected in the order of
    // their cards, so the first one found is compared with card 0.
    int k = 0;
    for (auto* child : page->getChildren())
    {
        auto* picture = dynamic_cast<juce::Drawable*> (child);
        if (picture == nullptr)
            continue;

        SCOPED_TRACE (k);
        const auto card = expectedCard (k++).toFloat();
        const auto placed = picture->getBoundsInParent().toFloat();
        // The name strip is the lowest 26 rows of the card, so a picture must stay between y 128
        // and 326, with its centre above the card's own at 240.
        EXPECT_TRUE (card.withTrimmedBottom (26.0f).contains (placed));
        EXPECT_LT (placed.getCentreY(), card.getCentreY());
    }
    EXPECT_EQ (k, 3);
}

struct Release
{
    const char* where;
    juce::Point<int> down, up;
    int chosen; // choice index, or -1 for none
};

TEST (ChooseProductPage, aReleaseChoosesTheCardUnderItWithAndWithoutAlt)
{
    // The edges are half open: card 0 holds x 12 to 215 and y 128 to 351, so 215 chooses it and
    // 216 does not. The last three cases press and release in different places, and the release
    // alone decides.
    const Release cases[] = {
        { "middle of card 0", { 114, 240 }, { 114, 240 }, 0 },
        { "middle of card 1", { 330, 240 }, { 330, 240 }, 1 },
        { "middle of card 2", { 546, 240 }, { 546, 240 }, 2 },
        { "top-left corner of card 0", { 12, 128 }, { 12, 128 }, 0 },
        { "last pixel of card 0", { 215, 351 }, { 215, 351 }, 0 },
        { "name strip of card 2", { 546, 340 }, { 546, 340 }, 2 },
        { "first pixel of card 2", { 444, 128 }, { 444, 128 }, 2 },
        { "last pixel of card 2", { 647, 351 }, { 647, 351 }, 2 },
        { "left margin", { 11, 240 }, { 11, 240 }, -1 },
        { "gap after card 0", { 216, 240 }, { 216, 240 }, -1 },
        { "gap before card 1", { 227, 240 }, { 227, 240 }, -1 },
        { "gap between cards 1 and 2", { 436, 240 }, { 436, 240 }, -1 },
        { "right margin", { 648, 240 }, { 648, 240 }, -1 },
        { "just above the cards", { 330, 127 }, { 330, 127 }, -1 },
        { "just below the cards", { 330, 352 }, { 330, 352 }, -1 },
        { "on the heading", { 330, 40 }, { 330, 40 }, -1 },
        { "bottom of the page", { 330, 430 }, { 330, 430 }, -1 },
        { "pressed on card 0, released on card 2", { 114, 240 }, { 546, 240 }, 2 },
        { "pressed on card 2, released in a gap", { 546, 240 }, { 222, 240 }, -1 },
        { "pressed in a gap, released on card 1", { 222, 240 }, { 330, 200 }, 1 },
    };

    for (const bool alt : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.where) + (alt ? " with Alt" : ""));
            // A new host for each case, so that no case starts from a page an earlier one has
            // used.
            PageHost host;
            auto* page = showChoice();
            ASSERT_NE (page, nullptr);

            // What an earlier choice left behind, which only a new choice replaces.
            pages().setProductName ("earlier");
            // Set to the opposite of what a choice would store. A choice must therefore change it,
            // and a miss that touched it would show.
            pages().forceInstall = ! alt;
            pages().reinstallRequired = true;

            const auto mods = alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            page->mouseUp (releaseAt (*page, c.down, c.up, mods));

            if (c.chosen < 0)
            {
                // A miss leaves all three values as they were, including the flag that a choice
                // always clears.
                EXPECT_EQ (pages().getProductName(), "earlier");
                EXPECT_EQ (pages().forceInstall, ! alt);
                EXPECT_TRUE (pages().reinstallRequired);
            }
            else
            {
                // The name is looked up in the catalogue by index, which proves the card and its
                // entry agree but not what the entry says.
                EXPECT_EQ (pages().getProductName(), productNameAt (c.chosen));
                EXPECT_EQ (pages().forceInstall, alt);
                EXPECT_FALSE (pages().reinstallRequired);
            }
        }
    }

    // The flags are reached here after the last host has gone, so they outlive it and would carry
    // over into later tests.
    pages().forceInstall = pages().reinstallRequired = false;
}

TEST (ChooseProductPage, thirdCardIsCamtrelXR)
{
    PageHost host;
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);

    // Compares with the name written out, so a change in the catalogue's order shows here even
    // though the table test above would still pass.
    page->mouseUp (releaseAt (*page, { 546, 240 }, { 546, 240 }, juce::ModifierKeys::leftButtonModifier));

    EXPECT_EQ (pages().getProductName(), "Varnok Camtrel XR");
    EXPECT_FALSE (pages().forceInstall);
}

TEST (ChooseProductPage, showsNoButtons)
{
    PageHost host;
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);
    // No parent means the button was never added to a component, which is stronger than being
    // hidden. Only the home and arrow buttons are meant; the page does have a button to the
    // wireless units.
    EXPECT_EQ (page->getHomeButton().getParentComponent(), nullptr);
    EXPECT_EQ (page->getArrowButton().getParentComponent(), nullptr);
}

TEST (ChooseProductPage, rendersTheCardsTheStripsTheHeadingAndTheNames)
{
    PageHost host;
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);

    const auto shot = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    pagetest::saveArtefact (shot, "choose-product-page.png");

    const juce::Colour background (0xFFEFEFEF), outline (0xFFD9D9D9), strip (0xFF8C8C8C);

    // Plain background is sampled beside each thing that is drawn: x 5 is in the left margin, x
    // 222 in the gap from 216 to 227, y 120 above the cards at 128.
    EXPECT_EQ (shot.getPixelAt (5, 240), background);
    EXPECT_EQ (shot.getPixelAt (222, 240), background) << "gap between cards 0 and 1";
    EXPECT_EQ (shot.getPixelAt (330, 120), background) << "above the cards";
    EXPECT_EQ (shot.getPixelAt (60, 400), background) << "below the cards, beside the way to the wireless pages";

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto card = expectedCard (i);
        // Three pixels in from the corner is past the outline and on the card's own white.
        EXPECT_EQ (shot.getPixelAt (card.getX() + 3, card.getY() + 3), juce::Colours::white);
        EXPECT_EQ (shot.getPixelAt (card.getX(), card.getCentreY() - 40), outline) << "left outline";
        // The strip covers y 326 to 351. The first sample, at 349, lies inside it; the next, at
        // 324, is just above, so the two fix its top edge to within a few rows.
        EXPECT_EQ (shot.getPixelAt (card.getX() + 3, card.getBottom() - 3), strip) << "name strip";
        EXPECT_EQ (shot.getPixelAt (card.getX() + 3, card.getBottom() - 28), juce::Colours::white)
            << "above the strip";

        // The product's name is white ink on the strip.
        const auto nameArea = card.withTop (card.getBottom() - 26).reduced (2);
        // The strip's grey has a brightness of about 0.55 and is not counted, but the outline's is
        // about 0.85 and would be. Taking 2 pixels off each side of the area keeps the card's edge
        // out of the count.
        EXPECT_GT (countPixels (shot, nameArea, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 20);
    }

    // Gold heading ink in its band at the top, and nowhere in the cards.
    EXPECT_GT (countPixels (shot, { 0, 20, 660, 35 }, isGoldInk), 100);
    // The heading's band runs from y 20 to 54; this looks at the 20 rows above it, so a heading
    // that moved up would be noticed.
    EXPECT_EQ (countPixels (shot, { 0, 0, 660, 20 }, isGoldInk), 0);
}
