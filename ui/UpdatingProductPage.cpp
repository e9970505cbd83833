#include "ui/UpdatingProductPage.h"

#include "style/ProductPictures.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "usb/DeviceManager.h"

UpdatingProductPage::Timing UpdatingProductPage::timing;

UpdatingProductPage::UpdatingProductPage()
    : Page (PageIds::updatingProduct),
      picture (productPicture (PageManager::getInstance()->getProductName(), true)),
      pageTiming (timing)
{
    // The picture lies above the ring.
    addAndMakeVisible (progressWidget);

    if (picture != nullptr)
        addAndMakeVisible (*picture);

    startTimer (startTimerId, pageTiming.startDelayMs);
    progressWidget.startSpinning();
}

UpdatingProductPage::~UpdatingProductPage()
{
    stopTimer (startTimerId);
    stopTimer (pollTimerId);
    stopTimer (finishTimerId);
}

PageTexts UpdatingProductPage::getTexts() const
{
    return updatingPageTexts (PageManager::getInstance()->getProductName());
}

void UpdatingProductPage::resized()
{
    if (picture != nullptr)
        placeProductPicture (*picture);

    progressWidget.setBoundsRelative (0.4f, 0.825f, 0.2f, 0.13f);
    Page::resized();
}

void UpdatingProductPage::paint (juce::Graphics& g)
{
    const auto texts = getTexts();
    g.fillAll (PageColours::white);
    drawHeading (g, texts.heading);
    drawPageLines (g, *this, texts);
}

void UpdatingProductPage::buttonClicked (juce::Button* button)
{
    // The home button is never shown here; it would lead to the choice.
    if (button == &homeButton)
        PageManager::getInstance()->showPage (PageIds::chooseProduct);
}

void UpdatingProductPage::timerCallback (int timerId)
{
    auto* manager = DeviceManager::getInstance();

    switch (timerId)
    {
        case startTimerId:
            // The version page stopped the watch right after asking for
            // this page, so the update thread is the only one.
            stopTimer (startTimerId);
            startTimer (pollTimerId, pageTiming.pollMs);
            manager->startUpdate();
            break;

        case pollTimerId:
        {
            const auto percent = manager->progress.load();

            if (manager->updateComplete)
            {
                progressWidget.showProgress (100);
                stopTimer (pollTimerId);
                startTimer (finishTimerId, pageTiming.resultDelayMs);
            }
            else if (percent >= 0)
            {
                // The spinner gives way to percentages as soon as writing begins.
                progressWidget.showProgress (percent);
            }
            break;
        }

        case finishTimerId:
            stopTimer (finishTimerId);
            PageManager::getInstance()->showPage (PageIds::updateCompleteProduct);
            break;

        default:
            break;
    }
}
