/*
 * Runs the wired update through three timers that follow one another: one delays the start, one
 * polls, one holds the finished ring for a moment. The work itself happens on DeviceManager's
 * update thread, which the page never waits for; it only reads the progress and the completion
 * flag. The history record is opened just before the update starts and closed by the poll that
 * first sees it complete.
 */
#include "ui/UpdatingProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/outcomes/FailureReason.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"

// Each page copies this into pageTiming when built, so a later change leaves a living page alone.
// With the defaults, an update taking 10 s leads on about 11.5 s after the page was built: 0.5 s
// before the start and 1 s at the end, plus up to one poll of 50 ms.
UpdatingProductPage::Timing UpdatingProductPage::timing;

UpdatingProductPage::UpdatingProductPage()
    : Page (PageIds::updatingProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), true)),
      pageTiming (timing)
{
    // The picture lies above the ring.
    addAndMakeVisible (progressWidget);

    if (picture != nullptr)
        addAndMakeVisible (*picture);

    // Only the timer is set here. Its callback needs the message loop, so the click handler that
    // asked for this page can first return, having stopped the watch. A page destroyed before the
    // delay is over never starts an update.
    startTimer (startTimerId, pageTiming.startDelayMs);
    progressWidget.startSpinning();
}

UpdatingProductPage::~UpdatingProductPage()
{
    stopTimer (startTimerId);
    stopTimer (pollTimerId);
    stopTimer (finishTimerId);
}

PageTexts UpdatingProductPage::getTexts() const
{
    return updatingPageTexts (PageManager::getInstance()->getProductName());
}

void UpdatingProductPage::resized()
{
    if (picture != nullptr)
        placeProductPicture (*picture);

    progressWidget.setBoundsRelative (0.4f, 0.825f, 0.2f, 0.13f);
    Page::resized();
}

void UpdatingProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void UpdatingProductPage::buttonClicked (juce::Button* button)
{
    // The home button is never shown here; it would lead to the choice.
    if (button == &homeButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
}

void UpdatingProductPage::timerCallback (int timerId)
{
    auto* manager = DeviceManager::getInstance();

    switch (timerId)
    {
        case startTimerId:
            // The version page stopped the watch right after asking for
            // this page, so the update thread is the only one.
            stopTimer (startTimerId);
            // The first poll cannot come before startUpdate() has returned, since timer callbacks
            // run on the message thread, as this one does.
            startTimer (pollTimerId, pageTiming.pollMs);
            record = std::make_unique<history::Recorder> ("window", PageManager::getInstance()->getProductName(), "wired");
            // A bootloader tells no version: none is recorded (as the
            // command line records it).
            if (const auto before = wiredversions::ofDevice (*manager); ! before.isNone())
                record->record.before = wiredversions::text (before);
            // Both versions are noted before the update starts, because afterwards the updater's
            // firmware version may be the one the product came back with.
            record->record.carried = wiredversions::text (wiredversions::carried (*manager));
            manager->startUpdate();
            break;

        case pollTimerId:
        {
            const auto percent = manager->progress.load();

            // Completion is tested before the percentage, so the ring ends at 100 whatever value
            // was read last, also after a failure. A negative percentage means there is none yet
            // and leaves the spinner turning; 0 already replaces it.
            if (manager->updateComplete)
            {
                recordOutcome (*manager);
                progressWidget.showProgress (100);
                stopTimer (pollTimerId);
                startTimer (finishTimerId, pageTiming.resultDelayMs);
            }
            else if (percent >= 0)
            {
                // The spinner gives way to percentages as soon as writing begins.
                progressWidget.showProgress (percent);
            }
            break;
        }

        case finishTimerId:
            // JUCE timers repeat until stopped; without this the result page would be asked for
            // again every second.
            stopTimer (finishTimerId);
            PageManager::getInstance()->showPage (PageIds::updateCompleteProduct);
            break;

        default:
            break;
    }
}

void UpdatingProductPage::recordOutcome (const DeviceManager& manager)
{
    // An empty pointer means that the outcome is already written, or that no update was started.
    if (record == nullptr)
        return;
    const bool succeeded = manager.updateSucceeded;
    const bool cancelled = manager.updateCancelled();
    juce::String reason;
    if (! succeeded)
        reason = failures::ofWiredUpdate (manager, record->record.product, failures::Surface::window).brief;
    // On success the version read back is the carried one. If the product returned with another
    // version, that one is recorded; after any other failure the field is left as it was.
    if (succeeded)
        record->record.readBack = record->record.carried;
    else if (manager.updater != nullptr
             && manager.updater->failure == CFirmwareUpdater::Failure::cameBackWithOtherVersion)
        record->record.readBack = wiredversions::text (manager.updater->firmwareVersion);

    history::Store store;
    // Success outranks cancellation: an update that was asked to stop but still succeeded is
    // recorded as updated. The warning goes through "%s" so that a percent sign in it is not taken
    // as a format.
    record->finish (succeeded ? "updated" : cancelled ? "cancelled" : "failed", reason, store,
                    [] (const juce::String& warning) { CFirmwareUpdater::trace ("%s", warning.toRawUTF8()); });
    record.reset();
}
