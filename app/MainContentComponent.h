#pragma once
// Fills the main window and hosts the wizard's pages as its children.
#include "style/VarnokLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent final : public juce::Component
{
public:
    /** The fixed size of the window's content. */
    static constexpr int contentWidth = 660;
    static constexpr int contentHeight = 440;

    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // First member: it must outlive every page, which all draw through it.
    VarnokLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
