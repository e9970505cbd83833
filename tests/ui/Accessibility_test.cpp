// What a screen reader finds on each page, from JUCE's accessibility tree
// (built on Linux too, though no bridge reads it here): every control with a
// title, its role and a press action, the page's texts as static text in the
// order the page shows them, the ring as a progress bar, and what is
// announced when the page appears.
#include "WiredPageRig.h"
#include "WirelessPageTestSupport.h"

#include "sim/VirtualWiredProduct.h"
#include "style/ProgressWidget.h"
#include "ui/PageText.h"
#include "ui/UpdatingRTXProductPage.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "wireless/RTXDeviceManager.h"


namespace
{
using Role = juce::AccessibilityRole;

struct Found
{
    juce::StringArray controls;   // titles of the buttons, in reading order
    juce::StringArray texts;      // titles of the static texts, in reading order
    std::vector<const juce::AccessibilityHandler*> rings;
    bool everyControlPresses = true;
    bool everyControlTitled = true;
};

void collect (const juce::AccessibilityHandler& handler, Found& found)
{
    for (auto* child : handler.getChildren())
    {
        const auto title = child->getTitle();
        switch (child->getRole())
        {
            case Role::button:
                found.controls.add (title);
                found.everyControlPresses = found.everyControlPresses
                                            && child->getActions().contains (juce::AccessibilityActionType::press);
                found.everyControlTitled = found.everyControlTitled && title.trim().isNotEmpty();
                break;
            case Role::staticText:
                found.texts.add (title);
                break;
            case Role::progressBar:
                found.rings.push_back (child);
                break;
            default:
                break;
        }
        collect (*child, found);
    }
}

/** What the page says, as a reader should find it: the heading, then the lines. */
juce::StringArray expectedTexts (const Page& page)
{
    const auto texts = page.getTexts();
    juce::StringArray said;
    if (texts.heading.trim().isNotEmpty())
        said.add (texts.heading.trim());
    for (const auto& line : texts.lines)
        said.add (line.text);
    return said;
}

class ScreenReader : public wirelesspages::WirelessPageTest
{
protected:
    void SetUp() override
    {
        wiredpages::resetDeviceManager();
        // The wired updating page must stay as it is shown: nothing starts.
        UpdatingProductPage::timing = { 600000, 5, 40 };
        pages().announce = [this] (const juce::String& text) { announced.add (text); };
        host.takeKeyboard();
        // A Brisko that needs the update, plugged in all along: the wired
        // pages see it as they would in use.
        brisko = sim::VirtualWiredProduct::createForProduct (bus, "Brisko", 0x0109);
        ASSERT_NE (brisko, nullptr);
        brisko->setAutomaticReEnumeration (false);
        brisko->plugIn();
    }

    void TearDown() override
    {
        pages().announce = nullptr;
        host.host.removeFromDesktop();
        wiredpages::resetDeviceManager();
        UpdatingProductPage::timing = {};
        WirelessPageTest::TearDown();
        if (brisko != nullptr)
            brisko->unplug();
    }

    static PageManager& pages() { return *PageManager::getInstance(); }
    static Page* current() { return pages().getCurrentPage(); }

    /** Shows the page as the wizard would; a wireless page after the connect
        page, which starts the radio side. */
    void showAsTheWizardDoes (int pageId)
    {
        const bool wireless = pageId == PageIds::connectRTXProduct || pageId == PageIds::versionRTXProduct
                              || pageId == PageIds::updatingRTXProduct || pageId == PageIds::updateCompleteRTXProduct
                              || pageId == PageIds::rtxFirmwareIsUpToDate;
        if (wireless)
        {
            if (pageId != PageIds::connectRTXProduct)
                show (PageIds::connectRTXProduct);
            show (pageId);
            return;
        }
        pages().showPage (pageId);
        ASSERT_TRUE (wirelesspages::reachesPage (pageId));
    }

    juce::StringArray announced;
    std::shared_ptr<sim::VirtualWiredProduct> brisko;
};
} // namespace

TEST_F (ScreenReader, everyPageNamesItsControlsAndReadsItsTextsInOrder)
{
    const auto wireless = wirelessProductName();
    struct Case
    {
        int page;
        juce::String product;
        juce::StringArray controls;
        juce::String firstText;
        bool ring;
    };
    const Case cases[] = {
        { PageIds::home, {}, { "Next" }, "FIRMWARE", false },
        { PageIds::chooseProduct, {}, { productNameAt (0), productNameAt (1), productNameAt (2), "Skylet wireless units" },
          "Choose your product...", false },
        { PageIds::startProduct, "Brisko", { "Home", "Start the update" }, "Brisko Firmware Easy Update", false },
        { PageIds::connectProduct, "Brisko", { "Home", "Next" }, "Brisko Firmware Easy Update", false },
        { PageIds::versionProduct, "Brisko", { "Home", "Update" }, "Brisko Firmware Easy Update", false },
        { PageIds::updatingProduct, "Brisko", {}, "Brisko Firmware Easy Update", true },
        // No update has succeeded here: the page is the failure page, with its link to the report.
        { PageIds::updateCompleteProduct, "Brisko",
          { juce::String (juce::CharPointer_UTF8 ("Save a report for support\xe2\x80\xa6")), "Home" },
          "Brisko Firmware Easy Update", false },
        { PageIds::firmwareIsUpToDate, "Brisko", { "Home" }, "Brisko Firmware Easy Update", false },
        { PageIds::connectRTXProduct, wireless, { "Home" }, wireless + " Firmware Easy Update", false },
        { PageIds::versionRTXProduct, wireless, { "Home", "Update" }, wireless + " Firmware Easy Update", false },
        { PageIds::updatingRTXProduct, wireless, {}, wireless + " Firmware Easy Update", true },
        { PageIds::updateCompleteRTXProduct, wireless, { "Home" }, wireless + " Firmware Easy Update", false },
        { PageIds::rtxFirmwareIsUpToDate, wireless, { "Home" }, wireless + " Firmware Easy Update", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        // From another page, so that this one is shown anew.
        const auto before = c.page == PageIds::home ? PageIds::chooseProduct : PageIds::home;
        pages().showPage (before);
        ASSERT_TRUE (wirelesspages::reachesPage (before));
        announced.clear();
        pages().setProductName (c.product);
        ASSERT_NO_FATAL_FAILURE (showAsTheWizardDoes (c.page));
        auto* page = current();
        ASSERT_NE (page, nullptr);
        // The wired connect page names its arrow once the Brisko is there (a
        // disabled control is not shown to readers); the wireless one waits
        // for a module that never comes, and shows only Home.
        if (c.page == PageIds::connectProduct)
            ASSERT_TRUE (pagetest::pumpUntil ([page] { return page->getArrowButton().isEnabled(); }));
        auto* handler = page->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);

        Found found;
        collect (*handler, found);
        EXPECT_EQ (found.controls.joinIntoString ("|"), c.controls.joinIntoString ("|"));
        EXPECT_TRUE (found.everyControlPresses);
        EXPECT_TRUE (found.everyControlTitled);

        const auto expected = expectedTexts (*page);
        EXPECT_EQ (found.texts.joinIntoString ("|"), expected.joinIntoString ("|"));
        ASSERT_FALSE (found.texts.isEmpty()) << expected.joinIntoString ("|") << " / " << page->getTextsForReaders().size();
        EXPECT_EQ (found.texts[0], c.firstText);

        ASSERT_EQ (found.rings.size(), c.ring ? 1u : 0u);
        if (c.ring)
        {
            const auto* value = found.rings[0]->getValueInterface();
            ASSERT_NE (value, nullptr);
            EXPECT_TRUE (value->isReadOnly());
            EXPECT_EQ (value->getRange().getMinimumValue(), 0.0);
            EXPECT_EQ (value->getRange().getMaximumValue(), 100.0);
            EXPECT_EQ (value->getCurrentValue(), 0.0) << "nothing known while it spins";
            EXPECT_TRUE (found.rings[0]->getTitle().isNotEmpty());
        }

        // The page announces its heading (the home page and the choice, which
        // have none, their words); a result page its result with it.
        ASSERT_FALSE (announced.isEmpty());
        EXPECT_TRUE (announced.contains (page->getAnnouncement()));
        EXPECT_TRUE (page->getAnnouncement().startsWith (c.firstText));
        const auto isResult = c.page == PageIds::updateCompleteProduct || c.page == PageIds::firmwareIsUpToDate
                              || c.page == PageIds::updateCompleteRTXProduct || c.page == PageIds::rtxFirmwareIsUpToDate;
        if (isResult)
            EXPECT_TRUE (page->getAnnouncement().contains (page->getTexts().lines[0].text));
    }
}

TEST_F (ScreenReader, theRingsValueFollowsTheProgress)
{
    show (PageIds::connectRTXProduct);
    show (PageIds::updatingRTXProduct);
    auto* page = dynamic_cast<UpdatingRTXProductPage*> (current());
    ASSERT_NE (page, nullptr);
    auto* handler = const_cast<ProgressWidget&> (page->getProgressWidget()).getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), Role::progressBar);

    for (const int percent : { 5, 40, 100 })
    {
        page->rtxProgressChanged (percent);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValue(), (double) percent);
    }
}

TEST_F (ScreenReader, aReinstallIsCalledOne)
{
    pages().setProductName ("Brisko");
    pages().forceInstall = true;
    pages().reinstallRequired = true;
    showAsTheWizardDoes (PageIds::versionProduct);
    EXPECT_EQ (current()->getArrowButton().getTitle(), "Reinstall");
}
