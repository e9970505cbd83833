// Page flow: which page is shown, how the slides run, when replaced pages go.
#include "PageTestSupport.h"

#include "ui/ChooseProductPage.h"
#include "ui/HomePage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"

#include <gtest/gtest.h>

using pagetest::PageHost;
using pagetest::pages;
using pagetest::pumpUntil;
using pagetest::slidesFinish;

namespace
{
/** Shows a page and lets its slide end. */
Page* settleOn (int pageId)
{
    pages().showPage (pageId);
    EXPECT_TRUE (slidesFinish());
    return pages().getCurrentPage();
}

/** Watches a page while the message loop runs and keeps the leftmost and
    rightmost x it was seen at. */
struct Track
{
    explicit Track (Page* p) : page (p), minX (p->getX()), maxX (p->getX()) {}

    void look()
    {
        if (page != nullptr)
        {
            minX = juce::jmin (minX, page->getX());
            maxX = juce::jmax (maxX, page->getX());
        }
    }

    juce::Component::SafePointer<Page> page;
    int minX, maxX;
};

/** Runs the slides to their end, looking at the tracked pages on the way,
    until the pages that slid out have been deleted as well (once the
    animator's change message has come round, a little after the end). */
void runSlides (std::initializer_list<Track*> tracks)
{
    EXPECT_TRUE (pumpUntil ([&] {
        for (auto* t : tracks)
            t->look();
        return ! pages().isSliding() && pages().getPreviousPages().isEmpty();
    }));
}
} // namespace

TEST (PageFlow, firstPageFillsTheOwnerAtOnceWithoutSlide)
{
    PageHost host;
    pages().showPage (PageIds::home);

    auto* page = pages().getCurrentPage();
    ASSERT_NE (dynamic_cast<HomePage*> (page), nullptr);
    EXPECT_EQ (page->getBounds(), host.host.getLocalBounds());
    EXPECT_TRUE (page->isVisible());
    EXPECT_FALSE (pages().isSliding());
    EXPECT_TRUE (pages().getPreviousPages().isEmpty());
}

TEST (PageFlow, forwardSlidesTheOldPageOutLeftAndDeletesItWhenTheSlideEnds)
{
    PageHost host;
    Track home (settleOn (PageIds::home));

    pages().showPage (PageIds::chooseProduct);
    auto* choice = pages().getCurrentPage();
    ASSERT_NE (dynamic_cast<ChooseProductPage*> (choice), nullptr);
    Track incoming (choice);

    // The new page starts one width to the right; the old one is still there.
    EXPECT_EQ (choice->getX(), pagetest::width);
    EXPECT_TRUE (pages().isSliding());
    EXPECT_TRUE (pages().getPreviousPages().contains (home.page.getComponent()));

    runSlides ({ &home, &incoming });

    EXPECT_LT (home.minX, 0);
    EXPECT_EQ (home.maxX, 0);
    EXPECT_EQ (home.page, nullptr) << "the slid-out page must be deleted";
    EXPECT_EQ (choice->getBounds(), host.host.getLocalBounds());
    EXPECT_EQ (incoming.minX, 0);
    EXPECT_EQ (host.host.getNumChildComponents(), 1);
    EXPECT_TRUE (pages().getPreviousPages().isEmpty());
}

TEST (PageFlow, aPageOnItsWayOutTakesNoMoreClicks)
{
    PageHost host;
    host.host.setVisible (true);  // hit testing looks at visible components only
    auto* choice = settleOn (PageIds::chooseProduct);
    const juce::Point<int> onFirstCard { 120, 240 };
    ASSERT_TRUE (choice->isParentOf (host.host.getComponentAt (onFirstCard))
                 || host.host.getComponentAt (onFirstCard) == choice);

    pages().showPage (PageIds::startProduct);
    ASSERT_TRUE (pages().isSliding());
    ASSERT_TRUE (choice->getBounds().contains (onFirstCard)) << "still under the pointer";

    // A second click of a double click lands here while the slide runs.
    auto* hit = host.host.getComponentAt (onFirstCard);
    EXPECT_TRUE (hit != choice && ! choice->isParentOf (hit));
    EXPECT_TRUE (slidesFinish());
}

TEST (PageFlow, backSlidesTheOldPageOutRight)
{
    PageHost host;
    settleOn (PageIds::home);
    Track choice (settleOn (PageIds::chooseProduct));

    pages().showPage (PageIds::home);
    auto* home = pages().getCurrentPage();
    EXPECT_EQ (home->getX(), -pagetest::width);
    Track incoming (home);

    runSlides ({ &choice, &incoming });

    EXPECT_EQ (choice.minX, 0);
    EXPECT_GT (choice.maxX, 0);
    EXPECT_EQ (choice.page, nullptr);
    EXPECT_EQ (incoming.maxX, 0);
    EXPECT_EQ (home->getBounds(), host.host.getLocalBounds());
}

TEST (PageFlow, askingForThePageShownChangesNothing)
{
    PageHost host;
    settleOn (PageIds::home);
    auto* choice = settleOn (PageIds::chooseProduct);

    pages().showPage (PageIds::chooseProduct);

    EXPECT_EQ (pages().getCurrentPage(), choice);
    EXPECT_FALSE (pages().isSliding());
    EXPECT_EQ (choice->getBounds(), host.host.getLocalBounds());
    EXPECT_EQ (host.host.getNumChildComponents(), 1);
}

TEST (PageFlow, idsWithoutAPageLeaveTheShownPageInPlace)
{
    PageHost host;
    auto* home = settleOn (PageIds::home);

    // Numbers outside the page table.
    for (int id : { -1, 13, 1000 })
    {
        SCOPED_TRACE (id);
        pages().showPage (id);
        EXPECT_EQ (pages().getCurrentPage(), home);
        EXPECT_FALSE (pages().isSliding());
        EXPECT_EQ (host.host.getNumChildComponents(), 1);
    }
}

TEST (PageFlow, switchDuringASlideStartsFromWhereThePagesAreAndDeletesEveryReplacedPage)
{
    PageHost host;
    Track firstHome (settleOn (PageIds::home));

    pages().showPage (PageIds::chooseProduct);
    Track choice (pages().getCurrentPage());

    // Let the slide get under way, but not to its end.
    ASSERT_TRUE (pumpUntil ([&] { return choice.page->getX() < pagetest::width; }));
    ASSERT_TRUE (pages().isSliding());
    const auto choiceX = choice.page->getX();

    pages().showPage (PageIds::home);
    auto* secondHome = pages().getCurrentPage();
    ASSERT_NE (secondHome, firstHome.page.getComponent());

    EXPECT_EQ (choice.page->getX(), choiceX) << "the replaced page must not jump";
    EXPECT_EQ (secondHome->getX(), -pagetest::width);
    EXPECT_EQ (pages().getPreviousPages().size(), 2);

    runSlides ({ &firstHome, &choice });

    EXPECT_EQ (firstHome.page, nullptr);
    EXPECT_EQ (choice.page, nullptr);
    EXPECT_GE (choice.maxX, choiceX) << "going back, the choice page leaves to the right";
    EXPECT_EQ (pages().getCurrentPage(), secondHome);
    EXPECT_EQ (secondHome->getBounds(), host.host.getLocalBounds());
    EXPECT_EQ (host.host.getNumChildComponents(), 1);
}

TEST (PageFlow, anOwnerThatGoesAwayDuringASlideKeepsItsPages)
{
    auto host = std::make_unique<PageHost>();
    settleOn (PageIds::home);
    pages().showPage (PageIds::chooseProduct);
    ASSERT_TRUE (pages().isSliding());

    // The host deletes both pages; the manager must neither touch nor delete them.
    host.reset();

    EXPECT_EQ (pages().getCurrentPage(), nullptr);
    EXPECT_FALSE (pages().isSliding());
    testsupport::pumpFor (50);
}

TEST (PageFlow, sharedValuesOutliveThePages)
{
    PageHost host;
    settleOn (PageIds::home);
    pages().setProductName ("Brisko");
    pages().forceInstall = true;
    pages().reinstallRequired = true;

    settleOn (PageIds::chooseProduct);
    settleOn (PageIds::home);

    EXPECT_EQ (pages().getProductName(), "Brisko");
    EXPECT_TRUE (pages().forceInstall);
    EXPECT_TRUE (pages().reinstallRequired);

    pages().forceInstall = pages().reinstallRequired = false;
}
