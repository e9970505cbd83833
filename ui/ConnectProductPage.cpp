#include "ui/ConnectProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/versions/UpdateConditions.h"
#include "ui/versions/VersionRules.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"

ConnectProductPage::ConnectProductPage()
    : Page (PageIds::connectProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), true)),
      anotherProgramLine (anotherProgramArea())
{
    auto* manager = DeviceManager::getInstance();

    addAndMakeVisible (arrowButton);
    addAndMakeVisible (homeButton);
    arrowButton.addListener (this);
    homeButton.addListener (this);
    arrowButton.setEnabled (false);

    if (picture != nullptr)
        addAndMakeVisible (*picture);

    // Last, so that this page hears the watch's first report, which always
    // comes (on the message thread) after this constructor has returned. For
    // every product the choice offers the watch starts.
    manager->startWatching (PageManager::getInstance()->getProductName());
}

ConnectProductPage::~ConnectProductPage()
{
    watch.stop();
    arrowButton.removeListener (this);
    homeButton.removeListener (this);
}

PageTexts ConnectProductPage::getTexts() const
{
    auto texts = connectPageTexts (PageManager::getInstance()->getProductName());
    addConditionLine (texts, anotherProgramLine);
    return texts;
}

void ConnectProductPage::showAnotherProgram (bool updating)
{
    const auto line = updating ? updateconditions::anotherProgramLine() : juce::String();
    if (anotherProgramLine.setText (line))
        repaint();
}

int ConnectProductPage::pageAfterArrow() const
{
    return versionrules::wiredLeadsToVersionPage (firmwareVersion, imageVersion,
                                                  PageManager::getInstance()->forceInstall)
               ? PageIds::versionProduct
               : PageIds::firmwareIsUpToDate;
}

void ConnectProductPage::resized()
{
    if (picture != nullptr)
        placeProductPicture (*picture);

    Page::resized();
}

void ConnectProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void ConnectProductPage::buttonClicked (juce::Button* button)
{
    if (button != &homeButton && button != &arrowButton)
        return;

    watch.stop();

    if (button == &homeButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
    else
        PageManager::getInstance()->showPage (pageAfterArrow());
}

void ConnectProductPage::deviceConnectionChanged (const juce::String&, bool connected)
{
    auto* manager = DeviceManager::getInstance();
    auto* pageManager = PageManager::getInstance();

    // A product that shows up in its bootloader lost its application in an
    // earlier update: it must be reinstalled whatever it reports. The flags
    // stay set until the next product choice.
    if (manager->thread != nullptr && manager->thread->bootloaderModePresent)
    {
        pageManager->forceInstall = true;
        pageManager->reinstallRequired = true;
    }

    // The first report after the page opened only says how things are: a
    // product that was already plugged in is not greeted.
    if (connected && notifiedOnce)
        spinner.animateRotation (&arrowButton, 0.0f, juce::MathConstants<float>::twoPi, 0.4);

    notifiedOnce = true;
    // The watch reports the product absent while another program updates;
    // the page keeps waiting for it and says why.
    showAnotherProgram (manager->anotherProgramUpdating.load());

    if (connected && manager->updater != nullptr)
    {
        firmwareVersion = wiredversions::ofDevice (*manager);
        imageVersion = wiredversions::carried (*manager);
    }

    const bool arrived = connected && ! arrowButton.isEnabled();
    arrowButton.setEnabled (connected);

    // The product has arrived: the keys now lead on. (A disabled arrow gives
    // its focus back to the page, which hands it to the home button.)
    if (arrived)
        focusMainAction();
}
