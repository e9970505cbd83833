// The five wireless pages on their own: texts, buttons, pictures, and what
// they do with the manager's reports, which the tests make through the
// manager's hooks.
#include "WirelessPageTestSupport.h"

#include "ui/ConnectRTXProductPage.h"
#include "ui/RTXFirmwareIsUpToDatePage.h"
#include "ui/UpdateCompleteRTXProductPage.h"
#include "ui/UpdatingRTXProductPage.h"
#include "ui/VersionRTXProductPage.h"

using namespace wirelesspages;

namespace
{
// Pixel bounds inside the page, compared exactly, so a change of page size or layout must be
// carried over here. The arrow and the lower home button share x and size, and so the centre 297 +
// 33 = 330; the home button lies 4 pixels higher.
const juce::Rectangle<int> arrowPlace { 297, 378, 66, 44 };
const juce::Rectangle<int> homeTopLeft { 10, 11, 66, 44 };
const juce::Rectangle<int> homeBottomCentre { 297, 374, 66, 44 };

// True only if the button is a direct child of this page and its own visible flag is set. A button
// that exists but was not added, or was added and hidden, counts as not shown, so the getters can
// be called on pages that offer no such button.
bool shown (juce::Button& button, Page& page)
{
    return button.getParentComponent() == &page && button.isVisible();
}
} // namespace

using ConnectRTXPage = WirelessPageTest;
using VersionRTXPage = WirelessPageTest;
using UpdatingRTXPage = WirelessPageTest;
using EndRTXPages = WirelessPageTest;
using WirelessPagePictures = WirelessPageTest;

//==============================================================================
TEST_F (ConnectRTXPage, AsksForTheModuleAndStartsLookingForIt)
{
    show (PageIds::connectRTXProduct);
    auto* page = current<ConnectRTXProductPage>();
    ASSERT_NE (page, nullptr);

    const auto texts = page->getTexts();
    // The leading blank belongs to the expected text. The version page's heading is the one
    // checked without it.
    EXPECT_EQ (texts.heading, " Skylet Firmware Easy Update");
    // An assertion rather than an expectation, because the reference taken next needs an element
    // 0. It refers into the local copy of the texts, which therefore has to stay in scope.
    ASSERT_EQ (texts.lines.size(), 1);
    const auto& line = texts.lines.getReference (0);
    EXPECT_EQ (line.text, "Connect Skylet interface to your computer");
    EXPECT_EQ (line.area, juce::Rectangle<float> (0.0f, 0.68f, 1.0f, 0.045f));
    EXPECT_EQ (line.style, Page::TextStyle::heavy);
    EXPECT_FLOAT_EQ (line.factor, 1.5f);
    EXPECT_EQ (line.maximumLines, 1);

    EXPECT_TRUE (shown (page->getArrowButton(), *page));
    EXPECT_FALSE (page->getArrowButton().isEnabled());
    EXPECT_EQ (page->getArrowButton().getBounds(), arrowPlace);
    EXPECT_TRUE (shown (page->getHomeButton(), *page));
    EXPECT_EQ (page->getHomeButton().getBounds(), homeTopLeft);

    // Looked up without creating one. show() has already made the manager for its listener, so the
    // running thread is the real evidence that the page started the search.
    auto* manager = RTXDeviceManager::getInstanceWithoutCreating();
    ASSERT_NE (manager, nullptr);
    EXPECT_TRUE (manager->isDeviceThreadRunning());
}

TEST_F (ConnectRTXPage, TheArrowFollowsTheConnectionAndLaterConnectionsSpinIt)
{
    // A page of its own, told before the manager's own reports reach it.
    pages().setProductName (wirelessProductName());
    // Built outside the page manager and told by direct calls. Down to the first pumpUntil the
    // message loop does not run, so no queued report can slip in between these calls.
    ConnectRTXProductPage page;
    page.setBounds (0, 0, pagetest::width, pagetest::height);

    // The first report only sets the arrow: no greeting for a module that was there from the start.
    page.rtxConnectionChanged (true);
    EXPECT_TRUE (page.getArrowButton().isEnabled());
    EXPECT_FALSE (page.getSpinner().isAnimating());

    // The loss disables the arrow without any animation. It also makes the next report a later
    // connection, the only one of the three that spins.
    page.rtxConnectionChanged (false);
    EXPECT_FALSE (page.getArrowButton().isEnabled());
    EXPECT_FALSE (page.getSpinner().isAnimating());

    page.rtxConnectionChanged (true);
    EXPECT_TRUE (page.getArrowButton().isEnabled());
    EXPECT_TRUE (page.getSpinner().isAnimating());
    // Two waits, in this order: first for a transform that shows the arrow really turning, then
    // for the end of the animation. Waiting for the end alone would also pass if the arrow had
    // never moved. Afterwards the transform must be the identity again, so that the button is not
    // left tilted.
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return ! page.getArrowButton().getTransform().isIdentity(); }));
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return ! page.getSpinner().isAnimating(); }));
    EXPECT_TRUE (page.getArrowButton().getTransform().isIdentity());
}

TEST_F (ConnectRTXPage, TheArrowGoesToUpToDateOnlyForTheCarriedVersion)
{
    // The choice is made by equality, not by order: 0x116 alone counts as up to date, while 0x115
    // below it and 0x120 above it both lead to the version page.
    const std::pair<int, int> cases[] = {
        { 0x116, PageIds::rtxFirmwareIsUpToDate },
        { 0x115, PageIds::versionRTXProduct },
        { 0x120, PageIds::versionRTXProduct },  // newer: offered the carried one as well
    };
    for (const auto& [version, next] : cases)
    {
        // Printed in decimal when a check fails: 278 is 0x116, 277 is 0x115 and 288 is 0x120.
        SCOPED_TRACE (version);
        // Only the first round waits for the two reports of an empty bus, as the fixture's flag
        // stays set for the rest of the test.
        show (PageIds::connectRTXProduct);
        auto* page = current<ConnectRTXProductPage>();
        ASSERT_NE (page, nullptr);
        // Stands in for a module; nothing is plugged into the bus. The page has to hear of it
        // before the click, because triggerClick has no effect on a disabled button.
        moduleAnswers (version);
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getArrowButton().isEnabled(); }));
        page->getArrowButton().triggerClick();
        ASSERT_TRUE (reachesPage (next));
        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
    }
}

TEST_F (ConnectRTXPage, HomeStopsTheThreadAndGoesBackToTheChoice)
{
    show (PageIds::connectRTXProduct);
    auto* page = current<ConnectRTXProductPage>();
    ASSERT_NE (page, nullptr);
    page->getHomeButton().triggerClick();
    // Waits for the page id only, not with reachesPage: the position checked next is negative only
    // while the slide is still running.
    ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() == PageIds::chooseProduct; }));
    EXPECT_LT (pages().getCurrentPage()->getX(), 0) << "going back, the choice comes in from the left";
    EXPECT_FALSE (RTXDeviceManager::getInstance()->isDeviceThreadRunning());
    // The thread object must be gone too, not merely stopped.
    EXPECT_EQ (RTXDeviceManager::getInstance()->getDeviceThread(), nullptr);
}

//==============================================================================
TEST_F (VersionRTXPage, NamesBothVersionsAndWarnsNotToUnplug)
{
    // The part after the dot is the low byte as two lower-case hex digits. 0x10A has high byte 1
    // and low byte 0x0A, which gives "1.0a"; a decimal conversion would give 1.10 and fail here.
    const std::pair<int, const char*> cases[] = { { 0x115, "1.15" }, { 0x120, "1.20" }, { 0x10A, "1.0a" } };
    for (const auto& [version, text] : cases)
    {
        SCOPED_TRACE (text);
        show (PageIds::connectRTXProduct);
        // The answer comes before the version page is shown, so that the manager knows the version
        // when the page's text is read.
        moduleAnswers (version);
        show (PageIds::versionRTXProduct);
        auto* page = current<VersionRTXProductPage>();
        ASSERT_NE (page, nullptr);

        const auto texts = page->getTexts();
        EXPECT_EQ (texts.heading, "Skylet Firmware Easy Update");
        EXPECT_EQ (lineAt (*page, 0.0f, 0.3f, 1.0f, 0.05f), "Your firmware needs updating");
        EXPECT_EQ (lineAt (*page, 0.0f, 0.4f, 1.0f, 0.066f),
                   juce::String ("Your Skylet is running firmware version ") + text
                       + "\r\nThe current version of the firmware is 1.16");
        EXPECT_EQ (lineAt (*page, 0.0f, 0.6f, 1.0f, 0.066f),
                   "Do not unplug your Skylet while the firmware is updating!");
        // Both version sentences are one text with a line break inside, so one area finds them
        // together and the text must be allowed two lines.
        const auto* body = texts.lineAt ({ 0.0f, 0.4f, 1.0f, 0.066f });
        ASSERT_NE (body, nullptr);
        EXPECT_EQ (body->style, Page::TextStyle::book);
        EXPECT_FLOAT_EQ (body->factor, 0.75f);
        EXPECT_EQ (body->maximumLines, 2);
        EXPECT_FLOAT_EQ (texts.lineAt ({ 0.0f, 0.3f, 1.0f, 0.05f })->factor, 1.25f);

        EXPECT_TRUE (shown (page->getArrowButton(), *page));
        EXPECT_TRUE (page->getArrowButton().isEnabled());
        EXPECT_TRUE (shown (page->getHomeButton(), *page));
        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
    }
}

TEST_F (VersionRTXPage, ADisconnectionGoesBackToTheConnectPage)
{
    show (PageIds::connectRTXProduct);
    moduleAnswers (0x115);
    show (PageIds::versionRTXProduct);

    // The waiting state plays the part of a module that has gone. No button is clicked: the page
    // leaves by itself once the loop delivers the report.
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() == PageIds::connectRTXProduct; }));
    // Read before reachesPage lets the slide finish, since the page then no longer lies left of
    // the window.
    EXPECT_LT (pages().getCurrentPage()->getX(), 0) << "slides back";
    ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
    // Unlike the home button, a lost connection must not end the thread, or a module plugged in
    // again would not be found.
    EXPECT_TRUE (RTXDeviceManager::getInstance()->isDeviceThreadRunning()) << "the thread keeps looking";
}

TEST_F (VersionRTXPage, ArrowStartsTheUpdatePageAndHomeStopsTheThread)
{
    // The connect page has to come first because it starts the thread that the later checks look
    // at. No module answers in this test, and the arrow leads on all the same.
    show (PageIds::connectRTXProduct);
    show (PageIds::versionRTXProduct);
    current<VersionRTXProductPage>()->getArrowButton().triggerClick();
    ASSERT_TRUE (reachesPage (PageIds::updatingRTXProduct));
    EXPECT_TRUE (RTXDeviceManager::getInstance()->isDeviceThreadRunning());

    show (PageIds::versionRTXProduct);  // back, as after a disconnection and a new start
    current<VersionRTXProductPage>()->getHomeButton().triggerClick();
    ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
    EXPECT_FALSE (RTXDeviceManager::getInstance()->isDeviceThreadRunning());
}

//==============================================================================
TEST_F (UpdatingRTXPage, SpinsUntilTheFirstPercentageAboveZeroThenShowsThem)
{
    show (PageIds::connectRTXProduct);
    show (PageIds::updatingRTXProduct);
    auto* page = current<UpdatingRTXProductPage>();
    ASSERT_NE (page, nullptr);
    const auto& widget = page->getProgressWidget();
    EXPECT_EQ (widget.getMode(), ProgressWidget::spinning);

    // One report and the state of the widget expected right after it. The steps all go to the same
    // page, so each builds on those before it and their order matters.
    struct Step
    {
        int percent;
        int mode;
        int value;
    };
    // Zero has two meanings here: before any percentage the ring keeps spinning, after 40 it
    // leaves 40 standing. The last step is 261 in decimal, and 261 - 256 = 5, so the display goes
    // from 100 down to 5: a smaller value is shown too.
    const Step steps[] = {
        { 0, ProgressWidget::spinning, 0 },      { 0, ProgressWidget::spinning, 0 },
        { 5, ProgressWidget::showingValue, 5 },  { 40, ProgressWidget::showingValue, 40 },
        { 0, ProgressWidget::showingValue, 40 }, // a new pass starts at 0: the last value stays
        { 100, ProgressWidget::showingValue, 100 },
        { 0x105, ProgressWidget::showingValue, 5 },  // only the low byte counts
    };
    for (const auto& step : steps)
    {
        // Called directly on the page, so the widget can be checked at once without running the
        // loop.
        page->rtxProgressChanged (step.percent);
        EXPECT_EQ (widget.getMode(), step.mode) << step.percent;
        EXPECT_EQ (widget.getValue(), step.value) << step.percent;
    }
}

TEST_F (UpdatingRTXPage, ShowsNoButtonsAndPlacesTheRing)
{
    show (PageIds::connectRTXProduct);
    show (PageIds::updatingRTXProduct);
    auto* page = current<UpdatingRTXProductPage>();
    ASSERT_NE (page, nullptr);
    // Both buttons exist as objects but are not shown, which leaves the user no way to click out
    // of a running update.
    EXPECT_FALSE (shown (page->getArrowButton(), *page));
    EXPECT_FALSE (shown (page->getHomeButton(), *page));
    // Centred like the buttons of the other pages: 264 + 66 = 330.
    EXPECT_EQ (page->getProgressWidget().getBounds(), juce::Rectangle<int> (264, 363, 132, 57));
    EXPECT_EQ (page->getTexts().heading, " Skylet Firmware Easy Update");
    EXPECT_EQ (lineAt (*page, 0.0f, 0.6f, 1.0f, 0.05f), "Installing update...");
    EXPECT_EQ (lineAt (*page, 0.0f, 0.7f, 1.0f, 0.066f), "Do not unplug your Skylet while the firmware is updating!");
}

TEST_F (UpdatingRTXPage, CompletionLeadsOnAndADisconnectionLeadsBack)
{
    show (PageIds::connectRTXProduct);
    show (PageIds::updatingRTXProduct);
    // No update has run; the page is simply told of its end, which is enough to make it move on.
    current<UpdatingRTXProductPage>()->rtxUpdateEnded (RTXUpdateOutcome::complete);
    ASSERT_TRUE (reachesPage (PageIds::updateCompleteRTXProduct));

    // Back on the updating page, because the disconnection must meet a page whose update has not
    // ended. After completion the same report is ignored, as the next test shows.
    show (PageIds::updatingRTXProduct);
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() == PageIds::connectRTXProduct; }));
    EXPECT_LT (pages().getCurrentPage()->getX(), 0) << "slides back";
}

TEST_F (UpdatingRTXPage, ADisconnectionJustAfterCompletionKeepsTheCompletePage)
{
    // A module may drop off the bus as it restarts after its update.
    show (PageIds::connectRTXProduct);
    show (PageIds::updatingRTXProduct);
    // The loop does not run between this call and the next, so completion is certain to come
    // first. The wait at the end also requires the slide to be over, which catches a late jump to
    // the connect page.
    current<UpdatingRTXProductPage>()->rtxUpdateEnded (RTXUpdateOutcome::complete);
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);  // while the slide runs
    EXPECT_TRUE (reachesPage (PageIds::updateCompleteRTXProduct)) << "on page " << currentPageId();
}

TEST_F (UpdatingRTXPage, StartingWithoutAModuleStartsNothing)
{
    show (PageIds::connectRTXProduct);
    show (PageIds::updatingRTXProduct);
    // That nothing happens cannot be awaited as a condition, so the loop gets 100 ms in which a
    // start would leave its mark in the trace. The ring still spins, as no percentage has come.
    wirelesstest::pumpFor (100);
    EXPECT_FALSE (trace.contains ("CmdEnable"));
    EXPECT_EQ (current<UpdatingRTXProductPage>()->getProgressWidget().getMode(), ProgressWidget::spinning);
}

//==============================================================================
TEST_F (EndRTXPages, CompleteAndUpToDateNameTheVersionsAndOfferOnlyHome)
{
    show (PageIds::connectRTXProduct);
    // One answer serves both pages, which take the running version from what the manager holds.
    // They are opened directly, without an update or a click on the arrow.
    moduleAnswers (0x116);

    show (PageIds::updateCompleteRTXProduct);
    auto* complete = current<UpdateCompleteRTXProductPage>();
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (complete->getTexts().heading, " Skylet Firmware Easy Update");
    EXPECT_EQ (lineAt (*complete, 0.0f, 0.6f, 1.0f, 0.05f), "Firmware update is now complete");
    EXPECT_EQ (lineAt (*complete, 0.0f, 0.7f, 1.0f, 0.066f), "Your Skylet is running the firmware version 1.16");
    EXPECT_TRUE (shown (complete->getHomeButton(), *complete));
    EXPECT_EQ (complete->getHomeButton().getBounds(), homeBottomCentre);
    EXPECT_FALSE (shown (complete->getArrowButton(), *complete));

    show (PageIds::rtxFirmwareIsUpToDate);
    auto* upToDate = current<RTXFirmwareIsUpToDatePage>();
    ASSERT_NE (upToDate, nullptr);
    EXPECT_EQ (upToDate->getTexts().heading, " Skylet Firmware Easy Update");
    EXPECT_EQ (lineAt (*upToDate, 0.0f, 0.6f, 1.0f, 0.05f), "Your firmware is up to date");
    EXPECT_EQ (lineAt (*upToDate, 0.0f, 0.7f, 1.0f, 0.066f),
               "Your Skylet is running firmware version 1.16\r\n1.16 is the latest version.");
    EXPECT_TRUE (shown (upToDate->getHomeButton(), *upToDate));
    EXPECT_EQ (upToDate->getHomeButton().getBounds(), homeBottomCentre);
    EXPECT_FALSE (shown (upToDate->getArrowButton(), *upToDate));
}

TEST_F (EndRTXPages, HomeStopsTheThreadAndReturnsToTheChoice)
{
    for (const int end : { PageIds::updateCompleteRTXProduct, PageIds::rtxFirmwareIsUpToDate })
    {
        SCOPED_TRACE (end);
        // Needed in each round: the home button at the end of the round before has stopped the
        // thread, and the connect page starts it again.
        show (PageIds::connectRTXProduct);
        EXPECT_TRUE (RTXDeviceManager::getInstance()->isDeviceThreadRunning());
        show (end);
        EXPECT_TRUE (RTXDeviceManager::getInstance()->isDeviceThreadRunning()) << "kept among the wireless pages";
        // The home button belongs to the base page, so one loop covers both end pages without a
        // cast.
        pages().getCurrentPage()->getHomeButton().triggerClick();
        ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
        EXPECT_FALSE (RTXDeviceManager::getInstance()->isDeviceThreadRunning());
    }
}

//==============================================================================
TEST_F (WirelessPagePictures, TheWirelessProductHasNoPictureAndThePagesShowNone)
{
    show (PageIds::connectRTXProduct);
    EXPECT_EQ (current<ConnectRTXProductPage>()->getPicture(), nullptr);
    show (PageIds::updatingRTXProduct);
    EXPECT_EQ (current<UpdatingRTXProductPage>()->getPicture(), nullptr);
    show (PageIds::updateCompleteRTXProduct);
    EXPECT_EQ (current<UpdateCompleteRTXProductPage>()->getPicture(), nullptr);
    show (PageIds::rtxFirmwareIsUpToDate);
    EXPECT_EQ (current<RTXFirmwareIsUpToDatePage>()->getPicture(), nullptr);

    // Looks at the children of the page shown last as well, so that a picture added without
    // getPicture knowing of it would be noticed.
    for (auto* child : pages().getCurrentPage()->getChildren())
        EXPECT_EQ (dynamic_cast<juce::Drawable*> (child), nullptr);
}

TEST_F (WirelessPagePictures, APicturedProductGetsItsViewsInTheBox)
{
    // The pages take whatever product the page manager holds; with pictures
    // they show the connected view while connecting and updating, the front view at the end.
    pages().setProductName ("Brisko");
    // Not through show(), which would set the product name back to the wireless one. The wait for
    // the radio side is not needed either, as no report is made up here.
    pages().showPage (PageIds::connectRTXProduct);
    ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
    auto* picture = current<ConnectRTXProductPage>()->getPicture();
    ASSERT_NE (picture, nullptr);
    // The drawable's bounds are in its own coordinates; its transform takes them to where it
    // appears on the page. The box runs from 212 to 448 across and from 95 to 254 down, so its
    // centre is x = 330, and the whole picture must lie inside it.
    const auto placed = picture->getDrawableBounds().transformedBy (picture->getTransform());
    EXPECT_NEAR (placed.getCentreX(), 330.0f, 2.0f);
    EXPECT_TRUE (juce::Rectangle<float> (212.0f, 95.0f, 236.0f, 159.0f).contains (placed)) << placed.toString();

    pages().showPage (PageIds::rtxFirmwareIsUpToDate);
    ASSERT_TRUE (reachesPage (PageIds::rtxFirmwareIsUpToDate));
    EXPECT_NE (current<RTXFirmwareIsUpToDatePage>()->getPicture(), nullptr);
}
