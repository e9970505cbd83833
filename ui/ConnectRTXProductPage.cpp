#include "ui/ConnectRTXProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/versions/UpdateConditions.h"
#include "ui/versions/VersionRules.h"
#include "wireless/RTXDeviceManager.h"

ConnectRTXProductPage::ConnectRTXProductPage()
    : Page (PageIds::connectRTXProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), true)),
      anotherProgramLine (anotherProgramArea())
{
    auto* manager = RTXDeviceManager::getInstance();
    manager->startDeviceThread();
    manager->addListener (this);
    showAnotherProgram (manager->isAnotherProgramUpdating());

    addAndMakeVisible (arrowButton);
    addAndMakeVisible (homeButton);
    arrowButton.addListener (this);
    homeButton.addListener (this);
    arrowButton.setEnabled (false);

    if (picture != nullptr)
        addAndMakeVisible (*picture);
}

ConnectRTXProductPage::~ConnectRTXProductPage()
{
    // Asking without creating keeps the destructor from bringing up a new manager when it is
    // already gone, as can happen at shutdown. The thread is not stopped here.
    if (auto* manager = RTXDeviceManager::getInstanceWithoutCreating())
        manager->removeListener (this);

    arrowButton.removeListener (this);
    homeButton.removeListener (this);
}

PageTexts ConnectRTXProductPage::getTexts() const
{
    auto texts = connectPageTexts (PageManager::getInstance()->getProductName());
    addConditionLine (texts, anotherProgramLine);
    return texts;
}

void ConnectRTXProductPage::showAnotherProgram (bool updating)
{
    const auto line = updating ? updateconditions::anotherProgramLine() : juce::String();
    if (anotherProgramLine.setText (line))
        repaint();
}

void ConnectRTXProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void ConnectRTXProductPage::resized()
{
    if (picture != nullptr)
        placeProductPicture (*picture);

    Page::resized();
}

void ConnectRTXProductPage::buttonClicked (juce::Button* button)
{
    auto* manager = RTXDeviceManager::getInstance();

    if (button == &homeButton)
    {
        manager->stopDeviceThread();
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
    }
    else if (button == &arrowButton)
    {
        // Both versions are read at the click, not stored when the connection was reported.
        const auto upToDate = versionrules::wirelessUpToDate (manager->getFirmwareVersion(), manager->getLatestVersion());
        PageManager::getInstance()->showPage (upToDate ? PageIds::rtxFirmwareIsUpToDate : PageIds::versionRTXProduct);
    }
}

void ConnectRTXProductPage::rtxConnectionChanged (bool connected)
{
    if (connected && notifiedOnce)
        spinner.animateRotation (&arrowButton, 0.0f, juce::MathConstants<float>::twoPi, 0.4);

    notifiedOnce = true;
    const bool arrived = connected && ! arrowButton.isEnabled();
    arrowButton.setEnabled (connected);

    // The product has arrived: the keys now lead on. (A disabled arrow gives
    // its focus back to the page, which hands it to the home button.)
    if (arrived)
        focusMainAction();
}

void ConnectRTXProductPage::rtxAnotherProgramChanged (bool updating) { showAnotherProgram (updating); }
