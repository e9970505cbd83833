// The connect page: how it greets a product, what it learns from it, and
// where its arrow leads.
#include "WiredPageRig.h"

#include "ui/ConnectProductPage.h"

using sim::VirtualWiredProduct;
using wiredpages::WiredPages;

namespace
{
// The count moves only when a callback is delivered, so tests pump messages before they read it.
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class ConnectPage : public WiredPages
{
protected:
    // Product and force flag are set before the page is shown, so that it finds them when it
    // starts. It then waits until the page has been notified once; the result is null if another
    // page came up.
    ConnectProductPage* showConnect (const juce::String& product, bool force = false)
    {
        pages().setProductName (product);
        pages().forceInstall = force;
        pages().showPage (PageIds::connectProduct);
        EXPECT_TRUE (reach (PageIds::connectProduct));
        auto* page = dynamic_cast<ConnectProductPage*> (current());
        if (page != nullptr)
            EXPECT_TRUE (pagetest::pumpUntil ([page] { return page->hasBeenNotified(); }, 10000));
        return page;
    }

    // Pumps messages until the arrow has the wanted state, and returns false if that does not
    // happen in time. It returns at once when the state is already right, so it cannot prove that
    // a change took place.
    bool arrowBecomes (ConnectProductPage& page, bool enabled)
    {
        return pagetest::pumpUntil ([&] { return page.getArrowButton().isEnabled() == enabled; }, 10000);
    }
};
} // namespace

TEST_F (ConnectPage, saysWhatToDoAndShowsTheConnectedView)
{
    auto* page = showConnect ("Brisko");
    ASSERT_NE (page, nullptr);

    const auto texts = page->getTexts();
    EXPECT_EQ (texts.heading, " Brisko Firmware Easy Update");
    ASSERT_EQ (texts.lines.size(), 1);
    EXPECT_EQ (texts.lines[0].text, "Connect Brisko interface to your computer");
    EXPECT_EQ (texts.lines[0].area, juce::Rectangle<float> (0.0f, 0.68f, 1.0f, 0.045f));
    EXPECT_EQ (texts.lines[0].style, Page::TextStyle::heavy);
    EXPECT_FLOAT_EQ (texts.lines[0].factor, 1.5f);

    EXPECT_TRUE (page->getHomeButton().isVisible());
    EXPECT_TRUE (page->getArrowButton().isVisible());
    EXPECT_FALSE (page->getArrowButton().isEnabled());
    ASSERT_NE (page->getPicture(), nullptr);
    EXPECT_FALSE (page->getPicture()->getTransform().isIdentity());

    // Nothing times out: without a product the page keeps waiting.
    clock.advanceMs (600000);
    // The clock has jumped 600000 ms, ten minutes, in one step. Pumping afterwards gives a timeout
    // the chance to act before the checks.
    testsupport::pumpFor (100);
    EXPECT_EQ (current(), page);
    EXPECT_FALSE (page->getArrowButton().isEnabled());

    pagetest::saveArtefact (page->createComponentSnapshot (page->getLocalBounds()), "connect-product-page.png");
}

TEST_F (ConnectPage, productAlreadyPluggedInEnablesTheArrowWithoutSpinning)
{
    auto product = makeProduct ("Brisko", 0x0109);
    // Plugged in before the page exists, so the page meets the product at its first look and not
    // as a new arrival.
    product->plugIn();

    auto* page = showConnect ("Brisko");
    ASSERT_NE (page, nullptr);
    ChangeCounter spins;
    page->getSpinner().addChangeListener (&spins);

    ASSERT_TRUE (arrowBecomes (*page, true));
    // A spin that began late would still be reported during this wait, so the zero below means
    // none came.
    testsupport::pumpFor (100);
    EXPECT_EQ (spins.changes, 0);
    EXPECT_FALSE (page->getSpinner().isAnimating());
    EXPECT_TRUE (page->getArrowButton().getTransform().isIdentity());
    // The counter is a local object and the page outlives it, so it must be taken off the
    // spinner's list before the test ends.
    page->getSpinner().removeChangeListener (&spins);
}

TEST_F (ConnectPage, eachLaterPlugInSpinsTheArrowOnceAndUnpluggingDisablesIt)
{
    auto product = makeProduct ("Brisko", 0x0109);
    auto* page = showConnect ("Brisko");
    ASSERT_NE (page, nullptr);
    ChangeCounter spins;
    page->getSpinner().addChangeListener (&spins);
    EXPECT_FALSE (page->getArrowButton().isEnabled());

    // Two rounds show that the spin belongs to each arrival and not just to the first. The total
    // must equal the round number, so unplugging may not add to it.
    for (int round = 1; round <= 2; ++round)
    {
        product->plugIn();
        ASSERT_TRUE (arrowBecomes (*page, true)) << round;
        // The arrow's state and the spinner's report are awaited separately, as the arrow may be
        // enabled before the spin is over.
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return spins.changes == round; })) << round;
        EXPECT_FALSE (page->getSpinner().isAnimating());
        EXPECT_TRUE (page->getArrowButton().getTransform().isIdentity());

        product->unplug();
        ASSERT_TRUE (arrowBecomes (*page, false)) << round;
    }

    // Catches a report that comes after the last unplug, which the loop would not have seen.
    testsupport::pumpFor (100);
    EXPECT_EQ (spins.changes, 2);
    page->getSpinner().removeChangeListener (&spins);
}

// The up-to-date page needs three things at once: equal versions, no force and a running
// application. Each case but the second breaks exactly one of them.
TEST_F (ConnectPage, arrowLeadsToTheVersionPageUnlessTheDeviceRunsExactlyTheCarriedVersion)
{
    struct Case
    {
        const char* what;
        // The word for 1.1.0 is 0x0110, so 0x0109 lies just below the carried version and 0x0120
        // above it.
        std::uint16_t versionWord;
        bool inBootloader;
        bool force;
        int expected;
    };
    // The carried Brisko firmware is 1.1.0.
    const Case cases[] = {
        { "older", 0x0109, false, false, PageIds::versionProduct },
        { "the carried version", 0x0110, false, false, PageIds::firmwareIsUpToDate },
        { "newer", 0x0120, false, false, PageIds::versionProduct },
        { "the carried version, Alt held", 0x0110, false, true, PageIds::versionProduct },
        { "the carried version, in its bootloader", 0x0110, true, false, PageIds::versionProduct },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto product = makeProduct ("Brisko", c.versionWord);
        if (c.inBootloader)
            product->startInBootloader();
        product->plugIn();

        // Cleared for each case because the page sets this flag but does not clear it again;
        // without this, a bootloader case would colour those after it. showConnect sets the force
        // flag itself.
        pages().reinstallRequired = false;
        auto* page = showConnect ("Brisko", c.force);
        ASSERT_NE (page, nullptr);
        ASSERT_TRUE (arrowBecomes (*page, true));
        EXPECT_EQ (page->getImageVersion(), decodeVersionWord (0x0110));
        EXPECT_EQ (page->getFirmwareVersion(), decodeVersionWord (c.versionWord));
        // The decision is checked first by itself, then by a real click that must arrive at the
        // same page.
        EXPECT_EQ (page->pageAfterArrow(), c.expected);
        // Only the bootloader asks for a reinstall; holding Alt forces the install without setting
        // this flag.
        EXPECT_EQ (pages().reinstallRequired, c.inBootloader);

        ASSERT_TRUE (click (page->getArrowButton(), c.expected));
        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reach (PageIds::chooseProduct));
        // Unplugged after leaving the page, so the next case starts with its own product alone on
        // the bus.
        product->unplug();
    }
}

// The second product runs 0x0110, the carried version, which by itself would lead to the
// up-to-date page. The flags left by the bootloader send it to the version page instead.
TEST_F (ConnectPage, flagsOfABootloaderStaySetWhenTheApplicationShowsUpLater)
{
    auto inBootloader = makeProduct ("Brisko", 0x0109);
    inBootloader->startInBootloader();
    inBootloader->plugIn();

    auto* page = showConnect ("Brisko");
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (arrowBecomes (*page, true));
    EXPECT_TRUE (pages().forceInstall);
    EXPECT_TRUE (pages().reinstallRequired);

    inBootloader->unplug();
    // Waits until the page has seen the first product go, so the second counts as a new arrival
    // and not as the same device.
    ASSERT_TRUE (arrowBecomes (*page, false));
    auto running = makeProduct ("Brisko", 0x0110);
    running->plugIn();
    ASSERT_TRUE (arrowBecomes (*page, true));

    EXPECT_TRUE (pages().forceInstall);
    EXPECT_TRUE (pages().reinstallRequired);
    EXPECT_EQ (page->pageAfterArrow(), PageIds::versionProduct);
}

TEST_F (ConnectPage, homeGoesBackToTheChoiceLeavingTheWatchRunning)
{
    auto* page = showConnect ("QZ-3");
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (manager().listeners.contains (page));
    EXPECT_EQ (manager().state, DeviceManager::watching);

    ASSERT_TRUE (click (page->getHomeButton(), PageIds::chooseProduct));
    // Leaving removes the page from the listeners but does not stop the manager: its thread and
    // its watching state remain, with nobody listening.
    EXPECT_EQ (manager().state, DeviceManager::watching);
    EXPECT_NE (manager().thread, nullptr);
    EXPECT_TRUE (manager().listeners.isEmpty());
}
