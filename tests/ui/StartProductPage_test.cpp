// The start page: its texts, its picture, and the way back.
#include "PageTestSupport.h"

#include "ui/ChooseProductPage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/StartProductPage.h"

#include <gtest/gtest.h>

using pagetest::PageHost;
using pagetest::pages;

namespace
{
// The name is set before the page is created, and the slide has ended on return, so the page is at
// rest. The result is null if another page is shown.
StartProductPage* showStart (const juce::String& product)
{
    pages().setProductName (product);
    pages().showPage (PageIds::startProduct);
    EXPECT_TRUE (pagetest::slidesFinish());
    return dynamic_cast<StartProductPage*> (pages().getCurrentPage());
}
} // namespace

TEST (StartProductPage, headingHasNoLeadingSpaceAndInvitesToStart)
{
    PageHost host;

    // The last name contains spaces, which must reach the heading unchanged.
    for (const auto* product : { "QZ-3", "Brisko", "Varnok Camtrel XR" })
    {
        auto* page = showStart (product);
        ASSERT_NE (page, nullptr);
        const auto texts = page->getTexts();

        // The pages that follow in the update put a space before the product name; this one does
        // not.
        EXPECT_EQ (texts.heading, juce::String (product) + " Firmware Easy Update");
        ASSERT_EQ (texts.lines.size(), 1);
        // The reference points into the local texts, so it holds for this round of the loop.
        const auto& line = texts.lines.getReference (0);
        EXPECT_EQ (line.text, "Start Firmware Easy Update");
        EXPECT_EQ (line.area, juce::Rectangle<float> (0.0f, 0.68f, 1.0f, 0.045f));
        EXPECT_EQ (line.style, Page::TextStyle::heavy);
        EXPECT_FLOAT_EQ (line.factor, 1.5f);
        EXPECT_EQ (line.maximumLines, 1);

        // Back to the choice for the next product.
        pages().showPage (PageIds::chooseProduct);
        // Asking for the page already shown changes nothing, so without this detour the next
        // showStart would get the old page back instead of a new one.
        EXPECT_TRUE (pagetest::slidesFinish());
    }
}

TEST (StartProductPage, showsBothButtonsAndTheFrontViewInItsBox)
{
    PageHost host;
    auto* page = showStart ("Brisko");
    ASSERT_NE (page, nullptr);

    EXPECT_EQ (page->getHomeButton().getParentComponent(), page);
    EXPECT_TRUE (page->getHomeButton().isVisible());
    EXPECT_EQ (page->getArrowButton().getParentComponent(), page);
    EXPECT_TRUE (page->getArrowButton().isVisible());
    EXPECT_TRUE (page->getArrowButton().isEnabled());
    EXPECT_EQ (page->getArrowButton().getBounds(), juce::Rectangle<int> (297, 378, 66, 44));
    EXPECT_EQ (page->getHomeButton().getBounds(), juce::Rectangle<int> (10, 11, 66, 44));

    // The picture fits in a box of 0.35 x 0.35 of the page, centred across,
    // its top at 0.2225 of the height: (214.5, 97.9, 231, 154).
    auto* picture = page->getPicture();
    ASSERT_NE (picture, nullptr);
    // The transform brings the drawable's own bounds into page coordinates, so they can be
    // compared with the box.
    const auto shown = picture->getDrawableBounds().transformedBy (picture->getTransform());
    EXPECT_NEAR (shown.getCentreX(), 330.0f, 2.0f);
    EXPECT_NEAR (shown.getCentreY(), 97.9f + 77.0f, 2.0f);
    // The limits are the box widened by 2 to 3 pixels on each side.
    EXPECT_TRUE (juce::Rectangle<float> (212.0f, 95.0f, 236.0f, 159.0f).contains (shown)) << shown.toString();
    // A picture drawn too small would still lie inside the box. Fitted in proportion, it must come
    // close to the full width of 231 or the full height of 154.
    EXPECT_TRUE (shown.getWidth() > 225.0f || shown.getHeight() > 150.0f) << shown.toString();

    const auto shot = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    pagetest::saveArtefact (shot, "start-product-page.png");
}

TEST (StartProductPage, homeGoesBackToTheChoice)
{
    PageHost host;
    auto* page = showStart ("QZ-3");
    ASSERT_NE (page, nullptr);

    page->getHomeButton().triggerClick();
    // The wait ends when the choice becomes current, not when it has arrived, so its position
    // during the slide can still be seen.
    ASSERT_TRUE (pagetest::pumpUntil ([] { return pages().getCurrentPage()->getPageId() == PageIds::chooseProduct; }));
    // Going back, the choice comes in from the left.
    EXPECT_LT (pages().getCurrentPage()->getX(), 0);
    EXPECT_TRUE (pagetest::slidesFinish());
}
