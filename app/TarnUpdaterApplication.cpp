#include "app/TarnUpdaterApplication.h"

#include "app/DemoDevices.h"
#include "app/DesktopScale.h"
#include "app/MainContentComponent.h"
#include "app/QuitRule.h"
#include "app/WirelessDemo.h"
#include "platform/DesktopWindowPlacement.h"
#include "platform/SleepInhibitor.h"
#include "ui/PageManager.h"

TarnUpdaterApplication::TarnUpdaterApplication() = default;
TarnUpdaterApplication::~TarnUpdaterApplication() = default;

const juce::String TarnUpdaterApplication::getApplicationName()
{
    return VARNOK_APP_NAME;
}

const juce::String TarnUpdaterApplication::getApplicationVersion()
{
    return VARNOK_APP_VERSION;
}

bool TarnUpdaterApplication::moreThanOneInstanceAllowed()
{
    // Copies of the program do not know of each other; each one updates the
    // device it finds.
    return true;
}

void TarnUpdaterApplication::initialise (const juce::String& commandLine)
{
    // Before anything can look for a device: asked for the demo and without
    // a real device, the program runs on virtual devices, the wired products
    // and a Skylet on one bus.
    if (DemoDevices::requestedBy (commandLine))
        if (auto* demo = DemoDevices::startIfNoRealDevice())
            new WirelessDemo (demo->getBus(), demo->getFailure());  // deleted at shutdown
    // Before the window exists: it takes its size and place in the scale.
    desktopscale::apply();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void TarnUpdaterApplication::shutdown()
{
    mainWindow = nullptr;
}

void TarnUpdaterApplication::systemRequestedQuit()
{
    if (applyQuitRule())
        quit();
}

//==============================================================================
namespace
{
constexpr int framePollMs = 50;
constexpr int framePollLimit = 200;  // ten seconds; a slower window manager is not waited for
} // namespace

TarnUpdaterApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name,
                            juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                                juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton, false)
{
    // The window goes on the desktop only once it has its final size and
    // place. On X11, switching to the native title bar or making the window
    // fixed-size recreates a window that is already on the desktop and
    // brings it to the front, which maps it at DocumentWindow's smallest
    // size, 128 x 128. The window manager then frames it at that size, and
    // its answer may arrive after the window has asked for 660 x 440: the
    // peer takes the 128 x 128 it reads at that moment for the user's own
    // resize, and keeps it.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    setResizable (false, false);

    const auto area = getParentMonitorArea();
    centredPosition = { area.getX() + area.getWidth() / 2 - getWidth() / 2,
                        area.getY() + area.getHeight() / 2 - getHeight() / 2 };
    setTopLeftPosition (centredPosition);

    addToDesktop();
    // While an update holds off sleep, this is the window that tells the
    // system why it blocks a shutdown and refuses the session's end (Windows).
    platform::setShutdownBlockWindow (reinterpret_cast<std::intptr_t> (getWindowHandle()));
    // The X11 peer's first paint sends the window where the component then
    // is, to correct a placement the window system may have made up. Once
    // the window is shown that can be a place the window manager has
    // already moved it from, and the window would be put back off centre.
    // Painted before it is shown, that first paint changes nothing.
    if (auto* peer = getPeer())
    {
        peer->repaint (getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }

    // Shown where it was put: the window manager frames it around the
    // content rather than moving the content down and right by its frame
    // (the timer below still puts back a window that a manager moved).
    // After the first paint, which sets the window's hints anew.
    platform::placeContentWhereAsked (getWindowHandle());
    setVisible (true);
    repaintFallback = std::make_unique<RepaintFallback> (*this);
    startTimer (framePollMs);
}

void TarnUpdaterApplication::MainWindow::timerCallback()
{
    // Without a window manager no frame ever comes, and the content is
    // where it was put.
    if (++framePolls > framePollLimit)
    {
        stopTimer();
        platform::placeFrameWhereAsked (getWindowHandle());
        return;
    }

    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    const auto frame = peer->getFrameSizeIfPresent();
    if (! frame || frame->getTopAndBottom() + frame->getLeftAndRight() == 0)
        return;

    stopTimer();
    // Framed: from now on JUCE moves the window by its frame.
    platform::placeFrameWhereAsked (getWindowHandle());
    if (getPosition() != centredPosition)
        setTopLeftPosition (centredPosition);
}

TarnUpdaterApplication::MainWindow::~MainWindow()
{
    // Its window's number may be the server's to give to another window.
    platform::placeFrameWhereAsked (getWindowHandle());
    if (platform::shutdownBlockWindow() == reinterpret_cast<std::intptr_t> (getWindowHandle()))
        platform::setShutdownBlockWindow (0);
}

void TarnUpdaterApplication::MainWindow::focusGained (FocusChangeType)
{
    // The window system gives the focus to the window as a whole when it is
    // first activated, and again when the control that had it has gone: the
    // keys belong to the page's main action from the first moment on.
    if (auto* pageManager = PageManager::getInstanceWithoutCreating())
        if (auto* page = pageManager->getCurrentPage())
            page->focusMainAction();
}

void TarnUpdaterApplication::MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}
