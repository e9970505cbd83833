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

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnUpdaterApplication)
};
