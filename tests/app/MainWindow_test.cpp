// The real window on a real (virtual) display. Without a display this test
// is skipped; scripts/test.d/window.sh runs it under Xvfb with a window manager.
// GoogleTest first: the X headers below define names of its own.
#include <gtest/gtest.h>

#if defined(__linux__)
// Where the X server has the window, through JUCE's own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "app/TarnUpdaterApplication.h"
#include "platform/SleepInhibitor.h"
#include "support/MessageLoop.h"
#include "ui/HomePage.h"
#include "ui/PageManager.h"

TEST (MainWindow, opensFixedSizeTitledAndCentredWithOnlyAClose)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    TarnUpdaterApplication::MainWindow window ("Varnok Firmware Updater");
    // Its size is its own from the start: nothing is waited for here.

    EXPECT_EQ (window.getName(), "Varnok Firmware Updater");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isResizable());

    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 660);
    EXPECT_EQ (content->getHeight(), 440);
    EXPECT_EQ (window.getWidth(), 660) << "a native title bar adds no border of our own";
    EXPECT_EQ (window.getHeight(), 440);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto flags = peer->getStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowIsResizable, 0);

    // The window manager frames the window asynchronously and may first put
    // the frame where the content was asked to go; the content is put back
    // in the centre once the frame is known.
    const auto area = window.getParentMonitorArea();
    const juce::Point<int> centre { area.getX() + area.getWidth() / 2 - 330,
                                    area.getY() + area.getHeight() / 2 - 220 };
    const auto framedAndCentred = [&]
    {
        const auto frame = peer->getFrameSizeIfPresent();
        return frame && frame->getTopAndBottom() > 0 && window.getPosition() == centre;
    };
    EXPECT_TRUE (testsupport::pumpUntil (framedAndCentred)) << "at " << window.getPosition().toString();
    EXPECT_EQ (window.getWidth(), 660);
    EXPECT_EQ (window.getHeight(), 440);

#if defined(__linux__)
    // JUCE moves the window by its frame later on (after every pause in the
    // drawing, too): the content goes where it is asked to, not up and left
    // by the frame as under the gravity that placed it first.
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    const auto onScreen = [&] { return juce::XWindowSystem::getInstance()->getWindowBounds (handle, 0).getPosition(); };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isPlaced() && onScreen() == centre; }))
        << "at " << onScreen().toString();
    const auto target = centre + juce::Point<int> (16, 12);
    window.setTopLeftPosition (target);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return onScreen() != centre; })) << "it did not move";
    testsupport::pumpFor (200);
    EXPECT_EQ (onScreen(), target);
#endif

    EXPECT_NE (dynamic_cast<HomePage*> (PageManager::getInstance()->getCurrentPage()), nullptr);
}

TEST (MainWindow, givesTheKeyboardFocusToTheHomeArrowWhenItIsActivated)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    TarnUpdaterApplication::MainWindow window ("Varnok Firmware Updater");
    auto* page = PageManager::getInstance()->getCurrentPage();
    ASSERT_NE (page, nullptr);

    // As the window manager activates a new window; the window itself gets
    // the focus first and hands it on to the page.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isShowing(); }));
    const auto arrowFocused = [&]
    {
        if (juce::Component::getCurrentlyFocusedComponent() == &page->getArrowButton())
            return true;
        window.toFront (true);
        return false;
    };
    EXPECT_TRUE (testsupport::pumpUntil (arrowFocused));
}

TEST (MainWindow, IsTheWindowThatBlocksTheSessionsEndDuringAnUpdateForAsLongAsItLives)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    platform::setShutdownBlockWindow (0);
    {
        TarnUpdaterApplication::MainWindow window ("Varnok Firmware Updater");
        ASSERT_NE (window.getWindowHandle(), nullptr);
        EXPECT_EQ (platform::shutdownBlockWindow(), reinterpret_cast<std::intptr_t> (window.getWindowHandle()));
    }
    EXPECT_EQ (platform::shutdownBlockWindow(), 0) << "a window that has gone blocks nothing";
}
