// The wizard without a mouse: where the focus is on each page, what Return,
// space, Escape, Tab and the arrow keys do, and a whole wired and a whole
// wireless update walked with keys alone. The pages sit in a window of their own (HeadlessPeer), so
// JUCE's own focus handling and key dispatch run as in the program.
#include "WiredPageRig.h"
#include "WirelessPageTestSupport.h"

#include "ui/ConnectProductPage.h"
#include "ui/FocusRing.h"
#include "ui/HomePage.h"
#include "ui/StartProductPage.h"
#include "ui/UpdateCompleteProductPage.h"
#include "ui/UpdatingProductPage.h"
#include "ui/VersionProductPage.h"
#include "ui/catalogue/ProductCatalogue.h"

using pagetest::focused;
using pagetest::key;
using wiredpages::WiredPages;

namespace
{
// Index shared by getCard and productNameAt; the first card is 0, so one press of Right from the
// start reaches this one.
constexpr int briskoIndex = 1;
const auto returnKey = key (juce::KeyPress::returnKey);
const auto spaceKey = key (juce::KeyPress::spaceKey);
const auto escapeKey = key (juce::KeyPress::escapeKey);
const auto tabKey = key (juce::KeyPress::tabKey);
const auto backTabKey = key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
const auto rightKey = key (juce::KeyPress::rightKey);
const auto leftKey = key (juce::KeyPress::leftKey);

// Fixture for the wired path: it adds key presses and a typed view of the choice page to the
// shared rig, whose host, pages and message loop helpers do the rest.
class Keyboard : public WiredPages
{
protected:
    // The window has to exist before a test shows its first page, because without a peer nothing
    // can hold the keyboard focus and press would return false.
    Keyboard() { host->takeKeyboard(); }

    // True when some component consumed the key. Tests assert it where a key must act and ignore
    // it where the key may well do nothing.
    bool press (const juce::KeyPress& k) { return host->press (k); }

    /** Shows a page as the wizard does and lets its slide end. */
    bool show (int pageId)
    {
        pages().showPage (pageId);
        return reach (pageId);
    }

    // Null while another kind of page, or none, is current, so it has to be asked for again after
    // each page change.
    ChooseProductPage* choice() const { return dynamic_cast<ChooseProductPage*> (current()); }
};
} // namespace

TEST_F (Keyboard, aWholeBriskoUpdateWithKeysAlone)
{
    // The product is made here but stays unplugged until the connect page is up, so that page is
    // first seen with nothing to go on to.
    auto product = makeProduct ("Brisko", 0x0109);
    ASSERT_TRUE (show (PageIds::home));
    EXPECT_EQ (focused(), &current()->getArrowButton()) << "keys work from the first moment";

    ASSERT_TRUE (press (returnKey));
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    ASSERT_NE (choice(), nullptr);
    EXPECT_EQ (focused(), choice()->getCard (0));

    // The focus moves from card 0 to card 1; moving alone chooses nothing, the space after it
    // does.
    ASSERT_TRUE (press (rightKey));
    EXPECT_EQ (focused(), choice()->getCard (briskoIndex));
    ASSERT_TRUE (press (spaceKey));
    ASSERT_TRUE (reach (PageIds::startProduct));
    EXPECT_EQ (pages().getProductName(), productNameAt (briskoIndex));
    // A plain key chooses without the install-anyway flag; the Alt variants are covered by the
    // table in the next test.
    EXPECT_FALSE (pages().forceInstall);
    EXPECT_EQ (focused(), &current()->getArrowButton());

    ASSERT_TRUE (press (returnKey));
    ASSERT_TRUE (reach (PageIds::connectProduct));
    auto* connect = dynamic_cast<ConnectProductPage*> (current());
    ASSERT_NE (connect, nullptr);
    // Nothing to go on to yet: a bare Return here must not lead anywhere new.
    EXPECT_EQ (focused(), &connect->getHomeButton());

    product->plugIn();
    // The arrival is noticed while the message loop runs, so the test pumps until the arrow is
    // enabled. The focus is checked after that, since it leaves the home button when the arrow
    // becomes usable.
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }, 10000));
    EXPECT_EQ (focused(), &connect->getArrowButton()) << "the product's arrival moves the focus on";

    ASSERT_TRUE (press (returnKey));
    ASSERT_TRUE (reach (PageIds::versionProduct));
    EXPECT_EQ (focused(), &current()->getArrowButton());

    // Escape during the update does nothing, as a click would: the update
    // runs on to its result page and never passes the choice.
    bool choiceSeen = false;
    ASSERT_TRUE (press (returnKey));
    // Waits for the page id alone and not for the end of the slide, so that the two keys below
    // arrive early in the update.
    ASSERT_TRUE (pagetest::pumpUntil ([this] { return currentId() == PageIds::updatingProduct; }));
    EXPECT_EQ (focused(), current()) << "a page without controls holds the focus itself";
    press (escapeKey);
    press (returnKey);
    // The flag latches: once the choice page has been current at any look it stays true, so a
    // detour is still caught when the result page comes up later. Waiting for the slide to end as
    // well leaves the result page settled before its focus is checked.
    ASSERT_TRUE (pagetest::pumpUntil ([&] {
        choiceSeen = choiceSeen || currentId() == PageIds::chooseProduct;
        return currentId() == PageIds::updateCompleteProduct && ! pages().isSliding();
    }, 20000));
    EXPECT_FALSE (choiceSeen);
    EXPECT_TRUE (manager().updateSucceeded);

    auto* complete = current();
    EXPECT_EQ (focused(), &complete->getHomeButton()) << "the result page is no dead end";
    ASSERT_TRUE (press (returnKey));
    ASSERT_TRUE (reach (PageIds::chooseProduct));
}

TEST_F (Keyboard, productCardsAreReachedWithTabAndArrowsAndChosenWithReturnOrSpace)
{
    // One row: the keys pressed in order from a freshly shown choice page, the index of the card
    // they must choose, and the value forceInstall must have afterwards.
    struct Case
    {
        const char* what;
        std::vector<juce::KeyPress> keys;
        int chosen;
        bool installAnyway;
    };
    const auto altReturn = key (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier);
    const auto altSpace = key (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier);
    // Each row starts with the focus on card 0. Three Rights go 0, 1, 2 and stay at 2; Tab, Tab,
    // Shift+Tab go 0, 1, 2, 1, so Return there chooses card 1.
    const Case cases[] = {
        { "Return on the first card", { returnKey }, 0, false },
        { "space after Right", { rightKey, spaceKey }, 1, false },
        { "Right stops at the last card", { rightKey, rightKey, rightKey, returnKey }, 2, false },
        { "Left stops at the first card", { leftKey, returnKey }, 0, false },
        { "Tab moves in reading order", { tabKey, tabKey, returnKey }, 2, false },
        { "Shift+Tab goes back", { tabKey, tabKey, backTabKey, returnKey }, 1, false },
        { "Alt+Return installs anyway", { rightKey, altReturn }, 1, true },
        { "Alt+space installs anyway", { altSpace }, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The row before ended on the start page, so this brings up a new choice page with its
        // focus back on the first card. Were the choice page still current, showPage would change
        // nothing and the old focus would remain.
        ASSERT_TRUE (show (PageIds::chooseProduct));
        // Set to the opposite of what the row expects, so the check below passes only if choosing
        // the card writes the flag, to false as well as to true.
        pages().forceInstall = ! c.installAnyway;

        // Every key must be consumed, including a Right on the last card or a Left on the first,
        // which move nothing.
        for (const auto& k : c.keys)
            EXPECT_TRUE (press (k));

        ASSERT_TRUE (reach (PageIds::startProduct));
        EXPECT_EQ (pages().getProductName(), productNameAt (c.chosen));
        EXPECT_EQ (pages().forceInstall, c.installAnyway);
        EXPECT_FALSE (pages().reinstallRequired);
    }
}

TEST_F (Keyboard, tabGoesRoundThePageInReadingOrder)
{
    ASSERT_TRUE (show (PageIds::chooseProduct));
    auto* page = choice();
    ASSERT_NE (page, nullptr);
    // The expected cycle: the three cards, then the wireless text link, then the first card again.
    const std::vector<juce::Component*> order { page->getCard (0), page->getCard (1), page->getCard (2),
                                                &page->getWirelessButton() };

    // Counting starts at 1 because order[0] has the focus already. With four entries the fourth
    // Tab gives 4 % 4 = 0, the first card, which checks the wrap.
    for (size_t i = 1; i <= order.size(); ++i)
    {
        press (tabKey);
        EXPECT_EQ (focused(), order[i % order.size()]) << "Tab " << i;
    }

    // The loop left the focus on the first card, so one step back must land on the link at the
    // end.
    press (backTabKey);
    EXPECT_EQ (focused(), order.back()) << "Shift+Tab wraps too";

    // Return on the text link takes the wireless path.
    press (returnKey);
    // The link skips the start page that a card leads to and goes straight to the wireless connect
    // page, setting the product name on the way.
    EXPECT_TRUE (reach (PageIds::connectRTXProduct));
    EXPECT_EQ (pages().getProductName(), wirelessProductName());
}

TEST_F (Keyboard, homeButtonThenArrowOnAPageWithBoth)
{
    // The test enters at the start page without choosing a card, so it supplies the name that the
    // choice would have set.
    pages().setProductName ("Brisko");
    ASSERT_TRUE (show (PageIds::startProduct));
    auto* page = current();
    // The page gives its focus to the arrow, although the home button comes first in the order.
    // With two controls, Tab from the arrow wraps to the home button, and Tab or Shift+Tab then
    // swaps between them.
    EXPECT_EQ (focused(), &page->getArrowButton());
    press (tabKey);
    EXPECT_EQ (focused(), &page->getHomeButton());
    press (tabKey);
    EXPECT_EQ (focused(), &page->getArrowButton());
    press (backTabKey);
    EXPECT_EQ (focused(), &page->getHomeButton());

    // Space presses the home button as a click does.
    press (spaceKey);
    EXPECT_TRUE (reach (PageIds::chooseProduct));
}

TEST_F (Keyboard, escapeDoesWhatTheHomeButtonDoesWhereThereIsOne)
{
    struct Case
    {
        int page;
        int after;  // the page Escape leads to; the same page where it does nothing
    };
    // The first two rows expect Escape to leave the page in place; the others expect it to lead to
    // the choice page.
    const Case cases[] = {
        { PageIds::home, PageIds::home },
        { PageIds::chooseProduct, PageIds::chooseProduct },
        { PageIds::startProduct, PageIds::chooseProduct },
        { PageIds::connectProduct, PageIds::chooseProduct },
        { PageIds::firmwareIsUpToDate, PageIds::chooseProduct },
    };
    pages().setProductName ("Brisko");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        ASSERT_TRUE (show (c.page));
        auto* before = current();
        press (escapeKey);
        if (c.after == c.page)
        {
            // A click would be handled by now; make sure nothing is pending.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            // Compares the page object and not its id, so replacing the page by another of the
            // same kind would be noticed too.
            EXPECT_EQ (current(), before);
        }
        else
        {
            EXPECT_TRUE (reach (c.after));
        }
    }
}

TEST_F (Keyboard, theRingShowsOnlyWhileTheKeyboardIsInUse)
{
    ASSERT_TRUE (show (PageIds::home));
    auto& arrow = current()->getArrowButton();
    ASSERT_EQ (focused(), &arrow);
    EXPECT_FALSE (focusring::isShownFor (arrow)) << "the focus a page gives is not shown to a mouse user";

    // With one control, Tab comes back to where it was. The ring must still appear, so it depends
    // on the key having been used and not on the focus moving.
    press (tabKey);
    EXPECT_EQ (focused(), &arrow) << "the only control keeps the focus";
    EXPECT_TRUE (focusring::isShownFor (arrow));

    // A mouse button anywhere on the page hides it again.
    host->clickAt ({ 5, 5 });
    EXPECT_FALSE (focusring::isShownFor (arrow));
}

namespace
{
// The same key walk for the wireless path, on the wireless fixture with its simulated bus and
// unit.
class WirelessKeyboard : public wirelesspages::WirelessPageTest
{
protected:
    void SetUp() override { host.takeKeyboard(); }

    void TearDown() override
    {
        // The radio thread uses the bus: it ends first, then the unit leaves.
        WirelessPageTest::TearDown();
        // hid is still null when a test ends before creating its unit, and then there is nothing
        // to unplug.
        if (device.hid != nullptr)
            bus.unplug (*device.hid);
    }

    bool press (const juce::KeyPress& k) { return host.press (k); }
    static Page* current() { return wirelesspages::pages().getCurrentPage(); }

    // Held by the fixture and not by the test body, so the unit outlives a failed ASSERT and is
    // still there when TearDown stops the radio thread and unplugs it.
    sim::VirtualSkyletOnHid device;
};
} // namespace

TEST_F (WirelessKeyboard, aWholeSkyletUpdateWithKeysAlone)
{
    using wirelesspages::currentPageId;
    using wirelesspages::reachesPage;
    sim::VirtualSkylet::Options options;
    options.runningVersion = 0x115;
    const auto image = varnok::resources::fwuImageA();
    device = sim::makeVirtualSkyletOnHid (image.data, image.size, options);

    wirelesspages::pages().showPage (PageIds::chooseProduct);
    ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
    // Past the three cards to the text link below them.
    for (int i = 0; i < 3; ++i)
        press (tabKey);
    // Three Tabs go from card 0 over 1 and 2 to the link. Space is used here, as the wired tests
    // already press Return on it.
    ASSERT_TRUE (press (spaceKey));
    ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
    auto* connect = current();
    EXPECT_EQ (focused(), &connect->getHomeButton());

    // Plugged in only now, so that the page is first seen waiting with its focus on the home
    // button.
    bus.plug (device.hid);
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }, 10000));
    EXPECT_EQ (focused(), &connect->getArrowButton());

    ASSERT_TRUE (press (returnKey));
    ASSERT_TRUE (reachesPage (PageIds::versionRTXProduct));
    EXPECT_EQ (focused(), &current()->getArrowButton());

    ASSERT_TRUE (press (returnKey));
    ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() == PageIds::updatingRTXProduct; }));
    EXPECT_EQ (focused(), current());
    press (escapeKey);
    press (returnKey);
    bool choiceSeen = false;
    // As in the wired walk, each look records whether the choice page was current. If Escape had
    // led there, the flag would show it even if the result page followed.
    ASSERT_TRUE (pagetest::pumpUntil ([&] {
        choiceSeen = choiceSeen || currentPageId() == PageIds::chooseProduct;
        return currentPageId() == PageIds::updateCompleteRTXProduct && ! wirelesspages::pages().isSliding();
    }, 60000)) << "on page " << currentPageId();
    EXPECT_FALSE (choiceSeen) << "Escape during the update did nothing";
    // The page shown is not proof enough, so the device manager's own outcome is checked as well.
    EXPECT_EQ (RTXDeviceManager::getInstance()->getUpdateOutcome(), RTXUpdateOutcome::complete);

    EXPECT_EQ (focused(), &current()->getHomeButton());
    // The wireless result page leads back to the choice page that both paths share, so another
    // update can start with keys alone.
    ASSERT_TRUE (press (returnKey));
    EXPECT_TRUE (reachesPage (PageIds::chooseProduct));
}
