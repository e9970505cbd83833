#pragma once
// The application object: starts with the main window on the home page and
// answers every request to close through the quit rule.
#include "app/RepaintFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TarnUpdaterApplication final : public juce::JUCEApplication
{
public:
    TarnUpdaterApplication();
    ~TarnUpdaterApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    //==============================================================================
    /** The program's one window: fixed size, native title bar, close button only. */
    class MainWindow final : public juce::DocumentWindow,
                             private juce::Timer
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        /** The window hands the keyboard focus it is given to the page shown. */
        void focusGained (FocusChangeType cause) override;

        /** Whether the window has found its frame and put its content where
            it belongs (or, without a window manager, given up looking). */
        bool isPlaced() const { return ! isTimerRunning(); }

    private:
        // Where the window's content belongs when it opens. Under an X11
        // window manager the manager puts the frame, not the content, at the
        // position asked for, and the frame's size is known only some time
        // after the window is shown; until then the window looks for it and
        // then puts the content back here.
        void timerCallback() override;

        juce::Point<int> centredPosition;
        int framePolls = 0;
        std::unique_ptr<RepaintFallback> repaintFallback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnUpdaterApplication)
};
