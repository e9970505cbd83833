// The updating page: when it starts the update, how the ring follows the
// progress, and when it moves on. Its timers are called here in the order
// JUCE would call them, against the manager's fields set by hand; the
// whole road with a real update thread is in the flow tests.
#include "WiredPageRig.h"

#include "ui/UpdatingProductPage.h"

using wiredpages::WiredPages;

namespace
{
class UpdatingPage : public WiredPages
{
protected:
    // This does not wait for the slide. JUCE timers fire from the message loop, so until a test
    // pumps it, only the callbacks called by hand run.
    UpdatingProductPage* showUpdating()
    {
        pages().setProductName ("QZ-3");
        pages().showPage (PageIds::updatingProduct);
        return dynamic_cast<UpdatingProductPage*> (current());
    }
};
} // namespace

TEST_F (UpdatingPage, waitsHalfASecondThenStartsTheUpdateAndPolls)
{
    // The timing is shared by all pages of this class. It is put back to its defaults before the
    // page is created, because the start timer is already running when showUpdating returns.
    UpdatingProductPage::timing = {};
    auto* page = showUpdating();
    ASSERT_NE (page, nullptr);

    EXPECT_TRUE (page->isTimerRunning (UpdatingProductPage::startTimerId));
    EXPECT_EQ (page->getTimerInterval (UpdatingProductPage::startTimerId), 500);
    EXPECT_FALSE (page->isTimerRunning (UpdatingProductPage::pollTimerId));
    EXPECT_FALSE (page->isTimerRunning (UpdatingProductPage::finishTimerId));
    EXPECT_EQ (page->getProgressWidget().getMode(), ProgressWidget::spinning);
    // Showing the page does not start the update; that is left to the start timer.
    EXPECT_NE (manager().state, DeviceManager::updating);

    page->timerCallback (UpdatingProductPage::startTimerId);
    // JUCE timers repeat until stopped. Left running, this one would ask for the update again
    // every 500 ms.
    EXPECT_FALSE (page->isTimerRunning (UpdatingProductPage::startTimerId));
    EXPECT_TRUE (page->isTimerRunning (UpdatingProductPage::pollTimerId));
    EXPECT_EQ (page->getTimerInterval (UpdatingProductPage::pollTimerId), 50);
    EXPECT_EQ (manager().state, DeviceManager::updating);
    EXPECT_FALSE (manager().updateComplete);
}

TEST_F (UpdatingPage, ringSpinsUntilTheFirstPercentageAndShowsEveryOneAfter)
{
    UpdatingProductPage::timing = {};
    auto* page = showUpdating();
    ASSERT_NE (page, nullptr);
    page->timerCallback (UpdatingProductPage::startTimerId);
    auto& ring = page->getProgressWidget();

    // A negative progress means there is no percentage yet, so the ring must not show it as a
    // value.
    manager().progress = -1;
    page->timerCallback (UpdatingProductPage::pollTimerId);
    EXPECT_EQ (ring.getMode(), ProgressWidget::spinning);
    EXPECT_TRUE (ring.isSpinnerRunning());

    // 0 is a real percentage and must already end the spinning; 99 is the last value before the
    // full ring.
    for (const int percent : { 0, 1, 37, 99 })
    {
        manager().progress = percent;
        page->timerCallback (UpdatingProductPage::pollTimerId);
        EXPECT_EQ (ring.getMode(), ProgressWidget::showingValue);
        EXPECT_EQ (ring.getValue(), percent);
        EXPECT_FALSE (ring.isSpinnerRunning());
    }

    // Progress alone does not end the polling. Even at 99 the page waits for updateComplete.
    EXPECT_TRUE (page->isTimerRunning (UpdatingProductPage::pollTimerId));
    EXPECT_FALSE (page->isTimerRunning (UpdatingProductPage::finishTimerId));
}

TEST_F (UpdatingPage, finishedUpdateShowsFullRingForASecondThenTheResult)
{
    // Success and failure take the same path through this page; the result page is what tells them
    // apart.
    for (const bool succeeded : { true, false })
    {
        SCOPED_TRACE (succeeded ? "success" : "failure");
        UpdatingProductPage::timing = {};
        auto* page = showUpdating();
        ASSERT_NE (page, nullptr);
        page->timerCallback (UpdatingProductPage::startTimerId);

        // One ordinary poll comes first, so the ring already shows a value when the update
        // completes.
        manager().progress = 40;
        page->timerCallback (UpdatingProductPage::pollTimerId);
        manager().updateSucceeded = succeeded;
        manager().progress = 100;
        manager().updateComplete = true;
        // This one callback has to show the last percentage, stop the polling and start the finish
        // timer. If it stopped before reading the progress, the ring would stay at 40.
        page->timerCallback (UpdatingProductPage::pollTimerId);

        EXPECT_EQ (page->getProgressWidget().getValue(), 100);
        EXPECT_FALSE (page->isTimerRunning (UpdatingProductPage::pollTimerId));
        EXPECT_TRUE (page->isTimerRunning (UpdatingProductPage::finishTimerId));
        EXPECT_EQ (page->getTimerInterval (UpdatingProductPage::finishTimerId), 1000);
        // The full ring is still on show here; the page moves on only when the finish timer fires.
        EXPECT_EQ (currentId(), PageIds::updatingProduct);

        page->timerCallback (UpdatingProductPage::finishTimerId);
        // The page has been replaced but can still be read: a page that slides out is deleted
        // after its slide, and the message loop has not run since. Once the result page has been
        // reached, the pointer must not be used.
        EXPECT_FALSE (page->isTimerRunning (UpdatingProductPage::finishTimerId));
        EXPECT_EQ (currentId(), PageIds::updateCompleteProduct);
        ASSERT_TRUE (reach (PageIds::updateCompleteProduct));

        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reach (PageIds::chooseProduct));
        // The flag is cleared so that the second round starts as the first one did.
        manager().updateComplete = false;
    }
}

TEST_F (UpdatingPage, updateThatNeverFinishesKeepsThePagePolling)
{
    // No updater: nothing runs, and nothing ever completes.
    auto* page = showUpdating();
    ASSERT_NE (page, nullptr);
    // Here the real timers run: pumping the loop lets the start timer fire and hand over to
    // polling.
    ASSERT_TRUE (pagetest::pumpUntil ([page] { return page->isTimerRunning (UpdatingProductPage::pollTimerId); }));
    testsupport::pumpFor (200);

    // The page has no time limit of its own, so it stays until the manager reports completion.
    EXPECT_EQ (current(), page);
    EXPECT_TRUE (page->isTimerRunning (UpdatingProductPage::pollTimerId));
    EXPECT_EQ (page->getProgressWidget().getMode(), ProgressWidget::spinning);
}

TEST_F (UpdatingPage, saysWhatItDoesAndShowsNoButton)
{
    auto* page = showUpdating();
    ASSERT_NE (page, nullptr);
    // The texts are read without running the loop, so they are the ones shown before the update
    // starts.
    const auto texts = page->getTexts();

    EXPECT_EQ (texts.heading, " QZ-3 Firmware Easy Update");
    ASSERT_EQ (texts.lines.size(), 2);
    EXPECT_EQ (texts.lines[0].text, "Installing update...");
    EXPECT_EQ (texts.lines[0].area, juce::Rectangle<float> (0.0f, 0.6f, 1.0f, 0.05f));
    EXPECT_EQ (texts.lines[0].style, Page::TextStyle::heavy);
    EXPECT_EQ (texts.lines[1].text, "Do not unplug your QZ-3 while the firmware is updating!");
    EXPECT_EQ (texts.lines[1].area, juce::Rectangle<float> (0.0f, 0.7f, 1.0f, 0.066f));
    EXPECT_EQ (texts.lines[1].style, Page::TextStyle::book);
    EXPECT_EQ (texts.lines[1].maximumLines, 2);

    // With neither button attached, the page offers no click that leads away during the update.
    EXPECT_EQ (page->getHomeButton().getParentComponent(), nullptr);
    EXPECT_EQ (page->getArrowButton().getParentComponent(), nullptr);

    // The ring at the bottom centre, under the picture.
    EXPECT_EQ (page->getProgressWidget().getBounds(), juce::Rectangle<int> (264, 363, 132, 57));
    ASSERT_NE (page->getPicture(), nullptr);
    // A lower index lies further back, so the ring is drawn before the picture.
    EXPECT_LT (page->getIndexOfChildComponent (&page->getProgressWidget()),
               page->getIndexOfChildComponent (page->getPicture()));
}
