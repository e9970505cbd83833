/*
 * Shows the module's version beside the carried one and lets the update begin once the power
 * allows it. powerChanged() keeps the arrow and the power line in step with PowerCondition, and
 * getTexts() reads that line back for painting. The arrow only switches pages, as the updating
 * page starts the update when it is built. Unlike the wired version page, this one does not weigh
 * the two versions against each other: power alone decides whether the arrow is enabled.
 */
#include "ui/VersionRTXProductPage.h"

#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "wireless/RTXDeviceManager.h"

VersionRTXProductPage::VersionRTXProductPage() : Page (PageIds::versionRTXProduct), powerLine (powerLineArea)
{
    RTXDeviceManager::getInstance()->addListener (this);

    addAndMakeVisible (arrowButton);
    addAndMakeVisible (homeButton);
    arrowButton.addListener (this);
    homeButton.addListener (this);
    arrowButton.setTitle ("Update");
    // Sets the arrow and the line from the power as it is now, instead of waiting for
    // PowerCondition to call.
    powerChanged();
}

// Runs from the constructor and from PowerCondition's callback. powerLine is declared before
// power, so it is built earlier and destroyed later, and exists whenever that callback can come.
void VersionRTXProductPage::powerChanged()
{
    const bool enable = power.allowsUpdate();
    // The arrow's old state must be read before setEnabled() changes it, or cameOn would always be
    // false. Going from low battery to mains gives true once; a further call with power still
    // there gives false, so the focus is not pulled back.
    const bool cameOn = enable && ! arrowButton.isEnabled();
    arrowButton.setEnabled (enable);
    // Power has come: the keys now lead on, as on the connect page when the
    // module arrives. (A disabled arrow hands its focus to the home button.)
    if (cameOn)
        focusMainAction();
    const auto line = power.line();
    if (powerLine.setText (line))
        repaint();
}

VersionRTXProductPage::~VersionRTXProductPage()
{
    // Asking without creating avoids bringing a new manager to life while the program shuts down.
    if (auto* manager = RTXDeviceManager::getInstanceWithoutCreating())
        manager->removeListener (this);

    arrowButton.removeListener (this);
    homeButton.removeListener (this);
}

PageTexts VersionRTXProductPage::getTexts() const
{
    const auto& productName = PageManager::getInstance()->getProductName();
    // The versions are read from the manager each time, where the wired page keeps copies because
    // its restarted watch replaces the updater.
    const auto* manager = RTXDeviceManager::getInstance();

    PageTexts texts;
    // This page's heading has no leading space, unlike the other wireless pages'.
    texts.heading = productName + " Firmware Easy Update";
    // Always this title, also for a module that runs a newer version.
    texts.lines.add ({ "Your firmware needs updating", { 0.0f, 0.3f, 1.0f, 0.05f }, TextStyle::heavy, 1.25f,
                       juce::Justification::centred, 1 });
    texts.lines.add ({ "Your " + productName + " is running firmware version "
                           + formatVersionWord (manager->getFirmwareVersion()) + "\r\n"
                           + "The current version of the firmware is " + formatVersionWord (manager->getLatestVersion()),
                       { 0.0f, 0.4f, 1.0f, 0.066f }, TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    texts.lines.add ({ "Do not unplug your " + productName + " while the firmware is updating!",
                       { 0.0f, 0.6f, 1.0f, 0.066f }, TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    // With nothing to say about the power the entry is left out altogether.
    if (powerLine.getText().isNotEmpty())
        texts.lines.add ({ powerLine.getText(), powerLineArea, TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    return texts;
}

void VersionRTXProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void VersionRTXProductPage::buttonClicked (juce::Button* button)
{
    if (button == &homeButton)
    {
        RTXDeviceManager::getInstance()->stopDeviceThread();
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
    }
    else if (button == &arrowButton)
    {
        // Power is not checked again, since a disabled JUCE button delivers no clicks. The device
        // thread is not stopped either: the updating page goes on with the same manager.
        PageManager::getInstance()->showPage (PageIds::updatingRTXProduct);
    }
}

void VersionRTXProductPage::rtxConnectionChanged (bool connected)
{
    if (connected)
        return;

    // Listening ends before the page changes, so a second report while this page is leaving cannot
    // ask for the connect page again.
    RTXDeviceManager::getInstance()->removeListener (this);
    PageManager::getInstance()->showPage (PageIds::connectRTXProduct);
}
