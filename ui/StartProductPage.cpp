#include "ui/StartProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"

StartProductPage::StartProductPage()
    : Page (PageIds::startProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), false))
{
    addAndMakeVisible (arrowButton);
    arrowButton.addListener (this);
    arrowButton.setEnabled (true);
    arrowButton.setTitle ("Start the update");

    addAndMakeVisible (homeButton);
    homeButton.addListener (this);

    if (picture != nullptr)
        addAndMakeVisible (*picture);
}

StartProductPage::~StartProductPage()
{
    arrowButton.removeListener (this);
    homeButton.removeListener (this);
}

PageTexts StartProductPage::getTexts() const
{
    const auto& productName = PageManager::getInstance()->getProductName();

    PageTexts texts;
    // This page's heading has no leading space, unlike the later pages'.
    texts.heading = productName + " Firmware Easy Update";
    texts.lines.add ({ "Start Firmware Easy Update", { 0.0f, 0.68f, 1.0f, 0.045f }, TextStyle::heavy, 1.5f,
                       juce::Justification::centred, 1 });
    return texts;
}

void StartProductPage::resized()
{
    if (picture != nullptr)
        placeProductPicture (*picture);

    Page::resized();
}

void StartProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void StartProductPage::buttonClicked (juce::Button* button)
{
    // The ids set the slide: from startProduct (2), chooseProduct (1) slides back and
    // connectProduct (3) slides forward. PageManager keeps this page until the slides end, so the
    // callback returns into a live object.
    if (button == &homeButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
    else if (button == &arrowButton)
        PageManager::getInstance()->showPage (PageIds::connectProduct);
}
