/*
 * Reports how a wireless update ended, from the outcome and the latest version that
 * RTXDeviceManager holds. Both are read again at each getTexts() call, whereas the report link is
 * added or left out once, when the page is built. The outcome must therefore be settled before
 * this page is shown, as it is when UpdatingRTXProductPage leads here. Leaving by the home button
 * also ends the device thread.
 */
#include "ui/UpdateCompleteRTXProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "wireless/RTXDeviceManager.h"

UpdateCompleteRTXProductPage::UpdateCompleteRTXProductPage()
    : Page (PageIds::updateCompleteRTXProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), false))
{
    addAndMakeVisible (homeButton);
    homeButton.addListener (this);
    announcesResult = true;

    // Without a picture for the product the page shows its texts alone.
    if (picture != nullptr)
        addAndMakeVisible (*picture);

    if (reason().has_value())
        addAndMakeVisible (reportLink);
}

UpdateCompleteRTXProductPage::~UpdateCompleteRTXProductPage()
{
    homeButton.removeListener (this);
}

PageTexts UpdateCompleteRTXProductPage::getTexts() const
{
    const auto& productName = PageManager::getInstance()->getProductName();

    const auto* manager = RTXDeviceManager::getInstance();
    // Only the failed outcome counts as a failure; every other one gets the success text. An
    // up-to-date outcome would read as a completed update here, which is why the updating page
    // sends it to a page of its own.
    const bool failed = manager->getUpdateOutcome() == RTXUpdateOutcome::failed;

    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";
    texts.lines.add ({ failed ? "Firmware update failed" : "Firmware update is now complete",
                       { 0.0f, 0.6f, 1.0f, 0.05f }, TextStyle::heavy, 1.5f, juce::Justification::centred, 1 });

    // The version shown is the manager's latest one, the same value that the updating page records
    // as carried.
    if (! failed)
        texts.lines.add ({ "Your " + productName + " is running the firmware version "
                               + formatVersionWord (manager->getLatestVersion()),
                           { 0.0f, 0.7f, 1.0f, 0.066f }, TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    else if (const auto why = reason())
        texts.lines.add ({ failureReasonText (*why), failureReasonArea(), TextStyle::book, 0.75f,
                           juce::Justification::centred, 2 });

    return texts;
}

std::optional<failures::Reason> UpdateCompleteRTXProductPage::reason() const
{
    const auto* manager = RTXDeviceManager::getInstance();
    // The empty result keeps the report link off the page in the constructor and the cause out of
    // getTexts().
    if (manager->getUpdateOutcome() != RTXUpdateOutcome::failed)
        return std::nullopt;
    return failures::ofWirelessUpdate (*manager, PageManager::getInstance()->getProductName(), failures::Surface::window);
}

void UpdateCompleteRTXProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void UpdateCompleteRTXProductPage::resized()
{
    // The base goes first, so that its layout cannot undo the home button's place.
    Page::resized();
    homeButton.setBoundsRelative (0.45f, 0.85f, 0.1f, 0.1f);

    if (picture != nullptr)
        placeProductPicture (*picture);

    const auto link = reportLinkArea();
    reportLink.setBounds (relativeArea (link.getX(), link.getY(), link.getWidth(), link.getHeight()).toNearestInt());
}

void UpdateCompleteRTXProductPage::buttonClicked (juce::Button* button)
{
    // Returning early keeps any other button from stopping the device thread.
    if (button != &homeButton)
        return;

    // The updating page leads here without asking the device thread to stop, so that falls to this
    // page before the product choice comes up.
    RTXDeviceManager::getInstance()->stopDeviceThread();
    PageManager::getInstance()->showPage (PageIds::chooseProduct);
}
