/*
 * Runs the wireless update by listening to RTXDeviceManager instead of polling it. The constructor
 * registers, opens the history record and starts the update; progress reports then move the ring
 * until either the end of the update or a disconnection arrives. Both endings follow the same
 * order: stop listening, write the record, show the next page. Whichever comes first thus decides
 * where the user goes and what the history says.
 */
#include "ui/UpdatingRTXProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "rtx/gf/GfTrace.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "ui/outcomes/FailureReason.h"
#include "wireless/RTXDeviceManager.h"

UpdatingRTXProductPage::UpdatingRTXProductPage()
    : Page (PageIds::updatingRTXProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), true))
{
    auto* manager = RTXDeviceManager::getInstance();
    manager->addListener (this);

    addAndMakeVisible (progressWidget);

    if (picture != nullptr)
        addAndMakeVisible (*picture);

    // No buttons: nothing may interrupt the update from here.
    progressWidget.startSpinning();
    record = std::make_unique<history::Recorder> ("window", PageManager::getInstance()->getProductName(), "wireless");
    record->record.before = formatVersionWord (manager->getFirmwareVersion());
    record->record.carried = formatVersionWord (manager->getLatestVersion());
    // This comes last because the listener and the record must be in place by then. An end
    // reported straight away, for instance because no unit needed the update, would otherwise be
    // missed or find no record to close.
    manager->startUpdate();
}

UpdatingRTXProductPage::~UpdatingRTXProductPage()
{
    // At shutdown the manager may already be gone, and getInstance() would create a new one just
    // to leave it. After either ending this is a second removal.
    if (auto* manager = RTXDeviceManager::getInstanceWithoutCreating())
        manager->removeListener (this);
}

PageTexts UpdatingRTXProductPage::getTexts() const
{
    return updatingPageTexts (PageManager::getInstance()->getProductName());
}

void UpdatingRTXProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void UpdatingRTXProductPage::resized()
{
    if (picture != nullptr)
        placeProductPicture (*picture);

    // The fractions match those of the wired updating page, so the ring sits in the same spot in
    // both.
    progressWidget.setBoundsRelative (0.4f, 0.825f, 0.2f, 0.13f);
    Page::resized();
}

void UpdatingRTXProductPage::buttonClicked (juce::Button* button)
{
    // The home button is never shown here; a click on it would still lead home.
    if (button == &homeButton)
    {
        RTXDeviceManager::getInstance()->stopDeviceThread();
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
    }
}

void UpdatingRTXProductPage::rtxConnectionChanged (bool connected)
{
    if (connected)
        return;

    // Listening stops first, so that an end of the update reported after the disconnection can
    // neither replace the connect page nor act on a closed record.
    RTXDeviceManager::getInstance()->removeListener (this);
    const failures::Details details (PageManager::getInstance()->getProductName());
    // The cause is known here, the module leaving, so it is named directly rather than worked out
    // from the manager's state as in rtxUpdateEnded().
    const auto left = failures::reasonFor (failures::Kind::radioModuleLeft, details, failures::Surface::window);
    recordOutcome ("failed", left.brief);
    PageManager::getInstance()->showPage (PageIds::connectRTXProduct);
}

void UpdatingRTXProductPage::rtxProgressChanged (int percent)
{
    // At 0 % the spinner keeps turning: every pass of the update starts there.
    const auto p = percent & 0xFF;

    if (p != 0)
        progressWidget.showProgress (p);
}

void UpdatingRTXProductPage::rtxUpdateEnded (RTXUpdateOutcome outcome)
{
    // The result is in: a disconnection told while this page slides out (a
    // module restarting after its update) must not replace the result page.
    // One unit's completion alone does not lead on while others still run.
    auto* manager = RTXDeviceManager::getInstance();
    manager->removeListener (this);
    // This must precede recordOutcome(), which gives the record away. Only a completed update has
    // a version to note as read back.
    if (outcome == RTXUpdateOutcome::complete && record != nullptr)
        record->record.readBack = record->record.carried;
    recordOutcome (outcome == RTXUpdateOutcome::complete   ? "updated"
                   : outcome == RTXUpdateOutcome::upToDate ? "up to date"
                                                           : "failed",
                   outcome == RTXUpdateOutcome::failed
                       ? failures::ofWirelessUpdate (*manager, PageManager::getInstance()->getProductName(),
                                                     failures::Surface::window)
                             .brief
                       : juce::String());
    // Complete and failed share one page. The outcome is not handed over; that page asks the
    // manager for it again.
    PageManager::getInstance()->showPage (outcome == RTXUpdateOutcome::upToDate ? PageIds::rtxFirmwareIsUpToDate
                                                                                : PageIds::updateCompleteRTXProduct);
}

void UpdatingRTXProductPage::recordOutcome (const juce::String& outcome, const juce::String& reason)
{
    // The first outcome wins: the reset below empties the pointer, so a later call writes nothing.
    if (record == nullptr)
        return;
    history::Store store;
    record->finish (outcome, reason, store,
                    [] (const juce::String& warning) { GfTraceInfo ("%s", warning.toRawUTF8()); });
    record.reset();
}
