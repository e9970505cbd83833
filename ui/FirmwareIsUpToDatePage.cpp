#include "ui/FirmwareIsUpToDatePage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"

FirmwareIsUpToDatePage::FirmwareIsUpToDatePage()
    : Page (PageIds::firmwareIsUpToDate),
      picture (productPicture (PageManager::getInstance()->getProductName(), false))
{
    addAndMakeVisible (homeButton);
    homeButton.addListener (this);
    announcesResult = true;

    if (picture != nullptr)
        addAndMakeVisible (*picture);
}

FirmwareIsUpToDatePage::~FirmwareIsUpToDatePage()
{
    homeButton.removeListener (this);
}

// The version shown is the carried one, not a value read from the device. Areas are parts of the
// page: the lines span 0.6 to 0.65 and 0.7 to 0.766 of its height, clear of the button at 0.85.
PageTexts FirmwareIsUpToDatePage::getTexts() const
{
    const auto& productName = PageManager::getInstance()->getProductName();
    const auto version = wiredversions::text (wiredversions::carried (*DeviceManager::getInstance()));

    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";
    texts.lines.add ({ "Your firmware is up to date", { 0.0f, 0.6f, 1.0f, 0.05f }, TextStyle::heavy, 1.5f,
                       juce::Justification::centred, 1 });
    // The connect page sends the user here only when the device runs
    // exactly this version.
    texts.lines.add ({ "Your " + productName + " is running firmware version " + version + "\r\n" + version
                           + " is the latest version.",
                       { 0.0f, 0.7f, 1.0f, 0.066f }, TextStyle::book, 0.75f, juce::Justification::centred, 2 });

    return texts;
}

void FirmwareIsUpToDatePage::resized()
{
    // Must come before the button is placed, or the base class's layout would have the last word
    // on its bounds.
    Page::resized();
    // The home button takes the arrow's place at the bottom centre: it is
    // the only way on.
    homeButton.setBoundsRelative (0.45f, 0.85f, 0.1f, 0.1f);

    if (picture != nullptr)
        placeProductPicture (*picture);
}

void FirmwareIsUpToDatePage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void FirmwareIsUpToDatePage::buttonClicked (juce::Button* button)
{
    if (button == &homeButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
}
