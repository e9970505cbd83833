// The version page: its title, body and offer for every combination of the
// versions and the two flags, and its three ways off.
#include "WiredPageRig.h"

#include "ui/VersionProductPage.h"
#include "usb/FirmwareUpdaterFactory.h"

using wiredpages::WiredPages;

namespace
{
// Puts chosen versions and flags into the manager, opens the version page on them and checks what
// it says, what it offers and how it is left. showVersion() does the setting up in a fixed order:
// flags, end of the old watch, new updater, then the page. The virtual product stays plugged in
// meanwhile, so that the page's own watch does not send it back to the connect page. Texts come
// from the updater's two versions, while leaving depends on the watch thread, so the tests of the
// latter pump messages and look at the manager's state.
const juce::Rectangle<float> versionTitle { 0.0f, 0.3f, 1.0f, 0.05f };
const juce::Rectangle<float> versionBody { 0.0f, 0.4f, 1.0f, 0.066f };
const juce::Rectangle<float> warningArea { 0.0f, 0.6f, 1.0f, 0.066f };

class VersionPage : public WiredPages
{
protected:
    // Runs after the member below has been initialised, so the product exists by the time it is
    // plugged in.
    VersionPage() { product->plugIn(); }

    /** The version page for Brisko as the connect page would leave things:
        the manager's updater holding these versions, and the flags. The
        page's own watch finds the product plugged in. */
    VersionProductPage* showVersion (VersionTriple device, VersionTriple carried, bool force, bool reinstall)
    {
        pages().setProductName ("Brisko");
        pages().forceInstall = force;
        pages().reinstallRequired = reinstall;
        // The watch of the page shown before uses the updater: it must end
        // before the updater is replaced.
        manager().stopDeviceThread();
        manager().updater = createFirmwareUpdater ("Brisko");
        manager().updater->firmwareVersion = device;
        // Both versions are overwritten before showPage(), so the page never sees those the new
        // updater came with.
        manager().updater->imageVersion = carried;
        pages().showPage (PageIds::versionProduct);
        // Does not wait for the slide: the page can be read at once, and a test that needs it
        // settled calls reach() itself. Null if another page is current.
        return dynamic_cast<VersionProductPage*> (current());
    }

    // Its 1.0.9 is what the simulated device holds, not what the page prints: a case may show
    // 1.2.0 with this same product plugged in.
    std::shared_ptr<sim::VirtualWiredProduct> product = makeProduct ("Brisko", 0x0109);
};

// Below 1.1.0 although its last digit is higher, as minor is compared before patch.
const VersionTriple older { 1, 0, 9 };
const VersionTriple carried { 1, 1, 0 };
const VersionTriple newer { 1, 2, 0 };
// Prints as FF.FF.FF and ranks above real versions: as the device's version it never asks for an
// update, as the carried one it makes any device look older.
const VersionTriple none = VersionTriple::none();
} // namespace

// The install is offered when it is forced or the device is older. Force and reinstall together
// give the reinstall title; otherwise an older device "needs updating", and force alone asks "are
// you sure". The body leaves out the device's version when the reinstall flag is set or none is
// known. So older with the reinstall flag alone keeps the "needs updating" title but names only
// the carried version.
TEST_F (VersionPage, titleBodyAndOfferFollowTheVersionsAndFlags)
{
    const juce::String reinstallTitle = "A firmware update failed - reinstall is required.";
    const juce::String needsTitle = "Your firmware needs updating";
    const juce::String sureTitle = "Are you sure you want to install this version of firmware?";
    const juce::String bothVersions = "Your Brisko is running firmware version 1.0.9\r\n"
                                      "The current version of the firmware is 1.1.0";
    const juce::String carriedOnly = "The current version of the firmware is 1.1.0";
    const juce::String upToDate = "Your Brisko firmware is up to date";
    const juce::String warning = "Do not unplug your Brisko while the firmware is updating!";

    struct Case
    {
        const char* what;
        VersionTriple device, image;
        bool force, reinstall;
        // An empty title means that no line may stand in the title's area, not that an empty one
        // is drawn there.
        juce::String title, body;
        bool offered;
    };
    const Case cases[] = {
        { "reinstall, older", older, carried, true, true, reinstallTitle, carriedOnly, true },
        { "reinstall, no version", none, carried, true, true, reinstallTitle, carriedOnly, true },
        { "reinstall, same", carried, carried, true, true, reinstallTitle, carriedOnly, true },
        { "forced, older", older, carried, true, false, needsTitle, bothVersions, true },
        { "forced, same", carried, carried, true, false, sureTitle,
          "Your Brisko is running firmware version 1.1.0\r\nThe current version of the firmware is 1.1.0", true },
        { "forced, newer", newer, carried, true, false, sureTitle,
          "Your Brisko is running firmware version 1.2.0\r\nThe current version of the firmware is 1.1.0", true },
        { "forced, no version", none, carried, true, false, sureTitle, carriedOnly, true },
        { "older", older, carried, false, false, needsTitle, bothVersions, true },
        { "older, reinstall flag alone", older, carried, false, true, needsTitle, carriedOnly, true },
        { "same", carried, carried, false, false, {}, upToDate, false },
        { "newer", newer, carried, false, false, {}, upToDate, false },
        { "no version", none, carried, false, false, {}, upToDate, false },
        { "nothing carried", older, none, false, false, needsTitle,
          "Your Brisko is running firmware version 1.0.9\r\nThe current version of the firmware is FF.FF.FF", true },
        // Minor and patch weigh less than major, whatever their digits.
        { "older major, higher minor", VersionTriple { 0, 15, 15 }, carried, false, false, needsTitle,
          "Your Brisko is running firmware version 0.F.F\r\nThe current version of the firmware is 1.1.0", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The pointer is good only until the page is left at the end of this round, so each case
        // fetches its own.
        auto* page = showVersion (c.device, c.image, c.force, c.reinstall);
        ASSERT_NE (page, nullptr);
        const auto texts = page->getTexts();

        EXPECT_EQ (texts.heading, " Brisko Firmware Easy Update");

        const auto* title = texts.lineAt (versionTitle);
        if (c.title.isEmpty())
            EXPECT_EQ (title, nullptr);
        else
        {
            ASSERT_NE (title, nullptr);
            EXPECT_EQ (title->text, c.title);
            EXPECT_EQ (title->style, Page::TextStyle::heavy);
            EXPECT_FLOAT_EQ (title->factor, 1.25f);
            EXPECT_EQ (title->maximumLines, 1);
        }

        const auto* body = texts.lineAt (versionBody);
        ASSERT_NE (body, nullptr);
        EXPECT_EQ (body->text, c.body);
        EXPECT_EQ (body->style, Page::TextStyle::book);
        EXPECT_FLOAT_EQ (body->factor, 0.75f);
        EXPECT_EQ (body->maximumLines, 2);

        const auto* warningLine = texts.lineAt (warningArea);
        if (c.offered)
        {
            ASSERT_NE (warningLine, nullptr);
            EXPECT_EQ (warningLine->text, warning);
        }
        else
        {
            // No install, no warning: the line has to be absent, as there is no update to
            // interrupt.
            EXPECT_EQ (warningLine, nullptr);
        }

        EXPECT_EQ (page->offersInstall(), c.offered);
        // The button has to agree with offersInstall(). Without an offer the arrow is disabled but
        // still visible, as the next check shows.
        EXPECT_EQ (page->getArrowButton().isEnabled(), c.offered);
        EXPECT_TRUE (page->getArrowButton().isVisible());
        EXPECT_TRUE (page->getHomeButton().isVisible());

        // Leave for the next case.
        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reach (PageIds::chooseProduct));
    }
}

TEST_F (VersionPage, rendersTheTwoLineBody)
{
    auto* page = showVersion (older, carried, false, false);
    ASSERT_NE (page, nullptr);
    const auto shot = page->createComponentSnapshot (page->getLocalBounds());
    pagetest::saveArtefact (shot, "version-product-page.png");

    // Two lines of body text in (0, 0.4, 1, 0.066): 176 to 205 px. Gold ink
    // in both halves of the area means both lines are there.
    auto inkIn = [&shot] (int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                // Counts a pixel as gold when red exceeds blue by more than 40. White, black and
                // grey have equal channels and are left out: 255 is not above 255 + 40.
                n += (c.getRed() > c.getBlue() + 40) ? 1 : 0;
            }
        return n;
    };
    // The lower bound is included and the upper is not, so the halves are rows 176 to 189 and 191
    // to 204. A body drawn as one line would leave one of them short of ink.
    EXPECT_GT (inkIn (176, 190), 50);
    EXPECT_GT (inkIn (191, 205), 50);
}

TEST_F (VersionPage, unpluggingGoesBackToTheConnectPage)
{
    auto* page = showVersion (older, carried, false, false);
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (reach (PageIds::versionProduct));
    // The watch has to have seen the product before it is unplugged, otherwise there would be no
    // departure for it to notice.
    ASSERT_TRUE (pagetest::pumpUntil ([this] { return manager().devicePresent.load(); }));
    // Gives a wrong page change time to happen: with the product present the page must stay.
    testsupport::pumpFor (50);
    EXPECT_EQ (current(), page);

    product->unplug();
    // The watch runs on its own thread and needs time to notice, hence the longer limit of ten
    // seconds.
    ASSERT_TRUE (pagetest::pumpUntil ([this] { return currentId() == PageIds::connectProduct; }, 10000));
    // Back: the connect page comes in from the left.
    EXPECT_LT (current()->getX(), 0);
    EXPECT_TRUE (reach (PageIds::connectProduct));
}

TEST_F (VersionPage, buttonsStopTheWatch)
{
    // The update would start after this; it is not what this test is about.
    UpdatingProductPage::timing.startDelayMs = 600000;

    // The delay set above is ten minutes, far longer than either round, so the arrow's round ends
    // before an update could start a thread of its own.
    for (const bool home : { true, false })
    {
        SCOPED_TRACE (home ? "home" : "arrow");
        auto* page = showVersion (older, carried, false, false);
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (manager().state, DeviceManager::watching);
        // Checked without pumping first: the watch has to be running as soon as the page is shown.
        EXPECT_NE (manager().thread, nullptr);

        const auto next = home ? PageIds::chooseProduct : PageIds::updatingProduct;
        (home ? page->getHomeButton() : page->getArrowButton()).triggerClick();
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return currentId() == next; }));

        // Stopping leaves the state as it was.
        EXPECT_EQ (manager().thread, nullptr);
        EXPECT_EQ (manager().state, DeviceManager::watching);
        // A listener left behind would still be called by the manager after its page had gone.
        EXPECT_TRUE (manager().listeners.isEmpty());

        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reach (PageIds::chooseProduct));
        // Stopping leaves the state at watching, so without this the next round's check of the
        // state would pass even if no new watch had begun.
        wiredpages::resetDeviceManager();
    }
}
