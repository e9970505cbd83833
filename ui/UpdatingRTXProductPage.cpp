#include "ui/UpdatingRTXProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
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
    manager->startUpdate();
}

UpdatingRTXProductPage::~UpdatingRTXProductPage()
{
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

    RTXDeviceManager::getInstance()->removeListener (this);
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
    RTXDeviceManager::getInstance()->removeListener (this);
    PageManager::getInstance()->showPage (outcome == RTXUpdateOutcome::upToDate ? PageIds::rtxFirmwareIsUpToDate
                                                                                : PageIds::updateCompleteRTXProduct);
}
