// The window's content: its size, its look and feel, the first page.
#include "app/MainContentComponent.h"
#include "style/VarnokLookAndFeel.h"
#include "support/MessageLoop.h"
#include "ui/HomePage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"

#include <gtest/gtest.h>

TEST (MainContentComponent, opensOnTheHomePageWithoutSlideAtItsFixedSize)
{
    MainContentComponent content;

    EXPECT_EQ (content.getWidth(), 660);
    EXPECT_EQ (content.getHeight(), 440);

    auto* pages = PageManager::getInstance();
    EXPECT_EQ (pages->getOwner(), &content);
    // The cast also yields null when there is no current page, so the next line can dereference
    // it.
    ASSERT_NE (dynamic_cast<HomePage*> (pages->getCurrentPage()), nullptr);
    EXPECT_EQ (pages->getCurrentPage()->getBounds(), content.getLocalBounds());
    EXPECT_FALSE (pages->isSliding());
    // The page is the only child: the first page opens directly, with no second one beside it.
    EXPECT_EQ (content.getNumChildComponents(), 1);
}

TEST (MainContentComponent, isTheDefaultLookAndFeelWhileItLives)
{
    {
        MainContentComponent content;
        // Casting the address rather than the reference gives null for a different look instead of
        // throwing.
        auto* installed = dynamic_cast<VarnokLookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel());
        ASSERT_NE (installed, nullptr);
        EXPECT_EQ (&content.getLookAndFeel(), installed);
        EXPECT_EQ (&PageManager::getInstance()->getCurrentPage()->getLookAndFeel(), installed);
    }

    // Gone with the component: nothing may draw through a deleted look.
    EXPECT_EQ (dynamic_cast<VarnokLookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()), nullptr);
    // The manager is reached through getInstance and is still used after the content is gone, so
    // it must have let go of its owner by then.
    EXPECT_EQ (PageManager::getInstance()->getOwner(), nullptr);
}

TEST (MainContentComponent, closingDuringASlideDeletesBothPagesOnce)
{
    // A SafePointer turns null when its component is deleted, so both pages can be checked after
    // the scope without touching freed memory.
    juce::Component::SafePointer<Page> home, choice;
    {
        MainContentComponent content;
        auto* pages = PageManager::getInstance();
        home = pages->getCurrentPage();
        pages->showPage (PageIds::chooseProduct);
        choice = pages->getCurrentPage();
        // The scope must end mid-slide, while both pages still exist; without a running slide the
        // test would miss its case.
        ASSERT_TRUE (pages->isSliding());
    }

    EXPECT_EQ (home, nullptr);
    EXPECT_EQ (choice, nullptr);
    EXPECT_FALSE (PageManager::getInstance()->isSliding());

    // The slide's end must not reach for the deleted pages.
    testsupport::pumpFor (400);
}

TEST (MainContentComponent, paintsWhiteBehindThePages)
{
    MainContentComponent content;
    // Removing the page leaves only the component's own painting in the snapshot. The manager is
    // then detached, since the page it showed is deleted.
    content.deleteAllChildren();
    PageManager::getInstance()->setOwner (nullptr);

    // At scale 1.0 one pixel is one unit, so (659, 439) is the last pixel of the 660 by 440 area.
    const auto shot = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (shot.getPixelAt (659, 439), juce::Colours::white);
}
