#include "ui/RTXFirmwareIsUpToDatePage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "wireless/RTXDeviceManager.h"

RTXFirmwareIsUpToDatePage::RTXFirmwareIsUpToDatePage()
    : Page (PageIds::rtxFirmwareIsUpToDate),
      picture (productPicture (PageManager::getInstance()->getProductName(), false))
{
    addAndMakeVisible (homeButton);
    homeButton.addListener (this);
    announcesResult = true;

    if (picture != nullptr)
        addAndMakeVisible (*picture);
}

RTXFirmwareIsUpToDatePage::~RTXFirmwareIsUpToDatePage()
{
    homeButton.removeListener (this);
}

PageTexts RTXFirmwareIsUpToDatePage::getTexts() const
{
    const auto& productName = PageManager::getInstance()->getProductName();

    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";
    texts.lines.add ({ "Your firmware is up to date", { 0.0f, 0.6f, 1.0f, 0.05f }, TextStyle::heavy, 1.5f,
                       juce::Justification::centred, 1 });
    const auto* manager = RTXDeviceManager::getInstance();
    // The line break puts the two statements on separate rows, which is why this line allows two.
    texts.lines.add ({ "Your " + productName + " is running firmware version "
                           + formatVersionWord (manager->getFirmwareVersion()) + "\r\n"
                           + formatVersionWord (manager->getLatestVersion()) + " is the latest version.",
                       { 0.0f, 0.7f, 1.0f, 0.066f }, TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    return texts;
}

void RTXFirmwareIsUpToDatePage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void RTXFirmwareIsUpToDatePage::resized()
{
    Page::resized();
    // Has to follow Page::resized(), which puts a visible home button at the top left and would
    // undo this place.
    homeButton.setBoundsRelative (0.45f, 0.85f, 0.1f, 0.1f);

    if (picture != nullptr)
        placeProductPicture (*picture);
}

void RTXFirmwareIsUpToDatePage::buttonClicked (juce::Button* button)
{
    if (button != &homeButton)
        return;

    // Comes before showPage, which constructs the next page at once: that page's constructor
    // starts after this call has returned.
    RTXDeviceManager::getInstance()->stopDeviceThread();
    PageManager::getInstance()->showPage (PageIds::chooseProduct);
}
