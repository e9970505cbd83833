// The two pages that end the wired road: what they say, where their one
// button sits and where it leads.
#include "WiredPageRig.h"

#include "ui/FirmwareIsUpToDatePage.h"
#include "ui/UpdateCompleteProductPage.h"
#include "usb/FirmwareUpdaterFactory.h"

using wiredpages::WiredPages;

namespace
{
const juce::Rectangle<float> titleArea { 0.0f, 0.6f, 1.0f, 0.05f };
const juce::Rectangle<float> bodyArea { 0.0f, 0.7f, 1.0f, 0.066f };

class ResultPages : public WiredPages
{
protected:
    Page* show (int pageId, const juce::String& product)
    {
        pages().setProductName (product);
        manager().stopDeviceThread();  // no watch may use the updater being replaced
        manager().updater = createFirmwareUpdater (product);
        pages().showPage (pageId);
        EXPECT_TRUE (reach (pageId));
        return current();
    }
};
} // namespace

TEST_F (ResultPages, completePageTellsSuccessWithTheVersionAndFailureWithout)
{
    manager().updateSucceeded = true;
    auto* page = dynamic_cast<UpdateCompleteProductPage*> (show (PageIds::updateCompleteProduct, "Brisko"));
    ASSERT_NE (page, nullptr);
    auto texts = page->getTexts();
    EXPECT_EQ (texts.heading, " Brisko Firmware Easy Update");
    ASSERT_EQ (texts.lines.size(), 2);
    EXPECT_EQ (texts.lines[0].text, "Firmware update is now complete");
    EXPECT_EQ (texts.lines[0].area, titleArea);
    EXPECT_EQ (texts.lines[0].style, Page::TextStyle::heavy);
    EXPECT_EQ (texts.lines[1].text, "Your Brisko is running the firmware version 1.1.0");
    EXPECT_EQ (texts.lines[1].area, bodyArea);
    EXPECT_EQ (texts.lines[1].style, Page::TextStyle::book);
    pagetest::saveArtefact (page->createComponentSnapshot (page->getLocalBounds()), "update-complete-page.png");

    manager().updateSucceeded = false;
    texts = page->getTexts();
    ASSERT_EQ (texts.lines.size(), 1);
    EXPECT_EQ (texts.lines[0].text, "Firmware update failed");

    // Without an updater there is no version to name.
    manager().updateSucceeded = true;
    manager().updater.reset();
    EXPECT_EQ (page->getTexts().lines[1].text, "Your Brisko is running the firmware version FF.FF.FF");
}

TEST_F (ResultPages, upToDatePageNamesTheVersionTwice)
{
    auto* page = dynamic_cast<FirmwareIsUpToDatePage*> (show (PageIds::firmwareIsUpToDate, "Varnok Camtrel XR"));
    ASSERT_NE (page, nullptr);
    const auto texts = page->getTexts();
    EXPECT_EQ (texts.heading, " Varnok Camtrel XR Firmware Easy Update");
    ASSERT_EQ (texts.lines.size(), 2);
    EXPECT_EQ (texts.lines[0].text, "Your firmware is up to date");
    EXPECT_EQ (texts.lines[0].area, titleArea);
    EXPECT_EQ (texts.lines[1].text,
               "Your Varnok Camtrel XR is running firmware version 2.0.1\r\n2.0.1 is the latest version.");
    EXPECT_EQ (texts.lines[1].area, bodyArea);
    EXPECT_EQ (texts.lines[1].maximumLines, 2);
    pagetest::saveArtefact (page->createComponentSnapshot (page->getLocalBounds()), "firmware-is-up-to-date-page.png");
}

TEST_F (ResultPages, homeButtonSitsAtTheBottomCentreAndLeadsBackToTheChoice)
{
    for (const int pageId : { PageIds::updateCompleteProduct, PageIds::firmwareIsUpToDate })
    {
        SCOPED_TRACE (pageId);
        auto* page = show (pageId, "QZ-3");
        ASSERT_NE (page, nullptr);

        EXPECT_EQ (page->getHomeButton().getParentComponent(), page);
        EXPECT_EQ (page->getArrowButton().getParentComponent(), nullptr);
        EXPECT_EQ (page->getHomeButton().getBounds(), juce::Rectangle<int> (297, 374, 66, 44));

        // The front view, in the same box as on the other pages. (The other
        // children are the page's texts for screen readers, drawn by the page.)
        ASSERT_EQ (page->getNumChildComponents() - page->getTextsForReaders().size(), 2);
        auto* picture = dynamic_cast<juce::Drawable*> (page->getChildComponent (1));
        ASSERT_NE (picture, nullptr);
        const auto shown = picture->getDrawableBounds().transformedBy (picture->getTransform());
        EXPECT_NEAR (shown.getCentreX(), 330.0f, 2.0f);

        page->getHomeButton().triggerClick();
        ASSERT_TRUE (pagetest::pumpUntil ([this] { return currentId() == PageIds::chooseProduct; }));
        EXPECT_LT (current()->getX(), 0) << "the choice comes back from the left";
        ASSERT_TRUE (reach (PageIds::chooseProduct));
    }
}
