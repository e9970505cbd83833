// The two pages that end the wired road: what they say, where their one
// button sits and where it leads.
#include "WiredPageRig.h"

#include "ui/FirmwareIsUpToDatePage.h"
#include "ui/UpdateCompleteProductPage.h"
#include "ui/outcomes/FailureReason.h"
#include "usb/FirmwareUpdaterFactory.h"

using wiredpages::WiredPages;

namespace
{
// Opens each result page directly, with an updater made for the purpose, and compares its texts,
// child components and report link with fixed expectations. Most tests go through show(), which
// names the product, stops the device thread, swaps the updater and then shows the page. What the
// complete page says follows from the manager's updateSucceeded flag together with the updater's
// versions and failure fields, so a test sets these before it reads the texts. Areas are fractions
// of the page, and lineAt() looks a line up by its area, so a moved text shows up as a missing
// one.
const juce::Rectangle<float> titleArea { 0.0f, 0.6f, 1.0f, 0.05f };
const juce::Rectangle<float> bodyArea { 0.0f, 0.7f, 1.0f, 0.066f };

// Adds to the rig a way to stand on a result page without running an update first.
class ResultPages : public WiredPages
{
protected:
    // Leaves updateSucceeded as it is, so a caller that depends on it sets it beforehand. The
    // updater is always a new one: a failure or version set on the old one is lost, which is why
    // the test of the failure reasons does these steps by hand.
    Page* show (int pageId, const juce::String& product)
    {
        pages().setProductName (product);
        manager().stopDeviceThread();  // no watch may use the updater being replaced
        manager().updater = createFirmwareUpdater (product);
        pages().showPage (pageId);
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
        // do not compile in a function that returns a pointer. Callers check the pointer
        // themselves.
        EXPECT_TRUE (reach (pageId));
        return current();
    }
};
} // namespace

TEST_F (ResultPages, completePageTellsSuccessWithTheVersionAndFailureWithout)
{
    manager().updateSucceeded = true;
    // No version is set here, so the 1.1.0 expected below comes from what createFirmwareUpdater()
    // gave the updater.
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

    // Only the flag changes and the page is not shown again: getTexts() has to work its lines out
    // at each call, not keep those of the success.
    manager().updateSucceeded = false;
    texts = page->getTexts();
    ASSERT_EQ (texts.lines.size(), 2);
    EXPECT_EQ (texts.lines[0].text, "Firmware update failed");
    // The updater carries no failure here, so this is the reason given when the write is not known
    // to have gone wrong but the result was not confirmed.
    EXPECT_EQ (texts.lines[1].text, "The Brisko's new firmware was not confirmed.\r\n"
                                    "Unplug it, plug it in again and try once more.");

    // Without an updater there is no version to name.
    manager().updateSucceeded = true;
    manager().updater.reset();
    // FF.FF.FF is how the "no version" value prints; the page must come to it without touching the
    // updater that is now null.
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
    // The body holds a line break, so it needs room for two lines.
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
        // No parent means the arrow was never added to this page: home is the one way on.
        EXPECT_EQ (page->getArrowButton().getParentComponent(), nullptr);
        // The centre is 297 + 66 / 2 = 330, the same x the picture is held to below, and the lower
        // edge is 374 + 44 = 418.
        EXPECT_EQ (page->getHomeButton().getBounds(), juce::Rectangle<int> (297, 374, 66, 44));

        // The front view, in the same box as on the other pages. (The other
        // children are the page's texts for screen readers, drawn by the page,
        // and after a failure the link to the report.)
        ASSERT_EQ (page->getNumChildComponents() - page->getTextsForReaders().size(),
                   pageId == PageIds::updateCompleteProduct ? 3 : 2);
        // The cast relies on the order of the children: index 1 has to be the picture, so a
        // component added before it makes this fail.
        auto* picture = dynamic_cast<juce::Drawable*> (page->getChildComponent (1));
        ASSERT_NE (picture, nullptr);
        // The drawable's bounds are in its own coordinates; its transform brings them into the
        // page's, where they can be compared with the button's centre.
        const auto shown = picture->getDrawableBounds().transformedBy (picture->getTransform());
        EXPECT_NEAR (shown.getCentreX(), 330.0f, 2.0f);

        page->getHomeButton().triggerClick();
        // triggerClick() only posts a message, so the loop has to be pumped. Waiting for the id
        // alone stops at the start of the slide.
        ASSERT_TRUE (pagetest::pumpUntil ([this] { return currentId() == PageIds::chooseProduct; }));
        // Holds only while the slide is under way, so it has to come before reach() below, after
        // which the page is in its place.
        EXPECT_LT (current()->getX(), 0) << "the choice comes back from the left";
        ASSERT_TRUE (reach (PageIds::chooseProduct));
    }
}

TEST_F (ResultPages, failurePageSaysWhyAndWhatToDoUnderItsHeading)
{
    using Failure = CFirmwareUpdater::Failure;
    // Each row gives what the updater is left with and the exact text expected. A page of -1 goes
    // with reasons that name no page, and a cameBackWith of 0 leaves the updater's version as it
    // was made.
    const struct
    {
        Failure failure;
        int page;
        // A version word: the high byte is the major number and the two low hex digits are minor
        // and patch, so 0x0109 reads 1.0.9.
        std::uint16_t cameBackWith;
        const char* lines;
    } cases[] {
        { Failure::productLeft, 7, 0, "The Brisko was disconnected while it was being written.\r\n"
                                      "Plug it in again and choose it: its firmware will be reinstalled." },
        { Failure::eraseRefused, 5, 0, "The Brisko refused to erase page 5.\r\n"
                                       "Unplug it, plug it in again and try once more." },
        { Failure::writeRefused, 2, 0, "The Brisko refused the data of page 2.\r\n"
                                       "Unplug it, plug it in again and try once more." },
        { Failure::cameBackWithOtherVersion, -1, 0x0109,
          "The Brisko came back running 1.0.9, not 1.1.0.\r\n"
          "Unplug it, plug it in again and try once more." },
        { Failure::cameBackInBootloader, -1, 0,
          "The Brisko came back in its bootloader after the write.\r\n"
          "Replug it and choose it again: its firmware will be reinstalled." },
        { Failure::anotherProgramUpdating, -1, 0,
          "Another program is updating a Varnok product; nothing was written.\r\n"
          "Try again once it has finished." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lines);
        // Each result page is made for the update that has just ended.
        pages().showPage (PageIds::chooseProduct);
        // The choice must be reached before the updater is replaced and the next result page
        // opened, so that each row gets a page of its own.
        ASSERT_TRUE (reach (PageIds::chooseProduct));
        manager().updateSucceeded = false;
        pages().setProductName ("Brisko");
        manager().stopDeviceThread();
        manager().updater = createFirmwareUpdater ("Brisko");
        // Set on the new updater and before showPage(), so that the page finds the failure already
        // there when it is made.
        manager().updater->failure = c.failure;
        manager().updater->failedPage = c.page;
        if (c.cameBackWith != 0)
            manager().updater->firmwareVersion = decodeVersionWord (c.cameBackWith);
        pages().showPage (PageIds::updateCompleteProduct);
        ASSERT_TRUE (reach (PageIds::updateCompleteProduct));
        auto* page = dynamic_cast<UpdateCompleteProductPage*> (current());
        ASSERT_NE (page, nullptr);

        const auto texts = page->getTexts();
        // lineAt() gives null when no line has that area, so each pointer is checked before it is
        // read.
        ASSERT_NE (texts.lineAt (titleArea), nullptr);
        EXPECT_EQ (texts.lineAt (titleArea)->text, "Firmware update failed");
        const auto* reason = texts.lineAt (bodyArea);
        ASSERT_NE (reason, nullptr);
        EXPECT_EQ (reason->text, c.lines);
        EXPECT_EQ (reason->style, Page::TextStyle::book);
        EXPECT_EQ (reason->factor, 0.75f);
        EXPECT_EQ (reason->maximumLines, 2);

        // A screen reader finds the same words as static text, after the
        // heading and in the reason's place.
        page->updateTextsForReaders();
        const auto readers = page->getTextsForReaders();
        // At least the heading, the title and the reason. The checks below count from the end, so
        // they do not depend on what else comes before.
        ASSERT_GE (readers.size(), 3);
        auto* spoken = readers.getLast();
        EXPECT_EQ (spoken->getTitle(), c.lines);
        EXPECT_EQ (spoken->getBounds(), page->relativeArea (0.0f, 0.7f, 1.0f, 0.066f).toNearestInt());
        EXPECT_EQ (readers[readers.size() - 2]->getTitle(), "Firmware update failed");

        // The command line tells the same, with its own next step.
        const auto cli = failures::ofWiredUpdate (manager(), "Brisko", failures::Surface::commandLine);
        // Only the first sentence is shared, such as "The Brisko refused to erase page 5."; the
        // advice after it may differ, so a whole-text comparison would be wrong.
        EXPECT_TRUE (juce::String (c.lines).startsWith (cli.what));
        if (c.failure == Failure::eraseRefused)
            pagetest::saveArtefact (page->createComponentSnapshot (page->getLocalBounds()), "update-failed-page.png");
    }

    // After a success the page keeps no reason for a screen reader, and
    // offers no report.
    pages().showPage (PageIds::chooseProduct);
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    // The updater is not replaced here, only the flag is turned: success has to be enough to keep
    // a reason off the page.
    manager().updateSucceeded = true;
    pages().showPage (PageIds::updateCompleteProduct);
    ASSERT_TRUE (reach (PageIds::updateCompleteProduct));
    auto* page = dynamic_cast<UpdateCompleteProductPage*> (current());
    ASSERT_NE (page, nullptr);
    page->updateTextsForReaders();
    // After a success the last text is the version line, which opens with "Your"; a reason such as
    // "The Brisko refused ..." would open with "The ".
    EXPECT_FALSE (page->getTextsForReaders().getLast()->getTitle().startsWith ("The "));
    EXPECT_FALSE (page->getReportLink().isVisible());
}

TEST_F (ResultPages, failurePageSavesAReportForSupportWhereTheUserChooses)
{
    manager().updateSucceeded = false;
    // show() names the product through pages(); the manager's own name is set here directly,
    // before the page is made.
    manager().productName = "Brisko";
    auto* page = dynamic_cast<UpdateCompleteProductPage*> (show (PageIds::updateCompleteProduct, "Brisko"));
    ASSERT_NE (page, nullptr);
    auto& link = page->getReportLink();
    ASSERT_TRUE (link.isVisible());
    // The three bytes are the UTF-8 form of the ellipsis character. juce::String takes a plain
    // char literal as ASCII, hence the explicit CharPointer_UTF8.
    EXPECT_EQ (link.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Save a report for support\xe2\x80\xa6")));
    EXPECT_EQ (link.getTitle(), link.getButtonText());
    // Made by hand because JUCE's getAccessibilityHandler() gives null for a component that is not
    // in a window.
    const auto handler = link.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler->getTitle(), link.getButtonText());
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
    EXPECT_TRUE (link.getWantsKeyboardFocus());
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
    EXPECT_TRUE (link.isRegisteredForShortcut (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    // Between the reason and the home button, clear of both.
    EXPECT_EQ (link.getBounds(), page->relativeArea (0.25f, 0.785f, 0.5f, 0.05f).toNearestInt());
    EXPECT_FALSE (link.getBounds().intersects (page->getHomeButton().getBounds()));
    // On a page 440 px high the reason spans about 308 to 337, the link 345 to 367, and the button
    // starts at 374.
    EXPECT_FALSE (link.getBounds().intersects (page->relativeArea (0.0f, 0.7f, 1.0f, 0.066f).toNearestInt()));

    // createTempFile() only picks an unused name and creates nothing, so the folder has to be made
    // next.
    const auto folder = juce::File::createTempFile ("report-folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("for-support.txt");
    juce::File suggested;
    // Stands in for the file dialogue and answers at once with the target. It holds references to
    // locals of this test, so it is taken out again as soon as the report is saved.
    ReportLink::askForFile = [&] (const juce::File& offered, std::function<void (const juce::File&)> then)
    {
        suggested = offered;
        then (target);
    };
    bool saved = false;
    link.onSaved = [&] (bool ok, const juce::String&) { saved = ok; };
    link.triggerClick();
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return saved; }));
    ReportLink::askForFile = nullptr;

    EXPECT_TRUE (suggested.getFileName().startsWith ("varnok-report-")) << suggested.getFullPathName();
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("Varnok Firmware Updater: report for support\n")) << text;
    EXPECT_TRUE (text.contains ("from the window"));
    // The line break ties QZ-3 to the place directly under the section's title, as the first
    // product listed.
    EXPECT_TRUE (text.contains ("== Carried firmware ==\nQZ-3")) << text;
    EXPECT_TRUE (text.contains ("Brisko: ")) << "what the window knows of the product";
    folder.deleteRecursively();

    // Return and space press it as a click does; other keys pass on.
    int asked = 0;
    ReportLink::askForFile = [&] (const juce::File&, std::function<void (const juce::File&)> then)
    {
        ++asked;
        // An empty File is what a cancelled JUCE file chooser gives, so these presses choose no
        // target.
        then (juce::File());
    };
    EXPECT_TRUE (link.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (link.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // False tells JUCE the key was not used, so it goes on to the parent components.
    EXPECT_FALSE (link.keyPressed (juce::KeyPress ('x')));
    // A press is delivered as a message, as a click's is.
    EXPECT_TRUE (pagetest::pumpUntil ([&] { return asked == 2; })) << asked;
    ReportLink::askForFile = nullptr;
}

TEST_F (ResultPages, everyReasonFitsItsTwoLinesForTheLongestProductName)
{
    // Drawn fitted into two lines, a sentence wider than the page would be
    // wrapped onto a third and run into the link below.
    auto* page = show (PageIds::updateCompleteProduct, "Varnok Camtrel XR");
    ASSERT_NE (page, nullptr);
    const auto area = page->relativeArea (0.0f, 0.7f, 1.0f, 0.066f);
    // The same style, factor and area as the reason line has on the page; with other values the
    // measured widths would say nothing about what is drawn.
    const auto font = Page::pageFont (Page::TextStyle::book, 0.75f, area.toNearestInt().toFloat());
    const auto& kinds = failures::allKinds();
    for (auto kind : kinds)
    {
            // Wired kinds come first, up to wiredUnconfirmed; the Skylet is the wireless product.
            const bool wired = kind <= failures::Kind::wiredUnconfirmed || kind == failures::Kind::cancelled
                               || kind == failures::Kind::anotherProgramUpdating;
            // The choice of product leans on the order of the enum: a new wired kind has to stand
            // before wiredUnconfirmed or be named in the condition above, or it is measured with
            // the short name.
            failures::Details d (wired ? "Varnok Camtrel XR" : "Skylet");
            // All details are filled in for each kind, whether its sentences use them or not, so
            // no sentence is measured with a gap in it.
            d.page = 91;
            d.version = "2.0.0";
            d.carried = "2.0.1";
            d.unit = "1F";
            d.build = "20230601 12:00";
            d.status = "No capability";
            // what and next are measured apart, since each has one of the two lines to itself.
            const auto r = failures::reasonFor (kind, d, failures::Surface::window);
            for (const auto& line : { r.what, r.next })
                EXPECT_LE (font.getStringWidthFloat (line), area.getWidth()) << line;
    }
}
