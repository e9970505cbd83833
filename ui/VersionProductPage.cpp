#include "ui/VersionProductPage.h"

#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/versions/VersionRules.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"

namespace
{
const juce::Rectangle<float> titleArea { 0.0f, 0.3f, 1.0f, 0.05f };
const juce::Rectangle<float> bodyArea { 0.0f, 0.4f, 1.0f, 0.066f };
const juce::Rectangle<float> warningArea { 0.0f, 0.6f, 1.0f, 0.066f };

PageText bodyText (const juce::String& text, juce::Rectangle<float> area)
{
    return { text, area, Page::TextStyle::book, 0.75f, juce::Justification::centred, 2 };
}
} // namespace

VersionProductPage::VersionProductPage() : Page (PageIds::versionProduct), powerLine (powerLineArea)
{
    auto* manager = DeviceManager::getInstance();

    addAndMakeVisible (arrowButton);
    addAndMakeVisible (homeButton);
    arrowButton.addListener (this);
    homeButton.addListener (this);
    arrowButton.setEnabled (true);

    if (manager->updater != nullptr)
    {
        firmwareVersion = wiredversions::ofDevice (*manager);
        imageVersion = wiredversions::carried (*manager);
    }

    // The versions are fixed from here on, and with them the offer: a page
    // without one never enables its arrow. One with an offer waits for power.
    powerChanged();
    // A product that is not behind the carried version gets it again.
    const bool reinstall = PageManager::getInstance()->reinstallRequired
                           || ! (wiredversions::orderOf (firmwareVersion) < wiredversions::orderOf (imageVersion));
    arrowButton.setTitle (reinstall ? "Reinstall" : "Update");

    // Watching again replaces the updater, which is why the versions were
    // copied first; the watch is only here to notice a disconnection.
    manager->startWatching (PageManager::getInstance()->getProductName());
}

VersionProductPage::~VersionProductPage()
{
    watch.stop();
    arrowButton.removeListener (this);
    homeButton.removeListener (this);
}

bool VersionProductPage::offersInstall() const
{
    return versionrules::wiredOffersInstall (firmwareVersion, imageVersion, PageManager::getInstance()->forceInstall);
}

PageTexts VersionProductPage::getTexts() const
{
    const auto* pageManager = PageManager::getInstance();
    const auto& productName = pageManager->getProductName();
    const bool reinstall = pageManager->reinstallRequired;

    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";

    const auto title = versionrules::wiredVersionPageTitle (firmwareVersion, imageVersion, pageManager->forceInstall,
                                                            reinstall);
    if (title.isNotEmpty())
        texts.lines.add ({ title, titleArea, TextStyle::heavy, 1.25f, juce::Justification::centred, 1 });

    if (! offersInstall())
    {
        // The device runs the carried version, a newer one, or told none.
        texts.lines.add (bodyText ("Your " + productName + " firmware is up to date", bodyArea));
        return texts;
    }

    const auto current = "The current version of the firmware is " + wiredversions::text (imageVersion);

    if (firmwareVersion.isNone() || reinstall)
        texts.lines.add (bodyText (current, bodyArea));
    else
        texts.lines.add (bodyText ("Your " + productName + " is running firmware version "
                                       + wiredversions::text (firmwareVersion) + "\r\n" + current,
                                   bodyArea));

    texts.lines.add (bodyText ("Do not unplug your " + productName + " while the firmware is updating!",
                               warningArea));
    if (powerLine.getText().isNotEmpty())
        texts.lines.add (bodyText (powerLine.getText(), powerLineArea));
    return texts;
}

void VersionProductPage::powerChanged()
{
    const bool offer = offersInstall();
    const bool enable = offer && power.allowsUpdate();
    const bool cameOn = enable && ! arrowButton.isEnabled();
    arrowButton.setEnabled (enable);
    // Power has come: the keys now lead on, as on the connect page when the
    // product arrives. (A disabled arrow hands its focus to the home button.)
    if (cameOn)
        focusMainAction();
    const auto line = offer ? power.line() : juce::String();
    if (powerLine.setText (line))
        repaint();
}

void VersionProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void VersionProductPage::buttonClicked (juce::Button* button)
{
    if (button != &homeButton && button != &arrowButton)
        return;

    // A page that is being left no longer steers: a disconnection reported
    // while it slides out must not send the user to the connect page.
    watch.stop();
    PageManager::getInstance()->showPage (button == &homeButton ? PageIds::chooseProduct : PageIds::updatingProduct);

    // The updating page starts the update thread itself a little later; the
    // watch must be gone by then.
    auto* manager = DeviceManager::getInstance();

    if (manager->state == DeviceManager::watching)
        manager->stopDeviceThread();
}

void VersionProductPage::deviceConnectionChanged (const juce::String&, bool connected)
{
    if (connected)
        return;

    watch.stop();
    PageManager::getInstance()->showPage (PageIds::connectProduct);
}
