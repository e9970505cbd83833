/*
 * Reports how a wired update ended, drawing on what DeviceManager holds after the update. Its
 * updateSucceeded flag picks the headline and, through reason(), decides whether a cause and the
 * report link appear. Texts are composed afresh on each getTexts() call, and so on each paint,
 * while the picture and the link's visibility are settled once in the constructor. The flag must
 * therefore be final before the page is built.
 */
#include "ui/UpdateCompleteProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/versions/WiredVersions.h"
#include "usb/DeviceManager.h"

UpdateCompleteProductPage::UpdateCompleteProductPage()
    : Page (PageIds::updateCompleteProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), false))
{
    addAndMakeVisible (homeButton);
    homeButton.addListener (this);
    announcesResult = true;

    // productPicture() may yield null; the page then goes without a picture, and resized() makes
    // the same check.
    if (picture != nullptr)
        addAndMakeVisible (*picture);

    if (reason().has_value())
        addAndMakeVisible (reportLink);
}

UpdateCompleteProductPage::~UpdateCompleteProductPage()
{
    // homeButton is inherited from Page and outlives this destructor, so it must not keep a
    // pointer to this listener.
    homeButton.removeListener (this);
}

PageTexts UpdateCompleteProductPage::getTexts() const
{
    const auto& productName = PageManager::getInstance()->getProductName();
    // After a successful update this is the version just written, which the
    // product was read back running.
    const auto version = wiredversions::text (wiredversions::carried (*DeviceManager::getInstance()));

    PageTexts texts;
    texts.heading = " " + productName + " Firmware Easy Update";
    const bool succeeded = DeviceManager::getInstance()->updateSucceeded;
    texts.lines.add ({ succeeded ? "Firmware update is now complete" : "Firmware update failed",
                       { 0.0f, 0.6f, 1.0f, 0.05f }, TextStyle::heavy, 1.5f, juce::Justification::centred, 1 });

    if (succeeded)
        texts.lines.add ({ "Your " + productName + " is running the firmware version " + version,
                           { 0.0f, 0.7f, 1.0f, 0.066f }, TextStyle::book, 0.75f, juce::Justification::centred, 2 });
    else if (const auto why = reason())
        texts.lines.add ({ failureReasonText (*why), failureReasonArea(), TextStyle::book, 0.75f,
                           juce::Justification::centred, 2 });

    return texts;
}

std::optional<failures::Reason> UpdateCompleteProductPage::reason() const
{
    const auto* manager = DeviceManager::getInstance();
    if (manager->updateSucceeded)
        return std::nullopt;
    // UpdatingProductPage makes the same call for the history entry, so the cause shown here and
    // the one recorded there share one source.
    return failures::ofWiredUpdate (*manager, PageManager::getInstance()->getProductName(), failures::Surface::window);
}

void UpdateCompleteProductPage::resized()
{
    // The base lays out first, so that it cannot replace the bounds set below. On a page of 1000
    // by 600 the home button lands at x 450, y 510, 100 wide and 60 high.
    Page::resized();
    // The home button takes the arrow's place at the bottom centre: it is
    // the only way on.
    homeButton.setBoundsRelative (0.45f, 0.85f, 0.1f, 0.1f);

    if (picture != nullptr)
        placeProductPicture (*picture);

    // The area is given in fractions of the page; relativeArea() scales it to pixels, rounded
    // because component bounds are whole numbers. It is set even when the link was never made
    // visible.
    const auto link = reportLinkArea();
    reportLink.setBounds (relativeArea (link.getX(), link.getY(), link.getWidth(), link.getHeight()).toNearestInt());
}

void UpdateCompleteProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void UpdateCompleteProductPage::buttonClicked (juce::Button* button)
{
    if (button == &homeButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
}
