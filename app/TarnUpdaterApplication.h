#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class TarnUpdaterApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return VARNOK_APP_NAME; }
    const juce::String getApplicationVersion() override { return VARNOK_APP_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override;
    void shutdown() override;

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
