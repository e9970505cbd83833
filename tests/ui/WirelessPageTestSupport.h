#pragma once
// What the tests of the wireless pages share: the pages hosted as in the
// window, a simulated HID bus in place of the machine's (the connect page
// starts the radio thread, which looks for devices), a temporary directory
// of the test's own for the image files, and the wireless manager stopped
// and deleted before any of that goes away.
#include "PageTestSupport.h"
#include "wireless/WirelessTestSupport.h"

#include "platform/simulated/SimulatedHid.h"
#include "resources/FwuImages.h"
#include "sim/VirtualSkylet.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "wireless/RTXDeviceManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wirelesspages
{
using pagetest::pages;

inline int currentPageId()
{
    auto* page = pages().getCurrentPage();
    return page != nullptr ? page->getPageId() : -1;
}

/** Runs the loop until the page with that id is shown and no slide runs. */
inline bool reachesPage (int pageId, int timeoutMs = testsupport::generousWaitMs)
{
    return pagetest::pumpUntil ([pageId] { return currentPageId() == pageId && ! pages().isSliding(); }, timeoutMs);
}

template <typename PageClass>
PageClass* current()
{
    return dynamic_cast<PageClass*> (pages().getCurrentPage());
}

/** The line of a page's texts drawn in that area (fractions), or an empty text. */
template <typename PageClass>
juce::String lineAt (const PageClass& page, float x, float y, float w, float h)
{
    const auto texts = page.getTexts();
    const auto* line = texts.lineAt ({ x, y, w, h });
    return line != nullptr ? line->text : juce::String();
}

/** A module answering the version query with this version word. */
inline void moduleAnswers (int versionWord)
{
    const std::uint8_t answer[] = { 0x67, 0xF0, 0x16, 0x00, 0, 0,
                                    static_cast<std::uint8_t> (versionWord), static_cast<std::uint8_t> (versionWord >> 8) };
    RTXDeviceManager::handleVersionReply (nullptr, answer, sizeof answer);
}

class WirelessPageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The radio thread uses the bus; it must end before the bus does.
        RTXDeviceManager::deleteInstance();
    }

    /** Shows a wireless page for the product the way in chooses. The first
        connect page also waits until the radio side has settled: it tells
        twice that no module is there, when the framework starts and when the
        first search of the bus has ended. A report made up by a test before
        that would be overtaken by them. */
    void show (int pageId)
    {
        wirelesstest::Recorder settling;
        const bool settle = pageId == PageIds::connectRTXProduct && ! settled;

        if (settle)
            RTXDeviceManager::getInstance()->addListener (&settling);

        pages().setProductName (wirelessProductName());
        pages().showPage (pageId);
        ASSERT_TRUE (reachesPage (pageId)) << "showing page " << currentPageId() << (pages().isSliding() ? ", sliding" : "");

        if (settle)
        {
            const bool quiet = pagetest::pumpUntil ([&]
                { return std::count (settling.calls.begin(), settling.calls.end(), "connected 0") >= 2; }, 10000);
            RTXDeviceManager::getInstance()->removeListener (&settling);
            ASSERT_TRUE (quiet);
            settled = true;
        }
    }

    bool settled = false;

    wirelesstest::TempDirScope temp;
    wirelesstest::TraceCapture trace;
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend backend { bus };
    pagetest::PageHost host;
};
} // namespace wirelesspages
