// The way from the product choice to the wireless units: one text button in
// the band below the cards; everything else on the page stays as it was.
#include "WirelessPageTestSupport.h"

#include "ui/ChooseProductPage.h"
#include "ui/ConnectRTXProductPage.h"

using namespace wirelesspages;

namespace
{
// Press and release share one point, with a single click and no drag. Coordinates are the page's
// own, because the event names the page as its component.
juce::MouseEvent releaseAt (juce::Component& page, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &page, &page, now,
                             at.toFloat(), now, 1, false);
}

class ChoiceWayIn : public WirelessPageTest
{
protected:
    // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value; each
    // test therefore checks the result for null before using it.
    ChooseProductPage* showChoice()
    {
        pages().showPage (PageIds::chooseProduct);
        EXPECT_TRUE (reachesPage (PageIds::chooseProduct));
        return current<ChooseProductPage>();
    }
};
} // namespace

TEST_F (ChoiceWayIn, AGoldTextButtonSitsCentredInTheBandBelowTheCards)
{
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);
    auto& button = page->getWirelessButton();
    EXPECT_EQ (button.getParentComponent(), page);
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Skylet wireless units");
    EXPECT_EQ (button.getTitle(), "Skylet wireless units") << "a screen reader speaks it";

    const auto bounds = button.getBounds();
    float cardsBottom = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (bounds.toFloat().intersects (page->getCardBounds (i))) << "card " << i;
        cardsBottom = juce::jmax (cardsBottom, page->getCardBounds (i).getBottom());
    }
    // The button spans y 384 to 415 and its centre is 198 + 264 / 2 = 330. The exact rectangle
    // below pins the layout, while these checks say what makes it right.
    EXPECT_GT ((float) bounds.getY(), cardsBottom);
    EXPECT_LE (bounds.getBottom(), page->getHeight());
    EXPECT_NEAR (bounds.getCentreX(), page->getWidth() / 2, 1);
    EXPECT_EQ (bounds, juce::Rectangle<int> (198, 384, 264, 31));

    // Gold text, nothing else: the snapshot of the band holds gold pixels on the page's grey.
    const auto shot = page->createComponentSnapshot (bounds, true, 1.0f);
    // Only pixels of exactly the gold colour count, with alpha set aside. The blended edges of the
    // letters do not match, so the threshold asks for solid letter strokes.
    int gold = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt (x, y).withAlpha (1.0f) == PageColours::gold)
                ++gold;
    EXPECT_GT (gold, 100);
    pagetest::saveArtefact (page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f),
                            "choose-product-page-way-in.png");
}

TEST_F (ChoiceWayIn, TheButtonChoosesTheWirelessUnitsAndOpensTheirConnectPage)
{
    auto* page = showChoice();
    ASSERT_NE (page, nullptr);
    // Both flags start as true, so that the checks below prove the choice clears them; if they
    // were false already, the checks would pass without it.
    pages().forceInstall = true;
    pages().reinstallRequired = true;

    // triggerClick only posts the click, so the page changes once messages are pumped, which
    // reachesPage waits for.
    page->getWirelessButton().triggerClick();
    ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
    EXPECT_EQ (pages().getProductName(), "Skylet");
    EXPECT_EQ (pages().getProductName(), wirelessProductName());
    EXPECT_FALSE (pages().forceInstall);
    EXPECT_FALSE (pages().reinstallRequired);
    ASSERT_NE (current<ConnectRTXProductPage>(), nullptr);
    EXPECT_EQ (current<ConnectRTXProductPage>()->getTexts().heading, " Skylet Firmware Easy Update");
}

TEST_F (ChoiceWayIn, ReleasesElsewhereOnThePageBehaveAsBefore)
{
    struct Release
    {
        const char* where;
        juce::Point<int> at;
        bool alt;
        int nextPage;     // -1: the choice stays
        const char* product;
    };
    // The misses surround the button at x 198 to 461, y 384 to 414: x 100 and 560 lie beside it at
    // its own height, y 370 above it and y 430 below it.
    const Release releases[] = {
        { "first card", { 114, 240 }, false, PageIds::startProduct, "QZ-3" },
        { "last card with Alt", { 546, 240 }, true, PageIds::startProduct, "Varnok Camtrel XR" },
        { "band left of the button", { 100, 399 }, false, -1, nullptr },
        { "band right of the button", { 560, 399 }, false, -1, nullptr },
        { "between cards and button", { 330, 370 }, false, -1, nullptr },
        { "below the button", { 330, 430 }, false, -1, nullptr },
    };
    for (const auto& r : releases)
    {
        SCOPED_TRACE (r.where);
        auto* page = showChoice();
        ASSERT_NE (page, nullptr);
        // A marker that is no product's name, so a release that chooses nothing can be told from
        // one that does.
        pages().setProductName ("none yet");
        // mouseUp is called directly and would skip any child lying on top. This check shows that
        // a real release at the point would reach the page, so neither a card's picture nor the
        // button takes it.
        ASSERT_EQ (page->getComponentAt (r.at), page) << "the release reaches the page itself";
        page->mouseUp (releaseAt (*page, r.at, r.alt ? juce::ModifierKeys::altModifier : 0));
        if (r.nextPage < 0)
        {
            // A page change may come later through the message loop, so time is given for a wrong
            // one to show before the checks.
            wirelesstest::pumpFor (50);
            EXPECT_EQ (currentPageId(), PageIds::chooseProduct);
            EXPECT_EQ (pages().getProductName(), "none yet");
            continue;
        }
        ASSERT_TRUE (reachesPage (r.nextPage));
        EXPECT_EQ (pages().getProductName(), r.product);
        // Checked in both directions: the plain release must leave the flag off, the one with Alt
        // must turn it on.
        EXPECT_EQ (pages().forceInstall, r.alt);
    }
    // Asks without creating, since a plain getInstance would itself make the manager this check
    // wants absent.
    EXPECT_EQ (RTXDeviceManager::getInstanceWithoutCreating(), nullptr) << "nothing wireless was started";
}
