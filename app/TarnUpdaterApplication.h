#pragma once
// The application object: starts with the main window on the home page and
// answers every request to close through the quit rule.
#include <juce_gui_basics/juce_gui_basics.h>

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
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void moved() override;

    private:
        // Where the window's content belongs when it opens. Under an X11
        // window manager the frame's size is known only after the window is
        // shown, and the manager puts the frame, not the content, at the
        // position asked for; the first move that knows the frame puts the
        // content back here.
        juce::Point<int> centredPosition;
        bool awaitingFrame = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnUpdaterApplication)
};
